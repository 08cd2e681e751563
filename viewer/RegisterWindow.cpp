/*
 * Sets up the sensor register page: the base gets ispp false, and the form supplies the text box.
 */
#include "RegisterWindow.h"

#include "ui_RegisterWindow.h"

RegisterWindow::RegisterWindow(QWidget *parent)
    : RegisterPage(false, parent), ui(std::make_unique<Ui::RegisterWindow>())
{
    ui->setupUi(this);
}

RegisterWindow::~RegisterWindow() = default;

QTextEdit *RegisterWindow::text() const
{
    return ui->teRegister;
}
