/*
 * A DialogProvider whose methods return at once without showing anything: empty strings, lists and
 * colours, false from question, 0 from execDialog, and no effect for message and notice.
 */
#pragma once

#include "DialogProvider.h"

// Dialogs never block a benchmark run: messages are dropped, questions answered "no",
// file, text and colour prompts cancelled and modal dialogs rejected.
class SilentDialogs : public DialogProvider
{
public:
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFileNames(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    void message(QWidget *, QMessageBox::Icon, const QString &, const QString &) override {}
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    // ok may be null, so it is only written when given; false tells the caller the prompt was
    // cancelled, whatever the empty text.
    QString getText(QWidget *, const QString &, const QString &, const QString &, bool *ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }
    QString getItem(QWidget *, const QString &, const QString &, const QStringList &, int, bool *ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }
    QColor color(QWidget *, const QColor &, const QString &) override { return {}; }
    void notice(QWidget *, QMessageBox::Icon, const QString &, const QString &) override {}
    // 0 equals QDialog::Rejected, so callers take every modal dialog as refused.
    int execDialog(QDialog *) override { return 0; }
};
