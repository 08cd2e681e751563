#pragma once

// A 24-patch colour reference in its three forms (sRGB 0..255, CIE L*a*b*, HSV), the
// conversions between them, the L*a*b* text file and the a*b* plane the reference
// editor draws its patches on. Headless: OpenCV and Qt Core only.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

namespace LabReference {

constexpr int kPatchCount = 24;
constexpr int kTextNumberCount = 3 * kPatchCount;
// Longest L*a*b* text file the import reads: far more than 72 numbers take, so a larger
// file is refused before it is read.
constexpr qint64 kMaxTextBytes = 64 * 1024;

// The a*b* plane: a* from -80 to 100 along the columns, b* from 120 down to -80 along
// the rows, one unit per pixel, at this lightness.
constexpr int kPlaneMinA = -80;
constexpr int kPlaneMaxA = 100;
constexpr int kPlaneMinB = -80;
constexpr int kPlaneMaxB = 120;
constexpr float kPlaneLightness = 90.0f;

// One reference, every matrix kPatchCount x 1 CV_32FC3 (row = patch): rgb R, G, B on
// 0..255; lab L* (0..100), a*, b*; hsv hue in degrees (0..360), saturation 0..1, value.
struct Forms
{
    cv::Mat rgb;
    cv::Mat lab;
    cv::Mat hsv;

    Forms clone() const { return {rgb.clone(), lab.clone(), hsv.clone()}; }
};

// sRGB (0..1, transfer curve included, D65 white) to L*a*b*, for a CV_32FC3 image of
// any size. The curve is undone exactly before OpenCV's linear-RGB conversion: its
// direct sRGB path interpolates tables and is up to 0.1 L* off the formulas.
cv::Mat rgbToLab(const cv::Mat &rgb01);
// L*a*b* to sRGB 0..1 (OpenCV's COLOR_Lab2RGB on float data).
cv::Mat labToRgb(const cv::Mat &lab);
// R, G, B (any scale) to hue in degrees and saturation 0..1 (COLOR_RGB2HSV on float data).
cv::Mat rgbToHsv(const cv::Mat &rgb);

// Each channel to the nearest integer (halves to even), saturated to 0..255, kept as float.
cv::Mat roundedColours(const cv::Mat &rgb255);

// The three forms of colours on 0..255 (not rounded).
Forms fromRgb(const cv::Mat &rgb255);
// The three forms of L*a*b* values as read: the colours become integers, lab is kept.
Forms fromLab(const cv::Mat &lab);

// One patch given by its L*a*b*: rgb is 255 x the conversion to the nearest integer,
// hsv comes from the unrounded conversion.
void patchFromLab(const cv::Vec3f &lab, cv::Vec3f &rgb, cv::Vec3f &hsv);
// One patch given by integer colours 0..255: its L*a*b*.
cv::Vec3f patchLab(const cv::Vec3f &rgb255);

// The numbers of an L*a*b* text file in reading order. Lines holding only white space
// are skipped; a blank or tab run separates numbers.
QStringList textTokens(const QString &text);
// kTextNumberCount tokens as kPatchCount groups of L*, a*, b* (a token that is no
// number reads 0); false and lab untouched for any other count, and for a value that is
// not a finite float ("nan", "inf", or beyond the float range such as "1e39").
bool labFromTokens(const QStringList &tokens, cv::Mat &lab);
// The export: per patch two line breaks, then L*, a*, b* "%.3f" separated by tabs.
QByteArray labText(const cv::Mat &lab);

// The a*b* plane at kPlaneLightness, CV_32FC3 B, G, R 0..1, b* growing upwards.
cv::Mat abPlane();

} // namespace LabReference
