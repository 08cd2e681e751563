/*
 * Parses a tagged raw container held in memory into a record table and fixed-size blocks, then
 * serves frames, conversions and histograms from it. A load copies the bytes into the object's
 * buffer. parseRecords indexes each record by the low byte of its tag, with a pointer into that
 * buffer, and copyBlocks copies the metadata blocks out and takes width and height from the
 * header. Frame access picks a record by frame mask, checks its size against the header's line
 * geometry and unpacks it with the PackedLines routines, demosaicing for RGB.
 */
#include "RawParse.h"

#include "PackedLines.h"
#include "RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Reads a little-endian 16-bit value, so two bytes must be readable at p.
inline int read16(const u8 *p)
{
    return p[0] | (p[1] << 8);
}

inline uint32_t read32(const u8 *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A tag is 0xFF00 … 0xFF0B or 0x00FF; kTagAbsent (0xFFFF) is not a tag.
inline bool isTag(int value)
{
    return (value >= kTagStart && value <= kTagPlatform) || value == kTagEnd;
}

inline bool hasPayload(int tag)
{
    return tag != kTagStart && tag != kTagEnd;
}

} // namespace

RawParse::RawParse(const QString &path)
    : imageObject(path, kKindRawContainer)
{
    // Every block starts zeroed, so the getters return zeros for a container that lacks it.
    std::memset(&mHeader, 0, sizeof mHeader);
    std::memset(&mFrameInfo, 0, sizeof mFrameInfo);
    std::memset(&mPlatformInfo, 0, sizeof mPlatformInfo);
    std::memset(&mRegisterHead, 0, sizeof mRegisterHead);
    std::memset(&mIsppRegisterHead, 0, sizeof mIsppRegisterHead);
}

void RawParse::clearTable()
{
    // Resets every slot to an absent record: tag 0xFFFF and no payload.
    mRecords.fill(RawRecord());
}

bool RawParse::loadFromMemory(const u8 *data, int size)
{
    if (!data || size <= 0)
        return false;
    // The caller's bytes are copied, so data may be freed once this returns.
    u8 *copy = allocBuffer(size);
    if (!copy)
        return false;
    std::memcpy(copy, data, size_t(size));
    return parseBuffer();
}

bool RawParse::parseBuffer()
{
    return parseRecords() && copyBlocks();
}

bool RawParse::loadFromFile()
{
    RegularFile picture(mFileName); // a pipe at the name is refused, not waited on
    QFile *file = picture.file();
    if (!file)
        return false;
    const qint64 size = file->size();
    // Files that are empty or larger than 0x1FFFFFF bytes are refused before anything is
    // allocated.
    if (size <= 0 || size > 0x1FFFFFF)
        return false;
    std::unique_ptr<u8[]> bytes(new (std::nothrow) u8[size_t(size)]);
    // A short read fails the load rather than parsing a truncated container.
    if (!bytes || file->read(reinterpret_cast<char *>(bytes.get()), size) != size)
        return false;
    return loadFromMemory(bytes.get(), int(size));
}

bool RawParse::isRawContainer(const u8 *data, int size)
{
    return data && size >= 2 && read16(data) == kTagStart;
}

RawRecord RawParse::scanRecord(const u8 *data, int64_t size, int64_t *cursor, int wantedTag)
{
    RawRecord record;
    int64_t at = *cursor;
    while (at + 2 <= size) {
        const int value = read16(data + at);
        if (!isTag(value)) {
            // Junk between records is skipped one byte at a time, so a tag may start at any
            // offset.
            at += 1;
            continue;
        }
        if (wantedTag >= 0 && value != wantedTag) {
            // When another tag turns up while a specific one is wanted, only three bytes are
            // stepped over, not its length or payload. The search therefore continues inside that
            // record.
            at += 3;
            continue;
        }
        record.tag = uint32_t(value);
        if (!hasPayload(value)) {
            *cursor = at + 2;
            return record;
        }
        // The length may be cut off by the end of the data: then it reads as running past it.
        if (at + 6 > size) {
            // The cursor goes past size, which parseRecords treats as a payload running out of the
            // data.
            record.length = 0xFFFFFFFFu;
            record.offset = uint32_t(at + 6);
            *cursor = size + 1;
            return record;
        }
        // Example: a tag at 10 with length 20 gives payload offset 16 and moves the cursor to 36.
        // Payload bytes are therefore never scanned for tags.
        record.length = read32(data + at + 2);
        record.offset = uint32_t(at + 6);
        *cursor = at + 6 + int64_t(record.length);
        return record;
    }
    *cursor = at;
    // When nothing is found, the cursor stops where scanning ended and the record keeps tag
    // kTagAbsent.
    return record;
}

bool RawParse::parseRecords()
{
    clearTable();
    const u8 *data = mBuffer;
    const int64_t size = mLength;
    if (!data || size <= 0)
        return false;
    int64_t cursor = 0;
    // The first pass only proves that a start tag exists somewhere. The real scan restarts at 0,
    // so records that come before the start tag are read too.
    if (scanRecord(data, size, &cursor, kTagStart).tag != uint32_t(kTagStart))
        return false;
    cursor = 0;
    for (;;) {
        const int64_t before = cursor;
        const RawRecord found = scanRecord(data, size, &cursor);
        // Running out of tags before an end tag fails the parse and empties the table.
        if (found.tag == uint32_t(kTagAbsent))
            break;
        // The end tag finishes the parse successfully, even when later records follow it or no
        // record was stored.
        if (found.tag == uint32_t(kTagEnd))
            return true;
        if (found.tag == uint32_t(kTagStart)) {
            // The start tag has no payload, so only the tag of its slot is set.
            mRecords[0].tag = kTagStart;
            continue;
        }
        // A payload must end inside the data (tag at `at`: at + 6 + length <= size).
        if (cursor > size || cursor < before) {
            clearTable();
            return false;
        }
        RawRecord stored = found;
        stored.payload = data + found.offset;
        // The low byte indexes the table, slots 1 … 11 for 0xFF01 … 0xFF0B. A repeated tag
        // replaces the earlier record.
        mRecords[found.tag & 0xFF] = stored;
    }
    clearTable();
    return false;
}

bool RawParse::copyBlocks()
{
    // At most the struct's size is copied, and a shorter payload fills only the first bytes of the
    // block.
    auto copy = [this](int tag, void *dst, size_t capacity) {
        const RawRecord &r = record(tag);
        if (r.tag != uint32_t(tag) || !r.payload)
            return false;
        std::memcpy(dst, r.payload, std::min<size_t>(r.length, capacity));
        return true;
    };
    // Only the header is cleared here, so a container without a header leaves width, height and
    // every header field at 0.
    std::memset(&mHeader, 0, sizeof mHeader);
    mHasHeader = copy(kTagHeader, &mHeader, sizeof mHeader);
    mWidth = mHasHeader ? mHeader.width : 0;
    mHeight = mHasHeader ? mHeader.height : 0;
    copy(kTagFrameInfo, &mFrameInfo, sizeof mFrameInfo);
    copy(kTagPlatform, &mPlatformInfo, sizeof mPlatformInfo);
    copy(kTagRegisterHead, &mRegisterHead, sizeof mRegisterHead);
    copy(kTagIsppRegisterHead, &mIsppRegisterHead, sizeof mIsppRegisterHead);
    return true;
}

const RawRecord &RawParse::record(int tag) const
{
    static const RawRecord absent;
    // Only tags 0xFF00 … 0xFF0B have slots; kTagEnd and any other value map to the shared absent
    // record.
    if (tag < kTagStart || tag > kTagPlatform)
        return absent;
    return mRecords[size_t(tag & 0xFF)];
}

int RawParse::getBlock(int tag, void *dst, int dstLen) const
{
    // The start tag carries no payload, so blocks begin at kTagHeader.
    if (tag < kTagHeader || tag > kTagPlatform)
        return -1;
    const RawRecord &r = record(tag);
    if (r.tag != uint32_t(tag) || !r.payload || r.length > uint32_t(INT32_MAX))
        return -1;
    const int length = int(r.length);
    // Passing a null dst returns the length, so callers can size their buffer first.
    if (!dst)
        return length;
    if (dstLen < length)
        return -1;
    std::memcpy(dst, r.payload, size_t(length));
    return length;
}

int RawParse::frameTag(int frameMask)
{
    // Refusing 0 and negative masks also ends the loop below, because a positive mask has a set
    // bit within bits 0 … 30.
    if (frameMask <= 0)
        return -1;
    int bit = 0;
    while (!(frameMask & (1 << bit)))
        ++bit;
    // Example: mask 6 has lowest bit 1, giving 0xFF03 (kTagHdrShort). A lowest bit above 3 chooses
    // no frame.
    return bit <= 3 ? kTagNormal + bit : -1;
}

const RawRecord *RawParse::frameRecord(int frameMask) const
{
    const int tag = frameTag(frameMask);
    if (tag < 0)
        return nullptr;
    const RawRecord &r = record(tag);
    return r.tag == uint32_t(tag) && r.payload ? &r : nullptr;
}

bool RawParse::frameLines(const u8 *payload, int payloadLen, PackedLines *lines) const
{
    const int64_t lineLength = mHeader.lineLength;
    // The payload must be exactly lineLength × height bytes. For example, height 720 at lineLength
    // 1600 needs 1,152,000 bytes.
    if (!payload || payloadLen < 0 || int64_t(payloadLen) != lineLength * mHeader.height)
        return false;
    if (mHeader.bitDepth != 10 && mHeader.bitDepth != 12)
        return false;
    // Here the header's validBytes only bounds the line; the unpacker receives lineStride and
    // width.
    if (mHeader.validBytes > lineLength)
        return false;
    lines->data = payload;
    lines->available = payloadLen;
    lines->lineStride = lineLength;
    lines->width = mHeader.width;
    lines->height = mHeader.height;
    lines->bitDepth = mHeader.bitDepth;
    return packedLinesFit(*lines);
}

bool RawParse::unpackFrame16(u16 *dst, int pixelCount, const u8 *payload, int payloadLen) const
{
    PackedLines lines;
    // Output rows are dense, width samples apart, so pixelCount must equal width × height.
    if (int64_t(pixelCount) != int64_t(mHeader.width) * mHeader.height || !frameLines(payload, payloadLen, &lines))
        return false;
    return unpackPackedLines16(lines, dst, mHeader.width);
}

bool RawParse::unpackFrame8(u8 *dst, int pixelCount, const u8 *payload, int payloadLen) const
{
    PackedLines lines;
    if (int64_t(pixelCount) != int64_t(mHeader.width) * mHeader.height || !frameLines(payload, payloadLen, &lines))
        return false;
    return unpackPackedLines8(lines, dst, mHeader.width);
}

int RawParse::getRawFrame(int frameMask, u16 *dst, int dstLen) const
{
    const RawRecord *r = frameRecord(frameMask);
    if (!r || !mHasHeader || !sizeConvertible())
        return -1;
    // Sizes count bytes, two for each sample.
    const int size = int(int64_t(mWidth) * mHeight * 2);
    if (!dst)
        return size;
    // dstLen is counted in bytes too, even though dst holds u16 samples.
    if (dstLen < size || r->length > uint32_t(INT32_MAX))
        return -1;
    return unpackFrame16(dst, mWidth * mHeight, r->payload, int(r->length)) ? size : -1;
}

QVector<int> RawParse::supportedFrames() const
{
    if (!mHasHeader)
        return {};
    // The header's HDR mode decides which frames are offered; mode 0 and any value above 3 offer
    // none.
    switch (mHeader.hdrMode) {
    case 1: return {kFrameNormal};
    case 2: return {kFrameHdrShort, kFrameHdrLong};
    case 3: return {kFrameHdrMid, kFrameHdrShort, kFrameHdrLong};
    default: return {};
    }
}

bool RawParse::renderable(int, int frameMask) const
{
    const RawRecord *r = frameRecord(frameMask);
    PackedLines lines;
    // The type is not consulted; only the frame record and its line geometry decide.
    return r && mHasHeader && sizeConvertible() && r->length <= uint32_t(INT32_MAX)
           && frameLines(r->payload, int(r->length), &lines);
}

int RawParse::renderInto(u8 *dst, int64_t dstStride, int type, int frameMask)
{
    const RawRecord *r = frameRecord(frameMask);
    if (!dst || !r || !mHasHeader || !sizeConvertible() || r->length > uint32_t(INT32_MAX))
        return -1;
    PackedLines lines;
    if (!frameLines(r->payload, int(r->length), &lines))
        return -1;
    if (type == kTypeGray)
        return dstStride >= mWidth && unpackPackedLines8(lines, dst, dstStride) ? 0 : -1;
    if (type != kTypeRgb || dstStride < int64_t(mWidth) * 3)
        return -1;
    // RGB goes through a dense width × height mosaic, which demosaic then expands into 3-byte
    // pixels at dstStride.
    std::unique_ptr<u8[]> mosaic(new (std::nothrow) u8[size_t(mWidth) * size_t(mHeight)]);
    if (!mosaic || !unpackPackedLines8(lines, mosaic.get(), mWidth))
        return -1;
    // A Bayer byte above 3 demosaics as BGGR.
    return demosaic(mosaic.get(), mWidth, mWidth, mHeight, mHeader.bayer, dst, dstStride) ? 0 : -1;
}

int RawParse::convertTo(u8 *dst, int dstLen, int type, int frameMask)
{
    if (!frameRecord(frameMask) || !supportsType(type))
        return -1;
    // kTypeAny converts nothing and returns 0 once the frame and type are supported.
    if (type == kTypeAny)
        return 0;
    if (!mHasHeader || !sizeConvertible())
        return -1;
    const int64_t pixels = int64_t(mWidth) * mHeight;
    if (type == kTypeRgb) {
        // RGB needs width × height × 3 bytes. A null dst returns that size, and a larger dstLen is
        // accepted.
        const int size = int(pixels * 3);
        if (!dst)
            return size;
        if (dstLen < size)
            return -1;
        return renderInto(dst, int64_t(mWidth) * 3, kTypeRgb, frameMask) == 0 ? size : -1;
    }
    if (type == kTypeGray) {
        const int size = int(pixels);
        if (!dst)
            return size;
        // The unpacker writes exactly width × height samples.
        if (dstLen != size)
            return -1;
        return renderInto(dst, mWidth, kTypeGray, frameMask) == 0 ? size : -1;
    }
    return -1;
}

int RawParse::getHistogram(int frameMask, QVector<HistogramChannel> &channels, QVector<int> &lows,
                           QVector<int> &highs, int type)
{
    if (type == kTypeRaw16)
        return getTypedHistogram(frameMask, channels, lows, highs, type);
    return imageObject::getHistogram(frameMask, channels, lows, highs, type);
}

int RawParse::getTypedHistogram(int frameMask, QVector<HistogramChannel> &channels, QVector<int> &lows,
                                QVector<int> &highs, int type)
{
    // An unsupported frame returns −4 before any type is looked at.
    if (!supportsFrame(frameMask))
        return -4;
    if (type == kTypeRaw16)
        return 1; // no conversion builds raw channels
    return imageObject::getHistogram(frameMask, channels, lows, highs, type);
}

QVector<double> RawParse::getRawHistogram(int frameMask, int binCount, int *maxCount)
{
    if (mHeader.bitDepth < 8 || mHeader.bitDepth > 16)
        return {};
    // The first call sizes the frame and the second fills it. The size must be exactly two bytes
    // for each sample.
    const int size = getRawFrame(frameMask, nullptr, 0);
    if (size <= 0 || int64_t(size) != int64_t(mWidth) * mHeight * 2)
        return {};
    std::unique_ptr<u16[]> samples(new (std::nothrow) u16[size_t(mWidth) * size_t(mHeight)]);
    if (!samples || getRawFrame(frameMask, samples.get(), size) != size)
        return {};
    return binRawHistogram(samples.get(), mWidth, mHeight, mHeader.bitDepth, binCount, maxCount);
}

QVector<double> RawParse::binRawHistogram(const u16 *samples, int width, int height, int bitDepth, int binCount,
                                          int *maxCount)
{
    if (!samples || width <= 0 || height <= 0 || bitDepth < 1 || bitDepth > 16 || binCount <= 0)
        return {};
    const uint32_t levels = 1u << bitDepth;
    // This is the number of levels per bin, rounded down: 10-bit into 256 bins gives 4, so sample
    // 1023 lands in bin 255. With more bins than levels it is 0 and the result is empty.
    const uint32_t perBin = levels / uint32_t(binCount);
    if (perBin == 0)
        return {};
    QVector<double> bins(binCount, 0.0);
    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        // The mask drops bits above bitDepth. When the levels don't divide evenly, the top values
        // fall past the last bin and are not counted: 10-bit into 300 bins gives perBin 3, and
        // 1023 / 3 = 341.
        const uint32_t bin = (samples[i] & (levels - 1)) / perBin;
        if (bin < uint32_t(binCount))
            bins[int(bin)] += 1.0;
    }
    // maxCount receives the count of the fullest bin.
    if (maxCount)
        *maxCount = int(*std::max_element(bins.cbegin(), bins.cend()));
    return bins;
}

bool RawParse::getRawHeader(RawHeader *out) const
{
    // The stored copy is returned whether or not a header record was found; hasHeader tells the
    // two cases apart.
    if (out)
        std::memcpy(out, &mHeader, sizeof mHeader);
    return true;
}

bool RawParse::getFrameInfo(FrameInfo *out) const
{
    if (out)
        std::memcpy(out, &mFrameInfo, sizeof mFrameInfo);
    return true;
}

bool RawParse::getPlatformInfo(PlatformInfo *out) const
{
    if (out)
        std::memcpy(out, &mPlatformInfo, sizeof mPlatformInfo);
    return true;
}

bool RawParse::getRegisterHead(RegisterHead *out) const
{
    if (out)
        std::memcpy(out, &mRegisterHead, sizeof mRegisterHead);
    return true;
}

bool RawParse::getIsppRegisterHead(RegisterHead *out) const
{
    if (out)
        std::memcpy(out, &mIsppRegisterHead, sizeof mIsppRegisterHead);
    return true;
}

QString RawParse::bayerName() const
{
    static const char *const names[] = {"BGGR", "GBRG", "GRBG", "RGGB"};
    // The name is looked up by the header byte; values above 3 give an empty string, and
    // hdrModeName follows the same rule.
    return mHeader.bayer <= 3 ? QString::fromLatin1(names[mHeader.bayer]) : QString();
}

QString RawParse::hdrModeName() const
{
    static const char *const names[] = {"invalid", "linear", "long/short", "long/mid/short"};
    return mHeader.hdrMode <= 3 ? QString::fromLatin1(names[mHeader.hdrMode]) : QString();
}

QString RawParse::packingName() const
{
    // The storage and endian bytes are only named; frame unpacking here does not read them.
    return mHeader.storage == 0 ? QStringLiteral("packed") : QStringLiteral("unpacked");
}

QString RawParse::endianName() const
{
    return mHeader.endian == 0 ? QStringLiteral("big endian") : QStringLiteral("little endian");
}
