// board-sim as its own process, talked to over 127.0.0.1 the way the program talks to
// the board. Every wait is bounded.
#include "FileTransferPacket.h"
#include "ReplyCollector.h"
#include "ToolServerPacket.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include "BoardSimProcess.h"
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QTest>

#include <memory>

#include <signal.h>

namespace {

// Upper bound in milliseconds for every connect, write, read and process wait below, so a stuck
// board-sim fails a test instead of hanging it.
constexpr int kWaitMs = 10000;
using Item = ReplyCollector::Item;

// 131072 seven-digit numbers: the printed array is 1 MiB.
QByteArray bigArrayText()
{
    // The result is 131072 values from 1000000 to 1131071, each seven digits (917504 bytes), plus
    // 131071 commas and two brackets: 1048577 bytes, one more than 1 MiB.
    QByteArray out;
    // Reserving 1 MiB plus two covers the 1048577 bytes worked out above, so the loop never
    // reallocates.
    out.reserve(1024 * 1024 + 2);
    out.append('[');
    for (int i = 0; i < 131072; ++i) {
        if (i > 0)
            out.append(',');
        out.append(QByteArray::number(1000000 + i));
    }
    out.append(']');
    return out;
}

// The IQ file the tests serve; with the big array only where a test reads it, since a
// sanitizer build takes its time over the million-byte parse at every start.
QByteArray iqDocument(bool withBigArray)
{
    // Without the big array, the "big" member is left out of the document entirely, rather than
    // being present and empty.
    const QByteArray big = withBigArray ? QByteArray(R"(,
        "big": {"table": )") + bigArrayText() + "}"
                                        : QByteArray();
    // The default scene is the first sub_scene ("day"), whose scene_isp21 object holds the values
    // the get tests expect at /ae. The second sub_scene ("night") is used with --scene.
    return QByteArray(R"({
  "main_scene": [{
    "name": "normal",
    "sub_scene": [
      {"name": "day", "scene_isp21": {
        "ae": {"Gain": 16, "Mode": "AUTO", "Curve": [1, 2, 3]})") + big + R"(
      }},
      {"name": "night", "note": "first member without scene_isp", "scene_isp21": {"ae": {"Gain": 99}}}
    ]
  }],
  "sensor_calib": {"sensor_name": "zs2210", "resolution": [1920, 1080]},
  "module_calib": {"module_info": {"id": 7}},
  "uapi": [{"ae_uapi": {"opMode": "AUTO"}}],
  "sys_static_cfg": {"algoSwitch": {"enable": 1}}
})";
}

// One board-sim process on 127.0.0.1, stopped when it goes out of scope.
using Sim = BoardSimProcess;

// A client connection with the reply collector in front of it.
class Client
{
public:
    // Blocks until connected or kWaitMs passes. The result is false on timeout or refusal.
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(kWaitMs);
    }

    void send(const QByteArray &bytes)
    {
        // write only queues the bytes. The loop below drains the queue so the bytes have left the
        // socket before the caller waits for an answer.
        socket.write(bytes);
        QDeadlineTimer deadline(kWaitMs);
        while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
            socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    }

    // The next collected item, or None when nothing whole came within ms.
    Item next(int ms = kWaitMs)
    {
        // With ms of 0 the deadline has already expired. Bytes already buffered are still fed in,
        // but no wait happens.
        QDeadlineTimer deadline(ms);
        while (!collector.hasItem()) {
            // The wait happens only when the socket buffer is empty, and the loop stops once the
            // deadline passes or the peer has gone. Otherwise the buffered bytes are fed to the
            // collector at once.
            if (socket.bytesAvailable() == 0) {
                if (deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState)
                    break;
                socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            }
            // Bytes are fed in whatever pieces arrive. The collector reassembles frames across
            // pieces and can hold several whole items at once.
            collector.feed(socket.readAll());
        }
        // When the loop ends without a whole item, takeItem gives an item of kind None.
        return collector.takeItem();
    }

    // Sends one framed get for path and waits for the next item. It returns an empty payload when
    // that item is not a frame or its payload cannot be extracted, so a comparison with the
    // expected reply then fails.
    QByteArray get(const QString &path)
    {
        send(ToolServerPacket::frame(ToolServerPacket::kCommandGet, ToolServerPacket::getRequest(path)));
        const Item item = next();
        QByteArray payload;
        if (item.kind == Item::Frame)
            ToolServerPacket::extractPayload(item.bytes, &payload);
        return payload;
    }

    // A set gets no reply from the board, so this only sends. A following get is the way to know
    // the patch has been handled.
    void patch(const QByteArray &json)
    {
        send(ToolServerPacket::frame(ToolServerPacket::kCommandSet, json));
    }

    // Keeps reading until the peer closes or kWaitMs passes. Everything that arrives before the
    // close goes into the collector, so callers can check what was received.
    bool closedByPeer()
    {
        QDeadlineTimer deadline(kWaitMs);
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            // The collector must be fed here too, or bytes sent just before a close would be lost
            // to the tests that inspect it.
            collector.feed(socket.readAll());
        }
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

    QTcpSocket socket;
    ReplyCollector collector;
};

// The expected payload of a get, in compact JSON with no spaces: for "/ae/Gain" and "16" it is
// [{"path":"/ae/Gain","value":16}].
QByteArray reply(const QByteArray &path, const QByteArray &value)
{
    return R"([{"path":")" + path + R"(","value":)" + value + "}]";
}

QByteArray fileBytes(int n)
{
    // The content is n bytes from a fixed-seed linear congruential sequence, taking bits 16 to 23
    // of each state. The same n always gives the same bytes, and the content is not a repeated
    // pattern.
    QByteArray out(n, '\0');
    quint32 x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char(x >> 16);
    }
    return out;
}

// Every file below root, as paths relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList out;
    // Hidden files are included and subfolders are walked. Only files are listed, so empty folders
    // created by the board do not show.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    // Sorted so a comparison with an expected list does not depend on directory order.
    out.sort();
    return out;
}

} // namespace

// Each slot runs against a real board-sim process on 127.0.0.1. init() starts a fresh one per
// test, and some tests start a second one with extra options alongside it.
class TestBoardSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void get_data();
    void get();
    void otherScene();
    void patchThenGet_data();
    void patchThenGet();
    void megabyteValue_data();
    void megabyteValue();
    void splitAndBatchedRequests();
    void clientsAreIndependent();
    void connectionsAreCapped();
    void amplifyingRequestIsRefused();
    void patchesAreLogged();
    void sendFile_data();
    void sendFile();
    void sendFileRefused_data();
    void sendFileRefused();
    void oversizedFilePacket();
    void badFrameClosesConnection_data();
    void badFrameClosesConnection();
    void misbehaviour_data();
    void misbehaviour();
    void replyDelay();
    void commandLineErrors_data();
    void commandLineErrors();
    void stopsOnSigterm();

private:
    QStringList baseArgs(const QString &iq = QString()) const;
    // Folder the board stores sent files in. It sits under "root" so init() can wipe everything
    // the board wrote between tests.
    QString filesDir() const { return mDir.filePath(QStringLiteral("root/files")); }

    QTemporaryDir mDir;
    QString mIq;
    QString mBigIq; // the same with a 1 MiB array at /big/table
    std::unique_ptr<Sim> mSim; // started by init() for every test
};

void TestBoardSim::initTestCase()
{
    QVERIFY(mDir.isValid());
    // BOARD_SIM is the board-sim executable path given at build time. Without it, every test would
    // fail in init().
    QVERIFY(QFile::exists(QStringLiteral(BOARD_SIM)));
    mIq = mDir.filePath(QStringLiteral("board_iq.json"));
    mBigIq = mDir.filePath(QStringLiteral("board_iq_big.json"));
    // Both IQ files are written once for the whole run. Each test's board reads one of them at
    // start and keeps its changes in memory.
    for (const bool big : {false, true}) {
        QFile f(big ? mBigIq : mIq);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(iqDocument(big)) > 0);
    }
}

QStringList TestBoardSim::baseArgs(const QString &iq) const
{
    // An empty iq selects the small IQ file, so the big array is parsed only by tests that pass
    // mBigIq.
    return {QStringLiteral("--iq"), iq.isEmpty() ? mIq : iq, QStringLiteral("--files"), filesDir()};
}

void TestBoardSim::init()
{
    // Files sent by an earlier test are removed so filesBelow sees only this test's writes.
    QDir(mDir.filePath(QStringLiteral("root"))).removeRecursively();
    QVERIFY(QDir().mkpath(filesDir()));
    // A new process per test means patches from one test never reach the next.
    mSim.reset(new Sim);
    QVERIFY(mSim->start(baseArgs()));
}

void TestBoardSim::cleanup()
{
    // On failure the process is stopped first so that reading stderr returns its whole log.
    // Otherwise the reset below stops it without printing anything.
    if (QTest::currentTestFailed() && mSim) {
        mSim->process.terminate();
        mSim->process.waitForFinished(kWaitMs);
        qWarning().noquote() << "board-sim log:\n" << mSim->process.readAllStandardError();
    }
    mSim.reset();
}

void TestBoardSim::get_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("scene number") << "/ae/Gain" << QByteArray("16");
    QTest::newRow("scene string") << "/ae/Mode" << QByteArray(R"("AUTO")");
    // A group comes back as one compact JSON object with its members in document order.
    QTest::newRow("scene group") << "/ae" << QByteArray(R"({"Gain":16,"Mode":"AUTO","Curve":[1,2,3]})");
    QTest::newRow("array item") << "/ae/Curve/2" << QByteArray("3");
    QTest::newRow("uapi") << "/uapi/0/ae_uapi/opMode" << QByteArray(R"("AUTO")");
    QTest::newRow("sys_static_cfg") << "/sys_static_cfg/algoSwitch" << QByteArray(R"({"enable":1})");
    QTest::newRow("sensor_calib") << "/sensor_calib/resolution" << QByteArray("[1920,1080]");
    QTest::newRow("module_calib") << "/module_calib/module_info/id" << QByteArray("7");
    // A path that resolves to nothing is answered with a null value, not with an error answer.
    QTest::newRow("missing member") << "/ae/Nope" << QByteArray("null");
    QTest::newRow("case matters") << "/AE/Gain" << QByteArray("null");
    // Paths below /ae resolve inside the chosen scene's tuning object, so the IQ file's own
    // main_scene layout is not reachable by path.
    QTest::newRow("IQ file layout is not the board's") << "/main_scene/0/name" << QByteArray("null");
    QTest::newRow("array index past the end") << "/uapi/1" << QByteArray("null");
}

void TestBoardSim::get()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    Client c;
    // Each row uses the board started by init(), on a new connection.
    QVERIFY(c.connectTo(mSim->port));
    QCOMPARE(c.get(path), reply(path.toUtf8(), value));
}

void TestBoardSim::otherScene()
{
    Sim night;
    // The night scene lacks Mode, and its Gain is 99. sensor_calib still comes from the document's
    // top level whatever scene is chosen.
    QVERIFY(night.start(baseArgs() << QStringLiteral("--scene") << QStringLiteral("/main_scene/0/sub_scene/1")));
    Client c;
    QVERIFY(c.connectTo(night.port));
    QCOMPARE(c.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "99"));
    QCOMPARE(c.get(QStringLiteral("/ae/Mode")), reply("/ae/Mode", "null"));
    QCOMPARE(c.get(QStringLiteral("/sensor_calib/sensor_name")), reply("/sensor_calib/sensor_name", R"("zs2210")"));
}

void TestBoardSim::patchThenGet_data()
{
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("replace in the scene") << QByteArray(R"([{"op":"replace","path":"/ae/Gain","value":32}])") << "/ae/Gain"
                                          << QByteArray("32");
    QTest::newRow("replace in uapi") << QByteArray(R"([{"op":"replace","path":"/uapi/0/ae_uapi/opMode","value":"MANUAL"}])")
                                     << "/uapi/0/ae_uapi/opMode" << QByteArray(R"("MANUAL")");
    QTest::newRow("several operations")
        << QByteArray(R"([{"op":"replace","path":"/ae/Curve/0","value":9},{"op":"add","path":"/ae/Curve/-","value":4}])")
        << "/ae/Curve" << QByteArray("[9,2,3,4]");
    QTest::newRow("remove") << QByteArray(R"([{"op":"remove","path":"/ae/Mode"}])") << "/ae/Mode" << QByteArray("null");
    QTest::newRow("resolved without regard to case, like the program's own copy")
        << QByteArray(R"([{"op":"replace","path":"/AE/Gain","value":5}])") << "/ae/Gain" << QByteArray("5");
    // The remaining rows are patches the board must not apply. The get then returns the value
    // loaded from the IQ file.
    QTest::newRow("patch that does not apply") << QByteArray(R"([{"op":"replace","path":"/ae/Nope/x","value":1}])")
                                               << "/ae/Gain" << QByteArray("16");
    QTest::newRow("no patch array") << QByteArray(R"({"op":"replace","path":"/ae/Gain","value":1})") << "/ae/Gain"
                                    << QByteArray("16");
    QTest::newRow("no JSON") << QByteArray("[{\"op\":") << "/ae/Gain" << QByteArray("16");
    // All or nothing: a patch that fails half way leaves the document as it was.
    QTest::newRow("second operation fails") << QByteArray(R"([{"op":"replace","path":"/ae/Gain","value":1},)"
                                                          R"({"op":"replace","path":"/ae/Nope/x","value":1}])")
                                            << "/ae/Gain" << QByteArray("16");
    QTest::newRow("failed move keeps its source")
        << QByteArray(R"([{"op":"move","from":"/ae/Mode","path":"/ae/Nope/x"}])") << "/ae/Mode" << QByteArray(R"("AUTO")");
    // A patch on the empty path, meaning the whole document, is not applied, and the tuning values
    // survive.
    QTest::newRow("remove the whole document") << QByteArray(R"([{"op":"remove","path":""}])") << "/ae/Gain"
                                               << QByteArray("16");
    QTest::newRow("replace the whole document") << QByteArray(R"([{"op":"replace","path":"","value":{}}])") << "/ae/Gain"
                                                << QByteArray("16");
}

void TestBoardSim::patchThenGet()
{
    QFETCH(QByteArray, patch);
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    c.patch(patch);
    // A patch is not answered: the next frame to come is the get's answer.
    QCOMPARE(c.get(path), reply(path.toUtf8(), value));
    // The connection still serves a second client after any of these.
    Client other;
    // The second connection reads the same state, so the patched value lives in the board, not in
    // the connection.
    QVERIFY(other.connectTo(mSim->port));
    QCOMPARE(other.get(path), reply(path.toUtf8(), value));
}

void TestBoardSim::megabyteValue_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("one write") << QStringList();
    // --chunk makes the board send its reply in slices of that many bytes. The client must join
    // them into one frame.
    QTest::newRow("64 KiB slices") << QStringList{QStringLiteral("--chunk"), QStringLiteral("65536")};
    QTest::newRow("1000-byte slices") << QStringList{QStringLiteral("--chunk"), QStringLiteral("1000")};
}

void TestBoardSim::megabyteValue()
{
    QFETCH(QStringList, options);
    Sim sim;
    QVERIFY(sim.start(baseArgs(mBigIq) + options));
    Client c;
    QVERIFY(c.connectTo(sim.port));
    const QByteArray payload = c.get(QStringLiteral("/big/table"));
    const QByteArray expected = reply("/big/table", bigArrayText());
    // This guards that the reply really passes 1 MiB, so the test exercises a frame larger than
    // the array alone.
    QVERIFY(expected.size() > 1024 * 1024);
    // Sizes are compared first so a mismatch reports two numbers. The plain QVERIFY then avoids
    // printing a megabyte of data on failure.
    QCOMPARE(payload.size(), expected.size());
    QVERIFY(payload == expected);
    // A small get after the big one shows the stream stays aligned on frame boundaries after the
    // large reply.
    QCOMPARE(c.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
}

void TestBoardSim::splitAndBatchedRequests()
{
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    // Turning off the Nagle delay lets each one-byte write leave as its own segment instead of
    // being merged.
    c.socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    // One request, a byte per segment.
    const QByteArray one = ToolServerPacket::frame(1, ToolServerPacket::getRequest(QStringLiteral("/ae/Gain")));
    for (const char byte : one) {
        c.send(QByteArray(1, byte));
        // The pause between bytes helps them reach the board as separate reads.
        QThread::msleep(1);
    }
    const Item answer = c.next();
    QCOMPARE(answer.kind, Item::Frame);
    QByteArray payload;
    QVERIFY(ToolServerPacket::extractPayload(answer.bytes, &payload));
    QCOMPARE(payload, reply("/ae/Gain", "16"));

    // Several requests, a patch among them, in one write: answered in order.
    Client b;
    QVERIFY(b.connectTo(mSim->port));
    QByteArray batch;
    for (const char *path : {"/ae/Gain", "/sensor_calib/sensor_name"})
        batch += ToolServerPacket::frame(1, ToolServerPacket::getRequest(QLatin1String(path)));
    // The frame with command 0 carries a patch. It is expected to get no answer, so four frames
    // yield the three replies listed below.
    batch += ToolServerPacket::frame(0, R"([{"op":"replace","path":"/ae/Gain","value":17}])");
    batch += ToolServerPacket::frame(1, ToolServerPacket::getRequest(QStringLiteral("/ae/Gain")));
    b.send(batch);
    const QList<QByteArray> expected = {reply("/ae/Gain", "16"), reply("/sensor_calib/sensor_name", R"("zs2210")"),
                                        reply("/ae/Gain", "17")};
    // Replies must come in request order: the first get sees 16 and the last sees the patched 17.
    for (const QByteArray &e : expected) {
        const Item item = b.next();
        QCOMPARE(item.kind, Item::Frame);
        QVERIFY(ToolServerPacket::extractPayload(item.bytes, &payload));
        QCOMPARE(payload, e);
    }
}

void TestBoardSim::clientsAreIndependent()
{
    Client a;
    Client b;
    QVERIFY(a.connectTo(mSim->port));
    QVERIFY(b.connectTo(mSim->port));
    // a stops half-way through a request; b is served meanwhile, then a is.
    const QByteArray request = ToolServerPacket::frame(1, ToolServerPacket::getRequest(QStringLiteral("/ae/Mode")));
    // Only the first 30 bytes of the frame go out. The board must hold them for connection a while
    // still serving b.
    a.send(request.left(30));
    QCOMPARE(b.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
    // The rest of the frame completes a's request, which is then answered as usual.
    a.send(request.mid(30));
    const Item item = a.next();
    QCOMPARE(item.kind, Item::Frame);
    QByteArray payload;
    QVERIFY(ToolServerPacket::extractPayload(item.bytes, &payload));
    QCOMPARE(payload, reply("/ae/Mode", R"("AUTO")"));
    // A patch from one client is seen by the other: there is one board.
    b.patch(R"([{"op":"replace","path":"/ae/Gain","value":20}])");
    QCOMPARE(b.get(QStringLiteral("/ae/Mode")), reply("/ae/Mode", R"("AUTO")")); // b's patch has been handled
    QCOMPARE(a.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "20"));
}

void TestBoardSim::connectionsAreCapped()
{
    std::vector<std::unique_ptr<Client>> clients;
    // Sixteen connections are opened and each must be served. The next one must be closed by the
    // board.
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<Client>());
        QVERIFY(clients.back()->connectTo(mSim->port));
    }
    for (auto &c : clients) // all 16 served
        QCOMPARE(c->get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
    Client extra;
    // The connect succeeds at the TCP level even beyond the cap, so the refusal shows only as a
    // close.
    QVERIFY(extra.connectTo(mSim->port)); // the kernel accepts; the board closes it
    QVERIFY(extra.closedByPeer());
    QCOMPARE(clients.front()->get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
    // One closes: once the board has seen it go, a new client is served again.
    const QByteArray gone = QByteArray("127.0.0.1:") + QByteArray::number(clients.back()->socket.localPort()) + " disconnected\n";
    // Destroying the client closes its socket. The board frees the slot only once it notices,
    // hence the wait for the log line before connecting again.
    clients.pop_back();
    QDeadlineTimer deadline(kWaitMs);
    QByteArray log;
    while (!log.contains(gone) && !deadline.hasExpired()) {
        mSim->process.waitForReadyRead(100);
        log += mSim->process.readAllStandardError();
    }
    QVERIFY2(log.contains(gone), log.constData());
    Client again;
    QVERIFY(again.connectTo(mSim->port));
    QCOMPARE(again.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
}

void TestBoardSim::amplifyingRequestIsRefused()
{
    mSim.reset(new Sim);
    QVERIFY(mSim->start(baseArgs(mBigIq)));
    // 5,000 gets of the whole document in one small request: the answer would be
    // gigabytes. It is refused with an error answer, soon.
    QByteArray ops("[");
    // Each operation asks for the whole document, which holds a 1 MiB array. 5000 copies would be
    // about 5 GB of reply from a request of about 110 KB.
    for (int i = 0; i < 5000; ++i)
        ops += QByteArray(i ? "," : "") + R"({"op":"get","path":""})";
    ops += "]";
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    QElapsedTimer clock;
    clock.start();
    c.send(ToolServerPacket::frame(ToolServerPacket::kCommandGet, ops));
    const Item item = c.next();
    QCOMPARE(item.kind, Item::Frame);
    QByteArray payload;
    QVERIFY(ToolServerPacket::extractPayload(item.bytes, &payload));
    // The whole error answer, for the first path; the limit is the largest frame a client
    // takes less the frame's header and checksum.
    const qint64 limit = ReplyCollector::kMaxFrame - ToolServerPacket::kHeaderSize - 4;
    const QByteArray refusal = QByteArray("[{\"path\":\"\",\"error\":\"The reply would pass the frame limit of ") +
                               QByteArray::number(limit) + " bytes.\"}]";
    QCOMPARE(payload, refusal);
    // Logged only for information, so a run shows how quickly the refusal came.
    qInfo() << "error answer after" << clock.elapsed() << "ms";
    // The connection and the board go on.
    QCOMPARE(c.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
}

void TestBoardSim::patchesAreLogged()
{
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    c.patch(R"([{"op":"replace","path":"/ae/Gain","value":3},{"op":"add","path":"/ae/Curve/-","value":4}])");
    QCOMPARE(c.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "3"));
    QDeadlineTimer deadline(kWaitMs);
    QByteArray log;
    // The get's log line comes after the set's, so once it appears the set's line must already be
    // in the collected log.
    while (!log.contains("get /ae/Gain") && !deadline.hasExpired()) {
        mSim->process.waitForReadyRead(100);
        log += mSim->process.readAllStandardError();
    }
    // A set is logged with its size and then each operation's kind and path, in order.
    QVERIFY2(log.contains(" bytes: replace /ae/Gain, add /ae/Curve/-\n"), log.constData());
}

void TestBoardSim::sendFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("stored"); // relative to the files folder
    // An absolute directory is stored below the files folder, and "." parts of a relative one are
    // dropped: "oem/./cfg/" becomes oem/cfg.
    QTest::newRow("empty file") << 0 << "/data/iq" << "data/iq/f.bin";
    QTest::newRow("10 bytes") << 10 << "/data/iq" << "data/iq/f.bin";
    QTest::newRow("5 MB") << 5 * 1024 * 1024 << "/data/iq" << "data/iq/f.bin";
    QTest::newRow("no directory") << 10 << "" << "f.bin";
    QTest::newRow("relative directory") << 10 << "oem/./cfg/" << "oem/cfg/f.bin";
}

void TestBoardSim::sendFile()
{
    QFETCH(int, size);
    QFETCH(QString, dir);
    QFETCH(QString, stored);
    const QByteArray data = fileBytes(size);
    QByteArray packet;
    // The packet holds the directory, the name and the data. The board answers with a status
    // message, not a frame.
    QVERIFY(FileTransferPacket::build(dir, QStringLiteral("f.bin"), data, &packet));
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    c.send(packet);
    const Item item = c.next();
    QCOMPARE(item.kind, Item::Status);
    QCOMPARE(item.bytes, QByteArray("##StatusMessage##FileTransfer##Success##f.bin##"));

    // Exactly one file must exist under the files folder, at the expected place, with the data
    // sent.
    QCOMPARE(filesBelow(filesDir()), QStringList{stored});
    QFile written(QDir(filesDir()).filePath(stored));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == data);

    // A file after a file on the same connection, and a get after both.
    QVERIFY(FileTransferPacket::build(dir, QStringLiteral("g.bin"), "second", &packet));
    c.send(packet);
    QCOMPARE(c.next().bytes, QByteArray("##StatusMessage##FileTransfer##Success##g.bin##"));
    QCOMPARE(c.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
}

void TestBoardSim::sendFileRefused_data()
{
    QTest::addColumn<QByteArray>("packet");

    // The lambda ignores build's result. sendFileRefused checks that the packet is not empty to
    // catch a build that failed.
    auto packet = [](const QString &dir, const QString &name) {
        QByteArray p;
        FileTransferPacket::build(dir, name, "0123456789", &p);
        return p;
    };
    QTest::newRow("name ..") << packet(QStringLiteral("/x"), QStringLiteral(".."));
    QTest::newRow("name with ..") << packet(QStringLiteral("/x"), QStringLiteral("..evil"));
    QTest::newRow("name with /") << packet(QStringLiteral("/x"), QStringLiteral("../../escape.bin"));
    QTest::newRow("dir climbing out") << packet(QStringLiteral("../../up"), QStringLiteral("f.bin"));
    QTest::newRow("dir climbing out from absolute") << packet(QStringLiteral("/data/../../up"), QStringLiteral("f.bin"));
    QByteArray badHash = packet(QStringLiteral("/x"), QStringLiteral("f.bin"));
    // Flipping the lowest bit of one byte after building changes the packet, so the board's hash
    // check must fail.
    badHash[424] = char(badHash[424] ^ 1);
    QTest::newRow("hash mismatch") << badHash;
    QByteArray badField = packet(QStringLiteral("/x"), QStringLiteral("f.bin"));
    badField[25] = 0; // 256 -> 0
    QTest::newRow("dir field length not 256") << badField;
}

void TestBoardSim::sendFileRefused()
{
    QFETCH(QByteArray, packet);
    // An empty packet would mean the lambda's build failed, which would make the row test nothing.
    QVERIFY(!packet.isEmpty());
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    c.send(packet);
    const Item item = c.next();
    QCOMPARE(item.kind, Item::Status);
    FileTransferPacket::Status status;
    QVERIFY(FileTransferPacket::parseStatus(item.bytes, &status));
    QCOMPARE(status.result, QStringLiteral("Failed"));
    QVERIFY(!status.text.isEmpty());
    // Nothing written anywhere under the temporary folder's "root".
    QCOMPARE(filesBelow(mDir.filePath(QStringLiteral("root"))), QStringList());
    // A second check for the "escape.bin" name, one level above "root".
    QVERIFY(!QFile::exists(mDir.filePath(QStringLiteral("escape.bin"))));
    // The connection goes on.
    QCOMPARE(c.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
}

void TestBoardSim::oversizedFilePacket()
{
    // A packet size the board will not hold: refused at once, without waiting for the
    // gigabytes announced, and the connection is closed.
    QByteArray head("SendFile");
    // The size follows "SendFile" as 8 little-endian bytes. Here it is 2^40, which the board must
    // refuse from the header alone.
    QByteArray size(8, '\0');
    qToLittleEndian<quint64>(quint64(1) << 40, size.data());
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    c.send(head + size);
    const Item item = c.next();
    QCOMPARE(item.kind, Item::Status);
    FileTransferPacket::Status status;
    QVERIFY(FileTransferPacket::parseStatus(item.bytes, &status));
    QCOMPARE(status.result, QStringLiteral("Failed"));
    // After the Failed status the board also drops the connection, since the rest of the stream
    // cannot be trusted.
    QVERIFY(c.closedByPeer());
}

void TestBoardSim::badFrameClosesConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray good = ToolServerPacket::frame(1, ToolServerPacket::getRequest(QStringLiteral("/ae/Gain")));
    QByteArray wrongMagic = good;
    // Changing one header byte gives a frame the board does not recognise.
    wrongMagic[3] = 0x57;
    QTest::newRow("wrong magic") << wrongMagic;
    QTest::newRow("text") << QByteArray("GET / HTTP/1.1\r\n\r\n");
    QByteArray huge = good.left(24);
    // Only 24 bytes are sent, with the field at offset 16 set near the 32-bit maximum. The board
    // must close on seeing it rather than wait for that much data.
    qToLittleEndian<quint32>(0xFFFFFFF0u, huge.data() + 16);
    QTest::newRow("oversized length") << huge;
    QByteArray lying = good;
    // The field at offset 20 is set to the whole frame's size, which is more than the payload the
    // frame carries.
    qToLittleEndian<quint32>(quint32(lying.size()), lying.data() + 20);
    QTest::newRow("payload length over payload size") << lying;
}

void TestBoardSim::badFrameClosesConnection()
{
    QFETCH(QByteArray, bytes);
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    c.send(bytes);
    QVERIFY(c.closedByPeer());
    // A bad frame gets no answer at all, only the close.
    QVERIFY(!c.collector.hasItem());
    // Only that connection: the board goes on serving.
    Client other;
    QVERIFY(other.connectTo(mSim->port));
    QCOMPARE(other.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
}

void TestBoardSim::misbehaviour_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("silent") << "--silent";
    QTest::newRow("lie-length") << "--lie-length";
    QTest::newRow("bad-magic") << "--bad-magic";
    QTest::newRow("drop-mid-frame") << "--drop-mid-frame";
}

void TestBoardSim::misbehaviour()
{
    QFETCH(QString, option);
    Sim sim;
    QVERIFY(sim.start(baseArgs() << option));
    Client c;
    QVERIFY(c.connectTo(sim.port));
    const QByteArray request = ToolServerPacket::frame(1, ToolServerPacket::getRequest(QStringLiteral("/ae/Gain")));
    // answerSize is the byte count the board's reply to this get takes on the wire. The
    // misbehaving modes are measured against it.
    const int answerSize = reply("/ae/Gain", "16").size() + 28;
    c.send(request);

    if (option == QLatin1String("--bad-magic")) {
        // With --bad-magic the collector reports an error item, not a frame.
        QCOMPARE(c.next().kind, Item::Error);
        return;
    }
    if (option == QLatin1String("--drop-mid-frame")) {
        QVERIFY(c.closedByPeer());
        QVERIFY(!c.collector.hasItem());
        QVERIFY(c.collector.inFrame());
        // With --drop-mid-frame exactly half of the answer arrives before the close, and the
        // collector holds those bytes as an unfinished frame.
        QCOMPARE(c.collector.pendingBytes(), qint64(answerSize / 2));
        return;
    }
    // Nothing whole comes: a caller's deadline has to end the wait.
    QCOMPARE(c.next(1500).kind, Item::None);
    QCOMPARE(c.socket.state(), QAbstractSocket::ConnectedState);
    if (option == QLatin1String("--silent")) {
        QVERIFY(!c.collector.inFrame());
        return;
    }
    QVERIFY(c.collector.inFrame());
    // With --lie-length the whole answer arrives but its header claims 1024 more bytes, so the
    // collector keeps waiting for bytes that never come.
    QCOMPARE(c.collector.pendingBytes(), qint64(answerSize));
    QCOMPARE(c.collector.expectedFrameLength(), qint64(answerSize + 1024));
}

void TestBoardSim::replyDelay()
{
    Sim sim;
    QVERIFY(sim.start(baseArgs() << QStringLiteral("--reply-delay-ms") << QStringLiteral("300")));
    Client c;
    QVERIFY(c.connectTo(sim.port));
    c.send(ToolServerPacket::frame(1, ToolServerPacket::getRequest(QStringLiteral("/ae/Gain"))));
    // next(0) does not wait, so at this moment no reply has arrived. The following next waits up
    // to kWaitMs and gets it.
    QCOMPARE(c.next(0).kind, Item::None); // the board holds it back 300 ms
    const Item item = c.next();
    QCOMPARE(item.kind, Item::Frame);
}

void TestBoardSim::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no IQ file") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    QTest::newRow("IQ file missing") << QStringList{QStringLiteral("--iq"), QStringLiteral("/nonexistent/iq.json")};
    QTest::newRow("bad listen address") << QStringList{QStringLiteral("--listen"), QStringLiteral("localhost:x")};
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:70000")};
    QTest::newRow("no such scene") << QStringList{QStringLiteral("--scene"), QStringLiteral("/main_scene/5")};
    QTest::newRow("scene without tuning object") << QStringList{QStringLiteral("--scene"), QStringLiteral("/main_scene/0")};
    QTest::newRow("negative full well") << QStringList{QStringLiteral("--capture-full-well"), QStringLiteral("-1")};
    QTest::newRow("read noise not a number") << QStringList{QStringLiteral("--capture-read-noise"), QStringLiteral("x")};
    QTest::newRow("infinite read noise") << QStringList{QStringLiteral("--capture-read-noise"), QStringLiteral("inf")};
    QTest::newRow("negative noise seed") << QStringList{QStringLiteral("--capture-noise-seed"), QStringLiteral("-3")};
}

void TestBoardSim::commandLineErrors()
{
    QFETCH(QStringList, args);
    QStringList all = args;
    // Every row but "no IQ file" gets a valid --iq, so each row fails only on its own bad
    // argument.
    if (!args.contains(QStringLiteral("--iq")) && !QByteArray(QTest::currentDataTag()).startsWith("no IQ"))
        all << QStringLiteral("--iq") << mIq;
    QProcess p;
    p.start(QStringLiteral(BOARD_SIM), all);
    QVERIFY(p.waitForFinished(kWaitMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // Exit code 2 is expected for every bad command line, and stdout stays empty because the board
    // never starts listening.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardOutput().isEmpty()); // no "listening on" line
    QVERIFY(!p.readAllStandardError().isEmpty());
}

void TestBoardSim::stopsOnSigterm()
{
    Client c;
    QVERIFY(c.connectTo(mSim->port));
    QCOMPARE(c.get(QStringLiteral("/ae/Gain")), reply("/ae/Gain", "16"));
    c.patch(R"([{"op":"replace","path":"/ae/Gain","value":1}])");
    // This get runs after the patch, so by the time its answer arrives the set has been handled
    // and logged.
    QCOMPARE(c.get(QStringLiteral("/ae/Nope")), reply("/ae/Nope", "null"));

    ::kill(pid_t(mSim->process.processId()), SIGTERM);
    QVERIFY(mSim->process.waitForFinished(kWaitMs));
    QCOMPARE(mSim->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(mSim->process.exitCode(), 0);
    // One log line per request, with the peer.
    const QString log = QString::fromLocal8Bit(mSim->process.readAllStandardError());
    const QString peer = QStringLiteral("127.0.0.1:%1").arg(c.socket.localPort());
    QVERIFY2(log.contains(peer + QStringLiteral(" get /ae/Gain")), qPrintable(log));
    // The set is logged with its payload size: the patch above is 46 bytes long.
    QVERIFY2(log.contains(peer + QStringLiteral(" set 46 bytes")), qPrintable(log));
    // A get for a missing node is answered with null but also logged as such.
    QVERIFY2(log.contains(QStringLiteral("/ae/Nope: no such node")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("stopped")));
}

// The test runs without a GUI application object, since only sockets and processes are used.
QTEST_GUILESS_MAIN(TestBoardSim)
#include "tst_boardsim.moc"
