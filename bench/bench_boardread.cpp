// A board read of the largest module of the sample IQ file, from the first reply byte to
// the updated model: the main window with the ISP21 description and the zs2210 IQ file,
// connected to a server in this process; a page READ of the module is open. Each
// iteration the server writes the reply frame (prepared before timing, in board-sim's
// form [{"path":P,"value":V}]) and the clock stops when the window has applied it
// (the generator's open request is closed), through slotTcpReadData, the collector,
// the generator's reply slot and the model.
//
//       reference: the same bytes written to a bare socket pair and read until all have
//                  come, plus one cJSON_Parse of the payload. Ours and the reference
//                  alternate within each iteration.
//
// ratio_vs_ref is ours divided by the reference over all iterations; reply_bytes is the
// frame size. The goal is 1.5 times the reference.
#include "BenchWindow.h"
#include "DialogProvider.h"
#include "SilentDialogs.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "ToolServerPacket.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"

#include "cJSON.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kIq = QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json");
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");

// A connected pair of sockets on 127.0.0.1: writer (server side) and reader.
struct SocketPair
{
    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        reader.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!reader.waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        writer = server.nextPendingConnection();
        return writer != nullptr;
    }
    QTcpServer server;
    QTcpSocket reader;
    QTcpSocket *writer = nullptr;
};

struct Rig
{
    bool setUp(QString *why)
    {
        previous = DialogProvider::install(&dialogs);
        QDir::setCurrent(dir.path());
        window = std::make_unique<Tonvix_v2>();
        if (!window->loadUIDescription(kUi) || !window->parser->NewIQ(kIq, kScene)) {
            *why = QStringLiteral("can not load the samples");
            return false;
        }
        window->takeBaselines();
        // The largest module of the scene, and its reply frame.
        cJSON *scene = window->model->rootGroup->root;
        qint64 largest = 0;
        for (cJSON *module = scene->child; module; module = module->next) {
            const QByteArray text = CJsonHelpers::print(module, false);
            if (text.size() > largest && window->model->getGroup(QLatin1Char('/') + QString::fromUtf8(module->string))) {
                largest = text.size();
                path = QLatin1Char('/') + QString::fromUtf8(module->string);
                value = text;
            }
        }
        payload = R"([{"path":")" + path.toUtf8() + R"(","value":)" + value + "}]";
        frame = ToolServerPacket::frame(ToolServerPacket::kCommandGet, payload);
        if (!board.server.listen(QHostAddress::LocalHost, 0)) {
            *why = QStringLiteral("no server");
            return false;
        }
        window->socket->connectToHost(QHostAddress::LocalHost, board.server.serverPort());
        if (!window->socket->waitForConnected(5000) || !board.server.waitForNewConnection(5000)) {
            *why = QStringLiteral("can not connect");
            return false;
        }
        boardSide = board.server.nextPendingConnection();
        if (!reference.open()) {
            *why = QStringLiteral("no reference pair");
            return false;
        }
        return boardSide != nullptr;
    }

    // One read of the module; the milliseconds from the first reply byte written to the
    // updated model, or -1.
    double ours()
    {
        window->replyTarget = window->pageGenerator;
        window->pendingRead = 1;
        window->pageGenerator->expectReply(path, UIGenerator::PendingRequest::PageRead);
        QElapsedTimer clock;
        clock.start();
        boardSide->write(frame);
        QDeadlineTimer deadline(10000);
        while (window->pageGenerator->pendingRequest().kind != UIGenerator::PendingRequest::None) {
            if (deadline.hasExpired())
                return -1;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return clock.nsecsElapsed() / 1e6;
    }

    double bare()
    {
        QElapsedTimer clock;
        clock.start();
        reference.writer->write(frame);
        QByteArray got;
        QDeadlineTimer deadline(10000);
        while (got.size() < frame.size() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            got += reference.reader.readAll();
        }
        CJsonHelpers::Ptr parsed(cJSON_ParseWithLength(got.constData() + ToolServerPacket::kHeaderSize,
                                                       size_t(payload.size())));
        const double ms = clock.nsecsElapsed() / 1e6;
        return parsed ? ms : -1;
    }

    ~Rig()
    {
        window.reset();
        DialogProvider::install(previous);
    }

    SilentDialogs dialogs;
    DialogProvider *previous = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<Tonvix_v2> window;
    SocketPair board;
    QTcpSocket *boardSide = nullptr;
    SocketPair reference;
    QString path;
    QByteArray value;
    QByteArray payload;
    QByteArray frame;
};

void BM_BoardReadToModel(benchmark::State &state)
{
    Rig rig;
    QString why;
    if (!rig.setUp(&why)) {
        state.SkipWithError(why.toUtf8().constData());
        return;
    }
    double oursSum = 0;
    double refSum = 0;
    int turn = 0;
    for (auto _ : state) {
        double a = 0;
        double b = 0;
        if (turn++ % 2 == 0) {
            a = rig.ours();
            b = rig.bare();
        } else {
            b = rig.bare();
            a = rig.ours();
        }
        if (a < 0 || b < 0) {
            state.SkipWithError("a read did not finish");
            return;
        }
        oursSum += a;
        refSum += b;
        state.SetIterationTime(a / 1000.0);
    }
    state.counters["ref_ms"] = refSum / double(state.iterations());
    state.counters["ratio_vs_ref"] = refSum > 0 ? oursSum / refSum : 0;
    state.counters["goal"] = 1.5;
    state.counters["reply_bytes"] = double(rig.frame.size());
}
BENCHMARK(BM_BoardReadToModel)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
