#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One file sent to the board in one packet, all integers little-endian:
//
//   0   "SendFile"                 8   packetSize u64 = fileSize + 428
//   16  reservedA i32 = -1         20  reservedB i32 = -1
//   24  targetDirLength i32 = 256  28  targetDir, 256 bytes, NUL-padded UTF-8
//   284 fileNameLength i32 = 128   288 fileName, 128 bytes, NUL-padded UTF-8
//   416 fileSize u64               424 file bytes
//   424 + fileSize  MurmurHash2 of the file bytes, seed 0x61, u32
//
// The board answers each packet with a status text:
//   "##StatusMessage##FileTransfer##Success##<file name>##" or
//   "##StatusMessage##FileTransfer##Failed##<message>##".
namespace FileTransferPacket {

constexpr char kTag[] = "SendFile";
constexpr int kTagSize = 8;
constexpr int kHeaderSize = 424;
constexpr int kOverhead = 428; // header and hash
constexpr int kDirFieldSize = 256;
constexpr int kNameFieldSize = 128;
constexpr quint32 kHashSeed = 0x61;
// The hash takes a signed 32-bit length, so a file must stay below 2 GiB; one packet
// is held in memory on both sides, so we stop well below that.
constexpr qint64 kMaxFileSize = qint64(1) << 30;

// MurmurHash2, 32-bit form, over len bytes (a negative len counts as 0).
quint32 murmurHash2(const char *data, int len, quint32 seed);

// The packet for one file. False, with a reason, when the directory is longer than
// 256 UTF-8 bytes, the name longer than 128 UTF-8 bytes or empty, or the file larger
// than kMaxFileSize.
bool build(const QString &targetDir, const QString &fileName, const QByteArray &data, QByteArray *packet,
           QString *error = nullptr);

// The packet size from the first 16 bytes; false while fewer are there or when they do
// not begin with the tag.
bool peekPacketSize(const char *data, qint64 size, quint64 *packetSize);

struct Parsed
{
    QString targetDir; // up to the field's first NUL
    QString fileName;
    QByteArray data;
};

// Checks a whole received packet: tag, reserved words, field lengths, sizes agreeing
// with each other and with the bytes given (in 64 bits), the size cap and the hash.
bool parse(const QByteArray &packet, Parsed *out, QString *error = nullptr, qint64 maxFileSize = kMaxFileSize);

// Where the board stores a received file: root/dir/name. The directory is taken as
// relative to root (leading "/" dropped, "." and empty components skipped); a ".."
// component is refused, as is a name that is empty, "." or contains "/" or "..".
bool targetPath(const QString &root, const QString &dir, const QString &name, QString *path, QString *error = nullptr);

// The status text the board sends back. A text that could not be read back as one
// part (it contains "##" or ends with "#") has its '#' characters replaced by '_'.
QByteArray statusText(bool success, const QString &text);
// Whether text comes back unchanged from a status text.
bool fitsStatusText(const QString &text);

struct Status
{
    QString kind;   // "FileTransfer"
    QString result; // "Success", "Failed" or whatever the board sent
    QString text;   // the file name or the failure message
    bool success() const { return kind == QLatin1String("FileTransfer") && result == QLatin1String("Success"); }
};

// Split on "##" the text must give exactly six parts: "", "StatusMessage", kind,
// result, text, "". False ("Message format error.") otherwise.
bool parseStatus(const QByteArray &message, Status *out, QString *error = nullptr);

} // namespace FileTransferPacket
