/*
 * Finds chessboard corner candidates in an image and keeps those whose score is above a threshold.
 * The image is made grey, blurred and stretched to [0, 1]. A likelihood map from six corner
 * templates (axis-aligned and diagonal edge pairs at radii 4, 8 and 12) is thinned by block
 * non-maximum suppression into integer candidates. Optional refinement estimates each candidate's
 * two edge directions from a gradient-angle histogram and moves it to the subpixel point that best
 * fits the gradients along those edges; scoring multiplies an edge-band correlation by a template
 * contrast and keeps the best over radii. The members candidates, candidateV1 and candidateV2 stay
 * index-aligned: suppression appends to all three and the later stages read and write them by
 * index, so suppression must run first, and the fast path does this per candidate in parallel on
 * small gradient patches while checking stop.
 */
#include "CornerDetector.h"

#include "ParallelFor.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The template edge pairs are (0, pi/2), axis-aligned edges, and (pi/4, -pi/4), diagonal edges.
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;
constexpr int kBlurSize = 9;                 // pixels
constexpr double kBlurSigma = 1.5;           // pixels
// Blocks step by n + 1 = 4 pixels, and a block maximum must also beat every pixel up to 3 pixels
// beyond its block.
constexpr int kNmsBlock = 3;                 // block of (n + 1)^2 pixels
constexpr float kNmsThreshold = 0.025f;      // least likelihood of a candidate
constexpr int kNmsMargin = 5;                // pixels kept clear at the border
constexpr float kRefineRadius = 10.0f;       // pixels around a candidate
constexpr float kMinGradient = 0.1f;         // gradients weaker than this are ignored
// 0.25 is the cosine of about 75.5 degrees, so a gradient counts as crossing an edge when it lies
// within about 14.5 degrees of that edge's normal.
constexpr float kOrthogonal = 0.25f;         // |cos| below this: gradient across an edge
constexpr float kEdgeDistance = 3.0f;        // pixels from an edge line
constexpr float kSingular = 0.0001f;         // least singular value of the position system
constexpr float kMaxJump = 4.0f;             // pixels a refinement may move a candidate
constexpr int kHistogramBins = 32;
constexpr float kBinWidth = 0.09817477f;     // pi / 32
constexpr float kFlatHistogram = 0.0001f;
// 0.3 radians is just over three bins of width pi / 32 (3 x 0.0982 = 0.295), so the two strongest
// modes must lie at least four bins apart, counted around the circle.
constexpr float kMinEdgeSeparation = 0.3f;   // radians between the two edges
constexpr float kEdgeBand = 1.5f;            // pixels: edge band of the window score

float dot(cv::Point2f a, cv::Point2f b) { return a.x * b.x + a.y * b.y; }
float length(cv::Point2f a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// Edge directions are stored as two-entry float vectors; this reads the first two entries as a
// point.
cv::Point2f direction(const std::vector<float> &v) { return {v[0], v[1]}; }

// Folds gradient angles from [0, 2 pi) into [0, pi].
void foldAngles(cv::Mat &angle)
{
    for (int r = 0; r < angle.rows; ++r) {
        float *a = angle.ptr<float>(r);
        for (int c = 0; c < angle.cols; ++c) {
            // Opposite gradients, whose angles differ by pi, end on the same value because edge
            // orientation has no sign; a value equal to pi is left as is.
            if (a[c] < 0)
                a[c] = static_cast<float>(a[c] + CV_PI);
            else if (a[c] > CV_PI)
                a[c] = static_cast<float>(a[c] - CV_PI);
        }
    }
}

// Gradient maps of a rectangle of the image, equal to the same rectangle of the
// whole-image maps: computed from the rectangle and a one-pixel frame, zero outside.
struct GradientPatch
{
    cv::Mat du, dv, angle, weight;
};

// The one-pixel frame feeds the 3x3 kernel at the rectangle's border. Frame pixels outside the
// image stay zero, as the whole-image convolution also reads zeros there, so the core matches the
// whole-image maps exactly.
GradientPatch gradientPatch(const cv::Mat &image, cv::Rect rect)
{
    cv::Mat source = cv::Mat::zeros(rect.height + 2, rect.width + 2, CV_32F);
    const cv::Rect framed(rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2);
    const cv::Rect inside = framed & cv::Rect(0, 0, image.cols, image.rows);
    image(inside).copyTo(source(inside - framed.tl()));
    cv::Mat du, dv, angle, weight;
    computeImageGradients(source, du, dv, angle, weight);
    const cv::Rect core(1, 1, rect.width, rect.height);
    // The returned maps are views into the framed maps, whose shared data they keep alive.
    return {du(core), dv(core), angle(core), weight(core)};
}

} // namespace

// Gaussian weights over a square of side 2 radius + 1, by distance from the centre, with sigma =
// radius / 2 in integer division: radius 4 gives sigma 2, radius 12 gives 6. The constant factor
// does not matter, because buildCornerTemplate rescales each quadrant to sum 1.
cv::Mat cornerTemplateWeights(int radius)
{
    const int size = 2 * radius + 1;
    const float sigma = static_cast<float>(radius / 2);
    cv::Mat weights(size, size, CV_32F);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const float dx = static_cast<float>(i - radius);
            const float dy = static_cast<float>(j - radius);
            const float d = std::sqrt(dx * dx + dy * dy);
            weights.at<float>(j, i) = std::exp(-d * d / (2 * sigma * sigma))
                / (std::sqrt(2 * static_cast<float>(CV_PI)) * sigma);
        }
    }
    return weights;
}

CornerTemplate buildCornerTemplate(float angle1, float angle2, int radius)
{
    return buildCornerTemplate(angle1, angle2, radius, cornerTemplateWeights(radius));
}

CornerTemplate buildCornerTemplate(float angle1, float angle2, int radius, const cv::Mat &weights)
{
    const int size = 2 * radius + 1;
    CornerTemplate t{cv::Mat::zeros(size, size, CV_32F), cv::Mat::zeros(size, size, CV_32F),
                     cv::Mat::zeros(size, size, CV_32F), cv::Mat::zeros(size, size, CV_32F)};
    const float c1 = std::cos(angle1), sn1 = std::sin(angle1);
    const float c2 = std::cos(angle2), sn2 = std::sin(angle2);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const float dx = static_cast<float>(i - radius);
            const float dy = static_cast<float>(j - radius);
            // s1 and s2 are the signed distances of the pixel from the lines through the centre at
            // angle1 and angle2. With angles 0 and pi/2, s1 = dy and s2 = -dx, so Kmm takes pixels
            // up-right of the centre, Kpp down-left, Kmp up-left and Kpm down-right: each pair
            // faces itself across the corner.
            const float s1 = c1 * dy - sn1 * dx;
            const float s2 = c2 * dy - sn2 * dx;
            const float w = weights.at<float>(j, i);
            // Pixels within 0.1 of either line, the centre among them, go to no kernel.
            if (s1 <= -0.1f && s2 <= -0.1f)
                t.Kmm.at<float>(j, i) = w;
            else if (s1 >= 0.1f && s2 >= 0.1f)
                t.Kpp.at<float>(j, i) = w;
            else if (s1 <= -0.1f && s2 >= 0.1f)
                t.Kmp.at<float>(j, i) = w;
            else if (s1 >= 0.1f && s2 <= -0.1f)
                t.Kpm.at<float>(j, i) = w;
        }
    }
    // Each quadrant is scaled to sum 1, so its dot product with an image window is that quadrant's
    // weighted mean intensity.
    for (cv::Mat *k : {&t.Kmm, &t.Kpp, &t.Kmp, &t.Kpm}) {
        const double sum = cv::sum(*k)[0];
        for (float &v : cv::Mat_<float>(*k))
            v = static_cast<float>(v / sum);
    }
    return t;
}

cv::Mat conv2Same(const cv::Mat &image, const cv::Mat &kernel)
{
    // filter2D correlates, so flipping the kernel makes this a true convolution, with pixels
    // outside the image read as zero and output of the input's size and depth.
    cv::Mat flipped;
    cv::flip(kernel, flipped, -1);
    // The anchor cols - cols / 2 - 1 is the centre for odd sizes (3 gives 1, 25 gives 12) and the
    // pixel before the centre for even ones.
    const cv::Point anchor(kernel.cols - kernel.cols / 2 - 1, kernel.rows - kernel.rows / 2 - 1);
    cv::Mat result;
    cv::filter2D(image, result, image.depth(), flipped, anchor, 0, cv::BORDER_CONSTANT);
    return result;
}

void elementwiseMax(const cv::Mat &a, const cv::Mat &b, cv::Mat &out) { cv::max(a, b, out); }
void elementwiseMin(const cv::Mat &a, const cv::Mat &b, cv::Mat &out) { cv::min(a, b, out); }

// For each of six templates, the four quadrant means are compared with their average m. A pixel
// scores the smaller of the margins by which one opposing pair lies above m and the other below
// it. L keeps the maximum over both pairings and all templates; because L starts at zero, no pixel
// is negative.
cv::Mat cornerLikelihoodStraight(const cv::Mat &image)
{
    const float angles[6][2] = {{0, kHalfPi}, {kQuarterPi, -kQuarterPi}, {0, kHalfPi},
                                {kQuarterPi, -kQuarterPi}, {0, kHalfPi}, {kQuarterPi, -kQuarterPi}};
    const int radii[3] = {4, 8, 12};
    cv::Mat L = cv::Mat::zeros(image.size(), CV_32F);
    cv::Mat m(image.size(), CV_32F), a(image.size(), CV_32F), b(image.size(), CV_32F);
    cv::Mat c(image.size(), CV_32F);
    for (int t = 0; t < 6; ++t) {
        // t / 2 chooses the radius: templates 0 and 1 use 4, 2 and 3 use 8, and 4 and 5 use 12,
        // each radius with one axis-aligned and one diagonal pair.
        const CornerTemplate k = buildCornerTemplate(angles[t][0], angles[t][1], radii[t / 2]);
        const cv::Mat rmm = conv2Same(image, k.Kmm), rpp = conv2Same(image, k.Kpp);
        const cv::Mat rmp = conv2Same(image, k.Kmp), rpm = conv2Same(image, k.Kpm);
        m = (rmm + rpp + rmp + rpm) / 4;
        // c1: one diagonal pair above the mean, the other below
        elementwiseMin(rmm - m, rpp - m, a);
        elementwiseMin(m - rmp, m - rpm, b);
        elementwiseMin(a, b, c);
        elementwiseMax(L, c, L);
        // c2: the reverse
        elementwiseMin(m - rmm, m - rpp, a);
        elementwiseMin(rmp - m, rpm - m, b);
        elementwiseMin(a, b, c);
        elementwiseMax(L, c, L);
    }
    return L;
}

void computeImageGradients(const cv::Mat &image, cv::Mat &du, cv::Mat &dv, cv::Mat &angle,
                           cv::Mat &weight)
{
    // conv2Same flips kx, so du at a pixel is the left column of its 3x3 neighbourhood minus the
    // right column. dv, from the transpose, is the row above minus the row below. weight is the
    // magnitude and angle the direction in radians.
    const cv::Mat kx = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
    du = conv2Same(image, kx);
    dv = conv2Same(image, kx.t());
    cv::cartToPolar(du, dv, weight, angle, false);
    foldAngles(angle);
}

// The image argument is not read. The six angle pairs and three radii match those of
// cornerLikelihoodStraight, and scoring uses templateRadii.
CornerDetector::CornerDetector(const cv::Mat &)
    : templateAngles{{0.0f, kHalfPi}, {kQuarterPi, -kQuarterPi}, {0.0f, kHalfPi},
                     {kQuarterPi, -kQuarterPi}, {0.0f, kHalfPi}, {kQuarterPi, -kQuarterPi}},
      templateRadii{4, 8, 12}
{
}

// Three-channel input is read as BGR and turned grey; other input is copied, so the in-place blur
// leaves the caller's image unchanged. The blurred grey is stretched to floats from 0 to 1 by its
// own minimum and maximum. An empty Mat is returned when stop answers true after the conversion or
// after the blur.
cv::Mat CornerDetector::normalisedImage(const cv::Mat &image, const StopCheck &stop)
{
    cv::Mat grey;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else
        grey = image.clone();
    if (stopAsked(stop))
        return cv::Mat();
    cv::GaussianBlur(grey, grey, cv::Size(kBlurSize, kBlurSize), kBlurSigma, kBlurSigma);
    if (stopAsked(stop))
        return cv::Mat();
    cv::Mat normalised;
    cv::normalize(grey, normalised, 0, 1, cv::NORM_MINMAX, CV_32F);
    return normalised;
}

// Runs every stage over the whole image with no stop checks. It refines from whole-image gradient
// maps, scores with scoreCorners, and appends the corners above tau.
void CornerDetector::findCornersStraight(const cv::Mat &input, ChessboardCorners &corners,
                                         float tau, bool refine)
{
    const cv::Mat image = normalisedImage(input);
    const cv::Mat L = cornerLikelihoodStraight(image);
    nonMaximumSuppression(L, candidates, kNmsBlock, kNmsThreshold, kNmsMargin);
    cv::Mat du, dv, angle, weight;
    computeImageGradients(image, du, dv, angle, weight);
    if (refine) {
        refineCorners(candidates, du, dv, angle, weight, kRefineRadius);
        // A candidate whose first direction has a zero x component, as failed refinement leaves
        // it, is moved to (0, 0). There every scoring window fails the border test, so it scores 0
        // and is dropped for any tau of 0 or more.
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (candidateV1[i][0] == 0)
                candidates[i] = cv::Point2f(0, 0);
    }
    finish(scoreCorners(image, angle, weight, candidates, templateRadii), corners, tau);
}

// Same stages as findCornersStraight, with stop checked before and between them and refinement and
// scoring run in parallel on per-candidate gradient patches. A stop returns false before finish,
// leaving corners untouched, though candidates may already have been appended.
bool CornerDetector::findCorners(const cv::Mat &input, ChessboardCorners &corners, float tau,
                                 bool refine, const StopCheck &stop)
{
    if (stopAsked(stop))
        return false;
    const cv::Mat image = normalisedImage(input, stop);
    if (stopAsked(stop))
        return false;
    const cv::Mat L = cornerLikelihood(image, kNmsThreshold, stop);
    // A likelihood map of another size than the image also ends the search with false.
    if (L.size() != image.size() || stopAsked(stop))
        return false;
    if (!nonMaximumSuppression(L, candidates, kNmsBlock, kNmsThreshold, kNmsMargin, stop))
        return false;
    if (refine) {
        if (!refineCornersFast(image, kRefineRadius, stop))
            return false;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (candidateV1[i][0] == 0)
                candidates[i] = cv::Point2f(0, 0);
    }
    std::vector<float> scores;
    if (!scoreCornersFast(image, templateRadii, scores, stop))
        return false;
    finish(scores, corners, tau);
    return true;
}

// Appends, in candidate order, each candidate whose score is above tau; a NaN score fails the
// test. Only entries added by this call are then oriented: v1 is flipped so that x + y >= 0, and
// v2 so that its dot product with v1 is not positive. For example, v1 = (-0.6, -0.8) becomes (0.6,
// 0.8); v2 = (0.8, 0.6) then has dot 0.96 with it and becomes (-0.8, -0.6).
void CornerDetector::finish(const std::vector<float> &scores, ChessboardCorners &corners,
                            float tau)
{
    const std::size_t first = corners.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!(scores[i] > tau))
            continue;
        corners.p.push_back(candidates[i]);
        corners.v1.push_back(direction(candidateV1[i]));
        corners.v2.push_back(direction(candidateV2[i]));
        corners.score.push_back(scores[i]);
    }
    for (std::size_t k = first; k < corners.size(); ++k) {
        cv::Point2f &v1 = corners.v1[k];
        cv::Point2f &v2 = corners.v2[k];
        if (v1.x + v1.y < 0)
            v1 = -v1;
        if (v1.x * v2.x + v1.y * v2.y > 0)
            v2 = -v2;
    }
}

// Scans blocks of (n + 1) x (n + 1) pixels, stepping by n + 1 from n + margin, and takes each
// block's first strictly largest value. That value is kept when it reaches tau and no pixel
// outside the block within n of it is larger. Kept points are integer positions appended to out,
// with zero directions appended alongside so the direction lists stay index-aligned. Example with
// W = 20, n = 3 and margin = 5: the only block column starts at 8, since 12 passes W - n - margin
// - 1 = 11.
bool CornerDetector::nonMaximumSuppression(const cv::Mat &L, std::vector<cv::Point2f> &out,
                                           int n, float tau, int margin, const StopCheck &stop)
{
    // An empty map yields no candidates and returns true, unlike a stop.
    if (L.empty()) {
        std::printf("The imput mat is empty!\n");
        std::fflush(stdout);
        return true;
    }
    const int W = L.cols, H = L.rows;
    // An image too narrow for one block yields no candidates. A too-short image needs no check,
    // because its row loop never runs.
    if (n + margin > W - n - margin - 1)
        return true;
    for (int i = n + margin; i <= W - n - margin - 1; i += n + 1) {
        if (stopAsked(stop))
            return false;
        for (int j = n + margin; j <= H - n - margin - 1; j += n + 1) {
            int mi = i, mj = j;
            float v = L.at<float>(j, i);
            for (int i2 = i; i2 <= i + n; ++i2)
                for (int j2 = j; j2 <= j + n; ++j2)
                    if (L.at<float>(j2, i2) > v) {
                        v = L.at<float>(j2, i2);
                        mi = i2;
                        mj = j2;
                    }
            if (v < tau)
                continue;
            bool suppressed = false;
            // The neighbourhood is clipped only at the right and bottom. At the left and top, mi -
            // n >= margin already holds, since mi >= i >= n + margin.
            const int lastColumn = std::min(mi + n, W - margin - 1);
            const int lastRow = std::min(mj + n, H - margin - 1);
            for (int i2 = mi - n; i2 <= lastColumn && !suppressed; ++i2)
                for (int j2 = mj - n; j2 <= lastRow; ++j2)
                    if ((i2 < i || i2 > i + n || j2 < j || j2 > j + n) && L.at<float>(j2, i2) > v) {
                        suppressed = true;
                        break;
                    }
            if (suppressed)
                continue;
            out.emplace_back(static_cast<float>(mi), static_cast<float>(mj));
            candidateV1.push_back({0.0f, 0.0f});
            candidateV2.push_back({0.0f, 0.0f});
        }
    }
    return true;
}

// Each window spans radius pixels around the truncated candidate, clipped at column 0 and ending
// before column W - 1; rows are clipped the same way. With radius 10 and W = 640, x = 5 gets
// columns 0 to 15, and x = 630 gets columns 620 to 638. The gradient windows are views of the
// whole-image maps.
void CornerDetector::refineCorners(std::vector<cv::Point2f> &cands, const cv::Mat &du,
                                   const cv::Mat &dv, const cv::Mat &angle,
                                   const cv::Mat &weight, float radius)
{
    const int W = du.cols, H = du.rows;
    for (std::size_t i = 0; i < cands.size(); ++i) {
        const int cu = static_cast<int>(cands[i].x), cv_ = static_cast<int>(cands[i].y);
        const int x0 = static_cast<int>(std::max(cu - radius, 0.0f));
        const int y0 = static_cast<int>(std::max(cv_ - radius, 0.0f));
        const int width = static_cast<int>(std::min(cu + radius + 1, static_cast<float>(W - 1)) - x0);
        const int height = static_cast<int>(std::min(cv_ + radius + 1, static_cast<float>(H - 1)) - y0);
        if (width <= 0 || height <= 0 || x0 >= W || y0 >= H)
            continue;
        const cv::Rect window(x0, y0, width, height);
        refineCandidate(i, du(window), dv(window), angle(window), weight(window), window.tl());
    }
}

// Uses the same windows as refineCorners, but each gradient patch is computed from the normalised
// image alone, with the same values. Each loop body writes only index i of candidates, candidateV1
// and candidateV2, and no vector changes size during the loop. findCorners ends with false when
// this returns false.
bool CornerDetector::refineCornersFast(const cv::Mat &image, float radius, const StopCheck &stop)
{
    const int W = image.cols, H = image.rows;
    return parallelFor(candidates.size(), [&](std::size_t i) {
        const int cu = static_cast<int>(candidates[i].x), cv_ = static_cast<int>(candidates[i].y);
        const int x0 = static_cast<int>(std::max(cu - radius, 0.0f));
        const int y0 = static_cast<int>(std::max(cv_ - radius, 0.0f));
        const int width = static_cast<int>(std::min(cu + radius + 1, static_cast<float>(W - 1)) - x0);
        const int height = static_cast<int>(std::min(cv_ + radius + 1, static_cast<float>(H - 1)) - y0);
        if (width <= 0 || height <= 0 || x0 >= W || y0 >= H)
            return;
        const cv::Rect window(x0, y0, width, height);
        const GradientPatch g = gradientPatch(image, window);
        refineCandidate(i, g.du, g.dv, g.angle, g.weight, window.tl());
    }, stop);
}

// Refines candidate i from gradient windows whose top-left pixel is origin.
void CornerDetector::refineCandidate(std::size_t i, const cv::Mat &du, const cv::Mat &dv,
                                     const cv::Mat &angle, const cv::Mat &weight,
                                     cv::Point origin)
{
    // The integer position is read before any move, so all offsets below are measured from the
    // same pixel.
    const int cu = static_cast<int>(candidates[i].x), cv_ = static_cast<int>(candidates[i].y);
    // Without two well-separated histogram modes, the directions stay as they were (zero as
    // appended by suppression) and refinement stops here.
    estimateEdgeOrientations(angle, weight, static_cast<int>(i));
    cv::Point2f v1 = direction(candidateV1[i]), v2 = direction(candidateV2[i]);
    if ((v1.x == 0 && v1.y == 0) || (v2.x == 0 && v2.y == 0))
        return;

    // Edge directions: the gradients across each edge, by their outer products.
    float a1[4] = {0, 0, 0, 0}, a2[4] = {0, 0, 0, 0};
    // Each edge's structure tensor sums the outer products of the gradients nearly perpendicular
    // to that edge's histogram direction, so stronger gradients weigh more.
    for (int x = 0; x < du.cols; ++x) {
        for (int y = 0; y < du.rows; ++y) {
            const cv::Point2f g(du.at<float>(y, x), dv.at<float>(y, x));
            const float n = length(g);
            if (n < kMinGradient)
                continue;
            const cv::Point2f o = g / n;
            if (std::fabs(dot(o, v1)) < kOrthogonal) {
                a1[0] += g.x * g.x; a1[1] += g.x * g.y; a1[2] += g.y * g.x; a1[3] += g.y * g.y;
            }
            if (std::fabs(dot(o, v2)) < kOrthogonal) {
                a2[0] += g.x * g.x; a2[1] += g.x * g.y; a2[2] += g.y * g.x; a2[3] += g.y * g.y;
            }
        }
    }
    // cv::eigen of a symmetric matrix gives eigenvalues in descending order and eigenvectors as
    // rows, so row 1 belongs to the smaller eigenvalue. That is the direction in which the
    // selected gradients vary least, along the edge; finish later sets its sign.
    auto minorAxis = [](const float *a) {
        const cv::Mat m = (cv::Mat_<float>(2, 2) << a[0], a[1], a[2], a[3]);
        cv::Mat values, vectors;
        cv::eigen(m, values, vectors);
        return std::vector<float>{-vectors.at<float>(1, 0), -vectors.at<float>(1, 1)};
    };
    candidateV1[i] = minorAxis(a1);
    candidateV2[i] = minorAxis(a2);
    v1 = direction(candidateV1[i]);
    v2 = direction(candidateV2[i]);

    // Position: the point that best fits the gradients along both edges.
    float G[4] = {0, 0, 0, 0}, b[2] = {0, 0};
    // A pixel qualifies when it lies within kEdgeDistance of an edge line through the integer
    // position and its gradient crosses that edge. It adds g gT to G and g gT p to b. Solving G q
    // = b gives the q that minimises the sum of (gT (q - p))^2, the point nearest every selected
    // local edge line.
    for (int x = 0; x < du.cols; ++x) {
        for (int y = 0; y < du.rows; ++y) {
            const cv::Point2f g(du.at<float>(y, x), dv.at<float>(y, x));
            const float n = length(g);
            if (n < kMinGradient)
                continue;
            const int px = origin.x + x, py = origin.y + y;
            if (px == cu && py == cv_)
                continue;
            const cv::Point2f o = g / n;
            const cv::Point2f w(static_cast<float>(px - cu), static_cast<float>(py - cv_));
            const float d1 = length(w - dot(w, v1) * v1);
            const float d2 = length(w - dot(w, v2) * v2);
            if ((d1 < kEdgeDistance && std::fabs(dot(o, v1)) < kOrthogonal)
                || (d2 < kEdgeDistance && std::fabs(dot(o, v2)) < kOrthogonal)) {
                const float m00 = g.x * g.x, m01 = g.x * g.y, m11 = g.y * g.y;
                G[0] += m00; G[1] += m01; G[2] += m01; G[3] += m11;
                b[0] += m00 * px + m01 * py;
                b[1] += m01 * px + m11 * py;
            }
        }
    }
    const cv::Mat Gm = (cv::Mat_<float>(2, 2) << G[0], G[1], G[2], G[3]);
    const cv::Mat bm = (cv::Mat_<float>(2, 1) << b[0], b[1]);
    cv::Mat singular;
    cv::SVD::compute(Gm, singular, cv::SVD::NO_UV);
    // Both singular values must exceed kSingular. With no selected gradients, or all of them
    // parallel, G is singular, and the directions are cleared instead of moving the candidate.
    int rank = 0;
    for (int k = 0; k < singular.rows; ++k)
        rank += std::fabs(singular.at<float>(k)) > kSingular;
    if (rank != 2) {
        candidateV1[i] = {0.0f, 0.0f};
        candidateV2[i] = {0.0f, 0.0f};
        return;
    }
    const cv::Mat q = Gm.inv(cv::DECOMP_LU) * bm;
    const cv::Point2f moved(q.at<float>(0), q.at<float>(1));
    // A solution 4 or more pixels from the integer position is rejected in the same way.
    if (length(moved - cv::Point2f(static_cast<float>(cu), static_cast<float>(cv_))) >= kMaxJump) {
        candidateV1[i] = {0.0f, 0.0f};
        candidateV2[i] = {0.0f, 0.0f};
        return;
    }
    // Only here does a candidate get a subpixel position; its directions remain the tensor ones.
    candidates[i] = moved;
}

void CornerDetector::estimateEdgeOrientations(const cv::Mat &angle, const cv::Mat &weight,
                                              int index)
{
    std::vector<float> histogram(kHistogramBins, 0.0f);
    for (int x = 0; x < angle.cols; ++x) {
        for (int y = 0; y < angle.rows; ++y) {
            // Adding pi / 2 to the folded gradient angle, and wrapping into [0, pi], gives the
            // orientation of the edge through the pixel.
            float a = static_cast<float>(angle.at<float>(y, x) + CV_PI / 2);
            if (a > CV_PI)
                a = static_cast<float>(a - CV_PI);
            // An angle of exactly pi would fall in bin 32, so it is clamped into the last bin, 31.
            // Each bin collects gradient magnitudes.
            const int bin = std::clamp(static_cast<int>(std::floor(a / kBinWidth)), 0,
                                       kHistogramBins - 1);
            histogram[bin] += weight.at<float>(y, x);
        }
    }
    std::vector<float> smoothed(histogram.size());
    const std::vector<HistogramMode> modes = findHistogramModes(histogram, smoothed, 1.0f);
    if (modes.size() < 2)
        return;
    // The two strongest modes give the edge directions, taken at the lower bound of their bins.
    float a1 = modes[0].bin * kBinWidth, a2 = modes[1].bin * kBinWidth;
    if (a1 > a2)
        std::swap(a1, a2);
    // This is the separation of two orientations on the half circle. Bins 2 and 30 give 0.196 and
    // 2.945, and min(2.749, 0.393) = 0.393 > 0.3, so they are accepted; bins three apart (0.295)
    // are rejected.
    const float delta = std::min(a2 - a1, a1 - a2 + static_cast<float>(CV_PI));
    if (delta <= kMinEdgeSeparation)
        return;
    candidateV1[index] = {std::cos(a1), std::sin(a1)};
    candidateV2[index] = {std::cos(a2), std::sin(a2)};
}

// Smooths the circular histogram with Gaussian taps j = -k .. k, where k = round(2 sigma) gives
// five taps for sigma 1; the taps are not rescaled to sum 1. It then climbs from every bin to a
// local peak, wrapping around the ends. Each distinct peak bin is one mode, and modes come back by
// descending smoothed value, equal values in the order first reached.
std::vector<HistogramMode> CornerDetector::findHistogramModes(std::vector<float> h,
                                                              std::vector<float> &smoothed,
                                                              float sigma)
{
    std::vector<HistogramMode> modes;
    const int N = static_cast<int>(h.size());
    if (N == 0)
        return modes;
    smoothed.assign(h.size(), 0.0f);
    const int k = static_cast<int>(std::lround(2 * sigma));
    const auto wrap = [N](int i) { return ((i % N) + N) % N; };
    for (int i = 0; i < N; ++i) {
        float sum = 0;
        for (int j = -k; j <= k; ++j) {
            const float phi = std::exp(-static_cast<float>(j * j) / (2 * sigma * sigma))
                / (std::sqrt(2 * static_cast<float>(CV_PI)) * sigma);
            sum += h[wrap(i + j)] * phi;
        }
        smoothed[i] = sum;
    }
    // A histogram whose smoothed bins all lie within kFlatHistogram of the first yields no modes.
    // An all-equal histogram, on which the climb below would never stop, is among these.
    bool flat = true;
    for (int i = 0; i < N && flat; ++i)
        flat = std::fabs(smoothed[i] - smoothed[0]) <= kFlatHistogram;
    if (flat)
        return modes;
    for (int j = 0; j < N; ++j) {
        int e = j;
        for (;;) {
            const float h0 = smoothed[e], h1 = smoothed[wrap(e + 1)], h2 = smoothed[wrap(e - 1)];
            // A right neighbour at least as high as the bin and its left neighbour wins, so the
            // climb moves right along a plateau. The left neighbour must be strictly higher than
            // both.
            if (h1 >= h0 && h1 >= h2)
                e = wrap(e + 1);
            else if (h2 > h0 && h2 > h1)
                e = wrap(e - 1);
            else
                break;
        }
        const bool known = std::any_of(modes.begin(), modes.end(),
                                       [e](const HistogramMode &m) { return m.bin == e; });
        if (!known)
            modes.push_back({smoothed[e], e});
    }
    std::stable_sort(modes.begin(), modes.end(), histogramModeGreater);
    return modes;
}

// A strict comparison, as stable_sort requires: equal values compare false both ways and keep
// their order.
bool CornerDetector::histogramModeGreater(const HistogramMode &a, const HistogramMode &b)
{
    return a.value > b.value;
}

std::vector<float> CornerDetector::scoreCorners(const cv::Mat &image, const cv::Mat &,
                                                const cv::Mat &weight,
                                                const std::vector<cv::Point2f> &cands,
                                                std::vector<int> radii)
{
    const int W = image.cols, H = image.rows;
    std::vector<float> scores(cands.size(), 0.0f);
    for (std::size_t i = 0; i < cands.size(); ++i) {
        // Adding 0.5 before truncating rounds the non-negative coordinates to the nearest pixel.
        const int u = static_cast<int>(cands[i].x + 0.5f), v = static_cast<int>(cands[i].y + 0.5f);
        const std::vector<cv::Point2f> directions{direction(candidateV1[i]), direction(candidateV2[i])};
        float best = 0;
        for (std::size_t k = 0; k < radii.size(); ++k) {
            const int r = radii[k];
            float partial = 0;
            // Radius r needs r < u <= W - r - 1; for radius 12 in a 640-pixel-wide image, that is
            // 13 <= u <= 627. Windows that do not fit score 0.
            if (u > r && u <= W - r - 1 && v > r && v <= H - r - 1) {
                const cv::Rect window(u - r, v - r, 2 * r + 1, 2 * r + 1);
                partial = scoreCornerWindow(image(window).clone(), weight(window).clone(), directions);
            }
            // The first radius sets best even when it scores 0. Later radii can only raise it,
            // since no window scores below 0.
            best = k == 0 ? partial : std::max(best, partial);
        }
        scores[i] = best;
    }
    return scores;
}

namespace {

// The score is the product of two factors, each raised to 0 when negative or NaN. sg correlates
// the standardised gradient magnitudes with a standardised filter that is +1 within kEdgeBand of
// either edge line through the centre and -1 elsewhere. si is the likelihood's contrast, with the
// template turned to v1 and v2. templateWeights must be cornerTemplateWeights(c), a square of the
// window's size.
float scoreWindow(const cv::Mat &image, const cv::Mat &weight, cv::Point2f v1, cv::Point2f v2,
                  const cv::Mat &templateWeights)
{
    // Windows are squares of odd side 2 r + 1, so c = r is the centre pixel and the template
    // radius.
    const int c = image.cols / 2;
    cv::Mat filter(image.size(), CV_32F, cv::Scalar(-1));
    for (int j = 0; j < filter.rows; ++j) {
        for (int i = 0; i < filter.cols; ++i) {
            const cv::Point2f p(static_cast<float>(i - c), static_cast<float>(j - c));
            if (length(p - dot(p, v1) * v1) <= kEdgeBand || length(p - dot(p, v2) * v2) <= kEdgeBand)
                filter.at<float>(j, i) = 1;
        }
    }
    cv::Scalar weightMean, weightDev, filterMean, filterDev;
    cv::meanStdDev(weight, weightMean, weightDev);
    cv::meanStdDev(filter, filterMean, filterDev);
    cv::Mat w = (weight - weightMean[0]) / weightDev[0];
    cv::Mat f = (filter - filterMean[0]) / filterDev[0];
    const double n = static_cast<double>(weight.total());
    float sg = static_cast<float>(w.dot(f) / (n - 1));
    if (!(sg >= 0))
        sg = 0;
    const CornerTemplate k = buildCornerTemplate(std::atan2(v1.y, v1.x), std::atan2(v2.y, v2.x), c,
                                                 templateWeights);
    const float a1 = static_cast<float>(k.Kmm.dot(image));
    const float a2 = static_cast<float>(k.Kpp.dot(image));
    const float b1 = static_cast<float>(k.Kmp.dot(image));
    const float b2 = static_cast<float>(k.Kpm.dot(image));
    const float m = (a1 + a2 + b1 + b2) / 4;
    // s1 wants the Kmm/Kpp pair brighter than the mean and the Kmp/Kpm pair darker, and s2 the
    // reverse. Taking the larger lets either colouring of the squares score.
    const float s1 = std::min(std::min(a1 - m, a2 - m), std::min(m - b1, m - b2));
    const float s2 = std::min(std::min(b1 - m, b2 - m), std::min(m - a1, m - a2));
    float si = std::max(s1, s2);
    if (!(si > 0))
        si = 0;
    return si * sg;
}

} // namespace

// Builds the template weights for this window's radius on every call; scoreCornersFast builds one
// set per radius instead.
float CornerDetector::scoreCornerWindow(const cv::Mat &image, const cv::Mat &weight,
                                        const std::vector<cv::Point2f> &directions)
{
    return scoreWindow(image, weight, directions[0], directions[1],
                       cornerTemplateWeights(image.cols / 2));
}

// Chooses windows as scoreCorners does, but computes one gradient patch per candidate, for the
// largest radius whose window fits, and takes every smaller window as its centred part. With radii
// 4, 8, 12 and u = 10, radius 12 fails (10 > 12 is false), so reach is 8. The outer square then
// covers columns 2 to 18, and the radius-4 window is its local columns 4 to 12, image columns 6 to
// 14.
bool CornerDetector::scoreCornersFast(const cv::Mat &image, const std::vector<int> &radii,
                                      std::vector<float> &scores, const StopCheck &stop)
{
    const int W = image.cols, H = image.rows;
    std::vector<cv::Mat> templateWeights;
    int largest = 0;
    for (int r : radii) {
        // templateWeights[k] belongs to radii[k], built once so that the parallel body does not
        // rebuild them.
        templateWeights.push_back(cornerTemplateWeights(r));
        largest = std::max(largest, r);
    }
    scores.assign(candidates.size(), 0.0f);
    // Each iteration writes only scores[i], which assign sized beforehand.
    return parallelFor(candidates.size(), [&](std::size_t i) {
        const int u = static_cast<int>(candidates[i].x + 0.5f);
        const int v = static_cast<int>(candidates[i].y + 0.5f);
        const cv::Point2f v1 = direction(candidateV1[i]), v2 = direction(candidateV2[i]);
        if (v1.x == 0 && v1.y == 0 && v2.x == 0 && v2.y == 0)
            return; // no edges: every window scores 0
        const auto fits = [&](int r) { return u > r && u <= W - r - 1 && v > r && v <= H - r - 1; };
        int reach = 0;
        for (int r : radii)
            if (fits(r))
                reach = std::max(reach, r);
        // When no window fits, reach stays 0 and the candidate keeps score 0.
        if (reach == 0)
            return;
        const cv::Rect outer(u - reach, v - reach, 2 * reach + 1, 2 * reach + 1);
        const GradientPatch g = gradientPatch(image, outer);
        float best = 0;
        for (std::size_t k = 0; k < radii.size(); ++k) {
            const int r = radii[k];
            float partial = 0;
            if (fits(r)) {
                const cv::Rect inner(reach - r, reach - r, 2 * r + 1, 2 * r + 1);
                partial = scoreWindow(image(inner + outer.tl()), g.weight(inner), v1, v2,
                                      templateWeights[k]);
            }
            best = k == 0 ? partial : std::max(best, partial);
        }
        scores[i] = best;
    }, stop);
}
