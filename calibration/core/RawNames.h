#pragma once

// Rules that derive names from raw file names, and small folder helpers.
//
// A captured raw is named "<folder>/derad_<sensor>_<light>_<width>_<height>_<bits>bpp_
// <gain>x_<exposure>s_<lcg|hcg|normal>_<lowL|highL|normL>_<single|multiple>_<time>.raw".
// The sensor name may itself hold "_", so the name is read from its end: split at "_",
// the last field is the time, then come (backwards) the capture kind, the light level,
// the conversion-gain mode, the exposure, the gain, the bit depth, the height, the
// width and, tenth from the end, the light; the sensor is everything between "derad_"
// and the light.

#include "NoReplaceRename.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVector>

// The text after the last "/" (only "/" separates folders), cut before its last ".".
QString fileBaseName(const QString &path);

// The fields of a captured raw's base name (without folder and ".raw").
struct CapturedRawName
{
    QString sensor;     // may hold "_"
    QString light;
    QString width;      // the texts as written
    QString height;
    QString bits;       // the bit-depth field up to its first "b" ("10" of "10bpp")
    float gain = 0;     // the number before the "x" of the gain field
    float exposure = 0; // seconds: the number before the "s" of the exposure field
    QString gainMode;   // lcg, hcg or normal
    QString lightLevel; // lowL, highL or normL
    QString kind;       // single or multiple
    QString time;
};

// Reads a captured raw's base name from its end. False when it does not start with
// "derad_" (any case), has fewer than twelve fields, or its gain ("<number>x") or
// exposure ("<number>s") cannot be read.
bool parseCapturedRawName(const QString &baseName, CapturedRawName *out);

// The light of a captured name (parseCapturedRawName); of another name starting with
// "derad" (any case), section 2; else the text before the first "_"; upper-cased.
// derad_ab_c_D65_1920_1080_10bpp_1.0x_0.010s_lcg_normL_single_1 gives D65,
// DERAD_s_tl84_1920 gives TL84, cwf_01 gives CWF.
QString lightNameFromFileName(const QString &baseName);

// The raws of a load that would give a light a second raw, one light one raw: for each
// raw of added (base names) whose light (lightNameFromFileName) one of held or an earlier
// one of added gives, "<earlier> and <raw> both give the light <light>". Empty when every
// light keeps one raw (a raw that gives no light is no light's).
QStringList secondRawsOfALight(const QStringList &held, const QStringList &added);

// The conversion-gain mode a raw's file name states, lower-cased "lcg", "hcg" or
// "normal" (any case in the name): of a captured name (parseCapturedRawName) its mode
// field, read from the end, so that a sensor name holding "lcg_" or "hcg_" never counts;
// of another name, one whose first section ends with the mode, as the normalised names
// (makeNormalizedRawName) do: "2xnormLsinglehcg_1920_..." gives "hcg". Empty when the
// name states no mode (also for a name starting with "derad" that is no captured name).
QString gainModeOfRawName(const QString &fileName);

// The sensor mode of a set of frames, from the modes their file names state
// (gainModeOfRawName): 1 ("hcg") when there is a frame and every frame states hcg, -1
// when the frames state all three kinds, 0 ("lcg") otherwise (a frame that states no mode
// is not an hcg frame).
int sensorModeOfFrames(const QStringList &fileNames);

// The "Sensor_Mode" of a sensor mode: "hcg" for 1, "lcg" for any other.
QString sensorModeName(int sensorMode);

// sensorModeOfFrames over the folder's raw files ("*.raw", files only): what else the
// folder holds (notes, scripts, sub-folders) are no frames and do not count.
int detectSensorMode(const QDir &folder);

// The name the noise loaders give a captured raw (gains R, Gr, Gb, B of its light):
// "<gain>x<level><kind><mode>_<w>_<h>_<bits>_<pattern>_<iso>_<ms>_<R*1024>_<B*1024>_1024_1024.raw",
// numbers rounded half away from zero. Empty when the base name is no captured name
// (parseCapturedRawName).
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

// Whether every rename of the plan can be carried out: each source exists, nothing is at
// a target (pathOccupied: a dangling link counts; a step whose target is its own source
// is allowed) and no two sources go to one target. Empty when it can, else the one line
// that says why.
QString checkRenamePlan(const QVector<RenameStep> &plan);

// Checks the plan, then renames in order, each rename and each rename back without
// replacing anything (renameNoReplace): whatever appears at a target after the check
// stays as it is, and that rename fails as one onto an existing file. When a rename
// fails, the ones already done are renamed back, last first. Empty when every rename was
// done, else the one line that says why, ending "No file was renamed." when every name is
// as it was (otherwise it names the files that could not get their names back). calls
// are the system's own unless a test puts in others.
QString applyRenamePlan(const QVector<RenameStep> &plan, const NoReplaceCalls &calls);
QString applyRenamePlan(const QVector<RenameStep> &plan);

// Renames the file at path to its normalised name in the same folder, never replacing
// anything there (renameNoReplace). False, with *error saying why and both files left as
// they were, when the name cannot be made, something is at the target or the rename
// fails. A file that already has its normalised name
// succeeds without change.
bool renameToNormalizedName(const QString &path, int bayerPattern, const float gains[4], QString *newPath,
                            QString *error);

// The path, or "." when it is empty.
QString dialogStartDir(const QString &path);
bool dirExists(const QString &path);
// True when an entry equals text exactly (case-sensitive).
bool stringListContains(const QString &text, const QStringList &list);
