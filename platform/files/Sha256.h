#pragma once

// The SHA-256 of a stream of bytes, computed by the system's crypto library, which uses
// the processor's SHA instructions where it has them: a corner image of 201 MB takes a
// tenth of the time QCryptographicHash takes (bench_digest). Where the crypto library
// offers no SHA-256 (a configuration that loads none of its providers that have one),
// QCryptographicHash computes it: the digest is the same, only slower.

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QCryptographicHash;
struct evp_md_ctx_st;

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(const char *data, qint64 size);
    void addData(const QByteArray &bytes) { addData(bytes.constData(), bytes.size()); }
    // The digest of the bytes added, 32 bytes; empty when the crypto library failed on
    // them after it had taken the first ones (it could not get memory), which no caller
    // may take for any file's digest. Nothing may be added after it.
    QByteArray result();

    static QByteArray hash(const QByteArray &bytes);

private:
    evp_md_ctx_st *mContext = nullptr;               // the crypto library's, when it has the digest
    std::unique_ptr<QCryptographicHash> mFallback;   // else Qt's
    bool mFailed = false;                            // the crypto library failed on bytes added
};
