/*
 * Shows a headerless image's layout in a dialog that starts from the viewer's stored format
 * values. On OK it writes the chosen layout into the image and back into those values, so the next
 * dialog opens with them. The format combo keeps each format's numeric code as item data, apart
 * from its place in the list.
 */
#include "customFormatDialog.h"

#include "ViewerSettings.h"
#include "imageObject.h"
#include "ui_customFormatDialog.h"
#include "unknownObject.h"

customFormatDialog::customFormatDialog(imageObject *image, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::customFormatDialog>()), mImage(image)
{
    ui->setupUi(this);
    // The list order differs from the code order, so codes travel as item data and are found with
    // findData, never by index.
    const struct
    {
        const char *text;
        int code;
    } entries[] = {{"NV12", 4}, {"NV21", 5}, {"YUV422", 6}, {"Bayer BGGR", 0},
                   {"Bayer GBRG", 1}, {"Bayer GRGB", 2}, {"Bayer RGGB", 3}};
    for (const auto &entry : entries)
        ui->comboBox->addItem(QString::fromLatin1(entry.text), entry.code);
    connect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &customFormatDialog::on_currentformatChanged);
    connect(ui->pbOkay, &QPushButton::clicked, this, &customFormatDialog::accept);
    connect(ui->pbCancel, &QPushButton::clicked, this, &customFormatDialog::reject);

    const ViewerSettings::Format &f = ViewerSettings::format();
    if (f.edian)
        ui->rbLittleEndian->setChecked(true);
    else
        ui->rbBigEndian->setChecked(true);
    if (f.isPacked)
        ui->rbPacked->setChecked(true);
    else
        ui->rbUnpaced->setChecked(true);
    // The spin boxes clamp values outside their ranges.
    ui->sbWidth->setValue(f.width);
    ui->sbHeight->setValue(f.height);
    ui->sbSkip->setValue(f.offset);
    ui->spBpp->setValue(f.bpp);
    ui->sbAlign->setValue(f.align);
    // A stored code that matches no entry makes findData return −1, which leaves the combo with
    // nothing selected.
    ui->comboBox->setCurrentIndex(ui->comboBox->findData(f.bayer_fmt));
}

customFormatDialog::~customFormatDialog() = default;

void customFormatDialog::on_currentformatChanged(int)
{
}

void customFormatDialog::accept()
{
    // Only a headerless object can take a layout; any other image, or none, closes the dialog as
    // cancelled and leaves the stored values unchanged.
    auto *headerless = mImage && mImage->kind() == kKindHeaderless ? static_cast<unknownObject *>(mImage) : nullptr;
    if (!headerless) {
        reject();
        return;
    }
    UnknownLayout layout;
    // Big endian is stored as 0 and little endian as 1, the same way the constructor reads edian
    // back.
    layout.endian = ui->rbBigEndian->isChecked() ? 0 : 1;
    layout.isPacked = ui->rbPacked->isChecked() ? 1 : 0;
    layout.width = ui->sbWidth->value();
    layout.height = ui->sbHeight->value();
    layout.offset = ui->sbSkip->value();
    layout.bitDepth = ui->spBpp->value();
    layout.align = ui->sbAlign->value();
    // With nothing selected the format falls back to code 0.
    layout.format = ui->comboBox->currentIndex() >= 0 ? ui->comboBox->currentData().toInt() : 0;
    headerless->setLayout(layout);
    ViewerSettings::Format &f = ViewerSettings::format();
    f.edian = layout.endian;
    f.isPacked = layout.isPacked;
    f.width = layout.width;
    f.height = layout.height;
    f.offset = layout.offset;
    f.bpp = layout.bitDepth;
    f.align = layout.align;
    f.bayer_fmt = layout.format;
    QDialog::accept();
}

void customFormatDialog::reject()
{
    QDialog::reject();
}
