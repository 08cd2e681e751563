/*
 * Serves the simulated board's socket. BoardServer loads the document, listens and counts sessions
 * against kMaxConnections, and each accepted socket gets a BoardSession. A session appends
 * incoming bytes to mIn, and handleOne() takes one request at mInPos at a time: a capture
 * handover, a file packet, or a frame whose get or set payload goes to the shared document.
 * Replies go through reply(), which may delay them, into mOut. pump() writes them whole or in
 * chunkBytes slices and closes after an item marked closeAfter. Options can withhold, mislabel or
 * halve a get reply.
 */
#include "BoardServer.h"

#include "CaptureService.h"
#include "FileTransferPacket.h"
#include "JsonParser.h"
#include "ReplyCollector.h"
#include "SafeSave.h"
#include "ToolServerPacket.h"

#include "cJSON.h"
#include "cJSON_Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The largest get or patch request we take; a larger header closes the connection.
constexpr qint64 kMaxRequest = qint64(256) * 1024 * 1024;

void logLine(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

// ---- server ---------------------------------------------------------------------

BoardServer::BoardServer(const BoardOptions &options, QObject *parent)
    : QObject(parent), mOptions(options), mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &BoardServer::acceptConnections);
    // Out of file descriptors (or another accept failure): the server stops accepting;
    // it tries again a little later, when connections may have closed.
    connect(mServer, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        logLine(QStringLiteral("accept failed (%1); accepting again in %2 ms")
                    .arg(mServer->errorString()).arg(kAcceptRetryMs));
        mServer->pauseAccepting();
        QTimer::singleShot(kAcceptRetryMs, this, [this] { mServer->resumeAccepting(); });
    });
}

bool BoardServer::start(QString *error)
{
    // The document is loaded before listening, so a load failure leaves the server not listening
    // and no client ever meets an empty document.
    if (!mDocument.load(mOptions.iqFile, mOptions.scene, error))
        return false;
    if (!mServer->listen(mOptions.address, mOptions.port)) {
        *error = mServer->errorString();
        return false;
    }
    return true;
}

quint16 BoardServer::port() const
{
    // With port 0 in the options, this is the port the system picked.
    return mServer->serverPort();
}

void BoardServer::acceptConnections()
{
    // Drains every pending connection, because one newConnection signal may stand for several.
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        if (mSessions >= kMaxConnections) {
            logLine(QStringLiteral("%1:%2 refused: %3 connections are open already")
                        .arg(socket->peerAddress().toString()).arg(socket->peerPort()).arg(mSessions));
            // At the limit the socket is aborted at once, without sending anything.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        countSession(new BoardSession(socket, this));
    }
}

void BoardServer::countSession(QObject *session)
{
    ++mSessions;
    // The slot is freed when the object is destroyed, so a session and an object adopted by the
    // capture service both count until they are gone.
    connect(session, &QObject::destroyed, this, [this] { --mSessions; });
}

// ---- session --------------------------------------------------------------------

BoardSession::BoardSession(QTcpSocket *socket, BoardServer *server)
    : QObject(server), mSocket(socket), mServer(server)
{
    // The session owns its socket, so deleting the session deletes the socket too.
    socket->setParent(this);
    mPeer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    logLine(mPeer + QStringLiteral(" connected"));
    connect(socket, &QTcpSocket::readyRead, this, &BoardSession::readRequests);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        logLine(mPeer + QStringLiteral(" disconnected"));
        // Deferred deletion, since this runs inside a signal of the socket the session owns.
        deleteLater();
    });
}

void BoardSession::readRequests()
{
    if (!mSocket) // handed over to the capture service
        return;
    // A closing session discards further input so it does not pile up in mIn.
    if (mClosing) {
        mSocket->readAll();
        return;
    }
    mIn.append(mSocket->readAll());
    // A few requests per turn: a client that sends many at once does not keep the
    // others waiting; the rest are taken on the next turn of the event loop.
    int handled = 0;
    // The loop stops when handleOne() returns false: more bytes are needed, the connection was
    // refused, or it was handed over.
    while (mInPos < mIn.size() && handled < kRequestsPerTurn && handleOne()) {
        ++handled;
        // After the first handled request, the capture check in handleOne() no longer applies.
        mAnyRequest = true;
    }
    // Consumed bytes are removed once per turn, not once per request.
    if (mInPos > 0) {
        mIn.remove(0, int(mInPos));
        mInPos = 0;
    }
    // Another turn is scheduled only when the per-turn limit was hit and bytes remain.
    // mMoreScheduled keeps the timers from stacking.
    if (handled == kRequestsPerTurn && !mIn.isEmpty() && !mMoreScheduled) {
        mMoreScheduled = true;
        QTimer::singleShot(0, this, [this] {
            mMoreScheduled = false;
            readRequests();
        });
    }
}

bool BoardSession::handleOne()
{
    const char *p = mIn.constData() + mInPos;
    const qint64 left = mIn.size() - mInPos;

    // A connection whose first bytes begin a capture packet (its command family) speaks
    // the capture protocol from then on.
    if (!mAnyRequest && mInPos == 0 && mServer->captureService() && CaptureService::claims(p, left)) {
        handOverToCapture();
        return false;
    }

    // A file packet starts with its tag, a tool-server frame with the magic.
    const qint64 tagBytes = qMin<qint64>(left, FileTransferPacket::kTagSize);
    if (std::memcmp(p, FileTransferPacket::kTag, size_t(tagBytes)) == 0) {
        quint64 size = 0;
        // When no packet size can be read yet, handling stops until the next read.
        if (!FileTransferPacket::peekPacketSize(p, left, &size))
            return false;
        // A size below the packet overhead or above the largest file plus overhead is answered
        // with a failure status, and the connection then closes.
        if (size < quint64(FileTransferPacket::kOverhead)
            || size > quint64(FileTransferPacket::kMaxFileSize + FileTransferPacket::kOverhead)) {
            logLine(QStringLiteral("%1 SendFile with packet size %2 refused").arg(mPeer).arg(size));
            reply(FileTransferPacket::statusText(false, QStringLiteral("Packet size %1 refused.").arg(size)), true);
            mClosing = true;
            return false;
        }
        // Waits until the whole packet is buffered.
        if (quint64(left) < size)
            return false;
        handleFile(mIn.mid(int(mInPos), int(size)));
        mInPos += qint64(size);
        return true;
    }

    // The magic is checked before the header is complete, so garbage is refused on its first wrong
    // byte.
    if (!ToolServerPacket::magicMatches(p, left)) {
        refuse(QStringLiteral("wrong magic"));
        return false;
    }
    ToolServerPacket::Header header;
    // Header incomplete: wait for more bytes.
    if (!ToolServerPacket::readHeader(p, left, &header))
        return false;
    // In 64 bits: a payloadSize of 0xFFFFFFFF gives 4294967323, which is above kMaxRequest and is
    // refused without wrapping.
    const qint64 length = header.frameLength();
    // The payload is copied at payloadLength from inside the frame, so it may not exceed
    // payloadSize.
    if (length > kMaxRequest || header.payloadLength > header.payloadSize) {
        refuse(QStringLiteral("frame length %1 (payload length %2) refused").arg(length).arg(header.payloadLength));
        return false;
    }
    if (left < length)
        return false;
    // Bytes between payloadLength and payloadSize, and the trailer, are skipped along with the
    // frame.
    const QByteArray payload(p + ToolServerPacket::kHeaderSize, int(header.payloadLength));
    mInPos += length;
    switch (header.commandID) {
    case ToolServerPacket::kCommandGet:
        handleGet(payload);
        break;
    case ToolServerPacket::kCommandSet:
        handlePatch(payload);
        break;
    default:
        // An unknown command is still consumed, so the next request can be read.
        logLine(QStringLiteral("%1 unknown command %2, %3 bytes ignored").arg(mPeer).arg(header.commandID).arg(payload.size()));
    }
    return true;
}

void BoardSession::refuse(const QString &why)
{
    logLine(QStringLiteral("%1 %2: closing the connection").arg(mPeer, why));
    mClosing = true;
    // disconnectFromHost() lets bytes already written go out first.
    mSocket->disconnectFromHost();
}

void BoardSession::handOverToCapture()
{
    QTcpSocket *socket = mSocket;
    // Cuts all connections from the socket to this session, so the session neither reads it nor
    // deletes itself on disconnect.
    socket->disconnect(this);
    // Bytes after the last handled request go to the capture side with the socket.
    const QByteArray rest = mIn.mid(int(mInPos));
    mIn.clear();
    mInPos = 0;
    mClosing = true;
    // A pending readRequests() timer then finds no socket and returns.
    mSocket = nullptr;
    // The capture connection counts against the connection limit like any other.
    mServer->countSession(mServer->captureService()->adopt(socket, rest));
    deleteLater();
}

void BoardSession::handleGet(const QByteArray &payload)
{
    QByteArray answer;
    QStringList paths;
    QStringList missing;
    // Limit chosen so that answer plus the 28-byte overhead fits ReplyCollector::kMaxFrame.
    if (!mServer->document().answerGet(payload, &answer, &paths, &missing,
                                       ReplyCollector::kMaxFrame - ToolServerPacket::kHeaderSize - 4)) {
        logLine(QStringLiteral("%1 get: not an array of get operations (%2 bytes), no reply").arg(mPeer).arg(payload.size()));
        return;
    }
    logLine(QStringLiteral("%1 get %2").arg(mPeer, paths.join(QLatin1Char(' '))));
    for (const QString &path : missing)
        logLine(QStringLiteral("%1 get %2: no such node, value null").arg(mPeer, path));

    const BoardOptions &o = mServer->options();
    // Silent: the get is logged but never answered.
    if (o.silent)
        return;
    QByteArray frame = ToolServerPacket::frame(ToolServerPacket::kCommandGet, answer);
    if (o.lieLength) {
        // Both header words claim 1024 bytes more than the payload holds.
        const quint32 claimed = quint32(answer.size()) + 1024;
        qToLittleEndian<quint32>(claimed, frame.data() + 16);
        qToLittleEndian<quint32>(claimed, frame.data() + 20);
    }
    // Flips every bit of the first magic byte.
    if (o.badMagic)
        frame[0] = char(frame[0] ^ 0xFF);
    if (o.dropMidFrame) {
        // Sends the first half of the frame, then closes.
        reply(frame.left(frame.size() / 2), true);
        return;
    }
    reply(frame);
}

void BoardSession::handlePatch(const QByteArray &payload)
{
    // One line: what the program sent, operation by operation (the first few of a long patch).
    constexpr int kOpsLogged = 20;
    const QStringList ops = BoardDocument::describePatch(payload);
    QString line = QStringLiteral("%1 set %2 bytes").arg(mPeer).arg(payload.size());
    if (!ops.isEmpty())
        line += QStringLiteral(": ") + ops.mid(0, kOpsLogged).join(QStringLiteral(", "));
    if (ops.size() > kOpsLogged)
        line += QStringLiteral(" and %1 more").arg(ops.size() - kOpsLogged);
    logLine(line);
    QString error;
    // A set is never answered; a failure only reaches the log.
    if (!mServer->document().applyPatch(payload, &error))
        logLine(QStringLiteral("%1 set: %2").arg(mPeer, error));
}

void BoardSession::handleFile(const QByteArray &packet)
{
    FileTransferPacket::Parsed file;
    QString error;
    if (!FileTransferPacket::parse(packet, &file, &error)) {
        logLine(QStringLiteral("%1 SendFile %2 bytes: %3").arg(mPeer).arg(packet.size()).arg(error));
        reply(FileTransferPacket::statusText(false, error));
        return;
    }
    logLine(QStringLiteral("%1 SendFile %2 -> %3, %4 bytes").arg(mPeer, file.fileName, file.targetDir).arg(file.data.size()));
    QString path;
    // The file name must fit the status text, since a success reply carries it.
    if (!FileTransferPacket::fitsStatusText(file.fileName)) {
        error = QStringLiteral("File name can not be reported.");
    } else if (FileTransferPacket::targetPath(mServer->options().filesDir, file.targetDir, file.fileName, &path, &error)) {
        // Creates the target's directory before the write.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (SafeSave::write(path, file.data, false, &error)) {
            reply(FileTransferPacket::statusText(true, file.fileName));
            return;
        }
    }
    // Reached from three failures; error holds the reason from whichever step failed.
    logLine(QStringLiteral("%1 SendFile failed: %2").arg(mPeer, error));
    reply(FileTransferPacket::statusText(false, error));
}

void BoardSession::reply(const QByteArray &bytes, bool closeAfter)
{
    // The lambda holds its own copy of bytes, so the caller's array may go away before the delay
    // ends.
    const int delay = mServer->options().replyDelayMs;
    if (delay > 0)
        QTimer::singleShot(delay, this, [this, bytes, closeAfter] { enqueue(bytes, closeAfter); });
    else
        enqueue(bytes, closeAfter);
}

void BoardSession::enqueue(const QByteArray &bytes, bool closeAfter)
{
    Outgoing out;
    out.bytes = bytes;
    out.closeAfter = closeAfter;
    mOut.push_back(out);
    pump();
}

void BoardSession::pump()
{
    // Cleared on entry, so a later call can schedule the next slice.
    mPumpScheduled = false;
    const int chunk = mServer->options().chunkBytes;
    while (!mOut.empty()) {
        Outgoing &front = mOut.front();
        const qint64 left = front.bytes.size() - front.sent;
        // With chunkBytes 0 or below, each item is written whole in one call.
        const qint64 n = chunk > 0 ? qMin<qint64>(left, chunk) : left;
        if (n > 0)
            mSocket->write(front.bytes.constData() + front.sent, n);
        // Advances even when n is 0, so an empty item is popped at once.
        front.sent += n;
        if (front.sent >= front.bytes.size()) {
            const bool close = front.closeAfter;
            mOut.pop_front();
            if (close) {
                // Items queued behind a closing reply are dropped.
                mOut.clear();
                mClosing = true;
                mSocket->disconnectFromHost(); // after the bytes written so far
                return;
            }
        }
        // Without chunking, the loop goes on and writes every queued item in this call.
        if (chunk > 0 && !mOut.empty()) {
            // One slice per turn, so the peer sees them as separate segments.
            mSocket->flush();
            if (!mPumpScheduled) {
                mPumpScheduled = true;
                QTimer::singleShot(1, this, &BoardSession::pump);
            }
            return;
        }
    }
}
