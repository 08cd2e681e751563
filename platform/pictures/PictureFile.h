#pragma once

// A picture file opened for reading only when it is a regular file: a pipe or a device at
// the name is refused at once, without waiting for a writer. Whoever picked or listed the
// name, the open never blocks the thread that reads it.

#include "RegularFile.h"

#include <QFile>

class PictureFile
{
public:
    explicit PictureFile(const QString &path);
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    // The open file; null when it could not be opened or is no regular file. The
    // descriptor is ours and closed with this; the QFile only reads through it.
    QFile *file() { return mFile.file(); }

private:
    RegularFile mFile;
};
