// An 8192 x 8192 JPEG photograph (a chessboard with some shading and sensor noise,
// about 10 MB) opened on the GUI thread, beside a reference of the same run:
// - BM_FecLoadPhotograph: the FEC page's "Load Calibration Images" on a folder holding it,
//   raw options 8192 x 8192, in the shown window: the header check and the shown picture.
//   A timer ticking every millisecond on the GUI thread records the longest time the GUI
//   thread went without serving it, from the click until 50 ms after the worker decoding
//   the shown picture ended: the counters gui_gap_ms (mean of the runs' longest gaps) and
//   gui_gap_max_ms (longest);
// - BM_FecCornerImageShown: after a run on two copies of it (set-up, not measured), the
//   result list's other entry chosen, in the shown window: the corner image shown, with
//   the same counters measured over the choice and 50 ms after it;
// - BM_LabImportPhotograph: the Lab editor's "Image" import of it up to the picker shown,
//   with the same counters;
// - BM_PlainDecodePhotograph: the reference, the same file decoded whole by cv::imread;
// - BM_PlainEighthDecodePhotograph: the same file decoded at an eighth by cv::imread.
#include "CalibrationBenchWindow.h"
#include "ChessboardPhotograph.h"
#include "GuiGapMeter.h"
#include "SilentDialogs.h"
#include "ZVColorLab.h"
#include "ZVFindColorPatch.h"

#include "ui_ZVColorLab.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

namespace {

constexpr int kSide = 8192;
constexpr int kSquare = 512;      // chessboard square, pixels
constexpr int kDeadlineMs = 60000; // a decode that takes longer is not counted

// The photograph in a temporary folder of its own (removed at exit).
struct Photograph
{
    QTemporaryDir dir;
    QString folder, path;
    Photograph()
    {
        folder = dir.filePath(QStringLiteral("board"));
        path = folder + QStringLiteral("/board.jpg");
        QDir().mkpath(folder);
        if (!writeChessboardPhotograph(path, kSide, kSquare))
            path.clear();
    }
};

Photograph &photograph()
{
    static Photograph p;
    return p;
}

// Answers the FEC folder prompt and the Lab editor's picture prompt.
class BenchDialogs : public SilentDialogs
{
public:
    QString folder, file;
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return folder; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return file; }
};

void BM_FecLoadPhotograph(benchmark::State &state)
{
    Photograph &p = photograph();
    if (p.path.isEmpty()) {
        state.SkipWithError("the photograph could not be written");
        return;
    }
    BenchDialogs dialogs;
    dialogs.folder = p.folder;
    CalibrationBenchWindow w(&dialogs);
    auto *ui = w.form();
    w.setRawOptions(kSide, kSide, 10);
    w.showPage(ui->tabFEC);

    GuiGapMeter meter(&w->workers(), CalibrationToolZV62x::FecPreviewWorker);
    for (auto _ : state) {
        meter.begin();
        ui->btnFECLoadImages->click();
        if (!meter.waitForWorker(kDeadlineMs) || ui->showFECInputImage->pixmap(Qt::ReturnByValue).isNull()) {
            state.SkipWithError("the photograph was not shown");
            break;
        }
    }
    meter.report(state);
}
BENCHMARK(BM_FecLoadPhotograph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FecCornerImageShown(benchmark::State &state)
{
    Photograph &p = photograph();
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("boards"));
    QDir().mkpath(folder);
    if (p.path.isEmpty() || !QFile::copy(p.path, folder + QStringLiteral("/a.jpg"))
        || !QFile::copy(p.path, folder + QStringLiteral("/b.jpg"))) {
        state.SkipWithError("the photographs could not be written");
        return;
    }
    // The corner images go to ./result/fec.
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(work.path());
    QDir().mkpath(QStringLiteral("result"));
    {
        BenchDialogs dialogs;
        dialogs.folder = folder;
        CalibrationBenchWindow w(&dialogs);
        auto *ui = w.form();
        w.setRawOptions(kSide, kSide, 10);
        const int inner = kSide / kSquare - 1;
        ui->editHorizontalNumber->setText(QString::number(inner));
        ui->editVerticalNumber->setText(QString::number(inner));
        w.showPage(ui->tabFEC);
        GuiGapMeter load(&w->workers(), CalibrationToolZV62x::FecPreviewWorker);
        ui->btnFECLoadImages->click();
        load.waitForWorker(kDeadlineMs);
        GuiGapMeter setUp(&w->workers(), CalibrationToolZV62x::FecCalibWorker);
        ui->btnFECCalibrate->click();
        if (!w->workers().isRunning(CalibrationToolZV62x::FecCalibWorker)) {
            state.SkipWithError(("the run did not start: " + w->logText().section(QLatin1Char('\n'), -1))
                                    .toStdString()
                                    .c_str());
        } else if (!setUp.waitForWorker(20 * kDeadlineMs) || ui->comboFECDetectPointList->count() != 2) {
            state.SkipWithError(("the run gave no corner images: " + w->logText().section(QLatin1Char('\n'), -1))
                                    .toStdString()
                                    .c_str());
        } else {
            GuiGapMeter meter;
            int choice = 0;
            for (auto _ : state) {
                choice = 1 - choice;
                meter.begin();
                ui->comboFECDetectPointList->setCurrentIndex(choice);
                meter.idleFor(50);
                if (ui->showFECDetectPointImage->pixmap(Qt::ReturnByValue).isNull()) {
                    state.SkipWithError("the corner image was not shown");
                    break;
                }
            }
            meter.report(state);
        }
    }
    QDir::setCurrent(previousDir);
}
BENCHMARK(BM_FecCornerImageShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LabImportPhotograph(benchmark::State &state)
{
    Photograph &p = photograph();
    if (p.path.isEmpty()) {
        state.SkipWithError("the photograph could not be written");
        return;
    }
    BenchDialogs dialogs;
    dialogs.file = p.path;
    InstalledDialogs installed(&dialogs);
    auto lab = std::make_unique<ZVColorLab>();
    lab->show();
    QCoreApplication::processEvents();

    GuiGapMeter meter(&lab->workers(), ZVColorLab::ImportWorker);
    for (auto _ : state) {
        meter.begin();
        lab->ui->btnLoadImage->click();
        if (!meter.waitForWorker(kDeadlineMs)) {
            state.SkipWithError("the picture was not decoded in time");
            break;
        }
        state.PauseTiming();
        int pickers = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *picker = qobject_cast<ZVFindColorPatch *>(widget)) {
                ++pickers;
                delete picker;
            }
        state.ResumeTiming();
        if (pickers != 1) {
            state.SkipWithError("the picker was not opened");
            break;
        }
    }
    meter.report(state);
    lab.reset();
}
BENCHMARK(BM_LabImportPhotograph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PlainDecodePhotograph(benchmark::State &state)
{
    Photograph &p = photograph();
    for (auto _ : state) {
        const cv::Mat image = cv::imread(p.path.toStdString(), cv::IMREAD_COLOR);
        if (image.cols != kSide) {
            state.SkipWithError("the photograph could not be decoded");
            break;
        }
    }
}
BENCHMARK(BM_PlainDecodePhotograph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PlainEighthDecodePhotograph(benchmark::State &state)
{
    Photograph &p = photograph();
    for (auto _ : state) {
        const cv::Mat image = cv::imread(p.path.toStdString(), cv::IMREAD_REDUCED_COLOR_8);
        if (image.cols != kSide / 8) {
            state.SkipWithError("the photograph could not be decoded");
            break;
        }
    }
}
BENCHMARK(BM_PlainEighthDecodePhotograph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
