#pragma once

// Frames of a horizontal brightness ramp with signal-dependent Gaussian noise, for the
// noise calibrations' known answers: sample = round(mu + N(0, k * (mu + offset))),
// mu running from 0 at the left to top at the right, clamped to the bit depth's range.
// Every frame draws its own noise from the given seed.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

inline void fillNoisyRamp(std::vector<int32_t> &frame, int width, int height, int bits, double top, double k,
                          double offset, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat noise(height, width, CV_64F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    frame.assign(size_t(width) * size_t(height), 0);
    const double maxValue = double((1 << bits) - 1);
    for (int col = 0; col < width; ++col) {
        const double mu = width > 1 ? top * col / (width - 1) : 0.0;
        const double sigma = k * (mu + offset);
        for (int row = 0; row < height; ++row) {
            double v = std::round(mu + sigma * noise.at<double>(row, col));
            v = v < 0 ? 0 : (v > maxValue ? maxValue : v);
            frame[size_t(row) * size_t(width) + size_t(col)] = int32_t(v);
        }
    }
}
