#pragma once

#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

// The values start, start + step, ... of a plot axis, accumulated in single
// precision while they do not exceed end: the list ends with the last value
// not above end. A step that is not positive (or not a number) gives no values.
inline std::vector<float> meshValues(int start, int end, float step)
{
    std::vector<float> values;
    if (!(step > 0.0f) || !std::isfinite(step))
        return values;
    const float last = static_cast<float>(end);
    for (float v = static_cast<float>(start); v <= last; v += step) {
        values.push_back(v);
        // A step too small to move the value would never end the list.
        if (v + step == v)
            break;
    }
    return values;
}

// A coordinate grid over xRange x yRange (start and end of each, inclusive):
// X gets one row per y value, each row the x value list; Y has the same size
// and each column is the y value list. Both are 32-bit float matrices; they
// are empty when either list is.
inline void meshGrid(const cv::Range &xRange, const cv::Range &yRange, float step, cv::Mat &X,
                     cv::Mat &Y)
{
    const std::vector<float> xs = meshValues(xRange.start, xRange.end, step);
    const std::vector<float> ys = meshValues(yRange.start, yRange.end, step);
    if (xs.empty() || ys.empty()) {
        X.release();
        Y.release();
        return;
    }
    const int rows = static_cast<int>(ys.size());
    const int cols = static_cast<int>(xs.size());
    X.create(rows, cols, CV_32F);
    Y.create(rows, cols, CV_32F);
    for (int r = 0; r < rows; ++r) {
        float *xRow = X.ptr<float>(r);
        float *yRow = Y.ptr<float>(r);
        for (int c = 0; c < cols; ++c) {
            xRow[c] = xs[c];
            yRow[c] = ys[r];
        }
    }
}
