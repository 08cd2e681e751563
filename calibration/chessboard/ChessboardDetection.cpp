/*
 * Finds chessboards in an 8-bit image and hands back their corners. detectChessboardPoints checks
 * the image, converts it to grey and calls findChessboards. That runs the corner finder, lets a
 * BoardAssembler grow boards and keep those of the pattern size, then orders them by the distance
 * of their first corner from (0, 0). The StopCheck is asked before any work, by the finder and the
 * assembler, and again after a failure to tell a stop apart from a failed search. The remaining
 * functions allocate and free per-board point arrays and draw corners onto an image.
 */
#include "ChessboardDetection.h"

#include "BoardAssembler.h"
#include "CornerDetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

constexpr float kScoreThreshold = 0.01f; // least corner score
constexpr float kEnergyWeight = 0.6f;    // weight of the structure term of a board's energy
constexpr int kLargeImage = 1000;        // rows and columns from which numbers use a larger font

} // namespace

// Returns false when any step returns false. When selectChessboards meets a board of another size,
// boards keeps the pattern-size boards appended before it; an offset of (0, 0) leaves the
// positions as found.
bool detectChessboards(const cv::Mat &grey, cv::Size pattern,
                       std::vector<std::vector<cv::Point2f>> &boards, const StopCheck &stop)
{
    CornerDetector detector(grey);
    ChessboardCorners corners;
    if (!detector.findCorners(grey, corners, kScoreThreshold, true, stop))
        return false;
    BoardAssembler assembler;
    std::vector<cv::Mat> found;
    if (!assembler.assembleChessboards(corners, found, kEnergyWeight, stop))
        return false;
    return assembler.selectChessboards(corners, found, pattern, boards, cv::Point(0, 0));
}

// This variant has no stop check and uses the brute-force search. The results of
// findCornersStraight and assembleChessboards are not looked at, so only selectChessboards decides
// the result.
bool detectChessboardsStraight(const cv::Mat &grey, cv::Size pattern,
                               std::vector<std::vector<cv::Point2f>> &boards)
{
    CornerDetector detector(grey);
    ChessboardCorners corners;
    detector.findCornersStraight(grey, corners, kScoreThreshold, true);
    BoardAssembler assembler(BoardAssembler::Search::BruteForce);
    std::vector<cv::Mat> found;
    assembler.assembleChessboards(corners, found, kEnergyWeight);
    return assembler.selectChessboards(corners, found, pattern, boards, cv::Point(0, 0));
}

bool findChessboards(const cv::Mat &grey, cv::Size pattern,
                     std::vector<std::vector<cv::Point2f>> &boards, const StopCheck &stop)
{
    // Boards are sorted only on success; after a failure they stay in selection order.
    const bool ok = detectChessboards(grey, pattern, boards, stop);
    if (ok)
        sortBoardsByOrigin(boards);
    return ok;
}

// status becomes -1 for an unusable image or a failed search, kDetectionStopped for a stop, 0 when
// the board count differs from expectedBoards (the count is printed), and 1 on success. With a
// null status nothing is done. points needs expectedBoards * W * H * 2 doubles.
void detectChessboardPoints(const cv::Mat &image, int W, int H, int expectedBoards, double *points,
                            int *status, const StopCheck &stop)
{
    if (!status)
        return;
    const int channels = image.channels();
    if (image.empty() || image.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) {
        *status = -1;
        return;
    }
    if (stopAsked(stop)) {
        *status = kDetectionStopped;
        return;
    }
    cv::Mat grey;
    // COLOR_BGR2GRAY takes both 3- and 4-channel input, so BGRA images need no separate case.
    if (channels > 1)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else
        grey = image.clone();
    std::vector<std::vector<cv::Point2f>> boards;
    // A stop, asked again here, tells a search it ended from one that found no board.
    if (!findChessboards(grey, cv::Size(W, H), boards, stop)) {
        *status = stopAsked(stop) ? kDetectionStopped : -1;
        return;
    }
    const int m = static_cast<int>(boards.size());
    if (m != expectedBoards) {
        *status = 0;
        std::printf("chessboard number = %d...", m);
        std::fflush(stdout);
        return;
    }
    *status = 1;
    if (!points)
        return;
    // Each board is written column by column: k runs over W on the outside and g over H inside.
    // For W = 3 and H = 2 the source order is 0, 3, 1, 4, 2, 5.
    double *out = points;
    for (const std::vector<cv::Point2f> &board : boards)
        for (int k = 0; k < W; ++k)
            for (int g = 0; g < H; ++g) {
                const cv::Point2f &p = board[std::size_t(k) + std::size_t(W) * g];
                *out++ = p.x;
                *out++ = p.y;
            }
}

// A stable sort keeps equal values in input order, so {2, 1, 2} gives {1, 0, 2}.
std::vector<std::int64_t> argsortByValue(const std::vector<double> &values)
{
    std::vector<std::int64_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return values[a] < values[b]; });
    return order;
}

void sortBoardsByOrigin(std::vector<std::vector<cv::Point2f>> &boards)
{
    std::vector<double> distance;
    for (const std::vector<cv::Point2f> &board : boards) {
        // An empty board counts as distance 0 and therefore sorts first.
        const cv::Point2f first = board.empty() ? cv::Point2f(0, 0) : board.front();
        distance.push_back(std::sqrt(first.x * first.x + first.y * first.y));
    }
    std::vector<std::vector<cv::Point2f>> sorted;
    sorted.reserve(boards.size());
    // Boards are moved, not copied, into the new order, and the swap then puts them back into the
    // caller's vector.
    for (std::int64_t i : argsortByValue(distance))
        sorted.push_back(std::move(boards[i]));
    boards.swap(sorted);
}

// Each board gets 2n doubles for (x, y) image points and 3n doubles for object points. Release
// them with freeBoardPointArrays, passing the same boardCount.
void allocBoardPointArrays(double ***imagePoints, double ***objectPoints, int boardCount, int n)
{
    *imagePoints = new double *[boardCount];
    *objectPoints = new double *[boardCount];
    for (int b = 0; b < boardCount; ++b) {
        (*imagePoints)[b] = new double[std::size_t(2) * n];
        (*objectPoints)[b] = new double[std::size_t(3) * n];
    }
}

void freeBoardPointArrays(double **imagePoints, double **objectPoints, int boardCount)
{
    for (int b = 0; b < boardCount; ++b) {
        delete[] imagePoints[b];
        delete[] objectPoints[b];
    }
    delete[] imagePoints;
    delete[] objectPoints;
}

void drawDetectedBoards(unsigned char *bgr, int width, int height, int W, int H, int boardCount,
                        const double *points, int found)
{
    // The Mat wraps bgr without copying, so drawing writes into the caller's buffer, which must
    // hold width * height * 3 bytes.
    cv::Mat image(height, width, CV_8UC3, bgr);
    const std::size_t n = std::size_t(W) * H;
    for (int b = 0; b < boardCount; ++b) {
        std::vector<cv::Point2f> corners(n);
        for (std::size_t i = 0; i < n; ++i) {
            // points holds boardCount blocks of W * H (x, y) pairs; board b starts at element 2 *
            // b * n.
            const double *p = points + 2 * (b * n + i);
            corners[i] = cv::Point2f(static_cast<float>(p[0]), static_cast<float>(p[1]));
        }
        plotChessboardCorners(image, cv::Size(W, H), corners, found != 0);
    }
}

void plotChessboardCorners(cv::InputOutputArray image, cv::Size pattern, cv::InputArray corners,
                           bool found)
{
    if (corners.empty())
        return;
    cv::Mat points = corners.getMat();
    // checkVector returns -1 unless the data is a continuous array of 2-channel floats, and the
    // assert rejects that case.
    const int nelems = points.checkVector(2, CV_32F, true);
    CV_Assert(nelems >= 0);
    cv::Mat target = image.getMat();
    plotChessboardCornerstmp(target, pattern, points.ptr<cv::Point2f>(), nelems, found);
}

void plotChessboardCornerstmp(cv::Mat &image, cv::Size pattern, const cv::Point2f *corners,
                              int count, int found)
{
    const int channels = image.channels();
    if (channels != 1 && channels != 3 && channels != 4)
        CV_Error(cv::Error::StsUnsupportedFormat, "Number of channels must be 1, 3 or 4");
    // Colours are given for 8-bit images and scaled to the depth. Red 255 becomes 65280 for 16-bit
    // images and 1.0 for float images.
    double scale;
    switch (image.depth()) {
    case CV_8U: scale = 1; break;
    case CV_16U: scale = 256; break;
    case CV_32F: scale = 1.0 / 255; break;
    default:
        CV_Error(cv::Error::StsUnsupportedFormat,
                 "Only 8-bit, 16-bit or floating-point 32-bit images are supported");
    }
    const cv::Scalar colour = channels == 1 ? cv::Scalar::all(200 * scale)
                                            : cv::Scalar(0, 0, 255) * scale;
    // Anti-aliased lines are used only for 8-bit images with 1 or 3 channels.
    const int lineType = image.depth() == CV_8U && (channels == 1 || channels == 3) ? cv::LINE_AA
                                                                                   : cv::LINE_8;
    // The duplex font is chosen only when both rows and columns reach kLargeImage.
    const int font = image.rows < kLargeImage || image.cols < kLargeImage ? cv::FONT_HERSHEY_PLAIN
                                                                          : cv::FONT_HERSHEY_DUPLEX;
    const int H = pattern.height;
    const auto pixel = [&](int i) {
        return cv::Point(cvRound(corners[i].x), cvRound(corners[i].y));
    };
    for (int i = 0; i < count; ++i) {
        const cv::Point p = pixel(i);
        if (found) {
            // Corners are linked in runs of H. With H = 2, corner 1 joins 0; corner 2 joins only
            // 0, through i - H. The H > 0 test avoids a modulo by zero.
            if (H > 0 && i % H != 0)
                cv::line(image, pixel(i - 1), p, colour, 2, lineType);
            if (H > 0 && i >= H)
                cv::line(image, pixel(i - H), p, colour, 2, lineType);
        }
        // Every corner gets a 5-pixel cross and a circle of radius 3; its index is drawn only when
        // found is set.
        cv::line(image, p + cv::Point(-2, -2), p + cv::Point(2, 2), colour, 1, lineType);
        cv::line(image, p + cv::Point(-2, 2), p + cv::Point(2, -2), colour, 1, lineType);
        cv::circle(image, p, 3, colour, 1, lineType);
        if (found) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", i);
            cv::putText(image, text, p, font, 0.5, colour, 1, cv::LINE_8);
        }
    }
}
