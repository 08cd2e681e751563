/*
 * Routes every dialog request through one swappable provider. instance() returns the installed
 * provider, or else a QtDialogProvider that lives until the program ends. install() swaps the
 * pointer and returns the old one, so a caller can put it back. Each QtDialogProvider method hands
 * its arguments to the matching static Qt dialog call. The exception is notice(), which shows a
 * box and returns at once.
 */
#include "DialogProvider.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

namespace {

// A reference to a function-local static, so install() assigns through it and instance() reads it,
// and the pointer is initialised on first use whatever the static initialisation order.
DialogProvider *&installed()
{
    static DialogProvider *provider = nullptr;
    return provider;
}

} // namespace

DialogProvider *DialogProvider::instance()
{
    static QtDialogProvider qtDialogs;
    // Each call looks at the installed pointer again, so an install() takes effect on the very
    // next request.
    return installed() ? installed() : &qtDialogs;
}

DialogProvider *DialogProvider::install(DialogProvider *provider)
{
    DialogProvider *previous = installed();
    installed() = provider;
    return previous;
}

QString QtDialogProvider::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList QtDialogProvider::openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                           const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString QtDialogProvider::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString QtDialogProvider::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void QtDialogProvider::message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Blocks until the box closes. The box lives on the stack and is destroyed on return.
    box.exec();
}

bool QtDialogProvider::question(QWidget *parent, const QString &title, const QString &text)
{
    // Any result other than Yes, such as No or the box being closed, counts as false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtDialogProvider::getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                                  bool *ok)
{
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

QString QtDialogProvider::getItem(QWidget *parent, const QString &title, const QString &label,
                                  const QStringList &items, int current, bool *ok)
{
    // The false makes the combo box not editable, so only one of items can be chosen.
    return QInputDialog::getItem(parent, title, label, items, current, false, ok);
}

QColor QtDialogProvider::color(QWidget *parent, const QColor &initial, const QString &title)
{
    return QColorDialog::getColor(initial, parent, title);
}

int QtDialogProvider::execDialog(QDialog *dialog)
{
    return dialog->exec();
}

void QtDialogProvider::notice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // Made on the heap because show() returns at once. WA_DeleteOnClose frees the box when the
    // user closes it, and the parent frees it if the parent goes first.
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
