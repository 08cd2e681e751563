// The "FEC && LDCH" tab: photographs of a chessboard in, a fisheye model and the FEC
// and LDCH meshes out, and the LDCH result into the IQ file.
#include "CalibrationToolZV62x.h"

#include "CalibFrame.h"
#include "CalibRecords.h"
#include "DialogProvider.h"
#include "FecLdchRun.h"
#include "FileIdentity.h"
#include "IQModel.h"
#include "ImageFiles.h"
#include "RawInput.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QTableWidgetItem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// The size in device pixels that label shows a picture at.
cv::Size labelBound(const QWidget *label)
{
    const qreal ratio = label->devicePixelRatioF();
    return cv::Size(int(label->contentsRect().width() * ratio), int(label->contentsRect().height() * ratio));
}

// The larger of two bounds in each direction.
cv::Size largerBound(const cv::Size &a, const cv::Size &b)
{
    return cv::Size(std::max(a.width, b.width), std::max(a.height, b.height));
}

// A photograph as 8-bit RGB, or a null image when it can not be read. A grey or 16-bit
// photograph is converted for the preview, an alpha channel dropped. It is decoded at the
// size bound asks for (a JPEG directly at 1/2, 1/4 or 1/8), never at more than the label
// shows, and as the run decodes it: as stored, not turned by an orientation tag. Safe on
// a worker.
QImage photoImage(const QString &path, const cv::Size &bound)
{
    const cv::Mat image = ImageFiles::readReduced(path, kFecPhotographDecode, bound);
    if (image.empty() || image.depth() != CV_8U || image.channels() != 3)
        return QImage();
    cv::Mat rgb;
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    return matToQImage(rgb);
}

// An 8-bit B, G, R picture as RGB, shrunk as a decode for bound would be (1/2, 1/4 or 1/8).
QImage reducedPicture(const cv::Mat &bgr, const cv::Size &bound)
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return QImage();
    const int by = ImageFiles::reductionFor(bgr.size(), bound);
    cv::Mat small = bgr;
    if (by > 1)
        cv::resize(bgr, small, cv::Size(bgr.cols / by, bgr.rows / by), 0, 0, cv::INTER_AREA);
    cv::Mat rgb;
    cv::cvtColor(small, rgb, cv::COLOR_BGR2RGB);
    return matToQImage(rgb);
}

} // namespace

// The run's input: the run's own copy of the page, and the size the result label shows
// a corner image at.
struct CalibrationToolZV62x::FecRunInput
{
    FecLdchInputs run;
    cv::Size previewBound;
};

// A corner image the run wrote, for the result list.
struct CalibrationToolZV62x::FecRunItem
{
    QString name;        // the photograph's base name
    QString cornerImage; // the file
    WrittenFile written; // the file the run put there and the digest of its bytes, as it wrote them
    QImage preview;      // the picture as the result label shows it, RGB
};

void CalibrationToolZV62x::fec_load_calibration_images_on_clicked()
{
    if (!needOptions("->INFO(FEC & LDCH): Please set raw files options!"))
        return;
    const QString folder = DialogProvider::instance()->existingDirectory(
        this, QStringLiteral("Pick a folder"), lastRawFolder.isEmpty() ? QStringLiteral(".") : lastRawFolder);
    if (folder.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(FEC & LDCH): Not picked folder!"));
        return;
    }
    lastRawFolder = folder;
    // The meshes take the new folder's name: a record of meshes named otherwise ends.
    endFecRecord();
    fecMeshSuffix = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList listedPaths, listedNames;
    QVector<OtherEntry> others;
    listFilesInFolder(QDir(folder), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                     QStringLiteral("*.bmp")},
                      listedPaths, listedNames, &others);
    // What stands at a photograph's name without being a regular file (a pipe, a device)
    // is named, not left out without a word.
    for (const OtherEntry &other : qAsConst(others))
        showDebugInfo(QStringLiteral("->ERROR(FEC & LDCH): Can not load %1: %2.").arg(other.first, other.second));
    if (listedNames.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(FEC & LDCH): ") + folder + QStringLiteral(" is empty."));
        return;
    }
    // Each photograph's header against the options before anything is decoded: one that
    // a run would refuse does not join the list.
    QStringList paths, names;
    for (int i = 0; i < listedPaths.size() && i < listedNames.size(); ++i) {
        const QString refusal = fecPhotographRefusal(listedPaths.at(i), rawOptions.width, rawOptions.height);
        if (!refusal.isEmpty()) {
            showDebugInfo(refusal);
            continue;
        }
        paths.append(listedPaths.at(i));
        names.append(listedNames.at(i));
    }
    if (names.isEmpty())
        return;
    fecImagePaths.append(paths);
    ui->comboFECInputList->clear();
    for (const QString &name : qAsConst(names)) {
        const QString file = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        const int dot = file.lastIndexOf(QLatin1Char('.'));
        const QString base = dot < 0 ? file : file.left(dot);
        fecImageNames.append(base);
        emit signalSetFecImageDataTable(base);
    }
    emit signalSetFecComboInputList();
    showDebugInfo(QStringLiteral("->INFO(FEC & LDCH): Load calibration images completed."));
}

void CalibrationToolZV62x::slotSetFecImageDataTable(QString tag)
{
    QTableWidget *table = ui->tableFECData;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *button = new QPushButton(table);
    button->setIcon(QIcon(QStringLiteral("delete.ico")));
    button->setFixedWidth(35);
    connect(button, &QPushButton::clicked, this, &CalibrationToolZV62x::slotDeleteFecImageFile);
    table->setCellWidget(row, 0, button);
    auto *item = new QTableWidgetItem(tag);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setToolTip(tag);
    table->setItem(row, 1, item);
}

void CalibrationToolZV62x::slotSetFecComboInputList()
{
    if (fecImageNames.isEmpty())
        return;
    ui->comboFECInputList->addItems(fecImageNames);
    ui->comboFECInputList->setCurrentIndex(0);
}

void CalibrationToolZV62x::fec_combo_input_list_changed(int idx)
{
    // Whatever was chosen before is not shown any more, not even when its decode ends later.
    ++mFecPreviewChoice;
    mFecPreviewWaiting.reset();
    if (idx < 0)
        return;
    ui->showFECInputImage->clear();
    if (fecImagePaths.isEmpty() || fecImageNames.isEmpty() || idx >= fecImagePaths.size())
        return;
    auto decode = std::make_shared<FecPreviewHandOver>();
    decode->run = mFecPreviewChoice;
    decode->input.path = fecImagePaths.at(idx);
    decode->input.bound = labelBound(ui->showFECInputImage);
    if (mWorkers.isRunning(FecPreviewWorker))
        mFecPreviewWaiting = decode; // starts when the earlier one has ended
    else
        startFecPreview(decode);
}

void CalibrationToolZV62x::startFecPreview(const std::shared_ptr<FecPreviewHandOver> &decode)
{
    // A photograph of many megapixels takes the decoder a good part of a second even at an
    // eighth: the worker decodes it, this thread only shows it. The decoder cannot be
    // interrupted: a decode runs to its end, and a later choice or a close only keeps its
    // picture from being shown.
    const bool started = startWorker(FecPreviewWorker, [decode](const StopToken &) {
        decode->result = photoImage(decode->input.path, decode->input.bound);
        decode->completed = true;
    });
    if (started)
        mFecPreviewRunning = decode;
}

void CalibrationToolZV62x::fecPreviewEnded()
{
    const std::shared_ptr<FecPreviewHandOver> ended = std::move(mFecPreviewRunning);
    mFecPreviewRunning.reset();
    // Neither an earlier choice's picture nor one that ends after a close is shown.
    if (ended && ended->run == mFecPreviewChoice && !mCloseWhenIdle) {
        if (!ended->completed || ended->result.isNull())
            showDebugInfo(QStringLiteral("->ERROR(FEC): Calibration image error..."));
        else
            ui->showFECInputImage->setPixmap(QPixmap::fromImage(ended->result));
    }
    if (mFecPreviewWaiting) {
        const std::shared_ptr<FecPreviewHandOver> next = std::move(mFecPreviewWaiting);
        mFecPreviewWaiting.reset();
        startFecPreview(next); // refused while the window closes
    }
}

void CalibrationToolZV62x::slotDeleteFecImageFile()
{
    auto *button = qobject_cast<QWidget *>(sender());
    if (!button)
        return;
    QTableWidget *table = ui->tableFECData;
    const int row = table->indexAt(button->pos()).row();
    if (row < 0 || row >= fecImageNames.size() || row >= fecImagePaths.size())
        return;
    showDebugInfo(QStringLiteral("->INFO(FEC): Remove ") + fecImageNames.at(row));
    endFecRecord();
    table->removeRow(row);
    fecImagePaths.removeAt(row);
    fecImageNames.removeAt(row);
    emit signalUpdateFecComboImputList(row);
}

void CalibrationToolZV62x::slotUpdateFecComboImputList(int idx)
{
    ui->comboFECInputList->removeItem(idx);
}

void CalibrationToolZV62x::fec_square_size_changed(QString value)
{
    fecSquareSize = intFromText(value, 0);
}

void CalibrationToolZV62x::fec_horizontal_number_changed(QString value)
{
    fecHorizontalNumber = intFromText(value, 0);
}

void CalibrationToolZV62x::fec_vertical_number_changed(QString value)
{
    fecVerticalNumber = intFromText(value, 0);
}

void CalibrationToolZV62x::fec_correct_direction_changed()
{
    fecCorrectX = ui->checkFecCorrectX->isChecked() ? 1 : 0;
    fecCorrectY = ui->checkFecCorrectY->isChecked() ? 1 : 0;
}

void CalibrationToolZV62x::fec_calibrate_on_clicked()
{
    if (fecImagePaths.isEmpty() || fecImageNames.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(FEC & LDCH): Please load calibration images at first!"));
        return;
    }
    // The board's squares give the model its millimetres: a run at 0 mm has nothing to
    // measure by. The field takes 0 .. 100 and may be left empty (read as 0).
    if (fecSquareSize <= 0) {
        showDebugInfo(QStringLiteral("->INFO(FEC & LDCH): Please enter the square size (1 - 100 mm)!"));
        return;
    }
    ui->comboFECDetectPointList->clear();
    emit signalSetFecButtonEnable(false);
    // Only a run that succeeds gives a result to save: a failed or stopped one leaves
    // none, not even that of an earlier run.
    endFecRecord();
    showDebugInfo(QStringLiteral("->INFO(FEC & LDCH): Start calibration."));
    fecCorrectLevel = ui->spinCorrectLevel->value();

    if (!startFecCalibThread())
        emit signalSetFecButtonEnable(true);
}

bool CalibrationToolZV62x::startFecCalibThread()
{
    // The worker reads only this copy.
    auto run = std::make_shared<FecRunHandOver>();
    FecLdchInputs &in = run->input.run;
    in.paths = fecImagePaths;
    in.names = fecImageNames;
    in.horizontal = fecHorizontalNumber;
    in.vertical = fecVerticalNumber;
    in.boards = fecBoardNumber;
    in.squareSize = fecSquareSize;
    in.level = fecCorrectLevel;
    in.correctX = fecCorrectX;
    in.correctY = fecCorrectY;
    in.width = rawOptions.width;
    in.height = rawOptions.height;
    in.meshSuffix = fecMeshSuffix;
    in.cornerFolder = fecFolder;
    in.fecMeshFolder = resultFolder + QStringLiteral("/FEC_mesh_") + fecMeshSuffix + QLatin1Char('/');
    in.ldchMeshFolder = resultFolder + QStringLiteral("/LDCH_mesh_") + fecMeshSuffix + QLatin1Char('/');
    // The result label may not have been laid out yet: the input label beside it has its size.
    run->input.previewBound = largerBound(labelBound(ui->showFECDetectPointImage), labelBound(ui->showFECInputImage));
    run->run = fecRecord.beginRun();
    if (!startWorker(FecCalibWorker, [this, run](const StopToken &stop) { fecLdchWorker(stop, *run); }))
        return false;
    mFecRun = run;
    fecCornerPreviews.clear(); // the run writes its corner images anew
    return true;
}

void CalibrationToolZV62x::fecLdchWorker(const StopToken &stop, FecRunHandOver &run)
{
    const cv::Size previewBound = run.input.previewBound;
    // Each corner image is posted as it is written; the names sent once every photograph
    // is done make the GUI thread take them.
    FecLdchReport report;
    report.log = [this](const QString &line) { showDebugInfo(line); };
    report.cornerImageWritten = [&](const QString &name, const QString &path, const WrittenFile &written,
                                    const cv::Mat &drawn) {
        run.post(FecRunItem{name, path, written, reducedPicture(drawn, previewBound)});
    };
    report.detected = [this](const QString &name) { emit signalSetFecComboDetectList(name); };
    try {
        run.result = runFecLdch(run.input.run, FecLdchLibraries::standard(), report, stop);
    } catch (const std::exception &e) {
        // The buttons come back whatever ended the run.
        showDebugInfo(QStringLiteral("->ERROR(FEC & LDCH): ") + QString::fromLocal8Bit(e.what()));
    }
    run.completed = true;
}

void CalibrationToolZV62x::takeFecRunItems()
{
    if (!mFecRun)
        return;
    for (const FecRunItem &item : mFecRun->take()) {
        // What the run wrote, as the run wrote it: the name may hold another writer's file
        // by now.
        registerScratchFile(item.cornerImage, item.written);
        fecCornerPreviews.insert(item.name, item.preview);
    }
}

void CalibrationToolZV62x::finishFecRun()
{
    if (!mFecRun)
        return; // no run of the page's own
    takeFecRunItems();
    const std::shared_ptr<FecRunHandOver> ended = std::move(mFecRun);
    mFecRun.reset();
    // A run whose photographs, folder, photograph size or IQ file changed meanwhile keeps nothing.
    if (ended->completed && ended->result.ok && fecRecord.isLive(ended->run)) {
        const FecLdchResult &result = ended->result;
        std::copy(result.model, result.model + 6, fecModel);
        ldchMaxLevel = result.maxLevel;
        fecRecord.keep(ended->run, std::make_shared<const FecLdchRecord>(fecLdchRecord(ended->input.run, result)));
    }
    // The buttons come back once the result is in place.
    emit signalSetFecButtonEnable(true);
}

void CalibrationToolZV62x::slotSetFecComboDetectList(QString tag)
{
    takeFecRunItems(); // the corner images the run wrote so far, before the list shows one
    ui->comboFECDetectPointList->addItem(tag);
}

void CalibrationToolZV62x::fec_combo_detect_point_list_changed(QString tag)
{
    // The run made the picture at the label's size when it wrote the file: nothing is
    // decoded here.
    if (tag.isEmpty())
        return; // the list was emptied
    const auto preview = fecCornerPreviews.constFind(tag);
    if (preview == fecCornerPreviews.constEnd() || preview->isNull()) {
        // The run wrote no corner image for it (and said so): the picture of the choice
        // before is not left showing as if it were this one's.
        ui->showFECDetectPointImage->clear();
        return;
    }
    const QString path = fecFolder + QLatin1Char('/') + tag + QStringLiteral(".bmp");
    if (!QFileInfo(path).isFile()) {
        // Another window's close took the name, or the file was deleted by hand: the
        // picture of the choice before is not left showing either.
        ui->showFECDetectPointImage->clear();
        showDebugInfo(QStringLiteral("->WARNING(FEC & LDCH): The corner image ") + path
                      + QStringLiteral(" is no longer there."));
        return;
    }
    ui->showFECDetectPointImage->setPixmap(QPixmap::fromImage(*preview));
}

void CalibrationToolZV62x::slotSetFecButtonEnable(bool status)
{
    ui->btnFECCalibrate->setEnabled(status);
    ui->btnFECSave->setEnabled(status);
}

void CalibrationToolZV62x::fec_save_on_clicked()
{
    if (!needIq("->INFO(FEC & LDCH): Please load IQ file at first."))
        return;
    // Only the run's record is written: settings edited since then belong to the next run.
    if (!fecRecord || fecRecord->meshSuffix.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(FEC & LDCH): Please calibrate the FEC parameter!"));
        return;
    }
    LdchCalibRecord record;
    if (!fillLdchCalibRecord(*fecRecord, record)) {
        showDebugInfo(QStringLiteral("->ERROR(FEC & LDCH): The mesh name is too long!"));
        return;
    }
    const bool saved = saveIqTransaction("FEC & LDCH", [this, &record] {
        if (mModel->WriteLdchToJsonIQ(&record))
            return true;
        showDebugInfo(QStringLiteral("->ERROR(FEC & LDCH): Write the LDCH result to the IQ file failure!!!"));
        return false;
    });
    if (saved)
        showDebugInfo(QStringLiteral("->INFO(FEC & LDCH): save successfully."));
}

void CalibrationToolZV62x::endFecRecord()
{
    // A run still going has no record to give any more.
    fecRecord.end();
}
