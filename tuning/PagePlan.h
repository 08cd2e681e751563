#pragma once

#include "EnumTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class IQElement;
class IQGroup;
class IQGroupArray;
class IQModel;
class IQObject;

// What a page of cells is to show, worked out from the model without any widget: the
// page task plans under the model's lock, then turns the plan into the generator's
// signals. Tests read plans directly.
namespace PagePlan {

enum class CellKind { Cell, CellOneCombo, CellTwoCombo };
enum class Variant { Plain, OneCombo, TwoCombo };
enum class RowKind {
    Switch,            // bool
    Choice,            // enum
    Text,              // single string
    Number,            // single number: spin box and slider
    TextTable,         // string array
    UIntTable,
    IntTable,
    RealTable,
    ArrayTableButton,  // "Enter Array Table"
    GroupListButton,   // a list opened in a window of its own
    CurveButton,       // "Enter Curve"
    GroupButton,       // a group opened in a window of its own
    HeaderLabel,       // two-selector header: label of selector 1 or 2
    HeaderEntry        // two-selector header: an entry of selector 1 or 2
};

struct Row
{
    RowKind kind = RowKind::Text;
    Variant variant = Variant::Plain;
    int page = -1;
    QString tag;
    QString label;
    QString buttonText;
    // Values, by kind.
    bool boolValue = false;
    QStringList items;          // Choice
    int currentIndex = 0;       // Choice
    QString text;               // Text, HeaderLabel, HeaderEntry
    QStringList strings;        // TextTable
    double value = 0;           // Number
    double minValue = 0;        // Number, RealTable
    double maxValue = 0;
    int digit = 0;
    QString dataType;           // Number: "uint", "int" or "double"
    uint extendMode = 0;
    int rows = 1;
    int cols = 1;
    QVector<uint> uints;
    QVector<int> ints;
    QVector<double> doubles;
    uint uintMin = 0;
    uint uintMax = 0;
    int intMin = 0;
    int intMax = 0;
    int headerIndex = 0;        // 1 or 2
    std::shared_ptr<IQGroup> groupCopy;  // ArrayTableButton: the flattened copy the row keeps
    bool extendable = false;
    IQGroupArray *groupArray = nullptr;  // GroupListButton
    IQGroup *group = nullptr;            // GroupButton (plain): the group itself
    bool hidden = false;        // the member is hidden: the row is not shown
};

struct Cell
{
    CellKind kind = CellKind::Cell;
    QString tag;
    QString title;
    QList<Row> rows;
};

// Plans the cells and rows of tuning pages from one model.
class Planner
{
public:
    Planner(IQModel *model, const EnumTable &enums, const QString &pendingCellType = QString());

    // A whole page: the "Param" cell of the group's leaf members (when it has any), then
    // one cell per visible group or group-list member.
    QList<Cell> planPage(IQGroup *group);
    // The cell of one group or group-list member; false when the member gets none.
    bool planMemberCell(IQObject *member, Cell *cell);
    // The rows one member adds to an existing cell (the "Param" cell, a refreshed cell).
    QList<Row> planFill(IQObject *member);
    // The rows of a window opened for a group (its own members, nothing flattened) on
    // page `page`, and of a window opened for a list (one page per entity).
    QList<Row> planGroupWindow(IQGroup *group, int page);
    QList<Row> planListWindow(IQGroupArray *list);
    // The cell of the last READ or refresh request, rebuilt from the model; false when
    // its tag names no group or list of the cell's kind.
    bool planRefreshedCell(const QString &tag, bool param, Cell *cell);

    // The rows of a refreshed one- or two-selector list cell.
    QList<Row> planListFill(IQGroupArray *list, CellKind kind, bool refill);

    // Display range of a number: the attribute's range, or the type's own limits when
    // the attribute gives none.
    static void rangeOf(const IQElement *element, double *min, double *max);
    // Decimals shown: the attribute's digit, or 0 for integers and 3 for reals when unset.
    static int digitOf(const IQElement *element);

private:
    void rowRule(IQElement *element, Variant variant, int page, QList<Row> *rows, bool refill = false);
    Row arrayTableButton(IQGroup *group, Variant variant, int page, bool extendable);
    Row groupListButton(IQGroupArray *list, Variant variant, int page);
    Row curveButton(IQObject *member);
    Row groupButton(IQGroup *group, Variant variant, int page, bool flattened);
    void groupCellFill(IQGroup *copy, QList<Row> *rows);
    void oneSelectorFill(IQGroupArray *list, bool refill, QList<Row> *rows);
    void twoSelectorFill(IQGroupArray *list, QList<Row> *rows);
    std::shared_ptr<IQGroup> flattenedCopy(IQGroup *group);

    IQModel *mModel;
    EnumTable mEnums;
    QString mPendingCellType;
};

} // namespace PagePlan
