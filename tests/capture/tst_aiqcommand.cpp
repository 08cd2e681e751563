// The tool-server command object and its worker thread, against board-sim's capture
// service and against scripted servers of the test's own.
#include "AiqPacket.h"
#include "CaptureProtocol.h"
#include "CaptureTimeouts.h"
#include "ZVAIQ_Command.h"

#include "BoardSimProcess.h"
#include "ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace AiqPacket;

namespace {


// Minimal IQ JSON that initTestCase writes to iq.json and simArgs hands to every board-sim run. It
// has one main scene with one sub scene carrying a single ae Gain value, plus empty sensor,
// module, uapi and static sections.
const char kTinyIq[] = R"({
  "main_scene": [{"name": "normal", "sub_scene": [{"name": "day", "scene_isp21": {"ae": {"Gain": 16}}}]}],
  "sensor_calib": {}, "module_calib": {}, "uapi": [{}], "sys_static_cfg": {}
})";

// What the worker reported, gathered on the test's thread.
struct Messages : QObject
{
    // Qt's automatic connection queues emissions from another thread and runs these lambdas on
    // this object's thread. That is why the tests poll the lists with the QTRY macros, which spin
    // the event loop until the queued calls are delivered.
    explicit Messages(ZVAIQ_Command *command)
    {
        ZVAIQ_Command_Process *p = command->process();
        connect(p, &ZVAIQ_Command_Process::signalShowErrorMsg, this, [this](const QString &s) { errors << s; });
        connect(p, &ZVAIQ_Command_Process::signalAppendDebugInfo, this, [this](const QString &s) { debug << s; });
        // Only the last id and payload are kept. dataCount tells a test whether exactly one
        // delivery arrived or none.
        connect(p, &ZVAIQ_Command_Process::signalDataReceived, this, [this](quint16 id, const QByteArray &d) {
            dataId = id;
            data = d;
            ++dataCount;
        });
    }
    QStringList errors;
    QStringList debug;
    quint16 dataId = 0;
    QByteArray data;
    int dataCount = 0;
};

// A server of the test's own: takes the 72-byte request and answers with script; keeps
// everything the client sent and notes when it closed.
class ScriptedServer : public QObject
{
public:
    // mServer listens on port 0, so the system picks a free port, which port() reports. Every
    // readyRead appends to received. The script runs once, with the first kPacketSize bytes, as
    // soon as that many have arrived. Later bytes, such as an acknowledgement, still land in
    // received.
    explicit ScriptedServer(std::function<void(QTcpSocket *, const QByteArray &)> onRequest)
        : mOnRequest(std::move(onRequest))
    {
        mServer.listen(QHostAddress::LocalHost, 0);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = mServer.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                received += s->readAll();
                if (!mAnswered && received.size() >= kPacketSize) {
                    mAnswered = true;
                    mOnRequest(s, received.left(kPacketSize));
                }
            });
            // Tests wait on this flag to see that the client dropped the connection after an
            // error.
            connect(s, &QTcpSocket::disconnected, this, [this] { closed = true; });
        });
    }
    quint16 port() const { return mServer.serverPort(); }

    // Bytes from every connection, concatenated in arrival order. A size of one kPacketSize means
    // the request alone was sent.
    QByteArray received;
    bool closed = false;

private:
    QTcpServer mServer;
    std::function<void(QTcpSocket *, const QByteArray &)> mOnRequest;
    // Set before the script runs, so it runs at most once per server, whatever else arrives.
    bool mAnswered = false;
};

} // namespace

// Each slot builds its own board-sim process or scripted server and its own command object. Only
// the IQ file in mDir is shared between slots.
class TestAiqCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void modesAgainstBoard();
    void faultyBoard_data();
    void faultyBoard();
    void getDataAgainstBoard();
    void deviceStatusQuery();
    void getDataZeroLength();
    void getDataTooMuch();
    void getDataRefusedAboveLimit();
    void ipIsCutTo15();
    void switchModeTwoIsTuning();
    void destroyInterruptsExchange();

private:
    // Every board-sim run loads the tiny IQ file. A test appends its own options after it, such as
    // --capture-fault with a fault spec.
    QStringList simArgs(const QStringList &extra = {}) const
    {
        return QStringList{"--iq", mIq} + extra;
    }
    QTemporaryDir mDir;
    QString mIq;
};

// The IQ file lives in mDir for the whole test object, so every sim started later can read it.
void TestAiqCommand::initTestCase()
{
    QVERIFY(mDir.isValid());
    mIq = mDir.filePath("iq.json");
    QFile f(mIq);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kTinyIq);
    f.close();
    // The protocol's own waits: an exchange that is to succeed never races a shortened
    // limit on a slow machine, and the few that are to time out take their 3 s.
    CaptureTimeouts::setScale(1.0);
}

void TestAiqCommand::cleanupTestCase()
{
    CaptureTimeouts::setScale(1.0);
}

// The switch calls show no dialog of their own; only the queries and the streaming calls do. After
// each switch, a query confirms the mode. The expected sequence is Tuning, Capturing after
// switching to 1, Streaming, Capturing again after stop, and Tuning after switching back to 0.
void TestAiqCommand::modesAgainstBoard()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    ScriptedDialogs dialogs;
    ZVAIQ_Command command(QStringLiteral("127.0.0.1"), sim.port);
    Messages messages(&command);

    // The worker handles one exchange at a time, so waiting for the n-th dialog means every
    // earlier request has finished.
    auto nextInfo = [&dialogs](int count) {
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), count, 30000);
    };
    command.queryToolServerMode();
    nextInfo(1);
    command.switchToolServerMode(1);
    command.queryToolServerMode();
    nextInfo(2);
    command.startRtspStreaming();
    nextInfo(3);
    command.stopRtspStreaming();
    nextInfo(4);
    command.switchToolServerMode(0);
    command.queryToolServerMode();
    nextInfo(5);
    QCOMPARE(dialogs.messageTexts(),
             (QStringList{"Info: Tool Server Mode: Tuning", "Info: Tool Server Mode: Capturing",
                          "Info: Tool Server Mode: Streaming", "Info: Tool Server Mode: Capturing",
                          "Info: Tool Server Mode: Tuning"}));
    QCOMPARE(messages.errors, QStringList());
}

// Rows that query with a faulty reply leave the board in Tuning. Switch rows whose data reply is
// faulty still end in Capturing, because the board switched. A refused switch, or a bad or missing
// head reply, leaves Tuning.
void TestAiqCommand::faultyBoard_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("action"); // 0 query, 1 switch to calibration
    QTest::addColumn<QStringList>("infos");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("modeAfter"); // what the query behind it shows
    const QString tuning = QStringLiteral("Info: Tool Server Mode: Tuning");
    const QString capturing = QStringLiteral("Info: Tool Server Mode: Capturing");
    QTest::newRow("mode 7") << "mode:status=7@1" << 0 << QStringList{"Info: Unknown Toolserver mode: 7"} << QString()
                            << tuning;
    QTest::newRow("mode 255") << "mode:status=255@1" << 0 << QStringList{"Info: Tool Server Mode: Stand By"}
                              << QString() << tuning;
    QTest::newRow("mode checksum") << "mode:checksum@1" << 0 << QStringList() << "Cmd(257): Check sum failed!" << tuning;
    QTest::newRow("mode silent") << "mode:silent@1" << 0 << QStringList()
                                 << "Cmd(257): Waiting for a a response timeout!! > 3s" << tuning;
    QTest::newRow("mode reply in two writes") << "mode:split=30@1" << 0 << QStringList{tuning} << QString() << tuning;
    QTest::newRow("switch succeeds") << "switch-data:split=1" << 1 << QStringList() << QString() << capturing;
    // The board switched; only its reply is wrong.
    QTest::newRow("switch sum 0x0042") << "switch-data:sum=0x0042" << 1 << QStringList() << "Send data checksum failed!"
                                       << capturing;
    QTest::newRow("switch data checksum") << "switch-data:checksum" << 1 << QStringList()
                                          << "Send data checksum failed!" << capturing;
    QTest::newRow("switch data silent") << "switch-data:silent" << 1 << QStringList()
                                        << "dataCommandProcessThread waiting for a response timeout!! > 3s" << capturing;
    // The board refused.
    QTest::newRow("switch status 0") << "switch-data:status=0" << 1 << QStringList() << "Set uAPI command failed!"
                                     << tuning;
    QTest::newRow("switch head checksum") << "switch-head:checksum" << 1 << QStringList() << "Checksum failed!" << tuning;
    QTest::newRow("switch head silent") << "switch-head:silent" << 1 << QStringList()
                                        << "dataCommandProcessThread waiting for a response timeout!! > 3s" << tuning;
}

// Each row expects its own info dialogs, then the trailing query's mode, and at most one error
// text.
void TestAiqCommand::faultyBoard()
{
    QFETCH(QString, fault);
    QFETCH(int, action);
    QFETCH(QStringList, infos);
    QFETCH(QString, error);
    QFETCH(QString, modeAfter);
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs({"--capture-fault", fault})));
    ScriptedDialogs dialogs;
    ZVAIQ_Command command(QStringLiteral("127.0.0.1"), sim.port);
    Messages messages(&command);
    if (action == 0)
        command.queryToolServerMode();
    else
        command.switchToolServerMode(1);
    // A query behind it marks the end of the exchange (the worker takes one at a time).
    command.queryToolServerMode();
    // The + 1 is the dialog from the trailing query.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), infos.size() + 1, 30000);
    QCOMPARE(dialogs.messageTexts(), infos + QStringList{modeAfter});
    QCOMPARE(messages.errors, error.isEmpty() ? QStringList() : QStringList{error});
}

// Asks board-sim for 3000 bytes under id 5. Each byte is checked against (i * 7 + 5 + 1) % 251, so
// byte 0 is 6 and byte 1 is 13.
void TestAiqCommand::getDataAgainstBoard()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    ScriptedDialogs dialogs;
    ZVAIQ_Command command(QStringLiteral("127.0.0.1"), sim.port);
    Messages messages(&command);
    // Emitting the signal directly hands the built request to the worker, bypassing the mode
    // helpers.
    emit command.signalGetCommandProcess(command.buildRequest(CaptureProtocol::getDataRequest(5, 3000), {}, 3000));
    QTRY_COMPARE_WITH_TIMEOUT(messages.dataCount, 1, 30000);
    QCOMPARE(messages.dataId, quint16(5));
    QCOMPARE(messages.data.size(), 3000);
    for (int i = 0; i < 3000; ++i)
        QCOMPARE(quint8(messages.data[i]), quint8((i * 7 + 5 + 1) % 251));
    QCOMPARE(messages.errors, QStringList());
}

void TestAiqCommand::deviceStatusQuery()
{
    BoardSimProcess sim;
    QVERIFY(sim.start(simArgs()));
    ScriptedDialogs dialogs;
    ZVAIQ_Command command(QStringLiteral("127.0.0.1"), sim.port);
    emit command.signalCheckStatusCommandProcess(command.buildRequest(CaptureProtocol::deviceStatusRequest()));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messageTexts(), QStringList{"Info: Device is ready!"}, 30000);
}

// The server never answers. A zero-length request fails with "Checksum = 0!" and the connection
// closes without an acknowledgement. No data is delivered.
void TestAiqCommand::getDataZeroLength()
{
    ScriptedServer server([](QTcpSocket *, const QByteArray &) {});
    ScriptedDialogs dialogs;
    ZVAIQ_Command command(QStringLiteral("127.0.0.1"), server.port());
    Messages messages(&command);
    emit command.signalGetCommandProcess(command.buildRequest(CaptureProtocol::getDataRequest(9, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(messages.errors, QStringList{"Checksum = 0!"}, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(server.closed, 30000);
    QCOMPARE(server.received.size(), kPacketSize); // the request only, no acknowledgement
    QCOMPARE(messages.dataCount, 0);
}

// Twenty bytes answering a 10-byte request are rejected before any acknowledgement is sent. The
// same request to a server that sends exactly 10 bytes gets one.
void TestAiqCommand::getDataTooMuch()
{
    ScriptedServer server([](QTcpSocket *s, const QByteArray &) { s->write(QByteArray(20, '\x01')); });
    ScriptedDialogs dialogs;
    ZVAIQ_Command command(QStringLiteral("127.0.0.1"), server.port());
    Messages messages(&command);
    emit command.signalGetCommandProcess(command.buildRequest(CaptureProtocol::getDataRequest(9, 10), {}, 10));
    QTRY_COMPARE_WITH_TIMEOUT(messages.errors, QStringList{"Receive size(20) > request size(10)!"}, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(server.closed, 30000);
    QCOMPARE(server.received.size(), kPacketSize);
    QCOMPARE(messages.dataCount, 0);

    // A board that sends what was asked gets the acknowledgement with the sum.
    ScriptedServer good([](QTcpSocket *s, const QByteArray &) { s->write(QByteArray(10, '\x03')); });
    ZVAIQ_Command command2(QStringLiteral("127.0.0.1"), good.port());
    Messages messages2(&command2);
    emit command2.signalGetCommandProcess(command2.buildRequest(CaptureProtocol::getDataRequest(9, 10), {}, 10));
    // Two packets in total: the request, then the acknowledgement.
    QTRY_COMPARE_WITH_TIMEOUT(good.received.size(), 2 * kPacketSize, 30000);
    AIQ_Command_Packet_t ack;
    QVERIFY(decode(good.received.mid(kPacketSize), &ack));
    QCOMPARE(fieldText(ack.id), QByteArray("AIQ-REQ"));
    QCOMPARE(ack.cmdType, quint16(1));
    QCOMPARE(ack.cmdId, quint16(9));
    // The acknowledgement carries the byte sum of the payload: ten bytes of 0x03 make 30.
    QCOMPARE(readU16(ack.dat), quint16(30));
    QVERIFY(verifyChecksum(ack));
    // No reply to the acknowledgement: the third wait's text.
    QTRY_COMPARE_WITH_TIMEOUT(messages2.errors,
                              QStringList{"GetDataCommandProcessThread waiting for a response timeout!! > 3s (3)"}, 30000);
    // The command id is the only debug line. The payload itself is not logged.
    QCOMPARE(messages2.debug, QStringList{"Command ID:9"});
}

// kMaxDataLength + 1 is 67108865 in the error text, so the limit is 67108864 bytes. The worker
// refuses before opening a connection, so the server sees nothing.
void TestAiqCommand::getDataRefusedAboveLimit()
{
    ScriptedServer server([](QTcpSocket *, const QByteArray &) {});
    ScriptedDialogs dialogs;
    ZVAIQ_Command command(QStringLiteral("127.0.0.1"), server.port());
    Messages messages(&command);
    const quint32 tooMuch = ZVAIQ_Command_Process::kMaxDataLength + 1;
    emit command.signalGetCommandProcess(command.buildRequest(CaptureProtocol::getDataRequest(9, tooMuch), {}, tooMuch));
    QTRY_COMPARE_WITH_TIMEOUT(messages.errors.size(), 1, 30000);
    QVERIFY(messages.errors[0].startsWith("Request size(67108865)"));
    QCOMPARE(server.received.size(), 0); // refused before connecting
}

void TestAiqCommand::ipIsCutTo15()
{
    // Only the first 15 characters fit. ip[15] stays the terminating NUL.
    ZVAIQ_Command command(QStringLiteral("192.168.100.12345678"), 9000); // 20 characters
    const AIQ_Portocol_Param_t p = command.buildRequest(CaptureProtocol::deviceStatusRequest());
    QCOMPARE(p.ipText(), QStringLiteral("192.168.100.123"));
    QCOMPARE(p.ip[15], '\0');
    QCOMPARE(p.port, quint16(9000));
    // 70000 does not fit a quint16. It wraps to 70000 & 0xFFFF, which is 4464.
    command.setDeviceAddress(QStringLiteral("10.0.0.2"), 70000);
    const AIQ_Portocol_Param_t q = command.buildRequest(CaptureProtocol::deviceStatusRequest());
    QCOMPARE(q.ipText(), QStringLiteral("10.0.0.2"));
    QCOMPARE(q.port, quint16(70000 & 0xFFFF));
    // The name lookup must resolve to the same id that qMetaTypeId gives. Queued signals carrying
    // this parameter need the type registered under that name.
    QCOMPARE(QMetaType::type("AIQ_Portocol_Param_t"), qMetaTypeId<AIQ_Portocol_Param_t>());
}

// Mode 2 is sent as the same packet as a switch to tuning. Comparing the whole of received also
// shows that nothing was sent after it.
void TestAiqCommand::switchModeTwoIsTuning()
{
    ScriptedServer server([](QTcpSocket *, const QByteArray &) {});
    ZVAIQ_Command command(QStringLiteral("127.0.0.1"), server.port());
    command.switchToolServerMode(2);
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), kPacketSize, 30000);
    QCOMPARE(server.received, encode(CaptureProtocol::switchModeRequest(false)));
}

// The server takes the request but never replies, so the first query sits in its reply wait with a
// second query queued behind it.
void TestAiqCommand::destroyInterruptsExchange()
{
    ScriptedServer server([](QTcpSocket *, const QByteArray &) {});
    auto *command = new ZVAIQ_Command(QStringLiteral("127.0.0.1"), server.port());
    command->queryToolServerMode();
    command->queryToolServerMode(); // queued behind it
    // Deleting only after the request has arrived ensures the worker is inside the wait when it is
    // interrupted.
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), kPacketSize, 30000);
    QElapsedTimer clock;
    clock.start();
    delete command;
    const qint64 took = clock.elapsed();
    // The exchange was interrupted: it did not sit out its 3 s reply wait.
    QVERIFY2(took < CaptureTimeouts::kReplyMs, qPrintable(QString::number(took)));
}

QTEST_MAIN(TestAiqCommand)
#include "tst_aiqcommand.moc"
