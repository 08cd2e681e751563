// "Calibrate" and "Save" of the AWB page, offscreen with scripted dialogs: a run
// over rendered charts of three lights and the AWB block in a saved IQ copy, and the
// white-point charts that a run of five or seven lights draws in the shown window.
#include "AwbLabelChecks.h"
#include "AwbRegions.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "Chart.h"
#include "ChartChecks.h"
#include "ChartView.h"
#include "LayoutChecks.h"
#include "SceneSelectionDialog.h"
#include "ScriptedDialogs.h"
#include "WorkerThreads.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"

#include <QtTest>

#include <cmath>

namespace {

using namespace calibpages;

struct Script
{
    ScriptedDialogs dialogs;
    Script()
    {
        dialogs.onDialog = [](QDialog *d) {
            if (chooseDayScene(d))
                return int(QDialog::Accepted);
            return int(QDialog::Rejected);
        };
    }
    void loadIq(CalibrationToolZV62x &w, const QString &path)
    {
        dialogs.fileNames.enqueue(path);
        w.form()->actionLoad_IQ_File->trigger();
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Charts of the named lights on the page (each at its own place in the chromaticity
// plane), and its light roles among them.
void setLights(CalibrationToolZV62x &w, const QStringList &names)
{
    const QMap<QString, QPointF> places{{"A", {0.5, -0.375}},   {"CWF", {0.2, -0.1}},  {"D50", {-0.1, 0.12}},
                                        {"D65", {-0.3, 0.305}}, {"D75", {-0.4, 0.4}},  {"HZ", {0.7, -0.5}},
                                        {"TL84", {0.1, -0.035}}};
    for (const QString &name : names) {
        const QPointF place = places.value(name);
        w.awbColorInfo.insert(name, renderedChart(place.x(), place.y()));
    }
    w.awbLightNames = names;
    w.awbLightCount = names.size();
    const struct
    {
        QComboBox *combo;
        const char *name;
    } roles[] = {{w.form()->comboAWBXyRefLight, "D65"},          {w.form()->comboAWBXyIgnoreLight, "CWF"},
                 {w.form()->comboAWBTempDefaultLight, "TL84"},   {w.form()->comboAWBSpatialLight1, "A"},
                 {w.form()->comboAWBSpatialLight2, "D65"},       {w.form()->comboAWBSingleColorEstLight1, "A"},
                 {w.form()->comboAWBSingleColorEstLight2, "TL84"}, {w.form()->comboAWBSingleColorEstLight3, "D65"}};
    QStringList offered = names;
    if (!offered.contains("CWF"))
        offered << "CWF";
    for (const auto &role : roles) {
        role.combo->clear();
        role.combo->addItems(offered);
        role.combo->setCurrentText(QString::fromLatin1(role.name));
    }
}

void setThreeLights(CalibrationToolZV62x &w)
{
    setLights(w, {"A", "TL84", "D65"});
}

// What a chart shows: its size and plot area, its texts and its legend entries.
QString chartState(Chart *chart)
{
    QStringList texts = layoutchecks::sceneTexts(chart->scene());
    texts.sort();
    QString state;
    QDebug(&state) << chart->size() << chart->plotArea() << texts << chartchecks::shownLegendEntries(chart)
                   << chart->titleFont().pixelSize() << chart->legend()->font().pixelSize();
    return state;
}

} // namespace

class TestAwbCalibPage : public QObject
{
    Q_OBJECT
private slots:
    void calibrateThenSave();
    void failedRunKeptTheEarlierResult_data();
    void failedRunKeptTheEarlierResult();
    void chartsComeToRest_data();
    void chartsComeToRest();
};

void TestAwbCalibPage::calibrateThenSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path())); // the run writes colorChartYUV.bin here
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    AwbV21CalibPara originalBlock{};

    {
        CalibrationToolZV62x w(params());
        Script s;
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        originalBlock = w.awbCalibPara;

        setThreeLights(w);
        QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
        const int before = logLines(w).size();
        w.form()->btnAWBCalibrate->click();
        QVERIFY(ended.wait(120000));
        const QStringList runLog = logLines(w).mid(before);
        QVERIFY2(runLog.contains("->INFO(AWB): init uv/xy wpc ok."), qPrintable(runLog.join('\n')));
        QVERIFY(runLog.contains("->INFO(AWB): process rgb2yuv ok."));
        QVERIFY(w.awbCalibrated);
        QVERIFY(w.form()->btnSaveAWBResult->isEnabled());
        QCOMPARE(w.form()->tableAWBYUV_Dis->rowCount(), 3);
        QCOMPARE(w.form()->tableAWBYUV_Thd->item(2, 0)->text(), QString("D65"));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(w.uvPatchPoints[i].size(), 24);
            QCOMPARE(w.uvRegionPoints[i].size(), 4);
            QCOMPARE(w.xyRegionBigPoints[i].size(), 4);
            QCOMPARE(w.awbWork->awbStandardGains[1][i], 1.0f);
        }
        QVERIFY(w.uvPatchSeries[0] && w.xyPatchSeries[2]);
        // A (reddish) gets an R gain below 1; the role lights lend their gains to every light.
        const float aGainR = w.awbWork->awbStandardGains[0][0];
        QVERIFY(aGainR > 0 && aGainR < 1);
        QCOMPARE(w.awbWork->awbDayGainLow[2][0], aGainR);
        QCOMPARE(w.awbWork->awbNightGain[3], w.awbWork->awbStandardGains[3][1]);
        QVERIFY(QFile::exists(dir.filePath("colorChartYUV.bin")));

        // A cancelled file dialog: no success line and the file stays as it was.
        const QByteArray original = fileBytes(iq);
        int mark = logLines(w).size();
        w.form()->btnSaveAWBResult->click();
        QVERIFY(!logLines(w).mid(mark).contains("->INFO(AWB): Save calibration parameter success!"));
        QCOMPARE(fileBytes(iq), original);

        // Saved: the success line follows the file's own line.
        s.dialogs.fileNames.enqueue(iq);
        mark = logLines(w).size();
        w.form()->btnSaveAWBResult->click();
        const QStringList saveLog = logLines(w).mid(mark);
        QVERIFY2(saveLog.size() >= 2, qPrintable(saveLog.join('\n')));
        QCOMPARE(saveLog.mid(saveLog.size() - 2),
                 (QStringList{"->INFO: Save parameter to " + iq, "->INFO(AWB): Save calibration parameter success!"}));
        QVERIFY(fileBytes(iq) != original);
    }

    // The saved copy holds the page's lights and gains.
    CalibrationToolZV62x back(params());
    Script s;
    s.loadIq(back, iq);
    QVERIFY(back.isIqLoaded());
    QCOMPARE(awbBlockLightNames(back.awbCalibPara), (QStringList{"A", "TL84", "D65"}));
    const AwbLightSource &a = back.awbCalibPara.lightSources[0];
    QVERIFY(a.standardGainValue[0] > 0 && a.standardGainValue[0] < 1);
    QCOMPARE(a.standardGainValue[1], 1.0f);
    QVERIFY(back.awbCalibPara.yuvDetectionEnable);
    // No raw options were set: the resolution list is the original's.
    const auto &was = originalBlock.resolutionList, &now = back.awbCalibPara.resolutionList;
    QVERIFY(was.count > 0);
    QCOMPARE(QByteArray(now.name[0], int(qstrnlen(now.name[0], 20))), QByteArray(was.name[0], int(qstrnlen(was.name[0], 20))));
    QVERIFY(QDir::setCurrent(previous));
}

void TestAwbCalibPage::failedRunKeptTheEarlierResult_data()
{
    QTest::addColumn<QString>("fault"); // what makes the second run fail
    QTest::addColumn<QString>("line");  // the run's last AWB line
    QTest::newRow("a grey patch without red") << "zero channel"
                                              << "->ERROR(AWB): TL84 has a zero channel in its grey patches.";
    QTest::newRow("a light loaded during the run")
        << "lights changed"
        << "->ERROR(AWB): The lights, the raw options or the IQ file changed during the calibration.";
}

// A run that succeeded, then one that failed: Save refuses rather than write the
// first run's result, and the IQ file keeps its bytes.
void TestAwbCalibPage::failedRunKeptTheEarlierResult()
{
    QFETCH(QString, fault);
    QFETCH(QString, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    {
        CalibrationToolZV62x w(params());
        Script s;
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        setThreeLights(w);
        QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
        w.form()->btnAWBCalibrate->click();
        QVERIFY(ended.wait(120000));
        QVERIFY2(logLines(w).contains("->INFO(AWB): init uv/xy wpc ok."), qPrintable(w.logText()));
        QVERIFY(w.awbCalibrated);

        if (fault == "zero channel") {
            ColorInfo noRed = renderedChart(0.1, -0.035);
            for (int p = 18; p < 24; ++p)
                noRed.r[p] = 0;
            w.awbColorInfo.insert("TL84", noRed);
        }
        const int before = logLines(w).size();
        w.form()->btnAWBCalibrate->click();
        if (fault == "lights changed") {
            // Loaded while the run goes: its result arrives after this, for other lights.
            w.form()->OptionsWidth->setText("64");
            w.form()->OptionsHeight->setText("48");
            w.form()->OptionsBits->setText("10");
            w.form()->OptionsBayer->setText("BGGR");
            s.dialogs.fileLists.enqueue(QStringList{dir.filePath("CWF.raw")});
            w.form()->btnLoadAWBRawFiles->click();
            QCOMPARE(w.awbLightNames.size(), 4);
        }
        QVERIFY(ended.wait(120000));
        QCoreApplication::processEvents(); // the run's result, if it gives one
        QStringList awbLines;
        for (const QString &l : logLines(w).mid(before))
            if (l.contains("(AWB)") && !l.contains("Raw Image loaded"))
                awbLines << l;
        QVERIFY2(!awbLines.isEmpty() && awbLines.last() == line, qPrintable(awbLines.join('\n')));
        QVERIFY(!w.awbCalibrated);

        const QByteArray original = fileBytes(iq);
        s.dialogs.fileNames.enqueue(iq); // the answer a save would get
        const int mark = logLines(w).size();
        w.form()->btnSaveAWBResult->click();
        QCOMPARE(logLines(w).mid(mark), QStringList{"->ERROR(AWB): Please calibrate the AWB parameter at first!"});
        QCOMPARE(s.dialogs.fileNames.size(), 1);
        QCOMPARE(fileBytes(iq), original);
    }
    QVERIFY(QDir::setCurrent(previous));
}

void TestAwbCalibPage::chartsComeToRest_data()
{
    QTest::addColumn<QStringList>("lights");
    QTest::newRow("five lights") << QStringList{"A", "CWF", "D50", "D65", "TL84"};
    QTest::newRow("seven lights") << QStringList{"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"};
}

// At the window's default size the charts of a five-light run switched between two
// layouts for ever (each fitting of their texts moved the plot area and asked for the
// next), and a four-light run showed an elided legend. After a run the charts come to
// rest and stay there; the same size gives the same texts; the legend lists the leading
// lights whole, and nothing is drawn outside a chart. The patch labels stayed at their
// pixels when the window was resized after a run: they follow their points.
void TestAwbCalibPage::chartsComeToRest()
{
    QFETCH(QStringList, lights);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path())); // the run writes colorChartYUV.bin here
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    {
        CalibrationToolZV62x w(params());
        auto *ui = w.form();
        Script s;
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        w.resize(1325, 732);
        ui->tab->setCurrentWidget(ui->tabAWB);
        ui->tabWidget_3->setCurrentWidget(ui->tab_2);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setLights(w, lights);

        // The run's result rebuilds both charts and draws them: watch the new ones from there.
        chartchecks::RestWatch uv, xy;
        connect(&w, &CalibrationToolZV62x::signalInitAwbValue, &uv, [&] {
            uv.watch(w.uvChart, w.uvChartView->viewport());
            xy.watch(w.xyChart, w.xyChartView->viewport());
        });
        QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
        ui->btnAWBCalibrate->click();
        QVERIFY(ended.wait(120000));
        QVERIFY2(w.awbCalibrated, qPrintable(w.logText()));
        QTRY_VERIFY_WITH_TIMEOUT(!w.uvLabelTimer->isActive() && !w.xyLabelTimer->isActive(), 30000);
        const bool settled = chartchecks::drainToRest({&uv, &xy});
        QVERIFY2(!uv.pinned && !xy.pinned && settled,
                 qPrintable(QStringLiteral("the charts changed their plot areas %1 (UV) and %2 (XY) times")
                                .arg(uv.changes)
                                .arg(xy.changes)));

        // At rest: a further drain of the events changes and paints nothing.
        const int uvChanges = uv.changes, xyChanges = xy.changes, paints = uv.paints + xy.paints;
        QVERIFY(chartchecks::drainToRest({&uv, &xy}));
        QCOMPARE(uv.changes, uvChanges);
        QCOMPARE(xy.changes, xyChanges);
        QCOMPARE(uv.paints + xy.paints, paints);

        const QString uvState = chartState(w.uvChart), xyState = chartState(w.xyChart);
        for (Chart *chart : {w.uvChart, w.xyChart}) {
            const QStringList problems = chartchecks::textProblems(chart, lights);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; ")) + QLatin1Char('\n')
                                                    + chartState(chart)));
        }

        // Another size and back: the charts come to rest as they were, and at each size the
        // patch labels sit at their points inside the plot areas.
        const auto labelsAtTheirPoints = [&w] {
            const QStringList problems =
                awblabelchecks::labelProblems(w, true) + awblabelchecks::labelProblems(w, false);
            return problems.join(QLatin1Char('\n'));
        };
        QCOMPARE(labelsAtTheirPoints(), QString());
        QVERIFY(chartchecks::comeToRest({&uv, &xy}, [&] { w.resize(1600, 900); }));
        QCOMPARE(labelsAtTheirPoints(), QString());
        QVERIFY(chartchecks::comeToRest({&uv, &xy}, [&] { w.resize(1325, 732); }));
        QCOMPARE(labelsAtTheirPoints(), QString());
        QVERIFY(!uv.pinned && !xy.pinned);
        QCOMPARE(chartState(w.uvChart), uvState);
        QCOMPARE(chartState(w.xyChart), xyState);
    }
    QVERIFY(QDir::setCurrent(previous));
}

QTEST_MAIN(TestAwbCalibPage)
#include "tst_awbcalibpage.moc"
