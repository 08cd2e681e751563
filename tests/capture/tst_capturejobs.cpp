// Capture jobs on their own threads against board-sim as its own process. Jobs that are
// to succeed keep the protocol's waits, so that a slow machine only makes them slower;
// only a wait that a test expects to fire is scaled down.
#include "AiqPacket.h"
#include "CaptureJob.h"
#include "CaptureNames.h"
#include "ExposureSearch.h"
#include "FrameReceiver.h"

#include "BoardSimProcess.h"
#include "CaptureFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

using CaptureFixtures::expectedRaw;
using CaptureFixtures::sampleSensor;

namespace {

// Frame streams that take a known least time: slices of this many bytes go out 1 ms apart.
constexpr int kSlowChunk = 16;

// The smallest IQ JSON handed to board-sim with --iq: one scene with one sub-scene, and empty
// calibration and config sections.
const char kTinyIq[] = R"({
  "main_scene": [{"name": "normal", "sub_scene": [{"name": "day", "scene_isp21": {"ae": {"Gain": 16}}}]}],
  "sensor_calib": {}, "module_calib": {}, "uapi": [{}], "sys_static_cfg": {}
})";

// Returns an empty array for a file that cannot be opened, so a missing file and an empty one
// compare the same.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists every file under root, hidden ones included so a ".receiving-*" part file counts. The list
// is sorted so comparisons do not depend on directory order.
QStringList filesBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// A job and everything it reported, gathered on the test's thread.
class Run : public QObject
{
public:
    // Each sink signal is connected with this Run as context. The lambdas therefore run on Run's
    // thread, and only when its event loop processes events, which wait() provides.
    Run(CaptureJob::Kind kind, const CaptureJobSettings &s) : job(kind, s)
    {
        CaptureJobSink *sink = job.sink();
        connect(sink, &CaptureJobSink::appendText, this, [this](const QString &t) { lines << t; });
        connect(sink, &CaptureJobSink::frameSaved, this, [this](const QString &p) { saved << p; });
        connect(sink, &CaptureJobSink::sensorBits, this, [this](int b) { bits = b; });
        connect(sink, &CaptureJobSink::yuvParam, this, [this](int w, int h, const QString &f) {
            yuv = QStringLiteral("%1x%2 %3").arg(w).arg(h).arg(f);
        });
        connect(sink, &CaptureJobSink::refreshRequested, this, [this](const QStringList &f, int w, int h, int b) {
            refreshed = f;
            refreshGeometry = QStringLiteral("%1x%2 %3").arg(w).arg(h).arg(b);
        });
        connect(sink, &CaptureJobSink::finished, this, [this] { done = true; });
    }

    // Starts the job and returns whether finished arrived within ms.
    bool run(int ms = 60000)
    {
        job.start();
        return wait(ms);
    }
    // QTest::qWait processes events every 5 ms, which is what delivers the signals from the job.
    // On a timeout it returns false and leaves the job running.
    bool wait(int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!done && !deadline.hasExpired())
            QTest::qWait(5);
        return done;
    }

    CaptureJob job;
    QStringList lines;
    QStringList saved;
    // refreshed and refreshGeometry keep only the last refresh request, while saved gathers every
    // frameSaved path in order.
    QStringList refreshed;
    QString refreshGeometry;
    QString yuv;
    // bits stays 0 until sensorBits is emitted.
    int bits = 0;
    bool done = false;
};

} // namespace

class TestCaptureJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sweepSixSettings();
    void stepUntickedCapturesOneSetting();
    void multiFrameSingleAndMultiple();
    void sampleFixBytes();
    void sampleFixWholeFrames_data();
    void sampleFixWholeFrames();
    void yuvCapture_data();
    void yuvCapture();
    void yuvFrameBytes_data();
    void yuvFrameBytes();
    void receiveFaults_data();
    void receiveFaults();
    void checkSumFailureKeepsFile();
    void thirtyFramesBackToBack();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void pingAndVideo();
    void autoSearchConverges();
    void searchStopsAfter32Trials();
    void cancelMidFrame();
    void frameFileModeFollowsUmask_data();
    void frameFileModeFollowsUmask();
    void saveFolderNameKeptWhole_data();
    void saveFolderNameKeptWhole();
    void replyRestIsDropped_data();
    void replyRestIsDropped();
    void frameWrittenThroughPlantedLink_data();
    void frameWrittenThroughPlantedLink();
    void frameNamedWithoutNoReplaceRename_data();
    void frameNamedWithoutNoReplaceRename();

private:
    CaptureJobSettings settings(quint16 port) const;
    QStringList simArgs(const QStringList &extra = {}) const;
    QList<QJsonObject> records(const QString &step) const;

    QTemporaryDir mDir;
    QString mIq;
    QString mRecord;
    QString mSave;
};

// The IQ file and the record path are shared by every test, and the IQ file is written once.
void TestCaptureJobs::initTestCase()
{
    QVERIFY(mDir.isValid());
    mIq = mDir.filePath("iq.json");
    QFile f(mIq);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kTinyIq);
    f.close();
    mRecord = mDir.filePath("record.jsonl");
}

// Before each test function and each data row, the save folder named after the function is
// emptied. The record file is removed so records() sees only this run's board steps.
void TestCaptureJobs::init()
{
    mSave = mDir.filePath(QStringLiteral("save-%1").arg(QTest::currentTestFunction()));
    QDir(mSave).removeRecursively();
    QDir().mkpath(mSave);
    QFile::remove(mRecord);
}

QStringList TestCaptureJobs::simArgs(const QStringList &extra) const
{
    // TONVIX_SOURCE_DIR comes from the build; extra arguments follow the common ones.
    return QStringList{"--iq", mIq, "--sensor-list", TONVIX_SOURCE_DIR "/config/SensorList.json", "--sensor", "zs2210",
                       "--capture-record", mRecord}
           + extra;
}

CaptureJobSettings TestCaptureJobs::settings(quint16 port) const
{
    // 16 x 8 makes the 256-byte frames that the fault rows count against. waitScale 1.0 keeps
    // every protocol wait at full length.
    CaptureJobSettings s;
    s.ip = QStringLiteral("127.0.0.1");
    s.port = QString::number(port);
    s.savePath = mSave;
    s.moduleName = QStringLiteral("M1");
    s.sensorName = QStringLiteral("zs2210");
    s.lightName = QStringLiteral("D65");
    s.resWText = QStringLiteral("16");
    s.resHText = QStringLiteral("8");
    s.captureWidth = 16;
    s.captureHeight = 8;
    s.sensor = sampleSensor();
    // The trial and yuv folders lie inside the save folder, so filesBelow(mSave) also sees what
    // they hold.
    s.tryFolder = mSave + QStringLiteral("/try_exp/");
    s.yuvFolder = mSave + QStringLiteral("/yuv/");
    s.waitScale = 1.0;
    return s;
}

QList<QJsonObject> TestCaptureJobs::records(const QString &step) const
{
    QList<QJsonObject> out;
    // Each record line is parsed on its own. A blank line, such as the one after the last newline,
    // gives an empty object whose step never matches.
    for (const QByteArray &line : readAll(mRecord).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("step").toString() == step)
            out << o;
    }
    return out;
}

// Gains 1, 1.5, 2 and times 0.01, 0.02 make 3 x 2 = 6 settings of one frame each. The arrays
// expect gain as the outer loop and time as the inner.
void TestCaptureJobs::sweepSixSettings()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    CaptureJobSettings s = settings(sim.port);
    s.manualStep = true;
    s.gainBegin = 1;
    s.gainStep = 0.5;
    s.gainEnd = 2;
    s.expBegin = 0.01;
    s.expStep = 0.01;
    s.expEnd = 0.02;
    Run run(CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    QVERIFY2(run.lines.contains("Raw data check sum success!"), qPrintable(run.lines.join('\n')));
    QCOMPARE(run.lines.first(), QStringLiteral("Connect to device..."));
    QCOMPARE(run.lines.value(1), QStringLiteral("Connect success!"));

    // raw-set records give the gain and time asked for. raw-send records give the E board-sim
    // rendered each frame with, from which expectedRaw builds the bytes expected.
    const QList<QJsonObject> sets = records("raw-set");
    QCOMPARE(sets.size(), 6);
    const double gains[6] = {1, 1, 1.5, 1.5, 2, 2};
    const double times[6] = {0.01, 0.02, 0.01, 0.02, 0.01, 0.02};
    const QList<QJsonObject> sends = records("raw-send");
    QCOMPARE(sends.size(), 6);
    QCOMPARE(run.saved.size(), 6);
    // Every saved frame is handed on for refresh, with geometry 16 x 8 and 10 bits.
    QCOMPARE(run.refreshed, run.saved);
    QCOMPARE(run.refreshGeometry, QStringLiteral("16x8 10"));
    QCOMPARE(run.bits, 10);
    // Both numbers in the name are captured, so the values in the name must equal the settings,
    // not just fit the pattern.
    const QRegularExpression name(QStringLiteral("/derad_zs2210_D65_16_8_10bpp_([0-9.]+)x_([0-9.]+)s_lcg_normL_single_\\d+\\.raw$"));
    for (int i = 0; i < 6; ++i) {
        QVERIFY(qAbs(sets[i].value("gain").toDouble() - gains[i]) < 1e-9);
        QVERIFY(qAbs(sets[i].value("time").toDouble() - times[i]) < 1e-4);
        const QRegularExpressionMatch m = name.match(run.saved[i]);
        QVERIFY2(m.hasMatch(), qPrintable(run.saved[i]));
        QCOMPARE(m.captured(1).toDouble(), gains[i]);
        QCOMPARE(m.captured(2).toDouble(), times[i]);
        // Gains below hcg2lcg_gain_th (16) name the file "lcg".
        QVERIFY2(run.saved[i].startsWith(mSave + "/M1/derad_"), qPrintable(run.saved[i]));
        QCOMPARE(readAll(run.saved[i]), expectedRaw(16, 8, 10, sends[i].value("E").toDouble()));
    }
    // No temporary file is left behind.
    QCOMPARE(filesBelow(mSave).size(), 6);
}

void TestCaptureJobs::stepUntickedCapturesOneSetting()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    CaptureJobSettings s = settings(sim.port);
    // Unticked stepping captures only the begin values, 1.5 and 0.02: one SET_PARAM asks for 3
    // frames, and the three files need distinct names.
    s.manualStep = false;
    s.gainBegin = 1.5;
    s.gainEnd = 2;
    s.gainStep = 0.5;
    s.expBegin = 0.02;
    s.expEnd = 0.03;
    s.frameNumManual = 3;
    Run run(CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    QCOMPARE(records("raw-set").size(), 1);
    QCOMPARE(records("raw-set").value(0).value("frameCount").toInt(), 3);
    QCOMPARE(run.saved.size(), 3);
    QCOMPARE(QSet<QString>(run.saved.begin(), run.saved.end()).size(), 3);
}

void TestCaptureJobs::multiFrameSingleAndMultiple()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    CaptureJobSettings s = settings(sim.port);
    s.manualStep = true;
    s.gainBegin = 1;
    s.gainStep = 1;
    s.gainEnd = 2;
    s.multiFrame = true;
    Run run(CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    // Each setting saves a single frame and then a multiple one, so even indices are single and
    // odd ones multiple.
    QCOMPARE(run.saved.size(), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(run.saved[i].contains(i % 2 ? "_multiple_" : "_single_"), qPrintable(run.saved[i]));
}

void TestCaptureJobs::sampleFixBytes()
{
    // The same two bytes come out differently for a single frame and a multiple one at 10 bits, so
    // fixRawSamples depends on that flag.
    QByteArray single("\x12\x34", 2);
    CaptureNames::fixRawSamples(single.data(), single.size(), 10, false);
    QCOMPARE(single.toHex(), QByteArray("4800"));
    QByteArray multiple("\x12\x34", 2);
    CaptureNames::fixRawSamples(multiple.data(), multiple.size(), 10, true);
    QCOMPARE(multiple.toHex(), QByteArray("d000"));
}

void TestCaptureJobs::sampleFixWholeFrames_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("chunk"); // odd slices split samples between pieces
    QTest::newRow("10 bits") << 10 << 0;
    QTest::newRow("12 bits") << 12 << 0;
    QTest::newRow("16 bits") << 16 << 0;
    QTest::newRow("10 bits in slices of 37") << 10 << 37;
}

void TestCaptureJobs::sampleFixWholeFrames()
{
    QFETCH(int, bits);
    QFETCH(int, chunk);
    BoardSimProcess sim;
    // With --sample-fix, both saved frames must equal expectedRaw at each bit depth. A chunk of 0
    // sends the frame at once, while 37 is odd and splits samples between reads, and the saved
    // bytes may not depend on where that split falls.
    QVERIFY(sim.start(simArgs({"--sample-fix", "1", "--sensor-bits", QString::number(bits), "--capture-chunk",
                               QString::number(chunk)})));
    CaptureJobSettings s = settings(sim.port);
    s.multiFrame = true;
    Run run(CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    QCOMPARE(run.saved.size(), 2);
    const double e = records("raw-set").value(0).value("E").toDouble();
    QCOMPARE(readAll(run.saved[0]), expectedRaw(16, 8, bits, e));
    QCOMPARE(readAll(run.saved[1]), expectedRaw(16, 8, bits, e));
    QVERIFY(run.lines.contains("Raw data check sum success!"));
}

void TestCaptureJobs::yuvCapture_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("formatText");
    QTest::addColumn<int>("frameBytes");
    // Frames board-sim makes at once in every build: the job's waits are never the limit.
    QTest::newRow("64x48 NV12") << 0 << "NV12" << 4608;
    QTest::newRow("64x48 NV16") << 1 << "NV16" << 6144;
}

void TestCaptureJobs::yuvCapture()
{
    QFETCH(int, format);
    QFETCH(QString, formatText);
    QFETCH(int, frameBytes);
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs({"--yuv", "64x48", "--yuv-format", QString::number(format)})));
    CaptureJobSettings s = settings(sim.port);
    s.yuvFrameNum = 2;
    Run run(CaptureJob::Kind::Yuv, s);
    QVERIFY(run.run());
    QVERIFY2(run.lines.contains("Yuv data check sum success!"), qPrintable(run.lines.join('\n')));
    QCOMPARE(run.yuv, QStringLiteral("64x48 ") + formatText);
    QCOMPARE(run.saved.size(), 2);
    QVERIFY(run.refreshed.isEmpty()); // a YUV job asks for no raw preview
    const QRegularExpression name(QStringLiteral("/M1/yuv_frame_64_48__\\d+\\.yuv$"));
    for (const QString &path : run.saved) {
        QVERIFY2(name.match(path).hasMatch(), qPrintable(path));
        const QByteArray frame = readAll(path);
        QCOMPARE(frame.size(), frameBytes);
        // Luma of the ramp: BT.601 of the 8-bit R, G, B, within the rounding of the
        // 8-bit channels and of the conversion.
        constexpr double kLumaTolerance = 1.5;
        // Only the first 64 x 48 bytes, the luma plane, are checked. The ramp runs from 0 at (0,
        // 0) to 1 at (63, 47), since 63 + 47 = 110 = 64 + 48 - 2, and each channel is rounded to 8
        // bits before the BT.601 weights.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const double v = (x + y) / double(64 + 48 - 2);
                const double r = std::round(0.8 * v * 255), g = std::round(v * 255), b = std::round(0.6 * v * 255);
                const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
                const int got = quint8(frame[y * 64 + x]);
                QVERIFY2(qAbs(got - luma) <= kLumaTolerance,
                         qPrintable(QStringLiteral("%1,%2: %3 for %4").arg(x).arg(y).arg(got).arg(luma)));
            }
    }
    // The YUV job leaves its yuv folder in place, although its frames are saved under M1.
    QVERIFY(QDir(s.yuvFolder).exists());
}

void TestCaptureJobs::yuvFrameBytes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("bytesPerPixel");
    QTest::addColumn<qint64>("bytes");
    // 1920 x 1080 x 1.5 = 3110400 and x 2 = 4147200. 33 x 7 x 1.5 = 346.5 truncates to 346, and 0
    // bytes per pixel gives 0.
    QTest::newRow("1920x1080 NV12") << 1920 << 1080 << 1.5f << qint64(3110400);
    QTest::newRow("1920x1080 NV16") << 1920 << 1080 << 2.0f << qint64(4147200);
    QTest::newRow("unknown format") << 1920 << 1080 << 0.0f << qint64(0);
    QTest::newRow("odd 33x7 NV12 truncates") << 33 << 7 << 1.5f << qint64(346);
}

void TestCaptureJobs::yuvFrameBytes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, bytesPerPixel);
    QFETCH(qint64, bytes);
    QCOMPARE(CaptureNames::yuvFrameBytes(width, height, bytesPerPixel), bytes);
}

void TestCaptureJobs::receiveFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("yuv");
    QTest::addColumn<QString>("line");
    // Raw frames are 256 bytes. A stall after 100 runs out the 5 s wait, a drop after 100 reports
    // the close, and 10 extra bytes give 266 against 256. The YUV drop counts against 4608.
    QTest::newRow("stall") << "raw-send:stall=100" << false << "Waiting for a raw data timeout!! > 5s    100 != 256";
    // A stream the board closes is no time-out (it was logged as one, at once).
    QTest::newRow("drop") << "raw-send:drop=100" << false << "Connection closed by the board: received 100 of 256 bytes.";
    QTest::newRow("yuv drop 1000") << "yuv-send:drop=1000" << true
                                   << "Connection closed by the board: received 1000 of 4608 bytes.";
    QTest::newRow("extra 10") << "raw-send:extra=10" << false << "receiveCnt(266) != rawDataSize(256)";
}

void TestCaptureJobs::receiveFaults()
{
    QFETCH(QString, fault);
    QFETCH(bool, yuv);
    QFETCH(QString, line);
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs({"--yuv", "64x48", "--capture-fault", fault})));
    // The stalled frame waits out the protocol's 5 s: every wait before it keeps its
    // length too, so the replies that come first never race a shortened limit.
    Run run(yuv ? CaptureJob::Kind::Yuv : CaptureJob::Kind::Sweep, settings(sim.port));
    QVERIFY(run.run());
    QVERIFY2(run.lines.contains(line), qPrintable(run.lines.join('\n')));
    // "timeout" appears only in the stall row; a closed stream must not be logged as a time-out.
    QCOMPARE(run.lines.filter(QStringLiteral("timeout")).isEmpty(), !fault.contains(QLatin1String("stall")));
    QCOMPARE(run.lines.last(), yuv ? QStringLiteral("Receive yuv data failed!") : QStringLiteral("Receive raw data failed!"));
    QVERIFY(run.saved.isEmpty());
    // Not even the part file of the failed frame is left.
    QCOMPARE(filesBelow(mSave), QStringList()); // the frame in flight is gone
}

void TestCaptureJobs::checkSumFailureKeepsFile()
{
    BoardSimProcess sim;
    // board-sim reports a failed checksum. The job stops after the first of 3 frames, keeps that
    // file and asks for no refresh.
    QVERIFY(sim.start(simArgs({"--capture-fault", "raw-sum:status=0"})));
    CaptureJobSettings s = settings(sim.port);
    s.frameNumManual = 3;
    Run run(CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    QCOMPARE(run.lines.last(), QStringLiteral("Raw data check sum failed!"));
    QCOMPARE(run.saved.size(), 1);
    QCOMPARE(filesBelow(mSave).size(), 1);
    QVERIFY(run.refreshed.isEmpty());
}

void TestCaptureJobs::thirtyFramesBackToBack()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    CaptureJobSettings s = settings(sim.port);
    // 4 x 2 frames are 16 bytes, so 30 follow each other quickly. Names carry the time only to the
    // millisecond, yet all 30 must be distinct files.
    s.resWText = QStringLiteral("4");
    s.resHText = QStringLiteral("2");
    s.captureWidth = 4;
    s.captureHeight = 2;
    s.frameNumManual = 30;
    Run run(CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    QCOMPARE(run.saved.size(), 30);
    QCOMPARE(QSet<QString>(run.saved.begin(), run.saved.end()).size(), 30);
    QCOMPARE(filesBelow(mSave).size(), 30);
}

void TestCaptureJobs::refusedBeforeSending_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("line");
    QTest::newRow("sensor ../x") << 0 << "Sensor name is invalid!!";
    // 1 to 2.1 by 0.001 is about 1101 gains, above the 1024 values stepList accepts.
    QTest::newRow("1025 gains") << 1 << "Too many capture steps!!";
    // 256 frames is refused before sending; in the request it would keep only its low 8 bits,
    // which is 0.
    QTest::newRow("256 frames") << 2 << "Frame number is out of range!!";
    // 65535 x 65535 = 4294836225 samples is far above 512 MiB (536870912 bytes), even at one byte
    // per sample.
    QTest::newRow("above 512 MiB") << 3 << "Resolution is too large!!";
}

void TestCaptureJobs::refusedBeforeSending()
{
    QFETCH(int, what);
    QFETCH(QString, line);
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    CaptureJobSettings s = settings(sim.port);
    switch (what) {
    case 0:
        s.sensorName = QStringLiteral("../x");
        break;
    case 1:
        s.manualStep = true;
        s.gainBegin = 1;
        s.gainStep = 0.001;
        s.gainEnd = 2.1;
        break;
    case 2:
        s.frameNumManual = 256;
        break;
    case 3:
        s.captureWidth = 65535;
        s.captureHeight = 65535;
        break;
    }
    Run run(CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    QCOMPARE(run.lines, QStringList{line});
    // readAll is also empty for a missing record file, so this holds whether the file is empty or
    // absent.
    QCOMPARE(readAll(mRecord), QByteArray()); // nothing reached the board
    QCOMPARE(filesBelow(mSave), QStringList());
}

void TestCaptureJobs::pingAndVideo()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    Run ping(CaptureJob::Kind::Ping, settings(sim.port));
    QVERIFY(ping.run());
    QCOMPARE(ping.lines, (QStringList{"Connect to device...", "Device is ready!"}));
    // setVideoApp is called directly, not as a job, and returns its lines.
    QCOMPARE(CaptureJob::setVideoApp("127.0.0.1", QString::number(sim.port), true),
             (QStringList{"Connect success!", "Set video app on."}));
    QCOMPARE(CaptureJob::setVideoApp("127.0.0.1", QString::number(sim.port), false),
             (QStringList{"Connect success!", "Set video app off."}));
    // The port is kept before stop(), so the second ping dials a port board-sim no longer listens
    // on and ends with the 3 s connection time-out line.
    const quint16 closedPort = sim.port;
    sim.stop();
    Run refused(CaptureJob::Kind::Ping, settings(closedPort));
    QVERIFY(refused.run());
    QCOMPARE(refused.lines,
             (QStringList{"Connect to device...", "Command ID:1", "Waiting for a connection timeout!! > 3s"}));
}

void TestCaptureJobs::autoSearchConverges()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs({"--capture-black", "64", "--capture-sensitivity", "10"})));
    CaptureJobSettings s = settings(sim.port);
    s.exposureMode = 1;
    s.frameNumAuto = 2;
    s.gainRangeBegin = 1;
    s.gainRangeEnd = 4;
    s.expRangeBegin = 0.001;
    s.expRangeEnd = 0.033;
    s.targetMaxLuma = 200;
    s.targetMaxLumaTol = 10;
    std::fill(std::begin(s.blackLevels), std::end(s.blackLevels), 64 << 6);
    // A file of someone else's in the trial folder stays.
    QDir().mkpath(s.tryFolder);
    // keep.raw is made before the job and afterwards is the only file in the trial folder, so the
    // job removes only its own trial files.
    QFile other(s.tryFolder + "keep.raw");
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    Run run(CaptureJob::Kind::Auto, s);
    QVERIFY(run.run());
    const QStringList evaluations = run.lines.filter("maxValue = ");
    QVERIFY2(!evaluations.isEmpty(), qPrintable(run.lines.join('\n')));
    // The last evaluation is within tolerance of the aim (200 - 4 x 4096 / 1024).
    const QRegularExpression maxLine(QStringLiteral("maxValue = ([0-9.]+) targetValue=([0-9.]+)"));
    const QRegularExpressionMatch m = maxLine.match(evaluations.last());
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(2).toDouble(), 184.0);
    // 10 % of the aim 184 is 18.4, the distance the last maximum may be from it.
    QVERIFY(qAbs(m.captured(1).toDouble() - 184.0) <= 18.4);
    QCOMPARE(QDir(s.tryFolder).entryList(QDir::Files), QStringList{"keep.raw"});

    // The frames carry the setting found: the last trial's gain and time.
    const QList<QJsonObject> sets = records("raw-set");
    // The last raw-set is the capture of frameNumAuto = 2 frames, and the one before it is the
    // final one-frame trial; both carry the same registers.
    QVERIFY(sets.size() >= 2);
    const QJsonObject last = sets.last();
    const QJsonObject trial = sets[sets.size() - 2];
    QCOMPARE(last.value("gainReg").toInt(), trial.value("gainReg").toInt());
    QCOMPARE(last.value("exposureReg").toInt(), trial.value("exposureReg").toInt());
    QCOMPARE(last.value("frameCount").toInt(), 2);
    QCOMPARE(trial.value("frameCount").toInt(), 1);
    // Only paths under M1 are compared; the filter leaves out any other saved paths.
    QCOMPARE(run.saved.filter("/M1/derad_").size(), 2);
    QCOMPARE(run.refreshed, run.saved.filter("/M1/derad_"));
}

void TestCaptureJobs::searchStopsAfter32Trials()
{
    // A board whose frames never reach the aim: every trial shows the same maximum.
    QTemporaryDir dir;
    ExposureSearch::Params p;
    p.width = 2;
    p.height = 2;
    p.sensorBits = 16;
    p.gainBegin = 1;
    p.gainEnd = 4;
    int trials = 0;
    QStringList lines;
    // The callback gets the trial gain and time and names its file through the pointer. Every
    // trial writes the same 8 bytes, 0x20 each, so the maximum never moves and the search uses up
    // its 32 trials.
    const ExposureSearch::SearchResult r = ExposureSearch::runSearch(
        p, 1, 0.033,
        [&](double, double, QString *file) {
            *file = dir.filePath(QStringLiteral("t%1.raw").arg(++trials));
            QFile f(*file);
            return f.open(QIODevice::WriteOnly) && f.write(QByteArray(8, char(0x20))) == 8;
        },
        [&](const QStringList &l) { lines << l; });
    QVERIFY(!r.met);
    QCOMPARE(trials, 32);
    QCOMPARE(r.trialFiles.size(), 32);
    QCOMPARE(lines.last(), QStringLiteral("Exposure search failed after 32 trials."));
}

void TestCaptureJobs::cancelMidFrame()
{
    BoardSimProcess sim;
    // 16-byte slices at most one per ms: a 128 KiB frame takes at least 8 s to stream
    // however fast the machine is (a loaded one only makes it longer).
    QVERIFY(sim.start(simArgs({"--capture-chunk", QString::number(kSlowChunk)})));
    CaptureJobSettings s = settings(sim.port);
    s.resWText = QStringLiteral("512");
    s.resHText = QStringLiteral("128");
    s.captureWidth = 512;
    s.captureHeight = 128;
    s.frameNumManual = 5;
    // 512 x 128 x 2 bytes at 16 bytes per ms is 8192 ms, the least time one frame can take.
    const qint64 leastFrameMs = 512 * 128 * 2 / kSlowChunk;
    Run run(CaptureJob::Kind::Sweep, s);
    // The job is started without waiting, so the test can cancel it while a frame streams.
    run.job.start();
    // Wait until the first frame is on its way: its temporary file exists.
    QTRY_VERIFY_WITH_TIMEOUT(!filesBelow(mSave).isEmpty(), 60000);
    QElapsedTimer clock;
    clock.start();
    // join() waits for the job's thread to end. The clock must stay below 4096 ms, half the least
    // frame time.
    run.job.cancel();
    run.job.join();
    // The job stopped in the frame's stream, well before the stream could have ended (a
    // job that let the frame finish would take the whole least time).
    QVERIFY2(clock.elapsed() < leastFrameMs / 2, qPrintable(QString::number(clock.elapsed())));
    // The frame in flight is gone with its partial file; none was saved.
    QCOMPARE(filesBelow(mSave), QStringList());
    // finished still has to reach the test thread after join, through the events that wait()
    // processes.
    QVERIFY(run.wait(5000));
    QCOMPARE(run.lines.last(), QStringLiteral("Capture cancelled."));
    QVERIFY(run.saved.isEmpty());
    QCOMPARE(filesBelow(mSave), QStringList());
}

void TestCaptureJobs::frameFileModeFollowsUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("yuv");
    QTest::newRow("raw, umask 022") << 022 << 0644 << false;
    QTest::newRow("raw, umask 027") << 027 << 0640 << false;
    QTest::newRow("yuv, umask 022") << 022 << 0644 << true;
}

void TestCaptureJobs::frameFileModeFollowsUmask()
{
    QFETCH(int, mask);
    QFETCH(int, mode);
    QFETCH(bool, yuv);
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs({"--yuv", "64x48"})));
    // The umask is changed only for the run and restored before any check, so a failing QVERIFY
    // cannot leave it changed. The rows expect 0666 less the mask bits: 0644 for 022 and 0640 for
    // 027.
    const mode_t before = ::umask(mode_t(mask));
    Run run(yuv ? CaptureJob::Kind::Yuv : CaptureJob::Kind::Sweep, settings(sim.port));
    const bool ended = run.run();
    ::umask(before);
    QVERIFY(ended);
    QCOMPARE(run.saved.size(), 1);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(run.saved.first()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
}

void TestCaptureJobs::saveFolderNameKeptWhole_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("yuv");
    // Folder and module names with non-ASCII letters or spaces must reach the file system
    // unchanged.
    QTest::newRow("raw into Données") << QStringLiteral("Données") << QStringLiteral("M1") << false;
    QTest::newRow("raw into a folder with a space") << QStringLiteral("two words") << QStringLiteral("M1") << false;
    QTest::newRow("raw, module Modèle A") << QStringLiteral("plain") << QStringLiteral("Modèle A") << false;
    QTest::newRow("yuv into Données") << QStringLiteral("Données") << QStringLiteral("M1") << true;
    QTest::newRow("yuv into a folder with a space") << QStringLiteral("two words") << QStringLiteral("M1") << true;
}

void TestCaptureJobs::saveFolderNameKeptWhole()
{
    QFETCH(QString, folder);
    QFETCH(QString, module);
    QFETCH(bool, yuv);
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs({"--yuv", "64x48"})));
    CaptureJobSettings s = settings(sim.port);
    s.savePath = mSave + QLatin1Char('/') + folder + QLatin1Char('/');
    s.moduleName = module;
    s.frameNumManual = 2;
    s.yuvFrameNum = 2;
    Run run(yuv ? CaptureJob::Kind::Yuv : CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    QVERIFY2(run.lines.contains(yuv ? "Yuv data check sum success!" : "Raw data check sum success!"),
             qPrintable(run.lines.join('\n')));
    // The frames are in the folder chosen, under their names, and nowhere else.
    const QString dir = QDir::cleanPath(mSave + QLatin1Char('/') + folder + QLatin1Char('/') + module);
    QStringList expected;
    for (const QString &path : run.saved)
        expected << QDir::cleanPath(path);
    expected.sort();
    QCOMPARE(expected.size(), 2);
    QStringList found;
    for (const QString &path : filesBelow(dir))
        found << QDir::cleanPath(path);
    QCOMPARE(found, expected);
    // A save path ending in "/" (as the default "./raw_capture/") gives no doubled "/" in the
    // frames' names nor in the log's lines.
    for (const QString &path : run.saved)
        QVERIFY2(!path.contains(QStringLiteral("//")), qPrintable(path));
    for (const QString &line : run.lines)
        QVERIFY2(!line.contains(QStringLiteral("//")), qPrintable(line));
    for (const QString &path : run.saved) {
        QCOMPARE(QDir::cleanPath(QFileInfo(path).absolutePath()), QDir::cleanPath(QFileInfo(dir).absoluteFilePath()));
        QVERIFY2(QFileInfo(path).fileName().startsWith(yuv ? "yuv_frame_64_48__" : "derad_zs2210_D65_16_8_10bpp_"),
                 qPrintable(path));
        // 16 x 8 raw frames are 256 bytes, and 64 x 48 NV12 frames are 4608.
        QCOMPARE(QFileInfo(path).size(), yuv ? qint64(4608) : qint64(256));
    }
    // Two files in all, so nothing went elsewhere and no part file is left.
    QCOMPARE(filesBelow(mSave).size(), 2);
}

void TestCaptureJobs::replyRestIsDropped_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("yuv");
    // The reply and more bytes in one write; 72 more is a whole stale packet.
    QTest::newRow("CHECK_DEVICE + 72") << "raw-check:extra=72" << false;
    QTest::newRow("REQ_SENSOR_PARAM + 40") << "raw-req:extra=40" << false;
    QTest::newRow("SET_PARAM + 100") << "raw-set:extra=100" << false;
    QTest::newRow("CHECK_SUM + 72, a frame follows") << "raw-sum:extra=72@1" << false;
    QTest::newRow("yuv REQ_SENSOR_PARAM + 72") << "yuv-req:extra=72" << true;
}

void TestCaptureJobs::replyRestIsDropped()
{
    QFETCH(QString, fault);
    QFETCH(bool, yuv);
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs({"--yuv", "64x48", "--capture-fault", fault})));
    CaptureJobSettings s = settings(sim.port);
    // Two frames per job, so the bytes after a reply arrive ahead of later replies and the second
    // frame. Both checksums must pass, and both raw frames must equal expectedRaw.
    s.frameNumManual = 2;
    s.yuvFrameNum = 2;
    Run run(yuv ? CaptureJob::Kind::Yuv : CaptureJob::Kind::Sweep, s);
    QVERIFY(run.run());
    const QString ok = yuv ? QStringLiteral("Yuv data check sum success!") : QStringLiteral("Raw data check sum success!");
    QVERIFY2(run.lines.filter(ok).size() == 2, qPrintable(run.lines.join('\n')));
    QCOMPARE(run.lines.last(), ok);
    QCOMPARE(run.saved.size(), 2);
    if (!yuv) {
        const QList<QJsonObject> sends = records("raw-send");
        QCOMPARE(sends.size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(readAll(run.saved[i]), expectedRaw(16, 8, 10, sends[i].value("E").toDouble()));
    }
}

void TestCaptureJobs::frameWrittenThroughPlantedLink_data()
{
    QTest::addColumn<bool>("link");         // a dangling link to a file outside, else someone's file
    QTest::addColumn<bool>("beforeNaming"); // there before the frame's name is chosen, else while it streams
    QTest::newRow("dangling link, there before") << true << true;
    QTest::newRow("dangling link, planted while the frame streams") << true << false;
    QTest::newRow("someone's file, made while the frame streams") << false << false;
}

// The free-name search took a dangling link for a free name, and the rename onto it fell
// back to copying through the link: the frame was written outside the capture folder.
// Whatever is at the frame's name stays as it is; the frame takes the next free name.
void TestCaptureJobs::frameWrittenThroughPlantedLink()
{
    QFETCH(bool, link);
    QFETCH(bool, beforeNaming);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // target is never created: a dangling link points at it, and its folder must stay empty.
    const QString target = outside.filePath(QStringLiteral("frame.raw"));
    const QString first = mSave + QStringLiteral("/frame_1.raw");
    const QString second = mSave + QStringLiteral("/frame_2.raw");
    const QByteArray someones("someone's file");
    // Depending on the row, plant puts a dangling symlink at frame_1.raw or a file holding
    // someone's bytes.
    auto plant = [&] {
        if (link)
            return QFile::link(target, first);
        QFile f(first);
        return f.open(QIODevice::WriteOnly) && f.write(someones) == someones.size();
    };

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    CaptureLink capture;
    QCOMPARE(capture.connectTo(QStringLiteral("127.0.0.1"), server.serverPort(), 5000), CaptureLink::Ok);
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);
    // The peer's raw descriptor goes to ::send, so the sender thread can write without touching
    // the QTcpSocket of the test thread. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const int fd = int(peer->socketDescriptor());
    QByteArray frame(256, Qt::Uninitialized);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char(i * 7 + 1);
    auto send = [fd](const QByteArray &bytes) {
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    };

    if (beforeNaming)
        QVERIFY(plant());
    // The first 100 bytes go out before the receive starts, so the frame is under way before the
    // rest arrives.
    QVERIFY(send(frame.left(100)));
    // The rest of the frame follows once its file is on its way, after the thing is at
    // the name the frame took.
    std::atomic<bool> planted{beforeNaming};
    // Without beforeNaming, the thread waits for the hidden ".receiving-*" part file, plants at
    // frame_1.raw, and only then sends the rest, so the receiver cannot finish before the thing is
    // in place.
    std::thread sender([&] {
        const QDeadlineTimer guard(30000); // only ends a wait that would never end
        if (!beforeNaming) {
            while (QDir(mSave).entryList({".receiving-*"}, QDir::Files | QDir::Hidden).isEmpty()) {
                if (guard.hasExpired())
                    return;
                QThread::msleep(1);
            }
            planted = plant();
        }
        send(frame.mid(100));
    });

    FrameRequest request;
    request.size = frame.size();
    int names = 0;
    // nameAt counts up, giving frame_1.raw and then frame_2.raw, so the frame moves to the next
    // name when the first is taken.
    request.nameAt = [&](const QTime &) { return mSave + QStringLiteral("/frame_%1.raw").arg(++names); };
    request.deadlineMs = 60000;
    const FrameReceipt r = receiveFrameFile(capture, request);
    // The join comes before the checks, so planted is final and the thread has ended.
    sender.join();
    QVERIFY(planted);

    QVERIFY2(r.ok, qPrintable(r.lines.join('\n')));
    QCOMPARE(r.lines, QStringList());
    QCOMPARE(r.path, second); // "<path> receive ok." names it
    QCOMPARE(readAll(second), frame);
    if (link) {
        QVERIFY(QFileInfo(first).isSymLink());
        QCOMPARE(QFileInfo(first).symLinkTarget(), target);
        QVERIFY(!QFileInfo::exists(target)); // nothing was written through the link
    } else {
        QCOMPARE(readAll(first), someones);
    }
    // Nothing was written outside, and the save folder holds only the two names, with no part
    // file.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
    QCOMPARE(QDir(mSave).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             (QStringList{"frame_1.raw", "frame_2.raw"}));
}

void TestCaptureJobs::frameNamedWithoutNoReplaceRename_data()
{
    QTest::addColumn<bool>("hardLinks");   // link() works, else it fails like on a file system without them
    QTest::addColumn<bool>("plant");       // someone's file appears at the name just before it is given
    QTest::addColumn<bool>("unlinkFails"); // the part file's own name can not be removed
    QTest::addColumn<bool>("renameFails"); // the plain rename fails too
    QTest::addColumn<QString>("path");     // where the frame ends up; empty when it fails
    QTest::newRow("no no-replace rename, no hard links") << false << false << false << false << "frame_1.raw";
    QTest::newRow("no no-replace rename, no hard links, target exists") << false << true << false << false
                                                                        << "frame_2.raw";
    QTest::newRow("no no-replace rename, no hard links, rename fails") << false << false << false << true << "";
    QTest::newRow("no no-replace rename, hard links") << true << false << false << false << "frame_1.raw";
    QTest::newRow("no no-replace rename, hard links, target exists") << true << true << false << false
                                                                     << "frame_2.raw";
    QTest::newRow("no no-replace rename, part file not removed") << true << false << true << false << "frame_1.raw";
}

// A file system without the no-replace rename falls back to link() and unlink(); one
// without hard links either takes a plain rename onto a free name, as it always could.
// Whatever is at the name stays, and a part file left behind is told, never hidden.
void TestCaptureJobs::frameNamedWithoutNoReplaceRename()
{
    QFETCH(bool, hardLinks);
    QFETCH(bool, plant);
    QFETCH(bool, unlinkFails);
    QFETCH(bool, renameFails);
    QFETCH(QString, path);
    const QByteArray someones("someone's file");

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    CaptureLink capture;
    QCOMPARE(capture.connectTo(QStringLiteral("127.0.0.1"), server.serverPort(), 5000), CaptureLink::Ok);
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);
    QByteArray frame(256, Qt::Uninitialized);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char(i * 5 + 3);
    // The whole 256-byte frame is sent before receiveFrameFile, so this receive needs no second
    // thread.
    QCOMPARE(::send(int(peer->socketDescriptor()), frame.constData(), size_t(frame.size()), MSG_NOSIGNAL),
             ssize_t(frame.size()));

    FrameRequest request;
    request.size = frame.size();
    int names = 0;
    request.nameAt = [&](const QTime &) { return mSave + QStringLiteral("/frame_%1.raw").arg(++names); };
    request.deadlineMs = 60000;
    int renames = 0;
    // The injected no-replace rename always fails with ENOSYS. In a plant row, its first call
    // first creates the target with NewOnly, so the name is taken just before it is given.
    request.naming.renameNoReplace = [&](const char *, const char *to) {
        if (plant && renames++ == 0) {
            QFile f(QFile::decodeName(to));
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(someones) != someones.size())
                return -2; // neither 0 nor -1: the test fails below
        }
        errno = ENOSYS;
        return -1;
    };
    // link() failing with EPERM stands for a file system without hard links. unlink and rename are
    // replaced only in their own rows.
    if (!hardLinks) {
        request.naming.link = [](const char *, const char *) {
            errno = EPERM;
            return -1;
        };
    }
    if (unlinkFails) {
        request.naming.unlink = [](const char *) {
            errno = EBUSY;
            return -1;
        };
    }
    if (renameFails) {
        request.naming.rename = [](const char *, const char *) {
            errno = EXDEV;
            return -1;
        };
    }
    const FrameReceipt r = receiveFrameFile(capture, request);

    const QString first = mSave + QStringLiteral("/frame_1.raw");
    QStringList entries = QDir(mSave).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    entries.sort();
    // When the plain rename fails, the one line names the first frame name, and the part file is
    // removed too.
    if (path.isEmpty()) {
        QVERIFY(!r.ok);
        QCOMPARE(r.lines, QStringList{QStringLiteral("Can not write file ") + first});
        QCOMPARE(entries, QStringList()); // the part file went too
        return;
    }
    QVERIFY2(r.ok, qPrintable(r.lines.join('\n')));
    QCOMPARE(r.path, mSave + '/' + path);
    QCOMPARE(readAll(r.path), frame);
    if (plant)
        QCOMPARE(readAll(first), someones);
    QStringList expected{path};
    if (plant)
        expected << QStringLiteral("frame_1.raw");
    // A failed unlink leaves the part file, holding the whole frame, beside the named frame, and
    // the single line names it.
    if (unlinkFails) {
        const QStringList parts = QDir(mSave).entryList({".receiving-*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(parts.size(), 1);
        QCOMPARE(readAll(mSave + '/' + parts.first()), frame);
        QCOMPARE(r.lines, QStringList{QStringLiteral("Can not remove file ") + mSave + '/' + parts.first()});
        expected << parts.first();
    } else {
        QCOMPARE(r.lines, QStringList());
    }
    expected.sort();
    QCOMPARE(entries, expected);
}

QTEST_GUILESS_MAIN(TestCaptureJobs)
#include "tst_capturejobs.moc"
