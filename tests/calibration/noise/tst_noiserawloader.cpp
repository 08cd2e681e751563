// The per-ISO raw loader of the noise pages on temporary folders: the three layouts,
// sensor-mode detection, renaming of captured raws and what happens when it cannot.
#include "NoiseRawLoader.h"
#include "RawNames.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// Tag of the Bayer page as it appears inside its log lines; info() builds that page's INFO lines
// from it, while lines of the luma page spell out their own "YNR & MFNR" tag.
const char *const kTag = "GIC & Bayer NR";

// Thirteen ISOs, each double the last, from 50 up to 50 << 12 = 204800. A value such as 150 or 300
// is not among them, which is why a 3.0x or 6.0x gain never loads.
QVector<int> standardIsos()
{
    QVector<int> isos;
    for (int k = 0; k < 13; ++k)
        isos << (50 << k);
    return isos;
}

// Creates any missing parent folders first, so a path inside an ISO sub-folder works too. Returns
// true only when the file opened and every byte of content was written; tests wrap it in QVERIFY.
bool touch(const QString &path, const QByteArray &content = QByteArray("raw"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Creates the sub-folder even when files is zero, which is how a test gets an empty ISO folder.
// The files are frame_0.raw, frame_1.raw and so on, so a sorted listing starts at frame_0.
void makeIsoFolder(const QTemporaryDir &dir, const QString &name, int files)
{
    QVERIFY(QDir(dir.path()).mkpath(name));
    for (int i = 0; i < files; ++i)
        QVERIFY(touch(dir.filePath(name + QStringLiteral("/frame_%1.raw").arg(i))));
}

// A captured raw name of the given light, gain and mode.
QString capturedName(const QString &light, const QString &gain, const QString &mode, int index)
{
    // The index is appended to the fixed time digits, so frames of one light, gain and mode differ
    // only in their last field: index 3 ends in "_202401003.raw". The gain text must carry its
    // decimal point, as in "2.0", since the name adds the x.
    return QStringLiteral("derad_s5k_%1_1920_1080_12bpp_%2x_0.01s_%3_normL_single_2024010%4.raw")
        .arg(light, gain, mode)
        .arg(index);
}

// The light sources of the sample IQ file, as the window reads them.
AwbV21CalibPara awbFromSampleIq()
{
    // Zeroing first means that when the IQ file cannot be read, every light is empty and lightNum
    // stays 0; tests that depend on the lights check lightNum > 0.
    AwbV21CalibPara awb;
    std::memset(&awb, 0, sizeof awb);
    QFile f(QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json"));
    if (!f.open(QIODevice::ReadOnly))
        return awb;
    // Takes the first main_scene and its first sub_scene; a missing key yields an empty object, so
    // the light list comes out empty instead of failing.
    const QJsonObject scene = QJsonDocument::fromJson(f.readAll())
                                  .object()["main_scene"].toArray()[0].toObject()["sub_scene"].toArray()[0]
                                  .toObject()["scene_isp21"].toObject();
    const QJsonArray lights = scene["wb_v21"].toObject()["autoPara"].toObject()["lightSources"].toArray();
    // Reads at most AwbLimits::kLights lights, however many the file lists.
    for (int i = 0; i < lights.size() && i < AwbLimits::kLights; ++i) {
        const QJsonObject light = lights[i].toObject();
        // qstrncpy cuts an overlong name at kNameSize and keeps it terminated, so standardGains
        // can compare it as a C string.
        qstrncpy(awb.lightSources[i].name, light["name"].toString().toLatin1().constData(), AwbLimits::kNameSize);
        const QJsonArray gains = light["standardGainValue"].toArray();
        // All four gains of each light are copied; standardGains returns index 0 as R and index 3
        // as B, which the normalised names carry.
        for (int c = 0; c < 4; ++c)
            awb.lightSources[i].standardGainValue[c] = float(gains[c].toDouble());
        // Counts the lights copied so far, so after the loop it equals the number actually filled
        // in.
        awb.lightNum = uint8_t(i + 1);
    }
    return awb;
}

// Every request offers the same standard ISO list. A null awb leaves the loader without light
// gains, which the sub-folder and refusal tests never need.
NoiseRawLoadRequest request(const QString &folder, int pattern = 2, const AwbV21CalibPara *awb = nullptr)
{
    NoiseRawLoadRequest r;
    r.folder = folder;
    r.bayerPattern = pattern;
    r.standardIsos = standardIsos();
    r.awb = awb;
    return r;
}

// The expected wording of a Bayer-page INFO line, for example "->INFO(GIC & Bayer NR): Raw Image
// loaded successfully.".
QString info(const QString &text)
{
    return QStringLiteral("->INFO(%1): %2").arg(QLatin1String(kTag), text);
}

} // namespace

// Each slot builds its own QTemporaryDir, which is deleted with its contents when the slot
// returns, so no test sees another's files.
class TestNoiseRawLoader : public QObject
{
    Q_OBJECT

private slots:
    void isoSubFolders();
    void isoSubFoldersYnrMessages();
    void emptyFolderIsAbnormal();
    void flatPatternNames_data();
    void flatPatternNames();
    void capturedNamesAreNormalised();
    void unknownLightUsesUnitGains();
    void framesDifferingOnlyInTimeAllLoad();
    void impossibleRenameLeavesEveryName_data();
    void impossibleRenameLeavesEveryName();
    void nothingLoadedSaysWhy();
    void renamedFolderReloadsAsFlatNames();
    void flatFolderIsReadIsoByIso_data();
    void flatFolderIsReadIsoByIso();
    void sensorModeComesFromTheLoadedFrames_data();
    void sensorModeComesFromTheLoadedFrames();
};

// Only the 50 and 100 folders hold exactly four raws. 200 has three, 400 has five, 800 is empty,
// 150 is not a standard ISO and abc is not a number, so each of them adds one INFO line instead of
// loading.
void TestNoiseRawLoader::isoSubFolders()
{
    QTemporaryDir dir;
    makeIsoFolder(dir, "100", 4);
    makeIsoFolder(dir, "50", 4);
    makeIsoFolder(dir, "200", 3);
    makeIsoFolder(dir, "400", 5);
    makeIsoFolder(dir, "800", 0);
    makeIsoFolder(dir, "abc", 4);
    makeIsoFolder(dir, "150", 4);
    const NoiseRawLoadResult r = NoiseRawLoader(NoiseRawLoader::BayerNr).load(request(dir.path()));
    QVERIFY(r.finished);
    // isoList comes out ascending, although 100 was created before 50.
    QCOMPARE(r.isoList, QVector<int>({50, 100}));
    QCOMPARE(r.rawFiles.value(50).size(), 4);
    QCOMPARE(r.rawFiles.value(100).first(), QDir(dir.filePath("100")).absoluteFilePath("frame_0.raw"));
    // Four rows for each loaded ISO: 2 × 4 = 8.
    QCOMPARE(r.rows.size(), 8);
    QCOMPARE(r.rows.first().iso, QStringLiteral("50"));
    // rawTag is the file name without its .raw extension.
    QCOMPARE(r.rows.first().rawTag, QStringLiteral("frame_0"));
    QCOMPARE(r.sensorMode, std::optional<int>(0)); // frames that state no mode are no hcg frames
    // The expected lines follow ascending folder number, not creation order, and the non-numeric
    // abc folder is reported as the 0 folder.
    QCOMPARE(r.log, QStringList({
                        info("The 0 folder is not a standard ISO!"),
                        info("The 150 folder is not a standard ISO!"),
                        info("The number of raw files int the 200 folder does not match!"),
                        info("The number of raw files int the 400 folder does not match!"),
                        info("The 800 folder empty!"),
                        info("Raw Image loaded successfully."),
                    }));
}

// The luma page applies the same four-file rule, so 50 with three files is skipped. Its lines
// carry the "YNR & MFNR" tag and their own wording.
void TestNoiseRawLoader::isoSubFoldersYnrMessages()
{
    QTemporaryDir dir;
    makeIsoFolder(dir, "50", 3);
    makeIsoFolder(dir, "100", 4);
    const NoiseRawLoadResult r = NoiseRawLoader(NoiseRawLoader::Ynr).load(request(dir.path()));
    QVERIFY(r.finished);
    QCOMPARE(r.isoList, QVector<int>({100}));
    QCOMPARE(r.sensorMode, std::optional<int>(0));
    QCOMPARE(r.log, QStringList({"->INFO(YNR & MFNR): The number of raw files in the 50 folder does not match!",
                                 "->INFO(YNR & MFNR): Raw Image loaded successfully."}));
}

// A folder holding neither ISO sub-folders nor raws is refused with a single ERROR line, and
// finished stays false.
void TestNoiseRawLoader::emptyFolderIsAbnormal()
{
    QTemporaryDir dir;
    const NoiseRawLoadResult r = NoiseRawLoader(NoiseRawLoader::BayerNr).load(request(dir.path()));
    QVERIFY(!r.finished);
    QCOMPARE(r.log, QStringList({"->ERROR(GIC & Bayer NR): File path is abnormal!"}));
}

void TestNoiseRawLoader::flatPatternNames_data()
{
    QTest::addColumn<QStringList>("modes");  // the gain modes of the files
    QTest::addColumn<int>("expectedMode");   // -1: the load is refused
    QTest::newRow("lcg") << QStringList{"lcg"} << 0;
    QTest::newRow("hcg") << QStringList{"hcg"} << 1;
    // Four files cycle through three modes (lcg, hcg, normal, lcg), so the one ISO mixes all three
    // kinds and the load is refused.
    QTest::newRow("all three") << QStringList{"lcg", "hcg", "normal"} << -1;
}

// The flat names carry pattern and ISO after width, height and bits; the request asks for pattern
// 2.
void TestNoiseRawLoader::flatPatternNames()
{
    QFETCH(QStringList, modes);
    QFETCH(int, expectedMode);
    QTemporaryDir dir;
    // ISO 100 of pattern 2: four files; ISO 200: three (skipped silently); ISO 400 of
    // another pattern: not ours.
    for (int i = 0; i < 4; ++i)
        QVERIFY(touch(dir.filePath(QStringLiteral("1x%1_1920_1080_12_2_100_10_%2_2048_1024_1024.raw")
                                       .arg(modes.value(i % modes.size()))
                                       .arg(1990 + i))));
    // Three files at ISO 200 are one short of four, so that ISO is dropped without any log line of
    // its own.
    for (int i = 0; i < 3; ++i)
        QVERIFY(touch(dir.filePath(QStringLiteral("4x%1_1920_1080_12_2_200_10_%2_2048_1024_1024.raw")
                                       .arg(modes.first())
                                       .arg(1990 + i))));
    // These names carry pattern 0 while the request asks for 2, so ISO 400 is ignored even with
    // four files.
    for (int i = 0; i < 4; ++i)
        QVERIFY(touch(dir.filePath(QStringLiteral("8x%1_1920_1080_12_0_400_10_%2_2048_1024_1024.raw")
                                       .arg(modes.first())
                                       .arg(1990 + i))));
    const NoiseRawLoadResult r = NoiseRawLoader(NoiseRawLoader::BayerNr).load(request(dir.path(), 2));
    if (expectedMode < 0) {
        QVERIFY(!r.finished);
        QVERIFY(r.isoList.isEmpty());
        // On refusal isoList is empty and only this ERROR line is logged; its tag is followed by a
        // space before the colon, unlike the other ERROR lines.
        QCOMPARE(r.log, QStringList({"->ERROR(GIC & Bayer NR) : File is abnormaly!"}));
        return;
    }
    QVERIFY(r.finished);
    QCOMPARE(r.sensorMode, std::optional<int>(expectedMode));
    // Only ISO 100 loads: 200 is short one file and 400 belongs to another pattern.
    QCOMPARE(r.isoList, QVector<int>({100}));
    QCOMPARE(r.rawFiles.value(100).size(), 4);
    // The first path is the file with the lowest time field, 1990.
    QVERIFY(r.rawFiles.value(100).first().endsWith(QStringLiteral("_1990_2048_1024_1024.raw")));
    QCOMPARE(r.log, QStringList({info("Raw Image loaded successfully.")}));
}

// Gain 2.0x maps to ISO 100 and the prefix 2x. Exposures 0.01 to 0.04 s become 10 to 40 ms in the
// field after the ISO, so the four names already differ and need no frame index.
void TestNoiseRawLoader::capturedNamesAreNormalised()
{
    QTemporaryDir dir;
    const AwbV21CalibPara awb = awbFromSampleIq();
    // Without the sample IQ's lights the D65 gains could not appear in the names below.
    QVERIFY(awb.lightNum > 0);
    // four exposures: 10, 20, 30 and 40 ms
    for (int i = 0; i < 4; ++i)
        QVERIFY(touch(dir.filePath(
            QStringLiteral("derad_s5k_D65_1920_1080_12bpp_2.0x_0.0%1s_lcg_normL_single_20240101.raw").arg(i + 1))));
    const NoiseRawLoadResult r = NoiseRawLoader(NoiseRawLoader::BayerNr).load(request(dir.path(), 2, &awb));
    QVERIFY(r.finished);
    QCOMPARE(r.sensorMode, std::optional<int>(0));
    QCOMPARE(r.isoList, QVector<int>({100}));
    // D65's standard gains of the sample IQ: R 1.947 -> 1994, B 1.452 -> 1487
    QStringList expected;
    // Pattern 2 from the request lands in the name. The two gains are the standard gains × 1024,
    // rounded: 1.947 × 1024 = 1993.7 gives 1994, and 1.452 × 1024 = 1486.8 gives 1487.
    for (int i = 0; i < 4; ++i)
        expected << QStringLiteral("2xnormLsinglelcg_1920_1080_12_2_100_%1_1994_1487_1024_1024.raw").arg(10 * (i + 1));
    // Only the renamed files remain in the folder; no captured name is left beside them.
    QCOMPARE(QDir(dir.path()).entryList({"*.raw"}, QDir::Files, QDir::Name), expected);
    QStringList paths;
    for (const QString &name : expected)
        paths << QDir(dir.path()).absoluteFilePath(name);
    // rawFiles points at the new names, in name order.
    QCOMPARE(r.rawFiles.value(100), paths);
    QCOMPARE(r.rows.size(), 4);
    QCOMPARE(r.rows.at(3).rawTag, fileBaseName(expected.at(3)));
    QCOMPARE(r.log, QStringList({info("Raw Image loaded successfully.")}));
}

// standardGains looks a light up by name, and a name that matches no light yields gains of 1.0.
void TestNoiseRawLoader::unknownLightUsesUnitGains()
{
    const AwbV21CalibPara awb = awbFromSampleIq();
    float gains[4] = {0, 0, 0, 0};
    NoiseRawLoader::standardGains(&awb, QStringLiteral("D65"), gains);
    QCOMPARE(gains[0], 1.947f);
    QCOMPARE(gains[3], 1.452f);
    // Matching is case-sensitive, so "d65" finds nothing and falls back to 1.0.
    NoiseRawLoader::standardGains(&awb, QStringLiteral("d65"), gains); // exact names only
    QCOMPARE(gains[0], 1.0f);
    QTemporaryDir dir;
    // The XYZ file exists but is never loaded; the rest builds the name directly from its base
    // name.
    const QString name = capturedName("XYZ", "1.0", "hcg", 0);
    QVERIFY(touch(dir.filePath(name)));
    float unit[4] = {1, 1, 1, 1};
    // Gain 1.0x gives ISO 50 and prefix 1x, 0.01 s gives 10, pattern 3 is passed in, and each unit
    // gain of 1.0 becomes 1024. A single name gets no _f index.
    QCOMPARE(makeNormalizedRawName(fileBaseName(name), 3, unit),
             QStringLiteral("1xnormLsinglehcg_1920_1080_12_3_50_10_1024_1024_1024_1024.raw"));
}

// Each file holds its gain and index as content, so after renaming the test can tell which
// captured frame ended up under which name.
void TestNoiseRawLoader::framesDifferingOnlyInTimeAllLoad()
{
    // as the capture tool writes them: four frames per gain, only the time differs
    QTemporaryDir dir;
    const AwbV21CalibPara awb = awbFromSampleIq();
    for (const char *gain : {"1.0", "2.0"})
        for (int i = 0; i < 4; ++i)
            QVERIFY(touch(dir.filePath(capturedName("A", gain, "lcg", i)), QByteArray(gain) + char('0' + i)));
    const NoiseRawLoader loader(NoiseRawLoader::BayerNr);
    // Pattern 0 with light A. Gains 1.0 and 2.0 map to ISOs 50 and 100.
    const NoiseRawLoadResult r = loader.load(request(dir.path(), 0, &awb));
    QVERIFY(r.finished);
    QCOMPARE(r.isoList, QVector<int>({50, 100}));
    QCOMPARE(r.log, QStringList({info("Raw Image loaded successfully.")}));
    QStringList expected;
    for (int i = 1; i <= 4; ++i)
        expected << QStringLiteral("1xnormLsinglelcg_f%1_1920_1080_12_0_50_10_1180_2527_1024_1024.raw").arg(i);
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << QDir(dir.path()).absoluteFilePath(expected.at(i));
        // each frame keeps its place: the i-th captured frame is f(i + 1)
        QFile f(paths.last());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("1.0") + char('0' + i));
    }
    QCOMPARE(r.rawFiles.value(50), paths);
    QCOMPARE(r.rows.at(1).rawTag, fileBaseName(expected.at(1)));
    QCOMPARE(r.rawFiles.value(100).size(), 4);
    // No captured name survives a successful load.
    QVERIFY(QDir(dir.path()).entryList({"derad_*"}, QDir::Files).isEmpty());

    // the renamed folder reads back as flat names with the same frames
    const NoiseRawLoadResult again = loader.load(request(dir.path(), 0, &awb));
    QCOMPARE(again.isoList, r.isoList);
    QCOMPARE(again.rawFiles, r.rawFiles);
}

void TestNoiseRawLoader::impossibleRenameLeavesEveryName_data()
{
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("line");
    // Captured frame 2 of gain 2.0 would become _f3 of ISO 100, and a file of that name is created
    // beforehand with other content.
    QTest::newRow("a target of the second ISO exists")
        << "existing"
        << "->ERROR(GIC & Bayer NR): Can not rename " + capturedName("A", "2.0", "lcg", 2)
               + " to 2xnormLsinglelcg_f3_1920_1080_12_0_100_10_1180_2527_1024_1024.raw: that file exists already. "
                 "No file was renamed.";
    // A sensor name holding underscores whose captured name also lacks its trailing fields cannot
    // be split into fields.
    QTest::newRow("a name of an underscored sensor without its last fields")
        << "underscored sensor"
        << "->ERROR(GIC & Bayer NR): Can not rename derad_ab_c_d_e_A_1920_1080_12bpp_2.0x_0.01s_lcg_normL.raw: it is "
           "not a captured raw file name. No file was renamed.";
    // A captured prefix followed by too few fields to read.
    QTest::newRow("a captured name without its fields")
        << "unreadable"
        << "->ERROR(GIC & Bayer NR): Can not rename derad_s5k_A_2.0x_9.raw: it is not a captured raw file name. No "
           "file was renamed.";
}

// Whatever the spoil, the whole load is refused and the folder listing stays exactly as it was.
// ISO 50's four good frames are not renamed either, so the name checks cover every file before the
// first rename.
void TestNoiseRawLoader::impossibleRenameLeavesEveryName()
{
    QFETCH(QString, spoil);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const AwbV21CalibPara awb = awbFromSampleIq();
    // For the two unreadable spoils, gain 2.0 gets only three good frames, which the spoiled file
    // joins; for "existing" both gains get four.
    for (const char *gain : {"1.0", "2.0"})
        for (int i = 0; i < (spoil != "existing" && QByteArray(gain) == "2.0" ? 3 : 4); ++i)
            QVERIFY(touch(dir.filePath(capturedName("A", gain, "lcg", i))));
    if (spoil == "existing")
        QVERIFY(touch(dir.filePath("2xnormLsinglelcg_f3_1920_1080_12_0_100_10_1180_2527_1024_1024.raw"), "other"));
    else if (spoil == "underscored sensor") // read from its end, "lcg" would be the time
        QVERIFY(touch(dir.filePath("derad_ab_c_d_e_A_1920_1080_12bpp_2.0x_0.01s_lcg_normL.raw")));
    else
        QVERIFY(touch(dir.filePath("derad_s5k_A_2.0x_9.raw")));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    const NoiseRawLoadResult r = NoiseRawLoader(NoiseRawLoader::BayerNr).load(request(dir.path(), 0, &awb));
    QVERIFY(!r.finished);
    QVERIFY(r.isoList.isEmpty() && r.rawFiles.isEmpty() && r.rows.isEmpty());
    QVERIFY(!r.sensorMode.has_value());
    QCOMPARE(r.log, QStringList({line}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
}

// When no ISO has four files the load ends with an ERROR line explaining that. In the sub-folder
// layout it follows the per-folder INFO line.
void TestNoiseRawLoader::nothingLoadedSaysWhy()
{
    QTemporaryDir dir;
    makeIsoFolder(dir, "50", 3);
    const NoiseRawLoadResult sub = NoiseRawLoader(NoiseRawLoader::Ynr).load(request(dir.path()));
    QVERIFY(!sub.finished);
    QVERIFY(!sub.sensorMode.has_value());
    QCOMPARE(sub.log, QStringList({"->INFO(YNR & MFNR): The number of raw files in the 50 folder does not match!",
                                   "->ERROR(YNR & MFNR): No ISO was loaded: no standard ISO has exactly 4 raw files."}));
    QTemporaryDir flat;
    for (int i = 0; i < 3; ++i)
        QVERIFY(touch(flat.filePath(capturedName("A", "1.0", "hcg", i))));
    // Three captured frames of one gain give no INFO line of their own, only the ERROR line. No
    // awb is passed, and the count rule alone decides the result.
    const NoiseRawLoadResult captured = NoiseRawLoader(NoiseRawLoader::BayerNr).load(request(flat.path()));
    QVERIFY(!captured.finished);
    QVERIFY(!captured.sensorMode.has_value());
    QCOMPARE(captured.log,
             QStringList({"->ERROR(GIC & Bayer NR): No ISO was loaded: no standard ISO has exactly 4 raw files."}));
}

// Gain 4.0x gives ISO 200 and hcg gives sensor mode 1. The request uses pattern 1, which appears
// in the name.
void TestNoiseRawLoader::renamedFolderReloadsAsFlatNames()
{
    QTemporaryDir dir;
    const AwbV21CalibPara awb = awbFromSampleIq();
    // distinct exposures give distinct normalised names
    for (int i = 0; i < 4; ++i)
        QVERIFY(touch(dir.filePath(
            QStringLiteral("derad_s5k_D65_1920_1080_12bpp_4.0x_0.0%1s_hcg_normL_single_20240101.raw").arg(i + 1))));
    const NoiseRawLoader loader(NoiseRawLoader::BayerNr);
    const NoiseRawLoadResult first = loader.load(request(dir.path(), 1, &awb));
    QCOMPARE(first.isoList, QVector<int>({200}));
    QCOMPARE(first.sensorMode, std::optional<int>(1));
    // The first row is the 10 ms frame. Its exposure differs from the others, so the name has no
    // _f index.
    QCOMPARE(first.rows.first().rawTag, QStringLiteral("4xnormLsinglehcg_1920_1080_12_1_200_10_1994_1487_1024_1024"));
    for (const QString &path : first.rawFiles.value(200))
        QVERIFY(QFile::exists(path));
    QVERIFY(QDir(dir.path()).entryList({"derad_*"}, QDir::Files).isEmpty());

    // The second load must take the renamed files as they are, with the same paths and the same
    // mode.
    const NoiseRawLoadResult second = loader.load(request(dir.path(), 1, &awb));
    QCOMPARE(second.isoList, QVector<int>({200}));
    QCOMPARE(second.rawFiles.value(200), first.rawFiles.value(200));
    QCOMPARE(second.sensorMode, std::optional<int>(1));
}

// A frame as the capture tool names it, at the README walk-through's settings (light D65,
// exposure 0.010 s, "normL", single frames; only the time differs within a gain).
QString walkThroughName(const QString &sensor, const QString &gain, int frame, const QString &mode)
{
    // The time field is "1020", then the gain without its point, then the frame: gain "2.0", frame
    // 3 gives "_single_1020203.raw". Frames of different gains therefore never share a time.
    return QStringLiteral("derad_%1_D65_48_32_10bpp_%2x_0.010s_%3_normL_single_1020%4%5.raw")
        .arg(sensor, gain, mode, QString(gain).remove(QLatin1Char('.')))
        .arg(frame);
}

// The name the loader gives the frame-th frame (from 1) of a gain of four such frames,
// Bayer pattern 0 (D65 of the sample IQ: R 1994, B 1487).
QString walkThroughTarget(int iso, int frame, const QString &mode)
{
    // Example: ISO 200, frame 2, hcg gives
    // "4xnormLsinglehcg_f2_48_32_10_0_200_10_1994_1487_1024_1024.raw". The prefix is iso / 50.
    return QStringLiteral("%1xnormLsingle%2_f%3_48_32_10_0_%4_10_1994_1487_1024_1024.raw")
        .arg(iso / 50)
        .arg(mode)
        .arg(frame)
        .arg(iso);
}

void TestNoiseRawLoader::flatFolderIsReadIsoByIso_data()
{
    // A flat folder: captured frames per gain text ("gain:count"), and frames per ISO that
    // have their normalised names already ("iso:count").
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<QString>("mode");           // the conversion-gain mode of every frame
    QTest::addColumn<QStringList>("captured");
    QTest::addColumn<QStringList>("normalised");
    QTest::addColumn<QVector<int>>("isos");      // loaded by every load
    QTest::addColumn<QStringList>("keptGains");  // captured frames named in the info line
    // Gains 1 to 4 give ISOs 50, 100, 150 and 200. 150 is not standard, so only the 3.0x frames
    // keep their captured names and are listed.
    const QStringList walkThrough{"1.0:4", "2.0:4", "3.0:4", "4.0:4"};
    QTest::newRow("walk-through: gains 1 to 4, four frames each")
        << "zs2210" << "lcg" << walkThrough << QStringList{} << QVector<int>{50, 100, 200} << QStringList{"3.0"};
    // The sensor name itself contains underscores, so fields cannot be counted from the start of
    // the name.
    QTest::newRow("a sensor name with three underscores")
        << "ab_c_d_e" << "lcg" << walkThrough << QStringList{} << QVector<int>{50, 100, 200} << QStringList{"3.0"};
    // Part of the sensor name looks like a gain field; the result must match the plain sensor
    // case.
    QTest::newRow("a sensor name that ends like a gain")
        << "ab_2.0x" << "lcg" << walkThrough << QStringList{} << QVector<int>{50, 100, 200} << QStringList{"3.0"};
    // 4.0x gives ISO 200 and is renamed, while ISOs 50 and 100 already have normalised frames.
    // 0.5x gives ISO 25, which is not standard, so those frames are kept and listed.
    QTest::newRow("captured gains beside renamed ones")
        << "zs2210" << "lcg" << QStringList{"4.0:4", "0.5:4"} << QStringList{"50:4", "100:4"}
        << QVector<int>{50, 100, 200} << QStringList{"0.5"};
    // Five frames at 1.0x (ISO 50) fail the four-file rule. They are neither loaded nor named in
    // the INFO line, which lists only non-standard gains.
    QTest::newRow("five captured frames at one ISO")
        << "zs2210" << "lcg" << QStringList{"1.0:5", "2.0:4"} << QStringList{} << QVector<int>{100} << QStringList{};
    QTest::newRow("five renamed frames at one ISO")
        << "zs2210" << "lcg" << QStringList{} << QStringList{"50:5", "100:4"} << QVector<int>{100} << QStringList{};
    // ISO 50 loads from the four normalised frames; the three captured frames stay untouched and
    // unlisted.
    QTest::newRow("three captured frames beside four renamed ones")
        << "zs2210" << "lcg" << QStringList{"1.0:3"} << QStringList{"50:4"} << QVector<int>{50} << QStringList{};
    // 3.0x gives 150 and 6.0x gives 300, neither of them standard. Nothing loads, and both gains'
    // frames are listed before the ERROR line.
    QTest::newRow("only gains of no standard ISO")
        << "zs2210" << "lcg" << QStringList{"3.0:4", "6.0:4"} << QStringList{} << QVector<int>{}
        << QStringList{"3.0", "6.0"};
    // The mode is read from the frames' own mode field, never from the sensor's name:
    // every load gives the frames' mode.
    QTest::newRow("hcg frames of a sensor named lcg_cam")
        << "lcg_cam" << "hcg" << walkThrough << QStringList{} << QVector<int>{50, 100, 200} << QStringList{"3.0"};
    QTest::newRow("lcg frames of a sensor named hcg_normal_cam")
        << "hcg_normal_cam" << "lcg" << walkThrough << QStringList{} << QVector<int>{50, 100, 200}
        << QStringList{"3.0"};
}

// The README's walk-through met this: after one load had renamed the frames of gains 1, 2
// and 4, the 3.0x frames kept their captured names and every later load found nothing.
// Each load here gives the same ISOs, frames and lines, in either page, and a frame that
// is not loaded keeps its name and bytes.
void TestNoiseRawLoader::flatFolderIsReadIsoByIso()
{
    QFETCH(QString, sensor);
    QFETCH(QString, mode);
    QFETCH(QStringList, captured);
    QFETCH(QStringList, normalised);
    QVector<int> normalisedIsos;
    for (const QString &group : normalised)
        normalisedIsos << group.section(QLatin1Char(':'), 0, 0).toInt();
    QFETCH(QVector<int>, isos);
    QFETCH(QStringList, keptGains);
    QTemporaryDir dir;
    const AwbV21CalibPara awb = awbFromSampleIq();
    QMap<QString, QByteArray> expectedFiles; // name -> bytes, after the first load
    QStringList kept;
    for (const QString &group : captured) {
        const QString gain = group.section(QLatin1Char(':'), 0, 0);
        const int count = group.section(QLatin1Char(':'), 1, 1).toInt();
        // The ISO is the gain × 50: "3.0" gives 150 and "0.5" gives 25.
        const int iso = int(gain.toDouble() * 50.0);
        // A captured frame is expected under its normalised name only when its gain has exactly
        // four frames, maps to a loaded ISO, and that ISO has no normalised frames already.
        // "1.0:3" beside "50:4" therefore stays captured.
        const bool renamed = count == 4 && isos.contains(iso) && !normalisedIsos.contains(iso);
        for (int f = 0; f < count; ++f) {
            const QString name = walkThroughName(sensor, gain, f, mode);
            // Each file's content is its original name, so the byte check below shows that a
            // renamed file really came from the expected capture.
            const QByteArray bytes = name.toLatin1();
            QVERIFY(touch(dir.filePath(name), bytes));
            // Keyed by the name the file should carry after the first load, with its original
            // bytes.
            expectedFiles.insert(renamed ? walkThroughTarget(iso, f + 1, mode) : name, bytes);
            if (keptGains.contains(gain))
                kept << name;
        }
    }
    // Normalised frames are numbered f1 up to their count, so "50:5" also creates an _f5 file,
    // which no load takes.
    for (const QString &group : normalised)
        for (int f = 1, iso = group.section(QLatin1Char(':'), 0, 0).toInt(); f <= group.section(':', 1, 1).toInt();
             ++f) {
            const QString name = walkThroughTarget(iso, f, mode);
            QVERIFY(touch(dir.filePath(name), name.toLatin1()));
            expectedFiles.insert(name, name.toLatin1());
        }
    // Each loaded ISO is expected with exactly four paths, f1 to f4.
    QMap<int, QStringList> expectedPaths;
    for (int iso : isos)
        for (int f = 1; f <= 4; ++f)
            expectedPaths[iso] << QDir(dir.path()).absoluteFilePath(walkThroughTarget(iso, f, mode));

    int load = 0;
    // Four loads with fresh loaders, switching pages. The first renames and the later ones read
    // normalised names, yet all must give the same result. Kept frames keep their captured names,
    // so the INFO line about them repeats on every load.
    for (const NoiseRawLoader::Page page :
         {NoiseRawLoader::BayerNr, NoiseRawLoader::BayerNr, NoiseRawLoader::Ynr, NoiseRawLoader::BayerNr}) {
        const QString tag = QLatin1String(page == NoiseRawLoader::BayerNr ? "GIC & Bayer NR" : "YNR & MFNR");
        const NoiseRawLoadResult r = NoiseRawLoader(page).load(request(dir.path(), 0, &awb));
        ++load;
        QStringList log;
        // The INFO line about kept frames comes first, with the page's own tag and the names
        // joined by commas.
        if (!kept.isEmpty())
            log << QStringLiteral("->INFO(%1): The gain of these raw files is not a standard ISO, they are left as they "
                                  "are: %2.")
                       .arg(tag, kept.join(QStringLiteral(", ")));
        log << (isos.isEmpty()
                    ? QStringLiteral("->ERROR(%1): No ISO was loaded: no standard ISO has exactly 4 raw files.").arg(tag)
                    : QStringLiteral("->INFO(%1): Raw Image loaded successfully.").arg(tag));
        // On a mismatch the failure message shows which of the four loads failed and its actual
        // log.
        QVERIFY2(r.log == log, qPrintable(QStringLiteral("load %1:\n").arg(load) + r.log.join('\n')));
        QCOMPARE(r.finished, !isos.isEmpty());
        QCOMPARE(r.isoList, isos);
        QCOMPARE(r.rawFiles, expectedPaths);
        QCOMPARE(r.rows.size(), 4 * isos.size());
        for (int i = 0; i < r.rows.size(); ++i) {
            // Rows come in groups of four, one group per ISO in isoList order, so row i belongs to
            // isos[i / 4] and file i % 4.
            QCOMPARE(r.rows.at(i).iso, QString::number(isos.at(i / 4)));
            QCOMPARE(r.rows.at(i).rawTag, fileBaseName(expectedPaths.value(isos.at(i / 4)).at(i % 4)));
        }
        // No sensor mode when nothing loaded; otherwise 1 for hcg frames and 0 for lcg.
        QCOMPARE(r.sensorMode, isos.isEmpty() ? std::optional<int>() : std::optional<int>(mode == "hcg" ? 1 : 0));
        // every frame is there under its name with its bytes, loaded or not
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System, QDir::Name), QStringList(expectedFiles.keys()));
        for (auto it = expectedFiles.cbegin(); it != expectedFiles.cend(); ++it) {
            QFile f(dir.filePath(it.key()));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), it.value());
        }
    }
}

void TestNoiseRawLoader::sensorModeComesFromTheLoadedFrames_data()
{
    // Frames under normalised names, four per ISO unless "<iso>:<mode>:<count>" says
    // otherwise, flat or in ISO sub-folders; "captured" gives them captured names. Other
    // files are put in the folder and, for sub-folders, in the first ISO's folder too.
    QTest::addColumn<int>("page");
    // In "flat" and "ISO folders" the frames already have normalised names; "captured" gives them
    // captured names in the top folder.
    QTest::addColumn<QString>("layout");        // "flat", "captured" or "ISO folders"
    QTest::addColumn<QStringList>("frames");    // "<iso>:<mode>[:<count>]"
    QTest::addColumn<QStringList>("others");    // other files
    QTest::addColumn<QVector<int>>("isos");     // loaded
    QTest::addColumn<int>("mode");              // -1: the load is refused with line
    QTest::addColumn<QString>("line");
    // Every ISO here is standard, so each group of four loads unless its mode refuses the load.
    const QStringList hcg{"50:hcg", "100:hcg", "200:hcg"};
    const QStringList lcg{"50:lcg", "100:lcg", "200:lcg"};
    const QVector<int> three{50, 100, 200};
    // Each case runs on both pages and in both layouts, so any difference between them shows up as
    // one failing row.
    for (const int page : {int(NoiseRawLoader::BayerNr), int(NoiseRawLoader::Ynr)}) {
        const QString name = page == NoiseRawLoader::BayerNr ? QStringLiteral("Bayer page") : QStringLiteral("luma page");
        const QString tag = page == NoiseRawLoader::BayerNr ? QStringLiteral("GIC & Bayer NR") : QStringLiteral("YNR & MFNR");
        for (const QString &layout : {QStringLiteral("flat"), QStringLiteral("ISO folders")}) {
            const auto row = [&](const QString &what) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(name, layout, what)));
            };
            row("hcg frames") << page << layout << hcg << QStringList{} << three << 1 << "";
            row("lcg frames") << page << layout << lcg << QStringList{} << three << 0 << "";
            // Other file names that contain a mode word must not affect the mode.
            row("hcg frames beside lcg_notes.txt")
                << page << layout << hcg << QStringList{"lcg_notes.txt", "normal_run.sh"} << three << 1 << "";
            // One lcg ISO among hcg ones is enough to give sensor mode 0.
            row("hcg frames, one ISO of lcg frames") << page << layout << QStringList{"50:hcg", "100:lcg", "200:hcg"}
                                                     << QStringList{} << three << 0 << "";
            // The 400 lcg group has three frames and does not load. The mode counts only the
            // loaded frames, so it stays hcg, and isoList is just 50 and 100.
            row("hcg frames beside three lcg frames that do not load")
                << page << layout << QStringList{"50:hcg", "100:hcg", "400:lcg:3"} << QStringList{}
                << QVector<int>{50, 100} << 1 << "";
            // Mixing lcg, hcg and normal frames is refused, with the same ERROR text as the
            // flat-name case.
            row("frames of all three kinds") << page << layout << QStringList{"50:hcg", "100:lcg", "200:normal"}
                                             << QStringList{} << QVector<int>{} << -1
                                             << "->ERROR(" + tag + ") : File is abnormaly!";
        }
    }
    // With captured names the refusal gives another ERROR line.
    QTest::newRow("luma page, captured frames of all three kinds")
        << int(NoiseRawLoader::Ynr) << "captured" << QStringList{"50:hcg", "100:lcg", "200:normal"} << QStringList{}
        << QVector<int>{} << -1 << "->ERROR(YNR & MFNR): The raw file name must contains lcg/hcg/normal.";
    QTest::newRow("Bayer page, captured hcg frames beside lcg_notes.txt")
        << int(NoiseRawLoader::BayerNr) << "captured" << hcg << QStringList{"lcg_notes.txt"} << three << 1 << "";
}

// The sensor mode is that of the frames the load takes, the same in every layout and on
// both pages: hcg when every one says hcg, otherwise lcg; frames of all three kinds load
// nothing and rename nothing.
void TestNoiseRawLoader::sensorModeComesFromTheLoadedFrames()
{
    QFETCH(int, page);
    QFETCH(QString, layout);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, others);
    QFETCH(QVector<int>, isos);
    QFETCH(int, mode);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const AwbV21CalibPara awb = awbFromSampleIq();
    // A spec such as "400:lcg:3" gives ISO 400, mode lcg and 3 frames; without a count, four
    // frames are made.
    for (int g = 0; g < frames.size(); ++g) {
        const QStringList fields = frames[g].split(QLatin1Char(':'));
        const int iso = fields[0].toInt();
        const QString frameMode = fields[1];
        const int count = fields.size() > 2 ? fields[2].toInt() : 4;
        // In the sub-folder layout each ISO gets a folder named by its number.
        const QString folder = layout == "ISO folders" ? dir.filePath(QString::number(iso)) : dir.path();
        for (int f = 0; f < count; ++f) {
            // Captured frames get the gain iso / 50 with ".0": ISO 200 gives "4.0".
            const QString name = layout == "captured"
                                     ? capturedName("D65", QString::number(iso / 50) + ".0", frameMode, f)
                                     : walkThroughTarget(iso, f + 1, frameMode);
            QVERIFY(touch(QDir(folder).filePath(name)));
        }
        // In the sub-folder layout the other files also go into the first ISO's folder, beside its
        // frames.
        if (g == 0 && layout == "ISO folders")
            for (const QString &other : others)
                QVERIFY(touch(QDir(folder).filePath(other)));
    }
    for (const QString &other : others)
        QVERIFY(touch(dir.filePath(other)));
    // Only the top folder is listed, so in the sub-folder layout this covers just the other files
    // placed there.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    const NoiseRawLoadResult r =
        NoiseRawLoader(NoiseRawLoader::Page(page)).load(request(dir.path(), 0, &awb));
    // A refused load returns empty results, no mode, only the expected line, and a folder left
    // unchanged.
    if (mode < 0) {
        QVERIFY(!r.finished);
        QVERIFY(r.isoList.isEmpty() && r.rawFiles.isEmpty() && r.rows.isEmpty());
        QVERIFY(!r.sensorMode.has_value());
        QCOMPARE(r.log, QStringList{line});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
        return;
    }
    // For accepted loads only the ISOs and the mode are checked, not the log.
    QVERIFY(r.finished);
    QCOMPARE(r.isoList, isos);
    QCOMPARE(r.sensorMode, std::optional<int>(mode));
}

// Runs the tests with no GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this file.
QTEST_GUILESS_MAIN(TestNoiseRawLoader)
#include "tst_noiserawloader.moc"
