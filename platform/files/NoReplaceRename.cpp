/*
 * Renames a file onto a free name by the strongest means the file system allows, falling back one
 * step at a time. The system calls come through NoReplaceCalls, so tests can make each one fail as
 * a given file system would.
 */
#include "NoReplaceRename.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool pathOccupied(const QString &path)
{
    struct stat st;
    // lstat, not stat, so a dangling symbolic link counts as occupied.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

NoReplaceCalls systemNoReplaceCalls()
{
    NoReplaceCalls calls;
    calls.renameNoReplace = [](const char *from, const char *to) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    };
    calls.link = [](const char *from, const char *to) { return ::link(from, to); };
    calls.unlink = [](const char *path) { return ::unlink(path); };
    calls.rename = [](const char *from, const char *to) { return ::rename(from, to); };
    return calls;
}

NoReplaceResult renameNoReplace(const QString &from, const QString &to, const NoReplaceCalls &calls,
                                bool *sourceLeft)
{
    if (sourceLeft)
        *sourceLeft = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (calls.renameNoReplace(source.constData(), target.constData()) == 0)
        return NoReplaceResult::Done;
    // EEXIST means something is at to. Only EINVAL or ENOSYS, which mean the kernel or file system
    // lacks the call, lead on to the fallbacks.
    if (errno == EEXIST)
        return NoReplaceResult::Taken;
    if (errno != EINVAL && errno != ENOSYS)
        return NoReplaceResult::Failed;
    // No rename without replacing on this file system: a second link, then the first
    // one goes.
    if (calls.link(source.constData(), target.constData()) == 0) {
        // The file already has its new name, so the result is Done even when the old link stays;
        // sourceLeft tells the caller it has two names.
        if (calls.unlink(source.constData()) != 0 && sourceLeft)
            *sourceLeft = true;
        return NoReplaceResult::Done;
    }
    if (errno == EEXIST)
        return NoReplaceResult::Taken;
    // Nor any hard links: a plain rename onto a name that is free just before.
    if (pathOccupied(to))
        return NoReplaceResult::Taken;
    if (calls.rename(source.constData(), target.constData()) != 0)
        return NoReplaceResult::Failed;
    return NoReplaceResult::Done;
}

NoReplaceResult renameNoReplace(const QString &from, const QString &to, bool *sourceLeft)
{
    return renameNoReplace(from, to, systemNoReplaceCalls(), sourceLeft);
}
