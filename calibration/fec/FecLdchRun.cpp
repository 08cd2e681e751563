/*
 * Calibrates a fisheye camera from chessboard photographs on the run's thread. It checks the board
 * setting against fixed bounds, detects the boards of each photograph into preallocated point
 * arrays, and writes a corner image per photograph. It then builds the object points, fits a
 * camera model and only then makes the mesh folders and writes the FEC and LDCH meshes. Library
 * calls go through FecLdchLibraries and progress through FecLdchReport. A good result becomes a
 * FecLdchRecord, which fills the IQ file's LDCH block.
 */
#include "FecLdchRun.h"

#include "CFormat.h"
#include "CalibRecords.h"
#include "ChessboardDetection.h"
#include "FileIdentity.h"
#include "ImageFiles.h"
#include "StopToken.h"
#include "fisheyeCalib.h"
#include "genMesh.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char *const kTag = "->INFO(FEC & LDCH): ";
const char *const kErrorTag = "->ERROR(FEC & LDCH): ";
constexpr long long kMaxBoardCorners = 100000;  // corners of one board
constexpr long long kMaxBoards = 100000;        // boards of a whole run
// fillLdchCalibRecord refuses names of this many bytes or more, so a terminating NUL always fits.
constexpr int kMeshNameCapacity = 256;        // bytes of the IQ block's mesh name, its NUL included
constexpr long long kMaxRunCorners = 1LL << 24; // corners of a whole run: the arrays hold 5 doubles each

// The local 8-bit form of a path, or an empty array when the path can not be encoded.
QByteArray localPath(const QString &path)
{
    // The path is round-tripped through the local encoding; one that does not come back unchanged
    // gives an empty array, which later steps treat as a failure.
    const QByteArray encoded = QFile::encodeName(path);
    return QFile::decodeName(encoded) == path ? encoded : QByteArray();
}

// Frees the board point arrays however the run ends.
struct BoardArrays
{
    double **image = nullptr;
    double **object = nullptr;
    int count = 0;
    // count keeps the board number the arrays were made for, so the destructor frees that same
    // number.
    BoardArrays(int boards, int n) : count(boards) { allocBoardPointArrays(&image, &object, boards, n); }
    ~BoardArrays() { freeBoardPointArrays(image, object, count); }
    BoardArrays(const BoardArrays &) = delete;
    BoardArrays &operator=(const BoardArrays &) = delete;
};

bool finiteAll(const double *values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

} // namespace

FecLdchLibraries FecLdchLibraries::standard()
{
    FecLdchLibraries l;
    // The calibration's nine outputs land in o[0]..o[8] in order; each mesh call gets the options'
    // width and height twice, once for each size it takes.
    l.detect = [](const cv::Mat &image, int W, int H, int boards, double *points, int *status,
                  const StopCheck &stop) { detectChessboardPoints(image, W, H, boards, points, status, stop); };
    l.calibrate = [](int width, int height, double **imagePoints, double **objectPoints, int boards, int n, double *o) {
        return fisheyeCalib_c(width, height, imagePoints, objectPoints, boards, n, &o[0], &o[1], &o[2], &o[3], &o[4],
                              &o[5], &o[6], &o[7], &o[8]);
    };
    l.fecMesh = [](const double *o, int width, int height, int level, int correctX, int correctY, const char *folder) {
        return genFecMesh_c(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], width, height, width, height, level,
                            correctX, correctY, folder);
    };
    l.ldchMesh = [](const double *o, int width, int height, int level, int *maxLevel, const char *folder) {
        return genLdchMesh_c(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], width, height, width, height, level,
                             maxLevel, folder);
    };
    return l;
}

FecLdchResult runFecLdch(const FecLdchInputs &in, const FecLdchLibraries &lib, const FecLdchReport &report,
                         const StopToken &stop)
{
    FecLdchResult result;
    const auto log = [&](const QString &line) {
        if (report.log)
            report.log(line);
    };
    const auto error = [&](const QString &text) { log(QLatin1String(kErrorTag) + text); };

    // 1. The corner-image folder; the mesh folders wait for a camera model (step 8).
    if (!QDir().mkpath(in.cornerFolder)) {
        error(QStringLiteral("Can not create folder ") + in.cornerFolder);
        return result;
    }
    // Encoded here but used only in step 8, where an empty result counts as a mesh failure.
    const QByteArray fecFolder = localPath(in.fecMeshFolder), ldchFolder = localPath(in.ldchMeshFolder);

    // 2. Room for every board of every photograph.
    const int W = in.horizontal, H = in.vertical, B = in.boards;
    const long long n64 = static_cast<long long>(W) * H;
    const long long capacity = static_cast<long long>(in.names.size()) * B;
    // Every board must fit the preallocated arrays: an 11x8 board gives n = 88, and 10 photographs
    // of 4 boards give capacity 40 and 3520 corners, inside every bound. Paths and names must also
    // pair one to one.
    if (W <= 0 || H <= 0 || B <= 0 || n64 > kMaxBoardCorners || capacity <= 0 || capacity > kMaxBoards
        || capacity * n64 > kMaxRunCorners || in.paths.size() != in.names.size()) {
        error(QStringLiteral("Invalid chessboard setting!!!"));
        return result;
    }
    const int n = static_cast<int>(n64);
    // What the detector asks within its stages.
    const StopCheck stopCheck = [&stop] { return stop.stopRequested(); };
    BoardArrays arrays(static_cast<int>(capacity), n);
    // One photograph's detection: B boards of n corners, x and y per corner, board b starting at
    // b*2*n. It is zeroed before each photograph.
    std::vector<double> buffer(static_cast<std::size_t>(B) * n * 2);
    // The next free row of arrays.image; after the loop it equals paths.size() * B, since any
    // photograph that does not yield B boards ends the run.
    int found = 0;

    // 3., 4. Corners of every photograph.
    log(QLatin1String(kTag) + QStringLiteral("Start dececting checkerboard points..."));
    for (int u = 0; u < in.paths.size(); ++u) {
        if (stop.stopRequested())
            return result;
        const QString &path = in.paths[u];
        // Read through the shared bounds: a small file whose header claims a huge
        // picture is refused before the decoder allocates it.
        cv::Mat image = ImageFiles::read(path, kFecPhotographDecode);
        if (stop.stopRequested())
            return result;
        // A picture with fewer than three channels is refused; a four-channel one is reduced to
        // BGR below, so detection always sees three.
        if (image.empty() || image.channels() < 3) {
            error(path + QStringLiteral(" read failure!!!"));
            return result;
        }
        if (image.cols != in.width || image.rows != in.height) {
            log(fecSizeRefusal(path, image.cols, image.rows, in.width, in.height));
            return result;
        }
        if (image.channels() == 4)
            cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
        std::fill(buffer.begin(), buffer.end(), 0.0);
        int status = -1;
        lib.detect(image, W, H, B, buffer.data(), &status, stopCheck);
        // Status 1 is success and 0 means a board count other than B; a stop during or after
        // detection returns with ok false and no further log.
        if (status == kDetectionStopped || stop.stopRequested())
            return result;
        if (status == 0) {
            error(path + QStringLiteral(" detected ChessBoard number is not equal setting number!!!"));
            return result;
        }
        if (status != 1) {
            error(path + QStringLiteral(" detect points failure!!!"));
            return result;
        }
        for (int b = 0; b < B; ++b, ++found)
            std::copy(buffer.begin() + std::ptrdiff_t(b) * 2 * n, buffer.begin() + std::ptrdiff_t(b + 1) * 2 * n,
                      arrays.image[found]);
        // Draws the detected corners into the picture itself, which is the picture written to the
        // corner image and handed to cornerImageWritten.
        drawDetectedBoards(image.data, image.cols, image.rows, W, H, B, buffer.data(), 1);
        if (stop.stopRequested())
            return result;
        const QString cornerImage = in.cornerFolder + QLatin1Char('/') + in.names[u] + QStringLiteral(".bmp");
        const QByteArray cornerLocal = localPath(cornerImage);
        // A new file each time, whose identity and bytes say it is this run's (another
        // window's run may write the same name in the same folder): both are taken here,
        // as the file is written, and never read back from the name.
        WrittenFile file;
        // A path the local encoding cannot carry is never written. Either way a failed corner
        // image only logs an error, and the run goes on.
        const bool written = !cornerLocal.isEmpty() && ImageFiles::write(cornerImage, image, nullptr, &file);
        if (written) {
            if (report.cornerImageWritten)
                report.cornerImageWritten(in.names[u], cornerImage, file, image);
        } else {
            error(cornerImage + QStringLiteral(" save failure!!!"));
        }
    }

    // 5. Object points, one unit a millimetre.
    for (int b = 0; b < found; ++b) {
        double *o = arrays.object[b];
        for (int k = 0; k < W; ++k)
            for (int g = 0; g < H; ++g) {
                *o++ = double(k) * in.squareSize;
                *o++ = double(g) * in.squareSize;
                *o++ = 0.0;
            }
    }
    log(QLatin1String(kTag) + QStringLiteral("checkerboard points detected complete."));
    if (report.detected)
        for (const QString &name : in.names)
            report.detected(name);
    if (stop.stopRequested())
        return result;

    // 7. The camera model.
    log(QLatin1String(kTag) + QStringLiteral("Start camera calibrate..."));
    // Only the first six outputs, the light centre and four coefficients, are logged and kept; all
    // nine go to the mesh calls.
    double o[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A nonzero return or any NaN or infinite output fails the calibration before the meshes see
    // it.
    if (lib.calibrate(in.width, in.height, arrays.image, arrays.object, found, n, o) != 0 || !finiteAll(o, 9)) {
        error(QStringLiteral("camera calibrate failure!!!"));
        return result;
    }
    log(QStringLiteral("->INFO(FEC & LDCH) ")
        + QString::fromStdString(cformat("%.20f, %.20f, %.20f, %.20f, %.20f, %.20f", o[0], o[1], o[2], o[3], o[4], o[5])));
    log(QLatin1String(kTag) + QStringLiteral("camera calibrated complete."));
    if (stop.stopRequested())
        return result;

    // 8. The meshes, into folders made only now. A folder this run made is removed again
    // when the meshes fail and leave it empty (an earlier run's folder stays as it is).
    log(QLatin1String(kTag) + QStringLiteral("Generate the mesh for different correct levels..."));
    QStringList made;
    // made holds only folders this run created; rmdir removes only an empty folder, so meshes
    // written before a failure keep theirs.
    const auto removeMadeIfEmpty = [&made] {
        for (const QString &folder : made)
            QDir().rmdir(folder);
    };
    for (const QString &folder : {in.fecMeshFolder, in.ldchMeshFolder}) {
        // Checked before mkpath, because mkpath also succeeds on a folder that already exists.
        const bool existed = QFileInfo(folder).isDir();
        if (!QDir().mkpath(folder)) {
            error(QStringLiteral("Can not create folder ") + folder);
            removeMadeIfEmpty();
            return result;
        }
        if (!existed)
            made << folder;
    }
    int maxLevel = -1;
    // An unencodable folder, a nonzero return from either mesh call or a maximum level outside
    // 0..255 is a mesh failure; the LDCH call runs only after the FEC call succeeded.
    if (fecFolder.isEmpty() || ldchFolder.isEmpty()
        || lib.fecMesh(o, in.width, in.height, in.level, in.correctX, in.correctY, fecFolder.constData()) != 0
        || lib.ldchMesh(o, in.width, in.height, in.level, &maxLevel, ldchFolder.constData()) != 0 || maxLevel < 0
        || maxLevel > 255) {
        error(QStringLiteral("generate mesh failure!!!"));
        removeMadeIfEmpty();
        return result;
    }
    log(QStringLiteral("->INFO(FEC & LDCH) ") + QString::fromStdString(cformat("LDCH Max Level:%d", maxLevel)));
    log(QLatin1String(kTag) + QStringLiteral("fec calibration completed."));
    result.ok = true;
    std::copy(o, o + 6, result.model);
    result.maxLevel = maxLevel;
    return result;
}

FecLdchRecord fecLdchRecord(const FecLdchInputs &in, const FecLdchResult &result)
{
    FecLdchRecord record;
    record.meshSuffix = in.meshSuffix;
    record.fecMeshFolder = in.fecMeshFolder;
    record.ldchMeshFolder = in.ldchMeshFolder;
    record.horizontal = in.horizontal;
    record.vertical = in.vertical;
    record.boards = in.boards;
    record.squareSize = in.squareSize;
    record.level = in.level;
    record.correctX = in.correctX;
    record.correctY = in.correctY;
    record.width = in.width;
    record.height = in.height;
    std::copy(result.model, result.model + 6, record.model);
    record.maxLevel = result.maxLevel;
    return record;
}

bool fillLdchCalibRecord(const FecLdchRecord &record, LdchCalibRecord &out)
{
    // The name is "LDCH_mesh_" (10 bytes) plus the suffix, so a suffix of up to 245 bytes fits:
    // 255 bytes plus the NUL.
    const QByteArray latin1 = record.ldchMeshName().toLatin1();
    if (latin1.size() >= kMeshNameCapacity)
        return false;
    // Zeroing the whole block first terminates meshfile and clears every field not set below.
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.meshfile, latin1.constData(), std::size_t(latin1.size()));
    out.correct_level = record.level;
    out.correct_level_max = record.maxLevel;
    out.light_center[0] = record.model[0];
    out.light_center[1] = record.model[1];
    for (int i = 0; i < 4; ++i)
        out.coefficient[i] = record.model[2 + i];
    return true;
}

QString fecSizeRefusal(const QString &path, int width, int height, int optionsWidth, int optionsHeight)
{
    // Gives, for example, "->ERROR(FEC & LDCH): a.jpg is 1920x1080, the raw options are
    // 2688x1520."
    return QLatin1String(kErrorTag)
           + QStringLiteral("%1 is %2x%3, the raw options are %4x%5.")
                 .arg(path)
                 .arg(width)
                 .arg(height)
                 .arg(optionsWidth)
                 .arg(optionsHeight);
}

QString fecPhotographRefusal(const QString &path, int width, int height)
{
    // Only the header is read. An unreadable header is refused first, then a wrong size, then a
    // picture too large to decode, so a wrong-size picture is reported by its size even if it is
    // also too large.
    const ImageFiles::Header head = ImageFiles::header(path);
    if (head.status == PictureBounds::Header::Unreadable)
        return QLatin1String(kErrorTag) + path + QStringLiteral(" read failure!!!");
    // The run measures the pixels as stored, whatever orientation the file gives.
    if (head.size.width != width || head.size.height != height)
        return fecSizeRefusal(path, head.size.width, head.size.height, width, height);
    // The options' size, but more than the programs decode.
    if (head.status != PictureBounds::Header::Fits)
        return QLatin1String(kErrorTag) + path + QStringLiteral(" read failure!!!");
    return QString();
}
