/*
 * Builds the status-bar read-outs for a viewport point. It maps the point to the scene, finds the
 * item under it, and for an image item adds the pixel value under the cursor.
 */
#include "PixelReadout.h"

#include "ZVGraphicsItem.h"

#include <QGraphicsItem>
#include <QGraphicsView>

#include <cmath>

PixelReadout PixelReadout::at(QGraphicsView *view, const QPoint &point)
{
    PixelReadout out;
    out.viewport = QString::asprintf("%d, %d", point.x(), point.y());
    const QPointF scenePoint = view->mapToScene(point);
    out.scene = QString::asprintf("%.0f, %.0f", scenePoint.x(), scenePoint.y());
    QGraphicsItem *item = view->itemAt(point);
    if (!item)
        return out;
    out.hasItem = true;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->type() == ZVGraphicsItem::Type) {
        auto *image = static_cast<ZVGraphicsItem *>(item);
        // Truncation goes toward zero, so a local x of -0.5 gives 0 and reads column 0; only
        // points a whole pixel or more outside become negative.
        const int ix = int(std::trunc(local.x()));
        const int iy = int(std::trunc(local.y()));
        // Negative coordinates read as 0 rather than wrapping to a huge unsigned index.
        const unsigned v = ix < 0 || iy < 0 ? 0u : image->pixelAt(unsigned(ix), unsigned(iy));
        // Type 2 shows three channels, taken from bytes 0, 1 and 2 of the value the way the base
        // pixelAt packs red, green and blue; any other type shows the low byte only.
        if (image->currentType() == 2)
            out.item = QString::asprintf("%.0f, %.0f[%u, %u, %u]", local.x(), local.y(), v & 0xFF, (v >> 8) & 0xFF,
                                         (v >> 16) & 0xFF);
        else
            out.item = QString::asprintf("%.0f, %.0f[%u]", local.x(), local.y(), v & 0xFF);
    } else {
        out.item = QString::asprintf("%.0f, %.0f", local.x(), local.y());
    }
    return out;
}

QString PixelReadout::widestText(int label)
{
    switch (label) {
    case 0:
        return QStringLiteral("(-00000, -00000)[0]");
    case 1:
        return QStringLiteral("-00000, -00000");
    case 2:
        return QStringLiteral("-00000, -00000[000, 000, 000]");
    // Any other label has no reserved width.
    default:
        return QString();
    }
}
