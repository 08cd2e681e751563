#pragma once

// The result of one good AWB run, as the page's Save writes it: every value and every
// name it is written under, copied when the run ended. The page holds at most one; a
// row removed, a load, other raw options or another IQ file end it.

#include "CalibRecords.h"
#include "RunRecord.h"

#include <QPointF>
#include <QStringList>
#include <QVector>

#include <QMap>
#include <QString>

#include <array>
#include <optional>

struct AwbRunRecord
{
    QStringList lightNames;                        // the run's lights, in the run's order
    int rawWidth = 0, rawHeight = 0;               // the raw options the run started with
    // Per light of lightNames, in that order:
    QVector<AwbRtYuvRegion> rtYuvRegions;          // thresholds and grey line
    QVector<std::array<float, 4>> standardGains;   // R, Gr, Gb, B
    QVector<std::array<float, 4>> dayGainLow, dayGainHigh;
    QVector<QVector<QPointF>> uvRegions;           // four UV corners
    QVector<QVector<QPointF>> xyBig, xyNormal, xySmall; // four corners each
    // For the run as a whole:
    std::array<float, 4> nightGain{}, targetGain{};
    int colorBlockCount = 0;
    QVector<AwbColorBlock> colorBlocks;            // index, meanC, meanH
    int estimationLightCount = 0;
    QVector<AwbEstimationLight> estimationLights;  // name, RGain, BGain
    std::array<float, 12> rgb2TcsPara{};           // weights, then the rotation
    std::array<float, 16> rgb2RotationYuvMat{};
    // What the run's charts were measured through (black levels, shading tables); none
    // for a record read from the IQ file, which measured nothing.
    std::optional<MeasuredThrough> through;
};

struct AwbWorkingParams;

// The record of the page's working values for the lights named, light i being entry i
// of work and of each corner list, and the raw size given. Names beyond the 32 entries
// of the working arrays are not taken.
AwbRunRecord awbRunRecordFromWorking(const QStringList &lightNames, int rawWidth, int rawHeight,
                                     const AwbWorkingParams &work, const QVector<QPointF> *uvRegions,
                                     const QVector<QPointF> *xyBig, const QVector<QPointF> *xyNormal,
                                     const QVector<QPointF> *xySmall);
