#pragma once

// What a good luma-noise run leaves for the page's Save and its chart: the ISOs it
// measured, in the order of its rows, the sensor mode of their frames and each ISO's
// sigma curve and ratios. Save writes these and nothing else, under the record's mode;
// an action that changes what the run measured drops the record.

#include "CalibRecords.h"
#include "YuvMadeThrough.h"

#include <QVector>

#include <optional>

struct YnrRunRecord
{
    static constexpr int kRows = kNoiseIsoCount;

    QVector<int> isoList; // the ISOs the run measured; row i belongs to isoList[i]
    int sensorMode = 0;   // 0 "lcg", 1 "hcg": the mode of the frames the run measured
    double sigmaCurves[kRows][5] = {}; // per row: the sigma curve over 12-bit luma, x^4 coefficient first
    double ci[kRows][2] = {};          // per row: ciLow, ciHigh
    // What the IQ file held for the YUVs the run measured that the window's YUV run made;
    // none when it made none of them (Save then compares nothing).
    std::optional<YuvMadeThrough> yuvThrough;
};
