/*
 * Builds a page cell of plain rows. The shared plain tree is made under the generator and its
 * parts are copied into the cell's fields. The group box is then tied to the cell, placed in the
 * page, titled, tagged and faded in, and READ and WRITE are wired last.
 */
#include "DataCell.h"

#include "CellSupport.h"
#include "UIGenerator.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVariant>

DataCell::DataCell(UIGenerator *parentGenerator, QString tag, QString name, int targetCellIndex, int noRWBtnFlag)
    : QWidget(nullptr), cellParent(parentGenerator), widgetTag(tag), dataCellName(name)
{
    const CellSupport::PlainTree tree = CellSupport::buildPlainTree(cellParent);
    groupBox = tree.groupBox;
    verticalLayout = tree.verticalLayout;
    horizontalLayout = tree.horizontalLayout;
    pushButton_1 = tree.pushButton_1;
    pushButton_2 = tree.pushButton_2;
    horizontalSpacer = tree.horizontalSpacer;
    verticalLayout_2 = tree.verticalLayout_2;

    // The box is tied before it is placed, so from here on releasing the box also releases this
    // cell.
    mTie.tie(this, groupBox);
    CellSupport::placeInPage(cellParent, groupBox, targetCellIndex);

    CellSupport::setTexts(groupBox, dataCellName, pushButton_1, pushButton_2);
    groupBox->setProperty("cellTagName", widgetTag);
    if (noRWBtnFlag == 1) {
        pushButton_1->hide();
        pushButton_2->hide();
    }
    CellSupport::fadeIn(groupBox);

    CellSupport::connectGeneratorSlots(cellParent, false);
    // Without a generator, READ and WRITE stay unconnected.
    if (cellParent)
        CellSupport::connectPageReadWrite(this, pushButton_1, pushButton_2, cellParent, widgetTag, dataCellName,
                                          QStringLiteral("Cell"), false);
}

DataCell::~DataCell()
{
    mTie.release();
}
