#pragma once

// printf-style formatting with the number rules of the files our tools exchange with
// the ISP simulator and the noise tools:
//   - a value exactly halfway between two results rounds away from zero
//     (30.5 with "%.0f" gives "31", 0.125 with "%.2f" gives "0.13");
//   - digits are those of the exact binary value, rounded once, at the requested
//     precision or at the 17th significant digit, whichever comes first; any later
//     digit is 0 (0.1 with "%.20f" gives "0.10000000000000001000");
//   - an exponent has at least three digits (0.5 with "%.16e" gives
//     "5.0000000000000000e-001").
//
// Conversions: d i u x X c s f e E g G and %%; flags - 0 + and space; a width and a
// precision given as numbers. Length modifiers (hh h l ll L z j t q I32 I64) are
// accepted and ignored: the argument's own type gives the width. Each conversion is
// checked against its argument: integers (and enums) for d i u x X c, floating point
// for f e g, strings (const char *, std::string, QString as UTF-8, QByteArray) for s.
// A mismatch, a missing or a surplus argument or an unknown conversion is an error:
// never undefined behaviour. An argument of any other type does not compile.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>
#include <type_traits>

namespace cformat_detail {

struct Arg
{
    enum Kind { Signed, Unsigned, Floating, String } kind;
    int bytes = 0;                 // integers: the argument's size, for %u and %x of a negative value
    long long i = 0;               // Signed
    unsigned long long u = 0;      // Unsigned
    double d = 0;                  // Floating
    const char *s = nullptr;       // String (null prints "(null)")
    std::size_t length = 0;
    std::string owned;             // String converted from a QString
    bool usesOwned = false;
};

template<typename T>
Arg makeArg(const T &value)
{
    Arg a;
    if constexpr (std::is_enum_v<T>) {
        return makeArg(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        static_assert(!std::is_same_v<T, bool>, "cformat: print a bool as an int explicitly");
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        a.kind = Arg::Signed;
        a.bytes = int(sizeof(T));
        a.i = static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<T>) {
        a.kind = Arg::Unsigned;
        a.bytes = int(sizeof(T));
        a.u = static_cast<unsigned long long>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        a.kind = Arg::Floating;
        a.d = static_cast<double>(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        a.kind = Arg::String;
        a.s = value.data();
        a.length = value.size();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        a.kind = Arg::String;
        a.s = value.constData();
        a.length = std::size_t(value.size());
    } else if constexpr (std::is_same_v<T, QString>) {
        a.kind = Arg::String;
        a.owned = value.toStdString();
        a.usesOwned = true;
        a.length = a.owned.size();
    } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        // a literal or a char buffer: up to its first NUL, never past its end
        a.kind = Arg::String;
        a.s = value;
        while (a.length < std::extent_v<T> && value[a.length] != '\0')
            ++a.length;
    } else if constexpr (std::is_same_v<T, const char *> || std::is_same_v<T, char *>) {
        a.kind = Arg::String;
        a.s = value;
        a.length = value ? std::char_traits<char>::length(value) : 0;
    } else {
        static_assert(sizeof(T) == 0, "cformat: unsupported argument type");
    }
    return a;
}

// Appends the formatted text to out. Returns false at the first error, with a
// description in *error (when given); out then holds the text up to the error
// followed by a marker such as "%!f(int)".
bool formatArgs(std::string &out, std::string *error, const char *format, Arg *args, std::size_t count);

void reportError(const char *format, const std::string &error);

} // namespace cformat_detail

// Appends to out; false on a mismatch (see above), with the reason in *error.
template<typename... Args>
bool cformatTo(std::string &out, std::string *error, const char *format, const Args &...args)
{
    cformat_detail::Arg list[sizeof...(Args) + 1] = {cformat_detail::makeArg(args)..., {}};
    for (auto &a : list)
        if (a.usesOwned)
            a.s = a.owned.data();
    return cformat_detail::formatArgs(out, error, format, list, sizeof...(Args));
}

// The formatted text. A mismatch is logged as a warning and marked in the text.
template<typename... Args>
std::string cformat(const char *format, const Args &...args)
{
    std::string out;
    std::string error;
    if (!cformatTo(out, &error, format, args...))
        cformat_detail::reportError(format, error);
    return out;
}

// The same, as a QString (the text is taken as UTF-8).
template<typename... Args>
QString qcformat(const char *format, const Args &...args)
{
    return QString::fromStdString(cformat(format, args...));
}

namespace cformat_detail {
// The number conversions on their own, for a single value.
std::string formatDouble(double value, char conversion, int precision);
} // namespace cformat_detail
