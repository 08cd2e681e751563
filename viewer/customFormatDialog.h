#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class customFormatDialog;
}
class imageObject;

// Asks for the layout of a headerless image: size, sample packing, byte order, bits,
// skipped bytes, line alignment and the Bayer or YUV format. Loads the viewer's current
// format values; OK stores the controls into the image and into those values.
class customFormatDialog : public QDialog
{
    Q_OBJECT

public:
    customFormatDialog(imageObject *image, QWidget *parent = nullptr);
    ~customFormatDialog() override;

    Ui::customFormatDialog *form() const { return ui.get(); }

public slots:
    void accept() override;
    void reject() override;
    void on_currentformatChanged(int index);

private:
    std::unique_ptr<Ui::customFormatDialog> ui;
    imageObject *mImage;
};
