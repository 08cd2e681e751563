#pragma once

#include <QGraphicsItem>
#include <QImage>

#include <memory>

// A graphics item that draws one picture and answers pixel queries; the viewer
// recognises it by its type 1109.
class ZVGraphicsItem : public QGraphicsItem
{
public:
    enum { Type = 1109 };
    // Size reported before any picture exists.
    static constexpr int kEmptyWidth = 2688;
    static constexpr int kEmptyHeight = 1520;

    ZVGraphicsItem();
    ~ZVGraphicsItem() override;

    virtual int currentFrame() const = 0;
    virtual int currentType() const = 0;
    virtual bool switchTo(int frame, int type) = 0;
    virtual bool render(int frame, int type) = 0;
    // The pixel at (x, y) as 0x00BBGGRR (gray: all three the level); 0 outside the picture.
    virtual unsigned pixelAt(unsigned x, unsigned y) const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    const QImage *picture() const { return mImage.get(); }

protected:
    // Replaces the picture (null clears it) and repaints.
    void setPicture(QImage picture);

private:
    std::unique_ptr<QImage> mImage;
};
