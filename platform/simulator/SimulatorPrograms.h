#pragma once

#include <QString>
#include <QStringList>

class StopToken;

// Our ISP simulator and report converter as child processes. The programs sit in the
// folder "simulator" beside the running program (the environment variable
// TONVIX_SIMULATOR_DIR names another folder, for tests); they are looked up there and
// never in the working directory. The simulator writes into <working directory>/result.
namespace SimulatorPrograms {

// A simulator run that takes longer than this is killed.
constexpr int kSimulatorDeadlineMs = 300 * 1000;
// What the callers wait after starting the converter before they run the simulator.
constexpr int kConverterHeadStartMs = 500;

constexpr const char *kSimulatorName = "zorvik_isp_simulator.exe";
constexpr const char *kConverterName = "html_parser_proj.exe";

QString programFolder();
QString simulatorProgram();
QString reportConverterProgram();

struct RunResult
{
    enum Status { Finished, NotStarted, TimedOut, Stopped, Crashed } status = NotStarted;
    int exitCode = -1; // the program's exit code when Finished
    QString message;   // for the log when not Finished
    QString errorLine; // the last line the program wrote to its standard error (empty: none)
    bool ok() const { return status == Finished && exitCode == 0; }
};

// Runs one program and waits for it, at most deadlineMs or until the stop token says
// stop; a program still running then is killed with everything it started (it runs in a
// process group of its own, which is killed whole, and it is signalled itself as well,
// should it have left that group) and reaped. A program that ends, well or not, ends
// what it left running in its group with it: when this returns, nothing of the run is
// left in its group. A program ended by a signal is Crashed. The child's working directory is the
// given one (empty: ours). Its standard output is ours; its standard error goes to ours
// too, and its last line is kept in the result.
RunResult runProgram(const QString &program, const QStringList &arguments, const StopToken &stop, int deadlineMs,
                     const QString &workingDirectory = QString());

// The simulator with its arguments (raw path, configuration folder, "-s", mode).
RunResult runSimulator(const QStringList &arguments, const StopToken &stop, int deadlineMs = kSimulatorDeadlineMs);
QStringList simulatorArguments(const QString &rawPath, const QString &configFolder, const QString &mode);

// Starts the converter detached on configDat, writing configHtml, in a session of its
// own; a thread waits for its end, so it leaves no zombie. True when it started.
bool startReportConverter(const QString &configDat, const QString &configHtml);

} // namespace SimulatorPrograms
