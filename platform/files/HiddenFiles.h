#pragma once

// Files kept out of sight beside the file they stand for: a part file that takes the
// output's name only once it is whole. Their names are short, "." followed by eight
// letters or digits and a suffix, so they fit the file system's name limit however long
// the name of the file they stand for is (a name of 255 bytes has no room for more).

#include <QString>

class QFile;

// A short hidden name in folder, chosen at random; whether something is there is not
// looked at.
QString shortHiddenName(const QString &folder, const QString &suffix);

// Creates a new file at a short hidden name in folder that nothing had, and opens it for
// writing; it is created like any other file, so it gets the mode the umask gives. False
// when the folder takes no new file.
bool openNewHiddenFile(QFile &file, const QString &folder, const QString &suffix);

// from takes the name to, replacing what is there only once it is whole: a rename where
// both lie on one file system, else a copy into a hidden part file beside to, renamed
// onto to once every byte was written. from is gone when this succeeded; when it failed,
// to is as it was and no part file stays behind.
bool moveReplacing(const QString &from, const QString &to);
