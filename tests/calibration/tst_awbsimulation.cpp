/*
 * Drives the AWB statistics simulation window by itself, through a Fixture that gives it a
 * one-light grey calibration, 64 × 64 raws of 16 bits and a correction source the test controls.
 * Raws come in through the LOAD_IMAGE button. Its file picker and its LSC table question are
 * answered either by a watcher that polls for the next modal widget or by ScriptedDialogs. A load
 * and a run each ask the source for black levels and shading tables, then fill model(), the result
 * labels and the picture. Tests read those, the tracking points picked with the mouse and the
 * lines sent on signalSendDebugInfo, and check that refused or failed runs leave the previous
 * result in place.
 */
#include "AwbSimulation.h"
#include "DialogLscSelection.h"
#include "FileSizeLimit.h"
#include "ScriptedDialogs.h"
#include "WorkingDir.h"
#include "ui_AwbSimulation.h"
#include "ui_DialogLscSelection.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <cstring>
#include <functional>

namespace {

// Runs action on the next modal widget of type T as soon as it is shown; the watcher
// goes with context.
template <class T> void whenModal(QObject *context, std::function<void(T *)> action)
{
    // Parenting the timer to context deletes the watcher along with context when no matching modal
    // widget ever shows.
    auto *timer = new QTimer(context);
    // Polling keeps working while a dialog's exec() runs, because its local event loop still
    // delivers timer events.
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (T *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // The timer is stopped and its deletion deferred before the action runs, so the action
            // is called once even if it spins the event loop. The timer is the sender of this
            // running slot, so it is not deleted directly.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

void answerFileDialog(QObject *context, const QString &path)
{
    whenModal<QFileDialog>(context, [path](QFileDialog *d) {
        // The given path is selected and then accepted, which closes the picker with that file as
        // its answer.
        d->selectFile(path);
        static_cast<QDialog *>(d)->accept();
    });
}

bool writeRaw(const QString &path, int width, int height, uint16_t value)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Every sample holds value, low byte first. A 64 × 64 raw is 8192 bytes and an 8 × 8 one is
    // 128; an open failure or a short write returns false.
    QByteArray bytes(width * height * 2, '\0');
    for (int i = 0; i < width * height; ++i) {
        bytes[2 * i] = char(value & 0xFF);
        bytes[2 * i + 1] = char(value >> 8);
    }
    return f.write(bytes) == bytes.size();
}

void addLight(AwbV21CalibPara &c, const char *name)
{
    // Appends a light at index lightNum and advances the count. The entry is zeroed first, so no
    // field of an earlier light remains in it.
    AwbLightSource &l = c.lightSources[c.lightNum++];
    std::memset(&l, 0, sizeof l);
    std::strcpy(l.name, name);
    // The five uv points run (0,0), (255,0), (255,255), (0,255) and back to (0,0): a closed square
    // over the whole u and v range.
    const float u[5] = {0, 255, 255, 0, 0}, v[5] = {0, 0, 255, 255, 0};
    std::memcpy(l.uvRegion.u, u, sizeof u);
    std::memcpy(l.uvRegion.v, v, sizeof v);
    // The same ±3.5 window is used for all three xy windows.
    const float win[4] = {-3.5f, 3.5f, 3.5f, -3.5f};
    std::memcpy(l.xyRegion.normal, win, sizeof win);
    std::memcpy(l.xyRegion.big, win, sizeof win);
    std::memcpy(l.xyRegion.small, win, sizeof win);
    for (float &t : l.rtYuvRegion.thcure_th)
        t = 1.0f;
}

// The grey scenario: one light "D65" that accepts every grey block.
AwbV21CalibPara greyCalib()
{
    AwbV21CalibPara c;
    // Zeroing the whole struct leaves every field the test does not set at 0.
    std::memset(&c, 0, sizeof c);
    c.uvDetectionEnable = c.xyDetectionEnable = c.yuvDetectionEnable = true;
    c.lsUsedForYuvDetNum = 1;
    std::strcpy(c.lsUsedForYuvDet[0], "D65");
    addLight(c, "D65");
    // Each of the four pairs holds 255 and 0. Several tests later raise minY or minG to reject
    // blocks.
    c.limitRange = {255, 0, 255, 0, 255, 0, 255, 0};
    // The three luminance weights sum to 1.
    c.pseudoLuminanceWeight[0] = 0.25f;
    c.pseudoLuminanceWeight[1] = 0.5f;
    c.pseudoLuminanceWeight[2] = 0.25f;
    return c;
}

// Flat tables of one gain (1024 is 1.0) for the named lights, 64 x 64 raws in 4-pixel sectors.
LscShadingTables flatTables(const QStringList &lights, int gain)
{
    // Sixteen sectors of 4 pixels cover 64 pixels in each direction, and each 17 × 17 table has
    // one node per sector edge. A gain of 2048 doubles a sample.
    LscShadingTables shading;
    shading.width = 64;
    shading.height = 64;
    std::fill(std::begin(shading.sectX), std::end(shading.sectX), 4);
    std::fill(std::begin(shading.sectY), std::end(shading.sectY), 4);
    for (const QString &light : lights) {
        LscChannelTables flat;
        for (cv::Mat &t : flat.tables)
            t = cv::Mat(17, 17, CV_16UC1, cv::Scalar(gain));
        shading.tables.insert(light, flat);
    }
    return shading;
}

// Each test builds its own Fixture, which holds one window, one temporary folder, the log and the
// source's state.
struct Fixture
{
    QTemporaryDir dir;
    AwbSimulation window;
    QStringList log;
    // What the window's runs are given: no levels subtracted, no tables, unless a test
    // changes it. Asked for at each run.
    AwbSimCorrection inUse;
    bool refuse = false; // the source answers "none to run with", saying so
    int asked = 0;       // runs that asked for the correction

    Fixture()
    {
        // Every line the window emits is appended to log, so tests can compare the whole list.
        QObject::connect(&window, &AwbSimulation::signalSendDebugInfo,
                         [this](const QString &line) { log << line; });
        // Levels of zero make the subtraction change nothing.
        inUse.blackLevels.levels = {{0, 0, 0, 0}};
        // The source counts each request in asked. When refuse is set, it logs its own line, so a
        // test can see that the source was consulted and declined.
        window.setCorrectionSource([this](AwbSimCorrection *now) {
            ++asked;
            if (refuse) {
                log << "the source refuses";
                return false;
            }
            *now = inUse;
            return true;
        });
        // The calibration and the raw options are handed in before the window is shown, so the
        // first load has both.
        window.setAwbCalibPara(greyCalib());
        window.setRawOptions(64, 64, 16, 3);
        // 787 × 649 is the window's minimum size, as formDefaults checks. Showing the window lays
        // out the label, so presses and picture pixels land where the tests expect them.
        window.resize(787, 649);
        window.show();
    }
    // A default of 32768 in 16 bits is 128 in 8 bits.
    QString rawPath(const QString &name, uint16_t value = 32768)
    {
        const QString path = dir.filePath(name);
        writeRaw(path, 64, 64, value);
        return path;
    }
    void load(const QString &path)
    {
        // The watcher is armed before the click, because the click returns only after the picker
        // has been answered.
        answerFileDialog(&window, path);
        window.form()->LOAD_IMAGE->click();
    }
    QColor pictureAt(int x, int y) const
    {
        const QPixmap pix = window.form()->AWB_SIMULATION_IMG->pixmap(Qt::ReturnByValue);
        return pix.toImage().pixelColor(x, y);
    }
    // Presses at p inside the picture label.
    void pressAt(QPoint p)
    {
        // Label coordinates are moved into window coordinates by adding the positions of the label
        // and of previewGroupBox. This holds while the label sits directly in that box and the box
        // sits directly in the window.
        const QPoint at = window.form()->previewGroupBox->pos()
                          + window.form()->AWB_SIMULATION_IMG->pos() + p;
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
    }
    QLabel *label() const { return window.form()->AWB_SIMULATION_IMG; }
};

} // namespace

class TestAwbSimulation : public QObject
{
    Q_OBJECT

private slots:
    void formDefaults();
    void runBeforeLoadDoesNothing();
    void greyScenario();
    void lightNameFromFileName_data();
    void lightNameFromFileName();
    void unknownLightAsksForLscTable();
    void emptyLscMapShowsNoDialog();
    void loadAsksThroughTheDialogProvider();
    void failedConversionKeepsResult();
    void windowBeyondRawIsReported();
    void registerFileOnAFullDiskIsReported();
    void twoLightsPaintWhite();
    void rowsBeyondLightCountStayEmpty();
    void hoverPicksBlockUnderCursor();
    void trackPointSelection();
    void emptyResultShowsZeroGains();
    void weightSumShownInUnitsOf1024();
    void runKeptTheLevelsAndTablesOfItsOpening();
    void tablesChoiceAskedOncePerRaw();
    void runRefusals_data();
    void runRefusals();
};

// Beyond the form's starting state, this test checks the class's own meta-methods.
void TestAwbSimulation::formDefaults()
{
    AwbSimulation w;
    QCOMPARE(w.windowTitle(), QString("AWB Simulation"));
    QCOMPARE(w.minimumSize(), QSize(787, 649));
    QVERIFY(!w.form()->STATS_RESULT_GROUP->isEnabled());
    QCOMPARE(w.form()->AWB_SIMULATION_IMG->text(), QString("Image"));
    QVERIFY(w.form()->TRACK_POINT_A_ENABLE->isChecked());
    QVERIFY(!w.form()->TRACK_POINT_B_ENABLE->isChecked());
    QVERIFY(!w.form()->TRACK_POINT_A_TH->isEnabled());
    QCOMPARE(w.form()->STATS_RESULT_LIGHT_NAME6->text(), QString("D65"));
    QCOMPARE(w.trackedPointIndex(), -1);
    const QMetaObject *mo = w.metaObject();
    // methodOffset skips the methods of the base classes, so the check covers exactly the 13
    // signals and slots this class declares, in declaration order. Adding, removing or reordering
    // one fails it.
    const int first = mo->methodOffset();
    const char *order[] = {"signalSendDebugInfo", "signalAwbMappingPos", "signalUpdateTrackInfo",
                           "signalUpdateWpResultMapping", "slotUpdateTrackInfo",
                           "slotUpdateWpResultMapping", "load_image_on_clicked",
                           "run_simulator_on_clicked", "stats_light_select_all_on_clicked",
                           "track_point_a_enable_on_clicked", "track_point_b_enable_on_clicked",
                           "track_point_c_enable_on_clicked", "track_point_d_enable_on_clicked"};
    QCOMPARE(mo->methodCount() - first, 13);
    for (int i = 0; i < 13; ++i)
        QCOMPARE(mo->method(first + i).name(), QByteArray(order[i]));
}

void TestAwbSimulation::runBeforeLoadDoesNothing()
{
    Fixture f;
    // A run with no raw loaded writes no line and leaves the results disabled.
    f.window.form()->RUN_SIMULATOR->click();
    QVERIFY(f.log.isEmpty());
    QVERIFY(!f.window.form()->STATS_RESULT_GROUP->isEnabled());
    // A file of another size than the raw options is refused, with both sizes, and does
    // not count as a load.
    const QString path = f.dir.filePath("short.raw");
    // The file is 8 × 8 × 2 = 128 bytes, against the 64 × 64 × 2 = 8192 bytes the options ask for.
    writeRaw(path, 8, 8, 100);
    f.load(path);
    QCOMPARE(f.log, QStringList() << "->ERROR(AWB): short.raw: 128 bytes, expected 8192 bytes for the raw options.");
    f.log.clear();
    f.window.form()->RUN_SIMULATOR->click();
    QVERIFY(f.log.isEmpty());
    QVERIFY(!f.window.hasResult());
}

void TestAwbSimulation::greyScenario()
{
    Fixture f;
    f.load(f.rawPath("derad_0_D65_1.raw"));
    QCOMPARE(f.log, QStringList() << "->INFO(AWB): Raw Image loaded successfully.");
    const Ui::AwbSimulation *ui = f.window.form();
    QVERIFY(ui->STATS_RESULT_GROUP->isEnabled());
    QCOMPARE(ui->STATS_RESULT_LIGHT_NAME1->text(), QString("D65"));
    // The white-point label shows weightSum in units of 1024, truncated: 254016 / 1024 gives 248,
    // for both values.
    QCOMPARE(ui->STATS_RESULT_WP_NO_LIGHT1->text(), QString("248, 248"));
    QCOMPARE(ui->STATS_RESULT_RGAIN_LIGHT1->text(), QString("1.000, 1.000"));
    QCOMPARE(ui->STATS_RESULT_BGAIN_LIGHT1->text(), QString("1.000, 1.000"));
    QVERIFY(!ui->STATS_RESULT_LIGHT_NAME2->isEnabled());
    QCOMPARE(ui->STATS_RESULT_LIGHT_NAME2->text(), QString());
    QCOMPARE(f.window.model().stats.lightResults[0][0].weightSum, int64_t(254016));
    // Every block is a white point of row 1: painted red.
    QCOMPARE(f.pictureAt(3, 3), QColor(255, 0, 0));
    QVERIFY(f.window.hasResult());
    QCOMPARE(f.window.trackedPointIndex(), 0);

    // Without a selected light the picture shows the block means.
    ui->STATS_RESULT_LIGHT_NAME1->click();
    QCOMPARE(f.pictureAt(3, 3), QColor(128, 128, 128));

    // "Run Simulator" takes the calibration handed in since.
    AwbV21CalibPara c = greyCalib();
    c.limitRange.minY = 200;
    f.window.setAwbCalibPara(c);
    // Handing in a calibration does not rerun the statistics; the labels change only on the click
    // below.
    QCOMPARE(ui->STATS_RESULT_WP_NO_LIGHT1->text(), QString("248, 248"));
    ui->RUN_SIMULATOR->click();
    // With every block at 128, a minimum Y of 200 leaves no white point.
    QCOMPARE(ui->STATS_RESULT_WP_NO_LIGHT1->text(), QString("0, 0"));
}

void TestAwbSimulation::lightNameFromFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("light");
    QTest::newRow("derad") << "derad_0_D65_1.raw" << "D65";
    QTest::newRow("captured, sensor with underscores")
        << "derad_ab_c_d_e_TL84_48_32_10bpp_1.0x_0.010s_lcg_normL_single_102030.raw" << "TL84";
    QTest::newRow("plain") << "D65_1.raw" << "D65";
    // A name with no underscore is kept whole, ".raw" included, and the next row shows that case
    // is kept too.
    QTest::newRow("extension kept") << "D65.raw" << "D65.raw";
    QTest::newRow("case kept") << "d65_1.raw" << "d65";
}

void TestAwbSimulation::lightNameFromFileName()
{
    QFETCH(QString, file);
    QFETCH(QString, light);
    Fixture f;
    // D65 gets an empty entry of its own, so a D65 name finds its own tables and asks nothing,
    // while any other name has to ask.
    f.inUse.shading = flatTables({"A", "D65"}, 1024);
    f.inUse.shading.tables["D65"] = LscChannelTables{};
    QString asked;
    // The watcher is armed only when a question is expected. It records the light name the dialog
    // shows and then chooses bypass.
    if (light != "D65")
        whenModal<DialogLscSelection>(&f.window, [&asked](DialogLscSelection *d) {
            asked = d->form()->editCurrentLightName->text();
            d->form()->btnBypass->click();
        });
    f.load(f.rawPath(file));
    if (light == "D65") {
        // Its own tables (empty here, so the correction fails, and says so): no dialog.
        QCOMPARE(f.log, QStringList() << "->INFO(AWB): Raw Image loaded successfully."
                                      << "->ERROR(AWB): The LSC tables could not be applied to D65.");
    } else {
        QCOMPARE(asked, light);
        QVERIFY(f.log.contains("->WARNING(AWB): " + light + " LSC bypass."));
    }
}

void TestAwbSimulation::unknownLightAsksForLscTable()
{
    Fixture f;
    f.inUse.shading = flatTables({"A", "CWF"}, 2048); // gain 2
    QStringList offered;
    whenModal<DialogLscSelection>(&f.window, [&offered](DialogLscSelection *d) {
        for (int i = 0; i < d->form()->comboBox->count(); ++i)
            offered << d->form()->comboBox->itemText(i);
        // Index 1 of the offered A and CWF is CWF.
        d->form()->comboBox->setCurrentIndex(1);
        d->form()->btnOK->click();
    });
    f.load(f.rawPath("D65.raw", 16384));
    QCOMPARE(offered, QStringList() << "A" << "CWF");
    QVERIFY(f.log.contains("->WARNING(AWB): D65.raw use CWF LSC parameter."));
    // The gain of 2 doubles the block means: 16384 becomes 32768 and G8 128.
    QCOMPARE(int(f.window.model().blockYuv[0]), 128);
}

void TestAwbSimulation::emptyLscMapShowsNoDialog()
{
    Fixture f;
    // With no tables at all, the load asks nothing and still produces a result.
    f.load(f.rawPath("D65.raw"));
    QCOMPARE(f.log, QStringList() << "->INFO(AWB): Raw Image loaded successfully.");
    QVERIFY(f.window.hasResult());
}

// The raw pick and the LSC table choice are asked through the application's dialog
// provider, so a scripted provider answers both and no real dialog opens.
void TestAwbSimulation::loadAsksThroughTheDialogProvider()
{
    Fixture f;
    f.inUse.shading = flatTables({"A", "CWF"}, 2048); // gain 2

    ScriptedDialogs dialogs;
    QStringList offered;
    dialogs.onDialog = [&offered](QDialog *d) {
        auto *lsc = qobject_cast<DialogLscSelection *>(d);
        if (!lsc)
            return int(QDialog::Rejected);
        for (int i = 0; i < lsc->form()->comboBox->count(); ++i)
            offered << lsc->form()->comboBox->itemText(i);
        lsc->form()->comboBox->setCurrentIndex(0);
        lsc->form()->btnOK->click();
        return lsc->result();
    };
    dialogs.fileNames.enqueue(f.rawPath("D65.raw", 16384));
    f.window.form()->LOAD_IMAGE->click();
    // The empty queue shows that the picker took the queued raw.
    QVERIFY(dialogs.fileNames.isEmpty());
    QCOMPARE(offered, QStringList() << "A" << "CWF");
    QCOMPARE(f.log, QStringList() << "->INFO(AWB): Raw Image loaded successfully."
                                  << "->WARNING(AWB): D65.raw use A LSC parameter.");
    QCOMPARE(int(f.window.model().blockYuv[0]), 128);

    // A cancelled pick loads nothing.
    f.log.clear();
    // With the queue empty, the pick counts as cancelled.
    f.window.form()->LOAD_IMAGE->click();
    QCOMPARE(f.log, QStringList() << "->ERROR: No load raw image.");
}

void TestAwbSimulation::failedConversionKeepsResult()
{
    Fixture f;
    f.load(f.rawPath("derad_0_D65_1.raw"));
    AwbV21CalibPara c = greyCalib();
    // TL84 is named for YUV detection but is absent from the light list. The run is refused and
    // keeps the labels and the weight sum from the load.
    std::strcpy(c.lsUsedForYuvDet[0], "TL84");
    f.window.setAwbCalibPara(c);
    f.log.clear();
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(f.log,
             QStringList() << "->ERROR(AWB): A light used for YUV detection is not a light source.");
    QCOMPARE(f.window.form()->STATS_RESULT_WP_NO_LIGHT1->text(), QString("248, 248"));
    QCOMPARE(f.window.model().stats.lightResults[0][0].weightSum, int64_t(254016));
    QVERIFY(f.window.hasResult());

    c = greyCalib();
    // A downScaleMode of 2 is refused as well, and the picture stays red from the last good run.
    c.downScaleMode = 2;
    f.window.setAwbCalibPara(c);
    f.log.clear();
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(f.log,
             QStringList() << "->ERROR(AWB): Unsupported downscale, block measure or window mode.");
    QCOMPARE(f.pictureAt(3, 3), QColor(255, 0, 0));
}

void TestAwbSimulation::windowBeyondRawIsReported()
{
    Fixture f;
    f.load(f.rawPath("derad_0_D65_1.raw"));
    AwbV21CalibPara c = greyCalib();
    c.resolutionList.count = 1;
    std::strcpy(c.resolutionList.name[0], "64x64");
    // This window reaches past the 64 × 64 raw. The run is refused and the earlier result is kept.
    const int16_t window[4] = {16, 0, 64, 64};
    std::memcpy(c.resolutionList.window[0], window, sizeof window);
    f.window.setAwbCalibPara(c);
    f.log.clear();
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(f.log,
             QStringList() << "->ERROR(AWB): The statistics window exceeds the raw image.");
    QCOMPARE(f.window.form()->STATS_RESULT_WP_NO_LIGHT1->text(), QString("248, 248"));
    QVERIFY(f.window.hasResult());
}

// "Run Simulator" with a ./tmp folder on a full disk: both files are reported, the older
// ones stay whole, and the run goes on.
void TestAwbSimulation::registerFileOnAFullDiskIsReported()
{
    Fixture f;
    // WorkingDir makes the temporary folder the current folder, so ./tmp resolves inside it.
    const WorkingDir inDir(f.dir.path());
    QVERIFY(inDir.entered());
    QVERIFY(QDir(f.dir.path()).mkdir("tmp"));
    f.load(f.rawPath("derad_0_D65_1.raw"));
    QCOMPARE(f.log, QStringList() << "->INFO(AWB): Raw Image loaded successfully.");
    QFile registers(f.dir.filePath("tmp/config_derad_demo_s.txt"));
    QVERIFY(registers.open(QIODevice::ReadOnly));
    const QByteArray older = registers.readAll();
    registers.close();
    // The load's run wrote the register file, 595 lines long, and the failing run must leave it
    // whole.
    QCOMPARE(older.count('\n'), 595);
    QFile summary(f.dir.filePath("tmp/out_conf2_s.c"));
    // An older summary is planted so the test can show that the failing write leaves it as it was.
    QVERIFY(summary.open(QIODevice::WriteOnly) && summary.write("an older summary") == 16);
    summary.close();
    f.log.clear();
    AwbV21CalibPara c = greyCalib();
    // A minY of 200 makes this run's result differ from the load's, so the "0, 0" checked below
    // proves that the run went on.
    c.limitRange.minY = 200;
    f.window.setAwbCalibPara(c);
    {
        // The size limit of 0 lasts only for this block, so later writes are unaffected.
        FileSizeLimit full(0);
        QVERIFY(full.isSet());
        f.window.form()->RUN_SIMULATOR->click();
    }
    QCOMPARE(f.log, (QStringList{"->ERROR(AWB): Can not write file: ./tmp/config_derad_demo_s.txt (File too large)",
                                 "->ERROR(AWB): Can not write file: ./tmp/out_conf2_s.c (File too large)"}));
    QVERIFY(registers.open(QIODevice::ReadOnly));
    QCOMPARE(registers.readAll(), older);
    QVERIFY(summary.open(QIODevice::ReadOnly));
    QCOMPARE(summary.readAll(), QByteArray("an older summary"));
    // Exactly two files remain, so no partial or temporary file is left behind in tmp.
    QCOMPARE(QDir(f.dir.filePath("tmp")).entryList(QDir::Files),
             (QStringList{"config_derad_demo_s.txt", "out_conf2_s.c"}));
    QCOMPARE(f.window.form()->STATS_RESULT_WP_NO_LIGHT1->text(), QString("0, 0"));
    QVERIFY(f.window.hasResult());
}

void TestAwbSimulation::twoLightsPaintWhite()
{
    Fixture f;
    AwbV21CalibPara c = greyCalib();
    addLight(c, "A");
    f.window.setAwbCalibPara(c);
    f.load(f.rawPath("derad_0_D65_1.raw"));
    // With A added, both rows take every block, and a block in two rows is painted white.
    QCOMPARE(f.pictureAt(3, 3), QColor(255, 255, 255));
    // Only row 2 left: its colour.
    f.window.form()->STATS_RESULT_LIGHT_NAME1->click();
    QCOMPARE(f.pictureAt(3, 3), QColor(0, 0, 255));
}

void TestAwbSimulation::rowsBeyondLightCountStayEmpty()
{
    Fixture f;
    AwbV21CalibPara c = greyCalib();
    addLight(c, "A");
    addLight(c, "CWF");
    f.window.setAwbCalibPara(c);
    f.load(f.rawPath("derad_0_D65_1.raw"));
    const Ui::AwbSimulation *ui = f.window.form();
    // Select-all also toggles row 5, which has no light. Row 5 follows the toggle but stays
    // disabled and blank.
    ui->STATS_RESULT_LIGHT_SEL_ALL->click(); // off
    QVERIFY(!ui->STATS_RESULT_LIGHT_NAME5->isChecked());
    QCOMPARE(f.pictureAt(3, 3), QColor(128, 128, 128));
    ui->STATS_RESULT_LIGHT_SEL_ALL->click(); // on again
    QVERIFY(ui->STATS_RESULT_LIGHT_NAME5->isChecked());
    QVERIFY(!ui->STATS_RESULT_LIGHT_NAME5->isEnabled());
    QCOMPARE(ui->STATS_RESULT_LIGHT_NAME5->text(), QString());
    QCOMPARE(ui->STATS_RESULT_WP_NO_LIGHT5->text(), QString());
    QCOMPARE(ui->STATS_RESULT_LIGHT_NAME3->text(), QString("CWF"));
    // Rows 1 to 3 only: three lights at once paint white.
    QCOMPARE(f.pictureAt(3, 3), QColor(255, 255, 255));
    ui->STATS_RESULT_LIGHT_NAME1->click();
    ui->STATS_RESULT_LIGHT_NAME2->click();
    // With rows 1 and 2 unchecked, only CWF's row 3 is still selected.
    QCOMPARE(f.pictureAt(3, 3), QColor(32, 32, 32));
}

void TestAwbSimulation::hoverPicksBlockUnderCursor()
{
    Fixture f;
    // A horizontal ramp: block column c has a brightness of its own.
    const QString path = f.dir.filePath("derad_0_D65_1.raw");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(64 * 64 * 2, '\0');
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Block column c, 4 pixels wide, holds (c + 1) × 2048. For example, block 0 holds
                // 2048 and block 15 holds 32768.
                const uint16_t v = uint16_t((x / 4 + 1) * 2048);
                bytes[2 * (y * 64 + x)] = char(v & 0xFF);
                bytes[2 * (y * 64 + x) + 1] = char(v >> 8);
            }
        file.write(bytes);
    }
    f.load(path);
    QVector<int> mapped;
    QObject::connect(&f.window, &AwbSimulation::signalAwbMappingPos,
                     [&mapped](uint8_t u, uint8_t v, int x, int y) { mapped = {u, v, x, y}; });
    const int w = f.label()->width(), h = f.label()->height();
    // The label must be wider and taller than 16 pixels, so that each of the 16 × 16 blocks covers
    // at least one pixel.
    QVERIFY(w > 16 && h > 16);
    const Ui::AwbSimulation *ui = f.window.form();

    // The label's last pixel maps to block (15, 15).
    f.pressAt(QPoint(w - 1, h - 1));
    QCOMPARE(ui->TRACK_POINT_A_POS->text(), QString("15,15"));
    QCOMPARE(ui->TRACK_POINT_A_R->text(), QString::number(f.window.model().resultImage.at<cv::Vec3b>(15, 15)[0]));
    QCOMPARE(mapped.size(), 4);
    // blockYuv holds three values per block. Block (15, 15) is index 15 × 16 + 15 = 255, and its
    // value at offset 1 is the u sent with the position.
    QCOMPARE(mapped[0], int(f.window.model().blockYuv[3 * 255 + 1]));

    // The right half of block 5 still selects block 5.
    const int x5 = int((5 + 0.8) * w / 16);
    f.pressAt(QPoint(x5, 0));
    QCOMPARE(ui->TRACK_POINT_A_POS->text(), QString("5,0"));
    const cv::Vec3b rgb = f.window.model().resultImage.at<cv::Vec3b>(0, 5);
    QCOMPARE(ui->TRACK_POINT_A_G->text(), QString::number(rgb[1]));
    // blockXy holds two values per block, so the first value of block 5 is at index 10.
    QCOMPARE(ui->TRACK_POINT_A_X->text(), QString::number(f.window.model().blockXy[10]));
    QCOMPARE(ui->TRACK_POINT_A_RGAIN->text(),
             QString::number(double(f.window.model().blockRGain[5]), 'g', 6));

    // Outside the label nothing changes; a right button does nothing.
    f.pressAt(QPoint(w, 0));
    QCOMPARE(ui->TRACK_POINT_A_POS->text(), QString("5,0"));
    const QPoint at = ui->previewGroupBox->pos() + f.label()->pos();
    QTest::mousePress(&f.window, Qt::RightButton, {}, at);
    QCOMPARE(ui->TRACK_POINT_A_POS->text(), QString("5,0"));
}

void TestAwbSimulation::trackPointSelection()
{
    Fixture f;
    f.load(f.rawPath("derad_0_D65_1.raw"));
    const Ui::AwbSimulation *ui = f.window.form();
    f.pressAt(QPoint(0, 0));
    QCOMPARE(ui->TRACK_POINT_A_POS->text(), QString("0,0"));
    QCOMPARE(ui->TRACK_POINT_A_U->text(), QString("128"));
    // The enable boxes are exclusive: checking C clears the others.
    ui->TRACK_POINT_C_ENABLE->click();
    QVERIFY(ui->TRACK_POINT_C_ENABLE->isChecked());
    QVERIFY(!ui->TRACK_POINT_A_ENABLE->isChecked());
    QVERIFY(!ui->TRACK_POINT_B_ENABLE->isChecked());
    QVERIFY(!ui->TRACK_POINT_D_ENABLE->isChecked());
    ui->TRACK_POINT_C_ENABLE->click(); // clicking the checked box keeps it checked
    QVERIFY(ui->TRACK_POINT_C_ENABLE->isChecked());
    // Presses now fill point C, while A keeps (0, 0).
    f.pressAt(QPoint(f.label()->width() - 1, 0));
    QCOMPARE(ui->TRACK_POINT_C_POS->text(), QString("15,0"));
    QCOMPARE(ui->TRACK_POINT_C_V->text(), QString("128"));
    QCOMPARE(ui->TRACK_POINT_A_POS->text(), QString("0,0"));
    QVERIFY(ui->TRACK_POINT_C_TH->text().isEmpty());

    // After a load the values go to A again.
    f.load(f.rawPath("derad_0_D65_2.raw"));
    f.pressAt(QPoint(f.label()->width() - 1, f.label()->height() - 1));
    QCOMPARE(ui->TRACK_POINT_A_POS->text(), QString("15,15"));
    QCOMPARE(ui->TRACK_POINT_C_POS->text(), QString("15,0"));
}

void TestAwbSimulation::emptyResultShowsZeroGains()
{
    Fixture f;
    // For an all-zero raw with minG 10, no block is a white point, and gains with nothing to
    // average show 0.000.
    f.load(f.rawPath("derad_0_D65_1.raw", 0));
    AwbV21CalibPara c = greyCalib();
    c.limitRange.minG = 10;
    f.window.setAwbCalibPara(c);
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(f.window.form()->STATS_RESULT_WP_NO_LIGHT1->text(), QString("0, 0"));
    QCOMPARE(f.window.form()->STATS_RESULT_RGAIN_LIGHT1->text(), QString("0.000, 0.000"));
    QCOMPARE(f.window.form()->STATS_RESULT_BGAIN_LIGHT1->text(), QString("0.000, 0.000"));
}

void TestAwbSimulation::weightSumShownInUnitsOf1024()
{
    Fixture f;
    // Zone weights: only zone 0, which holds block (0, 0) alone, counts, with 130.
    AwbV21CalibPara c = greyCalib();
    c.wpDiffBlkWeiEnable = true;
    c.wpDiffBlkWeight[0] = 130;
    f.window.setAwbCalibPara(c);
    f.load(f.rawPath("derad_0_D65_1.raw"));
    // 63 × 130 = 8190, and 8190 / 4 truncates to 2047, which the label shows as 2047 / 1024 = 1.
    QCOMPARE(f.window.model().stats.lightResults[0][0].weightSum, int64_t(63 * 130 / 4));
    QCOMPARE(f.window.model().stats.lightResults[0][0].weightSum, int64_t(2047));
    QCOMPARE(f.window.form()->STATS_RESULT_WP_NO_LIGHT1->text(), QString("1, 1"));
    QCOMPARE(f.window.form()->STATS_RESULT_RGAIN_LIGHT1->text(), QString("1.000, 1.000"));
}

// Every run corrects the raw as read with the levels and tables in use when it starts
// (the runs used the copies handed in when the window opened).
void TestAwbSimulation::runKeptTheLevelsAndTablesOfItsOpening()
{
    Fixture f;
    f.load(f.rawPath("D65_1.raw", 16384));
    // asked counts requests to the source: one at the load, then one more for each run.
    QCOMPARE(f.asked, 1);
    QCOMPARE(int(f.window.model().blockYuv[0]), 64); // 16384 as 8 bits
    f.inUse.blackLevels.levels = {{4096, 4096, 4096, 4096}};
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(f.asked, 2);
    // 16384 − 4096 = 12288, which is 48 in 8 bits.
    QCOMPARE(int(f.window.model().blockYuv[0]), 48); // 16384 - 4096
    f.inUse.shading = flatTables({"D65"}, 2048);
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(int(f.window.model().blockYuv[0]), 96); // twice that
    // Back to no correction: the run starts from the raw as read, not from the last run's.
    f.inUse = AwbSimCorrection{};
    f.inUse.blackLevels.levels = {{0, 0, 0, 0}};
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(int(f.window.model().blockYuv[0]), 64);
    // None of these runs logs anything after the load's line.
    QCOMPARE(f.log, QStringList{"->INFO(AWB): Raw Image loaded successfully."});
}

// A light without tables of its own asks which tables to take once per raw; a run asks
// again only when the tables in use no longer hold the ones chosen.
void TestAwbSimulation::tablesChoiceAskedOncePerRaw()
{
    Fixture f;
    f.inUse.shading = flatTables({"A", "CWF"}, 2048);
    ScriptedDialogs dialogs;
    QStringList offered; // the tables each question offered
    dialogs.onDialog = [&offered](QDialog *d) {
        auto *lsc = qobject_cast<DialogLscSelection *>(d);
        if (!lsc)
            return int(QDialog::Rejected);
        QStringList items;
        for (int i = 0; i < lsc->form()->comboBox->count(); ++i)
            items << lsc->form()->comboBox->itemText(i);
        offered << items.join('/');
        // Each question is answered with the last table offered.
        lsc->form()->comboBox->setCurrentIndex(items.size() - 1); // the last one
        lsc->form()->btnOK->click();
        return lsc->result();
    };
    const QString raw = f.rawPath("D65_1.raw", 16384);
    dialogs.fileNames.enqueue(raw);
    f.window.form()->LOAD_IMAGE->click();
    QCOMPARE(offered, QStringList{"A/CWF"});
    // CWF's gain of 2 turns 64 into 128.
    QCOMPARE(int(f.window.model().blockYuv[0]), 128);
    f.window.form()->RUN_SIMULATOR->click();
    // The run finds CWF still offered, so it reuses the choice without asking.
    QCOMPARE(offered, QStringList{"A/CWF"});
    // CWF's tables of gain 1 now: the choice holds, the new tables are taken.
    f.inUse.shading = flatTables({"A", "CWF"}, 1024);
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(offered, QStringList{"A/CWF"});
    QCOMPARE(int(f.window.model().blockYuv[0]), 64);
    // No CWF any more: asked again.
    f.inUse.shading = flatTables({"A", "TL84"}, 2048);
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(offered, (QStringList{"A/CWF", "A/TL84"}));
    QCOMPARE(int(f.window.model().blockYuv[0]), 128);
    // Another load is another raw: asked again.
    dialogs.fileNames.enqueue(raw);
    f.window.form()->LOAD_IMAGE->click();
    QCOMPARE(offered, (QStringList{"A/CWF", "A/TL84", "A/TL84"}));
    // The light is named D65 from D65_1.raw, and each warning names the table its choice took.
    QCOMPARE(f.log, (QStringList{"->INFO(AWB): Raw Image loaded successfully.",
                                 "->WARNING(AWB): D65 use CWF LSC parameter.",
                                 "->WARNING(AWB): D65 use TL84 LSC parameter.",
                                 "->INFO(AWB): Raw Image loaded successfully.",
                                 "->WARNING(AWB): D65 use TL84 LSC parameter."}));
}

namespace {
// Each case breaks the correction a run needs in a different way.
enum class RunRefusal { SourceRefuses, NoSource, NoLevels, TablesOfAnotherSize };
}
// This declaration lets QTest hold a RunRefusal in a data column.
Q_DECLARE_METATYPE(RunRefusal)

void TestAwbSimulation::runRefusals_data()
{
    QTest::addColumn<RunRefusal>("refusal");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("the source has none") << RunRefusal::SourceRefuses << QStringList{"the source refuses"};
    QTest::newRow("no source") << RunRefusal::NoSource
                               << QStringList{"->ERROR(AWB): No black levels and LSC tables to run with."};
    QTest::newRow("no levels in use") << RunRefusal::NoLevels
                                      << QStringList{"->ERROR(AWB): The black levels -/-/-/- cannot be subtracted."};
    // The tables are set for 32 × 64 raws, while the raw is 64 × 64.
    QTest::newRow("tables of another size")
        << RunRefusal::TablesOfAnotherSize
        << QStringList{"->ERROR(AWB): The LSC tables are for 32x64 raws, the raw is 64x64."};
}

// A run without a correction it can apply refuses with one line and keeps the result of
// the run before (a run of the new calibration would find no white point).
void TestAwbSimulation::runRefusals()
{
    QFETCH(RunRefusal, refusal);
    QFETCH(QStringList, lines);
    Fixture f;
    f.load(f.rawPath("derad_0_D65_1.raw"));
    // The load gives 248. Since minY 200 makes a completed run show 0, an unchanged 248 shows that
    // the run was refused.
    QCOMPARE(f.window.form()->STATS_RESULT_WP_NO_LIGHT1->text(), QString("248, 248"));
    AwbV21CalibPara c = greyCalib();
    c.limitRange.minY = 200;
    f.window.setAwbCalibPara(c);
    switch (refusal) {
    case RunRefusal::SourceRefuses:
        f.refuse = true;
        break;
    case RunRefusal::NoSource:
        // With no source at all, the window logs its own line.
        f.window.setCorrectionSource(nullptr);
        break;
    case RunRefusal::NoLevels:
        // Default BlackLevels are shown in the expected line as "-/-/-/-".
        f.inUse.blackLevels = BlackLevels();
        break;
    case RunRefusal::TablesOfAnotherSize:
        f.inUse.shading = flatTables({"D65"}, 1024);
        f.inUse.shading.width = 32;
        break;
    }
    f.log.clear();
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(f.log, lines);
    QCOMPARE(f.window.form()->STATS_RESULT_WP_NO_LIGHT1->text(), QString("248, 248"));
    QVERIFY(f.window.hasResult());
    // Put right, the run goes through.
    f.window.setCorrectionSource([](AwbSimCorrection *now) {
        *now = AwbSimCorrection{};
        now->blackLevels.levels = {{0, 0, 0, 0}};
        return true;
    });
    f.window.form()->RUN_SIMULATOR->click();
    QCOMPARE(f.window.form()->STATS_RESULT_WP_NO_LIGHT1->text(), QString("0, 0"));
}

// QTEST_MAIN supplies main() with a QApplication for the window. The .moc include is needed
// because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAwbSimulation)
#include "tst_awbsimulation.moc"
