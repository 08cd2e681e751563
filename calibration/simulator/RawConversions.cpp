#include "RawConversions.h"

#include "ImageFiles.h"
#include "RawPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <limits>
#include <vector>

RawConversionResult convertPackageToRaw(const QString &folder, const QString &name, int width, int height,
                                        int bitDepth)
{
    RawConversionResult result;
    QFile in(QDir(folder).filePath(name));
    if (!in.open(QIODevice::ReadOnly) || in.size() > std::numeric_limits<int>::max()) {
        result.status = RawConversionResult::CannotOpen;
        return result;
    }
    const qint64 fileSize = in.size();
    const QByteArray head = in.read(std::min<qint64>(fileSize, RawPackage::kHeaderSize));
    if (head.size() != std::min<qint64>(fileSize, RawPackage::kHeaderSize)) {
        result.status = RawConversionResult::CannotOpen;
        return result;
    }
    // The header, or the raw options without one, tell the size the file must have, and a
    // header must describe the raw options' frame: any other file is refused before it is
    // read whole or its samples are allocated (raw options of 10000 x 10000 would zero-fill
    // 200 MB for each file).
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 30)
        || !rawPackageLayout(reinterpret_cast<const uint8_t *>(head.constData()), head.size(), fileSize, width,
                             height, bitDepth)
                .valid) {
        result.status = RawConversionResult::BadPackage;
        return result;
    }
    // The whole file in one buffer, read again from the start: only the short head is
    // read twice, the samples are held once.
    if (!in.seek(0)) {
        result.status = RawConversionResult::CannotOpen;
        return result;
    }
    const QByteArray bytes = in.read(fileSize);
    if (bytes.size() != fileSize) {
        result.status = RawConversionResult::CannotOpen;
        return result;
    }
    std::vector<uint16_t> samples(std::size_t(width) * std::size_t(height), 0);
    if (!unpackRawPackage(reinterpret_cast<const uint8_t *>(bytes.constData()), samples.data(), bytes.size(), width,
                          height, bitDepth)) {
        result.status = RawConversionResult::BadPackage;
        return result;
    }
    const QString resultFolder = QDir(folder).filePath(QStringLiteral("result"));
    result.outputPath = resultFolder + QLatin1Char('/') + name;
    QSaveFile out(result.outputPath);
    const qint64 size = qint64(samples.size()) * 2;
    if (!QDir().mkpath(resultFolder) || !out.open(QIODevice::WriteOnly)) {
        result.status = RawConversionResult::CannotWrite;
        return result;
    }
    // The buffered tail goes out in flush(); commit() alone would not see it fail.
    if (out.write(reinterpret_cast<const char *>(samples.data()), size) != size || !out.flush() ||
        out.error() != QFileDevice::NoError) {
        out.cancelWriting();
        result.status = RawConversionResult::CannotWrite;
        return result;
    }
    if (!out.commit()) {
        result.status = RawConversionResult::CannotWrite;
        return result;
    }
    result.status = RawConversionResult::Ok;
    return result;
}

RawConversionResult convertPgmToRaw(const QString &folder, const QString &name, int bitDepth)
{
    RawConversionResult result;
    const QString path = QDir(folder).filePath(name);
    result.outputPath = QDir(folder).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".raw"));
    if (!QFileInfo(path).isReadable()) {
        result.status = RawConversionResult::CannotOpen;
        return result;
    }
    const cv::Mat picture = ImageFiles::read(path, cv::IMREAD_UNCHANGED);
    if (picture.empty()) {
        result.status = RawConversionResult::CannotOpen;
        return result;
    }
    if (picture.type() != CV_16UC1 || bitDepth < 1 || bitDepth > 16) {
        result.status = RawConversionResult::NotPgm16;
        return result;
    }
    if (QFileInfo::exists(result.outputPath)) {
        result.status = RawConversionResult::TargetExists;
        return result;
    }
    const int shift = 16 - bitDepth;
    const uint32_t top = (1u << bitDepth) - 1;
    std::vector<uint16_t> samples(picture.total());
    for (int r = 0; r < picture.rows; ++r) {
        const uint16_t *row = picture.ptr<uint16_t>(r);
        uint16_t *o = samples.data() + std::size_t(r) * std::size_t(picture.cols);
        for (int c = 0; c < picture.cols; ++c)
            o[c] = shift == 0 ? row[c] : uint16_t(std::min(top, (uint32_t(row[c]) + (1u << (shift - 1))) >> shift));
    }
    // NewOnly: never replaces a file that appeared meanwhile.
    QFile out(result.outputPath);
    const qint64 size = qint64(samples.size()) * 2;
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        result.status = QFileInfo::exists(result.outputPath) ? RawConversionResult::TargetExists
                                                             : RawConversionResult::CannotWrite;
        return result;
    }
    if (out.write(reinterpret_cast<const char *>(samples.data()), size) != size || !out.flush()) {
        out.remove();
        result.status = RawConversionResult::CannotWrite;
        return result;
    }
    result.status = RawConversionResult::Ok;
    return result;
}
