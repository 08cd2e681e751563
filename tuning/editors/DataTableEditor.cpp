/*
 * Keeps a flat row-major copy of one element's values (numbers widened to double, or texts), read
 * once in load() while the model's path map is locked, and mirrors it in a QTableWidget. Each cell
 * edit is checked against the element's range, patched into the copy at row * columns + column,
 * written back whole through the element's typed setter and sent with autoWrite. Size changes
 * update the widget and the copy, then the counts, and end in commitSize(). load() must run first:
 * it sets the kind, shape and range the handlers use, and only then connects them.
 */
#include "DataTableEditor.h"

#include "IQModel.h"
#include "PagePlan.h"
#include "ui_DataTableEdit.h"

#include <QDebug>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

using TableValues::Kind;

namespace {

const char *const kHeaderStyle = "QHeaderView::section{background:lightgray;}";

// Space-separated, up to 10 significant digits; used only for the debug dump in load().
QString joined(const std::vector<double> &values)
{
    QStringList out;
    for (double v : values)
        out << QString::number(v, 'g', 10);
    return out.join(QLatin1Char(' '));
}

} // namespace

DataTableEditor::DataTableEditor(UIGenerator *generator, const QString &tag, Variant variant)
    : TableEditorWindow(generator, tag), ui(new Ui::DataTableEdit), mVariant(variant)
{
    ui->setupUi(this);
}

DataTableEditor::~DataTableEditor() = default;

// Looks the tag up again on each call; a null model or element is logged and gives null, and every
// caller then returns without changing anything.
IQElement *DataTableEditor::element() const
{
    IQModel *m = model();
    IQElement *e = m ? m->getElement(mTag) : nullptr;
    if (!e)
        qDebug().noquote() << "Can not find element: " + mTag;
    return e;
}

// The stored count, which can be smaller than rows x columns; fillTable leaves the cells past it
// empty.
int DataTableEditor::valueCount() const
{
    return mKind == Kind::Text ? mTexts.size() : int(mNumbers.size());
}

bool DataTableEditor::load()
{
    IQModel *m = model();
    if (!m)
        return false;
    {
        // Everything needed from the element is copied into members inside this scope; the widget
        // work below runs after the lock is released.
        IQLocker lock(&m->pathMap);
        IQElement *e = element();
        if (!e)
            return false;
        // The kind picks which array getter is used below and which setter writeValues uses later;
        // a type with no table kind ends the load.
        mKind = TableValues::kindOfType(e->attr.type());
        if (mKind == Kind::None) {
            qDebug().noquote() << mTag + QStringLiteral(": no table for type ") + e->attr.type();
            return false;
        }
        mRows = e->attr.size(0);
        mCols = e->attr.size(1);
        mDynamic = e->attr.dynamicValue;
        mLabel = e->attr.alias().isEmpty() ? e->attr.name() : e->attr.alias();
        if (mKind == Kind::Text) {
            mTexts = e->stringList();
        } else {
            // The range feeds the window title and the checkCell limits in onCellChanged; mDigit
            // sets the decimals of each shown number.
            PagePlan::Planner::rangeOf(e, &mMin, &mMax);
            mDigit = PagePlan::Planner::digitOf(e);
            mNumbers.clear();
            // Integer arrays are widened to double so one vector serves every number kind;
            // writeValues casts back by mKind.
            if (mKind == Kind::Unsigned)
                for (unsigned int v : e->uintArray())
                    mNumbers.push_back(double(v));
            else if (mKind == Kind::Signed)
                for (int v : e->intArray())
                    mNumbers.push_back(double(v));
            else
                mNumbers = e->doubleArray();
        }
    }
    qDebug().noquote() << "rowNum:" << mRows;
    qDebug().noquote() << "columnNum:" << mCols;
    qDebug().noquote() << mTag + QStringLiteral("#") + mLabel + QStringLiteral("#show data");
    qDebug().noquote() << "mDataList:" << (mKind == Kind::Text ? mTexts.join(QLatin1Char(' ')) : joined(mNumbers));
    // On selector pages an element with no values opens no window; a plain cell still shows an
    // empty grid of the element's shape.
    if (mVariant != Variant::Plain && valueCount() == 0)
        return false;

    setWindowTitle(mKind == Kind::Text ? mLabel : TableValues::rangeTitle(mLabel, mMin, mMax));
    QTableWidget *table = ui->dataTableWidget;
    table->setRowCount(mRows);
    table->setColumnCount(mCols);
    table->resizeColumnsToContents();
    for (QHeaderView *header : {table->horizontalHeader(), table->verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setStyleSheet(QLatin1String(kHeaderStyle));
    }
    // Height is 40 pixels per row plus 100: five rows give 300. The width is kept.
    resize(width(), 40 * table->rowCount() + 100);
    ui->wigetTagLabel->setText(mTag);
    fillTable();

    // Connected after fillTable, so from here on only user edits reach onCellChanged.
    connect(table, &QTableWidget::cellChanged, this, &DataTableEditor::onCellChanged);
    showSizeButtons();
    connect(ui->addRowBtn, &QPushButton::clicked, this, &DataTableEditor::onAddRow);
    connect(ui->removeRowBtn, &QPushButton::clicked, this, &DataTableEditor::onRemoveRow);
    connect(ui->addColumnBtn, &QPushButton::clicked, this, &DataTableEditor::onAddColumn);
    connect(ui->removeColumnBtn, &QPushButton::clicked, this, &DataTableEditor::onRemoveColumn);
    return true;
}

void DataTableEditor::fillTable()
{
    QTableWidget *table = ui->dataTableWidget;
    // Blocks cellChanged while the items are set, so filling never counts as an edit and writes
    // nothing back.
    const QSignalBlocker blocker(table);
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mCols; ++c) {
            // Row-major: with 3 columns, cell (1, 2) shows value 5.
            const int k = r * mCols + c;
            QString text;
            if (k < valueCount())
                text = mKind == Kind::Text ? mTexts.at(k) : TableValues::fixedText(mNumbers[size_t(k)], mDigit);
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(r, c, item);
        }
    }
}

void DataTableEditor::showSizeButtons()
{
    const TableValues::SizeButtons shown = TableValues::sizeButtons(mDynamic);
    ui->addRowBtn->setVisible(shown.rows);
    ui->removeRowBtn->setVisible(shown.rows);
    ui->addColumnBtn->setVisible(shown.columns);
    ui->removeColumnBtn->setVisible(shown.columns);
}

// Sends the whole copy, not just the changed cell, through the setter of the element's kind; the
// integer kinds convert each double with a cast, which drops any fraction.
void DataTableEditor::writeValues(IQElement *e)
{
    switch (mKind) {
    case Kind::Unsigned: {
        std::vector<unsigned int> values;
        values.reserve(mNumbers.size());
        for (double v : mNumbers)
            values.push_back(static_cast<unsigned int>(v));
        e->setUIntArray(values);
        break;
    }
    case Kind::Signed: {
        std::vector<int> values;
        values.reserve(mNumbers.size());
        for (double v : mNumbers)
            values.push_back(static_cast<int>(v));
        e->setIntArray(values);
        break;
    }
    case Kind::Real: e->setDoubleArray(mNumbers); break;
    case Kind::Text:
        e->setStringList(mTexts);
        // The text setter records one row of all strings; the table's shape stays.
        if (qint64(mTexts.size()) == qint64(mRows) * mCols)
            e->resize(mRows, mCols);
        break;
    case Kind::None: break;
    }
}

// Resizes before writing, so a text element's own resize in writeValues has the last word; size
// changes end in keepBaselineLevel, where a cell edit uses autoWrite instead.
void DataTableEditor::commitSize(IQElement *e)
{
    e->resize(mRows, mCols);
    writeValues(e);
    keepBaselineLevel(mTag);
}

void DataTableEditor::onCellChanged(int row, int column)
{
    QTableWidget *table = ui->dataTableWidget;
    QTableWidgetItem *item = table->item(row, column);
    const QString text = item ? item->text() : QString();
    qDebug().noquote() << mTag + QStringLiteral(":") + text;
    // Cells outside the shape the copy knows are logged above and otherwise ignored.
    if (row < 0 || column < 0 || row >= mRows || column >= mCols)
        return;
    IQElement *e = element();
    if (!e)
        return;
    const int k = row * mCols + column;

    if (mKind == Kind::Text) {
        // Brought to the grid with empty text as the fill before indexing, since k can lie past
        // the values read: a 2 x 3 grid loaded with 4 strings and edited at (1, 2) gives k = 5.
        TableValues::fitGrid(mTexts, mRows, mCols, QString());
        mTexts[k] = text;
    } else {
        // A malformed number changes neither the copy nor the element, and the cell keeps what was
        // typed; a clamped one is warned about and its cell rewritten under a signal blocker so
        // the rewrite does not come back here.
        const TableValues::CellCheck check = TableValues::checkCell(mKind, text, mMin, mMax);
        if (check.status == TableValues::CellCheck::Malformed) {
            warn(QStringLiteral("Value format error"));
            return;
        }
        if (check.status == TableValues::CellCheck::Clamped) {
            warn(TableValues::rangeMessage(mMin, mMax));
            const QSignalBlocker blocker(table);
            if (item)
                item->setText(check.text);
        }
        TableValues::fitGrid(mNumbers, mRows, mCols, 0.0);
        mNumbers[size_t(k)] = check.value;
    }
    // The clamped value, not the typed one, is what the element receives.
    writeValues(e);
    autoWrite(mTag);
}

void DataTableEditor::onAddRow()
{
    IQElement *e = element();
    if (!e)
        return;
    QTableWidget *table = ui->dataTableWidget;
    // The row is appended at the bottom whatever is selected, matching appendRow on the copy.
    table->insertRow(table->rowCount());
    if (mKind == Kind::Text)
        TableValues::appendRow(mTexts, mRows, mCols, QString());
    else
        TableValues::appendRow(mNumbers, mRows, mCols, 0.0);
    // appendRow gets the shape before the change; the count follows it.
    ++mRows;
    commitSize(e);
}

void DataTableEditor::onRemoveRow()
{
    QTableWidget *table = ui->dataTableWidget;
    // The widget's current row decides what goes; -1 means none is current.
    const int row = table->currentRow();
    if (row < 0) {
        warn(QStringLiteral("Please select row first"));
        return;
    }
    // An element keeps at least one row: the model takes no empty size.
    if (mRows <= 1) {
        warn(QStringLiteral("The last row can not be removed"));
        return;
    }
    IQElement *e = element();
    if (!e)
        return;
    table->removeRow(row);
    // Clearing the current cell makes a following remove ask for a new selection instead of taking
    // a neighbouring row.
    table->setCurrentCell(-1, -1);
    if (mKind == Kind::Text)
        TableValues::removeRow(mTexts, mRows, mCols, row, QString());
    else
        TableValues::removeRow(mNumbers, mRows, mCols, row, 0.0);
    --mRows;
    commitSize(e);
}

void DataTableEditor::onAddColumn()
{
    IQElement *e = element();
    if (!e)
        return;
    // Here the copy is widened before the widget column is added, the reverse of onAddRow; both
    // are done before commitSize.
    if (mKind == Kind::Text)
        TableValues::appendColumn(mTexts, mRows, mCols, QString());
    else
        TableValues::appendColumn(mNumbers, mRows, mCols, 0.0);
    ++mCols;
    QTableWidget *table = ui->dataTableWidget;
    table->insertColumn(table->columnCount());
    commitSize(e);
}

void DataTableEditor::onRemoveColumn()
{
    QTableWidget *table = ui->dataTableWidget;
    const int column = table->currentColumn();
    if (column < 0) {
        warn(QStringLiteral("Please select column first"));
        return;
    }
    // As with rows, at least one column always stays.
    if (mCols <= 1) {
        warn(QStringLiteral("The last column can not be removed"));
        return;
    }
    IQElement *e = element();
    if (!e)
        return;
    table->removeColumn(column);
    table->setCurrentCell(-1, -1);
    if (mKind == Kind::Text)
        TableValues::removeColumn(mTexts, mRows, mCols, column, QString());
    else
        TableValues::removeColumn(mNumbers, mRows, mCols, column, 0.0);
    --mCols;
    commitSize(e);
}
