// The Simulator tab of the calibration window and its "Save Html File" action: the slots
// read their inputs from the widgets and members, SimulatorRuns does the work and the
// log channel shows what happened. The simulator runs and the folder conversions go to
// the window's workers (one of each at a time; the two conversions share one), each on
// copies taken at the click. The runs that read the simulator's configuration hold it
// (SimulatorConfigLock) for as long as they use it, so that no luma YUV calculation
// rewrites it under them.
#include "CalibrationToolZV62x.h"

#include "DialogProvider.h"
#include "SimulatorConfigLock.h"
#include "SimulatorPrograms.h"
#include "SimulatorRuns.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <memory>

namespace {

const QString kReportTitle = QStringLiteral("RIDUV Udovozuzade Zovo");

// The hold of a run of this tab, of the kind holder, on the simulator's configuration in
// the working directory; null, with the line that says why logged, when another run has
// it or it cannot be taken. The line names the kind of run that has it.
std::shared_ptr<SimulatorConfigLock> holdSimulatorConfig(SimulatorConfigLock::Holder holder,
                                                         const std::function<void(const QString &)> &log)
{
    auto hold = std::make_shared<SimulatorConfigLock>(SimulatorRuns::configFolder(QDir::currentPath()), holder);
    switch (hold->status()) {
    case SimulatorConfigLock::Status::Held:
        return hold;
    case SimulatorConfigLock::Status::Busy:
        log(QStringLiteral("->INFO(Simulator): ")
            + SimulatorConfigLock::busyText(holder, hold->holder(), QStringLiteral("another run")));
        break;
    case SimulatorConfigLock::Status::Failed:
        log(QStringLiteral("->ERROR(Simulator): Can not hold the simulator's configuration: ") + hold->errorString());
        break;
    }
    return nullptr;
}

} // namespace

void CalibrationToolZV62x::simulator_pipeline_control_changed(int row, int col)
{
    const int rows = int(sizeof simModuleList / sizeof simModuleList[0]);
    if (row < 0 || row >= rows || col < 1 || col > 3)
        return;
    const QTableWidgetItem *item = ui->tablePipelineControl->item(row, col);
    if (!item)
        return;
    const uint8_t on = item->checkState() == Qt::Checked ? 1 : 0;
    SimModuleEntry &entry = simModuleList[row];
    if (col == 1)
        entry.enable = on;
    else if (col == 2)
        entry.dbgpng = on;
    else
        entry.dbgyuv = on;
}

void CalibrationToolZV62x::simulator_load_raw_file_on_clicked()
{
    if (!needOptions("->INFO(Simulator): Please set raw files options!"))
        return;
    simRawPaths = DialogProvider::instance()->openFileNames(this, QStringLiteral("Pick raw picture"), QStringLiteral("."),
                                                            QStringLiteral("raw(*.raw)"));
    showDebugInfo(simRawPaths.isEmpty() ? QStringLiteral("->INFO(Simulator): No load raw image.")
                                        : QStringLiteral("->INFO(Simulator): Raw file loaded successfully."));
}

void CalibrationToolZV62x::simulator_start_on_clicked()
{
    if (!needIq("->INFO(Simulator): Please load IQ xml at first.")
        || !needOptions("->INFO(Simulator): Please set raw files options!"))
        return;
    if (simRawPaths.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(Simulator): No load raw image."));
        return;
    }
    startSimulatorThread();
}

void CalibrationToolZV62x::startSimulatorThread()
{
    if (mWorkers.isRunning(SimulatorWorker)) {
        startWorker(SimulatorWorker, {}); // logs that the previous run is still going
        return;
    }
    // The run reads the configuration from the converter's start to the last raw.
    std::shared_ptr<SimulatorConfigLock> hold = holdSimulatorConfig(
        SimulatorConfigLock::Holder::SimulatorRun, [this](const QString &line) { showDebugInfo(line); });
    if (!hold)
        return;
    // The worker gets copies taken here: the list may change while it runs.
    const QStringList paths = simRawPaths;
    const QString folder = QDir::currentPath();
    startWorker(SimulatorWorker, [this, paths, folder, hold](const StopToken &stop) mutable {
        // Let go when the run ends, however it ends; a refused start drops it with the routine.
        const std::shared_ptr<SimulatorConfigLock> held = std::move(hold);
        simulatorWorker(stop, paths, folder, held.get());
    });
}

void CalibrationToolZV62x::simulatorWorker(const StopToken &stop, const QStringList &rawPaths,
                                           const QString &workingDirectory, const SimulatorConfigLock *hold)
{
    SimulatorRuns::runSimulatorJob(rawPaths, workingDirectory, stop,
                                   [this](const QString &line) { showDebugInfo(line); }, hold);
}

void CalibrationToolZV62x::simulator_conversion_package_to_raw_on_clicked()
{
    if (!needOptions("->INFO(Simulator): Please set raw files options!"))
        return;
    if (mWorkers.isRunning(SimConversionWorker)) {
        startWorker(SimConversionWorker, {}); // logs that the previous run is still going
        return;
    }
    const QString folder =
        DialogProvider::instance()->existingDirectory(this, QStringLiteral("Select a directory"), QStringLiteral("."));
    if (folder.isEmpty())
        return;
    // The worker converts with the options of the click, whatever is set meanwhile.
    const RawOptions options = rawOptions;
    startWorker(SimConversionWorker, [this, folder, options](const StopToken &stop) {
        SimulatorRuns::convertPackagesInFolder(folder, options.width, options.height, options.bitDepth, stop,
                                               [this](const QString &line) { showDebugInfo(line); });
    });
}

void CalibrationToolZV62x::simulator_conversion_pgm_to_raw_on_clicked()
{
    if (mWorkers.isRunning(SimConversionWorker)) {
        startWorker(SimConversionWorker, {});
        return;
    }
    const QString folder =
        DialogProvider::instance()->existingDirectory(this, QStringLiteral("Select a directory"), QStringLiteral("."));
    if (folder.isEmpty())
        return;
    const int bitDepth = rawOptions.bitDepth;
    startWorker(SimConversionWorker, [this, folder, bitDepth](const StopToken &stop) {
        SimulatorRuns::convertPgmsInFolder(folder, bitDepth, stop, [this](const QString &line) { showDebugInfo(line); });
    });
}

void CalibrationToolZV62x::menu_save_html_file_on_clicked()
{
    if (!needIq("->INFO: Please load IQ xml at first.") || !needOptions("->INFO: Please set raw files options!"))
        return;
    // The two questions pick nothing in the report yet; a cancel ends the action.
    DialogProvider *dialogs = DialogProvider::instance();
    bool ok = false;
    dialogs->getItem(this, kReportTitle, QStringLiteral("Scene Mode"),
                     {QStringLiteral("Normal"), QStringLiteral("HDR"), QStringLiteral("Gray")}, 0, &ok);
    if (!ok)
        return;
    dialogs->getItem(this, kReportTitle, QStringLiteral("Sensor Mode"), {QStringLiteral("Lcg"), QStringLiteral("Hcg")},
                     0, &ok);
    if (!ok)
        return;
    std::shared_ptr<SimulatorConfigLock> hold = holdSimulatorConfig(
        SimulatorConfigLock::Holder::HtmlReport, [this](const QString &line) { showDebugInfo(line); });
    if (!hold)
        return;
    const bool started = SimulatorRuns::startHtmlReport(QDir::currentPath());
    showDebugInfo(started ? QStringLiteral("->INFO: Html saved successfully.")
                          : QStringLiteral("->ERROR: Html save failure!"));
    if (!started)
        return;
    // The converter runs on its own and may outlive the window: the hold lasts its head
    // start, the time every run gives it to read config.dat, whether the window stays or not
    // (the timer belongs to the application, not to the window).
    QTimer::singleShot(SimulatorPrograms::kConverterHeadStartMs, QCoreApplication::instance(), [hold] {});
}
