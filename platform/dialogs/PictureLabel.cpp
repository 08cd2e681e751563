/*
 * Shows a pixmap scaled down or up into the label's contents, centred, keeping its aspect. While a
 * picture is shown, the size hints only cover the margins. paintEvent keeps one scaled copy and
 * remakes it only when the pixmap or the target size in device pixels changes.
 */
#include "PictureLabel.h"

#include <QPainter>
#include <QStyle>

PictureLabel::PictureLabel(QWidget *parent) : QLabel(parent) {}

bool PictureLabel::showsPicture() const
{
    const QPixmap *p = pixmap();
    return p && !p->isNull();
}

// An empty label's hint: its frame and margins around no contents.
QSize PictureLabel::emptyHint() const
{
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize PictureLabel::sizeHint() const
{
    return showsPicture() ? emptyHint() : QLabel::sizeHint();
}

QSize PictureLabel::minimumSizeHint() const
{
    return showsPicture() ? emptyHint() : QLabel::minimumSizeHint();
}

QRect PictureLabel::pictureRect() const
{
    if (!showsPicture())
        return QRect();
    const QPixmap *p = pixmap();
    const QRect area = contentsRect();
    // For example, a 400x300 pixmap with ratio 2 is 200x150 logically. In a 100x100 area it fits
    // to 100x75, which alignedRect centres 12 pixels below the area's top.
    const QSize picture = p->size() / p->devicePixelRatio();
    const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, fitted, area);
}

void PictureLabel::paintEvent(QPaintEvent *event)
{
    if (!showsPicture()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect target = pictureRect();
    // An empty area, with no room inside the frame, draws only the frame.
    if (target.isEmpty())
        return;
    const QPixmap *p = pixmap();
    // Scaled to device pixels, so the picture stays sharp on high-density screens.
    const QSize pixels = target.size() * devicePixelRatioF();
    if (mScaledKey != p->cacheKey() || mScaledFor != pixels) {
        mScaled = p->scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        mScaled.setDevicePixelRatio(devicePixelRatioF());
        mScaledKey = p->cacheKey();
        mScaledFor = pixels;
    }
    painter.drawPixmap(target.topLeft(), mScaled);
}
