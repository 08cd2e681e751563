/*
 * Fills the list with the keys of every map in scenes. OK looks up the current item's text and
 * stores the first non-empty value as selectedScenePath. Cancel clears that path.
 */
#include "SceneSelectionDialog.h"

#include "ui_SceneSelectionDialog.h"

SceneSelectionDialog::SceneSelectionDialog(QList<QMap<QString, QString>> sceneList, QWidget *parent)
    : QDialog(parent), form(new Ui_SceneSelectionDialog), scenes(std::move(sceneList))
{
    form->setupUi(this);
    connect(form->pushButtonOK, &QPushButton::clicked, this, &SceneSelectionDialog::ok_on_clicked);
    connect(form->pushButtonCancel, &QPushButton::clicked, this, &SceneSelectionDialog::cancel_on_clicked);
    for (const QMap<QString, QString> &map : scenes)
        form->listWidget->addItems(map.keys());
}

SceneSelectionDialog::~SceneSelectionDialog()
{
    delete form;
}

void SceneSelectionDialog::ok_on_clicked()
{
    QListWidgetItem *current = form->listWidget->currentItem();
    // With no item chosen, the text is empty, and the lookup below usually finds nothing.
    selectedText = current ? current->text() : QString();
    selectedScenePath.clear();
    for (const QMap<QString, QString> &map : scenes) {
        const QString value = map.value(selectedText);
        // An empty value counts as not found, so the search moves on to the next map.
        if (!value.isEmpty()) {
            selectedScenePath = value;
            break;
        }
    }
    accept();
}

void SceneSelectionDialog::cancel_on_clicked()
{
    selectedScenePath.clear();
    reject();
}
