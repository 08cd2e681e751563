#include "ImageFiles.h"

#include "PictureBounds.h"
#include "SafeSave.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

#include <exception>
#include <limits>
#include <vector>

namespace ImageFiles {

cv::Mat read(const QString &path, int flags)
{
    const QByteArray local = QFile::encodeName(path);
    if (local.isEmpty() || QFile::decodeName(local) != path)
        return cv::Mat();
    // The header first: a file of a few kilobytes may claim a picture that the decoder
    // would allocate and fill for a minute. Pictures beyond the viewer's limits, and
    // files whose header gives no size, are not decoded.
    if (PictureBounds::checkFile(path) != PictureBounds::Header::Fits)
        return cv::Mat();
    try {
        return cv::imread(local.toStdString(), flags);
    } catch (const std::exception &) {
        // cv::Exception from a header the decoder refuses, or an allocation that failed
        return cv::Mat();
    }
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

bool write(const QString &path, const cv::Mat &image, QString *error)
{
    QString reason;
    QByteArray bytes;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty() || !encode(QLatin1Char('.') + suffix, image, bytes)) {
        reason = QStringLiteral("Can not encode the picture for ") + path;
    } else if (SafeSave::write(path, bytes, false, &reason)) {
        return true;
    }
    if (error)
        *error = reason;
    return false;
}

} // namespace ImageFiles
