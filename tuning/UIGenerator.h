/*
 * Declares a hidden widget that builds tuning pages from a parameter model in two halves. Pool
 * tasks plan a group's page and emit one Signal-prefixed signal per cell, row, window or chart
 * step, and the matching slots create the widgets on the GUI thread. Each task starts from a
 * TaskContext snapshot and checks its generation through isStale, so a build started before the
 * page was emptied drops its output instead of filling cells the page no longer shows. Edits made
 * in rows reach the board through throttleCommit, AutoWriteCellData and signalSendToToolServer.
 * Board replies come back through slotReceiveFromToolServer and are matched against the single
 * open PendingRequest.
 */
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "EnumTable.h"
#include "PagePlan.h"

#include "IQGroup.h"
#include "IQGroupArray.h"

// Only pointers to these classes and to cJSON appear in this header, so forward declarations are
// enough, and files that include it need not pull in the cell, window, chart or JSON headers.
class DataCell;
class DataCellOneCombo;
class DataCellTwoCombo;
class DataChartView;
class DataWin;
class DataWinOneCombo;
class FlowLayout;
class IQModel;
struct cJSON;
class QPushButton;
class QTimer;
class TuningHost;

namespace QtCharts {
// The chart series classes live in the QtCharts namespace, so they are declared inside it; the
// same names declared outside it would be different, unrelated types.
class QLineSeries;
class QScatterSeries;
class QSplineSeries;
} // namespace QtCharts

// Turns parameter groups of the model into pages of cells and carries the tuning link
// to the board. Pool tasks walk the model and only emit; the slots run on the GUI
// thread and build the widgets. Never shown.
class UIGenerator : public QWidget
{
    Q_OBJECT

public:
    // mainWindow is also the parent; it must implement TuningHost.
    explicit UIGenerator(QWidget *mainWindow);
    // The destructor has to keep startTask's promise: returning while runningTasks() is above zero
    // would leave a pool task working on a freed generator.
    ~UIGenerator() override;

    // Each watched widget is the key of its own entry in mMouseGates, so one widget's mouse
    // traffic never holds back another's. As with any Qt event filter, returning true swallows the
    // event and false passes it on.
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The host is not owned here; it is the main window, which is also the QObject parent, and a
    // parent outlives its children.
    TuningHost *host() const { return mHost; }
    // Returns a raw pointer meant for GUI-thread use. A pool task should read TaskContext::model
    // instead, because its shared_ptr keeps the model alive for the whole task.
    IQModel *model() const;

    // Empties the page, then builds the page of group on the global thread pool; with
    // nudge the main window's central widget is nudged 1000 ms later.
    void GeneratePage(IQGroup *group, bool nudge);
    void GenerateWindowPage(IQGroup *group, int unused, int noRWBtnFlag);
    // Takes every cell out of the page layout. Cells that a running build may still
    // fill are kept hidden until the builds have finished, then released.
    void clearPage();
    // The group of the page built last (null before the first build).
    IQGroup *pageGroup() const { return mPageGroup; }
    // Number of page, cell and refresh tasks still running.
    int runningTasks() const { return mRunning.load(); }

    // What a pool task needs, taken on the GUI thread when the task starts.
    struct TaskContext
    {
        // Shared ownership: the model cannot be destroyed while any task still holds its context,
        // whatever happens to the other references meanwhile.
        std::shared_ptr<IQModel> model;
        // Held by value, so the pool thread reads its own table and never one that the GUI thread
        // may be changing.
        EnumTable enums;
        // Snapshot of UIGenerator::pendingCellType. That field is written on the GUI thread, so
        // tasks read this copy instead.
        QString pendingCellType;
        // The generation the task was started under; emitCell and emitRows take it and hand it to
        // isStale. Example: a build started under generation 3 keeps going until the page is
        // emptied; from then on isStale(3) is true, emitCell returns false and the build stops
        // emitting.
        int generation = 0;
    };
    // Call this on the GUI thread just before startTask and capture the result by value in the
    // task's lambda. Calling it from a pool thread would read pendingCellType while the GUI thread
    // may be writing it.
    TaskContext taskContext() const;
    // Starts fn on the global thread pool as one of this generator's tasks: the
    // generator is not destroyed before fn returns.
    void startTask(std::function<void()> fn);

    // The page task: plans the page of group and turns the plan into cells and rows.
    void BuildPage(IQGroup *group, int noRWBtnFlag, const TaskContext &context);
    // Creates and fills the cell of one member, or (with pDataCell) adds the member's
    // rows to that cell. Pool thread.
    void GenerateDataCell(QWidget *pDataCell, IQObject *member, int noRWBtnFlag, const TaskContext &context);
    void FillDataCell(QWidget *pDataCell, IQObject *member, const TaskContext &context);

    // Emits the cell of a plan; false when the build went stale on the way. Pool thread.
    bool emitCell(const PagePlan::Cell &cell, int noRWBtnFlag, int generation, int targetCellIndex = -1,
                  QWidget **created = nullptr);
    // Adds rows to a cell that already exists. Like emitCell, it returns false once the generation
    // has gone stale, and the caller should then emit nothing more for that build.
    bool emitRows(QWidget *cell, const QList<PagePlan::Row> &rows, int generation);
    // A page build is stale once the page was emptied or the generator is going; a
    // window task (generation kWindowTask) only when the generator is going.
    bool isStale(int generation) const;
    // The value -1 lies below mGeneration's start value of 0, so while the counter only counts up,
    // a window task's generation never matches a page build's. Because isStale treats this value
    // on its own, emptying the page does not stop window tasks.
    static constexpr int kWindowTask = -1;
    // Whether a cell or window made by this generator is still alive; a widget the
    // generator did not make counts as alive.
    bool isLiveTarget(QWidget *target) const;

    // Runs commit now when widget's commit gate is open and closes the gate for 500 ms;
    // while it is closed the latest commit waits and runs when the gate opens again, so
    // no value is lost and a widget commits at most once per 500 ms.
    void throttleCommit(QObject *widget, std::function<void()> commit);

    // The 500 ms a commit gate stays closed. Example: commits at 0, 100 and 300 ms; the first runs
    // at once, the second is parked in Gate::pending, and the third replaces it. The third then
    // runs when the gate reopens at 500 ms, which closes the gate again until 1000 ms.
    static constexpr int kGateMs = 500;
    // Each curve array holds 4097 doubles, and 4097 × 8 = 32776 bytes, so curveX and curveY
    // together put about 64 KB inside every UIGenerator object.
    static constexpr int kCurvePoints = 4097;

    // The same pointer the constructor receives. It is also the QObject parent, so this object
    // neither owns nor deletes it.
    QWidget *mainWindow = nullptr;
    // Qt layouts have no locking, so this layout must be changed on the GUI thread. Pool tasks
    // reach it only through signals whose slots run there.
    FlowLayout *pageLayout = nullptr;
    // The three series are only used through pointers, which is why the QtCharts classes above are
    // declared rather than included.
    QtCharts::QLineSeries *lineSeries = nullptr;
    QtCharts::QSplineSeries *splineSeries = nullptr;
    QtCharts::QScatterSeries *controlPointSeries = nullptr;
    QPointF hoveredPoint;
    // Starts at -1, a value no point index can take, so it reads as nothing selected until a point
    // is picked.
    int selectedPointIndex = -1;
    // These four are plain GUI-thread fields with no locking. A pool task must take what it needs
    // through TaskContext or RefreshRequest, which are filled when the task starts, rather than
    // read them directly.
    QString pendingWidgetTag;
    QString pendingCellType;
    QString currentCellName;
    int currentCellIndex = -1;
    // Default of 20 control points. DataChartAddSpline has a parameter of the same name, which
    // hides this field inside that slot, so the slot sees its argument and not this value.
    int controlPointNumber = 20;
    // The sampled curve is indexed from 0 to kCurvePoints - 1, which is 4096. The member
    // initialiser zero-fills both arrays before any curve is computed.
    double curveX[kCurvePoints] = {};
    double curveY[kCurvePoints] = {};
    double gammaCoeff = -1.0;
    double gammaSlope = -1.0;

    // Called by every row handler after it wrote a value: with "Auto Write" on, sends the
    // difference between the model and the board's last known state of fullPath.
    void AutoWriteCellData(QString fullPath);
    // Whether a path lies in a system part ("/uapi/0", "/sys_static_cfg", "/sensor_calib",
    // "/module_calib"), whose patches are made against the document baseline.
    static bool isSystemPath(const QString &path);

    // Pool tasks of the sub-windows and the cell refresh.
    void BuildGroupWindow(QString widgetTag, QString labelStr, QString btnStr, IQGroup *group, const TaskContext &context);
    // Takes a stackWidgetIdx instead of a group pointer. All three window builders receive the
    // context by const reference, so it must stay alive until the call returns.
    void BuildGroupWindowByTag(QString widgetTag, QString labelStr, QString btnStr, int stackWidgetIdx,
                               const TaskContext &context);
    // Builds a window for an IQGroupArray rather than a single group. The context keeps only the
    // model alive, so the list pointer, like any group pointer a window task holds, must stay
    // valid until the task ends.
    void BuildListWindow(QString widgetTag, QString labelStr, QString btnStr, IQGroupArray *list,
                         const TaskContext &context);
    // Rebuilds the cell of the last READ or refresh request in place (param: the page's
    // own leaf cell). The request is read on the GUI thread when the task starts.
    struct RefreshRequest
    {
        QString tag;
        QString cellType;
        // Set to -1 when no cell index was recorded, the same start value as currentCellIndex.
        int cellIndex = -1;
        // Chooses between the page's own leaf cell (true) and the cell of the last READ (false);
        // this is the choice made by startRefresh's argument.
        bool param = false;
    };
    // Takes the request by const reference. A task lambda should therefore capture a copy of the
    // request and the context, not references to objects on the GUI thread's stack.
    void RefreshCell(const RefreshRequest &request, const TaskContext &context);
    void startRefresh(bool param);

    // The request a reply of the board is expected to answer.
    struct PendingRequest
    {
        QString path;   // the path asked for; empty: no request open
        // A default PendingRequest is None with an empty path, which means no request is open.
        enum Kind { None, CellRead, ParamRead, PageRead } kind = None;
    };
    // mPendingRequest holds one path and one kind, so at most one request can be open at a time.
    void expectReply(const QString &path, PendingRequest::Kind kind);
    // Returns a copy, so a caller's view does not change when a later reply closes or replaces the
    // request.
    PendingRequest pendingRequest() const { return mPendingRequest; }
    // slotReceiveFromToolServer's result for a frame that answers no open request: the
    // request stays open (0 is applied, 1 a reply that failed).
    static constexpr int kReplyNotForRequest = 2;

    // Windows opened from button rows that are still open.
    QList<QWidget *> openWindows() const;

signals:
    // Only the data pointer travels through the signal, not the bytes, so over a queued connection
    // the buffer must stay valid until the slot has run. The int result reaches the emitter only
    // over a direct or blocking connection; a queued one yields 0.
    int signalSendToToolServer(int commandID, const char *data, uint dataSize);
    // QByteArray is implicitly shared, so passing it by value copies only a reference until
    // someone writes to it. The int result follows the 0, 1 and kReplyNotForRequest scheme.
    int signalReceiveFromToolServer(QByteArray dataReceived, int onlyUpdateUI = 0, QString widgetTag = QString(),
                                    QString cellType = QString());
    int signalReadCellData(QString widgetTag, QString cellType);
    int signalWriteCellData(QString widgetTag);
    int signalWriteCellDataOneCombo(QString widgetTag);

    // The created cell reaches the emitting pool task only if the connection makes the emitter
    // wait for the slot, as Qt::BlockingQueuedConnection does; a plain queued connection returns
    // null. A blocking connection emitted from the GUI thread itself would deadlock.
    DataCell *SignalCreateDataCell(UIGenerator *cellParent, QString widgetTag, QString dataCellName,
                                   int targetCellIndex = -1, int noRWBtnFlag = 0);
    DataCellOneCombo *SignalCreateDataCellOneCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName,
                                                   int targetCellIndex = -1, int noRWBtnFlag = 0);
    DataCellTwoCombo *SignalCreateDataCellTwoCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName,
                                                   int targetCellIndex = -1, int noRWBtnFlag = 0);
    // Here the parent may be any QWidget, while the other Create signals require a UIGenerator.
    DataWin *SignalCreateDataWin(QWidget *cellParent, QString widgetTag, QString dataCellName);
    DataWinOneCombo *SignalCreateDataWinOneCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName);
    void SignalShowHideDataCell(QWidget *pDataCell, bool showFlag);

    // The Append signals come in plain, OneCombo and TwoCombo families with the same parameters,
    // matching the three Placement values. stackWidgetIdx defaults to -1 in every one of them.
    void SignalAppendDataBoolButton(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                    QString labelStr = QStringLiteral("Label"), bool isEnabled = false);
    void SignalAppendDataBoolButtonOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                            QString labelStr = QStringLiteral("Label"), bool isEnabled = false);
    void SignalAppendDataBoolButtonTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                            QString labelStr = QStringLiteral("Label"), bool isEnabled = false);
    // currentIdx indexes comboBoxStrList; with the default empty list, the default index 0 points
    // at no item.
    void SignalAppendDataComboBox(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                  QString labelStr = QStringLiteral("Label"), QStringList comboBoxStrList = QStringList(),
                                  int currentIdx = 0);
    void SignalAppendDataComboBoxOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                          QString labelStr = QStringLiteral("Label"),
                                          QStringList comboBoxStrList = QStringList(), int currentIdx = 0);
    void SignalAppendDataComboBoxTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                          QString labelStr = QStringLiteral("Label"),
                                          QStringList comboBoxStrList = QStringList(), int currentIdx = 0);
    void SignalAppendDataLineEdit(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                  QString labelStr = QStringLiteral("Label"), QString lineEditValue = QString());
    void SignalAppendDataLineEditOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                          QString labelStr = QStringLiteral("Label"), QString lineEditValue = QString());
    void SignalAppendDataLineEditTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                          QString labelStr = QStringLiteral("Label"), QString lineEditValue = QString());
    // The spin value and the slider value travel separately, together with their range and digit
    // count; with the defaults the range is 0 to 100 with 0 digits. dataType is the same string
    // that writeNumber takes.
    void SignalAppendDataSpinAndSlide(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                      QString labelStr = QStringLiteral("Label"), double spinValue = 0,
                                      double slideValue = 0, double minValue = 0, double maxValue = 100, int digit = 0,
                                      QString dataType = QString());
    void SignalAppendDataSpinAndSlideOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                              QString labelStr = QStringLiteral("Label"), double spinValue = 0,
                                              double slideValue = 0, double minValue = 0, double maxValue = 100,
                                              int digit = 0, QString dataType = QString());
    void SignalAppendDataSpinAndSlideTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                              QString labelStr = QStringLiteral("Label"), double spinValue = 0,
                                              double slideValue = 0, double minValue = 0, double maxValue = 100,
                                              int digit = 0, QString dataType = QString());

    // Tables carry rowCount, columnCount and the values. The string variants have no range; the
    // U32, S32 and Double variants carry minValue and maxValue in their element type, defaulting
    // to 0 and 100.
    void SignalAppendDataTableEditString(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                         QString labelStr = QStringLiteral("Label"),
                                         QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                         int rowCount = 0, int columnCount = 0, QStringList dataList = QStringList());
    void SignalAppendDataTableEditOneComboString(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                 QString widgetTag = QString(), QString labelStr = QStringLiteral("Label"),
                                                 QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                                 int rowCount = 0, int columnCount = 0,
                                                 QStringList dataList = QStringList());
    // Among the string tables, only the TwoCombo variant takes a digit argument.
    void SignalAppendDataTableEditTwoComboString(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                 QString widgetTag = QString(), QString labelStr = QStringLiteral("Label"),
                                                 QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                                 int rowCount = 0, int columnCount = 0,
                                                 QStringList dataList = QStringList(), int digit = 0);
    void SignalAppendDataTableEditU32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                      QString labelStr = QStringLiteral("Label"), QString btnStr = QStringLiteral("Button"),
                                      uint extendMode = 0, int rowCount = 0, int columnCount = 0,
                                      QVector<uint> dataList = QVector<uint>(), uint minValue = 0, uint maxValue = 100,
                                      int digit = 0);
    void SignalAppendDataTableEditOneComboU32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                              QString labelStr = QStringLiteral("Label"),
                                              QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                              int rowCount = 0, int columnCount = 0,
                                              QVector<uint> dataList = QVector<uint>(), uint minValue = 0,
                                              uint maxValue = 100, int digit = 0);
    void SignalAppendDataTableEditTwoComboU32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                              QString labelStr = QStringLiteral("Label"),
                                              QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                              int rowCount = 0, int columnCount = 0,
                                              QVector<uint> dataList = QVector<uint>(), uint minValue = 0,
                                              uint maxValue = 100, int digit = 0);
    void SignalAppendDataTableEditS32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                      QString labelStr = QStringLiteral("Label"), QString btnStr = QStringLiteral("Button"),
                                      uint extendMode = 0, int rowCount = 0, int columnCount = 0,
                                      QVector<int> dataList = QVector<int>(), int minValue = 0, int maxValue = 100,
                                      int digit = 0);
    void SignalAppendDataTableEditOneComboS32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                              QString labelStr = QStringLiteral("Label"),
                                              QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                              int rowCount = 0, int columnCount = 0,
                                              QVector<int> dataList = QVector<int>(), int minValue = 0,
                                              int maxValue = 100, int digit = 0);
    void SignalAppendDataTableEditTwoComboS32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                              QString labelStr = QStringLiteral("Label"),
                                              QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                              int rowCount = 0, int columnCount = 0,
                                              QVector<int> dataList = QVector<int>(), int minValue = 0,
                                              int maxValue = 100, int digit = 0);
    void SignalAppendDataTableEditDouble(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                         QString labelStr = QStringLiteral("Label"),
                                         QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                         int rowCount = 0, int columnCount = 0,
                                         QVector<double> dataList = QVector<double>(), double minValue = 0.0,
                                         double maxValue = 100.0, int digit = 0);
    void SignalAppendDataTableEditOneComboDouble(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                 QString widgetTag = QString(), QString labelStr = QStringLiteral("Label"),
                                                 QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                                 int rowCount = 0, int columnCount = 0,
                                                 QVector<double> dataList = QVector<double>(), double minValue = 0.0,
                                                 double maxValue = 100.0, int digit = 0);
    void SignalAppendDataTableEditTwoComboDouble(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                 QString widgetTag = QString(), QString labelStr = QStringLiteral("Label"),
                                                 QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                                 int rowCount = 0, int columnCount = 0,
                                                 QVector<double> dataList = QVector<double>(), double minValue = 0.0,
                                                 double maxValue = 100.0, int digit = 0);

    // A button row carries a group or group array pointer that its button later hands on; with the
    // default nullptr there is nothing to hand on. Group copies put in mCopies are claimed by the
    // row through takeCopy.
    void SignalAppendDataPushButtonForCell(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                           QString labelStr = QStringLiteral("Label"),
                                           QString btnStr = QStringLiteral("Button"), IQGroup *iqGroupData = nullptr);
    // The OneCombo and TwoCombo button rows here take an IQGroupArray. The variants that take an
    // IQGroup are the OneComboIQGroup and TwoComboIQGroup signals below.
    void SignalAppendDataPushButtonForOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1,
                                               QString widgetTag = QString(), QString labelStr = QStringLiteral("Label"),
                                               QString btnStr = QStringLiteral("Button"),
                                               IQGroupArray *iqGroupData = nullptr);
    void SignalAppendDataPushButtonForTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1,
                                               QString widgetTag = QString(), QString labelStr = QStringLiteral("Label"),
                                               QString btnStr = QStringLiteral("Button"),
                                               IQGroupArray *iqGroupData = nullptr);
    void SignalAppendDataPushButtonForChart(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                            QString labelStr = QStringLiteral("Label"),
                                            QString btnStr = QStringLiteral("Button"), IQGroup *iqGroupData = nullptr);
    void SignalAppendDataPushButtonOneComboIQGroup(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                   QString widgetTag = QString(),
                                                   QString labelStr = QStringLiteral("Label"),
                                                   QString btnStr = QStringLiteral("Button"),
                                                   IQGroup *iqGroupData = nullptr);
    void SignalAppendDataPushButtonOneComboIQGroupArray(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                        QString widgetTag = QString(),
                                                        QString labelStr = QStringLiteral("Label"),
                                                        QString btnStr = QStringLiteral("Button"),
                                                        IQGroupArray *iqGroupData = nullptr);
    void SignalAppendDataPushButtonTwoComboIQGroup(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                   QString widgetTag = QString(),
                                                   QString labelStr = QStringLiteral("Label"),
                                                   QString btnStr = QStringLiteral("Button"),
                                                   IQGroup *iqGroupData = nullptr);
    void SignalAppendDataPushButtonTwoComboIQGroupArray(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                        QString widgetTag = QString(),
                                                        QString labelStr = QStringLiteral("Label"),
                                                        QString btnStr = QStringLiteral("Button"),
                                                        IQGroupArray *iqGroupData = nullptr);
    // extendable defaults to false and travels with the array table's group.
    void SignalAppendDataPushButtonForUIArrayTable(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                   QString widgetTag = QString(),
                                                   QString labelStr = QStringLiteral("Label"),
                                                   QString btnStr = QStringLiteral("Button"),
                                                   IQGroup *iqGroupData = nullptr, bool extendable = false);
    void SignalAppendDataPushButtonForOneComboUIArrayTable(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                           QString widgetTag = QString(),
                                                           QString labelStr = QStringLiteral("Label"),
                                                           QString btnStr = QStringLiteral("Button"),
                                                           IQGroup *iqGroupData = nullptr, bool extendable = false);
    void SignalAppendDataPushButtonForTwoComboUIArrayTable(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                           QString widgetTag = QString(),
                                                           QString labelStr = QStringLiteral("Label"),
                                                           QString btnStr = QStringLiteral("Button"),
                                                           IQGroup *iqGroupData = nullptr, bool extendable = false);
    void SignalAppendDataPushButtonForUIGamma(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                              QString labelStr = QStringLiteral("Label"),
                                              QString btnStr = QStringLiteral("Button"), IQGroup *iqGroupData = nullptr);

    // labelIdx and comboIdx pick which of the two-combo cell's labels or combo boxes is changed.
    void SignalTwoComboCellSetLabelText(QWidget *pDataCell, QString targetText, int labelIdx);
    void SignalTwoComboCellClearComboText(QWidget *pDataCell);
    void SignalTwoComboCellAppendComboText(QWidget *pDataCell, QString targetText, int comboIdx);

    // The points are QPoint, so a line added this way has whole-number coordinates only.
    void SignalDataChartAddLine(DataChartView *pChart, QVector<QPoint> pointList, QString curveName, QColor lineColor,
                                int lineWidth, bool controlable);
    void SignalDataChartAddSpline(DataChartView *pChart, int controlPointNumber, QString curveName, QColor lineColor,
                                  int lineWidth, bool controlable);
    // Carries a QPointF, which keeps the fractional chart coordinates that the integer QPoint of
    // DataChartAddLine would drop.
    void SignalDataChartUpdateMousePos(QPointF point);
    // A row's button asks for the editor of the member under widgetTag: kind is "table",
    // "tableOneCombo", "tableTwoCombo", "arrayTable", "arrayTableOneCombo",
    // "arrayTableTwoCombo", "curve" or "chart"; group is the group an array table or a
    // chart row keeps (null for the others). The editors answer it.
    void editorRequested(QString kind, QString widgetTag, IQGroup *group);

public slots:
    // Each slot below has the parameter list of the Signal-prefixed signal above it, default
    // arguments included. It can therefore be called directly on the GUI thread or reached through
    // its signal.
    int slotSendToToolServer(int commandID, const char *data, uint dataSize);
    int slotReceiveFromToolServer(QByteArray dataReceived, int onlyUpdateUI = 0, QString widgetTag = QString(),
                                  QString cellType = QString());
    int slotReadCellData(QString widgetTag, QString cellType);
    int slotWriteCellData(QString widgetTag);
    int slotWriteCellDataOneCombo(QString widgetTag);

    // Creates a widget, so it must run on the GUI thread. targetCellIndex -1 is the same default
    // that emitCell uses when it is given no index.
    DataCell *CreateDataCell(UIGenerator *cellParent, QString widgetTag, QString dataCellName,
                             int targetCellIndex = -1, int noRWBtnFlag = 0);
    DataCellOneCombo *CreateDataCellOneCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName,
                                             int targetCellIndex = -1, int noRWBtnFlag = 0);
    DataCellTwoCombo *CreateDataCellTwoCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName,
                                             int targetCellIndex = -1, int noRWBtnFlag = 0);
    DataWin *CreateDataWin(QWidget *cellParent, QString widgetTag, QString dataCellName);
    DataWinOneCombo *CreateDataWinOneCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName);
    void ShowHideDataCell(QWidget *pDataCell, bool showFlag);

    void AppendDataBoolButton(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                              QString labelStr = QStringLiteral("Label"), bool isEnabled = false);
    void AppendDataBoolButtonOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                      QString labelStr = QStringLiteral("Label"), bool isEnabled = false);
    void AppendDataBoolButtonTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                      QString labelStr = QStringLiteral("Label"), bool isEnabled = false);
    void AppendDataComboBox(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                            QString labelStr = QStringLiteral("Label"), QStringList comboBoxStrList = QStringList(),
                            int currentIdx = 0);
    void AppendDataComboBoxOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                    QString labelStr = QStringLiteral("Label"),
                                    QStringList comboBoxStrList = QStringList(), int currentIdx = 0);
    void AppendDataComboBoxTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                    QString labelStr = QStringLiteral("Label"),
                                    QStringList comboBoxStrList = QStringList(), int currentIdx = 0);
    void AppendDataLineEdit(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                            QString labelStr = QStringLiteral("Label"), QString lineEditValue = QString());
    void AppendDataLineEditOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                    QString labelStr = QStringLiteral("Label"), QString lineEditValue = QString());
    void AppendDataLineEditTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                    QString labelStr = QStringLiteral("Label"), QString lineEditValue = QString());
    void AppendDataSpinAndSlide(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                QString labelStr = QStringLiteral("Label"), double spinValue = 0, double slideValue = 0,
                                double minValue = 0, double maxValue = 100, int digit = 0, QString dataType = QString());
    void AppendDataSpinAndSlideOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                        QString labelStr = QStringLiteral("Label"), double spinValue = 0,
                                        double slideValue = 0, double minValue = 0, double maxValue = 100,
                                        int digit = 0, QString dataType = QString());
    void AppendDataSpinAndSlideTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                        QString labelStr = QStringLiteral("Label"), double spinValue = 0,
                                        double slideValue = 0, double minValue = 0, double maxValue = 100,
                                        int digit = 0, QString dataType = QString());

    void AppendDataTableEditString(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                   QString labelStr = QStringLiteral("Label"), QString btnStr = QStringLiteral("Button"),
                                   uint extendMode = 0, int rowCount = 0, int columnCount = 0,
                                   QStringList dataList = QStringList());
    void AppendDataTableEditOneComboString(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                           QString labelStr = QStringLiteral("Label"),
                                           QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                           int rowCount = 0, int columnCount = 0, QStringList dataList = QStringList());
    void AppendDataTableEditTwoComboString(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                           QString labelStr = QStringLiteral("Label"),
                                           QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                           int rowCount = 0, int columnCount = 0, QStringList dataList = QStringList(),
                                           int digit = 0);
    void AppendDataTableEditU32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                QString labelStr = QStringLiteral("Label"), QString btnStr = QStringLiteral("Button"),
                                uint extendMode = 0, int rowCount = 0, int columnCount = 0,
                                QVector<uint> dataList = QVector<uint>(), uint minValue = 0, uint maxValue = 100,
                                int digit = 0);
    void AppendDataTableEditOneComboU32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                        QString labelStr = QStringLiteral("Label"),
                                        QString btnStr = QStringLiteral("Button"), uint extendMode = 0, int rowCount = 0,
                                        int columnCount = 0, QVector<uint> dataList = QVector<uint>(),
                                        uint minValue = 0, uint maxValue = 100, int digit = 0);
    void AppendDataTableEditTwoComboU32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                        QString labelStr = QStringLiteral("Label"),
                                        QString btnStr = QStringLiteral("Button"), uint extendMode = 0, int rowCount = 0,
                                        int columnCount = 0, QVector<uint> dataList = QVector<uint>(),
                                        uint minValue = 0, uint maxValue = 100, int digit = 0);
    void AppendDataTableEditS32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                QString labelStr = QStringLiteral("Label"), QString btnStr = QStringLiteral("Button"),
                                uint extendMode = 0, int rowCount = 0, int columnCount = 0,
                                QVector<int> dataList = QVector<int>(), int minValue = 0, int maxValue = 100,
                                int digit = 0);
    void AppendDataTableEditOneComboS32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                        QString labelStr = QStringLiteral("Label"),
                                        QString btnStr = QStringLiteral("Button"), uint extendMode = 0, int rowCount = 0,
                                        int columnCount = 0, QVector<int> dataList = QVector<int>(), int minValue = 0,
                                        int maxValue = 100, int digit = 0);
    void AppendDataTableEditTwoComboS32(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                        QString labelStr = QStringLiteral("Label"),
                                        QString btnStr = QStringLiteral("Button"), uint extendMode = 0, int rowCount = 0,
                                        int columnCount = 0, QVector<int> dataList = QVector<int>(), int minValue = 0,
                                        int maxValue = 100, int digit = 0);
    void AppendDataTableEditDouble(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                   QString labelStr = QStringLiteral("Label"), QString btnStr = QStringLiteral("Button"),
                                   uint extendMode = 0, int rowCount = 0, int columnCount = 0,
                                   QVector<double> dataList = QVector<double>(), double minValue = 0.0,
                                   double maxValue = 100.0, int digit = 0);
    void AppendDataTableEditOneComboDouble(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                           QString labelStr = QStringLiteral("Label"),
                                           QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                           int rowCount = 0, int columnCount = 0,
                                           QVector<double> dataList = QVector<double>(), double minValue = 0.0,
                                           double maxValue = 100.0, int digit = 0);
    void AppendDataTableEditTwoComboDouble(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                           QString labelStr = QStringLiteral("Label"),
                                           QString btnStr = QStringLiteral("Button"), uint extendMode = 0,
                                           int rowCount = 0, int columnCount = 0,
                                           QVector<double> dataList = QVector<double>(), double minValue = 0.0,
                                           double maxValue = 100.0, int digit = 0);

    void AppendDataPushButtonForCell(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                     QString labelStr = QStringLiteral("Label"), QString btnStr = QStringLiteral("Button"),
                                     IQGroup *iqGroupData = nullptr);
    void AppendDataPushButtonForOneCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                         QString labelStr = QStringLiteral("Label"),
                                         QString btnStr = QStringLiteral("Button"), IQGroupArray *iqGroupData = nullptr);
    void AppendDataPushButtonForTwoCombo(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                         QString labelStr = QStringLiteral("Label"),
                                         QString btnStr = QStringLiteral("Button"), IQGroupArray *iqGroupData = nullptr);
    void AppendDataPushButtonForChart(QWidget *pDataCell, int stackWidgetIdx, QString widgetTag, QString labelStr,
                                      QString btnStr, IQGroup *iqGroupData);
    void AppendDataPushButtonOneComboIQGroup(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                             QString labelStr = QStringLiteral("Label"),
                                             QString btnStr = QStringLiteral("Button"), IQGroup *iqGroupData = nullptr);
    void AppendDataPushButtonOneComboIQGroupArray(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                  QString widgetTag = QString(), QString labelStr = QStringLiteral("Label"),
                                                  QString btnStr = QStringLiteral("Button"),
                                                  IQGroupArray *iqGroupData = nullptr);
    void AppendDataPushButtonTwoComboIQGroup(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                             QString labelStr = QStringLiteral("Label"),
                                             QString btnStr = QStringLiteral("Button"), IQGroup *iqGroupData = nullptr);
    void AppendDataPushButtonTwoComboIQGroupArray(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                  QString widgetTag = QString(), QString labelStr = QStringLiteral("Label"),
                                                  QString btnStr = QStringLiteral("Button"),
                                                  IQGroupArray *iqGroupData = nullptr);
    void AppendDataPushButtonForUIArrayTable(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                             QString labelStr = QStringLiteral("Label"),
                                             QString btnStr = QStringLiteral("Button"), IQGroup *iqGroupData = nullptr,
                                             bool extendable = false);
    void AppendDataPushButtonForOneComboUIArrayTable(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                     QString widgetTag = QString(),
                                                     QString labelStr = QStringLiteral("Label"),
                                                     QString btnStr = QStringLiteral("Button"),
                                                     IQGroup *iqGroupData = nullptr, bool extendable = false);
    void AppendDataPushButtonForTwoComboUIArrayTable(QWidget *pDataCell, int stackWidgetIdx = -1,
                                                     QString widgetTag = QString(),
                                                     QString labelStr = QStringLiteral("Label"),
                                                     QString btnStr = QStringLiteral("Button"),
                                                     IQGroup *iqGroupData = nullptr, bool extendable = false);
    void AppendDataPushButtonForUIGamma(QWidget *pDataCell, int stackWidgetIdx = -1, QString widgetTag = QString(),
                                        QString labelStr = QStringLiteral("Label"),
                                        QString btnStr = QStringLiteral("Button"), IQGroup *iqGroupData = nullptr);

    void TwoComboCellSetLabelText(QWidget *pDataCell, QString targetText, int labelIdx);
    void TwoComboCellClearComboText(QWidget *pDataCell);
    void TwoComboCellAppendComboText(QWidget *pDataCell, QString targetText, int comboIdx);

    // Takes the point list by value; QVector is implicitly shared, so the copy costs nothing until
    // one side writes to it.
    void DataChartAddLine(DataChartView *pChart, QVector<QPoint> pointList, QString curveName, QColor lineColor,
                          int lineWidth, bool controlable);
    void DataChartAddSpline(DataChartView *pChart, int controlPointNumber, QString curveName, QColor lineColor,
                            int lineWidth, bool controlable);

private:
    // Pairs each Signal-prefixed signal with its slot. The pairs rely on identical parameter
    // lists, so editing one side without the other breaks the pairing.
    void connectOwnSignals();
    // Row building shared by the slots.
    enum class Placement { Plain, OneCombo, TwoCombo };
    // addButtonRow's checkHidden parameter decides whether button rows go through this check.
    bool rowHidden(const QString &tag) const;
    // page is the stackWidgetIdx that an Append slot received, -1 by default. newPageOnMinusOne
    // chooses how -1 is treated for this call.
    bool placeStrip(QWidget *cell, QWidget *strip, Placement placement, int page, bool grow, bool newPageOnMinusOne = false);
    // Takes the dataType string carried by the SpinAndSlide rows alongside the value to store
    // under tag.
    void writeNumber(const QString &tag, const QString &dataType, double value);
    void addBoolRow(QWidget *cell, int page, const QString &tag, const QString &label, bool enabled, Placement placement);
    void addComboRow(QWidget *cell, int page, const QString &tag, const QString &label, const QStringList &items,
                     int current, Placement placement);
    void addTextRow(QWidget *cell, int page, const QString &tag, const QString &label, const QString &value,
                    Placement placement);
    void addNumberRow(QWidget *cell, int page, const QString &tag, const QString &label, double spin, double slide,
                      double min, double max, int digit, const QString &dataType, Placement placement);
    // Returns the created button so the caller can attach its own click action, which differs from
    // one kind of row to another.
    QPushButton *addButtonRow(QWidget *cell, int page, const QString &tag, const QString &label, const QString &button,
                              Placement placement, bool grow, bool newPageOnMinusOne = false, bool checkHidden = true);
    // kind takes one of the values listed for editorRequested, and group the group that signal
    // carries; the row's button is what asks for that editor.
    void addEditorRow(QWidget *cell, int page, const QString &tag, const QString &label, const QString &button,
                      Placement placement, const QString &kind, IQGroup *group);
    void trackWindow(QWidget *window);
    // Pairs with isSystemPath: the baseline a patch is made against depends on whether the path is
    // a system path, and this call receives the baseline the caller chose.
    void sendPatchAndAbsorb(const QString &path, cJSON *patch, cJSON *baseline, const char *intro);

    // The single open request; holding its default value means nothing is open.
    PendingRequest mPendingRequest;
    // QPointer entries turn null when their window is deleted, so a window destroyed elsewhere
    // drops out of openWindows without further bookkeeping.
    QList<QPointer<QWidget>> mWindows;

    struct Gate
    {
        // A QPointer, so a timer that was deleted reads as null instead of dangling.
        QPointer<QTimer> timer;
        // The latest commit held back while the gate is closed. A newer one replaces it, so at
        // most one commit waits per widget.
        std::function<void()> pending;
    };
    // One mouse gate per filtered widget, and one commit gate per committing widget.
    QHash<QObject *, QPointer<QTimer>> mMouseGates;
    QHash<QObject *, Gate> mCommitGates;
    // mRetired entries are QPointers, so cells deleted in the meantime show up as null when the
    // list is walked.
    void reapRetired();

    TuningHost *mHost = nullptr;
    IQGroup *mPageGroup = nullptr;
    // Atomic because pool tasks read it through isStale while the GUI thread may change it; a
    // plain int would be a data race.
    std::atomic<int> mGeneration{0};
    // Atomic because tasks end on pool threads while the GUI thread reads the count through
    // runningTasks.
    std::atomic<int> mRunning{0};
    // An atomic flag that pool threads can read without taking a lock.
    std::atomic<bool> mDead{false};
    // Cells taken off the page while a running build may still fill them. The QPointer entries
    // turn null if a cell is deleted elsewhere.
    QList<QPointer<QWidget>> mRetired;
    void retireStaleCell(QWidget *cell);
    // isLiveTarget relies on mTargets: the key stays after the widget is destroyed, but its
    // QPointer value turns null, which tells a dead target from a live one.
    void trackTarget(QWidget *target);
    // Group copies sent to rows and not yet taken by them; a row takes its copy and
    // keeps it for as long as it lives.
    std::shared_ptr<IQGroup> takeCopy(IQGroup *copy);
    // Guards mCopies, the one table here that both pool tasks and rows may reach; QHash has no
    // locking of its own.
    std::mutex mCopiesMutex;
    // The key is the raw pointer a row receives in its signal and the value is the owner. takeCopy
    // moves ownership out of the hash, so a copy is kept here only until its row claims it.
    QHash<IQGroup *, std::shared_ptr<IQGroup>> mCopies;
    // The key is the widget's address and the value a QPointer guarding it, so the entry still
    // answers after the widget is gone.
    QHash<QWidget *, QPointer<QWidget>> mTargets;
};

// Makes the two pointer types known to Qt's meta-type system, which QVariant and the arguments of
// queued signals such as the button-row signals need. The macro has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(IQGroup *)
Q_DECLARE_METATYPE(IQGroupArray *)
