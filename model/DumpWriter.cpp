/*
 * Runs one background thread that writes patch dumps. post stores a patch under its absolute file
 * name, replacing one still waiting. run takes entries from that map, writes them with the lock
 * released, and signals idle once the map is empty. The destructor of the function-local instance
 * stops the thread only after the map is drained.
 */
#include "DumpWriter.h"

#include "PatchTools.h"

#include "cJSON.h"

#include <QFileInfo>

DumpWriter &DumpWriter::instance()
{
    static DumpWriter writer;
    return writer;
}

// mWorker is declared last, so the mutex, conditions and map exist before the thread starts.
DumpWriter::DumpWriter() : mWorker([this] { run(); })
{
}

DumpWriter::~DumpWriter()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mWorker.join();
}

void DumpWriter::post(const QString &fileName, CJsonHelpers::Ptr patch)
{
    {
        // The folder is taken now: the worker may write after the current one changed.
        const QString where = QFileInfo(fileName).absoluteFilePath();
        std::lock_guard<std::mutex> lock(mMutex);
        mPending[where] = std::move(patch);
    }
    mWake.notify_one();
}

void DumpWriter::waitIdle()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [this] { return mPending.empty() && !mWriting; });
}

void DumpWriter::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStop || !mPending.empty(); });
        if (mPending.empty() && mStop)
            return;
        auto first = mPending.begin();
        const QString fileName = first->first;
        CJsonHelpers::Ptr patch = std::move(first->second);
        mPending.erase(first);
        mWriting = true;
        lock.unlock();
        PatchTools::dump(patch.get(), fileName);
        patch.reset();
        lock.lock();
        mWriting = false;
        if (mPending.empty())
            mIdle.notify_all();
    }
}
