#pragma once

#include "StopCheck.h"

#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <functional>

class StopToken;
struct WrittenFile;
struct LdchCalibRecord;

// How a run and the page's preview decode a photograph: 8-bit B, G, R of its pixels as
// stored, the sensor's geometry. The turn or flip that a file's orientation tag (JPEG
// EXIF, PNG eXIf) asks for is not made: the meshes are for the sensor's frames.
constexpr int kFecPhotographDecode = cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION;

// Everything a run needs, copied on the GUI thread before the worker starts.
struct FecLdchInputs
{
    QStringList paths;        // photographs, absolute paths
    QStringList names;        // their base names, same order
    int horizontal = 11;      // inner corners per line (W)
    int vertical = 8;         // lines (H)
    int boards = 1;           // boards per photograph: 1 or 4
    int squareSize = 30;      // millimetres
    int level = 255;          // correction level 0 .. 255
    int correctX = 1;
    int correctY = 1;
    int width = 0, height = 0; // the raw-file options: every photograph must have this size
    QString meshSuffix;       // the picked folder's name: the meshes are named after it
    QString cornerFolder;     // corner images: cornerFolder + "/" + name + ".bmp"
    QString fecMeshFolder;    // ends with "/"
    QString ldchMeshFolder;   // ends with "/"
};

// The detector and the outside library calls, replaceable in tests.
struct FecLdchLibraries
{
    // stop: the run's stop, asked by the detector within its stages; a detection it ended
    // gives the status kDetectionStopped (ChessboardDetection.h).
    std::function<void(const cv::Mat &image, int W, int H, int boards, double *points, int *status,
                       const StopCheck &stop)>
        detect;
    std::function<int(int width, int height, double **imagePoints, double **objectPoints, int boards, int n,
                      double *o)> calibrate; // o: nine outputs
    std::function<int(const double *o, int width, int height, int level, int correctX, int correctY,
                      const char *folder)> fecMesh;
    std::function<int(const double *o, int width, int height, int level, int *maxLevel, const char *folder)> ldchMesh;

    // The chessboard detector and our fisheye and mesh libraries.
    static FecLdchLibraries standard();
};

struct FecLdchResult
{
    bool ok = false;          // all three library calls succeeded
    double model[6] = {0, 0, 0, 0, 0, 0};
    int maxLevel = 0;
};

// Callbacks of a run, called on the run's thread.
struct FecLdchReport
{
    std::function<void(const QString &line)> log;
    // a corner image written: the photograph's base name, the file, what this run put
    // there (its identity and the digest of its bytes, taken as it wrote them:
    // FileIdentity.h) and the picture drawn
    std::function<void(const QString &name, const QString &path, const WrittenFile &written, const cv::Mat &drawn)>
        cornerImageWritten;
    std::function<void(const QString &name)> detected; // after all photographs, every name in order
};

// Detects the boards of every photograph, writes the corner images, calibrates the
// camera and writes the FEC and LDCH meshes. Stops at the first bad photograph, at a
// library failure or at a stop request: one is checked between the steps of each
// photograph (read, detection, drawing, corner image) and within the detection's stages,
// so a run ends within the step it is in; a stopped run logs nothing more. The mesh folders
// are made only for a camera model, and a mesh folder the run made is removed again when
// the meshes fail and leave it empty.
FecLdchResult runFecLdch(const FecLdchInputs &in, const FecLdchLibraries &libraries, const FecLdchReport &report,
                         const StopToken &stop);

// What a good run leaves for Save: the model and level it produced, the names its meshes
// were written under and the settings it used. Made from the run's own inputs, so a
// setting edited after the run does not reach Save.
struct FecLdchRecord
{
    QString meshSuffix;        // the mesh folders are FEC_mesh_ and LDCH_mesh_ + this
    QString fecMeshFolder;     // where the run wrote the FEC meshes, ends with "/"
    QString ldchMeshFolder;    // where the run wrote the LDCH meshes, ends with "/"
    int horizontal = 0;        // inner corners per line
    int vertical = 0;          // lines of inner corners
    int boards = 0;            // boards per photograph
    int squareSize = 0;        // millimetres
    int level = 0;             // correction level the meshes were made at, 0 .. 255
    int correctX = 0, correctY = 0;
    int width = 0, height = 0; // the photographs' size (the raw-file options of the run)
    double model[6] = {0, 0, 0, 0, 0, 0}; // light centre x, y, then the four coefficients
    int maxLevel = 0;          // the LDCH mesh library's maximum level

    QString ldchMeshName() const { return QStringLiteral("LDCH_mesh_") + meshSuffix; }
};

// The record of a run that ended well; result.ok is assumed.
FecLdchRecord fecLdchRecord(const FecLdchInputs &in, const FecLdchResult &result);

// The IQ file's LDCH block for a record, the mesh name in Latin-1: false (out untouched)
// when the name takes 256 bytes or more.
bool fillLdchCalibRecord(const FecLdchRecord &record, LdchCalibRecord &out);

// Whether the photograph at path may join a run at the options' size, read from its header
// only: an empty text when it may, else the line that refuses it ("->ERROR(FEC & LDCH): "
// and the path, and for a size other than the options' both sizes). The size is the one
// stored, which the run decodes (kFecPhotographDecode): an orientation tag that would
// turn the picture a quarter swaps nothing.
QString fecPhotographRefusal(const QString &path, int width, int height);

// The line that refuses a photograph of width x height for a run at the options' size.
QString fecSizeRefusal(const QString &path, int width, int height, int optionsWidth, int optionsHeight);
