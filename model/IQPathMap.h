#pragma once

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class IQObject;

// The model's map from full path to parameter object. It also owns every object the
// model registers (objects leave the map when their entity is removed but stay alive,
// since pages built earlier may still point at them) and carries the lock that
// serialises readers on pool threads against edits on the GUI thread.
class IQPathMap : public QMap<QString, IQObject *>
{
public:
    IQPathMap();
    ~IQPathMap();
    IQPathMap(const IQPathMap &) = delete;
    IQPathMap &operator=(const IQPathMap &) = delete;

    // Takes ownership of object and returns it.
    template <class T> T *adopt(T *object)
    {
        mOwned.emplace_back(object);
        return object;
    }

    // Destroys every object the map owns; the map itself must be cleared first.
    void release() { mOwned.clear(); }

    std::recursive_mutex &mutex() const { return mMutex; }

private:
    std::vector<std::unique_ptr<IQObject>> mOwned;
    mutable std::recursive_mutex mMutex;
};

// Holds the map's lock for a scope; a null map locks nothing.
class IQLocker
{
public:
    explicit IQLocker(const IQPathMap *map) : mMutex(map ? &map->mutex() : nullptr)
    {
        if (mMutex)
            mMutex->lock();
    }
    ~IQLocker()
    {
        if (mMutex)
            mMutex->unlock();
    }
    IQLocker(const IQLocker &) = delete;
    IQLocker &operator=(const IQLocker &) = delete;

private:
    std::recursive_mutex *mMutex;
};
