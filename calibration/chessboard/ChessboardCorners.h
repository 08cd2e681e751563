#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The chessboard corners found in one image: four parallel lists, entry k of each
// describing corner k, in the order in which the corner finder met them.
struct ChessboardCorners
{
    std::vector<cv::Point2f> p;  // position in pixels; pixel (c, r) has its centre at (c, r)
    std::vector<cv::Point2f> v1; // first edge direction, unit, oriented so that x + y >= 0
    std::vector<cv::Point2f> v2; // second edge direction, unit, v1 . v2 <= 0
    std::vector<float> score;    // corner score, above the threshold the finder was given

    std::size_t size() const { return p.size(); }
};
