#pragma once

// Pure services of the calibration window's frame: the ISO list, the text forms of the
// raw options and the listing of input files.

#include <QDir>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// 50, 100, ... 204800: an ISO index is a position in this list.
const QVector<int> &calibIsoList();
// The index of iso in the list, or -1.
int isoIndexOf(int iso);

// "BGGR", "GBRG", "GRBG", "RGGB" for 0..3, empty otherwise.
QString bayerPatternName(int pattern);
// The pattern of a name; empty text gives 0, an unknown name keeps fallback.
int bayerPatternFromText(const QString &text, int fallback);
// "%d bit".
QString bitDepthText(int bitDepth);
// 8, 10, 12 or 16 for "8 bit" ... "16 bit"; empty text gives 10, anything else fallback.
int bitDepthFromText(const QString &text, int fallback);
// A decimal integer; empty text gives emptyValue, text that is no integer gives 0.
int intFromText(const QString &text, int emptyValue);

// What stands at a listed name that is no regular file: its absolute path, and what it is
// in words for a line ("it is a named pipe", RegularFile.h).
using OtherEntry = QPair<QString, QString>;

// Appends the absolute paths and names of the folder's files that match one of the
// filters (wildcards, any case; no folders, no hidden files), by name ignoring case.
// True when at least one file was listed. With others, only regular files (or links to
// them) are listed, and every other entry that matches (a named pipe, a socket, a device,
// a link to one or to no file, a folder) goes into others instead, so that the caller can
// name it rather than leave it out without a word.
bool listMatchingFiles(const QDir &folder, const QStringList &nameFilters, QStringList &paths, QStringList &names,
                       QVector<OtherEntry> *others = nullptr);
