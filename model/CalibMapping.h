#pragma once

// Shared steps of the calibration mappings between IQ lists and fixed-size records.
// Internal to the model's calibration readers and writers.

#include "CalibText.h"
#include "IQModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>

namespace CalibMapping {

// "<list>/<index><suffix>"
inline QString entry(const QString &list, int index, const char *suffix = "")
{
    return list + QLatin1Char('/') + QString::number(index) + QLatin1String(suffix);
}

// The number of entries of a list; 0 when the path is not a list.
int entryCount(const IQModel &model, const QString &list);

// count, or capacity when the document holds more: then the model's size lines are
// printed and a note says what was cut.
int cutCount(const QString &what, int count, int capacity, QStringList *notes);

// Rewrites a list to count entries: entry 1 is removed until one is left, then a copy of
// entry 0 is appended for each further record. False when path is not a list.
bool rewriteList(IQModel &model, const QString &path, int count);
// Rewrites a list of named entries to one entry per name, in the order of names: the
// entry the list holds under that name (the n-th of a name held more than once for its
// n-th use), else an entry of the description's values, so no entry carries another
// entry's values. A list with an entry that has no name is rewritten to names.size()
// entries as above. False when path is not a list or names is empty.
bool rewriteList(IQModel &model, const QString &path, const QStringList &names);

// The texts of the name fields of records[0..count).
template <typename Record> QStringList namesOf(const Record *records, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(fieldText(records[i].name));
    return names;
}

// Reads a text member into a fixed field as Latin-1, cut to the field with a note.
bool readName(IQModel &model, const QString &path, char *field, int size, QStringList *notes);
template <int N> bool readName(IQModel &model, const QString &path, char (&field)[N], QStringList *notes)
{
    return readName(model, path, field, N, notes);
}

} // namespace CalibMapping
