#pragma once

#include "CellSupport.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class UIGenerator;

// A cell of a tuning page for a list of lists: the outer selector picks an outer
// entity, the inner selector one entity of that entity's inner list. The stacked
// widget holds one page per inner entity over all outer entities in order, so the
// page of (outer i, inner j) is the inner-entity count of outer entities 0 .. i-1
// plus j. "+" and "-" add and remove entities on either level.
class DataCellTwoCombo : public QWidget
{
    Q_OBJECT

public:
    DataCellTwoCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName, int targetCellIndex = -1,
                     int noRWBtnFlag = 0);
    ~DataCellTwoCombo() override;

    // The "Input" pop-up of either "+" while it is open, else null.
    QWidget *inputPopup() const { return mPopup; }

    UIGenerator *cellParent = nullptr;
    QGroupBox *groupBox = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QPushButton *pushButton_1 = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLineEdit *index1Text = nullptr;
    QComboBox *comboBox_1 = nullptr;
    QPushButton *pushButton_add_1 = nullptr;
    QPushButton *pushButton_remove_1 = nullptr;
    QLineEdit *index2Text = nullptr;
    QComboBox *comboBox_2 = nullptr;
    QPushButton *pushButton_add_2 = nullptr;
    QPushButton *pushButton_remove_2 = nullptr;
    QStackedWidget *stackedWidget = nullptr;

    QString widgetTag;
    QString dataCellName;

private:
    void showOuterEntity(int index);
    void showInnerEntity(int index);

    QPointer<UIGenerator> mGenerator;
    CellSupport::HolderTie mTie;
    QPointer<QWidget> mPopup;
};
