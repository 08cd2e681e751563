// Rows of tuning cells (value rows, button rows, editor rows), the windows that button
// rows open, page builds and the rebuilding of one cell after a reply.
#include "CDoubleSpinBox.h"
#include "CJsonHelpers.h"
#include "CellSupport.h"
#include "DataCell.h"
#include "DataCellOneCombo.h"
#include "DataCellTwoCombo.h"
#include "DataWin.h"
#include "DataWinOneCombo.h"
#include "FixtureHost.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "MessageLog.h"
#include "PagePlan.h"
#include "QDoubleSlider.h"
#include "SliderHandle.h"
#include "ToolServerPacket.h"
#include "TuningHost.h"
#include "UIGenerator.h"
#include "WheelGuard.h"

#include "cJSON.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleOptionSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Scene path that every Host hands to FixtureHost as its third argument, so each test edits and
// compares values under the same scene of the loaded documents.
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");

// Joins the compile-time fixture directory, "/pages/" and the file name. TONVIX_FIXTURES has to
// expand to a string literal, because QStringLiteral concatenates it with the literal that
// follows.
QString pagesFile(const char *name)
{
    return QStringLiteral(TONVIX_FIXTURES "/pages/") + QLatin1String(name);
}

// Same as pagesFile but rooted at the source tree's config directory. Only Host::Config uses it,
// to load the program's own UI and IQ documents instead of the small fixture pages.
QString configFile(const char *name)
{
    return QStringLiteral(TONVIX_SOURCE_DIR "/config/") + QLatin1String(name);
}

// Turns a cJSON node into a QJsonValue that QCOMPARE can compare. A null node gives Undefined,
// which is not equal to a JSON null, so a missing node does not compare equal to a node holding
// null.
QJsonValue jsonOf(const cJSON *node)
{
    if (!node)
        return QJsonValue(QJsonValue::Undefined);
    // QJsonDocument accepts only an object or an array at top level. A scalar such as 17 or true
    // is therefore wrapped as "[17]" and element 0 is taken back out on the next line.
    const QByteArray text = "[" + CJsonHelpers::print(node, false) + "]";
    return QJsonDocument::fromJson(text).array().at(0);
}

// The main window as the generator sees it: a loaded model, the two baselines, a page
// with a flow layout inside the central widget, and a link to the board that records
// every frame it is handed.
class Host : public FixtureHost
{
    Q_OBJECT

public:
    // Pages loads the fixture pair ui_pages.json and iq_pages.json, whose small /mod group most
    // tests use. Config loads the program's ISP documents, used where a page needs many cells or a
    // /uapi system path.
    enum Documents { Pages, Config };

    explicit Host(Documents documents = Pages)
        : FixtureHost(documents == Pages ? pagesFile("ui_pages.json") : configFile("ui/ui_isp21.json"),
                      documents == Pages ? pagesFile("iq_pages.json") : configFile("iq/zs2210_isp21.json"), kScene)
    {
        // With autoWrite on, every stored edit is expected to produce a frame.
        // autoWriteOffSendsNothing is the only test that switches it off and back on.
        autoWrite = true;
        // The host is sized larger than the central widget (1300x1000 against 1200x900), so the
        // central widget's size stays under the test's control and is not set by the window.
        resize(1300, 1000);
        central = new QWidget(this);
        central->setObjectName(QStringLiteral("centralWidget"));
        // A fixed central size lets the refresh tests take a snapshot with central->size() and
        // compare every later resize against it: one pixel larger, then back to the snapshot.
        central->setGeometry(0, 0, 1200, 900);
        auto *centralLayout = new QVBoxLayout(central);
        page = new QWidget(central);
        centralLayout->addWidget(page);
        pageLayout = new FlowLayout(page);
        // The generator places page cells into this FlowLayout. pageWidget, pageWidgets and
        // pageIndexOf read the cells back from the same layout in placement order.
        generator->pageLayout = pageLayout;
        // The refresh tests expect this widget to be resized by one pixel and then back after a
        // reply. SizeLog is installed on the same central widget to record exactly those resizes.
        nudge = central;
    }
    // central is a child of this QWidget, so without this delete it would only go in QWidget's
    // destructor, which runs after ~FixtureHost has already released its members.
    ~Host() override
    {
        // Cells go before the generator, the model and the baselines.
        delete central;
    }

    // The JSON Patch carried by frame i.
    QJsonArray patch(int i) const
    {
        // An index out of range or a frame whose payload cannot be extracted gives an empty array,
        // so a test sees size 0 and fails on a comparison instead of crashing on frames.at().
        QByteArray payload;
        if (i < 0 || i >= frames.size() || !ToolServerPacket::extractPayload(frames.at(i), &payload))
            return QJsonArray();
        // The payload is read as a JSON Patch array. A payload that parses to an object or fails
        // to parse also comes back as an empty array.
        return QJsonDocument::fromJson(payload).array();
    }
    // Unlike patch(), this does no bounds check. Callers first confirm how many frames exist with
    // frames.size(). The all-ones value is what comes back when the header cannot be read.
    quint32 command(int i) const
    {
        ToolServerPacket::Header header;
        return ToolServerPacket::readHeader(frames.at(i), &header) ? header.commandID : 0xFFFFFFFFu;
    }
    // The value of tag in the model's document and in the baseline the board is known by.
    QJsonValue modelValue(const QString &tag) const
    {
        // A tag that isPathSystem treats as a system path is looked up in the model's whole
        // document, and any other tag under the root group's node. systemPathWritesAgainstDocument
        // depends on this split to see the write land in the document side only.
        cJSON *root = UIGenerator::isSystemPath(tag) ? model->document : model->rootGroup->root;
        return jsonOf(IQModel::findNode(tag, root));
    }
    QJsonValue baselineValue(const QString &tag) const
    {
        // The baseline is picked with the same test as in modelValue: documentBaseline for system
        // paths, sceneBaseline otherwise. After a successful write, the tests expect this to equal
        // modelValue(tag).
        return jsonOf(IQModel::findNode(tag, UIGenerator::isSystemPath(tag) ? documentBaseline : sceneBaseline));
    }
    // itemAt returns null for an index outside the layout, so an out-of-range index gives null
    // here, as does an item that holds no widget.
    QWidget *pageWidget(int i) const
    {
        QLayoutItem *item = pageLayout->itemAt(i);
        return item ? item->widget() : nullptr;
    }
    // Cells in layout order. The refresh tests compare this list before and after a reply to show
    // that only the refreshed cell's pointer changed.
    QList<QWidget *> pageWidgets() const
    {
        QList<QWidget *> out;
        for (int i = 0; i < pageLayout->count(); ++i)
            out << pageWidget(i);
        return out;
    }
    // Matches the "cellTagName" dynamic property set on each page cell. It gives -1 when no cell
    // has the tag; in the /mod page built by pageBuild, "/mod/list" is at index 4.
    int pageIndexOf(const QString &tag) const
    {
        for (int i = 0; i < pageLayout->count(); ++i)
            if (pageWidget(i) && pageWidget(i)->property("cellTagName").toString() == tag)
                return i;
        return -1;
    }

    // Owned by the host and deleted first in ~Host. page and pageLayout live inside it and go with
    // it.
    QWidget *central = nullptr;
    QWidget *page = nullptr;
    FlowLayout *pageLayout = nullptr;
};

// Waits until the generator runs no task any more and its queued rows have arrived.
bool settle(UIGenerator *g, int timeout = 30000)
{
    // runningTasks() reaching 0 only means the pool work has ended. The rows those tasks queued to
    // the GUI thread can still be waiting, which is why events are pumped afterwards. Returns
    // false only when the wait times out (30 s by default).
    if (!QTest::qWaitFor([g] { return g->runningTasks() == 0; }, timeout))
        return false;
    // Several rounds, because a queued row being delivered can post further events of its own. One
    // round could leave the last rows of a window or page undelivered.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

// Objects freed with deleteLater go only when their DeferredDelete events are delivered. The first
// pass frees them; processEvents then handles whatever their destructors or close handlers posted;
// the last pass frees objects queued for deletion during that.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Which family of append signals a row goes through: Plain for DataCell and DataWin, One for the
// one-selector cell and window, Two for the two-selector cell.
enum class Variant { Plain, One, Two };

// Any name not listed, including "DataCell" and "DataWin", maps to Plain.
Variant variantOf(const QString &cellClass)
{
    if (cellClass == QLatin1String("DataCellOneCombo") || cellClass == QLatin1String("DataWinOneCombo"))
        return Variant::One;
    if (cellClass == QLatin1String("DataCellTwoCombo"))
        return Variant::Two;
    return Variant::Plain;
}

// Makes a cell the way the page and window tasks do, through the generator's slots.
QWidget *makeCell(UIGenerator *g, const QString &cellClass, const QString &tag = QStringLiteral("/mod"),
                  const QString &name = QStringLiteral("Cell"))
{
    // Calls the generator's create slots directly on the GUI thread with the generator as parent,
    // as the tasks do. The defaults tag "/mod" and name "Cell" are used when a test does not care
    // which group the cell stands for.
    if (cellClass == QLatin1String("DataCell"))
        return g->CreateDataCell(g, tag, name);
    if (cellClass == QLatin1String("DataCellOneCombo"))
        return g->CreateDataCellOneCombo(g, tag, name);
    if (cellClass == QLatin1String("DataCellTwoCombo"))
        return g->CreateDataCellTwoCombo(g, tag, name);
    if (cellClass == QLatin1String("DataWin"))
        return g->CreateDataWin(g, tag, name);
    // Any class name not matched above, including a misspelt one, ends up as a one-selector
    // window.
    return g->CreateDataWinOneCombo(g, tag, name);
}

// Null for DataCell and DataWin. Those keep their rows in verticalLayout_2 rather than in pages,
// so tests branch on whether stackOf or rowsOf returns non-null.
QStackedWidget *stackOf(QWidget *cell)
{
    if (auto *c = qobject_cast<DataCellOneCombo *>(cell))
        return c->stackedWidget;
    if (auto *c = qobject_cast<DataWinOneCombo *>(cell))
        return c->stackedWidget;
    if (auto *c = qobject_cast<DataCellTwoCombo *>(cell))
        return c->stackedWidget;
    return nullptr;
}

// Only the one-selector classes have a single "comboBox". The two-selector cell returns null here;
// its selectors are comboBox_1 and comboBox_2, read directly where needed.
QComboBox *selectorOf(QWidget *cell)
{
    if (auto *c = qobject_cast<DataCellOneCombo *>(cell))
        return c->comboBox;
    if (auto *c = qobject_cast<DataWinOneCombo *>(cell))
        return c->comboBox;
    return nullptr;
}

// The complement of stackOf: non-null only for the plain cell and window, whose strips sit
// directly in this row column.
QVBoxLayout *rowsOf(QWidget *cell)
{
    if (auto *c = qobject_cast<DataCell *>(cell))
        return c->verticalLayout_2;
    if (auto *c = qobject_cast<DataWin *>(cell))
        return c->verticalLayout_2;
    return nullptr;
}

// The loop condition checks combo first, so a null combo gives an empty list rather than a crash.
QStringList itemTexts(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; combo && i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// The row kinds with fixed arguments: a switch that is on, a choice of two enumerators,
// a text and a u8 number.
void emitValueRow(UIGenerator *g, const QString &kind, Variant v, QWidget *cell, int page, const QString &tag,
                  const QString &label)
{
    // Each kind emits the signal of the variant's family with the same arguments, so one data row
    // can compare one row kind across all cell classes. The tests read the result right after
    // emit, so they depend on the connected slot having run by then.
    if (kind == QLatin1String("switch")) {
        if (v == Variant::Plain) emit g->SignalAppendDataBoolButton(cell, page, tag, label, true);
        else if (v == Variant::One) emit g->SignalAppendDataBoolButtonOneCombo(cell, page, tag, label, true);
        else emit g->SignalAppendDataBoolButtonTwoCombo(cell, page, tag, label, true);
    } else if (kind == QLatin1String("choice")) {
        // Two enumerators, with index 0 selected, so the combo starts on "MANUAL".
        const QStringList items{QStringLiteral("MANUAL"), QStringLiteral("AUTO")};
        if (v == Variant::Plain) emit g->SignalAppendDataComboBox(cell, page, tag, label, items, 0);
        else if (v == Variant::One) emit g->SignalAppendDataComboBoxOneCombo(cell, page, tag, label, items, 0);
        else emit g->SignalAppendDataComboBoxTwoCombo(cell, page, tag, label, items, 0);
    } else if (kind == QLatin1String("text")) {
        // The line edit starts with the text "A".
        if (v == Variant::Plain) emit g->SignalAppendDataLineEdit(cell, page, tag, label, QStringLiteral("A"));
        else if (v == Variant::One) emit g->SignalAppendDataLineEditOneCombo(cell, page, tag, label, QStringLiteral("A"));
        else emit g->SignalAppendDataLineEditTwoCombo(cell, page, tag, label, QStringLiteral("A"));
    } else {
        // The number row: the two 17s fill the two value parameters, the range is 0..255, there
        // are 0 decimals and the type is "uint". In valueRowStrip this gives a spin box and slider
        // in a strip 33 pixels high.
        const QString type = QStringLiteral("uint");
        if (v == Variant::Plain) emit g->SignalAppendDataSpinAndSlide(cell, page, tag, label, 17, 17, 0, 255, 0, type);
        else if (v == Variant::One) emit g->SignalAppendDataSpinAndSlideOneCombo(cell, page, tag, label, 17, 17, 0, 255, 0, type);
        else emit g->SignalAppendDataSpinAndSlideTwoCombo(cell, page, tag, label, 17, 17, 0, 255, 0, type);
    }
}

// The objectName each row kind gives its strip. Button rows use "layoutWidget_4", which rowButton
// and buttonRowStrip search for separately.
QString stripNameOf(const QString &kind)
{
    if (kind == QLatin1String("switch"))
        return QStringLiteral("layoutWidget_3");
    if (kind == QLatin1String("choice"))
        return QStringLiteral("layoutWidget_2");
    if (kind == QLatin1String("text"))
        return QStringLiteral("layoutWidget_5");
    return QStringLiteral("layoutWidget");
}

// A fixture tag for each kind in the /mod group. The text tag is the name of list entity 0, so the
// same rows can also be placed in list cells.
QString tagOf(const QString &kind)
{
    if (kind == QLatin1String("switch"))
        return QStringLiteral("/mod/Enable");
    if (kind == QLatin1String("choice"))
        return QStringLiteral("/mod/Mode");
    if (kind == QLatin1String("text"))
        return QStringLiteral("/mod/list/0/name");
    return QStringLiteral("/mod/Gain");
}

// Every strip made for cell: those in its group box (or window) and those left on the
// cell object itself.
QList<QWidget *> stripsOf(QWidget *cell, const QString &name)
{
    // The box is searched first. The cell search can find the same strips again when the box lies
    // below the cell, and contains() keeps each strip once. A strip made with index -1 is a direct
    // child of the cell, so only the second search finds it.
    QList<QWidget *> out;
    if (QGroupBox *box = CellSupport::groupBoxOf(cell))
        out += box->findChildren<QWidget *>(name);
    for (QWidget *w : cell->findChildren<QWidget *>(name))
        if (!out.contains(w))
            out << w;
    return out;
}

// A strip as "objectName:label" plus "|button text" for a button row.
QString describeStrip(QWidget *strip)
{
    // Only direct children are looked at, so the label edit of a nested row cannot be taken for
    // this strip's label. A missing label shows as "?". Example output:
    // "layoutWidget_4:Inner|Inner" for a button row labelled Inner whose button reads Inner.
    auto *label = strip->findChild<QLineEdit *>(QStringLiteral("lineEdit"), Qt::FindDirectChildrenOnly);
    QString s = strip->objectName() + QLatin1Char(':') + (label ? label->text() : QStringLiteral("?"));
    if (auto *button = strip->findChild<QPushButton *>(QStringLiteral("pushButton"), Qt::FindDirectChildrenOnly))
        s += QLatin1Char('|') + button->text();
    return s;
}

// Layout items without a widget, such as spacers, are skipped. A null layout gives an empty list
// because the loop condition tests it first.
QStringList describeLayout(QLayout *layout)
{
    QStringList out;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            out << describeStrip(w);
    return out;
}

// The rows of a stacked page live in that page's "verticalLayout_8". A null page or a page without
// that layout gives an empty list.
QStringList describePage(QWidget *page)
{
    return describeLayout(page ? page->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout_8")) : nullptr);
}

// What kind of cell a group box of the page belongs to.
QString cellKindOfBox(QWidget *box)
{
    // comboBox_1 is tested first because a two-selector box also contains a "stackedWidget".
    // Checking the stack first would report DataCellOneCombo for it.
    if (box->findChild<QComboBox *>(QStringLiteral("comboBox_1")))
        return QStringLiteral("DataCellTwoCombo");
    if (box->findChild<QStackedWidget *>(QStringLiteral("stackedWidget")))
        return QStringLiteral("DataCellOneCombo");
    return QStringLiteral("DataCell");
}

// The shown window of an entry of openWindows() (the entry itself when it is one).
QWidget *shownWindow(QWidget *entry)
{
    // openWindows() may list a DataWin or DataWinOneCombo object whose top-level window is held in
    // cellWindow. Any other entry is taken to be the window itself.
    if (auto *w = qobject_cast<DataWin *>(entry))
        return w->cellWindow;
    if (auto *w = qobject_cast<DataWinOneCombo *>(entry))
        return w->cellWindow;
    return entry;
}

QList<QWidget *> windowsOf(UIGenerator *g)
{
    QList<QWidget *> out;
    // The windows are returned in the same order as openWindows(), so windowsOf(g).first() is the
    // first entry listed.
    for (QWidget *w : g->openWindows())
        out << shownWindow(w);
    return out;
}

QGroupBox *windowBox(QWidget *window)
{
    // The first QGroupBox named "groupBox" anywhere below the window. A null window gives null.
    return window ? window->findChild<QGroupBox *>(QStringLiteral("groupBox")) : nullptr;
}

QWidget *windowTitled(UIGenerator *g, const QString &title)
{
    // The first window in openWindows() order whose title matches exactly. Null when there is
    // none, which tests check with QVERIFY before using the result.
    for (QWidget *w : windowsOf(g))
        if (w->windowTitle() == title)
            return w;
    return nullptr;
}

QPushButton *buttonOfStrip(QWidget *strip)
{
    // This searches recursively, unlike the direct-child lookup in describeStrip. A strip with no
    // button, or a null strip, gives null.
    return strip ? strip->findChild<QPushButton *>(QStringLiteral("pushButton")) : nullptr;
}

// The button of the button row labelled label below root.
QPushButton *rowButton(QWidget *root, const QString &label)
{
    // findChildren searches recursively, so every page, window and nested box below root is
    // covered. The first button strip whose direct-child label equals label exactly is used. Value
    // rows are not considered, because only "layoutWidget_4" strips are searched.
    for (QWidget *strip : root->findChildren<QWidget *>(QStringLiteral("layoutWidget_4"))) {
        auto *edit = strip->findChild<QLineEdit *>(QStringLiteral("lineEdit"), Qt::FindDirectChildrenOnly);
        if (edit && edit->text() == label)
            return buttonOfStrip(strip);
    }
    return nullptr;
}

// Types text into a spin box and presses Return, as a user does.
void typeAndReturn(QAbstractSpinBox *spin, const QString &text)
{
    // Selecting everything first makes the typed text replace the current value instead of being
    // added to it. Return then commits it, which is what the tests expect to trigger a write.
    spin->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
}

// The sizes a widget is given, in order.
struct SizeLog : QObject
{
    // Installed after the test has taken its size snapshot, so only resizes that happen later are
    // recorded.
    explicit SizeLog(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false passes the event on, so the watched widget still resizes normally while
        // every size it is given is appended in order.
        if (event->type() == QEvent::Resize)
            sizes << static_cast<QResizeEvent *>(event)->size();
        return false;
    }
    QList<QSize> sizes;
};

// Queues fn on the GUI thread from inside a running build, right after the build's
// first plain cell has been made: fn runs before the build's next cell is made.
struct AfterFirstCell : QObject
{
    AfterFirstCell(UIGenerator *g, std::function<void()> fn)
    {
        // The connection is direct, so the lambda runs on whatever thread emits, during a build a
        // pool thread. invokeMethod with a queued connection then moves fn onto g's thread, the
        // GUI thread, where widgets may be touched.
        connect(
            g, &UIGenerator::SignalCreateDataCell, this,
            [this, g, fn] {
                // exchange returns the old value, so only the first emission sees false and queues
                // fn. Later cells of the same or any later build are ignored.
                if (!fired.exchange(true))
                    QMetaObject::invokeMethod(g, fn, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    // Atomic because it is set on the emitting thread and read by the test on the GUI thread after
    // settle, to prove the hook ran at all.
    std::atomic<bool> fired{false};
};

void moveHeld(QWidget *w, const QPoint &pos)
{
    // The event is built by hand so its buttons state reports the left button as held. A slider
    // only treats a move as a drag in that state. sendEvent delivers it synchronously, so values
    // can be read on the next line.
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

} // namespace

// QtTest runs the private slots in declaration order, calls cleanup after each test function, and
// runs each _data slot to give its partner one row per addRow or newRow.
class TestRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // value rows: strips and placement
    void valueRowStrip_data();
    void valueRowStrip();
    void oneSelectorPagesFollowIndices();
    void oneSelectorIndexPastEndMakesOnePage();
    void negativeIndexPlacesNowhere_data();
    void negativeIndexPlacesNowhere();
    void hiddenOrUnknownElementBuildsNothing_data();
    void hiddenOrUnknownElementBuildsNothing();

    // value rows: edits
    void switchEdits();
    void choiceEdits_data();
    void choiceEdits();
    void textStoredOnReturnOnly();
    void numberTypedAndReturned_data();
    void numberTypedAndReturned();
    void numberWithoutValidRangeKeepsDefaults();
    void sliderDragWritesOnceOnRelease();
    void sliderReleasedWhereItStartedWritesNothing();
    void sliderKeyWritesShownValue();
    void spinArrowWritesSteppedValue_data();
    void spinArrowWritesSteppedValue();
    void commitsThrottledLastValueKept();
    void wheelChangesNothing();
    void autoWriteOffSendsNothing();
    void notConnectedEditGoesWithNextWrite();
    void systemPathWritesAgainstDocument();

    // button rows
    void buttonRowStrip_data();
    void buttonRowStrip();
    void hiddenButtonRowBuildsNothing();
    void groupRowOpensWindowPerClick();
    void groupWindowOfWholeGroup();
    void listRowOpensOneSelectorWindow();
    void oneSelectorGroupRowMinusOneMakesPage();
    void groupRowWhoseTagIsGoneOpensNothing();
    void twoSelectorButtonRowsOnlyLog_data();
    void twoSelectorButtonRowsOnlyLog();
    void editorRows_data();
    void editorRows();

    // windows
    void openWindowsListsTheShownWindows_data();
    void openWindowsListsTheShownWindows();
    void hundredWindowsAreReleased();
    void pendingCommitOfClosedWindowIsKept();
    void windowOpensDespitePageSwitch();

    // page builds
    void pageBuild();
    void rebuildDuringBuild();
    void emptiedDuringBuildReleasesEverything();
    void staleCellDeletedBeforeItsBuildLooks();
    void hostDestroyedDuringBuild();

    // refresh
    void refreshListCellAfterEntityAdded();
    void refreshGroupCellShowsNewValues();
    void refreshParamCell();
    void refreshOfUnknownTagOnlyNudges();
    void refreshReopensListWindow();

    // Faults here read released memory: kept last.
    void windowClosedDuringItsBuild();
    void arrayTableCopyOutlivesPageRebuild();
};

// Builds one host of each document kind and checks that it loaded, so a broken fixture or config
// file fails once here rather than in every test. Both hosts are destroyed when the function
// returns.
void TestRows::initTestCase()
{
    // As the program does: the wheel never reaches combo boxes, spin boxes and sliders.
    WheelGuard::install();
    Host host;
    QVERIFY(host.loaded);
    Host config(Host::Config);
    QVERIFY(config.loaded);
}

void TestRows::cleanup()
{
    // Windows opened by button rows carry WA_DeleteOnClose. Closing them here keeps one test's
    // windows out of the next test's openWindows() and widget counts.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->testAttribute(Qt::WA_DeleteOnClose))
            w->close();
    // Frees the closed windows, then waits for every pool task to end so no build from this test
    // is still running, then frees whatever those last tasks queued for deletion.
    flushDeletes();
    QThreadPool::globalInstance()->waitForDone();
    flushDeletes();
}

// ---- value rows: strips and placement ------------------------------------------------

void TestRows::valueRowStrip_data()
{
    // growth is how far the group box grows in pixels. Each editors entry reads
    // "objectName:class:text", the text being a radio button's text and empty otherwise. stretch
    // holds one factor per layout item, label first. geometry is the strip's first geometry.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cellClass");
    QTest::addColumn<int>("growth");
    QTest::addColumn<QStringList>("editors");
    QTest::addColumn<QList<int>>("stretch");
    QTest::addColumn<QRect>("geometry");

    struct Kind
    {
        const char *name;
        QStringList editors;
        QList<int> stretch;
        QRect geometry;
    };
    // The switch strip is a label and two radio buttons with stretch {2,1,1}, so the label takes
    // twice the share of each button. Each geometry is 33 pixels high, matching the growth of 33.
    const QList<Kind> kinds{
        {"switch", {"radioButton_1:QRadioButton:Enable", "radioButton_2:QRadioButton:Disable"}, {2, 1, 1},
         QRect(30, 50, 433, 33)},
        {"choice", {"comboBox:QComboBox:"}, {1, 1}, QRect(40, 50, 431, 33)},
        {"text", {"dataLineEdit:QLineEdit:"}, {1, 1}, QRect(40, 60, 431, 33)},
        {"number", {"doubleSpinBox:CDoubleSpinBox:", "horizontalSlider:QDoubleSlider:"}, {2, 1, 1},
         QRect(40, 50, 491, 33)},
    };
    // Five classes times four kinds give twenty rows.
    const QStringList classes{"DataCell", "DataWin", "DataCellOneCombo", "DataWinOneCombo", "DataCellTwoCombo"};
    for (const Kind &k : kinds) {
        for (const QString &c : classes) {
            // A two-selector cell grows only for number rows. For example "choice in
            // DataCellTwoCombo" expects 0 and "number in DataCellTwoCombo" expects 33, while every
            // other class expects 33.
            const bool grows = c != QLatin1String("DataCellTwoCombo") || QLatin1String(k.name) == QLatin1String("number");
            // Rows are named like "switch in DataWin", so a failure names both the row kind and
            // the cell class.
            QTest::addRow("%s in %s", k.name, qPrintable(c))
                << QString::fromLatin1(k.name) << c << (grows ? 33 : 0) << k.editors << k.stretch << k.geometry;
        }
    }
}

void TestRows::valueRowStrip()
{
    QFETCH(QString, kind);
    QFETCH(QString, cellClass);
    QFETCH(int, growth);
    QFETCH(QStringList, editors);
    QFETCH(QList<int>, stretch);
    QFETCH(QRect, geometry);

    // The host is shown because the window classes lay out their box through a shown window's
    // layout, which the growth check at the end skips for them.
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, cellClass);
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    QVERIFY(box);
    // Height before the row is added; the difference taken after emitting is compared with growth
    // at the end.
    const int before = box->height();
    const QString label = QStringLiteral("Label of ") + kind;
    // Every class gets index 0, so selector cells make their first page and the plain classes add
    // to their row column.
    emitValueRow(g, kind, variantOf(cellClass), cell, 0, tagOf(kind), label);
    const int grown = box->height() - before;

    // Exactly one strip of the kind's name may exist across the box and the cell. A second one
    // would mean the row was built twice.
    const QList<QWidget *> strips = stripsOf(cell, stripNameOf(kind));
    QCOMPARE(strips.size(), 1);
    QWidget *strip = strips.first();
    // A new page lays its strip out at once; a strip in a cell's row column keeps its
    // first geometry until the cell is laid out.
    if (rowsOf(cell))
        QCOMPARE(strip->geometry(), geometry);

    auto *layout = qobject_cast<QHBoxLayout *>(strip->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));

    // The first layout item is the label edit. It must be 160 pixels wide at minimum for number
    // rows and 200 for the others, with a maximum of 200 for both, so number rows leave more room
    // for spin box and slider.
    auto *labelEdit = qobject_cast<QLineEdit *>(layout->itemAt(0)->widget());
    QVERIFY(labelEdit);
    QCOMPARE(labelEdit->objectName(), QStringLiteral("lineEdit"));
    QCOMPARE(labelEdit->text(), label);
    QCOMPARE(labelEdit->toolTip(), label);
    QCOMPARE(labelEdit->minimumWidth(), kind == QLatin1String("number") ? 160 : 200);
    QCOMPARE(labelEdit->maximumWidth(), 200);
    QCOMPARE(labelEdit->focusPolicy(), Qt::NoFocus);
    QVERIFY(labelEdit->hasMouseTracking());
    QCOMPARE(labelEdit->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(labelEdit->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(labelEdit->font().family(), QStringLiteral("Arial"));
    QCOMPARE(labelEdit->font().pointSize(), 10);
    // 75 is QFont::Bold in Qt 5's weight scale.
    QCOMPARE(labelEdit->font().weight(), 75);

    QStringList shown;
    // Starts at 1 to skip the label. Each remaining item must be a widget and is described as
    // name, class and radio text, so "comboBox:QComboBox:" ends in an empty text.
    for (int i = 1; i < layout->count(); ++i) {
        QWidget *w = layout->itemAt(i)->widget();
        QVERIFY(w);
        const auto *button = qobject_cast<QRadioButton *>(w);
        shown << w->objectName() + QLatin1Char(':') + QLatin1String(w->metaObject()->className()) + QLatin1Char(':') +
                     (button ? button->text() : QString());
        QCOMPARE(w->font().family(), QStringLiteral("Arial"));
        QCOMPARE(w->font().pointSize(), 10);
    }
    QCOMPARE(shown, editors);
    QList<int> factors;
    // The label is included here, so a switch strip reads {2,1,1} and a choice strip {1,1}.
    for (int i = 0; i < layout->count(); ++i)
        factors << layout->stretch(i);
    QCOMPARE(factors, stretch);

    // Where the strip went.
    if (QVBoxLayout *rows = rowsOf(cell)) {
        // A plain cell or window puts the strip as the only item of its row column.
        QCOMPARE(rows->count(), 1);
        QCOMPARE(rows->itemAt(0)->widget(), strip);
    } else {
        // Selector classes make a page named "widgetPage" whose verticalLayout_8 has 2-pixel
        // margins, and put the strip first in it. One-selector classes also gain the selector item
        // "1" for that page.
        QStackedWidget *stack = stackOf(cell);
        QCOMPARE(stack->count(), 1);
        QWidget *pageWidget = stack->widget(0);
        QCOMPARE(pageWidget->objectName(), QStringLiteral("widgetPage"));
        auto *pageLayout = pageWidget->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout_8"));
        QVERIFY(pageLayout);
        QCOMPARE(pageLayout->contentsMargins(), QMargins(2, 2, 2, 2));
        QCOMPARE(pageLayout->indexOf(strip), 0);
        if (QComboBox *selector = selectorOf(cell))
            QCOMPARE(itemTexts(selector), QStringList{"1"});
        if (auto *two = qobject_cast<DataCellTwoCombo *>(cell)) {
            // The two selectors are filled by the header signals only.
            QCOMPARE(two->comboBox_1->count(), 0);
            QCOMPARE(two->comboBox_2->count(), 0);
        }
    }
    // Nothing is written when a row is made.
    QVERIFY(host.frames.isEmpty());
    // A shown window's layout sizes its box; page cells grow by the strip.
    if (!qobject_cast<DataWin *>(cell) && !qobject_cast<DataWinOneCombo *>(cell))
        QCOMPARE(grown, growth);
}

// Rows with indices 0, 0, 1, 1 give exactly two pages. Each row still grows the box by 33,
// including rows that land on a page that already exists. Each page lists its rows in emission
// order.
void TestRows::oneSelectorPagesFollowIndices()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCellOneCombo", "/mod/list", "List");
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    const QList<QPair<QString, int>> rows{{"switch", 0}, {"number", 0}, {"text", 1}, {"choice", 1}};
    for (const auto &row : rows) {
        const int before = box->height();
        emitValueRow(g, row.first, Variant::One, cell, row.second, tagOf(row.first), row.first);
        // Growth per row, not per page: the second row of page 0 adds 33 just as the first did.
        QCOMPARE(box->height() - before, 33);
    }
    QStackedWidget *stack = stackOf(cell);
    QCOMPARE(stack->count(), 2);
    QCOMPARE(itemTexts(selectorOf(cell)), (QStringList{"1", "2"}));
    QCOMPARE(describePage(stack->widget(0)), (QStringList{"layoutWidget_3:switch", "layoutWidget:number"}));
    QCOMPARE(describePage(stack->widget(1)), (QStringList{"layoutWidget_5:text", "layoutWidget_2:choice"}));
}

// With one page present, index 3 adds only one page (count 2, items "1","2"), not pages 1 to 3.
// The row goes onto that new page, so nothing is left at index 3.
void TestRows::oneSelectorIndexPastEndMakesOnePage()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCellOneCombo", "/mod/list", "List");
    emitValueRow(g, "switch", Variant::One, cell, 0, "/mod/Enable", "first");
    emitValueRow(g, "number", Variant::One, cell, 3, "/mod/Gain", "third");
    QStackedWidget *stack = stackOf(cell);
    QCOMPARE(stack->count(), 2);
    QCOMPARE(itemTexts(selectorOf(cell)), (QStringList{"1", "2"}));
    QCOMPARE(describePage(stack->widget(1)), QStringList{"layoutWidget:third"});
}

// The growth values follow the same rule as valueRowStrip_data: a two-selector cell grows by 0 for
// switch and choice rows and by 33 for numbers. The geometries match that table because the strip
// is never laid out.
void TestRows::negativeIndexPlacesNowhere_data()
{
    QTest::addColumn<QString>("cellClass");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("growth");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("one-selector switch") << "DataCellOneCombo" << "switch" << 33 << QRect(30, 50, 433, 33);
    QTest::newRow("one-selector number") << "DataCellOneCombo" << "number" << 33 << QRect(40, 50, 491, 33);
    QTest::newRow("one-selector window text") << "DataWinOneCombo" << "text" << 33 << QRect(40, 60, 431, 33);
    QTest::newRow("two-selector switch") << "DataCellTwoCombo" << "switch" << 0 << QRect(30, 50, 433, 33);
    QTest::newRow("two-selector choice") << "DataCellTwoCombo" << "choice" << 0 << QRect(40, 50, 431, 33);
    QTest::newRow("two-selector number") << "DataCellTwoCombo" << "number" << 33 << QRect(40, 50, 491, 33);
}

// A text row is first placed on page 0, so that a page and selector item exist to show that index
// -1 leaves them alone.
void TestRows::negativeIndexPlacesNowhere()
{
    QFETCH(QString, cellClass);
    QFETCH(QString, kind);
    QFETCH(int, growth);
    QFETCH(QRect, geometry);
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, cellClass);
    // One page is there already.
    emitValueRow(g, "text", variantOf(cellClass), cell, 0, "/mod/list/0/name", "page 0");
    QStackedWidget *stack = stackOf(cell);
    QComboBox *selector = selectorOf(cell);
    const QStringList items = itemTexts(selector);
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    const int before = box->height();

    // Index -1: no page is made, the selector keeps its items and page 0 still holds only "page
    // 0", yet the strip is created.
    emitValueRow(g, kind, variantOf(cellClass), cell, -1, tagOf(kind), "nowhere");

    QCOMPARE(stack->count(), 1);
    QCOMPARE(itemTexts(selector), items);
    QCOMPARE(box->height() - before, growth);
    QWidget *strip = nullptr;
    // The strip is found by its label rather than by name alone, because in the "window text" row
    // the strip on page 0 has the same name "layoutWidget_5".
    for (QWidget *w : stripsOf(cell, stripNameOf(kind)))
        if (describeStrip(w).endsWith(QLatin1String(":nowhere")))
            strip = w;
    QVERIFY(strip);
    // A child of the receiving widget, outside every layout.
    QCOMPARE(strip->parentWidget(), cell);
    QVERIFY(!stack->isAncestorOf(strip));
    // The geometry still equals the kind's first geometry, which shows that no layout has moved or
    // resized the strip.
    QCOMPARE(strip->geometry(), geometry);
    QCOMPARE(describePage(stack->widget(0)), QStringList{"layoutWidget_5:page 0"});
}

// Each class gets a hidden tag and a tag missing from the model. DataWinOneCombo is not in this
// list.
void TestRows::hiddenOrUnknownElementBuildsNothing_data()
{
    QTest::addColumn<QString>("cellClass");
    QTest::addColumn<QString>("tag");
    const QStringList classes{"DataCell", "DataWin", "DataCellOneCombo", "DataCellTwoCombo"};
    for (const QString &c : classes) {
        QTest::addRow("hidden in %s", qPrintable(c)) << c << "/mod/Hid";
        QTest::addRow("unknown in %s", qPrintable(c)) << c << "/mod/NoSuchThing";
    }
}

// Four kinds times three indices (-1, 0, 2) give twelve emissions per row. Nothing may change: box
// height, child widget counts of box and cell, pages and selector items all stay as they were.
void TestRows::hiddenOrUnknownElementBuildsNothing()
{
    QFETCH(QString, cellClass);
    QFETCH(QString, tag);
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, cellClass);
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    const int height = box->height();
    const int boxChildren = box->findChildren<QWidget *>().size();
    const int cellChildren = cell->findChildren<QWidget *>().size();
    for (const char *kind : {"switch", "choice", "text", "number"})
        for (int page : {-1, 0, 2})
            emitValueRow(g, kind, variantOf(cellClass), cell, page, tag, "hidden");
    QCOMPARE(box->height(), height);
    QCOMPARE(box->findChildren<QWidget *>().size(), boxChildren);
    QCOMPARE(cell->findChildren<QWidget *>().size(), cellChildren);
    if (QStackedWidget *stack = stackOf(cell))
        QCOMPARE(stack->count(), 0);
    if (QComboBox *selector = selectorOf(cell))
        QCOMPARE(selector->count(), 0);
}

// ---- value rows: edits ----------------------------------------------------------------

void TestRows::switchEdits()
{
    // A click that changes the switch stores the new bool, sends one set frame with a single
    // replace operation and moves the baseline to the model value. A click that does not change
    // the stored value sends nothing, and switching back returns the baseline to where it started.
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/Enable");
    IQElement *element = host.model->getElement(tag);
    QVERIFY(element);
    QVERIFY(element->boolValue());
    QWidget *cell = makeCell(g, "DataCell");
    // For a plain cell the index -1 still puts the strip in the cell, where the lookups below find
    // it under the group box.
    emit g->SignalAppendDataBoolButton(cell, -1, tag, "Enable", true);
    auto *on = CellSupport::groupBoxOf(cell)->findChild<QRadioButton *>("radioButton_1");
    auto *off = CellSupport::groupBoxOf(cell)->findChild<QRadioButton *>("radioButton_2");
    QVERIFY(on && off);
    // The click events need laid-out, visible buttons, so the test waits until the host is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(on->isChecked());
    QVERIFY(!off->isChecked());
    QVERIFY(host.frames.isEmpty());
    // The baseline before any edit, used at the end to show that switching back on restores it
    // exactly.
    const QJsonValue initial = host.baselineValue(tag);

    QTest::mouseClick(off, Qt::LeftButton, {}, off->rect().center());
    QVERIFY(off->isChecked());
    QCOMPARE(element->boolValue(), false);
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.command(0), ToolServerPacket::kCommandSet);
    QJsonArray patch = host.patch(0);
    QCOMPARE(patch.size(), 1);
    QCOMPARE(patch.at(0)["op"].toString(), QStringLiteral("replace"));
    QCOMPARE(patch.at(0)["path"].toString(), tag);
    QCOMPARE(patch.at(0)["value"], host.modelValue(tag));
    QVERIFY(host.modelValue(tag) != initial);
    QCOMPARE(host.baselineValue(tag), host.modelValue(tag));

    // Stored again; the board has it already, so nothing goes out.
    QTest::mouseClick(off, Qt::LeftButton, {}, off->rect().center());
    QCOMPARE(element->boolValue(), false);
    QCOMPARE(host.frames.size(), 1);

    // Back to true: a second frame, and the baseline equals the starting value again.
    QTest::mouseClick(on, Qt::LeftButton, {}, on->rect().center());
    QCOMPARE(element->boolValue(), true);
    QCOMPARE(host.frames.size(), 2);
    QCOMPARE(host.patch(1).at(0)["value"], host.modelValue(tag));
    QCOMPARE(host.baselineValue(tag), initial);
}

void TestRows::choiceEdits_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("pick");

    // Index 1 of three items shows "B"; picking index 2 stores "C".
    QTest::newRow("current 1, pick 2") << QStringList{"A", "B", "C"} << 1 << "B" << 2;
    // Index 5 is outside three items, so the combo shows nothing (currentIndex -1) and the tooltip
    // is empty.
    QTest::newRow("current outside, pick 0") << QStringList{"A", "B", "C"} << 5 << "" << 0;
    QTest::newRow("enumerators") << QStringList{"MANUAL", "AUTO"} << 0 << "MANUAL" << 1;
}

// Checks how the combo is set up, then picks an item through its popup as a user would. The item's
// text, not its index, is what the model stores and the patch carries.
void TestRows::choiceEdits()
{
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QFETCH(QString, shown);
    QFETCH(int, pick);

    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/Mode");
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataComboBox(cell, -1, tag, "Mode", items, current);
    auto *combo = CellSupport::groupBoxOf(cell)->findChild<QComboBox *>("comboBox");
    QVERIFY(combo);
    QCOMPARE(itemTexts(combo), items);
    QCOMPARE(combo->currentText(), shown);
    QCOMPARE(combo->toolTip(), shown);
    // When the initial index is out of range the combo reports -1; otherwise it reports the index
    // it was given.
    QCOMPARE(combo->currentIndex(), shown.isEmpty() ? -1 : current);
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(combo->itemData(i, Qt::ToolTipRole).toString(), items.at(i));
    QCOMPARE(combo->focusPolicy(), Qt::NoFocus);
    QCOMPARE(combo->sizeAdjustPolicy(), QComboBox::AdjustToContentsOnFirstShow);
    QVERIFY(host.frames.isEmpty());

    // Open the list, go to the item and take it with Return.
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(view->model()->index(pick, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());

    const QString picked = items.at(pick);
    QCOMPARE(combo->currentText(), picked);
    QCOMPARE(combo->toolTip(), picked);
    QCOMPARE(host.model->getElement(tag)->stringValue(), picked);
    QCOMPARE(host.modelValue(tag), QJsonValue(picked));
    QCOMPARE(host.frames.size(), 1);
    const QJsonArray patch = host.patch(0);
    QCOMPARE(patch.size(), 1);
    QCOMPARE(patch.at(0)["op"].toString(), QStringLiteral("replace"));
    QCOMPARE(patch.at(0)["path"].toString(), tag);
    QCOMPARE(patch.at(0)["value"].toString(), picked);
    QCOMPARE(host.baselineValue(tag), QJsonValue(picked));
}

// The edit begins at "B", the fixture value of list entity 1's name. Losing focus must leave the
// model and frames untouched; only Return stores the text and sends it.
void TestRows::textStoredOnReturnOnly()
{
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/list/1/name");
    QCOMPARE(host.model->getElement(tag)->stringValue(), QStringLiteral("B"));
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataLineEdit(cell, -1, tag, "Name", "B");
    auto *edit = CellSupport::groupBoxOf(cell)->findChild<QLineEdit *>("dataLineEdit");
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("B"));
    QVERIFY(!edit->validator());
    // Compared with a default QLineEdit's maximum length, which means the row sets no limit of its
    // own.
    QCOMPARE(edit->maxLength(), QLineEdit().maxLength());

    // A second widget takes focus. The focus-out event is also sent by hand, so the edit gets it
    // even when the window is not active.
    auto *other = new QLineEdit(&host);
    other->show();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "Night shot");
    other->setFocus();
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &out);
    QCoreApplication::processEvents();
    QCOMPARE(host.model->getElement(tag)->stringValue(), QStringLiteral("B"));
    QVERIFY(host.frames.isEmpty());

    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(host.model->getElement(tag)->stringValue(), QStringLiteral("Night shot"));
    QCOMPARE(host.modelValue(tag), QJsonValue(QStringLiteral("Night shot")));
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.patch(0).size(), 1);
    QCOMPARE(host.patch(0).at(0)["path"].toString(), tag);
    QCOMPARE(host.patch(0).at(0)["value"].toString(), QStringLiteral("Night shot"));
}

void TestRows::numberTypedAndReturned_data()
{
    QTest::addColumn<QString>("cellClass");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<double>("initial");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("digit");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("scale");

    // The step and scale follow the decimals: 0 digits give step 1 and scale 1; 1, 2 or 3 digits
    // give step 0.1 and scale 10, 100 or 1000.
    QTest::newRow("uint 0..255") << "DataCell" << "/mod/Gain" << 17.0 << 0.0 << 255.0 << 0 << "uint" << "42"
                                 << 42.0 << 1.0 << 1.0;
    // The full unsigned 32-bit range: 4294967295 must survive the double spin box and be stored
    // exactly.
    QTest::newRow("uint full range") << "DataCell" << "/mod/Free" << 3.0 << 0.0 << 4294967295.0 << 0 << "uint"
                                     << "4294967295" << 4294967295.0 << 1.0 << 1.0;
    // An int row shows the typed 3.7 but stores 3; -2.5 becomes -2, so the stored value drops the
    // fraction towards zero.
    QTest::newRow("int, 1 decimal, 3.7") << "DataCell" << "/mod/inner/Offset" << -5.0 << -100.0 << 100.0 << 1
                                         << "int" << "3.7" << 3.0 << 0.1 << 10.0;
    QTest::newRow("int, 1 decimal, -2.5") << "DataCell" << "/mod/inner/Offset" << -5.0 << -100.0 << 100.0 << 1
                                          << "int" << "-2.5" << -2.0 << 0.1 << 10.0;
    QTest::newRow("double, 3 decimals") << "DataCell" << "/mod/inner/deep/Ratio" << 1.5 << 0.5 << 2.25 << 3
                                        << "double" << "2.125" << 2.125 << 0.1 << 1000.0;
    QTest::newRow("one-selector uint") << "DataCellOneCombo" << "/mod/list/2/v" << 3.0 << 0.0 << 255.0 << 0
                                       << "uint" << "200" << 200.0 << 1.0 << 1.0;
    QTest::newRow("two-selector double") << "DataCellTwoCombo" << "/mod/iso/1/per/2/gain" << 16.0 << 0.0 << 100.0
                                         << 2 << "double" << "12.25" << 12.25 << 0.1 << 100.0;
    QTest::newRow("window int") << "DataWin" << "/mod/inner/Offset" << -5.0 << -100.0 << 100.0 << 0 << "int"
                                << "-77" << -77.0 << 1.0 << 1.0;
}

// Every variant places the row on index 0. The strip is found by its "layoutWidget" name, then the
// spin box and slider settings are checked against the data row before the value is typed.
void TestRows::numberTypedAndReturned()
{
    QFETCH(QString, cellClass);
    QFETCH(QString, tag);
    QFETCH(double, initial);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, digit);
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(double, step);
    QFETCH(double, scale);

    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    IQElement *element = host.model->getElement(tag);
    QVERIFY(element);
    QWidget *cell = makeCell(g, cellClass);
    const Variant v = variantOf(cellClass);
    if (v == Variant::Plain)
        emit g->SignalAppendDataSpinAndSlide(cell, 0, tag, "N", initial, initial, min, max, digit, type);
    else if (v == Variant::One)
        emit g->SignalAppendDataSpinAndSlideOneCombo(cell, 0, tag, "N", initial, initial, min, max, digit, type);
    else
        emit g->SignalAppendDataSpinAndSlideTwoCombo(cell, 0, tag, "N", initial, initial, min, max, digit, type);
    QWidget *strip = stripsOf(cell, "layoutWidget").value(0);
    QVERIFY(strip);
    auto *spin = strip->findChild<CDoubleSpinBox *>("doubleSpinBox");
    auto *slider = strip->findChild<QDoubleSlider *>("horizontalSlider");
    QVERIFY(spin && slider);
    QCOMPARE(spin->decimals(), digit);
    QCOMPARE(spin->singleStep(), step);
    QCOMPARE(spin->minimum(), min);
    QCOMPARE(spin->maximum(), max);
    QCOMPARE(spin->value(), initial);
    QCOMPARE(spin->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(slider->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->scaleFactor(), scale);
    QCOMPARE(slider->value(), initial);
    QVERIFY(host.frames.isEmpty());

    typeAndReturn(spin, typed);

    // The spin box keeps the typed value (3.7 for the int rows) while the element is read below in
    // its own type.
    QCOMPARE(spin->value(), typed.toDouble());
    if (type == QLatin1String("uint"))
        QCOMPARE(double(element->uintValue()), stored);
    else if (type == QLatin1String("int"))
        QCOMPARE(double(element->intValue()), stored);
    else
        QCOMPARE(element->doubleValue(), stored);
    // The model document, the patch value and the baseline all carry the stored value, not the
    // value the spin box shows.
    QCOMPARE(host.modelValue(tag).toDouble(), stored);
    QCOMPARE(host.frames.size(), 1);
    const QJsonArray patch = host.patch(0);
    QCOMPARE(patch.size(), 1);
    QCOMPARE(patch.at(0)["op"].toString(), QStringLiteral("replace"));
    QCOMPARE(patch.at(0)["path"].toString(), tag);
    QCOMPARE(patch.at(0)["value"].toDouble(), stored);
    QCOMPARE(host.baselineValue(tag).toDouble(), stored);
}

// A minimum of 10 above a maximum of 5 is not applied. Both editors keep the ranges a freshly made
// widget has, and the value 7 still shows and nothing is written.
void TestRows::numberWithoutValidRangeKeepsDefaults()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataSpinAndSlide(cell, -1, "/mod/Gain", "Gain", 7, 7, 10, 5, 0, "uint");
    auto *spin = CellSupport::groupBoxOf(cell)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    auto *slider = CellSupport::groupBoxOf(cell)->findChild<QDoubleSlider *>("horizontalSlider");
    QVERIFY(spin && slider);
    // Set to 0 decimals like the row, since a double spin box rounds its range to its decimals.
    CDoubleSpinBox freshSpin;
    freshSpin.setDecimals(0);
    const QDoubleSlider freshSlider;
    QCOMPARE(spin->minimum(), freshSpin.minimum());
    QCOMPARE(spin->maximum(), freshSpin.maximum());
    QCOMPARE(slider->minimum(), freshSlider.minimum());
    QCOMPARE(slider->maximum(), freshSlider.maximum());
    QCOMPARE(spin->value(), 7.0);
    QVERIFY(host.frames.isEmpty());
}

// The ratio runs from 0.5 to 2.25 with 3 decimals, so the slider works in thousandths: 1.5 is
// position 1500 and 2.0 is 2000. A drag updates the spin box as it moves but writes once, on
// release.
void TestRows::sliderDragWritesOnceOnRelease()
{
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/inner/deep/Ratio");
    IQElement *element = host.model->getElement(tag);
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataSpinAndSlide(cell, -1, tag, "Ratio", 1.5, 1.5, 0.5, 2.25, 3, "double");
    auto *spin = CellSupport::groupBoxOf(cell)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    auto *slider = CellSupport::groupBoxOf(cell)->findChild<QDoubleSlider *>("horizontalSlider");
    QVERIFY(spin && slider);
    // Wait until the slider has a real width, otherwise handle positions for different values
    // could coincide.
    QTRY_VERIFY(slider->isVisible() && slider->width() > 40);
    QCOMPARE(slider->value(), 1.5);

    // The integer position of the underlying QSlider (1500 here), which is what handleCentre
    // takes, not the double value.
    const QPoint start = handleCentre(slider, slider->QSlider::value());
    const QPoint target = handleCentre(slider, 2000);
    QVERIFY(target.x() > start.x());
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    QVERIFY(slider->isPressed());
    const int steps = 5;
    // Five held moves, each a fifth of the way to the target, as a real drag would deliver them.
    for (int i = 1; i <= steps; ++i)
        moveHeld(slider, start + (target - start) * i / steps);
    // The spin box follows the drag; nothing is written while the button is held.
    QVERIFY(spin->value() > 1.7);
    QCOMPARE(spin->value(), slider->value());
    QCOMPARE(element->doubleValue(), 1.5);
    QVERIFY(host.frames.isEmpty());

    QTest::mouseRelease(slider, Qt::LeftButton, {}, target);
    QVERIFY(!slider->isPressed());
    QTRY_COMPARE(host.frames.size(), 1); // committed once the slider has taken the step
    QCOMPARE(element->doubleValue(), spin->value());
    // The handle position maps back only approximately, so the stored value is expected near 2.0
    // rather than equal to it.
    QVERIFY(qAbs(element->doubleValue() - 2.0) < 0.1);
    QCOMPARE(host.patch(0).at(0)["path"].toString(), tag);
    QCOMPARE(host.patch(0).at(0)["value"].toDouble(), spin->value());
    // The value written is the one the spin box shows, rounded to its decimals.
    QCOMPARE(spin->value(), QString::number(spin->value(), 'f', 3).toDouble());
}

// A slider released at the value it was pressed on writes nothing. The element keeps its fixture
// value 17, which differs from the row's 5, showing that creating the row did not write either.
void TestRows::sliderReleasedWhereItStartedWritesNothing()
{
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/Gain");
    IQElement *element = host.model->getElement(tag);
    QWidget *cell = makeCell(g, "DataCell");
    // Two rows, one per gesture: a press on a slider passes its gate once per 500 ms.
    emit g->SignalAppendDataSpinAndSlide(cell, -1, tag, "Gain", 5, 5, 0, 10, 0, "uint");
    emit g->SignalAppendDataSpinAndSlide(cell, -1, tag, "Gain", 5, 5, 0, 10, 0, "uint");
    const QList<QDoubleSlider *> sliders = CellSupport::groupBoxOf(cell)->findChildren<QDoubleSlider *>();
    QCOMPARE(sliders.size(), 2);
    QTRY_VERIFY(sliders.at(0)->isVisible() && sliders.at(0)->width() > 40);

    // Pressed and released on the handle without moving.
    QDoubleSlider *first = sliders.at(0);
    // With 0 decimals the scale is 1, so slider position 5 is value 5.
    const QPoint at = handleCentre(first, 5);
    QTest::mousePress(first, Qt::LeftButton, {}, at);
    QTest::mouseRelease(first, Qt::LeftButton, {}, at);
    QCOMPARE(first->value(), 5.0);

    // Dragged away and back.
    QDoubleSlider *second = sliders.at(1);
    // The spin box is taken from the same strip as the second slider, via the slider's parent
    // widget.
    auto *spin = qobject_cast<CDoubleSpinBox *>(second->parentWidget()->findChild<CDoubleSpinBox *>());
    const QPoint from = handleCentre(second, 5);
    const QPoint away = handleCentre(second, 8);
    QTest::mousePress(second, Qt::LeftButton, {}, from);
    moveHeld(second, away);
    QCOMPARE(spin->value(), 8.0);
    moveHeld(second, from);
    // Dragged back to 5 before release, so the value at release equals the value at press.
    QCOMPARE(spin->value(), 5.0);
    QTest::mouseRelease(second, Qt::LeftButton, {}, from);

    QCOMPARE(element->uintValue(), 17u);
    QVERIFY(host.frames.isEmpty());
}

// One Right key steps the gain from 20 to 21. The first step of a gesture is expected to be stored
// and sent on the next loop turn; the QTRY checks allow up to 3 s for the final value to reach the
// model and the board.
void TestRows::sliderKeyWritesShownValue()
{
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/Gain");
    IQElement *element = host.model->getElement(tag);
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataSpinAndSlide(cell, -1, tag, "Gain", 20, 20, 0, 255, 0, "uint");
    auto *spin = CellSupport::groupBoxOf(cell)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    auto *slider = CellSupport::groupBoxOf(cell)->findChild<QDoubleSlider *>("horizontalSlider");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(spin->value(), 21.0);
    QCoreApplication::processEvents(); // the step is committed on the next turn of the loop
    // Taken right after one loop turn; checked at the end to prove that the first step went out at
    // once and did not wait for the gate.
    const uint storedAtOnce = element->uintValue();
    const int sentAtOnce = host.frames.size();
    // The value shown reaches the model and the board, at the latest when the gate opens.
    QTRY_COMPARE_WITH_TIMEOUT(element->uintValue(), 21u, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!host.frames.isEmpty() && host.patch(host.frames.size() - 1).at(0)["value"].toDouble() == 21.0,
                             3000);
    QCOMPARE(host.baselineValue(tag).toDouble(), 21.0);
    // And the first step of a gesture goes out at once, with the value it shows.
    QCOMPARE(storedAtOnce, 21u);
    QCOMPARE(sentAtOnce, 1);
}

void TestRows::spinArrowWritesSteppedValue_data()
{
    QTest::addColumn<QString>("cellClass");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<double>("initial");
    QTest::addColumn<int>("digit");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("stepped");
    // The stepped values are the initial value plus one single step: 17 to 18, 1.5 to 1.6 (step
    // 0.1 at 3 decimals), -5 to -4.
    QTest::newRow("uint") << "DataCell" << "/mod/Gain" << 17.0 << 0 << "uint" << 18.0;
    QTest::newRow("double") << "DataCell" << "/mod/inner/deep/Ratio" << 1.5 << 3 << "double" << 1.6;
    QTest::newRow("two-selector int") << "DataCellTwoCombo" << "/mod/inner/Offset" << -5.0 << 0 << "int" << -4.0;
}

// The up arrow's position depends on the platform style. The test fills a style option the way a
// spin box describes itself and asks the style where SC_SpinBoxUp lies, then clicks its centre.
void TestRows::spinArrowWritesSteppedValue()
{
    QFETCH(QString, cellClass);
    QFETCH(QString, tag);
    QFETCH(double, initial);
    QFETCH(int, digit);
    QFETCH(QString, type);
    QFETCH(double, stepped);
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, cellClass);
    // The two-selector cell places the row on page 0; the plain cell uses -1 and keeps it in the
    // cell.
    if (variantOf(cellClass) == Variant::Two)
        emit g->SignalAppendDataSpinAndSlideTwoCombo(cell, 0, tag, "N", initial, initial, -100, 100, digit, type);
    else
        emit g->SignalAppendDataSpinAndSlide(cell, -1, tag, "N", initial, initial, -100, 100, digit, type);
    auto *spin = stripsOf(cell, "layoutWidget").value(0)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    QVERIFY(spin);
    QTRY_VERIFY(spin->isVisible() && spin->width() > 30);
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.rect = spin->rect();
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                      QStyle::SC_SpinBoxEditField;
    opt.buttonSymbols = spin->buttonSymbols();
    opt.frame = spin->hasFrame();
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QPoint up = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, spin).center();
    QTest::mouseClick(spin, Qt::LeftButton, {}, up);
    QCOMPARE(spin->value(), stepped);
    QCOMPARE(host.modelValue(tag).toDouble(), stepped);
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.patch(0).at(0)["path"].toString(), tag);
    QCOMPARE(host.patch(0).at(0)["value"].toDouble(), stepped);
}

// Three Returns in quick succession: 10 is sent at once, 11 is replaced by 12 while the gate is
// closed, and 12 goes out as the second and last frame within 3 s.
void TestRows::commitsThrottledLastValueKept()
{
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/Gain");
    IQElement *element = host.model->getElement(tag);
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataSpinAndSlide(cell, -1, tag, "Gain", 17, 17, 0, 255, 0, "uint");
    auto *spin = CellSupport::groupBoxOf(cell)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    typeAndReturn(spin, "10");
    typeAndReturn(spin, "11");
    typeAndReturn(spin, "12");
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.patch(0).at(0)["value"].toDouble(), 10.0);
    QTRY_COMPARE_WITH_TIMEOUT(host.frames.size(), 2, 3000);
    QCOMPARE(host.patch(1).at(0)["value"].toDouble(), 12.0);
    QCOMPARE(element->uintValue(), 12u);
    QCOMPARE(host.baselineValue(tag).toDouble(), 12.0);
}

// WheelGuard, installed in initTestCase, must keep the wheel from changing the combo, spin box or
// slider. Wheel events in both directions are delivered straight to each widget, and nothing in
// the UI, the model or the frames may change.
void TestRows::wheelChangesNothing()
{
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataComboBox(cell, -1, "/mod/Mode", "Mode", {"MANUAL", "AUTO"}, 0);
    emit g->SignalAppendDataSpinAndSlide(cell, -1, "/mod/Gain", "Gain", 17, 17, 0, 255, 0, "uint");
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    auto *combo = box->findChild<QComboBox *>("comboBox");
    auto *spin = box->findChild<CDoubleSpinBox *>("doubleSpinBox");
    auto *slider = box->findChild<QDoubleSlider *>("horizontalSlider");
    for (QWidget *w : QList<QWidget *>{combo, spin, slider}) {
        for (int delta : {-120, 120}) {
            const QPoint pos = w->rect().center();
            QWheelEvent wheel(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
        }
    }
    QCoreApplication::processEvents();
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(spin->value(), 17.0);
    QCOMPARE(slider->value(), 17.0);
    QCOMPARE(host.model->getElement("/mod/Mode")->stringValue(), QStringLiteral("MANUAL"));
    QCOMPARE(host.model->getElement("/mod/Gain")->uintValue(), 17u);
    QVERIFY(host.frames.isEmpty());
}

// With autoWrite off, edits change the model but send nothing and leave both baselines as they
// were.
void TestRows::autoWriteOffSendsNothing()
{
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    host.autoWrite = false;
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/Gain");
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataSpinAndSlide(cell, -1, tag, "Gain", 17, 17, 0, 255, 0, "uint");
    emit g->SignalAppendDataBoolButton(cell, -1, "/mod/Enable", "Enable", true);
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    auto *spin = box->findChild<CDoubleSpinBox *>("doubleSpinBox");
    auto *off = box->findChild<QRadioButton *>("radioButton_2");
    const QJsonValue enableBefore = host.baselineValue("/mod/Enable");

    typeAndReturn(spin, "99");
    QTest::mouseClick(off, Qt::LeftButton, {}, off->rect().center());
    QCOMPARE(host.model->getElement(tag)->uintValue(), 99u);
    QCOMPARE(host.model->getElement("/mod/Enable")->boolValue(), false);
    QVERIFY(host.frames.isEmpty());
    QCOMPARE(host.baselineValue(tag).toDouble(), 17.0);
    QCOMPARE(host.baselineValue("/mod/Enable"), enableBefore);

    // Switched on: the next write of the node carries what changed in the meantime.
    host.autoWrite = true;
    // This click does not change the stored value (it is false already), yet a frame goes out,
    // because the baseline still holds the value from before autoWrite was turned off.
    QTest::mouseClick(off, Qt::LeftButton, {}, off->rect().center());
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.patch(0).at(0)["path"].toString(), QStringLiteral("/mod/Enable"));
    QCOMPARE(host.patch(0).at(0)["value"], host.modelValue("/mod/Enable"));
}

// A write that reports writeResult 1 still puts a frame on the list but leaves the baseline alone.
// The next click, with writeResult 0, resends an identical patch, because the model still differs
// from the baseline, and the baseline then follows the model.
void TestRows::notConnectedEditGoesWithNextWrite()
{
    Host host;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/Enable");
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataBoolButton(cell, -1, tag, "Enable", true);
    auto *off = CellSupport::groupBoxOf(cell)->findChild<QRadioButton *>("radioButton_2");
    const QJsonValue before = host.baselineValue(tag);

    host.writeResult = 1;
    QTest::mouseClick(off, Qt::LeftButton, {}, off->rect().center());
    QCOMPARE(host.model->getElement(tag)->boolValue(), false);
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.baselineValue(tag), before);

    host.writeResult = 0;
    QTest::mouseClick(off, Qt::LeftButton, {}, off->rect().center());
    QCOMPARE(host.frames.size(), 2);
    QCOMPARE(host.patch(1), host.patch(0));
    QCOMPARE(host.patch(1).at(0)["path"].toString(), tag);
    QCOMPARE(host.baselineValue(tag), host.modelValue(tag));
}

// With the config documents, a /uapi tag is a system path: its write must update the document
// baseline and leave the scene baseline byte for byte the same.
void TestRows::systemPathWritesAgainstDocument()
{
    Host host(Host::Config);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/uapi/0/ae_uapi/ManualCtrl/ManualGainValue");
    IQElement *element = host.model->getElement(tag);
    QVERIFY(element);
    // The scene baseline printed as text before the edit, compared with a second print at the end.
    const QByteArray sceneBefore = CJsonHelpers::print(host.sceneBaseline, false);
    QWidget *cell = makeCell(g, "DataCell", "/uapi/0/ae_uapi/ManualCtrl", "ManualCtrl");
    // The row starts at the element's current value so that creating it changes nothing; range
    // 1..256, 2 decimals.
    emit g->SignalAppendDataSpinAndSlide(cell, -1, tag, "Gain", element->doubleValue(), element->doubleValue(), 1,
                                         256, 2, "double");
    auto *spin = CellSupport::groupBoxOf(cell)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    typeAndReturn(spin, "2.5");
    QCOMPARE(element->doubleValue(), 2.5);
    QCOMPARE(host.modelValue(tag).toDouble(), 2.5);
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.patch(0).size(), 1);
    QCOMPARE(host.patch(0).at(0)["path"].toString(), tag);
    QCOMPARE(host.patch(0).at(0)["value"].toDouble(), 2.5);
    QCOMPARE(host.baselineValue(tag).toDouble(), 2.5);
    QCOMPARE(CJsonHelpers::print(host.sceneBaseline, false), sceneBefore);
}

// ---- button rows ----------------------------------------------------------------------

void TestRows::buttonRowStrip_data()
{
    // slot selects which append signal to emit. newPage marks the selector cells, where the strip
    // must land on a new stacked page instead of in a row column.
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("cellClass");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("newPage");

    QTest::newRow("group row") << "ForCell" << "DataCell" << "/mod/inner" << false;
    QTest::newRow("group row in window") << "ForCell" << "DataWin" << "/mod/inner" << false;
    QTest::newRow("list row") << "ForOneCombo" << "DataCell" << "/mod/list" << false;
    QTest::newRow("one-selector group row") << "OneComboIQGroup" << "DataCellOneCombo" << "/mod/list/0/g" << true;
    QTest::newRow("one-selector list row") << "OneComboIQGroupArray" << "DataWinOneCombo" << "/mod/iso/0/per"
                                           << true;
    QTest::newRow("two-selector group row") << "TwoComboIQGroup" << "DataCellTwoCombo" << "/mod/list/0/g" << true;
    QTest::newRow("two-selector list row") << "TwoComboIQGroupArray" << "DataCellTwoCombo" << "/mod/iso/0/per"
                                           << true;
}

// One button row per data row, placed on index 0 with label "Label" and button text "Open". The
// strip must be a label and an expanding button of equal stretch, 37 pixels high, so page cells
// grow by 37.
void TestRows::buttonRowStrip()
{
    QFETCH(QString, slot);
    QFETCH(QString, cellClass);
    QFETCH(QString, tag);
    QFETCH(bool, newPage);

    Host host;
    UIGenerator *g = host.generator;
    IQModel *m = host.model.get();
    QWidget *cell = makeCell(g, cellClass);
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    const int before = box->height();
    // ForCell and the two IQGroup slots take the group at tag; the others take the group array.
    if (slot == QLatin1String("ForCell"))
        emit g->SignalAppendDataPushButtonForCell(cell, 0, tag, "Label", "Open", m->getGroup(tag));
    else if (slot == QLatin1String("ForOneCombo"))
        emit g->SignalAppendDataPushButtonForOneCombo(cell, 0, tag, "Label", "Open", m->getGroupArray(tag));
    else if (slot == QLatin1String("OneComboIQGroup"))
        emit g->SignalAppendDataPushButtonOneComboIQGroup(cell, 0, tag, "Label", "Open", m->getGroup(tag));
    else if (slot == QLatin1String("OneComboIQGroupArray"))
        emit g->SignalAppendDataPushButtonOneComboIQGroupArray(cell, 0, tag, "Label", "Open", m->getGroupArray(tag));
    else if (slot == QLatin1String("TwoComboIQGroup"))
        emit g->SignalAppendDataPushButtonTwoComboIQGroup(cell, 0, tag, "Label", "Open", m->getGroup(tag));
    else
        emit g->SignalAppendDataPushButtonTwoComboIQGroupArray(cell, 0, tag, "Label", "Open", m->getGroupArray(tag));
    const int grown = box->height() - before;

    const QList<QWidget *> strips = stripsOf(cell, "layoutWidget_4");
    QCOMPARE(strips.size(), 1);
    QWidget *strip = strips.first();
    // Only strips in a plain row column keep the geometry they were created with; pages lay theirs
    // out at once.
    if (rowsOf(cell))
        QCOMPARE(strip->geometry(), QRect(50, 60, 421, 37));
    // The strip's own font differs from the Arial 10 set on the button, so the button must set its
    // font itself.
    QCOMPARE(strip->font().family(), QStringLiteral("黑体"));
    QCOMPARE(strip->font().pointSize(), 12);
    auto *layout = qobject_cast<QHBoxLayout *>(strip->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->stretch(0), 1);
    QCOMPARE(layout->stretch(1), 1);
    auto *label = qobject_cast<QLineEdit *>(layout->itemAt(0)->widget());
    auto *button = qobject_cast<QPushButton *>(layout->itemAt(1)->widget());
    QVERIFY(label && button);
    QCOMPARE(label->objectName(), QStringLiteral("lineEdit"));
    QCOMPARE(label->text(), QStringLiteral("Label"));
    QCOMPARE(label->toolTip(), QStringLiteral("Label"));
    QCOMPARE(label->minimumWidth(), 200);
    QCOMPARE(label->maximumWidth(), 200);
    QCOMPARE(label->font().weight(), 75);
    QCOMPARE(button->objectName(), QStringLiteral("pushButton"));
    QCOMPARE(button->text(), QStringLiteral("Open"));
    QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(button->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(button->font().family(), QStringLiteral("Arial"));
    QCOMPARE(button->font().pointSize(), 10);
    if (QVBoxLayout *rows = rowsOf(cell)) {
        QCOMPARE(rows->indexOf(strip), 0);
    } else if (newPage) {
        QStackedWidget *stack = stackOf(cell);
        QCOMPARE(stack->count(), 1);
        QCOMPARE(describePage(stack->widget(0)), QStringList{"layoutWidget_4:Label|Open"});
        if (QComboBox *selector = selectorOf(cell))
            QCOMPARE(itemTexts(selector), QStringList{"1"});
    }
    // A shown window's layout sizes its box; page cells grow by the strip.
    if (!qobject_cast<DataWin *>(cell) && !qobject_cast<DataWinOneCombo *>(cell))
        QCOMPARE(grown, 37);
}

// A hidden tag with a null group: none of the three button slots builds a strip, grows the box or
// adds a page or selector item to the one-selector cell.
void TestRows::hiddenButtonRowBuildsNothing()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    QWidget *one = makeCell(g, "DataCellOneCombo");
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    const int height = box->height();
    emit g->SignalAppendDataPushButtonForCell(cell, -1, "/mod/Hid", "Hid", "Hid", nullptr);
    emit g->SignalAppendDataPushButtonForOneCombo(cell, -1, "/mod/Hid", "Hid", "Hid", nullptr);
    emit g->SignalAppendDataPushButtonOneComboIQGroup(one, -1, "/mod/Hid", "Hid", "Hid", nullptr);
    QCOMPARE(box->height(), height);
    QVERIFY(stripsOf(cell, "layoutWidget_4").isEmpty());
    QVERIFY(stripsOf(one, "layoutWidget_4").isEmpty());
    QCOMPARE(stackOf(one)->count(), 0);
    QCOMPARE(selectorOf(one)->count(), 0);
}

// Each click opens a window of its own, so two clicks give two distinct windows. The title is the
// tag, a slash and the label, here "/mod/inner/Inner", and the box title is the label alone.
void TestRows::groupRowOpensWindowPerClick()
{
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForCell(cell, -1, "/mod/inner", "Inner", "Inner",
                                              host.model->getGroup("/mod/inner"));
    QPushButton *button = rowButton(CellSupport::groupBoxOf(cell), "Inner");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    // Windows are built by pool tasks, so QTRY waits for them to appear and settle then waits for
    // their rows.
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 2, 10000);
    QVERIFY(settle(g));
    const QList<QWidget *> windows = windowsOf(g);
    QVERIFY(windows.at(0) != windows.at(1));
    for (QWidget *window : windows) {
        QCOMPARE(window->windowTitle(), QStringLiteral("/mod/inner/Inner"));
        QVERIFY(window->isVisible());
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QGroupBox *box = windowBox(window);
        QVERIFY(box);
        QCOMPARE(box->title(), QStringLiteral("Inner"));
        QCOMPARE(describeLayout(box->findChild<QVBoxLayout *>("verticalLayout_2")),
                 (QStringList{"layoutWidget:Offset", "layoutWidget_4:Deep|Deep"}));
    }
    // The nested group's row opens a window of its own.
    QPushButton *deep = rowButton(windows.at(0), "Deep");
    QVERIFY(deep);
    QTest::mouseClick(deep, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 3, 10000);
    QVERIFY(settle(g));
    QWidget *deepWindow = windowTitled(g, "/mod/inner/deep/Deep");
    QVERIFY(deepWindow);
    QCOMPARE(describeLayout(windowBox(deepWindow)->findChild<QVBoxLayout *>("verticalLayout_2")),
             QStringList{"layoutWidget:Ratio"});
    // Its row edits the model like any other.
    auto *spin = windowBox(deepWindow)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    // The fixture value of Ratio; typing 2 must store it and send exactly one frame for that path.
    QCOMPARE(spin->value(), 1.5);
    typeAndReturn(spin, "2");
    QCOMPARE(host.model->getElement("/mod/inner/deep/Ratio")->doubleValue(), 2.0);
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.patch(0).at(0)["path"].toString(), QStringLiteral("/mod/inner/deep/Ratio"));
}

void TestRows::groupWindowOfWholeGroup()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForCell(cell, -1, "/mod", "Module", "Module", host.model->getGroup("/mod"));
    // click() works without the host being shown, unlike the mouse clicks used elsewhere.
    rowButton(CellSupport::groupBoxOf(cell), "Module")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    QWidget *window = windowsOf(g).first();
    QCOMPARE(window->windowTitle(), QStringLiteral("/mod/Module"));
    // The group's own members in document order: nested groups and lists get buttons,
    // an array table its editor button, a curve member the row of its type; the hidden
    // member and the enum without a matching enumerator get nothing.
    const QStringList expected{
        "layoutWidget:Gain",
        "layoutWidget_4:Inner|Inner",
        "layoutWidget_2:Mode",
        "layoutWidget_4:Big|show data",
        "layoutWidget:Free",
        "layoutWidget_4:Dyn|show data",
        "layoutWidget_4:Name|show data",
        "layoutWidget_4:Curve|show data",
        "layoutWidget_4:Table|Enter Array Table",
        "layoutWidget_4:|",
        "layoutWidget_3:Enable",
        "layoutWidget_4:List|List",
        "layoutWidget_4:ISO|ISO",
    };
    QCOMPARE(describeLayout(windowBox(window)->findChild<QVBoxLayout *>("verticalLayout_2")), expected);
}

// A list row opens a one-selector window titled with the tag alone, "/mod/list", without the
// label. It has one page and one selector item per entity, and each page shows the same three
// rows.
void TestRows::listRowOpensOneSelectorWindow()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForOneCombo(cell, -1, "/mod/list", "List", "List",
                                                  host.model->getGroupArray("/mod/list"));
    rowButton(CellSupport::groupBoxOf(cell), "List")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    QWidget *window = windowsOf(g).first();
    QCOMPARE(window->windowTitle(), QStringLiteral("/mod/list"));
    QGroupBox *box = windowBox(window);
    QCOMPARE(box->title(), QStringLiteral("List"));
    auto *selector = box->findChild<QComboBox *>("comboBox");
    auto *stack = box->findChild<QStackedWidget *>("stackedWidget");
    QVERIFY(selector && stack);
    QCOMPARE(itemTexts(selector), (QStringList{"1", "2", "3"}));
    QCOMPARE(stack->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(describePage(stack->widget(i)),
                 (QStringList{"layoutWidget_5:Name", "layoutWidget:V", "layoutWidget_4:G|G"}));
    // Page 1 shows entity 1's values: its name "B"; page 2's number shows 3.
    QCOMPARE(stack->widget(1)->findChild<QLineEdit *>("dataLineEdit")->text(), QStringLiteral("B"));
    QCOMPARE(stack->widget(2)->findChild<CDoubleSpinBox *>("doubleSpinBox")->value(), 3.0);

    // The group row of entity 1 opens that entity's group.
    selector->setCurrentIndex(1);
    rowButton(stack->widget(1), "G")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 2, 10000);
    QVERIFY(settle(g));
    QWidget *groupWindow = windowTitled(g, "/mod/list/1/g/G");
    QVERIFY(groupWindow);
    auto *spin = windowBox(groupWindow)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    QVERIFY(spin);
    QCOMPARE(spin->value(), 3.0);
}

// A one-selector group row behaves unlike value rows: index -1 appends a new page (count 1 to 2,
// item "2") and grows the box by 37. An index inside the existing pages puts the row on that page.
void TestRows::oneSelectorGroupRowMinusOneMakesPage()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCellOneCombo", "/mod/list", "List");
    emitValueRow(g, "number", Variant::One, cell, 0, "/mod/list/0/v", "V");
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    const int before = box->height();
    // A null group is passed; the window the row opens is found under the row's tag when it is
    // clicked.
    emit g->SignalAppendDataPushButtonOneComboIQGroup(cell, -1, "/mod/list/1/g", "G", "G", nullptr);
    QCOMPARE(box->height() - before, 37);
    QCOMPARE(stackOf(cell)->count(), 2);
    QCOMPARE(itemTexts(selectorOf(cell)), (QStringList{"1", "2"}));
    QCOMPARE(describePage(stackOf(cell)->widget(1)), QStringList{"layoutWidget_4:G|G"});
    // An index inside the pages goes to that page.
    emit g->SignalAppendDataPushButtonOneComboIQGroup(cell, 0, "/mod/list/0/g", "G0", "G0", nullptr);
    QCOMPARE(stackOf(cell)->count(), 2);
    QCOMPARE(describePage(stackOf(cell)->widget(0)), (QStringList{"layoutWidget:V", "layoutWidget_4:G0|G0"}));

    // The row opens the group found under its tag.
    rowButton(stackOf(cell)->widget(1), "G")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    QCOMPARE(windowsOf(g).first()->windowTitle(), QStringLiteral("/mod/list/1/g/G"));
}

// Three pages each get a group row for entities 0 to 2. Entity 2 is then removed from the model,
// so its row's tag no longer leads to a group.
void TestRows::groupRowWhoseTagIsGoneOpensNothing()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCellOneCombo", "/mod/list", "List");
    for (int i = 0; i < 3; ++i)
        emit g->SignalAppendDataPushButtonOneComboIQGroup(cell, i, QStringLiteral("/mod/list/%1/g").arg(i), "G", "G",
                                                          nullptr);
    QCOMPARE(stackOf(cell)->count(), 3);
    host.model->getGroupArray("/mod/list")->removeEntity(2);
    QVERIFY(!host.model->getObject("/mod/list/2/g"));
    MessageLog log;
    rowButton(stackOf(cell)->widget(2), "G")->click();
    QVERIFY(settle(g));
    QVERIFY(g->openWindows().isEmpty());
    // The click opens nothing and logs the tag, label and button text joined with "#".
    QVERIFY(log.contains("/mod/list/2/g#G#G"));
}

void TestRows::twoSelectorButtonRowsOnlyLog_data()
{
    QTest::addColumn<bool>("list");
    QTest::newRow("group") << false;
    QTest::newRow("list") << true;
}

// In a two-selector cell both kinds of button row only log "tag#label#button" when clicked; no
// window opens and nothing is sent.
void TestRows::twoSelectorButtonRowsOnlyLog()
{
    QFETCH(bool, list);
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCellTwoCombo", "/mod/iso", "ISO");
    const QString tag = list ? QStringLiteral("/mod/iso/0/per") : QStringLiteral("/mod/list/0/g");
    if (list)
        emit g->SignalAppendDataPushButtonTwoComboIQGroupArray(cell, 0, tag, "Per", "Open",
                                                               host.model->getGroupArray(tag));
    else
        emit g->SignalAppendDataPushButtonTwoComboIQGroup(cell, 0, tag, "Per", "Open", host.model->getGroup(tag));
    QPushButton *button = rowButton(stackOf(cell)->widget(0), "Per");
    QVERIFY(button);
    MessageLog log;
    button->click();
    QVERIFY(settle(g));
    QVERIFY(log.contains(tag + "#Per#Open"));
    QVERIFY(g->openWindows().isEmpty());
    QVERIFY(host.frames.isEmpty());
}

void TestRows::editorRows_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("cellClass");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withGroup");

    QTest::newRow("u32 table") << "U32" << "DataCell" << "/mod/Big" << "show data" << "table" << false;
    QTest::newRow("string table one-selector") << "OneComboString" << "DataCellOneCombo" << "/mod/Name"
                                               << "show data" << "tableOneCombo" << false;
    QTest::newRow("double table two-selector") << "TwoComboDouble" << "DataCellTwoCombo" << "/mod/Dyn"
                                               << "show data" << "tableTwoCombo" << false;
    QTest::newRow("array table") << "ArrayTable" << "DataCell" << "/mod/tbl" << "Enter Array Table"
                                 << "arrayTable" << true;
    QTest::newRow("array table one-selector") << "OneComboArrayTable" << "DataCellOneCombo" << "/mod/tbl"
                                              << "Enter Array Table" << "arrayTableOneCombo" << true;
    QTest::newRow("curve") << "Curve" << "DataCell" << "/mod/Curve" << "Enter Curve" << "curve" << false;
    QTest::newRow("chart") << "Chart" << "DataCell" << "/mod/inner" << "Chart" << "chart" << true;
}

// Each row gets a button with the given text. One click emits exactly one editorRequested(kind,
// tag, group), and the box grows by 37 in every case, including the two-selector cell.
void TestRows::editorRows()
{
    QFETCH(QString, slot);
    QFETCH(QString, cellClass);
    QFETCH(QString, tag);
    QFETCH(QString, buttonText);
    QFETCH(QString, kind);
    QFETCH(bool, withGroup);

    Host host;
    UIGenerator *g = host.generator;
    // The spy is attached before the row is made, so the isEmpty check below shows that creating
    // the row requests no editor.
    QSignalSpy requests(g, &UIGenerator::editorRequested);
    QWidget *cell = makeCell(g, cellClass);
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    const int before = box->height();
    IQGroup *group = withGroup ? host.model->getGroup(tag) : nullptr;
    if (slot == QLatin1String("U32"))
        emit g->SignalAppendDataTableEditU32(cell, -1, tag, "Big", buttonText, 0, 1, 2, {1, 2}, 0, 4294967295u, 0);
    else if (slot == QLatin1String("OneComboString"))
        emit g->SignalAppendDataTableEditOneComboString(cell, 0, tag, "Big", buttonText, 0, 1, 1, {"x"});
    else if (slot == QLatin1String("TwoComboDouble"))
        emit g->SignalAppendDataTableEditTwoComboDouble(cell, 0, tag, "Big", buttonText, 0, 1, 3, {1, 2, 3}, 0, 9, 2);
    // These rows are blocking calls from the pool; on the GUI thread the slot is called.
    else if (slot == QLatin1String("ArrayTable"))
        g->AppendDataPushButtonForUIArrayTable(cell, -1, tag, "Big", buttonText, group, true);
    else if (slot == QLatin1String("OneComboArrayTable"))
        g->AppendDataPushButtonForOneComboUIArrayTable(cell, 0, tag, "Big", buttonText, group, true);
    else if (slot == QLatin1String("Chart"))
        emit g->SignalAppendDataPushButtonForChart(cell, -1, tag, "Big", buttonText, group);
    else
        g->AppendDataPushButtonForUIGamma(cell, -1, tag, "Big", buttonText, nullptr);
    const int grown = box->height() - before;
    // Looked for below the group box first, then anywhere below the cell.
    QPushButton *button = rowButton(box, "Big");
    if (!button)
        button = rowButton(cell, "Big");
    QVERIFY(button);
    QCOMPARE(button->text(), buttonText);
    QVERIFY(requests.isEmpty());
    button->click();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).at(0).toString(), kind);
    QCOMPARE(requests.at(0).at(1).toString(), tag);
    QCOMPARE(requests.at(0).at(2).value<IQGroup *>(), group);
    QCOMPARE(grown, 37);
}

// ---- windows --------------------------------------------------------------------------

void TestRows::openWindowsListsTheShownWindows_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("title");
    QTest::newRow("group window") << false << "/mod/inner/Row"; // the group's path and the row's label
    QTest::newRow("list window") << true << "/mod/list";
}

// The entry in openWindows() must itself be a visible top-level window with WA_DeleteOnClose and a
// group box. Closing the shown window releases it and removes it from the list.
void TestRows::openWindowsListsTheShownWindows()
{
    QFETCH(bool, list);
    QFETCH(QString, title);
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    if (list)
        emit g->SignalAppendDataPushButtonForOneCombo(cell, -1, "/mod/list", "Row", "Row",
                                                      host.model->getGroupArray("/mod/list"));
    else
        emit g->SignalAppendDataPushButtonForCell(cell, -1, "/mod/inner", "Row", "Inner",
                                                  host.model->getGroup("/mod/inner"));
    QVERIFY(g->openWindows().isEmpty());
    rowButton(CellSupport::groupBoxOf(cell), "Row")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    QWidget *window = g->openWindows().first();
    QVERIFY(window->isWindow());
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), title);
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(windowBox(window));
    // Closed by the user: released, and no longer listed.
    QPointer<QWidget> shown = shownWindow(window);
    shown->close();
    flushDeletes();
    QVERIFY(!shown);
    QVERIFY(g->openWindows().isEmpty());
}

// The widget count and the generator's child count are taken as a baseline once the cell is
// settled. Each round opens 100 windows (50 group, 50 list), closes them all, and must return to
// exactly that baseline; the second round shows nothing builds up across rounds.
void TestRows::hundredWindowsAreReleased()
{
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForCell(cell, -1, "/mod/inner", "Inner", "Inner",
                                              host.model->getGroup("/mod/inner"));
    emit g->SignalAppendDataPushButtonForOneCombo(cell, -1, "/mod/list", "List", "List",
                                                  host.model->getGroupArray("/mod/list"));
    QPushButton *group = rowButton(CellSupport::groupBoxOf(cell), "Inner");
    QPushButton *list = rowButton(CellSupport::groupBoxOf(cell), "List");
    QVERIFY(settle(g));
    flushDeletes();
    const int widgets = QApplication::allWidgets().size();
    const int objects = g->findChildren<QObject *>().size();

    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 50; ++i) {
            group->click();
            list->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 100, 30000);
        QVERIFY(settle(g));
        // Each window adds at least one widget, so the count must exceed the baseline by more than
        // 100.
        QVERIFY(QApplication::allWidgets().size() > widgets + 100);
        const QList<QWidget *> windows = windowsOf(g);
        QList<QPointer<QWidget>> watched;
        for (QWidget *w : windows)
            watched << w;
        for (QWidget *w : windows)
            w->close();
        flushDeletes();
        QVERIFY(g->openWindows().isEmpty());
        for (const QPointer<QWidget> &w : watched)
            QVERIFY(!w);
        QCOMPARE(QApplication::allWidgets().size(), widgets);
        QCOMPARE(g->findChildren<QObject *>().size(), objects);
    }
}

// 10 is written at once and 11 waits on the gate. Closing the window and freeing its widgets must
// not drop the waiting value: within 3 s the model and the baseline reach 11.
void TestRows::pendingCommitOfClosedWindowIsKept()
{
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    const QString tag = QStringLiteral("/mod/inner/Offset");
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForCell(cell, -1, "/mod/inner", "Inner", "Inner",
                                              host.model->getGroup("/mod/inner"));
    rowButton(CellSupport::groupBoxOf(cell), "Inner")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    QWidget *window = windowsOf(g).first();
    auto *spin = windowBox(window)->findChild<CDoubleSpinBox *>("doubleSpinBox");
    QVERIFY(spin);
    typeAndReturn(spin, "10");
    typeAndReturn(spin, "11");
    QCOMPARE(host.model->getElement(tag)->intValue(), 10);
    // Closed while the second value waits for the gate: the value shown last is kept.
    window->close();
    flushDeletes();
    QTRY_COMPARE_WITH_TIMEOUT(host.model->getElement(tag)->intValue(), 11, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(host.baselineValue(tag).toDouble(), 11.0, 3000);
}

// The window task is queued by the click and a page build for another module starts before it
// runs. The list window must still open with all three pages.
void TestRows::windowOpensDespitePageSwitch()
{
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForOneCombo(cell, -1, "/mod/list", "List", "List",
                                                  host.model->getGroupArray("/mod/list"));
    QPushButton *button = rowButton(CellSupport::groupBoxOf(cell), "List");
    // A click, then another module is chosen before the window task has run.
    button->click();
    g->GeneratePage(host.model->getGroup("/mod/inner"), false);
    QVERIFY(settle(g));
    QCOMPARE(g->openWindows().size(), 1);
    QWidget *window = windowsOf(g).first();
    QCOMPARE(window->findChild<QStackedWidget *>("stackedWidget")->count(), 3);
}

// ---- page builds ----------------------------------------------------------------------

void TestRows::pageBuild()
{
    // Building the /mod page gives six cells in a fixed order. Each is described by the kind of
    // its box, its title and its cellTagName; "/mod/Empty" also carries the title "Param".
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    g->GeneratePage(host.model->getGroup("/mod"), false);
    QVERIFY(settle(g));
    QStringList cells;
    for (QWidget *box : host.pageWidgets())
        cells << cellKindOfBox(box) + QLatin1Char(':') + static_cast<QGroupBox *>(box)->title() + QLatin1Char(':') +
                     box->property("cellTagName").toString();
    QCOMPARE(cells, (QStringList{"DataCell:Param:/mod", "DataCell:Inner:/mod/inner", "DataCell:Table:/mod/tbl",
                                 "DataCell:Param:/mod/Empty", "DataCellOneCombo:List:/mod/list",
                                 "DataCellTwoCombo:ISO:/mod/iso"}));
    for (QWidget *box : host.pageWidgets())
        QVERIFY(box->isVisible());

    QWidget *param = host.pageWidget(0);
    QCOMPARE(describeLayout(param->findChild<QVBoxLayout *>("verticalLayout_2")),
             (QStringList{"layoutWidget:Gain", "layoutWidget_2:Mode", "layoutWidget_4:Big|show data",
                          "layoutWidget:Free", "layoutWidget_4:Dyn|show data", "layoutWidget_4:Name|show data",
                          "layoutWidget_4:Curve|Enter Curve", "layoutWidget_3:Enable"}));
    QStringList innerNames;
    for (int i = 0; i < host.pageWidget(1)->findChild<QVBoxLayout *>("verticalLayout_2")->count(); ++i)
        innerNames << host.pageWidget(1)->findChild<QVBoxLayout *>("verticalLayout_2")->itemAt(i)->widget()->objectName();
    // The inner cell holds two number strips and no button row.
    QCOMPARE(innerNames, (QStringList{"layoutWidget", "layoutWidget"}));

    // A number without a range spans its type; an integer without digits steps by 1.
    CDoubleSpinBox *free = nullptr;
    for (QWidget *strip : param->findChildren<QWidget *>("layoutWidget"))
        if (describeStrip(strip) == QLatin1String("layoutWidget:Free"))
            free = strip->findChild<CDoubleSpinBox *>();
    QVERIFY(free);
    QCOMPARE(free->minimum(), 0.0);
    QCOMPARE(free->maximum(), 4294967295.0);
    QCOMPARE(free->decimals(), 0);
    QCOMPARE(free->singleStep(), 1.0);
    QCOMPARE(free->value(), 3.0);
    // The top of the uint range must be stored exactly and sent exactly in the one frame.
    typeAndReturn(free, "4294967295");
    QCOMPARE(host.model->getElement("/mod/Free")->uintValue(), 4294967295u);
    QCOMPARE(host.modelValue("/mod/Free").toDouble(), 4294967295.0);
    QCOMPARE(host.frames.size(), 1);
    QCOMPARE(host.patch(0).at(0)["value"].toDouble(), 4294967295.0);

    // The one-selector cell: one page per entity.
    QWidget *list = host.pageWidget(4);
    QCOMPARE(itemTexts(list->findChild<QComboBox *>("comboBox")), (QStringList{"1", "2", "3"}));
    QCOMPARE(list->findChild<QStackedWidget *>("stackedWidget")->count(), 3);
}

// The config documents give a page of many cells, so the hook can start a second build while the
// first is still running. Afterwards the page must hold exactly the cells planned for the second
// group, in plan order.
void TestRows::rebuildDuringBuild()
{
    Host host(Host::Config);
    UIGenerator *g = host.generator;
    IQGroup *first = host.model->getGroup("/uapi/0");
    IQGroup *second = host.model->getGroup("/uapi/0/ae_uapi");
    QVERIFY(first && second);
    // Another module is chosen while the first page is still being built.
    AfterFirstCell hook(g, [g, second] { g->GeneratePage(second, false); });
    g->GeneratePage(first, false);
    QVERIFY(settle(g));
    QVERIFY(hook.fired);
    flushDeletes();
    QStringList titles;
    for (QWidget *box : host.pageWidgets())
        titles << box->property("cellTagName").toString();
    QStringList planned;
    {
        // The expected list comes from PagePlan::Planner for the second group; the planner lives
        // only in this block.
        PagePlan::Planner planner(host.model.get(), host.enums);
        for (const PagePlan::Cell &c : planner.planPage(second))
            planned << c.tag;
    }
    // Joined into strings, so a failure prints both full lists side by side.
    QCOMPARE(titles.join(QStringLiteral(", ")), planned.join(QStringLiteral(", ")));
}

// The widget baseline is taken after any startup work has settled. clearPage right after
// GeneratePage must empty the layout at once, and nothing may appear later or be left behind; the
// second build is emptied after its first cell instead.
void TestRows::emptiedDuringBuildReleasesEverything()
{
    Host host(Host::Config);
    host.show();
    UIGenerator *g = host.generator;
    QVERIFY(settle(g));
    flushDeletes();
    const int widgets = QApplication::allWidgets().size();
    IQGroup *group = host.model->getGroup("/uapi/0");
    QVERIFY(group);
    // Emptied before the build has made anything.
    g->GeneratePage(group, false);
    g->clearPage();
    QCOMPARE(host.pageLayout->count(), 0);
    QVERIFY(settle(g));
    flushDeletes();
    QCOMPARE(host.pageLayout->count(), 0);
    QCOMPARE(QApplication::allWidgets().size(), widgets);

    // Emptied after the build's first cell, with more cells to come.
    AfterFirstCell hook(g, [g] { g->clearPage(); });
    g->GeneratePage(group, false);
    QVERIFY(settle(g));
    QVERIFY(hook.fired);
    flushDeletes();
    QCOMPARE(host.pageLayout->count(), 0);
    QCOMPARE(QApplication::allWidgets().size(), widgets);
}

void TestRows::staleCellDeletedBeforeItsBuildLooks()
{
    Host host(Host::Config);
    host.show();
    UIGenerator *g = host.generator;
    QVERIFY(settle(g));
    IQGroup *group = host.model->getGroup("/uapi/0");
    QVERIFY(group);
    // Right after the first cell is made, and before the build sees it, the page is
    // emptied and the new cell deleted: the build must find it stale without touching it.
    QObject hook;
    std::atomic<bool> fired{false};
    connect(
        g, &UIGenerator::SignalCreateDataCell, &hook,
        [&] {
            // Only the first emission acts; later cells of the build return at once.
            if (fired.exchange(true))
                return;
            delete host.pageWidget(host.pageLayout->count() - 1);
            g->clearPage();
        },
        Qt::BlockingQueuedConnection);
    g->GeneratePage(group, false);
    QVERIFY(settle(g));
    QVERIFY(fired);
    flushDeletes();
    QCOMPARE(host.pageLayout->count(), 0);
}

// Round 0 deletes the host right after starting the build; rounds 1 and 2 wait until at least 1 or
// 2 cells exist. The test passes if none of these deletions crashes.
void TestRows::hostDestroyedDuringBuild()
{
    for (int round = 0; round < 3; ++round) {
        auto *host = new Host(Host::Config);
        host->show();
        UIGenerator *g = host->generator;
        g->GeneratePage(host->model->getGroup("/uapi/0"), false);
        if (round > 0)
            QTRY_VERIFY_WITH_TIMEOUT(host->pageLayout->count() >= round, 10000);
        // ~Host deletes central, and with it the page cells, before the generator and model go.
        delete host;
        QCoreApplication::processEvents();
        flushDeletes();
    }
    // Waits for every pool task, so no build from this test can run during the next one.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// ---- refresh --------------------------------------------------------------------------

void TestRows::refreshListCellAfterEntityAdded()
{
    // The list cell at index 4 starts with three pages. A copy of entity 2 is appended to the
    // model, and a reply for "/mod/list" must then rebuild only that cell, with four pages.
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    g->GeneratePage(host.model->getGroup("/mod"), false);
    QVERIFY(settle(g));
    const int index = host.pageIndexOf("/mod/list");
    QCOMPARE(index, 4);
    const QList<QWidget *> before = host.pageWidgets();
    QPointer<QWidget> old = before.at(index);
    QCOMPARE(old->findChild<QStackedWidget *>("stackedWidget")->count(), 3);
    const QStringList lastPage = describePage(old->findChild<QStackedWidget *>("stackedWidget")->widget(2));
    QVERIFY(!lastPage.isEmpty());

    // Index 2 is the last entity, so the new entity 3 is its copy; this is why its page matches
    // lastPage and its name reads "C".
    host.model->getGroupArray("/mod/list")->appendEntityCopy(2);
    // These fields are set as they would stand for an outstanding read of this cell: tag, cell
    // type, page index and one pending read.
    g->pendingWidgetTag = QStringLiteral("/mod/list");
    g->pendingCellType = QStringLiteral("CellOneCombo");
    g->currentCellIndex = index;
    host.pendingRead = 1;
    const QSize size = host.central->size();
    SizeLog sizes(host.central);
    // Called directly with an empty payload and the tag and cell type of the read. It returns 0
    // and clears pendingRead.
    QCOMPARE(g->slotReceiveFromToolServer(QByteArray(), 1, "/mod/list", "CellOneCombo"), 0);
    QCOMPARE(host.pendingRead, 0);
    QVERIFY(settle(g));

    QCOMPARE(host.pageLayout->count(), before.size());
    QWidget *rebuilt = host.pageWidget(index);
    QVERIFY(rebuilt != before.at(index));
    QCOMPARE(rebuilt->property("cellTagName").toString(), QStringLiteral("/mod/list"));
    QCOMPARE(static_cast<QGroupBox *>(rebuilt)->title(), QStringLiteral("List"));
    QCOMPARE(rebuilt->findChild<QStackedWidget *>("stackedWidget")->count(), 4);
    QCOMPARE(itemTexts(rebuilt->findChild<QComboBox *>("comboBox")), (QStringList{"1", "2", "3", "4"}));
    // The new entity is a copy of the last one and shows the same rows.
    QCOMPARE(describePage(rebuilt->findChild<QStackedWidget *>("stackedWidget")->widget(3)), lastPage);
    QCOMPARE(rebuilt->findChild<QStackedWidget *>("stackedWidget")->widget(3)->findChild<QLineEdit *>("dataLineEdit")->text(),
             QStringLiteral("C"));
    for (int i = 0; i < before.size(); ++i)
        if (i != index)
            QCOMPARE(host.pageWidget(i), before.at(i));
    flushDeletes();
    // The old cell goes later, not during the reply, so the test waits for the QPointer to clear.
    QTRY_VERIFY_WITH_TIMEOUT(!old, 5000);

    // The page is laid out again: a pixel larger after a second, back after two.
    QTRY_COMPARE_WITH_TIMEOUT(sizes.sizes, (QList<QSize>{size + QSize(1, 1), size}), 10000);
    QCOMPARE(host.central->size(), size);
}

// Offset is changed in the model only. A "Cell" reply for "/mod/inner" with currentCellName
// "Inner" and index 1 must replace cell 1, whose first spin box then shows 42, and leave every
// other cell in place.
void TestRows::refreshGroupCellShowsNewValues()
{
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    g->GeneratePage(host.model->getGroup("/mod"), false);
    QVERIFY(settle(g));
    const QList<QWidget *> before = host.pageWidgets();
    host.model->getElement("/mod/inner/Offset")->setIntValue(42);
    g->currentCellName = QStringLiteral("Inner");
    g->currentCellIndex = 1;
    const QSize size = host.central->size();
    SizeLog sizes(host.central);
    QCOMPARE(g->slotReceiveFromToolServer(QByteArray(), 1, "/mod/inner", "Cell"), 0);
    QVERIFY(settle(g));
    QWidget *rebuilt = host.pageWidget(1);
    QVERIFY(rebuilt != before.at(1));
    QCOMPARE(static_cast<QGroupBox *>(rebuilt)->title(), QStringLiteral("Inner"));
    QCOMPARE(rebuilt->property("cellTagName").toString(), QStringLiteral("/mod/inner"));
    const QList<CDoubleSpinBox *> spins = rebuilt->findChildren<CDoubleSpinBox *>();
    QCOMPARE(spins.size(), 2);
    QCOMPARE(spins.at(0)->value(), 42.0);
    QCOMPARE(host.pageLayout->count(), before.size());
    for (int i = 0; i < before.size(); ++i)
        if (i != 1)
            QCOMPARE(host.pageWidget(i), before.at(i));
    QTRY_COMPARE_WITH_TIMEOUT(sizes.sizes, (QList<QSize>{size + QSize(1, 1), size}), 10000);
    QCOMPARE(host.central->size(), size);
}

// Gain is changed in the model only. A reply for "/mod" with currentCellName "Param" and index 0
// must rebuild the first cell with the same rows, now showing 99, and leave "/mod/inner" at index
// 1.
void TestRows::refreshParamCell()
{
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    g->GeneratePage(host.model->getGroup("/mod"), false);
    QVERIFY(settle(g));
    const QStringList rows = describeLayout(host.pageWidget(0)->findChild<QVBoxLayout *>("verticalLayout_2"));
    host.model->getElement("/mod/Gain")->setUIntValue(99);
    g->currentCellName = QStringLiteral("Param");
    g->currentCellIndex = 0;
    const QSize size = host.central->size();
    SizeLog sizes(host.central);
    QCOMPARE(g->slotReceiveFromToolServer(QByteArray(), 1, "/mod", "Cell"), 0);
    QVERIFY(settle(g));
    QWidget *rebuilt = host.pageWidget(0);
    QCOMPARE(static_cast<QGroupBox *>(rebuilt)->title(), QStringLiteral("Param"));
    // The group's own leaves only, as on the page.
    QCOMPARE(describeLayout(rebuilt->findChild<QVBoxLayout *>("verticalLayout_2")), rows);
    QCOMPARE(rebuilt->findChildren<CDoubleSpinBox *>().value(0)->value(), 99.0);
    QCOMPARE(host.pageIndexOf("/mod/inner"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(sizes.sizes, (QList<QSize>{size + QSize(1, 1), size}), 10000);
    QCOMPARE(host.central->size(), size);
}

// A tag missing from the model replaces no cell. The central widget is still resized by a pixel
// and back, and the cells are compared again after that resize.
void TestRows::refreshOfUnknownTagOnlyNudges()
{
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    g->GeneratePage(host.model->getGroup("/mod"), false);
    QVERIFY(settle(g));
    const QList<QWidget *> before = host.pageWidgets();
    g->currentCellIndex = 1;
    const QSize size = host.central->size();
    SizeLog sizes(host.central);
    QCOMPARE(g->slotReceiveFromToolServer(QByteArray(), 1, "/mod/gone", "CellOneCombo"), 0);
    QVERIFY(settle(g));
    QCOMPARE(host.pageWidgets(), before);
    QTRY_COMPARE_WITH_TIMEOUT(sizes.sizes, (QList<QSize>{size + QSize(1, 1), size}), 10000);
    QCOMPARE(host.central->size(), size);
    QCOMPARE(host.pageWidgets(), before);
}

// The list window's "pushButton_1" closes it, which the test checks through the QPointer. An
// entity is then added, and a "WindowCellOneCombo" reply must open a fresh list window showing
// four entities.
void TestRows::refreshReopensListWindow()
{
    Host host;
    host.show();
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForOneCombo(cell, -1, "/mod/list", "List", "List",
                                                  host.model->getGroupArray("/mod/list"));
    rowButton(CellSupport::groupBoxOf(cell), "List")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    // READ closes the list window; the answer opens a fresh one from the model.
    QPointer<QWidget> first = windowsOf(g).first();
    first->findChild<QPushButton *>("pushButton_1")->click();
    flushDeletes();
    QVERIFY(!first);
    QVERIFY(settle(g));
    // A copy of entity 0 is appended, making four entities; the new window must show all four.
    host.model->getGroupArray("/mod/list")->appendEntityCopy(0);
    const QSize size = host.central->size();
    SizeLog sizes(host.central);
    QCOMPARE(g->slotReceiveFromToolServer(QByteArray(), 1, "/mod/list", "WindowCellOneCombo"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    QWidget *window = windowsOf(g).first();
    QCOMPARE(window->windowTitle(), QStringLiteral("/mod/list"));
    QCOMPARE(itemTexts(window->findChild<QComboBox *>("comboBox")), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(window->findChild<QStackedWidget *>("stackedWidget")->count(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(sizes.sizes, (QList<QSize>{size + QSize(1, 1), size}), 10000);
    QCOMPARE(host.central->size(), size);
}

// ---- released memory ------------------------------------------------------------------

void TestRows::windowClosedDuringItsBuild()
{
    // The list window's task waits on the blocking connection while the lambda closes every listed
    // window and frees it, so the rows still queued for that window arrive after it is gone.
    Host host;
    UIGenerator *g = host.generator;
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForOneCombo(cell, -1, "/mod/list", "List", "List",
                                                  host.model->getGroupArray("/mod/list"));
    // The user closes the window as soon as it shows, while its rows are still on the way.
    QObject closer;
    connect(
        g, &UIGenerator::SignalCreateDataWinOneCombo, &closer,
        [g] {
            // Runs on the GUI thread, where closing and freeing widgets is allowed.
            for (QWidget *w : windowsOf(g))
                w->close();
            flushDeletes();
        },
        Qt::BlockingQueuedConnection);
    rowButton(CellSupport::groupBoxOf(cell), "List")->click();
    QVERIFY(settle(g));
    flushDeletes();
    // After the build has run out, no window may remain.
    QVERIFY(g->openWindows().isEmpty());
    // The generator goes on working.
    disconnect(g, &UIGenerator::SignalCreateDataWinOneCombo, &closer, nullptr);
    rowButton(CellSupport::groupBoxOf(cell), "List")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    QCOMPARE(windowsOf(g).first()->findChild<QStackedWidget *>("stackedWidget")->count(), 3);
}

// The module window stays open while the page is rebuilt for another group. Its "Table" row must
// still hand editorRequested a group for "/mod/tbl" with two children.
void TestRows::arrayTableCopyOutlivesPageRebuild()
{
    Host host;
    UIGenerator *g = host.generator;
    QSignalSpy requests(g, &UIGenerator::editorRequested);
    QWidget *cell = makeCell(g, "DataCell");
    emit g->SignalAppendDataPushButtonForCell(cell, -1, "/mod", "Module", "Module", host.model->getGroup("/mod"));
    rowButton(CellSupport::groupBoxOf(cell), "Module")->click();
    QTRY_COMPARE_WITH_TIMEOUT(g->openWindows().size(), 1, 10000);
    QVERIFY(settle(g));
    QWidget *window = windowsOf(g).first();
    // Another module is shown while the window stays open.
    g->GeneratePage(host.model->getGroup("/mod/inner"), false);
    QVERIFY(settle(g));
    flushDeletes();
    QPushButton *button = rowButton(window, "Table");
    QVERIFY(button);
    button->click();
    QCOMPARE(requests.size(), 1);
    // The third argument of the request is the group the row hands to the editor.
    auto *copy = requests.at(0).at(2).value<IQGroup *>();
    QVERIFY(copy);
    // The copy the row hands to the editor is still the flattened table.
    QCOMPARE(copy->fullPath, QStringLiteral("/mod/tbl"));
    QCOMPARE(copy->children.size(), 2);
}

// Supplies main: it creates the application object and runs every private slot of TestRows in
// declaration order.
QTEST_MAIN(TestRows)
#include "tst_rows.moc"
