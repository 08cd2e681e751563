#pragma once

#include "EnumTable.h"
#include "ReplyCollector.h"
#include "TuningHost.h"
#include "ui_Tonvix_v2.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>

struct cJSON;
class FlowLayout;
class IQModel;
class JsonParser;
class NewQMainWindow;
class QSettings;
class QTcpSocket;
class QTimer;
class QTreeWidgetItem;
class QWindow;
class UIGenerator;
class Ui_FirstRunWidget;
class Ui_NetworkConfig;

// The main window: menus, module tree, page area, log box and the one connection to
// the board's tool server.
class Tonvix_v2 : public QMainWindow, public TuningHost
{
    Q_OBJECT
    Q_INTERFACES(TuningHost)

public:
    explicit Tonvix_v2(QWidget *parent = nullptr);

    // Waits of the tuning link, in milliseconds.
    static constexpr int kConnectWaitMs = 1500;
    static constexpr int kWriteWaitMs = 30000;
    static constexpr int kReplyWaitMs = 1500;
    // Longest wait for a whole reply of the board; tests shorten it.
    static int replyDeadlineMs;
    static constexpr int kReadRepaintMs = 500;
    static constexpr int kFileGapMs = 200;
    static int fileStatusDeadlineMs;      // a sent file's status reply waits at most this long
    ~Tonvix_v2() override;

    // TuningHost
    IQModel *tuningModel() const override { return model; }
    std::shared_ptr<IQModel> tuningModelShared() const override { return mModelOwner; }
    const EnumTable &tuningEnumTable() const override { return enumTable; }
    cJSON *sceneBaselineDoc() const override { return sceneBaseline; }
    cJSON *documentBaselineDoc() const override { return documentBaseline; }
    QPointer<UIGenerator> replyTargetGenerator() const override { return replyTarget; }
    void setReplyTargetGenerator(UIGenerator *generator) override { replyTarget = generator; }
    int pendingReadKind() const override { return pendingRead; }
    void setPendingReadKind(int kind) override { pendingRead = kind; }
    QTcpSocket *toolServerSocket() const override { return socket; }
    bool autoWriteEnabled() const override;
    QWidget *nudgeWidget() const override;
    int writeToToolServer(const char *data, qulonglong size) override;

    QMap<QString, QWindow *> openWindows;
    Ui_Tonvix_v2Class ui;
    Ui_FirstRunWidget *firstRunForm = nullptr;
    Ui_NetworkConfig *networkForm = nullptr;
    UIGenerator *pageGenerator = nullptr;
    QPointer<UIGenerator> replyTarget;
    int pendingRead = 0;
    FlowLayout *pageLayout = nullptr;
    NewQMainWindow *sensorInfoWindow = nullptr;
    QSettings *settings = nullptr;
    QTcpSocket *socket = nullptr;
    JsonParser *parser = nullptr;
    IQModel *model = nullptr;
    EnumTable enumTable;
    cJSON *sceneBaseline = nullptr;    // the scene inside documentBaseline, not owned on its own
    cJSON *documentBaseline = nullptr;
    QString currentJsonPath;
    QString uiDescriptionPath; // the UI description loaded last: what the generator and the tools get
    QString savedIQPath;
    QString scenePath;
    bool sensorListChanged = false;

signals:
    void signalDebugInfo(QString str);
    int signalTcpWriteData(const char *dataToSend, qulonglong dataSize);
    void signalProcessStatusMessage(QByteArray message);
    void signalUpdateSensorList();

public slots:
    void slotDebugInfo(QString str);
    void ShowFirstRunWidget();
    void NetworkConfig();
    void NewJsonIQFile();
    void LoadJsonUIFile();
    void LoadJsonIQFile();
    void SaveJsonIQFile();
    void EditSensorInfo();
    void SystemControl();
    void SystemStaticConfig();
    void ModuleCalibConfig();
    void StartCalibrationToolForISP21();
    void StartZVImageViewer();
    void StartZVCaptureTool();
    void StartFileTransfer();
    int SendFileToDevice(QString srcFilePath, QString dstFilePath);
    void LoadJsonTest();
    void slotTreeItemClicked(QTreeWidgetItem *item, int column);
    void slotConnectToDevice();
    void TestFunction();
    void slotReadPageParam();
    void slotWritePageParam();
    void slotReadModuleParam();
    void slotWriteModuleParam();
    void slotTcpConnected();
    void slotTcpDisConnected();
    void slotTcpReadData();
    int slotTcpWriteData(const char *dataToSend, qulonglong dataSize);

    // Loads F as UI description into a new model (the pages of the old one go first).
    bool loadUIDescription(const QString &file);
    // Takes both baselines anew from the model.
    void takeBaselines();
    // Empties the main page area.
    void clearPageArea();
    // The full path behind a tree item's alias path; empty when there is none.
    QString fullPathOfItem(QTreeWidgetItem *item, bool moduleOnly) const;

private:
    enum class TreeWindowKind { SystemControl, StaticConfig, ModuleCalib };
    bool raiseSubWindow(const QString &key);
    UIGenerator *registerSubWindow(const QString &key, NewQMainWindow *window, QWidget *pageHost);
    void openTreeWindow(const QString &key, const QString &root, TreeWindowKind kind);
    void openCalibrationTool();
    void nudgeCentralWidget(int &toggle);
    void sendGetRequest(const QString &fullPath);
    void writeGroupForced(const QString &fullPath);
    void readParam(int kind, bool moduleOnly);
    void writeParam(bool moduleOnly);

    void handleCollected();
    void replyTimedOut();

    ReplyCollector mCollector;
    QTimer *mReplyWatch = nullptr;     // a get request waits at most kReplyDeadlineMs for its reply
    std::shared_ptr<IQModel> mModelOwner;
    QMap<QString, QPointer<QWidget>> mSubWindows; // the open sub-windows by key   // owns model; pool tasks hold it while they read
    int mPageNudge = 0;
    int mSensorNudge = 0;
    QWidget *mFirstRunWindow = nullptr;
    QWidget *mNetworkWindow = nullptr;
};
