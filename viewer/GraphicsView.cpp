/*
 * Adds mouse-move reporting and Ctrl+wheel zoom of the owning View to a plain graphics view.
 */
#include "GraphicsView.h"

#include "View.h"

#include <QMouseEvent>
#include <QWheelEvent>

GraphicsView::GraphicsView(View *owner)
    : mOwner(owner)
{
}

void GraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMovePoint(event->pos());
    QGraphicsView::mouseMoveEvent(event);
}

void GraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QGraphicsView::mouseDoubleClickEvent(event);
    // Ignoring the event after the scene has handled it lets it reach the parent.
    event->ignore();
}

void GraphicsView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (mOwner) {
            if (event->angleDelta().y() > 0)
                mOwner->zoomIn(kWheelSteps);
            else
                mOwner->zoomOut(kWheelSteps);
        }
        event->accept();
        return;
    }
    // Without Ctrl the wheel scrolls as usual.
    QGraphicsView::wheelEvent(event);
}
