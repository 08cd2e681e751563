// The Simulator tab's "Package To Raw" on a folder of twenty 4000 x 3000 10-bit packed raws
// (with their 128-byte headers), beside a reference of the same run:
// - BM_PackageToRawPage: the button clicked in the shown window, until the window's worker
//   has converted every file. A timer ticking every millisecond on the GUI thread records
//   the longest time the GUI thread went without serving it, from the click to the end:
//   the counters gui_gap_ms (mean of the runs' longest gaps) and gui_gap_max_ms (the
//   longest of all);
// - BM_PackageToRawPlain: the reference, the same folder converted by the routine the
//   worker runs, called directly on the benchmark's thread, without a window;
// - BM_IdleWindowGap: the floor of the gap figures, the same shown window and timer for
//   two seconds with nothing to do: what the machine's other load alone makes of them.
// Both write the twenty plain raws (24 MB each) into the folder's "result".
#include "CalibrationBenchWindow.h"
#include "GuiGapMeter.h"
#include "SilentDialogs.h"
#include "SimulatorRuns.h"
#include "StopToken.h"
#include "WorkerThreads.h"


#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include <unistd.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kDepth = 10;
constexpr int kFiles = 20;
constexpr int kStride = kWidth * kDepth / 8;
// How long one run may take before it is given up: far beyond any run that works.
constexpr int kRunDeadlineMs = 10 * 60 * 1000;

// Answers the folder question with the benchmark's folder.
class FolderDialogs : public SilentDialogs
{
public:
    QString folder;
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return folder; }
};

// The twenty packed raws in a temporary folder, removed at exit.
struct Packages
{
    QTemporaryDir dir;
    bool ok = false;
    Packages()
    {
        QByteArray bytes(128 + kStride * kHeight, '\0');
        auto *p = reinterpret_cast<uchar *>(bytes.data());
        qToLittleEndian<quint16>(0x8080, p);
        qToLittleEndian<quint16>(128, p + 2);
        qToLittleEndian<quint16>(kWidth, p + 8);
        qToLittleEndian<quint16>(kHeight, p + 10);
        p[12] = kDepth;
        qToLittleEndian<quint16>(kStride, p + 17);
        qToLittleEndian<quint16>(kStride, p + 19);
        std::mt19937 random(7);
        for (int i = 128; i < bytes.size(); ++i)
            p[i] = uchar(random());
        ok = dir.isValid();
        for (int i = 0; ok && i < kFiles; ++i) {
            QFile f(dir.filePath(QStringLiteral("frame%1.raw").arg(i, 2, 10, QLatin1Char('0'))));
            // On the disk before any run: their write-back would slow whichever comes first.
            ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && ::fsync(f.handle()) == 0;
        }
    }
};

Packages &packages()
{
    static Packages p;
    return p;
}

void BM_PackageToRawPage(benchmark::State &state)
{
    Packages &input = packages();
    if (!input.ok) {
        state.SkipWithError("the packed raws could not be written");
        return;
    }
    FolderDialogs dialogs;
    dialogs.folder = input.dir.path();
    CalibrationBenchWindow w(&dialogs);
    auto *ui = w.form();
    w.setRawOptions(kWidth, kHeight, kDepth);
    w.showPage(ui->tabSimulator);

    GuiGapMeter meter(&w->workers(), CalibrationToolZV62x::SimConversionWorker);
    for (auto _ : state) {
        const int linesBefore = calibpages::logLines(*w).size();
        meter.begin();
        ui->btnPackageToRaw->click();
        if (!w->workers().isRunning(CalibrationToolZV62x::SimConversionWorker)) {
            state.SkipWithError("the conversion did not start on the worker");
            break;
        }
        // A run that never ends gives the benchmark up instead of holding it for ever.
        if (!meter.waitForWorker(kRunDeadlineMs)) {
            state.SkipWithError("the conversion did not end in time");
            break;
        }
        // One line per file, and no failure among them.
        if (calibpages::logLines(*w).size() - linesBefore != kFiles) {
            state.SkipWithError("the conversion did not convert every file");
            break;
        }
    }
    meter.report(state);
}
BENCHMARK(BM_PackageToRawPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PackageToRawPlain(benchmark::State &state)
{
    Packages &input = packages();
    if (!input.ok) {
        state.SkipWithError("the packed raws could not be written");
        return;
    }
    for (auto _ : state) {
        const int converted = SimulatorRuns::convertPackagesInFolder(input.dir.path(), kWidth, kHeight, kDepth,
                                                                     StopToken(), [](const QString &) {});
        if (converted != kFiles) {
            state.SkipWithError("the routine did not convert every file");
            return;
        }
    }
}
BENCHMARK(BM_PackageToRawPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_IdleWindowGap(benchmark::State &state)
{
    CalibrationBenchWindow w;
    w.showPage(w.form()->tabSimulator);
    GuiGapMeter meter;
    for (auto _ : state) {
        meter.begin();
        meter.idleFor(2000);
    }
    meter.report(state);
}
BENCHMARK(BM_IdleWindowGap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
