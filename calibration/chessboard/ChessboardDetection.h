#pragma once

#include "StopCheck.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Finds the boards of a pattern (W inner corners per line, H lines) in a photograph and
// writes, for every board in order of its first corner's distance from the image
// origin, the 2 W H doubles x, y of its points column by column: for k = 0 .. W-1, for
// g = 0 .. H-1, point k of line g. status: 1 the expected number of boards was found
// and written; 0 another number was found ("chessboard number = %d..." goes to the
// standard output); -1 a board of another size was found, or the image is empty or not
// 8-bit; kDetectionStopped: stop answered true before the search ended. points is
// written only with status 1. stop is asked between the stages of the search and within
// them (StopCheck.h), so that a search of a large photograph ends soon after it is asked to.
constexpr int kDetectionStopped = -2;
void detectChessboardPoints(const cv::Mat &image, int W, int H, int expectedBoards,
                            double *points, int *status, const StopCheck &stop = {});

// Boards of the pattern in a grey image, each as H lines of W points, sorted by origin.
// False also when stop ended the search (boards is then left empty).
bool findChessboards(const cv::Mat &grey, cv::Size pattern,
                     std::vector<std::vector<cv::Point2f>> &boards, const StopCheck &stop = {});
// The same unsorted.
bool detectChessboards(const cv::Mat &grey, cv::Size pattern,
                       std::vector<std::vector<cv::Point2f>> &boards, const StopCheck &stop = {});
// The straight form of detectChessboards: every stage read plainly. For checks.
bool detectChessboardsStraight(const cv::Mat &grey, cv::Size pattern,
                               std::vector<std::vector<cv::Point2f>> &boards);

// Orders the boards by the distance of their first point from the image origin.
void sortBoardsByOrigin(std::vector<std::vector<cv::Point2f>> &boards);
// The indices that order the values ascending; equal values keep their order.
std::vector<std::int64_t> argsortByValue(const std::vector<double> &values);

// Per board an array of 2 n image-point and 3 n object-point doubles.
void allocBoardPointArrays(double ***imagePoints, double ***objectPoints, int boardCount, int n);
void freeBoardPointArrays(double **imagePoints, double **objectPoints, int boardCount);

// Draws every board of the flat point array into 8-bit BGR pixels (width x height).
void drawDetectedBoards(unsigned char *bgr, int width, int height, int W, int H, int boardCount,
                        const double *points, int found);
// Marks one board's corners (2-channel float points); with found also its grid and
// numbers. Raises the OpenCV error "nelems >= 0" for points of another kind.
void plotChessboardCorners(cv::InputOutputArray image, cv::Size pattern, cv::InputArray corners,
                           bool found);
// Marks count corners in an 8-, 16-bit or float image of 1, 3 or 4 channels.
void plotChessboardCornerstmp(cv::Mat &image, cv::Size pattern, const cv::Point2f *corners,
                              int count, int found);
