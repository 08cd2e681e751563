#include "RegisterWindow.h"

#include "BlockText.h"
#include "RawParse.h"
#include "ui_RegisterWindow.h"

#include <new>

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
    auto *raw = image->kind() == kKindRawContainer ? static_cast<RawParse *>(image) : nullptr;
    const int length = raw ? raw->getBlock(kTagRegisterData, nullptr, 0) : -1;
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
    if (raw->getBlock(kTagRegisterData, bytes.data(), length) != length)
        return;
    RegisterHead head{};
    raw->getRegisterHead(&head);
    ui->teRegister->clear();
    for (const QString &line : BlockText::registerLines(bytes, head.firstAddress, false))
        ui->teRegister->append(line);
}
