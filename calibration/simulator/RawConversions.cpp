#include "RawConversions.h"

#include "HiddenFiles.h"
#include "ImageFiles.h"
#include "NoReplaceRename.h"
#include "RawPackage.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace {

enum class Placing {
    Replace,     // the output takes the place of a file at its name
    KeepExisting // a file at its name stays, and the output is dropped
};

enum class Written { Done, TargetExists, Failed };

// Writes size bytes into a new part file beside path and gives it path's name only once
// every byte was written and the file closed without an error. A write that fails (a
// full disk, a file-size limit) leaves nothing under path and removes the part file; the
// part file's name is short and hidden and ends in ".part", so it fits the name limit
// beside an output name of any length and no "*.raw" listing takes it for a raw. It is
// created like any other file, so the output gets the mode the umask gives.
// beforeRename, when given, is called once the part file is whole, just before it takes
// path's name.
Written writeWholeFile(const QString &path, const char *data, qint64 size, Placing placing,
                       const std::function<void()> &beforeRename = {})
{
    QFile part;
    if (!openNewHiddenFile(part, QFileInfo(path).absolutePath(), QStringLiteral(".part")))
        return Written::Failed;
    // The buffered tail goes out in close(), whose failure only shows in error().
    const bool written = part.write(data, size) == size;
    part.close();
    if (!written || part.error() != QFileDevice::NoError) {
        QFile::remove(part.fileName());
        return Written::Failed;
    }
    if (beforeRename)
        beforeRename();
    if (placing == Placing::Replace) {
        if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) == 0)
            return Written::Done;
        QFile::remove(part.fileName());
        return Written::Failed;
    }
    bool partLeft = false;
    switch (renameNoReplace(part.fileName(), path, &partLeft)) {
    case NoReplaceResult::Done:
        if (partLeft)
            QFile::remove(part.fileName()); // the file has both names: the part's one goes
        return Written::Done;
    case NoReplaceResult::Taken:
        QFile::remove(part.fileName());
        return Written::TargetExists;
    case NoReplaceResult::Failed:
        break;
    }
    QFile::remove(part.fileName());
    return Written::Failed;
}

} // namespace

RawConversionResult convertPackageToRaw(const QString &folder, const QString &name, int width, int height,
                                        int bitDepth)
{
    RawConversionResult result;
    // Only a regular file is read: a pipe put at a listed name is refused, not waited on.
    RegularFile opened(QDir(folder).filePath(name));
    QFile *in = opened.file();
    if (!in || in->size() > std::numeric_limits<int>::max()) {
        result.status = RawConversionResult::CannotOpen;
        return result;
    }
    const qint64 fileSize = in->size();
    const QByteArray head = in->read(std::min<qint64>(fileSize, RawPackage::kHeaderSize));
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
    if (!in->seek(0)) {
        result.status = RawConversionResult::CannotOpen;
        return result;
    }
    const QByteArray bytes = in->read(fileSize);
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
    if (!QDir().mkpath(resultFolder)
        || writeWholeFile(result.outputPath, reinterpret_cast<const char *>(samples.data()),
                          qint64(samples.size()) * 2, Placing::Replace)
               != Written::Done) {
        result.status = RawConversionResult::CannotWrite;
        return result;
    }
    result.status = RawConversionResult::Ok;
    return result;
}

RawConversionResult convertPgmToRaw(const QString &folder, const QString &name, int bitDepth,
                                    const std::function<void()> &beforeRename)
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
    if (pathOccupied(result.outputPath)) {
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
    // A file that appeared at the name meanwhile is never replaced.
    switch (writeWholeFile(result.outputPath, reinterpret_cast<const char *>(samples.data()),
                           qint64(samples.size()) * 2, Placing::KeepExisting, beforeRename)) {
    case Written::Done:
        result.status = RawConversionResult::Ok;
        break;
    case Written::TargetExists:
        result.status = RawConversionResult::TargetExists;
        break;
    case Written::Failed:
        result.status = RawConversionResult::CannotWrite;
        break;
    }
    return result;
}
