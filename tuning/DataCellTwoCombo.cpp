/*
 * Builds the page cell of a list of lists: comboBox_1 picks an entity of the outer list at the
 * tag, and comboBox_2 picks an entity of the inner group list inside it. The stacked widget holds
 * the pages of all inner entities one after another, outer entity by outer entity. Each "+" and
 * "-" copies what it needs into a Target at the click and changes the outer or inner list under
 * the model lock. It then applies the list's write patch and has the generator rebuild the cell. A
 * choice in either selector moves the stacked widget to the matching page; an outer choice also
 * refills the inner labels and values through the generator's signals.
 */
#include "DataCellTwoCombo.h"

#include "CellSupport.h"
#include "IQElement.h"
#include "IQModel.h"
#include "TuningHost.h"
#include "UIGenerator.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Serves both as the READ kind of this cell and as the cell type of the rebuild reply.
const QString kCellType = QStringLiteral("CellTwoCombo");

// Everything an entity handler needs, copied at the click: the handlers never touch
// the cell, which a rebuild may release at any time.
struct Target
{
    // Checked before use, since the generator may be destroyed while a pop-up is open.
    QPointer<UIGenerator> generator;
    QString tag;
    QString name;
    int outer = -1;   // selected outer entity
    int count = 0;    // items of the selector of the level
};

// True for the string members marked "index1", the ones that take the typed name of a new outer
// entity.
bool isIndex1Member(const IQObject *member)
{
    return member->attr.type() == QLatin1String("string") && member->attr.uiModuleParam == QLatin1String("index1");
}

// Makes the cell current, then sends the empty reply of kind 1 that has the generator rebuild it.
void rebuild(const Target &t)
{
    CellSupport::locateCell(t.generator, t.tag, t.name);
    emit t.generator->signalReceiveFromToolServer(QByteArray(), 1, t.tag, kCellType);
}

void closePopup(const QPointer<QWidget> &popup)
{
    if (popup)
        popup->close();
}

// Refuses when the selected outer entity has no index1 member. Otherwise it copies the entity of
// the last outer item, not the selected one, and gives the copy's index1 members the typed text.
void addOuterEntity(const Target &t, const QString &text, const QPointer<QWidget> &popup)
{
    IQModel *model = CellSupport::modelOf(t.generator);
    if (!model)
        return;
    {
        IQLocker lock(&model->pathMap);
        IQGroupArray *list = model->getGroupArray(t.tag);
        // The selection is checked against the list as it is now, which may have changed since the
        // click.
        if (!list || t.outer < 0 || t.outer >= list->entities.size())
            return;
        const QList<IQObject *> &selected = list->entities.at(t.outer);
        if (std::none_of(selected.begin(), selected.end(), isIndex1Member)) {
            qDebug().noquote() << "add failed.";
            return;
        }
        qDebug().noquote() << "cloneIdx:" << t.count - 1;
        const int before = list->entities.size();
        // With 3 outer items, entity 2 is copied and appended as entity 3.
        list->appendEntityCopy(t.count - 1);
        if (list->entities.size() > before) {
            for (IQObject *member : list->entities.last()) {
                if (!isIndex1Member(member))
                    continue;
                if (IQElement *element = member->asElement())
                    element->setStringValue(text);
                // Applied once for each index1 member of the copy.
                CellSupport::applyWritePatch(t.generator->host(), list);
            }
        }
    }
    closePopup(popup);
    rebuild(t);
}

// The inner list of the selected outer entity, or null (with failure written).
IQGroupArray *innerList(IQModel *model, const Target &t, const char *failure)
{
    // The caller holds the model lock.
    IQGroupArray *outer = model->getGroupArray(t.tag);
    IQGroupArray *inner = nullptr;
    // The last group-list member of the selected outer entity, then replaced by the model's object
    // registered at that member's full path if there is one.
    if (outer && t.outer >= 0 && t.outer < outer->entities.size())
        inner = CellSupport::lastListMember(outer->entities.at(t.outer));
    if (inner) {
        // The registered object of that path, when there is one.
        if (IQGroupArray *registered = model->getGroupArray(inner->fullPath))
            inner = registered;
    } else {
        qDebug().noquote() << failure;
    }
    return inner;
}

// Copies the inner entity of the last comboBox_2 item within the selected outer entity's inner
// list, and writes the typed text, read as a number, into the copy's index2 members.
void addInnerEntity(const Target &t, const QString &text, const QPointer<QWidget> &popup)
{
    IQModel *model = CellSupport::modelOf(t.generator);
    if (!model)
        return;
    {
        IQLocker lock(&model->pathMap);
        IQGroupArray *list = innerList(model, t, "add failed.");
        if (!list)
            return;
        qDebug().noquote() << "cloneIdx:" << t.count - 1;
        const int before = list->entities.size();
        // With 4 inner items, inner entity 3 is copied and appended as entity 4.
        list->appendEntityCopy(t.count - 1);
        if (list->entities.size() > before) {
            // Text that is no number gives 0.
            const double value = text.toDouble();
            for (IQObject *member : list->entities.last()) {
                if (member->attr.uiModuleParam != QLatin1String("index2"))
                    continue;
                if (IQElement *element = member->asElement())
                    element->setDoubleValue(value);
                // Applied once for each index2 member of the copy.
                CellSupport::applyWritePatch(t.generator->host(), list);
            }
        }
    }
    closePopup(popup);
    rebuild(t);
}

// index is the selected outer entity; the caller has ruled out -1.
void removeOuterEntity(const Target &t, int index)
{
    IQModel *model = CellSupport::modelOf(t.generator);
    if (!model)
        return;
    {
        IQLocker lock(&model->pathMap);
        IQGroupArray *list = model->getGroupArray(t.tag);
        if (!list)
            return;
        list->removeEntity(index);
        CellSupport::applyWritePatch(t.generator->host(), list);
    }
    rebuild(t);
}

// index is comboBox_2's current item, read at the click; -1 removes nothing.
void removeInnerEntity(const Target &t, int index)
{
    IQModel *model = CellSupport::modelOf(t.generator);
    if (!model)
        return;
    {
        IQLocker lock(&model->pathMap);
        IQGroupArray *list = innerList(model, t, "remove failed.");
        if (!list || index < 0)
            return;
        list->removeEntity(index);
        CellSupport::applyWritePatch(t.generator->host(), list);
    }
    rebuild(t);
}

} // namespace

// Builds its own tree rather than a shared one. The top row holds READ, WRITE and a two-row grid:
// index1Text, comboBox_1, "+" and "-" of the outer level in row 0, and those of the inner level in
// row 1. The stacked widget sits below.
DataCellTwoCombo::DataCellTwoCombo(UIGenerator *parentGenerator, QString tag, QString name, int targetCellIndex,
                                   int noRWBtnFlag)
    : QWidget(nullptr), cellParent(parentGenerator), widgetTag(tag), dataCellName(name), mGenerator(parentGenerator)
{
    groupBox = new QGroupBox(cellParent);
    // false gives a fixed-width box, unlike the one-selector cells.
    CellSupport::styleGroupBox(groupBox, false);
    verticalLayout = new QVBoxLayout(groupBox);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // 40 pixels at the top; -1 keeps the style's margin on the other three sides.
    verticalLayout->setContentsMargins(-1, 40, -1, -1);
    gridLayout_2 = new QGridLayout();
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(3);
    pushButton_1 = CellSupport::namedButton(groupBox, "pushButton_1");
    CellSupport::styleReadWriteButton(pushButton_1);
    // READ and WRITE are at most 70 pixels wide.
    pushButton_1->setMaximumSize(QSize(70, 100));
    gridLayout_2->addWidget(pushButton_1, 0, 0);
    pushButton_2 = CellSupport::namedButton(groupBox, "pushButton_2");
    CellSupport::styleReadWriteButton(pushButton_2);
    pushButton_2->setMaximumSize(QSize(70, 100));
    gridLayout_2->addWidget(pushButton_2, 0, 1);

    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(5);
    gridLayout->setVerticalSpacing(9);
    index1Text = new QLineEdit(groupBox);
    index1Text->setObjectName(QStringLiteral("index1Text"));
    gridLayout->addWidget(index1Text, 0, 0);
    comboBox_1 = new QComboBox(groupBox);
    comboBox_1->setObjectName(QStringLiteral("comboBox_1"));
    CellSupport::styleSelector(comboBox_1);
    gridLayout->addWidget(comboBox_1, 0, 1);
    pushButton_add_1 = CellSupport::namedButton(groupBox, "pushButton_add_1");
    CellSupport::styleEntityButton(pushButton_add_1);
    gridLayout->addWidget(pushButton_add_1, 0, 2);
    pushButton_remove_1 = CellSupport::namedButton(groupBox, "pushButton_remove_1");
    CellSupport::styleEntityButton(pushButton_remove_1);
    gridLayout->addWidget(pushButton_remove_1, 0, 3);
    index2Text = new QLineEdit(groupBox);
    index2Text->setObjectName(QStringLiteral("index2Text"));
    gridLayout->addWidget(index2Text, 1, 0);
    comboBox_2 = new QComboBox(groupBox);
    comboBox_2->setObjectName(QStringLiteral("comboBox_2"));
    CellSupport::styleSelector(comboBox_2);
    gridLayout->addWidget(comboBox_2, 1, 1);
    pushButton_add_2 = CellSupport::namedButton(groupBox, "pushButton_add_2");
    CellSupport::styleEntityButton(pushButton_add_2);
    gridLayout->addWidget(pushButton_add_2, 1, 2);
    pushButton_remove_2 = CellSupport::namedButton(groupBox, "pushButton_remove_2");
    CellSupport::styleEntityButton(pushButton_remove_2);
    gridLayout->addWidget(pushButton_remove_2, 1, 3);
    // Inside each row, text field and selector share the width 1:2.
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 2);
    gridLayout_2->addLayout(gridLayout, 0, 2);
    // READ, WRITE and the selector grid share the row's width 1:1:4.
    gridLayout_2->setColumnStretch(0, 1);
    gridLayout_2->setColumnStretch(1, 1);
    gridLayout_2->setColumnStretch(2, 4);
    verticalLayout->addLayout(gridLayout_2);
    stackedWidget = new QStackedWidget(groupBox);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    verticalLayout->addWidget(stackedWidget);

    // Tying the box to this cell means releasing either one releases the other.
    mTie.tie(this, groupBox);
    CellSupport::placeInPage(cellParent, groupBox, targetCellIndex);

    CellSupport::setTexts(groupBox, dataCellName, pushButton_1, pushButton_2);
    for (QPushButton *add : {pushButton_add_1, pushButton_add_2})
        add->setText(CellSupport::formText(QStringLiteral("+")));
    for (QPushButton *remove : {pushButton_remove_1, pushButton_remove_2})
        remove->setText(CellSupport::formText(QStringLiteral("-")));
    groupBox->setProperty("cellTagName", widgetTag);
    if (noRWBtnFlag == 1) {
        pushButton_1->hide();
        pushButton_2->hide();
    }
    CellSupport::fadeIn(groupBox);

    // true selects the generator's list-cell WRITE signal, connected once per generator.
    CellSupport::connectGeneratorSlots(cellParent, true);
    if (cellParent)
        CellSupport::connectPageReadWrite(this, pushButton_1, pushButton_2, cellParent, widgetTag, dataCellName,
                                          kCellType, true);

    // activated fires only on a user's choice, not when an index is set in code.
    connect(comboBox_1, QOverload<int>::of(&QComboBox::activated), this, &DataCellTwoCombo::showOuterEntity);
    connect(comboBox_2, QOverload<int>::of(&QComboBox::activated), this, &DataCellTwoCombo::showInnerEntity);

    // What the entity handlers need, read from the selectors at the click.
    auto target = [this](QComboBox *level) {
        // The outer index always comes from comboBox_1; count is that of the level's own selector.
        return Target{mGenerator, widgetTag, dataCellName, comboBox_1->currentIndex(), level->count()};
    };
    connect(pushButton_add_1, &QPushButton::clicked, this, [this, target] {
        const Target t = target(comboBox_1);
        // An empty level leaves nothing to copy, and without an outer selection there is no entity
        // to work in.
        if (!t.generator || t.count <= 0 || t.outer < 0)
            return;
        // The callback keeps its own copy of t, never a pointer to the cell.
        mPopup = CellSupport::openInputPopup(
            [t](const QString &text, QWidget *popup) { addOuterEntity(t, text, popup); });
    });
    connect(pushButton_add_2, &QPushButton::clicked, this, [this, target] {
        const Target t = target(comboBox_2);
        if (!t.generator || t.count <= 0 || t.outer < 0)
            return;
        mPopup = CellSupport::openInputPopup(
            [t](const QString &text, QWidget *popup) { addInnerEntity(t, text, popup); });
    });
    connect(pushButton_remove_1, &QPushButton::clicked, this, [this, target] {
        const Target t = target(comboBox_1);
        // Removes the selected outer entity.
        if (t.generator && t.outer >= 0)
            removeOuterEntity(t, t.outer);
    });
    connect(pushButton_remove_2, &QPushButton::clicked, this, [this, target] {
        const Target t = target(comboBox_2);
        // The inner index is read here, at the click, from comboBox_2.
        if (t.generator && t.outer >= 0)
            removeInnerEntity(t, comboBox_2->currentIndex());
    });
}

DataCellTwoCombo::~DataCellTwoCombo()
{
    mTie.release();
}

// Turns to the first page of the chosen outer entity and refills the inner labels and values
// through the generator.
void DataCellTwoCombo::showOuterEntity(int index)
{
    comboBox_1->setToolTip(comboBox_1->currentText());
    IQModel *model = CellSupport::modelOf(mGenerator);
    if (!model)
        return;
    const int current = comboBox_1->currentIndex();
    // base counts the inner entities of all outer entities before the selected one. With inner
    // counts 2, 3 and 1, selecting outer entity 2 gives base 5, the page of its first inner
    // entity.
    int base = 0;
    // Label and value of every inner entity of the chosen outer entity, gathered under
    // the lock and handed to the header afterwards.
    QList<QPair<QString, QString>> inner;
    {
        IQLocker lock(&model->pathMap);
        IQGroupArray *list = model->getGroupArray(widgetTag);
        if (!list)
            return;
        // The loop stops at the list's end even when the selector has more items.
        for (int e = 0; e < current && e < list->entities.size(); ++e) {
            for (IQObject *member : list->entities.at(e)) {
                if (IQGroupArray *innerList = member->asGroupArray()) {
                    qDebug().noquote() << "add combo2Idx:" << innerList->entities.size();
                    base += innerList->entities.size();
                }
            }
        }
        // Only index2 members that are elements give a pair, and the value keeps 6 significant
        // digits, so 0.1234567 becomes "0.123457".
        if (index >= 0 && index < list->entities.size()) {
            for (IQObject *member : list->entities.at(index)) {
                IQGroupArray *innerList = member->asGroupArray();
                if (!innerList)
                    continue;
                qDebug().noquote() << "index2TagName:" << innerList->fullPath;
                for (const QList<IQObject *> &entity : innerList->entities)
                    for (IQObject *m : entity)
                        if (m->attr.uiModuleParam == QLatin1String("index2"))
                            if (IQElement *element = m->asElement())
                                inner.append({m->attr.alias(), QString::number(element->doubleValue(), 'g', 6)});
            }
        }
    }
    qDebug().noquote() << "base index:" << base;
    qDebug().noquote() << "this->stackedWidget->count():" << stackedWidget->count();
    stackedWidget->setCurrentIndex(base);

    // The lock is already released; the generator is rechecked before each pair, so the loop stops
    // if it goes away during the emits.
    const QPointer<UIGenerator> generator = mGenerator;
    emit generator->SignalTwoComboCellClearComboText(this);
    for (const auto &labelAndValue : inner) {
        if (!generator)
            return;
        // Level 2 gets each label with its value, in the order of the inner entities.
        emit generator->SignalTwoComboCellSetLabelText(this, labelAndValue.first, 2);
        emit generator->SignalTwoComboCellAppendComboText(this, labelAndValue.second, 2);
    }
}

// Turns to the page of the chosen inner entity within the selected outer entity.
void DataCellTwoCombo::showInnerEntity(int index)
{
    comboBox_2->setToolTip(comboBox_2->currentText());
    IQModel *model = CellSupport::modelOf(mGenerator);
    if (!model)
        return;
    const int current = comboBox_1->currentIndex();
    // page starts at -1, adds the inner counts of the outer entities before the selected one, then
    // adds index + 1 capped at the selected one's count. With counts 2, 3 and 1, outer 1 and index
    // 2 give -1 + 2 + 3 = page 4. Index 5 is capped to 3, which also lands on page 4, the last
    // inner entity.
    int page = -1;
    {
        IQLocker lock(&model->pathMap);
        IQGroupArray *list = model->getGroupArray(widgetTag);
        if (!list)
            return;
        for (int e = 0; e <= current && e < list->entities.size(); ++e) {
            for (IQObject *member : list->entities.at(e)) {
                if (IQGroupArray *innerList = member->asGroupArray()) {
                    const int count = innerList->entities.size();
                    page += e < current ? count : std::min(index + 1, count);
                }
            }
        }
    }
    // The page found above is the one shown.
    stackedWidget->setCurrentIndex(page);
}
