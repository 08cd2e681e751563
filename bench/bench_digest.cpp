// The digest a writer keeps of the bytes it wrote (a corner image of 8192 x 8192 is
// 201 MB), beside the reference of QCryptographicHash on the same bytes.
// - BM_Sha256: ours (the system's crypto library, with the processor's SHA instructions
//   where it has them);
// - BM_QCryptographicHashSha256: the reference.
#include "Sha256.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>

namespace {

constexpr int kBytes = 64 << 20;

const QByteArray &bytes()
{
    static const QByteArray data = [] {
        QByteArray b(kBytes, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (char &c : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        return b;
    }();
    return data;
}

void BM_Sha256(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha256::hash(bytes()));
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond);

void BM_QCryptographicHashSha256(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(bytes(), QCryptographicHash::Sha256));
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_QCryptographicHashSha256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
