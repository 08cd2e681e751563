#pragma once

#include "ChessboardCorners.h"
#include "StopCheck.h"

#include <opencv2/core.hpp>

#include <utility>
#include <vector>

// The four corner kernels of one template: K-- holds the pixels on the negative side
// of both edge lines, K++ on the positive side of both, K-+ and K+- the mixed ones.
// Each kernel sums to 1.
struct CornerTemplate
{
    cv::Mat Kmm; // K--
    cv::Mat Kpp; // K++
    cv::Mat Kmp; // K-+
    cv::Mat Kpm; // K+-
};

// Builds the four (2 radius + 1)^2 CV_32F kernels for edge lines at angle1 and angle2
// (radians), weighted by a normal density of sigma = radius / 2 (integer division).
CornerTemplate buildCornerTemplate(float angle1, float angle2, int radius);
// The same with the normal-density weights given (cornerTemplateWeights(radius)).
CornerTemplate buildCornerTemplate(float angle1, float angle2, int radius, const cv::Mat &weights);
// The normal-density weight of every pixel of a template of this radius.
cv::Mat cornerTemplateWeights(int radius);

// Two-dimensional convolution, the image-sized central part of the full convolution,
// with pixels outside the image counted as 0. The result has the image's depth.
cv::Mat conv2Same(const cv::Mat &image, const cv::Mat &kernel);

// out = the larger (smaller) of a and b, elementwise; out is already allocated.
void elementwiseMax(const cv::Mat &a, const cv::Mat &b, cv::Mat &out);
void elementwiseMin(const cv::Mat &a, const cv::Mat &b, cv::Mat &out);

// The corner likelihood of a normalised CV_32F image: the largest response of the six
// corner templates. The straight form filters the whole image with every kernel; the
// fast form skips where no likelihood can reach minLikelihood and sets 0 there, and
// asks stop before each tile: stopped, it gives an empty matrix.
cv::Mat cornerLikelihoodStraight(const cv::Mat &image);
cv::Mat cornerLikelihood(const cv::Mat &image, float minLikelihood, const StopCheck &stop = {});

// du, dv: the image convolved with [-1 0 1] (3 rows) and its transpose; weight and
// angle their magnitude and direction, the angle folded into [0, pi].
void computeImageGradients(const cv::Mat &image, cv::Mat &du, cv::Mat &dv, cv::Mat &angle,
                           cv::Mat &weight);

// One peak of the smoothed edge-angle histogram.
struct HistogramMode
{
    float value = 0; // smoothed height at the peak
    int bin = 0;     // 0 .. 31
};

// Finds the corners of chessboards in one image. One detector serves one image.
class CornerDetector
{
public:
    explicit CornerDetector(const cv::Mat &image);

    // Appends the corners of the image whose score exceeds tau. refine turns on the
    // sub-pixel refinement and the edge directions, without which nothing scores. stop
    // is asked between the stages and within each of them: once it answers true the
    // search ends, nothing is appended and the result is false. True when it ran to its end.
    bool findCorners(const cv::Mat &image, ChessboardCorners &corners, float tau, bool refine,
                     const StopCheck &stop = {});
    // The same result by the plain reading of every step: whole-image filters and
    // gradient maps. Kept to check the fast form against.
    void findCornersStraight(const cv::Mat &image, ChessboardCorners &corners, float tau,
                             bool refine);

    // Appends the local maxima of the likelihood of at least tau, one per block of
    // (n + 1)^2 pixels, block columns left to right, each top to bottom. stop is asked
    // before each column of blocks: stopped, the result is false (the candidates of the
    // columns done are appended).
    bool nonMaximumSuppression(const cv::Mat &likelihood, std::vector<cv::Point2f> &candidates,
                               int n, float tau, int margin, const StopCheck &stop = {});

    // Sub-pixel positions and edge directions of the candidates, from whole-image
    // gradient maps.
    void refineCorners(std::vector<cv::Point2f> &candidates, const cv::Mat &du,
                       const cv::Mat &dv, const cv::Mat &angle, const cv::Mat &weight,
                       float radius);
    // The two strongest edge directions of one candidate's window.
    void estimateEdgeOrientations(const cv::Mat &angle, const cv::Mat &weight, int index);
    static std::vector<HistogramMode> findHistogramModes(std::vector<float> histogram,
                                                         std::vector<float> &smoothed,
                                                         float sigma);
    static bool histogramModeGreater(const HistogramMode &a, const HistogramMode &b);

    // One score per candidate, the best of the windows of the given radii.
    std::vector<float> scoreCorners(const cv::Mat &image, const cv::Mat &angle,
                                    const cv::Mat &weight,
                                    const std::vector<cv::Point2f> &candidates,
                                    std::vector<int> radii);
    static float scoreCornerWindow(const cv::Mat &image, const cv::Mat &weight,
                                   const std::vector<cv::Point2f> &directions);

    std::vector<std::pair<float, float>> templateAngles;
    std::vector<int> templateRadii;
    std::vector<cv::Point2f> candidates;
    std::vector<std::vector<float>> candidateV1;
    std::vector<std::vector<float>> candidateV2;

private:
    // Normalised image of findCorners' steps 1 to 3; stop is asked between them (stopped:
    // an empty matrix).
    static cv::Mat normalisedImage(const cv::Mat &image, const StopCheck &stop = {});
    void refineCandidate(std::size_t i, const cv::Mat &du, const cv::Mat &dv,
                         const cv::Mat &angle, const cv::Mat &weight, cv::Point origin);
    // False when stop ended them before every candidate was done.
    bool refineCornersFast(const cv::Mat &image, float radius, const StopCheck &stop);
    bool scoreCornersFast(const cv::Mat &image, const std::vector<int> &radii, std::vector<float> &scores,
                          const StopCheck &stop);
    void finish(const std::vector<float> &scores, ChessboardCorners &corners, float tau);
};
