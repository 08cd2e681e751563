// The capture service of board-sim as its own process, driven over 127.0.0.1 with the
// tool's own packets, link and reply readers; the runs that wait a silent board out
// wait less than the tool.
#include "AiqPacket.h"
#include "CaptureLink.h"
#include "CaptureProtocol.h"
#include "CaptureTimeouts.h"

#include "BoardSimProcess.h"
#include "CaptureFixtures.h"
#include "NonRegularFiles.h"
#include "UnusualPictures.h"
#include "WrappedPictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QtEndian>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace AiqPacket;
using namespace CaptureProtocol;
using CaptureFixtures::expectedRaw;
using CaptureTimeouts::scaled;

namespace {

// The runs that wait a silent or stalled board out cut the protocol's waits to a quarter
// (3 s become 750 ms); every other run waits as long as the tool does, so a reply from a
// board-sim slowed by a loaded machine still comes in time.
constexpr double kScale = 0.25;
constexpr int kW = 64;
constexpr int kH = 32;
// The most scans board-sim takes in a JPEG scene image.
constexpr int kMostJpegScans = 1000;

const char kTinyIq[] = R"({
  "main_scene": [{"name": "normal", "sub_scene": [{"name": "day", "scene_isp21": {"ae": {"Gain": 16}}}]}],
  "sensor_calib": {"sensor_name": "zs2210"}, "module_calib": {}, "uapi": [{}], "sys_static_cfg": {}
})";

// One scripted capture run: the steps the capture jobs take, stopping at the first
// failure, with every line the tool would log.
struct Run
{
    explicit Run(quint16 port) : port(port) {}

    bool connect()
    {
        if (link.connectTo(QStringLiteral("127.0.0.1"), port, scaled(CaptureTimeouts::kConnectMs)) == CaptureLink::Ok)
            return true;
        lines << QStringLiteral("Waiting for a connection timeout!! > 3s");
        return false;
    }

    // Sends a request and reads its reply; false with the time-out lines when none came.
    bool exchange(const AIQ_Command_Packet_t &request, int waitMs, AIQ_Command_Packet_t *reply)
    {
        if (link.writePacket(request, scaled(CaptureTimeouts::kWriteMs)) != CaptureLink::Ok
            || link.readPacket(scaled(waitMs), reply) != CaptureLink::Ok) {
            lines << timeoutLines(request.cmdId, waitMs);
            return false;
        }
        return true;
    }

    bool step(const AIQ_Command_Packet_t &request, int waitMs,
              const std::function<StepResult(const AIQ_Command_Packet_t &)> &read)
    {
        AIQ_Command_Packet_t reply;
        if (!exchange(request, waitMs, &reply))
            return false;
        const StepResult r = read(reply);
        lines << r.lines;
        return r.ok;
    }

    bool deviceStatus()
    {
        return connect() && step(deviceStatusRequest(), CaptureTimeouts::kReplyMs,
                                 [](const AIQ_Command_Packet_t &r) { return readDeviceStatus(r, kCmdDeviceStatus); });
    }

    bool video(bool on)
    {
        return connect() && step(videoAppRequest(on), CaptureTimeouts::kReplyMs,
                                 [on](const AIQ_Command_Packet_t &r) { return readVideoApp(r, on); });
    }

    // Receives one stream of n bytes; the time-out and length lines are the tool's.
    bool receive(qint64 n, QByteArray *frame, const QString &what)
    {
        frame->clear();
        qint64 count = 0;
        qint64 fired = 0;
        const CaptureLink::Result r = link.readStream(
            n, scaled(CaptureTimeouts::kPieceMs), scaled(CaptureTimeouts::kFrameDeadlineMs),
            [frame](const char *d, qint64 s) {
                frame->append(d, int(s));
                return true;
            },
            &count, &fired);
        if (r == CaptureLink::Closed) {
            lines << streamClosedLine(count, n);
            return false;
        }
        if (r != CaptureLink::Ok) {
            lines << QStringLiteral("Waiting for a %1 data timeout!! > 5s    %2 != %3").arg(what).arg(count).arg(n);
            return false;
        }
        if (count > n) {
            lines << QStringLiteral("receiveCnt(%1) != rawDataSize(%2)").arg(count).arg(n);
            return false;
        }
        return true;
    }

    // CHECK_DEVICE, REQ_SENSOR_PARAM, SET_PARAM, then frames of SEND_DATA and CHECK_SUM.
    bool raw(int w, int h, qint32 gainReg, qint32 exposureReg, int frames = 1, bool multi = false, int bits = -1)
    {
        if (!connect())
            return false;
        if (!step(rawCheckDeviceRequest(), CaptureTimeouts::kReplyMs,
                  [](const AIQ_Command_Packet_t &r) { return readCheckDevice(r, kCmdRaw); }))
            return false;
        AIQ_Command_Packet_t reply;
        if (!exchange(rawSensorParamRequest(quint16(w), quint16(h)), CaptureTimeouts::kReplyMs, &reply))
            return false;
        const SensorParamResult sp = readRawSensorParam(reply, kCmdRaw);
        lines << sp.lines;
        if (!sp.ok)
            return false;
        sensor = sp.sensor;
        AIQ_Capture_Param_t block;
        block.gainReg = gainReg;
        block.exposureReg = exposureReg;
        block.conversionGainMode = conversionGainMode;
        block.bitDepth = quint8(bits >= 0 ? bits : sp.sensorBits);
        block.frameCount = quint8(frames);
        block.multiFrame = multi ? 1 : 0;
        block.timing3 = sensor.timing3;
        if (!step(rawSetParamRequest(block), CaptureTimeouts::kReplyMs,
                  [](const AIQ_Command_Packet_t &r) { return readSetParam(r, kCmdRaw, false); }))
            return false;
        const qint64 n = qint64(w) * h * 2;
        for (int i = 0; i < (multi ? 2 : frames); ++i) {
            if (link.writePacket(rawSendDataRequest(), scaled(CaptureTimeouts::kWriteMs)) != CaptureLink::Ok)
                return false;
            QByteArray frame;
            if (!receive(n, &frame, QStringLiteral("raw")))
                return false;
            frameList << frame;
            if (!step(rawCheckSumRequest(byteSum(frame)), CaptureTimeouts::kLongReplyMs,
                      [](const AIQ_Command_Packet_t &r) { return readCheckSum(r, kCmdRaw, false); }))
                return false;
        }
        return true;
    }

    bool yuv()
    {
        if (!connect())
            return false;
        if (!step(yuvCheckDeviceRequest(), CaptureTimeouts::kLongReplyMs,
                  [](const AIQ_Command_Packet_t &r) { return readCheckDevice(r, kCmdYuv); }))
            return false;
        AIQ_Command_Packet_t reply;
        if (!exchange(yuvParamRequest(), CaptureTimeouts::kReplyMs, &reply))
            return false;
        const YuvParamResult yp = readYuvParam(reply, kCmdYuv);
        lines << yp.lines;
        if (!yp.ok)
            return false;
        yuvParam = yp.yuv;
        if (!step(yuvSetParamRequest(1), CaptureTimeouts::kReplyMs,
                  [](const AIQ_Command_Packet_t &r) { return readSetParam(r, kCmdYuv, true); }))
            return false;
        if (link.writePacket(yuvSendDataRequest(), scaled(CaptureTimeouts::kWriteMs)) != CaptureLink::Ok)
            return false;
        const qint64 n = qint64(float(qint64(yp.yuv.width) * yp.yuv.height) * yp.bytesPerPixel);
        QByteArray frame;
        if (!receive(n, &frame, QStringLiteral("yuv")))
            return false;
        frameList << frame;
        return step(yuvCheckSumRequest(byteSum(frame)), CaptureTimeouts::kReplyMs,
                    [](const AIQ_Command_Packet_t &r) { return readCheckSum(r, kCmdYuv, true); });
    }

    quint16 port;
    CaptureLink link;
    QStringList lines;
    QList<QByteArray> frameList;
    AIQ_Sensor_Param_t sensor;
    AIQ_Yuv_Param_t yuvParam;
    quint8 conversionGainMode = 2; // what raw() asks for: 0 LCG, 1 HCG, 2 normal
};

// gainReg of gain 2 on the sample sensor zs2210 (row 1: 2 * 32 + 64), and exposureReg of
// 10 ms with timing 1, 1, 100000 and coefficients 0, 0, 1, 0.5.
constexpr qint32 kGain2 = 128;
constexpr qint32 kTime10ms = 1000;
constexpr double kTime10msDecoded = (1000 - 0.5) / 100000.0;

// CRC-32 of a PNG chunk (ISO 3309, as zlib's crc32).
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small picture of the format ("JPEG" or "PNG") whose header claims width x height:
// the header of a 16 x 16 picture with its size rewritten, the data left as it was.
QByteArray pictureClaiming(const QByteArray &format, int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB888);
    image.fill(QColor(90, 120, 150));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format.constData()))
        return {};
    const auto put16 = [&bytes](int at, int value) {
        bytes[at] = char(value >> 8);
        bytes[at + 1] = char(value);
    };
    if (format == "PNG") {
        // signature, then the IHDR chunk: length, type, width, height, ..., CRC of type and data
        if (bytes.mid(12, 4) != "IHDR")
            return {};
        qToBigEndian<quint32>(quint32(width), bytes.data() + 16);
        qToBigEndian<quint32>(quint32(height), bytes.data() + 20);
        qToBigEndian<quint32>(pngCrc(bytes.mid(12, 17)), bytes.data() + 29);
        return bytes;
    }
    // the baseline frame header: FF C0, length, precision, height, width
    const int frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0 || frame + 9 > bytes.size())
        return {};
    put16(frame + 5, height);
    put16(frame + 7, width);
    return bytes;
}

} // namespace

class TestCaptureSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyStep();
    void sampleFixEncoding_data();
    void sampleFixEncoding();
    void multiFrameKinds();
    void faults_data();
    void faults();
    void nthRequestOnly();
    void splitReplyAndSlicedStream();
    void craftedBytes_data();
    void craftedBytes();
    void idleMidPacketIsClosed();
    void endlessTailEndsTheRead_data();
    void endlessTailEndsTheRead();
    void refusesOverlappingGainRows();
    void sceneImage_data();
    void sceneImage();
    void sceneImageWhoseHeaderClaimsTooMuchIsRefusedUndecoded_data();
    void sceneImageWhoseHeaderClaimsTooMuchIsRefusedUndecoded();
    void sceneImageInsideAWrapperWasDecodedPastItsHeader_data();
    void sceneImageInsideAWrapperWasDecodedPastItsHeader();
    void sceneImageJpegScansWereDecodedWithoutBound_data();
    void sceneImageJpegScansWereDecodedWithoutBound();
    void sceneImageAtAPipeWaitedForAWriter_data();
    void sceneImageAtAPipeWaitedForAWriter();
    void sensorListNameThatIsNoRegularFileGaveNoReason_data();
    void sensorListNameThatIsNoRegularFileGaveNoReason();
    void sensorNoiseIsOffByDefault_data();
    void sensorNoiseIsOffByDefault();
    void sensorNoiseGrowsWithTheGain_data();
    void sensorNoiseGrowsWithTheGain();
    void sensorNoiseFollowsTheSeed();
    void captureConnectionsCountAgainstTheLimit();

private:
    QStringList args(const QStringList &extra = {}) const;
    QList<QJsonObject> records() const;
    // The first record of step.
    QJsonObject recordOf(const QString &step) const;
    // The frames of one raw capture of two frames from a new board-sim.
    QList<QByteArray> twoFrames(const QStringList &extra, int w, int h, qint32 gainReg, qint32 exposureReg);
    // How a board-sim started with the scene image ends, which is to refuse it before it
    // listens: "exit <code>: <its standard error>", "crashed", "listened" (it is killed
    // then), or "still running" when it has neither ended nor listened after 30 s (it is
    // killed then too).
    QString sceneRefusal(const QString &picture);
    // How board-sim started with args(extra) ends: "exit <code>: <its error output>", or
    // "listened", "still running" (after 30 s) or "crashed". A later option overrides one
    // of args().
    QString startRefusal(const QStringList &extra);

    QTemporaryDir mDir;
    QString mIq;
    QString mRecord;
};

void TestCaptureSim::initTestCase()
{
    QVERIFY(mDir.isValid());
    mIq = mDir.filePath(QStringLiteral("iq.json"));
    QFile f(mIq);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kTinyIq);
    f.close();
    mRecord = mDir.filePath(QStringLiteral("record.jsonl"));
}

void TestCaptureSim::cleanupTestCase()
{
    CaptureTimeouts::setScale(1.0);
}

QStringList TestCaptureSim::args(const QStringList &extra) const
{
    QFile::remove(mRecord);
    return QStringList{QStringLiteral("--iq"), mIq, QStringLiteral("--sensor-list"),
                       QStringLiteral(TONVIX_SOURCE_DIR "/config/SensorList.json"), QStringLiteral("--sensor"),
                       QStringLiteral("zs2210"), QStringLiteral("--capture-record"), mRecord, QStringLiteral("--yuv"),
                       QStringLiteral("64x48")}
           + extra;
}

QList<QJsonObject> TestCaptureSim::records() const
{
    QList<QJsonObject> out;
    QFile f(mRecord);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

QJsonObject TestCaptureSim::recordOf(const QString &step) const
{
    for (const QJsonObject &r : records())
        if (r.value("step").toString() == step)
            return r;
    return QJsonObject();
}

void TestCaptureSim::everyStep()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(args()));

    Run status(sim.port);
    QVERIFY(status.deviceStatus());
    QCOMPARE(status.lines, QStringList{"Device is ready!"});

    Run on(sim.port);
    QVERIFY(on.video(true));
    QCOMPARE(on.lines, QStringList{"Set video app on."});

    Run raw(sim.port);
    QVERIFY2(raw.raw(kW, kH, kGain2, kTime10ms), qPrintable(raw.lines.join('\n')));
    QCOMPARE(raw.lines, (QStringList{"The device is ready.", "Get sensor param success.",
                                     "The device is ready to capture.", "Raw data check sum success!"}));
    QCOMPARE(raw.sensor.timing1, 1u);
    QCOMPARE(raw.sensor.timing3, 100000u);
    QCOMPARE(raw.sensor.bitDepth, 10u);

    Run yuv(sim.port);
    QVERIFY2(yuv.yuv(), qPrintable(yuv.lines.join('\n')));
    QCOMPARE(yuv.lines, (QStringList{"The device is ready.", "Get yuv param success.",
                                     "The device is ready to capture.", "Yuv data check sum success!"}));
    QCOMPARE(yuv.frameList.value(0).size(), 64 * 48 * 3 / 2);

    const QList<QJsonObject> rec = records();
    QStringList steps;
    for (const QJsonObject &r : rec)
        steps << r.value("step").toString();
    QCOMPARE(steps, (QStringList{"status", "video", "raw-check", "raw-req", "raw-set", "raw-send", "raw-sum",
                                 "yuv-check", "yuv-req", "yuv-set", "yuv-send", "yuv-sum"}));
    const QJsonObject set = rec[4];
    QCOMPARE(set.value("gainReg").toInt(), kGain2);
    QCOMPARE(set.value("exposureReg").toInt(), kTime10ms);
    QCOMPARE(set.value("bitDepth").toInt(), 10);
    QCOMPARE(set.value("gain").toDouble(), 2.0);
    QVERIFY(qAbs(set.value("time").toDouble() - kTime10msDecoded) < 1e-12);
    QVERIFY(qAbs(set.value("E").toDouble() - 2.0 * kTime10msDecoded * 50) < 1e-9);
    const QJsonObject send = rec[5];
    QCOMPARE(send.value("kind").toString(), QStringLiteral("single"));
    QCOMPARE(send.value("bytes").toInt(), kW * kH * 2);
    QCOMPARE(send.value("sum").toInt(), int(byteSum(raw.frameList.value(0))));
    QVERIFY(rec[6].value("match").toBool());

    // The samples are the board's formula at the recorded E.
    QCOMPARE(raw.frameList.value(0), expectedRaw(kW, kH, 10, send.value("E").toDouble()));
    // The YUV frame's luma rises along the ramp; its chroma follows it.
    const QByteArray y = yuv.frameList.value(0);
    QCOMPARE(quint8(y[0]), quint8(0));
    QVERIFY(quint8(y[64 * 48 - 1]) > 200);
}

void TestCaptureSim::sampleFixEncoding_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("multi");
    QTest::newRow("10 bits single") << 10 << false;
    QTest::newRow("10 bits multiple") << 10 << true;
    QTest::newRow("12 bits single") << 12 << false;
}

void TestCaptureSim::sampleFixEncoding()
{
    QFETCH(int, bits);
    QFETCH(bool, multi);
    BoardSimProcess sim;
    QVERIFY(sim.start(args({"--sample-fix", "1", "--sensor-bits", QString::number(bits)})));
    Run run(sim.port);
    QVERIFY2(run.raw(kW, kH, kGain2, kTime10ms, 1, multi), qPrintable(run.lines.join('\n')));
    QCOMPARE(int(run.sensor.needsSampleFix), 1);
    const double e = recordOf("raw-set").value("E").toDouble();
    const QByteArray plain = expectedRaw(kW, kH, bits, e);
    // The wire form the tool must fix: single frames big-endian, both shifted to the top.
    const int shift = 16 - bits;
    for (int f = 0; f < run.frameList.size(); ++f) {
        const QByteArray wire = run.frameList[f];
        const bool multiple = multi && f == 1;
        QCOMPARE(wire.size(), plain.size());
        for (int i = 0; i < plain.size(); i += 2) {
            const quint16 v = quint16(quint8(plain[i]) | (quint8(plain[i + 1]) << 8));
            const quint16 w = multiple ? quint16(quint8(wire[i]) | (quint8(wire[i + 1]) << 8))
                                       : quint16((quint8(wire[i]) << 8) | quint8(wire[i + 1]));
            if (quint16(w >> shift) != v || (w & ((1 << shift) - 1)) != 0)
                QFAIL(qPrintable(QStringLiteral("sample %1 of frame %2: %3 on the wire for %4").arg(i / 2).arg(f).arg(w).arg(v)));
        }
    }
}

void TestCaptureSim::multiFrameKinds()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(args()));
    Run run(sim.port);
    QVERIFY2(run.raw(8, 4, kGain2, kTime10ms, 3, true), qPrintable(run.lines.join('\n')));
    QCOMPARE(run.frameList.size(), 2);
    QCOMPARE(run.frameList[0], run.frameList[1]); // the same samples
    QStringList kinds;
    for (const QJsonObject &r : records())
        if (r.value("step").toString() == "raw-send")
            kinds << r.value("kind").toString();
    QCOMPARE(kinds, (QStringList{"single", "multiple"}));
}

void TestCaptureSim::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("run"); // status, video, raw, yuv
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("tail"); // the last lines of the run

    const QStringList timeout1{"Command ID:1", "Waiting for a response timeout!! > 3s"};
    const QStringList timeout2{"Command ID:2", "Waiting for a response timeout!! > 3s"};
    QTest::newRow("status silent") << "status:silent" << "status" << false << timeout1;
    QTest::newRow("status checksum") << "status:checksum" << "status" << false
                                     << QStringList{"Command ID:1", "Check sum failed!"};
    QTest::newRow("status cmdid=2 dropped") << "status:cmdid=2" << "status" << false << QStringList();
    QTest::newRow("status busy") << "status:status=0x82" << "status" << true << QStringList{"Device is busy!"};
    QTest::newRow("status step=5 (dat[0])") << "status:step=5" << "status" << false
                                            << QStringList{"Unknow device status code: 5"};
    QTest::newRow("video status=0") << "video:status=0" << "video" << false << QStringList{"Set video app on failed!!"};
    QTest::newRow("video checksum passes") << "video:checksum" << "video" << true << QStringList{"Set video app on."};
    QTest::newRow("raw-check step=1") << "raw-check:step=1" << "raw" << false
                                      << QStringList{"ProcessID is not CHECK_DEVICE!"};
    QTest::newRow("raw-check busy passes") << "raw-check:status=0x82" << "raw" << true
                                           << QStringList{"Raw data check sum success!"};
    QTest::newRow("raw-req status=0") << "raw-req:status=0" << "raw" << false << QStringList{"Get sensor param failed!"};
    QTest::newRow("raw-req datlen=49") << "raw-req:datlen=49" << "raw" << false
                                       << QStringList{"Command ID:2", "Check sum failed!"};
    QTest::newRow("raw-req datlen=3") << "raw-req:datlen=3" << "raw" << false
                                      << QStringList{"Command ID:2", "Check sum failed!"};
    QTest::newRow("raw-set status=1") << "raw-set:status=1" << "raw" << false
                                      << QStringList{"The capture parameter may not be supported, please check it again."};
    QTest::newRow("raw-set step=3") << "raw-set:step=3" << "raw" << false << QStringList{"ProcessID is not SET_PARAM!"};
    QTest::newRow("raw-set short=40") << "raw-set:short=40" << "raw" << false << timeout2;
    QTest::newRow("raw-set close=40") << "raw-set:close=40" << "raw" << false << timeout2;
    QTest::newRow("raw-send silent") << "raw-send:silent" << "raw" << false
                                     << QStringList{"Waiting for a raw data timeout!! > 5s    0 != 4096"};
    QTest::newRow("raw-send stall=1000") << "raw-send:stall=1000" << "raw" << false
                                         << QStringList{"Waiting for a raw data timeout!! > 5s    1000 != 4096"};
    QTest::newRow("raw-send drop=1000") << "raw-send:drop=1000" << "raw" << false
                                        << QStringList{"Connection closed by the board: received 1000 of 4096 bytes."};
    QTest::newRow("raw-send extra=10") << "raw-send:extra=10" << "raw" << false
                                       << QStringList{"receiveCnt(4106) != rawDataSize(4096)"};
    QTest::newRow("raw-sum status=0") << "raw-sum:status=0" << "raw" << false << QStringList{"Raw data check sum failed!"};
    QTest::newRow("raw-sum checksum") << "raw-sum:checksum" << "raw" << false
                                      << QStringList{"Command ID:2", "Check sum failed!"};
    QTest::newRow("yuv-check silent, 6 s") << "yuv-check:silent" << "yuv" << false
                                           << QStringList{"Command ID:6", "Waiting for a response timeout!! > 6s"};
    QTest::newRow("yuv-req width low byte 0") << "yuv-req:status=0" << "yuv" << false
                                              << QStringList{"Get yuv param failed!", "ResW = 0ResH = 48"};
    QTest::newRow("yuv-set status=0x81") << "yuv-set:status=0x81" << "yuv" << false
                                         << QStringList{"The capture parameter may not be supported, please check it again."};
    QTest::newRow("yuv-send drop=100") << "yuv-send:drop=100" << "yuv" << false
                                       << QStringList{"Connection closed by the board: received 100 of 4608 bytes."};
    QTest::newRow("yuv-sum status=2") << "yuv-sum:status=2" << "yuv" << false << QStringList{"Yuv data check sum failed!"};
}

void TestCaptureSim::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, run);
    QFETCH(bool, ok);
    QFETCH(QStringList, tail);
    BoardSimProcess sim;
    QVERIFY(sim.start(args({"--capture-fault", fault})));

    // Only a run that ends by a time-out waits with the cut limits.
    const bool waitsOut = !ok && (tail.isEmpty() || tail.last().contains(QStringLiteral("timeout")));
    CaptureTimeouts::setScale(waitsOut ? kScale : 1.0);
    Run r(sim.port);
    QElapsedTimer clock;
    clock.start();
    bool result = false;
    if (run == "status")
        result = r.deviceStatus();
    else if (run == "video")
        result = r.video(true);
    else if (run == "raw")
        result = r.raw(kW, kH, kGain2, kTime10ms);
    else
        result = r.yuv();
    const qint64 elapsed = clock.elapsed();
    CaptureTimeouts::setScale(1.0);
    QCOMPARE(result, ok);
    QCOMPARE(r.lines.mid(r.lines.size() - tail.size()), tail);
    if (tail.isEmpty())
        QCOMPARE(r.lines, QStringList());
    // A wait that ended the run ended by its cut limit, not the protocol's.
    if (waitsOut)
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));

    // The board serves the next connection as usual; a raw fault meets the next raw run
    // too, which then waits with the cut limits.
    Run next(sim.port);
    if (run == "raw") {
        CaptureTimeouts::setScale(kScale);
        next.raw(8, 2, kGain2, kTime10ms);
        CaptureTimeouts::setScale(1.0);
    } else {
        QVERIFY(next.raw(8, 2, kGain2, kTime10ms));
    }
    Run status(sim.port);
    if (!fault.startsWith("status")) {
        QVERIFY(status.deviceStatus());
        QCOMPARE(status.lines, QStringList{"Device is ready!"});
    }
}

void TestCaptureSim::nthRequestOnly()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(args({"--capture-fault", "raw-set:status=0@2"})));
    Run first(sim.port);
    QVERIFY(first.raw(8, 2, kGain2, kTime10ms));
    Run second(sim.port);
    QVERIFY(!second.raw(8, 2, kGain2, kTime10ms));
    QCOMPARE(second.lines.last(), QStringLiteral("The capture parameter may not be supported, please check it again."));
    Run third(sim.port);
    QVERIFY(third.raw(8, 2, kGain2, kTime10ms));
}

void TestCaptureSim::splitReplyAndSlicedStream()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(args({"--capture-fault", "raw-set:split=40", "--capture-fault", "raw-req:split=20",
                            "--capture-chunk", "1024"})));
    Run run(sim.port);
    QVERIFY2(run.raw(kW, kH, kGain2, kTime10ms), qPrintable(run.lines.join('\n')));
    const double e = recordOf("raw-set").value("E").toDouble();
    QCOMPARE(run.frameList.value(0), expectedRaw(kW, kH, 10, e));
}

void TestCaptureSim::craftedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expect"); // 0: the connection is closed; else the reply's dat[1]
    AIQ_Command_Packet_t p = rawCheckDeviceRequest();
    p.datLen = 200;
    QTest::newRow("datLen 200") << encode(p) << 0;
    QTest::newRow("unknown family") << encode(makePacket("XGNORE", 2, 1, nullptr, QByteArray(1, '\x80'))) << 0;
    QTest::newRow("unknown step") << encode(makePacket(kIdIspOff, 2, 2, nullptr, QByteArray(1, '\x09'))) << 0;
    QTest::newRow("unknown command") << encode(makePacket(kIdIgnore, 7, 7, nullptr, QByteArray())) << 0;
    AIQ_Command_Packet_t badSum = rawCheckDeviceRequest();
    badSum.checksum = 1;
    QTest::newRow("request checksum") << encode(badSum) << 0;
    QTest::newRow("65535 x 65535") << encode(rawSensorParamRequest(65535, 65535)) << 0x100; // status 0
    QTest::newRow("0 x 1080") << encode(rawSensorParamRequest(0, 1080)) << 0x100;
    QTest::newRow("SEND_DATA first") << encode(rawSendDataRequest()) << 0;
    QByteArray header = encode(switchModeRequest(true));
    AIQ_Command_Packet_t big = switchModeRequest(true);
    writeU32(big.dat, 1u << 30);
    seal(&big);
    QTest::newRow("1 GiB switch") << encode(big) << 0x200; // header reply status 0, then closed
}

void TestCaptureSim::craftedBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expect);
    BoardSimProcess sim;
    QVERIFY(sim.start(args()));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), sim.port);
    QVERIFY(s.waitForConnected(5000));
    s.write(bytes);
    QVERIFY(s.waitForBytesWritten(5000));
    QByteArray got;
    QDeadlineTimer deadline(5000);
    while (s.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()
           && (expect != 0x100 || got.size() < kPacketSize)) {
        s.waitForReadyRead(100);
        got += s.readAll();
    }
    got += s.readAll();
    if (expect == 0) {
        QCOMPARE(got.size(), 0);
        QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
    } else {
        AIQ_Command_Packet_t reply;
        QVERIFY(decode(got, &reply));
        QVERIFY(verifyChecksum(reply));
        QCOMPARE(int(reply.dat[expect == 0x100 ? 1 : 0]), 0);
        if (expect == 0x200)
            QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
    }

    // Still serving.
    Run next(sim.port);
    QVERIFY2(next.raw(8, 2, kGain2, kTime10ms), qPrintable(next.lines.join('\n')));
}

void TestCaptureSim::idleMidPacketIsClosed()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(args({"--capture-idle-ms", "200"})));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), sim.port);
    QVERIFY(s.waitForConnected(5000));
    s.write(encode(rawCheckDeviceRequest()).left(40));
    QVERIFY(s.waitForBytesWritten(5000));
    QVERIFY(s.waitForDisconnected(5000));
    QCOMPARE(s.readAll().size(), 0);

    // A SET_PARAM the board can not decode, and one with a bit depth of 40.
    Run badBits(sim.port);
    QVERIFY(!badBits.raw(8, 2, kGain2, kTime10ms, 1, false, 40));
    QCOMPARE(badBits.lines.last(), QStringLiteral("The capture parameter may not be supported, please check it again."));
    Run badGain(sim.port);
    QVERIFY(!badGain.raw(8, 2, 10, kTime10ms));
    Run badTime(sim.port);
    QVERIFY(!badTime.raw(8, 2, kGain2, 0));
    Run good(sim.port);
    QVERIFY(good.raw(8, 2, kGain2, kTime10ms));
}

void TestCaptureSim::endlessTailEndsTheRead_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("expected");
    QTest::newRow("cancel flag") << true << int(CaptureLink::Cancelled);
    QTest::newRow("overall limit") << false << int(CaptureLink::Ok);
}

// A peer that keeps sending after the frame: the read still ends, by the cancel flag or
// by its overall limit, and counts more than the frame. The read starts once more than
// the frame is queued, and every piece from the frame's end on returns only when more is
// there, so the tail is never found empty by chance.
void TestCaptureSim::endlessTailEndsTheRead()
{
    QFETCH(bool, cancel);
    QFETCH(int, expected);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const CaptureCancelFlag flag = std::make_shared<std::atomic<bool>>(false);
    CaptureLink link(flag);
    QCOMPARE(link.connectTo(QStringLiteral("127.0.0.1"), server.serverPort(), 5000), CaptureLink::Ok);
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);
    const int fd = int(peer->socketDescriptor());
    const int linkFd = int(link.socket()->socketDescriptor());

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::vector<char> chunk(4096, '\x5a');
        while (!stop.load()) {
            pollfd p = {fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
    });

    const qint64 size = 8192;
    const QDeadlineTimer guard(20000); // only ends a wait that would never end
    // More than the frame is queued before the read starts.
    auto queued = [linkFd] {
        int n = 0;
        return ::ioctl(linkFd, FIONREAD, &n) == 0 ? qint64(n) : qint64(-1);
    };
    while (queued() <= size && !guard.hasExpired())
        QThread::msleep(1);
    // Waits until more is there to read.
    auto more = [&] {
        pollfd p = {linkFd, POLLIN, 0};
        while (::poll(&p, 1, 50) <= 0)
            if (guard.hasExpired())
                return false;
        return true;
    };

    qint64 seen = 0;
    int afterCancel = 0;
    qint64 count = 0;
    const CaptureLink::Result r = link.readStream(
        size, 5000, cancel ? 60000 : 1000,
        [&](const char *, qint64 n) {
            seen += n;
            if (seen < size)
                return true;
            if (cancel && seen > size && flag->exchange(true) && ++afterCancel > 100)
                return false;
            // More is there before the read looks again.
            return more();
        },
        &count);
    stop = true;
    writer.join();
    QVERIFY(!guard.hasExpired());
    QCOMPARE(int(r), expected);
    QVERIFY(count > size);
}

void TestCaptureSim::refusesOverlappingGainRows()
{
    const QString list = mDir.filePath(QStringLiteral("overlap.json"));
    QFile f(list);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"CIS_List": {"s": {"Gain2Reg": {"GainRange": [1, 2, 64, 0, 1, 64, 255, 2, 4, 32, 0, 1, 64, 255]},
               "Time2Reg": {"fCoeff": [0, 0, 1, 0.5]}}}})");
    f.close();
    QProcess p;
    p.start(QStringLiteral(BOARD_SIM), {"--listen", "127.0.0.1:0", "--iq", mIq, "--sensor-list", list, "--sensor", "s"});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("map two gains to one register"));
}

void TestCaptureSim::sceneImage_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("photograph, JPEG") << QStringLiteral("JPEG");
    QTest::newRow("dark left half, PNG") << QStringLiteral("PNG");
    QTest::newRow("dark top half, BMP stored from the top") << QStringLiteral("BMP");
}

// The sensor sees the picture: a photograph gives another frame than the default ramp;
// a picture of a dark left and a bright right half gives a frame dark on the left and
// bright on the right. A bitmap stored from the top down (a negative height) was refused
// as unreadable: its first stored line is the top of the frame.
void TestCaptureSim::sceneImage()
{
    QFETCH(QString, format);
    QString picture = QStringLiteral(TONVIX_DATA "/opencv/baboon.jpg");
    const bool lines = format == QLatin1String("BMP"); // the halves are the top and the bottom
    if (format != QLatin1String("JPEG")) {
        QImage halves(2 * kW, 2 * kH, QImage::Format_RGB888);
        halves.fill(QColor(20, 20, 20));
        for (int y = 0; y < halves.height(); ++y)
            for (int x = 0; x < halves.width(); ++x)
                if (lines ? y >= halves.height() / 2 : x >= halves.width() / 2)
                    halves.setPixelColor(x, y, QColor(230, 230, 230));
        picture = mDir.filePath(QStringLiteral("halves.") + format.toLower());
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = lines ? UnusualPictures::topDownBmp(halves) : QByteArray();
        QVERIFY(lines ? file.write(bytes) == bytes.size() : halves.save(&file, "PNG"));
    }
    QVERIFY2(QFile::exists(picture), qPrintable(picture));
    BoardSimProcess sim;
    QVERIFY(sim.start(args({"--scene-image", picture, "--bayer", "3"})));
    Run run(sim.port);
    QVERIFY(run.raw(kW, kH, kGain2, kTime10ms));
    const QByteArray frame = run.frameList.value(0);
    QCOMPARE(frame.size(), kW * kH * 2);
    QVERIFY(frame != expectedRaw(kW, kH, 10, recordOf("raw-set").value("E").toDouble()));
    if (format == QLatin1String("JPEG"))
        return;
    // the mean sample of each half, the two columns (lines) at the border left out
    const int across = lines ? kH : kW;
    double mean[2] = {0, 0};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int at = lines ? y : x;
            if (at == across / 2 - 1 || at == across / 2)
                continue;
            const int sample = quint8(frame.at(2 * (y * kW + x))) | quint8(frame.at(2 * (y * kW + x) + 1)) << 8;
            mean[at < across / 2 ? 0 : 1] += sample / double(kW * kH / across * (across / 2 - 1));
        }
    QVERIFY2(mean[1] > 4 * mean[0] && mean[1] - mean[0] > 100,
             qPrintable(QStringLiteral("dark half %1, bright half %2").arg(mean[0]).arg(mean[1])));
}

QString TestCaptureSim::sceneRefusal(const QString &picture)
{
    return startRefusal({"--scene-image", picture});
}

QString TestCaptureSim::startRefusal(const QStringList &extra)
{
    QProcess p;
    p.start(QStringLiteral(BOARD_SIM), QStringList{"--listen", "127.0.0.1:0"} + args(extra));
    // Its end, or the line that says it listens.
    QDeadlineTimer deadline(30000);
    while (p.state() != QProcess::NotRunning && !p.canReadLine() && !deadline.hasExpired())
        p.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (p.state() != QProcess::NotRunning) {
        const bool listened = p.canReadLine();
        p.kill();
        p.waitForFinished(BoardSimProcess::kWaitMs);
        return listened ? QStringLiteral("listened") : QStringLiteral("still running");
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("crashed");
    if (!p.readAllStandardOutput().isEmpty())
        return QStringLiteral("listened");
    return QStringLiteral("exit %1: ").arg(p.exitCode()) + QString::fromLocal8Bit(p.readAllStandardError());
}

QList<QByteArray> TestCaptureSim::twoFrames(const QStringList &extra, int w, int h, qint32 gainReg,
                                            qint32 exposureReg)
{
    BoardSimProcess sim;
    if (!sim.start(args(extra)))
        return {};
    Run run(sim.port);
    if (!run.raw(w, h, gainReg, exposureReg, 2))
        return {};
    return run.frameList;
}

void TestCaptureSim::sceneImageWhoseHeaderClaimsTooMuchIsRefusedUndecoded_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("limit"); // how the refusal words the limit passed
    QTest::newRow("JPEG claiming 60000 x 60000") << QByteArray("JPEG") << 60000 << "the limit of 268435456 pixels";
    QTest::newRow("PNG claiming 60000 x 60000") << QByteArray("PNG") << 60000 << "the limit of 268435456 pixels";
    QTest::newRow("JPEG claiming 9000 x 9000, too many bytes decoded")
        << QByteArray("JPEG") << 9000 << "324000000 bytes decoded, more than the limit of 268435456 bytes";
}

// board-sim decoded whatever a scene picture's header claimed: a 12 KB JPEG that claims
// 60000 x 60000 took minutes and gigabytes, deaf to SIGTERM. The header is checked first:
// board-sim refuses at once, naming the file, the size it claims and the limit.
void TestCaptureSim::sceneImageWhoseHeaderClaimsTooMuchIsRefusedUndecoded()
{
    QFETCH(QByteArray, format);
    QFETCH(int, side);
    QFETCH(QString, limit);
    const QByteArray bytes = pictureClaiming(format, side, side);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(bytes.size() < 4096);
    const QString picture = mDir.filePath(QStringLiteral("claims.") + QString::fromLatin1(format).toLower());
    QFile f(picture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    f.close();
    // the header reads as claimed
    QImageReader reader(picture);
    QCOMPARE(reader.size(), QSize(side, side));
    const QString expected = QStringLiteral("exit 2: board-sim: the scene image %1 claims %2 x %2 pixels, ")
                                 .arg(picture)
                                 .arg(side)
                             + (side == 60000 ? QStringLiteral("more than ") : QString()) + limit + "\n";
    QCOMPARE(sceneRefusal(picture), expected);
}

void TestCaptureSim::sceneImageInsideAWrapperWasDecodedPastItsHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // after "board-sim: ", the file's path as %1
    const QByteArray png = WrappedPictures::pngHeaderClaiming(16000, 16000);
    QTest::newRow("ICO listing 16 x 16, holding a PNG of 16000 x 16000")
        << WrappedPictures::iconHolding({png}) << "wraps.ico"
        << "the scene image %1 claims 16000 x 16000 pixels, 1024000000 bytes decoded, more than the limit of "
           "268435456 bytes";
    QTest::newRow("CUR listing 256 x 256, holding a PNG of 16000 x 16000")
        << WrappedPictures::iconHolding({png}, 0, 2) << "wraps.cur"
        << "the scene image %1 claims 16000 x 16000 pixels, 1024000000 bytes decoded, more than the limit of "
           "268435456 bytes";
    // Its size is known only once all of it is inflated: its header can not be read.
    QTest::newRow("compressed SVG") << WrappedPictures::svgzOf(64, 4096) << "scene.svgz"
                                    << "can not read the scene image %1";
    // 35 bytes: the reader gives the image's 1 x 1, the decoder allocates the screen.
    QTest::newRow("GIF of a 16000 x 16000 screen, its image 1 x 1")
        << WrappedPictures::gifOfScreen(16000, 16000) << "scene.gif"
        << "the scene image %1 claims 16000 x 16000 pixels, 1024000000 bytes decoded, more than the limit of "
           "268435456 bytes";
    // The first bytes are an icon directory listing 16 x 16; the reader decodes the XBM.
    QTest::newRow("XBM of 20000 x 20000 behind an icon directory")
        << WrappedPictures::xbmBehindAnIconDirectory(20000) << "scene.xbm"
        << "the scene image %1 claims 20000 x 20000 pixels, more than the limit of 268435456 pixels";
}

// The picture check read the size Qt's reader gives, which for an icon is its directory's
// (at most 256 x 256): an icon holding a PNG of 16000 x 16000 was served at 1.5 GB. A
// picture whose header could not be read was decoded anyway. Both are refused at start.
void TestCaptureSim::sceneImageInsideAWrapperWasDecodedPastItsHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    const QString picture = mDir.filePath(name);
    QFile f(picture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    f.close();
    QCOMPARE(sceneRefusal(picture), "exit 2: board-sim: " + refusal.arg(picture) + "\n");
}

void TestCaptureSim::sceneImageJpegScansWereDecodedWithoutBound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("progressive JPEG of 8 x 8, one scan more than the most")
        << UnusualPictures::progressiveJpeg(kMostJpegScans + 1);
    // Each scan is a pass of the decoder over 8192 x 8192.
    QTest::newRow("claiming 8192 x 8192, of 20000 scans")
        << UnusualPictures::withJpegSize(UnusualPictures::progressiveJpeg(20000), 8192, 8192);
}

// A progressive JPEG of 8192 x 8192 whose smallest scan came 20000 times was decoded at
// start, for minutes, before board-sim listened. More scans than a JPEG may have are
// refused with the header, naming the file and the limit.
void TestCaptureSim::sceneImageJpegScansWereDecodedWithoutBound()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    const QString picture = mDir.filePath(QStringLiteral("scans.jpg"));
    QFile f(picture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    f.close();
    QCOMPARE(sceneRefusal(picture),
             QStringLiteral("exit 2: board-sim: the scene image %1 holds more than %2 scans, the most a JPEG may "
                            "have\n")
                 .arg(picture)
                 .arg(kMostJpegScans));
}

void TestCaptureSim::sceneImageAtAPipeWaitedForAWriter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said"); // after the name
    QTest::newRow("named pipe") << QString(NonRegularFiles::kNamedPipe) << "it is a named pipe";
    QTest::newRow("socket") << QString(NonRegularFiles::kSocket) << "it is a socket";
    QTest::newRow("link to /dev/zero") << QString(NonRegularFiles::kLinkToDevice) << "it is a device";
    QTest::newRow("folder") << QString(NonRegularFiles::kFolder) << "it is a folder";
    QTest::newRow("nothing") << QString(NonRegularFiles::kMissing) << "no such file";
}

// A named pipe given as the scene image was opened for reading, which waited for a writer:
// board-sim neither listened nor ended for ten minutes. Whatever is at the name and is no
// regular file is refused at once, with a line that says what it is.
void TestCaptureSim::sceneImageAtAPipeWaitedForAWriter()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("scene.png"));
    const NonRegularFiles::Obstacle obstacle(kind, picture);
    QVERIFY(obstacle.made());
    const QString outcome = sceneRefusal(picture);
    QCOMPARE(outcome, QStringLiteral("exit 2: board-sim: can not read the scene image %1: %2\n").arg(picture, said));
}

void TestCaptureSim::sensorListNameThatIsNoRegularFileGaveNoReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said"); // after the name
    QTest::newRow("named pipe") << QString(NonRegularFiles::kNamedPipe) << "it is a named pipe";
    QTest::newRow("link to /dev/zero") << QString(NonRegularFiles::kLinkToDevice) << "it is a device";
    QTest::newRow("folder") << QString(NonRegularFiles::kFolder) << "it is a folder";
    QTest::newRow("nothing") << QString(NonRegularFiles::kMissing) << "no such file";
}

// A sensor list at a name where no regular file stands was refused with "can not read the
// sensor list" alone. The refusal says what stands there, as the scene image's does.
void TestCaptureSim::sensorListNameThatIsNoRegularFileGaveNoReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString list = dir.filePath(QStringLiteral("SensorList.json"));
    const NonRegularFiles::Obstacle obstacle(kind, list);
    QVERIFY(obstacle.made());
    QCOMPARE(startRefusal({"--sensor-list", list}),
             QStringLiteral("exit 2: board-sim: can not read the sensor list %1: %2\n").arg(list, said));
}

void TestCaptureSim::sensorNoiseIsOffByDefault_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("no noise option") << QStringList{};
    QTest::newRow("a seed alone") << QStringList{"--capture-noise-seed", "7"};
    QTest::newRow("no full well, no read noise")
        << QStringList{"--capture-full-well", "0", "--capture-read-noise", "0", "--capture-noise-seed", "7"};
}

// Without a full well or a read noise the frames are the board's formula, exactly.
void TestCaptureSim::sensorNoiseIsOffByDefault()
{
    QFETCH(QStringList, extra);
    const QList<QByteArray> frames = twoFrames(extra, kW, kH, kGain2, kTime10ms);
    QCOMPARE(frames.size(), 2);
    const QByteArray expected = expectedRaw(kW, kH, 10, recordOf("raw-set").value("E").toDouble());
    QCOMPARE(frames[0], expected);
    QCOMPARE(frames[1], expected);
}

void TestCaptureSim::sensorNoiseGrowsWithTheGain_data()
{
    QTest::addColumn<int>("conversionGainMode");
    QTest::addColumn<bool>("dualGain");       // the sensor list's dcg ratio multiplies the gain
    QTest::addColumn<QVector<int>>("timeRegs"); // beside the gain registers of gains 1, 2 and 4
    // times of about 10, 5 and 2.5 ms
    QTest::newRow("normal") << 2 << false << QVector<int>{1000, 500, 250};
    QTest::newRow("low conversion gain") << 0 << false << QVector<int>{1000, 500, 250};
    // The gain of a high-conversion-gain frame is the analogue gain times the ratio (4 on
    // zs2210): a quarter of the time keeps E.
    QTest::newRow("high conversion gain, noise without the dual-gain ratio") << 1 << true << QVector<int>{250, 125, 62};
}

// A flat grey scene at about the same exposure E at analogue gains 1, 2 and 4: the
// variance of a sample is what the noise model gives for the recorded gain and E, the
// shot noise growing with g, the read noise with g^2. In high conversion gain the gain
// that is recorded, and that scales the noise, is the analogue gain times the sensor
// list's dual-gain ratio.
void TestCaptureSim::sensorNoiseGrowsWithTheGain()
{
    QFETCH(int, conversionGainMode);
    QFETCH(bool, dualGain);
    QFETCH(QVector<int>, timeRegs);
    double ratio = 1;
    if (dualGain) {
        QFile list(QStringLiteral(TONVIX_SOURCE_DIR "/config/SensorList.json"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        ratio = QJsonDocument::fromJson(list.readAll())
                    .object()
                    .value("CIS_List")
                    .toObject()
                    .value("zs2210")
                    .toObject()
                    .value("CISDcgSet")
                    .toObject()
                    .value("Linear")
                    .toObject()
                    .value("dcg_ratio")
                    .toDouble();
        QCOMPARE(ratio, 4.0); // the times above are chosen for it
    }
    // Two frames of 128 x 128: the variance is estimated from 16384 differences, with a
    // relative standard error of about 1.1 %.
    constexpr double kVarianceTolerance = 0.05;
    constexpr int kSide = 128;
    constexpr double kFullWell = 10000; // electrons
    constexpr double kReadNoise = 2;    // DN at gain 1
    QImage grey(16, 16, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    const QString scene = mDir.filePath(QStringLiteral("grey.png"));
    QVERIFY(grey.save(scene, "PNG"));
    BoardSimProcess sim;
    QVERIFY(sim.start(args({"--scene-image", scene, "--capture-full-well", QString::number(kFullWell),
                            "--capture-read-noise", QString::number(kReadNoise), "--capture-noise-seed", "11"})));
    // gain registers of gains 1, 2 and 4 on zs2210
    const qint32 gainRegs[3] = {64, 128, 192};
    QVector<double> measured;
    for (int g = 0; g < 3; ++g) {
        Run run(sim.port);
        run.conversionGainMode = quint8(conversionGainMode);
        QVERIFY2(run.raw(kSide, kSide, gainRegs[g], timeRegs[g], 2), qPrintable(run.lines.join('\n')));
        QCOMPARE(run.frameList.size(), 2);
        const QByteArray a = run.frameList[0];
        const QByteArray b = run.frameList[1];
        QVERIFY(a != b); // each frame draws its own noise
        double sum = 0;
        double sumSquares = 0;
        double sumA = 0;
        const int n = kSide * kSide;
        for (int i = 0; i < n; ++i) {
            const int va = quint8(a[2 * i]) | (quint8(a[2 * i + 1]) << 8);
            const int vb = quint8(b[2 * i]) | (quint8(b[2 * i + 1]) << 8);
            sum += va - vb;
            sumSquares += double(va - vb) * double(va - vb);
            sumA += va;
        }
        const double variance = (sumSquares / n - (sum / n) * (sum / n)) / 2.0; // of one frame
        measured << variance;

        QJsonObject set;
        int sets = 0;
        for (const QJsonObject &r : records())
            if (r.value("step").toString() == "raw-set" && sets++ == g)
                set = r;
        const double gain = set.value("gain").toDouble();
        QCOMPARE(set.value("conversionGainMode").toInt(), conversionGainMode);
        QCOMPARE(gain, double(1 << g) * ratio);
        const double d = 128.0 / 255.0 * set.value("E").toDouble() * 1023.0; // signal in DN, black 0
        QVERIFY(d > 200 && d < 300);
        // shot noise g * R / fullWell * d, read noise (g r)^2, rounding 1/12
        const double model = gain * 1023.0 / kFullWell * d + gain * gain * kReadNoise * kReadNoise + 1.0 / 12.0;
        QVERIFY2(std::abs(variance - model) <= kVarianceTolerance * model,
                 qPrintable(QStringLiteral("gain %1: variance %2, the model gives %3").arg(gain).arg(variance).arg(model)));
        QVERIFY(std::abs(sumA / n - d) < 1.0); // the noise has no bias
    }
    QVERIFY(measured[2] > measured[1] && measured[1] > measured[0]);
}

// The noise is the seed's: the same seed gives the same frames in another run, another
// seed other frames.
void TestCaptureSim::sensorNoiseFollowsTheSeed()
{
    const QStringList noise{"--capture-full-well", "20000", "--capture-read-noise", "1"};
    const QList<QByteArray> first = twoFrames(noise + QStringList{"--capture-noise-seed", "5"}, kW, kH, kGain2, kTime10ms);
    const QList<QByteArray> again = twoFrames(noise + QStringList{"--capture-noise-seed", "5"}, kW, kH, kGain2, kTime10ms);
    const QList<QByteArray> other = twoFrames(noise + QStringList{"--capture-noise-seed", "6"}, kW, kH, kGain2, kTime10ms);
    QCOMPARE(first.size(), 2);
    QCOMPARE(again, first);
    QCOMPARE(other.size(), 2);
    QVERIFY(other[0] != first[0] && other[1] != first[1]);
    QVERIFY(first[0] != first[1]);
    QVERIFY(first[0] != expectedRaw(kW, kH, 10, recordOf("raw-set").value("E").toDouble()));
}

void TestCaptureSim::captureConnectionsCountAgainstTheLimit()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(args()));
    // Sixteen capture connections, each answered, stay open.
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < 16; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), sim.port);
        QVERIFY(s->waitForConnected(5000));
        s->write(encode(deviceStatusRequest()));
        QDeadlineTimer deadline(5000);
        while (s->bytesAvailable() < kPacketSize && !deadline.hasExpired())
            s->waitForReadyRead(100);
        QCOMPARE(s->bytesAvailable(), qint64(kPacketSize));
        open.push_back(std::move(s));
    }
    // The seventeenth is refused.
    QTcpSocket extra;
    extra.connectToHost(QStringLiteral("127.0.0.1"), sim.port);
    QVERIFY(extra.waitForConnected(5000));
    extra.write(encode(deviceStatusRequest()));
    QVERIFY(extra.waitForDisconnected(5000));
    QCOMPARE(extra.readAll().size(), 0);
    // Once one goes, a new one is served.
    open.front()->disconnectFromHost();
    open.erase(open.begin());
    QDeadlineTimer deadline(5000);
    bool served = false;
    while (!served && !deadline.hasExpired()) {
        Run again(sim.port);
        served = again.deviceStatus();
    }
    QVERIFY(served);
}

QTEST_GUILESS_MAIN(TestCaptureSim)
#include "tst_capturesim.moc"
