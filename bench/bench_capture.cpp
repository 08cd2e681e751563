// Receiving one 12 MP raw frame (4000 x 3000 x 2 bytes) from the board stand-in over
// loopback, beside a bare socket transfer of the same number of bytes measured in the
// same iterations:
//
//   ReceiveRawFrame/fix   SEND_DATA to board-sim (its own process, started once per fix
//                         value, frame made before timing starts), the stream read with
//                         CaptureLink into a new file under its final name with its byte
//                         sum (receiveFrameFile, as a capture job does); fix 1: the board
//                         sends samples that the tool swaps and shifts in memory first
//       reference: one byte sent to a plain POSIX socket server thread in this process,
//                  which answers with as many bytes; read with recv() until all came
//
// How to read the figures: "Time" is our step per iteration; ref_ms is the reference per
// iteration and ratio_vs_ref our time divided by the reference's, measured with the same
// clock in the same iterations (the reference and the CHECK_SUM exchange run while the
// benchmark's timer is paused). Our step also writes the 24 MB file.
#include "BareTransfer.h"

#include "AiqPacket.h"
#include "CaptureLink.h"
#include "CaptureNames.h"
#include "CaptureProtocol.h"
#include "FrameReceiver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 20000;
constexpr quint16 kWidth = 4000;
constexpr quint16 kHeight = 3000;
constexpr qint64 kFrameBytes = qint64(kWidth) * kHeight * 2;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char kIq[] = R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{"ae":{"Gain":1}}}]}]})";

// board-sim with the sample sensor, and one capture connection past SET_PARAM.
class Board
{
public:
    bool start(int fix, QString *error)
    {
        const QString iq = mDir.filePath(QStringLiteral("iq.json"));
        QFile f(iq);
        if (!mDir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(kIq) <= 0) {
            *error = QStringLiteral("can not write ") + iq;
            return false;
        }
        f.close();
        mProcess.setStandardErrorFile(QProcess::nullDevice());
        mProcess.start(QStringLiteral(BOARD_SIM),
                       {"--listen", "127.0.0.1:0", "--iq", iq, "--sensor-list", TONVIX_SOURCE_DIR "/config/SensorList.json",
                        "--sensor", "zs2210", "--sample-fix", QString::number(fix)});
        QDeadlineTimer deadline(kWaitMs);
        while (!mProcess.canReadLine() && !deadline.hasExpired())
            mProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        const QByteArray line = mProcess.readLine().trimmed();
        const QByteArray prefix("listening on 127.0.0.1:");
        if (!line.startsWith(prefix)) {
            *error = QStringLiteral("board-sim did not start: ") + QString::fromLocal8Bit(line);
            return false;
        }
        if (link.connectTo(QStringLiteral("127.0.0.1"), quint16(line.mid(prefix.size()).toUInt()), kWaitMs)
            != CaptureLink::Ok) {
            *error = QStringLiteral("no connection");
            return false;
        }
        AIQ_Command_Packet_t reply;
        AIQ_Capture_Param_t block;
        block.gainReg = 64;
        block.exposureReg = 1000;
        block.conversionGainMode = 2;
        block.bitDepth = 10;
        block.frameCount = 1;
        block.timing3 = 100000;
        if (!exchange(CaptureProtocol::rawCheckDeviceRequest(), &reply)
            || !exchange(CaptureProtocol::rawSensorParamRequest(kWidth, kHeight), &reply)
            || !CaptureProtocol::readRawSensorParam(reply, AiqPacket::kCmdRaw).ok
            || !exchange(CaptureProtocol::rawSetParamRequest(block), &reply)
            || !CaptureProtocol::readSetParam(reply, AiqPacket::kCmdRaw, false).ok) {
            *error = QStringLiteral("the capture steps failed");
            return false;
        }
        return true;
    }

    ~Board()
    {
        link.close();
        mProcess.terminate();
        if (!mProcess.waitForFinished(kWaitMs))
            mProcess.kill();
        mProcess.waitForFinished(kWaitMs);
    }

    bool exchange(const AIQ_Command_Packet_t &request, AIQ_Command_Packet_t *reply)
    {
        return link.writePacket(request, kWaitMs) == CaptureLink::Ok && link.readPacket(kWaitMs, reply) == CaptureLink::Ok;
    }

    // SEND_DATA and the frame into a new file; the receipt.
    FrameReceipt receive(int fix)
    {
        FrameRequest request;
        request.size = kFrameBytes;
        const QString prefix = mDir.filePath(QStringLiteral("frame_"));
        request.nameAt = [prefix](const QTime &t) { return CaptureNames::rawFileName(prefix, false, t); };
        request.fixSamples = fix == 1;
        request.bits = 10;
        if (link.writePacket(CaptureProtocol::rawSendDataRequest(), kWaitMs) != CaptureLink::Ok)
            return FrameReceipt();
        return receiveFrameFile(link, request);
    }

    // CHECK_SUM for the frame just received.
    bool checkSum(quint16 sum)
    {
        AIQ_Command_Packet_t reply;
        return exchange(CaptureProtocol::rawCheckSumRequest(sum), &reply)
               && CaptureProtocol::readCheckSum(reply, AiqPacket::kCmdRaw, false).ok;
    }

    CaptureLink link;

private:
    QTemporaryDir mDir;
    QProcess mProcess;
};

void BM_ReceiveRawFrame(benchmark::State &state)
{
    const int fix = int(state.range(0));
    Board board;
    QString error;
    if (!board.start(fix, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // Warm-up: the board makes the frame once.
    FrameReceipt first = board.receive(fix);
    BareTransfer bare;
    if (!first.ok || !board.checkSum(first.sum) || !bare.start(kFrameBytes)) {
        state.SkipWithError("no first frame, or no bare loopback connection");
        return;
    }
    QFile::remove(first.path);
    double ours = 0;
    double ref = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const FrameReceipt r = board.receive(fix);
        ours += msSince(start);
        state.PauseTiming();
        const double b = bare.transfer();
        if (!r.ok || !board.checkSum(r.sum) || b < 0) {
            state.SkipWithError("transfer failed");
            break;
        }
        ref += b;
        QFile::remove(r.path);
        state.ResumeTiming();
    }
    const double iterations = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ref_ms"] = ref / iterations;
    state.counters["ratio_vs_ref"] = ref > 0 ? ours / ref : 0;
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_ReceiveRawFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
