#pragma once

// Pictures read and written with OpenCV's codecs, for the pages and the workers.
//
// A codec refuses some headers by throwing (a picture whose header claims more pixels
// than the decoder allows, a width beyond its limit): these functions catch that and
// report it as a picture that cannot be read or written. Saves go through a temporary
// file beside the target, so a failed save leaves the previous file as it was.

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

namespace ImageFiles {

// The picture at path decoded with the cv::imread flags; an empty matrix when the file
// cannot be opened or decoded, or its name cannot be given to the decoder. Its header is
// read first: a picture whose header gives no size, or claims more than the image
// viewer decodes (PictureBounds), is refused before anything is allocated.
cv::Mat read(const QString &path, int flags);

// image encoded as the file extension says (".png", ".bmp", ...) into bytes; false, with
// bytes empty, when the codec refuses it.
bool encode(const QString &extension, const cv::Mat &image, QByteArray &bytes);

// image encoded for the extension of path and written over path through a temporary
// file; true only when every byte is in place. On failure path keeps its old content
// and error (when given) says why.
bool write(const QString &path, const cv::Mat &image, QString *error = nullptr);

} // namespace ImageFiles
