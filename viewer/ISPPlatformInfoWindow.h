#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ISPPlatformInfoWindow;
}
class QTableWidget;
class imageObject;

// The platform page: chip model, ISP and AIQ versions.
class ISPPlatformInfoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ISPPlatformInfoWindow(QWidget *parent = nullptr);
    ~ISPPlatformInfoWindow() override;

    // Shows the image's block; zeros or empty texts for an image that is not a
    // container or a container without the block. A null image changes nothing.
    void refresh(imageObject *image);
    QTableWidget *table() const;

private:
    std::unique_ptr<Ui::ISPPlatformInfoWindow> ui;
};
