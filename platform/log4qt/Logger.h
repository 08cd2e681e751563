#pragma once

#include "Level.h"

#include <QString>

namespace Log4Qt {

class LoggerRepository;

// A named logger. Loggers are created on first use and live until the program ends;
// every method may be called from any thread. Nothing here logs through Qt's own
// message functions, so a Qt message handler may forward to a logger safely.
class Logger
{
public:
    static Logger *logger(const QString &name);
    static Logger *logger(const char *name) { return logger(QString::fromUtf8(name)); }
    static Logger *rootLogger();

    QString name() const { return mName; }
    Level level() const;               // the level set on this logger (null when inherited)
    Level effectiveLevel() const;      // this logger's or its nearest ancestor's level
    void setLevel(Level level);

    bool isEnabledFor(Level level) const;
    bool isTraceEnabled() const { return isEnabledFor(Level::TRACE_INT); }
    bool isDebugEnabled() const { return isEnabledFor(Level::DEBUG_INT); }
    bool isInfoEnabled() const { return isEnabledFor(Level::INFO_INT); }
    bool isWarnEnabled() const { return isEnabledFor(Level::WARN_INT); }
    bool isErrorEnabled() const { return isEnabledFor(Level::ERROR_INT); }
    bool isFatalEnabled() const { return isEnabledFor(Level::FATAL_INT); }

    void log(Level level, const QString &message) const;
    void trace(const QString &message) const { log(Level::TRACE_INT, message); }
    void debug(const QString &message) const { log(Level::DEBUG_INT, message); }
    void info(const QString &message) const { log(Level::INFO_INT, message); }
    void warn(const QString &message) const { log(Level::WARN_INT, message); }
    void error(const QString &message) const { log(Level::ERROR_INT, message); }
    void fatal(const QString &message) const { log(Level::FATAL_INT, message); }
    void debug(const char *message) const { debug(QString::fromUtf8(message)); }
    void info(const char *message) const { info(QString::fromUtf8(message)); }
    void warn(const char *message) const { warn(QString::fromUtf8(message)); }
    void error(const char *message) const { error(QString::fromUtf8(message)); }
    void fatal(const char *message) const { fatal(QString::fromUtf8(message)); }

private:
    friend class LoggerRepository;
    explicit Logger(const QString &name) : mName(name) {}
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    QString mName;
};

} // namespace Log4Qt
