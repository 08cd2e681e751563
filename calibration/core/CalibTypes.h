#pragma once

// Small shared types and helpers of the calibration tool.

#include "CalibRecords.h"
#include "CalibText.h"
#include "SimModuleEntry.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <cstdint>

// Options of the raw input files. Bayer pattern: 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB.
struct RawOptions
{
    int width = 1920;
    int height = 1080;
    int bitDepth = 10;
    int bayerPattern = 0;
};

// The lens-shading tables of one light: four 17 x 17 CV_16U gain tables in the order
// R, Gr, Gb, B; 1024 is gain 1.0.
struct LscChannelTables
{
    cv::Mat tables[4];
};

// The record's 4 x 289 samples as four 17 x 17 CV_16U tables (R, Gr, Gb, B).
void lscTableToMats(cv::Mat out[4], const LscTableRecord &record);

template <class T> QStringList mapKeys(const QMap<QString, T> &map)
{
    return QStringList(map.keys());
}

// A newly allocated NUL-terminated Latin-1 copy; release it with freeCString.
char *qStringToCString(const QString &text);
// The same service under the name the calibration window's frame uses.
inline char *qStringToCString2(const QString &text)
{
    return qStringToCString(text);
}
void freeCString(char *text);
