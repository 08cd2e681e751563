/*
 * Loads one ISO's frames for the noise calibrations into planes the caller has already sized. Both
 * readers share the checks and the per-file reader, and differ in which bit-depth field they read
 * and in file order.
 */
#include "NoiseInput.h"

#include "RawInput.h"
#include "RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

bool checkInput(const QStringList &paths, const NoiseCalibInput *in)
{
    if (!in || paths.size() > NoiseCalibInput::kPlanes)
        return false;
    if (in->width < 1 || in->width > RawInput::kMaxSide || in->height < 1 || in->height > RawInput::kMaxSide)
        return false;
    // The product is formed in 64 bits, so large sides cannot overflow int arithmetic.
    const size_t count = size_t(qint64(in->width) * qint64(in->height));
    for (int i = 0; i < paths.size(); ++i)
        if (in->planes[i].size() != count)
            return false;
    return true;
}

// Zeroes the plane, then reads up to count samples of bytesPerSample bytes into it.
bool readPlane(const QString &path, std::vector<int32_t> &plane, int bytesPerSample)
{
    RegularFile opened(path);
    QFile *file = opened.file();
    if (!file)
        return false;
    std::fill(plane.begin(), plane.end(), 0);
    // The read is capped at the plane's size. Extra bytes in a longer file are ignored, and a
    // shorter file leaves the zeroed tail.
    const qint64 want = qint64(plane.size()) * bytesPerSample;
    QByteArray bytes = file->read(want);
    // Integer division drops a trailing odd byte of a 2-byte file.
    const qint64 samples = bytes.size() / bytesPerSample;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    if (bytesPerSample == 1) {
        for (qint64 i = 0; i < samples; ++i)
            plane[size_t(i)] = p[i];
    } else {
        for (qint64 i = 0; i < samples; ++i)
            plane[size_t(i)] = int32_t(p[2 * i]) | (int32_t(p[2 * i + 1]) << 8);
    }
    return true;
}

} // namespace

bool readBayerNrRawFiles(const QStringList &paths, NoiseCalibInput *in)
{
    if (!checkInput(paths, in))
        return false;
    const int bytes = in->rawBitDepth < 9 ? 1 : 2;
    const int n = paths.size();
    for (int i = 0; i < n; ++i)
        if (!readPlane(paths.at(n - 1 - i), in->planes[i], bytes))
            return false;
    in->frameCount = n;
    return true;
}

bool readYnrYuvFiles(const QStringList &paths, NoiseCalibInput *in)
{
    if (!checkInput(paths, in))
        return false;
    const int bytes = in->yuvBitDepth < 9 ? 1 : 2;
    const int n = paths.size();
    for (int i = 0; i < n; ++i)
        if (!readPlane(paths.at(i), in->planes[i], bytes))
            return false;
    in->frameCount = n;
    return true;
}
