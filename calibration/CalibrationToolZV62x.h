#pragma once

#include "CalibFrame.h"
#include "CalibMerge.h"
#include "CalibMetaTypes.h"
#include "CalibRecords.h"
#include "CalibTypes.h"
#include "CalibrationToolParam.h"
#include "CcmRunRecord.h"
#include "ColorInfo.h"
#include "FileIdentity.h"
#include "BayerNrRunRecord.h"
#include "NoiseRawLoader.h"
#include "RunRecord.h"
#include "YnrRunRecord.h"
#include "WorkerThreads.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class IQModel;
class JsonParser;
class QCloseEvent;
class QTableWidget;
struct NoiseCalibInput;
struct CamCalibDbContext_t; // opaque calibration-database handle
struct FecLdchInputs;
struct FecLdchRecord;
struct FecLdchResult;
class Chart;
class AwbSimulation;
class ChartView;
class RegionSeries;
class QLabel;
class QComboBox;
class QTimer;
class QVBoxLayout;
struct AwbPatchTables;
struct AwbWorkingParams;
struct AwbRunRecord;
struct AwbStoredLights;
class SimulatorConfigLock;
namespace QtCharts {
class QScatterSeries;
class QAreaSeries;
}

namespace Ui {
class CalibrationToolZV62xClass;
}

// The calibration window: computes ISP parameters from raw captures on its module tabs
// and writes them into an IQ file held in its own model.
//
// Threads: the window and its widgets belong to the GUI thread. Module runs go to the
// window's worker threads (startWorker); a worker reads what it needs from members set
// before it started, reports through the window's signals (queued) and never touches a
// widget. The window does not go away under a running worker: a close waits for the
// workers to stop.
class CalibrationToolZV62x : public QMainWindow
{
    Q_OBJECT

public:
    // Worker kinds: one run of each at a time. SimConversionWorker: the Simulator tab's
    // package and PGM conversions; LscPreviewSaveWorker: the LSC result's preview files.
    enum WorkerKind { YnrYuvWorker = 0, AwbCalibWorker, CcmCalibWorker, FecCalibWorker, SimulatorWorker, LscCalibWorker,
                      SimConversionWorker, LscPreviewSaveWorker, FecPreviewWorker };

    explicit CalibrationToolZV62x(CalibrationToolParam param, QWidget *parent = nullptr);
    ~CalibrationToolZV62x() override;

    Ui::CalibrationToolZV62xClass *form() const { return ui; }
    IQModel *model() const { return mModel.get(); }
    QString logText() const;

    // The log channel: callable from any thread.
    void showDebugInfo(const QString &text);

    // Checks shared by the module operations.
    static bool hasCalibDb(const CamCalibDbContext_t *handle) { return handle != nullptr; }
    bool isIqLoaded(const IQModel *model) const;
    bool isIqLoaded() const { return isIqLoaded(mModel.get()); }
    // The BLC page's levels are the ones in use: its record holds a level of each channel.
    bool isBlcCalibrated() const;
    // The black levels every page measures through now, 16-bit scale (sixteenths of the
    // 12-bit level): the ISO-50 levels the BLC page's Save writes (blcRecord's, an ISO it
    // lacks filled from its nearest) while isBlcCalibrated(); otherwise the IQ file's
    // ISO-50 levels, read from the model now. -1 for a level the IQ file lacks or holds
    // out of range. Asked whenever needed: nothing keeps a copy, and no field's text,
    // combo position or page switch changes it.
    BlackLevels blackLevelsInUse() const;
    // The IQ file's ISO-50 black levels exact to the sixteenth (-1 for one it lacks or
    // holds out of range, with a line in *errors; all -1 without an IQ file).
    BlackLevels iqBlackLevels(QStringList *errors = nullptr) const;
    bool isRawOptionsSet() const;
    int isoToIndex(int iso);

    // Calibration inputs of the loaded IQ file (CalibrationToolZV62xIq.cpp). Each gives
    // false, with the reason logged, when it could not take what it needs; what it could
    // not read stays as it was. readBlcFromIq: whether the IQ file holds each ISO-50
    // black level (a line for each it holds out of range).
    bool readBlcFromIq();
    bool readLscFromIq();
    bool readGammaFromIq();
    // The one way anything goes into the IQ file, every page's Save and the menu's. The
    // file is asked for first; a cancelled dialog changes nothing. A file that another
    // program changed since the window loaded or saved it is overwritten only when the
    // user says so ("no": one line, nothing written). Then write puts the result into the
    // model and the file is written; when write gives false (having told why) or the file
    // cannot be written, the model is put back as it was. True only when the file was
    // written. page tags the lines ("BLC"; null: none). A Result save needs an IQ file and
    // moves the window's file to the one saved; the Menu save does neither.
    enum class SaveKind { Result, Menu };
    bool saveIqTransaction(const char *page, const std::function<bool()> &write, SaveKind kind = SaveKind::Result);
    // Why the Save of page (its log tag) can not write into the loaded IQ file: the block
    // it writes is missing from the file's scene (another chip generation's file) or from
    // the UI description. Empty when it can, or without an IQ file.
    QString pageBlockMissing(const char *page) const;
    // Logs the refusal of page's Save and gives true when pageBlockMissing says why.
    bool saveRefusedForMissingBlock(const char *page);
    // The load's line naming the blocks the pages use that the loaded IQ file or the UI
    // description lacks; empty when none is missing.
    QString missingBlocksLine() const;
    // The module save of the model as it is (nothing written into it first).
    bool saveIqFile();
    // The menu's save.
    bool saveIqFileFromMenu();
    // After a Save: one warning line under page when through is not the ISO-50 levels the
    // saved file holds (the BLC result is not saved yet).
    void noteLevelsNotInFile(const BlackLevels &through, const char *page);
    // Counts IQ loads and new calibration results; a result selection prepared before
    // either is out of date.
    int iqGeneration() const { return mIqGeneration; }
    void noteNewResults() { ++mIqGeneration; }

    // Result merges (CalibrationToolZV62xMerge.cpp): the IQ lists with the chosen entries,
    // into *merged, read from the model and written nowhere (the Save writes them); false,
    // with the reason told, when there is nothing to write.
    bool mergeCcmSelectedResult(const QVector<bool> &xmlChoose, const QVector<bool> &calibChoose,
                                CalibMerge::CcmOutput *merged);
    bool mergeLscSelectedResult(const QVector<bool> &xmlChoose, const QVector<bool> &calibChoose,
                                CalibMerge::LscOutput *merged);
    // Opens the result selection over the stored names and the new results (each light with
    // the value its run used), remembers the IQ generation it was made for, and hands the
    // user's choice to onChosen.
    using SelectionSlot = void (CalibrationToolZV62x::*)(QVector<bool>, QVector<bool>);
    void openResultSelection(const QStringList &stored, const QStringList &lights, int value, int *generation,
                             SelectionSlot onChosen);
    // True when a choice came back (not cancelled) and still matches the lists it was made
    // over; an out-of-date choice is logged under module.
    bool selectionStillApplies(int generation, const QVector<bool> &xmlChoose, int xmlCount,
                               const QVector<bool> &calibChoose, int calibCount, const char *module);

    // The noise pages' per-ISO input, sized from the working raw options and the loaded
    // Bayer NR ISO range. False, with the reason logged, when the frames cannot be held.
    bool initNoiseCalibInput(NoiseCalibInput *out);
    // The noise pages' "load raw files" step: asks for a folder, reads its four raws per ISO
    // into the page's lists, puts one table row per file and shows the loader's lines. The
    // page's lines start with info. False when nothing was loaded: the raw options or the IQ
    // file are missing, the page still lists raws, or no folder was chosen.
    bool loadNoiseRawFolder(NoiseRawLoader::Page page, const QString &info, QVector<int> &isos,
                            QMap<int, QStringList> &files, int &mode);
    // One row of a noise page's raw table: a remove button (calling remove), the ISO and the raw.
    void addNoiseRawRow(QTableWidget *table, void (CalibrationToolZV62x::*remove)(), const QString &iso,
                        const QString &rawTag);
    // The Bayer NR result record of the page's run record (bnrRecord): row k holds ISO
    // 50 * 2^k, rows above the run's highest level repeat its sigma. Needs a record.
    void buildBayerNrResult(BayerNrResult *out) const;
    // The YNR result record of the page's run record (ynrRecord): each ISO the run measured
    // in the row of that ISO (row k: ISO 50 * 2^k), the other rows zero. Returns the rows
    // filled, bit k for row k. Needs a record.
    quint32 buildYnrResult(YnrResult *out);
    // End the noise pages' run records: the page is uncalibrated, Save refuses. A noise
    // run that starts or fails, a row's remove button, a load, other raw options and
    // another IQ file end them.
    void clearBayerNrResult();
    void clearYnrResult();
    // Each page with a Save keeps the record of its last good run: everything its Save
    // writes and the names it writes it under. Any change to what a run measured (a row
    // removed, a load, other raw options, another IQ file) ends that page's record, and
    // Save then refuses. A run still going when its record is ended keeps nothing.
    void endAwbRecord();
    void endCcmRecord();
    void endLscRecord();
    void endBlcRecord();
    void endFecRecord();
    // Every page's record: after another IQ file or other raw options. The FEC page
    // measures photographs at the options' width and height only: its record stays when
    // photographSize is false (only the bits or the Bayer pattern changed). With
    // photographSize (another file or size) the IQ file's shading tables in use change.
    void endRunRecords(bool photographSize = true);

    // What runs measure through now: the black levels in use and, with shading, the
    // version of the shading tables.
    MeasuredThrough measuredThroughNow(bool shading) const;
    // True when a result measured through m may still be saved; otherwise one line under
    // page (e.g. "LSC") naming what it was measured through and what is in use now
    // (checkMeasuredThrough, the check of the charts' Calibrate too).
    bool stillMeasuredThrough(const MeasuredThrough &m, const char *page);
    // Changes exactly when the shading tables in use change, the tables the chart
    // measurements go through: an LSC record kept, dropped by a new LSC Calibrate or
    // ended, another IQ file, another raw size. A load or remove of LSC raws without an
    // LSC record changes nothing.
    quint64 shadingVersion = 1;

    bool listFilesInFolder(const QDir &folder, const QStringList &nameFilters, QStringList &paths, QStringList &names,
                           QVector<OtherEntry> *others = nullptr) const;

    // Starts routine as the one run of its kind. False, with "->INFO(<module>): The
    // previous run is still in progress." logged, while a run of that kind is going on.
    bool startWorker(WorkerKind kind, WorkerThreads::Routine routine);
    WorkerThreads &workers() { return mWorkers; }

    void startYnrYuvThread();
    void startAwbCalibThread();
    void startCcmCalibThread();
    // Starts an FEC && LDCH run on the page's current photographs and settings; false
    // when a run is still going on.
    bool startFecCalibThread();
    void startSimulatorThread();

    // A file this window wrote into the FEC scratch folder, with the identity of the file
    // it put there and the digest of the bytes it wrote, both taken by the writer: removed
    // when the window goes, on the application's pool (PoolTasks.h), after the window, if
    // it is still that file holding those bytes (another window's run may have written its
    // own under the same name since).
    void registerScratchFile(const QString &path, const WrittenFile &written);

    // ---- members the module pages share -------------------------------------------
    RawOptions dialogRawOptions;          // what the options dialog starts from and returns
    RawOptions rawOptions{0, 0, 10, 0};   // the working options every module reads
    QString workingFolder;
    QString resultFolder;
    QString simulatorFolder;
    QString fecFolder;
    QString lastRawFolder;
    QVector<int> isoList;
    SimModuleEntry simModuleList[26];
    QStringList simRawPaths; // raws chosen for the simulator
    CamCalibDbContext_t *calibDb = nullptr;

    int currentIsoIndex = 0; // the ISO index the BLC page's combo shows, where typed levels go
    // The BLC page's levels (BlcCalibration.h): the last good run's, what its Save writes,
    // or levels typed without a run; none when ended. A level typed on the page makes a new
    // record value with that level at the combo's ISO.
    RunRecordSlot<struct BlcRunRecord> blcRecord;
    // The page's level of a channel at an ISO index, 16-bit scale; -1 none.
    int blcLevel(int channel, int isoIndex) const;

    // The LSC settings as the user edits them: the next run's, not the saved record's.
    int lscVignetting = 100;
    int lscImageFilter = 1; // 1 median, 0 Gaussian
    int lscGainLimit = 8191;
    // The record of the last LSC run that ended well (CalibrationToolZV62xLscCalib.cpp);
    // none when none, or once something it was measured on changed (endLscRecord).
    RunRecordSlot<struct LscRunRecord> lscRecord;
    QMap<QString, LscChannelTables> lscTables; // the IQ file's tables, per light
    QMap<QString, cv::Mat> lscWbGains;         // per light {G/R, G/B} of the previews shown
    QVector<LscTableRecord> lscXmlTables;      // the IQ's tables offered by the last save
    QStringList lscXmlTableLights;             // their illumination as the file holds it (the record cuts it)
    QStringList lscXmlTableNames;              // their names as the file holds them (the record cuts them)
    QStringList lscCalibLights;                // the new results offered by the last save
    int lscSectX[16] = {};
    int lscSectY[16] = {};
    // The raw size lscTables and the sector sizes are for: the raw options' size the IQ
    // file's tables were read for.
    int lscTablesWidth = 0;
    int lscTablesHeight = 0;

    QString iqFolder;
    QString iqFilePath; // the IQ file loaded or last saved by a page

    AwbV21CalibPara awbCalibPara;
    YnrIqRecord ynrResult;
    AwbSimulation *awbSimulation = nullptr; // the latest simulation window the AWB page opened

    // Bayer NR page (CalibrationToolZV62xBayerNr.cpp).
    QVector<int> bnrIsoList;            // loaded ISOs, ascending
    QMap<int, QStringList> bnrRawFiles; // ISO -> its four raw files
    int bnrMinIso = 0;
    int bnrMaxIso = 0;
    int bnrSensorMode = 0;              // 0 "lcg", 1 "hcg": of the loaded frames
    RunRecordSlot<BayerNrRunRecord> bnrRecord; // the last good run's record; none: Save refuses

    // YNR page (CalibrationToolZV62xYnr.cpp).
    QVector<int> ynrIsoList;            // loaded ISOs, ascending
    QMap<int, QStringList> ynrRawFiles; // ISO -> its four raw files
    int ynrSensorMode = 0;              // 0 "lcg", 1 "hcg": of the loaded frames
    RunRecordSlot<YnrRunRecord> ynrRecord; // the last good run's record; none: Save refuses
    // What the simulator's configuration for a raw of width x height takes from the IQ
    // file now: the configuration, rendered from the model in memory (nothing of the
    // simulator's folder is touched), its ISO-50 black levels and its CCM lights'
    // white-balance gains. None when the configuration could not be rendered.
    std::optional<YuvMadeThrough> yuvMadeThroughNow(int width, int height) const;

    int awbUvLineWidth = 5;
    int awbXyLineWidth = 5;
    int awbUvPointSize = 6;
    int awbXyPointSize = 6;
    int awbTrackPointSize = 12;

    // AWB page: lights, measurements and white-point charts (CalibrationToolZV62xAwb*.cpp).
    static constexpr int kAwbLights = 32; // per-light arrays; the page holds at most 7
    QStringList awbRawPaths;
    QStringList awbRawFileNames;
    QStringList awbLightNames;
    int awbLightCount = 0;
    QMap<QString, ColorInfo> awbColorInfo;
    std::unique_ptr<AwbPatchTables> awbPatches;   // bgr, yuv, uv, xyFixed, xy per light and patch
    std::unique_ptr<AwbWorkingParams> awbWork;    // gains, YUV conditions, single colour, matrices
    // What each light's chart in awbColorInfo was measured through (set when the page's
    // finder answers; none for charts that did not come from it).
    QMap<QString, MeasuredThrough> awbChartThrough;
    // What Save writes: the record of the last good run or drawing from the IQ; none once
    // it was ended (the page is calibrated exactly while one is held).
    RunRecordSlot<AwbRunRecord> awbRecord;
    Chart *uvChart = nullptr;
    ChartView *uvChartView = nullptr;
    QVBoxLayout *uvChartLayout = nullptr;
    QTimer *uvLabelTimer = nullptr;
    Chart *xyChart = nullptr;
    ChartView *xyChartView = nullptr;
    QVBoxLayout *xyChartLayout = nullptr;
    QTimer *xyLabelTimer = nullptr;
    QList<QPointF> uvPatchPoints[kAwbLights];
    QList<QPointF> xyPatchPoints[kAwbLights];
    QtCharts::QScatterSeries *uvPatchSeries[kAwbLights] = {};
    QtCharts::QScatterSeries *xyPatchSeries[kAwbLights] = {};
    QLabel *uvPatchLabels[kAwbLights][24] = {};
    QLabel *xyPatchLabels[kAwbLights][24] = {};
    QtCharts::QScatterSeries *uvTrackSeries = nullptr;
    QtCharts::QScatterSeries *xyTrackSeries = nullptr;
    QVector<QPointF> uvRegionPoints[kAwbLights];
    RegionSeries *uvRegionSeries[kAwbLights] = {};
    QVector<QPointF> xyRegionBigPoints[kAwbLights];
    QVector<QPointF> xyRegionNormalPoints[kAwbLights];
    QVector<QPointF> xyRegionSmallPoints[kAwbLights];
    RegionSeries *xyRegionSeries[kAwbLights][3] = {};
    int excludeRangeType[7] = {-1, -1, -1, -1, -1, -1, -1};
    QVector<QPointF> excludeRangePoints[7];
    RegionSeries *excludeRangeSeries[7] = {};
    bool lightDisplayed[kAwbLights];

    int ccmSaturation = 100;
    int ccmWbGainMode = 0; // 0 automatic gains
    bool ccmAutoGain = true;
    float ccmDigitalGain = 1.0f;
    float ccmRGain = 1.0f;
    float ccmBGain = 1.0f;
    cv::Mat ccmPatchWeights;                   // 4 x 6 CV_32F
    cv::Mat ccmReferenceChart;                 // 24 x 3 CV_32F, R, G, B 0..255
    QMap<QString, cv::Mat> ccmReferenceCharts; // per light, deep copies
    QVector<CcmMatrixRecord> ccmIqMatrices;    // the IQ's matrices offered by the last save
    QStringList ccmIqMatrixLights;             // their illumination as the file holds it (the record cuts it)
    QStringList ccmIqMatrixNames;              // their names as the file holds them (the record cuts them)
    QStringList ccmSaveLights;                 // the new results offered by the last save
    int ccmGammaPointCount = 45;
    QMap<QString, QVector<float>> ccmIspGammaCurves;
    QVector<float> ccmActiveGamma;
    // CCM page (CalibrationToolZV62xCcm.cpp).
    QStringList ccmRawPaths;                  // loaded raws, in load order
    QStringList ccmRawTags;                   // their base names
    QStringList ccmLightNames;                // the light of each raw row, empty when the name has none
    // The charts a Calibrate takes, all three from the one Find Chart whose finder answered
    // last (set together when the answer is taken):
    QMap<QString, ColorInfo> ccmColorInfo;    // per light the chart colours the finder sent
    QMap<QString, cv::Mat> ccmChartImages;    // per light the corrected Bayer image they were measured on
    QMap<QString, MeasuredThrough> ccmChartThrough; // per light what that image was measured through
    // The last CCM run that ended well (kept on the GUI thread when its worker has ended):
    // all that Save, the result selection and the preview saves read. Ended by endCcmRecord.
    RunRecordSlot<CcmRunRecord> ccmRecord;
    cv::Mat ccmCustomReference;               // 24 x 1 CV_32FC3 R, G, B: the last custom reference received
    // The built-in reference chart: 24 x 3 CV_32F, R, G, B 0..255.
    static cv::Mat builtInCcmReference();

    int fecSquareSize = 30;
    int fecVerticalNumber = 8;
    int fecHorizontalNumber = 11;
    int fecCorrectLevel = 255;
    int fecCorrectX = 1;
    int fecCorrectY = 1;
    int fecBoardNumber = 1;
    int ldchMaxLevel = 0;
    double fecModel[6] = {};
    QString fecMeshSuffix;
    QStringList fecImagePaths;
    QStringList fecImageNames;
    RunRecordSlot<FecLdchRecord> fecRecord; // the last good run, till something it measured changes
    QHash<QString, QImage> fecCornerPreviews; // the last run's corner images at the labels' size, by name

    // Black-level and lens-shading pages (CalibrationToolZV62xBlcLsc.cpp).
    QMap<int, QStringList> blcIsoFiles; // ISO -> absolute paths of its dark raws
    QVector<int> blcIsoList;            // ISO values loaded
    QStringList lscRawPaths;            // loaded flat fields, absolute paths
    QStringList lscRawNames;            // their tags: file names without folder and extension
    QStringList lscLightNames;          // their light names (a raw without one adds none)
    QVector<cv::Mat> lscPreviews;       // per calibrated raw: corrected, CV_16UC3 B, G, R
    QStringList lscPreviewLights;       // the light of each preview
    QVector<QImage> lscPreviewImages;   // per preview, its white-balanced picture as its run made it;
                                        // null once its light's gains were replaced

signals:
    void signalEditOptions();
    void signalShowCurrentOptions();
    void signalSendDebugInfo(QString debugInfo);
    void signalSendToFindChart(QMap<QString,Mat> raw,int bayer);
    void signalSendXmlHandles(CamCalibDbContext_t* xmlHandles);
    void signalSetTableData(QString iso,QString rawTag);
    void signalSetBlcResult(int* value);
    void signalShowBLCCurve();
    void signalSetLscTable(QString rawTag);
    void signalSetLscComboInputList(QString rawTag);
    void signalSetLscComboOutputList(QString rawTag);
    void signalUpdateLscComboInputList(int idx);
    void signalClearLscComboOutputList();
    void signalLscResultSaveCurrentPreview();
    void signalLscResultSaveAllPreview();
    void signalSetAwbTable(QString rawTag);
    void signalSetAwbSaveEnable(bool status);
    void signalInitAwbValue();
    void signalUpdateAwbYuvDisThd();
    void signalUpdateColorPatchDisplay();
    void signalUpdateLebelPosUV();
    void signalUpdateLebelPosXY();
    void signalUpdateAwbSimulatorParam(CamCalibDbContext_t* newParams);
    void signalSetCcmTable(QString rawTag);
    void signalSetCcmComboShowList(QString rawTag);
    void signalUpdateCcmComboShowList(int idx);
    void signalSetCcmComboResultList(QString rawTag);
    void signalClearCcmComboResultList();
    void signalSetCcmDoubleTable(int idx);
    void signalSetCcmSaveEnable(bool status);
    void signalCcmResultSaveCurrentPreview();
    void signalCcmResultSaveAllPreview();
    void signalCcmResultErrorSaveCurrentPreview();
    void signalCcmResultErrorSaveAllPreview();
    void signalSetBayerNRTable(QString iso,QString rawTag);
    void signalSetYNRTable(QString iso,QString rawTag);
    void signalSetYNRCalibrateEnable(bool status);
    void signalShowYMNoiseSigmaCurve();
    void signalSetFecComboInputList();
    void signalSetFecImageDataTable(QString tag);
    void signalUpdateFecComboImputList(int idx);
    void signalSetFecComboDetectList(QString tag);
    void signalSetFecButtonEnable(bool status);

public slots:
    // Frame and IQ file menu.
    void slotDebugInfo(QString debugInfo);
    void edit_options_on_clicked();
    void slotEditOptions();
    void slotShowCurrentOptions();
    // Simulator tab.
    void simulator_pipeline_control_changed(int row,int col);
    void simulator_load_raw_file_on_clicked();
    void simulator_start_on_clicked();
    void simulator_conversion_package_to_raw_on_clicked();
    void simulator_conversion_pgm_to_raw_on_clicked();
    void menu_load_iq_file_on_clicked();
    void menu_save_iq_file_on_clicked();
    void menu_save_html_file_on_clicked();
    // BLC tab.
    void blc_load_raw_files_on_clicked();
    void blc_calibrate_on_clicked();
    void blc_save_result_on_clicked();
    void blc_black_level_b_changed(QString bVal);
    void blc_black_level_gb_changed(QString gbVal);
    void blc_black_level_gr_changed(QString grVal);
    void blc_black_level_r_changed(QString rVal);
    void blc_combo_iso_list_changed(int value);
    void slotSetBlcRawDataTable(QString iso,QString rawTag);
    void slotDeleteBlcRawFile();
    void slotSetBlcResult(int* value);
    void slotShowBLCCurve();
    // LSC tab.
    void lsc_load_raw_files_on_clicked();
    void lsc_calibrate_on_clicked();
    void lsc_save_result_on_clicked();
    void lsc_combo_input_list_changed(int idx);
    void lsc_combo_output_list_changed(int idx);
    void lsc_vignetting_changed(QString vig);
    void lsc_combo_max_gain_changed(int index);
    void lsc_image_filter_changed();
    void slotSetLscRawDataTable(QString rawTag);
    void slotDeleteLscRawFile();
    void slotSetLscComboInputList(QString rawTag);
    void slotSetLscComboOutputList(QString rawTag);
    void slotUpdateLscComboInputList(int idx);
    void slotClearLscComboOutputList();
    void slotLscResultReleaseMouseRightButton(QPoint point);
    void slotLscResultSaveCurrentPreview();
    void slotLscResultSaveAllPreview();
    void slotReceiveLscSelectedResult(QVector<bool> vecXmlChoose,QVector<bool> vecCalibChoose);
    // AWB tab.
    void slotSetAwbRawDataTable(QString rawTag);
    void slotReceiveAwbColorInfo(QMap<QString,ColorInfo> infoResult);
    void slotDeleteAwbRawFile();
    void slotInitPointLabelUV();
    void slotInitPointLabelXY();
    void slotSetAwbSaveEnable(bool status);
    void slotInitAwbValue();
    void slotUpdateAwbYuvDisThd();
    void slotUpdateColorPatchDisplay();
    void slotAwbMappingPos(uint8_t u,uint8_t v,int x,int y);
    void slotHidePointTrack();
    void slotResetAwbSimulator();
    void awb_load_raw_files_on_clicked();
    void awb_calibrate_on_clicked();
    void awb_draw_wpc_from_iq_on_clicked();
    void awb_find_chart_on_clicked();
    void awb_save_result_on_clicked();
    void awb_run_simulation_on_clicked();
    void awb_show_exclude_range_on_clicked();
    void awb_adjust_exclude_range_on_clicked();
    void awb_delete_exclude_range_on_clicked();
    void awb_new_exclude_range_uv_on_clicked();
    void awb_new_exclude_range_xy_on_clicked();
    void awb_exclude_range_list_on_changed(int tmp);
    void reset_uv_on_clicked();
    void reset_xy_on_clicked();
    void awb_display_light_on_clicked();
    // CCM tab.
    void ccm_load_raw_files_on_clicked();
    void ccm_combo_show_list_changed(int idx);
    void ccm_find_chart_on_clicked();
    void ccm_calibrate_on_clicked();
    void ccm_save_result_on_clicked();
    void ccm_patch_weight_changed(int row,int col);
    void ccm_combo_result_list_changed(int idx);
    void ccm_saturation_changed(QString sat);
    void ccm_wb_mode_changed(int status);
    void ccm_auto_gain_changed(int status);
    void ccm_dgain_changed(QString str);
    void ccm_wb_r_gain_changed(QString rStr);
    void ccm_wb_b_gain_changed(QString bStr);
    void ccm_combo_isp_gamma_changed(int idx);
    void ccm_target_reference_combo_changed(int index);
    void slotSetCcmRawDataTable(QString rawTag);
    void slotDeleteCcmRawFile();
    void slotSetCcmComboShowList(QString rawTag);
    void slotUpdateCcmComboShowList(int idx);
    void slotSetCcmComboResultList(QString rawTag);
    void slotClearCcmComboResultList();
    void slotSetCcmDoubleTable(int idx);
    void slotSetCcmSaveEnable(bool status);
    void slotReceiveCcmColorInfo(QMap<QString,ColorInfo> infoResult);
    void slotCcmResultMouseRightButton(QPoint point);
    void slotCcmResultErrorMouseRightButton(QPoint point);
    void slotCcmResultSaveCurrentPreview();
    void slotCcmResultSaveAllPreview();
    void slotCcmResultErrorSaveCurrentPreview();
    void slotCcmResultErrorSaveAllPreview();
    void slotReceiveColorReferenceFromCR(QMap<int,cv::Mat> colorref);
    void slotReceiveCcmSelectedResult(QVector<bool> vecXmlChoose,QVector<bool> vecCalibChoose);
    // Bayer NR tab.
    void bnr_load_raw_files_on_clicked();
    void bnr_calibrate_on_clicked();
    void bnr_save_result_on_clicked();
    void slotSetBayerNRTable(QString iso,QString rawTag);
    void slotDeleteBayerNRRawFile();
    // YNR tab.
    void ynr_load_raw_files_on_clicked();
    void ynr_calculate_yuv_on_clicked();
    void ynr_calibrate_on_clicked();
    void ynr_save_result_on_clicked();
    void ynr_bayernr_switch_changed(int status);
    void slotSetYNRTable(QString iso,QString rawTag);
    void slotDeleteYNRRawFile();
    void slotSetYNRCalibrateEnable(bool status);
    void slotShowYMNoiseSigmaCurve();
    // FEC and LDCH tab.
    void fec_load_calibration_images_on_clicked();
    void fec_calibrate_on_clicked();
    void fec_save_on_clicked();
    void fec_combo_input_list_changed(int idx);
    void fec_combo_detect_point_list_changed(QString tag);
    void fec_square_size_changed(QString value);
    void fec_horizontal_number_changed(QString value);
    void fec_vertical_number_changed(QString value);
    void fec_correct_direction_changed();
    void fec_checkboard_number_combo_changed(int index);
    void slotSetFecComboInputList();
    void slotSetFecImageDataTable(QString tag);
    void slotDeleteFecImageFile();
    void slotUpdateFecComboImputList(int idx);
    void slotSetFecComboDetectList(QString tag);
    void slotSetFecButtonEnable(bool status);

protected:
    void closeEvent(QCloseEvent *event) override;
    // A BLC edit left shows the level in use again (a text on its way to a level drops).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction steps, in the order the constructor runs them.
    void initDefaults();
    void initValidators();
    void initBlcChart();
    void initBlcTable();
    // The BLC level edits take only levels in sixteenths, the LSC fall-off whole numbers.
    void initBlcLscFields();
    void initBlcIsoCombo();
    void initLscTable();
    void initCcmTable();
    void initCcmPatchWeightTable();
    // The CCM page's typed settings and tables take only what they can hold.
    void initCcmValidators();
    void initDoubleCcmTable();
    void initIspGammaCombo();
    void initCcmTargetReferenceCombo();
    void initBayerNrTable();
    void initYnrTable();
    void initYnrSigmaChart();
    void initAwbChartState();
    void initAwbTable();
    // AWB white-point charts (CalibrationToolZV62xAwbCharts.cpp).
    void buildPatchSeriesUV();
    void buildPatchSeriesXY();
    void drawUvRegions();
    void drawXyRegions();
    void buildExcludeRanges();
    void drawExcludeRange(int slot);
    void buildTrackSeriesUV();
    void buildTrackSeriesXY();
    void placePointLabels(Chart *chart, QList<QPointF> *points, QLabel *(*labels)[24], QTimer *timer);
    void newExcludeRange(int type);
    // AWB page (CalibrationToolZV62xAwb.cpp). A light role combo of names, showing
    // defaultName (the first light when names lack it; none for an empty defaultName).
    void fillLightRoleCombo(QComboBox *combo, const QStringList &names, const QString &defaultName);
    // AWB working parameters from the IQ (CalibrationToolZV62xAwbIq.cpp): page light i
    // takes block light blockIndexes[i].
    void loadAwbWorkingParamsFromIq(const QVector<int> &blockIndexes);
public:
    // Both charts built anew and empty; exclude slots keep their types and corners.
    void resetAwbWhitePointCharts();
    void showTrackPointUV();
    void showTrackPointXY();
private:
    void initFecTable();
    void initFecBoardNumCombo();
    void initPipelineControlTable();
    void initConnections();

    void initRawFileTable(QTableWidget *table, const QStringList &columns, int headerHeight);

    // Pre-checks of the module operations: each logs message and gives false when its
    // condition does not hold.
    bool needOptions(const char *message);
    bool needIq(const char *message);
    bool needBlcCalibrated(const char *message);
    // Calibrated black levels, or the loaded IQ file's.
    bool needBlackLevels(const char *message);
    // The level typed into a channel's edit, stored at the combo's ISO once the text is
    // a level (or empty: none); a text on its way to one changes nothing.
    void setBlcLevelFromEdit(int channel, const QString &text);
    // The BLC edits at the combo's ISO: each the page's level there, and greyed beneath
    // an empty one what is used in its place (showBlcPlaceholders).
    void showBlcLevels();
    // The greyed texts alone: while the page's levels are in use, the level Save writes
    // at the combo's ISO (the nearest one's where it has none); otherwise the IQ file's
    // ISO-50 level, which the other pages use.
    void showBlcPlaceholders();
    // The folder the LSC previews go to, asked from the user; empty, with the line logged,
    // when none was chosen.
    QString lscPreviewFolder();
    // Writes the record's previews at indices into a folder the user picks, on the worker.
    void saveLscPreviews(const QVector<int> &indices);
    // The file name of the record's preview i: its light and the fall-off of its run.
    QString lscPreviewFileName(int i) const;

    // What the YUV worker runs on: set on the GUI thread before it starts, not while it runs.
    struct YnrYuvJob
    {
        YuvMadeThrough through; // what the configuration took from the IQ file
        std::shared_ptr<SimulatorConfigLock> configLock; // the run's hold on the configuration folder
        QStringList raws;     // every raw, ISO by ISO, in list order
        QStringList simulatorNames; // per raw: the name the simulator reads it under (empty: its own)
        QString configFolder; // the simulator's configuration folder
        QString resultFolder; // where the simulator leaves its output
        qint64 rawBytes = 0;  // the size the raw options give every raw
        qint64 yuvBytes = 0;  // the size the raw options give every YUV
    };
    // What a YUV run made: the raws that got their YUV, of how many.
    struct YnrYuvOutcome
    {
        int made = 0;
        int total = 0;
        QStringList madeYuvs; // the YUV files the run made
    };
    using YnrYuvRun = RunHandOver<YnrYuvJob, YnrYuvOutcome>;
    // Worker routines of the module pages.
    void ynrYuvWorker(const StopToken &stop, YnrYuvRun &run);
    // GUI thread, when the YUV worker has ended: the YUVs it made are noted with what they
    // were made through, Calibrate comes back, and the run's last line (none for a stopped run).
    void finishYnrYuvRun();
    // A YUV file the window's YUV run made: what it was made through, and the file's
    // stamp then (a file written or replaced since is not the one it made).
    struct MadeYuv
    {
        std::shared_ptr<const YuvMadeThrough> through;
        QString stamp;
    };
    // What the YUV at path was made through when the window's YUV run made the file there
    // now; none for any other file.
    std::optional<YuvMadeThrough> madeThroughOf(const QString &yuvPath) const;
    // True when a YUV made through then may still be measured: the IQ file gives the same
    // configuration for its raw size. Otherwise one line saying what changed in the IQ
    // file since ("calculate YUV again").
    bool yuvStillMadeThrough(const YuvMadeThrough &then);
    void awbCalibrationWorker(const StopToken &stop);
    // GUI thread, when the AWB worker has ended: a completed run that is still live makes
    // the page's record and draws it; otherwise nothing of it stays.
    void finishAwbRun();
    // The finder's charts, measured through what through gives per light.
    void receiveAwbColorInfo(const QMap<QString, ColorInfo> &infoResult,
                             const QMap<QString, MeasuredThrough> &through);
    // Empties what the page shows of a result: both charts' points and regions, the
    // display switches' light names and swatches, the threshold tables.
    void clearAwbResultView();
    // The threshold tables' cells take numbers of the block's range only.
    void setUpAwbThresholdTables();
    // A CCM Find Chart's charts (CalibrationToolZV62xCcm.cpp); the latest one sent to a
    // finder, whose answer alone is taken (a Find Chart that opens no finder keeps it).
    struct CcmChartSearch;
    std::shared_ptr<const CcmChartSearch> mCcmChartSearch;
    // The finder's colours for the charts of search: taken, with its images and what they
    // were measured through, when search is still the latest; else a line and nothing changes.
    void receiveCcmColorInfo(const QMap<QString, ColorInfo> &infoResult,
                             const std::shared_ptr<const CcmChartSearch> &search);
    // The light's chart colours, image and what it was measured through go.
    void forgetCcmChart(const QString &light);
    // Asks which lights take ccmReferenceChart as their own reference.
    void promptReferenceReplacement();
    // "Customize...": a new Lab reference editor, from the last custom reference if any
    // (CalibrationToolZV62xCcmReference.cpp).
    void openCcmReferenceEditor();
    // The CCM run on its hand-over's input: each fitted light is posted as it is done and
    // its name sent to the result list; the whole record is the hand-over's result.
    void ccmCalibrationWorker(const StopToken &stop, const std::shared_ptr<struct CcmRunHandOver> &run);
    // Shows the lights the run going on has posted (GUI thread), while it is the page's run.
    void takeCcmLights();
    // GUI thread, when the run's worker has ended: a completed run that is still live
    // makes the page's record; otherwise nothing of it stays. Save back, the run's last line.
    void finishCcmRun();
    // The line refusing Calibrate while a typed setting of the run holds no value it can
    // take (empty when every one does).
    QString ccmSettingsRefusal() const;
    // What the result list, matrix table and previews show: the record, or during a run
    // the lights it has handed over so far.
    const CcmRunRecord &shownCcmRecord() const;
    // Empties the result list, the matrix table and the two result previews.
    void clearCcmResultView();
    // Writes the record's corrected (or colour-error) images, all or the result list's
    // current one, as PNG files named after the run into a folder the user picks.
    void saveCcmPreviews(bool errorImages, bool currentOnly);
    // The FEC && LDCH run on its own copy of the page's photographs and settings; it posts
    // each corner image as it goes, and sends the names for the result list once every
    // photograph is done (slotSetFecComboDetectList takes the corner images then).
    struct FecRunInput;
    struct FecRunItem;
    using FecRunHandOver = RunHandOver<FecRunInput, FecLdchResult, FecRunItem>;
    void fecLdchWorker(const StopToken &stop, FecRunHandOver &run);
    // GUI thread: what the run posted so far, into the page; then, once its worker ended,
    // its record (kept while the run is live) and the buttons back.
    void takeFecRunItems();
    void finishFecRun();
    // The input picture chosen last is decoded on a worker, after the decode still running
    // (the hand-over's run is the choice); when a decode ends, its picture is shown if it
    // is still the choice (null: the error line).
    struct FecPreviewRequest
    {
        QString path;
        cv::Size bound; // the label's size in device pixels
    };
    using FecPreviewHandOver = RunHandOver<FecPreviewRequest, QImage>;
    void startFecPreview(const std::shared_ptr<FecPreviewHandOver> &decode);
    void fecPreviewEnded();
    // The simulator run on its own copies of the raw list and the working folder.
    void simulatorWorker(const StopToken &stop, const QStringList &rawPaths, const QString &workingDirectory,
                         const SimulatorConfigLock *hold);
    // The LSC run over its own copy of the page's raws and settings (CalibrationToolZV62xLscCalib.cpp):
    // each calibrated raw is posted to the hand-over as it is done, and its tag sent to the
    // output list (slotSetLscComboOutputList takes the light then); the record is the
    // hand-over's result, read by finishLscRun once the worker has ended.
    void lscCalibrationWorker(const StopToken &stop, const std::shared_ptr<struct LscRunHandOver> &run);
    // GUI thread: the next light the run handed over into the page, its name in *light
    // (empty when no run handed one). False, with nothing taken, once the run's record was
    // ended or the window closes.
    bool takeLscLightResult(QString *light);
    // GUI thread, when the run's worker has ended: the run's last line and, for a run that
    // ended well, its record; a stopped or ended run keeps nothing. Save back.
    void finishLscRun();
    // Whether another page may read the LSC tables now: not while an LSC run makes them
    // (the refusal is logged with the page's tag, e.g. "AWB"; none for a null page).
    bool lscTablesSettled(const char *page);
    // lscTablesSettled, and shading tables for the raw options' size into *out: the
    // record's when they fit, else the IQ file's of that size (read into lscTables).
    // Without either it logs one line: both sizes when tables of another size are held,
    // else that LSC is to be calibrated first; when not required, having no tables at
    // all gives true with *out empty.
    bool lscTablesReady(const char *page, struct LscShadingTables *out, bool required = true);
    // Whether tables for width x height fit the raw options; else logs both sizes.
    bool lscTablesFitRawOptions(int width, int height);
    // Whether the loaded IQ file lists LSC tables for width x height (nothing logged).
    bool iqListsLscResolution(int width, int height) const;

    void workerFinished(int kind);
    // The resolution (and, with illuminations, the illumination as the file holds it) of
    // each of the IQ file's LSC tables, in order; false, logged, when an entry is incomplete.
    bool lscTableResolutions(QStringList *resolutions, QStringList *illuminations = nullptr);
    // The names of the IQ file's lights in list (in order, each once).
    QStringList iqLightNames(const QString &list) const;
    // The name of every light of list as the IQ file holds it, in order (empty where an
    // entry has none).
    QStringList storedLightNames(const QString &list) const;
    // Every light source of the IQ file's AWB block, however many it holds (none without
    // an IQ file): what page lights pair with by name.
    AwbStoredLights awbStoredLights() const;
    // Logs the refusal of a Save that would rename the stored lights (whole names): why
    // each does not fit a light's name field of fieldChars characters and, with entries,
    // that unticking them drops the light.
    void noteStoredLightsNotHeld(const char *page, const QStringList &lights, int fieldChars,
                                 const char *entries = nullptr);
    // After a Save went through: a line naming the stored lights the new list leaves out and
    // one naming the stored entries left unticked (both gone with the Save).
    void noteRemovedBySave(const char *page, const QStringList &lightsBefore, const QStringList &lightsAfter,
                           const QStringList &unticked, const char *entries);
    // Writes the model to path; written gets the bytes on disk.
    bool writeIqFile(const QString &path, QByteArray *written);
    // The SHA-256 of a file's bytes; empty when it can not be read or is no regular file,
    // with *why (when given) saying why ("it is a named pipe").
    static QByteArray fileDigest(const QString &path, QString *why = nullptr);
    // Every IQ file loaded or saved here stays guarded: its bytes' digest then, by the
    // file's canonical path (a file reached through a linked folder is the same file).
    // loaded: the window loaded it (else it only saved it), which the question names.
    void guardIqFile(const QString &path, const QByteArray &digest, bool loaded);
    // Whether path is a file loaded or saved here whose bytes another program changed since.
    bool changedSinceLoaded(const QString &path) const;
    // The destructor's last step before the form goes: the scratch files, and what takes
    // long to free, handed to a task on the application's pool that starts once the window
    // has gone (nothing of it stays here).
    void leaveLeftovers();
    // Lets data go off the GUI thread (pictures of many megapixels): on the pool, or while
    // the window closes with what it leaves, after it has gone.
    void letGo(std::shared_ptr<void> data);

    Ui::CalibrationToolZV62xClass *ui = nullptr;
    CalibrationToolParam mParam;
    std::unique_ptr<IQModel> mModel;
    std::unique_ptr<JsonParser> mParser;
    WorkerThreads mWorkers;
    bool mCloseWhenIdle = false;
    QHash<QString, QByteArray> mGuardedIqFiles; // canonical path -> digest of the bytes loaded or saved here
    QSet<QString> mLoadedIqFiles;               // the canonical paths of those loaded here
    std::shared_ptr<YnrYuvRun> mYnrYuvRun; // the YUV run going on, till its worker ended
    QHash<QString, MadeYuv> mYnrMadeYuvs;  // the YUVs the window's YUV runs made, by path
    int mIqGeneration = 0;
    int mCcmSelectionGeneration = -1;
    int mLscSelectionGeneration = -1;
    QHash<QString, WrittenFile> mScratchFiles; // absolute path: the file this window wrote there
    std::vector<std::shared_ptr<void>> mLetGoWithWindow; // what letGo took while the window closes
    std::shared_ptr<struct CcmRunHandOver> mCcmRun; // the CCM run going on, till its worker has ended
    CcmRunRecord mCcmRunSoFar; // what the result side shows of the run going on: its lights posted so far
    std::shared_ptr<struct AwbRunHandOver> mAwbRun; // the AWB run going on, till its worker ended
    std::shared_ptr<struct LscRunHandOver> mLscRun;            // the LSC run going on, till its worker ended
    std::shared_ptr<FecRunHandOver> mFecRun;         // the FEC run going on, till its worker ended
    quint64 mFecPreviewChoice = 0;                   // the input picture chosen last: only its decode is shown
    std::shared_ptr<FecPreviewHandOver> mFecPreviewRunning, mFecPreviewWaiting; // the waiting one follows
};
