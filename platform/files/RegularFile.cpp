#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a file could not be opened or looked at, for a line.
QString openFailure(int error)
{
    if (error == ENOENT)
        return QStringLiteral("no such file");
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString describeFileType(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISLNK(mode))
        return QStringLiteral("it is a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    return QStringLiteral("it is not a regular file");
}

QString describeNonRegularFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat info;
    if (::stat(local.constData(), &info) == 0)
        return describeFileType(info.st_mode);
    if (errno == ENOENT && ::lstat(local.constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link to no file");
    return QString();
}

RegularFile::RegularFile(const QString &path)
{
    // What stands at the name is looked at first: a device or a pipe is not even opened.
    mRefusal = describeNonRegularFile(path);
    if (!mRefusal.isEmpty())
        return;
    // Not waiting: a named pipe put at the name since the look opens at once, without a
    // writer, and is refused below with anything else that is no regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Whatever was put at the name since the look says what it is rather than the
        // system's word for the open.
        mRefusal = describeNonRegularFile(path);
        if (mRefusal.isEmpty())
            mRefusal = openFailure(error);
        return;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        mRefusal = openFailure(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        mRefusal = describeFileType(info.st_mode);
        ::close(fd);
        return;
    }
    // A regular file: its reads wait for the disk as every read does.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        mRefusal = openFailure(errno);
        ::close(fd);
        return;
    }
    if (!mFile.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        mRefusal = mFile.errorString();
        ::close(fd);
        return;
    }
    mFd = fd;
}

RegularFile::~RegularFile()
{
    mFile.close();
    if (mFd >= 0)
        ::close(mFd);
}

QByteArray readRegularFile(const QString &path, QString *why)
{
    RegularFile opened(path);
    QString reason = opened.refusal();
    QByteArray bytes;
    if (QFile *file = opened.file()) {
        bytes = file->readAll();
        if (file->error() != QFileDevice::NoError) {
            reason = file->errorString();
            bytes.clear();
        }
    }
    if (why)
        *why = reason;
    return bytes;
}
