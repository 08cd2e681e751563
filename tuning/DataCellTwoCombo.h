#pragma once

#include <QString>
#include <QWidget>

class UIGenerator;

// A cell of a tuning page.
class DataCellTwoCombo : public QWidget
{
    Q_OBJECT

public:
    DataCellTwoCombo(QWidget *cellParent, QString widgetTag, QString dataCellName, int targetCellIndex = -1, int noRWBtnFlag = 0);

    QString widgetTag;
    QString dataCellName;
};
