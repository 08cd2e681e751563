// The chessboard detector on three rendered 4000 x 3000 boards (11 x 8 inner corners,
// 4 x 4 supersampled, in perspective, blurred with sigma 1, noise sigma 3), beside
// OpenCV's sector-based detector (flags 0) and its classic detector with sub-pixel
// refinement, all measured in the same run. Each reports its time per picture and,
// as counters, the mean and 95th-percentile distance of its corners from the truth.
// The board assembly on clutter of 100 to 2000 corners runs beside its brute force.
#include "BoardAssembler.h"
#include "ChessboardDetection.h"
#include "RenderedBoard.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Inner corners across and down, 88 in all; the same size drives rendering, every detector and the
// size of the flat output buffer in BM_Ours.
const cv::Size kPattern(11, 8);

struct Pictures
{
    // Picture i gets its own fill, tilt and centre (shifted by 150 px right and 100 px up per
    // picture) and seed 100 + i, so the three boards differ but are the same on every run.
    Pictures()
    {
        const cv::Size size(4000, 3000);
        const double fill[3] = {0.85, 0.7, 0.55}, tilt[3] = {0.2, 0.35, -0.25};
        for (int i = 0; i < 3; ++i) {
            BoardScene s;
            s.imageSize = size;
            s.inner = kPattern;
            s.quad = tiltedQuad(size, kPattern, fill[i], tilt[i],
                                cv::Point2f(2000.0f + 150 * i, 1500.0f - 100 * i));
            s.seed = 100 + i;
            boards.push_back(renderBoard(s));
        }
    }
    std::vector<RenderedBoard> boards;
};

const Pictures &pictures()
{
    // Built on first use, which happens before any timed loop starts, so rendering is never timed.
    static const Pictures p;
    return p;
}

// Mean and 95th percentile of each found corner's distance to the nearest true one;
// a missed board counts as a failure.
struct Accuracy
{
    std::vector<double> errors;
    int failures = 0;
    // Nearest true corner by brute force over all truth points, so the error does not depend on
    // the order a detector returns its corners in; a count other than the truth's is a failure and
    // adds no errors.
    void add(const std::vector<cv::Point2f> &found, const std::vector<cv::Point2f> &truth)
    {
        if (found.size() != truth.size()) {
            ++failures;
            return;
        }
        for (const cv::Point2f &f : found) {
            double best = 1e9;
            for (const cv::Point2f &t : truth)
                best = std::min(best, double(cv::norm(f - t)));
            errors.push_back(best);
        }
    }
    void report(benchmark::State &state)
    {
        std::sort(errors.begin(), errors.end());
        double mean = 0;
        for (double e : errors)
            mean += e;
        state.counters["mean_px"] = errors.empty() ? -1 : mean / errors.size();
        // Index floor(0.95 * (n - 1)) of the sorted errors: three found boards give 264 errors and
        // index 249. An empty list, when every board was missed, reports -1 for both figures.
        state.counters["p95_px"] = errors.empty() ? -1 : errors[std::size_t(0.95 * (errors.size() - 1))];
        state.counters["missed"] = failures;
    }
};

template<typename Detect>
void runDetector(benchmark::State &state, Detect detect)
{
    const Pictures &p = pictures();
    Accuracy accuracy;
    std::size_t i = 0;
    // Iterations cycle through the boards; since i is incremented before the test, only the first
    // pass over the three boards is scored, so six iterations score each picture once.
    for (auto _ : state) {
        const RenderedBoard &b = p.boards[i++ % p.boards.size()];
        std::vector<cv::Point2f> found = detect(b.image);
        benchmark::DoNotOptimize(found.data());
        if (i <= p.boards.size())
            accuracy.add(found, b.corners);
    }
    accuracy.report(state);
}

void BM_Ours(benchmark::State &state)
{
    runDetector(state, [](const cv::Mat &image) {
        // Pairs of x and y, 176 doubles; only status 1 turns them into points, otherwise the empty
        // result counts as missed.
        std::vector<double> flat(2 * kPattern.area());
        int status = 0;
        detectChessboardPoints(image, kPattern.width, kPattern.height, 1, flat.data(), &status);
        std::vector<cv::Point2f> points;
        if (status == 1)
            for (std::size_t k = 0; k < flat.size(); k += 2)
                points.emplace_back(float(flat[k]), float(flat[k + 1]));
        return points;
    });
}

void BM_OursStraightForm(benchmark::State &state)
{
    runDetector(state, [](const cv::Mat &image) {
        std::vector<std::vector<cv::Point2f>> boards;
        // More than one board found counts as a miss just as no board does.
        if (!detectChessboardsStraight(image, kPattern, boards) || boards.size() != 1)
            return std::vector<cv::Point2f>();
        return boards.front();
    });
}

void BM_OpenCvSectorBased(benchmark::State &state)
{
    runDetector(state, [](const cv::Mat &image) {
        std::vector<cv::Point2f> corners;
        if (!cv::findChessboardCornersSB(image, kPattern, corners, 0))
            corners.clear();
        return corners;
    });
}

void BM_OpenCvClassicSubPix(benchmark::State &state)
{
    runDetector(state, [](const cv::Mat &image) {
        std::vector<cv::Point2f> corners;
        if (!cv::findChessboardCorners(image, kPattern, corners))
            return std::vector<cv::Point2f>();
        // Half-window 5 searches an 11 x 11 neighbourhood with no dead zone, stopping after 30
        // iterations or a move below 0.01 px.
        cv::cornerSubPix(image, corners, cv::Size(5, 5), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
        return corners;
    });
}

// A board among random corners with random directions.
ChessboardCorners clutter(int n)
{
    // Seeded with the corner count, so both searches get the same clutter for the same argument.
    cv::RNG rng(n);
    ChessboardCorners c;
    const auto add = [&](cv::Point2f p, float a) {
        cv::Point2f v1(std::cos(a), std::sin(a)), v2(-std::sin(a), std::cos(a));
        // Flipped so that x + y is never negative, giving every corner one fixed sign for v1.
        if (v1.x + v1.y < 0)
            v1 = -v1;
        if (v1.dot(v2) > 0)
            v2 = -v2;
        c.p.push_back(p);
        c.v1.push_back(v1);
        c.v2.push_back(v2);
        c.score.push_back(1);
    };
    for (int i = 0; i < n; ++i)
        add({rng.uniform(0.0f, 4000.0f), rng.uniform(0.0f, 3000.0f)}, rng.uniform(0.0f, float(CV_PI)));
    // The real board goes in after the clutter, so it takes the last 88 indices of n + 88 corners;
    // rows are 150 px apart and slightly sheared (10 px across per row, 8 px up per column).
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 11; ++k)
            add({800.0f + 150 * k + r * 10.0f, 600.0f + 150 * r - k * 8.0f}, -0.05f);
    return c;
}

void assemble(benchmark::State &state, BoardAssembler::Search search)
{
    const ChessboardCorners c = clutter(int(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        // A new assembler per iteration, so nothing found in one iteration carries into the next.
        BoardAssembler a(search);
        std::vector<cv::Mat> boards;
        a.assembleChessboards(c, boards, 0.6f);
        found = boards.size();
        benchmark::DoNotOptimize(boards.data());
    }
    // The count of the last iteration; every iteration uses the same input.
    state.counters["boards"] = double(found);
}

void BM_AssemblyIndexed(benchmark::State &state) { assemble(state, BoardAssembler::Search::Indexed); }
void BM_AssemblyBruteForce(benchmark::State &state) { assemble(state, BoardAssembler::Search::BruteForce); }

} // namespace

// Six iterations are two passes over the three pictures; the OpenCV detectors and the straight
// form make one pass.
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_OpenCvSectorBased)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenCvClassicSubPix)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OursStraightForm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The clutter sizes; each is also the seed of its corners.
BENCHMARK(BM_AssemblyIndexed)->Unit(benchmark::kMillisecond)->Arg(100)->Arg(500)->Arg(2000)->UseRealTime();
BENCHMARK(BM_AssemblyBruteForce)->Unit(benchmark::kMillisecond)->Arg(100)->Arg(500)->Arg(2000)->UseRealTime();

BENCHMARK_MAIN();
