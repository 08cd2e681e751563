#pragma once

// Bit-exact integer arithmetic of the chip's white-balance statistics block,
// applied to chart patch means: the float-to-fixed converters, the table
// logarithm, the YUV and logarithmic XY conversions, and the single-precision
// sRGB -> XYZ -> Lab chain of the single-colour estimation.
//
// Patch triples are unsigned 16-bit (B, G, R); YUV triples (Y, U, V) and UV
// pairs have the input's bit depth; XY pairs are signed Q10.

#include <cstdint>

// The fixed form of the rgb-to-XY parameters: the pseudo-luminance weights of
// R, G and B in U0012 (4096 = 1.0), then the 3 x 3 rotation matrix row-major
// in S0312 (read as signed 16-bit). Only m0..m5 are used: m0, m1 are the gains
// and m2 the offset of x, m3, m4 the gains and m5 the offset of y.
struct Rgb2TcsParaFixed
{
    uint16_t w0 = 0, w1 = 0, w2 = 0;
    uint16_t m0 = 0, m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0, m6 = 0, m7 = 0, m8 = 0;
};

// Signed, 3 integer and 10 (12) fractional bits; nominal range [-4, 4). Out of
// range values are converted all the same, after a warning on standard output.
int UtlFloatToFix_S0310(float value);
int UtlFloatToFix_S0312(float value);
// Unsigned 12-bit fraction, nominal range [0, 1): the low 12 bits of the
// rounded value, so 1.0 gives 0 and negative values wrap.
uint16_t UtlFloatToFix_U0012(float value);

// Base-2 logarithm in Q12 of a value of at most 10 significant bits, from a
// table of 17 knots (log2Fixed(1) = 0, (2) = 4096, (1023) = 40956).
uint16_t log2Fixed(uint16_t value);

// columns x rows patch triples in storage order at the given bit depth
// (10..16). Returns false, writing nothing, for another bit depth.
bool rgbToYuvFixed(const uint16_t *bgr, uint16_t *yuv, uint16_t *uv, int columns, int rows,
                   int bitDepth);
bool rgbToXyFixed(const Rgb2TcsParaFixed &para, const uint16_t *bgr, int32_t *xy, int columns,
                  int rows, int bitDepth);

// Three weights then nine matrix values.
void convertRgb2TcsParaToFixed(const float *in, Rgb2TcsParaFixed &out);

// count float triples (R, G, B) -> (X, Y, Z); no gamma is removed.
void srgbToXyz(const float *in, float *out, int count);
// count float triples (X, Y, Z) -> (L, a, b), white (0.9504, 1, 1.0888).
void xyzToLab(const float *in, float *out, int count);
