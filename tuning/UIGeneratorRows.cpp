// The rows of tuning cells: value rows (switch, choice, text, number), push-button rows
// and the rows that open the editors.
#include "UIGenerator.h"

#include "CDoubleSpinBox.h"
#include "DataCell.h"
#include "DataCellOneCombo.h"
#include "DataCellTwoCombo.h"
#include "DataWin.h"
#include "DataWinOneCombo.h"
#include "IQModel.h"
#include "QDoubleSlider.h"
#include "TuningHost.h"
#include "CJsonHelpers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Looks up a translation for the text under the "Form" context, using its UTF-8 bytes as the
// source key. When no translation is installed, Qt returns the source text unchanged, so labels
// still show as given.
QString formText(const QString &text)
{
    return QCoreApplication::translate("Form", text.toUtf8().constData());
}

// Builds the Arial font that every row widget uses. Only a bold request changes the weight to 75;
// otherwise the font keeps its default weight.
QFont arial(int points, bool bold = false)
{
    QFont font(QStringLiteral("Arial"), points);
    if (bold)
        font.setWeight(75);
    return font;
}

// A strip: a widget with a horizontal layout and the label field.
QWidget *makeStrip(QWidget *parent, const char *name, const QRect &geometry, const QString &tag, const QString &label,
                   int labelMinWidth, QHBoxLayout **layout)
{
    // The strip starts as a child of the cell at the given geometry. placeStrip later reads its
    // height and may put it in a layout. The caller gets the row's layout through the
    // out-parameter, which must not be null, and appends its value widgets after the label.
    auto *strip = new QWidget(parent);
    strip->setObjectName(QLatin1String(name));
    strip->setProperty("rowTag", tag); // the member the row shows
    strip->setGeometry(geometry);
    auto *h = new QHBoxLayout(strip);
    h->setObjectName(QStringLiteral("horizontalLayout"));
    h->setContentsMargins(0, 0, 0, 0);
    // The label is a read-only-looking QLineEdit that never takes focus. It is held between
    // labelMinWidth and 200 pixels wide, and the same translated text goes into its tooltip so
    // that a label clipped at 200 pixels can still be read.
    auto *edit = new QLineEdit(strip);
    edit->setObjectName(QStringLiteral("lineEdit"));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    edit->setSizePolicy(policy);
    edit->setMinimumWidth(labelMinWidth);
    edit->setMaximumWidth(200);
    edit->setFont(arial(10, true));
    edit->setMouseTracking(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setText(formText(label));
    edit->setToolTip(formText(label));
    h->addWidget(edit);
    *layout = h;
    return strip;
}

// The parts of a receiving cell that rows use.
struct Target
{
    // Which fields targetOf fills depends on the cell's class. DataCell and DataWin set box and
    // rows, the two one-selector classes set box, selector and pages, and DataCellTwoCombo sets
    // box and pages. Any other widget leaves all four null.
    QGroupBox *box = nullptr;
    QVBoxLayout *rows = nullptr;       // plain cells
    QComboBox *selector = nullptr;     // one-selector cells
    QStackedWidget *pages = nullptr;   // list cells
};

// Tries each known cell class in turn with qobject_cast, which returns null on a mismatch. An
// unknown widget yields an empty Target, so placeStrip then adds the strip nowhere and does not
// grow any box.
Target targetOf(QWidget *cell)
{
    Target t;
    if (auto *c = qobject_cast<DataCell *>(cell)) {
        t.box = c->groupBox;
        t.rows = c->verticalLayout_2;
    } else if (auto *w = qobject_cast<DataWin *>(cell)) {
        t.box = w->groupBox;
        t.rows = w->verticalLayout_2;
    } else if (auto *o = qobject_cast<DataCellOneCombo *>(cell)) {
        t.box = o->groupBox;
        t.selector = o->comboBox;
        t.pages = o->stackedWidget;
    } else if (auto *ow = qobject_cast<DataWinOneCombo *>(cell)) {
        t.box = ow->groupBox;
        t.selector = ow->comboBox;
        t.pages = ow->stackedWidget;
    } else if (auto *two = qobject_cast<DataCellTwoCombo *>(cell)) {
        t.box = two->groupBox;
        t.pages = two->stackedWidget;
    }
    return t;
}

} // namespace

// A row counts as hidden when there is no model, when the model has no object for the tag, or when
// the object's hide attribute is set. Rows are therefore built only for tags the model knows and
// shows.
bool UIGenerator::rowHidden(const QString &tag) const
{
    IQModel *m = model();
    IQObject *object = m ? m->getObject(tag) : nullptr;
    return !object || object->attr.hide;
}

// Plain placement appends to the cell's vertical layout. Other placements put the strip on a
// stacked page: either an existing page, or a new page appended at the end. Example: with two
// pages, page 1 adds to the second page and page 2 creates a third. Page -1 creates a page only
// when newPageOnMinusOne is set; otherwise, like any other negative page, it finds no page and the
// strip enters no layout. The result is true in every case.
bool UIGenerator::placeStrip(QWidget *cell, QWidget *strip, Placement placement, int page, bool grow,
                             bool newPageOnMinusOne)
{
    const Target t = targetOf(cell);
    const int height = strip->height(); // before a layout gives the strip its page's height
    if (placement == Placement::Plain) {
        if (t.rows)
            t.rows->addWidget(strip);
    } else if (t.pages) {
        // Any page index at or past the current count creates a new page, so an index of 5 with
        // two pages still yields only a third page, not a sixth.
        const bool makePage = page >= t.pages->count() || (newPageOnMinusOne && page == -1);
        if (!makePage) {
            QWidget *existing = page >= 0 ? t.pages->widget(page) : nullptr;
            // Strips are added to an existing page only through a layout named verticalLayout_8,
            // which is the name given to pages created below. A page without such a layout
            // receives nothing.
            auto *layout = existing ? existing->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout_8")) : nullptr;
            if (layout)
                layout->addWidget(strip);
        } else {
            auto *widgetPage = new QWidget;
            widgetPage->setObjectName(QStringLiteral("widgetPage"));
            auto *layout = new QVBoxLayout(widgetPage);
            layout->setObjectName(QStringLiteral("verticalLayout_8"));
            layout->setContentsMargins(2, 2, 2, 2);
            layout->addWidget(strip);
            t.pages->addWidget(widgetPage);
            // The selector entry is added after the page, so it numbers pages from 1: the first
            // page is listed as "1", the second as "2". Two-selector cells get no entry here.
            if (placement == Placement::OneCombo && t.selector)
                t.selector->addItem(QString::number(t.pages->count()));
        }
    }
    // The group box grows by the strip's own height, for example 33 for a switch row. This happens
    // even when the strip found no page or layout.
    if (grow && t.box)
        t.box->resize(t.box->width(), t.box->height() + height);
    return true;
}

// ---- value rows ------------------------------------------------------------------

void UIGenerator::addBoolRow(QWidget *cell, int page, const QString &tag, const QString &label, bool enabled,
                             Placement placement)
{
    // A dead target or a hidden tag returns before any widget is made, so no strip is left behind.
    if (!isLiveTarget(cell) || rowHidden(tag))
        return;
    QHBoxLayout *h = nullptr;
    QWidget *strip = makeStrip(cell, "layoutWidget_3", QRect(30, 50, 433, 33), tag, label, 200, &h);
    auto *on = new QRadioButton(strip);
    on->setObjectName(QStringLiteral("radioButton_1"));
    auto *off = new QRadioButton(strip);
    off->setObjectName(QStringLiteral("radioButton_2"));
    // Both buttons share the strip as parent, so Qt's auto-exclusivity keeps exactly one checked.
    // They split the space after the label, which takes half through the 2:1:1 stretch.
    for (QRadioButton *b : {on, off}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFont(arial(10));
        h->addWidget(b);
    }
    on->setText(formText(QStringLiteral("Enable")));
    off->setText(formText(QStringLiteral("Disable")));
    h->setStretch(0, 2);
    h->setStretch(1, 1);
    h->setStretch(2, 1);
    (enabled ? on : off)->setChecked(true);
    // Two-selector cells do not grow their group box for switch rows, while plain and one-selector
    // cells do.
    placeStrip(cell, strip, placement, page, placement != Placement::TwoCombo);

    // Writes the element's bool, then asks for the cell's data to be written out. A tag with no
    // element, or a missing model, does nothing.
    auto write = [this, tag](bool value) {
        qDebug().noquote() << tag << ":" << (value ? 1 : 0);
        IQModel *m = model();
        if (IQElement *e = m ? m->getElement(tag) : nullptr) {
            e->setBoolValue(value);
            AutoWriteCellData(tag);
        }
    };
    // clicked fires only on user clicks, not on the setChecked above, so building the row writes
    // nothing to the model.
    connect(on, &QRadioButton::clicked, this, [write] { write(true); });
    connect(off, &QRadioButton::clicked, this, [write] { write(false); });
}

void UIGenerator::addComboRow(QWidget *cell, int page, const QString &tag, const QString &label,
                              const QStringList &items, int current, Placement placement)
{
    if (!isLiveTarget(cell) || rowHidden(tag))
        return;
    QHBoxLayout *h = nullptr;
    // The label and the combo box each get half the row.
    QWidget *strip = makeStrip(cell, "layoutWidget_2", QRect(40, 50, 431, 33), tag, label, 200, &h);
    auto *combo = new QComboBox(strip);
    combo->setObjectName(QStringLiteral("comboBox"));
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo->setFont(arial(10));
    combo->setFocusPolicy(Qt::NoFocus);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    h->addWidget(combo);
    h->setStretch(0, 1);
    h->setStretch(1, 1);
    combo->addItems(items);
    // Each item's tooltip repeats its text, so entries wider than the box can still be read in the
    // popup.
    for (int i = 0; i < items.size(); ++i)
        combo->setItemData(i, items.at(i), Qt::ToolTipRole);
    // An out-of-range index, such as 3 for two items or any negative value, leaves nothing
    // selected instead of clamping to an end.
    combo->setCurrentIndex(current >= 0 && current < items.size() ? current : -1);
    combo->setToolTip(combo->currentText());
    placeStrip(cell, strip, placement, page, placement != Placement::TwoCombo);

    QPointer<QComboBox> box = combo;
    // Connected after the initial index is set, so only later selection changes reach the model.
    // Each change also refreshes the box tooltip to the shown text.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, tag, box](int) {
        if (!box)
            return;
        const QString text = box->currentText();
        box->setToolTip(text);
        qDebug().noquote() << tag << ":" << text;
        IQModel *m = model();
        if (IQElement *e = m ? m->getElement(tag) : nullptr) {
            e->setStringValue(text); // the enumerator is stored by its name
            AutoWriteCellData(tag);
        }
    });
}

void UIGenerator::addTextRow(QWidget *cell, int page, const QString &tag, const QString &label, const QString &value,
                             Placement placement)
{
    if (!isLiveTarget(cell) || rowHidden(tag))
        return;
    QHBoxLayout *h = nullptr;
    QWidget *strip = makeStrip(cell, "layoutWidget_5", QRect(40, 60, 431, 33), tag, label, 200, &h);
    auto *edit = new QLineEdit(strip);
    edit->setObjectName(QStringLiteral("dataLineEdit"));
    edit->setFont(arial(10));
    h->addWidget(edit);
    h->setStretch(0, 1);
    h->setStretch(1, 1);
    edit->setText(value);
    placeStrip(cell, strip, placement, page, placement != Placement::TwoCombo);

    QPointer<QLineEdit> field = edit;
    // The text reaches the model only when Return is pressed. Typing alone, or leaving the field,
    // changes nothing in the model.
    connect(edit, &QLineEdit::returnPressed, this, [this, tag, field] {
        if (!field)
            return;
        const QString text = field->text();
        qDebug().noquote() << tag << ":" << text;
        IQModel *m = model();
        if (IQElement *e = m ? m->getElement(tag) : nullptr) {
            e->setStringValue(text);
            AutoWriteCellData(tag);
        }
    });
}

// Picks the setter from the dataType string: "uint" and "int" go through the CJsonHelpers
// conversions, and "double" is stored as is. Any other type, or a case mismatch, sets no value,
// but AutoWriteCellData is still called for the tag.
void UIGenerator::writeNumber(const QString &tag, const QString &dataType, double value)
{
    IQModel *m = model();
    IQElement *e = m ? m->getElement(tag) : nullptr;
    if (!e)
        return;
    if (dataType == QLatin1String("uint"))
        e->setUIntValue(CJsonHelpers::toUInt(value));
    else if (dataType == QLatin1String("int"))
        e->setIntValue(CJsonHelpers::toInt(value));
    else if (dataType == QLatin1String("double"))
        e->setDoubleValue(value);
    AutoWriteCellData(tag);
}

void UIGenerator::addNumberRow(QWidget *cell, int page, const QString &tag, const QString &label, double spin,
                               double slide, double min, double max, int digit, const QString &dataType,
                               Placement placement)
{
    if (!isLiveTarget(cell) || rowHidden(tag))
        return;
    QHBoxLayout *h = nullptr;
    // The number row's label is narrower at minimum (160) because the spin box and slider share
    // the rest. The stretch gives the label half and each control a quarter.
    QWidget *strip = makeStrip(cell, "layoutWidget", QRect(40, 50, 491, 33), tag, label, 160, &h);
    auto *spinBox = new CDoubleSpinBox(strip);
    spinBox->setObjectName(QStringLiteral("doubleSpinBox"));
    spinBox->setFont(arial(10));
    spinBox->setFocusPolicy(Qt::StrongFocus);
    auto *slider = new QDoubleSlider(strip);
    slider->setObjectName(QStringLiteral("horizontalSlider"));
    slider->setOrientation(Qt::Horizontal);
    slider->setFont(arial(10));
    slider->setFocusPolicy(Qt::StrongFocus);
    h->addWidget(spinBox);
    h->addWidget(slider);
    h->setStretch(0, 2);
    h->setStretch(1, 1);
    h->setStretch(2, 1);

    // The digit count is clamped to 0..9 for both widgets: 12 becomes 9 and -1 becomes 0.
    const int decimals = qBound(0, digit, 9);
    spinBox->setDecimals(decimals);
    slider->setDecimals(decimals);
    // An inverted range such as min 10, max 5 is ignored, and both widgets keep the ranges they
    // had.
    if (min <= max) {
        spinBox->setRange(min, max);
        slider->setRange(min, max);
    }
    // The spin box and slider start from separate values, spin and slide, so they can differ until
    // the first edit.
    spinBox->setValue(spin);
    slider->setValue(slide, false);
    // Whole-number rows keep the spin box's own step, while rows with decimals step by 0.1,
    // whatever the digit count.
    if (decimals != 0)
        spinBox->setSingleStep(0.1);
    // UIGenerator filters the slider's events on every number row but the spin box's only on
    // two-selector rows.
    slider->installEventFilter(this);
    if (placement == Placement::TwoCombo)
        spinBox->installEventFilter(this);
    // Unlike the other value rows, number rows grow the group box under every placement, including
    // two-selector cells.
    placeStrip(cell, strip, placement, page, true);

    QPointer<CDoubleSpinBox> spinGuard = spinBox;
    QPointer<QDoubleSlider> sliderGuard = slider;
    // A commit carries the value shown when it was made, so a commit still waiting when
    // the row goes is made with that value.
    auto commitShown = [this, tag, dataType, spinGuard] {
        if (!spinGuard)
            return;
        const double v = spinGuard->value();
        // The commit is handed to throttleCommit keyed by the spin box, with the value read at
        // this moment. writeNumber later stores that value under the row's data type.
        throttleCommit(spinGuard, [this, tag, dataType, v] { writeNumber(tag, dataType, v); });
    };
    connect(spinBox, &QAbstractSpinBox::editingFinished, this, [spinGuard, sliderGuard, commitShown] {
        if (!spinGuard || !sliderGuard)
            return;
        // The commit goes first, the slider follows: moving it ends with the spin box at
        // v again, so the value committed is the same and reaches the board sooner.
        const double v = spinGuard->value();
        // While the slider is held down, finishing an edit does not commit; the spin box and
        // slider are still aligned below.
        if (!sliderGuard->isPressed())
            commitShown();
        // The guards are checked again because the commit runs other code before this lambda
        // touches the widgets again.
        if (!spinGuard || !sliderGuard)
            return;
        sliderGuard->setValue(v, false);
        spinGuard->setValue(v);
    });
    // Slider movement only mirrors its value into the spin box. The model is written through the
    // commit paths, never from here.
    connect(slider, QOverload<double>::of(&QDoubleSlider::valueChanged), this, [spinGuard](double v) {
        if (spinGuard)
            spinGuard->setValue(v);
    });
    // Actions raised while the slider is pressed are skipped, so dragging does not commit each
    // intermediate position.
    connect(slider, &QAbstractSlider::actionTriggered, this, [this, tag, decimals, spinGuard, sliderGuard, commitShown](int) {
        if (!spinGuard || !sliderGuard || sliderGuard->isPressed())
            return;
        auto commit = [tag, decimals, spinGuard, commitShown] {
            if (!spinGuard)
                return;
            // The logged value is formatted with the row's decimal count, for example 1.50 for two
            // decimals.
            qDebug().noquote() << tag << ":" << QString::number(spinGuard->value(), 'f', decimals);
            commitShown();
        };
        // A step the slider announces (a key press) is taken only after the announcement:
        // commit once it has. After a drag or a key release the position is final (the
        // value has caught up with it), so the commit goes at once.
        if (sliderGuard->sliderPosition() == sliderGuard->QAbstractSlider::value())
            commit();
        else
            QMetaObject::invokeMethod(this, commit, Qt::QueuedConnection);
    });
}

// The Append wrappers only fix the placement. Switch, choice and text rows in two-selector cells
// do not grow the box.
void UIGenerator::AppendDataBoolButton(QWidget *c, int p, QString t, QString l, bool v) { addBoolRow(c, p, t, l, v, Placement::Plain); }
void UIGenerator::AppendDataBoolButtonOneCombo(QWidget *c, int p, QString t, QString l, bool v) { addBoolRow(c, p, t, l, v, Placement::OneCombo); }
void UIGenerator::AppendDataBoolButtonTwoCombo(QWidget *c, int p, QString t, QString l, bool v) { addBoolRow(c, p, t, l, v, Placement::TwoCombo); }
void UIGenerator::AppendDataComboBox(QWidget *c, int p, QString t, QString l, QStringList i, int x) { addComboRow(c, p, t, l, i, x, Placement::Plain); }
void UIGenerator::AppendDataComboBoxOneCombo(QWidget *c, int p, QString t, QString l, QStringList i, int x) { addComboRow(c, p, t, l, i, x, Placement::OneCombo); }
void UIGenerator::AppendDataComboBoxTwoCombo(QWidget *c, int p, QString t, QString l, QStringList i, int x) { addComboRow(c, p, t, l, i, x, Placement::TwoCombo); }
void UIGenerator::AppendDataLineEdit(QWidget *c, int p, QString t, QString l, QString v) { addTextRow(c, p, t, l, v, Placement::Plain); }
void UIGenerator::AppendDataLineEditOneCombo(QWidget *c, int p, QString t, QString l, QString v) { addTextRow(c, p, t, l, v, Placement::OneCombo); }
void UIGenerator::AppendDataLineEditTwoCombo(QWidget *c, int p, QString t, QString l, QString v) { addTextRow(c, p, t, l, v, Placement::TwoCombo); }

void UIGenerator::AppendDataSpinAndSlide(QWidget *c, int p, QString t, QString l, double s, double d, double mn,
                                         double mx, int g, QString y)
{
    addNumberRow(c, p, t, l, s, d, mn, mx, g, y, Placement::Plain);
}

void UIGenerator::AppendDataSpinAndSlideOneCombo(QWidget *c, int p, QString t, QString l, double s, double d,
                                                 double mn, double mx, int g, QString y)
{
    addNumberRow(c, p, t, l, s, d, mn, mx, g, y, Placement::OneCombo);
}

void UIGenerator::AppendDataSpinAndSlideTwoCombo(QWidget *c, int p, QString t, QString l, double s, double d,
                                                 double mn, double mx, int g, QString y)
{
    addNumberRow(c, p, t, l, s, d, mn, mx, g, y, Placement::TwoCombo);
}

// ---- push-button rows --------------------------------------------------------------

QPushButton *UIGenerator::addButtonRow(QWidget *cell, int page, const QString &tag, const QString &label,
                                       const QString &button, Placement placement, bool grow, bool newPageOnMinusOne,
                                       bool checkHidden)
{
    // With checkHidden false, a row is built even when the model has no object for the tag. A null
    // return means no row was made, and every caller checks for it before connecting.
    if (!isLiveTarget(cell) || (checkHidden && rowHidden(tag)))
        return nullptr;
    QHBoxLayout *h = nullptr;
    QWidget *strip = makeStrip(cell, "layoutWidget_4", QRect(50, 60, 421, 37), tag, label, 200, &h);
    // The strip's font reaches only children that set none of their own. The label and button
    // below each set Arial 10.
    strip->setFont(QFont(QStringLiteral("黑体"), 12));
    auto *pushButton = new QPushButton(strip);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pushButton->setFont(arial(10));
    pushButton->setText(formText(button));
    h->addWidget(pushButton);
    h->setStretch(0, 1);
    h->setStretch(1, 1);
    // Both the growth of the box and the creation of a page for -1 are left to the caller through
    // grow and newPageOnMinusOne.
    placeStrip(cell, strip, placement, page, grow, newPageOnMinusOne);
    return pushButton;
}

// The task context is read when the button is clicked, not when the row is built. The group window
// is then built inside a task started with that context.
void UIGenerator::AppendDataPushButtonForCell(QWidget *c, int p, QString t, QString l, QString b, IQGroup *g)
{
    QPushButton *button = addButtonRow(c, p, t, l, b, Placement::Plain, true);
    if (!button)
        return;
    connect(button, &QPushButton::clicked, this, [this, t, l, b, g] {
        const TaskContext context = taskContext();
        startTask([this, t, l, b, g, context] { BuildGroupWindow(t, l, b, g, context); });
    });
}

// The -1 page here opens a new selector page. The group argument is unused, and the window is
// built from the tag and page number instead.
void UIGenerator::AppendDataPushButtonOneComboIQGroup(QWidget *c, int p, QString t, QString l, QString b, IQGroup *)
{
    QPushButton *button = addButtonRow(c, p, t, l, b, Placement::OneCombo, true, true);
    if (!button)
        return;
    connect(button, &QPushButton::clicked, this, [this, t, l, b, p] {
        const TaskContext context = taskContext();
        startTask([this, t, l, b, p, context] { BuildGroupWindowByTag(t, l, b, p, context); });
    });
}

// Although it opens a list window, this row goes into the plain vertical layout, not onto a
// selector page.
void UIGenerator::AppendDataPushButtonForOneCombo(QWidget *c, int p, QString t, QString l, QString b, IQGroupArray *g)
{
    QPushButton *button = addButtonRow(c, p, t, l, b, Placement::Plain, true);
    if (!button)
        return;
    connect(button, &QPushButton::clicked, this, [this, t, l, b, g] {
        const TaskContext context = taskContext();
        startTask([this, t, l, b, g, context] { BuildListWindow(t, l, b, g, context); });
    });
}

void UIGenerator::AppendDataPushButtonOneComboIQGroupArray(QWidget *c, int p, QString t, QString l, QString b,
                                                           IQGroupArray *g)
{
    QPushButton *button = addButtonRow(c, p, t, l, b, Placement::OneCombo, true);
    if (!button)
        return;
    connect(button, &QPushButton::clicked, this, [this, t, l, b, g] {
        const TaskContext context = taskContext();
        startTask([this, t, l, b, g, context] { BuildListWindow(t, l, b, g, context); });
    });
}

// The row is built without the hidden check. A click logs the tag, label and button joined by '#'
// and regenerates the page from the array directly, without starting a task.
void UIGenerator::AppendDataPushButtonForTwoCombo(QWidget *c, int p, QString t, QString l, QString b, IQGroupArray *g)
{
    QPushButton *button = addButtonRow(c, p, t, l, b, Placement::Plain, true, false, false);
    if (!button)
        return;
    connect(button, &QPushButton::clicked, this, [this, t, l, b, g] {
        qDebug().noquote() << t + QStringLiteral("#") + l + QStringLiteral("#") + b;
        GeneratePage(g, true);
    });
}

// Rows for groups in two-selector cells only log tag#label#button when clicked.
void UIGenerator::AppendDataPushButtonTwoComboIQGroup(QWidget *c, int p, QString t, QString l, QString b, IQGroup *)
{
    QPushButton *button = addButtonRow(c, p, t, l, b, Placement::TwoCombo, true);
    if (button)
        connect(button, &QPushButton::clicked, this,
                [t, l, b] { qDebug().noquote() << t + QStringLiteral("#") + l + QStringLiteral("#") + b; });
}

// The array variant behaves the same way: the argument is unused and a click only logs.
void UIGenerator::AppendDataPushButtonTwoComboIQGroupArray(QWidget *c, int p, QString t, QString l, QString b,
                                                           IQGroupArray *)
{
    QPushButton *button = addButtonRow(c, p, t, l, b, Placement::TwoCombo, true);
    if (button)
        connect(button, &QPushButton::clicked, this,
                [t, l, b] { qDebug().noquote() << t + QStringLiteral("#") + l + QStringLiteral("#") + b; });
}

// Every editor row emits editorRequested with its kind, tag and a group when clicked. The receiver
// decides which editor opens.
void UIGenerator::addEditorRow(QWidget *cell, int page, const QString &tag, const QString &label,
                               const QString &button, Placement placement, const QString &kind, IQGroup *group)
{
    QPushButton *pushButton = addButtonRow(cell, page, tag, label, button, placement, true);
    // The row keeps the group copy it was given for as long as the row lives.
    std::shared_ptr<IQGroup> owned = group ? takeCopy(group) : nullptr;
    if (pushButton)
        connect(pushButton, &QPushButton::clicked, this, [this, tag, kind, group, owned] {
            // Rows built without a group, such as table and curve rows, emit a null group pointer.
            emit editorRequested(kind, tag, owned ? owned.get() : group);
        });
}

// Chart rows go in the plain layout and pass a copy of their group to the editor request.
void UIGenerator::AppendDataPushButtonForChart(QWidget *c, int p, QString t, QString l, QString b, IQGroup *g)
{
    addEditorRow(c, p, t, l, b, Placement::Plain, QStringLiteral("chart"), g);
}

// ---- rows that open the editors ------------------------------------------------------

#define TONVIX_TABLE_ROW(slotName, placement, kind, ...)                                                        \
    void UIGenerator::slotName(QWidget *c, int p, QString t, QString l, QString b, __VA_ARGS__)                 \
    {                                                                                                           \
        addEditorRow(c, p, t, l, b, placement, QStringLiteral(kind), nullptr);                                  \
    }

// The table row slots accept the value lists, bounds and sizes but pass none of them on. Only the
// kind, which follows the placement, and a null group reach the editor request.
TONVIX_TABLE_ROW(AppendDataTableEditString, Placement::Plain, "table", uint, int, int, QStringList)
TONVIX_TABLE_ROW(AppendDataTableEditOneComboString, Placement::OneCombo, "tableOneCombo", uint, int, int, QStringList)
TONVIX_TABLE_ROW(AppendDataTableEditTwoComboString, Placement::TwoCombo, "tableTwoCombo", uint, int, int, QStringList, int)
TONVIX_TABLE_ROW(AppendDataTableEditU32, Placement::Plain, "table", uint, int, int, QVector<uint>, uint, uint, int)
TONVIX_TABLE_ROW(AppendDataTableEditOneComboU32, Placement::OneCombo, "tableOneCombo", uint, int, int, QVector<uint>, uint, uint, int)
TONVIX_TABLE_ROW(AppendDataTableEditTwoComboU32, Placement::TwoCombo, "tableTwoCombo", uint, int, int, QVector<uint>, uint, uint, int)
TONVIX_TABLE_ROW(AppendDataTableEditS32, Placement::Plain, "table", uint, int, int, QVector<int>, int, int, int)
TONVIX_TABLE_ROW(AppendDataTableEditOneComboS32, Placement::OneCombo, "tableOneCombo", uint, int, int, QVector<int>, int, int, int)
TONVIX_TABLE_ROW(AppendDataTableEditTwoComboS32, Placement::TwoCombo, "tableTwoCombo", uint, int, int, QVector<int>, int, int, int)
TONVIX_TABLE_ROW(AppendDataTableEditDouble, Placement::Plain, "table", uint, int, int, QVector<double>, double, double, int)
TONVIX_TABLE_ROW(AppendDataTableEditOneComboDouble, Placement::OneCombo, "tableOneCombo", uint, int, int, QVector<double>, double, double, int)
TONVIX_TABLE_ROW(AppendDataTableEditTwoComboDouble, Placement::TwoCombo, "tableTwoCombo", uint, int, int, QVector<double>, double, double, int)
#undef TONVIX_TABLE_ROW

void UIGenerator::AppendDataPushButtonForUIArrayTable(QWidget *c, int p, QString t, QString l, QString b, IQGroup *g,
                                                      bool)
{
    // The trailing bool is ignored; the editor request carries a copy of the group under the kind
    // "arrayTable".
    addEditorRow(c, p, t, l, b, Placement::Plain, QStringLiteral("arrayTable"), g);
}

void UIGenerator::AppendDataPushButtonForOneComboUIArrayTable(QWidget *c, int p, QString t, QString l, QString b,
                                                              IQGroup *g, bool)
{
    // This is the same as the plain array-table row, but placed on a selector page with the kind
    // "arrayTableOneCombo".
    addEditorRow(c, p, t, l, b, Placement::OneCombo, QStringLiteral("arrayTableOneCombo"), g);
}

void UIGenerator::AppendDataPushButtonForTwoComboUIArrayTable(QWidget *c, int p, QString t, QString l, QString b,
                                                              IQGroup *g, bool)
{
    // For two-selector cells, the kind is "arrayTableTwoCombo" and the group copy is passed along
    // in the same way.
    addEditorRow(c, p, t, l, b, Placement::TwoCombo, QStringLiteral("arrayTableTwoCombo"), g);
}

void UIGenerator::AppendDataPushButtonForUIGamma(QWidget *c, int, QString t, QString l, QString b, IQGroup *)
{
    // The page and group are ignored. Plain placement never reads the page, so the -1 has no
    // effect on where the curve row lands.
    addEditorRow(c, -1, t, l, b, Placement::Plain, QStringLiteral("curve"), nullptr);
}
