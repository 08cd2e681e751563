/*
 * Exercises UIGenerator, a QObject whose signals build data cells and edit the header widgets they
 * are handed, whose event filter gates mouse presses per widget, and whose throttleCommit runs a
 * widget's first commit at once and its last waiting one later. Each case parents a generator to a
 * throwaway window. It then drives the generator by emitting its signals, by installing it as an
 * event filter or by calling throttleCommit, and afterwards checks the widgets. Headers come from
 * twoComboHeader as plain widgets whose children carry the object names the checks look up. Only
 * blockingCreationAndQueuedOrder emits from another thread, where a creation waits for the GUI
 * thread to run it and every edit queued before it.
 */
#include "DataCell.h"
#include "MessageLog.h"
#include "QDoubleSlider.h"
#include "UIGenerator.h"

#include <QComboBox>
#include <QGroupBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QSignalSpy>
#include <QTest>

namespace {

// A stand-in for a two-selector cell header.
QWidget *twoComboHeader(QWidget *parent)
{
    // Only the child types and object names matter here: the checks reach each line edit and combo
    // through findChild by these names, and the signals are given just the parent cell.
    auto *cell = new QWidget(parent);
    auto *index1 = new QLineEdit(cell);
    index1->setObjectName("index1Text");
    auto *index2 = new QLineEdit(cell);
    index2->setObjectName("index2Text");
    auto *combo1 = new QComboBox(cell);
    combo1->setObjectName("comboBox_1");
    auto *combo2 = new QComboBox(cell);
    combo2->setObjectName("comboBox_2");
    return cell;
}

// Gathers every item text in order so that a whole combo can be compared in one QCOMPARE; an empty
// combo gives an empty list.
QStringList items(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the slot of
// the same name without it.
class TestUIGenerator : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void systemPaths_data();
    void systemPaths();
    void blockingCreationAndQueuedOrder();
    void twoSelectorHeaders();
    void unconnectedSignalDoesNothing();
    void showHide();
    void mouseGateIsPerWidget();
    void keystrokesAlwaysPass();
    void commitsAreThrottledNotLost();
    void gatedWidgetOfTheGeneratorGoesWithIt();
};

void TestUIGenerator::construction()
{
    QWidget window;
    // The log is created before the generator so that the line the constructor writes falls within
    // what it collects.
    MessageLog log;
    UIGenerator generator(&window);
    QVERIFY(log.lines().contains("UIGenerator init."));
    QCOMPARE(generator.parent(), &window);
    QVERIFY(generator.pendingWidgetTag.isEmpty());
    QVERIFY(generator.pendingCellType.isEmpty());
    QVERIFY(generator.currentCellName.isEmpty());
    // No cell is current yet: the index starts at -1, below any valid index, while the name and
    // the pending tag and type are empty.
    QCOMPARE(generator.currentCellIndex, -1);
    QCOMPARE(generator.controlPointNumber, 20);
    QCOMPARE(generator.gammaCoeff, -1.0);
    QCOMPARE(generator.gammaSlope, -1.0);
    QVERIFY(!generator.isVisible());
    QVERIFY(!generator.host()); // a plain window offers no tuning link
}

void TestUIGenerator::systemPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("system");
    // The rows pin down whole-segment matching: /uapi/0 counts for itself and for anything below
    // it, while /uapi/01 shares its prefix and is still no system path, just as /sensor_calibX is
    // not /sensor_calib.
    QTest::newRow("uapi entry 0") << "/uapi/0" << true;
    QTest::newRow("inside uapi entry 0") << "/uapi/0/ae/enable" << true;
    QTest::newRow("uapi entry 01") << "/uapi/01/ae" << false;
    QTest::newRow("uapi entry 1") << "/uapi/1/ae" << false;
    QTest::newRow("sensor calibration") << "/sensor_calib/resolution/width" << true;
    QTest::newRow("a longer name") << "/sensor_calibX/width" << false;
    QTest::newRow("static config") << "/sys_static_cfg" << true;
    QTest::newRow("module calibration") << "/module_calib/lens" << true;
    QTest::newRow("scene member") << "/ae_calib/enable" << false;
}

void TestUIGenerator::systemPaths()
{
    QFETCH(QString, path);
    // QTEST compares the result with the "system" column of the current row.
    QTEST(UIGenerator::isSystemPath(path), "system");
}

void TestUIGenerator::blockingCreationAndQueuedOrder()
{
    QWidget window;
    UIGenerator generator(&window);
    QWidget *header = twoComboHeader(&window);
    // Atomics, because the worker writes these pointers while the test thread reads them.
    std::atomic<DataCell *> first{nullptr};
    std::atomic<DataCell *> second{nullptr};
    // SignalCreateDataCell returns a pointer across threads, which Qt can deliver only through a
    // blocking queued connection; the append signals return nothing, are queued and return at
    // once.
    QFuture<void> task = QtConcurrent::run([&] {
        first = emit generator.SignalCreateDataCell(&generator, "/ae", "AE");
        for (int i = 0; i < 10; ++i)
            emit generator.SignalTwoComboCellAppendComboText(header, QString::number(i), 1);
        second = emit generator.SignalCreateDataCell(&generator, "/ae2", "AE2");
    });
    // QTRY_VERIFY keeps the test thread's event loop running while it waits, which is what lets
    // the queued and blocking calls from the worker run; a plain wait on the future would hang at
    // the first blocking creation.
    QTRY_VERIFY(task.isFinished());
    QVERIFY(first.load());
    QCOMPARE(first.load()->widgetTag, QStringLiteral("/ae"));
    QCOMPARE(second.load()->dataCellName, QStringLiteral("AE2"));
    // The second blocking creation returned only after the ten queued rows ran, in order.
    QCOMPARE(items(header->findChild<QComboBox *>("comboBox_1")),
             (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    delete first.load();
    delete second.load();
}

void TestUIGenerator::twoSelectorHeaders()
{
    QWidget window;
    UIGenerator generator(&window);
    QWidget *cell = twoComboHeader(&window);
    auto *combo1 = cell->findChild<QComboBox *>("comboBox_1");
    auto *combo2 = cell->findChild<QComboBox *>("comboBox_2");
    // A, B, A leaves A, B in selector 1: a text already present is not appended again. Each item
    // carries its text as tooltip data, and the combo's own tooltip follows its current text.
    for (const char *text : {"A", "B", "A"})
        emit generator.SignalTwoComboCellAppendComboText(cell, text, 1);
    QCOMPARE(items(combo1), (QStringList{"A", "B"}));
    QCOMPARE(combo1->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("B"));
    QCOMPARE(combo1->toolTip(), combo1->currentText());
    // Index 2 feeds the second combo; index 3 names no selector, so C lands in neither and the
    // first combo keeps its two items.
    emit generator.SignalTwoComboCellAppendComboText(cell, "x", 2);
    emit generator.SignalTwoComboCellAppendComboText(cell, "C", 3);
    QCOMPARE(items(combo1), (QStringList{"A", "B"}));
    QCOMPARE(items(combo2), QStringList{"x"});
    QCOMPARE(combo2->toolTip(), QStringLiteral("x"));

    // Clearing empties only the second selector; the first keeps A and B.
    emit generator.SignalTwoComboCellClearComboText(cell);
    QCOMPARE(combo2->count(), 0);
    QCOMPARE(combo1->count(), 2);

    // Label indexes 1 and 2 set the first and the second line edit, the first also taking the text
    // as its tooltip; index 0 must overwrite neither.
    emit generator.SignalTwoComboCellSetLabelText(cell, "ISO", 1);
    emit generator.SignalTwoComboCellSetLabelText(cell, "Mode", 2);
    emit generator.SignalTwoComboCellSetLabelText(cell, "none", 0);
    QCOMPARE(cell->findChild<QLineEdit *>("index1Text")->text(), QStringLiteral("ISO"));
    QCOMPARE(cell->findChild<QLineEdit *>("index1Text")->toolTip(), QStringLiteral("ISO"));
    QCOMPARE(cell->findChild<QLineEdit *>("index2Text")->text(), QStringLiteral("Mode"));
}

void TestUIGenerator::unconnectedSignalDoesNothing()
{
    QWidget window;
    UIGenerator generator(&window);
    // There is no check: the case passes if this emit, with index -1 and a null last argument,
    // returns without crashing.
    emit generator.SignalAppendDataPushButtonForTwoCombo(&window, -1, "/x", "L", "B", nullptr);
}

void TestUIGenerator::showHide()
{
    QWidget window;
    UIGenerator generator(&window);
    auto *cell = new QWidget(&window);
    auto *box = new QGroupBox(cell);
    box->setObjectName("groupBox");
    window.show();
    // The signal acts on the cell's child named groupBox, not on the cell: false hides that child
    // and true shows it again.
    emit generator.SignalShowHideDataCell(cell, false);
    QVERIFY(box->isHidden());
    emit generator.SignalShowHideDataCell(cell, true);
    QVERIFY(!box->isHidden());
}

// Counts the mouse presses that get past the filters installed after it.
class PressCounter : public QObject
{
public:
    int presses = 0;
    // Returns false so the press goes on to the widget. Qt calls filters installed later first, so
    // a press is counted only if the generator's filter, installed after this one, let it through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

void TestUIGenerator::mouseGateIsPerWidget()
{
    QWidget window;
    UIGenerator generator(&window);
    // a and b share the name horizontalSlider, so separate counts for them show the gate is kept
    // per widget object and not per name; other, named plainSlider, is not gated.
    auto *a = new QDoubleSlider(&window);
    a->setObjectName("horizontalSlider");
    auto *b = new QDoubleSlider(&window);
    b->setObjectName("horizontalSlider");
    auto *other = new QDoubleSlider(&window);
    other->setObjectName("plainSlider");
    PressCounter countA, countB, countOther;
    a->installEventFilter(&countA);
    b->installEventFilter(&countB);
    other->installEventFilter(&countOther);
    for (QWidget *w : {static_cast<QWidget *>(a), static_cast<QWidget *>(b), static_cast<QWidget *>(other)})
        w->installEventFilter(&generator); // runs before the counters
    window.show();

    auto click = [](QWidget *w) {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    };
    // a's first press passes and shuts a's gate, so the second, right after it, is dropped; b's
    // press still passes, and other gets both of its presses.
    click(a);
    click(a); // within the gate: swallowed
    click(b); // another widget has its own gate
    click(other);
    click(other);
    QCOMPARE(countA.presses, 1);
    QCOMPARE(countB.presses, 1);
    QCOMPARE(countOther.presses, 2);
    // Clicking a again until a press gets through, within three seconds, shows that the gate
    // reopens after a while rather than staying shut.
    QTRY_VERIFY_WITH_TIMEOUT((click(a), countA.presses == 2), 3000);
}

void TestUIGenerator::keystrokesAlwaysPass()
{
    QWidget window;
    UIGenerator generator(&window);
    auto *spin = new QDoubleSpinBox(&window);
    spin->setObjectName("doubleSpinBox");
    spin->setRange(0, 1000);
    spin->setDecimals(0);
    spin->installEventFilter(&generator);
    window.show();
    spin->setFocus();
    spin->findChild<QLineEdit *>()->selectAll();
    // The text is selected first so that typing replaces it. All three keystrokes must reach the
    // spin box: if the gate held keys back as it holds presses, the value would not come out as
    // 255.
    QTest::keyClicks(spin, "255");
    QCOMPARE(spin->value(), 255.0);
}

void TestUIGenerator::commitsAreThrottledNotLost()
{
    QWidget window;
    UIGenerator generator(&window);
    QObject widget;
    QList<int> committed;
    // Five commits in a row for one widget: the first runs at once, the middle three are dropped
    // and only the last waits for the gate, so the list reads {1} now and {1, 5} later.
    for (int v = 1; v <= 5; ++v)
        generator.throttleCommit(&widget, [&committed, v] { committed << v; });
    QCOMPARE(committed, QList<int>{1});
    QTRY_COMPARE_WITH_TIMEOUT(committed, (QList<int>{1, 5}), 3000);

    QObject other;
    // A different object has its own gate, so its commit runs at once while the first widget's
    // gate may still be shut.
    generator.throttleCommit(&other, [&committed] { committed << 100; });
    QCOMPARE(committed.last(), 100); // another widget is not held back
}

// A retired cell is a child of the generator: its widgets die after the generator's own
// members, and their commit gates must not be looked up then.
void TestUIGenerator::gatedWidgetOfTheGeneratorGoesWithIt()
{
    QWidget window;
    auto *generator = new UIGenerator(&window);
    auto *retired = new QWidget(generator);
    auto *spin = new QDoubleSpinBox(retired);
    int committed = 0;
    // The first commit runs at once and shuts the spin box's gate.
    generator->throttleCommit(spin, [&committed] { ++committed; });
    generator->throttleCommit(spin, [&committed] { ++committed; }); // waits behind the gate
    QCOMPARE(committed, 1);
    // Deleting the generator deletes retired and its spin box with it, as the generator's QObject
    // children; no event loop runs here, so the check right after shows the deletion itself did
    // not run the waiting commit.
    delete generator;
    QCOMPARE(committed, 1); // a commit still waiting when the generator goes is dropped
}

// With widgets in use, QTEST_MAIN creates a QApplication, which these widget cases need.
QTEST_MAIN(TestUIGenerator)
#include "tst_uigenerator.moc"
