// Reading a 1 MiB value from the board stand-in over loopback, beside a bare socket
// transfer of the same number of bytes measured in the same iterations:
//
//   GetMegabyteValue   one get request to board-sim (its own process, started once),
//                      the reply read with QTcpSocket and collected with
//                      ReplyCollector, the payload taken out of the frame
//       reference: one byte sent to a plain POSIX socket server thread in this process,
//                  which answers with as many bytes as the reply frame has; read with
//                  recv() until all have come
//
// How to read the figures: "Time" is our step per iteration. The counter ref_ms is the
// reference per iteration and ratio_vs_ref is our time divided by the reference's, both
// measured with the same clock in the same iterations (the reference runs while the
// benchmark's timer is paused). reply_bytes is the size of the reply frame.
// first_byte_ms is the part of our time until the first reply bytes came: the board's
// lookup and cJSON's printing of the value (131072 numbers), which dominate; the rest is
// Qt's socket layer and the collector on top of moving the bytes.
#include "BareTransfer.h"
#include "ReplyCollector.h"
#include "ToolServerPacket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 10000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An IQ file whose scene holds one array that prints as 1 MiB.
QByteArray iqWithMegabyteArray()
{
    QByteArray table("[");
    for (int i = 0; i < 131072; ++i) {
        if (i > 0)
            table.append(',');
        table.append(QByteArray::number(1000000 + i));
    }
    table.append(']');
    return QByteArray(R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{"big":{"table":)") + table
           + "}}}]}]}";
}

// The stand-in and one client connection to it.
class Board
{
public:
    bool start(QString *error)
    {
        if (!mDir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString iq = mDir.filePath(QStringLiteral("iq.json"));
        QFile f(iq);
        if (!f.open(QIODevice::WriteOnly) || f.write(iqWithMegabyteArray()) <= 0) {
            *error = QStringLiteral("can not write ") + iq;
            return false;
        }
        f.close();
        mProcess.setProcessChannelMode(QProcess::SeparateChannels);
        mProcess.setStandardErrorFile(QProcess::nullDevice()); // one log line per request
        mProcess.start(QStringLiteral(BOARD_SIM),
                       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--iq"), iq,
                        QStringLiteral("--files"), mDir.filePath(QStringLiteral("files"))});
        QDeadlineTimer deadline(kWaitMs);
        while (!mProcess.canReadLine() && !deadline.hasExpired())
            mProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        const QByteArray line = mProcess.readLine().trimmed();
        const QByteArray prefix("listening on 127.0.0.1:");
        if (!line.startsWith(prefix)) {
            *error = QStringLiteral("board-sim did not start: ") + QString::fromLocal8Bit(line);
            return false;
        }
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(line.mid(prefix.size()).toUInt()));
        if (!socket.waitForConnected(kWaitMs)) {
            *error = socket.errorString();
            return false;
        }
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }

    ~Board()
    {
        socket.abort();
        mProcess.terminate();
        if (!mProcess.waitForFinished(kWaitMs))
            mProcess.kill();
        mProcess.waitForFinished(kWaitMs);
    }

    // One get; the reply frame's size, or -1 on a failure or after the deadline.
    // firstByteMs: from the request to the first reply bytes, the board's own share.
    qint64 get(const QByteArray &request, QByteArray *payload, double *firstByteMs = nullptr)
    {
        const Clock::time_point start = Clock::now();
        socket.write(request);
        QDeadlineTimer deadline(kWaitMs);
        bool first = true;
        while (!collector.hasItem()) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                return -1;
            if (first && firstByteMs)
                *firstByteMs += msSince(start);
            first = false;
            collector.feed(socket.readAll());
        }
        const ReplyCollector::Item item = collector.takeItem();
        if (item.kind != ReplyCollector::Item::Frame || !ToolServerPacket::extractPayload(item.bytes, payload))
            return -1;
        return item.bytes.size();
    }

    QTcpSocket socket;
    ReplyCollector collector;

private:
    QTemporaryDir mDir;
    QProcess mProcess;
};

void BM_GetMegabyteValue(benchmark::State &state)
{
    Board board;
    QString error;
    if (!board.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QByteArray request = ToolServerPacket::frame(ToolServerPacket::kCommandGet,
                                                       ToolServerPacket::getRequest(QStringLiteral("/big/table")));
    QByteArray payload;
    const qint64 replyBytes = board.get(request, &payload); // warm-up, and the size for the reference
    BareTransfer bare;
    if (replyBytes < 1024 * 1024 || !bare.start(replyBytes)) {
        state.SkipWithError("no 1 MiB reply, or no bare loopback connection");
        return;
    }
    double ours = 0;
    double ref = 0;
    double firstByte = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const qint64 n = board.get(request, &payload, &firstByte);
        ours += msSince(start);
        state.PauseTiming();
        const double r = bare.transfer();
        if (n != replyBytes || r < 0) {
            state.SkipWithError("transfer failed");
            break;
        }
        ref += r;
        state.ResumeTiming();
    }
    const double iterations = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ref_ms"] = ref / iterations;
    state.counters["first_byte_ms"] = firstByte / iterations;
    state.counters["ratio_vs_ref"] = ref > 0 ? ours / ref : 0;
    state.counters["reply_bytes"] = double(replyBytes);
    state.SetBytesProcessed(state.iterations() * replyBytes);
}
BENCHMARK(BM_GetMegabyteValue)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // sockets and processes want one
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
