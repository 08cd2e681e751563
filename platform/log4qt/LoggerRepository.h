#pragma once

#include "Level.h"
#include "PatternFormatter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QDeadlineTimer>
#include <QWaitCondition>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace Log4Qt {

class Logger;

// Holds every logger, their levels and the appenders, behind one mutex.
// Internal to the logging layer.
class LoggerRepository
{
public:
    static LoggerRepository &instance();

    Logger *logger(const QString &name);
    Level level(const QString &name) const;
    Level effectiveLevel(const QString &name) const;
    void setLevel(const QString &name, Level level);
    void append(const QString &loggerName, Level level, const QString &message);

    bool configure(const QByteArray &properties);
    void reset();
    // Writes out what the file appenders buffer (done at warnings, at a short interval
    // and at exit by itself).
    void flushFiles();

    static constexpr qint64 kFlushIntervalMs = 200;
    // How long the flusher thread keeps ticking after the last line before it sleeps.
    static constexpr qint64 kFlusherLingerMs = 10000;
    static constexpr qint64 kZoneRecheckMs = 60000;

private:
    struct Appender
    {
        enum Kind { File, Console } kind = Console;
        std::FILE *stream = nullptr;   // owned for File appenders
        Level threshold = Level::ALL_INT;
        PatternFormatter layout{QStringLiteral("%m%n")};
        ~Appender();
    };
    struct LoggerConfig
    {
        Level level;
        QStringList appenders;
        bool additive = true;
    };

    LoggerRepository();
    Level effectiveLevelLocked(const QString &name) const;
    QDateTime nowLocked();
    void flushFilesLocked();
    // Has the flusher thread write out the file lines buffered now, within one interval.
    void scheduleFlushLocked();
    void flushLoop();
    static QString parentName(const QString &name);

    mutable QMutex mMutex;
    QHash<QString, Logger *> mLoggers;               // never freed: handed out as raw pointers
    QHash<QString, LoggerConfig> mConfig;            // "" is the root logger
    QHash<QString, std::shared_ptr<Appender>> mAppenders;
    QElapsedTimer mClock;
    qint64 mLastLineMs = 0;      // when a file line was last buffered
    bool mFlushPending = false;  // a file holds lines no flush has written out yet
    bool mFlusherStarted = false;
    bool mFlusherAsleep = false; // waiting for a line, not ticking
    QWaitCondition mFlushWake;
    bool mOffsetValid = false;
    int mOffsetSeconds = 0;
    qint64 mOffsetCheckedMs = 0;
};

} // namespace Log4Qt
