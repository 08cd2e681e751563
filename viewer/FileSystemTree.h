#pragma once

#include <QModelIndex>
#include <QTreeView>

class FileSystemModel;
class QMimeData;

// The directory tree of the "File System" dock: directories only, from the file system
// root. A drop is reported by dropOp; nothing is copied or moved.
class FileSystemTree : public QTreeView
{
    Q_OBJECT

public:
    explicit FileSystemTree(QWidget *parent = nullptr);
    ~FileSystemTree() override;

    FileSystemModel *fileModel() const { return mModel; }
    // What a drop does, given the drag's source widget (null from another application).
    void handleDrop(QObject *source, const QMimeData *data, Qt::KeyboardModifiers modifiers);

signals:
    void dropOp(Qt::KeyboardModifiers keyMods, bool dirOp, QString cpMvDirPath);

public slots:
    void resizeTreeColumn(const QModelIndex &index);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    FileSystemModel *mModel;
    QModelIndex mDragSource;
};
