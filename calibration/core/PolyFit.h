#pragma once

// The small least-squares fit of the noise calibrations and its evaluation. The fit
// solves the normal equations by Gauss-Jordan elimination without pivot search, as the
// stored sigma curves were made; do not "improve" it without re-deriving those.

// Fits y = c0 + c1 x + ... + c_degree x^degree; coeffs[k] multiplies x^k. Returns 0, or
// -1 with coeffs untouched when degree >= count, degree > 5 or a pivot is exactly 0.
int polyFit(const double *x, const double *y, unsigned count, unsigned degree, double *coeffs);

// r0 x^4 + r1 x^3 + r2 x^2 + r3 x + r4 (highest order first), by Horner's rule.
double evalPoly4(double x, const double r[5]);
