#include "SimulatorRuns.h"

#include "RawConversions.h"
#include "SimulatorPrograms.h"
#include "StopToken.h"

#include <QDir>
#include <QFileInfo>

namespace SimulatorRuns {

namespace {

QStringList filesOf(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Readable, QDir::Name);
}

} // namespace

QString configFolder(const QString &workingDirectory)
{
    return QDir(workingDirectory).filePath(QStringLiteral("simulator/config"));
}

int runSimulatorJob(const QStringList &rawPaths, const QString &workingDirectory, const StopToken &stop,
                    const Log &log)
{
    const QString result = QDir(workingDirectory).filePath(QStringLiteral("result"));
    if (!QDir().mkpath(result))
        log(QStringLiteral("->ERROR(Simulator): Can not create the folder %1").arg(result));
    if (!startHtmlReport(workingDirectory))
        log(QStringLiteral("->ERROR(Simulator): The report converter %1 could not be started.")
                .arg(SimulatorPrograms::reportConverterProgram()));
    if (!stop.sleepFor(SimulatorPrograms::kConverterHeadStartMs))
        return 0;
    log(QStringLiteral("->INFO(Simulator): start the simulation."));
    const QString config = configFolder(workingDirectory);
    int converted = 0;
    for (const QString &raw : rawPaths) {
        const SimulatorPrograms::RunResult run =
            SimulatorPrograms::runSimulator(SimulatorPrograms::simulatorArguments(raw, config, QStringLiteral("d2070_simulator")), stop);
        if (run.status == SimulatorPrograms::RunResult::Stopped)
            return converted;
        if (run.ok())
            ++converted;
        else
            log(QStringLiteral("->ERROR(Simulator): %1: %2").arg(QFileInfo(raw).fileName(), run.message));
    }
    log(QStringLiteral("->INFO(Simulator): The simulation done."));
    return converted;
}

bool startHtmlReport(const QString &workingDirectory)
{
    const QString config = configFolder(workingDirectory);
    return SimulatorPrograms::startReportConverter(config + QStringLiteral("/config.dat"),
                                                   config + QStringLiteral("/config.html"));
}

int convertPackagesInFolder(const QString &folder, int width, int height, int bitDepth, const StopToken &stop,
                            const Log &log)
{
    int converted = 0;
    for (const QString &name : filesOf(folder, QStringLiteral("*.raw"))) {
        if (stop.stopRequested())
            break;
        log(QStringLiteral("->INFO(Simulator): Conversion %1 from packge to unpackage raw%2").arg(name).arg(bitDepth));
        const RawConversionResult r = convertPackageToRaw(folder, name, width, height, bitDepth);
        switch (r.status) {
        case RawConversionResult::Ok:
            ++converted;
            break;
        case RawConversionResult::BadPackage:
            log(QStringLiteral("->ERROR(Simulator): Conversion failed! Please check if the raw header is correct!"));
            break;
        case RawConversionResult::CannotWrite:
            log(QStringLiteral("->ERROR(Simulator): Can not open file ") + folder + QStringLiteral("/result/") + name);
            break;
        default:
            log(QStringLiteral("->ERROR(Simulator): Can not open file ") + folder + QLatin1Char('/') + name);
            break;
        }
    }
    return converted;
}

int convertPgmsInFolder(const QString &folder, int bitDepth, const StopToken &stop, const Log &log)
{
    int converted = 0;
    for (const QString &name : filesOf(folder, QStringLiteral("*.pgm"))) {
        if (stop.stopRequested())
            break;
        log(QStringLiteral("->INFO(Simulator): Conversion %1 from pgm to raw%2").arg(name).arg(bitDepth));
        const RawConversionResult r = convertPgmToRaw(folder, name, bitDepth);
        switch (r.status) {
        case RawConversionResult::Ok:
            ++converted;
            break;
        case RawConversionResult::NotPgm16:
            log(QStringLiteral("->ERROR(Simulator): ") + name + QStringLiteral(" is not a 16-bit PGM!"));
            break;
        case RawConversionResult::TargetExists:
            log(QStringLiteral("->ERROR(Simulator): ") + r.outputPath + QStringLiteral(" already exists!"));
            break;
        case RawConversionResult::CannotOpen:
            log(QStringLiteral("->ERROR(Simulator): Can not open file ") + folder + QLatin1Char('/') + name);
            break;
        default:
            log(QStringLiteral("->ERROR(Simulator): Can not open file ") + r.outputPath);
            break;
        }
    }
    return converted;
}

} // namespace SimulatorRuns
