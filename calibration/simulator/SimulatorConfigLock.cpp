#include "SimulatorConfigLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The folders this program holds, by canonical path. A std::mutex rather than a QMutex:
// when two threads meet at a QMutex, Qt's library hands it over where the thread
// sanitizer can not see it, and it takes the list's accesses for a race.
struct HeldFolders
{
    std::mutex mutex;
    QSet<QString> paths;
};

HeldFolders &heldFolders()
{
    static HeldFolders held;
    return held;
}

// Takes path into the program's list; false when it is there already.
bool enter(const QString &path)
{
    HeldFolders &held = heldFolders();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (held.paths.contains(path))
        return false;
    held.paths.insert(path);
    return true;
}

void leave(const QString &path)
{
    HeldFolders &held = heldFolders();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.paths.remove(path);
}

} // namespace

SimulatorConfigLock::SimulatorConfigLock(const QString &configFolder)
{
    if (!QDir().mkpath(configFolder)) {
        mError = QStringLiteral("Can not make the folder %1").arg(configFolder);
        return;
    }
    const QString key = QFileInfo(configFolder).canonicalFilePath();
    if (key.isEmpty()) {
        mError = QStringLiteral("Can not find the folder %1").arg(configFolder);
        return;
    }
    if (!enter(key)) {
        mStatus = Status::Busy;
        return;
    }
    const QString path = QDir(key).filePath(QLatin1String(kLockFile));
    const QByteArray local = QFile::encodeName(path);
    int fd = ::open(local.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        // A lock file this user may not write (another user's, or a read-only one) locks
        // as well when it is open for reading only.
        if (error == EACCES || error == EPERM || error == EROFS)
            fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            mError = QStringLiteral("Can not open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
            leave(key);
            return;
        }
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            // another program holds it
            leave(key);
            mStatus = Status::Busy;
            return;
        }
        // the file system refuses the lock: only the program's own list holds
    } else {
        mFile = fd;
    }
    mKey = key;
    mStatus = Status::Held;
}

SimulatorConfigLock::~SimulatorConfigLock()
{
    if (mFile >= 0)
        ::close(mFile);
    if (!mKey.isEmpty())
        leave(mKey);
}
