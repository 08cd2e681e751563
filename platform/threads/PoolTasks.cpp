#include "PoolTasks.h"

#include <QCoreApplication>
#include <QThreadPool>

void runOnPool(std::function<void()> task)
{
    if (!task)
        return;
    QThreadPool *pool = QCoreApplication::instance() ? QThreadPool::globalInstance() : nullptr;
    if (!pool) {
        task();
        return;
    }
    pool->start(std::move(task));
}
