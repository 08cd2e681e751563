#pragma once

#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

// The capture window's previews without widgets: a captured frame's four images, the
// statistics region, luma statistics, white-balance gains and the histogram.
namespace CapturePreview {

// The images of one frame, all height x width.
struct Images
{
    cv::Mat raw;      // CV_16U: samples x 2^(16 - bits), saturated
    cv::Mat blc;      // CV_16U: raw less the black levels per 2 x 2 parity
    cv::Mat gray;     // CV_8U: blc / 256, halves to even, 0 .. 255
    cv::Mat blueFirst; // CV_8UC3: gray demosaiced, channels B, G, R
    cv::Mat redFirst;  // CV_8UC3: gray demosaiced, channels R, G, B
};

// The samples of a frame file: false (raw untouched) when it can not be read or does not
// hold exactly width x height x 2 bytes.
bool loadFrame(const QString &file, int width, int height, int bits, cv::Mat *raw);
// The images of a loaded frame (levels R, Gr, Gb, B on the 16-bit scale; pattern 0 BGGR,
// 1 GBRG, 2 GRBG, 3 RGGB).
Images makeImages(const cv::Mat &raw, const int levels[4], int pattern);
// The OpenCV demosaic code for a pattern, blue-first or red-first.
int demosaicCode(int pattern, bool redFirst);

// The statistics region of a dimension d at ratio r: k = d r (single precision, halves to
// even), made even; from d/2 - k/2 up to d/2 + k/2 - 1 (exclusive); the whole dimension
// for r >= 1.
cv::Range statRange(int d, float r);
cv::Rect statRegion(int cols, int rows, float r);

struct Luma
{
    int max = 0;
    int min = 0;
    int mean = 0;
};
// 16-bit samples over region, each shifted right by 8.
Luma lumaStats(const cv::Mat &raw, const cv::Rect &region);

struct WbGains
{
    double red = 0;  // G mean / R mean
    double blue = 0; // G mean / B mean
};
WbGains wbGains(const cv::Mat &redFirst, const cv::Rect &region);

// Counts of the 8-bit values of every pixel (width x height, whatever the row stride).
QVector<double> histogram(const cv::Mat &gray);

} // namespace CapturePreview
