// printf-style formatting with the exchange files' number rules (halves away from zero,
// exact digits up to the 17th significant one, three-digit exponents), argument checks,
// and text files with CR LF line ends.
#include "CFormat.h"
#include "FileSizeLimit.h"
#include "TextSink.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

// Tests the printf-style formatter and the buffered text sink built on it, through Qt Test's
// data-driven slots: each `_data` slot adds rows and the slot of the same name without the suffix
// fetches and checks one row at a time. `cformatTo` returns success and fills an error string,
// `cformat` and `qcformat` return the text, and a mismatch between a conversion and its argument
// leaves a `%!` marker in the output. `TextSink` collects writes for a file or a `QByteArray` and
// changes its target only on a single successful `commit()`. The metatype registration lets
// `std::string` be a test-data column.
Q_DECLARE_METATYPE(std::string)

class TestCFormat : public QObject
{
    Q_OBJECT

private slots:
    void doubles_data();
    void doubles();
    void integersAndText_data();
    void integersAndText();
    void mismatchIsReported_data();
    void mismatchIsReported();
    void mismatchIsLoggedAndMarked();
    void fixedMatchesThePlatformAwayFromTies();
    void seventeenDigitsRoundTrip();
    void floatArgumentIsItsExactValue();
    void qstringResult();

    void textModeWritesCrLf();
    void binaryModeKeepsLf();
    void formatMismatchFailsTheSinkAndKeepsTheTarget();
    void noCommitLeavesTargetUntouched();
    void unopenableFileIsRefused();
    void memorySinkGivesItsBytesOnCommitOnly();
    void failedLastWriteIsReportedAndKeepsTheOldFile_data();
    void failedLastWriteIsReportedAndKeepsTheOldFile();
    void savedFileGetsTheUmaskModeOrKeepsItsOwn_data();
    void savedFileGetsTheUmaskModeOrKeepsItsOwn();
};

// Each row gives a format with exactly one `double` conversion, the value, and the exact bytes
// expected, so padding and signs are checked as well as digits.
void TestCFormat::doubles_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    // A value exactly halfway rounds away from zero.
    QTest::newRow("30.5 %.0f") << QByteArray("%.0f") << 30.5 << QByteArray("31");
    QTest::newRow("2.5 %.0f") << QByteArray("%.0f") << 2.5 << QByteArray("3");
    QTest::newRow("-0.5 %.0f") << QByteArray("%.0f") << -0.5 << QByteArray("-1");
    // 0.125 and 0.25 are exact in binary, so these rows are true ties and must round up.
    QTest::newRow("0.125 %.2f") << QByteArray("%.2f") << 0.125 << QByteArray("0.13");
    QTest::newRow("0.25 %.1f") << QByteArray("%.1f") << 0.25 << QByteArray("0.3");
    QTest::newRow("-1.5 %.0f") << QByteArray("%.0f") << -1.5 << QByteArray("-2");
    // Not a tie: 0.35 is stored below the half.
    QTest::newRow("0.35 %.1f") << QByteArray("%.1f") << 0.35 << QByteArray("0.3");
    QTest::newRow("0.6 %.0f") << QByteArray("%.0f") << 0.6 << QByteArray("1");
    QTest::newRow("0.4 %.0f") << QByteArray("%.0f") << 0.4 << QByteArray("0");
    // The value rounds to zero but stays negative, so the minus sign is printed.
    QTest::newRow("-0.0001 %.2f keeps the sign") << QByteArray("%.2f") << -0.0001 << QByteArray("-0.00");
    // Exponents have three digits.
    QTest::newRow("0.5 %.16e") << QByteArray("%.16e") << 0.5 << QByteArray("5.0000000000000000e-001");
    QTest::newRow("0 %e") << QByteArray("%e") << 0.0 << QByteArray("0.000000e+000");
    QTest::newRow("1e-300 %e") << QByteArray("%e") << 1e-300 << QByteArray("1.000000e-300");
    QTest::newRow("1e100 %e") << QByteArray("%e") << 1e100 << QByteArray("1.000000e+100");
    // Rounding 9.999 to three significant digits gives 10.0, which moves the exponent from 0 to 1.
    QTest::newRow("9.999 %.2e carries") << QByteArray("%.2e") << 9.999 << QByteArray("1.00e+001");
    QTest::newRow("9.995 %.2e below half") << QByteArray("%.2e") << 9.995 << QByteArray("9.99e+000");
    QTest::newRow("denormal %e") << QByteArray("%e") << 4.9406564584124654e-324 << QByteArray("4.940656e-324");
    QTest::newRow("max %E") << QByteArray("%E") << DBL_MAX << QByteArray("1.797693E+308");
    QTest::newRow("-2.5 %.0e") << QByteArray("%.0e") << -2.5 << QByteArray("-3e+000");
    // Digits past the 17th significant one are 0.
    QTest::newRow("0.1 %.20f") << QByteArray("%.20f") << 0.1 << QByteArray("0.10000000000000001000");
    QTest::newRow("1/3 %.20f") << QByteArray("%.20f") << 1.0 / 3.0 << QByteArray("0.33333333333333331000");
    // 1e23 is stored as 99999999999999991611392; its 17th significant digit rounds up to give
    // 99999999999999992, and every digit after that prints as 0.
    QTest::newRow("1e23 %.0f") << QByteArray("%.0f") << 1e23 << QByteArray("99999999999999992000000");
    QTest::newRow("1e20 %f") << QByteArray("%f") << 1e20 << QByteArray("100000000000000000000.000000");
    QTest::newRow("0.1 %.30e") << QByteArray("%.30e") << 0.1
                               << QByteArray("1.000000000000000100000000000000e-001");
    // %g
    QTest::newRow("%g 100000") << QByteArray("%g") << 100000.0 << QByteArray("100000");
    QTest::newRow("%g 1e6") << QByteArray("%g") << 1e6 << QByteArray("1e+006");
    QTest::newRow("%g 0.0001") << QByteArray("%g") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("%g 0.00001") << QByteArray("%g") << 0.00001 << QByteArray("1e-005");
    QTest::newRow("%g 0") << QByteArray("%g") << 0.0 << QByteArray("0");
    QTest::newRow("%g 123456789") << QByteArray("%g") << 123456789.0 << QByteArray("1.23457e+008");
    QTest::newRow("%.3g 2.5e-5") << QByteArray("%.3g") << 2.5e-5 << QByteArray("2.5e-005");
    // Six significant digits round 999999.5 up to 1000000, whose exponent 6 is not below the
    // precision, so `%g` switches to exponent form.
    QTest::newRow("%g 999999.5 carries") << QByteArray("%g") << 999999.5 << QByteArray("1e+006");
    QTest::newRow("%.17g 0.1") << QByteArray("%.17g") << 0.1 << QByteArray("0.10000000000000001");
    QTest::newRow("%G 1e-10") << QByteArray("%G") << 1e-10 << QByteArray("1E-010");
    // Flags and widths.
    QTest::newRow("%10.3f") << QByteArray("%10.3f") << 3.14159 << QByteArray("     3.142");
    QTest::newRow("%010.3f negative") << QByteArray("%010.3f") << -3.14159 << QByteArray("-00003.142");
    QTest::newRow("%-8.2f|") << QByteArray("%-8.2f|") << 1.0 << QByteArray("1.00    |");
    QTest::newRow("%+.1f") << QByteArray("%+.1f") << 1.25 << QByteArray("+1.3");
    QTest::newRow("% .1f") << QByteArray("% .1f") << 1.0 << QByteArray(" 1.0");
    QTest::newRow("%lf is %f") << QByteArray("%lf") << 0.5 << QByteArray("0.500000");
    QTest::newRow("inf") << QByteArray("%f") << inf << QByteArray("inf");
    // The `0` flag has no effect on infinity, so the width is padded with spaces.
    QTest::newRow("-inf width, no zeros") << QByteArray("%06.1f") << -inf << QByteArray("  -inf");
    QTest::newRow("nan") << QByteArray("%e") << std::nan("") << QByteArray("nan");
}

void TestCFormat::doubles()
{
    QFETCH(QByteArray, format);
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    std::string out;
    std::string error;
    // On failure the error text becomes the failure message, so a rejected format is shown rather
    // than only a wrong result.
    QVERIFY2(cformatTo(out, &error, format.constData(), value), error.c_str());
    QCOMPARE(QByteArray::fromStdString(out), expected);
}

void TestCFormat::integersAndText_data()
{
    // Results are formatted while the rows are built, which lets each row call `cformat` with its
    // own argument types.
    QTest::addColumn<std::string>("result");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("%-6d") << cformat("%-6d", 42) << QByteArray("42    ");
    QTest::newRow("%6d") << cformat("%6d", -42) << QByteArray("   -42");
    QTest::newRow("%05d") << cformat("%05d", -42) << QByteArray("-0042");
    QTest::newRow("%+d % d") << cformat("%+d % d", 5, 5) << QByteArray("+5  5");
    QTest::newRow("%i") << cformat("%i", 7) << QByteArray("7");
    QTest::newRow("%.3d") << cformat("%.3d", 7) << QByteArray("007");
    QTest::newRow("%.0d of 0") << cformat("[%.0d]", 0) << QByteArray("[]");
    // As with C printf, giving a precision makes the `0` flag ignored, so the width is padded with
    // spaces.
    QTest::newRow("precision drops zero flag") << cformat("%06.3d", 7) << QByteArray("   007");
    QTest::newRow("%lld min") << cformat("%lld", LLONG_MIN) << QByteArray("-9223372036854775808");
    QTest::newRow("%llu max") << cformat("%llu", ULLONG_MAX) << QByteArray("18446744073709551615");
    QTest::newRow("%u") << cformat("%u", 4000000000u) << QByteArray("4000000000");
    // The int -1 printed unsigned gives its 32-bit pattern, and the `short` row gives only 16
    // bits, so the width follows the argument's own type.
    QTest::newRow("%u of int -1") << cformat("%u", -1) << QByteArray("4294967295");
    QTest::newRow("%x") << cformat("%x", 255) << QByteArray("ff");
    QTest::newRow("%04X") << cformat("%04X", 255) << QByteArray("00FF");
    QTest::newRow("%x of int -1") << cformat("%x", -1) << QByteArray("ffffffff");
    QTest::newRow("%x of short -1") << cformat("%x", short(-1)) << QByteArray("ffff");
    // `%d` accepts a `size_t`, so integer conversions check the kind of argument and not its exact
    // type.
    QTest::newRow("%d of size_t") << cformat("%zu/%d", std::size_t(3), std::size_t(4)) << QByteArray("3/4");
    QTest::newRow("%c") << cformat("%c%c", 'A', 66) << QByteArray("AB");
    QTest::newRow("%3c") << cformat("%3c|%-3c|", 'x', 'y') << QByteArray("  x|y  |");
    QTest::newRow("%s") << cformat("%s=%s", "gain", std::string("1.0x")) << QByteArray("gain=1.0x");
    // A `QString` is written as UTF-8, so its two-byte ü reaches the output unchanged.
    QTest::newRow("%s of QString") << cformat("%s", QString::fromUtf8("Gr\xc3\xbcn")) << QByteArray("Gr\xc3\xbcn");
    QTest::newRow("%s of empty QString") << cformat("[%s]", QString()) << QByteArray("[]");
    QTest::newRow("%s of QByteArray") << cformat("%s", QByteArray("raw")) << QByteArray("raw");
    QTest::newRow("%5s %-5s|") << cformat("%5s %-5s|", "ab", "cd") << QByteArray("   ab cd   |");
    QTest::newRow("%.2s") << cformat("%.2s", "abcdef") << QByteArray("ab");
    QTest::newRow("null string") << cformat("%s", static_cast<const char *>(nullptr)) << QByteArray("(null)");
    QTest::newRow("%%") << cformat("100%% %d%%", 5) << QByteArray("100% 5%");
    QTest::newRow("no conversion") << cformat("plain text\n") << QByteArray("plain text\n");
    QTest::newRow("raw file prefix")
        << cformat("%s/derad_%s_%s_%d_%d_%dbpp_%.1fx_%.3fs_%s_%s_", "/cap", "imx", "D65", 1920, 1080, 12, 2.0,
                   0.0333, "hcg", "normL")
        << QByteArray("/cap/derad_imx_D65_1920_1080_12bpp_2.0x_0.033s_hcg_normL_");
    // A `%` at the very end is printed and followed by the error marker, while the earlier `%.2f`
    // still formats the float.
    QTest::newRow("percent written at the end")
        << cformat("Calculating %.2f%", 6.25f) << QByteArray("Calculating 6.25%!(bad conversion)");
}

void TestCFormat::integersAndText()
{
    QFETCH(std::string, result);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(result), expected);
}

void TestCFormat::mismatchIsReported_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("error");
    std::string out, error;
    bool ok;
// Each use clears the shared buffers, formats, and adds one row holding the result, the text and
// the error, so rows do not carry text from earlier ones.
#define ROW(name, ...)                                                                                       \
    out.clear();                                                                                             \
    error.clear();                                                                                           \
    ok = cformatTo(out, &error, __VA_ARGS__);                                                                \
    QTest::newRow(name) << ok << out << error;
    ROW("%d of a double", "n=%d", 1.5)
    ROW("%f of an int", "%f", 3)
    ROW("%s of an int", "%s", 3)
    ROW("%c of a string", "%c", "x")
    ROW("%x of a double", "%x", 2.0)
    ROW("missing argument", "%d %d", 1)
    ROW("surplus argument", "%d", 1, 2)
    ROW("unknown conversion", "%q", 1)
    ROW("'*' width", "%*d", 3, 4)
    ROW("lone percent at the end", "%", 1)
#undef ROW
}

void TestCFormat::mismatchIsReported()
{
    QFETCH(bool, ok);
    QFETCH(std::string, text);
    QFETCH(std::string, error);
    QVERIFY(!ok);
    QVERIFY(!error.empty());
    // A failed call still returns text, and that text contains a `%!` marker where the bad
    // conversion was.
    QVERIFY2(text.find("%!") != std::string::npos, text.c_str());
}

void TestCFormat::mismatchIsLoggedAndMarked()
{
    // The warning must be expected before the call that logs it; if it is not logged, the test
    // fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cformat\\(\"gain %d\"\\): %d expects an integer"));
    QCOMPARE(QByteArray::fromStdString(cformat("gain %d", 2.5)), QByteArray("gain %!d(floating point)"));
}

// Away from exact ties and within 17 significant digits the platform's printf gives the
// same digits: a broad check of the digit generation.
void TestCFormat::fixedMatchesThePlatformAwayFromTies()
{
    // A fixed seed makes every run check the same 3000 values.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> uniform(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-30, 30);
    char reference[512];
    for (int i = 0; i < 3000; ++i) {
        // Odd iterations use values up to a million and even ones values scaled by 1e-10, so
        // `%.10f` is also checked where only the last few printed digits are nonzero.
        const double small = uniform(random) * std::pow(10.0, -10);
        const double value = i % 2 ? uniform(random) : small;
        std::snprintf(reference, sizeof reference, "%.10f", value);
        QCOMPARE(QByteArray::fromStdString(cformat("%.10f", value)), QByteArray(reference));
        // %e with up to 17 digits: the same mantissa; only the exponent has more digits.
        const double scaled = uniform(random) * std::pow(10.0, exponent(random));
        std::snprintf(reference, sizeof reference, "%.12e", scaled);
        const std::string ours = cformat("%.12e", scaled);
        // The platform may print a two-digit exponent where ours has three, so the mantissas are
        // compared as text and the exponents as numbers; for example `e+05` and `e+005` both read
        // as 5.
        const char *e = std::strchr(reference, 'e');
        QCOMPARE(QByteArray::fromStdString(ours.substr(0, ours.find('e'))),
                 QByteArray(reference, int(e - reference)));
        QCOMPARE(std::atoi(ours.c_str() + ours.find('e') + 1), std::atoi(e + 1));
    }
}

void TestCFormat::seventeenDigitsRoundTrip()
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 3000; ++i) {
        // Random bit patterns cover negative, denormal and very large doubles alike.
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Bit patterns for infinity and NaN are skipped, because they have no digits to read back.
        if (!std::isfinite(value))
            continue;
        const std::string text = cformat("%.16e", value);
        // Seventeen significant digits identify every double uniquely, so parsing the text must
        // give back exactly the same value.
        QCOMPARE(std::strtod(text.c_str(), nullptr), value);
        const std::string general = cformat("%.17g", value);
        QCOMPARE(std::strtod(general.c_str(), nullptr), value);
    }
}

void TestCFormat::floatArgumentIsItsExactValue()
{
    // The float 0.1f holds about 0.10000000149, and its digits show through, so a float is widened
    // to double without being rounded to a shorter decimal.
    QCOMPARE(QByteArray::fromStdString(cformat("%.10f", 0.1f)), QByteArray("0.1000000015"));
    QCOMPARE(QByteArray::fromStdString(cformat("%.2f", 6.25f)), QByteArray("6.25"));
}

void TestCFormat::qstringResult()
{
    QCOMPARE(qcformat("iso=%d:", 50), QStringLiteral("iso=50:"));
}

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Returning a marker instead of empty bytes makes a missing file show up plainly in a failed
    // comparison.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}
} // namespace

void TestCFormat::textModeWritesCrLf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ynr_v2_calib.txt");
    TextSink sink(path, TextSink::Text);
    QVERIFY(sink.isOpen());
    sink.print("iso=%d:\n", 50);
    sink.print(" %.16e %.16e \n", 0.5, 0.0);
    // `write()` copies its text as it is, so `%.7f` stays literal; only the line ends become CR
    // LF.
    sink.write("%.7f stays as it is\n\nend");
    QVERIFY(sink.commit());
    const QByteArray bytes = readAll(path);
    QCOMPARE(bytes, QByteArray("iso=50:\r\n 5.0000000000000000e-001 0.0000000000000000e+000 \r\n"
                               "%.7f stays as it is\r\n\r\nend"));
    // Checks every LF in the file, so that a lone LF is caught even where the whole-file
    // comparison above might be changed later.
    for (int i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            QVERIFY2(i > 0 && bytes[i - 1] == '\r', "a lone LF");
    // A sink commits once; a second commit fails.
    QVERIFY(!sink.commit()); // once only
}

void TestCFormat::binaryModeKeepsLf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("curve.dat");
    TextSink sink(path, TextSink::Binary);
    sink.print("%d %.4f\n", 1, 0.5);
    sink.print("%d %.4f\n", 2, 0.25);
    QVERIFY(sink.commit());
    QCOMPARE(readAll(path), QByteArray("1 0.5000\n2 0.2500\n"));
}

// Once one print fails, the sink stays failed: later prints do not clear the error, the commit is
// refused, and the old file keeps its contents.
void TestCFormat::formatMismatchFailsTheSinkAndKeepsTheTarget()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.txt");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    TextSink sink(path, TextSink::Text);
    sink.print("%d\n", 1);
    sink.print("%d\n", 1.5);
    QVERIFY(!sink.ok());
    QVERIFY(sink.errorString().contains("%d expects an integer"));
    sink.print("%d\n", 2);
    QVERIFY(!sink.commit());
    QCOMPARE(readAll(path), QByteArray("previous"));
}

void TestCFormat::noCommitLeavesTargetUntouched()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("never.txt");
    {
        TextSink sink(path, TextSink::Text);
        sink.write("half of it\n");
    }
    // A sink destroyed without a commit creates neither the target nor any other file in the
    // directory.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// A sink into memory writes as a file sink does, CR LF in text mode, and its target
// holds what it wrote only once it committed; one that failed leaves it as it was.
void TestCFormat::memorySinkGivesItsBytesOnCommitOnly()
{
    QByteArray memory = "previous";
    {
        TextSink uncommitted(&memory, TextSink::Text);
        uncommitted.write("half of it\n");
    }
    QCOMPARE(memory, QByteArray("previous"));
    TextSink failed(&memory, TextSink::Text);
    failed.print("%d\n", 1.5);
    QVERIFY(!failed.commit());
    QCOMPARE(memory, QByteArray("previous"));

    TextSink sink(&memory, TextSink::Text);
    QVERIFY(sink.isOpen());
    sink.print("iso=%d:\n", 50);
    sink.write("end\n\n");
    // Until the commit, the target array keeps its old contents even though the sink has already
    // written into its buffer.
    QCOMPARE(memory, QByteArray("previous"));
    QVERIFY(sink.commit());
    QCOMPARE(memory, QByteArray("iso=50:\r\nend\r\n\r\n"));
    QVERIFY(!sink.commit()); // once only
    QByteArray binary;
    TextSink lf(&binary, TextSink::Binary);
    lf.print("%d %.4f\n", 1, 0.5);
    QVERIFY(lf.commit());
    QCOMPARE(binary, QByteArray("1 0.5000\n"));
}

void TestCFormat::unopenableFileIsRefused()
{
    QTemporaryDir dir;
    // The parent folders do not exist, so the sink cannot open; it reports why, and later prints
    // and the commit fail.
    TextSink sink(dir.filePath("missing/folder/out.txt"), TextSink::Text);
    QVERIFY(!sink.isOpen());
    QVERIFY(!sink.errorString().isEmpty());
    sink.print("%d\n", 1);
    QVERIFY(!sink.commit());
}

void TestCFormat::failedLastWriteIsReportedAndKeepsTheOldFile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bytes"); // written before the commit, all of them still buffered
    QTest::addColumn<int>("limit"); // bytes a file may grow to
    // All three rows write more than the limit allows; with a limit of 0 even the first byte
    // cannot reach the disk.
    QTest::newRow("text, disk full from the start") << int(TextSink::Text) << 200 << 0;
    QTest::newRow("text, cut after 100 bytes") << int(TextSink::Text) << 400 << 100;
    QTest::newRow("binary, cut after 100 bytes") << int(TextSink::Binary) << 4000 << 100;
}

void TestCFormat::failedLastWriteIsReportedAndKeepsTheOldFile()
{
    QFETCH(int, mode);
    QFETCH(int, bytes);
    QFETCH(int, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.dat");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    bool committed = true;
    QString error;
    {
        TextSink sink(path, TextSink::Mode(mode));
        // The limit is declared after the sink, so it is in force while the sink commits and is
        // lifted before the sink is destroyed.
        FileSizeLimit full{rlim_t(limit)}; // the sink's temporary file can not grow further
        QVERIFY(full.isSet());
        // Each write adds 10 bytes, so 400 bytes means 40 writes, which become 440 bytes in text
        // mode once each LF gains a CR.
        for (int i = 0; i < bytes / 10; ++i)
            sink.write("123456789\n");
        QVERIFY(sink.ok()); // the bytes sit in the buffer
        committed = sink.commit();
        error = sink.errorString();
    }
    QVERIFY(!committed);
    // The failure is found at the commit, and its message names the target path, not a temporary
    // name.
    QVERIFY2(error.startsWith("cannot write " + path), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("previous"));
    // The directory holds only the target, so the failed commit leaves no temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.dat"});
}

void TestCFormat::savedFileGetsTheUmaskModeOrKeepsItsOwn_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("existingMode"); // -1: no file before
    QTest::addColumn<int>("expected");
    // A new file gets mode 0666 with the umask bits cleared, so umask 022 gives 0644; a file that
    // already existed keeps its mode whatever the umask.
    QTest::newRow("new, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new, umask 077") << 077 << -1 << 0600;
    QTest::newRow("new, umask 002") << 002 << -1 << 0664;
    QTest::newRow("replaces 0640, umask 022") << 022 << 0640 << 0640;
    QTest::newRow("replaces 0666, umask 077") << 077 << 0666 << 0666;
}

void TestCFormat::savedFileGetsTheUmaskModeOrKeepsItsOwn()
{
    QFETCH(int, mask);
    QFETCH(int, existingMode);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("curve.dat");
    // The path is converted to the local 8-bit encoding for the POSIX calls `chmod` and
    // `fileMode`.
    const QByteArray local = QFile::encodeName(path);
    if (existingMode >= 0) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        // `chmod` sets the mode exactly, because the mode given when the file was created would be
        // reduced by the current umask.
        QVERIFY(::chmod(local.constData(), mode_t(existingMode)) == 0);
    }
    {
        // The umask applies only inside this block, while the sink creates and commits the file.
        ScopedUmask scoped{mode_t(mask)};
        TextSink sink(path, TextSink::Binary);
        sink.write("1 0.5\n");
        QVERIFY(sink.commit());
    }
    // Modes are compared as octal strings, so a failure shows them in the usual form, such as 644.
    QCOMPARE(QString::number(fileMode(local.constData()), 8), QString::number(expected, 8));
    QCOMPARE(readAll(path), QByteArray("1 0.5\n"));
}

QTEST_GUILESS_MAIN(TestCFormat)
#include "tst_cformat.moc"
