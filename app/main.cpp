/*
 * Registers the four QVector types as named metatypes so that queued signals can carry them,
 * installs WheelGuard on the application, then runs the main window until it exits.
 */
#include "Tonvix_v2.h"
#include "WheelGuard.h"

#include <QApplication>
#include <QPoint>
#include <QVector>

int main(int argc, char *argv[])
{
    qRegisterMetaType<QVector<uint>>("QVector<uint>");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<QVector<QPoint>>("QVector<QPoint>");

    QApplication app(argc, argv);
    WheelGuard::install(&app);
    Tonvix_v2 window;
    window.show();
    return app.exec();
}
