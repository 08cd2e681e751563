// Fuzz target for the capture protocol: the packet reader and every reply reader of the
// tool, and the board stand-in's request handler fed the input in chunks.
#include "AiqPacket.h"
#include "CaptureProtocol.h"
#include "CaptureService.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace AiqPacket;
using namespace CaptureProtocol;

namespace {

// Aborting rather than asserting keeps each broken invariant a crash that libFuzzer records, even
// in builds where assert is compiled out.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Created once in LLVMFuzzerInitialize and never freed, so every input runs against the same
// service and its sensor list file for the whole process.
QTemporaryDir *gDir = nullptr;
CaptureService *gService = nullptr;

// Runs every reply reader on one decoded packet and checks how their results tie to
// verifyChecksum: a reader may report ok only for a packet whose checksum holds.
void readers(const AIQ_Command_Packet_t &p)
{
    const bool valid = verifyChecksum(p);
    // A datLen beyond kDatSize must make the checksum fail, so no packet claiming more data than
    // dat holds is ever valid.
    if (p.datLen > kDatSize)
        check(!valid);
    check(encode(p).size() == kPacketSize);

    const StepResult status = readDeviceStatus(p, p.cmdId);
    check(!status.ok || valid);
    // The low bit of dat[0] picks the flag, so the input reaches both variants of readVideoApp.
    readVideoApp(p, p.dat[0] & 1);
    const StepResult device = readCheckDevice(p, p.cmdId);
    // readCheckDevice succeeds only on a valid packet whose first data byte is CHECK_DEVICE.
    check(!device.ok || (valid && p.dat[0] == CHECK_DEVICE));
    const SensorParamResult sensor = readRawSensorParam(p, p.cmdId);
    if (sensor.ok)
        check(sensor.sensorBits >= 10 && sensor.sensorBits <= 16 && sensor.sensor.bitDepth == sensor.sensorBits);
    else
        check(!sensor.lines.isEmpty());
    // A failed YUV read leaves bytesPerPixel at zero and gives at least one line saying why.
    const YuvParamResult yuv = readYuvParam(p, p.cmdId);
    if (yuv.ok)
        check(yuv.yuv.width > 0 && yuv.yuv.height > 0);
    else
        check(yuv.bytesPerPixel == 0 && !yuv.lines.isEmpty());
    check(readSetParam(p, p.cmdId, true).lines.size() <= 2);
    check(readSetParam(p, p.cmdId, false).lines.size() <= 2);
    check(readCheckSum(p, p.cmdId, false).lines.size() <= 2);
    readCheckSum(p, p.cmdId, true);
    // ok follows the checksum exactly, and info is non-empty exactly when ok is true.
    const CommandResult mode = readToolServerMode(p, p.cmdId);
    check(mode.ok == valid);
    check(mode.ok != mode.info.isEmpty());
    // The expected value comes from the packet itself, the 16 bits read from dat at offset 1.
    readSetDataReply(p, p.cmdId, readU16(p.dat + 1));
    readGetDataAckReply(p, p.cmdId);
    readDeviceStatusQuery(p, p.cmdId);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so the application object is built once and outlives every input.
    static QCoreApplication app(*argc, *argv);
    gDir = new QTemporaryDir;
    const QString list = gDir->filePath(QStringLiteral("sensors.json"));
    QFile f(list);
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    // One sensor named "s", which sensorName selects below.
    f.write(R"({"CIS_List": {"s": {"Gain2Reg": {"GainRange": [1, 2, 64, 0, 1, 64, 255, 2, 8, 32, -64, 1, 64, 255]},
               "Time2Reg": {"fCoeff": [0, 0, 1, 0.5]}, "CISDcgSet": {"Linear": {"dcg_ratio": 4}}}}})");
    f.close();
    CaptureOptions options;
    options.sensorList = list;
    options.sensorName = QStringLiteral("s");
    options.yuvWidth = 64;
    options.yuvHeight = 48;
    // The 64 KiB frame limit matches the bound the stream outputs are checked against in
    // LLVMFuzzerTestOneInput.
    options.maxFrameBytes = 64 * 1024;
    options.maxGetData = 64 * 1024;
    options.maxSwitchData = 1024;
    gService = new CaptureService(options);
    QString error;
    // If the service cannot start, the run stops here instead of fuzzing a dead service.
    if (!gService->start(&error))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);

    // Every 72-byte window as a reply.
    for (size_t at = 0; at + kPacketSize <= size; at += kPacketSize) {
        // Each whole packet-sized window must decode and encode back to the same bytes; a tail
        // shorter than kPacketSize is skipped, so a size of 2*kPacketSize+5 gives two windows.
        AIQ_Command_Packet_t p;
        check(decode(bytes + at, qint64(size - at), &p));
        check(encode(p) == QByteArray(bytes + at, kPacketSize));
        readers(p);
    }

    // The board's side: the input as a connection's bytes, in chunks of 1 .. 128.
    if (size == 0)
        return 0;
    // The low seven bits of the first byte give the chunk size: 0x00 gives 1, 0x7F gives 128; that
    // byte is not fed, so feeding starts at offset 1.
    const size_t chunk = 1 + (data[0] & 0x7F);
    // A fresh responder per input keeps connection state from carrying over, while the service is
    // shared.
    CaptureResponder responder(gService, QStringLiteral("fuzz"));
    bool closed = false;
    for (size_t at = 1; at < size; at += chunk) {
        std::vector<CaptureOutput> out;
        responder.feed(QByteArray(bytes + at, int(qMin(chunk, size - at))), &out);
        for (const CaptureOutput &o : out) {
            // Once an output has asked to close, no later output may appear and the responder must
            // report finished.
            check(!closed);
            if (!o.stream)
                check(o.bytes.size() <= kPacketSize);
            else
                check(o.bytes.size() <= 64 * 1024);
            if (o.close)
                closed = true;
        }
        if (closed)
            check(responder.finished());
    }
    return 0;
}
