/*
 * Shows directories from the file system root in one name column and turns drops into dropOp
 * signals. The tree owns its parentless model and detaches it before deleting it. dragEnterEvent
 * remembers the selected row so that handleDrop can select it again after the drag has moved the
 * current index.
 */
#include "FileSystemTree.h"

#include "FileSystemModel.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

FileSystemTree::FileSystemTree(QWidget *parent)
    : QTreeView(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    mModel = new FileSystemModel;
    mModel->setRootPath(QString());
    mModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    setModel(mModel);
    // In QFileSystemModel, columns 1 to 3 hold size, type and date, so only names show.
    for (int column = 1; column <= 3; ++column)
        hideColumn(column);
    header()->hide();
    connect(this, &QTreeView::expanded, this, &FileSystemTree::resizeTreeColumn);
    connect(this, &QTreeView::collapsed, this, &FileSystemTree::resizeTreeColumn);
}

FileSystemTree::~FileSystemTree()
{
    setModel(nullptr);
    delete mModel;
}

void FileSystemTree::resizeTreeColumn(const QModelIndex &index)
{
    resizeColumnToContents(0);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

void FileSystemTree::dragEnterEvent(QDragEnterEvent *event)
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows(0) : QModelIndexList();
    // With nothing selected the drag is not accepted, so no drop follows.
    if (rows.isEmpty())
        return;
    mDragSource = rows.first();
    event->acceptProposedAction();
}

void FileSystemTree::dragMoveEvent(QDragMoveEvent *event)
{
    // The current index follows the cursor to mark the drop target.
    setCurrentIndex(indexAt(event->pos()));
}

void FileSystemTree::dropEvent(QDropEvent *event)
{
    handleDrop(event->source(), event->mimeData(), event->keyboardModifiers());
}

void FileSystemTree::handleDrop(QObject *source, const QMimeData *data, Qt::KeyboardModifiers modifiers)
{
    // Only drags from inside the program, carrying at least one URL.
    if (!source || !data || data->urls().isEmpty())
        return;
    // dirOp tells whether the drag began in a directory tree. Only the first URL's local path is
    // passed on.
    const bool dirOp = qstrcmp(source->metaObject()->className(), "FileSystemTree") == 0;
    emit dropOp(modifiers, dirOp, data->urls().first().toLocalFile());
    if (mDragSource.isValid())
        setCurrentIndex(mDragSource);
}
