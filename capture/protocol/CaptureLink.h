#pragma once

#include "AiqPacket.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QTcpSocket;

// Set to ask a running capture job or command to stop; every wait looks at it at least
// every CaptureTimeouts::kSliceMs.
using CaptureCancelFlag = std::shared_ptr<std::atomic<bool>>;

// One capture job's or command's connection to the board, used blocking on the thread
// that made it (the socket is created on that thread when connecting). Every wait has
// its limit in milliseconds (already scaled by the caller) and is cut into slices of
// at most CaptureTimeouts::kSliceMs that check the cancel flag.
class CaptureLink
{
public:
    enum Result { Ok, Timeout, Closed, Cancelled, Failed };

    explicit CaptureLink(CaptureCancelFlag cancel = nullptr);
    ~CaptureLink();
    CaptureLink(const CaptureLink &) = delete;
    CaptureLink &operator=(const CaptureLink &) = delete;

    // Connects to host (an address, or a name that is looked up) and port within
    // timeoutMs. A refused connection is reported as Failed.
    Result connectTo(const QString &host, quint16 port, int timeoutMs);
    bool isConnected() const;

    // Writes all bytes within timeoutMs.
    Result write(const QByteArray &bytes, int timeoutMs);
    // Writes a request packet; whatever the board sent since its last reply belongs to no
    // answer of this request and is dropped first.
    Result writePacket(const AIQ_Command_Packet_t &packet, int timeoutMs);

    // Waits up to timeoutMs for 72 whole bytes and reads them as a packet. A reply is
    // what one delivery brings: the bytes that came with the packet's 72 are dropped, so
    // that they are never read as the next reply. Fewer bytes in time are a Timeout
    // (Closed when the peer closed the connection first).
    Result readPacket(int timeoutMs, AIQ_Command_Packet_t *out);

    // Reads until at least size bytes arrived, handing every piece to sink as it
    // comes; a wait for the next piece lasts at most pieceMs and the whole read at most
    // overallMs. received is what arrived, including whatever was already there when the
    // last piece completed the size (so a peer that sends more is seen), until the overall
    // limit. A sink that returns false ends the read with Failed.
    // firedLimitMs (optional) tells which limit ended a Timeout: pieceMs or overallMs.
    using Sink = std::function<bool(const char *data, qint64 size)>;
    Result readStream(qint64 size, int pieceMs, qint64 overallMs, const Sink &sink, qint64 *received,
                      qint64 *firedLimitMs = nullptr);

    void close();
    bool cancelled() const;

    QTcpSocket *socket() const { return mSocket.get(); }

private:
    // Reads and drops what has arrived and is not read yet, without waiting (at most
    // kDropLimit bytes, so that a peer that never stops sending can not hold the caller).
    void dropPending();
    // Waits for readable data up to the given time; Ok when some arrived.
    Result waitReadable(qint64 ms);
    // The same on the descriptor itself (Ok also when the peer closed).
    Result waitDescriptor(qint64 ms);

    CaptureCancelFlag mCancel;
    std::unique_ptr<QTcpSocket> mSocket;
};
