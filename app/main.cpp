#include "log4qt/Logger.h"
#include "log4qt/PropertyConfigurator.h"

#include <QApplication>
#include <QMainWindow>
#include <QPoint>
#include <QVector>

int main(int argc, char *argv[])
{
    qRegisterMetaType<QVector<uint>>("QVector<uint>");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<QVector<QPoint>>("QVector<QPoint>");

    QApplication app(argc, argv);
    Log4Qt::PropertyConfigurator::configure(QCoreApplication::applicationDirPath() + QStringLiteral("/log.conf"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tonvix v2.0.1 - Alpha Release"));
    window.resize(920, 842);
    window.show();
    Log4Qt::Logger::logger("File")->debug("Tonvix_v2 UI setup success.");
    return app.exec();
}
