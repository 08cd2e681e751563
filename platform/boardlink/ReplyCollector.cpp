#include "ReplyCollector.h"

#include "ToolServerPacket.h"

#include <cstring>

const char ReplyCollector::kStatusPrefix[] = "##StatusMessage##";

namespace {

bool startsWithPrefix(const char *data, qint64 size, qint64 *matched)
{
    const qint64 n = qMin<qint64>(size, ReplyCollector::kStatusPrefixSize);
    if (matched)
        *matched = n;
    return std::memcmp(data, ReplyCollector::kStatusPrefix, size_t(n)) == 0;
}

} // namespace

void ReplyCollector::feed(const QByteArray &chunk)
{
    feed(chunk.constData(), chunk.size());
}

void ReplyCollector::feed(const char *data, qint64 size)
{
    if (!data || size <= 0)
        return;
    if (mInSideStatus) {
        feedSideStatus(data, size);
        return;
    }
    if (inFrame() && size >= kStatusPrefixSize && startsWithPrefix(data, size, nullptr)) {
        mInSideStatus = true;
        mSideStatus.clear();
        feedSideStatus(data, size);
        return;
    }
    appendFrameBytes(data, size);
}

void ReplyCollector::appendFrameBytes(const char *data, qint64 size)
{
    // In slices, so that a huge chunk neither overflows an int nor piles up behind a
    // header that is refused after its first slice.
    constexpr qint64 kSlice = qint64(1) << 20;
    while (size > 0) {
        const qint64 n = qMin(size, kSlice);
        mBuffer.append(data, int(n));
        if (!parseBuffer())
            return;
        data += n;
        size -= n;
    }
}

void ReplyCollector::feedSideStatus(const char *data, qint64 size)
{
    const qint64 before = mSideStatus.size();
    mSideStatus.append(data, int(qMin<qint64>(size, kMaxStatus + 2)));
    const qint64 end = statusEnd(mSideStatus, 0);
    if (end < 0) {
        if (mSideStatus.size() > kMaxStatus)
            fail(QStringLiteral("Status text without its closing \"##\" within %1 bytes.").arg(kMaxStatus));
        return;
    }
    Item item;
    item.kind = Item::Status;
    item.bytes = mSideStatus.left(int(end));
    mItems.push_back(item);
    mInSideStatus = false;
    mSideStatus.clear();
    // The rest of this chunk continues the interrupted frame.
    const qint64 used = end - before;
    appendFrameBytes(data + used, size - used);
}

qint64 ReplyCollector::statusEnd(const QByteArray &bytes, qint64 from)
{
    qint64 at = from + kStatusPrefixSize;
    for (int closing = 0; closing < 3; ++closing) {
        const qint64 found = bytes.indexOf("##", int(at));
        if (found < 0)
            return -1;
        at = found + 2;
    }
    return at;
}

bool ReplyCollector::parseBuffer()
{
    qint64 pos = 0;
    while (pos < mBuffer.size()) {
        const char *p = mBuffer.constData() + pos;
        const qint64 left = mBuffer.size() - pos;

        if (p[0] == '#') {
            qint64 matched = 0;
            if (!startsWithPrefix(p, left, &matched)) {
                fail(QStringLiteral("Neither a frame nor a status text: wrong magic."));
                return false;
            }
            if (matched < kStatusPrefixSize)
                break;
            const qint64 end = statusEnd(mBuffer, pos);
            if (end < 0) {
                if (left > kMaxStatus) {
                    fail(QStringLiteral("Status text without its closing \"##\" within %1 bytes.").arg(kMaxStatus));
                    return false;
                }
                break;
            }
            Item item;
            item.kind = Item::Status;
            item.bytes = mBuffer.mid(int(pos), int(end - pos));
            mItems.push_back(item);
            pos = end;
            continue;
        }

        if (!ToolServerPacket::magicMatches(p, left)) {
            fail(QStringLiteral("Reply with a wrong magic."));
            return false;
        }
        ToolServerPacket::Header header;
        if (!ToolServerPacket::readHeader(p, left, &header)) {
            mExpected = -1;
            break;
        }
        const qint64 length = header.frameLength();
        if (length > kMaxFrame) {
            fail(QStringLiteral("Reply frame of %1 bytes is larger than the limit of %2 bytes.").arg(length).arg(kMaxFrame));
            return false;
        }
        if (header.payloadLength > header.payloadSize) {
            fail(QStringLiteral("Reply payload length %1 is larger than its payload size %2.")
                     .arg(header.payloadLength)
                     .arg(header.payloadSize));
            return false;
        }
        mExpected = length;
        if (left < length)
            break;
        Item item;
        item.kind = Item::Frame;
        item.bytes = mBuffer.mid(int(pos), int(length));
        mItems.push_back(item);
        mExpected = -1;
        pos += length;
    }
    if (pos > 0)
        mBuffer.remove(0, int(pos));
    return true;
}

void ReplyCollector::fail(const QString &message)
{
    mBuffer.clear();
    mSideStatus.clear();
    mInSideStatus = false;
    mExpected = -1;
    Item item;
    item.kind = Item::Error;
    item.error = message;
    mItems.push_back(item);
}

ReplyCollector::Item ReplyCollector::takeItem()
{
    if (mItems.empty())
        return Item();
    Item item = std::move(mItems.front());
    mItems.pop_front();
    return item;
}

bool ReplyCollector::inFrame() const
{
    return !mBuffer.isEmpty() && mBuffer.at(0) != '#';
}

void ReplyCollector::reset()
{
    mBuffer.clear();
    mSideStatus.clear();
    mInSideStatus = false;
    mExpected = -1;
    mItems.clear();
}
