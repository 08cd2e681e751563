// Fuzz target for the viewer's readers: the input's picture header is looked at as a
// picture file's (nothing decoded), then it is taken as a tagged container, a packed raw
// or a headerless frame (by its first bytes, as the factory chooses), and every frame is
// rendered in both types with histograms and block reads. A headerless input's layout
// comes from its own first bytes.
#include "PictureBounds.h"
#include "RawParse.h"
#include "ZVRawParse.h"
#include "imageObject.h"
#include "renderImage.h"
#include "unknownObject.h"

#include <QBuffer>
#include <QImageReader>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const int n = int(size);
    {
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), n);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        int64_t claimed = -1;
        QSize pictureSize(-2, -2);
        switch (PictureBounds::checkHeader(reader, &claimed, &pictureSize)) {
        case PictureBounds::Header::Unreadable:
            if (claimed != 0 || pictureSize.isValid())
                __builtin_trap();
            break;
        case PictureBounds::Header::Fits:
        case PictureBounds::Header::TooManyScans: // a JPEG within the size limits
            if (claimed <= 0 || claimed > PictureBounds::kMaxDecodeBytes || pictureSize.isEmpty())
                __builtin_trap();
            break;
        case PictureBounds::Header::TooLarge:
            if (claimed <= PictureBounds::kMaxDecodeBytes)
                __builtin_trap();
            break;
        }
    }
    std::unique_ptr<imageObject> object;
    if (RawParse::isRawContainer(data, n))
        object = std::make_unique<RawParse>(QString());
    else if (n >= ZVRawParse::kHeaderSize && data[0] == 0x80 && data[1] == 0x80)
        object = std::make_unique<ZVRawParse>(QString());
    else
        object = std::make_unique<unknownObject>(QString());
    if (!object->loadFromMemory(data, n))
        return 0;
    if (auto *headerless = dynamic_cast<unknownObject *>(object.get())) {
        const uint32_t v = n >= 4 ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                        uint32_t(data[3]) << 24
                                  : 0;
        UnknownLayout layout;
        layout.width = 1 + int(v & 0x3F);
        layout.height = 1 + int(v >> 6 & 0x3F);
        layout.isPacked = int(v >> 12 & 1);
        layout.bitDepth = 8 + 2 * int(v >> 13 & 3);
        layout.endian = int(v >> 15 & 1);
        layout.format = int(v >> 16 & 7);
        layout.align = int(v >> 19 & 0x1F);
        layout.offset = int(v >> 24 & 0x3F);
        headerless->setLayout(layout);
    }
    for (int frame : {0, 1, 2, 4, 6, 8, 16})
        for (int type : {kTypeRgb, kTypeGray}) {
            const QImage shown = renderImage(object.get(), frame, type);
            if (!shown.isNull()) {
                QVector<HistogramChannel> channels;
                QVector<int> lows, highs;
                histogramOfImage(shown, channels, lows, highs);
            }
            const int needed = object->convertTo(nullptr, 0, type, frame);
            // A buffer only for data that fits its layout (a header may claim any size).
            if (needed > 0 && needed <= (1 << 24) && object->renderable(type, frame)) {
                std::vector<u8> out(static_cast<size_t>(needed));
                object->convertTo(out.data(), needed, type, frame);
            }
        }
    QVector<HistogramChannel> channels;
    QVector<int> lows, highs;
    for (int type : {1, 2, 3})
        object->getHistogram(object->supportedFrames().value(0), channels, lows, highs, type);
    int largest = 0;
    object->getRawHistogram(object->supportedFrames().value(0), 256, &largest);
    if (auto *raw = dynamic_cast<RawParse *>(object.get())) {
        std::vector<uint8_t> block(4096);
        for (int tag = 0xFF00; tag <= 0xFF0C; ++tag)
            raw->getBlock(tag, block.data(), int(block.size()));
        raw->bayerName();
        raw->hdrModeName();
    }
    return 0;
}
