/*
 * Builds and checks the single-packet file-transfer format, and the status texts that answer it.
 * build fills a zeroed 424-byte header at fixed offsets, then appends the file bytes and a
 * MurmurHash2 trailer. A receiver can use peekPacketSize on the first 16 bytes to learn how much
 * to collect. parse then checks every header field, the size agreement and the hash before it
 * hands out the names and the data. targetPath turns the received directory and name into a path
 * under a root, and statusText and parseStatus produce and split the "##"-delimited reply.
 */
#include "FileTransferPacket.h"

#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace FileTransferPacket {

namespace {

constexpr int kPacketSizeAt = 8;
constexpr int kReservedAAt = 16;
constexpr int kReservedBAt = 20;
constexpr int kDirLengthAt = 24;
constexpr int kDirAt = 28;
constexpr int kNameLengthAt = 284;
constexpr int kNameAt = 288;
constexpr int kFileSizeAt = 416;

// The error output is optional, and a null pointer skips the message.
void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// UTF-8 text of a NUL-padded field: up to the first NUL, or the whole field.
QString fieldText(const char *field, int size)
{
    // The search is bounded by size. A field with no NUL, such as a 128-byte name, is taken whole.
    const void *nul = std::memchr(field, '\0', size_t(size));
    const int n = nul ? int(static_cast<const char *>(nul) - field) : size;
    return QString::fromUtf8(field, n);
}

} // namespace

// This is the 32-bit MurmurHash2. Words are read as little-endian whatever the host order is, so
// both ends compute the same value.
quint32 murmurHash2(const char *data, int len, quint32 seed)
{
    const quint32 m = 0x5bd1e995u;
    const int r = 24;
    // Null data or a negative len hashes as empty input: h becomes seed ^ 0, then goes through the
    // final mix.
    if (len < 0 || !data)
        len = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    quint32 h = seed ^ quint32(len);
    while (len >= 4) {
        quint32 k = qFromLittleEndian<quint32>(p);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        p += 4;
        len -= 4;
    }
    // The trailing 1 to 3 bytes are mixed in through the fall-through cases. With len 0 this
    // switch does nothing.
    switch (len) {
    case 3:
        h ^= quint32(p[2]) << 16;
        Q_FALLTHROUGH();
    case 2:
        h ^= quint32(p[1]) << 8;
        Q_FALLTHROUGH();
    case 1:
        h ^= quint32(p[0]);
        h *= m;
    }
    // The final mix spreads each input bit over the whole result.
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

bool build(const QString &targetDir, const QString &fileName, const QByteArray &data, QByteArray *packet,
           QString *error)
{
    const QByteArray dir = targetDir.toUtf8();
    const QByteArray name = fileName.toUtf8();
    // The limits count UTF-8 bytes, not characters. A directory of exactly 256 bytes fills its
    // field with no NUL.
    if (dir.size() > kDirFieldSize) {
        setError(error, QStringLiteral("Target dir path too long. (>256)"));
        return false;
    }
    // An empty directory is accepted, but an empty name is not.
    if (name.isEmpty() || name.size() > kNameFieldSize) {
        setError(error, name.isEmpty() ? QStringLiteral("File name is empty.")
                                       : QStringLiteral("File name too long. (>128)"));
        return false;
    }
    // This cap keeps int(fileSize) valid for murmurHash2 and the QByteArray sizes below.
    if (data.size() > kMaxFileSize) {
        setError(error, QStringLiteral("File of %1 bytes is too large.").arg(data.size()));
        return false;
    }
    const qint64 fileSize = data.size();
    // Example: a 1000-byte file gives total 1428, with the data at 424 and the hash at 1424.
    const qint64 total = fileSize + kOverhead;
    // The zero initialization is what NUL-pads the dir and name fields after the memcpy calls.
    char header[kHeaderSize] = {};
    std::memcpy(header, kTag, kTagSize);
    qToLittleEndian<quint64>(quint64(total), header + kPacketSizeAt);
    qToLittleEndian<qint32>(-1, header + kReservedAAt);
    qToLittleEndian<qint32>(-1, header + kReservedBAt);
    // The length words hold the field sizes (256 and 128), not the text lengths. parse requires
    // exactly these values.
    qToLittleEndian<qint32>(kDirFieldSize, header + kDirLengthAt);
    std::memcpy(header + kDirAt, dir.constData(), size_t(dir.size()));
    qToLittleEndian<qint32>(kNameFieldSize, header + kNameLengthAt);
    std::memcpy(header + kNameAt, name.constData(), size_t(name.size()));
    qToLittleEndian<quint64>(quint64(fileSize), header + kFileSizeAt);
    char hash[4];
    qToLittleEndian<quint32>(murmurHash2(data.constData(), int(fileSize), kHashSeed), hash);
    QByteArray out;
    out.reserve(int(total));
    out.append(header, kHeaderSize);
    out.append(data);
    out.append(hash, 4);
    *packet = out;
    return true;
}

bool peekPacketSize(const char *data, qint64 size, quint64 *packetSize)
{
    // At least 16 bytes are needed: the 8-byte tag and the u64 size. The size is returned
    // unchecked, and parse validates it later.
    if (!data || size < kPacketSizeAt + 8 || std::memcmp(data, kTag, kTagSize) != 0)
        return false;
    *packetSize = qFromLittleEndian<quint64>(data + kPacketSizeAt);
    return true;
}

bool parse(const QByteArray &packet, Parsed *out, QString *error, qint64 maxFileSize)
{
    const qint64 size = packet.size();
    const char *p = packet.constData();
    // Fewer than 428 bytes cannot hold the header and the hash, even for an empty file.
    if (size < kOverhead) {
        setError(error, QStringLiteral("Packet of %1 bytes is shorter than %2 bytes.").arg(size).arg(kOverhead));
        return false;
    }
    if (std::memcmp(p, kTag, kTagSize) != 0) {
        setError(error, QStringLiteral("Packet does not begin with \"SendFile\"."));
        return false;
    }
    const quint64 packetSize = qFromLittleEndian<quint64>(p + kPacketSizeAt);
    // The declared size must equal the bytes given exactly, so trailing bytes are refused.
    if (packetSize != quint64(size)) {
        setError(error, QStringLiteral("Packet size field %1 does not match the %2 bytes received.").arg(packetSize).arg(size));
        return false;
    }
    if (qFromLittleEndian<qint32>(p + kReservedAAt) != -1 || qFromLittleEndian<qint32>(p + kReservedBAt) != -1) {
        setError(error, QStringLiteral("Reserved words are not -1."));
        return false;
    }
    const qint32 dirLength = qFromLittleEndian<qint32>(p + kDirLengthAt);
    const qint32 nameLength = qFromLittleEndian<qint32>(p + kNameLengthAt);
    if (dirLength != kDirFieldSize || nameLength != kNameFieldSize) {
        setError(error, QStringLiteral("Field lengths %1 and %2 are not 256 and 128.").arg(dirLength).arg(nameLength));
        return false;
    }
    const quint64 fileSize = qFromLittleEndian<quint64>(p + kFileSizeAt);
    // The cap is checked before the addition and the int conversion, so neither can overflow.
    if (fileSize > quint64(maxFileSize)) {
        setError(error, QStringLiteral("File size %1 is larger than the limit of %2 bytes.").arg(fileSize).arg(maxFileSize));
        return false;
    }
    // fileSize is at most maxFileSize here, so the sum cannot wrap.
    if (fileSize + kOverhead != packetSize) {
        setError(error, QStringLiteral("File size %1 does not agree with packet size %2.").arg(fileSize).arg(packetSize));
        return false;
    }
    // With the default cap, n fits an int.
    const int n = int(fileSize);
    // Since fileSize + 428 equals size, the hash sits at size - 4.
    const quint32 hash = qFromLittleEndian<quint32>(p + kHeaderSize + n);
    const quint32 computed = murmurHash2(p + kHeaderSize, n, kHashSeed);
    if (hash != computed) {
        setError(error, QStringLiteral("Hash mismatch: packet %1, data %2.")
                            .arg(hash, 8, 16, QLatin1Char('0'))
                            .arg(computed, 8, 16, QLatin1Char('0')));
        return false;
    }
    out->targetDir = fieldText(p + kDirAt, kDirFieldSize);
    out->fileName = fieldText(p + kNameAt, kNameFieldSize);
    // Only the file bytes are taken, without the header or the hash.
    out->data = packet.mid(kHeaderSize, n);
    return true;
}

bool targetPath(const QString &root, const QString &dir, const QString &name, QString *path, QString *error)
{
    // Any name containing "..", such as "a..b", is refused, not just the component "..".
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1String(".."))) {
        setError(error, QStringLiteral("File name refused: %1").arg(name));
        return false;
    }
    QStringList parts;
    // Example: dir "/a/./b//c" keeps a, b and c. With an empty root, the path becomes
    // "./a/b/c/name".
    const QStringList components = dir.split(QLatin1Char('/'));
    for (const QString &c : components) {
        if (c.isEmpty() || c == QLatin1String("."))
            continue;
        if (c == QLatin1String("..")) {
            setError(error, QStringLiteral("Target directory refused: %1").arg(dir));
            return false;
        }
        parts.append(c);
    }
    parts.prepend(root.isEmpty() ? QStringLiteral(".") : root);
    parts.append(name);
    *path = parts.join(QLatin1Char('/'));
    return true;
}

bool fitsStatusText(const QString &text)
{
    // A "##" inside the text would split it into extra parts. A trailing '#' would merge with the
    // closing "##": "a#" ends as "a###", which splits into "a" and "#", and parseStatus then
    // refuses it because the last part is not empty.
    return !text.contains(QLatin1String("##")) && !text.endsWith(QLatin1Char('#'));
}

QByteArray statusText(bool success, const QString &text)
{
    QString safe = text;
    if (!fitsStatusText(safe))
        safe.replace(QLatin1Char('#'), QLatin1Char('_'));
    return QByteArray("##StatusMessage##FileTransfer##") + (success ? "Success" : "Failed") + "##" + safe.toUtf8() + "##";
}

bool parseStatus(const QByteArray &message, Status *out, QString *error)
{
    // Example: "##StatusMessage##FileTransfer##Success##x.bin##" splits into "", "StatusMessage",
    // "FileTransfer", "Success", "x.bin" and "".
    const QStringList parts = QString::fromUtf8(message).split(QStringLiteral("##"));
    if (parts.size() != 6 || !parts[0].isEmpty() || parts[1] != QLatin1String("StatusMessage") || !parts[5].isEmpty()) {
        setError(error, QStringLiteral("Message format error."));
        return false;
    }
    // kind and result are taken as sent. Only Status::success() compares them.
    out->kind = parts[2];
    out->result = parts[3];
    out->text = parts[4];
    return true;
}

} // namespace FileTransferPacket
