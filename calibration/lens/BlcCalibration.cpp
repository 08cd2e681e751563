/*
 * Loads dark raws for black-level calibration from one of two folder layouts, averages each Bayer
 * channel per ISO, and turns the per-ISO table into the arrays that are saved. loadFolder yields
 * the ISO list and per-ISO paths that computeLevels reads. computeLevels writes 16-bit-scale
 * levels into a channel by ISO-index table, with -1 where an ISO could not be measured.
 * fillSaveLevels and runSaveLevels fill those gaps from other ISOs of the same channel, and the
 * Arrays variants divide by 16 for the IQ file's 12-bit scale. BlcRunRecord::empty starts a record
 * whose levels are all -1, the marker the save functions test for.
 */
#include "BlcCalibration.h"

#include "CalibFrame.h"
#include "RawInput.h"
#include "RawNames.h"

#include <QDir>

#include <algorithm>
#include <vector>

namespace {

// Largest ISO a sub-folder name is read as; longer numbers are no ISO of any list.
constexpr qint64 kMaxFolderIso = 1000000000;

// The ISO a sub-folder's name gives: its decimal digits ("050" is 50), or -1 when the
// name is not a number.
int isoOfFolderName(const QString &name)
{
    // An empty name would otherwise parse as 0, so it is refused like any other non-number.
    if (name.isEmpty())
        return -1;
    qint64 value = 0;
    for (const QChar ch : name) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
        // Checking after each digit keeps value far inside qint64 and makes the final int cast
        // lossless; "9999999999" stops at its tenth digit.
        value = value * 10 + (ch.unicode() - '0');
        if (value > kMaxFolderIso)
            return -1;
    }
    return int(value);
}

} // namespace

BlcLoadResult BlcCalibration::loadFolder(const QString &folder)
{
    BlcLoadResult result;
    const QDir dir(folder);
    // Sub-folders come unsorted; their order is fixed later by sorting names and then ISOs.
    const QStringList subFolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QStringList raws = dir.entryList(QStringList{QStringLiteral("*.raw")}, QDir::Files, QDir::Name);

    // Any *.raw in the folder itself selects file mode; otherwise folder mode needs at least one
    // sub-folder.
    if (raws.isEmpty()) {
        if (subFolders.isEmpty()) {
            result.messages << QStringLiteral("->ERROR(BLC): File path is abnormal!");
            return result;
        }
        // ISO -> the names of its sub-folders. A name that is no ISO of the list is left
        // out, named.
        QMap<int, QStringList> folderNames;
        QVector<QPair<int, QString>> entries; // ISO, sub-folder read for it
        QStringList noIso;
        for (const QString &name : subFolders) {
            const int iso = isoOfFolderName(name);
            if (iso < 0 || isoIndexOf(iso) < 0) {
                noIso << name;
                continue;
            }
            // Only the first sub-folder seen for an ISO enters entries; a second one only grows
            // folderNames and so raises the duplicate error below, so no ambiguous ISO is ever
            // loaded.
            if (!folderNames.contains(iso))
                entries.append({iso, name});
            folderNames[iso] << name;
        }
        noIso.sort();
        QStringList leftOut; // one line per sub-folder that is no ISO, logged with the load
        for (const QString &name : qAsConst(noIso))
            leftOut << QStringLiteral("->INFO(BLC): The sub-folder %1 names no ISO of the list (50 ... 204800): "
                                      "left out.")
                           .arg(name);
        // Names are sorted so the message is stable: for "100" and "0100" it reads "0100 and 100
        // name one ISO, 100".
        for (auto it = folderNames.cbegin(); it != folderNames.cend(); ++it) {
            if (it.value().size() < 2)
                continue;
            QStringList names = it.value();
            names.sort();
            const QString last = names.takeLast();
            result.messages
                << QStringLiteral("->ERROR(BLC): The sub-folders %1 and %2 name one ISO, %3: keep one of them.")
                       .arg(names.join(QStringLiteral(", ")), last)
                       .arg(it.key());
        }
        // A duplicate error returns with ok false before any left-out line is logged.
        if (!result.messages.isEmpty())
            return result;
        // messages is empty here, so the left-out lines become the first log lines.
        result.messages = leftOut;
        // Sorting by ISO makes isoList, isoFiles and rows ascend: folders "400", "050", "100" load
        // as 50, 100, 400.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const QPair<int, QString> &a, const QPair<int, QString> &b) { return a.first < b.first; });
        for (const auto &entry : qAsConst(entries)) {
            const int iso = entry.first;
            QStringList names;
            QStringList paths;
            listMatchingFiles(QDir(dir.filePath(entry.second)), QStringList{QStringLiteral("*.raw")}, paths, names);
            // An ISO sub-folder without raws is logged and skipped; it fails the load only if no
            // ISO is left.
            if (paths.isEmpty()) {
                result.messages << QString::asprintf("->INFO(BLC): The %d folder empty!", iso);
                continue;
            }
            for (const QString &name : names)
                result.rows.append({QString::number(iso), fileBaseName(name)});
            result.isoFiles[iso] = paths;
            result.isoList << iso;
        }
        if (result.isoList.isEmpty()) {
            result.messages
                << QStringLiteral("->ERROR(BLC): No ISO was loaded: no ISO sub-folder holds a raw file (*.raw).");
            return result;
        }
    } else {
        // File mode also needs at least one file starting with "derad_"; a folder of other raws
        // only is refused here.
        if (dir.entryList(QStringList{QStringLiteral("derad_*")}, QDir::Files).isEmpty()) {
            result.messages << QStringLiteral("->ERROR(BLC): File path is abnormaly!");
            return result;
        }
        // Each frame's ISO comes from the gain of its own name, read from the name's end
        // (parseCapturedRawName): a sensor name that looks like a gain field never decides it.
        QVector<QPair<QString, float>> frames; // file name, gain; in name order
        // A raw whose name parseCapturedRawName rejects is dropped without a message.
        for (const QString &name : raws) {
            CapturedRawName fields;
            if (parseCapturedRawName(fileBaseName(name), &fields))
                frames.append({name, fields.gain});
        }
        // Looping over the ISO list outside keeps isoList in list order and groups rows by ISO,
        // files in name order within each.
        for (int iso : calibIsoList()) {
            // Gains are compared with exact float equality: ISO 100 takes frames whose parsed gain
            // is exactly 2.0; a frame of gain 2.5 matches no ISO and is not loaded.
            const float isoGain = float(double(iso) / 50.0);
            QStringList paths;
            for (const auto &frame : qAsConst(frames)) {
                if (frame.second != isoGain)
                    continue;
                result.rows.append({QString::number(iso), fileBaseName(frame.first)});
                paths << folder + QLatin1Char('/') + frame.first;
            }
            if (paths.isEmpty())
                continue;
            result.isoList << iso;
            result.isoFiles[iso] = paths;
        }
        if (result.isoList.isEmpty()) {
            result.messages << QStringLiteral("->ERROR(BLC): No ISO was loaded: no raw file of a captured name "
                                              "(derad_..._<gain>x_...) has the gain of an ISO of the list, ISO / 50 "
                                              "(1.0x for ISO 50 up to 4096.0x for ISO 204800).");
            return result;
        }
    }
    // ok is set only here, after at least one ISO got files in either mode.
    result.ok = true;
    result.messages << QStringLiteral("->INFO(BLC): Raw Image loaded successfully.");
    return result;
}

void BlcCalibration::computeLevels(const QVector<int> &isoList, const QMap<int, QStringList> &isoFiles,
                                   const RawOptions &options, int table[kChannels][kIsoCount], QStringList *messages,
                                   QVector<int> *failedIsos)
{
    const int width = options.width;
    const int height = options.height;
    // Bad dimensions fail every ISO at once, without a message and with table untouched;
    // failedIsos is overwritten here, not appended to.
    if (width < 1 || height < 1 || width > RawInput::kMaxSide || height > RawInput::kMaxSide) {
        if (failedIsos)
            *failedIsos = isoList;
        return;
    }
    // One buffer of width x height samples is reused for every file; each file's size is checked
    // against the expected byte count before it is read.
    const qint64 rawBytes = rawFileBytes(width, height);
    std::vector<uint16_t> buffer(size_t(width) * size_t(height));
    for (int iso : isoList) {
        const int index = isoIndexOf(iso);
        if (index < 0) {
            if (messages)
                *messages << QStringLiteral("->ERROR: iso(%1) does not exist.").arg(iso);
            if (failedIsos)
                failedIsos->append(iso);
            continue;
        }
        double sums[kChannels] = {0.0, 0.0, 0.0, 0.0};
        int64_t counts[kChannels] = {0, 0, 0, 0}; // samples of each channel over the files read
        int64_t filesRead = 0;
        bool failed = false;
        // An ISO absent from isoFiles yields an empty list, so filesRead stays 0 and it fails
        // below.
        for (const QString &path : isoFiles.value(iso)) {
            const QString refusal = rawFileSizeRefusal(path, rawBytes);
            if (!refusal.isEmpty()) {
                if (messages)
                    *messages << QStringLiteral("->ERROR(BLC): ") + refusal;
                failed = true;
                // A refused file marks the ISO failed, yet the remaining files are still checked
                // so each bad one gets its own message.
                continue;
            }
            if (!readRawFile(path, buffer.data(), width, height, options.bitDepth)) {
                if (messages)
                    *messages << QStringLiteral("->ERROR(BLC): ") + path + QStringLiteral(" read failure.");
                failed = true;
                continue;
            }
            ++filesRead;
            for (int y = 0; y < height; ++y) {
                const uint16_t *row = buffer.data() + size_t(y) * size_t(width);
                uint64_t even = 0;
                uint64_t odd = 0;
                int x = 0;
                // Even columns go to one channel of this row's Bayer pair, odd columns to the
                // other. For width 5 the loop stops at x 4, which is added to the even sum.
                for (; x + 1 < width; x += 2) {
                    even += row[x];
                    odd += row[x + 1];
                }
                if (x < width)
                    even += row[x];
                sums[bayerChannelIndex(options.bayerPattern, y, 0)] += double(even);
                sums[bayerChannelIndex(options.bayerPattern, y, 1)] += double(odd);
                // an odd width gives the channel of the even columns one sample more
                counts[bayerChannelIndex(options.bayerPattern, y, 0)] += (width + 1) / 2;
                counts[bayerChannelIndex(options.bayerPattern, y, 1)] += width / 2;
            }
        }
        // An ISO with a file that was refused or unreadable gets no level.
        failed = failed || filesRead == 0;
        if (failed && failedIsos)
            failedIsos->append(iso);
        // Each channel's mean over its own samples; a channel without any (a dark one
        // sample wide or high) gets 0.
        for (int c = 0; c < kChannels; ++c)
            table[c][index] = failed ? -1 : counts[c] == 0 ? 0 : int(sums[c] / double(counts[c]) + 0.5);
    }
}

void BlcCalibration::fillSaveLevels(const int table[kChannels][kIsoCount], const int currentLevels[kChannels],
                                    int out[kChannels][kIsoCount])
{
    for (int c = 0; c < kChannels; ++c) {
        // first is the lowest ISO index that has a level in this channel.
        int first = -1;
        for (int i = 0; i < kIsoCount && first < 0; ++i)
            if (table[c][i] != -1)
                first = i;
        // Starting from the first level makes gaps below it take that level: [-1, 2566, -1, 2600,
        // -1 ...] becomes [2566, 2566, 2566, 2600, 2600 ...]; a channel of only -1 gets
        // currentLevels[c] everywhere.
        int level = first < 0 ? currentLevels[c] : table[c][first];
        for (int i = 0; i < kIsoCount; ++i) {
            if (table[c][i] != -1)
                level = table[c][i];
            out[c][i] = level;
        }
    }
}

void BlcCalibration::fillSaveArrays(const int table[kChannels][kIsoCount], const int currentLevels[kChannels],
                                    float out[kChannels][kIsoCount])
{
    int levels[kChannels][kIsoCount];
    fillSaveLevels(table, currentLevels, levels);
    // Multiplying by 0.0625 divides by 16 into the 12-bit scale: 2566 becomes 160.375.
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kIsoCount; ++i)
            out[c][i] = float(double(levels[c][i]) * 0.0625);
}

bool BlcCalibration::runSaveLevels(const BlcRunRecord &record, int out[kChannels][kIsoCount])
{
    // The refusal comes before anything is written, so out stays as given when any channel is all
    // -1.
    for (const auto &channel : record.levels)
        if (std::all_of(std::begin(channel), std::end(channel), [](int level) { return level == -1; }))
            return false;
    // Every channel has a level of its own, so the fallback is never read.
    const int unused[kChannels] = {-1, -1, -1, -1};
    fillSaveLevels(record.levels, unused, out);
    return true;
}

bool BlcCalibration::runSaveArrays(const BlcRunRecord &record, float out[kChannels][kIsoCount])
{
    int levels[kChannels][kIsoCount];
    if (!runSaveLevels(record, levels))
        return false;
    // The same 1/16 scaling as fillSaveArrays.
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kIsoCount; ++i)
            out[c][i] = float(double(levels[c][i]) * 0.0625);
    return true;
}

BlcRunRecord BlcRunRecord::empty()
{
    BlcRunRecord record;
    // With every level -1, runSaveLevels refuses this record until each channel has at least one
    // level.
    for (auto &channel : record.levels)
        std::fill(std::begin(channel), std::end(channel), -1);
    return record;
}
