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
    const int count = std::min(int(lightNames.size()), int(AwbPage::kMaxLights));
    r.lightNames = lightNames.mid(0, count);
    r.rawWidth = rawWidth;
    r.rawHeight = rawHeight;
    for (int j = 0; j < count; ++j) {
        r.rtYuvRegions.append(w.rtYuvRegions[j]);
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
    r.colorBlockCount = w.singleColorBlocks.count;
    for (int p = 0; p < std::clamp(w.singleColorBlocks.count, 0, int(AwbPage::kMaxLights)); ++p)
        r.colorBlocks.append(AwbColorBlock{uint16_t(w.singleColorBlocks.index[p]), w.singleColorBlocks.meanC[p],
                                           w.singleColorBlocks.meanH[p]});
    r.estimationLightCount = w.singleColorLights.count;
    for (int d = 0; d < std::clamp(w.singleColorLights.count, 0, int(AwbPage::kMaxLights)); ++d) {
        AwbEstimationLight light{};
        std::strncpy(light.name, w.singleColorLights.name[d], sizeof light.name - 1);
        light.RGain = w.singleColorLights.RGain[d];
        light.BGain = w.singleColorLights.BGain[d];
        r.estimationLights.append(light);
    }
    std::copy(std::begin(w.rgb2TcsPara), std::end(w.rgb2TcsPara), r.rgb2TcsPara.begin());
    std::copy(std::begin(w.rgb2RotationYuvMat), std::end(w.rgb2RotationYuvMat), r.rgb2RotationYuvMat.begin());
    return r;
}

namespace {

// The value most of values hold; on a tie the one met first.
template <class T> T mostHeld(const QVector<T> &values)
{
    int best = 0, bestCount = 0;
    for (int i = 0; i < values.size(); ++i) {
        const int count = int(std::count(values.begin(), values.end(), values[i]));
        if (count > bestCount) {
            best = i;
            bestCount = count;
        }
    }
    return values[best];
}

} // namespace

QString awbCommonMeasuredThrough(const QStringList &lightNames, const QMap<QString, MeasuredThrough> &through,
                                 std::optional<MeasuredThrough> *common)
{
    QStringList lights;
    QVector<BlackLevels> levels;
    QStringList shadedLights;
    QVector<quint64> versions;
    for (const QString &light : lightNames) {
        const auto found = through.constFind(light);
        if (found == through.constEnd() || lights.contains(light))
            continue;
        lights << light;
        levels << found->blackLevels;
        if (found->usesShading) {
            shadedLights << light;
            versions << found->shadingVersion;
        }
    }
    if (lights.isEmpty()) {
        common->reset();
        return QString();
    }
    const BlackLevels sharedLevels = mostHeld(levels);
    for (int i = 0; i < lights.size(); ++i)
        if (levels[i] != sharedLevels)
            return QStringLiteral("->ERROR(AWB): The chart of %1 was found with other black levels (%2) than the "
                                  "other lights' (%3): please find the charts again.")
                .arg(lights[i], levels[i].text(), sharedLevels.text());
    MeasuredThrough out;
    out.blackLevels = sharedLevels;
    if (!shadedLights.isEmpty()) {
        const quint64 sharedVersion = mostHeld(versions);
        for (int i = 0; i < shadedLights.size(); ++i)
            if (versions[i] != sharedVersion)
                return QStringLiteral("->ERROR(AWB): The chart of %1 was found through other LSC tables than the "
                                      "other lights': please find the charts again.")
                    .arg(shadedLights[i]);
        out.usesShading = true;
        out.shadingVersion = sharedVersion;
    }
    *common = out;
    return QString();
}
