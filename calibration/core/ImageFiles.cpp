#include "ImageFiles.h"

#include "PictureBounds.h"
#include "RegularFile.h"
#include "SafeSave.h"
#include "SignatureHeader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSize>

#include <opencv2/imgcodecs.hpp>

#include <exception>
#include <limits>
#include <vector>

namespace ImageFiles {

namespace {

constexpr int kLargestReduction = 8; // the JPEG decoder scales by 1/2, 1/4 and 1/8

// The picture file's bytes, read once: its header is checked and its picture decoded
// from these same bytes, so a file put at the name between the two is never decoded
// unchecked.
struct CheckedFile
{
    PictureBounds::Header status = PictureBounds::Header::Unreadable;
    cv::Size size; // the stored size its header claims
    QByteArray bytes;
};

CheckedFile checkedFile(const QString &path)
{
    CheckedFile out;
    RegularFile picture(path);
    QFile *file = picture.file();
    if (!file)
        return out;
    const qint64 size = file->size();
    if (size <= 0 || size > kLargestFile)
        return out;
    // The header as the file holds it first: a file it refuses is not read whole.
    const PictureBounds::Header first = SignatureHeader::check(*file);
    if (first != PictureBounds::Header::Fits) {
        out.status = first;
        return out;
    }
    out.bytes = file->read(size);
    if (out.bytes.size() != size)
        return CheckedFile();
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::ReadOnly);
    QSize claimed;
    out.status = SignatureHeader::check(buffer, nullptr, &claimed);
    if (out.status != PictureBounds::Header::Unreadable)
        out.size = cv::Size(claimed.width(), claimed.height());
    return out;
}

cv::Mat decode(const QByteArray &bytes, int flags)
{
    try {
        const cv::Mat encoded(1, bytes.size(), CV_8UC1, const_cast<char *>(bytes.constData()));
        return cv::imdecode(encoded, flags);
    } catch (const std::exception &) {
        // cv::Exception from a header the decoder refuses, or an allocation that failed
        return cv::Mat();
    }
}

// The cv::imread flag bits that divide a picture's size by reduction (2, 4 or 8).
int reducedBits(int reduction)
{
    switch (reduction) {
    case 2:
        return cv::IMREAD_REDUCED_GRAYSCALE_2;
    case 4:
        return cv::IMREAD_REDUCED_GRAYSCALE_4;
    case 8:
        return cv::IMREAD_REDUCED_GRAYSCALE_8;
    default:
        return 0;
    }
}

} // namespace

cv::Mat read(const QString &path, int flags)
{
    // The header first: a file of a few kilobytes may claim a picture that the decoder
    // would allocate and fill for a minute. Pictures beyond the viewer's limits, and
    // files whose header gives no size, are not decoded. The header is the one of the
    // decoder cv::imdecode picks by the file's first bytes, read by that decoder's rules.
    const CheckedFile file = checkedFile(path);
    if (file.status != PictureBounds::Header::Fits)
        return cv::Mat();
    return decode(file.bytes, flags);
}

Header header(const QString &path)
{
    Header out;
    RegularFile picture(path);
    if (!picture.file())
        return out;
    QSize size;
    out.status = SignatureHeader::check(*picture.file(), nullptr, &size);
    if (out.status != PictureBounds::Header::Unreadable)
        out.size = cv::Size(size.width(), size.height());
    return out;
}

int reductionFor(const cv::Size &size, const cv::Size &bound)
{
    if (bound.width <= 0 || bound.height <= 0)
        return 1;
    int reduction = 1;
    while (reduction < kLargestReduction && size.width / (reduction * 2) >= bound.width
           && size.height / (reduction * 2) >= bound.height)
        reduction *= 2;
    return reduction;
}

cv::Mat readReduced(const QString &path, int flags, const cv::Size &bound, int *reduction)
{
    if (reduction)
        *reduction = 1;
    const CheckedFile file = checkedFile(path);
    if (file.status != PictureBounds::Header::Fits)
        return cv::Mat();
    const int by = reductionFor(file.size, bound);
    if (reduction)
        *reduction = by;
    // IMREAD_UNCHANGED can not be reduced: it stands for "every bit set".
    const int base = flags < 0 ? (cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH) : flags;
    return decode(file.bytes, by == 1 ? base : (base | reducedBits(by)));
}

bool encode(const QString &extension, const cv::Mat &image, QByteArray &bytes)
{
    bytes.clear();
    if (image.empty())
        return false;
    std::vector<uchar> buffer;
    try {
        if (!cv::imencode(extension.toStdString(), image, buffer))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    if (buffer.size() > std::size_t(std::numeric_limits<int>::max()))
        return false;
    bytes = QByteArray(reinterpret_cast<const char *>(buffer.data()), int(buffer.size()));
    return !bytes.isEmpty();
}

bool write(const QString &path, const cv::Mat &image, QString *error, WrittenFile *written)
{
    QString reason;
    QByteArray bytes;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty() || !encode(QLatin1Char('.') + suffix, image, bytes)) {
        reason = QStringLiteral("Can not encode the picture for ") + path;
    } else if (SafeSave::write(path, bytes, false, &reason, written)) {
        return true;
    }
    if (error)
        *error = reason;
    return false;
}

} // namespace ImageFiles
