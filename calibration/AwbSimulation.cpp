/*
 * A widget that loads a raw picture, corrects it and runs an AWB statistics model on it, then
 * shows the block result image, per-light figures and per-block details under the cursor.
 * load_image_on_clicked reads the raw, passes it through correctRaw for black level and optional
 * lens shading, then through simulate. It keeps the raw, its light name and the LSC choice so
 * run_simulator_on_clicked can repeat the run after the calibration changes. setAwbCalibPara,
 * setCorrectionSource and setRawOptions supply the inputs and must come before a load. statsModel
 * holds the shared result image and per-block arrays read by the light painting and the mouse
 * tracking, and resultReady gates that tracking.
 */
#include "AwbSimulation.h"

#include "DialogLscSelection.h"
#include "DialogProvider.h"
#include "LscGainMap.h"
#include "RawInput.h"
#include "RawNames.h"
#include "ui_AwbSimulation.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Paint colour (R, G, B) of each light row of the table.
const cv::Vec3b kRowColours[AwbSimulation::kLightRows] = {
    {255, 0, 0}, {0, 0, 255}, {32, 32, 32}, {0, 255, 0}, {255, 0, 255}, {0, 255, 255}, {229, 153, 0},
};

// Maps the non-zero codes of convertCalibToRegisters: -1 gets the light-source message, every
// other code gets the unsupported-mode message.
QString conversionError(int code)
{
    if (code == -1)
        return "->ERROR(AWB): A light used for YUV detection is not a light source.";
    return "->ERROR(AWB): Unsupported downscale, block measure or window mode.";
}

} // namespace

AwbSimulation::AwbSimulation(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::AwbSimulation)
{
    // awbCalibPara starts zeroed, so lightNum is 0 and updateStatsResult disables every light row
    // until a block is set. Widgets are collected before the connects because those loop over
    // lightRows; direct connections make each slot run inside the emit.
    ui->setupUi(this);
    std::memset(&awbCalibPara, 0, sizeof awbCalibPara);
    collectTrackWidgets();
    connect(this, &AwbSimulation::signalUpdateTrackInfo, this, &AwbSimulation::slotUpdateTrackInfo,
            Qt::DirectConnection);
    for (const LightRow &row : lightRows)
        connect(row.light, &QCheckBox::clicked, this, &AwbSimulation::slotUpdateWpResultMapping,
                Qt::DirectConnection);
    connect(this, &AwbSimulation::signalUpdateWpResultMapping, this,
            &AwbSimulation::slotUpdateWpResultMapping, Qt::DirectConnection);
}

AwbSimulation::~AwbSimulation()
{
    delete ui;
}

// Looks widgets up by object name, e.g. "TRACK_POINT_A_RGAIN" or "STATS_RESULT_LIGHT_NAME1", so
// these names must exist in the form.
void AwbSimulation::collectTrackWidgets()
{
    const QString letters = "ABCD";
    for (int i = 0; i < kTrackPoints; ++i) {
        const QString p = QString("TRACK_POINT_%1_").arg(letters[i]);
        auto edit = [this, &p](const char *field) { return findChild<QLineEdit *>(p + field); };
        trackRows[i] = {findChild<QCheckBox *>(p + "ENABLE"), findChild<QLabel *>(p + "POS"),
                        edit("R"), edit("G"), edit("B"), edit("U"), edit("V"), edit("X"), edit("Y"),
                        edit("RGAIN"), edit("BGAIN")};
    }
    for (int i = 0; i < kLightRows; ++i) {
        const QString n = QString::number(i + 1);
        lightRows[i] = {findChild<QCheckBox *>("STATS_RESULT_LIGHT_NAME" + n),
                        findChild<QLineEdit *>("STATS_RESULT_WP_NO_LIGHT" + n),
                        findChild<QLineEdit *>("STATS_RESULT_RGAIN_LIGHT" + n),
                        findChild<QLineEdit *>("STATS_RESULT_BGAIN_LIGHT" + n)};
    }
}

void AwbSimulation::setAwbCalibPara(const AwbV21CalibPara &block)
{
    // Copied; it takes effect at the next simulate().
    awbCalibPara = block;
}

void AwbSimulation::setCorrectionSource(CorrectionSource source)
{
    // Called on every correction; if it returns false, the correction stops without a message.
    correctionSource = std::move(source);
}

void AwbSimulation::setRawOptions(int width, int height, int bitDepth, int bayerPattern)
{
    rawOptions.width = width;
    rawOptions.height = height;
    rawOptions.bitDepth = bitDepth;
    rawOptions.bayerPattern = bayerPattern;
}

// Tries the captured-name format first. Otherwise a name starting "derad_" yields its third part,
// e.g. "derad_x_D65_1.raw" gives "D65"; any other name yields its first "_" part, e.g. "D65_a.raw"
// gives "D65".
QString AwbSimulation::lightNameOfPath(const QString &path)
{
    CapturedRawName captured; // read from the end: the sensor name may hold "_"
    if (parseCapturedRawName(fileBaseName(path), &captured))
        return captured.light;
    const QString fileName = path.split('/').last();
    const QStringList parts = fileName.split('_', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts[0] == "derad")
        return parts.size() > 2 ? parts[2] : QString();
    return parts.isEmpty() ? QString() : parts[0];
}

void AwbSimulation::load_image_on_clicked()
{
    const QString path =
        DialogProvider::instance()->openFileName(this, "Pick raw picture", QDir::currentPath(), "raw(*.raw)");
    if (path.isEmpty()) {
        emit signalSendDebugInfo("->ERROR: No load raw image.");
        return;
    }
    const int width = rawOptions.width, height = rawOptions.height;
    if (width <= 0 || height <= 0 || width > RawInput::kMaxSide || height > RawInput::kMaxSide) {
        emit signalSendDebugInfo("->ERROR(AWB): Can not load raw " + path);
        return;
    }
    // Checks the file size against the size expected for width x height before reading anything.
    const QString refusal = rawFileSizeRefusal(path, rawFileBytes(width, height));
    if (!refusal.isEmpty()) {
        emit signalSendDebugInfo("->ERROR(AWB): " + refusal);
        return;
    }
    cv::Mat loaded(height, width, CV_16UC1);
    if (!readRawFile(path, loaded.ptr<uint16_t>(), width, height, rawOptions.bitDepth)) {
        emit signalSendDebugInfo("->ERROR(AWB): Can not load raw " + path);
        return;
    }
    emit signalSendDebugInfo("->INFO(AWB): Raw Image loaded successfully.");
    const QString lightName = lightNameOfPath(path);

    statsModel.runWidth = width;
    statsModel.runHeight = height;
    // The model is told 16 bits whatever rawOptions.bitDepth is, since the loaded samples sit in a
    // CV_16UC1 matrix.
    statsModel.runBitDepth = 16;
    statsModel.runBayerPattern = rawOptions.bayerPattern;

    // A raw that cannot be corrected is not kept: "Run Simulator" goes on with the one before.
    std::optional<QString> choice;
    cv::Mat corrected;
    if (!correctRaw(loaded, lightName, &choice, &corrected))
        return;
    rawImage = loaded;
    rawLight = lightName;
    // The LSC choice is kept so a rerun reuses the earlier selection without opening the dialog
    // again.
    lscChoice = choice;

    if (!simulate(corrected))
        return;
    ui->STATS_RESULT_GROUP->setEnabled(true);
    updateStatsResult();
    // The direct-connected slot draws the result image into the label, so loading needs no
    // separate setPixmap.
    emit signalUpdateWpResultMapping();
    // The next clicks on the image go to track row A.
    trackedPoint = 0;
    resultReady = true;
}

void AwbSimulation::run_simulator_on_clicked()
{
    // Nothing has been loaded yet, so there is nothing to rerun.
    if (rawImage.rows == 0 || rawImage.cols == 0)
        return;
    cv::Mat corrected;
    if (!correctRaw(rawImage, rawLight, &lscChoice, &corrected) || !simulate(corrected))
        return;
    const QImage image = matToQImage(statsModel.resultImage);
    ui->AWB_SIMULATION_IMG->setPixmap(QPixmap::fromImage(image));
    ui->STATS_RESULT_GROUP->setEnabled(true);
    updateStatsResult();
    emit signalUpdateWpResultMapping();
    resultReady = true;
}

// Subtracts black levels into out, then applies the LSC tables for the light if any exist. *choice
// is empty when nobody has asked yet, holds an empty string when bypass was chosen, and otherwise
// holds the table key in use. A failed step returns false with a message, except a failing
// correction source.
bool AwbSimulation::correctRaw(const cv::Mat &raw, const QString &light, std::optional<QString> *choice,
                               cv::Mat *out)
{
    AwbSimCorrection now;
    if (!correctionSource) {
        emit signalSendDebugInfo("->ERROR(AWB): No black levels and LSC tables to run with.");
        return false;
    }
    if (!correctionSource(&now))
        return false;
    const int width = raw.cols, height = raw.rows;
    if (!subtractBlackLevel(raw, *out, now.blackLevels.levels.data(), width, height, rawOptions.bayerPattern)) {
        emit signalSendDebugInfo("->ERROR(AWB): The black levels " + now.blackLevels.text()
                                 + " cannot be subtracted.");
        return false;
    }
    const QMap<QString, LscChannelTables> &tables = now.shading.tables;
    // Without LSC tables the black-level result is final.
    if (tables.isEmpty())
        return true;
    if (now.shading.width != width || now.shading.height != height) {
        emit signalSendDebugInfo(QString("->ERROR(AWB): The LSC tables are for %1x%2 raws, the raw is %3x%4.")
                                     .arg(now.shading.width)
                                     .arg(now.shading.height)
                                     .arg(width)
                                     .arg(height));
        return false;
    }
    QString key = light;
    if (!tables.contains(light)) {
        // Asks only when no choice exists yet, or when the earlier choice named a table that is
        // now missing; an earlier bypass is kept without asking.
        if (!choice->has_value() || (!(*choice)->isEmpty() && !tables.contains(**choice))) {
            const QStringList keys = tables.keys();
            DialogLscSelection dialog(keys, light, this);
            const int index =
                DialogProvider::instance()->execDialog(&dialog) == QDialog::Accepted ? dialog.selectedIndex() : -1;
            *choice = index < 0 || index >= keys.size() ? QString() : keys[index];
            if ((*choice)->isEmpty())
                emit signalSendDebugInfo("->WARNING(AWB): " + light + " LSC bypass.");
            else
                emit signalSendDebugInfo("->WARNING(AWB): " + light + " use " + **choice + " LSC parameter.");
        }
        key = **choice;
    }
    // A raw left without its shading correction would give other statistics: not simulated.
    if (!key.isEmpty()
        && !applyLscToRaw(*out, out, tables.constFind(key)->tables, now.shading.sectX, now.shading.sectY, width, height,
                          rawOptions.bayerPattern, rawOptions.bitDepth)) {
        emit signalSendDebugInfo("->ERROR(AWB): The LSC tables could not be applied to " + light + ".");
        return false;
    }
    return true;
}

// Converts a copy of the registers so a failed conversion leaves the model untouched. A register
// file that cannot be written is only reported. On success, resultImage is converted to RGB in
// place, which is the order mouseMoveEvent reads.
bool AwbSimulation::simulate(const cv::Mat &corrected)
{
    AwbStatsRegisters registers = statsModel.registers;
    const AwbV21CalibPara calib = awbCalibPara;
    const int converted = statsModel.convertCalibToRegisters(calib, registers);
    if (converted != 0) {
        emit signalSendDebugInfo(conversionError(converted));
        return false;
    }
    const bool hadResult = resultReady;
    // Stays false until the caller has shown the new results, and is restored if the run fails.
    resultReady = false;
    statsModel.registers = registers;
    QStringList notWritten;
    if (!statsModel.writeRegisterFile(registers, &notWritten))
        for (const QString &line : qAsConst(notWritten))
            emit signalSendDebugInfo("->ERROR(AWB): " + line);
    // The model writes into this buffer, and nothing here reads it afterwards.
    cv::Mat discard = cv::Mat::zeros(corrected.rows, corrected.cols, CV_16UC1);
    const int result = statsModel.run(corrected, discard);
    if (result != 0) {
        if (result == 2)
            emit signalSendDebugInfo("->ERROR(AWB): The statistics window exceeds the raw image.");
        resultReady = hadResult;
        return false;
    }
    cv::cvtColor(statsModel.resultImage, statsModel.resultImage, cv::COLOR_BGR2RGB);
    return true;
}

void AwbSimulation::updateStatsResult()
{
    // Lights beyond kLightRows are not shown; rows past lightNum are cleared and disabled.
    const int lights = std::min<int>(awbCalibPara.lightNum, kLightRows);
    for (int i = 0; i < kLightRows; ++i) {
        LightRow &row = lightRows[i];
        if (i >= lights) {
            row.light->setEnabled(false);
            row.light->setText(QString());
            row.wpNumber->setText(QString());
            row.rgain->setText(QString());
            row.bgain->setText(QString());
            continue;
        }
        row.light->setEnabled(true);
        row.light->setText(QString::fromLatin1(
            awbCalibPara.lightSources[i].name,
            int(strnlen(awbCalibPara.lightSources[i].name, AwbLimits::kNameSize))));
        const AwbLightResult &s0 = statsModel.stats.lightResults[i][0];
        const AwbLightResult &s1 = statsModel.stats.lightResults[i][1];
        // Gives 0 when the weight is 0; the division is done in float.
        auto ratio = [](int64_t sum, int64_t count) {
            return count > 0 ? double(float(sum) / float(count)) : 0.0;
        };
        // Both result slots of the light are shown as weight sums divided by 1024, e.g. 5120 shows
        // as 5.
        row.wpNumber->setText(QString::asprintf("%lld, %lld", (long long)(s0.weightSum / 1024),
                                                (long long)(s1.weightSum / 1024)));
        row.rgain->setText(QString::asprintf("%.3f, %.3f", ratio(s0.rGainSum, s0.weightSum),
                                             ratio(s1.rGainSum, s1.weightSum)));
        row.bgain->setText(QString::asprintf("%.3f, %.3f", ratio(s0.bGainSum, s0.weightSum),
                                             ratio(s1.bGainSum, s1.weightSum)));
    }
}

// Paints a copy of the result image, leaving statsModel.resultImage unchanged for the mouse
// readout. Only enabled, checked lights whose flag vector matches the block count are used.
void AwbSimulation::slotUpdateWpResultMapping()
{
    if (statsModel.resultImage.empty())
        return;
    cv::Mat image = statsModel.resultImage.clone();
    std::vector<int> selected;
    for (int i = 0; i < kLightRows; ++i)
        if (lightRows[i].light->isEnabled() && lightRows[i].light->isChecked()
            && statsModel.wpFlags[size_t(i)].size() == size_t(image.total()))
            selected.push_back(i);
    if (!selected.empty()) {
        cv::Vec3b *pixels = image.ptr<cv::Vec3b>();
        const size_t count = image.total();
        for (size_t k = 0; k < count; ++k) {
            bool painted = false;
            for (int i : selected) {
                if (!statsModel.wpFlags[size_t(i)][k])
                    continue;
                // The first selected light that flags a block gives its colour; a second one turns
                // the block white.
                pixels[k] = painted ? cv::Vec3b(255, 255, 255) : kRowColours[i];
                painted = true;
            }
        }
    }
    ui->AWB_SIMULATION_IMG->setPixmap(QPixmap::fromImage(matToQImage(image)));
}

void AwbSimulation::mousePressEvent(QMouseEvent *event)
{
    // A left press is handled like a move, so one click tracks a block without dragging.
    if (event->button() == Qt::LeftButton)
        mouseMoveEvent(event);
}

void AwbSimulation::mouseMoveEvent(QMouseEvent *event)
{
    if (!resultReady || statsModel.resultImage.empty())
        return;
    // Converts to label coordinates by subtracting the group box position and the label position.
    const QPoint p = event->pos() - ui->previewGroupBox->pos() - ui->AWB_SIMULATION_IMG->pos();
    const int labelWidth = ui->AWB_SIMULATION_IMG->width();
    const int labelHeight = ui->AWB_SIMULATION_IMG->height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= labelWidth || p.y() >= labelHeight)
        return;
    const int columns = statsModel.resultImage.cols, rows = statsModel.resultImage.rows;
    // The block under the cursor: the label shows the block image stretched.
    const int column = std::min(int(int64_t(p.x()) * columns / labelWidth), columns - 1);
    const int row = std::min(int(int64_t(p.y()) * rows / labelHeight), rows - 1);
    const size_t k = size_t(row) * size_t(columns) + size_t(column);
    const cv::Vec3b rgb = statsModel.resultImage.at<cv::Vec3b>(row, column);
    // blockYuv holds three values per block and blockXy two; only the low byte of U and V is
    // shown.
    const uint8_t u = uint8_t(statsModel.blockYuv[3 * k + 1] & 0xFF);
    const uint8_t v = uint8_t(statsModel.blockYuv[3 * k + 2] & 0xFF);
    const int x = statsModel.blockXy[2 * k], y = statsModel.blockXy[2 * k + 1];
    emit signalUpdateTrackInfo(column, row, rgb[0], rgb[1], rgb[2], u, v, x, y,
                               statsModel.blockRGain[k], statsModel.blockBGain[k]);
    emit signalAwbMappingPos(u, v, x, y);
}

void AwbSimulation::slotUpdateTrackInfo(int posX, int posY, uint8_t r, uint8_t g, uint8_t b,
                                        uint8_t u, uint8_t v, int x, int y, float rgain,
                                        float bgain)
{
    // A track index outside 0..kTrackPoints-1 leaves every row unchanged.
    if (trackedPoint < 0 || trackedPoint >= kTrackPoints)
        return;
    TrackRow &row = trackRows[trackedPoint];
    row.pos->setText(QString("%1,%2").arg(posX).arg(posY));
    row.r->setText(QString::number(r));
    row.g->setText(QString::number(g));
    row.b->setText(QString::number(b));
    row.u->setText(QString::number(u));
    row.v->setText(QString::number(v));
    row.x->setText(QString::number(x));
    row.y->setText(QString::number(y));
    row.rgain->setText(QString::number(double(rgain), 'g', 6));
    row.bgain->setText(QString::number(double(bgain), 'g', 6));
}

void AwbSimulation::selectTrackPoint(int index)
{
    // Works like a radio group: only the checkbox of the picked row stays checked.
    trackedPoint = index;
    for (int i = 0; i < kTrackPoints; ++i)
        trackRows[i].enable->setChecked(i == index);
}

void AwbSimulation::track_point_a_enable_on_clicked() { selectTrackPoint(0); }
void AwbSimulation::track_point_b_enable_on_clicked() { selectTrackPoint(1); }
void AwbSimulation::track_point_c_enable_on_clicked() { selectTrackPoint(2); }
void AwbSimulation::track_point_d_enable_on_clicked() { selectTrackPoint(3); }

void AwbSimulation::stats_light_select_all_on_clicked()
{
    // setChecked does not emit clicked, so the mapping is refreshed by the emit below rather than
    // by each checkbox.
    const bool checked = ui->STATS_RESULT_LIGHT_SEL_ALL->isChecked();
    for (LightRow &row : lightRows)
        row.light->setChecked(checked);
    emit signalUpdateWpResultMapping();
}
