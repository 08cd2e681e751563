// The LSC page's "Calibrate": the run over the loaded flat fields on a worker thread,
// and the hand-over of each light's tables, gains and preview to the page as it is done.

#include "CalibrationToolZV62x.h"

#include "LscCalibrator.h"
#include "LscRawCalibration.h"
#include "LscRunRecord.h"
#include "RawInput.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"


#include <algorithm>
#include <memory>
#include <mutex>

// What one calibration run reads: taken on the GUI thread before the worker starts.
struct LscCalibrationRun
{
    QStringList paths;  // the page's raws in list order
    QStringList tags;   // their raw tags
    QStringList lights; // their light names (as many as paths)
    LscRawParams params;
    qint64 rawBytes = 0; // the size the raw options give every raw
};

// The previews of the run before, handed to the worker to release: freeing the pictures
// of several 12 MP lights would hold up the GUI thread.
struct LscEarlierPreviews
{
    QVector<cv::Mat> previews;
    QVector<QImage> images;
};

// One calibrated raw on its way from the worker to the GUI thread.
struct LscLightResult
{
    QString light;
    QString tag;
    LscChannelTables tables;
    cv::Mat wbGains;
    cv::Mat preview;
    QImage previewImage; // the preview white-balanced with wbGains, for the output label
};

// What the worker hands to the GUI thread, under the lock; and, on the GUI thread only,
// what the page took of it so far.
struct LscRunShare
{
    std::mutex mutex;
    StopToken stop;                // the run's, set by the worker when it starts
    QVector<LscLightResult> done;  // lights calibrated and not yet taken by the page
    QStringList failedLights;      // lights with a raw that failed
    bool ended = false;            // the worker went through every raw (or was stopped)

    // GUI thread only. The run's result as the page takes it light by light, with the
    // settings and size the run used: the page's record once the run ends well.
    LscRunRecord result;
    bool dropped = false;          // the record was ended while the run went on: keep nothing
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
    const RawOptions options = rawOptions;
    if (options.width < Lsc::kMinRawSide || options.height < Lsc::kMinRawSide) {
        showDebugInfo(QStringLiteral("->ERROR(LSC): The raw size is too small for lens shading!"));
        return;
    }
    if (mWorkers.isRunning(LscCalibWorker)) {
        showDebugInfo(QStringLiteral("->INFO(LSC): The previous run is still in progress."));
        return;
    }
    // The run starts from nothing of the run before, also when that run kept no table
    // (its previews would otherwise come before this run's in the output list).
    auto earlier = std::make_shared<LscEarlierPreviews>();
    lscRecord.reset(); // the record's previews are the ones shown: they go with them
    earlier->previews.swap(lscPreviews);
    lscPreviewLights.clear();
    earlier->images.swap(lscPreviewImages);
    lscWbGains.clear();
    noteNewResults(); // a result selection offered before this run is out of date
    emit signalClearLscComboOutputList();
    showDebugInfo(QStringLiteral("->INFO(LSC): Start calibration."));

    auto run = std::make_shared<LscCalibrationRun>();
    run->paths = lscRawPaths;
    run->tags = lscRawNames;
    run->lights = lscLightNames;
    std::copy(currentBlackLevels, currentBlackLevels + 4, run->params.blackLevels);
    run->params.width = options.width;
    run->params.height = options.height;
    run->params.bayerPattern = options.bayerPattern;
    run->params.bitDepth = options.bitDepth;
    run->params.filter = lscImageFilter;
    run->params.gainLimit = lscGainLimit;
    run->params.vignetting = lscVignetting;
    run->rawBytes = rawFileBytes(options.width, options.height);

    // Save waits for the run's end (finishLscRun gives the button back).
    ui->btnSaveLSCResult->setEnabled(false);
    const std::shared_ptr<const LscCalibrationRun> input = run;
    auto share = std::make_shared<LscRunShare>();
    LscRunRecord &result = share->result;
    result.shading.width = options.width;
    result.shading.height = options.height;
    lscSectorSizes(options.width, options.height, result.shading.sectX, result.shading.sectY);
    result.vignetting = run->params.vignetting;
    result.filter = run->params.filter;
    result.gainLimit = run->params.gainLimit;
    mLscRun = share;
    const bool started = startWorker(LscCalibWorker, [this, input, share, earlier](const StopToken &stop) {
        // Nothing else holds them any more: they go on this thread.
        earlier->previews.clear();
        earlier->images.clear();
        lscCalibrationWorker(stop, input, share);
    });
    if (!started) { // the window is closing
        mLscRun.reset();
        ui->btnSaveLSCResult->setEnabled(true);
    }
}

void CalibrationToolZV62x::lscCalibrationWorker(const StopToken &stop,
                                                const std::shared_ptr<const LscCalibrationRun> &run,
                                                const std::shared_ptr<LscRunShare> &share)
{
    {
        std::lock_guard<std::mutex> lock(share->mutex);
        share->stop = stop;
    }
    const LscRawParams &params = run->params;
    cv::Mat raw(params.height, params.width, CV_16UC1);
    QStringList failedLights; // a light with a raw that failed is not calibrated
    auto fail = [&failedLights](const QString &light) {
        if (!failedLights.contains(light))
            failedLights << light;
    };
    for (int i = 0; i < run->paths.size() && !stop.stopRequested(); ++i) {
        const QString &light = run->lights.at(i);
        const QString refusal = rawFileSizeRefusal(run->paths.at(i), run->rawBytes);
        if (!refusal.isEmpty()) {
            showDebugInfo(QStringLiteral("->ERROR(LSC): ") + refusal);
            fail(light);
            continue;
        }
        if (!readRawFile(run->paths.at(i), raw.ptr<uint16_t>(0), params.width, params.height, params.bitDepth)) {
            showDebugInfo(QStringLiteral("->ERROR(LSC): ") + run->tags.value(i) + QStringLiteral(" read failure."));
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
        LscLightResult done;
        done.light = light;
        done.tag = run->tags.value(i);
        done.tables = result.tables;
        done.wbGains = result.wbGains;
        done.preview = result.preview;
        // Made here, so that showing it costs the GUI thread no more than a copy.
        done.previewImage = lscBalancedDisplayImage(result.preview, result.wbGains);
        {
            std::lock_guard<std::mutex> lock(share->mutex);
            share->done.append(done);
        }
        // The page takes it when its tag arrives, after the lines logged before it.
        emit signalSetLscComboOutputList(done.tag);
    }
    std::lock_guard<std::mutex> lock(share->mutex);
    share->failedLights = failedLights;
    share->ended = true;
}

bool CalibrationToolZV62x::takeLscLightResult(QString *light)
{
    light->clear();
    if (!mLscRun)
        return true;
    if (mLscRun->dropped)
        return false;
    LscLightResult result;
    {
        std::lock_guard<std::mutex> lock(mLscRun->mutex);
        // A stopped run keeps none of its lights, also those done before the stop.
        if (mLscRun->stop.stopRequested())
            return false;
        if (mLscRun->done.isEmpty())
            return true;
        result = mLscRun->done.takeFirst();
    }
    // A later raw of a light replaces its gains: the earlier previews of that light are
    // balanced with the new gains when they are shown.
    if (lscWbGains.contains(result.light))
        for (int k = 0; k < lscPreviewLights.size() && k < lscPreviewImages.size(); ++k)
            if (lscPreviewLights.at(k) == result.light)
                lscPreviewImages[k] = QImage();
    LscRunRecord &run = mLscRun->result;
    run.shading.tables[result.light] = result.tables;
    run.wbGains[result.light] = result.wbGains;
    run.previews.append(result.preview);
    run.previewLights.append(result.light);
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
    const std::shared_ptr<LscRunShare> share = std::move(mLscRun);
    if (!share)
        return;
    if (share->dropped)
        return; // endLscRecord took what the page showed of it
    QStringList failedLights;
    bool complete = false;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(share->mutex);
        failedLights = share->failedLights;
        stopped = share->stop.stopRequested();
        complete = share->ended && !stopped;
    }
    if (!complete) {
        // Stopped, or the worker ended by an exception: nothing of the run stays.
        if (!stopped)
            showDebugInfo(QStringLiteral("->ERROR(LSC): The calibration ended unexpectedly."));
        lscWbGains.clear();
        lscPreviews.clear();
        lscPreviewLights.clear();
        lscPreviewImages.clear();
        emit signalClearLscComboOutputList();
        return;
    }
    // Another raw of a failed light may have given tables: they are not kept either.
    LscRunRecord &result = share->result;
    for (const QString &light : qAsConst(failedLights)) {
        result.shading.tables.remove(light);
        result.wbGains.remove(light);
        lscWbGains.remove(light);
    }
    // The record is the run's whole result: made now, once, from what the run measured.
    if (!result.shading.tables.isEmpty()) {
        lscRecord = std::make_shared<const LscRunRecord>(std::move(result));
        ++shadingVersion;
    }
    if (failedLights.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(LSC): Calibration is successful."));
        return;
    }
    showDebugInfo(QStringLiteral("->ERROR(LSC): Calibration failed for ") + failedLights.join(QStringLiteral(", "))
                  + QLatin1Char('.'));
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
    lscRecord.reset();
    ++shadingVersion;
    // A run still going was measuring what has just changed: it keeps nothing.
    if (mLscRun && !mLscRun->dropped) {
        mLscRun->dropped = true;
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
