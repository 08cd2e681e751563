/*
 * Logger holds only its name and forwards every call to the single LoggerRepository, so all
 * lookups of one name share one level, one configuration and one mutex.
 */
#include "Logger.h"

#include "LoggerRepository.h"

namespace Log4Qt {

Logger *Logger::logger(const QString &name)
{
    return LoggerRepository::instance().logger(name);
}

Logger *Logger::rootLogger()
{
    return LoggerRepository::instance().logger(QString());
}

Level Logger::level() const
{
    return LoggerRepository::instance().level(mName);
}

Level Logger::effectiveLevel() const
{
    return LoggerRepository::instance().effectiveLevel(mName);
}

void Logger::setLevel(Level level)
{
    LoggerRepository::instance().setLevel(mName, level);
}

bool Logger::isEnabledFor(Level level) const
{
    const Level threshold = effectiveLevel();
    // A null effective level (none set up to the root) or OFF disables every level.
    return !threshold.isNull() && threshold != Level::OFF_INT && level >= threshold;
}

void Logger::log(Level level, const QString &message) const
{
    LoggerRepository::instance().append(mName, level, message);
}

} // namespace Log4Qt
