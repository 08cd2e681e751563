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

} // namespace

HandOverFolder::HandOverFolder(const QString &resultFolder)
{
    QTemporaryDir folder(QDir(resultFolder).filePath(QStringLiteral(".yuv-XXXXXX")));
    if (!folder.isValid())
        return;
    // The marker is locked before it gets its name: a folder whose marker is found
    // unlocked is never a live one.
    const QByteArray part = QFile::encodeName(folder.filePath(QLatin1String(kMarker) + QStringLiteral(".part")));
    const QByteArray marker = QFile::encodeName(folder.filePath(QLatin1String(kMarker)));
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // the folder goes with QTemporaryDir
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, kMarkerText)
        || ::rename(part.constData(), marker.constData()) != 0) {
        ::close(fd);
        return;
    }
    folder.setAutoRemove(false);
    mPath = folder.path();
    mMarker = fd;
}

HandOverFolder::~HandOverFolder()
{
    // The folder goes before its lock is let go: no other run takes it for a left one
    // while it is being removed.
    if (!mPath.isEmpty())
        QDir(mPath).removeRecursively();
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
        if (holdsMarkerText(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && QDir(path).removeRecursively())
            ++removed;
        ::close(fd);
    }
    return removed;
}
