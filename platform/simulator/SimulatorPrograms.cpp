#include "SimulatorPrograms.h"

#include "StopToken.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace SimulatorPrograms {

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
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForStarted(deadlineMs < 0 ? 30000 : deadlineMs)) {
        result.message = QStringLiteral("%1 did not start: %2").arg(name, process.errorString());
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    if (!stop.waitForProcess(process, deadlineMs)) {
        if (stop.stopRequested()) {
            result.status = RunResult::Stopped;
            result.message = QStringLiteral("%1 was stopped").arg(name);
        } else {
            result.status = RunResult::TimedOut;
            result.message = QStringLiteral("%1 took longer than %2 ms and was ended").arg(name).arg(deadlineMs);
        }
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        result.status = RunResult::Crashed;
        result.message = QStringLiteral("%1 crashed").arg(name);
        return result;
    }
    result.status = RunResult::Finished;
    result.exitCode = process.exitCode();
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
    QProcess process;
    process.setProgram(program);
    process.setArguments({configDat, configHtml, QStringLiteral("-go"), QStringLiteral("14")});
    process.setWorkingDirectory(QDir::currentPath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace SimulatorPrograms
