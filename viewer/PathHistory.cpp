/*
 * Keeps a list of visited directories and an index into it. Push inserts after the index and trims
 * every entry beyond it. Back and Forward move the index and skip the push that follows.
 */
#include "PathHistory.h"

bool PathHistory::push(const QString &path)
{
    if (!mRecord) {
        // A push that follows a step is not recorded; the flag is rearmed here so the next push
        // records again.
        mRecord = true;
        return false;
    }
    if (!mEntries.isEmpty() && mIndex >= 0 && mEntries.value(mIndex) == path)
        return false;
    ++mIndex;
    mEntries.insert(mIndex, path);
    while (mEntries.size() > mIndex + 1)
        mEntries.removeLast();
    return true;
}

QString PathHistory::back()
{
    if (!canBack())
        return QString();
    mRecord = false;
    --mIndex;
    return mEntries.at(mIndex);
}

QString PathHistory::forward()
{
    if (!canForward())
        return QString();
    mRecord = false;
    ++mIndex;
    return mEntries.at(mIndex);
}
