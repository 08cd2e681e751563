#pragma once

// Plain records that the calibration tool moves between its pages and the IQ
// document. Fields are named after the IQ keys they come from. Every record is
// trivially copyable and starts zero-filled ({} or memset).

#include <cstdint>
#include <type_traits>

// ---- white balance ("/wb_v21") ---------------------------------------------------

namespace AwbLimits {
constexpr int kLights = 7;          // light sources, YUV-detection names, estimation lights
constexpr int kNameSize = 20;       // light names: 19 characters and the terminator
constexpr int kExtraRanges = 7;     // extra white-point ranges
constexpr int kColorBlocks = 16;    // single-colour blocks
constexpr int kClipPoints = 7;      // gain-clip curve points
constexpr int kResolutions = 5;     // resolution list
constexpr int kSubWindows = 4;      // multi-window sub-windows
} // namespace AwbLimits

struct AwbUvRegion
{
    float u[5]; // four corners; u[4] repeats u[0] so the polygon is closed
    float v[5];
};

struct AwbXyRegion
{
    float normal[4]; // x0, x1, y0, y1
    float big[4];
    float small[4];  // the read fills it with normal; the AWB save stores the small rectangle
};

struct AwbRtYuvRegion
{
    float thcurve_u[6];
    float thcure_th[6];
    float lineVector[6];
    uint32_t disP1P2;
};

struct AwbLightSource
{
    char name[AwbLimits::kNameSize];
    uint8_t doorType;                // 1 indoor, 2 ambiguity, 3 outdoor, 0 unknown text
    float standardGainValue[4];      // R, Gr, Gb, B
    AwbUvRegion uvRegion;
    AwbUvRegion uvRegionCopy;        // second copy made by the read
    AwbXyRegion xyRegion;
    AwbRtYuvRegion rtYuvRegion;
    float defaultDayGainHigh[4];
    float defaultDayGainLow[4];
};

struct AwbLimitRange
{
    uint16_t maxR, minR, maxG, minG, maxB, minB, maxY, minY; // first value of each member
};

struct AwbExtraWpRange
{
    uint8_t domain;    // 0 UV, 1 XY
    uint8_t mode;      // 1 exclude, 3 extra light sources, 0 entry not in the IQ
    int32_t region[4]; // x0, x1, y0, y1
};

struct AwbColorBlock
{
    uint16_t index;
    float meanC;
    float meanH;
};

struct AwbEstimationLight
{
    char name[AwbLimits::kNameSize];
    float RGain;
    float BGain;
};

struct AwbWpDiffLumaWeight
{
    bool enable;
    float wpDiffWeiNoTh;
    uint32_t wpDiffWeiLvValueTh;
    uint8_t wpDiffwei_y[9];
    uint8_t perfectBin[8];
    float LvValue[2];        // luminance set 0 and set 1
    float ratioValue[3];     // shared by both sets
    float weight[2][3][9];   // block 0 belongs to the set with the greater LvValue
};

// The resolution list of the AWB page; the IQ read makes entry 0, named after the raw
// size, from the relative main window.
struct AwbResolutionList
{
    int32_t count;
    char name[AwbLimits::kResolutions][20];
    int16_t window[AwbLimits::kResolutions][4]; // x offset, y offset, width, height in pixels
};

struct AwbV21CalibPara
{
    bool lscBypassEnable;
    bool uvDetectionEnable;
    bool xyDetectionEnable;
    bool yuvDetectionEnable;
    int32_t lsUsedForYuvDetNum;
    char lsUsedForYuvDet[AwbLimits::kLights][AwbLimits::kNameSize];
    bool wbGainClipEnable;
    bool wbGainDaylightClipEnable;
    bool wpDiffBlkWeiEnable;
    bool blkStatisticsEnable;
    uint8_t downScaleMode;   // 1 = 8x8 blocks, 0 = 4x4
    uint8_t blkMeasureMode;  // 0 all blocks, 1 real white points
    uint8_t frameChooseMode; // 0 manual, 1 auto
    uint8_t frameChoose;
    int32_t windowMode;      // 1 fixed, 0 auto
    int32_t windowFlag;      // 1 after every read
    char resolution[100];    // raw width "x" height
    uint16_t window[4];      // x, y, width, height in pixels
    uint8_t multiWindowEnable;
    uint16_t multiWindow[AwbLimits::kSubWindows][4];
    AwbResolutionList resolutionList;

    uint8_t lightNum;
    AwbLightSource lightSources[AwbLimits::kLights];
    AwbLimitRange limitRange;
    float pseudoLuminanceWeight[3];
    float rotationMat[9];
    float rgb2RotationYuvMat[16];
    AwbExtraWpRange extraWpRange[AwbLimits::kExtraRanges];
    AwbWpDiffLumaWeight wpDiffLumaWeight;
    uint16_t wpDiffBlkWeight[225];
    float defaultNightGain[4];
    float targetGain[4];
    uint16_t colorBlockNum;
    AwbColorBlock colorBlock[AwbLimits::kColorBlocks];
    uint16_t lsUsedForEstimationNum;
    AwbEstimationLight lsUsedForEstimation[AwbLimits::kLights];
    float alpha;
    float lineRgBg[3];      // A-D65 line (a, b, c) with a x + b y = c
    float lineRgProjCCT[3]; // projected R gain against colour temperature
    float outdoor_cct_min;
    int32_t clipPointNum;   // values taken by the last clip read; the count of every clip write
    float cct[AwbLimits::kClipPoints];
    float cri_bound_up[AwbLimits::kClipPoints];
    float cri_bound_low[AwbLimits::kClipPoints];
};

// ---- lens shading ("/lsc_v2") ----------------------------------------------------

namespace LscLimits {
constexpr int kSamples = 289;       // 17 x 17
constexpr int kTableNames = 5;      // table names of one light
constexpr int kNameSize = 25;
constexpr int kResolutionSize = 15;
constexpr int kIlluminationSize = 20;
constexpr int kLightNameSize = 28;
} // namespace LscLimits

struct LscTableRecord
{
    char name[LscLimits::kNameSize];
    char resolution[LscLimits::kResolutionSize];
    char illumination[LscLimits::kIlluminationSize];
    float vignetting;
    uint16_t headerValue1; // 16 when the sector tables are filled
    uint16_t headerValue2; // 10 when the sector tables are filled
    uint16_t xGradShift;   // 15
    uint16_t yGradShift;   // 15
    uint16_t LscXGradTbl[8];
    uint16_t LscYGradTbl[8];
    uint16_t LscXSizeTbl[8];
    uint16_t LscYSizeTbl[8];
    uint16_t samples[4][LscLimits::kSamples]; // R, Gr, Gb, B; 1024 = gain 1.0
};

struct LscIlluminantRecord
{
    char name[LscLimits::kLightNameSize]; // "GRAY" marks the grey light
    float wbGain[2];
    int32_t tableUsedCount;
    char tableUsed[LscLimits::kTableNames][LscLimits::kNameSize];
    uint16_t gainVigCount;
    float gains[4];
    float vig[4];
};

// ---- colour correction, noise, distortion ----------------------------------------

namespace CcmLimits {
constexpr int kMatrixNames = 5;
constexpr int kNameSize = 25;
constexpr int kIlluminationSize = 23;
constexpr int kLightNameSize = 28;
} // namespace CcmLimits

struct CcmIlluminantRecord
{
    char name[CcmLimits::kLightNameSize];
    float awbGain[2];
    int32_t matrixUsedCount;
    char matrixUsed[CcmLimits::kMatrixNames][CcmLimits::kNameSize];
    uint16_t gainSatCount; // curve points (4 for lights the merge adds)
    float gains[4];
    float sat[4];
};

struct CcmMatrixRecord
{
    char name[CcmLimits::kNameSize];
    char illumination[CcmLimits::kIlluminationSize];
    float saturation;
    float ccMatrix[9]; // row by row
    float ccOffsets[3];
};

constexpr int kNoiseIsoCount = 13;

struct BayerNrIqRecord
{
    float iso[kNoiseIsoCount];
    int32_t lumapoint[16];                 // one set for every ISO
    int32_t sigma[kNoiseIsoCount][16];
};
using BayerNrResult = BayerNrIqRecord;

struct YnrIqRecord
{
    float iso[kNoiseIsoCount];
    float ciLow[kNoiseIsoCount];
    float ciHigh[kNoiseIsoCount];
    float sigmaCurve[kNoiseIsoCount][5];   // five coefficients per ISO as the luma page stores them
};
using YnrResult = YnrIqRecord;

struct LdchCalibRecord
{
    uint8_t flag;
    char meshfile[259];
    int32_t correct_level;
    int32_t correct_level_max;
    double light_center[2];
    double coefficient[4];
};

// ---- simulator configuration blocks ----------------------------------------------

namespace SimLimits {
constexpr int kResolutions = 4;
constexpr int kCases = 4;            // "usedForCase" 0..3
constexpr int kLightsPerCase = 7;
constexpr int kTables = 140;
constexpr int kCcmLights = 7;
constexpr int kCcmMatrices = 40;
} // namespace SimLimits

struct SimBlcRecord
{
    float R_Channel[13];
    float Gr_Channel[13];
    float Gb_Channel[13];
    float B_Channel[13];
};

struct SimDpccRecord
{
    float ISO[13];
};

struct SimLscRecord
{
    uint8_t enable;
    uint8_t damp_enable;
    int32_t resolutionCount;
    char resolutionName[SimLimits::kResolutions][LscLimits::kResolutionSize];
    int32_t lightCount[SimLimits::kCases];
    LscIlluminantRecord lights[SimLimits::kCases][SimLimits::kLightsPerCase];
    int32_t tableCount;
    LscTableRecord tables[SimLimits::kTables];
};
using LscIqBlock = SimLscRecord;

struct SimDebayerRecord
{
    bool debayer_en;
    int8_t debayer_filter1[5];
    int8_t debayer_filter2[5];
    uint8_t debayer_gain_offset;
    uint32_t ISO[9];
    uint8_t sharp_strength[9];
    uint16_t debayer_hf_offset[9];
    uint8_t debayer_offset;
    uint8_t debayer_clip_en;
    uint8_t debayer_filter_g_en;
    uint8_t debayer_filter_c_en;
    uint8_t debayer_thed0;
    uint8_t debayer_thed1;
    uint8_t debayer_dist_scale;
    uint8_t debayer_cnr_strength;
    uint8_t debayer_shift_num;
};

struct SimCcmRecord
{
    int32_t valid;
    bool enable;
    bool damp_enable;
    int32_t lightCount;
    CcmIlluminantRecord lights[SimLimits::kCcmLights];
    float rgb2y_para[3];
    float low_bound_pos_bit;
    float y_alpha_curve[17];
    int32_t gainScaleCount;
    float gain[9];
    float scale[9];
    int32_t matrixCount;
    CcmMatrixRecord matrices[SimLimits::kCcmMatrices];
};

struct SimGammaRecord
{
    float Gamma_curve[45];
};

struct SimGicRecord
{
    bool enable;
    uint8_t gr_ration;
    float ISO[9];
    float min_busy_thre[9];
    float min_grad_thr1[9];
    float min_grad_thr2[9];
    float k_grad1[9];
    float k_grad2[9];
    float gb_thre[9];
    float maxCorV[9];
    float maxCorVboth[9];
    float dark_thre[9];
    float dark_threHi[9];
    float k_grad1_dark[9];
    float k_grad2_dark[9];
    float min_grad_thr_dark1[9];
    float min_grad_thr_dark2[9];
    float NoiseScale[9];
    float NoiseBase[9];
    float globalStrength[9];
    float diff_clip[9];
};

static_assert(std::is_trivially_copyable<AwbV21CalibPara>::value, "plain record");
static_assert(std::is_trivially_copyable<SimLscRecord>::value, "plain record");
static_assert(std::is_trivially_copyable<SimCcmRecord>::value, "plain record");
