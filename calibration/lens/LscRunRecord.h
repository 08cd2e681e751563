#pragma once

// What an LSC run leaves: the shading tables it measured, with the raw size they are for,
// and the record of the whole run that the page's Save and its preview files read. The
// record is made once, when a run ends well, from the run's own inputs; settings edited
// afterwards belong to the next run.

#include "CalibTypes.h"
#include "LscCalibrator.h"
#include "RunRecord.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <opencv2/core.hpp>

// Lens-shading tables of one raw size: per light the four channel tables (R, Gr, Gb, B,
// 17 x 17 CV_16U) and the sector sizes that go with them.
struct LscShadingTables
{
    int width = 0;                    // raw width the tables are for, pixels
    int height = 0;                   // raw height the tables are for, pixels
    int sectX[Lsc::kSectors] = {};    // horizontal sector sizes over width
    int sectY[Lsc::kSectors] = {};    // vertical sector sizes over height
    QMap<QString, LscChannelTables> tables; // per light

    // Tables to correct raws of width x height with: at least one light, of that size.
    bool fits(int rawWidth, int rawHeight) const
    {
        return !tables.isEmpty() && width == rawWidth && height == rawHeight;
    }
};

// The LSC page's run record.
struct LscRunRecord
{
    LscShadingTables shading;       // the run's tables, raw size and sector sizes
    QMap<QString, cv::Mat> wbGains; // per light of shading.tables: 1 x 2 CV_32F {G/R, G/B}
    int vignetting = 100;           // fall-off the run used, % of the full correction
    int filter = 1;                 // plane filter the run used: 1 median, 0 Gaussian
    int gainLimit = Lsc::kGainLimit8x; // largest table entry the run allowed
    QVector<cv::Mat> previews;      // in the output list's order: corrected, CV_16UC3 B, G, R
    QStringList previewLights;      // the light of each preview
    MeasuredThrough through;        // the black levels the run subtracted
};

// A light's result name: "<light>_<vignetting>", as the result selection lists it.
QString lscResultName(const QString &light, int vignetting);

// The file name of the record's preview i: "<light>_<vignetting>_lsc_result.png" with the
// run's fall-off; empty for an index outside the previews.
QString lscPreviewFileName(const LscRunRecord &record, int i);
