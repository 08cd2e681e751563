/*
 * Turns the fixed-size fields of a container's information blocks into display strings, and turns
 * a register dump block into address-prefixed hex lines. registerDump asks for the block's length,
 * reads the whole block, takes the start address from the matching register head and passes both
 * to registerLines.
 */
#include "BlockText.h"

#include <cstring>
#include <new>

namespace BlockText {

namespace {

QString g6(float value)
{
    // Six significant digits: 0.0123456789f shows as "0.0123457".
    return QString::number(double(value), 'g', 6);
}

QString reg(u16 value)
{
    // The 16-bit value is zero-padded to eight hex digits: 0x1A gives "0000001A".
    return QString::asprintf("%08X", unsigned(value));
}

} // namespace

QString versionText(u16 version)
{
    return QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF);
}

QString fixedText(const char *text, int size)
{
    // Stops at the first NUL within size bytes, or takes all size bytes when there is none.
    const void *nul = std::memchr(text, 0, size_t(size));
    const int length = nul ? int(static_cast<const char *>(nul) - text) : size;
    return QString::fromUtf8(text, length);
}

QStringList frameInfoRows(const FrameInfo &info)
{
    QStringList rows;
    rows << versionText(info.version) << QString::number(info.frameNumber) << g6(info.normalExposure)
         << g6(info.normalGain) << reg(info.normalExposureReg) << reg(info.normalGainReg);
    // Each HDR entry adds four rows: exposure, gain, exposure register, gain register.
    for (const HdrExposure &h : info.hdr)
        rows << g6(h.exposure) << g6(h.gain) << reg(h.exposureReg) << reg(h.gainReg);
    rows << g6(info.awbRGain) << g6(info.awbBGain);
    return rows;
}

QStringList rawFormatRows(const RawHeader &header, const RawParse *names)
{
    // The bit depth is read as a signed byte, so a stored 0xFF shows as "-1".
    return {versionText(header.version),
            fixedText(header.sensorName, 32),
            fixedText(header.sceneName, 32),
            QString::number(header.frameNumber),
            QString::number(header.width),
            QString::number(header.height),
            QString::number(int(int8_t(header.bitDepth))),
            names ? names->bayerName() : QString(),
            names ? names->hdrModeName() : QString(),
            names ? names->packingName() : QString(),
            QString::number(header.lineLength),
            QString::number(header.validBytes),
            names ? names->endianName() : QString()};
}

QStringList platformRows(const PlatformInfo &info)
{
    return {fixedText(info.chipModel, 32), fixedText(info.ispVersion, 32), fixedText(info.aiqVersion, 32)};
}

QStringList registerLines(const QByteArray &bytes, uint32_t firstAddress, bool ispp)
{
    // Rounds up to whole words: 10 bytes give 3 words, and the zero-filled vector leaves the last
    // word's two missing bytes zero.
    const int64_t count = (int64_t(bytes.size()) + 3) / 4;
    QVector<uint32_t> words(int(count), 0);
    if (count > 0)
        std::memcpy(words.data(), bytes.constData(), size_t(bytes.size()));
    QStringList lines;
    int64_t i = 0;
    // The strict "> 4" sends the final group of up to four words, even a full one, to the tail
    // below: 8 words give one full line and a tail line of 4.
    while (count - i > 4) {
        // The address rises by 4 bytes per word, in unpadded lower-case hex: from 0x1000 the
        // second line begins "1010: ".
        QString line = QString::number(firstAddress + uint32_t(4 * i), 16) + QStringLiteral(": ");
        for (int k = 0; k < 4; ++k) {
            if (ispp)
                line += QString::asprintf(k == 0 ? "%08X" : " %08X", words[int(i + k)]);
            else
                line += QString::asprintf("%08X ", words[int(i + k)]);
        }
        lines << line;
        i += 4;
    }
    if (i < count) {
        QString line = QString::number(firstAddress + uint32_t(4 * i), 16) + QStringLiteral(": ");
        for (; i < count; ++i)
            line += QString::asprintf("%08X ", words[int(i)]);
        lines << line;
    }
    return lines;
}

DumpState registerDump(imageObject *image, bool ispp, QStringList *lines)
{
    auto *raw = image && image->kind() == kKindRawContainer ? static_cast<RawParse *>(image) : nullptr;
    const u16 tag = ispp ? kTagIsppRegisterData : kTagRegisterData;
    // A null buffer asks only for the block's length; a negative length means there is no such
    // block.
    const int length = raw ? raw->getBlock(tag, nullptr, 0) : -1;
    if (length < 0)
        return DumpState::None;
    QByteArray bytes;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc &) {
        return DumpState::Unreadable;
    }
    if (raw->getBlock(tag, bytes.data(), length) != length)
        return DumpState::Unreadable;
    // The head starts zeroed, so firstAddress stays 0 unless the head call fills it in.
    RegisterHead head{};
    if (ispp)
        raw->getIsppRegisterHead(&head);
    else
        raw->getRegisterHead(&head);
    *lines = registerLines(bytes, head.firstAddress, ispp);
    return DumpState::Listed;
}

} // namespace BlockText
