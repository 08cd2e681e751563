#pragma once

#include "ChessboardCorners.h"
#include "StopCheck.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <vector>

// A neighbour found by a directional search: its corner index and its distance
// (along + 5 across). A failed search gives index -1 and the largest float.
struct DirectionalNeighbor
{
    int index = -1;
    float distance = 0;
};

// Grows chessboards from a corner list. A board is a CV_32S matrix of corner indices
// (-1: no corner); a column step follows the seed's first edge direction, a row step
// its second.
class BoardAssembler
{
public:
    // How neighbours and matches are searched: through a grid index of the corners,
    // or by trying every corner. Both give the same boards.
    enum class Search { Indexed, BruteForce };

    explicit BoardAssembler(Search search = Search::Indexed);

    // Sets energyWeight = weight and appends the boards found, in acceptance order. stop
    // is asked before each seed: stopped, the result is false and boards holds what was
    // accepted so far. True when every seed was tried.
    bool assembleChessboards(const ChessboardCorners &corners, std::vector<cv::Mat> &boards,
                             float weight, const StopCheck &stop = {});
    // Appends the corner positions (+ offset) of every board of the pattern size, line
    // by line, each line by increasing x, the lines by increasing y. False, and the
    // remaining boards left out, at the first board of another size.
    bool selectChessboards(const ChessboardCorners &corners, const std::vector<cv::Mat> &boards,
                           cv::Size patternSize, std::vector<std::vector<cv::Point2f>> &points,
                           cv::Point offset);

    // A 3 x 3 board around the seed, or an empty matrix when the seed is rejected.
    cv::Mat seedBoard(const ChessboardCorners &corners, int seed);
    DirectionalNeighbor findDirectionalNeighbor(int from, cv::Vec2f direction, const cv::Mat &board,
                                                const ChessboardCorners &corners);
    // The board with one more line on side 0 right, 1 bottom, 2 left or 3 top, or the
    // board unchanged when no line can be matched.
    cv::Mat growBoard(const cv::Mat &board, const ChessboardCorners &corners, int direction);
    float boardEnergy(const cv::Mat &board, const ChessboardCorners &corners) const;

    static std::vector<cv::Point2f> extrapolateCorners(const std::vector<cv::Point2f> &p1,
                                                       const std::vector<cv::Point2f> &p2,
                                                       const std::vector<cv::Point2f> &p3);
    // For every prediction the index of its candidate, greedily by distance; {-1} when
    // there are fewer candidates than predictions.
    static std::vector<int> matchPredictionsToCorners(const std::vector<cv::Point2f> &candidates,
                                                      const std::vector<cv::Point2f> &predictions);
    static std::vector<int> matchPredictionsToCornersBruteForce(
        const std::vector<cv::Point2f> &candidates, const std::vector<cv::Point2f> &predictions);

    cv::Mat board;
    float energyWeight = 0;

private:
    class CornerGrid;

    DirectionalNeighbor searchNeighbor(int from, cv::Point2f direction,
                                       const ChessboardCorners &corners);
    std::vector<int> matchIndexed(const std::vector<cv::Point2f> &predictions,
                                  const ChessboardCorners &corners, std::int64_t freeCount);
    void mark(const cv::Mat &board, const ChessboardCorners &corners, bool used);
    CornerGrid *gridFor(const ChessboardCorners &corners);

    Search search_;
    std::vector<std::uint8_t> used_;        // corners of the board being grown
    std::shared_ptr<CornerGrid> grid_;      // index of the corner list last seen
    const ChessboardCorners *gridCorners_ = nullptr;
    bool assembling_ = false;               // the grid stays valid while true
};
