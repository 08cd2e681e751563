#pragma once

#include <QString>

namespace Log4Qt {

// Severity of a log event, from the most verbose to "off".
class Level
{
public:
    enum Value { ALL_INT = 0, TRACE_INT = 5000, DEBUG_INT = 10000, INFO_INT = 20000,
                 WARN_INT = 30000, ERROR_INT = 40000, FATAL_INT = 50000, OFF_INT = 60000,
                 NULL_INT = -1 };

    Level(Value value = NULL_INT) : mValue(value) {}

    Value toInt() const { return mValue; }
    bool isNull() const { return mValue == NULL_INT; }
    QString toString() const;
    // Reads "DEBUG", "info", ...; anything else gives the null level and ok=false.
    static Level fromString(const QString &text, bool *ok = nullptr);

    bool operator==(const Level &o) const { return mValue == o.mValue; }
    bool operator!=(const Level &o) const { return mValue != o.mValue; }
    bool operator>=(const Level &o) const { return mValue >= o.mValue; }
    bool operator<(const Level &o) const { return mValue < o.mValue; }

private:
    Value mValue;
};

} // namespace Log4Qt
