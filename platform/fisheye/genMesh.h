#pragma once

#include "FisheyeExport.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes "fec_mesh.bin" into folder (which must exist and end with "/"): for every
// sample of the destination image (every 16 pixels and the last column and row), the
// source position that corrects the fisheye model o1 .. o9 (as fisheyeCalib_c gives
// it), blended with the identity by level / 255; an axis whose flag is 0 keeps the
// identity. Returns 0 on success, non-zero (and writes nothing) on bad input or
// failure. The layout is described in README.md.
TONVIX_FISHEYE_API int genFecMesh_c(double o1, double o2, double o3, double o4, double o5,
                                    double o6, double o7, double o8, double o9, int srcWidth,
                                    int srcHeight, int dstWidth, int dstHeight, int level,
                                    int correctX, int correctY, const char *folder);

// The same correction in x only, written as "ldch_mesh.bin". *maxLevel receives the
// largest level 0 .. 255 at which every source x lies inside the source image; the
// mesh is written at the smaller of level and that maximum.
TONVIX_FISHEYE_API int genLdchMesh_c(double o1, double o2, double o3, double o4, double o5,
                                     double o6, double o7, double o8, double o9, int srcWidth,
                                     int srcHeight, int dstWidth, int dstHeight, int level,
                                     int *maxLevel, const char *folder);

#ifdef __cplusplus
}
#endif
