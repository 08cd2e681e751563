#pragma once

// Renaming a file onto a name that nothing has, without ever replacing or writing
// through whatever is at that name: a file, a folder or a symbolic link (a dangling one
// included). The check for a free name and the rename are one system call where the file
// system allows it, so nothing planted at the name between a look and the rename is
// lost.

#include <QString>

#include <functional>

// True when something is at path: a file, a folder, or a symbolic link, even one whose
// target does not exist (the link itself is looked at, never followed).
bool pathOccupied(const QString &path);

// The system calls a no-replace rename is made of, each returning 0, or -1 with errno
// set. They are the system's own unless a test puts in ones that fail the way some file
// systems do.
struct NoReplaceCalls
{
    std::function<int(const char *from, const char *to)> renameNoReplace; // never replaces
    std::function<int(const char *from, const char *to)> link;
    std::function<int(const char *path)> unlink;
    std::function<int(const char *from, const char *to)> rename;
};
NoReplaceCalls systemNoReplaceCalls();

enum class NoReplaceResult {
    Done,  // the file has its new name
    Taken, // something is at the new name; it and the file are as they were
    Failed // the rename could not be done; the file keeps its name
};

// Renames from to to unless something is at to. In order of preference: the system's
// no-replace rename; where the file system has none, a second (hard) link at to and then
// the removal of from (link() never replaces either); where it has no hard links either,
// a plain rename onto a name that lstat() found free just before, so only something made
// at the name between those two calls could be replaced.
// *sourceLeft (when given) is set when the file got its new name by a second link whose
// first one, from, could not be removed: the file then has both names.
NoReplaceResult renameNoReplace(const QString &from, const QString &to, const NoReplaceCalls &calls,
                                bool *sourceLeft = nullptr);
NoReplaceResult renameNoReplace(const QString &from, const QString &to, bool *sourceLeft = nullptr);
