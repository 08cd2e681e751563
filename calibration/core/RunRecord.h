#pragma once

// How a calibration page keeps the result of its runs, and what a run measured through.

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <memory>
#include <mutex>
#include <utility>

// The black levels a run subtracted: R, Gr, Gb, B in the 16-bit domain (-1 none), as the
// window holds them.
struct BlackLevels
{
    std::array<int, 4> levels{{-1, -1, -1, -1}};

    static BlackLevels of(const int values[4])
    {
        BlackLevels out;
        for (int c = 0; c < 4; ++c)
            out.levels[c] = values[c];
        return out;
    }
    bool operator==(const BlackLevels &other) const { return levels == other.levels; }
    bool operator!=(const BlackLevels &other) const { return levels != other.levels; }
    // "64/64/64/64": the levels on the 12-bit scale the BLC page shows ("-" for none).
    QString text() const
    {
        QStringList parts;
        for (int level : levels)
            parts << (level < 0 ? QStringLiteral("-") : QString::number(level / 16));
        return parts.join(QLatin1Char('/'));
    }
};

// What a result was measured through: the black levels in use when it was measured and,
// for the pages that read shading tables, the version of the tables in use then (0: no
// tables were applied). A Save compares it with what is in use now.
struct MeasuredThrough
{
    BlackLevels blackLevels;
    bool usesShading = false;
    quint64 shadingVersion = 0;

    bool operator==(const MeasuredThrough &other) const
    {
        return blackLevels == other.blackLevels && usesShading == other.usesShading
               && (!usesShading || shadingVersion == other.shadingVersion);
    }
    bool operator!=(const MeasuredThrough &other) const { return !(*this == other); }
    // The same levels, through no tables.
    MeasuredThrough withoutShading() const
    {
        MeasuredThrough out;
        out.blackLevels = blackLevels;
        return out;
    }
};

// A page's record: the one value its last good run made, or none. GUI thread only.
//
// A run takes a number when it starts. Ending the record also makes every run started
// before stale, so a run still going when its record ends keeps nothing; so does a
// later run's start.
template <class Record>
class RunRecordSlot
{
public:
    // A new run starts: its number.
    quint64 beginRun() { return ++mRun; }
    // Whether run is still the one whose result the page keeps.
    bool isLive(quint64 run) const { return run != 0 && run == mRun; }
    // The run's record becomes the page's, when the run is still live; false, with
    // nothing kept, otherwise.
    bool keep(quint64 run, std::shared_ptr<const Record> record)
    {
        if (!isLive(run) || !record)
            return false;
        mRecord = std::move(record);
        return true;
    }
    // A record made without a run (read from the IQ file, say): held from now on; runs
    // going on keep nothing.
    void set(std::shared_ptr<const Record> record)
    {
        ++mRun;
        mRecord = std::move(record);
    }
    // An edit of the held record (a value the page lets the user change before Save): a
    // new value in its place. Nothing happens without a record.
    template <class Edit> void edit(Edit &&change)
    {
        if (!mRecord)
            return;
        auto copy = std::make_shared<Record>(*mRecord);
        change(*copy);
        mRecord = std::move(copy);
    }
    // The record goes, and so does what a run still going would make.
    void end()
    {
        ++mRun;
        mRecord.reset();
    }

    explicit operator bool() const { return bool(mRecord); }
    const Record *get() const { return mRecord.get(); }
    const Record &operator*() const { return *mRecord; }
    const Record *operator->() const { return mRecord.get(); }
    std::shared_ptr<const Record> shared() const { return mRecord; }

private:
    std::shared_ptr<const Record> mRecord;
    quint64 mRun = 0;
};

// Items one thread posts for another to take, in the order posted, under the queue's
// own lock.
template <class Item>
class PostQueue
{
public:
    // Posting side: one item for the other side to take.
    void post(Item item)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPosted.push_back(std::move(item));
    }
    // Taking side: the items posted since the last take, in order.
    QVector<Item> take()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        QVector<Item> out;
        out.swap(mPosted);
        return out;
    }

private:
    std::mutex mMutex;
    QVector<Item> mPosted;
};

// What one worker run hands to the GUI thread. The GUI thread fills the input and the
// run's number before the worker starts; the worker writes only `result` and `completed`;
// the GUI thread reads them in the handler of WorkerThreads::finished for the run's kind,
// after the worker's thread was joined. Items the page shows while the run goes on (a
// light as it is done) go through post/take, under the hand-over's lock.
template <class Input, class Result, class Item = int>
struct RunHandOver : PostQueue<Item>
{
    quint64 run = 0;
    Input input;
    Result result;
    bool completed = false;
};
