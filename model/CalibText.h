#pragma once

// Texts in the fixed character fields of the calibration records.

#include <QByteArray>
#include <QString>

#include <cstring>

// Copies text into a field of size bytes, cut to size - 1 bytes and terminated. True
// when the whole text fitted.
inline bool copyToField(char *field, int size, const QByteArray &text)
{
    if (!field || size <= 0)
        return false;
    const int n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.constData(), size_t(n));
    field[n] = '\0';
    return n == text.size();
}
template <int N> bool copyToField(char (&field)[N], const QByteArray &text)
{
    return copyToField(field, N, text);
}

// The Latin-1 text of a field, up to its terminator or its end.
template <int N> QString fieldText(const char (&field)[N])
{
    return QString::fromLatin1(field, int(strnlen(field, N)));
}
