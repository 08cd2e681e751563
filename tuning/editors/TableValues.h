#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class IQElement;

// The computing behind the table editors, without any widget: how a value is shown,
// how an edited cell is read and checked against its range, and how a table of values
// stored row by row changes shape.
namespace TableValues {

// The value type of a table: unsigned, signed and real numbers, or texts.
enum class Kind { Unsigned, Signed, Real, Text, None };

// The table kind of an element type ("u8".."u32", "s8".."s32", "f32", "f64", "string");
// None for every other type.
Kind kindOfType(const QString &type);
// The word an array table shows a member's kind by: "uint", "int" or "double".
QString kindWord(Kind kind);

// A value in fixed notation with digit decimals (six when digit is negative).
QString fixedText(double value, int digit);
// The text a clamped value is written back with: a decimal integer, or 'g' with six
// significant digits for reals.
QString clampedText(Kind kind, double value);
// "Value out of range [min - max]", both bounds with six decimals.
QString rangeMessage(double min, double max);
// A numeric window's title: "label [min - max]".
QString rangeTitle(const QString &label, double min, double max);

// What an edited cell amounts to.
struct CellCheck
{
    enum Status {
        Accepted,   // value is the parsed number (or, for texts, the cell text is taken)
        Malformed,  // the text is no number of the kind: nothing is stored
        Clamped     // out of [min, max]: value is the nearer bound, text what the cell shows
    };
    Status status = Malformed;
    double value = 0.0;
    QString text;
};

// Reads a cell's text as a number of kind and checks it against [min, max]. Unsigned and
// signed texts are decimal integers of 32 bits ("8.00" is no integer); reals must be
// finite. Texts are always accepted.
CellCheck checkCell(Kind kind, const QString &text, double min, double max);

// Which size buttons a table editor shows for an element's dynamic value: 0 none, 1 the
// column buttons, 2 the row buttons, any other value all four.
struct SizeButtons
{
    bool rows = true;
    bool columns = true;
};
SizeButtons sizeButtons(int dynamicValue);

// ---- tables stored row by row ---------------------------------------------------------
//
// A table of rows x cols values keeps value (r, c) at index r * cols + c. A list may hold
// fewer values than the table (the missing ones show empty and count as filler once the
// table changes) or more (the surplus stays behind the table, untouched).

template <class List, class T> void fitGrid(List &values, int rows, int cols, const T &filler)
{
    const qint64 n = qint64(qMax(rows, 0)) * qint64(qMax(cols, 0));
    while (qint64(values.size()) < n)
        values.push_back(filler);
}

template <class List, class T> void appendRow(List &values, int rows, int cols, const T &filler)
{
    fitGrid(values, rows, cols, filler);
    const int at = qMax(rows, 0) * qMax(cols, 0);
    for (int i = 0; i < cols; ++i)
        values.insert(values.begin() + at, filler);
}

// Nothing happens for a row outside the table.
template <class List, class T> void removeRow(List &values, int rows, int cols, int row, const T &filler)
{
    if (row < 0 || row >= rows || cols <= 0)
        return;
    fitGrid(values, rows, cols, filler);
    const int from = row * cols;
    values.erase(values.begin() + from, values.begin() + from + cols);
}

template <class List, class T> void appendColumn(List &values, int rows, int cols, const T &filler)
{
    fitGrid(values, rows, cols, filler);
    for (int r = rows - 1; r >= 0; --r)
        values.insert(values.begin() + (r * cols + cols), filler);
}

// Nothing happens for a column outside the table.
template <class List, class T> void removeColumn(List &values, int rows, int cols, int column, const T &filler)
{
    if (column < 0 || column >= cols)
        return;
    fitGrid(values, rows, cols, filler);
    for (int r = rows - 1; r >= 0; --r)
        values.erase(values.begin() + (r * cols + column));
}

// ---- array tables ---------------------------------------------------------------------

// One table row of an array table: a numeric member of the group and its values.
struct ArrayMember
{
    QString path;
    QString alias;
    Kind kind = Kind::Real;
    int digit = 0;
    double min = 0.0;
    double max = 0.0;
    std::vector<double> values;
};

// The column count of an array table: the largest number of values among its members.
int columnCount(const std::vector<ArrayMember> &members);
// Appends 0 to every member.
void appendArrayColumn(std::vector<ArrayMember> &members);
// Removes the value at column from every member that reaches that far; returns the
// indexes of the members that changed.
std::vector<int> removeArrayColumn(std::vector<ArrayMember> &members, int column);
// Whether removing column would leave a member without any value.
bool removalEmptiesMember(const std::vector<ArrayMember> &members, int column);
// The declared size a member of rows x cols takes on when it holds n values: a column
// vector stays a column, anything else becomes one row.
void memberShape(int rows, int cols, int n, int *newRows, int *newCols);

// The member of an array table built from an element: its path, alias, kind, digits,
// range (the type's limits when the element gives none) and values. False for an
// element that is no number.
bool memberOf(const IQElement *element, ArrayMember *member);

} // namespace TableValues
