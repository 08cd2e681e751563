#pragma once

// A file system that keeps no locks, for the files of one name: while a Refuse lives,
// flock() on a file whose name begins with its prefix fails with ENOLCK, as it does where
// the file system refuses locks; every other flock() is the C library's. A BeforeLock
// runs a step of its own once, right before the first flock() on a file of its name, for
// what another program does between a file's opening and its lock. This header defines
// the test program's flock(): include it in exactly one source file of a test.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

namespace RefusedFileLocks {

// The prefix of the names whose locks are refused; none while null. A static text: it
// is read on any thread.
inline std::atomic<const char *> &refusedPrefix()
{
    static std::atomic<const char *> prefix{nullptr};
    return prefix;
}

struct Refuse
{
    // prefix: a text that lives as long as the program (a literal or a static constant)
    explicit Refuse(const char *prefix) { refusedPrefix() = prefix; }
    ~Refuse() { refusedPrefix() = nullptr; }
    Refuse(const Refuse &) = delete;
    Refuse &operator=(const Refuse &) = delete;
};

// The step of a BeforeLock and the prefix of the names it waits for; none while null.
struct Step
{
    const char *prefix;
    std::function<void()> run;
};

inline std::atomic<Step *> &stepBeforeLock()
{
    static std::atomic<Step *> step{nullptr};
    return step;
}

struct BeforeLock
{
    // run: called once, on the thread that locks, before the first lock of a file whose
    // name begins with prefix (a text that lives as long as the program)
    BeforeLock(const char *prefix, std::function<void()> run) : mStep{prefix, std::move(run)}
    {
        stepBeforeLock() = &mStep;
    }
    ~BeforeLock() { stepBeforeLock() = nullptr; }
    BeforeLock(const BeforeLock &) = delete;
    BeforeLock &operator=(const BeforeLock &) = delete;

private:
    Step mStep;
};

// Whether the file open as fd has a name that begins with prefix.
inline bool isNamed(int fd, const char *prefix)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

} // namespace RefusedFileLocks

extern "C" int flock(int fd, int operation) noexcept
{
    using Flock = int (*)(int, int);
    static const Flock next = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    // taken off before it runs: it runs once, and the processes it starts find none
    RefusedFileLocks::Step *step = RefusedFileLocks::stepBeforeLock();
    if (step && RefusedFileLocks::isNamed(fd, step->prefix)
        && RefusedFileLocks::stepBeforeLock().compare_exchange_strong(step, nullptr))
        step->run();
    const char *prefix = RefusedFileLocks::refusedPrefix();
    if (prefix && RefusedFileLocks::isNamed(fd, prefix)) {
        errno = ENOLCK;
        return -1;
    }
    return next(fd, operation);
}
