/*
 * Turns four half-resolution Bayer planes of a flat-field raw into four 17 x 17 lens-shading gain
 * tables. init must run first: it fixes the raw size, gain cap and vignetting share, and
 * precomputes the sector sizes and the grid rows and columns computeTables samples at. Each table
 * is normalised to its excess over the brightest sample, damped toward the corners unless
 * vignetting is 100, then offset by unity and capped.
 */
#include "LscCalibrator.h"

#include <algorithm>
#include <cmath>

void LscCalibrator::init(int gainLimit_, int width_, int height_, int vignetting_)
{
    gainLimit = gainLimit_;
    width = width_;
    height = height_;
    vignetting = vignetting_;
    // Tables are emptied on every init, so tables of an earlier raw never survive new parameters.
    release();
    lscSectorSizes(width, height, xSect, ySect);
    lscGridPositions(width / 2, gridX);
    lscGridPositions(height / 2, gridY);
}

bool LscCalibrator::computeTables(const cv::Mat planes[4])
{
    // width and height are the ones given to init; the planes must match them.
    if (!planes || width < Lsc::kMinRawSide || height < Lsc::kMinRawSide)
        return false;
    for (int c = 0; c < 4; ++c)
        if (planes[c].type() != CV_16UC1 || planes[c].rows != height / 2 || planes[c].cols != width / 2)
            return false;

    cv::Mat result[4];
    for (int c = 0; c < 4; ++c) {
        cv::Mat t = cv::Mat::zeros(Lsc::kGridPoints, Lsc::kGridPoints, CV_32FC1);
        for (int i = 0; i < Lsc::kGridPoints; ++i)
            for (int j = 0; j < Lsc::kGridPoints; ++j)
                t.at<float>(i, j) = float(planes[c].at<uint16_t>(gridY[i], gridX[j]));
        // Example: maximum 4000, sample 2000 gives 1024, which the unity offset below makes 2048
        // (gain 2.0).
        lscNormalizeTable(t);
        // At 100 the factor would be 1 everywhere, so the pass is skipped.
        if (vignetting != 100)
            applyVignettingFalloff(t, float(vignetting), width, height);
        for (int i = 0; i < Lsc::kGridPoints; ++i)
            for (int j = 0; j < Lsc::kGridPoints; ++j) {
                // After normalisation t is CV_16U, so entries are read as uint16_t here.
                uint16_t &e = t.at<uint16_t>(i, j);
                // The cap: with gainLimit 4095, an excess of 3500 gives 4524, stored as 4095.
                e = uint16_t(std::min(int(e) + Lsc::kUnity, gainLimit));
            }
        result[c] = t;
    }
    // The tables are replaced only after all four are built.
    for (int c = 0; c < 4; ++c)
        tables[c] = result[c];
    return true;
}

void LscCalibrator::release()
{
    for (cv::Mat &t : tables)
        t.release();
}

void lscNormalizeTable(cv::Mat &table)
{
    double maxValue = 0.0;
    cv::minMaxLoc(table, nullptr, &maxValue);
    const float m = float(maxValue);
    for (int i = 0; i < table.rows; ++i)
        for (int j = 0; j < table.cols; ++j) {
            float &t = table.at<float>(i, j);
            // Since m is the largest entry, a nonzero t gives a ratio of at least 1; t 0 gives
            // -1024, which saturates to 0 and so ends at unity.
            const float ratio = t == 0.0f ? 0.0f : m / t;
            t = ratio * 1024.0f - 1024.0f;
        }
    table.convertTo(table, CV_16U);
}

void applyVignettingFalloff(cv::Mat &table, float vignetting, int width, int height)
{
    if (height == 0)
        return;
    const float a = float(width) / float(height);
    // dmax is the distance from centre index 8 to a corner in stretched steps, so d / dmax reaches
    // 1 exactly at the corners.
    const float dmax = std::sqrt((8.0f * a) * (8.0f * a) + 8.0f * 8.0f);
    const float share = float(double(vignetting) / 100.0);
    cv::Mat f;
    table.convertTo(f, CV_32F);
    for (int i = 0; i < f.rows; ++i)
        for (int j = 0; j < f.cols; ++j) {
            const float dy = float(std::abs(8 - i));
            const float dx = float(std::abs(8 - j)) * a;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float w = powf(cosf(d / dmax * Lsc::kHalfPi), Lsc::kFalloffExponent);
            // The factor is 1 at the centre and close to share at the corners: vignetting 60 keeps
            // about 60 % of the excess there.
            const float factor = float(double(w) * (1.0 - double(share)) + double(share));
            f.at<float>(i, j) = factor * f.at<float>(i, j);
        }
    f.convertTo(table, CV_16U);
}
