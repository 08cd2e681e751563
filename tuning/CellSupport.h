#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class IQGroup;
class IQGroupArray;
class IQModel;
class IQObject;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class TuningHost;
class UIGenerator;

// What the five cell classes share: the look of the group box and its buttons, the
// place of a page cell in its generator's page, the pool tasks of READ and WRITE, the
// input pop-up of the "+" buttons and the write patches of the entity handlers.
namespace CellSupport {

// The framed box of a cell: "groupBox", 500 pixels wide, rounded grey border, bold
// "Arial" 14 pt title. Fixed by Fixed, or Preferred by Fixed for the one-selector cells.
void styleGroupBox(QGroupBox *box, bool preferredWidth);
// READ and WRITE: "Arial" 10 pt.
void styleReadWriteButton(QPushButton *button);
// "+" and "-": 30 pixels wide, "Arial".
void styleEntityButton(QPushButton *button);
// An entity selector: 60..400 pixels wide, 30 high, grows with its contents.
void styleSelector(QComboBox *combo);

// The tree of a plain cell (page or window): READ, WRITE and a spacer on top, the
// rows column "verticalLayout_2" below. Texts are set by the caller.
struct PlainTree
{
    QGroupBox *groupBox = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pushButton_1 = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
};
PlainTree buildPlainTree(QWidget *boxParent);

// The tree of a one-selector cell (page or window): READ, WRITE, a spacer, the entity
// selector, "+" and "-" on top, one stacked page per entity below.
struct OneSelectorTree
{
    QGroupBox *groupBox = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pushButton_1 = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QComboBox *comboBox = nullptr;
    QPushButton *pushButton_add = nullptr;
    QPushButton *pushButton_remove = nullptr;
    QStackedWidget *stackedWidget = nullptr;
};
OneSelectorTree buildOneSelectorTree(QWidget *boxParent);

// A top-level window for a window cell, titled title, with the grid "gridLayout"
// (margins 2) that takes the group box at (0, 0). Closing it does not end the
// program and releases it, and with it the cell.
QWidget *newCellWindow(const QString &title, QGridLayout **gridLayout);

// A push button with an object name, child of parent.
QPushButton *namedButton(QWidget *parent, const char *name);

// Ties a cell object to the widget that holds its tree (the group box of a page cell,
// the window of a window cell): when the holder goes, the cell goes with it, and the
// cell's destructor releases the holder if it is still there.
class HolderTie
{
public:
    void tie(QWidget *cell, QWidget *holder);
    // Called by the cell's destructor.
    void release();

private:
    QWidget *mHolder = nullptr;
    QMetaObject::Connection mConnection;
};

// A text of the cell forms (context "Form").
QString formText(const QString &text);
// The title of box and the texts "READ" and "WRITE".
void setTexts(QGroupBox *box, const QString &title, QPushButton *read, QPushButton *write);

// Puts box into the generator's page: appended for targetCellIndex -1, otherwise in
// place of the cell at that position, which is retired (see retire). Without a page
// the box stays a (hidden) child of the generator.
void placeInPage(UIGenerator *generator, QWidget *box, int targetCellIndex);
// Takes a cell's box out of sight: hidden and kept under the generator until none of
// the generator's tasks runs any more (one may still be sending it rows), then
// released, and its cell with it.
void retire(UIGenerator *generator, QWidget *box);
// Fades box in over 150 ms.
void fadeIn(QWidget *box);

// Finds the cell tagged tag in the generator's page (the last one when several carry
// the tag) and makes it the generator's current cell. GUI thread only.
void locateCell(UIGenerator *generator, const QString &tag, const QString &name);

// Connects the generator's READ and WRITE signals to its slots, once per generator:
// the WRITE signal of plain cells or, with oneComboWrite, that of the list cells.
void connectGeneratorSlots(UIGenerator *generator, bool oneComboWrite);
// READ and WRITE of a page cell. READ makes the generator the reply target; both
// locate the cell at the click and emit from a pool task, READ with readKind.
void connectPageReadWrite(QWidget *cell, QPushButton *read, QPushButton *write, UIGenerator *generator,
                          const QString &tag, const QString &name, const QString &readKind, bool oneComboWrite);

// Runs emitter on the global thread pool as one of the generator's tasks, so the
// generator outlives it (a generator being destroyed skips it). emitter must only emit.
void emitFromPool(UIGenerator *generator, std::function<void(UIGenerator *)> emitter);

// The model of the generator's host window, or null without one.
IQModel *modelOf(UIGenerator *generator);

// Applies the write patch of group to the host's baseline for group's path: the
// document baseline for system paths, the scene baseline otherwise. On failure writes
// the path and "Apply patch failed, code=" with the code. Caller holds the model lock.
void applyWritePatch(TuningHost *host, IQGroup *group);

// The last member of an entity that is a group list, or null.
IQGroupArray *lastListMember(const QList<IQObject *> &entity);

// Opens the modal "Input" pop-up; its "Add" button calls onAdd with the typed name and
// the pop-up. The pop-up is released when it is closed.
QWidget *openInputPopup(std::function<void(const QString &name, QWidget *popup)> onAdd);

// The group box of any of the five cell classes (the widget that stands in the page
// or the window), or null for another widget. The box is not a child of the cell
// object, so it cannot be found with findChild.
QGroupBox *groupBoxOf(QWidget *cell);

} // namespace CellSupport
