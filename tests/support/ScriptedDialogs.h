#pragma once

#include "DialogProvider.h"

#include <QDialog>
#include <QQueue>

#include <functional>
#include <QStringList>

// Answers every dialog from a script and records every message shown.
class ScriptedDialogs : public DialogProvider
{
public:
    ScriptedDialogs() { mPrevious = DialogProvider::install(this); }
    ~ScriptedDialogs() override { DialogProvider::install(mPrevious); }

    struct Shown
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    QQueue<QString> fileNames;     // answers of the file dialogs; empty means "cancelled"
    QQueue<QStringList> fileLists; // answers of the multi-file dialog
    QQueue<bool> answers;          // answers of question()
    QQueue<QString> texts;         // answers of getText() and getItem(); empty means "cancelled"
    QList<Shown> shown;
    QStringList questions;         // "title: text" of every question asked
    QQueue<QColor> colors;         // answers of color(); none left means "cancelled"
    QList<QColor> colorsOffered;   // the initial colour of every colour dialog asked
    // Acts on a modal dialog of the program (select, click) and returns its result code;
    // without one the dialog is rejected.
    std::function<int(QDialog *)> onDialog;

    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return next(fileNames); }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return next(fileNames); }
    QStringList openFileNames(QWidget *, const QString &, const QString &, const QString &) override
    {
        return fileLists.isEmpty() ? QStringList() : fileLists.dequeue();
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return next(fileNames); }
    void message(QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text) override
    {
        shown.append({icon, title, text});
    }
    bool question(QWidget *, const QString &title, const QString &text) override
    {
        questions << title + QStringLiteral(": ") + text;
        return answers.isEmpty() ? false : answers.dequeue();
    }
    QString getText(QWidget *, const QString &, const QString &, const QString &, bool *ok) override
    {
        if (ok)
            *ok = !texts.isEmpty();
        return next(texts);
    }
    QString getItem(QWidget *, const QString &, const QString &, const QStringList &, int, bool *ok) override
    {
        if (ok)
            *ok = !texts.isEmpty();
        return next(texts);
    }
    QColor color(QWidget *, const QColor &initial, const QString &) override
    {
        colorsOffered << initial;
        return colors.isEmpty() ? QColor() : colors.dequeue();
    }

    void notice(QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text) override
    {
        shown.append({icon, title, text});
    }
    int execDialog(QDialog *dialog) override
    {
        if (!onDialog)
            return QDialog::Rejected;
        return onDialog(dialog);
    }

    QStringList messageTexts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.title + QStringLiteral(": ") + s.text;
        return out;
    }

private:
    static QString next(QQueue<QString> &q) { return q.isEmpty() ? QString() : q.dequeue(); }
    DialogProvider *mPrevious = nullptr;
};
