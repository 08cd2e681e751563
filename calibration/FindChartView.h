#pragma once

#include <QGraphicsView>
#include <QPoint>
#include <QPointF>
#include <QVector>

// The view of the chart finder and the patch picker: an image with the four corner
// handles of a colour chart, dragged with the left button.
class FindChartView : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr double kGrabDistance = 30.0; // scene units

    explicit FindChartView(QWidget *parent = nullptr);

    void setPoints(QVector<QPointF> points);
    QVector<QPointF> points() const { return mPoints; }
    bool grabbed() const { return mGrabbed; }
    int grabbedIndex() const { return mGrabbedIndex; }

signals:
    void mouseMovePoint(QPoint point, int position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVector<QPointF> mPoints;
    bool mGrabbed = false;
    int mGrabbedIndex = 0;
};
