// The calibration window as its benchmarks drive it: made with the pages' parameters
// while the benchmark's dialogs answer, the raw options typed in, shown on one page.
#pragma once

#include "BenchWindow.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QCoreApplication>

#include <memory>

class CalibrationBenchWindow
{
public:
    // dialogs (when given) answer from here until the window is gone.
    explicit CalibrationBenchWindow(DialogProvider *dialogs = nullptr)
        : mDialogs(dialogs), mWindow(std::make_unique<CalibrationToolZV62x>(calibpages::params()))
    {
    }

    // Types width, height, bits and BGGR into the options fields and makes them the
    // working raw options, as Edit Options does.
    void setRawOptions(int width, int height, int bits)
    {
        form()->OptionsWidth->setText(QString::number(width));
        form()->OptionsHeight->setText(QString::number(height));
        form()->OptionsBits->setText(QString::number(bits));
        form()->OptionsBayer->setText(QStringLiteral("BGGR"));
        mWindow->rawOptions = RawOptions{width, height, bits, 0};
    }

    // Shows the window on page (one of the form's tabs) and lets its first paints happen.
    void showPage(QWidget *page)
    {
        mWindow->show();
        form()->tab->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }

    CalibrationToolZV62x *operator->() const { return mWindow.get(); }
    CalibrationToolZV62x &operator*() const { return *mWindow; }
    Ui::CalibrationToolZV62xClass *form() const { return mWindow->form(); }

private:
    InstalledDialogs mDialogs; // declared first: given back after the window is gone
    std::unique_ptr<CalibrationToolZV62x> mWindow;
};
