// The one check of what charts, or a result, were measured through against what is in use,
// and its lines.
#include "MeasuredThroughCheck.h"

#include <QTest>

namespace {

// Builds black levels from up to four values, each multiplied by 16. QVector::value gives 0 for a
// missing index, so a shorter vector leaves the later channels at 0. The expected lines below
// quote the values as given here, e.g. 200/64/64/64, not the scaled 3200/1024/1024/1024.
BlackLevels levels12(const QVector<int> &values)
{
    BlackLevels out;
    for (int c = 0; c < 4; ++c)
        out.levels[size_t(c)] = values.value(c) * 16;
    return out;
}

// The state in use always has shading on, so only its version tells its tables apart from a
// chart's.
MeasuredThrough inUse(const QVector<int> &levels, int version)
{
    MeasuredThrough now;
    now.blackLevels = levels12(levels);
    now.usesShading = true;
    now.shadingVersion = quint64(version);
    return now;
}

} // namespace

// Drives checkMeasuredThrough in two forms: a map of charts per light compared with the state in
// use, and a single result compared with it.
class TestMeasuredThroughCheck : public QObject
{
    Q_OBJECT

private slots:
    void chartsOfTheLights_data();
    void chartsOfTheLights();
    void oneResult_data();
    void oneResult();
};

void TestMeasuredThroughCheck::chartsOfTheLights_data()
{
    QTest::addColumn<QVector<int>>("levels");   // per light A, TL84, D65: its R level (-1 no entry; others 64)
    QTest::addColumn<QVector<int>>("versions"); // its shading tables' version (0 none)
    QTest::addColumn<QVector<int>>("now");      // the levels in use, R, Gr, Gb, B
    QTest::addColumn<int>("nowVersion");        // the version of the tables in use
    QTest::addColumn<QString>("line");          // the Calibrate's refusal, empty when it holds
    QTest::addColumn<QString>("common");        // levels / version of the common value, empty for none
    const QVector<int> at64{64, 64, 64, 64};
    // Every chart matches and matches what is in use, so the common value carries those levels and
    // version 3.
    QTest::newRow("all alike") << QVector<int>{64, 64, 64} << QVector<int>{3, 3, 3} << at64 << 3 << QString()
                               << "64/64/64/64 3";
    // With no charts there is nothing to compare: the check holds but yields no common value.
    QTest::newRow("no entries") << QVector<int>{-1, -1, -1} << QVector<int>{0, 0, 0} << at64 << 3 << QString()
                                << QString();
    // A has no entry and is skipped. Every chart has version 0, meaning no tables were applied, so
    // the common version is 0 and the 3 in use is not held against it.
    QTest::newRow("one without an entry") << QVector<int>{-1, 80, 80} << QVector<int>{0, 0, 0}
                                          << QVector<int>{80, 64, 64, 64} << 3 << QString() << "80/64/64/64 0";
    // TL84's version 0 means it bypassed the tables, so it does not conflict with the others' 3,
    // and the common version stays 3.
    QTest::newRow("one bypassed the tables") << QVector<int>{64, 64, 64} << QVector<int>{3, 0, 3} << at64 << 3
                                             << QString() << "64/64/64/64 3";
    // When the check refuses, no common value is expected, even though TL84 and D65 agree.
    QTest::newRow("the first at other levels")
        << QVector<int>{200, 64, 64} << QVector<int>{3, 3, 3} << at64 << 3
        << "->ERROR(AWB): The chart of A was found with other black levels (200/64/64/64) than the other "
           "lights' (64/64/64/64): please find the charts again."
        << QString();
    // A is absent, so TL84 and D65 hold one level each; the expected line names D65, the later
    // light, as the one at odds.
    QTest::newRow("a tie: the later light named")
        << QVector<int>{-1, 64, 200} << QVector<int>{3, 3, 3} << at64 << 3
        << "->ERROR(AWB): The chart of D65 was found with other black levels (200/64/64/64) than the other "
           "lights' (64/64/64/64): please find the charts again."
        << QString();
    // The levels agree, but TL84 went through tables of version 4 against the others' 3, so the
    // charts themselves disagree on tables.
    QTest::newRow("other tables")
        << QVector<int>{64, 64, 64} << QVector<int>{3, 4, 3} << at64 << 3
        << "->ERROR(AWB): The chart of TL84 was found through other LSC tables than the other lights': please "
           "find the charts again."
        << QString();
    // D65 differs in levels and TL84 in tables; only one line is expected, and it is about the
    // levels.
    QTest::newRow("other levels and other tables: the levels named")
        << QVector<int>{64, 64, 200} << QVector<int>{3, 4, 3} << at64 << 3
        << "->ERROR(AWB): The chart of D65 was found with other black levels (200/64/64/64) than the other "
           "lights' (64/64/64/64): please find the charts again."
        << QString();
    // One value for every chart, but not the one in use.
    QTest::newRow("the levels in use changed, B only")
        << QVector<int>{64, 64, 64} << QVector<int>{3, 3, 3} << QVector<int>{64, 64, 64, 80} << 3
        << "->ERROR(AWB): The black levels changed since the charts of A, TL84, D65 were found: 64/64/64/64, now "
           "64/64/64/80: please find the charts again."
        << QString();
    // With only one chart, the line reads "the chart of TL84" in the singular. Every channel in
    // use differs from it.
    QTest::newRow("the levels in use changed, one chart")
        << QVector<int>{-1, 64, -1} << QVector<int>{0, 0, 0} << QVector<int>{160, 164, 168, 172} << 3
        << "->ERROR(AWB): The black levels changed since the chart of TL84 was found: 64/64/64/64, now "
           "160/164/168/172: please find the charts again."
        << QString();
    // TL84 used no tables, but the line still lists all three lights with an entry. The charts'
    // common version 3 differs from the 4 in use.
    QTest::newRow("the tables in use changed")
        << QVector<int>{64, 64, 64} << QVector<int>{3, 0, 3} << at64 << 4
        << "->ERROR(AWB): The LSC tables changed since the charts of A, TL84, D65 were found: please find the charts "
           "again."
        << QString();
    // No chart went through tables, so a change of the tables in use is not a refusal, and the
    // common version stays 0.
    QTest::newRow("the tables in use changed, none applied") << QVector<int>{64, 64, 64} << QVector<int>{0, 0, 0}
                                                             << at64 << 4 << QString() << "64/64/64/64 0";
}

// Fills a map holding only the lights with an entry and checks the refusal line, holds() and the
// common value against one another.
void TestMeasuredThroughCheck::chartsOfTheLights()
{
    QFETCH(QVector<int>, levels);
    QFETCH(QVector<int>, versions);
    QFETCH(QVector<int>, now);
    QFETCH(int, nowVersion);
    QFETCH(QString, line);
    QFETCH(QString, common);
    const QStringList lights{"A", "TL84", "D65"};
    QMap<QString, MeasuredThrough> through;
    for (int i = 0; i < 3; ++i) {
        // A negative level in the row means the light gets no entry in the map at all.
        if (levels[i] < 0)
            continue;
        MeasuredThrough m;
        // Only the R channel varies per light; Gr, Gb and B stay at 64 for every chart.
        m.blackLevels = levels12({levels[i], 64, 64, 64});
        // A version of 0 stands for "no tables applied", so usesShading follows from it.
        m.usesShading = versions[i] != 0;
        m.shadingVersion = quint64(versions[i]);
        through.insert(lights[i], m);
    }
    const MeasuredThroughCheck check = checkMeasuredThrough(lights, through, inUse(now, nowVersion));
    // With the name "AWB" and the Charts stage, the expected refusal reads "->ERROR(AWB): ..." and
    // ends by asking for the charts again.
    QCOMPARE(measuredThroughRefusal(check, QStringLiteral("AWB"), MeasuredThroughStage::Charts), line);
    // holds() must agree with the text: it is true exactly when no refusal line is produced.
    QCOMPARE(check.holds(), line.isEmpty());
    QCOMPARE(bool(check.common), !common.isEmpty());
    if (check.common)
        QCOMPARE(check.common->blackLevels.text() + " " + QString::number(check.common->shadingVersion), common);
}

void TestMeasuredThroughCheck::oneResult_data()
{
    QTest::addColumn<QVector<int>>("measured"); // the result's levels
    QTest::addColumn<int>("version");           // its tables' version (0 none applied)
    QTest::addColumn<QVector<int>>("now");
    QTest::addColumn<int>("nowVersion");
    QTest::addColumn<QString>("line"); // the Save's refusal, empty when it holds
    const QVector<int> at64{64, 64, 64, 64};
    // The result matches the state in use exactly, so there is no refusal.
    QTest::newRow("as in use") << at64 << 5 << at64 << 5 << QString();
    // The result applied no tables, so only the levels matter. Unlike the charts' wording, the
    // Result stage's line does not ask to find the charts again.
    QTest::newRow("other levels in use")
        << at64 << 0 << QVector<int>{256, 256, 256, 256} << 5
        << "->ERROR(LSC): The black levels changed since the calibration: 64/64/64/64, now 256/256/256/256.";
    QTest::newRow("another B level in use")
        << at64 << 0 << QVector<int>{64, 64, 64, 65} << 5
        << "->ERROR(LSC): The black levels changed since the calibration: 64/64/64/64, now 64/64/64/65.";
    // The result went through version 5 and 6 is in use, so the tables-changed line is expected.
    QTest::newRow("other tables in use")
        << at64 << 5 << at64 << 6
        << "->ERROR(LSC): The LSC tables changed since the calibration: please find the charts and calibrate again.";
    // A result that applied no tables ignores a change of the tables in use.
    QTest::newRow("other tables in use, none applied") << at64 << 0 << at64 << 6 << QString();
}

void TestMeasuredThroughCheck::oneResult()
{
    QFETCH(QVector<int>, measured);
    QFETCH(int, version);
    QFETCH(QVector<int>, now);
    QFETCH(int, nowVersion);
    QFETCH(QString, line);
    MeasuredThrough result;
    result.blackLevels = levels12(measured);
    result.usesShading = version != 0;
    result.shadingVersion = quint64(version);
    // This overload takes a single result rather than a map of lights.
    const MeasuredThroughCheck check = checkMeasuredThrough(result, inUse(now, nowVersion));
    QCOMPARE(measuredThroughRefusal(check, QStringLiteral("LSC"), MeasuredThroughStage::Result), line);
    QCOMPARE(check.holds(), line.isEmpty());
    // When the check holds, the common value is the result itself, not the state in use. For
    // example, with "none applied" the common version is 0 while 6 is in use.
    if (check.holds()) {
        QVERIFY(check.common);
        QCOMPARE(check.common->blackLevels.text(), result.blackLevels.text());
        QCOMPARE(check.common->usesShading, result.usesShading);
        QCOMPARE(check.common->shadingVersion, result.shadingVersion);
    }
}

// QTEST_GUILESS_MAIN runs the test under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMeasuredThroughCheck)
#include "tst_measuredthroughcheck.moc"
