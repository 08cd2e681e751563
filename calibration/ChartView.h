#pragma once

#include <QPoint>
#include <QtCharts/QChartView>

class Chart;

// Shows one white-point chart and turns the mouse and the wheel into its corner drags,
// panning and zooming.
class ChartView : public QtCharts::QChartView
{
    Q_OBJECT

public:
    ChartView(QtCharts::QChart *chart, QWidget *parent = nullptr);

signals:
    void signalUpdateLebelPos();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Chart *whiteChart() const;
    QPoint mPressPosition;
};
