#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class RegisterWindow;
}
class QTextEdit;
class imageObject;

// The register page: the sensor register dump of a container.
class RegisterWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RegisterWindow(QWidget *parent = nullptr);
    ~RegisterWindow() override;

    // Lists the dump, four words a line; empty for an image that is not a container
    // or a container without the dump. A null image changes nothing.
    void refresh(imageObject *image);
    QTextEdit *text() const;

private:
    std::unique_ptr<Ui::RegisterWindow> ui;
};
