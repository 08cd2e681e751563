#pragma once

// Which file a name stands for: what a writer records of the file it wrote, so that it
// later removes the file only while it is still the one it wrote. A file written anew
// under the same name (a new file renamed into place) has another inode; one rewritten
// in place has another modification time or size. On a file system that keeps times to
// the second (FAT, some network shares, ext4 with small inodes) another writer's file can
// have all of these: the freed inode again, the same second, the same size. Only the
// bytes tell it apart, so a writer also keeps the digest of the bytes it wrote.

#include <QByteArray>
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

// What a writer keeps of a file it wrote: the file it put at the name, and the SHA-256 of
// the bytes it wrote, computed by the writer from those bytes (never read back later, when
// the file may be another writer's already).
struct WrittenFile
{
    FileIdentity identity;
    QByteArray digest; // SHA-256 of the bytes written (kContentDigestBytes)

    // A file was written and its digest kept: without one no file can be told for it.
    bool valid() const;
};

constexpr int kContentDigestBytes = 32;

// The SHA-256 of bytes; empty when it could not be computed (no file's digest is empty).
QByteArray contentDigest(const QByteArray &bytes);
// The SHA-256 of the bytes of the file at path, read in pieces; empty when it can not be
// read or is no regular file (RegularFile.h: a pipe or a device at the name is refused at
// once), with *why (when given) saying why. Reads the whole file: call it off the GUI
// thread for large files.
QByteArray fileContentDigest(const QString &path, QString *why = nullptr);

// The regular file at path (a symbolic link is not followed); invalid when there is none.
FileIdentity fileIdentity(const QString &path);
// The regular file open as descriptor; invalid when it is no regular file.
FileIdentity fileIdentity(int descriptor);

enum class RemovalResult {
    Removed, // the file was the one written and is gone
    Kept,    // another file is at the name (or none is): nothing was removed
    Failed   // the file was the one written but could not be removed
};

// Points between the steps of removeIfUnchanged, where tests put what another writer
// does at the same moment.
struct RemovalSteps
{
    std::function<void()> beforeMove; // after the first look at the name
    std::function<void()> afterMove;  // the file has its private name
    std::function<void()> afterRead;  // the bytes at the private name were read
};

// Removes the file at path only while it is the one written: its identity and the digest
// of its bytes those kept. The file is first moved to a private hidden name beside it
// (".XXXXXXXX.leaving", AsideFiles.h; renames are atomic), and the moved file is
// checked, its identity and then its bytes: one that is not the file written, because
// another writer put its own file at the name just before the move or because its bytes
// differ under the same identity, goes back to its name without replacing anything that
// was put there since (a newer file at the name wins, and the moved one goes as a rename
// into place would have made it go). One that can not be put back (its folder no longer
// takes renames) stays at its hidden name, which a warning on the "File" logger names
// with the file's own; its record says it is another writer's, so that no removal ever
// clears it away, while this program lives or after it ends. A file whose identity
// changed before the first look is not moved at all. Files that programs gone since left
// aside in the folder are cleared away first. Reads the file once: call it off the GUI thread for large files.
RemovalResult removeIfUnchanged(const QString &path, const WrittenFile &written, const RemovalSteps &steps = {});
