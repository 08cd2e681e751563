// The AWB page: raw files per light, the colour-chart finder and its answer.

#include "CalibrationToolZV62x.h"

#include <QtCharts/QChartView>
using namespace QtCharts;
#include "ui_CalibrationToolZV62x.h"

#include "AwbCalibration.h"
#include "AwbRegions.h"
#include "DialogLscSelection.h"
#include "DialogProvider.h"
#include "FindChart.h"
#include "LscGainMap.h"
#include "LscRunRecord.h"
#include "RawInput.h"
#include "RawNames.h"

#include <QIcon>
#include <QPushButton>
#include <QTableWidget>

void CalibrationToolZV62x::fillLightRoleCombo(QComboBox *combo, const QStringList &names, const QString &defaultName)
{
    combo->clear();
    combo->addItems(names);
    const int index = names.indexOf(defaultName);
    combo->setCurrentIndex(defaultName.isEmpty() ? -1 : index < 0 ? 0 : index);
}

void CalibrationToolZV62x::awb_load_raw_files_on_clicked()
{
    if (!needOptions("->INFO(AWB): Please set raw files options!"))
        return;
    const QStringList paths = DialogProvider::instance()->openFileNames(
        this, QStringLiteral("Pick raw picture"), dialogStartDir(lastRawFolder), QStringLiteral("raw(*.raw)"));
    if (paths.isEmpty()) {
        showDebugInfo(QStringLiteral("->ERROR: No load raw image."));
        return;
    }
    const int slash = paths.first().lastIndexOf(QLatin1Char('/'));
    lastRawFolder = slash < 0 ? QString() : paths.first().left(slash);

    // The AWB block holds 7 lights with names of at most 19 characters: a load
    // that does not fit is refused whole.
    if (int64_t(awbRawPaths.size()) + paths.size() > AwbPage::kBlockLights) {
        showDebugInfo(QStringLiteral("->ERROR(AWB): At most 7 light sources can be calibrated."));
        return;
    }
    for (const QString &path : paths) {
        const QString base = fileBaseName(path);
        if (!awbLightNameUsable(lightNameFromFileName(base))) {
            showDebugInfo(QStringLiteral("->ERROR(AWB): ") + base + QStringLiteral(" gives no usable light name."));
            return;
        }
    }
    // A light takes one raw: a second raw of a light (the same raw loaded again, say)
    // would give the page that light twice, and its charts and Save one entry for both.
    QStringList added;
    for (const QString &path : paths)
        added.append(fileBaseName(path));
    const QStringList twice = secondRawsOfALight(awbRawFileNames, added);
    if (!twice.isEmpty()) {
        showDebugInfo(QStringLiteral("->ERROR(AWB): ") + twice.join(QStringLiteral("; "))
                      + QStringLiteral(": a light takes one raw."));
        return;
    }
    // Other raws: a result measured without them is not the page's result any more.
    endAwbRecord();
    for (const QString &path : paths) {
        const QString base = fileBaseName(path);
        awbRawFileNames.append(base);
        awbRawPaths.append(path);
        emit signalSetAwbTable(base);
    }
    // The page's lights are the raws' from now on, raw i's light the i-th: a drawing's
    // lights from the IQ file without raws go.
    awbLightNames.clear();
    for (const QString &base : awbRawFileNames)
        awbLightNames.append(lightNameFromFileName(base));
    awbLightCount = int(awbRawPaths.size());

    const struct
    {
        QComboBox *combo;
        const char *name;
    } roles[5] = {{ui->comboAWBXyRefLight, "D65"},       {ui->comboAWBXyIgnoreLight, "CWF"},
                  {ui->comboAWBTempDefaultLight, "D50"}, {ui->comboAWBSpatialLight1, "D50"},
                  {ui->comboAWBSpatialLight2, "D65"}};
    for (const auto &role : roles)
        fillLightRoleCombo(role.combo, awbLightNames, QString::fromLatin1(role.name));
    // The single colour estimation counts each light once: no slot falls back onto a
    // light another slot names.
    QComboBox *const estimation[3] = {ui->comboAWBSingleColorEstLight1, ui->comboAWBSingleColorEstLight2,
                                      ui->comboAWBSingleColorEstLight3};
    const QStringList chosen = awbEstimationLightDefaults(awbLightNames, {QStringLiteral("A"), QStringLiteral("TL84"),
                                                                          QStringLiteral("D50")});
    for (int d = 0; d < 3; ++d)
        fillLightRoleCombo(estimation[d], awbLightNames, chosen[d]);
    showDebugInfo(QStringLiteral("->INFO(AWB): Raw Image loaded successfully."));
}

void CalibrationToolZV62x::slotSetAwbRawDataTable(QString rawTag)
{
    QTableWidget *table = ui->tableAWBData;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *button = new QPushButton();
    button->setIcon(QIcon(QStringLiteral("delete.ico")));
    button->setFixedWidth(35);
    connect(button, &QPushButton::clicked, this, &CalibrationToolZV62x::slotDeleteAwbRawFile);
    table->setCellWidget(row, 0, button);
    auto *item = new QTableWidgetItem(rawTag);
    item->setToolTip(rawTag);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, 1, item);
}

void CalibrationToolZV62x::slotDeleteAwbRawFile()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    QTableWidget *table = ui->tableAWBData;
    // The row of the button: the one whose cell widget it is.
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cellWidget(r, 0) == button)
            row = r;
    if (row < 0 || row >= awbRawPaths.size())
        return;
    table->removeRow(row);
    awbRawPaths.removeAt(row);
    awbRawFileNames.removeAt(row);
    const QString light = awbLightNames.takeAt(row);
    --awbLightCount;
    if (!awbColorInfo.isEmpty())
        awbColorInfo.remove(light);
    awbChartThrough.remove(light);
    // The record was measured with this light among the others.
    endAwbRecord();
}

void CalibrationToolZV62x::awb_find_chart_on_clicked()
{
    if (!needBlackLevels("->INFO(AWB): Please calibrate the BLC parameter!")
        || !needIq("->INFO(AWB): Please load IQ file at first."))
        return;
    if (awbRawPaths.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO(AWB):Please import a raw file at first!"));
        return;
    }
    LscShadingTables shading; // tables for the raw options' size
    if (!lscTablesReady("AWB", &shading))
        return;
    showDebugInfo(QStringLiteral("->INFO(AWB): Start find color chart."));
    // The levels every chart of this search is measured through: the ones subtracted.
    const MeasuredThrough now = measuredThroughNow(true);
    const RawOptions options = rawOptions;
    const int W = options.width, H = options.height;
    QMap<QString, Mat> images;
    QMap<QString, MeasuredThrough> through; // what each image is measured through
    const qint64 rawBytes = rawFileBytes(W, H);
    for (int i = 0; i < awbRawPaths.size(); ++i) {
        const QString light = awbLightNames.value(i);
        // A light whose raw is refused or unreadable keeps no chart of an earlier search.
        const QString refusal = rawFileSizeRefusal(awbRawPaths[i], rawBytes);
        if (!refusal.isEmpty()) {
            showDebugInfo(QStringLiteral("->ERROR(AWB): ") + refusal);
            awbColorInfo.remove(light);
            awbChartThrough.remove(light);
            continue;
        }
        cv::Mat image = cv::Mat::zeros(H, W, CV_16UC1);
        if (!readRawFile(awbRawPaths[i], image.ptr<uint16_t>(0), W, H, options.bitDepth)) {
            showDebugInfo(QStringLiteral("->ERROR(AWB): ") + awbRawPaths[i] + QStringLiteral(" read failure."));
            awbColorInfo.remove(light);
            awbChartThrough.remove(light);
            continue;
        }
        subtractBlackLevel(image, image, now.blackLevels.levels.data(), W, H, options.bayerPattern);
        const LscChannelTables *tables = nullptr;
        auto found = shading.tables.constFind(light);
        if (found != shading.tables.constEnd()) {
            tables = &found.value();
        } else {
            const QStringList keys = mapKeys(shading.tables);
            auto *dialog = new DialogLscSelection(keys, light, nullptr);
            const int index = DialogProvider::instance()->execDialog(dialog) == QDialog::Accepted
                                  ? dialog->selectedIndex() : -1;
            delete dialog;
            if (index < 0 || index >= keys.size()) {
                showDebugInfo(QStringLiteral("->WARNING(AWB): ") + light + QStringLiteral(" LSC bypass."));
            } else {
                tables = &shading.tables.constFind(keys[index]).value();
                showDebugInfo(QStringLiteral("->WARNING(AWB): ") + light + QStringLiteral(" use ") + keys[index]
                              + QStringLiteral(" LSC parameter."));
            }
        }
        // A chart without its shading correction would measure other colours: no search then.
        if (tables && !applyLscToRaw(image, &image, tables->tables, shading.sectX, shading.sectY, W, H,
                                     options.bayerPattern, options.bitDepth)) {
            showDebugInfo(QStringLiteral("->ERROR(AWB): The LSC tables could not be applied to ") + light
                          + QStringLiteral("; the chart search stops."));
            return;
        }
        images.insert(light, image);
        through.insert(light, tables ? now : now.withoutShading());
    }
    if (images.isEmpty())
        return;
    auto *finder = new FindChart(this);
    // Its answer keeps what its images were measured through.
    connect(finder, &FindChart::signalSendColorInfo, this,
            [this, through](const QMap<QString, ColorInfo> &info) { receiveAwbColorInfo(info, through); });
    // Only this finder takes the images.
    const QMetaObject::Connection hand =
        connect(this, &CalibrationToolZV62x::signalSendToFindChart, finder, &FindChart::slotReceiveFromCalibrateTool);
    emit signalSendToFindChart(images, options.bayerPattern);
    disconnect(hand);
    finder->show();
}

void CalibrationToolZV62x::slotReceiveAwbColorInfo(QMap<QString, ColorInfo> infoResult)
{
    // Charts from elsewhere than the page's finder: nothing known of what they went through.
    receiveAwbColorInfo(infoResult, {});
}

void CalibrationToolZV62x::receiveAwbColorInfo(const QMap<QString, ColorInfo> &infoResult,
                                               const QMap<QString, MeasuredThrough> &through)
{
    if (infoResult.isEmpty())
        showDebugInfo(QStringLiteral("->Info(AWB): Find chart failure."));
    awbColorInfo = infoResult;
    awbChartThrough.clear();
    for (auto it = infoResult.constBegin(); it != infoResult.constEnd(); ++it)
        if (through.contains(it.key()))
            awbChartThrough.insert(it.key(), through.value(it.key()));
    showDebugInfo(QStringLiteral("->Info(AWB): Find chart completed."));
}
