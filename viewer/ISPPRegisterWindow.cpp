#include "ISPPRegisterWindow.h"

#include "BlockText.h"
#include "ui_ISPPRegisterWindow.h"

ISPPRegisterWindow::ISPPRegisterWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ISPPRegisterWindow>())
{
    ui->setupUi(this);
}

ISPPRegisterWindow::~ISPPRegisterWindow() = default;

QTextEdit *ISPPRegisterWindow::text() const
{
    return ui->teRegister;
}

void ISPPRegisterWindow::refresh(imageObject *image)
{
    if (!image)
        return;
    QStringList lines;
    switch (BlockText::registerDump(image, true, &lines)) {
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
