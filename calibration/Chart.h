#pragma once

#include "ChartGeometry.h"
#include "RegionSeries.h"

#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QtCharts/QChart>

namespace QtCharts {
class QScatterSeries;
class QValueAxis;
class QAbstractSeries;
} // namespace QtCharts

// A white-point chart: keeps its regions and exclude ranges, lets the user drag their
// corners within limits, and pans and zooms its value axes within their initial ranges.
class Chart : public QtCharts::QChart
{
    Q_OBJECT

public:
    static constexpr int kMaxRegions = 96;
    static constexpr int kMaxScatterSeries = 33;
    static constexpr int kExcludeSlots = 7;

    explicit Chart(QGraphicsItem *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void initAxes(double min, double max, QString xTitle, QString yTitle);
    // Attaches the series to the value axes and fits the texts whenever it is shown or
    // hidden. The caller fits the texts once it has added its series.
    void attachAxes(QtCharts::QAbstractSeries *series);
    // False (nothing stored) beyond the capacities or outside slots 0..6.
    bool appendRegion(RegionSeries *region);
    bool appendScatterSeries(QtCharts::QScatterSeries *series);
    bool setExcludeRange(int index, RegionSeries *region);
    void removeExcludeRange(int index);
    bool getRegionPoints(int index, QVector<QPointF> *points) const;
    bool getExcludeRangePoints(int index, QVector<QPointF> *points) const;
    double axisXMin() const;
    double axisXMax() const;
    double axisYMin() const;
    double axisYMax() const;
    void setExcludeEditMode(bool on) { mExcludeEditMode = on; }
    void setXyDomain(bool on) { mXyDomain = on; }
    void resetAxes();
    // Sizes the title, lists the legend entries that fit and chooses the axes' tick counts
    // so that every text fits the chart's current size. What it chooses follows from the
    // size, the axis ranges and the shown series alone; it runs when one of those changes
    // (never on a change of the plot area, which its own choice moves).
    void fitTexts();

    int regionCount() const { return mRegionCount; }
    int scatterSeriesCount() const { return mScatterCount; }
    RegionSeries *region(int index) const;
    RegionSeries *excludeRange(int index) const;
    double pickRadius() const { return mPickRadius; }
    bool pointGrabbed() const { return mPointGrabbed; }
    bool excludePointGrabbed() const { return mExcludePointGrabbed; }
    bool mousePressed() const { return mMousePressed; }

    // Used by the chart view.
    bool isBusy() const { return mPointGrabbed || mMousePressed; }
    void zoom(double factor);
    void pan(QPointF delta);
    void dragPoint(QPoint pos);
    void setPressPosition(QPoint pos) { mPressPosition = pos; }
    void setMousePressed(bool on) { mMousePressed = on; }
    void setPointGrabbed(bool on) { mPointGrabbed = on; }
    void setExcludePointGrabbed(bool on) { mExcludePointGrabbed = on; }

signals:
    void signalUpdateLebelPos();

public slots:
    void clickPoint(QPointF point);
    void clickPointExclude(QPointF point);

protected:
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;

private:
    ChartGeometry::Range xRange() const;
    ChartGeometry::Range yRange() const;
    void setRanges(const ChartGeometry::Range &x, const ChartGeometry::Range &y);

    RegionSeries *mRegions[kMaxRegions] = {};
    int mRegionCount = 0;
    RegionSeries *mExclude[kExcludeSlots] = {};
    QtCharts::QScatterSeries *mScatter[kMaxScatterSeries] = {};
    int mScatterCount = 0;
    QtCharts::QValueAxis *mAxisX = nullptr;
    QtCharts::QValueAxis *mAxisY = nullptr;
    ChartGeometry::Range mInitialX;
    ChartGeometry::Range mInitialY;
    double mPickRadius = 0.0;
    int mGrabbedIndex = 0;
    int mGrabbedEdge = 0;
    int mGrabbedPoint = 0;
    bool mXyDomain = false;
    QPointF mGrabbedPosition;
    QPoint mPressPosition;
    bool mPointGrabbed = false;
    bool mMousePressed = false;
    bool mExcludePointGrabbed = false;
    bool mExcludeEditMode = false;
    QFont mTitleFont;    // the title's own font; a narrow chart shows it smaller
    QFont mLegendFont;   // the legend's own font, likewise
};
