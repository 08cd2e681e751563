/*
 * Stacks the histogram above a tab widget of five information pages and passes each image it is
 * given to every page.
 */
#include "LeftWindow.h"

#include "FrameInfoWindow.h"
#include "ISPPRegisterWindow.h"
#include "ISPPlatformInfoWindow.h"
#include "RawFormatWindow.h"
#include "RegisterWindow.h"
#include "histogramWindow.h"

#include <QTabWidget>
#include <QVBoxLayout>

LeftWindow::LeftWindow()
{
    setMinimumSize(288, 670);
    mHistogram = new histogramWindow(this);
    // The pages are created without a parent, and addTab makes the tab widget their owner.
    mFrameInfo = new FrameInfoWindow;
    mRegisters = new RegisterWindow;
    mIsppRegisters = new ISPPRegisterWindow;
    mRawFormat = new RawFormatWindow;
    mPlatformInfo = new ISPPlatformInfoWindow;
    mTabs = new QTabWidget;
    mTabs->addTab(mFrameInfo, tr("frame info"));
    mTabs->addTab(mRegisters, tr("Register"));
    mTabs->addTab(mIsppRegisters, tr("ISPPRegister"));
    mTabs->addTab(mRawFormat, tr("RAW Format"));
    mTabs->addTab(mPlatformInfo, tr("PlatformInfo"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mHistogram, 2);
    // Stretch factors 2 and 5 give the tabs the larger share of the height.
    layout->addWidget(mTabs, 5);
}

void LeftWindow::refresh(imageObject *image)
{
    mRawFormat->refresh(image);
    mFrameInfo->refresh(image);
    mRegisters->refresh(image);
    mIsppRegisters->refresh(image);
    mPlatformInfo->refresh(image);
}
