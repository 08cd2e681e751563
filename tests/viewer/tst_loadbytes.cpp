// The bytes one load holds at once, counted on the heap: every allocation and release
// of the process passes through a counter here, so that a load that keeps a copy longer
// than its cost says (the file's bytes through the decoded picture's conversion, say)
// is caught whatever the resident size does.
//
// Under AddressSanitizer (the tree the tests run in) the sanitizer's allocator reports
// each allocation and release to hooks installed here. Without a sanitizer the program
// puts its own malloc family in front of the C library's. Under any other sanitizer the
// counter sees nothing and the test skips.
#include "FileClaim.h"
#include "PictureJob.h"
#include "RawParse.h"
#include "RawFiles.h"
#include "imageObject.h"
#include "renderImage.h"
#include "unknownObject.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

std::atomic<int64_t> gHeld{0};
std::atomic<int64_t> gPeak{0};
std::atomic<bool> gCounting{false};

void counted(int64_t bytes)
{
    const int64_t now = gHeld.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void released(int64_t bytes)
{
    gHeld.fetch_sub(bytes, std::memory_order_relaxed);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer runtime's allocator interface (its header does not come with every
// compiler that has the runtime).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                              void (*freeHook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *pointer);
}

namespace {

void mallocHook(const volatile void *, size_t size)
{
    counted(int64_t(size));
}

void freeHook(const volatile void *pointer)
{
    if (pointer)
        released(int64_t(__sanitizer_get_allocated_size(pointer)));
}

bool startCounting()
{
    __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
    return true;
}

} // namespace

#elif defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)

namespace {

bool startCounting()
{
    return false;
}

} // namespace

#elif defined(__GLIBC__)

#include <malloc.h>
#include <unistd.h>

// The C library's own entry points, which the ones below count and call.
extern "C" {
void *__libc_malloc(size_t size);
void __libc_free(void *pointer);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (p)
        counted(int64_t(malloc_usable_size(p)));
    return p;
}

void free(void *pointer)
{
    if (pointer)
        released(int64_t(malloc_usable_size(pointer)));
    __libc_free(pointer);
}

void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    if (p)
        counted(int64_t(malloc_usable_size(p)));
    return p;
}

void *realloc(void *pointer, size_t size)
{
    const int64_t before = pointer ? int64_t(malloc_usable_size(pointer)) : 0;
    void *p = __libc_realloc(pointer, size);
    if (p) {
        released(before);
        counted(int64_t(malloc_usable_size(p)));
    } else if (size == 0) {
        released(before);
    }
    return p;
}

void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    if (p)
        counted(int64_t(malloc_usable_size(p)));
    return p;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(size_t size)
{
    return memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}

void *pvalloc(size_t size)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}
}

namespace {

bool startCounting()
{
    return true;
}

} // namespace

#else

namespace {

bool startCounting()
{
    return false;
}

} // namespace

#endif

namespace {

// What a load may hold beyond its cost: the decoders' working buffers, the object and
// the strings around them (an inflater's window and rows, about 60 KiB for a PNG). Well
// below the bytes of any fixture's file or pixels.
constexpr int64_t kOverheadBytes = 128 * 1024;

// Noise, which no coder shrinks much: the file's bytes are of the order of its pixels.
QImage noise(int width, int height, QImage::Format format)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = qRgba(int(state >> 24), int(state >> 16) & 255, int(state >> 8) & 255, 128 + (int(state) & 127));
        }
    }
    return picture.convertToFormat(format);
}

QByteArray encoded(const QImage &picture, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, quality);
    return out;
}

// Loads the file as the viewer does and renders its first frame (a headerless file in
// the layout given), then reports what the heap held at the peak and afterwards, above
// what it held before.
struct Measured
{
    int64_t peak = 0;
    int64_t held = 0;
    bool shown = false;
};

Measured loadAndRender(const QString &path, const UnknownLayout &layout)
{
    Measured m;
    const int64_t before = gHeld.load();
    gPeak.store(before);
    {
        std::shared_ptr<imageObject> object(imageObjectFactory(path));
        if (object) {
            if (object->kind() == kKindHeaderless)
                static_cast<unknownObject *>(object.get())->setLayout(layout);
            int frame = 0, type = 0;
            pickTypeAndFrame(object.get(), &frame, &type);
            QImage picture = renderShared(object, frame, type);
            m.shown = !picture.isNull();
            m.held = gHeld.load() - before;
        }
    }
    m.peak = gPeak.load() - before;
    return m;
}

} // namespace

class TestLoadBytes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadHoldsNoMoreThanItsCost_data();
    void loadHoldsNoMoreThanItsCost();

private:
    QTemporaryDir mDir;
};

void TestLoadBytes::initTestCase()
{
    if (!startCounting())
        QSKIP("the heap can not be counted under this sanitizer");
    QVERIFY(mDir.isValid());
    // The image plug-ins load once, on first use: not as part of any load below.
    QImage warm;
    warm.loadFromData(encoded(noise(8, 8, QImage::Format_RGB32), "JPG"));
    warm.loadFromData(encoded(noise(8, 8, QImage::Format_RGB32), "PNG"));
    QVERIFY(!warm.isNull());
    // The counter counts: a block of a megabyte shows in it.
    const int64_t before = gHeld.load();
    auto *block = static_cast<char *>(std::malloc(1 << 20));
    QVERIFY(block);
    block[0] = 1;
    QVERIFY(gHeld.load() - before >= (1 << 20));
    std::free(block);
    QVERIFY(gHeld.load() - before < (1 << 20));
}

void TestLoadBytes::loadHoldsNoMoreThanItsCost_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("width"); // of a headerless file's layout
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("format");
    const int w = 640, h = 480;
    QTest::newRow("JPEG") << encoded(noise(w, h, QImage::Format_RGB32), "JPG", 100) << int(kKindDecoded) << 0 << 0
                          << 0;
    QTest::newRow("gray JPEG") << encoded(noise(w, h, QImage::Format_Grayscale8), "JPG", 100) << int(kKindDecoded)
                               << 0 << 0 << 0;
    QTest::newRow("PNG") << encoded(noise(w, h, QImage::Format_RGB32), "PNG") << int(kKindDecoded) << 0 << 0 << 0;
    QTest::newRow("PNG with alpha") << encoded(noise(w, h, QImage::Format_ARGB32), "PNG") << int(kKindDecoded) << 0
                                    << 0 << 0;
    // 16-bit samples are converted to ARGB before the R, G, B bytes are made.
    cv::Mat deep(h / 2, w / 2, CV_16UC3);
    cv::randu(deep, cv::Scalar::all(0), cv::Scalar::all(65535));
    std::vector<uchar> png16;
    cv::imencode(".png", deep, png16);
    QTest::newRow("16-bit PNG") << QByteArray(reinterpret_cast<const char *>(png16.data()), int(png16.size()))
                                << int(kKindDecoded) << 0 << 0 << 0;
    // Raw and YUV files: their bytes, kept, and the rendered copy.
    QByteArray payload(w * 10 / 8 * h, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + (i >> 9));
    QTest::newRow("packed raw") << RawFiles::packedRaw(w, h, 10, 21, w * 10 / 8, w * 10 / 8, payload)
                                << int(kKindPackedRaw) << 0 << 0 << 0;
    RawFiles::Header header;
    header.width = w;
    header.height = h;
    header.lineLength = w * 10 / 8;
    header.validBytes = w * 10 / 8;
    cv::Mat samples(h, w, CV_16UC1);
    cv::randu(samples, cv::Scalar::all(0), cv::Scalar::all(1023));
    QTest::newRow("raw container") << RawFiles::container(header, {{kTagNormal, samples}}) << int(kKindRawContainer)
                                   << 0 << 0 << 0;
    QByteArray yuv(w * h * 3 / 2, '\0');
    for (int i = 0; i < yuv.size(); ++i)
        yuv[i] = char(i * 13 + (i >> 10));
    QTest::newRow("NV12") << yuv << int(kKindHeaderless) << w << h << int(kFormatNV12);
    QTest::newRow("NV16") << yuv + yuv.left(w * h / 2) << int(kKindHeaderless) << w << h << int(kFormatYUV422);
    QTest::newRow("Bayer words") << QByteArray(w * h * 2, '\x21') << int(kKindHeaderless) << w << h
                                 << int(kFormatRGGB);
}

// A file loaded and shown as the compare does it holds, at its peak and once shown, no
// more than the cost the compare's budget counts for it before loading it.
void TestLoadBytes::loadHoldsNoMoreThanItsCost()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, format);
    const QString path = mDir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const FileClaim claim = claimFile(path);
    QCOMPARE(claim.kind, kind);
    UnknownLayout layout;
    layout.width = width;
    layout.height = height;
    layout.format = format;
    layout.bitDepth = 10; // of the 2-byte samples of a headerless Bayer file
    layout.endian = 1;
    const Measured m = loadAndRender(path, layout);
    QVERIFY(m.shown);
    // The fixture is large enough for a copy of its file or pixels to show.
    QVERIFY(bytes.size() > 2 * kOverheadBytes);
    QVERIFY2(m.peak <= claim.cost.peak + kOverheadBytes,
             qPrintable(QStringLiteral("peak %1 bytes, its cost %2").arg(m.peak).arg(claim.cost.peak)));
    QVERIFY2(m.held <= claim.cost.held + kOverheadBytes,
             qPrintable(QStringLiteral("held %1 bytes, its cost %2").arg(m.held).arg(claim.cost.held)));
}

QTEST_GUILESS_MAIN(TestLoadBytes)
#include "tst_loadbytes.moc"
