#pragma once

#include "Level.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace Log4Qt {

// One log event as the layouts see it.
struct LoggingEvent
{
    Level level;
    QString loggerName;
    QString message;
    QString threadName;
    QDateTime timeStamp;
    qint64 elapsedMs = 0;
};

// Compiles a conversion pattern ("%d{yyyy-MM-dd HH:mm:ss} [%t] %-5p %c - %m%n") once
// and formats events with it. Supported conversions: %d{fmt} (Qt date format, or
// ISO8601, ABSOLUTE, DATE), %p, %c, %m, %n, %t, %r, %%; each may carry a minimum
// width, "-" for left alignment and ".N" for a maximum width.
class PatternFormatter
{
public:
    explicit PatternFormatter(const QString &pattern);
    QString format(const LoggingEvent &event) const;

private:
    struct Token
    {
        QChar conversion;   // 0 for literal text
        QString text;       // literal text, or the date option
        int minWidth = 0;
        int maxWidth = -1;
        bool leftAlign = false;
    };
    QVector<Token> mTokens;
};

} // namespace Log4Qt
