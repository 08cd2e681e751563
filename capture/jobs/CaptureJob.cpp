/*
 * Runs one capture job (ping, raw gain/time sweep, raw auto-exposure search or YUV) on its own
 * std::thread, using the copy of the settings taken at construction. run picks the worker by kind.
 * Each worker goes connect, check device, request parameters, set parameters, then receive and
 * checksum each frame, and stops at the first failing step. Results go out only as signals of
 * mSink: log lines, sensor bits, YUV format, each saved file, the refresh request and finally
 * finished. Cancelling sets a shared atomic flag that the link also holds, and a step that fails
 * after a cancel logs nothing of its own.
 */
#include "CaptureJob.h"

#include "CaptureNames.h"
#include "CaptureParamBlock.h"
#include "CaptureProtocol.h"
#include "CaptureTimeouts.h"
#include "ExposureSearch.h"
#include "FrameReceiver.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTime>


using namespace AiqPacket;
using namespace CaptureProtocol;
namespace T = CaptureTimeouts;

namespace {

const QString kConnectTimeout = QStringLiteral("Waiting for a connection timeout!! > 3s");
const QString kCancelled = QStringLiteral("Capture cancelled.");

quint16 portOf(const QString &text)
{
    // toUInt gives 0 for text that is not a number, and the mask wraps larger values, so "70000"
    // becomes 4464.
    return quint16(text.toUInt() & 0xFFFF);
}

} // namespace

CaptureJob::CaptureJob(Kind kind, CaptureJobSettings settings)
    : mKind(kind), mS(std::move(settings)), mSink(std::make_unique<CaptureJobSink>()),
      mCancel(std::make_shared<std::atomic<bool>>(false))
{
    // This starts from the window's gain mode, and each successful parameter build replaces it, so
    // later settings continue from the mode the previous one chose.
    mGainModeIndex = mS.gainModeIndex;
}

CaptureJob::~CaptureJob()
{
    // The thread's lambda captures this, so the destructor must stop and join it before the
    // members go away.
    cancel();
    join();
}

void CaptureJob::start()
{
    // A thread that has not been joined blocks a second start.
    if (mThread.joinable())
        return;
    // This is set before the thread exists, so a check right after start already sees the job as
    // running.
    mRunning = true;
    mThread = std::thread([this] { run(); });
}

void CaptureJob::cancel()
{
    mCancel->store(true);
}

void CaptureJob::join()
{
    if (mThread.joinable())
        mThread.join();
}

void CaptureJob::run()
{
    switch (mKind) {
    case Kind::Ping:
        pingWorker();
        break;
    case Kind::Sweep:
        sweepCaptureWorker();
        break;
    case Kind::Auto:
        autoCaptureWorker();
        break;
    case Kind::Yuv:
        yuvCaptureWorker();
        break;
    }
    // The link is closed on the job thread before finished is emitted, so the window never sees an
    // ended job with an open socket.
    if (mLink)
        mLink->close();
    mLink.reset();
    // The cancel line is written once here, because the steps leave out their failure lines after
    // a cancel.
    if (cancelled())
        log(kCancelled);
    // mRunning is cleared before finished is emitted, so a slot reacting to finished sees the job
    // as stopped.
    mRunning = false;
    emit mSink->finished();
}

int CaptureJob::scaled(int ms) const
{
    return T::scaled(ms, mS.waitScale);
}

void CaptureJob::log(const QString &line)
{
    emit mSink->appendText(line);
}

void CaptureJob::log(const QStringList &lines)
{
    for (const QString &line : lines)
        log(line);
}

// ---- connection and exchanges -------------------------------------------------------------

bool CaptureJob::connectToDevice(bool deviceStatusJob)
{
    log(QStringLiteral("Connect to device..."));
    mLink = std::make_unique<CaptureLink>(mCancel);
    // If cancelled, the method returns quietly. A ping also logs the device-status command line
    // before the timeout, and it leaves out "Connect success!".
    if (mLink->connectTo(mS.ip, portOf(mS.port), scaled(T::kConnectMs)) != CaptureLink::Ok) {
        if (cancelled())
            return false;
        if (deviceStatusJob)
            log(commandIdLine(kCmdDeviceStatus));
        log(kConnectTimeout);
        return false;
    }
    if (!deviceStatusJob)
        log(QStringLiteral("Connect success!"));
    return true;
}

bool CaptureJob::exchange(const AIQ_Command_Packet_t &request, int waitMs, AIQ_Command_Packet_t *reply)
{
    // The write is tried first, and the read happens only after a good write. The timeout lines
    // get the unscaled wait.
    if (mLink->writePacket(request, scaled(T::kWriteMs)) == CaptureLink::Ok
        && mLink->readPacket(scaled(waitMs), reply) == CaptureLink::Ok)
        return true;
    if (!cancelled())
        log(timeoutLines(request.cmdId, waitMs));
    return false;
}

// This uses a local link with no cancel flag and returns its lines instead of logging them, so it
// needs no running job.
QStringList CaptureJob::setVideoApp(const QString &ip, const QString &port, bool on, double waitScale)
{
    QStringList lines;
    CaptureLink link;
    if (link.connectTo(ip, portOf(port), T::scaled(T::kConnectMs, waitScale)) != CaptureLink::Ok)
        return {kConnectTimeout};
    lines << QStringLiteral("Connect success!");
    const AIQ_Command_Packet_t request = videoAppRequest(on);
    AIQ_Command_Packet_t reply;
    if (link.writePacket(request, T::scaled(T::kWriteMs, waitScale)) != CaptureLink::Ok
        || link.readPacket(T::scaled(T::kReplyMs, waitScale), &reply) != CaptureLink::Ok)
        return lines + timeoutLines(request.cmdId, T::kReplyMs);
    return lines + readVideoApp(reply, on).lines;
}

// ---- steps ---------------------------------------------------------------------------------

bool CaptureJob::rawCheckDevice()
{
    AIQ_Command_Packet_t reply;
    if (!exchange(rawCheckDeviceRequest(), T::kReplyMs, &reply))
        return false;
    const StepResult r = readCheckDevice(reply, kCmdRaw);
    log(r.lines);
    return r.ok;
}

bool CaptureJob::yuvCheckDevice()
{
    AIQ_Command_Packet_t reply;
    // The YUV device check waits with the long reply timeout, while the raw one uses the normal
    // one.
    if (!exchange(yuvCheckDeviceRequest(), T::kLongReplyMs, &reply))
        return false;
    const StepResult r = readCheckDevice(reply, kCmdYuv);
    log(r.lines);
    return r.ok;
}

bool CaptureJob::rawRequestSensorParam(qint64 *rawSize, AIQ_Sensor_Param_t *sensor)
{
    *rawSize = qint64(mS.captureWidth) * mS.captureHeight * 2;
    AIQ_Command_Packet_t reply;
    if (!exchange(rawSensorParamRequest(mS.captureWidth, mS.captureHeight), T::kReplyMs, &reply))
        return false;
    const SensorParamResult r = readRawSensorParam(reply, kCmdRaw);
    log(r.lines);
    if (!r.ok)
        return false;
    *sensor = r.sensor;
    // The sensor bits are kept for file names, the receiver and the final refresh.
    mSensorBits = r.sensorBits;
    emit mSink->sensorBits(mSensorBits);
    return true;
}

bool CaptureJob::yuvRequestParam(AIQ_Yuv_Param_t *yuv)
{
    AIQ_Command_Packet_t reply;
    if (!exchange(yuvParamRequest(), T::kReplyMs, &reply))
        return false;
    const YuvParamResult r = readYuvParam(reply, kCmdYuv);
    log(r.lines);
    // The bytes per pixel are stored even when the reply fails, before the ok check.
    mYuvBytesPerPixel = r.bytesPerPixel;
    if (!r.ok)
        return false;
    *yuv = r.yuv;
    emit mSink->yuvParam(r.yuv.width, r.yuv.height, r.formatText);
    return true;
}

bool CaptureJob::rawSetParam(double gain, double time, const AIQ_Sensor_Param_t &sensor, AIQ_Capture_Param_t *block,
                             const QString &dir, QString *prefix)
{
    // The block is built from the configured sensor and the sensor the device reported. A build
    // failure sends no packet.
    const CaptureParamResult built = buildCaptureParam(gain, time, mS.sensor, mS, sensor, mGainModeIndex);
    if (!built.ok) {
        log(built.lines);
        log(QStringLiteral("Unsupported target exp or gain."));
        return false;
    }
    mGainModeIndex = built.gainModeIndex;
    *block = built.block;
    AIQ_Command_Packet_t reply;
    if (!exchange(rawSetParamRequest(*block), T::kReplyMs, &reply))
        return false;
    const StepResult r = readSetParam(reply, kCmdRaw, false);
    log(r.lines);
    if (!r.ok)
        return false;
    // The prefix is made only after the device accepts the block, using the gain mode just chosen.
    if (prefix)
        *prefix = CaptureNames::rawPrefix(dir, mS, mSensorBits, gain, time, mGainModeIndex);
    return true;
}

bool CaptureJob::rawSetTrialParam(double gain, double time, const AIQ_Sensor_Param_t &sensor,
                                  AIQ_Capture_Param_t *block)
{
    const CaptureParamResult built = buildCaptureParam(gain, time, mS.sensor, mS, sensor, mGainModeIndex);
    if (!built.ok) {
        log(built.lines);
        log(QStringLiteral("Unsupported target exp or gain."));
        return false;
    }
    mGainModeIndex = built.gainModeIndex;
    *block = built.block;
    // Trial shots are always one plain frame, whatever the multi-frame settings say.
    block->frameCount = 1;
    block->multiFrame = 0;
    AIQ_Command_Packet_t reply;
    if (!exchange(rawSetParamRequest(*block), T::kReplyMs, &reply))
        return false;
    const StepResult r = readSetParam(reply, kCmdRaw, false);
    log(r.lines);
    return r.ok;
}

bool CaptureJob::yuvSetParam(int frameCount, const AIQ_Yuv_Param_t &yuv, const QString &dir, QString *prefix)
{
    AIQ_Command_Packet_t reply;
    // Only the low byte of the count is sent.
    if (!exchange(yuvSetParamRequest(quint8(frameCount & 0xFF)), T::kReplyMs, &reply))
        return false;
    const StepResult r = readSetParam(reply, kCmdYuv, true);
    log(r.lines);
    if (!r.ok)
        return false;
    *prefix = CaptureNames::yuvPrefix(dir, yuv.width, yuv.height);
    return true;
}

bool CaptureJob::rawReceiveFrame(qint64 size, const QString &prefix, bool multiple, const AIQ_Sensor_Param_t &sensor,
                                 quint16 *sum, QString *path)
{
    QString written;
    // Receiving starts only after the send-data request has been written.
    const bool ok = mLink->writePacket(rawSendDataRequest(), scaled(T::kWriteMs)) == CaptureLink::Ok
                    && receiveRawFile(size, prefix, multiple, sensor, sum, &written);
    if (!ok) {
        if (!cancelled())
            log(QStringLiteral("Receive raw data failed!"));
        return false;
    }
    if (path)
        *path = written;
    return true;
}

bool CaptureJob::yuvReceiveFrame(qint64 size, const QString &prefix, quint16 *sum)
{
    QString written;
    const bool ok = mLink->writePacket(yuvSendDataRequest(), scaled(T::kWriteMs)) == CaptureLink::Ok
                    && receiveYuvFile(size, prefix, sum, &written);
    if (!ok) {
        if (!cancelled())
            log(QStringLiteral("Receive yuv data failed!"));
        return false;
    }
    return true;
}

bool CaptureJob::rawCheckSum(quint16 sum)
{
    AIQ_Command_Packet_t reply;
    if (!exchange(rawCheckSumRequest(sum), T::kLongReplyMs, &reply))
        return false;
    const StepResult r = readCheckSum(reply, kCmdRaw, false);
    log(r.lines);
    return r.ok;
}

bool CaptureJob::yuvCheckSum(quint16 sum)
{
    AIQ_Command_Packet_t reply;
    if (!exchange(yuvCheckSumRequest(sum), T::kReplyMs, &reply))
        return false;
    const StepResult r = readCheckSum(reply, kCmdYuv, true);
    log(r.lines);
    return r.ok;
}

bool CaptureJob::captureAtSetting(double gain, double time, const AIQ_Sensor_Param_t &sensor, const QString &dir)
{
    AIQ_Capture_Param_t block;
    QString prefix;
    if (!rawSetParam(gain, time, sensor, &block, dir, &prefix))
        return false;
    const qint64 size = qint64(mS.captureWidth) * mS.captureHeight * 2;
    quint16 sum = 0;
    // Multi-frame gives exactly two transfers, a single frame and then the multiple one, each
    // followed by its own checksum exchange.
    if (block.multiFrame == 1) {
        return rawReceiveFrame(size, prefix, false, sensor, &sum) && rawCheckSum(sum)
               && rawReceiveFrame(size, prefix, true, sensor, &sum) && rawCheckSum(sum);
    }
    // Otherwise each of frameCount frames gets a receive and a checksum, and the first failure
    // ends the setting.
    for (int i = 0; i < block.frameCount; ++i) {
        if (!rawReceiveFrame(size, prefix, false, sensor, &sum) || !rawCheckSum(sum))
            return false;
    }
    return true;
}

// ---- receiving -----------------------------------------------------------------------------

bool CaptureJob::receiveRawFile(qint64 size, const QString &prefix, bool multiple, const AIQ_Sensor_Param_t &sensor,
                                quint16 *sum, QString *path)
{
    // Multi-frame transfers use their own piece timeout and deadline.
    const int piece = mS.multiFrame ? T::kMultiFramePieceMs : T::kPieceMs;
    const int deadline = mS.multiFrame ? T::kMultiFrameDeadlineMs : T::kFrameDeadlineMs;
    const bool fix = sensor.needsSampleFix == 1;
    return receiveFile(
        size, [&](const QTime &t) { return CaptureNames::rawFileName(prefix, multiple, t); }, piece, deadline, fix,
        multiple, sum, path);
}

bool CaptureJob::receiveYuvFile(qint64 size, const QString &prefix, quint16 *sum, QString *path)
{
    return receiveFile(
        size, [&](const QTime &t) { return CaptureNames::yuvFileName(prefix, t); }, T::kPieceMs, T::kFrameDeadlineMs,
        false, false, sum, path);
}

bool CaptureJob::receiveFile(qint64 size, const std::function<QString(const QTime &)> &nameAt, int pieceMs,
                             int deadlineMs, bool fixSamples, bool multiple, quint16 *sum, QString *path)
{
    FrameRequest request;
    request.size = size;
    request.nameAt = nameAt;
    // The receiver is handed the paths this job has already written.
    request.taken = mFiles;
    request.pieceMs = pieceMs;
    request.deadlineMs = deadlineMs;
    request.waitScale = mS.waitScale;
    request.fixSamples = fixSamples;
    request.bits = mSensorBits;
    request.multiple = multiple;
    const FrameReceipt r = receiveFrameFile(*mLink, request);
    log(r.lines);
    if (!r.ok)
        return false;
    *sum = r.sum;
    *path = r.path;
    // Only a good receipt is added to mFiles and reported as saved.
    mFiles.append(r.path);
    emit mSink->frameSaved(r.path);
    log(r.path + QStringLiteral(" receive ok."));
    return true;
}

// ---- workers -------------------------------------------------------------------------------

void CaptureJob::pingWorker()
{
    if (!connectToDevice(true))
        return;
    AIQ_Command_Packet_t reply;
    if (!exchange(deviceStatusRequest(), T::kReplyMs, &reply))
        return;
    log(readDeviceStatus(reply, kCmdDeviceStatus).lines);
}

bool CaptureJob::rawJobAcceptable()
{
    if (!CaptureNames::validSensorName(mS.sensorName)) {
        log(QStringLiteral("Sensor name is invalid!!"));
        return false;
    }
    // Manual exposure mode (0) checks the manual frame count, and any other mode checks the auto
    // one.
    const int frames = mS.exposureMode == 0 ? mS.frameNumManual : mS.frameNumAuto;
    if (frames < 0 || frames > CaptureNames::kMaxFrameCount) {
        log(QStringLiteral("Frame number is out of range!!"));
        return false;
    }
    // The frame size is checked in 64 bits, so large widths and heights cannot overflow.
    if (qint64(mS.captureWidth) * mS.captureHeight * 2 > CaptureNames::kMaxFrameBytes) {
        log(QStringLiteral("Resolution is too large!!"));
        return false;
    }
    return true;
}

void CaptureJob::sweepCaptureWorker()
{
    QVector<double> gains;
    QVector<double> times;
    if (!rawJobAcceptable())
        return;
    // Both step lists are built before connecting, so an oversized sweep fails without touching
    // the device.
    if (!CaptureNames::stepList(mS.gainBegin, mS.gainStep, mS.gainEnd, mS.manualStep, &gains)
        || !CaptureNames::stepList(mS.expBegin, mS.expStep, mS.expEnd, mS.manualStep, &times)) {
        log(QStringLiteral("Too many capture steps!!"));
        return;
    }
    if (!connectToDevice(false) || !rawCheckDevice())
        return;
    const QString dir = CaptureNames::cleanDirectory(mS.savePath, mS.moduleName);
    QDir().mkpath(dir);
    qint64 rawSize = 0;
    AIQ_Sensor_Param_t sensor;
    if (!rawRequestSensorParam(&rawSize, &sensor))
        return;
    // Gains form the outer loop. For example, 2 gains and 3 times give 6 settings, g1t1, g1t2,
    // g1t3, g2t1 and so on.
    for (double g : gains)
        for (double t : times)
            if (!captureAtSetting(g, t, sensor, dir))
                return;
    // The refresh is sent only after every setting has been captured.
    emit mSink->refreshRequested(mFiles, mS.captureWidth, mS.captureHeight, mSensorBits);
}

void CaptureJob::autoCaptureWorker()
{
    if (!rawJobAcceptable())
        return;
    if (!connectToDevice(false) || !rawCheckDevice())
        return;
    const QString dir = CaptureNames::cleanDirectory(mS.savePath, mS.moduleName);
    QDir().mkpath(dir);
    QDir().mkpath(mS.tryFolder);
    qint64 rawSize = 0;
    AIQ_Sensor_Param_t sensor;
    if (!rawRequestSensorParam(&rawSize, &sensor))
        return;
    // The search starts from the lowest gain and the longest time of the ranges.
    double g = mS.gainRangeBegin;
    double t = mS.expRangeEnd;
    // Without a max-luma search, the job ends here, after the sensor query, with nothing captured.
    if (!mS.searchByMaxLuma)
        return;

    ExposureSearch::Params search;
    search.gainBegin = mS.gainRangeBegin;
    search.gainEnd = mS.gainRangeEnd;
    search.expBegin = mS.expRangeBegin;
    search.expEnd = mS.expRangeEnd;
    search.target = mS.targetMaxLuma;
    search.tolerancePercent = mS.targetMaxLumaTol;
    search.antiFlicker50Hz = mS.antiFlicker50Hz;
    std::copy(std::begin(mS.blackLevels), std::end(mS.blackLevels), search.blackLevels);
    search.bayer = mS.bayerOrder;
    search.width = mS.captureWidth;
    search.height = mS.captureHeight;
    search.sensorBits = mSensorBits;

    const QString trialPrefix = QDir(mS.tryFolder).path() + QStringLiteral("/try_");
    const ExposureSearch::SearchResult found = ExposureSearch::runSearch(
        search, g, t,
        [&](double gain, double time, QString *file) {
            AIQ_Capture_Param_t block;
            quint16 sum = 0;
            if (!rawSetTrialParam(gain, time, sensor, &block)
                || !rawReceiveFrame(rawSize, trialPrefix, false, sensor, &sum, file))
                return false;
            // A trial counts as taken only when its checksum is accepted too.
            return rawCheckSum(sum);
        },
        [this](const QStringList &lines) { log(lines); });
    // When the target is not met, the job captures nothing more, and its trial files are left in
    // place.
    if (!found.met)
        return;
    g = found.gain;
    t = found.time;
    const QStringList trials = found.trialFiles;
    // Only this job's trial files go; other files in the folder stay.
    for (const QString &path : trials)
        QFile::remove(path);
    // Clearing the list drops the trial paths, so the refresh lists only the final capture.
    mFiles.clear();
    emit mSink->filesCleared();
    if (captureAtSetting(g, t, sensor, dir))
        emit mSink->refreshRequested(mFiles, mS.captureWidth, mS.captureHeight, mSensorBits);
}

void CaptureJob::yuvCaptureWorker()
{
    if (!connectToDevice(false) || !yuvCheckDevice())
        return;
    const QString dir = CaptureNames::cleanDirectory(mS.savePath, mS.moduleName);
    QDir().mkpath(dir);
    QDir().mkpath(mS.yuvFolder);
    AIQ_Yuv_Param_t yuv;
    if (!yuvRequestParam(&yuv))
        return;
    // The size comes from the reported format. A zero or negative size, or one too large, is
    // treated as a failed parameter read.
    const qint64 size = CaptureNames::yuvFrameBytes(yuv.width, yuv.height, mYuvBytesPerPixel);
    if (size <= 0 || size > CaptureNames::kMaxFrameBytes) {
        log(QStringLiteral("Get yuv param failed!"));
        return;
    }
    // The count is masked like the sent byte, so 300 becomes 44 for both the request and the loop.
    const int frames = mS.yuvFrameNum & 0xFF;
    QString prefix;
    if (!yuvSetParam(frames, yuv, dir, &prefix))
        return;
    // Each YUV frame is received and then checksummed. No refresh is requested for YUV.
    for (int i = 0; i < frames; ++i) {
        quint16 sum = 0;
        if (!yuvReceiveFrame(size, prefix, &sum) || !yuvCheckSum(sum))
            return;
    }
}
