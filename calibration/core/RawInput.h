#pragma once

// Reading headerless raw files and the first steps every calibration module takes on
// them: black-level subtraction, Bayer channels and planes, demosaicing, the centre
// white-balance gain.
//
// A raw image in memory is a height x width CV_16UC1 matrix of MSB-aligned samples:
// shifted left by 16 minus the bit depth. Bayer channels are numbered 0 R, 1 Gr,
// 2 Gb, 3 B; the Bayer pattern index is 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB.
//
// Every function is reentrant and keeps no state.

#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

#include <cstdint>

namespace RawInput {
constexpr int kMaxSide = 10000;        // largest width or height a raw file may have
constexpr int kMaxBlackLevel = 65534;  // 65535 would divide the stretch by zero
} // namespace RawInput

// Reads width x height little-endian 16-bit samples and shifts each up by 16 - bitDepth,
// saturating at 65535. False, with dst untouched, when the file cannot be opened, is no
// regular file (a pipe or a device at the name is refused at once, RegularFile.h) or is
// shorter than width x height x 2 bytes, when a side is outside 1..10000 or the bit
// depth is not 8, 10, 12 or 16. Bytes beyond the frame are ignored.
bool readRawFile(const QString &path, uint16_t *dst, int width, int height, int bitDepth);

// The size in bytes of a raw file that holds width x height samples of bytesPerSample
// bytes each (2 for readRawFile), in 64 bits; 0 for a side outside 1..10000.
qint64 rawFileBytes(int width, int height, int bytesPerSample = 2);

// Empty when the file at path holds exactly expectedBytes. Otherwise the one line a page
// logs when it refuses the file: "<file name>: <found> bytes, expected <expected> bytes
// for the raw options.", "<file name>: it is a named pipe." (what stands at the name when
// it is no regular file: a pipe, a device, a folder ...), or "<file name>: can not be
// read." when it cannot be opened.
QString rawFileSizeMismatch(const QString &path, qint64 expectedBytes);
// The same line for a file that can be read but has another size, or for a name where
// something other than a regular file stands; empty otherwise, so that a file that
// cannot be read is left to the caller's own read-failure line.
QString rawFileSizeRefusal(const QString &path, qint64 expectedBytes);

// Channel 0..3 of the sample at (row, col); a pattern outside 0..3 gives 0 everywhere.
inline int bayerChannelIndex(int bayerPattern, int row, int col)
{
    static const int table[4][4] = {{3, 2, 1, 0}, {2, 3, 0, 1}, {1, 0, 3, 2}, {0, 1, 2, 3}};
    if (bayerPattern < 0 || bayerPattern > 3)
        return 0;
    return table[bayerPattern][((row & 1) << 1) | (col & 1)];
}

// One sample of each subtraction, as the image functions compute it.
inline uint16_t subtractSample(int in, int blackLevel)
{
    const int v = in - blackLevel;
    return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}
inline uint16_t stretchSample(int in, int blackLevel)
{
    const float v = (float(in - blackLevel) * 65535.0f) / float(65535 - blackLevel) + 0.5f;
    const int t = int(v); // toward zero
    return uint16_t(t < 0 ? 0 : (t > 65535 ? 65535 : t));
}

// out = in - bl, clamped to 0..65535, bl the black level of the sample's channel.
// in is height x width CV_16UC1; out is created when empty, else must be the same
// size and type (it may share in's data). False, with out untouched, for another
// shape or a black level outside 0..65534.
bool subtractBlackLevel(const cv::Mat &in, cv::Mat &out, const int blackLevel[4], int width, int height,
                        int bayerPattern);
// out = (in - bl) * 65535 / (65535 - bl) + 0.5 in single precision, truncated and
// clamped: the black level maps to 0, 65535 stays 65535. Same checks as above.
bool subtractBlackLevelStretch(const cv::Mat &in, cv::Mat &out, const int blackLevel[4], int width, int height,
                               int bayerPattern);
inline bool subtractBlackLevel(const cv::Mat &in, cv::Mat *out, const int blackLevel[4], int width, int height,
                               int bayerPattern)
{
    return out && subtractBlackLevel(in, *out, blackLevel, width, height, bayerPattern);
}
inline bool subtractBlackLevelStretch(const cv::Mat &in, cv::Mat *out, const int blackLevel[4], int width,
                                      int height, int bayerPattern)
{
    return out && subtractBlackLevelStretch(in, *out, blackLevel, width, height, bayerPattern);
}

// Four (height/2) x (width/2) CV_16UC1 planes, plane k holding channel k. False for an
// odd or mismatched size, a raw that is not CV_16UC1 or a pattern outside 0..3.
bool splitBayerPlanes(const cv::Mat &raw, cv::Mat planes[4], int width, int height, int bayerPattern);

// Mode 0: 5 x 5 Gaussian blur; 1: median of 5; 2: 5 x 5 box mean (reflect-101 borders).
// src and dst may be the same array. False for another mode or an empty plane.
bool filterBayerPlanes(cv::Mat src[4], cv::Mat dst[4], int mode);

// Bilinear demosaicing to CV_16UC3 (8-bit input gives CV_8UC3) in B, G, R order, or in
// R, G, B order for display. A pattern outside 0..3 gives an all-zero 16-bit image.
void demosaicToBgr(const cv::Mat &raw, cv::Mat &out, int bayerPattern);
void demosaicToRgb(const cv::Mat &raw, cv::Mat &out, int bayerPattern);
inline void demosaicToBgr(const cv::Mat &raw, cv::Mat *out, int bayerPattern)
{
    if (out)
        demosaicToBgr(raw, *out, bayerPattern);
}
inline void demosaicToRgb(const cv::Mat &raw, cv::Mat *out, int bayerPattern)
{
    if (out)
        demosaicToRgb(raw, *out, bayerPattern);
}

// {G/R, G/B} as a 1 x 2 CV_32FC1 over the central fifth of a B, G, R image (sums in
// double, quotients in float). An empty window or a zero R or B sum gives 1.0 for that
// gain.
cv::Mat computeCenterWbGain(const cv::Mat &bgr);
inline void computeCenterWbGain(cv::Mat *out, const cv::Mat &bgr)
{
    if (out)
        *out = computeCenterWbGain(bgr);
}

// A deep copy of an 8-bit matrix: one channel gives Indexed8 with a grey colour table,
// three channels RGB888 (no channel swap), four RGBA8888. Anything else gives a null
// image.
QImage matToQImage(const cv::Mat &image);
