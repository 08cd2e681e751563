#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The frame that carries every request to the board's tool server and every reply
// from it. All words are unsigned 32-bit little-endian:
//
//   0  magic 0x56FFAA5A    4  commandID    8  1    12  1
//   16 payload size n      20 payload length n      24  n payload bytes   24+n  4 zero bytes
//
// A frame is n + 28 bytes long.
namespace ToolServerPacket {

constexpr quint32 kMagic = 0x56FFAA5Au;
constexpr int kHeaderSize = 24;
constexpr int kFrameOverhead = 28;
constexpr quint32 kCommandSet = 0; // payload: a JSON Patch array
constexpr quint32 kCommandGet = 1; // payload: [{"op":"get","path":P}]

struct Header
{
    quint32 magic = 0;
    quint32 commandID = 0;
    quint32 fixedA = 0;
    quint32 fixedB = 0;
    quint32 payloadSize = 0;   // frames the packet: whole frame = payloadSize + 28
    quint32 payloadLength = 0; // number of payload bytes from offset 24

    // The whole frame's length as the header claims it, in 64 bits.
    qint64 frameLength() const { return qint64(payloadSize) + kFrameOverhead; }
};

// The frame for one request: header, payload, zero trailer.
QByteArray frame(quint32 commandID, const QByteArray &payload);

// True when the first min(size, 4) bytes agree with the magic's bytes, so a wrong
// magic is seen as soon as its first differing byte is there.
bool magicMatches(const char *data, qint64 size);

// Reads the six header words; false (out untouched) while fewer than 24 bytes are there.
bool readHeader(const char *data, qint64 size, Header *out);
bool readHeader(const QByteArray &bytes, Header *out);

// The get request for one path: [{"op":"get","path":P}], unformatted.
QByteArray getRequest(const QString &path);

// The payload of a complete frame: the payloadLength bytes from offset 24. False, with
// a reason, for a frame shorter than its header, a wrong magic, or a payload length
// that runs past the bytes given; in the last case payload holds what is there.
bool extractPayload(const QByteArray &frame, QByteArray *payload, QString *error = nullptr);

// What the log keeps of a payload: its length and at most its first kLogExcerpt bytes
// ("N bytes: <text>", with " ..." when cut), so that a large reply does not flood it.
constexpr int kLogExcerpt = 1024;
QString logExcerpt(const QByteArray &payload);

} // namespace ToolServerPacket
