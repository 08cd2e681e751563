// Pictures read and saved through OpenCV's codecs: hostile headers give an empty
// picture instead of an exception, and a failed save keeps the old file.
#include "FileSizeLimit.h"
#include "HostilePictures.h"
#include "ImageFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>

#include <vector>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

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
    void savedPictureGetsTheUmaskMode();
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
    QTest::newRow("JPEG one line beyond the viewer's bound")
        << "beyond.jpg" << HostilePictures::jpegClaiming(8192, 8193) << int(cv::IMREAD_UNCHANGED);
    QTest::newRow("PNG claiming 16000x16000") << "claims.png" << HostilePictures::pngClaiming(16000, 16000)
                                              << int(cv::IMREAD_UNCHANGED);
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
    QVERIFY(ImageFiles::read(dir.filePath(name), flags).empty());
    QVERIFY(ImageFiles::read(dir.filePath("missing.png"), flags).empty());
}

void TestImageFiles::readsWhatItWrote_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "a.png";
    QTest::newRow("bmp") << "b.bmp";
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
    QVERIFY(ImageFiles::write(dir.filePath(name), picture, &error));
    const cv::Mat back = ImageFiles::read(dir.filePath(name), cv::IMREAD_UNCHANGED);
    QCOMPARE(back.type(), CV_8UC3);
    QCOMPARE(cv::norm(back, picture, cv::NORM_INF), 0.0);
}

void TestImageFiles::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<int>("limit");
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
    cv::randu(picture, 0, 256); // does not compress below the limit
    bool written = true;
    QString error;
    {
        FileSizeLimit full{rlim_t(limit)};
        QVERIFY(full.isSet());
        written = ImageFiles::write(path, picture, &error);
    }
    QVERIFY(!written);
    QVERIFY2(error.startsWith("Can not write file: " + path), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("old picture"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"D65_100_lsc_result.png"});
}

void TestImageFiles::unencodablePictureIsNotSaved()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!ImageFiles::write(dir.filePath("a.png"), cv::Mat(), &error));
    QVERIFY(!ImageFiles::write(dir.filePath("a.nothing"), cv::Mat(2, 2, CV_8UC3), &error));
    QVERIFY(!ImageFiles::write(dir.filePath("noext"), cv::Mat(2, 2, CV_8UC3), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestImageFiles::savedPictureGetsTheUmaskMode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    {
        ScopedUmask scoped(022);
        QVERIFY(ImageFiles::write(path, cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))));
    }
    QCOMPARE(QString::number(fileMode(QFile::encodeName(path).constData()), 8), QStringLiteral("644"));
}

QTEST_GUILESS_MAIN(TestImageFiles)
#include "tst_imagefiles.moc"
