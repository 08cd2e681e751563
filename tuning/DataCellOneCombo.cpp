/*
 * Builds the page cell of a group list on the shared one-selector tree and wires its selector and
 * its "+" and "-" buttons. The entity handlers change the list at the tag under the model lock and
 * apply its write patch. They then locate the cell and send the generator an empty reply of kind 1
 * with type "CellOneCombo", which has the cell rebuilt. They hold only a QPointer to the generator
 * and copies of tag and name.
 */
#include "DataCellOneCombo.h"

#include "CellSupport.h"
#include "IQElement.h"
#include "IQModel.h"
#include "TuningHost.h"
#include "UIGenerator.h"

#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QGroupBox>
#include <QPushButton>
#include <QVariant>
#include <QStackedWidget>
#include <QToolTip>

namespace {

// Serves both as the READ kind of this cell and as the cell type of the rebuild reply.
const QString kCellType = QStringLiteral("CellOneCombo");

// Appends a copy of entity count - 1 of the list at tag, names it, hands the list to
// the baseline and has the cell rebuilt. Holds no pointer to the cell: the cell may
// be gone by the time the pop-up answers.
void addEntity(const QPointer<UIGenerator> &generator, const QString &tag, const QString &name, int count,
               const QString &text, const QPointer<QWidget> &popup)
{
    // No host window means no model, and the click does nothing.
    IQModel *model = CellSupport::modelOf(generator);
    if (!model)
        return;
    {
        IQLocker lock(&model->pathMap);
        IQGroupArray *list = model->getGroupArray(tag);
        if (!list)
            return;
        qDebug().noquote() << "cloneIdx:" << count - 1;
        // Only a list that grew gets its new entity renamed; the patch is applied either way.
        const int before = list->entities.size();
        // Copies the entity of the last selector item: with count 3, entity 2 is copied and
        // appended as entity 3.
        list->appendEntityCopy(count - 1);
        if (list->entities.size() > before) {
            // Every member of the copy whose attribute is called "name" and that is an element
            // takes the typed text.
            for (IQObject *member : list->entities.last())
                if (member->attr.name() == QLatin1String("name"))
                    if (IQElement *element = member->asElement())
                        element->setStringValue(text);
        }
        CellSupport::applyWritePatch(generator->host(), list);
    }
    // The pop-up may already be gone; it is closed, and the rebuild asked for, only after the lock
    // is released.
    if (popup)
        popup->close();
    CellSupport::locateCell(generator, tag, name);
    emit generator->signalReceiveFromToolServer(QByteArray(), 1, tag, kCellType);
}

void removeEntity(const QPointer<UIGenerator> &generator, const QString &tag, const QString &name, int index)
{
    IQModel *model = CellSupport::modelOf(generator);
    if (!model)
        return;
    {
        IQLocker lock(&model->pathMap);
        IQGroupArray *list = model->getGroupArray(tag);
        if (!list)
            return;
        // index is the selector's current item, which is the entity of the same index in the list.
        qDebug().noquote() << "entityIdx:" << index;
        list->removeEntity(index);
        CellSupport::applyWritePatch(generator->host(), list);
    }
    CellSupport::locateCell(generator, tag, name);
    emit generator->signalReceiveFromToolServer(QByteArray(), 1, tag, kCellType);
}

} // namespace

DataCellOneCombo::DataCellOneCombo(UIGenerator *parentGenerator, QString tag, QString name, int targetCellIndex,
                                   int noRWBtnFlag)
    : QWidget(nullptr), cellParent(parentGenerator), widgetTag(tag), dataCellName(name)
{
    const CellSupport::OneSelectorTree tree = CellSupport::buildOneSelectorTree(cellParent);
    groupBox = tree.groupBox;
    verticalLayout_5 = tree.verticalLayout_5;
    horizontalLayout = tree.horizontalLayout;
    pushButton_1 = tree.pushButton_1;
    pushButton_2 = tree.pushButton_2;
    horizontalSpacer = tree.horizontalSpacer;
    comboBox = tree.comboBox;
    pushButton_add = tree.pushButton_add;
    pushButton_remove = tree.pushButton_remove;
    stackedWidget = tree.stackedWidget;

    mTie.tie(this, groupBox);
    CellSupport::placeInPage(cellParent, groupBox, targetCellIndex);

    CellSupport::setTexts(groupBox, dataCellName, pushButton_1, pushButton_2);
    pushButton_add->setText(CellSupport::formText(QStringLiteral("+")));
    pushButton_remove->setText(CellSupport::formText(QStringLiteral("-")));
    groupBox->setProperty("cellTagName", widgetTag);
    if (noRWBtnFlag == 1) {
        pushButton_1->hide();
        pushButton_2->hide();
    }

    CellSupport::connectGeneratorSlots(cellParent, true);
    if (cellParent)
        CellSupport::connectPageReadWrite(this, pushButton_1, pushButton_2, cellParent, widgetTag, dataCellName,
                                          kCellType, true);

    // Keeps the stacked page in step with the selector; the tooltip carries the whole current
    // text.
    connect(comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        comboBox->setToolTip(comboBox->currentText());
        stackedWidget->setCurrentIndex(i);
    });
    connect(comboBox, QOverload<int>::of(&QComboBox::highlighted), this, [this](int i) {
        // Shows the 1-based number of the highlighted item above and to the left of the cursor:
        // item 0 shows "1".
        QToolTip::showText(QCursor::pos() + QPoint(-50, -30), QString::number(i + 1), comboBox);
    });

    // A QPointer, so a click after the generator is gone does nothing.
    const QPointer<UIGenerator> generator = cellParent;
    connect(pushButton_add, &QPushButton::clicked, this, [this, generator, tag, name] {
        // Nothing to copy in an empty list.
        const int count = comboBox->count();
        // count is taken at the click and copied into the pop-up's callback, so the entity copied
        // is the one that was last when "+" was pressed.
        if (!generator || count <= 0)
            return;
        // mPopup follows the pop-up only while it lives.
        mPopup = CellSupport::openInputPopup([generator, tag, name, count](const QString &text, QWidget *popup) {
            addEntity(generator, tag, name, count, text, popup);
        });
    });
    connect(pushButton_remove, &QPushButton::clicked, this, [this, generator, tag, name] {
        const int index = comboBox->currentIndex();
        // index -1, an empty selector, removes nothing.
        if (!generator || index < 0)
            return;
        removeEntity(generator, tag, name, index);
    });
}

DataCellOneCombo::~DataCellOneCombo()
{
    mTie.release();
}
