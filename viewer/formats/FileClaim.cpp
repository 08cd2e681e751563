#include "FileClaim.h"

#include "RegularFile.h"
#include "RawParse.h"
#include "ZVRawParse.h"

#include <QFile>
#include <QImageReader>

PictureLoadCost rawLoadCost(int64_t fileBytes)
{
    PictureLoadCost cost;
    if (fileBytes < 1 || fileBytes > kMaxFileBytes)
        return cost;
    const int64_t pixels = fileBytes * 8 / kFewestFileBitsPerPixel;
    cost.held = fileBytes + 4 * pixels;
    cost.peak = cost.held + fileBytes;
    return cost;
}

namespace {

// The kind of object the factory makes of a file's bytes when they are no decoded
// picture: a raw container, a packed raw or a headerless file. The first 21 bytes decide.
int undecodedKind(const u8 *data, int size)
{
    if (RawParse::isRawContainer(data, size))
        return kKindRawContainer;
    if (data && size >= ZVRawParse::kHeaderSize && (data[0] | data[1] << 8) == ZVRawParse::kMagic)
        return kKindPackedRaw;
    return kKindHeaderless;
}

} // namespace

FileFormat chooseFileFormat(QIODevice &file)
{
    FileFormat format;
    const int64_t size = file.size();
    if (size < 1 || size > kMaxFileBytes || !file.seek(0))
        return format;
    u8 head[32] = {};
    const qint64 got = file.read(reinterpret_cast<char *>(head), sizeof head);
    if (got < 0 || !file.seek(0))
        return format;
    format.fileBytes = size;
    format.undecodedKind = undecodedKind(head, int(got));
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    int64_t bytes = 0;
    QSize pictureSize;
    switch (PictureBounds::checkHeader(reader, &bytes, &pictureSize)) {
    case PictureBounds::Header::TooLarge:
    case PictureBounds::Header::TooManyScans:
        return FileFormat();
    case PictureBounds::Header::Fits:
        format.kind = kKindDecoded;
        format.pictureSize = pictureSize;
        format.pictureFormat = reader.imageFormat();
        format.decodedBytes = bytes;
        break;
    case PictureBounds::Header::Unreadable:
        format.kind = format.undecodedKind;
        break;
    }
    // The reader leaves the file where its look ended.
    if (!file.seek(0))
        return FileFormat();
    return format;
}

FileClaim claimFile(const QString &path)
{
    FileClaim claim;
    RegularFile picture(path); // a pipe at the name is refused, not waited on
    if (!picture.file())
        return claim;
    const FileFormat format = chooseFileFormat(*picture.file());
    claim.kind = format.kind;
    if (format.kind == kKindDecoded)
        claim.cost = jpgParse::loadCost(int64_t(format.pictureSize.width()) * format.pictureSize.height(),
                                        format.decodedBytes, !jpgParse::readsDirectly(format.pictureFormat),
                                        format.fileBytes);
    else if (format.kind >= 0)
        claim.cost = rawLoadCost(format.fileBytes);
    return claim;
}
