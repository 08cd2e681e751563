/*
 * Unit tests for the PagePlan planner, which turns IQ model groups into cells and rows. Each test
 * builds a fresh Pages fixture, which loads a UI description and an IQ data file into an IQModel
 * along with the enum table. It then runs a Planner over that model and compares the planned cells
 * or rows with expected values. describe turns rows into short strings such as "Number@1 V", so a
 * whole page can be checked with one list comparison.
 */
#include "IQModel.h"
#include "JsonParser.h"
#include "MessageLog.h"
#include "PagePlan.h"

#include <QTest>

using namespace PagePlan;

namespace {

// Builds a path in the pages folder under the compile-time TONVIX_FIXTURES directory, appending
// name unchanged.
QString fixture(const char *name)
{
    return QStringLiteral(TONVIX_FIXTURES "/pages/") + QLatin1String(name);
}

struct Pages
{
    // The && skips NewIQ when the UI file fails to load, leaving ok false; the enum table is
    // parsed from the same UI file either way.
    Pages()
    {
        JsonParser parser(&model);
        ok = parser.loadUIFile(fixture("ui_pages.json")) &&
             parser.NewIQ(fixture("iq_pages.json"), "/main_scene/0/sub_scene/0");
        enums = JsonParser::parseEnumTable(fixture("ui_pages.json"));
    }
    IQModel model;
    EnumTable enums;
    bool ok = false;
};

QString describe(const Row &r)
{
    // Indexed by int(r.kind), so the order must follow the RowKind declaration and each new kind
    // needs an entry here.
    static const char *names[] = {"Switch",     "Choice",     "Text",       "Number",          "TextTable",
                                  "UIntTable",  "IntTable",   "RealTable",  "ArrayTableButton", "GroupListButton",
                                  "CurveButton", "GroupButton", "HeaderLabel", "HeaderEntry"};
    QString s = QString::fromLatin1(names[int(r.kind)]);
    // Only rows placed on a selector page carry a page index; a negative page prints no suffix.
    if (r.page >= 0)
        s += QStringLiteral("@%1").arg(r.page);
    // Header rows print their level and text with no space before the level, e.g. "HeaderLabel1
    // Mode"; other rows print their label, e.g. "Number Gain".
    if (r.kind == RowKind::HeaderLabel || r.kind == RowKind::HeaderEntry)
        return s + QStringLiteral("%1 %2").arg(r.headerIndex).arg(r.text);
    return s + QLatin1Char(' ') + r.label;
}

QStringList describe(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << describe(r);
    return out;
}

} // namespace

class TestPagePlan : public QObject
{
    Q_OBJECT

private slots:
    void pageCells();
    void paramRows();
    void numberRows_data();
    void numberRows();
    void flattenedGroupCell();
    void arrayTableAndEmptyTitle();
    void oneSelectorPages();
    void twoSelectorPages();
    void fillOfListsFollowsTheStoredKind();
    void secondBuildDoesNotPrefixAgain();
    void hiddenLeavesAndEmptyGroups();
};

void TestPagePlan::pageCells()
{
    Pages p;
    QVERIFY(p.ok);
    Planner planner(&p.model, p.enums);
    // Encodes each cell as kind number, title and tag; by the selector tests below, kind 1 is
    // CellOneCombo and kind 2 is CellTwoCombo.
    const QList<Cell> cells = planner.planPage(p.model.getGroup("/mod"));
    QStringList shape;
    for (const Cell &c : cells)
        shape << QStringLiteral("%1:%2:%3").arg(int(c.kind)).arg(c.title, c.tag);
    QCOMPARE(shape, (QStringList{"0:Param:/mod", "0:Inner:/mod/inner", "0:Table:/mod/tbl", "0:Param:/mod/Empty",
                                 "1:List:/mod/list", "2:ISO:/mod/iso"}));
    QVERIFY(planner.planPage(nullptr).isEmpty());
    // A list given as the page group has no members of its own: an empty page.
    QVERIFY(planner.planPage(p.model.getGroupArray("/mod/list")).isEmpty());
}

void TestPagePlan::paramRows()
{
    Pages p;
    Planner planner(&p.model, p.enums);
    // The first cell, titled "Param" and tagged /mod, holds the page group's own leaf members.
    const QList<Row> rows = planner.planPage(p.model.getGroup("/mod")).first().rows;
    QCOMPARE(describe(rows), (QStringList{"Number Gain", "Choice Mode", "UIntTable Big", "Number Free", "UIntTable Dyn",
                                          "TextTable Name", "CurveButton Curve", "Switch Enable"}));
    const Row &mode = rows.at(1);
    QCOMPARE(mode.items, (QStringList{"MANUAL", "AUTO"})); // the type that sorts first holds the value
    QCOMPARE(mode.currentIndex, 0);
    const Row &big = rows.at(2);
    QCOMPARE(big.uintMin, 0u);
    QCOMPARE(big.uintMax, 4294967295u); // no range: the type's own limits, not -5050
    QCOMPARE(big.buttonText, QStringLiteral("show data"));
    // Dyn is a table row whose extendMode comes out as 2.
    QCOMPARE(rows.at(4).extendMode, 2u);
    QCOMPARE(rows.at(6).buttonText, QStringLiteral("Enter Curve"));
}

void TestPagePlan::numberRows_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("digit");
    QTest::addColumn<QString>("type");
    // Each row gives the leaf tag and the expected value, range, digit count and data type of its
    // Number row.
    QTest::newRow("u8 with range") << "/mod/Gain" << 17.0 << 0.0 << 255.0 << 0 << "uint";
    // With no range in the data, the limits are the full unsigned 32-bit range, and digit defaults
    // to 0.
    QTest::newRow("u32 without range or digit") << "/mod/Free" << 3.0 << 0.0 << 4294967295.0 << 0 << "uint";
    QTest::newRow("s16 range truncated") << "/mod/inner/Offset" << -5.0 << -100.0 << 100.0 << 0 << "int";
    QTest::newRow("f32 with digits") << "/mod/inner/deep/Ratio" << 1.5 << 0.5 << 2.25 << 3 << "double";
}

void TestPagePlan::numberRows()
{
    QFETCH(QString, tag);
    Pages p;
    Planner planner(&p.model, p.enums);
    // planFill on a single numeric leaf yields exactly one Number row.
    const QList<Row> rows = planner.planFill(p.model.getObject(tag));
    QCOMPARE(rows.size(), 1);
    const Row &r = rows.first();
    QCOMPARE(r.kind, RowKind::Number);
    QCOMPARE(r.tag, tag);
    QTEST(r.value, "value");
    QTEST(r.minValue, "min");
    QTEST(r.maxValue, "max");
    QTEST(r.digit, "digit");
    QTEST(r.dataType, "type");
}

void TestPagePlan::flattenedGroupCell()
{
    Pages p;
    Planner planner(&p.model, p.enums);
    Cell cell;
    // A nested group becomes one cell whose leaves are flattened, with a deeper group's name
    // prefixed as "Deep.Ratio"; a plain leaf such as Gain plans no cell and returns false.
    QVERIFY(planner.planMemberCell(p.model.getObject("/mod/inner"), &cell));
    QCOMPARE(describe(cell.rows), (QStringList{"Number Offset", "Number Deep.Ratio"}));
    QVERIFY(!planner.planMemberCell(p.model.getObject("/mod/Gain"), &cell));
}

void TestPagePlan::arrayTableAndEmptyTitle()
{
    Pages p;
    Planner planner(&p.model, p.enums);
    const QList<Cell> cells = planner.planPage(p.model.getGroup("/mod"));
    // Index 2 is the /mod/tbl cell in the order checked by pageCells.
    const Cell &table = cells.at(2);
    QCOMPARE(describe(table.rows), QStringList{"ArrayTableButton Table"});
    const Row &button = table.rows.first();
    QCOMPARE(button.buttonText, QStringLiteral("Enter Array Table"));
    QVERIFY(button.extendable);
    QVERIFY(button.groupCopy);
    // The copied group keeps the table's path, and its children are the model's own objects,
    // compared by pointer.
    QCOMPARE(button.groupCopy->children.size(), 2);
    QCOMPARE(button.groupCopy->fullPath, QStringLiteral("/mod/tbl"));
    QCOMPARE(button.groupCopy->children.at(1), p.model.getObject("/mod/tbl/b"));
    // The /mod/Empty group still yields a cell, but with no rows.
    QVERIFY(cells.at(3).rows.isEmpty());
}

void TestPagePlan::oneSelectorPages()
{
    Pages p;
    Planner planner(&p.model, p.enums);
    Cell cell;
    QVERIFY(planner.planMemberCell(p.model.getObject("/mod/list"), &cell));
    QCOMPARE(cell.kind, CellKind::CellOneCombo);
    // Each of the three list entries becomes a selector page, numbered 0 to 2, holding three rows.
    QCOMPARE(describe(cell.rows), (QStringList{"Text@0 Name", "Number@0 V", "Number@0 W", "Text@1 Name", "Number@1 V",
                                               "Number@1 W", "Text@2 Name", "Number@2 V", "Number@2 W"}));
    QCOMPARE(cell.rows.at(3).text, QStringLiteral("B"));
    // Row 8 is W on page 2, read from the entry's nested g group.
    QCOMPARE(cell.rows.at(8).tag, QStringLiteral("/mod/list/2/g/w"));
    QCOMPARE(cell.rows.at(8).value, 4.0);
}

void TestPagePlan::twoSelectorPages()
{
    Pages p;
    Planner planner(&p.model, p.enums);
    Cell cell;
    QVERIFY(planner.planMemberCell(p.model.getObject("/mod/iso"), &cell));
    QCOMPARE(cell.kind, CellKind::CellTwoCombo);
    QStringList headers;
    QList<int> pages;
    // Header rows describe the two selector levels; all other rows are page contents, collected by
    // page index.
    for (const Row &r : cell.rows) {
        if (r.kind == RowKind::HeaderLabel || r.kind == RowKind::HeaderEntry)
            headers << describe(r);
        else
            pages << r.page;
    }
    // Level 1 Mode entries each enclose level 2 Gain entries, and a numeric entry prints in a
    // short form such as "1e+06".
    QCOMPARE(headers, (QStringList{"HeaderLabel1 Mode", "HeaderEntry1 day", "HeaderLabel2 Gain", "HeaderEntry2 0.5",
                                   "HeaderLabel2 Gain", "HeaderEntry2 1e+06", "HeaderLabel2 Gain", "HeaderEntry2 2",
                                   "HeaderLabel1 Mode", "HeaderEntry1 night"}));
    // Six pages of two rows each: with the ten header rows, that makes the 22 rows checked in
    // fillOfListsFollowsTheStoredKind.
    QCOMPARE(pages, (QList<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
}

void TestPagePlan::fillOfListsFollowsTheStoredKind()
{
    Pages p;
    IQObject *list = p.model.getObject("/mod/list");
    // The third argument names the stored cell kind: "Cell" turns the list into one
    // GroupListButton row, CellOneCombo gives the nine page rows, and kinds that do not fit the
    // list give nothing.
    QCOMPARE(describe(Planner(&p.model, p.enums, "Cell").planFill(list)), QStringList{"GroupListButton List"});
    QCOMPARE(Planner(&p.model, p.enums, "CellOneCombo").planFill(list).size(), 9);
    QVERIFY(Planner(&p.model, p.enums, "CellTwoCombo").planFill(list).isEmpty());
    QVERIFY(Planner(&p.model, p.enums, "WindowCellOneCombo").planFill(list).isEmpty());
    QCOMPARE(Planner(&p.model, p.enums, "CellTwoCombo").planFill(p.model.getObject("/mod/iso")).size(), 22);

    // On a refill a string shown empty takes the only entry of its list.
    IQElement *name = p.model.getElement("/mod/list/1/name");
    // Row 3 is the Name row of entry 1, so clearing its value and leaving a one-item list
    // exercises the fallback.
    name->setStringValue(QString());
    name->setStringList({"only"});
    // Constructed before the refill, so the message logged during planFill can be found with
    // contains.
    MessageLog log;
    const QList<Row> rows = Planner(&p.model, p.enums, "CellOneCombo").planFill(list);
    QCOMPARE(rows.at(3).text, QStringLiteral("only"));
    QVERIFY(log.contains("elementValue string:"));
}

void TestPagePlan::secondBuildDoesNotPrefixAgain()
{
    Pages p;
    Planner planner(&p.model, p.enums);
    // The first result is discarded; the check is that planning the page a second time leaves the
    // flattened label prefixed once.
    planner.planPage(p.model.getGroup("/mod"));
    const QList<Cell> again = planner.planPage(p.model.getGroup("/mod"));
    QCOMPARE(again.at(1).rows.at(1).label, QStringLiteral("Deep.Ratio"));
}

void TestPagePlan::hiddenLeavesAndEmptyGroups()
{
    Pages p;
    Planner planner(&p.model, p.enums);
    IQElement *hid = p.model.getElement("/mod/Hid");
    // A hidden leaf still yields a row, flagged hidden rather than dropped.
    const QList<Row> rows = planner.planFill(hid);
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().hidden); // the page task shows no row for it
    QVERIFY(planner.planFill(p.model.getObject("/mod/Odd")).isEmpty()); // no enumerator of that name
}

// Expands to a main that runs every private slot. The moc include is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_MAIN(TestPagePlan)
#include "tst_pageplan.moc"
