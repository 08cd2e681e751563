#pragma once

#include <QObject>

class QCoreApplication;

// Application-wide event filter that keeps the mouse wheel away from combo boxes,
// double spin boxes and double sliders: the wheel neither changes them nor reaches
// the widgets around them, so a page does not scroll under the pointer either.
// Widgets inside a popup (an open combo box list) still get the wheel.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    // Installs the guard on app (the running application when null) once; later calls
    // return the guard already installed. The application owns it; deleting it
    // uninstalls it.
    static WheelGuard *install(QCoreApplication *app = nullptr);

    // Whether a wheel event sent to receiver is swallowed.
    static bool guards(const QObject *receiver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QObject *parent);
};
