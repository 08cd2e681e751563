/*
 * Declares the histogram widget, which owns a QCustomPlot and one bar series on its axes.
 */
#pragma once

#include <QVector>
#include <QWidget>

class QCPBars;
class QCustomPlot;

// One histogram as 256 bars.
class histogramView : public QWidget
{
    Q_OBJECT

public:
    // Bar width in key units, so bars at neighbouring integer keys stay far apart.
    static constexpr double kBarWidth = 0.05;
    // The vertical top used before the first setHistogram.
    static constexpr int kInitialRange = 102400;

    explicit histogramView(const QString &title, QWidget *parent = nullptr);

    // Keys 0 … 255; the vertical range becomes 0 … trunc(1.2 × largest).
    void setHistogram(const QVector<double> &bins, int lower, int largest);

    QString title() const { return mTitle; }
    QCustomPlot *plot() const { return mPlot; }
    QCPBars *bars() const { return mBars; }

private:
    QString mTitle;
    QCustomPlot *mPlot;
    QCPBars *mBars;
};
