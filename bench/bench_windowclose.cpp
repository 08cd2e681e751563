// Closing the calibration window while one of its runs goes on, as the program does it
// (the window deletes itself once it has closed), beside a reference of the same run.
// Each close is measured from the close until the window is destroyed: a timer ticking
// every millisecond on the GUI thread records the longest time the GUI thread went
// without serving it, the counters gui_gap_ms (mean of the runs' longest gaps) and
// gui_gap_max_ms (the longest of all); the time is that from the close until the window
// is gone, which is how long its worker went on after the close. The set-up of each
// iteration (window, load, the run started and let go for <ms>) is not measured.
// - BM_CloseDuringFecRun/<ms>: FEC && LDCH "Calibrate" on 20 photographs of 8192 x 8192
//   (a 15 x 15 chessboard with light falling off and sensor noise, about 10 MB of JPEG
//   each), the window closed <ms> into the run;
// - BM_DestroyDuringFecRun/<ms>: the same run, the window destroyed at once instead (as a
//   quitting program's last wait for the window's workers does): the time, and the gap, is
//   how long the GUI thread waits for the worker to stop;
// - BM_CloseDuringLscRun/<ms>: LSC "Calibrate" on eight 4000 x 3000 10-bit flat fields;
// - BM_CloseDuringCcmRun/<ms>: CCM "Calibrate" of seven lights whose charts are 4000 x 3000;
// - BM_CloseDuringYuvRun/<ms>: YNR "Calculate YUV" of three ISOs of four 1920 x 1080 raws
//   through our simulator (the run forks the simulator and the report converter, after
//   which every page of the heap the GUI thread writes is copied or re-marked first:
//   freeing the window's IQ model is much of this close);
// - BM_IdleWindow: the reference, the same shown window idle for 500 ms: the machine's own gaps.
#include "CalibrationBenchWindow.h"
#include "ChessboardPhotograph.h"
#include "GuiGapMeter.h"
#include "SilentDialogs.h"
#include "SyntheticRaws.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSide = 8192;
constexpr int kSquare = 512;           // chessboard square, pixels
constexpr int kPhotographs = 20;
constexpr int kRawWidth = 4000, kRawHeight = 3000;
constexpr int kYuvWidth = 1920, kYuvHeight = 1080;
constexpr int kBlackLevel = 64;         // 10-bit
constexpr int kDeadlineMs = 600000;     // a step that takes longer is given up

// Answers the window's prompts: folders, files, the IQ file and its first scene.
class BenchDialogs : public SilentDialogs
{
public:
    QString folder, file;
    QStringList files;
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

// Everything the runs read, in a temporary folder of its own (removed at exit), with a
// working folder for what they write (corner images, meshes, YUVs, the simulator's files).
struct Inputs
{
    QTemporaryDir dir;
    QString photographs, flatFields, isoFolder, work;
    QStringList flatFieldPaths;
    bool fec = false, lsc = false, yuv = false;

    Inputs()
    {
        work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work + QStringLiteral("/result"));
    }
    void makePhotographs()
    {
        if (fec)
            return;
        photographs = dir.filePath(QStringLiteral("boards"));
        QDir().mkpath(photographs);
        const QString first = photographs + QStringLiteral("/board00.jpg");
        fec = writeChessboardPhotograph(first, kSide, kSquare);
        for (int i = 1; fec && i < kPhotographs; ++i)
            fec = QFile::copy(first, photographs + QStringLiteral("/board%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    }
    void makeFlatFields()
    {
        if (lsc)
            return;
        static const char *const lights[8] = {"A", "CWF", "D50", "D65", "D75", "HZ", "TL84", "U30"};
        flatFields = dir.filePath(QStringLiteral("flat"));
        QDir().mkpath(flatFields);
        lsc = true;
        for (int i = 0; lsc && i < 8; ++i) {
            const double gains[4] = {0.5 + 0.05 * i, 1.0, 1.0, 0.8 - 0.05 * i};
            const cv::Mat raw = SyntheticRaws::flatField(kRawWidth, kRawHeight, 0, kBlackLevel, 800.0, gains);
            flatFieldPaths << flatFields + QStringLiteral("/%1_flat.raw").arg(QLatin1String(lights[i]));
            lsc = SyntheticRaws::writeRaw(flatFieldPaths.last(), raw);
        }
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

// The sample IQ file the README's walk-through loads.
QString sampleIq()
{
    return calibpages::repo(QStringLiteral("config/iq/zs2210_isp21.json"));
}

// Turns the event loop for ms.
void turnFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A shown window that deletes itself when it closes, as the program makes it, with the
// raw options typed in and, when iq is given, that IQ file loaded.
QPointer<CalibrationToolZV62x> closingWindow(BenchDialogs &dialogs, int width, int height, const QString &iq = {})
{
    auto *w = new CalibrationToolZV62x(calibpages::params());
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto *ui = w->form();
    ui->OptionsWidth->setText(QString::number(width));
    ui->OptionsHeight->setText(QString::number(height));
    ui->OptionsBits->setText(QStringLiteral("10"));
    ui->OptionsBayer->setText(QStringLiteral("BGGR"));
    w->rawOptions = RawOptions{width, height, 10, 0};
    if (!iq.isEmpty()) {
        dialogs.file = iq;
        ui->actionLoad_IQ_File->trigger();
    }
    w->show();
    QCoreApplication::processEvents();
    return w;
}

// The measured part of every close: the run is let go for the benchmark's argument, then
// the window is closed (or destroyed) and the GUI thread measured until it is gone. False,
// with the benchmark skipped, when the run did not start or the window did not go.
bool closeDuringRun(benchmark::State &state, GuiGapMeter &meter, QPointer<CalibrationToolZV62x> &w,
                    CalibrationToolZV62x::WorkerKind kind, bool destroy = false)
{
    if (!w->workers().isRunning(int(kind))) {
        const QString last = w->logText().section(QLatin1Char('\n'), -1);
        state.SkipWithError(("the run did not start: " + last).toStdString().c_str());
        delete w;
        return false;
    }
    turnFor(int(state.range(0)));
    const bool stillRunning = w->workers().isRunning(int(kind));
    state.ResumeTiming();
    meter.begin();
    bool gone = true;
    if (destroy) {
        delete w;
        meter.idleFor(0);
    } else {
        w->close();
        gone = meter.waitForGone(w, kDeadlineMs);
    }
    state.PauseTiming();
    if (!stillRunning) {
        state.SkipWithError("the run had ended before the close: give it more work");
        delete w;
        return false;
    }
    if (!gone) {
        state.SkipWithError("the window did not go in time");
        delete w;
        return false;
    }
    return true;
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
    BenchDialogs dialogs;
    dialogs.folder = in.photographs;
    InstalledDialogs installed(&dialogs);
    GuiGapMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<CalibrationToolZV62x> w = closingWindow(dialogs, kSide, kSide);
        auto *ui = w->form();
        const int inner = kSide / kSquare - 1;
        ui->editHorizontalNumber->setText(QString::number(inner));
        ui->editVerticalNumber->setText(QString::number(inner));
        ui->tab->setCurrentWidget(ui->tabFEC);
        {
            GuiGapMeter load(&w->workers(), CalibrationToolZV62x::FecPreviewWorker);
            ui->btnFECLoadImages->click();
            load.waitForWorker(kDeadlineMs); // the first photograph's preview
        }
        ui->btnFECCalibrate->click();
        if (!closeDuringRun(state, meter, w, CalibrationToolZV62x::FecCalibWorker, destroy))
            break;
        state.ResumeTiming();
    }
    meter.report(state);
    QDir::setCurrent(previousDir);
}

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
    if (!in.lsc) {
        state.SkipWithError("the flat fields could not be written");
        return;
    }
    BenchDialogs dialogs;
    InstalledDialogs installed(&dialogs);
    GuiGapMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<CalibrationToolZV62x> w =
            closingWindow(dialogs, kRawWidth, kRawHeight, sampleIq());
        auto *ui = w->form();
        ui->tab->setCurrentWidget(ui->tabLSC);
        dialogs.files = in.flatFieldPaths;
        w->lsc_load_raw_files_on_clicked();
        ui->btnLSCCalibrate->click();
        if (!closeDuringRun(state, meter, w, CalibrationToolZV62x::LscCalibWorker))
            break;
        state.ResumeTiming();
    }
    meter.report(state);
}
BENCHMARK(BM_CloseDuringLscRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Arg(500)->Arg(2000);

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
    BenchDialogs dialogs;
    InstalledDialogs installed(&dialogs);
    GuiGapMeter meter;
    cv::Mat chart(kRawHeight, kRawWidth, CV_16UC1);
    cv::randu(chart, 4000, 40000);
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<CalibrationToolZV62x> w =
            closingWindow(dialogs, kRawWidth, kRawHeight, sampleIq());
        auto *ui = w->form();
        ui->tab->setCurrentWidget(ui->tabCCM);
        for (const char *light : {"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"}) {
            const QString name = QLatin1String(light);
            w->ccmColorInfo.insert(name, chartColours());
            w->ccmChartImages.insert(name, chart);
            w->ccmChartThrough.insert(name, w->measuredThroughNow(false));
        }
        ui->btnCCMCalibrate->click();
        if (!closeDuringRun(state, meter, w, CalibrationToolZV62x::CcmCalibWorker))
            break;
        state.ResumeTiming();
    }
    meter.report(state);
}
BENCHMARK(BM_CloseDuringCcmRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Arg(500)->Arg(2000);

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
    BenchDialogs dialogs;
    InstalledDialogs installed(&dialogs);
    GuiGapMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<CalibrationToolZV62x> w =
            closingWindow(dialogs, kYuvWidth, kYuvHeight, sampleIq());
        auto *ui = w->form();
        ui->tab->setCurrentWidget(ui->tabYNR);
        dialogs.folder = in.isoFolder;
        ui->btnLoadYNRRawFiles->click();
        ui->btnYNRCalculate->click();
        if (!closeDuringRun(state, meter, w, CalibrationToolZV62x::YnrYuvWorker))
            break;
        state.ResumeTiming();
    }
    meter.report(state);
    QDir::setCurrent(previousDir);
}
BENCHMARK(BM_CloseDuringYuvRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Arg(1000)->Arg(3000);

void BM_IdleWindow(benchmark::State &state)
{
    BenchDialogs dialogs;
    InstalledDialogs installed(&dialogs);
    QPointer<CalibrationToolZV62x> w = closingWindow(dialogs, kSide, kSide);
    GuiGapMeter meter;
    for (auto _ : state) {
        meter.begin();
        meter.idleFor(500);
    }
    meter.report(state);
    delete w;
}
BENCHMARK(BM_IdleWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
