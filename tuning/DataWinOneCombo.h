#pragma once

#include "CellSupport.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class UIGenerator;

// A group-list cell in a window of its own, titled with the tag: one stacked page per
// entity, chosen with the selector. READ asks the board for the list and closes the
// window (the answer opens a fresh one); WRITE sends it. "+" and "-" are shown but do
// nothing here. Closing the window releases the window and the cell.
class DataWinOneCombo : public QWidget
{
    Q_OBJECT

public:
    DataWinOneCombo(UIGenerator *cellParent, QString widgetTag, QString dataCellName);
    ~DataWinOneCombo() override;

    UIGenerator *cellParent = nullptr;
    QWidget *cellWindow = nullptr;
    QGridLayout *gridLayout = nullptr;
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
};
