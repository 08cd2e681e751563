#pragma once

// Finds four raw frames per ISO in a folder for the noise calibration pages. Two
// layouts are understood:
//   A  no "*.raw" in the folder: one sub-folder per ISO, named by its value, with four
//      raws each;
//   B  flat, read ISO by ISO. An ISO with exactly four captured frames ("derad_*" files of
//      the gain text "_<iso/50 as %.1f>x_") has them renamed to their normalised names
//      (which the simulator reads); otherwise its four normalised names
//      ("*_<pattern>_<iso>_*.raw", captured frames aside) are read. A folder that loaded
//      once thus loads the same ISOs again. Frames of one ISO whose normalised names would
//      coincide (they differ only in the capture time) get a frame field
//      (indexedRawName). Every rename of a load is planned first; when one of them cannot
//      be done, none is, and nothing is loaded. Captured frames whose gain is no standard
//      ISO keep their names and are named in one info line.
// The sensor mode of a load comes from the frames it loads, in either layout
// (sensorModeOfFrames over their names): "hcg" when every frame's name states hcg,
// otherwise "lcg"; frames that state all three kinds load nothing. Other files of the
// folder are no frames and do not count.
// A load that finds no ISO with four files loads nothing and says why in one line; the
// success line is logged only when at least one ISO was loaded.
// The loader computes and renames; it shows nothing. Its log lines carry the page's
// tag and come back with the result, for the page to show.

#include "CalibRecords.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct NoiseRawLoadRequest
{
    QString folder;              // the folder the user chose
    int bayerPattern = 0;        // of the working raw options; part of the normalised names
    QVector<int> standardIsos;   // the window's 13 ISOs, 50 * 2^k
    const AwbV21CalibPara *awb = nullptr; // light sources and their standard gains (layout C)
};

struct NoiseRawRow
{
    QString iso;    // decimal
    QString rawTag; // file base name
};

struct NoiseRawLoadResult
{
    bool finished = false;             // at least one ISO was loaded (the success line is logged)
    QVector<int> isoList;              // ascending
    QMap<int, QStringList> rawFiles;   // ISO -> four absolute paths
    QVector<NoiseRawRow> rows;         // one per file, in load order
    std::optional<int> sensorMode;     // 0 "lcg", 1 "hcg", of the loaded frames; none when nothing was loaded
    QStringList log;                   // tagged lines, in order
};

class NoiseRawLoader
{
public:
    enum Page { BayerNr, Ynr };

    explicit NoiseRawLoader(Page page);

    NoiseRawLoadResult load(const NoiseRawLoadRequest &request) const;

    // The four standard gains of the named light, {1, 1, 1, 1} when none has that name.
    static void standardGains(const AwbV21CalibPara *awb, const QString &light, float gains[4]);

private:
    void loadSubFolders(const NoiseRawLoadRequest &request, const QStringList &subFolders,
                        NoiseRawLoadResult &result) const;
    // False when the captured names could not all be renamed (the reason is logged; no
    // file was renamed then).
    bool loadFlat(const NoiseRawLoadRequest &request, NoiseRawLoadResult &result) const;
    // Sets the result's sensor mode from the frames of files; false, with the page's line
    // logged, when they state all three kinds. captured: the folder holds captured names.
    bool takeSensorMode(const QMap<int, QStringList> &files, bool captured, NoiseRawLoadResult &result) const;
    QString info(const QString &text) const;
    QString error(const QString &text) const;

    Page mPage;
    QString mTag;
};
