#include "Sha256.h"

#include <QCryptographicHash>

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TONVIX_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
const quint32 kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
const quint32 kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#ifdef TONVIX_SHA_INSTRUCTIONS

bool processorHasShaInstructions()
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
}

// Runs count 64-byte blocks through the compression function. The state is kept as the
// instructions take it: A, B, E, F in one register and C, D, G, H in the other, highest
// lane first; every SHA256RNDS2 makes two rounds and leaves the old A, B, E, F as the
// new C, D, G, H.
__attribute__((target("sha,sse4.1,ssse3"))) void compressWithShaInstructions(quint32 state[8],
                                                                          const unsigned char *blocks,
                                                                          std::size_t count)
{
    // Each 32-bit word of a block is big-endian.
    const __m128i byteOrder = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    __m128i abef = _mm_set_epi32(int(state[0]), int(state[1]), int(state[4]), int(state[5]));
    __m128i cdgh = _mm_set_epi32(int(state[2]), int(state[3]), int(state[6]), int(state[7]));
    for (std::size_t n = 0; n < count; ++n, blocks += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        // The message schedule, four words a register: w[0] holds the words of rounds
        // i .. i + 3 of the current group, w[1] .. w[3] the three groups after it.
        __m128i w[4];
        for (int j = 0; j < 4; ++j)
            w[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * j)), byteOrder);
        for (int group = 0; group < 16; ++group) {
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kRoundConstants + 4 * group));
            __m128i wk = _mm_add_epi32(w[0], k);
            // Two rounds: cdgh takes the new A, B, E, F, and abef, the old ones, is the new
            // C, D, G, H. Two more, with the upper words, and each is its own again.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            wk = _mm_shuffle_epi32(wk, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
            if (group < 12) {
                // The words four groups on: W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16].
                const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w[0], w[1]), _mm_alignr_epi8(w[3], w[2], 4));
                const __m128i next = _mm_sha256msg2_epu32(partial, w[3]);
                w[0] = w[1];
                w[1] = w[2];
                w[2] = w[3];
                w[3] = next;
            } else {
                w[0] = w[1];
                w[1] = w[2];
                w[2] = w[3];
            }
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    state[0] = quint32(_mm_extract_epi32(abef, 3));
    state[1] = quint32(_mm_extract_epi32(abef, 2));
    state[4] = quint32(_mm_extract_epi32(abef, 1));
    state[5] = quint32(_mm_extract_epi32(abef, 0));
    state[2] = quint32(_mm_extract_epi32(cdgh, 3));
    state[3] = quint32(_mm_extract_epi32(cdgh, 2));
    state[6] = quint32(_mm_extract_epi32(cdgh, 1));
    state[7] = quint32(_mm_extract_epi32(cdgh, 0));
}

#else

bool processorHasShaInstructions()
{
    return false;
}

void compressWithShaInstructions(quint32 *, const unsigned char *, std::size_t) {}

#endif

} // namespace

bool Sha256::usesShaInstructions()
{
    static const bool has = processorHasShaInstructions();
    return has;
}

Sha256::Sha256()
{
    std::memcpy(mState, kInitialState, sizeof mState);
    if (!usesShaInstructions())
        mPlain = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
}

Sha256::~Sha256() = default;

void Sha256::addData(const char *data, qint64 size)
{
    if (size <= 0)
        return;
    if (mPlain) {
        // QCryptographicHash takes an int at a time.
        for (qint64 done = 0; done < size;) {
            const int part = int(qMin<qint64>(size - done, 1 << 30));
            mPlain->addData(data + done, part);
            done += part;
        }
        return;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    std::size_t left = std::size_t(size);
    mLength += quint64(left);
    if (mInBlock > 0) {
        const std::size_t part = qMin<std::size_t>(left, std::size_t(64 - mInBlock));
        std::memcpy(mBlock + mInBlock, bytes, part);
        mInBlock += int(part);
        bytes += part;
        left -= part;
        if (mInBlock < 64)
            return;
        compressWithShaInstructions(mState, mBlock, 1);
        mInBlock = 0;
    }
    const std::size_t whole = left / 64;
    if (whole > 0)
        compressWithShaInstructions(mState, bytes, whole);
    bytes += whole * 64;
    left -= whole * 64;
    std::memcpy(mBlock, bytes, left);
    mInBlock = int(left);
}

QByteArray Sha256::result()
{
    if (mPlain)
        return mPlain->result();
    // The padding: a one bit, zeros up to 56 bytes of the last block, the length in bits.
    const quint64 bits = mLength * 8;
    unsigned char tail[72] = {0x80};
    const int zeros = (mInBlock < 56 ? 56 : 120) - mInBlock - 1;
    for (int i = 0; i < 8; ++i)
        tail[1 + zeros + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    addData(reinterpret_cast<const char *>(tail), 1 + zeros + 8);
    QByteArray digest(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = char(mState[i] >> (24 - 8 * j));
    return digest;
}

QByteArray Sha256::hash(const QByteArray &bytes)
{
    Sha256 sha;
    sha.addData(bytes);
    return sha.result();
}
