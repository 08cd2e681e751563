/*
 * A fixed pool of threads sharing one FIFO queue under one mutex. mWake wakes idle threads for new
 * jobs or for stopping. mIdle announces that the queue is empty and no job is running.
 */
#include "ViewerWorker.h"

ViewerWorker::ViewerWorker(int threads)
{
    for (int i = 0; i < threads; ++i)
        mThreads.emplace_back([this]() { run(); });
}

ViewerWorker::~ViewerWorker()
{
    // Draining first means every job posted before destruction still runs before the threads stop.
    waitIdle();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    for (std::thread &t : mThreads)
        t.join();
}

void ViewerWorker::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

void ViewerWorker::waitIdle()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [this]() { return mJobs.empty() && mRunning == 0; });
}

void ViewerWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // Wakes on stop only when the queue is empty. Queued jobs are always taken before a
            // thread leaves.
            mWake.wait(lock, [this]() { return mStop || !mJobs.empty(); });
            if (mJobs.empty())
                return; // stopping
            job = std::move(mJobs.front());
            mJobs.pop_front();
            // Counted while still under the lock, so waitIdle never sees an empty queue with a job
            // in flight uncounted.
            ++mRunning;
        }
        job();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            --mRunning;
        }
        // Each finished job re-wakes waiters; they check the predicate themselves.
        mIdle.notify_all();
    }
}
