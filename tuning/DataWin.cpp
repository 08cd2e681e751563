/*
 * Builds a plain cell inside a separate window. CellSupport helpers create the window and widget
 * tree, the parts are copied into public fields, the group box goes into the window's grid, and
 * the cell is tied to the window before the window is shown.
 */
#include "DataWin.h"

#include "CellSupport.h"

#include <QGridLayout>
#include <QGroupBox>

DataWin::DataWin(QWidget *cellParent, QString tag, QString name)
    : QWidget(nullptr), widgetTag(tag), dataCellName(name)
{
    Q_UNUSED(cellParent)
    cellWindow = CellSupport::newCellWindow(widgetTag, &gridLayout);
    const CellSupport::PlainTree tree = CellSupport::buildPlainTree(cellWindow);
    groupBox = tree.groupBox;
    verticalLayout = tree.verticalLayout;
    horizontalLayout = tree.horizontalLayout;
    pushButton_1 = tree.pushButton_1;
    pushButton_2 = tree.pushButton_2;
    horizontalSpacer = tree.horizontalSpacer;
    verticalLayout_2 = tree.verticalLayout_2;
    gridLayout->addWidget(groupBox, 0, 0);

    // The tie is made before the texts are set and the window is shown, so the window and this
    // cell are linked from the start.
    mTie.tie(this, cellWindow);
    CellSupport::setTexts(groupBox, dataCellName, pushButton_1, pushButton_2);
    cellWindow->show();
}

DataWin::~DataWin()
{
    mTie.release();
}
