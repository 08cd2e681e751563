// The black-level and lens-shading tabs of the calibration window: the slots gather
// their inputs from the form, run the headless routines of calibration/lens and show
// the results.
#include "CalibrationToolZV62x.h"

#include "BlackLevelValidator.h"
#include "BlcCalibration.h"
#include "CalibFrame.h"
#include "DialogProvider.h"
#include "IQElement.h"
#include "IQModel.h"
#include "ImageFiles.h"
#include "LscRawCalibration.h"
#include "LscRunRecord.h"
#include "PreviewLabel.h"
#include "RawInput.h"
#include "RawNames.h"
#include "WholeNumberValidator.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <vector>

namespace {

constexpr int kDeleteButtonWidth = 35;
constexpr int kMaxFallOff = 100; // largest light fall-off, % of the full correction
const char *const kBlcChannelNames[4] = {"R", "Gr", "Gb", "B"};
const QRgb kBlcChannelColours[4] = {0xB22222, 0xFFB6C1, 0x696969, 0x1E90FF};
const char *const kBlcArrayPaths[4] = {"/ablc_calib/BlcTuningPara/BLC_Data/R_Channel",
                                       "/ablc_calib/BlcTuningPara/BLC_Data/Gr_Channel",
                                       "/ablc_calib/BlcTuningPara/BLC_Data/Gb_Channel",
                                       "/ablc_calib/BlcTuningPara/BLC_Data/B_Channel"};

QPushButton *deleteButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(QIcon(QStringLiteral("delete.ico")));
    button->setFixedWidth(kDeleteButtonWidth);
    return button;
}

QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// An 8-bit image for a preview label; a null pixmap for an empty one.
QPixmap pixmapOf(const cv::Mat &rgb8)
{
    return rgb8.empty() ? QPixmap() : QPixmap::fromImage(matToQImage(rgb8));
}

} // namespace

// ---- black level ------------------------------------------------------------------

void CalibrationToolZV62x::initBlcLscFields()
{
    // What a field shows is what the page keeps, runs with and saves: a key that would make
    // it something else is not taken. Left (or Return), a field shows the level it holds.
    for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB}) {
        edit->setValidator(new BlackLevelValidator(edit));
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::editingFinished, this, &CalibrationToolZV62x::showBlcLevels);
    }
    // In place of the window's first one, which let an empty field stand for 0.
    ui->editVignetting->setValidator(new WholeNumberValidator(0, kMaxFallOff, ui->editVignetting));
}

void CalibrationToolZV62x::blc_load_raw_files_on_clicked()
{
    if (!needOptions("->INFO: Please set raw files options!"))
        return;
    if (!blcIsoList.isEmpty() || !blcIsoFiles.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(BLC): Please remove the raw files form the table at first!"));
        return;
    }
    const QString folder = DialogProvider::instance()->existingDirectory(this, QStringLiteral("Select a folder"),
                                                                          dialogStartDir(lastRawFolder));
    if (folder.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(BLC): Unselected folder!"));
        return;
    }
    lastRawFolder = folder;
    // The levels of an earlier folder are no result of this one.
    endBlcRecord();
    const BlcLoadResult load = BlcCalibration::loadFolder(folder);
    for (const auto &row : load.rows)
        emit signalSetTableData(row.first, row.second);
    blcIsoList = load.isoList;
    blcIsoFiles = load.isoFiles;
    for (const QString &line : load.messages)
        showDebugInfo(line);
}

void CalibrationToolZV62x::blc_calibrate_on_clicked()
{
    if (blcIsoFiles.isEmpty()) {
        showDebugInfo(QStringLiteral("INFO(BLC): Please import the raw files at first!"));
        return;
    }
    if (!needIq("->INFO(BLC): Please load IQ file at first."))
        return;
    QStringList messages;
    QVector<int> failedIsos;
    // The run measures into a record of its own: no level of an earlier run or edit stays.
    const quint64 number = blcRecord.beginRun();
    auto run = std::make_shared<BlcRunRecord>(BlcRunRecord::empty());
    BlcCalibration::computeLevels(blcIsoList, blcIsoFiles, rawOptions, run->levels, &messages, &failedIsos);
    for (const QString &line : messages)
        showDebugInfo(line);
    QStringList failedNames;
    for (int iso : qAsConst(failedIsos))
        failedNames << QStringLiteral("ISO %1").arg(iso);
    bool measured = false;
    for (int iso : qAsConst(blcIsoList))
        measured = measured || (isoIndexOf(iso) >= 0 && !failedIsos.contains(iso));
    if (!measured) {
        // Nothing was measured: no level of an earlier run stays to be saved or used.
        blcRecord.end();
        ui->chartGainCurve->chart()->removeAllSeries();
        showBlcLevels();
        failedNames.clear();
        for (int iso : qAsConst(blcIsoList))
            failedNames << QStringLiteral("ISO %1").arg(iso);
        showDebugInfo(QStringLiteral("->ERROR(BLC): Calibration failed for ") + failedNames.join(QStringLiteral(", "))
                      + QLatin1Char('.'));
        return;
    }
    blcRecord.keep(number, run);
    emit signalShowBLCCurve();
    // The edits show ISO 50, whose levels (or, greyed, those Save writes there) are the
    // ones in use.
    {
        const QSignalBlocker blocker(ui->comboBLCISO);
        ui->comboBLCISO->setCurrentIndex(0);
    }
    currentIsoIndex = 0;
    showBlcLevels();
    if (failedIsos.isEmpty())
        showDebugInfo(QStringLiteral("->INFO: Calibration is successful."));
    else
        showDebugInfo(QStringLiteral("->ERROR(BLC): Calibration failed for ") + failedNames.join(QStringLiteral(", "))
                      + QLatin1Char('.'));
}

void CalibrationToolZV62x::blc_save_result_on_clicked()
{
    if (!needIq("->INFO(BLC): Please load IQ file at first."))
        return;
    // The page's levels, measured or typed, exactly when they are the levels in use.
    float arrays[4][BlcCalibration::kIsoCount];
    if (!blcRecord || !BlcCalibration::runSaveArrays(*blcRecord, arrays)) {
        showDebugInfo(QStringLiteral("->INFO(BLC): Please calibrate the BLC parameter!"));
        return;
    }
    const bool saved = saveIqTransaction("BLC", [this, &arrays] {
        bool written = true;
        for (int c = 0; c < 4; ++c)
            written &= mModel->WriteFloatArrayToJsonIQ(QLatin1String(kBlcArrayPaths[c]), arrays[c],
                                                       BlcCalibration::kIsoCount);
        if (!written)
            showDebugInfo(QStringLiteral("->ERROR(BLC): Can not write the BLC parameter into the IQ file."));
        return written;
    });
    if (!saved)
        return;
    // The file holds the record's levels now: the greyed IQ levels are these.
    showBlcPlaceholders();
    showDebugInfo(QStringLiteral("->INFO(BLC): Result saved successfully."));
}

int CalibrationToolZV62x::blcLevel(int channel, int isoIndex) const
{
    if (!blcRecord || channel < 0 || channel >= BlcCalibration::kChannels || isoIndex < 0
        || isoIndex >= BlcCalibration::kIsoCount)
        return -1;
    return blcRecord->levels[channel][isoIndex];
}

void CalibrationToolZV62x::setBlcLevelFromEdit(int channel, const QString &text)
{
    if (currentIsoIndex < 0 || currentIsoIndex >= BlcCalibration::kIsoCount)
        return;
    // The edits take levels in sixteenths of 0 .. 4095 only (initBlcLscFields); a text on
    // its way to one, or set otherwise that is none, changes nothing. Empty: no level.
    int level = -1;
    if (!text.isEmpty() && BlackLevels::readLevel(text, &level) != BlackLevels::Reading::Level)
        return;
    if (blcLevel(channel, currentIsoIndex) == level)
        return; // the same level typed again ("160.0" for "160"): nothing changes
    // Levels typed without a run are the page's too (not saved): a record of no run holds them.
    if (!blcRecord)
        blcRecord.set(std::make_shared<const BlcRunRecord>(BlcRunRecord::empty()));
    const int iso = currentIsoIndex;
    blcRecord.edit([channel, iso, level](BlcRunRecord &record) { record.levels[channel][iso] = level; });
    // The text stays as typed till the field is left; what is greyed beneath the others
    // may have changed with it.
    showBlcPlaceholders();
}

void CalibrationToolZV62x::blc_black_level_r_changed(QString rVal)
{
    setBlcLevelFromEdit(0, rVal);
}

void CalibrationToolZV62x::blc_black_level_gr_changed(QString grVal)
{
    setBlcLevelFromEdit(1, grVal);
}

void CalibrationToolZV62x::blc_black_level_gb_changed(QString gbVal)
{
    setBlcLevelFromEdit(2, gbVal);
}

void CalibrationToolZV62x::blc_black_level_b_changed(QString bVal)
{
    setBlcLevelFromEdit(3, bVal);
}

void CalibrationToolZV62x::slotSetBlcRawDataTable(QString iso, QString rawTag)
{
    QTableWidget *table = ui->tableBLCData;
    const int row = table->rowCount();
    table->insertRow(row);
    QPushButton *button = deleteButton(table);
    connect(button, &QPushButton::clicked, this, &CalibrationToolZV62x::slotDeleteBlcRawFile);
    table->setCellWidget(row, 0, button);
    table->setItem(row, 1, readOnlyItem(iso));
    QTableWidgetItem *tag = readOnlyItem(rawTag);
    tag->setToolTip(rawTag);
    table->setItem(row, 2, tag);
}

void CalibrationToolZV62x::slotDeleteBlcRawFile()
{
    blcIsoFiles.clear();
    blcIsoList.clear();
    ui->tableBLCData->setRowCount(0);
    endBlcRecord();
}

void CalibrationToolZV62x::slotSetBlcResult(int *value)
{
    QLineEdit *const edits[4] = {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB};
    // Showing a level is not an edit: the edits' slots stay quiet. Each field shows its own
    // level, exactly, or nothing.
    for (int c = 3; c >= 0; --c) {
        const QSignalBlocker blocker(edits[c]);
        edits[c]->setText(!value || value[c] < 0 ? QString() : BlackLevels::levelText(value[c]));
    }
}

void CalibrationToolZV62x::showBlcLevels()
{
    int levels[4];
    for (int c = 0; c < 4; ++c)
        levels[c] = blcLevel(c, currentIsoIndex);
    emit signalSetBlcResult(levels);
    showBlcPlaceholders();
}

void CalibrationToolZV62x::showBlcPlaceholders()
{
    QLineEdit *const edits[4] = {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB};
    int saved[BlcCalibration::kChannels][BlcCalibration::kIsoCount];
    const bool pageInUse = blcRecord && BlcCalibration::runSaveLevels(*blcRecord, saved)
                           && currentIsoIndex >= 0 && currentIsoIndex < BlcCalibration::kIsoCount;
    const BlackLevels iq = pageInUse ? BlackLevels() : iqBlackLevels();
    for (int c = 0; c < 4; ++c) {
        const int level = pageInUse ? saved[c][currentIsoIndex] : iq.levels[c];
        edits[c]->setPlaceholderText(level < 0 ? QString() : BlackLevels::levelText(level));
    }
}

bool CalibrationToolZV62x::eventFilter(QObject *watched, QEvent *event)
{
    if (ui && event->type() == QEvent::FocusOut
        && (watched == ui->editAverageR || watched == ui->editAverageGr || watched == ui->editAverageGb
            || watched == ui->editAverageB))
        showBlcLevels();
    return QMainWindow::eventFilter(watched, event);
}

void CalibrationToolZV62x::slotShowBLCCurve()
{
    if (blcIsoList.isEmpty())
        return;
    QChart *chart = ui->chartGainCurve->chart();
    chart->removeAllSeries();
    for (int c = 0; c < 4; ++c) {
        auto *spline = new QSplineSeries();
        auto *scatter = new QScatterSeries();
        const QColor colour(kBlcChannelColours[c]);
        spline->setName(QLatin1String(kBlcChannelNames[c]));
        scatter->setName(QLatin1String(kBlcChannelNames[c]));
        spline->setPen(QPen(colour, 2));
        scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        scatter->setMarkerSize(8);
        scatter->setBorderColor(colour);
        scatter->setBrush(QBrush(colour, Qt::SolidPattern));
        for (int iso : blcIsoList) {
            const int index = isoIndexOf(iso);
            const int level = blcLevel(c, index);
            if (level == -1) // no level at this ISO
                continue;
            const QPointF point(iso, level / 16.0);
            spline->append(point);
            scatter->append(point);
        }
        chart->addSeries(spline);
        chart->addSeries(scatter);
        // The legend names each channel once, by its curve; the points carry the same name.
        for (QLegendMarker *marker : chart->legend()->markers(scatter))
            marker->setVisible(false);
    }
    chart->createDefaultAxes();
}

// ---- lens shading -----------------------------------------------------------------

void CalibrationToolZV62x::lsc_load_raw_files_on_clicked()
{
    if (!needOptions("->INFO(LSC): Please set raw files options!"))
        return;
    const QStringList paths = DialogProvider::instance()->openFileNames(
        this, QStringLiteral("Pick raw picture"), dialogStartDir(lastRawFolder), QStringLiteral("raw(*.raw)"));
    if (paths.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(LSC): No raw images loaded."));
        return;
    }
    // Files were chosen: the page's raws change, and with them what a result was measured on.
    endLscRecord();
    const int slash = paths.first().lastIndexOf(QLatin1Char('/'));
    lastRawFolder = slash < 0 ? QString() : paths.first().left(slash);
    QSet<QString> listed;
    for (const QString &path : qAsConst(lscRawPaths))
        listed.insert(QFileInfo(path).absoluteFilePath());
    const qint64 rawBytes = rawFileBytes(rawOptions.width, rawOptions.height);
    int added = 0;
    for (const QString &path : paths) {
        // A file is listed once, and only when it fits the raw options.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (listed.contains(absolute)) {
            showDebugInfo(QStringLiteral("->INFO(LSC): ") + QFileInfo(path).fileName()
                          + QStringLiteral(" is already in the list."));
            continue;
        }
        const QString refusal = rawFileSizeRefusal(path, rawBytes);
        if (!refusal.isEmpty()) {
            showDebugInfo(QStringLiteral("->ERROR(LSC): ") + refusal);
            continue;
        }
        listed.insert(absolute);
        ++added;
        const QString tag = fileBaseName(path);
        lscRawNames << tag;
        lscRawPaths << path;
        emit signalSetLscTable(tag);
        emit signalSetLscComboInputList(tag);
        const QString light = lightNameFromFileName(tag);
        if (!light.isEmpty())
            lscLightNames << light;
    }
    if (added > 0)
        showDebugInfo(QStringLiteral("->INFO(LSC): Raw Image loaded successfully."));
}

void CalibrationToolZV62x::lsc_vignetting_changed(QString vig)
{
    // The field takes 0 .. 100 only (initBlcLscFields); empty, or a text set otherwise that
    // is no such number, leaves no fall-off for the next run, which then refuses.
    bool ok = false;
    const int value = vig.toInt(&ok);
    lscVignetting = ok && value >= 0 && value <= kMaxFallOff ? value : -1;
}

void CalibrationToolZV62x::lsc_image_filter_changed()
{
    if (ui->rBtnMedian->isChecked())
        lscImageFilter = 1;
    else if (ui->rBtnGaussian->isChecked())
        lscImageFilter = 0;
}

void CalibrationToolZV62x::lsc_combo_input_list_changed(int idx)
{
    if (lscRawPaths.isEmpty()) {
        ui->showInputImage->clear();
        return;
    }
    if (idx < 0 || idx >= lscRawPaths.size())
        return;
    const RawOptions options = rawOptions;
    if (options.width < 1 || options.height < 1)
        return;
    const QString refusal = rawFileSizeRefusal(lscRawPaths.at(idx), rawFileBytes(options.width, options.height));
    if (!refusal.isEmpty()) {
        showDebugInfo(QStringLiteral("->ERROR(LSC): ") + refusal);
        return;
    }
    cv::Mat raw(options.height, options.width, CV_16UC1);
    if (!readRawFile(lscRawPaths.at(idx), raw.ptr<uint16_t>(0), options.width, options.height, options.bitDepth)) {
        showDebugInfo(QStringLiteral("->ERROR(LSC): ") + lscRawNames.value(idx) + QStringLiteral(" read failure."));
        return;
    }
    cv::Mat rgb16;
    demosaicToRgb(raw, rgb16, options.bayerPattern);
    cv::Mat rgb8;
    rgb16.convertTo(rgb8, CV_8UC3, 1.0 / 256.0);
    ui->showInputImage->setPixmap(pixmapOf(rgb8));
}

void CalibrationToolZV62x::lsc_combo_output_list_changed(int idx)
{
    ui->showOutputImage->clear();
    if (lscRawPaths.isEmpty() || idx < 0 || idx >= lscPreviews.size() || idx >= lscPreviewLights.size())
        return;
    const QString light = lscPreviewLights.at(idx);
    if (!lscWbGains.contains(light))
        return;
    // The picture the run prepared, or one made now with the light's gains and kept for
    // the next time the item is chosen.
    QImage image = lscPreviewImages.value(idx);
    if (image.isNull()) {
        image = lscBalancedDisplayImage(lscPreviews.at(idx), lscWbGains.value(light));
        if (idx < lscPreviewImages.size())
            lscPreviewImages[idx] = image;
    }
    ui->showOutputImage->setPixmap(QPixmap::fromImage(image));
}

void CalibrationToolZV62x::slotSetLscRawDataTable(QString rawTag)
{
    QTableWidget *table = ui->tableLSCData;
    const int row = table->rowCount();
    table->insertRow(row);
    QPushButton *button = deleteButton(table);
    connect(button, &QPushButton::clicked, this, &CalibrationToolZV62x::slotDeleteLscRawFile);
    table->setCellWidget(row, 0, button);
    QTableWidgetItem *tag = readOnlyItem(rawTag);
    tag->setToolTip(rawTag);
    table->setItem(row, 1, tag);
}

void CalibrationToolZV62x::slotDeleteLscRawFile()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // The row that holds this button (found by identity: a table not yet laid out has
    // every button at the origin).
    int row = -1;
    for (int r = 0; r < ui->tableLSCData->rowCount() && row < 0; ++r)
        if (ui->tableLSCData->cellWidget(r, 0) == button)
            row = r;
    if (row < 0)
        return;
    showDebugInfo(QStringLiteral("->INFO(LSC): Remove ") + lscRawNames.value(row));
    ui->tableLSCData->removeRow(row);
    for (QStringList *list : {&lscRawNames, &lscRawPaths, &lscLightNames})
        if (row < list->size())
            list->removeAt(row);
    emit signalUpdateLscComboInputList(row);
    endLscRecord(); // the result was measured with this raw
}

void CalibrationToolZV62x::slotSetLscComboInputList(QString rawTag)
{
    ui->comboInputList->addItem(QIcon(), rawTag);
}

void CalibrationToolZV62x::slotUpdateLscComboInputList(int idx)
{
    ui->comboInputList->removeItem(idx);
}

void CalibrationToolZV62x::slotSetLscComboOutputList(QString rawTag)
{
    // From a calibration run: the raw's light goes into the page with its item, and its
    // line follows (nothing of a run that was stopped).
    QString light;
    if (!takeLscLightResult(&light))
        return;
    ui->comboOutputList->addItem(QIcon(), rawTag);
    if (!light.isEmpty())
        showDebugInfo(QStringLiteral("->INFO(LSC) ") + light + QStringLiteral(" light source calibration completed."));
}

void CalibrationToolZV62x::slotClearLscComboOutputList()
{
    ui->comboOutputList->clear();
}

void CalibrationToolZV62x::slotLscResultReleaseMouseRightButton(QPoint point)
{
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("Save Currect")), &QAction::triggered, this,
            &CalibrationToolZV62x::slotLscResultSaveCurrentPreview);
    connect(menu.addAction(QStringLiteral("Save All")), &QAction::triggered, this,
            &CalibrationToolZV62x::slotLscResultSaveAllPreview);
    menu.exec(point);
}

namespace {

// Writes one LSC preview into folder under name; the log line that says how it went.
QString writeLscPreview(const QString &folder, const QString &name, const cv::Mat &image)
{
    return ImageFiles::write(folder + QLatin1Char('/') + name, image)
               ? QStringLiteral("->INFO(LSC): ") + name + QStringLiteral(" saved successfully.")
               : QStringLiteral("->ERROR(LSC): ") + name + QStringLiteral(" save failure!");
}

} // namespace

void CalibrationToolZV62x::slotLscResultSaveCurrentPreview()
{
    const int current = ui->comboOutputList->currentIndex();
    if (!lscRecord || current < 0 || current >= lscRecord->previews.size())
        return;
    saveLscPreviews({current});
}

void CalibrationToolZV62x::slotLscResultSaveAllPreview()
{
    if (!lscRecord || lscRecord->previews.isEmpty())
        return;
    QVector<int> all;
    for (int i = 0; i < lscRecord->previews.size(); ++i)
        all.append(i);
    saveLscPreviews(all);
}

void CalibrationToolZV62x::saveLscPreviews(const QVector<int> &indices)
{
    if (mWorkers.isRunning(LscPreviewSaveWorker)) {
        startWorker(LscPreviewSaveWorker, {}); // logs that the previous save is still going
        return;
    }
    const QString folder = lscPreviewFolder();
    if (folder.isEmpty())
        return;
    // Encoding a camera-sized preview as PNG takes about a second: the files are written
    // on a worker, from the record's pictures under the record's names (the record is
    // shared, not copied: nothing changes it once made).
    const std::shared_ptr<const LscRunRecord> record = lscRecord.shared();
    QStringList names;
    for (int i : indices)
        names.append(lscPreviewFileName(i));
    startWorker(LscPreviewSaveWorker, [this, folder, record, indices, names](const StopToken &stop) {
        for (int k = 0; k < indices.size(); ++k) {
            if (stop.stopRequested())
                return;
            showDebugInfo(writeLscPreview(folder, names.at(k), record->previews.at(indices.at(k))));
        }
    });
}

QString CalibrationToolZV62x::lscPreviewFolder()
{
    const QString folder =
        DialogProvider::instance()->existingDirectory(this, QStringLiteral("Select a save path"), QStringLiteral("./"));
    if (folder.isEmpty())
        showDebugInfo(QStringLiteral("->ERROR(LSC): Save path does not exist!!!"));
    return folder;
}

QString CalibrationToolZV62x::lscPreviewFileName(int i) const
{
    return lscRecord ? ::lscPreviewFileName(*lscRecord, i) : QString();
}

void CalibrationToolZV62x::endBlcRecord()
{
    blcRecord.end();
    // No level of the ended run stays on the page or in use: the edits are emptied and
    // the other pages take the IQ file's levels, which the edits show as placeholders.
    ui->chartGainCurve->chart()->removeAllSeries();
    {
        const QSignalBlocker blocker(ui->comboBLCISO);
        ui->comboBLCISO->setCurrentIndex(0);
    }
    currentIsoIndex = 0;
    showBlcLevels();
}
