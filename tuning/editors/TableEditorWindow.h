#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class IQModel;
class QCloseEvent;
class UIGenerator;

// The top-level window of a table editor. It has no parent, does not end the program
// when it closes, says so with windowClose() and is released afterwards.
class TableEditorWindow : public QWidget
{
    Q_OBJECT

public:
    // generator: the page generator whose model and baselines the editor works on.
    TableEditorWindow(UIGenerator *generator, const QString &tag);

    QString tag() const { return mTag; }
    // Shows the window and brings it to the front.
    void bringToFront();

signals:
    void windowClose();

protected:
    void closeEvent(QCloseEvent *event) override;

    // The generator's model, or null once the generator is gone.
    IQModel *model() const;
    // Brings the board's baseline of path level with the model without sending
    // anything: the document baseline for the system parts, the scene baseline else.
    void keepBaselineLevel(const QString &path);
    // Sends the change of path to the board when "Auto Write" is on.
    void autoWrite(const QString &path);
    static void warn(const QString &text);

    QPointer<UIGenerator> mGenerator;
    QString mTag;
};
