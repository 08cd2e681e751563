#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that open, render and measure pictures for one viewer window. Jobs run
// in the order posted (two at a time by default); the owner waits for them before it
// goes, so a job may use the owner it was posted by.
class ViewerWorker
{
public:
    explicit ViewerWorker(int threads = 2);
    ~ViewerWorker(); // waits for the queued and running jobs, then stops the threads
    ViewerWorker(const ViewerWorker &) = delete;
    ViewerWorker &operator=(const ViewerWorker &) = delete;

    void post(std::function<void()> job);
    // Blocks until no job is queued or running.
    void waitIdle();

private:
    void run();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<std::function<void()>> mJobs;
    int mRunning = 0;
    bool mStop = false;
    std::vector<std::thread> mThreads;
};
