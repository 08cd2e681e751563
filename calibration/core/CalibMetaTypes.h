#pragma once

// Meta types of the calibration tool's signals: images, per-light maps, colour-chart
// measurements, selection flags. Queued connections (worker threads) need them
// registered under the names the signals spell.

#include "ColorInfo.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

#include <cstdint>

using cv::Mat;

Q_DECLARE_METATYPE(cv::Mat)

// Registers every type above under each of its spellings; safe to call more than once.
void registerCalibMetaTypes();
