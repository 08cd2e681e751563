#pragma once

#include <QWidget>

class QPlainTextEdit;
class QTextBrowser;

// The viewer's log window: one paragraph per line appended.
class outputWindow : public QWidget
{
    Q_OBJECT

public:
    explicit outputWindow(QWidget *parent = nullptr);

    void append(const QString &text);
    QTextBrowser *browser() const { return mBrowser; }

private:
    QTextBrowser *mBrowser;
    QPlainTextEdit *mEdit;
};
