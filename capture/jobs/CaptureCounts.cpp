/*
 * Pure counting helpers with no state: snapping a Multi-Frame count to an allowed power of two,
 * counting the values of a begin/step/end range, and multiplying the gain and time ranges into a
 * clamped total frame count.
 */
#include "CaptureCounts.h"

#include <algorithm>
#include <cmath>

namespace CaptureCounts {

int snapFrameCount(int value, int last)
{
    static const int kAllowed[] = {2, 4, 8, 16, 32};
    // Going up from 4 to 5 gives 8, and 33 gives 32; going down from 6 to 5 gives 4, and 1 gives
    // 2, since out starts at 2.
    if (last < value) {
        for (int a : kAllowed)
            if (a >= value)
                return a;
        return 32;
    }
    int out = 2;
    for (int a : kAllowed)
        if (a <= value)
            out = a;
    return out;
}

long long countValues(double begin, double step, double end, long long limit)
{
    if (begin > end)
        return 0;
    if (!(step > 0))
        return 1;
    long long n = 0;
    // The limit stops the loop on a tiny step. For example, begin 1, step 0.5 and end 2 count 1,
    // 1.5 and 2, which is 3.
    for (double v = begin; v <= end && n < limit; v += step)
        ++n;
    return n;
}

double wholeMilliseconds(double seconds)
{
    return std::round(seconds * 1000) / 1000;
}

int totalFrames(bool stepping, double gainBegin, double gainStep, double gainEnd, double timeBegin, double timeStep,
                double timeEnd)
{
    if (!stepping)
        return 1;
    // Taking the smaller end makes a reversed range count one value instead of 0. For example,
    // begin 4 and end 2 count just 2.
    const long long gains = countValues(std::min(gainBegin, gainEnd), gainStep, gainEnd);
    const double b = wholeMilliseconds(timeBegin);
    const double e = wholeMilliseconds(timeEnd);
    double s = wholeMilliseconds(timeStep);
    // For example, a 0.0004 s step rounds to 0, so the unrounded step is kept; a zero step would
    // count only 1.
    if (!(s > 0))
        s = timeStep;
    const long long times = countValues(std::min(b, e), s, e);
    // Clamped to 1..65535, so an empty product still reports one frame.
    return int(std::min<long long>(65535, std::max<long long>(1, gains * times)));
}

} // namespace CaptureCounts
