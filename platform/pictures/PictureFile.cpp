#include "PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PictureFile::PictureFile(const QString &path)
    : mFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    struct stat st {};
    if (mFd >= 0 && ::fstat(mFd, &st) == 0 && S_ISREG(st.st_mode))
        mFile.open(mFd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
}

PictureFile::~PictureFile()
{
    mFile.close();
    if (mFd >= 0)
        ::close(mFd);
}
