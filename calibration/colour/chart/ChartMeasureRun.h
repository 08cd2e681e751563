#pragma once

// One measuring run of the colour-chart finder, apart from the window: what the run
// works on is taken on the GUI thread before it starts (so the window may go on changing
// its grids and patch size), and the run hands each light's result back as it is done.

#include "ColorInfo.h"
#include "StopToken.h"

#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <opencv2/core.hpp>

#include <functional>

struct ChartRunSnapshot
{
    struct Light
    {
        int index = 0;             // position in the finder's light list
        QString name;
        cv::Mat image;             // the light's Bayer image (shared, only read)
        QVector<QPointF> centres;  // its stored grid
    };
    QVector<Light> lights;  // in the order they are measured
    int patchWidth = 40;
    int patchHeight = 40;
    int bayerPattern = 0;
};

struct ChartLightResult
{
    int index = 0;
    QString name;
    bool measured = false; // false: the image or grid could not be measured
    ColorInfo info;
    cv::Mat marked;        // 8-bit B, G, R with the measured rectangles green
    int progress = 0;      // (lights done) * 100 / (lights in the run), integer arithmetic
};

// Mode 1 takes the shown light only, mode 0 every light in list order. Lights without an
// image or a grid are left out.
ChartRunSnapshot makeChartRunSnapshot(int findMode, int currentLight, const QStringList &lightNames,
                                      const QMap<QString, cv::Mat> &lightImages,
                                      const QVector<QVector<QPointF>> &lightCentres, int patchWidth,
                                      int patchHeight, int bayerPattern);

// The check before a run: every light's grid fits its own image (PatchGrid::gridFits
// with the image's columns and rows). False for a snapshot without lights.
bool chartRunFits(const ChartRunSnapshot &snapshot);

// Measures the snapshot's lights in order on one work buffer, calling onLight after
// each. A stop request is honoured between lights. Returns the number of lights handed
// to onLight.
int runChartMeasure(const ChartRunSnapshot &snapshot, const StopToken &stop,
                    const std::function<void(const ChartLightResult &)> &onLight);

// The question Save asks when lights are missing from the results: the missing names in
// list order, each followed by one blank, then the question. Empty when none is missing.
QString unsavedLightsQuestion(const QStringList &lightNames, const QStringList &measuredNames);

// What the finder shows of a light: the Bayer image demosaiced to R, G, B, values / 256
// rounded and clipped, 8 bit. A measured light's marked image is shown converted from
// B, G, R to R, G, B.
cv::Mat chartLightPreview(const cv::Mat &raw, int bayerPattern);
cv::Mat chartResultPreview(const cv::Mat &markedBgr);

// The picker's measurement of an 8-bit 3-channel B, G, R picture: 24 x 1 CV_32FC3 rows of
// R, G, B means over the measuring rectangles clipped to the picture. False (rows
// untouched) when a rectangle lies wholly outside the picture or the input is unusable.
bool measurePicture(const cv::Mat &picture, const QVector<QPointF> &centres, int w, int h, cv::Mat &rows);
