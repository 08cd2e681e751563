// The AWB page's "Calibrate" and "Save": the run over the measured charts on a
// worker thread, its hand-over to the page, and the save into the IQ's AWB block.

#include "CalibrationToolZV62x.h"
#include "AwbSimulation.h"

#include <QtCharts/QChartView>
using namespace QtCharts;
#include "ui_CalibrationToolZV62x.h"

#include "AwbCalibration.h"
#include "AwbRegions.h"
#include "AwbRunRecord.h"
#include "AwbSaveBlock.h"
#include "Chart.h"
#include "IQModel.h"
#include "MeasuredThroughCheck.h"

#include <QMetaObject>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

// What one calibration run reads: taken on the GUI thread before the worker starts.
struct AwbCalibrationRun
{
    AwbCalibrationInput input;
    AwbStoredLights stored; // the IQ file's light sources as they were at the start
    bool saveWasEnabled = false;
    int rawWidth = 0, rawHeight = 0; // the raw options at the start: the record's raw size
    std::optional<MeasuredThrough> through; // what the run's charts were measured through
};

// Everything the worker computed, handed to the GUI thread in one piece.
struct AwbCalibrationOutput
{
    AwbCalibrationResult result;
    AwbPatchTables tables;
    QList<QPointF> uvPoints[AwbPage::kMaxLights];
    QList<QPointF> xyPoints[AwbPage::kMaxLights];
    QVector<QPointF> uvRegions[AwbPage::kMaxLights];
    QVector<QPointF> xyBig[AwbPage::kMaxLights];
    QVector<QPointF> xyNormal[AwbPage::kMaxLights];
    QVector<QPointF> xySmall[AwbPage::kMaxLights];
};

struct AwbRunHandOver : RunHandOver<AwbCalibrationRun, AwbCalibrationOutput>
{
};

namespace {

QTableWidgetItem *numberItem(float value)
{
    return new QTableWidgetItem(QString::number(value, 'g', 6));
}

void copyPatchTables(const AwbCalibrationResult &r, AwbPatchTables &t)
{
    const int n = std::min(r.lightCount, int(AwbPage::kMaxLights));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < AwbPage::kPatches; ++k) {
            const int e = i * AwbPage::kPatches + k;
            for (int c = 0; c < 3; ++c) {
                t.bgr[i][k][c] = r.patchBgr[e * 3 + c];
                t.yuv[i][k][c] = r.patchYuv[e * 3 + c];
            }
            for (int c = 0; c < 2; ++c) {
                t.uv[i][k][c] = r.patchUv[e * 2 + c];
                t.xyFixed[i][k][c] = r.patchXyFixed[e * 2 + c];
                t.xy[i][k][c] = r.patchXy[e * 2 + c];
            }
        }
}

} // namespace

void CalibrationToolZV62x::awb_calibrate_on_clicked()
{
    const QString refusal = awbCalibrationRefusal(isIqLoaded(), awbColorInfo, awbLightNames,
                                                  ui->comboAWBXyRefLight->currentText(),
                                                  ui->comboAWBXyIgnoreLight->currentText());
    if (!refusal.isEmpty()) {
        showDebugInfo(refusal);
        return;
    }
    if (awbLightNames.size() != awbLightCount) {
        showDebugInfo(QStringLiteral("->Info(AWB): Color chart information does not match: %1 lights for %2 raws.")
                          .arg(awbLightNames.size())
                          .arg(awbLightCount));
        return;
    }
    if (mWorkers.isRunning(AwbCalibWorker)) {
        startWorker(AwbCalibWorker, {}); // logs that the previous run is still going
        return;
    }
    // The charts of one run are measured through the same black levels and tables, and
    // through those in use now: a result of other ones could not be saved.
    const MeasuredThroughCheck charts = checkMeasuredThrough(awbLightNames, awbChartThrough, measuredThroughNow(true));
    if (!charts.holds()) {
        showDebugInfo(measuredThroughRefusal(charts, QStringLiteral("AWB"), MeasuredThroughStage::Charts));
        return;
    }
    const std::optional<MeasuredThrough> through = charts.common;

    auto hand = std::make_shared<AwbRunHandOver>();
    AwbCalibrationRun &run = hand->input;
    run.input.lightNames = awbLightNames;
    run.input.colorInfo = awbChartsInPageOrder(awbColorInfo, awbLightNames);
    run.input.xyRefLight = ui->comboAWBXyRefLight->currentText();
    run.input.xyIgnoreLight = ui->comboAWBXyIgnoreLight->currentText();
    run.input.tempDefaultLight = ui->comboAWBTempDefaultLight->currentText();
    run.input.spatialLight1 = ui->comboAWBSpatialLight1->currentText();
    run.input.spatialLight2 = ui->comboAWBSpatialLight2->currentText();
    run.input.singleColorEstLights[0] = ui->comboAWBSingleColorEstLight1->currentText();
    run.input.singleColorEstLights[1] = ui->comboAWBSingleColorEstLight2->currentText();
    run.input.singleColorEstLights[2] = ui->comboAWBSingleColorEstLight3->currentText();
    run.stored = awbStoredLights();
    run.saveWasEnabled = ui->btnSaveAWBResult->isEnabled();
    run.rawWidth = rawOptions.width;
    run.rawHeight = rawOptions.height;
    run.through = through;
    // Only a run that succeeds makes the page calibrated again: one that fails or is
    // stopped leaves no result of an earlier run for Save to write. What the page shows
    // of the earlier one stays till the run ends.
    awbRecord.end();
    hand->run = awbRecord.beginRun();
    mAwbRun = hand;
    // The charts are worth seeing, but the file can not take the result.
    const QString notSaved = pageBlockMissing("AWB");
    if (!notSaved.isEmpty())
        showDebugInfo(QStringLiteral("->WARNING(AWB): %1: the result can not be saved into this IQ file.").arg(notSaved));
    emit signalSetAwbSaveEnable(false);
    startAwbCalibThread();
}

void CalibrationToolZV62x::awbCalibrationWorker(const StopToken &stop)
{
    // Set before this thread started; the GUI thread reads it again only once it ended.
    AwbRunHandOver *hand = mAwbRun.get();
    if (!hand)
        return;
    const AwbCalibrationRun &run = hand->input;
    AwbCalibrationOutput &out = hand->result;
    out.result = runAwbCalibration(run.input, [this](const QString &line) { showDebugInfo(line); });
    if (!out.result.ok || stop.stopRequested())
        return;

    const int count = std::min(out.result.lightCount, int(AwbPage::kMaxLights));
    copyPatchTables(out.result, out.tables);
    collectPatchPointsUV(out.tables, count, out.uvPoints);
    for (const QString &line : uvRegionsFromIq(run.stored, run.input.lightNames, count, out.uvPoints, out.uvRegions))
        showDebugInfo(line);
    collectPatchPointsXY(out.tables, count, out.xyPoints);
    xyRegionsFromPatches(out.tables, count, out.xyBig, out.xyNormal, out.xySmall);
    if (stop.stopRequested())
        return;
    hand->completed = true;
}

void CalibrationToolZV62x::finishAwbRun()
{
    const std::shared_ptr<AwbRunHandOver> hand = std::move(mAwbRun);
    if (!hand)
        return;
    const AwbCalibrationRun &run = hand->input;
    if (!hand->completed) {
        // Failed (its line is logged) or stopped: the page stays uncalibrated, the save
        // button gets back the state it had. The result this run ended goes from the
        // page, unless something else has ended the run and drawn since.
        if (awbRecord.isLive(hand->run))
            clearAwbResultView();
        emit signalSetAwbSaveEnable(run.saveWasEnabled);
        return;
    }
    // The page takes the run's results only if nothing it measured on changed
    // meanwhile: a row removed, a load, other raw options or another IQ file ended the
    // record the run was to make (and took what the page showed).
    if (!awbRecord.isLive(hand->run) || !isIqLoaded() || awbLightNames != run.input.lightNames) {
        showDebugInfo(
            QStringLiteral("->ERROR(AWB): The lights, the raw options or the IQ file changed during the calibration."));
        if (awbRecord.isLive(hand->run))
            clearAwbResultView();
        emit signalSetAwbSaveEnable(run.saveWasEnabled);
        return;
    }
    const AwbCalibrationOutput &done = hand->result;
    const AwbCalibrationResult &r = done.result;
    const int n = std::min(r.lightCount, int(AwbPage::kMaxLights));
    clearAwbResultView(); // of the earlier result, which this run ended

    // Threshold tables: one row per light, its name in column 0 (not editable: Save
    // writes the run's names).
    QTableWidget *tables[2] = {ui->tableAWBYUV_Dis, ui->tableAWBYUV_Thd};
    for (int i = 0; i < n; ++i) {
        if (tables[0]->rowCount() == i)
            for (QTableWidget *t : tables)
                t->insertRow(i);
        float u[6], th[6];
        awbThresholdsForLight(run.stored, awbLightNames[i], u, th);
        for (int t = 0; t < 2; ++t) {
            auto *name = new QTableWidgetItem(awbLightNames[i]);
            name->setFlags(name->flags() & ~Qt::ItemIsEditable);
            tables[t]->setItem(i, 0, name);
            for (int k = 0; k < 6; ++k)
                tables[t]->setItem(i, k + 1, numberItem(t == 0 ? u[k] : th[k]));
        }
    }
    loadExcludeRangesFromBlock(awbCalibPara, excludeRangeType, excludeRangePoints);

    *awbPatches = done.tables;
    AwbWorkingParams &w = *awbWork;
    for (int i = 0; i < n; ++i) {
        w.rtYuvRegions[i] = r.rtYuvRegions.value(i);
        for (int c = 0; c < 4; ++c)
            w.awbStandardGains[c][i] = r.standardGains[c].value(i);
    }
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) {
            if (r.hasDayGainLow)
                w.awbDayGainLow[i][c] = r.dayGainLow[c];
            if (r.hasDayGainHigh)
                w.awbDayGainHigh[i][c] = r.dayGainHigh[c];
        }
    for (int c = 0; c < 4; ++c) {
        if (r.hasNightGain)
            w.awbNightGain[c] = r.nightGain[c];
        if (r.hasDayGainHigh)
            w.awbTargetGain[c] = r.targetGain[c];
    }
    w.singleColorBlocks.count = r.singleColorBlocks.count;
    std::copy(std::begin(r.singleColorBlocks.index), std::end(r.singleColorBlocks.index), w.singleColorBlocks.index);
    std::copy(std::begin(r.singleColorBlocks.meanC), std::end(r.singleColorBlocks.meanC), w.singleColorBlocks.meanC);
    std::copy(std::begin(r.singleColorBlocks.meanH), std::end(r.singleColorBlocks.meanH), w.singleColorBlocks.meanH);
    w.singleColorLights.count = r.singleColorLights.count;
    std::memcpy(w.singleColorLights.name, r.singleColorLights.name, sizeof w.singleColorLights.name);
    std::copy(std::begin(r.singleColorLights.RGain), std::end(r.singleColorLights.RGain), w.singleColorLights.RGain);
    std::copy(std::begin(r.singleColorLights.BGain), std::end(r.singleColorLights.BGain), w.singleColorLights.BGain);
    std::copy(std::begin(r.rgb2TcsPara), std::end(r.rgb2TcsPara), w.rgb2TcsPara);
    std::copy(std::begin(r.rgb2RotationYuvMat), std::end(r.rgb2RotationYuvMat), w.rgb2RotationYuvMat);
    w.rgb2TcsParaFixed = r.rgb2TcsParaFixed;

    for (int i = 0; i < n; ++i) {
        uvPatchPoints[i] = done.uvPoints[i];
        xyPatchPoints[i] = done.xyPoints[i];
        uvRegionPoints[i] = done.uvRegions[i];
        xyRegionBigPoints[i] = done.xyBig[i];
        xyRegionNormalPoints[i] = done.xyNormal[i];
        xyRegionSmallPoints[i] = done.xySmall[i];
    }
    emit signalInitAwbValue();
    emit signalUpdateAwbYuvDisThd();
    showDebugInfo(QStringLiteral("->INFO(AWB): init uv/xy wpc ok."));
    auto record = std::make_shared<AwbRunRecord>(awbRunRecordFromWorking(
        run.input.lightNames.mid(0, n), run.rawWidth, run.rawHeight, *awbWork, uvRegionPoints, xyRegionBigPoints,
        xyRegionNormalPoints, xyRegionSmallPoints));
    record->through = run.through;
    awbRecord.keep(hand->run, std::move(record));
    emit signalSetAwbSaveEnable(true);
}

void CalibrationToolZV62x::awb_save_result_on_clicked()
{
    if (!isIqLoaded()) {
        showDebugInfo(QStringLiteral("->ERROR(AWB): Please load an IQ file first!"));
        return;
    }
    if (!awbRecord) {
        showDebugInfo(QStringLiteral("->ERROR(AWB): Please calibrate the AWB parameter at first!"));
        return;
    }
    if (saveRefusedForMissingBlock("AWB"))
        return;
    // Everything is written from the record, under its names: the page's lists may
    // have changed since (the record then ended, and Save refused above).
    const std::shared_ptr<const AwbRunRecord> record = awbRecord.shared();
    if (record->through && !stillMeasuredThrough(*record->through, "AWB"))
        return;
    const int count = int(record->lightNames.size());
    if (count > AwbPage::kBlockLights) {
        showDebugInfo(QStringLiteral("->ERROR(AWB): At most 7 lights can be saved."));
        return;
    }
    // The lights as the IQ file names them, every one it holds: none is written back
    // renamed, and those the Save takes out are named once it went through.
    const QString lightList = QStringLiteral("/wb_v21/autoPara/lightSources");
    const AwbStoredLights stored = awbStoredLights();
    const QStringList &lightsBefore = stored.names;
    const QStringList renamed = awbStoredLightsRenamed(lightsBefore, record->lightNames);
    if (!renamed.isEmpty()) {
        noteStoredLightsNotHeld("AWB", renamed, AwbLimits::kNameSize - 1);
        return;
    }
    // The threshold tables' cells, light j in row j: each a number the block holds, or
    // nothing is saved.
    float thresholds[2][AwbPage::kBlockLights][6];
    QTableWidget *const thresholdTables[2] = {ui->tableAWBYUV_Dis, ui->tableAWBYUV_Thd};
    for (int t = 0; t < 2; ++t)
        for (int j = 0; j < count; ++j)
            for (int k = 0; k < 6; ++k) {
                const QTableWidgetItem *cell = thresholdTables[t]->item(j, k + 1);
                float &value = thresholds[t][j][k];
                value = t == 0 ? record->rtYuvRegions[j].thcurve_u[k] : record->rtYuvRegions[j].thcure_th[k];
                if (cell && !awbTableNumber(cell->text(), &value)) {
                    const QString column = (t == 0 ? QStringLiteral("U") : QStringLiteral("Th")) + QString::number(k);
                    showDebugInfo(QStringLiteral("->ERROR(AWB): The %1 table holds \"%2\" in row %3 (%4), column %5: "
                                                 "a number from 0 to 255 is needed.")
                                      .arg(t == 0 ? QStringLiteral("U") : QStringLiteral("Th"), cell->text())
                                      .arg(j + 1)
                                      .arg(record->lightNames[j], column));
                    return;
                }
            }
    // The block is built on a copy: the window's block, the page's region lists and an
    // open simulation window take it only once the file holds it.
    // Each light takes the file's entry of its own name, whole, wherever the file holds it,
    // before the run's values go into it.
    auto block = std::make_unique<AwbV21CalibPara>(awbCalibPara);
    const QStringList namesLines = arrangeAwbBlockLights(record->lightNames, count, stored, *block);

    AwbSaveInput in;
    static_cast<AwbRunRecord &>(in) = *record;
    // What the user edits of the run's result, light j being the record's light j: the
    // threshold tables' rows and the regions on the charts.
    bool uvFromChart[AwbPage::kBlockLights] = {};
    bool xyFromChart[AwbPage::kBlockLights][3] = {};
    bool excludeFromChart[AwbLimits::kExtraRanges] = {};
    for (int j = 0; j < count; ++j) {
        for (int k = 0; k < 6; ++k) {
            in.rtYuvRegions[j].thcurve_u[k] = thresholds[0][j][k];
            in.rtYuvRegions[j].thcure_th[k] = thresholds[1][j][k];
        }
        QVector<QPointF> corners(4);
        if (uvChart && uvChart->getRegionPoints(j, &corners)) {
            in.uvRegions[j] = corners;
            uvFromChart[j] = true;
        }
        QVector<QPointF> *saved[3] = {&in.xyBig[j], &in.xyNormal[j], &in.xySmall[j]};
        for (int r = 0; r < 3; ++r) {
            QVector<QPointF> c(4);
            if (xyChart && xyChart->getRegionPoints(3 * j + r, &c)) {
                *saved[r] = c;
                xyFromChart[j][r] = true;
            }
        }
    }
    for (int k = 0; k < AwbLimits::kExtraRanges; ++k) {
        in.excludeRangeType[k] = excludeRangeType[k];
        Chart *chart = excludeRangeType[k] == 0 ? uvChart : excludeRangeType[k] == 1 ? xyChart : nullptr;
        QVector<QPointF> corners(4);
        excludeFromChart[k] = chart && chart->getExcludeRangePoints(k, &corners);
        in.excludeRangePoints[k] = excludeFromChart[k] ? corners : excludeRangePoints[k];
    }
    assembleAwbBlock(in, *block);
    // No member keeps naming a light the Save takes out.
    const QStringList estimationDropped = dropAwbEstimationLightsNotInBlock(*block);
    if (!estimationDropped.isEmpty() && block->lsUsedForEstimationNum == 0) {
        showDebugInfo(QStringLiteral("->ERROR(AWB): The single color estimation uses only lights this Save takes out "
                                     "(%1): calibrate with one of them or choose kept lights for it.")
                          .arg(estimationDropped.join(QStringLiteral(", "))));
        return;
    }
    const QString firstFramePath = QStringLiteral("/wb_v21/autoExtPara/lightSourceForFirstFrame");
    QString firstFrameBefore;
    const bool hasFirstFrame = mModel->ReadStringValueFromJsonIQ(firstFramePath, firstFrameBefore);
    const QString firstFrame =
        hasFirstFrame ? awbFirstFrameLightAfterSave(firstFrameBefore, stored, *block) : QString();

    const bool saved = saveIqTransaction("AWB", [this, &block, &firstFramePath, &firstFrame, &firstFrameBefore] {
        if (!mModel->WriteAwbToJsonIQ(block.get())) {
            showDebugInfo(QStringLiteral("->ERROR(AWB): Can not write the AWB parameter into the IQ file."));
            return false;
        }
        if (firstFrame != firstFrameBefore && !mModel->WriteStringValueToJsonIQ(firstFramePath, firstFrame)) {
            showDebugInfo(QStringLiteral("->ERROR(AWB): Can not write lightSourceForFirstFrame into the IQ file."));
            return false;
        }
        return true;
    });
    if (!saved)
        return;
    // The block's lights changed only now that the file holds them.
    for (const QString &line : namesLines)
        showDebugInfo(line);
    noteRemovedBySave("AWB", lightsBefore, iqLightNames(lightList), QStringList(), "");
    if (!estimationDropped.isEmpty())
        showDebugInfo(QStringLiteral("->WARNING(AWB): The single color estimation no longer uses the removed %1 %2.")
                          .arg(estimationDropped.size() == 1 ? QStringLiteral("light") : QStringLiteral("lights"),
                               estimationDropped.join(QStringLiteral(", "))));
    if (firstFrame != firstFrameBefore)
        showDebugInfo(QStringLiteral("->WARNING(AWB): lightSourceForFirstFrame named the removed light %1: it names "
                                     "%2 now.")
                          .arg(firstFrameBefore, firstFrame));
    awbCalibPara = *block;
    AwbWorkingParams &w = *awbWork;
    for (int j = 0; j < count; ++j) {
        std::copy(std::begin(in.rtYuvRegions[j].thcurve_u), std::end(in.rtYuvRegions[j].thcurve_u),
                  w.rtYuvRegions[j].thcurve_u);
        std::copy(std::begin(in.rtYuvRegions[j].thcure_th), std::end(in.rtYuvRegions[j].thcure_th),
                  w.rtYuvRegions[j].thcure_th);
        if (uvFromChart[j])
            uvRegionPoints[j] = in.uvRegions[j];
        QVector<QPointF> *xyLists[3] = {&xyRegionBigPoints[j], &xyRegionNormalPoints[j], &xyRegionSmallPoints[j]};
        const QVector<QPointF> *fromSaved[3] = {&in.xyBig[j], &in.xyNormal[j], &in.xySmall[j]};
        for (int r = 0; r < 3; ++r)
            if (xyFromChart[j][r])
                *xyLists[r] = *fromSaved[r];
    }
    for (int k = 0; k < AwbLimits::kExtraRanges; ++k)
        if (excludeFromChart[k])
            excludeRangePoints[k] = in.excludeRangePoints[k];
    // An open simulation window works with the saved block from its next run on.
    if (awbSimulation)
        awbSimulation->setAwbCalibPara(awbCalibPara);
    showDebugInfo(QStringLiteral("->INFO(AWB): Save calibration parameter success!"));
    if (record->through)
        noteLevelsNotInFile(record->through->blackLevels, "AWB");
}

void CalibrationToolZV62x::endAwbRecord()
{
    awbRecord.end();
    // What the page showed of the result goes with it.
    clearAwbResultView();
}
