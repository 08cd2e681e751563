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
// window holds them: sixteenths of the 12-bit level the IQ file stores and the BLC page
// shows.
struct BlackLevels
{
    static constexpr int kMaxLevel12 = 4095; // largest level of the 12-bit scale
    static constexpr int kMaxLevel = kMaxLevel12 * 16;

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
    // Every channel has a level.
    bool complete() const
    {
        for (int level : levels)
            if (level < 0)
                return false;
        return true;
    }

    // One level as the BLC page's fields show it and the IQ file holds it: level / 16 in
    // plain decimals, exact ("160.375" for 2566, "64" for 1024); "-" for none.
    static QString levelText(int level)
    {
        if (level < 0)
            return QStringLiteral("-");
        QString text = QString::number(level / 16);
        const int sixteenths = level % 16;
        if (sixteenths == 0)
            return text;
        // 1/16 is 0.0625: four decimals hold every sixteenth; trailing zeros go.
        QString fraction = QStringLiteral("%1").arg(sixteenths * 625, 4, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        return text + QLatin1Char('.') + fraction;
    }

    // How far a field's text is from a level of the 12-bit scale in sixteenths, 0 .. 4095.
    enum class Reading {
        Malformed, // no level, and no key typed after it can make one (a letter, a sign,
                   // two points, a number above 4095, a fraction of no sixteenth: "160.33")
        Partial,   // no level yet: empty, or a fraction on its way to a sixteenth ("160.3")
        Level      // a level: "160", "160.", "0160", "160.375", "160.3750"
    };
    // Reads text; for a Level, *level is it in the 16-bit scale.
    static Reading readLevel(const QString &text, int *level = nullptr)
    {
        if (text.isEmpty())
            return Reading::Partial;
        const int point = text.indexOf(QLatin1Char('.'));
        const QString whole = point < 0 ? text : text.left(point);
        const QString fraction = point < 0 ? QString() : text.mid(point + 1);
        // Leading zeros aside, no level has more digits than these.
        constexpr int kMaxWholeDigits = 10;
        constexpr int kFractionDigits = 4;
        if (whole.isEmpty() || whole.size() > kMaxWholeDigits || fraction.size() > kFractionDigits)
            return Reading::Malformed;
        qint64 value = 0;
        for (const QChar ch : whole) {
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return Reading::Malformed;
            value = value * 10 + (ch.unicode() - '0');
        }
        for (const QChar ch : fraction)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return Reading::Malformed;
        if (value > kMaxLevel12)
            return Reading::Malformed;
        // The sixteenths whose four decimals the fraction is, or begins.
        const QString digits = fraction.leftJustified(kFractionDigits, QLatin1Char('0'));
        bool begins = false;
        for (int k = 0; k < 16; ++k) {
            // Above 4095 no fraction but 0 is in range.
            if (value == kMaxLevel12 && k > 0)
                break;
            const QString sixteenth = QStringLiteral("%1").arg(k * 625, kFractionDigits, 10, QLatin1Char('0'));
            if (sixteenth == digits) {
                if (level)
                    *level = int(value) * 16 + k;
                return Reading::Level;
            }
            begins = begins || sixteenth.startsWith(fraction);
        }
        return begins ? Reading::Partial : Reading::Malformed;
    }

    // "64/64/64/64", "160.375/160/160/160": the levels as the BLC page shows them ("-" for
    // none), so two different levels never read the same.
    QString text() const
    {
        QStringList parts;
        for (int level : levels)
            parts << levelText(level);
        return parts.join(QLatin1Char('/'));
    }
};

// What a result was measured through: the black levels in use when it was measured and,
// for the pages that read shading tables, the version of the tables in use then (0: no
// tables were applied). A Save compares it with what is in use now (checkMeasuredThrough).
struct MeasuredThrough
{
    BlackLevels blackLevels;
    bool usesShading = false;
    quint64 shadingVersion = 0;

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
