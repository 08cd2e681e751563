#include "FrameReceiver.h"

#include "AiqPacket.h"
#include "CaptureNames.h"
#include "CaptureProtocol.h"
#include "CaptureTimeouts.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <vector>

namespace {

// The file a frame is received into, beside its final place under a name of its own.
// It is created like any other file (so it gets the mode the process umask gives, as
// the finished frame keeps it) and removed again unless it was kept.
class PartFile
{
public:
    explicit PartFile(const QString &folder)
    {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QString name = folder + QStringLiteral("/.receiving-");
            for (int i = 0; i < 6; ++i)
                name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
            mFile.setFileName(name);
            if (mFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return;
            if (pathOccupied(name))
                continue; // taken: another name
            return;       // the folder refuses new files
        }
    }
    ~PartFile()
    {
        if (!mKept)
            mFile.remove();
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    bool isOpen() const { return mFile.isOpen(); }
    qint64 write(const char *data, qint64 size) { return mFile.write(data, size); }
    bool flush() { return mFile.flush(); }
    // Closes the file and gives it its final name without replacing anything there
    // (renameNoReplace): a file, a folder or a symbolic link at the name (dangling or
    // not) leaves it Taken and the file as it is. A part file that stays behind under
    // its own name is told in lines.
    NoReplaceResult rename(const QString &name, const FrameNamingCalls &calls, QStringList &lines)
    {
        mFile.close();
        if (mFile.error() != QFileDevice::NoError)
            return NoReplaceResult::Failed;
        bool partLeft = false;
        const NoReplaceResult renamed = renameNoReplace(mFile.fileName(), name, calls, &partLeft);
        if (renamed == NoReplaceResult::Done) {
            if (partLeft)
                lines << QStringLiteral("Can not remove file ") + mFile.fileName();
            mFile.setFileName(name);
        }
        return renamed;
    }
    void keep() { mKept = true; }

private:
    QFile mFile;
    bool mKept = false;
};

} // namespace

FrameNamingCalls systemNamingCalls()
{
    return systemNoReplaceCalls();
}

FrameReceipt receiveFrameFile(CaptureLink &link, const FrameRequest &request)
{
    FrameReceipt r;
    auto freeName = [&] {
        QString name = request.nameAt(QTime::currentTime());
        while (pathOccupied(name) || request.taken.contains(name)) {
            QThread::msleep(1);
            name = request.nameAt(QTime::currentTime());
        }
        return name;
    };
    QString name = freeName();

    PartFile part(QFileInfo(name).absolutePath());
    if (!part.isOpen()) {
        r.lines << QStringLiteral("Can not open file ") + name;
        return r;
    }
    const qint64 size = request.size;
    quint16 total = 0;
    // Samples are fixed as they arrive; a sample split between two pieces waits for its
    // second byte.
    std::vector<char> fixed;
    char carry = 0;
    bool haveCarry = false;
    qint64 kept = 0; // bytes of the frame written (never more than announced)
    bool writeFailed = false;
    qint64 count = 0;
    qint64 fired = 0;
    const int piece = CaptureTimeouts::scaled(request.pieceMs, request.waitScale);
    const int deadline = CaptureTimeouts::scaled(request.deadlineMs, request.waitScale);
    const CaptureLink::Result got = link.readStream(
        size, piece, deadline,
        [&](const char *data, qint64 n) {
            total = AiqPacket::byteSum(data, n, total);
            n = qMin(n, size - kept);
            if (n <= 0)
                return true;
            kept += n;
            const char *out = data;
            qint64 outSize = n;
            if (request.fixSamples) {
                fixed.resize(size_t(n) + 1);
                qint64 at = 0;
                if (haveCarry) { // the sample split over the last piece and this one
                    const char pair[2] = {carry, data[0]};
                    CaptureNames::fixRawSamples(pair, fixed.data(), 2, request.bits, request.multiple);
                    ++data;
                    --n;
                    at = 2;
                }
                const qint64 whole = n & ~qint64(1);
                CaptureNames::fixRawSamples(data, fixed.data() + at, whole, request.bits, request.multiple);
                at += whole;
                haveCarry = (n & 1) != 0;
                if (haveCarry)
                    carry = data[n - 1];
                out = fixed.data();
                outSize = at;
            }
            if (outSize > 0 && part.write(out, outSize) != outSize) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        &count, &fired);
    if (got != CaptureLink::Ok) {
        if (link.cancelled())
            return r;
        if (writeFailed) {
            r.lines << QStringLiteral("Can not write file ") + name;
            return r;
        }
        if (got == CaptureLink::Closed) { // the board ended the stream: no wait ran out
            r.lines << CaptureProtocol::streamClosedLine(count, size);
            return r;
        }
        // The limit that fired, as the protocol states it.
        const int limit = fired == piece ? request.pieceMs : request.deadlineMs;
        r.lines << QStringLiteral("Waiting for a raw data timeout!! > ") + CaptureTimeouts::seconds(limit)
                       + QStringLiteral("s    ") + QString::number(count) + QStringLiteral(" != ")
                       + QString::number(size);
        return r;
    }
    if (count > size) {
        r.lines << QStringLiteral("receiveCnt(%1) != rawDataSize(%2)").arg(count).arg(size);
        return r;
    }
    if (haveCarry && part.write(&carry, 1) != 1) { // an odd last byte is no sample
        r.lines << QStringLiteral("Can not write file ") + name;
        return r;
    }
    if (!part.flush()) {
        r.lines << QStringLiteral("Can not write file ") + name;
        return r;
    }
    // Whatever appeared at the name meanwhile is kept: the frame takes the next free one.
    for (;;) {
        const NoReplaceResult renamed = part.rename(name, request.naming, r.lines);
        if (renamed == NoReplaceResult::Done)
            break;
        if (renamed == NoReplaceResult::Failed) {
            r.lines << QStringLiteral("Can not write file ") + name;
            return r;
        }
        name = freeName();
    }
    part.keep();
    r.ok = true;
    r.sum = total;
    r.path = name;
    return r;
}
