/*
 * Builds each request packet the capture tool sends and turns each reply packet into a pass flag
 * and log lines. Request builders fill a small payload (the step code first, then its arguments,
 * 16-bit values low byte first) and hand it to makePacket with an id, packet type, command id and
 * optional version. Raw steps go out under kIdIspOff with no version, YUV steps under kIdIspOn
 * with kVersion. Step readers first run stepFault, which rejects a bad checksum or a reply whose
 * dat[0] names another step, then read a status byte at dat[1]. Command-worker readers return a
 * CommandResult that keeps info, error and debug text apart instead of ordered lines.
 */
#include "CaptureProtocol.h"

#include "CaptureTimeouts.h"

using namespace AiqPacket;

namespace CaptureProtocol {

namespace {

// Each value keeps only its low 8 bits through the quint8 cast, so 256 would become 0; {SEND_DATA,
// kPlainRequest} becomes a two-byte payload.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    out.reserve(int(values.size()));
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

// Every raw and YUV step is a kTypeCapture packet, so they differ only in id, command id, version
// and payload.
AIQ_Command_Packet_t captureStep(const char *id, quint16 cmdId, const char *version, const QByteArray &dat)
{
    return makePacket(id, kTypeCapture, cmdId, version, dat);
}

// The CHECK_SUM payload is the step code and then the 16-bit sum, low byte first: sum 0x1234 gives
// CHECK_SUM, 0x34, 0x12.
QByteArray sumRequest(quint16 sum)
{
    return bytes({CHECK_SUM, sum & 0xFF, sum >> 8});
}

} // namespace

// ---- requests ------------------------------------------------------------------

AIQ_Command_Packet_t deviceStatusRequest()
{
    // The whole payload is counted, not only its first byte.
    QByteArray dat(kDatSize, '\0');
    // Only dat[0] carries the request code; the other kDatSize - 1 bytes stay zero.
    dat[0] = char(kPlainRequest);
    return makePacket(kIdIgnore, kTypeCapture, kCmdDeviceStatus, nullptr, dat);
}

AIQ_Command_Packet_t videoAppRequest(bool on)
{
    // The payload is one byte, kVideoOn or kVideoOff, and no version is sent.
    return makePacket(kIdIgnore, kTypeCapture, kCmdVideoApp, nullptr, bytes({on ? kVideoOn : kVideoOff}));
}

AIQ_Command_Packet_t rawCheckDeviceRequest()
{
    return captureStep(kIdIspOff, kCmdRaw, nullptr, bytes({CHECK_DEVICE, kPlainRequest}));
}

AIQ_Command_Packet_t rawSensorParamRequest(quint16 width, quint16 height)
{
    // After REQ_SENSOR_PARAM come width then height, each low byte first: 1920x1080 gives 0x80,
    // 0x07, 0x38, 0x04.
    return captureStep(kIdIspOff, kCmdRaw, nullptr,
                       bytes({REQ_SENSOR_PARAM, width & 0xFF, width >> 8, height & 0xFF, height >> 8}));
}

AIQ_Command_Packet_t rawSetParamRequest(const AIQ_Capture_Param_t &block)
{
    // One step-code byte, then the serialized parameter block written from offset 1, so the
    // payload is exactly 1 + kCaptureParamSize bytes.
    QByteArray dat(1 + kCaptureParamSize, '\0');
    dat[0] = char(SET_PARAM);
    writeCaptureParam(block, reinterpret_cast<quint8 *>(dat.data()), 1);
    return captureStep(kIdIspOff, kCmdRaw, nullptr, dat);
}

AIQ_Command_Packet_t rawSendDataRequest()
{
    return captureStep(kIdIspOff, kCmdRaw, nullptr, bytes({SEND_DATA, kPlainRequest}));
}

AIQ_Command_Packet_t rawCheckSumRequest(quint16 sum)
{
    return captureStep(kIdIspOff, kCmdRaw, nullptr, sumRequest(sum));
}

AIQ_Command_Packet_t yuvCheckDeviceRequest()
{
    return captureStep(kIdIspOn, kCmdYuv, kVersion, bytes({CHECK_DEVICE, kPlainRequest}));
}

AIQ_Command_Packet_t yuvParamRequest()
{
    return captureStep(kIdIspOn, kCmdYuv, kVersion, bytes({REQ_SENSOR_PARAM, kPlainRequest}));
}

AIQ_Command_Packet_t yuvSetParamRequest(quint8 frameCount)
{
    // Eleven bytes: SET_PARAM at dat[0], the frame count at dat[10], and zeros between them.
    QByteArray dat(11, '\0');
    dat[0] = char(SET_PARAM);
    dat[10] = char(frameCount);
    return captureStep(kIdIspOn, kCmdYuv, kVersion, dat);
}

AIQ_Command_Packet_t yuvSendDataRequest()
{
    return captureStep(kIdIspOn, kCmdYuv, kVersion, bytes({SEND_DATA, kPlainRequest}));
}

AIQ_Command_Packet_t yuvCheckSumRequest(quint16 sum)
{
    return captureStep(kIdIspOn, kCmdYuv, kVersion, sumRequest(sum));
}

AIQ_Command_Packet_t toolServerRequest(quint16 cmdId)
{
    // Every tool-server command gets the same four-byte payload; only cmdId changes.
    return makePacket(kIdIgnore, kTypeToolServer, cmdId, kVersion, bytes({0x80, 0, 0, 0}));
}

AIQ_Command_Packet_t switchModeRequest(bool toCalibration)
{
    // Only the packet id selects the direction, kIdIspOff for calibration and kIdIspOn otherwise;
    // the payload is the same either way.
    return makePacket(toCalibration ? kIdIspOff : kIdIspOn, kTypeSwitch, kCmdSwitch, kVersion, bytes({2, 0, 0, 0}));
}

QByteArray switchModeData()
{
    // These two bytes follow the switch packet and are not part of its payload.
    return bytes({0x41, 0x00});
}

AIQ_Command_Packet_t getDataRequest(quint16 cmdId, quint32 length)
{
    QByteArray dat(4, '\0');
    // The requested byte count fills the whole four-byte payload through writeU32.
    writeU32(reinterpret_cast<quint8 *>(dat.data()), length);
    return makePacket(kIdAiqReq, kTypeGetData, cmdId, kVersion, dat);
}

AIQ_Command_Packet_t getDataAck(quint16 cmdId, quint16 sum)
{
    // Answers under the same kIdAiqReq id and cmdId as getDataRequest, with the received bytes'
    // sum low byte first, padded to four bytes.
    return makePacket(kIdAiqReq, kTypeAck, cmdId, kVersion, bytes({sum & 0xFF, sum >> 8, 0, 0}));
}

// ---- replies of the capture steps ------------------------------------------------

QString commandIdLine(quint16 cmdId)
{
    // There is no space after the colon: cmdId 7 gives "Command ID:7".
    return QStringLiteral("Command ID:") + QString::number(cmdId);
}

QString cmdText(quint16 cmdId, const QString &text)
{
    // cmdId 7 with "Check sum failed!" gives "Cmd(7): Check sum failed!".
    return QStringLiteral("Cmd(") + QString::number(cmdId) + QStringLiteral("): ") + text;
}

QStringList timeoutLines(quint16 cmdId, int waitMs)
{
    // The second line shows whole seconds, which CaptureTimeouts::seconds truncates: waitMs 3000
    // gives "> 3s" and 6500 gives "> 6s".
    return {commandIdLine(cmdId),
            QStringLiteral("Waiting for a response timeout!! > ") + CaptureTimeouts::seconds(waitMs) + QLatin1Char('s')};
}

QStringList checksumLines(quint16 cmdId)
{
    return {commandIdLine(cmdId), QStringLiteral("Check sum failed!")};
}

QString streamClosedLine(qint64 received, qint64 size)
{
    // received 100 and size 4096 give "Connection closed by the board: received 100 of 4096
    // bytes."
    return QStringLiteral("Connection closed by the board: received %1 of %2 bytes.").arg(received).arg(size);
}

namespace {

// A not-ok result with one line, used when a reply passed stepFault but carries a failing status.
StepResult failed(const QString &line)
{
    StepResult r;
    r.lines << line;
    return r;
}

// What is wrong with a reply to the step processId: a bad checksum, or an answer to
// another step. Empty when the reply is sound.
QStringList stepFault(const AIQ_Command_Packet_t &reply, quint16 requestCmdId, quint8 processId, const char *name)
{
    // The checksum is tested first, so dat[0] of a corrupted reply is never trusted.
    if (!verifyChecksum(reply))
        return checksumLines(requestCmdId);
    // The reply's dat[0] must repeat the step code the request carried at dat[0]; a mismatch names
    // the expected step, as in "ProcessID is not SET_PARAM!".
    if (reply.dat[0] != processId)
        return {QStringLiteral("ProcessID is not %1!").arg(QLatin1String(name))};
    return {};
}

} // namespace

// This reader matches the reply by cmdId rather than by a step code, and reads the status straight
// from dat[0].
StepResult readDeviceStatus(const AIQ_Command_Packet_t &reply, quint16 requestCmdId)
{
    StepResult r;
    if (!verifyChecksum(reply)) {
        r.lines = checksumLines(requestCmdId);
        return r;
    }
    if (reply.cmdId != kCmdDeviceStatus)
        return r; // some other command's answer: dropped without a word
    switch (reply.dat[0]) {
    case kStatusReady:
        r.ok = true;
        r.lines << QStringLiteral("Device is ready!");
        break;
    // Busy still counts as ok here because the device did answer; readDeviceStatusQuery treats
    // busy as an error.
    case kStatusBusy:
        r.ok = true;
        r.lines << QStringLiteral("Device is busy!");
        break;
    default:
        r.lines << QStringLiteral("Unknow device status code: ") + QString::number(reply.dat[0]);
    }
    return r;
}

StepResult readVideoApp(const AIQ_Command_Packet_t &reply, bool on)
{
    StepResult r;
    // Only dat[0] == 1 passes; neither the checksum nor cmdId is compared.
    r.ok = reply.dat[0] == 1;
    const QString state = on ? QStringLiteral("on") : QStringLiteral("off");
    r.lines << (r.ok ? QStringLiteral("Set video app %1.").arg(state) : QStringLiteral("Set video app %1 failed!!").arg(state));
    return r;
}

StepResult readCheckDevice(const AIQ_Command_Packet_t &reply, quint16 requestCmdId)
{
    StepResult r;
    r.lines = stepFault(reply, requestCmdId, CHECK_DEVICE, "CHECK_DEVICE");
    if (!r.lines.isEmpty())
        return r;
    r.ok = true;
    // ok is already true, so a device that is not ready gives ok with no line; only the "ready"
    // line depends on dat[1].
    if (reply.dat[1] == kStatusReady)
        r.lines << QStringLiteral("The device is ready.");
    return r;
}

SensorParamResult readRawSensorParam(const AIQ_Command_Packet_t &reply, quint16 requestCmdId)
{
    SensorParamResult r;
    r.lines = stepFault(reply, requestCmdId, REQ_SENSOR_PARAM, "REQ_SENSOR_PARAM");
    if (!r.lines.isEmpty())
        return r;
    // dat[1] must be kStatusSuccess before readSensorParam parses the block from offset 1.
    if (reply.dat[1] != kStatusSuccess) {
        r.lines << QStringLiteral("Get sensor param failed!");
        return r;
    }
    r.ok = true;
    r.lines << QStringLiteral("Get sensor param success.");
    r.sensor = readSensorParam(reply.dat, 1);
    // Samples are at most 16 bits wide: a depth outside 10 .. 16 is taken as 16.
    if (r.sensor.bitDepth < 10 || r.sensor.bitDepth > 16) {
        r.sensor.bitDepth = 16;
        r.lines << QStringLiteral("Sensor bpp is error!");
    }
    // At this point the depth lies in 10 .. 16, so its low byte holds it whole: a depth of 12
    // gives sensorBits 12.
    r.sensorBits = quint8(r.sensor.bitDepth & 0xFF);
    return r;
}

YuvParamResult readYuvParam(const AIQ_Command_Packet_t &reply, quint16 requestCmdId)
{
    YuvParamResult r;
    r.lines = stepFault(reply, requestCmdId, REQ_SENSOR_PARAM, "REQ_SENSOR_PARAM");
    if (!r.lines.isEmpty())
        return r;
    // YUV checks no status byte; the reply fails only when the parsed width or height is zero.
    r.yuv = AiqPacket::readYuvParam(reply.dat, 1);
    if (r.yuv.width == 0 || r.yuv.height == 0) {
        r.lines << QStringLiteral("Get yuv param failed!")
                << QStringLiteral("ResW = ") + QString::number(r.yuv.width) + QStringLiteral("ResH = ")
                       + QString::number(r.yuv.height);
        r.bytesPerPixel = 0;
        return r;
    }
    r.ok = true;
    r.lines << QStringLiteral("Get yuv param success.");
    // The format code sets the bytes per pixel, so at 1.5 (NV12) a 1920x1080 image is 3110400
    // bytes and at 2.0 (NV16) it is 4147200. An unknown code gives 0 while ok stays true.
    switch (r.yuv.format) {
    case 0:
        r.formatText = QStringLiteral("NV12");
        r.bytesPerPixel = 1.5f;
        break;
    case 1:
        r.formatText = QStringLiteral("NV16");
        r.bytesPerPixel = 2.0f;
        break;
    default:
        r.formatText = QStringLiteral("Unknow type!");
        r.bytesPerPixel = 0;
    }
    return r;
}

StepResult readSetParam(const AIQ_Command_Packet_t &reply, quint16 requestCmdId, bool yuv)
{
    const QStringList fault = stepFault(reply, requestCmdId, SET_PARAM, "SET_PARAM");
    if (!fault.isEmpty())
        return {false, fault};
    // Raw and YUV report success at dat[1] with different codes: kStatusReady for raw and
    // kStatusSuccess for YUV.
    const quint8 success = yuv ? kStatusSuccess : kStatusReady;
    if (reply.dat[1] != success)
        return failed(QStringLiteral("The capture parameter may not be supported, please check it again."));
    return {true, {QStringLiteral("The device is ready to capture.")}};
}

StepResult readCheckSum(const AIQ_Command_Packet_t &reply, quint16 requestCmdId, bool yuv)
{
    const QStringList fault = stepFault(reply, requestCmdId, CHECK_SUM, "CHECK_SUM");
    if (!fault.isEmpty())
        return {false, fault};
    const QString kind = yuv ? QStringLiteral("Yuv") : QStringLiteral("Raw");
    // dat[1] must be kStatusSuccess; a YUV pass logs "Yuv data check sum success!".
    if (reply.dat[1] != kStatusSuccess)
        return failed(kind + QStringLiteral(" data check sum failed!"));
    return {true, {kind + QStringLiteral(" data check sum success!")}};
}

// ---- replies of the command worker's exchanges -----------------------------------

CommandResult readToolServerMode(const AIQ_Command_Packet_t &reply, quint16 requestCmdId)
{
    CommandResult r;
    if (!verifyChecksum(reply)) {
        r.error = cmdText(requestCmdId, QStringLiteral("Check sum failed!"));
        return r;
    }
    r.ok = true;
    // mode is set for any reply whose checksum is valid, an unknown code included, and keeps -1
    // only when the checksum fails.
    r.mode = reply.dat[0];
    switch (reply.dat[0]) {
    case kModeTuning:
        r.info = QStringLiteral("Tool Server Mode: Tuning");
        break;
    case kModeCapturing:
        r.info = QStringLiteral("Tool Server Mode: Capturing");
        break;
    case kModeStreaming:
        r.info = QStringLiteral("Tool Server Mode: Streaming");
        break;
    case kModeStandBy:
        r.info = QStringLiteral("Tool Server Mode: Stand By");
        break;
    default:
        r.info = QStringLiteral("Unknown Toolserver mode: ") + QString::number(reply.dat[0]);
    }
    return r;
}

CommandResult readSetDataReply(const AIQ_Command_Packet_t &reply, quint16 requestCmdId, quint16 dataSum)
{
    CommandResult r;
    // The checks run in order: packet checksum, then dat[0] == 1, then the 16-bit value at dat + 1
    // against dataSum. Only a checksum failure adds the debug line.
    if (!verifyChecksum(reply)) {
        r.debug << commandIdLine(requestCmdId);
        r.error = QStringLiteral("Send data checksum failed!");
    } else if (reply.dat[0] != 1) {
        r.error = QStringLiteral("Set uAPI command failed!");
    } else if (readU16(reply.dat + 1) != dataSum) {
        r.error = QStringLiteral("Send data checksum failed!");
    } else {
        r.ok = true;
    }
    return r;
}

CommandResult readGetDataAckReply(const AIQ_Command_Packet_t &reply, quint16 requestCmdId)
{
    CommandResult r;
    // This has the same shape as readSetDataReply without the sum comparison; the board's dat[0]
    // == 1 alone means it accepted the acknowledgement.
    if (!verifyChecksum(reply)) {
        r.debug << commandIdLine(requestCmdId);
        r.error = QStringLiteral("Send data checksum failed!");
    } else if (reply.dat[0] != 1) {
        r.error = QStringLiteral("Receive data check sum failed!");
    } else {
        r.ok = true;
    }
    return r;
}

CommandResult readDeviceStatusQuery(const AIQ_Command_Packet_t &reply, quint16 requestCmdId)
{
    CommandResult r;
    if (!verifyChecksum(reply)) {
        r.error = cmdText(requestCmdId, QStringLiteral("Check sum failed!"));
        return r;
    }
    switch (reply.dat[0]) {
    case kStatusReady:
        r.ok = true;
        r.info = QStringLiteral("Device is ready!");
        break;
    // Here busy is an error and not ok, unlike readDeviceStatus, and cmdId is not compared.
    case kStatusBusy:
        r.error = QStringLiteral("Device is busy!");
        break;
    default:
        r.error = QStringLiteral("Unknown status code: ") + QString::number(reply.dat[0]);
    }
    return r;
}

} // namespace CaptureProtocol
