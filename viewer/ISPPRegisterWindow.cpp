#include "ISPPRegisterWindow.h"

#include "BlockText.h"
#include "RawParse.h"
#include "ui_ISPPRegisterWindow.h"

#include <new>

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
    auto *raw = image->kind() == kKindRawContainer ? static_cast<RawParse *>(image) : nullptr;
    const int length = raw ? raw->getBlock(kTagIsppRegisterData, nullptr, 0) : -1;
    if (length < 0) {
        ui->teRegister->clear();
        return;
    }
    QByteArray bytes;
    try {
        bytes.resize(length);
    } catch (const std::bad_alloc &) {
        return; // the page stays as it was
    }
    if (raw->getBlock(kTagIsppRegisterData, bytes.data(), length) != length)
        return;
    RegisterHead head{};
    raw->getIsppRegisterHead(&head);
    ui->teRegister->clear();
    for (const QString &line : BlockText::registerLines(bytes, head.firstAddress, true))
        ui->teRegister->append(line);
}
