/*
 * Fills a combo with the given table names, shows the light's name and records a choice in
 * mSelected. OK stores the combo's current index and Bypass stores -1; both accept the dialog, so
 * the caller reads selectedIndex after it closes.
 */
#include "DialogLscSelection.h"

#include "ui_DialogLscSelection.h"

DialogLscSelection::DialogLscSelection(QStringList lscNames, QString currentLightName, QWidget *parent)
    : QDialog(parent), ui(new Ui::DialogLscSelection)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("LSC Parameter Selection"));
    ui->comboBox->addItems(lscNames);
    ui->comboBox->setCurrentIndex(0);
    // The change signal is connected only below, so this -1 stands until the user changes the
    // combo or presses a button.
    mSelected = -1;
    ui->editCurrentLightName->setText(currentLightName);
    connect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogLscSelection::lsc_param_list_changed);
    connect(ui->btnOK, &QPushButton::clicked, this, &DialogLscSelection::ok_on_clicked);
    connect(ui->btnBypass, &QPushButton::clicked, this, &DialogLscSelection::bypass_on_clicked);
}

DialogLscSelection::~DialogLscSelection()
{
    delete ui;
}

void DialogLscSelection::ok_on_clicked()
{
    mSelected = ui->comboBox->currentIndex();
    accept();
}

void DialogLscSelection::bypass_on_clicked()
{
    mSelected = -1;
    accept();
}

void DialogLscSelection::lsc_param_list_changed(int index)
{
    mSelected = index;
}
