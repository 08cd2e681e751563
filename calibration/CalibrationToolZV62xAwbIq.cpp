// The AWB page's working parameters from the loaded IQ file: "Draw WPC From IQ
// Param", the two YUV threshold tables and the file's light sources.

#include "CalibrationToolZV62x.h"

#include <QtCharts/QChartView>
using namespace QtCharts;
#include "ui_CalibrationToolZV62x.h"

#include "AwbFixedPoint.h"
#include "AwbRegions.h"
#include "AwbRunRecord.h"
#include "AwbSaveBlock.h"
#include "IQModel.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

QTableWidgetItem *numberItem(float value)
{
    return new QTableWidgetItem(QString::number(value, 'g', 6));
}

uint16_t roundToU16(float value)
{
    // Halves go to the even neighbour (the default rounding mode).
    const double r = std::nearbyint(double(value));
    return uint16_t(std::max(0.0, std::min(65535.0, std::isnan(r) ? 0.0 : r)));
}

// The editor of a threshold cell: it takes the numbers the block's fields hold and
// nothing else (Save still checks every cell, whatever put its text there).
class AwbThresholdDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            auto *validator = new QDoubleValidator(double(kAwbTableMin), double(kAwbTableMax), 6, line);
            validator->setNotation(QDoubleValidator::StandardNotation);
            QLocale c = QLocale::c();
            c.setNumberOptions(QLocale::RejectGroupSeparator);
            validator->setLocale(c);
            line->setValidator(validator);
        }
        return editor;
    }
};

} // namespace

void CalibrationToolZV62x::setUpAwbThresholdTables()
{
    for (QTableWidget *table : {ui->tableAWBYUV_Dis, ui->tableAWBYUV_Thd})
        table->setItemDelegate(new AwbThresholdDelegate(table));
}

void CalibrationToolZV62x::awb_draw_wpc_from_iq_on_clicked()
{
    if (!needIq("->ERROR(AWB): Please load an IQ file first!"))
        return;
    const bool withColorInfo = !awbColorInfo.isEmpty();
    if (!withColorInfo && !awbRawPaths.isEmpty()) {
        // Without measurements the page lights would become the IQ's while the raws stay.
        showDebugInfo(QStringLiteral("->ERROR(AWB): Please find the chart of the loaded raws or delete them first."));
        return;
    }
    const QStringList names = withColorInfo ? awbLightNames : awbBlockLightNames(awbCalibPara);
    const int count = withColorInfo ? awbLightCount : int(names.size());
    QString error;
    const QVector<int> blockIndexes = awbBlockIndexesForPage(awbCalibPara, names, count, withColorInfo, &error);
    if (!error.isEmpty()) {
        showDebugInfo(error);
        return;
    }

    // The drawing makes the page's record anew, read from the IQ file: the one before
    // ends here, and a calibration still going keeps nothing.
    endAwbRecord(); // the charts anew, empty
    emit signalSetAwbSaveEnable(false);
    awbLightNames = names;
    awbLightCount = count;
    loadAwbWorkingParamsFromIq(blockIndexes);

    if (withColorInfo) {
        AwbPatchTables &t = *awbPatches;
        for (int i = 0; i < awbLightCount; ++i) {
            const QString &name = awbLightNames[i];
            if (name.isEmpty())
                continue;
            // A light without a chart is kept with an all-zero one, and the log says so.
            if (!awbColorInfo.contains(name)) {
                showDebugInfo(QStringLiteral("->WARNING(AWB): %1 has no chart: it is drawn with an all-zero one.")
                                  .arg(name));
                awbColorInfo.insert(name, ColorInfo());
            }
            const ColorInfo &info = awbColorInfo[name];
            for (int k = 0; k < AwbPage::kPatches; ++k) {
                t.bgr[i][k][0] = roundToU16(info.b[k]);
                t.bgr[i][k][1] = roundToU16(info.g[k]);
                t.bgr[i][k][2] = roundToU16(info.r[k]);
            }
        }
        rgbToYuvFixed(&t.bgr[0][0][0], &t.yuv[0][0][0], &t.uv[0][0][0], awbLightCount, AwbPage::kPatches, 16);
        showDebugInfo(QStringLiteral("->INFO(AWB): process rgb2yuv ok."));
        collectPatchPointsUV(t, awbLightCount, uvPatchPoints);
        convertRgb2TcsParaToFixed(awbWork->rgb2TcsPara, awbWork->rgb2TcsParaFixed);
        rgbToXyFixed(awbWork->rgb2TcsParaFixed, &t.bgr[0][0][0], &t.xyFixed[0][0][0], awbLightCount,
                     AwbPage::kPatches, 16);
        showDebugInfo(QStringLiteral("->INFO(AWB): process rgb2xy ok."));
        for (int i = 0; i < awbLightCount; ++i)
            for (int k = 0; k < AwbPage::kPatches; ++k) {
                t.xy[i][k][0] = float(t.xyFixed[i][k][0]) / 1024.0f;
                t.xy[i][k][1] = float(t.xyFixed[i][k][1]) / 1024.0f;
            }
        collectPatchPointsXY(t, awbLightCount, xyPatchPoints);
    }

    emit signalInitAwbValue();
    showDebugInfo(QStringLiteral("->INFO(AWB): init uv/xy wpc ok."));
    // Read from the IQ file, not measured: nothing it went through to compare at Save.
    awbRecord.set(std::make_shared<const AwbRunRecord>(
        awbRunRecordFromWorking(awbLightNames.mid(0, awbLightCount), rawOptions.width, rawOptions.height, *awbWork,
                                uvRegionPoints, xyRegionBigPoints, xyRegionNormalPoints, xyRegionSmallPoints)));
    emit signalSetAwbSaveEnable(true);
}

void CalibrationToolZV62x::loadAwbWorkingParamsFromIq(const QVector<int> &blockIndexes)
{
    QTableWidget *tables[2] = {ui->tableAWBYUV_Dis, ui->tableAWBYUV_Thd};
    for (QTableWidget *table : tables) {
        table->clearContents();
        table->setRowCount(0);
    }
    const int count = std::min(int(blockIndexes.size()), int(kAwbLights));
    for (int i = 0; i < count; ++i) {
        const AwbLightSource &src = awbCalibPara.lightSources[blockIndexes[i]];
        const QString name = awbBlockLightName(awbCalibPara, blockIndexes[i]);
        for (int t = 0; t < 2; ++t) {
            tables[t]->insertRow(i);
            auto *nameItem = new QTableWidgetItem(name);
            nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable); // Save writes the page's names
            tables[t]->setItem(i, 0, nameItem);
            const float *values = t == 0 ? src.rtYuvRegion.thcurve_u : src.rtYuvRegion.thcure_th;
            for (int k = 0; k < 6; ++k)
                tables[t]->setItem(i, k + 1, numberItem(values[k]));
        }
    }
    loadAwbWorkingParams(awbCalibPara, blockIndexes, *awbWork);
    loadAwbRegionsFromBlock(awbCalibPara, blockIndexes, uvRegionPoints, xyRegionBigPoints, xyRegionNormalPoints,
                            xyRegionSmallPoints);
    loadExcludeRangesFromBlock(awbCalibPara, excludeRangeType, excludeRangePoints);
}

void CalibrationToolZV62x::slotUpdateAwbYuvDisThd()
{
    for (int i = 0; i < std::min(awbLightCount, int(kAwbLights)); ++i)
        for (int k = 0; k < 6; ++k) {
            ui->tableAWBYUV_Dis->setItem(i, k + 1, numberItem(awbWork->rtYuvRegions[i].thcurve_u[k]));
            ui->tableAWBYUV_Thd->setItem(i, k + 1, numberItem(awbWork->rtYuvRegions[i].thcure_th[k]));
        }
}

AwbStoredLights CalibrationToolZV62x::awbStoredLights() const
{
    AwbStoredLights stored;
    if (isIqLoaded())
        stored.entries = mModel->ReadAwbLightSourcesFromJsonIQ(&stored.names);
    return stored;
}
