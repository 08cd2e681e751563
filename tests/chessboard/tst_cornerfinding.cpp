// Corner finding: templates, convolution, likelihood, suppression, gradients and the
// corner list that findCorners gives.
#include "CornerDetector.h"
#include "ParallelFor.h"
#include "StandardOutput.h"
#include "TestPictures.h"

#include <opencv2/imgproc.hpp>

#include <QTest>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <functional>

namespace {

// Tests the corner detector's stages one by one, and the parallel loop it uses. Templates from
// buildCornerTemplate are checked for size, covered region and Gaussian weight. conv2Same is
// checked against a hand-written zero-padded convolution, nonMaximumSuppression against small maps
// with a few set pixels, computeImageGradients against linear ramps, and cornerLikelihood against
// cornerLikelihoodStraight. The findCorners cases cover uniform, narrow and unrefined pictures and
// the order and orientation of the corner list. The last two cases check that parallelFor visits
// every index once and hands an exception from the body back to the caller.
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;

using Region = std::function<bool(int dx, int dy)>;

// Fills a float matrix with uniform values in [0, 1) from a seeded generator, so each seed gives
// the same picture on every run.
cv::Mat randomImage(int rows, int cols, std::uint64_t seed)
{
    cv::Mat m(rows, cols, CV_32F);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0.0, 1.0);
    return m;
}

// One pixel to set in a likelihood map: column x, row y and the value v.
struct Value
{
    int x, y;
    float v;
};
using Values = std::vector<Value>;
using Points = std::vector<cv::Point2f>;

} // namespace

// Registering these types lets QTest carry lambdas, value lists and point lists in data columns.
Q_DECLARE_METATYPE(Region)
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Points)

class TestCornerFinding : public QObject
{
    Q_OBJECT

private slots:
    void templateGeometry_data();
    void templateGeometry();
    void conv2SameIsTheCentralPartOfTheFullConvolution_data();
    void conv2SameIsTheCentralPartOfTheFullConvolution();
    void suppression_data();
    void suppression();
    void suppressionOfAnEmptyMap();
    void gradients_data();
    void gradients();
    void fastLikelihoodEqualsFilters_data();
    void fastLikelihoodEqualsFilters();
    void uniformImageHasNoCorners();
    void narrowImageHasNoCorners();
    void withoutRefinementNothingScores();
    void cornerListInvariants();
    void parallelLoopVisitsEveryIndexOnce();
    void parallelLoopPassesExceptionsOn();
};

void TestCornerFinding::templateGeometry_data()
{
    QTest::addColumn<float>("angle1");
    QTest::addColumn<float>("angle2");
    QTest::addColumn<Region>("mm");
    QTest::addColumn<Region>("pp");
    QTest::addColumn<Region>("mp");
    QTest::addColumn<Region>("pm");
    // Offsets are dx to the right and dy downwards from the kernel centre. With edges at 0 and pi
    // / 2 each kernel covers one quadrant; with edges at pi / 4 and -pi / 4 each covers one of the
    // wedges between the diagonals.
    QTest::newRow("quadrants") << 0.0f << kHalfPi
                               << Region([](int dx, int dy) { return dx > 0 && dy < 0; })
                               << Region([](int dx, int dy) { return dx < 0 && dy > 0; })
                               << Region([](int dx, int dy) { return dx < 0 && dy < 0; })
                               << Region([](int dx, int dy) { return dx > 0 && dy > 0; });
    QTest::newRow("wedges") << kQuarterPi << -kQuarterPi
                            << Region([](int dx, int dy) { return dy < -std::abs(dx); })
                            << Region([](int dx, int dy) { return dy > std::abs(dx); })
                            << Region([](int dx, int dy) { return dx > std::abs(dy); })
                            << Region([](int dx, int dy) { return dx < -std::abs(dy); });
}

// Each kernel covers its region of the box and sums to 1; the lines stay empty.
void TestCornerFinding::templateGeometry()
{
    QFETCH(float, angle1);
    QFETCH(float, angle2);
    QFETCH(Region, mm);
    QFETCH(Region, pp);
    QFETCH(Region, mp);
    QFETCH(Region, pm);
    for (int radius : {4, 8, 12}) {
        const CornerTemplate t = buildCornerTemplate(angle1, angle2, radius);
        const std::pair<const cv::Mat *, Region> kernels[4] = {{&t.Kmm, mm}, {&t.Kpp, pp}, {&t.Kmp, mp}, {&t.Kpm, pm}};
        for (const auto &[kernel, region] : kernels) {
            QCOMPARE(kernel->rows, 2 * radius + 1);
            QVERIFY(std::fabs(cv::sum(*kernel)[0] - 1) < 1e-5);
            for (int j = 0; j < kernel->rows; ++j)
                for (int i = 0; i < kernel->cols; ++i)
                    QCOMPARE(kernel->at<float>(j, i) > 0, region(i - radius, j - radius));
        }
        // The weight is a normal density of sigma = radius / 2 (2, 4, 6): two pixels of
        // K++ one and two rows below the centre.
        const float sigma = float(radius / 2);
        // Column centre - 1 lies in the quadrant K++ (dx < 0), while the centre column itself lies
        // in the wedge K++ (dy > |dx|) for rows +1 and +2.
        const int dx = angle1 == 0 ? -1 : 0;
        // The normalising constant cancels in the ratio, and the squared distances differ by 3
        // whatever dx is, giving exp(-3 / (2 sigma^2)); for radius 4, sigma = 2 and the ratio is
        // exp(-0.375), about 0.687.
        const float ratio = t.Kpp.at<float>(radius + 2, radius + dx) / t.Kpp.at<float>(radius + 1, radius + dx);
        QVERIFY(std::fabs(ratio - std::exp(-3 / (2 * sigma * sigma))) < 1e-5);
    }
}

void TestCornerFinding::conv2SameIsTheCentralPartOfTheFullConvolution_data()
{
    QTest::addColumn<int>("kernelRows");
    QTest::addColumn<int>("kernelCols");
    QTest::newRow("3 x 3") << 3 << 3;
    // With 4 rows, output row y takes full row y + 2, which as a correlation with the flipped
    // kernel anchors at row 4 - 1 - 2 = 1; the 2-row kernel anchors at row 0.
    QTest::newRow("4 x 4: anchor (1, 1)") << 4 << 4;
    QTest::newRow("2 x 5") << 2 << 5;
}

void TestCornerFinding::conv2SameIsTheCentralPartOfTheFullConvolution()
{
    QFETCH(int, kernelRows);
    QFETCH(int, kernelCols);
    const cv::Mat image = randomImage(7, 9, 11);
    const cv::Mat kernel = randomImage(kernelRows, kernelCols, 12);
    const cv::Mat result = conv2Same(image, kernel);
    QCOMPARE(result.size(), image.size());
    QCOMPARE(result.type(), CV_32F);
    // full(y, x) = sum K(n, m) I(y - n, x - m); same = full shifted by half the kernel
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            double sum = 0;
            for (int n = 0; n < kernelRows; ++n)
                for (int m = 0; m < kernelCols; ++m) {
                    // Samples outside the image are skipped, which is zero padding.
                    const int r = y + kernelRows / 2 - n, c = x + kernelCols / 2 - m;
                    if (r >= 0 && r < image.rows && c >= 0 && c < image.cols)
                        sum += kernel.at<float>(n, m) * image.at<float>(r, c);
                }
            QVERIFY2(std::fabs(result.at<float>(y, x) - sum) < 1e-5, qPrintable(QString("(%1, %2)").arg(x).arg(y)));
        }
}

void TestCornerFinding::suppression_data()
{
    // Values set on a zero 41 x 30 map; the expected candidates in order.
    QTest::addColumn<Values>("values");
    QTest::addColumn<Points>("expected");
    // Between these two rows, a value equal to tau is kept and one just below it is dropped.
    QTest::newRow("below tau") << Values{{10, 10, 0.024f}} << Points{};
    QTest::newRow("at tau") << Values{{10, 10, 0.025f}} << Points{{10, 10}};
    // Expected lists are sorted by column, then row, whatever order the values are set in.
    QTest::newRow("block columns outer, rows inner")
        << Values{{20, 8, 0.5f}, {8, 20, 0.5f}, {8, 9, 0.5f}}
        << Points{{8, 9}, {8, 20}, {20, 8}};
    QTest::newRow("equal maxima in a block: first column first")
        << Values{{10, 9, 0.5f}, {9, 11, 0.5f}} << Points{{9, 11}};
    QTest::newRow("equal maxima in a column: first row first")
        << Values{{9, 11, 0.5f}, {9, 10, 0.5f}} << Points{{9, 10}};
    // (11, 9) and (12, 9) share a value and both survive, while raising the second to 0.6 removes
    // the first, so a neighbour outside the block suppresses only when strictly greater.
    QTest::newRow("equal value outside the block does not suppress")
        << Values{{11, 9, 0.5f}, {12, 9, 0.5f}} << Points{{11, 9}, {12, 9}};
    QTest::newRow("greater value outside the block suppresses")
        << Values{{11, 9, 0.5f}, {12, 9, 0.6f}} << Points{{12, 9}};
    // In the 41-column map, column 35 is kept and column 36 dropped, as are column 7 and row 7.
    QTest::newRow("margins: nothing before 8 or after W - 6")
        << Values{{7, 10, 0.9f}, {10, 7, 0.9f}, {36, 10, 0.9f}, {35, 10, 0.8f}}
        << Points{{35, 10}};
}

void TestCornerFinding::suppression()
{
    QFETCH(Values, values);
    QFETCH(Points, expected);
    // 30 rows by 41 columns, so Value's y indexes rows and x indexes columns.
    cv::Mat L = cv::Mat::zeros(30, 41, CV_32F);
    for (const Value &v : values)
        L.at<float>(v.y, v.x) = v.v;
    CornerDetector detector(L);
    std::vector<cv::Point2f> candidates;
    detector.nonMaximumSuppression(L, candidates, 3, 0.025f, 5);
    QCOMPARE(candidates.size(), expected.size());
    // Suppression also fills one direction entry for each candidate, kept parallel to the
    // candidate list and set to {0, 0}.
    QCOMPARE(detector.candidateV1.size(), candidates.size());
    QCOMPARE(detector.candidateV2.size(), candidates.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(candidates[i], expected[i]);
        QCOMPARE(detector.candidateV1[i], (std::vector<float>{0, 0}));
    }
}

void TestCornerFinding::suppressionOfAnEmptyMap()
{
    CornerDetector detector{cv::Mat()};
    std::vector<cv::Point2f> candidates;
    // standardOutputOf captures what the call prints; the exact text is compared, so it must match
    // the detector's message byte for byte.
    const QByteArray text = standardOutputOf([&] { detector.nonMaximumSuppression(cv::Mat(), candidates, 3, 0.025f, 5); });
    QCOMPARE(text, QByteArray("The imput mat is empty!\n"));
    QVERIFY(candidates.empty());
}

void TestCornerFinding::gradients_data()
{
    QTest::addColumn<int>("kind"); // 0: I = x, 1: I = y, 2: I = -x - y
    QTest::addColumn<float>("du");
    QTest::addColumn<float>("dv");
    QTest::addColumn<float>("angle");
    // du = sum of I(x - 1) - I(x + 1) over three rows; dv the same down the columns.
    QTest::newRow("rising to the right: angle pi folds to 0") << 0 << -6.0f << 0.0f << 0.0f;
    QTest::newRow("rising downwards: 3 pi / 2 folds to pi / 2") << 1 << 0.0f << -6.0f << float(CV_PI / 2);
    QTest::newRow("falling to the lower right: pi / 4") << 2 << 6.0f << 6.0f << float(CV_PI / 4);
}

void TestCornerFinding::gradients()
{
    QFETCH(int, kind);
    QFETCH(float, du);
    QFETCH(float, dv);
    QFETCH(float, angle);
    cv::Mat image(8, 8, CV_32F);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.at<float>(y, x) = kind == 0 ? float(x) : kind == 1 ? float(y) : float(-x - y);
    cv::Mat gu, gv, a, w;
    computeImageGradients(image, gu, gv, a, w);
    QCOMPARE(gu.at<float>(4, 4), du);
    QCOMPARE(gv.at<float>(4, 4), dv);
    // The weight is the gradient magnitude: 6 for the ramps and 6 sqrt 2 for the diagonal.
    QVERIFY(std::fabs(w.at<float>(4, 4) - std::hypot(du, dv)) < 1e-4);
    QVERIFY2(std::fabs(a.at<float>(4, 4) - angle) < 1e-3, qPrintable(QString::number(a.at<float>(4, 4))));
    double low, high;
    cv::minMaxLoc(a, &low, &high);
    // Every angle in the map, borders included, must lie in [0, pi].
    QVERIFY(low >= 0 && high <= CV_PI);
    // Outside the image counts as 0: at column 0 of I = x, du = 3 (0 - 1).
    if (kind == 0)
        QCOMPARE(gu.at<float>(4, 0), -3.0f);
}

void TestCornerFinding::fastLikelihoodEqualsFilters_data()
{
    QTest::addColumn<QString>("picture");
    QTest::newRow("left01") << "left01.jpg";
    QTest::newRow("fruits") << "fruits.jpg";
    QTest::newRow("small random") << QString();
}

// Where the fast form computes, the values agree; where it writes 0, the filters give
// less than the least likelihood of a candidate.
void TestCornerFinding::fastLikelihoodEqualsFilters()
{
    QFETCH(QString, picture);
    cv::Mat image;
    if (picture.isEmpty())
        image = randomImage(37, 300, 5); // narrower than a tile, ragged edges
    else
        readTestPicture(picture).convertTo(image, CV_32F, 1.0 / 255);
    // The fast form takes the 0.025 threshold and may leave pixels at 0; the loop accepts such a 0
    // only where the straight value is below that threshold.
    const cv::Mat straight = cornerLikelihoodStraight(image);
    const cv::Mat fast = cornerLikelihood(image, 0.025f);
    int computed = 0;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const float f = fast.at<float>(y, x), s = straight.at<float>(y, x);
            if (f == 0) {
                QVERIFY2(s < 0.025f, qPrintable(QString("(%1, %2): %3").arg(x).arg(y).arg(s)));
            } else {
                ++computed;
                QVERIFY2(std::fabs(f - s) <= 1e-5, qPrintable(QString("(%1, %2): %3 %4").arg(x).arg(y).arg(f).arg(s)));
            }
        }
    // Counting computed pixels keeps the test from passing if the fast form wrote 0 everywhere.
    QVERIFY(computed > 0);
}

void TestCornerFinding::uniformImageHasNoCorners()
{
    // A constant 8-bit picture has no gradients, so neither candidates nor corners appear.
    const cv::Mat image(100, 120, CV_8UC1, cv::Scalar(77));
    CornerDetector detector(image);
    ChessboardCorners corners;
    detector.findCorners(image, corners, 0.01f, true);
    QCOMPARE(corners.size(), std::size_t(0));
    QVERIFY(detector.candidates.empty());
}

void TestCornerFinding::narrowImageHasNoCorners()
{
    const cv::Mat image = readTestPicture("left01.jpg")(cv::Rect(200, 100, 16, 200)).clone();
    CornerDetector detector(image);
    ChessboardCorners corners;
    // A tau of -1 lets any score through, so an empty list here means no candidate survives in a
    // strip 16 pixels wide.
    detector.findCorners(image, corners, -1.0f, false);
    QCOMPARE(corners.size(), std::size_t(0));
}

// Without directions every candidate scores 0: nothing for tau >= 0, every candidate
// at its whole-pixel position for a negative tau.
void TestCornerFinding::withoutRefinementNothingScores()
{
    const cv::Mat image = readTestPicture("left01.jpg");
    for (float tau : {0.0f, -0.5f}) {
        CornerDetector detector(image);
        ChessboardCorners corners;
        detector.findCorners(image, corners, tau, false);
        // A score of 0 does not pass tau = 0, so the score test is strict.
        if (tau >= 0) {
            QCOMPARE(corners.size(), std::size_t(0));
            continue;
        }
        QVERIFY(!detector.candidates.empty());
        QCOMPARE(corners.size(), detector.candidates.size());
        for (std::size_t i = 0; i < corners.size(); ++i) {
            QCOMPARE(corners.p[i], detector.candidates[i]);
            // Unrefined positions are whole pixels, checked here on x.
            QCOMPARE(corners.p[i].x, std::round(corners.p[i].x));
            QCOMPARE(corners.v1[i], cv::Point2f(0, 0));
            QCOMPARE(corners.score[i], 0.0f);
        }
    }
}

// Oriented directions, scores above tau, and the candidates' order.
void TestCornerFinding::cornerListInvariants()
{
    const cv::Mat colour = readTestPicture("left03.jpg", cv::IMREAD_COLOR);
    CornerDetector detector(colour);
    ChessboardCorners corners;
    detector.findCorners(colour, corners, 0.01f, true);
    // At least 54 corners (9 x 6) are required.
    QVERIFY(corners.size() >= 54);
    std::size_t next = 0;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const cv::Point2f v1 = corners.v1[k], v2 = corners.v2[k];
        // Each first direction is turned so that x + y >= 0, the second makes an angle of at least
        // 90 degrees with it, and the first is a unit vector.
        QVERIFY(v1.x + v1.y >= 0);
        QVERIFY(v1.dot(v2) <= 0);
        QVERIFY(std::fabs(cv::norm(v1) - 1) < 1e-4);
        QVERIFY(corners.score[k] > 0.01f);
        // The scan only moves forward, so each corner must be found after the previous one: the
        // corners are a subsequence of the candidates in the same order.
        while (next < detector.candidates.size() && detector.candidates[next] != corners.p[k])
            ++next;
        QVERIFY2(next < detector.candidates.size(), "corners follow the candidates' order");
        ++next;
    }
    // A colour picture is read as BGR.
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    CornerDetector fromGrey(grey);
    ChessboardCorners greyCorners;
    fromGrey.findCorners(grey, greyCorners, 0.01f, true);
    // Converting to grey with COLOR_BGR2GRAY gives the same positions as the colour input, so
    // colour input is converted as BGR.
    QVERIFY(greyCorners.p == corners.p);
}

void TestCornerFinding::parallelLoopVisitsEveryIndexOnce()
{
    // The counts include 0, an empty range for which the body must never run.
    for (std::size_t count : {0u, 1u, 7u, 1000u}) {
        std::vector<int> visits(count, 0);
        // A skipped or repeated index would leave a count other than 1.
        parallelFor(count, [&](std::size_t i) { ++visits[i]; });
        QVERIFY(std::all_of(visits.begin(), visits.end(), [](int v) { return v == 1; }));
    }
}

void TestCornerFinding::parallelLoopPassesExceptionsOn()
{
    // The counter is atomic because the body may run on several threads at once.
    std::atomic<int> done{0};
    bool thrown = false;
    try {
        parallelFor(200, [&](std::size_t i) {
            if (i == 17)
                throw std::runtime_error("index 17");
            ++done;
        });
    } catch (const std::runtime_error &e) {
        // The exception must reach the caller as the same type, with its message intact.
        thrown = QByteArray(e.what()) == "index 17";
    }
    QVERIFY(thrown);
    QVERIFY(done < 200);
}

QTEST_APPLESS_MAIN(TestCornerFinding)
#include "tst_cornerfinding.moc"
