// The "YNR & MFNR" page's run record: which run a Save writes after each action between
// the run and the Save, offscreen with scripted dialogs, into temporary copies of the
// sample IQ file.
#include "YnrPageFixture.h"

namespace {

// A noise folder of four raws per ISO in one sensor mode under the names the loader gives
// captured frames (NoiseActionTable::writeModeFolder). The raws' samples are not read here.
bool writeModeFolder(const QString &folder, const QString &layout, const QString &mode, const QVector<int> &isos,
                     bool note)
{
    return NoiseActionTable::writeModeFolder(
        folder, layout, mode, isos, kRecordWidth, kRecordHeight, note,
        [](const QString &isoFolder, int, int, const QString &name) {
            for (int f = 1; f <= 4; ++f)
                if (!RawFiles::writeFile(QDir(isoFolder).filePath(QString(name).replace("{f}", QString::number(f))),
                                         QByteArray(kRecordWidth * kRecordHeight * 2, 0)))
                    return false;
            return true;
        });
}

} // namespace

class TestYnrRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveWritesOnlyTheRunsRecord_data();
    void saveWritesOnlyTheRunsRecord();

private:
    QTemporaryDir mDir;
    QString mIqCopy;
};

void TestYnrRecord::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path());
    mIqCopy = mDir.filePath("sample.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), mIqCopy));
}

void TestYnrRecord::saveWritesOnlyTheRunsRecord_data()
{
    // The runs measure the YUVs on disk: the black levels in use are not subtracted.
    NoiseActionTable::addRows(false);
}

// Calibrate, an action, Save: without a record of its own Save refuses and the IQ file
// stays byte for byte; after a run on the loaded frames (ISO 200 and 400, after ISO 50
// and 100) the rows of its ISOs hold that run's curves and ratios under that run's mode
// (the mode its frames state; a note beside them is no frame), every other row, and the
// other mode's rows, stay as they were. Other black levels leave the record as it is.
void TestYnrRecord::saveWritesOnlyTheRunsRecord()
{
    QFETCH(QString, mode);
    QFETCH(QString, action);
    QFETCH(bool, calibrate);
    QFETCH(int, outcome);
    const QString other = mode == "hcg" ? QStringLiteral("lcg") : QStringLiteral("hcg");
    const QVector<int> firstIsos{50, 100};
    const QVector<int> secondIsos{200, 400};
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir darks;
    QVERIFY(writeModeFolder(first.path(), "flat", mode, firstIsos, false));
    const bool load = NoiseActionTable::isLoad(action);
    if (load)
        QVERIFY(writeModeFolder(second.path(), action.startsWith("flat") ? "flat" : "ISO folders", other, secondIsos, true));
    QVERIFY(NoiseActionTable::writeDarks(darks.path(), kRecordWidth, kRecordHeight));
    const QString iq = mDir.filePath("record.json");
    QFile::remove(iq);
    QVERIFY(QFile::copy(mIqCopy, iq));

    CalibrationToolZV62x w(params());
    Script s(kRecordWidth, kRecordHeight);
    s.prepare(w, iq);
    const NoiseActionTable::Page page = NoiseActionTable::pageOf(w, "YNR & MFNR", kRecordWidth, kRecordHeight);
    NoiseActionTable::beforeFirstRun(w, s.dialogs, action, darks.path());
    if (QTest::currentTestFailed())
        return;
    s.loadRaws(w, first.path());
    QCOMPARE(w.ynrIsoList, firstIsos);
    QVERIFY(writeLumaFrames(w, 1.0));
    w.form()->btnYNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Calibration is successful."));
    QVERIFY(w.ynrRecord);
    QCOMPARE(w.ynrRecord->sensorMode, mode == "hcg" ? 1 : 0);

    NoiseActionTable::act(w, s.dialogs, page, action, second.path(), iq, darks.path());
    if (QTest::currentTestFailed())
        return;
    if (load) {
        QCOMPARE(w.ynrIsoList, secondIsos);
        QVERIFY(writeLumaFrames(w, 1.5));
    }
    if (calibrate) {
        w.form()->btnYNRCalibrate->click();
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Calibration is successful."));
    }
    const auto expected = NoiseActionTable::Outcome(outcome);
    const bool saves = expected == NoiseActionTable::FirstRun || expected == NoiseActionTable::SecondRun;
    // the chart shows the page's record: its curves, or none
    QCOMPARE(w.form()->widgetYCurve->chart()->series().size(), saves ? 2 : 0);

    const QByteArray before = readAll(iq);
    NoiseActionTable::save(w, s.dialogs, page, iq, NoiseActionTable::refusal(page, action, expected));
    if (QTest::currentTestFailed())
        return;
    if (!saves) {
        QVERIFY(!w.ynrRecord);
        return;
    }
    const bool secondRun = expected == NoiseActionTable::SecondRun;
    const QString savedMode = secondRun ? other : mode;
    const QVector<int> savedIsos = secondRun ? secondIsos : firstIsos;
    QVERIFY(w.ynrRecord);
    QCOMPARE(w.ynrRecord->isoList, savedIsos);
    QCOMPARE(w.ynrRecord->sensorMode, savedMode == "hcg" ? 1 : 0);
    const QByteArray after = readAll(iq);
    const QJsonArray rows = ynrRows(after, savedMode);
    const QJsonArray earlier = ynrRows(before, savedMode);
    compareYnrRows(rows, earlier, savedIsos, *w.ynrRecord);
    if (QTest::currentTestFailed())
        return;
    const QString otherMode = secondRun ? mode : other;
    QCOMPARE(ynrRows(after, otherMode), ynrRows(before, otherMode));
}

QTEST_MAIN(TestYnrRecord)
#include "tst_ynrrecord.moc"
