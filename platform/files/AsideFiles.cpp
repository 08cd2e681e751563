#include "AsideFiles.h"

#include "HiddenFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kAsideSuffix = QStringLiteral(".leaving");
const QString kRecordSuffix = QStringLiteral(".holder");
// The letters and digits of a short hidden name.
constexpr int kShortNameLetters = 8;
// How many new names a move aside tries before it gives up.
constexpr int kAsideNameAttempts = 8;
// A record holds a process id and a line end: anything longer is no record of ours.
constexpr int kRecordMaxBytes = 24;
// What the record of another writer's file left aside holds: no process id, so that no
// clearing away takes the file once this program is gone. Longer than any record.
constexpr char kAnotherWritersRecord[] = "another writer's file, left aside: not to be cleared away\n";
static_assert(sizeof kAnotherWritersRecord - 1 > kRecordMaxBytes, "read as no record of ours");

// The records of files that stay aside while this program lives; their locks go with it.
// Never freed: a removal on another thread may end after main() has.
struct KeptRecords
{
    std::mutex mutex;
    std::vector<int> descriptors;
};

KeptRecords &keptRecords()
{
    static KeptRecords *const kept = new KeptRecords;
    return *kept;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the record open as fd is still the file at record (not taken out and made anew
// since it was opened).
bool recordAtItsName(int fd, const QByteArray &record)
{
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::lstat(record.constData(), &named) == 0 && sameFile(opened, named);
}

// Whether name is a record's: "." and the eight letters or digits of a short hidden name
// (HiddenFiles.h), then the suffixes.
bool isRecordName(const QString &name)
{
    const QString suffix = kAsideSuffix + kRecordSuffix;
    if (name.size() != 1 + kShortNameLetters + suffix.size() || !name.startsWith(QLatin1Char('.'))
        || !name.endsWith(suffix))
        return false;
    for (int i = 1; i <= kShortNameLetters; ++i) {
        const QChar c = name.at(i);
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
              || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    }
    return true;
}

// Whether bytes are what a record holds: a process id and a line end.
bool isProcessIdLine(const QByteArray &bytes)
{
    if (bytes.size() < 2 || !bytes.endsWith('\n'))
        return false;
    for (int i = 0; i + 1 < bytes.size(); ++i)
        if (bytes.at(i) < '0' || bytes.at(i) > '9')
            return false;
    return true;
}

// Clears away the file aside that the record at path stands for, and the record, when
// the program that made them is gone.
void clearAwayIfGone(const QByteArray &record)
{
    // Not following a link, not blocking on whatever else may be at the name.
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(record.constData(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(record.constData(), O_RDONLY | flags); // another user's: locks still tell
    if (fd < 0)
        return;
    struct stat info;
    // A lock that can be taken: the program that held it is gone (or the record is one
    // whose maker had not locked it yet, and finds it gone when it looks).
    const bool gone = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1
                      && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && recordAtItsName(fd, record);
    if (gone) {
        char bytes[kRecordMaxBytes + 1];
        ssize_t got;
        do {
            got = ::pread(fd, bytes, sizeof bytes, 0);
        } while (got < 0 && errno == EINTR);
        // An empty record stands for no file: its maker writes it after it locked it and
        // before it moves a file to the name. One with a process id stands for the file
        // aside of its name, and goes once that file is gone. A file of the record's name
        // whose bytes are no record is not this program's, and stays.
        if (got == 0) {
            ::unlink(record.constData());
        } else if (got > 0 && got <= kRecordMaxBytes && isProcessIdLine(QByteArray(bytes, int(got)))) {
            const QByteArray aside = record.left(record.size() - QFile::encodeName(kRecordSuffix).size());
            if (::unlink(aside.constData()) == 0 || errno == ENOENT)
                ::unlink(record.constData());
        }
    }
    ::close(fd);
}

} // namespace

AsideFile::~AsideFile()
{
    dropRecord();
}

NoReplaceResult AsideFile::moveAside(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    NoReplaceResult moved = NoReplaceResult::Taken;
    for (int attempt = 0; attempt < kAsideNameAttempts && moved == NoReplaceResult::Taken; ++attempt) {
        const QString aside = shortHiddenName(folder, kAsideSuffix);
        if (takeRecord(aside) == Record::Taken)
            continue;
        // renameNoReplace never replaces whatever is at that name.
        moved = renameNoReplace(path, aside);
        if (moved == NoReplaceResult::Done) {
            mPath = aside;
            return moved;
        }
        dropRecord();
    }
    return moved;
}

void AsideFile::keepWhileTheProgramLives()
{
    if (mRecordFd < 0)
        return;
    KeptRecords &kept = keptRecords();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    kept.descriptors.push_back(mRecordFd);
    mRecordFd = -1;
    mRecord.clear();
}

void AsideFile::leaveToItsWriter()
{
    if (mRecordFd < 0)
        return;
    // Emptied first: an empty record stands for no file, so whatever the write does next,
    // no clearing away takes the file. Only then it says whose the file is.
    if (::ftruncate(mRecordFd, 0) == 0) {
        (void)!::pwrite(mRecordFd, kAnotherWritersRecord, sizeof kAnotherWritersRecord - 1, 0);
        ::close(mRecordFd);
        mRecordFd = -1;
        mRecord.clear();
        return;
    }
    // Still the process id: the record goes, or stays locked while this program lives.
    if (::unlink(mRecord.constData()) == 0) {
        ::close(mRecordFd);
        mRecordFd = -1;
        mRecord.clear();
        return;
    }
    keepWhileTheProgramLives();
}

AsideFile::Record AsideFile::takeRecord(const QString &aside)
{
    // A record stands only for a file this program moves to the name: where a file is at
    // it already, the name is another's.
    if (pathOccupied(aside))
        return Record::Taken;
    const QByteArray record = QFile::encodeName(aside + kRecordSuffix);
    const int fd = ::open(record.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return errno == EEXIST ? Record::Taken : Record::None; // None: the folder takes no new file
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held: a clearing away took the lock between the open and this, and takes the
        // record out. Any other failure: this file system takes no locks, and the file
        // goes aside without a record.
        const bool held = errno == EWOULDBLOCK;
        if (!held)
            ::unlink(record.constData());
        ::close(fd);
        return held ? Record::Taken : Record::None;
    }
    if (!recordAtItsName(fd, record)) {
        ::close(fd); // taken out by a clearing away before the lock
        return Record::Taken;
    }
    const QByteArray line = QByteArray::number(qint64(::getpid())) + '\n';
    if (::write(fd, line.constData(), size_t(line.size())) != ssize_t(line.size())) {
        ::unlink(record.constData());
        ::close(fd);
        return Record::None;
    }
    mRecord = record;
    mRecordFd = fd;
    return Record::Held;
}

void AsideFile::dropRecord()
{
    if (mRecordFd < 0)
        return;
    // Still the record at its name: no clearing away takes a locked one out.
    ::unlink(mRecord.constData());
    ::close(mRecordFd);
    mRecordFd = -1;
    mRecord.clear();
}

void clearAwayFilesLeftAside(const QString &folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*") + kAsideSuffix + kRecordSuffix},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (isRecordName(name))
            clearAwayIfGone(QFile::encodeName(QDir(folder).filePath(name)));
}
