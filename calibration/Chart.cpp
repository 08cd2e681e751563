#include "Chart.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;
using namespace ChartGeometry;

namespace {
constexpr int kMaxTicks = 5;          // the axes' tick count where there is room for it
constexpr int kMinTitlePixels = 9;    // the smallest title and legend font
constexpr qreal kLabelGap = 10.0;     // pixels between two neighbouring axis labels
constexpr qreal kLegendEntryPad = 14.0; // pixels a legend entry takes besides its marker and text
constexpr int kChartMargin = 6;       // pixels around the chart's contents

// The widest label of an axis from min to max with the given tick count, written with
// as many decimals as the chart writes for that tick interval.
qreal widestLabel(const QFontMetricsF &metrics, double min, double max, int ticks)
{
    const double interval = (max - min) / (ticks - 1);
    const int decimals = interval > 0 ? std::max(int(-std::floor(std::log10(interval))), 0) + 1 : 1;
    qreal widest = 0;
    for (int i = 0; i < ticks; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(QString::number(min + i * interval, 'f', decimals)));
    return widest;
}
} // namespace

Chart::Chart(QGraphicsItem *parent, Qt::WindowFlags flags) : QChart(parent, flags)
{
    mTitleFont = titleFont();
    mLegendFont = legend()->font();
    setMargins(QMargins(kChartMargin, kChartMargin, kChartMargin, kChartMargin));
    connect(this, &QChart::plotAreaChanged, this, &Chart::fitTexts);
}

void Chart::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QChart::resizeEvent(event);
    fitTexts();
}

void Chart::fitTexts()
{
    if (mFitting)
        return;
    mFitting = true;
    const qreal width = size().width() - margins().left() - margins().right() - 2 * kChartMargin;

    // The title in the largest font up to its own in which it fits.
    QFont font = mTitleFont;
    for (int pixels = QFontInfo(mTitleFont).pixelSize();
         pixels > kMinTitlePixels && QFontMetricsF(font).horizontalAdvance(title()) > width; --pixels)
        font.setPixelSize(pixels - 1);
    if (font != titleFont())
        setTitleFont(font);

    // The legend in one row above the plot, in the largest font up to its own in which
    // its named entries fit; a chart too narrow for them shows no legend (the page lists
    // the lights beside it). Entries without a name tell nothing and take no room.
    QFont legendFont = mLegendFont;
    bool legendFits = false;
    for (int pixels = QFontInfo(mLegendFont).pixelSize();; --pixels) {
        legendFont.setPixelSize(pixels);
        const QFontMetricsF metrics(legendFont);
        qreal row = 0;
        for (QLegendMarker *marker : legend()->markers()) {
            if (marker->label().isEmpty())
                marker->setVisible(false);
            else if (marker->isVisible())
                row += metrics.height() + kLegendEntryPad + metrics.horizontalAdvance(marker->label());
        }
        legendFits = row <= width;
        if (legendFits || pixels <= kMinTitlePixels)
            break;
    }
    if (legendFont != legend()->font())
        legend()->setFont(legendFont);
    if (legend()->isVisible() != legendFits)
        legend()->setVisible(legendFits);

    // As many ticks as leave room between the labels.
    const QRectF area = plotArea();
    if (mAxisX && mAxisY && area.width() > 0 && area.height() > 0) {
        const QFontMetricsF x(mAxisX->labelsFont());
        int ticks = kMaxTicks;
        while (ticks > 2
               && area.width() / (ticks - 1) < widestLabel(x, mAxisX->min(), mAxisX->max(), ticks) + kLabelGap)
            --ticks;
        if (mAxisX->tickCount() != ticks)
            mAxisX->setTickCount(ticks);
        const QFontMetricsF y(mAxisY->labelsFont());
        ticks = kMaxTicks;
        while (ticks > 2 && area.height() / (ticks - 1) < y.height() + kLabelGap)
            --ticks;
        if (mAxisY->tickCount() != ticks)
            mAxisY->setTickCount(ticks);
    }
    mFitting = false;
}

void Chart::initAxes(double min, double max, QString xTitle, QString yTitle)
{
    mInitialX = {min, max};
    mInitialY = {min, max};
    mPickRadius = ChartGeometry::pickRadius(max - min, max - min);
    mAxisX = new QValueAxis(this);
    mAxisY = new QValueAxis(this);
    mAxisX->setRange(min, max);
    mAxisY->setRange(min, max);
    mAxisX->setTitleText(xTitle);
    mAxisY->setTitleText(yTitle);
    QFont font = mAxisX->titleFont();
    font.setPixelSize(16);
    mAxisX->setTitleFont(font);
    mAxisY->setTitleFont(font);
    addAxis(mAxisX, Qt::AlignBottom);
    addAxis(mAxisY, Qt::AlignLeft);
    // Zooming changes how wide the labels are.
    connect(mAxisX, &QValueAxis::rangeChanged, this, &Chart::fitTexts);
    connect(mAxisY, &QValueAxis::rangeChanged, this, &Chart::fitTexts);
    fitTexts();
}

void Chart::attachAxes(QAbstractSeries *series)
{
    if (!series || !mAxisX || !mAxisY)
        return;
    series->attachAxis(mAxisX);
    series->attachAxis(mAxisY);
}

bool Chart::appendRegion(RegionSeries *region)
{
    if (mRegionCount >= kMaxRegions)
        return false;
    mRegions[mRegionCount++] = region;
    return true;
}

bool Chart::appendScatterSeries(QScatterSeries *series)
{
    if (mScatterCount >= kMaxScatterSeries)
        return false;
    mScatter[mScatterCount++] = series;
    return true;
}

bool Chart::setExcludeRange(int index, RegionSeries *region)
{
    if (index < 0 || index >= kExcludeSlots)
        return false;
    mExclude[index] = region;
    return true;
}

void Chart::removeExcludeRange(int index)
{
    if (index < 0 || index >= kExcludeSlots || !mExclude[index])
        return;
    if (mExclude[index]->main)
        removeSeries(mExclude[index]->main);
    mExclude[index] = nullptr;
}

RegionSeries *Chart::region(int index) const
{
    return index >= 0 && index < mRegionCount ? mRegions[index] : nullptr;
}

RegionSeries *Chart::excludeRange(int index) const
{
    return index >= 0 && index < kExcludeSlots ? mExclude[index] : nullptr;
}

namespace {
bool copyCorners(const RegionSeries *r, QVector<QPointF> *points)
{
    if (!r || !r->main || !points || points->size() < 4)
        return false;
    const Corners c = RegionSeries::cornersOf(r->main);
    for (int i = 0; i < 4; ++i)
        (*points)[i] = c[size_t(i)];
    return true;
}
} // namespace

bool Chart::getRegionPoints(int index, QVector<QPointF> *points) const
{
    return copyCorners(region(index), points);
}

bool Chart::getExcludeRangePoints(int index, QVector<QPointF> *points) const
{
    return copyCorners(excludeRange(index), points);
}

double Chart::axisXMin() const { return mAxisX ? mAxisX->min() : 0.0; }
double Chart::axisXMax() const { return mAxisX ? mAxisX->max() : 0.0; }
double Chart::axisYMin() const { return mAxisY ? mAxisY->min() : 0.0; }
double Chart::axisYMax() const { return mAxisY ? mAxisY->max() : 0.0; }

Range Chart::xRange() const { return {axisXMin(), axisXMax()}; }
Range Chart::yRange() const { return {axisYMin(), axisYMax()}; }

void Chart::setRanges(const Range &x, const Range &y)
{
    if (!mAxisX || !mAxisY)
        return;
    mAxisX->setRange(x.min, x.max);
    mAxisY->setRange(y.min, y.max);
}

void Chart::resetAxes()
{
    setRanges(mInitialX, mInitialY);
    mPickRadius = ChartGeometry::pickRadius(mInitialX.span(), mInitialY.span());
}

void Chart::zoom(double factor)
{
    const Range x = xRange();
    const Range y = yRange();
    if (!zoomAccepted(factor, x, y, mInitialX, mInitialY))
        return;
    const Range nx = zoomed(x, factor);
    const Range ny = zoomed(y, factor);
    setRanges(nx, ny);
    mPickRadius = ChartGeometry::pickRadius(nx.span(), ny.span());
}

void Chart::pan(QPointF delta)
{
    const Range x = xRange();
    const Range y = yRange();
    const double sx = panShift(delta.x(), x, mInitialX);
    const double sy = panShift(-delta.y(), y, mInitialY);
    setRanges({x.min + sx, x.max + sx}, {y.min + sy, y.max + sy});
}

void Chart::clickPoint(QPointF point)
{
    mPointGrabbed = false;
    mMousePressed = false;
    mGrabbedPosition = QPointF(0, 0);
    if (mExcludeEditMode)
        return;
    QVector<Corners> corners(mRegionCount);
    QVector<const Corners *> list(mRegionCount, nullptr);
    for (int i = 0; i < mRegionCount; ++i) {
        if (!mRegions[i] || !mRegions[i]->main)
            continue;
        corners[i] = RegionSeries::cornersOf(mRegions[i]->main);
        list[i] = &corners[i];
    }
    const Pick pick = pickCorner(list, point, mPickRadius);
    if (pick.region >= 0) {
        mGrabbedIndex = pick.region;
        mGrabbedEdge = pick.edge;
        mGrabbedPoint = pick.point;
        mGrabbedPosition = pick.position;
        mPointGrabbed = true;
    }
    if (!mExcludePointGrabbed)
        mMousePressed = true;
}

void Chart::clickPointExclude(QPointF point)
{
    mMousePressed = false;
    mExcludePointGrabbed = false;
    mGrabbedPosition = QPointF(0, 0);
    if (!mExcludeEditMode)
        return;
    Corners corners[kExcludeSlots];
    QVector<const Corners *> list(kExcludeSlots, nullptr);
    for (int i = 0; i < kExcludeSlots; ++i) {
        if (!mExclude[i] || !mExclude[i]->main)
            continue;
        corners[i] = RegionSeries::cornersOf(mExclude[i]->main);
        list[i] = &corners[i];
    }
    const Pick pick = pickCorner(list, point, mPickRadius);
    if (pick.region >= 0) {
        mGrabbedIndex = pick.region;
        mGrabbedEdge = pick.edge;
        mGrabbedPoint = pick.point;
        mGrabbedPosition = pick.position;
        mExcludePointGrabbed = true;
    } else {
        mMousePressed = true;
    }
}

void Chart::dragPoint(QPoint pos)
{
    const Range x = xRange();
    const Range y = yRange();
    if (mPointGrabbed) {
        RegionSeries *r = region(mGrabbedIndex);
        if (!r || !r->main)
            return;
        const QPointF v = pixelToValue(pos, plotArea(), x, y);
        Box outerBox{};
        Box innerBox{};
        if (r->outer)
            outerBox = boxOf(RegionSeries::cornersOf(r->outer));
        if (r->inner)
            innerBox = boxOf(RegionSeries::cornersOf(r->inner));
        const QPointF limited = limitRegionCorner(v, mGrabbedEdge, mGrabbedPoint, r->outer ? &outerBox : nullptr,
                                                  r->inner ? &innerBox : nullptr, x, y);
        Corners c = RegionSeries::cornersOf(r->main);
        moveCorner(c, mGrabbedEdge, mGrabbedPoint, limited, mXyDomain);
        RegionSeries::setCorners(r->main, c);
        mGrabbedPosition = limited;
    } else if (mMousePressed) {
        const QRectF area = plotArea();
        if (area.width() <= 0 || area.height() <= 0)
            return;
        const QPointF delta((mPressPosition.x() - pos.x()) / (area.width() / x.span()),
                            (mPressPosition.y() - pos.y()) / (area.height() / y.span()));
        pan(delta);
        mPressPosition = pos;
        emit signalUpdateLebelPos();
    } else if (mExcludePointGrabbed) {
        RegionSeries *r = excludeRange(mGrabbedIndex);
        if (!r || !r->main)
            return;
        const QPointF v = limitRegionCorner(pixelToValue(pos, plotArea(), x, y), mGrabbedEdge, mGrabbedPoint, nullptr,
                                            nullptr, x, y);
        Corners c = RegionSeries::cornersOf(r->main);
        moveCorner(c, mGrabbedEdge, mGrabbedPoint, v, true);
        RegionSeries::setCorners(r->main, c);
        mGrabbedPosition = v;
    }
}
