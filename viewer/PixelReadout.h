#pragma once

#include <QPoint>
#include <QString>

class QGraphicsView;

// The three read-out texts for a mouse position over a graphics view: the viewport
// point ("%d, %d"), the scene point ("%.0f, %.0f") and, over an item, the item point
// with the pixel under it ("%.0f, %.0f[%u, %u, %u]" in RGB, "%.0f, %.0f[%u]" in gray,
// "%.0f, %.0f" over any other item). Over empty space hasItem is false and the third
// text is empty: the label keeps what it showed.
struct PixelReadout
{
    QString viewport;
    QString scene;
    QString item;
    bool hasItem = false;

    static PixelReadout at(QGraphicsView *view, const QPoint &point);

    // The widest text label 0, 1 or 2 shows, with 0 in place of every digit: coordinates
    // with a sign and five digits (a picture is at most 65535 pixels wide), pixel values
    // of three digits; label 0 also shows the compare grid's "(x, y)[press]".
    static QString widestText(int label);
};
