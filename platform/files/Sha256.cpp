#include "Sha256.h"

#include <QCryptographicHash>

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {

constexpr int kSha256Bytes = 32;

} // namespace

Sha256::Sha256()
    : mContext(EVP_MD_CTX_new())
{
    // The crypto library finds SHA-256 in the providers its configuration loads: one that
    // loads none that has it (only the base provider, say) leaves it without. Qt's own
    // gives the same digest then.
    if (!mContext || EVP_DigestInit_ex(mContext, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(mContext);
        mContext = nullptr;
        ERR_clear_error(); // the failure is handled: it is no error for a later caller to find
        mFallback = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(mContext);
}

void Sha256::addData(const char *data, qint64 size)
{
    if (size <= 0 || mFailed)
        return;
    if (mFallback) {
        // QCryptographicHash takes an int's worth at a time.
        for (qint64 at = 0; at < size;) {
            const int piece = int(qMin<qint64>(size - at, 1 << 30));
            mFallback->addData(data + at, piece);
            at += piece;
        }
        return;
    }
    if (EVP_DigestUpdate(mContext, data, size_t(size)) != 1) {
        mFailed = true;
        ERR_clear_error();
    }
}

QByteArray Sha256::result()
{
    if (mFallback)
        return mFallback->result();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (mFailed || EVP_DigestFinal_ex(mContext, digest, &length) != 1 || length != kSha256Bytes) {
        ERR_clear_error();
        return QByteArray();
    }
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QByteArray Sha256::hash(const QByteArray &bytes)
{
    Sha256 sha;
    sha.addData(bytes);
    return sha.result();
}
