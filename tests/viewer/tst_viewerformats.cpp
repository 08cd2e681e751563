// Image objects and file formats: the factory, the tagged container, packed raws,
// headerless Bayer and YUV, decoded pictures, rendering and histograms.
#include "FileClaim.h"
#include "PackedLines.h"
#include "PlaneLayout.h"
#include "RawFiles.h"
#include "RawParse.h"
#include "ZVRawParse.h"
#include "imageObject.h"
#include "jpgParse.h"
#include "renderImage.h"
#include "unknownObject.h"
#include "UnusualPictures.h"
#include "WrappedPictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace RawFiles;

namespace {

// initTestCase fails if any of these is missing, so the other cases may assume loadRgb finds them.
const char *const kPictures[] = {"fruits.jpg", "baboon.jpg", "chicky_512.png"};

// The OpenCV code for a Bayer index, as the viewer's demosaic names it.
int bayerCode(int index)
{
    // Index 0, which bayerName calls BGGR, pairs with COLOR_BayerRG2RGB: the table follows
    // OpenCV's names for the patterns, not the viewer's. The index must be 0 to 3, since nothing
    // here checks it.
    static const int codes[] = {cv::COLOR_BayerRG2RGB, cv::COLOR_BayerGR2RGB, cv::COLOR_BayerGB2RGB,
                                cv::COLOR_BayerBG2RGB};
    return codes[index];
}

// Each int is cut to its low byte, so 0xFF goes in as a single byte.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Gives an empty matrix when OpenCV can not read the file; otherwise it swaps OpenCV's BGR order
// to RGB, the order the viewer renders in.
cv::Mat loadRgb(const char *name)
{
    const QString path = QStringLiteral(TONVIX_DATA "/opencv/") + QLatin1String(name);
    cv::Mat bgr = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
    if (bgr.empty())
        return {};
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// A QImage's pixels as a matrix (shares nothing; copies the rows).
cv::Mat matOf(const QImage &image)
{
    // Any format other than RGB888 is read as one byte per pixel. The row step comes from
    // bytesPerLine, so the padding at the end of each QImage row is left out of the copy.
    const int type = image.format() == QImage::Format_RGB888 ? CV_8UC3 : CV_8UC1;
    cv::Mat view(image.height(), image.width(), type, const_cast<uchar *>(image.constBits()),
                 size_t(image.bytesPerLine()));
    return view.clone();
}

bool sameMat(const cv::Mat &a, const cv::Mat &b)
{
    // The size and type are compared first because cv::norm needs them to match; a NORM_INF of
    // zero then means no element differs.
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    return cv::norm(a, b, cv::NORM_INF) == 0;
}

// Loads bytes through the factory from a file in dir.
std::unique_ptr<imageObject> open(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    // Gives null when the file can not be written or the factory refuses it; the caller owns the
    // object it gets.
    const QString path = dir.filePath(name);
    if (!writeFile(path, content))
        return nullptr;
    return std::unique_ptr<imageObject>(imageObjectFactory(path));
}

Header headerFor(int width, int height, int depth, int lineLength, int bayer = 0, int hdr = 1)
{
    Header h;
    h.width = width;
    h.height = height;
    h.bitDepth = depth;
    h.lineLength = lineLength;
    // Bits per line rounded up to whole bytes, for example 1920 × 10 = 19200 bits, which gives
    // 2400 bytes. lineLength is passed separately and may be larger, which pads the line.
    h.validBytes = (width * depth + 7) / 8;
    h.bayer = bayer;
    h.hdrMode = hdr;
    return h;
}

// A small linear container: width × height random 10-bit samples.
QByteArray smallContainer(int width = 8, int height = 4, int depth = 10, int bayer = 0)
{
    cv::Mat samples(height, width, CV_16UC1);
    cv::randu(samples, 0, 1 << depth);
    // Four padding bytes after each line's packed groups; the frame goes into record 0xFF02, the
    // normal frame that mask 1 selects.
    const int line = groupBytes(width, depth) + 4;
    return container(headerFor(width, height, depth, line, bayer), {{0xFF02, samples}});
}

// An RGB picture in a JPEG file's bytes.
QByteArray encodedPicture(const QImage &image, const char *format)
{
    // Written with Qt's writer for the format at its default quality; if no writer handles the
    // format, the array comes back empty.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// CRC-32 of PNG chunks (polynomial 0xEDB88320).
quint32 crc32(const QByteArray &data)
{
    // The register starts at all ones and is inverted at the end; each byte is folded in low bit
    // first, with eight shifts per byte.
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void putBigEndian32(QByteArray &bytes, int at, quint32 value)
{
    // Most significant byte first, into bytes at..at+3, which must already exist.
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char(value >> (24 - 8 * k));
}

// A small picture's file with the size in its header replaced by width × height; the
// pixel data stays that of the small picture.
QByteArray pictureClaiming(const char *format, int width, int height)
{
    QImage small(16, 16, QImage::Format_RGB888);
    small.fill(Qt::gray);
    QByteArray bytes = encodedPicture(small, format);
    if (qstrcmp(format, "PNG") == 0) {
        // IHDR: length at 8, type at 12, width at 16, height at 20, CRC at 29.
        putBigEndian32(bytes, 16, quint32(width));
        putBigEndian32(bytes, 20, quint32(height));
        // The CRC covers the chunk type and its 13 data bytes, 4 + 13 = 17 bytes from offset 12;
        // it is recomputed so that the chunk still checks out with its new size.
        putBigEndian32(bytes, 29, crc32(bytes.mid(12, 17)));
        return bytes;
    }
    // Any format other than PNG is treated as a JPEG.
    return UnusualPictures::withJpegSize(bytes, width, height);
}

QByteArray svgClaiming(int width, int height)
{
    // Only the width and height attributes are large; the shape drawn is 9 × 9.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"9\" height=\"9\"/></svg>")
        .arg(width)
        .arg(height)
        .toLatin1();
}

// Lets a test take RGB or gray away from a decoded picture.
class LimitedPicture : public jpgParse
{
public:
    // Reports only the types passed in as supported, which lets a case take types away from a
    // decoded picture while its pixels stay loaded.
    LimitedPicture(QVector<int> types) : jpgParse(QString()), mTypes(types) {}
    QVector<int> supportedTypes() const override { return mTypes; }
    QVector<int> mTypes;
};

} // namespace

class TestViewerFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void factoryChoosesTheClass_data();
    void factoryChoosesTheClass();
    void factoryRefusesWhatItCanNotRead();
    void pipeAtThePickedNameBlockedTheOpen_data();
    void pipeAtThePickedNameBlockedTheOpen();
    void hugePictureHeaderDecodedUnbounded_data();
    void hugePictureHeaderDecodedUnbounded();
    void jpegScansWereDecodedWithoutBound_data();
    void jpegScansWereDecodedWithoutBound();
    void topDownBitmapWasOpenedAsAHeaderlessFile();

    void containerRecords_data();
    void containerRecords();
    void twoHeadersTheSecondCounts();
    void shortHeaderReadsZeros();
    void frameMasksChooseRecords_data();
    void frameMasksChooseRecords();
    void blocksAndRegisterData();
    void bayerByteIsHonoured();
    void payloadPastTheEndFails();

    void unpackKnownBytes();
    void unpackFullHdFrame_data();
    void unpackFullHdFrame();
    void unpackEqualsPerBitOracle_data();
    void unpackEqualsPerBitOracle();
    void unpackRefusesLinesThatDoNotFit_data();
    void unpackRefusesLinesThatDoNotFit();
    void rawHistogramBins();

    void packedRawSizes_data();
    void packedRawSizes();
    void packedRawHeaderIsChecked();
    void wordSamples_data();
    void wordSamples();
    void lineGeometry_data();
    void lineGeometry();
    void wordFrameNeedsExactSize();
    void yuvNv12();
    void yuvNv21MatchesOpenCv();
    void yuvNv16MatchesBt601();
    void yuvSizesAreChecked_data();
    void yuvSizesAreChecked();

    void decodedPictureSizesAndGray();
    void decodedFormatsKeepTheirColours_data();
    void decodedFormatsKeepTheirColours();
    void histogramCodes_data();
    void histogramCodes();
    void oddWidthsRenderAndGetHistograms();
    void linearContainerFramesAndTypes();

    void realPicturesDecode();
    void realPicturesAsContainers_data();
    void realPicturesAsContainers();
    void realPicturesAsPackedRaws();
    void hdrContainerThreeExposures();
    void wideOddRawRenders();
    void headerlessBayerRenders_data();
    void headerlessBayerRenders();

    void truncatedContainersDoNotCrash();
    void randomMutationsDoNotCrash();

private:
    QTemporaryDir mDir;
};

void TestViewerFormats::initTestCase()
{
    // Every picture that later cases load is checked here, so a failure elsewhere does not come
    // from missing data.
    QVERIFY(mDir.isValid());
    for (const char *name : kPictures)
        QVERIFY2(!loadRgb(name).empty(), qPrintable(QStringLiteral("missing test picture %1 under " TONVIX_DATA "/opencv")
                                                         .arg(QLatin1String(name))));
}

void TestViewerFormats::factoryChoosesTheClass_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind");    // the object the factory makes
    QTest::addColumn<int>("claimed"); // the kind the compare's look claims before the load
    QTest::addColumn<QString>("name"); // the file's name: its extension does not choose

    const QString bin = QStringLiteral("choose.bin");
    // A packed raw is told by its first two bytes, 80 80, and a length of at least 21; the 20-byte
    // row shows that one byte less falls back to headerless.
    QByteArray packed21 = bytes({0x80, 0x80});
    packed21.append(QByteArray(19, '\0'));
    QTest::newRow("21 bytes 80 80 packed raw") << packed21 << int(kKindPackedRaw) << int(kKindPackedRaw) << bin;
    QTest::newRow("20 bytes 80 80 headerless") << packed21.left(20) << int(kKindHeaderless) << int(kKindHeaderless)
                                               << bin;
    // The start tag 00 FF followed at once by the end tag FF 00 is the smallest container.
    QTest::newRow("start and end tags") << bytes({0x00, 0xFF, 0xFF, 0x00}) << int(kKindRawContainer)
                                        << int(kKindRawContainer) << bin;
    QTest::newRow("other bytes headerless") << QByteArray(100, '\x11') << int(kKindHeaderless) << int(kKindHeaderless)
                                            << bin;
    QImage picture(5, 3, QImage::Format_RGB888);
    picture.fill(Qt::red);
    const QByteArray png = encodedPicture(picture, "PNG");
    const QByteArray jpeg = encodedPicture(picture, "JPG");
    QTest::newRow("png") << png << int(kKindDecoded) << int(kKindDecoded) << bin;
    QTest::newRow("jpeg") << jpeg << int(kKindDecoded) << int(kKindDecoded) << bin;
    // the header claims a 5 x 3 picture, the pixels are cut: the look can not tell
    QTest::newRow("png cut in its pixels") << png.left(png.size() - 16) << int(kKindHeaderless) << int(kKindDecoded)
                                           << bin;
    QTest::newRow("png named .jpg") << png << int(kKindDecoded) << int(kKindDecoded) << QStringLiteral("choose.jpg");
    QTest::newRow("jpeg named .png") << jpeg << int(kKindDecoded) << int(kKindDecoded) << QStringLiteral("choose.png");
    QTest::newRow("packed raw named .jpg") << packed21 << int(kKindPackedRaw) << int(kKindPackedRaw)
                                           << QStringLiteral("choose.jpg");
}

// The factory and the compare's claim choose the format through one look at the file's
// bytes: they agree on every file but a picture that fails to decode, which the claim can
// not tell from a whole one.
void TestViewerFormats::factoryChoosesTheClass()
{
    QFETCH(QByteArray, content);
    QFETCH(int, kind);
    QFETCH(int, claimed);
    QFETCH(QString, name);
    auto object = open(mDir, name, content);
    QVERIFY(object);
    QCOMPARE(object->kind(), kind);
    QCOMPARE(object->fileName(), mDir.filePath(name));
    QCOMPARE(claimFile(mDir.filePath(name)).kind, claimed);
    // A decoded picture's length is its tight RGB bytes, 5 × 3 × 3 = 45, not the file size; every
    // other kind keeps the file's bytes, so its length equals content.size().
    if (kind == kKindDecoded) {
        QCOMPARE(object->width(), 5);
        QCOMPARE(object->height(), 3);
        QCOMPARE(object->length(), 5 * 3 * 3);
    } else {
        QCOMPARE(object->length(), content.size());
    }
}

void TestViewerFormats::factoryRefusesWhatItCanNotRead()
{
    // An empty path, a missing file and an empty file all give null.
    QVERIFY(!imageObjectFactory(QString()));
    QVERIFY(!imageObjectFactory(mDir.filePath(QStringLiteral("no-such-file"))));
    QVERIFY(!open(mDir, QStringLiteral("empty.bin"), QByteArray()));
    // One byte above the limit, as a sparse file.
    const QString big = mDir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize extends the file without writing its bytes, so the case stays quick while the
        // factory still sees the full size.
        QVERIFY(f.resize(33554432));
    }
    QVERIFY(!imageObjectFactory(big));
    // A container without end tag.
    Container noEnd;
    noEnd.start().record(0xFF01, headerBlock(headerFor(4, 2, 10, 5)));
    // Without end() the container lacks its end tag, which is refused even though it holds a valid
    // header record.
    QVERIFY(!open(mDir, QStringLiteral("noend.bin"), noEnd.bytes));
}

void TestViewerFormats::pipeAtThePickedNameBlockedTheOpen_data()
{
    QTest::addColumn<bool>("factory");
    // The same pipe is tried through the factory and through claimFile.
    QTest::newRow("opened") << true;
    QTest::newRow("claimed") << false;
}

// A pipe picked in the open dialog has no writer: opening it for reading waited for one
// for ever on a worker, and the viewer's close waited for that worker. It is refused at
// once, as a file that is not a picture.
void TestViewerFormats::pipeAtThePickedNameBlockedTheOpen()
{
    QFETCH(bool, factory);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray pipe = QFile::encodeName(dir.filePath("x.png"));
    // A named pipe under a picture's name, with no writer ever opened on it.
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    const QString path = dir.filePath("x.png");
    // Runs on its own thread so that the test thread can stop waiting instead of hanging with the
    // open.
    auto opening = std::async(std::launch::async, [&] {
        if (factory)
            return std::unique_ptr<imageObject>(imageObjectFactory(path)) == nullptr;
        // claimFile reports a refusal as a negative kind.
        return claimFile(path).kind < 0;
    });
    if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // The open waits for a writer: one that comes and goes ends its wait.
        const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        opening.wait();
        QFAIL("the open waited for a writer of the pipe");
    }
    QVERIFY(opening.get());
}

void TestViewerFormats::hugePictureHeaderDecodedUnbounded_data()
{
    // Each file is tiny while its header claims a huge size. The format column names the Qt image
    // plug-in a row needs, so a row whose plug-in is missing is skipped, not failed.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("format");

    // Over the decoded-bytes limit (67 million pixels, 4 bytes each), under the pixel limit.
    QTest::newRow("jpeg 8200 x 8200") << pictureClaiming("JPG", 8200, 8200) << QByteArray("jpeg");
    QTest::newRow("jpeg 16000 x 16000") << pictureClaiming("JPG", 16000, 16000) << QByteArray("jpeg");
    // Over the pixel limit.
    QTest::newRow("jpeg 65500 x 65500") << pictureClaiming("JPG", 65500, 65500) << QByteArray("jpeg");
    QTest::newRow("png 8200 x 8200") << pictureClaiming("PNG", 8200, 8200) << QByteArray("png");
    QTest::newRow("png 65500 x 65500") << pictureClaiming("PNG", 65500, 65500) << QByteArray("png");
    QTest::newRow("svg 9000 x 9000") << svgClaiming(9000, 9000) << QByteArray("svg");
    QTest::newRow("svg 100000 x 100000") << svgClaiming(100000, 100000) << QByteArray("svg");
    // An icon whose directory lists 16 x 16, holding a PNG whose own header claims more.
    const QByteArray png = WrappedPictures::pngHeaderClaiming(16000, 16000);
    QTest::newRow("ico listing 16 x 16, holding a png of 16000 x 16000")
        << WrappedPictures::iconHolding({png}) << QByteArray("ico");
    QTest::newRow("cur listing 16 x 16, holding a png of 16000 x 16000")
        << WrappedPictures::iconHolding({png}, 16, 2) << QByteArray("cur");
    // 35 bytes: the reader gives the image's 1 x 1, the decoder allocates the screen.
    QTest::newRow("gif of a 16000 x 16000 screen, its image 1 x 1")
        << WrappedPictures::gifOfScreen(16000, 16000) << QByteArray("gif");
    // The first bytes are an icon directory listing 16 x 16; the XBM reader decodes the text.
    QTest::newRow("xbm of 20000 x 20000 behind an icon directory")
        << WrappedPictures::xbmBehindAnIconDirectory(20000) << QByteArray("xbm");
}

void TestViewerFormats::hugePictureHeaderDecodedUnbounded()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, format);
    if (!QImageReader::supportedImageFormats().contains(format))
        QSKIP("no image plug-in for this format here");
    QVERIFY(!content.isEmpty());
    // Under 1 KiB of file: any large allocation could come only from believing the header.
    QVERIFY(content.size() < 1024);
    const u8 *data = reinterpret_cast<const u8 *>(content.constData());
    // The header is read and the picture refused: nothing decoded.
    QImage image;
    // The check must stop at the header with TooLarge and leave the image null; isDecodableImage,
    // a direct load and the factory must refuse the same bytes, the direct load keeping width 0.
    QCOMPARE(int(jpgParse::decodePicture(data, content.size(), &image)), int(PictureCheck::TooLarge));
    QVERIFY(image.isNull());
    QVERIFY(!imageObject::isDecodableImage(data, content.size()));
    jpgParse direct(QString{});
    QVERIFY(!direct.loadFromMemory(data, content.size()));
    QCOMPARE(direct.width(), 0);
    // The factory gives null: the viewer's "file can not be recognized".
    QVERIFY(!open(mDir, QStringLiteral("huge.") + QString::fromLatin1(format), content));
}

void TestViewerFormats::jpegScansWereDecodedWithoutBound_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("decoded"); // else refused
    using UnusualPictures::progressiveJpeg;
    const int most = int(PictureBounds::kMaxJpegScans);
    // The bound is on the count of scans alone: an 8 × 8 picture with one scan over kMaxJpegScans
    // is refused, however little decoding it would cost.
    QTest::newRow("progressive JPEG of 8 x 8, the most scans") << progressiveJpeg(most) << true;
    QTest::newRow("of 8 x 8, one scan more") << progressiveJpeg(most + 1) << false;
    // Each scan is a pass of the decoder over 8192 x 8192: 37 s for the viewer.
    QTest::newRow("claiming 8192 x 8192, of 20000 scans")
        << UnusualPictures::withJpegSize(progressiveJpeg(20000), 8192, 8192) << false;
}

// A progressive JPEG of 8192 x 8192 whose smallest scan came 20000 times was decoded for
// 37 s on a worker that the viewer's close waited for. More scans than a JPEG may have
// are refused with the header, as a picture too large is: "file can not be recognized".
void TestViewerFormats::jpegScansWereDecodedWithoutBound()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, decoded);
    QVERIFY(!content.isEmpty());
    QImage image;
    QCOMPARE(int(jpgParse::decodePicture(reinterpret_cast<const u8 *>(content.constData()), content.size(), &image)),
             int(decoded ? PictureCheck::Decoded : PictureCheck::TooLarge));
    QCOMPARE(image.isNull(), !decoded);
    auto object = open(mDir, QStringLiteral("scans.jpg"), content);
    // A refused picture gives -1 from claimFile rather than the headerless kind, matching the null
    // from the factory.
    QCOMPARE(claimFile(mDir.filePath(QStringLiteral("scans.jpg"))).kind, decoded ? int(kKindDecoded) : -1);
    if (!decoded) {
        QVERIFY(!object);
        return;
    }
    QVERIFY(object);
    QCOMPARE(object->kind(), int(kKindDecoded));
    QCOMPARE(object->width(), 8);
}

// A bitmap stored from the top down gives a negative height in its header: the look took
// it for no picture, and the viewer opened it as a headerless file. It is the picture,
// its first stored line on top.
void TestViewerFormats::topDownBitmapWasOpenedAsAHeaderlessFile()
{
    QImage picture(5, 4, QImage::Format_RGB888);
    picture.fill(QColor(10, 20, 30));
    // Only the first row differs, and its blue rises with x, so a picture flipped upside down or
    // mirrored would fail the comparison below.
    for (int x = 0; x < 5; ++x)
        picture.setPixelColor(x, 0, QColor(200, 150, 100 + x));
    const QString name = QStringLiteral("top.bmp");
    auto object = open(mDir, name, UnusualPictures::topDownBmp(picture));
    QVERIFY(object);
    QCOMPARE(object->kind(), int(kKindDecoded));
    QCOMPARE(claimFile(mDir.filePath(name)).kind, int(kKindDecoded));
    QCOMPARE(object->width(), 5);
    QCOMPARE(object->height(), 4);
    QCOMPARE(object->length(), 5 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const QColor want = picture.pixelColor(x, y);
            // The buffer is tight RGB: 5 × 3 bytes a row with no padding.
            const u8 *got = object->buffer() + (y * 5 + x) * 3;
            QCOMPARE(QColor(got[0], got[1], got[2]), want);
        }
}

void TestViewerFormats::containerRecords_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QVector<int>>("present");

    QTest::newRow("start and end only") << bytes({0x00, 0xFF, 0xFF, 0x00}) << true << QVector<int>{};
    Container junk;
    // Junk between records is stepped over, including bytes 0C FF that look like a tag, and the
    // record after the junk is still found.
    junk.start().junk(bytes({0x12, 0x0C, 0xFF, 0x34})).record(0xFF06, QByteArray(62, '\x01')).junk(bytes({0x0C, 0xFF})).end();
    QTest::newRow("junk and 0C FF stepped over") << junk.bytes << true << QVector<int>{0xFF06};
    Container stray;
    // 05 FF, a 4-byte length of 3 and three bytes have the form of a record, so the parser takes
    // them as a 0xFF05 record of 3 bytes; containerRecords checks that size.
    stray.start().record(0xFF06, QByteArray(62, '\0')).junk(bytes({0x05, 0xFF, 3, 0, 0, 0, 9, 9, 9})).end();
    QTest::newRow("stray 05 FF taken as a frame") << stray.bytes << true << QVector<int>{0xFF06, 0xFF05};
    Container tagsInPayload;
    // Bytes spelling the start and end tags inside a payload are skipped along with it, by its
    // length, and are never read as tags.
    tagsInPayload.start().record(0xFF0B, bytes({0x00, 0xFF, 0xFF, 0x00, 0x01, 0xFF}) + QByteArray(90, 'x')).end();
    QTest::newRow("payload holding 00 FF and FF 00") << tagsInPayload.bytes << true << QVector<int>{0xFF0B};
    Container noStart;
    noStart.record(0xFF06, QByteArray(62, '\1')).end();
    QTest::newRow("no start tag") << noStart.bytes << false << QVector<int>{};
    Container onlyStart;
    onlyStart.start().record(0xFF06, QByteArray(62, '\0'));
    QTest::newRow("no end tag") << onlyStart.bytes << false << QVector<int>{};
    Container lengthCut;
    // 06 FF and then a single byte: the record's 4-byte length runs past the data.
    lengthCut.start().junk(bytes({0x06, 0xFF, 0x10}));
    QTest::newRow("length cut off") << lengthCut.bytes << false << QVector<int>{};
}

void TestViewerFormats::containerRecords()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, parses);
    QFETCH(QVector<int>, present);
    RawParse raw(QStringLiteral("x"));
    QCOMPARE(raw.loadFromMemory(reinterpret_cast<const u8 *>(content.constData()), content.size()), parses);
    if (!parses)
        return;
    // A tag from the header through the platform record has a block exactly when the row lists it.
    for (int tag = kTagHeader; tag <= kTagPlatform; ++tag)
        QCOMPARE(raw.getBlock(tag, nullptr, 0) >= 0, present.contains(tag));
    // No row has a header record, so no frame is offered.
    QVERIFY(!raw.hasHeader());
    QVERIFY(raw.supportedFrames().isEmpty());
    RawHeader header;
    // The header is filled with 0xAB first, so a field that getRawHeader left unwritten would show
    // instead of reading 0.
    std::memset(&header, 0xAB, sizeof header);
    QVERIFY(raw.getRawHeader(&header));
    QCOMPARE(header.width, u16(0));
    QCOMPARE(header.bitDepth, u8(0));
    QCOMPARE(raw.getRawFrame(1, nullptr, 0), -1);
    if (present.contains(0xFF05))
        QCOMPARE(raw.getBlock(0xFF05, nullptr, 0), 3);
}

void TestViewerFormats::twoHeadersTheSecondCounts()
{
    Container c;
    // When a container holds two header records, the values of the later one, 8 × 6, are the ones
    // used.
    c.start().record(0xFF01, headerBlock(headerFor(4, 2, 10, 5))).record(0xFF01, headerBlock(headerFor(8, 6, 12, 12))).end();
    RawParse raw(QStringLiteral("x"));
    QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(c.bytes.constData()), c.bytes.size()));
    QCOMPARE(raw.width(), 8);
    QCOMPARE(raw.height(), 6);
}

void TestViewerFormats::shortHeaderReadsZeros()
{
    Container c;
    // Only the first 72 bytes of the header record: width lies within them and is read, while
    // height, bit depth and line length lie past the cut and read as zero instead of failing the
    // load.
    c.start().record(0xFF01, headerBlock(headerFor(4, 2, 10, 5)).left(72)).end();
    RawParse raw(QStringLiteral("x"));
    QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(c.bytes.constData()), c.bytes.size()));
    QVERIFY(raw.hasHeader());
    QCOMPARE(raw.width(), 4);
    QCOMPARE(raw.height(), 0);
    RawHeader header;
    raw.getRawHeader(&header);
    QCOMPARE(header.bitDepth, u8(0));
    QCOMPARE(header.lineLength, u16(0));
    QCOMPARE(raw.getRawFrame(1, nullptr, 0), -1);
}

void TestViewerFormats::frameMasksChooseRecords_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("tag");
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("1 normal") << 1 << 0xFF02;
    QTest::newRow("2 short") << 2 << 0xFF03;
    QTest::newRow("4 mid") << 4 << 0xFF04;
    QTest::newRow("8 long") << 8 << 0xFF05;
    // Only the lowest set bit chooses: 6 has bit 2 below bit 4, so the short record 0xFF03; 12 has
    // bit 4, so mid. Bits above 8 alone choose nothing.
    QTest::newRow("6 lowest bit decides") << 6 << 0xFF03;
    QTest::newRow("12") << 12 << 0xFF04;
    QTest::newRow("16 none") << 16 << -1;
    QTest::newRow("48 none") << 48 << -1;
}

void TestViewerFormats::frameMasksChooseRecords()
{
    QFETCH(int, mask);
    QFETCH(int, tag);
    QCOMPARE(RawParse::frameTag(mask), tag);
}

void TestViewerFormats::blocksAndRegisterData()
{
    QByteArray regs;
    put32(regs, 0x11223344);
    put32(regs, 0x55667788);
    regs.append(bytes({0xAA, 0xBB}));
    Container c;
    c.start().record(0xFF08, regs).record(0xFF07, QByteArray(18, '\x07')).end();
    RawParse raw(QStringLiteral("x"));
    QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(c.bytes.constData()), c.bytes.size()));
    // Tags outside the known range get -1, and so does 0xFF09, which this container lacks.
    QCOMPARE(raw.getBlock(0xFF00, nullptr, 0), -1);
    QCOMPARE(raw.getBlock(0x00FF, nullptr, 0), -1);
    QCOMPARE(raw.getBlock(0xFF0C, nullptr, 0), -1);
    QCOMPARE(raw.getBlock(0xFF09, nullptr, 0), -1);
    QCOMPARE(raw.getBlock(0xFF08, nullptr, 0), 10);
    // Whole words, the partial third one with its missing bytes zero.
    uint32_t words[3] = {0, 0, 0};
    // A 9-byte buffer is shorter than the 10-byte block and gets -1.
    QCOMPARE(raw.getBlock(0xFF08, words, 9), -1);
    QCOMPARE(raw.getBlock(0xFF08, words, int(sizeof words)), 10);
    QCOMPARE(words[0], 0x11223344u);
    QCOMPARE(words[1], 0x55667788u);
    QCOMPARE(words[2], 0x0000BBAAu);
    RegisterHead head;
    raw.getRegisterHead(&head);
    // The 0xFF07 head of eighteen 07 bytes gives 0x07070707, while the ISPP head, with 0xFF09
    // absent, reads as 0.
    QCOMPARE(head.firstAddress, 0x07070707u);
    raw.getIsppRegisterHead(&head);
    QCOMPARE(head.firstAddress, 0u);
}

void TestViewerFormats::bayerByteIsHonoured()
{
    for (int bayer : {0, 1, 2, 3, 7}) {
        const QByteArray content = smallContainer(8, 4, 10, bayer);
        RawParse raw(QStringLiteral("x"));
        QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(content.constData()), content.size()));
        QImage gray = renderImage(&raw, 1, kTypeGray);
        QImage rgb = renderImage(&raw, 1, kTypeRgb);
        QVERIFY(!gray.isNull() && !rgb.isNull());
        cv::Mat expected;
        // Bayer 7 lies outside 0–3: it demosaics like 0 and bayerName is empty.
        cv::cvtColor(matOf(gray), expected, bayerCode(bayer <= 3 ? bayer : 0));
        QVERIFY2(sameMat(matOf(rgb), expected), qPrintable(QString::number(bayer)));
        static const char *const names[] = {"BGGR", "GBRG", "GRBG", "RGGB"};
        QCOMPARE(raw.bayerName(), bayer <= 3 ? QString::fromLatin1(names[bayer]) : QString());
    }
}

void TestViewerFormats::payloadPastTheEndFails()
{
    Container c;
    // The record declares 100 bytes but carries 62, so its end lies past the data, and the whole
    // load fails, not just that record.
    c.start().record(0xFF06, 100, QByteArray(62, '\0')).end();
    RawParse raw(QStringLiteral("x"));
    QVERIFY(!raw.loadFromMemory(reinterpret_cast<const u8 *>(c.bytes.constData()), c.bytes.size()));
    // A length near 2^32 must not wrap around.
    Container huge;
    huge.start().record(0xFF06, 0xFFFFFFFAu, QByteArray(62, '\0')).end();
    QVERIFY(!raw.loadFromMemory(reinterpret_cast<const u8 *>(huge.bytes.constData()), huge.bytes.size()));
    // The factory gives null for the same bytes.
    QVERIFY(!open(mDir, QStringLiteral("huge.bin"), huge.bytes));
}

void TestViewerFormats::unpackKnownBytes()
{
    // Samples are packed low bit first into one bit stream: sample 0 takes all eight bits of FF
    // and the low two bits of 03, which gives 0x3FF = 1023, and every bit after them is zero.
    const QByteArray ten = bytes({0xFF, 0x03, 0x00, 0x00, 0x00});
    PackedLines lines;
    lines.data = reinterpret_cast<const uint8_t *>(ten.constData());
    lines.available = ten.size();
    lines.lineStride = 5;
    lines.width = 4;
    lines.height = 1;
    lines.bitDepth = 10;
    uint16_t s16[4] = {9, 9, 9, 9};
    QVERIFY(unpackPackedLines16(lines, s16, 4));
    QCOMPARE(s16[0], uint16_t(1023));
    QCOMPARE(s16[1], uint16_t(0));
    QCOMPARE(s16[2], uint16_t(0));
    QCOMPARE(s16[3], uint16_t(0));

    // At 12 bits, 21 and the low nibble 3 of 43 give 0x321; the high nibble 4 and then 65 give
    // 0x654.
    const QByteArray twelve = bytes({0x21, 0x43, 0x65});
    lines.data = reinterpret_cast<const uint8_t *>(twelve.constData());
    lines.available = 3;
    lines.lineStride = 3;
    lines.width = 2;
    lines.bitDepth = 12;
    QVERIFY(unpackPackedLines16(lines, s16, 2));
    QCOMPARE(s16[0], uint16_t(0x321));
    QCOMPARE(s16[1], uint16_t(0x654));
    uint8_t s8[2] = {};
    // The 8-bit output keeps the top eight bits of each sample: 0x321 >> 4 = 0x32, 0x654 >> 4 =
    // 0x65.
    QVERIFY(unpackPackedLines8(lines, s8, 2));
    QCOMPARE(s8[0], uint8_t(0x32));
    QCOMPARE(s8[1], uint8_t(0x65));
}

void TestViewerFormats::unpackFullHdFrame_data()
{
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("payload");
    // 1920 samples of 10 bits make 2400 bytes a line, and 1080 lines make 2,592,000 bytes; a
    // stride of 2432 gives 2432 × 1080 = 2,626,560.
    QTest::newRow("2400") << 2400 << 2592000;
    QTest::newRow("2432") << 2432 << 2626560;
}

void TestViewerFormats::unpackFullHdFrame()
{
    QFETCH(int, lineLength);
    QFETCH(int, payload);
    cv::Mat samples(1080, 1920, CV_16UC1);
    cv::randu(samples, 0, 1024);
    Header h = headerFor(1920, 1080, 10, lineLength);
    h.validBytes = 2400;
    const QByteArray frame = packFrameFast(samples, 10, lineLength);
    QCOMPARE(frame.size(), payload);
    const QByteArray content = container(h, {{0xFF02, samples}});
    RawParse raw(QStringLiteral("x"));
    QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(content.constData()), content.size()));
    // A null buffer asks for the size: 1920 × 1080 = 2,073,600 samples at two bytes each.
    QCOMPARE(raw.getRawFrame(1, nullptr, 0), 2073600 * 2);
    cv::Mat out(1080, 1920, CV_16UC1);
    QCOMPARE(raw.getRawFrame(1, out.ptr<u16>(), int(out.total() * 2)), 2073600 * 2);
    QVERIFY(sameMat(out, samples));
    // One sample short is refused.
    QVERIFY(!raw.unpackFrame16(out.ptr<u16>(), 2073599, raw.record(0xFF02).payload, payload));
}

void TestViewerFormats::unpackEqualsPerBitOracle_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("padding");
    // Widths 1 to 9 reach every remainder of the 10-bit and 12-bit packing; the larger odd widths
    // add long lines that end part-way through a group, and padding 3 makes the stride larger than
    // the packed bytes.
    for (int depth : {10, 12})
        for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 31, 33, 64, 101})
            for (int padding : {0, 3})
                QTest::addRow("%d bits, width %d, padding %d", depth, width, padding) << depth << width << padding;
}

void TestViewerFormats::unpackEqualsPerBitOracle()
{
    QFETCH(int, depth);
    QFETCH(int, width);
    QFETCH(int, padding);
    const int height = 5;
    const int line = groupBytes(width, depth) + padding;
    // The seed comes from the row's parameters, so each row gets the same samples and noise on
    // every run.
    std::mt19937 random(uint32_t(depth * 100 + width * 10 + padding));
    cv::Mat samples(height, width, CV_16UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples.at<uint16_t>(y, x) = uint16_t(random() & ((1u << depth) - 1));
    QByteArray frame;
    for (int y = 0; y < height; ++y) {
        std::vector<uint16_t> row(samples.ptr<uint16_t>(y), samples.ptr<uint16_t>(y) + width);
        QByteArray packed = packLine(row, depth, line);
        // Padding bytes and the surplus bits of the last group hold noise.
        for (int i = (width * depth + 7) / 8; i < line; ++i)
            packed[i] = char(random());
        // For a line ending mid-byte, the unused high bits of that byte are set, for example 10
        // bits leave 2 bits in byte 1 and 0xFF << 2 fills the other six, so an unpacker that
        // failed to mask them would give wrong samples.
        if ((width * depth) % 8)
            packed[width * depth / 8] = char(uchar(packed[width * depth / 8]) | (0xFF << ((width * depth) % 8)));
        frame.append(packed);
    }
    // Ties the oracle's line layout to packFrameFast's: both must give the same frame size.
    QCOMPARE(packFrameFast(samples, depth, line).size(), frame.size());

    PackedLines lines;
    lines.data = reinterpret_cast<const uint8_t *>(frame.constData());
    lines.available = frame.size();
    lines.lineStride = line;
    lines.width = width;
    lines.height = height;
    lines.bitDepth = depth;
    // Output rows with a guard column that must stay untouched.
    const int stride = width + 1;
    std::vector<uint16_t> out16(size_t(stride * height), 0xBEEF);
    std::vector<uint8_t> out8(size_t(stride * height), 0xEE);
    // The best path and the scalar path must each match the oracle; the outputs are refilled
    // between the two passes so that stale values from the first pass can not hide a miss in the
    // second.
    for (UnpackPath path : {UnpackPath::Best, UnpackPath::Scalar}) {
    QVERIFY(unpackPackedLines16(lines, out16.data(), stride, path));
    QVERIFY(unpackPackedLines8(lines, out8.data(), stride, path));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            QCOMPARE(out16[size_t(y * stride + x)], samples.at<uint16_t>(y, x));
            QCOMPARE(out8[size_t(y * stride + x)], uint8_t(samples.at<uint16_t>(y, x) >> (depth - 8)));
        }
        QCOMPARE(out16[size_t(y * stride + width)], uint16_t(0xBEEF));
        QCOMPARE(out8[size_t(y * stride + width)], uint8_t(0xEE));
    }
    std::fill(out16.begin(), out16.end(), 0xBEEF);
    std::fill(out8.begin(), out8.end(), 0xEE);
    }
}

void TestViewerFormats::unpackRefusesLinesThatDoNotFit_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("available");
    QTest::newRow("groups longer than the line") << 10 << 5 << 9 << 100;
    QTest::newRow("12-bit groups longer than the line") << 12 << 3 << 5 << 100;
    // Three lines of 4 samples at 10 bits need 3 × 5 = 15 bytes, and only 14 are there.
    QTest::newRow("last line past the data") << 10 << 4 << 5 << 14;
    // Depths 8 and 16 are not packed depths and are refused whatever the sizes.
    QTest::newRow("depth 8") << 8 << 4 << 5 << 100;
    QTest::newRow("depth 16") << 16 << 4 << 8 << 100;
}

void TestViewerFormats::unpackRefusesLinesThatDoNotFit()
{
    QFETCH(int, depth);
    QFETCH(int, width);
    QFETCH(int, stride);
    QFETCH(int, available);
    const QByteArray data(available, '\x55');
    PackedLines lines;
    lines.data = reinterpret_cast<const uint8_t *>(data.constData());
    lines.available = available;
    lines.lineStride = stride;
    lines.width = width;
    lines.height = 3;
    lines.bitDepth = depth;
    std::vector<uint8_t> out(size_t(width * 3), 0);
    QVERIFY(!unpackPackedLines8(lines, out.data(), width));
    // A refused unpack leaves the output untouched.
    QVERIFY(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0; }));
}

void TestViewerFormats::rawHistogramBins()
{
    const u16 samples[] = {0, 3, 4, 1023, 1023, 0xFC00 | 5};
    int largest = 0;
    // With 256 bins at 10 bits a bin spans 4 values: 0 and 3 go to bin 0, 4 and 5 to bin 1, and
    // 1023 to bin 255; largest is the count in the fullest bin.
    const QVector<double> bins = RawParse::binRawHistogram(samples, 3, 2, 10, 256, &largest);
    QCOMPARE(bins.size(), 256);
    QCOMPARE(bins[0], 2.0);
    QCOMPARE(bins[1], 2.0); // 4 and 5 (the bits above the depth are masked)
    QCOMPARE(bins[255], 2.0);
    QCOMPARE(largest, 2);
    const u16 twelve[] = {15, 16, 4095};
    // At 12 bits a bin spans 16 values: 15 goes to bin 0, 16 to bin 1 and 4095 to bin 255.
    const QVector<double> bins12 = RawParse::binRawHistogram(twelve, 3, 1, 12, 256, &largest);
    QCOMPARE(bins12[0], 1.0);
    QCOMPARE(bins12[1], 1.0);
    QCOMPARE(bins12[255], 1.0);

    // Through the container: its frame's samples.
    const QByteArray content = smallContainer(8, 4, 10);
    RawParse raw(QStringLiteral("x"));
    QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(content.constData()), content.size()));
    const QVector<double> fromFrame = raw.getRawHistogram(1, 256, &largest);
    // Every one of the 8 × 4 = 32 samples of the frame lands in some bin.
    QCOMPARE(std::accumulate(fromFrame.begin(), fromFrame.end(), 0.0), 32.0);
    // Mask 8, the long frame, is absent from this container, so the histogram is empty.
    QVERIFY(raw.getRawHistogram(8, 256, &largest).isEmpty());
}

void TestViewerFormats::packedRawSizes_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("converts");
    // Four 10-bit samples pack into 5 bytes a line, and two lines make 10 bytes of payload, so 21
    // + 10 = 31 and 128 + 10 = 138; the payload must fit exactly, so one byte more or less refuses
    // the conversion.
    QTest::newRow("offset 21, 31 bytes") << 10 << 21 << 0 << true;
    QTest::newRow("offset 128, 138 bytes") << 10 << 128 << 0 << true;
    QTest::newRow("one byte more") << 10 << 21 << 1 << false;
    QTest::newRow("one byte less") << 10 << 21 << -1 << false;
    QTest::newRow("12 bits") << 12 << 21 << 0 << true;
    QTest::newRow("8 bits") << 8 << 21 << 0 << false;
    QTest::newRow("16 bits") << 16 << 21 << 0 << false;
}

void TestViewerFormats::packedRawSizes()
{
    QFETCH(int, depth);
    QFETCH(int, offset);
    QFETCH(int, extra);
    QFETCH(bool, converts);
    const int valid = (4 * depth + 7) / 8;
    cv::Mat samples(2, 4, CV_16UC1);
    cv::randu(samples, 0, 1 << std::min(depth, 12));
    // Depths 8 and 16 get a filler payload of twice the line bytes, whose content does not matter
    // since those depths are refused.
    QByteArray payload = depth == 10 || depth == 12 ? packFrameFast(samples, depth, valid) : QByteArray(valid * 2, '\x40');
    if (extra > 0)
        payload.append(QByteArray(extra, '\0'));
    else if (extra < 0)
        payload.chop(-extra);
    const QByteArray file = packedRaw(4, 2, depth, offset, 0, 0, payload);
    if (depth == 10 && extra == 0)
        QCOMPARE(file.size(), offset == 21 ? 31 : 138);
    auto object = open(mDir, QStringLiteral("packed.raw"), file);
    QVERIFY(object);
    QCOMPARE(object->kind(), int(kKindPackedRaw));
    // A packed raw offers all four frame masks, each showing the one picture.
    QCOMPARE(object->supportedFrames(), (QVector<int>{1, 2, 4, 8}));
    // The size, 4 × 2 gray bytes, is reported even for a file whose conversion then fails.
    QCOMPARE(object->convertTo(nullptr, 0, kTypeGray, 1), 8);
    u8 gray[8] = {};
    QCOMPARE(object->convertTo(gray, 8, kTypeGray, 1), converts ? 8 : -1);
    QCOMPARE(renderImage(object.get(), 1, kTypeRgb).isNull(), !converts);
    if (converts) {
        for (int i = 0; i < 8; ++i)
            QCOMPARE(int(gray[i]), samples.at<uint16_t>(i / 4, i % 4) >> (depth - 8));
        // Every frame shows the same picture.
        QCOMPARE(renderImage(object.get(), 8, kTypeGray), renderImage(object.get(), 1, kTypeGray));
    }
}

void TestViewerFormats::packedRawHeaderIsChecked()
{
    cv::Mat samples(2, 4, CV_16UC1, cv::Scalar(512));
    const QByteArray payload = packFrameFast(samples, 10, 5);
    for (int offset : {0, 20, 4000}) {
        QByteArray file = packedRaw(4, 2, 10, 21, 0, 0, payload);
        // Bytes 2 and 3 hold the payload offset, low byte first; 0 and 20 point inside the 21-byte
        // header and 4000 past the file's end, so the load succeeds while the conversion fails.
        file[2] = char(offset & 0xFF);
        file[3] = char(offset >> 8);
        ZVRawParse raw(QStringLiteral("x"));
        QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(file.constData()), file.size()));
        u8 gray[8];
        QCOMPARE(raw.convertTo(gray, 8, kTypeGray, 1), -1);
    }
    // Width 0 or a size above 2^28 pixels.
    for (auto wh : {std::pair<int, int>{0, 2}, std::pair<int, int>{65535, 65535}}) {
        QByteArray file = packedRaw(wh.first, wh.second, 10, 21, 0, 0, payload);
        ZVRawParse raw(QStringLiteral("x"));
        QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(file.constData()), file.size()));
        QCOMPARE(raw.convertTo(nullptr, 0, kTypeRgb, 1), -1);
        QVERIFY(renderImage(&raw, 1, kTypeRgb).isNull());
    }
}

void TestViewerFormats::wordSamples_data()
{
    QTest::addColumn<QByteArray>("sample");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("endian");
    QTest::addColumn<int>("gray");
    // Little-endian words keep the top eight bits of the stated depth: FF 03 is 0x3FF, which
    // shifted right by 10 − 8 gives 255; 30 08 at 12 bits is 0x830 >> 4 = 0x83.
    QTest::newRow("10 bits LE FF 03") << bytes({0xFF, 0x03}) << 10 << 1 << 255;
    QTest::newRow("10 bits LE 00 02") << bytes({0x00, 0x02}) << 10 << 1 << 128;
    QTest::newRow("10 bits BE 03 FF") << bytes({0x03, 0xFF}) << 10 << 0 << 3;
    QTest::newRow("12 bits LE FF 0F") << bytes({0xFF, 0x0F}) << 12 << 1 << 255;
    QTest::newRow("12 bits LE 30 08") << bytes({0x30, 0x08}) << 12 << 1 << 0x83;
    QTest::newRow("16 bits LE CD AB") << bytes({0xCD, 0xAB}) << 16 << 1 << 0xAB;
    QTest::newRow("16 bits BE CD AB") << bytes({0xCD, 0xAB}) << 16 << 0 << 0xCD;
}

void TestViewerFormats::wordSamples()
{
    QFETCH(QByteArray, sample);
    QFETCH(int, depth);
    QFETCH(int, endian);
    QFETCH(int, gray);
    const QByteArray data = sample.repeated(4);
    u8 out[4] = {};
    PlaneLayout layout;
    layout.width = 2;
    layout.height = 2;
    layout.bitDepth = depth;
    layout.endian = endian;
    layout.data = reinterpret_cast<const uint8_t *>(data.constData());
    layout.dataLen = data.size();
    layout.dst = out;
    layout.dstLen = 4;
    QVERIFY(unpackWordPlane(layout));
    for (u8 v : out)
        QCOMPARE(int(v), gray);
    layout.bitDepth = 8;
    // A word depth of 8 is refused.
    QVERIFY(!unpackWordPlane(layout));
}

void TestViewerFormats::lineGeometry_data()
{
    QTest::addColumn<bool>("packed");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("stride");
    // Packed lines round the valid bytes up to the alignment: 1920 × 10 bits = 2400 bytes, and the
    // next multiple of 128 is 19 × 128 = 2432. Align 0 or 1 adds no padding.
    QTest::newRow("packed 1920 × 10 align 128") << true << 1920 << 10 << 128 << 2400 << 2432;
    QTest::newRow("packed 1920 × 10 no align") << true << 1920 << 10 << 0 << 2400 << 2400;
    QTest::newRow("packed 5 × 10") << true << 5 << 10 << 1 << 7 << 7;
    // Words take two bytes a sample at any depth: 1280 gives 2560, already a multiple of 32, while
    // align 100 rounds it up to 2600.
    QTest::newRow("words 1280 align 32") << false << 1280 << 10 << 32 << 2560 << 2560;
    QTest::newRow("words 1280 align 1") << false << 1280 << 12 << 1 << 2560 << 2560;
    QTest::newRow("words 1280 align 100") << false << 1280 << 16 << 100 << 2560 << 2600;
}

void TestViewerFormats::lineGeometry()
{
    QFETCH(bool, packed);
    QFETCH(int, width);
    QFETCH(int, depth);
    QFETCH(int, align);
    QFETCH(int, valid);
    QFETCH(int, stride);
    PlaneLayout layout;
    layout.width = width;
    layout.height = 1;
    layout.bitDepth = depth;
    layout.align = align;
    int64_t v = 0, s = 0;
    QVERIFY(planeGeometry(layout, packed, &v, &s));
    QCOMPARE(v, int64_t(valid));
    QCOMPARE(s, int64_t(stride));
}

void TestViewerFormats::wordFrameNeedsExactSize()
{
    // 1280 × 800 × 2 = 2,048,000 bytes, exactly one frame of 16-bit words; one byte less of input,
    // or one byte less of output, is refused.
    QByteArray data(2048000, '\x10');
    std::vector<u8> out(1280 * 800);
    PlaneLayout layout;
    layout.width = 1280;
    layout.height = 800;
    layout.bitDepth = 16;
    layout.endian = 1;
    layout.data = reinterpret_cast<const uint8_t *>(data.constData());
    layout.dataLen = data.size();
    layout.dst = out.data();
    layout.dstLen = int(out.size());
    QVERIFY(unpackWordPlane(layout));
    layout.dataLen -= 1;
    QVERIFY(!unpackWordPlane(layout));
    layout.dataLen += 1;
    layout.dstLen -= 1;
    QVERIFY(!unpackWordPlane(layout));
}

void TestViewerFormats::yuvNv12()
{
    cv::Mat rgb;
    cv::resize(loadRgb("fruits.jpg"), rgb, cv::Size(640, 480));
    const QByteArray file = yuvFile(rgb, Yuv::NV12);
    // 640 × 480 luma bytes plus half as many chroma bytes give 460,800.
    QCOMPARE(file.size(), 460800);
    auto object = open(mDir, QStringLiteral("frame.yuv"), file);
    QVERIFY(object);
    QCOMPARE(object->kind(), int(kKindHeaderless));
    auto *yuv = static_cast<unknownObject *>(object.get());
    UnknownLayout layout;
    layout.width = 640;
    layout.height = 480;
    layout.format = kFormatNV12;
    layout.offset = 1000; // not applied to YUV
    yuv->setLayout(layout);
    std::vector<u8> gray(307200);
    QCOMPARE(yuv->convertTo(gray.data(), int(gray.size()), kTypeGray, 0), 307200);
    // The gray conversion is the Y plane, the first 640 × 480 bytes of the file.
    QVERIFY(std::equal(gray.begin(), gray.end(), reinterpret_cast<const u8 *>(file.constData())));
    cv::Mat expected;
    // OpenCV takes NV12 as one 8-bit plane of 480 + 240 = 720 rows.
    cv::cvtColor(cv::Mat(720, 640, CV_8UC1, const_cast<char *>(file.constData())), expected, cv::COLOR_YUV2RGB_NV12);
    QVERIFY(sameMat(matOf(renderImage(yuv, 0, kTypeRgb)), expected));
}

void TestViewerFormats::yuvNv21MatchesOpenCv()
{
    const cv::Mat rgb = loadRgb("baboon.jpg")(cv::Rect(0, 0, 320, 240)).clone();
    const QByteArray file = yuvFile(rgb, Yuv::NV21);
    unknownObject yuv(QStringLiteral("x"));
    QVERIFY(yuv.loadFromMemory(reinterpret_cast<const u8 *>(file.constData()), file.size()));
    UnknownLayout layout;
    layout.width = 320;
    layout.height = 240;
    layout.format = kFormatNV21;
    yuv.setLayout(layout);
    cv::Mat expected;
    cv::cvtColor(cv::Mat(360, 320, CV_8UC1, const_cast<char *>(file.constData())), expected, cv::COLOR_YUV2RGB_NV21);
    QVERIFY(sameMat(matOf(renderImage(&yuv, 0, kTypeRgb)), expected));
    // Read as NV12, red and blue would swap: the two must differ on a coloured picture.
    cv::Mat asNv12;
    cv::cvtColor(cv::Mat(360, 320, CV_8UC1, const_cast<char *>(file.constData())), asNv12, cv::COLOR_YUV2RGB_NV12);
    // A maximum difference above 20 shows the picture is coloured enough for a swapped read to be
    // caught.
    QVERIFY(cv::norm(asNv12, expected, cv::NORM_INF) > 20);
}

void TestViewerFormats::yuvNv16MatchesBt601()
{
    const cv::Mat rgb = loadRgb("chicky_512.png")(cv::Rect(0, 0, 256, 128)).clone();
    const QByteArray file = yuvFile(rgb, Yuv::NV16);
    QCOMPARE(file.size(), 256 * 128 * 2);
    unknownObject yuv(QStringLiteral("x"));
    QVERIFY(yuv.loadFromMemory(reinterpret_cast<const u8 *>(file.constData()), file.size()));
    UnknownLayout layout;
    layout.width = 256;
    layout.height = 128;
    layout.format = kFormatYUV422;
    yuv.setLayout(layout);
    const cv::Mat shown = matOf(renderImage(&yuv, 0, kTypeRgb));
    QVERIFY(!shown.empty());
    const u8 *y = reinterpret_cast<const u8 *>(file.constData());
    const u8 *uv = y + 256 * 128;
    constexpr int kTolerance = 2;
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 256; ++c) {
            // Limited-range BT.601 coefficients. U and V alternate in each chroma row at full
            // height, one pair for every two columns, so c & ~1 gives the pair's U and the byte
            // after it its V; the tolerance of 2 allows for rounding.
            const double Y = 1.164 * (y[r * 256 + c] - 16);
            const double U = uv[r * 256 + (c & ~1)] - 128;
            const double V = uv[r * 256 + (c & ~1) + 1] - 128;
            const int expected[3] = {cv::saturate_cast<uint8_t>(Y + 1.596 * V),
                                     cv::saturate_cast<uint8_t>(Y - 0.392 * U - 0.813 * V),
                                     cv::saturate_cast<uint8_t>(Y + 2.017 * U)};
            const cv::Vec3b got = shown.at<cv::Vec3b>(r, c);
            for (int k = 0; k < 3; ++k)
                if (std::abs(got[k] - expected[k]) > kTolerance)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4 against %5")
                                         .arg(c).arg(r).arg(k).arg(got[k]).arg(expected[k])));
        }
    std::vector<u8> gray(256 * 128);
    // yuvToGray copies the Y plane unchanged.
    QVERIFY(yuv.yuvToGray(gray.data(), int(gray.size())));
    QVERIFY(std::equal(gray.begin(), gray.end(), y));
}

void TestViewerFormats::yuvSizesAreChecked_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fileBytes");
    QTest::addColumn<bool>("converts");
    // NV12 of 8 × 4 needs 32 luma and 16 chroma bytes, 48 in all; a longer file shows its first
    // frame, one byte less is refused, and an odd width or height is refused.
    QTest::newRow("NV12 exact") << 4 << 8 << 4 << 48 << true;
    QTest::newRow("NV12 longer: first frame") << 4 << 8 << 4 << 100 << true;
    QTest::newRow("NV12 short") << 4 << 8 << 4 << 47 << false;
    QTest::newRow("NV21 odd height") << 5 << 8 << 3 << 100 << false;
    QTest::newRow("NV12 odd width") << 4 << 7 << 4 << 100 << false;
    // YUV422 of 8 × 3 needs 8 × 3 × 2 = 48 bytes and converts with its odd height; 8 × 4 needs 64,
    // so 63 is short.
    QTest::newRow("YUV422 exact") << 6 << 8 << 3 << 48 << true;
    QTest::newRow("YUV422 short") << 6 << 8 << 4 << 63 << false;
}

void TestViewerFormats::yuvSizesAreChecked()
{
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fileBytes);
    QFETCH(bool, converts);
    QByteArray file(fileBytes, '\x80');
    unknownObject yuv(QStringLiteral("x"));
    QVERIFY(yuv.loadFromMemory(reinterpret_cast<const u8 *>(file.constData()), file.size()));
    UnknownLayout layout;
    layout.width = width;
    layout.height = height;
    layout.format = format;
    yuv.setLayout(layout);
    std::vector<u8> rgb(size_t(width * height * 3));
    QCOMPARE(yuv.convertTo(rgb.data(), int(rgb.size()), kTypeRgb, 0), converts ? int(rgb.size()) : -1);
    QCOMPARE(renderImage(&yuv, 0, kTypeGray).isNull(), !converts);
}

void TestViewerFormats::decodedPictureSizesAndGray()
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    picture.setPixel(1, 0, qRgb(255, 0, 0));
    picture.setPixel(0, 1, qRgb(0, 255, 0));
    picture.setPixel(1, 1, qRgb(0, 0, 255));
    jpgParse decoded(QStringLiteral("x"));
    const QByteArray png = encodedPicture(picture, "PNG");
    QVERIFY(decoded.loadFromMemory(reinterpret_cast<const u8 *>(png.constData()), png.size()));
    QCOMPARE(decoded.supportedFrames(), QVector<int>{0});
    QVERIFY(decoded.supportsFrame(0));
    QVERIFY(!decoded.supportsFrame(1));
    QVERIFY(decoded.supportsType(0));
    // Output rows are padded to a multiple of 4 bytes: 2 pixels × 3 = 6 RGB bytes round up to 8,
    // and 2 gray bytes to 4, so the sizes are 16 and 8.
    QCOMPARE(decoded.convertTo(nullptr, 0, kTypeRgb, 0), 16);
    QCOMPARE(decoded.convertTo(nullptr, 0, kTypeGray, 0), 8);
    u8 gray[8] = {};
    QCOMPARE(decoded.convertTo(gray, 7, kTypeGray, 0), -1);
    QCOMPARE(decoded.convertTo(gray, 8, kTypeGray, 0), 8);
    // Row 0 holds white 255 and red 76; row 1 starts at byte 4 with green 150 and blue 28.
    QCOMPARE(int(gray[0]), 255);
    QCOMPARE(int(gray[1]), 76);
    QCOMPARE(int(gray[4]), 150);
    QCOMPARE(int(gray[5]), 28);
    u8 rgb[16] = {};
    QCOMPARE(decoded.convertTo(rgb, 16, kTypeRgb, 0), 16);
    // Byte 3 is the red pixel's R and byte 4 its G.
    QCOMPARE(int(rgb[3]), 255);
    QCOMPARE(int(rgb[4]), 0);
    QCOMPARE(int(rgb[8 + 0]), 0); // (0, 1) is green; row 1 starts at 8
    QCOMPARE(int(rgb[8 + 1]), 255);
    // Alpha is dropped, not blended.
    QImage translucent(1, 1, QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(200, 100, 50, 10));
    jpgParse alpha(QStringLiteral("x"));
    QVERIFY(alpha.loadFromImage(translucent));
    QCOMPARE(int(alpha.buffer()[0]), 200);
    QCOMPARE(int(alpha.buffer()[1]), 100);
    QCOMPARE(int(alpha.buffer()[2]), 50);
}

void TestViewerFormats::decodedFormatsKeepTheirColours_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8);
    QTest::newRow("Indexed8") << int(QImage::Format_Indexed8);
    QTest::newRow("RGB16") << int(QImage::Format_RGB16);
}

void TestViewerFormats::decodedFormatsKeepTheirColours()
{
    QFETCH(int, format);
    QImage source(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            source.setPixel(x, y, qRgba(x * 36, y * 60, (x * y * 17) % 256, 255 - x * 20));
    const QImage image = source.convertToFormat(QImage::Format(format));
    jpgParse decoded(QStringLiteral("x"));
    QVERIFY(decoded.loadFromImage(image));
    QCOMPARE(decoded.length(), 7 * 5 * 3);
    // Each pixel's colour as the picture holds it unpremultiplied, alpha dropped.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const QRgb want = straight.pixel(x, y);
            const u8 *got = decoded.buffer() + (y * 7 + x) * 3;
            QCOMPARE(int(got[0]), qRed(want));
            QCOMPARE(int(got[1]), qGreen(want));
            QCOMPARE(int(got[2]), qBlue(want));
        }
}

void TestViewerFormats::histogramCodes_data()
{
    QTest::addColumn<int>("object");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    // object: 0 linear container, 1 decoded picture, 2 gray only, 3 RGB only,
    // 4 headerless without layout, 5 container whose frame does not unpack
    QTest::newRow("container gray") << 0 << 1 << 3 << 1;
    QTest::newRow("container RGB") << 0 << 1 << 2 << 3;
    QTest::newRow("container type 1") << 0 << 1 << 1 << 1;
    QTest::newRow("container frame 8") << 0 << 8 << 2 << -4;
    QTest::newRow("picture type 1") << 1 << 0 << 1 << -1;
    QTest::newRow("picture type 4 builds nothing") << 1 << 0 << 4 << 1;
    QTest::newRow("picture frame 2") << 1 << 2 << 2 << -4;
    QTest::newRow("RGB not offered") << 2 << 0 << 2 << -2;
    QTest::newRow("gray not offered") << 3 << 0 << 3 << -3;
    QTest::newRow("no size") << 4 << 0 << 3 << -5;
    QTest::newRow("frame does not unpack") << 5 << 1 << 3 << -1;
}

void TestViewerFormats::histogramCodes()
{
    QFETCH(int, object);
    QFETCH(int, frame);
    QFETCH(int, type);
    QFETCH(int, code);
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    std::unique_ptr<imageObject> target;
    QByteArray content;
    switch (object) {
    case 0:
    case 5: {
        // Before the header payload come the 2-byte start tag and the header record's 2-byte tag
        // and 4-byte length.
        content = smallContainer(8, 4, 10);
        if (object == 5)
            content[2 + 6 + 74] = char(9); // bit depth 9
        auto raw = std::make_unique<RawParse>(QStringLiteral("x"));
        QVERIFY(raw->loadFromMemory(reinterpret_cast<const u8 *>(content.constData()), content.size()));
        target = std::move(raw);
        break;
    }
    case 1: {
        auto decoded = std::make_unique<jpgParse>(QStringLiteral("x"));
        QVERIFY(decoded->loadFromImage(picture));
        target = std::move(decoded);
        break;
    }
    case 2:
    case 3: {
        // Object 2 offers only type 4 and object 3 only type 2, so asking for RGB or for gray is
        // refused as not offered.
        auto limited = std::make_unique<LimitedPicture>(object == 2 ? QVector<int>{4} : QVector<int>{2});
        QVERIFY(limited->loadFromImage(picture));
        target = std::move(limited);
        break;
    }
    case 4: {
        auto headerless = std::make_unique<unknownObject>(QStringLiteral("x"));
        QVERIFY(headerless->loadFromMemory(reinterpret_cast<const u8 *>("abcd"), 4));
        target = std::move(headerless);
        break;
    }
    }
    QVector<HistogramChannel> channels;
    QVector<int> lows, highs;
    QCOMPARE(target->getHistogram(frame, channels, lows, highs, type), code);
    if (code == 1 && type == 3) {
        QCOMPARE(channels.size(), 1);
        QCOMPARE(channels[0].name, QStringLiteral("L"));
        QCOMPARE(std::accumulate(channels[0].bins.begin(), channels[0].bins.end(), 0.0), 32.0);
        // highs[0] is the count in the fullest bin.
        QCOMPARE(highs[0], int(*std::max_element(channels[0].bins.begin(), channels[0].bins.end())));
    }
    if (code == 3) {
        QCOMPARE(channels.size(), 3);
        QCOMPARE(channels[2].name, QStringLiteral("B"));
        // All three channels share one high, the fullest bin across them, so the RGB histograms
        // use a single scale.
        QCOMPARE(highs[0], highs[1]);
        QCOMPARE(highs[1], highs[2]);
        double largest = 0;
        for (const auto &c : channels)
            largest = std::max(largest, *std::max_element(c.bins.begin(), c.bins.end()));
        QCOMPARE(highs[0], int(largest));
    }
}

void TestViewerFormats::oddWidthsRenderAndGetHistograms()
{
    // A picture 3 pixels wide: rows of 3 gray bytes are padded to 4, 9 RGB bytes to 12.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    jpgParse decoded(QStringLiteral("x"));
    QVERIFY(decoded.loadFromImage(picture));
    QCOMPARE(decoded.convertTo(nullptr, 0, kTypeGray, 0), 8);
    QCOMPARE(decoded.convertTo(nullptr, 0, kTypeRgb, 0), 24);
    QVector<HistogramChannel> channels;
    QVector<int> lows, highs;
    QCOMPARE(decoded.getHistogram(0, channels, lows, highs, 3), 1);
    // Blue gives gray 28, and the 3 × 2 = 6 pixels all land in bin 28.
    QCOMPARE(channels[0].bins[28], 6.0); // padding is not counted
    QCOMPARE(decoded.getHistogram(0, channels, lows, highs, 2), 3);
    QCOMPARE(channels[2].bins[255], 6.0);
    QCOMPARE(channels[0].bins[0], 6.0);
    const QImage rgb = renderImage(&decoded, 0, kTypeRgb);
    // The render gives RGB888, and histogramOfImage counts the 6 pixels of that image rather than
    // its padded rows.
    QCOMPARE(rgb.format(), QImage::Format_RGB888);
    QCOMPARE(rgb.pixel(2, 1), qRgb(0, 0, 255));
    QCOMPARE(histogramOfImage(rgb, channels, lows, highs), 3);
    QCOMPARE(channels[2].bins[255], 6.0);
    // A wrong size is still refused.
    u8 pixels[10] = {};
    // 3 × 2 gray needs two rows padded to 4, so 8 bytes; 7 is refused. The refused call still
    // leaves a single channel.
    QCOMPARE(imageObject::histogramGray(pixels, 7, 3, 2, channels, lows, highs), -1);
    QCOMPARE(channels.size(), 1);
    // 3 × 2 RGB needs two rows of 12 bytes, 24 in all, so 10 is refused.
    QCOMPARE(imageObject::histogramRgb(pixels, 10, 3, 2, channels, lows, highs), -1);
}

void TestViewerFormats::linearContainerFramesAndTypes()
{
    const QByteArray content = smallContainer(8, 4, 12);
    auto object = open(mDir, QStringLiteral("linear.raw"), content);
    QVERIFY(object);
    // A linear container offers frame 1 first and type 2 first; frame 8 is not offered, so it
    // renders nothing and reports -1.
    QCOMPARE(object->supportedFrames().value(0), 1);
    QCOMPARE(object->supportedTypes().value(0), 2);
    QVERIFY(!renderImage(object.get(), 1, kTypeRgb).isNull());
    QVERIFY(renderImage(object.get(), 8, kTypeRgb).isNull());
    QCOMPARE(object->convertTo(nullptr, 0, kTypeRgb, 8), -1);
    std::vector<u8> gray(33);
    // The buffer must be exactly the size: 33 bytes is refused like 95, and 32 and 96 are
    // accepted.
    QCOMPARE(object->convertTo(gray.data(), 33, kTypeGray, 1), -1);
    QCOMPARE(object->convertTo(gray.data(), 32, kTypeGray, 1), 32);
    // kTypeAny converts nothing and reports 0.
    QCOMPARE(object->convertTo(nullptr, 0, kTypeAny, 1), 0);
    std::vector<u8> rgb(96);
    QCOMPARE(object->convertTo(rgb.data(), 95, kTypeRgb, 1), -1);
    QCOMPARE(object->convertTo(rgb.data(), 96, kTypeRgb, 1), 96);
}

void TestViewerFormats::realPicturesDecode()
{
    for (const char *name : kPictures) {
        const QString path = QStringLiteral(TONVIX_DATA "/opencv/") + QLatin1String(name);
        std::unique_ptr<imageObject> object(imageObjectFactory(path));
        QVERIFY2(object, name);
        QCOMPARE(object->kind(), int(kKindDecoded));
        const QImage reference(path);
        QCOMPARE(object->width(), reference.width());
        QCOMPARE(object->length(), reference.width() * reference.height() * 3);
        const QImage shown = renderImage(object.get(), 0, kTypeRgb);
        // The render must equal Qt's own decode of the file, converted to RGB888.
        QCOMPARE(shown, reference.convertToFormat(QImage::Format_RGB888));
    }
}

void TestViewerFormats::realPicturesAsContainers_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("bayer");
    QTest::addColumn<int>("depth");
    // 3 pictures × 4 patterns × 2 depths make 24 rows.
    for (const char *name : kPictures)
        for (int bayer = 0; bayer < 4; ++bayer)
            for (int depth : {10, 12})
                QTest::addRow("%s %d %d bits", name, bayer, depth) << QString::fromLatin1(name) << bayer << depth;
}

void TestViewerFormats::realPicturesAsContainers()
{
    QFETCH(QString, picture);
    QFETCH(int, bayer);
    QFETCH(int, depth);
    const cv::Mat rgb = loadRgb(picture.toLatin1().constData());
    const cv::Mat mosaicked = mosaic(rgb, bayer);
    // Line padding of 16 bytes.
    const int line = groupBytes(rgb.cols, depth) + 16;
    const QByteArray content = container(headerFor(rgb.cols, rgb.rows, depth, line, bayer), {{0xFF02, widen(mosaicked, depth)}});
    auto object = open(mDir, QStringLiteral("picture.raw"), content);
    QVERIFY(object);
    QCOMPARE(object->kind(), int(kKindRawContainer));
    cv::Mat expected;
    cv::cvtColor(mosaicked, expected, bayerCode(bayer));
    QVERIFY(sameMat(matOf(renderImage(object.get(), 1, kTypeRgb)), expected));
    // The gray render keeps the top eight bits of each widened sample, which gives back the 8-bit
    // mosaic exactly.
    QVERIFY(sameMat(matOf(renderImage(object.get(), 1, kTypeGray)), mosaicked));
    std::vector<u8> tight(rgb.total() * 3);
    // convertTo fills rgb.total() × 3 bytes that hold the same pixels as the render.
    QCOMPARE(object->convertTo(tight.data(), int(tight.size()), kTypeRgb, 1), int(tight.size()));
    QVERIFY(sameMat(cv::Mat(rgb.rows, rgb.cols, CV_8UC3, tight.data()), expected));
}

void TestViewerFormats::realPicturesAsPackedRaws()
{
    for (const char *name : kPictures)
        for (int depth : {10, 12}) {
            const cv::Mat rgb = loadRgb(name);
            const cv::Mat mosaicked = mosaic(rgb, 3);
            const int valid = (rgb.cols * depth + 7) / 8;
            // Each line carries 32 bytes past its valid bytes, and the payload starts at offset
            // 64.
            const int stride = valid + 32;
            const QByteArray file = packedRaw(rgb.cols, rgb.rows, depth, 64, stride, valid,
                                              packFrameFast(widen(mosaicked, depth), depth, stride));
            auto object = open(mDir, QStringLiteral("picture.packed"), file);
            QVERIFY(object);
            QCOMPARE(object->kind(), int(kKindPackedRaw));
            cv::Mat expected;
            cv::cvtColor(mosaicked, expected, cv::COLOR_BayerBG2RGB);
            QVERIFY2(sameMat(matOf(renderImage(object.get(), 1, kTypeRgb)), expected), name);
            // Frame 4 gray gives the same mosaic, since a packed raw shows one picture for every
            // mask.
            QVERIFY(sameMat(matOf(renderImage(object.get(), 4, kTypeGray)), mosaicked));
        }
}

void TestViewerFormats::hdrContainerThreeExposures()
{
    const cv::Mat rgb = loadRgb("baboon.jpg");
    std::vector<cv::Mat> mosaics;
    for (double scale : {0.25, 0.5, 1.0}) {
        cv::Mat scaled;
        rgb.convertTo(scaled, CV_8UC3, scale);
        mosaics.push_back(mosaic(scaled, 2));
    }
    Header h = headerFor(rgb.cols, rgb.rows, 10, groupBytes(rgb.cols, 10) + 8, 2, 3);
    // Records in another order than the masks.
    const QByteArray content = container(h, {{0xFF05, widen(mosaics[2], 10)},
                                             {0xFF03, widen(mosaics[0], 10)},
                                             {0xFF04, widen(mosaics[1], 10)}});
    auto object = open(mDir, QStringLiteral("hdr.raw"), content);
    QVERIFY(object);
    // Frames are offered as 4, 2, 8, neither the record order (8, 2, 4) nor ascending order, and
    // without 1, since no normal record exists.
    QCOMPARE(object->supportedFrames(), (QVector<int>{4, 2, 8}));
    QVERIFY(!object->supportsFrame(1));
    const int masks[] = {2, 4, 8};
    for (int i = 0; i < 3; ++i) {
        cv::Mat expected;
        // Bayer 2 demosaics with COLOR_BayerGB2RGB, the same pairing as bayerCode(2); each mask
        // shows the exposure scaled 0.25, 0.5 and 1.0 in turn.
        cv::cvtColor(mosaics[size_t(i)], expected, cv::COLOR_BayerGB2RGB);
        QVERIFY(sameMat(matOf(renderImage(object.get(), masks[i], kTypeRgb)), expected));
        QVERIFY(sameMat(matOf(renderImage(object.get(), masks[i], kTypeGray)), mosaics[size_t(i)]));
    }
    QVERIFY(renderImage(object.get(), 1, kTypeRgb).isNull());
}

void TestViewerFormats::wideOddRawRenders()
{
    const cv::Mat rgb = loadRgb("fruits.jpg");
    cv::Mat wide;
    cv::resize(rgb, wide, cv::Size(1918, 24));
    const cv::Mat mosaicked = mosaic(wide, 0);
    // 1918 × 10 bits need 2398 bytes, so a line of 2400 carries two bytes of padding.
    Header h = headerFor(1918, 24, 10, 2400, 0);
    const QByteArray content = container(h, {{0xFF02, widen(mosaicked, 10)}});
    auto object = open(mDir, QStringLiteral("wide.raw"), content);
    QVERIFY(object);
    const QImage shown = renderImage(object.get(), 1, kTypeRgb);
    QCOMPARE(shown.width(), 1918);
    // 1918 × 3 = 5754 bytes is not a multiple of 4, so the QImage rows carry padding, which matOf
    // skips through bytesPerLine.
    QVERIFY(shown.bytesPerLine() > 1918 * 3);
    cv::Mat expected;
    cv::cvtColor(mosaicked, expected, cv::COLOR_BayerRG2RGB);
    QVERIFY(sameMat(matOf(shown), expected));
    const QImage gray = renderImage(object.get(), 1, kTypeGray);
    QVERIFY(sameMat(matOf(gray), mosaicked));
    QVector<HistogramChannel> channels;
    QVector<int> lows, highs;
    QCOMPARE(histogramOfImage(gray, channels, lows, highs), 1);
    // The histogram counts the 1918 × 24 = 46,032 pixels and no row padding.
    QCOMPARE(std::accumulate(channels[0].bins.begin(), channels[0].bins.end(), 0.0), 1918.0 * 24);
}

void TestViewerFormats::headerlessBayerRenders_data()
{
    QTest::addColumn<int>("packed");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("offset");
    QTest::newRow("packed 10 align 64 offset 100") << 1 << 10 << 64 << 100;
    // Rows at 10 bits: (250 × 10 + 7) / 8 = 313 valid bytes, which align 64 rounds to 320; words
    // take 250 × 2 = 500 bytes, which align 128 rounds to 512.
    QTest::newRow("packed 12") << 1 << 12 << 0 << 0;
    QTest::newRow("words 10 LE align 128") << 0 << 10 << 128 << 16;
    QTest::newRow("words 12 LE") << 0 << 12 << 0 << 0;
}

void TestViewerFormats::headerlessBayerRenders()
{
    QFETCH(int, packed);
    QFETCH(int, depth);
    QFETCH(int, align);
    QFETCH(int, offset);
    const cv::Mat rgb = loadRgb("chicky_512.png")(cv::Rect(0, 0, 250, 100)).clone();
    const cv::Mat mosaicked = mosaic(rgb, 1);
    const cv::Mat samples = widen(mosaicked, depth);
    const int valid = packed ? (250 * depth + 7) / 8 : 500;
    const int stride = align > 1 ? (valid + align - 1) / align * align : valid;
    // The offset bytes of 0x7F come before the picture, and the layout's offset skips them.
    QByteArray file(offset, '\x7F');
    if (packed) {
        file.append(packFrameFast(samples, depth, stride));
    } else {
        for (int y = 0; y < 100; ++y) {
            QByteArray line;
            for (int x = 0; x < 250; ++x)
                put16(line, samples.at<uint16_t>(y, x));
            line.append(QByteArray(stride - valid, '\0'));
            file.append(line);
        }
    }
    unknownObject raw(QStringLiteral("x"));
    QVERIFY(raw.loadFromMemory(reinterpret_cast<const u8 *>(file.constData()), file.size()));
    UnknownLayout layout{250, 100, packed, depth, 1, kFormatGBRG, align, offset};
    raw.setLayout(layout);
    cv::Mat expected;
    // GBRG demosaics with COLOR_BayerGR2RGB, the same pairing as bayerCode(1).
    cv::cvtColor(mosaicked, expected, cv::COLOR_BayerGR2RGB);
    QVERIFY(sameMat(matOf(renderImage(&raw, 0, kTypeRgb)), expected));
    QVERIFY(sameMat(matOf(renderImage(&raw, 0, kTypeGray)), mosaicked));
    std::vector<u8> gray(25000);
    // 250 × 100 = 25,000 gray bytes; kTypeAny converts nothing and reports 0.
    QCOMPARE(raw.convertTo(gray.data(), 25000, kTypeGray, 0), 25000);
    QCOMPARE(raw.convertTo(gray.data(), 25000, kTypeAny, 0), 0);
}

void TestViewerFormats::truncatedContainersDoNotCrash()
{
    cv::Mat samples(6, 10, CV_16UC1);
    cv::randu(samples, 0, 1024);
    // 10 samples of 10 bits need 13 bytes, so lines of 16 carry 3 bytes of padding; the frames go
    // into records 0xFF03 and 0xFF05, which masks 2 and 8 select.
    Header h = headerFor(10, 6, 10, 16, 1, 2);
    Container c;
    QVector<int> boundaries;
    c.start();
    boundaries << c.bytes.size();
    c.record(0xFF06, QByteArray(62, '\x03'));
    boundaries << c.bytes.size();
    c.record(0xFF01, headerBlock(h));
    boundaries << c.bytes.size();
    c.record(0xFF03, packFrame(samples, 10, 16));
    boundaries << c.bytes.size();
    c.record(0xFF05, packFrame(samples, 10, 16));
    boundaries << c.bytes.size();
    c.record(0xFF08, QByteArray(10, '\x01'));
    boundaries << c.bytes.size();
    c.end();
    boundaries << c.bytes.size();
    for (int cut : boundaries) {
        for (int delta : {-3, -1, 0, 1, 2}) {
            // Each record boundary is cut a few bytes either side, clamped to at least one byte;
            // only the untouched full container may load.
            const int n = std::clamp(cut + delta, 1, int(c.bytes.size()));
            RawParse raw(QStringLiteral("x"));
            const bool ok = raw.loadFromMemory(reinterpret_cast<const u8 *>(c.bytes.constData()), n);
            QCOMPARE(ok, n == c.bytes.size());
            if (ok) {
                QVERIFY(!renderImage(&raw, 2, kTypeRgb).isNull());
                QVERIFY(!renderImage(&raw, 8, kTypeGray).isNull());
            }
        }
    }
}

void TestViewerFormats::randomMutationsDoNotCrash()
{
    cv::Mat samples(6, 10, CV_16UC1);
    cv::randu(samples, 0, 4096);
    const QByteArray containerFile = container(headerFor(10, 6, 12, 16, 3, 1), {{0xFF02, samples}});
    const QByteArray packedFile = packedRaw(8, 6, 10, 21, 0, 0, packFrameFast(samples(cv::Rect(0, 0, 8, 6)), 10, 10));
    const QByteArray headerless = yuvFile(cv::Mat(6, 10, CV_8UC3, cv::Scalar(10, 200, 30)), Yuv::NV12);
    const QByteArray seeds[] = {containerFile, packedFile, headerless};
    // A fixed seed makes the 10,000 mutated files the same on every run, so a crash can be
    // reproduced.
    std::mt19937 random(20261214);
    constexpr int kMutations = 10000;
    int shown = 0;
    for (int i = 0; i < kMutations; ++i) {
        QByteArray data = seeds[i % 3];
        // One to four edits each: overwrite a byte, flip one bit, cut the file at the spot while
        // keeping at least one byte, or insert a byte.
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const int at = int(random() % uint32_t(data.size()));
            switch (random() % 4) {
            case 0: data[at] = char(random()); break;
            case 1: data[at] = char(uchar(data[at]) ^ (1 << (random() % 8))); break;
            case 2: data.truncate(std::max(1, at)); break;
            default: data.insert(at, char(random())); break;
            }
        }
        std::unique_ptr<imageObject> object;
        const u8 *bytes = reinterpret_cast<const u8 *>(data.constData());
        // The class is picked directly by the same signs the factory rows show, a container check,
        // then 80 80 with at least 21 bytes, and otherwise headerless, so no file is written per
        // mutation.
        if (RawParse::isRawContainer(bytes, data.size()))
            object = std::make_unique<RawParse>(QString());
        else if (data.size() >= 21 && uchar(data[0]) == 0x80 && uchar(data[1]) == 0x80)
            object = std::make_unique<ZVRawParse>(QString());
        else
            object = std::make_unique<unknownObject>(QString());
        if (!object->loadFromMemory(bytes, data.size()))
            continue;
        if (auto *headerlessObject = dynamic_cast<unknownObject *>(object.get())) {
            const int v = int(random());
            // Every layout field comes from its own bits of one random value, so the headerless
            // reader meets small sizes around the seed's 10 × 6 with varied depths, formats and
            // alignments.
            headerlessObject->setLayout(UnknownLayout{10 + (v & 3), 6 - (v >> 2 & 1), v >> 3 & 1, 8 + 2 * (v >> 4 & 3),
                                                      v >> 6 & 1, (v >> 7) % 8, (v >> 10) % 5, (v >> 13) % 4});
        }
        for (int frame : {0, 1, 2, 4, 8})
            for (int type : {kTypeRgb, kTypeGray}) {
                shown += renderImage(object.get(), frame, type).isNull() ? 0 : 1;
                const int size = object->convertTo(nullptr, 0, type, frame);
                // Sizes of 1 MiB or more are not allocated, since a mutated header can claim a
                // huge frame.
                if (size > 0 && size < (1 << 20)) {
                    std::vector<u8> out(static_cast<size_t>(size));
                    object->convertTo(out.data(), size, type, frame);
                }
            }
        QVector<HistogramChannel> channels;
        QVector<int> lows, highs;
        // value(0) gives 0 when no frame is offered, so the call still runs on an object that
        // offers none.
        object->getHistogram(object->supportedFrames().value(0), channels, lows, highs, 2);
        int largest = 0;
        object->getRawHistogram(1, 256, &largest);
        if (auto *raw = dynamic_cast<RawParse *>(object.get())) {
            std::vector<char> block(4096);
            // Every tag from 0xFF00 to 0xFF0C, unknown ones included, is read into a 4096-byte
            // buffer.
            for (int tag = 0xFF00; tag <= 0xFF0C; ++tag)
                raw->getBlock(tag, block.data(), int(block.size()));
        }
    }
    // At least one render must succeed, so the loop exercises more than refusals.
    QVERIFY(shown > 0);
}

QTEST_GUILESS_MAIN(TestViewerFormats)
#include "tst_viewerformats.moc"
