/*
 * The calibration tool's main window. It builds the form, its state defaults, tables and combos,
 * and the charts. Log text goes through a signal to the debug pane. Calibration runs go to
 * WorkerThreads, and each run's finish step is chosen by worker kind when it ends. Order matters
 * in a few places: the form comes before the log follower that attaches to it, and the IQ model
 * comes before the parser that holds a pointer to it. Closing while workers run hides the window,
 * and it closes for real only once workerFinished sees none running. On teardown, scratch files,
 * the model and large pictures are handed to a pool task so that freeing them does not hold up the
 * GUI thread.
 */
#include "CalibrationToolZV62x.h"
#include "AwbRegions.h"
#include "BlcCalibration.h"
#include "RegionSeries.h"

#include "CalibFrame.h"
#include "DialogProvider.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "LogFollower.h"
#include "MeasuredThroughCheck.h"
#include "PoolTasks.h"
#include "WheelGuard.h"
#include "WholeNumberValidator.h"
#include "dialogOptions.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QTableWidgetItem>

#include <cstring>
#include <memory>
#include <vector>

namespace {

const char *const kWindowTitle = "ZIZUV2.1 Irorazovuvo Duzo v1.1";
// A relative path, so QSettings resolves it against the process's current directory, the same
// directory initDefaults takes as the working folder.
const char *const kSettingsFile = "config/config.ini";
// Eight light names; initDefaults gives each of them its own deep copy of the built-in reference
// chart.
const char *const kReferenceLights[] = {"A", "CWF", "D50", "D65", "D75", "HZ", "TL84", "U30"};
// The order matches the comboISPGamma indices 0..2 that ccm_combo_isp_gamma_changed reads, and
// these names are also the keys of ccmIspGammaCurves.
const char *const kGammaNames[3] = {"NORMAL", "HDR", "NIGHT"};
// Every gamma curve starts as this many zeros until real values replace it.
constexpr int kGammaPoints = 45;

// The built-in 24-patch colour reference: R, G, B of patches 1..24, row-major.
const int kReferenceChart[24][3] = {
    {114, 81, 67},   {195, 148, 128}, {93, 122, 156},  {91, 108, 64},   {129, 128, 176}, {97, 191, 171},
    {221, 123, 48},  {71, 91, 170},   {193, 82, 97},   {92, 57, 106},   {160, 189, 62},  {228, 161, 41},
    {40, 63, 147},   {71, 150, 73},   {174, 51, 57},   {237, 198, 20},  {188, 84, 151},  {0, 138, 168},
    {243, 243, 242}, {200, 200, 200}, {161, 163, 163}, {121, 122, 122}, {85, 85, 85},    {52, 52, 52}};

// Names the module in the "previous run is still in progress" message. Both LSC kinds give "LSC",
// and any kind not listed here gives "Simulator".
const char *moduleWord(int kind)
{
    switch (kind) {
    case CalibrationToolZV62x::YnrYuvWorker: return "YNR & MFNR";
    case CalibrationToolZV62x::AwbCalibWorker: return "AWB";
    case CalibrationToolZV62x::CcmCalibWorker: return "CCM";
    case CalibrationToolZV62x::FecCalibWorker: return "FEC & LDCH";
    case CalibrationToolZV62x::LscCalibWorker:
    case CalibrationToolZV62x::LscPreviewSaveWorker: return "LSC";
    default: return "Simulator";
    }
}

// An INI value: absent or empty gives the default, a text that is no integer 0.
int settingsInt(QSettings &settings, const char *key, int defaultValue)
{
    return intFromText(settings.value(QLatin1String(key)).toString(), defaultValue);
}

// What a window leaves when it goes: its scratch files, and what takes long to free.
// Removing corner images of hundreds of megabytes, or freeing the IQ model and pictures
// of many megapixels, would hold up the GUI thread: a task on the application's pool
// lets it go. Nothing of it belongs to the window any more.
struct Leftovers
{
    // Keyed by absolute path, as registerScratchFile stores them, with what was written so the
    // destructor can tell whether the file is still this window's.
    QHash<QString, WrittenFile> scratchFiles; // what the window wrote into its scratch folder
    std::unique_ptr<IQModel> model;
    std::unique_ptr<JsonParser> parser; // points into the model: declared after it, goes first
    QVector<cv::Mat> pictures;
    QVector<QImage> images;
    std::vector<std::shared_ptr<const void>> shared; // run records, hand-overs, what the window let go

    // Going, the scratch files go too, each only while it is still the file the window
    // wrote and holds the bytes it wrote: another window working in the same folder may
    // have written its own under the same name since. The folder stays: another window's
    // run may be writing into it.
    ~Leftovers()
    {
        for (auto file = scratchFiles.cbegin(); file != scratchFiles.cend(); ++file)
            removeIfUnchanged(file.key(), file.value());
    }
};

} // namespace

// Zeroes the plain C structs before anything reads them. ccmPatchWeights is 4 rows by 6 columns to
// match the patch-weight table. Each gamma name gets a 45-point zero curve, so a lookup by a combo
// index always finds one.
CalibrationToolZV62x::CalibrationToolZV62x(CalibrationToolParam param, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::CalibrationToolZV62xClass), mParam(std::move(param))
{
    registerCalibMetaTypes();
    std::memset(&awbCalibPara, 0, sizeof awbCalibPara);
    std::memset(&ynrResult, 0, sizeof ynrResult);
    std::memset(simModuleList, 0, sizeof simModuleList);
    ccmPatchWeights = cv::Mat::zeros(4, 6, CV_32F);
    for (const char *name : kGammaNames)
        ccmIspGammaCurves.insert(QLatin1String(name), QVector<float>(kGammaPoints, 0.0f));
    WheelGuard::install();

    // 2. The form; its connections run lsc_combo_max_gain_changed(1) when "8x" is selected.
    ui->setupUi(this);
    // Attached only after setupUi, because DebugInfo exists only from then on.
    LogFollower::install(ui->DebugInfo);
    // 3., 4. Title and log channel.
    setWindowTitle(QLatin1String(kWindowTitle));
    // When the signal is emitted from another thread, Qt's automatic connection queues the append
    // onto the window's thread instead of touching the widget from there.
    connect(this, &CalibrationToolZV62x::signalSendDebugInfo, this, &CalibrationToolZV62x::slotDebugInfo);
    // 5., 6. Model and UI description.
    mModel = std::make_unique<IQModel>();
    // The parser keeps a pointer into mModel, which is why the model is created first; Leftovers
    // likewise frees the parser before the model.
    mParser = std::make_unique<JsonParser>(mModel.get());
    // With no UI file the window is still built completely; only a hint is logged.
    if (mParam.uiFilePath.isEmpty())
        showDebugInfo(QStringLiteral("Please load an UI file and try again."));
    else if (!mParser->loadUIFile(mParam.uiFilePath))
        showDebugInfo(QStringLiteral("->ERROR: ") + mParser->lastError());
    // 7. - 10.
    initDefaults();
    // Zeroes the module list again after initDefaults, so the pipeline table built below starts
    // with every enable, debugpng and debugyuv box unchecked.
    std::memset(simModuleList, 0, sizeof simModuleList);
    initValidators();
    initBlcChart();
    initBlcTable();
    initBlcIsoCombo();
    initLscTable();
    initCcmTable();
    initCcmPatchWeightTable();
    initDoubleCcmTable();
    initIspGammaCombo();
    initCcmTargetReferenceCombo();
    initBayerNrTable();
    initYnrTable();
    initYnrSigmaChart();
    initAwbChartState();
    initAwbTable();
    resetAwbWhitePointCharts();
    initFecTable();
    initFecBoardNumCombo();
    initPipelineControlTable();
    initConnections();

    // workerFinished gets the kind each worker was started with and runs that module's finish step
    // on the window's thread.
    connect(&mWorkers, &WorkerThreads::finished, this, &CalibrationToolZV62x::workerFinished);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // On application quit every worker is asked to stop, then waitAll(-1) blocks until
            // they have all ended, so none keeps running past the event loop.
            mWorkers.requestStopAll();
            mWorkers.waitAll(-1);
        });
}

CalibrationToolZV62x::~CalibrationToolZV62x()
{
    // No worker outlives the members it uses. A window that closed went only once its
    // workers had ended (closeEvent, workerFinished): this waits for a window deleted
    // directly.
    mWorkers.requestStopAll();
    mWorkers.waitAll(-1);
    // The white-point charts own their series, not the region records.
    for (int i = 0; i < kAwbLights; ++i) {
        // Each light has one UV region record and a list of XY records; the charts only own the
        // series drawn from them.
        delete uvRegionSeries[i];
        for (RegionSeries *record : xyRegionSeries[i])
            delete record;
    }
    for (RegionSeries *record : excludeRangeSeries)
        delete record;
    // Corner images an FEC run posted after the last turn of the event loop are scratch
    // files too.
    takeFecRunItems();
    // After this call the model, parser and previews are empty here, so nothing below may use
    // them.
    leaveLeftovers();
    delete ui;
    ui = nullptr; // the BLC edits' filter (eventFilter) has no form to show any more
}

// Moves everything heavy into one Leftovers object. The swaps and moves leave the window's members
// empty, and the last reference is dropped on the pool, where the Leftovers destructor removes the
// scratch files.
void CalibrationToolZV62x::leaveLeftovers()
{
    auto left = std::make_shared<Leftovers>();
    // Swapping leaves mScratchFiles empty, so the files are removed once, by Leftovers, and not
    // also through the window.
    left->scratchFiles.swap(mScratchFiles);
    left->model = std::move(mModel);
    left->parser = std::move(mParser);
    left->pictures.swap(lscPreviews);
    left->images.swap(lscPreviewImages);
    // Data given up through letGo while the window waited to close joins the rest here.
    left->shared.assign(mLetGoWithWindow.begin(), mLetGoWithWindow.end());
    mLetGoWithWindow.clear();
    // A null pointer among these is harmless: releasing it frees nothing.
    left->shared.insert(left->shared.end(), {lscRecord.shared(), mLscRun, mFecRun});
    // The record and runs are ended and reset, so the window holds no reference and the pool task
    // drops the last one.
    lscRecord.end();
    mLscRun.reset();
    mFecRun.reset();
    // Once the window has gone: freed alongside its widgets, they would hold each other up.
    releaseOnPool(std::move(left), PoolStart::AfterThisTurn);
}

// While a close waits for workers, data is kept with the window and goes with the rest in
// leaveLeftovers. Otherwise it is freed on the pool right away.
void CalibrationToolZV62x::letGo(std::shared_ptr<void> data)
{
    if (mCloseWhenIdle)
        mLetGoWithWindow.push_back(std::move(data));
    else
        releaseOnPool(std::move(data));
}

QString CalibrationToolZV62x::logText() const
{
    return ui->DebugInfo->toPlainText();
}

// ---- construction steps ----------------------------------------------------------

void CalibrationToolZV62x::initDefaults()
{
    // The folders all derive from the current directory: a working folder W gives W/result,
    // W/simulator and W/result/fec.
    workingFolder = QDir::currentPath();
    resultFolder = workingFolder + QStringLiteral("/result");
    simulatorFolder = workingFolder + QStringLiteral("/simulator");
    fecFolder = resultFolder + QStringLiteral("/fec");
    lastRawFolder = workingFolder;
    rawOptions.width = 0;
    rawOptions.height = 0;
    currentIsoIndex = 0;
    // 8191 is the limit that lsc_combo_max_gain_changed sets for index 1, the "8x" choice the form
    // selects.
    lscVignetting = 100;
    lscImageFilter = 1;
    lscGainLimit = 8191;
    ccmSaturation = 100;
    ccmWbGainMode = 0;
    ccmAutoGain = true;
    ccmDigitalGain = 1.0f;
    ccmRGain = 1.0f;
    ccmBGain = 1.0f;
    fecSquareSize = 30;
    fecVerticalNumber = 8;
    fecHorizontalNumber = 11;
    fecCorrectLevel = 255;
    fecCorrectX = 1;
    fecCorrectY = 1;
    // One board, matching index 0 of comboFecBoardNum as filled by initFecBoardNumCombo.
    fecBoardNumber = 1;
    isoList = calibIsoList();

    // clone gives every light a separate copy, so editing one light's reference chart leaves the
    // others and the built-in one unchanged.
    ccmReferenceChart = builtInCcmReference();
    for (const char *light : kReferenceLights)
        ccmReferenceCharts.insert(QLatin1String(light), ccmReferenceChart.clone());

    ccmPatchWeights = cv::Mat::zeros(4, 6, CV_32F);
    std::memset(&awbCalibPara, 0, sizeof awbCalibPara);
    std::memset(&ynrResult, 0, sizeof ynrResult);

    QSettings settings(QLatin1String(kSettingsFile), QSettings::IniFormat);
    // Each value falls back to its default when the key is absent or empty; a non-numeric text
    // gives 0.
    awbUvLineWidth = settingsInt(settings, "UI_Config/AWB_WPC_UV_Line_Width", 5);
    awbXyLineWidth = settingsInt(settings, "UI_Config/AWB_WPC_XY_Line_Width", 5);
    awbUvPointSize = settingsInt(settings, "UI_Config/AWB_WPC_UV_Point_Size", 6);
    awbXyPointSize = settingsInt(settings, "UI_Config/AWB_WPC_XY_Point_Size", 6);
    awbTrackPointSize = settingsInt(settings, "UI_Config/AWB_WPC_Track_Point_Size", 12);
}

cv::Mat CalibrationToolZV62x::builtInCcmReference()
{
    // One row per patch and R, G, B as columns, on the 0..255 scale; for example, row 0 (patch 1)
    // is 114, 81, 67.
    cv::Mat chart(24, 3, CV_32F);
    for (int i = 0; i < 24; ++i)
        for (int c = 0; c < 3; ++c)
            chart.at<float>(i, c) = float(kReferenceChart[i][c]);
    return chart;
}

void CalibrationToolZV62x::initValidators()
{
    initCcmValidators();
    // Plain digits 0..100: the square size and corner counts a run reads are the ones shown.
    auto *fec = new WholeNumberValidator(0, 100, this);
    ui->editSquareSize->setValidator(fec);
    ui->editHorizontalNumber->setValidator(fec);
    ui->editVerticalNumber->setValidator(fec);
    // The first pane keeps its size when the splitter grows; the second pane takes all the extra
    // space.
    ui->splitterAWBWidget->setStretchFactor(0, 0);
    ui->splitterAWBWidget->setStretchFactor(1, 1);
}

void CalibrationToolZV62x::initBlcChart()
{
    auto *chart = new QChart();
    chart->setTitle(QStringLiteral("Gain-BlackLevel curve"));
    auto *x = new QValueAxis();
    // ISO runs along x and the 12-bit black level (0..4095) along y, for the curve that
    // slotShowBLCCurve draws.
    x->setRange(0, 204800);
    x->setTitleText(QStringLiteral("iso"));
    auto *y = new QValueAxis();
    y->setRange(0, 4095);
    y->setTitleText(QStringLiteral("black level(12bit)"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    ui->chartGainCurve->setChart(chart);
}

// Column 0 is the "del" column, fixed at 35 px. The row header is hidden, and headerHeight sets
// the header's minimum height, which differs per table.
void CalibrationToolZV62x::initRawFileTable(QTableWidget *table, const QStringList &columns, int headerHeight)
{
    table->setColumnCount(columns.size());
    for (int c = 0; c < columns.size(); ++c) {
        auto *item = new QTableWidgetItem(columns.at(c));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setHorizontalHeaderItem(c, item);
    }
    table->setColumnWidth(0, 35);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setMinimumHeight(headerHeight);
}

void CalibrationToolZV62x::initBlcTable()
{
    initRawFileTable(ui->tableBLCData, {QStringLiteral("del"), QStringLiteral("iso"), QStringLiteral("tag")}, 30);
    // The iso column fits its contents and the tag column takes the remaining width.
    ui->tableBLCData->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ui->tableBLCData->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    initBlcLscFields();
}

void CalibrationToolZV62x::initBlcIsoCombo()
{
    for (int iso : calibIsoList())
        ui->comboBLCISO->addItem(QString::number(iso));
    ui->comboBLCISO->setCurrentIndex(0);
}

void CalibrationToolZV62x::initLscTable()
{
    initRawFileTable(ui->tableLSCData, {QStringLiteral("del"), QStringLiteral("tag")}, 35);
    ui->tableLSCData->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void CalibrationToolZV62x::initCcmTable()
{
    initRawFileTable(ui->tableCCMData, {QStringLiteral("del"), QStringLiteral("tag")}, 35);
    ui->tableCCMData->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void CalibrationToolZV62x::initCcmPatchWeightTable()
{
    QTableWidget *t = ui->tableCCMPatchWeight;
    t->setColumnCount(6);
    t->setRowCount(4);
    for (int r = 0; r < 4; ++r)
        t->setRowHeight(r, 35);
    for (int c = 0; c < 6; ++c)
        t->setColumnWidth(c, 48);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            t->setItem(r, c, new QTableWidgetItem(QStringLiteral("1.0")));
}

void CalibrationToolZV62x::initDoubleCcmTable()
{
    QTableWidget *t = ui->tableDoubleCCM;
    t->setColumnCount(3);
    t->setRowCount(3);
    for (int i = 0; i < 3; ++i) {
        t->setRowHeight(i, 47);
        t->setColumnWidth(i, 73);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t->setItem(r, c, new QTableWidgetItem(QStringLiteral("0.000")));
}

void CalibrationToolZV62x::initIspGammaCombo()
{
    for (const char *name : kGammaNames)
        ui->comboISPGamma->addItem(QLatin1String(name));
    ui->comboISPGamma->setCurrentIndex(0);
}

void CalibrationToolZV62x::initCcmTargetReferenceCombo()
{
    ui->comboCcmTargetReference->addItem(QStringLiteral("Xrite D65"));
    ui->comboCcmTargetReference->addItem(QStringLiteral("Customize..."));
    ui->comboCcmTargetReference->setCurrentIndex(0);
}

void CalibrationToolZV62x::initBayerNrTable()
{
    initRawFileTable(ui->tableBayerNRData, {QStringLiteral("del"), QStringLiteral("iso"), QStringLiteral("tag")}, 35);
    // A fixed 55 px iso column here, unlike the BLC table's auto-sized one.
    ui->tableBayerNRData->setColumnWidth(1, 55);
    ui->tableBayerNRData->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    ui->tableBayerNRData->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
}

void CalibrationToolZV62x::initYnrTable()
{
    initRawFileTable(ui->tableYNRData, {QStringLiteral("del"), QStringLiteral("iso"), QStringLiteral("tag")}, 35);
    ui->tableYNRData->setColumnWidth(1, 55);
    ui->tableYNRData->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    ui->tableYNRData->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
}

void CalibrationToolZV62x::initYnrSigmaChart()
{
    auto *chart = new QChart();
    chart->setTitle(QStringLiteral("ynr sigma curve"));
    auto *x = new QValueAxis();
    x->setRange(0, 4095);
    auto *y = new QValueAxis();
    y->setRange(0, 500);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    ui->widgetYCurve->setChart(chart);
}

void CalibrationToolZV62x::initAwbTable()
{
    initRawFileTable(ui->tableAWBData, {QStringLiteral("del"), QStringLiteral("tag")}, 35);
    ui->tableAWBData->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The AWB page's threshold tables are set up together with its raw file table.
    setUpAwbThresholdTables();
}

void CalibrationToolZV62x::initFecTable()
{
    initRawFileTable(ui->tableFECData, {QStringLiteral("del"), QStringLiteral("tag")}, 35);
    ui->tableFECData->setColumnWidth(1, 185);
    ui->tableFECData->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void CalibrationToolZV62x::initFecBoardNumCombo()
{
    ui->comboFecBoardNum->addItem(QStringLiteral("1"));
    ui->comboFecBoardNum->addItem(QStringLiteral("4"));
    ui->comboFecBoardNum->setCurrentIndex(0);
}

void CalibrationToolZV62x::initPipelineControlTable()
{
    QTableWidget *t = ui->tablePipelineControl;
    const QStringList columns = {QStringLiteral("module"), QStringLiteral("enable"), QStringLiteral("debugpng"),
                                 QStringLiteral("debugyuv")};
    // Every column is fixed width, so these four widths are what the user sees.
    const int widths[4] = {125, 60, 85, 85};
    t->setColumnCount(4);
    for (int c = 0; c < 4; ++c) {
        auto *item = new QTableWidgetItem(columns.at(c));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        t->setHorizontalHeaderItem(c, item);
        t->setColumnWidth(c, widths[c]);
        t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
    }
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setMinimumHeight(35);
    // One row per entry of the simModuleList array, counted at compile time from its size.
    const int rows = int(sizeof simModuleList / sizeof simModuleList[0]);
    t->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const SimModuleEntry &e = simModuleList[r];
        auto *name = new QTableWidgetItem(fieldText(e.name));
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The module name is read-only; only the three check columns can be changed.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        t->setItem(r, 0, name);
        // Any nonzero flag shows as checked, for enable, debugpng and debugyuv in that order.
        const uint8_t flags[3] = {e.enable, e.dbgpng, e.dbgyuv};
        for (int c = 0; c < 3; ++c) {
            auto *box = new QTableWidgetItem();
            box->setTextAlignment(Qt::AlignCenter);
            box->setCheckState(flags[c] ? Qt::Checked : Qt::Unchecked);
            t->setItem(r, c + 1, box);
        }
    }
}

void CalibrationToolZV62x::initConnections()
{
    // Each signal goes to a slot of this same window, so code emitting one from another thread
    // gets the widget work queued to the window's thread.
    connect(this, &CalibrationToolZV62x::signalEditOptions, this, &CalibrationToolZV62x::slotEditOptions);
    connect(this, &CalibrationToolZV62x::signalShowCurrentOptions, this, &CalibrationToolZV62x::slotShowCurrentOptions);
    connect(this, &CalibrationToolZV62x::signalSetTableData, this, &CalibrationToolZV62x::slotSetBlcRawDataTable);
    connect(this, &CalibrationToolZV62x::signalSetBlcResult, this, &CalibrationToolZV62x::slotSetBlcResult);
    connect(this, &CalibrationToolZV62x::signalShowBLCCurve, this, &CalibrationToolZV62x::slotShowBLCCurve);
    connect(this, &CalibrationToolZV62x::signalSetLscTable, this, &CalibrationToolZV62x::slotSetLscRawDataTable);
    connect(this, &CalibrationToolZV62x::signalSetLscComboInputList, this, &CalibrationToolZV62x::slotSetLscComboInputList);
    connect(this, &CalibrationToolZV62x::signalSetLscComboOutputList, this, &CalibrationToolZV62x::slotSetLscComboOutputList);
    connect(this, &CalibrationToolZV62x::signalUpdateLscComboInputList, this,
            &CalibrationToolZV62x::slotUpdateLscComboInputList);
    connect(this, &CalibrationToolZV62x::signalClearLscComboOutputList, this,
            &CalibrationToolZV62x::slotClearLscComboOutputList);
    connect(this, &CalibrationToolZV62x::signalSetAwbTable, this, &CalibrationToolZV62x::slotSetAwbRawDataTable);
    connect(this, &CalibrationToolZV62x::signalSetAwbSaveEnable, this, &CalibrationToolZV62x::slotSetAwbSaveEnable);
    connect(this, &CalibrationToolZV62x::signalInitAwbValue, this, &CalibrationToolZV62x::slotInitAwbValue);
    connect(this, &CalibrationToolZV62x::signalUpdateAwbYuvDisThd, this, &CalibrationToolZV62x::slotUpdateAwbYuvDisThd);
    connect(this, &CalibrationToolZV62x::signalSetCcmTable, this, &CalibrationToolZV62x::slotSetCcmRawDataTable);
    connect(this, &CalibrationToolZV62x::signalSetCcmComboShowList, this, &CalibrationToolZV62x::slotSetCcmComboShowList);
    connect(this, &CalibrationToolZV62x::signalUpdateCcmComboShowList, this,
            &CalibrationToolZV62x::slotUpdateCcmComboShowList);
    connect(this, &CalibrationToolZV62x::signalSetCcmComboResultList, this,
            &CalibrationToolZV62x::slotSetCcmComboResultList);
    connect(this, &CalibrationToolZV62x::signalSetCcmDoubleTable, this, &CalibrationToolZV62x::slotSetCcmDoubleTable);
    connect(this, &CalibrationToolZV62x::signalClearCcmComboResultList, this,
            &CalibrationToolZV62x::slotClearCcmComboResultList);
    connect(this, &CalibrationToolZV62x::signalSetCcmSaveEnable, this, &CalibrationToolZV62x::slotSetCcmSaveEnable);
    connect(this, &CalibrationToolZV62x::signalSetBayerNRTable, this, &CalibrationToolZV62x::slotSetBayerNRTable);
    connect(this, &CalibrationToolZV62x::signalSetYNRTable, this, &CalibrationToolZV62x::slotSetYNRTable);
    connect(this, &CalibrationToolZV62x::signalSetYNRCalibrateEnable, this,
            &CalibrationToolZV62x::slotSetYNRCalibrateEnable);
    connect(this, &CalibrationToolZV62x::signalShowYMNoiseSigmaCurve, this,
            &CalibrationToolZV62x::slotShowYMNoiseSigmaCurve);
    connect(this, &CalibrationToolZV62x::signalSetFecComboInputList, this, &CalibrationToolZV62x::slotSetFecComboInputList);
    connect(this, &CalibrationToolZV62x::signalSetFecImageDataTable, this, &CalibrationToolZV62x::slotSetFecImageDataTable);
    connect(this, &CalibrationToolZV62x::signalUpdateFecComboImputList, this,
            &CalibrationToolZV62x::slotUpdateFecComboImputList);
    connect(this, &CalibrationToolZV62x::signalSetFecComboDetectList, this,
            &CalibrationToolZV62x::slotSetFecComboDetectList);
    connect(this, &CalibrationToolZV62x::signalSetFecButtonEnable, this, &CalibrationToolZV62x::slotSetFecButtonEnable);
    // Right-button releases on the three preview labels go to slots of their own.
    connect(ui->showOutputImage, &PreviewLabel::signalReleaseMouseRightButton, this,
            &CalibrationToolZV62x::slotLscResultReleaseMouseRightButton);
    connect(ui->showCCMResultImage, &PreviewLabel::signalReleaseMouseRightButton, this,
            &CalibrationToolZV62x::slotCcmResultMouseRightButton);
    connect(ui->showCCMResultError, &PreviewLabel::signalReleaseMouseRightButton, this,
            &CalibrationToolZV62x::slotCcmResultErrorMouseRightButton);
}

// ---- frame services --------------------------------------------------------------

void CalibrationToolZV62x::showDebugInfo(const QString &text)
{
    // Goes through the signal rather than appending directly, so a call from another thread never
    // touches the widget.
    emit signalSendDebugInfo(text);
}

void CalibrationToolZV62x::slotDebugInfo(QString debugInfo)
{
    ui->DebugInfo->append(debugInfo);
}

bool CalibrationToolZV62x::isIqLoaded(const IQModel *model) const
{
    return model && model->iqLoaded;
}

bool CalibrationToolZV62x::isBlcCalibrated() const
{
    // Scratch space only; the result here is just whether the levels can be produced.
    int levels[BlcCalibration::kChannels][BlcCalibration::kIsoCount];
    return blcRecord && BlcCalibration::runSaveLevels(*blcRecord, levels);
}

BlackLevels CalibrationToolZV62x::blackLevelsInUse() const
{
    // The levels the BLC page's Save writes at ISO 50, by the rule of that Save.
    int levels[BlcCalibration::kChannels][BlcCalibration::kIsoCount];
    // Uses index 0 of the ISO axis (ISO 50) for each channel.
    if (blcRecord && BlcCalibration::runSaveLevels(*blcRecord, levels)) {
        BlackLevels page;
        for (int c = 0; c < BlcCalibration::kChannels; ++c)
            page.levels[c] = levels[c][0];
        return page;
    }
    // Without a BLC result that produces save levels, the IQ file's levels are used.
    return iqBlackLevels();
}

bool CalibrationToolZV62x::isRawOptionsSet() const
{
    // Only checks that all four option fields are non-empty; their contents are not parsed here.
    return !ui->OptionsWidth->text().isEmpty() && !ui->OptionsHeight->text().isEmpty()
           && !ui->OptionsBits->text().isEmpty() && !ui->OptionsBayer->text().isEmpty();
}

int CalibrationToolZV62x::isoToIndex(int iso)
{
    // A negative index means the ISO is not in the list. It is logged and returned as is, so the
    // caller must check it.
    const int index = isoIndexOf(iso);
    if (index < 0)
        showDebugInfo(QStringLiteral("->ERROR: iso(%1) does not exist.").arg(iso));
    return index;
}

bool CalibrationToolZV62x::listFilesInFolder(const QDir &folder, const QStringList &nameFilters, QStringList &paths,
                                             QStringList &names, QVector<OtherEntry> *others) const
{
    return listMatchingFiles(folder, nameFilters, paths, names, others);
}

bool CalibrationToolZV62x::needOptions(const char *message)
{
    if (isRawOptionsSet())
        return true;
    showDebugInfo(QLatin1String(message));
    return false;
}

bool CalibrationToolZV62x::needIq(const char *message)
{
    if (isIqLoaded())
        return true;
    showDebugInfo(QLatin1String(message));
    return false;
}

bool CalibrationToolZV62x::needBlcCalibrated(const char *message)
{
    if (isBlcCalibrated())
        return true;
    showDebugInfo(QLatin1String(message));
    return false;
}

bool CalibrationToolZV62x::needBlackLevels(const char *message)
{
    // Passes with either a BLC result or black levels readable from the IQ file; the message is
    // logged only when both are missing.
    if (isBlcCalibrated() || readBlcFromIq())
        return true;
    showDebugInfo(QLatin1String(message));
    return false;
}

MeasuredThrough CalibrationToolZV62x::measuredThroughNow(bool shading) const
{
    MeasuredThrough now;
    now.blackLevels = blackLevelsInUse();
    now.usesShading = shading;
    // The version is recorded only when shading is used; otherwise it stays 0, so a measurement
    // without shading does not depend on which tables were loaded.
    now.shadingVersion = shading ? shadingVersion : 0;
    return now;
}

bool CalibrationToolZV62x::stillMeasuredThrough(const MeasuredThrough &m, const char *page)
{
    // Always compared against the current state with shading included, and refused with a message
    // naming the page when they differ.
    const MeasuredThroughCheck check = checkMeasuredThrough(m, measuredThroughNow(true));
    if (check.holds())
        return true;
    showDebugInfo(measuredThroughRefusal(check, QLatin1String(page), MeasuredThroughStage::Result));
    return false;
}

void CalibrationToolZV62x::edit_options_on_clicked()
{
    emit signalEditOptions();
}

void CalibrationToolZV62x::slotEditOptions()
{
    // An empty or non-numeric field opens the dialog at 1920 x 1080.
    dialogRawOptions.width = intFromText(ui->OptionsWidth->text(), 1920);
    dialogRawOptions.height = intFromText(ui->OptionsHeight->text(), 1080);
    dialogRawOptions.bitDepth = bitDepthFromText(ui->OptionsBits->text(), dialogRawOptions.bitDepth);
    dialogRawOptions.bayerPattern = bayerPatternFromText(ui->OptionsBayer->text(), dialogRawOptions.bayerPattern);
    // No parent. The dialog is deleted below whether it was accepted or not.
    auto *dialog = new dialogOptions(dialogRawOptions, nullptr);
    if (DialogProvider::instance()->execDialog(dialog) == QDialog::Accepted) {
        dialogRawOptions = {dialog->width(), dialog->height(), dialog->bitDepth(), dialog->bayerPattern()};
        // For example, going from 10 to 12 bits ends every record except FEC and keeps
        // shadingVersion. Changing the width from 1920 to 2592 also ends the FEC record and bumps
        // shadingVersion.
        const bool sizeChanged =
            dialogRawOptions.width != rawOptions.width || dialogRawOptions.height != rawOptions.height;
        const bool frameChanged = sizeChanged || dialogRawOptions.bitDepth != rawOptions.bitDepth
                                  || dialogRawOptions.bayerPattern != rawOptions.bayerPattern;
        rawOptions = dialogRawOptions;
        // Results measured on frames of another layout are not this layout's results.
        if (frameChanged)
            endRunRecords(sizeChanged);
        // The fields are refreshed only when the dialog is accepted; cancelling leaves both them
        // and rawOptions unchanged.
        emit signalShowCurrentOptions();
    }
    delete dialog;
}

void CalibrationToolZV62x::endRunRecords(bool photographSize)
{
    endAwbRecord();
    endCcmRecord();
    // Every page's result is ended, because all of them were measured on frames of the old layout.
    endLscRecord();
    endBlcRecord();
    clearBayerNrResult();
    clearYnrResult();
    if (photographSize) {
        endFecRecord();
        // Another IQ file or another raw size: the IQ file's tables in use are others.
        ++shadingVersion;
    }
}

void CalibrationToolZV62x::slotShowCurrentOptions()
{
    ui->OptionsWidth->setText(QString::number(dialogRawOptions.width));
    ui->OptionsHeight->setText(QString::number(dialogRawOptions.height));
    ui->OptionsBits->setText(bitDepthText(dialogRawOptions.bitDepth));
    ui->OptionsBayer->setText(bayerPatternName(dialogRawOptions.bayerPattern));
}

// ---- workers ---------------------------------------------------------------------

bool CalibrationToolZV62x::startWorker(WorkerKind kind, WorkerThreads::Routine routine)
{
    // Once a close is pending no run starts, so the window's teardown is not held up by a new one.
    if (mCloseWhenIdle)
        return false; // closing: nothing new starts
    // When start refuses (a run of that kind is still going), the log names the module through
    // moduleWord.
    if (mWorkers.start(int(kind), std::move(routine)))
        return true;
    showDebugInfo(QStringLiteral("->INFO(%1): The previous run is still in progress.").arg(QLatin1String(moduleWord(kind))));
    return false;
}

void CalibrationToolZV62x::startYnrYuvThread()
{
    // Copying the shared pointer keeps the run data alive for the whole worker, even if mYnrYuvRun
    // is replaced meanwhile. With no run data nothing starts.
    const std::shared_ptr<YnrYuvRun> run = mYnrYuvRun;
    if (run)
        startWorker(YnrYuvWorker, [this, run](const StopToken &stop) { ynrYuvWorker(stop, *run); });
}

void CalibrationToolZV62x::startAwbCalibThread()
{
    // No run data is captured; this worker reads the window's members.
    startWorker(AwbCalibWorker, [this](const StopToken &stop) { awbCalibrationWorker(stop); });
}

void CalibrationToolZV62x::startCcmCalibThread()
{
    // The init-capture copies mCcmRun as it is now, for the same reason as the YNR run.
    startWorker(CcmCalibWorker, [this, run = mCcmRun](const StopToken &stop) { ccmCalibrationWorker(stop, run); });
}

void CalibrationToolZV62x::workerFinished(int kind)
{
    // Each kind has its own finish step; LscPreviewSaveWorker and FecCalibWorker's preview variant
    // take no step other than those listed.
    if (kind == LscCalibWorker)
        finishLscRun();
    if (kind == CcmCalibWorker)
        finishCcmRun();
    if (kind == AwbCalibWorker)
        finishAwbRun();
    if (kind == FecPreviewWorker)
        fecPreviewEnded();
    if (kind == YnrYuvWorker)
        finishYnrYuvRun();
    if (kind == FecCalibWorker)
        finishFecRun();
    if (mCloseWhenIdle && !mWorkers.anyRunning()) {
        // Cleared before close() so that closeEvent, now seeing no workers, accepts the close
        // instead of deferring it again.
        mCloseWhenIdle = false;
        close();
    }
}

void CalibrationToolZV62x::registerScratchFile(const QString &path, const WrittenFile &written)
{
    // Keyed by absolute path, so two spellings of one file share a single entry, and a later write
    // to the same path replaces the earlier record.
    mScratchFiles.insert(QFileInfo(path).absoluteFilePath(), written);
}

void CalibrationToolZV62x::closeEvent(QCloseEvent *event)
{
    if (mWorkers.anyRunning()) {
        // The window goes once its workers have stopped (workerFinished closes it again).
        mCloseWhenIdle = true;
        mWorkers.requestStopAll();
        hide();
        event->ignore();
        return;
    }
    // The calibration database handles are sent out only when there is one to send.
    if (hasCalibDb(calibDb))
        emit signalSendXmlHandles(calibDb);
    event->accept();
}

// ---- construction-time slots -----------------------------------------------------

void CalibrationToolZV62x::blc_combo_iso_list_changed(int value)
{
    // -1 arrives when the combo is cleared; out-of-range indices change nothing.
    if (value < 0 || value >= isoList.size())
        return;
    // Which ISO's levels the edits show and take; the levels in use stay as they are.
    currentIsoIndex = value;
    showBlcLevels();
}

void CalibrationToolZV62x::lsc_combo_max_gain_changed(int index)
{
    // Index 0 gives 4095; any other index gives 8191.
    lscGainLimit = index == 0 ? 4095 : 8191;
}

void CalibrationToolZV62x::fec_checkboard_number_combo_changed(int index)
{
    if (index == -1)
        return;
    // Index 0 means one board; any other index means four.
    fecBoardNumber = index == 0 ? 1 : 4;
}

void CalibrationToolZV62x::ccm_combo_isp_gamma_changed(int idx)
{
    if (idx < 0 || idx > 2)
        return;
    // All three names were inserted in the constructor, so value() finds a curve for every index
    // that passes the range check.
    ccmActiveGamma = ccmIspGammaCurves.value(QLatin1String(kGammaNames[idx]));
}
