/*
 * Adapts the array-based calling convention to fitXyLocus. It checks each argument's declared
 * class and length, copies the rows into an XyLocusInput and turns the 1-based reference positions
 * into 0-based indices. It then runs the fit and writes weights and matrix back as double arrays.
 * Every refusal is an XyTuningError whose text starts with the function's name, and the outputs
 * are written only after the fit has succeeded.
 */
#include "matlab_xy_tuning.h"

#include <cmath>
#include <string>

namespace {

void require(bool condition, const char *what)
{
    if (!condition)
        throw XyTuningError(std::string("rgb2xyMatrixCalib: ") + what);
}

void requireDoubles(const XyArray &a, std::size_t count, const char *what)
{
    require(a.type() == XyArray::Class::Double, what);
    // A count of 0 accepts any length; the sample rows use it.
    require(count == 0 || a.size() == count, what);
}

} // namespace

bool matlab_xy_tuningInitialize()
{
    return true;
}

void matlab_xy_tuningTerminate() {}

void rgb2xyMatrixCalib(int nargout, XyArray &weights, XyArray &matrix, const XyArray &r, const XyArray &g,
                       const XyArray &b, const XyArray &positions, const XyArray &start, const XyArray &lower,
                       const XyArray &upper, const XyArray &flag)
{
    require(nargout == 2, "nargout must be 2");
    requireDoubles(r, 0, "the R row must be double");
    requireDoubles(g, 0, "the G row must be double");
    requireDoubles(b, 0, "the B row must be double");
    require(positions.type() == XyArray::Class::UInt8 && positions.size() == 5,
            "the reference positions must be five uint8 values");
    requireDoubles(start, 3, "the start weights must be three doubles");
    requireDoubles(lower, 4, "the lower bounds must be four doubles");
    requireDoubles(upper, 4, "the upper bounds must be four doubles");
    require(flag.type() == XyArray::Class::UInt8 && flag.size() == 1, "the flag must be one uint8 value");

    XyLocusInput input;
    input.r = r.values();
    input.g = g.values();
    input.b = b.values();
    require(!input.r.empty(), "no samples");
    for (std::size_t i = 0; i < 5; ++i) {
        const double p = positions[i];
        // A position must be a whole number from 1 to M. Example: with M = 10, the value 10
        // becomes index 9, while 0 and 10.5 are refused.
        require(p >= 1 && p <= double(input.r.size()) && p == std::floor(p),
                "a reference position lies outside the rows");
        input.reference[i] = std::size_t(p) - 1;
    }
    // The first three values of each bound row are copied here.
    for (std::size_t i = 0; i < 3; ++i) {
        input.start[i] = start[i];
        input.lower[i] = lower[i];
        input.upper[i] = upper[i];
    }
    const XyLocusFit fit = fitXyLocus(input);
    // assign also marks the outputs as double, whatever class they held before.
    weights.assign({fit.weights[0], fit.weights[1], fit.weights[2]});
    matrix.assign(std::vector<double>(fit.matrix.begin(), fit.matrix.end()));
}
