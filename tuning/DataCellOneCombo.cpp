#include "DataCellOneCombo.h"

DataCellOneCombo::DataCellOneCombo(QWidget *cellParent, QString tag, QString name, int, int)
    : QWidget(nullptr), widgetTag(tag), dataCellName(name)
{
    Q_UNUSED(cellParent)
}
