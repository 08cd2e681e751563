/*
 * Moves white-point data between the AWB page's per-light point and corner lists and the IQ file's
 * AWB block, in both directions. On load it reads the block's fixed Latin-1 name fields as text
 * and maps page lights to block lights. It then copies gains, regions and exclude ranges into the
 * page, and falls back to boxes built from patch means where the IQ holds nothing. On save,
 * arrangeAwbBlockLights rewrites the block's light list from the page's names, using pairNames to
 * match page names to the file's stored names. dropAwbEstimationLightsNotInBlock and
 * awbFirstFrameLightAfterSave compare against whatever lights the block holds when they are
 * called, so they reflect an arrangement only when run after it. fixedName and copyName are the
 * only paths between name fields and QString, so every name is cut and terminated the same way.
 */
#include "AwbRegions.h"

#include "NamePairing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps loops inside the page's per-light arrays; a negative count gives zero iterations.
int clampLights(int lightCount)
{
    return std::max(0, std::min(lightCount, AwbPage::kMaxLights));
}

// lightNum is the block's own claim, but lightSources has only kLights slots, so reads are bounded
// by the smaller of the two.
int blockLightCount(const AwbV21CalibPara &block)
{
    return std::min<int>(block.lightNum, AwbLimits::kLights);
}

// Ends at the first zero byte; a field with no zero byte is read in full, so a name that fills the
// field still comes back whole.
QString fixedName(const char *field, int size)
{
    const void *end = std::memchr(field, 0, size_t(size));
    const int length = end ? int(static_cast<const char *>(end) - field) : size;
    return QString::fromLatin1(field, length);
}

// Appends without clearing; callers that replace a region clear the list first.
void appendRectangle(QVector<QPointF> &corners, double x0, double x1, double y0, double y1)
{
    corners.append(QPointF(x0, y0));
    corners.append(QPointF(x1, y0));
    corners.append(QPointF(x0, y1));
    corners.append(QPointF(x1, y1));
}

void appendUvPolygon(QVector<QPointF> &corners, const AwbUvRegion &region)
{
    // The IQ polygon runs 0, 1, 2, 3 around; the lower line is stored 3, 2 so
    // that corner j of both lines sits on the same side.
    corners.append(QPointF(region.u[0], region.v[0]));
    corners.append(QPointF(region.u[1], region.v[1]));
    corners.append(QPointF(region.u[3], region.v[3]));
    corners.append(QPointF(region.u[2], region.v[2]));
}

// Zero-fills the whole field and copies at most size - 1 bytes, so the result is always
// terminated. Longer names are cut, and characters outside Latin-1 come through toLatin1's
// replacement.
void copyName(char *field, int size, const QString &name)
{
    const QByteArray latin = name.toLatin1();
    std::memset(field, 0, size_t(size));
    std::memcpy(field, latin.constData(), size_t(std::min(latin.size(), size - 1)));
}

} // namespace

// Shifting the 16-bit chroma right by 8 keeps its high byte, e.g. U = 0x8040 plots at 128. Points
// are appended to whatever the lists already hold.
void collectPatchPointsUV(const AwbPatchTables &tables, int lightCount, QList<QPointF> *points)
{
    for (int i = 0; i < clampLights(lightCount); ++i)
        for (int k = 0; k < AwbPage::kPatches; ++k)
            points[i].append(QPointF(tables.uv[i][k][0] >> 8, tables.uv[i][k][1] >> 8));
}

void collectPatchPointsXY(const AwbPatchTables &tables, int lightCount, QList<QPointF> *points)
{
    for (int i = 0; i < clampLights(lightCount); ++i)
        for (int k = 0; k < AwbPage::kPatches; ++k)
            points[i].append(QPointF(tables.xy[i][k][0], tables.xy[i][k][1]));
}

QString awbBlockLightName(const AwbV21CalibPara &block, int index)
{
    // Bounded by the slot count, not lightNum, so a slot beyond the block's count still reads its
    // field.
    if (index < 0 || index >= AwbLimits::kLights)
        return QString();
    return fixedName(block.lightSources[index].name, AwbLimits::kNameSize);
}

QStringList awbBlockLightNames(const AwbV21CalibPara &block)
{
    QStringList names;
    for (int j = 0; j < blockLightCount(block); ++j)
        names.append(awbBlockLightName(block, j));
    return names;
}

// With duplicate names the lowest index wins. Names are compared as the field holds them, so a
// name longer than the field never matches.
int awbBlockLightIndex(const AwbV21CalibPara &block, const QString &name)
{
    for (int j = 0; j < blockLightCount(block); ++j)
        if (awbBlockLightName(block, j) == name)
            return j;
    return -1;
}

// Accepts only names that copyName stores unchanged and fixedName reads back unchanged. The length
// must leave room for the terminator, and a code point above 0xff or a NUL would be replaced or
// end the name early.
bool awbLightNameUsable(const QString &name)
{
    if (name.isEmpty() || name.size() > AwbLimits::kNameSize - 1)
        return false;
    for (const QChar c : name)
        if (c.unicode() > 0xff || c.unicode() == 0)
            return false;
    return true;
}

AwbStoredLights awbStoredLightsOfBlock(const AwbV21CalibPara &block)
{
    AwbStoredLights stored;
    stored.names = awbBlockLightNames(block);
    // Entries are taken in the same loop range as the names, keeping entries[j] aligned with
    // names[j].
    for (int j = 0; j < stored.names.size(); ++j)
        stored.entries.append(block.lightSources[j]);
    return stored;
}

QStringList uvRegionsFromIq(const AwbStoredLights &stored, const QStringList &lightNames,
                            int lightCount, const QList<QPointF> *uvPatchPoints,
                            QVector<QPointF> *uvRegionPoints)
{
    QStringList warnings;
    const int count = std::min(clampLights(lightCount), int(lightNames.size()));
    const QVector<int> pairs = pairNames(lightNames.mid(0, count), stored.names);
    for (int i = 0; i < count; ++i) {
        // A light that already holds a full polygon is skipped, so calling again does not append a
        // second one.
        if (uvRegionPoints[i].size() == 4)
            continue;
        // pairs[i] is checked against the entry count before use; anything out of range takes the
        // fallback box below.
        const int j = pairs[i];
        if (j >= 0 && j < stored.entries.size()) {
            appendUvPolygon(uvRegionPoints[i], stored.entries[j].uvRegion);
            continue;
        }
        // Starting at 128 makes a light with none of patches 18..22 get the box 120..136 on both
        // axes.
        double u0 = 128, u1 = 128, v0 = 128, v1 = 128;
        bool first = true;
        for (int k = 18; k <= 22 && k < uvPatchPoints[i].size(); ++k) {
            const QPointF p = uvPatchPoints[i][k];
            if (first) {
                u0 = u1 = p.x();
                v0 = v1 = p.y();
                first = false;
            } else {
                u0 = std::min(u0, p.x());
                u1 = std::max(u1, p.x());
                v0 = std::min(v0, p.y());
                v1 = std::max(v1, p.y());
            }
        }
        const auto clamp = [](double v) { return std::max(0.0, std::min(255.0, v)); };
        // A list that reached here holds some count other than 4, so it is emptied before the four
        // fallback corners go in.
        uvRegionPoints[i].clear();
        // Example: patch u values from 100 to 110 give u from 92 to 118; a minimum of 5 would
        // clamp to 0.
        appendRectangle(uvRegionPoints[i], clamp(u0 - 8), clamp(u1 + 8), clamp(v0 - 8),
                        clamp(v1 + 8));
        warnings.append(QStringLiteral("->WARNING(AWB): ") + lightNames[i]
                        + QStringLiteral(" has no UV region in the IQ file; a default region is drawn."));
    }
    return warnings;
}

bool xyRegionsFromPatches(const AwbPatchTables &tables, int lightCount,
                          QVector<QPointF> *bigPoints, QVector<QPointF> *normalPoints,
                          QVector<QPointF> *smallPoints)
{
    const int n = lightCount;
    // The local arrays below hold kBlockLights entries, so larger counts are refused rather than
    // overrun.
    if (n < 1 || n > AwbPage::kBlockLights)
        return false;

    float mx[AwbPage::kBlockLights], my[AwbPage::kBlockLights];
    int light[AwbPage::kBlockLights];
    for (int i = 0; i < n; ++i) {
        float sx = 0.0f, sy = 0.0f;
        // The mean of the five neutral patches is each light's white point.
        for (int k = 18; k <= 22; ++k) {
            sx += tables.xy[i][k][0];
            sy += tables.xy[i][k][1];
        }
        mx[i] = sx / 5;
        my[i] = sy / 5;
        light[i] = i;
    }
    // Stable bubble sort by mean x: equal means keep their light order.
    for (int pass = 0; pass < n - 1; ++pass)
        for (int s = 0; s < n - 1 - pass; ++s)
            if (mx[s] > mx[s + 1]) {
                std::swap(mx[s], mx[s + 1]);
                std::swap(my[s], my[s + 1]);
                std::swap(light[s], light[s + 1]);
            }

    // gap[s] is the x distance between sorted neighbours s and s + 1.
    float gap[AwbPage::kBlockLights] = {};
    for (int s = 0; s + 1 < n; ++s)
        gap[s] = std::fabs(mx[s + 1] - mx[s]);

    for (int s = 0; s < n; ++s) {
        float left, right;
        if (n == 1) {
            left = right = 0.1f;
        } else {
            // Each rectangle reaches halfway to each neighbour, and an outer light mirrors its one
            // inner gap. Example: means 0.2, 0.5, 0.6 give gaps 0.3, 0.1 and rectangles [0.05,
            // 0.35], [0.35, 0.55], [0.55, 0.65], so neighbours meet at midpoints.
            left = 0.5f * (s == 0 ? gap[0] : gap[s - 1]);
            right = 0.5f * (s == n - 1 ? gap[n - 2] : gap[s]);
        }
        // Maps the sorted slot back to its light, so each light's rectangles land in its own
        // lists.
        const int li = light[s];
        const float x0 = mx[s] - left, x1 = mx[s] + right;
        // Normal rectangles span y ± 0.08 and big ones y ± 0.11; small ones keep the normal height
        // at 70% of each half-width. The higher y is passed as y0, so corners 0 and 1 are the
        // upper line.
        const float nA = my[s] + 0.08f, nB = my[s] - 0.08f;
        const float bA = my[s] + 0.11f, bB = my[s] - 0.11f;
        const float sx0 = mx[s] - float(0.7 * double(left));
        const float sx1 = mx[s] + float(0.7 * double(right));
        appendRectangle(normalPoints[li], x0, x1, nA, nB);
        appendRectangle(bigPoints[li], x0, x1, bA, bB);
        appendRectangle(smallPoints[li], sx0, sx1, nA, nB);
    }
    return true;
}

QVector<int> awbBlockIndexesForPage(const AwbV21CalibPara &block, const QStringList &lightNames,
                                    int lightCount, bool byName, QString *error)
{
    QVector<int> indexes;
    QString message;
    if (lightCount < 0 || lightCount > AwbPage::kBlockLights) {
        message = QStringLiteral("->ERROR(AWB): At most 7 light sources can be calibrated.");
    } else if (byName) {
        for (int i = 0; i < lightCount; ++i) {
            // A page light beyond lightNames searches the block for an empty name.
            const QString name = i < lightNames.size() ? lightNames[i] : QString();
            const int j = awbBlockLightIndex(block, name);
            if (j < 0) {
                message = QStringLiteral("->ERROR(AWB): Light source ") + name
                          + QStringLiteral(" is not in the IQ file.");
                break;
            }
            indexes.append(j);
        }
    } else if (lightCount > blockLightCount(block)) {
        message = QStringLiteral("->ERROR(AWB): The IQ file holds fewer light sources than the page.");
    } else {
        for (int i = 0; i < lightCount; ++i)
            indexes.append(i);
    }
    // Any error empties the list, so callers never get a partial mapping; error may be null.
    if (!message.isEmpty()) {
        indexes.clear();
        if (error)
            *error = message;
    }
    return indexes;
}

void loadAwbWorkingParams(const AwbV21CalibPara &block, const QVector<int> &blockIndexes,
                          AwbWorkingParams &params)
{
    // Indexes outside the block's slots are skipped, leaving that page light's values as they
    // were. Page light i takes the values of block light blockIndexes[i], not of block light i.
    for (int i = 0; i < std::min(int(blockIndexes.size()), AwbPage::kMaxLights); ++i) {
        const int j = blockIndexes[i];
        if (j < 0 || j >= AwbLimits::kLights)
            continue;
        const AwbLightSource &src = block.lightSources[j];
        params.rtYuvRegions[i] = src.rtYuvRegion;
        for (int c = 0; c < 4; ++c) {
            // Standard gains are stored channel-major ([c][i]) and the day gains light-major
            // ([i][c]).
            params.awbStandardGains[c][i] = src.standardGainValue[c];
            params.awbDayGainLow[i][c] = src.defaultDayGainLow[c];
            params.awbDayGainHigh[i][c] = src.defaultDayGainHigh[c];
        }
    }
    std::memcpy(params.awbNightGain, block.defaultNightGain, sizeof params.awbNightGain);
    std::memcpy(params.awbTargetGain, block.targetGain, sizeof params.awbTargetGain);

    // The colour-block count is limited to the block's array size before the copy loop reads it.
    const int blocks = std::min<int>(block.colorBlockNum, AwbLimits::kColorBlocks);
    params.singleColorBlocks.count = blocks;
    for (int b = 0; b < blocks; ++b) {
        params.singleColorBlocks.index[b] = block.colorBlock[b].index;
        params.singleColorBlocks.meanC[b] = block.colorBlock[b].meanC;
        params.singleColorBlocks.meanH[b] = block.colorBlock[b].meanH;
    }
    const int lights = std::min<int>(block.lsUsedForEstimationNum, AwbLimits::kLights);
    params.singleColorLights.count = lights;
    for (int e = 0; e < lights; ++e) {
        // The name is re-cut into the page's 32-byte field, terminated at 31 bytes.
        copyName(params.singleColorLights.name[e], 32,
                 fixedName(block.lsUsedForEstimation[e].name, AwbLimits::kNameSize));
        params.singleColorLights.RGain[e] = block.lsUsedForEstimation[e].RGain;
        params.singleColorLights.BGain[e] = block.lsUsedForEstimation[e].BGain;
    }
    // The three weights fill rgb2TcsPara[0..2] and the matrix the nine values after them;
    // rgb2TcsParaFixed is left as it was.
    std::memcpy(params.rgb2TcsPara, block.pseudoLuminanceWeight, sizeof block.pseudoLuminanceWeight);
    std::memcpy(params.rgb2TcsPara + 3, block.rotationMat, sizeof block.rotationMat);
    std::memcpy(params.rgb2RotationYuvMat, block.rgb2RotationYuvMat,
                sizeof params.rgb2RotationYuvMat);
}

void loadAwbRegionsFromBlock(const AwbV21CalibPara &block, const QVector<int> &blockIndexes,
                             QVector<QPointF> *uvRegionPoints, QVector<QPointF> *bigPoints,
                             QVector<QPointF> *normalPoints, QVector<QPointF> *smallPoints)
{
    for (int i = 0; i < std::min(int(blockIndexes.size()), AwbPage::kMaxLights); ++i) {
        const int j = blockIndexes[i];
        if (j < 0 || j >= AwbLimits::kLights)
            continue;
        const AwbLightSource &src = block.lightSources[j];
        appendUvPolygon(uvRegionPoints[i], src.uvRegion);
        const float *big = src.xyRegion.big, *normal = src.xyRegion.normal,
                    *small = src.xyRegion.small;
        // Each xyRegion array is read as x0, x1, y0, y1.
        appendRectangle(bigPoints[i], big[0], big[1], big[2], big[3]);
        appendRectangle(normalPoints[i], normal[0], normal[1], normal[2], normal[3]);
        appendRectangle(smallPoints[i], small[0], small[1], small[2], small[3]);
    }
}

void loadExcludeRangesFromBlock(const AwbV21CalibPara &block, int *excludeRangeType,
                                QVector<QPointF> *excludeRangePoints)
{
    for (int k = 0; k < AwbPage::kExcludeSlots; ++k) {
        const AwbExtraWpRange &range = block.extraWpRange[k];
        const int32_t *r = range.region;
        // A slot that is switched off or has an all-zero region reads as empty (-1), and its
        // corner list is left as it was.
        if (range.mode == 0 || (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0)) {
            excludeRangeType[k] = -1;
            continue;
        }
        const bool uv = range.domain == 0;
        // UV ranges are stored doubled and XY ranges in Q10, e.g. 512 in the XY domain gives 0.5.
        // Any domain other than 0 is read as XY.
        const double s = uv ? 0.5 : 1.0 / 1024;
        excludeRangeType[k] = uv ? 0 : 1;
        excludeRangePoints[k].clear();
        appendRectangle(excludeRangePoints[k], s * r[0], s * r[1], s * r[2], s * r[3]);
    }
}

QStringList arrangeAwbBlockLights(const QStringList &lightNames, int lightCount,
                                  const AwbStoredLights &stored, AwbV21CalibPara &block)
{
    // Limiting count by kLights keeps every write within the local lights array and the block's
    // slots.
    const int count = std::min({lightCount, int(lightNames.size()), int(AwbLimits::kLights)});
    if (count <= 0)
        return {};
    const int before = blockLightCount(block);
    const int held = std::min(stored.names.size(), stored.entries.size());

    QStringList lines;
    // Zero-initialised, so a light the file does not hold has every field zero apart from its name
    // and door type.
    AwbLightSource lights[AwbLimits::kLights] = {};
    bool fromFile[AwbLimits::kLights] = {};
    QVector<bool> taken(held, false);
    const QVector<int> pairs = pairNames(lightNames.mid(0, count), stored.names.mid(0, held));
    for (int j = 0; j < count; ++j) {
        const int match = pairs[j];
        if (match >= 0) {
            // Marks the stored entry as used, so the fill step below cannot add it a second time.
            taken[match] = true;
            fromFile[j] = true;
            lights[j] = stored.entries[match];
            continue;
        }
        copyName(lights[j].name, AwbLimits::kNameSize, lightNames[j]);
        lights[j].doorType = kAwbNewLightDoorType;
        lines.append(QStringLiteral("->WARNING(AWB): The IQ file holds no light source %1: it is saved with the door "
                                    "type CALIB_AWB_DOOR_TYPE_AMBIGUITY.")
                         .arg(lightNames[j]));
    }
    // One page light: the block keeps its other lights after it, in the file's order.
    int total = count;
    // Only with one page light does the block keep its count. Example: one page light over a block
    // of four gives that light plus the first three untaken stored lights, in file order; with
    // more page lights the block holds exactly count.
    if (count <= 1)
        for (int i = 0; i < held && total < std::max(before, count); ++i)
            if (!taken[i]) {
                taken[i] = true;
                fromFile[total] = true;
                lights[total++] = stored.entries[i];
            }

    // The YUV detection names kept lights only.
    QStringList yuv;
    // The stored count is signed, so it is clamped at both ends before it drives the loop.
    const int yuvBefore = std::clamp<int>(block.lsUsedForYuvDetNum, 0, AwbLimits::kLights);
    for (int k = 0; k < yuvBefore; ++k) {
        const QString name = fixedName(block.lsUsedForYuvDet[k], AwbLimits::kNameSize);
        // Old YUV names survive only if a light taken from the file still carries them; contains()
        // drops repeats.
        for (int j = 0; j < total; ++j)
            if (fromFile[j] && fixedName(lights[j].name, AwbLimits::kNameSize) == name && !yuv.contains(name))
                yuv.append(name);
    }
    for (int j = 0; j < total; ++j)
        if (!fromFile[j])
            yuv.append(fixedName(lights[j].name, AwbLimits::kNameSize));
    if (yuv.isEmpty())
        for (int j = 0; j < total; ++j)
            yuv.append(fixedName(lights[j].name, AwbLimits::kNameSize));
    // The whole name array is zeroed so that no name from the old list remains beyond the new
    // count.
    std::memset(block.lsUsedForYuvDet, 0, sizeof block.lsUsedForYuvDet);
    for (int k = 0; k < yuv.size(); ++k)
        copyName(block.lsUsedForYuvDet[k], AwbLimits::kNameSize, yuv[k]);
    block.lsUsedForYuvDetNum = int32_t(yuv.size());

    // Copies all slots, including zeroed ones beyond total, so stale lights are cleared from the
    // block.
    std::copy(std::begin(lights), std::end(lights), block.lightSources);
    // Compared before lightNum is overwritten on the next line.
    const bool changed = total != int(block.lightNum);
    block.lightNum = uint8_t(total);
    if (changed)
        lines.prepend(QStringLiteral("->Info(AWB): Change AWB light number to ") + QString::number(total));
    return lines;
}

QStringList dropAwbEstimationLightsNotInBlock(AwbV21CalibPara &block)
{
    const QStringList kept = awbBlockLightNames(block);
    QStringList dropped;
    const int count = std::min<int>(block.lsUsedForEstimationNum, AwbLimits::kLights);
    int out = 0;
    // Compacts in place and keeps order; out never passes k, and each entry is copied out before
    // its slot can be overwritten.
    for (int k = 0; k < count; ++k) {
        const AwbEstimationLight light = block.lsUsedForEstimation[k];
        const QString name = fixedName(light.name, AwbLimits::kNameSize);
        if (!kept.contains(name)) {
            dropped.append(name);
            continue;
        }
        block.lsUsedForEstimation[out++] = light;
    }
    // Slots freed by the compaction are zeroed.
    for (int k = out; k < count; ++k)
        block.lsUsedForEstimation[k] = AwbEstimationLight{};
    block.lsUsedForEstimationNum = uint16_t(out);
    return dropped;
}

QString awbFirstFrameLightAfterSave(const QString &named, const AwbStoredLights &before,
                                    const AwbV21CalibPara &after)
{
    const QStringList kept = awbBlockLightNames(after);
    // indexOf gives -1 for an absent name; an index with no matching entry is treated the same
    // way.
    int was = before.names.indexOf(named);
    if (was >= before.entries.size())
        was = -1;
    // Kept, or no light the Save takes out.
    if (kept.isEmpty() || kept.contains(named) || was < 0)
        return named;
    // Gains as (R/Gr, B/Gb); a light without a usable green gain is farthest.
    auto ratios = [](const AwbLightSource &light, double *r, double *b) {
        const float *g = light.standardGainValue;
        // The negated comparison also rejects NaN gains.
        if (!(g[1] > 0) || !(g[2] > 0))
            return false;
        *r = double(g[0]) / double(g[1]);
        *b = double(g[3]) / double(g[2]);
        return std::isfinite(*r) && std::isfinite(*b);
    };
    double r0 = 0, b0 = 0;
    if (!ratios(before.entries[was], &r0, &b0))
        return kept.first();
    // nearest starts at 0, so when no kept light has usable gains the first kept light is
    // returned. after.lightSources[j] lines up with kept[j], since both are in block order.
    int nearest = 0;
    double best = -1;
    for (int j = 0; j < kept.size(); ++j) {
        double r = 0, b = 0;
        if (!ratios(after.lightSources[j], &r, &b))
            continue;
        // Squared distance in the (R/Gr, B/Gb) plane; on a tie the earlier light is kept.
        const double d = (r - r0) * (r - r0) + (b - b0) * (b - b0);
        if (best < 0 || d < best) {
            best = d;
            nearest = j;
        }
    }
    return kept[nearest];
}

QStringList awbStoredLightsRenamed(const QStringList &storedNames, const QStringList &lightNames)
{
    QStringList renamed;
    for (const QString &stored : storedNames) {
        char field[AwbLimits::kNameSize];
        // Passing the name through a name field shows what a save would keep of it; a difference
        // means the file's name would change.
        copyName(field, AwbLimits::kNameSize, stored);
        const QString kept = fixedName(field, AwbLimits::kNameSize);
        // More page lights of that text than stored lights of that whole name: one stands for it.
        if (kept != stored && lightNames.count(kept) > storedNames.count(kept) && !renamed.contains(stored))
            renamed.append(stored);
    }
    return renamed;
}
