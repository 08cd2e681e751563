#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

class QProcess;

// What a worker routine sees of its owner's wish to stop. Tokens are cheap copies of
// one shared state: the owner requests the stop, the routine polls it or sleeps on it.
class StopToken
{
public:
    // A token that nobody can stop (for running a routine directly, e.g. in tests).
    StopToken();

    bool stopRequested() const;

    // Sleeps for ms milliseconds; a stop request wakes it at once.
    // Returns true when the whole time passed, false when cut short by a stop.
    bool sleepFor(int ms) const;

    // Waits until the child finishes, at most ms milliseconds (negative: no limit other
    // than a stop). On a stop or a time-out the child is killed and reaped, and the
    // result is false. True only when the child ended by itself; its exit code and
    // status are then the caller's to check. A child that failed to start gives false.
    bool waitForProcess(QProcess &process, int ms) const;

private:
    friend class WorkerThreads;
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
    };
    explicit StopToken(std::shared_ptr<State> state) : mState(std::move(state)) {}
    void requestStop() const;

    std::shared_ptr<State> mState;
};
