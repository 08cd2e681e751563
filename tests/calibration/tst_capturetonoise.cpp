// From the capture tool to both noise pages: frames captured by the capture jobs from
// board-sim (its own process, on 127.0.0.1) under the capture tool's names, loaded in the
// Bayer-noise and luma-noise pages, calibrated (the luma page through our simulator
// programs) and saved into a copy of the sample IQ file.
#include "NoisePageFixture.h"
#include "ScriptedDialogs.h"

#include "BoardSimProcess.h"
#include "CaptureFixtures.h"
#include "CaptureJob.h"
#include "PolyFit.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Eight vertical grey stripes, the scene board-sim's sensor sees.
QString writeStripes(const QString &path, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    for (int x = 0; x < width; ++x) {
        const int grey = 30 + 30 * (x * 8 / width);
        for (int y = 0; y < height; ++y)
            picture.setPixel(x, y, qRgb(grey, grey, grey));
    }
    return picture.save(path, "PNG") ? path : QString();
}

// board-sim's sensor has no temporal noise: the test adds it to a captured 10-bit frame
// in place (sigma growing with the gain), leaving the file's name and size as they were.
bool addSensorNoise(const QString &path, double sigma, uint64_t seed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    cv::RNG rng(seed);
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const int v = uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8);
        const int noisy = int(std::clamp(std::round(v + rng.gaussian(sigma)), 0.0, 1023.0));
        bytes[i] = char(noisy & 0xFF);
        bytes[i + 1] = char(noisy >> 8);
    }
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// One manual capture of four frames at a gain and exposure time; the frames it saved.
QStringList captureFourFrames(quint16 port, const QString &savePath, int width, int height, double gain,
                              double seconds)
{
    CaptureJobSettings s;
    s.ip = QStringLiteral("127.0.0.1");
    s.port = QString::number(port);
    s.savePath = savePath;
    s.moduleName = QStringLiteral("M1");
    s.sensorName = QStringLiteral("zs2210");
    s.lightName = QStringLiteral("D65");
    s.resWText = QString::number(width);
    s.resHText = QString::number(height);
    s.captureWidth = quint16(width);
    s.captureHeight = quint16(height);
    s.sensor = CaptureFixtures::sampleSensor();
    s.gainBegin = gain;
    s.expBegin = seconds;
    s.frameNumManual = 4;
    s.tryFolder = savePath + QStringLiteral("/try_exp/");
    s.yuvFolder = savePath + QStringLiteral("/yuv/");
    CaptureJob job(CaptureJob::Kind::Sweep, s);
    QStringList saved;
    bool done = false;
    QObject context;
    QObject::connect(job.sink(), &CaptureJobSink::frameSaved, &context, [&saved](const QString &p) { saved << p; });
    QObject::connect(job.sink(), &CaptureJobSink::finished, &context, [&done] { done = true; });
    job.start();
    if (!QTest::qWaitFor([&done] { return done; }, 120000))
        return {};
    job.join();
    return saved;
}

} // namespace

class TestCaptureToNoise : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void capturedSweepCalibratesBothNoisePages();

private:
    QTemporaryDir mDir;
};

void TestCaptureToNoise::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path()); // the result files and the simulator's output go here
}

// The path from the capture tool to both noise pages: three gains of four frames each,
// captured by the capture jobs from board-sim under the names the capture tool gives
// them (frames of one gain differ only in the time), loaded, calibrated and saved.
void TestCaptureToNoise::capturedSweepCalibratesBothNoisePages()
{
    const int width = 160, height = 120;
    QTemporaryDir work;
    const QString scene = writeStripes(work.filePath("stripes.png"), width, height);
    QVERIFY(!scene.isEmpty());
    QFile tinyIq(work.filePath("board.json"));
    QVERIFY(tinyIq.open(QIODevice::WriteOnly));
    tinyIq.write(R"({"main_scene": [{"name": "normal", "sub_scene": [{"name": "day", "scene_isp21": {}}]}],
                     "sensor_calib": {}, "module_calib": {}, "uapi": [{}], "sys_static_cfg": {}})");
    tinyIq.close();
    BoardSimProcess sim;
    QVERIFY(sim.start({"--iq", tinyIq.fileName(), "--sensor-list", TONVIX_SOURCE_DIR "/config/SensorList.json",
                       "--sensor", "zs2210", "--scene-image", scene}));
    const QString save = work.filePath("capture");
    const double gains[3] = {1, 2, 4};
    QStringList frames;
    for (int g = 0; g < 3; ++g) {
        // the same exposure E = gain x time at each gain
        const QStringList saved = captureFourFrames(sim.port, save, width, height, gains[g], 0.02 / gains[g]);
        QCOMPARE(saved.size(), 4);
        for (int f = 0; f < 4; ++f)
            QVERIFY(addSensorNoise(saved[f], 1.5 * gains[g], uint64_t(g * 4 + f + 1)));
        frames += saved;
    }
    const QString folder = QFileInfo(frames.first()).absolutePath();
    const QRegularExpression captured(QStringLiteral(
        "^derad_zs2210_D65_160_120_10bpp_(1|2|4)\\.0x_0\\.0(20|10|05)s_lcg_normL_single_\\d+\\.raw$"));
    QStringList names = QDir(folder).entryList({"*.raw"}, QDir::Files, QDir::Name);
    QCOMPARE(names.size(), 12);
    for (const QString &name : names)
        QVERIFY2(captured.match(name).hasMatch(), qPrintable(name));

    const QString iq = work.filePath("sample.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    CalibrationToolZV62x w(params());
    ScriptedDialogs s;
    s.onDialog = sceneAndRawSize(width, height);
    w.form()->pushButton->click(); // raw options
    s.fileNames.enqueue(iq);
    w.form()->actionLoad_IQ_File->trigger();

    // Bayer noise: the load renames every frame, each keeping its place in its name
    int start = logLines(w).size();
    s.fileNames.enqueue(folder);
    w.form()->btnLoadBNRRawFiles->click();
    QCOMPARE(logLines(w).mid(start), QStringList{"->INFO(GIC & Bayer NR): Raw Image loaded successfully."});
    QCOMPARE(w.bnrIsoList, QVector<int>({50, 100, 200}));
    QCOMPARE(w.form()->tableBayerNRData->rowCount(), 12);
    const int ms[3] = {20, 10, 5};
    QStringList expected;
    for (int g = 0; g < 3; ++g) {
        const int iso = 50 << g;
        QStringList paths;
        for (int f = 1; f <= 4; ++f) {
            const QString name = QStringLiteral("%1xnormLsinglelcg_f%2_160_120_10_0_%3_%4_1994_1487_1024_1024.raw")
                                     .arg(1 << g)
                                     .arg(f)
                                     .arg(iso)
                                     .arg(ms[g]);
            expected << name;
            paths << folder + "/" + name;
        }
        QCOMPARE(w.bnrRawFiles.value(iso), paths);
    }
    expected.sort();
    QCOMPARE(QDir(folder).entryList({"*.raw"}, QDir::Files, QDir::Name), expected);
    w.form()->btnBNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Calibration is successful."));
    QVERIFY(w.bnrSigma[2][4] > w.bnrSigma[0][4]); // more gain, more noise
    s.fileNames.enqueue(iq);
    w.form()->btnSaveBNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Result saved successfully."));

    // Luma noise: the renamed folder loads with every ISO and frame; the simulator reads
    // the names
    start = logLines(w).size();
    s.fileNames.enqueue(folder);
    w.form()->btnLoadYNRRawFiles->click();
    QCOMPARE(logLines(w).mid(start), QStringList{"->INFO(YNR & MFNR): Raw Image loaded successfully."});
    QCOMPARE(w.ynrIsoList, QVector<int>({50, 100, 200}));
    QCOMPARE(w.ynrRawFiles, w.bnrRawFiles);
    const int before = logLines(w).size();
    w.form()->btnYNRCalculate->click();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(w).contains("->INFO(YNR & MFNR): YUV calculation completed."), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.workers().isRunning(CalibrationToolZV62x::YnrYuvWorker), 60000);
    const QStringList generated = logLines(w).mid(before);
    QCOMPARE(generated.size(), 14);
    QCOMPARE(generated.at(12), QStringLiteral("->INFO(YNR & MFNR): Calculating 100.00%"));
    w.form()->btnYNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Calibration is successful."));
    s.fileNames.enqueue(iq);
    w.form()->btnSaveYNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Result saved successfully."));

    // both results read back from the IQ file
    const QByteArray text = readAll(iq);
    const QJsonArray bayer = ::calibIsoRows(text, "bayernr_v2", "lcg");
    QCOMPARE(bayer.size(), 13);
    for (int k = 0; k < 13; ++k) {
        const QJsonObject row = bayer[k].toObject();
        QCOMPARE(row["iso"].toDouble(), double(50 << k));
        const QJsonArray sigma = row["sigma"].toArray();
        QCOMPARE(sigma.size(), 16);
        for (int j = 0; j < 16; ++j)
            QCOMPARE(sigma[j].toInt(), int(std::trunc(w.bnrSigma[std::min(k, 2)][j])));
    }
    const QJsonArray ynr = ::calibIsoRows(text, "ynr_v2", "lcg");
    QCOMPARE(ynr.size(), 13);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject row = ynr[i].toObject();
        QCOMPARE(row["iso"].toDouble(), double(50 << i));
        const QJsonArray curve = row["sigma_curve"].toArray();
        QCOMPARE(curve.size(), 5);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(curve[c].toDouble(), double(float(w.ynrSigmaCurves[i][c])));
        QCOMPARE(row["ynr_ci_l"].toDouble(), double(float(w.ynrCi[i][0])));
        QCOMPARE(row["ynr_ci_h"].toDouble(), double(float(w.ynrCi[i][1])));
    }
    QVERIFY(evalPoly4(2048, w.ynrSigmaCurves[2]) > evalPoly4(2048, w.ynrSigmaCurves[0]));
}

QTEST_MAIN(TestCaptureToNoise)
#include "tst_capturetonoise.moc"
