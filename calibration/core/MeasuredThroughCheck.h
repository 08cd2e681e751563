#pragma once

// Whether what a result, or the charts a result is to be made of, were measured through
// is still what is in use: the black levels and the shading tables.

#include "RunRecord.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct MeasuredThroughCheck
{
    enum Outcome {
        Holds,             // one value, the one in use (or none known)
        ChartLevelsDiffer, // lights[0]'s chart was measured at other levels than the others'
        ChartTablesDiffer, // lights[0]'s chart went through other tables than the others'
        LevelsChanged,     // every entry shares measured, but the levels in use are now other
        TablesChanged,     // every entry shares the tables it went through, but those in use changed
    };
    Outcome outcome = Holds;
    // The light that differs (Chart…Differ); the lights measured (…Changed), in the order given.
    QStringList lights;
    BlackLevels measured; // the levels named as measured through: the light's, or the shared ones
    BlackLevels other;    // the other lights' (ChartLevelsDiffer) or those in use (LevelsChanged)
    // Holds: the value every entry shares (with tables when any went through them); none
    // when no light named had an entry.
    std::optional<MeasuredThrough> common;

    bool holds() const { return outcome == Holds; }
};

// The one check: the entries of the lights named (a light without an entry is left out,
// a light named twice counts once) share one value, and that value is the one in use —
// the levels always, the tables' version when the entries went through tables (the
// version of inUse is the tables' in use; its usesShading is not read). A light measured
// otherwise than the others (the most of them; on a tie the earlier light) is the one
// named; levels are checked before tables.
MeasuredThroughCheck checkMeasuredThrough(const QStringList &lights, const QMap<QString, MeasuredThrough> &through,
                                          const MeasuredThrough &inUse);
// The same for one value: what a result was measured through.
MeasuredThroughCheck checkMeasuredThrough(const MeasuredThrough &result, const MeasuredThrough &inUse);

// What a check is about, for its line: the charts a Calibrate would take, or the result
// a Save would write.
enum class MeasuredThroughStage { Charts, Result };

// The one line under page (e.g. "CCM") telling why a check that does not hold refuses;
// empty when it holds.
QString measuredThroughRefusal(const MeasuredThroughCheck &check, const QString &page, MeasuredThroughStage stage);
