/*
 * Assembles chessboard corner grids, boards of corner indices, from detected corners, each with a
 * position and two edge directions. assembleChessboards tries every corner as a seed. seedBoard
 * finds its 3 x 3 neighbourhood by directional search, and growBoard repeatedly extrapolates the
 * outer lines one step in one of four directions and assigns the predictions to free corners
 * greedily. Growth continues while boardEnergy falls. used_ flags the corners of the board being
 * worked on, set just before and cleared just after each search. In Indexed mode a uniform
 * CornerGrid cached during assembly limits searches to nearby cells. selectChessboards orders
 * boards of the wanted pattern into point lists.
 */
#include "BoardAssembler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>

namespace {

constexpr float kFailedDistance = FLT_MAX;
constexpr float kAcrossPenalty = 5.0f;    // weight of the distance across the direction
constexpr float kMaxSpread = 0.3f;        // relative spread of a seed's neighbour distances
// A board is kept only below this energy. A perfect 3 x 3 seed scores -9 and is dropped; with S
// near 0, twelve corners (3 x 4) are the smallest that pass.
constexpr float kMaxAcceptedEnergy = -10.0f;
constexpr float kExtrapolation = 0.75f;   // of a step beyond the last line
constexpr double kTie = 1e-9;             // distances this close count as equal
constexpr int kCellCorners = 4;           // aim of the grid index: corners per cell

float length(cv::Point2f a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// along + 5 across of corner position q seen from p in direction v; along <= 0 is no candidate.
bool directionalScore(cv::Point2f p, cv::Point2f q, cv::Point2f v, float &score)
{
    // For example, p (0,0), v (1,0) and q (10,2) give along 10 and across (0,2), so the score is
    // 10 + 5 * 2 = 20. The test !(along > 0) also rejects NaN.
    const cv::Point2f d = q - p;
    const float along = d.x * v.x + d.y * v.y;
    if (!(along > 0))
        return false;
    const cv::Point2f across = d - along * v;
    score = along + kAcrossPenalty * length(across);
    return true;
}

bool finite(cv::Point2f p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The truncation of 1000 E to an integer, saturated to the int range.
int truncatedMilli(float energy)
{
    const float scaled = 1000 * energy;
    // 2147483520 is the largest float below 2^31, so the cast below cannot overflow. NaN maps to
    // 0. For example, E = -12.3456 gives -12345.6, truncated toward zero to -12345.
    if (!(scaled > -2147483520.0f))
        return scaled != scaled ? 0 : INT32_MIN;
    if (scaled > 2147483520.0f)
        return INT32_MAX;
    return static_cast<int>(scaled);
}

} // namespace

// A uniform grid over the corner positions, each cell listing its corners in
// ascending index order.
class BoardAssembler::CornerGrid
{
public:
    explicit CornerGrid(const std::vector<cv::Point2f> &points)
    {
        // Points are pushed in index order, which keeps every cell's list ascending.
        const std::size_t n = points.size();
        usable = n > 0;
        cv::Point2f low(FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX);
        for (const cv::Point2f &p : points) {
            if (!finite(p)) {
                usable = false;
                return;
            }
            low.x = std::min(low.x, p.x);
            low.y = std::min(low.y, p.y);
            high.x = std::max(high.x, p.x);
            high.y = std::max(high.y, p.y);
        }
        if (!usable)
            return;
        origin = low;
        // Both the area and the cell side are held at least 1, so collinear or coincident corners
        // still give a valid grid.
        const double area = std::max(1.0, double(high.x - low.x) * double(high.y - low.y));
        // The cell side makes about four corners per cell. For example, 100 corners over 400 x 300
        // give a side of sqrt(120000 * 4 / 100) ≈ 69.3, and nx = 5 + 1 = 6, ny = 4 + 1 = 5.
        cell = static_cast<float>(std::max(1.0, std::sqrt(area * kCellCorners / double(n))));
        nx = static_cast<int>((high.x - low.x) / cell) + 1;
        ny = static_cast<int>((high.y - low.y) / cell) + 1;
        cells.assign(std::size_t(nx) * ny, {});
        for (std::size_t i = 0; i < n; ++i)
            cells[indexOf(cellOf(points[i]))].push_back(static_cast<int>(i));
    }

    cv::Point cellOf(cv::Point2f p) const
    {
        const int x = static_cast<int>(std::floor((p.x - origin.x) / cell));
        const int y = static_cast<int>(std::floor((p.y - origin.y) / cell));
        // Clamping puts outside points, such as predictions beyond the corners, into border cells.
        return {std::clamp(x, 0, nx - 1), std::clamp(y, 0, ny - 1)};
    }
    std::size_t indexOf(cv::Point c) const { return std::size_t(c.y) * nx + c.x; }
    // Calls visit(index) for every corner of the cells at Chebyshev ring k around c;
    // false when the ring lies wholly outside the grid.
    template<typename Visit>
    bool ring(cv::Point c, int k, Visit visit) const
    {
        if (c.x - k < 0 && c.y - k < 0 && c.x + k >= nx && c.y + k >= ny)
            return false;
        for (int y = c.y - k; y <= c.y + k; ++y) {
            if (y < 0 || y >= ny)
                continue;
            const bool edgeRow = y == c.y - k || y == c.y + k;
            // Rows at the top and bottom of the ring visit every column. Rows in between visit
            // only the two side columns, stepping 2k. For k = 0 this is just cell c.
            for (int x = c.x - k; x <= c.x + k; x += (edgeRow || k == 0) ? 1 : 2 * k) {
                if (x < 0 || x >= nx)
                    continue;
                for (int i : cells[indexOf({x, y})])
                    visit(i);
            }
        }
        return true;
    }
    // Cells overlapping the square of half side r around p.
    template<typename Visit>
    void square(cv::Point2f p, float r, Visit visit) const
    {
        // The reach is slightly wider than r so corners at exactly r survive float rounding.
        const float reach = r * 1.001f + 1e-3f;
        const cv::Point a = cellOf(p - cv::Point2f(reach, reach));
        const cv::Point b = cellOf(p + cv::Point2f(reach, reach));
        for (int y = a.y; y <= b.y; ++y)
            for (int x = a.x; x <= b.x; ++x)
                for (int i : cells[indexOf({x, y})])
                    visit(i);
    }
    // Half the diagonal of the grid plus the distance of p from it: a radius that
    // reaches every corner from p.
    float reachAll(cv::Point2f p) const
    {
        const cv::Point2f centre = origin + cv::Point2f(nx * cell / 2, ny * cell / 2);
        // Every corner lies within half the diagonal of the centre, so the triangle inequality
        // bounds the distance. The extra cell is margin.
        return length(p - centre) + length(cv::Point2f(nx * cell, ny * cell)) / 2 + cell;
    }

    bool usable = false;
    cv::Point2f origin;
    float cell = 1;
    int nx = 0, ny = 0;
    std::vector<std::vector<int>> cells;
};

BoardAssembler::BoardAssembler(Search search) : search_(search) {}

BoardAssembler::CornerGrid *BoardAssembler::gridFor(const ChessboardCorners &corners)
{
    if (search_ != Search::Indexed)
        return nullptr;
    // Outside assembleChessboards the grid is rebuilt on every call. During assembly it is reused
    // while the same corners object is passed.
    if (!grid_ || !assembling_ || gridCorners_ != &corners) {
        grid_ = std::make_shared<CornerGrid>(corners.p);
        gridCorners_ = &corners;
    }
    // An unusable grid, with no corners or a non-finite position, gives nullptr, so callers fall
    // back to a full scan.
    return grid_->usable ? grid_.get() : nullptr;
}

void BoardAssembler::mark(const cv::Mat &b, const ChessboardCorners &corners, bool used)
{
    // resize keeps the flags already set. Entries that are -1 or out of range are skipped.
    used_.resize(corners.p.size(), 0);
    for (int r = 0; r < b.rows; ++r)
        for (int c = 0; c < b.cols; ++c) {
            const int i = b.at<int>(r, c);
            if (i >= 0 && std::size_t(i) < used_.size())
                used_[i] = used;
        }
}

float BoardAssembler::boardEnergy(const cv::Mat &b, const ChessboardCorners &corners) const
{
    float S = 0;
    const int n = static_cast<int>(corners.p.size());
    const auto at = [&](int r, int c) {
        const int i = b.at<int>(r, c);
        return i >= 0 && i < n ? corners.p[i] : cv::Point2f(NAN, NAN);
    };
    const auto consider = [&S](cv::Point2f x1, cv::Point2f x2, cv::Point2f x3) {
        // a cell without a corner gives NaN, which never raises S
        const float ratio = length(x1 + x3 - 2 * x2) / length(x1 - x3);
        if (ratio > S)
            S = ratio;
    };
    for (int r = 0; r < b.rows; ++r)
        for (int k = 0; k + 2 < b.cols; ++k)
            consider(at(r, k), at(r, k + 1), at(r, k + 2));
    for (int c = 0; c < b.cols; ++c)
        for (int k = 0; k + 2 < b.rows; ++k)
            consider(at(k, c), at(k + 1, c), at(k + 2, c));
    const int N = b.rows * b.cols;
    // E = N * weight * S - N. For example, a 3 x 3 board with weight 1 and S = 0.2 gives 1.8 - 9 =
    // -7.2. An empty board gives 0.
    return static_cast<float>(N) * energyWeight * S + static_cast<float>(-N);
}

DirectionalNeighbor BoardAssembler::searchNeighbor(int from, cv::Point2f v,
                                                   const ChessboardCorners &corners)
{
    DirectionalNeighbor best{-1, kFailedDistance};
    const cv::Point2f p = corners.p[from];
    const auto consider = [&](int u) {
        float score;
        // used_ must already cover every corner. findDirectionalNeighbor and seedBoard size it
        // before searching.
        if (used_[u] || !directionalScore(p, corners.p[u], v, score))
            return;
        // Equal scores go to the lower index, so the result does not depend on the order in which
        // rings visit corners.
        if (best.index < 0 || score < best.distance || (score == best.distance && u < best.index))
            best = {u, score};
    };
    const CornerGrid *grid = gridFor(corners);
    const float norm = length(v);
    // Ring pruning relies on a unit direction and a finite start. Otherwise every corner is
    // scored.
    if (!grid || !finite(p) || !(std::fabs(norm - 1) < 1e-3f)) {
        for (std::size_t u = 0; u < corners.p.size(); ++u)
            consider(static_cast<int>(u));
        return best;
    }
    // A score is at least the distance; corners of ring k are at least k - 1 cells away.
    const cv::Point c = grid->cellOf(p);
    for (int k = 0;; ++k) {
        // along + 5 * across is at least along + across, which is at least the Euclidean length.
        // Once ring k's lower bound, shrunk 1% for rounding, exceeds the best score, no farther
        // ring can win.
        if (best.index >= 0 && (k - 1) * grid->cell * 0.99f > best.distance)
            break;
        if (!grid->ring(c, k, consider))
            break;
    }
    return best;
}

DirectionalNeighbor BoardAssembler::findDirectionalNeighbor(int from, cv::Vec2f direction,
                                                            const cv::Mat &b,
                                                            const ChessboardCorners &corners)
{
    mark(b, corners, true);
    const DirectionalNeighbor found = searchNeighbor(from, {direction[0], direction[1]}, corners);
    mark(b, corners, false);
    return found;
}

cv::Mat BoardAssembler::seedBoard(const ChessboardCorners &corners, int seed)
{
    // Fewer than 9 corners cannot fill a 3 x 3 board.
    if (corners.p.size() < 9) {
        board.release();
        return cv::Mat();
    }
    board = cv::Mat(3, 3, CV_32S, cv::Scalar(-1));
    board.at<int>(1, 1) = seed;
    const cv::Point2f v1 = corners.v1[seed], v2 = corners.v2[seed];
    struct Step { int fromRow, fromCol; cv::Point2f v; int row, col; };
    // The first four steps go from the centre along ±v1 to the middle row's ends and along ±v2 to
    // the middle column's ends. The last four go from the middle row's ends along ±v2 to the four
    // corners.
    const Step steps[8] = {{1, 1, v1, 1, 2}, {1, 1, -v1, 1, 0}, {1, 1, v2, 2, 1}, {1, 1, -v2, 0, 1},
                           {1, 0, -v2, 0, 0}, {1, 0, v2, 2, 0}, {1, 2, -v2, 0, 2}, {1, 2, v2, 2, 2}};
    float distances[8];
    used_.assign(corners.p.size(), 0);
    used_[seed] = 1;
    bool failed = false;
    for (int s = 0; s < 8 && !failed; ++s) {
        const Step &step = steps[s];
        const DirectionalNeighbor n = searchNeighbor(board.at<int>(step.fromRow, step.fromCol), step.v, corners);
        if (n.index < 0) {
            failed = true;
            break;
        }
        board.at<int>(step.row, step.col) = n.index;
        // Each found corner is flagged, so no later step can take it again.
        used_[n.index] = 1;
        distances[s] = n.distance;
    }
    // The board's flags, the seed's included, are cleared again on success and failure alike.
    mark(board, corners, false);
    if (failed) {
        board.release();
        return cv::Mat();
    }
    // Relative spread of the distances along v1 (2) and along v2 (6).
    const auto spread = [](const float *d, int n) {
        double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += d[k];
        const float mean = static_cast<float>(sum / n);
        double square = 0;
        for (int k = 0; k < n; ++k)
            square += (d[k] - mean) * double(d[k] - mean);
        // This is the sample deviation over the mean. For example, distances 10 and 14 give mean
        // 12, deviation 2.83 and ratio 0.24, which passes the 0.3 limit.
        const float deviation = static_cast<float>(std::sqrt(square / (n - 1)));
        return deviation / mean;
    };
    if (spread(distances, 2) > kMaxSpread || spread(distances + 2, 6) > kMaxSpread) {
        board.release();
        return cv::Mat();
    }
    // The returned matrix shares its data with the member board, which assembleChessboards then
    // grows.
    return board;
}

std::vector<cv::Point2f> BoardAssembler::extrapolateCorners(const std::vector<cv::Point2f> &p1,
                                                            const std::vector<cv::Point2f> &p2,
                                                            const std::vector<cv::Point2f> &p3)
{
    std::vector<cv::Point2f> predicted(p1.size());
    for (std::size_t k = 0; k < p1.size(); ++k) {
        const cv::Point2f step1 = p2[k] - p1[k], step2 = p3[k] - p2[k];
        const float a1 = std::atan2(step1.y, step1.x), a2 = std::atan2(step2.y, step2.x);
        // The next step continues the turn and the change of length. For example, p1 (0,0), p2
        // (10,0) and p3 (21,0) give s3 = 12 at angle 0, predicting (30,0). A ±π wrap from atan2
        // shifts a3 by a multiple of 2π, which cos and sin ignore.
        const float a3 = static_cast<float>(2.0 * a2 - double(a1));
        const float s1 = length(step1), s2 = length(step2);
        const float s3 = 2 * s2 - s1;
        const cv::Point2f offset(static_cast<float>(double(kExtrapolation) * s3 * std::cos(a3)),
                                 static_cast<float>(double(kExtrapolation) * s3 * std::sin(a3)));
        predicted[k] = p3[k] + offset;
    }
    return predicted;
}

std::vector<int> BoardAssembler::matchPredictionsToCornersBruteForce(
    const std::vector<cv::Point2f> &c, const std::vector<cv::Point2f> &q)
{
    const std::size_t M = c.size(), K = q.size();
    if (M < K)
        return {-1};
    std::vector<float> D(M * K);
    for (std::size_t j = 0; j < M; ++j)
        for (std::size_t k = 0; k < K; ++k)
            D[j * K + k] = length(c[j] - q[k]);
    std::vector<int> result(K, -1);
    for (std::size_t round = 0; round < K; ++round) {
        const float m = *std::min_element(D.begin(), D.end());
        bool found = false;
        // The first pair within kTie of the minimum is taken in candidate-major order, so ties go
        // to the lowest candidate and then the lowest prediction. The row and column are then
        // blanked out.
        for (std::size_t j = 0; j < M && !found; ++j)
            for (std::size_t k = 0; k < K; ++k)
                if (std::fabs(double(D[j * K + k]) - m) < kTie) {
                    result[k] = static_cast<int>(j);
                    for (std::size_t kk = 0; kk < K; ++kk)
                        D[j * K + kk] = FLT_MAX;
                    for (std::size_t jj = 0; jj < M; ++jj)
                        D[jj * K + k] = FLT_MAX;
                    found = true;
                    break;
                }
    }
    return result;
}

namespace {

// The greedy assignment over per-prediction lists of nearby candidates, each list
// sorted by (distance, index) and complete up to its radius; a list that runs out is
// rebuilt with twice the radius (the old list is a prefix of the new one). Chooses
// the same pairs as the scan of the full distance matrix.
class LazyGreedy
{
public:
    using List = std::vector<std::pair<float, int>>;
    using Collect = std::function<void(std::size_t k, float radius, List &)>;

    LazyGreedy(std::size_t K, std::size_t M, float radius, float reachAll, Collect collect)
        : collect_(std::move(collect)), reachAll_(reachAll), lists_(K),
          radius_(K, std::min(radius, reachAll)), pos_(K, 0), taken_(M, 0)
    {
        for (std::size_t k = 0; k < K; ++k)
            rebuild(k);
    }

    std::vector<int> run()
    {
        const std::size_t K = lists_.size();
        std::vector<int> result(K, -1);
        std::vector<char> assigned(K, 0);
        for (std::size_t round = 0; round < K; ++round) {
            float m = FLT_MAX;
            for (std::size_t k = 0; k < K; ++k)
                if (!assigned[k])
                    m = std::min(m, head(k));
            int bestJ = -1;
            std::size_t bestK = 0;
            for (std::size_t k = 0; k < K; ++k) {
                if (assigned[k])
                    continue;
                // Entries within kTie above m can lie just past the list's radius, so an exhausted
                // list that is not complete grows and the scan resumes at the same position.
                for (std::size_t at = pos_[k];; ++at) {
                    if (at == lists_[k].size()) {
                        if (complete(k))
                            break;
                        grow(k);
                        --at;
                        continue;
                    }
                    const float d = lists_[k][at].first;
                    const int j = lists_[k][at].second;
                    if (!(std::fabs(double(d) - m) < kTie)) {
                        if (d > m)
                            break;
                        continue;
                    }
                    if (taken_[j])
                        continue;
                    // The lowest candidate index wins, then the lowest prediction, which is the
                    // same tie order as the brute-force scan.
                    if (bestJ < 0 || j < bestJ || (j == bestJ && k < bestK)) {
                        bestJ = j;
                        bestK = k;
                    }
                }
            }
            // No untaken candidate is left anywhere. The remaining predictions stay -1.
            if (bestJ < 0)
                break;
            result[bestK] = bestJ;
            assigned[bestK] = 1;
            taken_[bestJ] = 1;
        }
        return result;
    }

private:
    bool complete(std::size_t k) const { return radius_[k] >= reachAll_; }
    void rebuild(std::size_t k)
    {
        lists_[k].clear();
        collect_(k, radius_[k], lists_[k]);
        std::sort(lists_[k].begin(), lists_[k].end());
    }
    void grow(std::size_t k)
    {
        // The radius doubles, or jumps straight to reachAll when quadrupling would pass it. For
        // example, 30 with reach 200 becomes 60, then 200.
        radius_[k] = radius_[k] * 4 > reachAll_ ? reachAll_ : radius_[k] * 2;
        // Rebuilding leaves pos_ valid, because the old list is a prefix of the new one and head
        // skips taken entries anyway.
        rebuild(k);
    }
    // The smallest distance of an untaken candidate of list k.
    float head(std::size_t k)
    {
        for (;;) {
            while (pos_[k] < lists_[k].size() && taken_[lists_[k][pos_[k]].second])
                ++pos_[k];
            if (pos_[k] < lists_[k].size())
                return lists_[k][pos_[k]].first;
            if (complete(k))
                return FLT_MAX;
            grow(k);
        }
    }

    Collect collect_;
    float reachAll_;
    std::vector<List> lists_;
    std::vector<float> radius_;
    std::vector<std::size_t> pos_;
    std::vector<char> taken_;
};

bool allFinite(const std::vector<cv::Point2f> &points)
{
    return std::all_of(points.begin(), points.end(), finite);
}

} // namespace

std::vector<int> BoardAssembler::matchPredictionsToCorners(const std::vector<cv::Point2f> &c,
                                                           const std::vector<cv::Point2f> &q)
{
    if (c.size() < q.size())
        return {-1};
    if (q.empty())
        return {};
    const CornerGrid grid(c);
    if (!grid.usable || !allFinite(q))
        return matchPredictionsToCornersBruteForce(c, q);
    // The largest reachAll among the predictions lets every prediction's list become complete.
    float reach = 0;
    for (const cv::Point2f &p : q)
        reach = std::max(reach, grid.reachAll(p));
    LazyGreedy greedy(q.size(), c.size(), grid.cell * 1.5f, reach,
                      [&](std::size_t k, float radius, LazyGreedy::List &list) {
                          grid.square(q[k], radius, [&](int j) {
                              const float d = length(c[j] - q[k]);
                              // At the final radius every corner in the visited cells is kept. The
                              // square then covers the whole grid, so the list holds all
                              // candidates.
                              if (d <= radius || radius >= reach)
                                  list.emplace_back(d, j);
                          });
                      });
    return greedy.run();
}

std::vector<int> BoardAssembler::matchIndexed(const std::vector<cv::Point2f> &q,
                                              const ChessboardCorners &corners,
                                              std::int64_t freeCount)
{
    // The caller gives the number of free corners. Too few for the predictions returns the same -1
    // sentinel as the brute-force match.
    if (freeCount < static_cast<std::int64_t>(q.size()))
        return {-1};
    const CornerGrid *grid = gridFor(corners);
    if (!grid || !allFinite(q)) {
        std::vector<cv::Point2f> candidates;
        std::vector<int> free;
        for (std::size_t i = 0; i < corners.p.size(); ++i)
            if (!used_[i]) {
                free.push_back(static_cast<int>(i));
                candidates.push_back(corners.p[i]);
            }
        std::vector<int> match = matchPredictionsToCornersBruteForce(candidates, q);
        if (match.empty() || match[0] < 0)
            return match;
        for (int &j : match)
            j = j < 0 ? j : free[j];
        return match;
    }
    float reach = 0;
    for (const cv::Point2f &p : q)
        reach = std::max(reach, grid->reachAll(p));
    const std::vector<cv::Point2f> &p = corners.p;
    LazyGreedy greedy(q.size(), p.size(), grid->cell * 1.5f, reach,
                      [&](std::size_t k, float radius, LazyGreedy::List &list) {
                          grid->square(q[k], radius, [&](int i) {
                              // used_ must already flag the board being grown, as growBoard does,
                              // so its own corners are never candidates.
                              if (used_[i])
                                  return;
                              const float d = length(p[i] - q[k]);
                              if (d <= radius || radius >= reach)
                                  list.emplace_back(d, i);
                          });
                      });
    return greedy.run();
}

cv::Mat BoardAssembler::growBoard(const cv::Mat &b, const ChessboardCorners &corners, int direction)
{
    if (b.empty())
        return b;
    const int R = b.rows, C = b.cols;
    std::vector<cv::Point2f> p1, p2, p3;
    const auto at = [&](int r, int c) { return corners.p[b.at<int>(r, c)]; };
    // Directions 0 to 3 add a column on the right, a row below, a column on the left and a row
    // above. Each line takes its last three corners toward that side, so the board needs at least
    // three along it.
    const bool alongRows = direction == 0 || direction == 2;
    const int lines = alongRows ? R : C;
    for (int k = 0; k < lines; ++k) {
        switch (direction) {
        case 0: p1.push_back(at(k, C - 3)); p2.push_back(at(k, C - 2)); p3.push_back(at(k, C - 1)); break;
        case 1: p1.push_back(at(R - 3, k)); p2.push_back(at(R - 2, k)); p3.push_back(at(R - 1, k)); break;
        case 2: p1.push_back(at(k, 2)); p2.push_back(at(k, 1)); p3.push_back(at(k, 0)); break;
        default: p1.push_back(at(2, k)); p2.push_back(at(1, k)); p3.push_back(at(0, k)); break;
        }
    }
    const std::vector<cv::Point2f> predictions = extrapolateCorners(p1, p2, p3);

    std::vector<int> chosen; // corner index for every prediction
    mark(b, corners, true);
    if (search_ == Search::Indexed) {
        // The flags come from mark, so only value 1 is counted.
        const std::int64_t usedCount = std::count(used_.begin(), used_.end(), 1);
        chosen = matchIndexed(predictions, corners, static_cast<std::int64_t>(corners.p.size()) - usedCount);
    } else {
        std::vector<int> free;
        std::vector<cv::Point2f> candidates;
        for (std::size_t i = 0; i < corners.p.size(); ++i)
            if (!used_[i]) {
                free.push_back(static_cast<int>(i));
                candidates.push_back(corners.p[i]);
            }
        chosen = matchPredictionsToCornersBruteForce(candidates, predictions);
        if (!chosen.empty() && chosen[0] >= 0)
            for (int &j : chosen)
                j = free[j];
    }
    mark(b, corners, false);
    if (chosen.empty() || chosen[0] < 0)
        return b;

    cv::Mat grown;
    switch (direction) {
    case 0:
        grown = cv::Mat(R, C + 1, CV_32S);
        b.copyTo(grown(cv::Rect(0, 0, C, R)));
        for (int k = 0; k < R; ++k) grown.at<int>(k, C) = chosen[k];
        break;
    case 1:
        grown = cv::Mat(R + 1, C, CV_32S);
        b.copyTo(grown(cv::Rect(0, 0, C, R)));
        for (int k = 0; k < C; ++k) grown.at<int>(R, k) = chosen[k];
        break;
    case 2:
        grown = cv::Mat(R, C + 1, CV_32S);
        // For left and top growth the old board is copied one cell to the right or down, freeing
        // the first column or row.
        b.copyTo(grown(cv::Rect(1, 0, C, R)));
        for (int k = 0; k < R; ++k) grown.at<int>(k, 0) = chosen[k];
        break;
    default:
        grown = cv::Mat(R + 1, C, CV_32S);
        b.copyTo(grown(cv::Rect(0, 1, C, R)));
        for (int k = 0; k < C; ++k) grown.at<int>(0, k) = chosen[k];
        break;
    }
    return grown;
}

bool BoardAssembler::assembleChessboards(const ChessboardCorners &corners,
                                         std::vector<cv::Mat> &boards, float weight,
                                         const StopCheck &stop)
{
    // Each assembly builds a fresh cached grid and drops it at the end. assembling_ allows the
    // grid to be reused across calls in between.
    energyWeight = weight;
    grid_.reset();
    gridCorners_ = nullptr;
    assembling_ = true;
    const int n = static_cast<int>(corners.p.size());
    bool stopped = false;
    for (int i = 0; i < n; ++i) {
        // Stopping is checked only between seeds. The boards stored so far remain, and false is
        // returned.
        if (stopAsked(stop)) {
            stopped = true;
            break;
        }
        const cv::Mat seeded = seedBoard(corners, i);
        if (seeded.empty())
            continue;
        if (boardEnergy(seeded, corners) > 0)
            continue;
        for (;;) {
            const float E = boardEnergy(board, corners);
            cv::Mat proposal[4];
            float e[4];
            int j = 0;
            for (int d = 0; d < 4; ++d) {
                proposal[d] = growBoard(board, corners, d);
                e[d] = boardEnergy(proposal[d], corners);
                if (e[d] < e[j])
                    j = d;
            }
            // A proposal must lower the energy strictly. Ties and NaN stop growth, and among equal
            // proposals the lowest direction wins.
            if (!(E > e[j]))
                break;
            // The chosen proposal is cloned, so the member board no longer shares data with the
            // seed or the other proposals.
            board = proposal[j].clone();
        }
        const float energy = boardEnergy(board, corners);
        if (!(energy < kMaxAcceptedEnergy))
            continue;

        std::vector<std::uint8_t> inBoard(corners.p.size(), 0);
        for (int r = 0; r < board.rows; ++r)
            for (int c = 0; c < board.cols; ++c)
                inBoard[board.at<int>(r, c)] = 1;
        std::vector<std::size_t> sharing;
        for (std::size_t s = 0; s < boards.size(); ++s) {
            const cv::Mat &stored = boards[s];
            bool shares = false;
            for (int r = 0; r < stored.rows && !shares; ++r)
                for (int c = 0; c < stored.cols && !shares; ++c) {
                    const int k = stored.at<int>(r, c);
                    shares = k >= 0 && k < n && inBoard[k];
                }
            if (shares)
                sharing.push_back(s);
        }
        if (sharing.empty()) {
            boards.push_back(board.clone());
            continue;
        }
        bool replacesAll = true;
        for (std::size_t s : sharing) {
            const float stored = boardEnergy(boards[s], corners);
            // The milli-energy truncations decide whether a stored board is replaced. When they
            // disagree with the float comparison (both energies within the same 0.001 step), a
            // line is printed and the truncated result still counts.
            const bool truncated = truncatedMilli(stored) > truncatedMilli(energy);
            if (truncated != (stored > energy)) {
                std::fputs("find bug!\n", stdout);
                std::fflush(stdout);
            }
            replacesAll = replacesAll && truncated;
        }
        // A new board that overlaps stored boards replaces them only if it beats every one of
        // them; otherwise it is dropped.
        if (!replacesAll)
            continue;
        // Erasing from the highest index down keeps the remaining indices in sharing valid.
        for (auto s = sharing.rbegin(); s != sharing.rend(); ++s)
            boards.erase(boards.begin() + static_cast<std::ptrdiff_t>(*s));
        boards.push_back(board.clone());
    }
    grid_.reset();
    gridCorners_ = nullptr;
    assembling_ = false;
    return !stopped;
}

bool BoardAssembler::selectChessboards(const ChessboardCorners &corners,
                                       const std::vector<cv::Mat> &boards, cv::Size pattern,
                                       std::vector<std::vector<cv::Point2f>> &points,
                                       cv::Point offset)
{
    const cv::Point2f shift(static_cast<float>(offset.x), static_cast<float>(offset.y));
    for (const cv::Mat &b : boards) {
        const int R = b.rows, C = b.cols;
        const auto P = [&](int r, int c) { return corners.p[b.at<int>(r, c)] + shift; };
        std::vector<cv::Point2f> list;
        list.reserve(std::size_t(R) * C);
        // A board that matches the pattern as it stands is read row by row. The row order is
        // flipped so that, of the first and last rows, the one with the smaller y comes first, and
        // the column order so that the smaller x comes first.
        if (R == pattern.height && C == pattern.width) {
            const bool down = P(R - 1, 0).y > P(0, 0).y;
            const bool rightward = P(0, C - 1).x > P(0, 0).x;
            for (int rr = 0; rr < R; ++rr)
                for (int cc = 0; cc < C; ++cc)
                    list.push_back(P(down ? rr : R - 1 - rr, rightward ? cc : C - 1 - cc));
        } else if (R == pattern.width && C == pattern.height) {
            const bool down = P(0, C - 1).y > P(0, 0).y;
            const bool rightward = P(R - 1, 0).x > P(0, 0).x;
            for (int cc = 0; cc < C; ++cc)
                for (int rr = 0; rr < R; ++rr)
                    list.push_back(P(rightward ? rr : R - 1 - rr, down ? cc : C - 1 - cc));
        } else {
            // Any other size fails the whole call. Lists for earlier boards may already be in
            // points.
            return false;
        }
        points.push_back(std::move(list));
    }
    return true;
}
