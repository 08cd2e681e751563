/*
 * Turns the colour-chart means measured under each page light into auto-white-balance tuning:
 * per-light grey gains, a 16-bit BGR patch table, the hue and chroma of chosen single-colour
 * patches, an RGB-to-xy matrix fit, and per-light grey lines in a rotated, scaled YUV space.
 * runAwbCalibration drives these steps in order, each feeding the next. The gains must exist for
 * every light before the single-colour means are taken, and the patch table must exist before the
 * YUV and xy conversions. The Gram-Schmidt QR, the SVD by repeated QR and the plane and line fits
 * serve the grey plane and the grey lines. Errors go to the log callback and to the result's error
 * line.
 */
#include "AwbCalibration.h"

#include "log4qt/Logger.h"

#include "SafeSave.h"
#include "matlab_xy_tuning.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// One-based patch numbers of the single-colour blocks; singleColorProcess subtracts 1 from each to
// index the patch table.
const int AwbCalib::kSingleColorBlocks[AwbCalib::kSingleColorBlockCount] = {15, 13, 5, 10, 14, 16};

namespace {

using namespace AwbCalib;

constexpr float kFloatEpsilon = 1.1920929e-07f;
// Grey patches: 19..21 for the gains, 18..22 for the XY fit, 18..23 for the grey lines.
constexpr int kGainPatches[3] = {19, 20, 21};
// These patch indexes are used directly as zero-based indexes into ColorInfo and the patch tables,
// so the XY fit reads patches 18..22 and the grey lines read 18..23.
constexpr int kXyFirstPatch = 18, kXyPatchCount = 5;
constexpr int kLineFirstPatch = 18, kLinePatchCount = 6;
// At most this many lights, the first ones in page order, feed the grey-plane fit.
constexpr int kPlaneLightLimit = 4;
// The rotation turns the grey plane by 100 degrees about its normal.
constexpr float kRotationAngle = 1.7453291f;
// Each rotated coordinate is scaled so that the cube [0, 250]^3 of (U, V, Y) / 256 values maps
// onto 0..256.
constexpr float kCubeSide = 250.0f;
// Smallest |d0| of a usable grey line.
constexpr float kMinLineSlope = 1e-6f;
// QR iteration of the SVD.
constexpr int kSvdMaxIterations = 30;
constexpr double kSvdTolerance = 2.2737e-13;
// A Gram-Schmidt column shorter than this counts as zero and ends the decomposition.
constexpr double kGramSchmidtFloor = 1e-5;

// Copied unchanged into every light's YUV region at the end of calcYuvAuxiliaryLine.
const float kThcurveU[6] = {50, 54, 70, 78, 110, 142};
const float kThcureTh[6] = {0.2f, 0.2f, 0.2f, 0.76f, 1, 4};

// 10-bit (R, G, B, 1) to 8-bit (U, V, Y, 1).
const float kRgbToUvy[16] = {-0.04296875f, -0.08203125f, 0.125f,       128,
                             0.125f,       -0.10546875f, -0.01953125f, 128,
                             0.07421875f,  0.146484375f, 0.029296875f, 0,
                             0,            0,            0,            1};

// Rounds to the nearest multiple of 1/16: 1.03 * 16 = 16.48 rounds to 16, giving 1.0. Halves go
// away from zero, as std::round does.
float roundToSixteenth(float value)
{
    return std::round(value * 16.0f) * 0.0625f;
}

uint16_t toU16(float mean)
{
    // A non-finite mean gives 0 rather than an undefined conversion; other values round and then
    // clamp, so 2.5 gives 2, -3 gives 0 and 70000 gives 65535.
    if (!std::isfinite(mean))
        return 0;
    const float rounded = std::nearbyint(mean); // ties to even
    return uint16_t(std::clamp(rounded, 0.0f, 65535.0f));
}

void setGain(float out[4], const float gains[4])
{
    std::copy(gains, gains + 4, out);
}

} // namespace

// Averages G/R and G/B over patches 19..21 into the R and B gains, with both G gains fixed at 1.
// It returns false as soon as any of those patches has a zero channel, which would divide by zero;
// gains are then left unwritten, because they are only set after the loop. Example: G/R values of
// 1.2, 1.3 and 1.4 give gains[0] = 1.3.
bool standardGainsFromGrey(const ColorInfo &info, float gains[4])
{
    float sumR = 0, sumB = 0;
    for (int p : kGainPatches) {
        if (info.r[p] == 0 || info.g[p] == 0 || info.b[p] == 0)
            return false;
        sumR += info.g[p] / info.r[p];
        sumB += info.g[p] / info.b[p];
    }
    gains[0] = float(double(sumR) / 3.0);
    gains[1] = 1;
    gains[2] = 1;
    gains[3] = float(double(sumB) / 3.0);
    return true;
}

// For each distinct named light found on the page, converts the chosen blocks' gain-balanced RGB
// to Lab and adds up chroma and hue in degrees. The sums are then divided by the number of lights
// found, giving means over the lights. Both outputs are reset first, so with no light found the
// means keep their reset values and lightsOut.count is 0.
void singleColorProcess(const uint16_t *patchBgr, const QStringList &lightNames, const QString estLights[3],
                        const int *blocks, int blockCount, const QVector<float> standardGains[4],
                        SingleColorBlocks &blocksOut, SingleColorLights &lightsOut, const AwbLog &log)
{
    blocksOut = SingleColorBlocks();
    lightsOut = SingleColorLights();
    blockCount = std::clamp(blockCount, 0, kMaxLights);
    int found = 0;
    for (int d = 0; d < 3; ++d) {
        if (estLights[d].isEmpty())
            continue; // a slot left without a light (fewer page lights than slots)
        // Each light counts once, in the means and in the saved list.
        const int earlier = int(std::find(estLights, estLights + d, estLights[d]) - estLights);
        if (earlier < d) {
            log(QStringLiteral("->WARNING(AWB): Single Color Estimation Light %1 names %2, as light %3 does: it is "
                               "left out.")
                    .arg(d + 1)
                    .arg(estLights[d])
                    .arg(earlier + 1));
            continue;
        }
        // The light's page index t selects both its gains and its rows of the patch table.
        const int t = lightNames.indexOf(estLights[d]);
        if (t < 0) {
            log(QStringLiteral("ERROR(AWB): Single Color Process: Can not find light: ") + estLights[d]);
            continue;
        }
        log(QStringLiteral("->INFO(AWB): Single Color Process: Light use for single color estimation (") +
            estLights[d] + QLatin1Char(')'));
        // Found lights fill the slots from the first, so the count covers exactly them.
        const QByteArray latin = estLights[d].toLatin1().left(31);
        // At most 31 bytes of the Latin-1 name are copied, into the slot given by the number of
        // lights found so far.
        std::memcpy(lightsOut.name[found], latin.constData(), size_t(latin.size()));
        // QVector::value gives 0 for an index past the end, so a gains vector shorter than the
        // page gives zero gains.
        const float rGain = standardGains[0].value(t), bGain = standardGains[3].value(t);
        lightsOut.RGain[found] = rGain;
        lightsOut.BGain[found] = bGain;
        for (int p = 0; p < blockCount; ++p) {
            blocksOut.index[p] = blocks[p];
            // Blocks are one-based patch numbers. Each patch holds three 16-bit values, B, G and R
            // in that order, hence bgr[2] for red.
            const uint16_t *bgr = patchBgr + (size_t(t) * kPatches + size_t(blocks[p] - 1)) * 3;
            // Red and blue take the light's gains before scaling to 0..1; green takes no gain.
            const float rgb[3] = {float(bgr[2]) * rGain / 65535.0f, float(bgr[1]) / 65535.0f,
                                  float(bgr[0]) * bGain / 65535.0f};
            float xyz[3], lab[3];
            srgbToXyz(rgb, xyz, 1);
            xyzToLab(xyz, lab, 1);
            // Chroma is the length of (a, b), and hue is its angle converted to degrees.
            blocksOut.meanC[p] += std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
            blocksOut.meanH[p] += std::atan2(lab[2], lab[1]) / 3.1415925f * 180.0f;
        }
        ++found;
    }
    // Without a found light the sums keep their reset values, and no division by zero occurs.
    if (found > 0) {
        for (int p = 0; p < blockCount; ++p) {
            blocksOut.meanC[p] /= float(found);
            blocksOut.meanH[p] /= float(found);
        }
    }
    blocksOut.count = blockCount;
    lightsOut.count = found;
}

// Fits the xy matrix from patches 18..22 of every light below lightCount except ignoreIndex, with
// all lights' samples concatenated. positions lists the one-based places of the reference light's
// samples in that list, capped at 255. Example: with no light ignored and refIndex 2, ten samples
// come before it, so positions is 11..15. The tuning library is initialised before the fit and
// terminated after it, also when the fit throws.
void calibrateRgb2xyMatrix(const QVector<ColorInfo> &info, int lightCount, int refIndex, int ignoreIndex,
                           float weights[3], float matrix[9])
{
    matlab_xy_tuningInitialize();
    std::vector<double> r, g, b;
    std::vector<std::uint8_t> positions;
    for (int light = 0; light < lightCount && light < info.size(); ++light) {
        if (light == ignoreIndex)
            continue;
        for (int k = 0; k < kXyPatchCount; ++k) {
            const int p = kXyFirstPatch + k;
            if (light == refIndex)
                positions.push_back(std::uint8_t(std::min<size_t>(r.size() + 1, 255)));
            r.push_back(info[light].r[p]);
            g.push_back(info[light].g[p]);
            b.push_back(info[light].b[p]);
        }
    }
    XyArray w, m;
    try {
        rgb2xyMatrixCalib(2, w, m, XyArray::doubles(r), XyArray::doubles(g), XyArray::doubles(b),
                          XyArray::uint8s(positions), XyArray::doubles({1.0 / 3, 1.0 / 3, 1.0 / 3}),
                          XyArray::doubles({0.25, 0.25, 0.25, -1.5708}), XyArray::doubles({0.9, 0.9, 0.9, 1.5708}),
                          XyArray::uint8s({0}));
    } catch (...) {
        matlab_xy_tuningTerminate();
        throw;
    }
    // weights takes 3 values and matrix takes 9, so a caller passing one array and that array plus
    // 3 fills 12 contiguous floats.
    for (int i = 0; i < 3; ++i)
        weights[i] = float(w[size_t(i)]);
    for (int i = 0; i < 9; ++i)
        matrix[i] = float(m[size_t(i)]);
    matlab_xy_tuningTerminate();
    // The fit's matrix and weights go to the file log at debug level, never to the
    // standard output.
    const Log4Qt::Logger *log = Log4Qt::Logger::logger("File");
    if (log->isDebugEnabled()) {
        QString text = QStringLiteral("AWB XY matrix:");
        for (int i = 0; i < 9; ++i)
            text += QStringLiteral(" %1").arg(double(matrix[i]), 0, 'f', 6);
        text += QStringLiteral(", weights:");
        for (int i = 0; i < 3; ++i)
            text += QStringLiteral(" %1").arg(double(weights[i]), 0, 'f', 6);
        log->debug(text);
    }
}

// Writes each patch's three values in stored order as "a, b, c, " text. A line break follows every
// eighth patch of a light, and one more follows each light.
QByteArray colorChartYuvText(const uint16_t *patchYuv, int lightCount)
{
    QByteArray text;
    char group[64];
    for (int light = 0; light < lightCount; ++light) {
        for (int p = 0; p < kPatches; ++p) {
            const uint16_t *yuv = patchYuv + (size_t(light) * kPatches + size_t(p)) * 3;
            std::snprintf(group, sizeof group, "%d, %d, %d, ", int(yuv[0]), int(yuv[1]), int(yuv[2]));
            text += group;
            if (p % 8 == 7)
                text += '\n';
        }
        text += '\n';
    }
    return text;
}

// Modified Gram-Schmidt QR of a rows x 3 row-major matrix: q is rows x 3 with orthonormal columns,
// and r is the 3 x 3 upper triangle, both row-major. As each column is normalised, its projection
// is removed at once from all the later columns.
void qrDecomposeGramSchmidt(const double *a, int rows, double *q, double r[9])
{
    std::vector<double> cols(size_t(rows) * 3);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < 3; ++j)
            cols[size_t(j) * rows + i] = a[i * 3 + j];
    std::fill(q, q + size_t(rows) * 3, 0.0);
    std::fill(r, r + 9, 0.0);
    for (int c = 0; c < 3; ++c) {
        double *col = &cols[size_t(c) * rows];
        double norm = 0;
        for (int i = 0; i < rows; ++i)
            norm += col[i] * col[i];
        norm = std::sqrt(norm);
        r[c * 3 + c] = norm;
        // A column nearly dependent on the earlier ones ends the decomposition. Its r diagonal,
        // every later q column and every later r entry stay 0 from the fills above.
        if (norm < kGramSchmidtFloor) {
            r[c * 3 + c] = 0;
            return;
        }
        for (int i = 0; i < rows; ++i)
            q[i * 3 + c] = col[i] / norm;
        for (int later = c + 1; later < 3; ++later) {
            double *other = &cols[size_t(later) * rows];
            double dot = 0;
            for (int i = 0; i < rows; ++i)
                dot += q[i * 3 + c] * other[i];
            r[c * 3 + later] = dot;
            for (int i = 0; i < rows; ++i)
                other[i] -= q[i * 3 + c] * dot;
        }
    }
}

namespace {

void transpose3(const double in[9], double out[9])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[j * 3 + i] = in[i * 3 + j];
}

// m (rows x 3) = m x q (3 x 3).
void multiplyRight(double *m, int rows, const double q[9])
{
    for (int i = 0; i < rows; ++i) {
        double row[3];
        for (int j = 0; j < 3; ++j)
            row[j] = m[i * 3 + 0] * q[0 * 3 + j] + m[i * 3 + 1] * q[1 * 3 + j] + m[i * 3 + 2] * q[2 * 3 + j];
        std::copy(row, row + 3, m + i * 3);
    }
}

} // namespace

// Singular value decomposition of a rows x 3 matrix by alternating QR steps. After the first two
// decompositions, a = u · rᵀ · vᵀ with r upper triangular, and each loop pass keeps that equality.
// The loop stops once the off-diagonal part of r falls below kSvdTolerance relative to its
// diagonal, or after kSvdMaxIterations passes. Fewer than 3 rows give false and leave the outputs
// unwritten.
bool svdByQrIteration(const double *a, int rows, double *u, double sigma[3], double v[9])
{
    if (rows < 3)
        return false;
    double r[9], rt[9], q[9];
    qrDecomposeGramSchmidt(a, rows, u, r);
    transpose3(r, rt);
    qrDecomposeGramSchmidt(rt, 3, v, r);
    for (int it = 0; it < kSvdMaxIterations; ++it) {
        double diag = std::sqrt(r[0] * r[0] + r[4] * r[4] + r[8] * r[8]);
        // A near-zero diagonal is replaced by 1, which makes the test absolute instead of dividing
        // by almost nothing.
        if (diag < 1e-5)
            diag = 1;
        if (std::sqrt(r[1] * r[1] + r[2] * r[2] + r[5] * r[5]) / diag < kSvdTolerance)
            break;
        transpose3(r, rt);
        qrDecomposeGramSchmidt(rt, 3, q, r);
        multiplyRight(u, rows, q);
        transpose3(r, rt);
        qrDecomposeGramSchmidt(rt, 3, q, r);
        multiplyRight(v, 3, q);
    }
    for (int i = 0; i < 3; ++i) {
        // Once r is nearly diagonal, its diagonal gives the singular values. A negative entry is
        // made positive by negating the matching column of u, which keeps a = u · diag · vᵀ.
        sigma[i] = std::abs(r[i * 3 + i]);
        if (r[i * 3 + i] < 0)
            for (int k = 0; k < rows; ++k)
                u[k * 3 + i] = -u[k * 3 + i];
    }
    // Order by decreasing singular value (the iteration nearly always leaves them so).
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int x, int y) { return sigma[x] > sigma[y]; });
    // When the first two positions are unchanged the third is too, so nothing needs to move.
    if (order[0] != 0 || order[1] != 1) {
        const std::vector<double> u0(u, u + size_t(rows) * 3);
        const double v0[9] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
        const double s0[3] = {sigma[0], sigma[1], sigma[2]};
        for (int j = 0; j < 3; ++j) {
            sigma[j] = s0[order[j]];
            for (int k = 0; k < rows; ++k)
                u[k * 3 + j] = u0[size_t(k) * 3 + size_t(order[j])];
            for (int k = 0; k < 3; ++k)
                v[k * 3 + j] = v0[k * 3 + order[j]];
        }
    }
    return true;
}

namespace {

// Fills zero columns of an orthonormal 3 x 3 basis (rank-deficient input) so the
// last column is always a unit vector orthogonal to the others.
void completeBasis(double v[9])
{
    // Columns shorter than 0.5 are replaced in order. The first becomes (1, 0, 0). The second
    // becomes a unit vector orthogonal to the first, built with a helper axis not nearly parallel
    // to it. The third becomes the cross product of the first two.
    auto column = [&](int c) { return std::array<double, 3>{v[c], v[3 + c], v[6 + c]}; };
    auto setColumn = [&](int c, const std::array<double, 3> &x) {
        v[c] = x[0];
        v[3 + c] = x[1];
        v[6 + c] = x[2];
    };
    auto norm = [](const std::array<double, 3> &x) { return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]); };
    auto cross = [](const std::array<double, 3> &x, const std::array<double, 3> &y) {
        return std::array<double, 3>{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    };
    if (norm(column(0)) < 0.5)
        setColumn(0, {1, 0, 0});
    if (norm(column(1)) < 0.5) {
        const auto c0 = column(0);
        std::array<double, 3> axis{1, 0, 0};
        if (std::abs(c0[0]) > 0.9)
            axis = {0, 1, 0};
        auto c1 = cross(c0, axis);
        const double n = norm(c1);
        setColumn(1, {c1[0] / n, c1[1] / n, c1[2] / n});
    }
    if (norm(column(2)) < 0.5)
        setColumn(2, cross(column(0), column(1)));
}

} // namespace

// Least-squares plane through the n points (a[i], b[i], c[i]): the normal is the right singular
// vector of the centred points with the least singular value, and the offset makes normal · p +
// offset = 0 at the mean. With fewer than 3 points, the rows are padded with zeros. With no points
// the mean is 0 and the basis is completed from (1, 0, 0), giving normal (0, -1, 0) and offset 0.
void fitPlane3d(const float *a, const float *b, const float *c, int n, float normal[3], float *offset)
{
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        mean[0] += a[i];
        mean[1] += b[i];
        mean[2] += c[i];
    }
    for (float &m : mean)
        m /= float(std::max(n, 1));
    std::vector<double> centred(size_t(std::max(n, 3)) * 3, 0.0);
    for (int i = 0; i < n; ++i) {
        centred[size_t(i) * 3 + 0] = double(a[i] - mean[0]);
        centred[size_t(i) * 3 + 1] = double(b[i] - mean[1]);
        centred[size_t(i) * 3 + 2] = double(c[i] - mean[2]);
    }
    const int rows = std::max(n, 3);
    std::vector<double> u(size_t(rows) * 3);
    double sigma[3], v[9];
    svdByQrIteration(centred.data(), rows, u.data(), sigma, v);
    completeBasis(v);
    // After the descending sort, the third column of v belongs to the smallest singular value.
    float nn[3] = {float(v[2]), float(v[5]), float(v[8])};
    float off = -(nn[0] * mean[0] + nn[1] * mean[1] + nn[2] * mean[2]);
    // The normal's sign is chosen so that the offset never exceeds 50.
    if (off > 50) {
        for (float &x : nn)
            x = -x;
        off = -off;
    }
    std::copy(nn, nn + 3, normal);
    *offset = off;
}

// For each light, fits a line through its patches 18..23 in coords, which holds kPatches * 3
// rotated coordinates per light. out gets six floats per light: p1, where the first coordinate is
// x0 + 10, then p2, at distance sqrt(2^exponent) from p1 along the line toward the larger first
// coordinate. Both points lie on the 1/16 grid. Example: exponent 15 gives 32768 and a distance of
// about 181.02.
void fitLightLineVectors(const float *coords, int lightCount, float x0, int exponent, float *out, bool *usable)
{
    const float squaredLength = std::ldexp(1.0f, exponent);
    for (int light = 0; light < lightCount; ++light) {
        float *line = out + size_t(light) * 6;
        std::fill(line, line + 6, 0.0f);
        usable[light] = false;
        float m[3] = {0, 0, 0};
        for (int k = 0; k < kLinePatchCount; ++k)
            for (int j = 0; j < 3; ++j)
                m[j] += coords[(size_t(light) * kPatches + size_t(kLineFirstPatch + k)) * 3 + size_t(j)];
        for (float &x : m)
            x /= float(kLinePatchCount);
        double centred[kLinePatchCount * 3];
        for (int k = 0; k < kLinePatchCount; ++k)
            for (int j = 0; j < 3; ++j)
                centred[k * 3 + j] =
                    double(coords[(size_t(light) * kPatches + size_t(kLineFirstPatch + k)) * 3 + size_t(j)] - m[j]);
        double u[kLinePatchCount * 3], sigma[3], v[9];
        svdByQrIteration(centred, kLinePatchCount, u, sigma, v);
        // The first column of v, which belongs to the largest singular value, is the line
        // direction.
        const float d[3] = {float(v[0]), float(v[3]), float(v[6])};
        const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // A direction with almost no first component cannot reach x0 + 10, so the light keeps its
        // zero line and usable stays false.
        if (std::abs(d[0]) < kMinLineSlope || !(d2 > 0))
            continue;
        const float t1 = (x0 + 10 - m[0]) / d[0];
        const float p1[3] = {x0 + 10, m[1] + d[1] * t1, m[2] + d[2] * t1};
        // half is the parameter step whose length |d| · half equals sqrt(squaredLength).
        const float half = std::sqrt(squaredLength / d2);
        const float ta = t1 - half, tb = t1 + half;
        const float t2 = (m[0] + d[0] * ta > m[0] + d[0] * tb) ? ta : tb;
        const float p2[3] = {m[0] + d[0] * t2, m[1] + d[1] * t2, m[2] + d[2] * t2};
        for (int j = 0; j < 3; ++j) {
            line[j] = roundToSixteenth(p1[j]);
            line[3 + j] = roundToSixteenth(p2[j]);
        }
        usable[light] = true;
    }
}

// The third output row is the unit plane normal. The first two rows are an orthonormal pair within
// the plane, turned by kRotationAngle. For a normal along U, m is 0 and (g, l) = (0, 1) is used;
// for example, n = (1, 0, 0) gives a third row of (1, 0, 0).
void greyPlaneRotation(const float n[3], float rows[9])
{
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float m = std::sqrt(n[1] * n[1] + n[2] * n[2]);
    const float h = -n[0] / len;
    // A normal along U has no (V, Y) part: any unit direction there will do.
    const float g = m > 0 ? n[1] / m : 0.0f;
    const float l = m > 0 ? n[2] / m : 1.0f;
    const float u = m / len;
    const float s = std::sin(kRotationAngle), c = std::cos(kRotationAngle);
    const float values[9] = {c * u, c * g * h - s * l, c * l * h + s * g,
                             s * u, s * g * h + c * l, s * l * h - c * g,
                             -h,    u * g,             u * l};
    std::copy(values, values + 9, rows);
}

// Builds the rotated, scaled YUV space and one grey line per light in it. The plane fitted to the
// grey patches of planeLights gives the rotation, and each rotated axis is scaled so that the cube
// maps to 0..256. rotation receives that transform composed with the RGB-to-UVY table, rounded to
// fixed steps. lines[0 .. lightCount-1] receive each light's two line points and the fixed
// thresholds.
void calcYuvAuxiliaryLine(const uint16_t *patchYuv, int lightCount, float rotation[16], AwbRtYuvRegion *lines,
                          const int *planeLights, int planeLightCount, const QStringList &lightNames,
                          const AwbLog &log)
{
    // 1. The plane of the grey patches of the first lights, in (U, V, Y) / 256.
    std::vector<float> pu, pv, py;
    for (int i = 0; i < planeLightCount; ++i) {
        const int light = planeLights[i];
        // Light indexes outside the page are skipped; with no point left, the plane fit falls back
        // to its completed default basis.
        if (light < 0 || light >= lightCount)
            continue;
        for (int k = 0; k < kLinePatchCount; ++k) {
            // The first of each patch's three values is taken as Y, so the plane works in (U, V,
            // Y) order.
            const uint16_t *yuv = patchYuv + (size_t(light) * kPatches + size_t(kLineFirstPatch + k)) * 3;
            pu.push_back(float(yuv[1]) / 256.0f);
            pv.push_back(float(yuv[2]) / 256.0f);
            py.push_back(float(yuv[0]) / 256.0f);
        }
    }
    float n[3], offset = 0;
    fitPlane3d(pu.data(), pv.data(), py.data(), int(pu.size()), n, &offset);

    // 2. Rotation about the plane normal.
    float flat[9];
    greyPlaneRotation(n, flat);
    const float rows[3][3] = {{flat[0], flat[1], flat[2]}, {flat[3], flat[4], flat[5]}, {flat[6], flat[7], flat[8]}};

    // 3. Scale each row so that the cube [0, 250]^3 maps onto 0..256.
    float rs[16] = {};
    for (int r = 0; r < 3; ++r) {
        // hi and lo are the largest and smallest values of row · x over the cube: positive
        // coefficients reach their maximum at 250, the others at 0, and the reverse for the
        // minimum. Example: row (0.6, -0.8, 0) gives hi 150, lo -200, scale 256 / 350 and an
        // offset of 256 · 200 / 350, about 146.3, so the row's range maps onto 0..256.
        float hi = 0, lo = 0;
        for (int j = 0; j < 3; ++j) {
            if (rows[r][j] >= kFloatEpsilon)
                hi += rows[r][j];
            else
                lo += rows[r][j];
        }
        hi *= kCubeSide;
        lo *= kCubeSide;
        float range = hi - lo;
        // A flat row would divide by zero, so its range is set to 1e-5.
        if (range < kFloatEpsilon)
            range = 1e-5f;
        const float scale = 256.0f / range;
        for (int j = 0; j < 3; ++j)
            rs[r * 4 + j] = scale * rows[r][j];
        rs[r * 4 + 3] = -scale * lo;
    }
    rs[15] = 1;

    // 4. The chip's matrix: RS x C on the 1/512 grid, last column on 1/16.
    for (int r = 0; r < 4; ++r) {
        // rotation is a row-major 4 x 4 that maps a 10-bit (R, G, B, 1) directly to the scaled
        // rotated coordinates. Each entry is rounded to 1/512, and the offsets in the last column
        // are then rounded again to 1/16.
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += rs[r * 4 + k] * kRgbToUvy[k * 4 + j];
            rotation[r * 4 + j] = float(std::round(double(sum) * 512.0) / 512.0);
        }
        rotation[r * 4 + 3] = roundToSixteenth(rotation[r * 4 + 3]);
    }

    // 5. Every patch in rotated coordinates.
    std::vector<float> coords(size_t(lightCount) * kPatches * 3);
    for (int light = 0; light < lightCount; ++light) {
        for (int p = 0; p < kPatches; ++p) {
            const uint16_t *yuv = patchYuv + (size_t(light) * kPatches + size_t(p)) * 3;
            // The same (U, V, Y) / 256 point as in the plane fit, taken through the unrounded rs
            // rather than the rounded chip matrix.
            const float in[4] = {float(yuv[1]) / 256.0f, float(yuv[2]) / 256.0f, float(yuv[0]) / 256.0f, 1};
            for (int r = 0; r < 3; ++r)
                coords[(size_t(light) * kPatches + size_t(p)) * 3 + size_t(r)] =
                    rs[r * 4] * in[0] + rs[r * 4 + 1] * in[1] + rs[r * 4 + 2] * in[2] + rs[r * 4 + 3] * in[3];
        }
    }

    // 6. The least c0 over the cube.
    float x0 = rs[3];
    // x0 starts at the offset and adds 250 times each negative coefficient of the first row,
    // giving the least first coordinate any point of the cube maps to.
    for (int j = 0; j < 3; ++j)
        if (rs[j] < kFloatEpsilon)
            x0 += kCubeSide * rs[j];

    // 7, 8. Grey lines and the fixed thresholds.
    std::vector<float> vectors(size_t(lightCount) * 6);
    std::unique_ptr<bool[]> usable(new bool[size_t(lightCount)]());
    // The exponent 15 sets the distance between each line's two points; disP1P2 below stores the
    // same 15.
    fitLightLineVectors(coords.data(), lightCount, x0, 15, vectors.data(), usable.get());
    for (int light = 0; light < lightCount; ++light) {
        AwbRtYuvRegion &line = lines[light];
        std::copy(kThcurveU, kThcurveU + 6, line.thcurve_u);
        std::copy(kThcureTh, kThcureTh + 6, line.thcure_th);
        line.disP1P2 = 15;
        std::copy(&vectors[size_t(light) * 6], &vectors[size_t(light) * 6] + 6, line.lineVector);
        // An unusable light still gets the thresholds and a zero line, and only a warning is
        // logged.
        if (!usable[light])
            log(QStringLiteral("->WARNING(AWB): ") + lightNames.value(light) +
                QStringLiteral(" grey patches give no YUV line."));
    }
}

// Makes one slot per default. A default is kept if it is a page light not already chosen.
// Otherwise the slot takes the first page light that no slot holds yet, or stays empty when every
// page light is taken. Example: page lights A, B, C and defaults B, X, B give B, empty, empty, and
// then B, A, C.
QStringList awbEstimationLightDefaults(const QStringList &lightNames, const QStringList &defaults)
{
    QStringList chosen;
    for (const QString &name : defaults)
        chosen.append(lightNames.contains(name) && !chosen.contains(name) ? name : QString());
    // A default the page lacks takes the first light no slot names yet, never a named one.
    for (QString &slot : chosen) {
        if (!slot.isEmpty())
            continue;
        for (const QString &light : lightNames)
            if (!light.isEmpty() && !chosen.contains(light)) {
                slot = light;
                break;
            }
    }
    return chosen;
}

// Returns the reason a run would be refused, or an empty string when it can go ahead. The checks
// run in order: IQ file loaded, charts present, charts matching the page lights, light count, then
// the XY reference.
QString awbCalibrationRefusal(bool iqLoaded, const QMap<QString, ColorInfo> &colorInfo,
                              const QStringList &lightNames, const QString &xyRefLight,
                              const QString &xyIgnoreLight)
{
    if (!iqLoaded)
        return QStringLiteral("->Info(AWB): Please load an IQ file at first.");
    if (colorInfo.isEmpty())
        return QStringLiteral("->Info(AWB): Color chart information does not exist.");
    // Same count and the same names: every page light has its chart.
    // Same count and the same names: every page light has its chart. The line names
    // the lights without a chart and the charts of no page light.
    QStringList noChart, noLight;
    for (const QString &name : lightNames)
        if (!colorInfo.contains(name) && !noChart.contains(name))
            noChart.append(name);
    for (auto it = colorInfo.constBegin(); it != colorInfo.constEnd(); ++it)
        if (!lightNames.contains(it.key()))
            noLight.append(it.key());
    // The sizes can differ with both lists empty when page names repeat: lights A, A with a single
    // chart of A give "1 charts for 2 page lights".
    if (!noChart.isEmpty() || !noLight.isEmpty() || colorInfo.size() != lightNames.size()) {
        QStringList parts;
        if (!noChart.isEmpty())
            parts.append(QStringLiteral("no chart of ") + noChart.join(QStringLiteral(", ")));
        if (!noLight.isEmpty())
            parts.append(QStringLiteral("a chart of %1, which %2 no page light")
                             .arg(noLight.join(QStringLiteral(", ")),
                                  noLight.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
        if (parts.isEmpty())
            parts.append(QStringLiteral("%1 charts for %2 page lights").arg(colorInfo.size()).arg(lightNames.size()));
        return QStringLiteral("->Info(AWB): Color chart information does not match: %1.").arg(parts.join(QStringLiteral("; ")));
    }
    if (lightNames.isEmpty())
        return QStringLiteral("ERROE(AWB): Light Source Number = 0!");
    if (lightNames.size() > kMaxLights)
        return QStringLiteral("->ERROR(AWB): At most %1 lights can be calibrated.").arg(kMaxLights);
    const int ref = lightNames.indexOf(xyRefLight);
    // indexOf gives the first match, so the reference is refused when it is missing or when it
    // names the same page light as the ignored one.
    if (ref < 0 || ref == lightNames.indexOf(xyIgnoreLight))
        return QStringLiteral("->ERROR(AWB): XY reference light ") + xyRefLight +
               QStringLiteral(" is not a usable page light.");
    return QString();
}

// Gives the charts in page-light order. It stops at the first light without a chart, so the result
// is shorter than the page unless every light has one.
QVector<ColorInfo> awbChartsInPageOrder(const QMap<QString, ColorInfo> &colorInfo, const QStringList &lightNames)
{
    QVector<ColorInfo> charts;
    for (const QString &name : lightNames) {
        const auto it = colorInfo.constFind(name);
        if (it == colorInfo.constEnd())
            break;
        charts << it.value();
    }
    return charts;
}

// Gives the thresholds of the stored light of this name when an entry exists at its index, and the
// default tables otherwise.
void awbThresholdsForLight(const AwbStoredLights &stored, const QString &name, float thcurve_u[6],
                           float thcure_th[6])
{
    static const float defaultU[6] = {50, 54, 70, 78, 110, 142};
    static const float defaultTh[6] = {0.1f, 0.2f, 0.2f, 0.76f, 1, 4};
    const int i = stored.names.indexOf(name);
    if (i >= 0 && i < stored.entries.size()) {
        const AwbLightSource &light = stored.entries[i];
        std::copy(light.rtYuvRegion.thcurve_u, light.rtYuvRegion.thcurve_u + 6, thcurve_u);
        std::copy(light.rtYuvRegion.thcure_th, light.rtYuvRegion.thcure_th + 6, thcure_th);
        return;
    }
    std::copy(defaultU, defaultU + 6, thcurve_u);
    std::copy(defaultTh, defaultTh + 6, thcure_th);
}

// Runs the calibration steps in the order they need: checks, the BGR table and gains for every
// light, single-colour means, the YUV tables, the xy fit and its fixed-point form, the chart text
// file and the grey lines. A failure returns the result with ok false and the logged line in
// error. Outputs filled before the failure remain in the result.
AwbCalibrationResult runAwbCalibration(const AwbCalibrationInput &input, const AwbLog &log)
{
    AwbCalibrationResult res;
    // Each failure logs its line and returns a copy of the result built so far.
    auto fail = [&](const QString &line) {
        res.ok = false;
        res.error = line;
        log(line);
        return res;
    };
    const int lights = input.lightNames.size();
    if (lights <= 0)
        return fail(QStringLiteral("ERROE(AWB): Light Source Number = 0!"));
    if (lights > kMaxLights)
        return fail(QStringLiteral("->ERROR(AWB): At most %1 lights can be calibrated.").arg(kMaxLights));
    // input.colorInfo is read by page index below, so it must hold exactly one chart per light.
    if (input.colorInfo.size() != lights)
        return fail(QStringLiteral("->Info(AWB): Color chart information does not match."));
    const int refIndex = input.lightNames.indexOf(input.xyRefLight);
    const int ignoreIndex = input.lightNames.indexOf(input.xyIgnoreLight);
    if (refIndex < 0 || refIndex == ignoreIndex)
        return fail(QStringLiteral("->ERROR(AWB): XY reference light ") + input.xyRefLight +
                    QStringLiteral(" is not a usable page light."));

    res.lightCount = lights;
    const size_t patches = size_t(lights) * kPatches;
    res.patchBgr.resize(int(patches * 3));
    for (auto &gains : res.standardGains)
        gains.resize(lights);

    // Gains and the patch table.
    for (int i = 0; i < lights; ++i) {
        const ColorInfo &info = input.colorInfo[i];
        for (int p = 0; p < kPatches; ++p) {
            // The table holds B, G and R for each patch, light after light, each a rounded 16-bit
            // mean.
            uint16_t *bgr = res.patchBgr.data() + (size_t(i) * kPatches + size_t(p)) * 3;
            bgr[0] = toU16(info.b[p]);
            bgr[1] = toU16(info.g[p]);
            bgr[2] = toU16(info.r[p]);
        }
        float gains[4];
        if (!standardGainsFromGrey(info, gains))
            return fail(QStringLiteral("->ERROR(AWB): ") + input.lightNames[i] +
                        QStringLiteral(" has a zero channel in its grey patches."));
        for (int c = 0; c < 4; ++c)
            res.standardGains[c][i] = gains[c];
        const QString &name = input.lightNames[i];
        // A light can take several of these roles; spatialLight2 sets both the high day gain and
        // the target gain.
        if (name == input.spatialLight1) {
            setGain(res.dayGainLow, gains);
            res.hasDayGainLow = true;
        }
        if (name == input.spatialLight2) {
            setGain(res.dayGainHigh, gains);
            setGain(res.targetGain, gains);
            res.hasDayGainHigh = true;
        }
        if (name == input.tempDefaultLight) {
            setGain(res.nightGain, gains);
            res.hasNightGain = true;
        }
    }

    // Runs after the loop because it reads the gains of whichever page lights it is given.
    singleColorProcess(res.patchBgr.constData(), input.lightNames, input.singleColorEstLights, kSingleColorBlocks,
                       kSingleColorBlockCount, res.standardGains, res.singleColorBlocks, res.singleColorLights, log);

    res.patchYuv.resize(int(patches * 3));
    res.patchUv.resize(int(patches * 2));
    rgbToYuvFixed(res.patchBgr.constData(), res.patchYuv.data(), res.patchUv.data(), lights, kPatches, 16);
    log(QStringLiteral("->INFO(AWB): process rgb2yuv ok."));

    try {
        // The 3 weights and the 9 matrix entries fill the first 12 floats of rgb2TcsPara.
        calibrateRgb2xyMatrix(input.colorInfo, lights, refIndex, ignoreIndex, res.rgb2TcsPara, res.rgb2TcsPara + 3);
    } catch (const std::exception &e) {
        return fail(QStringLiteral("->ERROR(AWB): XY matrix fit failed: ") + QString::fromLocal8Bit(e.what()));
    }
    log(QStringLiteral("->INFO(AWB): process calculate rgb2xy matrix ok."));

    convertRgb2TcsParaToFixed(res.rgb2TcsPara, res.rgb2TcsParaFixed);
    res.patchXyFixed.resize(int(patches * 2));
    rgbToXyFixed(res.rgb2TcsParaFixed, res.patchBgr.constData(), res.patchXyFixed.data(), lights, kPatches, 16);
    log(QStringLiteral("->INFO(AWB): process rgb2xy ok."));
    res.patchXy.resize(res.patchXyFixed.size());
    // The float values are the fixed-point ones divided by 1024.
    for (int i = 0; i < res.patchXyFixed.size(); ++i)
        res.patchXy[i] = float(res.patchXyFixed[i]) / 1024.0f;

    QString chartError;
    // A failed write only logs a warning, and the calibration goes on.
    if (!SafeSave::write(input.colorChartPath, colorChartYuvText(res.patchYuv.constData(), lights), false, &chartError))
        log(QStringLiteral("->WARNING(AWB): Can not write colorChartYUV.bin."));

    res.rtYuvRegions.resize(lights);
    // The grey plane uses the first lights in page order, up to four.
    const int planeLights[kPlaneLightLimit] = {0, 1, 2, 3};
    calcYuvAuxiliaryLine(res.patchYuv.constData(), lights, res.rgb2RotationYuvMat, res.rtYuvRegions.data(),
                         planeLights, std::min(lights, kPlaneLightLimit), input.lightNames, log);
    log(QStringLiteral("->INFO(AWB): calculate yuv auxiliary line ok."));
    res.ok = true;
    return res;
}
