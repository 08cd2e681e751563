#pragma once

#include <QString>

#include <sys/types.h>

// The hold of one run on a simulator configuration folder, from writing its config.dat
// till the run ends, so that no two runs (of two windows, or of two programs) write or
// read one configuration at once. It is a lock (flock) on the folder itself and on the
// file kLockFile beside config.dat, which go with the process that holds them, so that a
// killed program leaves no lock behind, and an entry in the program's own list of held
// folders, so that two holds within one program exclude each other also where the file
// system refuses the lock. The folder's lock stands while its lock file is deleted or
// replaced; the lock file's excludes programs that lock only the file. The hold ends when
// this object goes. A lock file this user may not write is locked through a descriptor
// open for reading.
//
// A hold records who holds it, the kind of run, in the program's list and in the lock
// file, so that a refused run can say whose run it waits for. It writes that record only
// into a regular file of one link, opened without following a link or waiting on a pipe:
// anything else at the lock file's name (a link to a user's file, a second name of one, a
// pipe, a socket, a device) is not written, and the hold Fails, naming the file and the
// reason, which says what stands there. A lock file that got a second name during the
// hold is not emptied at its end.
//
// A hold is of the folder it locked, not of its name: a folder moved away or deleted and
// made anew at the name during a hold is free for another program. A run asks lost()
// before it uses the folder and stops where the folder at the name is no longer its own.
class SimulatorConfigLock
{
public:
    static constexpr const char *kLockFile = "config.dat.lock";

    enum class Status {
        Held,  // this object holds the folder
        Busy,  // another hold, of this program or another one, has it
        Failed // the folder or its lock file could not be made
    };

    // The kinds of run that hold the folder.
    enum class Holder {
        Unknown,      // a hold that does not say (another build, or a lock file it may not write)
        LumaYuv,      // the luma (YNR) page's YUV calculation
        SimulatorRun, // the Simulator tab's simulator run
        HtmlReport,   // "Save Html File" of the calibration window's "IQ File" menu
    };

    // Makes the folder where it is missing, then takes the hold for a run of the kind
    // holder if nobody has it.
    SimulatorConfigLock(const QString &configFolder, Holder holder);
    ~SimulatorConfigLock();
    SimulatorConfigLock(const SimulatorConfigLock &) = delete;
    SimulatorConfigLock &operator=(const SimulatorConfigLock &) = delete;

    Status status() const { return mStatus; }
    // Held: the kind given. Busy: the kind of run that has the folder, Unknown where it
    // does not tell. Failed: Unknown.
    Holder holder() const { return mHolder; }
    // Why the hold Failed, naming the folder or lock file and giving the system's reason
    // ("Can not open <lock file>: Is a directory"); empty otherwise.
    QString errorString() const { return mError; }

    // Held: empty while the folder at the name the hold was taken for is the one held;
    // otherwise the reason, naming the folder ("The folder <path> was moved or deleted
    // while this run held it"). Empty where the hold is not Held.
    QString lost() const;

    // The kind of run for a line, lower case, named where the user starts it: "the luma
    // page's YUV calculation", "the Simulator tab's run", "the "IQ File" menu's "Save Html
    // File"", "another run".
    static QString describe(Holder holder);
    // The line of a run of the kind asking that found the folder held by holding:
    // "<Kind> is using the simulator's configuration, please wait till it ends.", the kind
    // being sameKind ("another YUV calculation") where both are of one kind.
    static QString busyText(Holder asking, Holder holding, const QString &sameKind);

private:
    bool lockFolder(const QString &key);
    bool lockFile(const QString &path);
    Holder holderOfFile(const QString &path) const;

    Status mStatus = Status::Failed;
    Holder mHolder = Holder::Unknown;
    QString mError;
    QString mKey;           // the folder's canonical path, in the program's list while held
    QString mPath;          // the folder's name as the hold was asked for it
    dev_t mDevice = 0;      // the held folder's device and inode (zero: none found)
    ino_t mInode = 0;
    int mFolder = -1;       // the folder, open and locked while held; -1 where it could not be locked
    int mFile = -1;         // the lock file, open and locked while held; -1 where the file system refused the lock
    bool mRecorded = false; // the lock file holds mHolder's record, to be cleared when the hold goes
};
