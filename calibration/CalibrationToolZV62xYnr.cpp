// The "YNR & MFNR" page: four raws per ISO are turned into luma frames by the ISP
// simulator on a worker, the luma noise is measured from them and written into the IQ
// file.
#include "CalibrationToolZV62x.h"

#include "CalibRecords.h"
#include "IQModel.h"
#include "NoiseInput.h"
#include "PolyFit.h"
#include "RawInput.h"
#include "RawNames.h"
#include "RegularFile.h"
#include "SimModuleEntry.h"
#include "SimulatorConfigLock.h"
#include "SimulatorRuns.h"
#include "TextSink.h"
#include "YnrCalib.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QSplineSeries>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPen>
#include <QTableWidget>

#include <algorithm>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

const QString kInfo = QStringLiteral("->INFO(YNR & MFNR): ");
const QString kError = QStringLiteral("->ERROR(YNR & MFNR): ");
const char *const kYuvSuffix = "_conv422_422SP_8b.yuv_d2070.yuv";
const char *const kResultFile = "ynr_v2_calib.txt";
constexpr int kCurvePoints = 4096;
constexpr int kRows = 13;
const QRgb kCurveColours[kRows] = {0xB22222, 0xFFB6C1, 0x696969, 0x1E90FF, 0xFF8C00, 0xFFFF00, 0x008000,
                                   0xFF69B4, 0xCD5C5C, 0xFF8C00, 0x5F9EA0, 0x7FFF00, 0x0000FF};

QString yuvPathOf(const QString &rawPath)
{
    return rawPath + QLatin1String(kYuvSuffix);
}

// The name the simulator is to read a raw under: for a captured frame (a sub-folder
// layout keeps the captured names) the normalised name the flat layout gives it, with
// the standard gains of its light; empty for any other raw, which goes under its own.
QString simulatorNameOf(const QString &rawPath, int bayerPattern, const AwbV21CalibPara *awb)
{
    const QString base = fileBaseName(rawPath);
    CapturedRawName fields;
    if (!parseCapturedRawName(base, &fields))
        return QString();
    float gains[4];
    NoiseRawLoader::standardGains(awb, fields.light, gains);
    return makeNormalizedRawName(base, bayerPattern, gains);
}

// The file at path as it is now: its device, inode, size and modification time to the
// nanosecond; empty for no regular file. A write or a replacement changes it.
QString fileStamp(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return QString();
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(quint64(info.st_dev))
        .arg(quint64(info.st_ino))
        .arg(qint64(info.st_size))
        .arg(qint64(info.st_mtim.tv_sec))
        .arg(qint64(info.st_mtim.tv_nsec));
}

} // namespace

void CalibrationToolZV62x::ynr_load_raw_files_on_clicked()
{
    loadNoiseRawFolder(NoiseRawLoader::Ynr, kInfo, ynrIsoList, ynrRawFiles, ynrSensorMode);
}

void CalibrationToolZV62x::ynr_calculate_yuv_on_clicked()
{
    if (ynrIsoList.isEmpty() || ynrRawFiles.isEmpty()) {
        showDebugInfo(kInfo + QStringLiteral("Raw files does not exist!"));
        return;
    }
    if (!needIq("->INFO(YNR & MFNR): Please load IQ file at first."))
        return;
    if (workers().isRunning(YnrYuvWorker)) {
        // the configuration and the job must not change under a running worker
        showDebugInfo(kInfo + QStringLiteral("The previous run is still in progress."));
        return;
    }
    const QString cwd = QDir::currentPath();
    const QString config = SimulatorRuns::configFolder(cwd);
    // From here till the run ends no other run writes or reads the configuration.
    auto configLock = std::make_shared<SimulatorConfigLock>(config, SimulatorConfigLock::Holder::LumaYuv);
    if (configLock->status() == SimulatorConfigLock::Status::Busy) {
        showDebugInfo(kInfo + SimulatorConfigLock::busyText(SimulatorConfigLock::Holder::LumaYuv, configLock->holder(),
                                                            QStringLiteral("another YUV calculation")));
        return;
    }
    if (configLock->status() == SimulatorConfigLock::Status::Failed) {
        showDebugInfo(kError + QStringLiteral("Can not hold the simulator's configuration: ") + configLock->errorString());
        return;
    }
    showDebugInfo(kInfo + QStringLiteral("Start calculating..."));
    const QString result = cwd + QStringLiteral("/result");
    if (!dirExists(result))
        QDir().mkpath(result);
    const auto modules = makeYuvWorkerModuleList();
    QStringList notes;
    const QByteArray configText = config.toLatin1();
    // What the run's YUVs are made through: the configuration rendered in memory right
    // before it is written; the same writer on the same model gives the same bytes.
    std::optional<YuvMadeThrough> through = yuvMadeThroughNow(rawOptions.width, rawOptions.height);
    if (!through
        || !model()->writeSimulatorConfig(configText.constData(), "config.dat", modules.data(), rawOptions.width,
                                          rawOptions.height, 0, ynrSensorMode, false, &notes)) {
        showDebugInfo(kError + QStringLiteral("Can not write the simulator config!"));
        return;
    }
    if (const QString why = configLock->lost(); !why.isEmpty()) {
        showDebugInfo(kError + why + QStringLiteral("; the calculation stops."));
        return;
    }
    auto run = std::make_shared<YnrYuvRun>();
    YnrYuvJob &job = run->input;
    job.through = std::move(*through);
    job.configLock = std::move(configLock);
    for (int iso : qAsConst(ynrIsoList))
        job.raws += ynrRawFiles.value(iso);
    for (const QString &raw : qAsConst(job.raws))
        job.simulatorNames << simulatorNameOf(raw, rawOptions.bayerPattern, &awbCalibPara);
    job.configFolder = config;
    job.resultFolder = result;
    job.rawBytes = rawFileBytes(rawOptions.width, rawOptions.height, rawOptions.bitDepth < 9 ? 1 : 2);
    // 8-bit 4:2:2 semi-planar: a luma byte and a chroma byte for every pixel
    job.yuvBytes = qint64(rawOptions.width) * qint64(rawOptions.height) * 2;
    run->result.total = job.raws.size();
    mYnrYuvRun = run;
    // Calibrating reads the files this run writes: it is off from the click on, and on
    // again once the run's worker has ended.
    emit signalSetYNRCalibrateEnable(false);
    startYnrYuvThread();
    if (!workers().isRunning(YnrYuvWorker)) {
        mYnrYuvRun.reset();
        emit signalSetYNRCalibrateEnable(true); // no run started (the window is closing)
    }
}

void CalibrationToolZV62x::ynrYuvWorker(const StopToken &stop, YnrYuvRun &run)
{
    const YnrYuvJob &job = run.input; // not written while this runs
    SimulatorRuns::LumaYuvJob luma;
    luma.raws = job.raws;
    for (const QString &raw : job.raws)
        luma.yuvs << yuvPathOf(raw);
    luma.simulatorNames = job.simulatorNames;
    luma.configFolder = job.configFolder;
    luma.resultFolder = job.resultFolder;
    luma.rawBytes = job.rawBytes;
    luma.yuvBytes = job.yuvBytes;
    run.result.madeYuvs = SimulatorRuns::runLumaYuvJob(
        luma, stop, [this](const QString &line) { showDebugInfo(line); }, job.configLock.get());
    run.result.made = run.result.madeYuvs.size();
    run.completed = !stop.stopRequested();
}

void CalibrationToolZV62x::finishYnrYuvRun()
{
    const std::shared_ptr<YnrYuvRun> run = std::move(mYnrYuvRun);
    if (!run)
        return;
    // the worker has ended: another run may take the configuration
    run->input.configLock.reset();
    // Each YUV made is noted with what the configuration took from the IQ file, and
    // with the file as it is now: one that changes later is not this run's.
    const auto through = std::make_shared<const YuvMadeThrough>(run->input.through);
    for (const QString &yuv : qAsConst(run->result.madeYuvs)) {
        const QString stamp = fileStamp(yuv);
        if (!stamp.isEmpty())
            mYnrMadeYuvs.insert(QFileInfo(yuv).absoluteFilePath(), MadeYuv{through, stamp});
    }
    emit signalSetYNRCalibrateEnable(true);
    if (!run->completed)
        return; // stopped: the window is closing
    // "completed" only when every raw got its YUV
    const YnrYuvOutcome &outcome = run->result;
    if (outcome.made == outcome.total)
        showDebugInfo(kInfo + QStringLiteral("YUV calculation completed."));
    else
        showDebugInfo(kError
                      + QStringLiteral("YUV calculation ended: %1 of %2 YUV files were made.").arg(outcome.made).arg(outcome.total));
}

void CalibrationToolZV62x::ynr_calibrate_on_clicked()
{
    // The earlier result is gone from here on, also when this run is refused: a run that
    // fails leaves nothing to save.
    clearYnrResult();
    if (ynrIsoList.isEmpty() || ynrRawFiles.isEmpty()) {
        showDebugInfo(kInfo + QStringLiteral("Raw files does not exist!"));
        return;
    }
    // YUVs the window made are measured only while the IQ file gives what they were made
    // through; the others are measured as they are. Each configuration is checked once.
    std::optional<YuvMadeThrough> yuvThrough;
    QVector<YuvMadeThrough> checked;
    for (int i = 0; i < ynrIsoList.size() && i < kRows; ++i)
        for (const QString &raw : ynrRawFiles.value(ynrIsoList.at(i))) {
            const std::optional<YuvMadeThrough> through = madeThroughOf(yuvPathOf(raw));
            if (!through)
                continue;
            if (!checked.contains(*through)) {
                if (!yuvStillMadeThrough(*through))
                    return;
                checked << *through;
            }
            yuvThrough = through;
        }
    const quint64 runNumber = ynrRecord.beginRun();
    NoiseCalibInput input;
    if (!initNoiseCalibInput(&input)) {
        showDebugInfo(kError + QStringLiteral("Calibration failed!"));
        return;
    }
    input.yuvBitDepth = 8;
    TextSink out(QDir::current().filePath(QLatin1String(kResultFile)), TextSink::Text);
    const qint64 frameBytes = qint64(input.width) * qint64(input.height);
    const qint64 rawBytes = rawFileBytes(input.width, input.height, input.rawBitDepth < 9 ? 1 : 2);
    // The run's record: what it measured, on which frames, and under which mode Save
    // writes it. The page holds it only once the run has succeeded.
    auto record = std::make_shared<YnrRunRecord>();
    YnrRunRecord &run = *record;
    run.isoList = ynrIsoList.mid(0, kRows);
    run.sensorMode = ynrSensorMode;
    run.yuvThrough = yuvThrough;
    bool failed = false;
    for (int i = 0; i < ynrIsoList.size() && i < kRows; ++i) {
        const int iso = ynrIsoList.at(i);
        input.currentIso = iso;
        out.write(ynrIsoHeaderText(iso));
        // An ISO with a raw of another size than the options give is not measured; the
        // others are still checked, so that every such file is named.
        bool sizesFit = true;
        for (const QString &raw : ynrRawFiles.value(iso)) {
            const QString mismatch = rawFileSizeMismatch(raw, rawBytes);
            if (!mismatch.isEmpty()) {
                showDebugInfo(kError + mismatch);
                sizesFit = false;
            }
        }
        if (!sizesFit) {
            failed = true;
            continue;
        }
        QStringList names;
        for (const QString &raw : ynrRawFiles.value(iso)) {
            const QString name = yuvPathOf(raw);
            if (!QFile::exists(name)) {
                showDebugInfo(kError + name + QStringLiteral("does not exist!"));
                break;
            }
            names << name;
        }
        if (names.size() < NoiseCalibInput::kPlanes) {
            showDebugInfo(kError + QStringLiteral("File number exception!"));
            failed = true;
            break;
        }
        bool readable = true;
        for (const QString &name : qAsConst(names)) {
            // Only a regular file is read: a pipe at the name is named, not waited on.
            RegularFile yuv(name);
            if (!yuv.file() || yuv.file()->size() < frameBytes) {
                const QString what = yuv.refusal();
                showDebugInfo(kError + QStringLiteral("Can not read ") + name
                              + (what.isEmpty() ? QStringLiteral("!") : QStringLiteral(": %1.").arg(what)));
                readable = false;
                break;
            }
        }
        if (!readable || !readYnrYuvFiles(names, &input)) {
            if (readable)
                showDebugInfo(kError + QStringLiteral("Can not read the YUV files of ISO %1!").arg(iso));
            failed = true;
            break;
        }
        YnrIsoFit fit;
        QString why;
        if (ynrCalibIso(&input, &fit, &why) != YnrOk) {
            showDebugInfo(kError + QStringLiteral("ISO %1: ").arg(iso) + why);
            failed = true;
            break;
        }
        std::copy(fit.coeffs, fit.coeffs + 5, run.sigmaCurves[i]);
        run.ci[i][0] = fit.ciLow;
        run.ci[i][1] = fit.ciHigh;
        out.write(ynrIsoFitText(fit));
    }
    // Only a run that measured every ISO replaces the earlier result file, and it has
    // succeeded only once the file is in place.
    if (!failed && !out.commit()) {
        showDebugInfo(kError + QStringLiteral("Can not write ") + out.path() + QStringLiteral("!"));
        failed = true;
    }
    for (auto &plane : input.planes)
        std::vector<int32_t>().swap(plane);
    if (failed) {
        clearYnrResult();
        showDebugInfo(kError + QStringLiteral("Calibration failed!"));
        return;
    }
    ynrRecord.keep(runNumber, std::move(record));
    emit signalShowYMNoiseSigmaCurve();
    showDebugInfo(kInfo + QStringLiteral("Calibration is successful."));
}

std::optional<YuvMadeThrough> CalibrationToolZV62x::yuvMadeThroughNow(int width, int height) const
{
    YuvMadeThrough now;
    now.configWidth = width;
    now.configHeight = height;
    // the configuration as the simulator's writer makes it, in memory
    const auto modules = makeYuvWorkerModuleList();
    QMap<QString, QByteArray> files;
    if (!mModel->renderSimulatorConfig(modules.data(), width, height, &files))
        return std::nullopt;
    now.configParts = simulatorConfigParts(files);
    // the values the refusal names, read as the writer reads them, on records zeroed as it zeroes them
    SimBlcRecord blc{};
    mModel->ReadBlcFromJsonIQ(&blc);
    now.blackLevels = {{blc.R_Channel[0], blc.Gr_Channel[0], blc.Gb_Channel[0], blc.B_Channel[0]}};
    auto ccm = std::make_unique<SimCcmRecord>();
    mModel->ReadCcmFromJsonIQ(ccm.get());
    const int lights = std::max(0, std::min<int>(ccm->lightCount, SimLimits::kCcmLights));
    for (int i = 0; i < lights; ++i) {
        const CcmIlluminantRecord &light = ccm->lights[i];
        const QString name = QString::fromLatin1(light.name, int(strnlen(light.name, sizeof light.name)));
        now.awbGains.append({name, light.awbGain[0], light.awbGain[1]});
    }
    return now;
}

std::optional<YuvMadeThrough> CalibrationToolZV62x::madeThroughOf(const QString &yuvPath) const
{
    const auto made = mYnrMadeYuvs.constFind(QFileInfo(yuvPath).absoluteFilePath());
    if (made == mYnrMadeYuvs.constEnd() || fileStamp(yuvPath) != made->stamp)
        return std::nullopt;
    return *made->through;
}

bool CalibrationToolZV62x::yuvStillMadeThrough(const YuvMadeThrough &then)
{
    const std::optional<YuvMadeThrough> now = yuvMadeThroughNow(then.configWidth, then.configHeight);
    if (!now) {
        showDebugInfo(kError + QStringLiteral("Can not render the simulator config to check the YUVs against!"));
        return false;
    }
    const QString change = yuvMadeThroughChange(then, *now);
    if (change.isEmpty())
        return true;
    showDebugInfo(kError + QStringLiteral("The IQ file changed since the YUV calculation: %1: please calculate YUV again.")
                               .arg(change));
    return false;
}

void CalibrationToolZV62x::clearYnrResult()
{
    ynrRecord.end();
    // the chart shows the record: its curves go with it
    emit signalShowYMNoiseSigmaCurve();
}

quint32 CalibrationToolZV62x::buildYnrResult(YnrResult *out)
{
    *out = YnrResult();
    quint32 rows = 0;
    if (!ynrRecord)
        return rows;
    const YnrRunRecord &run = *ynrRecord;
    for (int i = 0; i < run.isoList.size() && i < kRows; ++i) {
        const int iso = run.isoList.at(i);
        const int row = isoToIndex(iso);
        if (row < 0 || row >= kRows)
            continue;
        out->iso[row] = float(iso);
        for (int c = 0; c < 5; ++c)
            out->sigmaCurve[row][c] = float(run.sigmaCurves[i][c]);
        out->ciLow[row] = float(run.ci[i][0]);
        out->ciHigh[row] = float(run.ci[i][1]);
        rows |= 1u << row;
    }
    return rows;
}

void CalibrationToolZV62x::ynr_save_result_on_clicked()
{
    if (!needIq("->INFO(YNR & MFNR): Please load IQ file at first."))
        return;
    if (!ynrRecord) {
        showDebugInfo(kInfo + QStringLiteral("Please calibrate the YNR and MFNR parameter!"));
        return;
    }
    if (ynrRecord->yuvThrough && !yuvStillMadeThrough(*ynrRecord->yuvThrough))
        return;
    // Only the rows of the run's ISOs are written, under the mode of the frames it
    // measured; the others keep what the IQ file holds.
    YnrResult result;
    const quint32 rows = buildYnrResult(&result);
    const QString mode = sensorModeName(ynrRecord->sensorMode);
    const bool saved = saveIqTransaction("YNR & MFNR", [this, &result, &mode, rows] {
        if (model()->WriteYnrToJsonIQ(&result, mode, rows))
            return true;
        showDebugInfo(kError + QStringLiteral("No calibration setting for ") + mode + QStringLiteral("!"));
        return false;
    });
    if (!saved)
        return;
    ynrResult = result;
    showDebugInfo(kInfo + QStringLiteral("Result saved successfully."));
}

void CalibrationToolZV62x::ynr_bayernr_switch_changed(int status)
{
    ui->checkYNRBayernrSwitch->setText(status == Qt::Unchecked ? QStringLiteral("BayerNR OFF")
                                                               : QStringLiteral("BayerNR ON"));
}

void CalibrationToolZV62x::slotSetYNRTable(QString iso, QString rawTag)
{
    addNoiseRawRow(ui->tableYNRData, &CalibrationToolZV62x::slotDeleteYNRRawFile, iso, rawTag);
}

void CalibrationToolZV62x::slotDeleteYNRRawFile()
{
    ynrIsoList.clear();
    ynrRawFiles.clear();
    // the result of these raws goes with them, and its curves with it
    clearYnrResult();
    ui->tableYNRData->setRowCount(0);
    showDebugInfo(kInfo + QStringLiteral("Remove all raw files."));
}

void CalibrationToolZV62x::slotSetYNRCalibrateEnable(bool status)
{
    ui->btnYNRCalibrate->setEnabled(status);
}

void CalibrationToolZV62x::slotShowYMNoiseSigmaCurve()
{
    QChart *chart = ui->widgetYCurve->chart();
    chart->removeAllSeries();
    // the curves of the page's run record; none without one
    for (int i = 0; ynrRecord && i < ynrRecord->isoList.size() && i < kRows; ++i) {
        auto *series = new QSplineSeries();
        QVector<QPointF> points;
        points.reserve(kCurvePoints);
        for (int x = 0; x < kCurvePoints; ++x)
            points.append(QPointF(x, evalPoly4(x, ynrRecord->sigmaCurves[i])));
        series->replace(points);
        series->setPen(QPen(QColor(kCurveColours[i]), 2, Qt::SolidLine));
        series->setName(QStringLiteral("ynr-%1").arg(ynrRecord->isoList.at(i)));
        chart->addSeries(series);
    }
    chart->createDefaultAxes();
    chart->legend()->setAlignment(Qt::AlignRight);
}
