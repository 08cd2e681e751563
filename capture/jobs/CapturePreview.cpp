/*
 * Rebuilds the capture window's previews from a saved frame: loadFrame reads the file into samples
 * on the full 16-bit scale, makeImages derives the black-level-corrected, 8-bit and two demosaiced
 * images, and the remaining functions measure them. The rectangle from statRegion is what
 * lumaStats and wbGains read.
 */
#include "CapturePreview.h"

#include "ExposureSearch.h"
#include "RegularFile.h"

#include <QFile>

#include <opencv2/imgproc.hpp>

#include <cfenv>
#include <cmath>

namespace CapturePreview {

bool loadFrame(const QString &file, int width, int height, int bits, cv::Mat *raw)
{
    const qint64 bytes = qint64(width) * height * 2;
    if (width <= 0 || height <= 0)
        return false;
    // Only a regular file is read: a pipe put at the frame's name is refused, not waited on.
    RegularFile opened(file);
    QFile *f = opened.file();
    if (!f || f->size() != bytes)
        return false;
    cv::Mat out(height, width, CV_16U);
    if (f->read(reinterpret_cast<char *>(out.data), bytes) != bytes)
        return false;
    const int shift = qBound(0, 16 - bits, 16);
    for (int y = 0; y < height; ++y) {
        auto *row = out.ptr<quint16>(y);
        for (int x = 0; x < width; ++x) {
            const uchar *b = reinterpret_cast<const uchar *>(row + x);
            // The bytes are combined as little-endian whatever the host order; with 12 bits 0x0FFF
            // becomes 0xFFF0, and a sample wider than its bits saturates at 65535.
            const quint32 v = quint32(b[0] | (b[1] << 8)) << shift;
            row[x] = quint16(qMin<quint32>(v, 65535));
        }
    }
    *raw = out;
    return true;
}

int demosaicCode(int pattern, bool redFirst)
{
    switch (pattern) {
    case 1:
        return redFirst ? cv::COLOR_BayerGR2RGB : cv::COLOR_BayerGR2BGR;
    case 2:
        return redFirst ? cv::COLOR_BayerGB2RGB : cv::COLOR_BayerGB2BGR;
    case 3:
        return redFirst ? cv::COLOR_BayerBG2RGB : cv::COLOR_BayerBG2BGR;
    // Pattern 0 and any unknown value share this code.
    default:
        return redFirst ? cv::COLOR_BayerRG2RGB : cv::COLOR_BayerRG2BGR;
    }
}

Images makeImages(const cv::Mat &raw, const int levels[4], int pattern)
{
    Images out;
    out.raw = raw;
    // The clone keeps the black-level subtraction off raw, whose header shares the caller's data.
    out.blc = raw.clone();
    ExposureSearch::subtractBlackLevel(out.blc.ptr<quint16>(), out.blc.rows, out.blc.cols, levels, pattern);
    out.gray.create(raw.rows, raw.cols, CV_8U);
    std::fesetround(FE_TONEAREST);
    for (int y = 0; y < raw.rows; ++y) {
        const quint16 *src = out.blc.ptr<quint16>(y);
        uchar *dst = out.gray.ptr<uchar>(y);
        for (int x = 0; x < raw.cols; ++x)
            dst[x] = uchar(qBound(0.0, std::nearbyint(src[x] / 256.0), 255.0));
    }
    cv::cvtColor(out.gray, out.blueFirst, demosaicCode(pattern, false));
    cv::cvtColor(out.gray, out.redFirst, demosaicCode(pattern, true));
    return out;
}

cv::Range statRange(int d, float r)
{
    if (r >= 1)
        return cv::Range(0, d);
    std::fesetround(FE_TONEAREST);
    // With d = 1000 and r = 0.5: k = 500, h = 250, giving the range 250 to 749, 499 wide; r = 0
    // gives an empty range at the centre.
    int k = int(std::nearbyint(float(d) * r));
    if (k % 2)
        k -= 1;
    const int h = k / 2;
    const int from = qBound(0, d / 2 - h, d);
    const int to = qBound(from, d / 2 + h - 1, d);
    return cv::Range(from, to);
}

cv::Rect statRegion(int cols, int rows, float r)
{
    const cv::Range c = statRange(cols, r);
    const cv::Range w = statRange(rows, r);
    return cv::Rect(c.start, w.start, c.size(), w.size());
}

Luma lumaStats(const cv::Mat &raw, const cv::Rect &region)
{
    Luma l;
    // An empty region leaves all three values at 0.
    if (region.area() <= 0)
        return l;
    const cv::Mat part = raw(region);
    double lo = 0;
    double hi = 0;
    cv::minMaxLoc(part, &lo, &hi);
    l.max = int(hi) >> 8;
    l.min = int(lo) >> 8;
    // The mean goes through float and is truncated before the shift.
    l.mean = int(float(cv::mean(part)[0])) >> 8;
    return l;
}

WbGains wbGains(const cv::Mat &redFirst, const cv::Rect &region)
{
    WbGains g;
    if (region.area() <= 0)
        return g;
    const cv::Scalar m = cv::mean(redFirst(region));
    const float r = float(m[0]);
    const float gr = float(m[1]);
    const float b = float(m[2]);
    // A zero R or B mean gives an infinite gain.
    g.red = double(gr / r);
    g.blue = double(gr / b);
    return g;
}

QVector<double> histogram(const cv::Mat &gray)
{
    QVector<double> counts(256, 0.0);
    // Walking the row pointers skips any padding in the row stride.
    for (int y = 0; y < gray.rows; ++y) {
        const uchar *row = gray.ptr<uchar>(y);
        for (int x = 0; x < gray.cols; ++x)
            counts[row[x]] += 1;
    }
    return counts;
}

} // namespace CapturePreview
