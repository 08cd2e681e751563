// Packed raws and PGM pictures turned into plain raws: the bit layouts, every size and
// header check, the fast path against the plain one, and the file conversions.
#include "FileSizeLimit.h"
#include "HostilePictures.h"
#include "RawConversions.h"
#include "RawPackage.h"
#include "SimulatorRuns.h"
#include "StopToken.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <random>
#include <vector>

namespace {

// A 128-byte header followed by stride * height bytes of the given pattern.
QByteArray packedFile(int width, int height, int depth, int stride, int packed, int offset = 128, int extra = 0)
{
    QByteArray bytes(128 + stride * height + extra, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint16>(0x8080, p);
    qToLittleEndian<quint16>(quint16(offset), p + 2);
    qToLittleEndian<quint16>(quint16(width), p + 8);
    qToLittleEndian<quint16>(quint16(height), p + 10);
    p[12] = uchar(depth);
    qToLittleEndian<quint16>(quint16(stride), p + 17);
    qToLittleEndian<quint16>(quint16(packed), p + 19);
    for (int i = 128; i < bytes.size(); ++i)
        p[i] = uchar(i * 7 + 3);
    return bytes;
}

bool unpack(const QByteArray &bytes, std::vector<uint16_t> &out, int width, int height, int depth)
{
    out.assign(std::size_t(width) * height, 0xBEEF);
    return unpackRawPackage(reinterpret_cast<const uint8_t *>(bytes.constData()), out.data(), bytes.size(), width,
                            height, depth);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file under folder, hidden ones included, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

} // namespace

class TestRawPackage : public QObject
{
    Q_OBJECT

private slots:
    void bitLayouts_data();
    void bitLayouts();
    void sizesAndHeaders_data();
    void sizesAndHeaders();
    void headerPaddingIsSkipped();
    void fastPathEqualsPlain_data();
    void fastPathEqualsPlain();
    void packageFileConversion();
    void pgmConversion();
    void pgmOfEightBitsIsRefused();
    void pgmKeepsAnExistingTarget();
    void packageConversionOnAFullDiskKeepsTheOldResult();
    void failedWriteLeavesNothingUnderTheOutputName_data();
    void failedWriteLeavesNothingUnderTheOutputName();
    void pgmWithAHugeHeaderIsUnreadable();
    void pgmHeaderWasReadByAnotherReaderThanTheDecoder();
    void outputNameOf255BytesConverts_data();
    void outputNameOf255BytesConverts();
    void pgmOutputMadeBeforeTheRenameIsKept_data();
    void pgmOutputMadeBeforeTheRenameIsKept();
};

void TestRawPackage::bitLayouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QVector<int>>("samples");
    QTest::newRow("10 bits") << QByteArray::fromHex("0102030405") << 10 << QVector<int>{0x201, 0x0C0, 0x040, 0x014};
    QTest::newRow("10 bits, all ones") << QByteArray::fromHex("ffffffffff") << 10 << QVector<int>{0x3FF, 0x3FF, 0x3FF, 0x3FF};
    QTest::newRow("12 bits") << QByteArray::fromHex("123456") << 12 << QVector<int>{0x412, 0x563};
    QTest::newRow("12 bits, all ones") << QByteArray::fromHex("ffffff") << 12 << QVector<int>{0xFFF, 0xFFF};
}

void TestRawPackage::bitLayouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, depth);
    QFETCH(QVector<int>, samples);
    std::vector<uint16_t> out;
    QVERIFY(unpack(bytes, out, samples.size(), 1, depth));
    for (int i = 0; i < samples.size(); ++i)
        QCOMPARE(int(out[std::size_t(i)]), samples.at(i));
}

void TestRawPackage::sizesAndHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("ok");
    const QByteArray good = packedFile(1920, 1080, 10, 2400, 2400);
    QTest::newRow("header, 2 592 128 bytes") << good << 1920 << 1080 << 10 << true;
    QTest::newRow("header, 2 592 127 bytes") << good.left(good.size() - 1) << 1920 << 1080 << 10 << false;
    QTest::newRow("header, one more") << good + QByteArray(1, '\0') << 1920 << 1080 << 10 << false;
    QTest::newRow("headerless 2 592 000") << QByteArray(2592000, '\x11') << 1920 << 1080 << 10 << true;
    QTest::newRow("headerless one short") << QByteArray(2591999, '\x11') << 1920 << 1080 << 10 << false;
    QTest::newRow("headerless 12 bits") << QByteArray(1920 * 1080 * 3 / 2, '\x11') << 1920 << 1080 << 12 << true;
    QTest::newRow("headerless 8 bits") << QByteArray(1920 * 1080, '\x11') << 1920 << 1080 << 8 << false;
    QTest::newRow("headerless 14 bits") << QByteArray(1920 * 1080 * 14 / 8, '\x11') << 1920 << 1080 << 14 << false;
    QTest::newRow("headerless width not a group") << QByteArray(int(std::rint(1918 * 1080 * 1.25)), '\x11') << 1918 << 1080 << 10 << false;
    QTest::newRow("header width differs") << good << 1916 << 1080 << 10 << false;
    QTest::newRow("header height differs") << good << 1920 << 1079 << 10 << false;
    QTest::newRow("header depth 8") << packedFile(1920, 1080, 8, 2400, 2400) << 1920 << 1080 << 10 << false;
    QTest::newRow("header depth 16") << packedFile(1920, 1080, 16, 3840, 3840) << 1920 << 1080 << 10 << false;
    QTest::newRow("header 12 bits") << packedFile(1920, 1080, 12, 2880, 2880) << 1920 << 1080 << 12 << true;
    QTest::newRow("packed bytes below a line") << packedFile(1920, 1080, 10, 2400, 2399) << 1920 << 1080 << 10 << false;
    QTest::newRow("stride below packed bytes") << packedFile(1920, 1080, 10, 2400, 2401) << 1920 << 1080 << 10 << false;
    QTest::newRow("offset pushes the last line out") << packedFile(1920, 1080, 10, 2400, 2400, 129) << 1920 << 1080 << 10 << false;
    QTest::newRow("offset inside the padding") << packedFile(1920, 1080, 10, 2416, 2400, 140) << 1920 << 1080 << 10 << true;
    // The output holds the options' frame: a header describing a smaller one is refused
    // like a larger one, however well its own size adds up.
    QTest::newRow("header narrower than the options") << good << 1924 << 1080 << 10 << false;
    QTest::newRow("header lower than the options") << good << 1920 << 1081 << 10 << false;
    QTest::newRow("header smaller, 12 bits") << packedFile(1920, 1080, 12, 2880, 2880) << 3840 << 2160 << 12 << false;
    QTest::newRow("131 bytes claiming 2 x 1") << packedFile(2, 1, 12, 3, 3) << 1920 << 1080 << 10 << false;
    QTest::newRow("131 bytes, options 2 x 1") << packedFile(2, 1, 12, 3, 3) << 2 << 1 << 12 << true;
    QTest::newRow("header width 0") << packedFile(0, 1080, 10, 2400, 2400) << 1920 << 1080 << 10 << false;
    QTest::newRow("header cut short") << QByteArray::fromHex("8080") << 4 << 1 << 10 << false;
    QTest::newRow("empty") << QByteArray() << 4 << 1 << 10 << false;
}

void TestRawPackage::sizesAndHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, depth);
    QFETCH(bool, ok);
    std::vector<uint16_t> out;
    QCOMPARE(unpack(bytes, out, width, height, depth), ok);
    if (!ok)
        QVERIFY(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 0xBEEF; }));
    // The file's size judged from its first 128 bytes alone, as the conversion does
    // before it reads the file or allocates its samples, agrees with the unpacker.
    const int headBytes = std::min(bytes.size(), 128);
    QCOMPARE(rawPackageLayout(reinterpret_cast<const uint8_t *>(bytes.constData()), headBytes, bytes.size(), width,
                              height, depth)
                 .valid,
             ok);
}

void TestRawPackage::headerPaddingIsSkipped()
{
    // 8 samples a line, 10 packed bytes and 6 of padding; every line the same pattern.
    const int width = 8, height = 3, stride = 16;
    QByteArray bytes = packedFile(width, height, 10, stride, 10);
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    for (int y = 0; y < height; ++y) {
        const QByteArray line = QByteArray::fromHex("0102030405ffffffffff") + QByteArray(6, '\x77');
        std::memcpy(p + 128 + y * stride, line.constData(), std::size_t(stride));
    }
    std::vector<uint16_t> out;
    QVERIFY(unpack(bytes, out, width, height, 10));
    const std::vector<uint16_t> line = {0x201, 0x0C0, 0x040, 0x014, 0x3FF, 0x3FF, 0x3FF, 0x3FF};
    for (int y = 0; y < height; ++y)
        QVERIFY(std::equal(line.begin(), line.end(), out.begin() + y * width));
}

void TestRawPackage::fastPathEqualsPlain_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("stride");
    QTest::newRow("10 bits, tight") << 10 << 1920 << 2400;
    QTest::newRow("10 bits, padded") << 10 << 1924 << 2432;
    QTest::newRow("10 bits, narrow") << 10 << 12 << 15;
    QTest::newRow("12 bits, tight") << 12 << 1920 << 2880;
    QTest::newRow("12 bits, padded") << 12 << 1922 << 2890;
    QTest::newRow("12 bits, narrow") << 12 << 6 << 9;
}

void TestRawPackage::fastPathEqualsPlain()
{
    QFETCH(int, depth);
    QFETCH(int, width);
    QFETCH(int, stride);
    const int lines = 37;
    std::mt19937 random(uint32_t(width * depth));
    // Exactly the bytes the lines need: the last line ends at the end of the buffer.
    const int lineBytes = width * depth / 8;
    std::vector<uint8_t> data(std::size_t((lines - 1) * stride + lineBytes));
    for (auto &b : data)
        b = uint8_t(random());
    std::vector<uint16_t> fast(std::size_t(width) * lines), baseline(fast.size()), plain(fast.size());
    unpackLines(data.data(), fast.data(), width, lines, stride, depth);
    unpackLinesBaseline(data.data(), baseline.data(), width, lines, stride, depth);
    unpackLinesScalar(data.data(), plain.data(), width, lines, stride, depth);
    QVERIFY2(fast == plain, unpackPathName());
    QVERIFY(baseline == plain);
}

void TestRawPackage::packageFileConversion()
{
    QTemporaryDir dir;
    QByteArray bytes = packedFile(8, 2, 10, 10, 10);
    std::memcpy(bytes.data() + 128, QByteArray::fromHex("0102030405ffffffffff0102030405ffffffffff").constData(), 20);
    QVERIFY(writeFile(dir.filePath("a.raw"), bytes));
    const RawConversionResult result = convertPackageToRaw(dir.path(), "a.raw", 8, 2, 10);
    QCOMPARE(int(result.status), int(RawConversionResult::Ok));
    QCOMPARE(result.outputPath, dir.filePath("result/a.raw"));
    const QByteArray out = readFile(result.outputPath);
    QCOMPARE(out.size(), 8 * 2 * 2);
    QCOMPARE(qFromLittleEndian<quint16>(out.constData()), quint16(0x201));
    QCOMPARE(qFromLittleEndian<quint16>(out.constData() + 14), quint16(0x3FF));
    // a header larger than the raw options
    QCOMPARE(int(convertPackageToRaw(dir.path(), "a.raw", 8, 1, 10).status), int(RawConversionResult::BadPackage));
    QCOMPARE(int(convertPackageToRaw(dir.path(), "a.raw", 4, 2, 10).status), int(RawConversionResult::BadPackage));
    QCOMPARE(int(convertPackageToRaw(dir.path(), "missing.raw", 8, 2, 10).status), int(RawConversionResult::CannotOpen));
}

void TestRawPackage::pgmConversion()
{
    QTemporaryDir dir;
    cv::Mat picture(2, 3, CV_16UC1);
    const uint16_t values[6] = {4096, 65535, 0, 32, 31, 100};
    for (int i = 0; i < 6; ++i)
        picture.at<uint16_t>(i / 3, i % 3) = values[i];
    QVERIFY(cv::imwrite(dir.filePath("shot.v1.pgm").toStdString(), picture));
    const RawConversionResult result = convertPgmToRaw(dir.path(), "shot.v1.pgm", 10);
    QCOMPARE(int(result.status), int(RawConversionResult::Ok));
    QCOMPARE(result.outputPath, dir.filePath("shot.v1.raw"));
    const QByteArray out = readFile(result.outputPath);
    QCOMPARE(out.size(), 12);
    const uint16_t expected[6] = {64, 1023, 0, 1, 0, 2};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(qFromLittleEndian<quint16>(out.constData() + 2 * i), expected[i]);
}

void TestRawPackage::pgmOfEightBitsIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(cv::imwrite(dir.filePath("grey.pgm").toStdString(), cv::Mat(2, 2, CV_8UC1, cv::Scalar(9))));
    QCOMPARE(int(convertPgmToRaw(dir.path(), "grey.pgm", 10).status), int(RawConversionResult::NotPgm16));
    QVERIFY(!QFile::exists(dir.filePath("grey.raw")));
}

void TestRawPackage::pgmKeepsAnExistingTarget()
{
    QTemporaryDir dir;
    QVERIFY(cv::imwrite(dir.filePath("s.pgm").toStdString(), cv::Mat(2, 2, CV_16UC1, cv::Scalar(4096))));
    QVERIFY(writeFile(dir.filePath("s.raw"), "keep me"));
    QCOMPARE(int(convertPgmToRaw(dir.path(), "s.pgm", 10).status), int(RawConversionResult::TargetExists));
    QCOMPARE(readFile(dir.filePath("s.raw")), QByteArray("keep me"));
}

void TestRawPackage::packageConversionOnAFullDiskKeepsTheOldResult()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.raw"), packedFile(8, 2, 10, 10, 10)));
    QVERIFY(QDir(dir.path()).mkpath("result"));
    QVERIFY(writeFile(dir.filePath("result/a.raw"), "old result"));
    RawConversionResult result;
    {
        FileSizeLimit full(10); // the 32 output bytes sit in the buffer until the commit
        QVERIFY(full.isSet());
        result = convertPackageToRaw(dir.path(), "a.raw", 8, 2, 10);
    }
    QCOMPARE(int(result.status), int(RawConversionResult::CannotWrite));
    QCOMPARE(readFile(dir.filePath("result/a.raw")), QByteArray("old result"));
    QCOMPARE(QDir(dir.filePath("result")).entryList(QDir::Files), QStringList{"a.raw"});
}

void TestRawPackage::failedWriteLeavesNothingUnderTheOutputName_data()
{
    QTest::addColumn<bool>("pgm");            // "PGM To Raw", else "Package To Raw"
    QTest::addColumn<int>("fileLimit");       // bytes a file may grow to during the first run
    QTest::addColumn<QByteArray>("earlier");  // an earlier output at the output's name (package only)
    QTest::newRow("PGM 64x32 on a full disk") << true << 0 << QByteArray();
    QTest::newRow("PGM 64x32 cut after 1000 bytes") << true << 1000 << QByteArray();
    QTest::newRow("package 64x32 on a full disk") << false << 0 << QByteArray();
    QTest::newRow("package 64x32 cut after 1000 bytes, earlier output") << false << 1000 << QByteArray("earlier output");
}

// A 64 x 32 picture, 4096 bytes of output, on a disk that takes none or only part of
// them: the run logs the write failure, the folder holds byte for byte what it held
// before (no output, no part file), and a second run with room converts the picture
// instead of finding an output in the way.
void TestRawPackage::failedWriteLeavesNothingUnderTheOutputName()
{
    QFETCH(bool, pgm);
    QFETCH(int, fileLimit);
    QFETCH(QByteArray, earlier);
    constexpr int kW = 64, kH = 32;
    QTemporaryDir dir;
    const QString folder = dir.path();
    QByteArray expected(kW * kH * 2, '\0'); // what the conversion writes
    QString output;
    if (pgm) {
        cv::Mat picture(kH, kW, CV_16UC1);
        for (int i = 0; i < kW * kH; ++i) {
            picture.at<uint16_t>(i / kW, i % kW) = uint16_t((i % 1024) * 64);
            qToLittleEndian<quint16>(quint16(i % 1024), expected.data() + 2 * i);
        }
        QVERIFY(cv::imwrite(dir.filePath("shot.pgm").toStdString(), picture));
        output = folder + "/shot.raw";
    } else {
        // headerless 10 bits: every five bytes 01 02 03 04 05 give 0x201, 0x0C0, 0x040, 0x014
        QByteArray packed;
        for (int g = 0; g < kW * kH / 4; ++g)
            packed += QByteArray::fromHex("0102030405");
        QVERIFY(writeFile(dir.filePath("shot.raw"), packed));
        const quint16 group[4] = {0x201, 0x0C0, 0x040, 0x014};
        for (int i = 0; i < kW * kH; ++i)
            qToLittleEndian<quint16>(group[i % 4], expected.data() + 2 * i);
        output = folder + "/result/shot.raw";
        if (!earlier.isEmpty()) {
            QVERIFY(QDir(folder).mkpath("result"));
            QVERIFY(writeFile(output, earlier));
        }
    }
    const QMap<QString, QByteArray> before = filesUnder(folder);
    QStringList lines;
    const SimulatorRuns::Log log = [&lines](const QString &line) { lines << line; };
    const auto convert = [&] {
        return pgm ? SimulatorRuns::convertPgmsInFolder(folder, 10, StopToken(), log)
                   : SimulatorRuns::convertPackagesInFolder(folder, kW, kH, 10, StopToken(), log);
    };
    const QString started = pgm ? QStringLiteral("->INFO(Simulator): Conversion shot.pgm from pgm to raw10")
                                : QStringLiteral("->INFO(Simulator): Conversion shot.raw from packge to unpackage raw10");
    int converted = -1;
    {
        FileSizeLimit full{rlim_t(fileLimit)};
        QVERIFY(full.isSet());
        converted = convert();
    }
    QCOMPARE(converted, 0);
    QCOMPARE(lines, (QStringList{started, "->ERROR(Simulator): Can not open file " + output}));
    QCOMPARE(filesUnder(folder), before);

    lines.clear();
    QCOMPARE(convert(), 1);
    QCOMPARE(lines, QStringList{started});
    QCOMPARE(readFile(output), expected);
    QMap<QString, QByteArray> after = before;
    after.insert(QDir(folder).relativeFilePath(output), expected);
    QCOMPARE(filesUnder(folder), after);
}

void TestRawPackage::pgmWithAHugeHeaderIsUnreadable()
{
    // the decoder throws on "P5 2147483647 2147483647 65535"
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("huge.pgm"), HostilePictures::hugePgm()));
    QCOMPARE(int(convertPgmToRaw(dir.path(), "huge.pgm", 10).status), int(RawConversionResult::CannotOpen));
    QVERIFY(!QFile::exists(dir.filePath("huge.raw")));
}

// A picture's header was checked by Qt's reader and the picture decoded by OpenCV's: a
// whole 16000 x 16000 PBM (32 MB) after a comment that a carriage return ends passed as
// 1 x 1 and was decoded at 256 MB, then refused as not a 16-bit PGM. It is refused by the
// header OpenCV's decoder reads, undecoded.
void TestRawPackage::pgmHeaderWasReadByAnotherReaderThanTheDecoder()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("flat.pgm"), HostilePictures::pbmBehindACarriageReturn(16000, true)));
    QCOMPARE(int(convertPgmToRaw(dir.path(), "flat.pgm", 10).status), int(RawConversionResult::CannotOpen));
    QVERIFY(!QFile::exists(dir.filePath("flat.raw")));
}

void TestRawPackage::outputNameOf255BytesConverts_data()
{
    QTest::addColumn<bool>("pgm"); // "PGM To Raw", else "Package To Raw"
    QTest::newRow("PGM to a 255-byte raw name") << true;
    QTest::newRow("package to a 255-byte name in result") << false;
}

// An output name at the file system's limit of 255 bytes: the part file the output is
// written into first has a name of its own that fits beside it, so the conversion is
// made and leaves the output alone in its folder.
void TestRawPackage::outputNameOf255BytesConverts()
{
    QFETCH(bool, pgm);
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString base = QString(251, QLatin1Char('n')); // base + ".raw": 255 bytes
    QByteArray expected(8 * 2 * 2, '\0');
    QString output;
    RawConversionResult result;
    if (pgm) {
        cv::Mat picture(2, 8, CV_16UC1);
        for (int i = 0; i < 16; ++i) {
            picture.at<uint16_t>(i / 8, i % 8) = uint16_t(i * 64);
            qToLittleEndian<quint16>(quint16(i), expected.data() + 2 * i);
        }
        QVERIFY(cv::imwrite(dir.filePath(base + ".pgm").toStdString(), picture));
        result = convertPgmToRaw(folder, base + ".pgm", 10);
        output = dir.filePath(base + ".raw");
    } else {
        QVERIFY(writeFile(dir.filePath(base + ".raw"), QByteArray::fromHex("01020304050102030405").repeated(2)));
        const quint16 group[4] = {0x201, 0x0C0, 0x040, 0x014};
        for (int i = 0; i < 16; ++i)
            qToLittleEndian<quint16>(group[i % 4], expected.data() + 2 * i);
        result = convertPackageToRaw(folder, base + ".raw", 8, 2, 10);
        output = dir.filePath("result/" + base + ".raw");
    }
    QCOMPARE(QFileInfo(output).fileName().toUtf8().size(), 255);
    QCOMPARE(int(result.status), int(RawConversionResult::Ok));
    QCOMPARE(result.outputPath, output);
    QCOMPARE(readFile(output), expected);
    QCOMPARE(QDir(QFileInfo(output).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{base + (pgm ? ".pgm" : ".raw")} + (pgm ? QStringList{base + ".raw"} : QStringList{}));
}

void TestRawPackage::pgmOutputMadeBeforeTheRenameIsKept_data()
{
    QTest::addColumn<QString>("made"); // what another program makes at the output's name
    QTest::newRow("a file") << "file";
    QTest::newRow("a dangling link") << "link";
    QTest::newRow("a folder") << "folder";
}

// Another program makes the output after the conversion found its name free, while the
// whole output waits in its part file: the output never takes that name, what the other
// program made stays as it made it, the conversion says the output exists, and no part
// file is left.
void TestRawPackage::pgmOutputMadeBeforeTheRenameIsKept()
{
    QFETCH(QString, made);
    QTemporaryDir dir;
    const QString output = dir.filePath("shot.raw");
    QVERIFY(cv::imwrite(dir.filePath("shot.pgm").toStdString(), cv::Mat(2, 4, CV_16UC1, cv::Scalar(4096))));
    int calls = 0;
    const auto otherProgram = [&] {
        ++calls;
        if (made == "file")
            writeFile(output, "the other program's raw");
        else if (made == "link")
            QFile::link(dir.filePath("nowhere.raw"), output);
        else
            QDir(dir.path()).mkdir("shot.raw");
    };
    const RawConversionResult result = convertPgmToRaw(dir.path(), "shot.pgm", 10, otherProgram);
    QCOMPARE(calls, 1);
    QCOMPARE(int(result.status), int(RawConversionResult::TargetExists));
    QCOMPARE(result.outputPath, output);
    const QFileInfo info(output);
    if (made == "file") {
        QVERIFY(info.isFile() && !info.isSymLink());
        QCOMPARE(readFile(output), QByteArray("the other program's raw"));
    } else if (made == "link") {
        QVERIFY(info.isSymLink());
        QCOMPARE(info.symLinkTarget(), dir.filePath("nowhere.raw"));
        QVERIFY(!QFile::exists(dir.filePath("nowhere.raw")));
    } else {
        QVERIFY(info.isDir());
        QVERIFY(QDir(output).isEmpty());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{"shot.pgm", "shot.raw"}));
}

QTEST_GUILESS_MAIN(TestRawPackage)
#include "tst_rawpackage.moc"
