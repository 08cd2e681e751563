// The parameter sub-windows of the system parts: sensor information, system control,
// static configuration and module calibration.
#include "Tonvix_v2.h"

#include "DialogProvider.h"
#include "EditorLauncher.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "NewQMainWindow.h"
#include "ToolServerPacket.h"
#include "UIGenerator.h"
#include "ui_CIS_Info.h"
#include "ui_Config.h"
#include "ui_SystemControl.h"
#include "ui_SystemStaticConfig.h"

#include <QDebug>
#include <QTimer>
#include <QWindow>

namespace {

const QString kSensorList = QStringLiteral("config/SensorList.json");
int sensorNudge = 0; // shared by every opening: the first grows, the next shrinks

// Builds only two levels: each module becomes a top-level item and each of its direct children a
// page item, so deeper children are not added. Clearing first means that a repeated fill replaces
// the items instead of appending to them.
void fillTree(QTreeWidget *tree, const QList<ModuleTreeItem> &items)
{
    tree->clear();
    for (const ModuleTreeItem &module : items) {
        auto *top = new QTreeWidgetItem(tree, QStringList{module.text});
        for (const ModuleTreeItem &page : module.children)
            new QTreeWidgetItem(top, QStringList{page.text});
    }
}

} // namespace

// True whenever the key is registered, even if mSubWindows holds no widget for it (then nothing is
// shown). Callers return on true, so each key has at most one window at a time.
bool Tonvix_v2::raiseSubWindow(const QString &key)
{
    if (!openWindows.contains(key))
        return false;
    if (QWidget *window = mSubWindows.value(key)) {
        window->show();
        window->raise();
    }
    return true;
}

UIGenerator *Tonvix_v2::registerSubWindow(const QString &key, NewQMainWindow *window, QWidget *pageHost)
{
    // Without this, closing the sub-window when it is the last window with the attribute would
    // quit the application.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    // Shown before windowHandle() is read, because a top-level widget gets its QWindow only once
    // it is created; reading it earlier would store null.
    window->show();
    openWindows.insert(key, window->windowHandle());
    mSubWindows.insert(key, window);
    // Removing both entries lets the next opening with this key build a fresh window instead of
    // raising a dead one.
    connect(window, &NewQMainWindow::windowClose, this, [this, key] {
        openWindows.remove(key);
        mSubWindows.remove(key);
    });
    // Parented to the main window rather than the sub-window, so the close handler below has to
    // delete it.
    auto *generator = new UIGenerator(this);
    EditorLauncher::attach(generator);
    generator->pageLayout = new FlowLayout(pageHost, -1, -1, -1);
    QPointer<UIGenerator> guard(generator);
    // Slots on the same signal run in connection order, so the maps are already cleared when the
    // generator and the window are scheduled for deletion.
    connect(window, &NewQMainWindow::windowClose, this, [this, guard, window] {
        // Nothing may keep pointing at the window's generator once it is gone.
        if (guard && replyTarget == guard)
            replyTarget = pageGenerator;
        if (guard)
            guard->deleteLater();
        // Deleting the window fires destroyed, which frees the Ui form that the opener allocated.
        window->deleteLater();
    });
    return generator;
}

void Tonvix_v2::openTreeWindow(const QString &key, const QString &root, TreeWindowKind kind)
{
    if (raiseSubWindow(key))
        return;
    if (!model) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Please load UI file first."));
        return;
    }
    auto *window = new NewQMainWindow(nullptr);
    QTreeWidget *tree = nullptr;
    QWidget *pageHost = nullptr;
    // The Ui form is heap-allocated because the tree and the page host it points at must outlive
    // this function; it is deleted only when the window is destroyed.
    if (kind == TreeWindowKind::ModuleCalib) {
        auto *form = new Ui_Config;
        form->setupUi(window);
        tree = form->configTreeWidget;
        pageHost = form->dataCellLayoutWidget;
        connect(window, &QObject::destroyed, [form] { delete form; });
    } else if (kind == TreeWindowKind::SystemControl) {
        auto *form = new Ui_SystemControl;
        form->setupUi(window);
        tree = form->systemControlTreeWidget;
        pageHost = form->dataCellLayoutWidget;
        connect(window, &QObject::destroyed, [form] { delete form; });
    } else {
        auto *form = new Ui_SystemStaticConfig;
        form->setupUi(window);
        tree = form->systemStaticConfigTreeWidget;
        pageHost = form->dataCellLayoutWidget;
        connect(window, &QObject::destroyed, [form] { delete form; });
    }
    UIGenerator *generator = registerSubWindow(key, window, pageHost);
    // If the root group is missing, the window still opens with an empty tree.
    if (IQGroup *group = model->getGroup(root))
        fillTree(tree, model->fillModuleTreeFrom(group));

    QPointer<UIGenerator> guard(generator);
    connect(tree, &QTreeWidget::itemClicked, this, [this, guard, root, kind](QTreeWidgetItem *item, int) {
        if (!item || !guard || !model)
            return;
        const bool topLevel = item->parent() == nullptr;
        // SystemControl builds pages from second-level clicks; the other kinds build them from
        // top-level clicks. A child click in StaticConfig returns at the next check. A top-level
        // click in SystemControl passes that check, but only its mapped path is logged.
        const bool builds = kind == TreeWindowKind::SystemControl ? !topLevel : topLevel;
        if (kind != TreeWindowKind::SystemControl && !builds)
            return;
        // A top item "A" gives "/A"; a child "B" under "A" gives "/A/B".
        const QString alias = topLevel ? QLatin1Char('/') + item->text(0)
                                       : QLatin1Char('/') + item->parent()->text(0) + QLatin1Char('/') + item->text(0);
        // value() returns an empty string for an unknown alias, which is treated as not found.
        const QString mapped = model->aliasMap.value(alias);
        if (mapped.isEmpty()) {
            qDebug().noquote() << "Can not find alias fullpath " + alias;
            return;
        }
        if (!builds) {
            qDebug().noquote() << mapped;
            return;
        }
        // For SystemControl, a mapped path "/x" gives "/uapi/0/x".
        const QString fullPath = root + mapped;
        qDebug().noquote() << fullPath;
        if (IQGroup *group = model->getGroup(fullPath))
            guard->GenerateWindowPage(group, 1, 0);
    });
}

void Tonvix_v2::SystemControl()
{
    // Each wrapper uses its own key, so the three kinds never share or raise each other's window.
    openTreeWindow(QStringLiteral("/SystemControlWindow"), QStringLiteral("/uapi/0"), TreeWindowKind::SystemControl);
}

void Tonvix_v2::SystemStaticConfig()
{
    openTreeWindow(QStringLiteral("/SystemStaticConfigWindow"), QStringLiteral("/sys_static_cfg"),
                   TreeWindowKind::StaticConfig);
}

void Tonvix_v2::ModuleCalibConfig()
{
    openTreeWindow(QStringLiteral("/ModuleCalibConfigWindow"), QStringLiteral("/module_calib"),
                   TreeWindowKind::ModuleCalib);
}

void Tonvix_v2::EditSensorInfo()
{
    const QString key = QStringLiteral("/EditSennsorInfoWindow");
    if (raiseSubWindow(key))
        return;
    if (!model) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Please load UI file first."));
        return;
    }
    auto *window = new NewQMainWindow(nullptr);
    auto *form = new Ui_CIS_Info;
    form->setupUi(window);
    connect(window, &QObject::destroyed, [form] { delete form; });
    // Kept for the delayed resize and cleared on close, so the timer can tell that the window is
    // gone.
    sensorInfoWindow = window;
    UIGenerator *generator = registerSubWindow(key, window, form->dataCellLayoutWidget);
    IQGroup *group = model->getGroup(QStringLiteral("/sensor_calib"));
    if (group)
        generator->GenerateWindowPage(group, 1, 0);
    // Reset on every opening, so only exports made in this window cause the update signal when it
    // closes.
    sensorListChanged = false;
    QTimer::singleShot(2000, this, [this] {
        // The window may have closed within the 2000 ms, which nulls sensorInfoWindow.
        if (!sensorInfoWindow || !sensorInfoWindow->centralWidget())
            return;
        QWidget *central = sensorInfoWindow->centralWidget();
        // Alternates across openings: the first grows the central widget by one pixel each way and
        // the second shrinks it by one, so repeated openings do not drift in size.
        const int step = sensorNudge == 0 ? 1 : -1;
        sensorNudge = 1 - sensorNudge;
        central->resize(central->width() + step, central->height() + step);
    });
    connect(window, &NewQMainWindow::windowClose, this, [this] {
        sensorInfoWindow = nullptr;
        // Listeners are told about the sensor list only when an export in this window succeeded.
        if (sensorListChanged)
            emit signalUpdateSensorList();
    });

    QPointer<UIGenerator> guard(generator);
    QPointer<NewQMainWindow> windowGuard(window);
    // Looks the group up afresh on each call instead of capturing a pointer, and does nothing once
    // the model, the group or the generator is gone.
    auto rebuild = [this, guard] {
        IQGroup *sensor = model ? model->getGroup(QStringLiteral("/sensor_calib")) : nullptr;
        if (guard && sensor)
            guard->GenerateWindowPage(sensor, 1, 0);
    };
    // The window is the context, so these actions disconnect when it is destroyed.
    connect(form->actionRead_All_Data_From_Board, &QAction::triggered, window, [this, guard, rebuild] {
        const QByteArray request = ToolServerPacket::getRequest(QStringLiteral("/sensor_calib"));
        qDebug().noquote() << ToolServerPacket::logExcerpt(request);
        // The read goes through the main pageGenerator, not this window's generator. The expected
        // reply and the reply route are set before the emit, so nothing is sent before there is
        // somewhere for the answer to go.
        pageGenerator->expectReply(QStringLiteral("/sensor_calib"), UIGenerator::PendingRequest::PageRead);
        replyTarget = pageGenerator;
        emit pageGenerator->signalSendToToolServer(1, request.constData(), uint(request.size()));
        if (guard)
            guard->clearPage();
        QTimer::singleShot(kReadRepaintMs, guard.data(), rebuild);
    });
    connect(form->actionOpen_CIS_info_file, &QAction::triggered, window, [this, windowGuard, rebuild, form] {
        const QStringList names = JsonParser::listSensors(kSensorList);
        bool ok = false;
        const QString name = DialogProvider::instance()->getItem(windowGuard, QStringLiteral("Import Sensor Information"),
                                                                 QStringLiteral("Sensor:"), names, 0, &ok);
        // A cancelled picker or a missing parser leaves everything as it was.
        if (!ok || !parser)
            return;
        // A failed import is only logged; the page below is still rebuilt.
        if (!parser->loadSensorFromList(kSensorList, name))
            qDebug().noquote() << "Failed to import the sensor info to IQ file.";
        if (windowGuard)
            windowGuard->activateWindow();
        // The host has a layout once registerSubWindow installed the FlowLayout, so rebuilding is
        // only attempted then.
        if (form->dataCellLayoutWidget->layout()) {
            qDebug().noquote() << "update dataCellLayoutWidget";
            rebuild();
        } else {
            qDebug().noquote() << "dataCellLayoutWidget == NULL";
        }
    });
    connect(form->actionExport_to_Sensor_List, &QAction::triggered, window, [this, windowGuard] {
        DialogProvider *dialogs = DialogProvider::instance();
        bool ok = false;
        const QString name = dialogs->getText(windowGuard, QStringLiteral("Export Sensor Information"),
                                              QStringLiteral("Please input sensor name:"), QString(), &ok);
        if (!ok || !parser)
            return;
        bool write = true;
        // An existing name needs confirmation; declining leaves write false, so nothing is
        // exported, but focus still returns to the window.
        if (JsonParser::listSensors(kSensorList).contains(name))
            write = dialogs->question(windowGuard, QStringLiteral("Warning"),
                                      QStringLiteral("The sensor name (") + name +
                                          QStringLiteral(") already exists, do you want to overwrite it?"));
        if (write) {
            if (parser->exportSensorCalibToList(kSensorList, name)) {
                dialogs->information(windowGuard, QStringLiteral("Hint"), QStringLiteral("Export to sensor list success!"));
                // Picked up by the close handler, which then emits signalUpdateSensorList.
                sensorListChanged = true;
            } else {
                dialogs->warning(windowGuard, QStringLiteral("Warning"),
                                 QStringLiteral("Failed to export the sensor info to file."));
            }
        }
        if (windowGuard)
            windowGuard->activateWindow();
    });
}
