// The tuning link end to end: the main window's pages, the board stand-in as its own
// process, the documents of config/.
#include "BoardSimProcess.h"
#include "CJsonHelpers.h"
#include "DataCell.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "ScriptedDialogs.h"
#include "ToolServerPacket.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"
#include "ui_NetworkConfig.h"

#include "cJSON.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSettings>
#include <QTcpSocket>
#include <QtTest>

namespace {

const QString kUi = QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json");
const QString kIq = QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json");
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");
const QString kOffset = QStringLiteral("/debayer/param/debayer_offset");

// A second client of the board, as another tool would be.
class OtherClient
{
public:
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(5000);
    }
    QByteArray get(const QString &path)
    {
        socket.write(ToolServerPacket::frame(ToolServerPacket::kCommandGet, ToolServerPacket::getRequest(path)));
        QByteArray bytes;
        QDeadlineTimer deadline(5000);
        ToolServerPacket::Header header;
        while (!deadline.hasExpired()) {
            socket.waitForReadyRead(100);
            bytes += socket.readAll();
            if (ToolServerPacket::readHeader(bytes, &header) && bytes.size() >= header.frameLength())
                break;
        }
        QByteArray payload;
        ToolServerPacket::extractPayload(bytes, &payload);
        return payload;
    }
    void set(const QByteArray &patch)
    {
        socket.write(ToolServerPacket::frame(ToolServerPacket::kCommandSet, patch));
        socket.waitForBytesWritten(5000);
    }
    QTcpSocket socket;
};

QByteArray valueOn(OtherClient &client, const QString &path)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(client.get(path).constData()));
    return doc && doc->child ? CJsonHelpers::print(cJSON_GetObjectItem(doc->child, "value"), false) : QByteArray();
}

QWidget *stripOf(FlowLayout *page, const QString &tag)
{
    for (int i = 0; i < page->count(); ++i) {
        QWidget *box = page->itemAt(i)->widget();
        if (!box)
            continue;
        for (QWidget *strip : box->findChildren<QWidget *>())
            if (strip->property("rowTag").toString() == tag && strip->isVisibleTo(box))
                return strip;
    }
    return nullptr;
}

void enterValue(QDoubleSpinBox *spin, const QString &text)
{
    spin->setFocus();
    spin->findChild<QLineEdit *>()->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
}

int setsLogged(QProcess &board)
{
    static QByteArray log;
    log += board.readAllStandardError();
    return log.count(" set ");
}

} // namespace

class TestExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editReadWrite();

private:
    QTemporaryDir mDir;
};

void TestExchange::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path());
}

void TestExchange::editReadWrite()
{
    BoardSimProcess board;
    QVERIFY(board.start({"--iq", kIq, "--files", mDir.filePath("board")}));
    QDir().mkpath("config");
    {
        QSettings ini("config/config.ini", QSettings::IniFormat);
        ini.setValue("NetworkConfig/IP", "127.0.0.1");
        ini.setValue("NetworkConfig/PORT", QString::number(board.port));
    }
    OtherClient other;
    QVERIFY(other.connectTo(board.port));

    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    window.resize(1200, 900);
    window.show();
    QVERIFY(window.loadUIDescription(kUi));
    QVERIFY(window.parser->NewIQ(kIq, kScene));
    window.takeBaselines();
    window.NetworkConfig();
    window.networkForm->networkConnectBtn->click();
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);

    // The page of /debayer/param, through the module tree.
    QTreeWidgetItem *module = window.ui.treeWidget->findItems("Debayer", Qt::MatchExactly).value(0);
    QVERIFY(module);
    QTreeWidgetItem *page = module->child(0);
    window.ui.treeWidget->setCurrentItem(page);
    emit window.ui.treeWidget->itemClicked(page, 0);
    QTRY_VERIFY_WITH_TIMEOUT(stripOf(window.pageLayout, kOffset), 10000);
    auto *spin = stripOf(window.pageLayout, kOffset)->findChild<QDoubleSpinBox *>("doubleSpinBox");
    QVERIFY(spin);
    QCOMPARE(spin->value(), 1.0);

    // Auto Write on: one edit, one replace on the wire, the board holds the value.
    enterValue(spin, "20");
    QTRY_COMPARE_WITH_TIMEOUT(valueOn(other, kOffset), QByteArray("20"), 5000);
    QTRY_COMPARE(setsLogged(board.process), 1);
    QFile dump("AutoWrite.json");
    QVERIFY(dump.open(QIODevice::ReadOnly));
    CJsonHelpers::Ptr patch(cJSON_Parse(dump.readAll().constData()));
    QCOMPARE(CJsonHelpers::print(patch.get(), false),
             QByteArray(R"([{"op":"replace","path":"/debayer/param/debayer_offset","value":20}])"));

    // Auto Write off: the model takes the edit, nothing is sent, the baseline stays.
    window.ui.autoWriteCheckbox->setChecked(false);
    QTest::qWait(UIGenerator::kGateMs + 100);
    enterValue(spin, "21");
    QCOMPARE(window.model->getElement(kOffset)->uintValue(), 21u);
    QTest::qWait(200);
    QCOMPARE(valueOn(other, kOffset), QByteArray("20"));
    QCOMPARE(CJsonHelpers::print(IQModel::findNode(kOffset, window.sceneBaseline), false), QByteArray("20"));

    // Not connected: the edit is refused on the wire and stays pending until a write gets through.
    window.ui.autoWriteCheckbox->setChecked(true);
    window.socket->abort();
    dialogs.shown.clear();
    QTest::qWait(UIGenerator::kGateMs + 100);
    enterValue(spin, "22");
    QTRY_VERIFY(dialogs.messageTexts().contains("Warning: Network not connected."));
    QCOMPARE(CJsonHelpers::print(IQModel::findNode(kOffset, window.sceneBaseline), false), QByteArray("20"));
    window.networkForm->networkConnectBtn->click();
    QCOMPARE(window.socket->state(), QAbstractSocket::ConnectedState);
    QTest::qWait(UIGenerator::kGateMs + 100);
    enterValue(spin, "22");
    QTRY_COMPARE_WITH_TIMEOUT(valueOn(other, kOffset), QByteArray("22"), 5000);

    // Another client changes the board; READ on the cell shows the board's value.
    other.set(R"([{"op":"replace","path":"/debayer/param/debayer_offset","value":9}])");
    QTRY_COMPARE(valueOn(other, kOffset), QByteArray("9"));
    QWidget *paramBox = window.pageLayout->itemAt(0)->widget();
    QVERIFY(paramBox);
    auto *readButton = paramBox->findChild<QPushButton *>("pushButton_1");
    QVERIFY(readButton);
    readButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.model->getElement(kOffset)->uintValue(), 9u, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(stripOf(window.pageLayout, kOffset) &&
                                 stripOf(window.pageLayout, kOffset)->findChild<QDoubleSpinBox *>("doubleSpinBox")->value() == 9.0,
                             5000);
    // The board's value is now the baseline: setting it back to what it was is still sent.
    QCOMPARE(CJsonHelpers::print(IQModel::findNode(kOffset, window.sceneBaseline), false), QByteArray("9"));

    // Read Page: the page is rebuilt from the board's values.
    other.set(R"([{"op":"replace","path":"/debayer/param/debayer_offset","value":7}])");
    QTRY_COMPARE(valueOn(other, kOffset), QByteArray("7"));
    window.ui.treeWidget->setCurrentItem(page);
    window.ui.readPageParamButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.model->getElement(kOffset)->uintValue(), 7u, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(stripOf(window.pageLayout, kOffset) &&
                                 stripOf(window.pageLayout, kOffset)->findChild<QDoubleSpinBox *>("doubleSpinBox")->value() == 7.0,
                             5000);

    // Write Module sends the module's force-replace patch.
    const int before = setsLogged(board.process);
    window.ui.treeWidget->setCurrentItem(module);
    window.model->getElement(kOffset)->setUIntValue(5);
    window.ui.writeModuleParamButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(valueOn(other, kOffset), QByteArray("5"), 5000);
    QTRY_COMPARE(setsLogged(board.process), before + 1);
    QFile forced("WriteForceReplace.json");
    QVERIFY(forced.open(QIODevice::ReadOnly));
    QVERIFY(forced.readAll().contains("\"/debayer/param/debayer_offset\""));
    qInstallMessageHandler(nullptr);
}

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
