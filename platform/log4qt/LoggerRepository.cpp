/*
 * Keeps the process-wide logging state (loggers by name, per-logger configuration and appenders),
 * all guarded by mMutex. configure parses a log4j-style properties text into a fresh configuration
 * without the lock and swaps it in at the end. append finds the logger's effective level by
 * walking dotted parent names up to the root "", then writes the formatted line to the appenders
 * met on that walk until a non-additive entry stops it. Console lines are flushed at once; file
 * lines are flushed at once for WARN and above, otherwise by a detached flusher thread that ticks
 * every kFlushIntervalMs and sleeps after kFlusherLingerMs without lines.
 */
#include "LoggerRepository.h"

#include "Logger.h"

#include <QDateTime>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace Log4Qt {

LoggerRepository &LoggerRepository::instance()
{
    // Heap-allocated and never deleted, so the object is still alive when the atexit handler or a
    // late logging call reaches it; the function-local static makes the first construction
    // thread-safe.
    static LoggerRepository *repository = new LoggerRepository; // lives until exit
    return *repository;
}

LoggerRepository::LoggerRepository()
{
    // mClock is the base for %r, the flusher's timing and the time-zone recheck.
    mClock.start();
    // The repository lives until exit; what the files still buffer goes out then.
    std::atexit([] { LoggerRepository::instance().flushFiles(); });
}

LoggerRepository::Appender::~Appender()
{
    if (kind == File && stream)
        std::fclose(stream);
}

Logger *LoggerRepository::logger(const QString &name)
{
    QMutexLocker lock(&mMutex);
    // operator[] inserts a null slot on the first lookup of a name, so exactly one Logger is
    // created per name and later calls return the same pointer.
    Logger *&slot = mLoggers[name];
    if (!slot)
        slot = new Logger(name);
    return slot;
}

Level LoggerRepository::level(const QString &name) const
{
    QMutexLocker lock(&mMutex);
    const auto it = mConfig.constFind(name);
    // A logger with no config entry reports the null level, meaning it inherits.
    return it == mConfig.constEnd() ? Level() : it->level;
}

Level LoggerRepository::effectiveLevel(const QString &name) const
{
    QMutexLocker lock(&mMutex);
    return effectiveLevelLocked(name);
}

void LoggerRepository::setLevel(const QString &name, Level level)
{
    QMutexLocker lock(&mMutex);
    // operator[] creates the entry if needed, with additive=true and no appenders; setting the
    // null level makes the logger inherit again.
    mConfig[name].level = level;
}

QString LoggerRepository::parentName(const QString &name)
{
    // Example: "a.b.c" gives "a.b", then "a", then "" (root); the root's parent is "" again, so
    // callers must stop on the empty name themselves.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

Level LoggerRepository::effectiveLevelLocked(const QString &name) const
{
    // With only "a" set to INFO, "a.b.c" checks "a.b.c" and "a.b", then finds INFO at "a"; if even
    // "" has no level the result is null, which disables logging.
    QString current = name;
    for (;;) {
        const auto it = mConfig.constFind(current);
        if (it != mConfig.constEnd() && !it->level.isNull())
            return it->level;
        if (current.isEmpty())
            return Level();
        current = parentName(current);
    }
}

static QString currentThreadName()
{
    QThread *thread = QThread::currentThread();
    // Named QThreads give their object name; other threads give the native thread id in hex.
    if (thread && !thread->objectName().isEmpty())
        return thread->objectName();
    return QStringLiteral("0x") +
           QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
}

QDateTime LoggerRepository::nowLocked()
{
    // The local time zone is looked up once a minute: asking for local time reads the
    // zone files each time, which was most of the cost of a line.
    const qint64 elapsed = mClock.elapsed();
    // The first call always reads the offset; after that a change of the local offset shows up at
    // most about kZoneRecheckMs late.
    if (!mOffsetValid || elapsed - mOffsetCheckedMs > kZoneRecheckMs) {
        mOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
        mOffsetCheckedMs = elapsed;
        mOffsetValid = true;
    }
    // Current UTC shown at the cached offset gives local wall-clock time without a zone lookup.
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(mOffsetSeconds);
}

void LoggerRepository::flushFiles()
{
    QMutexLocker lock(&mMutex);
    flushFilesLocked();
}

void LoggerRepository::flushFilesLocked()
{
    for (const std::shared_ptr<Appender> &appender : qAsConst(mAppenders))
        if (appender->kind == Appender::File && appender->stream)
            std::fflush(appender->stream);
    // Clearing the flag lets the flusher skip its next tick and makes the next buffered line
    // schedule a flush again.
    mFlushPending = false;
}

void LoggerRepository::append(const QString &loggerName, Level level, const QString &message)
{
    // Needs no repository state, so it is done before taking the lock.
    const QString threadName = currentThreadName();

    QMutexLocker lock(&mMutex);
    const Level threshold = effectiveLevelLocked(loggerName);
    // Same test as Logger::isEnabledFor, repeated under the lock so the check and the writes see
    // one configuration.
    if (threshold.isNull() || threshold == Level::OFF_INT || level < threshold)
        return;
    const QDateTime now = nowLocked();

    LoggingEvent event;
    event.level = level;
    event.loggerName = loggerName.isEmpty() ? QStringLiteral("root") : loggerName;
    event.message = message;
    event.threadName = threadName;
    event.timeStamp = now;
    // Milliseconds since the repository was constructed, printed by %r.
    event.elapsedMs = mClock.elapsed();

    // Files are flushed at warnings and above (and at exit) by the line's own thread;
    // the console at once. Other lines wait in a file's buffer until the flusher thread's
    // next flush, at most one interval later, so that no line but a warning waits for
    // the disk.
    const bool flushFilesNow = level >= Level(Level::WARN_INT);
    bool fileLineBuffered = false;
    QString current = loggerName;
    // The walk matches effectiveLevelLocked but collects appenders: for "a.b" it writes to those
    // of "a.b", then "a", then root, unless an entry on the way has additive=false; a name with no
    // entry does not stop it.
    for (;;) {
        const auto it = mConfig.constFind(current);
        if (it != mConfig.constEnd()) {
            for (const QString &appenderName : it->appenders) {
                const auto a = mAppenders.constFind(appenderName);
                // Skips names configure did not build, appenders whose file failed to open or had
                // no File key, and lines below the appender's Threshold.
                if (a == mAppenders.constEnd() || !(*a)->stream || level < (*a)->threshold)
                    continue;
                // Each appender formats with its own layout, then writes the UTF-8 bytes.
                const QByteArray bytes = (*a)->layout.format(event).toUtf8();
                std::fwrite(bytes.constData(), 1, size_t(bytes.size()), (*a)->stream);
                if ((*a)->kind == Appender::File)
                    fileLineBuffered = true;
                else
                    std::fflush((*a)->stream);
            }
            if (!it->additive)
                break;
        }
        if (current.isEmpty())
            break;
        current = parentName(current);
    }
    // Console-only lines need neither a flush nor the flusher.
    if (!fileLineBuffered)
        return;
    if (flushFilesNow)
        flushFilesLocked();
    else
        scheduleFlushLocked();
}

void LoggerRepository::scheduleFlushLocked()
{
    // Updated on every buffered line, so the flusher's linger counts from the latest one.
    mLastLineMs = mClock.elapsed();
    if (mFlushPending)
        return;
    mFlushPending = true;
    if (!mFlusherStarted) {
        // The repository is never destroyed, so the thread may run until the process ends.
        mFlusherStarted = true;
        // The thread starts on the first buffered file line, so a program that logs only to the
        // console never starts it.
        std::thread([this] { flushLoop(); }).detach();
    }
    // A flusher that is ticking finds the line at its next tick; only a sleeping one is
    // woken, so a line in a run of lines costs no wake-up of another thread.
    if (mFlusherAsleep)
        mFlushWake.wakeOne();
}

void LoggerRepository::flushLoop()
{
    // The thread holds mMutex except inside wait, which releases it, so appends run during its
    // sleeps and ticks.
    QMutexLocker lock(&mMutex);
    for (;;) {
        // Once no line came for a while, sleep until the next one.
        if (!mFlushPending && mClock.elapsed() - mLastLineMs >= kFlusherLingerMs) {
            mFlusherAsleep = true;
            // The loop absorbs spurious wake-ups; scheduleFlushLocked sets mFlushPending before
            // calling wakeOne.
            while (!mFlushPending)
                mFlushWake.wait(&mMutex);
            mFlusherAsleep = false;
        }
        // One interval: the lines that come meanwhile go out with this flush (a warning
        // flushes them itself and clears mFlushPending).
        mFlushWake.wait(&mMutex, QDeadlineTimer(kFlushIntervalMs));
        // Skipped when a warning already flushed, or no line came, during the interval.
        if (mFlushPending)
            flushFilesLocked();
    }
}

void LoggerRepository::reset()
{
    QMutexLocker lock(&mMutex);
    // Afterwards every effective level is null, so append drops all lines until configure or
    // setLevel sets one; the released appenders close their files when their last reference goes.
    mConfig.clear();
    mAppenders.clear();
}

namespace {

// key -> value of a properties text; later keys override earlier ones.
std::map<QString, QString> parseProperties(const QByteArray &text)
{
    std::map<QString, QString> props;
    QString pending;
    // A line ending in a backslash loses it and is joined to the next, e.g. "x=a,\" then "B" gives
    // "x=a,B"; '#' and '!' mark comments only at the start of a logical line.
    for (const QByteArray &rawLine : text.split('\n')) {
        QString line = QString::fromUtf8(rawLine).trimmed();
        if (pending.isEmpty() && (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('!'))))
            continue;
        if (line.endsWith(QLatin1Char('\\'))) {
            line.chop(1);
            pending += line;
            continue;
        }
        line = pending + line;
        pending.clear();
        if (line.isEmpty())
            continue;
        int sep = -1;
        // The key ends at the first '=' or ':', so "log4j.rootLogger = INFO, A" gives key
        // "log4j.rootLogger" and value "INFO, A"; a line with neither, or an empty key, is
        // dropped.
        for (int i = 0; i < line.size(); ++i) {
            if (line.at(i) == QLatin1Char('=') || line.at(i) == QLatin1Char(':')) {
                sep = i;
                break;
            }
        }
        if (sep <= 0)
            continue;
        props[line.left(sep).trimmed()] = line.mid(sep + 1).trimmed();
    }
    return props;
}

bool isTrue(const QString &value)
{
    // Only "true", in any case, counts as true.
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool LoggerRepository::configure(const QByteArray &properties)
{
    // Parsing and opening files run without the lock; only the final swap holds it, so logging
    // goes on meanwhile under the old configuration.
    const std::map<QString, QString> props = parseProperties(properties);
    auto value = [&](const QString &key, const QString &fallback = QString()) {
        const auto it = props.find(key);
        return it == props.end() ? fallback : it->second;
    };

    QHash<QString, LoggerConfig> config;
    QHash<QString, std::shared_ptr<Appender>> appenders;

    // "INFO, A, B" sets level INFO and appenders A and B; an unreadable first field, as in ", A",
    // leaves the level null so the logger inherits, and the appenders are still added.
    auto parseLoggerLine = [&](const QString &loggerName, const QString &line) {
        LoggerConfig &cfg = config[loggerName];
        const QStringList parts = line.split(QLatin1Char(','));
        if (!parts.isEmpty()) {
            bool ok = false;
            const Level level = Level::fromString(parts.first(), &ok);
            if (ok)
                cfg.level = level;
        }
        for (int i = 1; i < parts.size(); ++i) {
            const QString name = parts.at(i).trimmed();
            if (!name.isEmpty())
                cfg.appenders.append(name);
        }
    };

    const QString rootKey = QStringLiteral("log4j.rootLogger");
    const QString loggerPrefix = QStringLiteral("log4j.logger.");
    const QString additivityPrefix = QStringLiteral("log4j.additivity.");
    // Keys under log4j.logger. name their logger by the rest of the key, e.g. log4j.logger.net.io
    // configures "net.io"; the root is stored under the empty name.
    for (const auto &[key, val] : props) {
        if (key == rootKey)
            parseLoggerLine(QString(), val);
        else if (key.startsWith(loggerPrefix))
            parseLoggerLine(key.mid(loggerPrefix.size()), val);
    }
    for (const auto &[key, val] : props) {
        if (key.startsWith(additivityPrefix))
            config[key.mid(additivityPrefix.size())].additive = isTrue(val);
    }

    for (auto it = config.cbegin(); it != config.cend(); ++it) {
        for (const QString &name : it->appenders) {
            // Each appender is built once, however many loggers list it, and shared through its
            // shared_ptr.
            if (appenders.contains(name))
                continue;
            const QString base = QStringLiteral("log4j.appender.") + name;
            const QString cls = value(base);
            auto appender = std::make_shared<Appender>();
            // Class names are matched by suffix, so any package prefix works.
            if (cls.endsWith(QLatin1String("FileAppender"))) {
                appender->kind = Appender::File;
                const QString fileName = value(base + QStringLiteral(".File"));
                const bool appendFile = isTrue(value(base + QStringLiteral(".AppendFile"),
                                                     value(base + QStringLiteral(".Append"), QStringLiteral("true"))));
                if (!fileName.isEmpty()) {
                    // Directory errors land in ec and are not checked; if fopen then fails the
                    // stream stays null and append skips this appender.
                    const std::filesystem::path path(fileName.toStdString());
                    std::error_code ec;
                    if (path.has_parent_path())
                        std::filesystem::create_directories(path.parent_path(), ec);
                    // closed on exec: the programs we start do not keep our log open
                    appender->stream = std::fopen(path.c_str(), appendFile ? "abe" : "wbe");
                }
            } else if (cls.endsWith(QLatin1String("ConsoleAppender"))) {
                appender->kind = Appender::Console;
                const QString target = value(base + QStringLiteral(".Target"), QStringLiteral("STDOUT_TARGET"));
                // Any Target containing "ERR", in any case, selects stderr; anything else selects
                // stdout.
                appender->stream = target.contains(QLatin1String("ERR"), Qt::CaseInsensitive) ? stderr : stdout;
            } else {
                // The appender is not inserted, so append skips this name.
                continue; // unknown appender class: ignored
            }
            bool ok = false;
            // A missing or unreadable Threshold keeps ALL.
            const Level threshold = Level::fromString(value(base + QStringLiteral(".Threshold")), &ok);
            if (ok)
                appender->threshold = threshold;
            const QString pattern = value(base + QStringLiteral(".layout.ConversionPattern"));
            const QString layoutClass = value(base + QStringLiteral(".layout"));
            // An explicit ConversionPattern wins over the layout class; with neither, the struct's
            // default "%m%n" stays.
            if (!pattern.isEmpty())
                appender->layout = PatternFormatter(pattern);
            else if (layoutClass.endsWith(QLatin1String("TTCCLayout")))
                appender->layout = PatternFormatter(QStringLiteral("%r [%t] %p %c - %m%n"));
            else if (layoutClass.endsWith(QLatin1String("SimpleLayout")))
                appender->layout = PatternFormatter(QStringLiteral("%p - %m%n"));
            appenders.insert(name, appender);
        }
    }

    QMutexLocker lock(&mMutex);
    // The old configuration is replaced whole, so levels set earlier with setLevel on loggers not
    // named in the new text are lost; the result is always true.
    mConfig = config;
    mAppenders = appenders;
    return true;
}

} // namespace Log4Qt
