#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ISPPRegisterWindow;
}
class QTextEdit;
class imageObject;

// The ISPP register page: the ISPP register dump of a container.
class ISPPRegisterWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ISPPRegisterWindow(QWidget *parent = nullptr);
    ~ISPPRegisterWindow() override;

    // Lists the dump, four words a line; empty for an image that is not a container
    // or a container without the dump. A null image changes nothing.
    void refresh(imageObject *image);
    QTextEdit *text() const;

private:
    std::unique_ptr<Ui::ISPPRegisterWindow> ui;
};
