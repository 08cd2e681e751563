// From an edit of a number row to its patch on the wire: the main window with the ISP21
// UI description and the zs2210 IQ file, "Auto Write" on, connected to a server in this
// process that only reads and counts; the page /debayer/param built. Each iteration
// gives the row of /debayer/param/debayer_offset a new value and stops when the server
// has received the whole patch frame. Two ways in, each beside a reference measured in
// the same iterations:
//
//   ReturnToWire      setValue on the row's "doubleSpinBox", then Return pressed on it
//                     (QTest::keyClick): editingFinished, the row's commit gate, the
//                     model write, AutoWriteCellData, the patch, the frame, the socket.
//                     A row commits at most once per 500 ms (UIGenerator::kGateMs), so
//                     between iterations the gate is waited out outside the timing and
//                     every timed commit is the first one after the gate opened. A fixed
//                     number of iterations, as each costs half a second of waiting.
//   AutoWriteToWire   the element's setter, then UIGenerator::AutoWriteCellData called
//                     directly: the same path from the model write on, without the row
//                     and its gate.
//
//       reference: a bare QTcpSocket writes the bytes of the frame the server received
//                  last from the window (the same frame size) to a second server of the
//                  same kind, flushes, and waits in the same loop until they arrived.
//                  Ours and the reference take turns going first in an iteration.
//
// How to read the figures: "Time" is ours per iteration. ref_ms is the reference per
// iteration and ratio_vs_ref ours divided by the reference (sums over all iterations),
// both with the same clock. sent_ms is the part of ours until the edit's call returned
// (the window writes synchronously and waits until the socket has handed the bytes to
// the system); the rest is the way to the server. frame_bytes is the number of bytes
// the server received per iteration, which is one frame, and ref_frame_bytes the size
// of the frame the reference sends; the first frame of each run is checked to be a
// "replace" of debayer_offset. The CPU column counts the whole process over the whole
// iteration, the gate's wait included.
//
// The window works in a temporary folder (QTemporaryDir, so TMPDIR decides where). Each
// commit's diagnostic lines go to its log file (logs/tonvix.log) and each auto-write
// patch is also dumped to AutoWrite.json there, as in the program; both are part of ours.
#include "DialogProvider.h"
#include "SilentDialogs.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "ToolServerPacket.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 10000;

const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kIq = QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json");
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");
const QString kOffset = QStringLiteral("/debayer/param/debayer_offset");

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A server on 127.0.0.1 in a thread of its own that reads everything, cuts it into
// frames and counts bytes and frames.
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
                    buffer += chunk;
                    ToolServerPacket::Header header;
                    while (ToolServerPacket::readHeader(buffer, &header) && buffer.size() >= header.frameLength()) {
                        if (header.magic != ToolServerPacket::kMagic)
                            badMagic = true;
                        {
                            QMutexLocker lock(&mMutex);
                            mLastFrame = buffer.left(int(header.frameLength()));
                        }
                        buffer.remove(0, int(header.frameLength()));
                        ++frames;
                    }
                    bytes += chunk.size();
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
};

// Spins until sink has received `target` frames. No events are processed on the way:
// both writers have handed their bytes to the system before they wait, and a repaint
// of the edited row on the way would only delay seeing the frame.
bool waitForFrames(const FrameSink &sink, qint64 target)
{
    QDeadlineTimer deadline(kWaitMs);
    for (unsigned spins = 0; sink.frames.load() < target; ++spins) {
        if ((spins & 0x3ff) == 0 && deadline.hasExpired())
            return false;
    }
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
        spin = strip ? strip->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox")) : nullptr;
        if (!spin) {
            *error = QStringLiteral("no number row of ") + kOffset;
            return false;
        }
        spin->setFocus();
        // The tree click nudges the page's size 2 s later; let that pass first.
        waitFor(2200);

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

    // A value in the row's range, different from the model's, with two digits so that
    // every frame has the same size.
    uint nextValue() const
    {
        const uint now = window->model->getElement(kOffset)->uintValue();
        return now >= 10 && now < 31 ? now + 1 : 10;
    }

    // The reference step: the frame's bytes through a bare socket until received.
    bool referenceWrite(const QByteArray &frame)
    {
        const qint64 target = refSink.frames.load() + 1;
        refSocket.write(frame);
        refSocket.flush();
        if (refSocket.bytesToWrite() > 0 && !refSocket.waitForBytesWritten(kWaitMs))
            return false;
        return waitForFrames(refSink, target);
    }

    FrameSink appSink;
    FrameSink refSink;
    QTcpSocket refSocket;
    std::unique_ptr<Tonvix_v2> window;
    QDoubleSpinBox *spin = nullptr;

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

// Checks what the window sent last: one replace of debayer_offset.
bool isOffsetPatch(const QByteArray &frame)
{
    QByteArray payload;
    return ToolServerPacket::extractPayload(frame, &payload) && payload.contains("\"replace\"") &&
           payload.contains(kOffset.toUtf8());
}

enum class Way { Return, AutoWrite };

// The row's gate is a coarse timer, which may fire up to 5 % late: wait that out too.
constexpr int kGateWaitMs = UIGenerator::kGateMs + UIGenerator::kGateMs / 20 + 50;

// One edit the given way; returns once the server has the frame. sentMs: the part
// until the edit's call returned, the frame handed to the socket.
bool editOnce(Rig *rig, Way way, double *sentMs = nullptr)
{
    const Clock::time_point start = Clock::now();
    const qint64 target = rig->appSink.frames.load() + 1;
    const uint value = rig->nextValue();
    if (way == Way::Return) {
        rig->spin->setValue(value);
        QTest::keyClick(rig->spin, Qt::Key_Return);
    } else {
        rig->window->model->getElement(kOffset)->setUIntValue(value);
        rig->window->pageGenerator->AutoWriteCellData(kOffset);
    }
    if (sentMs)
        *sentMs += msSince(start);
    return waitForFrames(rig->appSink, target);
}

void BM_EditToWire(benchmark::State &state, Way way)
{
    QString error;
    Rig *rig = sharedRig(&error);
    if (!rig) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // One edit first, to have the frame the reference sends and to check it.
    if (way == Way::Return)
        waitFor(kGateWaitMs);
    if (!editOnce(rig, way) || !isOffsetPatch(rig->appSink.lastFrame())) {
        state.SkipWithError("no patch of debayer_offset arrived");
        return;
    }
    const QByteArray frame = rig->appSink.lastFrame();

    double oursMs = 0;
    double sentMs = 0;
    double refMs = 0;
    const qint64 bytesBefore = rig->appSink.bytes.load();
    bool oursFirst = true;
    for (auto _ : state) {
        if (way == Way::Return)
            waitFor(kGateWaitMs); // the row's gate opens again; not timed

        // The two take turns going first, so neither always meets the sleepy side of a
        // pause.
        double ours = 0;
        bool arrived = true;
        for (int turn = 0; turn < 2; ++turn) {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == oursFirst) {
                arrived = editOnce(rig, way, &sentMs) && arrived;
                ours = msSince(start);
            } else {
                arrived = rig->referenceWrite(frame) && arrived;
                refMs += msSince(start);
            }
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ours / 1000.0);
        oursMs += ours;
        if (!arrived) {
            state.SkipWithError("a frame did not arrive");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["ref_ms"] = refMs / n;
    state.counters["sent_ms"] = sentMs / n;
    state.counters["ratio_vs_ref"] = refMs > 0 ? oursMs / refMs : 0;
    state.counters["frame_bytes"] = double(rig->appSink.bytes.load() - bytesBefore) / n;
    state.counters["ref_frame_bytes"] = frame.size();
    if (rig->appSink.badMagic || rig->refSink.badMagic)
        state.SkipWithError("a frame with a wrong magic arrived");
}

} // namespace

BENCHMARK_CAPTURE(BM_EditToWire, ReturnToWire, Way::Return)
    ->UseManualTime()
    ->Iterations(16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EditToWire, AutoWriteToWire, Way::AutoWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRig.reset();
    return 0;
}
