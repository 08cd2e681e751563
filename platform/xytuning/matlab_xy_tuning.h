#pragma once

#include "XyArray.h"
#include "XyLocusFit.h"

// The XY-fit library interface that the AWB calibration calls. Initialise and
// terminate exist for the calling convention and hold no state.
bool matlab_xy_tuningInitialize();
void matlab_xy_tuningTerminate();

// Outputs: weights (1x3 double), matrix (1x9 double, row-major 3x3).
// Inputs: R, G, B rows (1xM double), reference positions (1x5 uint8, 1-based),
// start weights (1x3 double), lower and upper bounds (1x4 double: three weights and
// an angle), flag (1x1 uint8). Throws XyTuningError for bad input.
void rgb2xyMatrixCalib(int nargout, XyArray &weights, XyArray &matrix, const XyArray &r, const XyArray &g,
                       const XyArray &b, const XyArray &positions, const XyArray &start, const XyArray &lower,
                       const XyArray &upper, const XyArray &flag);
