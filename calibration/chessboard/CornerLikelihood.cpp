// The fast form of the corner likelihood. Two facts make it cheap without changing a
// value that matters:
//  - every template response is a weighted mean of the normalised pixels inside the
//    template's box (weights >= 0 summing to 1, pixels outside the image counted as
//    0), so the likelihood at a pixel is at most half the spread (max - min) of its
//    25 x 25 box. Where that bound is below the least likelihood a candidate needs,
//    no candidate can arise and none can be suppressed: the likelihood is set to 0
//    there and not computed;
//  - the kernels factor. The axis-aligned quadrant kernels are a half Gaussian along
//    the columns times one along the rows. The diagonal kernels are wedges: row k
//    above (below, beside) the centre holds the pixels |t| < k, so a running sum of
//    2k - 1 Gaussian-weighted pixels, grown by two pixels per step, gives all of them.
// The image is cut into tiles, each read from a zero-framed copy so that the border
// is exact, and the tiles that hold a pixel above the bound run in parallel.
#include "CornerDetector.h"

#include "ParallelFor.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kTile = 64;              // pixels per tile side
constexpr int kReach = 12;             // largest template radius
constexpr float kBoundSlack = 1e-4f;   // float sums may exceed the bound by rounding
const int kRadii[3] = {4, 8, 12};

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
void accumulate(const float *rmm, const float *rpp, const float *rmp, const float *rpm, float *L,
                int n)
{
    for (int x = 0; x < n; ++x) {
        const float m = (rmm[x] + rpp[x] + rmp[x] + rpm[x]) / 4;
        const float c1 = std::min(std::min(rmm[x] - m, rpp[x] - m), std::min(m - rmp[x], m - rpm[x]));
        const float c2 = std::min(std::min(m - rmm[x], m - rpp[x]), std::min(rmp[x] - m, rpm[x] - m));
        L[x] = std::max(L[x], std::max(c1, c2));
    }
}

// The likelihood of one tile. S is the tile with a frame of kReach pixels.
class TileLikelihood
{
public:
    TileLikelihood(const Plane &source, int width, int height)
        : S(source), tw(width), th(height), colA(S.cols, th), colB(S.cols, th),
          rows(tw, th + 2 * kReach), cols(S.cols, th), rmm(tw, th), rpp(tw, th), rmp(tw, th),
          rpm(tw, th), L(tw, th)
    {
    }

    const Plane &run(const std::vector<RadiusWeights> &weights)
    {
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
    void quadrants(const RadiusWeights &w)
    {
        const int r = w.r;
        const float *g = w.quadrant.data();
        for (int y = 0; y < th; ++y) {
            float *down = colA.row(y), *up = colB.row(y);
            std::fill(down, down + S.cols, 0.0f);
            std::fill(up, up + S.cols, 0.0f);
            for (int b = 1; b <= r; ++b) {
                const float *below = S.row(P + y + b), *above = S.row(P + y - b);
                const float gb = g[b];
                for (int x = P - r; x < P + tw + r; ++x) {
                    down[x] += gb * below[x];
                    up[x] += gb * above[x];
                }
            }
        }
        for (int y = 0; y < th; ++y) {
            const float *down = colA.row(y) + P, *up = colB.row(y) + P;
            float *mm = rmm.row(y), *pp = rpp.row(y), *mp = rmp.row(y), *pm = rpm.row(y);
            std::fill(mm, mm + tw, 0.0f);
            std::fill(pp, pp + tw, 0.0f);
            std::fill(mp, mp + tw, 0.0f);
            std::fill(pm, pm + tw, 0.0f);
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
    void wedges(const RadiusWeights &w)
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
                const float *below = rows.row(y + r + k), *above = rows.row(y + r - k);
                float *mm = rmm.row(y), *pp = rpp.row(y);
                for (int x = 0; x < tw; ++x) {
                    mm[x] += gk * below[x];
                    pp[x] += gk * above[x];
                }
            }
            if (k == r)
                break;
            for (int y = 0; y < th + 2 * r; ++y) {
                const float *s = S.row(P - r + y) + P;
                float *h = rows.row(y);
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
                const float *v = cols.row(y) + P;
                float *mp = rmp.row(y), *pm = rpm.row(y);
                for (int x = 0; x < tw; ++x) {
                    mp[x] += gk * v[x - k];
                    pm[x] += gk * v[x + k];
                }
            }
            if (k == r)
                break;
            for (int y = 0; y < th; ++y) {
                const float *above = S.row(P + y - k), *below = S.row(P + y + k);
                float *v = cols.row(y);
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

    const Plane &S;
    int tw, th;
    Plane colA, colB, rows, cols, rmm, rpp, rmp, rpm, L;
};

} // namespace

cv::Mat cornerLikelihood(const cv::Mat &image, float minLikelihood)
{
    CV_Assert(image.type() == CV_32F);
    const int W = image.cols, H = image.rows;
    cv::Mat L = cv::Mat::zeros(image.size(), CV_32F);
    if (image.empty())
        return L;

    // The bound: half the spread of every 25 x 25 box, the zero border counted.
    const cv::Mat box = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kReach + 1, 2 * kReach + 1));
    cv::Mat high, low;
    cv::dilate(image, high, box, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::erode(image, low, box, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat spread = high - low;
    const cv::Mat active = spread >= 2 * (minLikelihood - kBoundSlack);

    std::vector<cv::Rect> tiles;
    for (int y = 0; y < H; y += kTile)
        for (int x = 0; x < W; x += kTile) {
            const cv::Rect tile(x, y, std::min(kTile, W - x), std::min(kTile, H - y));
            if (cv::countNonZero(active(tile)) > 0)
                tiles.push_back(tile);
        }

    std::vector<RadiusWeights> weights;
    for (int r : kRadii)
        weights.push_back(radiusWeights(r));

    parallelFor(tiles.size(), [&](std::size_t t) {
        const cv::Rect tile = tiles[t];
        Plane source(tile.width + 2 * kReach, tile.height + 2 * kReach);
        const cv::Rect framed(tile.x - kReach, tile.y - kReach, source.cols, source.rows);
        const cv::Rect inside = framed & cv::Rect(0, 0, W, H);
        for (int y = inside.y; y < inside.y + inside.height; ++y) {
            const float *from = image.ptr<float>(y) + inside.x;
            std::copy(from, from + inside.width, source.row(y - framed.y) + (inside.x - framed.x));
        }
        TileLikelihood likelihood(source, tile.width, tile.height);
        const Plane &result = likelihood.run(weights);
        for (int y = 0; y < tile.height; ++y) {
            const float *from = result.row(y);
            const uchar *keep = active.ptr<uchar>(tile.y + y) + tile.x;
            float *to = L.ptr<float>(tile.y + y) + tile.x;
            for (int x = 0; x < tile.width; ++x)
                to[x] = keep[x] ? from[x] : 0.0f;
        }
    });
    return L;
}
