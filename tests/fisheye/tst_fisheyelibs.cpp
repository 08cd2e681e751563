// Our fisheye calibration and mesh libraries: the calibration on the sample photographs
// beside OpenCV's, the meshes on a board rendered through a known model, the file
// layout and the refusals.
#include "ChessboardDetection.h"
#include "RenderedBoard.h"
#include "TestPictures.h"
#include "fisheyeCalib.h"
#include "genMesh.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

const cv::Size kPattern(9, 6);
constexpr double kSquare = 25; // millimetres

// Holds a camera model as the nine values the calibration returns and the mesh generators take, in
// their order: cx, cy, the four fisheye coefficients, fx, fy and a ninth value that this file only
// ever sees as zero. K() and D() rebuild the OpenCV camera matrix (no skew) and distortion vector
// from them.
struct Model
{
    double o[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    cv::Matx33d K() const { return {o[6], 0, o[0], 0, o[7], o[1], 0, 0, 1}; }
    cv::Vec4d D() const { return {o[2], o[3], o[4], o[5]}; }
};

// Takes the values in the order focal lengths, centre, coefficients, and stores them in the order
// of Model::o, with the ninth value zero.
Model modelOf(double fx, double fy, double cx, double cy, cv::Vec4d k)
{
    Model m;
    const double values[9] = {cx, cy, k[0], k[1], k[2], k[3], fx, fy, 0};
    std::copy(values, values + 9, m.o);
    return m;
}

// ok stays false unless readMesh parsed the whole file, so the other fields are only meaningful
// when ok is set.
struct MeshFile
{
    bool ok = false;
    std::uint32_t version = 0, srcW = 0, srcH = 0, dstW = 0, dstH = 0, step = 0, cols = 0, rows = 0,
                  level = 0, flags = 0;
    std::vector<float> x, y;
};

// Parses a mesh file: the eight-byte tag "TVXMESH1", ten little-endian 32-bit fields at offsets 8
// to 44, then from offset 48 cols × rows floats of x, followed by as many of y when flag bit 4 is
// set. For an 81 × 46 mesh with y that is 48 + 4 × 3726 × 2 = 29856 bytes; any other size leaves
// ok false.
MeshFile readMesh(const QString &path)
{
    MeshFile m;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return m;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 48 || !bytes.startsWith("TVXMESH1"))
        return m;
    // Assembles the value byte by byte, so the result is little-endian whatever the host's byte
    // order.
    const auto u32 = [&](int at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
        return v;
    };
    std::uint32_t *fields[] = {&m.version, &m.srcW, &m.srcH, &m.dstW, &m.dstH, &m.step, &m.cols, &m.rows, &m.level, &m.flags};
    for (int i = 0; i < 10; ++i)
        *fields[i] = u32(8 + 4 * i);
    // Computed in qsizetype so a large cols × rows from a malformed header does not wrap before
    // the size check.
    const qsizetype count = qsizetype(m.cols) * m.rows;
    const qsizetype expected = 48 + 4 * count * ((m.flags & 4) ? 2 : 1);
    // An exact match is required, so both truncated files and files with trailing bytes are
    // rejected before any float is read.
    if (bytes.size() != expected)
        return m;
    const auto floats = [&](int at, std::vector<float> &out) {
        for (qsizetype i = 0; i < count; ++i) {
            const std::uint32_t bits = u32(int(at + 4 * i));
            float f;
            // memcpy reinterprets the bits as an IEEE float without breaking aliasing rules.
            std::memcpy(&f, &bits, 4);
            out.push_back(f);
        }
    };
    floats(48, m.x);
    if (m.flags & 4)
        floats(int(48 + 4 * count), m.y);
    m.ok = true;
    return m;
}

// Sample positions every 16 pixels, plus the last pixel if the stride misses it: 1280 gives 0 …
// 1264 and 1279 (81 values), 720 gives 46, 100 gives 8, 50 gives 0, 16, 32, 48, 49.
std::vector<int> samples(int size)
{
    std::vector<int> at;
    for (int p = 0; p < size; p += 16)
        at.push_back(p);
    if (at.back() != size - 1)
        at.push_back(size - 1);
    return at;
}

// Whole-image maps from a mesh, by bilinear interpolation between its samples.
void meshMaps(const MeshFile &mesh, cv::Mat &mapX, cv::Mat &mapY)
{
    // The sample positions are recomputed from the output size, so they must match the ones the
    // library used for mesh.cols and mesh.rows.
    const std::vector<int> cols = samples(int(mesh.dstW)), rows = samples(int(mesh.dstH));
    mapX.create(int(mesh.dstH), int(mesh.dstW), CV_32F);
    mapY.create(int(mesh.dstH), int(mesh.dstW), CV_32F);
    std::size_t r = 0;
    for (int v = 0; v < int(mesh.dstH); ++v) {
        // r stops at rows.size() − 2, so rows[r + 1] always exists and the final pixels fall in
        // the last interval: at v = 719 the cell is 704 … 719 and fy = 15 / 15 = 1.
        while (r + 2 < rows.size() && rows[r + 1] <= v)
            ++r;
        const float fy = float(v - rows[r]) / float(rows[r + 1] - rows[r]);
        std::size_t c = 0;
        for (int u = 0; u < int(mesh.dstW); ++u) {
            while (c + 2 < cols.size() && cols[c + 1] <= u)
                ++c;
            const float fx = float(u - cols[c]) / float(cols[c + 1] - cols[c]);
            // Mesh arrays are row-major with mesh.cols entries per row.
            const auto at = [&](const std::vector<float> &a, std::size_t rr, std::size_t cc) { return a[rr * mesh.cols + cc]; };
            const auto lerp = [&](const std::vector<float> &a) {
                const float top = at(a, r, c) * (1 - fx) + at(a, r, c + 1) * fx;
                const float bottom = at(a, r + 1, c) * (1 - fx) + at(a, r + 1, c + 1) * fx;
                return top * (1 - fy) + bottom * fy;
            };
            mapX.at<float>(v, u) = lerp(mesh.x);
            // A mesh without y (the LDCH mesh) corrects x only, so the source row is the output
            // row itself.
            mapY.at<float>(v, u) = mesh.y.empty() ? float(v) : lerp(mesh.y);
        }
    }
}

// A board seen by an ideal camera, then drawn through the fisheye model.
cv::Mat fisheyePhoto(const Model &model, cv::Size size)
{
    // Noise and blur are zero so the only blur is the fixed one applied after the remap, making
    // the photograph repeatable.
    BoardScene scene;
    scene.imageSize = size;
    scene.inner = {11, 8};
    scene.quad = tiltedQuad(size, scene.inner, 0.75, 0.15);
    scene.noiseSigma = 0;
    scene.blurSigma = 0;
    const cv::Mat ideal = renderBoard(scene).image;
    std::vector<cv::Point2f> distorted;
    // Every output pixel, row by row, in the order a CV_32FC2 Mat of the image size lays them out.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            distorted.emplace_back(float(x), float(y));
    std::vector<cv::Point2f> idealPoints;
    // Passing K again as the new camera matrix gives undistorted pixel coordinates rather than
    // normalised ones: for each pixel of the fisheye photograph, where that ray lands in the ideal
    // image.
    cv::fisheye::undistortPoints(distorted, idealPoints, model.K(), model.D(), cv::noArray(), model.K());
    // The Mat wraps idealPoints' storage without copying, so idealPoints must stay alive until the
    // remap below.
    cv::Mat map(size, CV_32FC2, idealPoints.data());
    cv::Mat photo;
    // Pixels whose ray falls outside the ideal image become a flat grey.
    cv::remap(ideal, photo, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(120));
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 0.8);
    return photo;
}

// The largest RMS distance of the lines' and columns' points from their fitted lines.
double lineResidual(const std::vector<cv::Point2f> &board, cv::Size pattern)
{
    // fitLine gives a unit direction (line[0], line[1]) and a point (line[2], line[3]); the cross
    // product of the offset with that direction is the signed perpendicular distance.
    const auto residual = [](const std::vector<cv::Point2f> &points) {
        cv::Vec4f line;
        cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
        double sum = 0;
        for (const cv::Point2f &p : points) {
            const double d = (p.x - line[2]) * line[1] - (p.y - line[3]) * line[0];
            sum += d * d;
        }
        return std::sqrt(sum / points.size());
    };
    double worst = 0;
    // Corners are row-major, pattern.width per row; rows are checked first, then columns gathered
    // with a stride of pattern.width.
    for (int g = 0; g < pattern.height; ++g)
        worst = std::max(worst, residual(std::vector<cv::Point2f>(board.begin() + g * pattern.width,
                                                                  board.begin() + (g + 1) * pattern.width)));
    for (int k = 0; k < pattern.width; ++k) {
        std::vector<cv::Point2f> column;
        for (int g = 0; g < pattern.height; ++g)
            column.push_back(board[g * pattern.width + k]);
        worst = std::max(worst, residual(column));
    }
    return worst;
}

std::vector<cv::Point2f> detectBoard(const cv::Mat &image, cv::Size pattern)
{
    std::vector<std::vector<cv::Point2f>> boards;
    // Only exactly one board counts; anything else yields an empty vector, which the callers' size
    // checks catch.
    if (!findChessboards(image, pattern, boards) || boards.size() != 1)
        return {};
    return boards.front();
}

// Source and destination sizes are the same, so every generated mesh maps an image onto one of
// equal size.
int fec(const Model &m, cv::Size size, int level, int x, int y, const QByteArray &folder)
{
    const double *o = m.o;
    return genFecMesh_c(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], size.width, size.height,
                        size.width, size.height, level, x, y, folder.constData());
}

int ldch(const Model &m, cv::Size size, int level, int *maxLevel, const QByteArray &folder)
{
    const double *o = m.o;
    return genLdchMesh_c(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], size.width, size.height,
                         size.width, size.height, level, maxLevel, folder.constData());
}

// Both models share K and differ only in the first two coefficients; ldchMaximumLevel expects the
// first to allow the full level and the second not.
const Model kBarrel = modelOf(600, 600, 640, 360, {0.1, 0.0, 0.0, 0.0});
const Model kPincushion = modelOf(600, 600, 640, 360, {1.5, 0.5, 0.0, 0.0});
const cv::Size k720p(1280, 720);

} // namespace

// Lets Model be a column type in ldchMaximumLevel_data and be read back with QFETCH.
Q_DECLARE_METATYPE(Model)

class TestFisheyeLibraries : public QObject
{
    Q_OBJECT

private slots:
    void calibrationOnSamplePhotographs();
    void calibrationRefusals_data();
    void calibrationRefusals();
    void fecMeshStraightensTheBoard();
    void levelZeroIsTheIdentity();
    void correctXOnlyKeepsY();
    void ldchMaximumLevel_data();
    void ldchMaximumLevel();
    void meshRefusals_data();
    void meshRefusals();
};

// 12 photographs, 9 x 6, 25 mm: our corners through fisheyeCalib_c beside OpenCV's
// fisheye and pinhole calibrations on OpenCV's corners, and the stored intrinsics.
void TestFisheyeLibraries::calibrationOnSamplePhotographs()
{
    // 54 corners per board.
    const int n = kPattern.area();
    std::vector<std::vector<double>> ourImage, ourObject;
    std::vector<std::vector<cv::Point2f>> cvImage;
    std::vector<std::vector<cv::Point3f>> cvObject;
    std::vector<std::vector<cv::Point2d>> ourPoints;
    std::vector<std::vector<cv::Point3d>> ourObjectPoints;
    // The twelve photographs used, by number.
    for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14}) {
        const cv::Mat grey = readTestPicture(QString::asprintf("left%02d.jpg", i));
        std::vector<double> flat(2 * n);
        int status = 0;
        // Our detector returns the corners flattened as x, y pairs; the test requires status 1 for
        // every photograph.
        detectChessboardPoints(grey, kPattern.width, kPattern.height, 1, flat.data(), &status);
        QCOMPARE(status, 1);
        std::vector<double> object;
        std::vector<cv::Point2d> points;
        std::vector<cv::Point3d> objectPoints;
        // Our corners come with the row index g varying fastest inside each column k (index 2 × (k
        // × 6 + g)), so the object points are built in the same order.
        for (int k = 0; k < kPattern.width; ++k)
            for (int g = 0; g < kPattern.height; ++g) {
                object.insert(object.end(), {k * kSquare, g * kSquare, 0.0});
                const int at = 2 * (k * kPattern.height + g);
                points.emplace_back(flat[at], flat[at + 1]);
                objectPoints.emplace_back(k * kSquare, g * kSquare, 0.0);
            }
        ourImage.push_back(flat);
        ourObject.push_back(object);
        ourPoints.push_back(points);
        ourObjectPoints.push_back(objectPoints);

        std::vector<cv::Point2f> corners;
        QVERIFY(cv::findChessboardCorners(grey, kPattern, corners));
        cv::cornerSubPix(grey, corners, cv::Size(5, 5), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
        cvImage.push_back(corners);
        std::vector<cv::Point3f> grid;
        // OpenCV's corners are row-major, so its grid runs k fastest inside each row g.
        for (int g = 0; g < kPattern.height; ++g)
            for (int k = 0; k < kPattern.width; ++k)
                grid.emplace_back(float(k * kSquare), float(g * kSquare), 0.0f);
        cvObject.push_back(grid);
    }
    // The C interface takes one pointer per board into the flattened arrays, which must stay alive
    // through the call.
    std::vector<double *> imagePointers, objectPointers;
    for (std::size_t b = 0; b < ourImage.size(); ++b) {
        imagePointers.push_back(ourImage[b].data());
        objectPointers.push_back(ourObject[b].data());
    }
    Model ours;
    double *o = ours.o;
    QCOMPARE(fisheyeCalib_c(640, 480, imagePointers.data(), objectPointers.data(), int(ourImage.size()), n,
                            &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8]), 0);
    // The ninth model value must come back exactly zero.
    QCOMPARE(o[8], 0.0);

    cv::Matx33d fisheyeK;
    cv::Vec4d fisheyeD;
    cv::fisheye::calibrate(cvObject, cvImage, cv::Size(640, 480), fisheyeK, fisheyeD, cv::noArray(), cv::noArray(),
                           cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC | cv::fisheye::CALIB_CHECK_COND | cv::fisheye::CALIB_FIX_SKEW,
                           cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, DBL_EPSILON));
    const auto report = [&](const char *what, double cx, double cy, double fx, double fy) {
        return qPrintable(QString("%1: ours (%2, %3) %4 %5, theirs (%6, %7) %8 %9")
                              .arg(what).arg(o[0]).arg(o[1]).arg(o[6]).arg(o[7]).arg(cx).arg(cy).arg(fx).arg(fy));
    };
    // Principal points must agree within 2 px and focal lengths within 1 % of OpenCV's fisheye
    // calibration.
    QVERIFY2(std::hypot(o[0] - fisheyeK(0, 2), o[1] - fisheyeK(1, 2)) < 2.0, report("fisheye", fisheyeK(0, 2), fisheyeK(1, 2), fisheyeK(0, 0), fisheyeK(1, 1)));
    QVERIFY(std::fabs(o[6] / fisheyeK(0, 0) - 1) < 0.01);
    QVERIFY(std::fabs(o[7] / fisheyeK(1, 1) - 1) < 0.01);

    cv::Mat pinholeK, pinholeD;
    cv::calibrateCamera(cvObject, cvImage, cv::Size(640, 480), pinholeK, pinholeD, cv::noArray(), cv::noArray());
    // The pinhole calibration is compared more loosely on the centre (3 px) and on fx only.
    QVERIFY2(std::hypot(o[0] - pinholeK.at<double>(0, 2), o[1] - pinholeK.at<double>(1, 2)) < 3.0,
             report("pinhole", pinholeK.at<double>(0, 2), pinholeK.at<double>(1, 2), pinholeK.at<double>(0, 0), pinholeK.at<double>(1, 1)));
    QVERIFY(std::fabs(o[6] / pinholeK.at<double>(0, 0) - 1) < 0.01);
    // The stored intrinsics of these photographs.
    QVERIFY(std::hypot(o[0] - 342.28, o[1] - 235.57) < 3.0);
    QVERIFY(std::fabs(o[6] / 535.92 - 1) < 0.01);

    // Our corners under our model: poses from the undistorted points, then reprojection.
    double sum = 0;
    int count = 0;
    for (std::size_t b = 0; b < ourPoints.size(); ++b) {
        std::vector<cv::Point2d> normalised;
        // Without a new camera matrix the result is normalised coordinates, which is why the pose
        // solve below uses the identity matrix and no distortion.
        cv::fisheye::undistortPoints(ourPoints[b], normalised, ours.K(), ours.D());
        cv::Vec3d rvec, tvec;
        QVERIFY(cv::solvePnP(ourObjectPoints[b], normalised, cv::Matx33d::eye(), cv::noArray(), rvec, tvec));
        std::vector<cv::Point2d> projected;
        // Reprojection goes through our K and D, so the residual measures our model against our
        // own corners.
        cv::fisheye::projectPoints(ourObjectPoints[b], projected, rvec, tvec, ours.K(), ours.D());
        for (std::size_t i = 0; i < projected.size(); ++i) {
            const cv::Point2d d = projected[i] - ourPoints[b][i];
            sum += d.dot(d);
            ++count;
        }
    }
    const double rms = std::sqrt(sum / count);
    // The RMS is taken over all 12 × 54 corners together.
    QVERIFY2(rms < 0.35, qPrintable(QString("RMS %1 px").arg(rms)));
}

void TestFisheyeLibraries::calibrationRefusals_data()
{
    // Each row breaks exactly one input of an otherwise valid single-board call.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("boards");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("nanPoint");
    QTest::addColumn<bool>("nullOutput");
    QTest::newRow("no board") << 640 << 0 << 54 << false << false;
    QTest::newRow("3 points") << 640 << 1 << 3 << false << false;
    QTest::newRow("width 0") << 0 << 1 << 54 << false << false;
    QTest::newRow("width 16385") << 16385 << 1 << 54 << false << false;
    QTest::newRow("NaN point") << 640 << 1 << 54 << true << false;
    QTest::newRow("null output") << 640 << 1 << 54 << false << true;
}

void TestFisheyeLibraries::calibrationRefusals()
{
    QFETCH(int, width);
    QFETCH(int, boards);
    QFETCH(int, n);
    QFETCH(bool, nanPoint);
    QFETCH(bool, nullOutput);
    std::vector<double> image, object;
    // A valid 9 × 6 board: image corners 30 px apart, object corners 25 mm apart.
    for (int k = 0; k < 9; ++k)
        for (int g = 0; g < 6; ++g) {
            image.insert(image.end(), {100.0 + 30 * k, 100.0 + 30 * g});
            object.insert(object.end(), {25.0 * k, 25.0 * g, 0.0});
        }
    if (nanPoint)
        image[7] = std::nan("");
    double *ip = image.data(), *op = object.data();
    double o[9];
    // Filling the outputs with a sentinel lets the test prove a refused call writes none of them,
    // not even partly.
    std::fill(o, o + 9, -7.0);
    const int rc = fisheyeCalib_c(width, 480, &ip, &op, boards, n, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                                  &o[6], &o[7], nullOutput ? nullptr : &o[8]);
    QVERIFY(rc != 0);
    // Applies to the null-output row too: the eight outputs that were given must stay untouched.
    QVERIFY(std::all_of(o, o + 9, [](double v) { return v == -7.0; }));
}

// A board drawn through a fisheye model: bent lines before, straight after the FEC
// mesh at level 255.
void TestFisheyeLibraries::fecMeshStraightensTheBoard()
{
    QTemporaryDir dir;
    // The libraries take the folder with a trailing slash; meshRefusals shows that a folder
    // without it is refused.
    const QByteArray folder = QFile::encodeName(dir.path() + "/");
    const cv::Mat photo = fisheyePhoto(kBarrel, k720p);
    const std::vector<cv::Point2f> before = detectBoard(photo, {11, 8});
    QCOMPARE(before.size(), std::size_t(88));
    const double bent = lineResidual(before, {11, 8});
    // Before correction the barrel distortion must bend some row or column by over 3 px RMS.
    QVERIFY2(bent > 3.0, qPrintable(QString("before: %1 px").arg(bent)));

    // Level 255 with both axes corrected.
    QCOMPARE(fec(kBarrel, k720p, 255, 1, 1, folder), 0);
    const MeshFile mesh = readMesh(dir.filePath("fec_mesh.bin"));
    QVERIFY(mesh.ok);
    QCOMPARE(mesh.version, 1u);
    QCOMPARE(mesh.srcW, 1280u);
    QCOMPARE(mesh.dstH, 720u);
    QCOMPARE(mesh.step, 16u);
    QCOMPARE(mesh.cols, 81u); // 0 .. 1264 and 1279
    QCOMPARE(mesh.rows, 46u); // 0 .. 704 and 719
    QCOMPARE(mesh.level, 255u);
    // 7 here and 5 in correctXOnlyKeepsY differ only in the value-2 bit; bit 4 still means a y
    // array is stored.
    QCOMPARE(mesh.flags, 7u);
    // No temporary ".part" file may be left beside the finished mesh.
    QVERIFY(!QFile::exists(dir.filePath("fec_mesh.bin.part")));
    cv::Mat mapX, mapY, corrected;
    meshMaps(mesh, mapX, mapY);
    // The mesh gives, for each output pixel, the photograph pixel to sample, so it drives
    // cv::remap directly.
    cv::remap(photo, corrected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(120));
    const std::vector<cv::Point2f> after = detectBoard(corrected, {11, 8});
    QCOMPARE(after.size(), std::size_t(88));
    const double straight = lineResidual(after, {11, 8});
    // After correction every row and column of corners must be straight within 0.5 px RMS.
    QVERIFY2(straight < 0.5, qPrintable(QString("after: %1 px").arg(straight)));
}

void TestFisheyeLibraries::levelZeroIsTheIdentity()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path() + "/");
    // A 100 × 50 image gives an 8 × 5 mesh.
    QCOMPARE(fec(kBarrel, {100, 50}, 0, 1, 1, folder), 0);
    const MeshFile mesh = readMesh(dir.filePath("fec_mesh.bin"));
    QVERIFY(mesh.ok);
    const std::vector<int> cols = samples(100), rows = samples(50);
    QCOMPARE(mesh.cols, std::uint32_t(cols.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < cols.size(); ++c) {
            // At level 0 every sample points to its own pixel on both axes.
            QCOMPARE(mesh.x[r * cols.size() + c], float(cols[c]));
            QCOMPARE(mesh.y[r * cols.size() + c], float(rows[r]));
        }
}

void TestFisheyeLibraries::correctXOnlyKeepsY()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path() + "/");
    // Correcting x only; y is still stored (flag bit 4) but must be the identity.
    QCOMPARE(fec(kBarrel, k720p, 255, 1, 0, folder), 0);
    const MeshFile mesh = readMesh(dir.filePath("fec_mesh.bin"));
    QVERIFY(mesh.ok);
    QCOMPARE(mesh.flags, 5u);
    const std::vector<int> cols = samples(1280), rows = samples(720);
    bool xMoved = false;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < cols.size(); ++c) {
            QCOMPARE(mesh.y[r * cols.size() + c], float(rows[r]));
            // At least one x sample must move, so the mesh is not simply the identity.
            xMoved = xMoved || mesh.x[r * cols.size() + c] != float(cols[c]);
        }
    QVERIFY(xMoved);
    // The corrected x is the model's own distortion of the ideal pixel.
    std::vector<cv::Point2d> ideal = {{(0 - 640.0) / 600, (0 - 360.0) / 600}}, distorted;
    cv::fisheye::distortPoints(ideal, distorted, kBarrel.K(), kBarrel.D());
    QVERIFY(std::fabs(mesh.x[0] - distorted[0].x) < 1e-3);
}

void TestFisheyeLibraries::ldchMaximumLevel_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<bool>("full");
    QTest::newRow("barrel") << kBarrel << true;
    QTest::newRow("pincushion") << kPincushion << false;
}

// The maximum level keeps every source x inside; one level more would not (checked
// with OpenCV's own distortion of the samples).
void TestFisheyeLibraries::ldchMaximumLevel()
{
    QFETCH(Model, model);
    QFETCH(bool, full);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path() + "/");
    int maxLevel = -1;
    // A level of 255 is asked for and the library reports in maxLevel the level it can actually
    // use.
    QCOMPARE(ldch(model, k720p, 255, &maxLevel, folder), 0);
    if (full)
        QCOMPARE(maxLevel, 255);
    else
        QVERIFY(maxLevel >= 0 && maxLevel < 255);
    std::vector<cv::Point2d> ideal, distorted;
    const std::vector<int> cols = samples(1280), rows = samples(720);
    // Rows outer, columns inner, so the column of sample i is i % cols.size().
    for (int v : rows)
        for (int u : cols)
            ideal.emplace_back((u - 640.0) / 600, (v - 360.0) / 600);
    cv::fisheye::distortPoints(ideal, distorted, model.K(), model.D());
    // Moves each sample's x the fraction level / 255 of the way from the ideal column to the
    // distorted one, and checks that it stays within 0 … 1279 with a tiny tolerance.
    const auto inside = [&](int level) {
        for (std::size_t i = 0; i < distorted.size(); ++i) {
            const double u = cols[i % cols.size()];
            const double x = u + level / 255.0 * (distorted[i].x - u);
            if (x < -1e-6 || x > 1279 + 1e-6)
                return false;
        }
        return true;
    };
    QVERIFY(inside(maxLevel));
    // At 255 there is no level above, so this check only applies when the level was reduced.
    if (!full)
        QVERIFY(!inside(maxLevel + 1));
    const MeshFile mesh = readMesh(dir.filePath("ldch_mesh.bin"));
    QVERIFY(mesh.ok);
    // The LDCH mesh is written at the reduced level, carries flag value 1 only and stores no y
    // array.
    QCOMPARE(mesh.flags, 1u);
    QCOMPARE(mesh.level, std::uint32_t(maxLevel));
    QVERIFY(mesh.y.empty());
    for (std::size_t i = 0; i < mesh.x.size(); ++i)
        QVERIFY(mesh.x[i] >= -1e-3f && mesh.x[i] <= 1279 + 1e-3f);
}

void TestFisheyeLibraries::meshRefusals_data()
{
    // Each row breaks one parameter; the folder is appended to the temporary path, so "" leaves no
    // trailing slash and "/missing/" names a folder that does not exist.
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("fx");
    QTest::addColumn<QString>("folder"); // below the temporary folder
    QTest::newRow("level 256") << 256 << 1280 << 600.0 << "/";
    QTest::newRow("level -1") << -1 << 1280 << 600.0 << "/";
    QTest::newRow("width 0") << 255 << 0 << 600.0 << "/";
    QTest::newRow("width 16385") << 255 << 16385 << 600.0 << "/";
    QTest::newRow("focal length 0") << 255 << 1280 << 0.0 << "/";
    QTest::newRow("NaN") << 255 << 1280 << std::nan("") << "/";
    QTest::newRow("folder without a slash") << 255 << 1280 << 600.0 << "";
    QTest::newRow("missing folder") << 255 << 1280 << 600.0 << "/missing/";
}

void TestFisheyeLibraries::meshRefusals()
{
    QFETCH(int, level);
    QFETCH(int, width);
    QFETCH(double, fx);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + folder);
    Model m = kBarrel;
    // Only fx changes; index 6 holds fx in Model::o.
    m.o[6] = fx;
    // Both generators must refuse the same broken input.
    QVERIFY(fec(m, {width, 720}, level, 1, 1, path) != 0);
    int maxLevel = -7;
    QVERIFY(ldch(m, {width, 720}, level, &maxLevel, path) != 0);
    // A refused LDCH call must not write the maximum level.
    QCOMPARE(maxLevel, -7);
    // With every other input valid, a null maximum-level pointer must still be refused.
    QVERIFY(ldch(kBarrel, k720p, 255, nullptr, QFile::encodeName(dir.path() + "/")) != 0);
    // No refused call may leave any file behind in the temporary folder, partial ones included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

// The tests need no QApplication, so an appless main runs them.
QTEST_APPLESS_MAIN(TestFisheyeLibraries)
#include "tst_fisheyelibs.moc"
