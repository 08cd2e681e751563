/*
 * Fills the frame-information table from a raw container's frame block, one text per row in column
 * 0.
 */
#include "FrameInfoWindow.h"

#include "BlockText.h"
#include "RawParse.h"
#include "ui_FrameInfoWindow.h"

#include <QTableWidget>

FrameInfoWindow::FrameInfoWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::FrameInfoWindow>())
{
    ui->setupUi(this);
}

FrameInfoWindow::~FrameInfoWindow() = default;

QTableWidget *FrameInfoWindow::table() const
{
    return ui->twFrameinfo;
}

void FrameInfoWindow::refresh(imageObject *image)
{
    if (!image)
        return;
    // Only a raw container fills the block; any other image shows the rows of the zero-initialized
    // block.
    FrameInfo info{};
    if (image->kind() == kKindRawContainer)
        static_cast<RawParse *>(image)->getFrameInfo(&info);
    const QStringList rows = BlockText::frameInfoRows(info);
    // No more rows are written than both the text list and the table hold, and missing cells are
    // created.
    for (int row = 0; row < rows.size() && row < ui->twFrameinfo->rowCount(); ++row) {
        QTableWidgetItem *item = ui->twFrameinfo->item(row, 0);
        if (!item) {
            item = new QTableWidgetItem;
            ui->twFrameinfo->setItem(row, 0, item);
        }
        item->setText(rows[row]);
    }
}
