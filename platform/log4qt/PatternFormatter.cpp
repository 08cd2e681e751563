/*
 * Compiles a log4j-style conversion pattern once into tokens, each either literal text or one
 * conversion with optional left alignment, widths and a braced option, and then formats each
 * LoggingEvent by walking those tokens. The two ISO date forms are built by hand with putDigits;
 * any other date option goes through QDateTime::toString.
 */
#include "PatternFormatter.h"

namespace Log4Qt {

PatternFormatter::PatternFormatter(const QString &pattern)
{
    QString literal;
    auto flushLiteral = [&] {
        if (!literal.isEmpty()) {
            Token t;
            t.text = literal;
            mTokens.append(t);
            literal.clear();
        }
    };

    const int n = pattern.size();
    int i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        // A '%' as the last character stays literal, like every non-'%' character.
        if (c != QLatin1Char('%') || i + 1 >= n) {
            literal.append(c);
            ++i;
            continue;
        }
        ++i;
        // "%%" yields one literal percent sign.
        if (pattern.at(i) == QLatin1Char('%')) {
            literal.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        Token t;
        if (pattern.at(i) == QLatin1Char('-')) {
            t.leftAlign = true;
            ++i;
        }
        while (i < n && pattern.at(i).isDigit()) {
            // Widths are capped (minWidth at 1000, maxWidth at 100000), so a long digit run cannot
            // overflow; "%-20.30c" gives leftAlign, minWidth 20 and maxWidth 30.
            t.minWidth = qMin(t.minWidth * 10 + pattern.at(i).digitValue(), 1000);
            ++i;
        }
        if (i < n && pattern.at(i) == QLatin1Char('.')) {
            ++i;
            t.maxWidth = 0;
            while (i < n && pattern.at(i).isDigit()) {
                t.maxWidth = qMin(t.maxWidth * 10 + pattern.at(i).digitValue(), 100000);
                ++i;
            }
        }
        // A pattern that ends inside a spec, e.g. "abc %-5", drops that spec; the literal so far
        // is still emitted after the loop.
        if (i >= n)
            break;
        t.conversion = pattern.at(i++);
        // Reads an option such as %d{ABSOLUTE}; when no '}' follows, the '{' stays in the pattern
        // and becomes literal text.
        if (i < n && pattern.at(i) == QLatin1Char('{')) {
            const int close = pattern.indexOf(QLatin1Char('}'), i);
            if (close > i) {
                t.text = pattern.mid(i + 1, close - i - 1);
                i = close + 1;
            }
        }
        // Literal text before the conversion is emitted first, keeping the pattern's order.
        flushLiteral();
        mTokens.append(t);
    }
    flushLiteral();
}

// Writes value with width digits, zero-padded, at out.
static char *putDigits(char *out, int value, int width)
{
    // Fills from the right, so digits beyond width are dropped: value 12345 with width 4 gives
    // "2345".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// "yyyy-MM-dd HH:mm:ss.zzz" (withDate) or "HH:mm:ss.zzz" without QDateTime::toString,
// which goes through the locale and the calendar and was most of a line's formatting.
static QString formatIsoTime(const QDateTime &time, bool withDate)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    // Invalid times and years outside 1000..9999 use QDateTime::toString, since the hand-built
    // path writes a 4-digit year and its longest form (23 characters) must fit text.
    if (!date.isValid() || !clock.isValid() || date.year() < 1000 || date.year() > 9999)
        return time.toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss.zzz"));
    char text[24];
    char *p = text;
    if (withDate) {
        p = putDigits(p, date.year(), 4);
        *p++ = '-';
        p = putDigits(p, date.month(), 2);
        *p++ = '-';
        p = putDigits(p, date.day(), 2);
        *p++ = ' ';
    }
    p = putDigits(p, clock.hour(), 2);
    *p++ = ':';
    p = putDigits(p, clock.minute(), 2);
    *p++ = ':';
    p = putDigits(p, clock.second(), 2);
    *p++ = '.';
    p = putDigits(p, clock.msec(), 3);
    return QString::fromLatin1(text, int(p - text));
}

static QString formatDate(const QDateTime &time, const QString &option)
{
    // An empty option, ISO8601, or the same format spelled out takes the hand-built path; any
    // other option is a QDateTime format string.
    if (option.isEmpty() || option == QLatin1String("ISO8601") || option == QLatin1String("yyyy-MM-dd HH:mm:ss.zzz"))
        return formatIsoTime(time, true);
    if (option == QLatin1String("ABSOLUTE") || option == QLatin1String("HH:mm:ss.zzz"))
        return formatIsoTime(time, false);
    if (option == QLatin1String("DATE"))
        return time.toString(QStringLiteral("dd MMM yyyy HH:mm:ss.zzz"));
    return time.toString(option);
}

QString PatternFormatter::format(const LoggingEvent &event) const
{
    QString out;
    for (const Token &t : mTokens) {
        // A token with no conversion holds literal text.
        if (t.conversion.isNull()) {
            out += t.text;
            continue;
        }
        QString piece;
        switch (t.conversion.toLatin1()) {
        case 'd': piece = formatDate(event.timeStamp, t.text); break;
        case 'p': piece = event.level.toString(); break;
        case 'c': piece = event.loggerName; break;
        case 'm': piece = event.message; break;
        case 'n': piece = QStringLiteral("\n"); break;
        case 't': piece = event.threadName; break;
        case 'r': piece = QString::number(event.elapsedMs); break;
        // Unknown conversions print back as '%' plus the letter, without their flags or option.
        default: piece = QLatin1Char('%') + t.conversion; break;
        }
        // Truncation keeps the right end: logger "net.io.Socket" under %.6c gives "Socket";
        // padding then right-aligns unless '-' was given, so %5p turns "INFO" into " INFO".
        if (t.maxWidth >= 0 && piece.size() > t.maxWidth)
            piece = piece.right(t.maxWidth);
        if (piece.size() < t.minWidth)
            piece = t.leftAlign ? piece.leftJustified(t.minWidth) : piece.rightJustified(t.minWidth);
        out += piece;
    }
    return out;
}

} // namespace Log4Qt
