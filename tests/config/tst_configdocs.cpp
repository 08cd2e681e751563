// The runtime documents in config/: both UI descriptions, the sample IQ files, the
// default IQ file, the sensor list and config.ini load through the model without a
// single complaint and carry every path, shape and form the program relies on.

#include "MessageLog.h"
#include "ModelFixture.h"

#include <QSettings>
#include <QTest>

#include <cmath>

#include <functional>
#include <map>
#include <memory>

namespace {

// Resolves a path against the source tree given by the build-time TONVIX_SOURCE_DIR macro. Every
// document is read from there, because initTestCase moves the working directory into a temporary
// folder where relative paths would find nothing.
QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

// Paths are relative to the source tree and always pass through repo(). kFirstScene is the scene
// path handed to NewIQ whenever a test needs only one scene of a file.
const QString kSensorList = QStringLiteral("config/SensorList.json");
const QString kDefaultIQ = QStringLiteral("config/defaultIQ.json");
const QString kConfigIni = QStringLiteral("config/config.ini");
const QString kFirstScene = QStringLiteral("/main_scene/0/sub_scene/0");

// One platform's documents and what they must show. ui and iq are source-relative paths. sceneKey
// is the key the UI description's root group must carry. sensor names the sensor-list entry that
// the sample's sensor part must equal.
struct Platform
{
    QString ui;
    QString iq;
    QString sceneKey;
    QString sensor;
};

// A function-local static table, built on first call and keyed by platform name. QMap iterates in
// key order, so every data function that loops over it adds isp20 rows before isp21 rows. value()
// on an unknown key returns a default Platform with empty paths.
const QMap<QString, Platform> &platforms()
{
    static const QMap<QString, Platform> map = {
        {QStringLiteral("isp21"),
         {QStringLiteral("config/ui/ui_isp21.json"), QStringLiteral("config/iq/zs2210_isp21.json"),
          QStringLiteral("scene_isp21"), QStringLiteral("zs2210")}},
        {QStringLiteral("isp20"),
         {QStringLiteral("config/ui/ui_isp20.json"), QStringLiteral("config/iq/zs5120_isp20.json"),
          QStringLiteral("scene_isp20"), QStringLiteral("zs5120")}},
    };
    return map;
}

// The lines NewIQ writes for the groups it loads: the scene's modules and the system parts.
QSet<QString> topGroupPaths(const IQModel &model)
{
    QSet<QString> paths;
    // Without a root group, only the system parts can be expected. Each system path counts only
    // when getObject finds it, so a model lacking a part expects no line for it.
    if (model.rootGroup)
        for (IQObject *module : model.rootGroup->children)
            paths.insert(module->fullPath);
    for (const char *part : {"/sensor_calib", "/module_calib", "/sys_static_cfg"})
        if (model.getObject(QLatin1String(part)))
            paths.insert(QLatin1String(part));
    return paths;
}

// Splits the lines of a load into the named top groups and everything else.
QStringList unexpectedLines(const QStringList &lines, const IQModel &model, QSet<QString> *named)
{
    // Lines are matched by exact text. A named line goes into the caller's set, so named must not
    // be null, and a repeated named line counts once there. Every other line keeps its order and
    // repeats in the returned list, which callers compare with an exact QStringList.
    const QSet<QString> expected = topGroupPaths(model);
    QStringList others;
    for (const QString &line : lines) {
        if (expected.contains(line))
            named->insert(line);
        else
            others.append(line);
    }
    return others;
}

// Depth-first, pre-order visit. A group array's members are reached through its entities, each a
// list of members, rather than through children. The early return means a group array's children
// list is never walked.
void walk(IQObject *object, const std::function<void(IQObject *)> &visit)
{
    visit(object);
    if (IQGroupArray *list = object->asGroupArray()) {
        for (const QList<IQObject *> &entity : list->entities)
            for (IQObject *member : entity)
                walk(member, visit);
        return;
    }
    for (IQObject *child : object->children)
        walk(child, visit);
}

// Visits the scene's root group and then four parts addressed by absolute path. One of them is
// /uapi/0, which topGroupPaths does not count. A part that getObject cannot find is skipped
// without complaint.
void walkModel(IQModel *model, const std::function<void(IQObject *)> &visit)
{
    if (model->rootGroup)
        walk(model->rootGroup, visit);
    for (const char *part : {"/sensor_calib", "/module_calib", "/uapi/0", "/sys_static_cfg"})
        if (IQObject *group = model->getObject(QLatin1String(part)))
            walk(group, visit);
}

// Returns -1 for a path that is missing or is not a group array. Range checks such as nRes >= 1
// then fail on it instead of looping over nothing.
int entityCount(IQModel *model, const QString &path)
{
    IQGroupArray *list = model->getGroupArray(path);
    return list ? list->entityCount() : -1;
}

// The read's result is not checked. Callers compare the returned text directly, so a failed read
// that leaves out empty shows up as a mismatch.
QString readText(IQModel *model, const QString &path)
{
    QString out;
    model->ReadStringValueFromJsonIQ(path, out);
    return out;
}

// Starts at -1, so a read that does not write out returns -1 and fails any comparison with a real
// value instead of passing as zero.
float readFloat(IQModel *model, const QString &path)
{
    float out = -1.0f;
    model->ReadFloatValueFromJsonIQ(path, out);
    return out;
}

// The first 8 of the 16 lens-shading sector sizes of one image dimension.
QList<int> sectorSizes(int size)
{
    // Each size is the difference of successive floor boundaries (k+1)*size/16 and k*size/16 in
    // integer arithmetic, so all 16 sectors would sum to size exactly and differ by at most one.
    // Example: size 1080 gives 67, 68, 67, 68, and so on; size 1920 gives 120 eight times.
    QList<int> sizes;
    for (int k = 0; k < 8; ++k)
        sizes.append((k + 1) * size / 16 - k * size / 16);
    return sizes;
}

// Keeps one entry of a list, the last one, as the IQ file generator does; false when
// there is no such list.
bool trimToOne(IQModel *model, const QString &path)
{
    // Removing index 0 until one entity is left keeps the last entity. An empty list stays empty
    // and still returns true, so callers that write entity 0 afterwards depend on the list having
    // had an entity.
    IQGroupArray *list = model->getGroupArray(path);
    if (!list)
        return false;
    while (list->entityCount() > 1)
        list->removeEntity(0);
    return true;
}

// Keeps a model together with the parser bound to it. Members are built in declaration order, so
// the model exists before the parser receives its address, and the parser is destroyed first.
struct Loaded
{
    IQModel model;
    JsonParser parser{&model};
};

} // namespace

// Qt Test runs the private slots in declaration order, each _data slot supplying rows to the test
// of the same name, after initTestCase. loadsWithoutDiagnostics runs before every test that calls
// sample(), so its first-scene loads are stored in mSamples and the large sample files are usually
// parsed only once per platform.
class TestConfigDocs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void loadsWithoutDiagnostics_data();
    void loadsWithoutDiagnostics();
    void sceneList_data();
    void sceneList();
    void paths_data();
    void paths();
    void arrayReads_data();
    void arrayReads();
    void scalarReads_data();
    void scalarReads();
    void enumValues_data();
    void enumValues();
    void everyFormIsPresent_data();
    void everyFormIsPresent();
    void lensShadingLists_data();
    void lensShadingLists();
    void sensorList_data();
    void sensorList();
    void sampleSensorIsListed_data();
    void sampleSensorIsListed();
    void generatorTemplate();
    void configIni_data();
    void configIni();
    void platformsOfConfigIni();
    void documentsAreInTheSavedLayout_data();
    void documentsAreInTheSavedLayout();
    void saveChangesOnlyTheEditedLine_data();
    void saveChangesOnlyTheEditedLine();

private:
    // The platform's UI description with the first scene of its sample IQ file; the
    // loading test hands its model over, so that a large file is parsed once.
    IQModel *sample(const QString &platform);
    // Static because it reads only the given model. It is kept separate from everyFormIsPresent so
    // the result can be cached in mForms.
    static QSet<QString> formsOf(IQModel *model);

    // Filled on the first everyFormIsPresent row and reused by the others, so the model is walked
    // once when the sample loads.
    QSet<QString> mForms;
    // Keyed by platform. operator[] creates an empty slot on any lookup, including the check in
    // loadsWithoutDiagnostics, and sample() fills empty slots. unique_ptr keeps each model at a
    // fixed address, so the IQModel pointers handed out stay valid for the whole run.
    std::map<QString, std::unique_ptr<Loaded>> mSamples;
    // The temporary folder becomes the working directory and receives the files the save tests
    // write. QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir mDir;
};

void TestConfigDocs::initTestCase()
{
    // Checked before changing into the folder, because an invalid folder has no usable path.
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path()); // the model's patch dumps land here
}

IQModel *TestConfigDocs::sample(const QString &platform)
{
    // On first use for a platform, operator[] default-constructs a null unique_ptr that the branch
    // below fills.
    std::unique_ptr<Loaded> &slot = mSamples[platform];
    if (!slot) {
        slot = std::make_unique<Loaded>();
        const Platform p = platforms().value(platform);
        // NewIQ runs only if the UI description loaded, because || short-circuits. A failure only
        // warns, and the half-loaded model is still returned and cached. Callers then fail on
        // their own QVERIFY(model->iqLoaded), and later rows do not retry the load.
        if (!slot->parser.loadUIFile(repo(p.ui)) || !slot->parser.NewIQ(repo(p.iq), kFirstScene))
            qWarning().noquote() << "Can not load the sample of" << platform << slot->parser.lastError();
    }
    return &slot->model;
}

// ---- loading -------------------------------------------------------------------

void TestConfigDocs::loadsWithoutDiagnostics_data()
{
    // Each row names a platform whose UI description is loaded, an IQ file and scene to load into
    // it, whether every top group must produce a line, and the exact extra lines expected.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("iq");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("everyModule");
    QTest::addColumn<QStringList>("foreign"); // lines for modules the UI description lacks

    // The two sub-scenes of the first main scene and the first sub-scene of the second, as listed
    // by sceneList. Each sample scene must load with every module named and nothing foreign.
    const QStringList scenes = {QStringLiteral("/main_scene/0/sub_scene/0"), QStringLiteral("/main_scene/0/sub_scene/1"),
                                QStringLiteral("/main_scene/1/sub_scene/0")};
    for (auto it = platforms().cbegin(); it != platforms().cend(); ++it) {
        for (const QString &scene : scenes)
            QTest::addRow("%s sample %s", qPrintable(it.key()), qPrintable(scene))
                << it.key() << it->iq << scene << true << QStringList();
    }
    // The generator's template is a file of the isp21 platform; on isp20 its two
    // isp21-only modules are all that does not fit.
    QTest::newRow("isp21 default IQ") << "isp21" << kDefaultIQ << kFirstScene << true << QStringList();
    // This row sets everyModule to false, because not every top group of the isp20 UI description
    // has to be named. The two foreign lines must appear exactly, in this order.
    QTest::newRow("isp20 default IQ") << "isp20" << kDefaultIQ << kFirstScene << false
                                      << QStringList{QStringLiteral("Can not find member: wb_v21"),
                                                     QStringLiteral("Can not find member: agic_calib_v21")};
}

void TestConfigDocs::loadsWithoutDiagnostics()
{
    QFETCH(QString, platform);
    QFETCH(QString, iq);
    QFETCH(QString, scene);
    QFETCH(bool, everyModule);
    QFETCH(QStringList, foreign);

    // Allocated on the heap so that ownership can move into mSamples at the end without moving the
    // model the parser points to.
    auto loaded = std::make_unique<Loaded>();
    IQModel &model = loaded->model;
    JsonParser &parser = loaded->parser;
    MessageLog log;
    // The UI description must load without any logged line.
    QVERIFY2(parser.loadUIFile(repo(platforms().value(platform).ui)), qPrintable(parser.lastError()));
    QCOMPARE(log.lines(), QStringList());
    QVERIFY(model.rootGroup);
    // root->string is the JSON key of the root group's node. It must equal the platform's
    // sceneKey, which tells the two UI descriptions apart.
    QCOMPARE(QString::fromUtf8(model.rootGroup->root->string), platforms().value(platform).sceneKey);
    QVERIFY(model.uapiNode);

    // Both error strings must stay empty as well as the call succeeding, so a load that reports
    // trouble and still returns true fails here.
    QVERIFY2(parser.NewIQ(repo(iq), scene), qPrintable(parser.lastError()));
    QCOMPARE(parser.lastError(), QString());
    QCOMPARE(model.lastError(), QString());
    QSet<QString> named;
    // Every logged line must be either a top-group line or one of the expected foreign lines, in
    // order. The top-group lines are collected into named for the checks below.
    QCOMPARE(unexpectedLines(log.lines(), model, &named), foreign);
    QVERIFY(model.iqLoaded);
    QCOMPARE(model.scenePath, scene);

    // These five parts must be named by every load, including the isp20 default-IQ row where
    // everyModule is false.
    for (const char *part : {"/sensor_calib", "/module_calib", "/sys_static_cfg", "/lsc_v2", "/ccm_calib"})
        QVERIFY2(named.contains(QLatin1String(part)), part);
    // With everyModule set, each top group of the loaded model must have produced a line, not only
    // the five above.
    if (everyModule)
        QCOMPARE(named, topGroupPaths(model));
    // Only a first-scene load of the platform's own sample is handed over, and only into an empty
    // slot. std::move leaves loaded null, so the model and parser references must not be used
    // after this line.
    if (iq == platforms().value(platform).iq && scene == kFirstScene && !mSamples[platform])
        mSamples[platform] = std::move(loaded);
}

void TestConfigDocs::sceneList_data()
{
    QTest::addColumn<QString>("file");
    // The map index is the position in the outer list that listScenes returns.
    QTest::addColumn<QStringList>("expected"); // "map index|entry text|scene path"

    // Sample files list three scenes across two main scenes. UI descriptions and the default IQ
    // file list one.
    const QStringList three = {QStringLiteral("0|normal: day|/main_scene/0/sub_scene/0"),
                               QStringLiteral("0|normal: night|/main_scene/0/sub_scene/1"),
                               QStringLiteral("1|hdr: day|/main_scene/1/sub_scene/0")};
    const QStringList one = {QStringLiteral("0|normal: day|/main_scene/0/sub_scene/0")};
    for (auto it = platforms().cbegin(); it != platforms().cend(); ++it) {
        QTest::addRow("%s sample", qPrintable(it.key())) << it->iq << three;
        QTest::addRow("%s UI description", qPrintable(it.key())) << it->ui << one;
    }
    QTest::newRow("default IQ") << kDefaultIQ << one;
}

void TestConfigDocs::sceneList()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);

    QStringList entries;
    // listScenes returns one map per main scene, from entry text to scene path. QMap iterates in
    // key order, so within one main scene the entries come sorted by text, which is why "normal:
    // day" precedes "normal: night".
    const QList<QMap<QString, QString>> scenes = JsonParser::listScenes(repo(file));
    for (int i = 0; i < scenes.size(); ++i)
        for (auto it = scenes.at(i).cbegin(); it != scenes.at(i).cend(); ++it)
            entries.append(QStringLiteral("%1|%2|%3").arg(i).arg(it.key(), it.value()));
    QCOMPARE(entries, expected);
}

// ---- paths and shapes ----------------------------------------------------------

void TestConfigDocs::paths_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("entities"); // lists only; -1 for everything else

    // A plain struct of C strings so that the table can be a static array. Fields are converted to
    // QString as the rows are added.
    struct Row
    {
        const char *platform;
        const char *path;
        const char *type;
        int rows;
        int cols;
        int entities;
    };
    // Each row names a member of a platform's sample (first scene) and its type name, attribute
    // shape and, for struct_list rows, the number of entities. Indices such as /4/ or /75/ address
    // the last entity of a list, so they also show that the list is at least that long.
    static const Row table[] = {
        // sensor part: sensor window, IQ file generator, capture window
        {"isp21", "/sensor_calib/resolution/width", "u16", 1, 1, -1},
        {"isp21", "/sensor_calib/resolution/height", "u16", 1, 1, -1},
        {"isp21", "/sensor_calib/Gain2Reg/GainMode", "enum", 1, 1, -1},
        {"isp21", "/sensor_calib/Gain2Reg/GainRange", "f32", 4, 7, -1},
        {"isp20", "/sensor_calib/Gain2Reg/GainRange", "f32", 2, 7, -1},
        {"isp21", "/sensor_calib/Time2Reg/fCoeff", "f32", 1, 4, -1},
        {"isp21", "/sensor_calib/CISDcgSet/Linear/dcg_ratio", "f32", 1, 1, -1},
        {"isp21", "/sensor_calib/CISDcgSet/Linear/hcg2lcg_gain_th", "f32", 1, 1, -1},
        {"isp21", "/sensor_calib/CISDcgSet/Linear/lcg2hcg_gain_th", "f32", 1, 1, -1},
        {"isp21", "/sensor_calib/CISDcgSet/Hdr/dcg_ratio", "f32", 1, 1, -1},
        {"isp21", "/sensor_calib/CISDcgSet/Hdr/hcg2lcg_gain_th", "f32", 1, 1, -1},
        {"isp21", "/sensor_calib/CISDcgSet/Hdr/lcg2hcg_gain_th", "f32", 1, 1, -1},
        // system parts
        {"isp21", "/sys_static_cfg/algoSwitch/enable", "bool", 1, 1, -1},
        {"isp21", "/sys_static_cfg/algoSwitch/module_mask", "u32", 1, 1, -1},
        {"isp21", "/module_calib/af_calib/vcm_cfg/start_current", "s16", 1, 1, -1},
        {"isp21", "/uapi/0/ae_uapi/ManualCtrl/ManualGainValue", "f32", 1, 1, -1},
        // black level, defect pixels, gamma, green imbalance
        {"isp21", "/ablc_calib/BlcTuningPara/BLC_Data", "struct", 1, 1, -1},
        {"isp21", "/ablc_calib/BlcTuningPara/BLC_Data/R_Channel", "f32", 1, 13, -1},
        {"isp21", "/ablc_calib/BlcTuningPara/BLC_Data/Gr_Channel", "f32", 1, 13, -1},
        {"isp21", "/ablc_calib/BlcTuningPara/BLC_Data/Gb_Channel", "f32", 1, 13, -1},
        {"isp21", "/ablc_calib/BlcTuningPara/BLC_Data/B_Channel", "f32", 1, 13, -1},
        {"isp21", "/adpcc_calib/DpccTuningPara/Expert_Mode/SetEnable/ISO", "u32", 1, 13, -1},
        {"isp21", "/agamma_calib/GammaTuningPara/Gamma_out_segnum", "enum", 1, 1, -1},
        {"isp21", "/agamma_calib/GammaTuningPara/Gamma_curve", "u16", 1, 45, -1},
        {"isp21", "/agic_calib_v21/GicTuningPara/enable", "bool", 1, 1, -1},
        {"isp21", "/agic_calib_v21/GicTuningPara/gr_ration", "u8", 1, 1, -1},
        {"isp21", "/agic_calib_v21/GicTuningPara/GicData/ISO", "f32", 1, 9, -1},
        {"isp21", "/agic_calib_v21/GicTuningPara/GicData/min_grad_thr_dark2", "f32", 1, 9, -1},
        {"isp21", "/agic_calib_v21/GicTuningPara/GicData/diff_clip", "f32", 1, 9, -1},
        {"isp20", "/agic_calib_v20/GicTuningPara/GicData/ISO", "f32", 1, 9, -1},
        // lens distortion
        {"isp21", "/aldch/param/meshfile", "string", 1, 1, -1},
        {"isp21", "/aldch/param/correct_level", "u16", 1, 1, -1},
        {"isp21", "/aldch/param/correct_level_max", "u16", 1, 1, -1},
        {"isp21", "/aldch/param/light_center", "f64", 1, 2, -1},
        {"isp21", "/aldch/param/coefficient", "f64", 1, 4, -1},
        // colour correction
        {"isp21", "/ccm_calib/control/enable", "bool", 1, 1, -1},
        {"isp21", "/ccm_calib/TuningPara/damp_enable", "bool", 1, 1, -1},
        {"isp21", "/ccm_calib/TuningPara/aCcmCof", "struct_list", 1, 1, 5},
        {"isp21", "/ccm_calib/TuningPara/aCcmCof/4/name", "string", 1, 1, -1},
        {"isp21", "/ccm_calib/TuningPara/aCcmCof/4/awbGain", "f32", 1, 2, -1},
        {"isp21", "/ccm_calib/TuningPara/aCcmCof/4/minDist", "f32", 1, 1, -1},
        {"isp21", "/ccm_calib/TuningPara/aCcmCof/4/matrixUsed", "string", 1, 2, -1},
        {"isp21", "/ccm_calib/TuningPara/aCcmCof/4/gain_sat_curve/gains", "f32", 1, 4, -1},
        {"isp21", "/ccm_calib/TuningPara/aCcmCof/4/gain_sat_curve/sat", "f32", 1, 4, -1},
        {"isp21", "/ccm_calib/TuningPara/matrixAll", "struct_list", 1, 1, 10},
        {"isp21", "/ccm_calib/TuningPara/matrixAll/9/illumination", "string", 1, 1, -1},
        {"isp21", "/ccm_calib/TuningPara/matrixAll/9/saturation", "f32", 1, 1, -1},
        {"isp21", "/ccm_calib/TuningPara/matrixAll/9/ccMatrix", "f32", 3, 3, -1},
        {"isp21", "/ccm_calib/TuningPara/matrixAll/9/ccOffsets", "f32", 1, 3, -1},
        {"isp21", "/ccm_calib/lumaCCM/rgb2y_para", "f32", 1, 3, -1},
        {"isp21", "/ccm_calib/lumaCCM/low_bound_pos_bit", "f32", 1, 1, -1},
        {"isp21", "/ccm_calib/lumaCCM/y_alpha_curve", "f32", 1, 17, -1},
        {"isp21", "/ccm_calib/lumaCCM/gain_alphaScale_curve/gain", "f32", 1, 9, -1},
        {"isp21", "/ccm_calib/lumaCCM/gain_alphaScale_curve/scale", "f32", 1, 9, -1},
        // debayering
        {"isp21", "/debayer/param/debayer_en", "bool", 1, 1, -1},
        {"isp21", "/debayer/param/debayer_filter1", "s8", 1, 5, -1},
        {"isp21", "/debayer/param/debayer_filter2", "s8", 1, 5, -1},
        {"isp21", "/debayer/param/debayer_cnr_strength", "u8", 1, 1, -1},
        {"isp21", "/debayer/param/array/ISO", "u32", 1, 9, -1},
        {"isp21", "/debayer/param/array/sharp_strength", "u8", 1, 9, -1},
        {"isp21", "/debayer/param/array/debayer_hf_offset", "u16", 1, 9, -1},
        // lens shading: 4 resolutions, 6 lights and GRAY, 3 vignettings per light
        {"isp21", "/lsc_v2/common/resolutionAll", "struct_list", 1, 1, 4},
        {"isp21", "/lsc_v2/common/resolutionAll/3/name", "string", 1, 1, -1},
        {"isp21", "/lsc_v2/common/resolutionAll/3/lsc_sect_size_x", "u16", 1, 8, -1},
        {"isp21", "/lsc_v2/common/resolutionAll/3/lsc_sect_size_y", "u16", 1, 8, -1},
        {"isp21", "/lsc_v2/alscCoef/illAll", "struct_list", 1, 1, 7},
        {"isp21", "/lsc_v2/alscCoef/illAll/6/usedForCase", "u8", 1, 1, -1},
        {"isp21", "/lsc_v2/alscCoef/illAll/6/wbGain", "f32", 1, 2, -1},
        {"isp21", "/lsc_v2/alscCoef/illAll/6/gains", "f32", 1, 4, -1},
        {"isp21", "/lsc_v2/alscCoef/illAll/6/vig", "f32", 1, 4, -1},
        {"isp21", "/lsc_v2/alscCoef/illAll/0/tableUsed", "struct_list", 1, 1, 1},
        {"isp21", "/lsc_v2/alscCoef/illAll/6/tableUsed", "struct_list", 1, 1, 3},
        {"isp21", "/lsc_v2/alscCoef/illAll/5/tableUsed/2/name", "string", 1, 1, -1},
        {"isp21", "/lsc_v2/tbl/tableAll", "struct_list", 1, 1, 76},
        {"isp21", "/lsc_v2/tbl/tableAll/75/resolution", "string", 1, 1, -1},
        {"isp21", "/lsc_v2/tbl/tableAll/75/illumination", "string", 1, 1, -1},
        {"isp21", "/lsc_v2/tbl/tableAll/75/vignetting", "f32", 1, 1, -1},
        {"isp21", "/lsc_v2/tbl/tableAll/75/lsc_samples_red/uCoeff", "u16", 17, 17, -1},
        {"isp21", "/lsc_v2/tbl/tableAll/75/lsc_samples_greenR/uCoeff", "u16", 17, 17, -1},
        {"isp21", "/lsc_v2/tbl/tableAll/75/lsc_samples_greenB/uCoeff", "u16", 17, 17, -1},
        {"isp21", "/lsc_v2/tbl/tableAll/75/lsc_samples_blue/uCoeff", "u16", 17, 17, -1},
        {"isp20", "/lsc_v2/tbl/tableAll", "struct_list", 1, 1, 76},
        // white balance
        {"isp21", "/wb_v21/autoPara/lsUsedForYuvDet", "string", 1, 6, -1},
        {"isp21", "/wb_v21/autoPara/downScaleMode", "enum", 1, 1, -1},
        {"isp21", "/wb_v21/autoPara/mainWindow/mode", "enum", 1, 1, -1},
        {"isp21", "/wb_v21/autoPara/mainWindow/window", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/limitRange/minY", "u16", 1, 2, -1},
        {"isp21", "/wb_v21/autoPara/rgb2TcsPara/pseudoLuminanceWeight", "f32", 1, 3, -1},
        {"isp21", "/wb_v21/autoPara/rgb2TcsPara/rotationMat", "f32", 3, 3, -1},
        {"isp21", "/wb_v21/autoPara/rgb2RotationYuvMat", "f32", 4, 4, -1},
        {"isp21", "/wb_v21/autoPara/lightSources", "struct_list", 1, 1, 7},
        {"isp21", "/wb_v21/autoPara/lightSources/6/doorType", "enum", 1, 1, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/standardGainValue", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/uvRegion/u", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/uvRegion/v", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/xyRegion/normal", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/xyRegion/big", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/rtYuvRegion/thcurve_u", "f32", 1, 6, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/rtYuvRegion/thcure_th", "f32", 1, 6, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/rtYuvRegion/lineVector", "f32", 1, 6, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/rtYuvRegion/disP1P2", "u8", 1, 1, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/defaultDayGainLow", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/lightSources/6/defaultDayGainHigh", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/extraWpRange", "struct_list", 1, 1, 7},
        {"isp21", "/wb_v21/autoPara/extraWpRange/6/domain", "enum", 1, 1, -1},
        {"isp21", "/wb_v21/autoPara/extraWpRange/6/mode", "enum", 1, 1, -1},
        {"isp21", "/wb_v21/autoPara/extraWpRange/6/region", "s32", 1, 4, -1},
        {"isp21", "/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeiEnableTh/wpDiffWeiLvValueTh", "u32", 1, 1, -1},
        {"isp21", "/wb_v21/autoPara/wpDiffLumaWeight/wpDiffwei_y", "u8", 1, 9, -1},
        {"isp21", "/wb_v21/autoPara/wpDiffLumaWeight/perfectBin", "u8", 1, 8, -1},
        {"isp21", "/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeightLvSet", "struct_list", 1, 1, 2},
        {"isp21", "/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeightLvSet/1/ratioSet", "struct_list", 1, 1, 3},
        {"isp21", "/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeightLvSet/1/ratioSet/2/weight", "f32", 1, 9, -1},
        {"isp21", "/wb_v21/autoPara/wpDiffBlkWeight", "u16", 15, 15, -1},
        {"isp21", "/wb_v21/autoPara/hdrPara/frameChoose", "u8", 1, 1, -1},
        {"isp21", "/wb_v21/autoExtPara/wbGainClip/cct", "f32", 1, 6, -1},
        {"isp21", "/wb_v21/autoExtPara/wbGainClip/cri_bound_low", "f32", 1, 6, -1},
        {"isp21", "/wb_v21/autoExtPara/wbGainDaylightClip/outdoor_cct_min", "f32", 1, 1, -1},
        {"isp21", "/wb_v21/autoExtPara/defaultNightGain", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoExtPara/chrAdpttAdj/targetGain", "f32", 1, 4, -1},
        {"isp21", "/wb_v21/autoExtPara/singleColorProces/colorBlock", "struct_list", 1, 1, 3},
        {"isp21", "/wb_v21/autoExtPara/singleColorProces/colorBlock/2/index", "u16", 1, 1, -1},
        {"isp21", "/wb_v21/autoExtPara/singleColorProces/lsUsedForEstimation", "struct_list", 1, 1, 2},
        {"isp21", "/wb_v21/autoExtPara/singleColorProces/lsUsedForEstimation/1/BGain", "f32", 1, 1, -1},
        {"isp21", "/wb_v21/autoExtPara/singleColorProces/alpha", "f32", 1, 1, -1},
        {"isp21", "/wb_v21/autoExtPara/lineRgBg", "f32", 1, 3, -1},
        {"isp21", "/wb_v21/autoExtPara/lineRgProjCCT", "f32", 1, 3, -1},
        {"isp20", "/wb_v20/autoPara/lightSources", "struct_list", 1, 1, 7},
        // noise: two sensor modes of 13 ISO settings each
        {"isp21", "/bayernr_v2/CalibPara/Setting", "struct_list", 1, 1, 2},
        {"isp21", "/bayernr_v2/CalibPara/Setting/1/Sensor_Mode", "string", 1, 1, -1},
        {"isp21", "/bayernr_v2/CalibPara/Setting/1/Calib_ISO", "struct_list", 1, 1, 13},
        {"isp21", "/bayernr_v2/CalibPara/Setting/1/Calib_ISO/12/iso", "f32", 1, 1, -1},
        {"isp21", "/bayernr_v2/CalibPara/Setting/1/Calib_ISO/12/sigma", "s32", 1, 16, -1},
        {"isp21", "/bayernr_v2/CalibPara/Setting/1/Calib_ISO/12/lumapoint", "s32", 1, 16, -1},
        {"isp21", "/ynr_v2/CalibPara/Setting", "struct_list", 1, 1, 2},
        {"isp21", "/ynr_v2/CalibPara/Setting/1/Calib_ISO", "struct_list", 1, 1, 13},
        {"isp21", "/ynr_v2/CalibPara/Setting/1/Calib_ISO/12/sigma_curve", "f32", 1, 5, -1},
        {"isp21", "/ynr_v2/CalibPara/Setting/1/Calib_ISO/12/ynr_ci_l", "f32", 1, 1, -1},
        {"isp21", "/ynr_v2/CalibPara/Setting/1/Calib_ISO/12/ynr_ci_h", "f32", 1, 1, -1},
        {"isp20", "/ynr_v2/CalibPara/Setting/1/Calib_ISO", "struct_list", 1, 1, 13},
    };
    // Rows are named "platform path", so the same path listed twice for one platform would produce
    // two rows with the same name.
    for (const Row &r : table)
        QTest::addRow("%s %s", r.platform, r.path)
            << QString::fromLatin1(r.platform) << QString::fromLatin1(r.path) << QString::fromLatin1(r.type)
            << r.rows << r.cols << r.entities;
}

void TestConfigDocs::paths()
{
    QFETCH(QString, platform);
    QFETCH(QString, path);
    QFETCH(QString, type);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, entities);

    // A shared model from sample(); this test only reads it.
    IQModel *model = sample(platform);
    QVERIFY(model->iqLoaded);
    IQObject *object = model->getObject(path);
    QVERIFY2(object, qPrintable(path));
    // attr.size(0) and attr.size(1) are the declared rows and columns. Scalars, structs and lists
    // are listed as 1x1.
    QCOMPARE(object->attr.type(), type);
    QCOMPARE(object->attr.size(0), rows);
    QCOMPARE(object->attr.size(1), cols);
    // For a list, only the entity count is compared. Its members are covered by their own rows.
    if (IQGroupArray *list = object->asGroupArray()) {
        QCOMPARE(list->entityCount(), entities);
        return;
    }
    // A row for anything other than a list must carry -1, so a list row that loses its entity
    // column fails here.
    QCOMPARE(entities, -1);

    // An array holds as many values as its shape says.
    IQElement *e = object->asElement();
    // Only array elements have value storage to check. Scalars and groups end the test here.
    if (!e || !e->attr.isArray())
        return;
    // Arrays are held flat. A 17x17 lens-shading table must therefore hold 289 values, and a 3x3
    // matrix 9.
    const int n = rows * cols;
    switch (e->kind()) {
    case IQElement::Kind::Unsigned: QCOMPARE(int(e->uintArray().size()), n); break;
    case IQElement::Kind::Signed: QCOMPARE(int(e->intArray().size()), n); break;
    case IQElement::Kind::Real: QCOMPARE(int(e->doubleArray().size()), n); break;
    case IQElement::Kind::String: QCOMPARE(int(e->stringList().size()), n); break;
    // Any other element kind with an array attribute fails, since it has no value list to count.
    default: QFAIL("an array of a type without values");
    }
}

// ---- typed reads as the tools make them ------------------------------------------

void TestConfigDocs::arrayReads_data()
{
    // buffer names the element type of the destination buffer, count is its capacity, and expected
    // is the number the read must return.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");

    // The capacity is below the stored length here (1 of 13 values), and the read must return the
    // capacity without logging anything.
    QTest::newRow("black level of the lowest ISO") << "isp21" << "/ablc_calib/BlcTuningPara/BLC_Data/Gb_Channel" << "float" << 1 << 1;
    QTest::newRow("black levels of all ISOs") << "isp21" << "/ablc_calib/BlcTuningPara/BLC_Data/B_Channel" << "float" << 13 << 13;
    // 105 floats leave room for 15 rows of 7. The isp21 sample holds 4 rows, so the read returns
    // 28; the isp20 row below holds 2 rows and returns 14.
    QTest::newRow("gain range, room for 105") << "isp21" << "/sensor_calib/Gain2Reg/GainRange" << "float" << 105 << 28;
    QTest::newRow("gain range of two rows") << "isp20" << "/sensor_calib/Gain2Reg/GainRange" << "float" << 105 << 14;
    QTest::newRow("time coefficients") << "isp21" << "/sensor_calib/Time2Reg/fCoeff" << "float" << 4 << 4;
    QTest::newRow("gamma, 45 points") << "isp21" << "/agamma_calib/GammaTuningPara/Gamma_curve" << "u16" << 45 << 45;
    QTest::newRow("defect pixel ISOs") << "isp21" << "/adpcc_calib/DpccTuningPara/Expert_Mode/SetEnable/ISO" << "u32" << 13 << 13;
    QTest::newRow("debayer filter") << "isp21" << "/debayer/param/debayer_filter1" << "s8" << 5 << 5;
    QTest::newRow("debayer ISOs") << "isp21" << "/debayer/param/array/ISO" << "u32" << 9 << 9;
    QTest::newRow("debayer sharpening") << "isp21" << "/debayer/param/array/sharp_strength" << "u8" << 9 << 9;
    QTest::newRow("green imbalance row") << "isp21" << "/agic_calib_v21/GicTuningPara/GicData/NoiseBase" << "float" << 9 << 9;
    QTest::newRow("ldch light centre") << "isp21" << "/aldch/param/light_center" << "float" << 2 << 2;
    QTest::newRow("ccm matrix stored as rows") << "isp21" << "/ccm_calib/TuningPara/matrixAll/3/ccMatrix" << "float" << 9 << 9;
    // A string read with room for 8 names returns the 2 stored, as the paths table shows for
    // matrixUsed (1x2).
    QTest::newRow("ccm matrix names, up to 8") << "isp21" << "/ccm_calib/TuningPara/aCcmCof/3/matrixUsed" << "strings" << 8 << 2;
    QTest::newRow("luma alpha curve") << "isp21" << "/ccm_calib/lumaCCM/y_alpha_curve" << "float" << 17 << 17;
    QTest::newRow("lsc sector sizes") << "isp21" << "/lsc_v2/common/resolutionAll/2/lsc_sect_size_x" << "u16" << 8 << 8;
    QTest::newRow("lsc table") << "isp21" << "/lsc_v2/tbl/tableAll/40/lsc_samples_greenB/uCoeff" << "u16" << 289 << 289;
    QTest::newRow("lsc white balance gain, up to 4") << "isp21" << "/lsc_v2/alscCoef/illAll/3/wbGain" << "float" << 4 << 2;
    QTest::newRow("awb lights for yuv detection, up to 32") << "isp21" << "/wb_v21/autoPara/lsUsedForYuvDet" << "strings" << 32 << 6;
    QTest::newRow("awb limit range, up to 32") << "isp21" << "/wb_v21/autoPara/limitRange/maxG" << "u16" << 32 << 2;
    QTest::newRow("awb rotation matrix") << "isp21" << "/wb_v21/autoPara/rgb2TcsPara/rotationMat" << "float" << 9 << 9;
    QTest::newRow("awb yuv matrix stored as rows") << "isp21" << "/wb_v21/autoPara/rgb2RotationYuvMat" << "float" << 16 << 16;
    QTest::newRow("awb block weights") << "isp21" << "/wb_v21/autoPara/wpDiffBlkWeight" << "u16" << 225 << 225;
    QTest::newRow("awb luma weight curve") << "isp21" << "/wb_v21/autoPara/wpDiffLumaWeight/wpDiffwei_y" << "u8" << 9 << 9;
    QTest::newRow("awb ratio weights") << "isp21" << "/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeightLvSet/0/ratioSet/1/weight" << "float" << 9 << 9;
    QTest::newRow("awb exclude region") << "isp21" << "/wb_v21/autoPara/extraWpRange/0/region" << "s32" << 4 << 4;
    QTest::newRow("awb clip points, up to 7") << "isp21" << "/wb_v21/autoExtPara/wbGainClip/cri_bound_low" << "float" << 7 << 6;
    QTest::newRow("bayer noise sigma") << "isp21" << "/bayernr_v2/CalibPara/Setting/0/Calib_ISO/5/sigma" << "s32" << 16 << 16;
    QTest::newRow("luma noise sigma curve") << "isp21" << "/ynr_v2/CalibPara/Setting/0/Calib_ISO/5/sigma_curve" << "float" << 5 << 5;
}

void TestConfigDocs::arrayReads()
{
    QFETCH(QString, platform);
    QFETCH(QString, path);
    QFETCH(QString, buffer);
    QFETCH(int, count);
    QFETCH(int, expected);

    IQModel *model = sample(platform);
    QVERIFY(model->iqLoaded);
    MessageLog log;
    // Starts at -1, so a buffer name not handled below fails the comparison.
    int n = -1;
    if (buffer == QLatin1String("float")) {
        // Each buffer is zero-filled to its full capacity; n, not the capacity, says how many
        // values were read.
        std::vector<float> out(size_t(count), 0.0f);
        n = model->ReadFloatArrayFromJsonIQ(path, out.data(), count);
    } else if (buffer == QLatin1String("u8")) {
        std::vector<quint8> out(size_t(count), 0);
        n = model->ReadUIntArrayFromJsonIQ(path, out.data(), count);
    } else if (buffer == QLatin1String("u16")) {
        std::vector<quint16> out(size_t(count), 0);
        n = model->ReadUIntArrayFromJsonIQ(path, out.data(), count);
        // Lens-shading coefficients and gamma points read through a u16 buffer must also not
        // exceed 8191.
        if (path.endsWith(QLatin1String("uCoeff")) || path.endsWith(QLatin1String("Gamma_curve")))
            for (int i = 0; i < n; ++i)
                QVERIFY2(out[size_t(i)] <= 8191, qPrintable(QString::number(out[size_t(i)])));
    } else if (buffer == QLatin1String("u32")) {
        std::vector<quint32> out(size_t(count), 0);
        n = model->ReadUIntArrayFromJsonIQ(path, out.data(), count);
    } else if (buffer == QLatin1String("s8")) {
        std::vector<qint8> out(size_t(count), 0);
        n = model->ReadIntArrayFromJsonIQ(path, out.data(), count);
    } else if (buffer == QLatin1String("s32")) {
        std::vector<qint32> out(size_t(count), 0);
        n = model->ReadIntArrayFromJsonIQ(path, out.data(), count);
    } else if (buffer == QLatin1String("strings")) {
        QStringList out;
        // The string read reports success as a bool, so the list's size stands in for the count,
        // and -1 stands for failure.
        n = model->ReadStringListFromJsonIQ(path, out, count) ? int(out.size()) : -1;
    }
    QCOMPARE(n, expected);
    // Fixed arrays are read with their own length, lists of varying length are dynamic:
    // no size warning and no type complaint.
    QCOMPARE(log.lines(), QStringList());
}

void TestConfigDocs::scalarReads_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("expected");

    // The QVariant type of expected selects the read: bool, unsigned, double read as float, and
    // anything else, including enum names, read as text.
    QTest::newRow("width") << "isp21" << "/sensor_calib/resolution/width" << QVariant(1920u);
    QTest::newRow("height") << "isp21" << "/sensor_calib/resolution/height" << QVariant(1080u);
    QTest::newRow("width of the isp20 sample") << "isp20" << "/sensor_calib/resolution/width" << QVariant(2592u);
    // The value exceeds INT_MAX, so it only survives if the u32 path keeps the full unsigned
    // range.
    QTest::newRow("u32 above 2^31") << "isp21" << "/sys_static_cfg/algoSwitch/module_mask" << QVariant(4294901760u);
    QTest::newRow("gain mode") << "isp21" << "/sensor_calib/Gain2Reg/GainMode" << QVariant(QStringLiteral("GAIN_MODE_LINEAR"));
    QTest::newRow("dcg ratio") << "isp21" << "/sensor_calib/CISDcgSet/Linear/dcg_ratio" << QVariant(4.0);
    QTest::newRow("algorithm switch") << "isp21" << "/sys_static_cfg/algoSwitch/enable" << QVariant(true);
    QTest::newRow("gamma segments, 45 points") << "isp21" << "/agamma_calib/GammaTuningPara/Gamma_out_segnum" << QVariant(QStringLiteral("GAMMATYPE_LOG"));
    QTest::newRow("bayer noise sensor mode") << "isp21" << "/bayernr_v2/CalibPara/Setting/1/Sensor_Mode" << QVariant(QStringLiteral("hcg"));
    QTest::newRow("luma noise sensor mode") << "isp21" << "/ynr_v2/CalibPara/Setting/0/Sensor_Mode" << QVariant(QStringLiteral("lcg"));
    QTest::newRow("lsc resolution of the default raw size") << "isp21" << "/lsc_v2/common/resolutionAll/0/name" << QVariant(QStringLiteral("1920x1080"));
    QTest::newRow("lsc grey light") << "isp21" << "/lsc_v2/alscCoef/illAll/0/name" << QVariant(QStringLiteral("GRAY"));
    QTest::newRow("lsc grey light case") << "isp21" << "/lsc_v2/alscCoef/illAll/0/usedForCase" << QVariant(2u);
    QTest::newRow("lsc table name") << "isp21" << "/lsc_v2/tbl/tableAll/0/name" << QVariant(QStringLiteral("1920x1080_A_100"));
    QTest::newRow("lsc vignetting") << "isp21" << "/lsc_v2/tbl/tableAll/1/vignetting" << QVariant(70.0);
    QTest::newRow("ccm light") << "isp21" << "/ccm_calib/TuningPara/aCcmCof/3/name" << QVariant(QStringLiteral("D65"));
    QTest::newRow("ccm matrix name") << "isp21" << "/ccm_calib/TuningPara/matrixAll/7/name" << QVariant(QStringLiteral("D65_74"));
    QTest::newRow("awb light") << "isp21" << "/wb_v21/autoPara/lightSources/3/name" << QVariant(QStringLiteral("D65"));
    QTest::newRow("awb door type") << "isp21" << "/wb_v21/autoPara/lightSources/3/doorType" << QVariant(QStringLiteral("CALIB_AWB_DOOR_TYPE_OUTDOOR"));
    QTest::newRow("awb block mode") << "isp21" << "/wb_v21/autoPara/blkMeasureMode" << QVariant(QStringLiteral("CALIB_AWB_BLK_STAT_MODE_ALL_V201"));
    QTest::newRow("awb frame choice") << "isp21" << "/wb_v21/autoPara/hdrPara/frameChoose" << QVariant(1u);
    QTest::newRow("ldch level") << "isp21" << "/aldch/param/correct_level" << QVariant(255u);
    QTest::newRow("green imbalance switch") << "isp21" << "/agic_calib_v21/GicTuningPara/enable" << QVariant(true);
}

void TestConfigDocs::scalarReads()
{
    QFETCH(QString, platform);
    QFETCH(QString, path);
    QFETCH(QVariant, expected);

    IQModel *model = sample(platform);
    QVERIFY(model->iqLoaded);
    MessageLog log;
    // QStringLiteral values are QString, so those rows take the default branch. Enum members are
    // therefore compared by their enumerator text.
    switch (expected.userType()) {
    case QMetaType::Bool: {
        // Starts as the opposite of the expected value, so a read that returns true without
        // writing cannot pass.
        bool out = !expected.toBool();
        QVERIFY(model->ReadBoolValueFromJsonIQ(path, out));
        QCOMPARE(out, expected.toBool());
        break;
    }
    case QMetaType::UInt: {
        // Read into a 32-bit buffer whatever the member's declared width, so u8 and u16 members
        // such as usedForCase and correct_level must widen correctly.
        quint32 out = 0;
        QVERIFY(model->ReadUIntValueFromJsonIQ(path, out));
        QCOMPARE(out, expected.toUInt());
        break;
    }
    case QMetaType::Double:
        // Compared as float, since readFloat returns float. QCOMPARE on floats uses Qt's fuzzy
        // comparison.
        QCOMPARE(readFloat(model, path), expected.toFloat());
        break;
    default:
        QCOMPARE(readText(model, path), expected.toString());
        break;
    }
    // No read may log a type or size complaint.
    QCOMPARE(log.lines(), QStringList());
}

// ---- what the page generator and editors need ------------------------------------

void TestConfigDocs::enumValues_data()
{
    QTest::addColumn<QString>("platform");
    // One row per platform, in QMap key order.
    for (const QString &platform : platforms().keys())
        QTest::newRow(qPrintable(platform)) << platform;
}

void TestConfigDocs::enumValues()
{
    QFETCH(QString, platform);

    IQModel *model = sample(platform);
    QVERIFY(model->iqLoaded);
    // The enum table comes straight from the UI description, as a map from type name to its
    // ordered items. It must not be empty.
    const EnumTable table = JsonParser::parseEnumTable(repo(platforms().value(platform).ui));
    QVERIFY(!table.isEmpty());
    QSet<QString> seen;
    int enums = 0;
    // A failing QVERIFY or QCOMPARE inside the lambda returns only from the lambda, so the walk
    // goes on to later objects after a failure is recorded.
    walkModel(model, [&](IQObject *object) {
        IQElement *e = object->asElement();
        if (!e || e->kind() != IQElement::Kind::Enum)
            return;
        ++enums;
        // The failure text joins the member's path and its enum type name, so a failing row points
        // at the member.
        const QString where = object->fullPath + QLatin1Char(' ') + e->attr.enumDef();
        QVERIFY2(table.contains(e->attr.enumDef()), qPrintable(where));
        QStringList names;
        for (const EnumItem &item : table.value(e->attr.enumDef()))
            names.append(item.name);
        // The value must be an enumerator of its own type, else the choice row is missing
        // or lists another type's items; the default is the type's first enumerator.
        QVERIFY2(names.contains(e->stringValue()), qPrintable(where + QLatin1Char(' ') + e->stringValue()));
        // The declared default must be the first enumerator of the type; names is non-empty here
        // because the contains check above passed.
        QCOMPARE(e->attr.enumDefault(), names.first());
        // Checks each enumerator of this type against the items of every other type. A name shared
        // by two types fails, since a value could then be matched to the wrong type.
        for (const QString &name : names) {
            for (auto it = table.cbegin(); it != table.cend(); ++it) {
                if (it.key() == e->attr.enumDef())
                    continue;
                for (const EnumItem &other : it.value())
                    QVERIFY2(other.name != name, qPrintable(name + QStringLiteral(" is in two types")));
            }
        }
        seen.insert(e->attr.enumDef());
    });
    // The sample must hold more than ten enum members, so a walk that silently found almost none
    // fails.
    QVERIFY(enums > 10);
    // seen only holds types already confirmed to be in the table. Equal sizes therefore mean that
    // each type in the table is used by at least one member.
    QCOMPARE(seen.size(), int(table.size())); // every type of the table is used
}

void TestConfigDocs::everyFormIsPresent_data()
{
    QTest::addColumn<QString>("form");
    // The names must match exactly the strings formsOf inserts. Plain type names such as "u8" or
    // "f64" come from the type insertion for every element.
    for (const char *form :
         {"bool as number", "bool as literal", "enum", "string", "string array", "string dynamic list", "u8", "u16",
          "u32", "u32 above 2^31", "s8", "s16", "s32", "f32", "f64", "1xN array", "RxC array", "RxC stored as rows",
          "size dynamic", "dynamic mode 1", "dynamic mode 2", "hidden member", "hidden group", "nested struct",
          "struct_list", "struct_list in struct_list", "array_table_ui", "curve_table", "double_index_list",
          "length companion"})
        QTest::newRow(form) << QString::fromLatin1(form);
}

void TestConfigDocs::everyFormIsPresent()
{
    QFETCH(QString, form);

    // Computed on the first row and cached. If the isp21 sample did not load, formsOf returns an
    // empty set, mForms stays empty, and every row recomputes and fails.
    if (mForms.isEmpty())
        mForms = formsOf(sample(QStringLiteral("isp21")));
    // The failure message lists every form that was found.
    QVERIFY2(mForms.contains(form), qPrintable(QStringList(mForms.values()).join(QStringLiteral(", "))));
}

// The forms of members that the loaded model shows.
QSet<QString> TestConfigDocs::formsOf(IQModel *model)
{
    QSet<QString> forms;
    if (!model->iqLoaded)
        return forms;
    // Every visited object is first checked for the hide flag. Lists and plain groups then return
    // early, so only elements reach the type and value checks.
    walkModel(model, [&](IQObject *object) {
        const JsonAttr &a = object->attr;
        if (a.hide)
            forms.insert(object->isElement() ? QStringLiteral("hidden member") : QStringLiteral("hidden group"));
        if (IQGroupArray *list = object->asGroupArray()) {
            forms.insert(QStringLiteral("struct_list"));
            bool index1 = false;
            bool index2 = false;
            // value(0) yields an empty list when there are no entities, so only the first entity's
            // members are examined and an empty list adds no nested forms.
            for (IQObject *member : list->entities.value(0)) {
                if (member->isGroupArray())
                    forms.insert(QStringLiteral("struct_list in struct_list"));
                // index1 must be a string member of the outer entity, and index2 an f32 member of
                // the first entity of a list nested inside it.
                if (member->attr.type() == QLatin1String("string") && member->attr.uiModuleParam == QLatin1String("index1"))
                    index1 = true;
                if (IQGroupArray *inner = member->asGroupArray())
                    for (IQObject *s : inner->entities.value(0))
                        if (s->attr.uiModuleParam == QLatin1String("index2") && s->attr.type() == QLatin1String("f32"))
                            index2 = true;
            }
            // A two-selector list fills its selectors from these two members.
            if (a.uiModule() == QLatin1String("double_index_list") && index1 && index2)
                forms.insert(QStringLiteral("double_index_list"));
            return;
        }
        // Lists have already returned above, so this branch sees only plain groups.
        if (object->isGroup()) {
            if (a.uiModule() == QLatin1String("array_table_ui"))
                forms.insert(QStringLiteral("array_table_ui"));
            // Counts a plain-group child only under a group whose path holds more than one slash.
            // That excludes the root and top-level modules: /ccm_calib/lumaCCM qualifies as a
            // parent, /ccm_calib does not.
            for (IQObject *child : object->children)
                if (child->isGroup() && !child->isGroupArray() && object != model->rootGroup &&
                    object->fullPath.count(QLatin1Char('/')) > 1)
                    forms.insert(QStringLiteral("nested struct"));
            return;
        }
        // Anything that is neither list nor group is taken to be an element.
        auto *e = static_cast<IQElement *>(object);
        const QString type = a.type();
        forms.insert(type);
        // node() is the element's JSON node. Without one, none of the value-based forms below can
        // be judged.
        const cJSON *node = e->node();
        if (!node)
            return;
        if (type == QLatin1String("bool"))
            forms.insert(cJSON_IsBool(node) ? QStringLiteral("bool as literal") : QStringLiteral("bool as number"));
        // cJSON clamps valueint at INT_MAX, so the check reads valuedouble. It also requires the
        // model's unsigned value to equal the JSON number, so a value that was clamped on load
        // does not count.
        if (type == QLatin1String("u32") && !a.isArray() && node->valuedouble > 2147483647.0 &&
            e->uintValue() == unsigned(node->valuedouble))
            forms.insert(QStringLiteral("u32 above 2^31"));
        if (a.uiModule() == QLatin1String("curve_table"))
            forms.insert(QStringLiteral("curve_table"));
        if (a.isArray()) {
            // A length companion: the plain number "X_len" beside the array "X", not a parameter.
            const QString parentPath = object->fullPath.left(object->fullPath.lastIndexOf(QLatin1Char('/')));
            // The companion is looked up in the raw document under object->root, not in the model,
            // because a companion is not a model member.
            const cJSON *parent = IQModel::findNode(parentPath, object->root);
            const QByteArray companion = (object->name() + QStringLiteral("_len")).toUtf8();
            const cJSON *length = parent ? cJSON_GetObjectItemCaseSensitive(parent, companion.constData()) : nullptr;
            // cJSON_IsNumber returns false for a null item, so a missing parent or companion
            // counts as no match. The number must equal the array's element count.
            if (cJSON_IsNumber(length) && length->valueint == cJSON_GetArraySize(node) &&
                !model->getObject(object->fullPath + QStringLiteral("_len")))
                forms.insert(QStringLiteral("length companion"));
        }
        // dynamicValue 1 and 2 are named modes. Any other dynamic value counts as "size dynamic".
        // A dynamic string list adds "string dynamic list" as well.
        if (a.isDynamic()) {
            if (a.dynamicValue == 1)
                forms.insert(QStringLiteral("dynamic mode 1"));
            else if (a.dynamicValue == 2)
                forms.insert(QStringLiteral("dynamic mode 2"));
            else
                forms.insert(QStringLiteral("size dynamic"));
            if (type == QLatin1String("string"))
                forms.insert(QStringLiteral("string dynamic list"));
        } else if (a.isArray()) {
            // Fixed arrays are sorted into string arrays, 1xN arrays, and multi-row arrays. For
            // multi-row arrays, an array as the node's first child means the rows are nested JSON
            // arrays; otherwise the values are stored flat.
            if (type == QLatin1String("string"))
                forms.insert(QStringLiteral("string array"));
            else if (a.rows == 1)
                forms.insert(QStringLiteral("1xN array"));
            else if (cJSON_IsArray(node->child))
                forms.insert(QStringLiteral("RxC stored as rows"));
            else
                forms.insert(QStringLiteral("RxC array"));
        }
    });

    return forms;
}

void TestConfigDocs::lensShadingLists_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("defaultIQ");
    // One row per platform's sample, then the default IQ file read through the isp21 UI
    // description.
    for (const QString &platform : platforms().keys())
        QTest::addRow("%s sample", qPrintable(platform)) << platform << false;
    QTest::newRow("default IQ") << "isp21" << true;
}

// The three lens-shading lists refer to each other by name; the calibration tool finds
// tables by resolution and light, and the simulator holds at most 4 resolutions, 7
// lights of 5 tables each and 140 tables.
void TestConfigDocs::lensShadingLists()
{
    QFETCH(QString, platform);
    QFETCH(bool, defaultIQ);

    // own is filled only for the default-IQ row. Otherwise it stays unloaded and model refers to
    // the shared sample.
    Loaded own;
    if (defaultIQ) {
        QVERIFY(own.parser.loadUIFile(repo(platforms().value(platform).ui)));
        QVERIFY(own.parser.NewIQ(repo(kDefaultIQ), kFirstScene));
    }
    IQModel &model = defaultIQ ? own.model : *sample(platform);
    QVERIFY(model.iqLoaded);
    MessageLog log;

    const QString resolutions = QStringLiteral("/lsc_v2/common/resolutionAll");
    const QString lights = QStringLiteral("/lsc_v2/alscCoef/illAll");
    const QString tables = QStringLiteral("/lsc_v2/tbl/tableAll");
    // entityCount returns -1 for a missing list, which fails the range checks below.
    const int nRes = entityCount(&model, resolutions);
    const int nLights = entityCount(&model, lights);
    const int nTables = entityCount(&model, tables);
    QVERIFY(nRes >= 1 && nRes <= 4);
    QVERIFY(nLights >= 2 && nLights <= 7);
    QVERIFY(nTables >= 2 && nTables <= 140);

    QStringList resNames;
    for (int i = 0; i < nRes; ++i) {
        const QString at = resolutions + QStringLiteral("/%1").arg(i);
        const QString name = readText(&model, at + QStringLiteral("/name"));
        // A resolution name is "WxH". For example, "1920x1080" splits into 1920 and 1080, and the
        // stored sector sizes must then be eight 120s and 67, 68, 67, 68, and so on.
        const QStringList wh = name.split(QLatin1Char('x'));
        QCOMPARE(wh.size(), 2);
        quint16 x[8] = {};
        quint16 y[8] = {};
        // A read with room for exactly 8 values must return 8, so shorter stored lists fail.
        QCOMPARE(model.ReadUIntArrayFromJsonIQ(at + QStringLiteral("/lsc_sect_size_x"), x, 8), 8);
        QCOMPARE(model.ReadUIntArrayFromJsonIQ(at + QStringLiteral("/lsc_sect_size_y"), y, 8), 8);
        const QList<int> expectedX = sectorSizes(wh.at(0).toInt());
        const QList<int> expectedY = sectorSizes(wh.at(1).toInt());
        for (int k = 0; k < 8; ++k) {
            QCOMPARE(int(x[k]), expectedX.at(k));
            QCOMPARE(int(y[k]), expectedY.at(k));
        }
        resNames.append(name);
    }
    quint16 width = 0;
    quint16 height = 0;
    QVERIFY(model.ReadUIntValueFromJsonIQ(QStringLiteral("/sensor_calib/resolution/width"), width));
    QVERIFY(model.ReadUIntValueFromJsonIQ(QStringLiteral("/sensor_calib/resolution/height"), height));
    // The sensor's own resolution must be among the listed ones, written in the same "WxH" form.
    QVERIFY(resNames.contains(QStringLiteral("%1x%2").arg(width).arg(height)));

    QSet<QString> tableNames;
    QSet<QString> tableLights;
    for (int k = 0; k < nTables; ++k) {
        const QString at = tables + QStringLiteral("/%1").arg(k);
        const QString resolution = readText(&model, at + QStringLiteral("/resolution"));
        const QString light = readText(&model, at + QStringLiteral("/illumination"));
        const float vignetting = readFloat(&model, at + QStringLiteral("/vignetting"));
        QVERIFY2(resNames.contains(resolution), qPrintable(resolution));
        // Table names follow "resolution_light_vignetting", with vignetting truncated by int().
        // For example, resolution 1920x1080, light A and vignetting 100 give "1920x1080_A_100".
        const QString name = QStringLiteral("%1_%2_%3").arg(resolution, light).arg(int(vignetting));
        QCOMPARE(readText(&model, at + QStringLiteral("/name")), name);
        tableNames.insert(name);
        tableLights.insert(light);
        for (const char *plane : {"red", "greenR", "greenB", "blue"}) {
            // 289 is 17x17 samples per colour plane. Every sample of all four planes must lie
            // between 512 and 8191.
            quint16 samples[289] = {};
            QCOMPARE(model.ReadUIntArrayFromJsonIQ(at + QStringLiteral("/lsc_samples_%1/uCoeff").arg(QLatin1String(plane)),
                                                   samples, 289),
                     289);
            for (quint16 s : samples)
                QVERIFY(s >= 512 && s <= 8191);
        }
    }

    QSet<QString> lightNames;
    for (int i = 0; i < nLights; ++i) {
        const QString at = lights + QStringLiteral("/%1").arg(i);
        const QString name = readText(&model, at + QStringLiteral("/name"));
        lightNames.insert(name);
        // Starts at 9, which matches neither expected value, so a read that leaves it untouched
        // fails the comparison.
        quint8 usedForCase = 9;
        QVERIFY(model.ReadUIntValueFromJsonIQ(at + QStringLiteral("/usedForCase"), usedForCase));
        // Only the light named GRAY uses case 2; every other light uses 0.
        QCOMPARE(int(usedForCase), name == QLatin1String("GRAY") ? 2 : 0);
        // Each light names between one and five tables.
        const int used = entityCount(&model, at + QStringLiteral("/tableUsed"));
        QVERIFY(used >= 1 && used <= 5);
        for (int j = 0; j < used; ++j) {
            // Each table a light names exists for every resolution.
            const QString tableName = readText(&model, at + QStringLiteral("/tableUsed/%1/name").arg(j));
            // A light's table names omit the resolution and begin with the light's name, as in
            // "A_100". Prefixing each resolution, as in "1920x1080_A_100", must give an existing
            // table.
            QVERIFY2(tableName.startsWith(name + QLatin1Char('_')), qPrintable(tableName));
            for (const QString &resolution : resNames)
                QVERIFY2(tableNames.contains(resolution + QLatin1Char('_') + tableName), qPrintable(tableName));
        }
    }
    // Light names must be unique and must equal exactly the set of illuminations used by tables,
    // so no light lacks tables and no table names an unknown light.
    QCOMPARE(lightNames.size(), nLights);
    QCOMPARE(lightNames, tableLights);
    QVERIFY(lightNames.contains(QStringLiteral("GRAY")));
    QCOMPARE(log.lines(), QStringList());
}

// ---- sensor list, default IQ file, config.ini ------------------------------------

void TestConfigDocs::sensorList_data()
{
    QTest::addColumn<QString>("sensor");
    // The expected sensor-part values of each sensor entry. gainRows counts rows of 7 floats in
    // GainRange.
    QTest::addColumn<uint>("width");
    QTest::addColumn<uint>("height");
    QTest::addColumn<int>("gainRows");
    QTest::addColumn<float>("dcgRatio");

    QTest::newRow("zs2210") << "zs2210" << 1920u << 1080u << 4 << 4.0f;
    QTest::newRow("zs5120") << "zs5120" << 2592u << 1944u << 2 << 1.0f;
    QTest::newRow("zs8000") << "zs8000" << 3840u << 2160u << 3 << 4.0f;
    QTest::newRow("zs1310") << "zs1310" << 1280u << 960u << 1 << 1.0f;
}

// The capture window's road: the sensor part of the UI description, then one entry.
void TestConfigDocs::sensorList()
{
    QFETCH(QString, sensor);
    QFETCH(uint, width);
    QFETCH(uint, height);
    QFETCH(int, gainRows);
    QFETCH(float, dcgRatio);

    // The sensor list must name exactly these four sensors, in this order.
    QCOMPARE(JsonParser::listSensors(repo(kSensorList)),
             (QStringList{QStringLiteral("zs2210"), QStringLiteral("zs5120"), QStringLiteral("zs8000"), QStringLiteral("zs1310")}));

    // Each platform's UI description contributes only its sensor part, then one entry from the
    // list is loaded into it.
    for (const Platform &p : platforms()) {
        IQModel model;
        JsonParser parser(&model);
        MessageLog log;
        QVERIFY(parser.loadSensorCalibUIFile(repo(p.ui)));
        QVERIFY2(parser.loadSensorFromList(repo(kSensorList), sensor), qPrintable(parser.lastError()));

        quint16 w = 0;
        quint16 h = 0;
        QVERIFY(model.ReadUIntValueFromJsonIQ(QStringLiteral("/sensor_calib/resolution/width"), w));
        QVERIFY(model.ReadUIntValueFromJsonIQ(QStringLiteral("/sensor_calib/resolution/height"), h));
        QCOMPARE(uint(w), width);
        QCOMPARE(uint(h), height);
        QCOMPARE(readText(&model, QStringLiteral("/sensor_calib/sensor_name")), sensor);
        QVERIFY(!readText(&model, QStringLiteral("/sensor_calib/Gain2Reg/GainMode")).isEmpty());

        // Room for 15 rows of 7. The read must return exactly gainRows times 7 values.
        float range[105] = {};
        const int n = model.ReadFloatArrayFromJsonIQ(QStringLiteral("/sensor_calib/Gain2Reg/GainRange"), range, 105);
        QCOMPARE(n, gainRows * 7);
        for (int r = 0; r < gainRows; ++r) {
            // Row r starts at index r*7. Index 0 is its lower gain and index 1 its upper gain.
            QVERIFY(range[r * 7] < range[r * 7 + 1]);                    // lower below upper gain
            if (r > 0) {
                QCOMPARE(range[r * 7], range[(r - 1) * 7 + 1]);          // segments join
                // Register ranges rise without overlap: gainReg = g^e * m - offset.
                auto reg = [&range](int row, float gain) {
                    const float *p = range + row * 7;
                    return std::pow(gain, p[4]) * p[2] - p[3];
                };
                // The register at row r's lower gain must not fall below the register at row r-1's
                // upper gain.
                QVERIFY(reg(r, range[r * 7]) >= reg(r - 1, range[(r - 1) * 7 + 1]));
            }
        }
        // The first row must begin at gain 1.
        QCOMPARE(range[0], 1.0f);
        float coeff[4] = {};
        QCOMPARE(model.ReadFloatArrayFromJsonIQ(QStringLiteral("/sensor_calib/Time2Reg/fCoeff"), coeff, 4), 4);
        QCOMPARE(readFloat(&model, QStringLiteral("/sensor_calib/CISDcgSet/Linear/dcg_ratio")), dcgRatio);
        // The high-to-low switch threshold must lie below the low-to-high one.
        QVERIFY(readFloat(&model, QStringLiteral("/sensor_calib/CISDcgSet/Linear/hcg2lcg_gain_th")) <
                readFloat(&model, QStringLiteral("/sensor_calib/CISDcgSet/Linear/lcg2hcg_gain_th")));
        QCOMPARE(log.lines(), QStringList());
    }
}

void TestConfigDocs::sampleSensorIsListed_data()
{
    QTest::addColumn<QString>("platform"); // empty: the default IQ file
    QTest::addColumn<QString>("sensor");
    for (auto it = platforms().cbegin(); it != platforms().cend(); ++it)
        QTest::addRow("%s sample", qPrintable(it.key())) << it.key() << it->sensor;
    QTest::newRow("default IQ") << QString() << "zs2210";
}

// An IQ file's sensor part is the sensor list's entry of its sensor.
void TestConfigDocs::sampleSensorIsListed()
{
    QFETCH(QString, platform);
    QFETCH(QString, sensor);

    // For the default-IQ row the file is parsed here, and defaultIQ owns the tree until the
    // function returns. Sample rows borrow the shared model's loadedIQ document instead.
    const CJsonHelpers::Ptr defaultIQ = platform.isEmpty() ? ModelFixture::parseFile(repo(kDefaultIQ)) : nullptr;
    cJSON *file = platform.isEmpty() ? defaultIQ.get() : sample(platform)->loadedIQ;
    const CJsonHelpers::Ptr list = ModelFixture::parseFile(repo(kSensorList));
    QVERIFY(file && list);
    const cJSON *calib = IQModel::findNode(QStringLiteral("/sensor_calib"), file);
    // A sensor's entry lives under /CIS_List/ followed by its name.
    const cJSON *entry = IQModel::findNode(QStringLiteral("/CIS_List/") + sensor, list.get());
    QVERIFY(calib && entry);
    // cJSON_Compare with case-sensitive set is a deep comparison of both subtrees, so any
    // differing value or key fails.
    QVERIFY(cJSON_Compare(calib, entry, true));
}

// What the IQ file generator does with the default IQ file and the first sensor on the
// template's platform: every member it writes exists with a type its writer takes, and
// the file it saves loads with every module of the platform.
void TestConfigDocs::generatorTemplate()
{
    const QString platform = QStringLiteral("isp21");
    const Platform p = platforms().value(platform);

    IQModel model;
    JsonParser parser(&model);
    QVERIFY(parser.loadUIFile(repo(p.ui)));
    // The default IQ file loads into the isp21 UI description, which is the platform it fits
    // without foreign lines.
    QVERIFY(parser.NewIQ(repo(kDefaultIQ), kFirstScene));
    const QStringList sensors = JsonParser::listSensors(repo(kSensorList));
    QVERIFY(!sensors.isEmpty());

    MessageLog log;
    // The first listed sensor replaces the default IQ file's sensor part. Its resolution must come
    // out as 1920x1080.
    QVERIFY(parser.loadSensorFromList(repo(kSensorList), sensors.first()));
    quint16 width = 0;
    quint16 height = 0;
    QVERIFY(model.ReadUIntValueFromJsonIQ(QStringLiteral("/sensor_calib/resolution/width"), width));
    QVERIFY(model.ReadUIntValueFromJsonIQ(QStringLiteral("/sensor_calib/resolution/height"), height));
    QCOMPARE(width, quint16(1920));
    QCOMPARE(height, quint16(1080));
    // The resolution is written back through the writer, as the generator does, and the writes
    // must succeed.
    QVERIFY(model.WriteUIntValueToJsonIQ(QStringLiteral("/sensor_calib/resolution/width"), width));
    QVERIFY(model.WriteUIntValueToJsonIQ(QStringLiteral("/sensor_calib/resolution/height"), height));

    // From 1920 and 1080 these become eight 120s and 67, 68, 67, 68, 67, 68, 67, 68.
    quint16 x[8];
    quint16 y[8];
    for (int k = 0; k < 8; ++k) {
        x[k] = quint16(sectorSizes(width).at(k));
        y[k] = quint16(sectorSizes(height).at(k));
    }
    const QString res = QStringLiteral("%1x%2").arg(width).arg(height);
    // The resolution list is cut to its last entity, which is then renamed and resized to the
    // sensor's resolution.
    QVERIFY(trimToOne(&model, QStringLiteral("/lsc_v2/common/resolutionAll")));
    QVERIFY(model.WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/name"), res));
    QVERIFY(model.WriteUIntArrayToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/lsc_sect_size_x"), x, 8));
    QVERIFY(model.WriteUIntArrayToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/lsc_sect_size_y"), y, 8));

    // The light and table lists are each cut to one entity and grown by one, leaving two entities
    // for the two lights written below.
    QVERIFY(trimToOne(&model, QStringLiteral("/lsc_v2/alscCoef/illAll")));
    model.getGroupArray(QStringLiteral("/lsc_v2/alscCoef/illAll"))->appendEntity();
    QVERIFY(trimToOne(&model, QStringLiteral("/lsc_v2/tbl/tableAll")));
    model.getGroupArray(QStringLiteral("/lsc_v2/tbl/tableAll"))->appendEntity();

    const float gains[4] = {1, 2, 4, 8};
    // Every coefficient is 1024, which lies inside the 512 to 8191 range lensShadingLists
    // requires.
    const std::vector<quint16> unity(289, 1024);
    struct Light
    {
        const char *name;
        quint32 usedForCase;
        float wbGain[2];
        float vig[4];
        int vignetting;
    };
    // Only GRAY uses case 2, matching the rule lensShadingLists checks. The table names these
    // produce are "A_100" and "GRAY_0", prefixed with the resolution.
    const Light lights[2] = {{"A", 0, {1.5f, 2.0f}, {100, 100, 90, 70}, 100}, {"GRAY", 2, {1.0f, 1.0f}, {90, 60, 25, 0}, 0}};
    for (int i = 0; i < 2; ++i) {
        const Light &l = lights[i];
        const QString at = QStringLiteral("/lsc_v2/alscCoef/illAll/%1").arg(i);
        // The table name without resolution, for example "GRAY_0", which the light's single
        // tableUsed entry refers to.
        const QString used = QStringLiteral("%1_%2").arg(QLatin1String(l.name)).arg(l.vignetting);
        QVERIFY(model.WriteStringValueToJsonIQ(at + QStringLiteral("/name"), QLatin1String(l.name)));
        QVERIFY(model.WriteUIntValueToJsonIQ(at + QStringLiteral("/usedForCase"), l.usedForCase));
        QVERIFY(model.WriteFloatArrayToJsonIQ(at + QStringLiteral("/wbGain"), l.wbGain, 2));
        QVERIFY(model.WriteFloatArrayToJsonIQ(at + QStringLiteral("/gains"), gains, 4));
        QVERIFY(model.WriteFloatArrayToJsonIQ(at + QStringLiteral("/vig"), l.vig, 4));
        // Each light keeps one tableUsed entity, so both lights, including the appended one, refer
        // to exactly one table.
        QVERIFY(trimToOne(&model, at + QStringLiteral("/tableUsed")));
        QVERIFY(model.WriteStringValueToJsonIQ(at + QStringLiteral("/tableUsed/0/name"), used));
    }
    for (int i = 0; i < 2; ++i) {
        const Light &l = lights[i];
        const QString at = QStringLiteral("/lsc_v2/tbl/tableAll/%1").arg(i);
        // The full table name is resolution, light and vignetting, so the second table becomes
        // "1920x1080_GRAY_0", which the reload checks.
        QVERIFY(model.WriteStringValueToJsonIQ(at + QStringLiteral("/name"),
                                               QStringLiteral("%1_%2_%3").arg(res, QLatin1String(l.name)).arg(l.vignetting)));
        QVERIFY(model.WriteStringValueToJsonIQ(at + QStringLiteral("/resolution"), res));
        QVERIFY(model.WriteStringValueToJsonIQ(at + QStringLiteral("/illumination"), QLatin1String(l.name)));
        QVERIFY(model.WriteFloatValueToJsonIQ(at + QStringLiteral("/vignetting"), float(l.vignetting)));
        for (const char *plane : {"red", "greenR", "greenB", "blue"})
            QVERIFY(model.WriteUIntArrayToJsonIQ(at + QStringLiteral("/lsc_samples_%1/uCoeff").arg(QLatin1String(plane)),
                                                 unity.data(), 289));
    }
    // None of the writes above may log a complaint.
    QCOMPARE(log.lines(), QStringList());
    // The appended light's tableUsed list holds exactly one entity after trimming.
    QCOMPARE(entityCount(&model, QStringLiteral("/lsc_v2/alscCoef/illAll/1/tableUsed")), 1);

    const QString saved = mDir.filePath(QStringLiteral("generated_%1.json").arg(platform));
    // Saved into the temporary folder so that the checked-in documents stay untouched.
    QVERIFY2(model.saveIQFile(saved), qPrintable(model.lastError()));

    IQModel reloaded;
    JsonParser reparser(&reloaded);
    QVERIFY(reparser.loadUIFile(repo(p.ui)));
    // Cleared so that only the reload's lines are checked below.
    log.clear();
    QVERIFY(reparser.NewIQ(saved, kFirstScene));
    QSet<QString> named;
    // The saved file must reload with no line besides the top-group lines.
    QCOMPARE(unexpectedLines(log.lines(), reloaded, &named), QStringList());
    QCOMPARE(named, topGroupPaths(reloaded)); // the platform's own modules come from the UI description
    // Both generated tables survive the round trip, and the second one keeps its name.
    QCOMPARE(entityCount(&reloaded, QStringLiteral("/lsc_v2/tbl/tableAll")), 2);
    QCOMPARE(readText(&reloaded, QStringLiteral("/lsc_v2/tbl/tableAll/1/name")), QStringLiteral("1920x1080_GRAY_0"));
    QCOMPARE(readText(&reloaded, QStringLiteral("/sensor_calib/sensor_name")), sensors.first());
}

void TestConfigDocs::configIni_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Each value is read back as a string and compared as text, whatever type the program later
    // converts it to.
    QTest::newRow("first run window off") << "FirstRunConfig/FirstRun" << "0";
    QTest::newRow("platform count") << "PlatformSettings/PlatformCount" << "2";
    QTest::newRow("current platform") << "PlatformSettings/CurrentPlatformIdx" << "0";
    QTest::newRow("board address") << "NetworkConfig/IP" << "127.0.0.1";
    QTest::newRow("board port") << "NetworkConfig/PORT" << "9000";
    QTest::newRow("uv line width") << "UI_Config/AWB_WPC_UV_Line_Width" << "5";
    QTest::newRow("xy line width") << "UI_Config/AWB_WPC_XY_Line_Width" << "5";
    QTest::newRow("uv point size") << "UI_Config/AWB_WPC_UV_Point_Size" << "6";
    QTest::newRow("xy point size") << "UI_Config/AWB_WPC_XY_Point_Size" << "6";
    QTest::newRow("track point size") << "UI_Config/AWB_WPC_Track_Point_Size" << "12";
}

void TestConfigDocs::configIni()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    // Opens the checked-in ini file read-only. status() must report no parse or access error.
    QSettings settings(repo(kConfigIni), QSettings::IniFormat);
    QCOMPARE(settings.status(), QSettings::NoError);
    QVERIFY2(settings.contains(key), qPrintable(key));
    // QSettings returns an ini value as a string unless it is converted, so the text must match
    // exactly.
    QCOMPARE(settings.value(key).toString(), value);
}

// Each platform names a UI description (relative to the working directory, the
// repository root) that loads and has its own scene kind; one platform per kind.
void TestConfigDocs::platformsOfConfigIni()
{
    QSettings settings(repo(kConfigIni), QSettings::IniFormat);
    // The file must list two platforms, and the current index must address one of them.
    const int count = settings.value(QStringLiteral("PlatformSettings/PlatformCount")).toInt();
    QCOMPARE(count, 2);
    const int current = settings.value(QStringLiteral("PlatformSettings/CurrentPlatformIdx")).toInt();
    QVERIFY(current >= 0 && current < count);

    QStringList names;
    QStringList sceneKeys;
    for (int d = 0; d < count; ++d) {
        // PlatformSettings/Platform<d> names the ini group that holds that platform's Name and
        // UIFilePath.
        const QString group = settings.value(QStringLiteral("PlatformSettings/Platform%1").arg(d)).toString();
        QVERIFY(!group.isEmpty());
        const QString name = settings.value(group + QStringLiteral("/Name")).toString();
        const QString path = settings.value(group + QStringLiteral("/UIFilePath")).toString();
        QVERIFY(!name.isEmpty());
        // The path must be relative and must exist under the source tree.
        QVERIFY2(QFileInfo(path).isRelative(), qPrintable(path));
        QVERIFY2(QFileInfo::exists(repo(path)), qPrintable(path));
        names.append(name);

        IQModel model;
        JsonParser parser(&model);
        QVERIFY(parser.loadUIFile(repo(path)));
        // Collected and, after sorting, compared with both scene keys, so each scene kind appears
        // exactly once.
        sceneKeys.append(QString::fromUtf8(model.rootGroup->root->string));
        // The UI description must also yield a non-empty enum table.
        QVERIFY(!JsonParser::parseEnumTable(repo(path)).isEmpty());
    }
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), count); // a repeated name would hide a platform
    sceneKeys.sort();
    QCOMPARE(sceneKeys, (QStringList{QStringLiteral("scene_isp20"), QStringLiteral("scene_isp21")}));
}

// ---- layout --------------------------------------------------------------------

void TestConfigDocs::documentsAreInTheSavedLayout_data()
{
    QTest::addColumn<QString>("file");
    // The UI descriptions, both samples, the default IQ file and the sensor list, each a row named
    // by its path.
    for (const QString &f : {QStringLiteral("config/ui/ui_isp21.json"), QStringLiteral("config/ui/ui_isp20.json"),
                             QStringLiteral("config/iq/zs2210_isp21.json"), QStringLiteral("config/iq/zs5120_isp20.json"),
                             kDefaultIQ, kSensorList})
        QTest::newRow(qPrintable(f)) << f;
}

void TestConfigDocs::documentsAreInTheSavedLayout()
{
    // The program writes documents with the JSON library's formatted printer; the
    // samples are in the same layout, byte for byte.
    QFETCH(QString, file);
    const QByteArray bytes = ModelFixture::readAll(repo(file));
    QVERIFY(!bytes.isEmpty());
    // Parsed with an explicit length, so the buffer does not need a terminating null.
    CJsonHelpers::Ptr doc(cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size())));
    QVERIFY(doc);
    // Printing the parsed tree must reproduce the file byte for byte. Any whitespace or ordering
    // change made outside the program fails here.
    QVERIFY(CJsonHelpers::print(doc.get()) == bytes);
}

void TestConfigDocs::saveChangesOnlyTheEditedLine_data()
{
    QTest::addColumn<QString>("platform");
    for (auto it = platforms().cbegin(); it != platforms().cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

void TestConfigDocs::saveChangesOnlyTheEditedLine()
{
    QFETCH(QString, platform);
    const Platform p = platforms().value(platform);
    // A private load rather than the shared sample, so the edits below cannot reach other tests.
    Loaded loaded;
    QVERIFY(loaded.parser.loadUIFile(repo(p.ui)));
    QVERIFY(loaded.parser.NewIQ(repo(p.iq), kFirstScene));
    const QString out = mDir.filePath(platform + QStringLiteral("-saved.json"));
    // Saving an unedited load must reproduce the source file exactly.
    QVERIFY2(loaded.model.saveIQFile(out), qPrintable(loaded.model.lastError()));
    const QByteArray source = ModelFixture::readAll(repo(p.iq));
    QVERIFY(ModelFixture::readAll(out) == source); // nothing changed, nothing differs

    // One scalar edited: one line differs.
    IQElement *edited = nullptr;
    // Picks the first unsigned, non-array element outside /sensor_calib in walk order.
    walkModel(&loaded.model, [&](IQObject *object) {
        if (!edited && object->isElement() && !object->attr.isArray()
            && static_cast<IQElement *>(object)->kind() == IQElement::Kind::Unsigned
            && !object->fullPath.startsWith(QLatin1String("/sensor_calib")))
            edited = static_cast<IQElement *>(object);
    });
    QVERIFY(edited);
    // Always changes the value: 1 becomes 2, and anything else becomes 1.
    edited->setUIntValue(edited->uintValue() == 1 ? 2 : 1);
    QVERIFY(loaded.model.saveIQFile(out));
    // Lines are compared by position, so the count must match and exactly one line may differ.
    const QList<QByteArray> before = source.split('\n');
    const QList<QByteArray> after = ModelFixture::readAll(out).split('\n');
    QCOMPARE(after.size(), before.size());
    int differing = 0;
    for (int i = 0; i < before.size(); ++i)
        differing += before.at(i) != after.at(i);
    QCOMPARE(differing, 1);

    // A set of edits of other kinds (a real, one value of a real table, a signed value)
    // changes one line each, and the saved file loads back with exactly those values.
    IQElement *real = nullptr, *table = nullptr, *signedValue = nullptr;
    // Picks the first real scalar, the first fixed real array with more than two values and the
    // first signed scalar, all outside /sensor_calib and in walk order.
    walkModel(&loaded.model, [&](IQObject *object) {
        if (!object->isElement() || object->fullPath.startsWith(QLatin1String("/sensor_calib")))
            return;
        auto *e = static_cast<IQElement *>(object);
        // The else-if chain means one element can fill only one of the three slots.
        if (e->kind() == IQElement::Kind::Real && !e->attr.isArray() && !e->attr.isDynamic() && !real)
            real = e;
        else if (e->kind() == IQElement::Kind::Real && e->attr.isArray() && !e->attr.isDynamic() && !table
                 && e->doubleArray().size() > 2)
            table = e;
        else if (e->kind() == IQElement::Kind::Signed && !e->attr.isArray() && !signedValue)
            signedValue = e;
    });
    QVERIFY(real && table && signedValue);
    // The new value always differs from the current one. Both candidates are exact binary
    // fractions, so they print and read back unchanged.
    const double realValue = real->doubleValue() == 0.5 ? 0.25 : 0.5;
    real->setDoubleValue(realValue);
    std::vector<double> tableValues = table->doubleArray();
    // The array has more than two values, so index 1 exists. Only that value changes, and one line
    // is expected to change.
    tableValues[1] = tableValues[1] == 0.5 ? 0.25 : 0.5;
    table->setDoubleArray(tableValues);
    const int signedNew = signedValue->intValue() == 0 ? 1 : 0;
    signedValue->setIntValue(signedNew);
    // Saved from the same model, so the earlier unsigned edit is still present and the expected
    // count is four lines.
    QVERIFY(loaded.model.saveIQFile(out));
    const QList<QByteArray> edited4 = ModelFixture::readAll(out).split('\n');
    QCOMPARE(edited4.size(), before.size());
    differing = 0;
    for (int i = 0; i < before.size(); ++i)
        differing += before.at(i) != edited4.at(i);
    QCOMPARE(differing, 4);

    Loaded reloaded;
    QVERIFY(reloaded.parser.loadUIFile(repo(p.ui)));
    QVERIFY(reloaded.parser.NewIQ(out, kFirstScene));
    // Each edited member is looked up by path in a fresh load of the saved file and must hold the
    // new value.
    QCOMPARE(reloaded.model.getElement(edited->fullPath)->uintValue(), edited->uintValue());
    QCOMPARE(reloaded.model.getElement(real->fullPath)->doubleValue(), realValue);
    QCOMPARE(reloaded.model.getElement(table->fullPath)->doubleArray(), tableValues);
    QCOMPARE(reloaded.model.getElement(signedValue->fullPath)->intValue(), signedNew);
}

// Builds a main function with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestConfigDocs)
#include "tst_configdocs.moc"
