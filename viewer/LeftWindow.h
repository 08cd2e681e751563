#pragma once

#include <QWidget>

class FrameInfoWindow;
class ISPPRegisterWindow;
class ISPPlatformInfoWindow;
class QTabWidget;
class RawFormatWindow;
class RegisterWindow;
class histogramWindow;
class imageObject;

// The "File Info" panel: histograms above five information pages.
class LeftWindow : public QWidget
{
    Q_OBJECT

public:
    LeftWindow();

    // Shows the image's blocks on every page (the image is not kept).
    void refresh(imageObject *image);

    histogramWindow *histogram() const { return mHistogram; }
    FrameInfoWindow *frameInfo() const { return mFrameInfo; }
    RegisterWindow *registers() const { return mRegisters; }
    ISPPRegisterWindow *isppRegisters() const { return mIsppRegisters; }
    RawFormatWindow *rawFormat() const { return mRawFormat; }
    ISPPlatformInfoWindow *platformInfo() const { return mPlatformInfo; }
    QTabWidget *tabs() const { return mTabs; }

private:
    histogramWindow *mHistogram;
    FrameInfoWindow *mFrameInfo;
    RegisterWindow *mRegisters;
    ISPPRegisterWindow *mIsppRegisters;
    RawFormatWindow *mRawFormat;
    ISPPlatformInfoWindow *mPlatformInfo;
    QTabWidget *mTabs;
};
