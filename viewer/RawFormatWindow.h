#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class RawFormat;
}
class QTableWidget;
class imageObject;

// The raw-format page: the container header's fields.
class RawFormatWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RawFormatWindow(QWidget *parent = nullptr);
    ~RawFormatWindow() override;

    // Shows the image's block; zeros or empty texts for an image that is not a
    // container or a container without the block. A null image changes nothing.
    void refresh(imageObject *image);
    QTableWidget *table() const;

private:
    std::unique_ptr<Ui::RawFormat> ui;
};
