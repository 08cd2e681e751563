#pragma once

#include "RegisterPage.h"

#include <memory>

namespace Ui {
class RegisterWindow;
}

// The register page: the sensor register dump of a container.
class RegisterWindow : public RegisterPage
{
    Q_OBJECT

public:
    explicit RegisterWindow(QWidget *parent = nullptr);
    ~RegisterWindow() override;

    QTextEdit *text() const override;

private:
    std::unique_ptr<Ui::RegisterWindow> ui;
};
