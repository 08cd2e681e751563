/*
 * Builds the folder and file names of captured frames, the value lists of a manual sweep and the
 * sensor-name check, and rewrites raw samples in place or into another buffer. The prefix
 * functions feed rawFileName and yuvFileName, which add a time stamp from timeText.
 */
#include "CaptureNames.h"

#include <QtEndian>

#include <cstring>

namespace CaptureNames {

QString timeText(const QTime &time)
{
    // QTime::msec runs from 0 to 999 with no padding, so 12:05:09.045 gives "12050945" and
    // 12:05:09.450 gives "120509450".
    return time.toString(QStringLiteral("hhmmss")) + QString::number(time.msec());
}

const char *gainModeName(int index)
{
    switch (index) {
    case 0:
        return "lcg";
    case 1:
        return "hcg";
    default:
        return "normal";
    }
}

const char *lightModeName(int index)
{
    switch (index) {
    case 0:
        return "lowL";
    case 1:
        return "highL";
    default:
        return "normL";
    }
}

QString manualDirectory(const QString &savePath, const QString &module)
{
    return savePath + QLatin1Char('/') + module;
}

QString cleanDirectory(const QString &savePath, const QString &module)
{
    QString dir = manualDirectory(savePath, module);
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // This is a single pass of non-overlapping replacement: "a//b" becomes "a/b", but "///"
    // becomes "//".
    dir.replace(QStringLiteral("//"), QStringLiteral("/"));
    return dir;
}

// The size texts go through toInt, which gives 0 for text that is not a number; gain 2 and time
// 0.01 s come out as "_2.0x_0.010s_".
QString rawPrefix(const QString &dir, const CaptureJobSettings &s, int sensorBits, double gain, double time,
                  int gainModeIndex)
{
    // Texts go in as they are (a folder or sensor name may hold any character); only the
    // numbers take C conventions.
    return dir + QStringLiteral("/derad_") + s.sensorName + QLatin1Char('_') + s.lightName
           + QString::asprintf("_%d_%d_%dbpp_%.1fx_%.3fs_%s_%s_", s.resWText.toInt(), s.resHText.toInt(), sensorBits,
                               gain, time, gainModeName(gainModeIndex), lightModeName(s.lightModeIndex));
}

QString rawFileName(const QString &prefix, bool multiple, const QTime &time)
{
    return prefix + (multiple ? QStringLiteral("multiple_") : QStringLiteral("single_")) + timeText(time)
           + QStringLiteral(".raw");
}

QString yuvPrefix(const QString &dir, int width, int height)
{
    return dir + QString::asprintf("/yuv_frame_%d_%d_", width, height);
}

QString yuvFileName(const QString &prefix, const QTime &time)
{
    return prefix + QLatin1Char('_') + timeText(time) + QStringLiteral(".yuv");
}

qint64 yuvFrameBytes(int width, int height, float bytesPerPixel)
{
    // The pixel count is held in a float before the multiply, so counts above 2^24 may be rounded.
    return qint64(float(qint64(width) * height) * bytesPerPixel);
}

bool stepList(double begin, double step, double end, bool stepping, QVector<double> *out)
{
    out->clear();
    // Without stepping, last is begin itself, so the list holds only begin whatever end is.
    const double last = stepping ? end : begin;
    for (double v = begin; v <= last; v += step) {
        if (out->size() == kMaxSteps)
            return false;
        out->append(v);
        // After the first value, a zero, negative or NaN step ends the loop: true when begin
        // equals last, false otherwise.
        if (!(step > 0))
            return begin == last ? true : false; // a step of 0 would never end
    }
    return true;
}

bool validSensorName(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

void fixRawSamples(const char *src, char *dst, qint64 size, int bits, bool multiple)
{
    const int shift = qBound(0, 16 - bits, 16);
    // Four little-endian samples per 64-bit word: swap the bytes of each 16-bit lane
    // (single frames), then shift every lane right, masking what crossed from the lane
    // above.
    constexpr quint64 kLow = 0x00FF00FF00FF00FFull;
    // With 12 bits the shift is 4 and each lane keeps 0x0FFF, clearing the four bits that came
    // down from the lane above.
    const quint64 laneMask = shift >= 16 ? 0 : (0xFFFFull >> shift) * 0x0001000100010001ull;
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, src + i, 8);
        w = qFromLittleEndian(w);
        if (!multiple)
            w = ((w & kLow) << 8) | ((w >> 8) & kLow);
        w = (w >> shift) & laneMask;
        w = qToLittleEndian(w);
        std::memcpy(dst + i, &w, 8);
    }
    // The last bytes short of a full word go one sample at a time; an odd final byte is left as it
    // is.
    for (; i + 1 < size; i += 2) {
        const auto *b = reinterpret_cast<const uchar *>(src + i);
        quint32 v = multiple ? quint32(b[0] | (b[1] << 8)) : quint32((b[0] << 8) | b[1]);
        v >>= shift;
        dst[i] = char(v & 0xFF);
        dst[i + 1] = char(v >> 8);
    }
}

void fixRawSamples(char *data, qint64 size, int bits, bool multiple)
{
    fixRawSamples(data, data, size, bits, multiple);
}

} // namespace CaptureNames
