/*
 * Exercises JsonAttr, which reads a JSON member's attribute text into typed fields. That text is a
 * run of key='value' pairs such as type, alias, size, range, digit, dynamic, hide and default.
 * Each data-driven test builds a throwaway cJSON object through AttrItem, passes its only member
 * to the JsonAttr constructor and compares the accessors and public fields with the table columns.
 * MessageLog records the lines logged while it exists, so the diagnostics and setSize tests can
 * compare exact messages. Separate tests cover the static list splitters, the default-constructed,
 * null-built and reset states, and pair strings that are overlong or cut short.
 */
#include "JsonAttr.h"
#include "MessageLog.h"

#include "cJSON.h"

#include <QTest>

namespace {

// An "@x" member as the loaders detach it from the document.
struct AttrItem
{
    // Builds an object with one member whose key is name and whose value is the raw attribute
    // text. item points at that member inside object, so it is only valid while object lives.
    explicit AttrItem(const QByteArray &text, const char *name = "@x")
        : object(cJSON_CreateObject())
    {
        // constData passes the bytes unchanged, so non-ASCII alias bytes reach cJSON as given.
        // cJSON_AddStringToObject stores its own copy of the string.
        cJSON_AddStringToObject(object, name, text.constData());
        // The new object has exactly one member, so child is that member. JsonAttr is given this
        // pointer, not the enclosing object.
        item = object->child;
    }
    // Deleting the object frees item as well, so a JsonAttr built from item must not outlive this
    // AttrItem. Each test declares the AttrItem before its JsonAttr, so the JsonAttr is destroyed
    // first.
    ~AttrItem() { cJSON_Delete(object); }
    // Owning root, released by the destructor.
    cJSON *object;
    // Borrowed pointer to the sole member; it is never freed on its own.
    cJSON *item;
};

} // namespace

// Registers the vector types with Qt's meta-type system so QTest::addColumn and QTEST can carry
// them as row data in defaults_data.
Q_DECLARE_METATYPE(std::vector<unsigned int>)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<double>)

class TestJsonAttr : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs each slot once per row of the table filled by its matching _data slot.
    void parse_data();
    void parse();
    void defaults_data();
    void defaults();
    void diagnostics_data();
    void diagnostics();
    void initialValues();
    void setSize();
    void lists_data();
    void lists();
    void overlongPairsAndTruncatedStrings_data();
    void overlongPairsAndTruncatedStrings();
};

// The columns cover every parsed property. The rows cover the accepted spellings of size, range,
// digit, dynamic and hide, later keys overriding earlier ones, and the fallback values used when a
// key is absent or malformed.
void TestJsonAttr::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<float>("rangeMin");
    QTest::addColumn<float>("rangeMax");
    QTest::addColumn<int>("digit");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<int>("dynamicValue");
    QTest::addColumn<bool>("isArray");
    QTest::addColumn<bool>("hide");

    // kUnset marks a range bound the text did not supply. Rows with no usable range expect it at
    // both ends.
    const float U = JsonAttr::kUnset;
    // size [1,17] gives 1 row and 17 columns, and with a numeric type this makes isArray true.
    QTest::newRow("full") << QByteArray("alias='Gain' type='u16' size='[1,17]' range='[0,4095]' digit='[0]'")
                          << "u16" << "Gain" << 1 << 17 << 0.f << 4095.f << 0 << false << 0 << true << false;
    QTest::newRow("blanks around keys") << QByteArray("type = 'u8' , alias = 'A B'")
                                        << "u8" << "A B" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    // A one-piece size is rejected, so rows and cols stay 1 and there is no array.
    // diagnostics_data checks the error line this logs.
    QTest::newRow("size one piece") << QByteArray("type='u8' size='[4]'")
                                    << "u8" << "unknown" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    // Blank-separated and comma-plus-blank sizes both give 2 x 3.
    QTest::newRow("size blank separated") << QByteArray("type='s16' size='[2 3]'")
                                          << "s16" << "unknown" << 2 << 3 << U << U << -1 << false << 0 << true << false;
    QTest::newRow("size comma blank") << QByteArray("type='s16' size='[2, 3]'")
                                      << "s16" << "unknown" << 2 << 3 << U << U << -1 << false << 0 << true << false;
    // Only the first two of three pieces are used: [3,4,5] gives 3 x 4.
    QTest::newRow("size three pieces") << QByteArray("type='f32' size='[3,4,5]'")
                                       << "f32" << "unknown" << 3 << 4 << U << U << -1 << false << 0 << true << false;
    QTest::newRow("size text") << QByteArray("type='f32' size='big'")
                               << "f32" << "unknown" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    // size='dynamic' leaves 1 x 1 but sets both the dynamic flag and isArray.
    QTest::newRow("size dynamic") << QByteArray("type='u8' size='dynamic'")
                                  << "u8" << "unknown" << 1 << 1 << U << U << -1 << true << 0 << true << false;
    // A dynamic key that comes after size='dynamic' overrides it. Here [0] clears the flag, and
    // isArray becomes false with it.
    QTest::newRow("dynamic cleared later") << QByteArray("type='u8' size='dynamic' dynamic='[0]'")
                                           << "u8" << "unknown" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    // With a fixed size, dynamic='[2]' sets the flag with dynamicValue 2. The next row,
    // dynamic='1' without brackets, gives 1, so brackets are optional for this key.
    QTest::newRow("dynamic rows") << QByteArray("type='u8' size='[2,4]' dynamic='[2]'")
                                  << "u8" << "unknown" << 2 << 4 << U << U << -1 << true << 2 << true << false;
    QTest::newRow("dynamic cols") << QByteArray("type='u8' size='[2,4]' dynamic='1'")
                                  << "u8" << "unknown" << 2 << 4 << U << U << -1 << true << 1 << true << false;
    // An empty range falls back to 0..1. diagnostics_data shows that it also logs an error.
    QTest::newRow("range empty") << QByteArray("type='f64' range='[]'")
                                 << "f64" << "unknown" << 1 << 1 << 0.f << 1.f << -1 << false << 0 << false << false;
    // Brackets are optional for range: -3,3 gives a minimum of -3 and a maximum of 3.
    QTest::newRow("range without brackets") << QByteArray("type='s8' range='-3,3'")
                                            << "s8" << "unknown" << 1 << 1 << -3.f << 3.f << -1 << false << 0 << false << false;
    // A single piece fills only the minimum; the maximum stays kUnset.
    QTest::newRow("range one piece") << QByteArray("type='s8' range='[7]'")
                                     << "s8" << "unknown" << 1 << 1 << 7.f << U << -1 << false << 0 << false << false;
    // A negative or non-numeric digit becomes 0, unlike the -1 used when digit is absent.
    // diagnostics_data shows that only the negative case logs a line.
    QTest::newRow("digit negative") << QByteArray("type='f32' digit='[-2]'")
                                    << "f32" << "unknown" << 1 << 1 << U << U << 0 << false << 0 << false << false;
    QTest::newRow("digit text") << QByteArray("type='f32' digit='[x]'")
                                << "f32" << "unknown" << 1 << 1 << U << U << 0 << false << 0 << false << false;
    // hide is true only for a nonzero value. [0] and an empty value both leave it false.
    QTest::newRow("hide one") << QByteArray("type='u8' hide='[1]'")
                              << "u8" << "unknown" << 1 << 1 << U << U << -1 << false << 0 << false << true;
    QTest::newRow("hide zero") << QByteArray("type='u8' hide='[0]'")
                               << "u8" << "unknown" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    QTest::newRow("hide empty") << QByteArray("type='u8' hide=''")
                                << "u8" << "unknown" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    // When a key repeats, the later pair wins, so alias ends as b.
    QTest::newRow("later pair overrides") << QByteArray("alias='a' alias='b' type='bool'")
                                          << "bool" << "b" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    // struct keeps its 2 x 2 dimensions but is never an array. The next row shows that string with
    // 1 x 3 is an array.
    QTest::newRow("struct never array") << QByteArray("type='struct' size='[2,2]'")
                                        << "struct" << "unknown" << 2 << 2 << U << U << -1 << false << 0 << false << false;
    QTest::newRow("string array") << QByteArray("type='string' size='[1,3]'")
                                  << "string" << "unknown" << 1 << 3 << U << U << -1 << false << 0 << true << false;
    // Unrecognised keys are ignored, leaving the fallbacks: type and alias "unknown", 1 x 1, digit
    // -1.
    QTest::newRow("unknown keys") << QByteArray("colour='red' weight='[3]'")
                                  << "unknown" << "unknown" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    QTest::newRow("empty") << QByteArray("")
                           << "unknown" << "unknown" << 1 << 1 << U << U << -1 << false << 0 << false << false;
    // The alias bytes are decoded as UTF-8, so the expected value is built with fromUtf8 from the
    // same bytes.
    QTest::newRow("utf8 alias") << QByteArray("alias='Verst\xc3\xa4rkung' type='u8'")
                                << "u8" << QString::fromUtf8("Verst\xc3\xa4rkung") << 1 << 1 << U << U << -1 << false << 0 << false << false;
}

// The member key "@gain" checks that name() drops the leading '@'. item must be exactly the
// pointer that was passed in.
void TestJsonAttr::parse()
{
    QFETCH(QByteArray, text);
    AttrItem item(text, "@gain");
    JsonAttr attr(item.item);
    QCOMPARE(attr.name(), QStringLiteral("gain"));
    QCOMPARE(attr.item, item.item);
    QTEST(attr.type(), "type");
    QTEST(attr.alias(), "alias");
    QTEST(attr.size(0), "rows");
    QTEST(attr.size(1), "cols");
    QTEST(attr.range(0), "rangeMin");
    QTEST(attr.range(1), "rangeMax");
    // digit, dynamicValue and hide are public fields read directly, unlike the earlier columns,
    // which go through accessors.
    QTEST(attr.digit, "digit");
    QTEST(attr.isDynamic(), "dynamic");
    QTEST(attr.dynamicValue, "dynamicValue");
    QTEST(attr.isArray(), "isArray");
    QTEST(attr.hide, "hide");
}

// Each row fills only the default accessor that matches its type; the others stay empty, false or
// blank. The first row shows that a default is read against the type known at that point in the
// string, so the order of keys matters.
void TestJsonAttr::defaults_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::vector<unsigned int>>("uints");
    QTest::addColumn<std::vector<int>>("ints");
    QTest::addColumn<std::vector<double>>("doubles");
    QTest::addColumn<QString>("enumDefault");
    QTest::addColumn<bool>("defaultBool");
    QTest::addColumn<QString>("defaultString");
    QTest::addColumn<QStringList>("defaultStrings");

    using U = std::vector<unsigned int>;
    using I = std::vector<int>;
    using D = std::vector<double>;
    // default comes before type, so no type is known yet and every default list stays empty even
    // though type='u8' follows.
    QTest::newRow("default before type") << QByteArray("default='[5]' type='u8'")
                                         << U{} << I{} << D{} << "" << false << "" << QStringList();
    // 'all zeros' expands to rows x cols entries: 2 x 3 gives six zeros.
    QTest::newRow("u16 all zeros") << QByteArray("type='u16' size='[2,3]' default='all zeros'")
                                   << U(6, 0) << I{} << D{} << "" << false << "" << QStringList();
    // An explicit list is kept as written and is not padded to the declared size: two values out
    // of six stay two.
    QTest::newRow("u16 two values of six") << QByteArray("type='u16' size='[2,3]' default='[1,2]'")
                                           << U{1, 2} << I{} << D{} << "" << false << "" << QStringList();
    QTest::newRow("u32 scalar") << QByteArray("type='u32' default='[7]'")
                                << U{7} << I{} << D{} << "" << false << "" << QStringList();
    // 4294967295 fits an unsigned int but not an int, so u32 defaults must be parsed as unsigned
    // to keep it.
    QTest::newRow("u32 scalar above the int range") << QByteArray("type='u32' default='[4294967295]'")
                                                    << U{4294967295u} << I{} << D{} << "" << false << ""
                                                    << QStringList();
    QTest::newRow("s8 list") << QByteArray("type='s8' size='[1,3]' default='[-1 0 1]'")
                             << U{} << I{-1, 0, 1} << D{} << "" << false << "" << QStringList();
    QTest::newRow("f32 scalar") << QByteArray("type='f32' default='[0.25]'")
                                << U{} << I{} << D{0.25} << "" << false << "" << QStringList();
    QTest::newRow("f64 all zeros") << QByteArray("type='f64' size='[1,2]' default='all zeros'")
                                   << U{} << I{} << D{0, 0} << "" << false << "" << QStringList();
    // For enum only the first entry is kept, with its surrounding blanks trimmed: MODE_A.
    QTest::newRow("enum simplified") << QByteArray("type='enum' default='[ MODE_A , MODE_B ]'")
                                     << U{} << I{} << D{} << "MODE_A" << false << "" << QStringList();
    QTest::newRow("enum empty") << QByteArray("type='enum' default='[]'")
                                << U{} << I{} << D{} << "" << false << "" << QStringList();
    QTest::newRow("bool") << QByteArray("type='bool' default='[1]'")
                          << U{} << I{} << D{} << "" << true << "" << QStringList();
    // A scalar string default is taken as written without brackets, and its inner blank is kept.
    QTest::newRow("string scalar") << QByteArray("type='string' default='a b'")
                                   << U{} << I{} << D{} << "" << false << "a b" << QStringList();
    // A list default for a string array splits on commas and simplifies each piece, so "  y  z"
    // becomes "y z".
    QTest::newRow("string list") << QByteArray("type='string' size='[1,2]' default='[x,  y  z]'")
                                 << U{} << I{} << D{} << "" << false << "" << QStringList{"x", "y z"};
    // A piece that is not a number becomes 0 in its place, so [a,3] gives 0,3 and keeps its length
    // of two.
    QTest::newRow("not a number") << QByteArray("type='u8' size='[1,2]' default='[a,3]'")
                                  << U{0, 3} << I{} << D{} << "" << false << "" << QStringList();
}

// Uses AttrItem's default "@x" key; only the default accessors are compared.
void TestJsonAttr::defaults()
{
    QFETCH(QByteArray, text);
    AttrItem item(text);
    JsonAttr attr(item.item);
    QTEST(attr.defaultUInts(), "uints");
    QTEST(attr.defaultInts(), "ints");
    QTEST(attr.defaultDoubles(), "doubles");
    QTEST(attr.enumDefault(), "enumDefault");
    QTEST(attr.defaultBool(), "defaultBool");
    QTEST(attr.defaultString(), "defaultString");
    QTEST(attr.defaultStrings(), "defaultStrings");
}

// Each row gives the single line the constructor must log, prefixed "JsonAttr(ERROR): ", or an
// empty string when nothing may be logged.
void TestJsonAttr::diagnostics_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("line");
    // The message repeats the raw value after "parser size error: ".
    QTest::newRow("size") << QByteArray("type='u8' size='[4]'") << "JsonAttr(ERROR): parser size error: [4]";
    QTest::newRow("size text") << QByteArray("size='x'") << "JsonAttr(ERROR): parser size error: x";
    // Found by fuzzing: a negative dimension was taken as the size.
    QTest::newRow("negative size") << QByteArray("type='f64' size='[1,-7]' default='all zeros'")
                                   << "JsonAttr(ERROR): parser size error: [1,-7]";
    // An empty range is reported even though parse_data shows it still falls back to 0..1.
    QTest::newRow("range") << QByteArray("range='[]'") << "JsonAttr(ERROR): parser range error: []";
    QTest::newRow("digit") << QByteArray("digit='[-2]'") << "JsonAttr(ERROR): parser digit error: [-2]";
    // A non-numeric digit, an unknown type and a zero dimension together log nothing, although a
    // non-numeric digit still becomes 0.
    QTest::newRow("silent") << QByteArray("digit='[x]' type='whatever' size='[0,5]'") << "";
}

// MessageLog is created before the JsonAttr, so it records the lines logged during construction.
void TestJsonAttr::diagnostics()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, line);
    MessageLog log;
    AttrItem item(text);
    JsonAttr attr(item.item);
    if (line.isEmpty())
        QCOMPARE(log.lines(), QStringList());
    else
        QCOMPARE(log.lines(), QStringList{line});
    // Whatever the input, neither dimension may end up negative; this includes the [1,-7] row,
    // which also uses 'all zeros'.
    QVERIFY(attr.rows >= 0 && attr.cols >= 0);
}

// Compares three starting states. A default-constructed JsonAttr has an empty type and alias, 1
// row, digit -1 and no range. One built from nullptr gets the "unknown" fallbacks. reset() on a
// parsed one returns those fields to the fallbacks.
void TestJsonAttr::initialValues()
{
    JsonAttr plain;
    QCOMPARE(plain.type(), QString());
    QCOMPARE(plain.alias(), QString());
    QCOMPARE(plain.uiModule(), QString());
    QCOMPARE(plain.size(0), 1);
    QCOMPARE(plain.digit, -1);
    QVERIFY(!plain.hasRange());

    JsonAttr fromNull(nullptr);
    QCOMPARE(fromNull.type(), QStringLiteral("unknown"));
    QCOMPARE(fromNull.uiModuleParam, QStringLiteral("unknown"));

    AttrItem item("type='u8' size='[2,2]' default='[1,2,3,4]' alias='g' hide='1'");
    JsonAttr attr(item.item);
    // reset clears type, alias, size and hide but keeps the name and the four parsed defaults.
    attr.reset();
    QCOMPARE(attr.type(), QStringLiteral("unknown"));
    QCOMPARE(attr.alias(), QStringLiteral("unknown"));
    QCOMPARE(attr.size(0), 1);
    QVERIFY(!attr.hide);
    QCOMPARE(attr.name(), QStringLiteral("x"));
    QCOMPARE(attr.defaultUInts().size(), size_t(4)); // reset leaves the defaults alone
}

// MessageLog is created after construction, so only what setSize logs is recorded.
void TestJsonAttr::setSize()
{
    AttrItem item("type='u8' size='[2,3]'");
    JsonAttr attr(item.item);
    MessageLog log;
    // A zero dimension is refused with a log line, and the earlier 2 x 3 is kept.
    attr.setSize(0, 5);
    QCOMPARE(log.lines(), QStringList{"Incorrect size: [0 ,5]"});
    QCOMPARE(attr.size(0), 2);
    QCOMPARE(attr.size(1), 3);
    // 4 x 1 is stored as given.
    attr.setSize(4, 1);
    QCOMPARE(attr.size(0), 4);
    QCOMPARE(attr.size(1), 1);
    QVERIFY(attr.isArray()); // not recomputed
}

// Runs both splitters on the same text. Both flatten nested brackets, drop empty pieces and split
// on blanks. parseNumberList keeps the blanks inside comma-separated pieces, while parseStringList
// trims them.
void TestJsonAttr::lists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("strings");
    QTest::newRow("commas") << "[1,2,3]" << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"};
    QTest::newRow("blanks") << "[1 2  3]" << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"};
    QTest::newRow("commas keep blanks") << "[ a , b c ]" << QStringList{" a ", " b c "} << QStringList{"a", "b c"};
    QTest::newRow("empty pieces dropped") << "[1,,2,]" << QStringList{"1", "2"} << QStringList{"1", "2"};
    QTest::newRow("nested brackets") << "[[1,2],[3]]" << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"};
    // [] gives an empty list from both splitters.
    QTest::newRow("empty") << "[]" << QStringList() << QStringList();
}

// Both splitters are static, so no cJSON item is needed.
void TestJsonAttr::lists()
{
    QFETCH(QString, text);
    QTEST(JsonAttr::parseNumberList(text), "numbers");
    QTEST(JsonAttr::parseStringList(text), "strings");
}

// Each row breaks the pair grammar. Pairs before the fault must survive, and a bad pair must leave
// alias at its "unknown" fallback.
void TestJsonAttr::overlongPairsAndTruncatedStrings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("alias");
    // A 40-character key is skipped, but the alias='ok' after it is still read, so parsing goes on
    // past the bad key.
    QTest::newRow("key too long skipped")
        << QByteArray("type='u8' ") + QByteArray(40, 'k') + QByteArray("='v' alias='ok'") << "u8" << "ok";
    // A 2000-byte value is dropped, so alias keeps its fallback.
    QTest::newRow("value too long skipped")
        << QByteArray("type='u8' alias='") + QByteArray(2000, 'v') + QByteArray("'") << "u8" << "unknown";
    // Text that ends inside a key, before the opening quote or inside a value keeps the type read
    // earlier.
    QTest::newRow("ends inside key") << QByteArray("type='u8' ali") << "u8" << "unknown";
    QTest::newRow("ends before quote") << QByteArray("type='u8' alias=") << "u8" << "unknown";
    QTest::newRow("ends inside value") << QByteArray("type='u8' alias='abc") << "u8" << "unknown";
    // A quoted key is not accepted as alias.
    QTest::newRow("quote in key") << QByteArray("type='u8' 'alias'='q'") << "u8" << "unknown";
}

void TestJsonAttr::overlongPairsAndTruncatedStrings()
{
    QFETCH(QByteArray, text);
    AttrItem item(text);
    JsonAttr attr(item.item);
    QTEST(attr.type(), "type");
    QTEST(attr.alias(), "alias");
}

// Uses a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestJsonAttr)
#include "tst_jsonattr.moc"
