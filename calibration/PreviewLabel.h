#pragma once

#include <QLabel>
#include <QPoint>

// The label of a result preview; a right-button release reports the global position so
// the window can offer a menu for saving the image.
class PreviewLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PreviewLabel(QWidget *parent = nullptr);

signals:
    void signalReleaseMouseRightButton(QPoint point);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
