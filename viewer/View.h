#pragma once

#include <QFrame>

class GraphicsView;
class QGraphicsScene;

// The image page: a framed graphics view and its scene; fits a new image to the
// window, zooms on Ctrl+wheel and can draw a debug rectangle.
class View : public QFrame
{
    Q_OBJECT

public:
    // The fixed scene rectangle of the "userSceneRect" setting.
    static constexpr int kUserSceneX = -1344;
    static constexpr int kUserSceneY = -760;
    static constexpr int kUserSceneWidth = 2688;
    static constexpr int kUserSceneHeight = 1520;

    explicit View(QWidget *parent = nullptr);
    ~View() override;

    // Fits the topmost image item to 90 % of the limiting side of the view.
    void fitToView();
    // A blue rectangle of pen width 6 just inside the stored scene rectangle.
    void addDebugRect();
    void zoomIn(int steps);
    void zoomOut(int steps);
    double zoomExponent() const { return mZoomExponent; }

    GraphicsView *view;
    QGraphicsScene *scene;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void applyZoom();

    double mZoomExponent = 0;
};
