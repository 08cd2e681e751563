// "Draw WPC From IQ Param" of the AWB page on the sample IQ file, offscreen with
// scripted dialogs: lights, tables, regions, exclude slots and the refusals.
#include "AwbRegions.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "Chart.h"
#include "SceneSelectionDialog.h"
#include "ScriptedDialogs.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
// Brings the QtCharts namespace into scope, so chart classes can be named unqualified here and in
// the generated ui headers included after it.
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"
#include "ui_dialogOptions.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

using namespace calibpages;

// Shared dialog script for every test: the constructor sets how modal dialogs are answered, and
// loadIq drives the page's Load IQ action through that script.
struct Script
{
    ScriptedDialogs dialogs;
    Script()
    {
        // A dialog that chooseDayScene handles is accepted; any other dialog is rejected, so a
        // dialog the test did not expect closes instead of waiting for input.
        dialogs.onDialog = [](QDialog *d) {
            if (chooseDayScene(d))
                return int(QDialog::Accepted);
            return int(QDialog::Rejected);
        };
    }
    void loadIq(CalibrationToolZV62x &w)
    {
        // The path is queued before the action is triggered, because the file dialog the action
        // opens takes its answer from this queue.
        dialogs.fileNames.enqueue(repo("config/iq/zs2210_isp21.json"));
        w.form()->actionLoad_IQ_File->trigger();
    }
};

QString cell(QTableWidget *t, int row, int column)
{
    QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QString("<none>");
}

} // namespace

class TestAwbDrawIq : public QObject
{
    Q_OBJECT
private slots:
    void needsAnIq();
    void withoutColorInfoTakesTheBlockLights();
    void excludeSlotsFromTheBlock();
    void colorInfoMapsLightsByName();
    void unknownLightStopsTheDrawing();
    void rawsWithoutColorInfoAreRefused();
    void drawingMakesARecord_data();
    void drawingMakesARecord();
};

// With no IQ loaded, the button only logs an error and leaves the page without a record.
void TestAwbDrawIq::needsAnIq()
{
    CalibrationToolZV62x w(params());
    w.form()->btnAWBDrawWpcFromIQ->click();
    QCOMPARE(logLines(w), QStringList{"->ERROR(AWB): Please load an IQ file first!"});
    QVERIFY(!w.awbRecord);
}

void TestAwbDrawIq::withoutColorInfoTakesTheBlockLights()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.loadIq(w);
    QVERIFY(w.isIqLoaded());
    QCOMPARE(int(w.awbCalibPara.lightNum), 7);
    const QStringList blockNames = awbBlockLightNames(w.awbCalibPara);
    // The drawing runs twice, and the second pass must give the same lights and row counts, so a
    // repeated drawing replaces the tables instead of adding to them.
    for (int pass = 0; pass < 2; ++pass) {
        const int before = logLines(w).size();
        w.form()->btnAWBDrawWpcFromIQ->click();
        QCOMPARE(logLines(w).mid(before), QStringList{"->INFO(AWB): init uv/xy wpc ok."});
        QCOMPARE(w.awbLightNames, blockNames);
        QCOMPARE(w.awbLightCount, 7);
        QCOMPARE(w.form()->tableAWBYUV_Dis->rowCount(), 7);
        QCOMPARE(w.form()->tableAWBYUV_Thd->rowCount(), 7);
    }
    QVERIFY(bool(w.awbRecord));
    QVERIFY(w.form()->btnSaveAWBResult->isEnabled());
    const AwbLightSource &l3 = w.awbCalibPara.lightSources[3];
    QCOMPARE(cell(w.form()->tableAWBYUV_Dis, 3, 0), blockNames[3]);
    // Column 0 holds the light's name, so curve value k sits in column k + 1: column 6 is
    // thcurve_u[5], formatted with 'g' and 6 digits like the table.
    QCOMPARE(cell(w.form()->tableAWBYUV_Dis, 3, 6), QString::number(l3.rtYuvRegion.thcurve_u[5], 'g', 6));
    QCOMPARE(cell(w.form()->tableAWBYUV_Thd, 3, 1), QString::number(l3.rtYuvRegion.thcure_th[0], 'g', 6));
    // The gain table is indexed [channel][light in page order]; here both indexes are 3.
    QCOMPARE(w.awbWork->awbStandardGains[3][3], l3.standardGainValue[3]);
    // The charts hold one UV region and three XY rectangles per light, no patch points.
    QVector<QPointF> corners(4);
    // Seven lights give UV regions 0 to 6 and XY rectangles 0 to 20, three per light, so 7 and 21
    // are the first missing indexes.
    QVERIFY(w.uvChart->getRegionPoints(6, &corners));
    QVERIFY(!w.uvChart->getRegionPoints(7, &corners));
    QVERIFY(w.xyChart->getRegionPoints(20, &corners));
    QVERIFY(!w.xyChart->getRegionPoints(21, &corners));
    // Light 3's first XY rectangle is region 3 * 3 = 9; its first corner is (big[0], big[2]) and
    // its last is (big[1], big[3]).
    QVERIFY(w.xyChart->getRegionPoints(3 * 3, &corners));
    QCOMPARE(corners[0], QPointF(l3.xyRegion.big[0], l3.xyRegion.big[2]));
    QCOMPARE(corners[3], QPointF(l3.xyRegion.big[1], l3.xyRegion.big[3]));
    QVERIFY(w.uvChart->getRegionPoints(3, &corners));
    QCOMPARE(corners[2], QPointF(l3.uvRegion.u[3], l3.uvRegion.v[3]));
    QVERIFY(!w.uvPatchSeries[0]);
}

void TestAwbDrawIq::excludeSlotsFromTheBlock()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.loadIq(w);
    // Every slot first gets a second field of 0, which leaves it Empty. Slot 2 is then a UV range
    // whose expected corners are the block's bounds halved: 100, 120 become u 50, 60 and 60, 80
    // become v 30, 40. Slot 4 has all-zero bounds and stays Empty.
    for (AwbExtraWpRange &r : w.awbCalibPara.extraWpRange)
        r = AwbExtraWpRange{0, 0, {5, 6, 7, 8}};
    w.awbCalibPara.extraWpRange[2] = AwbExtraWpRange{0, 1, {100, 120, 60, 80}};
    w.awbCalibPara.extraWpRange[4] = AwbExtraWpRange{1, 1, {0, 0, 0, 0}};
    w.form()->btnAWBDrawWpcFromIQ->click();
    QCOMPARE(w.excludeRangeType[2], 0);
    QCOMPARE(w.excludeRangePoints[2], (QVector<QPointF>{{50, 30}, {60, 30}, {50, 40}, {60, 40}}));
    QCOMPARE(w.form()->comboAWBExcludeWPCList->itemText(2), QString("2 UV"));
    QCOMPARE(w.form()->comboAWBExcludeWPCList->itemText(0), QString("0 Empty"));
    QCOMPARE(w.form()->comboAWBExcludeWPCList->itemText(4), QString("4 Empty"));
    QVector<QPointF> corners(4);
    QVERIFY(w.uvChart->getExcludeRangePoints(2, &corners));
    QCOMPARE(corners[3], QPointF(60, 40));
}

void TestAwbDrawIq::colorInfoMapsLightsByName()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.loadIq(w);
    // A and D65 must be at different positions in the IQ block, so the checks can tell whether the
    // page's lights were matched by name and not by position.
    const int a = awbBlockLightIndex(w.awbCalibPara, "A");
    const int d65 = awbBlockLightIndex(w.awbCalibPara, "D65");
    QVERIFY(a >= 0 && d65 >= 0 && a != d65);
    ColorInfo grey;
    for (int k = 0; k < 24; ++k)
        grey.r[k] = grey.g[k] = grey.b[k] = 20000.5f; // halves round to even
    w.awbColorInfo.insert("D65", grey);
    // The page lists D65 before A, the reverse of any block order the checks depend on: row 0 and
    // gain column 0 must come from the block's D65 entry, and gain column 1 from its A entry.
    w.awbLightNames = QStringList{"D65", "A"};
    w.awbLightCount = 2;
    const int before = logLines(w).size();
    w.form()->btnAWBDrawWpcFromIQ->click();
    // Only D65 has a measurement, so A gets a warning and an all-zero chart; the conversions then
    // run, and the drawing still succeeds.
    QCOMPARE(logLines(w).mid(before),
             (QStringList{"->WARNING(AWB): A has no chart: it is drawn with an all-zero one.",
                          "->INFO(AWB): process rgb2yuv ok.", "->INFO(AWB): process rgb2xy ok.",
                          "->INFO(AWB): init uv/xy wpc ok."}));
    const AwbLightSource &src = w.awbCalibPara.lightSources[d65];
    QCOMPARE(cell(w.form()->tableAWBYUV_Dis, 0, 0), QString("D65"));
    QCOMPARE(cell(w.form()->tableAWBYUV_Dis, 0, 1), QString::number(src.rtYuvRegion.thcurve_u[0], 'g', 6));
    QCOMPARE(w.awbWork->awbStandardGains[0][0], src.standardGainValue[0]);
    QCOMPARE(w.awbWork->awbStandardGains[0][1], w.awbCalibPara.lightSources[a].standardGainValue[0]);
    QCOMPARE(w.uvRegionPoints[0][0], QPointF(src.uvRegion.u[0], src.uvRegion.v[0]));
    // "A" had no measurement: it gets an all-zero one.
    QVERIFY(w.awbColorInfo.contains("A"));
    // Patch 5 of light 0 (D65) keeps 20000 in channel 0, while the same patch of light 1 (A) is 0
    // in channel 2.
    QCOMPARE(int(w.awbPatches->bgr[0][5][0]), 20000);
    QCOMPARE(int(w.awbPatches->bgr[1][5][2]), 0);
    // A neutral patch sits at the middle of the UV plane, in the IQ's own XY matrix.
    QCOMPARE(w.uvPatchPoints[0][5], QPointF(128, 128));
    // The expected XY point is computed independently: the IQ's 3 luminance weights and 9 rotation
    // entries fill one 12-float array, which is converted to fixed point and applied to the
    // neutral patch; dividing the result by 1024 gives chart units.
    Rgb2TcsParaFixed fixed;
    float para[12];
    std::memcpy(para, w.awbCalibPara.pseudoLuminanceWeight, sizeof(float) * 3);
    std::memcpy(para + 3, w.awbCalibPara.rotationMat, sizeof(float) * 9);
    convertRgb2TcsParaToFixed(para, fixed);
    int32_t xy[2];
    const uint16_t bgr[3] = {20000, 20000, 20000};
    QVERIFY(rgbToXyFixed(fixed, bgr, xy, 1, 1, 16));
    QCOMPARE(w.xyPatchPoints[0][5], QPointF(float(xy[0]) / 1024.0f, float(xy[1]) / 1024.0f));
    QVERIFY(w.uvPatchSeries[0] && w.xyPatchSeries[1]);
}

// A page light that is missing from the IQ block stops the drawing with one error line: no record
// and no table rows are made, and the page's light list stays as it was set.
void TestAwbDrawIq::unknownLightStopsTheDrawing()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.loadIq(w);
    w.awbColorInfo.insert("D65", ColorInfo());
    w.awbLightNames = QStringList{"D65", "NOPE"};
    w.awbLightCount = 2;
    const int before = logLines(w).size();
    w.form()->btnAWBDrawWpcFromIQ->click();
    QCOMPARE(logLines(w).mid(before), QStringList{"->ERROR(AWB): Light source NOPE is not in the IQ file."});
    QVERIFY(!w.awbRecord);
    QCOMPARE(w.form()->tableAWBYUV_Dis->rowCount(), 0);
    QCOMPARE(w.awbLightNames, (QStringList{"D65", "NOPE"}));
}

// With raws loaded but no colour info for them, the drawing is refused and the page's single light
// is left unchanged.
void TestAwbDrawIq::rawsWithoutColorInfoAreRefused()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.loadIq(w);
    w.awbRawPaths = QStringList{"/tmp/A_1.raw"};
    w.awbRawFileNames = QStringList{"A_1"};
    w.awbLightNames = QStringList{"A"};
    w.awbLightCount = 1;
    const int before = logLines(w).size();
    w.form()->btnAWBDrawWpcFromIQ->click();
    QCOMPARE(logLines(w).mid(before),
             QStringList{"->ERROR(AWB): Please find the chart of the loaded raws or delete them first."});
    QCOMPARE(w.awbLightCount, 1);
    QVERIFY(!w.awbRecord);
}

void TestAwbDrawIq::drawingMakesARecord_data()
{
    // "after" names an action taken between the drawing and Save; "refused" says whether that
    // action ends the record, so that Save must fail.
    QTest::addColumn<QString>("after"); // what happens between the drawing and Save
    QTest::addColumn<bool>("refused");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("Load IQ File") << "iq" << true;
    QTest::newRow("Edit Options, another size") << "options" << true;
}

// The drawing makes the page's record from the IQ file: Save writes the IQ's own lights
// and gains, under their names, until something ends the record like a run's.
void TestAwbDrawIq::drawingMakesARecord()
{
    QFETCH(QString, after);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = dir.filePath("saved.json");
    CalibrationToolZV62x w(params());
    Script s;
    s.loadIq(w);
    QVERIFY(w.isIqLoaded());
    // The parameters are copied before the drawing, so Save's result can be compared with the file
    // as it was loaded.
    const AwbV21CalibPara original = w.awbCalibPara;
    w.form()->btnAWBDrawWpcFromIQ->click();
    QVERIFY(bool(w.awbRecord));
    if (after == "iq") {
        s.loadIq(w);
        QVERIFY(w.isIqLoaded());
    } else if (after == "options") {
        // The day-scene answer is saved and restored afterwards; the temporary answer only fills
        // in and accepts the options dialog with a 320 x 240 size.
        const auto onDialog = s.dialogs.onDialog;
        s.dialogs.onDialog = [](QDialog *d) {
            auto *options = dynamic_cast<dialogOptions *>(d);
            if (!options)
                return int(QDialog::Rejected);
            options->form()->editWidth->setText("320");
            options->form()->editHeight->setText("240");
            return int(QDialog::Accepted);
        };
        w.slotEditOptions();
        s.dialogs.onDialog = onDialog;
        QCOMPARE(w.rawOptions.width, 320);
    }
    // The save path is queued before the click, so the file dialog that Save opens takes it.
    s.dialogs.fileNames.enqueue(saved);
    const int mark = logLines(w).size();
    w.form()->btnSaveAWBResult->click();
    const QStringList lines = logLines(w).mid(mark);
    // A refusal logs one error line, writes no file and clears the record.
    if (refused) {
        QCOMPARE(lines, QStringList{"->ERROR(AWB): Please calibrate the AWB parameter at first!"});
        QVERIFY(!QFile::exists(saved));
        QVERIFY(!w.awbRecord);
        return;
    }
    QVERIFY2(!lines.isEmpty() && lines.last() == "->INFO(AWB): Save calibration parameter success!",
             qPrintable(lines.join('\n')));
    // The saved parameters keep the IQ's own light names, standard gains and day gains for every
    // light in the block.
    QCOMPARE(awbBlockLightNames(w.awbCalibPara), awbBlockLightNames(original));
    for (int i = 0; i < int(original.lightNum); ++i)
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(w.awbCalibPara.lightSources[i].standardGainValue[c], original.lightSources[i].standardGainValue[c]);
            QCOMPARE(w.awbCalibPara.lightSources[i].defaultDayGainHigh[c],
                     original.lightSources[i].defaultDayGainHigh[c]);
        }
    QVERIFY(QFile::exists(saved));
}

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAwbDrawIq)
#include "tst_awbdrawiq.moc"
