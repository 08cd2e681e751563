// The "GIC & Bayer NR" page: four raws per ISO are loaded, the Bayer-noise sigma table
// is measured from them and written into the IQ file.
#include "CalibrationToolZV62x.h"

#include "BayerNrCalib.h"
#include "DialogProvider.h"
#include "IQModel.h"
#include "NoiseInput.h"
#include "NoiseRawLoader.h"
#include "RawInput.h"
#include "RawNames.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <memory>
#include <new>

namespace {

// Prefixes of this page's log lines; every message below is appended to one of them.
const QString kInfo = QStringLiteral("->INFO(GIC & Bayer NR): ");
const QString kError = QStringLiteral("->ERROR(GIC & Bayer NR): ");

// The size the raw options give a file of the noise readers: one byte per sample below
// 9 bits, else two, as readBayerNrRawFiles reads them.
qint64 noiseRawFileBytes(const NoiseCalibInput &in)
{
    // The sample width comes from the raw bit depth: depth 8 passes 1 byte per sample, depth 10 or
    // 12 passes 2, so a 10-bit 1920 x 1080 file is expected to hold 1920 * 1080 * 2 bytes.
    return rawFileBytes(in.width, in.height, in.rawBitDepth < 9 ? 1 : 2);
}

// Swapping each plane with an empty vector gives back its capacity, not only its contents, which
// clear() would keep allocated.
void freeNoiseCalibInput(NoiseCalibInput *in)
{
    for (auto &plane : in->planes)
        std::vector<int32_t>().swap(plane);
}

} // namespace

// Starts from a default input, copies the raw options and the page's ISO range into it, and sizes
// every plane to width * height samples. It returns false, with a log line, on a size below 1 or
// when a plane cannot be allocated, and then holds no plane memory.
bool CalibrationToolZV62x::initNoiseCalibInput(NoiseCalibInput *out)
{
    *out = NoiseCalibInput();
    out->width = rawOptions.width;
    out->height = rawOptions.height;
    out->rawBitDepth = rawOptions.bitDepth;
    out->bayerPattern = rawOptions.bayerPattern;
    out->yuvBitDepth = 8;
    out->maxIso = bnrMaxIso;
    out->minIso = bnrMinIso;
    if (out->width < 1 || out->height < 1) {
        showDebugInfo(QStringLiteral("->ERROR: The raw size %1 x %2 is not valid.").arg(out->width).arg(out->height));
        return false;
    }
    try {
        // The product is taken in 64 bits so a large width times height does not overflow int
        // before it becomes a size_t.
        for (auto &plane : out->planes)
            plane.resize(size_t(qint64(out->width) * qint64(out->height)));
    } catch (const std::bad_alloc &) {
        // Planes allocated before the failing one are released here, so a failed start keeps
        // nothing.
        freeNoiseCalibInput(out);
        showDebugInfo(QStringLiteral("->ERROR: Not enough memory for four raw frames."));
        return false;
    }
    return true;
}

// With no kept run the result is a default BayerNrResult; otherwise it is built from the run
// record alone, not from the page's current raw lists.
void CalibrationToolZV62x::buildBayerNrResult(BayerNrResult *out) const
{
    *out = bnrRecord ? bayerNrIqRecord(*bnrRecord) : BayerNrResult();
}

// Shared by the Bayer NR and YNR pages: page chooses which result is cleared and which table
// signal each row goes to. isos, files and mode are the calling page's members and are changed
// only after a folder was chosen; every earlier refusal returns false with them untouched.
bool CalibrationToolZV62x::loadNoiseRawFolder(NoiseRawLoader::Page page, const QString &info,
                                              QVector<int> &isos, QMap<int, QStringList> &files,
                                              int &mode)
{
    if (!isRawOptionsSet()) {
        showDebugInfo(info + QStringLiteral("Please set raw files options!"));
        return false;
    }
    if (!isIqLoaded()) {
        showDebugInfo(info + QStringLiteral("Please load IQ file at first."));
        return false;
    }
    // A second folder is not merged into the listed one: its rows must be removed first.
    if (!isos.isEmpty() || !files.isEmpty()) {
        showDebugInfo(info + QStringLiteral("Please remove the raw files form the table at first!"));
        return false;
    }
    const QString folder = DialogProvider::instance()->existingDirectory(this, QStringLiteral("Select a folder"),
                                                                         dialogStartDir(lastRawFolder));
    if (folder.isEmpty()) {
        showDebugInfo(info + QStringLiteral("Unselected folder!"));
        return false;
    }
    lastRawFolder = folder;
    // A result belongs to the raws it was measured on: whatever this folder holds, the
    // page's earlier result ends here and a save needs a new calibration.
    if (page == NoiseRawLoader::BayerNr) {
        clearBayerNrResult();
    } else {
        clearYnrResult();
    }

    NoiseRawLoadRequest request;
    request.folder = folder;
    request.bayerPattern = rawOptions.bayerPattern;
    request.standardIsos = isoList;
    request.awb = &awbCalibPara;
    const NoiseRawLoadResult result = NoiseRawLoader(page).load(request);
    for (const NoiseRawRow &row : result.rows) {
        if (page == NoiseRawLoader::BayerNr)
            emit signalSetBayerNRTable(row.iso, row.rawTag);
        else
            emit signalSetYNRTable(row.iso, row.rawTag);
    }
    isos = result.isoList;
    files = result.rawFiles;
    // When the loader found no sensor mode, mode keeps its earlier value.
    if (result.sensorMode)
        mode = *result.sensorMode;
    for (const QString &line : result.log)
        showDebugInfo(line);
    return true;
}

void CalibrationToolZV62x::addNoiseRawRow(QTableWidget *table, void (CalibrationToolZV62x::*remove)(),
                                          const QString &iso, const QString &rawTag)
{
    // The button is connected to remove with no row argument, so the slot it calls cannot tell
    // which row was clicked.
    const int row = table->rowCount();
    table->insertRow(row);
    auto *button = new QPushButton(QIcon(QStringLiteral("delete.ico")), QString());
    button->setFixedWidth(35);
    connect(button, &QPushButton::clicked, this, remove);
    table->setCellWidget(row, 0, button);
    auto *isoItem = new QTableWidgetItem(iso);
    auto *tagItem = new QTableWidgetItem(rawTag);
    tagItem->setToolTip(rawTag);
    for (QTableWidgetItem *item : {isoItem, tagItem}) {
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    table->setItem(row, 1, isoItem);
    table->setItem(row, 2, tagItem);
}

void CalibrationToolZV62x::bnr_load_raw_files_on_clicked()
{
    if (!loadNoiseRawFolder(NoiseRawLoader::BayerNr, kInfo, bnrIsoList, bnrRawFiles, bnrSensorMode))
        return;
    // The range of the run is the first and last loaded ISO; with no ISO loaded the earlier range
    // stays.
    if (!bnrIsoList.isEmpty()) {
        bnrMinIso = bnrIsoList.first();
        bnrMaxIso = bnrIsoList.last();
    }
}

void CalibrationToolZV62x::bnr_calibrate_on_clicked()
{
    if (!needBlackLevels("->INFO: Please calibrate the BLC parameter!")
        || !needIq("->INFO(GIC & Bayer NR): Please load IQ file at first."))
        return;
    if (bnrIsoList.isEmpty() || bnrRawFiles.isEmpty()) {
        showDebugInfo(kInfo + QStringLiteral("Raw files does not exist!"));
        return;
    }
    // The earlier result is gone from here on: a run that fails leaves nothing to save.
    clearBayerNrResult();
    // The run number is taken before anything can fail and is handed to keep() at the end, with
    // this run's record.
    const quint64 runNumber = bnrRecord.beginRun();
    NoiseCalibInput input;
    if (!initNoiseCalibInput(&input)) {
        showDebugInfo(kError + QStringLiteral("Calibration failed!"));
        return;
    }
    // The levels the run subtracts, kept with its record: Save refuses once others are in use.
    const MeasuredThrough through = measuredThroughNow(false);
    // Levels are kept in sixteenths, so a stored 1024 becomes 64 here.
    for (int c = 0; c < 4; ++c)
        input.blackLevel[c] = through.blackLevels.levels[c] >> 4;

    BayerNrCalibContext ctx;
    bool ok = bayerNrCalibInit(&ctx, &input, QDir::currentPath());
    QStringList notMeasured;
    const qint64 expected = noiseRawFileBytes(input);
    // The loop stops at the first ISO for which bayerNrCalibIso reports failure. An ISO whose
    // files are missing or do not fit still goes through it, with measured[level] at 0.
    for (int i = 0; ok && i < bnrIsoList.size(); ++i) {
        const int iso = bnrIsoList.at(i);
        const QStringList files = bnrRawFiles.value(iso);
        const int level = bayerNrIsoLevel(iso);
        input.currentIso = iso;
        // A complete set is exactly kPlanes files, and every file is still checked so that each
        // size mismatch is logged.
        bool sizesFit = files.size() == NoiseCalibInput::kPlanes;
        for (const QString &file : files) {
            const QString mismatch = rawFileSizeMismatch(file, expected);
            if (!mismatch.isEmpty()) {
                showDebugInfo(kError + mismatch);
                sizesFit = false;
            }
        }
        // The short-circuit reads the files only when every size fit.
        input.measured[level] = sizesFit && readBayerNrRawFiles(files, &input) ? 1 : 0;
        const bool read = input.measured[level];
        if (!read && sizesFit)
            showDebugInfo(kError + QStringLiteral("Can not read the raw files of ISO %1!").arg(iso));
        ok = bayerNrCalibIso(&ctx, &input);
        // measured[level] turning from 1 to 0 inside bayerNrCalibIso means the fit rejected the
        // ISO; the message tells too few points (below kFitPoints) from a failed fit.
        if (read && !input.measured[level]) {
            const int points = ctx.pointCount[level];
            showDebugInfo(kError
                          + (points < BayerNr::kFitPoints
                                 ? QStringLiteral("ISO %1 is not measured: its frames give %2 noise points, the fit "
                                                  "needs %3.")
                                       .arg(iso)
                                       .arg(points)
                                       .arg(BayerNr::kFitPoints)
                                 : QStringLiteral("ISO %1 is not measured: the fit of its %2 noise points failed.")
                                       .arg(iso)
                                       .arg(points)));
        }
        if (!input.measured[level])
            notMeasured << QString::number(iso);
    }
    // The run's record: what it measured, on which frames, and under which mode Save
    // writes it.
    auto run = std::make_shared<BayerNrRunRecord>();
    // The sigma table is copied as one flat block of kLevels * kLumaPoints values, which relies on
    // the 2-D arrays being contiguous.
    if (ok) {
        run->through = through;
        run->isoList = bnrIsoList;
        run->sensorMode = bnrSensorMode;
        std::copy(ctx.lumaPoints, ctx.lumaPoints + BayerNr::kLumaPoints, run->lumaPoints);
        std::copy(&ctx.sigma[0][0], &ctx.sigma[0][0] + BayerNr::kLevels * BayerNr::kLumaPoints, &run->sigma[0][0]);
        run->sigmaLevels = ctx.levels;
    } else if (!ctx.error.isEmpty()) {
        showDebugInfo(kError + ctx.error);
    }
    // Context and planes are released on both paths, before the early return below.
    bayerNrCalibClose(&ctx, &input);
    freeNoiseCalibInput(&input);
    if (!ok) {
        showDebugInfo(kError + QStringLiteral("Calibration failed!"));
        return;
    }
    // A run with unmeasured ISOs is still kept and can be saved; those ISOs are only reported.
    bnrRecord.keep(runNumber, std::move(run));
    if (!notMeasured.isEmpty()) {
        // the levels of these ISOs are interpolated from the measured ones
        showDebugInfo(kError + QStringLiteral("Not measured: ISO %1 (interpolated from the measured ISOs).")
                                   .arg(notMeasured.join(QStringLiteral(", "))));
        return;
    }
    showDebugInfo(kInfo + QStringLiteral("Calibration is successful."));
}

void CalibrationToolZV62x::clearBayerNrResult()
{
    bnrRecord.end();
}

void CalibrationToolZV62x::bnr_save_result_on_clicked()
{
    if (!needIq("->INFO(GIC & Bayer NR): Please load IQ file at first."))
        return;
    // The kept record decides, not the table: after a clear or a failed run there is nothing to
    // save.
    if (!bnrRecord) {
        showDebugInfo(kError + QStringLiteral("Please calibrate the GIC and BNR parameter at first!"));
        return;
    }
    // The sigma table holds the noise of the frames less the run's black levels.
    if (!stillMeasuredThrough(bnrRecord->through, "GIC & Bayer NR"))
        return;
    // Only the run's record is written, under the mode of the frames it measured.
    BayerNrResult result;
    buildBayerNrResult(&result);
    // Mode and black levels are taken from the run before the transaction, so both the write and
    // the note after it use the run's values.
    const QString mode = sensorModeName(bnrRecord->sensorMode);
    const BlackLevels through = bnrRecord->through.blackLevels;
    // Returning false makes the transaction fail; the write fails when the IQ file has no setting
    // for the run's sensor mode.
    const bool saved = saveIqTransaction("GIC & Bayer NR", [this, &result, &mode] {
        if (model()->WriteBayerNrToJsonIQ(&result, mode))
            return true;
        showDebugInfo(kError + QStringLiteral("No calibration setting for ") + mode + QStringLiteral("!"));
        return false;
    });
    if (!saved)
        return;
    showDebugInfo(kInfo + QStringLiteral("Result saved successfully."));
    // The note compares the run's levels with the file's after the write, since the sigma table
    // was measured under the run's levels.
    noteLevelsNotInFile(through, "GIC & Bayer NR");
}

void CalibrationToolZV62x::slotSetBayerNRTable(QString iso, QString rawTag)
{
    addNoiseRawRow(ui->tableBayerNRData, &CalibrationToolZV62x::slotDeleteBayerNRRawFile, iso, rawTag);
}

// Whichever row's button was pressed, every row, the ISO list, the file list and the result go
// together.
void CalibrationToolZV62x::slotDeleteBayerNRRawFile()
{
    bnrIsoList.clear();
    bnrRawFiles.clear();
    // the result of these raws goes with them
    clearBayerNrResult();
    ui->tableBayerNRData->setRowCount(0);
    showDebugInfo(kInfo + QStringLiteral("Remove all raw files."));
}
