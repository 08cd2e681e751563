/*
 * Unit tests for the parameter object tree built from JSON text in which each member "x" has its
 * attributes in a sibling "@x" string. Each test builds an ObjectTree, looks up elements, groups
 * and struct lists by pointer path, and changes them through setters, resize, loadFromJson or
 * updateFromJson. It then compares the cached value with the printed JSON node. MessageLog
 * captures logged text so tests can assert exact warnings. The later tests add, copy, remove and
 * renumber struct-list entities and their nested lists.
 */
#include "CJsonHelpers.h"
#include "MessageLog.h"
#include "ObjectTree.h"

#include <QTest>

namespace {

// A group "g" holding one member "v" described by attr and valued by value.
QByteArray oneMember(const QByteArray &attr, const QByteArray &value)
{
    // Plain concatenation, so nothing is escaped: value must already be valid JSON and attr must
    // not contain a double quote. For attr type='u8' and value 1 the result is
    // {"g":{"v":1,"@v":"type='u8'"},"@g":"type='struct'"}.
    return "{\"g\":{\"v\":" + value + ",\"@v\":\"" + attr + "\"},\"@g\":\"type='struct'\"}";
}

CJsonHelpers::Ptr parse(const QByteArray &json)
{
    // Owning pointer that is null when cJSON_Parse rejects the text; tests that depend on the node
    // QVERIFY it first.
    return CJsonHelpers::Ptr(cJSON_Parse(json.constData()));
}

} // namespace

class TestParameterObjects : public QObject
{
    Q_OBJECT

private slots:
    void arraySetters_data();
    void arraySetters();
    void stringListSetsSize();
    void boolKeepsItsJsonKind_data();
    void boolKeepsItsJsonKind();
    void unsignedAbove31Bits_data();
    void unsignedAbove31Bits();
    void loadNumbers_data();
    void loadNumbers();
    void loadStrings_data();
    void loadStrings();
    void dynamicSizes_data();
    void dynamicSizes();
    void resizeCache();
    void enumDefaultAtConstruction();
    void updateFromJsonChecksTheValue_data();
    void updateFromJsonChecksTheValue();
    void groupLoadAndLookups();
    void resizeArrayTable();
    void utf8TextSurvives();
    void pointerTokensAreEscaped();
    void missingNodeKeepsCacheOnly();

    void entityAppendCopy();
    void entityRemoveRenumbers();
    void entityLoadGrowsAndKeeps();
    void nestedEntityCopy();
    void renameOnlyAtStart();
    void loadedEntriesKeepTheirNestedLength();
};

void TestParameterObjects::arraySetters_data()
{
    QTest::addColumn<QByteArray>("attr");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QByteArray>("after");

    // With one row the whole list is replaced, so the length follows the input whether it is
    // shorter or longer than the five loaded values.
    QTest::newRow("int shrinks from the front")
        << QByteArray("type='s32' size='[1,5]'") << QByteArray("[1,2,3,4,5]") << "int"
        << QVariantList{7, 8, 9} << QByteArray("[7,8,9]");
    QTest::newRow("int grows at the end")
        << QByteArray("type='s32' size='[1,5]'") << QByteArray("[1,2,3,4,5]") << "int"
        << QVariantList{1, 2, 3, 4, 5, 6, 7} << QByteArray("[1,2,3,4,5,6,7]");
    // With 2x2 rows the values fill row by row. A shorter input leaves the last old entry (4) in
    // place, and values past four are dropped, so the printed node keeps its two-by-two shape.
    QTest::newRow("uint rows keep their shape")
        << QByteArray("type='u16' size='[2,2]'") << QByteArray("[[1,2],[3,4]]") << "uint"
        << QVariantList{9, 8, 7} << QByteArray("[[9,8],[7,4]]");
    QTest::newRow("uint rows drop the surplus")
        << QByteArray("type='u16' size='[2,2]'") << QByteArray("[[1,2],[3,4]]") << "uint"
        << QVariantList{9, 8, 7, 6, 5} << QByteArray("[[9,8],[7,6]]");
    QTest::newRow("int rows") << QByteArray("type='s8' size='[2,2]'") << QByteArray("[[1,2],[3,4]]") << "int"
                              << QVariantList{-1, -2, -3} << QByteArray("[[-1,-2],[-3,4]]");
    QTest::newRow("double rows") << QByteArray("type='f32' size='[2,2]'") << QByteArray("[[1,2],[3,4]]") << "double"
                                 << QVariantList{0.5, 1.5, 2.5} << QByteArray("[[0.5,1.5],[2.5,4]]");
    QTest::newRow("string rows") << QByteArray("type='string' size='[2,2]'")
                                 << QByteArray("[[\"a\",\"b\"],[\"c\",\"d\"]]") << "string"
                                 << QVariantList{"x", "y", "z"} << QByteArray("[[\"x\",\"y\"],[\"z\",\"d\"]]");
    // Values from 2^31 up must print as their full unsigned digits rather than wrapping to
    // negatives.
    QTest::newRow("uint above int range") << QByteArray("type='u32' size='[1,2]'") << QByteArray("[0,0]") << "uint"
                                          << QVariantList{4294967295u, 2147483648u}
                                          << QByteArray("[4294967295,2147483648]");
    // An empty starting node still ends with exactly the two set values.
    QTest::newRow("double grows with zeros then values") << QByteArray("type='f64' size='[1,1]'")
                                                         << QByteArray("[]") << "double"
                                                         << QVariantList{1.25, -3.0} << QByteArray("[1.25,-3]");
}

void TestParameterObjects::arraySetters()
{
    QFETCH(QByteArray, attr);
    QFETCH(QByteArray, before);
    QFETCH(QString, setter);
    QFETCH(QVariantList, values);
    QFETCH(QByteArray, after);

    ObjectTree tree(oneMember(attr, before));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    QVERIFY(e);
    // The setter column chooses the typed setter and getter pair; any value other than int, uint
    // or double falls through to the string list pair.
    if (setter == QLatin1String("int")) {
        std::vector<int> v;
        for (const QVariant &x : values)
            v.push_back(x.toInt());
        e->setIntArray(v);
        // The getter must return exactly what was set, even where the printed node differs. In the
        // surplus row the cache holds {9,8,7,6,5} while the node prints [[9,8],[7,6]].
        QCOMPARE(e->intArray(), v);
    } else if (setter == QLatin1String("uint")) {
        std::vector<unsigned int> v;
        for (const QVariant &x : values)
            v.push_back(x.toUInt());
        e->setUIntArray(v);
        QCOMPARE(e->uintArray(), v);
    } else if (setter == QLatin1String("double")) {
        std::vector<double> v;
        for (const QVariant &x : values)
            v.push_back(x.toDouble());
        e->setDoubleArray(v);
        QCOMPARE(e->doubleArray(), v);
    } else {
        QStringList v;
        for (const QVariant &x : values)
            v.append(x.toString());
        e->setStringList(v);
        QCOMPARE(e->stringList(), v);
    }
    QCOMPARE(tree.print(QStringLiteral("/g/v")), after);
}

void TestParameterObjects::stringListSetsSize()
{
    ObjectTree tree(oneMember("type='string' size='[1,3]'", "[\"a\",\"b\",\"c\"]"));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    // Two strings set on a 1x3 list rewrite the node and change the declared size to one row of
    // two columns.
    e->setStringList({QStringLiteral("p"), QStringLiteral("q")});
    QCOMPARE(tree.print(QStringLiteral("/g/v")), QByteArray("[\"p\",\"q\"]"));
    QCOMPARE(e->attr.size(0), 1);
    QCOMPARE(e->attr.size(1), 2);
}

void TestParameterObjects::boolKeepsItsJsonKind_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("value");
    QTest::addColumn<QByteArray>("after");
    // The rows cover both JSON kinds a bool node may hold, a number 0/1 or a true/false literal,
    // and the write must keep whichever kind was already there.
    QTest::newRow("number to 0") << QByteArray("1") << false << QByteArray("0");
    QTest::newRow("number to 1") << QByteArray("0") << true << QByteArray("1");
    QTest::newRow("true to false") << QByteArray("true") << false << QByteArray("false");
    QTest::newRow("false to true") << QByteArray("false") << true << QByteArray("true");
}

void TestParameterObjects::boolKeepsItsJsonKind()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, value);
    QFETCH(QByteArray, after);
    ObjectTree tree(oneMember("type='bool'", before));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    // Each starting value is the opposite of the one to be set, so this check also proves the
    // initial load read the node.
    QCOMPARE(e->boolValue(), !value);
    e->setBoolValue(value);
    QCOMPARE(tree.print(QStringLiteral("/g/v")), after);
    // Reloading from the node proves the written JSON reads back as the same bool.
    e->loadFromJson();
    QCOMPARE(e->boolValue(), value);
}

void TestParameterObjects::unsignedAbove31Bits_data()
{
    QTest::addColumn<unsigned int>("value");
    // Values from 2^31 up to the unsigned maximum, plus a small control value.
    QTest::newRow("2^31") << 2147483648u;
    QTest::newRow("3e9") << 3000000000u;
    QTest::newRow("max") << 4294967295u;
    QTest::newRow("small") << 17u;
}

void TestParameterObjects::unsignedAbove31Bits()
{
    QFETCH(unsigned int, value);
    ObjectTree tree(oneMember("type='u32'", "0"));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    e->setUIntValue(value);
    // The printed node must equal the plain decimal digits, for example 3000000000, not a negative
    // or exponent form.
    QCOMPARE(tree.print(QStringLiteral("/g/v")), QByteArray::number(value));
    e->loadFromJson();
    QCOMPARE(e->uintValue(), value);

    // A separate tree checks the updateFromJson path with a parsed number of the same value, which
    // must be accepted and read back unchanged.
    auto reply = parse(QByteArray::number(value));
    ObjectTree other(oneMember("type='u32'", "0"));
    QVERIFY(other.element(QStringLiteral("/g/v"))->updateFromJson(reply.get()));
    QCOMPARE(other.element(QStringLiteral("/g/v"))->uintValue(), value);
}

void TestParameterObjects::loadNumbers_data()
{
    QTest::addColumn<QByteArray>("attr");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QVariantList>("expected");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");

    // A longer node is cut to the declared four values. A shorter node yields only the values
    // present, yet the declared size stays [1,4].
    QTest::newRow("f32 longer than declared") << QByteArray("type='f32' size='[1,4]'") << QByteArray("[1,2,3,4,5,6]")
                                              << QVariantList{1.0, 2.0, 3.0, 4.0} << 1 << 4;
    QTest::newRow("f32 shorter than declared") << QByteArray("type='f32' size='[1,4]'") << QByteArray("[1,2]")
                                               << QVariantList{1.0, 2.0} << 1 << 4;
    // Nested rows load into one flat list in row order, and the 2x2 size is kept.
    QTest::newRow("rows flattened") << QByteArray("type='s16' size='[2,2]'") << QByteArray("[[1,-2],[3,4]]")
                                    << QVariantList{1, -2, 3, 4} << 2 << 2;
    // A scalar node loads as a one-item array, and an array node loaded into a scalar takes its
    // first item; neither changes the declared size.
    QTest::newRow("array from scalar node") << QByteArray("type='u8' size='[1,3]'") << QByteArray("5")
                                            << QVariantList{5u} << 1 << 3;
    QTest::newRow("scalar from array node") << QByteArray("type='u8'") << QByteArray("[6,7]")
                                            << QVariantList{6u} << 1 << 1;
    // Out-of-range numbers saturate: 5000000000 becomes 2147483647 for s32, and -4 becomes 0 for
    // u16.
    QTest::newRow("signed saturates") << QByteArray("type='s32'") << QByteArray("5000000000")
                                      << QVariantList{2147483647} << 1 << 1;
    QTest::newRow("negative unsigned clamps to 0") << QByteArray("type='u16'") << QByteArray("-4")
                                                   << QVariantList{0u} << 1 << 1;
    QTest::newRow("f64 keeps fractions") << QByteArray("type='f64'") << QByteArray("-0.125")
                                         << QVariantList{-0.125} << 1 << 1;
}

void TestParameterObjects::loadNumbers()
{
    QFETCH(QByteArray, attr);
    QFETCH(QByteArray, value);
    QFETCH(QVariantList, expected);
    ObjectTree tree(oneMember(attr, value));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    QVERIFY(e);
    QVariantList got;
    const bool array = e->attr.isArray();
    // The getter depends on the element kind and on whether the attributes declare an array; any
    // kind other than Unsigned or Signed is read as doubles.
    switch (e->kind()) {
    case IQElement::Kind::Unsigned:
        if (array)
            for (unsigned int v : e->uintArray()) got.append(v);
        else
            got.append(e->uintValue());
        break;
    case IQElement::Kind::Signed:
        if (array)
            for (int v : e->intArray()) got.append(v);
        else
            got.append(e->intValue());
        break;
    default:
        if (array)
            for (double v : e->doubleArray()) got.append(v);
        else
            got.append(e->doubleValue());
        break;
    }
    QCOMPARE(got, expected);
    QTEST(e->attr.size(0), "rows");
    QTEST(e->attr.size(1), "cols");
}

void TestParameterObjects::loadStrings_data()
{
    QTest::addColumn<QByteArray>("attr");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("scalar");
    QTest::addColumn<int>("cols");
    // With size='dynamic' nested strings are flattened into the list (a, b, c), while the column
    // count is the number of top-level items, here 2. An array element returns an empty scalar
    // string.
    QTest::newRow("dynamic counts top-level items")
        << QByteArray("type='string' size='dynamic'") << QByteArray("[\"a\",[\"b\",\"c\"]]")
        << QStringList{"a", "b", "c"} << "" << 2;
    QTest::newRow("fixed takes the first items") << QByteArray("type='string' size='[1,2]'")
                                                 << QByteArray("[\"a\",\"b\",\"c\"]")
                                                 << QStringList{"a", "b"} << "" << 2;
    // A single string node loads as a one-item list while the declared 1x2 size is kept.
    QTest::newRow("fixed from scalar") << QByteArray("type='string' size='[1,2]'") << QByteArray("\"solo\"")
                                       << QStringList{"solo"} << "" << 2;
    // A scalar string element takes the first array item, and its list getter then returns empty.
    QTest::newRow("scalar from array") << QByteArray("type='string'") << QByteArray("[\"first\",\"x\"]")
                                       << QStringList() << "first" << 1;
}

void TestParameterObjects::loadStrings()
{
    QFETCH(QByteArray, attr);
    QFETCH(QByteArray, value);
    ObjectTree tree(oneMember(attr, value));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    QTEST(e->stringList(), "list");
    QTEST(e->stringValue(), "scalar");
    QTEST(e->attr.size(1), "cols");
}

void TestParameterObjects::dynamicSizes_data()
{
    QTest::addColumn<QByteArray>("attr");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("message");
    // dynamic='[1]' keeps the row count and derives the columns. 8 values over 2 rows give 2x4,
    // but 7 does not divide by 2, so the size falls back to 1x7 and the log reports the declared
    // 2*3=6.
    QTest::newRow("rows fixed, mismatch") << QByteArray("type='u8' size='[2,3]' dynamic='[1]'") << 7 << 1 << 7
                                          << "(/g/v)Size mismatch: IQ(7) != Module(6)";
    QTest::newRow("rows fixed, fits") << QByteArray("type='u8' size='[2,3]' dynamic='[1]'") << 8 << 2 << 4 << "";
    // dynamic='[2]' keeps the column count instead: 9 values over 3 columns give 3x3, while 4
    // values do not divide and fall back to 1x4 with the mismatch message.
    QTest::newRow("cols fixed, fits") << QByteArray("type='u8' size='[2,3]' dynamic='[2]'") << 9 << 3 << 3 << "";
    QTest::newRow("cols fixed, mismatch") << QByteArray("type='u8' size='[2,3]' dynamic='[2]'") << 4 << 1 << 4
                                          << "(/g/v)Size mismatch: IQ(4) != Module(6)";
    // With a zero fixed dimension the expected size is also 1x4, and the reported declared total
    // is 0*3=0.
    QTest::newRow("fixed dimension zero") << QByteArray("type='u8' size='[0,3]' dynamic='[1]'") << 4 << 1 << 4
                                          << "(/g/v)Size mismatch: IQ(4) != Module(0)";
    // Without a dynamic attribute, size='dynamic' still loads all 5 values, but the size stays 1x1
    // and no mismatch is logged.
    QTest::newRow("no mode keeps size") << QByteArray("type='u8' size='dynamic'") << 5 << 1 << 1 << "";
}

void TestParameterObjects::dynamicSizes()
{
    QFETCH(QByteArray, attr);
    QFETCH(int, count);
    QFETCH(QString, message);
    QByteArray values = "[";
    for (int i = 0; i < count; ++i)
        values += (i ? "," : "") + QByteArray::number(i);
    values += "]";
    // Constructed before the tree so that the messages logged during the tree's first load are the
    // ones checked below.
    MessageLog log;
    ObjectTree tree(oneMember(attr, values));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    QCOMPARE(int(e->uintArray().size()), count);
    QTEST(e->attr.size(0), "rows");
    QTEST(e->attr.size(1), "cols");
    if (message.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("Size mismatch")), qPrintable(log.lines().join('\n')));
    else
        QVERIFY2(log.lines().contains(message), qPrintable(log.lines().join('\n')));
}

void TestParameterObjects::resizeCache()
{
    ObjectTree tree(oneMember("type='string' size='[1,4]'", "[\"a\",\"b\",\"c\",\"d\"]"));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    const QByteArray node = tree.print(QStringLiteral("/g/v"));
    // Growing to 2x3 keeps the four loaded strings and pads the cache with empty strings up to
    // six.
    QVERIFY(e->resize(2, 3));
    QCOMPARE(e->stringList(), (QStringList{"a", "b", "c", "d", "", ""}));
    QCOMPARE(e->attr.size(0), 2);
    // Shrinking to 1x2 keeps only the first two items.
    QVERIFY(e->resize(1, 2));
    QCOMPARE(e->stringList(), (QStringList{"a", "b"}));
    // resize changes only the cache: the node still prints as it did before any resize.
    QCOMPARE(tree.print(QStringLiteral("/g/v")), node);

    MessageLog log;
    QVERIFY(e->resize(-3, 2)); // a negative dimension empties the cache, the size stays
    QVERIFY(e->stringList().isEmpty());
    QCOMPARE(e->attr.size(1), 2);
    // A 65536 by 65536 request is expected to fail and return false.
    QVERIFY(!e->resize(1 << 16, 1 << 16));

    ObjectTree scalar(oneMember("type='u8'", "1"));
    log.clear();
    // Resizing a scalar element fails and logs exactly one message.
    QVERIFY(!scalar.element(QStringLiteral("/g/v"))->resize(1, 2));
    QCOMPARE(log.lines(), QStringList{"This element is not an array!"});

    ObjectTree numbers(oneMember("type='f32' size='[1,2]'", "[1,2]"));
    IQElement *f = numbers.element(QStringLiteral("/g/v"));
    QVERIFY(f->resize(2, 2));
    // Numeric arrays pad with zeros, so [1,2] resized to 2x2 reads {1,2,0,0}.
    QCOMPARE(f->doubleArray(), (std::vector<double>{1, 2, 0, 0}));
}

void TestParameterObjects::enumDefaultAtConstruction()
{
    // The default attribute lists the enum names, with MODE_A first.
    ObjectTree tree(oneMember("type='enum' enum_def='Mode' default='[MODE_A, MODE_B]'", "\"MODE_B\""));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    // The fixture loads the node after construction; check the construction itself.
    cJSON_SetValuestring(tree.node(QStringLiteral("/g/v")), "MODE_B");
    // Building an element straight on the document, with no load afterwards, must set both the
    // cache and the node to the first default name, MODE_A, even though the node held MODE_B.
    IQElement fresh(e->fullPath, e->attr, tree.doc, nullptr);
    QCOMPARE(fresh.stringValue(), QStringLiteral("MODE_A"));
    QCOMPARE(tree.print(QStringLiteral("/g/v")), QByteArray("\"MODE_A\""));

    // The clone points at the same document but starts with an empty string value.
    std::unique_ptr<IQElement> clone(IQElement::cloneFrom(e));
    QCOMPARE(clone->stringValue(), QString());
    QCOMPARE(clone->root, tree.doc);
}

void TestParameterObjects::updateFromJsonChecksTheValue_data()
{
    QTest::addColumn<QByteArray>("attr");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("taken");
    // taken says whether updateFromJson should accept the incoming value. A wrong JSON kind, an
    // array shorter than declared or one with mixed item kinds is refused, while a longer array is
    // accepted.
    QTest::newRow("number into u8") << QByteArray("type='u8'") << QByteArray("1") << QByteArray("200") << true;
    QTest::newRow("string into u8") << QByteArray("type='u8'") << QByteArray("1") << QByteArray("\"x\"") << false;
    QTest::newRow("array into string scalar") << QByteArray("type='string'") << QByteArray("\"a\"")
                                              << QByteArray("[1]") << false;
    QTest::newRow("short array") << QByteArray("type='u16' size='[1,4]'") << QByteArray("[1,2,3,4]")
                                 << QByteArray("[5,6]") << false;
    QTest::newRow("long array") << QByteArray("type='u16' size='[1,4]'") << QByteArray("[1,2,3,4]")
                                << QByteArray("[5,6,7,8,9]") << true;
    QTest::newRow("mixed array") << QByteArray("type='f32' size='[1,2]'") << QByteArray("[1,2]")
                                 << QByteArray("[1,\"2\"]") << false;
    // A dynamic size accepts an array of any length, here one item over two.
    QTest::newRow("dynamic any length") << QByteArray("type='s8' size='dynamic'") << QByteArray("[1,2]")
                                        << QByteArray("[3]") << true;
    QTest::newRow("enum string") << QByteArray("type='enum' default='[A,B]'") << QByteArray("\"A\"")
                                 << QByteArray("\"B\"") << true;
    // An enum takes only a name string; the number 1 is refused.
    QTest::newRow("enum number") << QByteArray("type='enum' default='[A,B]'") << QByteArray("\"A\"")
                                 << QByteArray("1") << false;
    // A bool element accepts a true literal over a stored numeric 0.
    QTest::newRow("bool literal") << QByteArray("type='bool'") << QByteArray("0") << QByteArray("true") << true;
}

void TestParameterObjects::updateFromJsonChecksTheValue()
{
    QFETCH(QByteArray, attr);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, value);
    QFETCH(bool, taken);
    ObjectTree tree(oneMember(attr, before));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    const QByteArray old = tree.print(QStringLiteral("/g/v"));
    auto json = parse(value);
    QVERIFY(json);
    MessageLog log;
    // On success the node prints exactly like the incoming JSON. On refusal the node is unchanged
    // and the log names the element path.
    QCOMPARE(e->updateFromJson(json.get()), taken);
    if (taken) {
        QCOMPARE(tree.print(QStringLiteral("/g/v")), CJsonHelpers::print(json.get(), false));
    } else {
        QCOMPARE(tree.print(QStringLiteral("/g/v")), old);
        QVERIFY(log.contains(QStringLiteral("(/g/v)Value refused")));
    }
    // The node keeps its place and name in the group.
    QCOMPARE(QByteArray(tree.node(QStringLiteral("/g"))->child->string), QByteArray("v"));
}

void TestParameterObjects::groupLoadAndLookups()
{
    ObjectTree tree(R"({"g":{"a":1,"@a":"type='u8'","s":{"b":2,"@b":"type='s8'"},"@s":"type='struct'",
                         "t":"x","@t":"type='string'"},"@g":"type='struct'"})");
    IQGroup *g = tree.object(QStringLiteral("/g"))->asGroup();
    QVERIFY(g);
    MessageLog log;
    // gain_len is expected to miss without any log message, while the plain miss for gain logs
    // one.
    QVERIFY(!g->findElement(QStringLiteral("gain_len")));
    QVERIFY(log.lines().isEmpty());
    QVERIFY(!g->findElement(QStringLiteral("gain")));
    QCOMPARE(log.lines(), QStringList{"Can not find element: gain"});
    QVERIFY(!g->findElement(QStringLiteral("s"))); // a group is no element
    QCOMPARE(g->findGroup(QStringLiteral("s")), tree.object(QStringLiteral("/g/s")));
    // findGroup does not return elements, just as findElement does not return groups.
    QVERIFY(!g->findGroup(QStringLiteral("a")));

    log.clear();
    // The update mixes known members, a nested group, a_len and an unknown zz. Only zz is logged,
    // as two messages, while a_len passes without one.
    auto update = parse(R"({"a":9,"a_len":3,"s":{"b":-5},"t":"y","zz":1})");
    g->loadFromJson(update.get());
    QCOMPARE(tree.element(QStringLiteral("/g/a"))->uintValue(), 9u);
    QCOMPARE(tree.element(QStringLiteral("/g/s/b"))->intValue(), -5);
    QCOMPARE(tree.element(QStringLiteral("/g/t"))->stringValue(), QStringLiteral("y"));
    QCOMPARE(log.lines(), (QStringList{"Can not find element: zz", "Can not find member: /g/zz"}));
}

void TestParameterObjects::resizeArrayTable()
{
    ObjectTree tree(R"({"tbl":{"x":[1,2],"@x":"type='u8' size='[1,2]'",
                              "in":{"y":[1.5,2.5],"@y":"type='f32' size='[1,2]'"},"@in":"type='struct'",
                              "k":3,"@k":"type='u8'"},
                        "@tbl":"type='struct' ui_module='array_table_ui'",
                        "plain":{"z":[1],"@z":"type='u8' size='[1,2]'"},"@plain":"type='struct'",
                        "withList":{"w":[1,2],"@w":"type='u8' size='[1,2]'",
                                    "l":[{"q":1,"@q":"type='u8'"}],"@l":"type='struct_list'"},
                        "@withList":"type='struct' ui_module='array_table_ui'"})");
    MessageLog log;
    // Only a group marked ui_module='array_table_ui' can be resized. Every array element inside,
    // nested groups included, grows to three, while the scalar k only logs a message and the call
    // still succeeds.
    QVERIFY(tree.object(QStringLiteral("/tbl"))->asGroup()->resizeArrayTable(1, 3));
    QCOMPARE(tree.element(QStringLiteral("/tbl/x"))->uintArray().size(), size_t(3));
    QCOMPARE(tree.element(QStringLiteral("/tbl/in/y"))->doubleArray(), (std::vector<double>{1.5, 2.5, 0}));
    QVERIFY(log.lines().contains(QStringLiteral("This element is not an array!"))); // k

    log.clear();
    // A group without the array-table marker is refused with a message naming its path.
    QVERIFY(!tree.object(QStringLiteral("/plain"))->asGroup()->resizeArrayTable(1, 3));
    QCOMPARE(log.lines(), QStringList{"This is not an array table! (/plain)"});

    log.clear();
    // withList is marked as an array table but holds a struct list. The call returns false, yet w,
    // which comes before the list, has already been resized to four.
    QVERIFY(!tree.object(QStringLiteral("/withList"))->asGroup()->resizeArrayTable(1, 4));
    QCOMPARE(tree.element(QStringLiteral("/withList/w"))->uintArray().size(), size_t(4)); // before the list
    QCOMPARE(log.lines(), QStringList{"This is not an array table! (/withList)"});
}

void TestParameterObjects::utf8TextSurvives()
{
    // Multi-byte UTF-8 text must pass unchanged through setStringValue, the printed node and a
    // reload.
    const QString text = QString::fromUtf8("Stra\xc3\x9f" "e \xe2\x82\xac \xe6\x97\xa5");
    ObjectTree tree(oneMember("type='string'", "\"\xc3\xa4\""));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    QCOMPARE(e->stringValue(), QString::fromUtf8("\xc3\xa4"));
    e->setStringValue(text);
    // The node prints the raw UTF-8 bytes inside quotes, so the expected text is simply the quoted
    // toUtf8() output.
    QCOMPARE(tree.print(QStringLiteral("/g/v")), "\"" + text.toUtf8() + "\"");
    e->loadFromJson();
    QCOMPARE(e->stringValue(), text);
}

void TestParameterObjects::pointerTokensAreEscaped()
{
    // Pointer tokens escape '~' as ~0 and '/' as ~1, and unescaping reverses that.
    QCOMPARE(JsonPointer::escapeToken(QStringLiteral("a/b~c")), QStringLiteral("a~1b~0c"));
    QCOMPARE(JsonPointer::unescapeToken(QStringLiteral("a~1b~0c")), QStringLiteral("a/b~c"));
    // The expected ~1 shows that ~1 is decoded before ~0, since the reverse order would turn ~01
    // into '/'.
    QCOMPARE(JsonPointer::unescapeToken(QStringLiteral("~01")), QStringLiteral("~1"));
    // Joining a member to the root pointer gives /m, not //m.
    QCOMPARE(JsonPointer::child(QStringLiteral("/"), QStringLiteral("m")), QStringLiteral("/m"));

    // A member whose name contains a slash is addressed through the escaped token a~1b, and writes
    // through it reach the right node.
    ObjectTree tree(R"({"g":{"a/b":4,"@a/b":"type='u8'"},"@g":"type='struct'"})");
    IQElement *e = tree.element(QStringLiteral("/g/a~1b"));
    QVERIFY(e);
    QCOMPARE(e->uintValue(), 4u);
    e->setUIntValue(5);
    QCOMPARE(tree.print(QStringLiteral("/g/a~1b")), QByteArray("5"));
}

void TestParameterObjects::missingNodeKeepsCacheOnly()
{
    ObjectTree tree(oneMember("type='u8'", "1"));
    IQElement *e = tree.element(QStringLiteral("/g/v"));
    const QByteArray before = CJsonHelpers::print(tree.doc, false);
    // The element now points at a path missing from the document. Setters change only the cache,
    // updateFromJson refuses, loadFromJson keeps the cached 42, and the document prints as before.
    e->fullPath = QStringLiteral("/g/missing");
    e->setUIntValue(42);
    QCOMPARE(e->uintValue(), 42u);
    auto value = parse("7");
    QVERIFY(!e->updateFromJson(value.get()));
    e->loadFromJson();
    QCOMPARE(e->uintValue(), 42u);
    QCOMPARE(CJsonHelpers::print(tree.doc, false), before);
}

// A list of three items as a loaded description leaves it: one template item.
static const char *kListDoc = R"({"m":{"list":[{"name":"a","@name":"type='string'","v":1,"@v":"type='u8'",
                                               "tbl":[1,2],"@tbl":"type='u16' size='[1,2]'"}],
                                     "@list":"type='struct_list'"},"@m":"type='struct'"})";

void TestParameterObjects::entityAppendCopy()
{
    ObjectTree tree(kListDoc);
    IQGroupArray *list = tree.groupArray(QStringLiteral("/m/list"));
    QVERIFY(list);
    QCOMPARE(list->entityCount(), 1);
    // Three appended entities get v = 10, 20, 30 at indexes 1 to 3, while entity 0 keeps the
    // template's 1.
    for (int i = 1; i < 4; ++i) {
        list->appendEntity();
        tree.element(QStringLiteral("/m/list/%1/v").arg(i))->setUIntValue(unsigned(10 * i));
    }
    // Copying index 2 appends a fifth entity, index 4, with v = 20 in both cache and JSON array.
    // Its three objects (name, v, tbl) get paths under /m/list/4/.
    list->appendEntityCopy(2);
    QCOMPARE(list->entityCount(), 5);
    QCOMPARE(cJSON_GetArraySize(tree.node(QStringLiteral("/m/list"))), 5);
    IQElement *copied = tree.element(QStringLiteral("/m/list/4/v"));
    QVERIFY(copied);
    QCOMPARE(copied->uintValue(), 20u);
    QCOMPARE(tree.print(QStringLiteral("/m/list/4/v")), QByteArray("20"));
    QCOMPARE(list->entities.at(4).size(), 3);
    for (IQObject *o : list->entities.at(4))
        QVERIFY(o->fullPath.startsWith(QStringLiteral("/m/list/4/")));
    // The copy is its own object: editing it leaves the source alone.
    copied->setUIntValue(99);
    QCOMPARE(tree.element(QStringLiteral("/m/list/2/v"))->uintValue(), 20u);
    QCOMPARE(tree.print(QStringLiteral("/m/list/2/v")), QByteArray("20"));

    MessageLog log;
    // An out-of-range source index appends nothing and logs the item index and the array path.
    list->appendEntityCopy(9);
    QCOMPARE(list->entityCount(), 5);
    QVERIFY(log.contains(QStringLiteral("Can not get item 9 from array: /m/list")));
}

void TestParameterObjects::entityRemoveRenumbers()
{
    ObjectTree tree(kListDoc);
    IQGroupArray *list = tree.groupArray(QStringLiteral("/m/list"));
    for (int i = 1; i < 4; ++i) {
        list->appendEntity();
        tree.element(QStringLiteral("/m/list/%1/v").arg(i))->setUIntValue(unsigned(i));
    }
    // Pointer kept across the removal to show that later entities are renumbered in place rather
    // than recreated.
    IQElement *third = tree.element(QStringLiteral("/m/list/2/v"));
    // Removing index 1 shifts later entities down: old /m/list/2/v becomes /m/list/1/v, the path
    // map sends the new path to the same object, and no key under /m/list/3 is left.
    list->removeEntity(1);
    QCOMPARE(list->entityCount(), 3);
    QCOMPARE(cJSON_GetArraySize(tree.node(QStringLiteral("/m/list"))), 3);
    QCOMPARE(third->fullPath, QStringLiteral("/m/list/1/v"));
    QCOMPARE(tree.element(QStringLiteral("/m/list/1/v")), third);
    QCOMPARE(tree.element(QStringLiteral("/m/list/2/v"))->uintValue(), 3u);
    for (const QString &key : tree.map.keys())
        QVERIFY2(!key.startsWith(QStringLiteral("/m/list/3")), qPrintable(key));
    // The JSON node moved too: index 1 now prints 2, the value set on the old index 2.
    QCOMPARE(tree.print(QStringLiteral("/m/list/1/v")), QByteArray("2"));

    // An index past the end or a negative index leaves the count unchanged.
    list->removeEntity(3);
    list->removeEntity(-1);
    QCOMPARE(list->entityCount(), 3);

    // Once only entity 0 (v = 1) is left, three appends give four entities, and entity 3 reads v =
    // 1 in both cache and JSON array.
    while (list->entityCount() > 1)
        list->removeEntity(1);
    for (int i = 0; i < 3; ++i)
        list->appendEntity();
    QCOMPARE(list->entityCount(), 4);
    QCOMPARE(tree.element(QStringLiteral("/m/list/3/v"))->uintValue(), 1u);
    QCOMPARE(cJSON_GetArraySize(tree.node(QStringLiteral("/m/list"))), 4);

    // Removing index 0 repeatedly empties both the entity list and the JSON array.
    while (list->entityCount() > 0)
        list->removeEntity(0);
    QCOMPARE(cJSON_GetArraySize(tree.node(QStringLiteral("/m/list"))), 0);
    list->appendEntity(); // nothing to copy: neither side changes
    QCOMPARE(list->entityCount(), 0);
}

void TestParameterObjects::entityLoadGrowsAndKeeps()
{
    ObjectTree tree(kListDoc);
    IQGroupArray *list = tree.groupArray(QStringLiteral("/m/list"));
    // Loading three items into a one-entity list grows it to three. A member absent from an item
    // keeps the template value (tbl stays [1,2] in item 2), and the unknown member extra is
    // logged.
    auto three = parse(R"([{"name":"x","v":1},{"name":"y","v":2,"tbl":[7,8]},{"name":"z","v":3,"extra":0}])");
    MessageLog log;
    list->loadFromJson(three.get());
    QCOMPARE(list->entityCount(), 3);
    QCOMPARE(tree.element(QStringLiteral("/m/list/1/name"))->stringValue(), QStringLiteral("y"));
    QCOMPARE(tree.element(QStringLiteral("/m/list/1/tbl"))->uintArray(), (std::vector<unsigned>{7, 8}));
    QCOMPARE(tree.element(QStringLiteral("/m/list/2/tbl"))->uintArray(), (std::vector<unsigned>{1, 2}));
    QCOMPARE(tree.print(QStringLiteral("/m/list/2/v")), QByteArray("3"));
    QVERIFY(log.lines().contains(QStringLiteral("Can not find entity: /m/list/extra")));

    // A shorter load updates only the first two entities, so the count stays three and entity 2
    // keeps v = 3.
    auto two = parse(R"([{"v":11},{"v":12}])");
    list->loadFromJson(two.get());
    QCOMPARE(list->entityCount(), 3);
    QCOMPARE(tree.element(QStringLiteral("/m/list/1/v"))->uintValue(), 12u);
    QCOMPARE(tree.element(QStringLiteral("/m/list/2/v"))->uintValue(), 3u);

    log.clear();
    // An empty array is refused with a log message and changes nothing.
    auto none = parse("[]");
    list->loadFromJson(none.get());
    QCOMPARE(log.lines(), QStringList{"Get array size failed! 0"});
    QCOMPARE(list->entityCount(), 3);
}

void TestParameterObjects::nestedEntityCopy()
{
    ObjectTree tree(R"({"m":{"outer":[{"inner":[{"k":1,"@k":"type='u8'"}],"@inner":"type='struct_list'",
                                       "s":{"q":2,"@q":"type='u8'"},"@s":"type='struct'"}],
                             "@outer":"type='struct_list'"},"@m":"type='struct'"})");
    IQGroupArray *outer = tree.groupArray(QStringLiteral("/m/outer"));
    IQGroupArray *inner0 = tree.groupArray(QStringLiteral("/m/outer/0/inner"));
    QVERIFY(outer && inner0);
    auto data = parse(R"([{"inner":[{"k":5},{"k":6}],"s":{"q":7}}])");
    // The load grows entity 0's inner list to two items with k = 5 and 6, and sets s/q to 7.
    outer->loadFromJson(data.get());
    QCOMPARE(inner0->entityCount(), 2);

    // The appended outer entity gets its own inner group array copied from entity 0: two items
    // with k = 5 and 6, and s/q = 7.
    outer->appendEntity();
    IQGroupArray *inner1 = tree.groupArray(QStringLiteral("/m/outer/1/inner"));
    QVERIFY(inner1);
    QVERIFY(inner1 != inner0);
    QCOMPARE(inner1->entityCount(), 2);
    QCOMPARE(tree.element(QStringLiteral("/m/outer/1/inner/1/k"))->uintValue(), 6u);
    QCOMPARE(tree.element(QStringLiteral("/m/outer/1/s/q"))->uintValue(), 7u);
    // Writing through the copy changes only its own node; the source still prints 6.
    tree.element(QStringLiteral("/m/outer/1/inner/1/k"))->setUIntValue(60);
    QCOMPARE(tree.print(QStringLiteral("/m/outer/1/inner/1/k")), QByteArray("60"));
    QCOMPARE(tree.print(QStringLiteral("/m/outer/0/inner/1/k")), QByteArray("6"));

    // Removing outer entity 0 renames the copy's nested paths from /m/outer/1/... to
    // /m/outer/0/..., keeping the same objects and the edited value 60.
    outer->removeEntity(0);
    QCOMPARE(inner1->fullPath, QStringLiteral("/m/outer/0/inner"));
    QCOMPARE(tree.element(QStringLiteral("/m/outer/0/inner/1/k"))->uintValue(), 60u);
    QCOMPARE(tree.print(QStringLiteral("/m/outer/0/inner/1/k")), QByteArray("60"));
}

void TestParameterObjects::renameOnlyAtStart()
{
    JsonAttr attr;
    attr.setType(QStringLiteral("u8"));
    IQElement e(QStringLiteral("/a/1/b/a/1"), attr, nullptr, nullptr);
    // Only the leading prefix is replaced, so the later /a/1 inside /a/1/b/a/1 stays.
    IQGroupArray::renamePaths(&e, QStringLiteral("/a/1"), QStringLiteral("/a/2"));
    QCOMPARE(e.fullPath, QStringLiteral("/a/2/b/a/1"));
    IQElement f(QStringLiteral("/a/10/b"), attr, nullptr, nullptr);
    // The prefix must end at a segment boundary, so /a/10/b is left alone by /a/1.
    IQGroupArray::renamePaths(&f, QStringLiteral("/a/1"), QStringLiteral("/a/2"));
    QCOMPARE(f.fullPath, QStringLiteral("/a/10/b"));
    IQElement g(QStringLiteral("/x.y/1/b"), attr, nullptr, nullptr);
    // A prefix containing a dot is matched and replaced like any other.
    IQGroupArray::renamePaths(&g, QStringLiteral("/x.y/1"), QStringLiteral("/x.y/3"));
    QCOMPARE(g.fullPath, QStringLiteral("/x.y/3/b"));

    MessageLog log;
    IQElement flat(QStringLiteral("/a/b/xyz"), attr, nullptr, nullptr);
    // For /a/b/xyz under the parent /a/b the path stays unchanged, and the missing '/' is logged.
    IQGroupArray::updateArrayEntityIndex(QStringLiteral("/a/b"), 0, &flat);
    QCOMPARE(flat.fullPath, QStringLiteral("/a/b/xyz"));
    QCOMPARE(log.lines(), QStringList{"updateArrayEntityIndex can not find symbol '/'"});
    log.clear();
    IQElement h(QStringLiteral("/a"), attr, nullptr, nullptr);
    // An object path no longer than the parent path is refused with a length message.
    IQGroupArray::updateArrayEntityIndex(QStringLiteral("/a/b"), 0, &h);
    QCOMPARE(log.lines(), QStringList{"parentPathStrLen >= objectPathStrLen!"});
}

void TestParameterObjects::loadedEntriesKeepTheirNestedLength()
{
    ObjectTree tree(R"({"m":{"outer":[{"inner":[{"k":1,"@k":"type='u8'"}],"@inner":"type='struct_list'"}],
                             "@outer":"type='struct_list'"},"@m":"type='struct'"})");
    IQGroupArray *outer = tree.groupArray(QStringLiteral("/m/outer"));
    // An entry added by a load takes its own nested length, not entry 0's.
    auto data = parse(R"([{"inner":[{"k":5},{"k":6},{"k":7}]},{"inner":[{"k":1},{"k":2}]},{"inner":[{"k":9}]}])");
    // Each entry's inner list should end with its own length, 3, 2 and 1, matching the loaded item
    // counts.
    outer->loadFromJson(data.get());
    QCOMPARE(outer->entityCount(), 3);
    QCOMPARE(tree.groupArray(QStringLiteral("/m/outer/0/inner"))->entityCount(), 3);
    QCOMPARE(tree.groupArray(QStringLiteral("/m/outer/1/inner"))->entityCount(), 2);
    QCOMPARE(tree.groupArray(QStringLiteral("/m/outer/2/inner"))->entityCount(), 1);
    // The third entry's JSON array holds one item as well, and no object exists at inner/1 under
    // it.
    QCOMPARE(cJSON_GetArraySize(tree.node(QStringLiteral("/m/outer/2/inner"))), 1);
    QCOMPARE(tree.element(QStringLiteral("/m/outer/2/inner/0/k"))->uintValue(), 9u);
    QVERIFY(!tree.object(QStringLiteral("/m/outer/2/inner/1/k")));
    // Entry 1 reads 2 at inner index 1, its own loaded value rather than entry 0's 6.
    QCOMPARE(tree.element(QStringLiteral("/m/outer/1/inner/1/k"))->uintValue(), 2u);
    QCOMPARE(cJSON_GetArraySize(tree.node(QStringLiteral("/m/outer/1/inner"))), 2);
}

QTEST_GUILESS_MAIN(TestParameterObjects)
#include "tst_parameterobjects.moc"
