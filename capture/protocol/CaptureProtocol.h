#pragma once

#include "AiqPacket.h"

#include <QString>
#include <QStringList>

// The capture tool's side of the capture protocol: one builder per request the tool
// sends and one reader per reply it takes. The readers are pure: they return whether
// the step passed and the log lines in the order the capture window shows them, so a
// capture job only sends, waits and logs.
namespace CaptureProtocol {

// ---- requests ------------------------------------------------------------------

AIQ_Command_Packet_t deviceStatusRequest();
AIQ_Command_Packet_t videoAppRequest(bool on);

AIQ_Command_Packet_t rawCheckDeviceRequest();
AIQ_Command_Packet_t rawSensorParamRequest(quint16 width, quint16 height);
AIQ_Command_Packet_t rawSetParamRequest(const AIQ_Capture_Param_t &block);
AIQ_Command_Packet_t rawSendDataRequest();
AIQ_Command_Packet_t rawCheckSumRequest(quint16 sum);

AIQ_Command_Packet_t yuvCheckDeviceRequest();
AIQ_Command_Packet_t yuvParamRequest();
AIQ_Command_Packet_t yuvSetParamRequest(quint8 frameCount);
AIQ_Command_Packet_t yuvSendDataRequest();
AIQ_Command_Packet_t yuvCheckSumRequest(quint16 sum);

// Tool-server mode query (kCmdToolServerMode), RTSP start and stop (kCmdRtspStart,
// kCmdRtspStop).
AIQ_Command_Packet_t toolServerRequest(quint16 cmdId);
// The header of a mode switch: "ISP_OFF" to calibration, "ISP_ON" to tuning; the two
// data bytes of switchModeData() follow it.
AIQ_Command_Packet_t switchModeRequest(bool toCalibration);
QByteArray switchModeData();
// A get-data request for length bytes (the length as u32 at dat[0]), and the
// acknowledgement that answers it with the received bytes' sum.
AIQ_Command_Packet_t getDataRequest(quint16 cmdId, quint32 length);
AIQ_Command_Packet_t getDataAck(quint16 cmdId, quint16 sum);

// ---- replies of the capture steps ------------------------------------------------

struct StepResult
{
    bool ok = false;
    QStringList lines;
};

// The lines of a reply that did not come within the wait of waitMs.
QStringList timeoutLines(quint16 cmdId, int waitMs);
// The lines of a reply whose checksum is wrong.
QStringList checksumLines(quint16 cmdId);
// The line of a frame stream that the board closed after received of size bytes.
QString streamClosedLine(qint64 received, qint64 size);

// Device status; "ignored" (no line, not ok) when a valid reply has another cmdId.
StepResult readDeviceStatus(const AIQ_Command_Packet_t &reply, quint16 requestCmdId);
// Video application on or off; the checksum is not examined.
StepResult readVideoApp(const AIQ_Command_Packet_t &reply, bool on);
// Raw and YUV CHECK_DEVICE.
StepResult readCheckDevice(const AIQ_Command_Packet_t &reply, quint16 requestCmdId);

struct SensorParamResult : StepResult
{
    AIQ_Sensor_Param_t sensor;
    quint8 sensorBits = 0; // 10 .. 16
};
// Raw REQ_SENSOR_PARAM. A bit depth below 10 or above 16 becomes 16 with
// "Sensor bpp is error!".
SensorParamResult readRawSensorParam(const AIQ_Command_Packet_t &reply, quint16 requestCmdId);

struct YuvParamResult : StepResult
{
    AIQ_Yuv_Param_t yuv;
    float bytesPerPixel = 0;
    QString formatText; // "NV12", "NV16" or "Unknow type!"
};
// YUV REQ_SENSOR_PARAM.
YuvParamResult readYuvParam(const AIQ_Command_Packet_t &reply, quint16 requestCmdId);

// SET_PARAM: raw success is 0x81, YUV success is 1.
StepResult readSetParam(const AIQ_Command_Packet_t &reply, quint16 requestCmdId, bool yuv);
// CHECK_SUM.
StepResult readCheckSum(const AIQ_Command_Packet_t &reply, quint16 requestCmdId, bool yuv);

// ---- replies of the command worker's exchanges -----------------------------------

struct CommandResult
{
    bool ok = false;
    QString info;      // an information message for the user
    QString error;     // an error message
    QStringList debug; // debug lines ("Command ID:" n)
    int mode = -1;     // the tool-server mode a valid mode reply carried
};

// Mode query, RTSP start and stop: the mode text.
CommandResult readToolServerMode(const AIQ_Command_Packet_t &reply, quint16 requestCmdId);
// The set-data exchange's second reply, dataSum being the sum of the bytes sent.
CommandResult readSetDataReply(const AIQ_Command_Packet_t &reply, quint16 requestCmdId, quint16 dataSum);
// The get-data acknowledgement's reply.
CommandResult readGetDataAckReply(const AIQ_Command_Packet_t &reply, quint16 requestCmdId);
// The command worker's device-status query.
CommandResult readDeviceStatusQuery(const AIQ_Command_Packet_t &reply, quint16 requestCmdId);

// "Cmd(n): " text.
QString cmdText(quint16 cmdId, const QString &text);
// "Command ID:" n.
QString commandIdLine(quint16 cmdId);

} // namespace CaptureProtocol
