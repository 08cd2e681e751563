#pragma once

// A file on its way out is first moved aside to a short hidden name of its own beside it
// (".XXXXXXXX.leaving"), where it is checked before it goes. A program killed while a
// file is aside leaves it there, a corner image of hundreds of megabytes out of sight.
// So beside each file aside a record (".XXXXXXXX.leaving.holder") says which process put
// it there: the record holds the process id, and the process holds a lock (flock) on it
// for as long as it works on the file. The system lets go of that lock however the
// process ends, and a process id used again by another program does not take it: a
// record whose lock can be taken belongs to a program that is gone, and the file it
// stands for is left over. The next removal in the folder clears such files away with
// their records. A file aside whose record is locked, one whose record holds no process
// id (another writer's file that could not go back to its name is left with a record
// that says so), one without a record (where the file system takes no locks or no new
// file, a file goes aside without one) and every name of another pattern are never
// touched.

#include "NoReplaceRename.h"

#include <QByteArray>
#include <QString>

class AsideFile
{
public:
    AsideFile() = default;
    // Done with the file aside (gone, or back at its name): its record goes.
    ~AsideFile();
    AsideFile(const AsideFile &) = delete;
    AsideFile &operator=(const AsideFile &) = delete;

    // Moves the file at path to a new name aside in its folder, with its record locked
    // first. Done: the file is at path(). Taken: every name tried was someone's. Failed:
    // the folder takes no rename. The file is where it was unless Done.
    NoReplaceResult moveAside(const QString &path);
    // The file's name aside; empty until it was moved.
    const QString &path() const { return mPath; }
    // The file stays aside: its record stays locked for as long as this program lives,
    // so no other program clears it away meanwhile.
    void keepWhileTheProgramLives();
    // The file stays aside and is another writer's: its record says so, and no clearing
    // away ever takes the file, while this program lives or after it. Where the record
    // can not say so, it goes (a file aside without a record is never touched), and where
    // it can not go either, it stays locked for as long as this program lives.
    void leaveToItsWriter();

private:
    enum class Record { Held, Taken, None };
    Record takeRecord(const QString &aside);
    void dropRecord();

    QString mPath;
    QByteArray mRecord; // the record's path, while this holds its lock
    int mRecordFd = -1;
};

// Removes from folder the files left aside by programs that are gone, and their records.
void clearAwayFilesLeftAside(const QString &folder);
