#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// A chessboard photographed in perspective, rendered with known corner positions.
struct BoardScene
{
    cv::Size imageSize{1920, 1080};
    cv::Size inner{11, 8};             // inner corners per line, lines
    // Image positions of the outer corners of the squares: top-left, top-right,
    // bottom-right, bottom-left (the board's top-left square is dark).
    std::vector<cv::Point2f> quad;
    int supersample = 4;               // samples per pixel side
    double blurSigma = 1.0;            // pixels
    double noiseSigma = 3.0;           // grey levels
    std::uint64_t seed = 1;
    double dark = 30, light = 225, background = 120; // grey levels
};

struct RenderedBoard
{
    cv::Mat image;                      // 8-bit grey
    std::vector<cv::Point2f> corners;   // inner corners, line by line from the top-left
};

// A quad for a board seen slightly from the side, filling about `fill` of the image.
std::vector<cv::Point2f> tiltedQuad(cv::Size imageSize, cv::Size inner, double fill, double tilt,
                                    cv::Point2f centre = cv::Point2f(-1, -1));
// Draws one or more boards (later ones over earlier ones) into one image.
RenderedBoard renderBoard(const BoardScene &scene);
cv::Mat renderBoards(const std::vector<BoardScene> &scenes,
                     std::vector<std::vector<cv::Point2f>> *corners);
// Mean and 95th percentile of the distances between matching points.
void pointErrors(const std::vector<cv::Point2f> &found, const std::vector<cv::Point2f> &truth,
                 double &mean, double &p95);
