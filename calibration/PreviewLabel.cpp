#include "PreviewLabel.h"

#include <QMouseEvent>

PreviewLabel::PreviewLabel(QWidget *parent) : QLabel(parent) {}

void PreviewLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        emit signalReleaseMouseRightButton(event->globalPos());
    QLabel::mouseReleaseEvent(event);
}
