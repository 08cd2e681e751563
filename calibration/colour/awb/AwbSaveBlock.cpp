/*
 * Turns a saved AWB run into the fields of an AwbV21CalibPara block. assembleAwbBlock copies
 * per-light gains and grey-line records, the single-colour lists and the matrices, then writes
 * chart regions by light name. It then refits the A/D65 lines from the gains it has just written,
 * updates the resolution entry and fills the exclude ranges. The region, line and resolution
 * helpers each fill one part of the block and are called in that order at the end of assembly.
 * awbTableNumber is a separate check for YUV table cells before they are saved.
 */
#include "AwbSaveBlock.h"

#include "AwbFixedPoint.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Below this the x values count as not spread and the fit keeps slope 1, intercept 0; with n 0, or
// with all x equal, the determinant is 0.
constexpr float kLineDeterminantFloor = 1e-5f;

float clampTo(double value, float lo, float hi)
{
    return std::clamp(float(value), lo, hi);
}

// Negative sizes become 0 and sizes above 32767 become 32767, so 40000, for example, gives 32767.
int16_t toWindowValue(int value)
{
    return int16_t(std::clamp(value, 0, int(std::numeric_limits<int16_t>::max())));
}

} // namespace

void fitLineLeastSquares(const float *x, const float *y, int n, float line[3])
{
    float sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
    }
    const float count = float(n);
    // Worked: points (1,2) and (2,4) give sx 3, sy 6, sxy 10, sxx 5 and d = 2*5-9 = 1, so slope 2,
    // intercept 0 and the line (2, -1, 0)/sqrt(5).
    const float d = count * sxx - sx * sx;
    float slope = 1, intercept = 0;
    if (d > kLineDeterminantFloor) {
        slope = (count * sxy - sy * sx) / d;
        intercept = (sy * sxx - sxy * sx) / d;
    }
    // Dividing by sqrt(slope^2+1) makes a^2+b^2 = 1; the fallback gives (1, -1, 0)/sqrt(2).
    const float r = std::sqrt(slope * slope + 1);
    line[0] = slope / r;
    line[1] = -1 / r;
    line[2] = -intercept / r;
}

void fitLineRgBg(AwbV21CalibPara &block)
{
    float x[AwbLimits::kLights], y[AwbLimits::kLights], t[AwbLimits::kLights];
    int n = 0;
    // lightNum is capped to the array size; only lights named exactly A or D65 become points, and
    // all others are skipped.
    const int lights = std::min<int>(block.lightNum, AwbLimits::kLights);
    for (int i = 0; i < lights; ++i) {
        const AwbLightSource &light = block.lightSources[i];
        const QByteArray name(light.name, int(strnlen(light.name, AwbLimits::kNameSize)));
        float temperature = 0;
        if (name == "A")
            temperature = AwbSave::kTemperatureA;
        else if (name == "D65")
            temperature = AwbSave::kTemperatureD65;
        else
            continue;
        // Gains are in R, Gr, Gb, B order, so x is R/Gr and y is B/Gb.
        x[n] = light.standardGainValue[0] / light.standardGainValue[1];
        y[n] = light.standardGainValue[3] / light.standardGainValue[2];
        t[n] = temperature;
        ++n;
    }
    // Fewer than both lights: the fallback line for both.
    bool haveA = false, haveD65 = false;
    // Several lights named A or D65 each add a point to the fit; one of each is needed.
    for (int i = 0; i < n; ++i) {
        haveA = haveA || t[i] == AwbSave::kTemperatureA;
        haveD65 = haveD65 || t[i] == AwbSave::kTemperatureD65;
    }
    if (!(haveA && haveD65))
        n = 0;
    fitLineLeastSquares(x, y, n, block.lineRgBg);
    const float a = block.lineRgBg[0], b = block.lineRgBg[1], c = block.lineRgBg[2];
    float xp[AwbLimits::kLights];
    for (int i = 0; i < n; ++i)
        xp[i] = x[i] - (a * x[i] + b * y[i] - c) * a;
    fitLineLeastSquares(xp, t, n, block.lineRgProjCCT);
}

bool uvPolygonToBlock(const QVector<QPointF> &corners, AwbUvRegion &region)
{
    if (corners.size() < 4)
        return false;
    // The order swaps the last two corners and repeats corner 0, so all five u and all five v
    // entries are written.
    const int order[5] = {0, 1, 3, 2, 0};
    for (int i = 0; i < 5; ++i) {
        region.u[i] = clampTo(corners[order[i]].x(), AwbSave::kUvMin, AwbSave::kUvMax);
        region.v[i] = clampTo(corners[order[i]].y(), AwbSave::kUvMin, AwbSave::kUvMax);
    }
    return true;
}

bool xyRectToBlock(const QVector<QPointF> &corners, float rect[4])
{
    if (corners.size() < 4)
        return false;
    const double values[4] = {corners[0].x(), corners[1].x(), corners[0].y(), corners[2].y()};
    for (int i = 0; i < 4; ++i)
        rect[i] = clampTo(values[i], AwbSave::kXyMin, AwbSave::kXyMax);
    return true;
}

void excludeRangeToBlock(int type, const QVector<QPointF> &corners, AwbExtraWpRange &range)
{
    // The entry is zeroed first, so an empty slot (-1), any other type or fewer than four corners
    // leaves domain 0, mode 0 and a zero region.
    range.domain = 0;
    range.mode = 0;
    std::fill(range.region, range.region + 4, 0);
    if ((type != 0 && type != 1) || corners.size() < 4)
        return;
    const double values[4] = {corners[0].x(), corners[1].x(), corners[0].y(), corners[2].y()};
    range.domain = uint8_t(type);
    range.mode = 1;
    // UV values are doubled and rounded half away from zero, so 100.25 gives 201. For XY, the
    // fixed-point result's low 16 bits are read as signed, so they sign-extend into the 32-bit
    // field.
    for (int i = 0; i < 4; ++i) {
        if (type == 0)
            range.region[i] = int32_t(std::round(values[i] * 2.0));
        else
            range.region[i] = int16_t(uint16_t(UtlFloatToFix_S0310(float(values[i])) & 0xffff));
    }
}

void setResolutionEntry(AwbV21CalibPara &block, int width, int height)
{
    // windowMode 0 is written even when the size is missing.
    block.windowMode = 0;
    if (width <= 0 || height <= 0)
        return; // no raw size set yet: the resolution list stays as it is
    AwbResolutionList &list = block.resolutionList;
    // A size of 1920 by 1080, for example, looks for the entry named 1920x1080.
    const QByteArray text = QByteArray::number(width) + 'x' + QByteArray::number(height);
    const int count = std::clamp<int>(list.count, 0, AwbLimits::kResolutions);
    int entry = -1;
    for (int i = 0; i < count && entry < 0; ++i)
        if (QByteArray(list.name[i], int(strnlen(list.name[i], sizeof list.name[i]))) == text)
            entry = i;
    // When no entry has that name, entry 0 is renamed: it is zero-filled, then the text is
    // truncated to leave a terminator. With an empty list nothing is written.
    if (entry < 0 && count > 0) {
        entry = 0;
        std::memset(list.name[0], 0, sizeof list.name[0]);
        std::memcpy(list.name[0], text.constData(), std::min<size_t>(size_t(text.size()), sizeof list.name[0] - 1));
    }
    if (entry >= 0) {
        list.window[entry][0] = 0;
        list.window[entry][1] = 0;
        list.window[entry][2] = toWindowValue(width);
        list.window[entry][3] = toWindowValue(height);
    }
}

bool awbTableNumber(const QString &text, float *value)
{
    // Parsed in double: a text beyond float's range is refused, not rounded to inf.
    bool ok = false;
    // " 12.5 " gives 12.5; "256", "-1" and "nan" give false.
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < double(kAwbTableMin) || number > double(kAwbTableMax))
        return false;
    *value = float(number);
    return true;
}

namespace {

QByteArray blockName(const AwbLightSource &light)
{
    return QByteArray(light.name, int(strnlen(light.name, AwbLimits::kNameSize)));
}

template <typename Apply>
void forBlockLightsNamed(AwbV21CalibPara &block, const QString &name, Apply apply)
{
    // Names are compared as Latin-1 bytes with the block name up to its first NUL or kNameSize
    // bytes; every block light of that name is changed, not only the first.
    const QByteArray latin = name.toLatin1();
    const int lights = std::min<int>(block.lightNum, AwbLimits::kLights);
    for (int i = 0; i < lights; ++i)
        if (blockName(block.lightSources[i]) == latin)
            apply(block.lightSources[i]);
}

} // namespace

void assembleAwbBlock(const AwbSaveInput &in, AwbV21CalibPara &block)
{
    const int pageLights = in.lightNames.size();
    const int blockLights = std::min<int>(block.lightNum, AwbLimits::kLights);

    // Grey-line records to the first block light of the same name.
    for (int j = 0; j < pageLights && j < in.rtYuvRegions.size(); ++j) {
        // A page name that matches no block light, and any page light beyond rtYuvRegions, is
        // skipped.
        const QByteArray latin = in.lightNames[j].toLatin1();
        for (int i = 0; i < blockLights; ++i) {
            if (blockName(block.lightSources[i]) == latin) {
                block.lightSources[i].rtYuvRegion = in.rtYuvRegions[j];
                break;
            }
        }
    }

    // Gains of block light j from page light j.
    for (int j = 0; j < pageLights && j < blockLights; ++j) {
        // Gains go by position, not name, so block light j must already be page light j. A
        // per-light vector that is too short leaves that field as it was.
        AwbLightSource &light = block.lightSources[j];
        if (j < in.standardGains.size())
            std::copy(in.standardGains[j].begin(), in.standardGains[j].end(), light.standardGainValue);
        if (j < in.dayGainLow.size())
            std::copy(in.dayGainLow[j].begin(), in.dayGainLow[j].end(), light.defaultDayGainLow);
        if (j < in.dayGainHigh.size())
            std::copy(in.dayGainHigh[j].begin(), in.dayGainHigh[j].end(), light.defaultDayGainHigh);
    }
    std::copy(in.nightGain.begin(), in.nightGain.end(), block.defaultNightGain);
    std::copy(in.targetGain.begin(), in.targetGain.end(), block.targetGain);

    // Single colour: counts limited to what the block and the input hold.
    const int blocks = std::clamp(in.colorBlockCount, 0, std::min<int>(AwbLimits::kColorBlocks, in.colorBlocks.size()));
    block.colorBlockNum = uint16_t(blocks);
    for (int k = 0; k < blocks; ++k)
        block.colorBlock[k] = in.colorBlocks[k];
    // Each estimation light once: a later entry of a name written already is left out.
    const int estimation =
        std::clamp(in.estimationLightCount, 0, std::min<int>(AwbLimits::kLights, in.estimationLights.size()));
    int written = 0;
    for (int k = 0; k < estimation; ++k) {
        AwbEstimationLight light = in.estimationLights[k];
        // This forces a terminator so the strncmp below stops within the name.
        light.name[AwbLimits::kNameSize - 1] = '\0';
        const auto sameName = [&light](const AwbEstimationLight &e) {
            return std::strncmp(e.name, light.name, AwbLimits::kNameSize) == 0;
        };
        if (std::none_of(block.lsUsedForEstimation, block.lsUsedForEstimation + written, sameName))
            block.lsUsedForEstimation[written++] = light;
    }
    // Slots freed by dropped duplicates are reset: names A, D65, A write two lights and clear slot
    // 2.
    for (int k = written; k < estimation; ++k)
        block.lsUsedForEstimation[k] = AwbEstimationLight{};
    block.lsUsedForEstimationNum = uint16_t(written);

    // rgb2TcsPara holds 12 floats: the first 3 are the luminance weights and the other 9 fill
    // rotationMat.
    std::copy(in.rgb2TcsPara.begin(), in.rgb2TcsPara.begin() + 3, block.pseudoLuminanceWeight);
    std::copy(in.rgb2TcsPara.begin() + 3, in.rgb2TcsPara.end(), block.rotationMat);

    // Regions by name, as they stand on the charts.
    for (int j = 0; j < pageLights; ++j) {
        const QString &name = in.lightNames[j];
        // uvPolygonToBlock's result is not checked, so fewer than four corners leave that light's
        // UV region as it was.
        if (j < in.uvRegions.size())
            forBlockLightsNamed(block, name, [&](AwbLightSource &light) { uvPolygonToBlock(in.uvRegions[j], light.uvRegion); });
        forBlockLightsNamed(block, name, [&](AwbLightSource &light) {
            if (j < in.xyBig.size())
                xyRectToBlock(in.xyBig[j], light.xyRegion.big);
            if (j < in.xyNormal.size())
                xyRectToBlock(in.xyNormal[j], light.xyRegion.normal);
            if (j < in.xySmall.size())
                xyRectToBlock(in.xySmall[j], light.xyRegion.small);
        });
    }

    block.yuvDetectionEnable = true;
    // The grey-line records are written again by position, so block light j, for j within both
    // counts, ends with page light j's record over the by-name copy above.
    for (int j = 0; j < pageLights && j < blockLights && j < in.rtYuvRegions.size(); ++j)
        block.lightSources[j].rtYuvRegion = in.rtYuvRegions[j];
    std::copy(in.rgb2RotationYuvMat.begin(), in.rgb2RotationYuvMat.end(), block.rgb2RotationYuvMat);

    // This runs after the gains are copied, because the A/D65 fit reads standardGainValue from the
    // block.
    fitLineRgBg(block);
    setResolutionEntry(block, in.rawWidth, in.rawHeight);
    // Every one of the kExtraRanges slots is rewritten, so a slot typed -1 clears its entry.
    for (int k = 0; k < AwbLimits::kExtraRanges; ++k)
        excludeRangeToBlock(in.excludeRangeType[k], in.excludeRangePoints[k], block.extraWpRange[k]);
}
