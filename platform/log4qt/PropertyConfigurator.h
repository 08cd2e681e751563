#pragma once

#include <QString>

namespace Log4Qt {

// Configures the loggers from a log4j-style properties file:
//
//   log4j.rootLogger=DEBUG, logfile
//   log4j.logger.File=DEBUG, logfile, console
//   log4j.additivity.File=false
//   log4j.appender.logfile=org.apache.log4j.FileAppender
//   log4j.appender.logfile.File=logs/tonvix.log
//   log4j.appender.logfile.AppendFile=true
//   log4j.appender.logfile.layout=org.apache.log4j.PatternLayout
//   log4j.appender.logfile.layout.ConversionPattern=%d{yyyy-MM-dd HH:mm:ss.zzz} [%t] %-5p %c - %m%n
//   log4j.appender.console=org.apache.log4j.ConsoleAppender
//   log4j.appender.console.Target=STDERR_TARGET
//
// A missing or unreadable file changes nothing and says nothing.
class PropertyConfigurator
{
public:
    static bool configure(const QString &configFileName);
    // Configures from properties text; used by configure() and by tests.
    static bool configureFromText(const QByteArray &properties);
    // Drops every appender and level: loggers stay but write nothing.
    static void resetConfiguration();
};

} // namespace Log4Qt
