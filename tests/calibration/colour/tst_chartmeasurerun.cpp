/*
 * Tests a chart measurement run. makeChartRunSnapshot picks the lights to measure from a mode and
 * the shown light, and chartRunFits checks each picked light's grid against that light's own image
 * size. runChartMeasure then reports one result per light through a callback and honours a
 * StopToken between lights. Lights are rendered by ChartRenderer with known patch values, so
 * measured values can be compared exactly. The question about unsaved lights, the two preview
 * conversions and measurePicture on an 8-bit picture are covered as well.
 */
#include "ChartMeasureRun.h"
#include "ChartRenderer.h"
#include "PatchGrid.h"
#include "WorkerThreads.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <mutex>

namespace {

// A small rendered light whose patch values depend on seed.
cv::Mat renderLight(int seed, int bayerPattern, ChartRenderer::Chart *out = nullptr)
{
    // Every seed uses the same 1200x600 chart geometry; only the patch values change.
    ChartRenderer::Chart chart;
    chart.width = 1200;
    chart.height = 600;
    chart.corners = {QPointF(150, 150), QPointF(1050, 150), QPointF(150, 450), QPointF(1050, 450)};
    chart.bayerPattern = bayerPattern;
    chart.halfSize = 45;
    chart.patches = ChartRenderer::distinctPatches();
    for (cv::Vec3d &p : chart.patches)
        p += cv::Vec3d(256.0 * seed, 512.0 * seed, 0);
    if (out)
        *out = chart;
    // Through out, the caller gets the chart with its exact patch values and geometry.
    return ChartRenderer::render(chart);
}

} // namespace

class TestChartMeasureRun : public QObject
{
    Q_OBJECT

private slots:
    void snapshot_data();
    void snapshot();
    void runCheck_data();
    void runCheck();
    void runMeasuresEveryLightInOrder();
    void runStopsBetweenLights();
    void unsavedQuestion_data();
    void unsavedQuestion();
    void previews();
    void pictureMeasure();
    void pictureOutsideIsRefused();
};

void TestChartMeasureRun::snapshot_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("withImage");
    QTest::addColumn<QList<int>>("indices");
    const QStringList all{"A", "CWF", "D65"};
    // Mode 0 takes every light that has an image, in name order; mode 1 takes the shown light
    // alone.
    QTest::newRow("uniformly") << 0 << 1 << all << QList<int>{0, 1, 2};
    QTest::newRow("one by one") << 1 << 1 << all << QList<int>{1};
    // CWF has no image, so it is left out, and the shown light does not matter in mode 0.
    QTest::newRow("light without image left out") << 0 << 0 << QStringList{"A", "D65"} << QList<int>{0, 2};
    // Index 3 is past the three names, so no light is picked.
    QTest::newRow("shown light out of range") << 1 << 3 << all << QList<int>{};
}

void TestChartMeasureRun::snapshot()
{
    QFETCH(int, mode);
    QFETCH(int, current);
    QFETCH(QStringList, withImage);
    QFETCH(QList<int>, indices);
    const QStringList names{"A", "CWF", "D65"};
    QMap<QString, cv::Mat> images;
    for (const QString &name : withImage)
        images.insert(name, cv::Mat(4, 4, CV_16UC1, cv::Scalar(1)));
    QVector<QVector<QPointF>> grids;
    // Each light gets a grid of a different width (100, 200, 300), so a light paired with the
    // wrong grid fails the comparison.
    for (int i = 0; i < 3; ++i)
        grids.append(PatchGrid::initialCentres(100 * (i + 1), 100));
    // The patch width 50, height 60 and Bayer pattern 2 must pass through unchanged.
    const ChartRunSnapshot s = makeChartRunSnapshot(mode, current, names, images, grids, 50, 60, 2);
    QList<int> got;
    for (const ChartRunSnapshot::Light &light : s.lights) {
        got << light.index;
        QCOMPARE(light.name, names.at(light.index));
        QCOMPARE(light.centres, grids.at(light.index));
        QCOMPARE(light.image.data, images.value(light.name).data); // shared, not copied
    }
    QCOMPARE(got, indices);
    QCOMPARE(s.patchWidth, 50);
    QCOMPARE(s.patchHeight, 60);
    QCOMPARE(s.bayerPattern, 2);
}

void TestChartMeasureRun::runCheck_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPointF>("moved"); // centre 23 of the second light's grid
    QTest::addColumn<bool>("fits");
    // Light A is 1000x750 and light B is 1000x700, with 40x40 patches; only centre 23 of B's grid
    // moves.
    QTest::newRow("all inside") << 0 << QPointF(750, 562) << true;
    QTest::newRow("second light's grid past its edge") << 0 << QPointF(980, 562) << false;
    // Only the measured lights are checked.
    QTest::newRow("one by one, other light's grid bad") << 1 << QPointF(980, 562) << true;
    // The second light is smaller than the first: its own size counts.
    QTest::newRow("inside the first, outside the second") << 0 << QPointF(750, 700) << false;
}

void TestChartMeasureRun::runCheck()
{
    QFETCH(int, mode);
    QFETCH(QPointF, moved);
    QFETCH(bool, fits);
    QMap<QString, cv::Mat> images;
    images.insert("A", cv::Mat(750, 1000, CV_16UC1, cv::Scalar(0)));
    images.insert("B", cv::Mat(700, 1000, CV_16UC1, cv::Scalar(0)));
    QVector<QVector<QPointF>> grids(2, PatchGrid::initialCentres(1000, 750));
    grids[1][23] = moved;
    QCOMPARE(chartRunFits(makeChartRunSnapshot(mode, 0, {"A", "B"}, images, grids, 40, 40, 0)), fits);
    // A default snapshot has no lights and never fits.
    QVERIFY(!chartRunFits(ChartRunSnapshot()));
}

void TestChartMeasureRun::runMeasuresEveryLightInOrder()
{
    QMap<QString, cv::Mat> images;
    ChartRenderer::Chart charts[3];
    const QStringList names{"A", "CWF", "D65"};
    for (int i = 0; i < 3; ++i)
        images.insert(names[i], renderLight(i, 1, &charts[i]));
    // Every light shares the first chart's centres, since renderLight gives all seeds the same
    // geometry.
    QVector<QVector<QPointF>> grids(3, ChartRenderer::centres(charts[0]));
    const ChartRunSnapshot s = makeChartRunSnapshot(0, 0, names, images, grids, 40, 40, 1);

    QList<ChartLightResult> results;
    // The return value counts the lights measured.
    QCOMPARE(runChartMeasure(s, StopToken(), [&results](const ChartLightResult &r) { results << r; }), 3);
    QCOMPARE(results.size(), 3);
    // Progress is the whole percent of lights done: 100·1/3 → 33, 100·2/3 → 66, 3/3 → 100.
    const int progress[3] = {33, 66, 100};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(results[i].index, i);
        QCOMPARE(results[i].name, names[i]);
        QVERIFY(results[i].measured);
        QCOMPARE(results[i].progress, progress[i]);
        for (int p = 0; p < 24; ++p) {
            QCOMPARE(double(results[i].info.r[p]), charts[i].patches[size_t(p)][0]);
            QCOMPARE(double(results[i].info.g[p]), charts[i].patches[size_t(p)][1]);
            QCOMPARE(double(results[i].info.b[p]), charts[i].patches[size_t(p)][2]);
        }
        QCOMPARE(results[i].marked.type(), CV_8UC3);
        // The chart's first corner at (150, 150) must be marked in green.
        QCOMPARE(results[i].marked.at<cv::Vec3b>(150, 150), cv::Vec3b(0, 255, 0));
    }
    // Every light has a marked image of its own.
    QVERIFY(results[0].marked.data != results[1].marked.data);

    // One by one: the shown light alone, at 100.
    results.clear();
    // Mode 1 with shown light 2 measures D65 alone, which alone brings progress to 100.
    QCOMPARE(runChartMeasure(makeChartRunSnapshot(1, 2, names, images, grids, 40, 40, 1), StopToken(),
                             [&results](const ChartLightResult &r) { results << r; }),
             1);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results[0].name, QStringLiteral("D65"));
    QCOMPARE(results[0].progress, 100);
}

void TestChartMeasureRun::runStopsBetweenLights()
{
    QMap<QString, cv::Mat> images;
    const QStringList names{"A", "CWF", "D65"};
    ChartRenderer::Chart chart;
    for (int i = 0; i < 3; ++i)
        images.insert(names[i], renderLight(i, 0, &chart));
    const ChartRunSnapshot s =
        makeChartRunSnapshot(0, 0, names, images, QVector<QVector<QPointF>>(3, ChartRenderer::centres(chart)), 40, 40, 0);

    WorkerThreads threads;
    QSignalSpy finished(&threads, &WorkerThreads::finished);
    QSemaphore firstDone, goOn;
    std::mutex lock;
    QStringList measured;
    int ran = -1;
    // The run goes on a worker thread. ran and measured are written there under lock, because the
    // main thread reads them once the worker has finished.
    QVERIFY(threads.start(1, [&](const StopToken &stop) {
        const int n = runChartMeasure(s, stop, [&](const ChartLightResult &r) {
            {
                std::lock_guard<std::mutex> guard(lock);
                measured << r.name;
            }
            // After the first light the worker signals and then blocks, so the stop request lands
            // while the run is between lights.
            if (r.index == 0) {
                firstDone.release();
                goOn.acquire();
            }
        });
        std::lock_guard<std::mutex> guard(lock);
        ran = n;
    }));
    // Once the stop is requested, the worker is let go. runChartMeasure must see the stop before
    // the second light, return 1 and have measured A alone.
    firstDone.acquire();
    threads.requestStop(1);
    goOn.release();
    // Waits at most ten seconds for the worker to finish.
    QVERIFY(finished.wait(10000));
    std::lock_guard<std::mutex> guard(lock);
    QCOMPARE(ran, 1);
    QCOMPARE(measured, QStringList{"A"});
}

void TestChartMeasureRun::unsavedQuestion_data()
{
    QTest::addColumn<QStringList>("measured");
    QTest::addColumn<QString>("question");
    // Lights missing from measured are listed in the fixed name order, separated by spaces. The
    // order within measured does not matter, and with none missing the question is empty.
    QTest::newRow("only A") << QStringList{"A"}
                            << "CWF D65 has not completed the patch information search, whether to save it?";
    QTest::newRow("none") << QStringList()
                          << "A CWF D65 has not completed the patch information search, whether to save it?";
    QTest::newRow("all") << QStringList{"D65", "A", "CWF"} << QString();
    // Names match only in the same case, so "a" does not count as A.
    QTest::newRow("names compared exactly") << QStringList{"a", "CWF", "D65"}
                                            << "A has not completed the patch information search, whether to save it?";
}

void TestChartMeasureRun::unsavedQuestion()
{
    QFETCH(QStringList, measured);
    QFETCH(QString, question);
    QCOMPARE(unsavedLightsQuestion({"A", "CWF", "D65"}, measured), question);
}

void TestChartMeasureRun::previews()
{
    ChartRenderer::Chart chart;
    const cv::Mat raw = renderLight(0, 3, &chart);
    // Each 16-bit raw value is divided by 256 into a byte of an 8-bit colour preview.
    const cv::Mat preview = chartLightPreview(raw, 3);
    QCOMPARE(preview.type(), CV_8UC3);
    const cv::Vec3d &p0 = chart.patches[0];
    QCOMPARE(preview.at<cv::Vec3b>(150, 150), cv::Vec3b(uchar(p0[0] / 256), uchar(p0[1] / 256), uchar(p0[2] / 256)));

    cv::Mat marked(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    // The result preview swaps the first and third channels; an empty image gives an empty
    // preview.
    QCOMPARE(chartResultPreview(marked).at<cv::Vec3b>(1, 1), cv::Vec3b(3, 2, 1));
    QVERIFY(chartResultPreview(cv::Mat()).empty());
}

void TestChartMeasureRun::pictureMeasure()
{
    // A uniform area of blue 10, green 20, red 30.
    const cv::Mat picture(750, 1000, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat rows;
    // The picture is in B, G, R order, while the result holds one R, G, B row per patch as 32-bit
    // floats.
    QVERIFY(measurePicture(picture, PatchGrid::initialCentres(1000, 750), 40, 40, rows));
    QCOMPARE(rows.rows, 24);
    QCOMPARE(rows.cols, 1);
    QCOMPARE(rows.type(), CV_32FC3);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(rows.at<cv::Vec3f>(i, 0), cv::Vec3f(30, 20, 10));

    // A rectangle partly outside is clipped: only the picture is read.
    QVector<QPointF> centres = PatchGrid::initialCentres(1000, 750);
    // Centre 5 sits near the bottom-right corner, so its 40x40 rectangle is clipped to the picture
    // and still reads the uniform colour.
    centres[5] = QPointF(990, 740);
    QVERIFY(measurePicture(picture, centres, 40, 40, rows));
    QCOMPARE(rows.at<cv::Vec3f>(5, 0), cv::Vec3f(30, 20, 10));
}

void TestChartMeasureRun::pictureOutsideIsRefused()
{
    const cv::Mat picture(300, 300, CV_8UC3, cv::Scalar(10, 20, 30));
    QVector<QPointF> centres = PatchGrid::initialCentres(300, 300);
    // Centre 23 at (400, 400) lies wholly outside the 300x300 picture.
    centres[23] = QPointF(400, 400);
    // Prefilled so that a refusal can be seen to leave rows untouched.
    cv::Mat rows(1, 1, CV_8UC1, cv::Scalar(9));
    QVERIFY(!measurePicture(picture, centres, 40, 40, rows));
    QCOMPARE(rows.at<uchar>(0, 0), uchar(9));
    // An empty picture and a grid of 23 centres instead of 24 are both refused.
    QVERIFY(!measurePicture(cv::Mat(), PatchGrid::initialCentres(300, 300), 40, 40, rows));
    QVERIFY(!measurePicture(picture, centres.mid(0, 23), 40, 40, rows));
}

// Creates an application object, whose event loop QSignalSpy::wait needs.
QTEST_MAIN(TestChartMeasureRun)
#include "tst_chartmeasurerun.moc"
