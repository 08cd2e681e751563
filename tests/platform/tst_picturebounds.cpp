// The limits on decoded pictures that the image viewer and the calibration pages share:
// the bounds at their edges, and headers read without decoding.
#include "HostilePictures.h"
#include "PictureBounds.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
}

void TestPictureBounds::headers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, header);
    QFETCH(qint64, claimed);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer);
    int64_t bytesClaimed = -1;
    QCOMPARE(int(PictureBounds::checkHeader(reader, &bytesClaimed)), header);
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

QTEST_GUILESS_MAIN(TestPictureBounds)
#include "tst_picturebounds.moc"
