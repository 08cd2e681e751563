/*
 * Runs each routine on its own std::thread and keeps one Job per kind in mJobs, which only the
 * owner's thread touches. When a routine returns, its thread marks the Job done under the Job's
 * mutex, files it in mEnded under a serial number and queues collectFinished to the owner's
 * thread. collectFinished then joins the thread, drops the Job and emits finished. The serial
 * tells a late report apart from a newer Job of the same kind. waitAll joins threads early but
 * leaves mEnded to the queued call, so finished is still emitted.
 */
#include "WorkerThreads.h"

#include <QDebug>
#include <QMetaObject>

#include <chrono>
#include <exception>
#include <thread>

// Shared by mJobs, mEnded and the thread's lambda, so the Job lives until the last of them lets
// go. done and doneChanged let waitAll block until the routine ends, without joining blindly.
struct WorkerThreads::Job
{
    std::thread thread;
    // Each job gets a state of its own, so stopping one kind never reaches another.
    StopToken token{std::make_shared<StopToken::State>()};
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;

    void join()
    {
        if (thread.joinable())
            thread.join();
    }
};

WorkerThreads::WorkerThreads(QObject *parent) : QObject(parent) {}

WorkerThreads::~WorkerThreads()
{
    // The stop request comes before the joins, so that a routine which loops until stopped can
    // return.
    requestStopAll();
    for (auto &entry : mJobs)
        entry.second->join();
}

bool WorkerThreads::start(int kind, Routine routine)
{
    // A kind stays in mJobs until collectFinished or waitAll removes it, not merely until its
    // routine returns.
    if (!routine || isRunning(kind))
        return false;
    auto job = std::make_shared<Job>();
    mJobs[kind] = job;
    // Serials only grow, so each report in mEnded names exactly one start.
    const quint64 serial = mNextSerial++;
    // The owner joins the thread before it goes, so `this` outlives the routine.
    job->thread = std::thread([this, kind, serial, job, routine = std::move(routine)] {
        // The catch blocks keep an exception from leaving the thread's function, where it would
        // call std::terminate; the job still counts as ended.
        try {
            routine(job->token);
        } catch (const std::exception &e) {
            qCritical().noquote() << QStringLiteral("Worker %1 ended by an exception: %2")
                                         .arg(kind)
                                         .arg(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            qCritical().noquote() << QStringLiteral("Worker %1 ended by an unknown exception").arg(kind);
        }
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->done = true;
        }
        job->doneChanged.notify_all();
        {
            std::lock_guard<std::mutex> lock(mEndedMutex);
            // The Job goes to mEnded, not mJobs, because mJobs belongs to the owner's thread; this
            // is the thread's only write into the owner's maps.
            mEnded[serial] = {kind, job};
        }
        // Posted after everything the routine posted to the owner's thread, so it is
        // delivered after the routine's own queued signals.
        QMetaObject::invokeMethod(this, "collectFinished", Qt::QueuedConnection, Q_ARG(quint64, serial));
    });
    return true;
}

bool WorkerThreads::isRunning(int kind) const
{
    return mJobs.count(kind) != 0;
}

bool WorkerThreads::anyRunning() const
{
    return !mJobs.empty();
}

void WorkerThreads::requestStop(int kind)
{
    auto it = mJobs.find(kind);
    if (it != mJobs.end())
        it->second->token.requestStop();
}

void WorkerThreads::requestStopAll()
{
    for (auto &entry : mJobs)
        entry.second->token.requestStop();
}

bool WorkerThreads::waitAll(int ms)
{
    // One deadline covers all jobs, so ms bounds the whole wait, not each job. With a negative ms
    // the untimed wait below is used and the deadline is ignored.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    bool allDone = true;
    for (auto it = mJobs.begin(); it != mJobs.end();) {
        Job &job = *it->second;
        {
            std::unique_lock<std::mutex> lock(job.mutex);
            if (ms < 0)
                job.doneChanged.wait(lock, [&job] { return job.done; });
            else
                job.doneChanged.wait_until(lock, deadline, [&job] { return job.done; });
            // A job still running keeps its entry and its thread, and the result turns false. With
            // ms = 0 every running job is passed over at once.
            if (!job.done) {
                allDone = false;
                ++it;
                continue;
            }
        }
        job.join();
        // Erasing the entry here frees the kind for start() before finished is emitted.
        it = mJobs.erase(it);
    }
    return allDone;
}

void WorkerThreads::collectFinished(quint64 serial)
{
    int kind = 0;
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(mEndedMutex);
        auto ended = mEnded.find(serial);
        if (ended == mEnded.end())
            return;
        kind = ended->second.first;
        job = std::move(ended->second.second);
        mEnded.erase(ended);
    }
    auto it = mJobs.find(kind);
    // The pointer comparison skips an entry that waitAll already removed and a newer job of the
    // same kind started since. In both cases only finished is emitted.
    if (it != mJobs.end() && it->second == job) {
        job->join();
        mJobs.erase(it);
    }
    emit finished(kind);
}
