#include "WheelGuard.h"

#include "QDoubleSlider.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QWidget>

WheelGuard::WheelGuard(QObject *parent)
    : QObject(parent)
{
}

WheelGuard *WheelGuard::install(QCoreApplication *app)
{
    if (!app)
        app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (auto *existing = app->findChild<WheelGuard *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto *guard = new WheelGuard(app);
    app->installEventFilter(guard);
    return guard;
}

bool WheelGuard::guards(const QObject *receiver)
{
    if (!receiver || !receiver->isWidgetType())
        return false;
    // The receiver itself or an inner part of it (a combo box's line edit, a spin box's
    // editor); the walk stops at a window so that popups keep the wheel.
    for (auto *widget = static_cast<const QWidget *>(receiver); widget; widget = widget->parentWidget()) {
        // A form whose spin boxes are meant to take the wheel marks them.
        if (widget->property("wheelAllowed").toBool())
            return false;
        if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QDoubleSpinBox *>(widget) ||
            qobject_cast<const QDoubleSlider *>(widget))
            return true;
        if (widget->isWindow())
            break;
    }
    return false;
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && guards(watched)) {
        // Accepted and consumed: the application stops passing it to the parents.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
