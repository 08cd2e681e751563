#pragma once

#include "CaptureJobSettings.h"

#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

// Names, folders, lists and the raw sample fix of the capture jobs: plain functions of
// their inputs.
namespace CaptureNames {

constexpr int kMaxSteps = 1024;                                  // values of a gain or exposure list
constexpr int kMaxFrameCount = 255;                              // the block holds 8 bits
constexpr qint64 kMaxFrameBytes = qint64(512) * 1024 * 1024;     // one raw or YUV frame

// "hhmmssz": two-digit hour, minute and second, then the milliseconds without leading zeros.
QString timeText(const QTime &time);

const char *gainModeName(int index);  // "lcg", "hcg", "normal"
const char *lightModeName(int index); // "lowL", "highL", "normL"

// savePath + "/" + module, unchanged (the manual job).
QString manualDirectory(const QString &savePath, const QString &module);
// The same with every "\" made "/" and then every "//" made "/" (automatic and YUV jobs).
QString cleanDirectory(const QString &savePath, const QString &module);

// "%s/derad_%s_%s_%d_%d_%dbpp_%.1fx_%.3fs_%s_%s_"
QString rawPrefix(const QString &dir, const CaptureJobSettings &s, int sensorBits, double gain, double time,
                  int gainModeIndex);
// prefix + "single_" or "multiple_" + time + ".raw"
QString rawFileName(const QString &prefix, bool multiple, const QTime &time);
// "%s/yuv_frame_%d_%d_"
QString yuvPrefix(const QString &dir, int width, int height);
// prefix + "_" + time + ".yuv"
QString yuvFileName(const QString &prefix, const QTime &time);
// The bytes of one YUV frame: width x height taken in single precision, times the bytes
// per pixel, truncated (1920 x 1080 NV12: 3110400).
qint64 yuvFrameBytes(int width, int height, float bytesPerPixel);

// Values from begin, adding step while not above end (end := begin when not stepping).
// False when the list would hold more than kMaxSteps values.
bool stepList(double begin, double step, double end, bool stepping, QVector<double> *out);

// A sensor name that can be part of a file name: no "/", "\", ".." or control character.
bool validSensorName(const QString &name);

// The fix of a raw frame whose board asked for it: 16-bit little-endian samples of a
// single frame have their bytes swapped, then every sample (single or multiple) is
// shifted right by 16 - bits.
void fixRawSamples(char *data, qint64 size, int bits, bool multiple);
// The same from src into dst (size bytes, an even count); src and dst may be the same.
void fixRawSamples(const char *src, char *dst, qint64 size, int bits, bool multiple);

} // namespace CaptureNames
