/*
 * Turns a Bayer-noise run record into its IQ rows, taking each row's sigma from its own level or
 * from the highest level the run filled.
 */
#include "BayerNrRunRecord.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

BayerNrIqRecord bayerNrIqRecord(const BayerNrRunRecord &run)
{
    BayerNrIqRecord out = BayerNrIqRecord();
    std::copy(run.lumaPoints, run.lumaPoints + BayerNr::kLumaPoints, out.lumapoint);
    // With sigmaLevels 0, top clamps to 0, so every row takes level 0.
    const int top = qBound(0, run.sigmaLevels - 1, kNoiseIsoCount - 1);
    for (int k = 0; k < kNoiseIsoCount; ++k) {
        out.iso[k] = float(50 << k);
        const int row = std::min(k, top);
        for (int j = 0; j < BayerNr::kLumaPoints; ++j)
            out.sigma[k][j] = int32_t(std::trunc(run.sigma[row][j]));
    }
    return out;
}
