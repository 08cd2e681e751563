#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class SimulatorConfigLock;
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
// hold: the run's hold on the configuration folder, when it has one. Before the converter
// and before each raw the job asks it whether the folder at its name is still the one
// held; where it is not, the job logs why and ends: the folder at the name is not its own.
int runSimulatorJob(const QStringList &rawPaths, const QString &workingDirectory, const StopToken &stop,
                    const Log &log, const SimulatorConfigLock *hold = nullptr);

// The luma page's YUV of one raw. The simulator ("d2070") leaves its output in
// resultFolder under the name of yuvPath, the raw's YUV beside the raw; the output is
// taken only when the simulator ended well and the output has yuvBytes bytes, and then
// becomes yuvPath. For a raw in resultFolder itself the output is yuvPath from the
// start: the raw's earlier YUV waits under a hidden name meanwhile. Whatever happens,
// the earlier YUV stays as it was unless a new one took its place, and an output that
// was not taken is removed. why gets the reason when no YUV was made (for a simulator
// that failed, the last line of its standard error with it).
// simulatorName: the file name the simulator is to read the raw under, when its own
// name is none it reads (a captured frame's normalised name); the raw is then handed
// over by a link of that name in a HandOverFolder of resultFolder, and its file keeps
// its name. Empty: the raw's own name.
enum class LumaYuv { Made, NotMade, Stopped };
LumaYuv makeLumaYuv(const QString &rawPath, const QString &yuvPath, const QString &configFolder,
                    const QString &resultFolder, qint64 yuvBytes, const StopToken &stop, QString *why,
                    const QString &simulatorName = QString());

// The luma page's "Calculate YUV" run: what its worker was given.
struct LumaYuvJob
{
    QStringList raws;           // every raw, in the order they are made
    QStringList yuvs;           // per raw: where its YUV goes
    QStringList simulatorNames; // per raw: the name the simulator reads it under (empty: its own)
    QString configFolder;       // the simulator's configuration folder
    QString resultFolder;       // where the simulator leaves its output
    qint64 rawBytes = 0;        // the size of every raw
    qint64 yuvBytes = 0;        // the size of every YUV
};

// The luma page's YUV run, in the page's wording ("->INFO(YNR & MFNR): "): removes what a
// killed run left in the result folder, starts the report converter, waits its head
// start, then makes each raw's YUV with makeLumaYuv, logging each raw that gets none and
// the progress of each that does. A stop ends it after the running program was killed.
// hold: the run's hold on the configuration folder. Before the converter and before each
// raw the run asks it whether the folder at its name is still the one held; where it is
// not, the run logs why and ends. Returns the YUVs made, in order.
QStringList runLumaYuvJob(const LumaYuvJob &job, const StopToken &stop, const Log &log,
                          const SimulatorConfigLock *hold);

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
