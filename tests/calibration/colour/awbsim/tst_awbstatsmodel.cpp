/*
 * Drives AwbStatsModel the way a caller must: set the raw size, bit depth and Bayer pattern,
 * convert a calibration record into registers with convertCalibToRegisters, then call run on a
 * 16-bit raw. Each slot then checks what the run leaves in resultImage, blockYuv, the per-block
 * gains, stats and wpFlags, or what conversion writes into an AwbStatsRegisters filled with a
 * marker byte. The run fields must be set before conversion, because the window registers (h_size,
 * v_size) come from runWidth and runHeight. The dump slots also change the working directory and
 * cap the process file size around a run.
 */
#include "AwbStatsModel.h"

#include "FileSizeLimit.h"
#include "StandardOutput.h"
#include "WorkingDir.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

// One light "D65" whose UV region covers the whole plane, XY windows of +-8,
// 3-D YUV on with a range every grey block passes, exclusions, luma and zone
// weights off, limits 0..255.
AwbV21CalibPara greyCalib()
{
    AwbV21CalibPara c;
    std::memset(&c, 0, sizeof c);
    c.uvDetectionEnable = true;
    c.xyDetectionEnable = true;
    c.yuvDetectionEnable = true;
    c.lsUsedForYuvDetNum = 1;
    std::strcpy(c.lsUsedForYuvDet[0], "D65");
    c.lightNum = 1;
    AwbLightSource &l = c.lightSources[0];
    std::strcpy(l.name, "D65");
    // Five corners whose last repeats the first; conversionValues shows conversion keeps only four
    // vertices.
    const float u[5] = {0, 255, 255, 0, 0}, v[5] = {0, 0, 255, 255, 0};
    std::memcpy(l.uvRegion.u, u, sizeof u);
    std::memcpy(l.uvRegion.v, v, sizeof v);
    // The same window serves normal, big and small; conversion stores -3.5 as -3584, that is,
    // scaled by 1024.
    const float win[4] = {-3.5f, 3.5f, 3.5f, -3.5f};
    std::memcpy(l.xyRegion.normal, win, sizeof win);
    std::memcpy(l.xyRegion.big, win, sizeof win);
    std::memcpy(l.xyRegion.small, win, sizeof win);
    for (float &t : l.rtYuvRegion.thcure_th)
        t = 1.0f;
    c.limitRange = {255, 0, 255, 0, 255, 0, 255, 0};
    c.pseudoLuminanceWeight[0] = 0.25f;
    c.pseudoLuminanceWeight[1] = 0.5f;
    c.pseudoLuminanceWeight[2] = 0.25f;
    return c;
}

// Rows are the height and columns the width, with every 16-bit sample equal to value.
cv::Mat flatRaw(int width, int height, uint16_t value)
{
    return cv::Mat(height, width, CV_16UC1, cv::Scalar(value));
}

// Converts calib for a raw of the given size and runs the model on a flat raw.
int runFlat(AwbStatsModel &model, const AwbV21CalibPara &calib, int width, int height,
            uint16_t value)
{
    // These must be set before convertCalibToRegisters, which reads the raw size into the window
    // registers.
    model.runWidth = width;
    model.runHeight = height;
    model.runBitDepth = 16;
    // Pattern 3 gives Bayer code 0, the RGGB row of bayerPatternPlacesChannels.
    model.runBayerPattern = 3;
    // -100 lies outside the codes that conversion and run return, so a failed conversion cannot be
    // mistaken for a run result.
    if (model.convertCalibToRegisters(calib) != 0)
        return -100;
    cv::Mat raw = flatRaw(width, height, value);
    // The output starts zeroed; run copies the raw into it, as bayerPatternPlacesChannels checks.
    cv::Mat out = cv::Mat::zeros(height, width, CV_16UC1);
    return model.run(raw, out);
}

} // namespace

class TestAwbStatsModel : public QObject
{
    Q_OBJECT

private slots:
    void greyScenario();
    void conversionValues();
    void conversionUnknownYuvLight();
    void conversionUnsupportedMode_data();
    void conversionUnsupportedMode();
    void emptyYuvSlotGetsZeroRegisters();
    void zonesOfWideWindow();
    void wideWindowUsesEightPixelBlocks();
    void lumaHistogramBinSaturates();
    void log2Q12_data();
    void log2Q12();
    void bothXyExclusionsRejectBlock();
    void blackCandidateTakesClipGain();
    void windowBeyondRawIsRefused_data();
    void windowBeyondRawIsRefused();
    void bayerPatternPlacesChannels_data();
    void bayerPatternPlacesChannels();
    void badPatternLeavesPreviousResult();
    void runsAreIndependent();
    void neverRunModelDestructs();
    void dumpThatCanNotBeWrittenKeepsTheOldOne_data();
    void dumpThatCanNotBeWrittenKeepsTheOldOne();
};

void TestAwbStatsModel::greyScenario()
{
    AwbStatsModel model;
    // A 64 x 64 raw gives 16 x 16 blocks of 4 x 4 pixels, and 32768 on 16 bits is 128 on 8 bits.
    QCOMPARE(runFlat(model, greyCalib(), 64, 64, 32768), 0);
    QCOMPARE(model.resultImage.cols, 16);
    QCOMPARE(model.resultImage.rows, 16);
    QCOMPARE(model.resultImage.type(), CV_8UC3);
    QCOMPARE(model.resultImage.at<cv::Vec3b>(5, 7), cv::Vec3b(128, 128, 128));
    // Three bytes per block for 256 blocks, and every byte of a flat grey is 128.
    QCOMPARE(int(model.blockYuv.size()), 3 * 256);
    for (int i = 0; i < 3 * 256; ++i)
        QCOMPARE(int(model.blockYuv[size_t(i)]), 128);
    QCOMPARE(model.blockRGain[0], 1.0f);
    const AwbLightResult &set0 = model.stats.lightResults[0][0];
    // Each of the 256 blocks adds 3969 / 4 (3969 = 63 squared), so 64 x 3969 = 254016; with gains
    // of 1 the R and B gain sums equal the weight sum.
    QCOMPARE(set0.weightSum, int64_t(254016));
    QCOMPARE(set0.rGainSum, int64_t(254016));
    QCOMPARE(set0.bGainSum, int64_t(254016));
    // With luma weighting off, every block falls into bin 0.
    QCOMPARE(set0.lumaBins[0], 256u);
    QCOMPARE(model.stats.lightResults[0][1].weightSum, int64_t(254016));
    QCOMPARE(model.stats.histSetCounts[0], 256u);
    // There is only one light, so light 1 collects nothing.
    QCOMPARE(model.stats.lightResults[1][0].weightSum, int64_t(0));
    QCOMPARE(int(model.wpFlags[0].size()), 256);
    for (uint8_t f : model.wpFlags[0])
        QCOMPARE(int(f), 1);
}

void TestAwbStatsModel::conversionValues()
{
    AwbV21CalibPara c = greyCalib();
    AwbLightSource &l = c.lightSources[0];
    l.rtYuvRegion.thcure_th[2] = 0.2f;
    l.rtYuvRegion.lineVector[0] = 10.0f;
    l.rtYuvRegion.lineVector[3] = 12.5f;
    l.rtYuvRegion.thcurve_u[1] = 300.7f;
    l.uvRegion.u[1] = 100.25f;
    l.uvRegion.u[2] = 300.0f;
    l.uvRegion.v[2] = 50.0f;
    c.rgb2RotationYuvMat[0] = -0.5f;
    c.rgb2RotationYuvMat[3] = 1.5f;
    AwbStatsModel model;
    model.runWidth = 64;
    model.runHeight = 32;
    AwbStatsRegisters r;
    std::memset(&r, 0, sizeof r);
    // The memset is needed because this overload writes into the caller's record and leaves
    // untouched fields as they were.
    QCOMPARE(model.convertCalibToRegisters(c, r), 0);
    // The threshold 0.2 becomes 3 in register units.
    QCOMPARE(int(r.yuvRange[0].th[2]), 3);
    // Line vector values are stored times 16: 10 gives 160 and 12.5 gives 200, and the vector
    // register holds the difference.
    QCOMPARE(int(r.yuvRange[0].coor_x1_u), 160);
    QCOMPARE(int(r.yuvRange[0].vec_x21_u), 200 - 160);
    // 300.7 is truncated to 300, and only its low 8 bits reach the register.
    QCOMPARE(int(r.yuvRange[0].rotu[1]), 300 & 0xFF);
    // UV corners are doubled and rounded: 100.25 gives 201, while 300 would give 600 and is held
    // at 510.
    QCOMPARE(int(r.uvRegion[0].vertex_u[1]), 201);
    QCOMPARE(int(r.uvRegion[0].vertex_u[2]), 510);
    QCOMPARE(int(r.uvRegion[0].vertexNum), 4);
    // Vertex 0 (0, 0) to vertex 1 (201, 0) is flat.
    QCOMPARE(r.uvRegion[0].islope[0], 262143);
    // (201, 0) to (510, 100): 309 / 100 in Q10.
    QCOMPARE(r.uvRegion[0].islope[1], int(1024 * (309.0f / 100.0f) + 0.5f));
    // -0.5 stored times 512 gives -256, and 1.5 stored times 16 gives the offset 24.
    QCOMPARE(int(r.rgb2ryuvmat0_u), -256);
    QCOMPARE(int(r.rgb2ryuvofs_u), 24);
    QCOMPARE(int(r.yuv3d_ls_idx[0]), 0);
    // Slots with no light listed for 3-D YUV detection hold index 7.
    QCOMPARE(int(r.yuv3d_ls_idx[1]), 7);
    QCOMPARE(r.xyWindow[0].nor[0], -3584);
    QCOMPARE(r.xyWindow[0].nor[1], 3584);
    QCOMPARE(int(r.wt1), 2048);
    QCOMPARE(int(r.h_size), 64);
    QCOMPARE(int(r.v_size), 32);
    QCOMPARE(int(r.light_num), 1);
    // A green white-balance gain of 1 is stored as 256.
    QCOMPARE(int(r.pre_wbgain_inv_g), 256);
    QCOMPARE(int(r.blk_rtdw_measure_en), 1);
    QCOMPARE(r.blk_measure_illu_idx, 7);
    QCOMPARE(int(r.wp_luma_weicurve_w[4]), 63);

    // The resolution list supplies the window for the raw's size.
    c.resolutionList.count = 2;
    // The entry named after the raw's size (64 x 32) supplies offsets and size; entry 0 is skipped
    // because its name does not match.
    std::strcpy(c.resolutionList.name[1], "64x32");
    const int16_t window[4] = {8, 4, 48, 24};
    std::memcpy(c.resolutionList.window[1], window, sizeof window);
    QCOMPARE(model.convertCalibToRegisters(c, r), 0);
    QCOMPARE(int(r.h_offs), 8);
    QCOMPARE(int(r.v_offs), 4);
    QCOMPARE(int(r.h_size), 48);
    QCOMPARE(int(r.v_size), 24);
}

void TestAwbStatsModel::conversionUnknownYuvLight()
{
    AwbV21CalibPara c = greyCalib();
    std::strcpy(c.lsUsedForYuvDet[0], "A");
    c.downScaleMode = 1;
    AwbStatsModel model;
    AwbStatsRegisters r;
    // The 0xAB fill shows which registers conversion wrote before it stopped.
    std::memset(&r, 0xAB, sizeof r);
    // "A" is not a light of the record, so the YUV light lookup fails with -1 after the enable
    // bits are set but before the downscale and light count are written.
    QCOMPARE(model.convertCalibToRegisters(c, r), -1);
    QCOMPARE(int(r.en), 1);
    QCOMPARE(int(r.uv_en0), 1);
    QCOMPARE(r.wind_size, int32_t(0xABABABAB));
    QCOMPARE(int(r.light_num), 0xAB);
    QCOMPARE(int(r.r_max), 0xABAB);
}

void TestAwbStatsModel::conversionUnsupportedMode_data()
{
    QTest::addColumn<int>("downScale");
    QTest::addColumn<int>("blkMeasure");
    QTest::addColumn<int>("windowMode");
    QTest::addColumn<bool>("downScaleWritten");
    // A downscale of 2 is refused before wind_size is written; a block-measure or window mode of 2
    // is refused after it. Every case returns -2 and leaves light_num unwritten.
    QTest::newRow("downscale 2") << 2 << 0 << 0 << false;
    QTest::newRow("block measure 2") << 1 << 2 << 0 << true;
    QTest::newRow("window mode 2") << 1 << 1 << 2 << true;
}

void TestAwbStatsModel::conversionUnsupportedMode()
{
    QFETCH(int, downScale);
    QFETCH(int, blkMeasure);
    QFETCH(int, windowMode);
    QFETCH(bool, downScaleWritten);
    AwbV21CalibPara c = greyCalib();
    c.downScaleMode = uint8_t(downScale);
    c.blkMeasureMode = uint8_t(blkMeasure);
    c.windowMode = windowMode;
    AwbStatsModel model;
    AwbStatsRegisters r;
    std::memset(&r, 0xAB, sizeof r);
    QCOMPARE(model.convertCalibToRegisters(c, r), -2);
    QCOMPARE(r.wind_size, downScaleWritten ? int32_t(downScale) : int32_t(0xABABABAB));
    QCOMPARE(int(r.light_num), 0xAB);
}

void TestAwbStatsModel::emptyYuvSlotGetsZeroRegisters()
{
    AwbV21CalibPara c = greyCalib();
    c.lightNum = 2;
    c.lightSources[1] = c.lightSources[0];
    std::strcpy(c.lightSources[1].name, "A");
    c.lightSources[1].rtYuvRegion.lineVector[0] = 3.0f;
    AwbStatsModel model;
    AwbStatsRegisters r;
    std::memset(&r, 0xAB, sizeof r);
    // Light "A" is not named in the YUV list, so its YUV slot stays at index 7 and its range
    // registers are zeroed over the 0xAB fill.
    QCOMPARE(model.convertCalibToRegisters(c, r), 0);
    QCOMPARE(int(r.yuv3d_ls_idx[1]), 7);
    AwbYuvRangeRegisters zero;
    std::memset(&zero, 0, sizeof zero);
    QVERIFY(std::memcmp(&r.yuvRange[1], &zero, sizeof zero) == 0);

    // Counts beyond the records are limited.
    c.lightNum = 200;
    // A count of 9 is cut to the seven slots. Slots 1 to 6 name "A", the second light, so they
    // hold index 1.
    c.lsUsedForYuvDetNum = 9;
    for (int i = 1; i < 7; ++i)
        std::strcpy(c.lsUsedForYuvDet[i], "A");
    QCOMPARE(model.convertCalibToRegisters(c, r), 0);
    // 200 lights are cut to seven.
    QCOMPARE(int(r.light_num), 7);
    QCOMPARE(int(r.yuv3d_ls_idx[0]), 0);
    QCOMPARE(int(r.yuv3d_ls_idx[6]), 1);
}

void TestAwbStatsModel::zonesOfWideWindow()
{
    AwbV21CalibPara c = greyCalib();
    // No lights and no YUV slots, so only the zone statistics have anything to measure.
    c.lightNum = 0;
    c.lsUsedForYuvDetNum = 0;
    c.blkStatisticsEnable = true;
    AwbStatsModel model;
    // 256 >> 6 = 4 in 10 bits: R8 = G8 = B8 = 1.
    QCOMPARE(runFlat(model, c, 2560, 1440, 256), 0);
    // 2560 x 1440 with 4-pixel blocks gives 640 x 360 blocks, shared among 15 x 15 zones.
    QCOMPARE(model.resultImage.cols, 640);
    QCOMPARE(model.resultImage.rows, 360);
    // Zones of 42 x 24 blocks; zone column 14 takes 640 - 14 * 42 = 52 columns.
    QCOMPARE(model.stats.zoneStats[13].rSum, int64_t((42 * 24 * 63 + 32) >> 6));
    QCOMPARE(model.stats.zoneStats[14].rSum, int64_t((52 * 24 * 63 + 32) >> 6));
    QCOMPARE(model.stats.zoneStats[14 * 15 + 14].gSum, int64_t((52 * 24 * 63 + 32) >> 6));
    // The weight stops at 1023 although the zone holds 52 x 24 = 1248 blocks.
    QCOMPARE(model.stats.zoneStats[14].weightSum, int64_t(1023));
}

void TestAwbStatsModel::wideWindowUsesEightPixelBlocks()
{
    AwbStatsModel model;
    // 2568 columns, 8 more than zonesOfWideWindow, switch the blocks to 8 x 8 pixels: 2568 / 8 =
    // 321 and 16 / 8 = 2.
    QCOMPARE(runFlat(model, greyCalib(), 2568, 16, 32768), 0);
    QCOMPARE(model.resultImage.cols, 321);
    QCOMPARE(model.resultImage.rows, 2);
    // 642 blocks at 3969 / 4 each, as in greyScenario.
    QCOMPARE(model.stats.lightResults[0][0].weightSum, int64_t(321 * 2 * 3969 / 4));
}

void TestAwbStatsModel::lumaHistogramBinSaturates()
{
    AwbV21CalibPara c = greyCalib();
    c.wpDiffLumaWeight.enable = true;
    const uint8_t knots[9] = {0, 16, 32, 64, 96, 120, 160, 200, 250};
    std::memcpy(c.wpDiffLumaWeight.wpDiffwei_y, knots, sizeof knots);
    AwbStatsModel model;
    // 200 x 200 = 40000 blocks of Y 128, all in bin 5 (120 <= Y < 160).
    QCOMPARE(runFlat(model, c, 800, 800, 32768), 0);
    // Every block has Y 128, in bin 5. The luma-weighted histogram stops at 37768 while lumaBins
    // counts all 40000.
    QCOMPARE(model.stats.wpLumaHistogram[5], 37768u);
    QCOMPARE(model.stats.lightResults[0][0].lumaBins[5], 40000u);
    QCOMPARE(model.stats.wpLumaHistogram[0], 0u);
}

void TestAwbStatsModel::log2Q12_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 4096;
    // The result is log2 in Q12: 4096 x log2(1023) rounds to 40953.
    QTest::newRow("1023") << 1023 << 40953;
    // Zero has no logarithm and gives this fixed value.
    QTest::newRow("0") << 0 << 58527;
}

void TestAwbStatsModel::log2Q12()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    AwbStatsModel model;
    model.runBitDepth = 16;
    QCOMPARE(int(model.log2Q12(uint32_t(value))), expected);
}

void TestAwbStatsModel::bothXyExclusionsRejectBlock()
{
    AwbV21CalibPara c = greyCalib();
    // The rectangle of ±100 holds the grey point, and with both flags set the block leaves both
    // light sets.
    c.extraWpRange[0] = {1, 1, {-100, 100, 100, -100}};
    AwbStatsModel model;
    QCOMPARE(runFlat(model, c, 64, 64, 32768), 0);
    QCOMPARE(model.stats.lightResults[0][0].weightSum, int64_t(0));
    QCOMPARE(model.stats.lightResults[0][1].weightSum, int64_t(0));
    QCOMPARE(int(model.wpFlags[0][3]), 0);
    // Region 0 also measures what it excludes.
    QCOMPARE(model.stats.excludeRegionStats[0].count, int64_t(256));
    // Every block is counted with gain 256, which is 1.0 in this scale.
    QCOMPARE(model.stats.excludeRegionStats[0].rGainSum, int64_t(256 * 256));

    // Outside the excluded rectangle the block is accepted again.
    c.extraWpRange[0] = {1, 1, {100, 200, 200, 100}};
    QCOMPARE(runFlat(model, c, 64, 64, 32768), 0);
    QCOMPARE(model.stats.lightResults[0][0].weightSum, int64_t(254016));
}

void TestAwbStatsModel::blackCandidateTakesClipGain()
{
    AwbV21CalibPara c = greyCalib();
    c.extraWpRange[0] = {0, 3, {0, 510, 510, 0}}; // measured, not excluded
    AwbStatsModel model;
    QCOMPARE(runFlat(model, c, 64, 64, 0), 0);
    // A black block takes gain 4095 on the scale where 1.0 is 256; summed over 256 blocks at
    // weight 3969 and shifted by 10, as the weight sums are.
    const int64_t sum = int64_t(4095) * 3969 * 256;
    QCOMPARE(model.stats.lightResults[0][0].rGainSum, sum >> 10);
    QCOMPARE(model.stats.lightResults[0][0].bGainSum, sum >> 10);
    QCOMPARE(model.stats.excludeRegionStats[0].rGainSum, int64_t(4095 * 256));
}

void TestAwbStatsModel::windowBeyondRawIsRefused_data()
{
    QTest::addColumn<int>("hOffs");
    QTest::addColumn<int>("hSize");
    QTest::addColumn<int>("vSize");
    QTest::addColumn<int>("expected");
    // The window must fit the 64-pixel raw and hold at least one block: 16 + 56 overruns it, 68
    // rows overrun it, and 2 columns hold no 4-pixel block.
    QTest::newRow("inside") << 8 << 56 << 64 << 0;
    QTest::newRow("too wide") << 16 << 56 << 64 << 2;
    QTest::newRow("too tall") << 0 << 64 << 68 << 2;
    QTest::newRow("no block") << 0 << 2 << 64 << 2;
}

void TestAwbStatsModel::windowBeyondRawIsRefused()
{
    QFETCH(int, hOffs);
    QFETCH(int, hSize);
    QFETCH(int, vSize);
    QFETCH(int, expected);
    AwbStatsModel model;
    model.runWidth = 64;
    model.runHeight = 64;
    QCOMPARE(model.convertCalibToRegisters(greyCalib()), 0);
    model.registers.h_offs = uint16_t(hOffs);
    model.registers.h_size = uint16_t(hSize);
    model.registers.v_size = uint16_t(vSize);
    cv::Mat raw = flatRaw(64, 64, 1000);
    // The window registers are overwritten after conversion, so this reaches computeStatistics
    // directly.
    QCOMPARE(model.computeStatistics(raw.ptr<uint16_t>(), 64, 64, 16), expected);
}

void TestAwbStatsModel::bayerPatternPlacesChannels_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("rx");
    QTest::addColumn<int>("ry");
    QTest::addColumn<int>("bx");
    QTest::addColumn<int>("by");
    // Columns are the pattern, its Bayer code, and the positions of R and B within each 2 x 2
    // cell.
    QTest::newRow("BGGR") << 0 << 3 << 1 << 1 << 0 << 0;
    QTest::newRow("GBRG") << 1 << 2 << 0 << 1 << 1 << 0;
    QTest::newRow("GRBG") << 2 << 1 << 1 << 0 << 0 << 1;
    QTest::newRow("RGGB") << 3 << 0 << 0 << 0 << 1 << 1;
}

void TestAwbStatsModel::bayerPatternPlacesChannels()
{
    QFETCH(int, pattern);
    QFETCH(int, code);
    QFETCH(int, rx);
    QFETCH(int, ry);
    QFETCH(int, bx);
    QFETCH(int, by);
    AwbStatsModel model;
    model.runWidth = 16;
    model.runHeight = 8;
    model.runBitDepth = 16;
    model.runBayerPattern = pattern;
    QCOMPARE(model.convertCalibToRegisters(greyCalib()), 0);
    // Values are shifted by 6 so that, taken as 10-bit data, G is 400, R 800 and B 200.
    cv::Mat raw = flatRaw(16, 8, 400 << 6); // G 400
    for (int y = 0; y < 8; y += 2)
        for (int x = 0; x < 16; x += 2) {
            raw.at<uint16_t>(y + ry, x + rx) = 800 << 6;
            raw.at<uint16_t>(y + by, x + bx) = 200 << 6;
        }
    cv::Mat out = cv::Mat::zeros(8, 16, CV_16UC1);
    QCOMPARE(model.run(raw, out), 0);
    QCOMPARE(model.registers.bayerCode, code);
    // Blue, green and red come out in that order as 8-bit values: 200, 400 and 800 divided by 4.
    QCOMPARE(model.resultImage.at<cv::Vec3b>(1, 3), cv::Vec3b(50, 100, 200));
    // The R gain is G / R = 400 / 800, and the B gain is G / B = 400 / 200.
    QCOMPARE(model.blockRGain[0], 0.5f);
    QCOMPARE(model.blockBGain[0], 2.0f);
    QCOMPARE(cv::countNonZero(out != raw), 0);
}

void TestAwbStatsModel::badPatternLeavesPreviousResult()
{
    AwbStatsModel model;
    QCOMPARE(runFlat(model, greyCalib(), 64, 64, 32768), 0);
    const cv::Mat previous = model.resultImage.clone();
    // Only patterns 0 to 3 are valid, so 4 makes run print an error and return 1.
    model.runBayerPattern = 4;
    cv::Mat raw = flatRaw(64, 64, 1234);
    cv::Mat out = cv::Mat::zeros(64, 64, CV_16UC1);
    int result = -1;
    const QByteArray printed = standardOutputOf([&] { result = model.run(raw, out); });
    QCOMPARE(result, 1);
    QCOMPARE(printed, QByteArray("Failed BayerPatern!!!\n"));
    // A refused run leaves the output untouched and the previous result image in place, zeroes the
    // statistics, and keeps the flag buffer at its earlier size.
    QCOMPARE(cv::countNonZero(out), 0);
    QCOMPARE(cv::countNonZero(model.resultImage.reshape(1) != previous.reshape(1)), 0);
    AwbStatsArea zero;
    std::memset(&zero, 0, sizeof zero);
    QVERIFY(std::memcmp(&model.stats, &zero, sizeof zero) == 0);
    QCOMPARE(int(model.wpFlags[0].size()), 256);
}

void TestAwbStatsModel::runsAreIndependent()
{
    AwbV21CalibPara c = greyCalib();
    c.blkStatisticsEnable = true;
    c.wpDiffLumaWeight.enable = true;
    const uint8_t knots[9] = {0, 16, 32, 64, 96, 120, 160, 200, 250};
    std::memcpy(c.wpDiffLumaWeight.wpDiffwei_y, knots, sizeof knots);
    AwbStatsModel model;
    model.runWidth = model.runHeight = 64;
    model.runBayerPattern = 0;
    QCOMPARE(model.convertCalibToRegisters(c), 0);
    cv::Mat raw(64, 64, CV_16UC1);
    // Random samples over the full 16-bit range reach every luma bin and zone.
    cv::randu(raw, 0, 65535);
    cv::Mat out = cv::Mat::zeros(64, 64, CV_16UC1);
    QCOMPARE(model.run(raw, out), 0);
    const AwbStatsArea first = model.stats;
    QCOMPARE(model.run(raw, out), 0);
    // A second run on the same raw must give the same bytes, so each run starts its statistics
    // from zero.
    QVERIFY(std::memcmp(&first, &model.stats, sizeof first) == 0);
}

void TestAwbStatsModel::neverRunModelDestructs()
{
    auto *model = new AwbStatsModel;
    QVERIFY(model->resultImage.empty());
    QVERIFY(model->blockYuv.empty());
    // A model that has never run holds empty buffers and a zero light count.
    QCOMPARE(int(model->registers.light_num), 0);
    delete model;
}

void TestAwbStatsModel::dumpThatCanNotBeWrittenKeepsTheOldOne_data()
{
    QTest::addColumn<int>("dump"); // 0 block means, 1 rotated YUV, 2 sub-window flags
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<int>("bytes"); // of a whole dump of the 16 x 16 blocks
    // Each row gives the dump switch, the file that dump writes, the line printed when writing
    // fails, and the size of a full 16 x 16 dump.
    QTest::newRow("block means") << 0 << "Img_rgb_0.raw" << QByteArray("Open Img_rgb.raw Failed!!!\n") << 16 * 16 * 6;
    QTest::newRow("rotated YUV") << 1 << "Img_yuv.raw1" << QByteArray("Open Img_yuv.raw Failed!!!\n") << 16 * 16 * 6;
    QTest::newRow("sub-window flags") << 2 << "inMultiwindowFlag.raw"
                                      << QByteArray("Open inMultiwindowFlag.raw Failed!!!\n") << 16 * 16;
}

// A dump cut short by a full disk fails the pass and leaves the older dump whole; with
// room the dump is written whole.
void TestAwbStatsModel::dumpThatCanNotBeWrittenKeepsTheOldOne()
{
    QFETCH(int, dump);
    QFETCH(QString, name);
    QFETCH(QByteArray, printed);
    QFETCH(int, bytes);
    // The temporary directory keeps the dump files out of the process's real working directory.
    QTemporaryDir dir;
    const WorkingDir inDir(dir.path());
    QVERIFY(inDir.entered());
    const QByteArray older = "an older dump";
    {
        // A short older file is placed where the dump goes, to see whether a failed dump damages
        // it.
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(older) == older.size());
    }
    AwbStatsModel model;
    // Only the chosen switch is set, so each row writes exactly one dump.
    uint8_t *switches[3] = {&model.registers.dumpBlockMeans, &model.registers.dumpRotatedYuv,
                            &model.registers.dumpSubWindowFlags};
    *switches[dump] = 1;
    int result = -1;
    const QByteArray out = standardOutputOf([&]() {
        FileSizeLimit full(100); // the printed line still fits the captured output
        // The 100-byte limit is below any full dump size; if the limit cannot be set, -2 makes the
        // comparisons below fail.
        result = full.isSet() ? runFlat(model, greyCalib(), 64, 64, 32768) : -2;
    });
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray kept = f.readAll();
    f.close();
    // The directory must hold only the dump's own file, with no partial or extra file left beside
    // it.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(result, 1);
    QCOMPARE(out, printed);
    QCOMPARE(kept, older);
    QCOMPARE(files, QStringList{name});

    result = -1;
    // Without the limit, the same run writes the full dump.
    standardOutputOf([&]() { result = runFlat(model, greyCalib(), 64, 64, 32768); });
    QCOMPARE(result, 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(int(f.size()), bytes);
    f.close();
}

QTEST_APPLESS_MAIN(TestAwbStatsModel)
#include "tst_awbstatsmodel.moc"
