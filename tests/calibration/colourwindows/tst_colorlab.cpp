// The L*a*b* colour-reference editor, offscreen with scripted dialogs: the table and the
// plane it starts with, typed values, the colour dialog, resets, text import and export,
// image import through the patch picker, Save and Cancel.
#include "CalibrationToolZV62x.h"
#include "FileSizeLimit.h"
#include "HostilePictures.h"
#include "LabReference.h"
#include "ScriptedDialogs.h"
#include "ZVColorLab.h"
#include "ZVFindColorPatch.h"
#include "ui_ZVColorLab.h"
#include "ui_ZVFindColorPatch.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <memory>

namespace {

// How close the shown L* of a chart patch lies to the CIE value.
constexpr double kLabTolerance = 0.05;

// Returns the text of the item at (row, col). The item must exist, because it is used directly.
QString cell(ZVColorLab *lab, int row, int col)
{
    return lab->ui->tableColorLab->item(row, col)->text();
}

// Every shown text of the table, row by row.
QStringList tableTexts(ZVColorLab *lab)
{
    QStringList out;
    // Each entry joins a cell's text and its tooltip, so a change to either one shows. Column 6,
    // the reset icon, is left out.
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 6; ++c)
            out << cell(lab, r, c) + lab->ui->tableColorLab->item(r, c)->toolTip();
    return out;
}

QList<ZVFindColorPatch *> openPickers()
{
    QList<ZVFindColorPatch *> out;
    // Pickers open as parentless top-level windows, so they are found by type among all top-level
    // widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<ZVFindColorPatch *>(w))
            out << p;
    return out;
}

// The editor's image import decodes on a worker: its end (after the picker opened or the
// message was shown, both handed over before it) is awaited.
bool importSettled(ZVColorLab *lab)
{
    // Waits up to 60 seconds for the import worker to stop, and returns false if it is still
    // running then.
    return QTest::qWaitFor([lab] { return !lab->workers().isRunning(ZVColorLab::ImportWorker); }, 60000);
}

// A text file of the 24 L*a*b* groups in the given layout.
bool writeText(const QString &path, const QByteArray &text)
{
    // Succeeds only if the file opened and every byte was written.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Writes each row's three channels with three decimals, joined by within, and joins the 24 groups
// by between. Nothing follows the last group.
QByteArray labNumbers(const cv::Mat &lab, const char *within, const char *between)
{
    QByteArray out;
    for (int i = 0; i < 24; ++i) {
        const cv::Vec3f v = lab.at<cv::Vec3f>(i, 0);
        if (i)
            out += between;
        out += QByteArray::number(double(v[0]), 'f', 3) + within + QByteArray::number(double(v[1]), 'f', 3) + within
               + QByteArray::number(double(v[2]), 'f', 3);
    }
    return out;
}

cv::Mat importedLab()
{
    cv::Mat lab(24, 1, CV_32FC3);
    // The fractions .5, .25 and .125 survive three-decimal text unchanged. For example, row 10 is
    // 30.5 + 20 = 50.5, -20.25 + 10 = -10.25 and 15.125 - 10 = 5.125.
    for (int i = 0; i < 24; ++i)
        lab.at<cv::Vec3f>(i, 0) = cv::Vec3f(30.5f + 2 * i, -20.25f + i, 15.125f - i);
    return lab;
}

// Receives what an editor saves.
struct Saved : QObject
{
    explicit Saved(ZVColorLab *lab)
    {
        // Each emission appends its map, so a test can count how many saves happened and read what
        // each one sent.
        connect(lab, &ZVColorLab::signalSendColorReferenceToCCM, this, [this](QMap<int, cv::Mat> m) { maps << m; });
    }
    QList<QMap<int, cv::Mat>> maps;
};

} // namespace

class TestColorLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void metaMethods();
    void formAndTable();
    void startsFromTheGivenReference();
    void plotShowsPlaneAndMarkers();
    void typedValueKeepsItsText();
    void colourDialog();
    void resetRestoresTheLastLoaded();
    void textImport_data();
    void textImport();
    void exportThenImport();
    void typedLabValueExportedAsAnother_data();
    void typedLabValueExportedAsAnother();
    void failedExportKeepsTheEarlierFile_data();
    void failedExportKeepsTheEarlierFile();
    void imageImportThroughThePicker();
    void largePictureImportedAtThePickersSize_data();
    void largePictureImportedAtThePickersSize();
    void undecodableImageGivesTheMessage_data();
    void undecodableImageGivesTheMessage();
    void laterImportReplacesAnEarlierOne_data();
    void laterImportReplacesAnEarlierOne();
    void editorGoneWhileADecodeRuns_data();
    void editorGoneWhileADecodeRuns();
    void saveSendsIntegersAndCloses();
    void cancelSendsNothing();

private:
    ZVColorLab *newEditor();
    std::unique_ptr<ScriptedDialogs> mDialogs;
    std::unique_ptr<QTemporaryDir> mDir;
    QList<QPointer<QWidget>> mWindows;
};

void TestColorLab::initTestCase()
{
    // The reset icon is read from the working folder, as the program runs.
    QVERIFY(QDir::setCurrent(QStringLiteral(TONVIX_SOURCE_DIR)));
}

void TestColorLab::init()
{
    // init runs before every test function, so queued answers and recorded messages never carry
    // over from the test before.
    mDialogs = std::make_unique<ScriptedDialogs>();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
}

void TestColorLab::cleanup()
{
    // A QPointer turns null once its editor has deleted itself, so only editors still alive are
    // deleted here.
    for (const QPointer<QWidget> &w : qAsConst(mWindows))
        delete w.data();
    mWindows.clear();
    // Pickers are not tracked in mWindows. Any that are still open are found by type and deleted.
    for (ZVFindColorPatch *p : openPickers())
        delete p;
    mDialogs.reset();
    mDir.reset();
}

// Editors release themselves when closed; the ones left open are deleted after the test.
ZVColorLab *TestColorLab::newEditor()
{
    auto *lab = new ZVColorLab(nullptr);
    mWindows << lab;
    lab->show();
    return lab;
}

// The editor's own signals and slots, in order, and nothing else.
void TestColorLab::metaMethods()
{
    const QStringList expected{"signalUpdateColorErrorView(int)",
                               "signalUpdateColorLabTable(int,bool)",
                               "signalSendColorReferenceToCCM(QMap<int,cv::Mat>)",
                               "zvcolorlab_import_text_on_clicked()",
                               "zvcolorlab_import_image_on_clicked()",
                               "zvcolorlab_expert_on_clicked()",
                               "zvcolorlab_save_on_clicked()",
                               "zvcolorlab_cancel_on_clicked()",
                               "zvcolorlab_color_lab_table_double_clicked(int,int)",
                               "zvcolorlab_color_lab_table_cell_changed(int,int)",
                               "zvcolorlab_color_lab_table_cell_clicked(int,int)",
                               "slotUpdateColorErrorView(int)",
                               "slotUpdateColorLabTable(int,bool)",
                               "slotReceiveColorPatchFromCP(QMap<int,cv::Mat>)"};
    const QMetaObject *meta = &ZVColorLab::staticMetaObject;
    QStringList got;
    // methodOffset skips the methods inherited from base classes, so only those ZVColorLab
    // declares are compared.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        got << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(got, expected);
}

void TestColorLab::formAndTable()
{
    ZVColorLab *lab = newEditor();
    QCOMPARE(lab->objectName(), QStringLiteral("ZVColorReference"));
    QCOMPARE(lab->windowTitle(), QStringLiteral("Tonvix     LAB Customization"));
    QCOMPARE(lab->minimumSize(), QSize(1205, 681));
    QCOMPARE(lab->maximumSize(), QSize(1205, 681));
    // Because of WA_DeleteOnClose, tests watch an editor disappear through QPointer guards after
    // Save, Cancel or close.
    QVERIFY(lab->testAttribute(Qt::WA_DeleteOnClose));

    QTableWidget *t = lab->ui->tableColorLab;
    // The seven columns are the swatch, L, a*, b*, saturation, hue, and a reset column that shows
    // an icon and has an empty header.
    QCOMPARE(t->columnCount(), 7);
    QCOMPARE(t->rowCount(), 24);
    const QStringList headers{"Color", "L", "a*", "b*", "Sat", "hue", ""};
    for (int c = 0; c < 7; ++c)
        QCOMPARE(t->horizontalHeaderItem(c)->text(), headers.at(c));
    QVERIFY(!t->verticalHeader()->isVisible());
    QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(t->rowHeight(5), 23);
    // Only the three L*a*b* columns accept edits. The swatch is changed through the colour dialog
    // instead.
    for (int c : {0, 4, 5, 6})
        QVERIFY(!(t->item(3, c)->flags() & Qt::ItemIsEditable));
    for (int c : {1, 2, 3})
        QVERIFY(t->item(3, c)->flags() & Qt::ItemIsEditable);
    // The read-only saturation column has a light grey background.
    QCOMPARE(t->item(3, 4)->background().color(), QColor(224, 224, 224));
    QVERIFY(!t->item(3, 6)->icon().isNull());

    // Patch 19 of the built-in chart, grey 200: L* 80.60, no saturation, hue 0.
    QVERIFY(std::abs(cell(lab, 19, 1).toDouble() - 80.60) <= kLabTolerance);
    // A neutral grey's a* must show as 0 at three decimals, hence the bound of 0.0005.
    QVERIFY(std::abs(cell(lab, 19, 2).toDouble()) < 0.0005);
    QCOMPARE(cell(lab, 19, 4), QStringLiteral("0"));
    QCOMPARE(cell(lab, 19, 5), QStringLiteral("0"));
    QCOMPARE(t->item(19, 0)->toolTip(), QStringLiteral("rgb(200, 200, 200)"));
    QCOMPARE(t->item(19, 0)->background().color(), QColor(200, 200, 200));
    QCOMPARE(t->item(19, 4)->toolTip(), QStringLiteral("Value Range:[0, 255]"));
    QCOMPARE(t->item(19, 5)->toolTip(), QStringLiteral("Value Range:[0, 359]"));
    QCOMPARE(t->item(19, 1)->textAlignment(), int(Qt::AlignCenter));
    // Patch 6 (221, 123, 48): saturation 0.783 x 255, hue 26 degrees.
    QCOMPARE(cell(lab, 6, 4), QStringLiteral("200"));
    QCOMPARE(cell(lab, 6, 5), QStringLiteral("26"));
    // Before any import, file dialogs start in the working folder set by initTestCase.
    QCOMPARE(lab->startDir, QDir::currentPath());
}

void TestColorLab::startsFromTheGivenReference()
{
    cv::Mat reference(24, 1, CV_32FC3);
    // Row i gets (10 i, 100, 200), so row 3 reads (30, 100, 200).
    for (int i = 0; i < 24; ++i)
        reference.at<cv::Vec3f>(i, 0) = cv::Vec3f(10.0f * i, 100, 200);
    auto *lab = new ZVColorLab(reference, nullptr);
    mWindows << lab;
    reference.at<cv::Vec3f>(3, 0) = cv::Vec3f(1, 1, 1); // the editor took a copy
    QCOMPARE(lab->referenceRgb.at<cv::Vec3f>(3, 0), cv::Vec3f(30, 100, 200));
    // Working values start equal to the reference, so no edit is pending.
    QCOMPARE(cv::norm(lab->workingRgb, lab->referenceRgb), 0.0);
    QCOMPARE(lab->ui->tableColorLab->item(3, 0)->toolTip(), QStringLiteral("rgb(30, 100, 200)"));
    // The L*a*b* reference is derived from the given RGB through LabReference::patchLab.
    QCOMPARE(lab->referenceLab.at<cv::Vec3f>(3, 0), LabReference::patchLab(cv::Vec3f(30, 100, 200)));

    // Anything but 24 colours is not read: the built-in chart instead.
    auto *other = new ZVColorLab(cv::Mat(23, 1, CV_32FC3, cv::Scalar(1, 2, 3)), nullptr);
    mWindows << other;
    // builtInCcmReference is reshaped to 24 three-channel rows so it can be compared with
    // referenceRgb.
    QCOMPARE(cv::norm(other->referenceRgb,
                      CalibrationToolZV62x::builtInCcmReference().reshape(3, 24)),
             0.0);
}

void TestColorLab::plotShowsPlaneAndMarkers()
{
    ZVColorLab *lab = newEditor();
    // Markers sit at (a*, -b*), so x runs over a* from -80 to 100 and y from -120 to 80, which is
    // b* from 120 down to -80.
    QCOMPARE(lab->plotScene->sceneRect(), QRectF(-80, -120, 180, 200));
    QCOMPARE(lab->ui->viewColorError->scene(), lab->plotScene);
    // The plane has one pixel per unit: a* -80..100 gives 181 columns and b* -80..120 gives 201
    // rows, both inclusive.
    QCOMPARE(lab->abBackground.rows, 201);
    QCOMPARE(lab->abBackground.cols, 181);
    QCOMPARE(lab->backgroundItem->pos(), QPointF(-80, -120));
    const QImage plane = lab->backgroundItem->pixmap().toImage();
    QCOMPARE(plane.size(), QSize(181, 201));
    // Pixel (80, 120) lies at scene (0, 0), where a* and b* are both 0, and it shows a neutral
    // grey.
    QCOMPARE(QColor(plane.pixel(80, 120)), QColor(226, 226, 226));

    QCOMPARE(lab->patchMarkers.size(), 24);
    const cv::Vec3f p7 = lab->workingLab.at<cv::Vec3f>(7, 0);
    // A marker is a 3 x 3 rectangle whose top-left corner is (a*, -b*).
    QCOMPARE(lab->patchMarkers[7]->rect(), QRectF(p7[1], -p7[2], 3, 3));
    // Tooltips count patches from 1, so marker 7 shows 8.
    QCOMPARE(lab->patchMarkers[7]->toolTip(), QStringLiteral("8"));
    QCOMPARE(lab->patchMarkers[7]->brush().color(), QColor(71, 91, 170));
    QCOMPARE(lab->patchMarkers[7]->pen().color(), QColor(200, 200, 200));
    QCOMPARE(lab->patchMarkers[7]->pen().joinStyle(), Qt::MiterJoin);
    // Markers lie above the plane and the two axes.
    QCOMPARE(lab->plotScene->items().size(), 1 + 2 + 24);
    // A marker drawn below the plane would be hidden by the plane's pixmap.
    QVERIFY(lab->patchMarkers[0]->zValue() >= lab->backgroundItem->zValue());
}

// Typing L* keeps the typed text and recolours the row; typing a* moves the marker. The
// marker's fill never follows.
void TestColorLab::typedValueKeepsItsText()
{
    ZVColorLab *lab = newEditor();
    QTableWidget *t = lab->ui->tableColorLab;
    const int row = 6;
    const QString swatchBefore = t->item(row, 0)->toolTip();
    const QString satBefore = cell(lab, row, 4), hueBefore = cell(lab, row, 5);
    const QColor fill = lab->patchMarkers[row]->brush().color();
    const QRectF markerBefore = lab->patchMarkers[row]->rect();

    // Setting the item's text goes through the editor's cell-change handling, just as a committed
    // edit does.
    t->item(row, 1)->setText(QStringLiteral("50"));
    QCOMPARE(cell(lab, row, 1), QStringLiteral("50"));
    QCOMPARE(lab->workingLab.at<cv::Vec3f>(row, 0)[0], 50.0f);
    QVERIFY(t->item(row, 0)->toolTip() != swatchBefore);
    QVERIFY(cell(lab, row, 4) != satBefore);
    QVERIFY(cell(lab, row, 5) != hueBefore);
    cv::Vec3f rgb, hsv;
    // The derived RGB and HSV must equal exactly what patchFromLab gives for the new L*a*b*.
    LabReference::patchFromLab(lab->workingLab.at<cv::Vec3f>(row, 0), rgb, hsv);
    QCOMPARE(lab->workingRgb.at<cv::Vec3f>(row, 0), rgb);
    QCOMPARE(lab->workingHsv.at<cv::Vec3f>(row, 0), hsv);
    QCOMPARE(t->item(row, 0)->toolTip(),
             QString::asprintf("rgb(%d, %d, %d)", int(rgb[0]), int(rgb[1]), int(rgb[2])));
    QCOMPARE(lab->patchMarkers[row]->rect(), markerBefore); // L* is not on the plane
    // The reference keeps the original L* of (221, 123, 48), which is what a reset restores.
    QCOMPARE(lab->referenceLab.at<cv::Vec3f>(row, 0)[0], LabReference::patchLab(cv::Vec3f(221, 123, 48))[0]);

    t->item(row, 2)->setText(QStringLiteral("50"));
    QCOMPARE(cell(lab, row, 2), QStringLiteral("50"));
    // Only x moves: an a* of 50 puts the marker's left edge at 50, while its y stays the same.
    QCOMPARE(lab->patchMarkers[row]->rect().topLeft(), QPointF(50, markerBefore.top()));
    QCOMPARE(lab->patchMarkers[row]->brush().color(), fill);
    // Not a number reads 0.
    t->item(row, 3)->setText(QStringLiteral("abc"));
    QCOMPARE(lab->workingLab.at<cv::Vec3f>(row, 0)[2], 0.0f);
    // b* is now 0, so the marker's top is -0, which is 0.
    QCOMPARE(lab->patchMarkers[row]->rect().topLeft(), QPointF(50, 0));
    // Other rows are untouched; the read-only columns never take an edit.
    QCOMPARE(lab->workingLab.at<cv::Vec3f>(5, 0), lab->referenceLab.at<cv::Vec3f>(5, 0));
    const cv::Mat before = lab->workingRgb.clone();
    // Calling the handler directly for the read-only column 4 must leave every RGB value
    // unchanged.
    lab->zvcolorlab_color_lab_table_cell_changed(row, 4);
    QCOMPARE(cv::norm(before, lab->workingRgb), 0.0);
}

void TestColorLab::colourDialog()
{
    ZVColorLab *lab = newEditor();
    QTableWidget *t = lab->ui->tableColorLab;
    const QStringList before = tableTexts(lab);
    const cv::Mat rgbBefore = lab->workingRgb.clone();

    // Cancelled, then the row's own colour: nothing changes.
    lab->zvcolorlab_color_lab_table_double_clicked(2, 0);
    mDialogs->colors.enqueue(QColor(93, 122, 156));
    // The first double-click met an empty colour queue, so it was cancelled. This one picks the
    // row's own colour.
    lab->zvcolorlab_color_lab_table_double_clicked(2, 0);
    // Both times the dialog was offered the row's current colour, (93, 122, 156).
    QCOMPARE(mDialogs->colorsOffered, (QList<QColor>{QColor(93, 122, 156), QColor(93, 122, 156)}));
    QCOMPARE(tableTexts(lab), before);
    QCOMPARE(cv::norm(rgbBefore, lab->workingRgb), 0.0);
    // Other columns open no dialog.
    lab->zvcolorlab_color_lab_table_double_clicked(2, 4);
    QCOMPARE(mDialogs->colorsOffered.size(), 2);

    // A new colour: the row and its L*a*b* follow, hue and saturation from the colour.
    const QColor chosen(30, 160, 90);
    mDialogs->colors.enqueue(chosen);
    const QRectF markerBefore = lab->patchMarkers[2]->rect();
    lab->zvcolorlab_color_lab_table_double_clicked(2, 0);
    QCOMPARE(lab->workingRgb.at<cv::Vec3f>(2, 0), cv::Vec3f(30, 160, 90));
    QCOMPARE(lab->workingLab.at<cv::Vec3f>(2, 0), LabReference::patchLab(cv::Vec3f(30, 160, 90)));
    // Hue and saturation come from QColor's HSV values of the chosen colour.
    QCOMPARE(cell(lab, 2, 5), QString::number(chosen.hsvHue()));
    QCOMPARE(cell(lab, 2, 4), QString::number(chosen.hsvSaturation()));
    QCOMPARE(t->item(2, 0)->toolTip(), QStringLiteral("rgb(30, 160, 90)"));
    // L* is shown with three decimals.
    QCOMPARE(cell(lab, 2, 1), QString::asprintf("%.3f", double(lab->workingLab.at<cv::Vec3f>(2, 0)[0])));
    QVERIFY(lab->patchMarkers[2]->rect() != markerBefore);

    // A grey has no hue: 0.
    mDialogs->colors.enqueue(QColor(90, 90, 90));
    lab->zvcolorlab_color_lab_table_double_clicked(2, 0);
    QCOMPARE(cell(lab, 2, 5), QStringLiteral("0"));
    // A grey has no saturation either, so that cell shows 0 as well.
    QCOMPARE(cell(lab, 2, 4), QStringLiteral("0"));
}

void TestColorLab::resetRestoresTheLastLoaded()
{
    ZVColorLab *lab = newEditor();
    const QStringList before = tableTexts(lab);
    lab->ui->tableColorLab->item(4, 1)->setText(QStringLiteral("12"));
    QVERIFY(tableTexts(lab) != before);
    // Clicking any column other than 6 leaves the edit in place.
    lab->zvcolorlab_color_lab_table_cell_clicked(4, 5); // not the reset column
    QVERIFY(tableTexts(lab) != before);
    lab->zvcolorlab_color_lab_table_cell_clicked(4, 6);
    QCOMPARE(tableTexts(lab), before);
    QCOMPARE(cv::norm(lab->workingLab, lab->referenceLab), 0.0);
    const cv::Vec3f p4 = lab->referenceLab.at<cv::Vec3f>(4, 0);
    // The reset also puts the marker back at (a*, -b*) of the reference.
    QCOMPARE(lab->patchMarkers[4]->rect(), QRectF(p4[1], -p4[2], 3, 3));

    // After an import the reset goes back to the imported values.
    const QString path = mDir->filePath(QStringLiteral("lab.txt"));
    // The file has a space inside each group and a newline between groups.
    QVERIFY(writeText(path, labNumbers(importedLab(), " ", "\n")));
    mDialogs->fileNames.enqueue(path);
    lab->ui->btnLoadTextFile->click();
    lab->ui->tableColorLab->item(4, 2)->setText(QStringLiteral("-7"));
    lab->zvcolorlab_color_lab_table_cell_clicked(4, 6);
    // Row 4's imported a* is -20.25 + 4 = -16.25, shown as -16.250. The value from before the
    // import is not restored.
    QCOMPARE(cell(lab, 4, 2), QStringLiteral("-16.250"));
}

void TestColorLab::textImport_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    const cv::Mat lab = importedLab();
    QTest::newRow("one per line") << labNumbers(lab, "\n", "\n") << true;
    QTest::newRow("one line") << labNumbers(lab, " ", " ") << true;
    QTest::newRow("tab-separated") << labNumbers(lab, "\t", "\t") << true;
    // Any run of whitespace separates numbers, and empty or blank lines are skipped.
    QTest::newRow("empty and blank lines") << "\n\n" + labNumbers(lab, "\t", "\n   \n\n") + "\n \t\n" << true;
    QByteArray text71 = labNumbers(lab, "\n", "\n");
    // Cutting at the last newline drops the final b*, which leaves 71 numbers.
    text71.truncate(text71.lastIndexOf('\n'));
    QTest::newRow("71 numbers") << text71 << false;
    QTest::newRow("73 numbers") << labNumbers(lab, "\n", "\n") + "\n5" << false;
    // 72 good numbers, but a file larger than any such text: refused before it is read
    QTest::newRow("importedFileLargerThan64KB") << labNumbers(lab, "\n", "\n") + QByteArray(64 * 1024, ' ') << false;
    // Padding the text up to exactly 64 * 1024 bytes is still accepted. Only larger files are
    // refused.
    QTest::newRow("64 KB with 72 numbers") << labNumbers(lab, "\n", "\n").leftJustified(64 * 1024, ' ') << true;
    // nan, inf and 1e39, which is beyond the float range, each replace the last b*, and each must
    // make the whole file rejected.
    for (const char *bad : {"nan", "inf", "1e39"}) {
        QByteArray text = labNumbers(lab, "\n", "\n");
        text.replace(text.lastIndexOf('\n') + 1, text.size(), bad); // the last b*
        QTest::addRow("importedNonFiniteValue %s", bad) << text << false;
    }
}

void TestColorLab::textImport()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    ZVColorLab *lab = newEditor();
    const QString path = mDir->filePath(QStringLiteral("numbers.txt"));
    QVERIFY(writeText(path, text));
    const QStringList before = tableTexts(lab);
    const cv::Mat referenceBefore = lab->referenceRgb.clone();
    mDialogs->fileNames.enqueue(path);
    lab->ui->btnLoadTextFile->click();
    // Choosing a file moves startDir to that file's folder, whether or not its contents are
    // accepted.
    QCOMPARE(lab->startDir, mDir->path());
    if (!accepted) {
        // A rejected file shows one critical message and leaves the table and the reference as
        // they were.
        QCOMPARE(mDialogs->messageTexts(), QStringList{"Tonvix: Input file must have 72 float numbers"});
        QCOMPARE(mDialogs->shown.first().icon, QMessageBox::Critical);
        QCOMPARE(tableTexts(lab), before);
        QCOMPARE(cv::norm(lab->referenceRgb, referenceBefore), 0.0);
        return;
    }
    QVERIFY(mDialogs->shown.isEmpty());
    const cv::Mat expected = importedLab();
    QCOMPARE(cv::norm(lab->referenceLab, expected), 0.0);
    QCOMPARE(cv::norm(lab->workingLab, expected), 0.0);
    QCOMPARE(cell(lab, 10, 1), QStringLiteral("50.500"));
    QCOMPARE(cell(lab, 10, 3), QStringLiteral("5.125"));
    for (int i = 0; i < 24; ++i) {
        const cv::Vec3f rgb = lab->referenceRgb.at<cv::Vec3f>(i, 0);
        // RGB derived from the imported L*a*b* is rounded to whole values.
        for (int c = 0; c < 3; ++c)
            QCOMPARE(rgb[c], std::round(rgb[c]));
        const cv::Vec3f l = expected.at<cv::Vec3f>(i, 0);
        QCOMPARE(lab->patchMarkers[i]->rect(), QRectF(l[1], -l[2], 3, 3));
    }
}

void TestColorLab::exportThenImport()
{
    ZVColorLab *lab = newEditor();
    // The typed a* is held at full precision until export writes it with three decimals.
    lab->ui->tableColorLab->item(9, 2)->setText(QStringLiteral("12.3456"));
    const cv::Mat exported = lab->workingLab.clone();
    const QString path = mDir->filePath(QStringLiteral("out.txt"));
    mDialogs->fileNames.enqueue(path);
    lab->ui->btnExportText->click();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    const cv::Vec3f first = exported.at<cv::Vec3f>(0, 0);
    // The export starts with two newlines, then each group is tab-separated with three decimals,
    // and a blank line separates groups.
    QVERIFY(text.startsWith(QString::asprintf("\n\n%.3f\t%.3f\t%.3f\n\n", double(first[0]), double(first[1]),
                                              double(first[2]))
                                .toLatin1()));
    QVERIFY(text.startsWith("\n\n37.60"));
    // Nothing follows the last group, not even a newline.
    QVERIFY(!text.endsWith('\n'));
    f.close();
    // A cancelled export writes nothing.
    lab->ui->btnExportText->click();

    ZVColorLab *again = newEditor();
    mDialogs->fileNames.enqueue(path);
    again->ui->btnLoadTextFile->click();
    // Writing three decimals limits the round trip to 0.0005 per value.
    QVERIFY(cv::norm(again->referenceLab, exported, cv::NORM_INF) <= 0.0005);
    // 12.3456 was written as 12.346 and reads back that way.
    QCOMPARE(cell(again, 9, 2), QStringLiteral("12.346"));
}

// An L*, a* or b* typed key by key into the cell's editor: the value exported (and sent to
// the CCM page) is the one the cell shows.
void TestColorLab::typedLabValueExportedAsAnother_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // empty: the cell keeps its text
    QTest::newRow("letters") << 3 << "abc" << "";
    QTest::newRow("nan") << 2 << "nan" << "";
    // Keys the cell's editor does not take are dropped as they are typed: 1e39 keeps 1, 3 and 9,
    // and -1,5 keeps -15. Letters and nan are refused entirely, so the cell keeps its old text.
    QTest::newRow("beyond the float range") << 1 << "1e39" << "139";
    QTest::newRow("group separator") << 2 << "-1,5" << "-15";
    QTest::newRow("more decimals than exported") << 3 << "12.34567" << "12.345";
    QTest::newRow("a number") << 1 << "55.5" << "55.5";
}

void TestColorLab::typedLabValueExportedAsAnother()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    ZVColorLab *lab = newEditor();
    QTableWidget *t = lab->ui->tableColorLab;
    const int row = 4;
    const QString before = cell(lab, row, column);
    // editItem opens the cell's own line edit, so the keys pass through whatever input rules it
    // applies.
    t->editItem(t->item(row, column));
    auto *editor = qobject_cast<QLineEdit *>(t->indexWidget(t->model()->index(row, column)));
    QVERIFY(editor);
    // The editor is cleared first, so the typed keys replace the old text instead of adding to it.
    editor->clear();
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits a taken text by a queued call
    const QString expected = shown.isEmpty() ? before : shown;
    QCOMPARE(cell(lab, row, column), expected);

    const QString path = mDir->filePath(QStringLiteral("typed.txt"));
    mDialogs->fileNames.enqueue(path);
    lab->ui->btnExportText->click();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList numbers = QString::fromLatin1(f.readAll()).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                       Qt::SkipEmptyParts);
    // The count must match what the text import requires, so the exported file can be read back.
    QCOMPARE(numbers.size(), LabReference::kTextNumberCount);
    bool ok = false;
    const double value = expected.toDouble(&ok);
    QVERIFY(ok);
    // Numbers run three per row, so row 4's column c sits at index 3 * 4 + c - 1. For b* that is
    // 14.
    QCOMPARE(numbers.at(3 * row + column - 1), QString::asprintf("%.3f", value));
}

void TestColorLab::failedExportKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("name");     // under the test folder
    QTest::addColumn<bool>("fullDisk");    // no file can grow meanwhile
    QTest::addColumn<QString>("message");  // %1: the chosen path
    QTest::newRow("full disk") << "lab.txt" << true << "Tonvix: Can not write file: %1 (File too large)";
    QTest::newRow("folder gone") << "gone/lab.txt" << false << "Tonvix: Can not open file: %1 (No such file or directory)";
}

void TestColorLab::failedExportKeepsTheEarlierFile()
{
    QFETCH(QString, name);
    QFETCH(bool, fullDisk);
    QFETCH(QString, message);
    const QString path = mDir->filePath(name);
    const QByteArray earlier = "\n\n1.000\t2.000\t3.000";
    // In the folder-gone row the parent folder does not exist, so no earlier file is written.
    const bool hadOne = QFileInfo(path).dir().exists();
    if (hadOne)
        QVERIFY(writeText(path, earlier));
    ZVColorLab *lab = newEditor();
    mDialogs->fileNames.enqueue(path);
    {
        // The file-size limit holds only inside this scope. A limit of 0 makes the write fail with
        // the File too large text, and the other row sets no limit, so only the missing folder
        // fails.
        FileSizeLimit full(fullDisk ? 0 : RLIM_INFINITY);
        QVERIFY(full.isSet());
        lab->ui->btnExportText->click();
    }
    // The message carries the chosen path and the system's error text.
    QCOMPARE(mDialogs->messageTexts(), QStringList{message.arg(path)});
    QCOMPARE(mDialogs->shown.first().icon, QMessageBox::Critical);
    if (hadOne) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // After the failed export the earlier file still holds its bytes unchanged.
        QCOMPARE(f.readAll(), earlier);
    }
    // no temporary file is left beside it
    QCOMPARE(QDir(mDir->path()).entryList(QDir::Files), hadOne ? QStringList{"lab.txt"} : QStringList());
    // The export does not create missing folders.
    QVERIFY(!QFileInfo::exists(mDir->filePath("gone")));
}

void TestColorLab::imageImportThroughThePicker()
{
    // A photograph stand-in: fine stripes, so the patch means have fractions.
    cv::Mat picture(750, 1000, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            // One pixel in four along each diagonal is one level brighter, and red is v + 40. A
            // patch mean near 140.25 therefore falls between 140 and 141, as checked below.
            const uchar v = uchar(100 + ((x + y) % 4 == 0));
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(v, uchar(v + 20), uchar(v + 40));
        }
    const QString path = mDir->filePath(QStringLiteral("chart.png"));
    QVERIFY(cv::imwrite(path.toStdString(), picture));

    ZVColorLab *lab = newEditor();
    // The guard turns null once the editor deletes itself after Save.
    QPointer<ZVColorLab> guard(lab);
    Saved saved(lab);
    mDialogs->fileNames.enqueue(path);
    lab->ui->btnLoadImage->click();
    QCOMPARE(lab->startDir, mDir->path());
    // The picker opens before the worker ends, so once the import settles the picker already
    // exists.
    QVERIFY(importSettled(lab));
    QList<ZVFindColorPatch *> pickers = openPickers();
    QCOMPARE(pickers.size(), 1);
    QPointer<ZVFindColorPatch> picker(pickers.first());
    QCOMPARE(picker->image.size(), cv::Size(1000, 750));
    // Saving in the picker sends the patch means back to the editor and closes the picker.
    picker->ui->btnSave->click();
    QTRY_VERIFY(!picker); // released when closed

    const cv::Vec3f mean = lab->referenceRgb.at<cv::Vec3f>(0, 0);
    QVERIFY(mean[0] > 140.0f && mean[0] < 141.0f);
    // The reference keeps the mean with its fraction, not a rounded value.
    QVERIFY(mean[0] != std::round(mean[0]));
    QCOMPARE(cv::norm(lab->workingRgb, lab->referenceRgb), 0.0);
    QCOMPARE(lab->referenceLab.at<cv::Vec3f>(0, 0), LabReference::patchLab(mean));
    // Only the tooltip rounds, using cvRound.
    QCOMPARE(lab->ui->tableColorLab->item(0, 0)->toolTip(),
             QString::asprintf("rgb(%d, %d, %d)", cvRound(mean[0]), cvRound(mean[1]), cvRound(mean[2])));

    lab->ui->btnSave->click();
    QCOMPARE(saved.maps.size(), 1);
    const cv::Mat sent = saved.maps.first().value(0);
    QCOMPARE(sent.type(), CV_32FC3);
    QCOMPARE(sent.size(), cv::Size(1, 24));
    // Save sends rounded values even though the reference held fractions.
    QCOMPARE(sent.at<cv::Vec3f>(0, 0),
             cv::Vec3f(float(cvRound(mean[0])), float(cvRound(mean[1])), float(cvRound(mean[2]))));
    QTRY_VERIFY(!guard);
}

void TestColorLab::largePictureImportedAtThePickersSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("picked"); // the picture the picker gets
    QTest::addColumn<QColor>("colour"); // its colour in the middle; invalid: not checked
    // 633 bytes claiming 8192 x 8192: an eighth of it decoded, not 8192 x 8192 filled from nothing
    QTest::newRow("JPEG claiming 8192x8192") << "claims.jpg" << HostilePictures::jpegClaiming(8192, 8192)
                                             << QSize(1024, 1024) << QColor();
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", cv::Mat(3072, 4096, CV_8UC3, cv::Scalar(40, 160, 220)), jpeg);
    // Half size, 2048 x 1536, is chosen, because a quarter, 1024 x 768, would fall short of 1024
    // rows. The Scalar is in BGR, so the expected colour reads (220, 160, 40) as RGB.
    QTest::newRow("4096x3072 JPEG") << "large.jpg"
                                    << QByteArray(reinterpret_cast<const char *>(jpeg.data()), int(jpeg.size()))
                                    << QSize(2048, 1536) << QColor(220, 160, 40);
    // An empty byte array makes the test write the PNG with imwrite. At 1000 x 750 the picture is
    // taken whole.
    QTest::newRow("1000x750 PNG whole") << "small.png" << QByteArray() << QSize(1000, 750) << QColor(30, 20, 10);
}

// A picture larger than the picker shows is decoded at the smallest size that still
// covers 1024 x 1024, its colours kept.
void TestColorLab::largePictureImportedAtThePickersSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, picked);
    QFETCH(QColor, colour);
    const QString path = mDir->filePath(name);
    if (bytes.isEmpty())
        QVERIFY(cv::imwrite(path.toStdString(), cv::Mat(750, 1000, CV_8UC3, cv::Scalar(10, 20, 30))));
    else
        QVERIFY(writeText(path, bytes));
    ZVColorLab *lab = newEditor();
    mDialogs->fileNames.enqueue(path);
    lab->ui->btnLoadImage->click();
    QVERIFY(importSettled(lab));
    QVERIFY(mDialogs->shown.isEmpty());
    const QList<ZVFindColorPatch *> pickers = openPickers();
    QCOMPARE(pickers.size(), 1);
    const cv::Mat image = pickers.first()->image;
    QCOMPARE(image.size(), cv::Size(picked.width(), picked.height()));
    QCOMPARE(image.type(), CV_8UC3);
    if (colour.isValid()) {
        const cv::Vec3b middle = image.at<cv::Vec3b>(image.rows / 2, image.cols / 2);
        // JPEG is lossy, so each channel may differ by 2. The image is BGR, so channel 2 is red.
        QVERIFY(std::abs(middle[2] - colour.red()) <= 2 && std::abs(middle[1] - colour.green()) <= 2
                && std::abs(middle[0] - colour.blue()) <= 2);
    }
}

void TestColorLab::undecodableImageGivesTheMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a picture") << "broken.png" << QByteArray("not a picture");
    // the decoder throws on these headers
    QTest::newRow("importedJpegClaiming65500Squared") << "big.jpg" << HostilePictures::hugeJpeg();
    QTest::newRow("importedBmp2To31Wide") << "wide.bmp" << HostilePictures::wideBmp();
    // headers the decoder takes, claiming more than the viewer decodes: refused unread
    QTest::newRow("importedJpegClaiming16000Squared") << "claims.jpg" << HostilePictures::jpegClaiming(16000, 16000);
    QTest::newRow("importedPngClaiming16000Squared") << "claims.png" << HostilePictures::pngClaiming(16000, 16000);
    // 32 MB: a whole PBM of 16000 x 16000 after a comment a carriage return ends, in a file
    // named .png; Qt's reader reads 1 x 1, OpenCV's decoder the whole of it.
    QTest::newRow("importedPbmInAPngOf16000Squared")
        << "flat.png" << HostilePictures::pbmBehindACarriageReturn(16000, true);
}

void TestColorLab::undecodableImageGivesTheMessage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = mDir->filePath(name);
    QVERIFY(writeText(path, bytes));
    ZVColorLab *lab = newEditor();
    const QStringList before = tableTexts(lab);
    mDialogs->fileNames.enqueue(path);
    lab->ui->btnLoadImage->click();
    QVERIFY(importSettled(lab));
    // Every failure in this table gives the same single critical message.
    QCOMPARE(mDialogs->messageTexts(), QStringList{"Tonvix: Failed to open the file."});
    QCOMPARE(mDialogs->shown.first().icon, QMessageBox::Critical);
    QVERIFY(openPickers().isEmpty());
    QCOMPARE(tableTexts(lab), before);
    // A cancelled dialog does nothing at all.
    lab->ui->btnLoadImage->click();
    // With no file chosen, no worker starts and no second message appears.
    QVERIFY(!lab->workers().anyRunning());
    QCOMPARE(mDialogs->shown.size(), 1);
    QVERIFY(openPickers().isEmpty());
}

void TestColorLab::laterImportReplacesAnEarlierOne_data()
{
    // Each picture by its colour; an invalid colour is a file that cannot be decoded.
    QTest::addColumn<QList<QColor>>("pictures"); // imported one after another
    const QColor red(200, 30, 30), blue(30, 30, 200), broken;
    QTest::newRow("two pictures") << QList<QColor>{red, blue};
    QTest::newRow("a picture, then a broken file") << QList<QColor>{red, broken};
    QTest::newRow("a broken file, then a picture") << QList<QColor>{broken, blue};
    QTest::newRow("three in a row") << QList<QColor>{red, broken, blue};
}

// Imports chosen while the first picture still decodes: one picker, on the picture chosen
// last, or only its message.
void TestColorLab::laterImportReplacesAnEarlierOne()
{
    QFETCH(QList<QColor>, pictures);
    ZVColorLab *lab = newEditor();
    for (int i = 0; i < pictures.size(); ++i) {
        const QColor c = pictures.at(i);
        const QString path = mDir->filePath(QString::asprintf("p%d.png", i));
        if (c.isValid())
            QVERIFY(cv::imwrite(path.toStdString(), cv::Mat(300, 400, CV_8UC3, cv::Scalar(c.blue(), c.green(), c.red()))));
        else
            QVERIFY(writeText(path, "not a picture"));
        mDialogs->fileNames.enqueue(path);
        lab->ui->btnLoadImage->click();
        QVERIFY(lab->workers().isRunning(ZVColorLab::ImportWorker)); // the first still decodes
    }
    QVERIFY(importSettled(lab));
    const QColor last = pictures.last();
    const QList<ZVFindColorPatch *> pickers = openPickers();
    // When the last file is broken, only its message appears, and an earlier good picture opens no
    // picker.
    if (!last.isValid()) {
        QVERIFY(pickers.isEmpty());
        QCOMPARE(mDialogs->messageTexts(), QStringList{"Tonvix: Failed to open the file."});
        return;
    }
    // A later picture that decodes means no message at all, even after an earlier broken file.
    QVERIFY(mDialogs->shown.isEmpty());
    QCOMPARE(pickers.size(), 1);
    const cv::Mat image = pickers.first()->image;
    QCOMPARE(image.size(), cv::Size(400, 300));
    // The middle pixel must carry the colour of the last picture, in BGR order.
    QCOMPARE(image.at<cv::Vec3b>(150, 200), cv::Vec3b(uchar(last.blue()), uchar(last.green()), uchar(last.red())));
}

void TestColorLab::editorGoneWhileADecodeRuns_data()
{
    QTest::addColumn<bool>("closed"); // closed by the user, or destroyed at once
    QTest::addColumn<bool>("secondImport"); // a second decode waits behind the first
    QTest::newRow("closed") << true << false;
    QTest::newRow("closed with an import waiting") << true << true;
    QTest::newRow("destroyed") << false << false;
    QTest::newRow("destroyed with an import waiting") << false << true;
}

// The editor closed while an import decodes hides, and is released once the decode has
// ended, without a picker or message; destroyed, it waits for the decode (the sanitizers
// watch that nothing touches it afterwards).
void TestColorLab::editorGoneWhileADecodeRuns()
{
    QFETCH(bool, closed);
    QFETCH(bool, secondImport);
    const QString path = mDir->filePath("claims.jpg");
    // The decode of this file is still running right after the click, which the next check
    // requires.
    QVERIFY(writeText(path, HostilePictures::jpegClaiming(8192, 8192)));
    ZVColorLab *lab = newEditor();
    QPointer<ZVColorLab> guard(lab);
    mDialogs->fileNames.enqueue(path);
    if (secondImport)
        mDialogs->fileNames.enqueue(path);
    lab->ui->btnLoadImage->click();
    QVERIFY(lab->workers().isRunning(ZVColorLab::ImportWorker));
    if (secondImport)
        lab->ui->btnLoadImage->click();
    if (!closed) {
        delete lab;
    } else {
        // Cancel hides the editor, but it lives on until the decode has ended.
        lab->ui->btnCancel->click();
        QVERIFY(!lab->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 60000); // released once the decode has ended
    }
    // Pending events are delivered, so a late picker or message would show up in the checks below.
    QCoreApplication::processEvents();
    QVERIFY(openPickers().isEmpty());
    QVERIFY(mDialogs->shown.isEmpty());
}

void TestColorLab::saveSendsIntegersAndCloses()
{
    ZVColorLab *lab = newEditor();
    QPointer<ZVColorLab> guard(lab);
    Saved saved(lab);
    // The edited L* changes row 1's RGB, and Save must send that row as edited.
    lab->ui->tableColorLab->item(1, 1)->setText(QStringLiteral("55.5"));
    const cv::Vec3f edited = lab->workingRgb.at<cv::Vec3f>(1, 0);
    lab->ui->btnSave->click();
    QCOMPARE(saved.maps.size(), 1);
    const QMap<int, cv::Mat> map = saved.maps.first();
    // The map holds a single entry under key 0.
    QCOMPARE(map.keys(), QList<int>{0});
    const cv::Mat sent = map.value(0);
    QCOMPARE(sent.type(), CV_32FC3);
    QCOMPARE(sent.rows, 24);
    QCOMPARE(sent.cols, 1);
    QCOMPARE(sent.at<cv::Vec3f>(1, 0), edited);
    // Row 0 of the built-in chart is sent as (114, 81, 67).
    QCOMPARE(sent.at<cv::Vec3f>(0, 0), cv::Vec3f(114, 81, 67));
    for (int i = 0; i < 24; ++i)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(sent.at<cv::Vec3f>(i, 0)[c], std::round(sent.at<cv::Vec3f>(i, 0)[c]));
    // Save also closes the editor, which then deletes itself.
    QTRY_VERIFY(!guard);
}

void TestColorLab::cancelSendsNothing()
{
    ZVColorLab *lab = newEditor();
    QPointer<ZVColorLab> guard(lab);
    Saved saved(lab);
    lab->ui->btnCancel->click();
    QTRY_VERIFY(!guard);
    // Cancel closes the editor without emitting anything.
    QVERIFY(saved.maps.isEmpty());

    ZVColorLab *other = newEditor();
    QPointer<ZVColorLab> otherGuard(other);
    Saved none(other);
    other->close(); // the title bar
    QTRY_VERIFY(!otherGuard);
    // Closing through the window frame sends nothing either.
    QVERIFY(none.maps.isEmpty());
}

QTEST_MAIN(TestColorLab)
#include "tst_colorlab.moc"
