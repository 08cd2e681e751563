/*
 * Builds the tool server's frames and takes received ones apart. frame() lays a payload behind the
 * six header words; readHeader(), magicMatches() and extractPayload() read them back. A reader
 * checks the magic on whatever bytes it has, then reads the header once 24 bytes are there, then
 * takes the payload from a complete frame. getRequest() builds the get payload with jsonString(),
 * and logExcerpt() shortens payloads for the log.
 */
#include "ToolServerPacket.h"

#include <QtEndian>

#include <cstring>

namespace ToolServerPacket {

namespace {

// Stores value in little-endian order whatever the host order; at needs four writable bytes.
void putWord(char *at, quint32 value)
{
    qToLittleEndian<quint32>(value, at);
}

quint32 word(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}

// JSON string literal of text, escaped the way cJSON prints strings.
QByteArray jsonString(const QByteArray &text)
{
    // Lookup for the two hex digits of a control byte: the high nibble, then the low nibble.
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    // Enough room for the quotes when nothing needs escaping; escapes only grow the array.
    out.reserve(text.size() + 2);
    out.append('"');
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (u < 0x20) {
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
    return out;
}

} // namespace

QByteArray frame(quint32 commandID, const QByteArray &payload)
{
    const int n = payload.size();
    // A 10-byte payload gives a 38-byte frame. The array starts zero-filled, so only the header
    // words and the payload are written.
    QByteArray out(n + kFrameOverhead, '\0');
    char *p = out.data();
    putWord(p, kMagic);
    putWord(p + 4, commandID);
    // Header words 8 and 12 are always 1.
    putWord(p + 8, 1);
    putWord(p + 12, 1);
    // Payload size and payload length both carry n.
    putWord(p + 16, quint32(n));
    putWord(p + 20, quint32(n));
    if (n > 0)
        std::memcpy(p + kHeaderSize, payload.constData(), size_t(n));
    // The trailer's four bytes are already zero.
    return out;
}

bool magicMatches(const char *data, qint64 size)
{
    char magic[4];
    putWord(magic, kMagic);
    // Only the bytes present are compared. With 2 bytes received, the first two magic bytes are
    // compared; with none the result is true, so an empty buffer is never refused.
    const qint64 n = qMin<qint64>(size, 4);
    return n <= 0 || std::memcmp(data, magic, size_t(n)) == 0;
}

bool readHeader(const char *data, qint64 size, Header *out)
{
    if (!data || size < kHeaderSize)
        return false;
    out->magic = word(data);
    out->commandID = word(data + 4);
    out->fixedA = word(data + 8);
    out->fixedB = word(data + 12);
    out->payloadSize = word(data + 16);
    out->payloadLength = word(data + 20);
    return true;
}

bool readHeader(const QByteArray &bytes, Header *out)
{
    return readHeader(bytes.constData(), bytes.size(), out);
}

QByteArray getRequest(const QString &path)
{
    // Same text as cJSON's unformatted print of the object, put into "[%s]".
    return QByteArray("[{\"op\":\"get\",\"path\":") + jsonString(path.toUtf8()) + QByteArray("}]");
}

bool extractPayload(const QByteArray &frame, QByteArray *payload, QString *error)
{
    Header h;
    if (!readHeader(frame, &h)) {
        if (error)
            *error = QStringLiteral("Frame of %1 bytes is shorter than its header.").arg(frame.size());
        return false;
    }
    if (h.magic != kMagic) {
        if (error)
            *error = QStringLiteral("Wrong magic 0x%1.").arg(h.magic, 8, 16, QLatin1Char('0'));
        return false;
    }
    // Kept in 64 bits, so a payloadLength near 2^32 is compared without wrapping.
    const qint64 available = qint64(frame.size()) - kHeaderSize;
    const qint64 wanted = qint64(h.payloadLength);
    *payload = frame.mid(kHeaderSize, int(qMin(available, wanted)));
    if (wanted > available) {
        if (error)
            *error = QStringLiteral("Payload length %1 runs past the %2 bytes received.").arg(wanted).arg(available);
        return false;
    }
    return true;
}

QString logExcerpt(const QByteArray &payload)
{
    const bool cut = payload.size() > kLogExcerpt;
    return QStringLiteral("%1 bytes: %2%3")
        .arg(payload.size())
        .arg(QString::fromUtf8(payload.constData(), cut ? kLogExcerpt : payload.size()))
        .arg(cut ? QStringLiteral(" ...") : QString());
}

} // namespace ToolServerPacket
