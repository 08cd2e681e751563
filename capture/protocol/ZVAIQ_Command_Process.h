#pragma once

#include "AiqPacket.h"
#include "CaptureLink.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

// One tool-server request as it crosses from the GUI thread to the command worker:
// the board's address, the 72-byte packet and the data bytes of a set-data exchange (or
// the count a get-data exchange expects). Copied by value through queued signals.
struct AIQ_Portocol_Param_t
{
    char ip[16] = {};   // Latin-1, NUL-terminated, at most 15 characters
    quint16 port = 0;
    AIQ_Command_Packet_t packet;
    quint32 dataLength = 0; // bytes sent after the packet, or bytes the board sends back
    QByteArray data;        // the bytes to send (set-data); empty otherwise

    // Sets ip from text: its first 15 Latin-1 bytes.
    void setIp(const QString &text);
    QString ipText() const;
};
Q_DECLARE_METATYPE(AIQ_Portocol_Param_t)

// Carries out tool-server exchanges, one at a time, each on a new connection; lives on
// the command object's worker thread.
class ZVAIQ_Command_Process : public QObject
{
    Q_OBJECT
public:
    // The largest answer a get-data exchange accepts.
    static constexpr quint32 kMaxDataLength = 64u * 1024u * 1024u;

    explicit ZVAIQ_Command_Process(CaptureCancelFlag cancel = nullptr);

signals:
    void signalShowInfoMsg(QString);
    void signalShowErrorMsg(QString);
    void signalAppendDebugInfo(QString);
    // The bytes of a get-data exchange whose acknowledgement the board accepted.
    void signalDataReceived(quint16 cmdId, QByteArray data);

public slots:
    void setDataCommandProcess(AIQ_Portocol_Param_t param);
    void getDataCommandProcess(AIQ_Portocol_Param_t param);
    void simpleOlCommandProcess();
    void deviceStatusAskProcess(AIQ_Portocol_Param_t param);
    void toolserverModeAskProcess(AIQ_Portocol_Param_t param);

private:
    // Mode query and device-status query: one packet, one reply.
    enum class Query { Mode, DeviceStatus };
    void packetQuery(const AIQ_Portocol_Param_t &param, Query query);
    void report(const QStringList &debug, const QString &error);
    bool connectLink(CaptureLink &link, const AIQ_Portocol_Param_t &param);
    bool cancelled() const;

    CaptureCancelFlag mCancel;
};
