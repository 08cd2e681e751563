/*
 * Shared helpers for the model tests: fixture paths under the TONVIX_FIXTURES directory,
 * whole-file reads and writes, cJSON parsing and compact printing through CJsonHelpers, and edited
 * copies of fixtures written into a temporary directory.
 */
#pragma once

#include "CJsonHelpers.h"
#include "IQModel.h"
#include "JsonParser.h"

#include "cJSON.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Paths and helpers shared by the model tests.
namespace ModelFixture {

inline QString path(const QString &name)
{
    return QStringLiteral(TONVIX_FIXTURES "/model/") + name;
}

inline QByteArray readAll(const QString &file)
{
    QFile f(file);
    // A file that cannot be opened gives an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // True only when the whole buffer was written, so a short write counts as a failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline CJsonHelpers::Ptr parseFile(const QString &file)
{
    const QByteArray bytes = readAll(file);
    return CJsonHelpers::Ptr(cJSON_Parse(bytes.constData()));
}

inline QByteArray printed(const cJSON *node)
{
    return CJsonHelpers::print(node, false);
}

// Writes a copy of a fixture with text replaced, for variants of the documents.
inline QString variant(const QTemporaryDir &dir, const QString &fixture, const QString &name,
                       const QByteArray &from = QByteArray(), const QByteArray &to = QByteArray())
{
    QByteArray bytes = readAll(path(fixture));
    // Every occurrence of from is replaced; an empty from copies the fixture unchanged.
    if (!from.isEmpty())
        bytes.replace(from, to);
    const QString out = dir.filePath(name);
    // The write's result is ignored, so a failed write still returns the path.
    writeAll(out, bytes);
    return out;
}

} // namespace ModelFixture
