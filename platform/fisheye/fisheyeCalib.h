#pragma once

#include "FisheyeExport.h"

#ifdef __cplusplus
extern "C" {
#endif

// Calibrates a fisheye camera from boardCount views of a flat board of n points.
// imagePoints[b]: 2 n doubles (x, y) per board; objectPoints[b]: 3 n doubles (x, y, z),
// z = 0, in the same order. On success returns 0 and writes the model: o1, o2 the
// principal point cx, cy (pixels); o3 .. o6 the distortion coefficients k1 .. k4 of
// theta_d = theta (1 + k1 theta^2 + k2 theta^4 + k3 theta^6 + k4 theta^8); o7, o8 the
// focal lengths fx, fy (pixels); o9 the skew (0). On failure returns non-zero and
// writes nothing.
TONVIX_FISHEYE_API int fisheyeCalib_c(int width, int height, double **imagePoints,
                                      double **objectPoints, int boardCount, int n, double *o1,
                                      double *o2, double *o3, double *o4, double *o5, double *o6,
                                      double *o7, double *o8, double *o9);

#ifdef __cplusplus
}
#endif
