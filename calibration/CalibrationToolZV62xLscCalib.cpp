// The LSC page's "Calibrate": the run over the loaded flat fields on a worker thread; each
// light's gains and preview are shown as it is done, and the run's record is kept when the
// worker has ended.

#include "CalibrationToolZV62x.h"

#include "CalibMerge.h"
#include "LscCalibrator.h"
#include "LscRawCalibration.h"
#include "LscRunRecord.h"
#include "RawInput.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <utility>

// What one calibration run reads: taken on the GUI thread before the worker starts.
struct LscCalibrationRun
{
    QStringList paths;  // the page's raws in list order
    QStringList tags;   // their raw tags
    QStringList lights; // their light names (as many as paths)
    LscRawParams params;
    qint64 rawBytes = 0; // the size the raw options give every raw
    // The run's record before its first light: raw size, sector sizes, settings and what
    // the run measures through.
    LscRunRecord record;
};

// The previews of the run before, handed to the worker to release: freeing the pictures
// of several 12 MP lights would hold up the GUI thread.
struct LscEarlierPreviews
{
    QVector<cv::Mat> previews;
    QVector<QImage> images;
};

// One calibrated raw, posted by the worker for the page to show as it is done.
struct LscLightResult
{
    QString light;
    QString tag;
    cv::Mat wbGains;
    cv::Mat preview;
    QImage previewImage; // the preview white-balanced with wbGains, for the output label
};

// What the run ends with: its record (every light it calibrated, a failed light taken
// out), the lights that failed, and whether it was stopped.
struct LscRunOutcome
{
    LscRunRecord record;
    QStringList failedLights;
    bool stopped = false;
};

struct LscRunHandOver : RunHandOver<LscCalibrationRun, LscRunOutcome, LscLightResult>
{
    // GUI thread only: lights taken from the hand-over and not yet shown (one is shown
    // per output-list signal, after the lines logged before it).
    QVector<LscLightResult> pending;
};

void CalibrationToolZV62x::lsc_calibrate_on_clicked()
{
    if (!needBlackLevels("->INFO(LSC): Please calibrate the BLC parameter!")
        || !needIq("->INFO(LSC): Please load IQ file at first."))
        return;
    if (lscRawPaths.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(LSC): Please import the raw files at first!"));
        return;
    }
    if (lscRawPaths.size() != lscLightNames.size()) {
        showDebugInfo(QStringLiteral("->ERROR(LSC): Light source information anomaly!"));
        return;
    }
    // A light the IQ file cannot name is not calibrated: its Save could only refuse.
    for (int i = 0; i < lscLightNames.size(); ++i)
        if (!CalibMerge::fitsIqText(lscLightNames.at(i))) {
            showDebugInfo(QStringLiteral("->ERROR(LSC): The light name %1 of the raw %2 has characters the IQ file "
                                         "cannot hold (Latin-1 only).")
                              .arg(lscLightNames.at(i), QFileInfo(lscRawPaths.at(i)).fileName()));
            return;
        }
    if (lscVignetting < 0) {
        showDebugInfo(QStringLiteral("->INFO(LSC): Please enter the light fall off (0 - 100 %)!"));
        return;
    }
    const RawOptions options = rawOptions;
    if (options.width < Lsc::kMinRawSide || options.height < Lsc::kMinRawSide) {
        showDebugInfo(QStringLiteral("->ERROR(LSC): The raw size is too small for lens shading!"));
        return;
    }
    // A light whose new table name would not fit the IQ file is not calibrated either: its
    // Save could only refuse.
    const int nameLimit = CalibMerge::lscLightNameLimit(options.width, options.height, lscVignetting);
    for (int i = 0; i < lscLightNames.size(); ++i)
        if (lscLightNames.at(i).toLatin1().size() > nameLimit) {
            showDebugInfo(QStringLiteral("->ERROR(LSC): The light name %1 of the raw %2 is too long: the tables of "
                                         "%3x%4 at light fall off %5 take light names of at most %6 characters.")
                              .arg(lscLightNames.at(i), QFileInfo(lscRawPaths.at(i)).fileName())
                              .arg(options.width)
                              .arg(options.height)
                              .arg(lscVignetting)
                              .arg(nameLimit));
            return;
        }
    if (mWorkers.isRunning(LscCalibWorker)) {
        showDebugInfo(QStringLiteral("->INFO(LSC): The previous run is still in progress."));
        return;
    }
    auto run = std::make_shared<LscRunHandOver>();
    LscCalibrationRun &input = run->input;
    auto earlier = std::make_shared<LscEarlierPreviews>();
    // The run starts from nothing of the run before, also when that run kept no table
    // (its previews would otherwise come before this run's in the output list). A record
    // whose tables were in use goes: the shading tables in use change.
    if (lscRecord)
        ++shadingVersion;
    lscRecord.end(); // the record's previews are the ones shown: they go with them
    earlier->previews.swap(lscPreviews);
    lscPreviewLights.clear();
    earlier->images.swap(lscPreviewImages);
    lscWbGains.clear();
    noteNewResults(); // a result selection offered before this run is out of date
    emit signalClearLscComboOutputList();
    showDebugInfo(QStringLiteral("->INFO(LSC): Start calibration."));

    input.paths = lscRawPaths;
    input.tags = lscRawNames;
    input.lights = lscLightNames;
    LscRunRecord &record = input.record;
    // The levels the run subtracts are the ones its record keeps: one value.
    record.through = measuredThroughNow(false);
    std::copy(record.through.blackLevels.levels.begin(), record.through.blackLevels.levels.end(),
              input.params.blackLevels);
    input.params.width = options.width;
    input.params.height = options.height;
    input.params.bayerPattern = options.bayerPattern;
    input.params.bitDepth = options.bitDepth;
    input.params.filter = lscImageFilter;
    input.params.gainLimit = lscGainLimit;
    input.params.vignetting = lscVignetting;
    input.rawBytes = rawFileBytes(options.width, options.height);
    record.shading.width = options.width;
    record.shading.height = options.height;
    lscSectorSizes(options.width, options.height, record.shading.sectX, record.shading.sectY);
    record.vignetting = input.params.vignetting;
    record.filter = input.params.filter;
    record.gainLimit = input.params.gainLimit;
    run->run = lscRecord.beginRun();

    // Save waits for the run's end (finishLscRun gives the button back).
    ui->btnSaveLSCResult->setEnabled(false);
    mLscRun = run;
    const bool started = startWorker(LscCalibWorker, [this, run, earlier](const StopToken &stop) {
        // Nothing else holds them any more: they go on this thread.
        earlier->previews.clear();
        earlier->images.clear();
        lscCalibrationWorker(stop, run);
    });
    if (!started) { // the window is closing
        mLscRun.reset();
        ui->btnSaveLSCResult->setEnabled(true);
    }
}

void CalibrationToolZV62x::lscCalibrationWorker(const StopToken &stop, const std::shared_ptr<LscRunHandOver> &run)
{
    const LscCalibrationRun &in = run->input;
    const LscRawParams &params = in.params;
    LscRunOutcome &outcome = run->result;
    outcome.record = in.record;
    LscRunRecord &record = outcome.record;
    cv::Mat raw(params.height, params.width, CV_16UC1);
    QStringList &failedLights = outcome.failedLights; // a light with a raw that failed is not calibrated
    auto fail = [&failedLights](const QString &light) {
        if (!failedLights.contains(light))
            failedLights << light;
    };
    for (int i = 0; i < in.paths.size() && !stop.stopRequested(); ++i) {
        const QString &light = in.lights.at(i);
        const QString refusal = rawFileSizeRefusal(in.paths.at(i), in.rawBytes);
        if (!refusal.isEmpty()) {
            showDebugInfo(QStringLiteral("->ERROR(LSC): ") + refusal);
            fail(light);
            continue;
        }
        if (!readRawFile(in.paths.at(i), raw.ptr<uint16_t>(0), params.width, params.height, params.bitDepth)) {
            showDebugInfo(QStringLiteral("->ERROR(LSC): ") + in.tags.value(i) + QStringLiteral(" read failure."));
            fail(light);
            continue;
        }
        LscRawResult result;
        QString error;
        if (!calibrateLscRaw(raw, params, &result, &error)) {
            showDebugInfo(error);
            fail(light);
            continue;
        }
        // A later raw of a light replaces the earlier one's tables and gains.
        record.shading.tables[light] = result.tables;
        record.wbGains[light] = result.wbGains;
        record.previews.append(result.preview);
        record.previewLights.append(light);
        if (stop.stopRequested())
            break; // nothing more is shown of a stopped run
        LscLightResult done;
        done.light = light;
        done.tag = in.tags.value(i);
        done.wbGains = result.wbGains;
        done.preview = result.preview;
        // Made here, so that showing it costs the GUI thread no more than a copy.
        done.previewImage = lscBalancedDisplayImage(result.preview, result.wbGains);
        run->post(done);
        // The page takes it when its tag arrives, after the lines logged before it.
        emit signalSetLscComboOutputList(done.tag);
    }
    // Another raw of a failed light may have given tables: they are not kept either.
    for (const QString &light : qAsConst(failedLights)) {
        record.shading.tables.remove(light);
        record.wbGains.remove(light);
    }
    outcome.stopped = stop.stopRequested();
    run->completed = !outcome.stopped;
}

bool CalibrationToolZV62x::takeLscLightResult(QString *light)
{
    light->clear();
    if (!mLscRun)
        return true;
    // A run ended (its record was, or the window closes) shows none of its lights.
    if (!lscRecord.isLive(mLscRun->run) || mCloseWhenIdle)
        return false;
    mLscRun->pending += mLscRun->take();
    if (mLscRun->pending.isEmpty())
        return true;
    const LscLightResult result = mLscRun->pending.takeFirst();
    // A later raw of a light replaces its gains: the earlier previews of that light are
    // balanced with the new gains when they are shown.
    if (lscWbGains.contains(result.light))
        for (int k = 0; k < lscPreviewLights.size() && k < lscPreviewImages.size(); ++k)
            if (lscPreviewLights.at(k) == result.light)
                lscPreviewImages[k] = QImage();
    lscWbGains[result.light] = result.wbGains;
    lscPreviews.append(result.preview);
    lscPreviewLights.append(result.light);
    lscPreviewImages.append(result.previewImage);
    *light = result.light;
    return true;
}

void CalibrationToolZV62x::finishLscRun()
{
    ui->btnSaveLSCResult->setEnabled(true); // the run is over: Save may write its result
    std::shared_ptr<LscRunHandOver> run = std::move(mLscRun);
    if (!run)
        return;
    // What is not kept of the run (a stopped run's previews, pictures of many megapixels)
    // goes off this thread.
    const auto release = qScopeGuard([this, &run] { letGo(std::move(run)); });
    if (!lscRecord.isLive(run->run))
        return; // endLscRecord took what the page showed of it
    LscRunOutcome &outcome = run->result;
    if (!run->completed) {
        // Stopped, or the worker ended by an exception: nothing of the run stays.
        if (!outcome.stopped)
            showDebugInfo(QStringLiteral("->ERROR(LSC): The calibration ended unexpectedly."));
        lscWbGains.clear();
        letGo(std::make_shared<QVector<cv::Mat>>(std::exchange(lscPreviews, {})));
        lscPreviewLights.clear();
        letGo(std::make_shared<QVector<QImage>>(std::exchange(lscPreviewImages, {})));
        emit signalClearLscComboOutputList();
        return;
    }
    for (const QString &light : qAsConst(outcome.failedLights))
        lscWbGains.remove(light);
    // The record is the run's whole result: made now, once, from what the run measured.
    if (!outcome.record.shading.tables.isEmpty()
        && lscRecord.keep(run->run, std::make_shared<const LscRunRecord>(std::move(outcome.record))))
        ++shadingVersion;
    if (outcome.failedLights.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(LSC): Calibration is successful."));
        return;
    }
    showDebugInfo(QStringLiteral("->ERROR(LSC): Calibration failed for ")
                  + outcome.failedLights.join(QStringLiteral(", ")) + QLatin1Char('.'));
}

bool CalibrationToolZV62x::lscTablesSettled(const char *page)
{
    if (!mWorkers.isRunning(LscCalibWorker))
        return true;
    const QString tag = page ? QStringLiteral("(%1)").arg(QLatin1String(page)) : QString();
    showDebugInfo(QStringLiteral("->INFO%1: The LSC calibration is still in progress.").arg(tag));
    return false;
}

bool CalibrationToolZV62x::lscTablesFitRawOptions(int width, int height)
{
    if (width == rawOptions.width && height == rawOptions.height)
        return true;
    showDebugInfo(QStringLiteral("->ERROR(LSC): The LSC tables are for %1x%2 raws, the raw options are %3x%4.")
                      .arg(width)
                      .arg(height)
                      .arg(rawOptions.width)
                      .arg(rawOptions.height));
    return false;
}

bool CalibrationToolZV62x::lscTablesReady(const char *page, LscShadingTables *out, bool required)
{
    *out = LscShadingTables();
    if (!lscTablesSettled(page))
        return false;
    const int width = rawOptions.width;
    const int height = rawOptions.height;
    if (lscRecord && lscRecord->shading.fits(width, height)) {
        *out = lscRecord->shading;
        return true;
    }
    // Tables of another size that are held: named if none fit.
    int heldWidth = 0;
    int heldHeight = 0;
    if (lscRecord && !lscRecord->shading.tables.isEmpty()) {
        heldWidth = lscRecord->shading.width;
        heldHeight = lscRecord->shading.height;
    } else if (!lscTables.isEmpty()) {
        heldWidth = lscTablesWidth;
        heldHeight = lscTablesHeight;
    }
    const bool iqFits = !lscTables.isEmpty() && lscTablesWidth == width && lscTablesHeight == height;
    // The file is read only for a size it has tables for: else the refusal below is the one
    // line. (A search that needs tables, with none held, reads it anyway: the reader says why
    // it has none.)
    const bool readable = iqListsLscResolution(width, height) || (required && heldWidth == 0 && heldHeight == 0);
    if (iqFits || (readable && readLscFromIq() && !lscTables.isEmpty())) {
        out->width = lscTablesWidth;
        out->height = lscTablesHeight;
        std::copy(lscSectX, lscSectX + Lsc::kSectors, out->sectX);
        std::copy(lscSectY, lscSectY + Lsc::kSectors, out->sectY);
        out->tables = lscTables;
        return true;
    }
    if (heldWidth > 0 || heldHeight > 0) {
        lscTablesFitRawOptions(heldWidth, heldHeight);
        return false;
    }
    if (!required)
        return true;
    showDebugInfo(QStringLiteral("->INFO(%1): Please calibrate lsc at first!").arg(QLatin1String(page)));
    return false;
}

void CalibrationToolZV62x::endLscRecord()
{
    const bool running = mLscRun && lscRecord.isLive(mLscRun->run);
    // The record's tables were the ones in use: the IQ file's are now. Without a record
    // the tables in use stay what they were.
    if (lscRecord)
        ++shadingVersion;
    lscRecord.end();
    // A run still going was measuring what has just changed: it keeps nothing.
    if (running) {
        mWorkers.requestStop(LscCalibWorker);
        showDebugInfo(QStringLiteral("->INFO(LSC): The calibration is stopped: its raws or options changed."));
    }
    // The previews shown were the record's (or the run's).
    lscWbGains.clear();
    lscPreviews.clear();
    lscPreviewLights.clear();
    lscPreviewImages.clear();
    emit signalClearLscComboOutputList();
    ui->showOutputImage->clear();
}
