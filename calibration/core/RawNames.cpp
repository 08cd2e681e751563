/*
 * Parses and builds the underscore-separated names of captured raw frames and renames files to
 * normalized names. parseCapturedRawName reads a name that starts with "derad" from its end, so
 * the sensor part may itself contain underscores; the light, gain-mode and sensor-mode helpers use
 * it and fall back to the leading fields of other names. makeNormalizedRawName turns a parsed
 * name, a pattern and gains into the target name, and renameToNormalizedName applies it to one
 * file. checkRenamePlan and applyRenamePlan validate a list of renames, perform them without
 * replacing files and undo the earlier ones when a step fails.
 */
#include "RawNames.h"

#include "CFormat.h"
#include "NoReplaceRename.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <limits>

namespace {

// "derad", at least one sensor field, and the ten fields from the light to the time.
constexpr int kMinCapturedFields = 12;
// Counted from the end of a captured name: the last field is 1.
constexpr int kLightFromEnd = 10;

// "%.0f": halfway values round away from zero.
QString roundedText(double value)
{
    return qcformat("%.0f", value);
}

// The float of text without its last character, which must be suffix.
bool numberWithSuffix(const QString &text, QChar suffix, float *out)
{
    // For suffix 'x', "2.5x" gives 2.5; "x" alone, "abcx" or "infx" fail, the last because only
    // finite values pass.
    if (!text.endsWith(suffix))
        return false;
    bool ok = false;
    const float v = text.chopped(1).toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    // out is written only on success.
    return true;
}

} // namespace

QString fileBaseName(const QString &path)
{
    // Keeps the text after the last '/' and drops the last extension: "a/b.c.raw" gives "b.c"; a
    // name without a dot stays whole.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

bool parseCapturedRawName(const QString &baseName, CapturedRawName *out)
{
    const QStringList s = baseName.split(QLatin1Char('_'));
    const int n = s.size();
    // Needs at least 12 fields and a first field of "derad" in any case.
    if (n < kMinCapturedFields || s.first().compare(QLatin1String("derad"), Qt::CaseInsensitive) != 0)
        return false;
    // fromEnd(1) is the last field, fromEnd(10) the light.
    const auto fromEnd = [&s, n](int k) { return s.at(n - k); };
    CapturedRawName name;
    // Gain must end in 'x' and exposure in 's', both finite numbers, or the name is refused.
    if (!numberWithSuffix(fromEnd(6), QLatin1Char('x'), &name.gain)
        || !numberWithSuffix(fromEnd(5), QLatin1Char('s'), &name.exposure))
        return false;
    // The sensor is every field between "derad" and the light, rejoined: with 13 fields it is
    // fields 1 and 2 joined by '_'.
    name.sensor = s.mid(1, n - 1 - kLightFromEnd).join(QLatin1Char('_'));
    name.light = fromEnd(kLightFromEnd);
    name.width = fromEnd(9);
    name.height = fromEnd(8);
    // Keeps what precedes the first 'b': "12bit" gives "12"; a field without 'b' stays whole.
    name.bits = fromEnd(7).section(QLatin1Char('b'), 0, 0);
    name.gainMode = fromEnd(4);
    name.lightLevel = fromEnd(3);
    name.kind = fromEnd(2);
    name.time = fromEnd(1);
    // out may be null to test a name only; it is written only after every check has passed.
    if (out)
        *out = name;
    return true;
}

QString lightNameFromFileName(const QString &baseName)
{
    CapturedRawName captured;
    if (parseCapturedRawName(baseName, &captured))
        return captured.light.toUpper();
    // For names that do not parse: the third field of a "derad" name, else the first field; either
    // may be empty.
    if (baseName.startsWith(QLatin1String("derad"), Qt::CaseInsensitive))
        return baseName.section(QLatin1Char('_'), 2, 2).toUpper();
    return baseName.section(QLatin1Char('_'), 0, 0).toUpper();
}

QStringList secondRawsOfALight(const QStringList &held, const QStringList &added)
{
    QStringList raws = held;
    QStringList lights;
    for (const QString &raw : held)
        lights.append(lightNameFromFileName(raw));
    QStringList twice;
    for (const QString &raw : added) {
        const QString light = lightNameFromFileName(raw);
        // An empty light never matches. indexOf finds the first earlier frame with that light,
        // held or added, since raws and lights grow in step; repeats among held alone are not
        // reported.
        const int earlier = light.isEmpty() ? -1 : int(lights.indexOf(light));
        if (earlier >= 0)
            twice.append(QStringLiteral("%1 and %2 both give the light %3").arg(raws.at(earlier), raw, light));
        raws.append(raw);
        lights.append(light);
    }
    return twice;
}

QString gainModeOfRawName(const QString &fileName)
{
    static const QStringList kModes = {QStringLiteral("lcg"), QStringLiteral("hcg"), QStringLiteral("normal")};
    const QString base = fileBaseName(fileName);
    CapturedRawName captured;
    if (parseCapturedRawName(base, &captured)) {
        const QString mode = captured.gainMode.toLower();
        // A mode outside lcg, hcg and normal gives empty.
        return kModes.contains(mode) ? mode : QString();
    }
    // A captured name that cannot be read from its end has no field known to be its mode.
    if (base.startsWith(QLatin1String("derad"), Qt::CaseInsensitive))
        return QString();
    // For other names the mode is the end of the first field, e.g. "d65hcg_..." gives "hcg"; a
    // name without '_' or with a leading '_' gives empty.
    const int sep = base.indexOf(QLatin1Char('_'));
    if (sep <= 0)
        return QString();
    const QString first = base.left(sep).toLower();
    for (const QString &mode : kModes)
        if (first.endsWith(mode))
            return mode;
    return QString();
}

int sensorModeOfFrames(const QStringList &fileNames)
{
    bool normal = false;
    bool lcg = false;
    bool hcg = false;
    // Starts false for an empty list, so no frames give 0.
    bool allHcg = !fileNames.isEmpty();
    for (const QString &name : fileNames) {
        const QString mode = gainModeOfRawName(name);
        normal = normal || mode == QLatin1String("normal");
        lcg = lcg || mode == QLatin1String("lcg");
        hcg = hcg || mode == QLatin1String("hcg");
        allHcg = allHcg && mode == QLatin1String("hcg");
    }
    // -1 only when normal, lcg and hcg all occur; 1 when every frame is hcg; any other mix,
    // including frames of unknown mode, gives 0.
    if (normal && lcg && hcg)
        return -1;
    return allHcg ? 1 : 0;
}

QString sensorModeName(int sensorMode)
{
    // Any value but 1, -1 included, names "lcg".
    return sensorMode == 1 ? QStringLiteral("hcg") : QStringLiteral("lcg");
}

int detectSensorMode(const QDir &folder)
{
    // Only regular files matching *.raw directly in the folder, sorted by name.
    return sensorModeOfFrames(
        folder.entryList({QStringLiteral("*.raw")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name));
}

QString makeNormalizedRawName(const QString &baseName, int bayerPattern, const float gains[4])
{
    CapturedRawName c;
    if (!gains || !parseCapturedRawName(baseName, &c))
        return QString();
    // Exposure in whole milliseconds: 0.0333 s gives 33.
    const float ms = std::round(c.exposure * 1000.0f);
    // The negated test also rejects NaN; the bound keeps int(ms) in range.
    if (!(std::fabs(ms) <= float(std::numeric_limits<int>::max() / 2)))
        return QString();
    const QLatin1Char sep('_');
    // Gain and 'x' are joined to light level, kind and gain mode without separators, then come
    // width, height, bits, pattern, gain x 50, milliseconds, gains[0] x 1024, gains[3] x 1024 and
    // two fixed 1024 fields; gain 2 and gains[0] 1.5 give a name starting "2x", a gain field 100
    // and 1536.
    return roundedText(c.gain) + QLatin1Char('x') + c.lightLevel + c.kind + c.gainMode + sep + c.width + sep + c.height
           + sep + c.bits + sep + QString::number(bayerPattern) + sep + roundedText(c.gain * 50.0f) + sep
           + QString::number(int(ms)) + sep + roundedText(gains[0] * 1024.0f) + sep + roundedText(gains[3] * 1024.0f)
           + QLatin1String("_1024_1024.raw");
}

QString indexedRawName(const QString &normalizedName, int frameIndex)
{
    const int sep = normalizedName.indexOf(QLatin1Char('_'));
    if (sep <= 0)
        return QString();
    // Inserts "_f<index>" after the first field: "2xabc_4000_..." with index 3 gives
    // "2xabc_f3_4000_..."; no '_' or a leading one gives empty.
    return normalizedName.left(sep) + QStringLiteral("_f") + QString::number(frameIndex) + normalizedName.mid(sep);
}

QString checkRenamePlan(const QVector<RenameStep> &plan)
{
    QHash<QString, QString> sourceOf; // target -> the source that goes there
    for (const RenameStep &step : plan) {
        const QFileInfo source(step.from);
        const QFileInfo target(step.to);
        // Steps are checked in order and the first problem is returned; targets are compared as
        // absolute paths, so two spellings of one target collide.
        if (!source.isFile())
            return QStringLiteral("Can not rename %1: no such file.").arg(source.fileName());
        const QString to = target.absoluteFilePath();
        const auto other = sourceOf.constFind(to);
        if (other != sourceOf.constEnd())
            return QStringLiteral("Can not rename %1 and %2 to the one name %3.")
                .arg(QFileInfo(*other).fileName(), source.fileName(), target.fileName());
        sourceOf.insert(to, source.absoluteFilePath());
        // A step onto its own name passes; any other target must not be occupied as pathOccupied
        // reports it.
        if (to != source.absoluteFilePath() && pathOccupied(to))
            return QStringLiteral("Can not rename %1 to %2: that file exists already.")
                .arg(source.fileName(), target.fileName());
    }
    return QString();
}

QString applyRenamePlan(const QVector<RenameStep> &plan, const NoReplaceCalls &calls)
{
    const QString unchanged = QStringLiteral(" No file was renamed.");
    // Nothing is renamed unless the whole plan passes the check.
    const QString why = checkRenamePlan(plan);
    if (!why.isEmpty())
        return why + unchanged;
    const auto sameFile = [](const RenameStep &step) {
        return QFileInfo(step.to).absoluteFilePath() == QFileInfo(step.from).absoluteFilePath();
    };
    for (int i = 0; i < plan.size(); ++i) {
        const RenameStep &step = plan.at(i);
        if (sameFile(step))
            continue;
        // Whatever appeared at the target since the check stays as it is.
        bool sourceLeft = false;
        // sourceLeft reports a file now at both its old and new names.
        const NoReplaceResult renamed = renameNoReplace(step.from, step.to, calls, &sourceLeft);
        if (renamed == NoReplaceResult::Done && !sourceLeft)
            continue;
        QStringList stuck;
        // A file that got its new name beside its old one loses the new one again.
        if (sourceLeft && calls.unlink(QFile::encodeName(step.to).constData()) != 0)
            stuck << QFileInfo(step.to).fileName();
        // Earlier steps are undone newest first, each moved back without replacing; any that
        // cannot return is listed by its current name.
        for (int j = i - 1; j >= 0; --j) {
            const RenameStep &done = plan.at(j);
            if (sameFile(done))
                continue;
            bool left = false;
            if (renameNoReplace(done.to, done.from, calls, &left) != NoReplaceResult::Done || left)
                stuck << QFileInfo(done.to).fileName();
        }
        const QString source = QFileInfo(step.from).fileName();
        const QString target = QFileInfo(step.to).fileName();
        const QString failed =
            renamed == NoReplaceResult::Taken
                ? QStringLiteral("Can not rename %1 to %2: that file exists already.").arg(source, target)
                : QStringLiteral("Can not rename %1 to %2!").arg(source, target);
        // " No file was renamed." is claimed only when every undo succeeded.
        if (stuck.isEmpty())
            return failed + unchanged;
        return failed + QStringLiteral(" These files could not get their names back: ") + stuck.join(QStringLiteral(", "))
               + QLatin1Char('.');
    }
    return QString();
}

QString applyRenamePlan(const QVector<RenameStep> &plan)
{
    // The same plan run with the system's file calls.
    return applyRenamePlan(plan, systemNoReplaceCalls());
}

bool renameToNormalizedName(const QString &path, int bayerPattern, const float gains[4], QString *newPath,
                            QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo source(path);
    if (!source.isFile())
        return fail(QStringLiteral("No such file: %1").arg(path));
    const QString name = makeNormalizedRawName(fileBaseName(path), bayerPattern, gains);
    if (name.isEmpty())
        return fail(QStringLiteral("Not a captured raw file name: %1").arg(source.fileName()));
    const QString target = source.absoluteDir().filePath(name);
    // newPath gets the target even when the rename then fails.
    if (newPath)
        *newPath = target;
    // A file that already has its normalized name counts as success without a rename.
    if (QFileInfo(target).absoluteFilePath() == source.absoluteFilePath())
        return true;
    switch (renameNoReplace(path, target)) {
    case NoReplaceResult::Done:
        return true;
    case NoReplaceResult::Taken:
        return fail(QStringLiteral("The file %1 exists already.").arg(target));
    case NoReplaceResult::Failed:
        break;
    }
    return fail(QStringLiteral("Failed to rename %1 to %2.").arg(path, target));
}

QString dialogStartDir(const QString &path)
{
    // An empty path starts the dialog in the current directory.
    return path.isEmpty() ? QStringLiteral(".") : path;
}

bool dirExists(const QString &path)
{
    // An empty path counts as missing rather than as the current directory.
    return !path.isEmpty() && QDir(path).exists();
}

bool stringListContains(const QString &text, const QStringList &list)
{
    // Exact, case-sensitive membership.
    return list.contains(text, Qt::CaseSensitive);
}
