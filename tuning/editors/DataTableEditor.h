#pragma once

#include "TableEditorWindow.h"
#include "TableValues.h"

#include <QStringList>

#include <memory>
#include <vector>

class IQElement;

namespace Ui {
class DataTableEdit;
}

// The table editor of one array parameter: its values laid out as rows x columns, each
// edit checked, written into the element and sent on, rows and columns added and
// removed where the element's dynamic attribute allows it. Every window keeps the
// values of its own element, read when the window opens.
class DataTableEditor : public TableEditorWindow
{
    Q_OBJECT

public:
    // Where the row that opens the editor lives: a plain cell, or an entity page of a
    // one- or two-selector cell.
    enum class Variant { Plain, OneCombo, TwoCombo };

    DataTableEditor(UIGenerator *generator, const QString &tag, Variant variant);
    ~DataTableEditor() override;

    // Reads the element under the tag and fills the window. False when there is nothing
    // to edit: no such element, an element that is no number or text array, or (on
    // selector pages) an element without values.
    bool load();

private:
    IQElement *element() const;
    void fillTable();
    void showSizeButtons();
    void onCellChanged(int row, int column);
    void onAddRow();
    void onRemoveRow();
    void onAddColumn();
    void onRemoveColumn();
    // Hands the values to the element's setter; a text element keeps rows x columns.
    void writeValues(IQElement *e);
    // Gives the element the table's size, writes the values, brings the baseline level.
    void commitSize(IQElement *e);
    int valueCount() const;

    std::unique_ptr<Ui::DataTableEdit> ui;
    Variant mVariant;
    TableValues::Kind mKind = TableValues::Kind::None;
    QString mLabel;
    int mRows = 0;
    int mCols = 0;
    double mMin = 0.0;
    double mMax = 0.0;
    int mDigit = 0;
    int mDynamic = 0;
    std::vector<double> mNumbers;
    QStringList mTexts;
};
