/*
 * Tests the IQ file generation in two layers: the IQFileGeneration logic driven directly, and the
 * IQFileGenerator window, including how the main window opens and updates it. Before each test,
 * init makes a fresh temporary directory the working directory and copies the sensor list, the
 * default IQ file and the UI description into its config folder, so tests may rewrite those copies
 * freely. The helpers read and write files, walk JSON pointers in both cJSON and QJsonDocument
 * trees, and build altered inputs: longer lens-shading lists, a description with members removed,
 * an extra sensor. RecordingDialogs stands in for the dialogs, answering save dialogs from a
 * scripted queue and keeping what each was asked with. IQFileGenerator::lastSavedPath is static
 * and outlives cleanup, so some window tests depend on the order in which the slots run.
 */
#include "CJsonHelpers.h"
#include "IQFileGeneration.h"
#include "IQFileGenerator.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "MessageLog.h"
#include "ScriptedDialogs.h"
#include "Tonvix_v2.h"
#include "ui_IQFileGenerator.h"

#include "cJSON.h"

#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <numeric>

namespace {

// Relative paths, so they resolve inside the temporary directory that init makes current; every
// test therefore works on its own copies.
const QString kUiFile = QStringLiteral("config/ui_isp21.json");
const QString kList = QStringLiteral("config/SensorList.json");
const QString kDefault = QStringLiteral("config/defaultIQ.json");
// Full pointer into a saved IQ file; reads through an IQModel use the shorter "/lsc_v2/..." form
// instead, as the later tests show.
const char *const kLscInScene = "/main_scene/0/sub_scene/0/scene_isp21/lsc_v2";
// The four colour planes, each holding a uCoeff list that the generation is expected to fill.
const char *const kPlanes[] = {"lsc_samples_red", "lsc_samples_greenR", "lsc_samples_greenB", "lsc_samples_blue"};

// An unreadable or missing file gives an empty array, so callers cannot tell it apart from an
// empty file; a later parse of it simply fails.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reports success only when the file opened and every byte was written; Truncate keeps leftovers
// of a longer old file out.
bool writeAll(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The explicit length means the parse needs no terminating zero; a parse failure yields an empty
// Ptr that callers check with QVERIFY.
CJsonHelpers::Ptr parse(const QString &file)
{
    const QByteArray bytes = readAll(file);
    return CJsonHelpers::Ptr(cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size())));
}

// QVERIFY in a void helper only returns from the helper on failure; the calling test keeps
// running, but the failure is still recorded.
void store(const QString &file, const cJSON *root)
{
    QVERIFY(writeAll(file, CJsonHelpers::print(root)));
}

// Shorthand so the helpers can walk cJSON trees with plain C string pointers through the model's
// own lookup.
cJSON *node(cJSON *root, const char *pointer)
{
    return IQModel::findNode(QLatin1String(pointer), root);
}

// The value at a JSON pointer of a document read with QJsonDocument.
QJsonValue at(const QJsonValue &root, const QString &pointer)
{
    // Empty tokens are skipped, so the leading slash does no harm; for "/a/0/b" the walk takes
    // member a, element 0 of that array, then member b. A missing step yields an undefined value,
    // which fails the comparison that uses it.
    QJsonValue v = root;
    for (const QString &token : pointer.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        v = v.isArray() ? v.toArray().at(token.toInt()) : v.toObject().value(token);
    return v;
}

QJsonValue fileJson(const QString &file)
{
    // A file that does not parse gives an empty object, so lookups in it come back undefined
    // instead of crashing the test.
    return QJsonDocument::fromJson(readAll(file)).object();
}

QVector<int> ints(const QJsonValue &array)
{
    QVector<int> out;
    // Entries that are not numbers become -1, so a wrong type shows up as a mismatch in the
    // comparison.
    for (const QJsonValue &v : array.toArray())
        out << v.toInt(-1);
    return out;
}

QVector<double> doubles(const QJsonValue &array)
{
    QVector<double> out;
    // Doubles are kept as they are, which lets gains such as 1.5 and 1.9 be compared exactly.
    for (const QJsonValue &v : array.toArray())
        out << v.toDouble();
    return out;
}

// Turns the fixed array of written sectors into a QVector so it can be compared with the
// eight-entry rows of the data tables.
QVector<int> firstEight(const std::array<quint16, IQFileGeneration::kWrittenSectors> &sizes)
{
    return QVector<int>(sizes.begin(), sizes.end());
}

// Every file under dir with its bytes: what "left untouched" is checked against.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    // Directories are recorded with a marker instead of content, so a test that wrongly creates an
    // empty folder also changes the snapshot.
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are paths relative to dir, so two snapshots of the same directory compare entry by
        // entry.
        files.insert(QDir(dir).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : readAll(path));
    }
    return files;
}

// Adds a copy of the zs2210 entry under name, with its own sensor name and resolution.
void addSensor(const QString &name, int width, int height)
{
    // The list is read again and stored again on each call, so two calls add two sensors and each
    // new one ends up as the last member of CIS_List.
    CJsonHelpers::Ptr list = parse(kList);
    QVERIFY(list);
    // A deep copy of zs2210, so every member the generator needs is present and only the name and
    // resolution differ.
    cJSON *entry = cJSON_Duplicate(node(list.get(), "/CIS_List/zs2210"), true);
    cJSON_ReplaceItemInObject(entry, "sensor_name", cJSON_CreateString(name.toUtf8().constData()));
    cJSON_ReplaceItemInObject(node(entry, "/resolution"), "width", cJSON_CreateNumber(width));
    cJSON_ReplaceItemInObject(node(entry, "/resolution"), "height", cJSON_CreateNumber(height));
    // The name is used as a raw member key, so characters such as "/" and "~" stay part of the key
    // and are not read as a path.
    cJSON_AddItemToObject(node(list.get(), "/CIS_List"), name.toUtf8().constData(), entry);
    store(kList, list.get());
}

// A null array is allowed and changes nothing; otherwise every child of the array gets the same
// number.
void setAllNumbers(cJSON *array, double value)
{
    for (cJSON *v = array ? array->child : nullptr; v; v = v->next)
        cJSON_SetNumberValue(v, value);
}

// A default IQ file whose lens-shading lists are longer than the generator leaves them
// and whose values all differ from what it writes: two resolutions, a third illuminant
// using three tables, three tables of 777.
void writeLongListsDefault(const QString &file)
{
    CJsonHelpers::Ptr doc = parse(kDefault);
    QVERIFY(doc);
    cJSON *lsc = node(doc.get(), kLscInScene);
    QVERIFY(lsc);

    cJSON *resolutions = node(lsc, "/common/resolutionAll");
    // The copy starts from the first resolution entry, so the extra entry has the same shape but
    // distinct sizes (40 and 30) that the generator must not keep.
    cJSON *small = cJSON_Duplicate(resolutions->child, true);
    cJSON_ReplaceItemInObject(small, "name", cJSON_CreateString("640x480"));
    setAllNumbers(cJSON_GetObjectItem(small, "lsc_sect_size_x"), 40);
    setAllNumbers(cJSON_GetObjectItem(small, "lsc_sect_size_y"), 30);
    cJSON_AddItemToArray(resolutions, small);

    cJSON *ills = node(lsc, "/alscCoef/illAll");
    // The third illuminant copies the first and then changes every value the generator writes, so
    // any leftover of it would be caught.
    cJSON *d65 = cJSON_Duplicate(ills->child, true);
    cJSON_ReplaceItemInObject(d65, "name", cJSON_CreateString("D65"));
    cJSON_ReplaceItemInObject(d65, "usedForCase", cJSON_CreateNumber(1));
    setAllNumbers(cJSON_GetObjectItem(d65, "wbGain"), 1.9);
    setAllNumbers(cJSON_GetObjectItem(d65, "gains"), 3);
    setAllNumbers(cJSON_GetObjectItem(d65, "vig"), 55);
    cJSON *used = cJSON_GetObjectItem(d65, "tableUsed");
    // The copied tableUsed already holds the first illuminant's reference; these two names bring
    // it to three entries.
    for (const char *name : {"D65_70", "D65_50"}) {
        cJSON *ref = cJSON_CreateObject();
        cJSON_AddStringToObject(ref, "name", name);
        cJSON_AddItemToArray(used, ref);
    }
    cJSON_AddItemToArray(ills, d65);

    cJSON *tables = node(lsc, "/tbl/tableAll");
    // The duplicate is appended before the loop, so the loop below also sets vignetting 70 and
    // uCoeff 777 on the extra table.
    cJSON_AddItemToArray(tables, cJSON_Duplicate(tables->child, true));
    for (cJSON *table = tables->child; table; table = table->next) {
        cJSON_ReplaceItemInObject(table, "vignetting", cJSON_CreateNumber(70));
        for (const char *plane : kPlanes)
            setAllNumbers(node(table, (QByteArray("/") + plane + "/uCoeff").constData()), 777);
    }
    store(file, doc.get());
}

// A copy of the UI description with the members at the given pointers (and their
// attribute members) taken out.
void writeUiWithout(const QString &file, const QStringList &pointers)
{
    // Each pointer is split at its last slash into the parent path and the member name; for
    // ".../illAll/0/vig" the parent is ".../illAll/0" and the member is "vig".
    CJsonHelpers::Ptr doc = parse(kUiFile);
    QVERIFY(doc);
    for (const QString &pointer : pointers) {
        const int slash = pointer.lastIndexOf(QLatin1Char('/'));
        cJSON *parent = IQModel::findNode(pointer.left(slash), doc.get());
        QVERIFY2(parent, qPrintable(pointer));
        const QByteArray name = pointer.mid(slash + 1).toUtf8();
        // Failing here names the pointer that was not found, so a bad row in a data table is easy
        // to spot.
        QVERIFY2(cJSON_GetObjectItemCaseSensitive(parent, name.constData()), qPrintable(pointer));
        cJSON_DeleteItemFromObjectCaseSensitive(parent, name.constData());
        // The member's "@"-prefixed companion is removed as well; when it does not exist the
        // delete does nothing.
        cJSON_DeleteItemFromObjectCaseSensitive(parent, ("@" + name).constData());
    }
    store(file, doc.get());
}

// The dialogs of the tests, also keeping what the save dialog was asked with.
class RecordingDialogs : public ScriptedDialogs
{
public:
    // One save dialog request, with the arguments the window passed.
    struct Ask
    {
        QString caption;
        QString dir;
        QString filter;
    };
    QList<Ask> asked;

    // Records the request and then defers to the scripted answer, so the tests see both what was
    // asked and the file name that came back.
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        asked.append({caption, dir, filter});
        return ScriptedDialogs::saveFileName(parent, caption, dir, filter);
    }
};

// The sensor list path is spelled with "./" here while kList has no prefix; both name the same
// copy inside the temporary directory.
IQFileGeneratorParam params()
{
    return IQFileGeneratorParam{kUiFile, QStringLiteral("./config/SensorList.json"), QString(), QString()};
}

// Generators are top-level windows, so this is how tests find those the main window opened, and
// how cleanup finds any left over.
QList<IQFileGenerator *> openGenerators()
{
    QList<IQFileGenerator *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *g = qobject_cast<IQFileGenerator *>(w))
            out << g;
    return out;
}

// One value per row of windowRefusesBadInput, each selecting one way to break the input before the
// save button is pressed.
enum class Fault {
    Cancelled,
    TargetFolderMissing,
    TargetIsFolder,
    WidthNotANumber,
    HeightZero,
    WidthBeyondRange,
    SensorRemoved,
    DefaultUnreadable,
};

} // namespace

// Registers Fault with the meta-type system so QTest::addColumn<Fault> and QFETCH can carry it.
Q_DECLARE_METATYPE(Fault)

class TestIQFileGenerator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The generation, without widgets.
    void sectorSizes_data();
    void sectorSizes();
    void sectorSizesAddUpToTheDimension();
    void dimensionValue_data();
    void dimensionValue();
    void names_data();
    void names();
    void checkResolution_data();
    void checkResolution();
    void generationWritesTheLensShadingMembers_data();
    void generationWritesTheLensShadingMembers();
    void savedFileLoadsBackAndKeepsTheRest();
    void refusalsLeaveTheModelAsItWas_data();
    void refusalsLeaveTheModelAsItWas();
    void memberMissingFromTheDescriptionIsSkipped();

    // The window.
    void windowListsSensorsAndFollowsTheSelection();
    void windowGeneratesAndSaves();
    void generatorGetsTheDescriptionAfterAnIQFile();
    void windowRefusesBadInput_data();
    void windowRefusesBadInput();
    void listUpdateSelectsTheLastSensor();
    void windowWithoutSensorsWakesUpOnListUpdate();
    void mainWindowOpensGenerators();

private:
    // Held through a pointer so init can create a fresh directory for every test and cleanup can
    // remove it.
    std::unique_ptr<QTemporaryDir> mDir;
};

void TestIQFileGenerator::init()
{
    // A new directory per test keeps one test's file changes out of the next.
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    QVERIFY(QDir::setCurrent(mDir->path()));
    QVERIFY(QDir().mkpath("config"));
    const QString src = QStringLiteral(TONVIX_SOURCE_DIR "/config/");
    QVERIFY(QFile::copy(src + "SensorList.json", kList));
    QVERIFY(QFile::copy(src + "defaultIQ.json", kDefault));
    QVERIFY(QFile::copy(src + "ui/ui_isp21.json", kUiFile));
    // QFile::copy carries over the source's permissions; making the copies owner-writable lets
    // writeAll and store overwrite them later.
    for (const QString &f : {kList, kDefault, kUiFile})
        QFile(f).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void TestIQFileGenerator::cleanup()
{
    // Windows opened by the main window are not owned by the test, so they are deleted here rather
    // than left for the next test to find.
    for (IQFileGenerator *g : openGenerators())
        delete g;
    // Leaves the temporary directory before removing it, so it is no longer the working directory
    // when it goes.
    QDir::setCurrent(QDir::tempPath());
    mDir.reset();
}

// ---- the generation --------------------------------------------------------------

void TestIQFileGenerator::sectorSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QVector<int>>("expected");
    // Expected values are the eight written sectors; a dimension that does not divide by sixteen
    // alternates sizes, as 1080 gives 67 and 68.
    QTest::newRow("1920") << 1920 << QVector<int>{120, 120, 120, 120, 120, 120, 120, 120};
    QTest::newRow("1080") << 1080 << QVector<int>{67, 68, 67, 68, 67, 68, 67, 68};
    QTest::newRow("2592") << 2592 << QVector<int>{162, 162, 162, 162, 162, 162, 162, 162};
    QTest::newRow("1944") << 1944 << QVector<int>{121, 122, 121, 122, 121, 122, 121, 122};
    QTest::newRow("0") << 0 << QVector<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("16") << 16 << QVector<int>{1, 1, 1, 1, 1, 1, 1, 1};
    // 15 spreads fifteen pixels over the sectors, so one written sector gets 0 and the others get
    // 1.
    QTest::newRow("15") << 15 << QVector<int>{0, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("17: the extra pixel lands in the right half") << 17 << QVector<int>{1, 1, 1, 1, 1, 1, 1, 1};
    // 65535 is sixteen times 4095 plus 15, so fifteen sectors get 4096 and one gets 4095, which
    // falls first here.
    QTest::newRow("65535") << 65535 << QVector<int>{4095, 4096, 4096, 4096, 4096, 4096, 4096, 4096};
}

void TestIQFileGenerator::sectorSizes()
{
    QFETCH(int, size);
    QFETCH(QVector<int>, expected);
    // The int row value is cast to quint16 to match the function's parameter; every row lies
    // within that range.
    QCOMPARE(firstEight(IQFileGeneration::writtenSectorSizes(quint16(size))), expected);
}

void TestIQFileGenerator::sectorSizesAddUpToTheDimension()
{
    // Checks every quint16 value: the sectors must add up to the dimension and each must be the
    // dimension divided by sixteen, or one more.
    for (int size = 0; size <= 65535; ++size) {
        const auto sizes = IQFileGeneration::sectorSizes(quint16(size));
        const int sum = std::accumulate(sizes.begin(), sizes.end(), 0);
        // The first bad dimension ends the test with a message naming it and the sum it got.
        if (sum != size)
            QFAIL(qPrintable(QStringLiteral("the sectors of %1 add up to %2").arg(size).arg(sum)));
        for (quint16 s : sizes)
            if (s != size / 16 && s != size / 16 + 1)
                QFAIL(qPrintable(QStringLiteral("a sector of %1 is %2 wide").arg(size).arg(s)));
    }
}

void TestIQFileGenerator::dimensionValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("number") << "1920" << 1920;
    // Any text that is not a plain non-negative number, including an empty one, gives 0.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("trailing letters") << "1920px" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("largest 16-bit") << "65535" << 65535;
    // 65537 does not fit in 16 bits and wraps: 65537 minus 65536 leaves 1.
    QTest::newRow("cut to 16 bits") << "65537" << 1;
}

void TestIQFileGenerator::dimensionValue()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(int(IQFileGeneration::dimensionValue(text)), expected);
}

void TestIQFileGenerator::names_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QStringList>("tables");
    // The resolution name joins width and height with "x" as typed, without checking them; each
    // table name is that resolution, an underscore and the table reference.
    QTest::newRow("typed numbers") << "1920" << "1080" << "1920x1080"
                                   << QStringList{"1920x1080_A_100", "1920x1080_GRAY_0"};
    // An empty width still produces a name, "x1080", because names are built from the text
    // unchanged.
    QTest::newRow("empty width, as typed") << "" << "1080" << "x1080"
                                           << QStringList{"x1080_A_100", "x1080_GRAY_0"};
}

void TestIQFileGenerator::names()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, resolution);
    QFETCH(QStringList, tables);
    QCOMPARE(IQFileGeneration::resolutionName(width, height), resolution);
    QCOMPARE((QStringList{IQFileGeneration::tableName(resolution, 0), IQFileGeneration::tableName(resolution, 1)}),
             tables);
    QCOMPARE((QStringList{IQFileGeneration::tableReference(0), IQFileGeneration::tableReference(1)}),
             (QStringList{"A_100", "GRAY_0"}));
}

void TestIQFileGenerator::checkResolution_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    // Refusals are compared by prefix, so a row only has to give the start of the message.
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::newRow("full HD") << "1920" << "1080" << "";
    // 8192 is the upper bound the refusal messages quote; the lower bound is 1, so one pixel of
    // height is still accepted.
    QTest::newRow("largest the description allows") << "8192" << "1" << "";
    QTest::newRow("empty width") << "" << "1080" << "Invalid width \"\": please enter a whole number from 1 to 8192.";
    QTest::newRow("letters") << "abc" << "1080" << "Invalid width \"abc\"";
    // A leading blank is refused, so the width text must be digits only.
    QTest::newRow("blank around the number") << " 1920" << "1080" << "Invalid width \" 1920\"";
    QTest::newRow("zero height") << "1920" << "0" << "Invalid height \"0\"";
    QTest::newRow("negative height") << "1920" << "-5" << "Invalid height \"-5\"";
    QTest::newRow("beyond the range") << "8193" << "1080" << "Invalid width \"8193\"";
    // A height too big even for 64 bits is refused like any other invalid value.
    QTest::newRow("beyond 64 bits") << "1920" << "99999999999999999999999" << "Invalid height";
}

void TestIQFileGenerator::checkResolution()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, refusal);
    IQModel model;
    JsonParser parser(&model);
    // A fresh model, parser and generation per row, so one row's template load cannot leak into
    // the next.
    IQFileGeneration generation(&model, &parser);
    // The template is loaded before the check, since the row names tie the accepted range to the
    // description.
    QVERIFY(generation.loadTemplate(kUiFile));
    const QString got = generation.checkResolution(width, height);
    if (refusal.isEmpty())
        QCOMPARE(got, QString());
    else
        QVERIFY2(got.startsWith(refusal), qPrintable(got));
}

void TestIQFileGenerator::generationWritesTheLensShadingMembers_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QVector<int>>("x");
    QTest::addColumn<QVector<int>>("y");
    // x comes from the width and y from the height, each split as in sectorSizes: 1944 gives
    // alternating 121 and 122.
    QTest::newRow("2592x1944") << "2592" << "1944" << QVector<int>{162, 162, 162, 162, 162, 162, 162, 162}
                               << QVector<int>{121, 122, 121, 122, 121, 122, 121, 122};
    QTest::newRow("1920x1080") << "1920" << "1080" << QVector<int>{120, 120, 120, 120, 120, 120, 120, 120}
                               << QVector<int>{67, 68, 67, 68, 67, 68, 67, 68};
    QTest::newRow("15x16") << "15" << "16" << QVector<int>{0, 1, 1, 1, 1, 1, 1, 1}
                           << QVector<int>{1, 1, 1, 1, 1, 1, 1, 1};
}

void TestIQFileGenerator::generationWritesTheLensShadingMembers()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QVector<int>, x);
    QFETCH(QVector<int>, y);
    // The default file with extra entries and unexpected values, so the test can tell the
    // generator trims and overwrites them rather than keeping them.
    writeLongListsDefault("config/longLists.json");

    IQModel model;
    JsonParser parser(&model);
    IQFileGeneration generation(&model, &parser);
    // The second argument makes the generation start from the altered default instead of the
    // copied default file.
    QVERIFY(generation.loadTemplate(kUiFile, "config/longLists.json"));
    QVERIFY(generation.loadSensor("zs2210"));
    QString why;
    QVERIFY2(generation.generate(width, height, &why), qPrintable(why));
    const QString out = mDir->filePath("out.json");
    QVERIFY2(generation.save(out, &why), qPrintable(why));

    const QJsonValue doc = fileJson(out);
    QCOMPARE(at(doc, "/sensor_calib/resolution/width").toInt(), width.toInt());
    QCOMPARE(at(doc, "/sensor_calib/resolution/height").toInt(), height.toInt());
    const QJsonValue lsc = at(doc, kLscInScene);
    const QString resolution = width + "x" + height;

    const QJsonArray resolutions = at(lsc, "/common/resolutionAll").toArray();
    // The default held two resolutions; only the one typed remains, named after it.
    QCOMPARE(resolutions.size(), 1);
    QCOMPARE(at(resolutions[0], "/name").toString(), resolution);
    QCOMPARE(ints(at(resolutions[0], "/lsc_sect_size_x")), x);
    QCOMPARE(ints(at(resolutions[0], "/lsc_sect_size_y")), y);

    const QJsonArray ills = at(lsc, "/alscCoef/illAll").toArray();
    // The D65 illuminant from the default is gone, leaving only the A and GRAY entries.
    QCOMPARE(ills.size(), 2);
    // The values each illuminant must carry after generation, in list order.
    struct
    {
        const char *name;
        int usedForCase;
        QVector<double> wbGain, vig;
        const char *table;
    } const expectIll[] = {{"A", 0, {1.5, 2.0}, {100, 100, 90, 70}, "A_100"},
                           {"GRAY", 2, {1.0, 1.0}, {90, 60, 25, 0}, "GRAY_0"}};
    for (int i = 0; i < 2; ++i) {
        const QJsonValue ill = ills[i];
        QCOMPARE(at(ill, "/name").toString(), QString(expectIll[i].name));
        QCOMPARE(at(ill, "/usedForCase").toInt(-1), expectIll[i].usedForCase);
        QCOMPARE(doubles(at(ill, "/wbGain")), expectIll[i].wbGain);
        // The gains are the same for both illuminants, replacing the 3 set in the altered default.
        QCOMPARE(doubles(at(ill, "/gains")), (QVector<double>{1, 2, 4, 8}));
        QCOMPARE(doubles(at(ill, "/vig")), expectIll[i].vig);
        const QJsonArray used = at(ill, "/tableUsed").toArray();
        QCOMPARE(used.size(), 1);
        QCOMPARE(at(used[0], "/name").toString(), QString(expectIll[i].table));
    }

    const QJsonArray tables = at(lsc, "/tbl/tableAll").toArray();
    QCOMPARE(tables.size(), 2);
    // Every uCoeff list of every plane must hold 289 entries of 1024, replacing the 777 of the
    // altered default.
    const QVector<int> flat(289, 1024);
    for (int i = 0; i < 2; ++i) {
        const QJsonValue table = tables[i];
        // Each table name joins the resolution and the illuminant's table reference, for example
        // "1920x1080_A_100".
        QCOMPARE(at(table, "/name").toString(), resolution + "_" + expectIll[i].table);
        QCOMPARE(at(table, "/resolution").toString(), resolution);
        QCOMPARE(at(table, "/illumination").toString(), QString(expectIll[i].name));
        // The vignetting follows the number in the table reference, 100 for A and 0 for GRAY, and
        // replaces the 70 set earlier.
        QCOMPARE(at(table, "/vignetting").toDouble(-1), i == 0 ? 100.0 : 0.0);
        for (const char *plane : kPlanes)
            QCOMPARE(ints(at(table, QStringLiteral("/%1/uCoeff").arg(plane))), flat);
    }

    // A second generation starts from the first one's result and ends the same.
    QVERIFY(generation.generate(width, height, &why));
    // Byte equality of the two saved files shows that regenerating over a generated model changes
    // nothing.
    QVERIFY(generation.save(mDir->filePath("again.json"), &why));
    QCOMPARE(readAll(mDir->filePath("again.json")), readAll(out));
}

void TestIQFileGenerator::savedFileLoadsBackAndKeepsTheRest()
{
    // The sensor's own resolution is 2592x1944; the one typed wins.
    IQModel model;
    JsonParser parser(&model);
    IQFileGeneration generation(&model, &parser);
    // Without a second argument the template loads with its default IQ file, unlike the long-lists
    // test.
    QVERIFY(generation.loadTemplate(kUiFile));
    QString why;
    QVERIFY2(generation.loadSensor("zs5120", &why), qPrintable(why));
    QVERIFY2(generation.generate("1920", "1080", &why), qPrintable(why));
    const QString out = mDir->filePath("zs5120.json");
    QVERIFY2(generation.save(out, &why), qPrintable(why));

    IQModel back;
    JsonParser backParser(&back);
    // The saved file is read back the way the main window reads IQ files, through the UI
    // description and a scene, to prove it loads.
    QVERIFY2(backParser.loadUIFile(kUiFile), qPrintable(backParser.lastError()));
    QVERIFY2(backParser.NewIQ(out, IQFileGeneration::kDefaultScene), qPrintable(backParser.lastError()));
    QString name;
    QVERIFY(back.ReadStringValueFromJsonIQ("/sensor_calib/sensor_name", name));
    QCOMPARE(name, QStringLiteral("zs5120"));
    quint16 w = 0, h = 0;
    QVERIFY(back.ReadUIntValueFromJsonIQ("/sensor_calib/resolution/width", w));
    QVERIFY(back.ReadUIntValueFromJsonIQ("/sensor_calib/resolution/height", h));
    QCOMPARE(w, quint16(1920));
    QCOMPARE(h, quint16(1080));
    quint16 sizes[8] = {};
    // The call returns how many entries it read; eight entries of the typed height's split are
    // expected.
    QCOMPARE(back.ReadUIntArrayFromJsonIQ("/lsc_v2/common/resolutionAll/0/lsc_sect_size_y", sizes, 8), 8);
    QCOMPARE(QVector<int>(sizes, sizes + 8), (QVector<int>{67, 68, 67, 68, 67, 68, 67, 68}));
    // Exactly the two generated tables, A and GRAY, are left in the loaded file.
    QCOMPARE(back.getGroupArray("/lsc_v2/tbl/tableAll")->entityCount(), 2);
    const QStringList tableNames{"1920x1080_A_100", "1920x1080_GRAY_0"};
    for (int i = 0; i < 2; ++i) {
        QVERIFY(back.ReadStringValueFromJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/%1/name").arg(i), name));
        QCOMPARE(name, tableNames[i]);
        for (const char *plane : kPlanes) {
            quint16 values[289] = {};
            QCOMPARE(back.ReadUIntArrayFromJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/%1/%2/uCoeff").arg(i).arg(plane),
                                                  values, 289),
                     289);
            QVERIFY(std::all_of(values, values + 289, [](quint16 v) { return v == 1024; }));
        }
    }

    // Everything but the lens shading and the sensor is the default file's; the sensor
    // part is the list's entry with the typed resolution.
    QJsonObject saved = fileJson(out).toObject();
    QJsonObject defaults = fileJson(kDefault).toObject();
    QJsonObject sensor = at(fileJson(kList), "/CIS_List/zs5120").toObject();
    QJsonObject resolution = sensor.value("resolution").toObject();
    resolution["width"] = 1920;
    resolution["height"] = 1080;
    sensor["resolution"] = resolution;
    // The sensor part must equal the list's entry with only the width and height replaced by the
    // typed 1920x1080.
    QCOMPARE(saved.value("sensor_calib").toObject(), sensor);
    for (QJsonObject *doc : {&saved, &defaults}) {
        doc->remove("sensor_calib");
        QJsonArray mains = doc->value("main_scene").toArray();
        QJsonObject main = mains[0].toObject();
        QJsonArray subs = main.value("sub_scene").toArray();
        QJsonObject sub = subs[0].toObject();
        QJsonObject scene = sub.value("scene_isp21").toObject();
        // Checked in both documents, so the removal really takes the lens shading out of each
        // before the final comparison.
        QVERIFY(scene.contains("lsc_v2"));
        scene.remove("lsc_v2");
        sub["scene_isp21"] = scene;
        subs[0] = sub;
        main["sub_scene"] = subs;
        mains[0] = main;
        (*doc)["main_scene"] = mains;
    }
    // With the sensor part and lens shading removed, the saved file must match the default
    // exactly.
    QCOMPARE(saved, defaults);
}

void TestIQFileGenerator::refusalsLeaveTheModelAsItWas_data()
{
    QTest::addColumn<QStringList>("uiWithout");
    // The error column is a piece of text the refusal message must contain.
    QTest::addColumn<QByteArray>("defaultBytes"); // empty: the real default file
    QTest::addColumn<QString>("error");
    // Broken JSON in the default file; the refusal must name that file.
    QTest::newRow("default IQ file unreadable") << QStringList() << QByteArray("{ not json") << "config/defaultIQ.json";
    QTest::newRow("UI file without the lens shading module")
        << QStringList{"/main_scene/0/sub_scene/0/scene_isp21/lsc_v2"} << QByteArray()
        << "\"/lsc_v2/common/resolutionAll\"";
    QTest::newRow("UI file without the table list")
        << QStringList{"/main_scene/0/sub_scene/0/scene_isp21/lsc_v2/tbl/tableAll"} << QByteArray()
        << "\"/lsc_v2/tbl/tableAll\"";
    QTest::newRow("UI file without the sensor's width")
        << QStringList{"/sensor_calib/resolution/width"} << QByteArray() << "\"/sensor_calib/resolution/width\"";
}

void TestIQFileGenerator::refusalsLeaveTheModelAsItWas()
{
    QFETCH(QStringList, uiWithout);
    QFETCH(QByteArray, defaultBytes);
    QFETCH(QString, error);
    if (!uiWithout.isEmpty())
        writeUiWithout(kUiFile, uiWithout);
    if (!defaultBytes.isEmpty())
        QVERIFY(writeAll(kDefault, defaultBytes));

    IQModel model;
    JsonParser parser(&model);
    IQFileGeneration generation(&model, &parser);
    // The result is not checked, since some rows break the inputs this load may need; the refusal
    // is tested at generate.
    generation.loadTemplate(kUiFile);
    // The model may hold no document after a failed load; the empty array then stands for that
    // state in the comparison.
    const QByteArray before = model.document ? CJsonHelpers::print(model.document) : QByteArray();
    QString why;
    QVERIFY(!generation.generate("640", "480", &why));
    QVERIFY2(why.contains(error), qPrintable(why));
    // A refused generation must leave the model's document byte for byte as it was before the
    // call.
    QCOMPARE(model.document ? CJsonHelpers::print(model.document) : QByteArray(), before);
}

void TestIQFileGenerator::memberMissingFromTheDescriptionIsSkipped()
{
    // Removes vig only from the first illuminant in the description; the test then expects the
    // lookup to fail for both generated illuminants.
    writeUiWithout(kUiFile, {"/main_scene/0/sub_scene/0/scene_isp21/lsc_v2/alscCoef/illAll/0/vig"});
    IQModel model;
    JsonParser parser(&model);
    IQFileGeneration generation(&model, &parser);
    QVERIFY(generation.loadTemplate(kUiFile));
    // The log is created before generate, so the messages checked below are the ones this
    // generation produced.
    MessageLog log;
    QString why;
    QVERIFY2(generation.generate("1920", "1080", &why), qPrintable(why));
    QVERIFY(log.contains("Can not find member: /lsc_v2/alscCoef/illAll/0/vig"));
    QVERIFY(log.contains("Can not find member: /lsc_v2/alscCoef/illAll/1/vig"));
    // The members after it are written all the same.
    QString name;
    // The GRAY table reference follows vig in the member order, so finding it shows generation
    // went on past the missing member.
    QVERIFY(model.ReadStringValueFromJsonIQ("/lsc_v2/alscCoef/illAll/1/tableUsed/0/name", name));
    QCOMPARE(name, QStringLiteral("GRAY_0"));
}

// ---- the window -------------------------------------------------------------------

void TestIQFileGenerator::windowListsSensorsAndFollowsTheSelection()
{
    // Created before the window, so any dialog the window shows while being built is answered and
    // recorded too.
    RecordingDialogs dialogs;
    IQFileGenerator generator(params());
    QCOMPARE(generator.windowTitle(), QStringLiteral("Generate New IQ File"));
    QCOMPARE(generator.objectName(), QStringLiteral("IQFileGeneratorClass"));
    QCOMPARE(generator.size(), QSize(663, 188));
    QCOMPARE(generator.ui.newBtn->text(), QStringLiteral("New"));
    QCOMPARE(generator.ui.saveIQFileBtn->text(), QStringLiteral("Generate IQ File"));
    // No generator has saved yet in this run.
    QCOMPARE(IQFileGenerator::lastSavedPath(), QStringLiteral("config/SensorList.json"));

    QComboBox *combo = generator.ui.sensorSelectCombo;
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // The combo lists the members of CIS_List in file order, and the first sensor's resolution
    // fills the two fields.
    QCOMPARE(items, (QStringList{"zs2210", "zs5120", "zs8000", "zs1310"}));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(generator.ui.resolutionWidthLE->text(), QStringLiteral("1920"));
    QCOMPARE(generator.ui.resolutionHeightLE->text(), QStringLiteral("1080"));

    // Changing the selection refills the fields from the chosen entry and loads that sensor into
    // the window's model.
    combo->setCurrentIndex(3);
    QCOMPARE(generator.ui.resolutionWidthLE->text(), QStringLiteral("1280"));
    QCOMPARE(generator.ui.resolutionHeightLE->text(), QStringLiteral("960"));
    QString name;
    QVERIFY(generator.model->ReadStringValueFromJsonIQ("/sensor_calib/sensor_name", name));
    QCOMPARE(name, QStringLiteral("zs1310"));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestIQFileGenerator::windowGeneratesAndSaves()
{
    RecordingDialogs dialogs;
    IQFileGenerator generator(params());
    generator.ui.sensorSelectCombo->setCurrentIndex(1); // zs5120, 2592x1944
    const QString first = mDir->filePath("first.json");
    const QString second = mDir->filePath("out/second.json");
    QVERIFY(QDir().mkpath(mDir->filePath("out")));
    // The scripted answers are used in order: the first save gets first, the second save gets
    // second.
    dialogs.fileNames << first << second;
    const QString startedIn = IQFileGenerator::lastSavedPath();

    generator.ui.saveIQFileBtn->click();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Hint: Save Json IQ Success!"});
    QCOMPARE(dialogs.shown[0].icon, QMessageBox::Information);
    QCOMPARE(IQFileGenerator::lastSavedPath(), first);
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked[0].caption, QStringLiteral("Save IQ File"));
    // The first dialog starts in the folder of whatever path was last saved before this test.
    QCOMPARE(dialogs.asked[0].dir, QFileInfo(startedIn).absolutePath());
    QCOMPARE(dialogs.asked[0].filter, QStringLiteral("Json File(*.json)"));

    const QJsonValue doc = fileJson(first);
    QCOMPARE(at(doc, "/sensor_calib/sensor_name").toString(), QStringLiteral("zs5120"));
    QCOMPARE(at(doc, "/sensor_calib/resolution/width").toInt(), 2592);
    QCOMPARE(at(doc, QString(kLscInScene) + "/tbl/tableAll/1/name").toString(), QStringLiteral("2592x1944_GRAY_0"));
    QCOMPARE(ints(at(doc, QString(kLscInScene) + "/common/resolutionAll/0/lsc_sect_size_y")),
             (QVector<int>{121, 122, 121, 122, 121, 122, 121, 122}));

    // Again, in the same window: the same file, and the dialog starts where the last one went.
    generator.ui.saveIQFileBtn->click();
    QCOMPARE(dialogs.shown.size(), 2);
    // The second dialog starts in the folder of the first file saved, so the last-saved path is
    // updated by each success.
    QCOMPARE(dialogs.asked[1].dir, mDir->path());
    // Identical bytes show that saving twice from the same window and selection reproduces the
    // same file.
    QCOMPARE(readAll(second), readAll(first));
    QCOMPARE(IQFileGenerator::lastSavedPath(), second);

    // A further window shares the last-saved path.
    IQFileGenerator another(params());
    dialogs.fileNames << mDir->filePath("third.json");
    another.ui.saveIQFileBtn->click();
    // A window created later starts in the folder of the second save, showing the path is shared
    // by all generators.
    QCOMPARE(dialogs.asked[2].dir, mDir->filePath("out"));
}

void TestIQFileGenerator::windowRefusesBadInput_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");
    // True for faults that only surface when the file is written; input faults are refused before
    // any dialog appears.
    QTest::addColumn<bool>("asked"); // whether the save dialog came up
    QTest::newRow("no file chosen") << Fault::Cancelled << "Warning: Failed to save the file." << true;
    QTest::newRow("target folder missing") << Fault::TargetFolderMissing << "Warning: Failed to save the file."
                                           << true;
    QTest::newRow("target is a folder") << Fault::TargetIsFolder << "Warning: Failed to save the file." << true;
    QTest::newRow("width not a number")
        << Fault::WidthNotANumber << "Warning: Invalid width \"19x0\": please enter a whole number from 1 to 8192."
        << false;
    QTest::newRow("height zero") << Fault::HeightZero
                                 << "Warning: Invalid height \"0\": please enter a whole number from 1 to 8192." << false;
    QTest::newRow("width beyond the range")
        << Fault::WidthBeyondRange << "Warning: Invalid width \"70000\": please enter a whole number from 1 to 8192."
        << false;
    QTest::newRow("sensor taken out of the list")
        << Fault::SensorRemoved << "Warning: The sensor \"zs2210\" is not in \"config/SensorList.json\"." << false;
    QTest::newRow("default IQ file unreadable")
        << Fault::DefaultUnreadable << "Warning: Can not load the default IQ file \"config/defaultIQ.json\"" << false;
}

void TestIQFileGenerator::windowRefusesBadInput()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(bool, asked);
    // The default file is broken before the window is built, so the window starts from the
    // unreadable copy.
    if (fault == Fault::DefaultUnreadable)
        QVERIFY(writeAll(kDefault, "{\"main_scene\": ["));

    RecordingDialogs dialogs;
    IQFileGenerator generator(params());
    QString target = mDir->filePath("new.json");
    switch (fault) {
    case Fault::Cancelled:
        // An empty answer from the save dialog stands for the user cancelling it.
        target.clear();
        break;
    case Fault::TargetFolderMissing:
        target = mDir->filePath("missing/new.json");
        break;
    case Fault::TargetIsFolder:
        // A folder sits at the target path, so writing the file there must fail.
        QVERIFY(QDir().mkpath(target));
        break;
    case Fault::WidthNotANumber:
        generator.ui.resolutionWidthLE->setText("19x0");
        break;
    case Fault::HeightZero:
        generator.ui.resolutionHeightLE->setText("0");
        break;
    case Fault::WidthBeyondRange:
        generator.ui.resolutionWidthLE->setText("70000");
        break;
    // The sensor is removed after the window listed it, so the window still shows zs2210 and only
    // finds it gone when saving.
    case Fault::SensorRemoved: {
        CJsonHelpers::Ptr list = parse(kList);
        cJSON_DeleteItemFromObjectCaseSensitive(node(list.get(), "/CIS_List"), "zs2210");
        store(kList, list.get());
        break;
    }
    case Fault::DefaultUnreadable:
        break;
    }
    dialogs.fileNames << target;
    // Taken just before the click, so any file or folder the failed save might leave behind shows
    // up as a difference.
    const QMap<QString, QByteArray> before = snapshot(mDir->path());
    const QString lastSaved = IQFileGenerator::lastSavedPath();

    generator.ui.saveIQFileBtn->click();
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].icon, QMessageBox::Warning);
    QVERIFY2(dialogs.messageTexts().first().startsWith(message), qPrintable(dialogs.messageTexts().first()));
    // Input refusals must come before the save dialog; file faults come after it.
    QCOMPARE(dialogs.asked.size(), asked ? 1 : 0);
    QCOMPARE(snapshot(mDir->path()), before);
    // A failed save must not move the shared last-saved path.
    QCOMPARE(IQFileGenerator::lastSavedPath(), lastSaved);
}

void TestIQFileGenerator::listUpdateSelectsTheLastSensor()
{
    RecordingDialogs dialogs;
    IQFileGenerator generator(params());
    // A name with "/" and "~" is a member name of the list, not a path into it.
    addSensor("zs/new~1", 1280, 720);
    // Rereads the list and selects its last sensor, filling the fields from that entry.
    generator.slotUpdateSensorList();

    QComboBox *combo = generator.ui.sensorSelectCombo;
    QCOMPARE(combo->count(), 5);
    QCOMPARE(combo->currentIndex(), 4);
    QCOMPARE(combo->currentText(), QStringLiteral("zs/new~1"));
    QCOMPARE(generator.ui.resolutionWidthLE->text(), QStringLiteral("1280"));
    QCOMPARE(generator.ui.resolutionHeightLE->text(), QStringLiteral("720"));

    const QString out = mDir->filePath("new.json");
    dialogs.fileNames << out;
    generator.ui.saveIQFileBtn->click();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Hint: Save Json IQ Success!"});
    // The saved sensor name keeps "/" and "~" exactly, and the table names follow its 1280x720
    // resolution.
    QCOMPARE(at(fileJson(out), "/sensor_calib/sensor_name").toString(), QStringLiteral("zs/new~1"));
    QCOMPARE(at(fileJson(out), QString(kLscInScene) + "/tbl/tableAll/0/name").toString(),
             QStringLiteral("1280x720_A_100"));
}

void TestIQFileGenerator::windowWithoutSensorsWakesUpOnListUpdate()
{
    const QByteArray list = readAll(kList);
    // An empty CIS_List, written before the window is built, so the window starts with nothing to
    // list.
    QVERIFY(writeAll(kList, "{\"CIS_List\": {}}"));
    RecordingDialogs dialogs;
    IQFileGenerator generator(params());
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: No sensor data loaded, please check file."});
    QCOMPARE(generator.ui.sensorSelectCombo->count(), 0);

    dialogs.fileNames << mDir->filePath("new.json");
    const QMap<QString, QByteArray> before = snapshot(mDir->path());
    generator.ui.saveIQFileBtn->click();
    // Saving without a sensor repeats the warning, opens no dialog and writes nothing.
    QCOMPARE(dialogs.shown.size(), 2);
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Warning: No sensor data loaded, please check file."));
    QVERIFY(dialogs.asked.isEmpty());
    QCOMPARE(snapshot(mDir->path()), before);

    // The list gets its sensors (as after an export in the Sensor Information window).
    QVERIFY(writeAll(kList, list));
    generator.slotUpdateSensorList();
    QCOMPARE(generator.ui.sensorSelectCombo->currentText(), QStringLiteral("zs1310"));
    QCOMPARE(generator.ui.resolutionWidthLE->text(), QStringLiteral("1280"));
    generator.ui.saveIQFileBtn->click();
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Hint: Save Json IQ Success!"));
    QCOMPARE(at(fileJson(mDir->filePath("new.json")), "/sensor_calib/sensor_name").toString(),
             QStringLiteral("zs1310"));
}

void TestIQFileGenerator::mainWindowOpensGenerators()
{
    RecordingDialogs dialogs;
    Tonvix_v2 window;
    // Without a UI description path the main window only warns and opens no generator.
    window.NewJsonIQFile();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Please load an UI file first."});
    QVERIFY(openGenerators().isEmpty());

    // Setting the path directly is enough for the main window to open generators with it.
    window.uiDescriptionPath = kUiFile;
    window.NewJsonIQFile();
    window.NewJsonIQFile();
    const QList<IQFileGenerator *> generators = openGenerators();
    QCOMPARE(generators.size(), 2);
    // Each generator gets its own model, so editing one cannot change the other.
    QVERIFY(generators[0]->model.get() != generators[1]->model.get());
    for (IQFileGenerator *g : generators) {
        QVERIFY(g->isVisible());
        QCOMPARE(g->param.uiFilePath, kUiFile);
        QCOMPARE(g->param.sensorListPath, QStringLiteral("./config/SensorList.json"));
        QCOMPARE(g->ui.sensorSelectCombo->count(), 4);
    }

    // The main window's list update reaches every generator.
    addSensor("zs9000", 640, 480);
    // Emitting the main window's signal has every open generator reread the list and select its
    // new last sensor.
    emit window.signalUpdateSensorList();
    for (IQFileGenerator *g : generators) {
        QCOMPARE(g->ui.sensorSelectCombo->currentText(), QStringLiteral("zs9000"));
        QCOMPARE(g->ui.resolutionWidthLE->text(), QStringLiteral("640"));
    }

    // "New" asks the main window for the Sensor Information window; without a UI
    // description loaded there, it says so.
    dialogs.shown.clear();
    // The main window has no UI description loaded here, since only uiDescriptionPath was set,
    // hence the warning.
    generators[0]->ui.newBtn->click();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Please load UI file first."});

    // A closed generator is released.
    QPointer<IQFileGenerator> closed(generators[1]);
    closed->close();
    // Closing leads to a deferred delete; delivering the posted events here carries it out without
    // an event loop, so the QPointer becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closed.isNull());
}

void TestIQFileGenerator::generatorGetsTheDescriptionAfterAnIQFile()
{
    RecordingDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(kUiFile));
    // Opening an IQ file makes it the current file of the file dialogs.
    window.currentJsonPath = kDefault;
    window.NewJsonIQFile();
    const QList<IQFileGenerator *> generators = openGenerators();
    QCOMPARE(generators.size(), 1);
    IQFileGenerator *g = generators.first();
    QCOMPARE(g->param.uiFilePath, kUiFile);
    // The fields are filled from the first sensor, so both hold positive numbers.
    QVERIFY(g->ui.resolutionWidthLE->text().toInt() > 0);
    QVERIFY(g->ui.resolutionHeightLE->text().toInt() > 0);
    dialogs.fileNames << mDir->filePath("made.json");
    g->ui.saveIQFileBtn->click();
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Hint: Save Json IQ Success!"));
    // Closed and released here, so cleanup finds no generator of this test left open.
    g->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// QTEST_MAIN builds the application object the widgets need and runs the slots in declaration
// order; the moc include supplies the Q_OBJECT code of the class defined in this file.
QTEST_MAIN(TestIQFileGenerator)
#include "tst_iqfilegenerator.moc"
