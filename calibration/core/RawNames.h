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
#include <QVector>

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

// The normalised name of one of several frames that would share it (frames of one gain
// and exposure that differ only in their capture time): a frame field "f<index>" joins
// after the first section, "<gain>x<level><kind><mode>_f<index>_<w>_<h>_...". The last ten
// sections stay as they are, so the flat-name layout of the noise loaders and the ISP
// simulator read it as they read the plain name. Empty when normalizedName is empty or
// has no "_".
QString indexedRawName(const QString &normalizedName, int frameIndex);

// One rename of a planned set: absolute paths.
struct RenameStep
{
    QString from;
    QString to;
};

// Whether every rename of the plan can be carried out: each source exists, no target
// exists (a step whose target is its own source is allowed) and no two sources go to
// one target. Empty when it can, else the one line that says why.
QString checkRenamePlan(const QVector<RenameStep> &plan);

// Checks the plan, then renames in order. When a rename fails, the ones already done
// are renamed back, last first. Empty when every rename was done, else the one line that
// says why, ending "No file was renamed." when every name is as it was (otherwise it
// names the files that could not get their names back).
QString applyRenamePlan(const QVector<RenameStep> &plan);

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
