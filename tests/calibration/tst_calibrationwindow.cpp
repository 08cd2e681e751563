// The calibration window's frame: construction, meta-object, pre-checks, raw options,
// workers and closing, and its small dialogs and preview label.
#include "CalibrationToolZV62x.h"
#include "DialogLscSelection.h"
#include "FileIdentity.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "LayoutChecks.h"
#include "PreviewLabel.h"
#include "ScriptedDialogs.h"
#include "WheelGuard.h"
#include "WorkingDir.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
// Placed before the generated form headers so the chart widget types they name can be found
// without the QtCharts namespace prefix.
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_DialogLscSelection.h"
#include "ui_dialogOptions.h"

#include <QFile>
#include <QMetaMethod>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// Resolves a path against the source tree named by a compile-time macro, so repository files are
// still found after init() has moved the working directory into a temporary folder.
QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

// Builds constructor parameters with only the UI description path set. The default is the
// repository's description; uiDescriptionMessages passes an empty string to reach the window's
// no-description path.
CalibrationToolParam params(const QString &ui = repo("config/ui/ui_isp21.json"))
{
    CalibrationToolParam p;
    p.uiFilePath = ui;
    return p;
}

// Returns the window's log as separate lines for exact comparison.
QStringList logLines(const CalibrationToolZV62x &w)
{
    const QString text = w.logText();
    // The empty case is handled apart because splitting an empty QString gives a list with one
    // empty string, not an empty list, and a fresh window's log must compare equal to
    // QStringList().
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Runs the current directory elsewhere while it lives.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, so files such as config/config.ini can be written
    // into a fresh temporary folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The write is only tried if the open succeeded, and true means every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Data-driven Qt Test class. Qt Test calls initTestCase once, then init before each test function
// (once per data row), and each test builds its own window on the stack unless it needs deletion
// on close.
class TestCalibrationWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void freshWindow();
    void referenceChartsAreCopies();
    void settingsFile_data();
    void settingsFile();
    void uiDescriptionMessages();
    void metaObjectOrder();
    void initConnectionsReachTheirSlots();
    void preChecks_data();
    void preChecks();
    void preChecksPassWithOptionsAndIq();
    void blackLevelOutsideTheIqRangeIsUnreadable_data();
    void blackLevelOutsideTheIqRangeIsUnreadable();
    void rawOptions();
    void isoLookup_data();
    void isoLookup();
    void listFiles();
    void workerLogFollowsEarlierLines();
    void secondWorkerOfAKindIsRefused();
    void closeWaitsForTheWorker();
    void scratchFilesOfOthersSurvive_data();
    void scratchFilesOfOthersSurvive();
    void combosIgnoreTheWheel();
    void correctionLevelControlsFollowEachOther();

    void optionsDialog();
    void typedSideReadAsAnotherNumber_data();
    void typedSideReadAsAnotherNumber();
    void typedFecSettingRunAsAnotherNumber_data();
    void typedFecSettingRunAsAnotherNumber();
    void lscSelectionDialog();
    void previewLabel();
    void largePreviewChangedTheLayout_data();
    void largePreviewChangedTheLayout();
    void logStoppedFollowing();

private:
    // One temporary folder for the whole run. It is removed when the test object is destroyed, so
    // tests that leave files there must clean up after themselves.
    QTemporaryDir mDir;
    // Holds the working-directory switch into mDir for the current test function.
    std::unique_ptr<WorkingDir> mCwd;
};

void TestCalibrationWindow::initTestCase()
{
    // Fails the run at once if the temporary folder could not be made, since every test writes
    // under it.
    QVERIFY(mDir.isValid());
    // Installed once for the whole run; combosIgnoreTheWheel checks its effect on every combo box
    // of a window.
    WheelGuard::install();
}

void TestCalibrationWindow::init()
{
    // Every window reads config/config.ini and keeps result/ below the working folder.
    mCwd.reset();
    // The old object was destroyed by the reset above, before this one is built. Assigning
    // directly would build the new one first and destroy the old one only afterwards.
    mCwd = std::make_unique<WorkingDir>(mDir.path());
    // Each test starts without a settings file. The "no file" row of settingsFile relies on this,
    // and the other rows write their own.
    QFile::remove(mDir.filePath("config/config.ini"));
}

// Pins the state of a window built from the repository's description before any user action:
// default tab, combo choices, table contents, disabled device buttons and the window's own fields.
void TestCalibrationWindow::freshWindow()
{
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    QCOMPARE(w.windowTitle(), QStringLiteral("ZIZUV2.1 Irorazovuvo Duzo v1.1"));
    QCOMPARE(logLines(w), QStringList());
    QCOMPARE(ui->tab->currentWidget(), ui->tabBLC);
    QCOMPARE(ui->comboLSCMaxGain->currentText(), QStringLiteral("8x"));
    QCOMPARE(ui->comboBLCISO->currentText(), QStringLiteral("50"));
    // Thirteen ISO entries, matching isoList, whose last entry is 204800; isoLookup maps 50 to
    // index 0 and 204800 to index 12.
    QCOMPARE(ui->comboBLCISO->count(), 13);
    QCOMPARE(ui->comboISPGamma->currentText(), QStringLiteral("NORMAL"));
    QCOMPARE(ui->comboCcmTargetReference->currentText(), QStringLiteral("Xrite D65"));
    QCOMPARE(ui->comboFecBoardNum->currentText(), QStringLiteral("1"));
    // Every 4 by 6 patch weight must read 1.0 both in the table widget and in the ccmPatchWeights
    // matrix, so the two start in step.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(ui->tableCCMPatchWeight->item(r, c)->text(), QStringLiteral("1.0"));
            QCOMPARE(w.ccmPatchWeights.at<float>(r, c), 1.0f);
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(ui->tableDoubleCCM->item(r, c)->text(), QStringLiteral("0.000"));
    // The pipeline control table has 26 rows, and its last one is still empty and unchecked.
    QCOMPARE(ui->tablePipelineControl->rowCount(), 26);
    QCOMPARE(ui->tablePipelineControl->item(25, 0)->text(), QString());
    QCOMPARE(ui->tablePipelineControl->item(25, 3)->checkState(), Qt::Unchecked);
    // The four option fields stay empty and read-only until the raw options dialog is accepted
    // (see rawOptions).
    for (QLineEdit *e : {ui->OptionsWidth, ui->OptionsHeight, ui->OptionsBits, ui->OptionsBayer}) {
        QVERIFY(e->text().isEmpty());
        QVERIFY(e->isReadOnly());
    }
    QVERIFY(ui->DebugInfo->isReadOnly());
    // Device-apply and simulator buttons start disabled.
    for (QPushButton *b : {ui->btnApplyToDevice, ui->btnApplyLSCToDevice, ui->btnApplyAWBToDevice, ui->btnApplyCCMToDevice,
                           ui->btnApplyBNRToDevice, ui->btnApplyYNRToDevice, ui->btnSimulator})
        QVERIFY(!b->isEnabled());
    QCOMPARE(w.fecBoardNumber, 1);
    QCOMPARE(w.lscGainLimit, 8191);
    QCOMPARE(w.rawOptions.width, 0);
    QCOMPARE(w.isoList.last(), 204800);
    // -1 in every channel means no black level has been taken from an IQ file or a calibration
    // yet.
    for (int level : w.blackLevelsInUse().levels)
        QCOMPARE(level, -1);
    // The FEC folder is resolved against the working directory, which init() has set to mDir.
    QCOMPARE(w.fecFolder, QDir::currentPath() + QStringLiteral("/result/fec"));
    // The default size used by the layout tests, 1325 by 732, must fit this minimum width.
    QVERIFY(w.minimumSize().width() >= 1325);
    // A non-null root group shows the UI description was parsed into the model.
    QVERIFY(w.model()->rootGroup != nullptr); // the description was loaded
}

// The window keeps eight reference charts, one per illuminant name. Writing into the D65 entry
// must leave the A entry and the current chart unchanged. Plain cv::Mat assignment shares pixel
// data, so this proves each entry has its own data.
void TestCalibrationWindow::referenceChartsAreCopies()
{
    CalibrationToolZV62x w(params());
    QCOMPARE(w.ccmReferenceCharts.keys(),
             (QStringList{"A", "CWF", "D50", "D65", "D75", "HZ", "TL84", "U30"}));
    // Spot value of the current chart at row 17, column 2.
    QCOMPARE(w.ccmReferenceChart.at<float>(17, 2), 168.0f);
    w.ccmReferenceCharts["D65"].at<float>(0, 0) = 1.0f;
    QCOMPARE(w.ccmReferenceCharts["A"].at<float>(0, 0), 114.0f);
    QCOMPARE(w.ccmReferenceChart.at<float>(0, 0), 114.0f);
}

void TestCalibrationWindow::settingsFile_data()
{
    QTest::addColumn<QByteArray>("ini");
    // One vector per row, in the order of the comment, compared against the window's five AWB
    // drawing sizes.
    QTest::addColumn<QVector<int>>("values"); // UV line, XY line, UV point, XY point, track point
    // With no settings file every size takes its default: 5, 5, 6, 6 and 12.
    QTest::newRow("no file") << QByteArray() << QVector<int>{5, 5, 6, 6, 12};
    // An empty value falls back to the default like a missing key.
    QTest::newRow("empty value") << QByteArray("[UI_Config]\nAWB_WPC_UV_Line_Width=\n") << QVector<int>{5, 5, 6, 6, 12};
    // A value that is present but not a number is read as 0, not as the default 5, and only for
    // that one key.
    QTest::newRow("not a number") << QByteArray("[UI_Config]\nAWB_WPC_UV_Line_Width=abc\n")
                                  << QVector<int>{0, 5, 6, 6, 12};
    // All five keys set: each field takes its own value.
    QTest::newRow("values") << QByteArray("[UI_Config]\nAWB_WPC_UV_Line_Width=3\nAWB_WPC_XY_Line_Width=4\n"
                                          "AWB_WPC_UV_Point_Size=7\nAWB_WPC_XY_Point_Size=8\nAWB_WPC_Track_Point_Size=20\n")
                            << QVector<int>{3, 4, 7, 8, 20};
}

void TestCalibrationWindow::settingsFile()
{
    // Row fields are fetched before the window exists, because the window reads the settings file
    // while it is being built.
    QFETCH(QByteArray, ini);
    QFETCH(QVector<int>, values);
    // An empty byte array stands for "no file", so nothing is written and init()'s removal holds.
    if (!ini.isEmpty())
        QVERIFY(writeFile(mDir.filePath("config/config.ini"), ini));
    CalibrationToolZV62x w(params());
    QCOMPARE((QVector<int>{w.awbUvLineWidth, w.awbXyLineWidth, w.awbUvPointSize, w.awbXyPointSize, w.awbTrackPointSize}),
             values);
}

void TestCalibrationWindow::uiDescriptionMessages()
{
    // An empty description path logs exactly one prompt and leaves the model without a root group.
    CalibrationToolZV62x none(params(QString()));
    QCOMPARE(logLines(none), QStringList{"Please load an UI file and try again."});
    QVERIFY(none.model()->rootGroup == nullptr);
    // Malformed JSON gives a single error line. Only its prefix is pinned, so the parser's own
    // wording may change.
    QVERIFY(writeFile(mDir.filePath("broken.json"), "{ not json"));
    CalibrationToolZV62x broken(params(mDir.filePath("broken.json")));
    QCOMPARE(logLines(broken).size(), 1);
    QVERIFY(logLines(broken).first().startsWith("->ERROR: "));
}

// Pins the window's own meta-methods. methodOffset skips everything inherited, and moc lists the
// 43 signals before the 131 slots, 174 in all.
void TestCalibrationWindow::metaObjectOrder()
{
    const QMetaObject *mo = &CalibrationToolZV62x::staticMetaObject;
    const int first = mo->methodOffset();
    // Adding, removing or reordering a signal or slot in the class declaration changes these
    // counts or the indices below, and this test fails.
    QCOMPARE(mo->methodCount() - first, 43 + 131);
    for (int i = 0; i < 43; ++i)
        QCOMPARE(mo->method(first + i).methodType(), QMetaMethod::Signal);
    for (int i = 43; i < 174; ++i)
        QCOMPARE(mo->method(first + i).methodType(), QMetaMethod::Slot);
    // Signature of the class's i-th own method, with types spelled as declared, so Mat and cv::Mat
    // both appear below.
    const auto sig = [&](int i) { return QByteArray(mo->method(first + i).methodSignature()); };
    QCOMPARE(sig(0), QByteArray("signalEditOptions()"));
    QCOMPARE(sig(3), QByteArray("signalSendToFindChart(QMap<QString,Mat>,int)"));
    QCOMPARE(sig(6), QByteArray("signalSetBlcResult(int*)"));
    QCOMPARE(sig(42), QByteArray("signalSetFecButtonEnable(bool)"));
    QCOMPARE(sig(43), QByteArray("slotDebugInfo(QString)"));
    QCOMPARE(sig(47), QByteArray("simulator_pipeline_control_changed(int,int)"));
    QCOMPARE(sig(52), QByteArray("menu_load_iq_file_on_clicked()"));
    QCOMPARE(sig(81), QByteArray("slotLscResultReleaseMouseRightButton(QPoint)"));
    QCOMPARE(sig(86), QByteArray("slotReceiveAwbColorInfo(QMap<QString,ColorInfo>)"));
    QCOMPARE(sig(94), QByteArray("slotAwbMappingPos(uint8_t,uint8_t,int,int)"));
    QCOMPARE(sig(111), QByteArray("awb_display_light_on_clicked()"));
    QCOMPARE(sig(136), QByteArray("slotCcmResultMouseRightButton(QPoint)"));
    QCOMPARE(sig(142), QByteArray("slotReceiveColorReferenceFromCR(QMap<int,cv::Mat>)"));
    QCOMPARE(sig(143), QByteArray("slotReceiveCcmSelectedResult(QVector<bool>,QVector<bool>)"));
    QCOMPARE(sig(157), QByteArray("slotShowYMNoiseSigmaCurve()"));
    QCOMPARE(sig(173), QByteArray("slotSetFecButtonEnable(bool)"));
}

// Checks that construction connects each listed signal to its slot. QObject::disconnect returns
// true only when a matching connection existed, so each check also removes that connection.
void TestCalibrationWindow::initConnectionsReachTheirSlots()
{
    CalibrationToolZV62x w(params());
    const QMetaObject *mo = w.metaObject();
    const auto method = [mo](const char *signature) { return mo->method(mo->indexOfMethod(signature)); };
    // A disconnect succeeds only where a connection was made.
#define CONNECTED(s, t) QVERIFY2(QObject::disconnect(&w, &CalibrationToolZV62x::s, &w, &CalibrationToolZV62x::t), #s)
    CONNECTED(signalEditOptions, slotEditOptions);
    CONNECTED(signalShowCurrentOptions, slotShowCurrentOptions);
    CONNECTED(signalSendDebugInfo, slotDebugInfo);
    CONNECTED(signalSetTableData, slotSetBlcRawDataTable);
    CONNECTED(signalSetBlcResult, slotSetBlcResult);
    CONNECTED(signalShowBLCCurve, slotShowBLCCurve);
    CONNECTED(signalSetLscTable, slotSetLscRawDataTable);
    CONNECTED(signalSetLscComboInputList, slotSetLscComboInputList);
    CONNECTED(signalSetLscComboOutputList, slotSetLscComboOutputList);
    CONNECTED(signalUpdateLscComboInputList, slotUpdateLscComboInputList);
    CONNECTED(signalClearLscComboOutputList, slotClearLscComboOutputList);
    CONNECTED(signalSetAwbTable, slotSetAwbRawDataTable);
    CONNECTED(signalSetAwbSaveEnable, slotSetAwbSaveEnable);
    CONNECTED(signalInitAwbValue, slotInitAwbValue);
    CONNECTED(signalUpdateAwbYuvDisThd, slotUpdateAwbYuvDisThd);
    CONNECTED(signalSetCcmTable, slotSetCcmRawDataTable);
    CONNECTED(signalSetCcmComboShowList, slotSetCcmComboShowList);
    CONNECTED(signalUpdateCcmComboShowList, slotUpdateCcmComboShowList);
    CONNECTED(signalSetCcmComboResultList, slotSetCcmComboResultList);
    CONNECTED(signalSetCcmDoubleTable, slotSetCcmDoubleTable);
    CONNECTED(signalClearCcmComboResultList, slotClearCcmComboResultList);
    CONNECTED(signalSetCcmSaveEnable, slotSetCcmSaveEnable);
    CONNECTED(signalSetBayerNRTable, slotSetBayerNRTable);
    CONNECTED(signalSetYNRTable, slotSetYNRTable);
    CONNECTED(signalSetYNRCalibrateEnable, slotSetYNRCalibrateEnable);
    CONNECTED(signalShowYMNoiseSigmaCurve, slotShowYMNoiseSigmaCurve);
    CONNECTED(signalSetFecComboInputList, slotSetFecComboInputList);
    CONNECTED(signalSetFecImageDataTable, slotSetFecImageDataTable);
    CONNECTED(signalUpdateFecComboImputList, slotUpdateFecComboImputList);
    CONNECTED(signalSetFecComboDetectList, slotSetFecComboDetectList);
    CONNECTED(signalSetFecButtonEnable, slotSetFecButtonEnable);
#undef CONNECTED
    // These five signals must have no connection at all. A null receiver with an invalid method
    // disconnects everything attached to the signal and returns false only when nothing was
    // attached.
    for (const char *none : {"signalSendToFindChart(QMap<QString,Mat>,int)", "signalSendXmlHandles(CamCalibDbContext_t*)",
                             "signalLscResultSaveCurrentPreview()", "signalUpdateAwbSimulatorParam(CamCalibDbContext_t*)",
                             "signalCcmResultErrorSaveAllPreview()"})
        QVERIFY2(!QObject::disconnect(&w, method(none), nullptr, QMetaMethod()), none);
    // The three preview labels' right-button release signals must reach the window's matching
    // slots.
    auto *ui = w.form();
    QVERIFY(QObject::disconnect(ui->showOutputImage, &PreviewLabel::signalReleaseMouseRightButton, &w,
                                &CalibrationToolZV62x::slotLscResultReleaseMouseRightButton));
    QVERIFY(QObject::disconnect(ui->showCCMResultImage, &PreviewLabel::signalReleaseMouseRightButton, &w,
                                &CalibrationToolZV62x::slotCcmResultMouseRightButton));
    QVERIFY(QObject::disconnect(ui->showCCMResultError, &PreviewLabel::signalReleaseMouseRightButton, &w,
                                &CalibrationToolZV62x::slotCcmResultErrorMouseRightButton));
}

// Each row names a slot and the single log line it must write on a fresh window that has no raw
// options, IQ file or calibration. Messages are compared character for character, prefixes and
// capitals included, so any change of wording in the window shows here.
void TestCalibrationWindow::preChecks_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("message");
    const QList<QPair<const char *, const char *>> rows = {
        {"blc_load_raw_files_on_clicked", "->INFO: Please set raw files options!"},
        {"blc_calibrate_on_clicked", "INFO(BLC): Please import the raw files at first!"},
        {"blc_save_result_on_clicked", "->INFO(BLC): Please load IQ file at first."},
        {"lsc_load_raw_files_on_clicked", "->INFO(LSC): Please set raw files options!"},
        {"lsc_calibrate_on_clicked", "->INFO(LSC): Please calibrate the BLC parameter!"},
        {"lsc_save_result_on_clicked", "->INFO(LSC): Please load IQ file at first."},
        {"awb_load_raw_files_on_clicked", "->INFO(AWB): Please set raw files options!"},
        {"awb_find_chart_on_clicked", "->INFO(AWB): Please calibrate the BLC parameter!"},
        {"awb_calibrate_on_clicked", "->Info(AWB): Please load an IQ file at first."},
        {"awb_draw_wpc_from_iq_on_clicked", "->ERROR(AWB): Please load an IQ file first!"},
        {"awb_run_simulation_on_clicked", "->INFO(AWB): Please set raw files options!"},
        {"awb_save_result_on_clicked", "->ERROR(AWB): Please load an IQ file first!"},
        {"ccm_load_raw_files_on_clicked", "->INFO(CCM): Please set raw files options!"},
        {"ccm_find_chart_on_clicked", "->INFO(CCM): Please calibrate the BLC parameter!"},
        {"ccm_calibrate_on_clicked", "->Info(CCM): Color chart information does not exist."},
        {"ccm_save_result_on_clicked", "->INFO(CCM): Please load IQ file at first."},
        {"bnr_load_raw_files_on_clicked", "->INFO(GIC & Bayer NR): Please set raw files options!"},
        {"bnr_calibrate_on_clicked", "->INFO: Please calibrate the BLC parameter!"},
        {"bnr_save_result_on_clicked", "->INFO(GIC & Bayer NR): Please load IQ file at first."},
        {"ynr_load_raw_files_on_clicked", "->INFO(YNR & MFNR): Please set raw files options!"},
        {"ynr_calculate_yuv_on_clicked", "->INFO(YNR & MFNR): Raw files does not exist!"},
        {"ynr_save_result_on_clicked", "->INFO(YNR & MFNR): Please load IQ file at first."},
        {"fec_load_calibration_images_on_clicked", "->INFO(FEC & LDCH): Please set raw files options!"},
        {"fec_save_on_clicked", "->INFO(FEC & LDCH): Please load IQ file at first."},
        {"simulator_start_on_clicked", "->INFO(Simulator): Please load IQ xml at first."},
        {"simulator_conversion_package_to_raw_on_clicked", "->INFO(Simulator): Please set raw files options!"},
        {"menu_save_html_file_on_clicked", "->INFO: Please load IQ xml at first."},
    };
    // The slot name doubles as the row name, so a failure points at the slot.
    for (const auto &r : rows)
        QTest::newRow(r.first) << QByteArray(r.first) << QString::fromLatin1(r.second);
}

void TestCalibrationWindow::preChecks()
{
    QFETCH(QByteArray, slot);
    QFETCH(QString, message);
    CalibrationToolZV62x w(params());
    // invokeMethod by name fails the row if no such slot exists. Called on the window's own thread
    // it runs directly, so the log line is there when it returns.
    QVERIFY(QMetaObject::invokeMethod(&w, slot.constData()));
    // Exactly one line: each slot stops at its first unmet precondition.
    QCOMPARE(logLines(w), QStringList{message});
}

// With raw options set and an IQ file loaded, the early pre-checks pass and each slot moves on to
// its next requirement.
void TestCalibrationWindow::preChecksPassWithOptionsAndIq()
{
    CalibrationToolZV62x w(params());
    JsonParser parser(w.model());
    // Loads the repository's IQ file into the window's own model at the first sub-scene path.
    QVERIFY(parser.NewIQ(repo("config/iq/zs2210_isp21.json"), "/main_scene/0/sub_scene/0"));
    QVERIFY(w.isIqLoaded());
    ScriptedDialogs dialogs;
    // The callback decides each dialog's result. Here the raw options dialog is accepted with its
    // seeded values: 1920 by 1080, 10 bit, BGGR.
    dialogs.onDialog = [](QDialog *) { return int(QDialog::Accepted); };
    // This button opens the raw options dialog.
    w.form()->pushButton->click();
    QVERIFY(w.isRawOptionsSet());
    // Black levels read from the IQ file do not count as a BLC calibration.
    QVERIFY(!w.isBlcCalibrated());
    QVERIFY(QMetaObject::invokeMethod(&w, "menu_save_html_file_on_clicked"));
    QCOMPARE(logLines(w), QStringList());
    // The AWB finder passes its black-level and IQ checks and stops at the missing raws.
    QVERIFY(QMetaObject::invokeMethod(&w, "awb_find_chart_on_clicked"));
    // The message has no space after the colon; it is compared exactly as the window writes it.
    QCOMPARE(logLines(w), QStringList{"->INFO(AWB):Please import a raw file at first!"});
    // The black levels came from the IQ file, 12-bit values times 16.
    for (int level : w.blackLevelsInUse().levels)
        QVERIFY(level >= 0);
    // Only the BLC save insists on a calibration.
    QVERIFY(QMetaObject::invokeMethod(&w, "blc_save_result_on_clicked"));
    // The AWB line is already first in the log, so the BLC refusal is the second line, hence
    // mid(1).
    QCOMPARE(logLines(w).mid(1), QStringList{"->INFO(BLC): Please calibrate the BLC parameter!"});
}

// A level of the IQ file's black-level arrays outside 0..4095 is not taken (nothing is
// shifted): every page's black-level pre-check refuses with one line that names it.
void TestCalibrationWindow::blackLevelOutsideTheIqRangeIsUnreadable_data()
{
    // Rows patch a fixture whose R channel starts at -1 and feed it to one page's calibration
    // slot.
    QTest::addColumn<QByteArray>("slot");
    // Applied in order, and each pair replaces only the first match. The Gb row first turns R's -1
    // into 64, then the Gb array's first 64 into 4096, so exactly one channel is out of range.
    QTest::addColumn<QStringList>("edits"); // pairs of texts: the fixture's, then the row's
    QTest::addColumn<QString>("rangeLine");
    QTest::addColumn<QString>("message");
    // Line logged when a channel's level falls outside 0..4095, for the unpatched fixture.
    const QString minusOne = QStringLiteral("->ERROR: BLC R_Channel level -1 is outside 0..4095.");
    QTest::newRow("lsc, -1") << QByteArray("lsc_calibrate_on_clicked") << QStringList() << minusOne
                             << QStringLiteral("->INFO(LSC): Please calibrate the BLC parameter!");
    QTest::newRow("awb, -1") << QByteArray("awb_find_chart_on_clicked") << QStringList() << minusOne
                             << QStringLiteral("->INFO(AWB): Please calibrate the BLC parameter!");
    QTest::newRow("ccm, -1") << QByteArray("ccm_find_chart_on_clicked") << QStringList() << minusOne
                             << QStringLiteral("->INFO(CCM): Please calibrate the BLC parameter!");
    QTest::newRow("bayer nr, -1") << QByteArray("bnr_calibrate_on_clicked") << QStringList() << minusOne
                                  << QStringLiteral("->INFO: Please calibrate the BLC parameter!");
    // The R level becomes -1000 instead of -1, below the range by far more than one.
    QTest::newRow("lsc, -1000") << QByteArray("lsc_calibrate_on_clicked")
                                << QStringList{QStringLiteral("[-1,"), QStringLiteral("[-1000,")}
                                << QStringLiteral("->ERROR: BLC R_Channel level -1000 is outside 0..4095.")
                                << QStringLiteral("->INFO(LSC): Please calibrate the BLC parameter!");
    // R becomes valid and Gb goes one past 4095, the top of the 12-bit range.
    QTest::newRow("lsc, Gb 4096") << QByteArray("lsc_calibrate_on_clicked")
                                  << QStringList{QStringLiteral("[-1,"), QStringLiteral("[64,"),
                                                 QStringLiteral("\"Gb_Channel\": [64,"),
                                                 QStringLiteral("\"Gb_Channel\": [4096,")}
                                  << QStringLiteral("->ERROR: BLC Gb_Channel level 4096 is outside 0..4095.")
                                  << QStringLiteral("->INFO(LSC): Please calibrate the BLC parameter!");
}

void TestCalibrationWindow::blackLevelOutsideTheIqRangeIsUnreadable()
{
    QFETCH(QByteArray, slot);
    QFETCH(QStringList, edits);
    QFETCH(QString, rangeLine);
    QFETCH(QString, message);
    // Fixture folder named by a compile-time macro, independent of the working directory.
    QFile fixture(QStringLiteral(TONVIX_FIXTURES "/calibration/iq_negative_black_level.json"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(fixture.readAll());
    // Stepping by pairs; the bound skips a trailing unpaired text.
    for (int i = 0; i + 1 < edits.size(); i += 2) {
        // The failure names the text that was not found, so a changed fixture is easy to spot.
        const int at = text.indexOf(edits[i]);
        QVERIFY2(at >= 0, qPrintable(edits[i]));
        text.replace(at, edits[i].size(), edits[i + 1]);
    }
    // The patched copy goes into mDir; the fixture itself is never changed.
    const QString iq = mDir.filePath(QStringLiteral("blc_range.json"));
    QVERIFY(writeFile(iq, text.toUtf8()));

    CalibrationToolZV62x w(params());
    JsonParser parser(w.model());
    // On failure the parser's last error becomes the message.
    QVERIFY2(parser.NewIQ(iq, "/main_scene/0/sub_scene/0"), qPrintable(parser.lastError()));
    QVERIFY(w.isIqLoaded());
    ScriptedDialogs dialogs;
    dialogs.onDialog = [](QDialog *) { return int(QDialog::Accepted); };
    w.form()->pushButton->click(); // raw options set: the pages get to their black-level check
    // One level out of range makes the whole read fail.
    QVERIFY(!w.readBlcFromIq());
    // The out-of-range channel is index 2 for the Gb row and index 0 otherwise; it stays -1.
    // Indices 1 and 3 keep the fixture's 64 times 16, that is 1024.
    const int channel = rangeLine.contains(QStringLiteral("Gb_")) ? 2 : 0;
    QCOMPARE(w.blackLevelsInUse().levels[channel], -1);
    QCOMPARE(w.blackLevelsInUse().levels[1], 64 * 16);
    QCOMPARE(w.blackLevelsInUse().levels[3], 64 * 16);
    // Exactly one range line has been logged by this point.
    QCOMPARE(logLines(w), QStringList{rangeLine});

    QVERIFY(QMetaObject::invokeMethod(&w, slot.constData()));
    // The page's own pre-check reads again and logs the range line once more, then refuses. mid(1)
    // skips the first line.
    QCOMPARE(logLines(w).mid(1), (QStringList{rangeLine, message}));
}

// Covers the raw options round trip: the dialog is seeded from the window, accepting copies its
// values back, and rejecting changes nothing.
void TestCalibrationWindow::rawOptions()
{
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    ScriptedDialogs dialogs;
    RawOptions seen;
    dialogs.onDialog = [&](QDialog *d) {
        auto *o = static_cast<dialogOptions *>(d);
        // Records what the dialog offers when it opens, before any edit.
        seen = {o->width(), o->height(), o->bitDepth(), o->bayerPattern()};
        return int(QDialog::Accepted);
    };
    ui->pushButton->click();
    // The first opening offers 1920 by 1080, 10 bit, pattern 0.
    QCOMPARE((QVector<int>{seen.width, seen.height, seen.bitDepth, seen.bayerPattern}), (QVector<int>{1920, 1080, 10, 0}));
    QCOMPARE((QStringList{ui->OptionsWidth->text(), ui->OptionsHeight->text(), ui->OptionsBits->text(), ui->OptionsBayer->text()}),
             (QStringList{"1920", "1080", "10 bit", "BGGR"}));
    QVERIFY(w.isRawOptionsSet());

    dialogs.onDialog = [](QDialog *d) {
        auto *o = static_cast<dialogOptions *>(d);
        o->form()->editWidth->setText("4000");
        o->form()->editHeight->setText("3000");
        // Bits index 2 is read as 12 and Bayer index 3 as pattern 3, shown as RGGB.
        o->form()->comboBits->setCurrentIndex(2);
        o->form()->comboBayer->setCurrentIndex(3);
        return int(QDialog::Accepted);
    };
    ui->pushButton->click();
    QCOMPARE((QVector<int>{w.rawOptions.width, w.rawOptions.height, w.rawOptions.bitDepth, w.rawOptions.bayerPattern}),
             (QVector<int>{4000, 3000, 12, 3}));
    // The values seeding the next opening follow the accepted ones.
    QCOMPARE((QVector<int>{w.dialogRawOptions.width, w.dialogRawOptions.bayerPattern}), (QVector<int>{4000, 3}));
    QCOMPARE((QStringList{ui->OptionsWidth->text(), ui->OptionsHeight->text(), ui->OptionsBits->text(), ui->OptionsBayer->text()}),
             (QStringList{"4000", "3000", "12 bit", "RGGB"}));

    dialogs.onDialog = [](QDialog *d) {
        static_cast<dialogOptions *>(d)->form()->editWidth->setText("640");
        // The width is edited but the dialog is rejected, so 640 must not reach the window.
        return int(QDialog::Rejected);
    };
    ui->pushButton->click();
    QCOMPARE(w.rawOptions.width, 4000);
    QCOMPARE(ui->OptionsWidth->text(), QStringLiteral("4000"));
}

void TestCalibrationWindow::isoLookup_data()
{
    // ISO value and the index it must map to; -1 means not in the list.
    QTest::addColumn<int>("iso");
    QTest::addColumn<int>("index");
    QTest::newRow("50") << 50 << 0;
    QTest::newRow("204800") << 204800 << 12;
    // 150 lies between list entries and 0 is below them; neither matches, and each miss logs one
    // error line naming the ISO.
    QTest::newRow("150") << 150 << -1;
    QTest::newRow("0") << 0 << -1;
}

void TestCalibrationWindow::isoLookup()
{
    QFETCH(int, iso);
    QFETCH(int, index);
    CalibrationToolZV62x w(params());
    QCOMPARE(w.isoToIndex(iso), index);
    if (index < 0)
        QCOMPARE(logLines(w), QStringList{QStringLiteral("->ERROR: iso(%1) does not exist.").arg(iso)});
    else
        QCOMPARE(logLines(w), QStringList());
}

// Matching is case-insensitive (b.RAW is found), folders are skipped even when their name matches
// (d.raw), and other extensions are left out.
void TestCalibrationWindow::listFiles()
{
    QTemporaryDir folder;
    for (const char *name : {"b.RAW", "a.raw", "c.txt"})
        QVERIFY(writeFile(folder.filePath(name), "x"));
    QVERIFY(QDir(folder.path()).mkdir("d.raw"));
    CalibrationToolZV62x w(params());
    // The lists are appended to, not cleared: the "kept" entries stay in front.
    QStringList paths{"kept"}, names{"kept"};
    QVERIFY(w.listFilesInFolder(QDir(folder.path()), {"*.raw"}, paths, names));
    // New names come sorted by name, so a.raw comes before b.RAW.
    QCOMPARE(names, (QStringList{"kept", "a.raw", "b.RAW"}));
    QCOMPARE(paths, (QStringList{"kept", folder.filePath("a.raw"), folder.filePath("b.RAW")}));
    QTemporaryDir empty;
    // An empty folder returns false and leaves both lists unchanged, still three entries.
    QVERIFY(!w.listFilesInFolder(QDir(empty.path()), {"*.raw"}, paths, names));
    QCOMPARE(names.size(), 3);
}

// A line a worker logs from its thread lands after lines the GUI thread logged before the worker
// started.
void TestCalibrationWindow::workerLogFollowsEarlierLines()
{
    CalibrationToolZV62x w(params());
    QSignalSpy finished(&w.workers(), &WorkerThreads::finished);
    w.showDebugInfo("gui line");
    QVERIFY(w.startWorker(CalibrationToolZV62x::CcmCalibWorker,
                          [&w](const StopToken &) { w.showDebugInfo("->INFO(CCM): worker line"); }));
    // The spy's wait runs an event loop for up to five seconds, which also lets the window handle
    // anything the worker posted.
    QVERIFY(finished.wait(5000));
    QCOMPARE(logLines(w), (QStringList{"gui line", "->INFO(CCM): worker line"}));
}

// Only one worker of a kind may run at once; a second start of the same kind is refused with one
// log line.
void TestCalibrationWindow::secondWorkerOfAKindIsRefused()
{
    CalibrationToolZV62x w(params());
    QSignalSpy finished(&w.workers(), &WorkerThreads::finished);
    std::atomic<bool> release{false};
    QVERIFY(w.startWorker(CalibrationToolZV62x::FecCalibWorker, [&](const StopToken &stop) {
        // Polls every 5 ms, so it ends on release or when the window asks it to stop.
        while (!release && !stop.stopRequested())
            stop.sleepFor(5);
    }));
    QVERIFY(!w.startWorker(CalibrationToolZV62x::FecCalibWorker, [](const StopToken &) {}));
    QCOMPARE(logLines(w), QStringList{"->INFO(FEC & LDCH): The previous run is still in progress."});
    // Lets the first worker return, and the wait keeps the test from ending before it has.
    release = true;
    QVERIFY(finished.wait(5000));
}

void TestCalibrationWindow::closeWaitsForTheWorker()
{
    // Built on the heap because the window deletes itself once it closes.
    auto *w = new CalibrationToolZV62x(params());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    // Becomes null when the window is deleted, which shows the close finally went through.
    QPointer<CalibrationToolZV62x> alive(w);
    std::atomic<bool> running{true};
    std::atomic<bool> returned{false};
    QVERIFY(w->startWorker(CalibrationToolZV62x::YnrYuvWorker, [&](const StopToken &stop) {
        while (!stop.stopRequested())
            stop.sleepFor(10000); // woken by the stop request
        running = false;
        returned = true;
    }));
    // The first close is refused while the worker runs, but the window is hidden at once.
    QVERIFY(!w->close()); // refused for now: the window hides and waits
    QVERIFY(alive);
    QVERIFY(w->isHidden());
    // Deletion within five seconds, well under the worker's 10-second sleep, shows the stop
    // request ends the sleep early.
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 5000);
    // The worker had returned by the time the window was deleted.
    QVERIFY(returned);
}

void TestCalibrationWindow::scratchFilesOfOthersSurvive_data()
{
    // A file another window left in result/fec before this window registers its own.
    QTest::addColumn<bool>("othersFile"); // another window's file beside the window's own
    QTest::addColumn<bool>("replaced");   // another writer put a new file at the window's name since
    // The bytes the window wrote as the file at its name: on a file system with one-second
    // times another writer's file can have every field of the identity the window kept
    // (the freed inode, the same second and size), and only its bytes differ.
    QTest::addColumn<bool>("otherBytes");
    // Rows: beside a foreign file; alone in the folder; renamed over by another writer; same
    // identity but bytes that differ from the recorded digest.
    QTest::newRow("beside another window's file") << true << false << false;
    QTest::newRow("the last file in the folder") << false << false << false;
    QTest::newRow("its name taken by another writer's file since") << false << true << false;
    QTest::newRow("another writer's file of the identity it kept") << false << false << true;
}

// A window removes what it wrote only while it is still what it wrote: a file another
// window's run put at the same name since stays. The folder stays however empty the
// removal leaves it: another window's run may have just made it and be about to write
// into it (it used to be removed when the window's files were the last in it).
void TestCalibrationWindow::scratchFilesOfOthersSurvive()
{
    QFETCH(bool, othersFile);
    QFETCH(bool, replaced);
    QFETCH(bool, otherBytes);
    // Resolves under mDir, the working directory init() set.
    const QString fec = mDir.filePath("result/fec");
    const QString mine = fec + "/mine.png";
    if (othersFile)
        QVERIFY(writeFile(fec + "/other.txt", "another window's"));
    {
        CalibrationToolZV62x w(params());
        // Written before registering, so fileIdentity reads the real file on disk.
        QVERIFY(writeFile(mine, "x"));
        // For the otherBytes row the digest recorded is that of "y" while the file holds "x", so
        // at removal time the content no longer matches.
        w.registerScratchFile(mine, WrittenFile{fileIdentity(mine), contentDigest(otherBytes ? "y" : "x")});
        if (replaced) {
            QVERIFY(writeFile(fec + "/theirs.new", "theirs"));
            // std::rename returns 0 on success. Whether it replaces an existing target depends on
            // the platform, and this row needs it to.
            QVERIFY(std::rename(QFile::encodeName(fec + "/theirs.new").constData(), QFile::encodeName(mine).constData())
                    == 0);
        }
    }
    // Handed to the application's pool once the window has gone, then done there.
    QCoreApplication::processEvents();
    // Up to a minute for the removal handed to the global pool after the window's destruction.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    // In every row the folder itself remains, even when the removal left it empty.
    QVERIFY(QFileInfo(fec).isDir());
    QStringList left;
    if (othersFile)
        left << "other.txt";
    if (replaced || otherBytes)
        left << "mine.png";
    // Hidden files are listed too, and sorting by name gives a fixed order to compare against.
    QCOMPARE(QDir(fec).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
    if (replaced || otherBytes) {
        QFile file(mine);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A replaced file holds the other writer's bytes; a digest-mismatch file still holds "x".
        QCOMPARE(file.readAll(), QByteArray(replaced ? "theirs" : "x"));
    }
    // Clears the folder, since mDir is shared with the next row and the other tests.
    QDir(fec).removeRecursively();
}

// None of the window's 20 combo boxes changes its choice on a mouse wheel step.
void TestCalibrationWindow::combosIgnoreTheWheel()
{
    CalibrationToolZV62x w(params());
    w.show();
    const QList<QComboBox *> combos = w.findChildren<QComboBox *>();
    // The count pins the combos in the form, so adding or removing one shows up here.
    QCOMPARE(combos.size(), 20);
    for (QComboBox *combo : combos) {
        // Empty combos get three items, so index 1 exists and a wheel step could move away from
        // it.
        if (combo->count() == 0)
            combo->addItems({"x", "y", "z"});
        combo->setCurrentIndex(1);
        // An angle delta of -120 is one notch down, which would normally move to index 2.
        QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentIndex(), 1);
    }
}

// The correction level slider and spin box mirror each other both ways, starting at 255.
void TestCalibrationWindow::correctionLevelControlsFollowEachOther()
{
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    QCOMPARE(ui->spinCorrectLevel->value(), 255);
    ui->sliderCorrectLevel->setValue(100);
    QCOMPARE(ui->spinCorrectLevel->value(), 100);
    ui->spinCorrectLevel->setValue(20);
    QCOMPARE(ui->sliderCorrectLevel->value(), 20);
}

// Checks the dialog on its own: seeding, fallbacks for unknown values, and the width cap.
void TestCalibrationWindow::optionsDialog()
{
    dialogOptions d({1920, 1080, 10, 0});
    QCOMPARE(d.windowTitle(), QStringLiteral("Tonvix"));
    QCOMPARE(d.form()->editWidth->text(), QStringLiteral("1920"));
    QCOMPARE(d.form()->comboBits->currentText(), QStringLiteral("10 bits"));
    QCOMPARE(d.form()->comboBayer->currentText(), QStringLiteral("BGGR"));
    QCOMPARE((QVector<int>{d.width(), d.height(), d.bitDepth(), d.bayerPattern()}), (QVector<int>{1920, 1080, 10, 0}));
    // An unknown bit depth (14) and Bayer pattern (7) fall back to 10 bit and pattern 0.
    dialogOptions odd({640, 480, 14, 7});
    QCOMPARE(odd.bitDepth(), 10);
    QCOMPARE(odd.bayerPattern(), 0);
    odd.form()->editWidth->clear();
    QTest::keyClicks(odd.form()->editWidth, "12000");
    // Typing five digits keeps four, so the largest side is 9999 (see
    // typedSideReadAsAnotherNumber).
    QCOMPARE(odd.form()->editWidth->text(), QStringLiteral("1200")); // the last digit is refused
    odd.form()->editHeight->clear();
    // An empty side is read as 0.
    QCOMPARE(odd.height(), 0);
}

// A side is typed key by key: what the dialog gives the window is the number it shows.
void TestCalibrationWindow::typedSideReadAsAnotherNumber_data()
{
    // What the keys type, and what the field must show after the validator.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("group separator") << "1,920" << "1920";
    QTest::newRow("plus sign") << "+640" << "640";
    QTest::newRow("minus sign") << "-480" << "480";
    QTest::newRow("letters") << "12ab00" << "1200";
    QTest::newRow("above the largest side") << "99999" << "9999";
}

// Each key passes through the field's input rules, and the dialog's getters return exactly the
// shown number for both sides.
void TestCalibrationWindow::typedSideReadAsAnotherNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    dialogOptions d({1920, 1080, 10, 0});
    // Width and height get the same typing and must show the same result.
    for (QLineEdit *edit : {d.form()->editWidth, d.form()->editHeight}) {
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
    }
    QCOMPARE(d.width(), shown.toInt());
    QCOMPARE(d.height(), shown.toInt());
}

// The chessboard settings a FEC run reads are the numbers the fields show, typed key by key.
void TestCalibrationWindow::typedFecSettingRunAsAnotherNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Group separators, signs and letters are dropped, and a third digit is refused, so "150"
    // becomes 15.
    QTest::newRow("group separator") << "3,0" << "30";
    QTest::newRow("plus sign") << "+8" << "8";
    QTest::newRow("letters") << "1x1" << "11";
    QTest::newRow("above 100") << "150" << "15";
    // With no digit the field stays empty and the run setting reads 0.
    QTest::newRow("no digit") << "abc" << "";
}

// The window's FEC members must follow the fields as they are typed, with no button pressed.
void TestCalibrationWindow::typedFecSettingRunAsAnotherNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    // An empty field is expected to read as 0, which toInt would also return, spelt out here.
    const int expected = shown.isEmpty() ? 0 : shown.toInt();
    // Each field paired with the member it feeds, read right after typing.
    const std::pair<QLineEdit *, int *> fields[] = {{ui->editSquareSize, &w.fecSquareSize},
                                                    {ui->editHorizontalNumber, &w.fecHorizontalNumber},
                                                    {ui->editVerticalNumber, &w.fecVerticalNumber}};
    for (const auto &field : fields) {
        field.first->clear();
        QTest::keyClicks(field.first, typed);
        QCOMPARE(field.first->text(), shown);
        QCOMPARE(*field.second, expected);
    }
}

// Three fresh dialogs, one per way out: OK, bypass and Escape.
void TestCalibrationWindow::lscSelectionDialog()
{
    const QStringList names{"A_100", "CWF_100", "D65_100"};
    {
        DialogLscSelection d(names, "HZ");
        QCOMPARE(d.windowTitle(), QStringLiteral("LSC Parameter Selection"));
        QCOMPARE(d.form()->editCurrentLightName->text(), QStringLiteral("HZ"));
        // No choice before the dialog is closed.
        QCOMPARE(d.selectedIndex(), -1);
        d.form()->btnOK->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // OK without touching the combo selects its first entry, index 0.
        QCOMPARE(d.selectedIndex(), 0);
    }
    {
        DialogLscSelection d(names, "HZ");
        d.form()->comboBox->setCurrentIndex(2);
        QCOMPARE(d.selectedIndex(), 2);
        d.form()->btnBypass->click();
        // Bypass discards the combo's choice and reports -1.
        QCOMPARE(d.selectedIndex(), -1);
    }
    {
        DialogLscSelection d(names, "HZ");
        d.show();
        // Escape rejects the dialog.
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(d.result(), int(QDialog::Rejected)); // the caller then uses bypass
    }
}

// Only a right-button release emits, and it carries the release point in global coordinates.
void TestCalibrationWindow::previewLabel()
{
    PreviewLabel label;
    label.resize(100, 100);
    label.show();
    QSignalSpy spy(&label, &PreviewLabel::signalReleaseMouseRightButton);
    QTest::mouseRelease(&label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(spy.count(), 0);
    QTest::mouseRelease(&label, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    QCOMPARE(spy.count(), 1);
    // The signal's point is the local (10, 20) mapped to the screen.
    QCOMPARE(spy.first().first().toPoint(), label.mapToGlobal(QPoint(10, 20)));
}

// A camera-sized picture in any preview of the window used to widen the tabs and squeeze
// the options-and-log column; now it is scaled into the label and nothing moves.
void TestCalibrationWindow::largePreviewChangedTheLayout_data()
{
    // The object names of a preview label and the page that holds it, plus the window size to test
    // at.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QSize>("windowSize");
    const QList<QPair<const char *, const char *>> labels = {
        {"showInputImage", "tabLSCInput"},       {"showOutputImage", "tabLSCOutput"},
        {"showCCMImage", "tabCCMInput"},         {"showCCMResultError", "tabCCMResult"},
        {"showCCMResultImage", "tabCCMResult"},  {"showFECInputImage", "tab_4"},
        {"showFECDetectPointImage", "tab_5"}};
    // Seven labels at two sizes make fourteen rows; 1325 by 732 is the default size freshWindow's
    // minimum width allows.
    for (const auto &l : labels) {
        QTest::addRow("%s default", l.first) << l.first << l.second << QSize(1325, 732);
        QTest::addRow("%s large", l.first) << l.first << l.second << QSize(1920, 1080);
    }
}

void TestCalibrationWindow::largePreviewChangedTheLayout()
{
    // Each row loads a large picture into one preview and checks that nothing else moves.
    QFETCH(QString, label);
    QFETCH(QString, page);
    QFETCH(QSize, windowSize);
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    w.resize(windowSize);
    w.show();
    // The label's own tab and inner page, as a user would look at them.
    auto *pageWidget = w.findChild<QWidget *>(page);
    QVERIFY(pageWidget);
    // Walks from the page up to the window and makes each level current in its parent stacked
    // widget. A QTabWidget keeps its pages in a stacked widget, so this also selects the outer
    // tab.
    for (QWidget *p = pageWidget; p && p != &w; p = p->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(p->parentWidget()))
            stack->setCurrentWidget(p);
    layoutchecks::settle();
    // Geometry of the laid-out window before the picture is set, for comparison afterwards.
    const auto before = layoutchecks::layoutOf(&w);
    const int logWidth = ui->DebugInfo->width();
    QVERIFY(before.contains(label));

    auto *preview = w.findChild<PictureLabel *>(label);
    QVERIFY(preview);
    preview->setPixmap(QPixmap::fromImage(layoutchecks::largePicture()));
    layoutchecks::settle();
    // The window size, the log box width and every recorded widget position must be unchanged.
    QCOMPARE(w.size(), windowSize);
    QCOMPARE(ui->DebugInfo->width(), logWidth);
    QCOMPARE(layoutchecks::moved(before, layoutchecks::layoutOf(&w)), QStringList());
    // The picture fills the label's space in one direction, at its own aspect.
    const QRect shown = preview->pictureRect();
    QVERIFY(preview->contentsRect().contains(shown));
    // It touches the label's contents on at least one side, so it is scaled to fit rather than
    // cropped.
    QVERIFY(shown.width() == preview->contentsRect().width() || shown.height() == preview->contentsRect().height());
    // Allows rounding of a 4:3 shape: 400 by 300 gives |1200 - 1200| = 0, and a pixel off in one
    // side stays within 4.
    QVERIFY2(std::abs(shown.width() * 3 - shown.height() * 4) <= 4,
             qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    // Switching tabs shows the same column everywhere.
    for (int t = 0; t < ui->tab->count(); ++t) {
        ui->tab->setCurrentIndex(t);
        layoutchecks::settle();
        QCOMPARE(ui->DebugInfo->width(), logWidth);
    }
}

// Many lines after a large preview: the newest stays in view while the user has not
// scrolled up, also when the box gets narrower and its lines wrap anew.
void TestCalibrationWindow::logStoppedFollowing()
{
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    w.resize(1325, 732);
    w.show();
    layoutchecks::settle();
    ui->showInputImage->setPixmap(QPixmap::fromImage(layoutchecks::largePicture()));
    // Two hundred wrapping lines, well over what the box can show at this size.
    for (int i = 0; i < 200; ++i)
        w.showDebugInfo(QStringLiteral("->INFO(LSC): line %1 of a long run that wraps in the log box").arg(i));
    layoutchecks::settle();
    QVERIFY(layoutchecks::newestLineVisible(ui->DebugInfo));

    // A narrower box wraps every line again; the next line is still shown.
    ui->widgetLeft->setMaximumWidth(ui->widgetLeft->width() - 60);
    layoutchecks::settle();
    w.showDebugInfo(QStringLiteral("->INFO(LSC): Calibration is successful."));
    layoutchecks::settle();
    QVERIFY(layoutchecks::newestLineVisible(ui->DebugInfo));

    // Scrolled up by the user: the box stays where the user put it.
    QScrollBar *bar = ui->DebugInfo->verticalScrollBar();
    // Moves to the top as a user would, through the scroll bar's own action.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    w.showDebugInfo(QStringLiteral("->INFO(LSC): Start calibration."));
    layoutchecks::settle();
    // The new line must not pull the box back to the end.
    QCOMPARE(bar->value(), 0);
    QVERIFY(!layoutchecks::newestLineVisible(ui->DebugInfo));
    // Back at the end, it follows again.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    w.showDebugInfo(QStringLiteral("->INFO(LSC): Calibration is successful."));
    layoutchecks::settle();
    QVERIFY(layoutchecks::newestLineVisible(ui->DebugInfo));
}

// Creates the application object and runs every private slot; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestCalibrationWindow)
#include "tst_calibrationwindow.moc"
