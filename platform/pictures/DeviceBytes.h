#pragma once

// The bytes of a random-access device from a position on, read a chunk at a time, so
// that a header walked a byte or a block at a time costs one read per chunk. The device
// is left where the last chunk read left it: callers put it back.

#include <QByteArray>
#include <QIODevice>

#include <cstring>

class DeviceBytes
{
public:
    DeviceBytes(QIODevice &device, qint64 at) : mDevice(device), mAt(at) {}

    // The next byte; -1 past the end.
    int next()
    {
        if (!holdsAt() && !load())
            return -1;
        return uchar(mChunk[int(mAt++ - mChunkAt)]);
    }

    // n bytes into out; false past the end.
    bool take(int n, uchar *out)
    {
        for (int i = 0; i < n; ++i) {
            const int c = next();
            if (c < 0)
                return false;
            out[i] = uchar(c);
        }
        return true;
    }

    void skip(qint64 n) { mAt += n; }

    // Steps past the next byte of that value, looked for a chunk at a time rather than a
    // byte at a time; false when the device ends before one.
    bool skipPast(uchar value)
    {
        for (;;) {
            if (!holdsAt() && !load())
                return false;
            const char *from = mChunk.constData() + (mAt - mChunkAt);
            const size_t left = size_t(mChunkAt + mChunk.size() - mAt);
            if (const void *found = std::memchr(from, value, left)) {
                mAt += static_cast<const char *>(found) - from + 1;
                return true;
            }
            mAt += qint64(left);
        }
    }

private:
    static constexpr qint64 kChunkBytes = 4096;

    bool holdsAt() const { return mAt >= mChunkAt && mAt < mChunkAt + mChunk.size(); }

    // The chunk from the current position on; false at or past the end.
    bool load()
    {
        if (mAt >= mDevice.size() || !mDevice.seek(mAt))
            return false;
        mChunk = mDevice.read(kChunkBytes);
        mChunkAt = mAt;
        return !mChunk.isEmpty();
    }

    QIODevice &mDevice;
    qint64 mAt;
    QByteArray mChunk;
    qint64 mChunkAt = 0;
};
