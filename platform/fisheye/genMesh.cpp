/*
 * Builds sampled remap meshes from the nine-value fisheye model and writes them as little-endian
 * binary files in a given folder. Samples lie every 16 destination pixels, plus the last pixel.
 * For each sample, the source pixel the model gives is blended from the identity by level / 255.
 * genFecMesh_c writes the axes as chosen. genLdchMesh_c corrects x only, after searching for the
 * largest level that keeps every x inside the source. Each file is written under a .part name and
 * then renamed into place.
 */
#include "genMesh.h"

#include "FisheyeModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMaxSide = 16384;   // pixels
constexpr int kStep = 16;         // pixels between mesh samples
// Largest blend level; level / 255 is the share of the model applied.
constexpr int kMaxLevel = 255;
constexpr std::uint32_t kVersion = 1;
const char kMagic[8] = {'T', 'V', 'X', 'M', 'E', 'S', 'H', '1'};
// Bits of the header's axes word: which axes are corrected, and whether a y table follows the x
// table.
constexpr std::uint32_t kAxisX = 1, kAxisY = 2, kHasY = 4;

struct Mesh
{
    int srcWidth = 0, srcHeight = 0, dstWidth = 0, dstHeight = 0, level = 0;
    std::uint32_t axes = 0;
    std::vector<int> columns, rows;  // destination positions of the samples
    // One value per sample, rows.size() times columns.size() in all, with the column index running
    // fastest.
    std::vector<float> x, y;         // source positions, row by row
};

// Every 16th position from 0, plus the last pixel. Size 40 gives 0, 16, 32, 39; size 33 gives 0,
// 16, 32, since 32 is already the last. Size is at least 1, so at is never empty when back() is
// called.
std::vector<int> samplePositions(int size)
{
    std::vector<int> at;
    for (int p = 0; p < size; p += kStep)
        at.push_back(p);
    if (at.back() != size - 1)
        at.push_back(size - 1);
    return at;
}

bool validArguments(const double *model, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                    int level, const char *folder)
{
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(model[i]))
            return false;
    // The focal lengths divide pixel offsets in FisheyeModel::source, so they must be positive.
    if (!(model[6] > 0) || !(model[7] > 0))
        return false;
    for (int side : {srcWidth, srcHeight, dstWidth, dstHeight})
        if (side < 1 || side > kMaxSide)
            return false;
    if (level < 0 || level > kMaxLevel || !folder)
        return false;
    const std::size_t length = std::strlen(folder);
    // The folder is joined directly to the file name, so it must end in a slash.
    return length > 0 && folder[length - 1] == '/';
}

FisheyeModel modelOf(const double *o)
{
    FisheyeModel m;
    m.cx = o[0];
    m.cy = o[1];
    for (int i = 0; i < 4; ++i)
        m.k[i] = o[2 + i];
    m.fx = o[6];
    m.fy = o[7];
    m.skew = o[8];
    return m;
}

// Identity and model source positions of every sample, row by row.
struct Samples
{
    std::vector<double> idX, idY, modelX, modelY;
};

Samples samplesOf(const FisheyeModel &model, const Mesh &mesh)
{
    Samples s;
    // Destination positions are scaled into the source: with a source 1920 wide and a destination
    // 960 wide, column 16 becomes x = 32.
    const double sx = double(mesh.srcWidth) / mesh.dstWidth, sy = double(mesh.srcHeight) / mesh.dstHeight;
    for (int v : mesh.rows)
        for (int u : mesh.columns) {
            const double x = u * sx, y = v * sy;
            double mx, my;
            model.source(x, y, mx, my);
            s.idX.push_back(x);
            s.idY.push_back(y);
            s.modelX.push_back(mx);
            s.modelY.push_back(my);
        }
    return s;
}

// Identity blended towards the model by level / 255; level 0 is the identity exactly.
double blend(double identity, double model, int level)
{
    // Linear in level: 255 gives the model position and 128 about half way. Level 0 returns the
    // identity itself, so a non-finite model value cannot turn it into NaN.
    return level == 0 ? identity : identity + (level / double(kMaxLevel)) * (model - identity);
}

void putU32(std::string &out, std::uint32_t v)
{
    // Least significant byte first, so the file is little-endian on any machine.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

void putFloat(std::string &out, float f)
{
    std::uint32_t bits;
    // memcpy takes the float's bit pattern without breaking aliasing rules.
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}

// Writes the mesh under a temporary name and renames it into place.
bool writeMesh(const Mesh &mesh, const std::string &path)
{
    std::string bytes(kMagic, sizeof kMagic);
    // After the eight magic bytes come ten 32-bit words: version, the four sizes, the step, the
    // column and row counts, the level and the axes.
    for (std::uint32_t v : {kVersion, std::uint32_t(mesh.srcWidth), std::uint32_t(mesh.srcHeight),
                            std::uint32_t(mesh.dstWidth), std::uint32_t(mesh.dstHeight),
                            std::uint32_t(kStep), std::uint32_t(mesh.columns.size()),
                            std::uint32_t(mesh.rows.size()), std::uint32_t(mesh.level), mesh.axes})
        putU32(bytes, v);
    for (float f : mesh.x)
        putFloat(bytes, f);
    // The y table follows only when kHasY is set; the LDCH mesh leaves it out.
    if (mesh.axes & kHasY)
        for (float f : mesh.y)
            putFloat(bytes, f);
    const std::string temporary = path + ".part";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    // fclose writes out buffered bytes, so its failure also counts as a failed write.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    // The final name only ever receives a whole file; on any failure the part file is removed.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

Mesh meshFrame(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    Mesh mesh;
    mesh.srcWidth = srcWidth;
    mesh.srcHeight = srcHeight;
    mesh.dstWidth = dstWidth;
    mesh.dstHeight = dstHeight;
    mesh.columns = samplePositions(dstWidth);
    mesh.rows = samplePositions(dstHeight);
    return mesh;
}

// Every blended x at this level inside [0, srcWidth - 1].
bool insideAt(const Samples &s, int level, int srcWidth)
{
    // Only x is checked, since the LDCH mesh corrects x alone.
    for (std::size_t i = 0; i < s.idX.size(); ++i) {
        const double x = blend(s.idX[i], s.modelX[i], level);
        if (!(x >= 0 && x <= srcWidth - 1))
            return false;
    }
    return true;
}

} // namespace

extern "C" int genFecMesh_c(double o1, double o2, double o3, double o4, double o5, double o6,
                            double o7, double o8, double o9, int srcWidth, int srcHeight,
                            int dstWidth, int dstHeight, int level, int correctX, int correctY,
                            const char *folder)
{
    try {
        const double o[9] = {o1, o2, o3, o4, o5, o6, o7, o8, o9};
        if (!validArguments(o, srcWidth, srcHeight, dstWidth, dstHeight, level, folder))
            return 1;
        Mesh mesh = meshFrame(srcWidth, srcHeight, dstWidth, dstHeight);
        mesh.level = level;
        // kHasY is always set here, so the y table is written even when y is not corrected; it
        // then holds the identity.
        mesh.axes = (correctX ? kAxisX : 0) | (correctY ? kAxisY : 0) | kHasY;
        const Samples s = samplesOf(modelOf(o), mesh);
        for (std::size_t i = 0; i < s.idX.size(); ++i) {
            const double x = correctX ? blend(s.idX[i], s.modelX[i], level) : s.idX[i];
            const double y = correctY ? blend(s.idY[i], s.modelY[i], level) : s.idY[i];
            // A non-finite position on a corrected axis at a non-zero level returns 2 before any
            // file is written.
            if (!std::isfinite(x) || !std::isfinite(y))
                return 2;
            mesh.x.push_back(float(x));
            mesh.y.push_back(float(y));
        }
        // 0 when written, 1 for bad arguments, 2 for non-finite positions, 3 for an exception, 4
        // when the file could not be written.
        return writeMesh(mesh, std::string(folder) + "fec_mesh.bin") ? 0 : 4;
    } catch (...) {
        return 3;
    }
}

extern "C" int genLdchMesh_c(double o1, double o2, double o3, double o4, double o5, double o6,
                             double o7, double o8, double o9, int srcWidth, int srcHeight,
                             int dstWidth, int dstHeight, int level, int *maxLevel,
                             const char *folder)
{
    try {
        const double o[9] = {o1, o2, o3, o4, o5, o6, o7, o8, o9};
        if (!maxLevel || !validArguments(o, srcWidth, srcHeight, dstWidth, dstHeight, level, folder))
            return 1;
        Mesh mesh = meshFrame(srcWidth, srcHeight, dstWidth, dstHeight);
        const Samples s = samplesOf(modelOf(o), mesh);
        // A non-finite model x fails with 2, rather than counting as outside and letting the
        // search settle on level 0.
        for (double x : s.modelX)
            if (!std::isfinite(x))
                return 2;
        // Inside at level 0 (the identity); the blend is linear in the level, so the
        // levels that keep every sample inside run from 0 to a largest one.
        int low = 0, high = kMaxLevel;
        while (low < high) {
            // Rounding the middle up keeps the range shrinking when low becomes middle, so the
            // loop ends; low 0 and high 255 try 128 first.
            const int middle = (low + high + 1) / 2;
            if (insideAt(s, middle, srcWidth))
                low = middle;
            else
                high = middle - 1;
        }
        // Level 0 is the identity. It can still be outside when the destination is wider than the
        // source: with 100 and 200, the last column maps to 99.5, past 99, and 2 is returned.
        if (!insideAt(s, low, srcWidth))
            return 2;
        // The requested level is capped at the largest one that stays inside, and *maxLevel
        // reports that largest one only after the file is written.
        mesh.level = std::min(level, low);
        mesh.axes = kAxisX;
        for (std::size_t i = 0; i < s.idX.size(); ++i)
            mesh.x.push_back(float(blend(s.idX[i], s.modelX[i], mesh.level)));
        if (!writeMesh(mesh, std::string(folder) + "ldch_mesh.bin"))
            return 4;
        *maxLevel = low;
        return 0;
    } catch (...) {
        return 3;
    }
}
