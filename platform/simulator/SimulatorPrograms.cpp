#include "SimulatorPrograms.h"

#include "StopToken.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace SimulatorPrograms {

namespace {

// What is kept of a program's standard error: its end, enough for the last lines.
constexpr int kErrorTailBytes = 4096;
// How often a waiting run looks at the stop token and the deadline.
constexpr int kProcessPollMs = 20;
// How long a killed program is given to be reaped.
constexpr int kKillReapMs = 2000;

// The last line of text that holds more than blanks, without its line end.
QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        if (!line.isEmpty())
            return QString::fromLocal8Bit(line);
    }
    return QString();
}

// A program and its arguments as the exec takes them, built before the spawn: the child
// allocates nothing before its exec.
class CommandLine
{
public:
    CommandLine(const QString &program, const QStringList &arguments)
    {
        mStrings.reserve(size_t(arguments.size()) + 1);
        mStrings.push_back(QFile::encodeName(program));
        for (const QString &argument : arguments)
            mStrings.push_back(argument.toLocal8Bit());
        mArgv.reserve(mStrings.size() + 1);
        for (QByteArray &string : mStrings)
            mArgv.push_back(string.data());
        mArgv.push_back(nullptr);
    }
    char *const *argv() { return mArgv.data(); }

private:
    std::vector<QByteArray> mStrings;
    std::vector<char *> mArgv;
};

// Spawns program, with the file actions given and the working folder added to them, its
// signal mask cleared and SIGPIPE at its default (SIGHUP too for a program in a session of
// its own), in a process group of its own whose id is its process id (a session of its
// own makes one too): whatever it starts can be ended with it. 0, or the error number of
// the spawn: glibc reports a failed exec, or a failed file action, as the result.
int spawn(const QString &program, const QStringList &arguments, const QString &workingDirectory,
          posix_spawn_file_actions_t *actions, bool ownSession, pid_t *pid)
{
    CommandLine command(program, arguments);
    char *const *argv = command.argv();
    const QByteArray folder = QFile::encodeName(workingDirectory);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(actions, folder.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (ownSession)
        sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, (ownSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP)
                                              | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int spawned = ::posix_spawn(pid, argv[0], actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

// Waits for the end of the child pid on a thread of its own, so that it leaves no zombie;
// the thread touches nothing but the process id.
void reapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Starts a program in a session of its own, with its input and output on /dev/null. It is
// started with posix_spawn, as runProgram starts its programs: a fork would copy the page
// tables of the whole calling program (gigabytes under the sanitizers) for a child that
// only execs, and the spawned child makes no allocation before its exec (it is called from
// worker threads, where an allocator lock another thread held at a fork would never be
// released in a forked child). The program may outlive us; while we live, a thread of its
// own waits for its end so that it leaves no zombie. True once the program's exec succeeded.
bool startDetachedProgram(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t pid = -1;
    const int spawned = spawn(program, arguments, workingDirectory, &actions, true, &pid);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    reapLater(pid);
    return true;
}

} // namespace

QString programFolder()
{
    const QByteArray overridden = qgetenv("TONVIX_SIMULATOR_DIR");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("simulator"));
}

QString simulatorProgram()
{
    return QDir(programFolder()).filePath(QLatin1String(kSimulatorName));
}

QString reportConverterProgram()
{
    return QDir(programFolder()).filePath(QLatin1String(kConverterName));
}

QStringList simulatorArguments(const QString &rawPath, const QString &configFolder, const QString &mode)
{
    return {rawPath, configFolder, QStringLiteral("-s"), mode};
}

RunResult runProgram(const QString &program, const QStringList &arguments, const StopToken &stop, int deadlineMs,
                     const QString &workingDirectory)
{
    RunResult result;
    const QString name = QFileInfo(program).fileName();
    if (!QFileInfo(program).isExecutable()) {
        result.message = QStringLiteral("%1 is missing or not executable").arg(program);
        return result;
    }
    // Started with posix_spawn rather than QProcess: QProcess forks, and a fork copies the
    // page tables of the whole calling program (gigabytes under the sanitizers) only for
    // the child to drop them at its exec, and leaves the program's every page to be copied
    // again on its next write. posix_spawn shares the memory till the exec.
    // The child's standard output is ours; its standard error comes through a pipe.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        result.message = QStringLiteral("%1 did not start: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    pid_t pid = -1;
    const int spawned = spawn(program, arguments, workingDirectory, &actions, false, &pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        result.message = QStringLiteral("%1 did not start: %2").arg(name, QString::fromLocal8Bit(std::strerror(spawned)));
        return result;
    }

    // The standard error passes through to ours as it comes; only its tail is kept, so a
    // program that writes much holds no more than that.
    QByteArray errorTail;
    int errorFd = errorPipe[0];
    // Reads what came within waitMs; false when nothing did.
    const auto readErrors = [&errorTail, &errorFd](int waitMs) {
        if (errorFd < 0)
            return false;
        pollfd entry{errorFd, POLLIN, 0};
        if (::poll(&entry, 1, waitMs) <= 0)
            return false;
        char chunk[4096];
        const ssize_t got = ::read(errorFd, chunk, sizeof chunk);
        if (got > 0) {
            std::fwrite(chunk, 1, size_t(got), stderr);
            errorTail = (errorTail + QByteArray(chunk, int(got))).right(kErrorTailBytes);
            return true;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            ::close(errorFd); // the end of its standard error (of every process that had it)
            errorFd = -1;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    bool ended = false;
    bool ours = true; // the child is still ours to wait for: its process group is its own
    for (;;) {
        // Its end is seen before it is reaped: till then it keeps its process id and its
        // group's id its own, and whatever it left running in its group is ended with it
        // (a run that is done has nothing of its own still running), then it is reaped.
        siginfo_t info;
        info.si_pid = 0;
        const int seen = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (seen == 0 && info.si_pid == pid) {
            ::kill(-pid, SIGKILL);
            pid_t waited;
            while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            ended = waited == pid;
            ours = false;
            break;
        }
        if (seen < 0 && errno != EINTR) {
            ours = false; // not ours to wait for (another part of the program reaped it)
            break;
        }
        if (stop.stopRequested())
            break;
        int slice = kProcessPollMs;
        if (deadlineMs >= 0) {
            const qint64 left = deadlineMs - clock.elapsed();
            if (left <= 0)
                break;
            slice = int(std::min<qint64>(slice, left));
        }
        if (errorFd >= 0)
            readErrors(slice);
        else
            stop.sleepFor(slice);
    }
    if (!ended) {
        // Stopped or out of time: the program and everything it started in its process
        // group are killed, and the program is reaped within a deadline of its own; one
        // that is not reaped by then is waited for on a thread of its own. The group's id
        // is the program's while it is not reaped, so no other group can have it. The
        // program is signalled by its own id too: it may have left its group for another.
        if (ours) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            QElapsedTimer reap;
            reap.start();
            pid_t reaped = 0;
            const auto notYet = [&reaped] { return reaped == 0 || (reaped < 0 && errno == EINTR); };
            while ((reaped = ::waitpid(pid, &status, WNOHANG)), notYet() && reap.elapsed() < kKillReapMs)
                ::usleep(1000);
            if (notYet())
                reapLater(pid);
        }
        if (errorFd >= 0)
            ::close(errorFd);
        if (stop.stopRequested()) {
            result.status = RunResult::Stopped;
            result.message = QStringLiteral("%1 was stopped").arg(name);
        } else {
            result.status = RunResult::TimedOut;
            result.message = QStringLiteral("%1 took longer than %2 ms and was ended").arg(name).arg(deadlineMs);
        }
        return result;
    }
    // What it wrote before it ended; a process it left behind holding the pipe is not waited for.
    while (readErrors(0)) {
    }
    if (errorFd >= 0)
        ::close(errorFd);
    result.errorLine = lastLine(errorTail);
    if (!WIFEXITED(status)) {
        result.status = RunResult::Crashed;
        result.message = QStringLiteral("%1 crashed").arg(name);
        return result;
    }
    result.status = RunResult::Finished;
    result.exitCode = WEXITSTATUS(status);
    if (result.exitCode != 0)
        result.message = QStringLiteral("%1 ended with code %2").arg(name).arg(result.exitCode);
    return result;
}

RunResult runSimulator(const QStringList &arguments, const StopToken &stop, int deadlineMs)
{
    return runProgram(simulatorProgram(), arguments, stop, deadlineMs, QDir::currentPath());
}

bool startReportConverter(const QString &configDat, const QString &configHtml)
{
    const QString program = reportConverterProgram();
    if (!QFileInfo(program).isExecutable())
        return false;
    // Detached, with no handle on our input or output: it may outlive us.
    return startDetachedProgram(program, {configDat, configHtml, QStringLiteral("-go"), QStringLiteral("14")},
                                QDir::currentPath());
}

} // namespace SimulatorPrograms
