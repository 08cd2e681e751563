// The limits on decoded pictures that the image viewer and the calibration pages share:
// the bounds at their edges, and headers read without decoding.
#include "HostilePictures.h"
#include "PictureBounds.h"
#include "UnusualPictures.h"
#include "WrappedPictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

namespace {

using WrappedPictures::iconHolding;
using WrappedPictures::pngHeaderClaiming;

// The picture saved in the format by Qt's own writer.
QByteArray saved(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format))
        return {};
    return bytes;
}

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 60, 90));
    return image;
}

// The look at the bytes through a reader of a buffer that holds them.
PictureBounds::Header bufferHeader(QByteArray bytes, int64_t *claimed = nullptr, QSize *size = nullptr)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return PictureBounds::checkHeader(reader, claimed, size);
}

// The bytes written to a file of that name in dir: its path, or an empty path when the
// file could not be written.
QString written(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A vector picture whose header claims side x side pixels.
QByteArray svgClaiming(qint64 side)
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + QByteArray::number(side)
           + QByteArrayLiteral("\" height=\"") + QByteArray::number(side) + QByteArrayLiteral("\"/>");
}

} // namespace

class TestPictureBounds : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data();
    void bounds();
    void headers_data();
    void headers();
    void files_data();
    void files();
    void pictureInsideAWrapperWasBoundedByTheWrappersHeader_data();
    void pictureInsideAWrapperWasBoundedByTheWrappersHeader();
    void pictureWasBoundedByAHeaderItsDecoderDoesNotUse_data();
    void pictureWasBoundedByAHeaderItsDecoderDoesNotUse();
    void checkedPictureStillDecodes_data();
    void checkedPictureStillDecodes();
    void jpegScansWereDecodedWithoutBound_data();
    void jpegScansWereDecodedWithoutBound();
};

void TestPictureBounds::bounds_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<int>("bytesPerPixel");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<qint64>("bytes"); // decodedBytes
    const qint64 tooLarge = PictureBounds::kTooLarge;
    QTest::newRow("256 MiB at 4 bytes") << qint64(8192) << qint64(8192) << 4 << true << (qint64(256) << 20);
    QTest::newRow("one line more") << qint64(8192) << qint64(8193) << 4 << false << qint64(8192) * 8193 * 4;
    QTest::newRow("one byte a pixel counts as 4") << qint64(8192) << qint64(8193) << 1 << false
                                                  << qint64(8192) * 8193 * 4;
    QTest::newRow("8 bytes a pixel") << qint64(8192) << qint64(4096) << 8 << true << (qint64(256) << 20);
    QTest::newRow("8 bytes, one line more") << qint64(8192) << qint64(4097) << 8 << false << qint64(8192) * 4097 * 8;
    QTest::newRow("16000 square") << qint64(16000) << qint64(16000) << 4 << false << qint64(16000) * 16000 * 4;
    QTest::newRow("2^28 pixels in one line") << qint64(1) << (qint64(1) << 28) << 1 << false << (qint64(1) << 30);
    QTest::newRow("2^31 - 1 wide") << qint64(0x7FFFFFFF) << qint64(1) << 3 << false << tooLarge;
    QTest::newRow("width 0") << qint64(0) << qint64(10) << 4 << false << qint64(-1);
    QTest::newRow("negative height") << qint64(10) << qint64(-1) << 4 << false << qint64(-1);
    QTest::newRow("one pixel") << qint64(1) << qint64(1) << 4 << true << qint64(4);
    // Claims whose bytes do not fit in 64 bits: refused, the product never formed.
    QTest::newRow("2000000000 square") << qint64(2000000000) << qint64(2000000000) << 4 << false << tooLarge;
    QTest::newRow("2^31 - 1 square at 8 bytes") << qint64(0x7FFFFFFF) << qint64(0x7FFFFFFF) << 8 << false
                                                << tooLarge;
    QTest::newRow("2^40 by 2^30") << (qint64(1) << 40) << (qint64(1) << 30) << 4 << false << tooLarge;
    QTest::newRow("2^28 + 2^14 pixels") << (qint64(1) << 14) << (qint64(1) << 14) + 1 << 1 << false << tooLarge;
}

void TestPictureBounds::bounds()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(int, bytesPerPixel);
    QFETCH(bool, fits);
    QFETCH(qint64, bytes);
    QCOMPARE(PictureBounds::fits(width, height, bytesPerPixel), fits);
    QCOMPARE(qint64(PictureBounds::decodedBytes(width, height, bytesPerPixel)), bytes);
}

void TestPictureBounds::headers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("header");
    QTest::addColumn<qint64>("claimed");
    const int fits = int(PictureBounds::Header::Fits);
    const int tooLarge = int(PictureBounds::Header::TooLarge);
    const int unreadable = int(PictureBounds::Header::Unreadable);
    QTest::newRow("JPEG 8192 square") << HostilePictures::jpegClaiming(8192, 8192) << fits << qint64(8192) * 8192 * 4;
    QTest::newRow("JPEG 8192x8193") << HostilePictures::jpegClaiming(8192, 8193) << tooLarge
                                    << qint64(8192) * 8193 * 4;
    QTest::newRow("JPEG 16000 square") << HostilePictures::jpegClaiming(16000, 16000) << tooLarge
                                       << qint64(16000) * 16000 * 4;
    QTest::newRow("PNG 8192 square") << HostilePictures::pngClaiming(8192, 8192) << fits << qint64(8192) * 8192 * 4;
    QTest::newRow("PNG 16000 square") << HostilePictures::pngClaiming(16000, 16000) << tooLarge
                                      << qint64(16000) * 16000 * 4;
    // Qt's reader refuses this header itself: no size, so not decoded either
    QTest::newRow("BMP 2^31-1 wide") << HostilePictures::wideBmp() << unreadable << qint64(0);
    // 80 bytes of SVG claiming 2000000000 square: its bytes do not fit in 64 bits
    QTest::newRow("SVG 2000000000 square") << svgClaiming(2000000000) << tooLarge << qint64(PictureBounds::kTooLarge);
    QTest::newRow("not a picture") << QByteArray("hello") << unreadable << qint64(0);
    QTest::newRow("empty") << QByteArray() << unreadable << qint64(0);
    // Its reader gives the height as stored, negative; the decoder makes 6 lines.
    QTest::newRow("BMP of 8 x 6 stored from the top")
        << UnusualPictures::topDownBmp(filled(8, 6)) << fits << qint64(8 * 6 * 4);
}

void TestPictureBounds::headers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, header);
    QFETCH(qint64, claimed);
    int64_t bytesClaimed = -1;
    QCOMPARE(int(bufferHeader(bytes, &bytesClaimed)), header);
    QCOMPARE(qint64(bytesClaimed), claimed);
}

void TestPictureBounds::files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("header");
    QTest::addColumn<qint64>("claimed");
    const int fits = int(PictureBounds::Header::Fits);
    const int tooLarge = int(PictureBounds::Header::TooLarge);
    const int unreadable = int(PictureBounds::Header::Unreadable);
    QTest::newRow("JPEG 8192 square") << HostilePictures::jpegClaiming(8192, 8192) << true << fits
                                      << qint64(8192) * 8192 * 4;
    QTest::newRow("PNG 16000 square") << HostilePictures::pngClaiming(16000, 16000) << true << tooLarge
                                      << qint64(16000) * 16000 * 4;
    QTest::newRow("not a picture") << QByteArray("hello") << true << unreadable << qint64(0);
    QTest::newRow("no such file") << QByteArray() << false << unreadable << qint64(0);
}

// A picture file is looked at as its bytes are; a file that is not there is unreadable.
void TestPictureBounds::files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(int, header);
    QFETCH(qint64, claimed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture"));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    int64_t bytesClaimed = -1;
    QCOMPARE(int(PictureBounds::checkFile(path, &bytesClaimed)), header);
    QCOMPARE(qint64(bytesClaimed), claimed);
    QCOMPARE(int(PictureBounds::checkFile(path)), header);
}

void TestPictureBounds::pictureInsideAWrapperWasBoundedByTheWrappersHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("header");
    QTest::addColumn<qint64>("claimed");
    QTest::addColumn<QSize>("size");
    const int fits = int(PictureBounds::Header::Fits);
    const int tooLarge = int(PictureBounds::Header::TooLarge);
    const int unreadable = int(PictureBounds::Header::Unreadable);
    const QByteArray huge = pngHeaderClaiming(16000, 16000);
    const qint64 hugeBytes = qint64(16000) * 16000 * 4;
    // The directory says 16 x 16 (or 256 x 256); the decoder allocates what the PNG says.
    QTest::newRow("ICO listing 16 square, holding a PNG of 16000 square")
        << iconHolding({huge}) << tooLarge << hugeBytes << QSize(16000, 16000);
    QTest::newRow("ICO listing 256 square, holding a PNG of 16000 square")
        << iconHolding({huge}, 0) << tooLarge << hugeBytes << QSize(16000, 16000);
    QTest::newRow("CUR listing 16 square, holding a PNG of 16000 square")
        << iconHolding({huge}, 16, 2) << tooLarge << hugeBytes << QSize(16000, 16000);
    QTest::newRow("ICO whose second entry holds a PNG of 16000 square")
        << iconHolding({pngHeaderClaiming(16, 16), huge}) << tooLarge << hugeBytes << QSize(16000, 16000);
    QTest::newRow("ICO holding a bitmap of 16000 square")
        << iconHolding({WrappedPictures::iconBitmapHeaderClaiming(16000, 16000)}) << tooLarge << hugeBytes
        << QSize(16000, 16000);
    // 8 bytes a pixel from a PNG of 16 bits a sample: over the limit where 8 bits are not
    QTest::newRow("ICO holding a PNG of 8192 square, 16 bits")
        << iconHolding({pngHeaderClaiming(8192, 8192, 16)}) << tooLarge << qint64(8192) * 8192 * 8 << QSize(8192, 8192);
    QTest::newRow("ICO holding a PNG of 8192 square, 8 bits")
        << iconHolding({pngHeaderClaiming(8192, 8192)}) << fits << qint64(8192) * 8192 * 4 << QSize(8192, 8192);
    QTest::newRow("ICO listing 16 square, holding a PNG of 48 square")
        << iconHolding({pngHeaderClaiming(48, 48)}) << fits << qint64(48 * 48 * 4) << QSize(48, 48);
    QTest::newRow("ICO listing 256 square, holding a PNG of 16 square")
        << iconHolding({pngHeaderClaiming(16, 16)}, 0) << fits << qint64(256 * 256 * 4) << QSize(256, 256);
    QTest::newRow("ICO of 5 x 4 written by Qt") << saved(filled(5, 4), "ICO") << fits << qint64(5 * 4 * 4)
                                                << QSize(5, 4);
    // An entry whose header can not be read: nothing bounds what its decoder allocates.
    QTest::newRow("ICO whose entry reaches past the end")
        << iconHolding({huge}).chopped(1) << unreadable << qint64(0) << QSize();
    QTest::newRow("ICO whose entry is neither PNG nor bitmap")
        << iconHolding({QByteArray(64, 'x')}) << unreadable << qint64(0) << QSize();
    QByteArray farOffset = iconHolding({huge});
    farOffset[6 + 12] = char(0xFF); // the offset's low byte: 255 + 0x16 bytes, past the end
    QTest::newRow("ICO whose entry's offset is past the end") << farOffset << unreadable << qint64(0) << QSize();
    QByteArray hugeLength = iconHolding({huge});
    hugeLength[6 + 11] = char(0xFF); // the entry's length: beyond 4 GB
    QTest::newRow("ICO whose entry's length is beyond the file") << hugeLength << unreadable << qint64(0) << QSize();
    // A compressed SVG is inflated whole before its size is known.
    QTest::newRow("compressed SVG of 16 square") << WrappedPictures::svgzOf(16, 4096) << unreadable << qint64(0)
                                                 << QSize();
    // A GIF's extensions are walked block by block, past many of the reads' chunks.
    const QByteArray commented = WrappedPictures::gifOfScreen(16000, 16000, 1, 1, 0, 0, QByteArray(20000, 'c'));
    QTest::newRow("GIF, screen 16000 square, a comment of 20000 bytes before its image 1 x 1")
        << commented << tooLarge << hugeBytes << QSize(16000, 16000);
    QTest::newRow("the same, cut inside its comment") << commented.left(12000) << unreadable << qint64(0) << QSize();
}

// An icon's directory lists each picture at most 256 x 256, and Qt's reader gives that as
// the picture's size; but the decoder allocates what the entry's own header claims, so a
// 281 KB icon holding a PNG of 16000 x 16000 was decoded at a gigabyte. A compressed SVG
// was inflated whole to read its size. Now the header of what is decoded counts.
void TestPictureBounds::pictureInsideAWrapperWasBoundedByTheWrappersHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, header);
    QFETCH(qint64, claimed);
    QFETCH(QSize, size);
    QVERIFY(!bytes.isEmpty());
    int64_t bytesClaimed = -1;
    QSize sizeClaimed(-2, -2);
    QCOMPARE(int(bufferHeader(bytes, &bytesClaimed, &sizeClaimed)), header);
    QCOMPARE(qint64(bytesClaimed), claimed);
    QCOMPARE(sizeClaimed, size);
    // The same from a file, read by name as board-sim reads it.
    QTemporaryDir dir;
    const QString path = written(dir, QStringLiteral("picture"), bytes);
    QVERIFY(!path.isEmpty());
    QImageReader byName(path);
    QCOMPARE(int(PictureBounds::checkHeader(byName, &bytesClaimed, &sizeClaimed)), header);
    QCOMPARE(qint64(bytesClaimed), claimed);
    QCOMPARE(int(PictureBounds::checkFile(path)), header);
}

void TestPictureBounds::pictureWasBoundedByAHeaderItsDecoderDoesNotUse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name"); // as board-sim opens it: the reader tries its suffix first
    QTest::addColumn<int>("header");
    QTest::addColumn<qint64>("claimed");
    QTest::addColumn<QSize>("size");
    const int fits = int(PictureBounds::Header::Fits);
    const int tooLarge = int(PictureBounds::Header::TooLarge);
    using WrappedPictures::gifOfScreen;
    // Qt's reader gives the image's size when the screen is more than ten times larger,
    // its decoder the screen's.
    QTest::newRow("GIF of 35 bytes, screen 16000 square, image 1 x 1")
        << gifOfScreen(16000, 16000) << "screen.gif" << tooLarge << qint64(16000) * 16000 * 4 << QSize(16000, 16000);
    QTest::newRow("GIF, screen 2100 x 10, image 1 x 1") << gifOfScreen(2100, 10) << "wide.gif" << fits
                                                        << qint64(2100 * 10 * 4) << QSize(2100, 10);
    QTest::newRow("GIF, screen 16000 square, a comment before its image 1 x 1")
        << gifOfScreen(16000, 16000, 1, 1, 0, 0, QByteArray(600, 'c')) << "commented.gif" << tooLarge
        << qint64(16000) * 16000 * 4 << QSize(16000, 16000);
    // The icon reader refuses the directory; the XBM reader decodes the text after it.
    const QByteArray xbm = WrappedPictures::xbmBehindAnIconDirectory(20000);
    QTest::newRow("XBM of 20000 square behind an icon directory listing 16 x 16")
        << xbm << "scene.xbm" << tooLarge << qint64(PictureBounds::kTooLarge) << QSize(20000, 20000);
    QTest::newRow("the same named .ico") << xbm << "scene.ico" << tooLarge << qint64(PictureBounds::kTooLarge)
                                         << QSize(20000, 20000);
    // A screen of 0 x 0: the decoder makes the first image's reach.
    QTest::newRow("GIF, screen 0 x 0, image 6 x 5 at 0, 0")
        << gifOfScreen(0, 0, 6, 5) << "unscreened.gif" << fits << qint64(6 * 5 * 4) << QSize(6, 5);
    QTest::newRow("GIF, screen 0 x 0, image 16000 square")
        << gifOfScreen(0, 0, 16000, 16000) << "unscreened.gif" << tooLarge << qint64(16000) * 16000 * 4
        << QSize(16000, 16000);
}

// A GIF was bounded by the size its reader gives, the first image's, while its decoder
// allocates the logical screen: 35 bytes were decoded at 16000 x 16000. An icon
// directory in front of an XBM's text was taken for an icon of 16 x 16, whatever the
// reader decodes: the XBM of 20000 x 20000. The header counted is that of what the
// reader's chosen format decodes.
void TestPictureBounds::pictureWasBoundedByAHeaderItsDecoderDoesNotUse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(int, header);
    QFETCH(qint64, claimed);
    QFETCH(QSize, size);
    QVERIFY(bytes.size() < 1024);
    int64_t bytesClaimed = -1;
    QSize sizeClaimed(-2, -2);
    QCOMPARE(int(bufferHeader(bytes, &bytesClaimed, &sizeClaimed)), header);
    QCOMPARE(qint64(bytesClaimed), claimed);
    QCOMPARE(sizeClaimed, size);
    QTemporaryDir dir;
    const QString path = written(dir, name, bytes);
    QVERIFY(!path.isEmpty());
    QImageReader byName(path);
    bytesClaimed = -1;
    sizeClaimed = QSize(-2, -2);
    QCOMPARE(int(PictureBounds::checkHeader(byName, &bytesClaimed, &sizeClaimed)), header);
    QCOMPARE(qint64(bytesClaimed), claimed);
    QCOMPARE(sizeClaimed, size);
    QCOMPARE(int(PictureBounds::checkFile(path)), header);
    // A picture that fits decodes at the size the check gave.
    if (header == int(PictureBounds::Header::Fits)) {
        const QImage image = byName.read();
        QCOMPARE(image.size(), size);
    }
}

void TestPictureBounds::checkedPictureStillDecodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("PNG") << saved(filled(7, 3), "PNG") << QSize(7, 3);
    QTest::newRow("ICO written by Qt") << saved(filled(5, 4), "ICO") << QSize(5, 4);
    QTest::newRow("ICO listing 16 square, holding a PNG of 48 square")
        << iconHolding({saved(filled(48, 48), "PNG")}) << QSize(48, 48);
    QTest::newRow("ICO of two pictures") << iconHolding({saved(filled(16, 16), "PNG"), saved(filled(32, 32), "PNG")})
                                         << QSize(16, 16);
    QTest::newRow("GIF, screen 6 x 5, image 1 x 1 at its middle")
        << WrappedPictures::gifOfScreen(6, 5, 1, 1, 3, 2) << QSize(6, 5);
}

// The look at the header leaves the reader as it found it: the picture decodes after it.
void TestPictureBounds::checkedPictureStillDecodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, decoded);
    QVERIFY(!bytes.isEmpty());
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer);
    QCOMPARE(int(PictureBounds::checkHeader(reader)), int(PictureBounds::Header::Fits));
    const QImage image = reader.read();
    QCOMPARE(image.size(), decoded);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).rgba(), QColor(30, 60, 90).rgba());
}

void TestPictureBounds::jpegScansWereDecodedWithoutBound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("header");
    QTest::addColumn<QSize>("size");
    const int fits = int(PictureBounds::Header::Fits);
    const int tooManyScans = int(PictureBounds::Header::TooManyScans);
    using UnusualPictures::progressiveJpeg;
    const int most = int(PictureBounds::kMaxJpegScans);
    QTest::newRow("progressive JPEG of 8 x 8, its encoder's scans") << progressiveJpeg(10) << fits << QSize(8, 8);
    QTest::newRow("of 8 x 8, the most scans") << progressiveJpeg(most) << fits << QSize(8, 8);
    QTest::newRow("of 8 x 8, one scan more") << progressiveJpeg(most + 1) << tooManyScans << QSize(8, 8);
    QTest::newRow("of 40 x 24, one scan more") << progressiveJpeg(most + 1, 40, 24) << tooManyScans << QSize(40, 24);
    // In coded data, FF 00 is a stuffed FF, FF D0 to FF D7 a restart marker, and FF before
    // either a fill byte: none ends the scan, none is a segment with a length.
    const QByteArray noisy("\xFF\x00\x12\xFF\xD3\x12\x34\xFF\xFF\x00\xFF\xFF\xD7\x01\x40", 15);
    QTest::newRow("of 8 x 8, one scan more, stuffed bytes and restart markers in each repeat")
        << progressiveJpeg(most + 1, 8, 8, noisy) << tooManyScans << QSize(8, 8);
    const QByteArray past = progressiveJpeg(most + 1);
    QTest::newRow("of 8 x 8, one scan more, without its end marker") << past.chopped(2) << tooManyScans << QSize(8, 8);
    // Its decoder makes the frame header's size: each scan is a pass over 8192 x 8192.
    QTest::newRow("claiming 8192 square, of 20000 scans")
        << UnusualPictures::withJpegSize(progressiveJpeg(20000), 8192, 8192) << tooManyScans << QSize(8192, 8192);
    QTest::newRow("claiming 8192 square, of the most scans")
        << UnusualPictures::withJpegSize(progressiveJpeg(most), 8192, 8192) << fits << QSize(8192, 8192);
}

// A progressive JPEG's decoder goes over the whole picture once for every scan: 1 MB of
// one small scan repeated 20000 times in a picture of 8192 x 8192 was decoded for 37 s,
// and could not be stopped. The scans are counted where the header is read, and more
// than a JPEG may have are refused before anything is decoded.
void TestPictureBounds::jpegScansWereDecodedWithoutBound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, header);
    QFETCH(QSize, size);
    QVERIFY(!bytes.isEmpty());
    int64_t bytesClaimed = -1;
    QSize sizeClaimed(-2, -2);
    QCOMPARE(int(bufferHeader(bytes, &bytesClaimed, &sizeClaimed)), header);
    QCOMPARE(qint64(bytesClaimed), qint64(size.width()) * size.height() * 4);
    QCOMPARE(sizeClaimed, size);
    // The same from a file, read by name as board-sim reads it.
    QTemporaryDir dir;
    const QString path = written(dir, QStringLiteral("scans.jpg"), bytes);
    QVERIFY(!path.isEmpty());
    QImageReader byName(path);
    QCOMPARE(int(PictureBounds::checkHeader(byName)), header);
    QCOMPARE(int(PictureBounds::checkFile(path)), header);
    // A small picture that fits decodes from where the look left the reader.
    if (header == int(PictureBounds::Header::Fits) && size.width() < 100)
        QCOMPARE(byName.read().size(), size);
}

QTEST_GUILESS_MAIN(TestPictureBounds)
#include "tst_picturebounds.moc"
