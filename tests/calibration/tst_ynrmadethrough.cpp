// The "YNR & MFNR" page's YUVs against the IQ values they were made through: Calibrate
// and Save after the IQ file gives the simulator's configuration other values,
// offscreen with scripted dialogs and a stand-in for our simulator.
#include "YnrPageFixture.h"

namespace {

// The sample IQ file's ISO-50 black levels and the gains of its CCM light D65.
const QString kSampleLevels = QStringLiteral("64.2/64/64.1/64.4");
const QString kSampleD65 = QStringLiteral("D65 1.947/1.452");
const char *const kD65Gains = "/ccm_calib/TuningPara/aCcmCof/3/awbGain";

// Writes the model's D65 gains back, the one of channel (0 R, 1 B; -1 none) changed to gain.
void writeD65Gains(CalibrationToolZV62x &w, int channel, float gain)
{
    float gains[2] = {};
    QCOMPARE(w.model()->ReadFloatArrayFromJsonIQ(kD65Gains, gains, 2), 2);
    if (channel >= 0)
        gains[channel] = gain;
    QVERIFY(w.model()->WriteFloatArrayToJsonIQ(kD65Gains, gains, 2));
}

// The model's tables as an LSC Save over raws of width x height leaves them: the IQ
// file's tables and one of that resolution (the first table's samples under it). *undo
// puts the IQ file's tables back.
bool addLscTableOfSize(CalibrationToolZV62x &w, int width, int height, std::function<void()> *undo)
{
    auto lsc = std::make_unique<SimLscRecord>();
    w.model()->ReadLscFromJsonIQ(lsc.get());
    if (lsc->tableCount < 1)
        return false;
    const QVector<LscTableRecord> tables(lsc->tables, lsc->tables + lsc->tableCount);
    LscTableRecord added = tables.first();
    const QByteArray resolution = QByteArray::number(width) + 'x' + QByteArray::number(height);
    qstrncpy(added.resolution, resolution.constData(), sizeof added.resolution);
    qstrncpy(added.name, (resolution + "_D65_70").constData(), sizeof added.name);
    qstrncpy(added.illumination, "D65", sizeof added.illumination);
    added.vignetting = 70.0f;
    *undo = [&w, tables] { QVERIFY(w.model()->WriteLscTablesToJsonIQ(tables)); };
    return w.model()->WriteLscTablesToJsonIQ(tables + QVector<LscTableRecord>{added});
}

// The model's colour matrices as a CCM Save leaves them: the first one's R-to-R
// coefficient a quarter higher. *undo puts the IQ file's matrices back.
bool changeCcmMatrix(CalibrationToolZV62x &w, std::function<void()> *undo)
{
    auto ccm = std::make_unique<SimCcmRecord>();
    w.model()->ReadCcmFromJsonIQ(ccm.get());
    if (ccm->matrixCount < 1)
        return false;
    const QVector<CcmMatrixRecord> matrices(ccm->matrices, ccm->matrices + ccm->matrixCount);
    QVector<CcmMatrixRecord> changed = matrices;
    changed[0].ccMatrix[0] += 0.25f;
    *undo = [&w, matrices] { QVERIFY(w.model()->WriteCcmMatricesToJsonIQ(matrices)); };
    return w.model()->WriteCcmMatricesToJsonIQ(changed);
}

// The model's gamma curve with one point raised. *undo puts the IQ file's curve back.
bool raiseGammaPoint(CalibrationToolZV62x &w, std::function<void()> *undo)
{
    const QString path = QStringLiteral("/agamma_calib/GammaTuningPara/Gamma_curve");
    std::array<uint16_t, 45> curve{};
    if (w.model()->ReadUIntArrayFromJsonIQ(path, curve.data(), 45) != 45)
        return false;
    std::array<uint16_t, 45> raised = curve;
    raised[20] += 9;
    *undo = [&w, path, curve] { QVERIFY(w.model()->WriteUIntArrayToJsonIQ(path, curve.data(), 45)); };
    return w.model()->WriteUIntArrayToJsonIQ(path, raised.data(), 45);
}

// The simulator's configuration folder as it is: every file below it by path, with its bytes.
QMap<QString, QByteArray> configFolderFiles()
{
    QMap<QString, QByteArray> files;
    const QDir folder(QDir::current().filePath(QStringLiteral("simulator/config")));
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(folder.relativeFilePath(path), readAll(path));
    }
    return files;
}

} // namespace

class TestYnrMadeThrough : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void yuvsMadeThroughOtherIqValuesAreNotMeasured_data();
    void yuvsMadeThroughOtherIqValuesAreNotMeasured();

private:
    QTemporaryDir mDir;
    QString mIqCopy;
};

void TestYnrMadeThrough::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path());
    mIqCopy = mDir.filePath("sample.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), mIqCopy));
}

void TestYnrMadeThrough::yuvsMadeThroughOtherIqValuesAreNotMeasured_data()
{
    QTest::addColumn<QString>("change");      // what changes the IQ file's values, or writes them again
    QTest::addColumn<bool>("beforeCalibrate"); // between the YUV run and Calibrate
    QTest::addColumn<bool>("beforeSave");      // between Calibrate and Save
    QTest::addColumn<QString>("changed");     // what the refusal names; empty: Calibrate and Save go through
    const QString blcLevels = "black levels " + kSampleLevels + ", now 160/160/160/160";
    const QString bLevel = "black levels " + kSampleLevels + ", now 64.2/64/64.1/70.5";
    const QString d65 = "AWB gains " + kSampleD65 + ", now D65 2/1.452";
    const QString lscTable = QStringLiteral("the lens-shading file lsc2_param_table/%1x%2_D65_70_BasicTune.txt")
                                 .arg(kRecordWidth)
                                 .arg(kRecordHeight);
    const QString ccm = "the CCM block of config.dat";
    QTest::newRow("BLC Save, then Calibrate") << "BLC Save" << true << false << blcLevels;
    QTest::newRow("BLC Save after Calibrate, then Save") << "BLC Save" << false << true << blcLevels;
    QTest::newRow("the ISO-50 B level in the model, then Calibrate") << "B level" << true << false << bLevel;
    QTest::newRow("the D65 R gain in the model, then Calibrate") << "D65 gain" << true << false << d65;
    QTest::newRow("the same levels and gains written again before Calibrate and before Save")
        << "same values" << true << true << QString();
    QTest::newRow("YUVs another program wrote since, then BLC Save")
        << "YUVs rewritten, BLC Save" << true << false << QString();
    QTest::newRow("LSC Save of tables of the raw size, then Calibrate") << "LSC Save" << true << false << lscTable;
    QTest::newRow("LSC Save after Calibrate, then Save") << "LSC Save" << false << true << lscTable;
    QTest::newRow("CCM Save of another matrix, then Calibrate") << "CCM Save" << true << false << ccm;
    QTest::newRow("CCM Save after Calibrate, then Save") << "CCM Save" << false << true << ccm;
    QTest::newRow("the gamma curve in the model, then Calibrate")
        << "gamma" << true << false << "the ZVGAMMA block of config.dat";
    QTest::newRow("ISO-100 levels, which the configuration does not take, before Calibrate and before Save")
        << "ISO-100 levels" << true << true << QString();
}

// The luma YUVs are made through the simulator's configuration, which takes the BLC, LSC,
// CCM, gamma and other blocks from the IQ file: once the IQ file gives another one,
// Calibrate and Save refuse with one line naming the first part that differs (the
// ISO-50 black levels or AWB gains then and now, where those differ), and the IQ file
// stays byte for byte. The same values written again, or values the configuration does
// not take, change nothing; YUVs the window did not make (rewritten by another program
// since) are measured as they are. The checks leave the simulator's folder as the YUV
// run wrote it.
void TestYnrMadeThrough::yuvsMadeThroughOtherIqValuesAreNotMeasured()
{
    QFETCH(QString, change);
    QFETCH(bool, beforeCalibrate);
    QFETCH(bool, beforeSave);
    QFETCH(QString, changed);
    QTemporaryDir raws;
    QTemporaryDir darks;
    QVERIFY(writeCapturedIso(raws.path(), 50, kRecordWidth, kRecordHeight));
    QVERIFY(NoiseActionTable::writeDarks(darks.path(), kRecordWidth, kRecordHeight));
    const QString iq = mDir.filePath("through.json");
    QFile::remove(iq);
    QVERIFY(QFile::copy(mIqCopy, iq));
    CalibrationToolZV62x w(params());
    Script s(kRecordWidth, kRecordHeight);
    s.open(w, iq, raws.path());
    QCOMPARE(w.ynrIsoList, QVector<int>({50}));
    PreparedFrameSimulator simulator;
    QVERIFY(simulator.prepare(w));
    QCOMPARE(generateYuv(w).last(), QStringLiteral("->INFO(YNR & MFNR): YUV calculation completed."));
    const QMap<QString, QByteArray> written = configFolderFiles();
    QVERIFY(written.contains("config.dat"));
    const NoiseActionTable::Page page = NoiseActionTable::pageOf(w, "YNR & MFNR", kRecordWidth, kRecordHeight);
    const QString refusal =
        changed.isEmpty()
            ? QString()
            : "->ERROR(YNR & MFNR): The IQ file changed since the YUV calculation: " + changed + ": please calculate YUV again.";

    QVector<std::function<void()>> undo; // each puts back what act changed in the model
    const auto act = [&] {
        std::function<void()> back;
        if (change.endsWith("BLC Save")) {
            if (change.startsWith("YUVs rewritten"))
                QVERIFY(writeLumaFrames(w, 1.5));
            NoiseActionTable::calibrateBlc(w, s.dialogs, darks.path());
            s.dialogs.fileNames.enqueue(iq);
            w.form()->btnSaveBLCResult->click();
            QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
            back = [&w] {
                const float sampleLevels[4] = {64.2f, 64.0f, 64.1f, 64.4f};
                for (int c = 0; c < 4; ++c)
                    writeBlackLevels(w, 0, 1u << c, sampleLevels[c]);
            };
        } else if (change == "B level") {
            writeBlackLevels(w, 0, 1u << 3, 70.5f);
            back = [&w] { writeBlackLevels(w, 0, 1u << 3, 64.4f); };
        } else if (change == "D65 gain") {
            writeD65Gains(w, 0, 2.0f);
            back = [&w] { writeD65Gains(w, 0, 1.947f); };
        } else if (change == "LSC Save") {
            QVERIFY(addLscTableOfSize(w, kRecordWidth, kRecordHeight, &back));
        } else if (change == "CCM Save") {
            QVERIFY(changeCcmMatrix(w, &back));
        } else if (change == "gamma") {
            QVERIFY(raiseGammaPoint(w, &back));
        } else if (change == "ISO-100 levels") {
            writeBlackLevels(w, 1, 0xF, 300.0f);
        } else {
            writeBlackLevels(w, 0, 0, 0.0f);
            writeD65Gains(w, -1, 0.0f);
        }
        if (back)
            undo << back;
    };
    if (beforeCalibrate)
        act();
    if (QTest::currentTestFailed())
        return;
    const int start = logLines(w).size();
    w.form()->btnYNRCalibrate->click();
    QCOMPARE(configFolderFiles(), written);
    if (beforeCalibrate && !refusal.isEmpty()) {
        QCOMPARE(logLines(w).mid(start), QStringList{refusal});
        QVERIFY(!w.ynrRecord);
        QCOMPARE(w.form()->widgetYCurve->chart()->series().size(), 0);
        NoiseActionTable::save(w, s.dialogs, page, iq, page.uncalibrated);
        return;
    }
    QCOMPARE(logLines(w).mid(start), QStringList{"->INFO(YNR & MFNR): Calibration is successful."});
    QVERIFY(w.ynrRecord);
    if (beforeSave)
        act();
    if (QTest::currentTestFailed())
        return;
    NoiseActionTable::save(w, s.dialogs, page, iq, refusal);
    QCOMPARE(configFolderFiles(), written);
    if (QTest::currentTestFailed() || refusal.isEmpty())
        return;
    // a refused Save keeps the result: it goes through once the IQ file gives the
    // configuration the YUVs were made through again
    QVERIFY(w.ynrRecord);
    for (const auto &back : qAsConst(undo))
        back();
    NoiseActionTable::save(w, s.dialogs, page, iq, QString());
}

QTEST_MAIN(TestYnrMadeThrough)
#include "tst_ynrmadethrough.moc"
