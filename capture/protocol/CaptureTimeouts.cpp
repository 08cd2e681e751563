/*
 * Keeps the wait scale in one atomic shared by all threads, falling back to 1 for a non-positive
 * factor, and multiplies waits by it, rounding up and never going below 1 ms.
 */
#include "CaptureTimeouts.h"

#include <QtGlobal>

#include <atomic>
#include <cmath>

namespace CaptureTimeouts {

namespace {
std::atomic<double> gScale{1.0};
}

double scale()
{
    return gScale.load();
}

void setScale(double factor)
{
    gScale.store(factor > 0 ? factor : 1.0);
}

int scaled(int ms)
{
    return scaled(ms, scale());
}

int scaled(int ms, double factor)
{
    const double v = std::ceil(double(ms) * factor);
    return int(qBound(1.0, v, 2147483647.0));
}

QString seconds(int ms)
{
    return QString::number(ms / 1000);
}

} // namespace CaptureTimeouts
