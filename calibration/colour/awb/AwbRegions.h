#pragma once

// White-point points and regions of the AWB page, computed from the patch
// tables and the IQ's AWB block. Qt Core only: the calibration worker runs
// these off the GUI thread and only fills point and corner lists.
//
// Corner layout of every region and exclude range: corners 0 and 1 are the
// upper line, 2 and 3 the lower line; the rectangle [x0, x1] x [y0, y1] is
// (x0, y0), (x1, y0), (x0, y1), (x1, y1).

#include "AwbFixedPoint.h"
#include "CalibRecords.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace AwbPage {
constexpr int kMaxLights = 32;   // size of the page's per-light arrays
constexpr int kBlockLights = 7;  // lights the IQ block and the page hold
constexpr int kPatches = 24;
constexpr int kExcludeSlots = 7;
} // namespace AwbPage

// Patch tables of the page, light-major: entry (light, patch) of each table.
// The flat forms (&bgr[0][0][0] ...) are what rgbToYuvFixed / rgbToXyFixed take
// with columns = light count and rows = 24.
struct AwbPatchTables
{
    uint16_t bgr[AwbPage::kMaxLights][AwbPage::kPatches][3] = {};
    uint16_t yuv[AwbPage::kMaxLights][AwbPage::kPatches][3] = {};
    uint16_t uv[AwbPage::kMaxLights][AwbPage::kPatches][2] = {};
    int32_t xyFixed[AwbPage::kMaxLights][AwbPage::kPatches][2] = {};
    float xy[AwbPage::kMaxLights][AwbPage::kPatches][2] = {};
};

// Appends (U >> 8, V >> 8) of every patch of lights 0 .. lightCount - 1 to
// points[light]: the high bytes of the 16-bit chroma.
void collectPatchPointsUV(const AwbPatchTables &tables, int lightCount, QList<QPointF> *points);
// Appends (x, y) of the float XY table.
void collectPatchPointsXY(const AwbPatchTables &tables, int lightCount, QList<QPointF> *points);

// The block's light name i as text (zero-terminated Latin-1 in 20 bytes).
QString awbBlockLightName(const AwbV21CalibPara &block, int index);
// The block's light names in block order (the count limited to 7).
QStringList awbBlockLightNames(const AwbV21CalibPara &block);
// Index of the first block light named name, or -1.
int awbBlockLightIndex(const AwbV21CalibPara &block, const QString &name);
// A light name fits the block: not empty, at most 19 Latin-1 characters.
bool awbLightNameUsable(const QString &name);

// The IQ file's light sources, every one the file holds (the block a load reads holds
// only the first seven): the whole name of each as the file holds it (the block's
// 19-character field may cut it) and its entry, read as the block's lights are. A page
// light takes the light source of its own name (pairNames), wherever the file holds it.
struct AwbStoredLights
{
    QStringList names;
    QVector<AwbLightSource> entries; // entries[i] is the light source names[i]
};

// The block's own lights as the stored lights, named by their fields: the stored lights of
// a block that was not read from a file.
AwbStoredLights awbStoredLightsOfBlock(const AwbV21CalibPara &block);

// For each page light i < lightCount whose region list does not hold 4 corners
// yet, appends the UV polygon of the stored light of the same name as corners
// (u0, v0), (u1, v1), (u3, v3), (u2, v2). A light the file does not hold gets
// the bounding box of its patches 18..22 (uvPatchPoints), grown by 8 and
// clamped to 0..255 (a box around the neutral point 128, 128 when it has no
// points), so that light i stays region i. Returns one warning line per such
// light, for the log.
QStringList uvRegionsFromIq(const AwbStoredLights &stored, const QStringList &lightNames,
                            int lightCount, const QList<QPointF> *uvPatchPoints,
                            QVector<QPointF> *uvRegionPoints);

// Big, normal and small XY rectangles of lights 0 .. lightCount - 1 from the
// mean of their neutral patches 18..22, the half-widths from the gaps to the
// neighbours in x (0.1 on both sides for a single light). Appends to the
// three corner lists. Returns false, appending nothing, outside 1..7 lights.
bool xyRegionsFromPatches(const AwbPatchTables &tables, int lightCount,
                          QVector<QPointF> *bigPoints, QVector<QPointF> *normalPoints,
                          QVector<QPointF> *smallPoints);

// ---- working parameters of the page from the IQ block ------------------------

struct AwbSingleColorBlocks
{
    int count = 0;
    int index[AwbPage::kMaxLights] = {};
    float meanC[AwbPage::kMaxLights] = {};
    float meanH[AwbPage::kMaxLights] = {};
};

struct AwbSingleColorLights
{
    int count = 0;
    char name[AwbPage::kMaxLights][32] = {};
    float RGain[AwbPage::kMaxLights] = {};
    float BGain[AwbPage::kMaxLights] = {};
};

// The page's working copy of what the calibration computes and the save writes.
struct AwbWorkingParams
{
    AwbRtYuvRegion rtYuvRegions[AwbPage::kMaxLights] = {};
    float awbStandardGains[4][AwbPage::kMaxLights] = {}; // R, Gr, Gb, B
    float awbDayGainLow[AwbPage::kMaxLights][4] = {};
    float awbDayGainHigh[AwbPage::kMaxLights][4] = {};
    float awbNightGain[4] = {};
    float awbTargetGain[4] = {};
    AwbSingleColorBlocks singleColorBlocks;
    AwbSingleColorLights singleColorLights;
    float rgb2TcsPara[12] = {};          // weights, then the row-major rotation
    float rgb2RotationYuvMat[16] = {};
    Rgb2TcsParaFixed rgb2TcsParaFixed;
};

// Which block light each page light takes. byName: the block light of the same
// name (with colour info); otherwise light i takes block light i. Returns an
// empty list and sets *error to the log line when a page light is not in the
// block, when there are more than 7 page lights, or when the block holds fewer
// lights than the page.
QVector<int> awbBlockIndexesForPage(const AwbV21CalibPara &block, const QStringList &lightNames,
                                    int lightCount, bool byName, QString *error);

// Loads the per-light values of block light blockIndexes[i] into page light i,
// and the block-wide values, into params. Lights beyond the list are untouched.
void loadAwbWorkingParams(const AwbV21CalibPara &block, const QVector<int> &blockIndexes,
                          AwbWorkingParams &params);

// Appends the UV polygon and the big, normal and small rectangles of block
// light blockIndexes[i] to the corner lists of page light i.
void loadAwbRegionsFromBlock(const AwbV21CalibPara &block, const QVector<int> &blockIndexes,
                             QVector<QPointF> *uvRegionPoints, QVector<QPointF> *bigPoints,
                             QVector<QPointF> *normalPoints, QVector<QPointF> *smallPoints);

// Exclude slots 0..6 from the block's extra ranges: mode 0 or an all-zero
// region gives an empty slot (-1); domain 0 a UV slot (0) with the region
// halved, domain 1 an XY slot (1) divided by 1024; the corners replace the
// slot's list.
void loadExcludeRangesFromBlock(const AwbV21CalibPara &block, int *excludeRangeType,
                                QVector<QPointF> *excludeRangePoints);

// The door type a light gets that the IQ file does not hold (CALIB_AWB_DOOR_TYPE_AMBIGUITY).
constexpr uint8_t kAwbNewLightDoorType = 2;

// Makes the block's lights the page's: page light i (i < lightCount) becomes block
// light i, taking whole the stored light of its own name (door type, regions, gains and
// everything else), wherever the file holds it, or, when the file holds no light of that
// name, an empty entry of that name with door type kAwbNewLightDoorType and a log line
// saying so. A page light matches a stored light's whole name. With one page light the
// block keeps its count, the file's other lights following in their order. The
// YUV-detection names become those of the block's list that name a kept light, in their
// order, then the kept lights the file did not hold (all kept lights when that leaves
// none). Returns the log lines: "Change AWB light number to n" when the count changed,
// then one per new light. More than 7 lights are not written (callers refuse them).
QStringList arrangeAwbBlockLights(const QStringList &lightNames, int lightCount,
                                  const AwbStoredLights &stored, AwbV21CalibPara &block);

// Estimation lights of the single-colour process that name no light of the block are
// taken out. Returns their names, in their order.
QStringList dropAwbEstimationLightsNotInBlock(AwbV21CalibPara &block);

// The light the first frame starts from after a Save: `named` while `after` holds a
// light of that name, or while the file held none (`before`: its light sources before
// the Save); otherwise, the light being taken out, the light of `after` whose standard
// gains (R/Gr, B/Gb) are nearest to those it had before (after's first light when its
// gains are unusable).
QString awbFirstFrameLightAfterSave(const QString &named, const AwbStoredLights &before,
                                    const AwbV21CalibPara &after);

// The IQ file's lights (storedNames: their names as the file holds them) that a Save of
// lightNames would write renamed: a page light that is no stored light's name but the text
// a light's 19-character name field keeps of one (cut, or characters beyond Latin-1 as
// "?") stands for that light; so does one of more page lights of a text than stored
// lights of that name. Stored names, in stored order, each once.
QStringList awbStoredLightsRenamed(const QStringList &storedNames, const QStringList &lightNames);
