#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

// Refusal of the XY-fit library: bad arguments, counts or values.
class XyTuningError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Grey samples of several lights and what the fit may do with them.
struct XyLocusInput
{
    std::vector<double> r, g, b;       // one sample per entry, all > 0
    std::array<std::size_t, 5> reference{}; // 0-based positions of the reference light's samples
    std::array<double, 3> start{1.0 / 3, 1.0 / 3, 1.0 / 3}; // start weights, > 0
    std::array<double, 3> lower{0.25, 0.25, 0.25};        // bounds on the normalised weights
    std::array<double, 3> upper{0.9, 0.9, 0.9};
};

struct XyLocusFit
{
    std::array<double, 3> weights{};  // pseudo-luminance weights of R, G, B, summing to 1
    double theta = 0;                 // angle of the locus in the (u, v) plane, radians
    std::array<double, 9> matrix{};   // row-major 3x3: (u, v, 1) -> (x, y, 1)
    double cost = 0;                  // sum of y^2 over the spread of x, at the weights
};

// Weights of the lowest locus bend, and the rotation that lays the locus along x
// with the reference light at the origin. Throws XyTuningError for bad input.
XyLocusFit fitXyLocus(const XyLocusInput &input);

// The cost of the given weights (normalised first) and its angle; infinity when the
// samples do not spread along x.
double xyLocusCost(const XyLocusInput &input, const std::array<double, 3> &weights, double *theta = nullptr);
