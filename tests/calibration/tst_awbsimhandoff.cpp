// The AWB page hands its calibration to the statistics simulation window, offscreen:
// the window's cursor moves the page's tracking points, and the page closing first
// leaves the open window with nothing that points back into it.
#include "AwbRegions.h"
#include "AwbSimulation.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "SceneSelectionDialog.h"
#include "ScriptedDialogs.h"
#include "WorkerThreads.h"

#include <QtCharts/QChartView>
#include <QtCharts/QScatterSeries>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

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

} // namespace

class TestAwbSimHandoff : public QObject
{
    Q_OBJECT
private slots:
    void simulationFollowsThePage();
};

void TestAwbSimHandoff::simulationFollowsThePage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path())); // the run writes colorChartYUV.bin here
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);

    QPointer<AwbSimulation> sim;
    {
        auto w = std::make_unique<CalibrationToolZV62x>(params());
        Script s;
        s.loadIq(*w, iq);
        QVERIFY(w->isIqLoaded());
        w->rawOptions = RawOptions{640, 480, 10, 0};
        w->form()->OptionsWidth->setText("640");
        w->form()->OptionsHeight->setText("480");
        w->form()->OptionsBits->setText("10");
        w->form()->OptionsBayer->setText("BGGR");

        // Before a calibration the window does not open.
        int mark = logLines(*w).size();
        w->form()->btnAWBRunSimulation->click();
        QCOMPARE(logLines(*w).mid(mark), QStringList{"->ERROR(AWB): Please calibrate the AWB parameter at first!"});
        QVERIFY(!w->awbSimulation);

        const QStringList names{"A", "TL84", "D65"};
        w->awbColorInfo.insert("A", renderedChart(0.5, -0.375));
        w->awbColorInfo.insert("TL84", renderedChart(0.1, -0.035));
        w->awbColorInfo.insert("D65", renderedChart(-0.3, 0.305));
        w->awbLightNames = names;
        w->awbLightCount = 3;
        const struct
        {
            QComboBox *combo;
            const char *name;
        } roles[] = {{w->form()->comboAWBXyRefLight, "D65"},          {w->form()->comboAWBXyIgnoreLight, "CWF"},
                     {w->form()->comboAWBTempDefaultLight, "TL84"},   {w->form()->comboAWBSpatialLight1, "A"},
                     {w->form()->comboAWBSpatialLight2, "D65"},       {w->form()->comboAWBSingleColorEstLight1, "A"},
                     {w->form()->comboAWBSingleColorEstLight2, "TL84"}, {w->form()->comboAWBSingleColorEstLight3, "D65"}};
        for (const auto &role : roles) {
            role.combo->clear();
            role.combo->addItems(names + QStringList{"CWF"});
            role.combo->setCurrentText(QString::fromLatin1(role.name));
        }
        QSignalSpy ended(&w->workers(), &WorkerThreads::finished);
        w->form()->btnAWBCalibrate->click();
        QVERIFY(ended.wait(120000));
        QVERIFY2(bool(w->awbRecord), qPrintable(logLines(*w).join('\n')));

        mark = logLines(*w).size();
        w->form()->btnAWBRunSimulation->click();
        QCOMPARE(logLines(*w).mid(mark), QStringList());
        sim = w->awbSimulation;
        QVERIFY(sim);
        QVERIFY(sim->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!sim->parent());
        QVERIFY(w->uvTrackSeries && w->xyTrackSeries);
        QVERIFY(w->uvTrackSeries->pointsVisible() && w->xyTrackSeries->pointsVisible());

        // The window's cursor moves the tracking points; its log lines reach the page.
        emit sim->signalAwbMappingPos(100, 140, 512, -1024);
        QCOMPARE(w->uvTrackSeries->at(0), QPointF(100, 140));
        QCOMPARE(w->xyTrackSeries->at(0), QPointF(0.5, -1.0));
        mark = logLines(*w).size();
        emit sim->signalSendDebugInfo(QStringLiteral("->INFO: from the simulation"));
        QCOMPARE(logLines(*w).mid(mark), QStringList{"->INFO: from the simulation"});

        // A second window becomes the page's; closing the first hides the points and
        // leaves the page with none.
        QPointer<AwbSimulation> first = sim;
        w->form()->btnAWBRunSimulation->click();
        sim = w->awbSimulation;
        QVERIFY(sim && sim != first);
        QVERIFY(first->close());
        QTRY_VERIFY(!first); // deleteLater on close
        QVERIFY(!w->awbSimulation);
        QVERIFY(!w->uvTrackSeries->pointsVisible() && !w->xyTrackSeries->pointsVisible());

        // The second window closes too; a third one stays open while the page goes away.
        QVERIFY(sim->close());
        QTRY_VERIFY(!sim);
        w->form()->btnAWBRunSimulation->click();
        sim = w->awbSimulation;
        QVERIFY(sim);

        // A cancelled save hands nothing over; a save hands the saved block to the open
        // window.
        const QStringList before = awbBlockLightNames(sim->calibPara());
        QVERIFY(before != names);
        w->form()->btnSaveAWBResult->click();
        QCOMPARE(awbBlockLightNames(sim->calibPara()), before);
        s.dialogs.fileNames.enqueue(dir.filePath(QStringLiteral("saved.json")));
        w->form()->btnSaveAWBResult->click();
        QVERIFY(logLines(*w).contains(QStringLiteral("->INFO(AWB): Save calibration parameter success!")));
        QCOMPARE(awbBlockLightNames(sim->calibPara()), names);
        QCOMPARE(sim->calibPara().lightSources[0].standardGainValue[0],
                 w->awbCalibPara.lightSources[0].standardGainValue[0]);
    }
    // The page is gone; the window still works on its own copies and closes cleanly.
    QVERIFY(sim);
    emit sim->signalAwbMappingPos(1, 2, 3, 4);
    emit sim->signalSendDebugInfo(QStringLiteral("nobody listens"));
    QVERIFY(sim->close());
    QTRY_VERIFY(!sim);
    QVERIFY(QDir::setCurrent(previous));
}

QTEST_MAIN(TestAwbSimHandoff)
#include "tst_awbsimhandoff.moc"
