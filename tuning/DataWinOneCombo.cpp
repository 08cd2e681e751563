#include "DataWinOneCombo.h"

DataWinOneCombo::DataWinOneCombo(QWidget *cellParent, QString tag, QString name, int, int)
    : QWidget(nullptr), widgetTag(tag), dataCellName(name)
{
    Q_UNUSED(cellParent)
}
