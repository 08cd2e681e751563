#pragma once

#include "RegisterPage.h"

#include <memory>

namespace Ui {
class ISPPRegisterWindow;
}

// The ISPP register page: the ISPP register dump of a container.
class ISPPRegisterWindow : public RegisterPage
{
    Q_OBJECT

public:
    explicit ISPPRegisterWindow(QWidget *parent = nullptr);
    ~ISPPRegisterWindow() override;

    QTextEdit *text() const override;

private:
    std::unique_ptr<Ui::ISPPRegisterWindow> ui;
};
