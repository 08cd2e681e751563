/*
 * Fills the platform table from a raw container's platform block, one text per row in column 0.
 */
#include "ISPPlatformInfoWindow.h"

#include "BlockText.h"
#include "RawParse.h"
#include "ui_ISPPlatformInfoWindow.h"

#include <QTableWidget>

ISPPlatformInfoWindow::ISPPlatformInfoWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ISPPlatformInfoWindow>())
{
    ui->setupUi(this);
}

ISPPlatformInfoWindow::~ISPPlatformInfoWindow() = default;

QTableWidget *ISPPlatformInfoWindow::table() const
{
    return ui->tableWidget;
}

void ISPPlatformInfoWindow::refresh(imageObject *image)
{
    if (!image)
        return;
    // Only a raw container fills the block; any other image shows the rows of the zero-initialized
    // block.
    PlatformInfo info{};
    if (image->kind() == kKindRawContainer)
        static_cast<RawParse *>(image)->getPlatformInfo(&info);
    const QStringList rows = BlockText::platformRows(info);
    // No more rows are written than both the text list and the table hold, and missing cells are
    // created.
    for (int row = 0; row < rows.size() && row < ui->tableWidget->rowCount(); ++row) {
        QTableWidgetItem *item = ui->tableWidget->item(row, 0);
        if (!item) {
            item = new QTableWidgetItem;
            ui->tableWidget->setItem(row, 0, item);
        }
        item->setText(rows[row]);
    }
}
