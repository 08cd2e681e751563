#pragma once

#include "CellSupport.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class UIGenerator;

// A cell of a tuning page for a group list: READ, WRITE, the entity selector and "+"
// and "-" on top, one stacked page per entity below. Selector item k, stacked page k
// and entity k of the list correspond. "+" asks for a name and appends a copy of the
// last entity, "-" removes the selected one; both rebuild the cell from the model.
class DataCellOneCombo : public QWidget
{
    Q_OBJECT

public:
    DataCellOneCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName, int targetCellIndex = -1,
                     int noRWBtnFlag = 0);
    ~DataCellOneCombo() override;

    // The "Input" pop-up of "+" while it is open, else null.
    QWidget *inputPopup() const { return mPopup; }

    UIGenerator *cellParent = nullptr;
    QGroupBox *groupBox = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pushButton_1 = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QComboBox *comboBox = nullptr;
    QPushButton *pushButton_add = nullptr;
    QPushButton *pushButton_remove = nullptr;
    QStackedWidget *stackedWidget = nullptr;

    QString widgetTag;
    QString dataCellName;

private:
    CellSupport::HolderTie mTie;
    QPointer<QWidget> mPopup;
};
