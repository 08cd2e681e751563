#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Large stand-ins for a UI description and an IQ file that fits it, for benchmarks.
// Both are built from one description of the parameters, so they always match; the
// values come from a seeded generator, so the same options give the same bytes.
//
// The UI description carries an "@x" attribute string beside every parameter x, the
// "@enum" table first, and one template item in every struct_list. The IQ file has no
// attribute members, the full lists and other values.
namespace SyntheticDocuments {

struct Options
{
    uint64_t seed = 0x5eed2024c0ffee01ull;
    // Modules with per-sensor-mode lists of per-ISO settings.
    int isoModules = 18;
    // Entries of each per-ISO list and of each per-sensor-mode list in the IQ file.
    int isoLevels = 13;
    int sensorModes = 2;
    // Entries of the shading module's list of 17 x 17 tables in the IQ file.
    int shadingTables = 13;
    // Modules holding long number arrays, how many each holds, and their length. A
    // length that is a square number gives every second array the shape n x n.
    int lutModules = 11;
    int longArraysPerModule = 8;
    int longArraySize = 4096;
    // Only one module with one u16 array of longArraySize values and nothing else.
    bool singleArray = false;
};

QByteArray uiDescription(const Options &options);
QByteArray iqFile(const Options &options);

// The JSON pointer of the one scene of both documents.
QString scenePath();

} // namespace SyntheticDocuments
