/*
 * Lays out a read-only text box, at most 50 pixels tall, above a browser that receives appended
 * text.
 */
#include "outputWindow.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

outputWindow::outputWindow(QWidget *parent)
    : QWidget(parent)
{
    mBrowser = new QTextBrowser;
    mBrowser->resize(100, 1000);
    mEdit = new QPlainTextEdit;
    mEdit->setReadOnly(true);
    mEdit->setMaximumHeight(50);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mEdit);
    auto *row = new QHBoxLayout;
    row->addWidget(mBrowser);
    layout->addLayout(row);
}

void outputWindow::append(const QString &text)
{
    // Each call adds one paragraph to the browser and leaves the text box untouched.
    mBrowser->append(text);
}
