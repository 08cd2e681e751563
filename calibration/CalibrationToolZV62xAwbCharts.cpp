// The AWB page's white-point charts: the UV and the XY chart with their patch
// points, number labels, regions, exclude ranges and tracking points.

#include "CalibrationToolZV62x.h"

#include <QtCharts/QChartView>
using namespace QtCharts;
#include "ui_CalibrationToolZV62x.h"

#include "AwbRegions.h"
#include "Chart.h"
#include "ChartView.h"
#include "RegionSeries.h"

#include <QLabel>
#include <QTableWidget>
#include <QLinearGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>

#include <cmath>

namespace {

// Thirty-two RGB values without an alpha byte; lightColor adds the alpha and picks an entry by a
// light's index.
const QRgb kAwbLightColors[32] = {
    0xFF0000, 0x0000FF, 0x202020, 0x00FF00, 0xFF00FF, 0x00FFFF, 0xE59900, 0x1E90FF,
    0xFFB6C1, 0xB22222, 0xFF8C00, 0x696969, 0xFFFF00, 0x008000, 0xFF69B4, 0xCD5C5C,
    0xFF8C00, 0x5F9EA0, 0x7FFF00, 0x0000FF, 0x8A2BE2, 0x008000, 0xD2691E, 0xFF7F50,
    0x6495ED, 0xFFF8DC, 0xDC143C, 0x00008B, 0x008B8B, 0xB8860B, 0xA9A9A9, 0x006400};

QColor lightColor(int i)
{
    // The index wraps at 32 through i & 31, so light 33 takes entry 1. The 0xFF000000 alpha makes
    // every colour opaque.
    return QColor(QRgb(0xFF000000u | kAwbLightColors[i & 31]));
}

// An area between the upper line (corners 0, 1) and the lower line (2, 3),
// transparent inside.
QAreaSeries *makeArea(const QVector<QPointF> &corners, const QPen &pen, const QString &name)
{
    // With fewer than four corners both lines stay empty and the area draws nothing, so a light
    // without a region still gets a series.
    auto *upper = new QLineSeries();
    auto *lower = new QLineSeries();
    if (corners.size() >= 4) {
        upper->append(corners[0]);
        upper->append(corners[1]);
        lower->append(corners[2]);
        lower->append(corners[3]);
    }
    auto *area = new QAreaSeries(upper, lower);
    // Parented to the area, the two line series are deleted with it.
    upper->setParent(area);
    lower->setParent(area);
    area->setName(name);
    area->setPen(pen);
    // In ObjectBoundingMode the gradient runs over the area's own box. Its single stop is the pen
    // colour at alpha 0, so only the outline shows.
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
    QColor clear = pen.color();
    clear.setAlpha(0);
    fill.setColorAt(0.0, clear);
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    area->setBrush(fill);
    area->setPointLabelsVisible(false);
    return area;
}

void hideAreaLegendMarkers(QChart *chart)
{
    // The regions are named after their lights like the patch series. Hiding the area markers
    // leaves one legend entry per light instead of two to four.
    for (QLegendMarker *marker : chart->legend()->markers())
        if (marker->type() == QLegendMarker::LegendMarkerTypeArea)
            marker->setVisible(false);
}

} // namespace

void CalibrationToolZV62x::initAwbChartState()
{
    // Every pointer starts null, so the deletes in resetAwbWhitePointCharts do nothing on the
    // first reset.
    awbLightCount = 0;
    awbPatches = std::make_unique<AwbPatchTables>();
    awbWork = std::make_unique<AwbWorkingParams>();
    uvChart = xyChart = nullptr;
    uvChartView = xyChartView = nullptr;
    uvChartLayout = xyChartLayout = nullptr;
    uvLabelTimer = xyLabelTimer = nullptr;
    uvTrackSeries = xyTrackSeries = nullptr;
    for (int i = 0; i < kAwbLights; ++i) {
        uvPatchSeries[i] = xyPatchSeries[i] = nullptr;
        uvRegionSeries[i] = nullptr;
        for (int r = 0; r < 3; ++r)
            xyRegionSeries[i][r] = nullptr;
        for (int k = 0; k < 24; ++k)
            uvPatchLabels[i][k] = xyPatchLabels[i][k] = nullptr;
        // All lights start displayed, matching checked display boxes.
        lightDisplayed[i] = true;
    }
    for (int s = 0; s < 7; ++s)
        excludeRangeSeries[s] = nullptr;
}

void CalibrationToolZV62x::resetAwbWhitePointCharts()
{
    for (int i = 0; i < kAwbLights; ++i)
        for (int k = 0; k < 24; ++k) {
            // The labels are children of the chart views. They go before the views are deleted, so
            // no deleted label is reached through a pointer still held here.
            delete uvPatchLabels[i][k];
            delete xyPatchLabels[i][k];
            uvPatchLabels[i][k] = xyPatchLabels[i][k] = nullptr;
        }

    // The view's scene owns its chart: deleting the view deletes the chart and
    // every series on it.
    struct Side
    {
        // References to the members, so one loop builds both charts and stores into each side's
        // own fields. The XY side spans -3 to 3, the UV side 0 to 255.
        Chart *&chart;
        ChartView *&view;
        QVBoxLayout *&layout;
        QTimer *&timer;
        QWidget *container;
        const char *title;
        double min, max;
        const char *xTitle, *yTitle;
        bool xy;
    };
    Side sides[2] = {
        {xyChart, xyChartView, xyChartLayout, xyLabelTimer, ui->widgetWPC_XY,
         "White Point Condition (XY Domain)", -3, 3, "X", "Y", true},
        {uvChart, uvChartView, uvChartLayout, uvLabelTimer, ui->widgetWPC_UV,
         "White Point Condition (UV Domain)", 0, 255, "U", "V", false},
    };
    for (Side &s : sides) {
        delete s.view;
        s.view = nullptr;
        s.chart = new Chart();
        s.chart->setTitle(QString::fromLatin1(s.title));
        s.chart->initAxes(s.min, s.max, QString::fromLatin1(s.xTitle), QString::fromLatin1(s.yTitle));
        s.chart->setXyDomain(s.xy);
        // Created without a parent; adding it to the layout installed on the container reparents
        // it there.
        s.view = new ChartView(s.chart, nullptr);
        // QWidget::setLayout refuses a second layout, so the container's old one is deleted first.
        delete s.layout;
        s.layout = new QVBoxLayout();
        s.layout->addWidget(s.view);
        s.container->setLayout(s.layout);

        delete s.timer;
        // A new timer is made with each new chart; deleting the old one also drops its
        // connections.
        s.timer = new QTimer(this);
        s.timer->setSingleShot(true);
        // One slot places the labels of one side: the XY slot for the XY chart, the UV slot for
        // the UV chart.
        const auto place = s.xy ? &CalibrationToolZV62x::slotInitPointLabelXY
                                : &CalibrationToolZV62x::slotInitPointLabelUV;
        connect(s.timer, &QTimer::timeout, this, place);
        connect(s.view, &ChartView::signalUpdateLebelPos, this, place);
        connect(s.chart, &Chart::signalUpdateLebelPos, this, place);
        // A resized window, and a fitting of the chart's texts, move the plot area
        // without a zoom or a pan: the labels follow it.
        connect(s.chart, &QChart::plotAreaChanged, this, place);
        // Unlike the chart, view and timer, this object survives resets. Without UniqueConnection
        // each reset would add a connection, and the slot would run once more per reset on each
        // emit.
        connect(this, s.xy ? &CalibrationToolZV62x::signalUpdateLebelPosXY
                           : &CalibrationToolZV62x::signalUpdateLebelPosUV,
                this, place, Qt::UniqueConnection);
    }
    for (int i = 0; i < kAwbLights; ++i) {
        xyRegionBigPoints[i].clear();
        xyRegionNormalPoints[i].clear();
        xyRegionSmallPoints[i].clear();
        xyPatchPoints[i].clear();
        uvPatchPoints[i].clear();
        uvRegionPoints[i].clear();
        // The patch series were on the deleted chart, so they are only nulled here. The region
        // records are separate objects and are deleted.
        uvPatchSeries[i] = xyPatchSeries[i] = nullptr;
        delete uvRegionSeries[i];
        uvRegionSeries[i] = nullptr;
        for (int r = 0; r < 3; ++r) {
            delete xyRegionSeries[i][r];
            xyRegionSeries[i][r] = nullptr;
        }
    }
    // The records belonged to the old charts; their series went with them.
    for (int s = 0; s < 7; ++s) {
        // Deleting a null record does nothing, so empty slots need no check.
        delete excludeRangeSeries[s];
        excludeRangeSeries[s] = nullptr;
    }
    // The track series went with the old charts; slotAwbMappingPos and the show and hide slots
    // test these for null.
    uvTrackSeries = xyTrackSeries = nullptr;
    connect(this, &CalibrationToolZV62x::signalUpdateColorPatchDisplay, this,
            &CalibrationToolZV62x::slotUpdateColorPatchDisplay, Qt::UniqueConnection);
}

void CalibrationToolZV62x::slotInitAwbValue()
{
    // Called through signalInitAwbValue; before the first reset there is nothing to draw on.
    if (!uvChart || !xyChart)
        return;
    // Calibrate stays disabled while the series are being added.
    ui->btnAWBCalibrate->setEnabled(false);
    if (!awbColorInfo.isEmpty()) {
        // Without chart information there are no patch points, so only the regions, exclude ranges
        // and track points are drawn.
        buildPatchSeriesUV();
        buildPatchSeriesXY();
    }
    drawUvRegions();
    drawXyRegions();
    buildExcludeRanges();
    buildTrackSeriesUV();
    buildTrackSeriesXY();
    ui->btnAWBCalibrate->setEnabled(true);
    // The legend has its entries now: fit it and the texts to the charts' sizes.
    uvChart->fitTexts();
    xyChart->fitTexts();
    // The labels need the laid-out plot area: place them once the event loop ran.
    uvLabelTimer->start(0);
    xyLabelTimer->start(0);
}

static QCheckBox *displayCheckBox(Ui::CalibrationToolZV62xClass *ui, int i)
{
    QCheckBox *boxes[7] = {ui->ckbAWBDisplayLight0, ui->ckbAWBDisplayLight1, ui->ckbAWBDisplayLight2,
                           ui->ckbAWBDisplayLight3, ui->ckbAWBDisplayLight4, ui->ckbAWBDisplayLight5,
                           ui->ckbAWBDisplayLight6};
    // Only indices 0 to 6 have a box. Callers that loop over exactly those seven use the result
    // without a null check.
    return i >= 0 && i < 7 ? boxes[i] : nullptr;
}

static QLabel *lightSwatch(Ui::CalibrationToolZV62xClass *ui, int i)
{
    QLabel *labels[7] = {ui->AWBLightColor0, ui->AWBLightColor1, ui->AWBLightColor2, ui->AWBLightColor3,
                         ui->AWBLightColor4, ui->AWBLightColor5, ui->AWBLightColor6};
    return i >= 0 && i < 7 ? labels[i] : nullptr;
}

static void buildPatchSeries(Chart *chart, QWidget *view, const QList<QPointF> &points, int i,
                             const QString &name, int pointSize, QScatterSeries *&series, QLabel **labels)
{
    // Filled with the light's colour and outlined in black, so points of lights with close colours
    // stay apart.
    series = new QScatterSeries();
    series->setName(name);
    series->setMarkerSize(pointSize);
    series->setBorderColor(Qt::black);
    series->setBrush(QBrush(lightColor(i), Qt::SolidPattern));
    series->setColor(lightColor(i));
    series->append(points);
    chart->addSeries(series);
    chart->attachAxes(series);
    chart->appendScatterSeries(series);
    for (int k = 0; k < 24; ++k) {
        // Twenty-four labels "1" to "24", one per patch, are made child widgets of the view so
        // they can sit over the plot. They stay hidden until placePointLabels positions them.
        auto *label = new QLabel(QString::number(k + 1), view);
        label->setStyleSheet(QStringLiteral("font-size:12px; color:#000000"));
        label->adjustSize(); // the placement keeps the whole label inside the plot area
        label->hide();
        labels[k] = label;
    }
}

void CalibrationToolZV62x::buildPatchSeriesUV()
{
    // At most kAwbLights lights are drawn whatever awbLightCount says. QList::value gives an empty
    // name where awbLightNames is shorter.
    for (int i = 0; i < std::min(awbLightCount, int(kAwbLights)); ++i)
        buildPatchSeries(uvChart, uvChartView, uvPatchPoints[i], i, awbLightNames.value(i), awbUvPointSize,
                         uvPatchSeries[i], uvPatchLabels[i]);
}

void CalibrationToolZV62x::buildPatchSeriesXY()
{
    for (int i = 0; i < std::min(awbLightCount, int(kAwbLights)); ++i) {
        buildPatchSeries(xyChart, xyChartView, xyPatchPoints[i], i, awbLightNames.value(i), awbXyPointSize,
                         xyPatchSeries[i], xyPatchLabels[i]);
        // Only the first seven lights have a display box to rename.
        if (QCheckBox *box = displayCheckBox(ui, i))
            box->setText(awbLightNames.value(i));
    }
}

void CalibrationToolZV62x::drawUvRegions()
{
    for (int i = 0; i < std::min(awbLightCount, int(kAwbLights)); ++i) {
        QPen pen(lightColor(i), awbUvLineWidth, Qt::SolidLine);
        QAreaSeries *area = makeArea(uvRegionPoints[i], pen, awbLightNames.value(i));
        uvChart->addSeries(area);
        uvChart->attachAxes(area);
        connect(area, &QAreaSeries::pressed, uvChart, &Chart::clickPoint);
        // A UV region has no inner or outer neighbour: both nested links are null.
        uvRegionSeries[i] = new RegionSeries(area, nullptr, nullptr);
        // appendRegion refuses beyond the chart's capacity. The area stays on the chart even then;
        // only its record is dropped.
        if (!uvChart->appendRegion(uvRegionSeries[i])) {
            // Beyond the chart's capacity: the record is not kept.
            delete uvRegionSeries[i];
            uvRegionSeries[i] = nullptr;
        }
        if (QCheckBox *box = displayCheckBox(ui, i))
            box->setText(awbLightNames.value(i));
        // The swatch next to the display box shows the same colour as the light's points and
        // lines. The text is cleared so the fill alone shows.
        if (QLabel *swatch = lightSwatch(ui, i)) {
            swatch->setText(QString());
            QPalette palette = swatch->palette();
            palette.setBrush(QPalette::All, QPalette::Window, QBrush(lightColor(i)));
            swatch->setPalette(palette);
            swatch->setAutoFillBackground(true);
        }
    }
    hideAreaLegendMarkers(uvChart);
}

void CalibrationToolZV62x::drawXyRegions()
{
    for (int i = 0; i < std::min(awbLightCount, int(kAwbLights)); ++i) {
        const QString name = awbLightNames.value(i);
        const QColor colour = lightColor(i);
        // Big, normal and small are told apart by the pen style: dashed, solid and dotted, all in
        // the light's colour.
        QAreaSeries *big = makeArea(xyRegionBigPoints[i], QPen(colour, awbXyLineWidth, Qt::DashLine), name);
        QAreaSeries *normal = makeArea(xyRegionNormalPoints[i], QPen(colour, awbXyLineWidth, Qt::SolidLine), name);
        QAreaSeries *small = makeArea(xyRegionSmallPoints[i], QPen(colour, awbXyLineWidth, Qt::DotLine), name);
        for (QAreaSeries *area : {big, normal, small}) {
            xyChart->addSeries(area);
            xyChart->attachAxes(area);
            connect(area, &QAreaSeries::pressed, xyChart, &Chart::clickPoint);
        }
        // Big holds normal, normal holds small: the dragging keeps them nested.
        xyRegionSeries[i][0] = new RegionSeries(big, nullptr, normal);
        xyRegionSeries[i][1] = new RegionSeries(normal, big, small);
        xyRegionSeries[i][2] = new RegionSeries(small, normal, nullptr);
        for (int r = 0; r < 3; ++r)
            if (!xyChart->appendRegion(xyRegionSeries[i][r])) {
                delete xyRegionSeries[i][r];
                xyRegionSeries[i][r] = nullptr;
            }
    }
    hideAreaLegendMarkers(xyChart);
}

// The caller fits the chart's texts after it (Chart::attachAxes leaves that to it).
void CalibrationToolZV62x::drawExcludeRange(int slot)
{
    // Any type other than 0 goes to the XY chart; both callers pass only 0 or 1.
    Chart *chart = excludeRangeType[slot] == 0 ? uvChart : xyChart;
    QAreaSeries *area = makeArea(excludeRangePoints[slot], QPen(QColor(1, 1, 1), 4, Qt::SolidLine), QString());
    chart->addSeries(area);
    chart->attachAxes(area);
    // Exclude ranges answer presses through clickPointExclude, not clickPoint like the light
    // regions.
    connect(area, &QAreaSeries::pressed, chart, &Chart::clickPointExclude);
    // Redrawing a slot replaces its record; deleting null when the slot was empty does nothing.
    delete excludeRangeSeries[slot];
    excludeRangeSeries[slot] = new RegionSeries(area, nullptr, nullptr);
    chart->setExcludeRange(slot, excludeRangeSeries[slot]);
}

void CalibrationToolZV62x::buildExcludeRanges()
{
    QComboBox *list = ui->comboAWBExcludeWPCList;
    // QComboBox::clear and the inserts below change the current index. Disconnecting keeps
    // awb_exclude_range_list_on_changed from running on this refill, including on
    // setCurrentIndex(0).
    disconnect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CalibrationToolZV62x::awb_exclude_range_list_on_changed);
    list->clear();
    // Only the first drawn range stays visible. With ranges drawn in slots 2 and 5, slot 2 shows
    // and slot 5 is hidden.
    bool firstShown = false;
    for (int i = 0; i < 7; ++i) {
        QString text = QString::number(i) + QStringLiteral(" Empty");
        // A slot of type 0 or 1 is named UV or XY even when it lacks exactly four points. It is
        // drawn only with four.
        if (excludeRangeType[i] == 0 || excludeRangeType[i] == 1) {
            if (excludeRangePoints[i].size() == 4) {
                drawExcludeRange(i);
                excludeRangeSeries[i]->setHidden(firstShown);
                firstShown = true;
            }
            text = QString::number(i) + (excludeRangeType[i] == 0 ? QStringLiteral(" UV") : QStringLiteral(" XY"));
        }
        list->insertItem(i, QIcon(), text);
    }
    list->setCurrentIndex(0);
    connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CalibrationToolZV62x::awb_exclude_range_list_on_changed);
}

static QScatterSeries *buildTrackSeries(Chart *chart, QPointF point, int size)
{
    auto *series = new QScatterSeries();
    series->setMarkerSize(size);
    series->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    series->setColor(QColor(0, 0, 0, 255));
    series->setPointLabelsVisible(false);
    // The series keeps exactly this one point; slotAwbMappingPos moves it with replace(0, ...).
    series->append(point);
    chart->addSeries(series);
    chart->attachAxes(series);
    // Hidden until showTrackPointUV or showTrackPointXY is called.
    series->setPointsVisible(false);
    return series;
}

void CalibrationToolZV62x::buildTrackSeriesUV()
{
    uvTrackSeries = buildTrackSeries(uvChart, QPointF(0, 0), awbTrackPointSize);
}

void CalibrationToolZV62x::buildTrackSeriesXY()
{
    // (-4, -4) lies outside the XY chart's initial -3 to 3 axes.
    xyTrackSeries = buildTrackSeries(xyChart, QPointF(-4, -4), awbTrackPointSize);
}

void CalibrationToolZV62x::placePointLabels(Chart *chart, QList<QPointF> *points, QLabel *(*labels)[24],
                                            QTimer *timer)
{
    // Checking only light 0's points: with none, no label is placed or hidden, but the timer is
    // still stopped below.
    if (chart && !awbColorInfo.isEmpty() && !points[0].isEmpty()) {
        const QRectF area = chart->plotArea();
        const double xMin = chart->axisXMin(), xMax = chart->axisXMax();
        const double yMin = chart->axisYMin(), yMax = chart->axisYMax();
        for (int i = 0; i < std::min(awbLightCount, int(kAwbLights)); ++i)
            for (int k = 0; k < 24 && k < points[i].size(); ++k) {
                QLabel *label = labels[i][k];
                if (!label)
                    continue;
                const QPointF p = points[i][k];
                // Maps axis values to widget pixels. For UV axes 0 to 255 and a plot area from x =
                // 50, 510 wide, u = 127.5 lands at 50 + 510 × 0.5 = 305. Y is measured from yMax
                // down because pixel rows grow downward.
                const double X = area.left() + area.width() * (p.x() - xMin) / (xMax - xMin);
                const double Y = area.top() + area.height() * (yMax - p.y()) / (yMax - yMin);
                const QPoint at = QPointF(X, Y).toPoint();
                // The label hangs right of and below its point: one that would reach
                // past the plot area (over the axes' texts) is hidden.
                if (X < area.left() || X > area.left() + area.width() || Y < area.top()
                    || Y > area.top() + area.height() || !lightDisplayed[i]
                    || !area.contains(QRectF(QRect(at, label->size())))) {
                    label->hide();
                } else {
                    label->move(at);
                    label->show();
                }
            }
    }
    // Stopping a pending single shot keeps it from placing the labels a second time after a signal
    // already did.
    if (timer && timer->isActive())
        timer->stop();
}

void CalibrationToolZV62x::slotInitPointLabelUV()
{
    placePointLabels(uvChart, uvPatchPoints, uvPatchLabels, uvLabelTimer);
}

void CalibrationToolZV62x::slotInitPointLabelXY()
{
    placePointLabels(xyChart, xyPatchPoints, xyPatchLabels, xyLabelTimer);
}

void CalibrationToolZV62x::newExcludeRange(int type)
{
    const int slot = ui->comboAWBExcludeWPCList->currentIndex();
    if (slot < 0 || slot >= 7)
        return;
    // A type of 0 or more marks an occupied slot. Deleting sets it back to -1, the mark of an
    // empty slot.
    if (excludeRangeType[slot] >= 0) {
        showDebugInfo(QStringLiteral("->INFO(AWB): this exclude wpc range already exists."));
        return;
    }
    Chart *chart = type == 0 ? uvChart : xyChart;
    if (!chart)
        return;
    const double xMin = chart->axisXMin(), xMax = chart->axisXMax();
    const double yMin = chart->axisYMin(), yMax = chart->axisYMax();
    // The new range is centred in the axes as they are now, zoom included. Its half-sizes are a
    // twentieth of each span: on 0 to 255, centre 127.5 and half-width 12.75.
    const double cx = (xMin + xMax) / 2, hx = (xMax - xMin) / 20;
    const double cy = (yMin + yMax) / 2, hy = (yMax - yMin) / 20;
    // Corner order matches makeArea: the two upper corners first, then the two lower.
    excludeRangePoints[slot] = {{cx - hx, cy + hy}, {cx + hx, cy + hy}, {cx - hx, cy - hy}, {cx + hx, cy - hy}};
    excludeRangeType[slot] = type;
    drawExcludeRange(slot);
    chart->fitTexts(); // the new range's legend marker stays hidden
    ui->comboAWBExcludeWPCList->setItemText(slot, QString::number(slot) + (type == 0 ? QStringLiteral(" UV")
                                                                                      : QStringLiteral(" XY")));
    ui->ckbAWBShowExcludeRange->setChecked(true);
}

void CalibrationToolZV62x::awb_new_exclude_range_uv_on_clicked()
{
    newExcludeRange(0);
}

void CalibrationToolZV62x::awb_new_exclude_range_xy_on_clicked()
{
    newExcludeRange(1);
}

void CalibrationToolZV62x::awb_delete_exclude_range_on_clicked()
{
    const int slot = ui->comboAWBExcludeWPCList->currentIndex();
    if (slot < 0 || slot >= 7)
        return;
    // The chart drops the slot before the record that holds its series is deleted.
    if (excludeRangeType[slot] == 0 && uvChart)
        uvChart->removeExcludeRange(slot);
    else if (excludeRangeType[slot] == 1 && xyChart)
        xyChart->removeExcludeRange(slot);
    excludeRangeType[slot] = -1;
    excludeRangePoints[slot].clear();
    if (RegionSeries *record = excludeRangeSeries[slot]) {
        record->deleteSeries();
        delete record;
        excludeRangeSeries[slot] = nullptr;
    }
    // The slot's type is -1 and its points are cleared, so New can fill it again.
    ui->comboAWBExcludeWPCList->setItemText(slot, QString::number(slot) + QStringLiteral(" Empty"));
}

void CalibrationToolZV62x::awb_exclude_range_list_on_changed(int slot)
{
    // With the show box off, every range keeps its visibility. Otherwise only the selected slot's
    // range shows.
    if (!ui->ckbAWBShowExcludeRange->isChecked())
        return;
    for (int i = 0; i < 7; ++i)
        if (excludeRangeType[i] >= 0 && excludeRangeSeries[i])
            excludeRangeSeries[i]->setHidden(i != slot);
}

void CalibrationToolZV62x::awb_show_exclude_range_on_clicked()
{
    const int slot = ui->comboAWBExcludeWPCList->currentIndex();
    // Empty slots and slots whose range was never drawn have nothing to show or hide.
    if (slot < 0 || slot >= 7 || excludeRangeType[slot] < 0 || !excludeRangeSeries[slot])
        return;
    excludeRangeSeries[slot]->setHidden(!ui->ckbAWBShowExcludeRange->isChecked());
}

void CalibrationToolZV62x::awb_adjust_exclude_range_on_clicked()
{
    const bool on = ui->ckbAWBAdjustExcludeRange->isChecked();
    // Edit mode is set on both charts, since a slot's range may be on either.
    if (xyChart)
        xyChart->setExcludeEditMode(on);
    if (uvChart)
        uvChart->setExcludeEditMode(on);
}

void CalibrationToolZV62x::reset_uv_on_clicked()
{
    if (uvChart)
        uvChart->resetAxes();
    // Resetting the axes moves every patch; the signal runs slotInitPointLabelUV to re-place the
    // labels.
    emit signalUpdateLebelPosUV();
}

void CalibrationToolZV62x::reset_xy_on_clicked()
{
    if (xyChart)
        xyChart->resetAxes();
    emit signalUpdateLebelPosXY();
}

void CalibrationToolZV62x::showTrackPointUV()
{
    if (uvTrackSeries)
        uvTrackSeries->setPointsVisible(true);
}

void CalibrationToolZV62x::showTrackPointXY()
{
    if (xyTrackSeries)
        xyTrackSeries->setPointsVisible(true);
}

void CalibrationToolZV62x::slotAwbMappingPos(uint8_t u, uint8_t v, int x, int y)
{
    // The point follows only while a kept result exists and both track series are on the charts.
    if (!awbRecord || !uvTrackSeries || !xyTrackSeries)
        return;
    uvTrackSeries->replace(0, QPointF(u, v));
    // x and y arrive scaled by 1024: x = 512 puts the point at 0.5 on the XY chart.
    xyTrackSeries->replace(0, QPointF(float(x) / 1024.0f, float(y) / 1024.0f));
}

void CalibrationToolZV62x::slotHidePointTrack()
{
    if (uvTrackSeries)
        uvTrackSeries->setPointsVisible(false);
    if (xyTrackSeries)
        xyTrackSeries->setPointsVisible(false);
}

// ---- an ended result ---------------------------------------------------------------

void CalibrationToolZV62x::clearAwbResultView()
{
    // Both charts anew, without the result's points, labels and regions (exclude slots
    // stay, to be drawn with the next result).
    if (uvChart || xyChart)
        resetAwbWhitePointCharts();
    // Each of the seven boxes gets back its translated default text, "Light1" to "Light7". Each
    // swatch loses its fill.
    for (int i = 0; i < 7; ++i) {
        displayCheckBox(ui, i)->setText(
            QCoreApplication::translate("CalibrationToolZV62xClass", QStringLiteral("Light%1").arg(i + 1).toLatin1().constData()));
        QLabel *swatch = lightSwatch(ui, i);
        swatch->setAutoFillBackground(false);
        swatch->setPalette(QPalette());
    }
    for (QTableWidget *table : {ui->tableAWBYUV_Dis, ui->tableAWBYUV_Thd}) {
        // With no rows left, finishAwbRun inserts one row per light, since it adds a row whenever
        // rowCount equals the light's index.
        table->clearContents();
        table->setRowCount(0);
    }
}

// ---- display switches --------------------------------------------------------------

void CalibrationToolZV62x::awb_display_light_on_clicked()
{
    // All seven boxes are read, even for lights not drawn.
    for (int i = 0; i < 7; ++i)
        lightDisplayed[i] = displayCheckBox(ui, i)->isChecked();
    // The label slots hide labels of lights that are switched off, so the labels are re-placed
    // along with the series.
    emit signalUpdateLebelPosUV();
    emit signalUpdateLebelPosXY();
    emit signalUpdateColorPatchDisplay();
}

void CalibrationToolZV62x::slotUpdateColorPatchDisplay()
{
    for (int i = 0; i < std::min(awbLightCount, int(kAwbLights)); ++i) {
        // A light that was refused or never drawn has a null series and is skipped.
        if (uvPatchSeries[i])
            uvPatchSeries[i]->setVisible(lightDisplayed[i]);
        if (xyPatchSeries[i])
            xyPatchSeries[i]->setVisible(lightDisplayed[i]);
    }
}

void CalibrationToolZV62x::slotSetAwbSaveEnable(bool status)
{
    // The Save button takes the state given in the signal. Calibrate passes false; a run that ends
    // passes true or the state saved at its start.
    ui->btnSaveAWBResult->setEnabled(status);
}
