#pragma once

#include <QString>
#include <QWidget>

class UIGenerator;

// A cell of a tuning page.
class DataWinOneCombo : public QWidget
{
    Q_OBJECT

public:
    DataWinOneCombo(QWidget *cellParent, QString widgetTag, QString dataCellName, int targetCellIndex = -1, int noRWBtnFlag = 0);

    QString widgetTag;
    QString dataCellName;
};
