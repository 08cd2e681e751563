#pragma once

#include <QMainWindow>

// A main window that says when it is being closed; frame of the parameter sub-windows.
class NewQMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit NewQMainWindow(QWidget *parent = nullptr) : QMainWindow(parent) {}

signals:
    void windowClose();

protected:
    void closeEvent(QCloseEvent *event) override;
};
