/*
 * Tests meshGrid and meshValues. meshGrid fills two CV_32F matrices. X holds the x values repeated
 * down every row and Y holds the y values repeated across every column. Both step from each
 * range's start by a float step and never pass its end. meshValues gives the one-dimensional list,
 * and its length must equal meshGrid's column count. A zero, negative or NaN step must leave both
 * matrices empty.
 */
#include "MeshGrid.h"

#include <QTest>

class TestMeshGrid : public QObject
{
    Q_OBJECT

private slots:
    void valueCounts_data();
    void valueCounts();
    void gridLayout();
    void stepThatCannotAdvanceGivesNothing_data();
    void stepThatCannotAdvanceGivesNothing();
};

void TestMeshGrid::valueCounts_data()
{
    QTest::addColumn<float>("step");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<float>("lastX");
    QTest::addColumn<float>("lastY");
    QTest::addColumn<float>("tolerance");
    // With step 1, the range -80..100 gives 100 + 80 + 1 = 181 columns and -80..120 gives 201
    // rows, both ending exactly on the bounds, so the tolerance is 0.
    QTest::newRow("whole units") << 1.0f << 181 << 201 << 100.0f << 120.0f << 0.0f;
    // Accumulated in single precision the tenths end just below the bounds.
    QTest::newRow("tenths") << 0.1f << 1801 << 2001 << 99.998f << 119.997f << 0.01f;
}

void TestMeshGrid::valueCounts()
{
    QFETCH(float, step);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(float, lastX);
    QFETCH(float, lastY);
    QFETCH(float, tolerance);
    cv::Mat X, Y;
    meshGrid(cv::Range(-80, 100), cv::Range(-80, 120), step, X, Y);
    QCOMPARE(X.type(), CV_32F);
    QCOMPARE(Y.type(), CV_32F);
    QCOMPARE(X.cols, columns);
    QCOMPARE(X.rows, rows);
    QCOMPARE(Y.size(), X.size());
    QCOMPARE(X.at<float>(0, 0), -80.0f);
    QCOMPARE(Y.at<float>(0, 0), -80.0f);
    const float x = X.at<float>(0, columns - 1);
    const float y = Y.at<float>(rows - 1, 0);
    // The last value may fall short of a bound, but it must never go past it.
    QVERIFY(x <= 100.0f && y <= 120.0f);
    QVERIFY2(std::fabs(x - lastX) <= tolerance, qPrintable(QString::number(x)));
    QVERIFY2(std::fabs(y - lastY) <= tolerance, qPrintable(QString::number(y)));
    // meshValues over the x range must give exactly as many values as meshGrid made columns.
    QCOMPARE(int(meshValues(-80, 100, step).size()), columns);
}

void TestMeshGrid::gridLayout()
{
    cv::Mat X, Y;
    meshGrid(cv::Range(-2, 1), cv::Range(5, 6), 0.5f, X, Y);
    // x: -2 -1.5 -1 -0.5 0 0.5 1 (7 values); y: 5 5.5 6 (3 values).
    QCOMPARE(X.cols, 7);
    QCOMPARE(X.rows, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(X.at<float>(r, c), -2.0f + 0.5f * c);
            QCOMPARE(Y.at<float>(r, c), 5.0f + 0.5f * r);
        }
    }
}

void TestMeshGrid::stepThatCannotAdvanceGivesNothing_data()
{
    QTest::addColumn<float>("step");
    QTest::newRow("zero") << 0.0f;
    QTest::newRow("negative") << -1.0f;
    // NaN is neither above nor below zero, so this row checks a step that fails every comparison.
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN();
}

void TestMeshGrid::stepThatCannotAdvanceGivesNothing()
{
    QFETCH(float, step);
    // Both outputs start filled, so the checks below show that meshGrid empties them rather than
    // leaving them as they were.
    cv::Mat X(2, 2, CV_32F), Y(2, 2, CV_32F);
    meshGrid(cv::Range(0, 10), cv::Range(0, 10), step, X, Y);
    QVERIFY(X.empty());
    QVERIFY(Y.empty());
    // A step too small to move the start ends the list after one value.
    QCOMPARE(int(meshValues(100000000, 100000010, 1e-3f).size()), 1);
}

QTEST_APPLESS_MAIN(TestMeshGrid)
#include "tst_meshgrid.moc"
