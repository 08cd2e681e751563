#pragma once

#include <QFileSystemModel>

// The directory tree's model: a directory without subdirectories has no children, so
// it shows no expand arrow.
class FileSystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    using QFileSystemModel::QFileSystemModel;

    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
};
