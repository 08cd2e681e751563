#pragma once

// The bytes of a random-access device from a position on, read a chunk at a time, so
// that a header walked a byte or a block at a time costs one read per chunk. The device
// is left where the last chunk read left it: callers put it back.

#include <QByteArray>
#include <QIODevice>

class DeviceBytes
{
public:
    DeviceBytes(QIODevice &device, qint64 at) : mDevice(device), mAt(at) {}

    // The next byte; -1 past the end.
    int next()
    {
        if (mAt < mChunkAt || mAt >= mChunkAt + mChunk.size()) {
            if (mAt >= mDevice.size() || !mDevice.seek(mAt))
                return -1;
            mChunk = mDevice.read(kChunkBytes);
            mChunkAt = mAt;
            if (mChunk.isEmpty())
                return -1;
        }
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

private:
    static constexpr qint64 kChunkBytes = 4096;

    QIODevice &mDevice;
    qint64 mAt;
    QByteArray mChunk;
    qint64 mChunkAt = 0;
};
