#pragma once

#include "PictureLabel.h"

#include <QPoint>

// The label of a result preview; a right-button release reports the global position so
// the window can offer a menu for saving the image. The picture is scaled into the
// label's space (PictureLabel) and never changes the window's layout.
class PreviewLabel : public PictureLabel
{
    Q_OBJECT

public:
    explicit PreviewLabel(QWidget *parent = nullptr);

signals:
    void signalReleaseMouseRightButton(QPoint point);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
