/*
 * Tests the tuning tool's cell widgets: plain, one-selector and two-selector page cells and their
 * window variants, all built on the UIGenerator of a FixtureHost. Host adds a page widget with a
 * FlowLayout and hands that layout to the generator, so page cells constructed afterwards can be
 * inspected by their position in the page. Small helpers fill selectors with items and stacked
 * pages, answer the "Input" pop-up, and record the generator's READ and WRITE signals along with
 * the generator's current cell at arrival. The tests cover widget trees and layouts, READ/WRITE
 * routing and cell replacement, selector paging, and adding and removing entities in both model
 * and baselines. They also cover lifetime cases in which pop-ups, cells or the generator go away
 * first, and cleanup removes any pop-up a test left open.
 */
#include "CellSupport.h"
#include "CJsonHelpers.h"
#include "DataCell.h"
#include "DataCellOneCombo.h"
#include "DataCellTwoCombo.h"
#include "DataWin.h"
#include "DataWinOneCombo.h"
#include "FixtureHost.h"
#include "FlowLayout.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "JsonPointer.h"
#include "MessageLog.h"
#include "TuningHost.h"
#include "UIGenerator.h"

#include "cJSON.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds a path under the fixture directory given by the TONVIX_FIXTURES macro; name is relative,
// e.g. "model/ui_isp21.json".
QString fixture(const QString &name)
{
    return QStringLiteral(TONVIX_FIXTURES "/") + name;
}

// The main window with a page in a flow layout.
class Host : public FixtureHost
{
    Q_OBJECT

public:
    // Defaults to the model/ fixtures; tests that edit the lists under /lsc, /ccm, /nr, /dpc and
    // /uapi pass the cells/ fixtures instead. The JSON pointer "/main_scene/0/sub_scene/0" is
    // handed on to FixtureHost unchanged.
    explicit Host(const QString &ui = fixture("model/ui_isp21.json"),
                  const QString &iq = fixture("model/iq_isp21.json"))
        : FixtureHost(ui, iq, QStringLiteral("/main_scene/0/sub_scene/0"))
    {
        // The page is parented to the host, but the destructor deletes it explicitly before the
        // base class runs.
        page = new QWidget(this);
        pageLayout = new FlowLayout(page);
        // Giving the generator this layout is what puts page cells constructed later into
        // pageLayout, where pageWidget() reads them back.
        generator->pageLayout = pageLayout;
    }
    // A derived destructor body runs before FixtureHost's destructor, so the page and every cell
    // box in it are deleted while the generator still exists.
    ~Host() override
    {
        // Cells go before the generator, the model and the baselines.
        delete page;
    }

    // Counts entities in the model's group array at tag, or returns -1 when the model has no group
    // array there, so an empty list (0) and a missing one stay apart.
    int entities(const QString &tag) const
    {
        IQGroupArray *list = model->getGroupArray(tag);
        return list ? list->entities.size() : -1;
    }
    // Widget at position i of the page's flow layout; nullptr when the layout returns no item or
    // the item holds no widget.
    QWidget *pageWidget(int i) const
    {
        QLayoutItem *item = pageLayout->itemAt(i);
        return item ? item->widget() : nullptr;
    }

    // Owned by the host through parenting; a test that deletes it must null both page and
    // pageLayout so ~Host does not delete it again.
    QWidget *page = nullptr;
    FlowLayout *pageLayout = nullptr;
};

// Builds a page cell from its class name; any string other than the first two builds a
// DataCellTwoCombo. target is the page position to replace (-1 appends) and noRW set to 1 hides
// READ and WRITE.
QWidget *makePageCell(const QString &kind, UIGenerator *g, const QString &tag, const QString &name,
                      int target = -1, int noRW = 0)
{
    if (kind == QLatin1String("DataCell"))
        return new DataCell(g, tag, name, target, noRW);
    if (kind == QLatin1String("DataCellOneCombo"))
        return new DataCellOneCombo(g, tag, name, target, noRW);
    return new DataCellTwoCombo(g, tag, name, target, noRW);
}

// Adds the two window kinds, which take no target or flag, and passes everything else to
// makePageCell with its defaults.
QWidget *makeAnyCell(const QString &kind, UIGenerator *g, const QString &tag, const QString &name)
{
    if (kind == QLatin1String("DataWin"))
        return new DataWin(g, tag, name);
    if (kind == QLatin1String("DataWinOneCombo"))
        return new DataWinOneCombo(g, tag, name);
    return makePageCell(kind, g, tag, name);
}

// What the one-selector rows leave behind: items "1".."n" and one page each.
void fillOneSelector(QComboBox *combo, QStackedWidget *stack, int n)
{
    // Pages and items are added in step, so item i selects stack page i; each page is an empty
    // widget that the stack takes as a child.
    for (int i = 0; i < n; ++i) {
        stack->addWidget(new QWidget);
        combo->addItem(QString::number(i + 1));
    }
}

// Fills outer and inner selectors independently; pages is the total over all outer entities, e.g.
// 5 for /ccm/modes, where "day" has two inner entities and "night" three, stacked one after
// another.
void fillTwoSelector(DataCellTwoCombo *cell, const QStringList &outer, const QStringList &inner, int pages)
{
    cell->comboBox_1->addItems(outer);
    cell->comboBox_2->addItems(inner);
    for (int i = 0; i < pages; ++i)
        cell->stackedWidget->addWidget(new QWidget);
}

// Collects names of all descendants of root, layouts included, skipping unnamed objects and Qt's
// internal "qt_" children; root itself is not included.
QStringList objectNames(QWidget *root)
{
    QStringList names;
    for (QObject *o : root->findChildren<QObject *>())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_")))
            names << o->objectName();
    // Sorting makes the comparison independent of creation order.
    names.sort();
    return names;
}

// Types name into the open pop-up and presses "Add".
void answerPopup(QWidget *popup, const QString &name)
{
    popup->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(name);
    // The click runs the add path at once, so checks right after answerPopup already see the
    // changed model and baselines.
    popup->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
}

// The generator's READ and WRITE signals as the GUI thread receives them, with the
// generator's current cell at arrival.
struct Arrivals : QObject
{
    // One READ arrival: the tag and kind the signal carried, plus the generator's currentCellName
    // and currentCellIndex as read in the handler.
    struct Read
    {
        QString tag, kind, currentName;
        int currentIndex;
    };
    QList<Read> reads;
    // Tags of plain WRITE signals and of one-combo WRITE signals in arrival order; two-selector
    // cells report through the one-combo signal as well.
    QStringList writes, writesOneCombo;

    // Connections use this object as context, so they end with it; with the default connection
    // type, an emission from a pool thread is queued to this object's thread, which is why
    // settle() must process events.
    explicit Arrivals(UIGenerator *g)
    {
        // The generator's current cell is read at delivery, not at emission.
        connect(g, &UIGenerator::signalReadCellData, this, [this, g](QString tag, QString kind) {
            reads.append({tag, kind, g->currentCellName, g->currentCellIndex});
        });
        connect(g, &UIGenerator::signalWriteCellData, this, [this](QString tag) { writes << tag; });
        connect(g, &UIGenerator::signalWriteCellDataOneCombo, this, [this](QString tag) { writesOneCombo << tag; });
    }
    // Lets every started pool task finish and its queued signals arrive.
    void settle()
    {
        // Blocks until every task in the global pool has finished, so nothing more can be emitted
        // from there.
        QThreadPool::globalInstance()->waitForDone();
        // Only then are the queued signals delivered; processing events first could miss signals
        // that a still running task emits afterwards.
        QCoreApplication::processEvents();
    }
};

} // namespace

// QTest runs the private slots in declaration order, and each name_data slot supplies the rows for
// the slot of the same name.
class TestCells : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void widgetTrees_data();
    void widgetTrees();
    void plainCellLayout();
    void twoSelectorHeaderLayout();
    void fadeIn_data();
    void fadeIn();
    void noRWBtnFlagHidesReadWrite_data();
    void noRWBtnFlagHidesReadWrite();
    void generatorSlotsConnectedOnce();
    void targetIndexReplacesCell();
    void replacedCellWaitsForRunningTasks();
    void cellAndBoxGoTogether();

    void readLocatesCellAndAsks_data();
    void readLocatesCellAndAsks();
    void readOfCellOutsidePageKeepsCurrentCell();
    void write_data();
    void write();
    void poolTaskNeverOutlivesGenerator();

    void oneSelectorShowsPages();
    void twoSelectorOuterShowsPageAndRefillsInner();
    void twoSelectorInnerShowsPage_data();
    void twoSelectorInnerShowsPage();

    void inputPopup();
    void addEntity_data();
    void addEntity();
    void popupClosedAddsNothing();
    void removeEntity_data();
    void removeEntity();
    void nothingToCloneOrRemove_data();
    void nothingToCloneOrRemove();
    void twoSelectorOuterAdd();
    void twoSelectorOuterAddWithoutIndex1();
    void twoSelectorInnerAdd_data();
    void twoSelectorInnerAdd();
    void twoSelectorRemove_data();
    void twoSelectorRemove();
    void twoSelectorWithoutInnerList_data();
    void twoSelectorWithoutInnerList();
    void popupOutlivesItsCell();
    void popupOutlivesItsGenerator();

    void windowCells_data();
    void windowCells();
    void windowCellReadWrite();
    void plainWindowButtonsDoNothing();
};

// QTest calls this after every test function; pop-ups are matched by the "Input" title that
// inputPopup checks, and other top-level windows are left alone.
void TestCells::cleanup()
{
    // A pop-up a failed test left open must not disturb the next one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Input"))
            delete w;
}

// ---- trees ----------------------------------------------------------------------

void TestCells::widgetTrees_data()
{
    // Each row gives the cell class, the sorted object names expected under its group box, the
    // box's horizontal size policy, and whether the box joins the page with a cellTagName
    // property.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("horizontalPolicy");
    QTest::addColumn<bool>("tagged");

    // Plain cell and plain window share one tree, as do the one-selector cell and window; only the
    // two-selector cell has a header grid and two add/remove pairs.
    const QStringList plain{"horizontalLayout", "pushButton_1", "pushButton_2", "verticalLayout", "verticalLayout_2"};
    const QStringList one{"comboBox",      "horizontalLayout", "pushButton_1",     "pushButton_2",
                          "pushButton_add", "pushButton_remove", "stackedWidget",   "verticalLayout_5"};
    const QStringList two{"comboBox_1",       "comboBox_2",          "gridLayout",    "gridLayout_2",
                          "index1Text",       "index2Text",          "pushButton_1",  "pushButton_2",
                          "pushButton_add_1", "pushButton_add_2",    "pushButton_remove_1",
                          "pushButton_remove_2", "stackedWidget",    "verticalLayout"};
    // The window kinds are untagged: their box sits in a separate window instead of the page.
    QTest::newRow("DataCell") << "DataCell" << plain << int(QSizePolicy::Fixed) << true;
    QTest::newRow("DataCellOneCombo") << "DataCellOneCombo" << one << int(QSizePolicy::Preferred) << true;
    QTest::newRow("DataCellTwoCombo") << "DataCellTwoCombo" << two << int(QSizePolicy::Fixed) << true;
    QTest::newRow("DataWin") << "DataWin" << plain << int(QSizePolicy::Fixed) << false;
    QTest::newRow("DataWinOneCombo") << "DataWinOneCombo" << one << int(QSizePolicy::Preferred) << false;
}

void TestCells::widgetTrees()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, names);
    QFETCH(int, horizontalPolicy);
    QFETCH(bool, tagged);

    Host host;
    // The title is built through QString::fromUtf8, so a non-ASCII name must reach the box title
    // intact.
    QWidget *cell = makeAnyCell(kind, host.generator, "/lsc/tables", QString::fromUtf8("Tabellen \xc3\xa4"));
    // The class name must equal the requested kind, which also catches a row whose kind would fall
    // through to DataCellTwoCombo.
    QCOMPARE(cell->metaObject()->className(), kind.toLatin1().constData());
    // All checks go through the group box, since window cells keep the cell object itself hidden.
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    QVERIFY(box);
    QCOMPARE(box->objectName(), QStringLiteral("groupBox"));
    QCOMPARE(objectNames(box), names);
    QCOMPARE(box->title(), QString::fromUtf8("Tabellen \xc3\xa4"));
    QCOMPARE(box->font().family(), QStringLiteral("Arial"));
    QCOMPARE(box->font().pointSize(), 14);
    QVERIFY(box->font().bold());
    QCOMPARE(box->styleSheet(), QStringLiteral("QGroupBox#groupBox{border: 3px solid gray;border-radius: 20px;}"));
    QCOMPARE(box->minimumWidth(), 500);
    QCOMPARE(box->maximumWidth(), 500);
    QCOMPARE(int(box->sizePolicy().horizontalPolicy()), horizontalPolicy);
    QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(!box->isFlat());

    auto *read = box->findChild<QPushButton *>("pushButton_1");
    auto *write = box->findChild<QPushButton *>("pushButton_2");
    QCOMPARE(read->text(), QStringLiteral("READ"));
    QCOMPARE(write->text(), QStringLiteral("WRITE"));
    QCOMPARE(read->font().pointSize(), 10);
    QCOMPARE(write->font().family(), QStringLiteral("Arial"));
    // Runs zero times for plain cells, twice for one-selector and four times for two-selector
    // cells.
    for (QPushButton *button : box->findChildren<QPushButton *>(QRegularExpression("pushButton_(add|remove)"))) {
        QCOMPARE(button->text(), button->objectName().contains("add") ? QStringLiteral("+") : QStringLiteral("-"));
        QCOMPARE(button->width(), 30);
        QCOMPARE(button->minimumWidth(), 30);
        QCOMPARE(button->maximumWidth(), 30);
    }
    // Runs zero times for plain cells, once for one-selector and twice for two-selector cells.
    for (QComboBox *combo : box->findChildren<QComboBox *>()) {
        QCOMPARE(combo->minimumSize(), QSize(60, 30));
        QCOMPARE(combo->maximumSize(), QSize(400, 30));
        QCOMPARE(combo->sizeAdjustPolicy(), QComboBox::AdjustToContents);
        QCOMPARE(combo->font().pointSize(), 10);
    }

    // Page cells mark their box with the tag; window cells leave the property unset, so isValid()
    // tells the two apart.
    QCOMPARE(box->property("cellTagName").isValid(), tagged);
    if (tagged) {
        QCOMPARE(box->property("cellTagName").toString(), QStringLiteral("/lsc/tables"));
        QCOMPARE(host.pageLayout->count(), 1);
        QCOMPARE(host.pageWidget(0), box);
        QCOMPARE(box->parentWidget(), host.page);
    } else {
        QCOMPARE(host.pageLayout->count(), 0);
        // A window cell is outside the page, so it is deleted here rather than with host.page in
        // ~Host.
        delete cell;
    }
}

void TestCells::plainCellLayout()
{
    Host host;
    // Target -1 appends to the page and flag 0 keeps READ and WRITE visible.
    auto *cell = new DataCell(host.generator, "/ae", "AE", -1, 0);
    // The constructor keeps generator, tag and name in public fields.
    QCOMPARE(cell->cellParent, host.generator);
    QCOMPARE(cell->widgetTag, QStringLiteral("/ae"));
    QCOMPARE(cell->dataCellName, QStringLiteral("AE"));
    // The box's vertical layout holds the button row first and the content layout second.
    QCOMPARE(cell->groupBox->layout(), cell->verticalLayout);
    QCOMPARE(cell->verticalLayout->spacing(), 9);
    QCOMPARE(cell->verticalLayout->contentsMargins().top(), 40);
    QCOMPARE(cell->verticalLayout->itemAt(0)->layout(), cell->horizontalLayout);
    QCOMPARE(cell->verticalLayout->itemAt(1)->layout(), cell->verticalLayout_2);
    // READ, WRITE, then the spacer that pushes them left.
    QCOMPARE(cell->horizontalLayout->itemAt(0)->widget(), cell->pushButton_1);
    QCOMPARE(cell->horizontalLayout->itemAt(1)->widget(), cell->pushButton_2);
    QSpacerItem *spacer = cell->horizontalLayout->itemAt(2)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

void TestCells::twoSelectorHeaderLayout()
{
    Host host;
    auto *cell = new DataCellTwoCombo(host.generator, "/ccm/modes", "Modes", -1, 0);
    // The header grid comes first and the page stack second.
    QCOMPARE(cell->verticalLayout->itemAt(0)->layout(), cell->gridLayout_2);
    QCOMPARE(cell->verticalLayout->itemAt(1)->widget(), cell->stackedWidget);
    QCOMPARE(cell->gridLayout_2->spacing(), 3);
    QCOMPARE(cell->gridLayout_2->columnStretch(2), 4);
    QCOMPARE(cell->pushButton_1->maximumSize(), QSize(70, 100));
    // Expected grid position of each header widget: row 0 is the outer selector (label, combo, +,
    // -), row 1 the inner one.
    const struct
    {
        QWidget *widget;
        int row, column;
    } header[] = {{cell->index1Text, 0, 0},       {cell->comboBox_1, 0, 1}, {cell->pushButton_add_1, 0, 2},
                  {cell->pushButton_remove_1, 0, 3}, {cell->index2Text, 1, 0}, {cell->comboBox_2, 1, 1},
                  {cell->pushButton_add_2, 1, 2}, {cell->pushButton_remove_2, 1, 3}};
    for (const auto &h : header) {
        int row = -1, column = -1, rs = 0, cs = 0;
        // indexOf maps the widget to its item index, which getItemPosition turns into row and
        // column; the spans are read but not checked.
        cell->gridLayout->getItemPosition(cell->gridLayout->indexOf(h.widget), &row, &column, &rs, &cs);
        QCOMPARE(row, h.row);
        QCOMPARE(column, h.column);
    }
    int row = -1, column = -1, rs = 0, cs = 0;
    // Item 2 of gridLayout_2 must be the inner grid, sitting in column 2, the column given stretch
    // 4.
    cell->gridLayout_2->getItemPosition(2, &row, &column, &rs, &cs);
    QCOMPARE(cell->gridLayout_2->itemAt(2)->layout(), cell->gridLayout);
    QCOMPARE(column, 2);
}

void TestCells::fadeIn_data()
{
    // Which page cells fade in through an opacity effect; the one-selector cell has none.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fades");
    QTest::newRow("DataCell") << "DataCell" << true;
    QTest::newRow("DataCellOneCombo") << "DataCellOneCombo" << false;
    QTest::newRow("DataCellTwoCombo") << "DataCellTwoCombo" << true;
}

void TestCells::fadeIn()
{
    QFETCH(QString, kind);
    QFETCH(bool, fades);
    Host host;
    QWidget *cell = makePageCell(kind, host.generator, "/ae", "AE");
    // qobject_cast yields null both when there is no effect and when the effect is of another
    // type.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(CellSupport::groupBoxOf(cell)->graphicsEffect());
    QCOMPARE(effect != nullptr, fades);
    if (fades) {
        // Opacity starts below half and must reach exactly 1.0 within QTRY's default timeout, so
        // the fade has to end at full opacity.
        QVERIFY(effect->opacity() < 0.5);
        QTRY_COMPARE(effect->opacity(), 1.0);
    }
}

void TestCells::noRWBtnFlagHidesReadWrite_data()
{
    // Crosses each page-cell kind with flag 0 and 1, giving six rows named like "DataCell flag 1".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("flag");
    for (const char *kind : {"DataCell", "DataCellOneCombo", "DataCellTwoCombo"})
        for (int flag : {0, 1})
            QTest::addRow("%s flag %d", kind, flag) << QString::fromLatin1(kind) << flag;
}

void TestCells::noRWBtnFlagHidesReadWrite()
{
    QFETCH(QString, kind);
    QFETCH(int, flag);
    Host host;
    // Visibility only becomes true on a shown window, hence show() and a round of events before
    // the checks.
    host.show();
    QWidget *cell = makePageCell(kind, host.generator, "/ae", "AE", -1, flag);
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    QCoreApplication::processEvents();
    QVERIFY(box->isVisible());
    // Flag 1 hides both READ and WRITE; flag 0 leaves them shown.
    QCOMPARE(box->findChild<QPushButton *>("pushButton_1")->isVisible(), flag != 1);
    QCOMPARE(box->findChild<QPushButton *>("pushButton_2")->isVisible(), flag != 1);
    // The rest of the cell stays.
    for (QWidget *other : box->findChildren<QComboBox *>())
        QVERIFY(other->isVisible());
}

void TestCells::generatorSlotsConnectedOnce()
{
    Host host;
    // Four cells of three kinds share one generator, so a constructor that connected the generator
    // to itself each time would leave duplicates.
    new DataCell(host.generator, "/a", "A", -1, 0);
    new DataCell(host.generator, "/b", "B", -1, 0);
    new DataCellOneCombo(host.generator, "/c", "C", -1, 0);
    new DataCellTwoCombo(host.generator, "/d", "D", -1, 0);
    UIGenerator *g = host.generator;
    // Each pair is connected exactly once: the second disconnect finds nothing.
    QVERIFY(QObject::disconnect(g, &UIGenerator::signalReadCellData, g, &UIGenerator::slotReadCellData));
    // disconnect returns false once no matching connection is left, so a duplicate would make this
    // second call succeed.
    QVERIFY(!QObject::disconnect(g, &UIGenerator::signalReadCellData, g, &UIGenerator::slotReadCellData));
    QVERIFY(QObject::disconnect(g, &UIGenerator::signalWriteCellData, g, &UIGenerator::slotWriteCellData));
    QVERIFY(!QObject::disconnect(g, &UIGenerator::signalWriteCellData, g, &UIGenerator::slotWriteCellData));
    QVERIFY(QObject::disconnect(g, &UIGenerator::signalWriteCellDataOneCombo, g,
                                &UIGenerator::slotWriteCellDataOneCombo));
    QVERIFY(!QObject::disconnect(g, &UIGenerator::signalWriteCellDataOneCombo, g,
                                 &UIGenerator::slotWriteCellDataOneCombo));
}

void TestCells::targetIndexReplacesCell()
{
    Host host;
    auto *a = new DataCell(host.generator, "/a", "A", -1, 0);
    // QPointer lets the test see b destroyed without touching a dangling pointer.
    QPointer<DataCell> b = new DataCell(host.generator, "/b", "B", -1, 0);
    auto *c = new DataCellOneCombo(host.generator, "/c", "C", -1, 0);
    QPointer<QGroupBox> oldBox = b->groupBox;

    // Target 1 is the page position of b's box; the replacement must take that slot.
    auto *replacement = new DataCellTwoCombo(host.generator, "/b", "B2", 1, 0);
    // Still three items: the old box was taken out, not kept beside the new one.
    QCOMPARE(host.pageLayout->count(), 3);
    QCOMPARE(host.pageWidget(0), a->groupBox);
    QCOMPARE(host.pageWidget(1), replacement->groupBox);
    QCOMPARE(host.pageWidget(2), c->groupBox);
    QVERIFY(oldBox);
    QVERIFY(oldBox->isHidden()); // out of the page, released later
    // The retired box is reparented to the generator, so it stays alive outside the page until
    // released.
    QCOMPARE(oldBox->parent(), host.generator);
    // The release is deferred, so the test waits for it within QTRY's default timeout.
    QTRY_VERIFY(!oldBox);
    QVERIFY(!b); // the cell went with its box

    // A target past the end leaves nothing to replace: the cell is appended.
    auto *late = new DataCell(host.generator, "/e", "E", 7, 0);
    // Positions 0 to 2 exist, so target 7 appends at position 3.
    QCOMPARE(host.pageLayout->count(), 4);
    QCOMPARE(host.pageWidget(3), late->groupBox);
}

void TestCells::replacedCellWaitsForRunningTasks()
{
    Host host;
    QPointer<DataCell> old = new DataCell(host.generator, "/a", "A", -1, 0);
    QPointer<QGroupBox> oldBox = old->groupBox;
    // A task of the generator that may still send rows to the old cell.
    auto release = std::make_shared<QSemaphore>();
    // If a check fails and the test returns early, the guard still releases the task so later
    // waitForDone calls cannot hang.
    auto finish = qScopeGuard([release] { release->release(); });
    // The lambda holds its own reference to the shared semaphore, so the semaphore outlives the
    // test's locals.
    host.generator->startTask([release] { release->acquire(); });
    // Target 0 replaces the old cell while the task is still blocked.
    new DataCell(host.generator, "/a", "A", 0, 0);
    // The retired box checks on a timer of its own whether it may go: once that check
    // has run, the box must still be there while the task may reach it.
    QTimer *idle = nullptr;
    // The active QTimer child of the retired box is taken as its release check; with several
    // active ones the last found is used.
    for (QTimer *t : oldBox->findChildren<QTimer *>())
        if (t->isActive())
            idle = t;
    QVERIFY(idle);
    QSignalSpy checks(idle, &QTimer::timeout);
    // Waits up to five seconds for that check to fire at least once.
    QVERIFY(checks.wait(5000));
    // Delivers any deleteLater the check posted, so a release while the task runs would show up at
    // once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(oldBox);
    QVERIFY(old);
    // Dismissing the guard makes this the only release of the semaphore.
    finish.dismiss();
    release->release();
    // With the task done, a later check may release the box, and the cell must go with it.
    QTRY_VERIFY(!oldBox);
    QVERIFY(!old);
}

void TestCells::cellAndBoxGoTogether()
{
    Host host;
    QPointer<DataCell> first = new DataCell(host.generator, "/a", "A", -1, 0);
    QPointer<DataCellTwoCombo> second = new DataCellTwoCombo(host.generator, "/b", "B", -1, 0);
    QPointer<QGroupBox> firstBox = first->groupBox;

    // Deleting the cell object must take its group box out of the page too, leaving the
    // two-selector box as the only item.
    delete first.data();
    QVERIFY(!firstBox);
    QCOMPARE(host.pageLayout->count(), 1);

    // clearPage may release the remaining cell later, hence QTRY.
    host.generator->clearPage();
    QTRY_VERIFY(!second);
}

// ---- READ and WRITE -----------------------------------------------------------

void TestCells::readLocatesCellAndAsks_data()
{
    // Maps each page-cell class to the kind string its READ signal carries.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cellType");
    QTest::newRow("DataCell") << "DataCell" << "Cell";
    QTest::newRow("DataCellOneCombo") << "DataCellOneCombo" << "CellOneCombo";
    QTest::newRow("DataCellTwoCombo") << "DataCellTwoCombo" << "CellTwoCombo";
}

void TestCells::readLocatesCellAndAsks()
{
    QFETCH(QString, kind);
    QFETCH(QString, cellType);
    Host host;
    // A second host provides another generator to serve as the previous reply target, so the
    // switch back to this generator can be seen.
    Host other;
    Arrivals arrivals(host.generator);
    // Two cells ahead of the one under test put it at page index 2, which READ must report as
    // currentCellIndex.
    new DataCell(host.generator, "/", "Param", -1, 0);
    new DataCell(host.generator, "/ae", "AE", -1, 0);
    QWidget *cell = makePageCell(kind, host.generator, "/lsc", "LSC");
    host.setReplyTargetGenerator(other.generator);

    // READ must point the reply target at this generator before the test looks, with no event
    // processing in between.
    CellSupport::groupBoxOf(cell)->findChild<QPushButton *>("pushButton_1")->click();
    QCOMPARE(host.replyTarget.data(), host.generator);
    // The READ signal may arrive queued, so the test waits for it.
    QTRY_COMPARE(arrivals.reads.size(), 1);
    QCOMPARE(arrivals.reads[0].tag, QStringLiteral("/lsc"));
    QCOMPARE(arrivals.reads[0].kind, cellType);
    QCOMPARE(arrivals.reads[0].currentIndex, 2);
    QCOMPARE(arrivals.reads[0].currentName, QStringLiteral("LSC"));
    // Once all pool tasks are done, READ must not have produced any WRITE signal.
    arrivals.settle();
    QVERIFY(arrivals.writes.isEmpty() && arrivals.writesOneCombo.isEmpty());
}

void TestCells::readOfCellOutsidePageKeepsCurrentCell()
{
    Host host;
    Arrivals arrivals(host.generator);
    auto *cell = new DataCell(host.generator, "/ae", "AE", -1, 0);
    // takeAt removes the box's item from the page and only the item is deleted; the box itself
    // stays.
    delete host.pageLayout->takeAt(0);
    // Preset values that a lookup of the cell in the page would overwrite.
    host.generator->currentCellIndex = 5;
    host.generator->currentCellName = "earlier";
    cell->pushButton_1->click();
    QTRY_COMPARE(arrivals.reads.size(), 1);
    // With the cell missing from the page, READ keeps the preset index and name.
    QCOMPARE(arrivals.reads[0].currentIndex, 5);
    QCOMPARE(arrivals.reads[0].currentName, QStringLiteral("earlier"));
}

void TestCells::write_data()
{
    QTest::addColumn<QString>("kind");
    // oneCombo marks the kinds whose WRITE uses the one-combo signal, which includes the
    // two-selector cell.
    QTest::addColumn<bool>("oneCombo");
    QTest::newRow("DataCell") << "DataCell" << false;
    QTest::newRow("DataCellOneCombo") << "DataCellOneCombo" << true;
    QTest::newRow("DataCellTwoCombo") << "DataCellTwoCombo" << true;
}

void TestCells::write()
{
    QFETCH(QString, kind);
    QFETCH(bool, oneCombo);
    Host host;
    Arrivals arrivals(host.generator);
    // A first cell places the one under test at index 1.
    new DataCell(host.generator, "/", "Param", -1, 0);
    QWidget *cell = makePageCell(kind, host.generator, "/lsc", "LSC");
    CellSupport::groupBoxOf(cell)->findChild<QPushButton *>("pushButton_2")->click();
    arrivals.settle();
    QCOMPARE(arrivals.writes, oneCombo ? QStringList() : QStringList{"/lsc"});
    QCOMPARE(arrivals.writesOneCombo, oneCombo ? QStringList{"/lsc"} : QStringList());
    QVERIFY(arrivals.reads.isEmpty());
    // WRITE also records the clicked cell as current: index 1, name "LSC".
    QCOMPARE(host.generator->currentCellIndex, 1);
    QCOMPARE(host.generator->currentCellName, QStringLiteral("LSC"));
    QVERIFY(!host.replyTarget); // only READ picks the reply target
}

void TestCells::poolTaskNeverOutlivesGenerator()
{
    // The generator goes right after the click; its task must either have emitted or
    // find it gone.
    for (int i = 0; i < 30; ++i) {
        // Thirty rounds give a task started by the clicks many chances to run while the generator
        // is being destroyed.
        auto *host = new Host;
        auto *cell = new DataCell(host->generator, "/ae", "AE", -1, 0);
        cell->pushButton_1->click();
        cell->pushButton_2->click();
        // The generator is destroyed right after both clicks, while their tasks may still be
        // queued or running.
        delete host;
    }
    // Drains the pool and delivers what it queued; the test passes if nothing crashes on the way.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// ---- selectors ------------------------------------------------------------------

void TestCells::oneSelectorShowsPages()
{
    Host host;
    host.show();
    auto *cell = new DataCellOneCombo(host.generator, "/lsc/tables", "Tables", -1, 0);
    // Items start as "1" to "3"; renaming item 2 shows that the combo tooltip follows the current
    // item text.
    fillOneSelector(cell->comboBox, cell->stackedWidget, 3);
    cell->comboBox->setItemText(2, "third");
    // Changing the current index directly must switch the stack page and the tooltip.
    cell->comboBox->setCurrentIndex(2);
    QCOMPARE(cell->stackedWidget->currentIndex(), 2);
    QCOMPARE(cell->comboBox->toolTip(), QStringLiteral("third"));
    cell->comboBox->setCurrentIndex(1);
    QCOMPARE(cell->stackedWidget->currentIndex(), 1);

    // The highlight tooltip is expected to read "3" while the item text is "third"; QTRY polls
    // until the tip text matches.
    emit cell->comboBox->highlighted(2);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("3"));
    // Hides the tip so it does not carry over into later tests.
    QToolTip::hideText();

    // The window variant must page the same way; the test deletes it, since the page does not hold
    // it.
    auto *window = new DataWinOneCombo(host.generator, "/lsc/tables", "Tables");
    fillOneSelector(window->comboBox, window->stackedWidget, 3);
    window->comboBox->setCurrentIndex(2);
    QCOMPARE(window->stackedWidget->currentIndex(), 2);
    delete window;
}

void TestCells::twoSelectorOuterShowsPageAndRefillsInner()
{
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    QVERIFY(host.loaded);
    auto *cell = new DataCellTwoCombo(host.generator, "/ccm/modes", "Modes", -1, 0);
    // Inner items start as "1" and "4", the gains of day; 5 pages cover day's two and night's
    // three entities.
    fillTwoSelector(cell, {"day", "night"}, {"1", "4"}, 5);
    // Spies on the three signals the generator emits to refill the inner selector.
    QSignalSpy cleared(host.generator, &UIGenerator::SignalTwoComboCellClearComboText);
    QSignalSpy labels(host.generator, &UIGenerator::SignalTwoComboCellSetLabelText);
    QSignalSpy texts(host.generator, &UIGenerator::SignalTwoComboCellAppendComboText);

    // The index is set and activated is emitted by hand, matching what a user's pick produces.
    cell->comboBox_1->setCurrentIndex(1);
    emit cell->comboBox_1->activated(1);
    QCOMPARE(cell->comboBox_1->toolTip(), QStringLiteral("night"));
    QCOMPARE(cell->stackedWidget->currentIndex(), 2); // after the two inner entities of "day"
    // One clear signal, carrying the cell as its first argument.
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(cleared[0][0].value<QWidget *>(), cell);
    // Three label signals, one per inner entity of night, each with "Gain" and 2 as second and
    // third arguments.
    QCOMPARE(labels.size(), 3);
    for (const QList<QVariant> &label : labels) {
        QCOMPARE(label[1].toString(), QStringLiteral("Gain"));
        QCOMPARE(label[2].toInt(), 2);
    }
    QStringList values;
    for (const QList<QVariant> &text : texts) {
        QCOMPARE(text[2].toInt(), 2);
        values << text[1].toString();
    }
    // The appended texts are night's gains in fixture order.
    QCOMPARE(values, (QStringList{"8", "16.5", "0.123457"}));

    // Back to day: page 0, and two more texts, day's gains, take the total to five.
    cell->comboBox_1->setCurrentIndex(0);
    emit cell->comboBox_1->activated(0);
    QCOMPARE(cell->stackedWidget->currentIndex(), 0);
    QCOMPARE(texts.size(), 5);
    QCOMPARE(texts[3][1].toString(), QStringLiteral("1"));
    QCOMPARE(texts[4][1].toString(), QStringLiteral("4"));
}

void TestCells::twoSelectorInnerShowsPage_data()
{
    // page is the stack index expected after activating the inner item: day occupies pages 0 and
    // 1, night pages 2 to 4.
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("page");
    QTest::newRow("first of first") << 0 << 0 << 0;
    QTest::newRow("second of first") << 0 << 1 << 1;
    QTest::newRow("first of second") << 1 << 0 << 2;
    QTest::newRow("last of second") << 1 << 2 << 4;
    // Activating index 5 while day is selected must still leave page 1, day's last page.
    QTest::newRow("past the end is held") << 0 << 5 << 1;
}

void TestCells::twoSelectorInnerShowsPage()
{
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(int, page);
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    auto *cell = new DataCellTwoCombo(host.generator, "/ccm/modes", "Modes", -1, 0);
    fillTwoSelector(cell, {"day", "night"}, {"8", "16.5", "0.123457"}, 5);
    // Starting on page 3 ensures each row really moves the stack.
    cell->stackedWidget->setCurrentIndex(3);
    cell->comboBox_1->setCurrentIndex(outer);
    // qMin keeps the current index within the three items, while activated still reports the raw
    // index.
    cell->comboBox_2->setCurrentIndex(qMin(inner, 2));
    emit cell->comboBox_2->activated(inner);
    QCOMPARE(cell->stackedWidget->currentIndex(), page);
    QCOMPARE(cell->comboBox_2->toolTip(), cell->comboBox_2->currentText());
}

// ---- adding and removing entities --------------------------------------------------

void TestCells::inputPopup()
{
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    host.show();
    auto *cell = new DataCellOneCombo(host.generator, "/lsc/tables", "Tables", -1, 0);
    fillOneSelector(cell->comboBox, cell->stackedWidget, 3);
    // No pop-up exists before + is pressed.
    QVERIFY(!cell->inputPopup());
    cell->pushButton_add->click();
    QPointer<QWidget> popup = cell->inputPopup();
    QVERIFY(popup);
    QVERIFY(popup->isWindow());
    // The pop-up is a parentless top-level window, so the cell's lifetime does not decide its own.
    QVERIFY(!popup->parent());
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->windowModality(), Qt::ApplicationModal);
    QCOMPARE(popup->windowTitle(), QStringLiteral("Input"));
    QCOMPARE(popup->size(), QSize(446, 60));
    // Fixed size: minimum equals maximum.
    QCOMPARE(popup->minimumSize(), popup->maximumSize());
    QVERIFY(!(popup->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // WA_DeleteOnClose is what makes the QPointer null after close().
    QVERIFY(popup->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(popup->findChild<QLabel *>("label")->text(), QStringLiteral("Input item name"));
    QCOMPARE(popup->findChild<QPushButton *>("pushButton")->text(), QStringLiteral("Add"));
    auto *edit = popup->findChild<QLineEdit *>("lineEdit");
    // Names are capped at 20 characters.
    QCOMPARE(edit->maxLength(), 20);
    QCOMPARE(edit->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    auto *grid = qobject_cast<QGridLayout *>(popup->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), edit);
    // Focus arrives once the window is activated, so the test polls.
    QTRY_VERIFY(edit->hasFocus());
    popup->close();
    QTRY_VERIFY(!popup);
    QVERIFY(!cell->inputPopup());
}

void TestCells::addEntity_data()
{
    // items is the fixture's entity count; system marks a list under /uapi/0, whose add goes to
    // the document baseline instead of the scene baseline.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("system");
    QTest::newRow("scene list") << "/lsc/tables" << 3 << false;
    QTest::newRow("list under /uapi/0") << "/uapi/0/awb_uapi/lights" << 1 << true;
}

void TestCells::addEntity()
{
    QFETCH(QString, tag);
    QFETCH(int, items);
    QFETCH(bool, system);
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    QVERIFY(host.loaded);
    QCOMPARE(host.entities(tag), items);
    // A first cell puts the list cell at page index 1, which the add must record as current.
    new DataCell(host.generator, "/", "Param", -1, 0);
    auto *cell = new DataCellOneCombo(host.generator, tag, "List", -1, 0);
    fillOneSelector(cell->comboBox, cell->stackedWidget, items);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    // Snapshot of the other baseline, which the add must leave untouched.
    const QByteArray untouched = system ? host.scene("") : host.document("");
    // Collects log output for the cloneIdx check below.
    MessageLog log;
    cell->pushButton_add->click();
    QPointer<QWidget> popup = cell->inputPopup();
    QVERIFY(popup);
    answerPopup(popup, "TL84");

    QCOMPARE(host.entities(tag), items + 1);
    // The new entity is appended at index items, e.g. /lsc/tables/3 when three exist.
    const QString added = QStringLiteral("%1/%2").arg(tag).arg(items);
    QCOMPARE(host.model->getElement(added + "/name")->stringValue(), QStringLiteral("TL84"));
    // A copy of the last entity apart from the name.
    IQGroupArray *list = host.model->getGroupArray(tag);
    // Same member count as the last original entity, the one the add cloned.
    QCOMPARE(list->entities.last().size(), list->entities.at(items - 1).size());
    // The log must name the cloned index, items - 1.
    QVERIFY(log.contains(QStringLiteral("cloneIdx: %1").arg(items - 1)));

    // The new item must also appear in the baseline that owns the list.
    cJSON *array = JsonPointer::resolve(system ? host.documentBaseline : host.sceneBaseline, tag);
    QCOMPARE(cJSON_GetArraySize(array), items + 1);
    // The baseline's new item is the last one under the typed name.
    CJsonHelpers::Ptr expected(cJSON_Duplicate(cJSON_GetArrayItem(array, items - 1), true));
    cJSON_ReplaceItemInObject(expected.get(), "name", cJSON_CreateString("TL84"));
    // Compact prints are compared, so the clone must match member for member with only "name"
    // replaced.
    QCOMPARE(CJsonHelpers::print(cJSON_GetArrayItem(array, items), false), CJsonHelpers::print(expected.get(), false));
    // The other baseline is left alone.
    QCOMPARE(system ? host.scene("") : host.document(""), untouched);

    // One rebuild signal with an empty payload, 1, the list tag and the one-combo kind.
    QCOMPARE(rebuild.size(), 1);
    QCOMPARE(rebuild[0][0].toByteArray(), QByteArray());
    QCOMPARE(rebuild[0][1].toInt(), 1);
    QCOMPARE(rebuild[0][2].toString(), tag);
    QCOMPARE(rebuild[0][3].toString(), QStringLiteral("CellOneCombo"));
    QCOMPARE(host.generator->currentCellIndex, 1);
    QCOMPARE(host.generator->currentCellName, QStringLiteral("List"));
    // A successful add closes the pop-up.
    QTRY_VERIFY(!popup);
}

void TestCells::popupClosedAddsNothing()
{
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    auto *cell = new DataCellOneCombo(host.generator, "/lsc/tables", "Tables", -1, 0);
    fillOneSelector(cell->comboBox, cell->stackedWidget, 3);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    const QByteArray before = host.scene("");
    cell->pushButton_add->click();
    QPointer<QWidget> popup = cell->inputPopup();
    // Text is typed but never confirmed, so closing must discard it.
    popup->findChild<QLineEdit *>("lineEdit")->setText("TL84");
    popup->close();
    QTRY_VERIFY(!popup);
    QCOMPARE(host.entities("/lsc/tables"), 3);
    // Neither the scene baseline nor the model changes, and no rebuild is asked for.
    QCOMPARE(host.scene(""), before);
    QCOMPARE(rebuild.size(), 0);
}

void TestCells::removeEntity_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("items");
    // selected is the combo index removed; namesAfter lists the remaining names in order.
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("system");
    QTest::addColumn<QStringList>("namesAfter");
    QTest::newRow("first of three") << "/lsc/tables" << 3 << 0 << false << QStringList{"D65", "CWF"};
    QTest::newRow("middle of three") << "/lsc/tables" << 3 << 1 << false << QStringList{"A", "CWF"};
    // Removing the only entity leaves an empty list in model and baseline.
    QTest::newRow("only one under /uapi/0") << "/uapi/0/awb_uapi/lights" << 1 << 0 << true << QStringList();
}

void TestCells::removeEntity()
{
    QFETCH(QString, tag);
    QFETCH(int, items);
    QFETCH(int, selected);
    QFETCH(bool, system);
    QFETCH(QStringList, namesAfter);
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    auto *cell = new DataCellOneCombo(host.generator, tag, "List", -1, 0);
    fillOneSelector(cell->comboBox, cell->stackedWidget, items);
    cell->comboBox->setCurrentIndex(selected);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    const QByteArray untouched = system ? host.scene("") : host.document("");

    MessageLog log;
    cell->pushButton_remove->click();
    // The log names the removed index.
    QVERIFY(log.contains(QStringLiteral("entityIdx: %1").arg(selected)));
    // Model and baseline each shrink by one.
    QCOMPARE(host.entities(tag), namesAfter.size());
    cJSON *array = JsonPointer::resolve(system ? host.documentBaseline : host.sceneBaseline, tag);
    QCOMPARE(cJSON_GetArraySize(array), namesAfter.size());
    for (int i = 0; i < namesAfter.size(); ++i) {
        // The entities after the removed one answer to their new indexes.
        QCOMPARE(host.model->getElement(QStringLiteral("%1/%2/name").arg(tag).arg(i))->stringValue(),
                 namesAfter[i]);
        QCOMPARE(QString::fromUtf8(cJSON_GetObjectItem(cJSON_GetArrayItem(array, i), "name")->valuestring),
                 namesAfter[i]);
    }
    // The baseline that does not own the list is untouched.
    QCOMPARE(system ? host.scene("") : host.document(""), untouched);
    QCOMPARE(rebuild.size(), 1);
    QCOMPARE(rebuild[0][2].toString(), tag);
    QCOMPARE(rebuild[0][3].toString(), QStringLiteral("CellOneCombo"));
}

void TestCells::nothingToCloneOrRemove_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("button");
    // Rows where + or - has nothing to act on: an empty list, no selection (-1), or no outer
    // entity for an inner +.
    QTest::addColumn<QStringList>("outerItems");
    QTest::addColumn<int>("outerIndex");
    QTest::addColumn<QStringList>("innerItems");
    QTest::addColumn<int>("innerIndex");
    const QStringList none;
    const QStringList three{"1", "2", "3"};
    QTest::newRow("one: + on an empty list") << "DataCellOneCombo" << "pushButton_add" << none << -1 << none << -1;
    QTest::newRow("one: - with nothing selected") << "DataCellOneCombo" << "pushButton_remove" << three << -1 << none
                                                  << -1;
    QTest::newRow("two: outer + on an empty list") << "DataCellTwoCombo" << "pushButton_add_1" << none << -1 << none
                                                   << -1;
    QTest::newRow("two: outer - with nothing selected")
        << "DataCellTwoCombo" << "pushButton_remove_1" << QStringList{"day", "night"} << -1 << none << -1;
    QTest::newRow("two: inner + with no outer entity selected")
        << "DataCellTwoCombo" << "pushButton_add_2" << QStringList{"day", "night"} << -1 << QStringList{"1"} << 0;
    QTest::newRow("two: inner + on an empty inner list")
        << "DataCellTwoCombo" << "pushButton_add_2" << QStringList{"day", "night"} << 0 << none << -1;
    QTest::newRow("two: inner - with nothing selected")
        << "DataCellTwoCombo" << "pushButton_remove_2" << QStringList{"day", "night"} << 0 << QStringList{"1", "4"}
        << -1;
}

void TestCells::nothingToCloneOrRemove()
{
    QFETCH(QString, kind);
    QFETCH(QString, button);
    QFETCH(QStringList, outerItems);
    QFETCH(int, outerIndex);
    QFETCH(QStringList, innerItems);
    QFETCH(int, innerIndex);
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    // The two-selector rows use /ccm/modes, whose first mode holds two iso entities in the
    // fixture.
    const QString tag = kind == QLatin1String("DataCellOneCombo") ? "/lsc/tables" : "/ccm/modes";
    QWidget *cell = makePageCell(kind, host.generator, tag, "List");
    QComboBox *outer = nullptr;
    if (auto *one = qobject_cast<DataCellOneCombo *>(cell)) {
        outer = one->comboBox;
    } else {
        auto *two = qobject_cast<DataCellTwoCombo *>(cell);
        outer = two->comboBox_1;
        two->comboBox_2->addItems(innerItems);
        two->comboBox_2->setCurrentIndex(innerIndex);
    }
    outer->addItems(outerItems);
    // An index of -1 leaves the combo with no current item.
    outer->setCurrentIndex(outerIndex);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    const QByteArray scene = host.scene("");
    const int outerCount = host.entities(tag);

    CellSupport::groupBoxOf(cell)->findChild<QPushButton *>(button)->click();
    // Lets any queued work run before checking that nothing happened.
    QCoreApplication::processEvents();
    // No pop-up may open, whichever button was pressed.
    QVERIFY(!(qobject_cast<DataCellOneCombo *>(cell) ? qobject_cast<DataCellOneCombo *>(cell)->inputPopup()
                                                     : qobject_cast<DataCellTwoCombo *>(cell)->inputPopup()));
    QCOMPARE(host.entities(tag), outerCount);
    // The first mode keeps its two inner entities in every row.
    QCOMPARE(host.entities("/ccm/modes/0/iso"), 2);
    QCOMPARE(host.scene(""), scene);
    QCOMPARE(rebuild.size(), 0);
}

void TestCells::twoSelectorOuterAdd()
{
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    auto *cell = new DataCellTwoCombo(host.generator, "/ccm/modes", "Modes", -1, 0);
    fillTwoSelector(cell, {"day", "night"}, {"8", "16.5", "0.123457"}, 5);
    // night is selected, so night is the entity cloned.
    cell->comboBox_1->setCurrentIndex(1);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    MessageLog log;
    cell->pushButton_add_1->click();
    QPointer<QWidget> popup = cell->inputPopup();
    QVERIFY(popup);
    answerPopup(popup, "dusk");

    QVERIFY(log.contains("cloneIdx: 1"));
    QCOMPARE(host.entities("/ccm/modes"), 3);
    QCOMPARE(host.model->getElement("/ccm/modes/2/mode")->stringValue(), QStringLiteral("dusk"));
    QCOMPARE(host.entities("/ccm/modes/2/iso"), 3); // the inner list of "night" came along
    QCOMPARE(host.model->getElement("/ccm/modes/2/iso/1/gain")->doubleValue(), 16.5);
    // The scene baseline gets the new mode name as a JSON string.
    QCOMPARE(host.scene("/ccm/modes/2/mode"), QByteArray("\"dusk\""));
    QCOMPARE(cJSON_GetArraySize(JsonPointer::resolve(host.sceneBaseline, "/ccm/modes/2/iso")), 3);
    // The source entity at index 1 keeps its name.
    QCOMPARE(host.scene("/ccm/modes/1/mode"), QByteArray("\"night\""));
    QCOMPARE(rebuild.size(), 1);
    // The rebuild names the outer list, not the inner one.
    QCOMPARE(rebuild[0][2].toString(), QStringLiteral("/ccm/modes"));
    QCOMPARE(rebuild[0][3].toString(), QStringLiteral("CellTwoCombo"));
    QTRY_VERIFY(!popup);
}

void TestCells::twoSelectorOuterAddWithoutIndex1()
{
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    host.show();
    // The add on /nr/modes is expected to fail, log "add failed." and change nothing.
    auto *cell = new DataCellTwoCombo(host.generator, "/nr/modes", "Modes", -1, 0);
    fillTwoSelector(cell, {"1"}, {"1", "2"}, 2);
    cell->comboBox_1->setCurrentIndex(0);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    const QByteArray before = host.scene("");
    MessageLog log;
    cell->pushButton_add_1->click();
    QPointer<QWidget> popup = cell->inputPopup();
    answerPopup(popup, "dusk");
    QVERIFY(log.lines().contains("add failed."));
    QCOMPARE(host.entities("/nr/modes"), 1);
    QCOMPARE(host.scene(""), before);
    QCOMPARE(rebuild.size(), 0);
    QCoreApplication::processEvents();
    // On failure the pop-up stays open, so the test closes it.
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    popup->close();
}

void TestCells::twoSelectorInnerAdd_data()
{
    // typed is the pop-up text and stored the gain the new inner entity gets; letters yield 0.
    QTest::addColumn<int>("outer");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("number into day") << 0 << "2.5" << 2.5;
    QTest::newRow("letters into day") << 0 << "abc" << 0.0;
    QTest::newRow("number into night") << 1 << "64" << 64.0;
}

void TestCells::twoSelectorInnerAdd()
{
    QFETCH(int, outer);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    auto *cell = new DataCellTwoCombo(host.generator, "/ccm/modes", "Modes", -1, 0);
    // Inner items match the chosen mode's gains in the fixture.
    const QStringList inner = outer == 0 ? QStringList{"1", "4"} : QStringList{"8", "16.5", "0.123457"};
    fillTwoSelector(cell, {"day", "night"}, inner, 5);
    cell->comboBox_1->setCurrentIndex(outer);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    const QString list = QStringLiteral("/ccm/modes/%1/iso").arg(outer);
    // The new inner entity goes at index inner.size(), e.g. /ccm/modes/1/iso/3 for night.
    const QString added = QStringLiteral("%1/%2").arg(list).arg(inner.size());
    // The other mode's iso list must stay the same.
    const QString other = QStringLiteral("/ccm/modes/%1/iso").arg(1 - outer);
    const QByteArray otherBefore = host.scene(other);

    cell->pushButton_add_2->click();
    answerPopup(cell->inputPopup(), typed);
    QCOMPARE(host.entities(list), inner.size() + 1);
    QCOMPARE(host.model->getElement(added + "/gain")->doubleValue(), stored);
    // The rest of the new entity is a copy of the last one.
    QCOMPARE(host.scene(added + "/matrix"), host.scene(QStringLiteral("%1/%2/matrix").arg(list).arg(inner.size() - 1)));
    QCOMPARE(cJSON_GetArraySize(JsonPointer::resolve(host.sceneBaseline, list)), inner.size() + 1);
    QCOMPARE(JsonPointer::resolve(host.sceneBaseline, added + "/gain")->valuedouble, stored);
    QCOMPARE(host.scene(other), otherBefore);
    QCOMPARE(rebuild.size(), 1);
    // An inner add still reports the outer tag /ccm/modes.
    QCOMPARE(rebuild[0][2].toString(), QStringLiteral("/ccm/modes"));
    QCOMPARE(rebuild[0][3].toString(), QStringLiteral("CellTwoCombo"));
}

void TestCells::twoSelectorRemove_data()
{
    // afterRemoval is the comma-joined list of mode names or gains left after the click.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<QString>("checkedList");
    QTest::addColumn<QByteArray>("afterRemoval");
    QTest::newRow("outer day") << "pushButton_remove_1" << 0 << 0 << "/ccm/modes" << QByteArray("night");
    QTest::newRow("outer night") << "pushButton_remove_1" << 1 << 0 << "/ccm/modes" << QByteArray("day");
    QTest::newRow("inner 16.5 of night") << "pushButton_remove_2" << 1 << 1 << "/ccm/modes/1/iso"
                                         << QByteArray("8,0.1234567");
    QTest::newRow("inner 1 of day") << "pushButton_remove_2" << 0 << 0 << "/ccm/modes/0/iso" << QByteArray("4");
}

void TestCells::twoSelectorRemove()
{
    QFETCH(QString, button);
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(QString, checkedList);
    QFETCH(QByteArray, afterRemoval);
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    auto *cell = new DataCellTwoCombo(host.generator, "/ccm/modes", "Modes", -1, 0);
    // The third inner text is not a number; results are read from model and baseline, not from the
    // combo texts.
    fillTwoSelector(cell, {"day", "night"}, outer == 0 ? QStringList{"1", "4"} : QStringList{"8", "16.5", "x"}, 5);
    cell->comboBox_1->setCurrentIndex(outer);
    cell->comboBox_2->setCurrentIndex(inner);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);

    cell->groupBox->findChild<QPushButton *>(button)->click();
    // What is left, from the model and from the baseline.
    const bool outerLevel = checkedList == QLatin1String("/ccm/modes");
    QByteArrayList fromModel, fromBaseline;
    cJSON *array = JsonPointer::resolve(host.sceneBaseline, checkedList);
    for (int i = 0; i < host.entities(checkedList); ++i) {
        const QString item = QStringLiteral("%1/%2").arg(checkedList).arg(i);
        if (outerLevel) {
            fromModel << host.model->getElement(item + "/mode")->stringValue().toUtf8();
        } else {
            // 'g' with 8 significant digits makes model and baseline doubles print alike.
            fromModel << QByteArray::number(host.model->getElement(item + "/gain")->doubleValue(), 'g', 8);
        }
    }
    for (int i = 0; i < cJSON_GetArraySize(array); ++i) {
        cJSON *member = cJSON_GetObjectItem(cJSON_GetArrayItem(array, i), outerLevel ? "mode" : "gain");
        fromBaseline << (outerLevel ? QByteArray(member->valuestring) : QByteArray::number(member->valuedouble, 'g', 8));
    }
    // Model and baseline must agree with each other and with the expected list.
    QCOMPARE(fromModel.join(','), afterRemoval);
    QCOMPARE(fromBaseline.join(','), afterRemoval);
    QCOMPARE(rebuild.size(), 1);
    QCOMPARE(rebuild[0][3].toString(), QStringLiteral("CellTwoCombo"));
}

void TestCells::twoSelectorWithoutInnerList_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("failure");
    // For both inner buttons, the log line expected when the edit cannot be done.
    QTest::newRow("inner +") << "pushButton_add_2" << "add failed.";
    QTest::newRow("inner -") << "pushButton_remove_2" << "remove failed.";
}

void TestCells::twoSelectorWithoutInnerList()
{
    QFETCH(QString, button);
    QFETCH(QString, failure);
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    // The cell edits /dpc/modes, where the expected failure lines show that no inner entity can be
    // added or removed.
    auto *cell = new DataCellTwoCombo(host.generator, "/dpc/modes", "Modes", -1, 0);
    fillTwoSelector(cell, {"day", "night"}, {"1"}, 2);
    cell->comboBox_1->setCurrentIndex(1);
    cell->comboBox_2->setCurrentIndex(0);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    const QByteArray before = host.scene("");
    MessageLog log;
    cell->groupBox->findChild<QPushButton *>(button)->click();
    // A pop-up is answered only if the button opened one.
    if (QWidget *popup = cell->inputPopup())
        answerPopup(popup, "5");
    QVERIFY(log.lines().contains(failure));
    QCOMPARE(host.entities("/dpc/modes"), 2);
    QCOMPARE(host.scene(""), before);
    QCOMPARE(rebuild.size(), 0);
    // A pop-up left open after the failure is closed here.
    if (QWidget *popup = cell->inputPopup())
        popup->close();
}

void TestCells::popupOutlivesItsCell()
{
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    QPointer<DataCellOneCombo> cell = new DataCellOneCombo(host.generator, "/lsc/tables", "Tables", -1, 0);
    fillOneSelector(cell->comboBox, cell->stackedWidget, 3);
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    cell->pushButton_add->click();
    QPointer<QWidget> popup = cell->inputPopup();
    // The page is rebuilt while the pop-up is open.
    host.generator->clearPage();
    // The cell is gone once clearPage's release has run.
    QTRY_VERIFY(!cell);
    // Answering afterwards must still add to the list the cell named.
    answerPopup(popup, "TL84");
    QCOMPARE(host.entities("/lsc/tables"), 4);
    // The new name lands at index 3 in the scene baseline.
    QCOMPARE(host.scene("/lsc/tables/3/name"), QByteArray("\"TL84\""));
    QCOMPARE(rebuild.size(), 1);
    QTRY_VERIFY(!popup);
}

void TestCells::popupOutlivesItsGenerator()
{
    Host host(fixture("cells/ui_cells.json"), fixture("cells/iq_cells.json"));
    auto *cell = new DataCellOneCombo(host.generator, "/lsc/tables", "Tables", -1, 0);
    fillOneSelector(cell->comboBox, cell->stackedWidget, 3);
    cell->pushButton_add->click();
    QPointer<QWidget> popup = cell->inputPopup();
    delete host.page; // the cells go first, as with the main window
    // Nulling the host's pointers stops ~Host from deleting the page again.
    host.page = nullptr;
    host.pageLayout = nullptr;
    // The generator is deleted before the pop-up is answered.
    delete host.generator;
    host.generator = nullptr;
    // Answering then adds nothing and leaves the pop-up open.
    answerPopup(popup, "TL84");
    QCOMPARE(host.entities("/lsc/tables"), 3);
    QVERIFY(popup);
    popup->close();
}

// ---- window cells -------------------------------------------------------------------

void TestCells::windowCells_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("DataWin") << "DataWin";
    QTest::newRow("DataWinOneCombo") << "DataWinOneCombo";
}

void TestCells::windowCells()
{
    QFETCH(QString, kind);
    Host host;
    host.show();
    // The cell window must not end the application, so lastWindowClosed must never fire.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QPointer<QWidget> cell = makeAnyCell(kind, host.generator, "/lsc/tables", "Tables");
    QGroupBox *box = CellSupport::groupBoxOf(cell);
    // The box's top-level window is the separate window the cell creates.
    QPointer<QWidget> window = box->window();
    QVERIFY(window != box);
    QVERIFY(!window->parent());
    QVERIFY(window->isVisible());
    // The window title carries the tag, the box title the name.
    QCOMPARE(window->windowTitle(), QStringLiteral("/lsc/tables"));
    QCOMPARE(box->title(), QStringLiteral("Tables"));
    QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    auto *grid = qobject_cast<QGridLayout *>(window->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(grid->contentsMargins(), QMargins(2, 2, 2, 2));
    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), box);
    QVERIFY(!cell->isVisible()); // the cell object itself is never shown

    // With the host hidden, the cell window is the only visible one, so closing it would trigger
    // lastWindowClosed if it counted.
    host.hide();
    window->close();
    // Closing deletes the window, and the cell goes with it.
    QTRY_VERIFY(!window);
    QVERIFY(!cell);
    QCOMPARE(lastClosed.size(), 0);
}

void TestCells::windowCellReadWrite()
{
    Host host;
    Host other;
    Arrivals arrivals(host.generator);
    // A page cell with the same tag plus preset current values show that READ from a window does
    // not look up the page.
    new DataCell(host.generator, "/ae", "AE", -1, 0);
    host.generator->currentCellIndex = 7;
    host.generator->currentCellName = "kept";
    host.setReplyTargetGenerator(other.generator);

    auto *first = new DataWinOneCombo(host.generator, "/ae", "AE");
    QCOMPARE(first->cellParent, host.generator);
    QPointer<QWidget> window = first->cellWindow;
    // WRITE uses the plain signal even for the one-selector window, leaves the reply target alone
    // and keeps the window open.
    first->pushButton_2->click();
    arrivals.settle();
    QCOMPARE(arrivals.writes, QStringList{"/ae"});
    QVERIFY(arrivals.writesOneCombo.isEmpty());
    QCOMPARE(host.replyTarget.data(), other.generator);
    QVERIFY(window->isVisible());

    first->pushButton_1->click();
    // READ from the window points the reply target back at this generator.
    QCOMPARE(host.replyTarget.data(), host.generator);
    QTRY_COMPARE(arrivals.reads.size(), 1);
    QCOMPARE(arrivals.reads[0].tag, QStringLiteral("/ae"));
    QCOMPARE(arrivals.reads[0].kind, QStringLiteral("WindowCellOneCombo"));
    // Not looked up in the page, though a page cell carries the same tag.
    QCOMPARE(arrivals.reads[0].currentIndex, 7);
    QCOMPARE(arrivals.reads[0].currentName, QStringLiteral("kept"));
    QTRY_VERIFY(!window); // READ closes the window

    // "+" and "-" are there but do nothing.
    QSignalSpy rebuild(host.generator, &UIGenerator::signalReceiveFromToolServer);
    auto *second = new DataWinOneCombo(host.generator, "/lsc/tables", "Tables");
    fillOneSelector(second->comboBox, second->stackedWidget, 3);
    // Snapshot of top-level widgets, so a pop-up opened by + would show as one more.
    const QWidgetList before = QApplication::topLevelWidgets();
    second->pushButton_add->click();
    second->pushButton_remove->click();
    QCoreApplication::processEvents();
    QCOMPARE(rebuild.size(), 0);
    QCOMPARE(QApplication::topLevelWidgets().size(), before.size()); // no pop-up
    // Window cells are deleted by the test; the page does not hold them.
    delete second;
}

void TestCells::plainWindowButtonsDoNothing()
{
    Host host;
    Arrivals arrivals(host.generator);
    // Clearing the reply target first shows that READ from this window did not set it.
    host.setReplyTargetGenerator(nullptr);
    auto *cell = new DataWin(host.generator, "/ae", "AE");
    cell->pushButton_1->click();
    cell->pushButton_2->click();
    arrivals.settle();
    QVERIFY(arrivals.reads.isEmpty());
    QVERIFY(arrivals.writes.isEmpty());
    QVERIFY(!host.replyTarget);
    // Neither button closes the window.
    QVERIFY(cell->cellWindow->isVisible());
    delete cell;
}

// Creates the application object and runs every TestCells slot.
QTEST_MAIN(TestCells)
#include "tst_cells.moc"
