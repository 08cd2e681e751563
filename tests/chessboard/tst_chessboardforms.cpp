// The fast form of the corner finder and the indexed assembly against their straight
// readings: the same candidates, corners, boards and status.
#include "BoardAssembler.h"
#include "ChessboardDetection.h"
#include "CornerDetector.h"
#include "RenderedBoard.h"
#include "TestPictures.h"

#include <QTest>

namespace {

// Checks that the fast corner finder and the indexed board assembly give what the straight corner
// finder and the brute-force assembly give. sceneAt fills a BoardScene for the rendering helpers.
// The data function lists numbered left and right pictures and two rendered 1080p scenes, and the
// test function runs both pipelines on each grey picture. Candidates and corners are compared
// index by index, so both forms must also produce them in the same order. Assembled board matrices
// must match exactly, and selected boards must match to a thousandth of a pixel.
BoardScene sceneAt(cv::Size imageSize, cv::Size inner, double fill, double tilt, cv::Point2f centre,
                   std::uint64_t seed)
{
    BoardScene s;
    s.imageSize = imageSize;
    s.inner = inner;
    s.quad = tiltedQuad(imageSize, inner, fill, tilt, centre);
    s.seed = seed;
    return s;
}

} // namespace

class TestChessboardForms : public QObject
{
    Q_OBJECT

private slots:
    void fastFormEqualsStraightForm_data();
    void fastFormEqualsStraightForm();
};

void TestChessboardForms::fastFormEqualsStraightForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    // Pictures 1 to 14 except 10 give a left and a right row each, 26 rows, all with a 9 x 6 board
    // size.
    for (int i = 1; i <= 14; ++i) {
        if (i == 10)
            continue;
        QTest::newRow(qPrintable(QString::asprintf("left%02d", i))) << QString::asprintf("left%02d.jpg", i) << 9 << 6;
        QTest::newRow(qPrintable(QString::asprintf("right%02d", i))) << QString::asprintf("right%02d.jpg", i) << 9 << 6;
    }
    // An empty name selects one rendered board filling 0.8 of the frame; "two" renders two boards
    // at 0.4 each, centred at x = 480 and x = 1440 on the same row.
    QTest::newRow("rendered 1080p") << QString() << 11 << 8;
    QTest::newRow("rendered 1080p, two boards") << QStringLiteral("two") << 11 << 8;
}

// The same candidates, corners, boards and status from both forms.
void TestChessboardForms::fastFormEqualsStraightForm()
{
    QFETCH(QString, name);
    QFETCH(int, W);
    QFETCH(int, H);
    cv::Mat grey;
    if (name.isEmpty())
        grey = renderBoard(sceneAt({1920, 1080}, {W, H}, 0.8, 0.25, {-1, -1}, 3)).image;
    else if (name == "two")
        grey = renderBoards({sceneAt({1920, 1080}, {W, H}, 0.4, 0.2, {480, 540}, 4),
                             sceneAt({1920, 1080}, {W, H}, 0.4, -0.1, {1440, 540}, 4)}, nullptr);
    else
        grey = readTestPicture(name);

    // Both detectors start from the same picture, so any difference comes from the two code paths
    // alone.
    CornerDetector fast(grey), straight(grey);
    ChessboardCorners fastCorners, straightCorners;
    fast.findCorners(grey, fastCorners, 0.01f, true);
    straight.findCornersStraight(grey, straightCorners, 0.01f, true);
    QCOMPARE(fast.candidates.size(), straight.candidates.size());
    QCOMPARE(fastCorners.size(), straightCorners.size());
    // Requiring some corners keeps the comparison from passing on an empty result.
    QVERIFY(fastCorners.size() > 0);
    const double kPosition = 0.001; // pixels
    // Equal sizes were checked above, so indexing the straight lists by the fast index stays in
    // range.
    for (std::size_t i = 0; i < fast.candidates.size(); ++i)
        QVERIFY2(cv::norm(fast.candidates[i] - straight.candidates[i]) <= kPosition,
                 qPrintable(QString("candidate %1").arg(i)));
    for (std::size_t i = 0; i < fastCorners.size(); ++i) {
        QVERIFY(cv::norm(fastCorners.p[i] - straightCorners.p[i]) <= kPosition);
        // Directions and scores are compared to 1e-4, looser than positions.
        QVERIFY(cv::norm(fastCorners.v1[i] - straightCorners.v1[i]) <= 1e-4);
        QVERIFY(std::fabs(fastCorners.score[i] - straightCorners.score[i]) <= 1e-4);
    }
    // Assembly: the indexed search on the fast corners, brute force on the straight ones.
    BoardAssembler indexed, bruteForce(BoardAssembler::Search::BruteForce);
    std::vector<cv::Mat> fastFound, straightFound;
    indexed.assembleChessboards(fastCorners, fastFound, 0.6f);
    bruteForce.assembleChessboards(straightCorners, straightFound, 0.6f);
    QCOMPARE(fastFound.size(), straightFound.size());
    for (std::size_t b = 0; b < fastFound.size(); ++b)
        QCOMPARE(cv::norm(fastFound[b], straightFound[b], cv::NORM_INF), 0.0);
    std::vector<std::vector<cv::Point2f>> fastBoards, straightBoards;
    const bool fastOk = indexed.selectChessboards(fastCorners, fastFound, {W, H}, fastBoards, {0, 0});
    const bool straightOk = bruteForce.selectChessboards(straightCorners, straightFound, {W, H}, straightBoards, {0, 0});
    // The returned flags must agree as well as the boards, so a failed selection must fail in both
    // forms.
    QCOMPARE(fastOk, straightOk);
    QCOMPARE(fastBoards.size(), straightBoards.size());
    for (std::size_t b = 0; b < fastBoards.size(); ++b)
        for (std::size_t i = 0; i < fastBoards[b].size(); ++i)
            QVERIFY(cv::norm(fastBoards[b][i] - straightBoards[b][i]) <= kPosition);
}

QTEST_APPLESS_MAIN(TestChessboardForms)
#include "tst_chessboardforms.moc"
