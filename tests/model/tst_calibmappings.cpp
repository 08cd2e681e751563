// The calibration mappings of IQModel on copies of the sample IQ file: white balance,
// lens shading, colour correction, noise, LDCH and the simulator readers.
#include "CJsonHelpers.h"
#include "CalibRecords.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "JsonPointer.h"
#include "LscGrid.h"
#include "MessageLog.h"
#include "NamePairing.h"

#include "cJSON.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// Scene path handed to NewIQ when every test loads an IQ file; the sample's isp21 scene sits at
// index 0 of both lists.
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");
// Prefix that at() puts before every pointer in these tests, so a test names a member such as
// "/wb_v21/autoPara" relative to the scene node rather than to the document root.
const QString kSceneNode = QStringLiteral("/main_scene/0/sub_scene/0/scene_isp21");

// Resolves a file against TONVIX_SOURCE_DIR, so the sample IQ files and UI descriptions are found
// in the source tree whatever directory the test runs from.
QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

// Gives an empty Ptr when the file cannot be opened or its text is not JSON (cJSON_Parse then
// returns null). Callers QVERIFY the result before using it.
CJsonHelpers::Ptr parse(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return CJsonHelpers::Ptr();
    const QByteArray bytes = f.readAll();
    return CJsonHelpers::Ptr(cJSON_Parse(bytes.constData()));
}

// The scene member at a scene-relative pointer.
cJSON *at(cJSON *document, const QString &pointer)
{
    // Can return null for a pointer that is not in the document; num, str and size below turn that
    // into NaN, the helper's text for null, and -1.
    return JsonPointer::resolve(document, kSceneNode + pointer);
}

using Edit = std::function<void(cJSON *document)>;

// Declared ahead because variant trims the sample through resizeList before the two helpers are
// defined further down.
void resizeList(cJSON *document, const QString &pointer, int count);
void resizeListAt(cJSON *list, int count);

constexpr int kSampleTables = 8; // lens-shading tables kept in the copies: they are most of the file

// A copy of the sample IQ file with its first kSampleTables lens-shading tables, changed
// by edit, in dir.
QString variant(const QTemporaryDir &dir, const Edit &edit = Edit())
{
    // Built once per process: the full sample is parsed, its lens-shading tables cut to
    // kSampleTables and printed. Each call reparses that text into its own document, so one test's
    // edit never reaches another test's copy.
    static const QByteArray trimmed = [] {
        CJsonHelpers::Ptr full = parse(repo("config/iq/zs2210_isp21.json"));
        if (!full)
            return QByteArray();
        resizeList(full.get(), "/lsc_v2/tbl/tableAll", kSampleTables);
        return CJsonHelpers::print(full.get(), false);
    }();
    CJsonHelpers::Ptr doc(cJSON_Parse(trimmed.constData()));
    if (!doc)
        return QString();
    if (edit)
        edit(doc.get());
    // The name carries the directory's current entry count; every file written into dir raises
    // that count, so a second variant in the same dir does not overwrite the first.
    const QString path = dir.filePath(QStringLiteral("iq_%1.json").arg(QDir(dir.path()).count()));
    QFile f(path);
    const QByteArray bytes = CJsonHelpers::print(doc.get(), false);
    // A short write counts as a failure, and the empty path returned then makes the caller's load
    // or QVERIFY fail.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Keeps a model and the parser built on it together. The parser takes the model's address, so
// model is declared first: it is constructed before parser and destroyed after it.
struct Loaded
{
    IQModel model;
    JsonParser parser{&model};
};

// Loads the isp21 UI description first and the IQ file into kScene second; null when either step
// fails, so callers only QVERIFY the pointer.
std::unique_ptr<Loaded> load(const QString &iq)
{
    auto l = std::make_unique<Loaded>();
    if (!l->parser.loadUIFile(repo("config/ui/ui_isp21.json")) || !l->parser.NewIQ(iq, kScene))
        return nullptr;
    return l;
}

// Saves the model and gives the saved document.
CJsonHelpers::Ptr saved(IQModel &model, const QTemporaryDir &dir)
{
    // Every save goes to the same "saved.json" in dir and overwrites the last one; tests that
    // compare two saves keep the parsed documents, not the file.
    const QString path = dir.filePath("saved.json");
    if (!model.saveIQFile(path))
        return CJsonHelpers::Ptr();
    return parse(path);
}

// Paths under which two documents differ; numbers equal within single precision.
void differences(const cJSON *a, const cJSON *b, const QString &path, QStringList *out)
{
    // A member present in one document and missing in the other is reported at its own path, and
    // nothing below it is visited.
    if (!a || !b) {
        out->append(path);
        return;
    }
    // Numbers are compared before types and by relative error: |x-y| must exceed 1e-6*max(1,|x|).
    // For x=1.152 and y=1.1519999504 the gap is about 5e-8, below 1.152e-6, so float round-off is
    // no difference; near zero the bound is an absolute 1e-6.
    if (cJSON_IsNumber(a) && cJSON_IsNumber(b)) {
        const double x = a->valuedouble, y = b->valuedouble;
        if (std::fabs(x - y) > 1e-6 * std::max(1.0, std::fabs(x)))
            out->append(path);
        return;
    }
    // Only the low byte of cJSON's type is compared, so flag bits such as the reference and
    // const-string flags do not make two equal values differ.
    if ((a->type & 0xFF) != (b->type & 0xFF)) {
        out->append(path);
        return;
    }
    if (cJSON_IsString(a)) {
        if (std::strcmp(a->valuestring, b->valuestring) != 0)
            out->append(path);
        return;
    }
    if (cJSON_IsArray(a) || cJSON_IsObject(a)) {
        // A length change is reported once at the list's path; entries are only walked when both
        // sides hold the same count.
        if (cJSON_GetArraySize(a) != cJSON_GetArraySize(b)) {
            out->append(path);
            return;
        }
        const cJSON *cb = b->child;
        int i = 0;
        // Arrays are paired by position and named by index; object members of a are looked up in b
        // by name, so member order does not count. Members only b holds are caught by the size
        // check above.
        for (const cJSON *ca = a->child; ca; ca = ca->next, cb = cb ? cb->next : nullptr, ++i) {
            const QString name = cJSON_IsArray(a) ? QString::number(i) : QString::fromUtf8(ca->string);
            differences(ca, cb && cJSON_IsObject(a) ? cJSON_GetObjectItemCaseSensitive(b, ca->string) : cb,
                        path + QLatin1Char('/') + name, out);
        }
    }
}

// Starts at an empty path, so every reported path begins with '/'; an empty list means the
// documents match within single precision.
QStringList differences(const cJSON *a, const cJSON *b)
{
    QStringList out;
    differences(a, b, QString(), &out);
    return out;
}

// NaN for a missing member, so a QCOMPARE against any number fails instead of matching a default.
double num(cJSON *document, const QString &pointer)
{
    const cJSON *n = at(document, pointer);
    return n ? n->valuedouble : std::nan("");
}

QString str(cJSON *document, const QString &pointer)
{
    return CJsonHelpers::text(at(document, pointer));
}

// -1 for a missing member; cJSON_GetArraySize counts children, so it also counts an object's
// members.
int size(cJSON *document, const QString &pointer)
{
    const cJSON *n = at(document, pointer);
    return n ? cJSON_GetArraySize(n) : -1;
}

// Builds the numbers as a temporary cJSON array, hands it to CJsonHelpers::assign for node, and
// deletes the temporary here; node keeps its place and name in its parent.
void setNumberArray(cJSON *node, std::initializer_list<double> values)
{
    cJSON *array = cJSON_CreateArray();
    for (double v : values)
        cJSON_AddItemToArray(array, cJSON_CreateNumber(v));
    CJsonHelpers::assign(node, array);
    cJSON_Delete(array);
}

// Same pattern as setNumberArray, for a single string value.
void setString(cJSON *node, const char *text)
{
    cJSON *s = cJSON_CreateString(text);
    CJsonHelpers::assign(node, s);
    cJSON_Delete(s);
}

// Makes the list at pointer count entries long: cuts it or appends copies of its last entry.
void resizeList(cJSON *document, const QString &pointer, int count)
{
    resizeListAt(at(document, pointer), count);
}

// Cuts from the end, then grows by deep copies (recurse true) of the current last entry. Example:
// seven lights resized to 9 gain two whole copies of entry 6, with every member and nested list.
void resizeListAt(cJSON *list, int count)
{
    while (cJSON_GetArraySize(list) > count)
        cJSON_DeleteItemFromArray(list, cJSON_GetArraySize(list) - 1);
    while (cJSON_GetArraySize(list) < count)
        cJSON_AddItemToArray(list, cJSON_Duplicate(cJSON_GetArrayItem(list, cJSON_GetArraySize(list) - 1), true));
}

// Longer than every fixed name field the readers fill, so tests can check where each field cuts:
// 19, 22, 24 and 27 characters appear below.
const QString kLongName = QStringLiteral("L234567890123456789012345678901234567890"); // 40 characters

} // namespace

// QTest runs each private slot as a test; a slot with a "_data" twin runs once per row that the
// twin adds.
class TestCalibMappings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // White balance.
    void awbReadsTheSampleFile();
    void awbWindowInPixels_data();
    void awbWindowInPixels();
    void awbRoundTripChangesNothing();
    void awbWritesWhatTheBlockHolds();
    void awbLightListGrowsFromEntryZero();
    void awbLumaSets_data();
    void awbLumaSets();
    void awbLinesAndClip();
    void awbWithoutYuvLights();
    void awbNothingToWrite();
    void awbOversizeIsCut();
    void awbLightSourcesBeyondTheBlock();
    void namesPairedInOrder_data();
    void namesPairedInOrder();

    // Lens shading.
    void lscGrid();
    void lscResolutionWithZeroSize();
    void lscRoundTripChangesNothing();
    void lscWriters();
    void restoredValuesAreTheModelsAgain();
    void lscOversizeIsCut();

    // Colour correction, noise, LDCH.
    void ccmRoundTripChangesNothing();
    void isp20RoundTripChangesNothing();
    void ccmWriters();
    void ccmOversizeIsCut();
    void membersLeftAtTheirIndex_data();
    void membersLeftAtTheirIndex();
    void unchangedNumbersRewrittenInSinglePrecision();
    void changedNumbersSavedAsTheFileHeldThem_data();
    void changedNumbersSavedAsTheFileHeldThem();
    void noiseSettings_data();
    void noiseSettings();
    void noiseWithoutTheSensorMode();
    void ldchWrite();

    // Simulator readers.
    void simulatorReaders();
    void simulatorLscCases();
    void simulatorOversizeIsCut();

private:
    // Lives for the whole run and holds mSample; tests that save use their own QTemporaryDir.
    QTemporaryDir mDir;
    // Path of the unedited trimmed sample, read by tests that need no edits and used as the
    // reference for round trips.
    QString mSample;
};

// Runs once before all tests; a failure here stops the run, since every later test relies on
// mSample.
void TestCalibMappings::initTestCase()
{
    QVERIFY(mDir.isValid());
    mSample = variant(mDir);
    QVERIFY(!mSample.isEmpty());
}

// ---- white balance ---------------------------------------------------------------

void TestCalibMappings::awbReadsTheSampleFile()
{
    // Each check below pins a value of the trimmed sample as the reader maps it into the block,
    // for a 1920x1080 frame.
    auto l = load(mSample);
    QVERIFY(l);
    AwbV21CalibPara b{};
    QStringList notes;
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080, &notes);
    // No notes means nothing in the sample was cut or clamped while reading.
    QCOMPARE(notes, QStringList());
    QCOMPARE(int(b.lightNum), 7);
    QCOMPARE(QByteArray(b.lightSources[0].name), QByteArray("A"));
    // Door types are read as numbers; the sample's lights 0, 2 and 3 give 1, 2 and 3.
    QCOMPARE(int(b.lightSources[0].doorType), 1);
    QCOMPARE(int(b.lightSources[2].doorType), 2);
    QCOMPARE(int(b.lightSources[3].doorType), 3);
    QCOMPARE(b.lightSources[0].standardGainValue[3], 2.468f);
    QCOMPARE(b.lightSources[0].uvRegion.u[4], b.lightSources[0].uvRegion.u[0]);
    QCOMPARE(b.lightSources[0].uvRegionCopy.v[2], 107.0f);
    QCOMPARE(b.lightSources[0].xyRegion.small[0], b.lightSources[0].xyRegion.normal[0]);
    QCOMPARE(b.lightSources[0].rtYuvRegion.disP1P2, 12u);
    QCOMPARE(b.lsUsedForYuvDetNum, 6);
    QCOMPARE(QByteArray(b.lsUsedForYuvDet[5]), QByteArray("TL84"));
    QCOMPARE(int(b.downScaleMode), 1);
    QCOMPARE(int(b.blkMeasureMode), 0);
    QCOMPARE(b.windowFlag, 1);
    QCOMPARE(int(b.limitRange.maxR), 230);
    QCOMPARE(int(b.limitRange.minY), 16);
    QCOMPARE(b.rgb2RotationYuvMat[7], 128.0f);
    QCOMPARE(int(b.colorBlockNum), 3);
    QCOMPARE(int(b.lsUsedForEstimationNum), 2);
    QCOMPARE(b.lineRgBg[0], 0.7526f);
    QCOMPARE(b.lineRgProjCCT[2], -2613.0f);
    QCOMPARE(b.clipPointNum, 6);
    QCOMPARE(b.cct[5], 7500.0f);
    // The resolution list holds the one frame size passed to the reader, named as width x height.
    QCOMPARE(QByteArray(b.resolutionList.name[0]), QByteArray("1920x1080"));
    QCOMPARE(b.resolutionList.count, 1);
}

void TestCalibMappings::awbWindowInPixels_data()
{
    // fractions are the four window numbers written into the file; pixels are what the block must
    // hold; notes is the count of reader notes expected.
    QTest::addColumn<QVector<double>>("fractions");
    QTest::addColumn<QVector<int>>("pixels");
    QTest::addColumn<int>("notes");
    // Each fraction is scaled by the frame: 0.1*1920=192, 0.1*1080=108, 0.8*1920=1536,
    // 0.8*1080=864.
    QTest::newRow("central window") << QVector<double>{0.1, 0.1, 0.8, 0.8} << QVector<int>{192, 108, 1536, 864} << 0;
    // -0.5 clamps to 0 and 1.5 to 1, giving 0 and 1920; one note for each of the two clamped
    // values.
    QTest::newRow("out of range is clamped") << QVector<double>{-0.5, 0, 1.5, 1} << QVector<int>{0, 0, 1920, 1080} << 2;
}

void TestCalibMappings::awbWindowInPixels()
{
    QFETCH(QVector<double>, fractions);
    QFETCH(QVector<int>, pixels);
    QFETCH(int, notes);
    QTemporaryDir dir;
    auto l = load(variant(dir, [&](cJSON *d) {
        setNumberArray(at(d, "/wb_v21/autoPara/mainWindow/window"), {fractions[0], fractions[1], fractions[2], fractions[3]});
    }));
    QVERIFY(l);
    AwbV21CalibPara b{};
    QStringList lines;
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080, &lines);
    QCOMPARE(lines.size(), notes);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(int(b.window[i]), pixels[i]);
        // The same pixels are held twice, in the block's window and in the first resolution's
        // window.
        QCOMPARE(int(b.resolutionList.window[0][i]), pixels[i]);
    }
    QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    auto out = saved(l->model, dir);
    QVERIFY(out);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(num(out.get(), QStringLiteral("/wb_v21/autoPara/mainWindow/window/%1").arg(i)), i < 2 ? 0.0 : 1.0);
}

void TestCalibMappings::awbRoundTripChangesNothing()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    AwbV21CalibPara b{};
    // No notes list is passed here; the reader's default is used.
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
    QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    auto out = saved(l->model, dir);
    auto original = parse(mSample);
    QVERIFY(out && original);
    // Compared with the trimmed sample as parsed, so a reader-writer pair that loses or alters any
    // member fails with that member's path.
    QCOMPARE(differences(original.get(), out.get()), QStringList());
    // The sample has what the writer always makes: the full window, seven ranges and two
    // luminance sets of three ratios.
    QCOMPARE(size(out.get(), "/wb_v21/autoPara/extraWpRange"), 7);
    QCOMPARE(size(out.get(), "/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeightLvSet/1/ratioSet"), 3);
}

void TestCalibMappings::awbWritesWhatTheBlockHolds()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        // A known measure-mode name and an unknown door-type name; the file's extra range list is
        // cut to two entries.
        setString(at(d, "/wb_v21/autoPara/blkMeasureMode"), "CALIB_AWB_BLK_STAT_MODE_REALWP_V201");
        setString(at(d, "/wb_v21/autoPara/lightSources/1/doorType"), "CALIB_AWB_DOOR_TYPE_SOMETHING");
        resizeList(d, "/wb_v21/autoPara/extraWpRange", 2);
    }));
    QVERIFY(l);
    AwbV21CalibPara b{};
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
    QCOMPARE(int(b.blkMeasureMode), 1);
    // The unknown door-type name is read as 0.
    QCOMPARE(int(b.lightSources[1].doorType), 0);
    // Entries past the file's list keep the zero-initialised block's values.
    QCOMPARE(int(b.extraWpRange[2].mode), 0); // not in the file
    // Mode 3, domain 1 and region {-5,6,7,8}; the checks below show the names these numbers are
    // saved as.
    b.extraWpRange[6] = {1, 3, {-5, 6, 7, 8}};
    b.lightSources[4].standardGainValue[0] = 3.25f;
    b.downScaleMode = 0;
    QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    auto out = saved(l->model, dir);
    QVERIFY(out);
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/blkMeasureMode"), QStringLiteral("CALIB_AWB_BLK_STAT_MODE_REALWP_V201"));
    // Door type 0 is written back as the indoor name, not as the unknown name the file held.
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/lightSources/1/doorType"), QStringLiteral("CALIB_AWB_DOOR_TYPE_INDOOR"));
    // downScaleMode 0 is written as the 4x4 name, replacing the sample's value.
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/downScaleMode"), QStringLiteral("CALIB_AWB_DS_4X4"));
    QCOMPARE(size(out.get(), "/wb_v21/autoPara/extraWpRange"), 7);
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/extraWpRange/6/domain"), QStringLiteral("CALIB_AWB_EXTRA_RANGE_DOMAIN_XY"));
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/extraWpRange/6/mode"), QStringLiteral("CALIB_AWB_EXTTRA_LIGHT_SOURCES_MODE"));
    // Entry 2 was not in the file and still holds mode 0, saved as the exclude-white-point name.
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/extraWpRange/2/mode"), QStringLiteral("CALIB_AWB_EXCLUDE_WP_MODE"));
    QCOMPARE(num(out.get(), "/wb_v21/autoPara/extraWpRange/6/region/0"), -5.0);
    QCOMPARE(num(out.get(), "/wb_v21/autoPara/lightSources/4/standardGainValue/0"), 3.25);
}

void TestCalibMappings::awbLightListGrowsFromEntryZero()
{
    QTemporaryDir dir;
    // The file holds three lights, so the block's lightNum reads 3.
    auto l = load(variant(dir, [](cJSON *d) { resizeList(d, "/wb_v21/autoPara/lightSources", 3); }));
    QVERIFY(l);
    AwbV21CalibPara b{};
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
    QCOMPARE(int(b.lightNum), 3);
    // Entries 3 and 4 are copies of block entry 1 with new names and door type 3; the writer has
    // to grow the file's list to five.
    b.lightNum = 5;
    for (int i = 3; i < 5; ++i) {
        b.lightSources[i] = b.lightSources[1];
        std::snprintf(b.lightSources[i].name, sizeof b.lightSources[i].name, "NEW%d", i);
        b.lightSources[i].doorType = 3;
    }
    QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    auto out = saved(l->model, dir);
    QVERIFY(out);
    QCOMPARE(size(out.get(), "/wb_v21/autoPara/lightSources"), 5);
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/lightSources/4/name"), QStringLiteral("NEW4"));
    // Door type 3 is saved as the outdoor name.
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/lightSources/4/doorType"), QStringLiteral("CALIB_AWB_DOOR_TYPE_OUTDOOR"));
    // An appended entry carries the block's values, here those copied from light 1.
    QCOMPARE(num(out.get(), "/wb_v21/autoPara/lightSources/3/uvRegion/u/1"), double(b.lightSources[1].uvRegion.u[1]));
    // Entry 0 keeps its name while the list grows behind it.
    QCOMPARE(str(out.get(), "/wb_v21/autoPara/lightSources/0/name"), QStringLiteral("A"));
}

void TestCalibMappings::awbLumaSets_data()
{
    // sets is how many luminance sets the file holds; lv0 and lv1 are their LvValues; blockOfSet0
    // is the block slot that set 0's weights must reach, or -1 when the block should hold its
    // defaults.
    QTest::addColumn<int>("sets");
    QTest::addColumn<double>("lv0");
    QTest::addColumn<double>("lv1");
    QTest::addColumn<int>("blockOfSet0");
    // The set with the larger LvValue goes to block slot 0: here set 0 (1000 > 200).
    QTest::newRow("set 0 greater") << 2 << 1000.0 << 200.0 << 0;
    // Set 1 is larger (1000 > 200), so set 0 lands in slot 1.
    QTest::newRow("set 1 greater") << 2 << 200.0 << 1000.0 << 1;
    // A file with three sets is not mapped; the block gets its default values instead.
    QTest::newRow("three sets give the defaults") << 3 << 0.0 << 0.0 << -1;
}

void TestCalibMappings::awbLumaSets()
{
    QFETCH(int, sets);
    QFETCH(double, lv0);
    QFETCH(double, lv1);
    QFETCH(int, blockOfSet0);
    const QString lv = QStringLiteral("/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeightLvSet");
    QTemporaryDir dir;
    auto l = load(variant(dir, [&](cJSON *d) {
        resizeList(d, lv, sets);
        cJSON_SetNumberValue(at(d, lv + "/0/LvValue"), lv0);
        cJSON_SetNumberValue(at(d, lv + "/1/LvValue"), lv1);
        // Set 0's first ratio weights are all 0.5 and set 1's all 0.25, so the checks can tell
        // which set reached which slot.
        setNumberArray(at(d, lv + "/0/ratioSet/0/weight"), {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
        setNumberArray(at(d, lv + "/1/ratioSet/0/weight"), {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25});
    }));
    QVERIFY(l);
    AwbV21CalibPara b{};
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
    const AwbWpDiffLumaWeight &w = b.wpDiffLumaWeight;
    if (blockOfSet0 < 0) {
        // Defaults checked: LvValues 256 and 8192, ratios 0.01 and 0.1, and a weight of 1.
        QCOMPARE(w.LvValue[0], 256.0f);
        QCOMPARE(w.LvValue[1], 8192.0f);
        QCOMPARE(w.ratioValue[1], 0.01f);
        QCOMPARE(w.ratioValue[2], 0.1f);
        QCOMPARE(w.weight[1][2][8], 1.0f);
    } else {
        QCOMPARE(w.weight[blockOfSet0][0][0], 0.5f);
        QCOMPARE(w.weight[1 - blockOfSet0][0][0], 0.25f);
    }
    QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    auto out = saved(l->model, dir);
    QVERIFY(out);
    // Whatever the file held, the writer saves two sets of three ratio sets each; in the three-set
    // row the list is cut to two.
    QCOMPARE(size(out.get(), lv), 2);
    QCOMPARE(size(out.get(), lv + "/0/ratioSet"), 3);
    QCOMPARE(size(out.get(), lv + "/1/ratioSet"), 3);
    if (blockOfSet0 >= 0) {
        // Each set's weights go back where they came from.
        QCOMPARE(num(out.get(), lv + "/0/ratioSet/0/weight/3"), 0.5);
        QCOMPARE(num(out.get(), lv + "/1/ratioSet/0/weight/3"), 0.25);
    } else {
        // In the default row the block's 8192 is written into the file's set 1.
        QCOMPARE(num(out.get(), lv + "/1/LvValue"), 8192.0);
        QCOMPARE(num(out.get(), lv + "/1/ratioSet/1/ratioValue"), 0.01); // unchanged: the file's own value
    }
}

void TestCalibMappings::awbLinesAndClip()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    AwbV21CalibPara b{};
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
    // Three numbers for each line, copied into the block over what was read.
    const float ad65[3] = {0.5f, -0.25f, -0.125f}, projection[3] = {0.001f, -1.0f, -2000.0f};
    std::memcpy(b.lineRgBg, ad65, sizeof ad65);
    std::memcpy(b.lineRgProjCCT, projection, sizeof projection);
    b.clipPointNum = -1; // the last clip read failed: the clip curve is left alone
    b.cct[0] = 1234.0f;
    QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    auto out = saved(l->model, dir);
    QVERIFY(out);
    QCOMPARE(num(out.get(), "/wb_v21/autoExtPara/lineRgBg/1"), -0.25);
    QCOMPARE(num(out.get(), "/wb_v21/autoExtPara/lineRgProjCCT/2"), -2000.0);
    // With clipPointNum -1 the block's cct[0] of 1234 is not written: the file keeps 2000 and all
    // six points.
    QCOMPARE(num(out.get(), "/wb_v21/autoExtPara/wbGainClip/cct/0"), 2000.0);
    QCOMPARE(size(out.get(), "/wb_v21/autoExtPara/wbGainClip/cct"), 6);
    // A shorter clip curve shortens all three arrays.
    b.clipPointNum = 4;
    QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    auto shorter = saved(l->model, dir);
    // Four points cut the cct list and each of its companion lists to four entries.
    QCOMPARE(size(shorter.get(), "/wb_v21/autoExtPara/wbGainClip/cct"), 4);
    QCOMPARE(size(shorter.get(), "/wb_v21/autoExtPara/wbGainClip/cri_bound_low"), 4);
    // Now the block's cct[0] is written.
    QCOMPARE(num(shorter.get(), "/wb_v21/autoExtPara/wbGainClip/cct/0"), 1234.0);
}

void TestCalibMappings::awbWithoutYuvLights()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    AwbV21CalibPara b{};
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
    // No YUV detection lights: the writer logs an error and the saved list is empty; the write's
    // result is not checked here.
    b.lsUsedForYuvDetNum = 0;
    // Created before the write, whose logged message it must hold.
    MessageLog log;
    l->model.WriteAwbToJsonIQ(&b);
    QVERIFY(log.contains("Error: AWB lsUsedForYuvDetNum <= 0!"));
    auto out = saved(l->model, dir);
    QCOMPARE(size(out.get(), "/wb_v21/autoPara/lsUsedForYuvDet"), 0);
}

void TestCalibMappings::awbNothingToWrite()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    AwbV21CalibPara b{};
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
    // A block with no lights is refused, as is a null block; the changed downScaleMode must not
    // reach the file either.
    b.lightNum = 0;
    b.downScaleMode = 0;
    QVERIFY(!l->model.WriteAwbToJsonIQ(&b));
    QVERIFY(!l->model.WriteAwbToJsonIQ(nullptr));
    auto out = saved(l->model, dir);
    auto original = parse(mSample);
    // The saved file equals the sample, so a refused write leaves the model untouched.
    QCOMPARE(differences(original.get(), out.get()), QStringList());
}

void TestCalibMappings::awbOversizeIsCut()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        // Nine lights against a block of seven, a 40-character name, forty YUV names with a
        // matching _len, and oversize range, colour-block and estimation lists.
        resizeList(d, "/wb_v21/autoPara/lightSources", 9);
        setString(at(d, "/wb_v21/autoPara/lightSources/0/name"), kLongName.toLatin1().constData());
        cJSON *yuv = at(d, "/wb_v21/autoPara/lsUsedForYuvDet");
        while (cJSON_GetArraySize(yuv) < 40)
            cJSON_AddItemToArray(yuv, cJSON_CreateString(kLongName.toLatin1().constData()));
        cJSON_SetNumberValue(at(d, "/wb_v21/autoPara/lsUsedForYuvDet_len"), 40);
        resizeList(d, "/wb_v21/autoPara/extraWpRange", 9);
        resizeList(d, "/wb_v21/autoExtPara/singleColorProces/colorBlock", 20);
        resizeList(d, "/wb_v21/autoExtPara/singleColorProces/lsUsedForEstimation", 8);
    }));
    QVERIFY(l);
    AwbV21CalibPara b{};
    QStringList notes;
    MessageLog log;
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080, &notes);
    // Each count is cut to what the block holds: seven lights, seven YUV names, 16 colour blocks
    // and seven estimation lights.
    QCOMPARE(int(b.lightNum), 7);
    // The name field keeps 19 characters of the 40.
    QCOMPARE(QByteArray(b.lightSources[0].name), kLongName.left(19).toLatin1());
    QCOMPARE(b.lsUsedForYuvDetNum, 7);
    QCOMPARE(int(b.colorBlockNum), 16);
    QCOMPARE(int(b.lsUsedForEstimationNum), 7);
    QVERIFY(log.contains("JsonIQ size (9) != CalibData size (7)"));
    QVERIFY(log.contains("Use the smaller one"));
    // Each cut leaves a note naming its list and a count, and the cut name leaves a note with its
    // path.
    for (const char *cut : {"lightSources: 9", "lsUsedForYuvDet: 32", "extraWpRange: 9", "colorBlock: 20",
                            "lsUsedForEstimation: 8", "lightSources/0/name"}) {
        bool found = false;
        for (const QString &n : notes)
            found = found || n.contains(QLatin1String(cut));
        QVERIFY2(found, cut);
    }
    // The cut block writes back as a well-formed list of seven lights.
    QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    auto out = saved(l->model, dir);
    // Only seven lights are written; the file's two extra lights are gone from the saved list.
    QCOMPARE(size(out.get(), "/wb_v21/autoPara/lightSources"), 7);
    QCOMPARE(size(out.get(), "/wb_v21/autoPara/extraWpRange"), 9); // entries beyond seven stay
}

// The block holds seven lights; a Save pairs page lights with every light source of the
// file, read as the block's are, by their whole names.
void TestCalibMappings::awbLightSourcesBeyondTheBlock()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        resizeList(d, "/wb_v21/autoPara/lightSources", 9);
        setString(at(d, "/wb_v21/autoPara/lightSources/0/name"), kLongName.toLatin1().constData());
        setString(at(d, "/wb_v21/autoPara/lightSources/8/name"), "U35");
        setString(at(d, "/wb_v21/autoPara/lightSources/8/doorType"), "CALIB_AWB_DOOR_TYPE_OUTDOOR");
    }));
    QVERIFY(l);
    AwbV21CalibPara b{};
    l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
    QStringList names;
    MessageLog log;
    // Reads every light of the file, not just the block's seven: nine records and nine names.
    const QVector<AwbLightSource> lights = l->model.ReadAwbLightSourcesFromJsonIQ(&names);
    QCOMPARE(lights.size(), 9);
    QCOMPARE(names.size(), 9);
    // Names keep their full text, while each record's name field is cut as the block's is.
    QCOMPARE(names.first(), kLongName);
    QCOMPARE(names.last(), QString("U35"));
    QCOMPARE(QByteArray(lights[8].name), QByteArray("U35"));
    QCOMPARE(int(lights[8].doorType), 3);
    // The first seven records are byte-for-byte the block's light entries, so both readers fill a
    // light the same way.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&lights[i]), sizeof lights[i]),
                 QByteArray(reinterpret_cast<const char *>(&b.lightSources[i]), sizeof lights[i]));
    // This reader does not log the file-to-block size mismatch that ReadAwbFromJsonIQ logs.
    QVERIFY(!log.contains("JsonIQ size"));
}

void TestCalibMappings::namesPairedInOrder_data()
{
    // names are the names used in order; held is the list's entries; pairs gives, for each used
    // name, the held index it pairs with or -1.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QVector<int>>("pairs");
    // Pairing goes by name, not position: D65 finds index 2 and A index 0.
    QTest::newRow("another order") << QStringList{"D65", "A"} << QStringList{"A", "CWF", "D65"} << QVector<int>{2, 0};
    QTest::newRow("a name not held") << QStringList{"U30", "A"} << QStringList{"A"} << QVector<int>{-1, 0};
    // Duplicates pair in order: the first "A" with held 0, the second with held 2.
    QTest::newRow("held twice: the n-th with the n-th")
        << QStringList{"A", "D65", "A"} << QStringList{"A", "D65", "A"} << QVector<int>{0, 1, 2};
    // Only one "A" is held, so the second use pairs with nothing.
    QTest::newRow("used more often than held") << QStringList{"A", "A"} << QStringList{"D65", "A"}
                                               << QVector<int>{1, -1};
    // A name cut to 19 characters is not the held 40-character name.
    QTest::newRow("a cut is another name") << QStringList{kLongName.left(19)} << QStringList{kLongName}
                                           << QVector<int>{-1};
    QTest::newRow("nothing held") << QStringList{"A"} << QStringList() << QVector<int>{-1};
}

// The one rule by which every Save pairs names with a list's entries.
void TestCalibMappings::namesPairedInOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, held);
    QFETCH(QVector<int>, pairs);
    // The same rows run through the QStringList overload and, below, the QByteArray overload,
    // which must agree.
    QCOMPARE(pairNames(names, held), pairs);
    // Bytes pair as their texts do.
    QVector<QByteArray> nameBytes, heldBytes;
    for (const QString &name : names)
        nameBytes << name.toUtf8();
    for (const QString &name : held)
        heldBytes << name.toUtf8();
    QCOMPARE(pairNames(nameBytes, heldBytes), pairs);
}

// ---- lens shading ----------------------------------------------------------------

void TestCalibMappings::lscGrid()
{
    // Sixteen sizes per axis. 1920/16 is 120 exactly; 1080/16 is 67.5, so the rows alternate 67
    // and 68.
    int x[16], y[16];
    lscSectorSizes(1920, 1080, x, y);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(x[i], 120);
        QCOMPARE(y[i], i % 2 ? 68 : 67);
    }
    int sum = 0;
    // 2999 does not divide by 16; the sizes still add up to the full height.
    lscSectorSizes(4000, 2999, x, y);
    for (int v : y)
        sum += v;
    QCOMPARE(sum, 2999);
    LscTableRecord r{};
    // With xGradShift 15, each gradient is 32768 divided by a sector size and rounded:
    // 32768/120=273.07 gives 273, 32768/67=489.07 gives 489, and 32768/68=481.9 gives 482.
    QVERIFY(calcLscGradTables(&r, 1920, 1080));
    QCOMPARE(int(r.headerValue1), 16);
    QCOMPARE(int(r.headerValue2), 10);
    QCOMPARE(int(r.xGradShift), 15);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(int(r.LscXSizeTbl[i]), 120);
        QCOMPARE(int(r.LscXGradTbl[i]), 273);
        QCOMPARE(int(r.LscYGradTbl[i]), i % 2 ? 482 : 489);
    }
}

void TestCalibMappings::lscResolutionWithZeroSize()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        // Resolution 1 gets a zero first row size, so its gradients cannot be computed.
        cJSON_SetNumberValue(at(d, "/lsc_v2/common/resolutionAll/1/lsc_sect_size_y/0"), 0);
    }));
    QVERIFY(l);
    LscTableRecord r{};
    r.LscXGradTbl[3] = 11;
    r.LscYGradTbl[3] = 12;
    MessageLog log;
    // The reader logs that the row sizes are zeros and leaves the gradient tables as they were
    // (the 11 and 12 set above), but still fills the column sizes.
    l->model.ReadLscResolutionFromJsonIQ("/lsc_v2/common/resolutionAll/1", &r);
    QVERIFY(log.contains("LscYSizeTbl is zeros!"));
    QCOMPARE(int(r.LscXGradTbl[3]), 11);
    QCOMPARE(int(r.LscYGradTbl[3]), 12);
    // Column sizes are still read: 1280/16 = 80.
    QCOMPARE(int(r.LscXSizeTbl[0]), 80); // 1280 wide
    l->model.ReadLscResolutionFromJsonIQ("/lsc_v2/common/resolutionAll/0", &r);
    // Resolution 0 has valid sizes, so its gradient is computed again: 32768/68 rounds to 482.
    QCOMPARE(int(r.LscYGradTbl[1]), 482);
}

void TestCalibMappings::lscRoundTripChangesNothing()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    // All eight tables of the trimmed sample and its seven illuminants are read and written back
    // unchanged.
    QVector<LscTableRecord> tables(kSampleTables);
    for (int i = 0; i < tables.size(); ++i) {
        tables[i] = {};
        l->model.ReadLscTableFromJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/%1").arg(i), &tables[i]);
    }
    QVector<LscIlluminantRecord> lights(7);
    for (int i = 0; i < lights.size(); ++i) {
        lights[i] = {};
        l->model.ReadLscIlluminantFromJsonIQ(QStringLiteral("/lsc_v2/alscCoef/illAll/%1").arg(i), &lights[i]);
    }
    QCOMPARE(QByteArray(tables[0].name), QByteArray("1920x1080_A_100"));
    QCOMPARE(QByteArray(lights[0].name), QByteArray("GRAY"));
    // Illuminant 1 of the sample uses three tables.
    QCOMPARE(lights[1].tableUsedCount, 3);
    QVERIFY(l->model.WriteLscTablesToJsonIQ(tables));
    QVERIFY(l->model.WriteLscIlluminantsToJsonIQ(lights));
    auto out = saved(l->model, dir);
    auto original = parse(mSample);
    QCOMPARE(differences(original.get(), out.get()), QStringList());
}

void TestCalibMappings::lscWriters()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    QVector<LscTableRecord> tables(3);
    for (int i = 0; i < 3; ++i) {
        tables[i] = {};
        l->model.ReadLscTableFromJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/%1").arg(4 + i), &tables[i]);
    }
    // Sample plane 3, index 288, of the third record, saved below under the blue samples' uCoeff.
    tables[2].samples[3][288] = 4321;
    // An empty list is refused.
    QVERIFY(!l->model.WriteLscTablesToJsonIQ({})); // nothing to write
    // Three records replace the whole table list: the saved list has three entries, the first
    // being the file's table 4 by name.
    QVERIFY(l->model.WriteLscTablesToJsonIQ(tables));

    LscIlluminantRecord light{};
    l->model.ReadLscIlluminantFromJsonIQ("/lsc_v2/alscCoef/illAll/1", &light);
    // The light keeps only its first two table names, so the saved tableUsed list is cut to two.
    light.tableUsedCount = 2;
    LscIlluminantRecord grey = light;
    std::strcpy(grey.name, "GRAY");
    // The record named GRAY is saved with usedForCase 2, the other light with 0.
    QVERIFY(l->model.WriteLscIlluminantsToJsonIQ({light, grey}));
    // One resolution of 1280x720: a list of one entry, row size 720/16 = 45.
    QVERIFY(l->model.WriteLscResolutionsToJsonIQ("/lsc_v2/common/resolutionAll", 1280, 720));
    // A zero width is refused.
    QVERIFY(!l->model.WriteLscResolutionsToJsonIQ("/lsc_v2/common/resolutionAll", 0, 720));

    auto out = saved(l->model, dir);
    auto original = parse(mSample);
    QVERIFY(out && original);
    QCOMPARE(size(out.get(), "/lsc_v2/tbl/tableAll"), 3);
    QCOMPARE(str(out.get(), "/lsc_v2/tbl/tableAll/0/name"), str(original.get(), "/lsc_v2/tbl/tableAll/4/name"));
    QCOMPARE(num(out.get(), "/lsc_v2/tbl/tableAll/2/lsc_samples_blue/uCoeff/288"), 4321.0);
    QCOMPARE(size(out.get(), "/lsc_v2/alscCoef/illAll"), 2);
    QCOMPARE(size(out.get(), "/lsc_v2/alscCoef/illAll/0/tableUsed"), 2);
    QCOMPARE(num(out.get(), "/lsc_v2/alscCoef/illAll/0/usedForCase"), 0.0);
    QCOMPARE(num(out.get(), "/lsc_v2/alscCoef/illAll/1/usedForCase"), 2.0);
    QCOMPARE(size(out.get(), "/lsc_v2/alscCoef/illAll/1/wbGain"), 2);
    QCOMPARE(size(out.get(), "/lsc_v2/common/resolutionAll"), 1);
    QCOMPARE(str(out.get(), "/lsc_v2/common/resolutionAll/0/name"), QStringLiteral("1280x720"));
    QCOMPARE(num(out.get(), "/lsc_v2/common/resolutionAll/0/lsc_sect_size_y/1"), 45.0);
}

// A Save that cannot be written puts the model back: lists cut and grown by the writers
// take their lengths and values again, their entries are found under their paths, and a
// save gives the file the model gave before.
void TestCalibMappings::restoredValuesAreTheModelsAgain()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    auto before = saved(l->model, dir);
    QVERIFY(before);
    // Taken before any writer runs, so restoring it must undo every change below.
    const JsonParser::ValuesSnapshot snapshot = l->parser.snapshotValues();

    // Cut the table list, grow the CCM lights, change a scalar and an array.
    QVector<LscTableRecord> tables(2);
    for (int i = 0; i < 2; ++i)
        l->model.ReadLscTableFromJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/%1").arg(i), &tables[i]);
    QVERIFY(l->model.WriteLscTablesToJsonIQ(tables));
    QVERIFY(l->model.WriteLscResolutionsToJsonIQ("/lsc_v2/common/resolutionAll", 1280, 720));
    const int lights = size(before.get(), "/ccm_calib/TuningPara/aCcmCof");
    // Three more lights than the file holds, copied from its entries in turn (index i mod lights).
    QVector<CcmIlluminantRecord> grown(lights + 3);
    for (int i = 0; i < grown.size(); ++i) {
        grown[i] = {};
        l->model.ReadCcmIlluminantFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/aCcmCof/%1").arg(i % lights), &grown[i]);
        grown[i].awbGain[0] = 3.5f;
    }
    QVERIFY(l->model.WriteCcmIlluminantsToJsonIQ(grown));
    QVERIFY(l->model.WriteBoolValueToJsonIQ("/sys_static_cfg/algoSwitch/enable", false));
    const float levels[13] = {160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160};
    QVERIFY(l->model.WriteFloatArrayToJsonIQ("/ablc_calib/BlcTuningPara/BLC_Data/R_Channel", levels, 13));
    auto changed = saved(l->model, dir);
    QVERIFY(changed);
    // The changes must show in a save, or the restore below would prove nothing.
    QVERIFY(!differences(before.get(), changed.get()).isEmpty());

    // After the restore a save must equal the save from before the writers.
    l->parser.restoreValues(snapshot);
    auto after = saved(l->model, dir);
    QVERIFY(after);
    QCOMPARE(differences(before.get(), after.get()), QStringList());
    // The entries put back are the model's objects again.
    const int tableCount = size(before.get(), "/lsc_v2/tbl/tableAll");
    // The group array's count and the entries' paths are the model's own again: the last table is
    // readable under its path, and no light remains past the original count.
    QCOMPARE(l->model.getGroupArray("/lsc_v2/tbl/tableAll")->entityCount(), tableCount);
    QString name;
    QVERIFY(l->model.ReadStringValueFromJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/%1/name").arg(tableCount - 1), name));
    QCOMPARE(name, str(before.get(), QStringLiteral("/lsc_v2/tbl/tableAll/%1/name").arg(tableCount - 1)));
    QCOMPARE(l->model.getGroupArray("/ccm_calib/TuningPara/aCcmCof")->entityCount(), lights);
    QVERIFY(!l->model.getObject(QStringLiteral("/ccm_calib/TuningPara/aCcmCof/%1").arg(lights)));
}

void TestCalibMappings::lscOversizeIsCut()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        // Illuminant 1 gets eight table names; its first table name, its own name and table 0's
        // name all become 40 characters long.
        resizeList(d, "/lsc_v2/alscCoef/illAll/1/tableUsed", 8);
        setString(at(d, "/lsc_v2/alscCoef/illAll/1/tableUsed/0/name"), kLongName.toLatin1().constData());
        setString(at(d, "/lsc_v2/tbl/tableAll/0/name"), kLongName.toLatin1().constData());
        setString(at(d, "/lsc_v2/alscCoef/illAll/1/name"), kLongName.toLatin1().constData());
    }));
    QVERIFY(l);
    LscIlluminantRecord light{};
    QStringList notes;
    l->model.ReadLscIlluminantFromJsonIQ("/lsc_v2/alscCoef/illAll/1", &light, &notes);
    // Table names are cut to five, each to 24 characters, and the light's name to 27.
    QCOMPARE(light.tableUsedCount, 5);
    QCOMPARE(QByteArray(light.tableUsed[0]), kLongName.left(24).toLatin1());
    QCOMPARE(QByteArray(light.name), kLongName.left(27).toLatin1());
    // Three notes: one for the table count and one for each cut name.
    QCOMPARE(notes.size(), 3);
    LscTableRecord table{};
    // The same notes list is passed again and grows by one for the cut table name.
    l->model.ReadLscTableFromJsonIQ("/lsc_v2/tbl/tableAll/0", &table, &notes);
    QCOMPARE(QByteArray(table.name), kLongName.left(24).toLatin1());
    QCOMPARE(notes.size(), 4);
}

// ---- colour correction, noise, LDCH ----------------------------------------------

void TestCalibMappings::ccmRoundTripChangesNothing()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    // The sample's five CCM lights and ten matrices are read and written back unchanged.
    QVector<CcmIlluminantRecord> lights(5);
    QVector<CcmMatrixRecord> matrices(10);
    for (int i = 0; i < 5; ++i) {
        lights[i] = {};
        l->model.ReadCcmIlluminantFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/aCcmCof/%1").arg(i), &lights[i]);
    }
    for (int i = 0; i < 10; ++i) {
        matrices[i] = {};
        l->model.ReadCcmMatrixFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/%1").arg(i), &matrices[i]);
    }
    // Light 3 uses two matrices.
    QCOMPARE(lights[3].matrixUsedCount, 2);
    QCOMPARE(QByteArray(lights[3].matrixUsed[1]), QByteArray("D65_74"));
    QVERIFY(l->model.WriteCcmIlluminantsToJsonIQ(lights));
    QVERIFY(l->model.WriteCcmMatricesToJsonIQ(matrices));
    auto out = saved(l->model, dir);
    auto original = parse(mSample);
    QStringList diff = differences(original.get(), out.get());
    // The writer sets every light's minimum distance; nothing else may change.
    diff = diff.filter(QRegularExpression("^(?!.*/minDist$)"));
    QCOMPARE(diff, QStringList());
}

void TestCalibMappings::isp20RoundTripChangesNothing()
{
    // The other sample: its own description, "wb_v20" instead of "wb_v21".
    QTemporaryDir dir;
    // The isp20 sample is trimmed here itself, since variant works only on the isp21 sample.
    CJsonHelpers::Ptr doc = parse(repo("config/iq/zs5120_isp20.json"));
    QVERIFY(doc);
    cJSON *scene = JsonPointer::resolve(doc.get(), "/main_scene/0/sub_scene/0/scene_isp20");
    // Walked by member names from its own scene node, since at() resolves under the isp21 scene.
    resizeListAt(cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(scene, "lsc_v2"), "tbl"), "tableAll"), kSampleTables);
    const QString iq = dir.filePath("isp20.json");
    QFile f(iq);
    const QByteArray bytes = CJsonHelpers::print(doc.get(), false);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    Loaded l;
    QVERIFY(l.parser.loadUIFile(repo("config/ui/ui_isp20.json")));
    // On failure the parser's last error is printed.
    QVERIFY2(l.parser.NewIQ(iq, kScene), qPrintable(l.parser.lastError()));
    QVector<LscTableRecord> tables(kSampleTables);
    for (int i = 0; i < tables.size(); ++i) {
        tables[i] = {};
        l.model.ReadLscTableFromJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/%1").arg(i), &tables[i]);
    }
    QVector<LscIlluminantRecord> lights(7);
    for (int i = 0; i < lights.size(); ++i) {
        lights[i] = {};
        l.model.ReadLscIlluminantFromJsonIQ(QStringLiteral("/lsc_v2/alscCoef/illAll/%1").arg(i), &lights[i]);
    }
    QVector<CcmMatrixRecord> matrices(10);
    for (int i = 0; i < matrices.size(); ++i) {
        matrices[i] = {};
        l.model.ReadCcmMatrixFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/%1").arg(i), &matrices[i]);
    }
    QVERIFY(l.model.WriteLscTablesToJsonIQ(tables));
    QVERIFY(l.model.WriteLscIlluminantsToJsonIQ(lights));
    QVERIFY(l.model.WriteCcmMatricesToJsonIQ(matrices));
    AwbV21CalibPara awb{};
    l.model.ReadAwbFromJsonIQ(&awb, 1920, 1080);
    // The AWB reader finds no lights in this file.
    QCOMPARE(int(awb.lightNum), 0);
    QVERIFY(!l.model.WriteAwbToJsonIQ(&awb)); // no "wb_v21" here: nothing written
    auto out = saved(l.model, dir);
    auto original = parse(iq);
    QVERIFY(out && original);
    // The lens-shading and matrix writers must return this file unchanged under its own UI
    // description.
    QCOMPARE(differences(original.get(), out.get()), QStringList());
}

void TestCalibMappings::ccmWriters()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    CcmIlluminantRecord a{}, b{};
    l->model.ReadCcmIlluminantFromJsonIQ("/ccm_calib/TuningPara/aCcmCof/0", &a);
    l->model.ReadCcmIlluminantFromJsonIQ("/ccm_calib/TuningPara/aCcmCof/1", &b);
    // A third matrix name is added, so the saved matrixUsed list grows to three.
    b.matrixUsedCount = 3;
    std::strcpy(b.matrixUsed[2], "CWF_50");
    // An empty list is refused.
    QVERIFY(!l->model.WriteCcmIlluminantsToJsonIQ({}));
    QVERIFY(l->model.WriteCcmIlluminantsToJsonIQ({a, b}));
    CcmMatrixRecord m{};
    l->model.ReadCcmMatrixFromJsonIQ("/ccm_calib/TuningPara/matrixAll/3", &m);
    m.ccMatrix[4] = 1.5f;
    // One matrix replaces the list. ccMatrix[4] is saved at row 1, column 1 (4 = 1*3 + 1).
    QVERIFY(l->model.WriteCcmMatricesToJsonIQ({m}));
    auto out = saved(l->model, dir);
    QVERIFY(out);
    QCOMPARE(size(out.get(), "/ccm_calib/TuningPara/aCcmCof"), 2);
    // Written as 0.05f, equal to what the file holds: the file's own value stays.
    QCOMPARE(num(out.get(), "/ccm_calib/TuningPara/aCcmCof/0/minDist"), 0.05);
    QCOMPARE(num(out.get(), "/ccm_calib/TuningPara/aCcmCof/1/minDist"), 0.05);
    QCOMPARE(size(out.get(), "/ccm_calib/TuningPara/aCcmCof/1/matrixUsed"), 3);
    QCOMPARE(str(out.get(), "/ccm_calib/TuningPara/aCcmCof/1/matrixUsed/2"), QStringLiteral("CWF_50"));
    QCOMPARE(size(out.get(), "/ccm_calib/TuningPara/matrixAll"), 1);
    QCOMPARE(num(out.get(), "/ccm_calib/TuningPara/matrixAll/0/ccMatrix/1/1"), 1.5);
}

void TestCalibMappings::membersLeftAtTheirIndex_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("order"); // "NEW": a light the file does not hold
    const QString ccm = QStringLiteral("/ccm_calib/TuningPara/aCcmCof");
    const QString awb = QStringLiteral("/wb_v21/autoPara/lightSources");
    QTest::newRow("CCM: D65 moved first") << ccm << QStringList{"D65", "A", "CWF", "D50", "TL84"};
    QTest::newRow("CCM: D50 removed, a light appended") << ccm << QStringList{"A", "CWF", "D65", "TL84", "NEW"};
    QTest::newRow("AWB: D50 removed") << awb << QStringList{"A", "CWF", "D65", "D75", "HZ", "TL84"};
    QTest::newRow("AWB: TL84 first, a light appended") << awb << QStringList{"TL84", "A", "NEW"};
}

// Every light entry of the IQ file may hold members the description does not describe
// (other versions of the file do). A Save that removed or moved lights merged the
// model's entry k into the file's entry k, so such members stayed at their index with
// another light, and a light the Save appended was a copy of entry 0. Entries go with
// their names: a kept light's entry reads back as the file held it, whole; an appended
// light holds only the description's members, its "_len" companions equal to its lists.
void TestCalibMappings::membersLeftAtTheirIndex()
{
    QFETCH(QString, list);
    QFETCH(QStringList, order);
    QTemporaryDir dir;
    const QString iq = variant(dir, [&](cJSON *d) {
        // Each light of the chosen list gets two members the description does not hold: a string
        // with its name, and a nested object whose levels list has one 7 per character of the
        // name, with a matching levels_len.
        for (cJSON *entry = at(d, list)->child; entry; entry = entry->next) {
            const char *name = cJSON_GetObjectItemCaseSensitive(entry, "name")->valuestring;
            cJSON_AddStringToObject(entry, "tagLight", name);
            cJSON *nested = cJSON_AddObjectToObject(entry, "tagNested");
            cJSON_AddStringToObject(nested, "of", name);
            cJSON_AddItemToObject(nested, "levels", cJSON_CreateIntArray(std::vector<int>(int(std::strlen(name)), 7).data(), int(std::strlen(name))));
            cJSON_AddNumberToObject(nested, "levels_len", double(std::strlen(name)));
        }
    });
    auto original = parse(iq);
    QVERIFY(original);
    auto l = load(iq);
    QVERIFY(l);
    QStringList stored;
    // The names of the list's entries in file order.
    for (const cJSON *entry = at(original.get(), list)->child; entry; entry = entry->next)
        stored << CJsonHelpers::text(cJSON_GetObjectItemCaseSensitive(entry, "name"));
    // Rewrites the first order.size() records in place in the given order; "NEW" copies record 0
    // and renames it, so a kept name must lie among the held records.
    auto pick = [&](auto *records, int held) {
        std::vector<std::remove_reference_t<decltype(*records)>> out;
        for (const QString &name : order) {
            const int from = name == "NEW" ? 0 : int(stored.indexOf(name));
            QVERIFY2(from >= 0 && from < held, qPrintable(name));
            out.push_back(records[from]);
            if (name == "NEW")
                std::snprintf(out.back().name, sizeof out.back().name, "NEW");
        }
        for (size_t i = 0; i < out.size(); ++i)
            records[i] = out[i];
    };
    if (list.startsWith("/ccm")) {
        QVector<CcmIlluminantRecord> lights(stored.size());
        for (int i = 0; i < lights.size(); ++i)
            l->model.ReadCcmIlluminantFromJsonIQ(QStringLiteral("%1/%2").arg(list).arg(i), &lights[i]);
        pick(lights.data(), lights.size());
        // Only the first order.size() records are written, so removed lights are dropped.
        QVERIFY(l->model.WriteCcmIlluminantsToJsonIQ(lights.mid(0, order.size())));
    } else {
        AwbV21CalibPara b{};
        l->model.ReadAwbFromJsonIQ(&b, 1920, 1080);
        QCOMPARE(int(b.lightNum), stored.size());
        pick(b.lightSources, b.lightNum);
        // The block's light count becomes the order's length; records past it are not written.
        b.lightNum = uint8_t(order.size());
        QVERIFY(l->model.WriteAwbToJsonIQ(&b));
    }
    auto out = saved(l->model, dir);
    QVERIFY(out);
    cJSON *written = at(out.get(), list);
    QCOMPARE(cJSON_GetArraySize(written), order.size());

    auto description = parse(repo("config/ui/ui_isp21.json"));
    QVERIFY(description);
    // The description's first entry gives the members the writer knows; members whose key begins
    // with '@' are left out of the compared list.
    const cJSON *described = cJSON_GetArrayItem(at(description.get(), list), 0);
    QVERIFY(described);
    QStringList describedMembers;
    for (const cJSON *m = described->child; m; m = m->next)
        if (m->string[0] != '@')
            describedMembers << QString::fromUtf8(m->string);

    for (int k = 0; k < order.size(); ++k) {
        const cJSON *entry = cJSON_GetArrayItem(written, k);
        QCOMPARE(CJsonHelpers::text(cJSON_GetObjectItemCaseSensitive(entry, "name")), order.at(k));
        if (order.at(k) != "NEW") {
            const cJSON *own = cJSON_GetArrayItem(at(original.get(), list), int(stored.indexOf(order.at(k))));
            // A kept light must equal, in printed text, its own entry from the file, extra members
            // included, wherever it now sits.
            QCOMPARE(CJsonHelpers::print(entry, false), CJsonHelpers::print(own, false));
            continue;
        }
        QStringList members;
        for (const cJSON *m = entry->child; m; m = m->next) {
            members << QString::fromUtf8(m->string);
            const QByteArray name(m->string);
            // In an appended light every "_len" member must equal the size of the list it goes
            // with.
            if (name.endsWith("_len")) {
                const cJSON *array = cJSON_GetObjectItemCaseSensitive(entry, name.left(name.size() - 4).constData());
                QCOMPARE(m->valuedouble, double(cJSON_GetArraySize(array)));
            }
        }
        // An appended light holds exactly the described members, in order, and none of the added
        // ones.
        QCOMPARE(members, describedMembers);
    }
    // The list's own companion in its parent (its last pointer token plus "_len"), when present,
    // must equal the new count.
    const QByteArray companion = JsonPointer::unescapeToken(list.section('/', -1)).toUtf8() + "_len";
    if (const cJSON *length = cJSON_GetObjectItemCaseSensitive(at(out.get(), list.section('/', 0, -2)), companion.constData()))
        QCOMPARE(length->valuedouble, double(order.size()));
}

// The records hold single precision: a Save of values it did not change wrote
// 1.1519999504089355 for the file's 1.152. Values the Save did not change keep the
// file's text, also beside a changed value of the same list.
void TestCalibMappings::unchangedNumbersRewrittenInSinglePrecision()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    const QString a = QStringLiteral("/ccm_calib/TuningPara/aCcmCof/0");
    const QString cwf = QStringLiteral("/ccm_calib/TuningPara/aCcmCof/1");
    QVector<CcmIlluminantRecord> lights(2);
    l->model.ReadCcmIlluminantFromJsonIQ(a, &lights[0]);
    l->model.ReadCcmIlluminantFromJsonIQ(cwf, &lights[1]);
    // The file's 1.152 reads into the record as the float 1.152f.
    QCOMPARE(lights[0].awbGain[0], 1.152f);
    // Only CWF's second gain changes; A's record goes back exactly as read.
    lights[1].awbGain[1] = 2.5f;
    QVERIFY(l->model.WriteCcmIlluminantsToJsonIQ(lights));
    const QString path = dir.filePath("saved.json");
    QVERIFY(l->model.saveIQFile(path));
    auto out = parse(path);
    QVERIFY(out);
    // Printed text is compared: unchanged values keep the file's digits.
    QCOMPARE(CJsonHelpers::print(at(out.get(), a + "/awbGain"), false), QByteArray("[1.152,2.468]"));
    // CWF's first gain keeps the file's 1.553 beside the changed 2.5.
    QCOMPARE(CJsonHelpers::print(at(out.get(), cwf + "/awbGain"), false), QByteArray("[1.553,2.5]"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The raw file is checked too, in case the parsed value alone would hide the long double form.
    QVERIFY(!f.readAll().contains("1.1519999504089355"));
}

void TestCalibMappings::changedNumbersSavedAsTheFileHeldThem_data()
{
    // member is scene-relative; index picks an array element, or -1 for a single value.
    QTest::addColumn<QString>("member"); // scene-relative
    QTest::addColumn<int>("index");      // -1: the member's only value
    QTest::addColumn<double>("loaded");  // the file's number
    QTest::addColumn<double>("set");     // the model's number before the Save
    QTest::addColumn<double>("written"); // the saved file's number
    const QString coefficient = QStringLiteral("/aldch/param/coefficient");
    const QString lvValue = QStringLiteral("/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeiEnableTh/wpDiffWeiLvValueTh");
    const QString awbGain = QStringLiteral("/ccm_calib/TuningPara/aCcmCof/0/awbGain");
    // An "f64" number never goes through single precision: one set within a float's
    // rounding of the file's number is a change.
    QTest::newRow("f64 1000000020 set to 1000000000") << coefficient << 0 << 1000000020.0 << 1e9 << 1e9;
    QTest::newRow("f64 1.00000001 set to 1") << coefficient << 1 << 1.00000001 << 1.0 << 1.0;
    // Integers are exact: 16777216 and 16777217 are one float.
    QTest::newRow("u32 16777216 set to 16777217") << lvValue << -1 << 16777216.0 << 16777217.0 << 16777217.0;
    QTest::newRow("u32 16777217 set to 16777216") << lvValue << -1 << 16777217.0 << 16777216.0 << 16777216.0;
    // An "f32" number one float away from the file's is a change; the file's own float
    // read back through a record is not.
    const float gain = 1.152f;
    // One float step above 1.152f, found by nextafter toward 2.
    QTest::newRow("f32 1.152 set one float higher")
        << awbGain << 0 << 1.152 << double(std::nextafter(gain, 2.0f)) << double(std::nextafter(gain, 2.0f));
    // One float step below, toward 1.
    QTest::newRow("f32 1.152 set one float lower")
        << awbGain << 0 << 1.152 << double(std::nextafter(gain, 1.0f)) << double(std::nextafter(gain, 1.0f));
    // The float read from the file is set back, so the file's own text 1.152 is written.
    QTest::newRow("f32 1.152 set to the float it reads as") << awbGain << 0 << 1.152 << double(gain) << 1.152;
    // A number beyond a float's range went through none: it is written as set (a file
    // holding one is refused at its load).
    QTest::newRow("f32 2 in the file, set beyond a float's range") << awbGain << 0 << 2.0 << 1e300 << 1e300;
}

// "aldch/param/coefficient" ("f64", ten digits, written by the FEC page's Save) holding
// 1000000020 and 1.00000001, set to 1000000000 and 1: the Save kept the file's numbers,
// which are those rounded to single precision. A number set is written as set unless it
// is an "f32" number the file holds in more digits than a float keeps.
void TestCalibMappings::changedNumbersSavedAsTheFileHeldThem()
{
    QFETCH(QString, member);
    QFETCH(int, index);
    QFETCH(double, loaded);
    QFETCH(double, set);
    QFETCH(double, written);
    QTemporaryDir dir;
    // Pointer of the number: the member itself, or member plus "/index".
    const QString number = index < 0 ? member : member + QLatin1Char('/') + QString::number(index);
    // The copy gets the loaded number in place of the sample's.
    auto l = load(variant(dir, [&](cJSON *d) { cJSON_SetNumberHelper(at(d, number), loaded); }));
    QVERIFY(l);
    IQElement *e = l->model.getElement(member);
    QVERIFY(e);
    // Integer members are read through uintValue, array members through doubleArray.
    QCOMPARE(index < 0 ? double(e->uintValue()) : e->doubleArray().at(size_t(index)), loaded);
    if (index < 0) {
        e->setUIntValue(unsigned(set));
    } else {
        std::vector<double> values = e->doubleArray();
        values[size_t(index)] = set;
        e->setDoubleArray(values);
    }
    auto out = saved(l->model, dir);
    QVERIFY(out);
    // Compared exactly, not by QCOMPARE's fuzzy rule; on failure the saved number is printed with
    // 17 significant digits.
    QVERIFY2(num(out.get(), number) == written,
             qPrintable(QStringLiteral("saved %1").arg(num(out.get(), number), 0, 'g', 17)));
}

void TestCalibMappings::ccmOversizeIsCut()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        // Light 0's matrix list grows to eight 40-character names with a matching _len, and matrix
        // 0's illumination name gets the long name too.
        cJSON *used = at(d, "/ccm_calib/TuningPara/aCcmCof/0/matrixUsed");
        while (cJSON_GetArraySize(used) < 8)
            cJSON_AddItemToArray(used, cJSON_CreateString(kLongName.toLatin1().constData()));
        cJSON_SetNumberValue(at(d, "/ccm_calib/TuningPara/aCcmCof/0/matrixUsed_len"), 8);
        setString(at(d, "/ccm_calib/TuningPara/matrixAll/0/illumination"), kLongName.toLatin1().constData());
    }));
    QVERIFY(l);
    CcmIlluminantRecord a{};
    QStringList notes;
    l->model.ReadCcmIlluminantFromJsonIQ("/ccm_calib/TuningPara/aCcmCof/0", &a, &notes);
    // Matrix names are cut to five, each to 24 characters.
    QCOMPARE(a.matrixUsedCount, 5);
    QCOMPARE(QByteArray(a.matrixUsed[4]), kLongName.left(24).toLatin1());
    CcmMatrixRecord m{};
    l->model.ReadCcmMatrixFromJsonIQ("/ccm_calib/TuningPara/matrixAll/0", &m, &notes);
    // The illumination field keeps 22 characters.
    QCOMPARE(QByteArray(m.illumination), kLongName.left(22).toLatin1());
    QVERIFY(notes.size() >= 5); // the count and each long name
}

void TestCalibMappings::noiseSettings_data()
{
    QTest::addColumn<bool>("luma");
    QTest::addColumn<int>("isoEntries");
    QTest::newRow("Bayer NR, 9 ISO entries") << false << 9;
    QTest::newRow("Bayer NR, 15 ISO entries") << false << 15;
    QTest::newRow("luma NR, 9 ISO entries") << true << 9;
    QTest::newRow("luma NR, 15 ISO entries") << true << 15;
}

void TestCalibMappings::noiseSettings()
{
    QFETCH(bool, luma);
    QFETCH(int, isoEntries);
    // Sensor-mode entry 1's ISO list of either the Bayer or the luma noise settings; its length is
    // set by the row.
    const QString list = luma ? QStringLiteral("/ynr_v2/CalibPara/Setting/1/Calib_ISO")
                              : QStringLiteral("/bayernr_v2/CalibPara/Setting/1/Calib_ISO");
    QTemporaryDir dir;
    auto l = load(variant(dir, [&](cJSON *d) {
        // Nine or fifteen entries in the file, each with its own ISO value; both must come out as
        // 13.
        resizeList(d, list, isoEntries);
        for (int i = 0; i < isoEntries; ++i)
            cJSON_SetNumberValue(at(d, list + QStringLiteral("/%1/iso").arg(i)), 1000 + i);
    }));
    QVERIFY(l);
    bool ok = false;
    if (luma) {
        YnrIqRecord r{};
        for (int j = 0; j < 13; ++j) {
            // ISO 50<<j doubles each step: 50, 100, and at j=12, 50*4096 = 204800, checked below.
            r.iso[j] = float(50 << j);
            r.ciLow[j] = 0.5f;
            r.ciHigh[j] = 1.5f;
            r.sigmaCurve[j][4] = float(j);
        }
        // The writer finds the setting by its mode name; noiseWithoutTheSensorMode shows what
        // happens when no setting has that name.
        ok = l->model.WriteYnrToJsonIQ(&r, "hcg");
    } else {
        BayerNrIqRecord r{};
        for (int j = 0; j < 13; ++j) {
            r.iso[j] = float(50 << j);
            r.sigma[j][15] = j;
        }
        for (int k = 0; k < 16; ++k)
            r.lumapoint[k] = 256 * k;
        ok = l->model.WriteBayerNrToJsonIQ(&r, "hcg");
    }
    QVERIFY(ok);
    auto out = saved(l->model, dir);
    QVERIFY(out);
    // The written list always has 13 entries, cut from 15 or grown from 9.
    QCOMPARE(size(out.get(), list), 13);
    QCOMPARE(num(out.get(), list + "/12/iso"), 204800.0);
    if (luma) {
        QCOMPARE(num(out.get(), list + "/12/sigma_curve/4"), 12.0);
        QCOMPARE(num(out.get(), list + "/3/ynr_ci_h"), 1.5);
    } else {
        QCOMPARE(num(out.get(), list + "/7/sigma/15"), 7.0);
        for (int j = 0; j < 13; ++j)
            QCOMPARE(num(out.get(), list + QStringLiteral("/%1/lumapoint/15").arg(j)), 3840.0);
    }
    // The other sensor mode's list is untouched.
    auto original = parse(mSample);
    // Setting 0 must stay exactly as in the sample.
    const QString other = QString(list).replace("/Setting/1/", "/Setting/0/");
    QCOMPARE(differences(at(original.get(), other), at(out.get(), other)), QStringList());
}

void TestCalibMappings::noiseWithoutTheSensorMode()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        // Neither Bayer setting is named "hcg" after these edits.
        setString(at(d, "/bayernr_v2/CalibPara/Setting/0/Sensor_Mode"), "normal");
        setString(at(d, "/bayernr_v2/CalibPara/Setting/1/Sensor_Mode"), "lcg");
    }));
    QVERIFY(l);
    BayerNrIqRecord r{};
    // No setting of that mode: the Bayer write for "hcg" and the luma write for "normal" are
    // refused.
    QVERIFY(!l->model.WriteBayerNrToJsonIQ(&r, "hcg"));
    YnrIqRecord y{};
    QVERIFY(!l->model.WriteYnrToJsonIQ(&y, "normal"));
    auto out = saved(l->model, dir);
    // The same edited file loaded again and saved untouched is the reference, so the refused
    // writes must have changed nothing.
    auto before = load(variant(dir, [](cJSON *d) {
        setString(at(d, "/bayernr_v2/CalibPara/Setting/0/Sensor_Mode"), "normal");
        setString(at(d, "/bayernr_v2/CalibPara/Setting/1/Sensor_Mode"), "lcg");
    }));
    auto expected = saved(before->model, dir);
    QCOMPARE(differences(expected.get(), out.get()), QStringList());
}

void TestCalibMappings::ldchWrite()
{
    QTemporaryDir dir;
    auto l = load(mSample);
    QVERIFY(l);
    LdchCalibRecord r{};
    // Each field set here is checked by name in the saved file below.
    std::strcpy(r.meshfile, "LDCH_mesh_chart");
    r.correct_level = 200;
    r.correct_level_max = 230;
    r.light_center[0] = 960.125;
    r.coefficient[3] = -3.5e-11;
    QVERIFY(l->model.WriteLdchToJsonIQ(&r));
    // A null record is refused.
    QVERIFY(!l->model.WriteLdchToJsonIQ(nullptr));
    auto out = saved(l->model, dir);
    QCOMPARE(str(out.get(), "/aldch/param/meshfile"), QStringLiteral("LDCH_mesh_chart"));
    QCOMPARE(num(out.get(), "/aldch/param/correct_level"), 200.0);
    QCOMPARE(num(out.get(), "/aldch/param/correct_level_max"), 230.0);
    QCOMPARE(num(out.get(), "/aldch/param/light_center/0"), 960.125);
    // -3.5e-11 is saved as given, with no rounding through single precision.
    QCOMPARE(num(out.get(), "/aldch/param/coefficient/3"), -3.5e-11);
}

// ---- simulator readers -----------------------------------------------------------

void TestCalibMappings::simulatorReaders()
{
    auto l = load(mSample);
    QVERIFY(l);
    auto doc = parse(mSample);
    SimBlcRecord blc{};
    // Each simulator record is compared, as a float, with the trimmed sample's own number at the
    // matching path.
    l->model.ReadBlcFromJsonIQ(&blc);
    QCOMPARE(float(blc.Gb_Channel[12]), float(num(doc.get(), "/ablc_calib/BlcTuningPara/BLC_Data/Gb_Channel/12")));
    SimDpccRecord dpcc{};
    l->model.ReadDpccFromJsonIQ(&dpcc);
    QCOMPARE(float(dpcc.ISO[12]), float(num(doc.get(), "/adpcc_calib/DpccTuningPara/Expert_Mode/SetEnable/ISO/12")));
    SimDebayerRecord debayer{};
    l->model.ReadDebayerFromJsonIQ(&debayer);
    QCOMPARE(float(debayer.debayer_filter1[0]), float(num(doc.get(), "/debayer/param/debayer_filter1/0")));
    QCOMPARE(float(debayer.debayer_hf_offset[8]), float(num(doc.get(), "/debayer/param/array/debayer_hf_offset/8")));
    QCOMPARE(float(debayer.ISO[8]), float(num(doc.get(), "/debayer/param/array/ISO/8")));
    // Deleted by hand below, after its checks.
    SimCcmRecord *ccm = new SimCcmRecord{};
    // The reader's return value matches gainScaleCount, checked below.
    QCOMPARE(l->model.ReadCcmFromJsonIQ(ccm), 9);
    QCOMPARE(ccm->valid, 1);
    QCOMPARE(ccm->lightCount, 5);
    QCOMPARE(ccm->matrixCount, 10);
    QCOMPARE(ccm->gainScaleCount, 9);
    QCOMPARE(QByteArray(ccm->lights[4].name), QByteArray("TL84"));
    QCOMPARE(float(ccm->y_alpha_curve[16]), float(num(doc.get(), "/ccm_calib/lumaCCM/y_alpha_curve/16")));
    delete ccm;
    SimGammaRecord gamma{};
    l->model.ReadGammaFromJsonIQ(&gamma);
    // A literal check: the sample's second gamma point reads as 93.
    QCOMPARE(gamma.Gamma_curve[1], 93.0f);
    QCOMPARE(float(gamma.Gamma_curve[44]), float(num(doc.get(), "/agamma_calib/GammaTuningPara/Gamma_curve/44")));
    SimGicRecord gic{};
    l->model.ReadGicFromJsonIQ(&gic);
    QCOMPARE(float(gic.diff_clip[8]), float(num(doc.get(), "/agic_calib_v21/GicTuningPara/GicData/diff_clip/8")));
    QCOMPARE(float(gic.ISO[0]), float(num(doc.get(), "/agic_calib_v21/GicTuningPara/GicData/ISO/0")));
}

void TestCalibMappings::simulatorLscCases()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        // Three illuminants, with cases 0, 2 and 0; the reader groups them by usedForCase in file
        // order.
        resizeList(d, "/lsc_v2/alscCoef/illAll", 3);
        cJSON_SetNumberValue(at(d, "/lsc_v2/alscCoef/illAll/0/usedForCase"), 0);
        cJSON_SetNumberValue(at(d, "/lsc_v2/alscCoef/illAll/1/usedForCase"), 2);
        cJSON_SetNumberValue(at(d, "/lsc_v2/alscCoef/illAll/2/usedForCase"), 0);
        // Table 5 names a resolution the file does not list.
        setString(at(d, "/lsc_v2/tbl/tableAll/5/resolution"), "100x100");
    }));
    QVERIFY(l);
    auto block = std::make_unique<SimLscRecord>();
    std::memset(block.get(), 0, sizeof(SimLscRecord));
    QStringList notes;
    l->model.ReadLscFromJsonIQ(block.get(), &notes);
    QCOMPARE(notes, QStringList());
    QCOMPARE(int(block->enable), 1);
    QCOMPARE(int(block->damp_enable), 1);
    QCOMPARE(block->resolutionCount, 4);
    QCOMPARE(QByteArray(block->resolutionName[3]), QByteArray("640x360"));
    // Case 0 holds the first and third illuminants (GRAY, CWF), case 2 the second (A); cases 1 and
    // 3 are empty.
    QCOMPARE(block->lightCount[0], 2);
    QCOMPARE(block->lightCount[1], 0);
    QCOMPARE(block->lightCount[2], 1);
    QCOMPARE(block->lightCount[3], 0);
    QCOMPARE(QByteArray(block->lights[0][0].name), QByteArray("GRAY"));
    QCOMPARE(QByteArray(block->lights[0][1].name), QByteArray("CWF"));
    QCOMPARE(QByteArray(block->lights[2][0].name), QByteArray("A"));
    // All eight tables of the trimmed sample are read.
    QCOMPARE(block->tableCount, kSampleTables);
    QCOMPARE(int(block->tables[0].LscXSizeTbl[7]), 120);
    QCOMPARE(int(block->tables[0].LscYSizeTbl[1]), 68);
    QCOMPARE(int(block->tables[0].headerValue2), 10);
    QCOMPARE(int(block->tables[0].LscXGradTbl[0]), 0); // not computed
    for (int i = 0; i < 8; ++i) {
        // The table with the unlisted resolution gets zero sector sizes.
        QCOMPARE(int(block->tables[5].LscXSizeTbl[i]), 0);
        QCOMPARE(int(block->tables[5].LscYSizeTbl[i]), 0);
    }
}

void TestCalibMappings::simulatorOversizeIsCut()
{
    QTemporaryDir dir;
    auto l = load(variant(dir, [](cJSON *d) {
        // 150 tables, six resolutions and nine CCM lights, each more than the simulator record
        // holds.
        resizeList(d, "/lsc_v2/tbl/tableAll", 150);
        resizeList(d, "/lsc_v2/alscCoef/illAll", 10); // GRAY (case 2) and 9 lights of case 0
        // An out-of-range case is skipped with one note that names it.
        cJSON_SetNumberValue(at(d, "/lsc_v2/alscCoef/illAll/3/usedForCase"), 5);
        resizeList(d, "/lsc_v2/common/resolutionAll", 6);
        resizeList(d, "/ccm_calib/TuningPara/aCcmCof", 9);
    }));
    QVERIFY(l);
    auto block = std::make_unique<SimLscRecord>();
    std::memset(block.get(), 0, sizeof(SimLscRecord));
    QStringList notes;
    l->model.ReadLscFromJsonIQ(block.get(), &notes);
    // Cuts: 140 tables, four resolutions, seven lights of case 0.
    QCOMPARE(block->tableCount, 140);
    QCOMPARE(block->resolutionCount, 4);
    QCOMPARE(block->lightCount[0], 7);
    QCOMPARE(block->lightCount[2], 1);
    QVERIFY(notes.filter("usedForCase 5").size() == 1);
    QVERIFY(notes.filter("holds 7 lights").size() == 1); // 8 of case 0 remain after the skipped one
    // Each cut list leaves one note with its name and the file's count.
    QVERIFY(notes.filter("tableAll: 150").size() == 1);
    QVERIFY(notes.filter("resolutionAll: 6").size() == 1);
    auto ccm = std::make_unique<SimCcmRecord>();
    std::memset(ccm.get(), 0, sizeof(SimCcmRecord));
    notes.clear();
    l->model.ReadCcmFromJsonIQ(ccm.get(), &notes);
    // The nine CCM lights are cut to seven, with one note.
    QCOMPARE(ccm->lightCount, 7);
    QVERIFY(notes.filter("aCcmCof: 9").size() == 1);
}

// Runs the test class under a console application with no GUI; the moc output included after it is
// needed because the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestCalibMappings)
#include "tst_calibmappings.moc"
