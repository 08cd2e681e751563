/*
 * Checks that the charts or result a page works from were measured through the black levels and
 * shading tables now in use, and turns a failed check into the page's error line. The list form
 * gathers each named light's entry once and takes the majority levels and, among shaded lights,
 * the majority tables version. It reports the first light that departs from either, then compares
 * the shared value with inUse. The single-value form wraps one result in a nameless map and reuses
 * the list form.
 */
#include "MeasuredThroughCheck.h"

#include <QVector>

#include <algorithm>

namespace {

// The index of the value most of values hold; on a tie the one met first.
template <class T> int mostHeld(const QVector<T> &values)
{
    // The count is quadratic in the list size. For a nonempty list index 0 wins unless a value is
    // held more often, and an empty list also returns 0. Both callers below pass only nonempty
    // lists.
    int best = 0, bestCount = 0;
    for (int i = 0; i < values.size(); ++i) {
        const int count = int(std::count(values.begin(), values.end(), values[i]));
        if (count > bestCount) {
            best = i;
            bestCount = count;
        }
    }
    return best;
}

} // namespace

MeasuredThroughCheck checkMeasuredThrough(const QStringList &lightNames, const QMap<QString, MeasuredThrough> &through,
                                          const MeasuredThrough &inUse)
{
    MeasuredThroughCheck check;
    QStringList lights;
    QVector<BlackLevels> levels;
    QStringList shadedLights;
    QVector<quint64> versions;
    for (const QString &light : lightNames) {
        const auto found = through.constFind(light);
        // Skipping repeats keeps lights and levels index-aligned, with one entry per light.
        // versions stays aligned with shadedLights instead.
        if (found == through.constEnd() || lights.contains(light))
            continue;
        lights << light;
        levels << found->blackLevels;
        if (found->usesShading) {
            shadedLights << light;
            versions << found->shadingVersion;
        }
    }
    if (lights.isEmpty())
        return check;

    MeasuredThrough shared;
    // With levels A, B, A, mostHeld gives index 0, so the loop reports the second light as the one
    // that differs.
    shared.blackLevels = levels[mostHeld(levels)];
    for (int i = 0; i < lights.size(); ++i)
        if (levels[i] != shared.blackLevels) {
            check.outcome = MeasuredThroughCheck::ChartLevelsDiffer;
            check.lights = QStringList{lights[i]};
            check.measured = levels[i];
            check.other = shared.blackLevels;
            return check;
        }
    // Tables are compared only among lights that used shading. Unshaded lights neither vote nor
    // fail here.
    if (!shadedLights.isEmpty()) {
        shared.usesShading = true;
        shared.shadingVersion = versions[mostHeld(versions)];
        for (int i = 0; i < shadedLights.size(); ++i)
            if (versions[i] != shared.shadingVersion) {
                check.outcome = MeasuredThroughCheck::ChartTablesDiffer;
                check.lights = QStringList{shadedLights[i]};
                return check;
            }
    }

    check.lights = lights;
    check.measured = shared.blackLevels;
    // Levels in use are compared before tables, so an entry that differs in both reports
    // LevelsChanged.
    if (shared.blackLevels != inUse.blackLevels) {
        check.outcome = MeasuredThroughCheck::LevelsChanged;
        check.other = inUse.blackLevels;
        return check;
    }
    // When no entry used shading, the version of the tables in use is not compared at all.
    if (shared.usesShading && shared.shadingVersion != inUse.shadingVersion) {
        check.outcome = MeasuredThroughCheck::TablesChanged;
        return check;
    }
    check.lights.clear();
    check.common = shared;
    return check;
}

MeasuredThroughCheck checkMeasuredThrough(const MeasuredThrough &result, const MeasuredThrough &inUse)
{
    QMap<QString, MeasuredThrough> one;
    one.insert(QString(), result);
    MeasuredThroughCheck check = checkMeasuredThrough(QStringList{QString()}, one, inUse);
    check.lights.clear(); // a result has no light of its own to name
    return check;
}

QString measuredThroughRefusal(const MeasuredThroughCheck &check, const QString &page, MeasuredThroughStage stage)
{
    // "the chart of A was" / "the charts of A, D65 were"
    const QString charts = check.lights.size() == 1
                               ? QStringLiteral("the chart of %1 was").arg(check.lights.first())
                               : QStringLiteral("the charts of %1 were").arg(check.lights.join(QStringLiteral(", ")));
    // Only a Charts-stage check with named lights gets the "since the charts were found" wording.
    // A result check has its lights cleared, so it gets the "since the calibration" wording.
    const bool ofCharts = stage == MeasuredThroughStage::Charts && !check.lights.isEmpty();
    switch (check.outcome) {
    case MeasuredThroughCheck::Holds:
        return QString();
    case MeasuredThroughCheck::ChartLevelsDiffer:
        return QStringLiteral("->ERROR(%1): The chart of %2 was found with other black levels (%3) than the other "
                              "lights' (%4): please find the charts again.")
            .arg(page, check.lights.value(0), check.measured.text(), check.other.text());
    case MeasuredThroughCheck::ChartTablesDiffer:
        return QStringLiteral("->ERROR(%1): The chart of %2 was found through other LSC tables than the other "
                              "lights': please find the charts again.")
            .arg(page, check.lights.value(0));
    case MeasuredThroughCheck::LevelsChanged:
        if (ofCharts)
            return QStringLiteral("->ERROR(%1): The black levels changed since %2 found: %3, now %4: please find the "
                                  "charts again.")
                .arg(page, charts, check.measured.text(), check.other.text());
        return QStringLiteral("->ERROR(%1): The black levels changed since the calibration: %2, now %3.")
            .arg(page, check.measured.text(), check.other.text());
    case MeasuredThroughCheck::TablesChanged:
        if (ofCharts)
            return QStringLiteral("->ERROR(%1): The LSC tables changed since %2 found: please find the charts again.")
                .arg(page, charts);
        return QStringLiteral("->ERROR(%1): The LSC tables changed since the calibration: please find the charts and "
                              "calibrate again.")
            .arg(page);
    }
    // Reached only for an outcome value outside the enum.
    return QString();
}
