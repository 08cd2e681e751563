/*
 * Serves the capture protocol of the board simulator. It parses the capture options and fault
 * specifications, and at start it loads the sensor model, the scene picture and the record file.
 * The board server hands over connections whose first bytes look like a capture id. For each one,
 * a CaptureSession owns the socket and feeds incoming bytes to a CaptureResponder. The responder
 * cuts the bytes into fixed-size command packets, answers each packet by step, applies configured
 * faults in send or sendStream, and returns CaptureOutput items. The session queues these items
 * and pump writes them in order, honouring delays, slices and closes. The service holds the mode,
 * the per-step fault counters, the cached frames and the record file, which every session reaches
 * through it.
 */
#include "CaptureService.h"

#include "PictureBounds.h"
#include "RegularFile.h"

#include <QCommandLineParser>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace AiqPacket;

namespace {

// How many frames of recent settings are kept ready.
constexpr size_t kCachedFrames = 3;
// Where a split reply is cut.
constexpr int kSplitAt = 36;

// These are the id families a capture connection may use. The first bytes of every packet must
// match one of them.
const char *const kIds[] = {kIdIgnore, kIdIspOff, kIdIspOn, kIdAiqReq};

// True when the first min(size, 8) bytes agree with one NUL-padded id.
bool idPrefix(const char *data, qint64 size)
{
    // Only the bytes present are compared, so a connection that has sent 3 bytes can already be
    // claimed or refused. The padding assumes that each id is at most eight characters.
    const qint64 n = qMin<qint64>(size, 8);
    for (const char *id : kIds) {
        char padded[8] = {};
        std::memcpy(padded, id, std::strlen(id));
        if (std::memcmp(data, padded, size_t(n)) == 0)
            return true;
    }
    return false;
}

QString hex(quint32 v)
{
    // Formats values for log and error text, for example 26 as 0x1a.
    return QStringLiteral("0x") + QString::number(v, 16);
}

QByteArray datBytes(std::initializer_list<int> values)
{
    // Each value is truncated to its low byte, so reply payloads can be written as short lists.
    QByteArray out;
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

// These are the step names that a fault may target. They are the step strings that the responder
// passes to send and sendStream.
const QStringList kFaultSteps = {
    QStringLiteral("status"),    QStringLiteral("video"),     QStringLiteral("raw-check"),   QStringLiteral("raw-req"),
    QStringLiteral("raw-set"),   QStringLiteral("raw-send"),  QStringLiteral("raw-sum"),     QStringLiteral("yuv-check"),
    QStringLiteral("yuv-req"),   QStringLiteral("yuv-set"),   QStringLiteral("yuv-send"),    QStringLiteral("yuv-sum"),
    QStringLiteral("mode"),      QStringLiteral("switch-head"), QStringLiteral("switch-data")};
const QStringList kFaultKinds = {QStringLiteral("silent"), QStringLiteral("checksum"), QStringLiteral("step"),
                                 QStringLiteral("status"), QStringLiteral("cmdid"),    QStringLiteral("datlen"),
                                 QStringLiteral("split"),  QStringLiteral("short"),    QStringLiteral("close"),
                                 QStringLiteral("extra"),  QStringLiteral("stall"),    QStringLiteral("drop"),
                                 QStringLiteral("sum")};
// Only these kinds may omit =V. Every other kind is refused without a value.
const QStringList kKindsWithoutValue = {QStringLiteral("silent"), QStringLiteral("checksum")};

} // namespace

// ---- faults and options ---------------------------------------------------------------

bool CaptureFault::parse(const QString &text, CaptureFault *out, QString *error)
{
    // For example, "raw-send:stall=100@2" gives nth 2, step raw-send, kind stall and value 100.
    CaptureFault f;
    QString rest = text;
    const int at = rest.indexOf(QLatin1Char('@'));
    bool ok = true;
    if (at >= 0) {
        f.nth = rest.mid(at + 1).toInt(&ok);
        // N must be at least 1. Without an @, nth keeps the value of a fresh CaptureFault.
        if (!ok || f.nth < 1) {
            *error = QStringLiteral("bad @N in --capture-fault ") + text;
            return false;
        }
        rest = rest.left(at);
    }
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        *error = QStringLiteral("--capture-fault needs STEP:KIND, got ") + text;
        return false;
    }
    f.step = rest.left(colon);
    QString kind = rest.mid(colon + 1);
    const int eq = kind.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        // Base 0 accepts 0x and leading-zero octal values. Negative values are refused.
        f.value = kind.mid(eq + 1).toLongLong(&ok, 0);
        kind = kind.left(eq);
        if (!ok || f.value < 0) {
            *error = QStringLiteral("bad value in --capture-fault ") + text;
            return false;
        }
    } else if (!kKindsWithoutValue.contains(kind)) {
        *error = QStringLiteral("--capture-fault kind %1 needs a value").arg(kind);
        return false;
    }
    f.kind = kind;
    // Step and kind are checked against the known lists only after the text has been split. out is
    // written only when everything passes.
    if (!kFaultSteps.contains(f.step) || !kFaultKinds.contains(f.kind)) {
        *error = QStringLiteral("unknown step or kind in --capture-fault ") + text;
        return false;
    }
    *out = f;
    return true;
}

CaptureCommandLine::CaptureCommandLine()
{
    // A default value is set only for options that take a value. Flags and value options without a
    // default read as empty.
    auto opt = [this](const char *name, const char *help, const char *value = nullptr, const char *def = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help));
        if (value) {
            o.setValueName(QString::fromLatin1(value));
            if (def)
                o.setDefaultValue(QString::fromLatin1(def));
        }
        mOptions.append(o);
    };
    opt("sensor-list", "Capture: sensor list whose Gain2Reg and Time2Reg rows decode the registers.", "FILE");
    opt("sensor", "Capture: the sensor of the sensor list.", "NAME");
    opt("sensor-timing", "Capture: timing1,timing2,timing3 reported to the tool.", "T1,T2,T3", "1,1,100000");
    opt("sensor-bits", "Capture: the bit depth reported to the tool.", "B", "10");
    opt("sample-fix", "Capture: 1 sends raw samples that the tool must fix (shifted; single frames big-endian).", "0|1", "0");
    opt("bayer", "Capture: Bayer pattern, 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB.", "P", "0");
    opt("capture-sensitivity", "Capture: E = gain * time * this.", "S", "50");
    opt("capture-black", "Capture: black level K of every raw sample.", "K", "0");
    opt("capture-full-well", "Capture: sensor noise: electrons that fill the raw range at gain 1 (shot noise); 0: none.",
        "ELECTRONS", "0");
    opt("capture-read-noise", "Capture: sensor noise: read noise in DN at gain 1, growing with the gain; 0: none.", "DN",
        "0");
    opt("capture-noise-seed", "Capture: seed of the sensor noise; a seed gives the same frames in every run.", "N", "1");
    opt("scene-image", "Capture: picture seen by the sensor (default: a colour ramp).", "FILE");
    opt("yuv", "Capture: YUV frame size.", "WxH", "1920x1080");
    opt("yuv-format", "Capture: YUV format code, 0 NV12, 1 NV16.", "F", "0");
    opt("capture-chunk", "Capture: send frame streams in slices of this many bytes, 1 ms apart.", "BYTES", "0");
    opt("capture-record", "Capture: append a JSON line per request to this file.", "FILE");
    opt("capture-fault", "Capture: STEP:KIND[=V][@N], repeatable (see the README).", "FAULT");
    opt("capture-idle-ms", "Capture: close a connection idle in mid-packet after this long.", "MS", "10000");
}

void CaptureCommandLine::addTo(QCommandLineParser &parser) const
{
    parser.addOptions(mOptions);
}

bool CaptureCommandLine::read(const QCommandLineParser &cli, CaptureOptions *o, QString *error) const
{
    auto value = [&cli](const char *name) { return cli.value(QString::fromLatin1(name)); };
    // Parses with base 0 and checks the range. decltype(+*out) names the field's value type, not a
    // reference, so the cast converts v for any field type.
    auto number = [&](const char *name, qint64 lo, qint64 hi, auto *out) {
        bool ok = false;
        const qint64 v = value(name).toLongLong(&ok, 0);
        if (!ok || v < lo || v > hi) {
            *error = QStringLiteral("bad --%1 value: %2").arg(QLatin1String(name), value(name));
            return false;
        }
        *out = decltype(+*out)(v);
        return true;
    };
    o->sensorList = value("sensor-list");
    o->sensorName = value("sensor");
    // A sensor list without a sensor name, or the reverse, is refused, because load needs both.
    if (o->sensorList.isEmpty() != o->sensorName.isEmpty()) {
        *error = QStringLiteral("--sensor-list and --sensor go together");
        return false;
    }
    // Exactly three comma-separated numbers are required, each parsed with base 0. The default is
    // 1,1,100000.
    const QStringList timing = value("sensor-timing").split(QLatin1Char(','));
    bool ok = timing.size() == 3;
    for (int i = 0; ok && i < 3; ++i)
        o->timing[i] = timing[i].trimmed().toUInt(&ok, 0);
    if (!ok) {
        *error = QStringLiteral("bad --sensor-timing value: ") + value("sensor-timing");
        return false;
    }
    if (!number("sensor-bits", 0, 0xFFFFFFFFll, &o->sensorBits) || !number("sample-fix", 0, 1, &o->sampleFix)
        || !number("bayer", 0, 3, &o->bayer) || !number("capture-black", 0, 65535, &o->black)
        || !number("yuv-format", 0, 255, &o->yuvFormat) || !number("capture-chunk", 0, 1 << 30, &o->chunkBytes)
        || !number("capture-idle-ms", 1, 1 << 30, &o->idleMs))
        return false;
    // !(*out >= 0) refuses NaN as well as negative values, and isfinite refuses infinity.
    const auto nonNegative = [&](const char *name, double *out) {
        bool valid = false;
        *out = value(name).toDouble(&valid);
        if (!valid || !(*out >= 0) || !std::isfinite(*out)) {
            *error = QStringLiteral("bad --%1 value: %2").arg(QLatin1String(name), value(name));
            return false;
        }
        return true;
    };
    if (!nonNegative("capture-sensitivity", &o->sensitivity) || !nonNegative("capture-full-well", &o->noise.fullWell)
        || !nonNegative("capture-read-noise", &o->noise.readNoise))
        return false;
    // The seed may be any unsigned 64-bit value, in any base that toULongLong accepts with base 0.
    o->noise.seed = value("capture-noise-seed").toULongLong(&ok, 0);
    if (!ok) {
        *error = QStringLiteral("bad --capture-noise-seed value: ") + value("capture-noise-seed");
        return false;
    }
    o->sceneImage = value("scene-image");
    // WxH is split on a lowercase x. Each side must be in 0 .. 65535 so that it fits the 16-bit
    // width and height of the YUV parameter block.
    const QStringList size = value("yuv").split(QLatin1Char('x'));
    bool okW = false;
    bool okH = false;
    if (size.size() == 2) {
        o->yuvWidth = size[0].toInt(&okW);
        o->yuvHeight = size[1].toInt(&okH);
    }
    if (!okW || !okH || o->yuvWidth < 0 || o->yuvWidth > 65535 || o->yuvHeight < 0 || o->yuvHeight > 65535) {
        *error = QStringLiteral("bad --yuv value: ") + value("yuv");
        return false;
    }
    o->recordFile = value("capture-record");
    o->faults.clear();
    // Every repetition of --capture-fault is parsed in order, and the first bad one stops the read
    // with its error.
    for (const QString &text : cli.values(QStringLiteral("capture-fault"))) {
        CaptureFault f;
        if (!CaptureFault::parse(text, &f, error))
            return false;
        o->faults.append(f);
    }
    return true;
}

// ---- service ---------------------------------------------------------------------------

CaptureService::CaptureService(CaptureOptions options, QObject *parent) : QObject(parent), mOptions(std::move(options)) {}

CaptureService::~CaptureService() = default;

bool CaptureService::start(QString *error)
{
    // The sensor is optional at start. Without it, mHaveSensor stays false and raw SET_PARAM
    // requests are refused later.
    if (!mOptions.sensorList.isEmpty()) {
        if (!mSensor.load(mOptions.sensorList, mOptions.sensorName, error))
            return false;
        mHaveSensor = true;
    }
    if (!mOptions.sceneImage.isEmpty()) {
        // Opened without waiting, and read only when it is a regular file: a pipe at the
        // name would hold the start for as long as no one writes to it.
        RegularFile file(mOptions.sceneImage);
        if (!file.file()) {
            *error = QStringLiteral("can not read the scene image %1: %2").arg(mOptions.sceneImage, file.refusal());
            return false;
        }
        // Read through Qt rather than OpenCV's codecs, whose hundred libraries would slow
        // every start of the program; turned as the file's orientation tag says.
        QImageReader reader(file.file());
        // With auto-transform on, the read picture is turned as the file's orientation tag says.
        reader.setAutoTransform(true);
        // The header first: a file of a few kilobytes can claim a picture of gigabytes,
        // which the decoder would allocate and fill for minutes, deaf to SIGTERM.
        // A picture whose header gives no size that bounds the decode is not decoded
        // either.
        int64_t claimed = 0;
        QSize size;
        const PictureBounds::Header header = PictureBounds::checkHeader(reader, &claimed, &size);
        if (header == PictureBounds::Header::Unreadable) {
            *error = QStringLiteral("can not read the scene image ") + mOptions.sceneImage;
            return false;
        }
        if (header == PictureBounds::Header::TooLarge) {
            const QString pixels = QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
            *error = claimed == PictureBounds::kTooLarge
                         ? QStringLiteral("the scene image %1 claims %2, more than the limit of %3 pixels")
                               .arg(mOptions.sceneImage, pixels)
                               .arg(PictureBounds::kMaxPixels)
                         : QStringLiteral("the scene image %1 claims %2, %3 bytes decoded, more than the limit of "
                                          "%4 bytes")
                               .arg(mOptions.sceneImage, pixels)
                               .arg(claimed)
                               .arg(PictureBounds::kMaxDecodeBytes);
            return false;
        }
        if (header == PictureBounds::Header::TooManyScans) {
            *error = QStringLiteral("the scene image %1 holds more than %2 scans, the most a JPEG may have")
                         .arg(mOptions.sceneImage)
                         .arg(PictureBounds::kMaxJpegScans);
            return false;
        }
        // Format_BGR888 gives the byte order of a CV_8UC3 BGR Mat, which is what CaptureScene
        // expects.
        const QImage image = reader.read().convertToFormat(QImage::Format_BGR888);
        cv::Mat picture;
        // The Mat is built over the QImage's buffer and then cloned, so the scene owns its pixels
        // after image goes out of scope.
        if (!image.isNull())
            picture = cv::Mat(image.height(), image.width(), CV_8UC3, const_cast<uchar *>(image.constBits()),
                              size_t(image.bytesPerLine()))
                          .clone();
        if (picture.empty()) {
            *error = QStringLiteral("can not read the scene image ") + mOptions.sceneImage;
            return false;
        }
        mScene = CaptureScene(picture);
    }
    // The YUV size is fixed by the options, so an oversize frame is refused at start rather than
    // at the first YUV send.
    if (yuvFrameSize(mOptions.yuvWidth, mOptions.yuvHeight, mOptions.yuvFormat) > mOptions.maxFrameBytes) {
        *error = QStringLiteral("the YUV frame is larger than %1 bytes").arg(mOptions.maxFrameBytes);
        return false;
    }
    if (!mOptions.recordFile.isEmpty()) {
        // Append mode keeps earlier records in the file, so lines from several runs accumulate.
        mRecord = std::make_unique<QFile>(mOptions.recordFile);
        if (!mRecord->open(QIODevice::WriteOnly | QIODevice::Append)) {
            *error = QStringLiteral("can not open the capture record ") + mOptions.recordFile;
            return false;
        }
    }
    return true;
}

bool CaptureService::claims(const char *data, qint64 size)
{
    // Empty data is never claimed. Otherwise, up to the first eight bytes decide.
    return size > 0 && idPrefix(data, size);
}

QObject *CaptureService::adopt(QTcpSocket *socket, const QByteArray &buffered)
{
    // The session is parented to the service, so it is deleted along with it. The returned object
    // lets the caller track the connection.
    return new CaptureSession(socket, this, buffered);
}

void CaptureService::setMode(quint8 mode)
{
    mMode = mode;
}

void CaptureService::startStreaming()
{
    // The previous mode is saved only when not already streaming, so repeated starts keep the
    // original. Tuning, start, start, stop returns to tuning.
    if (mMode != kModeStreaming)
        mModeBeforeStreaming = mMode;
    mMode = kModeStreaming;
}

void CaptureService::stopStreaming()
{
    // Stopping when not streaming leaves the mode unchanged.
    if (mMode == kModeStreaming)
        mMode = mModeBeforeStreaming;
}

QList<CaptureFault> CaptureService::faultsFor(const QString &step)
{
    // The counter for a step rises on every call, across all sessions. "raw-send:drop=10@2"
    // therefore hits only the second raw-send reply that the service makes, and a fault with nth 0
    // hits every one.
    const int count = ++mStepCounts[step];
    QList<CaptureFault> out;
    for (const CaptureFault &f : mOptions.faults)
        if (f.step == step && (f.nth == 0 || f.nth == count))
            out.append(f);
    return out;
}

QByteArray CaptureService::rawFrame(const RawFrameSpec &spec, quint16 *sum)
{
    // With noise, frames are not cached: each frame takes the next frame number, so its noise
    // differs from the last one while a run still repeats exactly.
    if (mOptions.noise.enabled()) {
        // every frame draws its own noise, over the scene made once for its size
        if (spec.width != mNoisePlanesWidth || spec.height != mNoisePlanesHeight) {
            cv::Mat planes[3];
            mScene.planes(spec.width, spec.height, planes);
            for (int c = 0; c < 3; ++c)
                mNoisePlanes[c] = planes[c];
            mNoisePlanesWidth = spec.width;
            mNoisePlanesHeight = spec.height;
        }
        const cv::Mat samples = rawSamples(spec, mNoisePlanes, mOptions.noise, ++mNoisyFrames);
        const QByteArray bytes = rawWireBytes(spec, samples);
        *sum = byteSum(bytes);
        return bytes;
    }
    // The key holds every spec field that shapes the noiseless bytes. Gain is left out because
    // only noise uses it.
    QByteArray key;
    key.append(reinterpret_cast<const char *>(&spec.width), sizeof spec.width);
    key.append(reinterpret_cast<const char *>(&spec.height), sizeof spec.height);
    key.append(reinterpret_cast<const char *>(&spec.bits), sizeof spec.bits);
    key.append(reinterpret_cast<const char *>(&spec.bayer), sizeof spec.bayer);
    key.append(reinterpret_cast<const char *>(&spec.exposure), sizeof spec.exposure);
    key.append(reinterpret_cast<const char *>(&spec.black), sizeof spec.black);
    key.append(reinterpret_cast<const char *>(&spec.sampleFix), sizeof spec.sampleFix);
    key.append(char(spec.multiple));
    for (auto it = mFrames.begin(); it != mFrames.end(); ++it) {
        if (it->key == key) {
            // On a hit, the entry moves to the front, so the least recently used entry is evicted
            // first.
            mFrames.splice(mFrames.begin(), mFrames, it);
            *sum = mFrames.front().sum;
            return mFrames.front().bytes;
        }
    }
    // A multiple frame has the same samples as the single one, so they are made once.
    const cv::Mat samples = rawSamples(spec, mScene);
    const QByteArray bytes = rawWireBytes(spec, samples);
    mFrames.push_front({key, bytes, byteSum(bytes)});
    // At most kCachedFrames entries are kept.
    while (mFrames.size() > kCachedFrames)
        mFrames.pop_back();
    *sum = mFrames.front().sum;
    return mFrames.front().bytes;
}

QByteArray CaptureService::yuvFrame(qint64 size, quint16 *sum)
{
    // The frame is cached by size alone, because width, height and format come from options fixed
    // at start.
    if (size != mYuvSize) {
        mYuv = ::yuvFrame(mOptions.yuvWidth, mOptions.yuvHeight, mOptions.yuvFormat, size, mScene);
        mYuvSum = byteSum(mYuv);
        mYuvSize = size;
    }
    *sum = mYuvSum;
    return mYuv;
}

void CaptureService::record(const QJsonObject &line)
{
    if (!mRecord)
        return;
    // Each record is one compact JSON line, flushed at once, so a reader can follow the file
    // during a run.
    mRecord->write(QJsonDocument(line).toJson(QJsonDocument::Compact));
    mRecord->write("\n");
    mRecord->flush();
}

void CaptureService::log(const QString &line) const
{
    // Flushed per line so that log lines are not held back in a buffer.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// ---- responder -------------------------------------------------------------------------

CaptureResponder::CaptureResponder(CaptureService *service, QString peer) : mService(service), mPeer(std::move(peer)) {}

void CaptureResponder::refuse(const QString &why, std::vector<CaptureOutput> *out)
{
    // The close-only output makes the session disconnect once the outputs queued before it are
    // written. mFinished makes feed ignore every later byte.
    mService->log(QStringLiteral("%1 capture: %2; closing the connection").arg(mPeer, why));
    CaptureOutput o;
    o.close = true;
    out->push_back(o);
    mFinished = true;
    mIn.clear();
}

void CaptureResponder::feed(const QByteArray &bytes, std::vector<CaptureOutput> *out)
{
    // After a refusal or a close fault, input is dropped without a reply.
    if (mFinished)
        return;
    // A "short" or "stall" fault mutes the connection. It stays open, but what it receives is
    // discarded.
    if (mMuted) {
        mIn.clear();
        return;
    }
    mIn.append(bytes);
    while (!mFinished && !mMuted) {
        // After an accepted switch-head, the next mSwitchLength bytes are raw data, not packets.
        // They are taken whole before any packet parsing resumes.
        if (mSwitchPending) {
            if (mIn.size() < mSwitchLength)
                return;
            const QByteArray data = mIn.left(int(mSwitchLength));
            mIn.remove(0, int(mSwitchLength));
            mSwitchPending = false;
            handleSwitchData(data, out);
            continue;
        }
        if (mIn.isEmpty())
            return;
        // The id is checked on partial input, so a connection with a wrong family is refused
        // without waiting for a full packet.
        if (!idPrefix(mIn.constData(), mIn.size())) {
            refuse(QStringLiteral("unknown command family"), out);
            return;
        }
        // Once the datLen field at offset 20 has arrived, an oversize datLen is refused before the
        // rest of the packet is awaited.
        if (mIn.size() >= 22) {
            const quint16 datLen = readU16(reinterpret_cast<const quint8 *>(mIn.constData()) + 20);
            if (datLen > kDatSize) {
                refuse(QStringLiteral("datLen %1 is more than %2").arg(datLen).arg(kDatSize), out);
                return;
            }
        }
        if (mIn.size() < kPacketSize)
            return;
        AIQ_Command_Packet_t request;
        decode(mIn, &request);
        mIn.remove(0, kPacketSize);
        // The packet is removed from the buffer before it is handled, so a refusal that clears mIn
        // does not touch it, and the loop sees the next packet.
        handle(request, out);
    }
    // A mute set during handling also drops the bytes left after the packet that caused it.
    if (mMuted)
        mIn.clear();
}

CaptureResponder::Reply CaptureResponder::replyTo(const AIQ_Command_Packet_t &request, const QString &step,
                                                  const QByteArray &dat, int statusIndex) const
{
    Reply r;
    // The payload is replaced and cut to kDatSize. The payload length follows the new payload.
    r.packet = request; // id, cmdType, cmdId and version mirrored
    std::memset(r.packet.dat, 0, sizeof r.packet.dat);
    std::memcpy(r.packet.dat, dat.constData(), size_t(qMin(dat.size(), kDatSize)));
    r.packet.datLen = quint16(qMin(dat.size(), kDatSize));
    // The checksum is sealed here, and send seals again after applying payload faults.
    seal(&r.packet);
    r.step = step;
    r.statusIndex = statusIndex;
    return r;
}

void CaptureResponder::handle(const AIQ_Command_Packet_t &request, std::vector<CaptureOutput> *out)
{
    // A request with a bad checksum ends the connection before any of its fields are used.
    if (!verifyChecksum(request)) {
        refuse(QStringLiteral("request checksum %1 does not match its payload").arg(hex(request.checksum)), out);
        return;
    }
    const QByteArray id = fieldText(request.id);
    const quint16 type = request.cmdType;
    const quint16 cmd = request.cmdId;
    QJsonObject rec;

    if (id == kIdIgnore && type == kTypeCapture && cmd == kCmdDeviceStatus) {
        rec[QStringLiteral("step")] = QStringLiteral("status");
        mService->record(rec);
        send(replyTo(request, QStringLiteral("status"), datBytes({kStatusReady}), 0), out);
        return;
    }
    if (id == kIdIgnore && type == kTypeCapture && cmd == kCmdVideoApp) {
        // Only the on and off codes are accepted. Any other code closes the connection.
        const quint8 code = request.dat[0];
        if (code != kVideoOn && code != kVideoOff) {
            refuse(QStringLiteral("video application code %1").arg(hex(code)), out);
            return;
        }
        rec[QStringLiteral("step")] = QStringLiteral("video");
        rec[QStringLiteral("on")] = code == kVideoOn;
        mService->record(rec);
        send(replyTo(request, QStringLiteral("video"), datBytes({1}), 0), out);
        return;
    }
    // Every tool-server command in the range is answered with the current mode. Only the RTSP
    // start and stop commands change it.
    if (id == kIdIgnore && type == kTypeToolServer && cmd >= kCmdToolServerMode && cmd <= kCmdRtspStop) {
        if (cmd == kCmdRtspStart)
            mService->startStreaming();
        else if (cmd == kCmdRtspStop)
            mService->stopStreaming();
        rec[QStringLiteral("step")] = QStringLiteral("mode");
        rec[QStringLiteral("cmdId")] = int(cmd);
        rec[QStringLiteral("mode")] = int(mService->mode());
        mService->record(rec);
        send(replyTo(request, QStringLiteral("mode"), datBytes({mService->mode()}), 0), out);
        return;
    }
    if (id == kIdIspOff && type == kTypeCapture && cmd == kCmdRaw) {
        handleCapture(request, false, out);
        return;
    }
    if (id == kIdIspOn && type == kTypeCapture && cmd == kCmdYuv) {
        handleCapture(request, true, out);
        return;
    }
    if ((id == kIdIspOff || id == kIdIspOn) && type == kTypeSwitch && cmd == kCmdSwitch) {
        const quint32 length = readU32(request.dat);
        rec[QStringLiteral("step")] = QStringLiteral("switch-head");
        rec[QStringLiteral("toCalibration")] = id == kIdIspOff;
        rec[QStringLiteral("length")] = double(length);
        mService->record(rec);
        // An announced length above the limit gets a failure reply, and then the connection closes
        // without reading the data.
        if (length > mService->options().maxSwitchData) {
            mService->log(QStringLiteral("%1 capture: mode switch announces %2 data bytes, more than %3")
                              .arg(mPeer).arg(length).arg(mService->options().maxSwitchData));
            Reply r = replyTo(request, QStringLiteral("switch-head"), datBytes({0}), 0);
            CaptureOutput o;
            o.bytes = encode(r.packet);
            o.close = true;
            out->push_back(o);
            mFinished = true;
            return;
        }
        send(replyTo(request, QStringLiteral("switch-head"), datBytes({1}), 0), out);
        // These fields tell the next feed calls to take the raw data and handleSwitchData which
        // header to answer.
        mSwitchPending = true;
        mSwitchToCalibration = id == kIdIspOff;
        mSwitchHeader = request;
        mSwitchLength = length;
        return;
    }
    if (id == kIdAiqReq && type == kTypeGetData) {
        const quint32 length = readU32(request.dat);
        if (length > mService->options().maxGetData) {
            refuse(QStringLiteral("get-data asks for %1 bytes").arg(length), out);
            return;
        }
        QByteArray data(int(length), Qt::Uninitialized);
        // The data follows a fixed pattern: byte i is (7i + cmdId + 1) mod 251. With cmdId 0, the
        // bytes start 1, 8, 15. The sum is kept for the ack that follows.
        for (quint32 i = 0; i < length; ++i)
            data[int(i)] = char(quint8((i * 7u + cmd + 1u) % 251u));
        mDataSent = true;
        mDataSum = byteSum(data);
        rec[QStringLiteral("step")] = QStringLiteral("get-data");
        rec[QStringLiteral("cmdId")] = int(cmd);
        rec[QStringLiteral("bytes")] = double(length);
        rec[QStringLiteral("sum")] = int(mDataSum);
        mService->record(rec);
        CaptureOutput o;
        o.bytes = data;
        // The data goes out as a raw stream, not as a packet, and may be sliced like a frame.
        o.stream = true;
        out->push_back(o);
        return;
    }
    if (id == kIdAiqReq && type == kTypeAck) {
        const quint16 sum = readU16(request.dat);
        // A sum matches only if data was sent since the last ack. The ack resets this, so a second
        // ack never matches.
        const bool match = mDataSent && sum == mDataSum;
        rec[QStringLiteral("step")] = QStringLiteral("ack");
        rec[QStringLiteral("sum")] = int(sum);
        rec[QStringLiteral("match")] = match;
        mService->record(rec);
        mDataSent = false;
        send(replyTo(request, QStringLiteral("ack"), datBytes({match ? 1 : 0}), 0), out);
        return;
    }
    refuse(QStringLiteral("unknown command %1 type %2 number %3").arg(QString::fromLatin1(id), hex(type), hex(cmd)), out);
}

void CaptureResponder::handleCapture(const AIQ_Command_Packet_t &request, bool yuv, std::vector<CaptureOutput> *out)
{
    const CaptureOptions &o = mService->options();
    const QString prefix = yuv ? QStringLiteral("yuv-") : QStringLiteral("raw-");
    // The first payload byte selects the capture step, the same for raw and YUV.
    const quint8 step = request.dat[0];
    QJsonObject rec;
    switch (step) {
    case CHECK_DEVICE: {
        rec[QStringLiteral("step")] = prefix + QStringLiteral("check");
        mService->record(rec);
        send(replyTo(request, prefix + QStringLiteral("check"), datBytes({CHECK_DEVICE, kStatusReady})), out);
        return;
    }
    case REQ_SENSOR_PARAM: {
        const QString name = prefix + QStringLiteral("req");
        rec[QStringLiteral("step")] = name;
        if (yuv) {
            AIQ_Yuv_Param_t block;
            block.width = quint16(o.yuvWidth);
            block.height = quint16(o.yuvHeight);
            block.format = quint8(o.yuvFormat);
            QByteArray dat(1 + kYuvParamSize, '\0');
            dat[0] = char(REQ_SENSOR_PARAM);
            writeYuvParam(block, reinterpret_cast<quint8 *>(dat.data()), 1);
            rec[QStringLiteral("width")] = o.yuvWidth;
            rec[QStringLiteral("height")] = o.yuvHeight;
            rec[QStringLiteral("format")] = o.yuvFormat;
            mService->record(rec);
            send(replyTo(request, name, dat), out);
            return;
        }
        // Width and height are read from payload offsets 1 and 3, at 2 bytes per sample. A 4000 x
        // 3000 request needs 24000000 bytes, which must not exceed maxFrameBytes.
        const int width = readU16(request.dat + 1);
        const int height = readU16(request.dat + 3);
        const qint64 bytes = qint64(width) * height * 2;
        rec[QStringLiteral("width")] = width;
        rec[QStringLiteral("height")] = height;
        const bool ok = width > 0 && height > 0 && bytes <= o.maxFrameBytes;
        rec[QStringLiteral("ok")] = ok;
        mService->record(rec);
        if (!ok) {
            mService->log(QStringLiteral("%1 capture: geometry %2 x %3 refused").arg(mPeer).arg(width).arg(height));
            // Zeroing the geometry makes a later raw SEND_DATA refuse until a good
            // REQ_SENSOR_PARAM arrives.
            mWidth = mHeight = 0;
            send(replyTo(request, name, datBytes({REQ_SENSOR_PARAM, 0})), out);
            return;
        }
        mWidth = width;
        mHeight = height;
        AIQ_Sensor_Param_t block;
        block.status = kStatusSuccess;
        block.timing1 = o.timing[0];
        block.timing2 = o.timing[1];
        block.timing3 = o.timing[2];
        block.bitDepth = o.sensorBits;
        block.needsSampleFix = quint8(o.sampleFix);
        QByteArray dat(1 + kSensorParamSize, '\0');
        dat[0] = char(REQ_SENSOR_PARAM);
        writeSensorParam(block, reinterpret_cast<quint8 *>(dat.data()), 1);
        send(replyTo(request, name, dat), out);
        return;
    }
    case SET_PARAM: {
        const QString name = prefix + QStringLiteral("set");
        rec[QStringLiteral("step")] = name;
        if (yuv) {
            // For YUV, SET_PARAM only records the frame count and always answers success.
            rec[QStringLiteral("frameCount")] = int(request.dat[10]);
            mService->record(rec);
            mYuvSet = true;
            send(replyTo(request, name, datBytes({SET_PARAM, kStatusSuccess})), out);
            return;
        }
        const AIQ_Capture_Param_t block = readCaptureParam(request.dat, 1);
        rec[QStringLiteral("gainReg")] = block.gainReg;
        rec[QStringLiteral("exposureReg")] = block.exposureReg;
        rec[QStringLiteral("conversionGainMode")] = int(block.conversionGainMode);
        rec[QStringLiteral("bitDepth")] = int(block.bitDepth);
        rec[QStringLiteral("frameCount")] = int(block.frameCount);
        rec[QStringLiteral("multiFrame")] = int(block.multiFrame);
        rec[QStringLiteral("timing3")] = double(block.timing3);
        rec[QStringLiteral("vcmPosition")] = double(block.vcmPosition);
        QString why;
        double gain = 0;
        double time = 0;
        // Checks run in order: bit depth, then sensor presence, then gain, then time. The first
        // failure is the reason logged.
        if (block.bitDepth < 8 || block.bitDepth > 16)
            why = QStringLiteral("bit depth %1 is outside 8 .. 16").arg(block.bitDepth);
        else if (!mService->hasSensor())
            why = QStringLiteral("no --sensor-list to decode the registers with");
        else if (!mService->sensor().decodeGain(block.gainReg, &gain))
            why = QStringLiteral("gain register %1 is on no GainRange row").arg(block.gainReg);
        else if (!mService->sensor().decodeTime(block.exposureReg, o.timing[0], o.timing[1], block.timing3, &time))
            why = QStringLiteral("exposure register %1 gives no positive time").arg(block.exposureReg);
        if (!why.isEmpty()) {
            rec[QStringLiteral("ok")] = false;
            mService->record(rec);
            mService->log(QStringLiteral("%1 capture: SET_PARAM refused: %2").arg(mPeer, why));
            // Clearing mHaveSet makes a later raw SEND_DATA refuse until a good SET_PARAM arrives.
            mHaveSet = false;
            send(replyTo(request, name, datBytes({SET_PARAM, 0})), out);
            return;
        }
        // The high conversion gain multiplies what the analogue gain gives.
        if (block.conversionGainMode == 1)
            gain *= mService->sensor().dcgRatio;
        mSet = block;
        mHaveSet = true;
        mGain = gain;
        mTime = time;
        // With gain 2, time 0.01 s and sensitivity 50, E is 1.0: the ramp's green reaches full
        // range at the far corner.
        mExposure = gain * time * o.sensitivity;
        // The send count restarts, so the first frame after each SET_PARAM is single.
        mSendCount = 0;
        rec[QStringLiteral("ok")] = true;
        rec[QStringLiteral("gain")] = gain;
        rec[QStringLiteral("time")] = time;
        rec[QStringLiteral("E")] = mExposure;
        mService->record(rec);
        send(replyTo(request, name, datBytes({SET_PARAM, kStatusReady})), out);
        return;
    }
    case SEND_DATA: {
        const QString name = prefix + QStringLiteral("send");
        rec[QStringLiteral("step")] = name;
        if (yuv) {
            // The YUV frame is the same on every send, and needs no prior SET_PARAM.
            const qint64 size = yuvFrameSize(o.yuvWidth, o.yuvHeight, o.yuvFormat);
            const QByteArray frame = mService->yuvFrame(size, &mLastSum);
            rec[QStringLiteral("width")] = o.yuvWidth;
            rec[QStringLiteral("height")] = o.yuvHeight;
            rec[QStringLiteral("format")] = o.yuvFormat;
            sendStream(name, frame, mLastSum, out, &rec);
            return;
        }
        if (mWidth == 0 || !mHaveSet) {
            refuse(QStringLiteral("SEND_DATA without a good REQ_SENSOR_PARAM and SET_PARAM"), out);
            return;
        }
        ++mSendCount;
        RawFrameSpec spec;
        spec.width = mWidth;
        spec.height = mHeight;
        spec.bits = mSet.bitDepth;
        spec.bayer = o.bayer;
        spec.exposure = mExposure;
        spec.gain = mGain;
        spec.black = o.black;
        spec.sampleFix = o.sampleFix;
        // With multiFrame 1, odd sends are single frames and even sends are multiple frames. The
        // two differ only in byte order when sample fix is on.
        spec.multiple = mSet.multiFrame == 1 && mSendCount % 2 == 0;
        const QByteArray frame = mService->rawFrame(spec, &mLastSum);
        rec[QStringLiteral("kind")] = spec.multiple ? QStringLiteral("multiple") : QStringLiteral("single");
        rec[QStringLiteral("width")] = mWidth;
        rec[QStringLiteral("height")] = mHeight;
        rec[QStringLiteral("bits")] = spec.bits;
        rec[QStringLiteral("gain")] = mGain;
        rec[QStringLiteral("time")] = mTime;
        rec[QStringLiteral("E")] = mExposure;
        sendStream(name, frame, mLastSum, out, &rec);
        return;
    }
    case CHECK_SUM: {
        const QString name = prefix + QStringLiteral("sum");
        const quint16 sum = readU16(request.dat + 1);
        // mLastSum belongs to whichever frame, raw or YUV, was last sent on this connection.
        const bool match = sum == mLastSum;
        rec[QStringLiteral("step")] = name;
        rec[QStringLiteral("sum")] = int(sum);
        rec[QStringLiteral("expected")] = int(mLastSum);
        rec[QStringLiteral("match")] = match;
        mService->record(rec);
        send(replyTo(request, name, datBytes({CHECK_SUM, match ? kStatusSuccess : 0})), out);
        return;
    }
    default:
        // An unknown step closes the connection.
        refuse(QStringLiteral("unknown capture step %1").arg(step), out);
    }
}

void CaptureResponder::handleSwitchData(const QByteArray &data, std::vector<CaptureOutput> *out)
{
    const quint16 sum = byteSum(data);
    // The reply payload is 1 followed by the data's byte sum, low byte first.
    Reply r = replyTo(mSwitchHeader, QStringLiteral("switch-data"), datBytes({1, sum & 0xFF, sum >> 8}), 0);
    // The mode changes only when the reply, faults applied, says success.
    const AIQ_Command_Packet_t sent = send(r, out);
    // Success is read from the packet that send returns, which has faults applied, so a "step" or
    // "status" fault that changes the first payload byte blocks the mode change.
    const bool success = sent.dat[0] == 1;
    if (success)
        mService->setMode(mSwitchToCalibration ? kModeCapturing : kModeTuning);
    QJsonObject rec;
    rec[QStringLiteral("step")] = QStringLiteral("switch-data");
    rec[QStringLiteral("bytes")] = data.size();
    rec[QStringLiteral("sum")] = int(sum);
    rec[QStringLiteral("mode")] = int(mService->mode());
    mService->record(rec);
}

AIQ_Command_Packet_t CaptureResponder::send(Reply reply, std::vector<CaptureOutput> *out)
{
    // Fetching faults counts this step's occurrence even when no fault applies.
    const QList<CaptureFault> faults = mService->faultsFor(reply.step);
    AIQ_Command_Packet_t &p = reply.packet;
    for (const CaptureFault &f : faults) {
        // Payload and cmdId faults are applied before the seal, so the checksum matches the
        // altered packet.
        if (f.kind == QLatin1String("step"))
            p.dat[0] = quint8(f.value);
        else if (f.kind == QLatin1String("status"))
            p.dat[reply.statusIndex] = quint8(f.value);
        else if (f.kind == QLatin1String("cmdid"))
            p.cmdId = quint16(f.value);
        else if (f.kind == QLatin1String("sum"))
            writeU16(p.dat + 1, quint16(f.value));
    }
    seal(&p);
    // These run after the seal: datlen makes the header lie about the payload length, and checksum
    // flips bits so the checksum no longer matches.
    for (const CaptureFault &f : faults) {
        if (f.kind == QLatin1String("datlen"))
            p.datLen = quint16(f.value); // the checksum still covers the true payload
        else if (f.kind == QLatin1String("checksum"))
            p.checksum = quint16(p.checksum ^ 0x5A5A);
    }
    CaptureOutput o;
    o.bytes = encode(p);
    // More bytes after the packet in the same write: the packet again, as far as it goes.
    for (const CaptureFault &f : faults) {
        // The packet is repeated, cut to the given byte count, capped at 1 MiB. A value of one and
        // a half packets appends one whole copy and then half of another.
        if (f.kind == QLatin1String("extra")) {
            const QByteArray packet = o.bytes.left(kPacketSize);
            for (qint64 left = qBound<qint64>(0, f.value, 1 << 20); left > 0; left -= kPacketSize)
                o.bytes.append(packet.left(int(qMin<qint64>(left, kPacketSize))));
        }
    }
    // k is clamped to the packet size. A silent or split fault returns at once, so faults listed
    // after it do not act.
    for (const CaptureFault &f : faults) {
        const int k = int(qBound<qint64>(0, f.value, kPacketSize));
        if (f.kind == QLatin1String("silent")) {
            mService->log(QStringLiteral("%1 capture: %2 not answered (fault)").arg(mPeer, reply.step));
            // Nothing is sent, but the packet is returned as it would have gone out, so
            // handleSwitchData still judges success from it.
            return p;
        }
        // The reply is cut after kSplitAt bytes, and the rest follows after value ms, capped at
        // 600000.
        if (f.kind == QLatin1String("split")) {
            CaptureOutput second;
            second.bytes = o.bytes.mid(kSplitAt);
            second.delayMs = int(qBound<qint64>(0, f.value, 600000));
            o.bytes = o.bytes.left(kSplitAt);
            out->push_back(o);
            out->push_back(second);
            return p;
        }
        // "short" sends only k bytes and mutes the connection. "close" sends only k bytes and then
        // disconnects.
        if (f.kind == QLatin1String("short")) {
            o.bytes = o.bytes.left(k);
            o.mute = true;
            mMuted = true;
        } else if (f.kind == QLatin1String("close")) {
            o.bytes = o.bytes.left(k);
            o.close = true;
            mFinished = true;
        }
    }
    out->push_back(o);
    return p;
}

void CaptureResponder::sendStream(const QString &step, QByteArray bytes, quint16 sum, std::vector<CaptureOutput> *out,
                                  QJsonObject *record)
{
    bool changed = false;
    const QList<CaptureFault> faults = mService->faultsFor(step);
    CaptureOutput o;
    o.stream = true;
    bool silent = false;
    for (const CaptureFault &f : faults) {
        // k is clamped to the stream's length, so a truncating fault never extends the stream.
        const int k = int(qBound<qint64>(0, f.value, bytes.size()));
        if (f.kind == QLatin1String("silent") || f.kind == QLatin1String("extra") || f.kind == QLatin1String("stall")
            || f.kind == QLatin1String("drop"))
            changed = true;
        if (f.kind == QLatin1String("silent")) {
            silent = true;
        } else if (f.kind == QLatin1String("extra")) {
            // "extra" pads the stream with 0xA5 bytes, up to 1 MiB.
            bytes.append(QByteArray(int(qBound<qint64>(0, f.value, 1 << 20)), char(0xA5)));
        } else if (f.kind == QLatin1String("stall")) {
            // "stall" keeps k bytes and mutes the connection. "drop" keeps k bytes and then closes
            // it.
            bytes.truncate(k);
            o.mute = true;
            mMuted = true;
        } else if (f.kind == QLatin1String("drop")) {
            bytes.truncate(k);
            o.close = true;
            mFinished = true;
        }
    }
    // A silent stream is recorded with 0 bytes and is never queued.
    if (silent)
        bytes.clear();
    (*record)[QStringLiteral("bytes")] = double(bytes.size());
    (*record)[QStringLiteral("sum")] = int(changed ? byteSum(bytes) : sum);
    mService->record(*record);
    if (silent) {
        mService->log(QStringLiteral("%1 capture: %2 not streamed (fault)").arg(mPeer, step));
        return;
    }
    o.bytes = bytes;
    out->push_back(o);
}

// ---- session ---------------------------------------------------------------------------

CaptureSession::CaptureSession(QTcpSocket *socket, CaptureService *service, const QByteArray &buffered)
    : QObject(service), mSocket(socket), mService(service),
      mPeer(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort())),
      mResponder(service, mPeer), mIdle(new QTimer(this))
{
    // Reparenting ties the socket's lifetime to this session.
    socket->setParent(this);
    // The idle timer closes the connection only if the responder is still inside a packet when it
    // fires.
    mIdle->setSingleShot(true);
    mIdle->setInterval(service->options().idleMs);
    connect(mIdle, &QTimer::timeout, this, [this] {
        if (mResponder.midPacket() && !mClosing) {
            mService->log(mPeer + QStringLiteral(" capture: idle in mid-packet; closing the connection"));
            closeNow();
        }
    });
    connect(socket, &QTcpSocket::readyRead, this, &CaptureSession::readRequests);
    // A disconnect deletes the session, and the socket with it.
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    std::vector<CaptureOutput> outputs;
    // Bytes the board server read before the handover are answered first, in order.
    mResponder.feed(buffered, &outputs);
    take(std::move(outputs));
    // Bytes that came in while the connection changed hands.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &CaptureSession::readRequests);
}

void CaptureSession::readRequests()
{
    // Bytes are read even while closing, to drain the socket, and are then ignored.
    const QByteArray bytes = mSocket->readAll();
    if (mClosing)
        return;
    std::vector<CaptureOutput> outputs;
    mResponder.feed(bytes, &outputs);
    take(std::move(outputs));
}

void CaptureSession::take(std::vector<CaptureOutput> outputs)
{
    for (CaptureOutput &o : outputs)
        mOut.push_back({std::move(o), 0, false});
    // The idle timer restarts on each batch while a packet is incomplete and stops once input is
    // whole.
    if (mResponder.midPacket() && !mClosing)
        mIdle->start();
    else
        mIdle->stop();
    // When a pump is already scheduled, the new outputs wait in the queue, so no second timer
    // chain can write out of order.
    if (!mPumpScheduled)
        pump();
}

void CaptureSession::closeNow()
{
    mClosing = true;
    // Queued outputs are dropped, so nothing more is written after the close.
    mOut.clear();
    mIdle->stop();
    mSocket->disconnectFromHost();
}

void CaptureSession::pump()
{
    mPumpScheduled = false;
    const int chunk = mService->options().chunkBytes;
    while (!mOut.empty() && !mClosing) {
        Pending &front = mOut.front();
        // delayDone makes each delay happen only once for the item at the front.
        if (front.output.delayMs > 0 && !front.delayDone) {
            front.delayDone = true;
            mPumpScheduled = true;
            QTimer::singleShot(front.output.delayMs, this, &CaptureSession::pump);
            return;
        }
        const qint64 left = front.output.bytes.size() - front.sent;
        // Only stream outputs are sliced. Packets go out whole even when chunkBytes is set.
        const qint64 n = front.output.stream && chunk > 0 ? qMin<qint64>(left, chunk) : left;
        if (n > 0)
            mSocket->write(front.output.bytes.constData() + front.sent, n);
        front.sent += n;
        // The rest of a sliced item follows in 1 ms, one slice per turn.
        if (front.sent < front.output.bytes.size()) {
            // One slice per millisecond.
            mSocket->flush();
            mPumpScheduled = true;
            QTimer::singleShot(1, this, &CaptureSession::pump);
            return;
        }
        const bool close = front.output.close;
        mOut.pop_front();
        // A close drops everything queued after this item.
        if (close) {
            mClosing = true;
            mOut.clear();
            mIdle->stop();
            mSocket->disconnectFromHost(); // after the bytes written so far
            return;
        }
    }
}
