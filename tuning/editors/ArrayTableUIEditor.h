#pragma once

#include "TableEditorWindow.h"
#include "TableValues.h"

#include <memory>
#include <vector>

class IQGroup;

namespace Ui {
class ArrayTableUI;
}

// The array-table editor of an "array_table_ui" group: one table row per numeric member,
// one column per array index. Edits are checked against the member's range, written into
// the member and sent on; "+" and "-" add or remove a column in every member. Every
// window keeps the members of its own group, read when the window opens.
class ArrayTableUIEditor : public TableEditorWindow
{
    Q_OBJECT

public:
    // Where the row that opens the editor lives: a plain cell, or an entity page of a
    // one- or two-selector cell.
    enum class Variant { Plain, OneCombo, TwoCombo };

    ArrayTableUIEditor(UIGenerator *generator, const QString &tag, Variant variant);
    ~ArrayTableUIEditor() override;

    // Builds the table from the members of group (the group the row keeps; the model's
    // group under the tag when null). False when there is no such group.
    bool load(IQGroup *group);

private:
    void fillTable();
    // Cells past the end of a member's values show empty and take no edits.
    void markRow(int row);
    void onCellChanged(int row, int column);
    void onAddColumn();
    void onRemoveColumn();
    // Writes member row's values into its element; with reshape its declared size
    // follows the number of values and the baseline is brought level.
    void writeMember(int row, bool reshape);

    std::unique_ptr<Ui::ArrayTableUI> ui;
    Variant mVariant;
    std::vector<TableValues::ArrayMember> mMembers;
    int mColumns = 0;
    bool mDynamic = false;
};
