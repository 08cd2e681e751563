#pragma once

// The SHA-256 of a stream of bytes, computed by the system's crypto library, which uses
// the processor's SHA instructions where it has them: a corner image of 201 MB takes a
// tenth of the time QCryptographicHash takes (bench_digest).

#include <QByteArray>
#include <QtGlobal>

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
    // The digest of the bytes added, 32 bytes. Nothing may be added after it.
    QByteArray result();

    static QByteArray hash(const QByteArray &bytes);

private:
    evp_md_ctx_st *mContext = nullptr;
};
