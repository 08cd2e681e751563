#pragma once

// One flat-field raw of one light to its lens-shading tables, white-balance gains and a
// corrected preview: black level removed and stretched, Bayer planes split and smoothed,
// tables computed, the raw corrected with them, demosaiced, and the gains measured in
// the centre of the corrected image.

#include "CalibTypes.h"
#include "LscCalibrator.h"

#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

struct LscRawParams
{
    int blackLevels[4] = {0, 0, 0, 0}; // R, Gr, Gb, B in the 16-bit scale, 0..65534
    int width = 1920;                  // raw width in pixels (even, at least 32)
    int height = 1080;                 // raw height in pixels (even, at least 32)
    int bayerPattern = 0;              // 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB
    int bitDepth = 10;                 // sensor bits; samples are MSB-aligned
    int filter = 1;                    // 1: 5 x 5 median twice; 0: 5 x 5 Gaussian once
    int gainLimit = Lsc::kGainLimit8x; // largest table entry: 4095 ("4x") or 8191 ("8x")
    int vignetting = 100;              // % of the full correction kept at the corners
};

struct LscRawResult
{
    LscChannelTables tables;       // R, Gr, Gb, B, 17 x 17 CV_16U
    int xSect[Lsc::kSectors] = {}; // sector sizes that go with the tables
    int ySect[Lsc::kSectors] = {};
    cv::Mat wbGains;               // 1 x 2 CV_32F {G/R, G/B}
    cv::Mat corrected;             // the black-level-stretched raw after correction, CV_16UC1
    cv::Mat preview;               // corrected and demosaiced, CV_16UC3 in B, G, R order
};

// False, with *error set to a log line and *result untouched, for a raw that is not a
// height x width CV_16UC1 matrix, a size below 32 pixels or odd, a pattern outside 0..3,
// a bit depth outside 1..16, or black levels outside 0..65534.
bool calibrateLscRaw(const cv::Mat &raw, const LscRawParams &params, LscRawResult *result, QString *error);

// The centre white balance applied to a B, G, R preview (CV_16UC3) and brought to 8 bits
// for display: B times G/B, R times G/R (wbGains holds G/R, G/B as CV_32FC1), each rounded
// to 16 bits, then / 256 rounded. A QImage of Format_RGB32 (which a pixmap takes without
// converting) ready for a preview label; null for an empty or mistyped preview or gains.
// Made in one pass without intermediate images, and without a GUI thread, so that a
// worker can prepare it.
QImage lscBalancedDisplayImage(const cv::Mat &bgr16, const cv::Mat &wbGains);
