/*
 * Hosts the graphics view and its scene in a sunken frame. fitToView sizes the scene rectangle
 * from the first image item or the fixed user rectangle, then picks a zoom exponent. The view's
 * scale is always 2 to the power of that exponent, so fitting, zooming in and zooming out all
 * adjust one number.
 */
#include "View.h"

#include "GraphicsView.h"
#include "ViewerSettings.h"
#include "ZVGraphicsItem.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QPen>

#include <cmath>

View::View(QWidget *parent)
    : QFrame(parent)
{
    setMinimumSize(700, 700);
    resize(800, 800);
    setFrameStyle(QFrame::Sunken | QFrame::StyledPanel);
    view = new GraphicsView(this);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMouseTracking(true);
    view->setDragMode(QGraphicsView::RubberBandDrag);
    view->setOptimizationFlags(QGraphicsView::DontSavePainterState);
    view->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // Zooming keeps the scene point under the mouse in place.
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    view->setCursor(Qt::CrossCursor);
    // The scene has no parent: the frame deletes it.
    scene = new QGraphicsScene();
    view->setScene(scene);
    view->centerOn(0, 0);
    auto *layout = new QHBoxLayout;
    layout->addWidget(view);
    setLayout(layout);
}

View::~View()
{
    // The view is detached first so it never refers to the scene after it is deleted.
    view->setScene(nullptr);
    delete scene;
}

void View::fitToView()
{
    // Qualified because GraphicsView has fields named width and height (assigned below), which
    // hide QWidget's accessors.
    const double vw = view->QWidget::width();
    const double vh = view->QWidget::height();
    ZVGraphicsItem *item = nullptr;
    // items() lists in descending stacking order, so the first matching item is the topmost image
    // item.
    for (QGraphicsItem *candidate : scene->items()) {
        if (candidate->type() == ZVGraphicsItem::Type) {
            item = static_cast<ZVGraphicsItem *>(candidate);
            break;
        }
    }
    if (!item)
        return;
    // An item without a picture gives 0 by 0, and the scene rectangle is used further down
    // instead.
    double iw = item->picture() ? item->picture()->width() : 0;
    double ih = item->picture() ? item->picture()->height() : 0;
    if (ViewerSettings::system().userSceneRect) {
        view->x = kUserSceneX;
        view->y = kUserSceneY;
        view->width = kUserSceneWidth;
        view->height = kUserSceneHeight;
    } else {
        // The rectangle is centred on the origin: a 1280 by 800 picture gives x = -640, y = -400,
        // width 1280 and height 800.
        view->x = int(-0.5 * iw);
        view->y = int(-0.5 * ih);
        view->width = int(iw);
        view->height = int(ih);
    }
    view->setSceneRect(view->x, view->y, view->width, view->height);
    if (iw == 0 && ih == 0) {
        iw = scene->sceneRect().width();
        ih = scene->sceneRect().height();
    }
    // A zero or negative size on either side leaves the zoom unchanged rather than dividing by
    // zero or taking log2 of 0.
    if (iw <= 0 || ih <= 0 || vw <= 0 || vh <= 0)
        return;
    // The side that limits the fit decides the scale. A 1280 by 800 picture in a 700 by 700 view
    // has ratio 1.6 > 1, so the scale is 700 / 1280 ≈ 0.547, and 90 % of that gives an exponent of
    // about -1.03.
    const double ratio = iw / ih > vw / vh ? vw / iw : vh / ih;
    mZoomExponent = std::log2(0.9 * ratio);
    applyZoom();
}

void View::addDebugRect()
{
    if (!view->scene())
        return;
    QPen pen(Qt::blue);
    pen.setWidth(6);
    // The 3-pixel inset keeps the 6-pixel pen inside the stored rectangle.
    view->scene()->addRect(view->x + 3, view->y + 3, view->width - 6, view->height - 6, pen, Qt::NoBrush);
}

void View::zoomIn(int steps)
{
    // Fifty steps change the exponent by 1, which doubles the scale.
    mZoomExponent += steps / 50.0;
    applyZoom();
}

void View::zoomOut(int steps)
{
    mZoomExponent -= steps / 50.0;
    applyZoom();
}

void View::applyZoom()
{
    const double scale = std::pow(2.0, mZoomExponent);
    view->setTransform(QTransform::fromScale(scale, scale));
}

void View::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    // Override cursors stack, so every pushed cursor is popped until none remain.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
