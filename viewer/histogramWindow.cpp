/*
 * Keeps a stack of two tab pages, one with R, G and B histograms and one with a single gray
 * histogram, and shows whichever page matches the mode. updateHistogram asks the image object for
 * channels and low and high values, stores them in members and passes them to showHistogram. Other
 * callers can also call showHistogram directly with histograms computed elsewhere.
 */
#include "histogramWindow.h"

#include "histogramView.h"

#include <QStackedLayout>
#include <QTabWidget>

histogramWindow::histogramWindow(QWidget *parent)
    : QWidget(parent)
{
    mStack = new QStackedLayout(this);
    mRgbPage = new QTabWidget;
    mRgbPage->setTabPosition(QTabWidget::South);
    mRgbPage->setContentsMargins(0, 0, 0, 0);
    const QString titles[] = {tr("R"), tr("G"), tr("B")};
    for (int i = 0; i < 3; ++i) {
        mViews[i] = new histogramView(titles[i]);
        mRgbPage->addTab(mViews[i], titles[i]);
    }
    mGrayPage = new QTabWidget;
    mGrayPage->setTabPosition(QTabWidget::South);
    mGrayPage->setContentsMargins(0, 0, 0, 0);
    mViews[3] = new histogramView(tr("GRAY"));
    mGrayPage->addTab(mViews[3], tr("GRAY"));
    mStack->addWidget(mRgbPage);
    mStack->addWidget(mGrayPage);
    // mCurrentPage starts at −1, so this first call always switches to the gray page.
    showPage(kPageGray);
}

histogramView *histogramWindow::view(int index) const
{
    return index >= 0 && index < 4 ? mViews[index] : nullptr;
}

void histogramWindow::showPage(int page)
{
    // A page that is already current is not set again.
    if (mCurrentPage == page)
        return;
    mCurrentPage = page;
    mStack->setCurrentWidget(page == kPageRgb ? static_cast<QWidget *>(mRgbPage) : mGrayPage);
}

void histogramWindow::updateHistogram(imageObject *image, int frameMask, int type)
{
    // The mode falls back to RGB even when no image is given.
    mMode = kModeRgb;
    if (!image)
        return;
    mFrame = frameMask;
    mType = type;
    mKind = image->kind();
    // Raw 16-bit and gray types use the one-channel gray page.
    if (type == kTypeRaw16 || type == kTypeGray)
        mMode = kModeGray;
    if (mKind >= 0 && mKind <= 3)
        image->getHistogram(frameMask, mChannels, mLows, mHighs, mMode);
    showHistogram(mMode, mChannels, mLows, mHighs);
}

void histogramWindow::showHistogram(int mode, const QVector<HistogramChannel> &channels, const QVector<int> &lows,
                                    const QVector<int> &highs)
{
    mMode = mode;
    // When updateHistogram passes the members themselves, the copy is skipped.
    if (&channels != &mChannels) {
        mChannels = channels;
        mLows = lows;
        mHighs = highs;
    }
    if (mode == kModeRgb) {
        // Each vector must have exactly three entries; otherwise the bars stay as they were,
        // though the RGB page is still shown.
        if (mChannels.size() == 3 && mLows.size() == 3 && mHighs.size() == 3)
            for (int i = 0; i < 3; ++i)
                mViews[i]->setHistogram(mChannels[i].bins, mLows[i], mHighs[i]);
        showPage(kPageRgb);
    } else {
        if (mChannels.size() == 1 && mLows.size() == 1 && mHighs.size() == 1)
            mViews[3]->setHistogram(mChannels[0].bins, mLows[0], mHighs[0]);
        showPage(kPageGray);
    }
}
