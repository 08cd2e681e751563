#pragma once

// What the capture tests share: the sample sensor and the frame board-sim sends.

#include "SensorInfo.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace CaptureFixtures {

// The sample sensor zs2210 of config/SensorList.json.
inline SensorInfo sampleSensor()
{
    SensorInfo s;
    const float rows[] = {1, 2, 64, 0, 1, 64, 255, 2, 4, 32, -64, 1, 64, 255,
                          4, 8, 16, -128, 1, 64, 255, 8, 32, 8, -192, 1, 64, 255};
    std::copy(std::begin(rows), std::end(rows), s.gainRange);
    s.gainRangeRows = 4;
    const float coeff[] = {0, 0, 1, 0.5f};
    std::copy(std::begin(coeff), std::end(coeff), s.timeCoeff);
    s.linearDcgRatio = 4;
    s.linearHcg2LcgGainTh = 16;
    s.linearLcg2HcgGainTh = 32;
    return s;
}

// The frame the board's formula gives for a BGGR ramp scene, as little-endian samples.
inline QByteArray expectedRaw(int w, int h, int bits, double e, int black = 0)
{
    const double weights[3] = {0.8, 1.0, 0.6};
    const int colour[4] = {2, 1, 1, 0}; // B G / G R
    const double top = (1 << bits) - 1;
    QByteArray out(w * h * 2, '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double s = weights[colour[(y & 1) * 2 + (x & 1)]] * (x + y) / double(w + h - 2);
            const int v = int(std::min(top, black + std::round(s * e * (top - black))));
            out[(y * w + x) * 2] = char(v & 0xFF);
            out[(y * w + x) * 2 + 1] = char(v >> 8);
        }
    }
    return out;
}

} // namespace CaptureFixtures
