#pragma once

// Rules that derive names from raw file names, and small folder helpers.
//
// A captured raw is named "<folder>/derad_<sensor>_<light>_<width>_<height>_<bits>bpp_
// <gain>x_<exposure>s_<lcg|hcg|normal>_<lowL|highL|normL>_<single|multiple>_<time>.raw";
// counted from 0 and split at "_", section 2 is the light, 3 the width, 4 the height,
// 5 the bit depth, 6 the gain, 7 the exposure, 8 the conversion-gain mode, 9 the light
// level and 10 the capture kind.

#include <QDir>
#include <QString>
#include <QStringList>

// The text after the last "/" (only "/" separates folders), cut before its last ".".
QString fileBaseName(const QString &path);

// Section 2 when the base name starts with "derad" (any case), else the text before the
// first "_"; upper-cased. DERAD_s_tl84_1920 gives TL84, cwf_01 gives CWF.
QString lightNameFromFileName(const QString &baseName);

// 1 when the folder has "*hcg_*" files and no "*normal_*" or "*lcg_*" files, -1 when it
// has all three kinds, 0 otherwise.
int detectSensorMode(const QDir &folder);

// The name the noise loaders give a captured raw (gains R, Gr, Gb, B of its light):
// "<gain>x<level><kind><mode>_<w>_<h>_<bits>_<pattern>_<iso>_<ms>_<R*1024>_<B*1024>_1024_1024.raw",
// numbers rounded half away from zero. Empty when the base name has fewer than 11
// sections or its gain or exposure cannot be read.
QString makeNormalizedRawName(const QString &baseName, int bayerPattern, const float gains[4]);

// Renames the file at path to its normalised name in the same folder. False, with
// *error saying why and both files left as they were, when the name cannot be made,
// the target exists or the rename fails. A file that already has its normalised name
// succeeds without change.
bool renameToNormalizedName(const QString &path, int bayerPattern, const float gains[4], QString *newPath,
                            QString *error);

// The path, or "." when it is empty.
QString dialogStartDir(const QString &path);
bool dirExists(const QString &path);
// True when an entry equals text exactly (case-sensitive).
bool stringListContains(const QString &text, const QStringList &list);
