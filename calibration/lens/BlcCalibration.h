#pragma once

// Black-level calibration from dark raws (lens covered), headless: the two folder
// layouts the loader accepts, the mean level of each Bayer channel per ISO, and the
// four 13-entry arrays the IQ file stores.
//
// Levels are held in the 16-bit scale of MSB-aligned samples; the IQ file and the page's
// edits use the 12-bit scale (level / 16, in sixteenths: 2566 is 160.375). Channels are
// 0 R, 1 Gr, 2 Gb, 3 B; -1 marks a missing level.

#include "CalibTypes.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// What loading a folder found.
struct BlcLoadResult
{
    bool ok = false;                     // false: nothing loaded (see messages)
    QVector<int> isoList;                // ISO values found, in load order
    QMap<int, QStringList> isoFiles;     // ISO -> absolute paths of its raws
    QVector<QPair<QString, QString>> rows; // table rows: (ISO text, raw tag), in order
    QStringList messages;                // log lines, in order
};

struct BlcRunRecord;

class BlcCalibration
{
public:
    static constexpr int kIsoCount = 13;
    static constexpr int kChannels = 4;

    // Folder mode (the folder holds no "*.raw"): one sub-folder per ISO, named by its
    // decimal number in ASCII digits ("050" is ISO 50); a sub-folder whose name is no ISO
    // of the list (a sign, a letter, other digits, 0, a number of no list ISO) is left out
    // with one line naming it. Two sub-folders of one ISO refuse the whole folder, one
    // line per ISO naming them. File mode: raws of captured names
    // ("derad_..._<gain>x_...") in the folder itself, each at the ISO whose ISO / 50 is
    // the gain read from its own name (parseCapturedRawName, from the name's end); other
    // raws are not loaded. The success line is logged only when an ISO was listed;
    // otherwise one error line says that no ISO was loaded and what was looked for.
    static BlcLoadResult loadFolder(const QString &folder);

    // The mean level of each channel of every ISO of isoList from its files:
    // trunc(sum / count + 0.5), sum and count over the channel's own samples in all the
    // files (of an odd width, the channels of the even columns have one sample more in
    // each row; a channel without samples gets 0). A file whose
    // size is not width x height x 2 bytes, or that cannot be read, is reported; its ISO
    // gets -1 and is appended to failedIsos (as is an ISO without files). ISOs outside
    // the ISO list are reported, skipped and appended to failedIsos; other columns of
    // table stay as they are.
    static void computeLevels(const QVector<int> &isoList, const QMap<int, QStringList> &isoFiles,
                              const RawOptions &options, int table[kChannels][kIsoCount], QStringList *messages,
                              QVector<int> *failedIsos = nullptr);

    // The levels of every ISO index that Save writes, in the 16-bit scale: a missing level
    // takes the nearest level below it in the same channel, or the first one above when
    // none is below; a channel without levels takes currentLevels[c].
    static void fillSaveLevels(const int table[kChannels][kIsoCount], const int currentLevels[kChannels],
                               int out[kChannels][kIsoCount]);
    // The arrays R, Gr, Gb, B of the IQ file: fillSaveLevels, each level * 0.0625 (in
    // double, rounded to float; exact for every level of the 12-bit scale in sixteenths).
    static void fillSaveArrays(const int table[kChannels][kIsoCount], const int currentLevels[kChannels],
                               float out[kChannels][kIsoCount]);

    // The levels Save writes for a record: fillSaveLevels over the record's own levels
    // only. False (out untouched) when a channel has no level left (every one cleared by
    // hand, or never typed).
    static bool runSaveLevels(const BlcRunRecord &record, int out[kChannels][kIsoCount]);
    // The arrays Save writes for a run: runSaveLevels as the IQ file holds them.
    static bool runSaveArrays(const BlcRunRecord &record, float out[kChannels][kIsoCount]);
};

// The black-level page's levels, and so what its Save writes: the level of each channel
// at each ISO index, in the 16-bit scale, -1 where there is none (an ISO the run did not
// load or could not read, or nothing typed). A good run makes one; a level typed on the
// page makes a new record, with the typed level in place of the one at that ISO (with no
// run, a record of typed levels only). Every page uses its ISO-50 levels, and Save writes
// it, exactly when runSaveLevels gives levels.
struct BlcRunRecord
{
    int levels[BlcCalibration::kChannels][BlcCalibration::kIsoCount];

    // A record without any level yet.
    static BlcRunRecord empty();
};
