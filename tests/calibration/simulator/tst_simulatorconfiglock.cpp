// The hold of a run on the simulator's configuration folder: two holds of one program
// exclude each other, also where the file system refuses locks; a hold excludes another
// program, and a program's hold goes with it when it is killed.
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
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
    auto first = std::make_unique<SimulatorConfigLock>(folder);
    QCOMPARE(first->status(), SimulatorConfigLock::Status::Held);
    QCOMPARE(first->errorString(), QString());
    QVERIFY(QFileInfo(QDir(folder).filePath(SimulatorConfigLock::kLockFile)).isFile());
    // where the file system refuses the lock, only this program's list holds the folder
    QCOMPARE(lockedForOtherPrograms(folder), !locksRefused);
    {
        SimulatorConfigLock second(folder);
        QCOMPARE(second.status(), SimulatorConfigLock::Status::Busy);
        SimulatorConfigLock spelledOtherwise(dir.filePath("simulator/../simulator/config/"));
        QCOMPARE(spelledOtherwise.status(), SimulatorConfigLock::Status::Busy);
    }
    // a refused hold took nothing: the first still holds
    SimulatorConfigLock third(folder);
    QCOMPARE(third.status(), SimulatorConfigLock::Status::Busy);
    first.reset();
    SimulatorConfigLock after(folder);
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
                SimulatorConfigLock hold(folder);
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
    SimulatorConfigLock after(folder);
    QCOMPARE(after.status(), SimulatorConfigLock::Status::Held);
}

void TestSimulatorConfigLock::holdExcludesOtherProgramsTillItGoes()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    {
        SimulatorConfigLock hold(folder);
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
        SimulatorConfigLock refused(folder);
        QCOMPARE(refused.status(), SimulatorConfigLock::Status::Busy);
    }
    other.kill();
    SimulatorConfigLock hold(folder);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
}

void TestSimulatorConfigLock::folderThatCannotBeMadeFails()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("simulator"), "a file in the folder's place\n"));
    const QString folder = dir.filePath("simulator/config");
    SimulatorConfigLock hold(folder);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Failed);
    QVERIFY2(hold.errorString().contains(folder), qPrintable(hold.errorString()));
    // nothing is held: the folder's place is free once it can be made
    QVERIFY(QFile::remove(dir.filePath("simulator")));
    SimulatorConfigLock later(folder);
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
        hold = std::make_unique<SimulatorConfigLock>(folder);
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
    QCOMPARE(SimulatorConfigLock(folder).status(), SimulatorConfigLock::Status::Failed);
}

QTEST_GUILESS_MAIN(TestSimulatorConfigLock)
#include "tst_simulatorconfiglock.moc"
