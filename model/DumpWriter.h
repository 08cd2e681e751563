#pragma once

#include "CJsonHelpers.h"

#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// Writes patch dumps ("AutoWrite.json" and the like) off the caller's thread. A dump
// posted while an earlier one for the same file still waits replaces it, so when edits
// come faster than the disk only the newest is written; the file ends with the last
// dump posted. What is pending at exit is written before the program ends.
class DumpWriter
{
public:
    static DumpWriter &instance();
    ~DumpWriter();
    DumpWriter(const DumpWriter &) = delete;
    DumpWriter &operator=(const DumpWriter &) = delete;

    // Queues patch (taken over; null leaves the file empty) for fileName, a relative name
    // being taken in the current folder of the call.
    void post(const QString &fileName, CJsonHelpers::Ptr patch);
    // Returns once every dump posted before the call is on disk.
    void waitIdle();

private:
    DumpWriter();
    void run();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::map<QString, CJsonHelpers::Ptr> mPending;
    bool mWriting = false;
    bool mStop = false;
    std::thread mWorker;
};
