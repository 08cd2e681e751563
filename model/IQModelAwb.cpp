// The white-balance block "/wb_v21" of the scene and its record AwbV21CalibPara.
#include "CalibMapping.h"
#include "CalibRecords.h"
#include "IQModel.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

using namespace CalibMapping;

namespace {

// kAuto and kExt end in a slash, so autoPath and extPath append a member name as it is.
const QString kAuto = QStringLiteral("/wb_v21/autoPara/");
const QString kExt = QStringLiteral("/wb_v21/autoExtPara/");
const QString kLights = QStringLiteral("/wb_v21/autoPara/lightSources");
const QString kExtraRanges = QStringLiteral("/wb_v21/autoPara/extraWpRange");
const QString kLvSets = QStringLiteral("/wb_v21/autoPara/wpDiffLumaWeight/wpDiffWeightLvSet");
const QString kColorBlocks = QStringLiteral("/wb_v21/autoExtPara/singleColorProces/colorBlock");
const QString kEstimation = QStringLiteral("/wb_v21/autoExtPara/singleColorProces/lsUsedForEstimation");
const QString kProjectionLine = QStringLiteral("/wb_v21/autoExtPara/lineRgProjCCT");

// Door type t of this table is stored as t + 1; 0 stands for text that matches none of them.
const char *const kDoorTypes[] = {"CALIB_AWB_DOOR_TYPE_INDOOR", "CALIB_AWB_DOOR_TYPE_AMBIGUITY",
                                  "CALIB_AWB_DOOR_TYPE_OUTDOOR"};
// These are the ratio values used when the file's luminance sets are incomplete.
const float kDefaultRatios[3] = {0.0f, 0.01f, 0.1f};

QString autoPath(const char *member)
{
    return kAuto + QLatin1String(member);
}
QString extPath(const char *member)
{
    return kExt + QLatin1String(member);
}

// Empty when the path is missing or is not a string or enum, since a failed read leaves text
// untouched.
QString textOf(IQModel &m, const QString &path)
{
    QString text;
    m.ReadStringValueFromJsonIQ(path, text);
    return text;
}

// Weight rows of luminance set `set` go to block 0 when that set has the greater LvValue.
int blockOfSet(const AwbWpDiffLumaWeight &w, int set)
{
    // With LvValue {256, 8192}, set 1 goes to block 0 and set 0 to block 1; equal values keep set
    // 0 in block 0. The reader and the writer place weights through this same mapping.
    const bool set1First = w.LvValue[1] > w.LvValue[0];
    return set1First ? (set == 1 ? 0 : 1) : (set == 0 ? 0 : 1);
}

// lvValues also resets LvValue to 256 and 8192. All 2 x 3 x 9 weights become 1.0, and the three
// ratios take kDefaultRatios.
void defaultLumaSets(AwbWpDiffLumaWeight &w, bool lvValues)
{
    if (lvValues) {
        w.LvValue[0] = 256.0f;
        w.LvValue[1] = 8192.0f;
    }
    std::copy(kDefaultRatios, kDefaultRatios + 3, w.ratioValue);
    std::fill(&w.weight[0][0][0], &w.weight[0][0][0] + 2 * 3 * 9, 1.0f);
}

// Light source i of the list as the block records it; a name cut to the record's field
// adds a note.
void readLightSource(IQModel &m, int i, AwbLightSource &l, QStringList *notes)
{
    readName(m, entry(kLights, i, "/name"), l.name, notes);
    const QString door = textOf(m, entry(kLights, i, "/doorType"));
    // Starts at 0, so an unknown or missing door text gives 0 rather than keeping an old value.
    l.doorType = 0;
    for (int t = 0; t < 3; ++t)
        if (door == QLatin1String(kDoorTypes[t]))
            l.doorType = uint8_t(t + 1);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/standardGainValue"), l.standardGainValue, 4);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/uvRegion/u"), l.uvRegion.u, 4);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/uvRegion/v"), l.uvRegion.v, 4);
    // The fifth point of each uv outline repeats the first, and uvRegionCopy takes the whole
    // region after that.
    l.uvRegion.u[4] = l.uvRegion.u[0];
    l.uvRegion.v[4] = l.uvRegion.v[0];
    l.uvRegionCopy = l.uvRegion;
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/xyRegion/normal"), l.xyRegion.normal, 4);
    // small takes normal's values; only normal and big come from the file.
    std::memcpy(l.xyRegion.small, l.xyRegion.normal, sizeof l.xyRegion.small);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/xyRegion/big"), l.xyRegion.big, 4);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/rtYuvRegion/thcurve_u"), l.rtYuvRegion.thcurve_u, 6);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/rtYuvRegion/thcure_th"), l.rtYuvRegion.thcure_th, 6);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/rtYuvRegion/lineVector"), l.rtYuvRegion.lineVector, 6);
    m.ReadUIntValueFromJsonIQ(entry(kLights, i, "/rtYuvRegion/disP1P2"), l.rtYuvRegion.disP1P2);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/defaultDayGainLow"), l.defaultDayGainLow, 4);
    m.ReadFloatArrayFromJsonIQ(entry(kLights, i, "/defaultDayGainHigh"), l.defaultDayGainHigh, 4);
}

} // namespace

void IQModel::ReadAwbFromJsonIQ(AwbV21CalibPara *b, int width, int height, QStringList *notes)
{
    if (!b)
        return;
    // One lock covers the whole read. Each read below that fails, on a missing path or a wrong
    // type, leaves its field as it was, so the block's previous contents act as defaults.
    IQLocker lock(&pathMap);

    // 1. Switches.
    ReadBoolValueFromJsonIQ(autoPath("lscBypassEnable"), b->lscBypassEnable);
    ReadBoolValueFromJsonIQ(autoPath("uvDetectionEnable"), b->uvDetectionEnable);
    ReadBoolValueFromJsonIQ(autoPath("xyDetectionEnable"), b->xyDetectionEnable);
    ReadBoolValueFromJsonIQ(autoPath("yuvDetectionEnable"), b->yuvDetectionEnable);
    ReadBoolValueFromJsonIQ(extPath("wbGainClip/enable"), b->wbGainClipEnable);
    ReadBoolValueFromJsonIQ(extPath("wbGainDaylightClip/enable"), b->wbGainDaylightClipEnable);
    ReadBoolValueFromJsonIQ(autoPath("wpDiffLumaWeight/enable"), b->wpDiffLumaWeight.enable);
    ReadBoolValueFromJsonIQ(autoPath("wpDiffBlkWeiEnable"), b->wpDiffBlkWeiEnable);
    ReadBoolValueFromJsonIQ(autoPath("blkStatisticsEnable"), b->blkStatisticsEnable);

    // 2. Lights of the YUV detection.
    QStringList yuvLights;
    // Up to 32 names are read, and the count is then cut to kLights with a note. Each name is
    // converted to Latin-1, and a name longer than the field adds a note giving the kept length.
    ReadStringListFromJsonIQ(autoPath("lsUsedForYuvDet"), yuvLights, 32);
    b->lsUsedForYuvDetNum = cutCount(autoPath("lsUsedForYuvDet"), yuvLights.size(), AwbLimits::kLights, notes);
    for (int i = 0; i < b->lsUsedForYuvDetNum; ++i) {
        const QByteArray name = yuvLights.at(i).toLatin1();
        if (!copyToField(b->lsUsedForYuvDet[i], AwbLimits::kNameSize, name) && notes)
            notes->append(QStringLiteral("%1/%2: \"%3\" is cut to %4 characters")
                              .arg(autoPath("lsUsedForYuvDet")).arg(i).arg(yuvLights.at(i)).arg(AwbLimits::kNameSize - 1));
    }

    // 3. Enumerations.
    b->downScaleMode = textOf(*this, autoPath("downScaleMode")) == QLatin1String("CALIB_AWB_DS_8X8") ? 1 : 0;
    // Each enumeration compares its text with one value; any other text, a missing one included,
    // gives the other value. A missing blkMeasureMode gives 1, a missing downScaleMode 0, and a
    // missing frameChooseMode 1.
    b->blkMeasureMode =
        textOf(*this, autoPath("blkMeasureMode")) == QLatin1String("CALIB_AWB_BLK_STAT_MODE_ALL_V201") ? 0 : 1;
    ReadUIntValueFromJsonIQ(autoPath("hdrPara/frameChoose"), b->frameChoose);
    b->frameChooseMode =
        textOf(*this, autoPath("hdrPara/frameChooseMode")) == QLatin1String("CALIB_AWB_HDR_FRAME_CHOOSE_MODE_MANUAL")
            ? 0
            : 1;
    b->windowMode = textOf(*this, autoPath("mainWindow/mode")) == QLatin1String("CALIB_AWB_WINDOW_CFG_FIXED") ? 1 : 0;
    // windowFlag is set to 1 whatever the file holds.
    b->windowFlag = 1;

    // 4. Window in pixels of the raw size; fractions outside 0..1 are clamped.
    float f[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The window starts as the full frame {0, 0, 1, 1}, so values the file lacks keep those
    // fractions.
    ReadFloatArrayFromJsonIQ(autoPath("mainWindow/window"), f, 4);
    const int sides[4] = {width, height, width, height};
    // Each fraction is clamped to 0..1, with a note when it changes, then scaled by its side and
    // rounded half up. Width 1920 with 0.5 gives 960; 1.2 is clamped to 1 and gives 1920.
    for (int i = 0; i < 4; ++i) {
        const float clamped = std::min(1.0f, std::max(0.0f, f[i]));
        if (clamped != f[i] && notes)
            notes->append(QStringLiteral("%1: %2 is clamped to %3").arg(autoPath("mainWindow/window")).arg(f[i]).arg(clamped));
        const float product = float(sides[i]) * clamped;
        b->window[i] = uint16_t(uint32_t(double(product) + 0.5));
    }
    // The resolution text is "WxH", for example "1920x1080". It fills both the block's resolution
    // and the only entry of its resolution list, whose window repeats the pixel window.
    const QByteArray resolution = QStringLiteral("%1x%2").arg(width).arg(height).toLatin1();
    copyToField(b->resolution, int(sizeof b->resolution), resolution);
    b->resolutionList.count = 1;
    copyToField(b->resolutionList.name[0], int(sizeof b->resolutionList.name[0]), resolution);
    for (int i = 0; i < 4; ++i)
        b->resolutionList.window[0][i] = int16_t(b->window[i]);

    // 5. Limit range: the first value of each member.
    const char *const limits[8] = {"maxR", "minR", "maxG", "minG", "maxB", "minB", "maxY", "minY"};
    uint16_t *limitFields[8] = {&b->limitRange.maxR, &b->limitRange.minR, &b->limitRange.maxG, &b->limitRange.minG,
                                &b->limitRange.maxB, &b->limitRange.minB, &b->limitRange.maxY, &b->limitRange.minY};
    // Only the first value of each limit is kept; a read that moves nothing or fails leaves the
    // field as it was.
    for (int i = 0; i < 8; ++i) {
        uint16_t values[32] = {};
        if (ReadUIntArrayFromJsonIQ(kAuto + QLatin1String("limitRange/") + QLatin1String(limits[i]), values, 32) > 0)
            *limitFields[i] = values[0];
    }

    // 6. Matrices.
    ReadFloatArrayFromJsonIQ(autoPath("rgb2TcsPara/pseudoLuminanceWeight"), b->pseudoLuminanceWeight, 3);
    ReadFloatArrayFromJsonIQ(autoPath("rgb2TcsPara/rotationMat"), b->rotationMat, 9);
    ReadFloatArrayFromJsonIQ(autoPath("rgb2RotationYuvMat"), b->rgb2RotationYuvMat, 16);

    // 7. Light sources.
    b->lightNum = uint8_t(cutCount(kLights, entryCount(*this, kLights), AwbLimits::kLights, notes));
    // The list's size is cut to kLights with a note, and only that many entries are read.
    for (int i = 0; i < b->lightNum; ++i)
        readLightSource(*this, i, b->lightSources[i], notes);

    // 8. Extra white-point ranges.
    const int ranges = cutCount(kExtraRanges, entryCount(*this, kExtraRanges), AwbLimits::kExtraRanges, notes);
    for (int k = 0; k < ranges; ++k) {
        AwbExtraWpRange &r = b->extraWpRange[k];
        // Domain UV gives 0 and anything else 1; the exclude mode gives 1 and anything else 3. The
        // writer maps 1 back to the XY domain and 3 back to the extra-light mode.
        r.domain = textOf(*this, entry(kExtraRanges, k, "/domain")) == QLatin1String("CALIB_AWB_EXTRA_RANGE_DOMAIN_UV") ? 0 : 1;
        r.mode = textOf(*this, entry(kExtraRanges, k, "/mode")) == QLatin1String("CALIB_AWB_EXCLUDE_WP_MODE") ? 1 : 3;
        ReadIntArrayFromJsonIQ(entry(kExtraRanges, k, "/region"), r.region, 4);
    }

    // 9. Luma weighting.
    AwbWpDiffLumaWeight &w = b->wpDiffLumaWeight;
    ReadFloatValueFromJsonIQ(autoPath("wpDiffLumaWeight/wpDiffWeiEnableTh/wpDiffWeiNoTh"), w.wpDiffWeiNoTh);
    ReadUIntValueFromJsonIQ(autoPath("wpDiffLumaWeight/wpDiffWeiEnableTh/wpDiffWeiLvValueTh"), w.wpDiffWeiLvValueTh);
    ReadUIntArrayFromJsonIQ(autoPath("wpDiffLumaWeight/wpDiffwei_y"), w.wpDiffwei_y, 9);
    ReadUIntArrayFromJsonIQ(autoPath("wpDiffLumaWeight/perfectBin"), w.perfectBin, 8);

    // 10. Luminance sets.
    if (entryCount(*this, kLvSets) == 2) {
        ReadFloatValueFromJsonIQ(kLvSets + QLatin1String("/0/LvValue"), w.LvValue[0]);
        ReadFloatValueFromJsonIQ(kLvSets + QLatin1String("/1/LvValue"), w.LvValue[1]);
        if (entryCount(*this, kLvSets + QLatin1String("/0/ratioSet")) == 3) {
            for (int r = 0; r < 3; ++r)
                ReadFloatValueFromJsonIQ(kLvSets + QStringLiteral("/0/ratioSet/%1/ratioValue").arg(r), w.ratioValue[r]);
            for (int set = 0; set < 2; ++set)
                for (int r = 0; r < 3; ++r)
                    ReadFloatArrayFromJsonIQ(kLvSets + QStringLiteral("/%1/ratioSet/%2/weight").arg(set).arg(r),
                                             w.weight[blockOfSet(w, set)][r], 9);
        } else {
            defaultLumaSets(w, false);
        }
    } else {
        defaultLumaSets(w, true);
    }

    // 11. Block weights and gains.
    ReadUIntArrayFromJsonIQ(autoPath("wpDiffBlkWeight"), b->wpDiffBlkWeight, 225);
    ReadFloatArrayFromJsonIQ(extPath("defaultNightGain"), b->defaultNightGain, 4);
    ReadFloatArrayFromJsonIQ(extPath("chrAdpttAdj/targetGain"), b->targetGain, 4);

    // 12. Single-colour blocks.
    b->colorBlockNum = uint16_t(cutCount(kColorBlocks, entryCount(*this, kColorBlocks), AwbLimits::kColorBlocks, notes));
    // The colour-block count is cut to its limit with a note; index, meanC and meanH come from
    // each kept entry.
    for (int k = 0; k < b->colorBlockNum; ++k) {
        ReadUIntValueFromJsonIQ(entry(kColorBlocks, k, "/index"), b->colorBlock[k].index);
        ReadFloatValueFromJsonIQ(entry(kColorBlocks, k, "/meanC"), b->colorBlock[k].meanC);
        ReadFloatValueFromJsonIQ(entry(kColorBlocks, k, "/meanH"), b->colorBlock[k].meanH);
    }

    // 13. Estimation lights.
    b->lsUsedForEstimationNum = uint16_t(cutCount(kEstimation, entryCount(*this, kEstimation), AwbLimits::kLights, notes));
    // Estimation lights are cut to kLights, as the light list is, and each name goes through
    // readName.
    for (int k = 0; k < b->lsUsedForEstimationNum; ++k) {
        readName(*this, entry(kEstimation, k, "/name"), b->lsUsedForEstimation[k].name, notes);
        ReadFloatValueFromJsonIQ(entry(kEstimation, k, "/RGain"), b->lsUsedForEstimation[k].RGain);
        ReadFloatValueFromJsonIQ(entry(kEstimation, k, "/BGain"), b->lsUsedForEstimation[k].BGain);
    }

    // 14. Lines, daylight clip and gain clip.
    ReadFloatValueFromJsonIQ(extPath("singleColorProces/alpha"), b->alpha);
    ReadFloatArrayFromJsonIQ(extPath("lineRgBg"), b->lineRgBg, 3);
    // Without a projection-line element, the CCT line is read from lineRgBg.
    if (getElement(kProjectionLine))
        ReadFloatArrayFromJsonIQ(kProjectionLine, b->lineRgProjCCT, 3);
    else
        ReadFloatArrayFromJsonIQ(extPath("lineRgBg"), b->lineRgProjCCT, 3);
    ReadFloatValueFromJsonIQ(extPath("wbGainDaylightClip/outdoor_cct_min"), b->outdoor_cct_min);
    ReadFloatArrayFromJsonIQ(extPath("wbGainClip/cct"), b->cct, AwbLimits::kClipPoints);
    ReadFloatArrayFromJsonIQ(extPath("wbGainClip/cri_bound_up"), b->cri_bound_up, AwbLimits::kClipPoints);
    // clipPointNum is the count the last read moved, or -1 when it failed; the cct and upper-bound
    // reads do not affect it.
    b->clipPointNum = ReadFloatArrayFromJsonIQ(extPath("wbGainClip/cri_bound_low"), b->cri_bound_low, AwbLimits::kClipPoints);
}

QVector<AwbLightSource> IQModel::ReadAwbLightSourcesFromJsonIQ(QStringList *names)
{
    IQLocker lock(&pathMap);
    const int count = entryCount(*this, kLights);
    // Every entry is read, with no cut and no notes. Records start value-initialised, so a field
    // whose read fails keeps that initial value.
    QVector<AwbLightSource> lights(count, AwbLightSource{});
    for (int i = 0; i < count; ++i) {
        readLightSource(*this, i, lights[i], nullptr);
        // Each name is the whole text of the file, which the record's name field may cut.
        if (names)
            names->append(textOf(*this, entry(kLights, i, "/name")));
    }
    return lights;
}

bool IQModel::WriteAwbToJsonIQ(const AwbV21CalibPara *b)
{
    IQLocker lock(&pathMap);
    // A null block, a block without lights, or a missing list among the three gives false before
    // anything is written.
    if (!b || b->lightNum == 0 || !getGroupArray(kLights) || !getGroupArray(kExtraRanges) || !getGroupArray(kLvSets))
        return false;
    // Every write is tried even after one fails, and ok only records that some write failed, so
    // false can come with part of the block written.
    bool ok = true;

    // 1. Switches.
    ok &= WriteBoolValueToJsonIQ(autoPath("lscBypassEnable"), b->lscBypassEnable);
    ok &= WriteBoolValueToJsonIQ(autoPath("uvDetectionEnable"), b->uvDetectionEnable);
    ok &= WriteBoolValueToJsonIQ(autoPath("xyDetectionEnable"), b->xyDetectionEnable);
    ok &= WriteBoolValueToJsonIQ(autoPath("yuvDetectionEnable"), b->yuvDetectionEnable);
    ok &= WriteBoolValueToJsonIQ(extPath("wbGainClip/enable"), b->wbGainClipEnable);
    ok &= WriteBoolValueToJsonIQ(extPath("wbGainDaylightClip/enable"), b->wbGainDaylightClipEnable);
    ok &= WriteBoolValueToJsonIQ(autoPath("wpDiffLumaWeight/enable"), b->wpDiffLumaWeight.enable);
    ok &= WriteBoolValueToJsonIQ(autoPath("wpDiffBlkWeiEnable"), b->wpDiffBlkWeiEnable);
    ok &= WriteBoolValueToJsonIQ(autoPath("blkStatisticsEnable"), b->blkStatisticsEnable);

    // 2. Lights of the YUV detection.
    const int yuvCount = std::min(std::max(b->lsUsedForYuvDetNum, 0), AwbLimits::kLights);
    QStringList yuvLights;
    for (int i = 0; i < yuvCount; ++i)
        yuvLights.append(fieldText(b->lsUsedForYuvDet[i]));
    ok &= WriteStringListToJsonIQ(autoPath("lsUsedForYuvDet"), yuvLights, yuvCount);
    if (b->lsUsedForYuvDetNum <= 0)
        qDebug().noquote() << "Error: AWB lsUsedForYuvDetNum <= 0!";

    // 3. Enumerations.
    ok &= WriteStringValueToJsonIQ(autoPath("downScaleMode"),
                                   QLatin1String(b->downScaleMode ? "CALIB_AWB_DS_8X8" : "CALIB_AWB_DS_4X4"));
    // Enumerations are written back as the reader maps them: a non-zero downScaleMode or
    // windowMode, and a blkMeasureMode or frameChooseMode of 0, pick the first text of each pair.
    ok &= WriteStringValueToJsonIQ(autoPath("blkMeasureMode"),
                                   QLatin1String(b->blkMeasureMode == 0 ? "CALIB_AWB_BLK_STAT_MODE_ALL_V201"
                                                                        : "CALIB_AWB_BLK_STAT_MODE_REALWP_V201"));
    ok &= WriteStringValueToJsonIQ(autoPath("hdrPara/frameChooseMode"),
                                   QLatin1String(b->frameChooseMode == 0 ? "CALIB_AWB_HDR_FRAME_CHOOSE_MODE_MANUAL"
                                                                         : "CALIB_AWB_HDR_FRAME_CHOOSE_MODE_AUTO"));
    ok &= WriteUIntValueToJsonIQ(autoPath("hdrPara/frameChoose"), b->frameChoose);
    ok &= WriteStringValueToJsonIQ(autoPath("mainWindow/mode"),
                                   QLatin1String(b->windowMode ? "CALIB_AWB_WINDOW_CFG_FIXED" : "CALIB_AWB_WINDOW_CFG_AUTO"));

    // 4. The window is always the full frame.
    const float fullFrame[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The block's pixel window and resolution are not written back.
    ok &= WriteFloatArrayToJsonIQ(autoPath("mainWindow/window"), fullFrame, 4);

    // 5. Matrices.
    ok &= WriteFloatArrayToJsonIQ(autoPath("rgb2TcsPara/pseudoLuminanceWeight"), b->pseudoLuminanceWeight, 3);
    ok &= WriteFloatArrayToJsonIQ(autoPath("rgb2TcsPara/rotationMat"), b->rotationMat, 9);
    ok &= WriteFloatArrayToJsonIQ(autoPath("rgb2RotationYuvMat"), b->rgb2RotationYuvMat, 16);

    // 6. Light sources.
    const int lights = std::min<int>(b->lightNum, AwbLimits::kLights);
    // The list is rewritten from the first lights names before entry i takes the fields of light
    // source i.
    ok &= rewriteList(*this, kLights, namesOf(b->lightSources, lights));
    for (int i = 0; i < lights; ++i) {
        const AwbLightSource &l = b->lightSources[i];
        ok &= WriteStringValueToJsonIQ(entry(kLights, i, "/name"), fieldText(l.name));
        // doorType 2 and 3 pick the second and third texts; any other value, 0 included, writes
        // the first.
        const char *door = l.doorType == 2 ? kDoorTypes[1] : (l.doorType == 3 ? kDoorTypes[2] : kDoorTypes[0]);
        ok &= WriteStringValueToJsonIQ(entry(kLights, i, "/doorType"), QLatin1String(door));
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/standardGainValue"), l.standardGainValue, 4);
        // Four u and four v points are written; the fifth point, uvRegionCopy and xyRegion.small
        // are not.
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/uvRegion/u"), l.uvRegion.u, 4);
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/uvRegion/v"), l.uvRegion.v, 4);
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/xyRegion/normal"), l.xyRegion.normal, 4);
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/xyRegion/big"), l.xyRegion.big, 4);
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/rtYuvRegion/thcurve_u"), l.rtYuvRegion.thcurve_u, 6);
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/rtYuvRegion/thcure_th"), l.rtYuvRegion.thcure_th, 6);
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/rtYuvRegion/lineVector"), l.rtYuvRegion.lineVector, 6);
        ok &= WriteUIntValueToJsonIQ(entry(kLights, i, "/rtYuvRegion/disP1P2"), l.rtYuvRegion.disP1P2);
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/defaultDayGainLow"), l.defaultDayGainLow, 4);
        ok &= WriteFloatArrayToJsonIQ(entry(kLights, i, "/defaultDayGainHigh"), l.defaultDayGainHigh, 4);
    }

    // 7. Seven extra white-point ranges; entries beyond them stay as they are.
    for (int k = 0; k < AwbLimits::kExtraRanges; ++k) {
        // entryCount is read on each pass, so a short list grows by one copy of entry 0 for each
        // missing entry, just before that entry is overwritten.
        if (k >= entryCount(*this, kExtraRanges))
            getGroupArray(kExtraRanges)->appendEntityCopy(0);
        const AwbExtraWpRange &r = b->extraWpRange[k];
        ok &= WriteStringValueToJsonIQ(entry(kExtraRanges, k, "/domain"),
                                       QLatin1String(r.domain == 1 ? "CALIB_AWB_EXTRA_RANGE_DOMAIN_XY"
                                                                   : "CALIB_AWB_EXTRA_RANGE_DOMAIN_UV"));
        ok &= WriteStringValueToJsonIQ(entry(kExtraRanges, k, "/mode"),
                                       QLatin1String(r.mode == 3 ? "CALIB_AWB_EXTTRA_LIGHT_SOURCES_MODE"
                                                                 : "CALIB_AWB_EXCLUDE_WP_MODE"));
        // Each pass writes domain, mode and region, so entries 0 to kExtraRanges - 1 all match the
        // block afterwards.
        ok &= WriteIntArrayToJsonIQ(entry(kExtraRanges, k, "/region"), r.region, 4);
    }

    // 8. Luma weighting.
    const AwbWpDiffLumaWeight &w = b->wpDiffLumaWeight;
    ok &= WriteFloatValueToJsonIQ(autoPath("wpDiffLumaWeight/wpDiffWeiEnableTh/wpDiffWeiNoTh"), w.wpDiffWeiNoTh);
    ok &= WriteUIntValueToJsonIQ(autoPath("wpDiffLumaWeight/wpDiffWeiEnableTh/wpDiffWeiLvValueTh"), w.wpDiffWeiLvValueTh);
    ok &= WriteUIntArrayToJsonIQ(autoPath("wpDiffLumaWeight/wpDiffwei_y"), w.wpDiffwei_y, 9);
    ok &= WriteUIntArrayToJsonIQ(autoPath("wpDiffLumaWeight/perfectBin"), w.perfectBin, 8);

    // 9. Two luminance sets of three ratios each.
    ok &= rewriteList(*this, kLvSets, 2);
    for (int set = 0; set < 2; ++set)
        ok &= rewriteList(*this, kLvSets + QStringLiteral("/%1/ratioSet").arg(set), 3);
    for (int set = 0; set < 2; ++set) {
        ok &= WriteFloatValueToJsonIQ(kLvSets + QStringLiteral("/%1/LvValue").arg(set), w.LvValue[set]);
        for (int r = 0; r < 3; ++r) {
            const QString ratio = kLvSets + QStringLiteral("/%1/ratioSet/%2").arg(set).arg(r);
            ok &= WriteFloatValueToJsonIQ(ratio + QLatin1String("/ratioValue"), w.ratioValue[r]);
            // Weights go through blockOfSet with the LvValues just written, so the reader puts
            // them back in the same blocks.
            ok &= WriteFloatArrayToJsonIQ(ratio + QLatin1String("/weight"), w.weight[blockOfSet(w, set)][r], 9);
        }
    }

    // 10. Block weights and gains.
    ok &= WriteUIntArrayToJsonIQ(autoPath("wpDiffBlkWeight"), b->wpDiffBlkWeight, 225);
    ok &= WriteFloatArrayToJsonIQ(extPath("defaultNightGain"), b->defaultNightGain, 4);
    ok &= WriteFloatArrayToJsonIQ(extPath("chrAdpttAdj/targetGain"), b->targetGain, 4);

    // 11. Single-colour blocks.
    const int blocks = std::min<int>(b->colorBlockNum, AwbLimits::kColorBlocks);
    // Counts are capped at the record's limits before the lists are rewritten.
    ok &= rewriteList(*this, kColorBlocks, blocks);
    for (int k = 0; k < blocks; ++k) {
        ok &= WriteUIntValueToJsonIQ(entry(kColorBlocks, k, "/index"), b->colorBlock[k].index);
        ok &= WriteFloatValueToJsonIQ(entry(kColorBlocks, k, "/meanC"), b->colorBlock[k].meanC);
        ok &= WriteFloatValueToJsonIQ(entry(kColorBlocks, k, "/meanH"), b->colorBlock[k].meanH);
    }

    // 12. Estimation lights.
    const int estimation = std::min<int>(b->lsUsedForEstimationNum, AwbLimits::kLights);
    ok &= rewriteList(*this, kEstimation, estimation);
    for (int k = 0; k < estimation; ++k) {
        ok &= WriteStringValueToJsonIQ(entry(kEstimation, k, "/name"), fieldText(b->lsUsedForEstimation[k].name));
        ok &= WriteFloatValueToJsonIQ(entry(kEstimation, k, "/RGain"), b->lsUsedForEstimation[k].RGain);
        ok &= WriteFloatValueToJsonIQ(entry(kEstimation, k, "/BGain"), b->lsUsedForEstimation[k].BGain);
    }

    // 13. Lines, daylight clip and gain clip.
    ok &= WriteFloatValueToJsonIQ(extPath("singleColorProces/alpha"), b->alpha);
    ok &= WriteFloatArrayToJsonIQ(extPath("lineRgBg"), b->lineRgBg, 3);
    // The projection line is written only where the element exists; the reader's fallback to
    // lineRgBg has no counterpart here.
    if (getElement(kProjectionLine))
        ok &= WriteFloatArrayToJsonIQ(kProjectionLine, b->lineRgProjCCT, 3);
    ok &= WriteFloatValueToJsonIQ(extPath("wbGainDaylightClip/outdoor_cct_min"), b->outdoor_cct_min);
    // A negative clipPointNum, which a failed read leaves, skips the clip arrays. Otherwise all
    // three arrays are written with the count capped at kClipPoints.
    if (b->clipPointNum >= 0) {
        const int clip = std::min(b->clipPointNum, AwbLimits::kClipPoints);
        ok &= WriteFloatArrayToJsonIQ(extPath("wbGainClip/cct"), b->cct, clip);
        ok &= WriteFloatArrayToJsonIQ(extPath("wbGainClip/cri_bound_up"), b->cri_bound_up, clip);
        ok &= WriteFloatArrayToJsonIQ(extPath("wbGainClip/cri_bound_low"), b->cri_bound_low, clip);
    }
    return ok;
}
