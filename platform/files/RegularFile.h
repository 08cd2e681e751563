#pragma once

// Reading a file at a name the user gave (or that a folder listing found): it is opened
// without waiting and used only when it is a regular file. A named pipe with no writer, a
// device or a socket at the name is refused at once, with words that say what stands
// there, so no read the user starts waits for ever or reads without end. A symbolic link
// is followed, as any open follows it (a user may pick a link to a real file), and what it
// leads to is judged: a link to /dev/zero is a device.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>

// What a file of the type in mode is, for a line, when it is no regular file: "it is a
// named pipe", "it is a socket", "it is a device", "it is a folder", "it is a symbolic
// link" (for a mode read without following links), else "it is not a regular file";
// empty for a regular file.
QString describeFileType(mode_t mode);

// What stands at path, links followed, when it is something other than a regular file,
// in the words of describeFileType ("it is a symbolic link to no file" for a link that
// leads nowhere); empty for a regular file, and where nothing can be seen at the name.
QString describeNonRegularFile(const QString &path);

class RegularFile
{
public:
    // Opens the file at path for reading when it is a regular file; refusal() says why
    // not otherwise.
    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // The open file, read through a QFile; null when it could not be opened or is no
    // regular file. The descriptor is ours and closed with this.
    QFile *file() { return mFile.isOpen() ? &mFile : nullptr; }
    // The open descriptor (reads block as on any file); -1 when there is none.
    int descriptor() const { return mFd; }
    // Why there is no file, for a line: what stands at the name ("it is a named pipe"),
    // "no such file", or the system's reason; empty when the file is open.
    const QString &refusal() const { return mRefusal; }

private:
    int mFd = -1;
    QFile mFile;
    QString mRefusal;
};

// The bytes of the regular file at path; empty, with *why (when given) saying why, when
// it is no regular file or can not be read. An empty file gives no bytes and no why.
QByteArray readRegularFile(const QString &path, QString *why = nullptr);
