#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// The one way windows ask the user for a file name, a choice or a yes/no, and show a
// message. The program uses the Qt dialogs; tests install scripted answers, so that no
// test ever blocks on a modal dialog.
class DialogProvider
{
public:
    virtual ~DialogProvider() = default;

    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) = 0;
    virtual void message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) = 0;
    virtual bool question(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                            bool *ok) = 0;
    virtual QString getItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                            int current, bool *ok) = 0;
    // Asks for a colour starting from initial; an invalid colour means "cancelled".
    virtual QColor color(QWidget *parent, const QColor &initial, const QString &title) = 0;

    // Shows a message without waiting for it (a non-modal box released when closed).
    virtual void notice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) = 0;
    // Runs a modal dialog of the program's own and returns its result code.
    virtual int execDialog(QDialog *dialog) = 0;

    void warning(QWidget *parent, const QString &title, const QString &text)
    {
        message(parent, QMessageBox::Warning, title, text);
    }
    void information(QWidget *parent, const QString &title, const QString &text)
    {
        message(parent, QMessageBox::Information, title, text);
    }
    void critical(QWidget *parent, const QString &title, const QString &text)
    {
        message(parent, QMessageBox::Critical, title, text);
    }

    // The provider in use; the Qt dialogs unless one was installed.
    static DialogProvider *instance();
    // Installs provider (not owned) and returns the one it replaces; null restores the Qt dialogs.
    static DialogProvider *install(DialogProvider *provider);
};

// The real dialogs: QFileDialog, QMessageBox, QInputDialog, QColorDialog.
class QtDialogProvider : public DialogProvider
{
public:
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override;
    void message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                    bool *ok) override;
    QString getItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                    int current, bool *ok) override;
    QColor color(QWidget *parent, const QColor &initial, const QString &title) override;
    int execDialog(QDialog *dialog) override;
    void notice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) override;
};
