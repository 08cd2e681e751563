/*
 * Reads a packed raw plane that follows a fixed-size header. parseBuffer takes the data offset,
 * width and height from the header, and planeLayout combines them with the object's bit depth and
 * line sizes into a PlaneLayout for the PlaneLayout unpackers. Gray output unpacks that plane
 * straight into the caller's rows, while RGB unpacks into a dense mosaic and demosaics it with
 * kBayerIndex. The frame mask is ignored throughout.
 */
#include "ZVRawParse.h"

#include "PlaneLayout.h"

#include <cstring>
#include <memory>
#include <new>

ZVRawParse::ZVRawParse(const QString &path)
    : imageObject(path, kKindPackedRaw)
{
}

bool ZVRawParse::loadFromMemory(const u8 *data, int size)
{
    // The data must hold at least the header before it is copied.
    if (!data || size < kHeaderSize)
        return false;
    u8 *copy = allocBuffer(size);
    if (!copy)
        return false;
    std::memcpy(copy, data, size_t(size));
    return parseBuffer();
}

bool ZVRawParse::parseBuffer()
{
    if (!mBuffer || mLength < kHeaderSize)
        return false;
    std::memcpy(mHeader, mBuffer, kHeaderSize);
    // The fields are read as little-endian 16-bit values: the offset from bytes 2–3, width from
    // 8–9 and height from 10–11.
    mDataOffset = mHeader[2] | mHeader[3] << 8;
    mWidth = mHeader[8] | mHeader[9] << 8;
    mHeight = mHeader[10] | mHeader[11] << 8;
    return true;
}

bool ZVRawParse::loadFromFile()
{
    return true;
}

QVector<double> ZVRawParse::getRawHistogram(int, int, int *)
{
    return {};
}

bool ZVRawParse::planeLayout(PlaneLayout *layout) const
{
    // The header is checked here, when the plane is converted: the data starts after
    // the header and inside the file (the stride × height rule then checks the rest).
    if (!mBuffer || mDataOffset < kHeaderSize || mDataOffset > mLength || !sizeConvertible())
        return false;
    // dst and the output sizes stay unset here; callers fill them in before unpacking.
    layout->width = mWidth;
    layout->height = mHeight;
    layout->bitDepth = bitDepth();
    layout->lineStride = lineStride();
    layout->validBytes = validBytes();
    layout->dataOffset = mDataOffset;
    layout->data = mBuffer;
    layout->dataLen = mLength;
    return true;
}

bool ZVRawParse::renderable(int, int) const
{
    PlaneLayout layout;
    return planeLayout(&layout) && packedPlaneFits(layout);
}

bool ZVRawParse::toGray8Rows(u8 *dst, int dstLen, int64_t dstStride) const
{
    PlaneLayout layout;
    if (!planeLayout(&layout))
        return false;
    layout.dst = dst;
    layout.dstLen = dstLen;
    layout.dstStride = dstStride;
    return unpackPackedPlane(layout);
}

bool ZVRawParse::toGray8(u8 *dst, int dstLen) const
{
    // Stride 0 means dense output, so dstLen must be exactly width × height.
    return toGray8Rows(dst, dstLen, 0);
}

int ZVRawParse::renderInto(u8 *dst, int64_t dstStride, int type, int frameMask)
{
    if (!dst || !sizeConvertible())
        return -1;
    const int64_t pixels = int64_t(mWidth) * mHeight;
    if (type == kTypeGray) {
        if (dstStride < mWidth)
            return -1;
        // This is the span from the first byte to the end of the last row. Width 4, height 3 and
        // stride 6 give 16, the length outputFits requires.
        const int64_t span = dstStride * (mHeight - 1) + mWidth;
        return span <= INT32_MAX && toGray8Rows(dst, int(span), dstStride) ? 0 : -1;
    }
    if (type != kTypeRgb || dstStride < int64_t(mWidth) * 3)
        return -1;
    std::unique_ptr<u8[]> mosaic(new (std::nothrow) u8[size_t(pixels)]);
    if (!mosaic || !toGray8(mosaic.get(), int(pixels)))
        return -1;
    // The mosaic is dense, so its stride is width.
    return demosaic(mosaic.get(), mWidth, mWidth, mHeight, kBayerIndex, dst, dstStride) ? 0 : -1;
}

int ZVRawParse::convertTo(u8 *dst, int dstLen, int type, int frameMask)
{
    if (!supportsType(type) || !sizeConvertible())
        return -1;
    const int64_t pixels = int64_t(mWidth) * mHeight;
    if (type == kTypeRgb) {
        const int size = int(pixels * 3);
        if (!dst)
            return size;
        if (dstLen < size)
            return -1;
        return renderInto(dst, int64_t(mWidth) * 3, kTypeRgb, frameMask) == 0 ? size : -1;
    }
    const int size = int(pixels);
    if (!dst)
        return size;
    if (dstLen < size)
        return -1;
    // Straight into dst: the unpacker asks for exactly width × height bytes.
    return toGray8(dst, dstLen) ? size : -1;
}
