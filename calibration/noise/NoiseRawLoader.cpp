/*
 * Loads the frames of a noise calibration page from a chosen folder and builds the tagged log that
 * comes back with them. load reads ISO sub-folders through loadSubFolders when the folder holds no
 * raw file, and otherwise reads the folder itself through loadFlat. The sensor mode is then taken
 * from all loaded frames by takeSensorMode, and a refusal there leaves nothing loaded. In the flat
 * layout renames are only planned while the ISOs are read, and applyRenamePlan runs once, after
 * the sensor mode was accepted.
 */
#include "NoiseRawLoader.h"

#include "RawNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// An ISO is loaded only with exactly this many frames; three or five are skipped like none.
constexpr int kFilesPerIso = 4;

QStringList filesMatching(const QDir &folder, const QString &filter)
{
    // Files only, sorted by name without regard to case, so frames and rows come out in one order
    // for the same folder.
    return folder.entryList({filter}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

// The gain of a captured raw's base name, read from its end (parseCapturedRawName). A
// name that cannot be read so still gets the gain of its last "<number>x" field, so that a
// load that would rename it among its ISO's frames says which name it cannot rename.
bool capturedGain(const QString &baseName, float *gain)
{
    CapturedRawName fields;
    if (parseCapturedRawName(baseName, &fields)) {
        *gain = fields.gain;
        return true;
    }
    // Sections are scanned from the last back to the second, so the first is never read as a gain;
    // for "a_b_1.5x_c" the scan passes "c" and stops at "1.5x", giving 1.5. A field whose number
    // is not finite is passed over.
    const QStringList sections = baseName.split(QLatin1Char('_'));
    for (int i = sections.size() - 1; i > 0; --i) {
        const QString &field = sections.at(i);
        if (!field.endsWith(QLatin1Char('x')))
            continue;
        bool ok = false;
        const float value = field.chopped(1).toFloat(&ok);
        if (ok && std::isfinite(value)) {
            *gain = value;
            return true;
        }
    }
    return false;
}

} // namespace

NoiseRawLoader::NoiseRawLoader(Page page)
    : mPage(page), mTag(page == BayerNr ? QStringLiteral("GIC & Bayer NR") : QStringLiteral("YNR & MFNR"))
{
}

QString NoiseRawLoader::info(const QString &text) const
{
    return QStringLiteral("->INFO(") + mTag + QStringLiteral("): ") + text;
}

QString NoiseRawLoader::error(const QString &text) const
{
    return QStringLiteral("->ERROR(") + mTag + QStringLiteral("): ") + text;
}

void NoiseRawLoader::standardGains(const AwbV21CalibPara *awb, const QString &light, float gains[4])
{
    std::fill(gains, gains + 4, 1.0f);
    if (!awb)
        return;
    const QByteArray wanted = light.toLatin1();
    const int count = std::min<int>(awb->lightNum, AwbLimits::kLights);
    for (int i = 0; i < count; ++i) {
        const AwbLightSource &source = awb->lightSources[i];
        // A name fills up to kNameSize bytes and may lack its terminator; strnlen stops at either.
        // The first source whose name matches wins.
        const QByteArray name(source.name, int(strnlen(source.name, AwbLimits::kNameSize)));
        if (name == wanted) {
            std::copy(source.standardGainValue, source.standardGainValue + 4, gains);
            return;
        }
    }
}

NoiseRawLoadResult NoiseRawLoader::load(const NoiseRawLoadRequest &request) const
{
    NoiseRawLoadResult result;
    const QDir folder(request.folder);
    const QStringList subFolders = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const QStringList raws = filesMatching(folder, QStringLiteral("*.raw"));
    bool refused = false;
    if (raws.isEmpty()) {
        if (subFolders.isEmpty()) {
            result.log << error(QStringLiteral("File path is abnormal!"));
            return result;
        }
        loadSubFolders(request, subFolders, result);
        // On a refusal a fresh result carries only the log, so no ISO, file or row of the
        // sub-folders survives.
        if (!result.isoList.isEmpty() && !takeSensorMode(result.rawFiles, false, result)) {
            NoiseRawLoadResult nothing; // frames of every kind load nothing
            nothing.log = result.log;
            return nothing;
        }
    } else {
        // loadFlat sets isoList only on success, so a refusal always reaches the empty case below
        // with its reason already logged.
        refused = !loadFlat(request, result);
    }
    if (result.isoList.isEmpty()) {
        // nothing loaded: the page's mode stays as it was, and one line says why
        result.sensorMode.reset();
        // A refused flat load has logged its own reason, so the generic line is added only when
        // the search simply found no ISO.
        if (!refused)
            result.log << error(QStringLiteral("No ISO was loaded: no standard ISO has exactly %1 raw files.")
                                    .arg(kFilesPerIso));
        return result;
    }
    result.finished = true;
    result.log << info(QStringLiteral("Raw Image loaded successfully."));
    return result;
}

bool NoiseRawLoader::takeSensorMode(const QMap<int, QStringList> &files, bool captured,
                                    NoiseRawLoadResult &result) const
{
    // The frames of all ISOs go to sensorModeOfFrames together, in ascending ISO order, so one
    // mode covers the whole load.
    QStringList frames;
    for (const QStringList &paths : files)
        frames += paths;
    const int mode = sensorModeOfFrames(frames);
    if (mode < 0) {
        // The luma page with captured names gets the line asking for a mode in the name; every
        // other case gets the page's generic line.
        if (mPage == Ynr && captured)
            result.log << error(QStringLiteral("The raw file name must contains lcg/hcg/normal."));
        else
            result.log << QStringLiteral("->ERROR(") + mTag + QStringLiteral(") : File is abnormaly!");
        return false;
    }
    result.sensorMode = mode;
    return true;
}

void NoiseRawLoader::loadSubFolders(const NoiseRawLoadRequest &request, const QStringList &subFolders,
                                    NoiseRawLoadResult &result) const
{
    QVector<int> isos;
    for (const QString &name : subFolders)
        isos.append(name.toInt()); // a name that is no number reads as 0
    // Sorting and dropping duplicates keep isoList ascending and let "100" and "0100", which read
    // as one number, count once.
    std::sort(isos.begin(), isos.end());
    isos.erase(std::unique(isos.begin(), isos.end()), isos.end());
    const QDir folder(request.folder);
    for (int iso : qAsConst(isos)) {
        // Each skip in this loop logs an info line, not an error, and the search goes on with the
        // next folder.
        if (!request.standardIsos.contains(iso)) {
            result.log << info(QStringLiteral("The %1 folder is not a standard ISO!").arg(iso));
            continue;
        }
        const QDir isoFolder(folder.filePath(QString::number(iso)));
        const QStringList names = filesMatching(isoFolder, QStringLiteral("*.raw"));
        if (names.isEmpty()) {
            result.log << info(QStringLiteral("The %1 folder empty!").arg(iso));
            continue;
        }
        if (names.size() != kFilesPerIso) {
            const QString in = mPage == BayerNr ? QStringLiteral("int") : QStringLiteral("in");
            result.log << info(QStringLiteral("The number of raw files %1 the %2 folder does not match!").arg(in).arg(iso));
            continue;
        }
        QStringList paths;
        for (const QString &name : names) {
            result.rows.append({QString::number(iso), fileBaseName(name)});
            paths << isoFolder.absoluteFilePath(name);
        }
        result.isoList.append(iso);
        result.rawFiles.insert(iso, paths);
    }
}

bool NoiseRawLoader::loadFlat(const NoiseRawLoadRequest &request, NoiseRawLoadResult &result) const
{
    const QDir folder(request.folder);
    const QString folderPath = folder.absolutePath();
    // Captured names are known by their "derad_" prefix alone; one whose gain cannot be read is
    // still kept out of the normalised search, belongs to no ISO and is listed among the kept
    // names.
    const QStringList capturedNames = filesMatching(folder, QStringLiteral("derad_*.raw"));
    const QSet<QString> captured(capturedNames.begin(), capturedNames.end());
    QVector<std::pair<QString, float>> capturedGains; // in the order of capturedNames
    for (const QString &name : capturedNames) {
        float gain = 0;
        if (capturedGain(fileBaseName(name), &gain))
            capturedGains.append({name, gain});
    }
    QSet<QString> atStandardIso; // captured frames whose gain is a standard ISO's
    // Captured names are planned for every ISO first and renamed only when the whole plan
    // can be carried out: a load either renames all of its files or none.
    QVector<RenameStep> plan;
    QVector<int> isos;
    QMap<int, QStringList> files;
    QVector<NoiseRawRow> rows;
    for (int iso : request.standardIsos) {
        // The gain is compared exactly as a float: ISO 400 gives 8.0, which a captured gain read
        // as 8 matches and one read as 7.99 does not.
        const float isoGain = float(double(iso) / 50.0);
        QStringList capturedAtIso;
        for (const auto &nameAndGain : qAsConst(capturedGains))
            if (nameAndGain.second == isoGain)
                capturedAtIso << nameAndGain.first;
        // Captured frames count as at a standard ISO once their gain matches, even when their ISO
        // has not four of them, so they never appear in the kept line.
        atStandardIso.unite(QSet<QString>(capturedAtIso.begin(), capturedAtIso.end()));
        const bool renaming = capturedAtIso.size() == kFilesPerIso;
        QStringList names = capturedAtIso;
        // Without exactly four captured frames the ISO falls back to normalised names; for pattern
        // 0 and ISO 100 the filter is "*_0_100_*.raw", with captured files left out.
        if (!renaming) {
            names.clear();
            for (const QString &name :
                 filesMatching(folder, QString::asprintf("*_%d_%d_*.raw", request.bayerPattern, iso)))
                if (!captured.contains(name))
                    names << name;
            if (names.size() != kFilesPerIso)
                continue;
        }
        QStringList targets;
        if (!renaming) {
            targets = names;
        } else {
            for (const QString &name : names) {
                const QString base = fileBaseName(name);
                CapturedRawName fields;
                float gains[4];
                standardGains(request.awb, parseCapturedRawName(base, &fields) ? fields.light : QString(), gains);
                const QString target = makeNormalizedRawName(base, request.bayerPattern, gains);
                // An empty target stops the load before applyRenamePlan runs, so renames of
                // earlier ISOs were only planned and no file has moved.
                if (target.isEmpty()) {
                    result.log << error(QStringLiteral("Can not rename %1: it is not a captured raw file name. "
                                                       "No file was renamed.")
                                            .arg(name));
                    return false;
                }
                targets << target;
            }
            // Frames that differ only in their capture time would share one name: each
            // keeps its place among the ISO's frames in its name.
            if (QSet<QString>(targets.begin(), targets.end()).size() != targets.size())
                for (int i = 0; i < targets.size(); ++i)
                    targets[i] = indexedRawName(targets.at(i), i + 1);
        }
        // Paths point at the target names, so for a renaming ISO they name files that exist only
        // once the plan is applied.
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            const QString to = folderPath + QLatin1Char('/') + targets.at(i);
            if (renaming)
                plan.append({folderPath + QLatin1Char('/') + names.at(i), to});
            rows.append({QString::number(iso), fileBaseName(targets.at(i))});
            paths << to;
        }
        isos.append(iso);
        files.insert(iso, paths);
    }
    // The frames' mode is known before any file is renamed: frames of every kind are
    // refused with every name as it was.
    if (!isos.isEmpty() && !takeSensorMode(files, !captured.isEmpty(), result))
        return false;
    // A non-empty reason fails the load; since isoList stays empty, load then clears the sensor
    // mode taken above.
    const QString why = applyRenamePlan(plan);
    if (!why.isEmpty()) {
        result.log << error(why);
        return false;
    }
    QStringList kept;
    for (const QString &name : capturedNames)
        if (!atStandardIso.contains(name))
            kept << name;
    if (!kept.isEmpty())
        result.log << info(QStringLiteral("The gain of these raw files is not a standard ISO, they are left as they "
                                          "are: %1.")
                               .arg(kept.join(QStringLiteral(", "))));
    result.isoList = isos;
    result.rawFiles = files;
    result.rows = rows;
    return true;
}
