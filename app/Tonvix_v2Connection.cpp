// The main window's settings windows and its connection to the board's tool server.
#include "Tonvix_v2.h"

#include "DialogProvider.h"
#include "IQModel.h"
#include "ToolServerPacket.h"
#include "UIGenerator.h"
#include "log4qt/Logger.h"
#include "ui_FirstRunWidget.h"
#include "ui_NetworkConfig.h"

#include "cJSON.h"
#include "cJSON_Utils.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Platform name -> UI description, in platform order (a later name replaces an earlier path).
QMap<QString, QString> platformTable(QSettings *settings, QStringList *names)
{
    // Each index d from 0 to PlatformCount-1 names a settings group through
    // PlatformSettings/Platform<d>, and the group's Name and UIFilePath are read from it. A
    // missing count reads as 0 and gives an empty table. A name that appears twice is appended to
    // names twice, but the table keeps only the second path.
    QMap<QString, QString> table;
    const int count = settings->value(QStringLiteral("PlatformSettings/PlatformCount")).toInt();
    for (int d = 0; d < count; ++d) {
        const QString group = settings->value(QStringLiteral("PlatformSettings/Platform%1").arg(d)).toString();
        const QString name = settings->value(group + QStringLiteral("/Name")).toString();
        table.insert(name, settings->value(group + QStringLiteral("/UIFilePath")).toString());
        names->append(name);
    }
    return table;
}

// The window has no parent, so the caller owns it and must delete it. WA_QuitOnClose is false, so
// closing it never counts toward quitting the application.
QWidget *settingsWindow()
{
    auto *window = new QWidget(nullptr);
    window->setWindowFlags(window->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    window->setWindowModality(Qt::ApplicationModal);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    return window;
}

} // namespace

// Rebuilds the first-run window on every call and fills it from the settings. The button lambdas
// capture this form and this window, not the members, so they keep acting on their own window.
void Tonvix_v2::ShowFirstRunWidget()
{
    // The previous window and form are deleted first; deleting a null pointer on the first call
    // does nothing. Deleting the window also removes every lambda connection that uses it as
    // context.
    delete mFirstRunWindow;
    // The Ui form is not a QObject child of the window, so it has to be deleted separately.
    delete firstRunForm;
    mFirstRunWindow = settingsWindow();
    firstRunForm = new Ui_FirstRunWidget;
    firstRunForm->setupUi(mFirstRunWindow);
    mFirstRunWindow->show();

    QStringList names;
    const QMap<QString, QString> table = platformTable(settings, &names);
    // Names are added in platform order, so a combo index equals the d in
    // PlatformSettings/Platform<d>. CurrentPlatformIdx relies on this and is stored as a combo
    // index.
    firstRunForm->platformSettingCombo->addItems(names);
    qDebug().noquote() << "platformSetting" << table;
    firstRunForm->platformSettingCombo->setCurrentIndex(
        settings->value(QStringLiteral("PlatformSettings/CurrentPlatformIdx")).toInt());
    firstRunForm->IPAddrLE->setText(settings->value(QStringLiteral("NetworkConfig/IP")).toString());
    firstRunForm->IPPortLE->setText(settings->value(QStringLiteral("NetworkConfig/PORT")).toString());
    firstRunForm->connectToDeviceBtn->setText(socket->state() == QAbstractSocket::ConnectedState
                                                  ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    firstRunForm->notShowCheckBox->setChecked(
        settings->value(QStringLiteral("FirstRunConfig/FirstRun")).toString() == QLatin1String("0"));

    // Local copies for the lambdas; a later call replaces firstRunForm and mFirstRunWindow while
    // this window's lambdas are disconnected by its deletion.
    Ui_FirstRunWidget *form = firstRunForm;
    QWidget *window = mFirstRunWindow;
    // The context is this, but the connection still ends when the button is destroyed with its
    // window. slotConnectToDevice picks this form because the button is not named
    // networkConnectBtn.
    connect(form->connectToDeviceBtn, &QPushButton::clicked, this, &Tonvix_v2::slotConnectToDevice);
    // activated fires only on a user choice. The path is checked here but nothing is saved or
    // loaded; that happens on save.
    connect(form->platformSettingCombo, QOverload<int>::of(&QComboBox::activated), window, [this, form, table] {
        const QString path = table.value(form->platformSettingCombo->currentText());
        qDebug().noquote() << path;
        if (!QFile::exists(path))
            DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Failed to open the file."));
    });
    // Saves IP, PORT and the combo index, then loads the selected platform's UI description. The
    // window closes whether or not the load happened.
    connect(form->saveConfigBtn, &QPushButton::clicked, window, [this, form, table, window] {
        settings->setValue(QStringLiteral("NetworkConfig/IP"), form->IPAddrLE->text());
        settings->setValue(QStringLiteral("NetworkConfig/PORT"), form->IPPortLE->text());
        settings->setValue(QStringLiteral("PlatformSettings/CurrentPlatformIdx"), form->platformSettingCombo->currentIndex());
        const QString path = table.value(form->platformSettingCombo->currentText());
        qDebug().noquote() << path;
        if (!path.isEmpty() && QFile::exists(path))
            loadUIDescription(path);
        else
            DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Failed to open the file."));
        window->close();
    });
    // clicked delivers the new checked state. A tick stores "0" (do not show again) and an untick
    // stores "1".
    connect(form->notShowCheckBox, &QCheckBox::clicked, window, [this](bool ticked) {
        settings->setValue(QStringLiteral("FirstRunConfig/FirstRun"), ticked ? QStringLiteral("0") : QStringLiteral("1"));
        if (ticked)
            DialogProvider::instance()->warning(nullptr, QStringLiteral("Warning"),
                                                QStringLiteral("You can reopen this window in menu: Project->Platform settings"));
    });
    connect(form->closeBtn, &QPushButton::clicked, window, &QWidget::close);
}

// Follows the same rebuild pattern as ShowFirstRunWidget: the old window and form are deleted, and
// the lambdas capture local copies. There is no platform list here.
void Tonvix_v2::NetworkConfig()
{
    delete mNetworkWindow;
    delete networkForm;
    mNetworkWindow = settingsWindow();
    networkForm = new Ui_NetworkConfig;
    networkForm->setupUi(mNetworkWindow);
    mNetworkWindow->show();
    networkForm->IPAddrLE->setText(settings->value(QStringLiteral("NetworkConfig/IP")).toString());
    networkForm->IPPortLE->setText(settings->value(QStringLiteral("NetworkConfig/PORT")).toString());
    networkForm->networkConnectBtn->setText(socket->state() == QAbstractSocket::ConnectedState
                                                ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    Ui_NetworkConfig *form = networkForm;
    QWidget *window = mNetworkWindow;
    // This button's object name, networkConnectBtn, is what tells slotConnectToDevice to read this
    // form.
    connect(form->networkConnectBtn, &QPushButton::clicked, this, &Tonvix_v2::slotConnectToDevice);
    connect(form->saveConfigBtn, &QPushButton::clicked, window, [this, form, window] {
        settings->setValue(QStringLiteral("NetworkConfig/IP"), form->IPAddrLE->text());
        settings->setValue(QStringLiteral("NetworkConfig/PORT"), form->IPPortLE->text());
        window->close();
    });
    connect(form->closeBtn, &QPushButton::clicked, window, &QWidget::close);
}

// Toggles the connection using the fields of whichever window sent the click. A null sender or any
// other sender means the first-run form. The method does nothing if that form has not been created
// yet.
void Tonvix_v2::slotConnectToDevice()
{
    const bool fromNetworkWindow = sender() && sender()->objectName() == QLatin1String("networkConnectBtn");
    if (fromNetworkWindow ? !networkForm : !firstRunForm)
        return;
    QLineEdit *ipEdit = fromNetworkWindow ? networkForm->IPAddrLE : firstRunForm->IPAddrLE;
    QLineEdit *portEdit = fromNetworkWindow ? networkForm->IPPortLE : firstRunForm->IPPortLE;
    QPushButton *button = fromNetworkWindow ? networkForm->networkConnectBtn : firstRunForm->connectToDeviceBtn;

    const QString ip = ipEdit->text();
    const QString port = portEdit->text();
    Log4Qt::Logger *logger = Log4Qt::Logger::logger("File");
    logger->debug(QStringLiteral("Save network IP. IP:%1").arg(ip));
    // The fields are saved before connecting, so they persist even when the connection fails.
    settings->setValue(QStringLiteral("NetworkConfig/IP"), ip);
    logger->debug(QStringLiteral("Save network PORT. PORT:%1").arg(port));
    settings->setValue(QStringLiteral("NetworkConfig/PORT"), port);

    button->setEnabled(false);
    // Lets the disabled button repaint before the blocking waits below freeze the GUI thread.
    QCoreApplication::processEvents();
    QHostAddress address;
    DialogProvider *dialogs = DialogProvider::instance();
    // A connect is tried only when the IP parses and the socket is fully unconnected. An
    // unparsable IP with a live connection falls through to the disconnect branch.
    if (address.setAddress(ip) && socket->state() == QAbstractSocket::UnconnectedState) {
        bool ok = false;
        // A port that fails to parse or exceeds 65535 becomes 0; for example, "70000" parses but
        // is mapped to 0.
        const uint number = port.toUInt(&ok, 10);
        socket->connectToHost(address, quint16(ok && number <= 65535 ? number : 0), QIODevice::ReadWrite);
        // Blocks the GUI thread for up to kConnectWaitMs.
        if (socket->waitForConnected(kConnectWaitMs)) {
            qDebug().noquote() << "Connected!";
            button->setText(QStringLiteral("Disconnect"));
            dialogs->information(this, QStringLiteral("Info"), QStringLiteral("Connected."));
        } else {
            qDebug().noquote() << "Connect timeout!";
            // abort returns the socket to UnconnectedState, which the check at the connect step
            // requires before the next attempt.
            socket->abort();
            dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Connect timeout."));
        }
    } else if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->disconnectFromHost();
        // disconnectFromHost can finish at once when nothing is pending, so the state is checked
        // before waiting.
        if (socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(kConnectWaitMs)) {
            button->setText(QStringLiteral("Connect"));
        } else {
            qDebug().noquote() << "disConnect timeout!";
            dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Disconnect timeout."));
        }
    }
    button->setEnabled(true);
}

// Only the first-run window's button is updated; the network window's button text is set in
// slotConnectToDevice.
void Tonvix_v2::slotTcpConnected()
{
    qDebug().noquote() << "TcpConnected";
    if (firstRunForm)
        firstRunForm->connectToDeviceBtn->setText(QStringLiteral("Disconnect"));
}

// A frame that is cut off by the disconnect is reported first through replyTimedOut, which also
// clears pendingRead. The collector is then reset and the reply deadline stopped.
void Tonvix_v2::slotTcpDisConnected()
{
    qDebug().noquote() << "TcpDisConnected";
    if (mCollector.inFrame())
        replyTimedOut();
    mCollector.reset();
    mReplyWatch->stop();
    DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Network disconnected."));
    if (firstRunForm)
        firstRunForm->connectToDeviceBtn->setText(QStringLiteral("Connect"));
}

// Returns 0 when all bytes left the socket's buffer, 1 when not connected (a notice is shown), and
// 2 on a write error or when bytes are still pending at the kWriteWaitMs deadline.
int Tonvix_v2::slotTcpWriteData(const char *dataToSend, qulonglong dataSize)
{
    if (socket->state() != QAbstractSocket::ConnectedState) {
        DialogProvider::instance()->notice(this, QMessageBox::Warning, QStringLiteral("Warning"),
                                           QStringLiteral("Network not connected."));
        return 1;
    }
    // Everything must leave: a short write or a stall is a failure, never reported as sent.
    qulonglong written = 0;
    while (written < dataSize) {
        const qint64 n = socket->write(dataToSend + written, qint64(dataSize - written));
        if (n < 0)
            return 2;
        written += qulonglong(n);
    }
    // Hand the bytes to the system at once; wait only while some are still held here.
    socket->flush();
    QDeadlineTimer deadline(kWriteWaitMs);
    while (socket->bytesToWrite() > 0) {
        // Each wait gets the remaining time, at least 1 ms. A failed wait or an expired deadline
        // is an error only if bytes are still buffered; otherwise the loop ends normally.
        if (deadline.hasExpired() || !socket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            if (socket->bytesToWrite() > 0)
                return 2;
    }
    // A get request waits for its reply, but not for ever.
    ToolServerPacket::Header header;
    // The reply deadline starts only for bytes that parse as a header with the tool-server magic
    // and the get command; parameter writes start nothing.
    if (ToolServerPacket::readHeader(dataToSend, qint64(dataSize), &header) && header.magic == ToolServerPacket::kMagic &&
        header.commandID == ToolServerPacket::kCommandGet)
        mReplyWatch->start(replyDeadlineMs);
    return 0;
}

// Chooses its message by whether a frame was half collected; for example, a replyDeadlineMs of
// 5000 reads "within 5 s". The method drops the partial frame and clears pendingRead, so the next
// reply is treated as unsolicited.
void Tonvix_v2::replyTimedOut()
{
    const QString message = mCollector.inFrame() ? QStringLiteral("The board's reply stopped before its end; it was dropped.")
                                                 : QStringLiteral("The board did not answer within %1 s.").arg(QString::number(replyDeadlineMs / 1000.0));
    qDebug().noquote() << message;
    mReplyWatch->stop();
    mCollector.dropPartialFrame();
    pendingRead = 0;
    DialogProvider::instance()->notice(this, QMessageBox::Warning, QStringLiteral("Warning"), message);
}

// Drains every item the collector has finished. Status items go out through
// signalProcessStatusMessage, frames go to replyTarget, and errors end the pending request.
void Tonvix_v2::handleCollected()
{
    while (mCollector.hasItem()) {
        ReplyCollector::Item item = mCollector.takeItem();
        switch (item.kind) {
        case ReplyCollector::Item::Status:
            qDebug().noquote() << "emit signalProcessStatusMessage";
            emit signalProcessStatusMessage(item.bytes);
            break;
        case ReplyCollector::Item::Frame: {
            qDebug().noquote() << "dataReceived.length:" << item.bytes.size();
            // Without a target, the frame is discarded and the deadline stopped.
            if (!replyTarget) {
                mReplyWatch->stop();
                qDebug().noquote() << "null generator";
                break;
            }
            // Any pending read, whether page (1) or module (2), sends 2; no pending read sends 0.
            // pendingRead is not cleared here.
            const int onlyUpdateUI = pendingRead == 0 ? 0 : 2;
            const int result = emit replyTarget->signalReceiveFromToolServer(item.bytes, onlyUpdateUI, QString(), QString());
            // A reply for another path leaves the request open, and its deadline running.
            if (result != UIGenerator::kReplyNotForRequest)
                mReplyWatch->stop();
            break;
        }
        case ReplyCollector::Item::Error: {
            // A malformed reply ends the request just as a timeout does: the deadline stops and
            // pendingRead is cleared.
            mReplyWatch->stop();
            const QString message = QStringLiteral("Bad reply from the board: ") + item.error;
            qDebug().noquote() << message;
            pendingRead = 0;
            DialogProvider::instance()->notice(this, QMessageBox::Warning, QStringLiteral("Warning"), message);
            break;
        }
        case ReplyCollector::Item::None:
            break;
        }
    }
}

// Everything available is taken, finished items are dispatched, and the deadline is armed only
// while a frame is half collected. An already running deadline keeps its start time.
void Tonvix_v2::slotTcpReadData()
{
    // Only what has arrived is taken: the GUI thread never waits on the socket. A reply
    // that stops half way is caught by its deadline (mReplyWatch).
    const QByteArray chunk = socket->readAll();
    if (!chunk.isEmpty())
        mCollector.feed(chunk);
    handleCollected();
    if (mCollector.inFrame() && !mReplyWatch->isActive())
        mReplyWatch->start(replyDeadlineMs);
}

void Tonvix_v2::sendGetRequest(const QString &fullPath)
{
    const QByteArray request = ToolServerPacket::getRequest(fullPath);
    qDebug().noquote() << ToolServerPacket::logExcerpt(request);
    // The request goes out through pageGenerator's send signal with 1 as its first argument;
    // writeParam passes 0.
    emit pageGenerator->signalSendToToolServer(1, request.constData(), uint(request.size()));
}

// Sets the reply target and the pending kind, then sends a get for the current item. A page read
// needs a child item, while a module read takes any item.
void Tonvix_v2::readParam(int kind, bool moduleOnly)
{
    replyTarget = pageGenerator;
    pendingRead = kind;
    QTreeWidgetItem *item = ui.treeWidget->currentItem();
    if (!item || (!moduleOnly && !item->parent()))
        return;
    const QString fullPath = fullPathOfItem(item, moduleOnly);
    qDebug().noquote() << "############# itemFullPath:" + fullPath;
    // The path is registered before sending, so a fast reply can already be matched against it.
    pageGenerator->expectReply(fullPath, UIGenerator::PendingRequest::PageRead);
    sendGetRequest(fullPath);
    clearPageArea();
    // The timer is parented to this and deletes itself once it fires. After kReadRepaintMs it
    // re-emits itemClicked for the item found again.
    QTimer *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The tree may be refilled meanwhile: find the item again by its texts.
    const QString parentText = item->parent() ? item->parent()->text(0) : QString();
    const QString itemText = item->text(0);
    connect(timer, &QTimer::timeout, this, [this, timer, parentText, itemText] {
        timer->deleteLater();
        for (int i = 0; i < ui.treeWidget->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = ui.treeWidget->topLevelItem(i);
            // An empty parentText means a top-level item, matched by its own text. Otherwise the
            // parent is matched first, then the child; the first match wins, and no match does
            // nothing.
            if (parentText.isEmpty() && top->text(0) == itemText) {
                emit ui.treeWidget->itemClicked(top, 0);
                return;
            }
            if (top->text(0) != parentText)
                continue;
            for (int j = 0; j < top->childCount(); ++j) {
                if (top->child(j)->text(0) == itemText) {
                    emit ui.treeWidget->itemClicked(top->child(j), 0);
                    return;
                }
            }
        }
    });
    timer->start(kReadRepaintMs);
}

void Tonvix_v2::slotReadPageParam()
{
    readParam(1, false);
}

void Tonvix_v2::slotReadModuleParam()
{
    readParam(2, true);
}

// Sends a force-replace patch for the current item's group, but only if the patch applies to a
// scratch copy of the matching baseline. The baseline is advanced only when the send returns 0.
void Tonvix_v2::writeParam(bool moduleOnly)
{
    QTreeWidgetItem *item = ui.treeWidget->currentItem();
    if (!item || (!moduleOnly && !item->parent()) || !model)
        return;
    const QString fullPath = fullPathOfItem(item, moduleOnly);
    qDebug().noquote() << fullPath;
    IQGroup *group = model->getGroup(fullPath);
    if (!group)
        return;
    cJSON *patch = group->makeWriteForceReplacePatch();
    // System paths are patched against the whole-document baseline and the rest against the scene
    // baseline.
    cJSON *baseline = UIGenerator::isSystemPath(fullPath) ? documentBaseline : sceneBaseline;
    if (!patch || !baseline)
        return cJSON_Delete(patch);
    // The patch must fit the board's last known state; the baseline takes it once sent.
    cJSON *trial = cJSON_Duplicate(baseline, true);
    const int status = cJSONUtils_ApplyPatches(trial, patch);
    cJSON_Delete(trial);
    if (status != 0) {
        qDebug().noquote() << fullPath;
        qDebug().noquote() << QStringLiteral("Apply patch failed, code=%1").arg(status);
        cJSON_Delete(patch);
        return;
    }
    char *text = cJSON_PrintUnformatted(patch);
    // QByteArray copies the text up to its terminator, so the cJSON buffer can be freed right
    // after.
    const QByteArray bytes(text);
    cJSON_free(text);
    qDebug().noquote() << ToolServerPacket::logExcerpt(bytes);
    if (emit pageGenerator->signalSendToToolServer(0, bytes.constData(), uint(bytes.size())) == 0)
        cJSONUtils_ApplyPatches(baseline, patch);
    cJSON_Delete(patch);
}

void Tonvix_v2::slotWritePageParam()
{
    writeParam(false);
}

void Tonvix_v2::slotWriteModuleParam()
{
    writeParam(true);
}
