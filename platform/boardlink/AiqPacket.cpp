/*
 * Serializes the 72-byte capture-protocol packet to and from bytes, and packs the parameter blocks
 * that its payload carries. makePacket fills the text fields through setText, copies at most 48
 * payload bytes, sets datLen to match and seals the checksum. encode writes each field
 * little-endian at a fixed offset, and decode reads the fields back without checking the checksum.
 * verifyChecksum does that check separately, using the packet's own datLen. The block readers and
 * writers work on the payload array at a given offset, using the same little-endian helpers.
 */
#include "AiqPacket.h"

#include <cstring>

namespace AiqPacket {

void setText(char (&field)[8], const char *text)
{
    std::memset(field, 0, sizeof field);
    if (!text)
        return;
    // A text of 8 or more bytes fills the field and leaves no NUL, so readers must stop at 8. For
    // example, "ISP_OFF" takes 7 bytes plus one NUL.
    const size_t n = qMin<size_t>(std::strlen(text), sizeof field);
    std::memcpy(field, text, n);
}

QByteArray fieldText(const char (&field)[8])
{
    int n = 0;
    // The bound of 8 is needed because a full field has no terminator.
    while (n < 8 && field[n] != 0)
        ++n;
    return QByteArray(field, n);
}

quint16 byteSum(const char *data, qint64 size, quint16 start)
{
    // Eight bytes at a time: the bytes of a word are added pairwise into four 16-bit
    // lanes, which hold at most 2 x 255 per word, so 128 words fit before the lanes are
    // folded into the total.
    const auto *p = reinterpret_cast<const quint8 *>(data);
    quint64 total = start;
    constexpr quint64 kLow = 0x00FF00FF00FF00FFull;
    // Example: with size 1030, the first pass takes 128 words (1024 bytes), and the byte loop
    // below adds the remaining 6 bytes.
    while (size >= 8) {
        quint64 lanes = 0;
        const qint64 words = qMin<qint64>(size / 8, 128);
        for (qint64 i = 0; i < words; ++i) {
            quint64 w;
            std::memcpy(&w, p + 8 * i, 8);
            lanes += (w & kLow) + ((w >> 8) & kLow);
        }
        // Folds the four lanes into the 64-bit total. Only the final mask reduces modulo 65536, so
        // the lane sums never need masking here.
        total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
        p += 8 * words;
        size -= 8 * words;
    }
    while (size-- > 0)
        total += *p++;
    // Because start is added before the mask, sums chain: byteSum of b with start byteSum(a)
    // equals the sum over a followed by b, modulo 65536.
    return quint16(total & 0xFFFF);
}

quint16 payloadSum(const AIQ_Command_Packet_t &packet)
{
    // The clamp keeps a corrupt datLen above 48 from reading past dat. verifyChecksum rejects such
    // a packet instead of clamping.
    const int n = qMin<int>(packet.datLen, kDatSize);
    return byteSum(reinterpret_cast<const char *>(packet.dat), n);
}

void seal(AIQ_Command_Packet_t *packet)
{
    packet->checksum = payloadSum(*packet);
}

AIQ_Command_Packet_t makePacket(const char *id, quint16 cmdType, quint16 cmdId, const char *version,
                                const QByteArray &dat)
{
    // The default member initializers zero every field, so bytes this call does not set stay zero.
    AIQ_Command_Packet_t p;
    setText(p.id, id);
    p.cmdType = cmdType;
    p.cmdId = cmdId;
    setText(p.version, version);
    // Payload beyond 48 bytes is dropped. datLen records the copied count, so the checksum covers
    // exactly what was kept.
    const int n = qMin(dat.size(), kDatSize);
    std::memcpy(p.dat, dat.constData(), size_t(n));
    p.datLen = quint16(n);
    // The checksum is computed last because it depends on both dat and datLen.
    seal(&p);
    return p;
}

quint16 readU16(const quint8 *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 readU32(const quint8 *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void writeU16(quint8 *p, quint16 v)
{
    p[0] = quint8(v & 0xFF);
    p[1] = quint8(v >> 8);
}

void writeU32(quint8 *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = quint8((v >> (8 * i)) & 0xFF);
}

// out72 needs room for 72 bytes. All 48 dat bytes are written, whatever datLen says.
void encode(const AIQ_Command_Packet_t &packet, char *out72)
{
    auto *o = reinterpret_cast<quint8 *>(out72);
    std::memcpy(o, packet.id, 8);
    writeU16(o + 8, packet.cmdType);
    writeU16(o + 10, packet.cmdId);
    std::memcpy(o + 12, packet.version, 8);
    writeU16(o + 20, packet.datLen);
    std::memcpy(o + 22, packet.dat, kDatSize);
    writeU16(o + 70, packet.checksum);
}

QByteArray encode(const AIQ_Command_Packet_t &packet)
{
    QByteArray out(kPacketSize, '\0');
    encode(packet, out.data());
    return out;
}

// Bytes past the first 72 are ignored. The packet is built in a local and assigned only on
// success, and its checksum is not verified here.
bool decode(const char *data, qint64 size, AIQ_Command_Packet_t *out)
{
    if (!data || size < kPacketSize)
        return false;
    const auto *b = reinterpret_cast<const quint8 *>(data);
    AIQ_Command_Packet_t p;
    std::memcpy(p.id, b, 8);
    p.cmdType = readU16(b + 8);
    p.cmdId = readU16(b + 10);
    std::memcpy(p.version, b + 12, 8);
    p.datLen = readU16(b + 20);
    std::memcpy(p.dat, b + 22, kDatSize);
    p.checksum = readU16(b + 70);
    *out = p;
    return true;
}

bool decode(const QByteArray &bytes, AIQ_Command_Packet_t *out)
{
    return decode(bytes.constData(), bytes.size(), out);
}

// The layout is status at 0, four u32 values at 1, 5, 9 and 13, and the flag at 17, which makes 18
// bytes. At the default offset 1 the block ends at dat[18].
void writeSensorParam(const AIQ_Sensor_Param_t &block, quint8 *dat, int offset)
{
    quint8 *p = dat + offset;
    p[0] = block.status;
    writeU32(p + 1, block.timing1);
    writeU32(p + 5, block.timing2);
    writeU32(p + 9, block.timing3);
    writeU32(p + 13, block.bitDepth);
    p[17] = block.needsSampleFix;
}

AIQ_Sensor_Param_t readSensorParam(const quint8 *dat, int offset)
{
    const quint8 *p = dat + offset;
    AIQ_Sensor_Param_t b;
    b.status = p[0];
    b.timing1 = readU32(p + 1);
    b.timing2 = readU32(p + 5);
    b.timing3 = readU32(p + 9);
    b.bitDepth = readU32(p + 13);
    b.needsSampleFix = p[17];
    return b;
}

// The 20 bytes hold the signed register values as two's-complement bit patterns. For example, -1
// is written as FF FF FF FF and read back as -1 by the qint32 cast.
void writeCaptureParam(const AIQ_Capture_Param_t &block, quint8 *dat, int offset)
{
    quint8 *p = dat + offset;
    writeU32(p, quint32(block.gainReg));
    writeU32(p + 4, quint32(block.exposureReg));
    p[8] = block.conversionGainMode;
    p[9] = block.bitDepth;
    p[10] = block.frameCount;
    p[11] = block.multiFrame;
    writeU32(p + 12, block.timing3);
    writeU32(p + 16, block.vcmPosition);
}

AIQ_Capture_Param_t readCaptureParam(const quint8 *dat, int offset)
{
    const quint8 *p = dat + offset;
    AIQ_Capture_Param_t b;
    b.gainReg = qint32(readU32(p));
    b.exposureReg = qint32(readU32(p + 4));
    b.conversionGainMode = p[8];
    b.bitDepth = p[9];
    b.frameCount = p[10];
    b.multiFrame = p[11];
    b.timing3 = readU32(p + 12);
    b.vcmPosition = readU32(p + 16);
    return b;
}

// Width and height are u16 and format is one byte, 5 bytes in all. There is no status byte.
void writeYuvParam(const AIQ_Yuv_Param_t &block, quint8 *dat, int offset)
{
    quint8 *p = dat + offset;
    writeU16(p, block.width);
    writeU16(p + 2, block.height);
    p[4] = block.format;
}

AIQ_Yuv_Param_t readYuvParam(const quint8 *dat, int offset)
{
    const quint8 *p = dat + offset;
    AIQ_Yuv_Param_t b;
    b.width = readU16(p);
    b.height = readU16(p + 2);
    b.format = p[4];
    return b;
}

} // namespace AiqPacket

bool verifyChecksum(const AIQ_Command_Packet_t &packet)
{
    // An oversized datLen is a failure here, unlike payloadSum, which clamps it to 48.
    if (packet.datLen > AiqPacket::kDatSize)
        return false;
    return AiqPacket::payloadSum(packet) == packet.checksum;
}
