/*
 * Runs a loop body over indices 0 .. count-1 on up to eight threads, the calling thread among
 * them. Indices are handed out one at a time from a shared atomic counter, so threads that finish
 * early take more. A stop or an exception sets the counter to count, so no thread begins another
 * index. The first exception is kept under a mutex and rethrown once every thread has joined.
 */
#include "ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

bool parallelFor(std::size_t count, const std::function<void(std::size_t)> &body, const StopCheck &stop)
{
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    // With one core, or with one index or none, the loop runs inline on the caller and asks stop
    // before each index.
    const std::size_t threads = std::min<std::size_t>({hardware, count, 8});
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            if (stopAsked(stop))
                return false;
            body(i);
        }
        return true;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    // A failure or a stop ends the handing out of further indices; a failure is rethrown
    // on the calling thread once every thread has returned.
    auto work = [&] {
        try {
            // next++ returns the value before the increment, so each index goes to exactly one
            // thread; once next is set to count, every later fetch is at least count and ends the
            // loop.
            for (std::size_t i = next++; i < count; i = next++) {
                if (stopAsked(stop)) {
                    stopped = true;
                    next = count;
                    break;
                }
                body(i);
            }
        } catch (...) {
            next = count;
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
    // A stop seen by any thread makes the result false, even if the other threads had already
    // finished their indices.
    return !stopped;
}

void parallelFor(std::size_t count, const std::function<void(std::size_t)> &body)
{
    parallelFor(count, body, StopCheck());
}
