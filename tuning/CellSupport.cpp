/*
 * Helpers that build, style, place and wire the group-box cells of a tuning page. buildPlainTree
 * and buildOneSelectorTree create a cell's widget tree, and placeInPage puts it into the
 * generator's FlowLayout page. Any widget that placeInPage replaces goes to retire, which waits
 * until the generator has no running tasks before deleting it. connectPageReadWrite ties a cell's
 * READ and WRITE buttons to the generator: each click records the cell's index and name in the
 * generator on the GUI thread, then a pool task emits the read or write signal. applyWritePatch
 * applies a group's write patch to the scene or document cJSON baseline.
 */
#include "CellSupport.h"

#include "DataCell.h"
#include "DataCellOneCombo.h"
#include "DataCellTwoCombo.h"
#include "DataWin.h"
#include "DataWinOneCombo.h"

#include "FlowLayout.h"
#include "IQGroupArray.h"
#include "IQModel.h"
#include "TuningHost.h"
#include "UIGenerator.h"
#include "ui_PopupInput.h"

#include "cJSON.h"
#include "cJSON_Utils.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace CellSupport {

namespace {

// A pointSize of zero or less keeps the default size.
QFont arial(int pointSize = -1, bool bold = false)
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    if (pointSize > 0)
        font.setPointSize(pointSize);
    if (bold) {
        font.setBold(true);
        font.setWeight(QFont::Bold);
    }
    return font;
}

} // namespace

// Width is pinned at 500 by the minimum and maximum sizes; preferredWidth only changes the
// horizontal size policy, and height stays fixed.
void styleGroupBox(QGroupBox *box, bool preferredWidth)
{
    box->setObjectName(QStringLiteral("groupBox"));
    QSizePolicy policy(preferredWidth ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps whatever height-for-width flag the box already had.
    policy.setHeightForWidth(box->sizePolicy().hasHeightForWidth());
    box->setSizePolicy(policy);
    box->setMinimumSize(QSize(500, 0));
    box->setMaximumSize(QSize(500, 16777215));
    box->setFont(arial(14, true));
    box->setStyleSheet(QStringLiteral("QGroupBox#groupBox{border: 3px solid gray;border-radius: 20px;}"));
    box->setFlat(false);
    box->setAutoFillBackground(false);
}

void styleReadWriteButton(QPushButton *button)
{
    button->setFont(arial(10));
}

void styleEntityButton(QPushButton *button)
{
    button->setFixedWidth(30);
    button->setFont(arial());
}

void styleSelector(QComboBox *combo)
{
    combo->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    combo->setMinimumSize(QSize(60, 30));
    combo->setMaximumSize(QSize(400, 30));
    combo->setFont(arial(10));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumContentsLength(1);
}

// The button is created as a child of parent, so the parent owns and deletes it.
QPushButton *namedButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Creates a top-level window that is deleted on close and does not keep the application running;
// gridLayout must be a valid pointer, because the new layout is returned through it.
QWidget *newCellWindow(const QString &title, QGridLayout **gridLayout)
{
    auto *window = new QWidget(nullptr);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlags(window->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    window->setWindowTitle(title);
    auto *grid = new QGridLayout(window);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(2, 2, 2, 2);
    *gridLayout = grid;
    return window;
}

// Group box holding a row with READ and WRITE buttons and a spacer, above an empty
// verticalLayout_2 for the caller to fill.
PlainTree buildPlainTree(QWidget *boxParent)
{
    PlainTree t;
    t.groupBox = new QGroupBox(boxParent);
    styleGroupBox(t.groupBox, false);
    t.verticalLayout = new QVBoxLayout(t.groupBox);
    t.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    t.verticalLayout->setSpacing(9);
    // A top margin of 40 leaves room under the group-box title; −1 keeps the style's default for
    // the other sides.
    t.verticalLayout->setContentsMargins(-1, 40, -1, -1);
    t.horizontalLayout = new QHBoxLayout();
    t.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    t.pushButton_1 = namedButton(t.groupBox, "pushButton_1");
    styleReadWriteButton(t.pushButton_1);
    t.horizontalLayout->addWidget(t.pushButton_1);
    t.pushButton_2 = namedButton(t.groupBox, "pushButton_2");
    styleReadWriteButton(t.pushButton_2);
    t.horizontalLayout->addWidget(t.pushButton_2);
    t.horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    t.horizontalLayout->addItem(t.horizontalSpacer);
    t.verticalLayout->addLayout(t.horizontalLayout);
    t.verticalLayout_2 = new QVBoxLayout();
    t.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    t.verticalLayout->addLayout(t.verticalLayout_2);
    return t;
}

// Like buildPlainTree, but the button row also holds a selector and add/remove buttons, and a
// framed stacked widget takes the place of the empty layout.
OneSelectorTree buildOneSelectorTree(QWidget *boxParent)
{
    OneSelectorTree t;
    t.groupBox = new QGroupBox(boxParent);
    styleGroupBox(t.groupBox, true);
    t.verticalLayout_5 = new QVBoxLayout(t.groupBox);
    t.verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    t.verticalLayout_5->setContentsMargins(-1, 40, -1, -1);
    t.horizontalLayout = new QHBoxLayout();
    t.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    t.pushButton_1 = namedButton(t.groupBox, "pushButton_1");
    styleReadWriteButton(t.pushButton_1);
    t.horizontalLayout->addWidget(t.pushButton_1);
    t.pushButton_2 = namedButton(t.groupBox, "pushButton_2");
    styleReadWriteButton(t.pushButton_2);
    t.horizontalLayout->addWidget(t.pushButton_2);
    t.horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    t.horizontalLayout->addItem(t.horizontalSpacer);
    t.comboBox = new QComboBox(t.groupBox);
    t.comboBox->setObjectName(QStringLiteral("comboBox"));
    styleSelector(t.comboBox);
    t.horizontalLayout->addWidget(t.comboBox);
    t.pushButton_add = namedButton(t.groupBox, "pushButton_add");
    styleEntityButton(t.pushButton_add);
    t.horizontalLayout->addWidget(t.pushButton_add);
    t.pushButton_remove = namedButton(t.groupBox, "pushButton_remove");
    styleEntityButton(t.pushButton_remove);
    t.horizontalLayout->addWidget(t.pushButton_remove);
    t.verticalLayout_5->addLayout(t.horizontalLayout);
    t.stackedWidget = new QStackedWidget(t.groupBox);
    t.stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    t.stackedWidget->setFrameShape(QFrame::Box);
    t.stackedWidget->setFrameShadow(QFrame::Plain);
    t.verticalLayout_5->addWidget(t.stackedWidget);
    return t;
}

void setTexts(QGroupBox *box, const QString &title, QPushButton *read, QPushButton *write)
{
    box->setTitle(formText(title));
    read->setText(formText(QStringLiteral("READ")));
    write->setText(formText(QStringLiteral("WRITE")));
}

void HolderTie::tie(QWidget *cell, QWidget *holder)
{
    // Deleting the holder then also deletes the cell; the lambda captures this, so the tie must
    // outlive the holder or be released first.
    mHolder = holder;
    // While the holder is being destroyed a QPointer to it may not be cleared yet, so
    // the holder is forgotten here before the cell goes.
    mConnection = QObject::connect(holder, &QObject::destroyed, [this, cell] {
        mHolder = nullptr;
        delete cell;
    });
}

// Does nothing when no holder is tied. The connection is dropped first so that deleting the holder
// leaves the cell alive, and mHolder is cleared before the delete.
void HolderTie::release()
{
    if (!mHolder)
        return;
    QObject::disconnect(mConnection);
    QWidget *holder = mHolder;
    mHolder = nullptr;
    delete holder;
}

QString formText(const QString &text)
{
    // Looks the text up in the "Form" translation context; without a translation the text comes
    // back unchanged.
    return QCoreApplication::translate("Form", text.toUtf8().constData());
}

// Nothing happens without a generator or page. An index of −1 appends; any other index replaces
// the item there, and the widget it held is retired rather than deleted at once.
void placeInPage(UIGenerator *generator, QWidget *box, int targetCellIndex)
{
    FlowLayout *page = generator ? generator->pageLayout : nullptr;
    if (!page)
        return;
    if (targetCellIndex == -1) {
        page->addWidget(box);
        return;
    }
    if (QLayoutItem *item = page->takeAt(targetCellIndex)) {
        if (QWidget *old = item->widget())
            retire(generator, old);
        delete item;
    }
    page->insertWidget(targetCellIndex, box);
}

// generator must not be null. The box is hidden and reparented to the generator so it outlives its
// old parent, and it is only deleted once no generator task is running.
void retire(UIGenerator *generator, QWidget *box)
{
    box->hide();
    box->setParent(generator);
    if (generator->runningTasks() == 0) {
        box->deleteLater();
        return;
    }
    // The generator is the box's parent now, so it is there whenever the timer fires.
    auto *idle = new QTimer(box);
    // Polls every 20 ms until no task is running, then stops the timer and schedules the deletion.
    idle->setInterval(20);
    QObject::connect(idle, &QTimer::timeout, box, [generator, box, idle] {
        if (generator->runningTasks() == 0) {
            idle->stop();
            box->deleteLater();
        }
    });
    idle->start();
}

void fadeIn(QWidget *box)
{
    // The effect is owned by the box and the animation by the effect; the animation deletes itself
    // when it stops, and the effect stays on the box.
    auto *effect = new QGraphicsOpacityEffect(box);
    box->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(150);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InBack);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Scans every page item without stopping at a match, so with duplicate tags the last match wins;
// with no match, currentCellIndex and currentCellName keep their old values.
void locateCell(UIGenerator *generator, const QString &tag, const QString &name)
{
    FlowLayout *page = generator ? generator->pageLayout : nullptr;
    if (!page)
        return;
    for (int i = 0; i < page->count(); ++i) {
        QLayoutItem *item = page->itemAt(i);
        QWidget *widget = item ? item->widget() : nullptr;
        if (widget && widget->property("cellTagName").toString() == tag) {
            generator->currentCellIndex = i;
            generator->currentCellName = name;
        }
    }
}

void emitFromPool(UIGenerator *generator, std::function<void(UIGenerator *)> emitter)
{
    // A null generator makes this a no-op; the emitter is copied into the task and runs there with
    // the generator as argument.
    if (generator)
        generator->startTask([generator, emitter] { emitter(generator); });
}

void connectGeneratorSlots(UIGenerator *generator, bool oneComboWrite)
{
    if (!generator)
        return;
    // UniqueConnection keeps repeated calls from several cells from running a slot more than once
    // per signal. With the default automatic type, a signal emitted from a thread other than the
    // generator's is queued to the generator's thread.
    QObject::connect(generator, &UIGenerator::signalReadCellData, generator, &UIGenerator::slotReadCellData,
                     Qt::UniqueConnection);
    if (oneComboWrite)
        QObject::connect(generator, &UIGenerator::signalWriteCellDataOneCombo, generator,
                         &UIGenerator::slotWriteCellDataOneCombo, Qt::UniqueConnection);
    else
        QObject::connect(generator, &UIGenerator::signalWriteCellData, generator, &UIGenerator::slotWriteCellData,
                         Qt::UniqueConnection);
}

void connectPageReadWrite(QWidget *cell, QPushButton *read, QPushButton *write, UIGenerator *generator,
                          const QString &tag, const QString &name, const QString &readKind, bool oneComboWrite)
{
    // Through the QPointer, a click after the generator is gone does nothing; the cell is the
    // connection context, so the connections end with the cell.
    const QPointer<UIGenerator> target = generator;
    // The page layout belongs to the GUI thread, so the cell is located here, at the
    // click; the pool task only emits.
    QObject::connect(read, &QPushButton::clicked, cell, [target, tag, name, readKind] {
        if (!target)
            return;
        // Only READ sets the reply target, and it does so before the cell is located and the
        // signal emitted.
        if (TuningHost *host = target->host())
            host->setReplyTargetGenerator(target);
        locateCell(target, tag, name);
        emitFromPool(target, [tag, readKind](UIGenerator *g) { emit g->signalReadCellData(tag, readKind); });
    });
    QObject::connect(write, &QPushButton::clicked, cell, [target, tag, name, oneComboWrite] {
        if (!target)
            return;
        locateCell(target, tag, name);
        emitFromPool(target, [tag, oneComboWrite](UIGenerator *g) {
            if (oneComboWrite)
                emit g->signalWriteCellDataOneCombo(tag);
            else
                emit g->signalWriteCellData(tag);
        });
    });
}

// Returns null when either the generator or its host is missing.
IQModel *modelOf(UIGenerator *generator)
{
    TuningHost *host = generator ? generator->host() : nullptr;
    return host ? host->tuningModel() : nullptr;
}

void applyWritePatch(TuningHost *host, IQGroup *group)
{
    if (!host || !group)
        return;
    // Scene objects have scene-relative paths and the scene baseline is the scene
    // object; system objects have document paths and go to the document baseline.
    cJSON *baseline = UIGenerator::isSystemPath(group->fullPath) ? host->documentBaselineDoc() : host->sceneBaselineDoc();
    cJSON *patch = group->makeWritePatch();
    if (!baseline) {
        cJSON_Delete(patch);
        return;
    }
    const int status = cJSONUtils_ApplyPatches(baseline, patch);
    // A failed patch is only logged, with the group's path followed by the status code.
    if (status != 0) {
        qDebug().noquote() << group->fullPath;
        qDebug().noquote() << QStringLiteral("Apply patch failed, code=%1").arg(status);
    }
    cJSON_Delete(patch);
}

// Keeps the last member, in list order, for which asGroupArray gives non-null; null if there is
// none.
IQGroupArray *lastListMember(const QList<IQObject *> &entity)
{
    IQGroupArray *last = nullptr;
    for (IQObject *member : entity)
        if (IQGroupArray *list = member->asGroupArray())
            last = list;
    return last;
}

// Tries the five cell classes in turn; any other widget gives null.
QGroupBox *groupBoxOf(QWidget *cell)
{
    if (auto *c = qobject_cast<DataCell *>(cell))
        return c->groupBox;
    if (auto *c = qobject_cast<DataCellOneCombo *>(cell))
        return c->groupBox;
    if (auto *c = qobject_cast<DataCellTwoCombo *>(cell))
        return c->groupBox;
    if (auto *c = qobject_cast<DataWin *>(cell))
        return c->groupBox;
    if (auto *c = qobject_cast<DataWinOneCombo *>(cell))
        return c->groupBox;
    return nullptr;
}

// Application-modal popup that deletes itself on close. Each click on the button passes the
// current text and the popup to onAdd, which decides whether to close it.
QWidget *openInputPopup(std::function<void(const QString &name, QWidget *popup)> onAdd)
{
    auto *popup = new QWidget(nullptr);
    Ui::PopupInput form;
    form.setupUi(popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAttribute(Qt::WA_QuitOnClose, false);
    popup->setWindowFlags(popup->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    popup->setWindowModality(Qt::ApplicationModal);
    QLineEdit *edit = form.lineEdit;
    QObject::connect(form.pushButton, &QPushButton::clicked, popup,
                     [popup, edit, onAdd] { onAdd(edit->text(), popup); });
    popup->show();
    // The focus request waits for the event loop after show; with edit as the context, it is
    // dropped if the popup is gone by then.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    return popup;
}

} // namespace CellSupport
