#pragma once

#include "imageObject.h"

#include <QWidget>

class QStackedLayout;
class QTabWidget;
class histogramView;

// The histogram panel: R, G, B bars for RGB pictures, one GRAY bar chart for gray ones.
class histogramWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kModeRgb = 2;
    static constexpr int kModeGray = 3;
    static constexpr int kPageRgb = 1;
    static constexpr int kPageGray = 2;

    explicit histogramWindow(QWidget *parent = nullptr);

    // Computes the image's histograms of the frame for the type and shows them.
    void updateHistogram(imageObject *image, int frameMask, int type);
    // Shows histograms computed elsewhere (by the viewer's worker) for mode 2 or 3.
    void showHistogram(int mode, const QVector<HistogramChannel> &channels, const QVector<int> &lows,
                       const QVector<int> &highs);

    int mode() const { return mMode; }
    int currentPage() const { return mCurrentPage; }
    QTabWidget *rgbPage() const { return mRgbPage; }
    QTabWidget *grayPage() const { return mGrayPage; }
    histogramView *view(int index) const; // 0 R, 1 G, 2 B, 3 GRAY

private:
    void showPage(int page);

    int mMode = kModeRgb;
    int mFrame = 0;
    int mType = 0;
    int mKind = 0;
    QVector<HistogramChannel> mChannels;
    QVector<int> mLows;
    QVector<int> mHighs;
    int mCurrentPage = -1;
    QStackedLayout *mStack;
    QTabWidget *mRgbPage;
    QTabWidget *mGrayPage;
    histogramView *mViews[4];
};
