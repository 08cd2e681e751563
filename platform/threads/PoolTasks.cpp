#include "PoolTasks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <mutex>

namespace {

// The lock every task is handed over under: one for all, in static memory (a lock in the
// task would be new memory that the pool's thread touches first).
std::mutex handOverMutex;

// A task as the pool runs it. The task is handed from the thread that made it to the
// pool's thread under handOverMutex: the pool's own hand-over goes through Qt's locks,
// which the thread sanitizer does not see, and it would take what the task reads for a race.
class PoolTask : public QRunnable
{
public:
    explicit PoolTask(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(handOverMutex);
        mTask = std::move(task);
    }

    void run() override
    {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(handOverMutex);
            task = std::move(mTask);
        }
        task();
    }

private:
    std::function<void()> mTask; // set by the maker, taken by run()
};

} // namespace

void runOnPool(std::function<void()> task, PoolStart start)
{
    if (!task)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        task();
        return;
    }
    if (start == PoolStart::AfterThisTurn) {
        QMetaObject::invokeMethod(
            app, [task = std::move(task)]() mutable { runOnPool(std::move(task)); }, Qt::QueuedConnection);
        return;
    }
    QThreadPool::globalInstance()->start(new PoolTask(std::move(task))); // deleted by the pool once it has run
}
