#pragma once

// Lens-shading correction: four 17 x 17 tables spread over the sectors of a raw into a
// per-pixel gain (gain x 4096, bilinear in fixed point), then every sample multiplied
// by the gain of its Bayer channel:
//     s = sample >> (16 - bitDepth); v = min((s * gain + 2048) >> 12, 2^bitDepth - 1);
//     out = v << (16 - bitDepth).
// Raws are height x width CV_16UC1 matrices of MSB-aligned samples.

#include <opencv2/core.hpp>

#include <cstdint>

// True when the 16 sizes of each axis are non-negative and add up to width and height,
// and both lie in 1..65535 (the gain plane counts in 16 bits).
bool lscSectorsFit(const int xSect[16], const int ySect[16], int width, int height);

// Gradient of one sector size in the gain plane: 2^15 / size rounded, at most 8191
// (sizes 0 to 4 give 8191).
uint32_t lscPlaneGradient(int size);

// Gain plane of one table: out[y * width + x] = gain x 4096 of pixel (x, y), at most
// 32767. The fixed-point steps use 32-bit unsigned products and 16-bit counters.
// False, with nothing written, for a table that is not 17 x 17 CV_16UC1 or sectors
// that do not fit the size.
bool lscTableToGainPlane(const cv::Mat &table, uint16_t *out, int width, int height, const int xSect[16],
                         const int ySect[16]);

// out[i] = p_c[i] with c the Bayer channel of pixel i.
void mergeBayerGainPlanes(const uint16_t *p0, const uint16_t *p1, const uint16_t *p2, const uint16_t *p3,
                          uint16_t *out, int width, int height, int bayerPattern);

// The merged gain plane of one light for one raw size and Bayer pattern. Built once, it
// corrects any number of raws of that light; each row computes only the two channels
// present on it, sector rows run in parallel. Copies share the plane.
class LscGainMap
{
public:
    LscGainMap() = default;

    // False, with the map left as it was, for tables that are not four 17 x 17 CV_16UC1
    // matrices or sectors that do not fit the size.
    bool build(const cv::Mat tables[4], const int xSect[16], const int ySect[16], int width, int height,
               int bayerPattern);

    // Corrects raw into *out in one pass (rows in parallel). *out may be raw itself, or
    // share its pixels: the correction is then made in place; otherwise *out gets a new
    // matrix. False, with *out untouched, when the map is empty, raw is not a CV_16UC1
    // matrix of the map's size or the bit depth is outside 1..16.
    bool apply(const cv::Mat &raw, cv::Mat *out, int bitDepth) const;

    bool isEmpty() const { return mGain.empty(); }
    int width() const { return mGain.cols; }
    int height() const { return mGain.rows; }
    // height x width CV_16UC1, gain x 4096.
    const cv::Mat &plane() const { return mGain; }

private:
    cv::Mat mGain;
};

// One correction: builds the gain map of the tables and applies it. False, with *out
// untouched and nothing read or written outside the matrices, when the map cannot be
// built or applied (see above). raw and *out may be the same matrix.
bool applyLscToRaw(cv::Mat raw, cv::Mat *out, const cv::Mat tables[4], const int xSect[16], const int ySect[16],
                   int width, int height, int bayerPattern, int bitDepth);
