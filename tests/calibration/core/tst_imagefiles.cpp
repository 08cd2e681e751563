// Pictures read and saved through OpenCV's codecs: hostile headers give an empty
// picture instead of an exception, and a failed save keeps the old file.
#include "FileSizeLimit.h"
#include "HostilePictures.h"
#include "ImageFiles.h"
#include "UnusualPictures.h"
#include "WrappedPictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that can't be opened reads as "<missing>" rather than as empty bytes, so a check that a
// file kept its contents fails instead of matching an empty expectation.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True only when every byte went in. An empty array writes zero of zero bytes and counts as
// written, which the "empty" row relies on.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The extension picks OpenCV's encoder. A failed encode gives an empty array, which the tests that
// use this check with isEmpty.
QByteArray encoded(const char *extension, const cv::Mat &picture)
{
    std::vector<uchar> bytes;
    if (!cv::imencode(extension, picture, bytes))
        return {};
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// The JPEG with its Huffman table segments moved in front of its frame header, where
// the decoder takes them as well.
QByteArray tablesBeforeTheFrame(const QByteArray &jpeg)
{
    QByteArray tables;
    QByteArray rest;
    int frame = -1;
    // Offset 2 skips the start-of-image marker. The walk goes marker by marker up to the
    // start-of-scan marker 0xDA, and stops early at the end or at a byte that is not 0xFF.
    int i = 2;
    for (; i + 4 <= jpeg.size() && uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) != 0xDA;) {
        // The two bytes after a marker give a big-endian length that counts themselves but not the
        // marker, hence 2 + length for the whole segment.
        const int length = uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]);
        const QByteArray segment = jpeg.mid(i, 2 + length);
        // Huffman table segments (0xC4) are gathered apart; every other segment keeps its order in
        // rest.
        if (uchar(jpeg[i + 1]) == 0xC4)
            tables += segment;
        else
            rest += segment;
        // For a baseline frame header (0xC0), frame becomes its offset within rest, taken after
        // the segment was appended.
        if (uchar(jpeg[i + 1]) == 0xC0)
            frame = rest.size() - segment.size();
        i += 2 + length;
    }
    // Without a baseline frame or a table there is nothing to reorder, and the empty result fails
    // the isEmpty check of the test that uses it.
    if (frame < 0 || tables.isEmpty())
        return {};
    // For example, start, APP0, DQT, SOF0, DHT, DHT, scan becomes start, APP0, DQT, DHT, DHT,
    // SOF0, scan, with everything from the start-of-scan marker on left untouched.
    return jpeg.left(2) + rest.left(frame) + tables + rest.mid(frame) + jpeg.mid(i);
}

// A picture of known, uneven pixels.
cv::Mat ramp(int rows, int cols, int type)
{
    cv::Mat picture(rows, cols, type);
    // cv::randu's upper bound is exclusive, so 16-bit pictures take values over all of 0 to 65535
    // and all others over 0 to 255.
    cv::randu(picture, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
    return picture;
}

} // namespace

// Each private slot runs as one QtTest case; the _data slots fill the rows their partners fetch.
// Every case works in its own QTemporaryDir, which is removed with all it holds when the case
// ends.
class TestImageFiles : public QObject
{
    Q_OBJECT

private slots:
    void hostileHeaderGivesAnEmptyPicture_data();
    void hostileHeaderGivesAnEmptyPicture();
    void readsWhatItWrote_data();
    void readsWhatItWrote();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void unencodablePictureIsNotSaved();
    void headerGivesTheClaimedSize_data();
    void headerGivesTheClaimedSize();
    void headerWasReadByAnotherReaderThanTheDecoder_data();
    void headerWasReadByAnotherReaderThanTheDecoder();
    void headerGivesTheDecodedSize_data();
    void headerGivesTheDecodedSize();
    void reductionCoversTheBound_data();
    void reductionCoversTheBound();
    void reducedReadKeepsTheColours_data();
    void reducedReadKeepsTheColours();
    void savedPictureGetsTheUmaskMode();
    void pipeAtThePictureNameBlockedTheRead_data();
    void pipeAtThePictureNameBlockedTheRead();
    void jpegScansWereDecodedWithoutBound_data();
    void jpegScansWereDecodedWithoutBound();
    void topDownBitmapKeepsItsFirstLineOnTop();
    void pictureFileBeyondTheSizeCapIsRefusedUnread_data();
    void pictureFileBeyondTheSizeCapIsRefusedUnread();
};

void TestImageFiles::hostileHeaderGivesAnEmptyPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("flags");
    QTest::newRow("JPEG claiming 65500x65500") << "big.jpg" << HostilePictures::hugeJpeg() << int(cv::IMREAD_COLOR);
    QTest::newRow("BMP 2^31-1 wide") << "wide.bmp" << HostilePictures::wideBmp() << int(cv::IMREAD_UNCHANGED);
    QTest::newRow("PGM 2147483647 square") << "huge.pgm" << HostilePictures::hugePgm() << int(cv::IMREAD_UNCHANGED);
    // Headers OpenCV takes (it refuses only beyond 2^30 pixels): refused by their size
    // before the decoder allocates and fills the claimed picture.
    QTest::newRow("JPEG claiming 16000x16000") << "claims.jpg" << HostilePictures::jpegClaiming(16000, 16000)
                                               << int(cv::IMREAD_COLOR);
    // 8192 × 8192 fits, as headerGivesTheClaimedSize shows, so a single line more is enough to be
    // refused.
    QTest::newRow("JPEG one line beyond the viewer's bound")
        << "beyond.jpg" << HostilePictures::jpegClaiming(8192, 8193) << int(cv::IMREAD_UNCHANGED);
    QTest::newRow("PNG claiming 16000x16000") << "claims.png" << HostilePictures::pngClaiming(16000, 16000)
                                              << int(cv::IMREAD_UNCHANGED);
    // Bytes of no picture format and an empty file end the same way as the oversize headers.
    QTest::newRow("not a picture") << "text.png" << QByteArray("hello") << int(cv::IMREAD_COLOR);
    QTest::newRow("empty") << "empty.png" << QByteArray() << int(cv::IMREAD_COLOR);
}

void TestImageFiles::hostileHeaderGivesAnEmptyPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, flags);
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath(name), bytes));
    // read gives an empty picture rather than throwing, and a path with no file behind it gives
    // the same.
    QVERIFY(ImageFiles::read(dir.filePath(name), flags).empty());
    QVERIFY(ImageFiles::read(dir.filePath("missing.png"), flags).empty());
}

void TestImageFiles::headerGivesTheClaimedSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status"); // PictureBounds::Header
    QTest::addColumn<QSize>("size");
    std::vector<uchar> png;
    // cv::Mat takes rows first, so this picture is 70 wide and 30 high, as the expected QSize
    // states.
    cv::imencode(".png", cv::Mat(30, 70, CV_8UC3, cv::Scalar(1, 2, 3)), png);
    QTest::newRow("real PNG") << "a.png" << QByteArray(reinterpret_cast<const char *>(png.data()), int(png.size()))
                              << int(PictureBounds::Header::Fits) << QSize(70, 30);
    QTest::newRow("JPEG claiming 8192x8192") << "c.jpg" << HostilePictures::jpegClaiming(8192, 8192)
                                             << int(PictureBounds::Header::Fits) << QSize(8192, 8192);
    // 16000 × 12000 is 192,000,000 pixels, nearly three times 8192 × 8192 = 67,108,864.
    QTest::newRow("JPEG claiming 16000x12000") << "d.jpg" << HostilePictures::jpegClaiming(16000, 12000)
                                               << int(PictureBounds::Header::TooLarge) << QSize(16000, 12000);
    QTest::newRow("PNG claiming 16000x16000") << "e.png" << HostilePictures::pngClaiming(16000, 16000)
                                              << int(PictureBounds::Header::TooLarge) << QSize(16000, 16000);
    QTest::newRow("not a picture") << "f.png" << QByteArray("hello") << int(PictureBounds::Header::Unreadable)
                                   << QSize();
    // 8000 x 7000 fits at 4 bytes a pixel, not at the 6 of 16-bit B, G, R samples.
    using WrappedPictures::pngHeaderClaiming;
    // 8000 × 7000 is 56,000,000 pixels: 224,000,000 bytes at 4 a pixel and 336,000,000 at 6. By
    // comparison, 8192 × 8192 at 4 bytes is 268,435,456.
    QTest::newRow("PNG of 8-bit RGB claiming 8000x7000") << "g.png" << pngHeaderClaiming(8000, 7000)
                                                         << int(PictureBounds::Header::Fits) << QSize(8000, 7000);
    QTest::newRow("PNG of 16-bit RGB claiming 8000x7000") << "h.png" << pngHeaderClaiming(8000, 7000, 16)
                                                          << int(PictureBounds::Header::TooLarge) << QSize(8000, 7000);
    // By the netpbm rules, a maximum value of 255 means one byte a sample and 256 means two. The
    // 64 data bytes fall far short of either picture, so these results come from the header alone.
    QTest::newRow("PPM of 8-bit samples claiming 8000x7000")
        << "i.ppm" << QByteArray("P6 8000 7000 255\n") + QByteArray(64, '\x10') << int(PictureBounds::Header::Fits)
        << QSize(8000, 7000);
    QTest::newRow("PPM of 16-bit samples claiming 8000x7000")
        << "j.ppm" << QByteArray("P6 8000 7000 256\n") + QByteArray(64, '\x10')
        << int(PictureBounds::Header::TooLarge) << QSize(8000, 7000);
    // The decoder takes a side of 2^20 pixels and refuses one more.
    const int side = 1 << 20;
    QTest::newRow("PNG of 2^20 x 1") << "k.png" << pngHeaderClaiming(side, 1) << int(PictureBounds::Header::Fits)
                                     << QSize(side, 1);
    // A side the decoder refuses is Unreadable rather than TooLarge, and its size is left empty.
    QTest::newRow("PNG of 2^20 + 1 x 1") << "l.png" << pngHeaderClaiming(side + 1, 1)
                                         << int(PictureBounds::Header::Unreadable) << QSize();
    QTest::newRow("PNG of 1 x 2^20") << "m.png" << pngHeaderClaiming(1, side) << int(PictureBounds::Header::Fits)
                                     << QSize(1, side);
    QTest::newRow("PNG of 1 x 2^20 + 1") << "n.png" << pngHeaderClaiming(1, side + 1)
                                         << int(PictureBounds::Header::Unreadable) << QSize();
}

// The size is read from the header alone: a 633-byte file claiming 8192 x 8192 says so
// without a byte of it decoded.
void TestImageFiles::headerGivesTheClaimedSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath(name), bytes));
    const ImageFiles::Header head = ImageFiles::header(dir.filePath(name));
    QCOMPARE(int(head.status), status);
    // An invalid QSize in a row stands for the zero size an unreadable header reports.
    QCOMPARE(QSize(head.size.width, head.size.height), size.isValid() ? size : QSize(0, 0));
    // A missing file is reported as Unreadable, not raised as an error.
    QCOMPARE(int(ImageFiles::header(dir.filePath("missing.png")).status), int(PictureBounds::Header::Unreadable));
}

void TestImageFiles::headerWasReadByAnotherReaderThanTheDecoder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PBM in flat.png, 16000 square after a comment a carriage return ends")
        << "flat.png" << HostilePictures::pbmBehindACarriageReturn(16000) << QSize(16000, 16000);
    QTest::newRow("PBM in flat.png, 30000 square after a comment a carriage return ends")
        << "flat.png" << HostilePictures::pbmBehindACarriageReturn(30000) << QSize(30000, 30000);
    // The .jpg name makes no difference: the file's first bytes, not its extension, choose the
    // rules the header is read by.
    QTest::newRow("the same in flat.jpg") << "flat.jpg" << HostilePictures::pbmBehindACarriageReturn(16000)
                                          << QSize(16000, 16000);
}

// The header was checked by Qt's reader, and the picture decoded by OpenCV's: a PBM in a
// file named flat.png, its size after a comment that a carriage return ends, read as 1 x 1
// and decoded at 16000 x 16000 (30000 x 30000: 2.7 GB). The header is now read by the
// rules of the decoder cv::imread picks by the file's first bytes, and the picture refused
// before it is decoded.
void TestImageFiles::headerWasReadByAnotherReaderThanTheDecoder()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeAll(path, bytes));
    const ImageFiles::Header head = ImageFiles::header(path);
    QCOMPARE(int(head.status), int(PictureBounds::Header::TooLarge));
    QCOMPARE(QSize(head.size.width, head.size.height), size);
    // All three reads refuse the picture, and the comparison after them shows the file itself is
    // left as it was.
    QVERIFY(ImageFiles::read(path, cv::IMREAD_COLOR).empty());
    QVERIFY(ImageFiles::read(path, cv::IMREAD_UNCHANGED).empty());
    QVERIFY(ImageFiles::readReduced(path, cv::IMREAD_COLOR, cv::Size(100, 100)).empty());
    QCOMPARE(readAll(path), bytes);
}

void TestImageFiles::headerGivesTheDecodedSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG") << "a.png" << encoded(".png", ramp(3, 7, CV_8UC3)) << QSize(7, 3);
    QTest::newRow("PNG of 16-bit grey") << "b.png" << encoded(".png", ramp(5, 4, CV_16UC1)) << QSize(4, 5);
    QTest::newRow("PNG with alpha") << "c.png" << encoded(".png", ramp(2, 9, CV_8UC4)) << QSize(9, 2);
    QTest::newRow("JPEG") << "d.jpg" << encoded(".jpg", ramp(16, 24, CV_8UC3)) << QSize(24, 16);
    QByteArray padded = encoded(".jpg", ramp(8, 40, CV_8UC1));
    // bytes the decoder steps over, after the first segment
    const int firstSegmentEnd = 4 + (uchar(padded[4]) << 8 | uchar(padded[5]));
    padded.insert(firstSegmentEnd, QByteArray("\x12\x00\xff\x00\x34", 5));
    QTest::newRow("JPEG with bytes between its segments") << "e.jpg" << padded << QSize(40, 8);
    QTest::newRow("JPEG with its Huffman tables before its frame header")
        << "e2.jpg" << tablesBeforeTheFrame(encoded(".jpg", ramp(24, 40, CV_8UC3))) << QSize(40, 24);
    QTest::newRow("BMP") << "f.bmp" << encoded(".bmp", ramp(6, 5, CV_8UC3)) << QSize(5, 6);
    QByteArray topDown = encoded(".bmp", ramp(6, 8, CV_8UC3));
    // Bytes 22 to 25 of a bitmap hold the height as a signed little-endian 32-bit number; FA FF FF
    // FF is -6.
    topDown[22] = char(0xFA); // height -6: lines stored from the top
    for (int i = 23; i < 26; ++i)
        topDown[i] = char(0xFF);
    QTest::newRow("BMP stored from the top") << "g.bmp" << topDown << QSize(8, 6);
    QTest::newRow("PGM of 16 bits") << "h.pgm" << encoded(".pgm", ramp(3, 11, CV_16UC1)) << QSize(11, 3);
    QTest::newRow("PPM") << "i.ppm" << encoded(".ppm", ramp(4, 3, CV_8UC3)) << QSize(3, 4);
    // The first comment ends at a line feed and the second at a carriage return followed by a tab.
    QTest::newRow("plain PBM with comments") << "j.pbm" << QByteArray("P1 # two\n3 # by\r\t2\n1 0 1\n0 1 0\n")
                                             << QSize(3, 2);
    // Vertical tab, form feed, carriage return and tab each separate the header's fields.
    QTest::newRow("plain PGM, every space") << "k.pgm" << QByteArray("P2\v2\f2\r255\t1 2 3 4\n") << QSize(2, 2);
    // Qt's reader takes the comment to the line feed and reads 5 x 4.
    QTest::newRow("PGM in a .png, 3 x 2 after a comment a carriage return ends")
        << "l.png" << QByteArray("P5\n#\r3 2\n#\n5 4\n255\n") + QByteArray(20, '\x10') << QSize(3, 2);
}

// For every format the pages take, the size the header gives is the size the decoder
// makes, and read() decodes what cv::imread decodes.
void TestImageFiles::headerGivesTheDecodedSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    // Catches a helper that returned nothing, such as a failed encode or a reordering that found
    // no frame header.
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeAll(path, bytes));
    const ImageFiles::Header head = ImageFiles::header(path);
    QCOMPARE(int(head.status), int(PictureBounds::Header::Fits));
    QCOMPARE(QSize(head.size.width, head.size.height), size);
    // cv::imread on the same path is the measure for both the header's size and the pixels read()
    // gives.
    const cv::Mat plain = cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
    QCOMPARE(plain.size(), head.size);
    const cv::Mat read = ImageFiles::read(path, cv::IMREAD_UNCHANGED);
    QCOMPARE(read.type(), plain.type());
    QCOMPARE(read.size(), plain.size());
    // An infinity norm of zero means no sample differs at all.
    QCOMPARE(cv::norm(read, plain, cv::NORM_INF), 0.0);
}

void TestImageFiles::reductionCoversTheBound_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<int>("reduction");
    QTest::newRow("no bound") << QSize(8192, 8192) << QSize(0, 0) << 1;
    QTest::newRow("bound larger than the picture") << QSize(640, 480) << QSize(1000, 1000) << 1;
    // The rows fit the largest of 1, 2, 4 and 8 whose reduced picture still covers the bound on
    // both sides: 640 × 480 halved is 320 × 240, which covers 320 × 240 but not 321 wide.
    QTest::newRow("exactly half") << QSize(640, 480) << QSize(320, 240) << 2;
    QTest::newRow("one pixel more than half") << QSize(640, 480) << QSize(321, 240) << 1;
    // Halved, 4000 × 1000 is 2000 × 500, which covers 400 high; quartered it is only 250 high.
    QTest::newRow("height decides") << QSize(4000, 1000) << QSize(100, 400) << 2;
    // 8 is the largest reduction, even where a larger one would still cover the bound.
    QTest::newRow("an eighth at most") << QSize(8192, 8192) << QSize(10, 10) << 8;
    QTest::newRow("8192 into 1024") << QSize(8192, 8192) << QSize(1024, 1024) << 8;
    // 8192 / 8 = 1024 falls short of 1025, so the reduction drops to 4.
    QTest::newRow("8192 into 1025") << QSize(8192, 8192) << QSize(1025, 1025) << 4;
}

void TestImageFiles::reductionCoversTheBound()
{
    QFETCH(QSize, size);
    QFETCH(QSize, bound);
    QFETCH(int, reduction);
    QCOMPARE(ImageFiles::reductionFor(cv::Size(size.width(), size.height()), cv::Size(bound.width(), bound.height())),
             reduction);
}

void TestImageFiles::reducedReadKeepsTheColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("type");
    QTest::newRow("JPEG in colour") << "a.jpg" << int(cv::IMREAD_COLOR) << CV_8UC3;
    QTest::newRow("PNG in colour") << "a.png" << int(cv::IMREAD_COLOR) << CV_8UC3;
    // A colour JPEG read with any colour and any depth still comes back as 8 bits in three
    // channels.
    QTest::newRow("JPEG any colour") << "b.jpg" << int(cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH) << CV_8UC3;
    QTest::newRow("BMP unchanged") << "c.bmp" << int(cv::IMREAD_UNCHANGED) << CV_8UC3;
}

// A picture of four flat quarters read at a quarter of its size: the same quarters, the
// same colours (within the JPEG's own error).
void TestImageFiles::reducedReadKeepsTheColours()
{
    QFETCH(QString, name);
    QFETCH(int, flags);
    QFETCH(int, type);
    QTemporaryDir dir;
    cv::Mat picture(480, 640, CV_8UC3, cv::Scalar(200, 40, 90));
    picture(cv::Rect(320, 0, 320, 240)).setTo(cv::Scalar(10, 220, 60));
    // The bottom-right quarter keeps the first colour.
    picture(cv::Rect(0, 240, 320, 240)).setTo(cv::Scalar(120, 120, 250));
    QVERIFY(cv::imwrite(dir.filePath(name).toStdString(), picture));
    int reduction = 0;
    // 640 / 4 = 160 and 480 / 4 = 120 cover 160 × 100, while an eighth, 80 wide, would not. The
    // height follows the picture's proportions, not the bound.
    const cv::Mat reduced = ImageFiles::readReduced(dir.filePath(name), flags, cv::Size(160, 100), &reduction);
    QCOMPARE(reduction, 4);
    QCOMPARE(reduced.type(), type);
    QCOMPARE(reduced.size(), cv::Size(160, 120));
    // PNG and BMP keep every sample, so those must match exactly.
    const double tolerance = name.endsWith(".jpg") ? 4.0 : 0.0;
    // These are the centres of the four quarters at the reduced scale; times 4, they are the
    // centres in the full picture.
    for (const cv::Point p : {cv::Point(40, 30), cv::Point(120, 30), cv::Point(40, 90), cv::Point(120, 90)}) {
        const cv::Vec3b got = reduced.at<cv::Vec3b>(p);
        const cv::Vec3b want = picture.at<cv::Vec3b>(p * 4);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::abs(int(got[c]) - int(want[c])) <= tolerance, qPrintable(QString::number(got[c])));
    }
    // Without a bound: the whole picture. A hostile header: nothing.
    QCOMPARE(ImageFiles::readReduced(dir.filePath(name), flags, cv::Size()).size(), cv::Size(640, 480));
    QVERIFY(writeAll(dir.filePath("claims.jpg"), HostilePictures::jpegClaiming(8192, 8193)));
    // A reduction of 8 would make 8192 × 8193 small, yet the header's size alone refuses it.
    QVERIFY(ImageFiles::readReduced(dir.filePath("claims.jpg"), flags, cv::Size(100, 100)).empty());
}

void TestImageFiles::readsWhatItWrote_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "a.png";
    QTest::newRow("bmp") << "b.bmp";
    // The folder name is "Données", given as UTF-8 bytes; it is created before the write.
    QTest::newRow("non-ASCII folder") << QString::fromUtf8("Donn\xc3\xa9""es/c.png");
}

void TestImageFiles::readsWhatItWrote()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path()));
    cv::Mat picture(5, 7, CV_8UC3);
    cv::randu(picture, 0, 256);
    QString error;
    // On failure, write() puts its reason in error.
    QVERIFY(ImageFiles::write(dir.filePath(name), picture, &error));
    const cv::Mat back = ImageFiles::read(dir.filePath(name), cv::IMREAD_UNCHANGED);
    QCOMPARE(back.type(), CV_8UC3);
    // Both formats are lossless, so the round trip must be exact.
    QCOMPARE(cv::norm(back, picture, cv::NORM_INF), 0.0);
}

void TestImageFiles::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<int>("limit");
    // A limit of 0 bytes fails the first write; a limit of 100 bytes lets the write start and then
    // cuts it short.
    QTest::newRow("disk full") << 0;
    QTest::newRow("cut after 100 bytes") << 100;
}

void TestImageFiles::failedSaveKeepsTheOldFile()
{
    QFETCH(int, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath("D65_100_lsc_result.png");
    QVERIFY(writeAll(path, "old picture"));
    cv::Mat picture(64, 64, CV_8UC3);
    // 64 × 64 × 3 = 12,288 bytes of noise.
    cv::randu(picture, 0, 256); // does not compress below the limit
    bool written = true;
    QString error;
    {
        // full lives only within these braces, so the checks below run after it is gone.
        FileSizeLimit full{rlim_t(limit)};
        QVERIFY(full.isSet());
        written = ImageFiles::write(path, picture, &error);
    }
    QVERIFY(!written);
    // The message begins with the fixed text followed by the full path.
    QVERIFY2(error.startsWith("Can not write file: " + path), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("old picture"));
    // The folder holds only the old file, so no partial or spare file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"D65_100_lsc_result.png"});
}

void TestImageFiles::unencodablePictureIsNotSaved()
{
    QTemporaryDir dir;
    QString error;
    // An empty picture, an extension with no encoder and a name with no extension are each
    // refused.
    QVERIFY(!ImageFiles::write(dir.filePath("a.png"), cv::Mat(), &error));
    QVERIFY(!ImageFiles::write(dir.filePath("a.nothing"), cv::Mat(2, 2, CV_8UC3), &error));
    QVERIFY(!ImageFiles::write(dir.filePath("noext"), cv::Mat(2, 2, CV_8UC3), &error));
    QVERIFY(!error.isEmpty());
    // A refused write creates no file at all.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestImageFiles::savedPictureGetsTheUmaskMode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    {
        // ScopedUmask holds 022 only within the braces.
        ScopedUmask scoped(022);
        QVERIFY(ImageFiles::write(path, cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))));
    }
    // A new file gets 0666 less the umask 022, which is 644 in octal.
    QCOMPARE(QString::number(fileMode(QFile::encodeName(path).constData()), 8), QStringLiteral("644"));
}

void TestImageFiles::pipeAtThePictureNameBlockedTheRead_data()
{
    // call picks which of the three functions is tried on the pipe.
    QTest::addColumn<int>("call");
    QTest::newRow("read") << 0;
    QTest::newRow("readReduced") << 1;
    QTest::newRow("header") << 2;
}

// A pipe put at a picture's name has no writer: opening it for reading would wait for one
// for ever. It is refused at once, as a file that is not a picture.
void TestImageFiles::pipeAtThePictureNameBlockedTheRead()
{
    QFETCH(int, call);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray pipe = QFile::encodeName(dir.filePath("flat.png"));
    // The pipe is named as a PNG, and no process holds it open for writing.
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    const QString path = dir.filePath("flat.png");
    // The call runs on its own thread so that a blocked open can't stop the test thread.
    auto reading = std::async(std::launch::async, [&] {
        switch (call) {
        case 0:
            return ImageFiles::read(path, cv::IMREAD_COLOR).empty();
        case 1:
            return ImageFiles::readReduced(path, cv::IMREAD_COLOR, cv::Size(8, 8)).empty();
        default:
            return ImageFiles::header(path).status == PictureBounds::Header::Unreadable;
        }
    });
    // Thirty seconds without an answer is taken as an open that waits for a writer.
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // The reader waits in its open: a writer that comes and goes ends its wait.
        const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        // The future from std::async waits in its destructor for the call, so the call must end
        // before the failure returns from the test.
        reading.wait();
        QFAIL("the read waited for a writer of the pipe");
    }
    // Each call must report refusal: an empty picture or an Unreadable header.
    QVERIFY(reading.get());
}

void TestImageFiles::jpegScansWereDecodedWithoutBound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status"); // PictureBounds::Header
    QTest::addColumn<QSize>("size");
    using UnusualPictures::progressiveJpeg;
    // kMaxJpegScans is the largest scan count that still Fits.
    const int most = int(PictureBounds::kMaxJpegScans);
    const int fits = int(PictureBounds::Header::Fits);
    const int tooManyScans = int(PictureBounds::Header::TooManyScans);
    QTest::newRow("progressive JPEG of 16 x 16, the most scans") << progressiveJpeg(most, 16, 16) << fits
                                                                 << QSize(16, 16);
    QTest::newRow("of 16 x 16, one scan more") << progressiveJpeg(most + 1, 16, 16) << tooManyScans << QSize(16, 16);
    // 0xFF 0x00 is a stuffed byte, 0xFF 0xD3 and 0xFF 0xD7 are restart markers, and 0xFF 0xFF is
    // fill before a marker. Counting scans must step over all of these within each repeated scan's
    // data.
    const QByteArray noisy("\xFF\x00\x12\xFF\xD3\x12\x34\xFF\xFF\x00\xFF\xFF\xD7\x01\x40", 15);
    QTest::newRow("of 16 x 16, one scan more, stuffed bytes and restart markers in each repeat")
        << progressiveJpeg(most + 1, 16, 16, noisy) << tooManyScans << QSize(16, 16);
    // Each scan is a pass of the decoder over 8192 x 8192: 41 s for the pages' decode.
    QTest::newRow("claiming 8192 square, of 20000 scans")
        << UnusualPictures::withJpegSize(progressiveJpeg(20000), 8192, 8192) << tooManyScans << QSize(8192, 8192);
}

// A progressive JPEG of 8192 x 8192 whose smallest scan came 20000 times (about 1 MB) was
// decoded for 41 s on the pages and for 123 s through the reduced decode, and could not
// be stopped. Its scans are counted with its header, and more than a JPEG may have are
// refused before anything is decoded.
void TestImageFiles::jpegScansWereDecodedWithoutBound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QSize, size);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("scans.jpg");
    QVERIFY(writeAll(path, bytes));
    const ImageFiles::Header head = ImageFiles::header(path);
    QCOMPARE(int(head.status), status);
    // A refused file still reports its size.
    QCOMPARE(QSize(head.size.width, head.size.height), size);
    const cv::Mat read = ImageFiles::read(path, cv::IMREAD_COLOR);
    const cv::Mat reduced = ImageFiles::readReduced(path, cv::IMREAD_COLOR, cv::Size(4, 4));
    // A refused file gives an empty picture from both reads.
    if (status != int(PictureBounds::Header::Fits)) {
        QVERIFY(read.empty());
        QVERIFY(reduced.empty());
        return;
    }
    QCOMPARE(read.size(), cv::Size(size.width(), size.height()));
    // A bound of 4 × 4 on 16 × 16 gives a reduction of 4, since an eighth, 2 × 2, would not cover
    // it.
    QCOMPARE(reduced.size(), cv::Size(size.width() / 4, size.height() / 4));
}

// Lines stored from the top down (a negative height): the first line the file holds is
// the picture's top line.
void TestImageFiles::topDownBitmapKeepsItsFirstLineOnTop()
{
    QImage picture(5, 4, QImage::Format_RGB888);
    picture.fill(QColor(10, 20, 30));
    for (int x = 0; x < 5; ++x)
        picture.setPixelColor(x, 0, QColor(200, 150, 100 + x));
    QTemporaryDir dir;
    const QString path = dir.filePath("top.bmp");
    QVERIFY(writeAll(path, UnusualPictures::topDownBmp(picture)));
    // The header gives a positive height for lines stored from the top.
    QCOMPARE(ImageFiles::header(path).size, cv::Size(5, 4));
    const cv::Mat read = ImageFiles::read(path, cv::IMREAD_COLOR);
    QCOMPARE(read.size(), cv::Size(5, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const QColor want = picture.pixelColor(x, y);
            // OpenCV holds the samples in blue, green, red order, while QColor gives red, green,
            // blue.
            QCOMPARE(read.at<cv::Vec3b>(y, x), cv::Vec3b(uchar(want.blue()), uchar(want.green()), uchar(want.red())));
        }
}

void TestImageFiles::pictureFileBeyondTheSizeCapIsRefusedUnread_data()
{
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<bool>("decoded");
    // A file of exactly kLargestFile bytes is still read and decoded.
    QTest::newRow("at the cap") << ImageFiles::kLargestFile << true;
    QTest::newRow("a byte beyond") << ImageFiles::kLargestFile + 1 << false;
}

// No picture within the limits needs a larger file; one is refused before its bytes are
// read, whatever its header says. The files are sparse: a small PNG, then zeros.
void TestImageFiles::pictureFileBeyondTheSizeCapIsRefusedUnread()
{
    QFETCH(qint64, fileBytes);
    QFETCH(bool, decoded);
    QTemporaryDir dir;
    const QString path = dir.filePath("padded.png");
    QVERIFY(writeAll(path, encoded(".png", ramp(3, 7, CV_8UC3))));
    // resize pads the file with zero bytes after the PNG's end; at the cap, these bytes don't stop
    // the decode.
    QVERIFY(QFile::resize(path, fileBytes));
    QCOMPARE(ImageFiles::read(path, cv::IMREAD_COLOR).empty(), !decoded);
}

QTEST_GUILESS_MAIN(TestImageFiles)
#include "tst_imagefiles.moc"
