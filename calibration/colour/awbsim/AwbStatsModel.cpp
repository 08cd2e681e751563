/*
 * Models a white-balance statistics block in software. convertCalibToRegisters turns a
 * floating-point calibration into fixed-point register values, and run then feeds a 16-bit Bayer
 * frame through computeStatistics. The frame is averaged into b x b blocks, and each block mean is
 * converted into three forms: 8-bit YUV, rotated YUV and log-domain xy. classifyWhitePoints then
 * tests every block against each light's UV polygon, xy window and rotated-YUV range, and
 * accumulates per-light gain sums, luma histograms and per-zone sums into stats. The block vectors
 * are shared state, each written by one step and read by later ones, so the step order in
 * computeStatistics must be kept.
 */
#include "AwbStatsModel.h"

#include "AwbFixedPoint.h"
#include "SafeSave.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>

namespace {

// Knots of the table logarithm; the statistics block ends on 1024.
constexpr int kLogKnotX[17] = {0,   64,  128, 192, 256, 320, 384, 448, 512,
                               576, 640, 704, 768, 832, 896, 960, 1024};
// Knot outputs paired one-to-one with kLogKnotX; log2Q12 interpolates linearly between
// neighbouring knots, and the top value 4095 keeps the fraction below the 4096 that one step of
// the exponent adds.
constexpr int kLogKnotY[17] = {0,    358,  696,  1016, 1319, 1607, 1882, 2145, 2396,
                               2637, 2869, 3092, 3307, 3514, 3715, 3908, 4095};

// Upper limit of every gainOf ratio, also returned outright for a zero channel.
constexpr int kGainClip = 4095;

// Clamps a 64-bit value into [low, high] before narrowing it to int, so the narrowing cannot wrap.
inline int clipInt(int64_t v, int low, int high)
{
    return int(v < low ? low : (v > high ? high : v));
}

// Adds 0.5 with the sign of v before truncating toward zero, so 2.5 gives 3 and -2.5 gives -3.
inline int roundHalfAway(float v)
{
    return v > 0.0f ? int(v + 0.5f) : int(v - 0.5f);
}

// min(256 G / C, 4095); a zero channel has no ratio and takes the clip value.
inline int gainOf(int G8, int C8)
{
    if (C8 == 0)
        return kGainClip;
    // For example G8 = 128 and C8 = 64 give 512, while G8 = 255 and C8 = 10 give 6528, clipped to
    // 4095.
    return std::min(256 * G8 / C8, kGainClip);
}

// Position of the highest set bit among bits 8 down to 1; 0 when none.
inline int highBit81(int d)
{
    // Bit 0 and bits above 8 are never examined, so d = 1 and d = 512 both give 0, while d = 64
    // gives 6; callers use the result as the shift that stands in for division by a knot spacing.
    for (int n = 8; n >= 1; --n)
        if ((d >> n) & 1)
            return n;
    return 0;
}

inline int64_t shiftRound(int64_t v, int n)
{
    // Adds half of 2^n before shifting, rounding to nearest; n = 0 is handled apart so that no
    // shift by -1 occurs. For example v = 5 and n = 1 give 3.
    return n == 0 ? v : (v + (int64_t(1) << (n - 1))) >> n;
}

// G / C in single precision; a dark channel gives infinity (0 for a dark block).
inline float ratioOf(int G, int C)
{
    if (C == 0)
        return G == 0 ? 0.0f : std::numeric_limits<float>::infinity();
    return float(G) / float(C);
}

// Through a temporary file: true only when every byte is in place; an older dump of
// that name is kept otherwise.
bool writeDump(const char *name, const void *data, size_t bytes)
{
    // The QByteArray length is an int, so larger buffers are refused before the cast.
    if (bytes > size_t(std::numeric_limits<int>::max()))
        return false;
    // fromRawData wraps the caller's buffer, so data must stay valid until the write returns; the
    // error text is not reported further.
    const QByteArray view = QByteArray::fromRawData(static_cast<const char *>(data), int(bytes));
    QString error;
    return SafeSave::write(QString::fromLatin1(name), view, false, &error);
}

} // namespace

// Zeroing both structures gives every register and counter a defined value before any conversion
// or run.
AwbStatsModel::AwbStatsModel()
{
    std::memset(&registers, 0, sizeof registers);
    std::memset(&stats, 0, sizeof stats);
}

// Returns 0 on success, -1 when a name in lsUsedForYuvDet matches none of the first lights
// sources, and -2 when downScaleMode, blkMeasureMode or windowMode exceeds 1; on an error return,
// r is left partly written.
int AwbStatsModel::convertCalibToRegisters(const AwbV21CalibPara &c, AwbStatsRegisters &r) const
{
    using AwbStats::kLights;
    r.en = 1;
    r.uv_en0 = r.uv_en1 = c.uvDetectionEnable ? 1 : 0;
    r.xy_en0 = r.xy_en1 = c.xyDetectionEnable ? 1 : 0;
    r.yuv3d_en0 = r.yuv3d_en1 = c.yuvDetectionEnable ? 1 : 0;
    r.wp_blk_wei_en0 = r.wp_blk_wei_en1 = c.wpDiffBlkWeiEnable ? 1 : 0;
    for (int i = 0; i < kLights; ++i)
        r.excRegion[i].excen0 = r.excRegion[i].excen1 = c.extraWpRange[i].mode == 1 ? 1 : 0;
    r.wp_luma_wei_en0 = r.wp_luma_wei_en1 = c.wpDiffLumaWeight.enable ? 1 : 0;
    r.blk_measure_enable = c.blkStatisticsEnable ? 1 : 0;

    // At most kLights lights are used; later loops over uvRegion, xyWindow and yuvRange stop at
    // this count.
    const int lights = std::min<int>(c.lightNum, kLights);
    const int yuvNames = std::max(0, std::min<int>(c.lsUsedForYuvDetNum, kLights));
    // Each name resolves to the index of the first light whose name matches within kNameSize
    // characters.
    for (int i = 0; i < yuvNames; ++i) {
        int found = -1;
        for (int j = 0; j < lights && found < 0; ++j)
            if (std::strncmp(c.lightSources[j].name, c.lsUsedForYuvDet[i], AwbLimits::kNameSize) == 0)
                found = j;
        if (found < 0)
            return -1;
        r.yuv3d_ls_idx[i] = uint16_t(found);
    }
    // Slots beyond the named ones get kNoLight, and when YUV detection is disabled every slot is
    // reset to kNoLight, even after the names matched.
    for (int i = yuvNames; i < kLights; ++i)
        r.yuv3d_ls_idx[i] = AwbStats::kNoLight;
    if (!c.yuvDetectionEnable)
        for (int i = 0; i < kLights; ++i)
            r.yuv3d_ls_idx[i] = AwbStats::kNoLight;

    if (c.downScaleMode > 1)
        return -2;
    r.wind_size = c.downScaleMode;
    if (c.blkMeasureMode > 1)
        return -2;
    r.blk_measure_mode = c.blkMeasureMode;
    // Luma weighting of the block measurement follows the measure mode: it is on for mode 1 and
    // off for mode 0.
    r.blk_with_luma_wei_en = c.blkMeasureMode != 0 ? 1 : 0;
    r.multiwindow_en = c.multiWindowEnable;
    if (c.windowMode > 1)
        return -2;

    // Looks up the window by the run size written as WIDTHxHEIGHT, e.g. "1920x1080"; without a
    // match the window is the whole frame at offset 0, and the first matching entry wins.
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", runWidth, runHeight);
    r.h_offs = 0;
    r.v_offs = 0;
    r.h_size = uint16_t(runWidth);
    r.v_size = uint16_t(runHeight);
    const int resolutions = std::max(0, std::min<int>(c.resolutionList.count, AwbLimits::kResolutions));
    for (int i = 0; i < resolutions; ++i) {
        if (std::strncmp(c.resolutionList.name[i], size, sizeof c.resolutionList.name[i]) == 0) {
            r.h_offs = uint16_t(c.resolutionList.window[i][0]);
            r.v_offs = uint16_t(c.resolutionList.window[i][1]);
            r.h_size = uint16_t(c.resolutionList.window[i][2]);
            r.v_size = uint16_t(c.resolutionList.window[i][3]);
            break;
        }
    }

    r.light_num = uint8_t(lights);
    const AwbLimitRange &lim = c.limitRange;
    r.r_max = lim.maxR;
    r.r_min = lim.minR;
    r.g_max = lim.maxG;
    r.g_min = lim.minG;
    r.b_max = lim.maxB;
    r.b_min = lim.minB;
    r.y_max = lim.maxY;
    r.y_min = lim.minY;

    for (int j = 0; j < lights; ++j) {
        const AwbUvRegion &src = c.lightSources[j].uvRegion;
        AwbUvRegionRegisters &dst = r.uvRegion[j];
        // Five vertices give the four edges that insideUvRegion walks, from vertex i-1 to vertex
        // i.
        dst.vertexNum = 4;
        for (int i = 0; i < 5; ++i) {
            // Each coordinate is clamped to [0, 255], doubled and rounded, so the registers hold
            // UV at twice the resolution: 100.3 becomes 201.
            dst.vertex_u[i] = uint16_t(int(2.0f * std::min(std::max(src.u[i], 0.0f), 255.0f) + 0.5f));
            dst.vertex_v[i] = uint16_t(int(2.0f * std::min(std::max(src.v[i], 0.0f), 255.0f) + 0.5f));
        }
        for (int i = 1; i <= 4; ++i) {
            const int du = int(dst.vertex_u[i]) - int(dst.vertex_u[i - 1]);
            const int dv = int(dst.vertex_v[i]) - int(dst.vertex_v[i - 1]);
            // A horizontal edge gets 262143 as its slope; insideUvRegion never evaluates it,
            // because no V2 can lie strictly between two equal v values.
            if (dv == 0) {
                dst.islope[i - 1] = 262143;
            } else {
                // The slope is du/dv in units of 1/1024, rounded half away from zero: du = 30 and
                // dv = -20 give -1536.
                const float q = float(du) / float(dv);
                dst.islope[i - 1] = q > 0 ? int(1024 * q + 0.5f) : int(1024 * q - 0.5f);
            }
        }
    }

    // rgbToXy multiplies each channel by one of these weights and shifts the product right by 10.
    r.wt0 = UtlFloatToFix_U0012(c.pseudoLuminanceWeight[0]);
    r.wt1 = UtlFloatToFix_U0012(c.pseudoLuminanceWeight[1]);
    r.wt2 = UtlFloatToFix_U0012(c.pseudoLuminanceWeight[2]);
    // Maps the nine rotationMat entries, in order, onto registers; only the low 16 bits are kept,
    // reinterpreted as signed.
    int16_t *mat[9] = {&r.mat0_x, &r.mat1_x, &r.mat2_x, &r.mat0_y, &r.mat1_y,
                       &r.mat2_y, &r.mat0_z, &r.mat1_z, &r.mat2_z};
    for (int k = 0; k < 9; ++k)
        *mat[k] = int16_t(uint16_t(UtlFloatToFix_S0312(c.rotationMat[k]) & 0xFFFF));
    for (int j = 0; j < lights; ++j) {
        const AwbXyRegion &xy = c.lightSources[j].xyRegion;
        for (int k = 0; k < 4; ++k) {
            // classifyWhitePoints tests set 0 against nor and set 1 against big.
            r.xyWindow[j].nor[k] = int16_t(uint16_t(UtlFloatToFix_S0310(xy.normal[k]) & 0xFFFF));
            r.xyWindow[j].big[k] = int16_t(uint16_t(UtlFloatToFix_S0310(xy.big[k]) & 0xFFFF));
            r.xyWindow[j].sma[k] = int16_t(uint16_t(UtlFloatToFix_S0310(xy.small[k]) & 0xFFFF));
        }
    }

    // rgb2RotationYuvMat holds three rows of four: three coefficients, scaled by 512, then an
    // offset scaled by 16. Both are rounded half away from zero, so 0.25 becomes 128 and an offset
    // of 2.5 becomes 40.
    const float *m = c.rgb2RotationYuvMat;
    int16_t *rows[3][4] = {
        {&r.rgb2ryuvmat0_u, &r.rgb2ryuvmat1_u, &r.rgb2ryuvmat2_u, &r.rgb2ryuvofs_u},
        {&r.rgb2ryuvmat0_v, &r.rgb2ryuvmat1_v, &r.rgb2ryuvmat2_v, &r.rgb2ryuvofs_v},
        {&r.rgb2ryuvmat0_y, &r.rgb2ryuvmat1_y, &r.rgb2ryuvmat2_y, &r.rgb2ryuvofs_y}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            *rows[row][col] = int16_t(roundHalfAway(m[4 * row + col] * 512.0f));
        *rows[row][3] = int16_t(roundHalfAway(m[4 * row + 3] * 16.0f));
    }
    // Slot i takes its range from the light named by yuv3d_ls_idx[i]; a slot whose index is not
    // below lights is zeroed.
    for (int i = 0; i < lights; ++i) {
        AwbYuvRangeRegisters &dst = r.yuvRange[i];
        const int k = r.yuv3d_ls_idx[i];
        if (k >= lights) {
            // A slot without a light has nothing to hold.
            std::memset(&dst, 0, sizeof dst);
            continue;
        }
        const AwbRtYuvRegion &src = c.lightSources[k].rtYuvRegion;
        for (int n = 0; n < 6; ++n) {
            // rotu keeps the low 8 bits of each key, and th scales each threshold by 16 with
            // rounding; testYuvRange reads the pair as six knots.
            dst.rotu[n] = uint8_t(int(src.thcurve_u[n]) & 0xFF);
            dst.th[n] = uint16_t(int(src.thcure_th[n] * 16.0f + 0.5f));
        }
        // The first endpoint is stored scaled by 16, and vec_x21 holds the rounded second endpoint
        // minus the first, so testYuvRange can project onto the segment.
        const int cu = int(src.lineVector[0] * 16.0f + 0.5f);
        const int cv = int(src.lineVector[1] * 16.0f + 0.5f);
        const int cy = int(src.lineVector[2] * 16.0f + 0.5f);
        dst.coor_x1_u = uint16_t(cu);
        dst.coor_x1_v = uint16_t(cv);
        dst.coor_x1_y = uint16_t(cy);
        dst.vec_x21_u = int16_t(int(src.lineVector[3] * 16.0f + 0.5f) - cu);
        dst.vec_x21_v = int16_t(int(src.lineVector[4] * 16.0f + 0.5f) - cv);
        dst.vec_x21_y = int16_t(int(src.lineVector[5] * 16.0f + 0.5f) - cy);
        // Used in testYuvRange as the right shift that normalises the projection.
        dst.dis_x1x2 = uint8_t(src.disP1P2);
    }

    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 4; ++k)
            r.multiwindow[w][k] = c.multiWindow[w][k];

    // All kLights regions are copied, but measen is set only for the first kMeasuredRegions, the
    // ones with statistics slots.
    for (int R = 0; R < AwbStats::kLights; ++R) {
        const AwbExtraWpRange &e = c.extraWpRange[R];
        r.excRegion[R].domain = e.domain;
        if (R < AwbStats::kMeasuredRegions)
            r.excRegion[R].measen = e.mode != 0 ? 1 : 0;
        r.excRegion[R].xu0 = e.region[0];
        r.excRegion[R].xu1 = e.region[1];
        r.excRegion[R].yv0 = e.region[2];
        r.excRegion[R].yv1 = e.region[3];
    }

    for (int i = 0; i < 9; ++i) {
        r.wp_luma_weicurve_y[i] = c.wpDiffLumaWeight.wpDiffwei_y[i];
        // With every curve output at 63, interpolation between knots always yields 63, so the luma
        // weight stays 63 whatever Y is.
        r.wp_luma_weicurve_w[i] = 63;
    }
    // Histogram and block measurement use set 0, the measurement accepts any light, and pre-gains
    // of 256 leave the means unchanged after the shift by 8 in measureBlocks.
    r.wp_hist_xytype = 0;
    for (int z = 0; z < AwbStats::kZones; ++z)
        r.wp_blk_wei_w[z] = uint8_t(c.wpDiffBlkWeight[z] & 0xFF);
    r.blk_measure_illu_idx = AwbStats::kNoLight;
    r.blk_measure_xytype = 0;
    r.pre_wbgain_inv_r = r.pre_wbgain_inv_g = r.pre_wbgain_inv_b = 256;
    r.blk_rtdw_measure_en = 1;
    return 0;
}

int AwbStatsModel::run(cv::Mat raw, cv::Mat out)
{
    const int width = runWidth, height = runHeight, bitDepth = runBitDepth;
    // stats is cleared first, so a failed run leaves zeroed statistics.
    std::memset(&stats, 0, sizeof stats);
    // Maps runBayerPattern in reverse order onto the code that selects a row of kPlace in
    // measureBlocks.
    static const int kCodeOfPattern[4] = {3, 2, 1, 0};
    if (runBayerPattern < 0 || runBayerPattern > 3) {
        std::printf("Failed BayerPatern!!!\n");
        std::fflush(stdout);
        return 1;
    }
    registers.bayerCode = kCodeOfPattern[runBayerPattern];
    // computeStatistics reads the frame as one dense buffer, so any other type, size or a strided
    // view is refused with 2.
    if (raw.type() != CV_16UC1 || raw.cols != width || raw.rows != height || !raw.isContinuous())
        return 2;
    const int result = computeStatistics(raw.ptr<uint16_t>(), width, height, bitDepth);
    raw.copyTo(out);
    return result;
}

int AwbStatsModel::computeStatistics(const uint16_t *raw, int width, int height, int bitDepth)
{
    const AwbStatsRegisters &r = registers;
    // Blocks are 8 pixels square when either window side exceeds 2560 or wind_size is set, and 4
    // otherwise; a 1920 x 1080 window with wind_size 0 gives 480 x 270 blocks.
    const int b = (r.h_size > 2560 || r.v_size > 2560 || r.wind_size != 0) ? 8 : 4;
    const int nx = r.h_size / b, ny = r.v_size / b;
    // The window must lie inside the frame and hold at least one whole block; pixels that do not
    // fill a block at the right or bottom edge are dropped.
    if (nx <= 0 || ny <= 0 || int64_t(r.h_offs) + r.h_size > width
        || int64_t(r.v_offs) + r.v_size > height)
        return 2;
    const int count = nx * ny;

    // The gain vectors are sized here because measureBlocks writes them by index.
    blockRGain.assign(size_t(count), 0.0f);
    blockBGain.assign(size_t(count), 0.0f);
    measureBlocks(raw, width, bitDepth, b, nx, ny);
    if (r.dumpSubWindowFlags
        && !writeDump("inMultiwindowFlag.raw", m_subWindowFlags.data(), m_subWindowFlags.size())) {
        std::printf("Open inMultiwindowFlag.raw Failed!!!\n");
        return 1;
    }

    // The Mat wraps m_blockMeans in place as B, G, R triples, and convertTo scales the 10-bit
    // means by 0.25 into 8-bit resultImage with saturation.
    cv::Mat means(ny, nx, CV_16UC3, m_blockMeans.data());
    means.convertTo(resultImage, CV_8UC3, 0.25);

    if (r.dumpBlockMeans) {
        char name[64];
        std::snprintf(name, sizeof name, "Img_rgb_%d.raw", 0);
        if (!writeDump(name, m_blockMeans.data(), m_blockMeans.size() * sizeof(uint16_t))) {
            std::printf("Open Img_rgb.raw Failed!!!\n");
            return 1;
        }
    }

    // All three conversions read m_blockMeans, and classifyWhitePoints reads their outputs
    // together with m_subWindowFlags.
    rgbToYuv(count);
    rgbToRotatedYuv(count);
    if (r.dumpRotatedYuv
        && !writeDump("Img_yuv.raw1", m_rotatedYuv.data(), m_rotatedYuv.size() * sizeof(uint16_t))) {
        std::printf("Open Img_yuv.raw Failed!!!\n");
        return 1;
    }
    rgbToXy(count);
    classifyWhitePoints(b, nx, ny);
    return 0;
}

void AwbStatsModel::measureBlocks(const uint16_t *raw, int width, int bitDepth, int b, int nx,
                                  int ny)
{
    const AwbStatsRegisters &r = registers;
    // Samples deeper than 10 bits are shifted down to 10; shallower ones are kept as they are.
    const int shift = std::max(0, bitDepth - 10);
    // Offsets (x, y) of R, G1, G2, B inside a 2 x 2 cell for each model code.
    static const int kPlace[4][4][2] = {
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
        {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
        {{0, 1}, {1, 1}, {0, 0}, {1, 0}},
        {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
    };
    const int code = r.bayerCode & 3;
    const int64_t stride = width;
    // kPlace offsets become linear offsets from a cell's top-left sample: with code 1, R sits at
    // offset 1 and B at offset width.
    const int oR = kPlace[code][0][1] * width + kPlace[code][0][0];
    const int oG1 = kPlace[code][1][1] * width + kPlace[code][1][0];
    const int oG2 = kPlace[code][2][1] * width + kPlace[code][2][0];
    const int oB = kPlace[code][3][1] * width + kPlace[code][3][0];
    const int half = b / 2;
    // Number of 2 x 2 cells per block: 4 for b = 4 and 16 for b = 8.
    const unsigned cells = unsigned(half * half);
    const size_t count = size_t(nx) * size_t(ny);
    m_blockMeans.assign(3 * count, 0);
    m_subWindowFlags.assign(count, 0);

    for (int by = 0; by < ny; ++by) {
        const int y0 = r.v_offs + by * b;
        for (int bx = 0; bx < nx; ++bx) {
            const int x0 = r.h_offs + bx * b;
            uint16_t sR = 0, sG1 = 0, sG2 = 0, sB = 0;
            for (int cy = 0; cy < half; ++cy) {
                const uint16_t *row = raw + (y0 + 2 * cy) * stride + x0;
                for (int cx = 0; cx < half; ++cx) {
                    const uint16_t *cell = row + 2 * cx;
                    sR = uint16_t(sR + (cell[oR] >> shift));
                    sG1 = uint16_t(sG1 + (cell[oG1] >> shift));
                    sG2 = uint16_t(sG2 + (cell[oG2] >> shift));
                    sB = uint16_t(sB + (cell[oB] >> shift));
                }
            }
            // Green is the mean of the two green means; every division truncates.
            const unsigned g = ((unsigned(sG1) + sG2) / cells) / 2;
            // The pre-gain is scaled so that 256 means 1.0, adding 128 before the shift rounds,
            // and the result is capped at 1023: a mean of 600 with gain 256 stays 600.
            const int R = std::min<int>((int((sR / cells) * r.pre_wbgain_inv_r) + 128) >> 8, 1023);
            const int G = std::min<int>((int(g * r.pre_wbgain_inv_g) + 128) >> 8, 1023);
            const int B = std::min<int>((int((sB / cells) * r.pre_wbgain_inv_b) + 128) >> 8, 1023);
            const size_t i = size_t(by) * nx + bx;
            // Stored in B, G, R order, the layout the CV_16UC3 view in computeStatistics expects.
            m_blockMeans[3 * i] = uint16_t(B);
            m_blockMeans[3 * i + 1] = uint16_t(G);
            m_blockMeans[3 * i + 2] = uint16_t(R);
            blockRGain[i] = ratioOf(G, R);
            blockBGain[i] = ratioOf(G, B);

            // A block is flagged when its pixel rectangle overlaps any window of nonzero width and
            // height; windows are x, y, width and height in frame coordinates. For example, window
            // {100, 100, 50, 50} covers 100 to 149, so a 4-pixel block at x0 = 148 overlaps it.
            if (r.multiwindow_en) {
                for (int w = 0; w < 4; ++w) {
                    const uint16_t *mw = r.multiwindow[w];
                    if (mw[2] == 0 || mw[3] == 0)
                        continue;
                    const int wx1 = mw[0] + mw[2] - 1, wy1 = mw[1] + mw[3] - 1;
                    if (x0 <= wx1 && x0 + b - 1 >= mw[0] && y0 <= wy1 && y0 + b - 1 >= mw[1]) {
                        m_subWindowFlags[i] = 1;
                        break;
                    }
                }
            }
        }
    }
}

void AwbStatsModel::rgbToYuv(int count)
{
    blockYuv.assign(3 * size_t(count), 0);
    std::vector<uint16_t> uv(2 * size_t(count));
    // The UV output goes to a scratch buffer that is dropped; only blockYuv is kept, and all three
    // of its channels are then reduced to 8 bits.
    rgbToYuvFixed(m_blockMeans.data(), blockYuv.data(), uv.data(), count, 1, 10);
    reduceBitDepth(blockYuv.data(), int64_t(blockYuv.size()));
}

void AwbStatsModel::reduceBitDepth(uint16_t *values, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        values[i] = uint16_t(std::min((values[i] + 2) >> 2, 255));
}

void AwbStatsModel::rgbToRotatedYuv(int count)
{
    const AwbStatsRegisters &r = registers;
    m_rotatedYuv.assign(3 * size_t(count), 0);
    auto channel = [](int m0, int m1, int m2, int ofs, int R, int G, int B) {
        // Coefficients carry a scale of 512; adding 16 and shifting by 5 rounds to scale 16,
        // matching the offset. A negative sum wraps to a uint16 with bit 15 set and is forced to
        // 0, then the result is capped at 4095.
        int v = uint16_t(((m0 * R + m1 * G + m2 * B + 16) >> 5) + ofs);
        if (v & 0x8000)
            v = 0;
        return uint16_t(std::min(v, 4095));
    };
    for (int i = 0; i < count; ++i) {
        const int B = m_blockMeans[3 * i], G = m_blockMeans[3 * i + 1], R = m_blockMeans[3 * i + 2];
        m_rotatedYuv[3 * i] = channel(r.rgb2ryuvmat0_u, r.rgb2ryuvmat1_u, r.rgb2ryuvmat2_u,
                                      r.rgb2ryuvofs_u, R, G, B);
        m_rotatedYuv[3 * i + 1] = channel(r.rgb2ryuvmat0_v, r.rgb2ryuvmat1_v, r.rgb2ryuvmat2_v,
                                          r.rgb2ryuvofs_v, R, G, B);
        m_rotatedYuv[3 * i + 2] = channel(r.rgb2ryuvmat0_y, r.rgb2ryuvmat1_y, r.rgb2ryuvmat2_y,
                                          r.rgb2ryuvofs_y, R, G, B);
    }
}

uint16_t AwbStatsModel::log2Q12(uint32_t value) const
{
    const int a = int(value & 0xFFFF);
    int e = 0;
    // e is the position of the highest set bit, searched down from min(runBitDepth, 16).
    for (int n = std::min(runBitDepth, 16); n >= 0; --n) {
        if ((a >> n) != 0) {
            e = n;
            break;
        }
    }
    // c is the value normalised to the range 1024 to 2047, minus 1024, so it falls in the knot
    // range 0 to 1023.
    const int c = uint16_t(((a << 10) >> e) - 1024);
    int s = 15;
    for (int k = 1; k <= 16; ++k) {
        if (c < kLogKnotX[k]) {
            s = k - 1;
            break;
        }
    }
    // Linear interpolation within segment s; for value 3, e = 1 and c = 512, so s = 8 with no
    // fraction, giving 4096 + 2396 = 6492.
    float f = float(kLogKnotY[s + 1] - kLogKnotY[s]) / float(kLogKnotX[s + 1] - kLogKnotX[s]);
    f = f * float(c - kLogKnotX[s]);
    const int fraction = int(double(f) + 0.5);
    return uint16_t(e * 4096 + kLogKnotY[s] + fraction);
}

void AwbStatsModel::rgbToXy(int count)
{
    const AwbStatsRegisters &r = registers;
    blockXy.assign(2 * size_t(count), 0);
    // Every 10-bit channel value has its logarithm looked up once.
    std::vector<uint16_t> logOf(1024);
    for (int v = 0; v < 1024; ++v)
        logOf[size_t(v)] = log2Q12(uint32_t(v));
    const int64_t m0 = r.mat0_x, m1 = r.mat1_x, m2 = r.mat2_x;
    const int64_t m3 = r.mat0_y, m4 = r.mat1_y, m5 = r.mat2_y;
    for (int i = 0; i < count; ++i) {
        const int B = m_blockMeans[3 * i], G = m_blockMeans[3 * i + 1], R = m_blockMeans[3 * i + 2];
        // Pseudo-luminance: each channel times its weight shifted by 10, summed, rounded down by 4
        // and capped at 1023 so it indexes logOf.
        int luma = ((R * r.wt0 >> 10) + (G * r.wt1 >> 10) + (B * r.wt2 >> 10) + 2) >> 2;
        luma = std::min(luma, 1023);
        const int ly = logOf[size_t(luma)];
        // Log differences of R and B relative to that luminance; the matrix maps them to x and y,
        // with mat2 entries acting as offsets.
        const int dR = logOf[size_t(R)] - ly;
        const int dB = logOf[size_t(B)] - ly;
        const int64_t x = (m2 + (m0 * dR >> 12) + (m1 * dB >> 12) + 2) >> 2;
        const int64_t y = (m5 + (m3 * dR >> 12) + (m4 * dB >> 12) + 2) >> 2;
        // x and y are rounded down by 4 and clipped to the signed 15-bit range.
        blockXy[2 * size_t(i)] = clipInt(x, -16384, 16383);
        blockXy[2 * size_t(i) + 1] = clipInt(y, -16384, 16383);
    }
}

// For each of the two sets, lw comes from the luma curve (63 when disabled) and the block weight
// from the zone's table entry (63 when disabled); w is their product, and lw alone feeds the zone
// measurement.
AwbStatsModel::BlockWeights AwbStatsModel::blockWeights(int Y, int zone) const
{
    const AwbStatsRegisters &r = registers;
    BlockWeights out{};
    const uint8_t lumaEn[2] = {r.wp_luma_wei_en0, r.wp_luma_wei_en1};
    const uint8_t blkEn[2] = {r.wp_blk_wei_en0, r.wp_blk_wei_en1};
    const uint8_t *ky = r.wp_luma_weicurve_y;
    const uint8_t *kw = r.wp_luma_weicurve_w;
    for (int s = 0; s < 2; ++s) {
        int lw = 63;
        if (lumaEn[s]) {
            if (Y <= ky[0]) {
                lw = kw[0];
            } else if (Y >= ky[8]) {
                lw = kw[8];
            } else {
                // Finds segment p with ky[p] <= Y < ky[p + 1].
                int k = 1;
                while (k < 8 && !(Y < ky[k]))
                    ++k;
                const int p = k - 1;
                // Division by the segment width is replaced by a shift of its highest bit: a width
                // of 32 divides by 32, a width of 48 also by 32.
                const int n = highBit81(ky[p + 1] - ky[p]);
                lw = uint8_t(kw[p] + shiftRound(int64_t(kw[p + 1] - kw[p]) * (Y - ky[p]), n));
            }
            lw = std::min(lw, 63);
        }
        const int bw = blkEn[s] ? r.wp_blk_wei_w[zone] : 63;
        out.lw[s] = lw;
        out.w[s] = lw * bw;
    }
    return out;
}

// Even-odd test in doubled UV. Each edge whose v span contains V2 (lower end excluded, upper
// included) is intersected with the horizontal line at V2, and crossings left of U2 are counted;
// an odd count means inside.
bool AwbStatsModel::insideUvRegion(const AwbUvRegionRegisters &g, int U2, int V2)
{
    int crossings = 0;
    for (int i = 1; i <= 4; ++i) {
        const int ua = g.vertex_u[i - 1], va = g.vertex_v[i - 1];
        const int ub = g.vertex_u[i], vb = g.vertex_v[i];
        if (!((va < V2 && V2 <= vb) || (vb < V2 && V2 <= va)))
            continue;
        // An edge with both endpoints right of U2 cannot cross to the left and is skipped.
        if (!(ua <= U2 || ub <= U2))
            continue;
        // islope >> 9 doubles du/dv, and adding 2 ub + 1 before halving yields ub + (V2 - vb)
        // du/dv rounded to an integer.
        const int64_t X = (2 * int64_t(ub) + 1 + ((int64_t(V2 - vb) * g.islope[i - 1]) >> 9)) >> 1;
        if (X < U2)
            ++crossings;
    }
    return (crossings & 1) != 0;
}

void AwbStatsModel::testExclusionRegions(int R8, int G8, int B8, int U2, int V2, int x, int y,
                                         bool &eu0, bool &eu1, bool &ex0, bool &ex1)
{
    (void)B8;
    const AwbStatsRegisters &r = registers;
    // Domain 1 tests the xy point and domain 0 the doubled UV point, each only while that
    // detection is enabled for some set; a hit sets the exclusion flag of every set whose region
    // enable is 1.
    eu0 = eu1 = ex0 = ex1 = false;
    const bool xyOn = r.xy_en0 || r.xy_en1;
    const bool uvOn = r.uv_en0 || r.uv_en1;
    for (int R = 0; R < AwbStats::kLights; ++R) {
        const AwbExcludeRegisters &e = r.excRegion[R];
        if (e.excen0 != 1 && e.excen1 != 1 && e.measen != 1)
            continue;
        auto inside = [&e](int px, int py) {
            // A zero-size region (xu1 = xu0 - 1 or yv0 = yv1 - 1) never contains a point; in v,
            // yv1 is the lower bound and yv0 the upper.
            return int64_t(e.xu1) - e.xu0 + 1 != 0 && int64_t(e.yv0) - e.yv1 + 1 != 0
                   && e.xu0 <= px && px <= e.xu1 && e.yv1 <= py && py <= e.yv0;
        };
        bool in = false;
        if (e.domain == 1 && xyOn) {
            in = inside(x, y);
            if (e.excen0 == 1)
                ex0 |= in;
            if (e.excen1 == 1)
                ex1 |= in;
        } else if (e.domain == 0 && uvOn) {
            in = inside(U2, V2);
            if (e.excen0 == 1)
                eu0 |= in;
            if (e.excen1 == 1)
                eu1 |= in;
        }
        // Measured regions accumulate a count and gains whenever the point is inside, whether or
        // not the region also excludes.
        if (e.measen == 1 && in && R < AwbStats::kMeasuredRegions) {
            AwbExcludeStats &st = stats.excludeRegionStats[R];
            st.count += 1;
            st.rGainSum += gainOf(G8, R8);
            st.bGainSum += gainOf(G8, B8);
        }
    }
}

// Same interpolation as the luma curve in blockWeights, over six knots, clamped to 4095; keys
// outside the knot range take the end values.
int AwbStatsModel::interpolateKnots(int key, const uint8_t *a, const uint16_t *v)
{
    int value;
    if (key <= a[0]) {
        value = v[0];
    } else if (key >= a[5]) {
        value = v[5];
    } else {
        int k = 1;
        while (k < 5 && !(key < a[k]))
            ++k;
        const int p = k - 1;
        const int n = highBit81(a[p + 1] - a[p]);
        value = uint16_t(v[p] + shiftRound(int64_t(v[p + 1] - v[p]) * (key - a[p]), n));
    }
    return std::min(value, 4095);
}

bool AwbStatsModel::testYuvRange(int ru, int rv, int ry, const AwbYuvRangeRegisters &g) const
{
    // Differences from the first endpoint are wrapped to 16-bit signed values before the dot
    // product.
    const int64_t du = int16_t(ru - g.coor_x1_u);
    const int64_t dv = int16_t(rv - g.coor_x1_v);
    const int64_t dy = int16_t(ry - g.coor_x1_y);
    // t is the dot product of the difference with the segment vector, shifted by 6 and then
    // rounded down by 4.
    const int64_t t = (((du * g.vec_x21_u) >> 6) + ((dv * g.vec_x21_v) >> 6)
                       + ((dy * g.vec_x21_y) >> 6) + 2)
                      >> 2;
    // The shift is capped at 62 so the 64-bit shift stays defined.
    const int shift = std::min<int>(g.dis_x1x2, 62);
    const int pu = clipInt(((g.vec_x21_u * t) >> shift) + g.coor_x1_u, 0, 4095);
    const int py = clipInt(((g.vec_x21_y * t) >> shift) + g.coor_x1_y, 0, 4095);
    // The projected u, at 1/16 scale, becomes an 8-bit key into the threshold curve; the point
    // passes when its y lies closer than that threshold to the projected y.
    const int key = std::min((pu + 8) >> 4, 255);
    const int thr = interpolateKnots(key, g.rotu, g.th);
    return std::abs(py - ry) < thr;
}

void AwbStatsModel::classifyWhitePoints(int b, int nx, int ny)
{
    const AwbStatsRegisters &r = registers;
    const int lights = std::min<int>(r.light_num, AwbStats::kLights);
    const size_t count = size_t(nx) * size_t(ny);
    for (int L = 0; L < lights; ++L)
        wpFlags[size_t(L)].assign(count, 0);

    // Each block dimension is split into kZoneSide zones; indices into the weight table are capped
    // at 14, and with blk_rtdw_measure_en off, blocks whose zone index reaches kZoneSide are left
    // out of the zone sums.
    const int zh = std::max(1, (r.v_size / b) / AwbStats::kZoneSide);
    const int zw = std::max(1, (r.h_size / b) / AwbStats::kZoneSide);
    const bool lumaOn = r.wp_luma_wei_en0 || r.wp_luma_wei_en1;
    const bool yuvOn = r.yuv3d_en0 || r.yuv3d_en1;
    const int histSet = r.wp_hist_xytype & 1;
    const int measureSet = r.blk_measure_xytype & 1;

    // The rotated-YUV range slot of each light: the first slot naming it.
    int slotOf[AwbStats::kLights];
    // slotOf inverts yuv3d_ls_idx; -1 means no slot names the light, and its 3D test is skipped.
    for (int L = 0; L < AwbStats::kLights; ++L) {
        slotOf[L] = -1;
        for (int l = 0; l < AwbStats::kLights; ++l)
            if (r.yuv3d_ls_idx[l] == L) {
                slotOf[L] = l;
                break;
            }
    }
    const uint8_t uvEn[2] = {r.uv_en0, r.uv_en1};
    const uint8_t xyEn[2] = {r.xy_en0, r.xy_en1};
    const uint8_t yuvEn[2] = {r.yuv3d_en0, r.yuv3d_en1};

    for (int row = 0; row < ny; ++row) {
        const int zoneRow = row / zh;
        for (int col = 0; col < nx; ++col) {
            const size_t i = size_t(row) * nx + col;
            const int zoneCol = col / zw;
            const int z = AwbStats::kZoneSide * std::min(zoneRow, 14) + std::min(zoneCol, 14);
            const int zr = r.blk_rtdw_measure_en ? std::min(zoneRow, 14) : zoneRow;
            const int zc = r.blk_rtdw_measure_en ? std::min(zoneCol, 14) : zoneCol;

            const int B10 = m_blockMeans[3 * i], G10 = m_blockMeans[3 * i + 1],
                      R10 = m_blockMeans[3 * i + 2];
            // Rounded to 8 bits the same way reduceBitDepth rounds.
            const int R8 = std::min((R10 + 2) >> 2, 255);
            const int G8 = std::min((G10 + 2) >> 2, 255);
            const int B8 = std::min((B10 + 2) >> 2, 255);
            // U and V are doubled to match the vertex scale of uvRegion.
            const int Y = blockYuv[3 * i], U2 = 2 * blockYuv[3 * i + 1],
                      V2 = 2 * blockYuv[3 * i + 2];
            const int x = blockXy[2 * i], y = blockXy[2 * i + 1];
            const BlockWeights bw = blockWeights(Y, z);

            // A block is a candidate only when every channel and Y lies inside the inclusive limit
            // range; only candidates are tested against lights.
            const bool candidate = r.r_min <= R8 && R8 <= r.r_max && r.g_min <= G8
                                   && G8 <= r.g_max && r.b_min <= B8 && B8 <= r.b_max
                                   && r.y_min <= Y && Y <= r.y_max;
            bool anyWp[2] = {false, false};
            bool lightWp[AwbStats::kLights][2] = {};
            int t = 0;
            if (candidate) {
                // t is the luma bin 0 to 7: the curve segment holding Y, clamped at both ends, and
                // 0 when luma weighting is off.
                if (lumaOn) {
                    const uint8_t *ky = r.wp_luma_weicurve_y;
                    if (Y <= ky[0]) {
                        t = 0;
                    } else if (Y >= ky[8]) {
                        t = 7;
                    } else {
                        int k = 1;
                        while (k < 8 && !(Y < ky[k]))
                            ++k;
                        t = k - 1;
                    }
                }
                bool eu[2], ex[2];
                testExclusionRegions(R8, G8, B8, U2, V2, x, y, eu[0], eu[1], ex[0], ex[1]);
                const int gR = gainOf(G8, R8);
                const int gB = gainOf(G8, B8);
                const bool sub = m_subWindowFlags[i] != 0;
                for (int L = 0; L < lights; ++L) {
                    // The UV polygon test is skipped, and counts as outside, only when both sets
                    // are excluded in UV.
                    const bool in = (eu[0] && eu[1]) ? false : insideUvRegion(r.uvRegion[L], U2, V2);
                    bool in3 = true;
                    const bool test3 = yuvOn && slotOf[L] >= 0;
                    if (test3)
                        in3 = testYuvRange(m_rotatedYuv[3 * i], m_rotatedYuv[3 * i + 1],
                                           m_rotatedYuv[3 * i + 2], r.yuvRange[slotOf[L]]);
                    const AwbXyWindowRegisters &xw = r.xyWindow[L];
                    const int32_t *win[2] = {xw.nor, xw.big};
                    bool uvPass[2], xyPass[2];
                    // Set 0 uses the normal xy window and set 1 the big one; each test passes when
                    // its detection is off for that set, and an exclusion blocks only its own set.
                    for (int s = 0; s < 2; ++s) {
                        uvPass[s] = !uvEn[s] || (!eu[s] && in);
                        const bool yuvPass = !test3 || !yuvEn[s] || in3;
                        const int32_t *w = win[s];
                        xyPass[s] = !xyEn[s]
                                    || (!ex[s] && w[0] <= x && x <= w[1] && w[3] <= y && y <= w[2]);
                        if (!(uvPass[s] && yuvPass && xyPass[s]))
                            continue;
                        lightWp[L][s] = true;
                        anyWp[s] = true;
                        const int weight = bw.w[s];
                        AwbLightResult &res = stats.lightResults[L][s];
                        res.weightSum += weight;
                        res.rGainSum += int64_t(gR) * weight;
                        res.bGainSum += int64_t(gB) * weight;
                        res.lumaBins[t] += 1;
                        if (sub) {
                            AwbLightResult &mres = stats.multiWindowLightResults[L][s];
                            mres.weightSum += weight;
                            mres.rGainSum += int64_t(gR) * weight;
                            mres.bGainSum += int64_t(gB) * weight;
                            mres.lumaBins[t] += 1;
                        }
                    }
                    // wpFlags records white points of set 0 only.
                    if (lightWp[L][0])
                        wpFlags[size_t(L)][i] = 1;
                    // Counts blocks passing UV and xy for the histogram set, without the 3D range
                    // test.
                    if (uvPass[histSet] && xyPass[histSet])
                        stats.histSetCounts[L] += 1;
                }
            }
            // Counted once per block when it is white for any light in the histogram set.
            if (lumaOn && anyWp[histSet])
                stats.wpLumaHistogram[t] += 1;

            if (r.blk_measure_enable && zr < AwbStats::kZoneSide && zc < AwbStats::kZoneSide) {
                // Mode 0 measures every block in the zone grid; mode 1 measures only candidates
                // that are white for the chosen light, or for any light when that is kNoLight.
                bool counts = r.blk_measure_mode == 0;
                if (r.blk_measure_mode == 1 && candidate) {
                    const int L = r.blk_measure_illu_idx;
                    counts = (L == AwbStats::kNoLight) ? anyWp[measureSet]
                                                       : (L >= 0 && L < lights && lightWp[L][measureSet]);
                }
                if (counts) {
                    const int w = r.blk_with_luma_wei_en ? bw.lw[measureSet] : 63;
                    AwbZoneStats &zs = stats.zoneStats[AwbStats::kZoneSide * zr + zc];
                    zs.rSum += int64_t(R8) * w;
                    zs.gSum += int64_t(G8) * w;
                    zs.bSum += int64_t(B8) * w;
                    zs.weightSum += w;
                }
            }
        }
    }

    for (uint32_t &bin : stats.wpLumaHistogram)
        if (bin > 32767)
            bin = (bin >> 3) | 32768u;
    for (int L = 0; L < lights; ++L) {
        for (int s = 0; s < 2; ++s) {
            for (AwbLightResult *res : {&stats.lightResults[L][s], &stats.multiWindowLightResults[L][s]}) {
                // Final scaling: weight sums are divided by 4 and gain sums by 1024, truncating.
                res->weightSum >>= 2;
                res->rGainSum >>= 10;
                res->bGainSum >>= 10;
            }
        }
    }
    if (r.blk_measure_enable) {
        for (AwbZoneStats &zs : stats.zoneStats) {
            auto finish = [](int64_t v, uint32_t limit) {
                // Zone sums are rounded down by 64 and clipped: colour sums to 262143, weights to
                // 1023.
                const uint32_t u = uint32_t((v + 32) >> 6);
                return int64_t(std::min(u, limit));
            };
            zs.rSum = finish(zs.rSum, 262143);
            zs.gSum = finish(zs.gSum, 262143);
            zs.bSum = finish(zs.bSum, 262143);
            zs.weightSum = finish(zs.weightSum, 1023);
        }
    }
    // The flags are cleared once used, so they hold data only during one computeStatistics call.
    m_subWindowFlags.clear();
}
