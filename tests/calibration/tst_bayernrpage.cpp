// The "GIC & Bayer NR" page of the calibration window, offscreen with scripted dialogs:
// load, calibrate and save into a temporary copy of the sample IQ file.
#include "CJsonHelpers.h"
#include "FileSizeLimit.h"
#include "IQModel.h"
#include "IQObject.h"
#include "NoiseActionTable.h"
#include "NoisePageFixture.h"
#include "NoiseRamp.h"
#include "ScriptedDialogs.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <array>

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 64;

// Four 10-bit frames of a noisy ramp per ISO, the noise growing with the ISO. size:
// the bytes each file gets (0: a whole frame), cut from or repeating the frame. name:
// the files' name, {f} standing for the frame's number.
bool writeIsoFolder(const QString &folder, int iso, double k, qint64 size = 0,
                    const QString &name = QStringLiteral("frame_{f}.raw"))
{
    if (!QDir().mkpath(folder))
        return false;
    for (int f = 0; f < 4; ++f) {
        std::vector<int32_t> frame;
        fillNoisyRamp(frame, kWidth, kHeight, 10, 900.0, k, 64.0, uint64_t(iso * 10 + f));
        QByteArray bytes;
        for (int32_t s : frame) {
            bytes.append(char(s & 0xFF));
            bytes.append(char((s >> 8) & 0xFF));
        }
        if (size > 0)
            bytes = bytes.repeated(int(size / bytes.size()) + 1).left(int(size));
        QFile file(QDir(folder).filePath(QString(name).replace(QLatin1String("{f}"), QString::number(f))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

QJsonArray calibIsoRows(const QByteArray &iqText, const QString &sensorMode)
{
    return ::calibIsoRows(iqText, "bayernr_v2", sensorMode);
}

struct Script
{
    ScriptedDialogs dialogs;
    Script() { dialogs.onDialog = sceneAndRawSize(kWidth, kHeight); }
    void loadIq(CalibrationToolZV62x &w, const QString &file)
    {
        dialogs.fileNames.enqueue(file);
        w.form()->actionLoad_IQ_File->trigger();
    }
};

// A noise folder of frames in one sensor mode under the names the loader gives captured
// frames (NoiseActionTable::writeModeFolder), the noise of the i-th ISO k * (i + 1).
bool writeModeFolder(const QString &folder, const QString &layout, const QString &mode, const QVector<int> &isos,
                     double k, bool note)
{
    return NoiseActionTable::writeModeFolder(folder, layout, mode, isos, kWidth, kHeight, note,
                                             [k](const QString &isoFolder, int i, int iso, const QString &name) {
                                                 return writeIsoFolder(isoFolder, iso, k * (i + 1), 0, name);
                                             });
}

} // namespace

class TestBayerNrPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadCalibrateSave();
    void refusals();
    void failedRunsLeaveNothingToSave_data();
    void failedRunsLeaveNothingToSave();
    void saveWithoutSettingOfTheModeIsRefused();
    void impossibleRenameLoadsNothing();
    void resultFilesOnAFullDisk_data();
    void resultFilesOnAFullDisk();
    void capturedFolderLoadsInEitherPageAgain_data();
    void capturedFolderLoadsInEitherPageAgain();
    void saveWritesOnlyTheRunsRecord_data();
    void saveWritesOnlyTheRunsRecord();
    void levelsInUseDuringTheRun_data();
    void levelsInUseDuringTheRun();

private:
    QTemporaryDir mDir;
    QString mRaws;
    QString mIqCopy;
};

void TestBayerNrPage::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path()); // the result files go to the working directory
    mRaws = mDir.filePath("raws");
    QVERIFY(writeIsoFolder(mRaws + "/50", 50, 0.04));
    QVERIFY(writeIsoFolder(mRaws + "/100", 100, 0.08));
    QVERIFY(writeIsoFolder(mRaws + "/200", 200, 0.16));
    mIqCopy = mDir.filePath("sample.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), mIqCopy));
}

void TestBayerNrPage::loadCalibrateSave()
{
    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click(); // raw options
    s.loadIq(w, mIqCopy);
    QVERIFY(w.isIqLoaded());
    const int logStart = logLines(w).size();

    s.dialogs.fileNames.enqueue(mRaws);
    w.form()->btnLoadBNRRawFiles->click();
    QCOMPARE(logLines(w).mid(logStart), QStringList{"->INFO(GIC & Bayer NR): Raw Image loaded successfully."});
    QCOMPARE(w.bnrIsoList, QVector<int>({50, 100, 200}));
    QCOMPARE(w.bnrMinIso, 50);
    QCOMPARE(w.bnrMaxIso, 200);
    QCOMPARE(w.lastRawFolder, mRaws);
    QTableWidget *table = w.form()->tableBayerNRData;
    QCOMPARE(table->rowCount(), 12);
    QCOMPARE(table->item(4, 1)->text(), QStringLiteral("100"));
    QCOMPARE(table->item(4, 2)->text(), QStringLiteral("frame_0"));
    QCOMPARE(table->item(4, 2)->toolTip(), QStringLiteral("frame_0"));
    QVERIFY(!(table->item(4, 1)->flags() & Qt::ItemIsEditable));
    QVERIFY(qobject_cast<QPushButton *>(table->cellWidget(4, 0)));

    s.dialogs.fileNames.enqueue(mRaws);
    w.form()->btnLoadBNRRawFiles->click();
    QCOMPARE(logLines(w).last(),
             QStringLiteral("->INFO(GIC & Bayer NR): Please remove the raw files form the table at first!"));
    QCOMPARE(table->rowCount(), 12);

    w.form()->btnBNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Calibration is successful."));
    QVERIFY(w.bnrRecord);
    QCOMPARE(w.bnrRecord->lumaPoints[0], 512);
    QVERIFY(w.bnrRecord->sigma[2][8] > w.bnrRecord->sigma[1][8] && w.bnrRecord->sigma[1][8] > w.bnrRecord->sigma[0][8]);
    const QByteArray params = readAll(mDir.filePath("bayernr_params.dat"));
    QCOMPARE(params.count("iso50  iso100  iso200  \n"), 2);
    QVERIFY(readAll(mDir.filePath("curve.dat")).startsWith("xdata = [ "));

    // a cancelled save dialog writes neither the file nor the model
    const QByteArray before = readAll(mIqCopy);
    const QByteArray modelBefore = CJsonHelpers::print(w.model()->getObject("/bayernr_v2")->node(), false);
    w.form()->btnSaveBNRResult->click();
    QVERIFY(!logLines(w).last().contains(QStringLiteral("saved successfully")));
    QCOMPARE(readAll(mIqCopy), before);
    QCOMPARE(CJsonHelpers::print(w.model()->getObject("/bayernr_v2")->node(), false), modelBefore);

    const QString saved = mDir.filePath("saved.json");
    s.dialogs.fileNames.enqueue(saved);
    w.form()->btnSaveBNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Result saved successfully."));
    const QByteArray text = readAll(saved);
    const QJsonArray lcg = calibIsoRows(text, "lcg");
    QCOMPARE(lcg.size(), 13);
    for (int k = 0; k < 13; ++k) {
        const QJsonObject row = lcg[k].toObject();
        QCOMPARE(row["iso"].toDouble(), double(50 << k));
        const QJsonArray sigma = row["sigma"].toArray();
        QCOMPARE(sigma.size(), 16);
        for (int j = 0; j < 16; ++j)
            QCOMPARE(sigma[j].toInt(), int(std::trunc(w.bnrRecord->sigma[std::min(k, 2)][j])));
        QCOMPARE(row["lumapoint"].toArray()[15].toInt(), 14336);
    }
    QCOMPARE(calibIsoRows(text, "hcg"), calibIsoRows(before, "hcg"));

    // an IQ load clears the result: the save is refused
    s.loadIq(w, mIqCopy);
    w.form()->btnSaveBNRResult->click();
    QCOMPARE(logLines(w).last(),
             QStringLiteral("->ERROR(GIC & Bayer NR): Please calibrate the GIC and BNR parameter at first!"));

    // any row's delete button forgets the raws
    qobject_cast<QPushButton *>(table->cellWidget(7, 0))->click();
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(w.bnrIsoList.isEmpty() && w.bnrRawFiles.isEmpty());
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Remove all raw files."));
}

void TestBayerNrPage::refusals()
{
    CalibrationToolZV62x w(params());
    Script s;
    w.form()->btnLoadBNRRawFiles->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Please set raw files options!"));
    w.form()->pushButton->click();
    w.form()->btnLoadBNRRawFiles->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Please load IQ file at first."));
    w.form()->btnSaveBNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Please load IQ file at first."));
    s.loadIq(w, mIqCopy);
    w.form()->btnLoadBNRRawFiles->click(); // the folder dialog is cancelled
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Unselected folder!"));
    w.form()->btnBNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Raw files does not exist!"));
}

void TestBayerNrPage::failedRunsLeaveNothingToSave_data()
{
    // Raw options 128 x 64; a frame of 10-bit samples has 16384 bytes.
    QTest::addColumn<bool>("calibratedBefore"); // a good run over the three ISOs comes first
    QTest::addColumn<int>("bits");              // of the raw options (17: a run that cannot start)
    QTest::addColumn<QVector<int>>("isos");     // loaded, each four frames
    QTest::addColumn<QVector<qint64>>("sizes"); // bytes of each ISO's files (0: whole frames)
    QTest::addColumn<QVector<int>>("noiseless"); // ISOs whose frames carry no noise (the pairs are equal)
    QTest::addColumn<QStringList>("tail");      // the calibration's last lines
    QTest::addColumn<bool>("saved");            // the save goes through
    QTest::addColumn<QString>("layout");        // of the second folder: "ISO folders", "hcg names" (one flat
                                                // folder, high conversion gain); "": none is loaded
    QTest::addColumn<bool>("calibrate");        // the second folder is calibrated before the save
    const auto sizeLines = [](qint64 found, qint64 expected) {
        QStringList lines;
        for (int f = 0; f < 4; ++f)
            lines << QStringLiteral("->ERROR(GIC & Bayer NR): frame_%1.raw: %2 bytes, expected %3 bytes for the raw "
                                    "options.")
                         .arg(f)
                         .arg(found)
                         .arg(expected);
        return lines;
    };
    const QStringList failed{"->ERROR(GIC & Bayer NR): No ISO was measured.",
                             "->ERROR(GIC & Bayer NR): Calibration failed!"};
    QTest::newRow("failed run after a calibrated one")
        << true << 17 << QVector<int>{50} << QVector<qint64>{0} << QVector<int>{}
        << QStringList{"->ERROR(GIC & Bayer NR): The raw bit depth 17 is not supported.",
                       "->ERROR(GIC & Bayer NR): Calibration failed!"}
        << false << "ISO folders" << true;
    QTest::newRow("refused raws after a calibrated run")
        << true << 10 << QVector<int>{50} << QVector<qint64>{8192} << QVector<int>{}
        << sizeLines(8192, 16384) + failed << false << "ISO folders" << true;
    QTest::newRow("raws larger than the options")
        << false << 10 << QVector<int>{50} << QVector<qint64>{32768} << QVector<int>{}
        << sizeLines(32768, 16384) + failed << false << "ISO folders" << true;
    QTest::newRow("raws truncated to half")
        << false << 10 << QVector<int>{50} << QVector<qint64>{8192} << QVector<int>{}
        << sizeLines(8192, 16384) + failed << false << "ISO folders" << true;
    QTest::newRow("8-bit options take one byte per sample")
        << false << 8 << QVector<int>{50} << QVector<qint64>{0} << QVector<int>{}
        << sizeLines(16384, 8192) + failed << false << "ISO folders" << true;
    QTest::newRow("one ISO of three refused")
        << false << 10 << QVector<int>{50, 100, 200} << QVector<qint64>{0, 16385, 0} << QVector<int>{}
        << sizeLines(16385, 16384)
               + QStringList{"->ERROR(GIC & Bayer NR): Not measured: ISO 100 (interpolated from the measured ISOs)."}
        << true << "ISO folders" << true;
    // Frames without noise (as board-sim sends them by default) give no point to fit.
    const auto noNoise = [](int iso) {
        return QStringLiteral("->ERROR(GIC & Bayer NR): ISO %1 is not measured: its frames give 0 noise points, the fit "
                              "needs 5.")
            .arg(iso);
    };
    QTest::newRow("noiseless frames")
        << false << 10 << QVector<int>{50, 100, 200} << QVector<qint64>{0, 0, 0} << QVector<int>{50, 100, 200}
        << QStringList{noNoise(50), noNoise(100), noNoise(200)} + failed << false << "ISO folders" << true;
    QTest::newRow("noiseless frames after a calibrated run")
        << true << 10 << QVector<int>{50} << QVector<qint64>{0} << QVector<int>{50} << QStringList{noNoise(50)} + failed
        << false << "ISO folders" << true;
    QTest::newRow("noiseless middle ISO of three")
        << false << 10 << QVector<int>{50, 100, 200} << QVector<qint64>{0, 0, 0} << QVector<int>{100}
        << QStringList{noNoise(100),
                       "->ERROR(GIC & Bayer NR): Not measured: ISO 100 (interpolated from the measured ISOs)."}
        << true << "ISO folders" << true;
    QTest::newRow("noiseless top ISO of three")
        << false << 10 << QVector<int>{50, 100, 200} << QVector<qint64>{0, 0, 0} << QVector<int>{200}
        << QStringList{noNoise(200),
                       "->ERROR(GIC & Bayer NR): Not measured: ISO 200 (interpolated from the measured ISOs)."}
        << true << "ISO folders" << true;
    // A result belongs to the raws it was measured on: a row's remove button and the load
    // of another folder end it.
    const QString removed = "->INFO(GIC & Bayer NR): Remove all raw files.";
    const QString loaded = "->INFO(GIC & Bayer NR): Raw Image loaded successfully.";
    QTest::newRow("save after a row's remove button")
        << true << 10 << QVector<int>{} << QVector<qint64>{} << QVector<int>{} << QStringList{removed} << false << ""
        << false;
    QTest::newRow("save after removing the rows and loading other ISOs")
        << true << 10 << QVector<int>{100, 200, 400} << QVector<qint64>{0, 0, 0} << QVector<int>{}
        << QStringList{removed, loaded} << false << "ISO folders" << false;
    QTest::newRow("save after removing lcg rows and loading an hcg folder")
        << true << 10 << QVector<int>{50, 100, 200} << QVector<qint64>{0, 0, 0} << QVector<int>{}
        << QStringList{removed, loaded} << false << "hcg names" << false;
}

void TestBayerNrPage::failedRunsLeaveNothingToSave()
{
    QFETCH(bool, calibratedBefore);
    QFETCH(int, bits);
    QFETCH(QVector<int>, isos);
    QFETCH(QVector<qint64>, sizes);
    QFETCH(QVector<int>, noiseless);
    QFETCH(QStringList, tail);
    QFETCH(bool, saved);
    QFETCH(QString, layout);
    QFETCH(bool, calibrate);
    QTemporaryDir raws;
    for (int i = 0; i < isos.size(); ++i) {
        const double k = noiseless.contains(isos[i]) ? 0.0 : 0.04 * (i + 1);
        if (layout == "hcg names") // the names the capture tool gives, in high conversion gain
            QVERIFY(writeIsoFolder(raws.path(), isos[i], k, sizes[i],
                                   QStringLiteral("%1xnormLsinglehcg_f{f}_128_64_10_0_%2_10_1994_1487_1024_1024.raw")
                                       .arg(isos[i] / 50)
                                       .arg(isos[i])));
        else
            QVERIFY(writeIsoFolder(raws.filePath(QString::number(isos[i])), isos[i], k, sizes[i]));
    }
    const QString iq = mDir.filePath("refused.json");
    QFile::remove(iq);
    QVERIFY(QFile::copy(mIqCopy, iq));
    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click();
    s.loadIq(w, iq);
    int removedAt = 0;
    if (calibratedBefore) {
        s.dialogs.fileNames.enqueue(mRaws);
        w.form()->btnLoadBNRRawFiles->click();
        w.form()->btnBNRCalibrate->click();
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Calibration is successful."));
        QVERIFY(w.bnrRecord);
        QCOMPARE(w.bnrSensorMode, 0);
        removedAt = logLines(w).size();
        qobject_cast<QPushButton *>(w.form()->tableBayerNRData->cellWidget(5, 0))->click();
    }
    // the result files of an earlier run
    const QByteArray oldParams = "old params\n";
    const QByteArray oldCurve = "old curve\n";
    for (const auto &file : {std::make_pair("bayernr_params.dat", oldParams), std::make_pair("curve.dat", oldCurve)}) {
        QFile out(mDir.filePath(file.first));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file.second) == file.second.size());
    }
    w.rawOptions.bitDepth = bits;
    if (!layout.isEmpty()) {
        QCOMPARE(w.rawOptions.bayerPattern, 0); // as the hcg names give it
        s.dialogs.fileNames.enqueue(raws.path());
        w.form()->btnLoadBNRRawFiles->click();
    }
    QCOMPARE(w.bnrIsoList, isos);
    if (layout == "hcg names")
        QCOMPARE(w.bnrSensorMode, 1);
    if (calibrate)
        w.form()->btnBNRCalibrate->click();
    const QStringList lines = logLines(w);
    QCOMPARE(lines.mid(lines.size() - tail.size()), tail);
    if (!calibrate)
        QCOMPARE(lines.mid(removedAt), tail);
    QCOMPARE(bool(w.bnrRecord), saved);
    const QByteArray params = readAll(mDir.filePath("bayernr_params.dat"));
    const QByteArray curve = readAll(mDir.filePath("curve.dat"));

    const QByteArray before = readAll(iq);
    s.dialogs.fileNames.enqueue(iq);
    w.form()->btnSaveBNRResult->click();
    if (!saved) {
        // a failed run replaces neither result file
        QCOMPARE(params, oldParams);
        QCOMPARE(curve, oldCurve);
        QCOMPARE(logLines(w).last(),
                 QStringLiteral("->ERROR(GIC & Bayer NR): Please calibrate the GIC and BNR parameter at first!"));
        QCOMPARE(readAll(iq), before);
        return;
    }
    QVERIFY(params.startsWith("sw_bayernr_filter_sigma\n"));
    // the plot script is the last measured ISO's, with its points
    QVERIFY2(curve.startsWith("xdata = [ ") && !curve.startsWith("xdata = [ ];"), curve.left(40).constData());
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Result saved successfully."));
    // an ISO not measured takes its sigma from the measured ones: between two it lies
    // between them, above the highest it repeats it
    const QJsonArray rows = calibIsoRows(readAll(iq), "lcg");
    QCOMPARE(rows.size(), 13);
    const auto sigma = [&rows](int k, int j) { return rows[k].toObject()["sigma"].toArray()[j].toInt(); };
    for (int j = 0; j < 16; ++j) {
        if (sizes[1] != 0 || noiseless.contains(100))
            QVERIFY(std::abs(sigma(1, j) - (2.0 * sigma(0, j) + sigma(2, j)) / 3.0) <= 1.0); // from the untruncated sigmas
        if (noiseless.contains(200)) {
            QVERIFY(sigma(1, j) > sigma(0, j));
            QCOMPARE(sigma(2, j), sigma(1, j));
        }
    }
}

void TestBayerNrPage::saveWithoutSettingOfTheModeIsRefused()
{
    // an IQ file without "hcg" settings; the raws were captured in high conversion gain
    QByteArray text = readAll(mIqCopy);
    text.replace("\"Sensor_Mode\":\t\"hcg\"", "\"Sensor_Mode\":\t\"xcg\"");
    const QString iq = mDir.filePath("nohcg.json");
    QFile out(iq);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
    out.close();

    QTemporaryDir hcg;
    for (int k = 0; k < 3; ++k)
        QVERIFY(writeIsoFolder(hcg.filePath(QString::number(50 << k)), 50 << k, 0.04 * (1 << k), 0,
                               QStringLiteral("hcg_{f}.raw")));
    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click();
    s.loadIq(w, iq);
    s.dialogs.fileNames.enqueue(hcg.path());
    w.form()->btnLoadBNRRawFiles->click();
    w.form()->btnBNRCalibrate->click();
    QVERIFY(w.bnrRecord);
    QVERIFY(w.bnrRecord && w.bnrRecord->sensorMode == 1);
    const QString target = mDir.filePath("never.json");
    s.dialogs.fileNames.enqueue(target);
    w.form()->btnSaveBNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->ERROR(GIC & Bayer NR): No calibration setting for hcg!"));
    QVERIFY(!QFile::exists(target));
}

// Captured frames (four per gain, only the time differs) whose renames cannot all be
// done, because one target name is taken: no file is renamed and nothing is loaded.
void TestBayerNrPage::impossibleRenameLoadsNothing()
{
    QTemporaryDir raws;
    const auto touch = [&raws](const QString &name) {
        QFile f(raws.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(kWidth * kHeight * 2, '\x20')) > 0;
    };
    for (const char *gain : {"1.0", "2.0"})
        for (int f = 0; f < 4; ++f)
            QVERIFY(touch(QStringLiteral("derad_zs2210_D65_128_64_10bpp_%1x_0.010s_lcg_normL_single_10203%2.raw")
                              .arg(QLatin1String(gain))
                              .arg(f)));
    const QString taken = "2xnormLsinglelcg_f4_128_64_10_0_100_10_1994_1487_1024_1024.raw";
    QVERIFY(touch(taken));
    const QStringList before = QDir(raws.path()).entryList(QDir::Files, QDir::Name);

    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click();
    s.loadIq(w, mIqCopy);
    const int start = logLines(w).size();
    s.dialogs.fileNames.enqueue(raws.path());
    w.form()->btnLoadBNRRawFiles->click();
    QCOMPARE(logLines(w).mid(start),
             QStringList{"->ERROR(GIC & Bayer NR): Can not rename derad_zs2210_D65_128_64_10bpp_2.0x_0.010s_lcg_normL_"
                         "single_102033.raw to " + taken + ": that file exists already. No file was renamed."});
    QCOMPARE(QDir(raws.path()).entryList(QDir::Files, QDir::Name), before);
    QVERIFY(w.bnrIsoList.isEmpty() && w.bnrRawFiles.isEmpty());
    QCOMPARE(w.form()->tableBayerNRData->rowCount(), 0);

    // with the name free again, the same folder loads with every ISO and frame
    QVERIFY(QFile::remove(raws.filePath(taken)));
    s.dialogs.fileNames.enqueue(raws.path());
    w.form()->btnLoadBNRRawFiles->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Raw Image loaded successfully."));
    QCOMPARE(w.bnrIsoList, QVector<int>({50, 100}));
    QCOMPARE(w.form()->tableBayerNRData->rowCount(), 8);
    QVERIFY(QDir(raws.path()).entryList({"derad_*"}, QDir::Files).isEmpty());
}

void TestBayerNrPage::resultFilesOnAFullDisk_data()
{
    QTest::addColumn<int>("limit"); // bytes a file may grow to
    QTest::newRow("no space left") << 0;
    QTest::newRow("cut after 200 bytes") << 200;
}

// The result files' last buffered bytes fail: the run fails, the old files stay.
void TestBayerNrPage::resultFilesOnAFullDisk()
{
    QFETCH(int, limit);
    const auto writeOld = [this](const char *name, const QByteArray &bytes) {
        QFile file(mDir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(writeOld("bayernr_params.dat", "old params"));
    QVERIFY(writeOld("curve.dat", "old curve"));
    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click();
    s.loadIq(w, mIqCopy);
    s.dialogs.fileNames.enqueue(mRaws);
    w.form()->btnLoadBNRRawFiles->click();
    const int logStart = logLines(w).size();
    {
        FileSizeLimit full{rlim_t(limit)};
        QVERIFY(full.isSet());
        w.form()->btnBNRCalibrate->click();
    }
    const QStringList lines = logLines(w).mid(logStart);
    QVERIFY2(!lines.contains(QStringLiteral("->INFO(GIC & Bayer NR): Calibration is successful.")),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QStringLiteral("->ERROR(GIC & Bayer NR): Calibration failed!"));
    QVERIFY2(lines.at(lines.size() - 2).startsWith(QStringLiteral("->ERROR(GIC & Bayer NR): cannot write ")),
             qPrintable(lines.join('\n')));
    QVERIFY(!w.bnrRecord);
    QCOMPARE(readAll(mDir.filePath("bayernr_params.dat")), QByteArray("old params"));
    QCOMPARE(readAll(mDir.filePath("curve.dat")), QByteArray("old curve"));
}

void TestBayerNrPage::capturedFolderLoadsInEitherPageAgain_data()
{
    QTest::addColumn<QString>("sensor");     // the capture tool's "Sensor:"
    QTest::addColumn<QStringList>("pages");  // the loads in order: "Bayer" or "luma"
    QTest::newRow("Bayer page, luma page, Bayer page again") << "zs2210" << QStringList{"Bayer", "luma", "Bayer"};
    QTest::newRow("luma page first") << "zs2210" << QStringList{"luma", "Bayer"};
    QTest::newRow("a sensor name with three underscores") << "ab_c_d_e" << QStringList{"Bayer", "luma", "Bayer"};
}

// The README's walk-through: gains 1 to 4, four frames each, as the capture tool names
// them. Every load, in either page and again after a row's delete button, lists ISO 50,
// 100 and 200 under the same names; the 3.0x frames keep their names and bytes and are
// named in one line; each renamed frame keeps its bytes.
void TestBayerNrPage::capturedFolderLoadsInEitherPageAgain()
{
    QFETCH(QString, sensor);
    QFETCH(QStringList, pages);
    QTemporaryDir raws;
    QMap<QString, QByteArray> expected; // name -> bytes once the folder has been loaded
    QStringList kept;
    QStringList tags; // the raw tags of the twelve rows, ISO by ISO
    for (int gain = 1; gain <= 4; ++gain)
        for (int f = 0; f < 4; ++f) {
            const QString name = QStringLiteral("derad_%1_D65_128_64_10bpp_%2.0x_0.010s_lcg_normL_single_10203%3%4.raw")
                                     .arg(sensor)
                                     .arg(gain)
                                     .arg(gain)
                                     .arg(f);
            const QByteArray bytes(kWidth * kHeight * 2, char(16 * gain + f));
            QFile file(raws.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            if (gain == 3) {
                kept << name;
                expected.insert(name, bytes);
            } else {
                tags << QStringLiteral("%1xnormLsinglelcg_f%2_128_64_10_0_%3_10_1994_1487_1024_1024")
                            .arg(gain)
                            .arg(f + 1)
                            .arg(gain * 50);
                expected.insert(tags.last() + QStringLiteral(".raw"), bytes);
            }
        }

    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click();
    s.loadIq(w, mIqCopy);
    for (const QString &page : pages) {
        const bool bayer = page == "Bayer";
        const QString tag = bayer ? QStringLiteral("GIC & Bayer NR") : QStringLiteral("YNR & MFNR");
        QTableWidget *table = bayer ? w.form()->tableBayerNRData : w.form()->tableYNRData;
        if (table->rowCount() > 0)
            qobject_cast<QPushButton *>(table->cellWidget(0, 0))->click();
        QCOMPARE(table->rowCount(), 0);
        const int start = logLines(w).size();
        s.dialogs.fileNames.enqueue(raws.path());
        (bayer ? w.form()->btnLoadBNRRawFiles : w.form()->btnLoadYNRRawFiles)->click();
        QCOMPARE(logLines(w).mid(start),
                 QStringList({QStringLiteral("->INFO(%1): The gain of these raw files is not a standard ISO, they are left "
                                             "as they are: %2.")
                                  .arg(tag, kept.join(", ")),
                              QStringLiteral("->INFO(%1): Raw Image loaded successfully.").arg(tag)}));
        QCOMPARE(bayer ? w.bnrIsoList : w.ynrIsoList, QVector<int>({50, 100, 200}));
        QCOMPARE(bayer ? w.bnrSensorMode : w.ynrSensorMode, 0);
        if (bayer) {
            QCOMPARE(w.bnrMinIso, 50);
            QCOMPARE(w.bnrMaxIso, 200);
        }
        QCOMPARE(table->rowCount(), 12);
        for (int row = 0; row < 12; ++row) {
            QCOMPARE(table->item(row, 1)->text(), QString::number(50 << (row / 4)));
            QCOMPARE(table->item(row, 2)->text(), tags.at(row));
        }
        QCOMPARE(QDir(raws.path()).entryList(QDir::Files | QDir::System, QDir::Name), QStringList(expected.keys()));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(readAll(raws.filePath(it.key())) == it.value(), qPrintable(it.key()));
    }
}

void TestBayerNrPage::saveWritesOnlyTheRunsRecord_data()
{
    NoiseActionTable::addRows(true);
}

// Calibrate, an action, Save: without a record of its own Save refuses and the IQ file
// stays byte for byte; so it does once the black levels the run subtracted are no longer
// the ones in use (typed at ISO 50, a BLC Calibrate, a BLC row's remove button), naming
// both. After a run on the loaded frames every row holds that run's sigma under that
// run's mode (the mode its frames state; a note beside them is no frame), and the other
// mode's rows stay as they were.
void TestBayerNrPage::saveWritesOnlyTheRunsRecord()
{
    QFETCH(QString, mode);
    QFETCH(QString, action);
    QFETCH(bool, calibrate);
    QFETCH(int, outcome);
    const QString other = mode == "hcg" ? QStringLiteral("lcg") : QStringLiteral("hcg");
    const QVector<int> isos{50, 100, 200};
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir darks;
    QVERIFY(writeModeFolder(first.path(), "flat", mode, isos, 0.04, false));
    if (NoiseActionTable::isLoad(action))
        QVERIFY(writeModeFolder(second.path(), action.startsWith("flat") ? "flat" : "ISO folders", other, isos, 0.07, true));
    QVERIFY(NoiseActionTable::writeDarks(darks.path(), kWidth, kHeight));
    const QString iq = mDir.filePath("record.json");
    QFile::remove(iq);
    QVERIFY(QFile::copy(mIqCopy, iq));

    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click();
    s.loadIq(w, iq);
    const NoiseActionTable::Page page = NoiseActionTable::pageOf(w, "GIC & Bayer NR", kWidth, kHeight);
    NoiseActionTable::beforeFirstRun(w, s.dialogs, action, darks.path());
    if (QTest::currentTestFailed())
        return;
    s.dialogs.fileNames.enqueue(first.path());
    w.form()->btnLoadBNRRawFiles->click();
    w.form()->btnBNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Calibration is successful."));
    QVERIFY(w.bnrRecord);
    QCOMPARE(w.bnrRecord->sensorMode, mode == "hcg" ? 1 : 0);
    const BayerNrRunRecord firstRun = *w.bnrRecord;

    NoiseActionTable::act(w, s.dialogs, page, action, second.path(), iq, darks.path());
    if (QTest::currentTestFailed())
        return;
    if (calibrate) {
        w.form()->btnBNRCalibrate->click();
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Calibration is successful."));
    }

    const QByteArray before = readAll(iq);
    const auto expected = NoiseActionTable::Outcome(outcome);
    NoiseActionTable::save(w, s.dialogs, page, iq, NoiseActionTable::refusal(page, action, expected));
    if (QTest::currentTestFailed())
        return;
    if (expected == NoiseActionTable::Ended || expected == NoiseActionTable::LevelsChanged) {
        QCOMPARE(bool(w.bnrRecord), expected == NoiseActionTable::LevelsChanged);
        return;
    }
    const bool secondRun = expected == NoiseActionTable::SecondRun;
    const QString savedMode = secondRun ? other : mode;
    QVERIFY(w.bnrRecord);
    QCOMPARE(w.bnrRecord->isoList, isos);
    QCOMPARE(w.bnrRecord->sensorMode, savedMode == "hcg" ? 1 : 0);
    const QByteArray after = readAll(iq);
    const QJsonArray rows = calibIsoRows(after, savedMode);
    QCOMPARE(rows.size(), 13);
    bool newSigma = false;
    for (int k = 0; k < 13; ++k) {
        const QJsonObject row = rows[k].toObject();
        QCOMPARE(row["iso"].toDouble(), double(50 << k));
        const QJsonArray sigma = row["sigma"].toArray();
        const QJsonArray luma = row["lumapoint"].toArray();
        QCOMPARE(sigma.size(), 16);
        QCOMPARE(luma.size(), 16);
        for (int j = 0; j < 16; ++j) {
            QCOMPARE(sigma[j].toInt(), int(std::trunc(w.bnrRecord->sigma[std::min(k, 2)][j])));
            QCOMPARE(luma[j].toInt(), w.bnrRecord->lumaPoints[j]);
            newSigma = newSigma || w.bnrRecord->sigma[std::min(k, 2)][j] != firstRun.sigma[std::min(k, 2)][j];
        }
    }
    QCOMPARE(newSigma, secondRun); // the second run's, not the first's
    QCOMPARE(calibIsoRows(after, secondRun ? mode : other), calibIsoRows(before, secondRun ? mode : other));
}

void TestBayerNrPage::levelsInUseDuringTheRun_data()
{
    QTest::addColumn<int>("row"); // 0 combo, 1 noisy darks, 2 B typed
    QTest::newRow("the BLC combo at an ISO without levels") << 0;
    QTest::newRow("noisy darks, the shown levels typed again") << 1;
    QTest::newRow("the BLC run's B typed anew") << 2;
}

// The levels a run subtracts are the levels in use, whatever the BLC page shows meanwhile:
// with its combo at an ISO without levels, the run subtracted the IQ file's while BLC
// Save wrote the BLC run's beside its result. Noisy darks measure levels in sixteenths:
// typed again as the BLC page shows them they are the same levels (they were shown cut,
// and Save refused). A change of one channel (B) makes Save refuse, naming both.
void TestBayerNrPage::levelsInUseDuringTheRun()
{
    QFETCH(int, row);
    QTemporaryDir darks;
    QVERIFY(darks.isValid());
    QVERIFY(QDir().mkpath(darks.filePath("50")));
    const double mean[4] = {40.1, 40.1, 40.1, 40.1};
    const double clean[4] = {40, 40, 40, 40};
    QVERIFY(SyntheticRaws::writeRaw(darks.filePath("50/dark.raw"),
                                    SyntheticRaws::darkFrame(kWidth, kHeight, 0, row == 1 ? mean : clean,
                                                             row == 1 ? 2.0 : 0.0, 3)));
    const QString iq = mDir.filePath("levels.json");
    QFile::remove(iq);
    QVERIFY(QFile::copy(mIqCopy, iq));

    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    Script s;
    ui->pushButton->click();
    s.loadIq(w, iq);
    NoiseActionTable::calibrateBlc(w, s.dialogs, darks.path());
    if (QTest::currentTestFailed())
        return;
    std::array<int, 4> levels;
    for (int c = 0; c < 4; ++c) {
        levels[c] = w.blcLevel(c, 0);
        QCOMPARE(levels[c] % 16 != 0, row == 1); // sixteenths from the noisy darks only
    }
    if (row == 0) {
        ui->comboBLCISO->setCurrentIndex(1);
        QCOMPARE(ui->editAverageR->text(), QString());
    }
    s.dialogs.fileNames.enqueue(mRaws);
    ui->btnLoadBNRRawFiles->click();
    ui->btnBNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Calibration is successful."));
    QVERIFY(w.bnrRecord);
    QCOMPARE(w.bnrRecord->through.blackLevels.levels, levels);
    if (row == 0)
        ui->comboBLCISO->setCurrentIndex(0);
    QStringList shown;
    for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB}) {
        shown << edit->text();
        if (row == 1) {
            edit->selectAll();
            QTest::keyClicks(edit, shown.last());
            QCOMPARE(edit->text(), shown.last());
        }
    }
    if (row == 2) {
        ui->editAverageB->selectAll();
        QTest::keyClicks(ui->editAverageB, "200");
        const NoiseActionTable::Page page = NoiseActionTable::pageOf(w, "GIC & Bayer NR", kWidth, kHeight);
        NoiseActionTable::save(w, s.dialogs, page, iq,
                               "->ERROR(GIC & Bayer NR): The black levels changed since the calibration: "
                               "160/160/160/160, now 160/160/160/200.");
        return;
    }

    s.dialogs.fileNames.enqueue(iq);
    ui->btnSaveBLCResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
    s.dialogs.fileNames.enqueue(iq);
    ui->btnSaveBNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(GIC & Bayer NR): Result saved successfully."));
    // The file holds the levels the BLC page shows, those the run subtracted.
    const QJsonObject data = QJsonDocument::fromJson(readAll(iq))
                                 .object()["main_scene"].toArray()[0].toObject()["sub_scene"].toArray()[0].toObject()
                                 ["scene_isp21"].toObject()["ablc_calib"].toObject()["BlcTuningPara"].toObject()
                                 ["BLC_Data"].toObject();
    const char *const channels[4] = {"R_Channel", "Gr_Channel", "Gb_Channel", "B_Channel"};
    for (int c = 0; c < 4; ++c) {
        const double saved = data[channels[c]].toArray()[0].toDouble();
        QCOMPARE(saved, shown[c].toDouble());
        QCOMPARE(saved * 16, double(levels[c]));
    }
}

QTEST_MAIN(TestBayerNrPage)
#include "tst_bayernrpage.moc"
