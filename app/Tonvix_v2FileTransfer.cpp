// Sending files to the board: the transfer and target windows, the packets, the status replies.
#include "Tonvix_v2.h"

#include "DialogProvider.h"
#include "FileTransferPacket.h"
#include "NewQWidget.h"
#include "RegularFile.h"
#include "ui_FileTransfer.h"
#include "ui_SetFileTargetPath.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QtEndian>
#include <QTimer>

#include <memory>

namespace {

QTableWidgetItem *statusItem(const QString &text, Qt::GlobalColor colour)
{
    auto *item = new QTableWidgetItem(text);
    item->setBackground(colour);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// One press of "Send": the files of a transfer window go one after another, each
// waiting for its status reply up to a deadline; everything is driven by events.
class TransferRun : public QObject
{
public:
    TransferRun(Tonvix_v2 *window, QTableWidget *table, const QString &target)
        : QObject(table), mWindow(window), mTable(table), mTarget(target)
    {
        mDeadline.setSingleShot(true);
        connect(&mDeadline, &QTimer::timeout, this, [this] {
            const QString text = QStringLiteral("No status from the board within %1 s.")
                                     .arg(QString::number(Tonvix_v2::fileStatusDeadlineMs / 1000.0));
            qDebug().noquote() << mFileName + QStringLiteral(": ") + text;
            finishFile(text, Qt::yellow);
        });
    }

    void start() { sendNext(); }

    // A status reply of the board; true when it answered the file being sent.
    bool status(const FileTransferPacket::Status &status)
    {
        if (!mWaiting)
            return false;
        if (status.result == QLatin1String("Success") && status.text == mFileName) {
            finishFile(QString(), Qt::green); // the row shows it already
            return true;
        }
        if (status.result == QLatin1String("Failed")) {
            // A failure names no file: it answers the file being sent.
            finishFile(status.text, Qt::yellow);
            return true;
        }
        return false;
    }

private:
    void sendNext()
    {
        while (++mRow < mTable->rowCount()) {
            mTable->setCurrentCell(mRow, 0);
            const QString path = mTable->item(mRow, 0) ? mTable->item(mRow, 0)->text() : QString();
            if (!QFile::exists(path)) {
                DialogProvider::instance()->warning(mWindow, QStringLiteral("Warning"),
                                                    QStringLiteral("File %1 not exist.").arg(path));
                continue;
            }
            if (mWindow->SendFileToDevice(path, mTarget) != 0) {
                mTable->setItem(mRow, 1, statusItem(QStringLiteral("Not sent"), Qt::yellow));
                continue;
            }
            mFileName = QFileInfo(path).fileName();
            mWaiting = true;
            mDeadline.start(Tonvix_v2::fileStatusDeadlineMs);
            return;
        }
        mWaiting = false;
    }

    // The file being sent is done: its row shows text (a success is shown already).
    void finishFile(const QString &text, Qt::GlobalColor colour)
    {
        mDeadline.stop();
        mWaiting = false;
        if (!text.isEmpty())
            mTable->setItem(mRow, 1, statusItem(text, colour));
        // A short pause between files, on a timer: the window stays responsive.
        QTimer::singleShot(Tonvix_v2::kFileGapMs, this, [this] { sendNext(); });
    }

    Tonvix_v2 *mWindow;
    QTableWidget *mTable;
    QString mTarget;
    int mRow = -1;
    bool mWaiting = false;
    QString mFileName;
    QTimer mDeadline;
};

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

    auto run = std::make_shared<QPointer<TransferRun>>();
    connect(this, &Tonvix_v2::signalProcessStatusMessage, table, [run, table](QByteArray message) {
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
            // Every row of that file, in every transfer window, shows the success.
            qDebug().noquote() << "fileName:" << status.text;
            for (int row = 0; row < table->rowCount(); ++row) {
                QTableWidgetItem *source = table->item(row, 0);
                if (source && QFileInfo(source->text()).fileName() == status.text)
                    table->setItem(row, 1, statusItem(QStringLiteral("Success"), Qt::green));
            }
        }
        if (*run && (*run)->status(status))
            return;
        if (status.result == QLatin1String("Failed")) {
            // Nothing awaited here: the failure goes to the current row.
            qDebug().noquote() << "set failed.";
            table->setItem(qMax(0, table->currentRow()), 1, statusItem(status.text, Qt::yellow));
        }
    });
    connect(targetForm->sendFilesBtn, &QPushButton::clicked, table, [this, table, targetEdit, targetWindow, run] {
        const QString target = targetEdit->text();
        qDebug().noquote() << "targetPathStr:" << target;
        if (target.isEmpty()) {
            DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Please input target path."));
            targetWindow->show();
            targetWindow->raise();
            return;
        }
        targetWindow->close();
        delete run->data(); // a new press starts over
        *run = new TransferRun(this, table, target);
        (*run)->start();
    });
}

int Tonvix_v2::SendFileToDevice(QString srcFilePath, QString dstFilePath)
{
    if (dstFilePath.toUtf8().size() > FileTransferPacket::kDirFieldSize) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Target dir path too long. (>256)"));
        return 1;
    }
    // Only a regular file is sent: a pipe or a device at the name is refused at once.
    RegularFile opened(srcFilePath);
    QFile *file = opened.file();
    if (!file) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                            QStringLiteral("Can not open file: %1: %2.").arg(srcFilePath, opened.refusal()));
        return 1;
    }
    if (file->size() > FileTransferPacket::kMaxFileSize) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                            QStringLiteral("File %1 is too large to send.").arg(srcFilePath));
        return 1;
    }
    const QByteArray data = file->readAll();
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
