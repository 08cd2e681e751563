#include "SimulatorRuns.h"

#include "CFormat.h"
#include "HandOverFolder.h"
#include "HiddenFiles.h"
#include "RawInput.h"
#include "NoReplaceRename.h"
#include "RawConversions.h"
#include "SimulatorConfigLock.h"
#include "SimulatorPrograms.h"
#include "StopToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace SimulatorRuns {

namespace {

QStringList filesOf(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Readable, QDir::Name);
}

bool renameReplacing(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Gives the file at path a free hidden name beside it, without replacing anything there;
// the new name, or an empty text when it could not be moved. The name is short, "." and
// eight letters or digits and ".earlier", so it fits the file system's name limit however
// long the file's own name is.
QString setAside(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = shortHiddenName(folder, QStringLiteral(".earlier"));
        switch (renameNoReplace(path, name)) {
        case NoReplaceResult::Done:
            return name;
        case NoReplaceResult::Taken:
            continue;
        case NoReplaceResult::Failed:
            return QString();
        }
    }
    return QString();
}

// The same folder, whatever the spelling of the two paths.
bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString configFolder(const QString &workingDirectory)
{
    return QDir(workingDirectory).filePath(QStringLiteral("simulator/config"));
}

int runSimulatorJob(const QStringList &rawPaths, const QString &workingDirectory, const StopToken &stop,
                    const Log &log, const SimulatorConfigLock *hold)
{
    // true, with the line logged, where the configuration folder is no longer the held one
    const auto holdLost = [hold, &log] {
        const QString why = hold ? hold->lost() : QString();
        if (!why.isEmpty())
            log(QStringLiteral("->ERROR(Simulator): %1; the simulation stops.").arg(why));
        return !why.isEmpty();
    };
    const QString result = QDir(workingDirectory).filePath(QStringLiteral("result"));
    if (!QDir().mkpath(result))
        log(QStringLiteral("->ERROR(Simulator): Can not create the folder %1").arg(result));
    if (holdLost())
        return 0;
    if (!startHtmlReport(workingDirectory))
        log(QStringLiteral("->ERROR(Simulator): The report converter %1 could not be started.")
                .arg(SimulatorPrograms::reportConverterProgram()));
    if (!stop.sleepFor(SimulatorPrograms::kConverterHeadStartMs))
        return 0;
    log(QStringLiteral("->INFO(Simulator): start the simulation."));
    const QString config = configFolder(workingDirectory);
    int converted = 0;
    for (const QString &raw : rawPaths) {
        if (holdLost())
            return converted;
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

QStringList runLumaYuvJob(const LumaYuvJob &job, const StopToken &stop, const Log &log,
                          const SimulatorConfigLock *hold)
{
    const QString info = QStringLiteral("->INFO(YNR & MFNR): ");
    const QString error = QStringLiteral("->ERROR(YNR & MFNR): ");
    // The configuration folder is used only while it is the one held: another program
    // may hold what was made at its name since.
    const auto holdLost = [hold, &log, &error] {
        const QString why = hold ? hold->lost() : QString();
        if (!why.isEmpty())
            log(error + why + QStringLiteral("; the calculation stops."));
        return !why.isEmpty();
    };
    QStringList made;
    // what a run killed with the program left in the result folder goes first
    HandOverFolder::removeLeft(job.resultFolder);
    if (holdLost())
        return made;
    SimulatorPrograms::startReportConverter(job.configFolder + QStringLiteral("/config.dat"),
                                            job.configFolder + QStringLiteral("/config.html"));
    const int total = job.raws.size();
    if (!stop.sleepFor(SimulatorPrograms::kConverterHeadStartMs))
        return made;
    for (int i = 0; i < total && !stop.stopRequested(); ++i) {
        if (holdLost())
            break;
        const QString raw = job.raws.at(i);
        const QString yuv = job.yuvs.value(i);
        const QString base = QFileInfo(yuv).fileName();
        // a raw of another size than the options give is not turned into luma frames
        const QString mismatch = rawFileSizeMismatch(raw, job.rawBytes);
        if (!mismatch.isEmpty()) {
            log(error + mismatch);
            continue;
        }
        // The raw's earlier YUV is kept until a new one of the options' size was made.
        QString why;
        const LumaYuv outcome = makeLumaYuv(raw, yuv, job.configFolder, job.resultFolder, job.yuvBytes, stop, &why,
                                            job.simulatorNames.value(i));
        if (!why.isEmpty())
            log(error + base + QStringLiteral(": ") + why);
        if (outcome == LumaYuv::Stopped)
            break;
        if (outcome == LumaYuv::Made) {
            made << yuv;
            log(info + qcformat("Calculating %.2f%%", float(i + 1) / float(total) * 100.0f));
        } else {
            log(info + base + QStringLiteral(" generate failure!"));
        }
    }
    return made;
}

LumaYuv makeLumaYuv(const QString &rawPath, const QString &yuvPath, const QString &configFolder,
                    const QString &resultFolder, qint64 yuvBytes, const StopToken &stop, QString *why,
                    const QString &simulatorName)
{
    const QString name = QFileInfo(yuvPath).fileName();
    // A raw whose own name the simulator cannot read is handed over by a link of the
    // name it reads, in a hidden folder of its own under resultFolder; the simulator runs
    // there, so its output lands in that folder's "result" and nothing of the user's is
    // touched or renamed. The folder goes with everything in it when this returns.
    std::unique_ptr<HandOverFolder> stage;
    QString handed = rawPath;
    QString outputFolder;
    QString workingDirectory = QDir::currentPath();
    if (!simulatorName.isEmpty() && simulatorName != QFileInfo(rawPath).fileName()) {
        stage = std::make_unique<HandOverFolder>(resultFolder);
        handed = stage->filePath(simulatorName);
        if (handed.isEmpty()
            || (!QFile::link(QFileInfo(rawPath).absoluteFilePath(), handed) && !QFile::copy(rawPath, handed))) {
            *why = QStringLiteral("Can not hand %1 to the simulator as %2.").arg(QFileInfo(rawPath).fileName(), simulatorName);
            return LumaYuv::NotMade;
        }
        workingDirectory = stage->path();
        outputFolder = stage->filePath(QStringLiteral("result"));
    }
    // the simulator names its output after the raw it was handed: yuvPath's suffix after that name
    const QString made = stage ? QDir(outputFolder).filePath(simulatorName + yuvPath.mid(rawPath.size()))
                               : QDir(resultFolder).filePath(name);
    // A raw in the result folder: the simulator writes onto its YUV itself.
    const bool inPlace = !stage && sameFolder(QFileInfo(yuvPath).absolutePath(), resultFolder);
    QString earlier;
    if (inPlace) {
        if (pathOccupied(yuvPath) && (earlier = setAside(yuvPath)).isEmpty()) {
            *why = QStringLiteral("Can not set the earlier %1 aside.").arg(name);
            return LumaYuv::NotMade;
        }
    } else if (pathOccupied(made) && !QFile::remove(made)) {
        // an output an earlier run left is not one this run made
        *why = QStringLiteral("Can not remove the earlier output %1.").arg(made);
        return LumaYuv::NotMade;
    }
    const SimulatorPrograms::RunResult run = SimulatorPrograms::runProgram(
        SimulatorPrograms::simulatorProgram(),
        SimulatorPrograms::simulatorArguments(handed, configFolder, QStringLiteral("d2070")), stop,
        SimulatorPrograms::kSimulatorDeadlineMs, workingDirectory);
    LumaYuv outcome = LumaYuv::NotMade;
    const QFileInfo output(made);
    if (run.status == SimulatorPrograms::RunResult::Stopped || stop.stopRequested()) {
        outcome = LumaYuv::Stopped;
    } else if (!run.ok()) {
        // the simulator's own reason, when it gave one
        *why = run.message + (run.errorLine.isEmpty() ? QString() : QStringLiteral(": ") + run.errorLine);
    } else if (!output.isFile()) {
        *why = QStringLiteral("The simulator made no %1.").arg(name);
    } else if (output.size() != yuvBytes) {
        *why = QStringLiteral("The simulator made %1 of %2 bytes, expected %3 bytes for the raw options.")
                   .arg(name)
                   .arg(output.size())
                   .arg(yuvBytes);
    } else if (inPlace || moveReplacing(made, yuvPath)) {
        outcome = LumaYuv::Made;
    } else {
        *why = QStringLiteral("Can not write %1.").arg(yuvPath);
    }
    if (outcome == LumaYuv::Made) {
        if (!earlier.isEmpty())
            QFile::remove(earlier);
        return outcome;
    }
    // The output is not taken: the earlier YUV takes its place again, or the output goes.
    if (!earlier.isEmpty() && renameReplacing(earlier, yuvPath))
        return outcome;
    if (pathOccupied(made))
        QFile::remove(made);
    if (!earlier.isEmpty())
        *why += (why->isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("The earlier YUV is kept as %1.").arg(earlier);
    return outcome;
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
