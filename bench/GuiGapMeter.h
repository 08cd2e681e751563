// How long a window's GUI thread goes without a turn of its event loop while one of the
// window's workers runs: a precise 1 ms timer notes every turn from begin() to the end of
// the wait. Each counted wait gives its longest gap; report() writes their mean
// ("gui_gap_ms") and the longest of all ("gui_gap_max_ms") as benchmark counters.
#pragma once

#include "WorkerThreads.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

class GuiGapMeter
{
public:
    // kind: the worker whose end closes a wait; without workers the meter only idles.
    explicit GuiGapMeter(WorkerThreads *workers = nullptr, int kind = -1)
    {
        mTick.setTimerType(Qt::PreciseTimer);
        mTick.setInterval(1);
        QObject::connect(&mTick, &QTimer::timeout, [this] { note(); });
        if (workers)
            QObject::connect(workers, &WorkerThreads::finished, &mLoop, [this, kind](int ended) {
                // What the end of the run left to the event loop (paints, log lines) is measured too.
                if (ended == kind) {
                    mEnded = true;
                    QTimer::singleShot(50, &mLoop, &QEventLoop::quit);
                }
            });
        mClock.start();
    }

    // Call right before the click that starts the work, so that the click is measured too.
    void begin()
    {
        mEnded = false;
        mLongest = 0;
        mLast = mClock.nsecsElapsed();
        mTick.start();
    }

    // Turns the event loop until the worker ends, or gives up after deadlineMs (the deadline
    // goes with this wait): false when the worker did not end, and the wait is not counted.
    bool waitForWorker(int deadlineMs)
    {
        {
            QObject wait;
            QTimer::singleShot(deadlineMs, &wait, [this] { mLoop.quit(); });
            mLoop.exec();
        }
        return finish(mEnded);
    }

    // Turns the event loop until object is destroyed, or gives up after deadlineMs: false
    // when it was not, and the wait is not counted. The gap that ends with its destruction
    // is counted.
    bool waitForGone(QObject *object, int deadlineMs)
    {
        bool gone = false;
        {
            QObject wait;
            QObject::connect(object, &QObject::destroyed, &wait, [this, &gone] {
                gone = true;
                mLoop.quit();
            });
            QTimer::singleShot(deadlineMs, &wait, [this] { mLoop.quit(); });
            mLoop.exec();
        }
        return finish(gone);
    }

    // Turns the event loop of an idle window for ms; the reference for the machine's own gaps.
    void idleFor(int ms)
    {
        QTimer::singleShot(ms, &mLoop, &QEventLoop::quit);
        mLoop.exec();
        finish(true);
    }

    void report(benchmark::State &state) const
    {
        if (mRuns == 0)
            return;
        state.counters["gui_gap_ms"] = mSumOfLongestMs / mRuns;
        state.counters["gui_gap_max_ms"] = double(mLongestOfAll) / 1e6;
    }

private:
    void note()
    {
        const qint64 now = mClock.nsecsElapsed();
        mLongest = std::max(mLongest, now - mLast);
        mLast = now;
    }

    bool finish(bool counted)
    {
        mTick.stop();
        note();
        if (counted) {
            mSumOfLongestMs += double(mLongest) / 1e6;
            mLongestOfAll = std::max(mLongestOfAll, mLongest);
            ++mRuns;
        }
        return counted;
    }

    QElapsedTimer mClock;
    QTimer mTick;
    QEventLoop mLoop;
    bool mEnded = false;
    qint64 mLast = 0;
    qint64 mLongest = 0; // ns, of the current wait
    double mSumOfLongestMs = 0.0;
    qint64 mLongestOfAll = 0; // ns
    int mRuns = 0;
};
