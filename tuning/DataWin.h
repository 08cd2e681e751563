#pragma once

#include "CellSupport.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// A plain cell in a window of its own, titled with the tag. Its READ and WRITE do
// nothing. The window does not end the program when closed; closing it releases the
// window and the cell.
class DataWin : public QWidget
{
    Q_OBJECT

public:
    // cellParent is not used.
    DataWin(QWidget *cellParent, QString widgetTag, QString dataCellName);
    ~DataWin() override;

    QWidget *cellWindow = nullptr;
    QGridLayout *gridLayout = nullptr;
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
