/*
 * Draws one histogram as a bar chart in a QCustomPlot that fills the widget; setHistogram replaces
 * the bars and rescales the vertical axis.
 */
#include "histogramView.h"

#include <QHBoxLayout>

#include <qcustomplot.h>

histogramView::histogramView(const QString &title, QWidget *parent)
    : QWidget(parent), mTitle(title)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    mPlot = new QCustomPlot(this);
    // A range of 0 … 256 leaves room for the bar at key 255.
    mPlot->xAxis->setRange(0, 256);
    mPlot->yAxis->setRange(0, kInitialRange);
    mBars = new QCPBars(mPlot->xAxis, mPlot->yAxis);
    mBars->setPen(QPen(QColor(0, 0, 0, 255)));
    mBars->setWidth(kBarWidth);
    mPlot->setVisible(true);
    layout->addWidget(mPlot);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void histogramView::setHistogram(const QVector<double> &bins, int, int largest)
{
    QVector<double> keys(256);
    for (int i = 0; i < 256; ++i)
        keys[i] = i;
    // The top sits 20 % above the largest count, truncated: 1000 gives 1200.
    mPlot->yAxis->setRange(0, int(1.2 * largest));
    // At most 256 bins are drawn, one per key.
    mBars->setData(keys, bins.mid(0, 256));
    mPlot->replot(QCustomPlot::rpRefreshHint);
}
