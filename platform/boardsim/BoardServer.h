#pragma once

#include "BoardDocument.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <deque>

class CaptureService;
class QTcpServer;
class QTcpSocket;
struct cJSON;

struct BoardOptions
{
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
    QString iqFile;
    QString scene = QStringLiteral("/main_scene/0/sub_scene/0");
    QString filesDir = QStringLiteral("board-files");

    // Test controls.
    int replyDelayMs = 0;  // every reply (get answer, file status) waits this long
    int chunkBytes = 0;    // > 0: replies go out in slices of this size, 1 ms apart
    bool lieLength = false;    // get answers claim 1024 bytes more than they carry
    bool badMagic = false;     // get answers carry a wrong magic
    bool silent = false;       // get requests are never answered
    bool dropMidFrame = false; // half of a get answer, then the connection is closed
};


// Accepts connections and serves each one on its own (event-driven, one thread).
class BoardServer : public QObject
{
    Q_OBJECT
public:
    explicit BoardServer(const BoardOptions &options, QObject *parent = nullptr);

    bool start(QString *error);
    quint16 port() const;

    const BoardOptions &options() const { return mOptions; }
    BoardDocument &document() { return mDocument; }
    // Connections that begin like a capture packet go to this service.
    void setCaptureService(CaptureService *service) { mCapture = service; }
    CaptureService *captureService() const { return mCapture; }
    // Counts a connection that another session object now serves, until it goes.
    void countSession(QObject *session);

    static constexpr int kMaxConnections = 16;  // more are refused, so held frames stay bounded
    static constexpr int kAcceptRetryMs = 200;  // after an accept failure

private:
    void acceptConnections();

    int mSessions = 0;
    BoardOptions mOptions;
    BoardDocument mDocument;
    QTcpServer *mServer = nullptr;
    CaptureService *mCapture = nullptr;
};

// One client connection: reads requests, answers them in order.
class BoardSession : public QObject
{
    Q_OBJECT
public:
    BoardSession(QTcpSocket *socket, BoardServer *server);

private:
    void readRequests();
    // Handles the request at the front of the input; false when more bytes are needed
    // or the connection is being closed.
    bool handleOne();
    void handleGet(const QByteArray &payload);
    void handlePatch(const QByteArray &payload);
    void handleFile(const QByteArray &packet);
    void refuse(const QString &why);
    // Hands the connection, with the bytes not yet handled, to the capture service.
    void handOverToCapture();
    bool mAnyRequest = false; // a request of this connection was taken already

    // Replies go through one queue so that delays and sliced writes keep their order.
    void reply(const QByteArray &bytes, bool closeAfter = false);
    void enqueue(const QByteArray &bytes, bool closeAfter);
    void pump();

    QTcpSocket *mSocket;
    BoardServer *mServer;
    QString mPeer;
    QByteArray mIn;
    qint64 mInPos = 0;
    bool mClosing = false;

    struct Outgoing
    {
        QByteArray bytes;
        qint64 sent = 0;
        bool closeAfter = false;
    };
    std::deque<Outgoing> mOut;
    bool mPumpScheduled = false;
    bool mMoreScheduled = false;
    static constexpr int kRequestsPerTurn = 8;
};
