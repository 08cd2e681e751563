// The "GIC & Bayer NR" page of the calibration window, offscreen with scripted dialogs:
// load, calibrate and save into a temporary copy of the sample IQ file.
#include "FileSizeLimit.h"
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
#include <QtTest>

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 64;

// Four 10-bit frames of a noisy ramp per ISO, the noise growing with the ISO.
bool writeIsoFolder(const QString &folder, int iso, double k)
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
        QFile file(QDir(folder).filePath(QStringLiteral("frame_%1.raw").arg(f)));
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

} // namespace

class TestBayerNrPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadCalibrateSave();
    void refusals();
    void unreadableIsosFailTheCalibration();
    void saveWithoutSettingOfTheModeIsRefused();
    void resultFilesOnAFullDisk_data();
    void resultFilesOnAFullDisk();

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
    QVERIFY(w.bnrCalibrated);
    QCOMPARE(w.bnrLumaPoints[0], 512);
    QVERIFY(w.bnrSigma[2][8] > w.bnrSigma[1][8] && w.bnrSigma[1][8] > w.bnrSigma[0][8]);
    const QByteArray params = readAll(mDir.filePath("bayernr_params.dat"));
    QCOMPARE(params.count("iso50  iso100  iso200  \n"), 2);
    QVERIFY(readAll(mDir.filePath("curve.dat")).startsWith("xdata = [ "));

    // a cancelled save dialog: the model has the rows, the file is not written
    const QByteArray before = readAll(mIqCopy);
    w.form()->btnSaveBNRResult->click();
    QVERIFY(!logLines(w).last().contains(QStringLiteral("saved successfully")));
    QCOMPARE(readAll(mIqCopy), before);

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
            QCOMPARE(sigma[j].toInt(), int(std::trunc(w.bnrSigma[std::min(k, 2)][j])));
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

void TestBayerNrPage::unreadableIsosFailTheCalibration()
{
    // raws shorter than a frame count as unreadable; no level measured: nothing written
    QTemporaryDir raws;
    for (int f = 0; f < 4; ++f) {
        QDir().mkpath(raws.filePath("50"));
        QFile file(raws.filePath(QStringLiteral("50/short_%1.raw").arg(f)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(kWidth * kHeight, '\x10'));
    }
    QFile::remove(mDir.filePath("bayernr_params.dat"));
    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click();
    s.loadIq(w, mIqCopy);
    s.dialogs.fileNames.enqueue(raws.path());
    w.form()->btnLoadBNRRawFiles->click();
    QCOMPARE(w.bnrIsoList, QVector<int>({50}));
    w.form()->btnBNRCalibrate->click();
    QCOMPARE(logLines(w).mid(logLines(w).size() - 3),
             (QStringList{"->ERROR(GIC & Bayer NR): Can not read the raw files of ISO 50!",
                          "->ERROR(GIC & Bayer NR): No ISO was measured.",
                          "->ERROR(GIC & Bayer NR): Calibration failed!"}));
    QVERIFY(!w.bnrCalibrated);
    QVERIFY(!QFile::exists(mDir.filePath("bayernr_params.dat")));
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

    CalibrationToolZV62x w(params());
    Script s;
    w.form()->pushButton->click();
    s.loadIq(w, iq);
    s.dialogs.fileNames.enqueue(mRaws);
    w.form()->btnLoadBNRRawFiles->click();
    w.form()->btnBNRCalibrate->click();
    QVERIFY(w.bnrCalibrated);
    w.bnrSensorMode = 1;
    const QString target = mDir.filePath("never.json");
    s.dialogs.fileNames.enqueue(target);
    w.form()->btnSaveBNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->ERROR(GIC & Bayer NR): No calibration setting for hcg!"));
    QVERIFY(!QFile::exists(target));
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
    QVERIFY(!w.bnrCalibrated);
    QCOMPARE(readAll(mDir.filePath("bayernr_params.dat")), QByteArray("old params"));
    QCOMPARE(readAll(mDir.filePath("curve.dat")), QByteArray("old curve"));
}

QTEST_MAIN(TestBayerNrPage)
#include "tst_bayernrpage.moc"
