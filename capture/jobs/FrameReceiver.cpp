#include "FrameReceiver.h"

#include "AiqPacket.h"
#include "CaptureNames.h"
#include "CaptureTimeouts.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <cstring>
#include <vector>

FrameReceipt receiveFrameFile(CaptureLink &link, const FrameRequest &request)
{
    FrameReceipt r;
    auto freeName = [&] {
        QString name = request.nameAt(QTime::currentTime());
        while (QFileInfo::exists(name) || request.taken.contains(name)) {
            QThread::msleep(1);
            name = request.nameAt(QTime::currentTime());
        }
        return name;
    };
    QString name = freeName();

    QTemporaryFile part(QFileInfo(name).absolutePath() + QStringLiteral("/.receiving-XXXXXX"));
    if (!part.open()) {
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
    // rename() refuses an existing name, so a file that appeared meanwhile is kept.
    while (!part.rename(name)) {
        if (!QFileInfo::exists(name)) {
            r.lines << QStringLiteral("Can not write file ") + name;
            return r;
        }
        name = freeName();
    }
    part.setAutoRemove(false);
    part.close();
    r.ok = true;
    r.sum = total;
    r.path = name;
    return r;
}
