#include "SimulatorConfigLock.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a hold locks the folder or its lock file again when what it locked was
// replaced at its name meanwhile, before it gives up.
constexpr int kLockTries = 8;

// The records of the kinds of run in the lock file; a file with none of them (empty, or
// of another build) tells nothing.
struct HolderRecord
{
    SimulatorConfigLock::Holder holder;
    const char *text;
};
constexpr HolderRecord kRecords[] = {
    {SimulatorConfigLock::Holder::LumaYuv, "luma-yuv\n"},
    {SimulatorConfigLock::Holder::SimulatorRun, "simulator-run\n"},
    {SimulatorConfigLock::Holder::HtmlReport, "html-report\n"},
};

// Why a lock file open at fd is not one a hold may write its record into, or read one
// from: it is another file at our name, or a name of a file that has others. Empty for a
// regular file of one link.
QString notOurs(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return describeFileType(info.st_mode);
    if (info.st_nlink != 1)
        return QStringLiteral("it is a hard link, one of %1 names of one file").arg(qulonglong(info.st_nlink));
    return QString();
}

const char *recordOf(SimulatorConfigLock::Holder holder)
{
    for (const HolderRecord &record : kRecords)
        if (record.holder == holder)
            return record.text;
    return nullptr;
}

// The folders this program holds, by canonical path, with the kind of run that holds
// each. A std::mutex rather than a QMutex: when two threads meet at a QMutex, Qt's
// library hands it over where the thread sanitizer can not see it, and it takes the
// list's accesses for a race.
struct HeldFolders
{
    std::mutex mutex;
    QHash<QString, SimulatorConfigLock::Holder> paths;
};

HeldFolders &heldFolders()
{
    static HeldFolders held;
    return held;
}

// Takes path into the program's list for holder; false, with the kind that has it in
// *current, when it is there already.
bool enter(const QString &path, SimulatorConfigLock::Holder holder, SimulatorConfigLock::Holder *current)
{
    HeldFolders &held = heldFolders();
    std::lock_guard<std::mutex> lock(held.mutex);
    const auto it = held.paths.constFind(path);
    if (it != held.paths.constEnd()) {
        *current = it.value();
        return false;
    }
    held.paths.insert(path, holder);
    return true;
}

void leave(const QString &path)
{
    HeldFolders &held = heldFolders();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.paths.remove(path);
}

enum class Lock {
    NotOpened, // the file could not be opened (errno says why)
    Locked,   // fd is locked and is the file at the name
    Busy,     // another open file description has it locked: fd is closed
    Refused,  // the file system keeps no lock on it: fd is closed
    Replaced, // fd was locked, but the name shows another file now: fd is closed
};

// Locks fd and checks that the file it locked is still the one at local: a file deleted
// (and made anew) between its opening and its lock is one that no other hold finds. The
// name is not followed: a link put at it is not the file locked.
Lock lockAt(int fd, const QByteArray &local)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Lock::Busy : Lock::Refused;
    }
    struct stat locked;
    struct stat named;
    if (::fstat(fd, &locked) == 0 && ::lstat(local.constData(), &named) == 0 && locked.st_dev == named.st_dev
        && locked.st_ino == named.st_ino)
        return Lock::Locked;
    ::close(fd);
    return Lock::Replaced;
}

// Opens the file at local with open (-1 when it can not) and locks it, again while what
// it locked was replaced at its name meanwhile, kLockTries times at the most. Locked
// leaves the descriptor in *fd.
template <typename Open>
Lock openAndLock(const QByteArray &local, const Open &open, int *fd)
{
    for (int tries = 0; tries < kLockTries; ++tries) {
        const int opened = open();
        if (opened < 0)
            return Lock::NotOpened;
        const Lock lock = lockAt(opened, local);
        if (lock == Lock::Locked)
            *fd = opened;
        if (lock != Lock::Replaced)
            return lock;
    }
    return Lock::Replaced;
}

} // namespace

SimulatorConfigLock::SimulatorConfigLock(const QString &configFolder, Holder holder)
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
    Holder current = Holder::Unknown;
    if (!enter(key, holder, &current)) {
        mStatus = Status::Busy;
        mHolder = current;
        return;
    }
    const QString path = QDir(key).filePath(QLatin1String(kLockFile));
    if (!lockFolder(key) || !lockFile(path)) {
        if (mStatus == Status::Busy)
            mHolder = holderOfFile(path);
        if (mFolder >= 0)
            ::close(mFolder);
        mFolder = -1;
        leave(key);
        return;
    }
    // The folder this hold is of: the one it locked, or where it could not lock one, the
    // one at the name now. A folder put at the name later is not held.
    struct stat folder;
    if ((mFolder >= 0 ? ::fstat(mFolder, &folder) : ::stat(QFile::encodeName(key).constData(), &folder)) == 0) {
        mDevice = folder.st_dev;
        mInode = folder.st_ino;
    }
    mPath = configFolder;
    mKey = key;
    mStatus = Status::Held;
    mHolder = holder;
    // The record comes after the lock and goes before it: a lock file that nobody holds
    // may keep a killed program's record, which the next hold overwrites.
    const char *record = recordOf(holder);
    if (mFile >= 0 && record && notOurs(mFile).isEmpty() && ::ftruncate(mFile, 0) == 0) {
        mRecorded = true;
        (void)!::pwrite(mFile, record, std::strlen(record), 0);
    }
}

SimulatorConfigLock::~SimulatorConfigLock()
{
    if (mRecorded && notOurs(mFile).isEmpty())
        (void)!::ftruncate(mFile, 0);
    if (mFile >= 0)
        ::close(mFile);
    if (mFolder >= 0)
        ::close(mFolder);
    if (!mKey.isEmpty())
        leave(mKey);
}

// Locks the folder key, leaving it open in mFolder; false, with the status set, when
// another program has it or it keeps being replaced. A folder that can not be opened or
// locked is left to the lock file and the program's list.
bool SimulatorConfigLock::lockFolder(const QString &key)
{
    const QByteArray local = QFile::encodeName(key);
    const auto open = [&local] { return ::open(local.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
    switch (openAndLock(local, open, &mFolder)) {
    case Lock::Locked:
    case Lock::NotOpened:
    case Lock::Refused:
        return true;
    case Lock::Busy:
        mStatus = Status::Busy;
        return false;
    case Lock::Replaced:
        break;
    }
    mError = QStringLiteral("Can not hold the folder %1: it was replaced while it was locked").arg(key);
    return false;
}

// Opens and locks the lock file at path, leaving it open in mFile; false, with the status
// and reason set, when another program has it or it can not be opened.
bool SimulatorConfigLock::lockFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    int openError = 0;
    QString refusal;
    // Another may have put a link, a pipe or a device at the name: it is opened without
    // following a link or waiting for a pipe's other end, and kept only when it is a
    // regular file of one link, the only kind this hold writes its record into.
    const auto open = [&local, &openError, &refusal] {
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(local.constData(), O_RDWR | O_CREAT | kFlags, 0644);
        if (fd < 0) {
            openError = errno;
            // A lock file this user may not write (another user's, or a read-only one)
            // locks as well when it is open for reading only.
            if (openError == EACCES || openError == EPERM || openError == EROFS)
                fd = ::open(local.constData(), O_RDONLY | kFlags);
        }
        if (fd < 0) {
            // What is at the name where it could not be opened: a link, a socket (which no
            // open takes) or a device without its driver say what they are rather than
            // the system's word for the open; a folder keeps the system's.
            struct stat named;
            if (errno == ELOOP)
                refusal = QStringLiteral("it is a symbolic link");
            else if (::lstat(local.constData(), &named) == 0 && !S_ISDIR(named.st_mode))
                refusal = describeFileType(named.st_mode);
        }
        if (fd >= 0)
            refusal = notOurs(fd);
        if (fd >= 0 && !refusal.isEmpty()) {
            ::close(fd);
            fd = -1;
        }
        return fd;
    };
    switch (openAndLock(local, open, &mFile)) {
    case Lock::Locked:
    case Lock::Refused: // the file system refuses the lock: the folder's lock and the program's list hold
        return true;
    case Lock::Busy:
        mStatus = Status::Busy;
        return false;
    case Lock::NotOpened:
        mError = refusal.isEmpty()
                     ? QStringLiteral("Can not open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(openError)))
                     : QStringLiteral("Can not use %1 as the lock file: %2").arg(path, refusal);
        return false;
    case Lock::Replaced:
        break;
    }
    mError = QStringLiteral("Can not hold %1: it was replaced while it was locked").arg(path);
    return false;
}

// The kind of run the lock file at path records; Unknown where it records none, or is
// not a regular file of one link (read without following a link or waiting on a pipe).
SimulatorConfigLock::Holder SimulatorConfigLock::holderOfFile(const QString &path) const
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Holder::Unknown;
    char text[64];
    const ssize_t got = notOurs(fd).isEmpty() ? ::pread(fd, text, sizeof text, 0) : -1;
    ::close(fd);
    if (got <= 0)
        return Holder::Unknown;
    const QByteArray read(text, int(got));
    for (const HolderRecord &record : kRecords)
        if (read == record.text)
            return record.holder;
    return Holder::Unknown;
}

QString SimulatorConfigLock::lost() const
{
    if (mStatus != Status::Held)
        return QString();
    struct stat named;
    if (::stat(QFile::encodeName(mPath).constData(), &named) == 0 && named.st_dev == mDevice
        && named.st_ino == mInode)
        return QString();
    return QStringLiteral("The folder %1 was moved or deleted while this run held it").arg(mPath);
}

QString SimulatorConfigLock::describe(Holder holder)
{
    switch (holder) {
    case Holder::LumaYuv:
        return QStringLiteral("the luma page's YUV calculation");
    case Holder::SimulatorRun:
        return QStringLiteral("the Simulator tab's run");
    case Holder::HtmlReport:
        return QStringLiteral("the \"IQ File\" menu's \"Save Html File\"");
    case Holder::Unknown:
        break;
    }
    return QStringLiteral("another run");
}

QString SimulatorConfigLock::busyText(Holder asking, Holder holding, const QString &sameKind)
{
    QString kind = holding == asking ? sameKind : describe(holding);
    if (!kind.isEmpty())
        kind[0] = kind[0].toUpper();
    return kind + QStringLiteral(" is using the simulator's configuration, please wait till it ends.");
}
