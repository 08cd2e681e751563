// The table editors of array parameters and the array-table editor: value checks and
// table reshaping as plain functions, then the windows on a loaded model with a board
// link that records what it is sent.
#include "CJsonHelpers.h"
#include "DataCell.h"
#include "EditorLauncher.h"
#include "FixtureHost.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "JsonPointer.h"
#include "ScriptedDialogs.h"
#include "TableEditors.h"
#include "TableValues.h"
#include "ToolServerPacket.h"
#include "TuningHost.h"
#include "UIGenerator.h"

#include "cJSON.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <vector>

using TableValues::Kind;
using Doubles = std::vector<double>;
using UInts = std::vector<unsigned int>;
using Ints = std::vector<int>;

Q_DECLARE_METATYPE(TableValues::Kind)
Q_DECLARE_METATYPE(TableValues::CellCheck::Status)

namespace {

const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");

// Builds a path under the fixtures directory given at build time: fixture("ui_tables.json") gives
// that directory followed by "/editors/ui_tables.json".
QString fixture(const QString &name)
{
    return QStringLiteral(TONVIX_FIXTURES "/editors/") + name;
}

// The main window as the table editors see it, with "Auto Write" on.
class Host : public FixtureHost
{
    Q_OBJECT

public:
    // Both documents default to the editor fixtures, and tests that need the shipped documents
    // pass their own paths. Every test builds its own Host, so model, generator and recorded
    // payloads start fresh each time.
    explicit Host(const QString &ui = fixture("ui_tables.json"), const QString &iq = fixture("iq_tables.json"))
        : FixtureHost(ui, iq, kScene)
    {
        // With "Auto Write" on, each accepted cell edit is expected to reach the link as exactly
        // one payload. addRowSendsNothingAndLevelsBaseline switches it off for a single edit to
        // show the other path.
        autoWrite = true;
        // This is done in the constructor so every test, including those that click buttons made
        // by the generator, runs with the launcher attached.
        EditorLauncher::attach(generator);
    }

    // The kind strings used below are "table", "tableOneCombo", "tableTwoCombo", "arrayTable",
    // "arrayTableOneCombo" and "arrayTableTwoCombo". The group argument is passed only for the
    // array-table kinds.
    void open(const QString &kind, const QString &tag, IQGroup *group = nullptr)
    {
        TableEditors::open(generator, kind, tag, group);
    }
    // Returns the open editor for a tag, or null. Tests rely on null to show that a window was
    // closed or was never opened.
    QWidget *window(const QString &tag) const { return TableEditors::window(generator, tag); }
};

// Tries the table editor's widget name first and then the array-table editor's, so one helper
// serves both windows. A null window gives a null table.
QTableWidget *tableOf(QWidget *window)
{
    if (!window)
        return nullptr;
    if (auto *t = window->findChild<QTableWidget *>(QStringLiteral("dataTableWidget")))
        return t;
    return window->findChild<QTableWidget *>(QStringLiteral("arrayTableTableWidget"));
}

// Looks up the button by object name. Callers click the result directly, so a wrong name ends the
// test with a null dereference rather than a failed check.
QPushButton *button(QWidget *window, const char *name)
{
    return window->findChild<QPushButton *>(QLatin1String(name));
}

// Returns an empty string for a cell without an item. A cell the editor left empty and a cell
// holding empty text therefore compare the same.
QString cellText(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// Types text into a cell as the user's edit does: the table reports the changed cell.
void type(QTableWidget *table, int row, int column, const QString &text)
{
    // Reusing the item keeps the cell's existing flags and formatting. A new item is made only
    // where the editor left the cell without one.
    if (QTableWidgetItem *item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

Doubles numbers(const QString &text)
{
    Doubles out;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(word.toDouble());
    return out;
}

// The operations of one patch: "op path value" each.
QStringList patchOps(const QByteArray &payload)
{
    // A payload that is not a JSON array gives an empty list, so a comparison against one
    // operation fails instead of passing silently.
    QStringList out;
    for (const QJsonValue &op : QJsonDocument::fromJson(payload).array()) {
        // For example, {"op":"replace","path":"/tbl/gains/1","value":255} becomes "replace
        // /tbl/gains/1 255". QString::number prints whole doubles without decimals, and a missing
        // "value" prints as 0.
        const QJsonObject o = op.toObject();
        out << o.value("op").toString() + QLatin1Char(' ') + o.value("path").toString() + QLatin1Char(' ') +
                   QString::number(o.value("value").toDouble());
    }
    return out;
}

// Matches the same two object names that cleanup deletes. Tests use the count to prove that
// reopening a tag did not create a second window.
int openEditorWindows()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("DataTableEdit") || w->objectName() == QLatin1String("ArrayTableUI"))
            ++n;
    return n;
}

} // namespace

// QTest runs these slots in declaration order. Each *_data slot supplies the rows for the slot of
// the same name, and cleanup runs after every test function.
class TestTableEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // ---- computing ----
    void checkCell_data();
    void checkCell();
    void shownTexts();
    void gridChanges_data();
    void gridChanges();
    void sizeButtons_data();
    void sizeButtons();
    void arrayColumns();
    void membersTakeTypeLimitsWithoutRange_data();
    void membersTakeTypeLimitsWithoutRange();

    // ---- table editor ----
    void rowButtonOpensOneWindowPerTag();
    void reopeningAfterCloseReadsTheElement();
    void outOfRangeIsClampedStoredAndSentOnce();
    void clampsPerType_data();
    void clampsPerType();
    void malformedTextChangesNothing_data();
    void malformedTextChangesNothing();
    void addRowSendsNothingAndLevelsBaseline();
    void columnAndRowChanges();
    void removalNeedsSelectionAndKeepsOneRow();
    void systemPathLevelsDocumentBaseline();
    void twoEditorsEditTheirOwnElement();
    void textTableKeepsShapeAfterSizeChange();
    void shortElementShowsEmptyCellsAndGrowsOnEdit();
    void sizeButtonsFollowDynamicValue_data();
    void sizeButtonsFollowDynamicValue();
    void oneSelectorEditsItsEntity();
    void twoSelectorEditsItsEntity();

    // ---- array-table editor ----
    void arrayTableOpensMembersSideBySide();
    void arrayTableAddColumnInEveryMember();
    void arrayTableEdits_data();
    void arrayTableEdits();
    void arrayTableRemoveColumn();
    void arrayTableShorterMember();
    void arrayTableWithoutDynamicHidesColumnControls();
    void arrayTableNeedsLoadedIq();
    void arrayTableOnShippedDocuments();
    void generatorTakesItsWindows();

    void cleanup();
};

void TestTableEditors::initTestCase()
{
    // The model dumps its patches into the working directory.
    QDir::setCurrent(QDir::tempPath());
}

void TestTableEditors::cleanup()
{
    // The editor windows are top-level with no parent (see rowButtonOpensOneWindowPerTag).
    // Deleting them here means no window outlives its test, and openEditorWindows starts each test
    // at zero.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("DataTableEdit") || w->objectName() == QLatin1String("ArrayTableUI"))
            delete w;
}

// ---- computing ------------------------------------------------------------------------

void TestTableEditors::checkCell_data()
{
    // Each row gives a kind, the typed text and the range, then the expected status, numeric value
    // and shown text. The last two are compared only where checkCell below uses them.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<TableValues::CellCheck::Status>("status");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");

    using S = TableValues::CellCheck;
    // 17 lies inside [0, 255], so it is accepted with value 17. Accepted rows leave the shown text
    // unchecked.
    QTest::newRow("u8 in range") << Kind::Unsigned << "17" << 0.0 << 255.0 << S::Accepted << 17.0 << "";
    // 300 exceeds 255, so the result is Clamped with value 255, and the text the cell should show
    // becomes "255".
    QTest::newRow("u8 above") << Kind::Unsigned << "300" << 0.0 << 255.0 << S::Clamped << 255.0 << "255";
    // A minus sign in an unsigned cell is Malformed, not clamped up to the minimum.
    QTest::newRow("unsigned negative") << Kind::Unsigned << "-1" << 0.0 << 255.0 << S::Malformed << 0.0 << "";
    QTest::newRow("letters") << Kind::Unsigned << "abc" << 0.0 << 255.0 << S::Malformed << 0.0 << "";
    QTest::newRow("u32 top, no range") << Kind::Unsigned << "4294967295" << 0.0 << 4294967295.0 << S::Accepted
                                       << 4294967295.0 << "";
    // One past the 32-bit maximum is Malformed, even though the range alone would clamp it to
    // 4294967295.
    QTest::newRow("u32 past 32 bits") << Kind::Unsigned << "4294967296" << 0.0 << 4294967295.0 << S::Malformed
                                      << 0.0 << "";
    QTest::newRow("s16 below") << Kind::Signed << "-150" << -100.0 << 100.0 << S::Clamped << -100.0 << "-100";
    // Integer kinds reject decimal text even when the number is whole.
    QTest::newRow("integer with decimals") << Kind::Signed << "8.00" << -100.0 << 100.0 << S::Malformed << 0.0 << "";
    QTest::newRow("s32 bottom, no range") << Kind::Signed << "-2147483648" << -2147483648.0 << 2147483647.0
                                          << S::Accepted << -2147483648.0 << "";
    // A real value above the range is clamped, and its text is printed in general format: 2.5.
    QTest::newRow("real above") << Kind::Real << "3" << 0.0 << 2.5 << S::Clamped << 2.5 << "2.5";
    QTest::newRow("real exponent") << Kind::Real << "1e-3" << 0.0 << 2.5 << S::Accepted << 0.001 << "";
    QTest::newRow("real bound itself") << Kind::Real << "2.5" << 0.0 << 2.5 << S::Accepted << 2.5 << "";
    QTest::newRow("not a number") << Kind::Real << "nan" << 0.0 << 2.5 << S::Malformed << 0.0 << "";
    // Infinity is Malformed even inside a range of plus or minus 1e300, so only finite reals reach
    // the range check.
    QTest::newRow("infinite") << Kind::Real << "inf" << -1e300 << 1e300 << S::Malformed << 0.0 << "";
    // A comma as the decimal mark is Malformed, not read as 1.5.
    QTest::newRow("decimal comma") << Kind::Real << "1,5" << 0.0 << 2.5 << S::Malformed << 0.0 << "";
    // Text cells accept any text, including empty text, and the range plays no part.
    QTest::newRow("text, empty") << Kind::Text << "" << 0.0 << 0.0 << S::Accepted << 0.0 << "";
}

void TestTableEditors::checkCell()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(TableValues::CellCheck::Status, status);
    QFETCH(double, value);
    QFETCH(QString, shown);

    const TableValues::CellCheck check = TableValues::checkCell(kind, text, min, max);
    QCOMPARE(check.status, status);
    // Only parsed numeric results carry a value worth comparing, so Malformed rows and Text rows
    // skip this check.
    if (status != TableValues::CellCheck::Malformed && kind != Kind::Text)
        QCOMPARE(check.value, value);
    // Only a clamp rewrites the cell, so the replacement text is checked on Clamped rows alone.
    if (status == TableValues::CellCheck::Clamped)
        QCOMPARE(check.text, shown);
}

void TestTableEditors::shownTexts()
{
    // fixedText takes a value and a count of decimals: 7 with 2 gives "7.00", and 1.23456 with 3
    // rounds to "1.235". A negative count falls back to six decimals.
    QCOMPARE(TableValues::fixedText(7, 2), QStringLiteral("7.00"));
    QCOMPARE(TableValues::fixedText(0.5, -1), QStringLiteral("0.500000"));
    QCOMPARE(TableValues::fixedText(1.23456, 3), QStringLiteral("1.235"));
    // Integer kinds print the clamped value in full, down to the 32-bit limits. Reals use six
    // significant digits, so 1234567 becomes "1.23457e+06".
    QCOMPARE(TableValues::clampedText(Kind::Unsigned, 4294967295.0), QStringLiteral("4294967295"));
    QCOMPARE(TableValues::clampedText(Kind::Signed, -2147483648.0), QStringLiteral("-2147483648"));
    QCOMPARE(TableValues::clampedText(Kind::Real, 1234567.0), QStringLiteral("1.23457e+06"));
    // Both bounds are printed with six decimals. The same text appears in the warnings the windows
    // raise and in a table window's title.
    QCOMPARE(TableValues::rangeMessage(0, 255), QStringLiteral("Value out of range [0.000000 - 255.000000]"));
    QCOMPARE(TableValues::rangeTitle("Gains", -1.5, 2), QStringLiteral("Gains [-1.500000 - 2.000000]"));
}

void TestTableEditors::gridChanges_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // Values are stored row-major. The 2x2 table "1 2 3 4" has rows [1 2] and [3 4]. Appending a
    // column adds a 0 to each row: "1 2 0 3 4 0".
    QTest::newRow("column added to 2x2") << "appendColumn" << 2 << 2 << -1 << "1 2 3 4" << "1 2 0 3 4 0";
    // Removing column 0 of the 2x3 table [1 2 3][4 5 6] drops 1 and 4, which leaves "2 3 5 6".
    QTest::newRow("column 0 removed from 2x3") << "removeColumn" << 2 << 3 << 0 << "1 2 3 4 5 6" << "2 3 5 6";
    QTest::newRow("last column removed from 2x3") << "removeColumn" << 2 << 3 << 2 << "1 2 3 4 5 6" << "1 2 4 5";
    // In the 3x2 table [1 2][3 4][5 6], row 1 is "3 4", so "1 2 5 6" remains.
    QTest::newRow("row 1 removed from 3x2") << "removeRow" << 3 << 2 << 1 << "1 2 3 4 5 6" << "1 2 5 6";
    QTest::newRow("row added to 2x3") << "appendRow" << 2 << 3 << -1 << "1 2 3 4 5 6" << "1 2 3 4 5 6 0 0 0";
    // A list shorter than rows x cols is first filled with zeros to 2x2, "1 2 0 0", and then
    // widened to 2x3 with zeros.
    QTest::newRow("column added to a short list") << "appendColumn" << 2 << 2 << -1 << "1 2" << "1 2 0 0 0 0";
    // "1" is filled to "1 0 0 0" as a 2x2 table. Removing row 0 leaves "0 0".
    QTest::newRow("row removed from a short list") << "removeRow" << 2 << 2 << 0 << "1" << "0 0";
    // Values beyond rows x cols are not part of the table. In the 1x2 table "1 2", the 9 moves
    // behind the new row: "1 2 0 0 9".
    QTest::newRow("surplus stays behind the table") << "appendRow" << 1 << 2 << -1 << "1 2 9" << "1 2 0 0 9";
    // An index outside the table, either past the last column or -1, leaves the values unchanged.
    QTest::newRow("column outside the table") << "removeColumn" << 2 << 2 << 2 << "1 2 3 4" << "1 2 3 4";
    QTest::newRow("row outside the table") << "removeRow" << 2 << 2 << -1 << "1 2 3 4" << "1 2 3 4";
}

void TestTableEditors::gridChanges()
{
    QFETCH(QString, operation);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, index);
    QFETCH(QString, before);
    QFETCH(QString, after);

    Doubles values = numbers(before);
    // Any operation name other than the first three falls through to removeRow. The append rows
    // pass -1 as the index, which the appends never read.
    if (operation == QLatin1String("appendColumn"))
        TableValues::appendColumn(values, rows, cols, 0.0);
    else if (operation == QLatin1String("removeColumn"))
        TableValues::removeColumn(values, rows, cols, index, 0.0);
    else if (operation == QLatin1String("appendRow"))
        TableValues::appendRow(values, rows, cols, 0.0);
    else
        TableValues::removeRow(values, rows, cols, index, 0.0);
    QCOMPARE(values, numbers(after));
}

void TestTableEditors::sizeButtons_data()
{
    QTest::addColumn<int>("dynamicValue");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("columns");

    // Dynamic value 0 shows no size buttons, 1 shows the column buttons, 2 shows the row buttons,
    // and any other value shows both. The row with 3 stands for that last case.
    QTest::newRow("fixed") << 0 << false << false;
    QTest::newRow("columns follow the data") << 1 << false << true;
    QTest::newRow("rows follow the data") << 2 << true << false;
    QTest::newRow("other") << 3 << true << true;
}

void TestTableEditors::sizeButtons()
{
    QFETCH(int, dynamicValue);
    QFETCH(bool, rows);
    QFETCH(bool, columns);

    const TableValues::SizeButtons shown = TableValues::sizeButtons(dynamicValue);
    QCOMPARE(shown.rows, rows);
    QCOMPARE(shown.columns, columns);
}

void TestTableEditors::arrayColumns()
{
    std::vector<TableValues::ArrayMember> members(2);
    members[0].values = numbers("1 2 3 4 5");
    members[1].values = numbers("7 8 9");
    // The column count is the length of the longest member, here 5 against 3.
    QCOMPARE(TableValues::columnCount(members), 5);

    // A column past the shorter member's end leaves that member alone.
    QCOMPARE(TableValues::removeArrayColumn(members, 4), std::vector<int>{0});
    QCOMPARE(members[0].values, numbers("1 2 3 4"));
    QCOMPARE(members[1].values, numbers("7 8 9"));
    // Column 1 lies in both members, so 2 is removed from "1 2 3 4" and 8 from "7 8 9".
    QCOMPARE(TableValues::removeArrayColumn(members, 1), (std::vector<int>{0, 1}));
    QCOMPARE(members[0].values, numbers("1 3 4"));
    QCOMPARE(members[1].values, numbers("7 9"));

    // Each member gains a 0 at its own end, without being filled to the common width. Member 1
    // grows from 2 to 3 values, not to 4.
    TableValues::appendArrayColumn(members);
    QCOMPARE(members[0].values, numbers("1 3 4 0"));
    QCOMPARE(members[1].values, numbers("7 9 0"));

    members[1].values = numbers("7");
    // Member 1 now holds only the value at column 0, so removing column 0 would leave it empty.
    // Column 1 lies past its end, so removing that column empties no member.
    QVERIFY(TableValues::removalEmptiesMember(members, 0));
    QVERIFY(!TableValues::removalEmptiesMember(members, 1));

    int rows = 0, cols = 0;
    // In these cases, the new value count goes along the dimension that is not 1. A 1x5 member
    // given 6 values becomes 1x6, and a 5x1 member given 4 values becomes 4x1.
    TableValues::memberShape(1, 5, 6, &rows, &cols);
    QCOMPARE(QPoint(rows, cols), QPoint(1, 6));
    TableValues::memberShape(5, 1, 4, &rows, &cols);
    QCOMPARE(QPoint(rows, cols), QPoint(4, 1));
}

void TestTableEditors::membersTakeTypeLimitsWithoutRange_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("word");

    // A member with no range in the document takes the limits of its type: 0 to 4294967295 for
    // u32, 0 to 255 for u8, and -128 to 127 for s8.
    QTest::newRow("u32 without range") << "/tbl/counts" << 0.0 << 4294967295.0 << "uint";
    QTest::newRow("u8 without range") << "/tbl/levels" << 0.0 << 255.0 << "uint";
    QTest::newRow("s8 without range") << "/dm/mixed/narrow" << -128.0 << 127.0 << "int";
    // A declared range takes the place of the type limits, as with -50 to 50 here.
    QTest::newRow("s32 with range") << "/dm/curve/shift" << -50.0 << 50.0 << "int";
    QTest::newRow("f32 with range") << "/dm/curve/ratio" << 0.0 << 1.0 << "double";
}

void TestTableEditors::membersTakeTypeLimitsWithoutRange()
{
    QFETCH(QString, path);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, word);

    Host host;
    QVERIFY(host.loaded);
    TableValues::ArrayMember member;
    QVERIFY(TableValues::memberOf(host.element(path), &member));
    QCOMPARE(member.min, min);
    QCOMPARE(member.max, max);
    QCOMPARE(TableValues::kindWord(member.kind), word);
    // memberOf refuses "/tbl/names", which the text-table test shows is a list of strings. A text
    // element therefore cannot become an array-table member.
    QVERIFY(!TableValues::memberOf(host.element("/tbl/names"), &member));
}

// ---- table editor ---------------------------------------------------------------------

void TestTableEditors::rowButtonOpensOneWindowPerTag()
{
    // Created before the Host, so it exists for the whole test and records every dialog checked
    // through messageTexts and shown.
    ScriptedDialogs dialogs;
    Host host;
    QVERIFY(host.loaded);
    auto *cell = new DataCell(host.generator, "/tbl", "Tables", -1, 0);
    // The window checks below expect the 2 by 3 shape and the 0 to 255 range that this call is
    // given. The button text "show data" is how the loop below finds the button.
    host.generator->AppendDataTableEditU32(cell, -1, "/tbl/gains", "Gains", "show data", 0, 2, 3, {}, 0, 255, 0);
    QPushButton *show = nullptr;
    for (QPushButton *b : cell->groupBox->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("show data"))
            show = b;
    QVERIFY(show);

    show->click();
    QWidget *first = host.window("/tbl/gains");
    QVERIFY(first);
    QCOMPARE(first->objectName(), QStringLiteral("DataTableEdit"));
    QVERIFY(first->isVisible());
    // A window without a parent is top-level, which is why cleanup and openEditorWindows search
    // QApplication::topLevelWidgets.
    QVERIFY(!first->parentWidget());
    QCOMPARE(first->windowTitle(), QStringLiteral("Gains [0.000000 - 255.000000]"));
    QCOMPARE(first->findChild<QLabel *>("wigetTagLabel")->text(), QStringLiteral("/tbl/gains"));
    QTableWidget *table = tableOf(first);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 3);
    // Cell (1, 2) is index 1 x 3 + 2 = 5 of the stored [1,2,3,4,5,6], so it shows 6.
    QCOMPARE(cellText(table, 1, 2), QStringLiteral("6"));
    QCOMPARE(int(table->item(1, 2)->textAlignment()), int(Qt::AlignCenter));

    // Open: a second click only brings the window forward; its values are not read again.
    host.element("/tbl/gains")->setUIntArray({9, 9, 9, 9, 9, 9});
    first->hide();
    show->click();
    QCOMPARE(host.window("/tbl/gains"), first);
    QVERIFY(first->isVisible());
    QCOMPARE(cellText(table, 1, 2), QStringLiteral("6"));
    QCOMPARE(openEditorWindows(), 1);
    // Deleting the cell leaves the parentless editor window alive, so cleanup removes it.
    delete cell;
}

void TestTableEditors::reopeningAfterCloseReadsTheElement()
{
    ScriptedDialogs dialogs;
    Host host;
    host.open("table", "/tbl/gains");
    // A QPointer turns null when its widget is deleted. That lets the test see the window released
    // after close without keeping a dangling pointer.
    QPointer<QWidget> first = host.window("/tbl/gains");
    QVERIFY(first);
    first->close();
    QVERIFY(!host.window("/tbl/gains"));
    QTRY_VERIFY(!first);   // released once closed

    // A fresh window reads the element again. Cell (1, 2) is index 5, which now holds 4.
    host.element("/tbl/gains")->setUIntArray({9, 8, 7, 6, 5, 4});
    host.open("table", "/tbl/gains");
    QWidget *second = host.window("/tbl/gains");
    QVERIFY(second);
    QCOMPARE(cellText(tableOf(second), 0, 0), QStringLiteral("9"));
    QCOMPARE(cellText(tableOf(second), 1, 2), QStringLiteral("4"));
}

void TestTableEditors::outOfRangeIsClampedStoredAndSentOnce()
{
    ScriptedDialogs dialogs;
    Host host;
    host.open("table", "/tbl/gains");
    QTableWidget *table = tableOf(host.window("/tbl/gains"));

    // Cell (0, 1) is index 1. The text 300 is above 255, so one warning is shown, the cell reads
    // 255, and element, model and link all receive 255.
    type(table, 0, 1, "300");
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Value out of range [0.000000 - 255.000000]"});
    QCOMPARE(cellText(table, 0, 1), QStringLiteral("255"));
    QCOMPARE(host.element("/tbl/gains")->uintArray(), (UInts{1, 255, 3, 4, 5, 6}));
    QCOMPARE(host.modelScene("/tbl/gains"), QByteArray("[1,255,3,4,5,6]"));
    QCOMPARE(host.payloads().size(), 1);
    // A single replace operation is sent for the changed index only, not the whole array.
    QCOMPARE(patchOps(host.payloads().at(0)), QStringList{"replace /tbl/gains/1 255"});
    // After the send, the scene recorded on the link side and the model's scene are identical.
    QCOMPARE(host.scene("/tbl/gains"), host.modelScene("/tbl/gains"));
}

void TestTableEditors::clampsPerType_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("stored");

    // "/tbl/offsets" has two columns, so cell (1, 0) is index 2. -300 falls below -100 and is
    // stored as -100.
    QTest::newRow("s16 below its range") << "/tbl/offsets" << 1 << 0 << "-300"
                                         << QStringList{"Warning: Value out of range [-100.000000 - 100.000000]"}
                                         << "-100" << QByteArray("[7,-3,-100,5]");
    // Cell (0, 1) of "/tbl/weights" is index 1. 3 is above 2.5 and is shown and stored as 2.5.
    QTest::newRow("f32 above its range") << "/tbl/weights" << 0 << 1 << "3"
                                         << QStringList{"Warning: Value out of range [0.000000 - 2.500000]"} << "2.5"
                                         << QByteArray("[0.5,2.5,1.5,2]");
    // "/tbl/levels" declares no range, so the u8 limits 0 to 255 apply, and 300 is clamped with a
    // warning.
    QTest::newRow("u8 without range: type limit") << "/tbl/levels" << 0 << 0 << "300"
                                                  << QStringList{"Warning: Value out of range [0.000000 - 255.000000]"}
                                                  << "255" << QByteArray("[255,8,9]");
    // The u32 maximum typed into a cell without a range is accepted silently and stored as is.
    QTest::newRow("u32 without range: no clamp") << "/tbl/counts" << 0 << 2 << "4294967295" << QStringList()
                                                 << "4294967295" << QByteArray("[100,200,4294967295]");
    // The offsets cells show two decimals, yet a bare integer is what they accept. "8" stays as
    // typed and is stored as 8, while "8.00" is rejected in the next test.
    QTest::newRow("s16 integer text in a two-decimal cell") << "/tbl/offsets" << 0 << 0 << "8" << QStringList() << "8"
                                                            << QByteArray("[8,-3,0,5]");
}

void TestTableEditors::clampsPerType()
{
    QFETCH(QString, tag);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    QFETCH(QString, shown);
    QFETCH(QByteArray, stored);

    ScriptedDialogs dialogs;
    Host host;
    host.open("table", tag);
    QTableWidget *table = tableOf(host.window(tag));
    QVERIFY(table);

    type(table, row, column, text);
    QCOMPARE(dialogs.messageTexts(), messages);
    QCOMPARE(cellText(table, row, column), shown);
    QCOMPARE(host.modelScene(tag), stored);
    // A clamped edit and a clean edit each produce exactly one payload.
    QCOMPARE(host.payloads().size(), 1);
    QCOMPARE(host.scene(tag), stored);
}

void TestTableEditors::malformedTextChangesNothing_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");

    QTest::newRow("letters in u8") << "/tbl/gains" << "abc";
    QTest::newRow("negative in u32") << "/tbl/counts" << "-1";
    QTest::newRow("decimals in s16") << "/tbl/offsets" << "8.00";
    QTest::newRow("not a number in f32") << "/tbl/weights" << "nan";
    QTest::newRow("empty in f32") << "/tbl/weights" << "";
}

void TestTableEditors::malformedTextChangesNothing()
{
    QFETCH(QString, tag);
    QFETCH(QString, text);

    ScriptedDialogs dialogs;
    Host host;
    // Taken before the window opens, so any later change to the model would show.
    const QByteArray before = host.modelScene(tag);
    host.open("table", tag);
    QTableWidget *table = tableOf(host.window(tag));
    if (tag == QLatin1String("/tbl/offsets"))
        QCOMPARE(cellText(table, 0, 0), QStringLiteral("7.00"));   // two decimals shown

    type(table, 0, 0, text);
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Value format error"});
    // Rejected text stays in the cell as typed. The model does not change and nothing is sent.
    QCOMPARE(cellText(table, 0, 0), text);
    QCOMPARE(host.modelScene(tag), before);
    QVERIFY(host.payloads().isEmpty());
}

void TestTableEditors::addRowSendsNothingAndLevelsBaseline()
{
    ScriptedDialogs dialogs;
    Host host;
    host.open("table", "/tbl/gains");
    QWidget *window = host.window("/tbl/gains");
    QTableWidget *table = tableOf(window);
    // An edit left unsent (no "Auto Write") is taken into the baseline with the new row.
    host.autoWrite = false;
    type(table, 0, 0, "42");
    host.autoWrite = true;

    button(window, "addRowBtn")->click();
    QVERIFY(host.payloads().isEmpty());
    // The table grows from 2x3 to 3x3. The new row's cells show nothing even though the element
    // holds zeros behind them.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(cellText(table, 2, 0), QString());
    IQElement *e = host.element("/tbl/gains");
    QCOMPARE(QPoint(e->attr.size(0), e->attr.size(1)), QPoint(3, 3));
    QCOMPARE(e->uintArray(), (UInts{42, 2, 3, 4, 5, 6, 0, 0, 0}));
    QCOMPARE(host.modelScene("/tbl/gains"), QByteArray("[42,2,3,4,5,6,0,0,0]"));
    // Adding a row sends nothing. Instead, the link-side scene is set equal to the model's, so it
    // includes the unsent 42 as well.
    QCOMPARE(host.scene("/tbl/gains"), host.modelScene("/tbl/gains"));

    // The new row takes edits like any other.
    type(table, 2, 1, "7");
    QCOMPARE(e->uintArray(), (UInts{42, 2, 3, 4, 5, 6, 0, 7, 0}));
    QCOMPARE(host.payloads().size(), 1);
    QCOMPARE(patchOps(host.payloads().at(0)), QStringList{"replace /tbl/gains/7 7"});
    QVERIFY(dialogs.shown.isEmpty());
}

void TestTableEditors::columnAndRowChanges()
{
    ScriptedDialogs dialogs;
    Host host;
    host.open("table", "/tbl/gains");
    QWidget *window = host.window("/tbl/gains");
    QTableWidget *table = tableOf(window);
    IQElement *e = host.element("/tbl/gains");

    button(window, "addColumnBtn")->click();
    // Widening 2x3 to 2x4 puts a 0 at the end of each row. The old index 3, which held 4, moves to
    // index 4.
    QCOMPARE(e->uintArray(), (UInts{1, 2, 3, 0, 4, 5, 6, 0}));
    QCOMPARE(QPoint(e->attr.size(0), e->attr.size(1)), QPoint(2, 4));
    QCOMPARE(table->columnCount(), 4);
    // The value behind the new column is at row x 4 + 3.
    type(table, 1, 3, "8");
    QCOMPARE(e->uintArray(), (UInts{1, 2, 3, 0, 4, 5, 6, 8}));

    // Removing the current column 0 drops 1 and 4. Afterwards the selection is cleared to column
    // -1.
    table->setCurrentCell(0, 0);
    button(window, "removeColumnBtn")->click();
    QCOMPARE(e->uintArray(), (UInts{2, 3, 0, 5, 6, 8}));
    QCOMPARE(QPoint(e->attr.size(0), e->attr.size(1)), QPoint(2, 3));
    // The 8 moves from column 3 to column 2 along with the remaining values.
    QCOMPARE(cellText(table, 1, 2), QStringLiteral("8"));
    QCOMPARE(table->currentColumn(), -1);

    // Row 0 of [2 3 0][5 6 8] is removed, which leaves [5 6 8] as a single row.
    table->setCurrentCell(0, 1);
    button(window, "removeRowBtn")->click();
    QCOMPARE(e->uintArray(), (UInts{5, 6, 8}));
    QCOMPARE(QPoint(e->attr.size(0), e->attr.size(1)), QPoint(1, 3));
    QCOMPARE(table->rowCount(), 1);
    // Cell (0, 2) is index 2, and 1 replaces the 8.
    type(table, 0, 2, "1");
    QCOMPARE(e->uintArray(), (UInts{5, 6, 1}));

    // None of the size changes produced a warning, and the link-side scene follows the model to
    // [5,6,1].
    QCOMPARE(host.scene("/tbl/gains"), host.modelScene("/tbl/gains"));
    QCOMPARE(host.modelScene("/tbl/gains"), QByteArray("[5,6,1]"));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestTableEditors::removalNeedsSelectionAndKeepsOneRow()
{
    ScriptedDialogs dialogs;
    Host host;
    host.open("table", "/tbl/gains");
    QWidget *window = host.window("/tbl/gains");
    QTableWidget *table = tableOf(window);
    const QByteArray before = host.modelScene("/tbl/gains");

    // With no current cell, both removals warn and change neither the model nor the table.
    table->setCurrentCell(-1, -1);
    button(window, "removeRowBtn")->click();
    button(window, "removeColumnBtn")->click();
    QCOMPARE(dialogs.messageTexts(),
             (QStringList{"Warning: Please select row first", "Warning: Please select column first"}));
    QCOMPARE(host.modelScene("/tbl/gains"), before);
    QCOMPARE(table->rowCount(), 2);

    // The model takes no empty size: the last row stays, with its values and size.
    table->setCurrentCell(0, 0);
    // The first removal takes row 0 (1 2 3). The second would empty the element, so it is refused
    // with a dialog.
    button(window, "removeRowBtn")->click();
    table->setCurrentCell(0, 0);
    button(window, "removeRowBtn")->click();
    IQElement *e = host.element("/tbl/gains");
    QCOMPARE(e->uintArray(), (UInts{4, 5, 6}));
    QCOMPARE(QPoint(e->attr.size(0), e->attr.size(1)), QPoint(1, 3));
    QCOMPARE(table->rowCount(), 1);
    // Three dialogs in all: the two selection warnings and the last-row refusal.
    QCOMPARE(dialogs.shown.size(), 3);
    QCOMPARE(dialogs.shown.last().text, QStringLiteral("The last row can not be removed"));
}

void TestTableEditors::systemPathLevelsDocumentBaseline()
{
    ScriptedDialogs dialogs;
    Host host;
    // For this system path the comparison uses the document rather than the scene. The expected
    // values show a 2x2 table of four values.
    const QString tag = QStringLiteral("/sys_static_cfg/lut");
    host.open("table", tag);
    QWidget *window = host.window(tag);
    QVERIFY(window);

    button(window, "addRowBtn")->click();
    QVERIFY(host.payloads().isEmpty());
    // Adding a row turns the 2x2 table into 3x2 with two zeros, and nothing is sent.
    QCOMPARE(host.modelDocument(tag), QByteArray("[100,200,300,400,0,0]"));
    QCOMPARE(host.document(tag), host.modelDocument(tag));

    // Cell (2, 1) is index 2 x 2 + 1 = 5. 5000 is clamped to 4095, and the patch addresses the
    // document path.
    type(tableOf(window), 2, 1, "5000");
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Value out of range [0.000000 - 4095.000000]"});
    QCOMPARE(host.payloads().size(), 1);
    QCOMPARE(patchOps(host.payloads().at(0)), QStringList{"replace /sys_static_cfg/lut/5 4095"});
    QCOMPARE(host.document(tag), QByteArray("[100,200,300,400,0,4095]"));
}

void TestTableEditors::twoEditorsEditTheirOwnElement()
{
    ScriptedDialogs dialogs;
    Host host;
    host.open("table", "/tbl/gains");
    host.open("table", "/tbl/limits");
    QWidget *gains = host.window("/tbl/gains");
    QWidget *limits = host.window("/tbl/limits");
    QVERIFY(gains && limits && gains != limits);

    // Cell (1, 2) of gains is index 5. The edit does not touch limits.
    type(tableOf(gains), 1, 2, "99");
    QCOMPARE(host.modelScene("/tbl/gains"), QByteArray("[1,2,3,4,5,99]"));
    QCOMPARE(host.modelScene("/tbl/limits"), QByteArray("[10,20,30,40,50,60]"));

    // Adding a column to gains changes only gains' shape, so limits keeps 3 columns and its own
    // edit lands at index 0.
    button(gains, "addColumnBtn")->click();
    type(tableOf(limits), 0, 0, "11");
    QCOMPARE(host.modelScene("/tbl/gains"), QByteArray("[1,2,3,0,4,5,99,0]"));
    QCOMPARE(host.modelScene("/tbl/limits"), QByteArray("[11,20,30,40,50,60]"));
    QCOMPARE(host.element("/tbl/limits")->attr.size(1), 3);
    QCOMPARE(tableOf(limits)->columnCount(), 3);
}

void TestTableEditors::textTableKeepsShapeAfterSizeChange()
{
    ScriptedDialogs dialogs;
    Host host;
    // A fixed table of texts keeps its rows when a value is written.
    host.open("table", "/tbl/codes");
    QWidget *codes = host.window("/tbl/codes");
    // A text table's title carries no range, only the name.
    QCOMPARE(codes->windowTitle(), QStringLiteral("Codes"));
    // Cell (1, 1) of the 2x2 table is index 3. Writing text keeps the 2x2 shape.
    type(tableOf(codes), 1, 1, "zz");
    IQElement *fixed = host.element("/tbl/codes");
    QCOMPARE(fixed->stringList(), (QStringList{"w", "x", "y", "zz"}));
    QCOMPARE(QPoint(fixed->attr.size(0), fixed->attr.size(1)), QPoint(2, 2));

    // A list of texts (loaded as one row) keeps the rows added to it.
    const QString tag = QStringLiteral("/tbl/names");
    host.open("table", tag);
    QWidget *window = host.window(tag);
    QTableWidget *table = tableOf(window);
    IQElement *e = host.element(tag);
    QCOMPARE(table->rowCount(), 1);
    // Empty text is a valid value in a text table.
    type(table, 0, 1, "");
    QCOMPARE(e->stringList(), (QStringList{"a", "", "c", "d"}));

    // The new row brings four empty strings. Cell (1, 1) is index 4 + 1 = 5, which takes "q", and
    // the shape becomes 2x4.
    button(window, "addRowBtn")->click();
    type(table, 1, 1, "q");
    QCOMPARE(e->stringList(), (QStringList{"a", "", "c", "d", "", "q", "", ""}));
    QCOMPARE(QPoint(e->attr.size(0), e->attr.size(1)), QPoint(2, 4));
    QCOMPARE(host.modelScene(tag), QByteArray(R"(["a","","c","d","","q","",""])"));
    QVERIFY(dialogs.shown.isEmpty());

    // Opened again, both tables keep their shape.
    codes->close();
    window->close();
    host.open("table", tag);
    host.open("table", "/tbl/codes");
    table = tableOf(host.window(tag));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(cellText(table, 1, 1), QStringLiteral("q"));
    QCOMPARE(tableOf(host.window("/tbl/codes"))->rowCount(), 2);
    QCOMPARE(cellText(tableOf(host.window("/tbl/codes")), 1, 1), QStringLiteral("zz"));
}

void TestTableEditors::shortElementShowsEmptyCellsAndGrowsOnEdit()
{
    ScriptedDialogs dialogs;
    Host host;
    const QString tag = QStringLiteral("/tbl/sparse");
    IQElement *e = host.element(tag);
    // The element holds only two values, although the table below shows 2 rows.
    QCOMPARE(e->uintArray(), (UInts{11, 12}));
    host.open("table", tag);
    QTableWidget *table = tableOf(host.window(tag));
    QCOMPARE(table->rowCount(), 2);
    // Cells with no value behind them are empty rather than 0.
    QCOMPARE(cellText(table, 1, 0), QString());
    QCOMPARE(cellText(table, 1, 1), QString());

    // Cell (1, 1) is index 3. Writing there fills index 2 with 0, so the element grows to four
    // values.
    type(table, 1, 1, "5");
    QCOMPARE(e->uintArray(), (UInts{11, 12, 0, 5}));
    QCOMPARE(host.modelScene(tag), QByteArray("[11,12,0,5]"));
    QCOMPARE(QPoint(e->attr.size(0), e->attr.size(1)), QPoint(2, 2));
}

void TestTableEditors::sizeButtonsFollowDynamicValue_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("columns");

    // Each fixture tag carries the dynamic value that the sizeButtons row of the same name maps to
    // a set of visible buttons.
    QTest::newRow("fixed") << "/tbl/levels" << false << false;
    QTest::newRow("columns follow the data") << "/tbl/weights" << false << true;
    QTest::newRow("rows follow the data") << "/tbl/grid" << true << false;
    QTest::newRow("other") << "/tbl/gains" << true << true;
}

void TestTableEditors::sizeButtonsFollowDynamicValue()
{
    QFETCH(QString, tag);
    QFETCH(bool, rows);
    QFETCH(bool, columns);

    ScriptedDialogs dialogs;
    Host host;
    host.open("table", tag);
    QWidget *window = host.window(tag);
    QCOMPARE(button(window, "addRowBtn")->isVisible(), rows);
    QCOMPARE(button(window, "removeRowBtn")->isVisible(), rows);
    QCOMPARE(button(window, "addColumnBtn")->isVisible(), columns);
    QCOMPARE(button(window, "removeColumnBtn")->isVisible(), columns);
}

void TestTableEditors::oneSelectorEditsItsEntity()
{
    ScriptedDialogs dialogs;
    Host host;
    // Opening entity 1 first shows that each window binds to its own tag and not to the last one
    // opened.
    host.open("tableOneCombo", "/lsc/tables/1/data");
    host.open("tableOneCombo", "/lsc/tables/0/data");
    QWidget *second = host.window("/lsc/tables/1/data");
    QWidget *first = host.window("/lsc/tables/0/data");
    QVERIFY(first && second && first != second);
    QCOMPARE(cellText(tableOf(second), 0, 0), QStringLiteral("20"));

    // 2000 exceeds the entity's range of 0 to 1023, so index 0 of entity 1 alone becomes 1023.
    type(tableOf(second), 0, 0, "2000");
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Value out of range [0.000000 - 1023.000000]"});
    QCOMPARE(host.modelScene("/lsc/tables/1/data"), QByteArray("[1023,21,22,23]"));
    QCOMPARE(host.modelScene("/lsc/tables/0/data"), QByteArray("[10,11,12,13]"));
    QCOMPARE(host.payloads().size(), 1);
    QCOMPARE(patchOps(host.payloads().at(0)), QStringList{"replace /lsc/tables/1/data/0 1023"});

    // A size change on entity 0 is not sent, so the payload count stays 1. Only that entity's
    // link-side scene is levelled.
    button(first, "addColumnBtn")->click();
    QCOMPARE(host.modelScene("/lsc/tables/0/data"), QByteArray("[10,11,12,13,0]"));
    QCOMPARE(host.scene("/lsc/tables/0/data"), host.modelScene("/lsc/tables/0/data"));
    QCOMPARE(host.modelScene("/lsc/tables/1/data"), QByteArray("[1023,21,22,23]"));
    QCOMPARE(host.payloads().size(), 1);

    // A member without values opens nothing.
    host.open("tableOneCombo", "/lsc/tables/2/data");
    QVERIFY(!host.window("/lsc/tables/2/data"));
    // The refused entity 2 leaves only the two earlier windows.
    QCOMPARE(openEditorWindows(), 2);
}

void TestTableEditors::twoSelectorEditsItsEntity()
{
    ScriptedDialogs dialogs;
    Host host;
    const QString day4 = QStringLiteral("/ccm/modes/0/iso/1/matrix");
    const QString night8 = QStringLiteral("/ccm/modes/1/iso/0/matrix");
    host.open("tableTwoCombo", day4);
    host.open("tableTwoCombo", night8);
    QTableWidget *night = tableOf(host.window(night8));
    QCOMPARE(night->columnCount(), 3);
    // This table shows its values with three decimals, so a stored 3 reads "3.000".
    QCOMPARE(cellText(night, 0, 0), QStringLiteral("3.000"));

    type(night, 0, 2, "-9.5");
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Value out of range [-8.000000 - 8.000000]"});
    // -9.5 is below -8. The clamped text uses general format, "-8", not the cell's three decimals.
    QCOMPARE(cellText(night, 0, 2), QStringLiteral("-8"));
    QCOMPARE(host.modelScene(night8), QByteArray("[3,0,-8]"));
    QCOMPARE(host.modelScene(day4), QByteArray("[2,0,0]"));

    QWidget *dayWindow = host.window(day4);
    // The day window has a single table, so findChild needs no name.
    dayWindow->findChild<QTableWidget *>()->setCurrentCell(0, 0);
    button(dayWindow, "removeColumnBtn")->click();
    // Removing column 0 from [2,0,0] leaves [0,0]. Neither the night matrix nor the payload count
    // changes.
    QCOMPARE(host.modelScene(day4), QByteArray("[0,0]"));
    QCOMPARE(host.scene(day4), host.modelScene(day4));
    QCOMPARE(host.modelScene(night8), QByteArray("[3,0,-8]"));
    QCOMPARE(host.payloads().size(), 1);
}

// ---- array-table editor ---------------------------------------------------------------

void TestTableEditors::arrayTableOpensMembersSideBySide()
{
    ScriptedDialogs dialogs;
    Host host;
    const QString tag = QStringLiteral("/dm/curve");
    auto *cell = new DataCell(host.generator, "/dm", "DM", -1, 0);
    // The group is passed so the button can open the members of "/dm/curve" together.
    host.generator->AppendDataPushButtonForUIArrayTable(cell, -1, tag, "ISO table", "Enter Array Table",
                                                        host.model->getGroup(tag), true);
    QPushButton *enter = nullptr;
    for (QPushButton *b : cell->groupBox->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Enter Array Table"))
            enter = b;
    QVERIFY(enter);
    enter->click();

    QWidget *window = host.window(tag);
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("ArrayTableUI"));
    QCOMPARE(window->windowTitle(), QStringLiteral("ISO table"));
    QCOMPARE(window->findChild<QLabel *>("fullpathLabel")->text(), tag);
    QVERIFY(button(window, "addColumnBtn")->isVisible());
    QTableWidget *table = tableOf(window);
    // Each member becomes a row and the longest member sets the column count. The rows are headed
    // by names, not paths.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("ISO"));
    QCOMPARE(table->verticalHeaderItem(2)->text(), QStringLiteral("Ratio"));
    // Column headers count from 1, so column 4 is headed "5".
    QCOMPARE(table->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("5"));
    QCOMPARE(cellText(table, 0, 4), QStringLiteral("800"));
    QCOMPARE(cellText(table, 1, 0), QStringLiteral("-2"));
    // The ratio member is shown with two decimals, so 0.1 reads "0.10".
    QCOMPARE(cellText(table, 2, 0), QStringLiteral("0.10"));

    // As with the table editor, a second click returns the open window instead of making another.
    enter->click();
    QCOMPARE(host.window(tag), window);
    QCOMPARE(openEditorWindows(), 1);
    delete cell;
}

void TestTableEditors::arrayTableAddColumnInEveryMember()
{
    ScriptedDialogs dialogs;
    Host host;
    const QString tag = QStringLiteral("/dm/curve");
    host.open("arrayTable", tag, host.model->getGroup(tag));
    QWidget *window = host.window(tag);

    // One click adds a column to every member, making each 1x6 with a trailing 0. Nothing is sent,
    // and the link-side scenes are levelled.
    button(window, "addColumnBtn")->click();
    QTableWidget *table = tableOf(window);
    QCOMPARE(table->columnCount(), 6);
    // The new cells stay empty until the window is reopened.
    QCOMPARE(cellText(table, 0, 5), QString());
    QVERIFY(host.payloads().isEmpty());
    for (const char *member : {"/dm/curve/iso", "/dm/curve/shift", "/dm/curve/ratio"}) {
        IQElement *e = host.element(member);
        QCOMPARE(QPoint(e->attr.size(0), e->attr.size(1)), QPoint(1, 6));
        QVERIFY2(host.modelScene(member).endsWith(",0]"), member);
        QCOMPARE(host.scene(member), host.modelScene(member));
    }
    QCOMPARE(host.element("/dm/curve/iso")->uintArray(), (UInts{50, 100, 200, 400, 800, 0}));
    QCOMPARE(host.element("/dm/curve/shift")->intArray(), (Ints{-2, -1, 0, 1, 2, 0}));

    // The new column takes edits; opened again it shows its values.
    type(table, 1, 5, "3");
    QCOMPARE(host.element("/dm/curve/shift")->intArray(), (Ints{-2, -1, 0, 1, 2, 3}));
    window->close();
    // A reopened window formats the new values per member: "0" for the integer members and "0.00"
    // for the ratio.
    host.open("arrayTable", tag, host.model->getGroup(tag));
    table = tableOf(host.window(tag));
    QCOMPARE(table->columnCount(), 6);
    QCOMPARE(cellText(table, 0, 5), QStringLiteral("0"));
    QCOMPARE(cellText(table, 2, 5), QStringLiteral("0.00"));
    QCOMPARE(cellText(table, 1, 5), QStringLiteral("3"));
}

void TestTableEditors::arrayTableEdits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QByteArray>("stored");

    // A range wider than the member's type ends at the type's limit.
    QTest::newRow("uint below its range") << 0 << 1 << "10" << "Value out of range [50.000000 - 65535.000000]"
                                          << "50" << "/dm/curve/iso" << QByteArray("[50,50,200,400,800]");
    // 300000 is past the type limit 65535, which caps the member's wider range, so the value is
    // clamped to 65535.
    QTest::newRow("uint past its type") << 0 << 1 << "300000" << "Value out of range [50.000000 - 65535.000000]"
                                        << "65535" << "/dm/curve/iso" << QByteArray("[50,65535,200,400,800]");
    QTest::newRow("int in range") << 1 << 3 << "-7" << "" << "-7" << "/dm/curve/shift"
                                  << QByteArray("[-2,-1,0,-7,2]");
    // 2.5 is above the ratio's range of 0 to 1 and is stored as 1. The clamped text drops the
    // cell's decimals.
    QTest::newRow("double above its range") << 2 << 0 << "2.5" << "Value out of range [0.000000 - 1.000000]" << "1"
                                            << "/dm/curve/ratio" << QByteArray("[1,0.2,0.3,0.4,0.5]");
    // Malformed text stays in the cell and leaves the member untouched.
    QTest::newRow("int with letters") << 1 << 0 << "12a" << "Value format error" << "12a" << "/dm/curve/shift"
                                      << QByteArray("[-2,-1,0,1,2]");
    QTest::newRow("uint negative") << 0 << 0 << "-5" << "Value format error" << "-5" << "/dm/curve/iso"
                                   << QByteArray("[50,100,200,400,800]");
}

void TestTableEditors::arrayTableEdits()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(QString, member);
    QFETCH(QByteArray, stored);

    ScriptedDialogs dialogs;
    Host host;
    host.open("arrayTableOneCombo", "/dm/curve", host.model->getGroup("/dm/curve"));
    QTableWidget *table = tableOf(host.window("/dm/curve"));
    const QByteArray before = host.modelScene(member);

    type(table, row, column, text);
    QCOMPARE(dialogs.messageTexts(), message.isEmpty() ? QStringList() : QStringList{"Warning: " + message});
    QCOMPARE(cellText(table, row, column), shown);
    QCOMPARE(host.modelScene(member), stored);
    // Malformed rows leave the member unchanged, so no payload is expected. Every other row sends
    // one.
    QCOMPARE(host.payloads().size(), stored == before ? 0 : 1);
    QCOMPARE(host.scene(member), stored);
}

void TestTableEditors::arrayTableRemoveColumn()
{
    ScriptedDialogs dialogs;
    Host host;
    const QString tag = QStringLiteral("/dm/curve");
    host.open("arrayTableTwoCombo", tag, host.model->getGroup(tag));
    QWidget *window = host.window(tag);
    QTableWidget *table = tableOf(window);

    // Without a current cell the removal only warns, and every member keeps its five values.
    table->setCurrentCell(-1, -1);
    button(window, "removeColumnBtn")->click();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Please select column first"});
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(host.modelScene("/dm/curve/iso"), QByteArray("[50,100,200,400,800]"));

    // The current cell's row plays no part. Column 2 is removed from all three members, and each
    // member's size drops to 4.
    table->setCurrentCell(1, 2);
    button(window, "removeColumnBtn")->click();
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(host.modelScene("/dm/curve/iso"), QByteArray("[50,100,400,800]"));
    QCOMPARE(host.modelScene("/dm/curve/shift"), QByteArray("[-2,-1,1,2]"));
    QCOMPARE(host.modelScene("/dm/curve/ratio"), QByteArray("[0.1,0.2,0.4,0.5]"));
    QCOMPARE(host.element("/dm/curve/ratio")->attr.size(1), 4);
    QCOMPARE(host.scene("/dm/curve/shift"), QByteArray("[-2,-1,1,2]"));
    QVERIFY(host.payloads().isEmpty());

    // The removal cleared the selection, so this click warns again and removes nothing.
    button(window, "removeColumnBtn")->click();
    QCOMPARE(dialogs.shown.size(), 2);
    QCOMPARE(table->columnCount(), 4);

    // Cells keep their members' indexes after the removal.
    type(table, 0, 2, "500");
    QCOMPARE(host.modelScene("/dm/curve/iso"), QByteArray("[50,100,500,800]"));
}

void TestTableEditors::arrayTableShorterMember()
{
    ScriptedDialogs dialogs;
    Host host;
    const QString tag = QStringLiteral("/dm/mixed");
    host.open("arrayTable", tag, host.model->getGroup(tag));
    QWidget *window = host.window(tag);
    QTableWidget *table = tableOf(window);
    // The wide member sets 5 columns. The narrow member has only three values, at columns 0 to 2.
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(cellText(table, 1, 2), QStringLiteral("-3"));
    QCOMPARE(cellText(table, 1, 3), QString());
    // Cells past a member's end are neither filled nor editable.
    QVERIFY(!(table->item(1, 3)->flags() & Qt::ItemIsEditable));
    QVERIFY(table->item(1, 2)->flags() & Qt::ItemIsEditable);

    // No value behind the cell: nothing is written, nothing read past the end.
    type(table, 1, 4, "9");
    QCOMPARE(cellText(table, 1, 4), QString());
    QCOMPARE(host.modelScene("/dm/mixed/narrow"), QByteArray("[-1,-2,-3]"));
    QVERIFY(host.payloads().isEmpty());

    table->setCurrentCell(0, 4);
    // Column 4 exists only in the wide member, so the narrow member keeps its three values.
    button(window, "removeColumnBtn")->click();
    QCOMPARE(host.modelScene("/dm/mixed/wide"), QByteArray("[1,2,3,4]"));
    QCOMPARE(host.modelScene("/dm/mixed/narrow"), QByteArray("[-1,-2,-3]"));

    button(window, "addColumnBtn")->click();
    // Each member gains a 0 at its own end: the wide member goes from 4 to 5 values, the narrow
    // member from 3 to 4.
    QCOMPARE(host.modelScene("/dm/mixed/wide"), QByteArray("[1,2,3,4,0]"));
    QCOMPARE(host.modelScene("/dm/mixed/narrow"), QByteArray("[-1,-2,-3,0]"));
    IQElement *narrow = host.element("/dm/mixed/narrow");
    QCOMPARE(QPoint(narrow->attr.size(0), narrow->attr.size(1)), QPoint(1, 4));
    // Column 3 now has a value in the narrow member and becomes editable, while column 4 still
    // does not.
    QVERIFY(table->item(1, 3)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(table->item(1, 4)->flags() & Qt::ItemIsEditable));
    // The s8 member has no range, so -200 is clamped to -128.
    type(table, 1, 3, "-200");
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Value out of range [-128.000000 - 127.000000]"});
    QCOMPARE(host.modelScene("/dm/mixed/narrow"), QByteArray("[-1,-2,-3,-128]"));
}

void TestTableEditors::arrayTableWithoutDynamicHidesColumnControls()
{
    ScriptedDialogs dialogs;
    Host host;
    const QString tag = QStringLiteral("/dm/fixed");
    host.open("arrayTable", tag, host.model->getGroup(tag));
    QWidget *window = host.window(tag);
    QVERIFY(window);
    // Without a dynamic value, the column label and both column buttons are hidden, while the path
    // label stays visible.
    QVERIFY(!window->findChild<QLabel *>("label_2")->isVisible());
    QVERIFY(!button(window, "addColumnBtn")->isVisible());
    QVERIFY(!button(window, "removeColumnBtn")->isVisible());
    QVERIFY(window->findChild<QLabel *>("fullpathLabel")->isVisible());
    // The bool member gets no row.
    QTableWidget *table = tableOf(window);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("Steps"));
    QCOMPARE(cellText(table, 0, 2), QStringLiteral("3"));
}

void TestTableEditors::arrayTableNeedsLoadedIq()
{
    ScriptedDialogs dialogs;
    Host host;
    // With the IQ marked as not loaded, opening warns and creates no window.
    host.model->iqLoaded = false;
    host.open("arrayTable", "/dm/curve", host.model->getGroup("/dm/curve"));
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Please load IQ file first."});
    QVERIFY(!host.window("/dm/curve"));
    QCOMPARE(openEditorWindows(), 0);
}

void TestTableEditors::arrayTableOnShippedDocuments()
{
    ScriptedDialogs dialogs;
    // Runs against the shipped UI and IQ documents from the source tree, not the fixtures.
    Host host(QStringLiteral(TONVIX_SOURCE_DIR "/config/ui/ui_isp21.json"),
              QStringLiteral(TONVIX_SOURCE_DIR "/config/iq/zs2210_isp21.json"));
    QVERIFY(host.loaded);
    const QString tag = QStringLiteral("/debayer/param/array");
    host.open("arrayTable", tag, host.model->getGroup(tag));
    QWidget *window = host.window(tag);
    QVERIFY(window);
    QTableWidget *table = tableOf(window);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 9);
    QCOMPARE(table->verticalHeaderItem(1)->text(), QStringLiteral("SharpStrength"));

    // Row 1 is the sharp-strength member and column 8 its index 8. 9 exceeds 7, is clamped, and is
    // sent as one replace operation.
    type(table, 1, 8, "9");
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Value out of range [0.000000 - 7.000000]"});
    QCOMPARE(host.element("/debayer/param/array/sharp_strength")->uintArray().at(8), 7u);
    QCOMPARE(host.payloads().size(), 1);
    QCOMPARE(patchOps(host.payloads().at(0)), QStringList{"replace /debayer/param/array/sharp_strength/8 7"});
}

void TestTableEditors::generatorTakesItsWindows()
{
    ScriptedDialogs dialogs;
    // Held by unique_ptr so the host can be destroyed partway through the test while the QPointers
    // watch both windows.
    auto host = std::make_unique<Host>();
    host->open("table", "/tbl/gains");
    host->open("arrayTable", "/dm/curve", host->model->getGroup("/dm/curve"));
    QPointer<QWidget> table = host->window("/tbl/gains");
    QPointer<QWidget> array = host->window("/dm/curve");
    QVERIFY(table && array);
    // Destroying the host deletes both editor windows, even though they are top-level widgets
    // without a parent.
    host.reset();
    QVERIFY(!table);
    QVERIFY(!array);
}

QTEST_MAIN(TestTableEditors)
#include "tst_tableeditors.moc"
