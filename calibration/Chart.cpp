#include "Chart.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QHash>
#include <QTextDocument>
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
constexpr int kMaxTicks = 5;            // the axes' tick count where there is room for it
constexpr int kMinTitlePixels = 9;      // the smallest title and legend font
constexpr qreal kLabelGap = 10.0;       // pixels between two neighbouring axis labels
constexpr int kChartMargin = 6;         // pixels around the chart's contents
constexpr qreal kLegendMargin = 2.0;    // pixels around the legend's row
constexpr qreal kSlack = 2.0;           // pixels a text is given beyond its measured size
// What the chart's own layout adds around its texts (the drawing engine's fixed paddings):
constexpr qreal kLegendItemPad = 3.0;   // around each legend entry, and once more between entries
constexpr qreal kLegendMarkerGap = 4.0; // between an entry's square and its name
constexpr qreal kAxisLabelPad = 4.0;    // between an axis and its labels
constexpr qreal kAxisTitlePad = 2.0;    // on each side of an axis title
constexpr qreal kMinPlotSize = 80.0;    // pixels the plot keeps at the chart's least size
constexpr qreal kMaxAxisShare = 0.4;    // of the plot's row, the most the chart gives its vertical axis

// The size a chart text takes, measured the way the chart measures it (a rich-text
// document with a half-pixel margin). The charts ask for the same few texts over and
// over: the sizes are kept (charts live on the GUI thread only).
QSizeF textSize(const QFont &font, const QString &text)
{
    static QHash<QString, QSizeF> known;
    const QString key = font.key() + QLatin1Char('\n') + text;
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return *it;
    QTextDocument document;
    document.setDocumentMargin(0.5);
    document.setDefaultFont(font);
    document.setPlainText(text);
    if (known.size() >= 1024)
        known.clear();
    return *known.insert(key, document.size());
}

// Labels of an axis from min to max with the given tick count, written with as many
// decimals as the chart writes for that tick interval.
QStringList axisLabels(double min, double max, int ticks)
{
    const double interval = (max - min) / (ticks - 1);
    const int decimals = interval > 0 ? std::max(int(-std::floor(std::log10(interval))), 0) + 1 : 1;
    QStringList labels;
    for (int i = 0; i < ticks; ++i)
        labels << QString::number(min + i * interval, 'f', decimals);
    return labels;
}

qreal widest(const QFont &font, const QStringList &texts)
{
    qreal w = 0;
    for (const QString &t : texts)
        w = std::max(w, textSize(font, t).width());
    return w;
}

struct AxisTexts
{
    double min = 0, max = 1;
    QFont labelsFont, titleFont;
    QString title;
};

// Everything the fitting reads: the chart's size and what it is to show, never what an
// earlier fitting chose, so the same size always gives the same texts.
struct FitInput
{
    QSizeF size;
    QMarginsF frame;        // the chart layout's own margins plus the chart's margins
    QString title;
    QFont titleFont;        // the title's own font
    QStringList entries;    // the names the legend is to list, in order
    QFont legendFont;       // the legend's own font
    QMarginsF legendFrame;  // the legend layout's margins
    bool hasAxes = false;
    AxisTexts x, y;
};

struct Fit
{
    int titlePixels = kMinTitlePixels;
    int legendPixels = kMinTitlePixels;
    int shownEntries = 0; // the first this many entries are listed
    int xTicks = kMaxTicks;
    int yTicks = kMaxTicks;
};

qreal legendEntryWidth(const QFont &font, const QString &name)
{
    const qreal square = QFontMetrics(font).height() / 2; // the legend's square, as the chart draws it
    return textSize(font, name).width() + 2 * kLegendItemPad + kLegendMarkerGap + square;
}

Fit fitTextsTo(const FitInput &in)
{
    Fit fit;
    const qreal width = in.size.width() - in.frame.left() - in.frame.right();
    qreal height = in.size.height() - in.frame.top() - in.frame.bottom();

    // The title in the largest font up to its own in which it fits.
    QFont titleFont = in.titleFont;
    fit.titlePixels = std::max(QFontInfo(in.titleFont).pixelSize(), kMinTitlePixels);
    for (;; --fit.titlePixels) {
        titleFont.setPixelSize(fit.titlePixels);
        if (fit.titlePixels <= kMinTitlePixels || textSize(titleFont, in.title).width() + kSlack <= width)
            break;
    }
    if (!in.title.isEmpty())
        height -= textSize(titleFont, in.title).height() + 1;

    // The legend in one row above the plot, in the largest font up to its own in which all
    // its entries fit; when they do not fit in the smallest, the leading ones that fit.
    const qreal legendRoom = width - 3 * in.legendFrame.left() - 2 * in.legendFrame.right() - kSlack;
    QFont legendFont = in.legendFont;
    fit.legendPixels = std::max(QFontInfo(in.legendFont).pixelSize(), kMinTitlePixels);
    for (;; --fit.legendPixels) {
        legendFont.setPixelSize(fit.legendPixels);
        qreal row = 0;
        fit.shownEntries = 0;
        for (const QString &name : in.entries) {
            row += legendEntryWidth(legendFont, name) + kLegendItemPad;
            if (row >= legendRoom)
                break;
            ++fit.shownEntries;
        }
        if (fit.shownEntries == in.entries.size() || fit.legendPixels <= kMinTitlePixels)
            break;
    }
    if (fit.shownEntries > 0)
        height -= textSize(legendFont, QStringLiteral("Ag")).height() + 2 * kLegendItemPad + in.legendFrame.top()
                  + in.legendFrame.bottom();
    if (!in.hasAxes)
        return fit;

    // As many ticks as leave room between the labels, on the plot area that the axes leave.
    auto titleDepth = [](const AxisTexts &a) {
        return a.title.isEmpty() ? 0.0 : textSize(a.titleFont, a.title).height() + 2 * kAxisTitlePad;
    };
    const qreal labelHeight = textSize(in.x.labelsFont, QStringLiteral("0")).height();
    const qreal yLabelHeight = textSize(in.y.labelsFont, QStringLiteral("0")).height();
    const qreal plotHeight = height - (labelHeight + kAxisLabelPad + titleDepth(in.x) + 1) - yLabelHeight;
    while (fit.yTicks > 2 && plotHeight / (fit.yTicks - 1) < yLabelHeight + kLabelGap)
        --fit.yTicks;
    const qreal yAxisWidth =
        widest(in.y.labelsFont, axisLabels(in.y.min, in.y.max, fit.yTicks)) + kAxisLabelPad + titleDepth(in.y) + 2;
    while (fit.xTicks > 2) {
        const QStringList labels = axisLabels(in.x.min, in.x.max, fit.xTicks);
        const qreal overhang =
            std::max(textSize(in.x.labelsFont, labels.first()).width(), textSize(in.x.labelsFont, labels.last()).width())
            / 2;
        const qreal plotWidth = width - std::max(yAxisWidth, overhang) - overhang;
        if (plotWidth / (fit.xTicks - 1) >= widest(in.x.labelsFont, labels) + kLabelGap)
            break;
        --fit.xTicks;
    }
    return fit;
}

// A layout's contents margins; none without a layout.
QMarginsF marginsOf(const QGraphicsLayout *layout)
{
    qreal l = 0, t = 0, r = 0, b = 0;
    if (layout)
        layout->getContentsMargins(&l, &t, &r, &b);
    return QMarginsF(l, t, r, b);
}

// What lies between a chart's edge and its texts: its layout's margins and its own.
QMarginsF frameOf(const QChart *chart)
{
    return marginsOf(chart->layout()) + QMarginsF(chart->margins());
}

// The legend lists the named point series that are shown; regions and exclude ranges
// (areas) and unnamed series take no entry.
bool listedInLegend(QLegendMarker *marker)
{
    return marker->type() != QLegendMarker::LegendMarkerTypeArea && !marker->label().isEmpty() && marker->series()
           && marker->series()->isVisible();
}
} // namespace

Chart::Chart(QGraphicsItem *parent, Qt::WindowFlags flags) : QChart(parent, flags)
{
    mTitleFont = titleFont();
    mLegendFont = legend()->font();
    setMargins(QMargins(kChartMargin, kChartMargin, kChartMargin, kChartMargin));
    if (legend()->layout()) // the style's wide default leaves a narrow chart room for few names
        legend()->layout()->setContentsMargins(kLegendMargin, kLegendMargin, kLegendMargin, kLegendMargin);
}

void Chart::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QChart::resizeEvent(event);
    fitTexts();
    // Lay out what the fitting chose now, not on the layout request it posted: a window
    // system paints a resized window at once, before posted events, and the chart drawn
    // then held the earlier tick count at the new size ("6..."). The view repaints only
    // what it sees change afterwards, and the texts that the late layout moved or removed
    // stayed drawn beside the new ones.
    if (QGraphicsLayout *chartLayout = layout())
        chartLayout->activate();
}

void Chart::fitTexts()
{
    FitInput in;
    in.size = size();
    in.frame = frameOf(this);
    in.title = title();
    in.titleFont = mTitleFont;
    in.legendFont = mLegendFont;
    in.legendFrame = marginsOf(legend()->layout());
    const QList<QLegendMarker *> markers = legend()->markers();
    for (QLegendMarker *marker : markers)
        if (listedInLegend(marker))
            in.entries << marker->label();
    in.hasAxes = mAxisX && mAxisY;
    if (in.hasAxes) {
        in.x = {mAxisX->min(), mAxisX->max(), mAxisX->labelsFont(), mAxisX->titleFont(), mAxisX->titleText()};
        in.y = {mAxisY->min(), mAxisY->max(), mAxisY->labelsFont(), mAxisY->titleFont(), mAxisY->titleText()};
    }
    if (in.size.width() <= 0 || in.size.height() <= 0)
        return;
    const Fit fit = fitTextsTo(in);

    // Only what differs is set: a chart whose texts already fit is left alone.
    QFont font = mTitleFont;
    font.setPixelSize(fit.titlePixels);
    if (font != titleFont())
        setTitleFont(font);
    font = mLegendFont;
    font.setPixelSize(fit.legendPixels);
    if (font != legend()->font())
        legend()->setFont(font);
    // Set whether or not it differs: a marker reads as hidden while the legend hides its
    // entries for a font change, and only an explicit hide keeps it hidden afterwards.
    int listed = 0;
    for (QLegendMarker *marker : markers)
        marker->setVisible(listedInLegend(marker) && listed++ < fit.shownEntries);
    legend()->setVisible(fit.shownEntries > 0);
    if (in.hasAxes) {
        if (mAxisX->tickCount() != fit.xTicks)
            mAxisX->setTickCount(fit.xTicks);
        if (mAxisY->tickCount() != fit.yTicks)
            mAxisY->setTickCount(fit.yTicks);
    }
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
    // The least size the chart asks of its view: room for the title in the smallest font
    // and for the axes beside a small plot. It is set once and does not follow the
    // fitted texts: a minimum that followed them would let each fitting move the window's
    // layout, which resizes the chart and asks for the next fitting.
    QFont smallest = mTitleFont;
    smallest.setPixelSize(kMinTitlePixels);
    const QStringList yLabels = axisLabels(min, max, 2);
    const QMarginsF edges = frameOf(this);
    const qreal axisWidth = std::max(textSize(mAxisY->labelsFont(), yLabels.first()).width(),
                                     textSize(mAxisY->labelsFont(), yLabels.last()).width())
                            + kAxisLabelPad + textSize(font, yTitle).height() + 2 * kAxisTitlePad;
    const qreal axisHeight = textSize(mAxisX->labelsFont(), xTitle).height() + kAxisLabelPad
                             + textSize(font, xTitle).height() + 2 * kAxisTitlePad;
    const qreal contentWidth = std::max({textSize(smallest, title()).width(), axisWidth / kMaxAxisShare,
                                         axisWidth + kMinPlotSize});
    setMinimumSize(contentWidth + kSlack + edges.left() + edges.right(),
                   textSize(smallest, title()).height() + axisHeight + kMinPlotSize + edges.top() + edges.bottom());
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
    // A new series, and showing or hiding one, lists or drops its legend entry.
    // Adding a series is left to the caller to fit after: a page adds its series in a
    // batch and fits once at the end, where a fitting per series would cost the batch
    // the square of its size.
    connect(series, &QAbstractSeries::visibleChanged, this, &Chart::fitTexts, Qt::UniqueConnection);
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
