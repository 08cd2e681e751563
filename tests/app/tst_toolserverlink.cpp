/*
 * Runs the Tonvix_v2 window against a BoardSimProcess over TCP. The tests connect through the
 * network form, send get and patch requests through the page generator's signalSendToToolServer,
 * send files, and recover from boards started with options that make them misbehave. initTestCase
 * writes one IQ file into a temporary directory that stays current for the whole class. Each test
 * starts its own board through startBoard, which writes the board's port into config/config.ini;
 * connectWindow then opens the network form, checks that it shows that port, and connects. Replies
 * arrive on signalReceiveFromToolServer and are unpacked with ToolServerPacket, and shown messages
 * are read from ScriptedDialogs.
 */
#include "BoardSimProcess.h"
#include "CJsonHelpers.h"
#include "ScriptedDialogs.h"
#include "ToolServerPacket.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"
#include "ui_NetworkConfig.h"

#include "cJSON.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTest>

namespace {

// An IQ file whose scene holds a small module and a value of about 1 MB.
QByteArray iqFile()
{
    // 150000 numbers from 100000 to 249999, each six digits, joined by commas: 150000 × 6 + 149999
    // commas + 2 brackets = 1,050,001 bytes. That is why the reply to the get of /big/values must
    // exceed 1,000,000 bytes.
    QByteArray big = "[";
    for (int i = 0; i < 150000; ++i)
        big += (i ? "," : "") + QByteArray::number(100000 + i % 900000);
    big += "]";
    // The ae values, Gain 16 and Tbl [1,2,3,4], are what the get and patch tests read back;
    // misbehavingBoards expects /ae/Tbl as [1,2,3,4].
    return R"({"main_scene":[{"name":"n","sub_scene":[{"name":"d","scene_isp21":{
              "ae":{"Gain":16,"Tbl":[1,2,3,4]},"big":{"values":)" + big + R"(}}}]}],
              "sensor_calib":{"resolution":{"width":1920}},"module_calib":{},"uapi":[{"x":1}],
              "sys_static_cfg":{"algoSwitch":{"enable":1}}})";
}

// Returns the payload of a reply frame, or whatever extractPayload left in the buffer if it
// refused the frame; callers compare the result directly.
QByteArray payloadOf(const QByteArray &frame)
{
    QByteArray payload;
    ToolServerPacket::extractPayload(frame, &payload);
    return payload;
}

} // namespace

class TestToolServerLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectGetPatchDisconnect();
    void sendFiles();
    void misbehavingBoards_data();
    void misbehavingBoards();
    void writeWhileNotConnected();

private:
    bool startBoard(const QStringList &extra = {});
    void connectWindow(Tonvix_v2 &window);

    // One directory for the whole class, made current in initTestCase; boards write received files
    // under its board/ subfolder.
    QTemporaryDir mDir;
    // startBoard replaces this, and init and cleanup reset it, so each test begins without a
    // board.
    std::unique_ptr<BoardSimProcess> mBoard;
};

void TestToolServerLink::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path());
    QDir().mkpath("config");
    QFile iq(mDir.filePath("iq.json"));
    QVERIFY(iq.open(QIODevice::WriteOnly));
    iq.write(iqFile());
    iq.close();
    // A static deadline, lowered so that a silent board is reported well within the 8-second wait
    // in misbehavingBoards.
    Tonvix_v2::replyDeadlineMs = 1500;
}

void TestToolServerLink::init()
{
    mBoard.reset();
}

void TestToolServerLink::cleanup()
{
    mBoard.reset();
    qInstallMessageHandler(nullptr);
}

bool TestToolServerLink::startBoard(const QStringList &extra)
{
    mBoard = std::make_unique<BoardSimProcess>();
    // Extra options are appended after the IQ file and the files folder, so the caller chooses a
    // misbehaviour or a chunk size.
    if (!mBoard->start(QStringList{"--iq", mDir.filePath("iq.json"), "--files", mDir.filePath("board")} + extra))
        return false;
    // The QSettings object is destroyed on return, which writes IP and port before connectWindow
    // opens the form that reads them.
    QSettings ini("config/config.ini", QSettings::IniFormat);
    ini.setValue("NetworkConfig/IP", "127.0.0.1");
    ini.setValue("NetworkConfig/PORT", QString::number(mBoard->port));
    return true;
}

void TestToolServerLink::connectWindow(Tonvix_v2 &window)
{
    window.NetworkConfig();
    // The form must show the port just written, which proves it read config.ini.
    QCOMPARE(window.networkForm->IPPortLE->text(), QString::number(mBoard->port));
    window.networkForm->networkConnectBtn->click();
    // The connection is checked right after the click; the button then offers Disconnect, and a
    // second click disconnects.
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(window.networkForm->networkConnectBtn->text(), QStringLiteral("Disconnect"));
}

void TestToolServerLink::connectGetPatchDisconnect()
{
    // The board is started with --chunk 65536; the 1 MB reply must still reach the window as one
    // frame.
    QVERIFY(startBoard({"--chunk", "65536"}));
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    connectWindow(window);
    QCOMPARE(dialogs.messageTexts(), QStringList{"Info: Connected."});

    QSignalSpy replies(window.pageGenerator, &UIGenerator::signalReceiveFromToolServer);
    const QByteArray getBig = ToolServerPacket::getRequest("/big/values");
    // The emit returns the connected slot's result: 0 when the request is sent, and 1 when there
    // is no connection, as writeWhileNotConnected shows.
    QCOMPARE(emit window.pageGenerator->signalSendToToolServer(1, getBig.constData(), uint(getBig.size())), 0);
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    const QByteArray frame = replies.first().at(0).toByteArray();
    QVERIFY2(frame.size() > 1000000, qPrintable(QString::number(frame.size())));
    CJsonHelpers::Ptr reply(cJSON_Parse(payloadOf(frame).constData()));
    QVERIFY(reply);
    // The value of the reply's first element holds the 150000 numbers from iqFile.
    QCOMPARE(cJSON_GetArraySize(cJSON_GetObjectItem(reply->child, "value")), 150000);
    QCOMPARE(replies.first().at(1).toInt(), 0); // no page read pending

    // A patch changes the board's document; a following get shows it.
    const QByteArray patch = R"([{"op":"replace","path":"/ae/Gain","value":99}])";
    // No reply to the patch is waited for; clearing the spy after it makes the next count refer to
    // the get alone.
    QCOMPARE(emit window.pageGenerator->signalSendToToolServer(0, patch.constData(), uint(patch.size())), 0);
    replies.clear();
    const QByteArray getGain = ToolServerPacket::getRequest("/ae/Gain");
    emit window.pageGenerator->signalSendToToolServer(1, getGain.constData(), uint(getGain.size()));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    QCOMPARE(payloadOf(replies.first().at(0).toByteArray()), QByteArray(R"([{"path":"/ae/Gain","value":99}])"));

    // Disconnect from the window: the board is gone and the program says so.
    dialogs.shown.clear();
    window.networkForm->networkConnectBtn->click();
    QTRY_COMPARE(window.socket->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(window.networkForm->networkConnectBtn->text(), QStringLiteral("Connect"));
    QTRY_VERIFY(dialogs.messageTexts().contains("Warning: Network disconnected."));
}

void TestToolServerLink::sendFiles()
{
    QVERIFY(startBoard());
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    connectWindow(window);
    QSignalSpy statuses(&window, &Tonvix_v2::signalProcessStatusMessage);
    // An empty file, a 10-byte one and a 5 MiB one. Their content also depends on the size, so the
    // files differ from one another.
    const QList<int> sizes{0, 10, 5 * 1024 * 1024};
    for (int size : sizes) {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 131 + size) & 0xff);
        const QString name = QStringLiteral("file_%1.bin").arg(size);
        QFile file(mDir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        // 0 means the file was sent. The board's status message comes later on
        // signalProcessStatusMessage, one per file, so the wait is for the count to reach this
        // file's index plus one.
        QCOMPARE(window.SendFileToDevice(file.fileName(), "incoming/raw"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(statuses.count(), sizes.indexOf(size) + 1, 10000);
        QCOMPARE(statuses.last().at(0).toByteArray(),
                 QByteArray("##StatusMessage##FileTransfer##Success##") + name.toUtf8() + "##");
        // The board stores the file under its files folder, joined with the target directory and
        // the file name.
        QFile written(mDir.filePath("board/incoming/raw/" + name));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == data);
    }
    // 257 characters is one past the 256-byte limit on the target directory, so the send is
    // refused with 1 and a warning.
    QCOMPARE(window.SendFileToDevice(mDir.filePath("file_10.bin"), QString(257, 'd')), 1);
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Warning: Target dir path too long. (>256)"));
    // A path that exists but can not be read as a file is reported, not skipped silently.
    QCOMPARE(window.SendFileToDevice(mDir.path(), "incoming/raw"), 1);
    QCOMPARE(dialogs.messageTexts().last(), QStringLiteral("Warning: Can not open file: %1: it is a folder.").arg(mDir.path()));
}

void TestToolServerLink::misbehavingBoards_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("message");
    // Each row starts the board with one misbehaving option and names text that must appear among
    // the shown messages. A lying length and a drop in mid-frame both end as a reply cut short; a
    // silent board runs past replyDeadlineMs.
    QTest::newRow("lying length") << "--lie-length" << "reply stopped before its end";
    QTest::newRow("wrong magic") << "--bad-magic" << "Bad reply from the board";
    QTest::newRow("disconnect mid-frame") << "--drop-mid-frame" << "reply stopped before its end";
    QTest::newRow("silent board") << "--silent" << "did not answer";
}

void TestToolServerLink::misbehavingBoards()
{
    QFETCH(QString, option);
    QFETCH(QString, message);
    QVERIFY(startBoard({option}));
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    connectWindow(window);
    dialogs.shown.clear();
    QSignalSpy replies(window.pageGenerator, &UIGenerator::signalReceiveFromToolServer);
    const QByteArray get = ToolServerPacket::getRequest("/ae/Tbl");
    emit window.pageGenerator->signalSendToToolServer(1, get.constData(), uint(get.size()));
    // The messages are joined so the text may be found in any of them; no reply from these boards
    // reaches the page generator.
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.messageTexts().join('\n').contains(message), 8000);
    QCOMPARE(replies.count(), 0);

    // The program keeps working: a board that behaves answers the next request.
    window.socket->abort();
    QVERIFY(startBoard());
    // The network form is already open, so the new port is put into its field directly.
    window.networkForm->IPPortLE->setText(QString::number(mBoard->port));
    window.networkForm->networkConnectBtn->click();
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);
    emit window.pageGenerator->signalSendToToolServer(1, get.constData(), uint(get.size()));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    QCOMPARE(payloadOf(replies.first().at(0).toByteArray()), QByteArray(R"([{"path":"/ae/Tbl","value":[1,2,3,4]}])"));
}

void TestToolServerLink::writeWhileNotConnected()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    const QByteArray get = ToolServerPacket::getRequest("/ae/Gain");
    // Sent twice to show that each attempt while unconnected returns 1 and warns again.
    QCOMPARE(emit window.pageGenerator->signalSendToToolServer(1, get.constData(), uint(get.size())), 1);
    QCOMPARE(emit window.pageGenerator->signalSendToToolServer(1, get.constData(), uint(get.size())), 1);
    QCOMPARE(dialogs.messageTexts(), (QStringList{"Warning: Network not connected.", "Warning: Network not connected."}));
    // A file send with no connection is refused the same way, with 1.
    QCOMPARE(window.SendFileToDevice(mDir.filePath("iq.json"), "x"), 1);
}

QTEST_MAIN(TestToolServerLink)
#include "tst_toolserverlink.moc"
