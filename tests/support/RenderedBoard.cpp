/*
 * Renders synthetic chessboard photos whose inner-corner positions are known exactly, and scores
 * found corners against them. tiltedQuad picks where a board's outer corners fall in the image.
 * renderBoards draws each scene onto one shared floating-point canvas, then blurs, adds noise and
 * converts to 8-bit once. Each corner's truth comes from the same homography that drew its board.
 */
#include "RenderedBoard.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

std::vector<cv::Point2f> tiltedQuad(cv::Size size, cv::Size inner, double fill, double tilt,
                                    cv::Point2f centre)
{
    if (centre.x < 0)
        centre = cv::Point2f(size.width / 2.0f, size.height / 2.0f);
    const double squaresX = inner.width + 1, squaresY = inner.height + 1;
    // The board (inner + 1 squares per side) fits the image, then is scaled by fill; e.g.
    // 1920x1080 with inner 11x8 gives 12x9 squares, min(160, 120) = 120, and fill 0.5 gives 60, so
    // w = 360 and h = 270.
    const double square = fill * std::min(size.width / squaresX, size.height / squaresY);
    const double w = square * squaresX / 2, h = square * squaresY / 2;
    // The right side is nearer the camera by `tilt`, the top slightly wider.
    return {centre + cv::Point2f(float(-w * (1 - tilt / 2)), float(-h * (1 - tilt / 2) - 0.03 * h)),
            centre + cv::Point2f(float(w * (1 + tilt / 3)), float(-h * (1 + tilt / 2))),
            centre + cv::Point2f(float(w * (1 + tilt / 2)), float(h * (1 + tilt / 2))),
            centre + cv::Point2f(float(-w * (1 - tilt / 3)), float(h * (1 - tilt / 2) + 0.02 * h))};
}

namespace {

// Grey level of board position (u, v) in square units, or -1 off the sheet.
double boardValue(const BoardScene &s, double u, double v)
{
    const double W = s.inner.width + 1, H = s.inner.height + 1;
    // The sheet extends 0.6 square beyond the squares; outside it -1 leaves the canvas untouched,
    // so background or an earlier board shows through.
    if (u < -0.6 || v < -0.6 || u > W + 0.6 || v > H + 0.6)
        return -1;
    if (u < 0 || v < 0 || u >= W || v >= H)
        return s.light; // white margin of the sheet
    // Square (0, 0) has even parity and is dark, as the header's quad comment requires.
    const int parity = (static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) & 1;
    return parity == 0 ? s.dark : s.light;
}

void draw(const BoardScene &s, cv::Mat &canvas, std::vector<cv::Point2f> &corners)
{
    const double W = s.inner.width + 1, H = s.inner.height + 1;
    const std::vector<cv::Point2f> unit = {{0, 0}, {float(W), 0}, {float(W), float(H)}, {0, float(H)}};
    // Maps board square units onto the quad; its inverse takes each image sample back to the
    // board.
    const cv::Matx33d toImage = cv::getPerspectiveTransform(unit, s.quad);
    const cv::Matx33d toBoard = toImage.inv();
    const int n = s.supersample;
    for (int y = 0; y < canvas.rows; ++y) {
        double *row = canvas.ptr<double>(y);
        for (int x = 0; x < canvas.cols; ++x) {
            double sum = 0;
            int hits = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    // Samples sit at subpixel centres around the pixel centre; with n = 4 the
                    // offsets run from -0.375 to 0.375.
                    const double px = x + (i + 0.5) / n - 0.5, py = y + (j + 0.5) / n - 0.5;
                    const double w = toBoard(2, 0) * px + toBoard(2, 1) * py + toBoard(2, 2);
                    const double u = (toBoard(0, 0) * px + toBoard(0, 1) * py + toBoard(0, 2)) / w;
                    const double v = (toBoard(1, 0) * px + toBoard(1, 1) * py + toBoard(1, 2)) / w;
                    const double value = boardValue(s, u, v);
                    if (value >= 0) {
                        sum += value;
                        ++hits;
                    }
                }
            if (hits > 0)
                row[x] = (sum + (n * n - hits) * row[x]) / (n * n);
        }
    }
    std::vector<cv::Point2f> board;
    // Inner corners are the integer board points 1..W-1 by 1..H-1, taken line by line from the
    // top-left.
    for (int g = 1; g <= s.inner.height; ++g)
        for (int k = 1; k <= s.inner.width; ++k)
            board.emplace_back(float(k), float(g));
    cv::perspectiveTransform(board, corners, toImage);
}

} // namespace

cv::Mat renderBoards(const std::vector<BoardScene> &scenes,
                     std::vector<std::vector<cv::Point2f>> *corners)
{
    // Uses front(), so scenes must hold at least one; size, background, blur, noise and seed come
    // from the first scene only.
    const BoardScene &first = scenes.front();
    cv::Mat canvas(first.imageSize, CV_64F, cv::Scalar(first.background));
    for (const BoardScene &s : scenes) {
        std::vector<cv::Point2f> truth;
        draw(s, canvas, truth);
        if (corners)
            corners->push_back(truth);
    }
    // Blur and noise come after all boards are drawn and do not move the recorded corners; the
    // fixed seed makes the noise repeatable.
    if (first.blurSigma > 0)
        cv::GaussianBlur(canvas, canvas, cv::Size(0, 0), first.blurSigma);
    if (first.noiseSigma > 0) {
        cv::Mat noise(canvas.size(), CV_64F);
        cv::RNG rng(first.seed);
        rng.fill(noise, cv::RNG::NORMAL, 0, first.noiseSigma);
        canvas += noise;
    }
    cv::Mat image;
    // Values outside 0..255 saturate when converted.
    canvas.convertTo(image, CV_8U);
    return image;
}

RenderedBoard renderBoard(const BoardScene &scene)
{
    std::vector<std::vector<cv::Point2f>> corners;
    RenderedBoard out;
    out.image = renderBoards({scene}, &corners);
    out.corners = corners.front();
    return out;
}

void pointErrors(const std::vector<cv::Point2f> &found, const std::vector<cv::Point2f> &truth,
                 double &mean, double &p95)
{
    std::vector<double> d;
    // Points are paired by index, only up to the shorter list.
    for (std::size_t i = 0; i < std::min(found.size(), truth.size()); ++i)
        d.push_back(cv::norm(found[i] - truth[i]));
    mean = p95 = 0;
    if (d.empty())
        return;
    for (double e : d)
        mean += e;
    mean /= d.size();
    std::sort(d.begin(), d.end());
    // Index ceil(0.95 n) - 1; e.g. 88 points give ceil(83.6) = 84, so index 83.
    p95 = d[std::min(d.size() - 1, static_cast<std::size_t>(std::ceil(0.95 * d.size())) - 1)];
}
