/*
 * Turns a raw Bayer frame into an 8-bit BGR picture and an NV16 buffer. parseSimRawName reads the
 * frame's size, depth, pattern and gains from the last ten underscore fields of its name, and
 * ispSettingsFromConfig reads from a parsed ConfigDat which modules are on and their tables.
 * runIspPipeline scales the samples to floats in 0..1 and then goes stage by stage: black level,
 * defect correction, white balance, demosaic, colour matrix, gamma, YUV. Demosaic, gamma and the
 * YUV step run in some form whether or not their modules are on. The other stages run only when
 * switched on.
 */
#include "IspPipeline.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Largest frame side a raw name may give.
constexpr int kMaxSide = 10000;
// Largest white-balance gain (times 1024) a raw name may give.
constexpr int kMaxGain1024 = 64 * 1024;
// A sample further than this (in full scale) above the largest or below the smallest
// of its eight same-channel neighbours is a defect.
constexpr float kDefectMargin = 0.1f;
// The number of gamma knots.
constexpr int kGammaPoints = 45;
// Full scale of the 12-bit codes in which the configuration gives black levels, matrix offsets and
// gamma knots.
constexpr double kFull12 = 4095.0;

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

// The cells of a table row after its label, as numbers.
bool rowNumbers(const QStringList &row, int from, int count, double *out)
{
    // Fails on a short row or on any cell that is not a finite number; out may be partly written
    // by then.
    if (row.size() < from + count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = row.at(from + i).toDouble(&ok);
        if (!ok || !std::isfinite(out[i]))
            return false;
    }
    return true;
}

// Any pattern outside 0..2 takes the default code, the same as pattern 3.
int demosaicCode(int bayerPattern)
{
    switch (bayerPattern) {
    case 0: return cv::COLOR_BayerRG2BGR; // BGGR
    case 1: return cv::COLOR_BayerGR2BGR; // GBRG
    case 2: return cv::COLOR_BayerGB2BGR; // GRBG
    default: return cv::COLOR_BayerBG2BGR; // RGGB
    }
}

uint8_t clamp8(float v)
{
    return uint8_t(std::min(255.0f, std::max(0.0f, std::round(v))));
}

} // namespace

// Channels are 0 R, 1 Gr, 2 Gb, 3 B. The column index is (row parity * 2 + column parity), so each
// table row lists the top-left, top-right, bottom-left and bottom-right of a 2 x 2 cell. For
// example, pattern 0 at row 1, column 1 gives index 3, which holds 0, red. Pattern 3 gives R Gr /
// Gb B. A pattern outside 0..3 gives 0.
int ispBayerChannel(int bayerPattern, int row, int col)
{
    static const int table[4][4] = {{3, 2, 1, 0}, {2, 3, 0, 1}, {1, 0, 3, 2}, {0, 1, 2, 3}};
    if (bayerPattern < 0 || bayerPattern > 3)
        return 0;
    return table[bayerPattern][((row & 1) << 1) | (col & 1)];
}

// Drops a ".raw" ending in any case, splits on '_' and reads the last ten fields as ints; there
// must be at least eleven fields, and the first must be non-empty. For example,
// "cap_1920_1080_10_3_100_33_1500_1700_1024_1024.raw" gives 1920 x 1080, 10 bits, pattern 3, ISO
// 100, 33 ms, and red and blue gains of 1500/1024 and 1700/1024.
bool parseSimRawName(const QString &fileName, SimRawName *out)
{
    QString base = QFileInfo(fileName).fileName();
    if (base.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive))
        base.chop(4);
    const QStringList fields = base.split(QLatin1Char('_'));
    if (fields.size() < 11 || fields.first().isEmpty())
        return false;
    int v[10];
    for (int i = 0; i < 10; ++i)
        if (!toInt(fields.at(fields.size() - 10 + i), &v[i]))
            return false;
    SimRawName name;
    name.width = v[0];
    name.height = v[1];
    name.bits = v[2];
    name.bayer = v[3];
    name.iso = v[4];
    name.exposureMs = v[5];
    name.redGain1024 = v[6];
    name.blueGain1024 = v[7];
    // Sides must be even and within 2..10000, depth within 8..16, and gains within 1..65536 (up to
    // 64 times); the last two fields must both be 1024.
    if (name.width < 2 || name.width > kMaxSide || name.height < 2 || name.height > kMaxSide ||
        name.width % 2 || name.height % 2 || name.bits < 8 || name.bits > 16 || name.bayer < 0 || name.bayer > 3 ||
        name.iso < 0 || name.exposureMs < 0 || name.redGain1024 <= 0 || name.redGain1024 > kMaxGain1024 ||
        name.blueGain1024 <= 0 || name.blueGain1024 > kMaxGain1024 || v[8] != 1024 || v[9] != 1024)
        return false;
    if (out)
        *out = name;
    return true;
}

// Fills a local IspSettings and writes *out only on success. A pipeline row turns a module on only
// when its second cell is "enable". Unknown modules and rows with fewer than two cells are
// ignored, and a later row for the same module overrides an earlier one.
bool ispSettingsFromConfig(const ConfigDat &config, const SimRawName &raw, IspSettings *out, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    IspSettings s;
    const ConfigTable *pipeline = config.table(QStringLiteral("PipeLine"), QStringLiteral("pipeline"));
    if (!pipeline)
        return fail(QStringLiteral("no \"pipeline\" table in block \"PipeLine\""));
    for (const QStringList &row : pipeline->cells) {
        if (row.size() < 2)
            continue;
        const bool on = row.at(1) == QLatin1String("enable");
        const QString &module = row.at(0);
        if (module == QLatin1String("BLC")) s.blc = on;
        else if (module == QLatin1String("DPC")) s.dpc = on;
        else if (module == QLatin1String("AWBG")) s.awbGain = on;
        else if (module == QLatin1String("ZVDM")) s.demosaic = on;
        else if (module == QLatin1String("CTK")) s.ctk = on;
        else if (module == QLatin1String("ZVGAMMA")) s.gamma = on;
        else if (module == QLatin1String("CSM")) s.csm = on;
        else if (module == QLatin1String("CONV422")) s.conv422 = on;
    }

    if (s.blc) {
        const ConfigTable *blc = config.table(QStringLiteral("BLC"), QStringLiteral("black_level"));
        if (!blc)
            return fail(QStringLiteral("BLC is on but block \"BLC\" has no \"black_level\" table"));
        static const char *labels[4] = {"R_BLACK_LEVEL", "GR_BLACK_LEVEL", "GB_BLACK_LEVEL", "B_BLACK_LEVEL"};
        // All four labels must be present. If a label appears twice, every matching row is checked
        // and the last one's value stays. Each level must lie in 0..4094.
        for (int c = 0; c < 4; ++c) {
            bool found = false;
            for (const QStringList &row : blc->cells)
                if (!row.isEmpty() && row.at(0) == QLatin1String(labels[c])) {
                    if (!rowNumbers(row, 1, 1, &s.blackLevel12[std::size_t(c)]) || s.blackLevel12[std::size_t(c)] < 0 ||
                        s.blackLevel12[std::size_t(c)] >= kFull12)
                        return fail(QStringLiteral("bad %1").arg(QLatin1String(labels[c])));
                    found = true;
                }
            if (!found)
                return fail(QStringLiteral("no %1 row").arg(QLatin1String(labels[c])));
        }
    }

    if (s.ctk) {
        // The light whose gains are nearest the raw's, then the first matrix named after it.
        const ConfigTable *awb = config.table(QStringLiteral("CCM"), QStringLiteral("awb_parameter"));
        const ConfigTable *coeff = config.table(QStringLiteral("CCM"), QStringLiteral("regCoeff"));
        QString light;
        double best = 0;
        const double r = raw.redGain1024 / 1024.0, b = raw.blueGain1024 / 1024.0;
        for (const QStringList &row : awb ? awb->cells : QVector<QStringList>()) {
            double g[4];
            if (!rowNumbers(row, 1, 4, g))
                return fail(QStringLiteral("bad awb_parameter row \"%1\"").arg(row.join(QLatin1Char(' '))));
            // Squared distance on the red gain (first number) and the blue gain (fourth). With raw
            // gains 1500 and 1700 and a row of 1400 ... 1700, d is (100/1024)^2. On a tie the
            // earlier row is kept.
            const double d = (g[0] / 1024.0 - r) * (g[0] / 1024.0 - r) + (g[3] / 1024.0 - b) * (g[3] / 1024.0 - b);
            if (light.isEmpty() || d < best) {
                light = row.at(0);
                best = d;
            }
        }
        // With no awb_parameter table, no regCoeff table or no matching row, CTK stays on and the
        // matrix is left as IspSettings holds it.
        if (!light.isEmpty() && coeff) {
            for (const QStringList &row : coeff->cells) {
                if (row.isEmpty() || row.at(0) == QLatin1String("light_type"))
                    continue;
                // A row is taken if its label is the light or starts with the light and an
                // underscore: "D65" matches "D65" and "D65_a" but not "D650". The first match
                // wins.
                if (row.at(0) != light && !row.at(0).startsWith(light + QLatin1Char('_')))
                    continue;
                double v[12];
                if (!rowNumbers(row, 1, 12, v))
                    return fail(QStringLiteral("bad regCoeff row \"%1\"").arg(row.at(0)));
                for (int k = 0; k < 9; ++k)
                    s.ccm[std::size_t(k)] = (k % 4 == 0 ? 1.0 : 0.0) + v[k] / 128.0;
                for (int k = 0; k < 3; ++k)
                    s.ccmOffset12[std::size_t(k)] = v[9 + k];
                s.ccmRow = row.at(0);
                break;
            }
        }
    }

    if (s.gamma) {
        const ConfigTable *gamma = config.table(QStringLiteral("ZVGAMMA"), QStringLiteral("gamma_table"));
        // The first two rows must each start with 45 numbers. Only the inputs must rise strictly;
        // the outputs are not checked. gammaValid is set only here.
        if (!gamma || gamma->cells.size() < 2 || !rowNumbers(gamma->cells.at(0), 0, kGammaPoints, s.gammaX.data()) ||
            !rowNumbers(gamma->cells.at(1), 0, kGammaPoints, s.gammaY.data()))
            return fail(QStringLiteral("ZVGAMMA is on but its \"gamma_table\" is not two rows of 45 numbers"));
        for (int i = 1; i < kGammaPoints; ++i)
            if (!(s.gammaX[std::size_t(i)] > s.gammaX[std::size_t(i - 1)]))
                return fail(QStringLiteral("gamma_table inputs do not rise"));
        s.gammaValid = true;
    }
    if (out)
        *out = s;
    return true;
}

// Each level, given in 12-bit codes, is shifted to the frame's depth and divided by full scale. At
// 10 bits a level of 256 becomes 64 / 1023 ≈ 0.0626, and the scale is ≈ 1.067, so the level maps
// to 0 and 1 stays at 1. The cap of 0.999 keeps the scale finite. Each row's two channels are
// looked up once, for its even and odd columns.
void ispBlackLevel(cv::Mat &bayer, int bayerPattern, const std::array<double, 4> &levels12, int bits)
{
    float level[4], scale[4];
    const double full = double((1 << bits) - 1);
    for (int c = 0; c < 4; ++c) {
        level[c] = float(std::min(0.999, std::ldexp(levels12[std::size_t(c)], bits - 12) / full));
        scale[c] = 1.0f / (1.0f - level[c]);
    }
    for (int r = 0; r < bayer.rows; ++r) {
        float *p = bayer.ptr<float>(r);
        const int c0 = ispBayerChannel(bayerPattern, r, 0), c1 = ispBayerChannel(bayerPattern, r, 1);
        for (int x = 0; x < bayer.cols; x += 2) {
            p[x] = std::max(0.0f, (p[x] - level[c0]) * scale[c0]);
            if (x + 1 < bayer.cols)
                p[x + 1] = std::max(0.0f, (p[x + 1] - level[c1]) * scale[c1]);
        }
    }
}

void ispDefectPixels(cv::Mat &bayer)
{
    // Tests and medians read from this copy, so a corrected sample never changes its neighbours'
    // tests.
    const cv::Mat in = bayer.clone();
    const int rows = in.rows, cols = in.cols;
    // Same-channel neighbours are two steps away; at the border the step turns inwards.
    const auto at = [&](int r, int c) {
        // Outside the frame, a step of two reflects by four (-2 becomes 2, rows becomes rows - 4).
        // The clamp then keeps frames smaller than four inside.
        r = r < 0 ? r + 4 : (r >= rows ? r - 4 : r);
        c = c < 0 ? c + 4 : (c >= cols ? c - 4 : c);
        r = std::min(std::max(r, 0), rows - 1);
        c = std::min(std::max(c, 0), cols - 1);
        return in.at<float>(r, c);
    };
    for (int r = 0; r < rows; ++r) {
        float *out = bayer.ptr<float>(r);
        const float *row = in.ptr<float>(r);
        const bool inner = r >= 2 && r + 2 < rows;
        for (int c = 0; c < cols; ++c) {
            float n[8];
            if (inner && c >= 2 && c + 2 < cols) {
                const float *up = in.ptr<float>(r - 2), *down = in.ptr<float>(r + 2);
                n[0] = up[c - 2]; n[1] = up[c]; n[2] = up[c + 2];
                n[3] = row[c - 2]; n[4] = row[c + 2];
                n[5] = down[c - 2]; n[6] = down[c]; n[7] = down[c + 2];
            } else {
                n[0] = at(r - 2, c - 2); n[1] = at(r - 2, c); n[2] = at(r - 2, c + 2);
                n[3] = at(r, c - 2); n[4] = at(r, c + 2);
                n[5] = at(r + 2, c - 2); n[6] = at(r + 2, c); n[7] = at(r + 2, c + 2);
            }
            const float lo = *std::min_element(n, n + 8), hi = *std::max_element(n, n + 8);
            const float v = row[c];
            if (v > hi + kDefectMargin || v < lo - kDefectMargin) {
                // nth_element puts the fifth smallest at n[4] and the smaller ones before it, so
                // lower is the fourth smallest and their mean is the median of the eight.
                std::nth_element(n, n + 4, n + 8);
                const float upper = n[4];
                const float lower = *std::max_element(n, n + 4);
                out[c] = 0.5f * (lower + upper);
            }
        }
    }
}

// Only R and B samples are scaled, and the results are capped at 1. For example, with a gain of
// 1500/1024 ≈ 1.465, 0.8 becomes 1.0.
void ispWhiteBalance(cv::Mat &bayer, int bayerPattern, double redGain, double blueGain)
{
    for (int r = 0; r < bayer.rows; ++r) {
        float *p = bayer.ptr<float>(r);
        for (int c = 0; c < bayer.cols; ++c) {
            const int ch = ispBayerChannel(bayerPattern, r, c);
            if (ch == 0)
                p[c] = std::min(1.0f, float(p[c] * redGain));
            else if (ch == 3)
                p[c] = std::min(1.0f, float(p[c] * blueGain));
        }
    }
}

cv::Mat ispDemosaic(const cv::Mat &bayer, int bayerPattern, bool openCv)
{
    if (openCv) {
        cv::Mat mosaic16, bgr16, bgr;
        // OpenCV demosaics 16-bit data, so 1.0 maps to 65535 and back; the result keeps that
        // precision.
        bayer.convertTo(mosaic16, CV_16U, 65535.0);
        cv::demosaicing(mosaic16, bgr16, demosaicCode(bayerPattern));
        bgr16.convertTo(bgr, CV_32F, 1.0 / 65535.0);
        return bgr;
    }
    // Without the demosaic module every 2 x 2 cell shows its own R, mean G and B.
    cv::Mat bgr(bayer.size(), CV_32FC3);
    for (int r = 0; r + 1 < bayer.rows; r += 2)
        for (int c = 0; c + 1 < bayer.cols; c += 2) {
            float v[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k)
                v[ispBayerChannel(bayerPattern, r + k / 2, c + k % 2)] = bayer.at<float>(r + k / 2, c + k % 2);
            // Vec3f is B, G, R: v[3] is blue, the two greens are averaged, and v[0] is red.
            const cv::Vec3f px(v[3], 0.5f * (v[1] + v[2]), v[0]);
            bgr.at<cv::Vec3f>(r, c) = bgr.at<cv::Vec3f>(r, c + 1) = px;
            bgr.at<cv::Vec3f>(r + 1, c) = bgr.at<cv::Vec3f>(r + 1, c + 1) = px;
        }
    return bgr;
}

// ccm holds R, G, B rows (index i * 3 + j); writing to (2 - i, 2 - j) puts R at index 2 on both
// axes. Offsets are divided by 4095 to match the 0..1 image. cv::transform gives m * (b, g, r, 1)
// per pixel, and the result is clipped to 0..1.
void ispColourMatrix(cv::Mat &bgr, const IspSettings &s)
{
    // The matrix works on R, G, B; the image is B, G, R: reverse rows and columns.
    cv::Matx34f m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m(2 - i, 2 - j) = float(s.ccm[std::size_t(i * 3 + j)]);
        m(2 - i, 3) = float(s.ccmOffset12[std::size_t(i)] / kFull12);
    }
    cv::transform(bgr, bgr, m);
    cv::min(bgr, cv::Scalar::all(1.0), bgr);
    cv::max(bgr, cv::Scalar::all(0.0), bgr);
}

// Between knots the 4096-entry table interpolates linearly, with the first output below the first
// knot and the last output above the last knot. Outputs are 12-bit and scaled by 255/4095. Without
// gamma the table is linear: code 2048 gives 127.53, which rounds to 128.
cv::Mat ispGamma8(const cv::Mat &bgr, const IspSettings &s)
{
    // A table over the 12-bit input.
    cv::Mat lut(1, 4096, CV_8U);
    for (int v = 0; v < 4096; ++v) {
        double y = v;
        if (s.gamma && s.gammaValid) {
            const auto &x = s.gammaX;
            const auto &g = s.gammaY;
            if (v <= x[0]) {
                y = g[0];
            } else if (v >= x[kGammaPoints - 1]) {
                y = g[kGammaPoints - 1];
            } else {
                // upper_bound finds the first knot above v, so i is the last knot at or below it;
                // because x[0] < v < x[44], i stays within 0..43.
                const int i = int(std::upper_bound(x.begin(), x.end(), double(v)) - x.begin()) - 1;
                const double t = (v - x[std::size_t(i)]) / (x[std::size_t(i + 1)] - x[std::size_t(i)]);
                y = g[std::size_t(i)] + t * (g[std::size_t(i + 1)] - g[std::size_t(i)]);
            }
        }
        lut.at<uint8_t>(v) = clamp8(float(y * 255.0 / kFull12));
    }
    cv::Mat codes;
    bgr.convertTo(codes, CV_16UC3, kFull12); // rounds to the nearest code
    cv::Mat out(bgr.size(), CV_8UC3);
    const uint8_t *table = lut.ptr<uint8_t>();
    for (int r = 0; r < codes.rows; ++r) {
        const uint16_t *in = codes.ptr<uint16_t>(r);
        uint8_t *o = out.ptr<uint8_t>(r);
        for (int i = 0; i < codes.cols * 3; ++i)
            o[i] = table[std::min<int>(in[i], 4095)];
    }
    return out;
}

// NV16 is a w x h Y plane followed by a w x h plane of interleaved U and V, so there are two bytes
// per pixel. With csm the values are full-range BT.601: grey 100, 100, 100 gives Y 100, U 128, V
// 128. Without csm, G is taken as Y, B as U and R as V.
QByteArray ispToNv16(const cv::Mat &bgr8, bool csm, bool conv422)
{
    const int w = bgr8.cols, h = bgr8.rows;
    QByteArray out(qsizetype(w) * h * 2, Qt::Uninitialized);
    uint8_t *yPlane = reinterpret_cast<uint8_t *>(out.data());
    uint8_t *uvPlane = yPlane + qsizetype(w) * h;
    std::vector<float> u(static_cast<std::size_t>(w)), v(static_cast<std::size_t>(w));
    for (int r = 0; r < h; ++r) {
        const cv::Vec3b *px = bgr8.ptr<cv::Vec3b>(r);
        uint8_t *yRow = yPlane + qsizetype(r) * w;
        uint8_t *uvRow = uvPlane + qsizetype(r) * w;
        for (int c = 0; c < w; ++c) {
            const float B = px[c][0], G = px[c][1], R = px[c][2];
            if (csm) {
                // BT.601, full range
                yRow[c] = clamp8(0.299f * R + 0.587f * G + 0.114f * B);
                u[std::size_t(c)] = 128.0f - 0.168736f * R - 0.331264f * G + 0.5f * B;
                v[std::size_t(c)] = 128.0f + 0.5f * R - 0.418688f * G - 0.081312f * B;
            } else {
                yRow[c] = uint8_t(G);
                u[std::size_t(c)] = B;
                v[std::size_t(c)] = R;
            }
        }
        // Each column pair stores U at the left and V at the right. With conv422 both are the
        // pair's average; otherwise the left pixel's values are used.
        for (int c = 0; c + 1 < w; c += 2) {
            const std::size_t i = std::size_t(c);
            uvRow[c] = clamp8(conv422 ? 0.5f * (u[i] + u[i + 1]) : u[i]);
            uvRow[c + 1] = clamp8(conv422 ? 0.5f * (v[i] + v[i + 1]) : v[i]);
        }
    }
    return out;
}

IspOutput runIspPipeline(const cv::Mat &raw16, const SimRawName &raw, const IspSettings &s)
{
    cv::Mat bayer;
    // The depth's full code maps to 1.0: at 10 bits, 1023 becomes 1.0.
    raw16.convertTo(bayer, CV_32F, 1.0 / double((1 << raw.bits) - 1));
    cv::min(bayer, 1.0, bayer); // samples above the depth's range
    // The order matters: black level comes before defect testing and white balance, so both work
    // on offset-free values, and white balance comes before demosaic, which mixes the channels.
    if (s.blc)
        ispBlackLevel(bayer, raw.bayer, s.blackLevel12, raw.bits);
    if (s.dpc)
        ispDefectPixels(bayer);
    if (s.awbGain)
        ispWhiteBalance(bayer, raw.bayer, raw.redGain1024 / 1024.0, raw.blueGain1024 / 1024.0);
    cv::Mat bgr = ispDemosaic(bayer, raw.bayer, s.demosaic);
    if (s.ctk)
        ispColourMatrix(bgr, s);
    IspOutput out;
    out.bgr8 = ispGamma8(bgr, s);
    out.nv16 = ispToNv16(out.bgr8, s.csm, s.conv422);
    return out;
}
