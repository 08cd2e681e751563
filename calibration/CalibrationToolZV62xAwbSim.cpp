// The AWB page's "AWB Simuation" button: opens the statistics simulation window with
// copies of the page's calibration and raw options, answers each of its runs with the
// black levels and shading tables in use then, and lets the window's cursor move the
// tracking points of the two white-point charts.

#include "CalibrationToolZV62x.h"
#include "AwbSimulation.h"
#include "LscRunRecord.h"

#include <QPointer>

void CalibrationToolZV62x::awb_run_simulation_on_clicked()
{
    if (!needOptions("->INFO(AWB): Please set raw files options!") || !needIq("->ERROR(AWB): Please load an IQ file first!"))
        return;
    if (!awbRecord) {
        showDebugInfo(QStringLiteral("->ERROR(AWB): Please calibrate the AWB parameter at first!"));
        return;
    }

    // The window opens only when its first run could have tables for the raw options' size:
    // none of a run that is still making them, none of another size. Without tables of any
    // size it runs without shading correction.
    LscShadingTables shading;
    if (!lscTablesReady("AWB", &shading, false))
        return;

    showTrackPointUV();
    showTrackPointXY();

    // No parent: the window lives until it is closed. It holds only copies and the source
    // below, and the connections below end with whichever side is destroyed first.
    auto *sim = new AwbSimulation(nullptr);
    sim->setAttribute(Qt::WA_DeleteOnClose);
    awbSimulation = sim;

    sim->setAwbCalibPara(awbCalibPara);
    // Each run corrects its raw with what is in use when it starts; once this window is
    // gone nothing is, and the runs refuse.
    const QPointer<CalibrationToolZV62x> calibration(this);
    sim->setCorrectionSource([calibration](AwbSimCorrection *now) {
        if (!calibration)
            return false;
        now->blackLevels = calibration->blackLevelsInUse();
        return calibration->lscTablesReady("AWB", &now->shading, false);
    });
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
