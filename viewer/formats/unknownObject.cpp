/*
 * Raw, headerless Bayer or YUV bytes are loaded whole into the object's buffer and turned into
 * 8-bit gray or RGB according to the layout given to setLayout. Bayer data goes through the packed
 * or 2-byte-word unpackers of PlaneLayout; for RGB the unpacked mosaic then goes through demosaic.
 * YUV frames are read from the buffer's first byte, and OpenCV does the colour conversion.
 * convertTo writes tightly packed lines, while renderInto writes lines at a caller's stride, and
 * the helpers check that the frame fits the loaded bytes before writing.
 */
#include "unknownObject.h"

#include "RegularFile.h"
#include "PlaneLayout.h"

#include <QFile>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <new>

unknownObject::unknownObject(const QString &path)
    : imageObject(path, kKindHeaderless)
{
}

bool unknownObject::loadFromMemory(const u8 *data, int size)
{
    // Null or empty input fails before any buffer is allocated.
    if (!data || size <= 0)
        return false;
    u8 *copy = allocBuffer(size);
    if (!copy)
        return false;
    std::memcpy(copy, data, size_t(size));
    return true;
}

bool unknownObject::loadFromFile()
{
    RegularFile picture(mFileName); // a pipe at the name is refused, not waited on
    QFile *file = picture.file();
    if (!file)
        return false;
    const qint64 size = file->size();
    // allocBuffer takes an int, so an empty file or one over INT32_MAX bytes is refused rather
    // than truncated.
    if (size <= 0 || size > INT32_MAX)
        return false;
    u8 *bytes = allocBuffer(int(size));
    if (!bytes)
        return false;
    // A short read fails the load, and the partly filled buffer is given up first.
    if (file->read(reinterpret_cast<char *>(bytes), size) != size) {
        adoptBuffer(nullptr, 0);
        return false;
    }
    return true;
}

QVector<double> unknownObject::getRawHistogram(int, int, int *)
{
    return {};
}

QVector<int> unknownObject::supportedFrames() const
{
    // Headerless data has no frames to choose from, so the single entry is kFrameNone.
    return {kFrameNone};
}

void unknownObject::setLayout(const UnknownLayout &layout)
{
    mLayout = layout;
    mWidth = layout.width;
    mHeight = layout.height;
}

namespace {

// Copies the dialog's layout fields into a PlaneLayout over the given source and destination,
// leaving the destination stride at PlaneLayout's default.
PlaneLayout planeOf(const UnknownLayout &layout, const u8 *data, int dataLen, u8 *dst, int dstLen)
{
    PlaneLayout plane;
    plane.width = layout.width;
    plane.height = layout.height;
    plane.bitDepth = layout.bitDepth;
    plane.endian = layout.endian;
    plane.align = layout.align;
    plane.dataOffset = layout.offset;
    plane.dst = dst;
    plane.dstLen = dstLen;
    plane.data = data;
    plane.dataLen = dataLen;
    return plane;
}

} // namespace

bool unknownObject::packedToGray8(u8 *dst, int dstLen) const
{
    return unpackPackedPlane(planeOf(mLayout, mBuffer, mLength, dst, dstLen));
}

bool unknownObject::wordsToGray8(u8 *dst, int dstLen) const
{
    return unpackWordPlane(planeOf(mLayout, mBuffer, mLength, dst, dstLen));
}

bool unknownObject::bayerToGray8Rows(u8 *dst, int64_t dstLen, int64_t dstStride) const
{
    // PlaneLayout holds the destination length as an int, so a longer destination fails instead of
    // being cut short.
    if (dstLen > INT32_MAX)
        return false;
    PlaneLayout plane = planeOf(mLayout, mBuffer, mLength, dst, int(dstLen));
    plane.dstStride = dstStride;
    // The layout's packing flag picks the unpacker, the same choice the two public gray helpers
    // make one each.
    return mLayout.isPacked ? unpackPackedPlane(plane) : unpackWordPlane(plane);
}

int64_t unknownObject::yuvFrameBytes() const
{
    const int64_t w = mLayout.width, h = mLayout.height;
    // Chroma is shared by pixel pairs, so an odd width or a non-positive size has no frame; e.g.
    // w=4, h=2 needs 4·2·3/2 = 12 bytes as NV12 and 16 as YUV422.
    if (w <= 0 || h <= 0 || (w & 1))
        return -1;
    switch (mLayout.format) {
    case kFormatNV12:
    case kFormatNV21:
        // 4:2:0 also halves the chroma lines, so NV12 and NV21 need an even height.
        return (h & 1) ? -1 : w * h * 3 / 2;
    case kFormatYUV422:
        return w * h * 2;
    default:
        return -1;
    }
}

bool unknownObject::yuvToGrayRows(u8 *dst, int64_t dstStride) const
{
    const int64_t need = yuvFrameBytes();
    // The whole frame must lie within the loaded bytes; longer data is allowed and only its first
    // frame is read.
    if (!dst || need < 0 || need > mLength || !sizeConvertible() || dstStride < mLayout.width)
        return false;
    // The luma plane is the first height lines.
    for (int y = 0; y < mLayout.height; ++y)
        std::memcpy(dst + y * dstStride, mBuffer + int64_t(y) * mLayout.width, size_t(mLayout.width));
    return true;
}

bool unknownObject::yuvToRgbRows(u8 *dst, int64_t dstStride) const
{
    const int64_t need = yuvFrameBytes();
    const int w = mLayout.width, h = mLayout.height;
    if (!dst || need < 0 || need > mLength || !sizeConvertible() || dstStride < int64_t(w) * 3)
        return false;
    try {
        // Wraps the caller's buffer with its stride, so cvtColor writes straight into dst.
        cv::Mat out(h, w, CV_8UC3, dst, size_t(dstStride));
        if (mLayout.format == kFormatYUV422) {
            // NV16 to YUYV (Y0 U Y1 V), which OpenCV converts with its 4:2:2 rule.
            cv::Mat yuyv(h, w, CV_8UC2);
            // Line y joins luma line y with chroma line y of the second plane, which in NV16 has
            // full height and alternates U and V bytes.
            for (int y = 0; y < h; ++y) {
                const u8 *luma = mBuffer + int64_t(y) * w;
                const u8 *chroma = mBuffer + int64_t(w) * h + int64_t(y) * w;
                u8 *row = yuyv.ptr<u8>(y);
                // Steps two pixels at a time; the even width checked by yuvFrameBytes keeps x + 1
                // inside the line.
                for (int x = 0; x < w; x += 2) {
                    row[2 * x + 0] = luma[x];
                    row[2 * x + 1] = chroma[x];
                    row[2 * x + 2] = luma[x + 1];
                    row[2 * x + 3] = chroma[x + 1];
                }
            }
            cv::cvtColor(yuyv, out, cv::COLOR_YUV2RGB_YUY2);
        } else {
            // NV12 and NV21 as OpenCV takes them: one 8-bit plane of h × 3/2 lines, the luma and
            // then the half-height interleaved chroma.
            const cv::Mat yuv(h * 3 / 2, w, CV_8UC1, const_cast<u8 *>(mBuffer));
            cv::cvtColor(yuv, out, mLayout.format == kFormatNV21 ? cv::COLOR_YUV2RGB_NV21 : cv::COLOR_YUV2RGB_NV12);
        }
        // cvtColor reallocates out when its size or type does not match, so comparing data
        // pointers confirms that the result landed in dst.
        return out.data == dst;
    } catch (const cv::Exception &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool unknownObject::yuvToGray(u8 *dst, int dstLen) const
{
    // The product is taken in 64 bits, so a large layout cannot overflow the check; 640×480 gray
    // needs 307200 bytes.
    if (int64_t(dstLen) < int64_t(mLayout.width) * mLayout.height)
        return false;
    return yuvToGrayRows(dst, mLayout.width);
}

bool unknownObject::yuvToRgb(u8 *dst, int dstLen) const
{
    if (int64_t(dstLen) < int64_t(mLayout.width) * mLayout.height * 3)
        return false;
    return yuvToRgbRows(dst, int64_t(mLayout.width) * 3);
}

bool unknownObject::renderable(int, int) const
{
    if (!sizeConvertible())
        return false;
    // Formats 4 to 6 are YUV, and they are renderable once a whole frame is loaded.
    if (mLayout.format >= kFormatNV12 && mLayout.format <= kFormatYUV422) {
        const int64_t need = yuvFrameBytes();
        return need >= 0 && need <= mLength;
    }
    // Any other format must be one of the four Bayer orders whose plane fits the unpackers,
    // checked here with no destination given.
    if (mLayout.format < kFormatBGGR || mLayout.format > kFormatRGGB)
        return false;
    const PlaneLayout plane = planeOf(mLayout, mBuffer, mLength, nullptr, 0);
    return mLayout.isPacked ? packedPlaneFits(plane) : wordPlaneFits(plane);
}

int unknownObject::renderInto(u8 *dst, int64_t dstStride, int type, int frameMask)
{
    if (!dst || !sizeConvertible())
        return -1;
    const int w = mLayout.width, h = mLayout.height;
    const bool yuv = mLayout.format >= kFormatNV12 && mLayout.format <= kFormatYUV422;
    const bool bayer = mLayout.format >= kFormatBGGR && mLayout.format <= kFormatRGGB;
    if (type == kTypeGray) {
        if (yuv)
            return yuvToGrayRows(dst, dstStride) ? 0 : -1;
        if (!bayer || dstStride < w)
            return -1;
        // The destination length runs from the first pixel to the end of the last line: w=100, h=3
        // and stride 128 give 128·2 + 100 = 356 bytes.
        return bayerToGray8Rows(dst, dstStride * (h - 1) + w, dstStride) ? 0 : -1;
    }
    if (type != kTypeRgb)
        return -1;
    if (yuv)
        return yuvToRgbRows(dst, dstStride) ? 0 : -1;
    if (!bayer || dstStride < int64_t(w) * 3)
        return -1;
    const int64_t pixels = int64_t(w) * h;
    // RGB from Bayer first unpacks a w × h one-byte mosaic into a temporary buffer, then demosaics
    // it with source stride w into dst at the caller's stride.
    std::unique_ptr<u8[]> mosaic(new (std::nothrow) u8[size_t(pixels)]);
    if (!mosaic || !bayerToGray8Rows(mosaic.get(), pixels, 0))
        return -1;
    return demosaic(mosaic.get(), w, w, h, mLayout.format, dst, dstStride) ? 0 : -1;
}

int unknownObject::convertTo(u8 *dst, int dstLen, int type, int frameMask)
{
    if (!supportsType(type) || !sizeConvertible())
        return -1;
    const int64_t pixels = int64_t(mLayout.width) * mLayout.height;
    const int size = int(type == kTypeRgb ? pixels * 3 : pixels);
    // A null dst only asks for the size: 640×480 gives 921600 for RGB and 307200 for gray.
    if (!dst)
        return size;
    if (dstLen < size)
        return -1;
    const bool yuv = mLayout.format >= kFormatNV12 && mLayout.format <= kFormatYUV422;
    if (type != kTypeRgb && type != kTypeGray)
        return yuv ? -1 : 0;
    if (type == kTypeGray && !yuv) {
        // Straight into dst: the unpacker asks for exactly width × height bytes.
        if (mLayout.format < kFormatBGGR || mLayout.format > kFormatRGGB)
            return -1;
        return bayerToGray8Rows(dst, dstLen, 0) ? size : -1;
    }
    // The remaining cases render with tight lines: 3 × width bytes for RGB, width bytes for gray.
    const int64_t stride = type == kTypeRgb ? int64_t(mLayout.width) * 3 : mLayout.width;
    return renderInto(dst, stride, type, frameMask) == 0 ? size : -1;
}
