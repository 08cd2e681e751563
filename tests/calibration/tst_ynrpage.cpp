// The "YNR & MFNR" page of the calibration window, offscreen with scripted dialogs and
// our simulator programs: load (captured names, renamed), YUV generation on the worker,
// calibration, chart and save into a temporary copy of the sample IQ file.
#include "YnrPageFixture.h"

class TestYnrPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void calibrateBeforeAnyYuv();
    void generateCalibrateSave();
    void closeDuringGeneration();
    void checkBoxText();
    void noStaleRowsFromAnEarlierSave();
    void fourIsosGiveSixteenProgressLines();
    void calibrateIsOffFromTheClickOfAYuvRun();
    void failedRunsLeaveNothingToSave_data();
    void failedRunsLeaveNothingToSave();
    void saveWritesTheRowsOfTheMeasuredIsosOnly_data();
    void saveWritesTheRowsOfTheMeasuredIsosOnly();
    void yuvRunKeepsTheEarlierYuvUnlessItMadeANewOne_data();
    void yuvRunKeepsTheEarlierYuvUnlessItMadeANewOne();
    void capturedFramesInIsoFoldersGetTheirYuvs_data();
    void capturedFramesInIsoFoldersGetTheirYuvs();
    void handOverFoldersAKilledRunLeftAreRemoved();
    void secondWindowsYuvRunWaitsTillTheFirstEnds_data();
    void secondWindowsYuvRunWaitsTillTheFirstEnds();
    void rawsAreHandedOverWhereTheFileSystemRefusesTheMarkersLock_data();
    void rawsAreHandedOverWhereTheFileSystemRefusesTheMarkersLock();

private:
    QTemporaryDir mDir;
    QString mIqCopy;
};

void TestYnrPage::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path());
    mIqCopy = mDir.filePath("sample.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), mIqCopy));
}

void TestYnrPage::calibrateBeforeAnyYuv()
{
    QTemporaryDir raws;
    QVERIFY(writeCapturedIso(raws.path(), 50));
    CalibrationToolZV62x w(params());
    Script s;
    s.prepare(w, mIqCopy);
    s.loadRaws(w, raws.path());
    QCOMPARE(w.ynrIsoList, QVector<int>({50}));
    const QByteArray earlier = "iso=50:\r\n earlier result\r\n";
    QVERIFY(RawFiles::writeFile(mDir.filePath("ynr_v2_calib.txt"), earlier));
    const int start = logLines(w).size();
    w.form()->btnYNRCalibrate->click();
    const QString firstYuv = w.ynrRawFiles.value(50).first() + kYuvSuffix;
    QCOMPARE(logLines(w).mid(start), (QStringList{"->ERROR(YNR & MFNR): " + firstYuv + "does not exist!",
                                                  "->ERROR(YNR & MFNR): File number exception!",
                                                  "->ERROR(YNR & MFNR): Calibration failed!"}));
    QVERIFY(!w.ynrRecord);
    QCOMPARE(readAll(mDir.filePath("ynr_v2_calib.txt")), earlier); // a failed run writes no result file
    w.form()->btnSaveYNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Please calibrate the YNR and MFNR parameter!"));
}

void TestYnrPage::generateCalibrateSave()
{
    QTemporaryDir raws;
    QVERIFY(writeCapturedIso(raws.path(), 50));
    QVERIFY(writeCapturedIso(raws.path(), 100));
    CalibrationToolZV62x w(params());
    Script s;
    s.prepare(w, mIqCopy);
    s.loadRaws(w, raws.path());
    QCOMPARE(w.ynrIsoList, QVector<int>({50, 100}));
    QCOMPARE(w.form()->tableYNRData->rowCount(), 8);
    QVERIFY(w.ynrRawFiles.value(100).first().contains(
        QStringLiteral("2xnormLsinglelcg_%1_%2_10_0_100_10_1994_1487").arg(kWidth).arg(kHeight)));

    const int start = logLines(w).size();
    QSignalSpy enable(&w, &CalibrationToolZV62x::signalSetYNRCalibrateEnable);
    w.form()->btnYNRCalculate->click();
    QTRY_VERIFY_WITH_TIMEOUT(logHas(w, "->INFO(YNR & MFNR): YUV calculation completed."), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.workers().isRunning(CalibrationToolZV62x::YnrYuvWorker), 5000);
    QStringList expected{"->INFO(YNR & MFNR): Start calculating..."};
    for (int i = 1; i <= 8; ++i)
        expected << QStringLiteral("->INFO(YNR & MFNR): Calculating %1%").arg(QString::number(i * 12.5, 'f', 2));
    expected << "->INFO(YNR & MFNR): YUV calculation completed.";
    QCOMPARE(logLines(w).mid(start), expected);
    QCOMPARE(enable.size(), 2); // disabled for the run, enabled again after it
    QCOMPARE(enable.at(0).at(0).toBool(), false);
    QCOMPARE(enable.at(1).at(0).toBool(), true);
    QVERIFY(w.form()->btnYNRCalibrate->isEnabled());
    for (int iso : {50, 100})
        for (const QString &raw : w.ynrRawFiles.value(iso))
            QCOMPARE(QFileInfo(raw + kYuvSuffix).size(), qint64(kWidth * kHeight * 2));

    w.form()->btnYNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Calibration is successful."));
    QVERIFY(w.ynrRecord);
    QVERIFY(evalPoly4(2048, w.ynrRecord->sigmaCurves[1]) > evalPoly4(2048, w.ynrRecord->sigmaCurves[0]));
    const QByteArray text = readAll(mDir.filePath("ynr_v2_calib.txt"));
    QVERIFY(text.startsWith("iso=50:\r\n "));
    QVERIFY(text.contains("iso=100:\r\n "));
    QCOMPARE(text.count('\n'), 6);
    QCOMPARE(text.count("\r\n"), 6);
    const QChart *chart = w.form()->widgetYCurve->chart();
    QCOMPARE(chart->series().size(), 2);
    auto *curve = qobject_cast<QSplineSeries *>(chart->series().at(1));
    QVERIFY(curve);
    QCOMPARE(curve->name(), QStringLiteral("ynr-100"));
    QCOMPARE(curve->count(), 4096);
    QCOMPARE(curve->pen().color(), QColor(0xFFB6C1));
    QCOMPARE(chart->legend()->alignment(), Qt::AlignRight);

    const QString saved = mDir.filePath("ynr-saved.json");
    s.dialogs.fileNames.enqueue(saved);
    w.form()->btnSaveYNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Result saved successfully."));
    const QJsonArray rows = ynrRows(readAll(saved), "lcg");
    QCOMPARE(rows.size(), 13);
    QCOMPARE(rows[0].toObject()["iso"].toDouble(), 50.0);
    QCOMPARE(rows[1].toObject()["iso"].toDouble(), 100.0);
    QCOMPARE(rows[1].toObject()["sigma_curve"].toArray()[4].toDouble(), double(float(w.ynrRecord->sigmaCurves[1][4])));
    QCOMPARE(rows[1].toObject()["ynr_ci_l"].toDouble(), double(float(w.ynrRecord->ci[1][0])));
    // the rows of the ISOs not measured keep what the IQ file holds
    const QJsonArray sample = ynrRows(readAll(mIqCopy), "lcg");
    for (int k = 2; k < 13; ++k)
        QCOMPARE(rows[k], sample[k]);
}

void TestYnrPage::closeDuringGeneration()
{
    QTemporaryDir raws;
    QVERIFY(writeCapturedIso(raws.path(), 50));
    auto *w = new CalibrationToolZV62x(params());
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CalibrationToolZV62x> alive(w);
    Script s;
    s.prepare(*w, mIqCopy);
    s.loadRaws(*w, raws.path());
    w->show();
    w->form()->btnYNRCalculate->click();
    QVERIFY(w->workers().isRunning(CalibrationToolZV62x::YnrYuvWorker));
    w->form()->btnYNRCalculate->click(); // refused while the first runs
    QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(YNR & MFNR): The previous run is still in progress."));
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 30000);
}

void TestYnrPage::checkBoxText()
{
    CalibrationToolZV62x w(params());
    QCheckBox *box = w.form()->checkYNRBayernrSwitch;
    QCOMPARE(box->text(), QStringLiteral("BayerNR ON"));
    box->setChecked(!box->isChecked());
    box->setChecked(false);
    QCOMPARE(box->text(), QStringLiteral("BayerNR OFF"));
    box->setChecked(true);
    QCOMPARE(box->text(), QStringLiteral("BayerNR ON"));
}

void TestYnrPage::noStaleRowsFromAnEarlierSave()
{
    CalibrationToolZV62x w(params());
    const QVector<int> five{50, 100, 200, 400, 800};
    YnrRunRecord run;
    for (int i = 0; i < 5; ++i) {
        run.sigmaCurves[i][4] = 10.0 + i;
        run.ci[i][0] = 0.1 * (i + 1);
        run.ci[i][1] = 0.2 * (i + 1);
    }
    run.isoList = five;
    w.ynrRecord.set(std::make_shared<YnrRunRecord>(run));
    YnrResult first;
    w.buildYnrResult(&first);
    QCOMPARE(first.iso[4], 800.0f);
    QCOMPARE(first.sigmaCurve[4][4], 14.0f);
    run.isoList = five.mid(0, 3);
    w.ynrRecord.set(std::make_shared<YnrRunRecord>(run));
    YnrResult second = first; // the record of the earlier save
    w.buildYnrResult(&second);
    QCOMPARE(second.iso[2], 200.0f);
    QCOMPARE(second.ciHigh[2], float(0.2 * 3));
    for (int k = 3; k < 13; ++k) {
        QCOMPARE(second.iso[k], 0.0f);
        QCOMPARE(second.sigmaCurve[k][4], 0.0f);
        QCOMPARE(second.ciLow[k], 0.0f);
    }
}

void TestYnrPage::fourIsosGiveSixteenProgressLines()
{
    const int width = 160, height = 120; // small frames: only the progress is checked
    QTemporaryDir raws;
    for (int iso : {50, 100, 200, 400})
        QVERIFY(writeCapturedIso(raws.path(), iso, width, height));
    CalibrationToolZV62x w(params());
    Script s(width, height);
    s.prepare(w, mIqCopy);
    s.loadRaws(w, raws.path());
    QCOMPARE(w.ynrIsoList, QVector<int>({50, 100, 200, 400}));
    // the lines are the page's: prepared frames stand in for the simulator's
    PreparedFrameSimulator simulator;
    QVERIFY(simulator.prepare(w));
    const int start = logLines(w).size();
    w.form()->btnYNRCalculate->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.workers().isRunning(CalibrationToolZV62x::YnrYuvWorker), 120000);
    QStringList expected{"->INFO(YNR & MFNR): Start calculating..."};
    for (int i = 1; i <= 16; ++i)
        expected << QStringLiteral("->INFO(YNR & MFNR): Calculating %1%").arg(QString::number(i * 6.25, 'f', 2));
    expected << "->INFO(YNR & MFNR): YUV calculation completed.";
    QCOMPARE(logLines(w).mid(start), expected);
}

// Calibrating during a run would read YUV files still being written: the button is off
// as soon as the run is asked for, and on again once the run has ended.
void TestYnrPage::calibrateIsOffFromTheClickOfAYuvRun()
{
    const int width = 160, height = 120;
    QTemporaryDir raws;
    QVERIFY(writeCapturedIso(raws.path(), 50, width, height));
    CalibrationToolZV62x w(params());
    Script s(width, height);
    s.prepare(w, mIqCopy);
    s.loadRaws(w, raws.path());
    PreparedFrameSimulator simulator;
    QVERIFY(simulator.prepare(w));
    QVERIFY(w.form()->btnYNRCalibrate->isEnabled());
    w.form()->btnYNRCalculate->click();
    QVERIFY(!w.form()->btnYNRCalibrate->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(logHas(w, "->INFO(YNR & MFNR): YUV calculation completed."), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(w.form()->btnYNRCalibrate->isEnabled(), 5000);
}

void TestYnrPage::failedRunsLeaveNothingToSave_data()
{
    // Raw options 160 x 120 x 10 bits: 38400 bytes a raw. In the lines, {dir} stands for
    // the raw folder and {cwd} for the working directory.
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<int>("fileLimit");          // bytes a file may grow to during the calibration (-1: no limit)
    QTest::addColumn<QStringList>("generation"); // the YUV run's lines after its first
    QTest::addColumn<QStringList>("tail");       // the calibration's last lines
    const auto raw = [](int w, int h, int ms) {
        return QStringLiteral("1xnormLsinglelcg_%1_%2_10_0_50_%3_1994_1487_1024_1024.raw").arg(w).arg(h).arg(ms);
    };
    const auto sizeLines = [&raw](int w, int h, qint64 found) {
        QStringList lines;
        for (int ms = 10; ms <= 40; ms += 10)
            lines << QStringLiteral("->ERROR(YNR & MFNR): %1: %2 bytes, expected 38400 bytes for the raw options.")
                         .arg(raw(w, h, ms))
                         .arg(found);
        return lines;
    };
    const QString completed = "->INFO(YNR & MFNR): YUV calculation completed.";
    const QString noneMade = "->ERROR(YNR & MFNR): YUV calculation ended: 0 of 4 YUV files were made.";
    const QString failed = "->ERROR(YNR & MFNR): Calibration failed!";
    QStringList progress;
    for (int i = 1; i <= 4; ++i)
        progress << QStringLiteral("->INFO(YNR & MFNR): Calculating %1%").arg(QString::number(i * 25.0, 'f', 2));
    QTest::newRow("failed run after a calibrated one")
        << "yuv removed" << -1 << progress + QStringList{completed}
        << QStringList{"->ERROR(YNR & MFNR): {dir}/" + raw(160, 120, 30) + kYuvSuffix + "does not exist!",
                       "->ERROR(YNR & MFNR): File number exception!", failed};
    QTest::newRow("raws larger than the options")
        << "larger" << -1 << sizeLines(320, 240, 153600) + QStringList{noneMade}
        << sizeLines(320, 240, 153600) + QStringList{failed};
    QTest::newRow("raws truncated to half")
        << "half" << -1 << sizeLines(160, 120, 19200) + QStringList{noneMade}
        << sizeLines(160, 120, 19200) + QStringList{failed};
    const QStringList unwritten{"->ERROR(YNR & MFNR): Can not write {cwd}/ynr_v2_calib.txt!", failed};
    QTest::newRow("result file on a full disk") << "" << 0 << progress + QStringList{completed} << unwritten;
    QTest::newRow("result file cut after 40 bytes") << "" << 40 << progress + QStringList{completed} << unwritten;
    // A result belongs to the raws it was measured on: a row's remove button and the load
    // of another folder end it.
    const QString removed = "->INFO(YNR & MFNR): Remove all raw files.";
    const QString loaded = "->INFO(YNR & MFNR): Raw Image loaded successfully.";
    QTest::newRow("save after a row's remove button")
        << "rows removed" << -1 << progress + QStringList{completed} << QStringList{removed};
    QTest::newRow("save after removing the rows and loading other ISOs")
        << "rows removed, ISO 100 loaded" << -1 << progress + QStringList{completed} << QStringList{removed, loaded};
    QTest::newRow("save after removing lcg rows and loading an hcg folder")
        << "rows removed, hcg loaded" << -1 << progress + QStringList{completed} << QStringList{removed, loaded};
}

void TestYnrPage::failedRunsLeaveNothingToSave()
{
    QFETCH(QString, spoil);
    QFETCH(int, fileLimit);
    QFETCH(QStringList, generation);
    QFETCH(QStringList, tail);
    const int width = 160, height = 120;
    QTemporaryDir raws;
    const bool larger = spoil == "larger";
    QVERIFY(writeCapturedIso(raws.path(), 50, larger ? 2 * width : width, larger ? 2 * height : height));
    if (spoil == "half")
        for (const QString &name : QDir(raws.path()).entryList({"*.raw"}, QDir::Files))
            QVERIFY(QFile::resize(raws.filePath(name), width * height));
    const QString iq = mDir.filePath("refused.json");
    QFile::remove(iq);
    QVERIFY(QFile::copy(mIqCopy, iq));
    CalibrationToolZV62x w(params());
    Script s(width, height);
    s.prepare(w, iq);
    s.loadRaws(w, raws.path());
    QCOMPARE(w.ynrIsoList, QVector<int>({50}));
    // what fails is the page's: prepared frames stand in for the simulator's
    PreparedFrameSimulator simulator;
    QVERIFY(simulator.prepare(w));
    QCOMPARE(generateYuv(w).mid(1), generation);
    const bool rowsRemoved = spoil.startsWith("rows removed");
    if (spoil == "yuv removed" || rowsRemoved) {
        w.form()->btnYNRCalibrate->click();
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Calibration is successful."));
        QCOMPARE(w.form()->widgetYCurve->chart()->series().size(), 1);
    }
    if (spoil == "yuv removed")
        QVERIFY(QFile::remove(w.ynrRawFiles.value(50).at(2) + kYuvSuffix));
    // the result file of an earlier run
    const QString resultFile = mDir.filePath("ynr_v2_calib.txt");
    const QByteArray earlier = "iso=50:\r\n earlier result\r\n";
    QVERIFY(RawFiles::writeFile(resultFile, earlier));
    const int start = logLines(w).size();
    QTemporaryDir other;
    if (rowsRemoved) {
        qobject_cast<QPushButton *>(w.form()->tableYNRData->cellWidget(3, 0))->click();
        QCOMPARE(w.form()->tableYNRData->rowCount(), 0);
        const bool hcg = spoil.endsWith("hcg loaded");
        if (spoil.endsWith("loaded")) {
            QVERIFY(writeCapturedIso(other.path(), hcg ? 50 : 100, width, height, hcg ? "hcg" : "lcg"));
            s.loadRaws(w, other.path());
            QCOMPARE(w.ynrIsoList, QVector<int>({hcg ? 50 : 100}));
            QCOMPARE(w.ynrSensorMode, hcg ? 1 : 0);
        }
    } else if (fileLimit >= 0) {
        FileSizeLimit full{rlim_t(fileLimit)};
        QVERIFY(full.isSet());
        w.form()->btnYNRCalibrate->click();
    } else {
        w.form()->btnYNRCalibrate->click();
    }
    const QStringList lines = logLines(w);
    tail.replaceInStrings("{dir}", QDir(raws.path()).absolutePath());
    tail.replaceInStrings("{cwd}", QDir::currentPath());
    QCOMPARE(lines.mid(lines.size() - tail.size()), tail);
    if (rowsRemoved)
        QCOMPARE(lines.mid(start), tail);
    QVERIFY(!lines.mid(start).contains(QStringLiteral("->INFO(YNR & MFNR): Calibration is successful.")));
    QVERIFY(!w.ynrRecord);
    QCOMPARE(readAll(resultFile), earlier);
    // the earlier result is gone: no curve is drawn, nothing is left to save
    QCOMPARE(w.form()->widgetYCurve->chart()->series().size(), 0);
    QVERIFY(!w.ynrRecord);
    const QByteArray before = readAll(iq);
    s.dialogs.fileNames.enqueue(iq);
    w.form()->btnSaveYNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Please calibrate the YNR and MFNR parameter!"));
    QCOMPARE(readAll(iq), before);
}

void TestYnrPage::saveWritesTheRowsOfTheMeasuredIsosOnly_data()
{
    QTest::addColumn<QVector<int>>("isos"); // captured, four frames each
    QTest::newRow("ISO 50, 100 and 200") << QVector<int>{50, 100, 200};
    QTest::newRow("ISO 100 and 400") << QVector<int>{100, 400};
}

// Each measured ISO's result goes into the row of that ISO; the rows of the other ISOs,
// and the other sensor mode's rows, keep what the IQ file holds.
void TestYnrPage::saveWritesTheRowsOfTheMeasuredIsosOnly()
{
    QFETCH(QVector<int>, isos);
    const int width = 160, height = 120;
    QTemporaryDir raws;
    for (int iso : isos)
        QVERIFY(writeCapturedIso(raws.path(), iso, width, height));
    CalibrationToolZV62x w(params());
    Script s(width, height);
    s.prepare(w, mIqCopy);
    s.loadRaws(w, raws.path());
    QCOMPARE(w.ynrIsoList, isos);
    // frames of noise growing with the ISO, prepared in the simulator's place
    PreparedFrameSimulator simulator;
    QVERIFY(simulator.prepare(w));
    QCOMPARE(generateYuv(w).last(), QStringLiteral("->INFO(YNR & MFNR): YUV calculation completed."));
    w.form()->btnYNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Calibration is successful."));
    const QString saved = mDir.filePath("ynr-rows.json");
    QFile::remove(saved);
    s.dialogs.fileNames.enqueue(saved);
    w.form()->btnSaveYNRResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Result saved successfully."));
    QVERIFY(w.ynrRecord);

    const QByteArray sampleText = readAll(mIqCopy);
    const QByteArray savedText = readAll(saved);
    const QJsonArray sample = ynrRows(sampleText, "lcg");
    const QJsonArray rows = ynrRows(savedText, "lcg");
    compareYnrRows(rows, sample, isos, *w.ynrRecord);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ynrRows(savedText, "hcg"), ynrRows(sampleText, "hcg"));
}

void TestYnrPage::yuvRunKeepsTheEarlierYuvUnlessItMadeANewOne_data()
{
    // A stand-in for the simulator: a shell script, run in the working directory. In it
    // {started} stands for a file it creates when it runs, {real} for our simulator, and
    // "write N" puts N bytes of 'n' where our simulator puts the raw's output.
    QTest::addColumn<QByteArray>("simulator");
    QTest::addColumn<bool>("closeWhileRunning"); // the window is closed once the simulator runs
    QTest::addColumn<bool>("staleOutput");       // an earlier run's output waits in the result folder
    QTest::addColumn<bool>("rawsInResult");      // the raws lie in ./result, where the output is the YUV
    QTest::addColumn<QVector<int>>("made");      // the raws (0 to 3) the run makes a YUV of
    QTest::addColumn<QString>("why");            // the line of a raw without one; {name} is its YUV's name
    QTest::addColumn<int>("nameBytes");          // the raws' names are this long (0: the loader's names)
    const QVector<int> none;
    const QVector<int> all{0, 1, 2, 3};
    const QString code3 = "zorvik_isp_simulator.exe ended with code 3";
    const QString noOutput = "The simulator made no {name}.";
    const QByteArray leaveOutput = "write 38400\nexit 3\n";
    const QByteArray shortOutput = "write 28800\nexit 0\n"; // a 4:2:0 frame, not the 4:2:2 one
    const QString shortWhy = "The simulator made {name} of 28800 bytes, expected 38400 bytes for the raw options.";
    const QByteArray closed = ": > '{started}'\nexec sleep 600\n";
    const QByteArray ourSimulator = "exec '{real}' \"$@\"\n";
    const QByteArray twoFail = "case \"$1\" in *_50_10_*|*_50_30_*) exit 3;; esac\n" + ourSimulator;
    QTest::newRow("window closed while the simulator runs") << closed << true << false << false << none << QString() << 0;
    QTest::newRow("simulator ends with an error") << QByteArray("exit 3\n") << false << false << false << none << code3 << 0;
    QTest::newRow("simulator makes no output") << QByteArray("exit 0\n") << false << false << false << none << noOutput << 0;
    QTest::newRow("simulator makes no output, an earlier output waits")
        << QByteArray("exit 0\n") << false << true << false << none << noOutput << 0;
    QTest::newRow("simulator leaves an output and ends with an error")
        << leaveOutput << false << false << false << none << code3 << 0;
    QTest::newRow("simulator leaves an output of another size")
        << shortOutput << false << false << false << none << shortWhy << 0;
    QTest::newRow("our simulator for two raws, an error for the others")
        << twoFail << false << false << false << QVector<int>{1, 3} << code3 << 0;
    // In ./result the simulator writes onto the raw's YUV itself.
    QTest::newRow("raws in ./result, window closed while the simulator runs")
        << closed << true << false << true << none << QString() << 0;
    QTest::newRow("raws in ./result, simulator leaves an output and ends with an error")
        << leaveOutput << false << false << true << none << code3 << 0;
    QTest::newRow("raws in ./result, simulator leaves an output of another size")
        << shortOutput << false << false << true << none << shortWhy << 0;
    QTest::newRow("raws in ./result, our simulator") << ourSimulator << false << false << true << all << QString() << 0;
    // Names of 217 bytes give YUV names of 248 bytes: an earlier YUV in ./result is set
    // aside under a short hidden name while the simulator writes onto its name, and is
    // put back when the run fails.
    QTest::newRow("long names set aside in ./result, our simulator")
        << ourSimulator << false << false << true << all << QString() << 217;
    QTest::newRow("long names set aside in ./result and put back, simulator ends with an error")
        << leaveOutput << false << false << true << none << code3 << 217;
}

// The YUV beside a raw is replaced only by one this run made, of the size the raw
// options give: a stopped or failed run leaves every earlier YUV byte for byte, and an
// output it did not take is nowhere left; a run that makes new ones replaces them, also
// for raws in the result folder, where the simulator's output is the raw's YUV itself.
// The last line says "completed" only when every raw got its YUV.
void TestYnrPage::yuvRunKeepsTheEarlierYuvUnlessItMadeANewOne()
{
    QFETCH(QByteArray, simulator);
    QFETCH(bool, closeWhileRunning);
    QFETCH(bool, staleOutput);
    QFETCH(bool, rawsInResult);
    QFETCH(QVector<int>, made);
    QFETCH(QString, why);
    QFETCH(int, nameBytes);
    const int width = 160, height = 120;
    const int yuvBytes = width * height * 2;
    const QString resultFolder = mDir.filePath("result");
    QVERIFY(QDir(resultFolder).removeRecursively());
    auto clean = qScopeGuard([resultFolder] { QDir(resultFolder).removeRecursively(); });
    QTemporaryDir elsewhere;
    const QString rawFolder = rawsInResult ? resultFolder : elsewhere.path();
    QVERIFY(QDir().mkpath(rawFolder));
    if (nameBytes == 0) {
        QVERIFY(writeCapturedIso(rawFolder, 50, width, height));
    } else {
        // the captured frames under normalised names of nameBytes bytes
        QTemporaryDir captured;
        QVERIFY(writeCapturedIso(captured.path(), 50, width, height));
        const QStringList names = QDir(captured.path()).entryList(QDir::Files, QDir::Name);
        for (int f = 0; f < names.size(); ++f) {
            const QString head = QStringLiteral("1xnormLsinglelcg_f%1_").arg(f + 1);
            const QString tail = QStringLiteral("_%1_%2_10_0_50_10_1024_1024_1024_1024.raw").arg(width).arg(height);
            const QString name = head + QString(nameBytes - head.size() - tail.size(), QLatin1Char('p')) + tail;
            QCOMPARE(QFile::encodeName(name).size(), nameBytes);
            QVERIFY(QFile::rename(captured.filePath(names.at(f)), QDir(rawFolder).filePath(name)));
        }
    }
    CalibrationToolZV62x w(params());
    Script s(width, height);
    s.prepare(w, mIqCopy);
    s.loadRaws(w, rawFolder);
    QCOMPARE(w.ynrIsoList, QVector<int>({50}));
    const QStringList rawPaths = w.ynrRawFiles.value(50);
    QCOMPARE(rawPaths.size(), 4);
    // the YUVs of an earlier run, and what an earlier run may have left in the result folder
    QStringList yuvs;
    QVector<QByteArray> earlier;
    for (int j = 0; j < rawPaths.size(); ++j) {
        yuvs << rawPaths.at(j) + kYuvSuffix;
        earlier << QByteArray(yuvBytes, char('a' + j));
        QVERIFY(RawFiles::writeFile(yuvs.last(), earlier.last()));
        if (staleOutput) {
            QVERIFY(QDir().mkpath(resultFolder));
            QVERIFY(RawFiles::writeFile(resultFolder + "/" + QFileInfo(yuvs.last()).fileName(),
                                        QByteArray(yuvBytes, 'x')));
        }
    }
    // the files of both folders, hidden ones included, apart from the YUVs: the raws
    // only, once a run has ended
    const auto otherFiles = [&] {
        QStringList files;
        for (const QString &folder : {rawFolder, resultFolder})
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                if (!yuvs.contains(QDir(folder).filePath(name)))
                    files << QDir(folder).filePath(name);
        files.removeDuplicates();
        files.sort();
        return files;
    };
    QStringList raws = rawPaths;
    raws.sort();

    const QString real = SimulatorPrograms::simulatorProgram();
    QVERIFY(QFileInfo(real).isExecutable());
    QTemporaryDir programs;
    const QString started = programs.filePath("started");
    // "write N" puts N bytes of 'n' where our simulator puts the raw's output
    QByteArray script = "#!/bin/sh\nraw=\"$1\"\nwrite() { mkdir -p result && head -c \"$1\" /dev/zero | tr '\\0' n > "
                        "\"result/$(basename \"$raw\")" + QByteArray(kYuvSuffix) + "\"; }\n" + simulator;
    script.replace("{started}", started.toLocal8Bit()).replace("{real}", real.toLocal8Bit());
    const QByteArray scripts[2] = {script, "#!/bin/sh\nexit 0\n"};
    const char *names[2] = {"zorvik_isp_simulator.exe", "html_parser_proj.exe"};
    for (int i = 0; i < 2; ++i) {
        const QString path = programs.filePath(names[i]);
        QVERIFY(RawFiles::writeFile(path, scripts[i]));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    qputenv("TONVIX_SIMULATOR_DIR", programs.path().toLocal8Bit());
    auto ownPrograms = qScopeGuard([] { qunsetenv("TONVIX_SIMULATOR_DIR"); });
    const QString completed = "->INFO(YNR & MFNR): YUV calculation completed.";
    const int start = logLines(w).size();
    w.show();
    QStringList expected{"->INFO(YNR & MFNR): Start calculating..."};
    if (closeWhileRunning) {
        w.form()->btnYNRCalculate->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 60000);
        w.close(); // stops the run; the window goes once its worker has ended
        QTRY_VERIFY_WITH_TIMEOUT(!w.workers().isRunning(CalibrationToolZV62x::YnrYuvWorker), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
        QCOMPARE(logLines(w).mid(start), expected);
    } else {
        for (int j = 0; j < yuvs.size(); ++j) {
            const QString name = QFileInfo(yuvs.at(j)).fileName();
            if (made.contains(j)) {
                expected << QStringLiteral("->INFO(YNR & MFNR): Calculating %1%").arg(QString::number((j + 1) * 25.0, 'f', 2));
            } else {
                expected << "->ERROR(YNR & MFNR): " + name + ": " + QString(why).replace("{name}", name)
                         << "->INFO(YNR & MFNR): " + name + " generate failure!";
            }
        }
        expected << (made.size() == yuvs.size()
                         ? completed
                         : QStringLiteral("->ERROR(YNR & MFNR): YUV calculation ended: %1 of 4 YUV files were made.")
                               .arg(made.size()));
        QCOMPARE(generateYuv(w), expected);
    }
    for (int j = 0; j < yuvs.size(); ++j) {
        const QByteArray bytes = readAll(yuvs.at(j));
        if (made.contains(j)) {
            QCOMPARE(bytes.size(), yuvBytes);
            QVERIFY2(bytes != earlier.at(j) && bytes != QByteArray(yuvBytes, 'n'), qPrintable(yuvs.at(j)));
        } else {
            QVERIFY2(bytes == earlier.at(j), qPrintable(yuvs.at(j)));
        }
    }
    // neither an output that was not taken, nor an earlier run's output, nor an earlier
    // YUV set aside is left
    QCOMPARE(otherFiles(), raws);
    if (made.size() == yuvs.size())
        return;

    // a run that makes new YUVs (of frames prepared in the simulator's place) puts them
    // in the earlier ones' place
    ownPrograms.dismiss();
    qunsetenv("TONVIX_SIMULATOR_DIR");
    PreparedFrameSimulator madeAnew;
    QVERIFY(madeAnew.prepare(w));
    w.show();
    QStringList progress;
    for (int i = 1; i <= 4; ++i)
        progress << QStringLiteral("->INFO(YNR & MFNR): Calculating %1%").arg(QString::number(i * 25.0, 'f', 2));
    QCOMPARE(generateYuv(w).mid(1), progress + QStringList{completed});
    for (int j = 0; j < yuvs.size(); ++j) {
        const QByteArray bytes = readAll(yuvs.at(j));
        QCOMPARE(bytes.size(), yuvBytes);
        QVERIFY(bytes != earlier.at(j) && bytes != QByteArray(yuvBytes, 'x'));
        QVERIFY2(bytes == readAll(madeAnew.frames.filePath(QFileInfo(rawPaths.at(j)).fileName())), qPrintable(yuvs.at(j)));
    }
    QCOMPARE(otherFiles(), raws);
}

void TestYnrPage::capturedFramesInIsoFoldersGetTheirYuvs_data()
{
    QTest::addColumn<bool>("captured"); // the capture tool's names; else names the simulator reads under no name
    QTest::newRow("captured frames, one sub-folder per ISO") << true;
    QTest::newRow("frames the simulator cannot read, its reason logged") << false;
}

// The README's sub-folder layout of captured frames (50/ and 100/ of the capture tool's
// raws): the load keeps their names, and Calculate YUV hands each to the simulator under
// the normalised name the flat layout gives it, without renaming or touching the file:
// every raw gets its YUV beside it, and Calibrate measures them. A raw the simulator
// cannot read under any name gets none; the simulator's own reason is logged with it.
void TestYnrPage::capturedFramesInIsoFoldersGetTheirYuvs()
{
    QFETCH(bool, captured);
    const int width = 160, height = 120;
    const QVector<int> isos = captured ? QVector<int>{50, 100} : QVector<int>{50};
    QTemporaryDir raws;
    QMap<QString, QByteArray> frames; // path -> bytes
    QStringList paths;                // ISO by ISO, in name order
    for (int iso : isos) {
        const QString folder = raws.filePath(QString::number(iso));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeCapturedIso(folder, iso, width, height));
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (int f = 0; f < names.size(); ++f) {
            QString path = QDir(folder).filePath(names.at(f));
            if (!captured) {
                const QString other = QDir(folder).filePath(QStringLiteral("frame_%1.raw").arg(f + 1));
                QVERIFY(QFile::rename(path, other));
                path = other;
            }
            frames.insert(path, readAll(path));
            paths << path;
        }
    }
    CalibrationToolZV62x w(params());
    Script s(width, height);
    s.prepare(w, mIqCopy);
    s.loadRaws(w, raws.path());
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Raw Image loaded successfully."));
    QCOMPARE(w.ynrIsoList, isos);
    QStringList loaded;
    for (int iso : isos)
        loaded += w.ynrRawFiles.value(iso);
    QCOMPARE(loaded, paths);

    QStringList expected{"->INFO(YNR & MFNR): Start calculating..."};
    for (int i = 0; i < loaded.size(); ++i) {
        const QString yuvName = QFileInfo(loaded.at(i)).fileName() + kYuvSuffix;
        if (captured)
            expected << QStringLiteral("->INFO(YNR & MFNR): Calculating %1%")
                            .arg(QString::number((i + 1) * 100.0 / loaded.size(), 'f', 2));
        else
            expected << "->ERROR(YNR & MFNR): " + yuvName + ": zorvik_isp_simulator.exe ended with code 2: "
                            "zorvik_isp_simulator: " + loaded.at(i) + " is no normalised raw name"
                     << "->INFO(YNR & MFNR): " + yuvName + " generate failure!";
    }
    expected << (captured ? QStringLiteral("->INFO(YNR & MFNR): YUV calculation completed.")
                          : QStringLiteral("->ERROR(YNR & MFNR): YUV calculation ended: 0 of 4 YUV files were made."));
    QCOMPARE(generateYuv(w), expected);

    // each raw keeps its name and bytes; beside it lies its YUV, or nothing
    QStringList files;
    for (const QString &raw : loaded) {
        QVERIFY2(readAll(raw) == frames.value(raw), qPrintable(raw));
        files << raw;
        if (captured) {
            QCOMPARE(QFileInfo(raw + kYuvSuffix).size(), qint64(width * height * 2));
            files << raw + kYuvSuffix;
        }
    }
    files.sort();
    QStringList found;
    for (int iso : isos) {
        const QDir folder(raws.filePath(QString::number(iso)));
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            found << folder.filePath(name);
    }
    found.sort();
    QCOMPARE(found, files);
    // nothing of the hand-over stays in ./result
    QCOMPARE(QDir(mDir.filePath("result")).entryList({".yuv-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList());
    if (!captured)
        return;
    w.form()->btnYNRCalibrate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(YNR & MFNR): Calibration is successful."));
    QVERIFY(w.ynrRecord);
    QCOMPARE(w.ynrRecord->isoList, isos);
}

// A run killed with the program leaves its hand-over folder in ./result; the next YUV run
// removes it before it starts, and leaves a folder of a like name that is not one
// (here without the marker) as it is.
void TestYnrPage::handOverFoldersAKilledRunLeftAreRemoved()
{
    const QString result = mDir.filePath("result");
    QVERIFY(QDir().mkpath(result));
    const QString left = result + "/.yuv-KilLed";
    const QString alike = result + "/.yuv-MyNote";
    QVERIFY(QDir().mkpath(left + "/result"));
    QVERIFY(RawFiles::writeFile(left + "/" + HandOverFolder::kMarker, HandOverFolder::kMarkerText));
    QVERIFY(RawFiles::writeFile(left + "/result/out.yuv", QByteArray(kRecordWidth * kRecordHeight * 2, 'y')));
    QVERIFY(QDir().mkpath(alike));
    QVERIFY(RawFiles::writeFile(alike + "/notes.txt", "mine\n"));
    auto clean = qScopeGuard([&] {
        QDir(left).removeRecursively();
        QDir(alike).removeRecursively();
    });
    QTemporaryDir raws;
    QVERIFY(writeCapturedIso(raws.path(), 50, kRecordWidth, kRecordHeight));
    CalibrationToolZV62x w(params());
    Script s(kRecordWidth, kRecordHeight);
    s.prepare(w, mIqCopy);
    s.loadRaws(w, raws.path());
    PreparedFrameSimulator simulator;
    QVERIFY(simulator.prepare(w));
    QCOMPARE(generateYuv(w).last(), QStringLiteral("->INFO(YNR & MFNR): YUV calculation completed."));
    QVERIFY(!QFileInfo::exists(left));
    QCOMPARE(readAll(alike + "/notes.txt"), QByteArray("mine\n"));
    QCOMPARE(QDir(result).entryList({".yuv-*"}, QDir::AllEntries | QDir::Hidden | QDir::System), QStringList{".yuv-MyNote"});
}

void TestYnrPage::secondWindowsYuvRunWaitsTillTheFirstEnds_data()
{
    QTest::addColumn<QString>("end"); // how the first window's run ends
    QTest::newRow("the first window closed during its run") << "closed";
    QTest::newRow("the first run's simulator failed") << "failed";
    QTest::newRow("the first run completed") << "completed";
}

// Two windows share the simulator's configuration: while the first window's YUV run uses
// it, the second's Calculate YUV is refused with one line, and the configuration stays
// as the first run wrote it. However the first run ends, the second's Calculate YUV then
// writes its own configuration and runs.
void TestYnrPage::secondWindowsYuvRunWaitsTillTheFirstEnds()
{
    QFETCH(QString, end);
    const int width = 160, height = 120;
    QTemporaryDir firstRaws;
    QTemporaryDir secondRaws;
    QVERIFY(writeCapturedIso(firstRaws.path(), 50, width, height));
    QVERIFY(writeCapturedIso(secondRaws.path(), 100, width, height));
    // Each raw's simulator says it started, waits for the release, then fails or leaves
    // an output of the options' size.
    QTemporaryDir flags;
    const QString started = flags.filePath("started");
    const QString release = flags.filePath("release");
    const QByteArray output = end == "completed" ? "mkdir -p result && head -c " + QByteArray::number(width * height * 2)
                                                       + " /dev/zero > \"result/$(basename \"$1\")" + kYuvSuffix + "\"\n"
                                                 : QByteArray("exit 3\n");
    ScriptedPrograms programs(": > " + quotedPath(started) + "\nwhile [ ! -e " + quotedPath(release)
                              + " ]; do sleep 0.05; done\n" + output);
    auto *first = new CalibrationToolZV62x(params());
    first->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CalibrationToolZV62x> firstAlive(first);
    auto closeFirst = qScopeGuard([&] {
        RawFiles::writeFile(release, "");
        if (firstAlive)
            firstAlive->close();
        (void)QTest::qWaitFor([&] { return firstAlive.isNull(); }, 30000);
    });
    Script a(width, height);
    a.open(*first, mIqCopy, firstRaws.path());
    first->show();
    first->form()->btnYNRCalculate->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 60000);
    const QString config = mDir.filePath("simulator/config/config.dat");
    const QByteArray firstConfig = readAll(config);
    QVERIFY(firstConfig.contains("R_BLACK_LEVEL 64\r\n"));

    CalibrationToolZV62x second(params());
    Script b(width, height);
    b.open(second, mIqCopy, secondRaws.path());
    writeBlackLevels(second, 0, 0xF, 200.0f); // the second window's configuration is another one
    const int start = logLines(second).size();
    second.form()->btnYNRCalculate->click();
    QCOMPARE(logLines(second).mid(start),
             QStringList{"->INFO(YNR & MFNR): Another YUV calculation is using the simulator's configuration, please "
                         "wait till it ends."});
    QVERIFY(!second.workers().isRunning(CalibrationToolZV62x::YnrYuvWorker));
    QVERIFY(second.form()->btnYNRCalibrate->isEnabled());
    QCOMPARE(readAll(config), firstConfig);
    // The Simulator tab's simulator run reads the same configuration: it waits too.
    second.simRawPaths = QStringList{secondRaws.filePath("any.raw")};
    second.simulator_start_on_clicked();
    QCOMPARE(logLines(second).last(), QStringLiteral("->INFO(Simulator): The luma page's YUV calculation is using the "
                                                     "simulator's configuration, please wait till it ends."));
    QVERIFY(!second.workers().anyRunning());
    QVERIFY(first->workers().isRunning(CalibrationToolZV62x::YnrYuvWorker));

    if (end == "closed") {
        first->close();
        QTRY_VERIFY_WITH_TIMEOUT(firstAlive.isNull(), 30000);
    } else {
        QVERIFY(RawFiles::writeFile(release, ""));
        QTRY_VERIFY_WITH_TIMEOUT(!first->workers().isRunning(CalibrationToolZV62x::YnrYuvWorker), 60000);
        QCOMPARE(logLines(*first).last(),
                 end == "completed" ? QStringLiteral("->INFO(YNR & MFNR): YUV calculation completed.")
                                    : QStringLiteral("->ERROR(YNR & MFNR): YUV calculation ended: 0 of 4 YUV files were made."));
    }
    QVERIFY(RawFiles::writeFile(release, ""));
    const QStringList lines = generateYuv(second);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), QStringLiteral("->INFO(YNR & MFNR): Start calculating..."));
    QCOMPARE(lines.last(), end == "completed" ? QStringLiteral("->INFO(YNR & MFNR): YUV calculation completed.")
                                              : QStringLiteral("->ERROR(YNR & MFNR): YUV calculation ended: 0 of 4 YUV files were made."));
    QVERIFY(readAll(config).contains("R_BLACK_LEVEL 200\r\n"));
}

void TestYnrPage::rawsAreHandedOverWhereTheFileSystemRefusesTheMarkersLock_data()
{
    QTest::addColumn<bool>("locksRefused"); // the file system refuses the hand-over folders' marker locks
    QTest::newRow("marker locked") << false;
    QTest::newRow("the file system refuses the marker's lock") << true;
}

// Captured frames in an ISO folder are handed to the simulator in hand-over folders, each
// marked by a locked marker beside the raw's link. Where the file system refuses the
// lock, they are handed over all the same, in folders without a marker, and every raw
// gets its YUV; no folder is left in ./result either way.
void TestYnrPage::rawsAreHandedOverWhereTheFileSystemRefusesTheMarkersLock()
{
    QFETCH(bool, locksRefused);
    const int width = 160, height = 120;
    QTemporaryDir raws;
    const QString isoFolder = raws.filePath("50");
    QVERIFY(QDir().mkpath(isoFolder));
    QVERIFY(writeCapturedIso(isoFolder, 50, width, height));
    // our simulator, after each raw's folder is listed as the simulator finds it
    const QString real = SimulatorPrograms::simulatorProgram();
    QVERIFY(QFileInfo(real).isExecutable());
    QTemporaryDir seen;
    const QString listing = seen.filePath("listing");
    ScriptedPrograms programs("ls -A >> " + quotedPath(listing) + "\nexec " + quotedPath(real) + " \"$@\"\n");
    std::optional<RefusedFileLocks::Refuse> refuse;
    if (locksRefused)
        refuse.emplace(HandOverFolder::kMarker);
    CalibrationToolZV62x w(params());
    Script s(width, height);
    s.open(w, mIqCopy, raws.path());
    const QStringList loaded = w.ynrRawFiles.value(50);
    QCOMPARE(loaded.size(), 4);
    QStringList expected{"->INFO(YNR & MFNR): Start calculating..."};
    for (int i = 1; i <= 4; ++i)
        expected << QStringLiteral("->INFO(YNR & MFNR): Calculating %1%").arg(QString::number(i * 25.0, 'f', 2));
    expected << "->INFO(YNR & MFNR): YUV calculation completed.";
    QCOMPARE(generateYuv(w), expected);
    for (const QString &raw : loaded)
        QCOMPARE(QFileInfo(raw + kYuvSuffix).size(), qint64(width * height * 2));
    // each folder held the raw's link, and the marker where it could be locked
    const QStringList entries = QString::fromLocal8Bit(readAll(listing)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(entries.count(HandOverFolder::kMarker), locksRefused ? 0 : 4);
    QCOMPARE(entries.size(), locksRefused ? 4 : 8);
    for (const QString &entry : entries)
        QVERIFY2(entry == HandOverFolder::kMarker || entry.endsWith(".raw"), qPrintable(entry));
    QCOMPARE(QDir(mDir.filePath("result")).entryList({".yuv-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList());
}

QTEST_MAIN(TestYnrPage)
#include "tst_ynrpage.moc"
