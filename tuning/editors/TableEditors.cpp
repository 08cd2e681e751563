/*
 * Keeps at most one table editor window per generator and tag. open() brings an existing window
 * forward, or builds a DataTableEditor or ArrayTableUIEditor from the kind string, records it and
 * shows it. The registry maps each generator to its windows by tag through QPointer, so a window
 * deleted on close reads as null. A window's windowClose removes its entry, and the generator's
 * destroyed signal deletes its remaining windows.
 */
#include "TableEditors.h"

#include "ArrayTableUIEditor.h"
#include "DataTableEditor.h"
#include "DialogProvider.h"
#include "IQModel.h"
#include "UIGenerator.h"

#include <QHash>
#include <QPointer>

namespace TableEditors {

namespace {

using WindowMap = QHash<QString, QPointer<TableEditorWindow>>;

// The open editor windows of every generator, by tag. A generator that goes away takes
// its windows with it.
QHash<const UIGenerator *, WindowMap> &windowMaps()
{
    static QHash<const UIGenerator *, WindowMap> maps;
    return maps;
}

WindowMap &windowsOf(UIGenerator *generator)
{
    QHash<const UIGenerator *, WindowMap> &maps = windowMaps();
    auto it = maps.find(generator);
    if (it == maps.end()) {
        it = maps.insert(generator, WindowMap());
        // Connected once, when the generator's map is first created; the captured raw pointer
        // serves only as the key.
        QObject::connect(generator, &QObject::destroyed, [generator] {
            // The map is taken out before deleting; windows already closed are null in their
            // QPointer, and deleting null does nothing.
            const WindowMap windows = windowMaps().take(generator);
            for (const QPointer<TableEditorWindow> &w : windows)
                delete w.data();
        });
    }
    return *it;
}

TableEditorWindow *openWindow(UIGenerator *generator, const QString &tag)
{
    // A read-only lookup: unlike windowsOf it never creates a map, so an unknown generator gives
    // null.
    const auto &maps = windowMaps();
    const auto it = maps.constFind(generator);
    if (it == maps.cend())
        return nullptr;
    // A missing tag gives a null QPointer, so the result is null.
    return it->value(tag).data();
}

TableEditorWindow *makeTable(UIGenerator *generator, const QString &kind, const QString &tag)
{
    // "tableOneCombo" and "tableTwoCombo" pick their variants; any other kind passed here gives
    // Plain.
    const DataTableEditor::Variant variant = kind == QLatin1String("tableOneCombo")
                                                 ? DataTableEditor::Variant::OneCombo
                                             : kind == QLatin1String("tableTwoCombo")
                                                 ? DataTableEditor::Variant::TwoCombo
                                                 : DataTableEditor::Variant::Plain;
    auto *editor = new DataTableEditor(generator, tag, variant);
    // An editor that fails to load is deleted before it is registered or shown.
    if (!editor->load()) {
        delete editor;
        return nullptr;
    }
    return editor;
}

TableEditorWindow *makeArrayTable(UIGenerator *generator, const QString &kind, const QString &tag, IQGroup *group)
{
    IQModel *model = generator->model();
    // Only array tables are checked here for a loaded IQ file.
    if (!model || !model->iqLoaded) {
        DialogProvider::instance()->warning(nullptr, QStringLiteral("Warning"),
                                            QStringLiteral("Please load IQ file first."));
        return nullptr;
    }
    const ArrayTableUIEditor::Variant variant = kind == QLatin1String("arrayTableOneCombo")
                                                    ? ArrayTableUIEditor::Variant::OneCombo
                                                : kind == QLatin1String("arrayTableTwoCombo")
                                                    ? ArrayTableUIEditor::Variant::TwoCombo
                                                    : ArrayTableUIEditor::Variant::Plain;
    auto *editor = new ArrayTableUIEditor(generator, tag, variant);
    if (!editor->load(group)) {
        delete editor;
        return nullptr;
    }
    return editor;
}

} // namespace

void open(UIGenerator *generator, const QString &kind, const QString &widgetTag, IQGroup *group)
{
    if (!generator)
        return;
    if (TableEditorWindow *open = openWindow(generator, widgetTag)) {
        open->bringToFront();
        return;
    }
    TableEditorWindow *editor = nullptr;
    // An unknown kind leaves editor null and returns without a message.
    if (kind == QLatin1String("table") || kind == QLatin1String("tableOneCombo") ||
        kind == QLatin1String("tableTwoCombo"))
        editor = makeTable(generator, kind, widgetTag);
    else if (kind == QLatin1String("arrayTable") || kind == QLatin1String("arrayTableOneCombo") ||
             kind == QLatin1String("arrayTableTwoCombo"))
        editor = makeArrayTable(generator, kind, widgetTag, group);
    if (!editor)
        return;

    // Registered before it is shown, so a second open() with the same tag finds it.
    windowsOf(generator).insert(widgetTag, editor);
    QPointer<UIGenerator> owner = generator;
    QPointer<TableEditorWindow> self = editor;
    // Does nothing once the generator is gone, and leaves alone an entry already taken by another
    // window with the same tag.
    QObject::connect(editor, &TableEditorWindow::windowClose, [owner, self, widgetTag] {
        if (!owner)
            return;
        auto &maps = windowMaps();
        auto it = maps.find(owner.data());
        if (it != maps.end() && it->value(widgetTag) == self)
            it->remove(widgetTag);
    });
    editor->bringToFront();
}

QWidget *window(UIGenerator *generator, const QString &widgetTag)
{
    // Null when no window is open for that generator and tag.
    return openWindow(generator, widgetTag);
}

} // namespace TableEditors
