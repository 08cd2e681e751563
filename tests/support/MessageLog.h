/*
 * Captures every Qt diagnostic message into a string list while an instance lives: the constructor
 * installs a static handler and keeps the handler it replaced, and the destructor puts that one
 * back. A function-local mutex guards both the list and the current-instance pointer, which the
 * handler reads from whichever thread logs.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the diagnostic lines (qDebug and friends) written while it lives.
class MessageLog
{
public:
    MessageLog()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        mPrevious = qInstallMessageHandler(&MessageLog::handler);
    }
    ~MessageLog()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(mPrevious);
        current() = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return mLines;
    }
    // Searches a copy taken under the lock, so the loop itself holds no lock; a line matches when
    // it contains text anywhere.
    bool contains(const QString &text) const
    {
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        return false;
    }
    void clear()
    {
        QMutexLocker lock(&mutex());
        mLines.clear();
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static MessageLog *&current()
    {
        static MessageLog *log = nullptr;
        return log;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mutex());
        // A message that arrives while no log is current is dropped, and none is passed on to the
        // previous handler.
        if (current())
            current()->mLines.append(message);
    }

    QtMessageHandler mPrevious = nullptr;
    QStringList mLines;
};
