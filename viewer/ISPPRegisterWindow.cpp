/*
 * Hosts the designer form whose text edit, teRegister, is what the text() override hands to
 * RegisterPage.
 */
#include "ISPPRegisterWindow.h"

#include "ui_ISPPRegisterWindow.h"

ISPPRegisterWindow::ISPPRegisterWindow(QWidget *parent)
    : RegisterPage(true, parent), ui(std::make_unique<Ui::ISPPRegisterWindow>())
{
    ui->setupUi(this);
}

ISPPRegisterWindow::~ISPPRegisterWindow() = default;

QTextEdit *ISPPRegisterWindow::text() const
{
    return ui->teRegister;
}
