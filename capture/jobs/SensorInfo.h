#pragma once

#include <QString>
#include <QtGlobal>

// One sensor of the sensor list as the capture tool keeps it (read from the entry's
// "/sensor_calib" group).
struct SensorInfo
{
    quint16 width = 0;
    quint16 height = 0;
    QString gainMode;
    float gainRange[105] = {}; // up to 15 rows of 7: lowest gain, highest gain, multiplier, offset, exponent, 2 spare
    qint32 gainRangeRows = 0;  // values read / 7
    float timeCoeff[4] = {};
    float hdrDcgRatio = 0;
    float linearDcgRatio = 0;
    float linearHcg2LcgGainTh = 0;
    float linearLcg2HcgGainTh = 0;
    float hdrHcg2LcgGainTh = 0;
    float hdrLcg2HcgGainTh = 0;
};
