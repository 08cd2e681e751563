#pragma once

// Which file a name stands for: what a writer records of the file it wrote, so that it
// later removes the file only while it is still the one it wrote. A file written anew
// under the same name (a new file renamed into place) has another inode; one rewritten
// in place has another modification time or size.

#include <QString>

#include <functional>

struct FileIdentity
{
    bool valid = false; // a regular file was seen
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since the epoch
    qint64 size = 0;

    bool operator==(const FileIdentity &other) const
    {
        return valid == other.valid && device == other.device && inode == other.inode
               && modifiedNs == other.modifiedNs && size == other.size;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// The regular file at path (a symbolic link is not followed); invalid when there is none.
FileIdentity fileIdentity(const QString &path);
// The regular file open as descriptor; invalid when it is no regular file.
FileIdentity fileIdentity(int descriptor);

enum class RemovalResult {
    Removed, // the file was the one recorded and is gone
    Kept,    // another file is at the name (or none is): nothing was removed
    Failed   // the file was the one recorded but could not be removed
};

// Points between the steps of removeIfUnchanged, where tests put what another writer
// does at the same moment.
struct RemovalSteps
{
    std::function<void()> beforeMove; // after the first look at the name
    std::function<void()> afterMove;  // the file has its private name
};

// Removes the file at path only while it is the one recorded as written. The file is
// first moved to a private name beside it (renames are atomic), and the moved file is
// checked: one that is not the recorded file, because another writer put its own file at
// the name just before the move, goes back to its name without replacing anything that
// was put there since (a newer file at the name wins, and the moved one goes as a
// rename into place would have made it go). A file that was changed or replaced before
// the first look is not moved at all.
RemovalResult removeIfUnchanged(const QString &path, const FileIdentity &written, const RemovalSteps &steps = {});
