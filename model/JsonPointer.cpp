/*
 * Builds and resolves RFC 6901 pointers for parameter paths: member names become escaped tokens
 * joined under a parent path, and resolve hands a whole pointer to cJSON_Utils.
 */
#include "JsonPointer.h"

#include "cJSON_Utils.h"

namespace JsonPointer {

QString escapeToken(const QString &name)
{
    if (!name.contains(QLatin1Char('~')) && !name.contains(QLatin1Char('/')))
        return name;
    QString out = name;
    // "~" goes first, so the "~1" written for a slash is not escaped again into "~01".
    out.replace(QLatin1Char('~'), QLatin1String("~0"));
    out.replace(QLatin1Char('/'), QLatin1String("~1"));
    return out;
}

QString unescapeToken(const QString &token)
{
    if (!token.contains(QLatin1Char('~')))
        return token;
    QString out = token;
    // "~1" goes first: "~01" must give "~1", not "/".
    out.replace(QLatin1String("~1"), QLatin1String("/"));
    out.replace(QLatin1String("~0"), QLatin1String("~"));
    return out;
}

QString child(const QString &parent, const QString &name)
{
    if (parent == QLatin1String("/"))
        return QLatin1Char('/') + escapeToken(name);
    return parent + QLatin1Char('/') + escapeToken(name);
}

QString item(const QString &parent, qint64 index)
{
    return child(parent, QString::number(index));
}

cJSON *resolve(cJSON *root, const QString &pointer)
{
    if (!root)
        return nullptr;
    // In RFC 6901, "/" names a member with an empty name; here it means root.
    if (pointer.isEmpty() || pointer == QLatin1String("/"))
        return root;
    const QByteArray bytes = pointer.toUtf8();
    return cJSONUtils_GetPointerCaseSensitive(root, bytes.constData());
}

} // namespace JsonPointer
