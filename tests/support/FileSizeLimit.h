#pragma once

// Files this process (and the children it starts meanwhile) writes can not grow beyond
// a number of bytes while the limit lives: a stand-in for a full disk that needs no
// mount. Writes past the limit fail with EFBIG; SIGXFSZ is ignored meanwhile.

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = mOld;
        lowered.rlim_cur = bytes;
        mSet = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return mSet; }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
    bool mSet = false;
};

// The process umask set for a scope.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : mOld(::umask(mask)) {}
    ~ScopedUmask() { ::umask(mOld); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t mOld;
};

// The permission bits of a file, or -1 when it is missing.
inline int fileMode(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0 ? int(st.st_mode & 07777) : -1;
}
