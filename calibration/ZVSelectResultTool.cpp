/*
 * Builds two tick-box tables, one per name list, from the entries buildSelectResultEntries
 * derives. Each entry carries a row's initial tick, its name, whether the name is in both lists,
 * and the partner row in the other table. Shared rows are shaded. Ticking or unticking a shared
 * row sets its partner to the opposite state. Save reads every row's tick in order and emits the
 * two flag lists, and both Save and Cancel close the self-deleting window.
 */
#include "ZVSelectResultTool.h"

#include "ui_ZVSelectResultTool.h"

#include <QHeaderView>
#include <QTableWidgetItem>

namespace {
// The shading for rows whose name appears in both lists.
const QColor kPairColour(220, 220, 220);
}

ZVSelectResultTool::ZVSelectResultTool(QStringList xmlNames, QStringList calibNames, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::ZVSelectResultTool), mXmlNames(std::move(xmlNames)),
      mCalibNames(std::move(calibNames))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(ui->btnSave, &QPushButton::clicked, this, &ZVSelectResultTool::save_on_clicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &ZVSelectResultTool::cancel_on_clicked);
    // This connection is in the same thread, so it runs directly. The two emits below fill both
    // tables before the constructor goes on.
    connect(this, &ZVSelectResultTool::signalSetTableParameter, this, &ZVSelectResultTool::slotSetTableParameter);
    setUpTable(ui->tableXml);
    setUpTable(ui->tableCalib);
    mEntries = buildSelectResultEntries(mXmlNames, mCalibNames);
    emit signalSetTableParameter(ui->tableXml, mEntries.xml);
    emit signalSetTableParameter(ui->tableCalib, mEntries.calib);
    // cellChanged is connected only after filling. Otherwise the setItem and setCheckState calls
    // made while filling would already trigger the partner logic.
    connect(ui->tableXml, &QTableWidget::cellChanged, this, &ZVSelectResultTool::xml_table_cell_changed);
    connect(ui->tableCalib, &QTableWidget::cellChanged, this, &ZVSelectResultTool::calib_table_cell_changed);
}

ZVSelectResultTool::~ZVSelectResultTool()
{
    delete ui;
}

void ZVSelectResultTool::setUpTable(QTableWidget *table)
{
    table->setColumnCount(2);
    const char *const headers[2] = {"Sel.", "Name"};
    for (int c = 0; c < 2; ++c) {
        auto *item = new QTableWidgetItem(QLatin1String(headers[c]));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setHorizontalHeaderItem(c, item);
    }
    table->horizontalHeader()->setMinimumHeight(30);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // Names cannot be edited. The tick boxes stay clickable, because toggling a check state is not
    // an edit.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void ZVSelectResultTool::slotSetTableParameter(QTableWidget *table, QVector<SelectResult> vecselect)
{
    if (!table)
        return;
    for (int i = 0; i < vecselect.size(); ++i) {
        const SelectResult &r = vecselect.at(i);
        table->insertRow(i);
        auto *check = new QTableWidgetItem();
        check->setCheckState(r.selected ? Qt::Checked : Qt::Unchecked);
        auto *name = new QTableWidgetItem(r.name);
        if (r.inBothLists) {
            check->setBackground(kPairColour);
            name->setBackground(kPairColour);
        }
        table->setItem(i, 0, check);
        table->setItem(i, 1, name);
    }
}

void ZVSelectResultTool::setPartner(QTableWidget *from, int row, QTableWidget *to, int partnerRow)
{
    QTableWidgetItem *mine = from->item(row, 0);
    QTableWidgetItem *other = to->item(partnerRow, 0);
    if (!mine || !other)
        return;
    // The partner becomes the opposite of this row. Its own cellChanged then calls back with the
    // roles swapped and wants this row's present state, so nothing changes and the exchange stops
    // after one round trip.
    const Qt::CheckState wanted = mine->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    if (other->checkState() != wanted)
        other->setCheckState(wanted);
}

void ZVSelectResultTool::xml_table_cell_changed(int row, int col)
{
    // Rows whose name is in one list only have no partner and get -1.
    const int partner = mEntries.xmlPartner.value(row, -1);
    if (col == 0 && partner >= 0)
        setPartner(ui->tableXml, row, ui->tableCalib, partner);
}

void ZVSelectResultTool::calib_table_cell_changed(int row, int col)
{
    const int partner = mEntries.calibPartner.value(row, -1);
    if (col == 0 && partner >= 0)
        setPartner(ui->tableCalib, row, ui->tableXml, partner);
}

void ZVSelectResultTool::save_on_clicked()
{
    const auto flags = [](QTableWidget *table) {
        QVector<bool> out;
        for (int r = 0; r < table->rowCount(); ++r)
            out.append(table->item(r, 0) && table->item(r, 0)->checkState() == Qt::Checked);
        return out;
    };
    const QVector<bool> xml = flags(ui->tableXml);
    const QVector<bool> calib = flags(ui->tableCalib);
    // The window stays on top: the Save IQ File dialog the choice opens would be under it.
    hide();
    emit signalSendSelectedResult(xml, calib);
    close();
}

void ZVSelectResultTool::cancel_on_clicked()
{
    close();
}
