#include "Sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

Sha256::Sha256()
    : mContext(EVP_MD_CTX_new())
{
    // Only an allocation can fail here, and a digest that silently misses bytes would
    // make another writer's file look like ours: that is no state to go on from.
    if (!mContext || EVP_DigestInit_ex(mContext, EVP_sha256(), nullptr) != 1)
        std::abort();
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(mContext);
}

void Sha256::addData(const char *data, qint64 size)
{
    if (size > 0 && EVP_DigestUpdate(mContext, data, size_t(size)) != 1)
        std::abort();
}

QByteArray Sha256::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(mContext, digest, &length) != 1 || length != 32)
        std::abort();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QByteArray Sha256::hash(const QByteArray &bytes)
{
    Sha256 sha;
    sha.addData(bytes);
    return sha.result();
}
