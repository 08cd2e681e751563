#pragma once

// Raw files made in code for the black-level and lens-shading tests: dark frames with
// per-channel levels and noise, and flat fields with a known shading and channel gains.
// Samples are written as headerless little-endian 16-bit values of the given bit depth.

#include <QFile>
#include <QString>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>

namespace SyntheticRaws {

inline int channelOf(int pattern, int row, int col)
{
    static const int table[4][4] = {{3, 2, 1, 0}, {2, 3, 0, 1}, {1, 0, 3, 2}, {0, 1, 2, 3}};
    return table[pattern][((row & 1) << 1) | (col & 1)];
}

// A dark frame: level[c] + Gaussian noise of sigma, rounded, in the sensor's scale.
inline cv::Mat darkFrame(int width, int height, int pattern, const double level[4], double sigma, uint64_t seed)
{
    cv::Mat noise(height, width, CV_32FC1);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat raw(height, width, CV_16UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = level[channelOf(pattern, y, x)] + noise.at<float>(y, x);
            raw.at<uint16_t>(y, x) = uint16_t(std::lround(std::max(0.0, v)));
        }
    return raw;
}

// A flat field without noise: black + peak * gain[c] * (1 - 0.5 r^2), r the distance from
// the centre over the half-diagonal, rounded.
inline cv::Mat flatField(int width, int height, int pattern, int black, double peak, const double gain[4])
{
    cv::Mat raw(height, width, CV_16UC1);
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double half = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double r = std::hypot(x - cx, y - cy) / half;
            const double v = black + peak * gain[channelOf(pattern, y, x)] * (1.0 - 0.5 * r * r);
            raw.at<uint16_t>(y, x) = uint16_t(std::lround(v));
        }
    return raw;
}

// The samples as a headerless file of little-endian 16-bit values.
inline bool writeRaw(const QString &path, const cv::Mat &raw)
{
    QByteArray bytes(int(raw.total() * 2), '\0');
    int i = 0;
    for (int y = 0; y < raw.rows; ++y)
        for (int x = 0; x < raw.cols; ++x) {
            const uint16_t v = raw.at<uint16_t>(y, x);
            bytes[i++] = char(v & 0xFF);
            bytes[i++] = char(v >> 8);
        }
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace SyntheticRaws
