#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class DialogLscSelection;
}

// Asks which lens-shading table to apply to the raw image of a light that has none of
// its own, or none at all ("bypass", index -1).
class DialogLscSelection : public QDialog
{
    Q_OBJECT

public:
    DialogLscSelection(QStringList lscNames, QString currentLightName, QWidget *parent = nullptr);
    ~DialogLscSelection() override;

    int selectedIndex() const { return mSelected; }
    Ui::DialogLscSelection *form() const { return ui; }

private slots:
    void ok_on_clicked();
    void bypass_on_clicked();
    void lsc_param_list_changed(int index);

private:
    Ui::DialogLscSelection *ui;
    int mSelected = -1;
};
