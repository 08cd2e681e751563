#pragma once

#include <QString>

class IQGroup;
class UIGenerator;

// The table editors of array parameters and the array-table editor of array-table groups.
namespace TableEditors {

// kind: "table", "tableOneCombo", "tableTwoCombo", "arrayTable", "arrayTableOneCombo" or
// "arrayTableTwoCombo"; group: the group an array-table row keeps.
void open(UIGenerator *generator, const QString &kind, const QString &widgetTag, IQGroup *group);

} // namespace TableEditors
