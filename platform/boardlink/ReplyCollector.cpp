/*
 * Splits a byte stream from the board into ordered items: binary tool-server frames found by their
 * magic, "##StatusMessage##" texts ended by three more "##", and error items. feed first drops
 * late bytes of a frame given up by dropPartialFrame. A status text that begins a chunk while a
 * frame is half-buffered goes to mSideStatus, and everything else is appended to mBuffer, where
 * parseBuffer cuts complete items from the front. After bad bytes, fail sets mResync so parsing
 * jumps to the next magic or status prefix, and sets mQuiet so a run of bad bytes yields a single
 * error item. takeItem hands items out in arrival order, and reset returns the collector to its
 * starting state.
 */
#include "ReplyCollector.h"

#include "ToolServerPacket.h"

#include <QtEndian>

#include <cstring>

const char ReplyCollector::kStatusPrefix[] = "##StatusMessage##";

namespace {

// Only the bytes present are compared, so a short "##Sta" counts as a match. *matched tells the
// caller whether the whole prefix was seen.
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
    // Example: after mSkip is set to 100, a 60-byte chunk without the magic is dropped and mSkip
    // falls to 40. A following 50-byte chunk loses its first 40 bytes, and the remaining 10 are
    // parsed.
    if (mSkip > 0) {
        // The late rest of a dropped frame goes silently; a new frame ends the skipping.
        char magic[4];
        qToLittleEndian<quint32>(ToolServerPacket::kMagic, magic);
        // The magic is only looked for at the start of a chunk.
        if (size >= 4 && std::memcmp(data, magic, 4) == 0) {
            mSkip = 0;
        } else {
            const qint64 n = qMin(size, mSkip);
            mSkip -= n;
            data += n;
            size -= n;
            if (size == 0)
                return;
        }
    }
    if (mInSideStatus) {
        feedSideStatus(data, size);
        return;
    }
    // A status text is diverted only when the chunk itself starts with the full prefix while a
    // frame is partly buffered. Otherwise its bytes go to mBuffer.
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
    // Each call adds at most kMaxStatus + 2 bytes. Bytes after the closing "##" are not lost,
    // because they are re-read from data using the count that the status used.
    mSideStatus.append(data, int(qMin<qint64>(size, kMaxStatus + 2)));
    const qint64 end = statusEnd(mSideStatus, 0);
    if (end < 0) {
        // Without a closing "##" in time, both the status and the interrupted frame are discarded,
        // and resync begins.
        if (mSideStatus.size() > kMaxStatus) {
            mSideStatus.clear();
            mInSideStatus = false;
            mBuffer.clear();
            fail(QStringLiteral("Status text without its closing \"##\" within %1 bytes.").arg(kMaxStatus));
        }
        return;
    }
    Item item;
    item.kind = Item::Status;
    item.bytes = mSideStatus.left(int(end));
    mItems.push_back(item);
    mQuiet = false;
    mInSideStatus = false;
    mSideStatus.clear();
    // The rest of this chunk continues the interrupted frame.
    const qint64 used = end - before;
    appendFrameBytes(data + used, size - used);
}

qint64 ReplyCollector::statusEnd(const QByteArray &bytes, qint64 from)
{
    // Returns the index just past the third "##" after the prefix, or -1 while any of them is
    // missing. For "##StatusMessage##FileTransfer##Success##a##" this is the full length.
    qint64 at = from + kStatusPrefixSize;
    for (int closing = 0; closing < 3; ++closing) {
        const qint64 found = bytes.indexOf("##", int(at));
        if (found < 0)
            return -1;
        at = found + 2;
    }
    return at;
}

qint64 ReplyCollector::syncPoint(const QByteArray &bytes, qint64 from, qint64 *keep)
{
    char magic[4];
    qToLittleEndian<quint32>(ToolServerPacket::kMagic, magic);
    const QByteArray magicBytes(magic, 4);
    const QByteArray status(kStatusPrefix, kStatusPrefixSize);
    const qint64 atMagic = bytes.indexOf(magicBytes, int(from));
    const qint64 atStatus = bytes.indexOf(status, int(from));
    if (atMagic >= 0 || atStatus >= 0) {
        *keep = 0;
        // When both a magic and a status prefix are found, the earlier one wins.
        return atMagic < 0 ? atStatus : atStatus < 0 ? atMagic : qMin(atMagic, atStatus);
    }
    // Nothing yet: keep the longest tail that may be the start of either.
    *keep = 0;
    const qint64 size = bytes.size() - from;
    // A tail is kept if it could be the start of the magic (shorter than 4) or of the status
    // prefix, so a marker split across chunks is still found. A full prefix would already have
    // been found above.
    for (qint64 n = qMin<qint64>(size, kStatusPrefixSize - 1); n > 0; --n) {
        const char *tail = bytes.constData() + bytes.size() - n;
        if ((n < 4 && std::memcmp(tail, magic, size_t(n)) == 0) || std::memcmp(tail, kStatusPrefix, size_t(n)) == 0) {
            *keep = n;
            break;
        }
    }
    return -1;
}

bool ReplyCollector::parseBuffer()
{
    qint64 pos = 0;
    while (pos < mBuffer.size()) {
        if (mResync) {
            // After an error: skip to the next frame magic or status text.
            qint64 keep = 0;
            const qint64 at = syncPoint(mBuffer, pos, &keep);
            if (at < 0) {
                // Everything is discarded except the kept tail.
                pos = mBuffer.size() - keep;
                break;
            }
            pos = at;
            mResync = false;
        }
        const char *p = mBuffer.constData() + pos;
        const qint64 left = mBuffer.size() - pos;

        if (p[0] == '#') {
            qint64 matched = 0;
            if (!startsWithPrefix(p, left, &matched)) {
                fail(QStringLiteral("Neither a frame nor a status text: wrong magic."));
                ++pos;
                continue;
            }
            // A partial prefix at the end of the buffer waits for more bytes.
            if (matched < kStatusPrefixSize)
                break;
            const qint64 end = statusEnd(mBuffer, pos);
            if (end < 0) {
                // Past kMaxStatus bytes without the closing "##", the text is given up and parsing
                // resyncs from the next byte.
                if (left > kMaxStatus) {
                    fail(QStringLiteral("Status text without its closing \"##\" within %1 bytes.").arg(kMaxStatus));
                    ++pos;
                    continue;
                }
                break;
            }
            Item item;
            item.kind = Item::Status;
            item.bytes = mBuffer.mid(int(pos), int(end - pos));
            mItems.push_back(item);
            mQuiet = false;
            pos = end;
            continue;
        }

        if (!ToolServerPacket::magicMatches(p, left)) {
            fail(QStringLiteral("Reply with a wrong magic."));
            // Advancing one byte makes the resync search start just past the bad spot.
            ++pos;
            continue;
        }
        ToolServerPacket::Header header;
        // A false result stops parsing and keeps the bytes for the next feed. mExpected is cleared
        // because the length is not yet known.
        if (!ToolServerPacket::readHeader(p, left, &header)) {
            mExpected = -1;
            break;
        }
        const qint64 length = header.frameLength();
        if (length > kMaxFrame) {
            fail(QStringLiteral("Reply frame of %1 bytes is larger than the limit of %2 bytes.").arg(length).arg(kMaxFrame));
            ++pos;
            continue;
        }
        if (header.payloadLength > header.payloadSize) {
            fail(QStringLiteral("Reply payload length %1 is larger than its payload size %2.")
                     .arg(header.payloadLength)
                     .arg(header.payloadSize));
            ++pos;
            continue;
        }
        // mExpected is recorded so that dropPartialFrame knows how many late bytes to skip.
        mExpected = length;
        if (left < length)
            break;
        Item item;
        item.kind = Item::Frame;
        item.bytes = mBuffer.mid(int(pos), int(length));
        mItems.push_back(item);
        mQuiet = false;
        mExpected = -1;
        pos += length;
    }
    if (pos > 0)
        mBuffer.remove(0, int(pos));
    return true;
}

void ReplyCollector::fail(const QString &message)
{
    // The stream goes on at the next magic or status text; one error stands for the
    // whole run of bad bytes up to the next good item.
    mExpected = -1;
    mResync = true;
    // mQuiet is cleared each time a good item is pushed, so the next error after it is reported
    // again.
    if (mQuiet)
        return;
    mQuiet = true;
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
    // True when a frame is partly buffered: there are bytes, they are not a status text, and the
    // collector is not resyncing.
    return !mResync && !mBuffer.isEmpty() && mBuffer.at(0) != '#';
}

void ReplyCollector::dropPartialFrame()
{
    // Example: with 200 of an expected 500 bytes buffered, the next 300 incoming bytes are
    // skipped.
    if (mExpected > 0 && mBuffer.size() < mExpected) {
        mSkip = mExpected - mBuffer.size();
    } else if (inFrame()) {
        mResync = true;
        mQuiet = true;
    }
    mBuffer.clear();
    mExpected = -1;
    mSideStatus.clear();
    mInSideStatus = false;
}

void ReplyCollector::reset()
{
    mSkip = 0;
    mResync = false;
    mQuiet = false;
    mBuffer.clear();
    mSideStatus.clear();
    mInSideStatus = false;
    mExpected = -1;
    mItems.clear();
}
