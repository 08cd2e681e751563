#pragma once

#include <functional>
#include <memory>
#include <utility>

// Work handed off so that the GUI thread does not wait for it: it runs on a thread of the
// application's pool (QThreadPool::globalInstance()), whose tasks the application waits
// for before it ends. The task owns what it works on and touches no object that may be
// gone by the time it runs. Without an application nothing would wait for it: it then
// runs at once, on the calling thread.

// When the task is handed to the pool.
enum class PoolStart {
    Now,
    // Once the application's thread has finished what it is doing now (the current turn
    // of its event loop): for work that would hold that up, such as freeing memory while
    // a window's widgets go, which both ask the system for the same locks. A task whose
    // turn never comes (the application ends first) is destroyed unrun, on that thread.
    AfterThisTurn
};

void runOnPool(std::function<void()> task, PoolStart start = PoolStart::Now);

// Lets data go on the application's pool: for what takes long to free (pictures of many
// megapixels, a document model) when the caller holds the last reference. Whatever else
// still shares it keeps it.
template <class T>
void releaseOnPool(T data, PoolStart start = PoolStart::Now)
{
    auto held = std::make_shared<T>(std::move(data));
    // Moved all the way into the pool's task: no reference is left behind on this thread.
    runOnPool([held = std::move(held)]() mutable { held.reset(); }, start);
}
