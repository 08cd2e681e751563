// Our ISP simulator: turns one normalised raw into an 8-bit YUV 4:2:2 semi-planar frame
// (and, in the "d2070_simulator" mode, a PNG) under <working directory>/result, with
// the modules and parameters of <config folder>/config.dat. See ../README.md.
#include "ConfigDat.h"
#include "IspPipeline.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QtEndian>

#include <cstdio>

namespace {

enum ExitCode {
    kOk = 0,
    kUsage = 1,
    kNameNotUnderstood = 2,
    kBadRaw = 3,
    kBadConfig = 4,
    kCannotWrite = 5,
};

int failWith(int code, const QString &message)
{
    std::fprintf(stderr, "zorvik_isp_simulator: %s\n", qPrintable(message));
    return code;
}

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The buffered tail goes out in flush(); commit() alone would not see it fail.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The picture as PNG bytes, empty when it can not be encoded. Qt's encoder keeps the
// program's start short (OpenCV's image codecs load a hundred libraries); the fast
// compression suits a picture that is only looked at.
QByteArray encodePng(const cv::Mat &bgr8)
{
    const QImage picture(bgr8.data, bgr8.cols, bgr8.rows, int(bgr8.step), QImage::Format_BGR888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG", 80))
        return {};
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args.at(3) != QLatin1String("-s") ||
        (args.at(4) != QLatin1String("d2070") && args.at(4) != QLatin1String("d2070_simulator")))
        return failWith(kUsage, QStringLiteral("usage: zorvik_isp_simulator.exe <raw> <config folder> -s d2070|d2070_simulator"));
    const QString rawPath = args.at(1);
    const QString configFolder = args.at(2);
    const bool png = args.at(4) == QLatin1String("d2070_simulator");

    SimRawName name;
    if (!parseSimRawName(rawPath, &name))
        return failWith(kNameNotUnderstood, QStringLiteral("%1 is no normalised raw name").arg(rawPath));

    QFile rawFile(rawPath);
    if (!rawFile.open(QIODevice::ReadOnly))
        return failWith(kBadRaw, QStringLiteral("cannot open %1").arg(rawPath));
    const qint64 expected = qint64(name.width) * name.height * 2;
    if (rawFile.size() != expected)
        return failWith(kBadRaw, QStringLiteral("%1 has %2 bytes, its name says %3").arg(rawPath).arg(rawFile.size()).arg(expected));
    cv::Mat raw16(name.height, name.width, CV_16UC1);
    if (rawFile.read(reinterpret_cast<char *>(raw16.data), expected) != expected)
        return failWith(kBadRaw, QStringLiteral("cannot read %1").arg(rawPath));
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        for (int r = 0; r < raw16.rows; ++r)
            for (int c = 0; c < raw16.cols; ++c)
                raw16.at<uint16_t>(r, c) = qFromLittleEndian(raw16.at<uint16_t>(r, c));

    ConfigDat config;
    QString error;
    if (!readConfigDat(QDir(configFolder).filePath(QStringLiteral("config.dat")), &config, &error))
        return failWith(kBadConfig, error);
    IspSettings settings;
    if (!ispSettingsFromConfig(config, name, &settings, &error))
        return failWith(kBadConfig, error);

    const IspOutput out = runIspPipeline(raw16, name, settings);

    const QString resultFolder = QDir::current().filePath(QStringLiteral("result"));
    if (!QDir().mkpath(resultFolder))
        return failWith(kCannotWrite, QStringLiteral("cannot make %1").arg(resultFolder));
    const QString rawFileName = QFileInfo(rawPath).fileName();
    const QString yuvPath = QDir(resultFolder).filePath(rawFileName + QStringLiteral("_conv422_422SP_8b.yuv_d2070.yuv"));
    if (png) {
        const QByteArray encoded = encodePng(out.bgr8);
        if (encoded.isEmpty() || !writeAtomically(QDir(resultFolder).filePath(rawFileName + QStringLiteral(".png")), encoded))
            return failWith(kCannotWrite, QStringLiteral("cannot write the picture of %1").arg(rawFileName));
    }
    if (!writeAtomically(yuvPath, out.nv16))
        return failWith(kCannotWrite, QStringLiteral("cannot write %1").arg(yuvPath));
    return kOk;
}
