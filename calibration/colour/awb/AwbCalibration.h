#pragma once

// The AWB calibration computed from the measured colour charts of the page's
// lights: gains, single-colour statistics, the XY fit, the YUV rotation and the
// grey lines. No widgets: the window hands in a snapshot and takes the result.

#include "AwbFixedPoint.h"
#include "AwbRegions.h"
#include "CalibRecords.h"
#include "ColorInfo.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

namespace AwbCalib {
constexpr int kMaxLights = 32;
constexpr int kPatches = ColorInfo::kPatchCount;
constexpr int kSingleColorBlockCount = 6;
extern const int kSingleColorBlocks[kSingleColorBlockCount]; // 15, 13, 5, 10, 14, 16 (counted from 1)
} // namespace AwbCalib

struct SingleColorBlocks
{
    int count = 0;
    int index[AwbCalib::kMaxLights] = {};
    float meanC[AwbCalib::kMaxLights] = {};
    float meanH[AwbCalib::kMaxLights] = {};
};

struct SingleColorLights
{
    int count = 0;
    char name[AwbCalib::kMaxLights][32] = {};
    float RGain[AwbCalib::kMaxLights] = {};
    float BGain[AwbCalib::kMaxLights] = {};
};

// What the calibration reads: the page's lights in page order with their charts,
// and the texts of the eight role combos.
struct AwbCalibrationInput
{
    QStringList lightNames;
    QVector<ColorInfo> colorInfo; // one per light, page order
    QString xyRefLight, xyIgnoreLight, tempDefaultLight, spatialLight1, spatialLight2;
    QString singleColorEstLights[3];
    QString colorChartPath = QStringLiteral("colorChartYUV.bin"); // where the patch YUV text goes
};

// Every working value of one calibration run. Patch tables are light-major:
// entry (light * 24 + patch) * channels.
struct AwbCalibrationResult
{
    bool ok = false;
    QString error; // the log line of a failed run

    int lightCount = 0;
    QVector<uint16_t> patchBgr;    // (B, G, R)
    QVector<uint16_t> patchYuv;    // (Y, U, V)
    QVector<uint16_t> patchUv;     // (U, V)
    QVector<int32_t> patchXyFixed; // (x, y) Q10
    QVector<float> patchXy;        // (x, y)
    QVector<float> standardGains[4]; // R, Gr, Gb, B per light

    bool hasDayGainLow = false, hasDayGainHigh = false, hasNightGain = false;
    float dayGainLow[4] = {}, dayGainHigh[4] = {}; // the same for every page light
    float nightGain[4] = {}, targetGain[4] = {};

    SingleColorBlocks singleColorBlocks;
    SingleColorLights singleColorLights;
    float rgb2TcsPara[12] = {}; // weights, then the row-major 3x3 matrix
    Rgb2TcsParaFixed rgb2TcsParaFixed;
    float rgb2RotationYuvMat[16] = {};
    QVector<AwbRtYuvRegion> rtYuvRegions;
};

using AwbLog = std::function<void(const QString &)>;

// The checks of the Calibrate button, in order: the log line of the first that
// fails, or an empty string when a run may start.
QString awbCalibrationRefusal(bool iqLoaded, const QMap<QString, ColorInfo> &colorInfo,
                              const QStringList &lightNames, const QString &xyRefLight,
                              const QString &xyIgnoreLight);
// The lights the single colour estimation slots start with for the page's lights, one
// per default: the slot's default where the page holds that light; otherwise the page's
// first light that no slot names, in slot order; empty when every light is named. No
// light is chosen twice.
QStringList awbEstimationLightDefaults(const QStringList &lightNames, const QStringList &defaults);
// The charts of the page lights in page order; a light without one gets none
// invented (the refusal checks have made sure every light has one).
QVector<ColorInfo> awbChartsInPageOrder(const QMap<QString, ColorInfo> &colorInfo, const QStringList &lightNames);
// The YUV thresholds the Calibrate button shows for a page light: those of the
// stored light of the same name, else the defaults.
void awbThresholdsForLight(const AwbStoredLights &stored, const QString &name, float thcurve_u[6],
                           float thcure_th[6]);

// Steps 4 to 11 of a calibration run. Returns a result with ok false and the
// error line (also logged) when the input cannot be calibrated.
AwbCalibrationResult runAwbCalibration(const AwbCalibrationInput &input, const AwbLog &log);

// Gains from grey patches 19..21: (rG, 1, 1, bG). False when a channel is zero there.
bool standardGainsFromGrey(const ColorInfo &info, float gains[4]);

// The single colour statistics over the estimation lights estLights (the three slots):
// each light once, a slot naming a light an earlier slot named left out with a line, an
// empty slot left out without one.
void singleColorProcess(const uint16_t *patchBgr, const QStringList &lightNames, const QString estLights[3],
                        const int *blocks, int blockCount, const QVector<float> standardGains[4],
                        SingleColorBlocks &blocksOut, SingleColorLights &lightsOut, const AwbLog &log);

// The XY fit over the grey patches 18..22 of every light but the ignored one (-1
// for none). Throws XyTuningError when the fit refuses its input.
void calibrateRgb2xyMatrix(const QVector<ColorInfo> &info, int lightCount, int refIndex, int ignoreIndex,
                           float weights[3], float matrix[9]);

// "%d, %d, %d, " per patch, eight to a line, an empty line after each light.
QByteArray colorChartYuvText(const uint16_t *patchYuv, int lightCount);

// The grey-plane rotation (rotation out, 16 floats) and each light's grey line.
// Lights whose grey line has no direction get a zero lineVector and a warning.
void calcYuvAuxiliaryLine(const uint16_t *patchYuv, int lightCount, float rotation[16], AwbRtYuvRegion *lines,
                          const int *planeLights, int planeLightCount, const QStringList &lightNames,
                          const AwbLog &log);

// Rows A, B and N (the unit plane normal) that turn (U, V, Y) about the grey
// plane's normal by 100 degrees; row-major 3 x 3.
void greyPlaneRotation(const float normal[3], float rows[9]);

// Plane through n points (a, b, c): unit normal and offset with n . p + offset = 0.
void fitPlane3d(const float *a, const float *b, const float *c, int n, float normal[3], float *offset);

// Per light: P1 and P2 of its grey line in rotated coordinates (six floats per
// light), from coords[light][patch][3]; P1 lies at c0 = x0 + 10 and |P1P2|^2 is
// 2^exponent. usable[light] is false, with a zero line, where the line has no direction.
void fitLightLineVectors(const float *coords, int lightCount, float x0, int exponent, float *out, bool *usable);

// rows x 3 matrix a (row-major): U (rows x 3), singular values (3, decreasing),
// V (3 x 3, row-major, columns the right singular vectors). Nothing for rows < 3.
bool svdByQrIteration(const double *a, int rows, double *u, double sigma[3], double v[9]);
// Modified Gram-Schmidt of a rows x 3 matrix: q (rows x 3) and r (3 x 3 upper).
void qrDecomposeGramSchmidt(const double *a, int rows, double *q, double r[9]);
