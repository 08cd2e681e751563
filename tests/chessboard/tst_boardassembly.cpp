// Chessboard assembly: seeding, growth, energy, overlap, selection and ordering, and
// the indexed searches against brute force on random clutter.
#include "BoardAssembler.h"

#include <QTest>

#include <cmath>
#include <numeric>

namespace {

// Appends a grid of cols x rows corners, `step` apart, rotated by `angle`, with
// directions along the grid as the corner finder orients them.
void addGrid(ChessboardCorners &c, int cols, int rows, cv::Point2f origin, float step, float angle,
             cv::RNG *jitter = nullptr)
{
    // u points along a grid line and v across it, v being u turned a quarter turn; at angle 0 they
    // are (1, 0) and (0, 1).
    const cv::Point2f u(std::cos(angle), std::sin(angle)), v(-std::sin(angle), std::cos(angle));
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            // Corner (k, r) lies at origin + step (k u + r v); with origin (100, 100), step 20,
            // angle 0, corner (2, 1) is at (140, 120).
            cv::Point2f p = origin + step * (float(k) * u + float(r) * v);
            // Only the position is jittered, by Gaussian noise of sigma 0.2 px per axis; the
            // directions stay exact.
            if (jitter)
                p += cv::Point2f(jitter->gaussian(0.2), jitter->gaussian(0.2));
            cv::Point2f v1 = u, v2 = v;
            // v1 is flipped so that its x + y is not negative, and v2 so that it does not point
            // with v1; this gives each corner one orientation for a given angle.
            if (v1.x + v1.y < 0)
                v1 = -v1;
            if (v1.dot(v2) > 0)
                v2 = -v2;
            // The four lists grow together, one entry per corner, row after row, so corner (k, r)
            // of a grid gets index start + r * cols + k, which the tests below rely on.
            c.p.push_back(p);
            c.v1.push_back(v1);
            c.v2.push_back(v2);
            c.score.push_back(1);
        }
}

// Scatters n corners uniformly over the area, each with a random orientation, with directions
// signed by the same rules as addGrid's.
void addClutter(ChessboardCorners &c, int n, cv::RNG &rng, cv::Size area)
{
    for (int i = 0; i < n; ++i) {
        // Angles up to pi suffice: the sign rules below would map a direction and its opposite to
        // one v1.
        const float a = rng.uniform(0.0f, float(CV_PI));
        cv::Point2f v1(std::cos(a), std::sin(a)), v2(-std::sin(a), std::cos(a));
        if (v1.x + v1.y < 0)
            v1 = -v1;
        if (v1.dot(v2) > 0)
            v2 = -v2;
        c.p.emplace_back(rng.uniform(0.0f, float(area.width)), rng.uniform(0.0f, float(area.height)));
        c.v1.push_back(v1);
        c.v2.push_back(v2);
        c.score.push_back(1);
    }
}

// A fresh assembler is built on each call, so an indexed run and a brute-force run share no state.
std::vector<cv::Mat> assemble(const ChessboardCorners &c, BoardAssembler::Search search = BoardAssembler::Search::Indexed)
{
    BoardAssembler a(search);
    std::vector<cv::Mat> boards;
    a.assembleChessboards(c, boards, 0.6f);
    return boards;
}

cv::Mat boardOf(int rows, int cols, std::vector<int> indices)
{
    // A cv::Mat built on a data pointer does not copy it, and `indices` ends with this call, so
    // the clone is needed; the indices fill the matrix row by row and must number rows * cols.
    return cv::Mat(rows, cols, CV_32S, indices.data()).clone();
}

using Points = std::vector<cv::Point2f>;

} // namespace

// QTest data columns can carry only types registered as metatypes.
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(cv::Mat)
Q_DECLARE_METATYPE(cv::Point2f)

class TestBoardAssembly : public QObject
{
    Q_OBJECT

private slots:
    void fewerThanNineCorners();
    void threeByThreeGridGivesNoBoard();
    void idealGridGivesOneBoard();
    void twoBoardsInSeedOrder();
    void laterBoardReplacesTheTwoItShares();
    void seedWithNothingAheadIsRejected();
    void growthNeedsAFreeCornerPerPrediction();
    void energyOfBentAndDegenerateBoards();
    // Each _data slot fills the rows that QTest runs through the slot of the same name.
    void extrapolation_data();
    void extrapolation();
    void selection_data();
    void selection();
    void matchingEqualsBruteForce_data();
    void matchingEqualsBruteForce();
    void neighbourSearchEqualsBruteForce_data();
    void neighbourSearchEqualsBruteForce();
    void assemblyEqualsBruteForce_data();
    void assemblyEqualsBruteForce();
};

void TestBoardAssembly::fewerThanNineCorners()
{
    ChessboardCorners c;
    // A 4 x 2 grid has 8 corners, one short of the 9 a 3 x 3 seed takes.
    addGrid(c, 4, 2, {100, 100}, 20, 0);
    BoardAssembler a;
    QVERIFY(a.seedBoard(c, 1).empty());
    QVERIFY(assemble(c).empty());
}

void TestBoardAssembly::threeByThreeGridGivesNoBoard()
{
    ChessboardCorners c;
    // Corner 4 is the centre of the 3 x 3 grid, with a neighbour on every side.
    addGrid(c, 3, 3, {100, 100}, 20, 0.1f);
    BoardAssembler a;
    const cv::Mat seeded = a.seedBoard(c, 4);
    QCOMPARE(seeded.size(), cv::Size(3, 3));
    // Negative entries would mark unfilled cells; a seed from the centre fills all nine.
    QCOMPARE(cv::countNonZero(seeded < 0), 0);
    QVERIFY(a.seedBoard(c, 0).empty()); // a border seed looks beyond the grid
    // A 3 x 3 board can be seeded, yet assembly keeps none.
    QVERIFY(assemble(c).empty());
}

// Every inner seed grows to the whole grid; the first stays, equal ones are dropped.
void TestBoardAssembly::idealGridGivesOneBoard()
{
    ChessboardCorners c;
    // 11 x 8 gives 88 corners, 30 px apart, turned 0.05 rad.
    addGrid(c, 11, 8, {50, 40}, 30, 0.05f);
    const std::vector<cv::Mat> boards = assemble(c);
    QCOMPARE(boards.size(), std::size_t(1));
    const cv::Mat &b = boards[0];
    QCOMPARE(b.rows * b.cols, 88);
    BoardAssembler a;
    a.energyWeight = 0.6f;
    // On straight lines the energy is minus the corner count, here -88; the tolerance allows for
    // float rounding of the turned grid.
    QVERIFY(std::fabs(a.boardEnergy(b, c) + 88) < 1e-2);
    std::vector<std::vector<cv::Point2f>> points;
    // The last argument is an offset; with {0, 0} the points come back as found.
    QVERIFY(a.selectChessboards(c, boards, {11, 8}, points, {0, 0}));
    QCOMPARE(points.size(), std::size_t(1));
    QCOMPARE(points[0], c.p); // line by line from the top-left, as the grid was laid out
    points.clear();
    // With offset (3, -2) each point is moved by it, as point 5 shows.
    QVERIFY(a.selectChessboards(c, boards, {11, 8}, points, {3, -2}));
    QCOMPARE(points[0][5], c.p[5] + cv::Point2f(3, -2));
}

void TestBoardAssembly::twoBoardsInSeedOrder()
{
    ChessboardCorners c;
    // The first grid takes indices 0 to 29 (6 x 5), the second 30 to 57 (7 x 4), so a board's
    // first entry tells which grid it came from.
    addGrid(c, 6, 5, {600, 100}, 25, -0.1f);
    addGrid(c, 7, 4, {60, 80}, 30, 0.2f);
    const std::vector<cv::Mat> boards = assemble(c);
    QCOMPARE(boards.size(), std::size_t(2));
    QVERIFY(boards[0].at<int>(0, 0) < 30);  // the board listed first
    QVERIFY(boards[1].at<int>(0, 0) >= 30);
    QCOMPARE(boards[0].rows * boards[0].cols, 30);
    QCOMPARE(boards[1].rows * boards[1].cols, 28);
}

// Two flat 4 x 4 grids joined by a column that sits on a diagonal step between them:
// either grid would bend by growing into the column, so each stays a board of its
// own (E = -16); a seed in the column grows over both (9 x 4, E about -28) and
// replaces them.
void TestBoardAssembly::laterBoardReplacesTheTwoItShares()
{
    // Left grid: indices 0 to 15, x 0 to 90. Right grid: 16 to 31, x 150 to 240, raised 48.
    // Joining column: 32 to 35 at x 120, raised 24, half way between.
    ChessboardCorners c;
    const auto add = [&](cv::Point2f p, cv::Point2f v1, cv::Point2f v2) {
        c.p.push_back(p);
        c.v1.push_back(v1);
        c.v2.push_back(v2);
        c.score.push_back(1);
    };
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            add({30.0f * k, 60.0f * r}, {1, 0}, {0, 1});
    for (int r = 0; r < 4; ++r)
        for (int k = 5; k < 9; ++k)
            add({30.0f * k, 60.0f * r + 48}, {1, 0}, {0, 1});
    // The column's v1 follows the step from a left-grid corner, 30 across and 24 down to the
    // column, the diagonal step named above.
    const cv::Point2f diagonal = cv::Point2f(30, 24) / std::hypot(30.0f, 24.0f);
    for (int r = 0; r < 4; ++r)
        add({120.0f, 60.0f * r + 24}, diagonal, {0, -1});

    std::vector<cv::Mat> boards;
    BoardAssembler a;
    // The two grids alone give two boards.
    ChessboardCorners grids = c;
    // Keeping the first 32 entries drops the joining column and leaves the two grids.
    for (auto *list : {&grids.p, &grids.v1, &grids.v2})
        list->resize(32);
    grids.score.resize(32);
    a.assembleChessboards(grids, boards, 0.6f);
    QCOMPARE(boards.size(), std::size_t(2));
    // A flat 4 x 4 board has 16 corners, hence -16.
    QCOMPARE(a.boardEnergy(boards[0], grids), -16.0f);
    QCOMPARE(a.boardEnergy(boards[1], grids), -16.0f);

    boards.clear();
    a.assembleChessboards(c, boards, 0.6f);
    QCOMPARE(boards.size(), std::size_t(1));
    // 36 = 9 x 4: four left columns, the joining column and four right columns.
    QCOMPARE(boards[0].rows * boards[0].cols, 36);
    QVERIFY(a.boardEnergy(boards[0], c) < -27);
    // The brute-force search has to give the very same board.
    const std::vector<cv::Mat> slow = assemble(c, BoardAssembler::Search::BruteForce);
    QCOMPARE(slow.size(), std::size_t(1));
    QCOMPARE(cv::norm(slow[0], boards[0], cv::NORM_INF), 0.0);
}

void TestBoardAssembly::seedWithNothingAheadIsRejected()
{
    ChessboardCorners c;
    addGrid(c, 4, 4, {100, 100}, 20, 0);
    BoardAssembler a;
    // Corner 5 is (1, 1) of the 4 x 4 grid, an inner corner; corner 7 is (3, 1), on the right
    // edge.
    QVERIFY(!a.seedBoard(c, 5).empty());
    QVERIFY(a.seedBoard(c, 7).empty()); // right column: nothing along +v1
    // A board of -1 entries marks no corner as used.
    const DirectionalNeighbor none = a.findDirectionalNeighbor(7, {1, 0}, cv::Mat(3, 3, CV_32S, cv::Scalar(-1)), c);
    QCOMPARE(none.index, -1);
    // Finding nothing gives index -1 and the largest float as distance.
    QCOMPARE(none.distance, std::numeric_limits<float>::max());
    const DirectionalNeighbor next = a.findDirectionalNeighbor(5, {1, 0}, cv::Mat(3, 3, CV_32S, cv::Scalar(-1)), c);
    // Along +x from corner 5 the nearest is corner 6, one step of 20 px away.
    QCOMPARE(next.index, 6);
    QCOMPARE(next.distance, 20.0f);
    // Used corners are passed over: the diagonal ones cost their offset across, times 5;
    // of the two equal ones above and below, the lower index wins.
    const DirectionalNeighbor past = a.findDirectionalNeighbor(5, {1, 0}, boardOf(1, 2, {6, 7}), c);
    // With 6 and 7 used, corner 2 at (140, 100) and corner 10 at (140, 140) each lie 20 along and
    // 20 across from corner 5 at (120, 120).
    QCOMPARE(past.index, 2);
    QCOMPARE(past.distance, 20.0f + 5 * 20.0f);
}

void TestBoardAssembly::growthNeedsAFreeCornerPerPrediction()
{
    ChessboardCorners c;
    // Indices 0 to 8 lie at x 100 to 140; corners 9 and 10 sit at x 160 beside the top two rows.
    addGrid(c, 3, 3, {100, 100}, 20, 0);
    c.p.push_back({160, 100});
    c.p.push_back({160, 120});
    for (int i = 0; i < 2; ++i) {
        c.v1.push_back({1, 0});
        c.v2.push_back({0, 1});
        c.score.push_back(1);
    }
    BoardAssembler a;
    const cv::Mat board = boardOf(3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // A new right column predicts three corners near x 155 (140 + 0.75 * 20, as in the
    // extrapolation rows), but only two free corners lie there, so growth is refused and the board
    // is returned unchanged.
    const cv::Mat grown = a.growBoard(board, c, 0);
    QCOMPARE(cv::norm(grown, board, cv::NORM_INF), 0.0);
    QCOMPARE(grown.size(), board.size());
    // With a third corner the new right column is matched.
    c.p.push_back({161, 140});
    c.v1.push_back({1, 0});
    c.v2.push_back({0, 1});
    c.score.push_back(1);
    // Corner 11 at (161, 140) fills the third prediction; the column is matched row by row as 9,
    // 10, 11.
    const cv::Mat right = a.growBoard(board, c, 0);
    QCOMPARE(right.size(), cv::Size(4, 3));
    QCOMPARE(right.at<int>(0, 3), 9);
    QCOMPARE(right.at<int>(1, 3), 10);
    QCOMPARE(right.at<int>(2, 3), 11);
}

void TestBoardAssembly::energyOfBentAndDegenerateBoards()
{
    ChessboardCorners c;
    // Corners 3 and 5 share the position of corner 0; corner 4 is 3 px off the line through 0 and
    // 2.
    c.p = {{0, 0}, {10, 0}, {20, 0}, {0, 0}, {10, 3}, {0, 0}};
    BoardAssembler a;
    a.energyWeight = 0.6f;
    // Three corners on a straight line cost -1 each.
    QCOMPARE(a.boardEnergy(boardOf(1, 3, {0, 1, 2}), c), -3.0f);
    // |x1 + x3 - 2 x2| / |x1 - x3| = 6 / 20
    QCOMPARE(a.boardEnergy(boardOf(1, 3, {0, 4, 2}), c), 3 * 0.6f * 0.3f - 3);
    // outer corners at one position: an infinite ratio, never accepted
    QVERIFY(std::isinf(a.boardEnergy(boardOf(1, 3, {0, 1, 3}), c)));
    // Corners 0, 3 and 5 all lie at the origin, so both the bend and the span are zero.
    QCOMPARE(a.boardEnergy(boardOf(1, 3, {0, 3, 5}), c), -3.0f); // 0 / 0 never raises
}

void TestBoardAssembly::extrapolation_data()
{
    QTest::addColumn<Points>("line");
    QTest::addColumn<cv::Point2f>("expected");
    // The expected points fit x3 + 0.75 (2 x3 - 3 x2 + x1): for 0, 10, 20 that is 20 + 7.5 = 27.5.
    QTest::newRow("equal steps: 0.75 of a step beyond") << Points{{0, 0}, {10, 0}, {20, 0}} << cv::Point2f(27.5f, 0);
    QTest::newRow("diagonal") << Points{{5, 5}, {8, 9}, {11, 13}} << cv::Point2f(13.25f, 16);
    // Here 22 + 0.75 (44 - 30 + 0) = 32.5, further than 0.75 of the last step, since the growing
    // step is carried on.
    QTest::newRow("growing steps") << Points{{0, 0}, {10, 0}, {22, 0}} << cv::Point2f(32.5f, 0);
}

void TestBoardAssembly::extrapolation()
{
    QFETCH(Points, line);
    QFETCH(cv::Point2f, expected);
    // Each argument holds one point per line: its first, second and third corner; one prediction
    // comes back per line.
    const Points predicted = BoardAssembler::extrapolateCorners({line[0]}, {line[1]}, {line[2]});
    QCOMPARE(predicted.size(), std::size_t(1));
    QVERIFY2(cv::norm(predicted[0] - expected) < 1e-4, qPrintable(QString("%1 %2").arg(predicted[0].x).arg(predicted[0].y)));
}

void TestBoardAssembly::selection_data()
{
    // Corner k of line g (pattern 11 x 8) sits at (10 k, 10 g); the board matrix is
    // laid out as each row says; the result must read line by line from the top-left.
    QTest::addColumn<cv::Mat>("board");
    QTest::addColumn<bool>("ok");
    std::vector<int> rows, columns, reversedRows, upsideDown;
    for (int g = 0; g < 8; ++g)
        for (int k = 0; k < 11; ++k) {
            rows.push_back(g * 11 + k);
            reversedRows.push_back(g * 11 + (10 - k));
            upsideDown.push_back((7 - g) * 11 + k);
        }
    // Here matrix row k holds column k of the grid, the transpose of rows.
    for (int k = 0; k < 11; ++k)
        for (int g = 0; g < 8; ++g)
            columns.push_back(g * 11 + k);
    std::vector<int> reversedColumns;
    for (int k = 0; k < 11; ++k)
        for (int g = 0; g < 8; ++g)
            reversedColumns.push_back((7 - g) * 11 + (10 - k));
    QTest::newRow("8 rows, 11 columns: rows are lines") << boardOf(8, 11, rows) << true;
    QTest::newRow("first row right to left") << boardOf(8, 11, reversedRows) << true;
    QTest::newRow("bottom row first") << boardOf(8, 11, upsideDown) << true;
    QTest::newRow("11 rows, 8 columns: columns are lines") << boardOf(11, 8, columns) << true;
    QTest::newRow("11 x 8, both reversed") << boardOf(11, 8, reversedColumns) << true;
    std::vector<int> small(rows.begin(), rows.begin() + 80);
    // Ten columns where the pattern asks for 11: this board has to be refused.
    QTest::newRow("10 x 8 board") << boardOf(8, 10, [&] {
        std::vector<int> b;
        for (int g = 0; g < 8; ++g)
            for (int k = 0; k < 10; ++k)
                b.push_back(g * 11 + k);
        return b;
    }()) << false;
}

void TestBoardAssembly::selection()
{
    QFETCH(cv::Mat, board);
    QFETCH(bool, ok);
    ChessboardCorners c;
    addGrid(c, 11, 8, {0, 0}, 10, 0);
    BoardAssembler a;
    std::vector<std::vector<cv::Point2f>> points;
    // A good board first: it stays in the output when the second one is refused.
    const cv::Mat good = boardOf(8, 11, [] {
        std::vector<int> b(88);
        std::iota(b.begin(), b.end(), 0);
        return b;
    }());
    // The return tells whether every board was accepted.
    QCOMPARE(a.selectChessboards(c, {good, board}, {11, 8}, points, {0, 0}), ok);
    // A refused second board leaves the first board's points in place.
    QCOMPARE(points.size(), std::size_t(ok ? 2 : 1));
    // Whatever its layout, each accepted board reads exactly as the grid was laid out.
    for (const auto &list : points)
        QCOMPARE(list, c.p);
}

void TestBoardAssembly::matchingEqualsBruteForce_data()
{
    QTest::addColumn<int>("candidates");
    QTest::addColumn<int>("predictions");
    QTest::newRow("100, 3") << 100 << 3;
    QTest::newRow("100, 11") << 100 << 11;
    QTest::newRow("500, 8") << 500 << 8;
    QTest::newRow("2000, 15") << 2000 << 15;
    QTest::newRow("12, 12") << 12 << 12;
    QTest::newRow("5, 6: too few") << 5 << 6;
}

void TestBoardAssembly::matchingEqualsBruteForce()
{
    QFETCH(int, candidates);
    QFETCH(int, predictions);
    // Seeding from the row's values makes each row repeat the same trials.
    cv::RNG rng(candidates * 31 + predictions);
    for (int trial = 0; trial < 20; ++trial) {
        Points c, q;
        for (int j = 0; j < candidates; ++j) {
            // Some candidates share a position (exact ties), some are integers.
            if (j > 0 && rng.uniform(0, 10) == 0)
                c.push_back(c[rng.uniform(0, j)]);
            else if (rng.uniform(0, 4) == 0)
                c.emplace_back(float(rng.uniform(0, 60)), float(rng.uniform(0, 60)));
            else
                c.emplace_back(rng.uniform(0.0f, 1000.0f), rng.uniform(0.0f, 1000.0f));
        }
        // One prediction in three falls anywhere, some outside the candidates' area; of the rest,
        // one in three repeats the previous, the others lie within 5 px of a candidate.
        for (int k = 0; k < predictions; ++k) {
            const cv::Point2f near = c[rng.uniform(0, candidates)];
            if (rng.uniform(0, 3) == 0)
                q.emplace_back(rng.uniform(-200.0f, 1200.0f), rng.uniform(-200.0f, 1200.0f));
            else if (rng.uniform(0, 3) == 0 && !q.empty())
                q.push_back(q.back()); // two predictions at one place
            else
                q.push_back(near + cv::Point2f(rng.uniform(-5.0f, 5.0f), rng.uniform(-5.0f, 5.0f)));
        }
        // Whole results are compared, so any difference in a match or its order fails the row; the
        // 5, 6 row has more predictions than candidates.
        QCOMPARE(BoardAssembler::matchPredictionsToCorners(c, q), BoardAssembler::matchPredictionsToCornersBruteForce(c, q));
    }
}

void TestBoardAssembly::neighbourSearchEqualsBruteForce_data()
{
    QTest::addColumn<int>("corners");
    QTest::newRow("100") << 100;
    QTest::newRow("2000") << 2000;
}

void TestBoardAssembly::neighbourSearchEqualsBruteForce()
{
    QFETCH(int, corners);
    cv::RNG rng(corners);
    ChessboardCorners c;
    addClutter(c, corners, rng, {1600, 1200});
    // The grid's exact spacing gives equal distances, so tie-breaking is checked as well.
    addGrid(c, 5, 5, {300, 300}, 40, 0.3f); // exact ties along the grid
    BoardAssembler indexed, bruteForce(BoardAssembler::Search::BruteForce);
    const int n = int(c.p.size());
    for (int trial = 0; trial < 300; ++trial) {
        const int from = rng.uniform(0, n);
        // The used set always holds the start corner plus up to 11 random indices, repeats
        // possible.
        std::vector<int> used{from};
        for (int k = rng.uniform(0, 12); k > 0; --k)
            used.push_back(rng.uniform(0, n));
        const cv::Mat board = boardOf(1, int(used.size()), used);
        const float a = rng.uniform(0.0f, float(2 * CV_PI));
        // Every third trial searches along the corner's own v1, which for a grid corner follows
        // its grid line; the others search a random direction.
        const cv::Vec2f v = trial % 3 ? cv::Vec2f(std::cos(a), std::sin(a)) : cv::Vec2f(c.v1[from]);
        const DirectionalNeighbor fast = indexed.findDirectionalNeighbor(from, v, board, c);
        const DirectionalNeighbor slow = bruteForce.findDirectionalNeighbor(from, v, board, c);
        // Index and distance both have to agree exactly, not just within a tolerance.
        QCOMPARE(fast.index, slow.index);
        QCOMPARE(fast.distance, slow.distance);
    }
}

void TestBoardAssembly::assemblyEqualsBruteForce_data()
{
    QTest::addColumn<int>("clutter");
    QTest::newRow("100") << 100;
    QTest::newRow("500") << 500;
    QTest::newRow("2000") << 2000;
}

// Boards among random corners: the same boards, in the same order, either way.
void TestBoardAssembly::assemblyEqualsBruteForce()
{
    QFETCH(int, clutter);
    cv::RNG rng(clutter + 7);
    ChessboardCorners c;
    // The clutter is split 1/2, 1/4 and the rest around the grids, so grid indices lie among
    // clutter; for 100 that is 50, 25 and 25.
    addClutter(c, clutter / 2, rng, {1600, 1200});
    addGrid(c, 9, 6, {200, 200}, 45, 0.15f, &rng);
    addClutter(c, clutter / 4, rng, {1600, 1200});
    addGrid(c, 7, 5, {1000, 600}, 50, -0.3f, &rng);
    // The 4 x 4 grid is left without jitter, unlike the two larger ones.
    addGrid(c, 4, 4, {1200, 100}, 40, 0.0f);
    addClutter(c, clutter - clutter / 2 - clutter / 4, rng, {1600, 1200});
    const std::vector<cv::Mat> fast = assemble(c);
    const std::vector<cv::Mat> slow = assemble(c, BoardAssembler::Search::BruteForce);
    // A non-empty result keeps the comparison from passing on two empty lists.
    QVERIFY(!slow.empty());
    QCOMPARE(fast.size(), slow.size());
    for (std::size_t b = 0; b < fast.size(); ++b) {
        QCOMPARE(fast[b].size(), slow[b].size());
        // A largest difference of zero means identical corner indices in every cell.
        QCOMPARE(cv::norm(fast[b], slow[b], cv::NORM_INF), 0.0);
    }
}

// The tests need no QApplication, so the main made here creates none.
QTEST_APPLESS_MAIN(TestBoardAssembly)
#include "tst_boardassembly.moc"
