#include "FileIdentity.h"

#include "AsideFiles.h"
#include "NoReplaceRename.h"
#include "RegularFile.h"
#include "Sha256.h"
#include "log4qt/Logger.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// What the digest of a file is read in.
constexpr int kDigestReadBytes = 1 << 20;

FileIdentity identityOf(const struct stat &info)
{
    FileIdentity id;
    if (!S_ISREG(info.st_mode))
        return id;
    id.valid = true;
    id.device = quint64(info.st_dev);
    id.inode = quint64(info.st_ino);
    id.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
    id.size = qint64(info.st_size);
    return id;
}

// A descriptor closed when it goes.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

// The SHA-256 of what is left to read of descriptor; empty when a read fails.
QByteArray digestOfDescriptor(int descriptor)
{
    Sha256 hash;
    std::vector<char> buffer(kDigestReadBytes);
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return QByteArray();
        }
        hash.addData(buffer.data(), qint64(got));
    }
    return hash.result();
}

// Whether the file at path is the one written: the same file, holding the bytes written.
// The identity is taken again after the bytes were read (afterRead, when given, runs in
// between), so a file changed in place while it was read does not pass.
bool isTheFileWritten(const QString &path, const WrittenFile &written, const std::function<void()> &afterRead = {})
{
    // Not blocking: whatever another writer put at the name may be no regular file.
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0 || fileIdentity(file.fd) != written.identity)
        return false;
    const bool sameBytes = digestOfDescriptor(file.fd) == written.digest;
    if (afterRead)
        afterRead();
    return sameBytes && fileIdentity(file.fd) == written.identity;
}

} // namespace

bool WrittenFile::valid() const
{
    return identity.valid && digest.size() == kContentDigestBytes;
}

QByteArray contentDigest(const QByteArray &bytes)
{
    return Sha256::hash(bytes);
}

QByteArray fileContentDigest(const QString &path, QString *why)
{
    const RegularFile file(path);
    QByteArray digest;
    QString reason = file.refusal();
    if (file.descriptor() >= 0) {
        errno = 0;
        digest = digestOfDescriptor(file.descriptor());
        if (digest.isEmpty())
            reason = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("its digest can not be computed");
    }
    if (why)
        *why = reason;
    return digest;
}

FileIdentity fileIdentity(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return FileIdentity();
    return identityOf(info);
}

FileIdentity fileIdentity(int descriptor)
{
    struct stat info;
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return FileIdentity();
    return identityOf(info);
}

RemovalResult removeIfUnchanged(const QString &path, const WrittenFile &written, const RemovalSteps &steps)
{
    // What programs that are gone left aside here goes first.
    clearAwayFilesLeftAside(QFileInfo(path).absolutePath());
    // The first look: a file whose identity changed is another's, and is not moved.
    if (!written.valid() || fileIdentity(path) != written.identity)
        return RemovalResult::Kept;
    if (steps.beforeMove)
        steps.beforeMove();
    // Out of the way under a name only this call uses.
    AsideFile aside;
    const NoReplaceResult moved = aside.moveAside(path);
    if (moved != NoReplaceResult::Done)
        return isTheFileWritten(path, written) ? RemovalResult::Failed : RemovalResult::Kept;
    if (steps.afterMove)
        steps.afterMove();
    if (isTheFileWritten(aside.path(), written, steps.afterRead)) {
        if (::unlink(QFile::encodeName(aside.path()).constData()) == 0)
            return RemovalResult::Removed;
        aside.keepWhileTheProgramLives();
        return RemovalResult::Failed;
    }
    // Another writer's file: back to its name, unless a newer one is there by now.
    errno = 0;
    const NoReplaceResult back = renameNoReplace(aside.path(), path);
    if (back == NoReplaceResult::Taken) {
        ::unlink(QFile::encodeName(aside.path()).constData());
    } else if (back == NoReplaceResult::Failed) {
        const int reason = errno;
        Log4Qt::Logger::logger("File")->warn(
            QStringLiteral("Another writer's file could not be put back at %1 (%2): it is left at %3")
                .arg(path, QString::fromLocal8Bit(std::strerror(reason)), aside.path()));
        // Not this program's to clear away, now or after it ends.
        aside.leaveToItsWriter();
    }
    return RemovalResult::Kept;
}
