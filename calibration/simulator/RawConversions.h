#pragma once

#include <QString>

#include <functional>

// The Simulator tab's conversions of one file into a plain raw (width x height
// little-endian 16-bit samples at their own depth, no header). An output is written
// under a part name beside its place and takes its name only once it is whole: a
// conversion that fails to write leaves nothing under the output's name.
struct RawConversionResult
{
    enum Status {
        Ok,
        CannotOpen,     // the input cannot be read
        BadPackage,     // the packed raw does not match its header or the raw options
        NotPgm16,       // the picture is not a 16-bit single-channel PGM
        TargetExists,   // the output file is already there; it is kept
        CannotWrite,    // the output cannot be written
    } status = CannotOpen;
    QString outputPath;
};

// folder/name, a packed raw, unpacked to folder/result/name (the folder "result" is made);
// an earlier output there is replaced only by a whole new one.
RawConversionResult convertPackageToRaw(const QString &folder, const QString &name, int width, int height,
                                        int bitDepth);

// folder/name, a 16-bit PGM, to folder/<complete base name>.raw with every sample divided
// by 2^(16 - bitDepth), halves rounded up. An existing output is never overwritten, nor
// one that another program makes while the picture is converted. beforeRename, when
// given, is called just before the whole output takes its name.
RawConversionResult convertPgmToRaw(const QString &folder, const QString &name, int bitDepth,
                                    const std::function<void()> &beforeRename = {});
