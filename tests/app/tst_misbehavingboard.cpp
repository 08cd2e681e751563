// The main window against a board that misbehaves: a scripted server on 127.0.0.1
// answers a READ with half frames, stray paths, bad JSON, garbage. Each case gives one
// accurate message within its deadline, the GUI thread keeps running meanwhile, and
// the link works afterwards.
#include "FileTransferPacket.h"
#include "MessageLog.h"
#include "ModelFixture.h"
#include "ScriptedDialogs.h"
#include "ToolServerPacket.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"
#include "ui_NetworkConfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kDeadlineMs = 800;   // the reply deadline the window is given here
constexpr int kWaitMs = 10000;     // every wait of the test is bounded by this

QByteArray reply(const QByteArray &path, const QByteArray &value)
{
    return ToolServerPacket::frame(1, R"([{"path":")" + path + R"(","value":)" + value + "}]");
}

// Ticks every 10 ms on the GUI thread and keeps the longest gap between two ticks.
class Watchdog : public QObject
{
public:
    Watchdog()
    {
        mTimer.setInterval(10);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            mLongest = qMax(mLongest, mClock.restart());
        });
        mClock.start();
        mTimer.start();
    }
    qint64 longestGapMs() const { return mLongest; }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLongest = 0;
};

} // namespace

class TestMisbehavingBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneAccurateMessagePerFault_data();
    void oneAccurateMessagePerFault();
    void fileStatusesGoToTheirRows();

private:
    // Asks the board for path as a page READ would, and returns the board side's socket
    // once the request has arrived there.
    QTcpSocket *requestRead(Tonvix_v2 &window, const QString &path);

    QTemporaryDir mDir;
    QTcpServer mServer;
    QPointer<QTcpSocket> mBoard;
};

void TestMisbehavingBoard::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path());
    QDir().mkpath("config");
    Tonvix_v2::replyDeadlineMs = kDeadlineMs;
    QVERIFY(mServer.listen(QHostAddress::LocalHost, 0));
    QSettings ini("config/config.ini", QSettings::IniFormat);
    ini.setValue("FirstRunConfig/FirstRun", "0");
    ini.setValue("NetworkConfig/IP", "127.0.0.1");
    ini.setValue("NetworkConfig/PORT", QString::number(mServer.serverPort()));
}

void TestMisbehavingBoard::init()
{
    delete mBoard;
}

void TestMisbehavingBoard::cleanup()
{
    delete mBoard;
    qInstallMessageHandler(nullptr);
}

QTcpSocket *TestMisbehavingBoard::requestRead(Tonvix_v2 &window, const QString &path)
{
    window.replyTarget = window.pageGenerator;
    window.pendingRead = 1;
    window.pageGenerator->expectReply(path, UIGenerator::PendingRequest::PageRead);
    const QByteArray request = ToolServerPacket::getRequest(path);
    if (emit window.pageGenerator->signalSendToToolServer(1, request.constData(), uint(request.size())) != 0)
        return nullptr;
    const QByteArray frame = ToolServerPacket::frame(1, request);
    QDeadlineTimer deadline(kWaitMs);
    while (mBoard && mBoard->bytesAvailable() < frame.size() && !deadline.hasExpired())
        QTest::qWait(5);
    if (!mBoard || mBoard->read(frame.size()) != frame)
        return nullptr;
    return mBoard;
}

void TestMisbehavingBoard::oneAccurateMessagePerFault_data()
{
    const QByteArray gain = reply("/ae/Gain", "77");
    QTest::addColumn<QList<QByteArray>>("answer"); // written one after another
    QTest::addColumn<QString>("message");          // the one message; empty: none
    QTest::addColumn<uint>("gain");                // /ae/Gain afterwards
    QTest::newRow("half a frame, then silence")
        << QList<QByteArray>{gain.left(gain.size() / 2)} << "The board's reply stopped before its end" << 16u;
    QTest::newRow("header only") << QList<QByteArray>{gain.left(ToolServerPacket::kHeaderSize)}
                                 << "The board's reply stopped before its end" << 16u;
    QTest::newRow("no answer") << QList<QByteArray>{} << "The board did not answer within 0.8 s." << 16u;
    QTest::newRow("stray path, then the right reply")
        << QList<QByteArray>{reply("/ae/Tbl", "[9,9,9,9]"), gain} << QString() << 77u;
    QTest::newRow("reply split in pieces") << QList<QByteArray>{gain.left(3), gain.mid(3, 30), gain.mid(33)} << QString()
                                           << 77u;
    QTest::newRow("unparsable reply") << QList<QByteArray>{ToolServerPacket::frame(1, "[{\"path\":\"/ae/Gain\",")}
                                      << "READ of /ae/Gain can not be used: it is not JSON" << 16u;
    QTest::newRow("too deep") << QList<QByteArray>{ToolServerPacket::frame(1, QByteArray(5000, '['))}
                              << "READ of /ae/Gain can not be used: it is not JSON" << 16u;
    QTest::newRow("value does not fit") << QList<QByteArray>{reply("/ae/Gain", "\"high\"")}
                                        << "READ of /ae/Gain can not be used: The board's value does not fit: /ae/Gain"
                                        << 16u;
    QTest::newRow("value out of range") << QList<QByteArray>{reply("/ae/Gain", "70000")}
                                        << "/ae/Gain: 70000 is outside the range of u16" << 16u;
    QTest::newRow("1 MB of garbage") << QList<QByteArray>{QByteArray(1024 * 1024, 'g')}
                                      << "Bad reply from the board: " << 16u;
    QTest::newRow("garbage, then the reply") << QList<QByteArray>{QByteArray(100000, 'g') + gain}
                                             << "Bad reply from the board: " << 77u;
}

void TestMisbehavingBoard::oneAccurateMessagePerFault()
{
    QFETCH(QList<QByteArray>, answer);
    QFETCH(QString, message);
    QFETCH(uint, gain);
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(ModelFixture::path("ui_isp21.json")));
    window.NetworkConfig();
    window.networkForm->networkConnectBtn->click();
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);
    QVERIFY(mServer.waitForNewConnection(kWaitMs));
    mBoard = mServer.nextPendingConnection();
    QVERIFY(mBoard);
    dialogs.shown.clear();

    MessageLog log;
    Watchdog watchdog;
    QTcpSocket *board = requestRead(window, QStringLiteral("/ae/Gain"));
    QVERIFY(board);
    for (const QByteArray &bytes : answer) {
        board->write(bytes);
        board->flush();
        QTest::qWait(20);
    }
    if (message.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(window.model->getElement("/ae/Gain")->uintValue(), gain, kWaitMs);
        // Nothing more comes: the request is closed, so its deadline shows nothing.
        QTest::qWait(kDeadlineMs + 200);
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.messageTexts().join('\n')));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.shown.isEmpty(), kWaitMs);
        // Past the deadline: no second message.
        QTest::qWait(kDeadlineMs + 200);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.shown.first().text.contains(message), qPrintable(dialogs.shown.first().text));
        QTRY_COMPARE_WITH_TIMEOUT(window.model->getElement("/ae/Gain")->uintValue(), gain, kWaitMs);
    }
    // The GUI thread never waited on the socket: a blocking wait would last seconds.
    QVERIFY2(watchdog.longestGapMs() < kDeadlineMs * 3 / 4, qPrintable(QString::number(watchdog.longestGapMs())));
    // The log holds lengths and excerpts, not the payloads.
    qint64 logged = 0;
    for (const QString &line : log.lines())
        logged += line.size();
    QVERIFY2(logged < 64 * 1024, qPrintable(QString::number(logged)));

    // The link works afterwards, the late rest of a dropped frame included.
    dialogs.shown.clear();
    QVERIFY(requestRead(window, QStringLiteral("/ae/Gain")));
    const QByteArray good = reply("/ae/Gain", "33");
    const bool dropped = message.contains(QLatin1String("stopped before its end"));
    board->write(dropped ? good.mid(answer.first().size()) + good : good);
    QTRY_COMPARE_WITH_TIMEOUT(window.model->getElement("/ae/Gain")->uintValue(), 33u, kWaitMs);
    QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.messageTexts().join('\n')));
}

void TestMisbehavingBoard::fileStatusesGoToTheirRows()
{
    // Three files: the board confirms the first, says nothing to the second and
    // refuses the third. Each row shows its own outcome.
    Tonvix_v2::fileStatusDeadlineMs = kDeadlineMs;
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    window.NetworkConfig();
    window.networkForm->networkConnectBtn->click();
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);
    QVERIFY(mServer.waitForNewConnection(kWaitMs));
    mBoard = mServer.nextPendingConnection();
    QVERIFY(mBoard);

    QStringList files;
    for (const char *name : {"one.bin", "two.bin", "three.bin"}) {
        files << mDir.filePath(QLatin1String(name));
        QFile f(files.last());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
    }
    dialogs.fileLists.enqueue(files);
    window.StartFileTransfer();
    QTableWidget *table = nullptr;
    QLineEdit *target = nullptr;
    QPushButton *send = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!table)
            table = w->findChild<QTableWidget *>("fileTransferTableEdit");
        if (!target)
            target = w->findChild<QLineEdit *>("targetPathLE");
        if (!send)
            send = w->findChild<QPushButton *>("sendFilesBtn");
    }
    QVERIFY(table && target && send);
    target->setText("incoming");

    // The board: a packet at a time, answered by the script.
    const QList<QByteArray> script{FileTransferPacket::statusText(true, "one.bin"), QByteArray(),
                                   FileTransferPacket::statusText(false, "disk full")};
    int packets = 0;
    QByteArray in;
    connect(mBoard, &QTcpSocket::readyRead, this, [&] {
        in += mBoard->readAll();
        quint64 size = 0;
        while (FileTransferPacket::peekPacketSize(in.constData(), in.size(), &size) && quint64(in.size()) >= size) {
            in.remove(0, int(size));
            if (packets < script.size() && !script.at(packets).isEmpty())
                mBoard->write(script.at(packets));
            ++packets;
        }
    });
    Watchdog watchdog;
    send->click(); // returns at once: the files go one by one
    QVERIFY(packets < 3);
    QTRY_COMPARE_WITH_TIMEOUT(packets, 3, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(table->item(2, 1), kWaitMs);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Success"));
    QVERIFY(table->item(1, 1));
    QVERIFY2(table->item(1, 1)->text().startsWith("No status from the board within"), qPrintable(table->item(1, 1)->text()));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("disk full"));
    QVERIFY2(watchdog.longestGapMs() < kDeadlineMs * 3 / 4, qPrintable(QString::number(watchdog.longestGapMs())));
}

QTEST_MAIN(TestMisbehavingBoard)
#include "tst_misbehavingboard.moc"
