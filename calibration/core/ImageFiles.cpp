#include "ImageFiles.h"

#include "PictureBounds.h"
#include "SafeSave.h"
#include "SignatureHeader.h"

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

// The path for the decoder; empty when the name can not be given to it.
std::string decoderPath(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    if (local.isEmpty() || QFile::decodeName(local) != path)
        return std::string();
    return local.toStdString();
}

cv::Mat decode(const std::string &local, int flags)
{
    try {
        return cv::imread(local, flags);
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
    const std::string local = decoderPath(path);
    if (local.empty())
        return cv::Mat();
    // The header first: a file of a few kilobytes may claim a picture that the decoder
    // would allocate and fill for a minute. Pictures beyond the viewer's limits, and
    // files whose header gives no size, are not decoded. The header is the one of the
    // decoder cv::imread picks by the file's first bytes, read by that decoder's rules.
    if (SignatureHeader::checkFile(path) != PictureBounds::Header::Fits)
        return cv::Mat();
    return decode(local, flags);
}

Header header(const QString &path)
{
    Header out;
    QSize size;
    out.status = SignatureHeader::checkFile(path, nullptr, &size);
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
    const std::string local = decoderPath(path);
    if (local.empty())
        return cv::Mat();
    const Header head = header(path);
    if (head.status != PictureBounds::Header::Fits)
        return cv::Mat();
    const int by = reductionFor(head.size, bound);
    if (reduction)
        *reduction = by;
    // IMREAD_UNCHANGED can not be reduced: it stands for "every bit set".
    const int base = flags < 0 ? (cv::IMREAD_ANYCOLOR | cv::IMREAD_ANYDEPTH) : flags;
    return decode(local, by == 1 ? base : (base | reducedBits(by)));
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
