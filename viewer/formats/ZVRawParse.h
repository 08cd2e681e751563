#pragma once

#include "imageObject.h"

// The packed raw file: a 21-byte little-endian header that begins 80 80, then lines of
// 10- or 12-bit samples packed like container frames. The mosaic is always RGGB.
class ZVRawParse : public imageObject
{
public:
    static constexpr int kHeaderSize = 21;
    static constexpr int kMagic = 0x8080;
    static constexpr int kBayerIndex = 3; // RGGB

    explicit ZVRawParse(const QString &path);

    bool loadFromMemory(const u8 *data, int size) override;
    bool loadFromFile() override;
    QVector<double> getRawHistogram(int frameMask, int binCount, int *maxCount) override;
    int convertTo(u8 *dst, int dstLen, int type, int frameMask) override;
    int renderInto(u8 *dst, int64_t dstStride, int type, int frameMask) override;
    bool renderable(int type, int frameMask) const override;

    // Unpacks the plane to its 8 most significant bits: dstLen must be width × height.
    bool toGray8(u8 *dst, int dstLen) const;

    const u8 *header() const { return mHeader; }
    int dataOffset() const { return mDataOffset; }
    int bitDepth() const { return mHeader[12]; }
    int lineStride() const { return mHeader[17] | mHeader[18] << 8; }
    int validBytes() const { return mHeader[19] | mHeader[20] << 8; }

protected:
    bool parseBuffer() override;

private:
    // The plane as the header describes it; false when the data offset lies before
    // the end of the header or past the end of the file.
    bool planeLayout(struct PlaneLayout *layout) const;
    // Unpacks into rows dstStride bytes apart; false for a bad header or geometry.
    bool toGray8Rows(u8 *dst, int dstLen, int64_t dstStride) const;

    u8 mHeader[kHeaderSize] = {};
    int mDataOffset = 0;
};
