/*
 * Calibrates Bayer noise sigma tables per ISO level from pairs of flat frames. Each sample is
 * brought to 12 bits, has its channel's black level removed and becomes a Q12 log2 value; within
 * each frame pair the squared difference is binned by the first frame's value. The per-bin means
 * of one ISO level are fitted with a polynomial, and at the highest ISO every level's fit is
 * sampled at 16 luma points, unmeasured levels are filled from their neighbours and the table is
 * written. bayerNrCalibInit must run first, then bayerNrCalibIso for each ISO with the maxIso call
 * last, then bayerNrCalibClose.
 */
#include "BayerNrCalib.h"

#include "CFormat.h"
#include "PolyFit.h"
#include "RawInput.h"
#include "TextSink.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bin positions at which each level's fit is evaluated; each one becomes a row of the written
// sigma table.
constexpr int kLumaPointTable[BayerNr::kLumaPoints] = {512,  1024, 1536, 2048, 3072,  4096,  5120,  6144,
                                                      7168, 8192, 9216, 10240, 11264, 12288, 13312, 14336};
// ISO of level 0; level k stands for kBaseIso << k, so ISO 400 is level 3.
constexpr int kBaseIso = 50;
constexpr int kMaxBits = 16;
const char *const kCurveFile = "curve.dat";
const char *const kParamsFile = "bayernr_params.dat";

// Converts toward zero like a cast but saturates instead of overflowing; NaN gives 0.
int64_t truncToInt64(double v)
{
    // 2^63 is exact in double; anything at or above it (or NaN) is clamped.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isnan(v))
        return 0;
    if (v >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (v <= -kLimit)
        return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

// Overflow is only possible when both operands share b's sign, so b's sign picks which limit to
// return.
int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

// Clamps a transformed value into 0..kBins - 1, so very dark and very bright samples pile into the
// end bins.
int clampBin(int64_t v)
{
    return int(v < 0 ? 0 : (v > BayerNr::kBins - 1 ? BayerNr::kBins - 1 : v));
}

size_t frameSize(const NoiseCalibInput *in)
{
    // The product is formed in 64 bits so a large width x height cannot overflow int.
    return size_t(int64_t(in->width) * int64_t(in->height));
}

// Frames that can take part: both frames of the pair hold a whole frame.
bool pairUsable(const NoiseCalibInput *in, int f)
{
    const size_t n = frameSize(in);
    // Both planes of the pair must exist in frameCount and in the fixed plane array, and each must
    // hold at least width x height samples.
    return f + 1 < in->frameCount && f + 1 < NoiseCalibInput::kPlanes && in->planes[f].size() >= n
           && in->planes[f + 1].size() >= n;
}

QString filePath(const QString &folder, const char *name)
{
    // An empty folder means the current directory.
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(QLatin1String(name));
}

} // namespace

BayerNrCalibContext::BayerNrCalibContext() = default;
BayerNrCalibContext::~BayerNrCalibContext() = default;

// Index of the highest set bit, scanning all 32 bits; 0 and 1 both give 0, and a negative value
// gives 31.
int highestBitIndex(int a)
{
    const uint32_t u = uint32_t(a);
    int index = 0;
    for (int bit = 0; bit < 32; bit += 2) {
        if (u & (1u << bit))
            index = bit;
        if (u & (1u << (bit + 1)))
            index = bit + 1;
    }
    return index;
}

// Plain repeated multiplication; n of 0 or less gives 1.
int64_t intPow(int64_t a, int n)
{
    int64_t r = 1;
    for (int i = 0; i < n; ++i)
        r *= a;
    return r;
}

// Example: ISO 400 gives 400 / 50 = 8 and level 3; ISO 75 gives 1 and level 0, since the division
// truncates.
int bayerNrIsoLevel(int iso)
{
    return highestBitIndex(iso / kBaseIso);
}

// log2Table holds 65 entries: entry i is floor(65536 x log2(1 + i / 64)), and the last is exactly
// 65536 so interpolation up to h + 1 = 64 stays in range.
void initLog2Exp2Tables(BayerNrCalibContext *ctx)
{
    ctx->tableBits = 6;
    ctx->tableFracBits = 16;
    ctx->tableOne = 1 << ctx->tableFracBits;
    ctx->tableValueBits = 16;
    ctx->tableScale = 1 << ctx->tableValueBits;
    ctx->outFracBits = 12;
    const int intervals = 1 << ctx->tableBits;
    for (int i = 0; i < intervals; ++i)
        ctx->log2Table[i] = int(double(ctx->tableScale) * std::log2(1.0 + double(i) / intervals));
    ctx->log2Table[intervals] = ctx->tableScale;
}

// Result is (log2(v + kLogOffset) - 8) x 4096, rounded: e is the integer part and the 6-bit table
// index h with 16-bit fraction f interpolates the mantissa's log. Example: a = 256 gives e = 8 and
// g = 0, hence 0; a = 512 gives e = 9, so (1 << 32) >> 20 = 4096.
int64_t fixedLog2Q12(const BayerNrCalibContext *ctx, int v)
{
    if (v < 0)
        v = 0;
    const int64_t a = int64_t(v) + BayerNr::kLogOffset;
    const int e = highestBitIndex(int(a));
    // (a - 2^e) / 2^e is the mantissa fraction in 0..1; scaled by 64 and 65536 it splits into the
    // table index h and the interpolation weight f.
    const int64_t g = ((int64_t(1) << ctx->tableBits) * (a - (int64_t(1) << e)) * ctx->tableOne) >> e;
    const int64_t h = g >> ctx->tableFracBits;
    const int64_t f = g - int64_t(ctx->tableOne) * h;
    // The table products are Q16 x Q16 = Q32, so shifting by 20 leaves 12 fraction bits; 1 << 19
    // rounds half up.
    const int shift = ctx->tableValueBits + ctx->tableFracBits - ctx->outFracBits;
    const int64_t sum = (int64_t(e - 8) << 32) + int64_t(ctx->log2Table[h]) * (int64_t(ctx->tableScale) - f)
                        + int64_t(ctx->log2Table[h + 1]) * f + (int64_t(1) << (shift - 1));
    return sum >> shift;
}

// Example for a 10-bit sample of 1000: scaled up to 12 bits it becomes 4000 before the black level
// is taken off, so blackLevel is in the 12-bit scale.
int64_t bayerNrTransformSample(const BayerNrCalibContext *ctx, int sample, int bits, int blackLevel)
{
    int64_t s = sample;
    if (bits <= ctx->targetBits)
        s *= int64_t(1) << (ctx->targetBits - bits);
    else
        s >>= (bits - ctx->targetBits);
    s -= blackLevel;
    if (s < 0)
        s = 0;
    // Keeps v + kLogOffset inside int for fixedLog2Q12.
    if (s > std::numeric_limits<int>::max() - BayerNr::kLogOffset)
        s = std::numeric_limits<int>::max() - BayerNr::kLogOffset;
    return fixedLog2Q12(ctx, int(s));
}

// Rewrites every whole frame in place with the transformed values; frames shorter than width x
// height are skipped and keep their raw samples.
void bayerNrTransformFrames(const BayerNrCalibContext *ctx, NoiseCalibInput *in)
{
    const size_t n = frameSize(in);
    for (int f = 0; f < in->frameCount && f < NoiseCalibInput::kPlanes; ++f) {
        if (in->planes[f].size() < n)
            continue;
        int32_t *p = in->planes[f].data();
        for (int row = 0; row < in->height; ++row) {
            for (int col = 0; col < in->width; ++col, ++p) {
                const int black = in->blackLevel[bayerChannelIndex(in->bayerPattern, row, col)];
                *p = int32_t(bayerNrTransformSample(ctx, *p, in->rawBitDepth, black));
            }
        }
    }
}

// Expects frames already transformed. Pairs (0, 1), (2, 3) and so on are read until the first pair
// that is not usable; each pixel adds 1 to the bin of its first-frame value and the squared
// difference to that bin's sum.
void bayerNrAccumulatePairs(BayerNrCalibContext *ctx, const NoiseCalibInput *in, int level)
{
    int64_t *counts = ctx->counts[level].data();
    int64_t *sums = ctx->sumSquares[level].data();
    const size_t n = frameSize(in);
    for (int f = 0; pairUsable(in, f); f += 2) {
        const int32_t *first = in->planes[f].data();
        const int32_t *second = in->planes[f + 1].data();
        for (size_t i = 0; i < n; ++i) {
            const int64_t a = first[i];
            const int64_t d = int64_t(second[i]) - a;
            const int bin = clampBin(a);
            counts[bin] += 1;
            sums[bin] += d * d;
        }
    }
}

// Gives the same histogram as transforming then accumulating, without changing the planes: samples
// are transformed through per-channel tables built once per call.
void bayerNrAccumulateRawPairs(BayerNrCalibContext *ctx, const NoiseCalibInput *in, int level)
{
    // Samples as read hold 1 byte (up to 8 bits) or 2 bytes: one table per channel
    // covers them; anything else (a hand-filled input) takes the plain path.
    const int tableSize = in->rawBitDepth <= 8 ? 256 : 65536;
    std::vector<int32_t> tables[4];
    for (int c = 0; c < 4; ++c) {
        tables[c].resize(size_t(tableSize));
        for (int s = 0; s < tableSize; ++s)
            tables[c][size_t(s)] = int32_t(bayerNrTransformSample(ctx, s, in->rawBitDepth, in->blackLevel[c]));
    }
    const auto lookup = [&](const int32_t *table, int c, int32_t s) -> int64_t {
        // The unsigned compare sends negative samples and samples past the table to the direct
        // computation.
        if (uint32_t(s) < uint32_t(tableSize))
            return table[s];
        return bayerNrTransformSample(ctx, s, in->rawBitDepth, in->blackLevel[c]);
    };
    int64_t *counts = ctx->counts[level].data();
    int64_t *sums = ctx->sumSquares[level].data();
    const int w = in->width;
    for (int f = 0; pairUsable(in, f); f += 2) {
        for (int row = 0; row < in->height; ++row) {
            // A Bayer row holds only two channels, even columns c0 and odd columns c1, so their
            // tables are chosen once per row.
            const int c0 = bayerChannelIndex(in->bayerPattern, row, 0);
            const int c1 = bayerChannelIndex(in->bayerPattern, row, 1);
            const int32_t *t0 = tables[c0].data();
            const int32_t *t1 = tables[c1].data();
            const int32_t *first = in->planes[f].data() + size_t(row) * size_t(w);
            const int32_t *second = in->planes[f + 1].data() + size_t(row) * size_t(w);
            for (int col = 0; col < w; ++col) {
                const bool odd = col & 1;
                const int64_t a = odd ? lookup(t1, c1, first[col]) : lookup(t0, c0, first[col]);
                const int64_t b = odd ? lookup(t1, c1, second[col]) : lookup(t0, c0, second[col]);
                const int64_t d = b - a;
                const int bin = clampBin(a);
                counts[bin] += 1;
                sums[bin] += d * d;
            }
        }
    }
}

// Integer mean squared difference of each bin; empty bins and bins whose mean truncates to 0 give
// no point.
std::vector<BayerNrPoint> bayerNrMeanPoints(const BayerNrCalibContext *ctx, int level)
{
    std::vector<BayerNrPoint> points;
    const std::vector<int64_t> &counts = ctx->counts[level];
    const std::vector<int64_t> &sums = ctx->sumSquares[level];
    for (size_t k = 0; k < counts.size() && k < sums.size(); ++k) {
        if (counts[k] == 0)
            continue;
        const int64_t mean = sums[k] / counts[k];
        if (mean != 0)
            points.push_back({int(k), mean});
    }
    return points;
}

// The bin index is x and the mean y; polyFit writes coeffs[level], with coeffs[m] the coefficient
// of x^m, and returns 0 on success as bayerNrCalibIso reads it.
int bayerNrFitLevel(BayerNrCalibContext *ctx, int level, const std::vector<BayerNrPoint> &points)
{
    std::vector<double> x(points.size());
    std::vector<double> y(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        x[i] = points[i].bin;
        y[i] = double(points[i].mean);
    }
    return polyFit(x.data(), y.data(), unsigned(points.size()), BayerNr::kFitDegree, ctx->coeffs[level]);
}

// x of 0 is evaluated as 1, so it yields the sum of all coefficients. Each term is truncated to
// int64 on its own before the saturating sum.
int64_t bayerNrEvalFit(const double coeffs[BayerNr::kFitDegree + 1], int x)
{
    const int64_t xp = x == 0 ? 1 : x;
    int64_t value = 0;
    for (int m = 0; m <= BayerNr::kFitDegree; ++m)
        value = saturatingAdd(value, truncToInt64(double(intPow(xp, m)) * coeffs[m]));
    return value;
}

bool bayerNrSigmaTables(BayerNrCalibContext *ctx, const NoiseCalibInput *in)
{
    // Each measured level's fit at each luma point, held at least kMinSigmaSquared, becomes sigma
    // by its square root. Levels below the lowest measured one copy it, levels above the highest
    // copy that, and gaps are interpolated; false when no level was measured.
    const int n = std::min(ctx->levels, BayerNr::kLevels);
    int lowest = -1;
    int highest = -1;
    for (int k = 0; k < n; ++k) {
        if (!in->measured[k])
            continue;
        if (lowest < 0)
            lowest = k;
        highest = k;
        for (int j = 0; j < BayerNr::kLumaPoints; ++j) {
            const int64_t v = std::max<int64_t>(bayerNrEvalFit(ctx->coeffs[k], ctx->lumaPoints[j]),
                                                BayerNr::kMinSigmaSquared);
            ctx->sigma[k][j] = std::sqrt(double(v));
        }
    }
    if (lowest < 0)
        return false;
    for (int k = 0; k < lowest; ++k)
        std::copy(ctx->sigma[lowest], ctx->sigma[lowest] + BayerNr::kLumaPoints, ctx->sigma[k]);
    for (int k = lowest + 1; k < highest; ++k) {
        if (in->measured[k])
            continue;
        int i = k + 1;
        // Stops at the latest at highest, which is measured, so i is the next measured level.
        while (!in->measured[i])
            ++i;
        // Linear in ISO between level k - 1 and level i; example k = 2, i = 3: t = 4, u = 2, w =
        // 8, sigma = trunc((4 x s1 + 2 x s3) / 6). Levels are filled in rising order, so k - 1 is
        // always set.
        const double t = double(1 << k);
        const double u = double(1 << (k - 1));
        const double w = double(1 << i);
        for (int j = 0; j < BayerNr::kLumaPoints; ++j)
            ctx->sigma[k][j] = std::trunc(((w - t) * ctx->sigma[k - 1][j] + (t - u) * ctx->sigma[i][j]) / (w - u));
    }
    for (int k = highest + 1; k < n; ++k)
        std::copy(ctx->sigma[highest], ctx->sigma[highest] + BayerNr::kLumaPoints, ctx->sigma[k]);
    return true;
}

// An Octave/MATLAB script of the points and the fit; coefficients are listed highest degree first,
// the order polyval takes.
std::string bayerNrCurveText(const std::vector<BayerNrPoint> &points, const double coeffs[BayerNr::kFitDegree + 1])
{
    std::string text = "xdata = [ ";
    for (const BayerNrPoint &p : points)
        cformatTo(text, nullptr, "%d ", p.bin);
    text += "];\nydata = [ ";
    for (const BayerNrPoint &p : points)
        cformatTo(text, nullptr, "%d ", p.mean);
    text += "];\nscatter(xdata,ydata);\ncoeff=[";
    for (int m = BayerNr::kFitDegree; m >= 0; --m)
        cformatTo(text, nullptr, "%.20f ", coeffs[m]);
    text += "];\nz=polyval(coeff,xdata)\nplot(xdata,ydata,'r*',xdata,z,'b');\n";
    return text;
}

// Header row iso50, iso100 and so on for each level, then one row per luma point with each level's
// truncated sigma; the same table is written under both parameter names.
std::string bayerNrParamsText(const BayerNrCalibContext *ctx)
{
    const int n = std::min(ctx->levels, BayerNr::kLevels);
    std::string table;
    for (int k = 0; k < n; ++k)
        cformatTo(table, nullptr, "iso%d  ", kBaseIso << k);
    table += "\n";
    for (int j = 0; j < BayerNr::kLumaPoints; ++j) {
        cformatTo(table, nullptr, "%d   ", ctx->lumaPoints[j]);
        for (int k = 0; k < n; ++k)
            cformatTo(table, nullptr, "%d    ", int64_t(std::trunc(ctx->sigma[k][j])));
        table += "\n";
    }
    return "sw_bayernr_filter_sigma\n" + table + "\n\n\n\nsw_bayertnr_sigma\n" + table;
}

bool bayerNrCalibInit(BayerNrCalibContext *ctx, const NoiseCalibInput *in, const QString &outputFolder)
{
    ctx->error.clear();
    // Rejects anything the sample transform cannot scale to the 12-bit target.
    if (in->rawBitDepth < 1 || in->rawBitDepth > kMaxBits) {
        ctx->error = QStringLiteral("The raw bit depth %1 is not supported.").arg(in->rawBitDepth);
        return false;
    }
    if (in->maxIso < kBaseIso || in->maxIso > (kBaseIso << (BayerNr::kLevels - 1))) {
        ctx->error = QStringLiteral("The ISO %1 is not a standard ISO.").arg(in->maxIso);
        return false;
    }
    // Levels 0 to the level of maxIso are used; only their histograms are allocated here.
    ctx->levels = bayerNrIsoLevel(in->maxIso) + 1;
    for (int k = 0; k < ctx->levels; ++k) {
        ctx->counts[k].assign(BayerNr::kBins, 0);
        ctx->sumSquares[k].assign(BayerNr::kBins, 0);
        ctx->binCount[k] = BayerNr::kBins;
    }
    ctx->targetBits = 12;
    initLog2Exp2Tables(ctx);
    std::copy(kLumaPointTable, kLumaPointTable + BayerNr::kLumaPoints, ctx->lumaPoints);
    ctx->outputFolder = outputFolder;
    ctx->paramsFile = std::make_unique<TextSink>(filePath(outputFolder, kParamsFile), TextSink::Binary);
    // The params file is opened now so a bad output folder fails before any frame is processed.
    if (!ctx->paramsFile->isOpen()) {
        ctx->error = ctx->paramsFile->errorString();
        return false;
    }
    return true;
}

// Handles one ISO: a level marked measured has its histograms rebuilt from scratch and fitted, and
// a successful fit writes curve.dat. The call whose ISO equals maxIso builds the sigma tables and
// writes the params file, so it must come last.
bool bayerNrCalibIso(BayerNrCalibContext *ctx, NoiseCalibInput *in)
{
    ctx->error.clear();
    const int level = bayerNrIsoLevel(in->currentIso);
    // Level comes from the truncated ISO ratio, so any ISO from the base up to the run's top level
    // is accepted, standard or not.
    if (in->currentIso < kBaseIso || level >= ctx->levels) {
        ctx->error = QStringLiteral("The ISO %1 is outside the run's range.").arg(in->currentIso);
        return false;
    }
    if (in->measured[level]) {
        std::fill(ctx->counts[level].begin(), ctx->counts[level].end(), 0);
        std::fill(ctx->sumSquares[level].begin(), ctx->sumSquares[level].end(), 0);
        bayerNrAccumulateRawPairs(ctx, in, level);
        const std::vector<BayerNrPoint> points = bayerNrMeanPoints(ctx, level);
        ctx->pointCount[level] = int(points.size()); // at most kBins
        // the fit refuses fewer than kFitPoints points (frames without noise give none) and
        // leaves the coefficients as they were: the level is not measured
        if (bayerNrFitLevel(ctx, level, points) != 0) {
            // Clearing the flag makes bayerNrSigmaTables fill this level from its neighbours.
            in->measured[level] = 0;
        } else {
            TextSink curve(filePath(ctx->outputFolder, kCurveFile), TextSink::Binary);
            curve.write(bayerNrCurveText(points, ctx->coeffs[level]));
            if (!curve.commit()) {
                ctx->error = curve.errorString();
                return false;
            }
        }
    }
    if (in->currentIso != in->maxIso)
        return true;
    if (!bayerNrSigmaTables(ctx, in)) {
        ctx->error = QStringLiteral("No ISO was measured.");
        return false;
    }
    if (!ctx->paramsFile) {
        ctx->error = QStringLiteral("The run was not prepared.");
        return false;
    }
    ctx->paramsFile->write(bayerNrParamsText(ctx));
    if (!ctx->paramsFile->commit()) {
        ctx->error = ctx->paramsFile->errorString();
        return false;
    }
    return true;
}

// Frees every level's histograms, the swap releasing their memory, and drops the params file.
void bayerNrCalibClose(BayerNrCalibContext *ctx, const NoiseCalibInput *)
{
    for (int k = 0; k < BayerNr::kLevels; ++k) {
        std::vector<int64_t>().swap(ctx->counts[k]);
        std::vector<int64_t>().swap(ctx->sumSquares[k]);
        ctx->binCount[k] = 0;
    }
    ctx->paramsFile.reset();
}
