#include "RegisterWindow.h"

#include "BlockText.h"
#include "ui_RegisterWindow.h"

RegisterWindow::RegisterWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::RegisterWindow>())
{
    ui->setupUi(this);
}

RegisterWindow::~RegisterWindow() = default;

QTextEdit *RegisterWindow::text() const
{
    return ui->teRegister;
}

void RegisterWindow::refresh(imageObject *image)
{
    if (!image)
        return;
    QStringList lines;
    switch (BlockText::registerDump(image, false, &lines)) {
    case BlockText::DumpState::None:
        ui->teRegister->clear();
        break;
    case BlockText::DumpState::Unreadable:
        break; // the page stays as it was
    case BlockText::DumpState::Listed:
        ui->teRegister->clear();
        for (const QString &line : lines)
            ui->teRegister->append(line);
        break;
    }
}
