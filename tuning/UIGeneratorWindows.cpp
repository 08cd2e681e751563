// Windows opened from button rows, and the rebuilding of one cell after a reply.
#include "UIGenerator.h"

#include "DataWin.h"
#include "FlowLayout.h"
#include "DataWinOneCombo.h"
#include "IQModel.h"
#include "TuningHost.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>

namespace {
int refreshToggle = 0; // shared by all refreshes: the first nudge grows, the next shrinks
// Windows are not part of the page: their tasks stop only when the generator goes.
int generationOf(const UIGenerator::TaskContext &) { return UIGenerator::kWindowTask; }
}

// A tracked window is held only through a QPointer entry, which goes null once the window is
// deleted, so the list never keeps a dangling pointer.
void UIGenerator::trackWindow(QWidget *window)
{
    if (!window)
        return;
    // A closed window is released: nothing else keeps it, and every click makes a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    mWindows.append(window);
    // Each destruction sweeps out every entry that is already null, whichever window it belonged
    // to. openWindows skips null entries too, so an entry left until the next sweep does no harm.
    connect(window, &QObject::destroyed, this, [this] {
        mWindows.removeAll(QPointer<QWidget>());
    });
}

// Returns only the windows still alive, in the order they were tracked.
QList<QWidget *> UIGenerator::openWindows() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : mWindows)
        if (w)
            out.append(w);
    return out;
}

// Plans the rows of a group's window, asks the connected receiver for a window, then fills it.
// Staleness is checked before planning and again after the window comes back, so rows never go
// into a window once the window-task generation is stale. The -1 is the stack index, which the
// by-tag variant passes in itself.
void UIGenerator::BuildGroupWindow(QString widgetTag, QString labelStr, QString btnStr, IQGroup *group,
                                   const TaskContext &context)
{
    qDebug().noquote() << widgetTag + QStringLiteral("#") + labelStr + QStringLiteral("#") + btnStr;
    if (!context.model || !group || isStale(generationOf(context)))
        return;
    QList<PagePlan::Row> rows;
    QString windowTag;
    {
        // The planner lives only in this block, so it is gone before the window signal is emitted.
        // The window tag is the group path plus the label: "a/b" and "Gain" give "a/b/Gain".
        PagePlan::Planner planner(context.model.get(), context.enums, context.pendingCellType);
        rows = planner.planGroupWindow(group, -1);
        windowTag = group->fullPath + QLatin1Char('/') + labelStr;
    }
    // A null reply from the signal ends the build without rows.
    DataWin *window = emit SignalCreateDataWin(this, windowTag, labelStr);
    if (!window || isStale(generationOf(context)))
        return;
    emitRows(window, rows, generationOf(context));
}

void UIGenerator::BuildGroupWindowByTag(QString widgetTag, QString labelStr, QString btnStr, int stackWidgetIdx,
                                        const TaskContext &context)
{
    qDebug().noquote() << widgetTag + QStringLiteral("#") + labelStr + QStringLiteral("#") + btnStr;
    if (!context.model || isStale(generationOf(context)))
        return;
    // Unlike BuildGroupWindow, the group is looked up by the widget tag, and an unknown tag ends
    // the call quietly.
    IQGroup *group = context.model->getGroup(widgetTag);
    if (!group)
        return;
    QList<PagePlan::Row> rows;
    QString windowTag;
    {
        PagePlan::Planner planner(context.model.get(), context.enums, context.pendingCellType);
        rows = planner.planGroupWindow(group, stackWidgetIdx);
        windowTag = group->fullPath + QLatin1Char('/') + labelStr;
    }
    DataWin *window = emit SignalCreateDataWin(this, windowTag, labelStr);
    if (!window || isStale(generationOf(context)))
        return;
    emitRows(window, rows, generationOf(context));
}

void UIGenerator::BuildListWindow(QString widgetTag, QString labelStr, QString btnStr, IQGroupArray *list,
                                  const TaskContext &context)
{
    qDebug().noquote() << widgetTag + QStringLiteral("#") + labelStr + QStringLiteral("#") + btnStr;
    if (!context.model || !list || isStale(generationOf(context)))
        return;
    PagePlan::Planner planner(context.model.get(), context.enums, context.pendingCellType);
    const QList<PagePlan::Row> rows = planner.planListWindow(list);
    // A list window is tagged by the list's full path alone and titled with its alias. The planner
    // is not scoped here, so it lives through the signal.
    DataWinOneCombo *window = emit SignalCreateDataWinOneCombo(this, list->fullPath, list->attr.alias());
    if (!window || isStale(generationOf(context)))
        return;
    emitRows(window, rows, generationOf(context));
}

void UIGenerator::startRefresh(bool param)
{
    RefreshRequest request;
    // The pending fields are copied into the request, so the task sees them as they were when the
    // refresh started.
    request.tag = pendingWidgetTag;
    request.cellType = pendingCellType;
    request.cellIndex = currentCellIndex;
    request.param = param;
    const bool pageCell = request.cellType == QLatin1String("Cell") || request.cellType == QLatin1String("CellOneCombo") ||
                          request.cellType == QLatin1String("CellTwoCombo");
    if (pageCell && pageLayout) {
        // The cell to replace is the one with the request's tag where it stands now, not
        // whatever has come to stand at an index noted earlier.
        request.cellIndex = -1;
        // There is no break, so the last box carrying the tag wins. If no box carries it, the
        // index stays -1 and no task starts for a page cell.
        for (int i = 0; i < pageLayout->count(); ++i) {
            QWidget *box = pageLayout->itemAt(i)->widget();
            if (box && box->property("cellTagName").toString() == request.tag)
                request.cellIndex = i;
        }
    }
    // Other cell types always get a task. The context is captured now, so the task is judged
    // against the generation current at this moment.
    if (!pageCell || request.cellIndex >= 0) {
        const TaskContext context = taskContext();
        startTask([this, request, context] { RefreshCell(request, context); });
    }

    // The page is laid out again a second and two seconds later.
    for (int delay : {1000, 2000}) {
        QTimer::singleShot(delay, this, [this] {
            QWidget *target = mHost ? mHost->nudgeWidget() : nullptr;
            if (!target)
                return;
            // Example: with the toggle at 0, the 1000 ms nudge grows the widget by 1×1 and sets
            // the toggle to 1, and the 2000 ms nudge shrinks it back. Overlapping refreshes share
            // the toggle, so their nudges interleave.
            const int step = refreshToggle == 0 ? 1 : -1;
            refreshToggle = 1 - refreshToggle;
            target->resize(target->width() + step, target->height() + step);
        });
    }
}

void UIGenerator::RefreshCell(const RefreshRequest &request, const TaskContext &context)
{
    qDebug().noquote() << request.tag;
    // Page cells are checked against the page generation in the context; the window branch below
    // uses the window-task generation instead.
    if (!context.model || isStale(context.generation))
        return;
    PagePlan::Planner planner(context.model.get(), context.enums, request.cellType);
    PagePlan::Cell cell;
    if (request.cellType == QLatin1String("Cell") || request.cellType == QLatin1String("CellOneCombo") ||
        request.cellType == QLatin1String("CellTwoCombo")) {
        if (!planner.planRefreshedCell(request.tag, request.param, &cell))
            return;
        // The cell goes to the index found in startRefresh, replacing the box that carries its
        // tag.
        emitCell(cell, 0, context.generation, request.cellIndex);
    } else if (request.cellType == QLatin1String("WindowCellOneCombo")) {
        IQGroupArray *list = context.model->getGroupArray(request.tag);
        if (!list)
            return;
        const QList<PagePlan::Row> rows = planner.planListWindow(list);
        // A window cell is refreshed by asking for a list window through the same signal as
        // BuildListWindow and filling it with freshly planned rows.
        DataWinOneCombo *window = emit SignalCreateDataWinOneCombo(this, request.tag, list->attr.alias());
        if (window && !isStale(generationOf(context)))
            emitRows(window, rows, generationOf(context));
    }
}
