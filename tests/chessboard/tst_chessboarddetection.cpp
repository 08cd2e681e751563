// The detection entry on sample photographs and rendered boards: status, point
// layout, ordering, agreement with OpenCV's detector and with the straight form.
#include "BoardAssembler.h"
#include "ChessboardDetection.h"
#include "CornerDetector.h"
#include "RenderedBoard.h"
#include "StandardOutput.h"
#include "TestPictures.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

cv::Mat readPicture(const QString &name, int flags = cv::IMREAD_GRAYSCALE)
{
    return readTestPicture(name, flags);
}

BoardScene sceneAt(cv::Size imageSize, cv::Size inner, double fill, double tilt, cv::Point2f centre,
                   std::uint64_t seed = 1)
{
    BoardScene s;
    s.imageSize = imageSize;
    s.inner = inner;
    s.quad = tiltedQuad(imageSize, inner, fill, tilt, centre);
    s.seed = seed;
    return s;
}

// OpenCV's classic detector with an 11 x 11 sub-pixel search.
std::vector<cv::Point2f> referenceCorners(const cv::Mat &grey, cv::Size pattern)
{
    std::vector<cv::Point2f> corners;
    if (!cv::findChessboardCorners(grey, pattern, corners))
        return {};
    cv::cornerSubPix(grey, corners, cv::Size(5, 5), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    return corners;
}

} // namespace

class TestChessboardDetection : public QObject
{
    Q_OBJECT

private slots:
    void samplePhotographs_data();
    void samplePhotographs();
    void photographsWithoutTheBoard_data();
    void photographsWithoutTheBoard();
    void secondBoardOnTheMonitorFails();
    void wholeChessboardPicture();
    void renderedBoardWithinATenthOfAPixel();
    void flatLayoutRunsColumnByColumn();
    void boardCountOtherThanExpected_data();
    void boardCountOtherThanExpected();
    void boardOfAnotherSizeFails();
    void fourBoardsOrderedByOrigin();
    void refusedImages_data();
    void refusedImages();
    void colourPhotographIsConvertedToGrey();
    void drawingMarksGridAndNumbers_data();
    void drawingMarksGridAndNumbers();
    void drawingErrors_data();
    void drawingErrors();
    void pointArrays();
    void stopAskedDuringTheSearchEndsIt_data();
    void stopAskedDuringTheSearchEndsIt();
};

void TestChessboardDetection::samplePhotographs_data()
{
    QTest::addColumn<QString>("name"); // empty: the faint board below
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14})
        QTest::newRow(qPrintable(QString::asprintf("left%02d", i))) << QString::asprintf("left%02d.jpg", i) << 9 << 6;
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14})
        QTest::newRow(qPrintable(QString::asprintf("right%02d", i))) << QString::asprintf("right%02d.jpg", i) << 9 << 6;
    // The picture is stretched to its full range before the corners are sought: black
    // and white patches beside the board leave its corners only a faint likelihood.
    QTest::newRow("faint 11 x 8 board beside full-range patches") << QString() << 11 << 8;
}

// Inner corners W x H, one board: point 0 top-left, lines by increasing y, points by
// increasing x, close to OpenCV's classic detector.
void TestChessboardDetection::samplePhotographs()
{
    QFETCH(QString, name);
    QFETCH(int, W);
    QFETCH(int, H);
    cv::Mat grey;
    if (name.isEmpty()) {
        BoardScene board = sceneAt({1280, 720}, {W, H}, 0.55, 0.1, {480, 360});
        board.dark = 106; // 120 -/+ 14 grey levels
        board.light = 134;
        board.noiseSigma = 1.0;
        grey = renderBoard(board).image;
        cv::rectangle(grey, cv::Rect(1000, 150, 160, 160), cv::Scalar(0), cv::FILLED);
        cv::rectangle(grey, cv::Rect(1000, 410, 160, 160), cv::Scalar(255), cv::FILLED);
    } else {
        grey = readPicture(name);
    }
    std::vector<double> points(2 * W * H, -7.0);
    int status = 99;
    detectChessboardPoints(grey, W, H, 1, points.data(), &status);
    QCOMPARE(status, 1);
    std::vector<cv::Point2f> found(W * H);
    for (int k = 0; k < W; ++k)
        for (int g = 0; g < H; ++g) {
            const double *p = &points[2 * (k * H + g)];
            found[g * W + k] = cv::Point2f(float(p[0]), float(p[1]));
        }
    // The order is judged from the board's first row and column, which end at one of
    // the four outer corners of the output: on a board standing on its side in the
    // picture that need not be the first line.
    const cv::Point2f first = found[0], lineEnd = found[W - 1];
    const cv::Point2f lastLine = found[(H - 1) * W], last = found[H * W - 1];
    QVERIFY(lineEnd.x > first.x || last.x > lastLine.x);
    QVERIFY(lastLine.y > first.y || last.y > lineEnd.y);

    // Each point against the nearest of OpenCV's (whose order may start at another corner).
    const std::vector<cv::Point2f> reference = referenceCorners(grey, cv::Size(W, H));
    QCOMPARE(int(reference.size()), W * H);
    const double kClose = 0.5;     // pixels
    const double kMeanLimit = 0.25; // pixels
    int close = 0;
    double sum = 0;
    for (int i = 0; i < W * H; ++i) {
        double d = 1e9;
        for (const cv::Point2f &r : reference)
            d = std::min(d, cv::norm(found[i] - r));
        close += d <= kClose;
        sum += d;
    }
    QVERIFY2(close >= 0.9 * W * H, qPrintable(QString("%1 of %2 within %3 px").arg(close).arg(W * H).arg(kClose)));
    QVERIFY2(sum / (W * H) < kMeanLimit, qPrintable(QString("mean %1 px").arg(sum / (W * H))));
}

void TestChessboardDetection::photographsWithoutTheBoard_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("board.jpg") << "board.jpg";
    QTest::newRow("left.jpg") << "left.jpg";
}

void TestChessboardDetection::photographsWithoutTheBoard()
{
    QFETCH(QString, name);
    const cv::Mat photo = readPicture(name, cv::IMREAD_COLOR);
    std::vector<double> points(2 * 54, -7.0);
    int status = 99;
    const QByteArray text = standardOutputOf([&] { detectChessboardPoints(photo, 9, 6, 1, points.data(), &status); });
    QCOMPARE(status, 0);
    QCOMPARE(text, QByteArray("chessboard number = 0..."));
    QVERIFY(std::all_of(points.begin(), points.end(), [](double v) { return v == -7.0; }));
}

void TestChessboardDetection::secondBoardOnTheMonitorFails()
{
    int status = 99;
    std::vector<double> points(2 * 54, -7.0);
    detectChessboardPoints(readPicture("left02.jpg"), 9, 6, 1, points.data(), &status);
    QCOMPARE(status, -1);
    QCOMPARE(points.front(), -7.0);
}

void TestChessboardDetection::wholeChessboardPicture()
{
    int status = 99;
    std::vector<double> points(2 * 49, -7.0);
    detectChessboardPoints(readPicture("chessboard.png"), 7, 7, 1, points.data(), &status);
    QCOMPARE(status, 1);
    QVERIFY(std::none_of(points.begin(), points.end(), [](double v) { return v == -7.0; }));
}

// 11 x 8 inner corners at 1080p, 4 x 4 supersampled, in perspective, blurred and noisy.
void TestChessboardDetection::renderedBoardWithinATenthOfAPixel()
{
    const RenderedBoard board = renderBoard(sceneAt({1920, 1080}, {11, 8}, 0.8, 0.25, {-1, -1}));
    std::vector<double> points(2 * 88, -7.0);
    int status = 99;
    detectChessboardPoints(board.image, 11, 8, 1, points.data(), &status);
    QCOMPARE(status, 1);
    std::vector<cv::Point2f> found(88);
    for (int k = 0; k < 11; ++k)
        for (int g = 0; g < 8; ++g)
            found[g * 11 + k] = cv::Point2f(float(points[2 * (k * 8 + g)]), float(points[2 * (k * 8 + g) + 1]));
    double mean, p95;
    pointErrors(found, board.corners, mean, p95);
    const double kMeanError = 0.1; // pixels
    QVERIFY2(mean <= kMeanError, qPrintable(QString("mean error %1 px").arg(mean)));
}

// Doubles 0-1 the top-left corner, 2-3 the one below it, 16-17 the second of the top line.
void TestChessboardDetection::flatLayoutRunsColumnByColumn()
{
    const RenderedBoard board = renderBoard(sceneAt({1280, 720}, {11, 8}, 0.8, 0.0, {-1, -1}));
    std::vector<double> points(176 + 4, -7.0);
    int status = 99;
    detectChessboardPoints(board.image, 11, 8, 1, points.data(), &status);
    QCOMPARE(status, 1);
    const auto near = [&](int at, cv::Point2f truth) {
        return cv::norm(cv::Point2f(float(points[at]), float(points[at + 1])) - truth) < 0.3;
    };
    QVERIFY(near(0, board.corners[0]));
    QVERIFY(near(2, board.corners[11]));
    QVERIFY(near(16, board.corners[1]));
    QVERIFY(near(174, board.corners[87]));
    QCOMPARE(points[176], -7.0); // nothing beyond the board
}

void TestChessboardDetection::boardCountOtherThanExpected_data()
{
    QTest::addColumn<int>("boards");
    QTest::newRow("two boards") << 2;
    QTest::newRow("no board") << 0;
}

void TestChessboardDetection::boardCountOtherThanExpected()
{
    QFETCH(int, boards);
    const cv::Mat image = boards == 2
        ? renderBoards({sceneAt({1280, 720}, {7, 5}, 0.4, 0.1, {320, 360}),
                        sceneAt({1280, 720}, {7, 5}, 0.4, 0.1, {960, 360})}, nullptr)
        : cv::Mat(720, 1280, CV_8UC1, cv::Scalar(120));
    std::vector<double> points(2 * 35, -7.0);
    int status = 99;
    const QByteArray text = standardOutputOf([&] { detectChessboardPoints(image, 7, 5, 1, points.data(), &status); });
    QCOMPARE(status, 0);
    QCOMPARE(text, QByteArray("chessboard number = ") + QByteArray::number(boards) + "...");
    QCOMPARE(points.front(), -7.0);
}

// A 10 x 8 board beside an 11 x 8 one.
void TestChessboardDetection::boardOfAnotherSizeFails()
{
    const cv::Mat image = renderBoards({sceneAt({1920, 1080}, {11, 8}, 0.45, 0.1, {480, 540}),
                                        sceneAt({1920, 1080}, {10, 8}, 0.45, 0.1, {1440, 540})}, nullptr);
    int status = 99;
    std::vector<double> points(2 * 88 * 2, -7.0);
    detectChessboardPoints(image, 11, 8, 2, points.data(), &status);
    QCOMPARE(status, -1);
    QCOMPARE(points.front(), -7.0);
}

void TestChessboardDetection::fourBoardsOrderedByOrigin()
{
    const cv::Size size(1920, 1080);
    // Drawn in an order other than their distance from the origin.
    const std::vector<cv::Point2f> centres = {{1440, 810}, {480, 810}, {1440, 270}, {480, 270}};
    std::vector<BoardScene> scenes;
    for (const cv::Point2f &c : centres)
        scenes.push_back(sceneAt(size, {5, 4}, 0.35, 0.05, c));
    std::vector<std::vector<cv::Point2f>> truth;
    const cv::Mat image = renderBoards(scenes, &truth);
    std::vector<double> points(2 * 20 * 4, -7.0);
    int status = 99;
    detectChessboardPoints(image, 5, 4, 4, points.data(), &status);
    QCOMPARE(status, 1);
    const int expectedOrder[4] = {3, 1, 2, 0}; // by distance of the top-left corner
    for (int b = 0; b < 4; ++b) {
        const cv::Point2f first(float(points[b * 40]), float(points[b * 40 + 1]));
        QVERIFY2(cv::norm(first - truth[expectedOrder[b]][0]) < 0.5, qPrintable(QString("board %1").arg(b)));
    }
    std::vector<std::vector<cv::Point2f>> lists = {{{3, 4}}, {{1, 1}}, {{0, 5}}, {{4, 3}}};
    sortBoardsByOrigin(lists);
    QCOMPARE(lists[0][0], cv::Point2f(1, 1));
    QCOMPARE(lists[1][0], cv::Point2f(3, 4)); // equal distances keep their order
    QCOMPARE(lists[2][0], cv::Point2f(0, 5));
    QCOMPARE(lists[3][0], cv::Point2f(4, 3));
}

void TestChessboardDetection::refusedImages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << int(CV_8UC1) << 0;
    QTest::newRow("16 bit") << int(CV_16UC1) << 64;
    QTest::newRow("float") << int(CV_32FC3) << 64;
    QTest::newRow("two channels") << int(CV_8UC2) << 64;
}

void TestChessboardDetection::refusedImages()
{
    QFETCH(int, type);
    QFETCH(int, rows);
    const cv::Mat image = rows ? cv::Mat(rows, 64, type, cv::Scalar::all(0)) : cv::Mat();
    int status = 99;
    double points[4] = {-7, -7, -7, -7};
    detectChessboardPoints(image, 2, 1, 1, points, &status);
    QCOMPARE(status, -1);
    QCOMPARE(points[0], -7.0);
}

void TestChessboardDetection::colourPhotographIsConvertedToGrey()
{
    const cv::Mat colour = readPicture("left01.jpg", cv::IMREAD_COLOR);
    cv::Mat grey, bgra;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(colour, bgra, cv::COLOR_BGR2BGRA);
    std::vector<double> fromGrey(108), fromColour(108), fromBgra(108);
    int s1 = 0, s2 = 0, s3 = 0;
    detectChessboardPoints(grey, 9, 6, 1, fromGrey.data(), &s1);
    detectChessboardPoints(colour, 9, 6, 1, fromColour.data(), &s2);
    detectChessboardPoints(bgra, 9, 6, 1, fromBgra.data(), &s3);
    QCOMPARE(s1, 1);
    QCOMPARE(s2, 1);
    QCOMPARE(s3, 1);
    QVERIFY(fromGrey == fromColour);
    QVERIFY(fromGrey == fromBgra);
}

void TestChessboardDetection::drawingMarksGridAndNumbers_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("font");
    QTest::newRow("1280 x 720: plain") << 1280 << 720 << int(cv::FONT_HERSHEY_PLAIN);
    QTest::newRow("1920 x 1080: duplex") << 1920 << 1080 << int(cv::FONT_HERSHEY_DUPLEX);
}

// The drawing equals one made by hand: crosses and circles, with found also the grid
// (along each column of the flat layout and across neighbouring columns) and numbers.
void TestChessboardDetection::drawingMarksGridAndNumbers()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, font);
    const int W = 3, H = 2;
    // Two boards in the flat layout: column by column.
    std::vector<double> points;
    for (int b = 0; b < 2; ++b)
        for (int k = 0; k < W; ++k)
            for (int g = 0; g < H; ++g) {
                points.push_back(100 + 400 * b + 60 * k + 0.4);
                points.push_back(200 + 50 * g - 0.3);
            }
    for (int found : {0, 1}) {
        cv::Mat drawn(height, width, CV_8UC3, cv::Scalar::all(0));
        drawDetectedBoards(drawn.data, width, height, W, H, 2, points.data(), found);
        cv::Mat expected(height, width, CV_8UC3, cv::Scalar::all(0));
        const cv::Scalar red(0, 0, 255);
        for (int b = 0; b < 2; ++b) {
            const auto at = [&](int i) {
                return cv::Point(cvRound(points[2 * (b * W * H + i)]), cvRound(points[2 * (b * W * H + i) + 1]));
            };
            for (int i = 0; i < W * H; ++i) {
                const cv::Point p = at(i);
                if (found && i % H)
                    cv::line(expected, at(i - 1), p, red, 2, cv::LINE_AA);
                if (found && i >= H)
                    cv::line(expected, at(i - H), p, red, 2, cv::LINE_AA);
                cv::line(expected, p + cv::Point(-2, -2), p + cv::Point(2, 2), red, 1, cv::LINE_AA);
                cv::line(expected, p + cv::Point(-2, 2), p + cv::Point(2, -2), red, 1, cv::LINE_AA);
                cv::circle(expected, p, 3, red, 1, cv::LINE_AA);
                if (found)
                    cv::putText(expected, std::to_string(i), p, font, 0.5, red, 1, cv::LINE_8);
            }
        }
        QCOMPARE(cv::norm(drawn, expected, cv::NORM_INF), 0.0);
    }
}

void TestChessboardDetection::drawingErrors_data()
{
    QTest::addColumn<int>("imageType");
    QTest::addColumn<bool>("goodPoints");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("points of doubles") << int(CV_8UC3) << false << int(cv::Error::StsAssert) << "nelems >= 0";
    QTest::newRow("two channels") << int(CV_8UC2) << true << int(cv::Error::StsUnsupportedFormat)
                                  << "Number of channels must be 1, 3 or 4";
    QTest::newRow("signed 16 bit") << int(CV_16SC3) << true << int(cv::Error::StsUnsupportedFormat)
                                   << "Only 8-bit, 16-bit or floating-point 32-bit images are supported";
}

void TestChessboardDetection::drawingErrors()
{
    QFETCH(int, imageType);
    QFETCH(bool, goodPoints);
    QFETCH(int, code);
    QFETCH(QString, text);
    cv::Mat image(50, 50, imageType, cv::Scalar::all(0));
    const std::vector<cv::Point2f> floats = {{10, 10}, {20, 20}};
    const std::vector<cv::Point2d> doubles = {{10, 10}, {20, 20}};
    try {
        if (goodPoints)
            plotChessboardCorners(image, cv::Size(2, 1), floats, true);
        else
            plotChessboardCorners(image, cv::Size(2, 1), doubles, true);
        QFAIL("no error raised");
    } catch (const cv::Exception &e) {
        QCOMPARE(e.code, code);
        QCOMPARE(QString::fromStdString(e.err), text);
        QVERIFY(QString::fromStdString(e.func).startsWith(goodPoints ? "plotChessboardCornerstmp" : "plotChessboardCorners"));
    }
}

void TestChessboardDetection::pointArrays()
{
    double **image = nullptr, **object = nullptr;
    allocBoardPointArrays(&image, &object, 3, 88);
    for (int b = 0; b < 3; ++b) {
        std::fill(image[b], image[b] + 2 * 88, 1.0);
        std::fill(object[b], object[b] + 3 * 88, 2.0);
    }
    freeBoardPointArrays(image, object, 3);
    QCOMPARE(argsortByValue({3.0, 1.0, 2.0, 1.0}), (std::vector<std::int64_t>{1, 3, 2, 0}));
}

namespace {

// A caller's wish to stop: answers false until its `at`-th question (0: never), true from
// then on, counting every question, from whichever thread it comes.
struct CountedStop
{
    std::atomic<long> asked{0};
    long at = 0;
    StopCheck check()
    {
        return [this] {
            const long n = ++asked;
            return at > 0 && n >= at;
        };
    }
};

// A noisy board, as a camera's photograph is (many candidates besides its corners), and
// what a search of it that is never stopped gives and asks.
struct StopFixture
{
    static constexpr int kW = 11, kH = 8;
    cv::Mat image;
    std::vector<double> points;        // found without a stop
    int status = 99;                   // of the search with a stop that never says stop
    std::vector<double> neverStopped;  // found with it
    long questions = 0;                // what that search asked
    long perItem = 0;                  // the items of its stages: tiles, block columns, candidates twice, corners

    StopFixture()
    {
        BoardScene scene = sceneAt({640, 480}, {kW, kH}, 0.7, 0.2, {-1, -1});
        scene.noiseSigma = 6.0;
        image = renderBoard(scene).image;
        points.assign(2 * kW * kH, -7.0);
        int plainStatus = 99;
        detectChessboardPoints(image, kW, kH, 1, points.data(), &plainStatus);
        if (plainStatus != 1)
            points.clear();
        CountedStop never;
        neverStopped.assign(points.size(), -7.0);
        detectChessboardPoints(image, kW, kH, 1, neverStopped.data(), &status, never.check());
        questions = never.asked;
        CornerDetector detector(image);
        ChessboardCorners corners;
        detector.findCorners(image, corners, 0.01f, true);
        const long tiles = (640 / 32) * (480 / 32), columns = (640 - 2 * 8 - 1) / 4 + 1;
        perItem = tiles + columns + 2 * long(detector.candidates.size()) + long(corners.size());
    }
};

const StopFixture &stopFixture()
{
    static const StopFixture fixture;
    return fixture;
}

} // namespace

void TestChessboardDetection::stopAskedDuringTheSearchEndsIt_data()
{
    QTest::addColumn<double>("at"); // the question answered "stop", as a part of all a whole search asks
    QTest::newRow("at the first question") << 0.0;
    QTest::newRow("a tenth into the search") << 0.1;
    QTest::newRow("a third into the search") << 1.0 / 3;
    QTest::newRow("half way") << 0.5;
    QTest::newRow("two thirds into the search") << 2.0 / 3;
    QTest::newRow("nine tenths into the search") << 0.9;
    QTest::newRow("at the last question") << 1.0;
}

// Every stage of the search asks before each of its items (a likelihood tile, a column of
// blocks, a candidate refined, a candidate scored, a seed), and a stop asked at any point
// ends the search there: the status says so, no point is written, and after the question
// answered "stop" the search asks only as often as the other threads of a parallel stage
// already running do, and once more to tell a stop from a board not found. A search that
// is never stopped gives the points it gives without a stop.
void TestChessboardDetection::stopAskedDuringTheSearchEndsIt()
{
    QFETCH(double, at);
    const StopFixture &f = stopFixture();
    QCOMPARE(int(f.points.size()), 2 * StopFixture::kW * StopFixture::kH);
    QCOMPARE(f.status, 1);
    QVERIFY(f.neverStopped == f.points);
    QVERIFY2(f.questions >= f.perItem,
             qPrintable(QStringLiteral("%1 questions, %2 items").arg(f.questions).arg(f.perItem)));

    CountedStop stop;
    stop.at = std::max(1L, std::lround(at * double(f.questions)));
    std::vector<double> points(f.points.size(), -7.0);
    int status = 99;
    detectChessboardPoints(f.image, StopFixture::kW, StopFixture::kH, 1, points.data(), &status, stop.check());
    QCOMPARE(status, kDetectionStopped);
    QVERIFY(std::all_of(points.begin(), points.end(), [](double v) { return v == -7.0; }));
    const long kLastQuestions = 7 + 1; // the other threads of a parallel stage (8 at most), then the status
    QVERIFY2(stop.asked - stop.at <= kLastQuestions,
             qPrintable(QStringLiteral("asked %1 times after the stop").arg(stop.asked - stop.at)));
}

QTEST_APPLESS_MAIN(TestChessboardDetection)
#include "tst_chessboarddetection.moc"
