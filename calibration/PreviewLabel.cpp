/*
 * A right-button release emits the global screen position, then PictureLabel handles the release
 * as usual.
 */
#include "PreviewLabel.h"

#include <QMouseEvent>

PreviewLabel::PreviewLabel(QWidget *parent) : PictureLabel(parent) {}

void PreviewLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        emit signalReleaseMouseRightButton(event->globalPos());
    PictureLabel::mouseReleaseEvent(event);
}
