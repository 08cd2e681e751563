// Closing the calibration window after or while one of its runs goes on, as the program
// does it (the window deletes itself once it has closed), beside a reference of the same
// run. Each close is measured from the close until the window is destroyed: a timer
// ticking every millisecond on the GUI thread records the longest time the GUI thread
// went without serving it, the counters gui_gap_ms (mean of the runs' longest gaps) and
// gui_gap_max_ms (the longest of all); the time is that from the close until the window
// is gone, which is how long its worker went on after the close. The set-up of each
// iteration (window, load, the run started and let go for <ms>) is not measured, nor is
// the wait after an FEC close until the pool has removed the corner images the window
// left (the next run writes files of the same names; their folder stays).
// - BM_CloseAfterFecRun: FEC && LDCH "Calibrate" on 20 photographs of 8192 x 8192 (a
//   15 x 15 chessboard with light falling off and sensor noise, about 10 MB of JPEG each)
//   run to its end, then the window closed: it leaves 20 corner images of 201 MB. The
//   counter removal_after_ms is how long their removal went on after the window had gone;
// - BM_CloseDuringFecRun/<ms>: the same run, the window closed <ms> into it;
// - BM_DestroyDuringFecRun/<ms>: the same run, the window destroyed at once instead (as a
//   quitting program's last wait for the window's workers does): the time, and the gap, is
//   how long the GUI thread waits for the worker to stop;
// - BM_CloseDuringLscRun/<ms>: LSC "Calibrate" on eight 4000 x 3000 10-bit flat fields;
// - BM_CloseDuringCcmRun/<ms>: CCM "Calibrate" of seven lights whose charts are 4000 x 3000;
// - BM_CloseDuringYuvRun/<ms>: YNR "Calculate YUV" of three ISOs of four 1920 x 1080 raws
//   through our simulator (the run forks the simulator and the report converter, after
//   which every page of the heap the GUI thread writes is copied or re-marked first);
// - BM_IdleWindow: the reference, the same shown window idle for 500 ms: the machine's own gaps.
#include "CalibrationBenchWindow.h"
#include "GuiGapMeter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSide = 8192;
constexpr int kSquare = 512;           // chessboard square, pixels
constexpr int kPhotographs = 20;
constexpr int kRawWidth = 4000, kRawHeight = 3000;
constexpr int kYuvWidth = 1920, kYuvHeight = 1080;
constexpr int kBlackLevel = 64;         // 10-bit
constexpr double kFlatPeak = 800.0;     // the flat fields' centre above black, at gain 1
constexpr int kDeadlineMs = 600000;     // a step that takes longer is given up

// Everything the runs read, in a temporary folder of its own (removed at exit), with a
// working folder for what they write (corner images, meshes, YUVs, the simulator's files).
struct Inputs
{
    QTemporaryDir dir;
    QString photographs, isoFolder, work;
    BenchFlatFields flatFields;
    bool fec = false, yuv = false;

    Inputs()
    {
        work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work + QStringLiteral("/result"));
    }
    // Where the FEC runs write their corner images (the window's scratch folder).
    QString cornerFolder() const { return work + QStringLiteral("/result/fec"); }
    void makePhotographs()
    {
        if (fec)
            return;
        photographs = dir.filePath(QStringLiteral("boards"));
        fec = writeChessboardPhotographs(photographs, kPhotographs, kSide, kSquare);
    }
    void makeFlatFields()
    {
        if (!flatFields.paths.isEmpty())
            return;
        static const char *const lights[8] = {"A", "CWF", "D50", "D65", "D75", "HZ", "TL84", "U30"};
        std::vector<BenchLight> gains;
        for (int i = 0; i < 8; ++i)
            gains.push_back({QLatin1String(lights[i]), {0.5 + 0.05 * i, 1.0, 1.0, 0.8 - 0.05 * i}});
        flatFields = writeFlatFields(dir.filePath(QStringLiteral("flat")), gains, kRawWidth, kRawHeight, kBlackLevel,
                                     kFlatPeak);
    }
    // Three ISOs of four captured raws each, grey stripes with noise growing with the gain.
    void makeIsoFolder()
    {
        if (yuv)
            return;
        isoFolder = dir.filePath(QStringLiteral("noise"));
        QDir().mkpath(isoFolder);
        yuv = true;
        for (int iso : {50, 100, 200}) {
            const double gain = iso / 50.0;
            for (int f = 0; yuv && f < 4; ++f) {
                cv::Mat raw(kYuvHeight, kYuvWidth, CV_16UC1);
                cv::RNG rng(uint64_t(iso * 10 + f));
                for (int r = 0; r < raw.rows; ++r)
                    for (int c = 0; c < raw.cols; ++c)
                        raw.at<uint16_t>(r, c) =
                            cv::saturate_cast<uint16_t>(60 + 110 * (c * 8 / kYuvWidth) + rng.gaussian(3.0 * gain));
                const QString name = QStringLiteral("derad_s5k_D65_%1_%2_10bpp_%3x_0.0%4s_lcg_normL_single_%5.raw")
                                         .arg(kYuvWidth)
                                         .arg(kYuvHeight)
                                         .arg(QString::number(gain, 'f', 1))
                                         .arg(f + 1)
                                         .arg(QStringLiteral("20240101"));
                yuv = SyntheticRaws::writeRaw(isoFolder + QLatin1Char('/') + name, raw);
            }
        }
    }
};

Inputs &inputs()
{
    static Inputs i;
    return i;
}

// Turns the event loop for ms.
void turnFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The corner images in the scratch folder now: once a window's run has ended, the ones it
// wrote (no other writer works in the benchmark's folder).
QStringList cornerImagesIn(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files))
        paths << dir.filePath(name);
    return paths;
}

// Turns the event loop until none of paths is there, or gives up after deadlineMs: false
// when one still is. Not measured: what a window left to the pool is done before the next
// one. The folder they are in stays (another window's run may write into it).
bool waitUntilGone(const QStringList &paths, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    const auto anyLeft = [&paths] {
        for (const QString &path : paths)
            if (QFileInfo::exists(path))
                return true;
        return false;
    };
    while (anyLeft()) {
        if (clock.elapsed() > deadlineMs)
            return false;
        turnFor(10);
    }
    return true;
}

// A shown window that deletes itself when it closes, as the program makes it, with the
// raw options typed in and, when iq is given, that IQ file loaded.
std::unique_ptr<CalibrationBenchWindow> closingWindow(CalibrationBenchDialogs &dialogs, int width, int height,
                                                      const QString &iq = {})
{
    auto w = std::make_unique<CalibrationBenchWindow>(&dialogs, CalibrationBenchWindow::DeletedOnClose);
    w->setRawOptions(width, height, 10);
    if (!iq.isEmpty())
        w->loadIq(dialogs, iq);
    w->showPage(w->form()->tab->currentWidget());
    return w;
}

// The measured part of every close: the run is let go for the benchmark's argument, then
// the window is closed (or destroyed) and the GUI thread measured until it is gone. False,
// with the benchmark skipped, when the run did not start or the window did not go.
bool closeDuringRun(benchmark::State &state, GuiGapMeter &meter, CalibrationBenchWindow &w,
                    CalibrationToolZV62x::WorkerKind kind, bool destroy = false)
{
    if (!w->workers().isRunning(int(kind))) {
        const QString last = w->logText().section(QLatin1Char('\n'), -1);
        state.SkipWithError(("the run did not start: " + last).toStdString().c_str());
        return false;
    }
    turnFor(int(state.range(0)));
    const bool stillRunning = w->workers().isRunning(int(kind));
    state.ResumeTiming();
    meter.begin();
    bool gone = true;
    if (destroy) {
        delete w.window();
        meter.idleFor(0);
    } else {
        w->close();
        gone = meter.waitForGone(w.window(), kDeadlineMs);
    }
    state.PauseTiming();
    if (!stillRunning) {
        state.SkipWithError("the run had ended before the close: give it more work");
        return false;
    }
    if (!gone) {
        state.SkipWithError("the window did not go in time");
        return false;
    }
    return true;
}

// A shown window on the FEC page with the photographs loaded and the first one's preview
// shown; the board's inner corners typed in.
std::unique_ptr<CalibrationBenchWindow> fecWindow(CalibrationBenchDialogs &dialogs)
{
    std::unique_ptr<CalibrationBenchWindow> w = closingWindow(dialogs, kSide, kSide);
    auto *ui = w->form();
    const int inner = kSide / kSquare - 1;
    ui->editHorizontalNumber->setText(QString::number(inner));
    ui->editVerticalNumber->setText(QString::number(inner));
    w->showPage(ui->tabFEC);
    GuiGapMeter load(&(*w)->workers(), CalibrationToolZV62x::FecPreviewWorker);
    ui->btnFECLoadImages->click();
    load.waitForWorker(kDeadlineMs); // the first photograph's preview
    return w;
}

void fecClose(benchmark::State &state, bool destroy)
{
    Inputs &in = inputs();
    in.makePhotographs();
    if (!in.fec) {
        state.SkipWithError("the photographs could not be written");
        return;
    }
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(in.work); // corner images and meshes go to ./result
    CalibrationBenchDialogs dialogs;
    dialogs.folder = in.photographs;
    GuiGapMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CalibrationBenchWindow> w = fecWindow(dialogs);
        w->form()->btnFECCalibrate->click();
        const bool closed = closeDuringRun(state, meter, *w, CalibrationToolZV62x::FecCalibWorker, destroy);
        w.reset();
        // The corner images the run wrote go before the next run writes its own: the run
        // has ended with the window, and what is in the folder now is the window's.
        if (closed && !waitUntilGone(cornerImagesIn(in.cornerFolder()), kDeadlineMs)) {
            state.SkipWithError("the corner images were not removed");
            break;
        }
        if (!closed)
            break;
        state.ResumeTiming();
    }
    meter.report(state);
    QDir::setCurrent(previousDir);
}

void BM_CloseAfterFecRun(benchmark::State &state)
{
    Inputs &in = inputs();
    in.makePhotographs();
    if (!in.fec) {
        state.SkipWithError("the photographs could not be written");
        return;
    }
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(in.work); // corner images and meshes go to ./result
    CalibrationBenchDialogs dialogs;
    dialogs.folder = in.photographs;
    GuiGapMeter meter;
    double removalMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CalibrationBenchWindow> w = fecWindow(dialogs);
        {
            GuiGapMeter run(&(*w)->workers(), CalibrationToolZV62x::FecCalibWorker);
            w->form()->btnFECCalibrate->click();
            if (!run.waitForWorker(kDeadlineMs)) {
                state.SkipWithError("the run did not end in time");
                break;
            }
        }
        const QStringList cornerImages = cornerImagesIn(in.cornerFolder());
        if (cornerImages.size() != kPhotographs) {
            const QString last = (*w)->logText().section(QLatin1Char('\n'), -1);
            state.SkipWithError(("the run did not write every corner image: " + last).toStdString().c_str());
            break;
        }
        state.ResumeTiming();
        meter.begin();
        (*w)->close();
        const bool gone = meter.waitForGone(w->window(), kDeadlineMs);
        state.PauseTiming();
        QElapsedTimer removal;
        removal.start();
        if (!gone || !waitUntilGone(cornerImages, kDeadlineMs)) {
            state.SkipWithError("the window or its corner images did not go in time");
            break;
        }
        removalMs += double(removal.elapsed());
        w.reset();
        state.ResumeTiming();
    }
    meter.report(state);
    // How long the corner images took to go after the window had gone (off the GUI thread).
    if (state.iterations() > 0)
        state.counters["removal_after_ms"] = removalMs / double(state.iterations());
    QDir::setCurrent(previousDir);
}
BENCHMARK(BM_CloseAfterFecRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_CloseDuringFecRun(benchmark::State &state)
{
    fecClose(state, false);
}
BENCHMARK(BM_CloseDuringFecRun)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(6000)
    ->Arg(10000);

void BM_DestroyDuringFecRun(benchmark::State &state)
{
    fecClose(state, true);
}
BENCHMARK(BM_DestroyDuringFecRun)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(6000)
    ->Arg(10000);

void BM_CloseDuringLscRun(benchmark::State &state)
{
    Inputs &in = inputs();
    in.makeFlatFields();
    if (in.flatFields.paths.isEmpty()) {
        state.SkipWithError("the flat fields could not be written");
        return;
    }
    CalibrationBenchDialogs dialogs;
    GuiGapMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CalibrationBenchWindow> w = closingWindow(dialogs, kRawWidth, kRawHeight, sampleIqFile());
        auto *ui = w->form();
        w->showPage(ui->tabLSC);
        dialogs.files = in.flatFields.paths;
        (*w)->lsc_load_raw_files_on_clicked();
        ui->btnLSCCalibrate->click();
        if (!closeDuringRun(state, meter, *w, CalibrationToolZV62x::LscCalibWorker))
            break;
        state.ResumeTiming();
    }
    meter.report(state);
}
BENCHMARK(BM_CloseDuringLscRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Arg(200)->Arg(500)->Arg(1000);

// A 24-patch chart's colours that keep every channel above the dark floor.
ColorInfo chartColours()
{
    const cv::Mat ref = CalibrationToolZV62x::builtInCcmReference();
    ColorInfo info;
    for (int i = 0; i < ColorInfo::kPatchCount; ++i) {
        info.r[i] = 2000.0f + ref.at<float>(i, 0) * 200.0f;
        info.g[i] = 2000.0f + ref.at<float>(i, 1) * 200.0f;
        info.b[i] = 2000.0f + ref.at<float>(i, 2) * 200.0f;
    }
    return info;
}

void BM_CloseDuringCcmRun(benchmark::State &state)
{
    CalibrationBenchDialogs dialogs;
    GuiGapMeter meter;
    cv::Mat chart(kRawHeight, kRawWidth, CV_16UC1);
    cv::randu(chart, 4000, 40000);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CalibrationBenchWindow> w = closingWindow(dialogs, kRawWidth, kRawHeight, sampleIqFile());
        auto *ui = w->form();
        w->showPage(ui->tabCCM);
        for (const char *light : {"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"}) {
            const QString name = QLatin1String(light);
            (*w)->ccmColorInfo.insert(name, chartColours());
            (*w)->ccmChartImages.insert(name, chart);
            (*w)->ccmChartThrough.insert(name, (*w)->measuredThroughNow(false));
        }
        ui->btnCCMCalibrate->click();
        if (!closeDuringRun(state, meter, *w, CalibrationToolZV62x::CcmCalibWorker))
            break;
        state.ResumeTiming();
    }
    meter.report(state);
}
BENCHMARK(BM_CloseDuringCcmRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Arg(200)->Arg(500)->Arg(1000);

void BM_CloseDuringYuvRun(benchmark::State &state)
{
    Inputs &in = inputs();
    in.makeIsoFolder();
    if (!in.yuv) {
        state.SkipWithError("the raws could not be written");
        return;
    }
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(in.work); // the YUVs' hand-over folders and the simulator's files
    CalibrationBenchDialogs dialogs;
    GuiGapMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CalibrationBenchWindow> w = closingWindow(dialogs, kYuvWidth, kYuvHeight, sampleIqFile());
        auto *ui = w->form();
        w->showPage(ui->tabYNR);
        dialogs.folder = in.isoFolder;
        ui->btnLoadYNRRawFiles->click();
        ui->btnYNRCalculate->click();
        if (!closeDuringRun(state, meter, *w, CalibrationToolZV62x::YnrYuvWorker))
            break;
        state.ResumeTiming();
    }
    meter.report(state);
    QDir::setCurrent(previousDir);
}
BENCHMARK(BM_CloseDuringYuvRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Arg(300)->Arg(1000)->Arg(2000);

void BM_IdleWindow(benchmark::State &state)
{
    CalibrationBenchDialogs dialogs;
    std::unique_ptr<CalibrationBenchWindow> w = closingWindow(dialogs, kSide, kSide);
    GuiGapMeter meter;
    for (auto _ : state) {
        meter.begin();
        meter.idleFor(500);
    }
    meter.report(state);
}
BENCHMARK(BM_IdleWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
