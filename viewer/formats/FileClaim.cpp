#include "FileClaim.h"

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

FileClaim claimFile(const QString &path)
{
    FileClaim claim;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return claim;
    const int64_t size = file.size();
    if (size < 1 || size > kMaxFileBytes)
        return claim;
    {
        QImageReader reader(&file);
        // As the factory, which decodes the bytes it read: by their content alone.
        reader.setDecideFormatFromContent(true);
        int64_t bytes = 0;
        switch (PictureBounds::checkHeader(reader, &bytes)) {
        case PictureBounds::Header::TooLarge:
            return claim;
        case PictureBounds::Header::Fits: {
            const QSize picture = reader.size();
            claim.kind = kKindDecoded;
            claim.cost = jpgParse::loadCost(int64_t(picture.width()) * picture.height(), bytes,
                                            !jpgParse::readsDirectly(reader.imageFormat()), size);
            return claim;
        }
        case PictureBounds::Header::Unreadable:
            break;
        }
    }
    if (!file.seek(0))
        return claim;
    u8 head[32] = {};
    const qint64 got = file.read(reinterpret_cast<char *>(head), sizeof head);
    if (got < 0)
        return claim;
    claim.kind = undecodedKind(head, int(got));
    claim.cost = rawLoadCost(size);
    return claim;
}
