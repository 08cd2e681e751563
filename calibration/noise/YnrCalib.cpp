/*
 * Measures one ISO's luma noise from pairs of frames: accumulatePair sums, over the flat pixels of
 * each pair, B's values per level of A and B's smoothed and residual values per bin of A's
 * smoothed sum. ynrCalibIso fits a sigma curve to the level spreads, averages the bin spreads
 * against it into two ratios, and stores the curve rescaled by ynrStoredCurve; the text functions
 * format the result.
 */
#include "YnrCalib.h"

#include "CFormat.h"
#include "PolyFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct LevelSums
{
    std::vector<int64_t> count, sum, squares;
};

struct BinSums
{
    std::vector<double> n, s1, s2, u1, u2;
};

} // namespace

// At (0, 0) the clamped rows and columns are 0, 0, 1, so frame[0][0] counts four times, its right
// and lower neighbours twice and the diagonal once: still nine terms.
int64_t ynrBoxSum3x3(const int32_t *frame, int width, int height, int r, int c)
{
    int64_t sum = 0;
    for (int dr = -1; dr <= 1; ++dr) {
        const int32_t *row = frame + size_t(std::clamp(r + dr, 0, height - 1)) * size_t(width);
        for (int dc = -1; dc <= 1; ++dc)
            sum += row[std::clamp(c + dc, 0, width - 1)];
    }
    return sum;
}

namespace {

// Adds one pair (A, B) into the level and bin sums.
void accumulatePair(const int32_t *a, const int32_t *b, int w, int h, int levels, LevelSums &lv, BinSums &bins)
{
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const int64_t sumA = ynrBoxSum3x3(a, w, h, r, c);
            const int64_t sumB = ynrBoxSum3x3(b, w, h, r, c);
            const int64_t centreA = a[size_t(r) * size_t(w) + size_t(c)];
            const int64_t centreB = b[size_t(r) * size_t(w) + size_t(c)];
            const int64_t laplacian = 9 * centreA - sumA; // 8 A minus the eight neighbours
            // Flatness is judged on frame A only; B is never tested.
            if (std::llabs(laplacian) >= Ynr::kFlatThreshold)
                continue;
            // Level sums hold B's value under A's level, so a level's spread is B's noise where A
            // reads that level; values outside 0..levels-1 skip only this part.
            if (centreA >= 0 && centreA < levels) {
                lv.count[size_t(centreA)] += 1;
                lv.sum[size_t(centreA)] += centreB;
                lv.squares[size_t(centreA)] += centreB * centreB;
            }
            // Rounded quarter of the nine-pixel sum: 900 gives 902 >> 2 = 225.
            const int64_t sA = (sumA + 2) >> 2;
            const int64_t sB = (sumB + 2) >> 2;
            const double u = double(centreB - sB);
            if (sA < 0 || sA >= Ynr::kBins)
                continue;
            const size_t bin = size_t(sA);
            bins.n[bin] += 1.0;
            bins.s1[bin] += double(sB);
            bins.s2[bin] += double(sB) * double(sB);
            bins.u1[bin] += u;
            bins.u2[bin] += u * u;
        }
    }
}

double spread(double sum, double squares, double n)
{
    // Population standard deviation; the clamp keeps rounding from taking the root of a small
    // negative.
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

} // namespace

void ynrStoredCurve(const double fit[5], double stored[5])
{
    // The x^d coefficient becomes c_d / 4^(d-1); for P = 1 + x the stored curve is 0, 0, 0, 1, 4,
    // that is x + 4.
    const double c0 = fit[0], c1 = fit[1], c2 = fit[2], c3 = fit[3], c4 = fit[4];
    stored[0] = c4 / 64.0;
    stored[1] = c3 / 16.0;
    stored[2] = c2 / 4.0;
    stored[3] = c1;
    stored[4] = 4.0 * c0;
}

int ynrCalibIso(const NoiseCalibInput *in, YnrIsoFit *out, QString *error)
{
    const auto fail = [error](int code, const QString &why) {
        if (error)
            *error = why;
        return code;
    };
    if (!in || !out || in->width < 1 || in->height < 1 || in->frameCount < 2 || in->yuvBitDepth < 1
        || in->yuvBitDepth > 8)
        return fail(YnrBadInput, QStringLiteral("The luma frames cannot be measured."));
    const size_t n = size_t(int64_t(in->width) * int64_t(in->height));
    const int levels = 1 << in->yuvBitDepth;
    LevelSums lv{std::vector<int64_t>(size_t(levels)), std::vector<int64_t>(size_t(levels)),
                 std::vector<int64_t>(size_t(levels))};
    BinSums bins{std::vector<double>(Ynr::kBins), std::vector<double>(Ynr::kBins), std::vector<double>(Ynr::kBins),
                 std::vector<double>(Ynr::kBins), std::vector<double>(Ynr::kBins)};
    // Pairs are (0, 1) and (2, 3) as far as frameCount and kPlanes allow; an odd last frame is
    // unused.
    for (int f = 0; f + 1 < in->frameCount && f + 1 < NoiseCalibInput::kPlanes; f += 2) {
        // A short plane aborts after earlier pairs were summed; the sums are local, so out stays
        // untouched.
        if (in->planes[f].size() < n || in->planes[f + 1].size() < n)
            return fail(YnrBadInput, QStringLiteral("A luma frame is smaller than the raw size."));
        accumulatePair(in->planes[f].data(), in->planes[f + 1].data(), in->width, in->height, levels, lv, bins);
    }

    std::vector<double> x;
    std::vector<double> y;
    for (int k = 0; k < levels; ++k) {
        const auto cnt = double(lv.count[size_t(k)]);
        if (lv.count[size_t(k)] <= Ynr::kMinCount)
            continue;
        // Levels go on a 10-bit scale, 4 k, with the spread scaled alike; level 64 gives x = 256.
        x.push_back(4.0 * k);
        y.push_back(4.0 * spread(double(lv.sum[size_t(k)]), double(lv.squares[size_t(k)]), cnt));
    }
    double fit[5] = {};
    if (polyFit(x.data(), y.data(), unsigned(x.size()), Ynr::kFitDegree, fit) != 0)
        return fail(YnrNoFit, QStringLiteral("Too few flat luma levels for the sigma curve (%1).").arg(x.size()));

    double sumLow = 0.0;
    double sumHigh = 0.0;
    int count = 0;
    for (int b = Ynr::kFirstRatioBin; b <= Ynr::kLastRatioBin; ++b) {
        const double nb = bins.n[size_t(b)];
        if (nb <= Ynr::kMinCount)
            continue;
        // The curve is evaluated in Horner form at the bin index, the rounded 3 x 3 sum / 4.
        const double p = fit[0] + b * (fit[1] + b * (fit[2] + b * (fit[3] + b * fit[4])));
        // The negated comparison skips a NaN value as well.
        if (!(p > double(Ynr::kMinCurve)))
            continue;
        sumLow += spread(bins.s1[size_t(b)], bins.s2[size_t(b)], nb) / p;
        sumHigh += spread(bins.u1[size_t(b)], bins.u2[size_t(b)], nb) / p;
        ++count;
    }
    if (count == 0)
        return fail(YnrNoRatio, QStringLiteral("No flat area for the noise ratios."));
    ynrStoredCurve(fit, out->coeffs);
    // Each qualifying bin weighs equally in the means, whatever its pixel count.
    out->ciLow = sumLow / count;
    out->ciHigh = sumHigh / count;
    return YnrOk;
}

std::string ynrIsoHeaderText(int iso)
{
    return cformat("iso=%d:\n ", iso);
}

std::string ynrIsoFitText(const YnrIsoFit &fit)
{
    std::string text;
    for (double c : fit.coeffs)
        cformatTo(text, nullptr, "%.16e ", c);
    text += "\n";
    cformatTo(text, nullptr, "%.7f %.7f\n", fit.ciLow, fit.ciHigh);
    return text;
}
