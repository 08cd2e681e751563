/*
 * Turns a target gain and exposure time into the capture block: it settles the file-name gain
 * mode, maps the gain to a register through the sensor's gain-range rows, derives the exposure
 * register from the board's timing, then copies frame count, bit depth and lens position. Each
 * failure returns early with ok false and one message.
 */
#include "CaptureParamBlock.h"

#include <cfenv>
#include <cmath>

CaptureParamResult buildCaptureParam(double gain, double exposureTime, const SensorInfo &sensor,
                                     const CaptureJobSettings &settings, const AIQ_Sensor_Param_t &board,
                                     int gainModeIndex)
{
    CaptureParamResult r;
    double g = gain;

    // File-name mode by the linear thresholds.
    if (g > double(sensor.linearLcg2HcgGainTh))
        gainModeIndex = 1;
    else if (g < double(sensor.linearHcg2LcgGainTh))
        gainModeIndex = 0;
    r.gainModeIndex = gainModeIndex;

    AIQ_Capture_Param_t &b = r.block;
    // Normal wins over lcg; with neither box checked the mode is hcg (1).
    b.conversionGainMode = settings.normalMode ? 2 : settings.lcgMode ? 0 : 1;
    if (b.conversionGainMode == 1) {
        g /= double(sensor.linearDcgRatio);
        // Written as !(g >= 1) so that a NaN result fails as well.
        if (!(g >= 1.0)) {
            r.lines << QStringLiteral("Target gain less than dcg ratio(%1)!").arg(QString::number(sensor.linearDcgRatio, 'g', 6));
            return r;
        }
    }

    const int rows = qBound(0, int(sensor.gainRangeRows), 15);
    int row = -1;
    for (int i = 0; i < rows && row < 0; ++i) {
        const double lo = sensor.gainRange[i * 7];
        const double hi = sensor.gainRange[i * 7 + 1];
        // Each row spans [lo, hi); only the last row also accepts g equal to its hi.
        if (lo <= g && (g < hi || (i == rows - 1 && g == hi)))
            row = i;
    }
    const float *p = sensor.gainRange + qMax(row, 0) * 7;
    // The register is g^p[4] x p[2] - p[3]; NaN marks a missing row so the check below rejects it.
    const double reg = row < 0 ? NAN : std::pow(g, double(p[4])) * double(p[2]) - double(p[3]);
    if (row < 0 || !std::isfinite(reg) || reg < -2147483648.0 || reg > 2147483647.0) {
        r.lines << QStringLiteral("The target gain is out of range!");
        return r;
    }
    // Halves to even: the default rounding mode.
    std::fesetround(FE_TONEAREST);
    // Under round-to-nearest, nearbyint gives 2 for 2.5 and 4 for 3.5.
    b.gainReg = qint32(std::nearbyint(reg));

    // Exposure: P = t1 t2 t3 wrapping at 32 bits; L = P t / t2; A = (L + c3) c2;
    // B = t3 c0 + c1 in single precision; the register is A + B truncated.
    if (board.timing2 == 0) {
        r.lines << QStringLiteral("Sensor timing is invalid!");
        return r;
    }
    const quint32 product = board.timing1 * board.timing2 * board.timing3;
    const double lines = double(product) * exposureTime / double(board.timing2);
    const double a = (lines + double(sensor.timeCoeff[3])) * double(sensor.timeCoeff[2]);
    const float bSingle = float(board.timing3) * sensor.timeCoeff[0] + sensor.timeCoeff[1];
    const double sum = a + double(bSingle);
    if (!std::isfinite(sum) || sum >= 9223372036854775808.0 || sum < -9223372036854775808.0) {
        r.lines << QStringLiteral("Sensor timing is invalid!");
        return r;
    }
    // Truncation is toward zero, then only the low 32 bits are kept: -1.5 gives -1, stored as
    // 0xFFFFFFFF.
    b.exposureReg = qint32(quint32(quint64(qint64(std::trunc(sum))) & 0xFFFFFFFFu));

    b.multiFrame = settings.multiFrame ? 1 : 0;
    const int frames = settings.exposureMode == 0 ? settings.frameNumManual
                       : settings.exposureMode == 1 ? settings.frameNumAuto
                                                    : 1;
    // Only the low byte is sent, so 256 frames would go out as 0.
    b.frameCount = quint8(frames & 0xFF);
    b.bitDepth = quint8(qBound(8, int(board.bitDepth & 0xFF), 16));
    b.timing3 = board.timing3;
    b.vcmPosition = settings.vcmPosition;
    r.ok = true;
    return r;
}
