/*
 * Sends the capture window's tool-server requests to a worker object that lives on a thread this
 * object owns. Each public call builds a request record from the stored address and a packet from
 * CaptureProtocol, then emits one of four signals. Because the worker lives on the other thread,
 * these calls cross as queued calls and return at once. The worker shares a cancel flag with this
 * object, which only the destructor sets, and the worker's information messages come back to
 * slotShowInfoMsg. setDeviceAddress affects only requests built after it.
 */
#include "ZVAIQ_Command.h"

#include "CaptureProtocol.h"
#include "DialogProvider.h"

#include <QThread>

ZVAIQ_Command::ZVAIQ_Command(QString ip, int port)
    : QObject(nullptr), workerThread(new QThread(this)), worker(nullptr), deviceIp(std::move(ip)), devicePort(port),
      cancel(std::make_shared<std::atomic<bool>>(false))
{
    // The request record crosses threads inside queued signals, which needs it registered under
    // this name.
    qRegisterMetaType<AIQ_Portocol_Param_t>("AIQ_Portocol_Param_t");
    worker = new ZVAIQ_Command_Process(cancel);
    worker->moveToThread(workerThread);
    // The worker is deleted on its own thread once that thread's event loop has ended.
    connect(workerThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &ZVAIQ_Command::signalSetCommandProcess, worker, &ZVAIQ_Command_Process::setDataCommandProcess);
    connect(this, &ZVAIQ_Command::signalGetCommandProcess, worker, &ZVAIQ_Command_Process::getDataCommandProcess);
    connect(this, &ZVAIQ_Command::signalCheckStatusCommandProcess, worker,
            &ZVAIQ_Command_Process::deviceStatusAskProcess);
    connect(this, &ZVAIQ_Command::signalCheckToolserverModeCommandProcess, worker,
            &ZVAIQ_Command_Process::toolserverModeAskProcess);
    connect(worker, &ZVAIQ_Command_Process::signalShowInfoMsg, this, &ZVAIQ_Command::slotShowInfoMsg);
    workerThread->start(QThread::InheritPriority);
}

ZVAIQ_Command::~ZVAIQ_Command()
{
    // The running exchange sees the flag within one wait slice; queued requests behind
    // it return at once.
    cancel->store(true);
    workerThread->quit();
    workerThread->wait();
}

void ZVAIQ_Command::setDeviceAddress(QString ip, int port)
{
    deviceIp = std::move(ip);
    devicePort = port;
}

AIQ_Portocol_Param_t ZVAIQ_Command::buildRequest(const AIQ_Command_Packet_t &packet, const QByteArray &data,
                                                 quint32 dataLength) const
{
    AIQ_Portocol_Param_t param;
    param.setIp(deviceIp);
    // Only the low 16 bits of the port are kept: 70000 would become 4464.
    param.port = quint16(devicePort & 0xFFFF);
    param.packet = packet;
    param.data = data;
    // dataLength is used only when the data array is empty; otherwise the array's own size wins.
    param.dataLength = data.isEmpty() ? dataLength : quint32(data.size());
    return param;
}

void ZVAIQ_Command::queryToolServerMode()
{
    // The RTSP start and stop requests below travel through the same tool-server-mode signal as
    // this query.
    emit signalCheckToolserverModeCommandProcess(buildRequest(CaptureProtocol::toolServerRequest(AiqPacket::kCmdToolServerMode)));
}

void ZVAIQ_Command::startRtspStreaming()
{
    emit signalCheckToolserverModeCommandProcess(buildRequest(CaptureProtocol::toolServerRequest(AiqPacket::kCmdRtspStart)));
}

void ZVAIQ_Command::stopRtspStreaming()
{
    emit signalCheckToolserverModeCommandProcess(buildRequest(CaptureProtocol::toolServerRequest(AiqPacket::kCmdRtspStop)));
}

void ZVAIQ_Command::switchToolServerMode(int mode)
{
    emit signalSetCommandProcess(buildRequest(CaptureProtocol::switchModeRequest(mode == 1), CaptureProtocol::switchModeData()));
}

void ZVAIQ_Command::slotShowInfoMsg(QString infoStr)
{
    DialogProvider::instance()->information(nullptr, QStringLiteral("Info"), infoStr);
}
