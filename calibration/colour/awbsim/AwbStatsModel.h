#pragma once

// Software model of the raw white-balance statistics block. The block divides
// the measurement window into 4 x 4 (or 8 x 8) pixel blocks, decides per light
// source whether a block is a white point (UV polygon, logarithmic XY windows,
// rotated-YUV range, minus excluded regions) and accumulates weighted gains,
// counts and histograms. All arithmetic follows the hardware bit for bit.
//
// Register names follow the register file without its common prefix; those that
// start with a digit there ("3dyuv_...") are spelled yuv3d_... here.

#include "CalibRecords.h"

#include <QStringList>

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace AwbStats {
constexpr int kLights = 7;
constexpr int kZones = 225;       // 15 x 15
constexpr int kZoneSide = 15;
constexpr int kMeasuredRegions = 4;
constexpr int kNoLight = 7;       // a range slot or zone measure without a light
} // namespace AwbStats

struct AwbYuvRangeRegisters
{
    uint8_t rotu[6];     // knot positions of the threshold curve
    uint16_t th[6];      // thresholds, 4 fractional bits
    uint16_t coor_x1_u, coor_x1_v, coor_x1_y;
    int16_t vec_x21_u, vec_x21_v, vec_x21_y;
    uint8_t dis_x1x2;
};

struct AwbUvRegionRegisters
{
    uint16_t vertex_u[5]; // 1 fractional bit; the fifth repeats the first
    uint16_t vertex_v[5];
    uint8_t vertexNum;
    int32_t islope[4];    // du/dv of the edges 0-1, 1-2, 2-3, 3-0, 10 fractional bits
};

struct AwbXyWindowRegisters
{
    int32_t nor[4]; // x0, x1, y0, y1 (S0310)
    int32_t big[4];
    int32_t sma[4];
};

struct AwbExcludeRegisters
{
    int32_t domain; // 0 UV, 1 XY
    uint8_t excen0, excen1, measen;
    int32_t xu0, xu1, yv0, yv1;
};

struct AwbStatsRegisters
{
    uint8_t en;
    uint8_t uv_en0, uv_en1;
    uint8_t xy_en0, xy_en1;
    uint8_t yuv3d_en0, yuv3d_en1;
    uint8_t wp_luma_wei_en0, wp_luma_wei_en1;
    uint8_t wp_blk_wei_en0, wp_blk_wei_en1;
    uint8_t blk_measure_enable;
    int32_t wind_size;  // downscale mode: 0 4x4 blocks, 1 8x8 blocks
    int32_t bayerCode;  // 0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR
    int32_t blk_measure_mode;
    uint8_t blk_rtdw_measure_en;
    uint16_t h_offs, v_offs, h_size, v_size;
    uint8_t light_num;
    uint16_t r_max, r_min, g_max, g_min, b_max, b_min, y_max, y_min;
    uint16_t pre_wbgain_inv_r, pre_wbgain_inv_g, pre_wbgain_inv_b;
    int16_t rgb2ryuvmat0_u, rgb2ryuvmat1_u, rgb2ryuvmat2_u, rgb2ryuvofs_u;
    int16_t rgb2ryuvmat0_v, rgb2ryuvmat1_v, rgb2ryuvmat2_v, rgb2ryuvofs_v;
    int16_t rgb2ryuvmat0_y, rgb2ryuvmat1_y, rgb2ryuvmat2_y, rgb2ryuvofs_y;
    AwbYuvRangeRegisters yuvRange[AwbStats::kLights];
    AwbUvRegionRegisters uvRegion[AwbStats::kLights];
    uint16_t wt0, wt1, wt2;
    int16_t mat0_x, mat1_x, mat2_x, mat0_y, mat1_y, mat2_y, mat0_z, mat1_z, mat2_z;
    AwbXyWindowRegisters xyWindow[AwbStats::kLights];
    uint8_t multiwindow_en;
    uint16_t multiwindow[4][4]; // h_offs, v_offs, h_size, v_size of each sub-window
    AwbExcludeRegisters excRegion[AwbStats::kLights];
    uint16_t yuv3d_ls_idx[AwbStats::kLights];
    uint8_t wp_luma_weicurve_y[9];
    uint8_t wp_luma_weicurve_w[9];
    int32_t wp_hist_xytype;
    uint8_t wp_blk_wei_w[AwbStats::kZones];
    int32_t blk_measure_xytype;
    int32_t blk_measure_illu_idx;
    uint8_t blk_with_luma_wei_en;
    uint8_t dumpBlockMeans, dumpRotatedYuv, dumpSubWindowFlags, debug;
};

struct AwbLightResult
{
    int64_t weightSum;
    int64_t rGainSum;
    int64_t bGainSum;
    uint32_t lumaBins[8];
};

struct AwbZoneStats
{
    int64_t weightSum, rSum, gSum, bSum;
};

struct AwbExcludeStats
{
    int64_t count, rGainSum, bGainSum;
};

// Everything one pass accumulates; zeroed at the start of every run.
struct AwbStatsArea
{
    AwbLightResult lightResults[AwbStats::kLights][2];
    AwbLightResult multiWindowLightResults[AwbStats::kLights][2];
    uint32_t histSetCounts[AwbStats::kLights];
    AwbZoneStats zoneStats[AwbStats::kZones];
    AwbExcludeStats excludeRegionStats[AwbStats::kMeasuredRegions];
    uint32_t wpLumaHistogram[8];
};

class AwbStatsModel
{
public:
    AwbStatsModel();

    // 0; -1 when a light named for YUV detection is not a light source; -2 for
    // a downscale, block-measure or main-window mode above 1. On failure the
    // registers not yet written keep their values.
    int convertCalibToRegisters(const AwbV21CalibPara &calib, AwbStatsRegisters &regs) const;
    int convertCalibToRegisters(const AwbV21CalibPara &calib)
    {
        return convertCalibToRegisters(calib, registers);
    }

    // raw: runHeight x runWidth CV_16UC1. out receives a copy of raw after the
    // pass. 1 for a Bayer pattern outside 0..3, else the pass's result.
    int run(cv::Mat raw, cv::Mat out);

    // 0; 1 when a dump file cannot be written whole (an older dump of that name is
    // kept); 2 when the measurement window lies outside the raw or holds no block.
    int computeStatistics(const uint16_t *raw, int width, int height, int bitDepth);

    // Prints the registers under ./tmp (nothing, and true, when ./tmp is missing). Each
    // file is written through a temporary file: one that can not be written whole keeps
    // its old content, and errors (when given) receives a line saying why. False when a
    // file was not written.
    bool writeRegisterFile(AwbStatsRegisters regs, QStringList *errors = nullptr) const;

    // Table logarithm in Q12 (highest set bit searched from runBitDepth down).
    uint16_t log2Q12(uint32_t value) const;

    int blockColumns() const { return resultImage.cols; }
    int blockRows() const { return resultImage.rows; }

    AwbStatsRegisters registers;
    AwbStatsArea stats;
    int runWidth = 0;
    int runHeight = 0;
    int runBitDepth = 16;
    int runBayerPattern = 0; // 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB
    cv::Mat resultImage;
    std::vector<uint16_t> blockYuv;  // Y, U, V per block, 8 bits
    std::vector<int32_t> blockXy;    // x, y per block, Q10
    std::vector<float> blockRGain;   // G/R per block
    std::vector<float> blockBGain;   // G/B per block
    std::array<std::vector<uint8_t>, AwbStats::kLights> wpFlags;

private:
    struct BlockWeights
    {
        int lw[2];
        int w[2];
    };

    void measureBlocks(const uint16_t *raw, int width, int bitDepth, int b, int nx, int ny);
    void rgbToYuv(int count);
    static void reduceBitDepth(uint16_t *values, int64_t count);
    void rgbToRotatedYuv(int count);
    void rgbToXy(int count);
    void classifyWhitePoints(int b, int nx, int ny);
    BlockWeights blockWeights(int Y, int zone) const;
    static bool insideUvRegion(const AwbUvRegionRegisters &region, int U2, int V2);
    void testExclusionRegions(int R8, int G8, int B8, int U2, int V2, int x, int y, bool &eu0,
                              bool &eu1, bool &ex0, bool &ex1);
    bool testYuvRange(int ru, int rv, int ry, const AwbYuvRangeRegisters &range) const;
    static int interpolateKnots(int key, const uint8_t *knots, const uint16_t *values);

    std::vector<uint16_t> m_blockMeans;   // B, G, R per block, 10 bits
    std::vector<uint16_t> m_rotatedYuv;   // ru, rv, ry per block, 4 fractional bits
    std::vector<uint8_t> m_subWindowFlags;
};
