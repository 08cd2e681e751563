// Sending files to the board: the transfer and target windows, the packets, the status replies.
#include "Tonvix_v2.h"

#include "DialogProvider.h"
#include "FileTransferPacket.h"
#include "NewQWidget.h"
#include "ui_FileTransfer.h"
#include "ui_SetFileTargetPath.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QThread>
#include <QtEndian>
#include <QTimer>

namespace {

// The status handler of one transfer window: marks the rows the board's reply names.
void applyStatus(QTableWidget *table, const QByteArray &message)
{
    const QString text = QString::fromUtf8(message);
    if (text.isEmpty())
        return;
    qDebug().noquote() << "## signalProcessStatusMessage process:" << text.split(QStringLiteral("##"));
    FileTransferPacket::Status status;
    if (!FileTransferPacket::parseStatus(message, &status)) {
        qDebug().noquote() << "signalProcessStatusMessage, Message format error.";
        return;
    }
    if (status.kind != QLatin1String("FileTransfer"))
        return;
    if (status.result == QLatin1String("Success")) {
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem *source = table->item(row, 0);
            const QString sourceName = source ? QFileInfo(source->text()).fileName() : QString();
            if (sourceName != status.text)
                continue;
            qDebug().noquote() << "fileName:" << status.text;
            qDebug().noquote() << "sourceFileName:" << sourceName;
            qDebug().noquote() << "set success.";
            auto *item = new QTableWidgetItem(QStringLiteral("Success"));
            item->setBackground(Qt::green);
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, 1, item);
        }
    } else if (status.result == QLatin1String("Failed")) {
        qDebug().noquote() << "set failed.";
        auto *item = new QTableWidgetItem(status.text);
        item->setBackground(Qt::yellow);
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(qMax(0, table->currentRow()), 1, item);
    }
}

} // namespace

void Tonvix_v2::StartFileTransfer()
{
    DialogProvider *dialogs = DialogProvider::instance();
    const QStringList files = dialogs->openFileNames(this, QStringLiteral("Select files"), QDir::currentPath(),
                                                     QStringLiteral("All files(*.*)"));
    if (files.isEmpty()) {
        dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Failed to open the file."));
        return;
    }

    auto *transferWindow = new NewQWidget(nullptr);
    transferWindow->setAttribute(Qt::WA_QuitOnClose, false);
    auto *transferForm = new Ui_FileTransfer;
    transferForm->setupUi(transferWindow);
    QTableWidget *table = transferForm->fileTransferTableEdit;
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    transferWindow->show();
    for (const QString &file : files) {
        const int row = table->rowCount();
        table->insertRow(row);
        auto *item = new QTableWidgetItem(file);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setItem(row, 0, item);
    }

    auto *targetWindow = new NewQWidget(nullptr);
    targetWindow->setAttribute(Qt::WA_QuitOnClose, false);
    auto *targetForm = new Ui_SetFileTargetPath;
    targetForm->setupUi(targetWindow);
    targetWindow->show();
    QLineEdit *targetEdit = targetForm->targetPathLE;
    QTimer::singleShot(0, targetEdit, [targetEdit] { targetEdit->setFocus(); });

    // The windows stay for the rest of the run (closing only hides them); they go with
    // the main window.
    connect(this, &QObject::destroyed, transferWindow, [transferWindow, transferForm, targetWindow, targetForm] {
        delete transferForm;
        delete targetForm;
        delete transferWindow;
        delete targetWindow;
    });

    connect(this, &Tonvix_v2::signalProcessStatusMessage, table, [table](QByteArray message) {
        applyStatus(table, message);
    });
    connect(targetForm->sendFilesBtn, &QPushButton::clicked, table, [this, table, targetEdit, targetWindow] {
        const QString target = targetEdit->text();
        qDebug().noquote() << "targetPathStr:" << target;
        if (target.isEmpty()) {
            DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Please input target path."));
            targetWindow->show();
            targetWindow->raise();
            return;
        }
        targetWindow->close();
        for (int row = 0; row < table->rowCount(); ++row) {
            table->setCurrentCell(row, 0);
            const QString path = table->item(row, 0) ? table->item(row, 0)->text() : QString();
            if (QFile::exists(path))
                SendFileToDevice(path, target);
            else
                DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                                    QStringLiteral("File %1 not exist.").arg(path));
            QCoreApplication::processEvents();
            QThread::msleep(kFileGapMs);
        }
    });
}

int Tonvix_v2::SendFileToDevice(QString srcFilePath, QString dstFilePath)
{
    if (dstFilePath.toUtf8().size() > FileTransferPacket::kDirFieldSize) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Target dir path too long. (>256)"));
        return 1;
    }
    QFile file(srcFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                            QStringLiteral("Can not open file: %1").arg(srcFilePath));
        return 1;
    }
    if (file.size() > FileTransferPacket::kMaxFileSize) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                            QStringLiteral("File %1 is too large to send.").arg(srcFilePath));
        return 1;
    }
    const QByteArray data = file.readAll();
    QByteArray packet;
    QString error;
    if (!FileTransferPacket::build(dstFilePath, QFileInfo(srcFilePath).fileName(), data, &packet, &error)) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), error);
        return 1;
    }
    // The packet ends with the hash of the file's bytes.
    const quint32 hash = qFromLittleEndian<quint32>(packet.constData() + packet.size() - 4);
    qDebug().noquote() << "packetData.packetSize:" << packet.size();
    qDebug().noquote() << srcFilePath << "---->" << dstFilePath;
    qDebug().noquote() << QString::asprintf("FileTransfer send: dataHash %08x\n", hash);
    qDebug().noquote() << QString::asprintf("FileTransfer send: packetSize %llu\n", qulonglong(packet.size()));
    qDebug() << "";
    const int sent = emit signalTcpWriteData(packet.constData(), qulonglong(packet.size()));
    if (sent == 2) // not connected (1) has been reported already
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                            QStringLiteral("Failed to send file %1.").arg(srcFilePath));
    return sent == 0 ? 0 : 1;
}
