#pragma once

// Pictures read and written with OpenCV's codecs, for the pages and the workers.
//
// A codec refuses some headers by throwing (a picture whose header claims more pixels
// than the decoder allows, a width beyond its limit): these functions catch that and
// report it as a picture that cannot be read or written. Saves go through a temporary
// file beside the target, so a failed save leaves the previous file as it was.

#include "PictureBounds.h"

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

struct WrittenFile;

namespace ImageFiles {

// No file beyond this holds a picture within the limits: a picture's file is at most
// about the size it decodes to (an uncompressed bitmap), and that is bounded. A larger
// file is refused unread.
constexpr qint64 kLargestFile = PictureBounds::kMaxDecodeBytes + (qint64(1) << 20);

// The picture at path decoded with the cv::imread flags; an empty matrix when the file
// cannot be read or decoded. The file is read once; its header is read first, that of
// the decoder OpenCV picks by the file's first bytes (SignatureHeader: BMP, JPEG, PNG and
// the PBM family): a picture of another format, whose header gives no size, that claims
// more than the image viewer decodes (PictureBounds), or a JPEG of more scans than
// PictureBounds::kMaxJpegScans, is refused before anything is allocated for it. The
// picture is decoded from the bytes whose header was read.
cv::Mat read(const QString &path, int flags);

// What the header of the picture at path says, decoding nothing: whether read() would
// decode it, and the size it claims (empty when the header gives none).
struct Header
{
    PictureBounds::Header status = PictureBounds::Header::Unreadable;
    // The size stored, before any turn that an orientation tag asks for: the size read()
    // decodes it at with cv::IMREAD_IGNORE_ORIENTATION.
    cv::Size size;
};
Header header(const QString &path);

// The largest of 1, 2, 4 and 8 by which a picture of size can be divided and still cover
// bound in both directions; 1 for an empty bound.
int reductionFor(const cv::Size &size, const cv::Size &bound);

// The picture at path decoded at 1/reductionFor(its size, bound) of its size, with the
// same header checks as read(). A JPEG is decoded at the reduced size directly; other
// formats are decoded whole and then shrunk. flags: IMREAD_COLOR for 8-bit B, G, R, or
// IMREAD_ANYCOLOR | IMREAD_ANYDEPTH to keep grey as grey and the file's depth (an alpha
// channel is dropped), either with IMREAD_IGNORE_ORIENTATION to keep the pixels as
// stored. The divisor comes from the stored size. *reduction (when given) receives the
// divisor used.
cv::Mat readReduced(const QString &path, int flags, const cv::Size &bound, int *reduction = nullptr);

// image encoded as the file extension says (".png", ".bmp", ...) into bytes; false, with
// bytes empty, when the codec refuses it.
bool encode(const QString &extension, const cv::Mat &image, QByteArray &bytes);

// image encoded for the extension of path and written over path through a temporary
// file; true only when every byte is in place. On failure path keeps its old content
// and error (when given) says why. Each write puts a new file in place; written (when
// given) receives that file's identity and the digest of the bytes (SafeSave::write).
bool write(const QString &path, const cv::Mat &image, QString *error = nullptr, WrittenFile *written = nullptr);

} // namespace ImageFiles
