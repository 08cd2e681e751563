/*
 * Wraps one blocking TCP connection to the board and cuts every wait into slices, so the cancel
 * flag is checked between them. connectTo runs a non-blocking connect of its own, polled in
 * slices, and only then hands the descriptor to a QTcpSocket. Packet replies are read whole, and
 * whatever arrived with them is dropped, as is anything still unread before a new request.
 * readStream first empties the socket's own buffer, then reads the descriptor directly in 1 MiB
 * blocks handed to the sink.
 */
#include "CaptureLink.h"

#include "CaptureTimeouts.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr qint64 kReadBlock = qint64(1) * 1024 * 1024;
// The most that one drop of unread bytes reads.
constexpr qint64 kDropLimit = qint64(1) * 1024 * 1024;

int sliceOf(const QDeadlineTimer &deadline)
{
    // remainingTime is 0 once the deadline has expired. The lower bound of 1 keeps poll from
    // returning at once in a busy loop, and the upper bound keeps each wait short enough for the
    // cancel check.
    return int(qBound<qint64>(1, deadline.remainingTime(), CaptureTimeouts::kSliceMs));
}

QHostAddress resolve(const QString &host)
{
    QHostAddress address;
    // A literal address needs no lookup; otherwise the first IPv4 or IPv6 result is used, and a
    // null address makes connectTo fail.
    if (address.setAddress(host))
        return address;
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress &a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol || a.protocol() == QAbstractSocket::IPv6Protocol)
            return a;
    return QHostAddress();
}

} // namespace

CaptureLink::CaptureLink(CaptureCancelFlag cancel) : mCancel(std::move(cancel)) {}

CaptureLink::~CaptureLink()
{
    close();
}

bool CaptureLink::cancelled() const
{
    return mCancel && mCancel->load();
}

bool CaptureLink::isConnected() const
{
    return mSocket && mSocket->state() == QAbstractSocket::ConnectedState;
}

CaptureLink::Result CaptureLink::connectTo(const QString &host, quint16 port, int timeoutMs)
{
    close();
    // The deadline starts before the lookup, so lookup time counts against timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    const QHostAddress address = resolve(host);
    if (address.isNull())
        return Failed;

    // A connect of our own, so that the wait can be cut into slices that look at the
    // cancel flag; the connected descriptor is then handed to the Qt socket.
    sockaddr_storage storage = {};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Failed;
    // Closes the descriptor on every failure before the socket takes ownership of it.
    auto fail = [fd](Result r) {
        ::close(fd);
        return r;
    };
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0) {
        if (errno != EINPROGRESS)
            return fail(Failed);
        for (;;) {
            if (cancelled())
                return fail(Cancelled);
            if (deadline.hasExpired())
                return fail(Timeout);
            pollfd p = {fd, POLLOUT, 0};
            // POLLOUT marks the end of the connect attempt, successful or not; EINTR just retries.
            const int n = ::poll(&p, 1, sliceOf(deadline));
            if (n < 0 && errno != EINTR)
                return fail(Failed);
            if (n > 0)
                break;
        }
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR holds the real outcome, so a refused connection is caught here as Failed.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return fail(Failed);
    }
    mSocket = std::make_unique<QTcpSocket>();
    // On success the socket owns the descriptor; if it refuses it, the descriptor is closed by
    // hand.
    if (!mSocket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        mSocket.reset();
        return fail(Failed);
    }
    return Ok;
}

CaptureLink::Result CaptureLink::write(const QByteArray &bytes, int timeoutMs)
{
    if (!isConnected())
        return Closed;
    if (mSocket->write(bytes) != bytes.size())
        return Closed;
    const QDeadlineTimer deadline(timeoutMs);
    while (mSocket->bytesToWrite() > 0) {
        if (cancelled())
            return Cancelled;
        if (deadline.hasExpired())
            return Timeout;
        // A slice that only times out keeps the loop going; any other error ends the write as
        // Closed.
        if (!mSocket->waitForBytesWritten(sliceOf(deadline))
            && mSocket->error() != QAbstractSocket::SocketTimeoutError)
            return Closed;
    }
    return Ok;
}

CaptureLink::Result CaptureLink::writePacket(const AIQ_Command_Packet_t &packet, int timeoutMs)
{
    // Clearing first means a late reply to an earlier request can't be taken as this request's
    // answer.
    dropPending();
    return write(AiqPacket::encode(packet), timeoutMs);
}

void CaptureLink::dropPending()
{
    if (!mSocket)
        return;
    qint64 dropped = 0;
    char block[4096];
    // Two phases share the kDropLimit budget: first the bytes already in the Qt buffer, then
    // whatever the kernel holds, read with MSG_DONTWAIT so nothing blocks.
    while (dropped < kDropLimit && mSocket->bytesAvailable() > 0) {
        const qint64 n = mSocket->read(block, qint64(sizeof block));
        if (n <= 0)
            break;
        dropped += n;
    }
    const int fd = int(mSocket->socketDescriptor());
    if (fd < 0)
        return;
    while (dropped < kDropLimit) {
        const qint64 n = qint64(::recv(fd, block, sizeof block, MSG_DONTWAIT));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // nothing more now, or closed: the next read tells
        dropped += n;
    }
}

CaptureLink::Result CaptureLink::waitReadable(qint64 ms)
{
    if (!mSocket)
        return Closed;
    const QDeadlineTimer deadline(ms);
    for (;;) {
        // Buffered data is checked before the cancel flag and the state, so bytes that already
        // arrived are returned even after a cancel or a close.
        if (mSocket->bytesAvailable() > 0)
            return Ok;
        if (cancelled())
            return Cancelled;
        if (mSocket->state() != QAbstractSocket::ConnectedState)
            return Closed;
        if (deadline.hasExpired())
            return Timeout;
        // A slice that ends with data, or with a plain timeout, loops again; only another error
        // with nothing buffered means Closed.
        if (!mSocket->waitForReadyRead(sliceOf(deadline)) && mSocket->bytesAvailable() == 0
            && mSocket->error() != QAbstractSocket::SocketTimeoutError)
            return Closed;
    }
}

CaptureLink::Result CaptureLink::readPacket(int timeoutMs, AIQ_Command_Packet_t *out)
{
    if (!mSocket)
        return Closed;
    const QDeadlineTimer deadline(timeoutMs);
    char packet[AiqPacket::kPacketSize];
    qint64 have = 0;
    for (;;) {
        const qint64 n = mSocket->read(packet + have, AiqPacket::kPacketSize - have);
        if (n > 0)
            have += n;
        if (have == AiqPacket::kPacketSize) {
            AiqPacket::decode(packet, have, out);
            dropPending(); // the rest of this delivery
            return Ok;
        }
        // Each wait gets only what remains of the single deadline, clamped at 0, so an expired
        // deadline yields Timeout.
        const Result r = waitReadable(qMax<qint64>(0, deadline.remainingTime()));
        if (r != Ok)
            return r;
    }
}

CaptureLink::Result CaptureLink::waitDescriptor(qint64 ms)
{
    // Dereferences mSocket, so callers must have checked it, as readStream does.
    const int fd = int(mSocket->socketDescriptor());
    const QDeadlineTimer deadline(ms);
    for (;;) {
        if (cancelled())
            return Cancelled;
        if (deadline.hasExpired())
            return Timeout;
        pollfd p = {fd, POLLIN, 0};
        const int n = ::poll(&p, 1, sliceOf(deadline));
        // POLLIN is also raised at end of stream, so a closed peer shows up as recv returning 0.
        if (n > 0)
            return Ok; // readable, or closed: the read tells
        if (n < 0 && errno != EINTR)
            return Closed;
    }
}

CaptureLink::Result CaptureLink::readStream(qint64 size, int pieceMs, qint64 overallMs, const Sink &sink,
                                            qint64 *received, qint64 *firedLimitMs)
{
    *received = 0;
    if (!mSocket)
        return Closed;
    const QDeadlineTimer overall(overallMs);
    // What the Qt socket already holds is taken first; after that the stream is read
    // straight from the descriptor, with no second buffer between the kernel and the sink.
    std::vector<char> buffer(static_cast<size_t>(kReadBlock));
    const int fd = int(mSocket->socketDescriptor());
    while (*received < size) {
        qint64 n = 0;
        // Bytes already in the Qt buffer would not wake poll on the descriptor, so they are
        // drained before any wait.
        if (mSocket->bytesAvailable() > 0) {
            n = mSocket->read(buffer.data(), qMin<qint64>(mSocket->bytesAvailable(), qint64(buffer.size())));
        } else {
            const qint64 left = qMax<qint64>(0, overall.remainingTime());
            // Waits the shorter of pieceMs and the overall time left, and remembers which so
            // firedLimitMs can name it: with pieceMs 5000 and 3000 ms left, the wait is 3000 and
            // overallMs is reported.
            const bool overallFirst = left < pieceMs;
            Result r = waitDescriptor(overallFirst ? left : pieceMs);
            if (r == Ok) {
                n = ::recv(fd, buffer.data(), buffer.size(), 0);
                // A wake-up with nothing to read retries; 0 means the peer closed, and any other
                // error also ends the read as Closed.
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    continue;
                if (n <= 0)
                    r = Closed;
            }
            if (r != Ok) {
                if (firedLimitMs)
                    *firedLimitMs = overallFirst ? overallMs : pieceMs;
                return r;
            }
        }
        if (n <= 0)
            continue;
        *received += n;
        // The sink gets the whole block, which can run past size; trimming to the announced length
        // is left to the sink.
        if (!sink(buffer.data(), n))
            return Failed;
    }
    // Whatever else is there already belongs to no frame: it is counted, so that the
    // caller sees a stream longer than announced. A peer that never stops sending is
    // still bound by the cancel flag and the overall limit.
    for (;;) {
        if (cancelled())
            return Cancelled;
        if (overall.hasExpired())
            break;
        // Only data already present is read: MSG_DONTWAIT returns at once when the kernel holds
        // nothing, and that ends the loop.
        qint64 n = mSocket->bytesAvailable() > 0 ? mSocket->read(buffer.data(), qint64(buffer.size()))
                                                 : qint64(::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT));
        if (n <= 0)
            break;
        *received += n;
        if (!sink(buffer.data(), n))
            return Failed;
    }
    return Ok;
}

void CaptureLink::close()
{
    if (!mSocket)
        return;
    // abort drops any unwritten bytes and closes at once; reset destroys the socket, so close can
    // run repeatedly and the destructor calls it.
    mSocket->abort();
    mSocket.reset();
}
