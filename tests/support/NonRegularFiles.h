#pragma once

// What may stand at a name the user gives other than a regular file, made for a test, and
// a watchdog for a call that must return at once whatever stands there.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace NonRegularFiles {

// What a test puts at a name, as the rows of its tables name it.
constexpr const char *kNamedPipe = "named pipe";           // a pipe with no writer
constexpr const char *kLinkToDevice = "link to /dev/zero"; // reads without end
constexpr const char *kSocket = "socket";
constexpr const char *kFolder = "folder";
constexpr const char *kLinkToNoFile = "link to no file";
constexpr const char *kMissing = "missing"; // nothing at all

// Puts what kind names at path; the socket, bound there, is closed when this goes. False
// when it could not be made.
class Obstacle
{
public:
    Obstacle(const QString &kind, const QString &path)
    {
        const QByteArray local = QFile::encodeName(path);
        if (kind == QLatin1String(kNamedPipe))
            mMade = ::mkfifo(local.constData(), 0644) == 0;
        else if (kind == QLatin1String(kLinkToDevice))
            mMade = ::symlink("/dev/zero", local.constData()) == 0;
        else if (kind == QLatin1String(kSocket))
            mMade = bindSocket(local);
        else if (kind == QLatin1String(kFolder))
            mMade = QDir().mkpath(path);
        else if (kind == QLatin1String(kLinkToNoFile))
            mMade = ::symlink((local + ".gone").constData(), local.constData()) == 0;
        else
            mMade = kind == QLatin1String(kMissing);
    }
    ~Obstacle()
    {
        if (mSocket >= 0)
            ::close(mSocket);
    }
    Obstacle(const Obstacle &) = delete;
    Obstacle &operator=(const Obstacle &) = delete;

    bool made() const { return mMade; }

private:
    bool bindSocket(const QByteArray &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        mSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return mSocket >= 0 && ::bind(mSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }

    bool mMade = false;
    int mSocket = -1;
};

// Watches a call, made while this lives, that must return at once whatever stands at the
// name it reads. Should the call still be running when a generous deadline has passed,
// the fault is back: rather than let the test hang, the watchdog ends what the call waits
// for, again and again till this goes. It opens and closes the other end of a pipe at the
// name, so that an open or a read waiting for a writer ends, and puts /dev/null under every
// descriptor of this program on what stands at the name, so that a read of a device
// without end meets an end. fired() then says the call did not return at once.
class ReadWatchdog
{
public:
    static constexpr int kDeadlineMs = 60000;

    explicit ReadWatchdog(const QString &name, int deadlineMs = kDeadlineMs)
        : mName(QFile::encodeName(name)), mTarget(QFile::encodeName(QFileInfo(name).canonicalFilePath())),
          mThread([this, deadlineMs] { watch(deadlineMs); })
    {
    }
    ~ReadWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReturned = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    ReadWatchdog(const ReadWatchdog &) = delete;
    ReadWatchdog &operator=(const ReadWatchdog &) = delete;

    bool fired() const { return mFired; }

private:
    void watch(int deadlineMs)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mWake.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return mReturned; }))
            return;
        mFired = true;
        while (!mWake.wait_for(lock, std::chrono::milliseconds(20), [this] { return mReturned; }))
            release();
    }

    void release()
    {
        const int writer = ::open(mName.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        if (mTarget.isEmpty())
            return;
        QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QString &entry : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char link[4096];
            const QByteArray path = QFile::encodeName(descriptors.filePath(entry));
            const ssize_t size = ::readlink(path.constData(), link, sizeof link);
            if (size != mTarget.size() || std::memcmp(link, mTarget.constData(), size_t(size)) != 0)
                continue;
            const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (nothing >= 0) {
                ::dup2(nothing, entry.toInt());
                ::close(nothing);
            }
        }
    }

    const QByteArray mName;
    const QByteArray mTarget; // what the name leads to, as /proc/self/fd shows it
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mReturned = false;
    std::atomic<bool> mFired{false};
    std::thread mThread;
};

} // namespace NonRegularFiles
