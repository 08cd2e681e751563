// Which file a name stands for, and removing a file only while it is the one written:
// a file another writer put at the name, before or during the removal, stays.
#include "AsideFiles.h"
#include "FileIdentity.h"
#include "RefusedFileLocks.h"
#include "log4qt/LoggerRepository.h"
#include "log4qt/PropertyConfigurator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another writer's way: a new file under a temporary name, renamed onto path.
bool replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    return writeFile(temporary, bytes) && ::rename(QFile::encodeName(temporary).constData(),
                                                   QFile::encodeName(path).constData()) == 0;
}

using Step = std::function<bool(const QString &path)>;

// The files moved aside in path's folder (their records not counted).
QStringList filesAside(const QString &path)
{
    return QDir(QFileInfo(path).absolutePath()).entryList({"*.leaving"}, QDir::Files | QDir::Hidden);
}

// Another writer that has the file open writes to it: the one file aside from path.
bool appendToTheFileAside(const QString &path)
{
    const QStringList aside = filesAside(path);
    if (aside.size() != 1)
        return false;
    QFile file(QFileInfo(path).absoluteDir().filePath(aside.first()));
    return file.open(QIODevice::Append) && file.write(" and theirs") == 11;
}

// Another program that removes the file at path, written as it is now, and stops once the
// file is aside, until it is killed: its process id, or -1 when it did not get so far.
pid_t removalStoppedAside(const QString &path)
{
    const WrittenFile written{fileIdentity(path), contentDigest(fileBytes(path))};
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        RemovalSteps steps;
        steps.afterMove = [&] {
            if (::write(ready[1], "s", 1) == 1)
                for (;;)
                    ::pause();
        };
        removeIfUnchanged(path, written, steps);
        ::_exit(1);
    }
    ::close(ready[1]);
    char stopped = 0;
    const bool reached = child > 0 && ::read(ready[0], &stopped, 1) == 1;
    ::close(ready[0]);
    if (child > 0 && !reached) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return reached ? child : -1;
}

// Kills the program and waits until it is gone.
bool killAndWait(pid_t program)
{
    int status = 0;
    return ::kill(program, SIGKILL) == 0 && ::waitpid(program, &status, 0) == program && WIFSIGNALED(status);
}

// The folder's modification time, nanoseconds; -1 when it can not be seen.
qint64 folderChanged(const QString &folder)
{
    struct stat info;
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

// Sets the folder's times to an hour ago: any name made, removed or renamed in it since
// shows as a newer modification time, however coarse the clock.
bool ageFolder(const QString &folder)
{
    const struct timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), anHourAgo, 0) == 0;
}

// A folder that takes no new name and gives none up, for a scope: read-only, and where
// the user may write anywhere (root), immutable as well. locked() is false when neither
// holds it.
class LockedFolder
{
public:
    explicit LockedFolder(const QString &folder) : mFolder(QFile::encodeName(folder))
    {
        ::chmod(mFolder.constData(), 0555);
        if (takesNames()) {
            setImmutable(true);
            mImmutable = true;
        }
        mLocked = !takesNames();
    }
    ~LockedFolder() { unlock(); }
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

    bool locked() const { return mLocked; }
    void unlock()
    {
        if (mImmutable)
            setImmutable(false);
        mImmutable = false;
        ::chmod(mFolder.constData(), 0755);
    }

private:
    // Whether a new file can be made in the folder (it is removed again).
    bool takesNames() const
    {
        const QByteArray probe = mFolder + "/.probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probe.constData());
        return true;
    }
    void setImmutable(bool on) const
    {
        const int fd = ::open(mFolder.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    QByteArray mFolder;
    bool mImmutable = false;
    bool mLocked = false;
};

// The lines the "File" logger writes while it lives.
class FileLog
{
public:
    explicit FileLog(const QString &path) : mPath(path)
    {
        mConfigured = Log4Qt::PropertyConfigurator::configureFromText(
            QStringLiteral("log4j.logger.File=DEBUG, f\n"
                           "log4j.appender.f=org.apache.log4j.FileAppender\n"
                           "log4j.appender.f.File=%1\n"
                           "log4j.appender.f.layout.ConversionPattern=%m%n\n")
                .arg(path)
                .toUtf8());
    }
    ~FileLog() { Log4Qt::PropertyConfigurator::resetConfiguration(); }
    FileLog(const FileLog &) = delete;
    FileLog &operator=(const FileLog &) = delete;

    bool configured() const { return mConfigured; }
    QStringList lines() const
    {
        Log4Qt::LoggerRepository::instance().flushFiles();
        QFile file(mPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString mPath;
    bool mConfigured = false;
};


// Whether the file at path is locked by an open file description other than a new one
// (this program's records aside are locked through descriptors of their own).
bool lockedElsewhere(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// Runs what in a program of its own (a child process) and waits for its end: the
// child's exit code (what returns), or -1 when it was not run or did not exit.
int inAProgramThatEnds(const std::function<int()> &what)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(what());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// What a child process that could not lock a folder exits with.
constexpr int kFolderNotLocked = 77;

// The names in folder, hidden ones too, in name order.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The file at path as the system sees it; an inode of 0 where there is none.
struct stat statOf(const QString &path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_ino = 0;
    return info;
}

} // namespace

Q_DECLARE_METATYPE(Step)

class TestFileIdentity : public QObject
{
    Q_OBJECT

private slots:
    void identityOfAFile();
    void removedOnlyWhileItIsTheFileWritten_data();
    void removedOnlyWhileItIsTheFileWritten();
    void fileThatCanNotBeMoved_data();
    void fileThatCanNotBeMoved();
    void anotherWritersFileThatCouldNotBePutBackStayedHiddenWithoutAWord();
    void fileLeftAsideByAKilledProgramStayedThereForever_data();
    void fileLeftAsideByAKilledProgramStayedThereForever();
    void anotherWritersFileLeftAsideWasClearedAwayOnceThisProgramEnded();
    void fileAsideThatCouldNotBeDeletedLostItsRecord_data();
    void fileAsideThatCouldNotBeDeletedLostItsRecord();
    void recordThatIsNotARegularFileOfOneLinkWasUsedForClearingAway_data();
    void recordThatIsNotARegularFileOfOneLinkWasUsedForClearingAway();
    void recordTakenOutBetweenItsOpeningAndItsLockWasUsedAnyway();
    void recordTakenOutBetweenItsMakingAndItsLockWasHeldAnyway();
};

// The same file by name and by descriptor; a new file at the name, a rewrite in place and
// a folder or nothing at the name are told apart.
void TestFileIdentity::identityOfAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.bmp");
    QVERIFY(!fileIdentity(path).valid);
    QVERIFY(writeFile(path, "first"));
    const FileIdentity first = fileIdentity(path);
    QVERIFY(first.valid);
    QCOMPARE(first.size, qint64(5));
    QFile open(path);
    QVERIFY(open.open(QIODevice::ReadOnly));
    QVERIFY(fileIdentity(open.handle()) == first);
    QVERIFY(replaceByRename(path, "first"));
    const FileIdentity replaced = fileIdentity(path);
    QVERIFY(replaced.valid);
    QVERIFY(replaced != first); // same bytes, another file
    QVERIFY(writeFile(path, "rewritten in place"));
    QVERIFY(fileIdentity(path) != replaced);
    QVERIFY(!fileIdentity(dir.path()).valid);
    QVERIFY(!fileIdentity(-1).valid);
}

void TestFileIdentity::removedOnlyWhileItIsTheFileWritten_data()
{
    QTest::addColumn<Step>("before");     // done to the file after it was recorded
    QTest::addColumn<Step>("beforeMove"); // done by another writer after the first look
    QTest::addColumn<Step>("afterMove");  // done by another writer once the file is aside
    QTest::addColumn<Step>("afterRead");  // done by another writer once the bytes aside were read
    QTest::addColumn<QByteArray>("writtenBytes"); // the bytes whose digest the writer kept
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("left"); // at the name afterwards; empty: nothing
    QTest::addColumn<bool>("moved");      // the file may leave its name (to come back)
    const Step none;
    const auto replace = [](const QByteArray &bytes) {
        return Step([bytes](const QString &path) { return replaceByRename(path, bytes); });
    };
    const QByteArray mine("mine");
    QTest::newRow("unchanged") << none << none << none << none << mine << int(RemovalResult::Removed) << QByteArray() << true;
    // A file whose identity changed before the first look is never moved from its name.
    QTest::newRow("replaced by a new file") << replace("theirs") << none << none << none << mine << int(RemovalResult::Kept)
                                            << QByteArray("theirs") << false;
    QTest::newRow("replaced by a new file of the same bytes")
        << replace("mine") << none << none << none << mine << int(RemovalResult::Kept) << QByteArray("mine") << false;
    QTest::newRow("rewritten in place")
        << Step([](const QString &path) { return writeFile(path, "rewritten"); }) << none << none << none << mine
        << int(RemovalResult::Kept) << QByteArray("rewritten") << false;
    QTest::newRow("removed") << Step([](const QString &path) { return QFile::remove(path); }) << none << none << none << mine
                             << int(RemovalResult::Kept) << QByteArray() << false;
    QTest::newRow("replaced between the look and the move")
        << none << replace("theirs") << none << none << mine << int(RemovalResult::Kept) << QByteArray("theirs") << true;
    QTest::newRow("replaced before the move and again while it is aside")
        << none << replace("theirs") << replace("newer") << none << mine << int(RemovalResult::Kept) << QByteArray("newer")
        << true;
    QTest::newRow("a new file while the file written is aside")
        << none << none << replace("theirs") << none << mine << int(RemovalResult::Removed) << QByteArray("theirs") << true;
    // On a file system with one-second times another writer's file can take the freed
    // inode in the same second with the same size: every field of the identity written
    // matches. Its bytes are not those written, and it stays.
    QTest::newRow("another writer's file with the identity written and other bytes")
        << none << none << none << none << QByteArray("mind") << int(RemovalResult::Kept) << QByteArray("mine") << true;
    QTest::newRow("another writer's file with the identity written and other bytes, replaced while it is aside")
        << none << none << replace("newer") << none << QByteArray("mind") << int(RemovalResult::Kept) << QByteArray("newer")
        << true;
    // Another writer that had the file open wrote to it while its bytes were read: the
    // bytes read were those written, but the file is no longer the one written, and it
    // goes back to its name.
    QTest::newRow("written to by another writer while its bytes were read")
        << none << none << none << Step(appendToTheFileAside) << mine << int(RemovalResult::Kept)
        << QByteArray("mine and theirs") << true;
}

void TestFileIdentity::removedOnlyWhileItIsTheFileWritten()
{
    QFETCH(Step, before);
    QFETCH(Step, beforeMove);
    QFETCH(Step, afterMove);
    QFETCH(Step, afterRead);
    QFETCH(QByteArray, writtenBytes);
    QFETCH(int, result);
    QFETCH(QByteArray, left);
    QFETCH(bool, moved);
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    QVERIFY(writeFile(path, "mine"));
    const WrittenFile written{fileIdentity(path), contentDigest(writtenBytes)};
    QVERIFY(writeFile(dir.filePath("other.bmp"), "another file"));
    if (before)
        QVERIFY(before(path));
    const FileIdentity atTheName = fileIdentity(path);
    bool stepsDone = true;
    bool reachedTheMove = false;
    RemovalSteps steps;
    steps.beforeMove = [&] {
        reachedTheMove = true;
        if (beforeMove)
            stepsDone = beforeMove(path) && stepsDone;
    };
    if (afterMove)
        steps.afterMove = [&] { stepsDone = afterMove(path) && stepsDone; };
    if (afterRead)
        steps.afterRead = [&] { stepsDone = afterRead(path) && stepsDone; };
    QVERIFY(ageFolder(dir.path()));
    const qint64 folderBefore = folderChanged(dir.path());
    QCOMPARE(int(removeIfUnchanged(path, written, steps)), result);
    QVERIFY(stepsDone);
    if (!moved) {
        // Not a name in the folder was made or renamed, and the file at the name is the
        // one that was there.
        QVERIFY(!reachedTheMove);
        QCOMPARE(folderChanged(dir.path()), folderBefore);
        QVERIFY(fileIdentity(path) == atTheName);
    }
    QCOMPARE(QFile::exists(path), !left.isEmpty());
    if (!left.isEmpty())
        QCOMPARE(fileBytes(path), left);
    // Nothing else is touched and nothing is left aside.
    const QStringList expected = left.isEmpty() ? QStringList{"other.bmp"} : QStringList{"corner.bmp", "other.bmp"};
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
    QCOMPARE(fileBytes(dir.filePath("other.bmp")), QByteArray("another file"));
}

void TestFileIdentity::fileThatCanNotBeMoved_data()
{
    QTest::addColumn<QByteArray>("writtenBytes"); // the bytes whose digest the writer kept
    QTest::addColumn<int>("result");
    QTest::newRow("the file written") << QByteArray("mine") << int(RemovalResult::Failed);
    QTest::newRow("another writer's file with the identity written") << QByteArray("mind")
                                                                     << int(RemovalResult::Kept);
}

// A file whose folder takes no rename stays where it is: Failed when it is the file
// written (it should have gone), Kept when it is another writer's.
void TestFileIdentity::fileThatCanNotBeMoved()
{
    QFETCH(QByteArray, writtenBytes);
    QFETCH(int, result);
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    QVERIFY(writeFile(path, "mine"));
    const WrittenFile written{fileIdentity(path), contentDigest(writtenBytes)};
    RemovalResult removal;
    {
        LockedFolder folder(dir.path());
        if (!folder.locked())
            QSKIP("this file system lets the user rename in a read-only folder");
        removal = removeIfUnchanged(path, written);
    }
    QCOMPARE(int(removal), result);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"corner.bmp"});
    QCOMPARE(fileBytes(path), QByteArray("mine"));
}

// Another writer's file moved aside could not go back to its name once the folder was
// made read-only meanwhile: it stayed at its hidden name, and nothing said so. It still
// stays there (nothing may replace it), and a warning on the "File" logger names it and
// the name it belongs at.
void TestFileIdentity::anotherWritersFileThatCouldNotBePutBackStayedHiddenWithoutAWord()
{
    QTemporaryDir dir;
    QTemporaryDir logDir;
    const QString path = dir.filePath("corner.bmp");
    QVERIFY(writeFile(path, "mine"));
    const WrittenFile written{fileIdentity(path), contentDigest("mine")};
    FileLog log(logDir.filePath("files.log"));
    QVERIFY(log.configured());
    std::unique_ptr<LockedFolder> folder;
    RemovalSteps steps;
    bool replaced = false;
    steps.beforeMove = [&] { replaced = replaceByRename(path, "theirs"); };
    steps.afterMove = [&] { folder = std::make_unique<LockedFolder>(dir.path()); };
    const RemovalResult removal = removeIfUnchanged(path, written, steps);
    QVERIFY(replaced);
    QVERIFY(folder);
    if (!folder->locked())
        QSKIP("this file system lets the user rename in a read-only folder");
    folder.reset();
    QCOMPARE(int(removal), int(RemovalResult::Kept));
    // Beside it its record, which this program holds while it lives: no clearing away
    // takes either.
    clearAwayFilesLeftAside(dir.path());
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(files.size(), 2);
    const QString hidden = files.first();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\.[A-Za-z0-9]{8}\\.leaving$")).match(hidden).hasMatch(),
             qPrintable(hidden));
    QCOMPARE(fileBytes(dir.filePath(hidden)), QByteArray("theirs"));
    QCOMPARE(files.last(), hidden + ".holder");
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(path) && lines.first().contains(dir.filePath(hidden)), qPrintable(lines.first()));
}

void TestFileIdentity::fileLeftAsideByAKilledProgramStayedThereForever_data()
{
    QTest::addColumn<bool>("killed"); // the program that moved the file aside is gone
    QTest::newRow("its program was killed") << true;
    QTest::newRow("its program still runs") << false;
}

// A program killed while it removed a file left it at its hidden name, and nothing ever
// cleared it away. Now the next removal in the folder does, once the program is gone, and
// never while it runs. Names of other patterns, and a file aside without a record of the
// program that put it there, stay whatever they hold.
void TestFileIdentity::fileLeftAsideByAKilledProgramStayedThereForever()
{
    QFETCH(bool, killed);
    QTemporaryDir dir;
    const QString stopped = dir.filePath("left01.bmp");
    QVERIFY(writeFile(stopped, "stopped"));
    const QStringList others{".abcdefgh.leaving",        ".abcdefgh.leaving.bak", ".abcdefg.leaving",
                             ".abcdefg.leaving.holder",  "abcdefgh.leaving",      ".abcd-fgh.leaving",
                             ".abcd-fgh.leaving.holder", ".ABCDEFGH.leaving",     ".ABCDEFGH.leaving.holder"};
    for (const QString &name : others)
        QVERIFY(writeFile(dir.filePath(name), name.endsWith(".holder") ? (name.startsWith(".A") ? "no record\n" : "1\n")
                                                                         : "a user's"));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    const pid_t program = removalStoppedAside(stopped);
    QVERIFY(program > 0);
    QVERIFY(!QFile::exists(stopped));
    QStringList aside = filesAside(stopped);
    for (const QString &name : others)
        aside.removeOne(name);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = dir.filePath(aside.first());
    QCOMPARE(fileBytes(asidePath), QByteArray("stopped"));
    // Its record says which program put it there.
    QCOMPARE(fileBytes(asidePath + ".holder"), QByteArray::number(program) + "\n");
    if (killed)
        QVERIFY(killAndWait(program));

    // The next removal in the folder, of a file of this program's.
    const QString mine = dir.filePath("left02.bmp");
    QVERIFY(writeFile(mine, "mine"));
    QCOMPARE(int(removeIfUnchanged(mine, WrittenFile{fileIdentity(mine), contentDigest("mine")})),
             int(RemovalResult::Removed));
    if (!killed)
        QVERIFY(killAndWait(program));

    QStringList expected = before;
    expected.removeOne("left01.bmp");
    if (!killed)
        expected << aside.first() << aside.first() + ".holder";
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (const QString &name : others)
        QVERIFY2(fileBytes(dir.filePath(name)) != QByteArray(), qPrintable(name));
}

// Another writer's file that could not go back to its name stayed at its hidden name with
// a record that held the process id of the program that moved it, locked while that
// program lived: once it had ended, the next removal in the folder deleted the file. Its
// record now says it is another writer's, and no removal ever takes it.
void TestFileIdentity::anotherWritersFileLeftAsideWasClearedAwayOnceThisProgramEnded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    QVERIFY(writeFile(path, "mine"));
    const WrittenFile written{fileIdentity(path), contentDigest("mine")};
    // the removal in a program of its own, which ends when it is done
    const int removal = inAProgramThatEnds([&] {
        std::unique_ptr<LockedFolder> folder;
        RemovalSteps steps;
        steps.beforeMove = [&] { replaceByRename(path, "theirs"); };
        steps.afterMove = [&] { folder = std::make_unique<LockedFolder>(dir.path()); };
        const RemovalResult result = removeIfUnchanged(path, written, steps);
        const bool locked = folder && folder->locked();
        folder.reset();
        if (!locked)
            return kFolderNotLocked;
        return result == RemovalResult::Kept ? 0 : 1;
    });
    if (removal == kFolderNotLocked)
        QSKIP("this file system lets the user rename in a read-only folder");
    QCOMPARE(removal, 0);
    QVERIFY(!QFile::exists(path));
    QStringList left = namesIn(dir.path());
    QCOMPARE(left.size(), 2);
    const QString hidden = left.first();
    QCOMPARE(left.last(), hidden + ".holder");
    QCOMPARE(fileBytes(dir.filePath(hidden)), QByteArray("theirs"));

    // the next removal in the folder, of this program's file
    const QString mine = dir.filePath("left02.bmp");
    QVERIFY(writeFile(mine, "mine"));
    QCOMPARE(int(removeIfUnchanged(mine, WrittenFile{fileIdentity(mine), contentDigest("mine")})),
             int(RemovalResult::Removed));
    QCOMPARE(namesIn(dir.path()), left);
    QCOMPARE(fileBytes(dir.filePath(hidden)), QByteArray("theirs"));
}

void TestFileIdentity::fileAsideThatCouldNotBeDeletedLostItsRecord_data()
{
    QTest::addColumn<bool>("ended"); // the program that moved the file aside has ended since
    QTest::newRow("its program lives") << false;
    QTest::newRow("its program has ended") << true;
}

// The file written, aside, could not be deleted (its folder was made read-only meanwhile):
// the removal Failed, and the file stays aside with its record, which this program holds
// while it lives, so that no other removal takes it meanwhile. Once the program has ended,
// the next removal in the folder clears it away.
void TestFileIdentity::fileAsideThatCouldNotBeDeletedLostItsRecord()
{
    QFETCH(bool, ended);
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    QVERIFY(writeFile(path, "mine"));
    const WrittenFile written{fileIdentity(path), contentDigest("mine")};
    std::unique_ptr<LockedFolder> folder;
    bool locked = false;
    const auto removeLockingTheFolder = [&] {
        RemovalSteps steps;
        steps.afterRead = [&] { folder = std::make_unique<LockedFolder>(dir.path()); };
        const RemovalResult result = removeIfUnchanged(path, written, steps);
        locked = folder && folder->locked();
        folder.reset();
        return result;
    };
    if (ended) {
        const int removal = inAProgramThatEnds([&] {
            const RemovalResult result = removeLockingTheFolder();
            return !locked ? kFolderNotLocked : result == RemovalResult::Failed ? 0 : 1;
        });
        if (removal == kFolderNotLocked)
            QSKIP("this file system lets the user delete in a read-only folder");
        QCOMPARE(removal, 0);
    } else {
        const RemovalResult result = removeLockingTheFolder();
        if (!locked)
            QSKIP("this file system lets the user delete in a read-only folder");
        QCOMPARE(int(result), int(RemovalResult::Failed));
    }
    const QStringList aside = filesAside(path);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = dir.filePath(aside.first());
    QCOMPARE(fileBytes(asidePath), QByteArray("mine"));
    QCOMPARE(namesIn(dir.path()), (QStringList{aside.first(), aside.first() + ".holder"}));
    if (!ended) {
        QCOMPARE(fileBytes(asidePath + ".holder"), QByteArray::number(qint64(::getpid())) + "\n");
        QVERIFY(lockedElsewhere(asidePath + ".holder"));
    }

    // the next removal in the folder
    const QString mine = dir.filePath("left02.bmp");
    QVERIFY(writeFile(mine, "mine"));
    QCOMPARE(int(removeIfUnchanged(mine, WrittenFile{fileIdentity(mine), contentDigest("mine")})),
             int(RemovalResult::Removed));
    const QStringList expected = ended ? QStringList() : QStringList{aside.first(), aside.first() + ".holder"};
    QCOMPARE(namesIn(dir.path()), expected);
}

void TestFileIdentity::recordThatIsNotARegularFileOfOneLinkWasUsedForClearingAway_data()
{
    QTest::addColumn<QString>("record"); // what stands at the record's name
    QTest::newRow("a user's hard link holding a process id") << "hard link, 4242";
    QTest::newRow("a user's empty hard link") << "hard link, empty";
    QTest::newRow("a device") << "device";
}

// A name of the record's pattern that is a user's second name of a file, or no regular
// file, is no record: nothing is cleared away for it, and it stays, with the file aside
// beside it and every other name of the user's file.
void TestFileIdentity::recordThatIsNotARegularFileOfOneLinkWasUsedForClearingAway()
{
    QFETCH(QString, record);
    QTemporaryDir dir;
    const QString aside = dir.filePath(".abcdefgh.leaving");
    const QString recordPath = aside + ".holder";
    const QByteArray recordName = QFile::encodeName(recordPath);
    QVERIFY(writeFile(aside, "a user's"));
    const QString user = dir.filePath("notes.txt");
    if (record.startsWith("hard link")) {
        QVERIFY(writeFile(user, record.endsWith("4242") ? "4242\n" : ""));
        QVERIFY(::link(QFile::encodeName(user).constData(), recordName.constData()) == 0);
    } else if (::mknod(recordName.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        QSKIP("no device can be made here");
    }
    const QStringList before = namesIn(dir.path());
    const struct stat recordBefore = statOf(recordPath);
    clearAwayFilesLeftAside(dir.path());
    // and through a removal in the folder
    const QString mine = dir.filePath("left02.bmp");
    QVERIFY(writeFile(mine, "mine"));
    QCOMPARE(int(removeIfUnchanged(mine, WrittenFile{fileIdentity(mine), contentDigest("mine")})),
             int(RemovalResult::Removed));
    QCOMPARE(namesIn(dir.path()), before);
    QCOMPARE(fileBytes(aside), QByteArray("a user's"));
    const struct stat recordAfter = statOf(recordPath);
    QCOMPARE(quint64(recordAfter.st_ino), quint64(recordBefore.st_ino));
    QCOMPARE(quint64(recordAfter.st_nlink), quint64(recordBefore.st_nlink));
    if (record.startsWith("hard link"))
        QCOMPARE(fileBytes(user), QByteArray(record.endsWith("4242") ? "4242\n" : ""));
}

// A clearing away opened the record of a program that is gone; before it locked it,
// another clearing away took that file and its record out, and another program moved a
// file of its own aside under the same name, with a record it holds. The lock taken was
// on the old record, which no other program finds: the file at the name is the living
// program's, and stays.
void TestFileIdentity::recordTakenOutBetweenItsOpeningAndItsLockWasUsedAnyway()
{
    QTemporaryDir dir;
    const QString aside = dir.filePath(".aaaaaaaa.leaving");
    const QString record = aside + ".holder";
    QVERIFY(writeFile(aside, "left by a program that is gone"));
    QVERIFY(writeFile(record, "999999\n"));
    int living = -1; // the other program's record, open and locked as it holds it
    auto closeIt = qScopeGuard([&living] {
        if (living >= 0)
            ::close(living);
    });
    bool replaced = false;
    {
        RefusedFileLocks::BeforeLock before(".aaaaaaaa.leaving.holder", [&] {
            replaced = QFile::remove(aside) && QFile::remove(record) && writeFile(record, "4242\n");
            living = ::open(QFile::encodeName(record).constData(), O_RDWR | O_CLOEXEC);
            replaced = replaced && living >= 0 && ::flock(living, LOCK_EX | LOCK_NB) == 0
                       && writeFile(aside, "aside by a living program");
        });
        clearAwayFilesLeftAside(dir.path());
    }
    QVERIFY(replaced);
    QCOMPARE(namesIn(dir.path()), (QStringList{".aaaaaaaa.leaving", ".aaaaaaaa.leaving.holder"}));
    QCOMPARE(fileBytes(aside), QByteArray("aside by a living program"));
    QCOMPARE(fileBytes(record), QByteArray("4242\n"));
}

// A removal made the record of the file it was to move aside; before it locked it, a
// clearing away (which takes an unlocked empty record for one whose maker is gone) took it
// out. The lock taken was on a record no other program finds, and the file went aside with
// no record at its name: had the program been killed then, nothing would have cleared it
// away, and another program could have taken the name's record for its own. The removal
// makes a record anew, and the file aside has its record, locked, at its name.
void TestFileIdentity::recordTakenOutBetweenItsMakingAndItsLockWasHeldAnyway()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    QVERIFY(writeFile(path, "mine"));
    const WrittenFile written{fileIdentity(path), contentDigest("mine")};
    QStringList takenOut;
    bool recordHeldAside = false;
    RemovalSteps steps;
    steps.afterMove = [&] {
        const QStringList aside = filesAside(path);
        recordHeldAside = aside.size() == 1 && lockedElsewhere(dir.filePath(aside.first() + ".holder"))
                          && fileBytes(dir.filePath(aside.first() + ".holder"))
                                 == QByteArray::number(qint64(::getpid())) + "\n";
    };
    RemovalResult result;
    {
        RefusedFileLocks::BeforeLock before(".", [&] {
            for (const QString &name : QDir(dir.path()).entryList({"*.holder"}, QDir::Files | QDir::Hidden))
                if (QFile::remove(dir.filePath(name)))
                    takenOut << name;
        });
        result = removeIfUnchanged(path, written, steps);
    }
    QCOMPARE(takenOut.size(), 1);
    QVERIFY(recordHeldAside);
    QCOMPARE(int(result), int(RemovalResult::Removed));
    QCOMPARE(namesIn(dir.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
