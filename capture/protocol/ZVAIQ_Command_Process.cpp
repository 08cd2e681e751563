/*
 * Runs each tool-server exchange on a fresh CaptureLink to the board: connect, write the request,
 * read the reply, let a CaptureProtocol reader judge it and emit its info, debug and error text as
 * signals. Set-data sends the packet, checks the first reply's checksum, sends the data bytes and
 * compares the second reply with their sum. Get-data sends the packet, streams up to dataLength
 * bytes, acknowledges with their 16-bit sum and emits the bytes only if the board accepts. The
 * shared cancel flag is tested before each exchange and passed to the link, and a failure during
 * cancellation reports nothing.
 */
#include "ZVAIQ_Command_Process.h"

#include "CaptureProtocol.h"
#include "CaptureTimeouts.h"

#include <QDebug>
#include <QThread>

#include <cstring>

using namespace CaptureProtocol;
using CaptureTimeouts::scaled;

void AIQ_Portocol_Param_t::setIp(const QString &text)
{
    // Zeroing first guarantees the terminator, because at most 15 bytes go into the 16-byte array;
    // a 20-character text keeps its first 15.
    std::memset(ip, 0, sizeof ip);
    const QByteArray bytes = text.toLatin1().left(int(sizeof ip) - 1);
    std::memcpy(ip, bytes.constData(), size_t(bytes.size()));
}

QString AIQ_Portocol_Param_t::ipText() const
{
    // qstrnlen stops at the first NUL or after 16 bytes, so an array with no terminator is still
    // read only within its size.
    return QString::fromLatin1(ip, int(qstrnlen(ip, sizeof ip)));
}

ZVAIQ_Command_Process::ZVAIQ_Command_Process(CaptureCancelFlag cancel) : QObject(nullptr), mCancel(std::move(cancel)) {}

bool ZVAIQ_Command_Process::cancelled() const
{
    // With no flag, the process never counts as cancelled.
    return mCancel && mCancel->load();
}

// Debug lines go out one signal each, before the error; an empty error sends nothing, so callers
// may pass only debug lines.
void ZVAIQ_Command_Process::report(const QStringList &debug, const QString &error)
{
    for (const QString &line : debug)
        emit signalAppendDebugInfo(line);
    if (!error.isEmpty())
        emit signalShowErrorMsg(error);
}

bool ZVAIQ_Command_Process::connectLink(CaptureLink &link, const AIQ_Portocol_Param_t &param)
{
    // Only CaptureLink::Ok counts as connected, and the wait is kConnectMs times the current
    // scale.
    return link.connectTo(param.ipText(), param.port, scaled(CaptureTimeouts::kConnectMs)) == CaptureLink::Ok;
}

void ZVAIQ_Command_Process::simpleOlCommandProcess() {}

void ZVAIQ_Command_Process::toolserverModeAskProcess(AIQ_Portocol_Param_t param)
{
    packetQuery(param, Query::Mode);
}

void ZVAIQ_Command_Process::deviceStatusAskProcess(AIQ_Portocol_Param_t param)
{
    packetQuery(param, Query::DeviceStatus);
}

void ZVAIQ_Command_Process::packetQuery(const AIQ_Portocol_Param_t &param, Query query)
{
    if (cancelled())
        return;
    // The request's own cmdId labels every message of this exchange.
    const quint16 n = param.packet.cmdId;
    CaptureLink link(mCancel);
    if (!connectLink(link, param)) {
        // A connection that failed because of cancellation stays silent.
        if (!link.cancelled())
            report({}, cmdText(n, QStringLiteral("Waiting for a connection timeout!! > 3s")));
        return;
    }
    AIQ_Command_Packet_t reply;
    // A failed write skips the read through short-circuit evaluation, and either failure gets the
    // same message.
    if (link.writePacket(param.packet, scaled(CaptureTimeouts::kWriteMs)) != CaptureLink::Ok
        || link.readPacket(scaled(CaptureTimeouts::kReplyMs), &reply) != CaptureLink::Ok) {
        if (!link.cancelled())
            report({}, cmdText(n, QStringLiteral("Waiting for a a response timeout!! > 3s")));
        return;
    }
    const CommandResult r = query == Query::Mode ? readToolServerMode(reply, n) : readDeviceStatusQuery(reply, n);
    if (!r.info.isEmpty())
        emit signalShowInfoMsg(r.info);
    report(r.debug, r.error);
    // The mode number also goes to debug output, but only when the checksum passed and mode was
    // set.
    if (query == Query::Mode && r.mode >= 0)
        qDebug().noquote() << QStringLiteral("Tool Server Mode: ") + QString::number(r.mode);
}

void ZVAIQ_Command_Process::setDataCommandProcess(AIQ_Portocol_Param_t param)
{
    if (cancelled())
        return;
    const quint16 n = param.packet.cmdId;
    const QStringList idLine{commandIdLine(n)};
    // The length field and the buffer travel apart; a request whose two disagree is
    // not sent.
    if (qint64(param.dataLength) != qint64(param.data.size())) {
        report(idLine, QStringLiteral("Data length %1 does not match its %2 bytes!").arg(param.dataLength).arg(param.data.size()));
        return;
    }
    CaptureLink link(mCancel);
    if (!connectLink(link, param)) {
        if (!link.cancelled())
            report(idLine, QStringLiteral("GetDataCommandProcessThread waiting for a connection timeout!! > 3s"));
        return;
    }
    const QString responseTimeout = QStringLiteral("dataCommandProcessThread waiting for a response timeout!! > 3s");
    AIQ_Command_Packet_t reply;
    // Writes, lets the board settle and reads its reply; a failure is told unless cancelled.
    auto writeThenRead = [&](const QByteArray &bytes) {
        // Sends raw bytes, not a packet, so the same helper carries both the encoded header and
        // the data.
        bool ok = link.write(bytes, scaled(CaptureTimeouts::kWriteMs)) == CaptureLink::Ok;
        if (ok) {
            // The settle pause is a fixed kSettleMs and is not scaled like the waits.
            QThread::msleep(CaptureTimeouts::kSettleMs);
            ok = link.readPacket(scaled(CaptureTimeouts::kReplyMs), &reply) == CaptureLink::Ok;
        }
        if (!ok && !link.cancelled())
            report(idLine, responseTimeout);
        return ok;
    };
    if (!writeThenRead(AiqPacket::encode(param.packet)))
        return;
    // The first reply is checked only for a valid checksum, and its content is not read. reply
    // then receives the second answer, which overwrites it.
    if (!verifyChecksum(reply)) {
        report(idLine, QStringLiteral("Checksum failed!"));
        return;
    }
    // The sum is taken before sending because readSetDataReply compares it with the 16-bit value
    // in the board's second reply.
    const quint16 sum = AiqPacket::byteSum(param.data);
    if (!writeThenRead(param.data))
        return;
    const CommandResult r = readSetDataReply(reply, n, sum);
    report(r.debug, r.error);
}

void ZVAIQ_Command_Process::getDataCommandProcess(AIQ_Portocol_Param_t param)
{
    if (cancelled())
        return;
    const quint16 n = param.packet.cmdId;
    const QStringList idLine{commandIdLine(n)};
    // Requests above kMaxDataLength (64 MiB) are refused before any connection is made.
    if (param.dataLength > kMaxDataLength) {
        report(idLine, QStringLiteral("Request size(%1) > %2!").arg(param.dataLength).arg(kMaxDataLength));
        return;
    }
    CaptureLink link(mCancel);
    if (!connectLink(link, param)) {
        if (!link.cancelled())
            report(idLine, QStringLiteral("GetDataCommandProcessThread waiting for a connection timeout!! > 3s"));
        return;
    }
    if (link.writePacket(param.packet, scaled(CaptureTimeouts::kWriteMs)) != CaptureLink::Ok) {
        if (!link.cancelled())
            report(idLine, QStringLiteral("dataCommandProcessThread waiting for a response timeout!! > 3s"));
        return;
    }
    // Like the set-data path, this waits kSettleMs after the write before reading.
    QThread::msleep(CaptureTimeouts::kSettleMs);

    QByteArray received;
    qint64 count = 0;
    // Each piece gets kDataPieceMs and the whole answer kDataDeadlineMs, both scaled; count
    // receives how many bytes arrived.
    const CaptureLink::Result got = link.readStream(
        param.dataLength, scaled(CaptureTimeouts::kDataPieceMs), scaled(CaptureTimeouts::kDataDeadlineMs),
        [&received, &param](const char *data, qint64 size) {
            // Only what fits the request is kept; the count still tells how much came.
            const qint64 room = qint64(param.dataLength) - received.size();
            // Once dataLength bytes are kept, room is zero: with dataLength 100 and pieces of 60
            // and 60, the first piece keeps 60 and the second keeps 40.
            if (room > 0)
                received.append(data, int(qMin(room, size)));
            return true;
        },
        &count);
    if (got != CaptureLink::Ok) {
        if (!link.cancelled())
            report(idLine, QStringLiteral("dataCommandProcessThread waiting for a response timeout!! > 3s"));
        return;
    }
    // An oversized answer is rejected here, even though the surplus was already left out of
    // received.
    if (count > qint64(param.dataLength)) {
        report({}, QStringLiteral("Receive size(%1) > request size(%2)!").arg(count).arg(param.dataLength));
        return;
    }
    const quint16 sum = AiqPacket::byteSum(received);
    // A zero length, or an answer whose 16-bit sum is 0 such as all zero bytes, stops before the
    // acknowledgement is sent.
    if (param.dataLength == 0 || sum == 0) {
        report({}, QStringLiteral("Checksum = 0!"));
        return;
    }
    AIQ_Command_Packet_t reply;
    // The acknowledgement goes over the same connection, carrying the sum of the kept bytes under
    // the request's cmdId.
    if (link.writePacket(getDataAck(n, sum), scaled(CaptureTimeouts::kWriteMs)) != CaptureLink::Ok
        || link.readPacket(scaled(CaptureTimeouts::kReplyMs), &reply) != CaptureLink::Ok) {
        if (!link.cancelled())
            report(idLine, QStringLiteral("GetDataCommandProcessThread waiting for a response timeout!! > 3s (3)"));
        return;
    }
    const CommandResult r = readGetDataAckReply(reply, n);
    report(r.debug, r.error);
    // received reaches listeners only after the board accepts the acknowledgement.
    if (r.ok)
        emit signalDataReceived(n, received);
}
