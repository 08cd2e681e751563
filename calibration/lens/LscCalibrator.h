#pragma once

// Lens-shading tables: one flat-field raw of one light, split into four smoothed Bayer
// planes, gives four 17 x 17 gain tables (R, Gr, Gb, B; 1024 = gain 1.0).
//
// The grid has 17 points per axis at 6.25 % steps (lscGridPositions) and 16 sectors
// between them (lscSectorSizes). Tables are sampled in the half-resolution Bayer planes
// and spread over the full raw by the gain map (LscGainMap.h).

#include "LscGrid.h"

#include <opencv2/core.hpp>

namespace Lsc {
constexpr int kGridPoints = 17;   // grid points per axis
constexpr int kSectors = 16;      // sectors per axis
constexpr int kUnity = 1024;      // table entry of gain 1.0
constexpr int kGainLimit4x = 4095;
constexpr int kGainLimit8x = 8191;
constexpr int kMinRawSide = 32;   // below this a plane has fewer than 16 samples per axis
// The largest single-precision value below pi / 2: the cosine at the corners stays positive.
constexpr float kHalfPi = 1.5707963f;
constexpr float kFalloffExponent = 0.885f;
} // namespace Lsc

// The working record of one calibration run: init, computeTables per raw, release.
struct LscCalibrator
{
    int xSect[Lsc::kSectors] = {};      // horizontal sector sizes over the full raw width
    int ySect[Lsc::kSectors] = {};      // vertical sector sizes over the full raw height
    cv::Mat tables[4];                  // R, Gr, Gb, B: CV_32F while sampled, CV_16U after
    int gainLimit = Lsc::kGainLimit8x;  // largest entry: 4095 ("4x") or 8191 ("8x")
    int width = 0;                      // raw width in pixels
    int height = 0;                     // raw height in pixels
    int gridX[Lsc::kGridPoints] = {};   // sample columns inside a plane of width / 2
    int gridY[Lsc::kGridPoints] = {};   // sample rows inside a plane of height / 2
    int vignetting = 100;               // % of the full correction kept at the corners

    // Stores the parameters and empties the tables; sector sizes over the raw, grid
    // positions over the half-size planes.
    void init(int gainLimit, int width, int height, int vignetting);
    // Replaces the four tables from planes R, Gr, Gb, B, each (height/2) x (width/2)
    // CV_16UC1. False, with the tables untouched, for planes of another shape or a raw
    // below 32 pixels in either direction (the grid would leave the planes).
    bool computeTables(const cv::Mat planes[4]);
    void release();
};

// m / t * 1024 - 1024 in single precision (m the largest entry; 0 for t = 0), then
// rounded and saturated to CV_16U. table is a CV_32FC1 matrix.
void lscNormalizeTable(cv::Mat &table);

// Scales the normalised excess of a 17 x 17 CV_16U table toward the corners: factor
// w (1 - v/100) + v/100, w = cos(d / dmax * pi/2)^0.885 with d the distance of an entry
// from the centre in grid steps, horizontal steps stretched by width / height.
void applyVignettingFalloff(cv::Mat &table, float vignetting, int width, int height);
