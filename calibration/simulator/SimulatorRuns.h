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

// The hidden folder of resultFolder in which the luma page hands a raw to the simulator
// under another name: ".yuv-" and six letters, holding the marker file kHandOverMarker
// (text kHandOverMarkerText), which the run holds locked while the folder lives. The
// folder goes with everything in it when this object goes. A run that was killed leaves
// its folder with the marker unlocked: removeLeftHandOverFolders recognises it by that.
constexpr const char *kHandOverMarker = ".luma-hand-over";
constexpr const char *kHandOverMarkerText = "a raw handed to the ISP simulator; removed when its run ends\n";
class HandOverFolder
{
public:
    explicit HandOverFolder(const QString &resultFolder);
    ~HandOverFolder();
    HandOverFolder(const HandOverFolder &) = delete;
    HandOverFolder &operator=(const HandOverFolder &) = delete;

    // False when the folder or its locked marker could not be made (nothing is left then).
    bool isValid() const { return !mPath.isEmpty(); }
    QString path() const { return mPath; }
    QString filePath(const QString &name) const;

private:
    QString mPath;
    int mMarker = -1; // the marker, open and locked while the folder lives
};

// Removes from resultFolder the hand-over folders that killed runs left: a folder (not a
// link) named as a HandOverFolder, holding a marker file (not a link) of exactly the
// marker text, that no live run holds locked. Anything else, a live run's folder
// included, stays. Returns the number removed.
int removeLeftHandOverFolders(const QString &resultFolder);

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
