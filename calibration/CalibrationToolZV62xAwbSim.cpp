// The AWB page's "AWB Simuation" button: opens the statistics simulation window with
// copies of the page's calibration, black levels, shading tables and raw options, and
// lets the window's cursor move the tracking points of the two white-point charts.

#include "CalibrationToolZV62x.h"
#include "AwbSimulation.h"
#include "LscRunRecord.h"

void CalibrationToolZV62x::awb_run_simulation_on_clicked()
{
    if (!needOptions("->INFO(AWB): Please set raw files options!") || !needIq("->ERROR(AWB): Please load an IQ file first!"))
        return;
    if (!awbRecord) {
        showDebugInfo(QStringLiteral("->ERROR(AWB): Please calibrate the AWB parameter at first!"));
        return;
    }

    // The window takes a copy of the tables for the raw options' size: none of a run that
    // is still making them, none of another size. Without tables of any size it runs
    // without shading correction.
    LscShadingTables shading;
    if (!lscTablesReady("AWB", &shading, false))
        return;

    showTrackPointUV();
    showTrackPointXY();

    // No parent: the window lives until it is closed. It holds only copies, and the
    // connections below end with whichever side is destroyed first.
    auto *sim = new AwbSimulation(nullptr);
    sim->setAttribute(Qt::WA_DeleteOnClose);
    awbSimulation = sim;

    sim->setAwbCalibPara(awbCalibPara, blackLevelsInUse().levels.data());
    if (!shading.tables.isEmpty())
        sim->setLscTables(shading.tables, shading.sectX, shading.sectY);
    sim->setRawOptions(rawOptions.width, rawOptions.height, rawOptions.bitDepth, rawOptions.bayerPattern);

    connect(sim, &AwbSimulation::signalAwbMappingPos, this, &CalibrationToolZV62x::slotAwbMappingPos);
    connect(sim, &AwbSimulation::signalSendDebugInfo, this, &CalibrationToolZV62x::slotDebugInfo);
    connect(sim, &QObject::destroyed, this, &CalibrationToolZV62x::slotHidePointTrack);
    connect(sim, &QObject::destroyed, this, &CalibrationToolZV62x::slotResetAwbSimulator);

    sim->show();
}

void CalibrationToolZV62x::slotResetAwbSimulator()
{
    awbSimulation = nullptr;
}
