// Worker threads of a window: one routine per kind, `finished` after the routine's own
// signals, stop requests that cut sleeps and child processes short, and an owner that
// never leaves a routine running behind it.
#include "WorkerThreads.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <stdexcept>

namespace {

// Lives on the test's thread; a routine emits its signal from the worker, so the
// delivery is queued, as a window's signals are.
class Reporter : public QObject
{
    Q_OBJECT
public:
    // The slots append here in the order their calls are delivered: a progress step as its number,
    // the end of a routine as "finished " and its kind.
    QStringList events;
signals:
    // Emitted from the worker's thread while the receiver lives on the test's thread, so the
    // automatic connection queues each step behind the ones before it.
    void progress(int step);
public slots:
    void onProgress(int step) { events << QString::number(step); }
    void onFinished(int kind) { events << QStringLiteral("finished %1").arg(kind); }
};

// Used as a sleep that only a stop request can end.
constexpr int kLongSleepMs = 10 * 60 * 1000; // far beyond the test time-out

} // namespace

class TestWorkerThreads : public QObject
{
    Q_OBJECT

private slots:
    void secondStartOfAKindRefused();
    void finishedComesAfterTheRoutinesSignals();
    void ownerDestroyedDuringSleepStopsTheRoutine();
    void exceptionIsCaughtAndLogged();
    void waitAllJoinsAndFinishedStillFollows();
    void waitAllTimesOut();
    void waitForProcess_data();
    void waitForProcess();
    void unstoppableTokenSleeps();
};

// Each kind holds at most one routine: a second start of a running kind returns false, while a
// free kind starts at once.
void TestWorkerThreads::secondStartOfAKindRefused()
{
    WorkerThreads threads;
    QSignalSpy finished(&threads, &WorkerThreads::finished);
    std::atomic<int> runs{0};
    auto waitForStop = [&runs](const StopToken &stop) {
        ++runs;
        stop.sleepFor(kLongSleepMs);
    };
    QVERIFY(threads.start(1, waitForStop));
    QVERIFY(!threads.start(1, waitForStop));
    QVERIFY(threads.isRunning(1));
    QVERIFY(threads.start(2, waitForStop));
    // An empty routine is refused even for a kind that is free.
    QVERIFY(!threads.start(3, {}));

    threads.requestStop(1);
    QVERIFY(finished.wait(5000));
    // `finished` carries the kind that ended; takeFirst removes it, so the two counted below are
    // kind 2's and the restarted kind 1's.
    QCOMPARE(finished.takeFirst().at(0).toInt(), 1);
    QVERIFY(!threads.isRunning(1));
    QVERIFY(threads.isRunning(2));
    // The kind is free again once its `finished` came.
    QVERIFY(threads.start(1, [](const StopToken &) {}));
    // Stops kind 2's sleep; the no-op routine of kind 1 ends on its own. runs stays at 2 because
    // that routine does not count.
    threads.requestStopAll();
    QTRY_COMPARE(finished.count(), 2);
    QVERIFY(!threads.anyRunning());
    QCOMPARE(runs.load(), 2);
}

void TestWorkerThreads::finishedComesAfterTheRoutinesSignals()
{
    Reporter reporter;
    connect(&reporter, &Reporter::progress, &reporter, &Reporter::onProgress);
    WorkerThreads threads;
    connect(&threads, &WorkerThreads::finished, &reporter, &Reporter::onFinished);
    QSignalSpy finished(&threads, &WorkerThreads::finished);
    // All 200 steps are queued before the routine returns, so they must all be delivered before
    // `finished`: 200 steps plus one finished give 201 events.
    QVERIFY(threads.start(4, [&reporter](const StopToken &) {
        for (int i = 0; i < 200; ++i)
            emit reporter.progress(i);
    }));
    QVERIFY(finished.wait(5000));
    QCOMPARE(reporter.events.size(), 201);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(reporter.events.at(i), QString::number(i));
    QCOMPARE(reporter.events.last(), QStringLiteral("finished 4"));
}

void TestWorkerThreads::ownerDestroyedDuringSleepStopsTheRoutine()
{
    std::atomic<bool> entered{false};
    std::atomic<int> sleepResult{-1};
    // Made on the heap so that it can be destroyed while the routine is still inside its sleep.
    auto *threads = new WorkerThreads;
    QVERIFY(threads->start(0, [&](const StopToken &stop) {
        entered = true;
        sleepResult = stop.sleepFor(kLongSleepMs) ? 1 : 0;
    }));
    QTRY_VERIFY(entered.load());
    // Were the sleep not cut short, this would hang until the test's time-out.
    delete threads;
    // sleepFor returns false when a stop cuts it short. The delete returned only after the routine
    // had stored that result, otherwise the value would still be -1.
    QCOMPARE(sleepResult.load(), 0);
}

void TestWorkerThreads::exceptionIsCaughtAndLogged()
{
    WorkerThreads threads;
    QSignalSpy finished(&threads, &WorkerThreads::finished);
    // The critical message must come with exactly this text, the exception's what() included.
    QTest::ignoreMessage(QtCriticalMsg, "Worker 7 ended by an exception: broken input");
    QVERIFY(threads.start(7, [](const StopToken &) { throw std::runtime_error("broken input"); }));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toInt(), 7);
    QVERIFY(!threads.isRunning(7));
}

void TestWorkerThreads::waitAllJoinsAndFinishedStillFollows()
{
    WorkerThreads threads;
    QSignalSpy finished(&threads, &WorkerThreads::finished);
    std::atomic<int> done{0};
    for (int kind = 0; kind < 3; ++kind)
        QVERIFY(threads.start(kind, [&done](const StopToken &stop) {
            stop.sleepFor(5);
            ++done;
        }));
    // A timeout of -1 waits without a limit. `finished` comes later through the event loop, so it
    // is counted with QTRY.
    QVERIFY(threads.waitAll(-1));
    QCOMPARE(done.load(), 3);
    QVERIFY(!threads.anyRunning());
    QTRY_COMPARE(finished.count(), 3);
}

void TestWorkerThreads::waitAllTimesOut()
{
    WorkerThreads threads;
    QVERIFY(threads.start(1, [](const StopToken &stop) { stop.sleepFor(kLongSleepMs); }));
    // Ten milliseconds cannot end a routine that is sleeping, so waitAll returns false and the
    // kind still runs.
    QVERIFY(!threads.waitAll(10));
    QVERIFY(threads.isRunning(1));
    threads.requestStopAll();
    QVERIFY(threads.waitAll(-1));
    QVERIFY(!threads.isRunning(1));
}

void TestWorkerThreads::waitForProcess_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("exitCode");
    // exitCode is checked only when expected is true; the -1 in the other rows is never read.
    QTest::newRow("ends by itself") << "sh" << QStringList{"-c", "exit 3"} << 30000 << false << true << 3;
    QTest::newRow("time-out kills") << "sleep" << QStringList{"600"} << 50 << false << false << -1;
    // A timeout of -1 gives no limit, so only requestStop can end the wait and kill the child.
    QTest::newRow("stop kills") << "sleep" << QStringList{"600"} << -1 << true << false << -1;
    // waitForStarted fails here and its result is ignored; waitForProcess must still return false
    // for a child that never ran.
    QTest::newRow("not startable") << "/nonexistent/program" << QStringList{} << 1000 << false << false << -1;
}

void TestWorkerThreads::waitForProcess()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, timeoutMs);
    QFETCH(bool, stop);
    QFETCH(bool, expected);
    QFETCH(int, exitCode);

    WorkerThreads threads;
    std::atomic<bool> started{false};
    std::atomic<int> result{-1};
    std::atomic<int> code{-1};
    std::atomic<bool> gone{false};
    QVERIFY(threads.start(0, [&](const StopToken &token) {
        QProcess child;
        child.start(program, arguments);
        child.waitForStarted(5000);
        started = true;
        result = token.waitForProcess(child, timeoutMs) ? 1 : 0;
        if (result == 1)
            code = child.exitCode();
        // In every row the child must no longer be running once waitForProcess has returned,
        // killed or not.
        gone = child.state() == QProcess::NotRunning;
    }));
    // The stop is sent only after the child has been started, so it reaches the process wait.
    QTRY_VERIFY(started.load());
    if (stop)
        threads.requestStop(0);
    QVERIFY(threads.waitAll(-1));
    QCOMPARE(result.load(), expected ? 1 : 0);
    QVERIFY(gone.load());
    if (expected)
        QCOMPARE(code.load(), exitCode);
}

// A token made on its own belongs to no owner: it is never stopped, and sleepFor returns true even
// for 0 ms.
void TestWorkerThreads::unstoppableTokenSleeps()
{
    StopToken token;
    QVERIFY(!token.stopRequested());
    QVERIFY(token.sleepFor(1));
    QVERIFY(token.sleepFor(0));
}

QTEST_GUILESS_MAIN(TestWorkerThreads)
#include "tst_workerthreads.moc"
