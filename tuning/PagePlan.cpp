/*
 * Turns parts of the IQModel tree into plans of cells and rows for tuning pages. Each public
 * Planner method holds the model's path-map lock while it reads, and returns Row values that each
 * describe one widget: kind, variant, page, tag, label and value. rowRule maps one element to a
 * switch, choice, text, number or table row. The fill methods walk groups and group lists and call
 * rowRule, while array tables, nested lists, subgroups and curves become button rows. Which fill
 * runs depends on mPendingCellType or on the list's ui module.
 */
#include "PagePlan.h"

#include "IQModel.h"

#include <QDebug>

#include <cfloat>
#include <cmath>
#include <limits>

namespace PagePlan {

namespace {

bool isLeafType(const QString &type)
{
    return IQElement::kindOf(type) != IQElement::Kind::Other;
}

// 0 for unsigned types. Signed types get the s8 and s16 limits by name, and the 32-bit limit for
// any other signed name. Everything else gets the lowest float value for f32, otherwise the lowest
// double.
double typeMin(IQElement::Kind kind, const QString &type)
{
    switch (kind) {
    case IQElement::Kind::Unsigned: return 0.0;
    case IQElement::Kind::Signed:
        return type == QLatin1String("s8") ? -128.0 : type == QLatin1String("s16") ? -32768.0 : -2147483648.0;
    default: return type == QLatin1String("f32") ? -double(FLT_MAX) : -DBL_MAX;
    }
}

// Mirrors typeMin. Unsigned types other than u8 and u16 get the 32-bit maximum, and any real that
// is not f32 gets DBL_MAX.
double typeMax(IQElement::Kind kind, const QString &type)
{
    switch (kind) {
    case IQElement::Kind::Unsigned:
        return type == QLatin1String("u8") ? 255.0 : type == QLatin1String("u16") ? 65535.0 : 4294967295.0;
    case IQElement::Kind::Signed:
        return type == QLatin1String("s8") ? 127.0 : type == QLatin1String("s16") ? 32767.0 : 2147483647.0;
    default: return type == QLatin1String("f32") ? double(FLT_MAX) : DBL_MAX;
    }
}

// Only dynamicValue 1 or 2 is passed on; any other value becomes 0.
uint extendModeOf(const JsonAttr &attr)
{
    return attr.dynamicValue == 1 ? 1u : attr.dynamicValue == 2 ? 2u : 0u;
}

template <class To, class From> QVector<To> toVector(const std::vector<From> &values)
{
    QVector<To> out;
    out.reserve(int(values.size()));
    for (const From &v : values)
        out.append(To(v));
    return out;
}

// Matching is by ui module only, so elements can match as well as groups. Callers check isElement
// wherever they need a group.
bool isArrayTable(const IQObject *o)
{
    return o->attr.uiModule() == QLatin1String("array_table_ui");
}

} // namespace

// mPendingCellType decides how planFill and planRefreshedCell treat group lists.
Planner::Planner(IQModel *model, const EnumTable &enums, const QString &pendingCellType)
    : mModel(model), mEnums(enums), mPendingCellType(pendingCellType)
{
}

// Without a range the whole type range is used. With one, integer kinds truncate both ends toward
// zero, and each end is clamped to the type range, with a NaN end falling back to it. Example: s8
// with range -300.7..12.9 gives -300 and 12, then clamps to -128..12.
void Planner::rangeOf(const IQElement *element, double *min, double *max)
{
    const JsonAttr &attr = element->attr;
    const IQElement::Kind kind = element->kind();
    const double lo = typeMin(kind, attr.type());
    const double hi = typeMax(kind, attr.type());
    if (!attr.hasRange()) {
        *min = lo;
        *max = hi;
        return;
    }
    double a = attr.rangeMin;
    double b = attr.rangeMax;
    if (kind == IQElement::Kind::Unsigned || kind == IQElement::Kind::Signed) {
        a = std::trunc(a);
        b = std::trunc(b);
    }
    *min = std::isnan(a) ? lo : qBound(lo, a, hi);
    *max = std::isnan(b) ? hi : qBound(lo, b, hi);
}

// Explicit digits are capped at 9, so 12 gives 9. A negative digit means unset: reals then get 3
// and every other kind 0.
int Planner::digitOf(const IQElement *element)
{
    if (element->attr.digit >= 0)
        return qMin(element->attr.digit, 9);
    return element->kind() == IQElement::Kind::Real ? 3 : 0;
}

// The clone belongs to the returned pointer. Elements are cloned as they are; for groups,
// flattenGroupChildren puts the model's children into the clone, and the model group itself is
// passed only as the source.
std::shared_ptr<IQGroup> Planner::flattenedCopy(IQGroup *group)
{
    std::shared_ptr<IQGroup> copy(IQGroup::cloneFrom(group));
    if (!group->isElement())
        mModel->flattenGroupChildren(group, copy.get());
    return copy;
}

// The row holds a flattened copy, not the model group. That copy is shared through shared_ptr with
// every copy of the row.
Row Planner::arrayTableButton(IQGroup *group, Variant variant, int page, bool extendable)
{
    Row row;
    row.kind = RowKind::ArrayTableButton;
    row.variant = variant;
    row.page = page;
    row.tag = group->fullPath;
    row.label = group->attr.alias();
    row.buttonText = QStringLiteral("Enter Array Table");
    row.groupCopy = flattenedCopy(group);
    row.extendable = extendable;
    row.hidden = group->attr.hide;
    return row;
}

// Unlike array tables, group-list rows keep the model's list pointer rather than a copy.
Row Planner::groupListButton(IQGroupArray *list, Variant variant, int page)
{
    Row row;
    row.kind = RowKind::GroupListButton;
    row.variant = variant;
    row.page = page;
    row.tag = list->fullPath;
    row.label = list->attr.alias();
    row.buttonText = list->attr.alias();
    row.groupArray = list;
    row.hidden = list->attr.hide;
    return row;
}

// flattened picks between a shared flattened copy and the model's own group pointer.
// planListWindow passes true and planGroupWindow passes false.
Row Planner::groupButton(IQGroup *group, Variant variant, int page, bool flattened)
{
    Row row;
    row.kind = RowKind::GroupButton;
    row.variant = variant;
    row.page = page;
    row.tag = group->fullPath;
    row.label = group->attr.alias();
    row.buttonText = group->attr.alias();
    row.hidden = group->attr.hide;
    if (flattened)
        row.groupCopy = flattenedCopy(group);
    else
        row.group = group;
    return row;
}

// Variant and page are left at the Row defaults.
Row Planner::curveButton(IQObject *member)
{
    Row row;
    row.kind = RowKind::CurveButton;
    row.tag = member->fullPath;
    row.label = member->attr.alias();
    row.buttonText = QStringLiteral("Enter Curve");
    row.hidden = member->attr.hide;
    return row;
}

// Appends at most one row. An enum whose value is in no list and an Other kind append nothing. For
// strings and numbers, a 1x1 element gives a single-value row and any other shape gives a table
// row behind a "show data" button.
void Planner::rowRule(IQElement *element, Variant variant, int page, QList<Row> *rows, bool refill)
{
    const JsonAttr &attr = element->attr;
    Row row;
    row.variant = variant;
    row.page = page;
    row.tag = element->fullPath;
    row.label = attr.alias();
    row.hidden = attr.hide;
    row.rows = attr.rows;
    row.cols = attr.cols;
    row.extendMode = extendModeOf(attr);
    const bool single = attr.rows == 1 && attr.cols == 1;

    switch (element->kind()) {
    case IQElement::Kind::Bool:
        row.kind = RowKind::Switch;
        row.boolValue = element->boolValue();
        break;
    case IQElement::Kind::Enum: {
        const QString value = element->stringValue();
        bool found = false;
        // Every enum list is searched for the element's current name, and the first list holding
        // it supplies both the items and the index. Example: value "B" in the list A, B, C gives
        // those three items and currentIndex 1.
        for (auto it = mEnums.cbegin(); it != mEnums.cend() && !found; ++it) {
            for (int i = 0; i < it->size(); ++i) {
                if (it->at(i).name == value) {
                    found = true;
                    row.currentIndex = i;
                    break;
                }
            }
            if (found)
                for (const EnumItem &item : *it)
                    row.items.append(item.name);
        }
        if (!found)
            return;
        row.kind = RowKind::Choice;
        break;
    }
    case IQElement::Kind::String: {
        // Plain cells show a dynamic 1x1 string as a table, while the selector variants show any
        // 1x1 string as text.
        const bool textRow = variant == Variant::Plain ? single && !attr.isDynamic() : single;
        if (textRow) {
            row.kind = RowKind::Text;
            row.text = element->stringValue();
            // Only on refill does an empty value fall back to a string list, and only to one with
            // exactly one entry.
            if (refill && row.text.isEmpty()) {
                const QStringList list = element->stringList();
                if (list.size() == 1) {
                    row.text = list.first();
                    qDebug().noquote() << "elementValue string:" << row.text;
                }
            }
        } else {
            row.kind = RowKind::TextTable;
            row.buttonText = QStringLiteral("show data");
            row.strings = element->stringList();
        }
        break;
    }
    case IQElement::Kind::Unsigned:
    case IQElement::Kind::Signed:
    case IQElement::Kind::Real: {
        double min = 0, max = 0;
        // The range is computed for single values and tables alike.
        rangeOf(element, &min, &max);
        row.digit = digitOf(element);
        const IQElement::Kind kind = element->kind();
        if (single) {
            row.kind = RowKind::Number;
            // Every numeric kind is stored as a double; dataType tells the number widget which
            // kind it came from.
            row.value = kind == IQElement::Kind::Unsigned ? double(element->uintValue())
                        : kind == IQElement::Kind::Signed ? double(element->intValue())
                                                           : element->doubleValue();
            row.minValue = min;
            row.maxValue = max;
            row.dataType = kind == IQElement::Kind::Unsigned ? QStringLiteral("uint")
                           : kind == IQElement::Kind::Signed ? QStringLiteral("int")
                                                              : QStringLiteral("double");
        } else if (kind == IQElement::Kind::Unsigned) {
            row.kind = RowKind::UIntTable;
            row.buttonText = QStringLiteral("show data");
            row.uints = toVector<uint>(element->uintArray());
            // rangeOf clamped the bounds to the type range, so these casts stay in range for 8, 16
            // and 32-bit types.
            row.uintMin = uint(min);
            row.uintMax = uint(max);
        } else if (kind == IQElement::Kind::Signed) {
            row.kind = RowKind::IntTable;
            row.buttonText = QStringLiteral("show data");
            row.ints = toVector<int>(element->intArray());
            row.intMin = int(min);
            row.intMax = int(max);
        } else {
            row.kind = RowKind::RealTable;
            row.buttonText = QStringLiteral("show data");
            row.doubles = toVector<double>(element->doubleArray());
            row.minValue = min;
            row.maxValue = max;
        }
        break;
    }
    // Other kinds return before the append, so they produce no row.
    case IQElement::Kind::Other:
        return;
    }
    rows->append(row);
}

// Fills a plain cell from a flattened copy. Ordinary subgroups are skipped, array-table subgroups
// become buttons, group lists become list buttons, and everything else goes through rowRule.
void Planner::groupCellFill(IQGroup *copy, QList<Row> *rows)
{
    for (IQObject *f : copy->children) {
        if (f->isGroup() && !f->isGroupArray()) {
            if (!isArrayTable(f))
                continue;
            auto *group = static_cast<IQGroup *>(f);
            Row row = arrayTableButton(group, Variant::Plain, -1, false);
            // An empty array table ends the whole fill: rows already appended stay, and later
            // children are not planned.
            if (row.groupCopy->children.isEmpty()) {
                qDebug().noquote() << "The group is empty! " + f->fullPath;
                return;
            }
            // extendable follows the copy's dynamic flag and overrides the false passed in.
            row.extendable = row.groupCopy->attr.isDynamic();
            rows->append(row);
        } else if (IQGroupArray *list = f->asGroupArray()) {
            rows->append(groupListButton(list, Variant::Plain, -1));
        } else {
            rowRule(static_cast<IQElement *>(f), Variant::Plain, -1, rows);
        }
    }
}

// Every row gets page i, the index of the list entity it came from, which matches the stacked page
// the selector picks. Inner lists, array tables and the flattened children of ordinary groups
// become rows on that page. refill reaches rowRule only for loose elements of an entity.
void Planner::oneSelectorFill(IQGroupArray *list, bool refill, QList<Row> *rows)
{
    for (int i = 0; i < list->entities.size(); ++i) {
        for (IQObject *m : list->entities.at(i)) {
            if (IQGroupArray *inner = m->asGroupArray()) {
                rows->append(groupListButton(inner, Variant::OneCombo, i));
            } else if (m->isGroup()) {
                auto *group = static_cast<IQGroup *>(m);
                if (isArrayTable(m)) {
                    rows->append(arrayTableButton(group, Variant::OneCombo, i, false));
                    continue;
                }
                std::shared_ptr<IQGroup> copy = flattenedCopy(group);
                for (IQObject *f : copy->children) {
                    if (isArrayTable(f) && !f->isElement()) {
                        Row row = arrayTableButton(static_cast<IQGroup *>(f), Variant::OneCombo, i, false);
                        row.extendable = f->attr.isDynamic();
                        rows->append(row);
                    } else if (IQGroupArray *nested = f->asGroupArray()) {
                        rows->append(groupListButton(nested, Variant::OneCombo, i));
                    } else if (f->isElement()) {
                        rowRule(static_cast<IQElement *>(f), Variant::OneCombo, i, rows);
                    }
                }
            } else {
                rowRule(static_cast<IQElement *>(m), Variant::OneCombo, i, rows, refill);
            }
        }
    }
}

// Each outer entity may hold an "index1" string element, which adds a label and an entry header
// with headerIndex 1. Every inner child marked "index2" starts a new page, counted across all
// outer entities. Example: outer entities with 2 and 3 marked inner entities give pages 0 and 1,
// then 2, 3 and 4. Rows met before the first marker get page -1.
void Planner::twoSelectorFill(IQGroupArray *list, QList<Row> *rows)
{
    int page = -1;
    auto header = [&](RowKind kind, const QString &text, int index) {
        Row row;
        row.kind = kind;
        row.variant = Variant::TwoCombo;
        row.text = text;
        row.headerIndex = index;
        rows->append(row);
    };
    for (int j = 0; j < list->entities.size(); ++j) {
        for (IQObject *m : list->entities.at(j)) {
            if (m->isElement() && m->attr.type() == QLatin1String("string") &&
                m->attr.uiModuleParam == QLatin1String("index1")) {
                header(RowKind::HeaderLabel, m->attr.alias(), 1);
                header(RowKind::HeaderEntry, static_cast<IQElement *>(m)->stringValue(), 1);
                continue;
            }
            IQGroupArray *inner = m->asGroupArray();
            // Outer children that are neither the index1 string nor a group list add nothing.
            if (!inner)
                continue;
            for (const QList<IQObject *> &entity : inner->entities) {
                for (IQObject *s : entity) {
                    const bool index2 = s->attr.uiModuleParam == QLatin1String("index2");
                    if (index2)
                        ++page;
                    // Only outer entity 0 adds the index2 headers; later entities advance the page
                    // count only.
                    if (j == 0 && index2) {
                        header(RowKind::HeaderLabel, s->attr.alias(), 2);
                        const double v = s->isElement() ? static_cast<IQElement *>(s)->doubleValue() : 0.0;
                        // Up to 6 significant digits, so 3.14159265 shows as "3.14159". A marker
                        // that is not an element shows 0.
                        header(RowKind::HeaderEntry, QString::number(v, 'g', 6), 2);
                    } else if (!index2) {
                        if (isArrayTable(s) && !s->isElement())
                            rows->append(arrayTableButton(static_cast<IQGroup *>(s), Variant::TwoCombo, page, false));
                        else if (s->attr.uiModule() == QLatin1String("curve_table"))
                            continue;
                        else if (s->isElement())
                            rowRule(static_cast<IQElement *>(s), Variant::TwoCombo, page, rows);
                    }
                }
            }
        }
    }
}

// Checks the member in this order: array table, curve table, leaf element, group list by pending
// cell type, then any other group flattened. A group list under an unknown cell type, or under
// CellTwoCombo without double_index_list, gives no rows.
QList<Row> Planner::planFill(IQObject *member)
{
    // planPage and planRefreshedCell call planFill while already holding this lock, so here it is
    // taken nested.
    IQLocker lock(&mModel->pathMap);
    QList<Row> rows;
    if (isArrayTable(member)) {
        // An element marked as an array table has no children to flatten, so its row is built by
        // hand around a bare clone.
        auto *group = member->isElement() ? nullptr : static_cast<IQGroup *>(member);
        Row row;
        if (group) {
            row = arrayTableButton(group, Variant::Plain, -1, false);
        } else {
            row.kind = RowKind::ArrayTableButton;
            row.tag = member->fullPath;
            row.label = member->attr.alias();
            row.buttonText = QStringLiteral("Enter Array Table");
            row.groupCopy.reset(IQGroup::cloneFrom(member));
            row.hidden = member->attr.hide;
        }
        row.extendable = row.groupCopy->attr.isDynamic();
        rows.append(row);
    } else if (member->attr.uiModule() == QLatin1String("curve_table")) {
        rows.append(curveButton(member));
    } else if (member->isElement() && isLeafType(member->attr.type())) {
        rowRule(static_cast<IQElement *>(member), Variant::Plain, -1, &rows);
    } else if (IQGroupArray *list = member->asGroupArray()) {
        if (mPendingCellType == QLatin1String("Cell"))
            rows.append(groupListButton(list, Variant::Plain, -1));
        else if (mPendingCellType == QLatin1String("CellOneCombo"))
            oneSelectorFill(list, true, &rows);
        else if (mPendingCellType == QLatin1String("CellTwoCombo") &&
                 list->attr.uiModule() == QLatin1String("double_index_list"))
            twoSelectorFill(list, &rows);
    } else if (member->isGroup()) {
        std::shared_ptr<IQGroup> copy = flattenedCopy(static_cast<IQGroup *>(member));
        for (IQObject *f : copy->children) {
            if (isArrayTable(f) && !f->isElement()) {
                Row row = arrayTableButton(static_cast<IQGroup *>(f), Variant::Plain, -1, false);
                row.extendable = row.groupCopy->attr.isDynamic();
                rows.append(row);
            } else if (f->attr.uiModule() == QLatin1String("curve_table")) {
                rows.append(curveButton(f));
            } else if (f->isElement()) {
                rowRule(static_cast<IQElement *>(f), Variant::Plain, -1, &rows);
            }
        }
    }
    return rows;
}

// CellTwoCombo uses twoSelectorFill, and every other kind, plain Cell included, uses the
// one-selector fill.
QList<Row> Planner::planListFill(IQGroupArray *list, CellKind kind, bool refill)
{
    IQLocker lock(&mModel->pathMap);
    QList<Row> rows;
    if (kind == CellKind::CellTwoCombo)
        twoSelectorFill(list, &rows);
    else
        oneSelectorFill(list, refill, &rows);
    return rows;
}

// An element returns false, with the tag set and the rows cleared. A group list becomes a one- or
// two-selector cell depending on its ui module, and any other group becomes a plain cell.
bool Planner::planMemberCell(IQObject *member, Cell *cell)
{
    IQLocker lock(&mModel->pathMap);
    cell->tag = member->fullPath;
    cell->rows.clear();
    const QString alias = member->attr.alias();
    if (IQGroupArray *list = member->asGroupArray()) {
        cell->title = alias;
        if (list->attr.uiModule() == QLatin1String("double_index_list")) {
            cell->kind = CellKind::CellTwoCombo;
            twoSelectorFill(list, &cell->rows);
        } else {
            cell->kind = CellKind::CellOneCombo;
            oneSelectorFill(list, false, &cell->rows);
        }
        return true;
    }
    if (!member->isGroup())
        return false;
    auto *group = static_cast<IQGroup *>(member);
    cell->kind = CellKind::Cell;
    // The title falls back to "Param" when the path or the alias is empty.
    cell->title = !member->fullPath.isEmpty() && !alias.isEmpty() ? alias : QStringLiteral("Param");
    if (isArrayTable(member)) {
        Row row = arrayTableButton(group, Variant::Plain, -1, false);
        row.extendable = row.groupCopy->attr.isDynamic();
        cell->rows.append(row);
    } else {
        std::shared_ptr<IQGroup> copy = flattenedCopy(group);
        groupCellFill(copy.get(), &cell->rows);
    }
    return true;
}

// Unlike planMemberCell, the group is not flattened, and its subgroups become group buttons
// instead of being skipped. Each row gets the given page.
QList<Row> Planner::planGroupWindow(IQGroup *group, int page)
{
    IQLocker lock(&mModel->pathMap);
    QList<Row> rows;
    for (IQObject *m : group->children) {
        if (isArrayTable(m) && !m->isElement()) {
            Row row = arrayTableButton(static_cast<IQGroup *>(m), Variant::Plain, page, false);
            row.extendable = row.groupCopy->attr.isDynamic();
            rows.append(row);
        } else if (IQGroupArray *list = m->asGroupArray()) {
            rows.append(groupListButton(list, Variant::Plain, page));
        } else if (m->isGroup()) {
            rows.append(groupButton(static_cast<IQGroup *>(m), Variant::Plain, page, false));
        } else {
            rowRule(static_cast<IQElement *>(m), Variant::Plain, page, &rows);
        }
    }
    return rows;
}

// Page i holds entity i. Groups get flattened copies here rather than model pointers.
QList<Row> Planner::planListWindow(IQGroupArray *list)
{
    IQLocker lock(&mModel->pathMap);
    QList<Row> rows;
    for (int i = 0; i < list->entities.size(); ++i) {
        for (IQObject *m : list->entities.at(i)) {
            if (IQGroupArray *inner = m->asGroupArray())
                rows.append(groupListButton(inner, Variant::OneCombo, i));
            else if (m->isGroup())
                rows.append(groupButton(static_cast<IQGroup *>(m), Variant::OneCombo, i, true));
            else
                rowRule(static_cast<IQElement *>(m), Variant::OneCombo, i, &rows);
        }
    }
    return rows;
}

// The cell kind comes from mPendingCellType, not from the model. For "Cell", the tag must name a
// group; param titles the cell "Param" and keeps only element children. Any other type treats the
// tag as a group list. A hidden list still returns true, with a title and no rows.
bool Planner::planRefreshedCell(const QString &tag, bool param, Cell *cell)
{
    IQLocker lock(&mModel->pathMap);
    cell->tag = tag;
    cell->rows.clear();
    if (mPendingCellType == QLatin1String("Cell")) {
        IQObject *object = mModel->getObject(tag);
        if (!object || !object->isGroup())
            return false;
        auto *group = static_cast<IQGroup *>(object);
        cell->kind = CellKind::Cell;
        cell->title = param ? QStringLiteral("Param") : group->attr.alias();
        if (isArrayTable(group)) {
            Row row = arrayTableButton(group, Variant::Plain, -1, false);
            row.extendable = group->attr.isDynamic();
            cell->rows.append(row);
            return true;
        }
        for (IQObject *child : group->children) {
            if (child->attr.hide || (param && !child->isElement()))
                continue;
            cell->rows += planFill(child);
        }
        return true;
    }
    IQGroupArray *list = mModel->getGroupArray(tag);
    if (!list)
        return false;
    // Any pending type other than "CellTwoCombo", unknown ones included, gives a one-selector
    // cell.
    cell->kind = mPendingCellType == QLatin1String("CellTwoCombo") ? CellKind::CellTwoCombo : CellKind::CellOneCombo;
    cell->title = list->attr.alias();
    if (!list->attr.hide)
        cell->rows = planFill(list);
    return true;
}

// Builds a page's cells: first a "Param" cell of the group's direct elements, then one cell for
// each visible child that planMemberCell accepts. Since planMemberCell refuses elements, each
// element appears only in the Param cell. A null group gives no cells.
QList<Cell> Planner::planPage(IQGroup *group)
{
    IQLocker lock(&mModel->pathMap);
    QList<Cell> cells;
    if (!group)
        return cells;
    // The clone only gathers the direct element children. It decides whether a Param cell exists
    // and in what order its rows come, and it is released when planPage returns.
    std::unique_ptr<IQGroup> params(IQGroup::cloneFrom(group));
    for (IQObject *child : group->children)
        if (child->isElement())
            params->addChild(child);
    // The Param cell is added whenever there is an element, even if all of them are hidden and it
    // ends up with no rows.
    if (!params->children.isEmpty()) {
        Cell cell;
        cell.kind = CellKind::Cell;
        cell.tag = group->fullPath;
        cell.title = QStringLiteral("Param");
        for (IQObject *child : params->children)
            if (!child->attr.hide)
                cell.rows += planFill(child);
        cells.append(cell);
    }
    for (IQObject *child : group->children) {
        if (child->attr.hide)
            continue;
        Cell cell;
        if (planMemberCell(child, &cell))
            cells.append(cell);
    }
    return cells;
}

} // namespace PagePlan
