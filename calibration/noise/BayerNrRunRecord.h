#pragma once

// What a good Bayer-noise run leaves for the page's Save: the ISOs it measured, the
// sensor mode of their frames, the black levels it subtracted from them and the sigma
// table with its luma points. Save writes these and nothing else, under the record's
// mode, and only while the black levels in use are still the run's; nothing the user
// does after the run changes a record, an action that changes what the run measured
// drops it.

#include "BayerNrCalib.h"
#include "CalibRecords.h"
#include "RunRecord.h"

#include <QVector>

struct BayerNrRunRecord
{
    QVector<int> isoList; // the ISOs the run measured, ascending
    int sensorMode = 0;   // 0 "lcg", 1 "hcg": the mode of the frames the run measured
    int lumaPoints[BayerNr::kLumaPoints] = {};
    double sigma[BayerNr::kLevels][BayerNr::kLumaPoints] = {}; // per ISO level and luma point
    int sigmaLevels = 0;  // levels the run filled: the level of its highest ISO + 1
    MeasuredThrough through; // the black levels the run subtracted (no shading tables)
};

// The IQ rows of a run: row k holds ISO 50 * 2^k and the truncated sigma of level k; the
// rows above the run's highest level repeat that level's sigma.
BayerNrIqRecord bayerNrIqRecord(const BayerNrRunRecord &run);
