/*
 * Holds at most one QImage and draws only the part of it the view exposes, unsmoothed. With no
 * picture the item reports a fixed placeholder size and draws nothing. Subclasses supply frame and
 * type handling and install pictures through setPicture, which also tells the scene the bounds may
 * change.
 */
#include "ZVGraphicsItem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

ZVGraphicsItem::ZVGraphicsItem()
{
    // Movable, selectable and focusable, so the scene can drag and select the picture.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
    // Only the exposed part of a large picture is drawn.
    setFlag(ItemUsesExtendedStyleOption);
}

ZVGraphicsItem::~ZVGraphicsItem() = default;

QRectF ZVGraphicsItem::boundingRect() const
{
    if (!mImage)
        return QRectF(0, 0, kEmptyWidth, kEmptyHeight);
    return QRectF(0, 0, mImage->width(), mImage->height());
}

void ZVGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!mImage)
        return;
    // Zoomed-in pixels stay square: no smoothing.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect whole(0, 0, mImage->width(), mImage->height());
    // exposedRect is filled only because of the extended style option flag. It is rounded outward
    // to whole pixels and clipped to the picture.
    const QRect exposed = option ? option->exposedRect.toAlignedRect().intersected(whole) : whole;
    if (exposed.isEmpty())
        return;
    // Item and picture coordinates coincide, so the same rectangle serves as source and target.
    painter->drawImage(exposed, *mImage, exposed);
}

unsigned ZVGraphicsItem::pixelAt(unsigned x, unsigned y) const
{
    if (!mImage || x >= unsigned(mImage->width()) || y >= unsigned(mImage->height()))
        return 0;
    const QRgb c = mImage->pixel(int(x), int(y));
    // Packs red in the low byte: red 10, green 20 and blue 30 give 0x1E140A.
    return unsigned(qRed(c)) | unsigned(qGreen(c)) << 8 | unsigned(qBlue(c)) << 16;
}

void ZVGraphicsItem::setPicture(QImage picture)
{
    // Must come before the picture changes, because boundingRect depends on it and the scene
    // caches the old bounds.
    prepareGeometryChange();
    if (picture.isNull())
        mImage.reset();
    else
        mImage = std::make_unique<QImage>(std::move(picture));
    update();
}
