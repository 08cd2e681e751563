/*
 * Least-squares polynomial fit through the normal equations with Gauss-Jordan inversion, plus
 * Horner evaluation of a quartic.
 */
#include "PolyFit.h"

namespace {
constexpr unsigned kMaxDegree = 5;
}

int polyFit(const double *x, const double *y, unsigned count, unsigned degree, double *coeffs)
{
    // degree must be below count and at most 5, the size of the fixed arrays. Any refusal returns
    // -1.
    if (!x || !y || !coeffs || degree >= count || degree > kMaxDegree)
        return -1;
    const unsigned n = degree + 1;
    double s[2 * kMaxDegree + 1] = {};
    double b[kMaxDegree + 1] = {};
    for (unsigned p = 0; p < count; ++p) {
        double power = 1.0;
        // s[k] sums x^k for k up to 2 * degree, and b[k] sums y * x^k.
        for (unsigned k = 0; k <= 2 * degree; ++k) {
            s[k] += power;
            if (k <= degree)
                b[k] += y[p] * power;
            power *= x[p];
        }
    }
    // [A | I] with A[i][j] = S(i+j).
    double m[kMaxDegree + 1][2 * (kMaxDegree + 1)] = {};
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned j = 0; j < n; ++j)
            m[i][j] = s[i + j];
        m[i][n + i] = 1.0;
    }
    for (unsigned i = 0; i < n; ++i) {
        // Pivots come from the diagonal with no row exchanges, and a zero pivot returns -1.
        const double pivot = m[i][i];
        if (pivot == 0.0)
            return -1;
        for (unsigned j = 0; j < 2 * n; ++j)
            m[i][j] /= pivot;
        for (unsigned r = 0; r < n; ++r) {
            if (r == i)
                continue;
            const double f = m[r][i];
            for (unsigned j = 0; j < 2 * n; ++j)
                m[r][j] -= f * m[i][j];
        }
    }
    for (unsigned k = 0; k < n; ++k) {
        double c = 0.0;
        for (unsigned l = 0; l < n; ++l)
            c += m[k][n + l] * b[l];
        coeffs[k] = c;
    }
    return 0;
}

double evalPoly4(double x, const double r[5])
{
    // r[0] is the x^4 coefficient and r[4] the constant, the reverse of polyFit's order.
    return (((r[0] * x + r[1]) * x + r[2]) * x + r[3]) * x + r[4];
}
