/*
 * Lays out, reshapes, checks and measures the 6 x 4 patch grid. initialCentres gives the starting
 * grid and dragCorner reshapes it from its corners. gridFits and measureChart both build their
 * rectangles with measuringRect, so a grid that passes the check is measured over the same pixels.
 * measureLight demosaics into the caller's work buffer, makes the optional marked image and then
 * hands both to measureChart.
 */
#include "PatchGrid.h"

#include "RawInput.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace PatchGrid {

QVector<QPointF> initialCentres(int width, int height)
{
    // For width 4000: x0 = 1000, dx = (3000 - 1000) / 5 = 400, so the columns stand at 1000, 1400,
    // ... 3000. For height 3000: y0 = 750, dy = 500, so the rows stand at 750 ... 2250.
    const int x0 = width / 4;
    const int y0 = height / 4;
    const int dx = ((3 * width) / 4 - width / 4) / 5;
    const int dy = ((3 * height) / 4 - height / 4) / 3;
    QVector<QPointF> centres;
    centres.reserve(kPatches);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            centres.append(QPointF(x0 + c * dx, y0 + r * dy));
    return centres;
}

QVector<QPointF> cornersOf(const QVector<QPointF> &centres)
{
    QVector<QPointF> corners;
    if (centres.size() != kPatches)
        return corners;
    for (int patch : kCornerPatch)
        corners.append(centres.at(patch));
    return corners;
}

void dragCorner(QVector<QPointF> &centres, int corner, const QPointF &p)
{
    if (centres.size() != kPatches || corner < 0 || corner >= kCorners)
        return;
    centres[kCornerPatch[corner]] = p;

    // The corner's column in thirds between its top and bottom ends.
    const bool left = corner == 0 || corner == 2;
    const bool top = corner == 0 || corner == 1;
    // The left column holds patches 0, 6, 12 and 18; the right one holds 5, 11, 17 and 23.
    const int topPatch = left ? 0 : 5;
    const int bottomPatch = left ? 18 : 23;
    const int upperPatch = left ? 6 : 11;
    const int lowerPatch = left ? 12 : 17;
    if (top) {
        // Example: with p = (0, 0) and the bottom end at (0, 300), the upper patch goes to (0,
        // 100) and the lower one to (0, 200).
        const QPointF third = (centres.at(bottomPatch) - p) / 3.0;
        centres[upperPatch] = p + third;
        centres[lowerPatch] = p + 2.0 * third;
    } else {
        const QPointF third = (p - centres.at(topPatch)) / 3.0;
        centres[upperPatch] = p - 2.0 * third;
        centres[lowerPatch] = p - third;
    }

    // Every row in fifths between its ends.
    for (int r = 0; r < kRows; ++r) {
        // The column is fixed first because rows 1 and 2 take their end points from it.
        const QPointF l = centres.at(kColumns * r);
        const QPointF step = (centres.at(kColumns * r + kColumns - 1) - l) / 5.0;
        for (int k = 1; k < kColumns - 1; ++k)
            centres[kColumns * r + k] = QPointF(step.x() * k + l.x(), step.y() * k + l.y());
    }
}

QRectF drawingRect(const QPointF &centre, int w, int h)
{
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w + kRectExtra, h + kRectExtra);
}

cv::Rect measuringRect(const QPointF &centre, int w, int h)
{
    // nearbyint rounds in the default mode: to nearest, ties to even.
    const double left = std::nearbyint(centre.x() - w / 2);
    const double top = std::nearbyint(centre.y() - h / 2);
    // Far-off centres (a grid dragged out of sight) stay representable.
    const double limit = 1e9;
    // The clamp keeps the int conversion in range.
    return cv::Rect(int(qBound(-limit, left, limit)), int(qBound(-limit, top, limit)), w + kRectExtra,
                    h + kRectExtra);
}

bool gridFits(const QVector<QPointF> &centres, int w, int h, int width, int height)
{
    const cv::Rect image(0, 0, width, height);
    for (const QPointF &c : centres) {
        // A centre can pass this test while its rectangle, which reaches about w / 2 + 20 to the
        // right, still does not fit. With w = 10 it ends near cx + 25, so the next test is still
        // needed.
        if (c.x() - w < 0 || c.x() + w > width || c.y() - h < 0 || c.y() + h > height)
            return false;
        const cv::Rect r = measuringRect(c, w, h);
        if ((r & image) != r)
            return false;
    }
    return true;
}

bool measureChart(const cv::Mat &bgr, const QVector<QPointF> &centres, int w, int h, ColorInfo &info, cv::Mat *marked)
{
    if (bgr.empty() || bgr.channels() != 3 || centres.size() != kPatches)
        return false;
    // When marked has another size or type, it is left unpainted.
    const bool marking = marked && marked->size() == bgr.size() && marked->type() == CV_8UC3;
    const cv::Rect image(0, 0, bgr.cols, bgr.rows);
    ColorInfo out;
    for (int i = 0; i < kPatches; ++i) {
        // A rectangle partly outside the image is clipped and only the overlap is averaged.
        const cv::Rect r = measuringRect(centres.at(i), w, h) & image;
        if (r.empty())
            continue;
        // Channel 2 is red, because the image is in B, G, R order.
        const cv::Scalar mean = cv::mean(bgr(r));
        out.r[i] = float(mean[2]);
        out.g[i] = float(mean[1]);
        out.b[i] = float(mean[0]);
        if (marking)
            (*marked)(r).setTo(cv::Scalar(0, 255, 0));
    }
    // info is written only after every patch is done.
    info = out;
    return true;
}

bool measureLight(const cv::Mat &raw, int bayerPattern, const QVector<QPointF> &centres, int w, int h,
                  cv::Mat &work, ColorInfo &info, cv::Mat *marked)
{
    if (raw.type() != CV_16UC1 || raw.rows < 2 || raw.cols < 2 || bayerPattern < 0 || bayerPattern > 3 ||
        centres.size() != kPatches)
        return false;
    demosaicToBgr(raw, work, bayerPattern);
    if (marked)
        work.convertTo(*marked, CV_8U, 1.0 / 256.0);
    return measureChart(work, centres, w, h, info, marked);
}

} // namespace PatchGrid
