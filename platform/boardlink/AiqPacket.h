#pragma once

#include <QByteArray>
#include <QtGlobal>

// The capture protocol's one packet, used in both directions, and the blocks it
// carries. All multi-byte fields are little-endian; every byte a command does not set
// is zero.
//
//   0  id[8]       ASCII, NUL-padded: "IGNORE", "ISP_OFF", "ISP_ON", "AIQ-REQ"
//   8  cmdType     u16
//   10 cmdId       u16
//   12 version[8]  ASCII, NUL-padded: "V2" or all zero
//   20 datLen      u16, payload bytes the checksum covers
//   22 dat[48]     payload
//   70 checksum    u16, sum of dat[0] .. dat[datLen-1] modulo 65536
//
// The structs below are plain values; they are written and read field by field, never
// copied as memory.
struct AIQ_Command_Packet_t
{
    char id[8] = {};
    quint16 cmdType = 0;
    quint16 cmdId = 0;
    char version[8] = {};
    quint16 datLen = 0;
    quint8 dat[48] = {};
    quint16 checksum = 0;
};

// The raw REQ_SENSOR_PARAM reply's block at dat[1] .. dat[18].
struct AIQ_Sensor_Param_t
{
    quint8 status = 0;
    quint32 timing1 = 0;
    quint32 timing2 = 0;
    quint32 timing3 = 0;
    quint32 bitDepth = 0;
    quint8 needsSampleFix = 0;
};

// The raw SET_PARAM request's block at dat[1] .. dat[20].
struct AIQ_Capture_Param_t
{
    qint32 gainReg = 0;
    qint32 exposureReg = 0;
    quint8 conversionGainMode = 0; // 0 LCG, 1 HCG, 2 normal
    quint8 bitDepth = 0;
    quint8 frameCount = 0;
    quint8 multiFrame = 0;
    quint32 timing3 = 0;
    quint32 vcmPosition = 0;
};

// The YUV REQ_SENSOR_PARAM reply's block at dat[1] .. dat[5] (no status byte).
struct AIQ_Yuv_Param_t
{
    quint16 width = 0;
    quint16 height = 0;
    quint8 format = 0; // 0 NV12, 1 NV16
};

namespace AiqPacket {

constexpr int kPacketSize = 72;
constexpr int kDatSize = 48;
constexpr int kSensorParamSize = 18;
constexpr int kCaptureParamSize = 20;
constexpr int kYuvParamSize = 5;

// Command families.
constexpr const char *kIdIgnore = "IGNORE";
constexpr const char *kIdIspOff = "ISP_OFF";
constexpr const char *kIdIspOn = "ISP_ON";
constexpr const char *kIdAiqReq = "AIQ-REQ";
constexpr const char *kVersion = "V2";

// Command types.
constexpr quint16 kTypeCapture = 2;        // device status, video app, raw and YUV steps
constexpr quint16 kTypeToolServer = 0x0080; // mode query, RTSP start and stop
constexpr quint16 kTypeSwitch = 0x00FF;    // mode switch (set-data exchange)
constexpr quint16 kTypeGetData = 0;        // get-data request (AIQ-REQ)
constexpr quint16 kTypeAck = 1;            // get-data acknowledgement (AIQ-REQ)

// Command numbers.
constexpr quint16 kCmdDeviceStatus = 1;
constexpr quint16 kCmdRaw = 2;
constexpr quint16 kCmdVideoApp = 4;
constexpr quint16 kCmdYuv = 6;
constexpr quint16 kCmdToolServerMode = 0x0101;
constexpr quint16 kCmdRtspStart = 0x0102;
constexpr quint16 kCmdRtspStop = 0x0103;
constexpr quint16 kCmdSwitch = 0xFFFF;

// Step numbers: dat[0] of every capture step request and reply.
constexpr quint8 CHECK_DEVICE = 0;
constexpr quint8 REQ_SENSOR_PARAM = 1;
constexpr quint8 SET_PARAM = 2;
constexpr quint8 SEND_DATA = 3;
constexpr quint8 CHECK_SUM = 4;

// dat[1] of a plain request; status bytes of replies.
constexpr quint8 kPlainRequest = 0x80;
constexpr quint8 kStatusReady = 0x81;
constexpr quint8 kStatusBusy = 0x82;
constexpr quint8 kStatusSuccess = 1;
constexpr quint8 kVideoOn = 0x81;
constexpr quint8 kVideoOff = 0x80;

// Tool-server modes.
constexpr quint8 kModeTuning = 0;
constexpr quint8 kModeCapturing = 1;
constexpr quint8 kModeStreaming = 2;
constexpr quint8 kModeStandBy = 255;

// A packet with id, type, number, version and payload; datLen is the payload's size
// (at most 48 bytes are taken) and the checksum is computed.
AIQ_Command_Packet_t makePacket(const char *id, quint16 cmdType, quint16 cmdId, const char *version,
                                const QByteArray &dat);

// Sets id (or version) from text: at most 8 bytes, the rest NUL.
void setText(char (&field)[8], const char *text);
// The text of an id or version field, up to its first NUL.
QByteArray fieldText(const char (&field)[8]);

// The 16-bit sum of bytes taken as unsigned.
quint16 byteSum(const char *data, qint64 size, quint16 start = 0);
inline quint16 byteSum(const QByteArray &bytes) { return byteSum(bytes.constData(), bytes.size()); }

// The checksum over dat[0] .. dat[datLen-1]; datLen above 48 counts as 48.
quint16 payloadSum(const AIQ_Command_Packet_t &packet);
// Recomputes packet.checksum from its datLen.
void seal(AIQ_Command_Packet_t *packet);

// The 72 bytes of a packet.
QByteArray encode(const AIQ_Command_Packet_t &packet);
void encode(const AIQ_Command_Packet_t &packet, char *out72);
// Reads a packet from the first 72 bytes; false (out untouched) when fewer are given.
bool decode(const char *data, qint64 size, AIQ_Command_Packet_t *out);
bool decode(const QByteArray &bytes, AIQ_Command_Packet_t *out);

// The blocks at dat[offset] onwards; every block fits dat from offset 1.
void writeSensorParam(const AIQ_Sensor_Param_t &block, quint8 *dat, int offset = 1);
AIQ_Sensor_Param_t readSensorParam(const quint8 *dat, int offset = 1);
void writeCaptureParam(const AIQ_Capture_Param_t &block, quint8 *dat, int offset = 1);
AIQ_Capture_Param_t readCaptureParam(const quint8 *dat, int offset = 1);
void writeYuvParam(const AIQ_Yuv_Param_t &block, quint8 *dat, int offset = 1);
AIQ_Yuv_Param_t readYuvParam(const quint8 *dat, int offset = 1);

// Little-endian helpers over the payload.
quint16 readU16(const quint8 *p);
quint32 readU32(const quint8 *p);
void writeU16(quint8 *p, quint16 v);
void writeU32(quint8 *p, quint32 v);

} // namespace AiqPacket

// True when the reply's own datLen is at most 48 and the sum of its dat[0] ..
// dat[datLen-1] equals its checksum. A datLen above 48 can not be covered by the
// payload and is a checksum failure.
bool verifyChecksum(const AIQ_Command_Packet_t &packet);
