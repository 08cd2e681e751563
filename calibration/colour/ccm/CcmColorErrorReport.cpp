// The a*b* colour-error report: reference discs, camera squares, their links
// and labels, a legend and four lines of statistics on the plot background.

#include "CcmCalibrator.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

namespace {

// Plot origin: index 0 is a* (or b*) = -80, ten pixels per unit.
constexpr int kPlotOffset = 80;
constexpr int kPixelsPerUnit = 10;
constexpr int kMaxA = 99;
constexpr int kMaxB = 119;

const cv::Scalar kGrey(0.4, 0.4, 0.4);
const cv::Scalar kBlack(0.0, 0.0, 0.0);
constexpr int kFont = cv::FONT_HERSHEY_DUPLEX;
constexpr double kFontScale = 1.0;

void drawText(cv::Mat &image, const std::string &text, cv::Point origin)
{
    cv::putText(image, text, origin, kFont, kFontScale, kBlack, 1, cv::LINE_AA);
}

void drawTriangle(cv::Mat &image, cv::Point top, cv::Point left, cv::Point right)
{
    const std::vector<std::vector<cv::Point>> triangle = {{top, left, right}};
    cv::polylines(image, triangle, true, kBlack, 1, cv::LINE_AA);
}

std::string format(const char *pattern, double a, double b)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

} // namespace

// The range test comes before the cast, so a NaN (every comparison false) or a huge value never
// reaches static_cast<int>. Truncation goes toward zero: -3.9 becomes -3 and gives index 77.
// Anything outside the range returns -1, which the caller multiplies into x = -10 or y =
// kPlotHeight + 10, just outside the left or bottom edge.
int CcmCalibrator::plotIndex(float value, int maxValue)
{
    // Truncation toward zero; values beyond the int range are outside anyway.
    if (!(value > -1e6f && value < 1e6f))
        return -1;
    const int t = static_cast<int>(value);
    return (t >= -kPlotOffset && t <= maxValue) ? t + kPlotOffset : -1;
}

// snprintf cuts a line at the buffer size. The float statistics are widened to double for the
// varargs, and "%%" prints a literal percent sign.
std::array<std::string, 4> CcmCalibrator::colorErrorReportLines() const
{
    char saturation[96];
    std::snprintf(saturation, sizeof saturation, "Mean camera chroma(saturation) = %.1f%%",
                  static_cast<double>(measuredSaturation));
    return {saturation,
            format("Color errors:  C*ab chroma corr:mean=%.2f;max=%.1f", chromaErrorCorrMean,
                   chromaErrorCorrMax),
            format("C*ab uncorr: mean=%.2f;max=%.1f", chromaErrorMean, chromaErrorMax),
            format("E*ab: mean=%.2f;max=%.1f", colorErrorMean, colorErrorMax)};
}

void CcmCalibrator::writeColorErrorReport()
{
    // Each report starts from a clean plane, also when a light is fitted twice.
    if (colorErrorImage.type() != CV_32FC3 || colorErrorImage.cols != kPlotWidth
        || colorErrorImage.rows != kPlotHeight)
        makeAbBackground(colorErrorImage);
    cv::Mat &image = colorErrorImage;
    // Clearing first keeps texts from an earlier report from piling up in colorErrorTexts.
    colorErrorTexts.clear();
    // Every label drawn through put is also recorded with statistics false, so it can be drawn
    // again over the shown report.
    const auto put = [&](const std::string &text, cv::Point origin) {
        drawText(image, text, origin);
        colorErrorTexts.push_back({text, origin, false});
    };
    for (int i = 0; i < kPatchCount; ++i) {
        // The y axis is inverted so b* grows upwards: b* = 0 gives index 80, which is 800 pixels
        // above the bottom.
        const cv::Point reference(kPixelsPerUnit * plotIndex(referenceA.at<float>(i), kMaxA),
                                  kPlotHeight - kPixelsPerUnit
                                                    * plotIndex(referenceB.at<float>(i), kMaxB));
        const cv::Point camera(kPixelsPerUnit * plotIndex(correctedA.at<float>(i), kMaxA),
                               kPlotHeight - kPixelsPerUnit
                                                 * plotIndex(correctedB.at<float>(i), kMaxB));
        const float *ideal = idealRgb.ptr<float>(i);
        // idealRgb is read as R, G, B on 0..255 and reversed into the plane's B, G, R order on
        // 0..1.
        const cv::Scalar fill(ideal[2] / 255.0, ideal[1] / 255.0, ideal[0] / 255.0);

        // The grey shape is drawn first and the fill on top of it, which leaves a grey outline
        // around both the disc and the square.
        cv::circle(image, reference, 11, kGrey, 3, cv::LINE_AA);
        cv::circle(image, reference, 10, fill, cv::FILLED, cv::LINE_AA);
        cv::rectangle(image, cv::Rect(camera.x - 9, camera.y - 9, 17, 17), kGrey, 3,
                      cv::LINE_AA);
        cv::rectangle(image, cv::Rect(camera.x - 8, camera.y - 8, 15, 15), fill, cv::FILLED,
                      cv::LINE_AA);
        // The link is drawn after both markers and covers them. Its number is placed at the
        // integer midpoint of the link.
        cv::line(image, reference, camera, fill, 5, cv::LINE_AA);
        put(std::to_string(i + 1), cv::Point((camera.x + reference.x) / 2, (camera.y + reference.y) / 2));
    }

    const std::array<std::string, 4> lines = colorErrorReportLines();
    cv::rectangle(image, cv::Rect(140, 90, 20, 20), kGrey, cv::FILLED, cv::LINE_AA);
    put("camera", cv::Point(170, 105));
    cv::circle(image, cv::Point(150, 150), 11, kGrey, cv::FILLED, cv::LINE_AA);
    put("idea", cv::Point(170, 160));
    // The statistics go to fixed pixel positions, and the triangles drawn beside them serve as the
    // Δ signs on the image.
    drawText(image, lines[0], cv::Point(1050, 50));
    drawTriangle(image, cv::Point(1105, 80), cv::Point(1095, 100), cv::Point(1115, 100));
    drawText(image, lines[1], cv::Point(880, 100));
    drawTriangle(image, cv::Point(1165, 130), cv::Point(1155, 150), cv::Point(1175, 150));
    drawText(image, lines[2], cv::Point(1180, 150));
    drawTriangle(image, cv::Point(1285, 180), cv::Point(1275, 200), cv::Point(1295, 200));
    drawText(image, lines[3], cv::Point(1300, 200));
    // As read: the first triangle stands in the gap after "Color errors:", the others
    // before their lines.
    const std::string delta = "\u0394";
    // In the recorded copy of the first statistics line, the two-space gap becomes ": Δ". If the
    // gap is not found, the line is kept unchanged.
    std::string errors = lines[1];
    const std::size_t gap = errors.find(":  ");
    if (gap != std::string::npos)
        errors.replace(gap, 3, ": " + delta);
    colorErrorTexts.push_back({lines[0], cv::Point(1050, 50), true});
    colorErrorTexts.push_back({errors, cv::Point(880, 100), true});
    // These recorded lines start at their triangle's x rather than at the drawn text's x, because
    // they carry the Δ as a leading character.
    colorErrorTexts.push_back({delta + lines[2], cv::Point(1155, 150), true});
    colorErrorTexts.push_back({delta + lines[3], cv::Point(1275, 200), true});

    // The float plane becomes 8-bit in place; values outside 0..1 saturate to 0 or 255.
    image.convertTo(image, CV_8UC3, 255.0);
}
