#pragma once

#include "ZVAIQ_Command_Process.h"

#include <QObject>
#include <QString>

class QThread;

// The capture window's tool-server commands: builds each request on the GUI thread and
// hands it to a worker on a thread of its own, which runs the exchange on a new
// connection. Outcomes come back as the worker's messages; information messages are
// shown in an "Info" box.
class ZVAIQ_Command : public QObject
{
    Q_OBJECT
public:
    ZVAIQ_Command(QString ip, int port);
    // Interrupts a running exchange and waits for the worker thread to end.
    ~ZVAIQ_Command() override;

    void setDeviceAddress(QString ip, int port);
    void queryToolServerMode();
    void startRtspStreaming();
    void stopRtspStreaming();
    // 1 switches the tool server to calibration mode, anything else to tuning mode.
    void switchToolServerMode(int mode);

    // A request record for packet with the current address and the given data bytes.
    AIQ_Portocol_Param_t buildRequest(const AIQ_Command_Packet_t &packet, const QByteArray &data = QByteArray(),
                                      quint32 dataLength = 0) const;

    // The worker, for connecting to its error, debug and data signals.
    ZVAIQ_Command_Process *process() const { return worker; }

signals:
    void signalSetCommandProcess(AIQ_Portocol_Param_t);
    void signalGetCommandProcess(AIQ_Portocol_Param_t);
    void signalCheckStatusCommandProcess(AIQ_Portocol_Param_t);
    void signalCheckToolserverModeCommandProcess(AIQ_Portocol_Param_t);

public slots:
    void slotShowInfoMsg(QString infoStr);

private:
    QThread *workerThread;
    ZVAIQ_Command_Process *worker;
    QString deviceIp;
    int devicePort;
    CaptureCancelFlag cancel;
};
