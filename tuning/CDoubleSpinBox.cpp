#include "CDoubleSpinBox.h"

#include <QWheelEvent>

CDoubleSpinBox::CDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
}

CDoubleSpinBox::~CDoubleSpinBox() = default;

void CDoubleSpinBox::mouseReleaseEvent(QMouseEvent *event)
{
    emit editingFinished();
    QAbstractSpinBox::mouseReleaseEvent(event);
}

void CDoubleSpinBox::wheelEvent(QWheelEvent *event)
{
    // Accepted without stepping: neither the value nor the page around it moves.
    event->accept();
}
