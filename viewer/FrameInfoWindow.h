#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class FrameInfoWindow;
}
class QTableWidget;
class imageObject;

// The frame-information page: exposures, gains and white-balance gains of the frame.
class FrameInfoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FrameInfoWindow(QWidget *parent = nullptr);
    ~FrameInfoWindow() override;

    // Shows the image's block; zeros or empty texts for an image that is not a
    // container or a container without the block. A null image changes nothing.
    void refresh(imageObject *image);
    QTableWidget *table() const;

private:
    std::unique_ptr<Ui::FrameInfoWindow> ui;
};
