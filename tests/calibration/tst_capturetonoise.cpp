// From the capture tool to both noise pages: frames with sensor noise captured by the
// capture jobs from board-sim (its own process, on 127.0.0.1) under the capture tool's
// names, loaded in the Bayer-noise and luma-noise pages, calibrated (the luma page through
// our simulator programs) and saved into a copy of the sample IQ file.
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
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// The capture window's "Start Manual Capture" with "Step" ticked: gains begin, begin +
// step, ... up to end, frames of each at one exposure time; the frames it saved.
QStringList captureGainSweep(quint16 port, const QString &savePath, int width, int height, double gainBegin,
                             double gainStep, double gainEnd, double seconds, int frames)
{
    CaptureJobSettings s;
    s.ip = QStringLiteral("127.0.0.1");
    s.port = QString::number(port);
    s.savePath = savePath;
    s.moduleName = QStringLiteral("NR_Normal");
    s.sensorName = QStringLiteral("zs2210");
    s.lightName = QStringLiteral("D65");
    s.resWText = QString::number(width);
    s.resHText = QString::number(height);
    s.captureWidth = quint16(width);
    s.captureHeight = quint16(height);
    s.sensor = CaptureFixtures::sampleSensor();
    s.manualStep = true;
    s.gainBegin = gainBegin;
    s.gainStep = gainStep;
    s.gainEnd = gainEnd;
    s.expBegin = seconds;
    s.expStep = seconds;
    s.expEnd = seconds;
    s.frameNumManual = frames;
    s.tryFolder = savePath + QStringLiteral("/try_exp/");
    s.yuvFolder = savePath + QStringLiteral("/yuv/");
    CaptureJob job(CaptureJob::Kind::Sweep, s);
    QStringList saved;
    bool done = false;
    QObject context;
    QObject::connect(job.sink(), &CaptureJobSink::frameSaved, &context, [&saved](const QString &p) { saved << p; });
    QObject::connect(job.sink(), &CaptureJobSink::finished, &context, [&done] { done = true; });
    job.start();
    if (!QTest::qWaitFor([&done] { return done; }, 300000))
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

// The README's walk-through from the capture tool to both noise pages: board-sim's
// sensor with noise, a gain sweep 1 .. 4 of four frames each captured by the capture
// jobs under the names the capture tool gives them, the one folder loaded in the
// Bayer-noise page, the luma-noise page and the Bayer-noise page again, calibrated and
// saved into a copy of the sample IQ file.
void TestCaptureToNoise::capturedSweepCalibratesBothNoisePages()
{
    const int width = 160, height = 120;
    QTemporaryDir work;
    QFile tinyIq(work.filePath("board.json"));
    QVERIFY(tinyIq.open(QIODevice::WriteOnly));
    tinyIq.write(R"({"main_scene": [{"name": "normal", "sub_scene": [{"name": "day", "scene_isp21": {}}]}],
                     "sensor_calib": {}, "module_calib": {}, "uapi": [{}], "sys_static_cfg": {}})");
    tinyIq.close();
    // the sensor sees board-sim's ramp, with shot and read noise
    BoardSimProcess sim;
    QVERIFY(sim.start({"--iq", tinyIq.fileName(), "--sensor-list", TONVIX_SOURCE_DIR "/config/SensorList.json",
                       "--sensor", "zs2210", "--capture-full-well", "20000", "--capture-read-noise", "1",
                       "--capture-noise-seed", "1"}));
    const QString save = work.filePath("capture");
    const QStringList frames = captureGainSweep(sim.port, save, width, height, 1, 1, 4, 0.01, 4);
    QCOMPARE(frames.size(), 16);
    const QString folder = QFileInfo(frames.first()).absolutePath();
    const QRegularExpression captured(QStringLiteral(
        "^derad_zs2210_D65_160_120_10bpp_([1-4])\\.0x_0\\.010s_lcg_normL_single_\\d+\\.raw$"));
    const QStringList names = QDir(folder).entryList({"*.raw"}, QDir::Files, QDir::Name);
    QCOMPARE(names.size(), 16);
    QStringList atGain3;
    for (const QString &name : names) {
        const QRegularExpressionMatch m = captured.match(name);
        QVERIFY2(m.hasMatch(), qPrintable(name));
        if (m.captured(1) == "3")
            atGain3 << name;
    }
    QCOMPARE(atGain3.size(), 4);

    const QString sampleIq = repo("config/iq/zs2210_isp21.json");
    const QString iq = work.filePath("sample.json");
    QVERIFY(QFile::copy(sampleIq, iq));
    CalibrationToolZV62x w(params());
    ScriptedDialogs s;
    s.onDialog = sceneAndRawSize(width, height);
    w.form()->pushButton->click(); // raw options
    s.fileNames.enqueue(iq);
    w.form()->actionLoad_IQ_File->trigger();

    // The frames of gains 1, 2 and 4 are renamed on the first load, each keeping its place
    // in its name; the 3.0x frames are no calibration ISO and keep theirs.
    QMap<int, QStringList> paths;
    QStringList renamed;
    for (int g = 0; g < 3; ++g) {
        const int iso = 50 << g;
        for (int f = 1; f <= 4; ++f) {
            const QString name = QStringLiteral("%1xnormLsinglelcg_f%2_160_120_10_0_%3_10_1994_1487_1024_1024.raw")
                                     .arg(1 << g)
                                     .arg(f)
                                     .arg(iso);
            renamed << name;
            paths[iso] << folder + "/" + name;
        }
    }
    QStringList after = renamed + atGain3;
    after.sort();
    const QString leftAsTheyAre = "The gain of these raw files is not a standard ISO, they are left as they are: "
                                  + atGain3.join(", ") + ".";
    const auto loadBayer = [&] {
        const int start = logLines(w).size();
        s.fileNames.enqueue(folder);
        w.form()->btnLoadBNRRawFiles->click();
        QCOMPARE(logLines(w).mid(start), (QStringList{"->INFO(GIC & Bayer NR): " + leftAsTheyAre,
                                                      "->INFO(GIC & Bayer NR): Raw Image loaded successfully."}));
        QCOMPARE(w.bnrIsoList, QVector<int>({50, 100, 200}));
        QCOMPARE(w.bnrRawFiles, paths);
        QCOMPARE(w.form()->tableBayerNRData->rowCount(), 12);
        QCOMPARE(QDir(folder).entryList({"*.raw"}, QDir::Files, QDir::Name), after);
    };
    const auto calibrateAndSaveBayer = [&] {
        w.form()->btnBNRCalibrate->click();
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Calibration is successful."));
        QVERIFY(w.bnrRecord);
        // more gain, more noise, at the luma points that every ISO's frames reach (up to 12288)
        for (int j = 0; j < 14; ++j)
            QVERIFY(w.bnrRecord->sigma[2][j] > w.bnrRecord->sigma[1][j] && w.bnrRecord->sigma[1][j] > w.bnrRecord->sigma[0][j]);
        const QByteArray curve = readAll(mDir.filePath("curve.dat"));
        QVERIFY(curve.startsWith("xdata = [ ") && !curve.startsWith("xdata = [ ];"));
        s.fileNames.enqueue(iq);
        w.form()->btnSaveBNRResult->click();
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Result saved successfully."));
    };
    // Both results as the IQ file holds them: the Bayer rows of the last Bayer run, the
    // luma rows of the measured ISOs, the luma rows of ISO 400 and above as the sample.
    const QByteArray sampleText = readAll(sampleIq);
    double ynrSaved[3][5] = {};
    double ciSaved[3][2] = {};
    const auto checkIq = [&] {
        const QByteArray text = readAll(iq);
        const QJsonArray bayer = ::calibIsoRows(text, "bayernr_v2", "lcg");
        QCOMPARE(bayer.size(), 13);
        for (int k = 0; k < 13; ++k) {
            const QJsonObject row = bayer[k].toObject();
            QCOMPARE(row["iso"].toDouble(), double(50 << k));
            const QJsonArray sigma = row["sigma"].toArray();
            QCOMPARE(sigma.size(), 16);
            for (int j = 0; j < 16; ++j)
                QCOMPARE(sigma[j].toInt(), int(std::trunc(w.bnrRecord->sigma[std::min(k, 2)][j])));
        }
        const QJsonArray ynr = ::calibIsoRows(text, "ynr_v2", "lcg");
        const QJsonArray sampleYnr = ::calibIsoRows(sampleText, "ynr_v2", "lcg");
        QCOMPARE(ynr.size(), 13);
        for (int k = 0; k < 3; ++k) {
            const QJsonObject row = ynr[k].toObject();
            QCOMPARE(row["iso"].toDouble(), double(50 << k));
            const QJsonArray curve = row["sigma_curve"].toArray();
            QCOMPARE(curve.size(), 5);
            for (int c = 0; c < 5; ++c)
                QCOMPARE(curve[c].toDouble(), double(float(ynrSaved[k][c])));
            QCOMPARE(row["ynr_ci_l"].toDouble(), double(float(ciSaved[k][0])));
            QCOMPARE(row["ynr_ci_h"].toDouble(), double(float(ciSaved[k][1])));
        }
        for (int k = 3; k < 13; ++k)
            QCOMPARE(ynr[k], sampleYnr[k]);
        QCOMPARE(::calibIsoRows(text, "ynr_v2", "hcg"), ::calibIsoRows(sampleText, "ynr_v2", "hcg"));
    };

    // Bayer noise
    loadBayer();
    if (QTest::currentTestFailed())
        return;
    calibrateAndSaveBayer();
    if (QTest::currentTestFailed())
        return;
    double firstSigma[13][16];
    std::copy(&w.bnrRecord->sigma[0][0], &w.bnrRecord->sigma[0][0] + 13 * 16, &firstSigma[0][0]);

    // Luma noise: the same folder, the same ISOs and files; the simulator reads the names
    int start = logLines(w).size();
    s.fileNames.enqueue(folder);
    w.form()->btnLoadYNRRawFiles->click();
    QCOMPARE(logLines(w).mid(start), (QStringList{"->INFO(YNR & MFNR): " + leftAsTheyAre,
                                                  "->INFO(YNR & MFNR): Raw Image loaded successfully."}));
    QCOMPARE(w.ynrIsoList, QVector<int>({50, 100, 200}));
    QCOMPARE(w.ynrRawFiles, paths);
    start = logLines(w).size();
    w.form()->btnYNRCalculate->click();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(w).contains("->INFO(YNR & MFNR): YUV calculation completed."), 300000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.workers().isRunning(CalibrationToolZV62x::YnrYuvWorker), 60000);
    const QStringList generated = logLines(w).mid(start);
    QCOMPARE(generated.size(), 14);
    QCOMPARE(generated.at(12), QStringLiteral("->INFO(YNR & MFNR): Calculating 100.00%"));
    w.form()->btnYNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Calibration is successful."));
    QVERIFY(w.ynrRecord);
    QVERIFY(evalPoly4(2048, w.ynrRecord->sigmaCurves[2]) > evalPoly4(2048, w.ynrRecord->sigmaCurves[1])
            && evalPoly4(2048, w.ynrRecord->sigmaCurves[1]) > evalPoly4(2048, w.ynrRecord->sigmaCurves[0]));
    std::copy(&w.ynrRecord->sigmaCurves[0][0], &w.ynrRecord->sigmaCurves[0][0] + 3 * 5, &ynrSaved[0][0]);
    std::copy(&w.ynrRecord->ci[0][0], &w.ynrRecord->ci[0][0] + 3 * 2, &ciSaved[0][0]);
    s.fileNames.enqueue(iq);
    w.form()->btnSaveYNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Result saved successfully."));
    checkIq();
    if (QTest::currentTestFailed())
        return;

    // Bayer noise again, after emptying its table: the same ISOs and files, the same result
    qobject_cast<QPushButton *>(w.form()->tableBayerNRData->cellWidget(0, 0))->click();
    QCOMPARE(w.form()->tableBayerNRData->rowCount(), 0);
    loadBayer();
    if (QTest::currentTestFailed())
        return;
    calibrateAndSaveBayer();
    if (QTest::currentTestFailed())
        return;
    for (int k = 0; k < 13; ++k)
        for (int j = 0; j < 16; ++j)
            QCOMPARE(w.bnrRecord->sigma[k][j], firstSigma[k][j]);
    checkIq();
}

QTEST_MAIN(TestCaptureToNoise)
#include "tst_capturetonoise.moc"
