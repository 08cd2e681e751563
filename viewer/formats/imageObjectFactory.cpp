#include "imageObject.h"

#include "RawParse.h"
#include "ZVRawParse.h"
#include "jpgParse.h"
#include "unknownObject.h"

#include <QFile>
#include <QImage>

#include <memory>
#include <new>

int undecodedKind(const u8 *data, int size)
{
    if (RawParse::isRawContainer(data, size))
        return kKindRawContainer;
    if (data && size >= ZVRawParse::kHeaderSize && (data[0] | data[1] << 8) == ZVRawParse::kMagic)
        return kKindPackedRaw;
    return kKindHeaderless;
}

imageObject *imageObjectFactory(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = file.size();
    if (size < 1 || size > kMaxFileBytes)
        return nullptr;
    std::unique_ptr<u8[]> bytes(new (std::nothrow) u8[size_t(size)]);
    if (!bytes || file.read(reinterpret_cast<char *>(bytes.get()), size) != size)
        return nullptr;
    file.close();
    const u8 *data = bytes.get();
    const int n = int(size);

    // A picture Qt decodes is decoded once and kept; one whose header claims more than
    // the viewer takes is refused before the decoder allocates anything.
    QImage decoded;
    switch (jpgParse::decodePicture(data, n, &decoded)) {
    case PictureCheck::TooLarge:
        return nullptr;
    case PictureCheck::Decoded: {
        // The file's bytes are freed before the conversion: the load holds the decoder's
        // output with either them or the converted pixels, never all three.
        bytes.reset();
        auto object = std::make_unique<jpgParse>(path);
        return object->loadFromImage(decoded) ? object.release() : nullptr;
    }
    case PictureCheck::NotAPicture:
        break;
    }
    std::unique_ptr<imageObject> object;
    switch (undecodedKind(data, n)) {
    case kKindRawContainer:
        object = std::make_unique<RawParse>(path);
        break;
    case kKindPackedRaw:
        object = std::make_unique<ZVRawParse>(path);
        break;
    default:
        object = std::make_unique<unknownObject>(path);
        break;
    }
    // The object keeps the bytes read here rather than a copy of them.
    if (!object->loadFromOwnedBytes(bytes.release(), n))
        return nullptr;
    return object.release();
}
