// The capture window offscreen with scripted dialogs: its form, sensor list, settings
// slots, tool-server buttons and captures against board-sim as its own process.
#include "CaptureCounts.h"
#include "CaptureTimeouts.h"
#include "LayoutChecks.h"
#include "PictureLabel.h"
#include "WheelGuard.h"
#include "ZVCaptureTool.h"

#include "qcustomplot.h"

#include "BoardSimProcess.h"
#include "ScriptedDialogs.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kSensors = QStringLiteral(TONVIX_SOURCE_DIR "/config/SensorList.json");

const char kTinyIq[] = R"({
  "main_scene": [{"name": "normal", "sub_scene": [{"name": "day", "scene_isp21": {"ae": {"Gain": 16}}}]}],
  "sensor_calib": {}, "module_calib": {}, "uapi": [{}], "sys_static_cfg": {}
})";

CaptureToolParam params(quint16 port = 5543, const QString &sensors = kSensors)
{
    CaptureToolParam p;
    p.uiFilePath = kUi;
    p.sensorListPath = sensors;
    p.deviceIp = QStringLiteral("127.0.0.1");
    p.devicePort = QString::number(port);
    return p;
}

QStringList logLines(const ZVCaptureTool &w)
{
    return w.ui.INFO_WINDOW->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Types text key by key into an emptied field, as a user does.
void typeInto(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

QStringList filesBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

class TestCaptureWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void defaults_data();
    void defaults();
    void emptyUiPathWarnsAndCloses();
    void frameCountSnapping();
    void totals_data();
    void totals();
    void beginAboveEndRaisesEnd();
    void sensorList();
    void sensorFixtures();
    void emptySensorList();
    void checkBoxRules();
    void wheelReachesSpinBoxesOnly();
    void toolServerButtons();
    void connectionTest();
    void deviceStatusAndCapture();
    void closingStopsSweep();
    void autoCaptureListsOnlyItsFrames();
    void previewComputing();
    void histogramOfPaddedRows();
    void largePreviewChangedTheLayout_data();
    void largePreviewChangedTheLayout();
    void settingsCombosShowEveryItemWhole_data();
    void settingsCombosShowEveryItemWhole();
    void typedPortWrapped_data();
    void typedPortWrapped();
    void typedBlackLevelsReadAsZero_data();
    void typedBlackLevelsReadAsZero();
    void emptyFieldRefused_data();
    void emptyFieldRefused();
    void digitPastThePortRangeConnectedElsewhere();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QTemporaryDir mDir;
    QString mIq;
};

void TestCaptureWindow::initTestCase()
{
    QVERIFY(mDir.isValid());
    QVERIFY(QDir::setCurrent(mDir.path())); // "./raw_capture/" lands here
    mIq = writeFile("iq.json", kTinyIq);
    // The command object keeps the protocol's waits: every exchange here is to succeed.
    CaptureTimeouts::setScale(1.0);
}

void TestCaptureWindow::init()
{
    ZVCaptureTool::lastManualFrameCount = 1;
    ZVCaptureTool::lastAutoFrameCount = 1;
}

QString TestCaptureWindow::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = mDir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

void TestCaptureWindow::defaults_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    auto row = [](const char *object, const char *property, const QVariant &value) {
        QTest::addRow("%s.%s", object, property) << object << property << value;
    };
    row("TXT_IP", "text", "127.0.0.1");
    row("BITS_VAL", "minimum", 8);
    row("BITS_VAL", "maximum", 16);
    row("BITS_VAL", "value", 10);
    row("BITS_VAL", "readOnly", true);
    row("VCM_VAL", "maximum", 65536);
    row("VCM_VAL", "value", 64);
    row("GAIN_STEP", "enabled", false);
    row("GAIN_END", "enabled", false);
    row("EXP_STEP", "enabled", false);
    row("EXP_END", "enabled", false);
    row("STEP_TOTAL_NUM", "enabled", false);
    row("STEP_TOTAL_NUM", "maximum", 65535);
    row("GAIN_BEGIN", "maximum", 1024.0);
    row("EXP_BEGIN", "decimals", 4);
    row("EXP_BEGIN", "singleStep", 0.005);
    row("EXP_RANGE_BEGIN", "minimum", 0.001);
    row("EXP_RANGE_BEGIN", "decimals", 3);
    row("FRAME_NUM_MANUAL", "maximum", 1024);
    row("FRAME_NUM_AUTO", "maximum", 99);
    row("TARGET_MAX_LUMA", "value", 200);
    row("TARGET_MAX_LUMA_TOL", "maximum", 128);
    row("TARGET_MEAN_LUMA", "enabled", false);
    row("ANTI_FLICKER_50HZ", "checked", true);
    row("ANTI_FLICKER_60HZ", "enabled", false);
    row("NORMAL_MODE", "checked", true);
    row("LCG_MODE", "checked", false);
    row("MULTI_FRAME_ON_OFF", "checked", false);
    row("RAW_CAPTURE", "text", "Start Manual Capture");
    row("YUV_CAPTURE", "text", "Start Auto Capture");
    row("YUV_FORMAT", "placeholderText", "get from device");
    row("LUMA_DETECT_RANGE_VAL", "singleStep", 10);
    row("LIGHT_NAME_LIST", "currentText", "D75");
    row("MODULE_NAME_LIST", "currentText", "TEST");
    row("BAYER_ORDER", "currentText", "BGGR");
    row("BLACK_LEVEL_R", "text", "0");
    row("RAW_PREVIEW_STAT_GROUP", "title", "Raw Preview && Statistics");
    row("MAIN_FUNCTIONS", "currentIndex", 0);
    row("EXPOSURE_SETTING_TAB", "currentIndex", 0);
}

void TestCaptureWindow::defaults()
{
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    QCOMPARE(w.windowTitle(), QStringLiteral("Zorvik Capture Tool v2.0"));
    QObject *o = w.findChild<QObject *>(object);
    QVERIFY2(o, qPrintable(object));
    QCOMPARE(o->property(qPrintable(property)), value);

    auto items = [&w](const char *name) {
        QStringList out;
        auto *box = w.findChild<QComboBox *>(name);
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    QCOMPARE(items("LIGHT_NAME_LIST"), (QStringList{"D75", "D65", "D50", "CWF", "TL84", "A", "HZ", "GRAY", "Unknow"}));
    QCOMPARE(items("MODULE_NAME_LIST"), (QStringList{"TEST", "BLC", "LSC", "CCM_AWB", "NR_Normal", "NR_LCG", "NR_HCG"}));
    QCOMPARE(items("BAYER_ORDER"), (QStringList{"BGGR", "GBRG", "GRBG", "RGGB"}));
    QCOMPARE(dialogs.shown.size(), 0);
}

void TestCaptureWindow::emptyUiPathWarnsAndCloses()
{
    ScriptedDialogs dialogs;
    CaptureToolParam p = params();
    p.uiFilePath.clear();
    ZVCaptureTool w(p);
    w.show();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Please load an UI file and try again."});
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(!w.commandObject());
}

void TestCaptureWindow::frameCountSnapping()
{
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    QSpinBox *manual = w.ui.FRAME_NUM_MANUAL;
    manual->setValue(5); // no snapping without Multi-Frame
    QCOMPARE(manual->value(), 5);
    w.ui.MULTI_FRAME_ON_OFF->click(); // previous count 1: 5 goes up to 8
    QCOMPARE(manual->value(), 8);
    manual->setValue(7);
    QCOMPARE(manual->value(), 4);
    manual->setValue(5);
    QCOMPARE(manual->value(), 8);
    manual->setValue(40);
    QCOMPARE(manual->value(), 32);
    manual->setValue(1);
    QCOMPARE(manual->value(), 2);

    // The auto page snaps its own count.
    w.ui.EXPOSURE_SETTING_TAB->setCurrentIndex(1);
    QCOMPARE(w.ui.RAW_CAPTURE->text(), QStringLiteral("Start Auto Capture"));
    w.ui.FRAME_NUM_AUTO->setValue(3);
    QCOMPARE(w.ui.FRAME_NUM_AUTO->value(), 4);
    QCOMPARE(manual->value(), 2);

    QCOMPARE(CaptureCounts::snapFrameCount(5, 4), 8);
    QCOMPARE(CaptureCounts::snapFrameCount(7, 8), 4);
    QCOMPARE(CaptureCounts::snapFrameCount(40, 32), 32);
    QCOMPARE(CaptureCounts::snapFrameCount(1, 2), 2);
}

void TestCaptureWindow::totals_data()
{
    QTest::addColumn<bool>("step");
    QTest::addColumn<double>("gainEnd");
    QTest::addColumn<double>("gainStep");
    QTest::addColumn<double>("timeEnd");
    QTest::addColumn<double>("timeStep");
    QTest::addColumn<int>("total");
    QTest::newRow("step unticked") << false << 2.0 << 0.5 << 0.03 << 0.01 << 1;
    QTest::newRow("3 x 3") << true << 2.0 << 0.5 << 0.03 << 0.01 << 9;
    QTest::newRow("gains 1..2 / 0.1 count 10") << true << 2.0 << 0.1 << 0.01 << 0.01 << 10;
    QTest::newRow("0.0001 s step ends") << true << 1.0 << 1.0 << 0.03 << 0.0001 << -1;
}

void TestCaptureWindow::totals()
{
    QFETCH(bool, step);
    QFETCH(double, gainEnd);
    QFETCH(double, gainStep);
    QFETCH(double, timeEnd);
    QFETCH(double, timeStep);
    QFETCH(int, total);
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    if (step)
        w.ui.MANUAL_STEP->click();
    QCOMPARE(w.ui.GAIN_END->isEnabled(), step);
    w.ui.GAIN_BEGIN->setValue(1);
    w.ui.EXP_BEGIN->setValue(0.01);
    w.ui.GAIN_END->setValue(gainEnd);
    w.ui.GAIN_STEP->setValue(gainStep);
    w.ui.EXP_END->setValue(timeEnd);
    w.ui.EXP_STEP->setValue(timeStep);
    // A step that rounds to 0 ms counts with the step itself.
    if (total < 0)
        total = int(CaptureCounts::countValues(0.01, 0.0001, 0.03));
    QVERIFY(total < 1000);
    QCOMPARE(w.ui.STEP_TOTAL_NUM->value(), total);
}

void TestCaptureWindow::beginAboveEndRaisesEnd()
{
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    w.ui.MANUAL_STEP->click();
    w.ui.GAIN_END->setValue(2);
    w.ui.GAIN_BEGIN->setValue(5);
    QCOMPARE(w.ui.GAIN_END->value(), 5.0);
    QCOMPARE(w.ui.STEP_TOTAL_NUM->value(), 1);
    w.ui.EXP_END->setValue(0.02);
    w.ui.EXP_BEGIN->setValue(0.05);
    QCOMPARE(w.ui.EXP_END->value(), 0.05);
}

void TestCaptureWindow::sensorList()
{
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    QStringList names;
    for (int i = 0; i < w.ui.SENSOR_NAME_LIST->count(); ++i)
        names << w.ui.SENSOR_NAME_LIST->itemText(i);
    QCOMPARE(names, (QStringList{"zs2210", "zs5120", "zs8000", "zs1310"}));
    QCOMPARE(w.ui.RES_W_TXT->text(), QStringLiteral("1920"));
    QCOMPARE(w.ui.RES_H_TXT->text(), QStringLiteral("1080"));
    QCOMPARE(w.ui.GAIN_RANGE_BEGIN->value(), 1.0);
    QCOMPARE(w.ui.GAIN_RANGE_END->value(), 32.0);
    QCOMPARE(w.ui.EXP_RANGE_BEGIN->value(), 0.001);
    QCOMPARE(w.ui.EXP_RANGE_END->value(), 0.1);
    QCOMPARE(w.currentSensorInfo().gainRangeRows, 4);
    QCOMPARE(w.currentSensorInfo().gainRange[10], -64.0f);
    QCOMPARE(w.currentSensorInfo().gainMode, QStringLiteral("GAIN_MODE_LINEAR"));

    w.ui.SENSOR_NAME_LIST->setCurrentIndex(1);
    QCOMPARE(w.ui.RES_W_TXT->text(), QStringLiteral("2592"));
    QCOMPARE(w.ui.GAIN_RANGE_END->value(), 8.0);
    QCOMPARE(w.currentSensorInfo().linearDcgRatio, 1.0f);
}

void TestCaptureWindow::sensorFixtures()
{
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    // Two rows (14 values); the second entry lacks dcg_ratio and reads the description's.
    const QString list = writeFile("two.json", R"({"CIS_List": {
        "a": {"resolution": {"width": 640, "height": 480}, "Gain2Reg": {"GainRange": [2, 3, 1, 0, 1, 0, 0, 3, 9, 1, 0, 1, 0, 0]},
              "CISDcgSet": {"Linear": {"dcg_ratio": 7}}},
        "b": {"resolution": {"width": 800, "height": 600}, "Gain2Reg": {"GainRange": [1, 2, 1, 0, 1, 0, 0]}}}})");
    dialogs.fileNames.enqueue(list);
    w.load_xml_file();
    QCOMPARE(w.ui.SENSOR_NAME_LIST->count(), 2);
    QCOMPARE(w.ui.RES_W_TXT->text(), QStringLiteral("640"));
    QCOMPARE(w.ui.GAIN_RANGE_BEGIN->value(), 2.0);
    QCOMPARE(w.ui.GAIN_RANGE_END->value(), 9.0);
    QCOMPARE(w.currentSensorInfo().linearDcgRatio, 7.0f);
    w.ui.SENSOR_NAME_LIST->setCurrentIndex(1);
    QCOMPARE(w.ui.RES_W_TXT->text(), QStringLiteral("800"));
    QCOMPARE(w.currentSensorInfo().linearDcgRatio, 4.0f); // the description's, not a's

    // A list without sensors changes nothing.
    dialogs.fileNames.enqueue(writeFile("none.json", R"({"CIS_List": {}})"));
    w.load_xml_file();
    QCOMPARE(w.ui.SENSOR_NAME_LIST->count(), 2);
    QCOMPARE(w.ui.SENSOR_NAME_LIST->currentText(), QStringLiteral("b"));
    QCOMPARE(w.currentSensorInfo().width, quint16(800));
}

void TestCaptureWindow::emptySensorList()
{
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params(5543, writeFile("empty.json", R"({"CIS_List": {}})")));
    QCOMPARE(logLines(w), QStringList{"SensorInfo list is empty!"});
    QCOMPARE(w.ui.SENSOR_NAME_LIST->count(), 0);
}

void TestCaptureWindow::checkBoxRules()
{
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    w.ui.LCG_MODE->click();
    QVERIFY(w.ui.LCG_MODE->isChecked() && !w.ui.NORMAL_MODE->isChecked() && !w.ui.HCG_MODE->isChecked());
    w.ui.LCG_MODE->click(); // a click on the checked box leaves it checked
    QVERIFY(w.ui.LCG_MODE->isChecked());
    w.ui.LOW_LIGHT->click();
    w.ui.HIGH_LIGHT->click();
    QVERIFY(w.ui.HIGH_LIGHT->isChecked() && !w.ui.LOW_LIGHT->isChecked());
    w.ui.HIGH_LIGHT->click();
    QVERIFY(!w.ui.HIGH_LIGHT->isChecked() && !w.ui.LOW_LIGHT->isChecked());
    const CaptureJobSettings s = w.jobSettings();
    QCOMPARE(s.gainModeIndex, 0);
    QCOMPARE(s.lightModeIndex, 2);

    // The window's block builder: LCG mode, the sample sensor's row 1 for gain 2.
    AIQ_Sensor_Param_t board;
    board.timing1 = 1;
    board.timing2 = 1;
    board.timing3 = 100000;
    board.bitDepth = 10;
    AIQ_Capture_Param_t block;
    QVERIFY(w.buildCaptureParam(2.0, 0.01, board, &block));
    QCOMPARE(block.gainReg, 128);
    QCOMPARE(int(block.conversionGainMode), 0);
    QVERIFY(!w.buildCaptureParam(100.0, 0.01, board, &block));
    QCOMPARE(logLines(w).last(), QStringLiteral("The target gain is out of range!"));
}

void TestCaptureWindow::wheelReachesSpinBoxesOnly()
{
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    // The program-wide guard lets this form's spin boxes take the wheel, not its combo boxes.
    QVERIFY(!WheelGuard::guards(w.ui.GAIN_BEGIN));
    QVERIFY(!WheelGuard::guards(w.ui.EXP_RANGE_END));
    QVERIFY(!WheelGuard::guards(w.ui.FRAME_NUM_MANUAL));
    QVERIFY(WheelGuard::guards(w.ui.SENSOR_NAME_LIST));
    QVERIFY(WheelGuard::guards(w.ui.BAYER_ORDER));
    QDoubleSpinBox elsewhere;
    QVERIFY(WheelGuard::guards(&elsewhere));
}

void TestCaptureWindow::toolServerButtons()
{
    BoardSimProcess sim;
    QVERIFY(sim.start({"--iq", mIq, "--capture-fault", "switch-data:status=0@2"}));
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params(sim.port));
    w.ui.MODE_QUIRY->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messageTexts(), QStringList{"Info: Tool Server Mode: Tuning"}, 10000);
    w.switch_to_calib_mode_on_clicked();
    w.ui.MODE_QUIRY->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messageTexts().size(), 2, 10000);
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Info: Tool Server Mode: Capturing"));
    // The second switch is refused by the board: its error reaches the log.
    w.ui.SWITCH_TO_TUNING_MODE->click();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(w).contains("Set uAPI command failed!"), 10000);
    QCOMPARE(logLines(w).mid(0, 4), (QStringList{"Quiry ToolServer Mode.", "Switch ToolServer to Calibration Mode.",
                                                 "Quiry ToolServer Mode.", "Switch ToolServer to Tuning Mode."}));
}

void TestCaptureWindow::connectionTest()
{
    BoardSimProcess sim;
    QVERIFY(sim.start({"--iq", mIq}));
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params(sim.port));
    w.connect_on_clicked();
    QCOMPARE(logLines(w), QStringList{"Connect success!"});
    const quint16 port = sim.port;
    sim.stop();
    w.ui.TXT_PORT->setText(QString::number(port));
    w.connect_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("Waiting for a connection timeout!! > 1s"));
}

void TestCaptureWindow::deviceStatusAndCapture()
{
    BoardSimProcess sim;
    QVERIFY(sim.start({"--iq", mIq, "--sensor-list", kSensors, "--sensor", "zs2210", "--yuv", "64x48"}));
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params(sim.port));
    QSignalSpy images(&w, &ZVCaptureTool::SetImage);
    w.ui.PING->click();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(w).contains("Device is ready!"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobsRunning(), 30000);

    // Frames board-sim makes at once in every build.
    w.ui.RES_W_TXT->setText("320");
    w.ui.RES_H_TXT->setText("240");
    w.ui.MANUAL_STEP->click();
    w.ui.GAIN_END->setValue(2);
    w.ui.EXP_END->setValue(0.02);
    QCOMPARE(w.ui.STEP_TOTAL_NUM->value(), 4);
    w.ui.RAW_CAPTURE->click();
    w.ui.RAW_CAPTURE->click(); // ignored while the first runs
    QTRY_COMPARE_WITH_TIMEOUT(w.ui.CAPTURED_RAW_LIST->count(), 4, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobsRunning(), 30000);
    for (int i = 0; i < 4; ++i) {
        const QString item = w.ui.CAPTURED_RAW_LIST->itemText(i);
        QVERIFY2(item.startsWith("derad_zs2210_D75_320_240_10bpp_") && !item.contains('/'), qPrintable(item));
    }
    QCOMPARE(w.capturedFilesList().size(), 4);
    QCOMPARE(filesBelow(mDir.filePath("raw_capture")).size(), 4);
    QCOMPARE(w.ui.BITS_VAL->value(), 10);
    QCOMPARE(logLines(w).filter("Raw data check sum success!").size(), 4);

    // The preview of entry 0: a 320 x 240 picture, a histogram of every pixel, the
    // statistics of the frame on disk.
    QTRY_VERIFY(!images.isEmpty());
    QCOMPARE(images.last().at(0).value<QPixmap>().size(), QSize(320, 240));
    auto *bars = qobject_cast<QCPBars *>(w.ui.HISTGRAM_WIDGET->plottable(0));
    QVERIFY(bars);
    double pixels = 0;
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
        pixels += it->value;
    QCOMPARE(pixels, 76800.0);
    QFile first(w.capturedFilesList().first());
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    int top = 0;
    for (int i = 0; i < bytes.size(); i += 2)
        top = qMax(top, int(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    QCOMPARE(w.ui.MAX_LUMA->text(), QString::number((top << 6) >> 8));
    QCOMPARE(w.ui.MIN_LUMA->text(), QStringLiteral("0"));
    // After Demosaic the gains are the ramp's channel weights: G / R = 1 / 0.8, G / B = 1 / 0.6.
    w.ui.DEMOSAIC_PREVIEW->click();
    QCOMPARE(images.last().at(0).value<QPixmap>().size(), QSize(320, 240));
    QVERIFY2(qAbs(w.ui.WB_RGAIN->text().toDouble() / 1.25 - 1) < 0.01, qPrintable(w.ui.WB_RGAIN->text()));
    QVERIFY2(qAbs(w.ui.WB_BGAIN->text().toDouble() / (1 / 0.6) - 1) < 0.01, qPrintable(w.ui.WB_BGAIN->text()));
    // The raw preview names the same channels.
    w.ui.RAW_PREVIEW->click();
    QVERIFY(qAbs(w.ui.WB_RGAIN->text().toDouble() / 1.25 - 1) < 0.01);
    // Another entry of the list is shown when chosen.
    const int shown = images.size();
    w.ui.CAPTURED_RAW_LIST->setCurrentIndex(3);
    QCOMPARE(images.size(), shown + 1);
    QVERIFY(w.ui.MAX_LUMA->text().toInt() > 0);
    w.ui.LUMA_DETECT_RANGE_VAL->setValue(0);
    w.ui.RAW_PREVIEW->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("Stat Range should > 0."));

    // An empty YUV sensor name is refused.
    w.ui.YUV_CAPTURE->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("Sensor name is empty!!"));

    // A YUV capture fills the YUV fields and leaves the raw list and previews alone.
    w.ui.SENSOR_NAME_YUV->setText("zs2210");
    w.ui.YUV_FRAME_NUM_VAL->setValue(2);
    const int shownBefore = images.size();
    w.ui.YUV_CAPTURE->click();
    QTRY_COMPARE_WITH_TIMEOUT(logLines(w).filter("Yuv data check sum success!").size(), 2, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobsRunning(), 30000);
    QCOMPARE(w.ui.YUV_FORMAT->text(), QStringLiteral("NV12"));
    QCOMPARE(w.ui.YUV_RES_W_VAL->text(), QStringLiteral("64"));
    QCOMPARE(w.ui.YUV_RES_H_VAL->text(), QStringLiteral("48"));
    QCOMPARE(w.ui.CAPTURED_RAW_LIST->count(), 4);
    QCOMPARE(w.capturedFilesList().size(), 4);
    QCOMPARE(images.size(), shownBefore);
    QCOMPARE(QDir(mDir.filePath("raw_capture/TEST")).entryList({"yuv_frame_64_48__*.yuv"}, QDir::Files).size(), 2);
}

void TestCaptureWindow::closingStopsSweep()
{
    // 16-byte slices at most one per ms: a 512 x 128 frame (128 KiB) takes at least 8 s to
    // stream however fast the machine is, and board-sim makes it at once in every build.
    constexpr int kChunk = 16;
    const qint64 leastFrameMs = 512 * 128 * 2 / kChunk;
    BoardSimProcess sim;
    QVERIFY(sim.start({"--iq", mIq, "--sensor-list", kSensors, "--sensor", "zs2210", "--capture-chunk",
                       QString::number(kChunk)}));
    ScriptedDialogs dialogs;
    auto *w = new ZVCaptureTool(params(sim.port));
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ZVCaptureTool> alive(w);
    w->ui.RES_W_TXT->setText("512");
    w->ui.RES_H_TXT->setText("128");
    w->ui.FRAME_NUM_MANUAL->setValue(5);
    w->ui.MODULE_NAME_LIST->setCurrentIndex(1); // "BLC": a folder of its own
    w->show();
    w->ui.RAW_CAPTURE->click();
    const QString dir = mDir.filePath("raw_capture/BLC");
    QTRY_VERIFY_WITH_TIMEOUT(!filesBelow(dir).isEmpty(), 60000); // the first frame is on its way
    QElapsedTimer clock;
    clock.start();
    w->close();
    // Closing stopped the job in the frame's stream, well before the stream could have
    // ended (a job that let the frame finish would take the whole least time).
    QVERIFY2(clock.elapsed() < leastFrameMs / 2, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(alive.isNull());
    // The frame in flight was the first: its partial file is gone, and no frame was saved.
    QCOMPARE(filesBelow(dir), QStringList());
}

void TestCaptureWindow::autoCaptureListsOnlyItsFrames()
{
    BoardSimProcess sim;
    QVERIFY(sim.start({"--iq", mIq, "--sensor-list", kSensors, "--sensor", "zs2210", "--capture-black", "64",
                       "--capture-sensitivity", "10"}));
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params(sim.port));
    w.ui.RES_W_TXT->setText("160");
    w.ui.RES_H_TXT->setText("120");
    w.ui.MODULE_NAME_LIST->setCurrentIndex(2); // "LSC": a folder of its own
    w.ui.EXPOSURE_SETTING_TAB->setCurrentIndex(1);
    w.ui.FRAME_NUM_AUTO->setValue(2);
    w.ui.GAIN_RANGE_BEGIN->setValue(1);
    w.ui.GAIN_RANGE_END->setValue(4);
    w.ui.EXP_RANGE_BEGIN->setValue(0.001);
    w.ui.EXP_RANGE_END->setValue(0.033);
    w.ui.ANTI_FLICKER_50HZ->setChecked(false);
    for (QLineEdit *level : {w.ui.BLACK_LEVEL_R, w.ui.BLACK_LEVEL_GR, w.ui.BLACK_LEVEL_GB, w.ui.BLACK_LEVEL_B})
        level->setText(QString::number(64 << 6));
    w.ui.RAW_CAPTURE->click();
    // The list is refreshed after the last frame's lines have been handed over.
    QTRY_COMPARE_WITH_TIMEOUT(w.ui.CAPTURED_RAW_LIST->count(), 2, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobsRunning(), 30000);
    const QStringList log = logLines(w);
    QVERIFY2(log.filter("maxValue = ").size() >= 2, qPrintable(log.join('\n'))); // trial frames were taken
    QVERIFY2(log.filter("Raw data check sum success!").size() == log.filter("maxValue = ").size() + 2,
             qPrintable(log.join('\n')));
    // The list holds the two frames at the setting found, not the trial frames deleted.
    const QStringList frames = filesBelow(mDir.filePath("raw_capture/LSC"));
    QCOMPARE(frames.size(), 2);
    QStringList listed;
    for (const QString &file : w.capturedFilesList())
        listed << QFileInfo(file).canonicalFilePath();
    QStringList onDisk;
    for (const QString &file : frames)
        onDisk << QFileInfo(file).canonicalFilePath();
    listed.sort();
    onDisk.sort();
    QCOMPARE(listed, onDisk);
}

void TestCaptureWindow::previewComputing()
{
    const cv::Rect region = CapturePreview::statRegion(1920, 1080, 0.5f);
    QCOMPARE(region.x, 480);
    QCOMPARE(region.width, 959);
    QCOMPARE(region.y, 270);
    QCOMPARE(region.y + region.height, 809);
    const cv::Rect whole = CapturePreview::statRegion(1920, 1080, 1.0f);
    QCOMPARE(whole, cv::Rect(0, 0, 1920, 1080));

    // 1023 at 10 bits: 65472 on the 16-bit scale, 255 in 8 bits, 255 as the maximum luma.
    QByteArray frame;
    for (int i = 0; i < 4 * 2; ++i)
        frame.append(char(i == 5 ? 0xFF : 0)).append(char(i == 5 ? 0x03 : 0));
    const QString file = writeFile("frame.raw", frame);
    cv::Mat raw;
    QVERIFY(CapturePreview::loadFrame(file, 4, 2, 10, &raw));
    QCOMPARE(raw.at<quint16>(1, 1), quint16(65472));
    const int levels[4] = {0, 0, 0, 0};
    const CapturePreview::Images images = CapturePreview::makeImages(raw, levels, 0);
    QCOMPARE(int(images.gray.at<uchar>(1, 1)), 255);
    QCOMPARE(CapturePreview::lumaStats(raw, CapturePreview::statRegion(4, 2, 1)).max, 255);
    QVERIFY(!CapturePreview::loadFrame(file, 4, 3, 10, &raw)); // the size must match
}

void TestCaptureWindow::histogramOfPaddedRows()
{
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    QImage image(3, 5, QImage::Format_Grayscale8); // rows padded to 4 bytes
    image.fill(7);
    emit w.SignalShowHistgram(image);
    auto *bars = qobject_cast<QCPBars *>(w.ui.HISTGRAM_WIDGET->plottable(0));
    QVERIFY(bars);
    double total = 0;
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
        total += it->value;
    QCOMPARE(total, 15.0);
    QCOMPARE(bars->data()->at(7)->value, 15.0);
    cv::Mat gray(5, 3, CV_8U, cv::Scalar(7));
    QCOMPARE(CapturePreview::histogram(gray).at(7), 15.0);
}

void TestCaptureWindow::largePreviewChangedTheLayout_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("default") << QSize(1414, 908);
    QTest::newRow("large") << QSize(1920, 1080);
}

// A camera-sized preview used to widen the preview group to the picture's size, so the
// Module combo read "TES". The picture is scaled into the label; nothing moves.
void TestCaptureWindow::largePreviewChangedTheLayout()
{
    QFETCH(QSize, windowSize);
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    w.resize(windowSize);
    w.show();
    layoutchecks::settle();
    const auto before = layoutchecks::layoutOf(&w);

    emit w.SetImage(QPixmap::fromImage(layoutchecks::largePicture()));
    layoutchecks::settle();
    QCOMPARE(w.ui.IMAGE->pixmap(Qt::ReturnByValue).size(), QSize(4000, 3000));
    QCOMPARE(layoutchecks::moved(before, layoutchecks::layoutOf(&w)), QStringList());
    // The capture settings keep at least the room their own minimum asks for, and their
    // texts show whole.
    for (QComboBox *combo : {w.ui.SENSOR_NAME_LIST, w.ui.LIGHT_NAME_LIST, w.ui.MODULE_NAME_LIST}) {
        QVERIFY2(combo->width() >= combo->minimumSizeHint().width(), qPrintable(combo->objectName()));
        QVERIFY2(layoutchecks::comboTextFits(combo), qPrintable(combo->objectName()));
    }
    const QRect shown = w.ui.IMAGE->pictureRect();
    QVERIFY(w.ui.IMAGE->contentsRect().contains(shown));
    QVERIFY(std::abs(shown.width() * 3 - shown.height() * 4) <= 4);

    // The log keeps its newest line in view.
    for (int i = 0; i < 100; ++i)
        emit w.AppendText(QStringLiteral("Capture frame %1 saved.").arg(i));
    layoutchecks::settle();
    QVERIFY(layoutchecks::newestLineVisible(w.ui.INFO_WINDOW));
}

void TestCaptureWindow::settingsCombosShowEveryItemWhole_data()
{
    QTest::addColumn<QString>("combo");
    QTest::newRow("Sensor") << QStringLiteral("SENSOR_NAME_LIST");
    QTest::newRow("Module") << QStringLiteral("MODULE_NAME_LIST");
    QTest::newRow("Light") << QStringLiteral("LIGHT_NAME_LIST");
    QTest::newRow("Bayer Order") << QStringLiteral("BAYER_ORDER");
}

// At the form's default size the Module combo read "NR_Norn": every item of the capture
// settings' combo boxes shows whole in the field the combo has there.
void TestCaptureWindow::settingsCombosShowEveryItemWhole()
{
    QFETCH(QString, combo);
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    w.show();
    layoutchecks::settle();
    QCOMPARE(w.size(), QSize(1414, 908));
    auto *box = w.findChild<QComboBox *>(combo);
    QVERIFY(box);
    QVERIFY(box->count() > 0);
    for (int i = 0; i < box->count(); ++i)
        QVERIFY2(layoutchecks::comboTextFits(box, box->itemText(i)), qPrintable(box->itemText(i)));
}

// The port took any text: 70000 connected to 4464 (its low 16 bits), "abc" to port 0. A
// key that makes the text no port of 1 .. 65535 is not taken now.
void TestCaptureWindow::typedPortWrapped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("70000") << "70000" << "7000";
    QTest::newRow("65536") << "65536" << "6553";
    QTest::newRow("65535") << "65535" << "65535";
    QTest::newRow("abc") << "abc" << "";
    QTest::newRow("-9001") << "-9001" << "9001";
    QTest::newRow("9 001") << "9 001" << "9001";
    QTest::newRow("0") << "0" << "0"; // a start: "05" is port 5
}

void TestCaptureWindow::typedPortWrapped()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    typeInto(w.ui.TXT_PORT, typed);
    QCOMPARE(w.ui.TXT_PORT->text(), shown);
    QCOMPARE(w.jobSettings().port, shown);
}

// The black levels took any text as a number: letters as 0, negatives as they were.
// They take the levels the exposure search subtracts: 0 .. 65535, on the 16-bit scale.
void TestCaptureWindow::typedBlackLevelsReadAsZero_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("abc") << "abc" << "";
    QTest::newRow("-64") << "-64" << "64";
    QTest::newRow("4096") << "4096" << "4096";
    QTest::newRow("65535") << "65535" << "65535";
    QTest::newRow("65536") << "65536" << "6553";
    QTest::newRow("70000") << "70000" << "7000";
    QTest::newRow("1e3") << "1e3" << "13";
    QTest::newRow("99999999999") << "99999999999" << "9999";
}

void TestCaptureWindow::typedBlackLevelsReadAsZero()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    const QList<QLineEdit *> fields{w.ui.BLACK_LEVEL_R, w.ui.BLACK_LEVEL_GR, w.ui.BLACK_LEVEL_GB, w.ui.BLACK_LEVEL_B};
    for (int c = 0; c < 4; ++c) {
        // A level of its own in each field but the one typed into.
        for (int k = 0; k < 4; ++k)
            fields[k]->setText(QString::number(100 + k));
        typeInto(fields[c], typed);
        QCOMPARE(fields[c]->text(), shown);
        if (shown.isEmpty())
            continue;
        const CaptureJobSettings settings = w.jobSettings();
        for (int k = 0; k < 4; ++k)
            QCOMPARE(settings.blackLevels[k], k == c ? shown.toInt() : 100 + k);
    }
}

// A field without a value refuses every button that would use it, with one line naming
// it; nothing connects and no capture starts (an empty port connected to port 0, an
// empty level was subtracted as 0).
void TestCaptureWindow::emptyFieldRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text"); // set as a program would: not through the validator
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("exposureTab");
    QTest::addColumn<QString>("line");
    const QString port = QStringLiteral("Port is empty!!");
    for (const char *button : {"connect", "Device Status", "Start Capture", "YUV capture", "preview on", "preview off"})
        QTest::addRow("port empty, %s", button) << "TXT_PORT" << "" << button << 0 << port;
    QTest::newRow("port 0, connect") << "TXT_PORT" << "0" << "connect" << 0
                                     << QStringLiteral("Port 0 is out of range (1 - 65535)!!");
    QTest::newRow("port 70000, Device Status")
        << "TXT_PORT" << "70000" << "Device Status" << 0 << QStringLiteral("Port 70000 is out of range (1 - 65535)!!");
    // The tab chooses Manual (0) or Auto (1) Capture.
    QTest::newRow("R empty, Start Manual Capture")
        << "BLACK_LEVEL_R" << "" << "Start Capture" << 0 << QStringLiteral("Black level R is empty!!");
    QTest::newRow("Gr empty, Start Auto Capture")
        << "BLACK_LEVEL_GR" << "" << "Start Capture" << 1 << QStringLiteral("Black level Gr is empty!!");
    QTest::newRow("Gb empty, Start Auto Capture")
        << "BLACK_LEVEL_GB" << "" << "Start Capture" << 1 << QStringLiteral("Black level Gb is empty!!");
    QTest::newRow("B empty, Start Manual Capture")
        << "BLACK_LEVEL_B" << "" << "Start Capture" << 0 << QStringLiteral("Black level B is empty!!");
    QTest::newRow("B 70000, Start Auto Capture") << "BLACK_LEVEL_B" << "70000" << "Start Capture" << 1
                                                 << QStringLiteral("Black level B 70000 is out of range (0 - 65535)!!");
    QTest::newRow("Gr 65536, Start Manual Capture")
        << "BLACK_LEVEL_GR" << "65536" << "Start Capture" << 0
        << QStringLiteral("Black level Gr 65536 is out of range (0 - 65535)!!");
}

void TestCaptureWindow::emptyFieldRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(int, exposureTab);
    QFETCH(QString, line);
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params());
    w.ui.SENSOR_NAME_YUV->setText("zs2210");
    w.ui.EXPOSURE_SETTING_TAB->setCurrentIndex(exposureTab);
    auto *edit = w.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->setText(text);
    if (button == "Start Capture")
        QCOMPARE(w.ui.RAW_CAPTURE->text(), exposureTab ? QStringLiteral("Start Auto Capture") : QStringLiteral("Start Manual Capture"));
    const int mark = logLines(w).size();
    if (button == "connect")
        w.connect_on_clicked();
    else if (button == "Device Status")
        w.ui.PING->click();
    else if (button == "Start Capture")
        w.ui.RAW_CAPTURE->click();
    else if (button == "YUV capture")
        w.ui.YUV_CAPTURE->click();
    else if (button == "preview on")
        w.preview_on_on_clicked();
    else
        w.preview_off_on_clicked();
    // The refusal comes before any job or connection: nothing of either is left to wait for.
    QCOMPARE(logLines(w).mid(mark), QStringList{line});
    QVERIFY(!w.jobsRunning());
}

// A digit typed past a port of board-sim made the window connect elsewhere (its low 16
// bits); the digit is not taken and the window connects to board-sim.
void TestCaptureWindow::digitPastThePortRangeConnectedElsewhere()
{
    BoardSimProcess sim;
    QVERIFY(sim.start({"--iq", mIq}));
    QVERIFY(sim.port > 6553); // one more digit makes it more than 65535
    ScriptedDialogs dialogs;
    ZVCaptureTool w(params(5543));
    typeInto(w.ui.TXT_PORT, QString::number(sim.port) + QLatin1Char('0'));
    QCOMPARE(w.ui.TXT_PORT->text(), QString::number(sim.port));
    w.connect_on_clicked();
    QCOMPARE(logLines(w), QStringList{"Connect success!"});
}

QTEST_MAIN(TestCaptureWindow)
#include "tst_capturewindow.moc"
