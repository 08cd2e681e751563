/*
 * Shows the numeric members of one group as a table and writes edits back into the model. load
 * copies each member's values into mMembers under the path-map lock, then sizes and fills the
 * table. Every edit changes that copy first and then writes the whole member to its element.
 * markRow limits each row's editable cells to the member's own length, and the column buttons
 * reshape the affected elements. Table signals are blocked whenever the code itself sets cells, so
 * its own writes never reach onCellChanged.
 */
#include "ArrayTableUIEditor.h"

#include "IQModel.h"
#include "ui_ArrayTableUI.h"

#include <QDebug>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

using TableValues::ArrayMember;
using TableValues::Kind;

namespace {

const char *const kHeaderStyle = "QHeaderView::section{background:lightgray;}";

// Formats an element's current values for the before/after log: integers as they are, reals with
// up to 10 significant digits.
QString valuesText(const IQElement *e, Kind kind)
{
    QStringList out;
    if (kind == Kind::Unsigned)
        for (unsigned int v : e->uintArray())
            out << QString::number(v);
    else if (kind == Kind::Signed)
        for (int v : e->intArray())
            out << QString::number(v);
    else
        for (double v : e->doubleArray())
            out << QString::number(v, 'g', 10);
    return out.join(QLatin1Char(' '));
}

} // namespace

ArrayTableUIEditor::ArrayTableUIEditor(UIGenerator *generator, const QString &tag, Variant variant)
    : TableEditorWindow(generator, tag), ui(new Ui::ArrayTableUI), mVariant(variant)
{
    ui->setupUi(this);
}

ArrayTableUIEditor::~ArrayTableUIEditor() = default;

bool ArrayTableUIEditor::load(IQGroup *group)
{
    IQModel *m = model();
    if (!m)
        return false;
    QString label;
    {
        // The lock covers only reading the group; the table is built after it is released.
        IQLocker lock(&m->pathMap);
        IQGroup *source = group ? group : m->getGroup(mTag);
        if (!source) {
            qDebug().noquote() << "Can not find group: " + mTag;
            return false;
        }
        label = source->attr.alias();
        mMembers.clear();
        for (IQObject *child : source->children) {
            // The model's element under the child's path is preferred; the child itself is used
            // only when the model has none. Children that memberOf rejects add no row.
            IQElement *e = m->getElement(child->fullPath);
            if (!e)
                e = child->asElement();
            ArrayMember member;
            if (e && TableValues::memberOf(e, &member)) {
                member.alias = child->attr.alias();
                mMembers.push_back(member);
            }
            // The group's last member decides whether columns may change.
            mDynamic = child->attr.isDynamic();
            if (mVariant == Variant::TwoCombo)
                qDebug().noquote() << child->fullPath + QStringLiteral(" ") + QStringLiteral("dynamic:")
                                   << mDynamic;
        }
    }
    mColumns = TableValues::columnCount(mMembers);

    setWindowTitle(label);
    // The column buttons and their label show only for a dynamic group.
    const bool columnsChange = mDynamic;
    ui->label_2->setVisible(columnsChange);
    ui->addColumnBtn->setVisible(columnsChange);
    ui->removeColumnBtn->setVisible(columnsChange);

    QTableWidget *table = ui->arrayTableTableWidget;
    table->setRowCount(int(mMembers.size()));
    table->setColumnCount(mColumns);
    for (QHeaderView *header : {table->horizontalHeader(), table->verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setStyleSheet(QLatin1String(kHeaderStyle));
    }
    ui->fullpathLabel->setText(mTag);
    fillTable();

    connect(table, &QTableWidget::cellChanged, this, &ArrayTableUIEditor::onCellChanged);
    connect(ui->addColumnBtn, &QPushButton::clicked, this, &ArrayTableUIEditor::onAddColumn);
    connect(ui->removeColumnBtn, &QPushButton::clicked, this, &ArrayTableUIEditor::onRemoveColumn);
    return true;
}

void ArrayTableUIEditor::fillTable()
{
    QTableWidget *table = ui->arrayTableTableWidget;
    // Blocked so that filling the cells does not reach onCellChanged and write every value back.
    const QSignalBlocker blocker(table);
    QStringList labels;
    for (const ArrayMember &member : mMembers)
        labels << member.alias;
    table->setVerticalHeaderLabels(labels);
    for (int i = 0; i < int(mMembers.size()); ++i) {
        const ArrayMember &member = mMembers[size_t(i)];
        for (int j = 0; j < int(member.values.size()); ++j) {
            auto *item = new QTableWidgetItem(TableValues::fixedText(member.values[size_t(j)], member.digit));
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(i, j, item);
        }
        markRow(i);
    }
}

void ArrayTableUIEditor::markRow(int row)
{
    QTableWidget *table = ui->arrayTableTableWidget;
    const QSignalBlocker blocker(table);
    // Example: a member of 3 values in a 5-column table gets editable cells 0 to 2 and blank,
    // read-only items at 3 and 4. Items are created for empty slots so the flag can be set on
    // them.
    const int count = int(mMembers[size_t(row)].values.size());
    for (int j = 0; j < table->columnCount(); ++j) {
        QTableWidgetItem *item = table->item(row, j);
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, j, item);
        }
        const Qt::ItemFlags flags = item->flags();
        item->setFlags(j < count ? flags | Qt::ItemIsEditable : flags & ~Qt::ItemIsEditable);
    }
}

void ArrayTableUIEditor::writeMember(int row, bool reshape)
{
    const ArrayMember &member = mMembers[size_t(row)];
    IQModel *m = model();
    IQElement *e = m ? m->getElement(member.path) : nullptr;
    if (!e) {
        qDebug().noquote() << "Can not find element: " + member.path;
        return;
    }
    qDebug().noquote() << "ori data:" << valuesText(e, member.kind);
    // The declared size changes only for array elements and only on reshape. memberShape derives
    // rows and columns from the old declared sizes and the new value count.
    if (reshape && e->attr.isArray()) {
        int rows = 1, cols = 1;
        TableValues::memberShape(e->attr.size(0), e->attr.size(1), int(member.values.size()), &rows, &cols);
        e->resize(rows, cols);
    }
    if (member.kind == Kind::Unsigned) {
        std::vector<unsigned int> values;
        // static_cast truncates toward zero, so 2.7 would be stored as 2 in an integer member.
        for (double v : member.values)
            values.push_back(static_cast<unsigned int>(v));
        e->setUIntArray(values);
    } else if (member.kind == Kind::Signed) {
        std::vector<int> values;
        for (double v : member.values)
            values.push_back(static_cast<int>(v));
        e->setIntArray(values);
    } else {
        e->setDoubleArray(member.values);
    }
    qDebug().noquote() << "new data:" << valuesText(e, member.kind);
    // The baseline is brought level only after a reshape; a plain value edit leaves it alone.
    if (reshape)
        keepBaselineLevel(member.path);
}

void ArrayTableUIEditor::onCellChanged(int row, int column)
{
    if (row < 0 || row >= int(mMembers.size()) || column < 0)
        return;
    QTableWidget *table = ui->arrayTableTableWidget;
    QTableWidgetItem *item = table->item(row, column);
    const QString text = item ? item->text() : QString();
    ArrayMember &member = mMembers[size_t(row)];
    qDebug().noquote() << member.path + QStringLiteral(":") + text;
    if (size_t(column) >= member.values.size()) {
        // No value behind this cell: the member keeps its length.
        const QSignalBlocker blocker(table);
        if (item)
            item->setText(QString());
        return;
    }
    const TableValues::CellCheck check = TableValues::checkCell(member.kind, text, member.min, member.max);
    // A malformed entry leaves the member and its element unchanged and sends nothing.
    if (check.status == TableValues::CellCheck::Malformed) {
        warn(QStringLiteral("Value format error"));
        return;
    }
    if (check.status == TableValues::CellCheck::Clamped) {
        warn(TableValues::rangeMessage(member.min, member.max));
        // The clamped text is put back with signals blocked, so onCellChanged does not run again.
        const QSignalBlocker blocker(table);
        if (item)
            item->setText(check.text);
    }
    // The stored value is the checked one, such as the clamped bound rather than the typed text.
    // The whole member is then written without reshape and sent on.
    member.values[size_t(column)] = check.value;
    writeMember(row, false);
    autoWrite(member.path);
}

void ArrayTableUIEditor::onAddColumn()
{
    // The model copy grows first. The new table column then gets items and edit flags from
    // markRow, and every row is rewritten with reshape.
    TableValues::appendArrayColumn(mMembers);
    ++mColumns;
    QTableWidget *table = ui->arrayTableTableWidget;
    table->insertColumn(table->columnCount());
    for (int i = 0; i < int(mMembers.size()); ++i) {
        markRow(i);
        writeMember(i, true);
    }
}

void ArrayTableUIEditor::onRemoveColumn()
{
    QTableWidget *table = ui->arrayTableTableWidget;
    const int column = table->currentColumn();
    if (column < 0) {
        warn(QStringLiteral("Please select column first"));
        return;
    }
    // Refused when the removal would leave no column or would empty some member.
    if (mColumns <= 1 || TableValues::removalEmptiesMember(mMembers, column)) {
        warn(QStringLiteral("The last column can not be removed"));
        return;
    }
    table->removeColumn(column);
    // Clears the current cell, so a second click without a new selection gets column -1 and the
    // warning above.
    table->setCurrentCell(-1, -1);
    --mColumns;
    // Only the rows reported as changed are reshaped and rewritten.
    const std::vector<int> changed = TableValues::removeArrayColumn(mMembers, column);
    for (int i = 0; i < int(mMembers.size()); ++i)
        markRow(i);
    for (int i : changed)
        writeMember(i, true);
}
