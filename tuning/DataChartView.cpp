/*
 * Builds a chart view whose chart has one bottom and one left value axis. While the
 * vertical-resize cursor is shown, it turns presses, left-button drags and releases into signals
 * carrying chart values. Each mouse handler emits its signal first and then passes the event on to
 * QChartView, so the base handling still runs.
 */
#include "DataChartView.h"

#include <QMouseEvent>
#include <QtCharts/QChart>

using QtCharts::QChart;
using QtCharts::QValueAxis;

// The chart goes to the base constructor: a chart handed over later with setChart()
// would leave the view's own first chart without an owner.
DataChartView::DataChartView(QWidget *parent)
    : QChartView(new QChart(), parent)
{
    QChart *chart = this->chart();
    axisX = new QValueAxis();
    axisY = new QValueAxis();

    QFont titleFont;
    titleFont.setPixelSize(32);
    chart->setTitleFont(titleFont);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    chart->setMargins(QMargins(1, 1, 1, 1));
    setRenderHint(QPainter::Antialiasing);
}

DataChartView::~DataChartView() = default;

bool DataChartView::reporting() const
{
    // The cursor shape is the only switch. Whatever sets SizeVerCursor on this view turns
    // reporting on, and any other shape turns it off.
    return cursor().shape() == Qt::SizeVerCursor;
}

QPointF DataChartView::toValue(const QMouseEvent *event) const
{
    return chart()->mapToValue(QPointF(event->pos()));
}

void DataChartView::mousePressEvent(QMouseEvent *event)
{
    if (reporting())
        emit SignalScatterPressed(toValue(event));
    QChartView::mousePressEvent(event);
}

void DataChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (reporting())
        emit SignalScatterReleased(toValue(event));
    QChartView::mouseReleaseEvent(event);
}

void DataChartView::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() must equal LeftButton exactly, so a drag with a second button held as well emits
    // nothing.
    if (reporting() && event->buttons() == Qt::LeftButton)
        emit SignalScatterMove(toValue(event));
    QChartView::mouseMoveEvent(event);
}
