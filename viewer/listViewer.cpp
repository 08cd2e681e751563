/*
 * Shows the files of one directory through a QFileSystemModel that the view owns. showDirectory
 * points both model and view at a path, and a middle click is turned into the double-click signal.
 */
#include "listViewer.h"

#include <QFileSystemModel>
#include <QMouseEvent>

listViewer::listViewer(QWidget *parent)
    : QListView(parent)
{
    // The model has no Qt parent, so the destructor deletes it.
    mModel = new QFileSystemModel;
    mModel->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    setViewMode(QListView::ListMode);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    setWrapping(true);
    setDragEnabled(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setModel(mModel);
    // The connection is made only when the parent has the slot, so other parents get no
    // failed-connection warning.
    if (parent && parent->metaObject()->indexOfSlot("listViewerDoubleClicked(QModelIndex)") >= 0)
        connect(this, SIGNAL(doubleClicked(QModelIndex)), parent, SLOT(listViewerDoubleClicked(QModelIndex)));
}

listViewer::~listViewer()
{
    // The view lets go of the model before the model is deleted.
    setModel(nullptr);
    delete mModel;
}

void listViewer::mousePressEvent(QMouseEvent *event)
{
    // The base handler runs first, so the selection checked below is the one after this press.
    QListView::mousePressEvent(event);
    if (event->button() == Qt::MiddleButton) {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        if (selected.size() == 1)
            emit doubleClicked(selected.first());
    }
}

void showDirectory(listViewer *view, const QString &path)
{
    QFileSystemModel *model = view->fileModel();
    // setRootPath makes the model load that directory, and the root index then makes the view list
    // its entries.
    model->setRootPath(path);
    view->setRootIndex(model->index(path));
}
