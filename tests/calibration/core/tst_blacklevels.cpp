// The black levels' text: the form the BLC page's fields show and the refusal lines print,
// and the reading of what is typed into a field.
#include "RunRecord.h"

#include <QTest>

// Checks BlackLevels' text both ways: a level on the 16-bit scale is shown in sixteenths (2566 /
// 16 = 160.375), and readLevel turns a field's text back into that level.
class TestBlackLevels : public QObject
{
    Q_OBJECT

private slots:
    void levelText_data()
    {
        QTest::addColumn<int>("level"); // 16-bit scale
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1024 << "64";
        QTest::newRow("three decimals") << 2566 << "160.375";
        QTest::newRow("four decimals") << 1027 << "64.1875";
        QTest::newRow("a half") << 2568 << "160.5";
        // 1 / 16 = 0.0625 is the finest step, so a level never needs more than four decimals.
        QTest::newRow("the smallest step") << 1 << "0.0625";
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("the largest") << 65520 << "4095";
        // A level of -1 means none and prints as "-".
        QTest::newRow("none") << -1 << "-";
    }

    void levelText()
    {
        QFETCH(int, level);
        QFETCH(QString, text);
        QCOMPARE(BlackLevels::levelText(level), text);
    }

    // Every level reads back from its text as itself: two levels never read the same.
    void everyLevelReadsBack()
    {
        for (int level = 0; level <= BlackLevels::kMaxLevel; ++level) {
            // Starting at -1, which no looped level equals, makes a read that leaves the output
            // unset fail.
            int read = -1;
            const QString text = BlackLevels::levelText(level);
            QVERIFY2(BlackLevels::readLevel(text, &read) == BlackLevels::Reading::Level, qPrintable(text));
            QVERIFY2(read == level, qPrintable(text));
        }
    }

    void readLevel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reading"); // BlackLevels::Reading
        QTest::addColumn<int>("level");   // for a Level
        const int level = int(BlackLevels::Reading::Level);
        const int partial = int(BlackLevels::Reading::Partial);
        const int malformed = int(BlackLevels::Reading::Malformed);
        // Partial is text that more typing can still turn into a level; the empty field is one.
        QTest::newRow("empty") << "" << partial << 0;
        QTest::newRow("a point last") << "160." << level << 2560;
        QTest::newRow("a leading zero") << "0160.5" << level << 2568;
        QTest::newRow("zeros after a sixteenth") << "160.3750" << level << 2566;
        // "160.06" may still become "160.0625", so it is Partial rather than Malformed.
        QTest::newRow("on its way") << "160.06" << partial << 0;
        QTest::newRow("no sixteenth") << "160.33" << malformed << 0;
        QTest::newRow("five decimals") << "160.37500" << malformed << 0;
        QTest::newRow("above 4095") << "4095.0625" << malformed << 0;
        // Any digit added to "4095.06" can only give more than 4095, so it is already Malformed.
        QTest::newRow("4095 on its way above") << "4095.06" << malformed << 0;
        QTest::newRow("4095.0") << "4095.0" << level << 65520;
        QTest::newRow("4096") << "4096" << malformed << 0;
        QTest::newRow("a point first") << ".5" << malformed << 0;
        QTest::newRow("two points") << "1.2.5" << malformed << 0;
        QTest::newRow("a sign") << "-1" << malformed << 0;
        QTest::newRow("an exponent") << "1e3" << malformed << 0;
        QTest::newRow("a space") << " 160" << malformed << 0;
        // A single leading zero is accepted (the row above), but this long run of them is refused.
        QTest::newRow("many leading zeros") << "00000000160" << malformed << 0;
    }

    void readLevel()
    {
        QFETCH(QString, text);
        QFETCH(int, reading);
        QFETCH(int, level);
        int read = -7;
        QCOMPARE(int(BlackLevels::readLevel(text, &read)), reading);
        QCOMPARE(read, reading == int(BlackLevels::Reading::Level) ? level : -7);
    }

    void text()
    {
        BlackLevels levels;
        levels.levels = {{2566, 1024, 1026, -1}};
        QCOMPARE(levels.text(), QStringLiteral("160.375/64/64.125/-"));
        QVERIFY(!levels.complete());
        levels.levels[3] = 0;
        QVERIFY(levels.complete());
    }
};

QTEST_GUILESS_MAIN(TestBlackLevels)
#include "tst_blacklevels.moc"
