/*
 * Loads headerless little-endian 16-bit raw frames into memory MSB-aligned and runs the per-pixel
 * steps that follow: black-level subtraction or stretch per Bayer channel, splitting into four
 * channel planes, filtering those planes, demosaicing, a centre white-balance gain and conversion
 * to QImage. readRawFile streams the file in chunks and shifts each chunk before reading the next.
 * Both subtractions go through subtractImage, which checks shapes and then runs a row kernel over
 * bands of rows, in parallel for large images. Each row kernel handles leading columns with SSE2
 * (and, for the stretch, AVX2 chosen at run time) and leaves the remaining columns to the scalar
 * helpers of the header, so every path gives the same samples.
 */
#include "RawInput.h"

#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TONVIX_HAVE_AVX2_PATH 1
#endif

namespace {

// Samples read per chunk: 256 KiB, so a chunk is still in cache when it is shifted.
constexpr qint64 kChunkSamples = 128 * 1024;
// Images of at least this many samples are subtracted in bands of rows in parallel.
constexpr qint64 kParallelSamples = 1 << 20;
// The stripe count handed to parallel_for_ is height / 64, so 3000 rows give 46.875 stripes.
constexpr int kRowsPerBand = 64;

bool validDepth(int bitDepth)
{
    return bitDepth == 8 || bitDepth == 10 || bitDepth == 12 || bitDepth == 16;
}

// In place: v > limit gives 0xFFFF, else v << shift.
void shiftSaturate(uint16_t *p, qint64 n, int shift)
{
    // A shift of 0 means 16-bit data: samples stay as read and nothing can saturate.
    if (shift == 0)
        return;
    // The largest value that survives the shift. For 12 bits the shift is 4 and limit 0x0FFF, so
    // 0x0ABC becomes 0xABC0 while 0x1000, beyond 12 bits, becomes 0xFFFF.
    const uint16_t limit = uint16_t(0xFFFFu >> shift);
    qint64 i = 0;
#if defined(__SSE2__)
    const __m128i limitV = _mm_set1_epi16(short(limit));
    const __m128i zero = _mm_setzero_si128();
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        // Lanes within the bit depth subtract (saturating) to 0.
        const __m128i inRange = _mm_cmpeq_epi16(_mm_subs_epu16(v, limitV), zero);
        // Out-of-range lanes get an all-ones mask ORed over the shifted value, forcing 0xFFFF;
        // in-range lanes keep the plain shift.
        v = _mm_or_si128(_mm_sll_epi16(v, count), _mm_andnot_si128(inRange, _mm_cmpeq_epi16(zero, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), v);
    }
#endif
    // The tail of fewer than eight samples, or every sample when SSE2 is not compiled in.
    for (; i < n; ++i)
        p[i] = p[i] > limit ? uint16_t(0xFFFF) : uint16_t(p[i] << shift);
}

// Checks shared by both subtractions; prepares out.
bool checkSubtraction(const cv::Mat &in, cv::Mat &out, const int blackLevel[4], int width, int height)
{
    // Every one of the four levels must lie in 0..kMaxBlackLevel; the upper bound keeps the
    // stretch divisor 65535 - bl at least 1.
    if (!blackLevel || width < 1 || height < 1)
        return false;
    for (int c = 0; c < 4; ++c)
        if (blackLevel[c] < 0 || blackLevel[c] > RawInput::kMaxBlackLevel)
            return false;
    if (in.type() != CV_16UC1 || in.rows != height || in.cols != width)
        return false;
    // An empty out is allocated only after all input checks, so a failed call leaves it empty; a
    // non-empty out is never reallocated, which lets it share in's data.
    if (out.empty()) {
        out.create(height, width, CV_16UC1);
        return true;
    }
    return out.type() == CV_16UC1 && out.rows == height && out.cols == width;
}

void subtractRow(const uint16_t *s, uint16_t *d, int width, int b0, int b1)
{
    int x = 0;
#if defined(__SSE2__)
    // _mm_set_epi16 takes the highest lane first, so lane 0, an even column, gets b0; x advances
    // by 16, keeping lane 0 on an even column.
    const __m128i bl = _mm_set_epi16(short(b1), short(b0), short(b1), short(b0), short(b1), short(b0), short(b1),
                                     short(b0));
    for (; x + 16 <= width; x += 16) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x + 8));
        // Unsigned saturating subtraction clamps samples below black to 0, matching subtractSample
        // for inputs in 0..65535 and levels in 0..65534.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_subs_epu16(v0, bl));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x + 8), _mm_subs_epu16(v1, bl));
    }
#endif
    for (; x < width; ++x)
        d[x] = subtractSample(s[x], (x & 1) ? b1 : b0);
}

#if defined(__SSE2__)
// Four lanes of the stretch; the same single-precision steps as stretchSample.
inline __m128i stretch4(__m128i v32, __m128i bl, __m128 divisor)
{
    // The zero-extended sample minus the level is negative for samples below black; that negative
    // value is clamped to 0 below.
    __m128 f = _mm_cvtepi32_ps(_mm_sub_epi32(v32, bl));
    f = _mm_mul_ps(f, _mm_set1_ps(65535.0f));
    f = _mm_div_ps(f, divisor);
    f = _mm_add_ps(f, _mm_set1_ps(0.5f));
    // Clamping before truncation gives the same as truncating and then clamping.
    f = _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
    // cvtt truncates toward zero, like int() in stretchSample.
    return _mm_cvttps_epi32(f);
}

// Packs eight values in 0..65535 to unsigned 16 bits with SSE2 only.
inline __m128i packU16(__m128i lo, __m128i hi)
{
    // Shifting the values into the signed range lets the signed-saturating packs_epi32 pack
    // without saturating, and the XOR with 0x8000 undoes the shift: 65535 becomes 32767, packs to
    // 0x7FFF and returns as 0xFFFF; 0 becomes -32768, 0x8000, then 0.
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(short(0x8000));
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias32), _mm_sub_epi32(hi, bias32)), bias16);
}
#endif

#if defined(TONVIX_HAVE_AVX2_PATH)
// Sixteen samples per step with 256-bit lanes: the same IEEE single-precision steps in
// the same order, so the results equal the SSE2 and scalar paths bit for bit.
__attribute__((target("avx2"))) int stretchRowAvx2(const uint16_t *s, uint16_t *d, int width, int b0, int b1)
{
    // _mm256_set_epi32 lists the highest lane first, so even lanes get b0; each lane's divisor is
    // 65535 minus that lane's level.
    const __m256i bl = _mm256_set_epi32(b1, b0, b1, b0, b1, b0, b1, b0);
    const __m256 divisor = _mm256_set_ps(float(65535 - b1), float(65535 - b0), float(65535 - b1), float(65535 - b0),
                                         float(65535 - b1), float(65535 - b0), float(65535 - b1), float(65535 - b0));
    const __m256 scale = _mm256_set1_ps(65535.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 top = _mm256_set1_ps(65535.0f);
    const __m256 zero = _mm256_setzero_ps();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        // Eight samples are zero-extended to 32 bits per register, two registers per step.
        const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x)));
        const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x + 8)));
        __m256 f = _mm256_cvtepi32_ps(_mm256_sub_epi32(v, bl));
        __m256 g = _mm256_cvtepi32_ps(_mm256_sub_epi32(w, bl));
        f = _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(f, scale), divisor), half);
        g = _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(g, scale), divisor), half);
        f = _mm256_min_ps(_mm256_max_ps(f, zero), top);
        g = _mm256_min_ps(_mm256_max_ps(g, zero), top);
        // packus works per 128-bit half: fix the order of the four quarters afterwards.
        const __m256i packed = _mm256_packus_epi32(_mm256_cvttps_epi32(f), _mm256_cvttps_epi32(g));
        // Control 0xD8 takes the 64-bit quarters in order 0, 2, 1, 3, putting f's eight samples
        // before g's.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    // The first column not yet done, always a multiple of 16, from which the SSE2 and scalar loops
    // continue.
    return x;
}

bool haveAvx2()
{
    // The CPU query runs once; a function-local static is initialised thread-safely in C++11 and
    // later.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

void stretchRow(const uint16_t *s, uint16_t *d, int width, int b0, int b1)
{
    int x = 0;
#if defined(TONVIX_HAVE_AVX2_PATH)
    if (haveAvx2())
        x = stretchRowAvx2(s, d, width, b0, b1);
#endif
#if defined(__SSE2__)
    // x is even here, so lane 0 is an even column.
    const __m128i bl = _mm_set_epi32(b1, b0, b1, b0);
    // Even lanes divide by 65535 - b0, odd lanes by 65535 - b1, matching bl lane for lane.
    const __m128 divisor = _mm_set_ps(float(65535 - b1), float(65535 - b0), float(65535 - b1), float(65535 - b0));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= width; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x));
        const __m128i lo = stretch4(_mm_unpacklo_epi16(v, zero), bl, divisor);
        const __m128i hi = stretch4(_mm_unpackhi_epi16(v, zero), bl, divisor);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), packU16(lo, hi));
    }
#endif
    // The last columns, fewer than eight, or the whole row without SSE2.
    for (; x < width; ++x)
        d[x] = stretchSample(s[x], (x & 1) ? b1 : b0);
}

template <class Row>
bool subtractImage(const cv::Mat &in, cv::Mat &out, const int blackLevel[4], int width, int height, int bayerPattern,
                   Row row)
{
    const cv::Mat src = in; // keeps the source alive should out be the same matrix
    if (!checkSubtraction(src, out, blackLevel, width, height))
        return false;
    // Rows are independent: bands of rows run in parallel, each writing its own rows.
    cv::Mat dst = out;
    // Columns alternate between the channels at (y, 0) and (y, 1), so one pair of levels per row
    // covers the row.
    const auto band = [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const int b0 = blackLevel[bayerChannelIndex(bayerPattern, y, 0)];
            const int b1 = blackLevel[bayerChannelIndex(bayerPattern, y, 1)];
            row(src.ptr<uint16_t>(y), dst.ptr<uint16_t>(y), width, b0, b1);
        }
    };
    // Below 1 << 20 samples, e.g. 1024 x 1000, the whole image runs on the calling thread; 4000 x
    // 3000 (12 M samples) goes to parallel_for_.
    if (qint64(width) * height < kParallelSamples)
        band(cv::Range(0, height));
    else
        cv::parallel_for_(cv::Range(0, height), band, double(height) / kRowsPerBand);
    return true;
}

// Maps the pattern index to OpenCV's Bayer conversion code; -1 for an unknown pattern, which
// demosaic turns into a zero image.
int bgrCode(int bayerPattern)
{
    switch (bayerPattern) {
    case 0: return cv::COLOR_BayerRG2BGR;
    case 1: return cv::COLOR_BayerGR2BGR;
    case 2: return cv::COLOR_BayerGB2BGR;
    case 3: return cv::COLOR_BayerBG2BGR;
    default: return -1;
    }
}

int rgbCode(int bayerPattern)
{
    switch (bayerPattern) {
    case 0: return cv::COLOR_BayerRG2RGB;
    case 1: return cv::COLOR_BayerGR2RGB;
    case 2: return cv::COLOR_BayerGB2RGB;
    case 3: return cv::COLOR_BayerBG2RGB;
    default: return -1;
    }
}

void demosaic(const cv::Mat &raw, cv::Mat &out, int code)
{
    const cv::Mat src = raw;
    // demosaicing gets only a single-channel 8- or 16-bit image of at least 2 x 2; anything else,
    // like an unknown code, yields zeros of src's size, 16-bit whatever the input depth.
    const bool usable = !src.empty() && src.channels() == 1 && (src.depth() == CV_16U || src.depth() == CV_8U)
                        && src.rows >= 2 && src.cols >= 2;
    if (code < 0 || !usable) {
        out = cv::Mat::zeros(src.size(), CV_16UC3);
        return;
    }
    cv::demosaicing(src, out, code);
}

} // namespace

bool readRawFile(const QString &path, uint16_t *dst, int width, int height, int bitDepth)
{
    if (!dst || width < 1 || width > RawInput::kMaxSide || height < 1 || height > RawInput::kMaxSide
        || !validDepth(bitDepth))
        return false;
    const qint64 count = qint64(width) * qint64(height);
    RegularFile opened(path);
    QFile *file = opened.file();
    // A file shorter than the frame is refused before anything is read; a longer one is read only
    // up to count samples.
    if (!file || file->size() < count * 2)
        return false;
    // 0 for 16-bit data, 6 for 10-bit, 8 for 8-bit.
    const int shift = 16 - bitDepth;
    for (qint64 done = 0; done < count;) {
        const qint64 n = std::min(kChunkSamples, count - done);
        uint16_t *chunk = dst + done;
        // Reads straight into dst; each chunk is then byte-swapped on big-endian hosts and shifted
        // before the next read.
        if (file->read(reinterpret_cast<char *>(chunk), n * 2) != n * 2)
            return false;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        for (qint64 i = 0; i < n; ++i)
            chunk[i] = qFromLittleEndian(chunk[i]);
#endif
        shiftSaturate(chunk, n, shift);
        done += n;
    }
    return true;
}

qint64 rawFileBytes(int width, int height, int bytesPerSample)
{
    // The largest case, 10000 x 10000 x 2, gives 200,000,000, computed in 64 bits.
    if (width < 1 || width > RawInput::kMaxSide || height < 1 || height > RawInput::kMaxSide || bytesPerSample < 1)
        return 0;
    return qint64(width) * qint64(height) * qint64(bytesPerSample);
}

QString rawFileSizeMismatch(const QString &path, qint64 expectedBytes)
{
    const QFileInfo info(path);
    // A non-empty description of what stands at the name takes precedence over the readability and
    // size checks.
    const QString other = describeNonRegularFile(path);
    if (!other.isEmpty())
        return QStringLiteral("%1: %2.").arg(info.fileName(), other);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("%1: can not be read.").arg(info.fileName());
    const qint64 found = info.size();
    if (found == expectedBytes)
        return QString();
    return QStringLiteral("%1: %2 bytes, expected %3 bytes for the raw options.")
        .arg(info.fileName())
        .arg(found)
        .arg(expectedBytes);
}

QString rawFileSizeRefusal(const QString &path, qint64 expectedBytes)
{
    const QFileInfo info(path);
    // Only a missing or unreadable path with no description yields empty here; everything else
    // gets rawFileSizeMismatch's result, which is also empty for a matching size.
    if ((!info.isFile() || !info.isReadable()) && describeNonRegularFile(path).isEmpty())
        return QString();
    return rawFileSizeMismatch(path, expectedBytes);
}

bool subtractBlackLevel(const cv::Mat &in, cv::Mat &out, const int blackLevel[4], int width, int height,
                        int bayerPattern)
{
    return subtractImage(in, out, blackLevel, width, height, bayerPattern, subtractRow);
}

bool subtractBlackLevelStretch(const cv::Mat &in, cv::Mat &out, const int blackLevel[4], int width, int height,
                               int bayerPattern)
{
    return subtractImage(in, out, blackLevel, width, height, bayerPattern, stretchRow);
}

bool splitBayerPlanes(const cv::Mat &raw, cv::Mat planes[4], int width, int height, int bayerPattern)
{
    if (!planes || width < 2 || height < 2 || (width & 1) || (height & 1) || bayerPattern < 0 || bayerPattern > 3)
        return false;
    if (raw.type() != CV_16UC1 || raw.rows != height || raw.cols != width)
        return false;
    const cv::Mat src = raw;
    // All four planes are allocated before the loop fills every one of their samples.
    for (int c = 0; c < 4; ++c)
        planes[c] = cv::Mat::zeros(height / 2, width / 2, CV_16UC1);
    for (int y = 0; y < height; ++y) {
        const uint16_t *s = src.ptr<uint16_t>(y);
        // Row y lands in row y/2 of two planes: for pattern 3 row 0 feeds planes 0 and 1, row 1
        // planes 2 and 3.
        uint16_t *even = planes[bayerChannelIndex(bayerPattern, y, 0)].ptr<uint16_t>(y / 2);
        uint16_t *odd = planes[bayerChannelIndex(bayerPattern, y, 1)].ptr<uint16_t>(y / 2);
        for (int x = 0; x < width; x += 2) {
            even[x / 2] = s[x];
            odd[x / 2] = s[x + 1];
        }
    }
    return true;
}

bool filterBayerPlanes(cv::Mat src[4], cv::Mat dst[4], int mode)
{
    if (!src || !dst || mode < 0 || mode > 2)
        return false;
    for (int k = 0; k < 4; ++k)
        if (src[k].empty() || src[k].channels() != 1)
            return false;
    for (int k = 0; k < 4; ++k) {
        // in is a header on src[k]'s data and result is a fresh matrix, so assigning dst[k] is
        // sound even when dst is src.
        const cv::Mat in = src[k];
        cv::Mat result;
        switch (mode) {
        // Sigma 0 lets OpenCV derive the Gaussian's sigma from the 5 x 5 size.
        case 0: cv::GaussianBlur(in, result, cv::Size(5, 5), 0, 0, cv::BORDER_REFLECT_101); break;
        case 1: cv::medianBlur(in, result, 5); break;
        default: cv::blur(in, result, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101); break;
        }
        dst[k] = result;
    }
    return true;
}

void demosaicToBgr(const cv::Mat &raw, cv::Mat &out, int bayerPattern)
{
    demosaic(raw, out, bgrCode(bayerPattern));
}

void demosaicToRgb(const cv::Mat &raw, cv::Mat &out, int bayerPattern)
{
    demosaic(raw, out, rgbCode(bayerPattern));
}

cv::Mat computeCenterWbGain(const cv::Mat &bgr)
{
    // Both gains start at 1.0, and each stays so when its sum is zero or the input is unusable.
    cv::Mat gain(1, 2, CV_32FC1, cv::Scalar(1.0));
    if (bgr.empty() || bgr.channels() != 3)
        return gain;
    const int cols = bgr.cols;
    const int rows = bgr.rows;
    // The window reaches cols/10 and rows/10 to each side of the centre: 4000 x 3000 gives columns
    // 1600..2399 and rows 1200..1799; a side under 10 gives 0 and the defaults.
    const cv::Rect window(cols / 2 - cols / 10, rows / 2 - rows / 10, 2 * (cols / 10), 2 * (rows / 10));
    if (window.width <= 0 || window.height <= 0)
        return gain;
    const cv::Scalar sum = cv::sum(bgr(window));
    const float sumB = float(sum[0]);
    const float sumG = float(sum[1]);
    const float sumR = float(sum[2]);
    // Index 0 holds G/R, index 1 G/B.
    if (sumR != 0.0f)
        gain.at<float>(0, 0) = sumG / sumR;
    if (sumB != 0.0f)
        gain.at<float>(0, 1) = sumG / sumB;
    return gain;
}

QImage matToQImage(const cv::Mat &image)
{
    // Only 8-bit matrices map onto these QImage formats.
    if (image.empty() || image.depth() != CV_8U)
        return QImage();
    QImage::Format format;
    switch (image.channels()) {
    case 1: format = QImage::Format_Indexed8; break;
    case 3: format = QImage::Format_RGB888; break;
    case 4: format = QImage::Format_RGBA8888; break;
    default: return QImage();
    }
    QImage out(image.cols, image.rows, format);
    if (out.isNull())
        return out;
    if (format == QImage::Format_Indexed8) {
        // Maps each index to the equal grey, so Indexed8 shows the raw byte values.
        QVector<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        out.setColorTable(grey);
    }
    // Copied row by row because QImage pads scanlines to 32-bit boundaries and the matrix may have
    // its own row step; only cols x channels bytes of each row are copied.
    const size_t rowBytes = size_t(image.cols) * size_t(image.channels());
    for (int y = 0; y < image.rows; ++y)
        std::memcpy(out.scanLine(y), image.ptr<uchar>(y), rowBytes);
    return out;
}
