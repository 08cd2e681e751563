// The CCM page: raw files, chart colours, fit settings, the fitting run and its results.
#include "CalibrationToolZV62x.h"
#include "PreviewLabel.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE

#include "ui_CalibrationToolZV62x.h"

#include "CalibMerge.h"
#include "CcmCalibrator.h"
#include "DialogLscSelection.h"
#include "DialogProvider.h"
#include "FindChart.h"
#include "ImageFiles.h"
#include "LscGainMap.h"
#include "LscRunRecord.h"
#include "MeasuredThroughCheck.h"
#include "PatternCellDelegate.h"
#include "RawInput.h"
#include "RawNames.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

// What one CCM run works on, copied on the GUI thread before the worker starts: the
// worker reads nothing else of the window.
struct CcmRunInput
{
    QStringList lights;
    QMap<QString, ColorInfo> colors;
    QMap<QString, cv::Mat> images;     // Bayer, shared with the page (never written)
    QMap<QString, cv::Mat> references; // deep copies
    cv::Mat weights;
    QVector<float> gamma;
    int gammaCount = 45;
    bool autoGain = true;
    float digitalGain = 1.0f;
    int wbMode = 0;
    float gains[3] = {1.0f, 1.0f, 1.0f};
    int saturation = 100;
    int bayer = 0;
    QStringList failedLights; // page lights without chart colours and image: not fitted
    MeasuredThrough through;  // what every light's chart was measured through
};

// One Find Chart of the page: the chart images it sent to its finder and what each was
// measured through. The finder's answer is taken with them, while this is the latest search
// that opened a finder.
struct CalibrationToolZV62x::CcmChartSearch
{
    QMap<QString, cv::Mat> images;
    QMap<QString, MeasuredThrough> through;
};

// The CCM run's hand-over: its fitted lights as they are done, and the run's record.
struct CcmRunHandOver : RunHandOver<CcmRunInput, CcmRunRecord, CcmFittedLight>
{
};

namespace {

// What the typed settings of the page take: every text these match whole is a number the
// setting holds as it shows it; a text that is only the start of one (empty, ".") is not.
const char *const kSaturationPattern = "0|[1-9][0-9]?|[1-3][0-9]{2}|400";    // 0 .. 400
const char *const kDigitalGainPattern = "[0-4](\\.[0-9]{1,2})?|\\.[0-9]{1,2}"; // 0 .. 4.99
const char *const kWbGainPattern = "[0-4](\\.[0-9])?|\\.[0-9]";                 // 0 .. 4.9
const char *const kPatchWeightPattern = "[0-9]{1,2}(\\.[0-9]{1,2})?|\\.[0-9]{1,2}"; // 0 .. 99.99

bool matchesWhole(const char *pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(text).hasMatch();
}

// The cells of a table that shows a result and takes no edits.
class NoEditorDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }
};

// A result cell of the matrix table: shown, never edited.
QTableWidgetItem *resultCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString fixed2(float v)
{
    return QString::asprintf("%.2f", double(v));
}

void showOn(QLabel *label, const cv::Mat &bgr)
{
    if (bgr.empty())
        return;
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    label->setPixmap(QPixmap::fromImage(matToQImage(rgb)));
}

constexpr int kReportTextPixels = 11; // the report's texts over its shown picture (readable: 9 and more)

// Writes a colour-error report's texts again, in a readable size, over the label that
// shows the report scaled to the label's size (a report's own texts shrink with it to a
// few pixels): the patch numbers and legend words at their places, the statistics lines
// across the top beside the legend. Follows the label's size.
class ReportTexts : public QObject
{
public:
    static ReportTexts *of(QLabel *view)
    {
        auto *texts = view->findChild<ReportTexts *>(QString(), Qt::FindDirectChildrenOnly);
        return texts ? texts : new ReportTexts(view);
    }

    void show(const QVector<CcmReportText> &texts, QSize imageSize)
    {
        qDeleteAll(mLabels);
        mLabels.clear();
        mTexts.clear();
        mImageSize = imageSize;
        QFont font = mView->font();
        font.setPixelSize(kReportTextPixels);
        QStringList lines;
        for (const CcmReportText &t : texts) {
            if (t.statistics) {
                lines << t.text;
                continue;
            }
            mTexts.append(t);
            mLabels.append(makeLabel(t.text, font));
        }
        if (!lines.isEmpty()) {
            mLabels.append(makeLabel(lines.join(QLatin1Char('\n')), font));
            mLabels.last()->setWordWrap(true);
        }
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == mView && event->type() == QEvent::Resize)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    explicit ReportTexts(QLabel *view) : QObject(view), mView(view) { view->installEventFilter(this); }

    QLabel *makeLabel(const QString &text, const QFont &font)
    {
        auto *label = new QLabel(text, mView);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 210); color: #000000;"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents); // the view's own menu stays reachable
        label->show();
        return label;
    }

    void place()
    {
        if (mImageSize.isEmpty())
            return;
        // Where the view draws the picture (scaled, keeping its aspect), and the view's room.
        const auto *pictureView = qobject_cast<PictureLabel *>(mView);
        const QRect room = mView->contentsRect();
        const QRect picture = pictureView && !pictureView->pictureRect().isEmpty() ? pictureView->pictureRect() : room;
        const double sx = double(picture.width()) / mImageSize.width();
        const double sy = double(picture.height()) / mImageSize.height();
        for (int i = 0; i < mTexts.size(); ++i) {
            QLabel *label = mLabels[i];
            label->adjustSize();
            // The baseline's start at the text's origin, kept inside the view.
            const QFontMetrics metrics(label->font());
            int x = picture.left() + int(mTexts[i].origin.x() * sx);
            int y = picture.top() + int(mTexts[i].origin.y() * sy) - metrics.ascent() - label->contentsMargins().top();
            x = std::max(room.left(), std::min(x, room.right() + 1 - label->width()));
            y = std::max(room.top(), std::min(y, room.bottom() + 1 - label->height()));
            label->move(x, y);
        }
        // The statistics across the picture's width: above it where the view has room
        // there, else over its top rows (where the report writes them too).
        if (mLabels.size() > mTexts.size()) {
            QLabel *statistics = mLabels.last();
            const int width = picture.width();
            statistics->setFixedWidth(width);
            statistics->setFixedHeight(std::min(statistics->heightForWidth(width), room.height()));
            const int above = picture.top() - statistics->height();
            statistics->move(picture.left(), above >= room.top() ? above : picture.top());
        }
    }

    QLabel *mView;
    QVector<CcmReportText> mTexts; // placed at their origins, one label each
    QVector<QLabel *> mLabels;                            // theirs, then the statistics' (if any)
    QSize mImageSize;
};

} // namespace

// ---- raw files -------------------------------------------------------------------

void CalibrationToolZV62x::ccm_load_raw_files_on_clicked()
{
    if (!needOptions("->INFO(CCM): Please set raw files options!"))
        return;
    const QStringList paths = DialogProvider::instance()->openFileNames(
        this, QStringLiteral("Pick raw picture"), dialogStartDir(lastRawFolder), QStringLiteral("raw(*.raw)"));
    if (paths.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(CCM): No load raw image."));
        return;
    }
    const int cut = paths.first().lastIndexOf(QLatin1Char('/'));
    lastRawFolder = cut < 0 ? QString() : paths.first().left(cut);
    // A light takes one raw: a chart of a second raw of a light would replace the first's
    // without a word.
    QStringList added;
    for (const QString &path : paths)
        added.append(fileBaseName(path));
    const QStringList twice = secondRawsOfALight(ccmRawTags, added);
    if (!twice.isEmpty()) {
        showDebugInfo(QStringLiteral("->ERROR(CCM): ") + twice.join(QStringLiteral("; "))
                      + QStringLiteral(": a light takes one raw."));
        return;
    }
    endCcmRecord(); // the last run was measured without these raws
    for (const QString &path : paths) {
        const QString tag = fileBaseName(path);
        // Every row keeps its light, empty included, so a delete drops the right one.
        ccmRawTags.append(tag);
        ccmRawPaths.append(path);
        ccmLightNames.append(lightNameFromFileName(tag));
        emit signalSetCcmTable(tag);
        emit signalSetCcmComboShowList(tag);
    }
    showDebugInfo(QStringLiteral("->INFO(CCM): Raw Image loaded successfully."));
}

void CalibrationToolZV62x::slotSetCcmRawDataTable(QString rawTag)
{
    QTableWidget *table = ui->tableCCMData;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *button = new QPushButton(table);
    button->setIcon(QIcon(QStringLiteral("delete.ico")));
    button->setFixedWidth(35);
    connect(button, &QPushButton::clicked, this, &CalibrationToolZV62x::slotDeleteCcmRawFile);
    table->setCellWidget(row, 0, button);
    auto *item = new QTableWidgetItem(rawTag);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setToolTip(rawTag);
    table->setItem(row, 1, item);
}

void CalibrationToolZV62x::slotDeleteCcmRawFile()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // Found by identity: a table not yet laid out has every button at the origin.
    int row = -1;
    for (int r = 0; r < ui->tableCCMData->rowCount() && row < 0; ++r)
        if (ui->tableCCMData->cellWidget(r, 0) == button)
            row = r;
    if (row < 0)
        return;
    endCcmRecord(); // the last run may have measured this raw
    ui->tableCCMData->removeRow(row);
    if (row < ccmRawPaths.size())
        ccmRawPaths.removeAt(row);
    if (row < ccmRawTags.size())
        ccmRawTags.removeAt(row);
    if (row < ccmLightNames.size()) {
        const QString light = ccmLightNames.takeAt(row);
        if (!light.isEmpty())
            ccmColorInfo.remove(light);
    }
    emit signalUpdateCcmComboShowList(row);
}

void CalibrationToolZV62x::slotSetCcmComboShowList(QString rawTag)
{
    ui->comboCCMShowList->addItem(rawTag);
}

void CalibrationToolZV62x::slotUpdateCcmComboShowList(int idx)
{
    ui->comboCCMShowList->removeItem(idx);
}

void CalibrationToolZV62x::ccm_combo_show_list_changed(int idx)
{
    if (ccmRawPaths.isEmpty()) {
        ui->showCCMImage->clear();
        return;
    }
    if (idx < 0 || idx >= ccmRawPaths.size())
        return;
    const QString path = ccmRawPaths.at(idx);
    const QString refusal = rawFileSizeRefusal(path, rawFileBytes(rawOptions.width, rawOptions.height));
    if (!refusal.isEmpty()) {
        showDebugInfo(QStringLiteral("->ERROR(CCM): ") + refusal);
        return;
    }
    cv::Mat raw = cv::Mat::zeros(rawOptions.height, rawOptions.width, CV_16UC1);
    if (raw.empty()
        || !readRawFile(path, raw.ptr<uint16_t>(), rawOptions.width, rawOptions.height, rawOptions.bitDepth)) {
        showDebugInfo(QStringLiteral("->ERROR(CCM): Can not open file ") + path + QStringLiteral("!"));
        return;
    }
    cv::Mat rgb;
    demosaicToRgb(raw, rgb, rawOptions.bayerPattern);
    cv::Mat rgb8;
    rgb.convertTo(rgb8, CV_8UC3, 1.0 / 256.0);
    ui->showCCMImage->setPixmap(QPixmap::fromImage(matToQImage(rgb8)));
}

// ---- chart colours ---------------------------------------------------------------

void CalibrationToolZV62x::ccm_find_chart_on_clicked()
{
    if (!needBlackLevels("->INFO(CCM): Please calibrate the BLC parameter!")
        || !needIq("->INFO(CCM): Please load IQ file at first."))
        return;
    if (ccmRawPaths.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(CCM): Please import the raw files at first!"));
        return;
    }
    if (ccmRawPaths.size() != ccmLightNames.size() || ccmLightNames.contains(QString())) {
        showDebugInfo(QStringLiteral("->ERROR(CCM): Light source information anomaly!"));
        return;
    }
    // A light the IQ file cannot name gets no chart: its Save could only refuse.
    for (int i = 0; i < ccmLightNames.size(); ++i)
        if (!CalibMerge::fitsIqText(ccmLightNames.at(i))) {
            showDebugInfo(QStringLiteral("->ERROR(CCM): The light name %1 of the raw %2 has characters the IQ file "
                                         "cannot hold (Latin-1 only).")
                              .arg(ccmLightNames.at(i), QFileInfo(ccmRawPaths.at(i)).fileName()));
            return;
        }
    LscShadingTables shading; // tables for the raw options' size
    if (!lscTablesReady("CCM", &shading))
        return;
    if (workers().isRunning(int(CcmCalibWorker))) {
        showDebugInfo(QStringLiteral("->INFO(CCM): The previous run is still in progress."));
        return;
    }
    showDebugInfo(QStringLiteral("->INFO(CCM): Start find color chart."));
    // The levels every chart of this search is measured through: the ones subtracted.
    const MeasuredThrough now = measuredThroughNow(true);
    auto search = std::make_shared<CcmChartSearch>();
    const int w = rawOptions.width;
    const int h = rawOptions.height;
    const int bayer = rawOptions.bayerPattern;
    const qint64 rawBytes = rawFileBytes(w, h);
    for (int i = 0; i < ccmRawPaths.size(); ++i) {
        const QString light = ccmLightNames.at(i);
        const QString path = ccmRawPaths.at(i);
        // A light whose raw is refused or unreadable keeps no chart colours of an earlier search.
        const QString refusal = rawFileSizeRefusal(path, rawBytes);
        if (!refusal.isEmpty()) {
            showDebugInfo(QStringLiteral("->ERROR(CCM): ") + refusal);
            forgetCcmChart(light);
            continue;
        }
        cv::Mat image = cv::Mat::zeros(h, w, CV_16UC1);
        if (image.empty() || !readRawFile(path, image.ptr<uint16_t>(), w, h, rawOptions.bitDepth)) {
            showDebugInfo(QStringLiteral("->ERROR(CCM): ") + path + QStringLiteral(" read failure."));
            forgetCcmChart(light);
            continue;
        }
        subtractBlackLevelStretch(image, image, now.blackLevels.levels.data(), w, h, bayer);
        QString key = light;
        if (!shading.tables.contains(light)) {
            const QStringList keys = shading.tables.keys();
            DialogLscSelection dialog(keys, light, this);
            const int index =
                DialogProvider::instance()->execDialog(&dialog) == QDialog::Accepted ? dialog.selectedIndex() : -1;
            if (index < 0 || index >= keys.size()) {
                showDebugInfo(QStringLiteral("->WARNING(CCM): ") + light + QStringLiteral(" LSC bypass."));
                key.clear();
            } else {
                key = keys.at(index);
                showDebugInfo(QStringLiteral("->WARNING(CCM): ") + light + QStringLiteral(" use ") + key
                              + QStringLiteral(" LSC parameter."));
            }
        }
        // A chart without its shading correction would measure other colours: no search then.
        if (!key.isEmpty()
            && !applyLscToRaw(image, &image, shading.tables[key].tables, shading.sectX, shading.sectY, w, h, bayer,
                              rawOptions.bitDepth)) {
            showDebugInfo(QStringLiteral("->ERROR(CCM): The LSC tables could not be applied to ") + light
                          + QStringLiteral("; the chart search stops."));
            return;
        }
        search->images.insert(light, image);
        // The levels just subtracted, and the tables when they were applied.
        search->through.insert(light, key.isEmpty() ? now.withoutShading() : now);
    }
    // A search that opens no finder replaces nothing: an earlier finder still open answers
    // for its own charts. One that opens a finder replaces it, which is not heard any more.
    if (search->images.isEmpty())
        return;
    mCcmChartSearch = search;
    auto *finder = new FindChart(this);
    finder->setAttribute(Qt::WA_DeleteOnClose);
    // Its answer goes with the charts it measured, and only while it answers the latest search.
    connect(finder, &FindChart::signalSendColorInfo, this,
            [this, search](const QMap<QString, ColorInfo> &info) { receiveCcmColorInfo(info, search); });
    // Only this finder takes the images.
    const QMetaObject::Connection hand =
        connect(this, &CalibrationToolZV62x::signalSendToFindChart, finder, &FindChart::slotReceiveFromCalibrateTool);
    emit signalSendToFindChart(search->images, bayer);
    disconnect(hand);
    finder->show();
}

void CalibrationToolZV62x::forgetCcmChart(const QString &light)
{
    ccmColorInfo.remove(light);
    ccmChartImages.remove(light);
    ccmChartThrough.remove(light);
}

void CalibrationToolZV62x::slotReceiveCcmColorInfo(QMap<QString, ColorInfo> infoResult)
{
    // The answer for the charts of the latest search.
    receiveCcmColorInfo(infoResult, mCcmChartSearch);
}

void CalibrationToolZV62x::receiveCcmColorInfo(const QMap<QString, ColorInfo> &infoResult,
                                               const std::shared_ptr<const CcmChartSearch> &search)
{
    if (search != mCcmChartSearch) {
        showDebugInfo(QStringLiteral("->WARNING(CCM): The colours of an earlier Find Chart are not taken: a later "
                                     "one has replaced its charts."));
        return;
    }
    if (infoResult.isEmpty())
        showDebugInfo(QStringLiteral("->Info(CCM): Find chart failure."));
    // The colours, the chart images they were measured on and what those went through:
    // one search's, together.
    ccmColorInfo = infoResult;
    ccmChartImages.clear();
    ccmChartThrough.clear();
    if (search)
        for (auto it = infoResult.constBegin(); it != infoResult.constEnd(); ++it) {
            const auto image = search->images.constFind(it.key());
            if (image == search->images.constEnd())
                continue;
            ccmChartImages.insert(it.key(), image.value());
            ccmChartThrough.insert(it.key(), search->through.value(it.key()));
        }
    showDebugInfo(QStringLiteral("->Info(CCM): Find chart completed."));
}

// ---- settings --------------------------------------------------------------------

void CalibrationToolZV62x::initCcmValidators()
{
    const auto validator = [this](const char *pattern) {
        return new QRegularExpressionValidator(QRegularExpression(QLatin1String(pattern)), this);
    };
    ui->editSaturation->setValidator(validator(kSaturationPattern));
    ui->editCcmAutoGain->setValidator(validator(kDigitalGainPattern));
    ui->editCCMWBRGain->setValidator(validator(kWbGainPattern));
    ui->editCCMWBBGain->setValidator(validator(kWbGainPattern));
    ui->tableCCMPatchWeight->setItemDelegate(new PatternCellDelegate(kPatchWeightPattern, ui->tableCCMPatchWeight));
    // The matrix table shows the result; Save writes the record's matrices, not the cells.
    ui->tableDoubleCCM->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableDoubleCCM->setItemDelegate(new NoEditorDelegate(ui->tableDoubleCCM));
}

QString CalibrationToolZV62x::ccmSettingsRefusal() const
{
    struct Field
    {
        const QLineEdit *edit;
        bool used; // the run reads it
        const char *name;
        const char *takes;
    };
    const bool manualWb = ccmWbGainMode != 0;
    const Field fields[] = {
        {ui->editSaturation, true, "Saturation(%)", "a whole number from 0 to 400"},
        {ui->editCcmAutoGain, !ccmAutoGain, "The digital gain", "a number from 0 to 4.99"},
        {ui->editCCMWBRGain, manualWb, "R Gain", "a number from 0 to 4.9"},
        {ui->editCCMWBBGain, manualWb, "B Gain", "a number from 0 to 4.9"},
    };
    for (const Field &f : fields)
        if (f.used && !f.edit->hasAcceptableInput())
            return QStringLiteral("->ERROR(CCM): %1 \"%2\" is not %3.")
                .arg(QLatin1String(f.name), f.edit->text(), QLatin1String(f.takes));
    return QString();
}

void CalibrationToolZV62x::ccm_patch_weight_changed(int row, int col)
{
    QTableWidgetItem *item = ui->tableCCMPatchWeight->item(row, col);
    if (!item || row < 0 || row >= ccmPatchWeights.rows || col < 0 || col >= ccmPatchWeights.cols)
        return;
    if (!matchesWhole(kPatchWeightPattern, item->text())) {
        // A text the cell cannot take (not typed through its editor): the weight in use shows again.
        item->setText(QString::number(double(ccmPatchWeights.at<float>(row, col))));
        return;
    }
    ccmPatchWeights.at<float>(row, col) = item->text().toFloat();
}

void CalibrationToolZV62x::ccm_saturation_changed(QString sat)
{
    ccmSaturation = sat.toInt();
}

void CalibrationToolZV62x::ccm_wb_mode_changed(int status)
{
    ccmWbGainMode = status != 0 ? 0 : 1;
    ui->editCCMWBRGain->setEnabled(status == 0);
    ui->editCCMWBBGain->setEnabled(status == 0);
}

void CalibrationToolZV62x::ccm_auto_gain_changed(int status)
{
    ccmAutoGain = status != 0;
    ui->editCcmAutoGain->setEnabled(!ccmAutoGain);
}

void CalibrationToolZV62x::ccm_dgain_changed(QString str)
{
    ccmDigitalGain = str.toFloat();
}

void CalibrationToolZV62x::ccm_wb_r_gain_changed(QString rStr)
{
    ccmRGain = rStr.toFloat();
}

void CalibrationToolZV62x::ccm_wb_b_gain_changed(QString bStr)
{
    ccmBGain = bStr.toFloat();
}

void CalibrationToolZV62x::ccm_target_reference_combo_changed(int index)
{
    if (index < 0)
        return;
    if (index == 0) {
        ccmReferenceChart = builtInCcmReference();
        promptReferenceReplacement();
        return;
    }
    openCcmReferenceEditor(); // "Customize..."
}

void CalibrationToolZV62x::promptReferenceReplacement()
{
    QStringList lights;
    for (const QString &light : qAsConst(ccmLightNames))
        if (!light.isEmpty() && !lights.contains(light))
            lights.append(light);
    if (lights.isEmpty())
        return;
    bool ok = false;
    const QString choice = DialogProvider::instance()->getItem(this, QStringLiteral("Tonvix"),
                                                               QStringLiteral("Select the replacement object"),
                                                               QStringList{QStringLiteral("ALL")} + lights, 0, &ok);
    if (!ok || choice.isEmpty())
        return;
    if (choice == QLatin1String("ALL")) {
        for (const QString &light : qAsConst(lights))
            ccmReferenceCharts.insert(light, ccmReferenceChart.clone());
        showDebugInfo(QStringLiteral("->INFO(CCM): ALL light sources reference value replaced successfully!"));
        return;
    }
    ccmReferenceCharts.insert(choice, ccmReferenceChart.clone());
    showDebugInfo(QStringLiteral("->INFO(CCM): ") + choice
                  + QStringLiteral("light source reference value replaced successfully!"));
}

// ---- the run ---------------------------------------------------------------------

void CalibrationToolZV62x::ccm_calibrate_on_clicked()
{
    if (ccmColorInfo.isEmpty()) {
        showDebugInfo(QStringLiteral("->Info(CCM): Color chart information does not exist."));
        return;
    }
    if (ccmChartImages.size() < ccmColorInfo.size()) {
        showDebugInfo(QStringLiteral("->ERROR(CCM): Color chart information does not exist."));
        return;
    }
    if (!needIq("->INFO(CCM): Please load IQ file at first."))
        return;
    if (workers().isRunning(int(CcmCalibWorker))) {
        showDebugInfo(QStringLiteral("->INFO(CCM): The previous run is still in progress."));
        return;
    }
    const QString settings = ccmSettingsRefusal();
    if (!settings.isEmpty()) {
        showDebugInfo(settings);
        return;
    }

    auto handOver = std::make_shared<CcmRunHandOver>();
    CcmRunInput *run = &handOver->input;
    for (auto it = ccmColorInfo.cbegin(); it != ccmColorInfo.cend(); ++it) {
        const QString &light = it.key();
        const cv::Mat image = ccmChartImages.value(light);
        if (image.empty()) {
            showDebugInfo(QStringLiteral("->WARNING(CCM): ") + light + QStringLiteral(" has no chart image; skipped."));
            continue;
        }
        run->lights.append(light);
        run->colors.insert(light, it.value());
        run->images.insert(light, image);
        const cv::Mat own = ccmReferenceCharts.value(light);
        run->references.insert(light, own.empty() ? ccmReferenceChart.clone() : own.clone());
    }
    if (run->lights.isEmpty()) {
        // No light has its chart image: nothing to fit, the last results stay.
        showDebugInfo(QStringLiteral("->ERROR(CCM): Color chart information does not exist."));
        return;
    }
    // One calibration measures every chart through the same black levels and tables, and
    // through those in use now: a result of other ones could not be saved. A chart of
    // which nothing is known counts as measured through no levels.
    QMap<QString, MeasuredThrough> charts;
    for (const QString &light : qAsConst(run->lights))
        charts.insert(light, ccmChartThrough.value(light));
    const MeasuredThroughCheck check = checkMeasuredThrough(run->lights, charts, measuredThroughNow(true));
    if (!check.holds()) {
        showDebugInfo(measuredThroughRefusal(check, QStringLiteral("CCM"), MeasuredThroughStage::Charts));
        return;
    }
    run->through = *check.common;
    for (const QString &light : qAsConst(ccmLightNames))
        if (!light.isEmpty() && !run->lights.contains(light) && !run->failedLights.contains(light))
            run->failedLights.append(light);
    run->weights = ccmPatchWeights.clone();
    run->gamma = ccmActiveGamma;
    run->gammaCount = qBound(0, ccmGammaPointCount, int(CcmCalibrator::kMaxGammaPoints));
    if (run->gamma.size() < run->gammaCount)
        run->gamma.resize(run->gammaCount);
    run->autoGain = ccmAutoGain;
    run->digitalGain = ccmDigitalGain;
    run->wbMode = ccmWbGainMode;
    run->gains[0] = ccmRGain;
    run->gains[2] = ccmBGain;
    run->saturation = ccmSaturation;
    run->bayer = rawOptions.bayerPattern;

    // The last run's record goes with the list; this run's lights are shown as they are
    // handed over, and its record is kept when its worker has ended.
    ccmRecord.end();
    handOver->run = ccmRecord.beginRun();
    mCcmRunSoFar = CcmRunRecord();
    mCcmRunSoFar.saturation = run->saturation;
    mCcmRunSoFar.through = run->through;
    noteNewResults();
    emit signalClearCcmComboResultList();
    showDebugInfo(QStringLiteral("->INFO(CCM): Start Calibrate."));
    // Save waits for the run's end (finishCcmRun gives it back).
    emit signalSetCcmSaveEnable(false);
    mCcmRun = handOver;
    startCcmCalibThread();
    if (!workers().isRunning(int(CcmCalibWorker))) { // the window is closing: no run
        mCcmRun.reset();
        emit signalSetCcmSaveEnable(true);
    }
}

void CalibrationToolZV62x::ccmCalibrationWorker(const StopToken &stop, const std::shared_ptr<CcmRunHandOver> &handOver)
{
    if (!handOver)
        return;
    const CcmRunInput &run = handOver->input;
    CcmRunRecord &record = handOver->result;
    record.saturation = run.saturation;
    record.through = run.through;
    CcmCalibrator calibrator(run.gamma.constData(), run.gammaCount, run.autoGain, run.digitalGain);
    for (const QString &light : run.lights) {
        if (stop.stopRequested())
            return; // a stopped run keeps none of its lights: Save then refuses
        cv::Mat image;
        demosaicToBgr(run.images.value(light), image, run.bayer);
        calibrator.prepare(run.colors.value(light), run.references.value(light).clone(), run.weights.clone(),
                           run.wbMode, run.gains[0], run.gains[1], run.gains[2], run.saturation);
        calibrator.fit();
        if (calibrator.wbGreyPatchesUsed == 0 || (run.autoGain && calibrator.gainGreyPatchesUsed == 0))
            showDebugInfo(QStringLiteral("->WARNING(CCM): ") + light
                          + QStringLiteral(" grey patches unusable for automatic gains."));
        CcmFittedLight fitted;
        fitted.light = light;
        fitted.matrix = calibrator.ccm.clone();
        fitted.gains = calibrator.wbGains.row(0).clone();
        showDebugInfo(QStringLiteral("->INFO(CCM):") + light + QStringLiteral("\n C*ab uncorr: mean =")
                      + fixed2(calibrator.chromaErrorMean) + QStringLiteral("; max = ")
                      + fixed2(calibrator.chromaErrorMax) + QStringLiteral("\n E*ab: mean = ")
                      + fixed2(calibrator.colorErrorMean) + QStringLiteral("; max = ")
                      + fixed2(calibrator.colorErrorMax) + QStringLiteral("\n saturation = ")
                      + fixed2(calibrator.measuredSaturation) + QStringLiteral("%"));
        cv::Mat corrected16;
        calibrator.applyToImage(corrected16, image, fitted.matrix.clone());
        if (!corrected16.empty()) {
            cv::Mat scaled = corrected16 / 256.0;
            scaled.convertTo(fitted.corrected, CV_8UC3, 1.0, 0.0);
        }
        fitted.errorImage = calibrator.colorErrorImage.clone();
        for (const CcmCalibrator::ReportText &t : calibrator.colorErrorTexts)
            fitted.errorTexts.append({QString::fromStdString(t.text), QPoint(t.origin.x, t.origin.y), t.statistics});
        if (run.autoGain)
            showDebugInfo(QStringLiteral("->INFO(CCM): Auto Gain: ") + fixed2(calibrator.digitalGain));
        // Posted before its name is sent: the GUI thread takes the light when the name arrives.
        record.add(fitted);
        handOver->post(fitted);
        emit signalSetCcmComboResultList(light);
        showDebugInfo(QStringLiteral("->INFO(CCM): ") + light + QStringLiteral(" light source calibration completed."));
    }
    handOver->completed = true;
}

void CalibrationToolZV62x::takeCcmLights()
{
    if (!mCcmRun)
        return;
    const QVector<CcmFittedLight> lights = mCcmRun->take();
    // A light of a run whose record was ended while it ran is not shown.
    if (!ccmRecord.isLive(mCcmRun->run))
        return;
    for (const CcmFittedLight &light : lights)
        mCcmRunSoFar.add(light);
}

void CalibrationToolZV62x::finishCcmRun()
{
    const std::shared_ptr<CcmRunHandOver> run = std::move(mCcmRun);
    mCcmRun.reset();
    mCcmRunSoFar = CcmRunRecord();
    if (!run)
        return;
    // A run that went to its end makes the record, unless the record was ended while it ran.
    const bool kept =
        run->completed && ccmRecord.keep(run->run, std::make_shared<const CcmRunRecord>(std::move(run->result)));
    if (!kept)
        clearCcmResultView();
    emit signalSetCcmSaveEnable(true);
    if (!run->completed)
        return;
    if (run->input.failedLights.isEmpty())
        showDebugInfo(QStringLiteral("->Info(CCM): Calibration is successful."));
    else
        showDebugInfo(QStringLiteral("->ERROR(CCM): Calibration failed for ")
                      + run->input.failedLights.join(QStringLiteral(", ")) + QLatin1Char('.'));
}

const CcmRunRecord &CalibrationToolZV62x::shownCcmRecord() const
{
    return ccmRecord ? *ccmRecord : mCcmRunSoFar;
}

void CalibrationToolZV62x::clearCcmResultView()
{
    ui->comboCCMResultList->clear();
    ui->showCCMResultImage->clear();
    ui->showCCMResultError->clear();
    ReportTexts::of(ui->showCCMResultError)->show({}, QSize());
    QTableWidget *t = ui->tableDoubleCCM;
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
            t->setItem(r, c, resultCell(QStringLiteral("0.000")));
}

// ---- results ---------------------------------------------------------------------

void CalibrationToolZV62x::slotSetCcmComboResultList(QString rawTag)
{
    takeCcmLights();
    // Entry i of the list names light i of the run going on; a light of an ended run is not
    // listed, nor one that arrives while the window closes (showing it would hold the GUI
    // thread for pictures nobody sees).
    const int next = ui->comboCCMResultList->count();
    if (!mCcmRun || !ccmRecord.isLive(mCcmRun->run) || mCloseWhenIdle || next >= mCcmRunSoFar.lights.size()
        || mCcmRunSoFar.lights.at(next) != rawTag)
        return;
    ui->comboCCMResultList->addItem(rawTag);
}

void CalibrationToolZV62x::slotClearCcmComboResultList()
{
    ui->comboCCMResultList->clear();
}

void CalibrationToolZV62x::slotSetCcmSaveEnable(bool status)
{
    ui->btnSaveCCMResult->setEnabled(status);
}

void CalibrationToolZV62x::ccm_combo_result_list_changed(int idx)
{
    const CcmRunRecord &shown = shownCcmRecord();
    if (idx < 0 || idx >= shown.lights.size())
        return;
    emit signalSetCcmDoubleTable(idx);
    if (idx < shown.errorImages.size()) {
        const cv::Mat &report = shown.errorImages.at(idx);
        showOn(ui->showCCMResultError, report);
        ReportTexts::of(ui->showCCMResultError)->show(shown.errorTexts.value(idx), QSize(report.cols, report.rows));
    }
    if (idx < shown.correctedImages.size())
        showOn(ui->showCCMResultImage, shown.correctedImages.at(idx));
}

void CalibrationToolZV62x::slotSetCcmDoubleTable(int idx)
{
    const CcmRunRecord &shown = shownCcmRecord();
    if (idx < 0 || idx >= shown.lights.size())
        return;
    const cv::Mat m = shown.matrices.value(shown.lights.at(idx));
    if (m.rows != 3 || m.cols != 3 || m.type() != CV_32F)
        return;
    QTableWidget *t = ui->tableDoubleCCM;
    t->clearContents();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t->setItem(r, c, resultCell(QString::asprintf("%0.3f", double(m.at<float>(r, c)))));
}

namespace {

void execSaveMenu(QWidget *parent, const QPoint &point, const std::function<void()> &current,
                  const std::function<void()> &all)
{
    QMenu menu(parent);
    QObject::connect(menu.addAction(QStringLiteral("Save Currect")), &QAction::triggered, parent, current);
    QObject::connect(menu.addAction(QStringLiteral("Save All")), &QAction::triggered, parent, all);
    menu.exec(point);
}

} // namespace

void CalibrationToolZV62x::slotCcmResultMouseRightButton(QPoint point)
{
    execSaveMenu(this, point, [this] { slotCcmResultSaveCurrentPreview(); },
                 [this] { slotCcmResultSaveAllPreview(); });
}

void CalibrationToolZV62x::slotCcmResultErrorMouseRightButton(QPoint point)
{
    execSaveMenu(this, point, [this] { slotCcmResultErrorSaveCurrentPreview(); },
                 [this] { slotCcmResultErrorSaveAllPreview(); });
}

void CalibrationToolZV62x::saveCcmPreviews(bool errorImages, bool currentOnly)
{
    if (!ccmRecord)
        return; // no run's images to save
    // The record as it stands now: its images and the names of its lights go together.
    const std::shared_ptr<const CcmRunRecord> held = ccmRecord.shared();
    const CcmRunRecord &record = *held;
    const QVector<cv::Mat> &images = errorImages ? record.errorImages : record.correctedImages;
    const char *const suffix = errorImages ? "_%d_ccm_color_error.png" : "_%d_ccm_result.png";
    QVector<int> indices;
    if (currentOnly) {
        const int idx = ui->comboCCMResultList->currentIndex();
        if (idx < 0 || idx >= images.size())
            return;
        indices.append(idx);
    } else {
        for (int i = 0; i < images.size(); ++i)
            indices.append(i);
    }
    if (indices.isEmpty())
        return;
    const QString folder = DialogProvider::instance()->existingDirectory(this, QStringLiteral("Select a save path"),
                                                                         QStringLiteral("./"));
    if (folder.isEmpty()) {
        showDebugInfo(QStringLiteral("->ERROR(CCM): Save path does not exist!!!"));
        return;
    }
    for (int i : qAsConst(indices)) {
        // Named after the run's light and the saturation it was fitted at.
        const QString name = record.previewName(i, suffix);
        const QString path = folder + QLatin1Char('/') + name;
        const bool written = ImageFiles::write(path, images.at(i));
        if (written)
            showDebugInfo(QStringLiteral("->INFO(CCM): ") + name + QStringLiteral(" saved successfully."));
        else
            showDebugInfo(QStringLiteral("->ERROR(CCM): ") + name + QStringLiteral(" save failed."));
    }
}

void CalibrationToolZV62x::slotCcmResultSaveCurrentPreview()
{
    saveCcmPreviews(false, true);
}

void CalibrationToolZV62x::slotCcmResultSaveAllPreview()
{
    saveCcmPreviews(false, false);
}

void CalibrationToolZV62x::slotCcmResultErrorSaveCurrentPreview()
{
    saveCcmPreviews(true, true);
}

void CalibrationToolZV62x::slotCcmResultErrorSaveAllPreview()
{
    saveCcmPreviews(true, false);
}

void CalibrationToolZV62x::endCcmRecord()
{
    // A run still going keeps nothing when it ends: it is stopped, and its lights dropped.
    if (mCcmRun && ccmRecord.isLive(mCcmRun->run) && mWorkers.isRunning(int(CcmCalibWorker)))
        mWorkers.requestStop(int(CcmCalibWorker));
    ccmRecord.end();
    mCcmRunSoFar = CcmRunRecord();
    clearCcmResultView();
}
