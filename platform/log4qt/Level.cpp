/*
 * Converts a Level to and from its upper-case name; the enum values rise with severity, so the
 * comparison operators in Level.h rank levels by number.
 */
#include "Level.h"

namespace Log4Qt {

QString Level::toString() const
{
    switch (mValue) {
    case ALL_INT: return QStringLiteral("ALL");
    case TRACE_INT: return QStringLiteral("TRACE");
    case DEBUG_INT: return QStringLiteral("DEBUG");
    case INFO_INT: return QStringLiteral("INFO");
    case WARN_INT: return QStringLiteral("WARN");
    case ERROR_INT: return QStringLiteral("ERROR");
    case FATAL_INT: return QStringLiteral("FATAL");
    case OFF_INT: return QStringLiteral("OFF");
    // NULL_INT, or any other value outside the named cases, falls through to the "NULL" return
    // below.
    case NULL_INT: break;
    }
    return QStringLiteral("NULL");
}

Level Level::fromString(const QString &text, bool *ok)
{
    static const struct { const char *name; Value value; } table[] = {
        {"ALL", ALL_INT},     {"TRACE", TRACE_INT}, {"DEBUG", DEBUG_INT}, {"INFO", INFO_INT},
        {"WARN", WARN_INT},   {"ERROR", ERROR_INT}, {"FATAL", FATAL_INT}, {"OFF", OFF_INT},
    };
    // Matching ignores surrounding whitespace and case, so " warn " reads as WARN; "NULL" is not
    // in the table and so gives ok=false.
    const QString upper = text.trimmed().toUpper();
    for (const auto &entry : table) {
        if (upper == QLatin1String(entry.name)) {
            if (ok)
                *ok = true;
            return Level(entry.value);
        }
    }
    if (ok)
        *ok = false;
    return Level(NULL_INT);
}

} // namespace Log4Qt
