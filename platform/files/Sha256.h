#pragma once

// The SHA-256 of a stream of bytes. With the processor's SHA instructions (x86-64) a
// corner image of 201 MB takes about 0.15 s instead of the 1.5 s QCryptographicHash
// takes (bench_digest); without them QCryptographicHash computes it.

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QCryptographicHash;

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(const char *data, qint64 size);
    void addData(const QByteArray &bytes) { addData(bytes.constData(), bytes.size()); }
    // The digest of the bytes added, 32 bytes. Nothing may be added after it.
    QByteArray result();

    static QByteArray hash(const QByteArray &bytes);
    // Whether this processor's SHA instructions compute it.
    static bool usesShaInstructions();

private:
    quint32 mState[8];
    unsigned char mBlock[64]; // the part of a block added so far
    int mInBlock = 0;
    quint64 mLength = 0; // bytes added
    std::unique_ptr<QCryptographicHash> mPlain; // without the SHA instructions
};
