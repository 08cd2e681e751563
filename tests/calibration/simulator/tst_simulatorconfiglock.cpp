// The hold of a run on the simulator's configuration folder: two holds of one program
// exclude each other, also where the file system refuses locks; a hold excludes another
// program, and a program's hold goes with it when it is killed.
#include "RefusedFileLocks.h"
#include "SimulatorConfigLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <csignal>
#include <fcntl.h>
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

// Whether another program finds the lock file of folder locked (a child process that tries it once).
bool lockedForOtherPrograms(const QString &folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(SimulatorConfigLock::kLockFile));
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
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
    void holdExcludesOtherProgramsTillItGoes();
    void killedProgramLeavesNoHold();
    void folderThatCannotBeMadeFails();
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

QTEST_GUILESS_MAIN(TestSimulatorConfigLock)
#include "tst_simulatorconfiglock.moc"
