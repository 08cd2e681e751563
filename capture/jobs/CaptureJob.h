#pragma once

#include "AiqPacket.h"
#include "CaptureJobSettings.h"
#include "CaptureLink.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// What a running capture job reports. It lives on the thread that made the job (the GUI
// thread); the job emits from its own thread, so receivers there get the signals queued.
class CaptureJobSink : public QObject
{
    Q_OBJECT
signals:
    void appendText(QString text);
    void sensorBits(int bits);
    void yuvParam(int width, int height, QString format);
    void frameSaved(QString path);
    // The files reported so far are gone from the capture (the exposure search's trial
    // frames, once the setting is found).
    void filesCleared();
    // The frames of this job, with the geometry they were captured with.
    void refreshRequested(QStringList files, int width, int height, int bits);
    void finished();
};

// One capture job (device status, manual raw sweep, automatic raw capture or YUV
// capture) on a thread of its own, with its own connection and its own copy of the
// settings. Destroying the job cancels it and waits for its thread.
class CaptureJob
{
public:
    enum class Kind { Ping, Sweep, Auto, Yuv };

    CaptureJob(Kind kind, CaptureJobSettings settings);
    ~CaptureJob();
    CaptureJob(const CaptureJob &) = delete;
    CaptureJob &operator=(const CaptureJob &) = delete;

    Kind kind() const { return mKind; }
    CaptureJobSink *sink() const { return mSink.get(); }

    void start();
    // Asks the job to stop; it does at its next wait slice.
    void cancel();
    // Waits for the job's thread.
    void join();
    bool isRunning() const { return mRunning.load(); }

    // The video application switch on a connection of its own, run on the caller's
    // thread; returns the lines to log.
    static QStringList setVideoApp(const QString &ip, const QString &port, bool on, double waitScale = 1.0);

private:
    void run();

    // Workers.
    void pingWorker();
    void sweepCaptureWorker();
    void yuvCaptureWorker();
    void autoCaptureWorker();
    bool connectToDevice(bool deviceStatusJob);
    // Checks made before anything is sent; false after logging why.
    bool rawJobAcceptable();

    // Steps.
    bool rawCheckDevice();
    bool yuvCheckDevice();
    bool rawRequestSensorParam(qint64 *rawSize, AIQ_Sensor_Param_t *sensor);
    bool yuvRequestParam(AIQ_Yuv_Param_t *yuv);
    bool rawSetParam(double gain, double time, const AIQ_Sensor_Param_t &sensor, AIQ_Capture_Param_t *block,
                     const QString &dir, QString *prefix);
    bool rawSetTrialParam(double gain, double time, const AIQ_Sensor_Param_t &sensor, AIQ_Capture_Param_t *block);
    bool yuvSetParam(int frameCount, const AIQ_Yuv_Param_t &yuv, const QString &dir, QString *prefix);
    bool rawReceiveFrame(qint64 size, const QString &prefix, bool multiple, const AIQ_Sensor_Param_t &sensor,
                         quint16 *sum, QString *path = nullptr);
    bool yuvReceiveFrame(qint64 size, const QString &prefix, quint16 *sum);
    bool rawCheckSum(quint16 sum);
    bool yuvCheckSum(quint16 sum);
    bool captureAtSetting(double gain, double time, const AIQ_Sensor_Param_t &sensor, const QString &dir);

    // Receiving.
    bool receiveRawFile(qint64 size, const QString &prefix, bool multiple, const AIQ_Sensor_Param_t &sensor,
                        quint16 *sum, QString *path);
    bool receiveYuvFile(qint64 size, const QString &prefix, quint16 *sum, QString *path);
    bool receiveFile(qint64 size, const std::function<QString(const QTime &)> &nameAt, int pieceMs, int deadlineMs,
                     bool fixSamples, bool multiple, quint16 *sum, QString *path);

    bool exchange(const AIQ_Command_Packet_t &request, int waitMs, AIQ_Command_Packet_t *reply);
    void log(const QString &line);
    void log(const QStringList &lines);
    int scaled(int ms) const;
    bool cancelled() const { return mCancel->load(); }

    Kind mKind;
    CaptureJobSettings mS;
    std::unique_ptr<CaptureJobSink> mSink;
    CaptureCancelFlag mCancel;
    std::thread mThread;
    std::atomic<bool> mRunning{false};

    // Used on the job's thread only.
    std::unique_ptr<CaptureLink> mLink;
    int mSensorBits = 16;
    float mYuvBytesPerPixel = 0;
    int mGainModeIndex = 2;
    QStringList mFiles;
};
