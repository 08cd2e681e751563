#pragma once

#include <QStringList>

// The viewer's directory history: Back and Forward walk it; going somewhere new after
// stepping back drops the entries ahead.
class PathHistory
{
public:
    // Records a directory: skipped once after a step back or forward (the record
    // flag), and when it is the entry at the index already. True when pushed.
    bool push(const QString &path);
    // One step; the returned entry is then shown without being recorded again.
    QString back();
    QString forward();
    bool canBack() const { return mIndex > 0; }
    bool canForward() const { return mIndex >= 0 && mIndex < mEntries.size() - 1; }

    const QStringList &entries() const { return mEntries; }
    int index() const { return mIndex; }

private:
    QStringList mEntries;
    int mIndex = -1;
    bool mRecord = true;
};
