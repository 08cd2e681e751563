// What a cell's READ and WRITE put on the wire, which baseline takes a written patch,
// and how the board's replies reach the model and the page. The frames are checked
// byte for byte against frames built here by hand, not by the code under test.
#include "CJsonHelpers.h"
#include "DataCell.h"
#include "FixtureHost.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonPointer.h"
#include "MessageLog.h"
#include "UIGenerator.h"

#include "cJSON.h"

#include <QGroupBox>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QTest>

namespace {

// TONVIX_FIXTURES is set at build time; the model fixtures lie in its model subfolder.
QString fixture(const QString &name)
{
    return QStringLiteral(TONVIX_FIXTURES "/model/") + name;
}

// The scene the Host loads. The paths the tests use, such as /ae/Setting, are relative to it,
// while system paths are looked up in the whole document.
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");
// Where the scene's parameters stand in the whole document.
const QString kSceneInDocument = kScene + QStringLiteral("/scene_isp21");

// Words go on the wire little-endian, whatever the host's byte order.
void appendWord(QByteArray *out, quint32 word)
{
    char bytes[4];
    qToLittleEndian(word, bytes);
    out->append(bytes, 4);
}

// magic, command, 1, 1, n, n, the payload, four zero bytes.
QByteArray frameBytes(quint32 command, const QByteArray &payload)
{
    // The header is six words (24 bytes) and a zero word closes the frame, so a frame is its
    // payload plus 28 bytes: a 40-byte payload gives 68.
    QByteArray out;
    appendWord(&out, 0x56FFAA5Au);
    appendWord(&out, command);
    appendWord(&out, 1);
    appendWord(&out, 1);
    appendWord(&out, quint32(payload.size()));
    appendWord(&out, quint32(payload.size()));
    out += payload;
    appendWord(&out, 0);
    return out;
}

// The main window with a page that holds one cell.
class Host : public FixtureHost
{
    Q_OBJECT

public:
    // The page's FlowLayout is handed to the generator, so the cells it builds land on this page,
    // where pageWidget finds them.
    Host()
        : FixtureHost(fixture("ui_isp21.json"), fixture("iq_isp21.json"), kScene)
    {
        page = new QWidget(this);
        pageLayout = new FlowLayout(page);
        generator->pageLayout = pageLayout;
    }
    // The derived destructor runs first, so the page and its cells are gone before FixtureHost's
    // own teardown begins.
    ~Host() override { delete page; }

    // Returns null past the layout's last item, so a test can ask for a cell that is not there.
    QWidget *pageWidget(int i) const
    {
        QLayoutItem *item = pageLayout->itemAt(i);
        return item ? item->widget() : nullptr;
    }

    // Sets an element from a number: bools, signed and unsigned members; every value of
    // an unsigned array.
    void set(const QString &path, int value)
    {
        // A failed QVERIFY2 here only returns from set; the test is marked failed, but the
        // caller's next line still runs.
        IQElement *e = element(path);
        QVERIFY2(e, qPrintable(path));
        if (e->attr.isArray()) {
            // An array keeps its length, and every one of its entries takes value.
            e->setUIntArray(std::vector<unsigned>(e->uintArray().size(), unsigned(value)));
            return;
        }
        switch (e->kind()) {
        case IQElement::Kind::Bool:
            e->setBoolValue(value != 0);
            break;
        case IQElement::Kind::Signed:
            e->setIntValue(value);
            break;
        // Unsigned members, and every kind not named above, take the value cast to unsigned.
        default:
            e->setUIntValue(unsigned(value));
            break;
        }
    }

    QWidget *page = nullptr;
    FlowLayout *pageLayout = nullptr;
};

// A connected pair of sockets on 127.0.0.1: the program's end and the board's end.
struct SocketPair
{
    // Port 0 lets the system choose a free port; serverPort reports the one it chose.
    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client.waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        // The board's end is the socket the server accepted; Qt makes it a child of the server.
        board = server.nextPendingConnection();
        return board != nullptr;
    }
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket *board = nullptr;
};

} // namespace

class TestCellExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void writeCell_data();
    void writeCell();
    void writeThatDoesNotApplySendsNothing_data();
    void writeThatDoesNotApplySendsNothing();
    void readRequestOnTheWire_data();
    void readRequestOnTheWire();
    void reply_data();
    void reply();
    void replyWithWrongMagic_data();
    void replyWithWrongMagic();
    void refreshOnlyRebuildsTheCell();

private:
    QTemporaryDir mDir;
};

void TestCellExchange::initTestCase()
{
    // The temporary folder lives as long as the test object, so it stays the working folder for
    // every test function.
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path()); // the patch builders leave their dumps here
}

// ---- WRITE --------------------------------------------------------------------

void TestCellExchange::writeCell_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("cellName");
    // True sends the write through slotWriteCellDataOneCombo instead of slotWriteCellData.
    QTest::addColumn<bool>("oneCombo");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("system"); // the document baseline takes the patch

    // The payload is compared as exact bytes, so the order of the ops and their spelling are part
    // of what is checked.
    QTest::newRow("scene path")
        << "/ae/Setting" << "Setting" << false << "/ae/Setting/Inner/g" << 5
        << QByteArray(R"([{"op":"add","path":"/ae/Setting/Curve","value":[9,8,7]},)"
                      R"({"op":"replace","path":"/ae/Setting/Inner/g","value":5}])")
        << false;
    // With one selector, the patch adds each member of the group whole, Curve_len and Hidden
    // included, where the other path replaces only the changed leaf.
    QTest::newRow("scene path, one selector")
        << "/ae/Setting" << "Setting" << true << "/ae/Setting/Inner/g" << 5
        << QByteArray(R"([{"op":"add","path":"/ae/Setting/Curve","value":[9,8,7]},)"
                      R"({"op":"add","path":"/ae/Setting/Curve_len","value":3},)"
                      R"({"op":"add","path":"/ae/Setting/Hidden","value":1},)"
                      R"({"op":"add","path":"/ae/Setting/Inner","value":{"g":5}}])")
        << false;
    // The page's own leaf cell writes the group's leaves only.
    QTest::newRow("Param cell")
        << "/ae/Setting" << "Param" << false << "/ae/Setting/Curve" << 2
        << QByteArray(R"([{"op":"add","path":"/ae/Setting/Curve","value":[2,2,2]}])") << false;
    // Only the width is edited, yet the expected patch replaces the height (1944) as well.
    QTest::newRow("system path /sensor_calib")
        << "/sensor_calib/resolution" << "Resolution" << false << "/sensor_calib/resolution/width" << 640
        << QByteArray(R"([{"op":"replace","path":"/sensor_calib/resolution/height","value":1944},)"
                      R"({"op":"replace","path":"/sensor_calib/resolution/width","value":640}])")
        << true;
    QTest::newRow("system path /uapi/0")
        << "/uapi/0/ae_uapi" << "AE uapi" << false << "/uapi/0/ae_uapi/manual" << 1
        << QByteArray(R"([{"op":"replace","path":"/uapi/0/ae_uapi/manual","value":1}])") << true;
    QTest::newRow("system path /sys_static_cfg, one selector")
        << "/sys_static_cfg/algoSwitch" << "Algo switch" << true << "/sys_static_cfg/algoSwitch/enable" << 0
        << QByteArray(R"([{"op":"add","path":"/sys_static_cfg/algoSwitch/enable","value":0}])") << true;
}

void TestCellExchange::writeCell()
{
    QFETCH(QString, tag);
    QFETCH(QString, cellName);
    QFETCH(bool, oneCombo);
    QFETCH(QString, edited);
    QFETCH(int, value);
    QFETCH(QByteArray, payload);
    QFETCH(bool, system);

    Host host;
    QVERIFY(host.loaded);
    host.set(edited, value);
    const QByteArray sceneBefore = host.scene("");
    // Both baselines are taken so the test can show that the write left the other one unchanged.
    const QByteArray documentBefore = host.document("");
    // The edited node's text as the model holds it: from the whole document for a system path,
    // otherwise from the scene's root. The baseline must equal it after the write.
    const QByteArray now = CJsonHelpers::print(IQModel::findNode(edited, system ? host.model->document
                                                                                 : host.model->rootGroup->root),
                                               false);

    // The cell's name decides which write the generator makes; "Param" writes the group's leaves
    // only.
    host.generator->currentCellName = cellName;
    const int result = oneCombo ? host.generator->slotWriteCellDataOneCombo(tag) : host.generator->slotWriteCellData(tag);
    QCOMPARE(result, 0);
    QCOMPARE(host.frames.size(), 1);
    // Command 0 is a write. Exactly one frame is expected.
    QCOMPARE(host.frames.at(0), frameBytes(0, payload));
    // The tag is kept so the board's reply can be matched to this request.
    QCOMPARE(host.generator->pendingWidgetTag, tag);

    // The baseline of the path took the patch; the other one did not move.
    if (system) {
        QCOMPARE(host.document(edited), now);
        QCOMPARE(host.scene(""), sceneBefore);
    } else {
        QCOMPARE(host.scene(edited), now);
        QCOMPARE(host.document(""), documentBefore);
    }
}

void TestCellExchange::writeThatDoesNotApplySendsNothing_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("oneCombo");
    QTest::addColumn<QString>("removed"); // taken out of the baseline, so the patch can not apply
    QTest::addColumn<bool>("system");
    QTest::newRow("scene path") << "/ae/Setting" << false << "/ae/Setting" << false;
    QTest::newRow("scene path, one selector") << "/ae/Setting" << true << "/ae/Setting" << false;
    QTest::newRow("system path") << "/sensor_calib/resolution" << false << "/sensor_calib/resolution" << true;
}

void TestCellExchange::writeThatDoesNotApplySendsNothing()
{
    QFETCH(QString, tag);
    QFETCH(bool, oneCombo);
    QFETCH(QString, removed);
    QFETCH(bool, system);

    Host host;
    QVERIFY(host.loaded);
    host.set("/ae/Setting/Inner/g", 3);
    // The baseline is chosen the same way writeCell chooses one, by the system column.
    cJSON *baseline = system ? host.documentBaseline : host.sceneBaseline;
    // The parent's path is everything before the last '/': "/ae/Setting" gives "/ae", and
    // "/sensor_calib/resolution" gives "/sensor_calib".
    cJSON *parent = IQModel::findNode(removed.left(removed.lastIndexOf('/')), baseline);
    cJSON *gone = IQModel::findNode(removed, baseline);
    QVERIFY(parent && gone);
    // Detaching before deleting leaves the baseline without the node, so the patch built against
    // it cannot apply.
    cJSON_Delete(cJSON_DetachItemViaPointer(parent, gone));
    const QByteArray sceneBefore = host.scene("");
    const QByteArray documentBefore = host.document("");

    // Made before the call, so that it holds the lines the call writes.
    MessageLog log;
    host.generator->currentCellName = QStringLiteral("Cell");
    const int result = oneCombo ? host.generator->slotWriteCellDataOneCombo(tag) : host.generator->slotWriteCellData(tag);
    // A patch that cannot apply returns 1, sends no frame and moves neither baseline.
    QCOMPARE(result, 1);
    QVERIFY(host.frames.isEmpty());
    // The list must hold a line that is exactly the tag; the check below only needs the text to
    // occur somewhere.
    QVERIFY(log.lines().contains(tag));
    QVERIFY(log.contains(QStringLiteral("Apply patch failed, code=")));
    QCOMPARE(host.scene(""), sceneBefore);
    QCOMPARE(host.document(""), documentBefore);
}

// ---- READ and replies -----------------------------------------------------------

void TestCellExchange::readRequestOnTheWire_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("cell") << "/ae/Setting" << QByteArray(R"([{"op":"get","path":"/ae/Setting"}])");
    // 16 plain characters: a payload of 40 bytes in a frame of 68.
    QTest::newRow("16 characters") << "/abcdefghijklmno" << QByteArray(R"([{"op":"get","path":"/abcdefghijklmno"}])");
    // The quote in the tag must come out JSON-escaped as \" in the payload.
    QTest::newRow("escaped") << "/a\"b" << QByteArray(R"([{"op":"get","path":"/a\"b"}])");
}

void TestCellExchange::readRequestOnTheWire()
{
    QFETCH(QString, tag);
    QFETCH(QByteArray, payload);
    Host host;
    // A read returns 0, sends command 1, and records both the tag and the cell type it was asked
    // for.
    QCOMPARE(host.generator->slotReadCellData(tag, QStringLiteral("CellOneCombo")), 0);
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.frames.at(0), frameBytes(1, payload));
    // The 40 bytes are 21 before the path, the 16 characters, and 3 after it; adding the 24-byte
    // header and the 4-byte trailer gives 68.
    if (tag.size() == 16) {
        QCOMPARE(payload.size(), 40);
        QCOMPARE(host.frames.at(0).size(), 68);
    }
    QCOMPARE(host.generator->pendingWidgetTag, tag);
    QCOMPARE(host.generator->pendingCellType, QStringLiteral("CellOneCombo"));
}

void TestCellExchange::reply_data()
{
    QTest::addColumn<QString>("tag");       // the cell that was read
    QTest::addColumn<QString>("cellName");
    QTest::addColumn<QByteArray>("reply");
    // Modes 0 and 2 are used; mode 2 pairs with a pending read kind of 1 (see reply()).
    QTest::addColumn<int>("onlyUpdateUI");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("probe");     // a node of the model's scene
    QTest::addColumn<QByteArray>("value");  // its value afterwards
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<QString>("message");   // a diagnostic line that must be written

    const QByteArray setting = R"([{"path":"/ae/Setting","value":{"Curve":[4,5,6],"Inner":{"g":-7}}}])";
    // The model's g becomes -7 and the cell is rebuilt.
    QTest::newRow("matching reply") << "/ae/Setting" << "Setting" << setting << 0 << 0 << "/ae/Setting/Inner/g"
                                    << QByteArray("-7") << true << "getJsonParam success.";
    // After a page read the model takes the value, but the cell is not rebuilt.
    QTest::newRow("after a page read") << "/ae/Setting" << "Setting" << setting << 2 << 0 << "/ae/Setting/Inner/g"
                                       << QByteArray("-7") << false << "getJsonParam success.";
    // A reply for a path other than the one requested is refused, and /ae/Gain keeps the value it
    // had before.
    QTest::newRow("reply for another path")
        << "/ae/Setting" << "Setting" << QByteArray(R"([{"path":"/ae/Gain","value":7}])") << 0
        << UIGenerator::kReplyNotForRequest << "/ae/Gain"
        << QByteArray("32") << false << "does not answer the open request";
    // Only the requested path itself answers the request: a reply for a node below it is refused
    // too.
    QTest::newRow("reply for a member of the path")
        << "/ae/Setting" << "Setting" << QByteArray(R"([{"path":"/ae/Setting/Inner/g","value":9}])") << 0
        << UIGenerator::kReplyNotForRequest
        << "/ae/Setting/Inner/g" << QByteArray("4") << false << "does not answer the open request";
    QTest::newRow("Param cell")
        << "/ae/Setting" << "Param" << QByteArray(R"([{"path":"/ae/Setting","value":{"Curve":[4,5,6]}}])") << 0 << 0
        << "/ae/Setting/Curve" << QByteArray("[4,5,6]") << true << "getJsonParam success.";
    // A string where g holds a number fails with 1, and g keeps its earlier value.
    QTest::newRow("value that does not fit")
        << "/ae/Setting" << "Setting" << QByteArray(R"([{"path":"/ae/Setting","value":{"Inner":{"g":"x"}}}])") << 0
        << 1 << "/ae/Setting/Inner/g" << QByteArray("4") << false << "getJsonParam failed.";
    // The Param cell's failure is logged under its own message, and the curve keeps [9,8,7].
    QTest::newRow("Param value that does not fit")
        << "/ae/Setting" << "Param" << QByteArray(R"([{"path":"/ae/Setting","value":{"Curve":"x"}}])") << 0 << 1
        << "/ae/Setting/Curve" << QByteArray("[9,8,7]") << false << "getJsonParamForNoGroupParam failed.";
}

void TestCellExchange::reply()
{
    QFETCH(QString, tag);
    QFETCH(QString, cellName);
    QFETCH(QByteArray, reply);
    QFETCH(int, onlyUpdateUI);
    QFETCH(int, result);
    QFETCH(QString, probe);
    QFETCH(QByteArray, value);
    QFETCH(bool, refresh);
    QFETCH(QString, message);

    Host host;
    QVERIFY(host.loaded);
    new DataCell(host.generator, tag, cellName, -1, 0);
    // Held in a QPointer so the comparison below still works if a refresh deletes the old box.
    QPointer<QWidget> box = host.pageWidget(0);
    QVERIFY(box);
    host.generator->currentCellName = cellName;
    host.generator->currentCellIndex = 0;
    host.setReplyTargetGenerator(host.generator);
    // Mode 2 goes with pending read kind 1; every other mode goes with kind 0.
    host.setPendingReadKind(onlyUpdateUI == 2 ? 1 : 0);
    QCOMPARE(host.generator->slotReadCellData(tag, QStringLiteral("Cell")), 0);

    MessageLog log;
    // The reply goes through the generator's signal, the path a socket reply takes. The int is the
    // return of the slot that the signal calls.
    const int got = emit host.generator->signalReceiveFromToolServer(frameBytes(1, reply), onlyUpdateUI, QString(),
                                                                     QString());
    QCOMPARE(got, result);
    // The pending read is cleared whatever the outcome, refused replies included.
    QCOMPARE(host.pendingRead, 0);
    QCOMPARE(host.modelScene(probe), value);
    QVERIFY2(log.contains(message), qPrintable(log.lines().join('\n')));

    // A refresh runs as a task of the generator and puts a new cell where the old one stood.
    QTRY_COMPARE(host.generator->runningTasks(), 0);
    // Compares pointers: after a refresh the first widget on the page is a new one.
    QCOMPARE(host.pageWidget(0) != box.data(), refresh);
    if (refresh)
        return;

    // No refresh: a good exchange afterwards does rebuild the cell, so the check above
    // did see what a refresh does.
    QCOMPARE(host.generator->slotReadCellData(tag, QStringLiteral("Cell")), 0);
    // The good reply has to fit the cell's kind: Param takes the curve alone.
    const QByteArray good = cellName == QLatin1String("Param")
                                ? QByteArray(R"([{"path":"/ae/Setting","value":{"Curve":[1,1,1]}}])")
                                : QByteArray(R"([{"path":"/ae/Setting","value":{"Curve":[1,1,1],"Inner":{"g":1}}}])");
    QCOMPARE(host.generator->slotReceiveFromToolServer(frameBytes(1, good), 0, QString(), QString()), 0);
    QTRY_VERIFY(host.pageWidget(0) != box.data());
    // The later good reply did reach the model, so its rebuild seen above came from this exchange.
    QCOMPARE(host.modelScene("/ae/Setting/Curve"), QByteArray("[1,1,1]"));
}

void TestCellExchange::replyWithWrongMagic_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("onlyUpdateUI");
    // Eight rows: each of the magic's four bytes spoiled, in modes 0 and 2.
    for (int mode : {0, 2})
        for (int byte = 0; byte < 4; ++byte)
            QTest::addRow("byte %d, mode %d", byte, mode) << byte << mode;
}

void TestCellExchange::replyWithWrongMagic()
{
    QFETCH(int, byte);
    QFETCH(int, onlyUpdateUI);
    Host host;
    QVERIFY(host.loaded);
    SocketPair link;
    QVERIFY(link.open());
    // The generator reads from this socket; it is pointed at the program's end of the pair.
    host.socket = &link.client;
    // Bytes that follow the bad frame on the socket.
    link.board->write(QByteArray(100, 'j'));
    QVERIFY(link.board->waitForBytesWritten(5000));
    while (link.client.bytesAvailable() < 100)
        QVERIFY(link.client.waitForReadyRead(5000));

    new DataCell(host.generator, "/ae/Setting", "Setting", -1, 0);
    QPointer<QWidget> box = host.pageWidget(0);
    host.generator->currentCellName = QStringLiteral("Setting");
    host.generator->currentCellIndex = 0;
    QCOMPARE(host.generator->slotReadCellData("/ae/Setting", QStringLiteral("Cell")), 0);
    const QByteArray documentBefore = host.modelDocument("");

    QByteArray frame = frameBytes(1, R"([{"path":"/ae/Setting","value":{"Curve":[4,5,6],"Inner":{"g":-7}}}])");
    // XOR with 0x01 flips the lowest bit of one magic byte; the word is little-endian, so byte 0
    // turns 0x5A into 0x5B.
    frame[byte] = char(frame[byte] ^ 0x01);
    MessageLog log;
    QCOMPARE(host.generator->slotReceiveFromToolServer(frame, onlyUpdateUI, QString(), QString()), 1);
    QVERIFY(log.lines().contains(QStringLiteral("INET receive : packet magic check failed. return\n")));
    // After a bad magic, everything waiting on the socket is read and dropped, all 100 bytes.
    QCOMPARE(link.client.bytesAvailable(), qint64(0)); // read and thrown away
    QCOMPARE(host.modelDocument(""), documentBefore);
    QTRY_COMPARE(host.generator->runningTasks(), 0);
    // No refresh ran: the same widget still stands on the page.
    QCOMPARE(host.pageWidget(0), box.data());
    // link was declared after host and is destroyed first, so the pointer is cleared before the
    // socket it names goes away.
    host.socket = nullptr;
}

void TestCellExchange::refreshOnlyRebuildsTheCell()
{
    Host host;
    QVERIFY(host.loaded);
    new DataCell(host.generator, "/ae/Setting", "Setting", -1, 0);
    QPointer<QWidget> box = host.pageWidget(0);
    host.generator->currentCellName = QStringLiteral("Setting");
    host.generator->currentCellIndex = 0;
    // A pending read of kind 2 is set up, and mode 1 must clear it.
    host.setPendingReadKind(2);
    const QByteArray before = host.modelDocument("");
    // Mode 1 looks at no data: the tag and kind come with the call.
    QCOMPARE(host.generator->slotReceiveFromToolServer(QByteArray("no frame"), 1, "/ae/Setting", "Cell"), 0);
    QCOMPARE(host.pendingRead, 0);
    QCOMPARE(host.generator->pendingWidgetTag, QStringLiteral("/ae/Setting"));
    QCOMPARE(host.generator->pendingCellType, QStringLiteral("Cell"));
    // The cell is rebuilt as a task, hence the wait; the model's document stays unchanged and no
    // frame is sent.
    QTRY_VERIFY(host.pageWidget(0) && host.pageWidget(0) != box.data());
    QCOMPARE(host.modelDocument(""), before);
    QVERIFY(host.frames.isEmpty());
}

QTEST_MAIN(TestCellExchange)
#include "tst_cellexchange.moc"
