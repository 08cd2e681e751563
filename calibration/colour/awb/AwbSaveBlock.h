#pragma once

// Widget-free pieces of the AWB result save: how the chart regions, exclude
// ranges, raw size and A/D65 gain line go into the IQ's AWB block.

#include "AwbRunRecord.h"
#include "CalibRecords.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

namespace AwbSave {
constexpr float kUvMin = 0, kUvMax = 255; // UV chart range
constexpr float kXyMin = -8, kXyMax = 8;  // XY chart range
constexpr float kTemperatureA = 2856, kTemperatureD65 = 6500;
} // namespace AwbSave

// Line a x + b y = c (a^2 + b^2 = 1) through n points by least squares on y;
// slope 1, intercept 0 when the x values do not spread.
void fitLineLeastSquares(const float *x, const float *y, int n, float line[3]);

// lineRgBg through the (R/Gr, B/Gb) gains of the lights named exactly "A" and
// "D65", and lineRgProjCCT: colour temperature against the projected R/Gr.
void fitLineRgBg(AwbV21CalibPara &block);

// Four chart corners c0..c3 into the closed polygon (c0, c1, c3, c2, c0), in 0..255.
// False, leaving the region alone, when fewer than four corners are given.
bool uvPolygonToBlock(const QVector<QPointF> &corners, AwbUvRegion &region);
// Four chart corners into (c0.x, c1.x, c0.y, c2.y), in -8..8.
bool xyRectToBlock(const QVector<QPointF> &corners, float rect[4]);
// An exclude slot (-1 empty, 0 UV, 1 XY) and its corners into an extra range entry:
// UV in units of 1/2, XY in S0310.
void excludeRangeToBlock(int type, const QVector<QPointF> &corners, AwbExtraWpRange &range);
// The resolution entry named width "x" height gets the window (0, 0, width, height);
// without one, entry 0 takes the name. The main window becomes automatic. Without a
// raw size (0 or less) the list is left alone.
void setResolutionEntry(AwbV21CalibPara &block, int width, int height);

// What a YUV table cell may hold: the block's threshold fields take 0 to 255.
constexpr float kAwbTableMin = 0.0f;
constexpr float kAwbTableMax = 255.0f;
// A YUV table cell as saved: true, with *value its number, for a finite number from
// kAwbTableMin to kAwbTableMax (spaces around it allowed); false for anything else
// (empty, text, nan, inf, out of range), *value then untouched.
bool awbTableNumber(const QString &text, float *value);

// What the save takes: a run's record, with what the page lets the user edit of the
// run's result put over it (threshold tables, region corners on the charts), and the
// exclude slots as they stand. Light j is the record's light j.
struct AwbSaveInput : AwbRunRecord
{
    int excludeRangeType[AwbLimits::kExtraRanges] = {-1, -1, -1, -1, -1, -1, -1};
    QVector<QPointF> excludeRangePoints[AwbLimits::kExtraRanges];
};

// Everything of the save that follows the light names (already the page's, in the
// block): grey-line records, gains, single colour, XY fit, regions, YUV detection,
// rotation, A/D65 line, resolution entry and exclude ranges.
void assembleAwbBlock(const AwbSaveInput &in, AwbV21CalibPara &block);
