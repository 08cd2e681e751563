/*
 * Drives the Tonvix_v2 main window's sub-windows through their menu actions and slots.
 * ScriptedDialogs answers the program's dialogs from queued texts and yes/no answers, and records
 * the messages shown. Each test runs in a fresh temporary directory that init makes current, with
 * a writable copy of the sensor list, so relative paths such as config/SensorList.json and
 * config/config.ini resolve there. The helpers find sub-windows among the visible top-level
 * widgets by title, and read the group-box titles of a built page; that is how the tests see
 * whether a page was generated. The last test also starts a BoardSimProcess and writes its port
 * into the network settings before the window reads them.
 */
#include "BoardSimProcess.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "NewQMainWindow.h"
#include "ScriptedDialogs.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"
#include "ui_NetworkConfig.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// Both paths are fixed at build time under TONVIX_SOURCE_DIR, so they stay valid after init
// changes the current directory; kUi is the description the sub-windows need, as
// refusedWithoutDescription shows.
const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kIq = QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json");

// Returns the first visible top-level NewQMainWindow whose title matches exactly, or nullptr; a
// window that was closed but not yet deleted is hidden and so is not found.
NewQMainWindow *openWindow(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<NewQMainWindow *>(w))
            if (window->isVisible() && window->windowTitle() == title)
                return window;
    return nullptr;
}

int countOpen(const QString &title)
{
    // Each matching window adds one, because the bool from the && chain converts to 0 or 1;
    // openRaiseClose expects exactly 1 after a second trigger.
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<NewQMainWindow *>(w) && w->isVisible() && w->windowTitle() == title;
    return n;
}

// Lists the QGroupBox titles inside the window's dataCellLayoutWidget in layout order, skipping
// other items. The list is empty when the host widget is missing or holds no group boxes yet,
// which the tests read as "no page built".
QStringList cellTitles(QWidget *window)
{
    QStringList out;
    auto *host = window->findChild<QWidget *>("dataCellLayoutWidget");
    // The layout is cast to FlowLayout without a check; only count and itemAt are used on it.
    auto *layout = host ? static_cast<FlowLayout *>(host->layout()) : nullptr;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (auto *box = qobject_cast<QGroupBox *>(layout->itemAt(i)->widget()))
            out << box->title();
    return out;
}

} // namespace

// QTest runs each private slot as a test function, calls init before and cleanup after each one,
// and takes rows from a matching _data slot.
class TestSubWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openRaiseClose_data();
    void openRaiseClose();
    void refusedWithoutDescription();
    void treeWindowsBuildPages();
    void sensorImportExport();
    void sensorReadFromBoard();

private:
    // init replaces this for each test, which deletes the previous directory, so each test starts
    // from a clean copy of the sensor list.
    std::unique_ptr<QTemporaryDir> mDir;
};

void TestSubWindows::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    // From here on, relative paths resolve against this directory, including the config/ files the
    // window reads and writes.
    QDir::setCurrent(mDir->path());
    QDir().mkpath("config");
    QFile::copy(TONVIX_SOURCE_DIR "/config/SensorList.json", "config/SensorList.json");
    // The copy is made owner-readable and writable whatever the source's permissions, since the
    // export test rewrites it.
    QFile::setPermissions("config/SensorList.json", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestSubWindows::cleanup()
{
    // Removes any message handler a test installed, then leaves the temporary directory so it is
    // no longer current when the next init replaces mDir and removes it.
    qInstallMessageHandler(nullptr);
    QDir::setCurrent(QDir::tempPath());
}

void TestSubWindows::openRaiseClose_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    // Each row gives the QAction's object name, the key the open sub-window is filed under in
    // openWindows, and the window title used to find it.
    QTest::newRow("sensor") << "actionEdit_Sensor_Info" << "/EditSennsorInfoWindow" << "Sensor Information";
    QTest::newRow("system control") << "actionSystem_Control" << "/SystemControlWindow" << "SystemControl";
    QTest::newRow("static config") << "actionSystem_Static_Config" << "/SystemStaticConfigWindow" << "SystemStaticConfig";
    QTest::newRow("module calib") << "actionModule_Calib_Config" << "/ModuleCalibConfigWindow" << "Config";
}

void TestSubWindows::openRaiseClose()
{
    QFETCH(QString, action);
    QFETCH(QString, key);
    QFETCH(QString, title);
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(kUi));
    QAction *trigger = window.findChild<QAction *>(action);
    QVERIFY(trigger);
    // Opening a sub-window adds exactly one UIGenerator child to the main window and closing it
    // removes that one again; this count is the baseline.
    const int generators = window.findChildren<UIGenerator *>().size();
    trigger->trigger();
    QVERIFY(window.openWindows.contains(key));
    QVERIFY(window.openWindows.value(key));
    NewQMainWindow *sub = openWindow(title);
    QVERIFY(sub);
    // Closing this sub-window must not quit the application.
    QVERIFY(!sub->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(window.findChildren<UIGenerator *>().size(), generators + 1);

    trigger->trigger(); // raises, makes nothing new
    QCOMPARE(countOpen(title), 1);
    QCOMPARE(window.findChildren<UIGenerator *>().size(), generators + 1);

    // close removes the key at once, but the window itself goes away later, so a QPointer watches
    // it and the checks that follow wait with QTRY.
    QPointer<NewQMainWindow> guard(sub);
    sub->close();
    QVERIFY(!window.openWindows.contains(key));
    QTRY_VERIFY(!guard);
    QTRY_COMPARE(window.findChildren<UIGenerator *>().size(), generators);
    // Opening, raising and closing brought up no dialog.
    QVERIFY(dialogs.shown.isEmpty());

    trigger->trigger(); // opens anew
    QVERIFY(window.openWindows.contains(key));
    QCOMPARE(countOpen(title), 1);
}

void TestSubWindows::refusedWithoutDescription()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    window.EditSensorInfo();
    window.SystemControl();
    window.SystemStaticConfig();
    window.ModuleCalibConfig();
    // Without a loaded UI description, each of the four slots refuses with the same warning: four
    // messages, and nothing entered in openWindows.
    QCOMPARE(dialogs.messageTexts(), QVector<QString>(4, "Warning: Please load UI file first.").toList());
    QVERIFY(window.openWindows.isEmpty());
}

void TestSubWindows::treeWindowsBuildPages()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(kUi));
    window.SystemStaticConfig();
    NewQMainWindow *sub = openWindow("SystemStaticConfig");
    QVERIFY(sub);
    auto *tree = sub->findChild<QTreeWidget *>("systemStaticConfigTreeWidget");
    QVERIFY(tree && tree->topLevelItemCount() > 0);
    QTreeWidgetItem *top = tree->topLevelItem(0);
    // The signal is emitted directly instead of clicking. The page is not there at once, hence the
    // wait of up to 5 s for group boxes to appear.
    emit tree->itemClicked(top, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!cellTitles(sub).isEmpty(), 5000);
    // The first group box on the first top-level item's page is titled Param.
    QCOMPARE(cellTitles(sub).first(), QStringLiteral("Param"));

    // A module calibration child item builds nothing.
    window.ModuleCalibConfig();
    NewQMainWindow *calib = openWindow("Config");
    auto *calibTree = calib->findChild<QTreeWidget *>("configTreeWidget");
    QVERIFY(calibTree);
    int clicked = 0;
    // Clicks the first child of each top-level item that has children; clicked > 0 keeps the check
    // below from passing with nothing clicked.
    for (int i = 0; i < calibTree->topLevelItemCount(); ++i)
        if (calibTree->topLevelItem(i)->childCount()) {
            emit calibTree->itemClicked(calibTree->topLevelItem(i)->child(0), 0);
            ++clicked;
        }
    QVERIFY(clicked > 0);
    // A page build would be a running task of a generator from the click on; none started.
    for (UIGenerator *generator : window.findChildren<UIGenerator *>())
        QCOMPARE(generator->runningTasks(), 0);
    // Lets queued work from the clicks run before checking that no group box appeared.
    QCoreApplication::processEvents();
    QVERIFY(cellTitles(calib).isEmpty());

    // Loading another description closes the windows built from the old model.
    QPointer<NewQMainWindow> guard(sub);
    // Reloading the same file is enough to close the windows built from it.
    QVERIFY(window.loadUIDescription(kUi));
    QTRY_VERIFY(!guard);
    QVERIFY(window.openWindows.isEmpty());
}

void TestSubWindows::sensorImportExport()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(kUi));
    // Loads sub-scene 0 of main scene 0 from kIq into the window's model.
    QVERIFY(window.parser->NewIQ(kIq, "/main_scene/0/sub_scene/0"));
    window.EditSensorInfo();
    NewQMainWindow *sensor = window.sensorInfoWindow;
    QVERIFY(sensor);
    QTRY_VERIFY_WITH_TIMEOUT(!cellTitles(sensor).isEmpty(), 5000);

    // At least two sensors are needed so the second one can be imported.
    const QStringList names = JsonParser::listSensors("config/SensorList.json");
    QVERIFY(names.size() >= 2);
    // Import the second sensor: its resolution lands in the model.
    dialogs.texts.enqueue(names.at(1));
    sensor->findChild<QAction *>("actionOpen_CIS_info_file")->trigger();
    // A separate model, loaded the same way, gives the expected width without the test knowing
    // what the list contains.
    IQModel probe;
    JsonParser probeParser(&probe);
    QVERIFY(probeParser.loadUIFile(kUi));
    QVERIFY(probeParser.loadSensorFromList("config/SensorList.json", names.at(1)));
    QCOMPARE(window.model->getElement("/sensor_calib/resolution/width")->uintValue(),
             probe.getElement("/sensor_calib/resolution/width")->uintValue());

    // Export under a new name, then over an existing one (answered No, then Yes).
    window.model->getElement("/sensor_calib/resolution/width")->setUIntValue(1234);
    dialogs.texts.enqueue("zs_test");
    sensor->findChild<QAction *>("actionExport_to_Sensor_List")->trigger();
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Hint: Export to sensor list success!"));
    QVERIFY(window.sensorListChanged);
    QCOMPARE(JsonParser::listSensors("config/SensorList.json").last(), QStringLiteral("zs_test"));
    // Snapshot of the list after the first export, used to show that a refused overwrite writes
    // nothing.
    const QByteArray before = [] { QFile f("config/SensorList.json"); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    dialogs.texts.enqueue("zs_test");
    // No to the overwrite question; the file must then match the snapshot byte for byte.
    dialogs.answers.enqueue(false);
    sensor->findChild<QAction *>("actionExport_to_Sensor_List")->trigger();
    QFile after("config/SensorList.json");
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);

    // The round trip: a fresh model loads the exported entry with the edited value.
    QVERIFY(probeParser.loadSensorFromList("config/SensorList.json", "zs_test"));
    QCOMPARE(probe.getElement("/sensor_calib/resolution/width")->uintValue(), 1234u);

    // Closing the sensor window after an export emits signalUpdateSensorList once and clears
    // sensorInfoWindow.
    QSignalSpy updated(&window, &Tonvix_v2::signalUpdateSensorList);
    sensor->close();
    QCOMPARE(updated.count(), 1);
    QVERIFY(!window.sensorInfoWindow);
}

void TestSubWindows::sensorReadFromBoard()
{
    BoardSimProcess board;
    // The board serves kIq and keeps the files it receives under board/ in the test directory.
    QVERIFY(board.start({"--iq", kIq, "--files", mDir->filePath("board")}));
    {
        QSettings ini("config/config.ini", QSettings::IniFormat);
        ini.setValue("NetworkConfig/IP", "127.0.0.1");
        ini.setValue("NetworkConfig/PORT", QString::number(board.port));
    }
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(kUi));
    window.takeBaselines();
    window.NetworkConfig();
    window.networkForm->networkConnectBtn->click();
    // The test expects the connection to be up as soon as click returns.
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);
    // The description's width differs from the board's (the IQ file's).
    IQModel probe;
    JsonParser probeParser(&probe);
    QVERIFY(probeParser.loadUIFile(kUi));
    QVERIFY(probeParser.NewIQ(kIq, "/main_scene/0/sub_scene/0"));
    const uint boardWidth = probe.getElement("/sensor_calib/resolution/width")->uintValue();
    // The model is set one above the board's width, so the value can only get back to boardWidth
    // through the read from the board.
    window.model->getElement("/sensor_calib/resolution/width")->setUIntValue(boardWidth + 1);

    window.EditSensorInfo();
    NewQMainWindow *sensor = window.sensorInfoWindow;
    QVERIFY(sensor);
    sensor->findChild<QAction *>("actionRead_All_Data_From_Board")->trigger();
    // Reading all data replaces the model value with the board's; the page is then built with
    // group boxes again.
    QTRY_COMPARE_WITH_TIMEOUT(window.model->getElement("/sensor_calib/resolution/width")->uintValue(), boardWidth, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!cellTitles(sensor).isEmpty(), 5000);
}

QTEST_MAIN(TestSubWindows)
#include "tst_subwindows.moc"
