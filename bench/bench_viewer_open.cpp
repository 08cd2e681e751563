// The viewer window opening 12 MP (4000 × 3000) files offscreen while a 5 ms timer
// ticks on the GUI thread: a tagged container (10 bits), a packed raw (12 bits) and a
// JPEG; then a frame switch of an HDR container and a compare of 8 such files.
//
// Counters: longest_gap_ms is the longest time between two timer ticks while the
// request ran (goal ≤ 100 ms: the GUI thread never stalls on decoding); shown_ms is the
// time from the request until the window reported it finished and had painted.
// Reference: ref_ms, the bare work on the GUI thread (factory and render of the same
// file, or the render of the frame), measured in the same iterations.
#include "BenchWindow.h"
#include "RawFiles.h"
#include "ScriptedDialogs.h"
#include "ViewerSettings.h"
#include "ZVImageViewer.h"
#include "imageObject.h"
#include "renderImage.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTimer>

#include "listViewer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

cv::Mat bigPicture()
{
    cv::Mat rgb(kHeight, kWidth, CV_8UC3);
    cv::randu(rgb, 0, 256);
    return rgb;
}

struct Files
{
    QTemporaryDir dir;
    QString container, packed, jpeg, hdr, compareDir;
};

// The files, made on first use and removed (with their folder) by releaseFiles.
std::unique_ptr<Files> &madeFiles()
{
    static std::unique_ptr<Files> made;
    return made;
}

void releaseFiles()
{
    // The viewer's settings live in the folder: written out before it goes, so that
    // nothing makes it again at exit.
    ViewerSettings::setSettingsPath(QString());
    madeFiles().reset();
}

Files &files()
{
    std::unique_ptr<Files> &made = madeFiles();
    if (!made) {
        made = std::make_unique<Files>();
        Files &out = *made;
        const cv::Mat rgb = bigPicture();
        const cv::Mat mosaic = RawFiles::mosaic(rgb, 2);
        RawFiles::Header h;
        h.width = kWidth;
        h.height = kHeight;
        h.bitDepth = 10;
        h.lineLength = RawFiles::groupBytes(kWidth, 10);
        h.validBytes = h.lineLength;
        h.bayer = 2;
        out.container = out.dir.filePath(QStringLiteral("frame.raw"));
        RawFiles::writeFile(out.container, RawFiles::container(h, {{0xFF02, RawFiles::widen(mosaic, 10)}}));
        h.hdrMode = 2;
        out.hdr = out.dir.filePath(QStringLiteral("hdr.raw"));
        RawFiles::writeFile(out.hdr, RawFiles::container(h, {{0xFF03, RawFiles::widen(mosaic, 10)},
                                                             {0xFF05, RawFiles::widen(mosaic, 10)}}));
        const int stride = RawFiles::groupBytes(kWidth, 12);
        out.packed = out.dir.filePath(QStringLiteral("frame.packed"));
        RawFiles::writeFile(out.packed, RawFiles::packedRaw(kWidth, kHeight, 12, 21, stride, stride,
                                                            RawFiles::packFrameFast(RawFiles::widen(mosaic, 12), 12, stride)));
        const QImage image(rgb.data, kWidth, kHeight, int(rgb.step), QImage::Format_RGB888);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        out.jpeg = out.dir.filePath(QStringLiteral("frame.jpg"));
        RawFiles::writeFile(out.jpeg, jpeg);
        out.compareDir = out.dir.filePath(QStringLiteral("compare"));
        QDir().mkpath(out.compareDir);
        for (int i = 0; i < 8; ++i)
            QFile::copy(out.container, QDir(out.compareDir).filePath(QStringLiteral("c%1.raw").arg(i)));
        ViewerSettings::setSettingsPath(out.dir.filePath(QStringLiteral("config/image_viewer.ini")));
    }
    return *made;
}

// Runs `start` and spins the event loop until `finished` fired, recording the longest
// gap between 5 ms ticks. Returns the time until finished and painted.
template<typename Signal>
double timeRequest(ZVImageViewer &window, Signal finished, const std::function<void()> &start, double *longestGap)
{
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double gap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    bool done = false;
    auto connection = QObject::connect(&window, finished, [&](bool) { done = true; });
    ticker.start();
    sinceTick.start();
    clock.start();
    start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    window.repaint();
    QCoreApplication::processEvents();
    const double shown = double(clock.nsecsElapsed()) / 1e6;
    gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
    QObject::disconnect(connection);
    *longestGap = gap;
    return shown;
}

void report(benchmark::State &state, double shown, double gap, double reference)
{
    const double n = double(state.iterations());
    state.counters["shown_ms"] = shown / n;
    state.counters["longest_gap_ms"] = gap;
    state.counters["ref_ms"] = reference / n;
}

void Open(benchmark::State &state)
{
    const QString paths[] = {files().container, files().packed, files().jpeg};
    const QString path = paths[state.range(0)];
    ScriptedDialogs dialogs;
    ZVImageViewer window;
    window.resize(1280, 800);
    window.showPage(1);
    window.show();
    double shown = 0, gap = 0, reference = 0;
    for (auto _ : state) {
        double g = 0;
        shown += timeRequest(window, &ZVImageViewer::openFinished, [&]() { window.openFile(path); }, &g);
        gap = std::max(gap, g);
        state.PauseTiming();
        QElapsedTimer ref;
        ref.start();
        std::unique_ptr<imageObject> object(imageObjectFactory(path));
        benchmark::DoNotOptimize(renderImage(object.get(), object->supportedFrames().value(0), 2).constBits());
        reference += double(ref.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    report(state, shown, gap, reference);
}
BENCHMARK(Open)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void SwitchFrame(benchmark::State &state)
{
    ScriptedDialogs dialogs;
    ZVImageViewer window;
    window.resize(1280, 800);
    window.showPage(1);
    window.show();
    double g = 0;
    timeRequest(window, &ZVImageViewer::openFinished, [&]() { window.openFile(files().hdr); }, &g);
    std::unique_ptr<imageObject> object(imageObjectFactory(files().hdr));
    double shown = 0, gap = 0, reference = 0;
    int i = 0;
    for (auto _ : state) {
        const bool toLong = i++ % 2 == 0;
        shown += timeRequest(window, &ZVImageViewer::switchFinished,
                             [&]() { toLong ? window.switchHdrLong() : window.switchShort(); }, &g);
        gap = std::max(gap, g);
        state.PauseTiming();
        QElapsedTimer ref;
        ref.start();
        benchmark::DoNotOptimize(renderImage(object.get(), toLong ? 8 : 2, 2).constBits());
        reference += double(ref.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    report(state, shown, gap, reference);
}
BENCHMARK(SwitchFrame)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void Compare8(benchmark::State &state)
{
    ScriptedDialogs dialogs;
    ZVImageViewer window;
    window.resize(1280, 800);
    window.show();
    window.goToPath(files().compareDir);
    QFileSystemModel *model = window.fileList()->fileModel();
    while (model->rowCount(window.fileList()->rootIndex()) < 8)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (int i = 0; i < 8; ++i)
        window.fileList()->selectionModel()->select(model->index(i, 0, window.fileList()->rootIndex()),
                                                    QItemSelectionModel::Select);
    double shown = 0, gap = 0, reference = 0;
    for (auto _ : state) {
        double g = 0;
        shown += timeRequest(window, &ZVImageViewer::compareFinished, [&]() { window.goCompare(); }, &g);
        gap = std::max(gap, g);
        state.PauseTiming();
        QElapsedTimer ref;
        ref.start();
        for (int i = 0; i < 8; ++i) {
            std::unique_ptr<imageObject> object(imageObjectFactory(files().container));
            benchmark::DoNotOptimize(renderImage(object.get(), 1, 2).constBits());
        }
        reference += double(ref.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    report(state, shown, gap, reference);
}
BENCHMARK(Compare8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The temporary folder holds some 185 MB of frames: not left behind.
    return runWindowBenchmarks(argc, argv, releaseFiles);
}
