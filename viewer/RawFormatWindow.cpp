/*
 * Fills the first column of the form's table with one text per header field, built by BlockText
 * from the container header.
 */
#include "RawFormatWindow.h"

#include "BlockText.h"
#include "RawParse.h"
#include "ui_RawFormatWindow.h"

#include <QTableWidget>

RawFormatWindow::RawFormatWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::RawFormat>())
{
    ui->setupUi(this);
}

RawFormatWindow::~RawFormatWindow() = default;

QTableWidget *RawFormatWindow::table() const
{
    return ui->twFormat;
}

void RawFormatWindow::refresh(imageObject *image)
{
    if (!image)
        return;
    RawHeader header{};
    // The cast happens only when the kind says raw container; otherwise raw stays null and the
    // header keeps its zero initialisation.
    const RawParse *raw = image->kind() == kKindRawContainer ? static_cast<RawParse *>(image) : nullptr;
    if (raw)
        raw->getRawHeader(&header);
    const QStringList rows = BlockText::rawFormatRows(header, raw);
    // Texts beyond the table's row count are dropped. Missing cells are created here because the
    // form may leave them empty.
    for (int row = 0; row < rows.size() && row < ui->twFormat->rowCount(); ++row) {
        QTableWidgetItem *item = ui->twFormat->item(row, 0);
        if (!item) {
            item = new QTableWidgetItem;
            ui->twFormat->setItem(row, 0, item);
        }
        item->setText(rows[row]);
    }
}
