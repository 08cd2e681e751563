#pragma once

#include "StopToken.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

// The worker threads of one window: at most one running routine per kind (a module's
// calibration run, a chart finder's measuring run, a capture job ...).
//
// All members are called on the owner's thread. A routine runs on a thread of its own
// and reports through queued signals; when it returns, `finished(kind)` is emitted on
// the owner's thread, after every signal the routine emitted to that thread. The
// destructor asks every routine to stop and waits for it, so no routine outlives the
// owner; a routine that emits to a receiver through a blocking queued connection
// would therefore deadlock the owner's destruction and must not do so.
class WorkerThreads : public QObject
{
    Q_OBJECT

public:
    using Routine = std::function<void(const StopToken &)>;

    explicit WorkerThreads(QObject *parent = nullptr);
    ~WorkerThreads() override;

    // Starts the routine on a new thread. False (and nothing started) while a routine of
    // the same kind is still running, i.e. until its `finished` was emitted.
    bool start(int kind, Routine routine);
    bool isRunning(int kind) const;
    bool anyRunning() const;

    void requestStop(int kind);
    void requestStopAll();

    // Waits up to ms milliseconds (negative: without limit) for every routine to return
    // and joins the threads. True when none is left running. `finished` still follows
    // through the event loop for every routine that ended.
    bool waitAll(int ms);

signals:
    void finished(int kind);

private:
    struct Job;
    Q_INVOKABLE void collectFinished(quint64 serial);

    std::map<int, std::shared_ptr<Job>> mJobs;
    quint64 mNextSerial = 0;
    // Ended routines, handed from their threads to the owner's under this lock.
    std::mutex mEndedMutex;
    std::map<quint64, std::pair<int, std::shared_ptr<Job>>> mEnded;
};
