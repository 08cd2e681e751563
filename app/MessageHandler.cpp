#include "MessageHandler.h"

#include "log4qt/Logger.h"

#include <QMutex>
#include <QString>

namespace {

void forwardToFileLogger(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The logging layer never reports through Qt's message functions, so holding this
    // lock while it writes cannot come back here.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    Log4Qt::Logger *logger = Log4Qt::Logger::logger("File");
    switch (type) {
    case QtDebugMsg: logger->debug(message); break;
    case QtInfoMsg: logger->info(message); break;
    case QtWarningMsg: logger->warn(message); break;
    case QtCriticalMsg: logger->error(message); break;
    case QtFatalMsg: logger->fatal(message); break;
    }
}

} // namespace

void installFileLogMessageHandler()
{
    qInstallMessageHandler(forwardToFileLogger);
}
