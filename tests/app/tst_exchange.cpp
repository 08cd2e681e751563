// The tuning link end to end: the main window's pages, the board stand-in as its own
// process, the documents of config/.
#include "BoardSimProcess.h"
#include "CJsonHelpers.h"
#include "DataCell.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "PatchTools.h"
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
#include <QTest>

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

} // namespace

class TestExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void autoWriteSendsOneReplace();
    void autoWriteOffSendsNothing();
    void editWhileNotConnectedStaysPending();
    void readShowsTheBoardValue();
    void readPageRebuildsThePage();
    void writeModuleSendsTheModule();

private:
    QDoubleSpinBox *offsetSpin() const
    {
        QWidget *strip = stripOf(mWindow->pageLayout, kOffset);
        return strip ? strip->findChild<QDoubleSpinBox *>("doubleSpinBox") : nullptr;
    }
    bool offsetShows(double value) const { return offsetSpin() && offsetSpin()->value() == value; }
    // The number of patches the board has applied so far.
    int setsLogged()
    {
        mBoardLog += mBoard->process.readAllStandardError();
        return mBoardLog.count(" set ");
    }
    QByteArray baselineOffset() const
    {
        return CJsonHelpers::print(IQModel::findNode(kOffset, mWindow->sceneBaseline), false);
    }
    // READ on the page's first cell, which shows the offset; returns once its reply is in the model.
    void readCell(unsigned expected)
    {
        QWidget *paramBox = mWindow->pageLayout->itemAt(0)->widget();
        QVERIFY(paramBox);
        auto *readButton = paramBox->findChild<QPushButton *>("pushButton_1");
        QVERIFY(readButton);
        readButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(mWindow->model->getElement(kOffset)->uintValue(), expected, 5000);
    }

    QTemporaryDir mDir;
    std::unique_ptr<BoardSimProcess> mBoard;
    QByteArray mBoardLog;
    std::unique_ptr<OtherClient> mOther;
    std::unique_ptr<ScriptedDialogs> mDialogs;
    std::unique_ptr<Tonvix_v2> mWindow;
    QTreeWidgetItem *mModule = nullptr;
    QTreeWidgetItem *mPage = nullptr;
};

void TestExchange::initTestCase()
{
    QVERIFY(mDir.isValid());
    QDir::setCurrent(mDir.path());
    QDir().mkpath("config");
}

// The board holds the IQ file; the main window has it loaded, is connected, and shows the
// page of /debayer/param with "Auto Write" on.
void TestExchange::init()
{
    mBoard = std::make_unique<BoardSimProcess>();
    mBoardLog.clear();
    QVERIFY(mBoard->start({"--iq", kIq, "--files", mDir.filePath("board")}));
    {
        QSettings ini("config/config.ini", QSettings::IniFormat);
        ini.setValue("NetworkConfig/IP", "127.0.0.1");
        ini.setValue("NetworkConfig/PORT", QString::number(mBoard->port));
    }
    mOther = std::make_unique<OtherClient>();
    QVERIFY(mOther->connectTo(mBoard->port));

    mDialogs = std::make_unique<ScriptedDialogs>();
    mWindow = std::make_unique<Tonvix_v2>();
    mWindow->resize(1200, 900);
    mWindow->show();
    QVERIFY(mWindow->loadUIDescription(kUi));
    QVERIFY(mWindow->parser->NewIQ(kIq, kScene));
    mWindow->takeBaselines();
    mWindow->NetworkConfig();
    mWindow->networkForm->networkConnectBtn->click();
    QCOMPARE(mWindow->socket->state(), QAbstractSocket::ConnectedState);
    QVERIFY(mWindow->ui.autoWriteCheckbox->isChecked());

    mModule = mWindow->ui.treeWidget->findItems("Debayer", Qt::MatchExactly).value(0);
    QVERIFY(mModule);
    mPage = mModule->child(0);
    QVERIFY(mPage);
    mWindow->ui.treeWidget->setCurrentItem(mPage);
    emit mWindow->ui.treeWidget->itemClicked(mPage, 0);
    QTRY_VERIFY_WITH_TIMEOUT(offsetSpin(), 10000);
    QCOMPARE(offsetSpin()->value(), 1.0);
    mDialogs->shown.clear();
}

void TestExchange::cleanup()
{
    mWindow.reset();
    mDialogs.reset();
    mOther.reset();
    mBoard.reset();
    qInstallMessageHandler(nullptr);
}

void TestExchange::autoWriteSendsOneReplace()
{
    // One edit, one replace on the wire, the board holds the value.
    enterValue(offsetSpin(), "20");
    QTRY_COMPARE_WITH_TIMEOUT(valueOn(*mOther, kOffset), QByteArray("20"), 5000);
    QTRY_COMPARE(setsLogged(), 1);
    PatchTools::waitForDumps();
    QFile dump("AutoWrite.json");
    QVERIFY(dump.open(QIODevice::ReadOnly));
    CJsonHelpers::Ptr patch(cJSON_Parse(dump.readAll().constData()));
    QCOMPARE(CJsonHelpers::print(patch.get(), false),
             QByteArray(R"([{"op":"replace","path":"/debayer/param/debayer_offset","value":20}])"));
    QCOMPARE(baselineOffset(), QByteArray("20"));
}

void TestExchange::autoWriteOffSendsNothing()
{
    // The model takes the edit, the baseline stays.
    mWindow->ui.autoWriteCheckbox->setChecked(false);
    enterValue(offsetSpin(), "21");
    QCOMPARE(mWindow->model->getElement(kOffset)->uintValue(), 21u);
    QCOMPARE(baselineOffset(), QByteArray("1"));
    // A READ on the same socket after the edit: its reply brings the board's value back,
    // so a patch sent before it would have been applied first.
    readCell(1);
    QCOMPARE(valueOn(*mOther, kOffset), QByteArray("1"));
    QCOMPARE(setsLogged(), 0);
    QVERIFY(mDialogs->shown.isEmpty());
}

void TestExchange::editWhileNotConnectedStaysPending()
{
    // The edit is refused on the wire and stays pending until a write gets through.
    mWindow->socket->abort();
    mDialogs->shown.clear();
    enterValue(offsetSpin(), "22");
    QTRY_VERIFY(mDialogs->messageTexts().contains("Warning: Network not connected."));
    QCOMPARE(baselineOffset(), QByteArray("1"));
    mWindow->networkForm->networkConnectBtn->click();
    QCOMPARE(mWindow->socket->state(), QAbstractSocket::ConnectedState);
    // The next commit of the field goes once its gate has opened again.
    QTest::qWait(UIGenerator::kGateMs + 100);
    enterValue(offsetSpin(), "22");
    QTRY_COMPARE_WITH_TIMEOUT(valueOn(*mOther, kOffset), QByteArray("22"), 5000);
    QCOMPARE(baselineOffset(), QByteArray("22"));
}

void TestExchange::readShowsTheBoardValue()
{
    // Another client changes the board; READ on the cell shows the board's value.
    mOther->set(R"([{"op":"replace","path":"/debayer/param/debayer_offset","value":9}])");
    QTRY_COMPARE(valueOn(*mOther, kOffset), QByteArray("9"));
    readCell(9);
    QTRY_VERIFY_WITH_TIMEOUT(offsetShows(9.0), 5000);
    // The board's value is now the baseline: setting it back to what it was is still sent.
    QCOMPARE(baselineOffset(), QByteArray("9"));
    enterValue(offsetSpin(), "1");
    QTRY_COMPARE_WITH_TIMEOUT(valueOn(*mOther, kOffset), QByteArray("1"), 5000);
}

void TestExchange::readPageRebuildsThePage()
{
    mOther->set(R"([{"op":"replace","path":"/debayer/param/debayer_offset","value":7}])");
    QTRY_COMPARE(valueOn(*mOther, kOffset), QByteArray("7"));
    mWindow->ui.treeWidget->setCurrentItem(mPage);
    mWindow->ui.readPageParamButton->click();
    QCOMPARE(mWindow->pendingRead, 1);
    QTRY_COMPARE_WITH_TIMEOUT(mWindow->model->getElement(kOffset)->uintValue(), 7u, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(offsetShows(7.0), 5000);
    QCOMPARE(mWindow->pendingRead, 0);
}

void TestExchange::writeModuleSendsTheModule()
{
    mWindow->ui.treeWidget->setCurrentItem(mModule);
    mWindow->model->getElement(kOffset)->setUIntValue(5);
    mWindow->ui.writeModuleParamButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(valueOn(*mOther, kOffset), QByteArray("5"), 5000);
    QTRY_COMPARE(setsLogged(), 1);
    QFile forced("WriteForceReplace.json");
    QVERIFY(forced.open(QIODevice::ReadOnly));
    QVERIFY(forced.readAll().contains("\"/debayer/param/debayer_offset\""));
    QCOMPARE(baselineOffset(), QByteArray("5"));
}

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
