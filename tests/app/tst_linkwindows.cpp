// The connection windows, the page buttons and the file-transfer windows of the main
// window, in process: the board is a plain TCP server of this test on 127.0.0.1, so what
// the program sends is read here byte for byte.
#include "CJsonHelpers.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "NewQWidget.h"
#include "ScriptedDialogs.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"
#include "ui_FirstRunWidget.h"
#include "ui_NetworkConfig.h"

#include "cJSON.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QTest>

#include <memory>

namespace {

const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kIq = QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json");
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");
const QString kPage = QStringLiteral("/debayer/param");
const QString kOffset = QStringLiteral("/debayer/param/debayer_offset");

// The board's end: accepts one connection and reads what arrives.
class Board
{
public:
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }
    bool accept()
    {
        if (!peer && server.waitForNewConnection(5000))
            peer = server.nextPendingConnection();
        return peer != nullptr;
    }
    // Reads until count bytes are there (or five seconds passed) and takes them.
    QByteArray take(qint64 count)
    {
        QDeadlineTimer deadline(5000);
        while (buffer.size() < count && !deadline.hasExpired()) {
            if (peer->bytesAvailable() == 0)
                peer->waitForReadyRead(100);
            buffer += peer->readAll();
        }
        const QByteArray out = buffer.left(int(count));
        buffer.remove(0, out.size());
        return out;
    }
    // One tool-server frame: 24 header bytes, the payload, 4 trailer bytes.
    QByteArray takeFrame()
    {
        QByteArray frame = take(24);
        if (frame.size() < 24)
            return frame;
        return frame + take(qFromLittleEndian<quint32>(frame.constData() + 16) + 4);
    }
    // One file packet: its size stands at offset 8.
    QByteArray takePacket()
    {
        QByteArray packet = take(16);
        if (packet.size() < 16)
            return packet;
        return packet + take(qint64(qFromLittleEndian<quint64>(packet.constData() + 8)) - 16);
    }
    // Whether count bytes have come, without blocking: for QTRY_VERIFY, which keeps the
    // program's event loop going meanwhile.
    bool hasBytes(qint64 count)
    {
        buffer += peer->readAll();
        return buffer.size() >= count;
    }
    // Writes bytes to the program.
    void send(const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->waitForBytesWritten(5000);
    }

    QTcpServer server;
    QTcpSocket *peer = nullptr;
    QByteArray buffer;
};

void appendWord(QByteArray *out, quint32 word)
{
    char bytes[4];
    qToLittleEndian(word, bytes);
    out->append(bytes, 4);
}

QByteArray frameBytes(quint32 command, const QByteArray &payload)
{
    QByteArray out;
    for (quint32 word : {0x56FFAA5Au, command, 1u, 1u, quint32(payload.size()), quint32(payload.size())})
        appendWord(&out, word);
    out += payload;
    appendWord(&out, 0);
    return out;
}

QByteArray payloadOf(const QByteArray &frame)
{
    return frame.mid(24, frame.size() - 28);
}

// The window of that title that is not among the ones there before.
QWidget *newTopLevel(const QString &title, const QWidgetList &before)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<NewQWidget *>(w) && w->windowTitle() == title && !before.contains(w))
            return w;
    return nullptr;
}

int countTopLevel(const QString &title)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<NewQWidget *>(w) && w->windowTitle() == title;
    return n;
}

QTreeWidgetItem *moduleItem(Tonvix_v2 &window, const QString &text)
{
    return window.ui.treeWidget->findItems(text, Qt::MatchExactly).value(0);
}

} // namespace

class TestLinkWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectRefused_data();
    void connectRefused();
    void connectAndDisconnect_data();
    void connectAndDisconnect();

    void readPage();
    void writePage();

    void transferWithoutFiles();
    void transferSendsAndMarksRows();
    void targetFolderLimit_data();
    void targetFolderLimit();

private:
    // A main window connected to board through the connection window.
    void connectTo(Tonvix_v2 &window, Board &board);
    // Starts a transfer of files and returns its table and target window.
    void startTransfer(Tonvix_v2 &window, ScriptedDialogs &dialogs, const QStringList &files, QTableWidget **table,
                       QWidget **target);
    QString makeFile(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> mDir;
};

void TestLinkWindows::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    QDir::setCurrent(mDir->path());
    QDir().mkpath("config");
    QSettings ini("config/config.ini", QSettings::IniFormat);
    ini.setValue("FirstRunConfig/FirstRun", "0");
}

void TestLinkWindows::cleanup()
{
    // The transfer windows live as long as their main window; close what is left.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<NewQWidget *>(w))
            w->hide();
    qInstallMessageHandler(nullptr);
    QDir::setCurrent(QDir::tempPath());
}

void TestLinkWindows::connectTo(Tonvix_v2 &window, Board &board)
{
    QVERIFY(board.listen());
    window.NetworkConfig();
    window.networkForm->IPAddrLE->setText("127.0.0.1");
    window.networkForm->IPPortLE->setText(QString::number(board.port()));
    window.networkForm->networkConnectBtn->click();
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);
    QVERIFY(board.accept());
}

// ---- Connection windows ---------------------------------------------------------

void TestLinkWindows::connectRefused_data()
{
    QTest::addColumn<bool>("networkWindow");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("messages");
    // The port of a server that was closed again: nothing listens there.
    for (bool network : {true, false}) {
        const char *window = network ? "connection window" : "platform window";
        QTest::addRow("%s, no IP address", window) << network << "board.local" << QStringList();
        QTest::addRow("%s, address out of range", window) << network << "300.1.2.3" << QStringList();
        QTest::addRow("%s, refused", window) << network << "127.0.0.1" << QStringList{"Warning: Connect timeout."};
    }
}

void TestLinkWindows::connectRefused()
{
    QFETCH(bool, networkWindow);
    QFETCH(QString, address);
    QFETCH(QStringList, messages);
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QLineEdit *ip = nullptr;
    QLineEdit *port = nullptr;
    QPushButton *button = nullptr;
    if (networkWindow) {
        window.NetworkConfig();
        ip = window.networkForm->IPAddrLE;
        port = window.networkForm->IPPortLE;
        button = window.networkForm->networkConnectBtn;
    } else {
        window.ShowFirstRunWidget();
        ip = window.firstRunForm->IPAddrLE;
        port = window.firstRunForm->IPPortLE;
        button = window.firstRunForm->connectToDeviceBtn;
    }
    QCOMPARE(button->text(), QStringLiteral("Connect"));
    ip->setText(address);
    port->setText(QString::number(closedPort));
    button->click();

    QCOMPARE(dialogs.messageTexts(), messages);
    QCOMPARE(window.socket->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(button->text(), QStringLiteral("Connect"));
    QVERIFY(button->isEnabled());
    // What was typed is kept, whether or not it led anywhere.
    QCOMPARE(window.settings->value("NetworkConfig/IP").toString(), address);
    QCOMPARE(window.settings->value("NetworkConfig/PORT").toString(), QString::number(closedPort));
}

void TestLinkWindows::connectAndDisconnect_data()
{
    QTest::addColumn<bool>("networkWindow");
    QTest::newRow("connection window") << true;
    QTest::newRow("platform window") << false;
}

void TestLinkWindows::connectAndDisconnect()
{
    QFETCH(bool, networkWindow);
    Board board;
    QVERIFY(board.listen());
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    window.ShowFirstRunWidget();
    window.NetworkConfig();
    QLineEdit *ip = networkWindow ? window.networkForm->IPAddrLE : window.firstRunForm->IPAddrLE;
    QLineEdit *port = networkWindow ? window.networkForm->IPPortLE : window.firstRunForm->IPPortLE;
    QPushButton *button = networkWindow ? window.networkForm->networkConnectBtn : window.firstRunForm->connectToDeviceBtn;
    ip->setText("127.0.0.1");
    port->setText(QString::number(board.port()));

    button->click();
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);
    QVERIFY(board.accept());
    QCOMPARE(dialogs.messageTexts(), QStringList{"Info: Connected."});
    QCOMPARE(button->text(), QStringLiteral("Disconnect"));
    // The platform window's button follows the socket in any case.
    QTRY_COMPARE(window.firstRunForm->connectToDeviceBtn->text(), QStringLiteral("Disconnect"));

    dialogs.shown.clear();
    button->click();
    QCOMPARE(window.socket->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(button->text(), QStringLiteral("Connect"));
    QTRY_COMPARE(dialogs.messageTexts(), QStringList{"Warning: Network disconnected."});
    QCOMPARE(window.firstRunForm->connectToDeviceBtn->text(), QStringLiteral("Connect"));
}

// ---- Page buttons ------------------------------------------------------------------

void TestLinkWindows::readPage()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(kUi));
    QVERIFY(window.parser->NewIQ(kIq, kScene));
    window.takeBaselines();
    Board board;
    connectTo(window, board);
    dialogs.shown.clear();
    QTreeWidgetItem *module = moduleItem(window, "Debayer");
    QVERIFY(module && module->childCount() > 0);

    // A top-level item: nothing is asked, but the next reply counts as a page read.
    window.replyTarget = nullptr;
    window.ui.treeWidget->setCurrentItem(module);
    window.ui.readPageParamButton->click();
    QCOMPARE(window.pendingRead, 1);
    QCOMPARE(window.replyTarget.data(), window.pageGenerator);

    // The page item: the first bytes the board sees are this get request, so the click
    // above sent nothing.
    window.ui.treeWidget->setCurrentItem(module->child(0));
    window.ui.readPageParamButton->click();
    QCOMPARE(window.pendingRead, 1);
    QCOMPARE(board.takeFrame(), frameBytes(1, R"([{"op":"get","path":"/debayer/param"}])"));

    // The board's answer goes into the model without a cell refresh; the page is built
    // again from the model.
    const QByteArray before = CJsonHelpers::print(window.model->findNode(kPage, window.model->rootGroup->root), false);
    CJsonHelpers::Ptr value(cJSON_Parse(before.constData()));
    cJSON_ReplaceItemInObject(value.get(), "debayer_offset", cJSON_CreateNumber(7));
    board.send(frameBytes(1, R"([{"path":"/debayer/param","value":)" + CJsonHelpers::print(value.get(), false) + "}]"));
    QTRY_COMPARE(window.model->getElement(kOffset)->uintValue(), 7u);
    QCOMPARE(window.pendingRead, 0);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestLinkWindows::writePage()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(kUi));
    QVERIFY(window.parser->NewIQ(kIq, kScene));
    window.takeBaselines();
    Board board;
    connectTo(window, board);
    dialogs.shown.clear();
    QTreeWidgetItem *module = moduleItem(window, "Debayer");
    QVERIFY(module && module->childCount() > 0);
    window.model->getElement(kOffset)->setUIntValue(5);

    // A top-level item: Write Page sends nothing (shown by the next write being the first frame).
    window.ui.treeWidget->setCurrentItem(module);
    window.ui.writePageParamButton->click();
    window.ui.treeWidget->setCurrentItem(module->child(0));
    window.ui.writePageParamButton->click();

    const QByteArray frame = board.takeFrame();
    QVERIFY(frame.size() > 28);
    const QByteArray payload = payloadOf(frame);
    QCOMPARE(frame, frameBytes(0, payload));
    CJsonHelpers::Ptr patch(cJSON_Parse(payload.constData()));
    QVERIFY2(patch && cJSON_IsArray(patch.get()) && patch->child, payload.constData());
    bool offsetSent = false;
    for (const cJSON *op = patch->child; op; op = op->next) {
        const QString path = CJsonHelpers::text(cJSON_GetObjectItem(op, "path"));
        QVERIFY2(path.startsWith(kPage + '/'), qPrintable(path));
        if (path == kOffset) {
            offsetSent = true;
            QCOMPARE(CJsonHelpers::print(cJSON_GetObjectItem(op, "value"), false), QByteArray("5"));
        }
    }
    QVERIFY(offsetSent);
    // The scene baseline took the patch.
    QCOMPARE(CJsonHelpers::print(IQModel::findNode(kOffset, window.sceneBaseline), false), QByteArray("5"));
    QVERIFY(dialogs.shown.isEmpty());
}

// ---- File transfer -------------------------------------------------------------------

QString TestLinkWindows::makeFile(const QString &name, const QByteArray &bytes)
{
    const QString file = mDir->filePath(name);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return file;
}

void TestLinkWindows::startTransfer(Tonvix_v2 &window, ScriptedDialogs &dialogs, const QStringList &files,
                                    QTableWidget **table, QWidget **target)
{
    const int count = countTopLevel("FileTransfer");
    const QWidgetList before = QApplication::topLevelWidgets();
    dialogs.fileLists.enqueue(files);
    window.StartFileTransfer();
    QCOMPARE(countTopLevel("FileTransfer"), count + 1);
    QWidget *transfer = newTopLevel("FileTransfer", before);
    *target = newTopLevel("Set Target Directory", before);
    QVERIFY(transfer && *target);
    *table = transfer->findChild<QTableWidget *>("fileTransferTableEdit");
    QVERIFY(*table);
}

void TestLinkWindows::transferWithoutFiles()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    window.StartFileTransfer();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Failed to open the file."});
    QCOMPARE(countTopLevel("FileTransfer"), 0);
    QCOMPARE(countTopLevel("Set Target Directory"), 0);
}

void TestLinkWindows::transferSendsAndMarksRows()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    Board board;
    connectTo(window, board);
    dialogs.shown.clear();
    const QByteArray ten = "0123456789";
    const QString a = makeFile("a.bin", ten);
    const QString b = makeFile("b.bin", QByteArray());
    const QString missing = mDir->filePath("missing.bin");
    QTableWidget *table = nullptr;
    QWidget *target = nullptr;
    startTransfer(window, dialogs, {a, missing, b}, &table, &target);

    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Source File Path"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Transfer Status"));
    QCOMPARE(table->item(0, 0)->text(), a);
    QCOMPARE(table->item(1, 0)->text(), missing);
    QCOMPARE(table->item(2, 0)->text(), b);
    QVERIFY(target->isVisible());

    // No target folder: asked for again, the window comes back.
    auto *edit = target->findChild<QLineEdit *>("targetPathLE");
    auto *send = target->findChild<QPushButton *>("sendFilesBtn");
    QVERIFY(edit && send);
    send->click();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Please input target path."});
    QVERIFY(target->isVisible());

    // The files go one by one, each after the board answered the one before.
    dialogs.shown.clear();
    edit->setText("incoming/raw");
    send->click();
    QVERIFY(!target->isVisible());
    const QByteArray first = board.takePacket();
    QCOMPARE(first.size(), 438);
    QCOMPARE(first.left(8), QByteArray("SendFile"));
    QCOMPARE(qFromLittleEndian<quint64>(first.constData() + 8), quint64(438));
    QCOMPARE(first.mid(28, 256), QByteArray("incoming/raw") + QByteArray(256 - 12, '\0'));
    QCOMPARE(first.mid(288, 128), QByteArray("a.bin") + QByteArray(128 - 5, '\0'));
    QCOMPARE(qFromLittleEndian<quint64>(first.constData() + 416), quint64(10));
    QCOMPARE(first.mid(424, 10), ten);
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(dialogs.shown.isEmpty());

    // The board's answer, through the socket: the row turns green and the run goes on;
    // the missing file is reported and the third one sent.
    board.send("##StatusMessage##FileTransfer##Success##a.bin##");
    QTRY_VERIFY(table->item(0, 1));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Success"));
    QCOMPARE(table->item(0, 1)->background(), QBrush(Qt::green));
    QCOMPARE(table->item(0, 1)->textAlignment(), int(Qt::AlignCenter));

    // Then the missing file is reported and b goes.
    QTRY_COMPARE(dialogs.messageTexts(), QStringList{"Warning: File " + missing + " not exist."});
    dialogs.shown.clear();
    QTRY_COMPARE(table->currentRow(), 2);
    const QByteArray second = board.takePacket();
    QCOMPARE(second.size(), 428);
    QCOMPARE(second.mid(288, 128), QByteArray("b.bin") + QByteArray(128 - 5, '\0'));
    QVERIFY(!table->item(1, 1) && !table->item(2, 1));

    // A failure goes into the row of the file being sent, on yellow.
    emit window.signalProcessStatusMessage("##StatusMessage##FileTransfer##Failed##disk full##");
    QVERIFY(table->item(2, 1));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("disk full"));
    QCOMPARE(table->item(2, 1)->background(), QBrush(Qt::yellow));
    QCOMPARE(table->item(2, 1)->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(!table->item(1, 1));

    // A later window: a success marks the rows of that file in every window.
    QTableWidget *later = nullptr;
    QWidget *laterTarget = nullptr;
    startTransfer(window, dialogs, {b, a}, &later, &laterTarget);
    delete table->takeItem(0, 1);
    emit window.signalProcessStatusMessage("##StatusMessage##FileTransfer##Success##a.bin##");
    QVERIFY(table->item(0, 1));
    QVERIFY(later->item(1, 1));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Success"));
    QCOMPARE(later->item(1, 1)->text(), QStringLiteral("Success"));
    QCOMPARE(later->item(1, 1)->background(), QBrush(Qt::green));
    QVERIFY(!later->item(0, 1));

    // A reply without its closing "##" or of another kind changes nothing.
    emit window.signalProcessStatusMessage("##StatusMessage##FileTransfer##Success##b.bin");
    emit window.signalProcessStatusMessage("##StatusMessage##Other##Success##b.bin##");
    QVERIFY(!later->item(0, 1));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("disk full"));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestLinkWindows::targetFolderLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("sent");
    QTest::newRow("256 bytes") << 256 << true;
    QTest::newRow("257 bytes") << 257 << false;
    QTest::newRow("256 bytes of two-byte characters") << 128 << true; // "é" is two bytes in UTF-8
    QTest::newRow("258 bytes of two-byte characters") << 129 << false;
}

void TestLinkWindows::targetFolderLimit()
{
    QFETCH(int, length);
    QFETCH(bool, sent);
    const bool wide = QByteArray(QTest::currentDataTag()).contains("two-byte");
    const QString folder = wide ? QString(length, QChar(0xe9)) : QString(length, 'd');
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    Board board;
    connectTo(window, board);
    dialogs.shown.clear();
    const QString file = makeFile("c.bin", "abc");
    QTableWidget *table = nullptr;
    QWidget *target = nullptr;
    startTransfer(window, dialogs, {file}, &table, &target);
    auto *edit = target->findChild<QLineEdit *>("targetPathLE");
    auto *send = target->findChild<QPushButton *>("sendFilesBtn");
    edit->setText(folder);
    send->click();
    QCOMPARE(dialogs.messageTexts(), sent ? QStringList() : QStringList{"Warning: Target dir path too long. (>256)"});

    // A short folder afterwards: its packet is the first the board sees when nothing went before.
    edit->setText("short");
    send->click();
    const QByteArray packet = board.takePacket();
    QCOMPARE(packet.size(), 431);
    QCOMPARE(packet.mid(28, 256), sent ? folder.toUtf8() : QByteArray("short") + QByteArray(251, '\0'));
    if (sent)
        QCOMPARE(board.takePacket().mid(28, 5), QByteArray("short"));
}

QTEST_MAIN(TestLinkWindows)
#include "tst_linkwindows.moc"
