#pragma once

#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

// Chart view with one x and one y value axis. While the view shows the vertical-resize
// cursor (a control point is grabbed) it reports its mouse events in chart values.
class DataChartView : public QtCharts::QChartView
{
    Q_OBJECT

public:
    explicit DataChartView(QWidget *parent = nullptr);
    ~DataChartView() override;

    // Owned by the chart; attach every added series to both.
    QtCharts::QValueAxis *axisX = nullptr;
    QtCharts::QValueAxis *axisY = nullptr;

signals:
    void SignalScatterPressed(QPointF point);
    void SignalScatterMove(QPointF point);
    void SignalScatterReleased(QPointF point);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool reporting() const;
    QPointF toValue(const QMouseEvent *event) const;
};
