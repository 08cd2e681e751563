// The hold of a run on the simulator's configuration folder: two holds of one program
// exclude each other, also where the file system refuses locks; a hold excludes another
// program, also when its lock file is deleted or replaced, and a program's hold goes
// with it when it is killed. A refused hold tells the kind of run that has the folder.
// Nothing but a regular file of one link at the lock file's name is written, and a hold
// knows when its folder is no longer the one at its name.
#include "PermissionsBind.h"
#include "RefusedFileLocks.h"
#include "SimulatorConfigLock.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A program of its own (a child process) that takes the lock file of folder as another
// program would, and keeps it till it is killed.
class OtherProgram
{
public:
    explicit OtherProgram(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(SimulatorConfigLock::kLockFile));
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            // the child: nothing but system calls
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 'n';
        mHolds = mPid > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~OtherProgram() { kill(); }

    // True once the other program holds the lock.
    bool holds() const { return mHolds; }
    void kill()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    bool mHolds = false;
};

// Another program of this build (a child process) that holds folder as a run of the kind
// holder, till it is killed. It is forked before this program holds anything, so its
// copy of the program's list is empty.
class OtherHold
{
public:
    OtherHold(const QString &folder, SimulatorConfigLock::Holder holder)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            SimulatorConfigLock hold(folder, holder);
            const char held = hold.status() == SimulatorConfigLock::Status::Held ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 'n';
        mHolds = mPid > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~OtherHold() { kill(); }

    // True once the other program holds the folder.
    bool holds() const { return mHolds; }
    void kill()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    bool mHolds = false;
};

// Another program of this build (a child process, forked at once, so with an empty list of
// held folders) that tries to hold folder when asked, and keeps what it took till it goes.
class LaterHold
{
public:
    explicit LaterHold(const QString &folder)
    {
        int go[2];
        int answer[2];
        if (::pipe(go) != 0 || ::pipe(answer) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                ::_exit(1);
            SimulatorConfigLock hold(folder, SimulatorConfigLock::Holder::LumaYuv);
            const char held = hold.status() == SimulatorConfigLock::Status::Held ? 'y' : 'n';
            (void)!::write(answer[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(go[0]);
        ::close(answer[1]);
        mGo = go[1];
        mAnswer = answer[0];
    }
    ~LaterHold()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        for (int fd : {mGo, mAnswer})
            if (fd >= 0)
                ::close(fd);
    }

    // True when the other program holds the folder now.
    bool take()
    {
        char held = 'n';
        return mPid > 0 && ::write(mGo, "g", 1) == 1 && ::read(mAnswer, &held, 1) == 1 && held == 'y';
    }

private:
    pid_t mPid = -1;
    int mGo = -1;
    int mAnswer = -1;
};

// Whether another program finds the lock file of folder locked (a child process that tries
// it once, through a descriptor open for reading: a lock file it may not write locks too).
bool lockedForOtherPrograms(const QString &folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(SimulatorConfigLock::kLockFile));
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A socket bound at path, as a program serving on it makes one; its descriptor (closed
// when the program ends), or -1.
int bindSocket(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TestSimulatorConfigLock : public QObject
{
    Q_OBJECT

private slots:
    void holdsOfOneProgramExcludeEachOther_data();
    void holdsOfOneProgramExcludeEachOther();
    void threadsOfOneProgramExcludeEachOther();
    void holdExcludesOtherProgramsTillItGoes();
    void killedProgramLeavesNoHold();
    void folderThatCannotBeMadeFails();
    void lockFileThatCannotBeWritten_data();
    void lockFileThatCannotBeWritten();
    void refusedHoldNamesTheKindOfRunThatHasIt_data();
    void refusedHoldNamesTheKindOfRunThatHasIt();
    void lockFileDeletedDuringAHoldLetsNoOtherProgramIn_data();
    void lockFileDeletedDuringAHoldLetsNoOtherProgramIn();
    void lockFileReplacedBetweenItsOpeningAndItsLock();
    void linkedLockFileIsNeverWrittenThrough_data();
    void linkedLockFileIsNeverWrittenThrough();
    void pipeAtTheLockFilesNameDoesNotBlockABusyHold();
    void pipeThisUserMayOnlyReadBlockedTheHold();
    void endOfAHoldEmptiedALockFileThatGainedASecondName();
    void folderReplacedDuringAHoldIsNoLongerHeld_data();
    void folderReplacedDuringAHoldIsNoLongerHeld();
};

void TestSimulatorConfigLock::holdsOfOneProgramExcludeEachOther_data()
{
    QTest::addColumn<bool>("locksRefused"); // the file system refuses locks
    QTest::newRow("locks kept") << false;
    QTest::newRow("the file system refuses locks") << true;
}

// A second hold of the folder, under any spelling of its path, is refused while the
// first lives, and taken once it has gone. The folder is made where it is missing.
void TestSimulatorConfigLock::holdsOfOneProgramExcludeEachOther()
{
    QFETCH(bool, locksRefused);
    QTemporaryDir dir;
    const QString folder = dir.filePath("simulator/config");
    std::optional<RefusedFileLocks::Refuse> refuse;
    if (locksRefused)
        refuse.emplace(SimulatorConfigLock::kLockFile);
    auto first = std::make_unique<SimulatorConfigLock>(folder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(first->status(), SimulatorConfigLock::Status::Held);
    QCOMPARE(first->errorString(), QString());
    QVERIFY(QFileInfo(QDir(folder).filePath(SimulatorConfigLock::kLockFile)).isFile());
    // where the file system refuses the lock, only this program's list holds the folder
    QCOMPARE(lockedForOtherPrograms(folder), !locksRefused);
    {
        SimulatorConfigLock second(folder, SimulatorConfigLock::Holder::LumaYuv);
        QCOMPARE(second.status(), SimulatorConfigLock::Status::Busy);
        SimulatorConfigLock spelledOtherwise(dir.filePath("simulator/../simulator/config/"),
                                             SimulatorConfigLock::Holder::SimulatorRun);
        QCOMPARE(spelledOtherwise.status(), SimulatorConfigLock::Status::Busy);
    }
    // a refused hold took nothing: the first still holds
    SimulatorConfigLock third(folder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(third.status(), SimulatorConfigLock::Status::Busy);
    first.reset();
    SimulatorConfigLock after(folder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(after.status(), SimulatorConfigLock::Status::Held);
}

// Threads of one program (a page's run, the Simulator tab's, the GUI thread) that take
// and let go the hold at the same time: never two hold it at once, and every hold goes.
void TestSimulatorConfigLock::threadsOfOneProgramExcludeEachOther()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("simulator/config");
    constexpr int kThreads = 4;
    constexpr int kTries = 300;
    std::atomic<int> holders{0}, most{0}, taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kTries; ++i) {
                SimulatorConfigLock hold(folder, SimulatorConfigLock::Holder::LumaYuv);
                if (hold.status() != SimulatorConfigLock::Status::Held)
                    continue;
                const int now = ++holders;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                ++taken;
                std::this_thread::yield();
                --holders;
            }
        });
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(most.load(), 1);
    QVERIFY(taken.load() > 0);
    SimulatorConfigLock after(folder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(after.status(), SimulatorConfigLock::Status::Held);
}

void TestSimulatorConfigLock::holdExcludesOtherProgramsTillItGoes()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    {
        SimulatorConfigLock hold(folder, SimulatorConfigLock::Holder::LumaYuv);
        QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
        QVERIFY(lockedForOtherPrograms(folder));
    }
    QVERIFY(!lockedForOtherPrograms(folder));
}

// Another program's hold refuses ours; killed, it leaves none behind.
void TestSimulatorConfigLock::killedProgramLeavesNoHold()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    QVERIFY(QDir().mkpath(folder));
    OtherProgram other(folder);
    QVERIFY(other.holds());
    {
        SimulatorConfigLock refused(folder, SimulatorConfigLock::Holder::LumaYuv);
        QCOMPARE(refused.status(), SimulatorConfigLock::Status::Busy);
    }
    other.kill();
    SimulatorConfigLock hold(folder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
}

void TestSimulatorConfigLock::folderThatCannotBeMadeFails()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("simulator"), "a file in the folder's place\n"));
    const QString folder = dir.filePath("simulator/config");
    SimulatorConfigLock hold(folder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Failed);
    QVERIFY2(hold.errorString().contains(folder), qPrintable(hold.errorString()));
    // nothing is held: the folder's place is free once it can be made
    QVERIFY(QFile::remove(dir.filePath("simulator")));
    SimulatorConfigLock later(folder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(later.status(), SimulatorConfigLock::Status::Held);
}

void TestSimulatorConfigLock::lockFileThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error"); // the errno whose text the reason gives; 0: none
    QTest::newRow("lock file read-only") << "read-only file" << int(SimulatorConfigLock::Status::Held) << 0;
    QTest::newRow("lock file of another user") << "other user's file" << int(SimulatorConfigLock::Status::Held) << 0;
    QTest::newRow("folder read-only, no lock file yet")
        << "read-only folder" << int(SimulatorConfigLock::Status::Failed) << EACCES;
    QTest::newRow("a folder at the lock file's name")
        << "folder at the name" << int(SimulatorConfigLock::Status::Failed) << EISDIR;
}

// A lock file this user may not write (read-only, or another user's) was a hold that
// Failed: it is locked through a descriptor open for reading, and other programs find it
// locked. A hold that cannot be taken names the lock file and the system's reason, and
// takes nothing. Permission bits do not stop root: the hold is taken with that power
// dropped (PermissionsBind).
void TestSimulatorConfigLock::lockFileThatCannotBeWritten()
{
    QFETCH(QString, obstacle);
    QFETCH(int, status);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + "/config";
    QVERIFY(QDir().mkpath(folder));
    const QString lock = QDir(folder).filePath(SimulatorConfigLock::kLockFile);
    const QByteArray local = QFile::encodeName(lock);
    if (obstacle == "read-only file") {
        QVERIFY(writeFile(lock, ""));
        QVERIFY(::chmod(local.constData(), 0444) == 0);
    } else if (obstacle == "other user's file") {
        if (::geteuid() != 0)
            QSKIP("only root can give the lock file to another user");
        QVERIFY(writeFile(lock, ""));
        QVERIFY(::chown(local.constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(local.constData(), 0644) == 0);
    } else if (obstacle == "read-only folder") {
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    } else {
        QVERIFY(QDir().mkpath(lock));
    }
    auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0755); });
    std::unique_ptr<SimulatorConfigLock> hold;
    {
        PermissionsBind bound;
        QVERIFY(bound.ok);
        hold = std::make_unique<SimulatorConfigLock>(folder, SimulatorConfigLock::Holder::LumaYuv);
    }
    QCOMPARE(int(hold->status()), status);
    if (status == int(SimulatorConfigLock::Status::Held)) {
        QCOMPARE(hold->errorString(), QString());
        QVERIFY(lockedForOtherPrograms(folder));
        hold.reset();
        QVERIFY(!lockedForOtherPrograms(folder));
        return;
    }
    QCOMPARE(hold->errorString(),
             QStringLiteral("Can not open %1: %2").arg(lock, QString::fromLocal8Bit(std::strerror(error))));
    QVERIFY(!QFileInfo(lock).isFile());
    // nothing was taken: the next hold meets the same obstacle, not a hold of this program
    PermissionsBind bound;
    QCOMPARE(SimulatorConfigLock(folder, SimulatorConfigLock::Holder::LumaYuv).status(),
             SimulatorConfigLock::Status::Failed);
}

using Holder = SimulatorConfigLock::Holder;

void TestSimulatorConfigLock::refusedHoldNamesTheKindOfRunThatHasIt_data()
{
    QTest::addColumn<QString>("where"); // the hold is of "this program", "another program", or a "bare lock"
    QTest::addColumn<int>("holder");
    QTest::newRow("luma YUV calculation, this program") << "this program" << int(Holder::LumaYuv);
    QTest::newRow("Simulator tab's run, this program") << "this program" << int(Holder::SimulatorRun);
    QTest::newRow("luma YUV calculation, another program") << "another program" << int(Holder::LumaYuv);
    QTest::newRow("Simulator tab's run, another program") << "another program" << int(Holder::SimulatorRun);
    QTest::newRow("Save Html File, another program") << "another program" << int(Holder::HtmlReport);
    QTest::newRow("a program that locks the file bare") << "bare lock" << int(Holder::Unknown);
}

// The luma page's busy line said "Another YUV calculation" whoever held the folder: a
// refused hold tells the kind of run that has it, from this program's list or from the
// record in the lock file of another program's hold; a hold that records none is Unknown.
// The record goes with the hold: the next holder's kind is the one told.
void TestSimulatorConfigLock::refusedHoldNamesTheKindOfRunThatHasIt()
{
    QFETCH(QString, where);
    QFETCH(int, holder);
    QTemporaryDir dir;
    const QString folder = dir.filePath("simulator/config");
    QVERIFY(QDir().mkpath(folder));
    std::unique_ptr<SimulatorConfigLock> own;
    std::unique_ptr<OtherHold> other;
    std::unique_ptr<OtherProgram> bare;
    if (where == "this program") {
        own = std::make_unique<SimulatorConfigLock>(folder, Holder(holder));
        QCOMPARE(own->status(), SimulatorConfigLock::Status::Held);
        QCOMPARE(int(own->holder()), holder);
    } else if (where == "another program") {
        other = std::make_unique<OtherHold>(folder, Holder(holder));
        QVERIFY(other->holds());
    } else {
        bare = std::make_unique<OtherProgram>(folder);
        QVERIFY(bare->holds());
    }
    for (Holder asking : {Holder::LumaYuv, Holder::SimulatorRun, Holder::HtmlReport}) {
        SimulatorConfigLock refused(folder, asking);
        QCOMPARE(refused.status(), SimulatorConfigLock::Status::Busy);
        QCOMPARE(int(refused.holder()), holder);
    }
    own.reset();
    other.reset();
    bare.reset();
    // the folder is free; the next hold's kind is the one a refused hold is told
    const Holder next = Holder(holder) == Holder::HtmlReport ? Holder::LumaYuv : Holder::HtmlReport;
    OtherHold nextHold(folder, next);
    QVERIFY(nextHold.holds());
    SimulatorConfigLock refused(folder, Holder::SimulatorRun);
    QCOMPARE(refused.status(), SimulatorConfigLock::Status::Busy);
    QCOMPARE(refused.holder(), next);
    nextHold.kill();
    // a killed holder's record does not keep the folder
    SimulatorConfigLock after(folder, Holder::SimulatorRun);
    QCOMPARE(after.status(), SimulatorConfigLock::Status::Held);
}

void TestSimulatorConfigLock::lockFileDeletedDuringAHoldLetsNoOtherProgramIn_data()
{
    QTest::addColumn<QString>("change"); // what becomes of the lock file during the hold
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("deleted and made anew") << "made anew";
    QTest::newRow("another file moved to its name") << "moved";
}

// A lock file deleted during a hold let a second program in: it made a new lock file and
// locked that. The hold keeps the folder from other programs whatever becomes of its lock
// file, and once it has gone the folder is free again.
void TestSimulatorConfigLock::lockFileDeletedDuringAHoldLetsNoOtherProgramIn()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString folder = dir.filePath("simulator/config");
    QVERIFY(QDir().mkpath(folder));
    const QString lock = QDir(folder).filePath(SimulatorConfigLock::kLockFile);
    OtherHold first(folder, Holder::SimulatorRun);
    QVERIFY(first.holds());
    if (change == "moved") {
        const QString other = dir.filePath("other.lock");
        QVERIFY(writeFile(other, ""));
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(lock).constData()) == 0);
    } else {
        QVERIFY(QFile::remove(lock));
        if (change == "made anew")
            QVERIFY(writeFile(lock, ""));
    }
    for (Holder asking : {Holder::LumaYuv, Holder::HtmlReport}) {
        SimulatorConfigLock second(folder, asking);
        QCOMPARE(second.status(), SimulatorConfigLock::Status::Busy);
        QCOMPARE(second.errorString(), QString());
    }
    first.kill();
    SimulatorConfigLock after(folder, Holder::LumaYuv);
    QCOMPARE(after.status(), SimulatorConfigLock::Status::Held);
    QVERIFY(lockedForOtherPrograms(folder));
}

// Another program deletes the lock file and locks a new one at its name between the
// opening of the old one and its lock here: the lock taken would be on a file nobody else
// finds. The hold sees that the file at the name is another one, tries that one, and is
// refused.
void TestSimulatorConfigLock::lockFileReplacedBetweenItsOpeningAndItsLock()
{
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + "/config";
    QVERIFY(QDir().mkpath(folder));
    const QString lock = QDir(folder).filePath(SimulatorConfigLock::kLockFile);
    QVERIFY(writeFile(lock, ""));
    // the other program locks only the file, as a build without the folder's lock does
    std::unique_ptr<OtherProgram> other;
    RefusedFileLocks::BeforeLock before(SimulatorConfigLock::kLockFile, [&] {
        QFile::remove(lock);
        other = std::make_unique<OtherProgram>(folder);
    });
    SimulatorConfigLock hold(folder, Holder::LumaYuv);
    QVERIFY(other && other->holds());
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Busy);
}

void TestSimulatorConfigLock::linkedLockFileIsNeverWrittenThrough_data()
{
    QTest::addColumn<QString>("obstacle"); // what stands at the lock file's name
    QTest::addColumn<QString>("reason");
    QTest::newRow("symbolic link to a user's file") << "symbolic link" << "it is a symbolic link";
    QTest::newRow("symbolic link to no file yet") << "dangling link" << "it is a symbolic link";
    QTest::newRow("second hard link of a user's file")
        << "hard link" << "it is a hard link, one of 2 names of one file";
    QTest::newRow("named pipe") << "pipe" << "it is a named pipe";
    // no open takes a socket: the line said "No such device or address"
    QTest::newRow("socket") << "socket" << "it is a socket";
    // a node of the null device, made here (root only): writing through it harms nothing
    QTest::newRow("character device") << "character device" << "it is a device";
}

// A hold opened the lock file following links and emptied it for its record: a symbolic
// link or a second hard link at the name emptied the user's file, a dangling link made
// one, and a pipe was held as a lock file. Anything but a regular file of one link is
// refused, naming the file and the reason, and nothing at the other end is touched.
void TestSimulatorConfigLock::linkedLockFileIsNeverWrittenThrough()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + "/config";
    QVERIFY(QDir().mkpath(folder));
    const QString lock = QDir(folder).filePath(SimulatorConfigLock::kLockFile);
    const QByteArray local = QFile::encodeName(lock);
    const QString user = dir.filePath("notes.txt");
    const QByteArray content("the user's own notes\n");
    int served = -1; // the socket's descriptor
    auto closeSocket = qScopeGuard([&served] {
        if (served >= 0)
            ::close(served);
    });
    if (obstacle != "dangling link")
        QVERIFY(writeFile(user, content));
    if (obstacle == "symbolic link" || obstacle == "dangling link")
        QVERIFY(::symlink(QFile::encodeName(user).constData(), local.constData()) == 0);
    else if (obstacle == "hard link")
        QVERIFY(::link(QFile::encodeName(user).constData(), local.constData()) == 0);
    else if (obstacle == "socket")
        QVERIFY((served = bindSocket(local)) >= 0);
    else if (obstacle == "character device" && ::mknod(local.constData(), S_IFCHR | 0644, makedev(1, 3)) != 0)
        QSKIP("only root can make a device node");
    else if (obstacle == "pipe")
        QVERIFY(::mkfifo(local.constData(), 0644) == 0);
    {
        SimulatorConfigLock hold(folder, Holder::SimulatorRun);
        QCOMPARE(hold.status(), SimulatorConfigLock::Status::Failed);
        QCOMPARE(hold.errorString(), QStringLiteral("Can not use %1 as the lock file: %2").arg(lock, reason));
    }
    if (obstacle == "dangling link")
        QVERIFY(!QFileInfo::exists(user));
    else if (obstacle != "pipe")
        QCOMPARE(readFile(user), content);
    // the refused hold kept nothing: the folder is free once the name is
    QVERIFY(QFile::remove(lock));
    SimulatorConfigLock after(folder, Holder::LumaYuv);
    QCOMPARE(after.status(), SimulatorConfigLock::Status::Held);
}

// A hold refused because another program has the folder read the kind of run from the
// lock file with an open that waits for a writer at a pipe: the window hung for as long as
// the other run went on. It reads nothing from a pipe and returns at once.
void TestSimulatorConfigLock::pipeAtTheLockFilesNameDoesNotBlockABusyHold()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("simulator/config");
    QVERIFY(QDir().mkpath(folder));
    OtherHold other(folder, Holder::HtmlReport);
    QVERIFY(other.holds());
    const QString lock = QDir(folder).filePath(SimulatorConfigLock::kLockFile);
    QVERIFY(QFile::remove(lock));
    QVERIFY(::mkfifo(QFile::encodeName(lock).constData(), 0644) == 0);
    SimulatorConfigLock refused(folder, Holder::LumaYuv);
    QCOMPARE(refused.status(), SimulatorConfigLock::Status::Busy);
    QCOMPARE(refused.holder(), Holder::Unknown);
}

// A pipe at the lock file's name that this user may only read is opened for reading only,
// as a lock file this user may not write is: an open that waited for a writer at the pipe
// held the run (and the window that asked) till another program opened it. The hold is
// refused at once, naming the pipe.
void TestSimulatorConfigLock::pipeThisUserMayOnlyReadBlockedTheHold()
{
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + "/config";
    QVERIFY(QDir().mkpath(folder));
    const QString lock = QDir(folder).filePath(SimulatorConfigLock::kLockFile);
    const QByteArray local = QFile::encodeName(lock);
    QVERIFY(::mkfifo(local.constData(), 0444) == 0);
    std::atomic<bool> bound{false};
    std::atomic<bool> done{false};
    SimulatorConfigLock::Status status = SimulatorConfigLock::Status::Held;
    QString error;
    std::thread holding([&] {
        PermissionsBind permissions; // root, too, may only read the pipe
        bound = permissions.ok;
        SimulatorConfigLock hold(folder, Holder::LumaYuv);
        status = hold.status();
        error = hold.errorString();
        done = true;
    });
    // A hold that waits at the pipe ends only once a writer comes: one comes after a
    // deadline, so that the test ends either way.
    const bool ended = QTest::qWaitFor([&done] { return done.load(); }, 30000);
    int writer = -1;
    if (!ended)
        writer = ::open(local.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    holding.join();
    if (writer >= 0)
        ::close(writer);
    QVERIFY(bound);
    QVERIFY2(ended, "the hold waited for a writer at the pipe");
    QCOMPARE(status, SimulatorConfigLock::Status::Failed);
    QCOMPARE(error, QStringLiteral("Can not use %1 as the lock file: it is a named pipe").arg(lock));
}

// Another program gave the lock file a second name during a hold (a link of the user's to
// keep it): the end of the hold emptied the file that name now stands for too. A file of
// more than one name is left as it is.
void TestSimulatorConfigLock::endOfAHoldEmptiedALockFileThatGainedASecondName()
{
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + "/config";
    QVERIFY(QDir().mkpath(folder));
    const QString lock = QDir(folder).filePath(SimulatorConfigLock::kLockFile);
    const QString kept = dir.filePath("kept.lock");
    {
        SimulatorConfigLock hold(folder, Holder::HtmlReport);
        QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
        QCOMPARE(readFile(lock), QByteArray("html-report\n"));
        QVERIFY(::link(QFile::encodeName(lock).constData(), QFile::encodeName(kept).constData()) == 0);
    }
    QCOMPARE(readFile(kept), QByteArray("html-report\n"));
    QCOMPARE(readFile(lock), QByteArray("html-report\n"));
}

void TestSimulatorConfigLock::folderReplacedDuringAHoldIsNoLongerHeld_data()
{
    QTest::addColumn<QString>("change"); // what becomes of the held folder
    QTest::newRow("moved away and made anew") << "moved, made anew";
    QTest::newRow("deleted and made anew") << "deleted, made anew";
    QTest::newRow("moved away") << "moved";
    QTest::newRow("its parent moved away and made anew") << "parent moved, made anew";
}

// A folder moved away or deleted and made anew during a hold let another program in at the
// new folder while the run went on using the name. The hold is of the folder it locked: the
// folder at the name is free for another program, and the hold says it is lost, naming the
// folder, so that the run stops before it uses the name again.
void TestSimulatorConfigLock::folderReplacedDuringAHoldIsNoLongerHeld()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString folder = dir.filePath("simulator/config");
    QVERIFY(QDir().mkpath(folder));
    LaterHold otherProgram(folder);
    SimulatorConfigLock hold(folder, Holder::SimulatorRun);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
    QCOMPARE(hold.lost(), QString());
    if (change.startsWith("parent moved"))
        QVERIFY(QDir().rename(dir.filePath("simulator"), dir.filePath("old simulator")));
    else if (change.startsWith("moved"))
        QVERIFY(QDir().rename(folder, dir.filePath("simulator/old config")));
    else
        QVERIFY(QDir(folder).removeRecursively());
    if (change.endsWith("made anew"))
        QVERIFY(QDir().mkpath(folder));
    QCOMPARE(hold.lost(), QStringLiteral("The folder %1 was moved or deleted while this run held it").arg(folder));
    if (change.endsWith("made anew")) {
        // within this program the name stays taken till the hold goes
        QCOMPARE(SimulatorConfigLock(folder, Holder::LumaYuv).status(), SimulatorConfigLock::Status::Busy);
        QVERIFY(otherProgram.take());
    }
}

QTEST_GUILESS_MAIN(TestSimulatorConfigLock)
#include "tst_simulatorconfiglock.moc"
