#pragma once

#include <functional>
#include <memory>
#include <utility>

// Work handed off so that the calling thread does not wait for it: it runs on a thread of
// the application's pool (QThreadPool::globalInstance()), whose tasks the application
// waits for before it ends. Without an application nothing would wait for it: it then
// runs at once, on the calling thread. The task owns what it works on and touches no
// object that may be gone by the time it runs.
void runOnPool(std::function<void()> task);

// Lets data go on the application's pool: for what takes long to free (pictures of many
// megapixels, a document model) when the caller holds the last reference. Whatever else
// still shares it keeps it.
template <class T>
void releaseOnPool(T data)
{
    auto held = std::make_shared<T>(std::move(data));
    // Moved all the way into the pool's task: no copy is left behind on this thread.
    runOnPool([held]() mutable { held.reset(); });
}
