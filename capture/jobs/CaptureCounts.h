#pragma once

// The capture window's counting rules as plain functions.
namespace CaptureCounts {

// The frame counts allowed with Multi-Frame: 2, 4, 8, 16, 32. Going up (last < value)
// takes the smallest allowed count not below value (32 above it); going down the largest
// not above it (2 below it).
int snapFrameCount(int value, int last);

// How many of begin, begin + step, ... are not above end, adding step in double
// precision; at most limit (a step that adds nothing counts 1 when begin <= end).
long long countValues(double begin, double step, double end, long long limit = 65535);

// Seconds taken to whole milliseconds (halves away from zero) and back.
double wholeMilliseconds(double seconds);

// STEP_TOTAL_NUM: 1 without stepping; else gains x times, the times in whole
// milliseconds, at most 65535. A time step that rounds to 0 ms counts with the step
// unrounded.
int totalFrames(bool stepping, double gainBegin, double gainStep, double gainEnd, double timeBegin, double timeStep,
                double timeEnd);

} // namespace CaptureCounts
