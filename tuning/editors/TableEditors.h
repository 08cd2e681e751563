#pragma once

#include <QString>

class IQGroup;
class QWidget;
class UIGenerator;

// The table editors of array parameters and the array-table editor of array-table groups.
// A generator keeps at most one editor window per tag: a second request for a tag that is
// open brings that window to the front; closing a window forgets it.
namespace TableEditors {

// kind: "table", "tableOneCombo", "tableTwoCombo", "arrayTable", "arrayTableOneCombo" or
// "arrayTableTwoCombo"; group: the group an array-table row keeps.
void open(UIGenerator *generator, const QString &kind, const QString &widgetTag, IQGroup *group);

// The editor window open for widgetTag, or null.
QWidget *window(UIGenerator *generator, const QString &widgetTag);

} // namespace TableEditors
