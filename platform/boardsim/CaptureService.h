#pragma once

#include "AiqPacket.h"
#include "CaptureFrames.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <deque>
#include <list>
#include <memory>
#include <vector>

class QCommandLineParser;
class QTcpSocket;
class QTimer;

// One --capture-fault STEP:KIND[=V][@N]: how the reply to a request of STEP goes wrong,
// for every such request or only the Nth (counted over the whole process).
struct CaptureFault
{
    QString step; // status, video, raw-check, ..., mode, switch-head, switch-data
    QString kind; // silent, checksum, step, status, cmdid, datlen, split, short, close, extra, stall, drop, sum
    qint64 value = 0;
    int nth = 0; // 0: every request

    static bool parse(const QString &text, CaptureFault *out, QString *error);
};

struct CaptureOptions
{
    QString sensorList;
    QString sensorName;
    quint32 timing[3] = {1, 1, 100000};
    quint32 sensorBits = 10;   // the bit depth REQ_SENSOR_PARAM reports
    int sampleFix = 0;         // needsSampleFix reported, and the wire encoding
    int bayer = 0;             // 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB
    double sensitivity = 50;   // E = gain * time * sensitivity
    int black = 0;             // K, the black level of every sample
    SensorNoise noise;         // off unless a full well or a read noise is given
    QString sceneImage;        // empty: the ramp
    int yuvWidth = 1920;
    int yuvHeight = 1080;
    int yuvFormat = 0;         // 0 NV12, 1 NV16, anything else is reported as is
    int chunkBytes = 0;        // > 0: streams go out in slices 1 ms apart
    QString recordFile;        // a JSON line per request
    QList<CaptureFault> faults;
    int idleMs = 10000;        // a connection idle in mid-packet is closed after this

    qint64 maxFrameBytes = qint64(512) * 1024 * 1024; // raw and YUV frames
    qint64 maxSwitchData = 64 * 1024;                 // data bytes a mode switch may announce
    qint64 maxGetData = qint64(64) * 1024 * 1024;     // bytes a get-data request may ask for
};

// The capture options of board-sim's command line.
class CaptureCommandLine
{
public:
    CaptureCommandLine();
    void addTo(QCommandLineParser &parser) const;
    bool read(const QCommandLineParser &parser, CaptureOptions *out, QString *error) const;

private:
    QList<QCommandLineOption> mOptions;
};

// One thing a connection is to do, in order: send bytes (after a pause, in slices when
// asked), then possibly close or fall silent.
struct CaptureOutput
{
    QByteArray bytes;
    int delayMs = 0;      // pause before these bytes
    bool stream = false;  // a frame stream: sliced by --capture-chunk
    bool close = false;   // close the connection after these bytes
    bool mute = false;    // after these bytes, answer nothing more on this connection
};

class CaptureService;

// The capture protocol of one connection, without the socket: bytes in, outputs out.
// It keeps the connection's REQ_SENSOR_PARAM geometry and last SET_PARAM.
class CaptureResponder
{
public:
    CaptureResponder(CaptureService *service, QString peer);

    // Takes bytes the peer sent and appends what to do to out.
    void feed(const QByteArray &bytes, std::vector<CaptureOutput> *out);
    // True while part of a packet (or of a mode switch's data) has arrived.
    bool midPacket() const { return !mIn.isEmpty() || mSwitchPending; }
    bool finished() const { return mFinished; }

private:
    struct Reply
    {
        AIQ_Command_Packet_t packet;
        QString step;
        int statusIndex = 1; // where the status byte is: dat[1] for capture steps, dat[0] else
    };

    // Handles one whole packet.
    void handle(const AIQ_Command_Packet_t &request, std::vector<CaptureOutput> *out);
    void handleCapture(const AIQ_Command_Packet_t &request, bool yuv, std::vector<CaptureOutput> *out);
    void handleSwitchData(const QByteArray &data, std::vector<CaptureOutput> *out);
    void refuse(const QString &why, std::vector<CaptureOutput> *out);
    // Sends reply with the faults of its step applied; returns the packet as faulted.
    AIQ_Command_Packet_t send(Reply reply, std::vector<CaptureOutput> *out);
    // Streams bytes with the faults of step applied; the record gets what went out.
    // sum is the bytes' own sum, so a stream that goes out unchanged is not summed again.
    void sendStream(const QString &step, QByteArray bytes, quint16 sum, std::vector<CaptureOutput> *out,
                    QJsonObject *record);
    Reply replyTo(const AIQ_Command_Packet_t &request, const QString &step, const QByteArray &dat, int statusIndex = 1) const;

    CaptureService *mService;
    QString mPeer;
    QByteArray mIn;
    bool mFinished = false;
    bool mMuted = false;

    // REQ_SENSOR_PARAM geometry and the last SET_PARAM of this connection.
    int mWidth = 0;
    int mHeight = 0;
    bool mHaveSet = false;
    AIQ_Capture_Param_t mSet;
    double mGain = 0;
    double mTime = 0;
    double mExposure = 0;
    int mSendCount = 0;      // SEND_DATA requests since the last SET_PARAM
    quint16 mLastSum = 0;    // sum of the last stream
    bool mYuvSet = false;

    // A mode switch waiting for its data bytes.
    bool mSwitchPending = false;
    bool mSwitchToCalibration = false;
    AIQ_Command_Packet_t mSwitchHeader;
    qint64 mSwitchLength = 0;

    // A get-data exchange waiting for its acknowledgement.
    bool mDataSent = false;
    quint16 mDataSum = 0;
};

// The capture service of the board stand-in: the state every capture connection shares
// (the tool-server mode, the fault counters, the frame cache, the record) and the
// connections themselves.
class CaptureService : public QObject
{
public:
    explicit CaptureService(CaptureOptions options, QObject *parent = nullptr);
    ~CaptureService() override;

    // Loads the sensor and the scene picture and opens the record; false with a reason.
    bool start(QString *error);

    // True when data (the first bytes of a connection) begin like a capture packet:
    // a prefix of "IGNORE", "ISP_OFF", "ISP_ON" or "AIQ-REQ".
    static bool claims(const char *data, qint64 size);
    // Serves a connection from now on; buffered are the bytes already read from it.
    // Returns the session object, which goes when the connection does.
    QObject *adopt(QTcpSocket *socket, const QByteArray &buffered);

    const CaptureOptions &options() const { return mOptions; }
    const CaptureSensorModel &sensor() const { return mSensor; }
    bool hasSensor() const { return mHaveSensor; }

    // The tool-server mode: 0 tuning, 1 capturing, 2 streaming.
    quint8 mode() const { return mMode; }
    void setMode(quint8 mode);
    void startStreaming();
    void stopStreaming();

    // The faults that apply to this request of step (counts the request).
    QList<CaptureFault> faultsFor(const QString &step);
    // The wire bytes of a raw frame and their sum: made once per setting, or, with
    // sensor noise, anew for every frame (numbered over the whole process from 1).
    QByteArray rawFrame(const RawFrameSpec &spec, quint16 *sum);
    QByteArray yuvFrame(qint64 size, quint16 *sum);

    void record(const QJsonObject &line);
    void log(const QString &line) const;

private:
    CaptureOptions mOptions;
    CaptureSensorModel mSensor;
    bool mHaveSensor = false;
    CaptureScene mScene;
    std::unique_ptr<QFile> mRecord;
    quint8 mMode = 0;
    quint8 mModeBeforeStreaming = 0;
    QHash<QString, int> mStepCounts;

    struct CachedFrame
    {
        QByteArray key;
        QByteArray bytes;
        quint16 sum = 0;
    };
    std::list<CachedFrame> mFrames; // most recent first, a few at most
    quint64 mNoisyFrames = 0;       // raw frames made with sensor noise
    // The scene's planes at the size of the last frame made with sensor noise: only the
    // noise is drawn anew for each frame.
    cv::Mat mNoisePlanes[3];
    int mNoisePlanesWidth = -1;
    int mNoisePlanesHeight = -1;
    QByteArray mYuv;
    quint16 mYuvSum = 0;
    qint64 mYuvSize = -1;
};

// A capture connection: the socket, its responder and the queue of outputs.
class CaptureSession : public QObject
{
public:
    CaptureSession(QTcpSocket *socket, CaptureService *service, const QByteArray &buffered);

private:
    void readRequests();
    void take(std::vector<CaptureOutput> outputs);
    void pump();
    void closeNow();

    QTcpSocket *mSocket;
    CaptureService *mService;
    QString mPeer;
    CaptureResponder mResponder;
    QTimer *mIdle;

    struct Pending
    {
        CaptureOutput output;
        qint64 sent = 0;
        bool delayDone = false;
    };
    std::deque<Pending> mOut;
    bool mPumpScheduled = false;
    bool mClosing = false;
};
