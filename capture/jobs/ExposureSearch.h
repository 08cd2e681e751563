#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

// The automatic exposure search: evaluating a trial frame and choosing the next gain and
// exposure time, and the Bayer helpers the previews share.
namespace ExposureSearch {

// Trials before the search gives up.
constexpr int kMaxTrials = 32;
// Grid of the gain candidates.
constexpr double kGainGrid = 0.1;
// Exposure grid in ms with the 50 Hz anti-flicker, and its bounds.
constexpr int kFlickerGridMs = 10;
constexpr int kFlickerTopMs = 160;
constexpr int kFlickerLowMaxMs = 150;
// Black levels are subtracted from samples on the 16-bit scale: 0 .. this.
constexpr int kMaxBlackLevel = 65535;

struct Params
{
    double gainBegin = 1;    // GAIN_RANGE_BEGIN
    double gainEnd = 16;     // GAIN_RANGE_END
    double expBegin = 0.001; // EXP_RANGE_BEGIN, seconds
    double expEnd = 0.033;   // EXP_RANGE_END, seconds
    double target = 200;     // TARGET_MAX_LUMA, 8-bit scale
    double tolerancePercent = 10;
    bool antiFlicker50Hz = false;
    int blackLevels[4] = {0, 0, 0, 0}; // R, Gr, Gb, B on the 16-bit scale
    int bayer = 0;
    int width = 0;  // captureWidth
    int height = 0; // captureHeight
    int sensorBits = 10;
};

struct Evaluation
{
    bool met = false;   // the trial meets the target; gain and time unchanged
    double gain = 0;    // the next gain to try
    double time = 0;    // the next exposure time to try, seconds
    QStringList lines;  // the log lines, in order
};

// Evaluates a trial frame (width x height little-endian 16-bit samples). Bytes of another
// length give "Cannot open file try_exp.raw" and gain 0.
Evaluation evaluateTryExposure(const Params &p, double gain, double time, const QByteArray &frame);
// The same over a file.
Evaluation evaluateTryExposure(const Params &p, double gain, double time, const QString &fileName);

// The search loop: trial(g, t, &file) captures a trial frame at gain g and time t into a
// file (false: the trial failed, the search ends); each file is evaluated and the next
// setting tried, at most kMaxTrials times. log receives every line.
struct SearchResult
{
    bool met = false;
    double gain = 0;
    double time = 0;
    QStringList trialFiles; // every trial file captured, in order
};
SearchResult runSearch(const Params &p, double gain, double time,
                       const std::function<bool(double gain, double time, QString *file)> &trial,
                       const std::function<void(const QStringList &lines)> &log);

// Exposure candidates in whole milliseconds, ascending.
QVector<int> exposureCandidates(double expBegin, double expEnd, bool antiFlicker50Hz);
// Gain candidates, ascending.
QVector<double> gainCandidates(double gainBegin, double gainEnd);

// The channel (0 R, 1 Gr, 2 Gb, 3 B) at row, column of a pattern (0 BGGR, 1 GBRG, 2 GRBG,
// 3 RGGB); any other pattern gives 0.
int bayerChannelIndex(int pattern, int row, int column);

// In place over rows x cols samples: a sample below its channel's level becomes 0, every
// other loses the level. Works per 2 x 2 parity, not per pixel.
void subtractBlackLevel(quint16 *samples, int rows, int cols, const int levels[4], int pattern);

// Deletes every file directly in folder (hidden ones too, sub-folders untouched); false
// when the folder does not exist.
bool clearTryFolder(const QString &folder);

} // namespace ExposureSearch
