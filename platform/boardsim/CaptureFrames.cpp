/*
 * Builds the synthetic data for the capture service. It loads one sensor's gain and exposure
 * tables from a JSON sensor list and inverts the register encodings back into a gain and a time in
 * seconds. It renders a scene, either a picture or a colour ramp, as three double planes. It
 * samples those planes through a Bayer pattern into 16-bit raw samples, with optional seeded
 * Gaussian noise, and packs the samples into wire bytes. It also builds NV12 or NV16 YUV frames. A
 * model must be loaded before decoding, and the output of planes feeds rawSamples, whose result
 * feeds rawWireBytes.
 */
#include "CaptureFrames.h"

#include "RegularFile.h"

#include "cJSON.h"

#include <opencv2/imgproc.hpp>

#include <QtEndian>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Indexed by the plane number c in CaptureScene::planes. At the far corner, where x + y equals the
// span, R reaches 0.8, G 1.0 and B 0.6.
constexpr double kRampWeights[3] = {0.8, 1.0, 0.6}; // R, G, B

// Returns nullptr for a null node, so a chain such as member(member(doc, a), b) yields nullptr at
// the first missing level and never dereferences null.
const cJSON *member(const cJSON *node, const char *name)
{
    return node ? cJSON_GetObjectItemCaseSensitive(node, name) : nullptr;
}

// One generator state per seed and frame number (splitmix64 of the two).
quint64 mixSeed(quint64 seed, quint64 frameNumber)
{
    // The frame number is mixed in before the scrambling rounds, so two frame numbers under one
    // seed give separate generator states and the noise does not repeat from frame to frame.
    quint64 z = seed + frameNumber * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

// ---- sensor ----------------------------------------------------------------------

double CaptureGainRow::registerAt(double gain) const
{
    // Encodes a gain into an unrounded register value. For example, gain 2 with exponent 1,
    // multiplier 16 and offset 0 gives 32.
    return std::pow(gain, exponent) * multiplier - offset;
}

bool CaptureSensorModel::checkRows(const QVector<CaptureGainRow> &rows, QString *error)
{
    // An empty table would leave decodeGain with no row to match, so it is refused up front.
    if (rows.isEmpty()) {
        *error = QStringLiteral("the sensor has no complete GainRange row");
        return false;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const CaptureGainRow &r = rows[i];
        // A NaN that load put in for a non-number fails every comparison here, so such a row is
        // refused. isfinite also refuses an infinite hi.
        if (!(r.lo > 0 && r.lo < r.hi && r.multiplier > 0 && r.exponent > 0) || !std::isfinite(r.hi)) {
            *error = QStringLiteral("GainRange row %1 is not a rising range with positive multiplier and exponent").arg(i);
            return false;
        }
        if (i > 0) {
            const CaptureGainRow &p = rows[i - 1];
            // A row must not start below the previous hi, and its first unrounded register must
            // reach the previous row's rounded top register. For example, a previous top of 31.6
            // rounds to 32, so a next row starting at 31.9 is refused because both would round to
            // 32.
            if (r.lo < p.hi || r.registerAt(r.lo) < std::round(p.registerAt(p.hi))) {
                *error = QStringLiteral("GainRange rows %1 and %2 map two gains to one register").arg(i - 1).arg(i);
                return false;
            }
        }
    }
    return true;
}

bool CaptureSensorModel::load(const QString &sensorListFile, const QString &name, QString *error)
{
    QString unread;
    // An empty result means nothing could be parsed, and unread may then hold the reason for the
    // error message.
    const QByteArray bytes = readRegularFile(sensorListFile, &unread);
    // cJSON_Delete frees the parsed tree on every return path. Empty bytes skip the parse and lead
    // to the read error below.
    std::unique_ptr<cJSON, void (*)(cJSON *)> doc(
        bytes.isEmpty() ? nullptr : cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size())), cJSON_Delete);
    if (!doc) {
        // What stands at the name, or why it could not be read, when that is the cause.
        *error = QStringLiteral("can not read the sensor list ") + sensorListFile
                 + (unread.isEmpty() ? QString() : QStringLiteral(": ") + unread);
        return false;
    }
    // The sensor name is looked up case-sensitively under CIS_List.
    const cJSON *entry = member(member(doc.get(), "CIS_List"), name.toUtf8().constData());
    if (!cJSON_IsObject(entry)) {
        *error = QStringLiteral("the sensor list has no sensor ") + name;
        return false;
    }
    const cJSON *range = member(member(entry, "Gain2Reg"), "GainRange");
    QVector<double> values;
    // A non-number entry becomes NaN rather than being skipped, so the values after it keep their
    // positions in the groups of seven, and checkRows refuses the row.
    for (const cJSON *v = cJSON_IsArray(range) ? range->child : nullptr; v; v = v->next)
        values.append(cJSON_IsNumber(v) ? v->valuedouble : std::numeric_limits<double>::quiet_NaN());
    rows.clear();
    // GainRange is a flat array read in groups of seven, of which the first five are used. A
    // trailing group of fewer than seven values is dropped, so 16 values give two rows.
    for (int i = 0; i + 7 <= values.size(); i += 7)
        rows.append({values[i], values[i + 1], values[i + 2], values[i + 3], values[i + 4]});
    if (!checkRows(rows, error)) {
        *error = name + QStringLiteral(": ") + *error;
        return false;
    }
    const cJSON *coeff = member(member(entry, "Time2Reg"), "fCoeff");
    // Fewer than four coefficients are refused before the items are read by index.
    if (cJSON_GetArraySize(coeff) < 4) {
        *error = name + QStringLiteral(": Time2Reg/fCoeff needs four numbers");
        return false;
    }
    for (int i = 0; i < 4; ++i)
        timeCoeff[i] = cJSON_GetArrayItem(coeff, i)->valuedouble;
    // fCoeff[2] divides the register in decodeTime, so zero is refused here.
    if (timeCoeff[2] == 0) {
        *error = name + QStringLiteral(": Time2Reg/fCoeff[2] is 0");
        return false;
    }
    const cJSON *ratio = member(member(member(entry, "CISDcgSet"), "Linear"), "dcg_ratio");
    // When dcg_ratio is missing or not positive, it falls back to 1, which makes the high
    // conversion gain change nothing.
    dcgRatio = cJSON_IsNumber(ratio) && ratio->valuedouble > 0 ? ratio->valuedouble : 1.0;
    return true;
}

bool CaptureSensorModel::decodeGain(qint32 gainReg, double *gain) const
{
    for (int i = 0; i < rows.size(); ++i) {
        const CaptureGainRow &r = rows[i];
        // A row's register range runs from the rounded encoding of lo to the rounded encoding of
        // hi. With lo 1, hi 2, multiplier 16, offset 0 and exponent 1, the range is 16 .. 32, and
        // register 24 decodes to 24 / 16 = 1.5.
        const double lo = std::round(r.registerAt(r.lo));
        const double hi = std::round(r.registerAt(r.hi));
        const bool last = i == rows.size() - 1;
        // Ranges are half-open, so a shared boundary register belongs to the later row. Only the
        // last row also takes its hi register.
        if (gainReg >= lo && (gainReg < hi || (last && gainReg <= hi))) {
            *gain = std::pow((double(gainReg) + r.offset) / r.multiplier, 1.0 / r.exponent);
            // A matching row can still give false, for example when gainReg + offset is negative
            // and the power yields NaN.
            return std::isfinite(*gain) && *gain > 0;
        }
    }
    return false;
}

bool CaptureSensorModel::decodeTime(qint32 exposureReg, quint32 timing1, quint32 timing2, quint32 timing3,
                                    double *seconds) const
{
    // The tool: P = t1 t2 t3 (32-bit), L = P t / t2, A = (L + c3) c2, B = t3 c0 + c1 in
    // single precision, reg = A + B truncated.
    const quint32 product = timing1 * timing2 * timing3;
    // A zero product, including a 32-bit product that wraps to zero, or a zero timing2 gives false
    // instead of a division by zero.
    if (product == 0 || timing2 == 0)
        return false;
    // B is rounded through float, the same precision in which the tool computes it, so the inverse
    // lands on the same values.
    const float b = float(timing3) * float(timeCoeff[0]) + float(timeCoeff[1]);
    // Inverts A = (L + c3) c2 and then seconds = L t2 / P. With timing (1, 1, 100000) and
    // coefficients (0, 0, 1, 0), register 5000 gives B 0, 5000 lines and 0.05 s.
    const double lines = (double(exposureReg) - double(b)) / timeCoeff[2] - timeCoeff[3];
    *seconds = lines * double(timing2) / double(product);
    return std::isfinite(*seconds) && *seconds > 0;
}

// ---- scene and frames --------------------------------------------------------------

void CaptureScene::planes(int width, int height, cv::Mat out[3]) const
{
    // The picture is resized with area averaging and split into B, G, R. Then bgr[2 - c] reorders
    // the planes to R, G, B and scales 0 .. 255 to 0 .. 1.
    if (!mPicture.empty()) {
        cv::Mat resized;
        cv::resize(mPicture, resized, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        cv::Mat bgr[3];
        cv::split(resized, bgr);
        for (int c = 0; c < 3; ++c)
            bgr[2 - c].convertTo(out[c], CV_64F, 1.0 / 255.0);
        return;
    }
    // span is the largest x + y. A 1 x 1 scene gives span 0 and all-zero planes rather than a
    // division by zero. At 4 x 3 the span is 5, and G at (3, 2) is 1.0.
    const double span = double(width) + double(height) - 2.0;
    for (int c = 0; c < 3; ++c) {
        out[c].create(height, width, CV_64F);
        for (int y = 0; y < height; ++y) {
            double *row = out[c].ptr<double>(y);
            for (int x = 0; x < width; ++x)
                row[x] = span > 0 ? kRampWeights[c] * double(x + y) / span : 0.0;
        }
    }
}

int bayerColour(int bayer, int x, int y)
{
    // Colours of the 2 x 2 cell (even row: even, odd column; odd row: even, odd column).
    static const int kCells[4][4] = {
        {2, 1, 1, 0}, // BGGR
        {1, 2, 0, 1}, // GBRG
        {1, 0, 2, 1}, // GRBG
        {0, 1, 1, 2}, // RGGB
    };
    // The cell index is row parity * 2 + column parity, and bayer & 3 keeps the table index in
    // range. For RGGB (3), pixel (1, 0) has index 1, which is green.
    return kCells[bayer & 3][(y & 1) * 2 + (x & 1)];
}

double SensorNoise::variance(double d, double gain, double range) const
{
    double v = 0;
    if (fullWell > 0)
        v += gain * range / fullWell * qBound(0.0, d, range);
    if (readNoise > 0)
        v += (gain * readNoise) * (gain * readNoise);
    // With R 1023, fullWell 1023, gain 2 and d 100, the shot term is 200. A readNoise of 1 adds 4,
    // giving 204.
    return v;
}

cv::Mat rawSamples(const RawFrameSpec &spec, const CaptureScene &scene, const SensorNoise &noise,
                   quint64 frameNumber)
{
    cv::Mat planes[3];
    // Builds the planes on every call. Callers that make many frames of one size use the planes
    // overload instead.
    scene.planes(spec.width, spec.height, planes);
    return rawSamples(spec, planes, noise, frameNumber);
}

cv::Mat rawSamples(const RawFrameSpec &spec, const cv::Mat planes[3], const SensorNoise &noise, quint64 frameNumber)
{
    // Without noise, this gives exactly the noiseless samples, including their rounding.
    if (!noise.enabled())
        return rawSamples(spec, planes);
    // For 10 bits, top is 1023. Black is clamped so that the range above it is never negative.
    const double top = double((1 << spec.bits) - 1);
    const double black = qBound(0.0, double(spec.black), top);
    const double range = top - black;
    // Values are drawn in row-major order from a generator seeded only by the seed and the frame
    // number, so the same pair reproduces a frame exactly.
    cv::RNG rng(mixSeed(noise.seed, frameNumber));
    cv::Mat out(spec.height, spec.width, CV_16U);
    for (int y = 0; y < spec.height; ++y) {
        quint16 *row = out.ptr<quint16>(y);
        const double *p[3] = {planes[0].ptr<double>(y), planes[1].ptr<double>(y), planes[2].ptr<double>(y)};
        for (int x = 0; x < spec.width; ++x) {
            // An exposure above 1 can push d past the range. The clamp below then saturates the
            // sample at top.
            const double d = p[bayerColour(spec.bayer, x, y)][x] * spec.exposure * range;
            const double sigma = std::sqrt(noise.variance(d, spec.gain, range));
            // The noise is added before rounding, unlike the noiseless path, which rounds d alone.
            // The result is clamped to 0 .. top, so negative noise never wraps the quint16.
            const double v = std::round(black + d + sigma * rng.gaussian(1.0));
            row[x] = quint16(qBound(0.0, v, top));
        }
    }
    return out;
}

cv::Mat rawSamples(const RawFrameSpec &spec, const CaptureScene &scene)
{
    cv::Mat planes[3];
    scene.planes(spec.width, spec.height, planes);
    return rawSamples(spec, planes);
}

cv::Mat rawSamples(const RawFrameSpec &spec, const cv::Mat planes[3])
{
    const double top = double((1 << spec.bits) - 1);
    const double black = qBound(0.0, double(spec.black), top);
    cv::Mat out(spec.height, spec.width, CV_16U);
    for (int y = 0; y < spec.height; ++y) {
        quint16 *row = out.ptr<quint16>(y);
        const double *p[3] = {planes[0].ptr<double>(y), planes[1].ptr<double>(y), planes[2].ptr<double>(y)};
        for (int x = 0; x < spec.width; ++x) {
            const double s = p[bayerColour(spec.bayer, x, y)][x];
            // With 10 bits, black 64, s 0.5 and exposure 1, the sample is 64 + round(479.5) = 544.
            const double v = black + std::round(s * spec.exposure * (top - black));
            row[x] = quint16(qBound(0.0, v, top));
        }
    }
    return out;
}

QByteArray rawWireBytes(const RawFrameSpec &spec, const cv::Mat &samples)
{
    // Two bytes per sample, in row order.
    QByteArray out(int(qint64(samples.total()) * 2), Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    // With sample fix, samples are moved to the top bits: 10 bits shift by 6, so 544 becomes
    // 34816. Only single frames with fix 1 go big-endian.
    const int shift = spec.sampleFix ? 16 - spec.bits : 0;
    const bool bigEndian = spec.sampleFix && !spec.multiple;
    for (int y = 0; y < samples.rows; ++y) {
        const quint16 *row = samples.ptr<quint16>(y);
        for (int x = 0; x < samples.cols; ++x, o += 2) {
            const quint16 v = quint16(row[x] << shift);
            if (bigEndian)
                qToBigEndian<quint16>(v, o);
            else
                qToLittleEndian<quint16>(v, o);
        }
    }
    return out;
}

qint64 yuvFrameSize(int width, int height, int format)
{
    // The count is computed in single precision and truncated, as the tool counts it. For 1920 x
    // 1080 NV12 this is 3110400, and any other format gives 0.
    const float bytesPerPixel = format == 0 ? 1.5f : format == 1 ? 2.0f : 0.0f;
    return qint64(float(qint64(width) * height) * bytesPerPixel);
}

QByteArray yuvFrame(int width, int height, int format, qint64 size, const CaptureScene &scene)
{
    // The buffer is zero-filled and exactly size bytes long. A size beyond the content leaves
    // trailing zeros, and a smaller size cuts the writing short.
    QByteArray out(int(size), '\0');
    if (size <= 0 || width <= 0 || height <= 0)
        return out;
    cv::Mat planes[3];
    scene.planes(width, height, planes);
    cv::Mat bgr8;
    std::vector<cv::Mat> channels(3);
    for (int c = 0; c < 3; ++c)
        planes[2 - c].convertTo(channels[size_t(c)], CV_8U, 255.0);
    cv::merge(channels, bgr8);
    cv::Mat yuv;
    cv::cvtColor(bgr8, yuv, cv::COLOR_BGR2YUV);
    cv::Mat yuvPlanes[3];
    cv::split(yuv, yuvPlanes);

    // Luma, then the chroma pairs of each 2 x 2 (NV12) or 2 x 1 (NV16) cell.
    const int chromaW = (width + 1) / 2;
    // Chroma sizes round up. NV12 halves both sides and NV16 halves only the width, so a 5 x 3
    // NV12 frame has 3 x 2 chroma cells.
    const int chromaH = format == 0 ? (height + 1) / 2 : height;
    cv::Mat u;
    cv::Mat v;
    cv::resize(yuvPlanes[1], u, cv::Size(chromaW, chromaH), 0, 0, cv::INTER_AREA);
    cv::resize(yuvPlanes[2], v, cv::Size(chromaW, chromaH), 0, 0, cv::INTER_AREA);
    qint64 at = 0;
    // The luma rows go first, each copied only as far as the size allows.
    for (int y = 0; y < height && at < size; ++y) {
        const qint64 n = qMin<qint64>(width, size - at);
        std::memcpy(out.data() + at, yuvPlanes[0].ptr<uchar>(y), size_t(n));
        at += n;
    }
    for (int y = 0; y < chromaH && at < size; ++y) {
        const uchar *pu = u.ptr<uchar>(y);
        const uchar *pv = v.ptr<uchar>(y);
        // at + 1 < size keeps a U, V pair from being split. An odd last byte stays zero.
        for (int x = 0; x < chromaW && at + 1 < size; ++x) {
            out[int(at++)] = char(pu[x]);
            out[int(at++)] = char(pv[x]);
        }
    }
    return out;
}
