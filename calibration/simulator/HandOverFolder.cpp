#include "HandOverFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name QTemporaryDir gives a HandOverFolder: ".yuv-" and six letters.
const QRegularExpression &handOverName()
{
    static const QRegularExpression name(QStringLiteral("^\\.yuv-[A-Za-z0-9]{6}$"));
    return name;
}

// Writes all of text to fd; false when it could not.
bool writeAll(int fd, const char *text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text += n;
        left -= std::size_t(n);
    }
    return true;
}

// Whether fd, a regular file, holds exactly the marker text.
bool holdsMarkerText(int fd)
{
    struct stat info;
    const std::size_t size = std::strlen(HandOverFolder::kMarkerText);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != off_t(size))
        return false;
    QByteArray bytes(int(size) + 1, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), size + 1, 0);
    return n == ssize_t(size) && std::memcmp(bytes.constData(), HandOverFolder::kMarkerText, size) == 0;
}

// Puts the marker, locked, into folder: its descriptor, or -1 when a step failed (a file
// system that refuses the lock, mostly), and then nothing of the marker is left. The
// marker is locked before it gets its name: a folder whose marker is found unlocked is
// never a live one.
int placeMarker(const QString &folder)
{
    const QString name = QLatin1String(HandOverFolder::kMarker);
    const QByteArray part = QFile::encodeName(QDir(folder).filePath(name + QStringLiteral(".part")));
    const QByteArray marker = QFile::encodeName(QDir(folder).filePath(name));
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, HandOverFolder::kMarkerText)
        && ::rename(part.constData(), marker.constData()) == 0)
        return fd;
    ::close(fd);
    ::unlink(part.constData());
    return -1;
}

// Removes the folder at path from the inside out, its marker last: where anything in it
// cannot be removed, the marker stays with what is left, so that the folder is still
// known for a hand-over folder and a later run tries again. True when the folder is gone.
bool removeFromInsideOut(const QString &path)
{
    const QDir folder(path);
    bool emptied = true;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == QLatin1String(HandOverFolder::kMarker))
            continue;
        // a link goes as a link, whatever it points at
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        emptied = emptied && removed;
    }
    if (!emptied)
        return false;
    // an unmarked folder has none
    ::unlink(QFile::encodeName(folder.filePath(QLatin1String(HandOverFolder::kMarker))).constData());
    return QDir().rmdir(path);
}

} // namespace

HandOverFolder::HandOverFolder(const QString &resultFolder)
{
    QTemporaryDir folder(QDir(resultFolder).filePath(QStringLiteral(".yuv-XXXXXX")));
    if (!folder.isValid())
        return;
    folder.setAutoRemove(false);
    mPath = folder.path();
    mMarker = placeMarker(mPath);
}

HandOverFolder::~HandOverFolder()
{
    // The folder goes before its lock is let go: no other run takes it for a left one
    // while it is being removed.
    if (!mPath.isEmpty())
        removeFromInsideOut(mPath);
    if (mMarker >= 0)
        ::close(mMarker);
}

QString HandOverFolder::filePath(const QString &name) const
{
    return mPath.isEmpty() ? QString() : QDir(mPath).filePath(name);
}

int HandOverFolder::removeLeft(const QString &resultFolder)
{
    const QDir result(resultFolder);
    int removed = 0;
    const QStringList names =
        result.entryList({QStringLiteral(".yuv-*")}, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!handOverName().match(name).hasMatch())
            continue;
        const QString path = result.filePath(name);
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isDir())
            continue;
        const QByteArray marker = QFile::encodeName(QDir(path).filePath(QLatin1String(kMarker)));
        const int fd = ::open(marker.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A live run holds its marker locked; a killed run's lock went with it.
        if (holdsMarkerText(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && removeFromInsideOut(path))
            ++removed;
        ::close(fd);
    }
    return removed;
}
