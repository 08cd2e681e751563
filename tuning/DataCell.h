#pragma once

#include "CellSupport.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class UIGenerator;

// A cell of a tuning page for one parameter group (or the page group's own leaf
// members, titled "Param"): a framed box with READ and WRITE and the rows in one
// column. The cell object itself is never shown; its group box stands in the page and
// carries the tag in the property "cellTagName". Cell and group box go together.
class DataCell : public QWidget
{
    Q_OBJECT

public:
    // targetCellIndex -1 appends the cell to the page, another value replaces the cell
    // at that position; noRWBtnFlag 1 hides READ and WRITE.
    DataCell(UIGenerator *cellParent, QString widgetTag, QString dataCellName, int targetCellIndex = -1,
             int noRWBtnFlag = 0);
    ~DataCell() override;

    UIGenerator *cellParent = nullptr;
    QGroupBox *groupBox = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pushButton_1 = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    // The rows go here, in arrival order.
    QVBoxLayout *verticalLayout_2 = nullptr;

    QString widgetTag;
    QString dataCellName;

private:
    CellSupport::HolderTie mTie;
};
