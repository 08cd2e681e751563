#include "ZVColorLab.h"

#include "CalibrationToolZV62x.h"
#include "DialogProvider.h"
#include "ImageFiles.h"
#include "PatternCellDelegate.h"
#include "RawInput.h"
#include "RegularFile.h"
#include "SafeSave.h"
#include "ZVFindColorPatch.h"
#include "ui_ZVColorLab.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

constexpr int kPatches = LabReference::kPatchCount;
constexpr int kColumns = 7;
constexpr int kRowHeight = 23;
constexpr int kSwatchColumn = 0;
constexpr int kSatColumn = 4;
constexpr int kHueColumn = 5;
constexpr int kResetColumn = 6;
// A picture for the patch picker is decoded at the smallest size that still covers this:
// more than the picker's view shows and ample for 24 patch means.
const cv::Size kPickerPictureBound(1024, 1024);
constexpr double kMarkerSize = 3.0;
const QColor kReadOnlyCell(224, 224, 224);
const QColor kMarkerPen(200, 200, 200);

const char *const kResetIcon = "arrow_return.ico";
// What a typed L*, a* or b* takes: up to three digits before and three after the point
// (every value of a colour, which the export writes "%.3f"), so the value held and
// exported is the one the cell shows.
const char *const kLabValuePattern = "-?[0-9]{1,3}(\\.[0-9]{1,3})?";

cv::Vec3f &patch(cv::Mat &m, int row)
{
    return m.at<cv::Vec3f>(row, 0);
}

// A colour channel on 0..255 to the nearest integer.
int nearest(float v)
{
    return cv::saturate_cast<uchar>(v);
}

// A colour channel on 0..255, its integer part.
int integerPart(float v)
{
    return std::min(std::max(int(v), 0), 255);
}

// A reference as the editor keeps it: 24 x 1 CV_32FC3, or empty when m is not 24 colours.
cv::Mat wholeChart(const cv::Mat &m)
{
    if (m.empty() || m.type() != CV_32FC3 || m.total() != size_t(kPatches))
        return cv::Mat();
    return m.clone().reshape(3, kPatches);
}

} // namespace

ZVColorLab::ZVColorLab(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_ZVColorReference)
{
    ui->setupUi(this);
    referenceRgb = CalibrationToolZV62x::builtInCcmReference().reshape(3, kPatches).clone();
    setUp();
}

ZVColorLab::ZVColorLab(cv::Mat reference, QWidget *parent)
    : QMainWindow(parent), ui(new Ui_ZVColorReference)
{
    ui->setupUi(this);
    referenceRgb = wholeChart(reference);
    // Anything but 24 colours would be read past its end: the built-in chart instead.
    if (referenceRgb.empty())
        referenceRgb = CalibrationToolZV62x::builtInCcmReference().reshape(3, kPatches).clone();
    setUp();
}

ZVColorLab::~ZVColorLab()
{
    // No decode outlives the window it reports to.
    mWorkers.requestStopAll();
    mWorkers.waitAll(-1);
    delete ui;
}

void ZVColorLab::setUp()
{
    // A closed editor is released; nobody keeps a pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    convertReference();
    initAbPlot();
    initColorLabTable();
    refreshColorLabTable();

    connect(ui->btnLoadTextFile, SIGNAL(clicked()), this, SLOT(zvcolorlab_import_text_on_clicked()));
    connect(ui->btnLoadImage, SIGNAL(clicked()), this, SLOT(zvcolorlab_import_image_on_clicked()));
    connect(ui->btnExportText, SIGNAL(clicked()), this, SLOT(zvcolorlab_expert_on_clicked()));
    connect(ui->btnSave, SIGNAL(clicked()), this, SLOT(zvcolorlab_save_on_clicked()));
    connect(ui->btnCancel, SIGNAL(clicked()), this, SLOT(zvcolorlab_cancel_on_clicked()));
    connect(ui->tableColorLab, SIGNAL(cellDoubleClicked(int, int)), this,
            SLOT(zvcolorlab_color_lab_table_double_clicked(int, int)));
    connectCellChanged();
    connect(ui->tableColorLab, SIGNAL(cellClicked(int, int)), this,
            SLOT(zvcolorlab_color_lab_table_cell_clicked(int, int)));
    connect(this, SIGNAL(signalUpdateColorErrorView(int)), this, SLOT(slotUpdateColorErrorView(int)));
    connect(this, SIGNAL(signalUpdateColorLabTable(int, bool)), this, SLOT(slotUpdateColorLabTable(int, bool)));
    connect(&mWorkers, &WorkerThreads::finished, this, [this](int kind) { importFinished(kind); });
}

void ZVColorLab::connectCellChanged()
{
    connect(ui->tableColorLab, SIGNAL(cellChanged(int, int)), this,
            SLOT(zvcolorlab_color_lab_table_cell_changed(int, int)), Qt::UniqueConnection);
}

bool ZVColorLab::disconnectCellChanged()
{
    return disconnect(ui->tableColorLab, SIGNAL(cellChanged(int, int)), this,
               SLOT(zvcolorlab_color_lab_table_cell_changed(int, int)));
}

cv::Mat &ZVColorLab::makeAbBackground(cv::Mat &out)
{
    out = LabReference::abPlane();
    return out;
}

void ZVColorLab::convertReference()
{
    const LabReference::Forms forms = LabReference::fromRgb(referenceRgb);
    referenceLab = forms.lab;
    referenceHsv = forms.hsv;
    workingRgb = referenceRgb.clone();
    workingLab = referenceLab.clone();
    workingHsv = referenceHsv.clone();
    startDir = QDir::currentPath();
}

void ZVColorLab::initAbPlot()
{
    using namespace LabReference;
    // Scene x is a*, scene y is -b*: b* grows upwards.
    plotScene = new QGraphicsScene(kPlaneMinA, -kPlaneMaxB, kPlaneMaxA - kPlaneMinA, kPlaneMaxB - kPlaneMinB, this);
    ui->viewColorError->setScene(plotScene);

    makeAbBackground(abBackground);
    cv::Mat bytes;
    abBackground.convertTo(bytes, CV_8UC3, 255.0);
    cv::cvtColor(bytes, bytes, cv::COLOR_BGR2RGB);
    backgroundItem = plotScene->addPixmap(QPixmap::fromImage(matToQImage(bytes)));
    backgroundItem->setPos(kPlaneMinA, -kPlaneMaxB);
    ui->viewColorError->fitInView(plotScene->itemsBoundingRect(), Qt::IgnoreAspectRatio);

    const QPen axisPen(Qt::black, 1);
    plotScene->addLine(kPlaneMinA, 0, kPlaneMaxA, 0, axisPen);
    plotScene->addLine(0, -kPlaneMaxB, 0, -kPlaneMinB, axisPen);

    QPen markerPen(kMarkerPen, 1);
    markerPen.setJoinStyle(Qt::MiterJoin);
    for (int i = 0; i < kPatches; ++i) {
        const cv::Vec3f lab = patch(workingLab, i);
        const cv::Vec3f rgb = patch(workingRgb, i);
        const QColor fill(integerPart(rgb[0]), integerPart(rgb[1]), integerPart(rgb[2]));
        QGraphicsRectItem *marker =
            plotScene->addRect(lab[1], -lab[2], kMarkerSize, kMarkerSize, markerPen, QBrush(fill, Qt::SolidPattern));
        marker->setToolTip(QString::asprintf("%d", i + 1));
        patchMarkers.append(marker);
    }
}

void ZVColorLab::initColorLabTable()
{
    QTableWidget *t = ui->tableColorLab;
    const QStringList headers{QStringLiteral("Color"), QStringLiteral("L"), QStringLiteral("a*"),
                              QStringLiteral("b*"), QStringLiteral("Sat"), QStringLiteral("hue"), QString()};
    t->setColumnCount(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        auto *header = new QTableWidgetItem(headers.at(c));
        header->setTextAlignment(Qt::AlignCenter);
        t->setHorizontalHeaderItem(c, header);
    }
    t->horizontalHeader()->setSectionsClickable(false);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(kResetColumn, QHeaderView::ResizeToContents);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setMinimumSectionSize(kRowHeight);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    for (int c = 1; c < kSatColumn; ++c)
        t->setItemDelegateForColumn(c, new PatternCellDelegate(kLabValuePattern, t));

    const QIcon resetIcon(QString::fromLatin1(kResetIcon));
    t->setRowCount(0);
    for (int row = 0; row < kPatches; ++row) {
        t->insertRow(row);
        t->setRowHeight(row, kRowHeight);
        for (int c = 0; c < kColumns; ++c) {
            auto *item = new QTableWidgetItem(QString());
            if (c == kSwatchColumn || c >= kSatColumn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == kSatColumn || c == kHueColumn)
                item->setBackground(kReadOnlyCell);
            if (c == kResetColumn)
                item->setIcon(resetIcon);
            t->setItem(row, c, item);
        }
    }
}

void ZVColorLab::writeRow(int row, bool keepLab)
{
    QTableWidget *t = ui->tableColorLab;
    const cv::Vec3f rgb = patch(workingRgb, row);
    const int r = nearest(rgb[0]), g = nearest(rgb[1]), b = nearest(rgb[2]);
    t->item(row, kSwatchColumn)->setBackground(QColor(r, g, b));
    t->item(row, kSwatchColumn)->setToolTip(QString::asprintf("rgb(%d, %d, %d)", r, g, b));
    if (!keepLab) {
        const cv::Vec3f lab = patch(workingLab, row);
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *item = t->item(row, 1 + c);
            item->setText(QString::asprintf("%.3f", double(lab[c])));
            item->setTextAlignment(Qt::AlignCenter);
        }
    }
    const cv::Vec3f hsv = patch(workingHsv, row);
    QTableWidgetItem *sat = t->item(row, kSatColumn);
    sat->setText(QString::asprintf("%d", cvRound(hsv[1] * 255.0f)));
    sat->setToolTip(QStringLiteral("Value Range:[0, 255]"));
    sat->setTextAlignment(Qt::AlignCenter);
    QTableWidgetItem *hue = t->item(row, kHueColumn);
    hue->setText(QString::asprintf("%d", cvRound(hsv[0])));
    hue->setToolTip(QStringLiteral("Value Range:[0, 359]"));
    hue->setTextAlignment(Qt::AlignCenter);
}

void ZVColorLab::refreshColorLabTable()
{
    // The program's own writes are no edits of the user.
    const bool connected = disconnectCellChanged();
    for (int row = 0; row < kPatches; ++row)
        writeRow(row, false);
    if (connected)
        connectCellChanged();
}

void ZVColorLab::slotUpdateColorLabTable(int index, bool islab)
{
    if (index < 0 || index >= kPatches)
        return;
    const bool connected = disconnectCellChanged();
    writeRow(index, islab);
    if (connected)
        connectCellChanged();
}

void ZVColorLab::slotUpdateColorErrorView(int index)
{
    if (index < 0 || index >= patchMarkers.size())
        return;
    // Only the position follows the patch; the fill keeps its first colour.
    const cv::Vec3f lab = patch(workingLab, index);
    patchMarkers[index]->setRect(lab[1], -lab[2], kMarkerSize, kMarkerSize);
}

void ZVColorLab::patchChanged(int row, bool islab)
{
    emit signalUpdateColorLabTable(row, islab);
    emit signalUpdateColorErrorView(row);
}

void ZVColorLab::zvcolorlab_color_lab_table_cell_changed(int row, int col)
{
    if (row < 0 || row >= kPatches || col < 1 || col > 3)
        return;
    QTableWidgetItem *item = ui->tableColorLab->item(row, col);
    if (!item)
        return;
    patch(workingLab, row)[col - 1] = item->text().toFloat();
    LabReference::patchFromLab(patch(workingLab, row), patch(workingRgb, row), patch(workingHsv, row));
    patchChanged(row, true);
}

void ZVColorLab::zvcolorlab_color_lab_table_double_clicked(int row, int col)
{
    if (row < 0 || row >= kPatches || col != kSwatchColumn)
        return;
    const QColor initial = ui->tableColorLab->item(row, kSwatchColumn)->background().color();
    const QColor chosen = DialogProvider::instance()->color(this, initial, QStringLiteral("Pick the color"));
    if (!chosen.isValid())
        return;
    cv::Vec3f &rgb = patch(workingRgb, row);
    if (chosen.red() == int(rgb[0]) && chosen.green() == int(rgb[1]) && chosen.blue() == int(rgb[2]))
        return;
    rgb = cv::Vec3f(float(chosen.red()), float(chosen.green()), float(chosen.blue()));
    cv::Vec3f &hsv = patch(workingHsv, row);
    hsv[0] = float(std::min(std::max(chosen.hsvHue(), 0), 359)); // no hue (-1) reads 0
    hsv[1] = float(chosen.hsvSaturation()) / 255.0f;
    hsv[2] = float(chosen.value()) / 255.0f;
    patch(workingLab, row) = LabReference::patchLab(rgb);
    patchChanged(row, false);
}

void ZVColorLab::zvcolorlab_color_lab_table_cell_clicked(int row, int col)
{
    if (row < 0 || row >= kPatches || col != kResetColumn)
        return;
    patch(workingRgb, row) = patch(referenceRgb, row);
    patch(workingLab, row) = patch(referenceLab, row);
    patch(workingHsv, row) = patch(referenceHsv, row);
    patchChanged(row, false);
}

void ZVColorLab::loadReference(const LabReference::Forms &forms)
{
    referenceRgb = forms.rgb;
    referenceLab = forms.lab;
    referenceHsv = forms.hsv;
    resetToReference();
}

void ZVColorLab::resetToReference()
{
    workingRgb = referenceRgb.clone();
    workingLab = referenceLab.clone();
    workingHsv = referenceHsv.clone();
    refreshColorLabTable();
    for (int i = 0; i < kPatches; ++i)
        emit signalUpdateColorErrorView(i);
}

void ZVColorLab::zvcolorlab_import_text_on_clicked()
{
    const QString path = DialogProvider::instance()->openFileName(this, QStringLiteral("Pick a txt"), startDir,
                                                                  QStringLiteral("Text file(*.txt)"));
    if (path.isEmpty())
        return;
    startDir = path.left(path.lastIndexOf(QLatin1Char('/')));
    // Only a regular file is read: a pipe or a device at the name is refused at once.
    RegularFile opened(path);
    QFile *file = opened.file();
    if (!file) {
        DialogProvider::instance()->critical(this, QStringLiteral("Tonvix"),
                                             QStringLiteral("Can not load %1: %2.").arg(path, opened.refusal()));
        return;
    }
    // A file larger than any 72-number text is refused unread.
    QByteArray text;
    if (file->size() <= LabReference::kMaxTextBytes)
        text = file->read(LabReference::kMaxTextBytes + 1);
    const bool tooLarge = file->size() > LabReference::kMaxTextBytes || text.size() > LabReference::kMaxTextBytes;
    cv::Mat lab;
    if (tooLarge || !LabReference::labFromTokens(LabReference::textTokens(QString::fromLocal8Bit(text)), lab)) {
        DialogProvider::instance()->critical(this, QStringLiteral("Tonvix"),
                                             QStringLiteral("Input file must have 72 float numbers"));
        return;
    }
    loadReference(LabReference::fromLab(lab));
}

void ZVColorLab::zvcolorlab_expert_on_clicked()
{
    const QString path = DialogProvider::instance()->saveFileName(
        this, QStringLiteral("Save as"), startDir + QStringLiteral("/lab.txt"), QStringLiteral("Text files(*.txt)"));
    if (path.isEmpty())
        return;
    // Through a temporary file: a write that fails leaves an earlier file as it was.
    QString error;
    if (!SafeSave::write(path, LabReference::labText(workingLab), true, &error))
        DialogProvider::instance()->critical(this, QStringLiteral("Tonvix"), error);
}

void ZVColorLab::zvcolorlab_import_image_on_clicked()
{
    const QString path = DialogProvider::instance()->openFileName(
        this, QStringLiteral("Pick an image"), startDir, QStringLiteral("Image file(*.jpg;*.png;*.jpeg;*.bmp)"));
    if (path.isEmpty())
        return;
    startDir = path.left(path.lastIndexOf(QLatin1Char('/')));
    // Decoded at about the size the picker shows it (a JPEG directly at 1/2, 1/4 or 1/8):
    // the patch means of a chart are the same. Even so a photograph of many megapixels
    // takes the decoder a good part of a second: a worker decodes it. An import chosen
    // later replaces this one.
    auto decode = std::make_shared<ImportDecode>();
    decode->run = ++mImportChoice;
    decode->input = path;
    if (mWorkers.isRunning(ImportWorker))
        mImportWaiting = decode; // starts when the earlier one has ended
    else
        startImport(decode);
}

void ZVColorLab::startImport(const std::shared_ptr<ImportDecode> &decode)
{
    // The decoder cannot be interrupted: a decode runs to its end, and a later import or a
    // close only keeps its picture from opening a picker.
    if (mWorkers.start(ImportWorker, [decode](const StopToken &) {
            decode->result = ImageFiles::readReduced(decode->input, cv::IMREAD_COLOR, kPickerPictureBound);
            decode->completed = true;
        }))
        mImportRunning = decode;
}

void ZVColorLab::importFinished(int kind)
{
    if (kind != ImportWorker)
        return;
    const std::shared_ptr<ImportDecode> ended = std::move(mImportRunning);
    mImportRunning.reset();
    if (ended && ended->run == mImportChoice && !mCloseWhenIdle) {
        if (!ended->completed || ended->result.empty()) {
            DialogProvider::instance()->critical(this, QStringLiteral("Tonvix"),
                                                 QStringLiteral("Failed to open the file."));
        } else {
            // A window of its own, released when closed; the editor keeps no pointer to it.
            auto *picker = new ZVFindColorPatch(ended->result);
            connect(picker, SIGNAL(signalSendColorPatchToCR(QMap<int, cv::Mat>)), this,
                    SLOT(slotReceiveColorPatchFromCP(QMap<int, cv::Mat>)));
            picker->show();
        }
    }
    if (mImportWaiting && !mCloseWhenIdle) {
        const std::shared_ptr<ImportDecode> next = std::move(mImportWaiting);
        mImportWaiting.reset();
        startImport(next);
    }
    if (mCloseWhenIdle && !mWorkers.anyRunning()) {
        mCloseWhenIdle = false;
        close();
    }
}

void ZVColorLab::closeEvent(QCloseEvent *event)
{
    // Nothing chosen before the close opens a picker any more.
    ++mImportChoice;
    mImportWaiting.reset();
    if (mWorkers.anyRunning()) {
        mCloseWhenIdle = true;
        mWorkers.requestStopAll();
        hide();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ZVColorLab::slotReceiveColorPatchFromCP(QMap<int, cv::Mat> patchrgb)
{
    const cv::Mat means = wholeChart(patchrgb.value(0));
    if (means.empty())
        return;
    loadReference(LabReference::fromRgb(means));
}

void ZVColorLab::zvcolorlab_save_on_clicked()
{
    workingRgb = LabReference::roundedColours(workingRgb);
    QMap<int, cv::Mat> reference;
    reference.insert(0, workingRgb);
    emit signalSendColorReferenceToCCM(reference);
    close();
}

void ZVColorLab::zvcolorlab_cancel_on_clicked()
{
    close();
}
