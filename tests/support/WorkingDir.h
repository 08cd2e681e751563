// The process's current folder set for a scope and restored when it ends, early returns of
// failed checks included.
#pragma once

#include <QDir>
#include <QString>

class WorkingDir
{
public:
    explicit WorkingDir(const QString &path) : mPrevious(QDir::currentPath()) { mEntered = QDir::setCurrent(path); }
    ~WorkingDir() { QDir::setCurrent(mPrevious); }
    WorkingDir(const WorkingDir &) = delete;
    WorkingDir &operator=(const WorkingDir &) = delete;
    bool entered() const { return mEntered; }

private:
    QString mPrevious;
    bool mEntered = false;
};
