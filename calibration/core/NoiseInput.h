#pragma once

// The per-ISO input of the Bayer-noise and luma-noise calibrations and its two file
// readers.

#include <QStringList>

#include <cstdint>
#include <vector>

struct NoiseCalibInput
{
    static constexpr int kPlanes = 4;  // files per ISO
    static constexpr int kLevels = 13; // ISO levels 0..12: ISO 50 * 2^level

    int width = 0;
    int height = 0;
    int rawBitDepth = 0;  // bit depth of the raw files
    int bayerPattern = 0; // 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB
    int yuvBitDepth = 8;  // bit depth of the luma files
    int maxIso = 0;       // highest and lowest loaded ISO
    int minIso = 0;
    int currentIso = 0;   // the ISO being measured
    int blackLevel[4] = {0, 0, 0, 0}; // R, Gr, Gb, B on the 12-bit scale
    int frameCount = 0;
    // Per ISO level: 1 when all files of that level's ISO were read in full.
    int measured[kLevels] = {};
    // width x height samples each, allocated by the noise module.
    std::vector<int32_t> planes[kPlanes];
};

// Reads the raw files of one ISO from the last path to the first (plane 0 holds the
// last file): width x height samples of 1 byte (bit depth below 9) or 2 bytes
// little-endian, unshifted, into the low bits of each value; a short file leaves the rest
// 0. False, with nothing read, for more than 4 paths, a side outside 1..10000 or a plane
// that does not hold width x height values; false at the first file that cannot be
// opened or is no regular file, refused at once (earlier planes stay filled, the frame
// count is not set).
bool readBayerNrRawFiles(const QStringList &paths, NoiseCalibInput *in);

// Reads the luma planes of 8-bit YUV files in list order (plane 0 holds the first file),
// with the same checks; false at the first file that cannot be opened.
bool readYnrYuvFiles(const QStringList &paths, NoiseCalibInput *in);
