#pragma once

#include <QGraphicsView>

class View;

// The graphics view of the image page: reports every mouse move and zooms its owner on
// Ctrl+wheel.
class GraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    // Wheel steps per notch (a notch changes the zoom exponent by 6 / 50).
    static constexpr int kWheelSteps = 6;

    explicit GraphicsView(View *owner);

    View *owner() const { return mOwner; }
    // The scene rectangle last applied by fitToView (0 before the first fit).
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

signals:
    void mouseMovePoint(QPoint point);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    // The scene sees the double click, then it goes on to the window, which turns the
    // page (an image item would otherwise take it).
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    View *mOwner;
};
