/*
 * Main window that emits windowClose before each close is accepted.
 */
#include "NewQMainWindow.h"

#include <QCloseEvent>

void NewQMainWindow::closeEvent(QCloseEvent *event)
{
    emit windowClose();
    event->accept();
}
