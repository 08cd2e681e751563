// The main window's documents: UI description, IQ file, module tree, scenes, saving.
#include "Tonvix_v2.h"

#include "DialogProvider.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "SceneSelectionDialog.h"
#include "UIGenerator.h"

#include "cJSON.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

void Tonvix_v2::clearPageArea()
{
    pageGenerator->clearPage();
}

// sceneBaseline points into documentBaseline and is never freed on its own. It is nulled whenever
// documentBaseline is replaced, and it stays null if the root group's name is missing under
// /main_scene/0/sub_scene/0. Call this after any change to model->document.
void Tonvix_v2::takeBaselines()
{
    // One copy serves both: the scene baseline is the scene inside the document
    // baseline. Scene patches go to the one, system-part patches to the other, and
    // their paths never meet.
    cJSON_Delete(documentBaseline);
    documentBaseline = model && model->document ? cJSON_Duplicate(model->document, true) : nullptr;
    sceneBaseline = nullptr;
    if (documentBaseline && model->rootGroup && model->rootGroup->root) {
        cJSON *sub = IQModel::findNode(QStringLiteral("/main_scene/0/sub_scene/0"), documentBaseline);
        const char *name = model->rootGroup->root->string;
        sceneBaseline = sub && name ? cJSON_GetObjectItemCaseSensitive(sub, name) : nullptr;
    }
}

// Returns false and shows why if the file cannot be loaded. On success, everything built from the
// old model is torn down before the new model and parser take over.
bool Tonvix_v2::loadUIDescription(const QString &file)
{
    // The new description goes into a model of its own; only when it loads does it
    // replace the documents in use, so a file that can not be used changes nothing.
    auto freshOwner = std::make_shared<IQModel>();
    auto *freshParser = new JsonParser(freshOwner.get());
    if (!freshParser->loadUIFile(file)) {
        const QString why = freshParser->lastError();
        delete freshParser;
        qWarning().noquote() << why;
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), why);
        return false;
    }

    // Nothing built from the old model may outlive it: its pages, the sub-windows and
    // the windows opened from its rows go first.
    clearPageArea();
    // The values are copied because closing a sub-window removes its entry from mSubWindows.
    const QList<QPointer<QWidget>> subWindows = mSubWindows.values(); // closing edits the map
    for (const QPointer<QWidget> &window : subWindows)
        if (window)
            window->close();
    for (QWidget *window : pageGenerator->openWindows())
        window->close();
    // The old parser goes before the old model, which the move below releases. Either order is
    // possible only because nothing else is reading the model at this point.
    delete parser;
    mModelOwner = std::move(freshOwner);
    model = mModelOwner.get();
    parser = freshParser;
    enumTable = JsonParser::parseEnumTable(model->document); // "@enum" stays in the loaded document
    // New baselines come from the new document; the old copies are freed inside takeBaselines.
    takeBaselines();
    ui.treeWidget->clear();
    // The tree is built two levels deep, modules with their pages, which is the shape
    // fullPathOfItem expects.
    for (const ModuleTreeItem &module : model->fillModuleTree()) {
        auto *top = new QTreeWidgetItem(ui.treeWidget, QStringList{module.text});
        for (const ModuleTreeItem &page : module.children)
            new QTreeWidgetItem(top, QStringList{page.text});
    }
    ui.treeWidget->expandAll();
    currentJsonPath = file;
    uiDescriptionPath = file;
    return true;
}

void Tonvix_v2::LoadJsonUIFile()
{
    const QString file = DialogProvider::instance()->openFileName(
        this, QStringLiteral("Load UI file"), QFileInfo(currentJsonPath).absolutePath(), QStringLiteral("All files(*.*)"));
    // A cancelled dialog also gives an empty name and shows the same warning.
    if (file.isEmpty()) {
        DialogProvider::instance()->warning(this, QStringLiteral("Warning"), QStringLiteral("Failed to open the file."));
        return;
    }
    loadUIDescription(file);
}

void Tonvix_v2::LoadJsonIQFile()
{
    DialogProvider *dialogs = DialogProvider::instance();
    const QString file = dialogs->openFileName(this, QStringLiteral("Load IQ File"),
                                               currentJsonPath.isEmpty() ? QString() : QFileInfo(currentJsonPath).absolutePath(),
                                               QStringLiteral("Json File(*.json)"));
    if (file.isEmpty()) {
        dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Failed to open the file."));
        return;
    }
    // The model is checked after the dialog, so a user without a UI file still picks a file before
    // being warned.
    if (!model) {
        dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Please load UI file first."));
        return;
    }
    // The file is read once: the scene list and the load use the same tree.
    QString why;
    CJsonHelpers::Ptr document = JsonParser::parseFile(file, &why);
    if (!document) {
        why = QStringLiteral("Can not load the IQ file: ") + why;
        qWarning().noquote() << why;
        dialogs->warning(this, QStringLiteral("Warning"), why);
        return;
    }
    // Each map describes one named scene under /main_scene/N/sub_scene/M; the dialog lists them.
    const QList<QMap<QString, QString>> scenes = JsonParser::listScenes(document.get());
    if (scenes.isEmpty()) {
        why = QStringLiteral("The IQ file lists no scenes (/main_scene/N/sub_scene/M with names): ") + file;
        qWarning().noquote() << why;
        dialogs->warning(this, QStringLiteral("Warning"), why);
        return;
    }
    QString itemText;
    {
        // The dialog is scoped so it is destroyed before the load. On cancel, scenePath is
        // cleared, which the empty check below rejects.
        SceneSelectionDialog dialog(scenes, nullptr);
        if (dialogs->execDialog(&dialog) == QDialog::Accepted) {
            scenePath = dialog.getSceneName();
            itemText = dialog.getSelectedItemText();
        } else {
            scenePath.clear();
        }
    }
    if (scenePath.isEmpty()) {
        dialogs->warning(this, QStringLiteral("Error"), QStringLiteral("Scene name is empty!"));
        return;
    }
    // The parsed tree is moved in, so document is no longer usable after this call.
    if (!parser->NewIQ(std::move(document), file, scenePath)) {
        qWarning().noquote() << parser->lastError();
        dialogs->warning(this, QStringLiteral("Warning"), parser->lastError());
        return;
    }
    ui.treeWidget->setHeaderLabels({itemText});
    // The loaded IQ document changed model->document, so the baselines must be copied again.
    takeBaselines();
    clearPageArea();
    dialogs->information(this, QStringLiteral("Hint"), QStringLiteral("Load Json IQ Success!"));
    currentJsonPath = file;
}

void Tonvix_v2::SaveJsonIQFile()
{
    DialogProvider *dialogs = DialogProvider::instance();
    if (!model) {
        dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Please load UI file first."));
        return;
    }
    // Saving needs an IQ document, not only a UI description.
    if (!model->iqLoaded) {
        dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Please load IQ file first."));
        return;
    }
    const QString file = dialogs->saveFileName(this, QStringLiteral("Save IQ File"),
                                               savedIQPath.isEmpty() ? QString() : QFileInfo(savedIQPath).absolutePath(),
                                               QStringLiteral("Json File(*.json)"));
    if (file.isEmpty()) {
        dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Failed to save the file."));
        return;
    }
    if (!model->saveIQFile(file)) {
        dialogs->warning(this, QStringLiteral("Warning"),
                         QStringLiteral("Failed to save the file.\n") + model->lastError());
        return;
    }
    dialogs->information(this, QStringLiteral("Hint"), QStringLiteral("Save Json IQ Success!"));
    // savedIQPath is separate from currentJsonPath, so the save dialog remembers its own folder.
    savedIQPath = file;
}

void Tonvix_v2::LoadJsonTest()
{
    // The relative folder is resolved against the current working directory.
    const QString folder = QStringLiteral("JSON_DEMO/JsonFile_20210603_isp21/");
    const QString keep = currentJsonPath;
    loadUIDescription(folder + QStringLiteral("ui_isp21.json"));
    // currentJsonPath is restored, so the file dialogs keep opening where the user last was.
    currentJsonPath = keep;
    parser->NewIQFirstScene(folder + QStringLiteral("iq_isp21.json"));
    takeBaselines();
}

// Builds the alias from the tree texts and maps it to a full path. For a child "Page" under "Mod",
// the result is "/Mod/Page", or "/Mod" when moduleOnly is set; an alias not in aliasMap gives an
// empty string.
QString Tonvix_v2::fullPathOfItem(QTreeWidgetItem *item, bool moduleOnly) const
{
    if (!item || !model)
        return QString();
    QString aliasPath;
    if (item->parent())
        aliasPath = moduleOnly ? QLatin1Char('/') + item->parent()->text(0)
                               : QLatin1Char('/') + item->parent()->text(0) + QLatin1Char('/') + item->text(0);
    else
        aliasPath = QLatin1Char('/') + item->text(0);
    return model->aliasMap.value(aliasPath);
}

// Alternates between growing by one pixel and shrinking back. Toggle 0 gives +1 and becomes 1;
// toggle 1 gives -1 and becomes 0, so two calls leave the size unchanged.
void Tonvix_v2::nudgeCentralWidget(int &toggle)
{
    const int step = toggle == 0 ? 1 : -1;
    toggle = 1 - toggle;
    ui.centralWidget->resize(ui.centralWidget->width() + step, ui.centralWidget->height() + step);
}

void Tonvix_v2::slotTreeItemClicked(QTreeWidgetItem *item, int)
{
    if (!item || !model)
        return;
    const QString fullPath = fullPathOfItem(item, false);
    if (fullPath.isEmpty()) {
        const QString alias = item->parent() ? QLatin1Char('/') + item->parent()->text(0) + QLatin1Char('/') + item->text(0)
                                             : QLatin1Char('/') + item->text(0);
        qDebug().noquote() << "Can not find alias fullpath " + alias;
        return;
    }
    // Pages are generated on click; among top-level items only sensor_calib is, and the others are
    // only logged. Each case keeps its own toggle, so their nudges do not cancel each other.
    if (item->parent()) {
        pageGenerator->GeneratePage(model->getGroup(fullPath), false);
        QTimer::singleShot(2000, this, [this] { nudgeCentralWidget(mPageNudge); });
    } else if (item->text(0) == QLatin1String("sensor_calib")) {
        qDebug().noquote() << fullPath;
        pageGenerator->GeneratePage(model->getGroup(fullPath), false);
        QTimer::singleShot(2000, this, [this] { nudgeCentralWidget(mSensorNudge); });
    } else {
        qDebug().noquote() << fullPath;
    }
}
