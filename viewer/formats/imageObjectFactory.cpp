#include "imageObject.h"

#include "FileClaim.h"
#include "RegularFile.h"
#include "RawParse.h"
#include "ZVRawParse.h"
#include "jpgParse.h"
#include "unknownObject.h"

#include <QFile>
#include <QImage>

#include <memory>
#include <optional>
#include <new>

imageObject *imageObjectFactory(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    // A pipe at a picked name is refused, not waited on.
    std::optional<RegularFile> picture(std::in_place, path);
    QFile *file = picture->file();
    if (!file)
        return nullptr;
    const FileFormat format = chooseFileFormat(*file);
    if (format.kind < 0)
        return nullptr;
    const int n = int(format.fileBytes);
    std::unique_ptr<u8[]> bytes(new (std::nothrow) u8[size_t(n)]);
    if (!bytes || file->read(reinterpret_cast<char *>(bytes.get()), n) != n)
        return nullptr;
    picture.reset();
    const u8 *data = bytes.get();

    int kind = format.kind;
    if (kind == kKindDecoded) {
        // A picture is decoded once and kept; the decoder checks the header of the bytes
        // it decodes again, so a file changed since the look is still bounded.
        QImage decoded;
        switch (jpgParse::decodePicture(data, n, &decoded)) {
        case PictureCheck::TooLarge:
            return nullptr;
        case PictureCheck::Decoded: {
            // The file's bytes are freed before the conversion: the load holds the
            // decoder's output with either them or the converted pixels, never all three.
            bytes.reset();
            auto object = std::make_unique<jpgParse>(path);
            return object->loadFromImage(decoded) ? object.release() : nullptr;
        }
        case PictureCheck::NotAPicture:
            kind = format.undecodedKind;
            break;
        }
    }
    std::unique_ptr<imageObject> object;
    switch (kind) {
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
