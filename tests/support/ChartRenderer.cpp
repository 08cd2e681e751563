/*
 * Renders a synthetic Bayer mosaic of a 24-patch colour chart and writes it as raw samples.
 * render() fills the background, places each patch at a centre from centres(), and stores every
 * pixel through sample(), which keeps values MSB-aligned at the chart's bit depth. writeRaw() then
 * shifts them down to the low bits and writes little-endian bytes.
 */
#include "ChartRenderer.h"

#include "RawInput.h"

#include <QFile>

#include <cmath>

namespace ChartRenderer {

// Each step of i moves R and G up and B down, so no two patches share a colour, and all values
// stay within 16 bits.
std::array<cv::Vec3d, 24> distinctPatches()
{
    std::array<cv::Vec3d, 24> out;
    for (int i = 0; i < 24; ++i)
        out[size_t(i)] = cv::Vec3d(256.0 * (20 + 7 * i), 256.0 * (30 + 5 * i), 256.0 * (200 - 6 * i));
    return out;
}

QVector<QPointF> centres(const Chart &chart)
{
    QVector<QPointF> out;
    const QPointF &tl = chart.corners[0];
    const QPointF &tr = chart.corners[1];
    const QPointF &bl = chart.corners[2];
    const QPointF &br = chart.corners[3];
    // Bilinear interpolation between the four corners, row by row, so index r*6+c is the patch at
    // row r and column c, matching the order of chart.patches.
    for (int r = 0; r < 4; ++r) {
        const QPointF left = tl + (bl - tl) * (r / 3.0);
        const QPointF right = tr + (br - tr) * (r / 3.0);
        for (int c = 0; c < 6; ++c) {
            const QPointF p = left + (right - left) * (c / 5.0);
            out.append(QPointF(std::round(p.x()), std::round(p.y())));
        }
    }
    return out;
}

namespace {

// One stored sample: black level added, cut to the bit depth, MSB-aligned.
quint16 sample(double value, const Chart &chart)
{
    double v = value;
    // Stretched maps 0..65535 onto blackLevel..65535; otherwise the level is added and any
    // overflow is clamped below.
    if (chart.blackLevel > 0)
        v = chart.stretched ? chart.blackLevel + value * (65535.0 - chart.blackLevel) / 65535.0 : value + chart.blackLevel;
    // Clears the low bits, for example 1000 at 12 bits gives 992.
    const int shift = 16 - chart.bitDepth;
    const long s = qBound(0L, std::lround(v), 65535L);
    return quint16((s >> shift) << shift);
}

// Paints the colour c over the rectangle r of the mosaic, one channel per pixel.
void paint(cv::Mat &mosaic, const cv::Rect &r, const cv::Vec3d &c, const Chart &chart)
{
    // Channel 0 R, 1 Gr, 2 Gb, 3 B; the colour is R, G, B.
    const quint16 values[4] = {sample(c[0], chart), sample(c[1], chart), sample(c[1], chart), sample(c[2], chart)};
    for (int y = r.y; y < r.y + r.height; ++y) {
        quint16 *out = mosaic.ptr<quint16>(y);
        for (int x = r.x; x < r.x + r.width; ++x)
            out[x] = values[bayerChannelIndex(chart.bayerPattern, y, x)];
    }
}

} // namespace

cv::Mat render(const Chart &chart)
{
    cv::Mat mosaic(chart.height, chart.width, CV_16UC1);
    const cv::Rect image(0, 0, chart.width, chart.height);
    paint(mosaic, image, chart.background, chart);
    const QVector<QPointF> where = centres(chart);
    for (int i = 0; i < where.size(); ++i) {
        const int cx = int(where.at(i).x());
        const int cy = int(where.at(i).y());
        // A square of side 2*halfSize+1 around the centre, clipped to the image so patches near an
        // edge stay in bounds.
        const cv::Rect patch =
            cv::Rect(cx - chart.halfSize, cy - chart.halfSize, 2 * chart.halfSize + 1, 2 * chart.halfSize + 1) & image;
        paint(mosaic, patch, chart.patches[size_t(i)], chart);
    }
    return mosaic;
}

bool writeRaw(const cv::Mat &mosaic, int bitDepth, const QString &path)
{
    if (mosaic.type() != CV_16UC1 || bitDepth < 1 || bitDepth > 16)
        return false;
    QByteArray bytes;
    bytes.reserve(int(mosaic.total() * 2));
    // Undoes sample()'s alignment, so 992 at 12 bits is written as 62.
    const int shift = 16 - bitDepth;
    for (int y = 0; y < mosaic.rows; ++y) {
        const quint16 *row = mosaic.ptr<quint16>(y);
        for (int x = 0; x < mosaic.cols; ++x) {
            const quint16 v = quint16(row[x] >> shift);
            bytes.append(char(v & 0xff));
            bytes.append(char(v >> 8));
        }
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace ChartRenderer
