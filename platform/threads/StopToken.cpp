/*
 * Implements the stop flag that copies of a token share, and the waits that honour it. Every read
 * and write of the flag goes through the state's mutex. requestStop sets the flag and wakes
 * sleepers on the condition variable, so sleepFor returns at once. waitForProcess blocks inside Qt
 * rather than on the condition variable, so it checks the flag every 20 ms between short process
 * waits, and it kills the child when a stop or the time limit ends the wait.
 */
#include "StopToken.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <chrono>

namespace {
// How often a process wait looks at the stop flag.
constexpr int kProcessPollMs = 20;
// How long a killed child is given to be reaped.
constexpr int kKillReapMs = 2000;
} // namespace

StopToken::StopToken() : mState(std::make_shared<State>()) {}

bool StopToken::stopRequested() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->stop;
}

void StopToken::requestStop() const
{
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->stop = true;
    }
    // The notify comes after the lock is released so that woken sleepers can take the mutex at
    // once; the flag was already set under the lock, so no sleeper can miss it.
    mState->wake.notify_all();
}

bool StopToken::sleepFor(int ms) const
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    if (ms <= 0)
        return !mState->stop;
    // The predicate is checked before waiting and after every wake-up. A stop that came before the
    // call returns false without sleeping, and a spurious wake-up goes back to sleep.
    const bool stopped = mState->wake.wait_for(lock, std::chrono::milliseconds(ms),
                                                [this] { return mState->stop; });
    return !stopped;
}

bool StopToken::waitForProcess(QProcess &process, int ms) const
{
    if (process.state() == QProcess::NotRunning)
        return process.error() != QProcess::FailedToStart && !stopRequested();
    // The clock below starts only after this wait, so time spent starting does not count against
    // ms.
    if (process.state() == QProcess::Starting && !process.waitForStarted(ms < 0 ? 30000 : ms))
        return false;

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (stopRequested())
            break;
        int slice = kProcessPollMs;
        if (ms >= 0) {
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                break;
            // Example: with ms = 50 and 45 ms elapsed, left is 5, so the last slice is 5 ms
            // instead of 20.
            slice = int(std::min<qint64>(slice, left));
        }
        // Checking the state as well covers a child that ended between slices.
        if (process.waitForFinished(slice) || process.state() == QProcess::NotRunning)
            return true;
    }
    process.kill();
    // The reap wait is bounded by kKillReapMs, so a child that outlives the kill holds the caller
    // for at most that long.
    process.waitForFinished(kKillReapMs);
    return false;
}
