#pragma once

#include "AiqPacket.h"
#include "CaptureJobSettings.h"

#include <QStringList>

// The SET_PARAM block for a target gain and exposure time.
struct CaptureParamResult
{
    bool ok = false;
    AIQ_Capture_Param_t block;
    int gainModeIndex = 2; // the file-name gain mode after this build
    QStringList lines;     // the failure's message
};

// Computes the block from the sensor's tables, the job's settings and the board's sensor
// block. gainModeIndex is the job's current file-name mode (kept unless the gain crosses a
// threshold). Gain registers round halves to even.
CaptureParamResult buildCaptureParam(double gain, double exposureTime, const SensorInfo &sensor,
                                     const CaptureJobSettings &settings, const AIQ_Sensor_Param_t &board,
                                     int gainModeIndex);
