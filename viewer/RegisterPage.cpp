#include "RegisterPage.h"

#include "BlockText.h"

#include <QTextEdit>

RegisterPage::RegisterPage(bool ispp, QWidget *parent)
    : QWidget(parent), mIspp(ispp)
{
}

void RegisterPage::refresh(imageObject *image)
{
    if (!image)
        return;
    QStringList lines;
    switch (BlockText::registerDump(image, mIspp, &lines)) {
    case BlockText::DumpState::None:
        text()->clear();
        break;
    case BlockText::DumpState::Unreadable:
        break; // the page stays as it was
    case BlockText::DumpState::Listed:
        // One document for the whole dump: appending line by line lays the page out again each time.
        text()->setPlainText(lines.join(QLatin1Char('\n')));
        break;
    }
}
