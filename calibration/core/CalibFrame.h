#pragma once

// Pure services of the calibration window's frame: the ISO list, the text forms of the
// raw options and the listing of input files.

#include <QDir>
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

// Appends the absolute paths and names of the folder's files that match one of the
// filters (wildcards, any case; no folders, no hidden files), by name ignoring case.
// True when at least one file was listed.
bool listMatchingFiles(const QDir &folder, const QStringList &nameFilters, QStringList &paths, QStringList &names);
