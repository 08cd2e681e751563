#pragma once

#include <QWidget>

// A window that says when it is being closed; frame of the file-transfer and
// table-editor windows.
class NewQWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NewQWidget(QWidget *parent = nullptr) : QWidget(parent) {}

signals:
    void windowClose();

protected:
    void closeEvent(QCloseEvent *event) override;
};
