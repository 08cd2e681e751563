// The typed path readers and writers of IQModel: plain buffers in and out of the
// parameter objects of a loaded UI description (fixtures/typed_ui.json).
#include "CJsonHelpers.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "JsonPointer.h"
#include "MessageLog.h"

#include "cJSON.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

using Values = QList<double>;

namespace {

// Checks IQModel's typed readers and writers by routing each test row's buffer name to the
// matching template instantiation, then comparing the returned counts, the buffer contents, the
// logged lines and the printed JSON of the touched node. init rebuilds the model before every row,
// so writes in one row never reach the next. Readers are also held to leaving the whole document
// unchanged and to never writing past the count they return, which guard elements and guard bytes
// check. The last test writes through a model loaded from an IQ file built out of the description,
// then confirms the saved file carries those writes. kScene is the scene path used both to load
// that IQ file and to find its scene in the saved output.
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");

// Path of the UI description that init loads and that writesReachTheSavedFile turns into an IQ
// file.
QString fixture()
{
    return QStringLiteral(TONVIX_FIXTURES "/typed_ui.json");
}

// Expected pair of log lines when a requested count differs from an element's declared size: the
// size report first, then the rule applied. Array readers and writers use the default rule; the
// string list writer reports "Use the calib size". For example, mismatch(4, 6) puts 4 and 6 into
// the report in that order.
QStringList mismatch(qint64 declared, int count, const char *rule = "Use the smaller one")
{
    return {QStringLiteral("JsonIQ size (%1) != CalibData size (%2)").arg(declared).arg(count), QLatin1String(rule)};
}

// Integers go through qint64 first, so a negative or large test value wraps into T instead of
// converting a double that lies outside T's range. For example, -1 into uint16_t gives 65535, and
// 300 into int8_t gives 44.
template <class T> T toBuffer(double v)
{
    if constexpr (std::is_integral<T>::value)
        return T(qint64(v)); // keeps the low bits, as a record field would
    else
        return T(v);
}

// Runs read on a buffer of count elements and two guard elements, all set to a marker.
// Gives what read returned, the values it stored and whether every element from the
// returned count on still holds the marker.
template <class T, class Read> int readBuffer(int count, Read read, Values *values, bool *restKept)
{
    // 90 fits in every buffer type, including int8_t, so the marker compares exactly in each of
    // them.
    const T marker = T(90);
    // A negative count still gets the two guard elements, giving count + 2 elements in all. A
    // reader that honours count therefore leaves the last two alone.
    std::vector<T> buffer(size_t(qMax(count, 0)) + 2, marker);
    // n is -1 on failure, and the loop below then collects nothing.
    const int n = read(buffer.data(), count);
    for (int i = 0; i < n; ++i)
        values->append(double(buffer[size_t(i)]));
    *restKept = true;
    // Checking starts at the returned count, not at count. A reader that returns fewer values than
    // asked, as for a dynamic array or a short cache, must therefore also leave the unused tail
    // untouched. For n = -1 the whole buffer is checked.
    for (size_t i = size_t(qMax(n, 0)); i < buffer.size(); ++i)
        *restKept = *restKept && buffer[i] == marker;
    return n;
}

// Calls the array reader that fits the buffer type: "f32" float, "s8".."s32" signed,
// "u8".."u32" unsigned.
int readArray(IQModel &m, const QString &buffer, const QString &path, int count, Values *values, bool *restKept)
{
    // The float, signed and unsigned reader families each accept any width of their kind, so the
    // buffer name only picks the template instantiation. Rows that pair a reader family with the
    // wrong element type expect -1 and a log line.
    if (buffer == QLatin1String("f32"))
        return readBuffer<float>(count, [&](float *b, int c) { return m.ReadFloatArrayFromJsonIQ(path, b, c); }, values, restKept);
    if (buffer == QLatin1String("s8"))
        return readBuffer<int8_t>(count, [&](int8_t *b, int c) { return m.ReadIntArrayFromJsonIQ(path, b, c); }, values, restKept);
    if (buffer == QLatin1String("s16"))
        return readBuffer<int16_t>(count, [&](int16_t *b, int c) { return m.ReadIntArrayFromJsonIQ(path, b, c); }, values, restKept);
    if (buffer == QLatin1String("s32"))
        return readBuffer<int32_t>(count, [&](int32_t *b, int c) { return m.ReadIntArrayFromJsonIQ(path, b, c); }, values, restKept);
    if (buffer == QLatin1String("u8"))
        return readBuffer<uint8_t>(count, [&](uint8_t *b, int c) { return m.ReadUIntArrayFromJsonIQ(path, b, c); }, values, restKept);
    if (buffer == QLatin1String("u16"))
        return readBuffer<uint16_t>(count, [&](uint16_t *b, int c) { return m.ReadUIntArrayFromJsonIQ(path, b, c); }, values, restKept);
    if (buffer == QLatin1String("u32"))
        return readBuffer<uint32_t>(count, [&](uint32_t *b, int c) { return m.ReadUIntArrayFromJsonIQ(path, b, c); }, values, restKept);
    // qFatal ends the process, so an unknown buffer name in a data row aborts the run; the return
    // is there only to satisfy the signature.
    qFatal("unknown buffer type");
    return -2;
}

// Builds a buffer holding every value of in, each converted with toBuffer, and tells the writer to
// use count of them. An empty in with count 0 gives a zero-length buffer.
template <class T, class Write> bool writeBuffer(const Values &in, int count, Write write)
{
    std::vector<T> buffer;
    for (double v : in)
        buffer.push_back(toBuffer<T>(v));
    return write(buffer.data(), count);
}

// Calls an array writer: family "float", "double", "int" or "uint", with a buffer of
// the given type.
bool writeArray(IQModel &m, const QString &family, const QString &buffer, const QString &path, const Values &in,
                int count)
{
    // The float and double families ignore the buffer argument and always use a float or double
    // buffer.
    if (family == QLatin1String("float"))
        return writeBuffer<float>(in, count, [&](const float *b, int c) { return m.WriteFloatArrayToJsonIQ(path, b, c); });
    if (family == QLatin1String("double"))
        return writeBuffer<double>(in, count, [&](const double *b, int c) { return m.WriteDoubleArrayToJsonIQ(path, b, c); });
    // Any family other than float or double counts as uint unless it is exactly "int".
    const bool isInt = family == QLatin1String("int");
    // The generic lambda receives a null pointer only to carry the element type; typed is never
    // dereferenced. Because of this, the same buffer type can go to either the int writer or the
    // uint writer. Rows such as a u16 buffer written into an s16 element use this to test
    // cross-signed writes.
    auto call = [&](auto *typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        return writeBuffer<T>(in, count, [&](const T *b, int c) {
            return isInt ? m.WriteIntArrayToJsonIQ(path, b, c) : m.WriteUIntArrayToJsonIQ(path, b, c);
        });
    };
    if (buffer == QLatin1String("s8"))
        return call(static_cast<int8_t *>(nullptr));
    if (buffer == QLatin1String("s16"))
        return call(static_cast<int16_t *>(nullptr));
    if (buffer == QLatin1String("s32"))
        return call(static_cast<int32_t *>(nullptr));
    if (buffer == QLatin1String("u8"))
        return call(static_cast<uint8_t *>(nullptr));
    if (buffer == QLatin1String("u16"))
        return call(static_cast<uint16_t *>(nullptr));
    if (buffer == QLatin1String("u32"))
        return call(static_cast<uint32_t *>(nullptr));
    qFatal("unknown buffer type");
    return false;
}

// The element's array cache of its own kind as doubles.
Values cacheOf(const IQElement *e)
{
    // Each kind has its own cache accessor. Any other kind gives an empty list, which arrayWriters
    // compares like any other cache.
    Values out;
    switch (e->kind()) {
    case IQElement::Kind::Unsigned:
        for (unsigned int v : e->uintArray())
            out.append(double(v));
        break;
    case IQElement::Kind::Signed:
        for (int v : e->intArray())
            out.append(double(v));
        break;
    case IQElement::Kind::Real:
        for (double v : e->doubleArray())
            out.append(v);
        break;
    default:
        break;
    }
    return out;
}

// Removes every attribute member, which turns a UI description into an IQ file.
void stripAttributes(cJSON *node)
{
    // child->next is saved before the child may be detached, because detaching a cJSON item clears
    // its sibling links and deleting it frees the item.
    cJSON *child = node->child;
    while (child) {
        cJSON *next = child->next;
        // Attribute members are deleted whole, subtree included, so the recursion only descends
        // into members that stay.
        if (child->string && child->string[0] == '@')
            cJSON_Delete(cJSON_DetachItemViaPointer(node, child));
        else
            stripAttributes(child);
        child = next;
    }
}

} // namespace

// One test function per access family. QTest runs init before, and cleanup after, every function
// and every data row, so each row reads or writes a model freshly loaded from the description.
class TestTypedAccess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void arrayReaders_data();
    void arrayReaders();
    void readersStopAtTheCache_data();
    void readersStopAtTheCache();
    void arrayWriters_data();
    void arrayWriters();
    void scalarReaders_data();
    void scalarReaders();
    void scalarWriters_data();
    void scalarWriters();
    void charBuffer_data();
    void charBuffer();
    void charArrayOverload();
    void readStringList_data();
    void readStringList();
    void writeStringList_data();
    void writeStringList();
    void writesReachTheSavedFile();

private:
    // The node at path: the system parts in the document, everything else in the scene.
    cJSON *node(const QString &path) const
    {
        // Paths under /sensor_calib are looked up from the top of the whole document; every other
        // path starts at the root group's node. printed and the write checks rely on this split to
        // find the node a call touched.
        cJSON *root = path.startsWith(QLatin1String("/sensor_calib")) ? mModel->document : mModel->rootGroup->root;
        return IQModel::findNode(path, root);
    }
    // Compact print of one node, used to compare the JSON text a writer leaves behind. The rows
    // for a missing path expect this print to be empty.
    QByteArray printed(const QString &path) const { return CJsonHelpers::print(node(path), false); }
    // Compact print of the whole document. It is taken before and after a read to show that
    // readers change no node.
    QByteArray wholeDocument() const { return CJsonHelpers::print(mModel->document, false); }

    // Owned model, replaced with a new instance by init and destroyed by cleanup.
    std::unique_ptr<IQModel> mModel;
};

void TestTypedAccess::init()
{
    // A fresh model for each row keeps earlier writes out of later expectations.
    mModel.reset(new IQModel);
    JsonParser parser(mModel.get());
    // The parser's last error becomes the failure message, so a broken description shows why
    // loading failed.
    QVERIFY2(parser.loadUIFile(fixture()), qPrintable(parser.lastError()));
    QVERIFY(mModel->rootGroup);
}

void TestTypedAccess::cleanup()
{
    mModel.reset();
}

void TestTypedAccess::arrayReaders_data()
{
    // Columns: buffer type name, element path, requested count, expected return, the values copied
    // out and the expected log lines. Success rows return the number of values copied; failure
    // rows return -1.
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("result");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QStringList>("log");

    const Values f4{1.5, 2.5, 3.5, 4.5};
    QTest::newRow("count equals size") << "f32" << "/demo/F4" << 4 << 4 << f4 << QStringList();
    // A count above the size copies only the 4 declared values, returns 4 and logs the mismatch. A
    // count below the size copies just the first count values.
    QTest::newRow("count above size") << "f32" << "/demo/F4" << 6 << 4 << f4 << mismatch(4, 6);
    QTest::newRow("count below size") << "f32" << "/demo/F4" << 2 << 2 << Values{1.5, 2.5} << mismatch(4, 2);
    // With count 0 the reader logs the size mismatch and returns 0 without reaching the type
    // check, so an s32 reader on an f32 element does not fail here.
    QTest::newRow("count 0 tests no type") << "s32" << "/demo/F4" << 0 << 0 << Values() << mismatch(4, 0);
    // An f64 element read into a float buffer narrows each value to float. The expected values are
    // therefore the doubles of 0.1f and so on, not 0.1.
    QTest::newRow("f64 rounded to float")
        << "f32" << "/demo/D4" << 4 << 4 << Values{double(0.1f), double(0.2f), double(0.3f), double(0.4f)}
        << QStringList();
    // Dyn is dynamic: a count above its 3 values returns 3, and neither direction logs a mismatch,
    // unlike the fixed F4 rows.
    QTest::newRow("dynamic, count above size") << "f32" << "/demo/Dyn" << 5 << 3 << Values{1, 2, 3} << QStringList();
    QTest::newRow("dynamic, count below size") << "f32" << "/demo/Dyn" << 2 << 2 << Values{1, 2} << QStringList();

    // -1 and 300 are the bytes 0xFF and 0x2C.
    QTest::newRow("s8 low bits") << "s8" << "/demo/S8a" << 2 << 2 << Values{-1, 0x2C} << QStringList();
    // A narrow signed element read into a wide buffer sign-extends, so the byte 0xFF arrives as -1
    // in an int32_t.
    QTest::newRow("s8 into a wide buffer") << "s32" << "/demo/S8a" << 2 << 2 << Values{-1, 0x2C} << QStringList();
    // S16a holds -2, 4660 and 40000 in the document. 40000 kept to 16 signed bits is 40000 - 65536
    // = -25536.
    QTest::newRow("s16 low bits") << "s16" << "/demo/S16a" << 3 << 3 << Values{-2, 4660, -25536} << QStringList();
    // Only the low byte of each 16-bit value is kept: -2 is 0xFFFE and stays -2, 4660 is 0x1234
    // and gives 0x34, and -25536 is 0x9C40 and gives 0x40.
    QTest::newRow("s16 into a byte buffer") << "s8" << "/demo/S16a" << 3 << 3 << Values{-2, 0x34, 0x40} << QStringList();
    QTest::newRow("s32 full width") << "s32" << "/demo/S32a" << 2 << 2 << Values{-100000, 2147483647} << QStringList();
    // -100000 in 16 bits is -100000 + 2 * 65536 = 31072. 2147483647 has all its low 16 bits set,
    // so it reads as -1.
    QTest::newRow("s32 into a 16-bit buffer") << "s16" << "/demo/S32a" << 2 << 2 << Values{31072, -1} << QStringList();
    QTest::newRow("u8") << "u8" << "/demo/U8a" << 3 << 3 << Values{1, 2, 200} << QStringList();
    QTest::newRow("u8 into a wide buffer") << "u32" << "/demo/U8a" << 3 << 3 << Values{1, 2, 200} << QStringList();
    // 4464 is 0x1170, so the byte buffer row below keeps 0x70, while 65535 keeps 255.
    QTest::newRow("u16 low bits") << "u16" << "/demo/U16a" << 2 << 2 << Values{65535, 4464} << QStringList();
    QTest::newRow("u16 into a byte buffer") << "u8" << "/demo/U16a" << 2 << 2 << Values{255, 0x70} << QStringList();
    // Values above 2^31 arrive unchanged in a uint32_t buffer, so nothing on this path passes them
    // through a signed 32-bit step.
    QTest::newRow("u32 above 2^31") << "u32" << "/demo/U32a" << 2 << 2 << Values{4294967295.0, 3000000000.0}
                                    << QStringList();
    // 3000000000 is 0xB2D05E00, whose low 16 bits are 0x5E00; 4294967295 gives 65535.
    QTest::newRow("u32 into a 16-bit buffer") << "u16" << "/demo/U32a" << 2 << 2 << Values{65535, 0x5E00}
                                              << QStringList();
    // A two-row element is read row after row into one flat buffer.
    QTest::newRow("rows read flat") << "u16" << "/demo/Rows" << 4 << 4 << Values{1, 2, 3, 4} << QStringList();
    QTest::newRow("entity member") << "u16" << "/demo/Setting/0/Gain" << 2 << 2 << Values{1, 2} << QStringList();
    // A /sensor_calib path is read from the system part of the document rather than from the
    // scene.
    QTest::newRow("system part") << "f32" << "/sensor_calib/Gain2Reg" << 2 << 2 << Values{1.0, 0.5} << QStringList();

    // When the reader family and the element type do not match, the reader returns -1 and logs its
    // own name with the element type, copying nothing.
    QTest::newRow("float reader on u8") << "f32" << "/demo/U8a" << 3 << -1 << Values()
                                        << QStringList{"ReadFloatArrayFromJsonIQ not support type: u8"};
    QTest::newRow("int reader on u16") << "s16" << "/demo/U16a" << 2 << -1 << Values()
                                       << QStringList{"ReadIntArrayFromJsonIQ not support type: u16"};
    QTest::newRow("uint reader on s8") << "u8" << "/demo/S8a" << 2 << -1 << Values()
                                       << QStringList{"ReadUIntArrayFromJsonIQ not support type: s8"};
    QTest::newRow("uint reader on f32") << "u32" << "/demo/F4" << 4 << -1 << Values()
                                        << QStringList{"ReadUIntArrayFromJsonIQ not support type: f32"};
    // With a count that differs from the size, the mismatch lines come first and the type check
    // still fails after them, so both sets of lines appear in that order.
    QTest::newRow("size checked before type") << "f32" << "/demo/U8a" << 5 << -1 << Values()
                                              << mismatch(3, 5) + QStringList{"ReadFloatArrayFromJsonIQ not support type: u8"};
    QTest::newRow("scalar element") << "f32" << "/demo/Gain" << 1 << -1 << Values()
                                    << QStringList{"This element is not a array: /demo/Gain"};
    // A group path gets the same failure and log line as a missing member.
    QTest::newRow("group") << "u8" << "/demo/Inner" << 1 << -1 << Values()
                           << QStringList{"Can not find member: /demo/Inner"};
    QTest::newRow("missing") << "f32" << "/demo/Nope" << 4 << -1 << Values()
                             << QStringList{"Can not find member: /demo/Nope"};
    // Paths ending in _len return -1 with no log line, whether or not such a member exists in the
    // document.
    QTest::newRow("_len in the document") << "u8" << "/demo/Curve_len" << 1 << -1 << Values() << QStringList();
    QTest::newRow("_len missing") << "s16" << "/demo/Other_len" << 1 << -1 << Values() << QStringList();
}

void TestTypedAccess::arrayReaders()
{
    QFETCH(QString, buffer);
    QFETCH(QString, path);
    QFETCH(int, count);
    QFETCH(int, result);
    QFETCH(Values, values);
    QFETCH(QStringList, log);

    // Printed before the call so that any change a reader makes to the document, even when it
    // fails, shows up in the final comparison.
    const QByteArray before = wholeDocument();
    MessageLog messages;
    Values got;
    bool restKept = false;
    QCOMPARE(readArray(*mModel, buffer, path, count, &got, &restKept), result);
    QCOMPARE(got, values);
    QVERIFY2(restKept, "the reader wrote past the values it returned");
    QCOMPARE(messages.lines(), log);
    QCOMPARE(wholeDocument(), before);
}

void TestTypedAccess::readersStopAtTheCache_data()
{
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("declared");
    QTest::addColumn<int>("cached");

    // declared is the element's size in the document; cached is the number of values written just
    // before the read, always fewer than declared.
    QTest::newRow("float") << "f32" << "/demo/F4" << 4 << 2;
    QTest::newRow("signed") << "s16" << "/demo/S16a" << 3 << 1;
    QTest::newRow("unsigned") << "u8" << "/demo/U8a" << 3 << 1;
    QTest::newRow("emptied") << "u32" << "/demo/U32a" << 2 << 0;
}

void TestTypedAccess::readersStopAtTheCache()
{
    QFETCH(QString, buffer);
    QFETCH(QString, path);
    QFETCH(int, declared);
    QFETCH(int, cached);

    // A shorter write leaves fewer values in the cache than the declared size.
    Values shorter;
    // The values 7, 8, … differ from the marker 90 that readBuffer fills in.
    for (int i = 0; i < cached; ++i)
        shorter.append(7 + i);
    // The first letter of the buffer name picks the writer family: f gives float, s gives int,
    // anything else gives uint.
    const QString family = buffer.startsWith(QLatin1Char('f')) ? QStringLiteral("float")
                           : buffer.startsWith(QLatin1Char('s')) ? QStringLiteral("int")
                                                                 : QStringLiteral("uint");
    // This shorter write logs a size mismatch, as in arrayWriters. messages is created after it,
    // and the read itself is expected to log nothing.
    QVERIFY(writeArray(*mModel, family, buffer, path, shorter, cached));
    IQElement *e = mModel->getElement(path);
    // The write shortens the cache, but rows * cols still reports the declared size.
    QCOMPARE(e->attr.rows * e->attr.cols, declared);

    MessageLog messages;
    Values got;
    bool restKept = false;
    // Asking for the declared count returns only the cached count. The readers stop at the end of
    // the cache, log no mismatch, and leave the rest of the buffer as marker.
    QCOMPARE(readArray(*mModel, buffer, path, declared, &got, &restKept), cached);
    QCOMPARE(got, shorter);
    QVERIFY(restKept);
    QCOMPARE(messages.lines(), QStringList());
}

void TestTypedAccess::arrayWriters_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Values>("in");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Values>("cache");
    QTest::addColumn<QStringList>("log");

    // six supplies up to six input values; rows take prefixes of it with mid.
    const Values six{0.5, 1.25, 2, 8, 16, 32};
    QTest::newRow("count equals size") << "float" << "f32" << "/demo/F4" << six.mid(0, 4) << 4 << true
                                       << QByteArray("[0.5,1.25,2,8]") << six.mid(0, 4) << QStringList();
    // Writing 6 values into a 4-element array stores the first 4 and still returns true after
    // logging the mismatch.
    QTest::newRow("count above size") << "float" << "f32" << "/demo/F4" << six << 6 << true
                                      << QByteArray("[0.5,1.25,2,8]") << six.mid(0, 4) << mismatch(4, 6);
    // A count below the size shrinks both the JSON array and the cache to 2 values. rows and cols
    // keep the declared size, as arrayWriters checks.
    QTest::newRow("count below size") << "float" << "f32" << "/demo/F4" << six.mid(0, 2) << 2 << true
                                      << QByteArray("[0.5,1.25]") << six.mid(0, 2) << mismatch(4, 2);
    QTest::newRow("count 0 empties the array") << "float" << "f32" << "/demo/F4" << Values() << 0 << true
                                               << QByteArray("[]") << Values() << mismatch(4, 0);
    // A float written into an f64 element is widened exactly, so the JSON shows the double value
    // of 0.1f, 0.10000000149011612.
    QTest::newRow("float widened") << "float" << "f32" << "/demo/D4" << Values{double(0.1f), 0.5, 0.25, 2} << 4
                                   << true << QByteArray("[0.10000000149011612,0.5,0.25,2]")
                                   << Values{double(0.1f), 0.5, 0.25, 2} << QStringList();
    QTest::newRow("double") << "double" << "f64" << "/demo/D4" << Values{0.001, 0.7, 2.5, -1} << 4 << true
                            << QByteArray("[0.001,0.7,2.5,-1]") << Values{0.001, 0.7, 2.5, -1} << QStringList();
    // The double writer on an f32 element stores the doubles as given, and the JSON keeps 0.1
    // rather than a float-rounded text.
    QTest::newRow("double into f32") << "double" << "f64" << "/demo/F4" << Values{0.1, 0.2, 0.3, 0.4} << 4 << true
                                     << QByteArray("[0.1,0.2,0.3,0.4]") << Values{0.1, 0.2, 0.3, 0.4} << QStringList();
    // Dynamic Dyn still caps a write at its 3 elements and logs nothing; a count of 1 shrinks it
    // to a single value.
    QTest::newRow("dynamic, count above size") << "float" << "f32" << "/demo/Dyn" << Values{4, 5, 6, 7, 8} << 5 << true
                                               << QByteArray("[4,5,6]") << Values{4, 5, 6} << QStringList();
    QTest::newRow("dynamic, count below size") << "float" << "f32" << "/demo/Dyn" << Values{4} << 1 << true
                                               << QByteArray("[4]") << Values{4} << QStringList();

    // The int writer stores into the element's signed 16-bit range: 0xFFFF becomes -1 and 0x8000
    // becomes -32768, whichever signedness the buffer has.
    QTest::newRow("s16 from 0xFFFF") << "int" << "u16" << "/demo/S16a" << Values{0xFFFF, 1, 0x8000} << 3 << true
                                     << QByteArray("[-1,1,-32768]") << Values{-1, 1, -32768} << QStringList();
    QTest::newRow("u16 from 0xFFFF") << "uint" << "u16" << "/demo/U16a" << Values{0xFFFF, 7} << 2 << true
                                     << QByteArray("[65535,7]") << Values{65535, 7} << QStringList();
    // -1 from an int16_t buffer lands in the u16 element as 65535.
    QTest::newRow("u16 from a signed buffer") << "uint" << "s16" << "/demo/U16a" << Values{-1, 7} << 2 << true
                                              << QByteArray("[65535,7]") << Values{65535, 7} << QStringList();
    // 300 and 200 kept to 8 signed bits are 300 - 256 = 44 and 200 - 256 = -56.
    QTest::newRow("s8 from a wide buffer") << "int" << "s32" << "/demo/S8a" << Values{300, 200} << 2 << true
                                           << QByteArray("[44,-56]") << Values{44, -56} << QStringList();
    QTest::newRow("s32 from a byte buffer") << "int" << "s8" << "/demo/S32a" << Values{-1, 127} << 2 << true
                                            << QByteArray("[-1,127]") << Values{-1, 127} << QStringList();
    // 511 is 0x1FF and 256 is 0x100, so keeping the low byte gives 255 and 0.
    QTest::newRow("u8 from a wide buffer") << "uint" << "u32" << "/demo/U8a" << Values{511, 256, 5} << 3 << true
                                           << QByteArray("[255,0,5]") << Values{255, 0, 5} << QStringList();
    QTest::newRow("u32 from a byte buffer") << "uint" << "u8" << "/demo/U32a" << Values{255, 1} << 2 << true
                                            << QByteArray("[255,1]") << Values{255, 1} << QStringList();
    QTest::newRow("u32 above 2^31") << "uint" << "u32" << "/demo/U32a" << Values{3000000000.0, 4294967295.0} << 2
                                    << true << QByteArray("[3000000000,4294967295]")
                                    << Values{3000000000.0, 4294967295.0} << QStringList();
    // A two-row element keeps its nested shape; four flat values fill it row by row.
    QTest::newRow("rows keep their shape") << "uint" << "u16" << "/demo/Rows" << Values{5, 6, 7, 8} << 4 << true
                                           << QByteArray("[[5,6],[7,8]]") << Values{5, 6, 7, 8} << QStringList();
    QTest::newRow("entity member") << "uint" << "u16" << "/demo/Setting/0/Gain" << Values{9, 10} << 2 << true
                                   << QByteArray("[9,10]") << Values{9, 10} << QStringList();
    QTest::newRow("system part") << "float" << "f32" << "/sensor_calib/Gain2Reg" << Values{2, 0.25} << 2 << true
                                 << QByteArray("[2,0.25]") << Values{2, 0.25} << QStringList();

    // A failed write returns false and leaves the node's JSON as loaded, which the json column
    // lists. The empty cache column goes unused, because arrayWriters then expects the cache from
    // before the call.
    QTest::newRow("int writer on u8") << "int" << "s8" << "/demo/U8a" << Values{4, 5, 6} << 3 << false
                                      << QByteArray("[1,2,200]") << Values()
                                      << QStringList{"WriteIntArrayToJsonIQ not support type: u8"};
    QTest::newRow("uint writer on s16") << "uint" << "u16" << "/demo/S16a" << Values{4, 5, 6} << 3 << false
                                        << QByteArray("[-2,4660,40000]") << Values()
                                        << QStringList{"WriteUIntArrayToJsonIQ not support type: s16"};
    QTest::newRow("float writer on s8") << "float" << "f32" << "/demo/S8a" << Values{4, 5} << 2 << false
                                        << QByteArray("[-1,300]") << Values()
                                        << QStringList{"WriteFloatArrayToJsonIQ not support type: s8"};
    // String elements refuse the numeric writers, and the type in the log is string.
    QTest::newRow("double writer on strings") << "double" << "f64" << "/demo/Strs" << Values{4, 5} << 2 << false
                                              << QByteArray("[\"a\",\"b\"]") << Values()
                                              << QStringList{"WriteDoubleArrayToJsonIQ not support type: string"};
    // As with the readers, the size mismatch is logged before the type check refuses the write.
    QTest::newRow("size checked before type") << "int" << "s8" << "/demo/U8a" << Values{4} << 1 << false
                                              << QByteArray("[1,2,200]") << Values()
                                              << mismatch(3, 1) + QStringList{"WriteIntArrayToJsonIQ not support type: u8"};
    QTest::newRow("scalar element") << "uint" << "u8" << "/demo/U8v" << Values{4} << 1 << false << QByteArray("17")
                                    << Values() << QStringList{"This element is not a array: /demo/U8v"};
    // A missing path has no node, so the expected print is empty and arrayWriters returns before
    // the cache checks.
    QTest::newRow("missing") << "float" << "f32" << "/demo/Nope" << Values{4} << 1 << false << QByteArray()
                             << Values() << QStringList{"Can not find member: /demo/Nope"};
    // A _len path fails silently: it returns false, logs nothing and leaves the stored 3 as it
    // was.
    QTest::newRow("_len in the document") << "uint" << "u8" << "/demo/Curve_len" << Values{4} << 1 << false
                                          << QByteArray("3") << Values() << QStringList();
}

void TestTypedAccess::arrayWriters()
{
    QFETCH(QString, family);
    QFETCH(QString, buffer);
    QFETCH(QString, path);
    QFETCH(Values, in);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(QByteArray, json);
    QFETCH(Values, cache);
    QFETCH(QStringList, log);
    // Precondition of writeBuffer: its buffer holds in.size() values while the writer is told
    // count, so in must hold at least count values.
    QVERIFY(in.size() >= count);

    // Captured before the write so a failing writer can be shown to leave the cache, rows and cols
    // as they were. e is null only for the missing path.
    IQElement *e = mModel->getElement(path);
    const Values cacheBefore = e ? cacheOf(e) : Values();
    const int rows = e ? e->attr.rows : 0;
    const int cols = e ? e->attr.cols : 0;

    MessageLog messages;
    QCOMPARE(writeArray(*mModel, family, buffer, path, in, count), ok);
    QCOMPARE(messages.lines(), log);
    // The node's compact JSON after the write, whether the write succeeded or not.
    QCOMPARE(printed(path), json);
    if (!e)
        return;
    // On success the cache equals the written values as the element stored them; on failure it
    // equals the cache from before the call.
    QCOMPARE(cacheOf(e), ok ? cache : cacheBefore);
    // The writers never change the declared size.
    QCOMPARE(e->attr.rows, rows);
    QCOMPARE(e->attr.cols, cols);
}

void TestTypedAccess::scalarReaders_data()
{
    // member picks both the reader and the buffer type in scalarReaders. On failure rows, value is
    // the buffer's starting content, which must survive the call.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("value"); // what the buffer holds afterwards
    QTest::addColumn<QStringList>("log");

    QTest::newRow("bool literal") << "bool" << "/demo/Flag" << true << QVariant(true) << QStringList();
    // Enable is stored as a number; the bool reader accepts it as well as a JSON literal.
    QTest::newRow("bool number") << "bool" << "/demo/Enable" << true << QVariant(true) << QStringList();
    QTest::newRow("f32") << "float" << "/demo/Gain" << true << QVariant(1.5) << QStringList();
    // An f64 value read into a float is narrowed, so 0.1 arrives as 0.1f.
    QTest::newRow("f64 rounded to float") << "float" << "/demo/Ratio" << true << QVariant(double(0.1f)) << QStringList();
    QTest::newRow("u8") << "u8" << "/demo/U8v" << true << QVariant(17) << QStringList();
    QTest::newRow("u16") << "u16" << "/demo/U16v" << true << QVariant(4660) << QStringList();
    QTest::newRow("u32 above 2^31") << "u32" << "/demo/U32v" << true << QVariant(4294967295.0) << QStringList();
    // Narrowing keeps the low bits: 4660 is 0x1234, so a byte gets 0x34, and 4294967295 gives
    // 65535 in 16 bits.
    QTest::newRow("u16 into a byte") << "u8" << "/demo/U16v" << true << QVariant(0x34) << QStringList();
    QTest::newRow("u32 into 16 bits") << "u16" << "/demo/U32v" << true << QVariant(65535) << QStringList();
    QTest::newRow("u8 into 32 bits") << "u32" << "/demo/U8v" << true << QVariant(17) << QStringList();
    // Plain strings and enum values are both read as text.
    QTest::newRow("string") << "text" << "/demo/Name" << true << QVariant("first") << QStringList();
    QTest::newRow("enum") << "text" << "/demo/Mode" << true << QVariant("AUTO") << QStringList();
    QTest::newRow("entity member") << "text" << "/demo/Setting/0/Sensor_Mode" << true << QVariant("lcg")
                                   << QStringList();
    QTest::newRow("system part") << "u16" << "/sensor_calib/width" << true << QVariant(1920) << QStringList();

    // On failure the buffer keeps its starting content: true for bools, 90 for numbers and
    // "untouched" for strings.
    QTest::newRow("bool reader on u8") << "bool" << "/demo/U8v" << false << QVariant(true)
                                       << QStringList{"ReadBoolValueFromJsonIQ not support type: u8"};
    QTest::newRow("float reader on u32") << "float" << "/demo/U32v" << false << QVariant(90)
                                         << QStringList{"ReadFloatValueFromJsonIQ not support type: u32"};
    QTest::newRow("uint reader on s8") << "u8" << "/demo/S8v" << false << QVariant(90)
                                       << QStringList{"ReadUIntValueFromJsonIQ not support type: s8"};
    QTest::newRow("uint reader on bool") << "u32" << "/demo/Flag" << false << QVariant(90)
                                         << QStringList{"ReadUIntValueFromJsonIQ not support type: bool"};
    QTest::newRow("string reader on f32") << "text" << "/demo/Gain" << false << QVariant("untouched")
                                          << QStringList{"ReadStringValueFromJsonIQ not support type: f32"};
    QTest::newRow("group") << "u8" << "/demo/Inner" << false << QVariant(90)
                           << QStringList{"Can not find member: /demo/Inner"};
    QTest::newRow("missing") << "bool" << "/demo/Nope" << false << QVariant(true)
                             << QStringList{"Can not find member: /demo/Nope"};
    // A _len path fails without a log line.
    QTest::newRow("_len") << "u8" << "/demo/Curve_len" << false << QVariant(90) << QStringList();
}

void TestTypedAccess::scalarReaders()
{
    QFETCH(QString, member);
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QVariant, value);
    QFETCH(QStringList, log);

    const QByteArray before = wholeDocument();
    MessageLog messages;
    bool result = false;
    if (member == QLatin1String("bool")) {
        // On success rows the bool starts as the opposite of the expected value, so a reader that
        // returned true without storing would fail the comparison. On failure rows it starts at
        // the expected value, which must survive the call.
        bool out = ok ? !value.toBool() : value.toBool();
        result = mModel->ReadBoolValueFromJsonIQ(path, out);
        QCOMPARE(out, value.toBool());
    } else if (member == QLatin1String("float")) {
        // 90 is the starting value the failure rows expect to find again.
        float out = 90.0f;
        result = mModel->ReadFloatValueFromJsonIQ(path, out);
        QCOMPARE(double(out), value.toDouble());
    } else if (member == QLatin1String("u8")) {
        uint8_t out = 90;
        result = mModel->ReadUIntValueFromJsonIQ(path, out);
        // Compared as doubles so the integer buffer type and the QVariant's stored type need not
        // match.
        QCOMPARE(double(out), value.toDouble());
    } else if (member == QLatin1String("u16")) {
        uint16_t out = 90;
        result = mModel->ReadUIntValueFromJsonIQ(path, out);
        QCOMPARE(double(out), value.toDouble());
    } else if (member == QLatin1String("u32")) {
        uint32_t out = 90;
        result = mModel->ReadUIntValueFromJsonIQ(path, out);
        QCOMPARE(double(out), value.toDouble());
    } else {
        QString out = QStringLiteral("untouched");
        result = mModel->ReadStringValueFromJsonIQ(path, out);
        QCOMPARE(out, value.toString());
    }
    QCOMPARE(result, ok);
    QCOMPARE(messages.lines(), log);
    // Readers must leave the document unchanged even when they fail.
    QCOMPARE(wholeDocument(), before);
}

void TestTypedAccess::scalarWriters_data()
{
    // Each row writes value with the member's typed writer and, on success, reads the path back
    // with the matching reader. json is the node's compact text afterwards, and readBack is the
    // value read.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("readBack");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("bool literal") << "bool" << "/demo/Flag" << QVariant(false) << true << QByteArray("false")
                                  << QVariant(false) << QStringList();
    // A bool written into the numeric Enable stays a number: false is stored as 0, not as a
    // literal.
    QTest::newRow("bool number") << "bool" << "/demo/Enable" << QVariant(false) << true << QByteArray("0")
                                 << QVariant(false) << QStringList();
    QTest::newRow("f32") << "float" << "/demo/Gain" << QVariant(2.75) << true << QByteArray("2.75") << QVariant(2.75)
                         << QStringList();
    // scalarWriters first casts 0.1 to float and the writer then widens it into the f64 element.
    // Hence 0.10000000149011612 in the JSON and 0.1f on read-back.
    QTest::newRow("float widened into f64") << "float" << "/demo/Ratio" << QVariant(0.1) << true
                                            << QByteArray("0.10000000149011612") << QVariant(double(0.1f))
                                            << QStringList();
    QTest::newRow("u8 byte 200") << "u8" << "/demo/U8v" << QVariant(200) << true << QByteArray("200") << QVariant(200)
                                 << QStringList();
    QTest::newRow("u16 0xFFFF") << "u16" << "/demo/U16v" << QVariant(0xFFFF) << true << QByteArray("65535")
                                << QVariant(0xFFFF) << QStringList();
    QTest::newRow("u32 above 2^31") << "u32" << "/demo/U32v" << QVariant(3000000000.0) << true
                                    << QByteArray("3000000000") << QVariant(3000000000.0) << QStringList();
    // The u32 branch passes 0x1FF = 511 unchanged, so the reduction to 255 happens inside the
    // model when the u8 element stores it.
    QTest::newRow("wide buffer cut to u8") << "u32" << "/demo/U8v" << QVariant(0x1FF) << true << QByteArray("255")
                                           << QVariant(255) << QStringList();
    // A byte buffer on a u32 element simply widens 255.
    QTest::newRow("byte buffer on u32") << "u8" << "/demo/U32v" << QVariant(0xFF) << true << QByteArray("255")
                                        << QVariant(255) << QStringList();
    QTest::newRow("string") << "text" << "/demo/Name" << QVariant("zweite") << true << QByteArray("\"zweite\"")
                            << QVariant("zweite") << QStringList();
    QTest::newRow("enum") << "text" << "/demo/Mode" << QVariant("MANUAL") << true << QByteArray("\"MANUAL\"")
                          << QVariant("MANUAL") << QStringList();
    QTest::newRow("entity member") << "text" << "/demo/Setting/0/Sensor_Mode" << QVariant("hcg") << true
                                   << QByteArray("\"hcg\"") << QVariant("hcg") << QStringList();
    QTest::newRow("system part") << "u16" << "/sensor_calib/width" << QVariant(1280) << true << QByteArray("1280")
                                 << QVariant(1280) << QStringList();

    // Failed writes leave the node text as loaded, so json shows the document's own values.
    QTest::newRow("bool writer on u8") << "bool" << "/demo/U8v" << QVariant(true) << false << QByteArray("17")
                                       << QVariant() << QStringList{"WriteBoolValueToJsonIQ not support type: u8"};
    QTest::newRow("float writer on u16") << "float" << "/demo/U16v" << QVariant(1.0) << false << QByteArray("4660")
                                         << QVariant() << QStringList{"WriteFloatValueToJsonIQ not support type: u16"};
    QTest::newRow("uint writer on s8") << "u8" << "/demo/S8v" << QVariant(1) << false << QByteArray("-3") << QVariant()
                                       << QStringList{"WriteUIntValueToJsonIQ not support type: s8"};
    QTest::newRow("uint writer on f32") << "u32" << "/demo/Gain" << QVariant(1) << false << QByteArray("1.5")
                                        << QVariant() << QStringList{"WriteUIntValueToJsonIQ not support type: f32"};
    QTest::newRow("string writer on bool") << "text" << "/demo/Flag" << QVariant("x") << false << QByteArray("true")
                                           << QVariant()
                                           << QStringList{"WriteStringValueToJsonIQ not support type: bool"};
    // The group is not found as a member, and its JSON prints unchanged.
    QTest::newRow("group") << "text" << "/demo/Inner" << QVariant("x") << false << QByteArray("{\"Level\":7}")
                           << QVariant() << QStringList{"Can not find member: /demo/Inner"};
    QTest::newRow("missing") << "u16" << "/demo/Nope" << QVariant(1) << false << QByteArray() << QVariant()
                             << QStringList{"Can not find member: /demo/Nope"};
    QTest::newRow("_len") << "u8" << "/demo/Curve_len" << QVariant(9) << false << QByteArray("3") << QVariant()
                          << QStringList();
}

void TestTypedAccess::scalarWriters()
{
    QFETCH(QString, member);
    QFETCH(QString, path);
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QByteArray, json);
    QFETCH(QVariant, readBack);
    QFETCH(QStringList, log);

    MessageLog messages;
    bool result = false;
    QVariant back;
    if (member == QLatin1String("bool")) {
        // Each branch reads back only when the write returned true, so back stays invalid on
        // failure.
        result = mModel->WriteBoolValueToJsonIQ(path, value.toBool());
        // Starts opposite to the expected read-back so that a read which stored nothing is caught.
        bool out = !readBack.toBool();
        if (result && mModel->ReadBoolValueFromJsonIQ(path, out))
            back = out;
    } else if (member == QLatin1String("float")) {
        result = mModel->WriteFloatValueToJsonIQ(path, float(value.toDouble()));
        float out = 0;
        if (result && mModel->ReadFloatValueFromJsonIQ(path, out))
            back = double(out);
    } else if (member == QLatin1String("u8")) {
        // The cast to the member's width happens here, before the call. A value too large for the
        // buffer type is therefore cut by C++ conversion, not by the model.
        result = mModel->WriteUIntValueToJsonIQ(path, uint8_t(value.toULongLong()));
        uint8_t out = 0;
        if (result && mModel->ReadUIntValueFromJsonIQ(path, out))
            back = double(out);
    } else if (member == QLatin1String("u16")) {
        result = mModel->WriteUIntValueToJsonIQ(path, uint16_t(value.toULongLong()));
        uint16_t out = 0;
        if (result && mModel->ReadUIntValueFromJsonIQ(path, out))
            back = double(out);
    } else if (member == QLatin1String("u32")) {
        result = mModel->WriteUIntValueToJsonIQ(path, uint32_t(value.toULongLong()));
        uint32_t out = 0;
        if (result && mModel->ReadUIntValueFromJsonIQ(path, out))
            back = double(out);
    } else {
        result = mModel->WriteStringValueToJsonIQ(path, value.toString());
        QString out;
        if (result && mModel->ReadStringValueFromJsonIQ(path, out))
            back = out;
    }
    QCOMPARE(result, ok);
    QCOMPARE(messages.lines(), log);
    QCOMPARE(printed(path), json);
    if (!ok)
        return;
    // Strings and bools compare as variants. Numbers compare as doubles because back holds a
    // double while readBack may hold an int.
    if (readBack.type() == QVariant::String || readBack.type() == QVariant::Bool)
        QCOMPARE(back, readBack);
    else
        QCOMPARE(back.toDouble(), readBack.toDouble());
}

void TestTypedAccess::charBuffer_data()
{
    // Columns: the path, the text to write first, the field size given to the reader (terminating
    // zero included), the return, the bytes expected before that zero, and the log.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text"); // written first unless null
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("log");

    const QString name = QStringLiteral("/demo/Name");
    QTest::newRow("room to spare") << name << "first" << 16 << true << QByteArray("first") << QStringList();
    // size counts the terminating zero: "abc" needs 4 bytes, and a 4-byte field keeps "abc" of
    // "abcdef".
    QTest::newRow("exact fit") << name << "abc" << 4 << true << QByteArray("abc") << QStringList();
    QTest::newRow("cut") << name << "abcdef" << 4 << true << QByteArray("abc") << QStringList();
    // A size of 1 leaves room for the zero only, so an empty string is stored and the call still
    // succeeds.
    QTest::newRow("room for the zero only") << name << "abc" << 1 << true << QByteArray() << QStringList();
    QTest::newRow("two-byte sequence kept whole") << name << QString::fromUtf8("a\xC3\xA9") << 4 << true
                                                  << QByteArray("a\xC3\xA9") << QStringList();
    // The sequence after "a" is two bytes, so the whole text needs 3 bytes plus the zero. A field
    // of 3 therefore keeps only "a" rather than half a character.
    QTest::newRow("two-byte sequence not split") << name << QString::fromUtf8("a\xC3\xA9") << 3 << true
                                                 << QByteArray("a") << QStringList();
    // The sequence after "x" is three bytes, so the whole text needs 5 bytes with the zero; a
    // 4-byte field stops after "x".
    QTest::newRow("three-byte sequence not split") << name << QString::fromUtf8("x\xE2\x82\xAC") << 4 << true
                                                   << QByteArray("x") << QStringList();
    QTest::newRow("three-byte sequence kept whole") << name << QString::fromUtf8("x\xE2\x82\xAC") << 5 << true
                                                    << QByteArray("x\xE2\x82\xAC") << QStringList();
    // A null text skips the write, so the enum is read as loaded.
    QTest::newRow("enum") << "/demo/Mode" << QString() << 16 << true << QByteArray("AUTO") << QStringList();
    // A size of 0 leaves no room even for the zero: the call returns false, logs nothing and
    // leaves the field untouched.
    QTest::newRow("no room") << name << "abc" << 0 << false << QByteArray() << QStringList();
    QTest::newRow("wrong type") << "/demo/U8v" << QString() << 16 << false << QByteArray()
                                << QStringList{"ReadStringValueFromJsonIQ not support type: u8"};
    QTest::newRow("missing") << "/demo/Nope" << QString() << 16 << false << QByteArray()
                             << QStringList{"Can not find member: /demo/Nope"};
}

void TestTypedAccess::charBuffer()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, log);

    if (!text.isNull())
        QVERIFY(mModel->WriteStringValueToJsonIQ(path, text));
    // Four guard bytes past the field catch any write beyond size.
    const int guard = 4;
    // Filled with X so every byte the reader writes differs from an untouched one.
    QByteArray field(size + guard, 'X');
    MessageLog messages;
    QCOMPARE(mModel->ReadStringValueFromJsonIQ(path, field.data(), size), ok);
    QCOMPARE(messages.lines(), log);
    if (!ok) {
        // A failing read must not touch any byte, not even to write a zero.
        QCOMPARE(field, QByteArray(size + guard, 'X'));
        return;
    }
    QCOMPARE(field.left(expected.size()), expected);
    // The terminating zero lands right after the kept bytes, at index size - 1 at most.
    QCOMPARE(field.at(expected.size()), '\0');
    // Nothing after the terminating zero is touched, within the field or beyond it.
    QCOMPARE(field.mid(expected.size() + 1), QByteArray(size + guard - expected.size() - 1, 'X'));
}

void TestTypedAccess::charArrayOverload()
{
    // after follows mode in the struct and catches a write past the end of mode.
    struct Record
    {
        char mode[4];
        char after[4];
    } record;
    std::memset(&record, 'X', sizeof record);
    // Passing the array itself lets the overload take its size, 4, from the type, so "first" is
    // cut to "fir" plus the zero.
    QVERIFY(mModel->ReadStringValueFromJsonIQ(QStringLiteral("/demo/Name"), record.mode));
    // QByteArray reads mode up to the zero that the reader placed inside its 4 bytes.
    QCOMPARE(QByteArray(record.mode), QByteArray("fir"));
    QCOMPARE(QByteArray(record.after, 4), QByteArray("XXXX"));
}

void TestTypedAccess::readStringList_data()
{
    // The reader appends to the list it gets; the list column is the whole expected list, starting
    // with x and y.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("list"); // starts as x, y
    QTest::addColumn<QStringList>("log");

    QTest::newRow("appends") << "/demo/Strs" << 2 << true << QStringList{"x", "y", "a", "b"} << QStringList();
    // Fixed Strs holds 2 strings. A count of 3 appends both and logs, a count of 1 appends one,
    // and 0 appends none; each still returns true.
    QTest::newRow("count above size") << "/demo/Strs" << 3 << true << QStringList{"x", "y", "a", "b"} << mismatch(2, 3);
    QTest::newRow("count below size") << "/demo/Strs" << 1 << true << QStringList{"x", "y", "a"} << mismatch(2, 1);
    QTest::newRow("count 0") << "/demo/Strs" << 0 << true << QStringList{"x", "y"} << mismatch(2, 0);
    // DynStrs holds s1 to s5, and as a dynamic array it caps at 5 with no log.
    QTest::newRow("dynamic, count above size") << "/demo/DynStrs" << 7 << true
                                               << QStringList{"x", "y", "s1", "s2", "s3", "s4", "s5"} << QStringList();
    QTest::newRow("dynamic, count below size") << "/demo/DynStrs" << 2 << true << QStringList{"x", "y", "s1", "s2"}
                                               << QStringList();
    QTest::newRow("wrong type") << "/demo/U8a" << 3 << false << QStringList{"x", "y"}
                                << QStringList{"ReadStringListFromJsonIQ not support type: u8"};
    QTest::newRow("scalar string") << "/demo/Name" << 1 << false << QStringList{"x", "y"}
                                   << QStringList{"This element is not a array: /demo/Name"};
    // A _len path fails without a log line, and the list keeps only its first two entries.
    QTest::newRow("_len") << "/demo/Strs_len" << 2 << false << QStringList{"x", "y"} << QStringList();
}

void TestTypedAccess::readStringList()
{
    QFETCH(QString, path);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(QStringList, list);
    QFETCH(QStringList, log);

    // The non-empty start shows that the reader appends rather than replacing.
    QStringList out{QStringLiteral("x"), QStringLiteral("y")};
    MessageLog messages;
    QCOMPARE(mModel->ReadStringListFromJsonIQ(path, out, count), ok);
    QCOMPARE(out, list);
    QCOMPARE(messages.lines(), log);
}

void TestTypedAccess::writeStringList_data()
{
    // cols is the element's declared column count after the write. The string list writer logs
    // "Use the calib size" and resizes the element to the written count, whether it is dynamic or
    // not.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QStringList>("log");

    const QStringList pqr{"p", "q", "r"};
    // Writing 3 strings into the 5-long DynStrs leaves 3 strings and cols 3, with the mismatch
    // logged.
    QTest::newRow("dynamic 1x5 takes 3") << "/demo/DynStrs" << pqr << 3 << true << QByteArray("[\"p\",\"q\",\"r\"]")
                                         << 3 << mismatch(5, 3, "Use the calib size");
    QTest::newRow("same size") << "/demo/Strs" << QStringList(pqr.mid(0, 2)) << 2 << true << QByteArray("[\"p\",\"q\"]") << 2
                               << QStringList();
    // Fixed Strs grows from 2 to 3 columns, unlike the numeric array writers, which keep the
    // declared size.
    QTest::newRow("fixed size grows") << "/demo/Strs" << pqr << 3 << true << QByteArray("[\"p\",\"q\",\"r\"]") << 3
                                      << mismatch(2, 3, "Use the calib size");
    QTest::newRow("count below the list") << "/demo/DynStrs" << pqr << 1 << true << QByteArray("[\"p\"]") << 1
                                          << mismatch(5, 1, "Use the calib size");
    // A count of 4 with a one-item list writes only that item and sets cols to 1, so the written
    // length is the smaller of count and the list size.
    QTest::newRow("count beyond the list") << "/demo/Strs" << QStringList(pqr.mid(0, 1)) << 4 << true << QByteArray("[\"p\"]") << 1
                                           << mismatch(2, 4, "Use the calib size");
    // A wrong type still logs the mismatch first and then fails, leaving F4's text and its 4
    // columns.
    QTest::newRow("wrong type") << "/demo/F4" << pqr << 1 << false << QByteArray("[1.5,2.5,3.5,4.5]") << 4
                                << mismatch(4, 1, "Use the calib size")
                                       + QStringList{"WriteStringListToJsonIQ not support type: f32"};
    QTest::newRow("scalar string") << "/demo/Name" << pqr << 3 << false << QByteArray("\"first\"") << 1
                                   << QStringList{"This element is not a array: /demo/Name"};
    QTest::newRow("_len") << "/demo/Curve_len" << pqr << 3 << false << QByteArray("3") << 0 << QStringList();
}

void TestTypedAccess::writeStringList()
{
    QFETCH(QString, path);
    QFETCH(QStringList, list);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(QByteArray, json);
    QFETCH(int, cols);
    QFETCH(QStringList, log);

    MessageLog messages;
    QCOMPARE(mModel->WriteStringListToJsonIQ(path, list, count), ok);
    QCOMPARE(messages.lines(), log);
    QCOMPARE(printed(path), json);
    // Whenever the path has an element, it must be a single row after the call, success or not.
    if (IQElement *e = mModel->getElement(path)) {
        QCOMPARE(e->attr.rows, 1);
        QCOMPARE(e->attr.cols, cols);
        // On success the stored list is the first cols strings given.
        if (ok)
            QCOMPARE(e->stringList(), list.mid(0, cols));
    }
}

// Builds an IQ file from the description, loads it into the model with NewIQ and writes through
// each writer family. It then checks that the saved file holds those writes beside the IQ file's
// own values.
void TestTypedAccess::writesReachTheSavedFile()
{
    // An IQ file made from the description: no attributes, other values, two entities.
    QFile description(fixture());
    QVERIFY(description.open(QIODevice::ReadOnly));
    // cJSON_Parse returns null on malformed text, which the next check catches.
    CJsonHelpers::Ptr iq(cJSON_Parse(description.readAll().constData()));
    QVERIFY(iq);
    stripAttributes(iq.get());
    // After stripping, the scene members sit under this node; savedAt looks for them at the same
    // place in the saved file.
    cJSON *scene = IQModel::findNode(kScene + QStringLiteral("/scene_isp21"), iq.get());
    QVERIFY(scene);
    // The description keeps values outside their type for the readers above; an IQ file
    // may not, so those members stay out of it.
    for (const char *outside : {"S8a", "S16a", "U8a", "U16a"})
        cJSON_DeleteItemFromObject(IQModel::findNode(QStringLiteral("/demo"), scene), outside);
    // Set to a value that differs from the description's, so reading it back from the saved file
    // shows that the IQ file's values replace the description's.
    cJSON_SetValuestring(IQModel::findNode(QStringLiteral("/demo/Name"), scene), "from iq");
    cJSON *settings = IQModel::findNode(QStringLiteral("/demo/Setting"), scene);
    // A deep copy of the first entity becomes the second, differing only in Sensor_Mode;
    // cJSON_AddItemToArray hands ownership of it to settings.
    cJSON *second = cJSON_Duplicate(settings->child, true);
    cJSON_SetValuestring(cJSON_GetObjectItem(second, "Sensor_Mode"), "hcg");
    cJSON_AddItemToArray(settings, second);

    // The temporary directory, and both files written into it, are removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iqPath = dir.filePath(QStringLiteral("iq.json"));
    {
        // The inner scope closes f so the whole file is on disk before NewIQ opens it.
        QFile f(iqPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(CJsonHelpers::print(iq.get()));
    }
    JsonParser parser(mModel.get());
    // Loads the IQ file under kScene into the model that init has already filled from the
    // description.
    QVERIFY2(parser.NewIQ(iqPath, kScene), qPrintable(parser.lastError()));

    const uint16_t gains[] = {9, 10};
    // This write succeeds only if the model found the second entity, which exists only in the IQ
    // file.
    QVERIFY(mModel->WriteUIntArrayToJsonIQ(QStringLiteral("/demo/Setting/1/Gain"), gains, 2));
    QVERIFY(mModel->WriteFloatValueToJsonIQ(QStringLiteral("/demo/Gain"), 2.5f));
    QVERIFY(mModel->WriteStringListToJsonIQ(QStringLiteral("/demo/DynStrs"), {QStringLiteral("p"), QStringLiteral("q")}, 2));
    QVERIFY(mModel->WriteUIntValueToJsonIQ(QStringLiteral("/sensor_calib/width"), uint16_t(1280)));
    const QString out = dir.filePath(QStringLiteral("saved.json"));
    // On failure the model's last error becomes the message.
    QVERIFY2(mModel->saveIQFile(out), qPrintable(mModel->lastError()));

    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    CJsonHelpers::Ptr saved(cJSON_Parse(f.readAll().constData()));
    QVERIFY(saved);
    // Scene members are found under kScene plus /scene_isp21 in the saved file, where they were in
    // the IQ file.
    auto savedAt = [&](const QString &path) {
        return CJsonHelpers::print(IQModel::findNode(kScene + QStringLiteral("/scene_isp21") + path, saved.get()), false);
    };
    QCOMPARE(savedAt(QStringLiteral("/demo/Setting/1/Gain")), QByteArray("[9,10]"));
    QCOMPARE(savedAt(QStringLiteral("/demo/Setting/1/Sensor_Mode")), QByteArray("\"hcg\""));
    // The first entity, never written here, keeps its value from the IQ file.
    QCOMPARE(savedAt(QStringLiteral("/demo/Setting/0/Gain")), QByteArray("[1,2]"));
    QCOMPARE(savedAt(QStringLiteral("/demo/Gain")), QByteArray("2.5"));
    QCOMPARE(savedAt(QStringLiteral("/demo/DynStrs")), QByteArray("[\"p\",\"q\"]"));
    // Name was never written, so the IQ file's value is what gets saved.
    QCOMPARE(savedAt(QStringLiteral("/demo/Name")), QByteArray("\"from iq\""));
    // /sensor_calib sits at the top of the saved document, outside the scene.
    QCOMPARE(CJsonHelpers::print(IQModel::findNode(QStringLiteral("/sensor_calib/width"), saved.get()), false),
             QByteArray("1280"));
}

// Runs the tests with a core application object only; the included moc file supplies the
// meta-object code for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestTypedAccess)
#include "tst_typedaccess.moc"
