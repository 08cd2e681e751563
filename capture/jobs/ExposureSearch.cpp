/*
 * Evaluates a raw trial frame against a brightness target and picks the next gain and exposure
 * time. The frame is scaled to 16 bits and loses its per-channel black level. Its peak is then
 * compared with the target on the 8-bit scale. On a miss, the wanted product of milliseconds and
 * gain is matched against grids of exposure and gain candidates. runSearch feeds each result into
 * the next trial until the target is met, a trial fails or kMaxTrials runs out.
 */
#include "ExposureSearch.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace ExposureSearch {

namespace {

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

int bayerChannelIndex(int pattern, int row, int column)
{
    static const int kTable[4][4] = {
        {3, 2, 1, 0}, // BGGR
        {2, 3, 0, 1}, // GBRG
        {1, 0, 3, 2}, // GRBG
        {0, 1, 2, 3}, // RGGB
    };
    if (pattern < 0 || pattern > 3)
        return 0;
    // The column comes from parity alone: row 1, column 0 picks entry (1 & 1) * 2 + 0 = 2, so
    // every 2 x 2 tile maps the same way.
    return kTable[pattern][(row & 1) * 2 + (column & 1)];
}

void subtractBlackLevel(quint16 *samples, int rows, int cols, const int levels[4], int pattern)
{
    for (int r = 0; r < rows; ++r) {
        // A row holds only two channels, one on even and one on odd columns, so both levels are
        // looked up once per row.
        const int even = levels[bayerChannelIndex(pattern, r, 0)];
        const int odd = levels[bayerChannelIndex(pattern, r, 1)];
        quint16 *row = samples + qint64(r) * cols;
        for (int c = 0; c < cols; ++c) {
            const int level = (c & 1) ? odd : even;
            row[c] = row[c] < level ? 0 : quint16(row[c] - level);
        }
    }
}

QVector<int> exposureCandidates(double expBegin, double expEnd, bool antiFlicker50Hz)
{
    // Whole milliseconds, halves away from zero.
    int lo = int(std::round(expBegin * 1000));
    int hi = int(std::round(expEnd * 1000));
    QVector<int> out;
    int step = 1;
    int count = 0;
    if (antiFlicker50Hz) {
        // Raises lo to the first 10 ms step at or above it, so 1 ms becomes 10 ms; a lo above
        // kFlickerLowMaxMs stays as it is.
        for (int v = kFlickerGridMs; v <= kFlickerLowMaxMs; v += kFlickerGridMs) {
            if (v >= lo) {
                lo = v;
                break;
            }
        }
        // Walking down from kFlickerTopMs, a hi strictly above a step is set one step below that
        // step: hi 33 exceeds 30 and becomes 20, while hi 40 equals a step and stays.
        for (int v = kFlickerTopMs; v >= kFlickerGridMs; v -= kFlickerGridMs) {
            if (hi > v) {
                hi = qMax(kFlickerGridMs, v - kFlickerGridMs);
                break;
            }
            if (hi == v)
                break;
        }
        step = kFlickerGridMs;
        // With lo 10 and hi 20 this gives (20 - 10) / 10 + 1 = 2 candidates, 10 and 20 ms.
        count = int(double(hi - lo) / kFlickerGridMs + 1);
    } else {
        // Every whole millisecond counts here: 0.001 to 0.033 s gives 1 .. 33, which is 33
        // candidates.
        count = hi - lo + 1;
    }
    for (int i = 0; i < count; ++i)
        out.append(lo + i * step);
    return out;
}

QVector<double> gainCandidates(double gainBegin, double gainEnd)
{
    QVector<double> out;
    // Counts grid points from gainBegin to gainEnd inclusive; int(n) truncates, so the last
    // candidate never exceeds gainEnd.
    const double n = (gainEnd - gainBegin) / kGainGrid + 1;
    // The negated test also rejects NaN and a reversed range; the cap bounds the vector's size.
    if (!(n > 0) || n > 1e6)
        return out;
    for (int j = 0; j < int(n); ++j)
        out.append(gainBegin + j * kGainGrid);
    return out;
}

Evaluation evaluateTryExposure(const Params &p, double gain, double time, const QByteArray &frame)
{
    Evaluation e;
    e.gain = gain;
    e.time = time;
    const qint64 samples = qint64(p.width) * p.height;
    // The frame needs exactly two bytes per sample; any other size, or an empty image, yields gain
    // 0 with the time unchanged.
    if (samples <= 0 || frame.size() != samples * 2) {
        e.lines << QStringLiteral("Cannot open file try_exp.raw");
        e.gain = 0;
        return e;
    }
    // Brings samples up to 16 bits: a 10-bit sensor gives shift 6, so 1023 becomes 65472.
    const int shift = qBound(0, 16 - p.sensorBits, 16);
    QVector<quint16> image(static_cast<int>(samples));
    const auto *b = reinterpret_cast<const uchar *>(frame.constData());
    for (qint64 i = 0; i < samples; ++i) {
        const quint32 v = quint32(b[2 * i] | (b[2 * i + 1] << 8)) << shift;
        image[int(i)] = quint16(qMin<quint32>(v, 65535));
    }
    subtractBlackLevel(image.data(), p.height, p.width, p.blackLevels, p.bayer);
    quint16 top = 0;
    for (quint16 v : image)
        top = qMax(top, v);
    const double max = top / 256.0;

    e.lines << QStringLiteral("curGain = ") + num(gain) + QStringLiteral(" curTime=") + num(time);
    // The mean of the four 16-bit black levels on the 8-bit scale (sum / 4 / 256): levels of 4096
    // each give 16, so a target of 200 becomes an aim of 184.
    const int offset = (p.blackLevels[0] + p.blackLevels[1] + p.blackLevels[2] + p.blackLevels[3]) / 1024;
    const double aim = p.target - offset;
    e.lines << QStringLiteral("maxValue = ") + num(max) + QStringLiteral(" targetValue=") + num(aim);
    const double tol = p.tolerancePercent / 100.0;
    e.lines << QStringLiteral("tolerance = ") + num(tol * aim);
    // With 10% tolerance and an aim of 184, a peak within 18.4 of the aim, inclusive, meets the
    // target.
    if (tol * aim >= std::fabs(max - aim)) {
        e.met = true;
        return e;
    }

    // The wanted product of milliseconds and gain.
    double wanted = time * gain * 1000;
    // A peak within 2 of the ceiling left after the black level counts as clipped and halves the
    // product, and a near-black frame doubles it. Otherwise the product scales linearly: 10 ms at
    // gain 2 with peak 92 and aim 184 asks for 40.
    if (max >= 255 - offset - 2)
        wanted *= 0.5;
    else if (max < 2)
        wanted *= 2;
    else
        wanted = wanted * aim / max;

    const QVector<int> exposures = exposureCandidates(p.expBegin, p.expEnd, p.antiFlicker50Hz);
    const QVector<double> gains = gainCandidates(p.gainBegin, p.gainEnd);
    double bestExposure = 0;
    double bestGain = 9999;
    double bestError = 9999;
    for (double g : gains) {
        for (int ms : exposures) {
            const double product = g * ms;
            const double error = std::fabs(product - wanted);
            // Keeps only candidates whose relative error is under the tolerance; the negated form
            // also drops a zero product, whose ratio is not finite.
            if (!(error / product < tol))
                continue;
            // Prefers the longest exposure, then the smallest error among equal exposures.
            if (ms > bestExposure || (ms == bestExposure && error < bestError)) {
                bestExposure = ms;
                bestGain = g;
                bestError = error;
            }
        }
    }
    // Converts back to seconds; when no candidate qualified, time becomes 0 and gain 9999.
    e.time = bestExposure / 1000;
    e.gain = bestGain;
    e.lines << QStringLiteral("Nearest exposure is: gain=") + num(e.gain) + QStringLiteral(" exp=") + num(e.time);
    return e;
}

Evaluation evaluateTryExposure(const Params &p, double gain, double time, const QString &fileName)
{
    return evaluateTryExposure(p, gain, time, readRegularFile(fileName));
}

SearchResult runSearch(const Params &p, double gain, double time,
                       const std::function<bool(double, double, QString *)> &trial,
                       const std::function<void(const QStringList &)> &log)
{
    SearchResult r;
    r.gain = gain;
    r.time = time;
    for (int n = 0; n < kMaxTrials; ++n) {
        QString file;
        // A failed capture ends the search with met false and the last setting tried.
        if (!trial(r.gain, r.time, &file))
            return r;
        r.trialFiles << file;
        const Evaluation e = evaluateTryExposure(p, r.gain, r.time, file);
        log(e.lines);
        r.gain = e.gain;
        r.time = e.time;
        if (e.met) {
            r.met = true;
            return r;
        }
    }
    log({QStringLiteral("Exposure search failed after %1 trials.").arg(kMaxTrials)});
    return r;
}

bool clearTryFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return false;
    // Only plain files directly in the folder are removed, hidden and system ones included; a
    // failed removal is not reported, and true is returned once the folder exists.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(info.absoluteFilePath());
    return true;
}

} // namespace ExposureSearch
