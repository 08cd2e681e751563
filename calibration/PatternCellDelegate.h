#pragma once

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

// The editor of a table cell takes only keys that keep its text a start of pattern, and
// the cell is written only from a text that matches it whole: a cell never holds what it
// cannot take. The pattern outlives the delegate (a string literal).
class PatternCellDelegate : public QStyledItemDelegate
{
public:
    PatternCellDelegate(const char *pattern, QObject *parent) : QStyledItemDelegate(parent), mPattern(pattern) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(mPattern)), edit));
        return edit;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        if (edit && edit->hasAcceptableInput())
            model->setData(index, edit->text(), Qt::EditRole);
    }

private:
    const char *mPattern;
};
