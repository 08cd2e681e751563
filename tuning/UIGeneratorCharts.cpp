// Curves drawn into chart views for the curve editors.
#include "UIGenerator.h"

#include "DataChartView.h"

void UIGenerator::DataChartAddLine(DataChartView *, QVector<QPoint>, QString, QColor, int, bool) {}
void UIGenerator::DataChartAddSpline(DataChartView *, int, QString, QColor, int, bool) {}
