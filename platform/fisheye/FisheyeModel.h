#pragma once

#include <cmath>

// The fisheye camera model of fisheyeCalib_c's nine values.
struct FisheyeModel
{
    double cx = 0, cy = 0;       // principal point, pixels
    double k[4] = {0, 0, 0, 0};  // theta_d = theta (1 + k1 t^2 + k2 t^4 + k3 t^6 + k4 t^8)
    double fx = 1, fy = 1;       // focal lengths, pixels
    double skew = 0;             // alpha: x = fx (xd + alpha yd) + cx

    // The pixel of the distorted photograph that shows what an ideal camera with the
    // same focal lengths and principal point shows at pixel (u, v).
    void source(double u, double v, double &x, double &y) const
    {
        const double yn = (v - cy) / fy;
        const double xn = (u - cx) / fx - skew * yn;
        const double r = std::sqrt(xn * xn + yn * yn);
        const double theta = std::atan(r);
        const double t2 = theta * theta;
        const double thetaD = theta * (1 + t2 * (k[0] + t2 * (k[1] + t2 * (k[2] + t2 * k[3]))));
        const double scale = r > 1e-12 ? thetaD / r : 1.0;
        const double xd = xn * scale, yd = yn * scale;
        x = fx * (xd + skew * yd) + cx;
        y = fy * yd + cy;
    }
};
