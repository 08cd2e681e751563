/*
 * Runs one flat-field raw through lens-shading calibration and turns its corrected preview into an
 * 8-bit display image. calibrateLscRaw checks the options and the raw, removes the black level,
 * splits and smooths the Bayer planes, and lets LscCalibrator compute the tables and sector sizes.
 * It then corrects the stretched raw with those tables, demosaics it and measures the centre white
 * balance. Everything is gathered in a local result that reaches *result only when every step
 * succeeds; lscBalancedDisplayImage later applies that result's gains to its preview.
 */
#include "LscRawCalibration.h"

#include "LscGainMap.h"
#include "RawInput.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace {
// The median filter runs this many times over the planes, each pass on the previous pass's output.
constexpr int kMedianPasses = 2;
// Filter codes of LscRawParams::filter; any value other than kFilterMedian takes the Gaussian
// branch.
constexpr int kFilterGaussian = 0;
constexpr int kFilterMedian = 1;
} // namespace

bool calibrateLscRaw(const cv::Mat &raw, const LscRawParams &params, LscRawResult *result, QString *error)
{
    // Stores the message only when an error string was given and always yields false, so each
    // check can simply return it.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // The size check runs before the match check, so a small raw reports the size message even if
    // it is also mistyped.
    if (params.width < Lsc::kMinRawSide || params.height < Lsc::kMinRawSide)
        return fail(QStringLiteral("->ERROR(LSC): The raw size is too small for lens shading!"));
    if ((params.width & 1) || (params.height & 1) || params.bayerPattern < 0 || params.bayerPattern > 3
        || params.bitDepth < 1 || params.bitDepth > 16 || raw.type() != CV_16UC1 || raw.rows != params.height
        || raw.cols != params.width)
        return fail(QStringLiteral("->ERROR(LSC): The raw does not match the raw options!"));
    for (int c = 0; c < 4; ++c)
        if (params.blackLevels[c] < 0 || params.blackLevels[c] > RawInput::kMaxBlackLevel)
            return fail(QStringLiteral("->ERROR(LSC): The black level is abnormal!"));

    cv::Mat stretched;
    // The stretched raw, not the input raw, is what the tables are computed from and what gets
    // corrected later.
    subtractBlackLevelStretch(raw, stretched, params.blackLevels, params.width, params.height, params.bayerPattern);
    cv::Mat planes[4];
    splitBayerPlanes(stretched, planes, params.width, params.height, params.bayerPattern);
    if (params.filter == kFilterMedian) {
        // Input and output are the same array, so each pass filters the planes in place.
        for (int pass = 0; pass < kMedianPasses; ++pass)
            filterBayerPlanes(planes, planes, kFilterMedian);
    } else {
        filterBayerPlanes(planes, planes, kFilterGaussian);
    }

    LscCalibrator calibrator;
    calibrator.init(params.gainLimit, params.width, params.height, params.vignetting);
    // A table computation failure is reported with the same message as a raw that is too small.
    if (!calibrator.computeTables(planes))
        return fail(QStringLiteral("->ERROR(LSC): The raw size is too small for lens shading!"));

    // Filled in a local so that *result stays untouched when the correction below fails.
    LscRawResult out;
    for (int c = 0; c < 4; ++c)
        out.tables.tables[c] = calibrator.tables[c].clone();
    std::copy(calibrator.xSect, calibrator.xSect + Lsc::kSectors, out.xSect);
    std::copy(calibrator.ySect, calibrator.ySect + Lsc::kSectors, out.ySect);
    calibrator.release();

    if (!applyLscToRaw(stretched, &out.corrected, out.tables.tables, out.xSect, out.ySect, params.width,
                       params.height, params.bayerPattern, params.bitDepth))
        return fail(QStringLiteral("->ERROR(LSC): The raw does not match the raw options!"));
    demosaicToBgr(out.corrected, out.preview, params.bayerPattern);
    out.wbGains = computeCenterWbGain(out.preview);
    *result = out;
    return true;
}

QImage lscBalancedDisplayImage(const cv::Mat &bgr16, const cv::Mat &wbGains)
{
    if (bgr16.empty() || bgr16.type() != CV_16UC3 || wbGains.type() != CV_32FC1 || wbGains.total() < 2)
        return QImage();
    QImage image(bgr16.cols, bgr16.rows, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    // Element 0 is G/R and scales red, element 1 is G/B and scales blue; green keeps a gain of 1.
    const float gr = wbGains.at<float>(0, 0);
    const float gb = wbGains.at<float>(0, 1);
    // Each sample times its gain in single precision, rounded to 16 bits, then / 256
    // rounded to 8 bits (halves to even); in one pass, rows in parallel bands.
    const auto to8 = [](float v) {
        // Example: v = 1000.4 gives 1000, then 3.906 rounds to 4; v = 70000 saturates to 65535,
        // whose 255.996 rounds to 256 and saturates to 255.
        return cv::saturate_cast<uchar>(float(cv::saturate_cast<ushort>(v)) * (1.0f / 256.0f));
    };
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    cv::parallel_for_(cv::Range(0, bgr16.rows), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uint16_t *s = bgr16.ptr<uint16_t>(y);
            // Each row is addressed through the image's own stride, since a QImage row may be
            // padded beyond width x 4 bytes.
            auto *d = reinterpret_cast<QRgb *>(bits + y * stride);
            for (int x = 0; x < bgr16.cols; ++x, s += 3)
                d[x] = qRgb(to8(float(s[2]) * gr), to8(float(s[1])), to8(float(s[0]) * gb));
        }
    });
    return image;
}
