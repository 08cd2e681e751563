#pragma once

// Renders a 24-patch colour chart as a raw Bayer image with exactly known patch values,
// for the tests of the chart finder and of the colour calibration that reads its
// results.

#include <QPointF>
#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

#include <array>

namespace ChartRenderer {

struct Chart
{
    int width = 2000;
    int height = 1500;
    int bayerPattern = 0;  // 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB
    int bitDepth = 16;     // of the samples (8, 10, 12 or 16); the image holds them MSB-aligned
    // Centres of patches 0, 5, 18 and 23 (top-left, top-right, bottom-left, bottom-right);
    // the others lie at the bilinear interpolation of these.
    std::array<QPointF, 4> corners = {QPointF(500, 375), QPointF(1500, 375), QPointF(500, 1125),
                                      QPointF(1500, 1125)};
    // A patch covers the pixels within halfSize of its centre (rounded to a pixel) in x and y.
    int halfSize = 60;
    // Linear R, G, B of each patch and of the background on the 16-bit scale, black level
    // not included.
    std::array<cv::Vec3d, 24> patches;
    cv::Vec3d background = cv::Vec3d(4096, 4096, 4096);
    // Added to every sample: plainly, or (stretched) compressed so that the stretching
    // black-level subtraction gives the values back.
    int blackLevel = 0;
    bool stretched = false;
};

// Patch i gets R, G, B values that differ from patch to patch and channel to channel and
// are multiples of 256, so they stay exact at every bit depth down to 8.
std::array<cv::Vec3d, 24> distinctPatches();

// The 24 centres, rounded to pixels, that render() places the patches at.
QVector<QPointF> centres(const Chart &chart);

// A height x width CV_16UC1 Bayer mosaic, MSB-aligned at the chart's bit depth.
cv::Mat render(const Chart &chart);

// Writes the image as the headerless little-endian raw file that readRawFile reads back
// at the given bit depth (samples shifted down to it).
bool writeRaw(const cv::Mat &mosaic, int bitDepth, const QString &path);

} // namespace ChartRenderer
