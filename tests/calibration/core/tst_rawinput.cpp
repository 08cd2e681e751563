// Raw reading, black-level subtraction, Bayer planes, demosaicing and the centre gain.
#include "NonRegularFiles.h"
#include "RawInput.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

namespace {

// The two subtractions written out once more, independently of the library.
uint16_t plainSubtract(int in, int bl)
{
    // Clamps to 0..65535; for example, 1000 at level 64 gives 936, and a value below the level
    // gives 0.
    return uint16_t(std::min(65535, std::max(0, in - bl)));
}
// Maps the range from the level up to 65535 onto 0..65535, computed in float, rounding by adding
// 0.5 and truncating. For example, 4097 at level 4096: 65535 / 61439 + 0.5 ≈ 1.57, giving 1. Below
// the level the result goes negative and is clamped to 0.
uint16_t plainStretch(int in, int bl)
{
    const float num = float(in - bl) * 65535.0f;
    const float v = num / float(65535 - bl) + 0.5f;
    const int t = int(v);
    return uint16_t(std::min(65535, std::max(0, t)));
}

// Each sample is written low byte first.
QByteArray littleEndian(const std::vector<uint16_t> &samples)
{
    QByteArray bytes(int(samples.size() * 2), '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[int(2 * i)] = char(samples[i] & 0xFF);
        bytes[int(2 * i + 1)] = char(samples[i] >> 8);
    }
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A mosaic of an RGB picture: each sample takes the colour of its Bayer channel.
cv::Mat mosaicOf(const cv::Mat &rgb16, int pattern)
{
    cv::Mat raw(rgb16.rows, rgb16.cols, CV_16UC1);
    for (int y = 0; y < rgb16.rows; ++y)
        for (int x = 0; x < rgb16.cols; ++x) {
            const cv::Vec3w p = rgb16.at<cv::Vec3w>(y, x);
            const int c = bayerChannelIndex(pattern, y, x);
            raw.at<uint16_t>(y, x) = c == 0 ? p[0] : (c == 3 ? p[2] : p[1]);
        }
    return raw;
}

} // namespace

class TestRawInput : public QObject
{
    Q_OBJECT

private slots:
    void channelIndex_data();
    void channelIndex();
    void stretchAtLevel4096_data();
    void stretchAtLevel4096();
    void fastSubtractionsEqualTheFormulas_data();
    void fastSubtractionsEqualTheFormulas();
    void largeImagesInBandsEqualTheFormulas();
    void subtractionRefusals_data();
    void subtractionRefusals();
    void readRawFileLengths_data();
    void readRawFileLengths();
    void rawFileBytesIn64Bits_data();
    void rawFileBytesIn64Bits();
    void unreadableRawFileSize();
    void rawNameThatIsNoRegularFileWasWaitedOn_data();
    void rawNameThatIsNoRegularFileWasWaitedOn();
    void readRawFileShiftsAndSaturates_data();
    void readRawFileShiftsAndSaturates();
    void readRawFileRefusals_data();
    void readRawFileRefusals();
    void splitPlanes();
    void splitRefusesOddSizes();
    void filterModes();
    void demosaicEqualsOpenCv_data();
    void demosaicEqualsOpenCv();
    void demosaicColourPatches_data();
    void demosaicColourPatches();
    void demosaicInvalidPatternGivesZeros();
    void centreGain();
    void centreGainWithoutWindowOrColour();
    void matToQImageIsADeepCopy();
};

void TestRawInput::channelIndex_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QVector<int>>("channels"); // (0,0), (0,1), (1,0), (1,1)
    // Channel 0 is R and 3 is B, as in the RGGB row that counts 0, 1, 2, 3.
    QTest::newRow("BGGR") << 0 << QVector<int>{3, 2, 1, 0};
    QTest::newRow("GBRG") << 1 << QVector<int>{2, 3, 0, 1};
    QTest::newRow("GRBG") << 2 << QVector<int>{1, 0, 3, 2};
    QTest::newRow("RGGB") << 3 << QVector<int>{0, 1, 2, 3};
    // Patterns outside 0..3 give channel 0 at every position.
    QTest::newRow("invalid 4") << 4 << QVector<int>{0, 0, 0, 0};
    QTest::newRow("invalid -1") << -1 << QVector<int>{0, 0, 0, 0};
}

void TestRawInput::channelIndex()
{
    QFETCH(int, pattern);
    QFETCH(QVector<int>, channels);
    QCOMPARE(bayerChannelIndex(pattern, 0, 0), channels[0]);
    QCOMPARE(bayerChannelIndex(pattern, 0, 1), channels[1]);
    QCOMPARE(bayerChannelIndex(pattern, 1, 0), channels[2]);
    QCOMPARE(bayerChannelIndex(pattern, 1, 1), channels[3]);
    // Row 6 is even and column 9 is odd, so this position must match (0, 1).
    QCOMPARE(bayerChannelIndex(pattern, 6, 9), channels[1]); // parities decide
}

void TestRawInput::stretchAtLevel4096_data()
{
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("black level") << 4096 << 0;
    QTest::newRow("white") << 65535 << 65535;
    QTest::newRow("below black") << 100 << 0;
    QTest::newRow("one above black") << 4097 << 1;
}

void TestRawInput::stretchAtLevel4096()
{
    QFETCH(int, in);
    QFETCH(int, out);
    const int levels[4] = {4096, 4096, 4096, 4096};
    cv::Mat src(2, 2, CV_16UC1, cv::Scalar(in));
    cv::Mat dst;
    // All four levels are 4096, so every sample falls in the same case.
    QVERIFY(subtractBlackLevelStretch(src, dst, levels, 2, 2, 0));
    QCOMPARE(int(dst.at<uint16_t>(1, 1)), out);
}

void TestRawInput::fastSubtractionsEqualTheFormulas_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<bool>("inPlace");
    for (int p = 0; p < 4; ++p)
        for (bool inPlace : {false, true})
            QTest::addRow("pattern %d%s", p, inPlace ? " in place" : "") << p << inPlace;
}

void TestRawInput::fastSubtractionsEqualTheFormulas()
{
    QFETCH(int, pattern);
    QFETCH(bool, inPlace);
    // Every 16-bit value in every channel: value v fills the 2 x 2 block v. The width
    // 522 leaves rests for the narrower vector step and the scalar tail.
    const int width = 522, height = 512;
    cv::Mat source(height, width, CV_16UC1, cv::Scalar(0));
    for (int v = 0; v < 65536; ++v) {
        // Value v fills the block at row 2 * (v / 256) and column 2 * (v % 256), which covers
        // columns up to 511. Columns 512..521 keep 0.
        const int y = 2 * (v / 256), x = 2 * (v % 256);
        source(cv::Rect(x, y, 2, 2)).setTo(v);
    }
    // Rotating these four levels puts each one in each channel. 65534 is the highest level tried
    // here; 65535 is refused further down.
    const int levelSet[4] = {0, 1, 4096, 65534};
    for (int rotation = 0; rotation < 4; ++rotation) {
        int levels[4];
        for (int c = 0; c < 4; ++c)
            levels[c] = levelSet[(c + rotation) % 4];
        for (bool stretch : {false, true}) {
            // In place, in and out are one buffer, since a cv::Mat copy shares its data.
            cv::Mat out = inPlace ? source.clone() : cv::Mat();
            const cv::Mat in = inPlace ? out : source;
            const bool ok = stretch ? subtractBlackLevelStretch(in, out, levels, width, height, pattern)
                                    : subtractBlackLevel(in, out, levels, width, height, pattern);
            QVERIFY(ok);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int v = source.at<uint16_t>(y, x);
                    const int bl = levels[bayerChannelIndex(pattern, y, x)];
                    const uint16_t want = stretch ? plainStretch(v, bl) : plainSubtract(v, bl);
                    // A mismatch is reported once, with its position, value and level, rather than
                    // comparing each of the 267264 samples on its own.
                    if (out.at<uint16_t>(y, x) != want)
                        QFAIL(qPrintable(QStringLiteral("%1 at (%2,%3) in %4 level %5: %6, want %7")
                                             .arg(stretch ? "stretch" : "subtract")
                                             .arg(y).arg(x).arg(v).arg(bl).arg(out.at<uint16_t>(y, x)).arg(want)));
                }
        }
    }
}

void TestRawInput::largeImagesInBandsEqualTheFormulas()
{
    // Large enough to be worked in parallel bands of rows.
    const int width = 1030, height = 1100;
    cv::Mat source(height, width, CV_16UC1);
    // Random values over the whole 16-bit range, with a fixed seed so any failure can be repeated.
    cv::RNG(5).fill(source, cv::RNG::UNIFORM, 0, 65536);
    const int levels[4] = {4096, 64, 1, 65534};
    cv::Mat subtracted, stretched;
    QVERIFY(subtractBlackLevel(source, subtracted, levels, width, height, 2));
    QVERIFY(subtractBlackLevelStretch(source, stretched, levels, width, height, 2));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = source.at<uint16_t>(y, x);
            const int bl = levels[bayerChannelIndex(2, y, x)];
            if (subtracted.at<uint16_t>(y, x) != plainSubtract(v, bl) || stretched.at<uint16_t>(y, x) != plainStretch(v, bl))
                QFAIL(qPrintable(QStringLiteral("(%1,%2)").arg(y).arg(x)));
        }
}

void TestRawInput::subtractionRefusals_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("srcType");
    QTest::addColumn<int>("dstRows"); // 0: empty destination
    QTest::addColumn<int>("dstType");
    // At level 65535, the stretch would divide by 65535 - 65535.
    QTest::newRow("level 65535 divides by zero") << 65535 << int(CV_16UC1) << 4 << int(CV_16UC1);
    QTest::newRow("level -1 is unset") << -1 << int(CV_16UC1) << 4 << int(CV_16UC1);
    QTest::newRow("8-bit source") << 64 << int(CV_8UC1) << 4 << int(CV_16UC1);
    QTest::newRow("destination of another size") << 64 << int(CV_16UC1) << 2 << int(CV_16UC1);
    QTest::newRow("destination of another type") << 64 << int(CV_16UC1) << 4 << int(CV_32SC1);
}

void TestRawInput::subtractionRefusals()
{
    QFETCH(int, level);
    QFETCH(int, srcType);
    QFETCH(int, dstRows);
    QFETCH(int, dstType);
    // The level under test sits in channel 2 only; the other channels are valid.
    const int levels[4] = {64, 64, level, 64};
    const cv::Mat src(4, 4, srcType, cv::Scalar(1000));
    for (bool stretch : {false, true}) {
        cv::Mat dst(dstRows, 4, dstType, cv::Scalar(7));
        const cv::Mat before = dst.clone();
        const bool ok = stretch ? subtractBlackLevelStretch(src, dst, levels, 4, 4, 0)
                                : subtractBlackLevel(src, dst, levels, 4, 4, 0);
        QVERIFY(!ok);
        // On every refusal, in both forms, the destination keeps its 7s.
        QCOMPARE(cv::norm(dst, before, cv::NORM_INF), 0.0);
    }
    // The same destination is used as it stands when everything fits.
    cv::Mat fits(4, 4, CV_16UC1, cv::Scalar(7));
    const uint16_t *data = fits.ptr<uint16_t>(0);
    const int good[4] = {64, 64, 64, 64};
    QVERIFY(subtractBlackLevel(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1000)), fits, good, 4, 4, 0));
    // When size and type already fit, the result is written into the same buffer, with no new
    // allocation.
    QCOMPARE(fits.ptr<uint16_t>(0), data);
    // 1000 - 64 = 936.
    QCOMPARE(int(fits.at<uint16_t>(3, 3)), 936);
}

void TestRawInput::readRawFileLengths_data()
{
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("refusal"); // the line a page logs before it would read
    QTest::newRow("exact") << 0 << true << QString();
    QTest::newRow("one byte short") << -1 << false
                                    << QStringLiteral("frame.raw: 120599 bytes, expected 120600 bytes for the raw options.");
    // A longer file is still read, but both checks report its size.
    QTest::newRow("longer") << 5 << true
                            << QStringLiteral("frame.raw: 120605 bytes, expected 120600 bytes for the raw options.");
}

void TestRawInput::readRawFileLengths()
{
    QFETCH(int, extraBytes);
    QFETCH(bool, ok);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    // 300 * 201 = 60300 samples of 2 bytes each, 120600 bytes.
    const int w = 300, h = 201; // 60300 samples: a partial last vector step
    QCOMPARE(rawFileBytes(w, h), qint64(120600));
    std::vector<uint16_t> samples(size_t(w * h));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(i % 1024);
    QByteArray bytes = littleEndian(samples);
    if (extraBytes < 0)
        bytes.chop(-extraBytes);
    else
        bytes.append(QByteArray(extraBytes, '\xff'));
    const QString path = dir.filePath("frame.raw");
    QVERIFY(writeFile(path, bytes));
    // For these files, the check and the refusal give the same line. They differ for a missing
    // file, below.
    QCOMPARE(rawFileSizeMismatch(path, rawFileBytes(w, h)), refusal);
    QCOMPARE(rawFileSizeRefusal(path, rawFileBytes(w, h)), refusal);
    // Four extra slots of 0xABCD catch any write past width * height.
    std::vector<uint16_t> dst(samples.size() + 4, 0xABCD);
    QCOMPARE(readRawFile(path, dst.data(), w, h, 10), ok);
    for (size_t i = 0; i < samples.size(); ++i) {
        // A 10-bit sample is shifted left by 6 bits. A file one byte short is refused and leaves
        // every sample untouched.
        const uint16_t want = ok ? uint16_t(samples[i] << 6) : uint16_t(0xABCD);
        if (dst[i] != want)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2, want %3").arg(i).arg(dst[i]).arg(want)));
    }
    for (size_t i = samples.size(); i < dst.size(); ++i)
        QCOMPARE(dst[i], uint16_t(0xABCD)); // never written past the frame
}

void TestRawInput::rawFileBytesIn64Bits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bytesPerSample");
    QTest::addColumn<qint64>("bytes");
    // 1920 * 1080 * 2 = 4147200.
    QTest::newRow("1920 x 1080") << 1920 << 1080 << 2 << qint64(4147200);
    // 10000 * 10000 * 4 = 400000000 is the largest product accepted here.
    QTest::newRow("largest side, 4 bytes") << 10000 << 10000 << 4 << qint64(400000000);
    QTest::newRow("one sample") << 1 << 1 << 2 << qint64(2);
    QTest::newRow("width 0") << 0 << 1080 << 2 << qint64(0);
    // A side that is not positive, a side above 10000 or zero bytes per sample gives 0.
    QTest::newRow("negative height") << 1920 << -1 << 2 << qint64(0);
    QTest::newRow("side above 10000") << 10001 << 1 << 2 << qint64(0);
    QTest::newRow("no bytes per sample") << 4 << 4 << 0 << qint64(0);
}

void TestRawInput::rawFileBytesIn64Bits()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bytesPerSample);
    QFETCH(qint64, bytes);
    // The two-argument call at 706 gives 120600 for 60300 samples, so its default is 2 bytes per
    // sample.
    QCOMPARE(rawFileBytes(width, height, bytesPerSample), bytes);
}

// A file that cannot be read: one line from the check, none from the refusal (the
// page's own read-failure line follows). A folder is no file: both say what it is.
void TestRawInput::unreadableRawFileSize()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.raw");
    QCOMPARE(rawFileSizeMismatch(missing, 8), QStringLiteral("missing.raw: can not be read."));
    QCOMPARE(rawFileSizeRefusal(missing, 8), QString());
    // The folder's line uses the folder's own name, not its full path.
    const QString folder = QFileInfo(dir.path()).fileName() + QStringLiteral(": it is a folder.");
    QCOMPARE(rawFileSizeMismatch(dir.path(), 8), folder);
    QCOMPARE(rawFileSizeRefusal(dir.path(), 8), folder);
}

void TestRawInput::rawNameThatIsNoRegularFileWasWaitedOn_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the raw's name
    QTest::addColumn<QString>("line");
    QTest::newRow("named pipe with no writer") << QString(NonRegularFiles::kNamedPipe) << "d65.raw: it is a named pipe.";
    QTest::newRow("link to /dev/zero") << QString(NonRegularFiles::kLinkToDevice) << "d65.raw: it is a device.";
}

// A pipe at a raw's name passed the size check without a word, and the read then waited
// for a writer, on the GUI thread for most pages. Both the check and the refusal name
// what stands there, and the read returns at once without touching the samples.
void TestRawInput::rawNameThatIsNoRegularFileWasWaitedOn()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("d65.raw"));
    const NonRegularFiles::Obstacle obstacle(kind, name);
    QVERIFY(obstacle.made());
    // The check and the refusal give the same line for both kinds.
    QCOMPARE(rawFileSizeMismatch(name, 8), line);
    QCOMPARE(rawFileSizeRefusal(name, 8), line);
    std::vector<uint16_t> samples(4, 7);
    {
        const NonRegularFiles::ReadWatchdog watch(name);
        QVERIFY(!readRawFile(name, samples.data(), 2, 2, 10));
        QVERIFY2(!watch.fired(), "the read waited at the name");
    }
    // The samples keep their 7s, so the refused read wrote nothing.
    QCOMPARE(samples, std::vector<uint16_t>(4, 7));
}

void TestRawInput::readRawFileShiftsAndSaturates_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    // 0x3FF shifted left by 6 is 0xFFC0.
    QTest::newRow("10 bit top value") << 10 << 0x3FF << 0xFFC0;
    // 0x400 is beyond 10 bits. Shifting it would wrap to 0, but it must saturate to 0xFFFF
    // instead.
    QTest::newRow("10 bit above the depth saturates") << 10 << 0x400 << 0xFFFF;
    QTest::newRow("10 bit one") << 10 << 1 << 0x40;
    QTest::newRow("8 bit") << 8 << 0xFF << 0xFF00;
    // At 8 bits the shift is 8, and 0x100 saturates.
    QTest::newRow("8 bit above") << 8 << 0x100 << 0xFFFF;
    QTest::newRow("12 bit") << 12 << 0xABC << 0xABC0;
    // At 16 bits, samples are not shifted.
    QTest::newRow("16 bit unchanged") << 16 << 0xFFFF << 0xFFFF;
    QTest::newRow("16 bit unchanged low") << 16 << 0x1234 << 0x1234;
}

void TestRawInput::readRawFileShiftsAndSaturates()
{
    QFETCH(int, depth);
    QFETCH(int, in);
    QFETCH(int, out);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.raw");
    // 40 samples: through the vector steps and the scalar tail.
    QVERIFY(writeFile(path, littleEndian(std::vector<uint16_t>(40, uint16_t(in)))));
    std::vector<uint16_t> dst(40);
    // 8 x 5 = 40 samples.
    QVERIFY(readRawFile(path, dst.data(), 8, 5, depth));
    for (uint16_t v : dst)
        QCOMPARE(int(v), out);
}

void TestRawInput::readRawFileRefusals_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("missing");
    // Depth 14 is refused, as are these sizes and a missing file.
    QTest::newRow("14 bit") << 4 << 4 << 14 << false;
    QTest::newRow("width 0") << 0 << 4 << 10 << false;
    QTest::newRow("width 10001") << 10001 << 1 << 10 << false;
    QTest::newRow("negative height") << 4 << -4 << 10 << false;
    QTest::newRow("unopenable") << 4 << 4 << 10 << true;
}

void TestRawInput::readRawFileRefusals()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, depth);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    const QString path = dir.filePath("r.raw");
    // The file holds 20002 samples, enough for any size tried here.
    if (!missing)
        QVERIFY(writeFile(path, QByteArray(20002 * 2, '\x01')));
    std::vector<uint16_t> dst(20002, 0x5555);
    QVERIFY(!readRawFile(path, dst.data(), width, height, depth));
    // No sample may change on a refusal, even for width 10001, whose 10001 samples the file would
    // cover.
    for (uint16_t v : dst)
        QCOMPARE(v, uint16_t(0x5555));
}

void TestRawInput::splitPlanes()
{
    for (int pattern = 0; pattern < 4; ++pattern) {
        cv::Mat raw(6, 8, CV_16UC1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                raw.at<uint16_t>(y, x) = uint16_t(1000 * bayerChannelIndex(pattern, y, x) + 10 * y + x);
        cv::Mat planes[4];
        QVERIFY(splitBayerPlanes(raw, planes, 8, 6, pattern));
        for (int c = 0; c < 4; ++c) {
            // Each plane is half the raw size in both directions: 3 x 4 from 6 x 8.
            QCOMPARE(planes[c].rows, 3);
            QCOMPARE(planes[c].cols, 4);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    QCOMPARE(int(planes[c].at<uint16_t>(y, x)) / 1000, c);
        }
    }
}

void TestRawInput::splitRefusesOddSizes()
{
    cv::Mat planes[4];
    // The refusals are for an odd height, an odd width, sizes that differ from the matrix and
    // pattern 5.
    QVERIFY(!splitBayerPlanes(cv::Mat(5, 8, CV_16UC1, cv::Scalar(1)), planes, 8, 5, 0));
    QVERIFY(!splitBayerPlanes(cv::Mat(6, 7, CV_16UC1, cv::Scalar(1)), planes, 7, 6, 0));
    QVERIFY(!splitBayerPlanes(cv::Mat(6, 8, CV_16UC1, cv::Scalar(1)), planes, 8, 4, 0)); // mismatched
    QVERIFY(!splitBayerPlanes(cv::Mat(6, 8, CV_16UC1, cv::Scalar(1)), planes, 8, 6, 5)); // no such pattern
    // After every refusal, each plane is still empty.
    for (const cv::Mat &p : planes)
        QVERIFY(p.empty());
}

void TestRawInput::filterModes()
{
    cv::Mat src[4];
    cv::RNG rng(17);
    for (cv::Mat &p : src) {
        p.create(20, 24, CV_16UC1);
        rng.fill(p, cv::RNG::UNIFORM, 0, 65535);
    }
    cv::Mat want;
    // Mode 0 must equal a 5 x 5 Gaussian with sigma taken from the size, mode 1 a 5-sample median
    // and mode 2 a 5 x 5 box, with reflect-101 borders for the Gaussian and the box.
    for (int mode = 0; mode < 3; ++mode) {
        cv::Mat dst[4];
        QVERIFY(filterBayerPlanes(src, dst, mode));
        for (int k = 0; k < 4; ++k) {
            if (mode == 0)
                cv::GaussianBlur(src[k], want, cv::Size(5, 5), 0, 0, cv::BORDER_REFLECT_101);
            else if (mode == 1)
                cv::medianBlur(src[k], want, 5);
            else
                cv::blur(src[k], want, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
            QCOMPARE(cv::norm(dst[k], want, cv::NORM_INF), 0.0);
        }
    }
    // In place: the same array as input and output.
    cv::Mat same[4];
    for (int k = 0; k < 4; ++k)
        same[k] = src[k].clone();
    QVERIFY(filterBayerPlanes(same, same, 2));
    // cv::blur's default border is reflect-101, the same border as the mode 2 reference above.
    cv::blur(src[0], want, cv::Size(5, 5));
    QCOMPARE(cv::norm(same[0], want, cv::NORM_INF), 0.0);
    cv::Mat out[4];
    // Mode 3 is refused and leaves the output empty.
    QVERIFY(!filterBayerPlanes(src, out, 3));
    QVERIFY(out[0].empty());
}

void TestRawInput::demosaicEqualsOpenCv_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("bgrCode");
    QTest::addColumn<int>("rgbCode");
    // The codes go straight to cv::demosaicing as the reference. The BGGR and RGGB pairs swap, as
    // do GBRG and GRBG.
    QTest::newRow("BGGR") << 0 << 48 << 46;
    QTest::newRow("GBRG") << 1 << 49 << 47;
    QTest::newRow("GRBG") << 2 << 47 << 49;
    QTest::newRow("RGGB") << 3 << 46 << 48;
}

void TestRawInput::demosaicEqualsOpenCv()
{
    QFETCH(int, pattern);
    QFETCH(int, bgrCode);
    QFETCH(int, rgbCode);
    cv::Mat raw(16, 20, CV_16UC1);
    cv::RNG(pattern).fill(raw, cv::RNG::UNIFORM, 0, 65535);
    cv::Mat out, want;
    demosaicToBgr(raw, out, pattern);
    // The result must match OpenCV exactly, with no tolerance.
    cv::demosaicing(raw, want, bgrCode);
    QCOMPARE(out.type(), CV_16UC3);
    QCOMPARE(cv::norm(out, want, cv::NORM_INF), 0.0);
    // The pointer overload of the RGB conversion is checked against OpenCV too.
    demosaicToRgb(raw, &out, pattern);
    cv::demosaicing(raw, want, rgbCode);
    QCOMPARE(cv::norm(out, want, cv::NORM_INF), 0.0);
}

void TestRawInput::demosaicColourPatches_data()
{
    QTest::addColumn<int>("pattern");
    for (int p = 0; p < 4; ++p)
        QTest::addRow("pattern %d", p) << p;
}

void TestRawInput::demosaicColourPatches()
{
    QFETCH(int, pattern);
    // Red, green and blue bands of an R, G, B picture.
    cv::Mat rgb(24, 36, CV_16UC3, cv::Scalar(0, 0, 0));
    rgb(cv::Rect(0, 0, 12, 24)).setTo(cv::Scalar(60000, 0, 0));
    rgb(cv::Rect(12, 0, 12, 24)).setTo(cv::Scalar(0, 60000, 0));
    rgb(cv::Rect(24, 0, 12, 24)).setTo(cv::Scalar(0, 0, 60000));
    const cv::Mat raw = mosaicOf(rgb, pattern);
    cv::Mat bgr, rgbOut;
    demosaicToBgr(raw, bgr, pattern);
    demosaicToRgb(raw, rgbOut, pattern);
    // Column 6, row 12 lies well inside the red band, so interpolation sees only red.
    const cv::Vec3w redBgr = bgr.at<cv::Vec3w>(12, 6), redRgb = rgbOut.at<cv::Vec3w>(12, 6);
    // In BGR, red is index 2; in RGB it is index 0.
    QCOMPARE(int(redBgr[2]), 60000);
    QCOMPARE(int(redBgr[0]), 0);
    QCOMPARE(int(redRgb[0]), 60000);
    QCOMPARE(int(redRgb[2]), 0);
    QCOMPARE(int(bgr.at<cv::Vec3w>(12, 18)[1]), 60000);
    // Blue sits at index 0 in BGR and at index 2 in RGB.
    QCOMPARE(int(bgr.at<cv::Vec3w>(12, 30)[0]), 60000);
    QCOMPARE(int(rgbOut.at<cv::Vec3w>(12, 30)[2]), 60000);
}

void TestRawInput::demosaicInvalidPatternGivesZeros()
{
    const cv::Mat raw(8, 8, CV_16UC1, cv::Scalar(500));
    // The output starts at 3 x 3, 8-bit, to show it is reallocated to the raw's size and type.
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(9));
    demosaicToBgr(raw, out, 4);
    QCOMPARE(out.type(), CV_16UC3);
    QCOMPARE(out.size(), raw.size());
    QCOMPARE(cv::countNonZero(out.reshape(1)), 0);
}

void TestRawInput::centreGain()
{
    // Each pixel is B 100, G 200, R 400.
    cv::Mat bgr(50, 80, CV_16UC3, cv::Scalar(100, 200, 400));
    bgr(cv::Rect(0, 0, 10, 10)).setTo(cv::Scalar(9000, 1, 1)); // outside the window
    const cv::Mat gain = computeCenterWbGain(bgr);
    QCOMPARE(gain.type(), CV_32FC1);
    QCOMPARE(gain.cols, 2);
    // The first gain is G / R = 200 / 400 and the second G / B = 200 / 100. The corner patch would
    // change both if it were inside the window.
    QCOMPARE(gain.at<float>(0, 0), 0.5f);
    QCOMPARE(gain.at<float>(0, 1), 2.0f);
}

void TestRawInput::centreGainWithoutWindowOrColour()
{
    // Both gains come back as 1.
    cv::Mat tiny(4, 4, CV_16UC3, cv::Scalar(100, 200, 400)); // cols / 10 is 0: no window
    cv::Mat gain;
    // The overload that writes into a given matrix.
    computeCenterWbGain(&gain, tiny);
    QCOMPARE(gain.at<float>(0, 0), 1.0f);
    QCOMPARE(gain.at<float>(0, 1), 1.0f);
    const cv::Mat noRed(50, 50, CV_16UC3, cv::Scalar(100, 200, 0));
    const cv::Mat g = computeCenterWbGain(noRed);
    // With R at 0, the G / R gain falls back to 1, while G / B is still 2.
    QCOMPARE(g.at<float>(0, 0), 1.0f);
    QCOMPARE(g.at<float>(0, 1), 2.0f);
}

void TestRawInput::matToQImageIsADeepCopy()
{
    cv::Mat big(10, 12, CV_8UC3);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            big.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(y), uchar(x), uchar(y + x));
    QImage image;
    {
        // A 5 x 4 view at (3, 2); its rows are 12 * 3 bytes apart in the parent.
        const cv::Mat view = big(cv::Rect(3, 2, 5, 4)); // row step 36 bytes, not 15
        image = matToQImage(view);
    }
    // The view is gone by now, and zeroing the parent must not change the image.
    big.setTo(cv::Scalar(0, 0, 0)); // the image must not see this
    QCOMPARE(image.format(), QImage::Format_RGB888);
    QCOMPARE(image.size(), QSize(5, 4));
    // pixel(4, 3) is the parent's (row 5, column 7) = 5, 7, 12. It comes back as R, G, B in stored
    // byte order, with no swap.
    QCOMPARE(image.pixel(4, 3), qRgb(5, 7, 12));
    // pixel(0, 0) is the parent's (row 2, column 3) = 2, 3, 5.
    QCOMPARE(image.pixel(0, 0), qRgb(2, 3, 5));

    cv::Mat grey(3, 7, CV_8UC1, cv::Scalar(77));
    const QImage g = matToQImage(grey(cv::Rect(1, 1, 4, 2)));
    QCOMPARE(g.format(), QImage::Format_Indexed8);
    // A one-channel 8-bit view becomes an indexed image with a 256-entry grey table.
    QCOMPARE(g.colorCount(), 256);
    QCOMPARE(g.pixel(3, 1), qRgb(77, 77, 77));
    // A 16-bit matrix gives a null image.
    QVERIFY(matToQImage(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1))).isNull());
}

QTEST_APPLESS_MAIN(TestRawInput)
#include "tst_rawinput.moc"
