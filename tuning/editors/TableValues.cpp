/*
 * Maps element types to table kinds, formats the texts a table shows, and checks edited cells
 * against a range. checkCell is the path of every cell edit: it parses the text by kind, then
 * clamps it and uses clampedText to give the text the cell shows for the bound. memberOf builds
 * one ArrayMember per numeric element, each with its own row of doubles. The column helpers below
 * then change that list of members together.
 */
#include "TableValues.h"

#include "IQElement.h"
#include "PagePlan.h"

#include <cmath>

namespace TableValues {

// Any element kind other than these four becomes None, and checkCell treats None as malformed.
Kind kindOfType(const QString &type)
{
    switch (IQElement::kindOf(type)) {
    case IQElement::Kind::Unsigned: return Kind::Unsigned;
    case IQElement::Kind::Signed: return Kind::Signed;
    case IQElement::Kind::Real: return Kind::Real;
    case IQElement::Kind::String: return Kind::Text;
    default: return Kind::None;
    }
}

QString kindWord(Kind kind)
{
    switch (kind) {
    case Kind::Unsigned: return QStringLiteral("uint");
    case Kind::Signed: return QStringLiteral("int");
    case Kind::Real: return QStringLiteral("double");
    default: return QString();
    }
}

QString fixedText(double value, int digit)
{
    // A negative digit count falls back to six decimals, e.g. fixedText(2.5, -1) gives "2.500000".
    return QString::number(value, 'f', digit < 0 ? 6 : digit);
}

QString clampedText(Kind kind, double value)
{
    switch (kind) {
    // Integer kinds are cast, so a clamped bound such as 255.0 is written "255" rather than with
    // decimals.
    case Kind::Unsigned: return QString::number(qulonglong(value));
    case Kind::Signed: return QString::number(qlonglong(value));
    default: return QString::number(value, 'g', 6);
    }
}

QString rangeMessage(double min, double max)
{
    return QStringLiteral("Value out of range [%1 - %2]")
        .arg(QString::number(min, 'f', 6), QString::number(max, 'f', 6));
}

QString rangeTitle(const QString &label, double min, double max)
{
    return QStringLiteral("%1 [%2 - %3]").arg(label, QString::number(min, 'f', 6), QString::number(max, 'f', 6));
}

CellCheck checkCell(Kind kind, const QString &text, double min, double max)
{
    CellCheck check;
    bool ok = false;
    double value = 0.0;
    switch (kind) {
    // Text is taken as typed, with no range check, and value stays 0.
    case Kind::Text:
        check.status = CellCheck::Accepted;
        check.text = text;
        return check;
    case Kind::Unsigned: value = double(text.toUInt(&ok, 10)); break;
    case Kind::Signed: value = double(text.toInt(&ok, 10)); break;
    case Kind::Real:
        value = text.toDouble(&ok);
        // A parsed infinity or NaN counts as malformed.
        ok = ok && std::isfinite(value);
        break;
    // None leaves ok false, so the cell ends as Malformed.
    case Kind::None: break;
    }
    if (!ok) {
        check.status = CellCheck::Malformed;
        return check;
    }
    check.value = value;
    check.status = CellCheck::Accepted;
    // Example: Unsigned in [0, 255] with text "300" gives Clamped, value 255 and text "255". An
    // in-range value leaves text empty.
    if (value > max || value < min) {
        check.status = CellCheck::Clamped;
        check.value = value > max ? max : min;
        check.text = clampedText(kind, check.value);
    }
    return check;
}

SizeButtons sizeButtons(int dynamicValue)
{
    SizeButtons shown;
    // 0 hides both pairs, 1 hides the row buttons, and 2 hides the column buttons. Any other value
    // keeps the defaults, so both pairs show.
    if (dynamicValue == 0) {
        shown.rows = shown.columns = false;
    } else if (dynamicValue == 1) {
        shown.rows = false;
    } else if (dynamicValue == 2) {
        shown.columns = false;
    }
    return shown;
}

int columnCount(const std::vector<ArrayMember> &members)
{
    // Members may differ in length and the widest decides, e.g. lengths 3, 5 and 2 give 5 columns.
    // An empty list gives 0.
    size_t widest = 0;
    for (const ArrayMember &m : members)
        widest = qMax(widest, m.values.size());
    return int(widest);
}

void appendArrayColumn(std::vector<ArrayMember> &members)
{
    for (ArrayMember &m : members)
        m.values.push_back(0.0);
}

std::vector<int> removeArrayColumn(std::vector<ArrayMember> &members, int column)
{
    std::vector<int> changed;
    // A negative column changes nothing and reports no member.
    if (column < 0)
        return changed;
    for (size_t i = 0; i < members.size(); ++i) {
        std::vector<double> &values = members[i].values;
        // Members too short to reach the column are left as they are and are not reported.
        if (size_t(column) < values.size()) {
            values.erase(values.begin() + column);
            changed.push_back(int(i));
        }
    }
    return changed;
}

bool removalEmptiesMember(const std::vector<ArrayMember> &members, int column)
{
    // Only column 0 of a member holding a single value can empty it. A longer member keeps at
    // least one value, and a shorter one is never touched.
    for (const ArrayMember &m : members)
        if (column == 0 && m.values.size() == 1)
            return true;
    return false;
}

void memberShape(int rows, int cols, int n, int *newRows, int *newCols)
{
    // E.g. a 4x1 member holding 6 values becomes 6x1, while a 1x4 or 2x3 member becomes 1x6.
    if (cols == 1 && rows > 1) {
        *newRows = n;
        *newCols = 1;
    } else {
        *newRows = 1;
        *newCols = n;
    }
}

bool memberOf(const IQElement *element, ArrayMember *member)
{
    const Kind kind = kindOfType(element->attr.type());
    // Text and None elements cannot be array-table rows, and member is left unchanged for them.
    if (kind != Kind::Unsigned && kind != Kind::Signed && kind != Kind::Real)
        return false;
    member->path = element->fullPath;
    member->alias = element->attr.alias();
    member->kind = kind;
    member->digit = PagePlan::Planner::digitOf(element);
    PagePlan::Planner::rangeOf(element, &member->min, &member->max);
    member->values.clear();
    // Integer arrays are widened to double so every member stores its values the same way.
    if (kind == Kind::Unsigned) {
        for (unsigned int v : element->uintArray())
            member->values.push_back(double(v));
    } else if (kind == Kind::Signed) {
        for (int v : element->intArray())
            member->values.push_back(double(v));
    } else {
        member->values = element->doubleArray();
    }
    return true;
}

} // namespace TableValues
