/*
 * Answers hasChildren by listing the directory under the model's filter, so only directories with
 * matching entries show an arrow.
 */
#include "FileSystemModel.h"

#include <QDirIterator>

bool FileSystemModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    if (!parent.isValid())
        return true;
    if (parent.flags() & Qt::ItemNeverHasChildren)
        return false;
    QDirIterator it(filePath(parent), filter() | QDir::NoDotAndDotDot);
    return it.hasNext();
}
