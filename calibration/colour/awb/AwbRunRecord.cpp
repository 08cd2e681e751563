/*
 * Copies the AWB page's working arrays into an AwbRunRecord, one entry per light up to
 * AwbPage::kMaxLights, turning the gain tables into per-light arrays and copying the run-wide
 * gains, single-colour lists and matrices whole. The corner-list pointers and the working arrays
 * are read at indices 0 to count-1, so each must hold at least that many entries.
 */
#include "AwbRunRecord.h"

#include "AwbRegions.h"

#include <algorithm>
#include <cstring>

AwbRunRecord awbRunRecordFromWorking(const QStringList &lightNames, int rawWidth, int rawHeight,
                                     const AwbWorkingParams &w, const QVector<QPointF> *uvRegions,
                                     const QVector<QPointF> *xyBig, const QVector<QPointF> *xyNormal,
                                     const QVector<QPointF> *xySmall)
{
    AwbRunRecord r;
    // Names beyond kMaxLights are dropped, and each per-light vector below gets one entry per kept
    // name.
    const int count = std::min(int(lightNames.size()), int(AwbPage::kMaxLights));
    r.lightNames = lightNames.mid(0, count);
    r.rawWidth = rawWidth;
    r.rawHeight = rawHeight;
    for (int j = 0; j < count; ++j) {
        r.rtYuvRegions.append(w.rtYuvRegions[j]);
        // awbStandardGains is indexed [channel][light], while the day gains below are
        // [light][channel]; both end as R, Gr, Gb, B per light.
        r.standardGains.append({w.awbStandardGains[0][j], w.awbStandardGains[1][j], w.awbStandardGains[2][j],
                                w.awbStandardGains[3][j]});
        r.dayGainLow.append({w.awbDayGainLow[j][0], w.awbDayGainLow[j][1], w.awbDayGainLow[j][2],
                             w.awbDayGainLow[j][3]});
        r.dayGainHigh.append({w.awbDayGainHigh[j][0], w.awbDayGainHigh[j][1], w.awbDayGainHigh[j][2],
                              w.awbDayGainHigh[j][3]});
        r.uvRegions.append(uvRegions[j]);
        r.xyBig.append(xyBig[j]);
        r.xyNormal.append(xyNormal[j]);
        r.xySmall.append(xySmall[j]);
    }
    std::copy(std::begin(w.awbNightGain), std::end(w.awbNightGain), r.nightGain.begin());
    std::copy(std::begin(w.awbTargetGain), std::end(w.awbTargetGain), r.targetGain.begin());
    // The count is kept as given, even when negative or above kMaxLights, while the loop appends
    // only up to the clamped count; a count of -2, for example, appends none.
    r.colorBlockCount = w.singleColorBlocks.count;
    for (int p = 0; p < std::clamp(w.singleColorBlocks.count, 0, int(AwbPage::kMaxLights)); ++p)
        r.colorBlocks.append(AwbColorBlock{uint16_t(w.singleColorBlocks.index[p]), w.singleColorBlocks.meanC[p],
                                           w.singleColorBlocks.meanH[p]});
    r.estimationLightCount = w.singleColorLights.count;
    for (int d = 0; d < std::clamp(w.singleColorLights.count, 0, int(AwbPage::kMaxLights)); ++d) {
        AwbEstimationLight light{};
        // light is value-initialised and at most size-1 bytes are copied, so its name stays
        // NUL-terminated even for a long source name.
        std::strncpy(light.name, w.singleColorLights.name[d], sizeof light.name - 1);
        light.RGain = w.singleColorLights.RGain[d];
        light.BGain = w.singleColorLights.BGain[d];
        r.estimationLights.append(light);
    }
    std::copy(std::begin(w.rgb2TcsPara), std::end(w.rgb2TcsPara), r.rgb2TcsPara.begin());
    std::copy(std::begin(w.rgb2RotationYuvMat), std::end(w.rgb2RotationYuvMat), r.rgb2RotationYuvMat.begin());
    return r;
}
