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
#include "WorkingDir.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"
#include "ui_dialogOptions.h"

#include <QPushButton>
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

// What a user may do between Calibrate and Save.
enum class AfterRun { Nothing, DeleteMiddleRow, LoadOtherRaws, OptionsOtherSize, OptionsSameLayout, LoadIqFile,
                      RoleChanged, ThresholdEdited };

struct AfterRunCase
{
    const char *name;
    AfterRun action;
    bool refused; // Save refuses: what the run measured on changed
};

const AfterRunCase kAfterRun[] = {
    {"nothing", AfterRun::Nothing, false},
    {"x of a middle light", AfterRun::DeleteMiddleRow, true},
    {"load of another raw", AfterRun::LoadOtherRaws, true},
    {"Edit Options, another size", AfterRun::OptionsOtherSize, true},
    {"Edit Options, the same layout", AfterRun::OptionsSameLayout, false},
    {"Load IQ File", AfterRun::LoadIqFile, true},
    {"a light role changed", AfterRun::RoleChanged, false},
    {"a threshold edited", AfterRun::ThresholdEdited, false},
};

// Per light of a run, what Save is to write under its name.
struct SavedLight
{
    std::array<float, 4> gains, dayLow, dayHigh;
    float thcurveU0 = 0, thcureTh5 = 0;
    QVector<QPointF> uvCorners, xyNormal;
};

} // namespace

class TestAwbCalibPage : public QObject
{
    Q_OBJECT
private slots:
    void calibrateThenSave();
    void failedRunKeptTheEarlierResult_data();
    void failedRunKeptTheEarlierResult();
    void saveAfterAnAction_data();
    void saveAfterAnAction();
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
        QVERIFY(bool(w.awbRecord));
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
    // The lights and the IQ file stay: the run used to hand its result over anyway.
    QTest::newRow("another raw size during the run")
        << "options changed"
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
        QVERIFY(bool(w.awbRecord));

        if (fault == "zero channel") {
            ColorInfo noRed = renderedChart(0.1, -0.035);
            for (int p = 18; p < 24; ++p)
                noRed.r[p] = 0;
            w.awbColorInfo.insert("TL84", noRed);
        }
        const int before = logLines(w).size();
        w.form()->btnAWBCalibrate->click();
        if (fault == "options changed") {
            s.dialogs.onDialog = [](QDialog *d) {
                auto *options = dynamic_cast<dialogOptions *>(d);
                if (!options)
                    return int(QDialog::Rejected);
                options->form()->editWidth->setText("128");
                options->form()->editHeight->setText("96");
                return int(QDialog::Accepted);
            };
            w.slotEditOptions();
            QCOMPARE(w.rawOptions.width, 128);
        }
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
        QVERIFY(!w.awbRecord);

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

void TestAwbCalibPage::saveAfterAnAction_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("refused");
    for (const AfterRunCase &c : kAfterRun)
        QTest::newRow(c.name) << int(c.action) << c.refused;
}

// Calibrate, one action, Save. Removing a row of a middle light used to save every
// later light's gains and regions under the next light's name, with the success line.
// An action that changes what the run measured on ends its result: Save refuses with
// the page's line and the IQ file keeps its bytes. Any other: every light is written
// with exactly the run's values under the run's names, at the run's raw size.
void TestAwbCalibPage::saveAfterAnAction()
{
    QFETCH(int, action);
    QFETCH(bool, refused);
    const AfterRun act = AfterRun(action);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    const QStringList lights{"A", "TL84", "D50", "D65"};
    QMap<QString, SavedLight> expected;
    {
        CalibrationToolZV62x w(params());
        auto *ui = w.form();
        Script s;
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        w.rawOptions = w.dialogRawOptions = RawOptions{64, 48, 10, 0};
        emit w.signalShowCurrentOptions();
        QVERIFY(w.isRawOptionsSet());
        QStringList raws;
        for (const QString &light : lights)
            raws << dir.filePath(light + ".raw");
        s.dialogs.fileLists.enqueue(raws);
        ui->btnLoadAWBRawFiles->click();
        QCOMPARE(w.awbLightNames, lights);
        setLights(w, lights);

        QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
        ui->btnAWBCalibrate->click();
        QVERIFY(ended.wait(120000));
        QTRY_VERIFY2(bool(w.awbRecord), qPrintable(w.logText()));
        for (int i = 0; i < lights.size(); ++i) {
            SavedLight l;
            for (int c = 0; c < 4; ++c) {
                l.gains[c] = w.awbWork->awbStandardGains[c][i];
                l.dayLow[c] = w.awbWork->awbDayGainLow[i][c];
                l.dayHigh[c] = w.awbWork->awbDayGainHigh[i][c];
            }
            l.thcurveU0 = ui->tableAWBYUV_Dis->item(i, 1)->text().toFloat();
            l.thcureTh5 = ui->tableAWBYUV_Thd->item(i, 6)->text().toFloat();
            l.uvCorners = w.uvRegionPoints[i];
            l.xyNormal = w.xyRegionNormalPoints[i];
            QCOMPARE(ui->tableAWBYUV_Dis->item(i, 0)->text(), lights[i]);
            expected.insert(lights[i], l);
        }
        // The lights differ: a gain saved under another light's name shows.
        QVERIFY(expected["D50"].gains != expected["D65"].gains);

        const auto onDialog = s.dialogs.onDialog;
        const auto editOptions = [&](int width) {
            s.dialogs.onDialog = [width](QDialog *d) {
                auto *options = dynamic_cast<dialogOptions *>(d);
                if (!options)
                    return int(QDialog::Rejected);
                options->form()->editWidth->setText(QString::number(width));
                return int(QDialog::Accepted);
            };
            w.slotEditOptions();
            s.dialogs.onDialog = onDialog;
        };
        switch (act) {
        case AfterRun::Nothing:
            break;
        case AfterRun::DeleteMiddleRow: {
            auto *x = qobject_cast<QPushButton *>(ui->tableAWBData->cellWidget(2, 0));
            QVERIFY(x);
            x->click();
            QCOMPARE(w.awbLightNames, (QStringList{"A", "TL84", "D65"}));
            break;
        }
        case AfterRun::LoadOtherRaws:
            s.dialogs.fileLists.enqueue(QStringList{dir.filePath("CWF.raw")});
            ui->btnLoadAWBRawFiles->click();
            QCOMPARE(w.awbLightNames.size(), 5);
            break;
        case AfterRun::OptionsOtherSize:
            editOptions(128);
            QCOMPARE(w.rawOptions.width, 128);
            break;
        case AfterRun::OptionsSameLayout:
            editOptions(64);
            QCOMPARE(w.rawOptions.width, 64);
            break;
        case AfterRun::LoadIqFile:
            s.loadIq(w, iq);
            QVERIFY(w.isIqLoaded());
            break;
        case AfterRun::RoleChanged:
            ui->comboAWBTempDefaultLight->setCurrentText("D50");
            ui->comboAWBSpatialLight1->setCurrentText("D50");
            break;
        case AfterRun::ThresholdEdited:
            ui->tableAWBYUV_Dis->item(1, 1)->setText("42.5");
            expected["TL84"].thcurveU0 = 42.5f;
            break;
        }

        const QByteArray before = fileBytes(iq);
        s.dialogs.fileNames.enqueue(iq); // the answer a save would get
        const int mark = logLines(w).size();
        ui->btnSaveAWBResult->click();
        const QStringList saveLog = logLines(w).mid(mark);
        if (refused) {
            QCOMPARE(saveLog, QStringList{"->ERROR(AWB): Please calibrate the AWB parameter at first!"});
            QCOMPARE(s.dialogs.fileNames.size(), 1); // no file was asked for
            QCOMPARE(fileBytes(iq), before);
        } else {
            QVERIFY2(!saveLog.isEmpty() && saveLog.last() == "->INFO(AWB): Save calibration parameter success!",
                     qPrintable(saveLog.join('\n')));
            // The block saved: its resolution entry is the run's raw size.
            const AwbResolutionList &list = w.awbCalibPara.resolutionList;
            QCOMPARE(QByteArray(list.name[0], int(qstrnlen(list.name[0], 20))), QByteArray("64x48"));
            QCOMPARE((QVector<int>{list.window[0][0], list.window[0][1], list.window[0][2], list.window[0][3]}),
                     (QVector<int>{0, 0, 64, 48}));
        }
    }

    if (!refused) {
        // Every light of the saved block: the run's values under the run's names.
        CalibrationToolZV62x back(params());
        Script s;
        s.loadIq(back, iq);
        QVERIFY(back.isIqLoaded());
        const AwbV21CalibPara &block = back.awbCalibPara;
        QCOMPARE(awbBlockLightNames(block), lights);
        for (int i = 0; i < lights.size(); ++i) {
            const AwbLightSource &light = block.lightSources[i];
            const SavedLight &l = expected[lights[i]];
            for (int c = 0; c < 4; ++c) {
                QCOMPARE(light.standardGainValue[c], l.gains[c]);
                QCOMPARE(light.defaultDayGainLow[c], l.dayLow[c]);
                QCOMPARE(light.defaultDayGainHigh[c], l.dayHigh[c]);
            }
            QCOMPARE(light.rtYuvRegion.thcurve_u[0], l.thcurveU0);
            QCOMPARE(light.rtYuvRegion.thcure_th[5], l.thcureTh5);
            const int order[4] = {0, 1, 3, 2};
            for (int k = 0; k < 4; ++k) {
                QCOMPARE(light.uvRegion.u[k], float(l.uvCorners[order[k]].x()));
                QCOMPARE(light.uvRegion.v[k], float(l.uvCorners[order[k]].y()));
            }
            QCOMPARE(light.xyRegion.normal[0], float(l.xyNormal[0].x()));
            QCOMPARE(light.xyRegion.normal[1], float(l.xyNormal[1].x()));
        }
    }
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
        QVERIFY2(bool(w.awbRecord), qPrintable(w.logText()));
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
