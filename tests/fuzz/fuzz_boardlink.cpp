// Fuzz target for what the program and the board read from the peer: the reply
// collector (bytes fed in chunks whose sizes the input picks), the status text parser
// and the file packet parser.
#include "FileTransferPacket.h"
#include "ReplyCollector.h"
#include "ToolServerPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// One error stands for a run of bad bytes: two never follow each other without a good
// item between them (last carries the kind across calls).
void drain(ReplyCollector &collector, ReplyCollector::Item::Kind &last)
{
    while (collector.hasItem()) {
        const ReplyCollector::Item item = collector.takeItem();
        check(!(item.kind == ReplyCollector::Item::Error && last == ReplyCollector::Item::Error));
        last = item.kind;
        switch (item.kind) {
        case ReplyCollector::Item::Frame: {
            ToolServerPacket::Header header;
            check(ToolServerPacket::readHeader(item.bytes, &header));
            check(header.magic == ToolServerPacket::kMagic);
            check(header.frameLength() == item.bytes.size());
            check(item.bytes.size() <= ReplyCollector::kMaxFrame);
            QByteArray payload;
            check(ToolServerPacket::extractPayload(item.bytes, &payload));
            check(payload.size() == int(header.payloadLength));
            break;
        }
        case ReplyCollector::Item::Status: {
            check(item.bytes.startsWith(ReplyCollector::kStatusPrefix));
            check(item.bytes.endsWith("##"));
            FileTransferPacket::Status status;
            FileTransferPacket::parseStatus(item.bytes, &status);
            break;
        }
        case ReplyCollector::Item::Error:
            check(!item.error.isEmpty());
            break;
        case ReplyCollector::Item::None:
            check(false);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const qint64 n = qint64(size);

    // In chunks of 1..64 bytes, the size taken from the first byte.
    if (n > 0) {
        const qint64 chunk = 1 + (data[0] & 0x3F);
        ReplyCollector collector;
        ReplyCollector::Item::Kind last = ReplyCollector::Item::None;
        for (qint64 at = 0; at < n; at += chunk) {
            collector.feed(bytes + at, qMin(chunk, n - at));
            check(collector.pendingBytes() <= n);
            drain(collector, last);
        }
    }
    // The same bytes as one chunk.
    ReplyCollector whole;
    ReplyCollector::Item::Kind last = ReplyCollector::Item::None;
    whole.feed(bytes, n);
    drain(whole, last);

    const QByteArray all = QByteArray::fromRawData(bytes, int(size));
    FileTransferPacket::Status status;
    FileTransferPacket::parseStatus(all, &status);

    FileTransferPacket::Parsed parsed;
    if (FileTransferPacket::parse(all, &parsed)) {
        check(parsed.data.size() + FileTransferPacket::kOverhead == all.size());
        QString path;
        FileTransferPacket::targetPath(QStringLiteral("root"), parsed.targetDir, parsed.fileName, &path);
    }
    quint64 packetSize = 0;
    FileTransferPacket::peekPacketSize(bytes, n, &packetSize);

    QByteArray payload;
    ToolServerPacket::extractPayload(all, &payload);
    return 0;
}
