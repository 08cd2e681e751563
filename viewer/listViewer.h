#pragma once

#include <QListView>

class QFileSystemModel;

// The file list: the files (not directories) of the viewer's current directory.
class listViewer : public QListView
{
    Q_OBJECT

public:
    explicit listViewer(QWidget *parent = nullptr);
    ~listViewer() override;

    QFileSystemModel *fileModel() const { return mModel; }

protected:
    // A middle click with exactly one entry selected opens it, as a double click does.
    void mousePressEvent(QMouseEvent *event) override;

private:
    QFileSystemModel *mModel;
};

// Shows the directory `path` in the list.
void showDirectory(listViewer *view, const QString &path);
