#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

// What the board stand-in's capture service knows of its sensor and how it makes the
// frames it streams. Everything here is plain computing over values and cv::Mat.

// One row of a sensor's Gain2Reg table: gainReg = round(gain^exponent * multiplier - offset)
// for lo <= gain < hi (the last row also takes hi).
struct CaptureGainRow
{
    double lo = 0;
    double hi = 0;
    double multiplier = 0;
    double offset = 0;
    double exponent = 0;

    double registerAt(double gain) const;
};

// The sensor as a board would decode the registers the tool sends: its gain rows, its
// exposure coefficients and its dual conversion gain ratio, from one entry of a sensor
// list ("/CIS_List/<name>").
class CaptureSensorModel
{
public:
    bool load(const QString &sensorListFile, const QString &name, QString *error);
    // Refuses rows that are empty or not rising, and rows whose register ranges overlap
    // (two gains would share a register).
    static bool checkRows(const QVector<CaptureGainRow> &rows, QString *error);

    // The analogue gain of a register value: ((gainReg + offset) / multiplier)^(1/exponent)
    // on the row whose register range holds it. False when no row does.
    bool decodeGain(qint32 gainReg, double *gain) const;
    // The exposure time in seconds of a register value, by inverting the tool's
    // conversion with the board's timing factors. False when the result is not a
    // positive finite time.
    bool decodeTime(qint32 exposureReg, quint32 timing1, quint32 timing2, quint32 timing3, double *seconds) const;

    QVector<CaptureGainRow> rows;
    double timeCoeff[4] = {0, 0, 1, 0};
    double dcgRatio = 1;
};

// The scene the sensor sees: per Bayer colour (0 R, 1 G, 2 B) a value in 0 .. 1 at every
// pixel. Without a picture it is the ramp w_c * (x + y) / (W + H - 2) with w = 0.8, 1.0,
// 0.6; with one, the picture resized to W x H (area) and divided by 255.
class CaptureScene
{
public:
    // picture: a BGR image, or empty for the ramp.
    explicit CaptureScene(cv::Mat picture = cv::Mat()) : mPicture(std::move(picture)) {}
    // The scene at W x H as three CV_64F planes R, G, B.
    void planes(int width, int height, cv::Mat out[3]) const;

private:
    cv::Mat mPicture;
};

struct RawFrameSpec
{
    int width = 0;
    int height = 0;
    int bits = 10;         // 8 .. 16
    int bayer = 0;         // 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB
    double exposure = 0;   // E = gain * time * sensitivity
    double gain = 1;       // the gain the registers decode (with the DCG ratio); scales the sensor noise
    int black = 0;         // K
    int sampleFix = 0;     // 0: plain LE samples; 1: shifted to the top, single frames big-endian
    bool multiple = false; // the frame of a multi-frame capture
};

// The sensor's temporal noise; off unless fullWell or readNoise is above 0. A sample's
// signal above the black level, d = S_c(x, y) * E * R DN with R = 2^b - 1 - K, holds
// d / (g * R / fullWell) electrons at gain g (fullWell electrons fill the range at gain
// 1): their shot noise has the variance g * R / fullWell * d DN^2 (d taken up to R), and
// the read noise adds (g * readNoise)^2. The shot noise is drawn as a Gaussian of that
// variance.
struct SensorNoise
{
    double fullWell = 0;  // electrons; 0: no shot noise
    double readNoise = 0; // standard deviation in DN at gain 1; 0: none
    quint64 seed = 1;     // the noise of a frame comes from the seed and the frame's number

    bool enabled() const { return fullWell > 0 || readNoise > 0; }
    // The variance in DN^2 of a sample with the signal d DN above black, at gain g, for a
    // range of R DN above black.
    double variance(double d, double gain, double range) const;
};

// The Bayer colour (0 R, 1 G, 2 B) at (x, y) for a pattern.
int bayerColour(int bayer, int x, int y);

// The samples v = min(2^b - 1, K + round(S_c(x, y) * E * (2^b - 1 - K))), row by row.
cv::Mat rawSamples(const RawFrameSpec &spec, const CaptureScene &scene);
// The same with sensor noise: v = min(2^b - 1, max(0, round(K + d + n))), n drawn row by
// row from a generator seeded by the noise's seed and frameNumber, so that a seed and a
// frame number always give the same samples. Without noise, the samples above.
cv::Mat rawSamples(const RawFrameSpec &spec, const CaptureScene &scene, const SensorNoise &noise,
                   quint64 frameNumber);
// The same two from the scene's planes at the frame's size (CaptureScene::planes), so
// that frames of one size need them made once.
cv::Mat rawSamples(const RawFrameSpec &spec, const cv::Mat planes[3]);
cv::Mat rawSamples(const RawFrameSpec &spec, const cv::Mat planes[3], const SensorNoise &noise, quint64 frameNumber);
// The samples as they go on the wire: fix 0 LE v; fix 1 single BE v << (16 - b);
// fix 1 multiple LE v << (16 - b).
QByteArray rawWireBytes(const RawFrameSpec &spec, const cv::Mat &samples);

// The bytes of a YUV stream: the scene at E = 1 in 8 bits, converted to YUV and packed
// as NV12 (format 0) or NV16 (format 1); exactly size bytes (the tool's truncated count).
QByteArray yuvFrame(int width, int height, int format, qint64 size, const CaptureScene &scene);
// width * height * bytes per pixel taken in single precision and truncated, as the tool
// counts; 0 for a format other than 0 and 1.
qint64 yuvFrameSize(int width, int height, int format);
