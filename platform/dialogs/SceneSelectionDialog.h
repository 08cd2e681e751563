#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

class Ui_SceneSelectionDialog;

// Lets the user pick one scene of an IQ file: "main: sub" entries, each standing for
// its JSON pointer /main_scene/i/sub_scene/j.
class SceneSelectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SceneSelectionDialog(QList<QMap<QString, QString>> scenes, QWidget *parent = nullptr);
    ~SceneSelectionDialog() override;

    QString getSceneName() const { return selectedScenePath; }
    QString getSelectedItemText() const { return selectedText; }

    Ui_SceneSelectionDialog *form = nullptr;
    QString selectedScenePath;
    QString selectedText;
    QList<QMap<QString, QString>> scenes;

public slots:
    void ok_on_clicked();
    void cancel_on_clicked();
};
