// The fast form of the corner likelihood. Two facts make it cheap without changing a
// value that matters:
//  - every template response is a weighted mean of the normalised pixels inside the
//    template's box (weights >= 0 summing to 1, pixels outside the image counted as
//    0), so the likelihood at a pixel is at most half the spread (max - min) of its
//    25 x 25 box, and so of any region holding that box. Where that bound is below
//    the least likelihood a candidate needs, no candidate can arise and none can be
//    suppressed: the likelihood is set to 0 there and not computed. The region is a
//    tile with a frame of 12 pixels;
//  - the kernels factor. The axis-aligned quadrant kernels are a half Gaussian along
//    the columns times one along the rows. The diagonal kernels are wedges: row k
//    above (below, beside) the centre holds the pixels |t| < k, so a running sum of
//    2k - 1 Gaussian-weighted pixels, grown by two pixels per step, gives all of them.
// The image is cut into tiles that run in parallel; a tile above the bound is read
// with its frame, zero outside the image, so that its border is exact.
#include "CornerDetector.h"

#include "ParallelFor.h"


#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kTile = 32;              // pixels per tile side
constexpr int kReach = 12;             // largest template radius
constexpr float kBoundSlack = 1e-4f;   // float sums may exceed the bound by rounding
const int kRadii[3] = {4, 8, 12};

// The tile loops below only index their own planes within bounds fixed at
// construction; instrumenting them would stop their vectorisation and make sanitizer
// builds of every caller crawl. Their values are checked against whole-image filters.
#if defined(__GNUC__)
#define TILE_LOOP __attribute__((no_sanitize("address", "undefined")))
#else
#define TILE_LOOP
#endif

// One Gaussian factor per offset 0 .. r, scaled so that each kernel sums to 1.
struct RadiusWeights
{
    int r = 0;
    std::vector<float> quadrant; // g(t) / sqrt(Zq): quadrant weight = product of two
    std::vector<float> wedge;    // g(t) / sqrt(Zw): wedge weight = product of two
};

RadiusWeights radiusWeights(int r)
{
    const double sigma = r / 2;
    std::vector<double> g(r + 1);
    for (int t = 0; t <= r; ++t)
        g[t] = std::exp(-double(t) * t / (2 * sigma * sigma));
    double half = 0, wedge = 0;
    for (int t = 1; t <= r; ++t)
        half += g[t];
    for (int k = 1; k <= r; ++k) {
        double row = g[0];
        for (int t = 1; t <= k - 1; ++t)
            row += 2 * g[t];
        wedge += g[k] * row;
    }
    RadiusWeights w;
    w.r = r;
    for (int t = 0; t <= r; ++t) {
        w.quadrant.push_back(static_cast<float>(g[t] / half));
        w.wedge.push_back(static_cast<float>(g[t] / std::sqrt(wedge)));
    }
    return w;
}

// A plane of floats with its own row stride.
struct Plane
{
    int cols = 0, rows = 0;
    std::vector<float> data;
    Plane(int c, int r) : cols(c), rows(r), data(std::size_t(c) * r, 0.0f) {}
    float *row(int y) { return data.data() + std::size_t(y) * cols; }
    const float *row(int y) const { return data.data() + std::size_t(y) * cols; }
    void clear() { std::fill(data.begin(), data.end(), 0.0f); }
};

// L = max(L, c1, c2) for the four responses of one template.
TILE_LOOP void accumulate(const float *__restrict rmm, const float *__restrict rpp,
                          const float *__restrict rmp, const float *__restrict rpm,
                          float *__restrict L, int n)
{
    const auto lesser = [](float a, float b) { return b < a ? b : a; };
    const auto greater = [](float a, float b) { return a < b ? b : a; };
    for (int x = 0; x < n; ++x) {
        const float m = (rmm[x] + rpp[x] + rmp[x] + rpm[x]) / 4;
        const float c1 = lesser(lesser(rmm[x] - m, rpp[x] - m), lesser(m - rmp[x], m - rpm[x]));
        const float c2 = lesser(lesser(m - rmm[x], m - rpp[x]), lesser(rmp[x] - m, rpm[x] - m));
        L[x] = greater(L[x], greater(c1, c2));
    }
}

// The likelihood of one tile, with planes sized for the largest tile so that one
// workspace serves every tile a thread computes. S is the tile with a frame of kReach
// pixels, zero outside the image.
class TileLikelihood
{
public:
    TileLikelihood()
        : S(kSide, kSide), colA(kSide, kTile), colB(kSide, kTile), rows(kTile, kTile + 2 * kReach),
          cols(kSide, kTile), rmm(kTile, kTile), rpp(kTile, kTile), rmp(kTile, kTile),
          rpm(kTile, kTile), L(kTile, kTile)
    {
    }

    // Reads the framed tile; `inside` is the part of `framed` within the image.
    void load(const cv::Mat &image, cv::Rect framed, cv::Rect inside)
    {
        tw = framed.width - 2 * kReach;
        th = framed.height - 2 * kReach;
        S.clear();
        for (int row = inside.y; row < inside.y + inside.height; ++row) {
            const float *from = image.ptr<float>(row) + inside.x;
            std::copy(from, from + inside.width, S.row(row - framed.y) + (inside.x - framed.x));
        }
    }

    const Plane &run(const std::vector<RadiusWeights> &weights)
    {
        L.clear();
        for (const RadiusWeights &w : weights) {
            quadrants(w);
            combine();
            wedges(w);
            combine();
        }
        return L;
    }

private:
    static constexpr int P = kReach;

    // Axis-aligned kernels: colA = half Gaussian below, colB = above; then along rows.
    TILE_LOOP void quadrants(const RadiusWeights &w)
    {
        const int r = w.r;
        const float *g = w.quadrant.data();
        for (int y = 0; y < th; ++y) {
            float *__restrict down = colA.row(y);
            float *__restrict up = colB.row(y);
            for (int x = 0; x < S.cols; ++x)
                down[x] = up[x] = 0.0f;
            for (int b = 1; b <= r; ++b) {
                const float *__restrict below = S.row(P + y + b);
                const float *__restrict above = S.row(P + y - b);
                const float gb = g[b];
                for (int x = P - r; x < P + tw + r; ++x) {
                    down[x] += gb * below[x];
                    up[x] += gb * above[x];
                }
            }
        }
        for (int y = 0; y < th; ++y) {
            const float *__restrict down = colA.row(y) + P;
            const float *__restrict up = colB.row(y) + P;
            float *__restrict mm = rmm.row(y);
            float *__restrict pp = rpp.row(y);
            float *__restrict mp = rmp.row(y);
            float *__restrict pm = rpm.row(y);
            for (int x = 0; x < tw; ++x)
                mm[x] = pp[x] = mp[x] = pm[x] = 0.0f;
            for (int a = 1; a <= r; ++a) {
                const float ga = g[a];
                for (int x = 0; x < tw; ++x) {
                    mm[x] += ga * down[x - a];
                    pp[x] += ga * up[x + a];
                    mp[x] += ga * down[x + a];
                    pm[x] += ga * up[x - a];
                }
            }
        }
    }

    // Diagonal kernels: wedges below, above, left and right of the centre.
    TILE_LOOP void wedges(const RadiusWeights &w)
    {
        const int r = w.r;
        const float *g = w.wedge.data();
        rmm.clear();
        rpp.clear();
        rmp.clear();
        rpm.clear();
        // Horizontal running sums: rows y - r .. y + r of the tile's columns.
        for (int y = 0; y < th + 2 * r; ++y) {
            const float *s = S.row(P - r + y) + P;
            float *h = rows.row(y);
            for (int x = 0; x < tw; ++x)
                h[x] = g[0] * s[x];
        }
        for (int k = 1; k <= r; ++k) {
            const float gk = g[k];
            for (int y = 0; y < th; ++y) {
                const float *__restrict below = rows.row(y + r + k);
                const float *__restrict above = rows.row(y + r - k);
                float *__restrict mm = rmm.row(y);
                float *__restrict pp = rpp.row(y);
                for (int x = 0; x < tw; ++x) {
                    mm[x] += gk * below[x];
                    pp[x] += gk * above[x];
                }
            }
            if (k == r)
                break;
            for (int y = 0; y < th + 2 * r; ++y) {
                const float *__restrict s = S.row(P - r + y) + P;
                float *__restrict h = rows.row(y);
                for (int x = 0; x < tw; ++x)
                    h[x] += gk * (s[x - k] + s[x + k]);
            }
        }
        // Vertical running sums: columns x - r .. x + r of the tile's rows.
        for (int y = 0; y < th; ++y) {
            const float *s = S.row(P + y);
            float *v = cols.row(y);
            for (int x = P - r; x < P + tw + r; ++x)
                v[x] = g[0] * s[x];
        }
        for (int k = 1; k <= r; ++k) {
            const float gk = g[k];
            for (int y = 0; y < th; ++y) {
                const float *__restrict v = cols.row(y) + P;
                float *__restrict mp = rmp.row(y);
                float *__restrict pm = rpm.row(y);
                for (int x = 0; x < tw; ++x) {
                    mp[x] += gk * v[x - k];
                    pm[x] += gk * v[x + k];
                }
            }
            if (k == r)
                break;
            for (int y = 0; y < th; ++y) {
                const float *__restrict above = S.row(P + y - k);
                const float *__restrict below = S.row(P + y + k);
                float *__restrict v = cols.row(y);
                for (int x = P - r; x < P + tw + r; ++x)
                    v[x] += gk * (above[x] + below[x]);
            }
        }
    }

    void combine()
    {
        for (int y = 0; y < th; ++y)
            accumulate(rmm.row(y), rpp.row(y), rmp.row(y), rpm.row(y), L.row(y), tw);
    }

    static constexpr int kSide = kTile + 2 * kReach;
    Plane S;
    int tw = 0, th = 0;
    Plane colA, colB, rows, cols, rmm, rpp, rmp, rpm, L;
};

} // namespace

cv::Mat cornerLikelihood(const cv::Mat &image, float minLikelihood, const StopCheck &stop)
{
    CV_Assert(image.type() == CV_32F);
    const int W = image.cols, H = image.rows;
    cv::Mat L = cv::Mat::zeros(image.size(), CV_32F);
    if (image.empty())
        return L;

    std::vector<RadiusWeights> weights;
    for (int r : kRadii)
        weights.push_back(radiusWeights(r));
    const int tilesX = (W + kTile - 1) / kTile, tilesY = (H + kTile - 1) / kTile;
    const float leastSpread = 2 * (minLikelihood - kBoundSlack);

    const bool done = parallelFor(std::size_t(tilesX) * tilesY, [&](std::size_t t) {
        const int x = int(t % tilesX) * kTile, y = int(t / tilesX) * kTile;
        const cv::Rect tile(x, y, std::min(kTile, W - x), std::min(kTile, H - y));
        const cv::Rect framed(tile.x - kReach, tile.y - kReach, tile.width + 2 * kReach,
                              tile.height + 2 * kReach);
        const cv::Rect inside = framed & cv::Rect(0, 0, W, H);
        // The boxes of all the tile's pixels lie in the framed tile: its spread bounds
        // the likelihood of every pixel of the tile.
        double low, high;
        cv::minMaxLoc(image(inside), &low, &high);
        if (inside != framed) {
            low = std::min(low, 0.0);
            high = std::max(high, 0.0);
        }
        if (!(high - low >= leastSpread))
            return;
        thread_local std::unique_ptr<TileLikelihood> likelihood;
        if (!likelihood)
            likelihood = std::make_unique<TileLikelihood>();
        likelihood->load(image, framed, inside);
        const Plane &result = likelihood->run(weights);
        for (int row = 0; row < tile.height; ++row) {
            const float *from = result.row(row);
            std::copy(from, from + tile.width, L.ptr<float>(tile.y + row) + tile.x);
        }
    }, stop);
    return done ? L : cv::Mat();
}
