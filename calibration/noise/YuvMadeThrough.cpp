#include "YuvMadeThrough.h"

#include <QStringList>

namespace {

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

QString yuvMadeThroughChange(const YuvMadeThrough &then, const YuvMadeThrough &now)
{
    QStringList parts;
    if (then.blackLevels != now.blackLevels)
        parts << QStringLiteral("black levels %1, now %2").arg(blackLevelsText(then), blackLevelsText(now));
    if (then.awbGains != now.awbGains) {
        QVector<YuvMadeThrough::LightGains> before = lightsNotIn(then.awbGains, now.awbGains);
        QVector<YuvMadeThrough::LightGains> after = lightsNotIn(now.awbGains, then.awbGains);
        if (before.isEmpty() && after.isEmpty()) {
            // the same lights in another order: the order is what changed
            before = then.awbGains;
            after = now.awbGains;
        }
        parts << QStringLiteral("AWB gains %1, now %2").arg(lightGainsText(before), lightGainsText(after));
    }
    return parts.join(QStringLiteral("; "));
}
