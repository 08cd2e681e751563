/*
 * Shows the raw-file options in a form and reads them back: the constructor fills the fields from
 * the given options, and each getter reads its widget when it is called, so a getter returns what
 * the form holds at that moment.
 */
#include "dialogOptions.h"

#include "ui_dialogOptions.h"

#include "WholeNumberValidator.h"

namespace {
constexpr int kMaxSide = 10000;
// Combo-box index i of the bit-depth list stands for kDepths[i]: index 2 is 12 bits.
const int kDepths[4] = {8, 10, 12, 16};
} // namespace

dialogOptions::dialogOptions(RawOptions options, QWidget *parent) : QDialog(parent), ui(new Ui::dialogOptions)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Tonvix"));
    // Plain digits only: a sign, a group separator or a number above kMaxSide is not
    // taken, so the sides read back are the ones shown.
    auto *sides = new WholeNumberValidator(0, kMaxSide, this);
    ui->editWidth->setValidator(sides);
    ui->editHeight->setValidator(sides);
    ui->editWidth->setText(QString::number(options.width));
    ui->editHeight->setText(QString::number(options.height));
    // A bit depth not in kDepths, or a pattern outside 0..3, leaves its combo box at the form's
    // default.
    for (int i = 0; i < 4; ++i)
        if (options.bitDepth == kDepths[i])
            ui->comboBits->setCurrentIndex(i);
    if (options.bayerPattern >= 0 && options.bayerPattern < 4)
        ui->comboBayer->setCurrentIndex(options.bayerPattern);
}

dialogOptions::~dialogOptions()
{
    delete ui;
}

int dialogOptions::width() const
{
    // Empty text reads as 0, since toInt gives 0 when there is no number.
    return ui->editWidth->text().toInt();
}

int dialogOptions::height() const
{
    return ui->editHeight->text().toInt();
}

int dialogOptions::bitDepth() const
{
    const int i = ui->comboBits->currentIndex();
    return i >= 0 && i < 4 ? kDepths[i] : 0;
}

int dialogOptions::bayerPattern() const
{
    const int i = ui->comboBayer->currentIndex();
    return i > 0 && i < 4 ? i : 0;
}
