#pragma once

#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QSize>

// A label for pictures of any size. Its pixmap (QLabel::setPixmap, QLabel::pixmap) is
// drawn scaled into the label's contents, centred and keeping the picture's aspect, and
// the picture's size never reaches the layout: the label asks for the space an empty
// label asks for, and the form decides how large it is.
class PictureLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PictureLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the picture is drawn, in the label's coordinates; empty without a picture.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool showsPicture() const;
    QSize emptyHint() const;

    // The last scaled copy, made again when the picture or the target size changes.
    QPixmap mScaled;
    qint64 mScaledKey = 0;
    QSize mScaledFor;
};
