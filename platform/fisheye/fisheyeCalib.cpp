/*
 * Fits the fisheye camera model to views of a board with OpenCV's fisheye calibration. It returns
 * the model's nine values through plain pointers for C callers. Every input is checked before
 * anything is copied, and any exception becomes return code 3.
 */
#include "fisheyeCalib.h"

#include <opencv2/calib3d.hpp>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr int kMaxSide = 16384;       // pixels
constexpr int kMaxIterations = 100;

// False at the first NaN or infinity among count values; count is long long, so 3 n cannot
// overflow an int.
bool finiteAll(const double *values, long long count)
{
    for (long long i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

} // namespace

extern "C" int fisheyeCalib_c(int width, int height, double **imagePoints, double **objectPoints,
                              int boardCount, int n, double *o1, double *o2, double *o3,
                              double *o4, double *o5, double *o6, double *o7, double *o8,
                              double *o9)
{
    try {
        if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || boardCount < 1
            || n < 4 || !imagePoints || !objectPoints)
            return 1;
        // All nine outputs are checked before anything is written, so a failure leaves every one
        // untouched.
        double *outputs[9] = {o1, o2, o3, o4, o5, o6, o7, o8, o9};
        for (double *o : outputs)
            if (!o)
                return 1;
        std::vector<std::vector<cv::Point3d>> object(boardCount);
        std::vector<std::vector<cv::Point2d>> image(boardCount);
        for (int b = 0; b < boardCount; ++b) {
            const double *ip = imagePoints[b], *op = objectPoints[b];
            // Each board needs 2 n image values, read as x, y pairs, and 3 n object values, read
            // as x, y, z triples; for n = 4 that is 8 and 12 doubles.
            if (!ip || !op || !finiteAll(ip, 2LL * n) || !finiteAll(op, 3LL * n))
                return 1;
            for (int i = 0; i < n; ++i) {
                image[b].emplace_back(ip[2 * i], ip[2 * i + 1]);
                object[b].emplace_back(op[3 * i], op[3 * i + 1], op[3 * i + 2]);
            }
        }
        cv::Matx33d K;
        cv::Vec4d D;
        std::vector<cv::Vec3d> rotations, translations;
        // CALIB_FIX_SKEW keeps the skew at zero, which is why the ninth value is written as 0.
        // CALIB_CHECK_COND lets OpenCV reject ill-conditioned views by throwing, which is caught
        // below as 3.
        const int flags = cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC | cv::fisheye::CALIB_CHECK_COND
            | cv::fisheye::CALIB_FIX_SKEW;
        cv::fisheye::calibrate(object, image, cv::Size(width, height), K, D, rotations, translations,
                               flags,
                               cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS,
                                                kMaxIterations, DBL_EPSILON));
        // K holds fx and fy on its diagonal and cx and cy in its last column; they are reordered
        // into the order FisheyeModel takes.
        const double model[9] = {K(0, 2), K(1, 2), D[0], D[1], D[2], D[3], K(0, 0), K(1, 1), 0.0};
        // A fit with a non-finite value or a focal length that is not positive returns 2 and
        // writes nothing.
        if (!finiteAll(model, 9) || !(model[6] > 0) || !(model[7] > 0))
            return 2;
        for (int k = 0; k < 9; ++k)
            *outputs[k] = model[k];
        return 0;
    } catch (...) {
        return 3;
    }
}
