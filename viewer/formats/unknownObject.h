#pragma once

#include "imageObject.h"

// The layout of a headerless file, as the user enters it in the format dialog.
struct UnknownLayout
{
    int width = 0;    // pixels per line
    int height = 0;   // lines
    int isPacked = 0; // non-zero: packed bit stream; 0: one sample in 2 bytes
    int bitDepth = 0; // bits per sample
    int endian = 0;   // 2-byte samples: non-zero little endian, 0 big endian
    int format = 0;   // 0 … 3 Bayer index, 4 NV12, 5 NV21, 6 YUV422 (NV16)
    int align = 0;    // line alignment in bytes; 0 or 1: none
    int offset = 0;   // bytes skipped before the first line
};

enum UnknownFormat : int {
    kFormatBGGR = 0,
    kFormatGBRG = 1,
    kFormatGRBG = 2,
    kFormatRGGB = 3,
    kFormatNV12 = 4,
    kFormatNV21 = 5,
    kFormatYUV422 = 6,
};

// Raw Bayer or YUV data without a header; shown once its layout is set.
class unknownObject : public imageObject
{
public:
    explicit unknownObject(const QString &path);

    bool loadFromMemory(const u8 *data, int size) override;
    bool loadFromFile() override;
    QVector<double> getRawHistogram(int frameMask, int binCount, int *maxCount) override;
    int convertTo(u8 *dst, int dstLen, int type, int frameMask) override;
    QVector<int> supportedFrames() const override;
    int renderInto(u8 *dst, int64_t dstStride, int type, int frameMask) override;
    bool renderable(int type, int frameMask) const override;

    // Sets the layout and the picture's width and height.
    void setLayout(const UnknownLayout &layout);
    const UnknownLayout &layout() const { return mLayout; }

    bool packedToGray8(u8 *dst, int dstLen) const;
    bool wordsToGray8(u8 *dst, int dstLen) const;
    // YUV frames from the first byte of the file: NV12 and NV21 are 4:2:0 (w × h × 3/2
    // bytes), YUV422 is NV16 (a luma plane, then h lines of interleaved U, V: w × h × 2
    // bytes). A shorter file fails; a longer one shows its first frame. Gray is the luma.
    bool yuvToGray(u8 *dst, int dstLen) const;
    bool yuvToRgb(u8 *dst, int dstLen) const;

    // Bytes a YUV frame of the layout needs; −1 for a non-YUV format or an odd size.
    int64_t yuvFrameBytes() const;

protected:
    bool parseBuffer() override { return mBuffer != nullptr; }

private:
    bool bayerToGray8Rows(u8 *dst, int64_t dstLen, int64_t dstStride) const;
    bool yuvToGrayRows(u8 *dst, int64_t dstStride) const;
    bool yuvToRgbRows(u8 *dst, int64_t dstStride) const;

    UnknownLayout mLayout;
};
