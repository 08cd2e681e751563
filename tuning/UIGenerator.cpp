/*
 * Builds tuning pages on worker threads and turns their plans into widgets on the GUI thread.
 * GeneratePage and GenerateWindowPage empty the page, bump the generation and start a task that
 * runs a PagePlan::Planner and walks the plan through emitCell and emitRows, which emit signals
 * connected back to this object's own slots. A generation counter and mDead let a task stop
 * between emissions once its page is gone, and mRunning counts live tasks so that retired widgets
 * and group copies are freed only when none runs. Widgets are tracked by QPointer so late calls on
 * deleted cells are dropped, and the event filter and throttleCommit rate-limit mouse presses and
 * commits of number rows.
 */
#include "UIGenerator.h"

#include "DataCell.h"
#include "DataCellOneCombo.h"
#include "DataCellTwoCombo.h"
#include "DataChartView.h"
#include "DataWin.h"
#include "DataWinOneCombo.h"
#include "CellSupport.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "ToolServerPacket.h"
#include "TuningHost.h"

#include <QComboBox>
#include <QGroupBox>
#include <QDebug>
#include <QEvent>
#include <QLineEdit>
#include <QThread>
#include <QtConcurrent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>

namespace {

void registerQueuedTypes()
{
    // The initializer of a function-local static runs once. Queued connections need these argument
    // types registered to carry them across threads.
    static const bool done = [] {
        qRegisterMetaType<QVector<uint>>("QVector<uint>");
        qRegisterMetaType<QVector<int>>("QVector<int>");
        qRegisterMetaType<QVector<double>>("QVector<double>");
        qRegisterMetaType<QVector<QPoint>>("QVector<QPoint>");
        qRegisterMetaType<IQGroup *>("IQGroup*");
        qRegisterMetaType<IQGroupArray *>("IQGroupArray*");
        qRegisterMetaType<UIGenerator *>("UIGenerator*");
        qRegisterMetaType<DataChartView *>("DataChartView*");
        return true;
    }();
    Q_UNUSED(done)
}

} // namespace

UIGenerator::UIGenerator(QWidget *window)
    : QWidget(window), mainWindow(window), mHost(qobject_cast<TuningHost *>(window))
{
    registerQueuedTypes();
    // The generator is never shown itself.
    hide();
    qDebug().noquote() << "UIGenerator init.";
    connectOwnSignals();
}

UIGenerator::~UIGenerator()
{
    // Tasks may be waiting for this thread in a blocking call: drop their calls, which
    // wakes them, until every task has seen that the generator is going and returned.
    mDead = true;
    // The wait is capped at 30 s.
    QDeadlineTimer deadline(30000);
    while (mRunning.load() > 0 && !deadline.hasExpired()) {
        // A task in a blocking call waits on its posted meta-call. Removing the event releases it
        // so the task can see mDead and return.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        QThread::msleep(1);
    }
    // Each task posts its reapRetired call before lowering mRunning, so these last posts are
    // dropped here.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // Widgets that are children of the generator die after its members: their commit
    // gates must not be looked up then. A commit still waiting goes with the generator.
    for (auto it = mCommitGates.constBegin(); it != mCommitGates.constEnd(); ++it)
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
    // Retired widgets were reparented to the generator and hidden. They are deleted directly here,
    // since a deferred delete would run after the generator is gone.
    for (const QPointer<QWidget> &w : mRetired)
        delete w.data();
}

IQModel *UIGenerator::model() const
{
    // Null when the window given to the constructor is not a TuningHost.
    return mHost ? mHost->tuningModel() : nullptr;
}

void UIGenerator::connectOwnSignals()
{
    const auto blocking = Qt::BlockingQueuedConnection;
    const auto automatic = Qt::AutoConnection;
// Connects SignalName to the slot Name. Blocking ones make the task wait until the slot has run on
// the GUI thread; for the create signals, this is how the new widget comes back as the signal's
// return value. Automatic ones are queued when emitted from a task. All of them go to the same
// event queue, so they run in the order the task emitted them.
#define TONVIX_SELF(name, type) connect(this, &UIGenerator::Signal##name, this, &UIGenerator::name, type)
    connect(this, &UIGenerator::signalSendToToolServer, this, &UIGenerator::slotSendToToolServer);
    connect(this, &UIGenerator::signalReceiveFromToolServer, this, &UIGenerator::slotReceiveFromToolServer);

    TONVIX_SELF(CreateDataCell, blocking);
    TONVIX_SELF(CreateDataCellOneCombo, blocking);
    TONVIX_SELF(CreateDataCellTwoCombo, blocking);
    TONVIX_SELF(CreateDataWin, blocking);
    TONVIX_SELF(CreateDataWinOneCombo, blocking);
    TONVIX_SELF(ShowHideDataCell, automatic);

    TONVIX_SELF(AppendDataBoolButton, automatic);
    TONVIX_SELF(AppendDataBoolButtonOneCombo, automatic);
    TONVIX_SELF(AppendDataBoolButtonTwoCombo, automatic);
    TONVIX_SELF(AppendDataComboBox, automatic);
    TONVIX_SELF(AppendDataComboBoxOneCombo, automatic);
    TONVIX_SELF(AppendDataComboBoxTwoCombo, automatic);
    TONVIX_SELF(AppendDataLineEdit, automatic);
    TONVIX_SELF(AppendDataLineEditOneCombo, automatic);
    TONVIX_SELF(AppendDataLineEditTwoCombo, automatic);
    TONVIX_SELF(AppendDataSpinAndSlide, automatic);
    TONVIX_SELF(AppendDataSpinAndSlideOneCombo, automatic);
    TONVIX_SELF(AppendDataSpinAndSlideTwoCombo, automatic);

    TONVIX_SELF(AppendDataTableEditString, automatic);
    TONVIX_SELF(AppendDataTableEditOneComboString, automatic);
    TONVIX_SELF(AppendDataTableEditTwoComboString, automatic);
    TONVIX_SELF(AppendDataTableEditU32, automatic);
    TONVIX_SELF(AppendDataTableEditOneComboU32, automatic);
    TONVIX_SELF(AppendDataTableEditTwoComboU32, automatic);
    TONVIX_SELF(AppendDataTableEditS32, automatic);
    TONVIX_SELF(AppendDataTableEditOneComboS32, automatic);
    TONVIX_SELF(AppendDataTableEditTwoComboS32, automatic);
    TONVIX_SELF(AppendDataTableEditDouble, automatic);
    TONVIX_SELF(AppendDataTableEditOneComboDouble, automatic);
    TONVIX_SELF(AppendDataTableEditTwoComboDouble, automatic);

    TONVIX_SELF(AppendDataPushButtonForCell, automatic);
    TONVIX_SELF(AppendDataPushButtonForOneCombo, automatic);
    // SignalAppendDataPushButtonForTwoCombo stays unconnected: nothing emits it.
    TONVIX_SELF(AppendDataPushButtonForChart, automatic);
    TONVIX_SELF(AppendDataPushButtonOneComboIQGroup, automatic);
    TONVIX_SELF(AppendDataPushButtonOneComboIQGroupArray, automatic);
    TONVIX_SELF(AppendDataPushButtonTwoComboIQGroup, automatic);
    TONVIX_SELF(AppendDataPushButtonTwoComboIQGroupArray, automatic);
    TONVIX_SELF(AppendDataPushButtonForUIArrayTable, blocking);
    TONVIX_SELF(AppendDataPushButtonForOneComboUIArrayTable, blocking);
    TONVIX_SELF(AppendDataPushButtonForTwoComboUIArrayTable, blocking);
    TONVIX_SELF(AppendDataPushButtonForUIGamma, blocking);

    TONVIX_SELF(TwoComboCellSetLabelText, automatic);
    TONVIX_SELF(TwoComboCellClearComboText, automatic);
    TONVIX_SELF(TwoComboCellAppendComboText, automatic);
    TONVIX_SELF(DataChartAddLine, automatic);
    TONVIX_SELF(DataChartAddSpline, automatic);
#undef TONVIX_SELF
}

// ---- pages ---------------------------------------------------------------------

namespace {
// The toggle alternates between 0 and 1, so two nudges in a row leave the size where it was.
int nudgeToggle = 0; // shared by every generator: the first nudge grows, the next shrinks
}

UIGenerator::TaskContext UIGenerator::taskContext() const
{
    TaskContext context;
    if (mHost) {
        // The shared model keeps the model alive while a worker reads it.
        context.model = mHost->tuningModelShared();
        // The enum table is copied into the context.
        context.enums = mHost->tuningEnumTable();
    }
    context.pendingCellType = pendingCellType;
    // The generation at start. A later clearPage changes mGeneration, which makes this task stale.
    context.generation = mGeneration.load();
    return context;
}

void UIGenerator::startTask(std::function<void()> fn)
{
    // Counted before the task is queued, so reapRetired holds back even before the task starts.
    ++mRunning;
    QPointer<UIGenerator> self(this);
    // The raw this is used on the worker for mDead and for posting. The QPointer is only tested on
    // the GUI thread, inside the posted call.
    QtConcurrent::run([this, self, fn = std::move(fn)] {
        if (!mDead)
            fn();
        // Queued behind every call the task made, so retired cells are released only
        // after their last rows arrived.
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                self->reapRetired();
        }, Qt::QueuedConnection);
        // Lowered after posting. If the posted reap runs first, it still sees this task and leaves
        // its widgets for a later reap.
        --mRunning;
    });
}

bool UIGenerator::isStale(int generation) const
{
    // Window tasks carry kWindowTask and do not stop when the page is cleared; only the
    // generator's destruction stops them.
    return mDead.load() || (generation != kWindowTask && mGeneration.load() != generation);
}

bool UIGenerator::isLiveTarget(QWidget *target) const
{
    if (!target)
        return false;
    const auto it = mTargets.constFind(target);
    // A widget that was never tracked counts as live. A tracked one is live until its QPointer
    // goes null.
    return it == mTargets.constEnd() || !it->isNull();
}

void UIGenerator::trackTarget(QWidget *target)
{
    if (target)
        mTargets.insert(target, QPointer<QWidget>(target));
}

std::shared_ptr<IQGroup> UIGenerator::takeCopy(IQGroup *copy)
{
    // Tasks insert copies from worker threads in emitRows while the GUI thread takes and clears
    // them, hence the mutex.
    std::lock_guard<std::mutex> lock(mCopiesMutex);
    return mCopies.take(copy);
}

void UIGenerator::retireStaleCell(QWidget *cell)
{
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    if (!box)
        return;
    if (pageLayout) {
        for (int i = 0; i < pageLayout->count(); ++i) {
            if (pageLayout->itemAt(i)->widget() == box) {
                // Only the layout item is deleted; the box itself goes to CellSupport::retire.
                delete pageLayout->takeAt(i);
                break;
            }
        }
    }
    CellSupport::retire(this, box);
}

void UIGenerator::clearPage()
{
    // Raised even without a layout, so every task built for the old page turns stale.
    ++mGeneration;
    if (!pageLayout)
        return;
    // Widgets are hidden, kept under the generator and listed in mRetired rather than deleted. A
    // running task may still address them, and reapRetired frees them once no task runs.
    while (QLayoutItem *item = pageLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(this);
            mRetired.append(widget);
        }
        delete item;
    }
    reapRetired();
}

void UIGenerator::reapRetired()
{
    // While any task runs nothing is freed. The reap that each task posts when it ends tries
    // again.
    if (mRunning.load() > 0)
        return;
    for (const QPointer<QWidget> &w : mRetired)
        if (w)
            w->deleteLater();
    mRetired.clear();
    {
        // Copies no row took (their build went stale) are not needed any more.
        std::lock_guard<std::mutex> lock(mCopiesMutex);
        // The generator's share of each copy is dropped. A copy that a button took through
        // takeCopy lives on with that button.
        mCopies.clear();
    }
    // Entries of widgets already gone are pruned so the table does not keep growing.
    for (auto it = mTargets.begin(); it != mTargets.end();)
        it = it->isNull() ? mTargets.erase(it) : std::next(it);
}

void UIGenerator::GeneratePage(IQGroup *group, bool nudge)
{
    clearPage();
    mPageGroup = group;
    // Without a host or shared model, no task starts and the page stays empty.
    if (group && mHost && mHost->tuningModelShared()) {
        const TaskContext context = taskContext();
        startTask([this, group, context] { BuildPage(group, 0, context); });
    }
    if (nudge) {
        // One second later the host's nudge widget is resized by one pixel. From 800x600 it goes
        // to 801x601, and the next nudge brings it back to 800x600.
        QTimer::singleShot(1000, this, [this] {
            QWidget *target = mHost ? mHost->nudgeWidget() : nullptr;
            if (!target)
                return;
            const int step = nudgeToggle == 0 ? 1 : -1;
            nudgeToggle = 1 - nudgeToggle;
            target->resize(target->width() + step, target->height() + step);
        });
    }
}

// The second argument is ignored.
void UIGenerator::GenerateWindowPage(IQGroup *group, int, int noRWBtnFlag)
{
    clearPage();
    mPageGroup = group;
    if (group && mHost && mHost->tuningModelShared()) {
        const TaskContext context = taskContext();
        startTask([this, group, noRWBtnFlag, context] { BuildPage(group, noRWBtnFlag, context); });
    }
}

void UIGenerator::BuildPage(IQGroup *group, int noRWBtnFlag, const TaskContext &context)
{
    // Checked again on the worker, since the page may have been cleared between start and run.
    if (!context.model || isStale(context.generation))
        return;
    PagePlan::Planner planner(context.model.get(), context.enums, context.pendingCellType);
    const QList<PagePlan::Cell> cells = planner.planPage(group);
    // Building stops at the first cell that goes stale or that no widget was made for.
    for (const PagePlan::Cell &cell : cells)
        if (!emitCell(cell, noRWBtnFlag, context.generation))
            return;
}

void UIGenerator::GenerateDataCell(QWidget *pDataCell, IQObject *member, int noRWBtnFlag, const TaskContext &context)
{
    if (!context.model || !member)
        return;
    // With an existing cell, the member's rows are refilled into it. Otherwise a new cell is
    // planned, and a member that gets no cell adds nothing.
    if (pDataCell) {
        FillDataCell(pDataCell, member, context);
        return;
    }
    PagePlan::Planner planner(context.model.get(), context.enums, context.pendingCellType);
    PagePlan::Cell cell;
    if (planner.planMemberCell(member, &cell))
        emitCell(cell, noRWBtnFlag, context.generation);
}

void UIGenerator::FillDataCell(QWidget *pDataCell, IQObject *member, const TaskContext &context)
{
    if (!context.model || !member || isStale(context.generation))
        return;
    PagePlan::Planner planner(context.model.get(), context.enums, context.pendingCellType);
    const QList<PagePlan::Row> rows = planner.planFill(member);
    // The cell stays hidden while it refills and is shown again only when every row arrived for
    // the current page. A stale refill leaves it hidden.
    emit SignalShowHideDataCell(pDataCell, false);
    if (emitRows(pDataCell, rows, context.generation))
        emit SignalShowHideDataCell(pDataCell, true);
}

bool UIGenerator::emitCell(const PagePlan::Cell &cell, int noRWBtnFlag, int generation, int targetCellIndex,
                           QWidget **created)
{
    if (isStale(generation))
        return false;
    QWidget *widget = nullptr;
    // The create signals are blocking, so the task gets back the widget made on the GUI thread.
    switch (cell.kind) {
    case PagePlan::CellKind::Cell:
        widget = emit SignalCreateDataCell(this, cell.tag, cell.title, targetCellIndex, noRWBtnFlag);
        break;
    case PagePlan::CellKind::CellOneCombo:
        widget = emit SignalCreateDataCellOneCombo(this, cell.tag, cell.title, targetCellIndex, noRWBtnFlag);
        break;
    case PagePlan::CellKind::CellTwoCombo:
        widget = emit SignalCreateDataCellTwoCombo(this, cell.tag, cell.title, targetCellIndex, noRWBtnFlag);
        break;
    }
    if (created)
        *created = widget;
    // Checked again because the GUI thread may have cleared the page while the blocking create
    // ran.
    if (widget && isStale(generation)) {
        // The page was emptied while the cell was being made: it must not stay on the
        // new page. The GUI thread may have deleted the cell already, so only the GUI
        // thread looks at it, through the cell's tracking entry.
        QMetaObject::invokeMethod(this, [this, widget] {
            const auto it = mTargets.constFind(widget);
            if (it != mTargets.constEnd() && !it->isNull())
                retireStaleCell(widget);
        }, Qt::QueuedConnection);
        return false;
    }
    // Null when the cell's create signal returned no widget.
    if (!widget)
        return false;
    // Hidden while its rows arrive and shown only after the last one. A stale page leaves it
    // hidden.
    emit SignalShowHideDataCell(widget, false);
    if (!emitRows(widget, cell.rows, generation))
        return false;
    emit SignalShowHideDataCell(widget, true);
    return true;
}

bool UIGenerator::emitRows(QWidget *cell, const QList<PagePlan::Row> &rows, int generation)
{
    using PagePlan::RowKind;
    using PagePlan::Variant;
    for (const PagePlan::Row &r : rows) {
        if (isStale(generation))
            return false;
        // Hidden members add no row, but header rows are always sent, because the two-selector
        // header needs its labels and entries.
        if (r.hidden && r.kind != RowKind::HeaderLabel && r.kind != RowKind::HeaderEntry)
            continue;
        // A row that is neither OneCombo nor TwoCombo uses the plain signal.
        const bool one = r.variant == Variant::OneCombo;
        const bool two = r.variant == Variant::TwoCombo;
        switch (r.kind) {
        case RowKind::Switch:
            if (two) emit SignalAppendDataBoolButtonTwoCombo(cell, r.page, r.tag, r.label, r.boolValue);
            else if (one) emit SignalAppendDataBoolButtonOneCombo(cell, r.page, r.tag, r.label, r.boolValue);
            else emit SignalAppendDataBoolButton(cell, r.page, r.tag, r.label, r.boolValue);
            break;
        case RowKind::Choice:
            if (two) emit SignalAppendDataComboBoxTwoCombo(cell, r.page, r.tag, r.label, r.items, r.currentIndex);
            else if (one) emit SignalAppendDataComboBoxOneCombo(cell, r.page, r.tag, r.label, r.items, r.currentIndex);
            else emit SignalAppendDataComboBox(cell, r.page, r.tag, r.label, r.items, r.currentIndex);
            break;
        case RowKind::Text:
            if (two) emit SignalAppendDataLineEditTwoCombo(cell, r.page, r.tag, r.label, r.text);
            else if (one) emit SignalAppendDataLineEditOneCombo(cell, r.page, r.tag, r.label, r.text);
            else emit SignalAppendDataLineEdit(cell, r.page, r.tag, r.label, r.text);
            break;
        case RowKind::Number:
            if (two)
                emit SignalAppendDataSpinAndSlideTwoCombo(cell, r.page, r.tag, r.label, r.value, r.value, r.minValue,
                                                          r.maxValue, r.digit, r.dataType);
            else if (one)
                emit SignalAppendDataSpinAndSlideOneCombo(cell, r.page, r.tag, r.label, r.value, r.value, r.minValue,
                                                          r.maxValue, r.digit, r.dataType);
            else
                emit SignalAppendDataSpinAndSlide(cell, r.page, r.tag, r.label, r.value, r.value, r.minValue,
                                                  r.maxValue, r.digit, r.dataType);
            break;
        case RowKind::TextTable:
            if (two)
                emit SignalAppendDataTableEditTwoComboString(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode,
                                                             r.rows, r.cols, r.strings, 0);
            else if (one)
                emit SignalAppendDataTableEditOneComboString(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode,
                                                             r.rows, r.cols, r.strings);
            else
                emit SignalAppendDataTableEditString(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode, r.rows,
                                                     r.cols, r.strings);
            break;
        case RowKind::UIntTable:
            if (two)
                emit SignalAppendDataTableEditTwoComboU32(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode,
                                                          r.rows, r.cols, r.uints, r.uintMin, r.uintMax, r.digit);
            else if (one)
                emit SignalAppendDataTableEditOneComboU32(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode,
                                                          r.rows, r.cols, r.uints, r.uintMin, r.uintMax, r.digit);
            else
                emit SignalAppendDataTableEditU32(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode, r.rows,
                                                  r.cols, r.uints, r.uintMin, r.uintMax, r.digit);
            break;
        case RowKind::IntTable:
            if (two)
                emit SignalAppendDataTableEditTwoComboS32(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode,
                                                          r.rows, r.cols, r.ints, r.intMin, r.intMax, r.digit);
            else if (one)
                emit SignalAppendDataTableEditOneComboS32(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode,
                                                          r.rows, r.cols, r.ints, r.intMin, r.intMax, r.digit);
            else
                emit SignalAppendDataTableEditS32(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode, r.rows,
                                                  r.cols, r.ints, r.intMin, r.intMax, r.digit);
            break;
        case RowKind::RealTable:
            if (two)
                emit SignalAppendDataTableEditTwoComboDouble(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode,
                                                             r.rows, r.cols, r.doubles, r.minValue, r.maxValue, r.digit);
            else if (one)
                emit SignalAppendDataTableEditOneComboDouble(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode,
                                                             r.rows, r.cols, r.doubles, r.minValue, r.maxValue, r.digit);
            else
                emit SignalAppendDataTableEditDouble(cell, r.page, r.tag, r.label, r.buttonText, r.extendMode, r.rows,
                                                     r.cols, r.doubles, r.minValue, r.maxValue, r.digit);
            break;
        case RowKind::ArrayTableButton: {
            {
                std::lock_guard<std::mutex> lock(mCopiesMutex);
                // Keyed by the raw pointer the button receives. The generator holds a share until
                // takeCopy hands it over or reapRetired clears it, so the copy outlives the task
                // that made it.
                mCopies.insert(r.groupCopy.get(), r.groupCopy);
            }
            IQGroup *copy = r.groupCopy.get();
            if (two)
                emit SignalAppendDataPushButtonForTwoComboUIArrayTable(cell, r.page, r.tag, r.label, r.buttonText, copy,
                                                                       r.extendable);
            else if (one)
                emit SignalAppendDataPushButtonForOneComboUIArrayTable(cell, r.page, r.tag, r.label, r.buttonText, copy,
                                                                       r.extendable);
            else
                emit SignalAppendDataPushButtonForUIArrayTable(cell, r.page, r.tag, r.label, r.buttonText, copy,
                                                               r.extendable);
            break;
        }
        // Plain and TwoCombo rows both go through SignalAppendDataPushButtonForOneCombo.
        case RowKind::GroupListButton:
            if (one)
                emit SignalAppendDataPushButtonOneComboIQGroupArray(cell, r.page, r.tag, r.label, r.buttonText,
                                                                    r.groupArray);
            else
                emit SignalAppendDataPushButtonForOneCombo(cell, r.page, r.tag, r.label, r.buttonText, r.groupArray);
            break;
        case RowKind::GroupButton:
            // Only OneCombo rows pass the flattened copy, registered like an array-table copy. The
            // other variants pass the group itself.
            if (one) {
                {
                    std::lock_guard<std::mutex> lock(mCopiesMutex);
                    mCopies.insert(r.groupCopy.get(), r.groupCopy);
                }
                emit SignalAppendDataPushButtonOneComboIQGroup(cell, r.page, r.tag, r.label, r.buttonText,
                                                               r.groupCopy.get());
            } else {
                emit SignalAppendDataPushButtonForCell(cell, r.page, r.tag, r.label, r.buttonText, r.group);
            }
            break;
        case RowKind::CurveButton:
            // Curve buttons always get page -1 and a null group, whatever the row holds.
            emit SignalAppendDataPushButtonForUIGamma(cell, -1, r.tag, r.label, r.buttonText, nullptr);
            break;
        case RowKind::HeaderLabel:
            emit SignalTwoComboCellSetLabelText(cell, r.text, r.headerIndex);
            break;
        case RowKind::HeaderEntry:
            emit SignalTwoComboCellAppendComboText(cell, r.text, r.headerIndex);
            break;
        }
    }
    // Tells the caller whether all rows went out for a page that is still current.
    return !isStale(generation);
}

// ---- cells ---------------------------------------------------------------------

DataCell *UIGenerator::CreateDataCell(UIGenerator *cellParent, QString widgetTag, QString dataCellName,
                                      int targetCellIndex, int noRWBtnFlag)
{
    auto *cell = new DataCell(cellParent, widgetTag, dataCellName, targetCellIndex, noRWBtnFlag);
    // Tracked so that later calls on a cell deleted meanwhile can be detected.
    trackTarget(cell);
    return cell;
}

DataCellOneCombo *UIGenerator::CreateDataCellOneCombo(UIGenerator *cellParent, QString widgetTag,
                                                      QString dataCellName, int targetCellIndex, int noRWBtnFlag)
{
    auto *cell = new DataCellOneCombo(cellParent, widgetTag, dataCellName, targetCellIndex, noRWBtnFlag);
    trackTarget(cell);
    return cell;
}

DataCellTwoCombo *UIGenerator::CreateDataCellTwoCombo(UIGenerator *cellParent, QString widgetTag,
                                                      QString dataCellName, int targetCellIndex, int noRWBtnFlag)
{
    auto *cell = new DataCellTwoCombo(cellParent, widgetTag, dataCellName, targetCellIndex, noRWBtnFlag);
    trackTarget(cell);
    return cell;
}

DataWin *UIGenerator::CreateDataWin(QWidget *cellParent, QString widgetTag, QString dataCellName)
{
    auto *window = new DataWin(cellParent, widgetTag, dataCellName);
    trackTarget(window);
    trackWindow(window->cellWindow);
    return window;
}

DataWinOneCombo *UIGenerator::CreateDataWinOneCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName)
{
    auto *window = new DataWinOneCombo(cellParent, widgetTag, dataCellName);
    trackTarget(window);
    trackWindow(window->cellWindow);
    return window;
}

void UIGenerator::ShowHideDataCell(QWidget *pDataCell, bool showFlag)
{
    if (!isLiveTarget(pDataCell))
        return;
    QGroupBox *box = CellSupport::groupBoxOf(pDataCell);
    // A widget CellSupport does not resolve is searched for a child named "groupBox".
    if (!box && pDataCell)
        box = pDataCell->findChild<QGroupBox *>(QStringLiteral("groupBox"));
    if (!box)
        return;
    if (showFlag) {
        QThread::usleep(2);
        box->setVisible(true);
    } else {
        box->setVisible(false);
    }
}

// ---- two-selector headers ---------------------------------------------------------

namespace {

// The header widgets of a two-selector cell; a test may also hand a plain widget that
// holds them under their object names.
template <class T> T *headerWidget(QWidget *cell, const char *name)
{
    // For a real two-selector cell, the members are read directly. An unknown name gives null.
    if (auto *two = qobject_cast<DataCellTwoCombo *>(cell)) {
        const QString n = QLatin1String(name);
        if (n == QLatin1String("index1Text")) return qobject_cast<T *>(two->index1Text);
        if (n == QLatin1String("index2Text")) return qobject_cast<T *>(two->index2Text);
        if (n == QLatin1String("comboBox_1")) return qobject_cast<T *>(two->comboBox_1);
        if (n == QLatin1String("comboBox_2")) return qobject_cast<T *>(two->comboBox_2);
        return nullptr;
    }
    // For any other widget, the search is by object name among its children.
    return cell ? cell->findChild<T *>(QLatin1String(name)) : nullptr;
}

} // namespace

void UIGenerator::TwoComboCellSetLabelText(QWidget *pDataCell, QString targetText, int labelIdx)
{
    if (!isLiveTarget(pDataCell))
        return;
    // Only labels 1 and 2 exist; other indices are ignored.
    if (labelIdx != 1 && labelIdx != 2)
        return;
    auto *edit = headerWidget<QLineEdit>(pDataCell, labelIdx == 1 ? "index1Text" : "index2Text");
    if (!edit)
        return;
    edit->setText(targetText);
    edit->setToolTip(targetText);
}

void UIGenerator::TwoComboCellClearComboText(QWidget *pDataCell)
{
    if (!isLiveTarget(pDataCell))
        return;
    if (auto *combo = headerWidget<QComboBox>(pDataCell, "comboBox_2"))
        combo->clear();
}

void UIGenerator::TwoComboCellAppendComboText(QWidget *pDataCell, QString targetText, int comboIdx)
{
    if (!isLiveTarget(pDataCell))
        return;
    auto *first = headerWidget<QComboBox>(pDataCell, "comboBox_1");
    auto *second = headerWidget<QComboBox>(pDataCell, "comboBox_2");
    QComboBox *combo = comboIdx == 1 ? first : comboIdx == 2 ? second : nullptr;
    // An exact, case-sensitive duplicate is not added again. If "Ch0" is already listed, a second
    // "Ch0" is skipped, while "ch0" would be added. An index other than 1 or 2 adds nothing.
    if (combo && combo->findText(targetText, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        combo->addItem(targetText);
        combo->setItemData(combo->count() - 1, targetText, Qt::ToolTipRole);
    }
    // The tooltips of both selectors are refreshed to their current text on every call.
    if (first)
        first->setToolTip(first->currentText());
    if (second)
        second->setToolTip(second->currentText());
}

// ---- input gates ------------------------------------------------------------------

bool UIGenerator::eventFilter(QObject *watched, QEvent *event)
{
    const QString name = watched->objectName();
    // Only widgets named as a slider or spin box of a number row are gated. Others get the default
    // handling.
    if (name != QLatin1String("horizontalSlider") && name != QLatin1String("doubleSpinBox"))
        return QWidget::eventFilter(watched, event);
    // Keystrokes always pass: what they commit is throttled by throttleCommit. Mouse
    // presses on one widget pass at most once per gate period.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    // The first press on a widget creates an empty entry here.
    QPointer<QTimer> &gate = mMouseGates[watched];
    // A press within kGateMs of the last one that passed is swallowed.
    if (gate && gate->isActive())
        return true;
    if (!gate) {
        gate = new QTimer(this);
        gate->setSingleShot(true);
        gate->setInterval(kGateMs);
        // The gate timer leaves with its widget, and the table entry is removed.
        connect(watched, &QObject::destroyed, this, [this, watched] {
            if (QTimer *t = mMouseGates.take(watched))
                t->deleteLater();
        });
    }
    // Each press that passes starts a new gate period.
    gate->start();
    return false;
}

void UIGenerator::throttleCommit(QObject *widget, std::function<void()> commit)
{
    // A null widget or an empty commit is ignored.
    if (!widget || !commit)
        return;
    Gate &gate = mCommitGates[widget];
    // During a gate period only the newest commit is kept. Commits A at 0 ms, B at 10 ms and C at
    // 20 ms run A at once and C when the period ends; B is dropped.
    if (gate.timer && gate.timer->isActive()) {
        gate.pending = std::move(commit);
        return;
    }
    if (!gate.timer) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kGateMs);
        gate.timer = timer;
        connect(timer, &QTimer::timeout, this, [this, widget] {
            auto it = mCommitGates.find(widget);
            if (it == mCommitGates.end() || !it->pending)
                return;
            // The pending commit is taken out and the period restarted before it runs. A commit
            // made meanwhile waits for the next period, and with none pending the gate simply
            // lapses.
            std::function<void()> next = std::move(it->pending);
            it->pending = nullptr;
            it->timer->start();
            next();
        });
        connect(widget, &QObject::destroyed, this, [this, widget] {
            Gate gone = mCommitGates.take(widget);
            if (gone.timer)
                gone.timer->deleteLater();
            // A commit still waiting carries its value: it is made, not lost.
            if (gone.pending)
                gone.pending();
        });
    }
    // An idle gate runs the commit at once and opens a new period.
    gate.timer->start();
    commit();
}

#include "moc_UIGenerator.cpp"
