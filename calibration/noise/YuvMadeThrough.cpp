#include "YuvMadeThrough.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

namespace {

const char *const kConfigFile = "config.dat";
const char *const kLensShadingFolder = "lsc2_param_table";
const char *const kLensShadingBlock = "LSC";
// A block of config.dat begins with a line of its title: title "NAME".
const QByteArray kTitleStart = QByteArrayLiteral("title \"");

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The title of the block whose first line begins at `at`, or empty when no block begins there.
QString titleAt(const QByteArray &text, int at)
{
    if (text.mid(at, kTitleStart.size()) != kTitleStart)
        return QString();
    const int from = at + kTitleStart.size();
    const int end = text.indexOf('"', from);
    const int lineEnd = text.indexOf('\n', from);
    if (end < 0 || (lineEnd >= 0 && end > lineEnd))
        return QString();
    return QString::fromLatin1(text.mid(from, end - from));
}

// config.dat's blocks, each from its title line to the next one; text before the first
// title is a part of its own.
QVector<YuvMadeThrough::ConfigPart> blocksOf(const QByteArray &text)
{
    QVector<YuvMadeThrough::ConfigPart> blocks;
    QString title;
    int start = 0;
    const auto close = [&](int end) {
        if (end > start || !title.isEmpty())
            blocks.append({title.isEmpty() ? QStringLiteral("the text before the first block of config.dat")
                                           : simulatorConfigBlockName(title),
                           digestOf(text.mid(start, end - start))});
    };
    for (int at = 0; at < text.size();) {
        const QString next = titleAt(text, at);
        if (!next.isEmpty()) {
            close(at);
            title = next;
            start = at;
        }
        const int lineEnd = text.indexOf('\n', at);
        if (lineEnd < 0)
            break;
        at = lineEnd + 1;
    }
    close(text.size());
    return blocks;
}

// The fewest decimals that read back as the same float: two different values never read
// the same.
QString floatText(float value)
{
    for (int decimals = 0; decimals <= 9; ++decimals) {
        const QString text = QString::number(double(value), 'f', decimals);
        bool ok = false;
        if (text.toFloat(&ok) == value && ok)
            return text;
    }
    return QString::number(double(value), 'g', 9);
}

QString gainsText(const YuvMadeThrough::LightGains &light)
{
    return light.name + QLatin1Char(' ') + floatText(light.red) + QLatin1Char('/') + floatText(light.blue);
}

// The lights of from that to does not hold as they are.
QVector<YuvMadeThrough::LightGains> lightsNotIn(const QVector<YuvMadeThrough::LightGains> &from,
                                                const QVector<YuvMadeThrough::LightGains> &to)
{
    QVector<YuvMadeThrough::LightGains> out;
    for (const YuvMadeThrough::LightGains &light : from)
        if (!to.contains(light))
            out << light;
    return out;
}

// The name of the first part in which then and now differ: one changed, or one that only
// one side holds; empty when they hold the same parts.
QString firstChangedPart(const QVector<YuvMadeThrough::ConfigPart> &then,
                         const QVector<YuvMadeThrough::ConfigPart> &now)
{
    QStringList nowNames;
    for (const YuvMadeThrough::ConfigPart &part : now)
        nowNames << part.name;
    for (int i = 0; i < std::max(then.size(), now.size()); ++i) {
        if (i >= then.size())
            return now.at(i).name; // added
        if (i >= now.size())
            return then.at(i).name; // gone
        if (then.at(i) == now.at(i))
            continue;
        if (then.at(i).name == now.at(i).name)
            return now.at(i).name; // changed
        // here one side holds a part the other lacks: the one added, or the one gone
        return nowNames.contains(then.at(i).name) ? now.at(i).name : then.at(i).name;
    }
    return QString();
}

} // namespace

QString blackLevelsText(const YuvMadeThrough &values)
{
    QStringList parts;
    for (float level : values.blackLevels)
        parts << floatText(level);
    return parts.join(QLatin1Char('/'));
}

QString lightGainsText(const QVector<YuvMadeThrough::LightGains> &lights)
{
    if (lights.isEmpty())
        return QStringLiteral("none");
    QStringList parts;
    for (const YuvMadeThrough::LightGains &light : lights)
        parts << gainsText(light);
    return parts.join(QStringLiteral(", "));
}

QString simulatorConfigBlockName(const QString &title)
{
    return QStringLiteral("the %1 block of config.dat").arg(title);
}

QVector<YuvMadeThrough::ConfigPart> simulatorConfigParts(const QMap<QString, QByteArray> &files)
{
    QVector<YuvMadeThrough::ConfigPart> parts = blocksOf(files.value(QLatin1String(kConfigFile)));
    // the other files are read through the LSC block: they follow it, in name order
    int at = parts.size();
    for (int i = 0; i < parts.size(); ++i)
        if (parts.at(i).name == simulatorConfigBlockName(QLatin1String(kLensShadingBlock)))
            at = i + 1;
    for (auto file = files.constBegin(); file != files.constEnd(); ++file) {
        if (file.key() == QLatin1String(kConfigFile))
            continue;
        const QString name = file.key().startsWith(QLatin1String(kLensShadingFolder) + QLatin1Char('/'))
                                 ? QStringLiteral("the lens-shading file %1").arg(file.key())
                                 : QStringLiteral("the file %1 beside config.dat").arg(file.key());
        parts.insert(at++, {name, digestOf(file.value())});
    }
    return parts;
}

QString yuvMadeThroughChange(const YuvMadeThrough &then, const YuvMadeThrough &now)
{
    QString levels;
    if (then.blackLevels != now.blackLevels)
        levels = QStringLiteral("black levels %1, now %2").arg(blackLevelsText(then), blackLevelsText(now));
    QString gains;
    if (then.awbGains != now.awbGains) {
        QVector<YuvMadeThrough::LightGains> before = lightsNotIn(then.awbGains, now.awbGains);
        QVector<YuvMadeThrough::LightGains> after = lightsNotIn(now.awbGains, then.awbGains);
        if (before.isEmpty() && after.isEmpty()) {
            // the same lights in another order: the order is what changed
            before = then.awbGains;
            after = now.awbGains;
        }
        gains = QStringLiteral("AWB gains %1, now %2").arg(lightGainsText(before), lightGainsText(after));
    }
    const QString part = firstChangedPart(then.configParts, now.configParts);
    if (!levels.isEmpty() && part == simulatorConfigBlockName(QStringLiteral("BLC")))
        return levels;
    if (!gains.isEmpty() && part == simulatorConfigBlockName(QStringLiteral("CCM")))
        return gains;
    if (!part.isEmpty())
        return part;
    QStringList parts;
    if (!levels.isEmpty())
        parts << levels;
    if (!gains.isEmpty())
        parts << gains;
    return parts.join(QStringLiteral("; "));
}
