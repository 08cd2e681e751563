#pragma once

#include <QString>

// The hold of one run on a simulator configuration folder, from writing its config.dat
// till the run ends, so that no two runs (of two windows, or of two programs) write or
// read one configuration at once. It is a lock (flock) on the file kLockFile beside
// config.dat, which goes with the process that holds it, so that a killed program leaves
// no lock behind, and an entry in the program's own list of held folders, so that two
// holds within one program exclude each other also where the file system refuses the
// lock. The hold ends when this object goes. A lock file this user may not write is
// locked through a descriptor open for reading.
class SimulatorConfigLock
{
public:
    static constexpr const char *kLockFile = "config.dat.lock";

    enum class Status {
        Held,  // this object holds the folder
        Busy,  // another hold, of this program or another one, has it
        Failed // the folder or its lock file could not be made
    };

    // Makes the folder where it is missing, then takes the hold if nobody has it.
    explicit SimulatorConfigLock(const QString &configFolder);
    ~SimulatorConfigLock();
    SimulatorConfigLock(const SimulatorConfigLock &) = delete;
    SimulatorConfigLock &operator=(const SimulatorConfigLock &) = delete;

    Status status() const { return mStatus; }
    // Why the hold Failed, naming the folder or lock file and giving the system's reason
    // ("Can not open <lock file>: Is a directory"); empty otherwise.
    QString errorString() const { return mError; }

private:
    Status mStatus = Status::Failed;
    QString mError;
    QString mKey; // the folder's canonical path, in the program's list while held
    int mFile = -1; // the lock file, open and locked while held; -1 where the file system refused the lock
};
