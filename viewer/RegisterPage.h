#pragma once

#include <QWidget>

class QTextEdit;
class imageObject;

// What the two register pages share: listing a container's register dump (the ISPP
// one when `ispp`) in the page's text box. Each page brings its own form.
class RegisterPage : public QWidget
{
    Q_OBJECT

public:
    // Lists the dump, four words a line; empty for an image that is not a container
    // or a container without the dump. A null image changes nothing.
    void refresh(imageObject *image);
    virtual QTextEdit *text() const = 0;

protected:
    RegisterPage(bool ispp, QWidget *parent);

private:
    const bool mIspp;
};
