/*
 * Sets up and tears down the main window, and holds the menu actions that open tool windows. The
 * constructor wires logging, settings, the page generator that is the first reply target, every
 * menu and button action, and the tool-server socket. The destructor takes these down in an order
 * that keeps sub-windows and pages from outliving the model and baselines they show. The tool
 * launchers copy uiDescriptionPath and settings values into parameter structs and open each tool
 * as a parentless window that deletes itself when closed.
 */
#include "Tonvix_v2.h"

#include "CalibrationToolZV62x.h"
#include "DialogProvider.h"
#include "EditorLauncher.h"
#include "FlowLayout.h"
#include "IQFileGenerator.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "MessageHandler.h"
#include "UIGenerator.h"
#include "ZVCaptureTool.h"
#include "ZVImageViewer.h"
#include "log4qt/Logger.h"
#include "log4qt/PropertyConfigurator.h"
#include "ui_FirstRunWidget.h"
#include "ui_NetworkConfig.h"

#include "cJSON.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

// Not const, so waits can be changed at run time; both start at 10000 ms.
int Tonvix_v2::replyDeadlineMs = 10000;
int Tonvix_v2::fileStatusDeadlineMs = 10000;

Tonvix_v2::Tonvix_v2(QWidget *parent) : QMainWindow(parent)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("Tonvix v2.0.1 - Alpha Release"));
    // Both test controls stay hidden, although their clicks are still wired below.
    ui.testButton->hide();
    ui.loadJsonTestBtn->hide();

    socket = new QTcpSocket(this);
    mReplyWatch = new QTimer(this);
    // Single-shot: each start gives at most one timeout, which replyTimedOut handles.
    mReplyWatch->setSingleShot(true);
    connect(mReplyWatch, &QTimer::timeout, this, &Tonvix_v2::replyTimedOut);

    ui.splitter1->setStretchFactor(0, 1);
    ui.splitter1->setStretchFactor(1, 0);
    ui.splitter2->setStretchFactor(0, 2);
    ui.splitter2->setStretchFactor(1, 8);

    // Configured before the Qt handler is installed, so the "File" logger that forwarded messages
    // use already has its settings.
    Log4Qt::PropertyConfigurator::configure(QCoreApplication::applicationDirPath() + QStringLiteral("/log.conf"));
    installFileLogMessageHandler();
    Log4Qt::Logger *fileLogger = Log4Qt::Logger::logger("File");
    if (fileLogger->isDebugEnabled())
        fileLogger->debug("Tonvix_v2 UI setup success.");

    // A relative path, so it resolves against the working directory, unlike log.conf, which uses
    // the application directory.
    settings = new QSettings(QStringLiteral("./config/config.ini"), QSettings::IniFormat);
    // The first-run window opens only when the value is exactly the string "1".
    if (settings->value(QStringLiteral("FirstRunConfig/FirstRun")).toString() == QLatin1String("1"))
        ShowFirstRunWidget();

    pageGenerator = new UIGenerator(this);
    EditorLauncher::attach(pageGenerator);
    // replyTarget is a QPointer, so it becomes null if this generator is deleted.
    replyTarget = pageGenerator;
    pageLayout = new FlowLayout(ui.dataCellLayoutWidget, -1, -1, -1);
    pageGenerator->pageLayout = pageLayout;

    connect(this, &Tonvix_v2::signalDebugInfo, this, &Tonvix_v2::slotDebugInfo);
    connect(ui.actionNew_IQ_file, &QAction::triggered, this, &Tonvix_v2::NewJsonIQFile);
    connect(ui.actionLoad_IQ_file, &QAction::triggered, this, &Tonvix_v2::LoadJsonIQFile);
    connect(ui.actionSave_IQ_File, &QAction::triggered, this, &Tonvix_v2::SaveJsonIQFile);
    connect(ui.actionPlatform_settings, &QAction::triggered, this, &Tonvix_v2::ShowFirstRunWidget);
    connect(ui.actionSystem_Control, &QAction::triggered, this, &Tonvix_v2::SystemControl);
    connect(ui.actionEdit_Sensor_Info, &QAction::triggered, this, &Tonvix_v2::EditSensorInfo);
    connect(ui.actionSystem_Static_Config, &QAction::triggered, this, &Tonvix_v2::SystemStaticConfig);
    connect(ui.actionModule_Calib_Config, &QAction::triggered, this, &Tonvix_v2::ModuleCalibConfig);
    connect(ui.actionCalibration_Tool_for_ISP21, &QAction::triggered, this, &Tonvix_v2::StartCalibrationToolForISP21);
    connect(ui.actionZV_Capture_Tool, &QAction::triggered, this, &Tonvix_v2::StartZVCaptureTool);
    connect(ui.actionZV_Image_Viewer, &QAction::triggered, this, &Tonvix_v2::StartZVImageViewer);
    connect(ui.actionSend_File_To_Device, &QAction::triggered, this, &Tonvix_v2::StartFileTransfer);
    connect(ui.actionNetworkConnect, &QAction::triggered, this, &Tonvix_v2::NetworkConfig);
    connect(ui.loadJsonTestBtn, &QPushButton::clicked, this, &Tonvix_v2::LoadJsonTest);
    connect(ui.testButton, &QPushButton::clicked, this, &Tonvix_v2::TestFunction);
    connect(ui.readPageParamButton, &QPushButton::clicked, this, &Tonvix_v2::slotReadPageParam);
    connect(ui.writePageParamButton, &QPushButton::clicked, this, &Tonvix_v2::slotWritePageParam);
    connect(ui.readModuleParamButton, &QPushButton::clicked, this, &Tonvix_v2::slotReadModuleParam);
    connect(ui.writeModuleParamButton, &QPushButton::clicked, this, &Tonvix_v2::slotWriteModuleParam);
    connect(socket, &QTcpSocket::connected, this, &Tonvix_v2::slotTcpConnected);
    connect(socket, &QTcpSocket::disconnected, this, &Tonvix_v2::slotTcpDisConnected);
    connect(socket, &QTcpSocket::readyRead, this, &Tonvix_v2::slotTcpReadData);
    // When emitted on the window's thread this connection is direct, so the emit in
    // writeToToolServer returns slotTcpWriteData's result.
    connect(this, &Tonvix_v2::signalTcpWriteData, this, &Tonvix_v2::slotTcpWriteData);

    ui.treeWidget->setHeaderLabels({QStringLiteral("Scene Name")});
    connect(ui.treeWidget, &QTreeWidget::itemClicked, this, &Tonvix_v2::slotTreeItemClicked);
}

Tonvix_v2::~Tonvix_v2()
{
    // The socket closes when it is destroyed with the window's children; by then this
    // window is gone, so it must not report to it.
    socket->disconnect(this);
    socket->abort();
    // Windows that show pages of this window's model go with it, then the pages.
    const QList<QPointer<QWidget>> subWindows = mSubWindows.values();
    mSubWindows.clear();
    for (const QPointer<QWidget> &window : subWindows)
        delete window.data();
    // Windows the page generator opened go before the generator itself.
    for (QWidget *window : pageGenerator->openWindows())
        delete window;
    delete pageGenerator;
    pageGenerator = nullptr;
    delete settings;
    delete parser;
    // model is only a raw view of what mModelOwner holds. Resetting the owner releases it, unless
    // other shared_ptr copies, such as those from tuningModelShared(), still hold it.
    model = nullptr;
    mModelOwner.reset();
    sceneBaseline = nullptr; // a part of documentBaseline
    // Deleting the document also deletes the scene inside it, which is why sceneBaseline is never
    // deleted on its own.
    cJSON_Delete(documentBaseline);
    delete mFirstRunWindow;
    delete firstRunForm;
    delete mNetworkWindow;
    delete networkForm;
}

bool Tonvix_v2::autoWriteEnabled() const
{
    return ui.autoWriteCheckbox->isChecked();
}

QWidget *Tonvix_v2::nudgeWidget() const
{
    return ui.centralWidget;
}

int Tonvix_v2::writeToToolServer(const char *data, qulonglong size)
{
    return emit signalTcpWriteData(data, size);
}

void Tonvix_v2::slotDebugInfo(QString str)
{
    ui.textEdit->append(str);
}

void Tonvix_v2::StartCalibrationToolForISP21()
{
    // Tools built on a UI description are refused until one has been loaded.
    if (uiDescriptionPath.isEmpty()) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Please load UI file first."));
        return;
    }
    openCalibrationTool();
}

void Tonvix_v2::TestFunction()
{
    // Opens the calibration tool without the UI-file check that StartCalibrationToolForISP21
    // makes.
    openCalibrationTool();
}

void Tonvix_v2::openCalibrationTool()
{
    CalibrationToolParam param;
    param.uiFilePath = uiDescriptionPath;
    param.savedIQPath = savedIQPath;
    param.scenePath = scenePath;
    // Parentless, so it is a top-level window; WA_DeleteOnClose frees it when it is closed.
    auto *window = new CalibrationToolZV62x(param, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void Tonvix_v2::StartZVCaptureTool()
{
    if (uiDescriptionPath.isEmpty()) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Please load UI file first."));
        return;
    }
    CaptureToolParam param;
    param.uiFilePath = uiDescriptionPath;
    param.sensorListPath = QStringLiteral("./config/SensorList.json");
    // Keys missing from config.ini come through as empty strings.
    param.deviceIp = settings->value(QStringLiteral("NetworkConfig/IP")).toString();
    param.devicePort = settings->value(QStringLiteral("NetworkConfig/PORT")).toString();
    // A window the user closes is released: nothing else keeps it.
    auto *window = new ZVCaptureTool(param, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void Tonvix_v2::StartZVImageViewer()
{
    // Needs no UI description, so there is no guard; it frees itself on close like the other
    // tools.
    auto *window = new ZVImageViewer(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

// ---- sub-windows: filled in by their code ----

void Tonvix_v2::NewJsonIQFile()
{
    if (uiDescriptionPath.isEmpty()) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"),
                                            QStringLiteral("Please load an UI file first."));
        return;
    }
    // Every call opens a further generator with a model of its own; a generator the user
    // closes is released, nothing else keeps it.
    auto *generator = new IQFileGenerator(
        IQFileGeneratorParam{uiDescriptionPath, QStringLiteral("./config/SensorList.json"), QString(), QString()},
        nullptr);
    generator->setAttribute(Qt::WA_DeleteOnClose);
    // The generator's New button opens the sensor-info editor here, and this window's
    // signalUpdateSensorList refreshes the list of every open generator. Qt drops both connections
    // when the generator is deleted.
    connect(generator, &IQFileGenerator::signalNewSensorInfo, this, &Tonvix_v2::EditSensorInfo);
    connect(this, &Tonvix_v2::signalUpdateSensorList, generator, &IQFileGenerator::slotUpdateSensorList);
    generator->show();
}

