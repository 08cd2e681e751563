// From a user's edit of a number row to its patch on the wire: the main window with the
// ISP21 UI description and the zs2210 IQ file, "Auto Write" on, connected to a server in
// this process (its own thread) that reads and counts; the page /debayer/param built
// through the module tree. Each step gives the row of /debayer/param/debayer_offset a
// new value; the time runs from the user's event that commits the edit to the moment
// the server has read the frame's last byte (taken in the server's thread). The ways in:
//
//   SliderToWire      the row's "horizontalSlider" dragged with the mouse (press on the
//                     handle and moves, not timed), timed from the release: the slider's
//                     actionTriggered, the row's debug line and commit, the commit gate,
//                     the model write, AutoWriteCellData, the patch, the frame, the
//                     socket. The event loop runs while we wait, as in the program (a
//                     commit may be queued).
//   SpinArrowToWire   a click on the spin box's up or down arrow (the press steps the
//                     value, not timed), timed from the release: CDoubleSpinBox's
//                     editingFinished and the same road from the commit on.
//   ReturnToWire      a value typed into the spin box (not timed), timed from the Return
//                     key (QTest::keyClick): editingFinished and the same road.
//   AutoWriteToWire   the element's setter, then UIGenerator::AutoWriteCellData called
//                     directly: the road from the model write on, without the row.
//
//       reference: a bare QTcpSocket writes the bytes of the frame the window sent last
//                  (the same size) to a second server of the same kind, flushes, and is
//                  timed until that server has read the last byte, in the same way.
//
// Both sides alternate at the same pace: every step of either side, ours or the
// reference, follows the same idle pause, so each meets the same wake-up of its server
// thread and of the processor; ours and the reference take turns going first. A row
// commits at most once per 500 ms (UIGenerator::kGateMs) and a slider lets a mouse press
// through at most once per 500 ms, so the pause of the three widget ways waits the gates
// out (and those ways run a fixed number of iterations); the direct way runs back to
// back without pause.
//
// How to read the figures: "Time" is ours per step (the mean). ours_ms and ref_ms are the
// medians of ours and of the reference over the steps of the run, ratio_vs_ref the one
// divided by the other and ratio_goal the ratio asked for; sent_ms is the median of ours
// until the window's socket had handed the frame to the system (its bytesWritten, which
// may come after the server has read the frame). Medians, as a step of either side lasts
// a fraction of a millisecond and one wake-up of a server thread delayed by other work
// on the machine would weigh more than the step itself in a sum. frame_bytes is the
// number of bytes the window's server received per step, which is one frame, and
// ref_frame_bytes the size of the frame the reference sends; the first frame of each
// run is checked to be a "replace" of debayer_offset and the number of frames to be one
// per step. The CPU column counts the whole process over the whole iteration, the
// pauses included.
//
// The window works in a temporary folder (QTemporaryDir, so TMPDIR decides where). Each
// commit's diagnostic lines go to its log file (logs/tonvix.log) and each auto-write
// patch is also dumped to AutoWrite.json there, as in the program; both are part of ours.
#include "BenchWindow.h"
#include "CDoubleSpinBox.h"
#include "DialogProvider.h"
#include "SilentDialogs.h"
#include "SliderHandle.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "QDoubleSlider.h"
#include "ToolServerPacket.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QMouseEvent>
#include <QMutex>
#include <QSemaphore>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 10000;
constexpr double kGoal = 1.5;

const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kIq = QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json");
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");
const QString kOffset = QStringLiteral("/debayer/param/debayer_offset");

double msBetween(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// A server on 127.0.0.1 in a thread of its own that reads everything, cuts it into
// frames, counts bytes and frames, and notes when it read the last byte of a frame.
class FrameSink : public QThread
{
public:
    ~FrameSink() override { stop(); }

    bool listen()
    {
        start();
        mReady.acquire();
        return port != 0;
    }
    void stop()
    {
        if (isRunning()) {
            quit();
            wait();
        }
    }
    QByteArray lastFrame() const
    {
        QMutexLocker lock(&mMutex);
        return mLastFrame;
    }
    Clock::time_point lastFrameAt() const { return Clock::time_point(Clock::duration(mLastFrameAt.load())); }

    quint16 port = 0;
    std::atomic<qint64> bytes{0};
    std::atomic<qint64> frames{0};
    std::atomic<bool> badMagic{false};

protected:
    void run() override
    {
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, 0))
            port = server.serverPort();
        QByteArray buffer;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server, &buffer] {
            while (QTcpSocket *peer = server.nextPendingConnection()) {
                QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer, &buffer] {
                    const QByteArray chunk = peer->readAll();
                    const Clock::time_point readAt = Clock::now();
                    buffer += chunk;
                    bytes += chunk.size();
                    ToolServerPacket::Header header;
                    while (ToolServerPacket::readHeader(buffer, &header) && buffer.size() >= header.frameLength()) {
                        if (header.magic != ToolServerPacket::kMagic)
                            badMagic = true;
                        {
                            QMutexLocker lock(&mMutex);
                            mLastFrame = buffer.left(int(header.frameLength()));
                        }
                        buffer.remove(0, int(header.frameLength()));
                        mLastFrameAt = readAt.time_since_epoch().count();
                        ++frames;
                    }
                });
            }
        });
        mReady.release();
        exec();
    }

private:
    QSemaphore mReady;
    mutable QMutex mMutex;
    QByteArray mLastFrame;
    std::atomic<Clock::rep> mLastFrameAt{0};
};

// Waits until sink has received `target` frames and returns when it read the last byte
// of the last one, or nothing after the deadline. With events, the GUI thread's events
// are processed meanwhile (a commit may still be queued); without, it only spins.
bool waitForFrames(const FrameSink &sink, qint64 target, bool events, Clock::time_point *readAt)
{
    QDeadlineTimer deadline(kWaitMs);
    for (unsigned spins = 0; sink.frames.load() < target; ++spins) {
        if (events)
            QCoreApplication::processEvents();
        if ((spins & 0x3ff) == 0 && deadline.hasExpired())
            return false;
    }
    *readAt = sink.lastFrameAt();
    return true;
}

QWidget *stripOf(FlowLayout *page, const QString &tag)
{
    for (int i = 0; i < page->count(); ++i) {
        QWidget *box = page->itemAt(i)->widget();
        if (!box)
            continue;
        for (QWidget *strip : box->findChildren<QWidget *>())
            if (strip->property("rowTag").toString() == tag && strip->isVisibleTo(box))
                return strip;
    }
    return nullptr;
}

void waitFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// The centre of the spin box's up or down arrow.
QPoint arrowCentre(QAbstractSpinBox *spin, bool up)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.rect = spin->rect();
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    opt.buttonSymbols = spin->buttonSymbols();
    opt.frame = spin->hasFrame();
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return spin->style()
        ->subControlRect(QStyle::CC_SpinBox, &opt, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin)
        .center();
}

void moveHeld(QWidget *w, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

// The window, its page, the two servers and the reference's socket.
class Rig
{
public:
    bool setUp(QString *error)
    {
        if (!mDir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        // The window keeps its settings, log and dumps in the working folder.
        QDir::setCurrent(mDir.path());
        mPrevious = DialogProvider::install(&mDialogs);
        mInstalled = true;
        if (!appSink.listen() || !refSink.listen()) {
            *error = QStringLiteral("the servers did not start");
            return false;
        }

        window = std::make_unique<Tonvix_v2>();
        window->resize(1200, 900);
        window->show();
        if (!window->loadUIDescription(kUi) || !window->parser->NewIQ(kIq, kScene)) {
            *error = QStringLiteral("the documents did not load");
            return false;
        }
        window->takeBaselines();
        window->ui.autoWriteCheckbox->setChecked(true);
        window->socket->connectToHost(QHostAddress::LocalHost, appSink.port);
        if (!window->socket->waitForConnected(kWaitMs)) {
            *error = QStringLiteral("the window did not connect: ") + window->socket->errorString();
            return false;
        }

        // The page of /debayer/param, through the module tree as a click would open it.
        QTreeWidgetItem *module = window->ui.treeWidget->findItems(QStringLiteral("Debayer"), Qt::MatchExactly).value(0);
        QTreeWidgetItem *page = module ? module->child(0) : nullptr;
        if (page) {
            window->ui.treeWidget->setCurrentItem(page);
            emit window->ui.treeWidget->itemClicked(page, 0);
        } else {
            window->pageGenerator->GeneratePage(window->model->getGroup(QStringLiteral("/debayer/param")), false);
        }
        QDeadlineTimer deadline(kWaitMs);
        while (!stripOf(window->pageLayout, kOffset) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QWidget *strip = stripOf(window->pageLayout, kOffset);
        spin = strip ? strip->findChild<CDoubleSpinBox *>(QStringLiteral("doubleSpinBox")) : nullptr;
        slider = strip ? strip->findChild<QDoubleSlider *>(QStringLiteral("horizontalSlider")) : nullptr;
        if (!spin || !slider) {
            *error = QStringLiteral("no number row of ") + kOffset;
            return false;
        }
        spin->setFocus();
        // The tree click nudges the page's size 2 s later; let that pass first.
        waitFor(2200);
        if (slider->width() < 60 || spin->width() < 30) {
            *error = QStringLiteral("the number row is not laid out");
            return false;
        }

        // When the window's socket handed bytes to the system (emitted from its flush).
        QObject::connect(window->socket, &QIODevice::bytesWritten, window->socket,
                         [this](qint64) { writtenAt = Clock::now(); });

        refSocket.connectToHost(QHostAddress::LocalHost, refSink.port);
        if (!refSocket.waitForConnected(kWaitMs)) {
            *error = QStringLiteral("the reference socket did not connect");
            return false;
        }
        return true;
    }

    ~Rig()
    {
        refSocket.abort();
        if (window) {
            qInstallMessageHandler(nullptr); // the window's file log goes with it
            window.reset();
        }
        appSink.stop();
        refSink.stop();
        if (mInstalled)
            DialogProvider::install(mPrevious);
    }

    uint modelValue() const { return window->model->getElement(kOffset)->uintValue(); }

    // The reference step: the frame's bytes through a bare socket until read.
    bool referenceWrite(const QByteArray &frame, double *ms)
    {
        const qint64 target = refSink.frames.load() + 1;
        const Clock::time_point start = Clock::now();
        refSocket.write(frame);
        refSocket.flush();
        if (refSocket.bytesToWrite() > 0 && !refSocket.waitForBytesWritten(kWaitMs))
            return false;
        Clock::time_point readAt;
        if (!waitForFrames(refSink, target, false, &readAt))
            return false;
        *ms = msBetween(start, readAt);
        return true;
    }

    FrameSink appSink;
    FrameSink refSink;
    QTcpSocket refSocket;
    std::unique_ptr<Tonvix_v2> window;
    CDoubleSpinBox *spin = nullptr;
    QDoubleSlider *slider = nullptr;
    Clock::time_point writtenAt;

private:
    QTemporaryDir mDir;
    SilentDialogs mDialogs;
    DialogProvider *mPrevious = nullptr;
    bool mInstalled = false;
};

std::unique_ptr<Rig> gRig;
QString gRigError;

Rig *sharedRig(QString *error)
{
    if (!gRig) {
        gRig = std::make_unique<Rig>();
        if (!gRig->setUp(&gRigError) && gRigError.isEmpty())
            gRigError = QStringLiteral("set-up failed");
    }
    *error = gRigError;
    return gRigError.isEmpty() ? gRig.get() : nullptr;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    if (values.size() % 2 == 1)
        return *mid;
    return (*mid + *std::max_element(values.begin(), mid)) / 2;
}

// Checks what the window sent last: one replace of debayer_offset.
bool isOffsetPatch(const QByteArray &frame)
{
    QByteArray payload;
    return ToolServerPacket::extractPayload(frame, &payload) && payload.contains("\"replace\"") &&
           payload.contains(kOffset.toUtf8());
}

enum class Way { Slider, SpinArrow, Return, AutoWrite };

// The row's gates are coarse timers, which may fire up to 5 % late: wait that out too.
constexpr int kGateWaitMs = UIGenerator::kGateMs + UIGenerator::kGateMs / 20 + 50;

int pauseOf(Way way)
{
    return way == Way::AutoWrite ? 0 : kGateWaitMs;
}

// The values the steps go between, all of two digits so that every frame has the same
// size: the slider between 15 and 20, the arrows between 15 and 16, Return and the
// direct way from 10 up to 31 and round again.
uint nextValue(Way way, uint now)
{
    switch (way) {
    case Way::Slider: return now == 20 ? 15 : 20;
    case Way::SpinArrow: return now <= 15 ? 16 : 15;
    default: return now >= 10 && now < 31 ? now + 1 : 10;
    }
}

// One edit the given way; returns once the server has the frame, with the time from the
// user's committing event to the read of the frame's last byte. What the user does
// before that event (the press and drag, the press on the arrow, the typing) is done
// first, with the events it causes processed, and not timed.
bool editOnce(Rig *rig, Way way, double *ms, double *sentMs = nullptr)
{
    const qint64 target = rig->appSink.frames.load() + 1;
    const uint value = nextValue(way, rig->modelValue());
    Clock::time_point start;
    switch (way) {
    case Way::Slider: {
        QDoubleSlider *s = rig->slider;
        const QPoint from = handleCentre(s, s->QSlider::value());
        const QPoint to = handleCentre(s, int(value));
        QTest::mousePress(s, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i)
            moveHeld(s, from + (to - from) * i / 4);
        QCoreApplication::processEvents();
        start = Clock::now();
        QTest::mouseRelease(s, Qt::LeftButton, {}, to);
        break;
    }
    case Way::SpinArrow: {
        const QPoint arrow = arrowCentre(rig->spin, value > rig->modelValue());
        QTest::mousePress(rig->spin, Qt::LeftButton, {}, arrow);
        QCoreApplication::processEvents();
        start = Clock::now();
        QTest::mouseRelease(rig->spin, Qt::LeftButton, {}, arrow);
        break;
    }
    case Way::Return:
        rig->spin->selectAll();
        QTest::keyClicks(rig->spin, QString::number(value));
        QCoreApplication::processEvents();
        start = Clock::now();
        QTest::keyClick(rig->spin, Qt::Key_Return);
        break;
    case Way::AutoWrite:
        start = Clock::now();
        rig->window->model->getElement(kOffset)->setUIntValue(value);
        rig->window->pageGenerator->AutoWriteCellData(kOffset);
        break;
    }
    Clock::time_point readAt;
    if (!waitForFrames(rig->appSink, target, way == Way::Slider, &readAt))
        return false;
    *ms = msBetween(start, readAt);
    if (sentMs)
        *sentMs = msBetween(start, rig->writtenAt);
    return rig->modelValue() == value;
}

// Brings the row to 15 through its spin box, so that every way starts from two digits.
bool prime(Rig *rig)
{
    if (rig->modelValue() == 15)
        return true;
    waitFor(kGateWaitMs);
    const qint64 target = rig->appSink.frames.load() + 1;
    rig->spin->selectAll();
    QTest::keyClicks(rig->spin, QStringLiteral("15"));
    QTest::keyClick(rig->spin, Qt::Key_Return);
    Clock::time_point readAt;
    return waitForFrames(rig->appSink, target, true, &readAt) && rig->modelValue() == 15;
}

void BM_EditToWire(benchmark::State &state, Way way)
{
    QString error;
    Rig *rig = sharedRig(&error);
    if (!rig) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    if (!prime(rig)) {
        state.SkipWithError("the row could not be set to its first value");
        return;
    }
    // One edit first, to have the frame the reference sends and to check it.
    double ms = 0;
    waitFor(pauseOf(way));
    if (!editOnce(rig, way, &ms) || !isOffsetPatch(rig->appSink.lastFrame())) {
        state.SkipWithError("no patch of debayer_offset arrived");
        return;
    }
    const QByteArray frame = rig->appSink.lastFrame();

    std::vector<double> oursMs;
    std::vector<double> sentMs;
    std::vector<double> refMs;
    const qint64 bytesBefore = rig->appSink.bytes.load();
    const qint64 framesBefore = rig->appSink.frames.load();
    bool oursFirst = true;
    for (auto _ : state) {
        double ours = 0;
        bool arrived = true;
        for (int turn = 0; turn < 2; ++turn) {
            waitFor(pauseOf(way)); // the same pause before either side; not timed
            if ((turn == 0) == oursFirst) {
                double sent = 0;
                arrived = editOnce(rig, way, &ours, &sent) && arrived;
                sentMs.push_back(sent);
            } else {
                double ref = 0;
                arrived = rig->referenceWrite(frame, &ref) && arrived;
                refMs.push_back(ref);
            }
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ours / 1000.0);
        oursMs.push_back(ours);
        if (!arrived) {
            state.SkipWithError("a frame did not arrive, or the model did not take the value");
            return;
        }
    }
    const double n = double(state.iterations());
    const double oursMedian = median(oursMs);
    const double refMedian = median(refMs);
    state.counters["ours_ms"] = oursMedian;
    state.counters["sent_ms"] = median(sentMs);
    state.counters["ref_ms"] = refMedian;
    state.counters["ratio_vs_ref"] = refMedian > 0 ? oursMedian / refMedian : 0;
    state.counters["ratio_goal"] = kGoal;
    state.counters["frame_bytes"] = double(rig->appSink.bytes.load() - bytesBefore) / n;
    state.counters["ref_frame_bytes"] = frame.size();
    if (rig->appSink.frames.load() - framesBefore != state.iterations())
        state.SkipWithError("not one frame per edit");
    if (rig->appSink.badMagic || rig->refSink.badMagic)
        state.SkipWithError("a frame with a wrong magic arrived");
}

} // namespace

BENCHMARK_CAPTURE(BM_EditToWire, SliderToWire, Way::Slider)
    ->UseManualTime()
    ->Iterations(16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EditToWire, SpinArrowToWire, Way::SpinArrow)
    ->UseManualTime()
    ->Iterations(16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EditToWire, ReturnToWire, Way::Return)
    ->UseManualTime()
    ->Iterations(16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EditToWire, AutoWriteToWire, Way::AutoWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv, [] { gRig.reset(); });
}
