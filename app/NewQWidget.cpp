/*
 * Widget that emits windowClose, then accepts, whenever it closes.
 */
#include "NewQWidget.h"

#include <QCloseEvent>

void NewQWidget::closeEvent(QCloseEvent *event)
{
    emit windowClose();
    event->accept();
}
