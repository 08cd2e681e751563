// The calibration window as its benchmarks drive it, and what they feed it, made in one
// place: the window (kept by the benchmark, or deleting itself when it closes, as the
// program makes it) with the raw options typed in, shown on one page, an IQ file loaded;
// the answers to its prompts; flat-field raws of some lights; a folder of chessboard
// photographs.
#pragma once

#include "BenchWindow.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "ChessboardPhotograph.h"
#include "SilentDialogs.h"
#include "SyntheticRaws.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QVector>

#include <opencv2/core.hpp>

#include <vector>

// Answers the window's prompts: the folder and the files set here, and the first scene
// of an IQ file. Everything else is silent.
class CalibrationBenchDialogs : public SilentDialogs
{
public:
    QString folder;    // every folder prompt
    QString file;      // every single-file prompt (the IQ file)
    QStringList files; // every several-files prompt (the raws)

    QString existingDirectory(QWidget *, const QString &, const QString &) override { return folder; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return file; }
    QStringList openFileNames(QWidget *, const QString &, const QString &, const QString &) override { return files; }
    int execDialog(QDialog *dialog) override
    {
        auto *list = dialog->findChild<QListWidget *>();
        if (!list || list->count() == 0)
            return QDialog::Rejected;
        list->setCurrentRow(0);
        QMetaObject::invokeMethod(dialog, "ok_on_clicked", Qt::DirectConnection);
        return QDialog::Accepted;
    }
};

class CalibrationBenchWindow
{
public:
    // KeptByBenchmark: deleted with this object. DeletedOnClose: deletes itself once it has
    // closed (Qt::WA_DeleteOnClose), or with this object if it has not.
    enum Owner { KeptByBenchmark, DeletedOnClose };

    // dialogs (when given) answer from here until the window is gone.
    explicit CalibrationBenchWindow(DialogProvider *dialogs = nullptr, Owner owner = KeptByBenchmark)
        : mDialogs(dialogs), mWindow(new CalibrationToolZV62x(calibpages::params()))
    {
        if (owner == DeletedOnClose)
            mWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    ~CalibrationBenchWindow() { delete mWindow; }
    CalibrationBenchWindow(const CalibrationBenchWindow &) = delete;
    CalibrationBenchWindow &operator=(const CalibrationBenchWindow &) = delete;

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

    // Loads the IQ file at path (its first scene) through the menu, dialogs answering.
    void loadIq(CalibrationBenchDialogs &dialogs, const QString &path)
    {
        dialogs.file = path;
        form()->actionLoad_IQ_File->trigger();
    }

    // Shows the window on page (one of the form's tabs) and lets its first paints happen.
    void showPage(QWidget *page)
    {
        mWindow->show();
        form()->tab->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }

    // Null once the window has deleted itself.
    const QPointer<CalibrationToolZV62x> &window() const { return mWindow; }
    CalibrationToolZV62x *operator->() const { return mWindow.data(); }
    CalibrationToolZV62x &operator*() const { return *mWindow; }
    Ui::CalibrationToolZV62xClass *form() const { return mWindow->form(); }

private:
    InstalledDialogs mDialogs; // declared first: given back after the window is gone
    QPointer<CalibrationToolZV62x> mWindow;
};

// The sample IQ file the README's walk-through loads.
inline QString sampleIqFile()
{
    return calibpages::repo(QStringLiteral("config/iq/zs2210_isp21.json"));
}

// A light of the flat fields: its name and its gains of R, Gr, Gb, B.
struct BenchLight
{
    QString name;
    double gains[4];
};

// Flat fields, one per light, written into a folder as "<light>_flat.raw".
struct BenchFlatFields
{
    QStringList paths;       // in the order of the lights; empty when one could not be written
    QVector<cv::Mat> frames; // the samples written (BGGR, 16-bit values)
};

// A flat field per light (SyntheticRaws::flatField: BGGR, vignetted, black + peak * gain
// at the centre) of width x height into folder, which is made.
inline BenchFlatFields writeFlatFields(const QString &folder, const std::vector<BenchLight> &lights, int width,
                                       int height, int black, double peak)
{
    BenchFlatFields out;
    QDir().mkpath(folder);
    for (const BenchLight &light : lights) {
        out.frames << SyntheticRaws::flatField(width, height, 0, black, peak, light.gains);
        out.paths << folder + QLatin1Char('/') + light.name + QStringLiteral("_flat.raw");
        if (!SyntheticRaws::writeRaw(out.paths.last(), out.frames.last())) {
            out.paths.clear();
            break;
        }
    }
    return out;
}

// count copies of one chessboard photograph (writeChessboardPhotograph: side x side,
// squares of square pixels) as "board00.jpg", "board01.jpg" ... into folder, which is
// made. False when one could not be written.
inline bool writeChessboardPhotographs(const QString &folder, int count, int side, int square)
{
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/board00.jpg");
    if (!writeChessboardPhotograph(first, side, square))
        return false;
    for (int i = 1; i < count; ++i)
        if (!QFile::copy(first, folder + QStringLiteral("/board%1.jpg").arg(i, 2, 10, QLatin1Char('0'))))
            return false;
    return true;
}
