/*
 * Formats printf-style text from an array of typed arguments and checks each conversion against
 * its argument's kind. formatArgs walks the format, parses flags, width, precision and length
 * modifiers into a Spec, and takes the next Arg. Integers, characters and strings are rendered
 * directly; floating values go through floatBody. floatBody expands the double into its exact
 * decimal digits with a base-10^9 big integer. fixedBody, scientificBody or generalBody then round
 * those digits once, half away from zero, and read positions back with digitAt, while pad adds the
 * sign and width and fail appends a marker and stops at the first error.
 */
#include "CFormat.h"

#include <QDebug>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cformat_detail {
namespace {

// Digits beyond this many significant ones are written as 0.
constexpr int kMaxSignificantDigits = 17;
// Exponents of %e and %g are written with at least this many digits.
constexpr int kMinExponentDigits = 3;

// The exact decimal digits of a positive finite double: value = d0.d1d2... x 10^exponent,
// digits without leading or trailing zeros.
struct ExactDecimal
{
    // Empty digits stand for zero, as floatBody builds it and roundToDigits returns it; the
    // exponent is then 0.
    std::string digits;
    int exponent = 0;
};

// An unsigned big integer in base 10^9, least significant limb first.
class DecimalBig
{
public:
    // The do-while keeps one limb even for 0, so mLimbs is never empty and toString can read
    // back().
    explicit DecimalBig(std::uint64_t value)
    {
        do {
            mLimbs.push_back(std::uint32_t(value % kBase));
            value /= kBase;
        } while (value != 0);
    }

    // factor below 2^32, so that limb * factor + carry fits 64 bits
    void multiply(std::uint32_t factor)
    {
        // Carries from limb to limb, then grows new top limbs from the carry left over, so the
        // product is never cut short.
        std::uint64_t carry = 0;
        for (auto &limb : mLimbs) {
            const std::uint64_t product = std::uint64_t(limb) * factor + carry;
            limb = std::uint32_t(product % kBase);
            carry = product / kBase;
        }
        while (carry != 0) {
            mLimbs.push_back(std::uint32_t(carry % kBase));
            carry /= kBase;
        }
    }

    std::string toString() const
    {
        // The top limb is written unpadded and each lower limb as exactly nine digits: limbs {5,
        // 1} give "1000000005".
        std::string text = std::to_string(mLimbs.back());
        char limb[10];
        for (std::size_t i = mLimbs.size() - 1; i-- > 0;) {
            std::snprintf(limb, sizeof limb, "%09u", unsigned(mLimbs[i]));
            text += limb;
        }
        return text;
    }

private:
    static constexpr std::uint64_t kBase = 1000000000u;
    std::vector<std::uint32_t> mLimbs;
};

// floatBody calls this only for a positive, finite, non-zero value. The value becomes an odd
// integer mantissa times 2^e. A non-negative e is multiplied in directly; a negative e = -k
// becomes a factor 5^k with the point moved k places. Example 0.5: the mantissa 2^52 with e -53
// reduces to 1 with e -1, and times 5 it gives "5" with shift 1, so the exponent is 1-1-1 = -1.
ExactDecimal exactDecimal(double value)
{
    int binaryExponent = 0;
    const double fraction = std::frexp(value, &binaryExponent); // value = fraction * 2^e, fraction in [0.5, 1)
    // fraction * 2^53 is a whole number that holds every bit of the double's significand.
    std::uint64_t mantissa = std::uint64_t(std::ldexp(fraction, 53));
    binaryExponent -= 53;
    while ((mantissa & 1u) == 0) {
        mantissa >>= 1;
        ++binaryExponent;
    }
    DecimalBig number(mantissa);
    int decimalShift = 0;
    if (binaryExponent >= 0) {
        // Steps of at most 2^31, the largest power of two that multiply takes: e = 40 multiplies
        // by 2^31, then by 2^9.
        for (int left = binaryExponent; left > 0; left -= 31)
            number.multiply(std::uint32_t(1) << (left < 31 ? left : 31));
    } else {
        // m / 2^k = m * 5^k / 10^k
        const int k = -binaryExponent;
        constexpr std::uint32_t kFivePow13 = 1220703125u;
        int left = k;
        // 5^13 is the largest power of five below 2^32, so k is used 13 at a time and the rest as
        // one factor of at most 5^12: k = 30 gives 5^13, 5^13, then 5^4.
        for (; left >= 13; left -= 13)
            number.multiply(kFivePow13);
        std::uint32_t rest = 1;
        for (; left > 0; --left)
            rest *= 5;
        number.multiply(rest);
        decimalShift = k;
    }
    ExactDecimal result;
    result.digits = number.toString();
    // For 12 the digits are "12" with shift 0, so the exponent is 1.
    result.exponent = int(result.digits.size()) - 1 - decimalShift;
    // The value is non-zero, so last is never npos here.
    const auto last = result.digits.find_last_not_of('0');
    result.digits.resize(last + 1);
    return result;
}

// The value rounded half away from zero to `count` significant digits (count may be 0
// or negative: the value then rounds to 0 or, at 0, to one unit of the next position).
// Exact digits make the rule simple: the rest is at least half when the first dropped
// digit is 5 or more.
ExactDecimal roundToDigits(const ExactDecimal &exact, int count)
{
    ExactDecimal rounded;
    // A negative count means the value lies below half a unit of the wanted position: 0.04 with
    // %.0f asks for -2+1+0 = -1 digits and gives zero.
    if (count < 0 || exact.digits.empty())
        return rounded; // zero
    if (count >= int(exact.digits.size()))
        return exact;
    // Only real digits are compared, so ties are judged exactly: 0.125 ("125", -1) at 2 digits
    // sees '5' and rounds "12" up to "13", which is 0.13.
    const bool up = exact.digits[std::size_t(count)] >= '5';
    rounded.digits = exact.digits.substr(0, std::size_t(count));
    rounded.exponent = exact.exponent;
    if (up) {
        // A carry turns trailing 9s into 0s. Past the first digit it prepends a 1 and raises the
        // exponent: 9.95 ("995", 0) at 2 digits becomes "100" with exponent 1, which is 10. With
        // count 0 the kept string is empty, and this path turns 0.5 into 1.
        int i = count - 1;
        while (i >= 0 && rounded.digits[std::size_t(i)] == '9') {
            rounded.digits[std::size_t(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++rounded.digits[std::size_t(i)];
        } else {
            rounded.digits.insert(rounded.digits.begin(), '1');
            ++rounded.exponent;
        }
    }
    const auto last = rounded.digits.find_last_not_of('0');
    // Trims the zeros a carry leaves. Count 0 without round-up leaves nothing, hence the npos
    // case.
    rounded.digits.resize(last == std::string::npos ? 0 : last + 1);
    return rounded;
}

// The digit at decimal position `power` (0: units, -1: tenths ...).
char digitAt(const ExactDecimal &value, int power)
{
    // Positions outside the stored digits read as 0. This gives the leading zeros and the zeros
    // past the 17-digit cap.
    const int index = value.exponent - power;
    if (index < 0 || index >= int(value.digits.size()))
        return '0';
    return value.digits[std::size_t(index)];
}

std::string fixedBody(const ExactDecimal &exact, int precision)
{
    // The number of significant digits from the first one through the precision-th decimal: 30.5
    // ("305", 1) at precision 0 asks for 2 and gives 31.
    const int wanted = exact.digits.empty() ? 0 : exact.exponent + 1 + precision;
    const ExactDecimal value = roundToDigits(exact, std::min(wanted, kMaxSignificantDigits));
    std::string text;
    // The highest power is taken after rounding, so a carry from 9.6 to 10 gets its extra digit.
    // Below 1, and for zero, only the units "0" is written.
    const int top = value.digits.empty() ? 0 : std::max(value.exponent, 0);
    for (int power = top; power >= 0; --power)
        text += digitAt(value, power);
    if (precision > 0) {
        text += '.';
        for (int power = -1; power >= -precision; --power)
            text += digitAt(value, power);
    }
    return text;
}

void appendExponent(std::string &text, int exponent, bool upper)
{
    text += upper ? 'E' : 'e';
    text += exponent < 0 ? '-' : '+';
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (int(digits.size()) < kMinExponentDigits)
        digits.insert(0, std::size_t(kMinExponentDigits) - digits.size(), '0');
    text += digits;
}

std::string scientificBody(const ExactDecimal &exact, int precision, bool upper)
{
    // The exponent is read after rounding: 9.96 with %.1e carries to "1" with exponent 1 and
    // prints "1.0e+001". Zero is written with exponent 0.
    const ExactDecimal value = roundToDigits(exact, std::min(precision + 1, kMaxSignificantDigits));
    const int exponent = value.digits.empty() ? 0 : value.exponent;
    std::string text(1, digitAt(value, exponent));
    if (precision > 0) {
        text += '.';
        for (int i = 1; i <= precision; ++i)
            text += digitAt(value, exponent - i);
    }
    appendExponent(text, exponent, upper);
    return text;
}

std::string generalBody(const ExactDecimal &exact, int precision, bool upper)
{
    // P is the precision, with 0 taken as 1. X is the exponent after rounding to P digits. When P
    // > X >= -4 the value is written fixed with P-1-X decimals, otherwise in %e form with P-1. So
    // 123456 gives "123456" and 1234567 gives "1.23457e+006".
    const int p = precision == 0 ? 1 : precision;
    const ExactDecimal probe = roundToDigits(exact, std::min(p, kMaxSignificantDigits));
    const int x = probe.digits.empty() ? 0 : probe.exponent;
    std::string text;
    std::string exponentPart;
    if (p > x && x >= -4) {
        text = fixedBody(exact, p - 1 - x);
    } else {
        text = scientificBody(exact, p - 1, upper);
        const auto e = text.find(upper ? 'E' : 'e');
        exponentPart = text.substr(e);
        text.resize(e);
    }
    // Trailing zeros after the point always go, and so does a bare point: "0.500000" becomes
    // "0.5", and "1.00000e+006" becomes "1e+006".
    if (text.find('.') != std::string::npos) {
        const auto last = text.find_last_not_of('0');
        text.resize(text[last] == '.' ? last : last + 1);
    }
    return text + exponentPart;
}

// The unsigned magnitude text of a number conversion, without sign.
std::string floatBody(double magnitude, char conversion, int precision)
{
    // With 'F' included, %F writes "NAN" and "INF". For finite values, upper only picks the
    // exponent letter.
    const bool upper = conversion == 'E' || conversion == 'G' || conversion == 'F';
    if (std::isnan(magnitude))
        return upper ? "NAN" : "nan";
    if (std::isinf(magnitude))
        return upper ? "INF" : "inf";
    // Zero and -0 get empty digits; the sign is added by the caller.
    const ExactDecimal exact = magnitude == 0 ? ExactDecimal{} : exactDecimal(magnitude);
    switch (conversion) {
    case 'f':
    case 'F':
        return fixedBody(exact, precision);
    case 'e':
    case 'E':
        return scientificBody(exact, precision, upper);
    default:
        return generalBody(exact, precision, upper);
    }
}

// One parsed conversion. A width of 0 means none, and a precision of -1 means none.
struct Spec
{
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    int precision = -1;
    char conversion = 0;
};

// Width counts sign and body together, and '-' wins over '0'. Zero fill goes between sign and
// body, so -5 with "%05d" gives "-0005". Callers pass zeroAllowed false for %c, for %s, for
// integers with a precision and for inf or nan, and those are padded with spaces.
void pad(std::string &out, const Spec &spec, const std::string &sign, const std::string &body, bool zeroAllowed)
{
    const int length = int(sign.size() + body.size());
    const int fill = spec.width > length ? spec.width - length : 0;
    if (spec.left) {
        out += sign;
        out += body;
        out.append(std::size_t(fill), ' ');
    } else if (spec.zero && zeroAllowed) {
        out += sign;
        out.append(std::size_t(fill), '0');
        out += body;
    } else {
        out.append(std::size_t(fill), ' ');
        out += sign;
        out += body;
    }
}

// '-' comes before '+', and '+' before ' ': "% +d" of 3 gives "+3".
std::string signOf(bool negative, const Spec &spec)
{
    if (negative)
        return "-";
    if (spec.plus)
        return "+";
    if (spec.space)
        return " ";
    return {};
}

const char *kindName(Arg::Kind kind)
{
    switch (kind) {
    case Arg::Signed: return "signed integer";
    case Arg::Unsigned: return "unsigned integer";
    case Arg::Floating: return "floating point";
    case Arg::String: return "string";
    }
    return "?";
}

// The marker follows the text formatted so far, so the output shows where formatting stopped.
bool fail(std::string &out, std::string *error, const std::string &marker, const std::string &message)
{
    out += marker;
    if (error)
        *error = message;
    return false;
}

} // namespace

std::string formatDouble(double value, char conversion, int precision)
{
    std::string text = floatBody(std::fabs(value), conversion, precision < 0 ? 6 : precision);
    // signbit keeps -0.0 negative, so %f gives "-0.000000". A NaN is never signed.
    return std::signbit(value) && !std::isnan(value) ? "-" + text : text;
}

bool formatArgs(std::string &out, std::string *error, const char *format, Arg *args, std::size_t count)
{
    if (!format)
        return fail(out, error, "%!(null format)", "no format");
    std::size_t next = 0;
    const char *p = format;
    while (*p) {
        const char *percent = std::strchr(p, '%');
        if (!percent) {
            out += p;
            break;
        }
        out.append(p, std::size_t(percent - p));
        p = percent + 1;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeat.
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '0') spec.zero = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else break;
        }
        for (; *p >= '0' && *p <= '9'; ++p)
            spec.width = std::min(spec.width * 10 + (*p - '0'), 100000);
        if (*p == '.') {
            ++p;
            // A point with no digits means precision 0, so "%.f" of 2.5 gives "3".
            spec.precision = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                spec.precision = std::min(spec.precision * 10 + (*p - '0'), 100000);
        }
        // Modifiers are skipped because Arg carries the argument's real size.
        if (std::strncmp(p, "I64", 3) == 0 || std::strncmp(p, "I32", 3) == 0)
            p += 3;
        else
            while (*p && std::strchr("hlLqjzt", *p))
                ++p;
        spec.conversion = *p;
        const std::string at = "at offset " + std::to_string(percent - format);
        // The quoted spec runs from the '%' through the bad character, or to the end of the format
        // if it ends inside the spec.
        if (!spec.conversion || !std::strchr("diuxXcsfFeEgG", spec.conversion))
            return fail(out, error, "%!(bad conversion)",
                        "unsupported conversion '" + std::string(percent, std::size_t(p - percent) + (*p ? 1 : 0)) +
                            "' " + at);
        ++p;
        const std::string marker = std::string("%!") + spec.conversion;
        if (next >= count)
            return fail(out, error, marker + "(missing)", "missing argument for %" + std::string(1, spec.conversion) + " " + at);
        const Arg &arg = args[next++];
        const auto mismatch = [&](const char *expected) {
            return fail(out, error, marker + "(" + kindName(arg.kind) + ")",
                        std::string("%") + spec.conversion + " expects " + expected + ", got " + kindName(arg.kind) + " " + at);
        };
        switch (spec.conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            if (arg.kind != Arg::Signed && arg.kind != Arg::Unsigned)
                return mismatch("an integer");
            bool negative = false;
            unsigned long long magnitude = 0;
            const bool asSigned = spec.conversion == 'd' || spec.conversion == 'i';
            if (arg.kind == Arg::Signed && asSigned) {
                negative = arg.i < 0;
                // Negating in unsigned arithmetic also gives the magnitude of the most negative
                // long long.
                magnitude = negative ? 0ull - static_cast<unsigned long long>(arg.i) : static_cast<unsigned long long>(arg.i);
            } else if (arg.kind == Arg::Signed) {
                // the argument's own bits, as printf shows a negative value with %u or %x
                magnitude = static_cast<unsigned long long>(arg.i);
                // Keeps the argument's own width: an int -1 with %x gives "ffffffff".
                if (arg.bytes < 8)
                    magnitude &= (1ull << (arg.bytes * 8)) - 1;
            } else {
                magnitude = arg.u;
            }
            std::string digits;
            if (spec.conversion == 'x' || spec.conversion == 'X') {
                const char *hex = spec.conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
                for (; magnitude != 0; magnitude >>= 4)
                    digits.insert(digits.begin(), hex[magnitude & 15]);
            } else {
                // Zero yields no digits in both branches. The default minimum of 1 writes "0",
                // while an explicit precision 0 writes nothing for zero.
                digits = magnitude == 0 ? std::string() : std::to_string(magnitude);
            }
            const int minimum = spec.precision < 0 ? 1 : spec.precision;
            if (int(digits.size()) < minimum)
                digits.insert(0, std::size_t(minimum) - digits.size(), '0');
            // The '0' flag counts only without a precision. %u, %x and %X never take a sign, and
            // an unsigned argument with %d is never negative.
            pad(out, spec, asSigned ? signOf(negative, spec) : std::string(), digits, spec.precision < 0);
            break;
        }
        case 'c': {
            if (arg.kind != Arg::Signed && arg.kind != Arg::Unsigned)
                return mismatch("a character");
            // Only the value's low byte is printed.
            const char c = char(arg.kind == Arg::Signed ? static_cast<unsigned char>(arg.i) : static_cast<unsigned char>(arg.u));
            pad(out, spec, {}, std::string(1, c), false);
            break;
        }
        case 's': {
            if (arg.kind != Arg::String)
                return mismatch("a string");
            // The text is bounded by length, not by a NUL, and a precision cuts it to that many
            // bytes.
            std::string text = arg.s ? std::string(arg.s, arg.length) : std::string("(null)");
            if (spec.precision >= 0 && std::size_t(spec.precision) < text.size())
                text.resize(std::size_t(spec.precision));
            pad(out, spec, {}, text, false);
            break;
        }
        default: {
            if (arg.kind != Arg::Floating)
                return mismatch("a floating-point value");
            // inf and nan are padded with spaces even under the '0' flag.
            const bool finite = std::isfinite(arg.d);
            const std::string body = floatBody(std::fabs(arg.d), spec.conversion, spec.precision < 0 ? 6 : spec.precision);
            pad(out, spec, signOf(std::signbit(arg.d) && !std::isnan(arg.d), spec), body, finite);
            break;
        }
        }
    }
    // Leftover arguments are reported only after all the text has been written.
    if (next < count)
        return fail(out, error, "%!(extra)",
                    std::to_string(count - next) + " argument(s) more than the format's conversions");
    return true;
}

void reportError(const char *format, const std::string &error)
{
    // A null format shows as empty text.
    qWarning().noquote() << QStringLiteral("cformat(\"%1\"): %2").arg(QString::fromUtf8(format ? format : ""),
                                                                     QString::fromStdString(error));
}

} // namespace cformat_detail
