#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class StopToken;

// What the Simulator tab does, apart from its widgets: every message goes to `log`, in
// the tab's wording, so that the window only passes its log channel.
namespace SimulatorRuns {

using Log = std::function<void(const QString &line)>;

// The configuration folder the simulator and the report converter read:
// <working directory>/simulator/config.
QString configFolder(const QString &workingDirectory);

// The run of the Simulator tab's worker: makes <working directory>/result, starts the
// report converter on the configuration, waits the converter's head start, then runs
// the simulator ("d2070_simulator") on each raw in turn. A run that fails is logged
// and the next raw follows; a stop ends the job after the running program was killed.
// Returns the number of raws the simulator converted.
int runSimulatorJob(const QStringList &rawPaths, const QString &workingDirectory, const StopToken &stop,
                    const Log &log);

// "Save Html File": starts the report converter on the configuration. True when it started.
bool startHtmlReport(const QString &workingDirectory);

// The conversions of a folder's "*.raw" packed files into folder/result, and of its
// "*.pgm" pictures into folder/<name>.raw, in name order, each file's lines logged as it
// goes. A stop ends the run before the next file (a file that was begun is finished, so
// no output is left half written). Return the number converted.
int convertPackagesInFolder(const QString &folder, int width, int height, int bitDepth, const StopToken &stop,
                            const Log &log);
int convertPgmsInFolder(const QString &folder, int bitDepth, const StopToken &stop, const Log &log);

} // namespace SimulatorRuns
