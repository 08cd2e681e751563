#pragma once

#include <QString>

struct cJSON;

// JSON pointers (RFC 6901) as the parameter objects use them.
namespace JsonPointer {

// Escapes one member name for use as a pointer token ("~" -> "~0", "/" -> "~1").
QString escapeToken(const QString &name);
// Undoes escapeToken.
QString unescapeToken(const QString &token);
// parent + "/" + escaped name; the root group's path "/" gives "/" + name.
QString child(const QString &parent, const QString &name);
// parent + "/" + index.
QString item(const QString &parent, qint64 index);
// The node at pointer under root (case-sensitive); "" and "/" name root itself.
cJSON *resolve(cJSON *root, const QString &pointer);

} // namespace JsonPointer
