#pragma once

// The 6 x 4 patch grid of the colour-chart finder and the patch picker, and the
// measuring of a chart under it. No widgets: the windows call these and show the result.
//
// A grid is 24 patch centres in image pixels, row-major from the chart's first patch
// (patch i lies in row i / 6 and column i % 6). Its four corner points are the centres
// of patches 0, 5, 18 and 23, in this order (top-left, top-right, bottom-left,
// bottom-right). Patch sizes w and h are in image pixels.

#include "ColorInfo.h"

#include <QPointF>
#include <QRectF>
#include <QVector>

#include <opencv2/core.hpp>

namespace PatchGrid {

constexpr int kRows = 4;
constexpr int kColumns = 6;
constexpr int kPatches = kRows * kColumns;
constexpr int kCorners = 4;
// The patch of each corner.
constexpr int kCornerPatch[kCorners] = {0, 5, 18, 23};
// A patch rectangle is this much wider and higher than the patch size.
constexpr int kRectExtra = 20;

// The grid every light starts with: columns from W / 4 in fifths of ((3 W) / 4 - W / 4),
// rows from H / 4 in thirds of ((3 H) / 4 - H / 4), all in integer arithmetic.
QVector<QPointF> initialCentres(int width, int height);

// Centres 0, 5, 18 and 23 of a grid of 24 centres; empty for another size.
QVector<QPointF> cornersOf(const QVector<QPointF> &centres);

// Moves corner (0..3) of a grid of 24 centres to p: the corner's column is divided
// again in thirds between its ends, then every row in fifths between its ends; the
// other column stays. A grid that is not 24 centres, or a corner outside 0..3, is left
// as it is. From a regular grid the centres stay at the bilinear interpolation of the
// four corners.
void dragCorner(QVector<QPointF> &centres, int corner, const QPointF &p);

// The rectangle drawn around a centre: left cx - w / 2, top cy - h / 2 (halves in
// integer arithmetic), w + 20 wide and h + 20 high.
QRectF drawingRect(const QPointF &centre, int w, int h);

// The rectangle measured around a centre: the drawing rectangle with its left and top
// rounded to the nearest integer, ties to even.
cv::Rect measuringRect(const QPointF &centre, int w, int h);

// Whether a grid may be measured on a width x height image: every centre at least w
// from the left and right edges and h from the top and bottom ones (compared in
// floating point), and every measuring rectangle inside the image.
bool gridFits(const QVector<QPointF> &centres, int w, int h, int width, int height);

// Means of the patches of a 3-channel B, G, R image (any depth) under a grid of 24
// centres: r, g and b of patch i are the means of channels 2, 1 and 0 over its
// measuring rectangle, intersected with the image (a rectangle wholly outside gives 0).
// When marked is given (an 8-bit 3-channel image of the same size), the measured
// rectangles are filled green (0, 255, 0) in it. False, with info untouched, for
// another image type or grid size.
bool measureChart(const cv::Mat &bgr, const QVector<QPointF> &centres, int w, int h, ColorInfo &info,
                  cv::Mat *marked = nullptr);

// One light: demosaics the Bayer image (CV_16UC1) into work (B, G, R, 16 bit; reused
// from call to call when the size stays), measures the grid on it, and, when marked is
// given, makes it the 8-bit image of work (values / 256, rounded) with the measured
// rectangles green. False for an image that is not a 16-bit Bayer mosaic of at least
// 2 x 2 pixels, a pattern outside 0..3 or a grid that is not 24 centres.
bool measureLight(const cv::Mat &raw, int bayerPattern, const QVector<QPointF> &centres, int w, int h,
                  cv::Mat &work, ColorInfo &info, cv::Mat *marked = nullptr);

} // namespace PatchGrid
