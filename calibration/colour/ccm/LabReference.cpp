/*
 * Converts a 24-patch reference between sRGB on 0..255, CIE L*a*b* and HSV, reads and writes its
 * L*a*b* text form, and draws the a*b* plane the patches sit on. fromRgb and fromLab each build a
 * whole Forms from one form, and patchFromLab and patchLab do the same for a single patch through
 * a one-pixel image. Import runs textTokens first and then labFromTokens, which checks the count
 * and finiteness before it accepts anything. labText writes the text that textTokens reads back.
 */
#include "LabReference.h"

#include "MeshGrid.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace LabReference {

namespace {

// The sRGB transfer curve (IEC 61966-2-1), undone.
float srgbToLinear(float c)
{
    // The input is clamped to 0..1 before the curve, so values outside that range convert as black
    // or white.
    const double v = std::min(std::max(double(c), 0.0), 1.0);
    return float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

cv::Mat onePixel(const cv::Vec3f &v)
{
    return cv::Mat(1, 1, CV_32FC3, cv::Scalar(v[0], v[1], v[2]));
}

} // namespace

cv::Mat rgbToLab(const cv::Mat &rgb01)
{
    cv::Mat linear;
    rgb01.convertTo(linear, CV_32F);
    // The curve is applied in place on the float copy, which assumes three channels per pixel
    // because of the Vec3f access.
    linear.forEach<cv::Vec3f>([](cv::Vec3f &p, const int *) {
        for (int c = 0; c < 3; ++c)
            p[c] = srgbToLinear(p[c]);
    });
    cv::Mat lab;
    cv::cvtColor(linear, lab, cv::COLOR_LRGB2Lab);
    return lab;
}

cv::Mat labToRgb(const cv::Mat &lab)
{
    cv::Mat rgb;
    cv::cvtColor(lab, rgb, cv::COLOR_Lab2RGB);
    return rgb;
}

cv::Mat rgbToHsv(const cv::Mat &rgb)
{
    cv::Mat hsv;
    cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
    return hsv;
}

cv::Mat roundedColours(const cv::Mat &rgb255)
{
    cv::Mat bytes, out;
    rgb255.convertTo(bytes, CV_8UC3);
    bytes.convertTo(out, CV_32FC3);
    return out;
}

Forms fromRgb(const cv::Mat &rgb255)
{
    Forms f;
    f.rgb = rgb255.clone();
    const cv::Mat unit = rgb255 / 255.0;
    f.lab = rgbToLab(unit);
    f.hsv = rgbToHsv(unit);
    return f;
}

Forms fromLab(const cv::Mat &lab)
{
    Forms f;
    f.lab = lab.clone();
    // The colours pass through an 8-bit conversion, which rounds and saturates them to 0..255, and
    // hsv is then taken from these rounded 0..255 colours.
    f.rgb = roundedColours(labToRgb(lab) * 255.0);
    f.hsv = rgbToHsv(f.rgb);
    return f;
}

void patchFromLab(const cv::Vec3f &lab, cv::Vec3f &rgb, cv::Vec3f &hsv)
{
    const cv::Mat c = labToRgb(onePixel(lab));
    const cv::Vec3f unit = c.at<cv::Vec3f>(0, 0);
    for (int i = 0; i < 3; ++i)
        rgb[i] = float(cvRound(255.0f * unit[i]));
    hsv = rgbToHsv(c).at<cv::Vec3f>(0, 0);
}

cv::Vec3f patchLab(const cv::Vec3f &rgb255)
{
    return rgbToLab(onePixel(rgb255 / 255.0f)).at<cv::Vec3f>(0, 0);
}

QStringList textTokens(const QString &text)
{
    QStringList tokens;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString simple = line.simplified();
        if (simple.isEmpty())
            continue;
        // simplified() has already turned every blank or tab run into one space, so splitting on a
        // space yields exactly the numbers.
        tokens += simple.split(QLatin1Char(' '));
    }
    return tokens;
}

bool labFromTokens(const QStringList &tokens, cv::Mat &lab)
{
    // The count is checked before any parsing, and lab is assigned only after all 24 patches pass,
    // so a failure leaves the caller's matrix as it was.
    if (tokens.size() != kTextNumberCount)
        return false;
    cv::Mat out(kPatchCount, 1, CV_32FC3);
    for (int i = 0; i < kPatchCount; ++i) {
        const cv::Vec3f v(tokens.at(3 * i).toFloat(), tokens.at(3 * i + 1).toFloat(), tokens.at(3 * i + 2).toFloat());
        // toFloat() reads "nan" and "inf" as such and a value beyond the float range as infinite
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            return false;
        out.at<cv::Vec3f>(i, 0) = v;
    }
    lab = out;
    return true;
}

QByteArray labText(const cv::Mat &lab)
{
    QByteArray out;
    // Any shape holding kPatchCount three-channel values becomes one row per patch. Each patch is
    // preceded by "\n\n", so the output begins with two empty lines, and textTokens skips those on
    // import.
    const cv::Mat patches = lab.reshape(3, int(lab.total()));
    for (int i = 0; i < patches.rows; ++i) {
        const cv::Vec3f v = patches.at<cv::Vec3f>(i, 0);
        out += "\n\n";
        out += QString::asprintf("%.3f\t%.3f\t%.3f", double(v[0]), double(v[1]), double(v[2])).toLatin1();
    }
    return out;
}

cv::Mat abPlane()
{
    cv::Mat a, b;
    meshGrid(cv::Range(kPlaneMinA, kPlaneMaxA), cv::Range(kPlaneMinB, kPlaneMaxB), 1.0f, a, b);
    const cv::Mat lightness(a.size(), CV_32F, cv::Scalar(kPlaneLightness));
    cv::Mat lab, bgr;
    cv::merge(std::vector<cv::Mat>{lightness, a, b}, lab);
    cv::cvtColor(lab, bgr, cv::COLOR_Lab2BGR);
    // The vertical flip puts the highest b* in row 0, so b* grows upwards as on the report plot.
    cv::flip(bgr, bgr, 0);
    return bgr;
}

} // namespace LabReference
