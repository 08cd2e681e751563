// The LSC page's "Calibrate" on four 4000 x 3000 10-bit flat fields (A, CWF, D65, TL84),
// beside a reference of the same run:
// - BM_LscPageFourLights: the button clicked in the shown window, until the run has ended
//   and its results are on the page. A timer ticking every millisecond on the GUI thread
//   records the longest time the GUI thread went without serving it, from the click to
//   the end: the counters gui_gap_ms (mean of the runs' longest gaps) and gui_gap_max_ms
//   (the longest of all);
// - BM_LscTablesOnlyFourLights: the reference, the same four raws (already in memory)
//   through the routine that makes each light's tables, gains and preview, without a window;
// - BM_LscPageSaveAllFivePreviews: the result preview's "Save All" in the shown window over
//   five 4000 x 3000 16-bit previews (noisy, as a camera's are: about 30 MB of PNG each),
//   until every file is written, with the GUI thread's longest gap as above;
// - BM_PlainPngWriteFivePreviews: the reference, the same five pictures written one after
//   the other on the calling thread, without a window;
// - BM_LscPageSaveCurrentPreview: the result preview's "Save Currect" in the shown window,
//   one of those previews, until its file is written, with the GUI thread's longest gap;
// - BM_PlainPngWriteOnePreview: the reference, the same picture written on the calling
//   thread, without a window.
#include "CalibrationBenchWindow.h"
#include "GuiGapMeter.h"
#include "IQModel.h"
#include "ImageFiles.h"
#include "LscRawCalibration.h"
#include "LscRunRecord.h"
#include "WorkerThreads.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kDepth = 10;
constexpr int kBlackLevel = 64; // 10-bit, as the IQ file holds it in 12 bits: 256
constexpr double kPeak = 800.0;  // the flat fields' centre above black, at gain 1
// How long one run may take before it is given up: far beyond any run that works.
constexpr int kRunDeadlineMs = 10 * 60 * 1000;

const std::vector<BenchLight> kLights = {{QStringLiteral("A"), {0.9, 1.0, 1.0, 0.4}},
                                         {QStringLiteral("CWF"), {0.6, 1.0, 1.0, 0.7}},
                                         {QStringLiteral("D65"), {0.5, 1.0, 1.0, 0.8}},
                                         {QStringLiteral("TL84"), {0.7, 1.0, 1.0, 0.6}}};

// The four raws in a temporary folder (removed at exit) and in memory.
struct Raws
{
    QTemporaryDir dir;
    BenchFlatFields flat = writeFlatFields(dir.path(), kLights, kWidth, kHeight, kBlackLevel, kPeak);
};

Raws &raws()
{
    static Raws r;
    return r;
}

void BM_LscPageFourLights(benchmark::State &state)
{
    Raws &r = raws();
    if (r.flat.paths.size() != 4) {
        state.SkipWithError("the raws could not be written");
        return;
    }
    CalibrationBenchDialogs dialogs;
    CalibrationBenchWindow w(&dialogs);
    auto *ui = w.form();
    w.setRawOptions(kWidth, kHeight, kDepth);
    w.loadIq(dialogs, calibpages::repo(QStringLiteral("config/defaultIQ.json")));
    float levels[13];
    std::fill(levels, levels + 13, float(kBlackLevel * 4));
    for (const char *c : {"R", "Gr", "Gb", "B"})
        w->model()->WriteFloatArrayToJsonIQ(
            QStringLiteral("/ablc_calib/BlcTuningPara/BLC_Data/%1_Channel").arg(QLatin1String(c)), levels, 13);
    w.showPage(ui->tabLSC);
    dialogs.files = r.flat.paths;
    w->lsc_load_raw_files_on_clicked();
    QCoreApplication::processEvents();

    GuiGapMeter meter(&w->workers(), CalibrationToolZV62x::LscCalibWorker);
    for (auto _ : state) {
        meter.begin();
        ui->btnLSCCalibrate->click();
        if (!w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker)) {
            state.SkipWithError("the run did not start");
            break;
        }
        // A run that never ends gives the benchmark up instead of holding it for ever.
        if (!meter.waitForWorker(kRunDeadlineMs)) {
            state.SkipWithError("the run did not end in time");
            break;
        }
        if (!w->lscRecord || w->lscRecord->shading.tables.size() != 4) {
            state.SkipWithError("the run did not calibrate the four lights");
            break;
        }
    }
    meter.report(state);
}
BENCHMARK(BM_LscPageFourLights)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LscTablesOnlyFourLights(benchmark::State &state)
{
    Raws &r = raws();
    LscRawParams params;
    std::fill(params.blackLevels, params.blackLevels + 4, kBlackLevel << (16 - kDepth));
    params.width = kWidth;
    params.height = kHeight;
    params.bayerPattern = 0;
    params.bitDepth = kDepth;
    cv::Mat msb[4];
    for (int i = 0; i < 4; ++i)
        msb[i] = r.flat.frames[i] * (1 << (16 - kDepth)); // MSB-aligned, as the page reads them
    for (auto _ : state) {
        for (const cv::Mat &raw : msb) {
            LscRawResult result;
            if (!calibrateLscRaw(raw, params, &result, nullptr)) {
                state.SkipWithError("the routine refused the raw");
                return;
            }
            benchmark::DoNotOptimize(result.tables.tables[0].data);
        }
    }
}
BENCHMARK(BM_LscTablesOnlyFourLights)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Five corrected previews as the page keeps them (CV_16UC3, B, G, R): a flat grey of
// each light's balance with the sensor's noise, which is what makes the PNGs large.
struct Previews
{
    QTemporaryDir dir;
    QVector<cv::Mat> images;
    QStringList lights{QStringLiteral("A"), QStringLiteral("CWF"), QStringLiteral("D50"), QStringLiteral("D65"),
                       QStringLiteral("TL84")};
    // The previews as a run's record holds them (fall-off 100).
    std::shared_ptr<const LscRunRecord> record() const
    {
        auto r = std::make_shared<LscRunRecord>();
        r->previews = images;
        r->previewLights = lights;
        return r;
    }
    Previews()
    {
        cv::RNG rng(7);
        for (int i = 0; i < lights.size(); ++i) {
            cv::Mat image(kHeight, kWidth, CV_16UC3);
            const cv::Scalar level(20000 + 3000 * i, 30000, 26000 - 2000 * i);
            rng.fill(image, cv::RNG::NORMAL, level, cv::Scalar::all(6));
            images << image;
        }
    }
};

Previews &previews()
{
    static Previews p;
    return p;
}

void BM_LscPageSaveAllFivePreviews(benchmark::State &state)
{
    Previews &p = previews();
    CalibrationBenchDialogs dialogs; // its folder: every "Select a save path"
    dialogs.folder = p.dir.filePath(QStringLiteral("page"));
    QDir().mkpath(dialogs.folder);
    CalibrationBenchWindow w(&dialogs);
    auto *ui = w.form();
    w->lscRecord.set(p.record());
    w.showPage(ui->tabLSC);

    GuiGapMeter meter(&w->workers(), CalibrationToolZV62x::LscPreviewSaveWorker);
    for (auto _ : state) {
        const int linesBefore = calibpages::logLines(*w).size();
        meter.begin();
        w->slotLscResultSaveAllPreview();
        if (!w->workers().isRunning(CalibrationToolZV62x::LscPreviewSaveWorker)) {
            state.SkipWithError("the save did not start");
            break;
        }
        if (!meter.waitForWorker(kRunDeadlineMs)) {
            state.SkipWithError("the save did not end in time");
            break;
        }
        const QStringList lines = calibpages::logLines(*w).mid(linesBefore);
        if (lines.size() != p.images.size()
            || std::any_of(lines.begin(), lines.end(),
                           [](const QString &line) { return !line.endsWith(QLatin1String(" saved successfully.")); })) {
            state.SkipWithError("a preview was not saved");
            break;
        }
    }
    meter.report(state);
    const QFileInfo first(dialogs.folder + QStringLiteral("/A_100_lsc_result.png"));
    state.counters["png_mb"] = double(first.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LscPageSaveAllFivePreviews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainPngWriteFivePreviews(benchmark::State &state)
{
    Previews &p = previews();
    const QString folder = p.dir.filePath(QStringLiteral("plain"));
    QDir().mkpath(folder);
    for (auto _ : state) {
        for (int i = 0; i < p.images.size(); ++i)
            if (!ImageFiles::write(folder + QLatin1Char('/') + p.lights[i] + QStringLiteral("_100_lsc_result.png"),
                                   p.images[i])) {
                state.SkipWithError("a preview could not be written");
                return;
            }
    }
}
BENCHMARK(BM_PlainPngWriteFivePreviews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LscPageSaveCurrentPreview(benchmark::State &state)
{
    Previews &p = previews();
    CalibrationBenchDialogs dialogs; // its folder: every "Select a save path"
    dialogs.folder = p.dir.filePath(QStringLiteral("current"));
    QDir().mkpath(dialogs.folder);
    CalibrationBenchWindow w(&dialogs);
    auto *ui = w.form();
    w->lscRecord.set(p.record());
    for (const QString &light : p.lights)
        ui->comboOutputList->addItem(light);
    ui->comboOutputList->setCurrentIndex(3);
    w.showPage(ui->tabLSC);

    GuiGapMeter meter(&w->workers(), CalibrationToolZV62x::LscPreviewSaveWorker);
    for (auto _ : state) {
        const int linesBefore = calibpages::logLines(*w).size();
        meter.begin();
        w->slotLscResultSaveCurrentPreview();
        if (!w->workers().isRunning(CalibrationToolZV62x::LscPreviewSaveWorker)) {
            state.SkipWithError("the save did not start");
            break;
        }
        if (!meter.waitForWorker(kRunDeadlineMs)) {
            state.SkipWithError("the save did not end in time");
            break;
        }
        const QStringList lines = calibpages::logLines(*w).mid(linesBefore);
        if (lines != QStringList{QStringLiteral("->INFO(LSC): D65_100_lsc_result.png saved successfully.")}) {
            state.SkipWithError("the preview was not saved");
            break;
        }
    }
    meter.report(state);
}
BENCHMARK(BM_LscPageSaveCurrentPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PlainPngWriteOnePreview(benchmark::State &state)
{
    Previews &p = previews();
    const QString folder = p.dir.filePath(QStringLiteral("plainOne"));
    QDir().mkpath(folder);
    for (auto _ : state)
        if (!ImageFiles::write(folder + QStringLiteral("/D65_100_lsc_result.png"), p.images[3])) {
            state.SkipWithError("the preview could not be written");
            return;
        }
}
BENCHMARK(BM_PlainPngWriteOnePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
