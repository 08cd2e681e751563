// Corner refinement and scoring: histogram modes, edge directions, the sub-pixel
// position and its rejections, and the window score.
#include "CornerDetector.h"

#include <opencv2/imgproc.hpp>

#include <QTest>

namespace {

// Tests the refinement and scoring stages of the corner detector on synthetic pictures and
// hand-made gradient maps. idealCorner draws a blurred corner at a sub-pixel position, and
// gradientMaps runs computeImageGradients on it. Crafted builds maps that are zero except for
// chosen gradients, and detectorWith seeds a detector with one candidate and zero directions. The
// cases cover findHistogramModes and its circular smoothing, the minimum separation of two edge
// directions, refineCorners on ideal, one-edge, weak and displaced inputs, and scoring near the
// border and under negated or degenerate directions. kBinWidth is pi / 32, the width of one of 32
// angle bins over the half circle.
constexpr float kBinWidth = 0.09817477f;

using Floats = std::vector<float>;
using Ints = std::vector<int>;

// A normalised picture of one ideal corner at `corner` whose edges run at angles
// a1 and a2 (radians), 8 x 8 supersampled and blurred with sigma 1.
cv::Mat idealCorner(cv::Size size, cv::Point2d corner, double a1, double a2)
{
    cv::Mat image(size, CV_32F);
    // n1 and n2 are normals of the edges at a1 and a2; a sample is dark when it lies on the
    // positive side of exactly one edge, so two opposite sectors are dark.
    const cv::Point2d n1(-std::sin(a1), std::cos(a1)), n2(-std::sin(a2), std::cos(a2));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            int dark = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    // Samples sit at the centres of an 8 x 8 grid, shifted by -0.5 so that pixel x
                    // covers x - 0.5 to x + 0.5.
                    const cv::Point2d p(x + (i + 0.5) / 8 - 0.5 - corner.x, y + (j + 0.5) / 8 - 0.5 - corner.y);
                    dark += ((p.dot(n1) > 0) != (p.dot(n2) > 0));
                }
            image.at<float>(y, x) = 1.0f - dark / 64.0f;
        }
    cv::GaussianBlur(image, image, cv::Size(0, 0), 1.0);
    // Min-max normalisation after the blur stretches the values back to exactly 0 to 1.
    cv::normalize(image, image, 0, 1, cv::NORM_MINMAX);
    return image;
}

struct Maps
{
    cv::Mat du, dv, angle, weight;
};

Maps gradientMaps(const cv::Mat &image)
{
    Maps m;
    computeImageGradients(image, m.du, m.dv, m.angle, m.weight);
    return m;
}

// Gradient maps of size x size that are zero but for the given pixels.
struct Crafted
{
    explicit Crafted(int size)
        : du(cv::Mat::zeros(size, size, CV_32F)), dv(cv::Mat::zeros(size, size, CV_32F)),
          angle(cv::Mat::zeros(size, size, CV_32F)), weight(cv::Mat::zeros(size, size, CV_32F))
    {
    }
    // Writes one gradient with the angle and weight computeImageGradients would derive; the angle
    // is folded into [0, pi], so g = (0, -1) gives atan2 = -pi / 2, then 3 pi / 2, then pi / 2.
    void set(cv::Point p, cv::Point2f g)
    {
        du.at<float>(p) = g.x;
        dv.at<float>(p) = g.y;
        float a = std::atan2(g.y, g.x);
        if (a < 0)
            a += float(2 * CV_PI);
        if (a > CV_PI)
            a = float(a - CV_PI);
        angle.at<float>(p) = a;
        weight.at<float>(p) = std::hypot(g.x, g.y);
    }
    cv::Mat du, dv, angle, weight;
};

// One candidate at `at`, without directions.
CornerDetector detectorWith(cv::Point2f at)
{
    // An empty picture is enough because the tests call the stages directly on maps they supply.
    CornerDetector d{cv::Mat()};
    d.candidates = {at};
    d.candidateV1 = {{0, 0}};
    d.candidateV2 = {{0, 0}};
    return d;
}

} // namespace

Q_DECLARE_METATYPE(Floats)
Q_DECLARE_METATYPE(Ints)

class TestCornerRefinement : public QObject
{
    Q_OBJECT

private slots:
    void histogramModes_data();
    void histogramModes();
    void smoothingWrapsAround();
    void edgeSeparation_data();
    void edgeSeparation();
    void idealCornerRefinedWithinATenth_data();
    void idealCornerRefinedWithinATenth();
    void oneEdgeDirectionOnly();
    void weakGradientsGiveASingularSystem();
    void jumpOfFourPixelsRejected_data();
    void jumpOfFourPixelsRejected();
    void scoreWindowsNearTheBorder();
    void windowScore_data();
    void windowScore();
};

void TestCornerRefinement::histogramModes_data()
{
    QTest::addColumn<Floats>("histogram");
    QTest::addColumn<Ints>("bins");
    Floats flat(32, 1.0f), nearlyFlat(32, 1.0f), spike(32, 0.0f), twoEqual(32, 0.0f), twoUnequal(32, 0.0f);
    nearlyFlat[7] = 1.0001f;
    spike[10] = 1;
    twoEqual[20] = 2;
    twoEqual[5] = 2;
    twoUnequal[5] = 2;
    twoUnequal[20] = 3;
    QTest::newRow("empty") << Floats{} << Ints{};
    QTest::newRow("flat") << flat << Ints{};
    // A rise of 0.0001 at bin 7 still counts as flat, so no mode is reported.
    QTest::newRow("within 0.0001 of the first bin") << nearlyFlat << Ints{};
    QTest::newRow("one spike") << spike << Ints{10};
    QTest::newRow("equal heights: the lower start bin first") << twoEqual << Ints{5, 20};
    // Modes come out by decreasing value, with the lower bin first on a tie.
    QTest::newRow("the higher first") << twoUnequal << Ints{20, 5};
}

void TestCornerRefinement::histogramModes()
{
    QFETCH(Floats, histogram);
    QFETCH(Ints, bins);
    Floats smoothed(histogram.size());
    const std::vector<HistogramMode> modes = CornerDetector::findHistogramModes(histogram, smoothed, 1.0f);
    Ints found;
    for (const HistogramMode &m : modes) {
        found.push_back(m.bin);
        // Each mode's value is the smoothed height at its bin.
        QCOMPARE(m.value, smoothed[m.bin]);
    }
    QCOMPARE(found, bins);
}

void TestCornerRefinement::smoothingWrapsAround()
{
    Floats h(32, 0.0f), smoothed(32);
    // A single 1 at bin 0 spreads with sigma 1; bins 31 and 30 get the standard normal density at
    // distances 1 and 2 because the bins wrap around, and bin 29, at distance 3, gets nothing.
    h[0] = 1;
    CornerDetector::findHistogramModes(h, smoothed, 1.0f);
    const float phi0 = 1 / std::sqrt(2 * float(CV_PI));
    QVERIFY(std::fabs(smoothed[0] - phi0) < 1e-6);
    QVERIFY(std::fabs(smoothed[31] - phi0 * std::exp(-0.5f)) < 1e-6);
    QVERIFY(std::fabs(smoothed[30] - phi0 * std::exp(-2.0f)) < 1e-6);
    QCOMPARE(smoothed[29], 0.0f);
}

void TestCornerRefinement::edgeSeparation_data()
{
    QTest::addColumn<int>("bin1");
    QTest::addColumn<int>("bin2");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("3 bins apart") << 0 << 3 << false;
    QTest::newRow("4 bins apart") << 0 << 4 << true;
    // Separation is measured around 32 bins, so bins 0 and 29 are 3 apart and rejected while 0 and
    // 28 are 4 apart; the row with 22 and 6 checks that the directions come out ordered whatever
    // the input order.
    QTest::newRow("bins 0 and 29: 3 apart around the half circle") << 0 << 29 << false;
    QTest::newRow("bins 0 and 28") << 0 << 28 << true;
    QTest::newRow("bins 6 and 22") << 22 << 6 << true;
}

// Two groups of edge angles; the directions are the bins' lower edges, ordered.
void TestCornerRefinement::edgeSeparation()
{
    QFETCH(int, bin1);
    QFETCH(int, bin2);
    QFETCH(bool, accepted);
    cv::Mat angle(6, 6, CV_32F), weight(6, 6, CV_32F, cv::Scalar(1));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // The left half uses bin1 and the right half bin2; each edge angle is a bin centre,
            // and the gradient angle is the edge minus pi / 2 folded into [0, pi); for bin 4 the
            // edge is about 0.442 and the gradient about 2.013.
            const float edge = ((x < 3 ? bin1 : bin2) + 0.5f) * kBinWidth; // edge angle
            float gradient = edge - float(CV_PI / 2);
            if (gradient < 0)
                gradient += float(CV_PI);
            angle.at<float>(y, x) = gradient;
        }
    CornerDetector d = detectorWith({3, 3});
    d.estimateEdgeOrientations(angle, weight, 0);
    if (!accepted) {
        QCOMPARE(d.candidateV1[0], (Floats{0, 0}));
        QCOMPARE(d.candidateV2[0], (Floats{0, 0}));
        return;
    }
    // Accepted directions are the lower edges of the two bins, the smaller angle first, even
    // though the input angles are bin centres.
    const float a1 = std::min(bin1, bin2) * kBinWidth, a2 = std::max(bin1, bin2) * kBinWidth;
    QCOMPARE(d.candidateV1[0], (Floats{std::cos(a1), std::sin(a1)}));
    QCOMPARE(d.candidateV2[0], (Floats{std::cos(a2), std::sin(a2)}));
}

void TestCornerRefinement::idealCornerRefinedWithinATenth_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("a1");
    QTest::addColumn<double>("a2");
    QTest::newRow("axis-aligned") << 20.3 << 19.6 << 0.0 << CV_PI / 2;
    QTest::newRow("rotated") << 20.8 << 20.45 << 0.35 << 0.35 + CV_PI / 2;
    QTest::newRow("sheared") << 19.25 << 20.7 << -0.2 << 1.1;
}

void TestCornerRefinement::idealCornerRefinedWithinATenth()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, a1);
    QFETCH(double, a2);
    const cv::Mat image = idealCorner({41, 41}, {x, y}, a1, a2);
    const Maps m = gradientMaps(image);
    // Refinement starts from the rounded position, so it must cover up to half a pixel in each
    // axis.
    CornerDetector d = detectorWith({float(std::round(x)), float(std::round(y))});
    d.refineCorners(d.candidates, m.du, m.dv, m.angle, m.weight, 10.0f);
    QVERIFY2(cv::norm(d.candidates[0] - cv::Point2f(float(x), float(y))) < 0.1,
             qPrintable(QString("%1 %2").arg(d.candidates[0].x).arg(d.candidates[0].y)));
    // The refined directions run along the edges (up to their sign).
    for (const auto &[v, a] : {std::make_pair(d.candidateV1[0], a1), std::make_pair(d.candidateV2[0], a2)}) {
        QVERIFY(std::fabs(std::hypot(v[0], v[1]) - 1) < 1e-4);
        const double along = std::fabs(v[0] * std::cos(a) + v[1] * std::sin(a));
        // a1 + a2 - a is the other edge's angle, so each refined direction may match either edge.
        const double other = std::fabs(v[0] * std::cos(a1 + a2 - a) + v[1] * std::sin(a1 + a2 - a));
        QVERIFY2(along > 0.99 || other > 0.99, qPrintable(QString::number(along)));
    }
}

void TestCornerRefinement::oneEdgeDirectionOnly()
{
    // A vertical step gives a single group of edge angles; the candidate must keep its position
    // and its zero directions.
    cv::Mat image(41, 41, CV_32F);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            image.at<float>(y, x) = x < 20 ? 0.0f : 1.0f;
    const Maps m = gradientMaps(image);
    CornerDetector d = detectorWith({20, 20});
    d.refineCorners(d.candidates, m.du, m.dv, m.angle, m.weight, 10.0f);
    QCOMPARE(d.candidates[0], cv::Point2f(20, 20));
    QCOMPARE(d.candidateV1[0], (Floats{0, 0}));
}

// Two clear edge groups, but every gradient below 0.1: nothing enters the system.
void TestCornerRefinement::weakGradientsGiveASingularSystem()
{
    Crafted c(31);
    for (int k = -8; k <= 8; ++k) {
        // A horizontal edge two rows below and a vertical edge two columns left of the candidate,
        // each 17 pixels long with gradient magnitude 0.05.
        c.set({15 + k, 17}, {0, 0.05f});
        c.set({13, 15 + k}, {0.05f, 0});
    }
    CornerDetector d = detectorWith({15.0f, 15.0f});
    d.refineCorners(d.candidates, c.du, c.dv, c.angle, c.weight, 10.0f);
    QCOMPARE(d.candidates[0], cv::Point2f(15, 15));
    QCOMPARE(d.candidateV1[0], (Floats{0, 0}));
    QCOMPARE(d.candidateV2[0], (Floats{0, 0}));
}

void TestCornerRefinement::jumpOfFourPixelsRejected_data()
{
    QTest::addColumn<double>("jump");
    QTest::addColumn<bool>("accepted");
    // 3.99 and 4.01 bracket a 4-pixel limit on how far refinement may move a candidate; a rejected
    // move leaves the position and the zero directions.
    QTest::newRow("3.99 px") << 3.99 << true;
    QTest::newRow("4.01 px") << 4.01 << false;
    QTest::newRow("3 px") << 3.0 << true;
}

// A horizontal edge two rows below the candidate and an edge at 60 degrees whose
// weighted offset puts the two edges' crossing `jump` pixels from the candidate.
void TestCornerRefinement::jumpOfFourPixelsRejected()
{
    QFETCH(double, jump);
    QFETCH(bool, accepted);
    const cv::Point c(15, 15);
    Crafted maps(31);
    for (int k = -8; k <= 8; ++k)
        maps.set({c.x + k, c.y + 2}, {0, 1});
    // v2 runs along the second edge at 60 degrees, and n2 is its unit normal.
    const cv::Point2d v2(0.5, std::sqrt(3.0) / 2), n2(std::sqrt(3.0) / 2, -0.5);
    // Crossing (x, 2) from the candidate: x^2 + 4 = jump^2; offset of edge 2: n2 . (x, 2).
    const double x = std::sqrt(jump * jump - 4);
    const double target = n2.x * x + n2.y * 2;
    std::vector<cv::Point> pixels;
    std::vector<double> offsets;
    for (int k = -6; k <= 6; ++k) {
        // Pixels are placed on the line at offset target along n2; rounding moves them off it, and
        // the weights below correct for that.
        const cv::Point p(cvRound(c.x + target * n2.x + k * v2.x), cvRound(c.y + target * n2.y + k * v2.y));
        // The candidate pixel, pixels on the first edge's row and repeats are left out, so each
        // pixel carries one gradient.
        if (p == c || p.y == c.y + 2 || std::count(pixels.begin(), pixels.end(), p))
            continue;
        pixels.push_back(p);
        offsets.push_back(n2.dot(cv::Point2d(p - c)));
    }
    // Weight 1 below the target offset, beta above, so that the weighted mean is the target.
    double belowSum = 0, aboveSum = 0;
    int below = 0, above = 0;
    for (double t : offsets)
        (t < target ? (belowSum += t, ++below) : (aboveSum += t, ++above));
    QVERIFY(below > 0 && above > 0);
    // Solving (belowSum + beta * aboveSum) / (below + beta * above) = target for beta gives this
    // value; the gradient is scaled by sqrt(w) so that its squared magnitude is the weight w.
    const double beta = (target * below - belowSum) / (aboveSum - target * above);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const double w = offsets[i] < target ? 1.0 : beta;
        maps.set(pixels[i], cv::Point2f(float(std::sqrt(w) * n2.x), float(std::sqrt(w) * n2.y)));
    }
    CornerDetector d = detectorWith(cv::Point2f(c));
    d.refineCorners(d.candidates, maps.du, maps.dv, maps.angle, maps.weight, 10.0f);
    if (accepted) {
        // An accepted move must land within 1e-3 of the designed distance.
        QVERIFY(std::fabs(cv::norm(d.candidates[0] - cv::Point2f(c)) - jump) < 1e-3);
        QVERIFY(d.candidateV1[0] != (Floats{0, 0}));
    } else {
        QCOMPARE(d.candidates[0], cv::Point2f(c));
        QCOMPARE(d.candidateV1[0], (Floats{0, 0}));
        QCOMPARE(d.candidateV2[0], (Floats{0, 0}));
    }
}

// No window at u <= 4 or u >= W - 4; at u = 5 only the radius-4 window.
void TestCornerRefinement::scoreWindowsNearTheBorder()
{
    const cv::Mat image = idealCorner({60, 40}, {20, 20}, 0, CV_PI / 2);
    const Maps m = gradientMaps(image);
    CornerDetector d{cv::Mat()};
    // Candidates near the left edge, at the centre, near the bottom and near the right edge of a
    // 60 x 40 picture.
    const std::vector<cv::Point2f> at = {{4.4f, 20}, {4.6f, 20}, {20, 20}, {20, 35.6f}, {55.4f, 20}};
    d.candidates = at;
    d.candidateV1.assign(at.size(), {1, 0});
    d.candidateV2.assign(at.size(), {0, 1});
    const Floats scores = d.scoreCorners(image, m.angle, m.weight, d.candidates, {4, 8, 12});
    QCOMPARE(scores[0], 0.0f);
    QCOMPARE(scores[3], 0.0f);
    QCOMPARE(scores[4], 0.0f);
    // This 9 x 9 window is centred on column 5, row 20, so the candidate at 4.6 is scored at its
    // rounded position, with radius 4 only.
    const cv::Rect r4(1, 16, 9, 9);
    QCOMPARE(scores[1], CornerDetector::scoreCornerWindow(image(r4).clone(), m.weight(r4).clone(), {{1, 0}, {0, 1}}));
    QVERIFY(scores[2] > 0.3f);
    float best = 0;
    for (int r : {4, 8, 12}) {
        const cv::Rect w(20 - r, 20 - r, 2 * r + 1, 2 * r + 1);
        best = std::max(best, CornerDetector::scoreCornerWindow(image(w).clone(), m.weight(w).clone(), {{1, 0}, {0, 1}}));
    }
    // The centre candidate's score is the best over the three radii.
    QCOMPARE(scores[2], best);
}

void TestCornerRefinement::windowScore_data()
{
    QTest::addColumn<float>("sign1");
    QTest::addColumn<float>("sign2");
    QTest::newRow("as found") << 1.0f << 1.0f;
    QTest::newRow("first negated") << -1.0f << 1.0f;
    QTest::newRow("second negated") << 1.0f << -1.0f;
    QTest::newRow("both negated") << -1.0f << -1.0f;
}

// Negated directions leave the score; a flat weight window, parallel or missing
// directions give 0.
void TestCornerRefinement::windowScore()
{
    QFETCH(float, sign1);
    QFETCH(float, sign2);
    const cv::Mat whole = idealCorner({45, 45}, {22, 22}, 0.3, 0.3 + CV_PI / 2);
    const Maps maps = gradientMaps(whole);
    const cv::Rect window(10, 10, 25, 25);
    const cv::Mat image = whole(window).clone();
    // Only the weight window is passed to scoreCornerWindow; the other maps stay empty.
    const Maps m{cv::Mat(), cv::Mat(), cv::Mat(), maps.weight(window).clone()};
    // v1 and v2 run along the drawn edges, at 0.3 and 0.3 + pi / 2.
    const cv::Point2f v1(std::cos(0.3f), std::sin(0.3f)), v2(-std::sin(0.3f), std::cos(0.3f));
    const float reference = CornerDetector::scoreCornerWindow(image, m.weight, {v1, v2});
    QVERIFY(reference > 0.3f);
    const float score = CornerDetector::scoreCornerWindow(image, m.weight, {sign1 * v1, sign2 * v2});
    QVERIFY(std::fabs(score - reference) < 1e-5);
    const cv::Mat flat(25, 25, CV_32F, cv::Scalar(0.5));
    // A constant weight window, parallel directions and zero directions must each score 0.
    QCOMPARE(CornerDetector::scoreCornerWindow(image, flat, {v1, v2}), 0.0f);
    QCOMPARE(CornerDetector::scoreCornerWindow(image, m.weight, {v1, v1}), 0.0f);
    QCOMPARE(CornerDetector::scoreCornerWindow(image, m.weight, {{0, 0}, {0, 0}}), 0.0f);
}

QTEST_APPLESS_MAIN(TestCornerRefinement)
#include "tst_cornerrefinement.moc"
