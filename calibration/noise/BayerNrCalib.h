#pragma once

// Bayer-noise calibration: per ISO level, how much the two frames of a pair differ at
// each brightness, measured in a fixed-point logarithmic domain (4096 units per octave
// above an offset of 256), a fourth-degree fit of the mean squared difference over
// that domain, and the sigma table sampled from the fits at 16 luma points.
//
// A run: bayerNrCalibInit, then bayerNrCalibIso once per loaded ISO in ascending order
// (currentIso and measured[] of the input set by the caller), then bayerNrCalibClose.
// The call for maxIso completes the sigma tables and writes "bayernr_params.dat"; each
// measured ISO leaves its plot script in "curve.dat". Both go to the output folder.
//
// Everything here is reentrant; a context belongs to one run on one thread.

#include "NoiseInput.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TextSink;

namespace BayerNr {
constexpr int kLevels = NoiseCalibInput::kLevels; // ISO 50 * 2^level, level 0..12
constexpr int kLumaPoints = 16;
constexpr int kBins = 65536;       // bins of the logarithmic brightness
constexpr int kFitDegree = 4;
constexpr int kFitPoints = kFitDegree + 1; // the fewest points the fit can take
constexpr int kMinSigmaSquared = 7569; // sigma is never below 87
constexpr int kEvalBins = 16384;   // the fit is evaluated on the lower quarter of the bins
constexpr int kLogOffset = 256;    // the logarithm is taken of (v + 256) / 256
} // namespace BayerNr

struct BayerNrCalibContext
{
    int lumaPoints[BayerNr::kLumaPoints] = {};
    double sigma[BayerNr::kLevels][BayerNr::kLumaPoints] = {};
    int targetBits = 0;     // 12: bit depth samples are scaled to
    int tableBits = 0;      // 6: 64 intervals in the log table
    int tableFracBits = 0;  // 16: fraction bits of the position inside the table
    int tableOne = 0;       // 65536: one interval in those units
    int tableValueBits = 0; // 16: fraction bits of the table values
    int tableScale = 0;     // 65536: 1.0 in the table
    int outFracBits = 0;    // 12: fraction bits of the logarithm returned
    int log2Table[65] = {}; // trunc(tableScale * log2(1 + i / 64)); [64] = tableScale
    int binCount[BayerNr::kLevels] = {};
    std::vector<int64_t> counts[BayerNr::kLevels];     // per level: pixels per bin
    std::vector<int64_t> sumSquares[BayerNr::kLevels]; // per level: sum of squared pair differences per bin
    double coeffs[BayerNr::kLevels][BayerNr::kFitDegree + 1] = {}; // c0 (constant) .. c4
    int pointCount[BayerNr::kLevels] = {}; // points of each level's last measurement
    int levels = 0;         // levels in use: level(maxIso) + 1
    QString outputFolder;   // where "curve.dat" and "bayernr_params.dat" go
    std::unique_ptr<TextSink> paramsFile; // "bayernr_params.dat", replaced when the run succeeds
    QString error;          // why the last step failed

    BayerNrCalibContext();
    ~BayerNrCalibContext();
    BayerNrCalibContext(const BayerNrCalibContext &) = delete;
    BayerNrCalibContext &operator=(const BayerNrCalibContext &) = delete;
};

// One measured point of an ISO: a bin of the logarithmic brightness and the truncated
// mean of the squared pair differences that fell into it.
struct BayerNrPoint
{
    int bin;
    int64_t mean;
};

// Index of the highest set bit (0 for 0; a negative value has bit 31 set).
int highestBitIndex(int a);
// a multiplied n times; 1 for n <= 0.
int64_t intPow(int64_t a, int n);
// The ISO level of an ISO value: highestBitIndex(iso / 50).
int bayerNrIsoLevel(int iso);

// Sets the table parameters and the log table.
void initLog2Exp2Tables(BayerNrCalibContext *ctx);
// 4096 * log2((v + 256) / 256) in fixed point, within one unit; 0 for v <= 0.
int64_t fixedLog2Q12(const BayerNrCalibContext *ctx, int v);

// Prepares the context for the input's ISO range and opens "bayernr_params.dat" in
// outputFolder. False, with ctx->error set, for a raw bit depth outside 1..16, a
// maxIso outside 50..204800, or a folder that cannot be written.
bool bayerNrCalibInit(BayerNrCalibContext *ctx, const NoiseCalibInput *in, const QString &outputFolder);

// Measures currentIso when measured[level] is set (statistics, fit, "curve.dat"); at
// maxIso completes the sigma tables and commits "bayernr_params.dat". Frames whose
// pairs give fewer than kFitPoints points (frames without noise give none), or points
// the fit cannot take, leave the level unmeasured: measured[level] is cleared,
// pointCount[level] says how many there were, coeffs and "curve.dat" stay as they were.
// False, with ctx->error set, when a file cannot be written or, at maxIso, when no level
// was measured (no tables then, and "bayernr_params.dat" is left as it was).
bool bayerNrCalibIso(BayerNrCalibContext *ctx, NoiseCalibInput *in);

// Frees the bins and drops an uncommitted "bayernr_params.dat".
void bayerNrCalibClose(BayerNrCalibContext *ctx, const NoiseCalibInput *in);

// ---- stages ------------------------------------------------------------------------

// One sample: scaled to 12 bits, minus its black level (not below 0), logarithm.
int64_t bayerNrTransformSample(const BayerNrCalibContext *ctx, int sample, int bits, int blackLevel);
// Replaces every sample of the input's frames in place by its transform.
void bayerNrTransformFrames(const BayerNrCalibContext *ctx, NoiseCalibInput *in);
// Adds the pairs (0, 1), (2, 3) of transformed frames to the bins of a level.
void bayerNrAccumulatePairs(BayerNrCalibContext *ctx, const NoiseCalibInput *in, int level);
// The same from untransformed frames through per-channel lookup tables, leaving the
// frames as they are; the bins come out identical.
void bayerNrAccumulateRawPairs(BayerNrCalibContext *ctx, const NoiseCalibInput *in, int level);
// The bins of a level with a count, whose truncated mean is not 0, in bin order.
std::vector<BayerNrPoint> bayerNrMeanPoints(const BayerNrCalibContext *ctx, int level);
// Fits the points; coeffs of the level stay as they were when the fit fails (fewer
// than five points). Returns polyFit's code.
int bayerNrFitLevel(BayerNrCalibContext *ctx, int level, const std::vector<BayerNrPoint> &points);
// The fitted polynomial at bin x as the tables evaluate it: x = 0 counts as 1, each
// term truncated toward zero (clamped to the 64-bit range) before the sum.
int64_t bayerNrEvalFit(const double coeffs[BayerNr::kFitDegree + 1], int x);
// Fills the sigma tables of levels 0..levels-1 from the fits of the measured levels:
// a level between two measured ones is interpolated in ISO from its neighbours, levels
// below the lowest measured one take its sigma, levels above the highest take that
// one's. False when no level was measured.
bool bayerNrSigmaTables(BayerNrCalibContext *ctx, const NoiseCalibInput *in);

// The texts of the two result files.
std::string bayerNrCurveText(const std::vector<BayerNrPoint> &points, const double coeffs[BayerNr::kFitDegree + 1]);
std::string bayerNrParamsText(const BayerNrCalibContext *ctx);
