// The CCM tab of the calibration window, headless with scripted dialogs: the checks
// before a run, the run and its hand-over, the results and their saves, the reference
// prompt and the raw rows.
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "CalibRecords.h"
#include "CcmCalibrator.h"
#include "DialogLscSelection.h"
#include "FileSizeLimit.h"
#include "FindChart.h"
#include "CalibText.h"
#include "IQModel.h"
#include "LayoutChecks.h"
#include "LscGrid.h"
#include "PreviewLabel.h"
#include "RawInput.h"
#include "SceneSelectionDialog.h"
#include "ScriptedDialogs.h"
#include "SyntheticRaws.h"
#include "ZVSelectResultTool.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"
#include "ui_DialogLscSelection.h"
#include "ui_ZVSelectResultTool.h"
#include "ui_dialogOptions.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

using calibpages::logLines;

// The lines without those naming what a Save took out of the file (tested on their own).
QStringList withoutRemovalLines(QStringList lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) {
                                   return line.startsWith(QLatin1String("->WARNING(CCM): The "))
                                          && line.contains(QLatin1String(" were removed"));
                               }),
                lines.end());
    return lines;
}
using calibpages::repo;

std::unique_ptr<CalibrationToolZV62x> window(bool withIq)
{
    CalibrationToolParam p;
    p.uiFilePath = repo(QStringLiteral("config/ui/ui_isp21.json"));
    auto w = std::make_unique<CalibrationToolZV62x>(p);
    w->rawOptions = RawOptions{kWidth, kHeight, 10, 0};
    if (withIq) {
        ScriptedDialogs dialogs;
        dialogs.onDialog = [](QDialog *d) {
            auto *scenes = qobject_cast<SceneSelectionDialog *>(d);
            if (!scenes)
                return int(QDialog::Rejected);
            scenes->form->listWidget->setCurrentRow(0);
            scenes->ok_on_clicked();
            return int(QDialog::Accepted);
        };
        dialogs.fileNames.enqueue(repo(QStringLiteral("config/defaultIQ.json")));
        w->form()->actionLoad_IQ_File->trigger();
    }
    return w;
}

// A chart whose patches are the built-in reference, on the 16-bit scale.
ColorInfo referenceColors()
{
    const cv::Mat ref = CalibrationToolZV62x::builtInCcmReference();
    ColorInfo info;
    for (int i = 0; i < ColorInfo::kPatchCount; ++i) {
        // Linear values that keep every channel above the dark floor.
        info.r[i] = 2000.0f + ref.at<float>(i, 0) * 200.0f;
        info.g[i] = 2000.0f + ref.at<float>(i, 1) * 200.0f;
        info.b[i] = 2000.0f + ref.at<float>(i, 2) * 200.0f;
    }
    return info;
}

// A chart image of light as Find Chart leaves it: measured through the black levels in use.
void addChart(CalibrationToolZV62x &w, const QString &light, const cv::Mat &image)
{
    w.ccmChartImages.insert(light, image);
    w.ccmChartThrough.insert(light, w.measuredThroughNow(false));
}

// A record made without a run, measured through what is in use now.
void setRecord(CalibrationToolZV62x &w, CcmRunRecord record)
{
    record.through = w.measuredThroughNow(false);
    w.ccmRecord.set(std::make_shared<const CcmRunRecord>(std::move(record)));
}

// A record of one light's identity matrix at a saturation, as a run would leave it.
void setOneLightRecord(CalibrationToolZV62x &w, const QString &light, int saturation)
{
    CcmRunRecord run;
    run.saturation = saturation;
    run.add(light, cv::Mat::eye(3, 3, CV_32F), (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.5f), cv::Mat(), cv::Mat(), {});
    setRecord(w, run);
}

// Makes the window's CCM lists these: each matrix "<name>@<illumination>[@<saturation>]"
// (saturation 100 where left out), each light "<light>=<matrixUsed, comma-separated>".
bool writeCcmLists(IQModel &model, const QStringList &matrices, const QStringList &lights)
{
    if (!model.WriteCcmMatricesToJsonIQ(QVector<CcmMatrixRecord>(matrices.size()))
        || !model.WriteCcmIlluminantsToJsonIQ(QVector<CcmIlluminantRecord>(lights.size())))
        return false;
    const QString list = QStringLiteral("/ccm_calib/TuningPara/");
    for (int i = 0; i < matrices.size(); ++i) {
        const QStringList parts = matrices[i].split(QLatin1Char('@'));
        const QString entry = list + QStringLiteral("matrixAll/%1/").arg(i);
        if (!model.WriteStringValueToJsonIQ(entry + QStringLiteral("name"), parts.value(0))
            || !model.WriteStringValueToJsonIQ(entry + QStringLiteral("illumination"), parts.value(1))
            || !model.WriteFloatValueToJsonIQ(entry + QStringLiteral("saturation"),
                                              parts.size() > 2 ? parts[2].toFloat() : 100.0f))
            return false;
    }
    for (int i = 0; i < lights.size(); ++i) {
        const QString entry = list + QStringLiteral("aCcmCof/%1/").arg(i);
        const QStringList used = lights[i].section(QLatin1Char('='), 1).split(QLatin1Char(','));
        if (!model.WriteStringValueToJsonIQ(entry + QStringLiteral("name"), lights[i].section(QLatin1Char('='), 0, 0))
            || !model.WriteStringListToJsonIQ(entry + QStringLiteral("matrixUsed"), used, used.size()))
            return false;
    }
    return true;
}

// The CCM tuning block of the first scene of a saved IQ file.
QJsonObject savedCcmTuning(const QByteArray &iqText)
{
    return QJsonDocument::fromJson(iqText)
        .object()[QStringLiteral("main_scene")].toArray()[0].toObject()[QStringLiteral("sub_scene")]
        .toArray()[0].toObject()[QStringLiteral("scene_isp21")].toObject()[QStringLiteral("ccm_calib")]
        .toObject()[QStringLiteral("TuningPara")].toObject();
}

// "<light>=<matrixUsed, comma-separated>" of each light of the block, in its order.
QStringList savedCcmLights(const QJsonObject &tuning)
{
    QStringList lights;
    for (const QJsonValue &entry : tuning[QStringLiteral("aCcmCof")].toArray()) {
        QStringList used;
        for (const QJsonValue &name : entry.toObject()[QStringLiteral("matrixUsed")].toArray())
            used << name.toString();
        lights << entry.toObject()[QStringLiteral("name")].toString() + QLatin1Char('=') + used.join(QLatin1Char(','));
    }
    return lights;
}

QStringList savedCcmMatrixNames(const QJsonObject &tuning)
{
    QStringList names;
    for (const QJsonValue &entry : tuning[QStringLiteral("matrixAll")].toArray())
        names << entry.toObject()[QStringLiteral("name")].toString();
    return names;
}

// One light ("D65") with a chart image, one ("A") with colours only.
void prepareRun(CalibrationToolZV62x &w)
{
    w.ccmColorInfo.insert(QStringLiteral("A"), referenceColors());
    w.ccmColorInfo.insert(QStringLiteral("D65"), referenceColors());
    addChart(w, QStringLiteral("A"), cv::Mat());
    addChart(w, QStringLiteral("D65"), cv::Mat(kHeight, kWidth, CV_16UC1, cv::Scalar(20000)));
}

bool waitForRunEnd(CalibrationToolZV62x &w)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (logLines(w).contains(QStringLiteral("->Info(CCM): Calibration is successful."))
            && !w.workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)))
            return true;
    }
    return false;
}

} // namespace

class TestCcmPage : public QObject
{
    Q_OBJECT

private slots:
    // The fit's report runs OpenCV parallel loops on TBB's pool, whose hand-over the thread
    // sanitizer cannot see (it reports the loop's buffers as races with their free). The page
    // test checks the window's own threads, so OpenCV runs its loops on the calling thread.
    void initTestCase() { cv::setNumThreads(0); }
    void calibrateChecks_data();
    void calibrateChecks();
    void failureLines_data();
    void failureLines();
    void runResultsAndSaves();
    void secondRunRefusedAndCloseDuringRun_data();
    void secondRunRefusedAndCloseDuringRun();
    void lightArrivingWhileTheWindowClosesIsNotShown();
    void referencePrompt_data();
    void referencePrompt();
    void builtInReference();
    void deleteRowDropsItsLight();
    void settingsSlots();
    void gammaCombo_data();
    void gammaCombo();
    void customReferenceReceived();
    void runRecoversKnownMatrix_data();
    void runRecoversKnownMatrix();
    void largePreviewsAndCutDoubleCcmTable_data();
    void largePreviewsAndCutDoubleCcmTable();
    void saveAfterChangeWritesOnlyTheRunsRecord_data();
    void saveAfterChangeWritesOnlyTheRunsRecord();
    void typedSettingSavedAsShown_data();
    void typedSettingSavedAsShown();
    void selectionOpenedBeforeNewCalibrateIsOutOfDate();
    void lightWithoutMatrixNotWrittenAsZeros();
    void storedLightMixedUnderTheMatrixCut_data();
    void storedLightMixedUnderTheMatrixCut();
    void refusedSaveNamedNoLightNorLimit_data();
    void refusedSaveNamedNoLightNorLimit();
    void namesOfTwoSavedAsOne_data();
    void namesOfTwoSavedAsOne();
    void referencesComparedByTheirCut_data();
    void referencesComparedByTheirCut();
    void chartsPairedWithAnotherSearchsLevels_data();
    void chartsPairedWithAnotherSearchsLevels();
    void shadingTablesChangedAlone_data();
    void shadingTablesChangedAlone();
    void settingBoundaries_data();
    void settingBoundaries();
    void blackLevelOfOneChannelChanged();
    void lightNameSavedAsQuestionMarks_data();
    void lightNameSavedAsQuestionMarks();
};

void TestCcmPage::calibrateChecks_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no chart colours") << 0 << QStringList{"->Info(CCM): Color chart information does not exist."};
    QTest::newRow("fewer chart images") << 1 << QStringList{"->ERROR(CCM): Color chart information does not exist."};
    QTest::newRow("no IQ") << 2 << QStringList{"->INFO(CCM): Please load IQ file at first."};
    // As many chart images as chart-colour lights, but none of the right light: nothing
    // could be fitted, so no run starts and none is reported successful.
    QTest::newRow("no light with its chart image")
        << 3
        << QStringList{"->WARNING(CCM): A has no chart image; skipped.",
                       "->ERROR(CCM): Color chart information does not exist."};
    // The charts of one calibration measured through different levels or tables (A the
    // ones in use, D65 others): no run starts, the second light is named.
    QTest::newRow("a chart measured at other black levels")
        << 4
        << QStringList{"->ERROR(CCM): The chart of D65 was found with other black levels (200/200/200/200) than the "
                       "other lights' (64/64/64/64): please find the charts again."};
    QTest::newRow("a chart measured through other LSC tables")
        << 5
        << QStringList{"->ERROR(CCM): The chart of D65 was found through other LSC tables than the other lights': "
                       "please find the charts again."};
}

void TestCcmPage::calibrateChecks()
{
    QFETCH(int, stage);
    QFETCH(QStringList, lines);
    auto w = window(stage >= 3);
    if (stage >= 3)
        QCOMPARE(w->measuredThroughNow(false).blackLevels.text(), QStringLiteral("64/64/64/64"));
    const cv::Mat image(kHeight, kWidth, CV_16UC1, cv::Scalar(1));
    if (stage == 3) {
        w->ccmColorInfo.insert(QStringLiteral("A"), referenceColors());
        addChart(*w, QStringLiteral("D65"), image);
    } else if (stage >= 4) {
        for (const QString &light : {QStringLiteral("A"), QStringLiteral("D65")}) {
            w->ccmColorInfo.insert(light, referenceColors());
            addChart(*w, light, image);
        }
        MeasuredThrough other = w->measuredThroughNow(true);
        w->ccmChartThrough.insert(QStringLiteral("A"), other);
        if (stage == 4)
            other.blackLevels.levels.fill(200 * 16);
        else
            ++other.shadingVersion;
        w->ccmChartThrough.insert(QStringLiteral("D65"), other);
    } else {
        if (stage >= 1)
            w->ccmColorInfo.insert(QStringLiteral("D65"), referenceColors());
        if (stage >= 2)
            addChart(*w, QStringLiteral("D65"), image);
    }
    CcmRunRecord last;
    last.add(QStringLiteral("X"), cv::Mat::eye(3, 3, CV_32F), cv::Mat(), cv::Mat(), cv::Mat(), {});
    setRecord(*w, last);
    const int before = logLines(*w).size();
    w->ccm_calibrate_on_clicked();
    QCOMPARE(logLines(*w).mid(before), lines);
    // No run started and nothing of the last results was dropped.
    QVERIFY(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)));
    QVERIFY(w->ccmRecord);
    QCOMPARE(w->ccmRecord->lights, QStringList{QStringLiteral("X")});
    QCOMPARE(w->ccmRecord->matrices.size(), 1);
}

namespace {

// The situations of the page's failure table, one per row of failureLines.
enum class Failure {
    LoadWithoutOptions,
    LoadCancelled,
    LoadSecondRawOfALight,
    PreviewUnreadable,
    PreviewOfAnotherSize,
    FindWithoutBlackLevel,
    FindWithoutIq,
    FindWithoutRaws,
    FindWithUnnamedRaw,
    FindWithoutLensShading,
    FindWithUnreadableRaw,
    FindWithRawOfAnotherSize,
    FindLensShadingBypassed,
    FinderSentNothing,
    SaveWithoutIq,
    SaveBeforeRun,
    SaveImagesWithoutResults,
};

} // namespace

Q_DECLARE_METATYPE(Failure)

namespace {

// A typed setting of the page: the line edits and the table cells.
enum class Setting { Saturation, DigitalGain, WbRGain, WbBGain, PatchWeight, MatrixCell };

} // namespace

Q_DECLARE_METATYPE(Setting)

namespace {

void setOptions(Ui::CalibrationToolZV62xClass *ui)
{
    ui->OptionsWidth->setText(QString::number(kWidth));
    ui->OptionsHeight->setText(QString::number(kHeight));
    ui->OptionsBits->setText(QStringLiteral("10"));
    ui->OptionsBayer->setText(QStringLiteral("BGGR"));
}

LscChannelTables flatTables(int gain)
{
    LscChannelTables t;
    for (cv::Mat &m : t.tables)
        m = cv::Mat(17, 17, CV_16U, cv::Scalar(gain));
    return t;
}

} // namespace

void TestCcmPage::failureLines_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QStringList>("lines"); // "%1" stands for the row's missing raw
    QTest::newRow("load without raw options")
        << Failure::LoadWithoutOptions << QStringList{"->INFO(CCM): Please set raw files options!"};
    QTest::newRow("load dialog cancelled") << Failure::LoadCancelled << QStringList{"->INFO(CCM): No load raw image."};
    // A second raw of a light would replace the first's chart without a word.
    QTest::newRow("load of a second raw of a light")
        << Failure::LoadSecondRawOfALight
        << QStringList{"->INFO(CCM): Raw Image loaded successfully.",
                       "->ERROR(CCM): D65_chart and D65_chart both give the light D65: a light takes one raw."};
    QTest::newRow("preview unreadable") << Failure::PreviewUnreadable
                                        << QStringList{"->ERROR(CCM): Can not open file %1!"};
    QTest::newRow("preview of another size")
        << Failure::PreviewOfAnotherSize
        << QStringList{"->ERROR(CCM): A_big.raw: 6146 bytes, expected 6144 bytes for the raw options."};
    QTest::newRow("find chart without black level")
        << Failure::FindWithoutBlackLevel << QStringList{"->INFO(CCM): Please calibrate the BLC parameter!"};
    QTest::newRow("find chart without IQ") << Failure::FindWithoutIq
                                           << QStringList{"->INFO(CCM): Please load IQ file at first."};
    QTest::newRow("find chart without raws")
        << Failure::FindWithoutRaws << QStringList{"->INFO(CCM): Please import the raw files at first!"};
    QTest::newRow("find chart, raw without light name")
        << Failure::FindWithUnnamedRaw << QStringList{"->ERROR(CCM): Light source information anomaly!"};
    // The IQ file has no tables of the raws' resolution.
    QTest::newRow("find chart without lens shading")
        << Failure::FindWithoutLensShading
        << QStringList{"->ERROR: Unknow LSC resolution 64x48", "->INFO(CCM): Please calibrate lsc at first!"};
    QTest::newRow("find chart, one raw unreadable")
        << Failure::FindWithUnreadableRaw
        << QStringList{"->INFO(CCM): Start find color chart.", "->ERROR(CCM): %1 read failure."};
    // The raw of another size is refused, and its light keeps no chart colours of an
    // earlier search.
    QTest::newRow("find chart, one raw of another size")
        << Failure::FindWithRawOfAnotherSize
        << QStringList{"->INFO(CCM): Start find color chart.",
                       "->ERROR(CCM): A_big.raw: 6146 bytes, expected 6144 bytes for the raw options."};
    QTest::newRow("find chart, lens shading bypassed")
        << Failure::FindLensShadingBypassed
        << QStringList{"->INFO(CCM): Start find color chart.", "->WARNING(CCM): D65 LSC bypass."};
    QTest::newRow("finder sent nothing")
        << Failure::FinderSentNothing
        << QStringList{"->Info(CCM): Find chart failure.", "->Info(CCM): Find chart completed."};
    QTest::newRow("save without IQ") << Failure::SaveWithoutIq
                                     << QStringList{"->INFO(CCM): Please load IQ file at first."};
    QTest::newRow("save before a run") << Failure::SaveBeforeRun
                                       << QStringList{"->INFO(CCM): Please calibrate the CCM parameter at first!"};
    QTest::newRow("image saves without results") << Failure::SaveImagesWithoutResults << QStringList();
}

// Each failure logs exactly its lines and leaves the page as the table says.
void TestCcmPage::failureLines()
{
    QFETCH(Failure, failure);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("A_missing.raw"));
    const QString d65 = dir.filePath(QStringLiteral("D65_chart.raw"));
    const double gains[4] = {1, 1, 1, 1};
    QVERIFY(SyntheticRaws::writeRaw(d65, SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, gains)));
    const QString big = dir.filePath(QStringLiteral("A_big.raw"));
    QVERIFY(QFile::copy(d65, big));
    QVERIFY(QFile(big).resize(kWidth * kHeight * 2 + 2));
    for (QString &line : lines)
        line = line.arg(missing);

    ScriptedDialogs dialogs;
    const bool withIq = failure == Failure::FindWithoutRaws || failure == Failure::FindWithUnnamedRaw
                        || failure == Failure::FindWithoutLensShading || failure == Failure::FindWithUnreadableRaw
                        || failure == Failure::FindWithRawOfAnotherSize
                        || failure == Failure::FindLensShadingBypassed || failure == Failure::SaveBeforeRun;
    auto w = window(withIq);
    auto *ui = w->form();
    if (failure != Failure::LoadWithoutOptions)
        setOptions(ui);
    const int before = logLines(*w).size();
    const auto useRaws = [&w](const QStringList &paths, const QStringList &lights) {
        w->ccmRawPaths = paths;
        w->ccmLightNames = lights;
        for (const QString &p : paths)
            w->ccmRawTags << QFileInfo(p).completeBaseName();
    };
    const auto useTables = [&w](const QString &light, int gain) {
        w->lscTables.insert(light, flatTables(gain));
        w->lscTablesWidth = kWidth;
        w->lscTablesHeight = kHeight;
        lscSectorSizes(kWidth, kHeight, w->lscSectX, w->lscSectY);
    };

    switch (failure) {
    case Failure::LoadWithoutOptions:
    case Failure::LoadCancelled:
        dialogs.fileLists.enqueue(failure == Failure::LoadWithoutOptions ? QStringList{d65} : QStringList());
        w->lastRawFolder = QStringLiteral("/kept");
        ui->btnLoadCCMRawFiles->click();
        QVERIFY(w->ccmRawPaths.isEmpty());
        QVERIFY(w->ccmLightNames.isEmpty());
        QCOMPARE(ui->tableCCMData->rowCount(), 0);
        QCOMPARE(w->lastRawFolder, QStringLiteral("/kept"));
        // Without options no file dialog is shown.
        QCOMPARE(dialogs.fileLists.size(), failure == Failure::LoadWithoutOptions ? 1 : 0);
        break;
    case Failure::LoadSecondRawOfALight:
        dialogs.fileLists.enqueue({d65});
        ui->btnLoadCCMRawFiles->click();
        dialogs.fileLists.enqueue({d65});
        ui->btnLoadCCMRawFiles->click();
        QCOMPARE(w->ccmRawPaths, QStringList{d65});
        QCOMPARE(w->ccmLightNames, QStringList{QStringLiteral("D65")});
        QCOMPARE(ui->tableCCMData->rowCount(), 1);
        break;
    case Failure::PreviewUnreadable: {
        QPixmap shown(4, 4);
        shown.fill(Qt::red);
        ui->showCCMImage->setPixmap(shown);
        useRaws({missing}, {QStringLiteral("A")});
        w->ccm_combo_show_list_changed(0);
        QCOMPARE(ui->showCCMImage->pixmap(Qt::ReturnByValue).size(), QSize(4, 4)); // the previous picture stays
        break;
    }
    case Failure::PreviewOfAnotherSize: {
        QPixmap shown(4, 4);
        shown.fill(Qt::red);
        ui->showCCMImage->setPixmap(shown);
        useRaws({big}, {QStringLiteral("A")});
        w->ccm_combo_show_list_changed(0);
        QCOMPARE(ui->showCCMImage->pixmap(Qt::ReturnByValue).size(), QSize(4, 4)); // nothing of it is shown
        break;
    }
    case Failure::FindWithRawOfAnotherSize:
        useTables(QStringLiteral("D65"), 1024);
        useTables(QStringLiteral("A"), 1024);
        w->ccmColorInfo.insert(QStringLiteral("A"), referenceColors());
        useRaws({d65, big}, {QStringLiteral("D65"), QStringLiteral("A")});
        ui->btnCCMFindChart->click();
        QCOMPARE(w->findChildren<FindChart *>().size(), 1);
        QCOMPARE(w->findChild<FindChart *>()->lightImages.keys(), QStringList{QStringLiteral("D65")});
        QVERIFY(!w->ccmColorInfo.contains(QStringLiteral("A")));
        break;
    case Failure::FindWithoutBlackLevel:
    case Failure::FindWithoutIq:
        if (failure == Failure::FindWithoutIq) {
            for (QLineEdit *e : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB})
                e->setText(QStringLiteral("64"));
        }
        useRaws({d65}, {QStringLiteral("D65")});
        ui->btnCCMFindChart->click();
        break;
    case Failure::FindWithoutRaws:
        ui->btnCCMFindChart->click();
        break;
    case Failure::FindWithUnnamedRaw:
        useRaws({d65}, {QString()});
        ui->btnCCMFindChart->click();
        break;
    case Failure::FindWithoutLensShading:
        w->lscTables.clear();
        useRaws({d65}, {QStringLiteral("D65")});
        ui->btnCCMFindChart->click();
        break;
    case Failure::FindWithUnreadableRaw:
        useTables(QStringLiteral("D65"), 1024);
        useTables(QStringLiteral("A"), 1024);
        useRaws({d65, missing}, {QStringLiteral("D65"), QStringLiteral("A")});
        ui->btnCCMFindChart->click();
        // The other light goes on to the finder.
        QCOMPARE(w->findChildren<FindChart *>().size(), 1);
        QCOMPARE(w->findChild<FindChart *>()->lightImages.keys(), QStringList{QStringLiteral("D65")});
        break;
    case Failure::FindLensShadingBypassed: {
        useTables(QStringLiteral("A"), 2048); // doubles every sample if applied
        useRaws({d65}, {QStringLiteral("D65")});
        QStringList asked;
        dialogs.onDialog = [&asked](QDialog *d) {
            if (auto *lsc = qobject_cast<DialogLscSelection *>(d))
                asked << lsc->form()->editCurrentLightName->text();
            return int(QDialog::Rejected);
        };
        ui->btnCCMFindChart->click();
        QCOMPARE(asked, QStringList{QStringLiteral("D65")});
        // The image is the black-level stretched raw, without lens shading.
        cv::Mat raw = cv::Mat::zeros(kHeight, kWidth, CV_16UC1);
        QVERIFY(readRawFile(d65, raw.ptr<uint16_t>(), kWidth, kHeight, 10));
        cv::Mat expected;
        QVERIFY(subtractBlackLevelStretch(raw, expected, w->blackLevelsInUse().levels.data(), kWidth, kHeight, 0));
        QVERIFY(w->findChild<FindChart *>());
        QCOMPARE(cv::norm(w->findChild<FindChart *>()->lightImages.value(QStringLiteral("D65")), expected,
                          cv::NORM_INF),
                 0.0);
        break;
    }
    case Failure::FinderSentNothing:
        w->ccmColorInfo.insert(QStringLiteral("D65"), referenceColors());
        w->slotReceiveCcmColorInfo({});
        QVERIFY(w->ccmColorInfo.isEmpty());
        break;
    case Failure::SaveWithoutIq:
    case Failure::SaveBeforeRun:
        ui->btnSaveCCMResult->click();
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ZVSelectResultTool *>(top) || !top->isVisible());
        break;
    case Failure::SaveImagesWithoutResults:
        dialogs.fileNames.enqueue(dir.path());
        w->slotCcmResultSaveAllPreview();
        w->slotCcmResultSaveCurrentPreview();
        w->slotCcmResultErrorSaveAllPreview();
        w->slotCcmResultErrorSaveCurrentPreview();
        QCOMPARE(dialogs.fileNames.size(), 1); // no folder was asked for
        break;
    }
    QCOMPARE(logLines(*w).mid(before), lines);
}

void TestCcmPage::runResultsAndSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedDialogs dialogs;
    auto w = window(true);
    QVERIFY(w->isIqLoaded());
    auto *ui = w->form();
    prepareRun(*w);
    w->ccm_calibrate_on_clicked();
    QVERIFY(waitForRunEnd(*w));
    QCoreApplication::processEvents();

    const QStringList lines = logLines(*w);
    QVERIFY(lines.contains(QStringLiteral("->WARNING(CCM): A has no chart image; skipped.")));
    QVERIFY(lines.contains(QStringLiteral("->INFO(CCM): Start Calibrate.")));
    QVERIFY(lines.contains(QStringLiteral("->INFO(CCM): D65 light source calibration completed.")));
    const QRegularExpression entry(QStringLiteral(
        "->INFO\\(CCM\\):D65\\n C\\*ab uncorr: mean =\\d+\\.\\d\\d; max = \\d+\\.\\d\\d\\n E\\*ab: mean = "
        "\\d+\\.\\d\\d; max = \\d+\\.\\d\\d\\n saturation = \\d+\\.\\d\\d%"));
    QVERIFY2(entry.match(w->logText()).hasMatch(), qPrintable(w->logText()));

    // The results of the one fitted light, handed over before its name arrived.
    QVERIFY(w->ccmRecord);
    QCOMPARE(w->ccmRecord->lights, QStringList{QStringLiteral("D65")});
    QCOMPARE(w->ccmRecord->saturation, 100);
    QCOMPARE(ui->comboCCMResultList->count(), 1);
    QCOMPARE(ui->comboCCMResultList->itemText(0), QStringLiteral("D65"));
    QVERIFY(ui->btnSaveCCMResult->isEnabled());
    const cv::Mat m = w->ccmRecord->matrices.value(QStringLiteral("D65"));
    QCOMPARE(m.rows, 3);
    QCOMPARE(m.cols, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(ui->tableDoubleCCM->item(r, c)->text(), QString::asprintf("%0.3f", double(m.at<float>(r, c))));
    QCOMPARE(w->ccmRecord->wbGains.value(QStringLiteral("D65")).cols, 3);
    QCOMPARE(w->ccmRecord->correctedImages.size(), 1);
    QCOMPARE(w->ccmRecord->correctedImages.at(0).type(), CV_8UC3);
    QVERIFY(!ui->showCCMResultImage->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!ui->showCCMResultError->pixmap(Qt::ReturnByValue).isNull());

    // At the window's default size the report's texts are written again over its picture
    // in a readable size (they shrank with the picture to about 3 px): every patch number,
    // the legend and the statistics, each inside the view.
    const int kReadablePixels = 9;
    w->resize(1325, 732);
    ui->tab->setCurrentWidget(ui->tabCCM);
    ui->tabWidget_2->setCurrentWidget(ui->tabCCMResult);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    layoutchecks::settle();
    const QRect view = ui->showCCMResultError->rect();
    QStringList shown;
    for (QLabel *label : ui->showCCMResultError->findChildren<QLabel *>()) {
        if (!label->isVisible())
            continue;
        shown << label->text();
        QVERIFY2(QFontInfo(label->font()).pixelSize() >= kReadablePixels, qPrintable(label->text()));
        QVERIFY2(view.contains(label->geometry()), qPrintable(label->text()));
    }
    for (int k = 1; k <= 24; ++k)
        QVERIFY2(shown.contains(QString::number(k)), qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY(shown.contains(QStringLiteral("camera")) && shown.contains(QStringLiteral("idea")));
    const QStringList statistics = shown.filter(QStringLiteral("Mean camera chroma(saturation) = "));
    QCOMPARE(statistics.size(), 1);
    QVERIFY2(statistics.first().contains(QStringLiteral("Color errors: \u0394C*ab chroma corr:mean="))
                 && statistics.first().contains(QStringLiteral("\u0394C*ab uncorr: mean="))
                 && statistics.first().contains(QStringLiteral("\u0394E*ab: mean=")),
             qPrintable(statistics.first()));

    // A later saturation edit does not rename what was fitted at 100.
    ui->editSaturation->setText(QStringLiteral("90"));
    QCOMPARE(w->ccmSaturation, 90);
    dialogs.fileNames.enqueue(dir.path());
    w->slotCcmResultSaveAllPreview();
    dialogs.fileNames.enqueue(dir.path());
    w->slotCcmResultErrorSaveAllPreview();
    const cv::Mat corrected = cv::imread(dir.filePath(QStringLiteral("D65_100_ccm_result.png")).toStdString());
    QCOMPARE(corrected.cols, kWidth);
    QCOMPARE(corrected.rows, kHeight);
    const cv::Mat error = cv::imread(dir.filePath(QStringLiteral("D65_100_ccm_color_error.png")).toStdString());
    QCOMPARE(error.cols, 1801);
    QCOMPARE(error.rows, 2001);
    QVERIFY(logLines(*w).contains(QStringLiteral("->INFO(CCM): D65_100_ccm_result.png saved successfully.")));

    // savedPngOnAFullDisk: the failure line, and the earlier picture stays whole.
    QFile earlier(dir.filePath(QStringLiteral("D65_100_ccm_result.png")));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = earlier.readAll();
    earlier.close();
    {
        FileSizeLimit full(100);
        QVERIFY(full.isSet());
        dialogs.fileNames.enqueue(dir.path());
        w->slotCcmResultSaveCurrentPreview();
    }
    QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(CCM): D65_100_ccm_result.png save failed."));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), earlierBytes);
    earlier.close();

    // A folder that cannot be written reports the failure, not a success.
    dialogs.fileNames.enqueue(dir.filePath(QStringLiteral("missing/folder")));
    w->slotCcmResultSaveCurrentPreview();
    QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(CCM): D65_100_ccm_result.png save failed."));
    dialogs.fileNames.clear();
    w->slotCcmResultSaveCurrentPreview();
    QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(CCM): Save path does not exist!!!"));

    // Save: the run's light and saturation are offered and merged.
    w->ccm_save_result_on_clicked();
    QCOMPARE(w->ccmSaveLights, QStringList{QStringLiteral("D65")});
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *tool = qobject_cast<ZVSelectResultTool *>(top))
            tool->close();
    const QString saved = dir.filePath(QStringLiteral("saved.json"));
    dialogs.fileNames.enqueue(saved);
    w->slotReceiveCcmSelectedResult(QVector<bool>(w->ccmIqMatrices.size(), false), QVector<bool>{true});
    QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(CCM): Result saved successfully."));
    QVERIFY(QFileInfo::exists(saved));
    CcmMatrixRecord rec{};
    w->model()->ReadCcmMatrixFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/0"), &rec);
    QCOMPARE(fieldText(rec.name), QStringLiteral("D65_100"));
    QCOMPARE(rec.saturation, 100.0f);
    for (int k = 0; k < 9; ++k)
        QVERIFY(qAbs(rec.ccMatrix[k] - m.at<float>(k / 3, k % 3)) < 1e-3f);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(rec.ccOffsets[k], 0.0f);
}

void TestCcmPage::secondRunRefusedAndCloseDuringRun_data()
{
    QTest::addColumn<bool>("insideFit");
    QTest::addColumn<bool>("stopOnly"); // the run is stopped and the window stays
    QTest::newRow("just started") << false << false;
    QTest::newRow("inside the fit") << true << false;
    QTest::newRow("stopped run leaves no result") << true << true;
}

void TestCcmPage::secondRunRefusedAndCloseDuringRun()
{
    QFETCH(bool, insideFit);
    QFETCH(bool, stopOnly);
    auto w = window(true);
    prepareRun(*w);
    // Both lights have a chart image: the run has a second light to stop before.
    addChart(*w, QStringLiteral("A"), cv::Mat(kHeight, kWidth, CV_16UC1, cv::Scalar(20000)));
    // Inside the run, the worker is held on its own thread where it logs its first light
    // done, until the test has done what it does there.
    struct Gate
    {
        QSemaphore reached, go;
        std::atomic<bool> passed{false};
    };
    const auto gate = std::make_shared<Gate>();
    QObject receiver;
    if (insideFit)
        connect(w.get(), &CalibrationToolZV62x::signalSendDebugInfo, &receiver,
                [gate](const QString &line) {
                    if (QThread::currentThread() == QCoreApplication::instance()->thread()
                        || !line.endsWith(QLatin1String(" light source calibration completed."))
                        || gate->passed.exchange(true))
                        return;
                    gate->reached.release();
                    gate->go.tryAcquire(1, 120000);
                },
                Qt::DirectConnection);
    w->ccm_calibrate_on_clicked();
    QVERIFY(w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)));
    QVERIFY(!w->form()->btnSaveCCMResult->isEnabled()); // till the run's end
    w->ccm_calibrate_on_clicked();
    QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(CCM): The previous run is still in progress."));
    QCOMPARE(logLines(*w).count(QStringLiteral("->INFO(CCM): Start Calibrate.")), 1);
    if (insideFit) // the worker has fitted its first light and waits
        QVERIFY(gate->reached.tryAcquire(1, 120000));
    if (stopOnly) {
        // Stopped before its second light: none of its lights is kept, and Save refuses
        // without touching the IQ file.
        QSignalSpy ended(&w->workers(), &WorkerThreads::finished);
        w->workers().requestStop(int(CalibrationToolZV62x::CcmCalibWorker));
        gate->go.release();
        QVERIFY(ended.wait(120000));
        QCoreApplication::processEvents();
        QVERIFY(!logLines(*w).contains(QStringLiteral("->Info(CCM): Calibration is successful.")));
        QVERIFY(!w->ccmRecord);
        QCOMPARE(w->form()->comboCCMResultList->count(), 0);
        QVERIFY(w->form()->btnSaveCCMResult->isEnabled());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        QFile before(iq);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        ScriptedDialogs dialogs;
        dialogs.fileNames.enqueue(iq);
        const int mark = logLines(*w).size();
        w->form()->btnSaveCCMResult->click();
        QCOMPARE(logLines(*w).mid(mark), QStringList{QStringLiteral("->INFO(CCM): Please calibrate the CCM parameter at first!")});
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ZVSelectResultTool *>(top) || !top->isVisible());
        QFile after(iq);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        return;
    }
    // The window goes while the run is going: the worker stops and is joined.
    gate->go.release();
    w.reset();
    QCoreApplication::processEvents();
}

void TestCcmPage::referencePrompt_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("replaced");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("all") << QStringLiteral("ALL") << QStringList{QStringLiteral("A"), QStringLiteral("D65")}
                         << QStringLiteral("->INFO(CCM): ALL light sources reference value replaced successfully!");
    QTest::newRow("one") << QStringLiteral("A") << QStringList{QStringLiteral("A")}
                         << QStringLiteral("->INFO(CCM): Alight source reference value replaced successfully!");
    QTest::newRow("cancelled") << QString() << QStringList() << QString();
}

void TestCcmPage::referencePrompt()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, replaced);
    QFETCH(QString, logLine);
    ScriptedDialogs dialogs;
    auto w = window(false);
    w->ccmLightNames = QStringList{QStringLiteral("D65"), QStringLiteral("A"), QString()};
    for (auto it = w->ccmReferenceCharts.begin(); it != w->ccmReferenceCharts.end(); ++it)
        it.value().setTo(7.0f);
    w->ccmReferenceChart.setTo(7.0f);
    if (!answer.isEmpty())
        dialogs.texts.enqueue(answer);
    w->ccm_target_reference_combo_changed(0);
    // The common reference is the built-in one in every case.
    QCOMPARE(cv::norm(w->ccmReferenceChart, CalibrationToolZV62x::builtInCcmReference()), 0.0);
    for (auto it = w->ccmReferenceCharts.cbegin(); it != w->ccmReferenceCharts.cend(); ++it) {
        const float expected = replaced.contains(it.key()) ? 114.0f : 7.0f;
        QCOMPARE(it.value().at<float>(0, 0), expected);
    }
    if (!replaced.isEmpty()) {
        // A deep copy: later edits of the common reference leave it alone.
        w->ccmReferenceChart.at<float>(0, 0) = 1.0f;
        QCOMPARE(w->ccmReferenceCharts.value(replaced.first()).at<float>(0, 0), 114.0f);
    }
    QCOMPARE(logLines(*w), logLine.isEmpty() ? QStringList() : QStringList{logLine});
}

void TestCcmPage::builtInReference()
{
    const cv::Mat ref = CalibrationToolZV62x::builtInCcmReference();
    cv::Mat sums;
    cv::reduce(ref, sums, 0, cv::REDUCE_SUM);
    QCOMPARE(sums.at<float>(0, 0), 3256.0f);
    QCOMPARE(sums.at<float>(0, 1), 3030.0f);
    QCOMPARE(sums.at<float>(0, 2), 2766.0f);
}

// A raw without a light name keeps its row's place: deleting a later row drops that
// row's light, and the anomaly lasts until the unnamed row goes.
void TestCcmPage::deleteRowDropsItsLight()
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    auto w = window(true);
    // The BLC page's levels of 0 are the ones in use.
    for (QLineEdit *e : {w->form()->editAverageR, w->form()->editAverageGr, w->form()->editAverageGb, w->form()->editAverageB})
        e->setText(QStringLiteral("0"));
    auto *ui = w->form();
    ui->OptionsWidth->setText(QString::number(kWidth));
    ui->OptionsHeight->setText(QString::number(kHeight));
    ui->OptionsBits->setText(QStringLiteral("10"));
    ui->OptionsBayer->setText(QStringLiteral("BGGR"));
    const double gains[4] = {1, 1, 1, 1};
    QStringList paths;
    for (const char *name : {"D65_x.raw", "_noname.raw", "A_y.raw"}) {
        paths << dir.filePath(QLatin1String(name));
        QVERIFY(SyntheticRaws::writeRaw(paths.last(), SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, gains)));
    }
    dialogs.fileLists.enqueue(paths);
    w->ccm_load_raw_files_on_clicked();
    QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(CCM): Raw Image loaded successfully."));
    QCOMPARE(w->ccmLightNames, (QStringList{QStringLiteral("D65"), QString(), QStringLiteral("A")}));
    QCOMPARE(ui->comboCCMShowList->count(), 3);
    QCOMPARE(ui->tableCCMData->rowCount(), 3);
    w->ccmColorInfo.insert(QStringLiteral("D65"), referenceColors());
    w->ccmColorInfo.insert(QStringLiteral("A"), referenceColors());

    w->ccm_find_chart_on_clicked();
    QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(CCM): Light source information anomaly!"));

    qobject_cast<QPushButton *>(ui->tableCCMData->cellWidget(2, 0))->click();
    QCOMPARE(w->ccmColorInfo.keys(), QStringList{QStringLiteral("D65")});
    qobject_cast<QPushButton *>(ui->tableCCMData->cellWidget(1, 0))->click();
    QCOMPARE(w->ccmColorInfo.keys(), QStringList{QStringLiteral("D65")});
    QCOMPARE(w->ccmRawTags, QStringList{QStringLiteral("D65_x")});
    QCOMPARE(ui->comboCCMShowList->count(), 1);

    w->ccm_find_chart_on_clicked();
    QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(CCM): Please calibrate lsc at first!"));

    // D65 has no lens-shading table of its own: the scripted answer picks A's.
    LscChannelTables unity;
    for (cv::Mat &t : unity.tables)
        t = cv::Mat(17, 17, CV_16U, cv::Scalar(1024));
    w->lscTables.insert(QStringLiteral("A"), unity);
    w->lscTablesWidth = kWidth;
    w->lscTablesHeight = kHeight;
    lscSectorSizes(kWidth, kHeight, w->lscSectX, w->lscSectY);
    QStringList offered;
    dialogs.onDialog = [&offered](QDialog *d) {
        auto *lsc = qobject_cast<DialogLscSelection *>(d);
        if (!lsc)
            return int(QDialog::Rejected);
        offered << lsc->form()->editCurrentLightName->text();
        lsc->form()->btnOK->click();
        return int(QDialog::Accepted);
    };
    w->ccm_find_chart_on_clicked();
    QCOMPARE(offered, QStringList{QStringLiteral("D65")});
    const QStringList lines = logLines(*w);
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{QStringLiteral("->INFO(CCM): Start find color chart."),
                          QStringLiteral("->WARNING(CCM): D65 use A LSC parameter.")}));
    QCOMPARE(w->findChildren<FindChart *>().size(), 1);
    const FindChart *finder = w->findChild<FindChart *>();
    QCOMPARE(finder->lightImages.keys(), QStringList{QStringLiteral("D65")});
    QCOMPARE(finder->lightImages.value(QStringLiteral("D65")).size(), cv::Size(kWidth, kHeight));
}

void TestCcmPage::settingsSlots()
{
    auto w = window(false);
    auto *ui = w->form();
    ui->checkCcmAutoWbGain->setChecked(false);
    QCOMPARE(w->ccmWbGainMode, 1);
    QVERIFY(ui->editCCMWBRGain->isEnabled());
    w->ccm_wb_r_gain_changed(QStringLiteral("1.5"));
    w->ccm_wb_b_gain_changed(QStringLiteral("x"));
    QCOMPARE(w->ccmRGain, 1.5f);
    QCOMPARE(w->ccmBGain, 0.0f);
    ui->checkCcmAutoGain->setChecked(false);
    QVERIFY(!w->ccmAutoGain);
    QVERIFY(ui->editCcmAutoGain->isEnabled());
    w->ccm_dgain_changed(QStringLiteral("2.5"));
    QCOMPARE(w->ccmDigitalGain, 2.5f);
    w->ccm_saturation_changed(QStringLiteral("abc"));
    QCOMPARE(w->ccmSaturation, 0);
    // A text the cell cannot take is not used: the cell shows the weight in use again.
    ui->tableCCMPatchWeight->item(2, 3)->setText(QStringLiteral("x"));
    QCOMPARE(w->ccmPatchWeights.at<float>(2, 3), 1.0f);
    QCOMPARE(ui->tableCCMPatchWeight->item(2, 3)->text(), QStringLiteral("1"));
    ui->tableCCMPatchWeight->item(3, 5)->setText(QStringLiteral("0.5"));
    QCOMPARE(w->ccmPatchWeights.at<float>(3, 5), 0.5f);
}

void TestCcmPage::gammaCombo_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<float>("active"); // first value of the active curve afterwards
    QTest::newRow("NORMAL") << 0 << 10.0f;
    QTest::newRow("HDR") << 1 << 11.0f;
    QTest::newRow("NIGHT") << 2 << 12.0f;
    QTest::newRow("none") << -1 << 99.0f;
    QTest::newRow("past the end") << 3 << 99.0f;
    QTest::newRow("far out") << 1000 << 99.0f;
}

// An item of the gamma combo makes its stored curve the active one; any other index
// changes nothing.
void TestCcmPage::gammaCombo()
{
    QFETCH(int, index);
    QFETCH(float, active);
    auto w = window(false);
    const char *const names[3] = {"NORMAL", "HDR", "NIGHT"};
    for (int i = 0; i < 3; ++i)
        w->ccmIspGammaCurves[QLatin1String(names[i])] = QVector<float>(45, 10.0f + i);
    w->ccmActiveGamma = QVector<float>(45, 99.0f);
    w->ccm_combo_isp_gamma_changed(index);
    QCOMPARE(w->ccmActiveGamma.size(), 45);
    QCOMPARE(w->ccmActiveGamma.first(), active);
    QCOMPARE(w->ccmActiveGamma.last(), active);
}

// The editor's answer becomes the common reference; a cancelled prompt gives no light
// its own copy, and a map without a whole chart at entry 0 changes nothing.
void TestCcmPage::customReferenceReceived()
{
    ScriptedDialogs dialogs;
    auto w = window(false);
    w->ccmLightNames = QStringList{QStringLiteral("D65")};
    const cv::Mat d65Before = w->ccmReferenceCharts.value(QStringLiteral("D65")).clone();

    cv::Mat custom(24, 1, CV_32FC3);
    for (int i = 0; i < 24; ++i)
        custom.at<cv::Vec3f>(i, 0) = cv::Vec3f(float(i), float(i + 100), float(i + 200));
    QMap<int, cv::Mat> answer;
    answer.insert(0, custom);
    w->slotReceiveColorReferenceFromCR(answer);
    QCOMPARE(w->ccmReferenceChart.at<float>(5, 0), 5.0f);
    QCOMPARE(w->ccmReferenceChart.at<float>(5, 1), 105.0f);
    QCOMPARE(w->ccmReferenceChart.at<float>(23, 2), 223.0f);
    QCOMPARE(cv::norm(w->ccmCustomReference, custom), 0.0);
    custom.at<cv::Vec3f>(0, 0) = cv::Vec3f(9, 9, 9);
    QCOMPARE(w->ccmCustomReference.at<cv::Vec3f>(0, 0)[0], 0.0f); // a deep copy
    QCOMPARE(cv::norm(w->ccmReferenceCharts.value(QStringLiteral("D65")), d65Before), 0.0);

    const cv::Mat chartBefore = w->ccmReferenceChart.clone();
    QMap<int, cv::Mat> noEntry0;
    noEntry0.insert(1, custom);
    w->slotReceiveColorReferenceFromCR(noEntry0);
    QMap<int, cv::Mat> wrongSize;
    wrongSize.insert(0, cv::Mat(23, 1, CV_32FC3, cv::Scalar(1, 1, 1)));
    w->slotReceiveColorReferenceFromCR(wrongSize);
    QCOMPARE(cv::norm(w->ccmReferenceChart, chartBefore), 0.0);
    QCOMPARE(w->ccmCustomReference.at<cv::Vec3f>(1, 0)[0], 1.0f);

    // Accepted prompt: the light takes the custom colours as its own.
    dialogs.texts.enqueue(QStringLiteral("D65"));
    answer.insert(0, w->ccmCustomReference.clone());
    w->slotReceiveColorReferenceFromCR(answer);
    QCOMPARE(w->ccmReferenceCharts.value(QStringLiteral("D65")).at<float>(5, 1), 105.0f);
}

namespace {

// A 45-point power-law ISP gamma on the logarithmic x grid of the calibrator.
QVector<float> powerGamma()
{
    QVector<int> x;
    for (int i = 0; i < 8; ++i)
        x.append(i);
    for (int p = 3; p <= 11; ++p)
        for (int k = 0; k < 4; ++k)
            x.append((1 << p) + k * (1 << (p - 2)));
    x.append(4096);
    QVector<float> y;
    for (int v : x)
        y.append(float(4095.0 * std::pow(v / 4096.0, 1.0 / 2.2)));
    return y;
}

} // namespace

// Chart colours that a known matrix turns into the calibrator's ideal colours, with the
// light's reference (or, for a light without one, the common reference) set to those
// colours after the gamma: the page's run, with manual unit gains, finds that matrix
// and stores it for the light.
void TestCcmPage::runRecoversKnownMatrix_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<bool>("ownReference");
    QTest::newRow("light with its own reference") << QStringLiteral("D65") << true;
    QTest::newRow("unlisted light") << QStringLiteral("LED") << false;
}

void TestCcmPage::runRecoversKnownMatrix()
{
    QFETCH(QString, light);
    QFETCH(bool, ownReference);
    const cv::Matx33d truth(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, -0.1, -0.5, 1.6);
    const QVector<float> gamma = powerGamma();
    QCOMPARE(gamma.size(), 45);
    CcmCalibrator mapper(gamma.constData(), 45, false, 1.0f);
    ColorInfo grey;
    for (int i = 0; i < 24; ++i)
        grey.r[i] = grey.g[i] = grey.b[i] = 1000.0f;
    mapper.prepare(grey, cv::Mat(24, 3, CV_32F, cv::Scalar(100.0f)), cv::Mat(4, 6, CV_32F, cv::Scalar(1.0f)), 1,
                   1.0f, 1.0f, 1.0f, 100);
    cv::Mat ideal;
    mapper.idealRgb.convertTo(ideal, CV_64F);
    ColorInfo camera;
    cv::Mat target(24, 3, CV_32F);
    const cv::Matx33d inverse = truth.inv();
    for (int i = 0; i < 24; ++i) {
        const cv::Vec3d v(ideal.at<double>(i, 0), ideal.at<double>(i, 1), ideal.at<double>(i, 2));
        const cv::Vec3d c = inverse * v;
        camera.r[i] = float(c[0] * 65535.0 / 255.0);
        camera.g[i] = float(c[1] * 65535.0 / 255.0);
        camera.b[i] = float(c[2] * 65535.0 / 255.0);
        for (int k = 0; k < 3; ++k)
            target.at<float>(i, k) = float(mapper.gammaMapped(v[k]));
    }

    auto w = window(true);
    auto *ui = w->form();
    w->ccmActiveGamma = gamma;
    w->ccmGammaPointCount = 45;
    ui->checkCcmAutoWbGain->setChecked(false);
    ui->checkCcmAutoGain->setChecked(false);
    w->ccmRGain = w->ccmBGain = 1.0f;
    w->ccmDigitalGain = 1.0f;
    if (ownReference) {
        w->ccmReferenceCharts.insert(light, target);
    } else {
        // A light without a reference of its own is fitted against the common one.
        QVERIFY(!w->ccmReferenceCharts.contains(light));
        w->ccmReferenceChart = target.clone();
    }
    w->ccmColorInfo.insert(light, camera);
    addChart(*w, light, cv::Mat(kHeight, kWidth, CV_16UC1, cv::Scalar(20000)));
    w->ccm_calibrate_on_clicked();
    QVERIFY(waitForRunEnd(*w));
    QCoreApplication::processEvents();
    QVERIFY(w->ccmRecord);
    const cv::Mat m = w->ccmRecord->matrices.value(light);
    QCOMPARE(m.type(), CV_32F);
    cv::Mat m64;
    m.convertTo(m64, CV_64F);
    const double error = cv::norm(m64, cv::Mat(truth), cv::NORM_INF);
    QVERIFY2(error < 0.05, qPrintable(QString::number(error)));
    QCOMPARE(ui->tableDoubleCCM->item(1, 1)->text(), QString::asprintf("%0.3f", double(m.at<float>(1, 1))));
}

void TestCcmPage::largePreviewsAndCutDoubleCcmTable_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("default") << QSize(1325, 732);
    QTest::newRow("large") << QSize(1920, 1080);
}

// Camera-sized raws and results used to widen the CCM page to the pictures' size; the
// matrix table showed one column of its nine values. The previews are scaled into their
// labels, the window keeps its layout and every value of the matrix shows whole. Pictures
// larger than the preview labels' room at either window size show it (a camera's
// 4000 x 3000 took seconds more).
void TestCcmPage::largePreviewsAndCutDoubleCcmTable()
{
    QFETCH(QSize, windowSize);
    constexpr int bigWidth = 1024, bigHeight = 768;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("D65_chart.raw"));
    const double gains[4] = {0.5, 1.0, 1.0, 0.8};
    QVERIFY(SyntheticRaws::writeRaw(raw, SyntheticRaws::flatField(bigWidth, bigHeight, 0, 64, 800, gains)));

    ScriptedDialogs dialogs;
    auto w = window(false);
    auto *ui = w->form();
    ui->OptionsWidth->setText(QString::number(bigWidth));
    ui->OptionsHeight->setText(QString::number(bigHeight));
    ui->OptionsBits->setText(QStringLiteral("10"));
    ui->OptionsBayer->setText(QStringLiteral("BGGR"));
    w->rawOptions = RawOptions{bigWidth, bigHeight, 10, 0};
    w->resize(windowSize);
    w->show();
    ui->tab->setCurrentWidget(ui->tabCCM);
    layoutchecks::settle();
    const auto calibrateLayout = layoutchecks::layoutOf(w.get());
    const int logWidth = ui->DebugInfo->width();

    dialogs.fileLists.enqueue({raw});
    w->ccm_load_raw_files_on_clicked();
    layoutchecks::settle();
    QCOMPARE(ui->showCCMImage->pixmap(Qt::ReturnByValue).size(), QSize(bigWidth, bigHeight));
    QCOMPARE(ui->DebugInfo->width(), logWidth);
    QCOMPARE(layoutchecks::moved(calibrateLayout, layoutchecks::layoutOf(w.get())), QStringList());

    // A run's results, as the run leaves them, with camera-sized images.
    ui->tabWidget_2->setCurrentWidget(ui->tabCCMResult);
    layoutchecks::settle();
    const auto resultLayout = layoutchecks::layoutOf(w.get());
    const float values[9] = {1.625f, -0.437f, -0.188f, -0.312f, 1.531f, -0.219f, -0.062f, -0.594f, 1.656f};
    CcmRunRecord run;
    run.add(QStringLiteral("D65"), cv::Mat(3, 3, CV_32F, const_cast<float *>(values)).clone(), cv::Mat(),
            cv::Mat(bigHeight, bigWidth, CV_8UC3, cv::Scalar(40, 120, 200)),
            cv::Mat(bigHeight, bigWidth, CV_8UC3, cv::Scalar(200, 200, 200)), {});
    setRecord(*w, run);
    w->ccm_combo_result_list_changed(0);
    layoutchecks::settle();
    QCOMPARE(ui->showCCMResultImage->pixmap(Qt::ReturnByValue).size(), QSize(bigWidth, bigHeight));
    QCOMPARE(ui->DebugInfo->width(), logWidth);
    QCOMPARE(layoutchecks::moved(resultLayout, layoutchecks::layoutOf(w.get())), QStringList());

    QTableWidget *table = ui->tableDoubleCCM;
    const QRect viewport = table->viewport()->rect();
    const QFontMetrics metrics(table->font());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            QVERIFY(item);
            QCOMPARE(item->text(), QString::asprintf("%0.3f", double(values[3 * r + c])));
            const QRect cell = table->visualItemRect(item);
            QVERIFY2(viewport.contains(cell), qPrintable(QStringLiteral("cell %1,%2 at x %3 of a viewport %4 wide")
                                                             .arg(r).arg(c).arg(cell.x()).arg(viewport.width())));
            QVERIFY(metrics.horizontalAdvance(item->text()) < cell.width());
        }
}

namespace {

// What the user does between Calibrate and Save.
enum class RecordAction {
    RemoveRow,
    LoadOtherRaws,
    OptionsOfAnotherSize,
    OptionsOfOtherBits,
    OptionsOfAnotherPattern,
    LoadIqFile,
    SaturationEdited,
    BlackLevelsTyped,
    SameBlackLevelsTyped,
    BlcCalibrate,
    BlcRowRemoved,
    NewLscResult,
};
// When it is done: after the run ended, while the run is still going (before any of
// its lights landed), or while the result selection of a Save is open.
enum class ActionTime { AfterRun = 1, DuringRun = 2, SelectionOpen = 4 };
constexpr int kEveryTime = 7;
constexpr int kAfterRunAndSelection = 5;

const char *const kEnded = "->INFO(CCM): Please calibrate the CCM parameter at first!";

struct RecordActionCase
{
    RecordAction action;
    const char *name;
    const char *refusal; // the line Save refuses with; null: Save writes the run's record
    bool endsRecord;     // the run's record ends: the result list empties, no preview is saved
    int times;           // the ActionTimes it is done at
};

// The IQ file's ISO-50 black levels are 64 on the 12-bit scale; the page's darks are
// 160/164/168/172.
const RecordActionCase kRecordActions[] = {
    {RecordAction::RemoveRow, "a row's remove button", kEnded, true, kEveryTime},
    {RecordAction::LoadOtherRaws, "a load of other raws", kEnded, true, kEveryTime},
    {RecordAction::OptionsOfAnotherSize, "options of another size", kEnded, true, kEveryTime},
    {RecordAction::OptionsOfOtherBits, "options of other bits only", kEnded, true, int(ActionTime::AfterRun)},
    {RecordAction::OptionsOfAnotherPattern, "options of another Bayer pattern only", kEnded, true,
     int(ActionTime::AfterRun)},
    {RecordAction::LoadIqFile, "Load IQ File", kEnded, true, kEveryTime},
    {RecordAction::SaturationEdited, "saturation edited", nullptr, false, kEveryTime},
    {RecordAction::BlackLevelsTyped, "black levels typed at ISO 50",
     "->ERROR(CCM): The black levels changed since the calibration: 64/64/64/64, now 200/200/200/200.", false,
     kAfterRunAndSelection},
    {RecordAction::SameBlackLevelsTyped, "the same black levels typed at ISO 50", nullptr, false,
     int(ActionTime::AfterRun)},
    {RecordAction::BlcCalibrate, "a BLC Calibrate",
     "->ERROR(CCM): The black levels changed since the calibration: 64/64/64/64, now 160/164/168/172.", false,
     kAfterRunAndSelection},
    {RecordAction::BlcRowRemoved, "a BLC row's remove button",
     "->ERROR(CCM): The black levels changed since the calibration: 160/164/168/172, now 64/64/64/64.", false,
     kAfterRunAndSelection},
    {RecordAction::NewLscResult, "a new LSC result",
     "->ERROR(CCM): The LSC tables changed since the calibration: please find the charts and calibrate again.",
     false, kAfterRunAndSelection},
};

const std::pair<ActionTime, const char *> kActionTimes[] = {
    {ActionTime::AfterRun, "after the run"},
    {ActionTime::DuringRun, "during the run"},
    {ActionTime::SelectionOpen, "while the selection is open"},
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ZVSelectResultTool *openSelection()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *tool = qobject_cast<ZVSelectResultTool *>(top))
            if (tool->isVisible())
                return tool;
    return nullptr;
}

// Chart colours of a light with a cast on its red channel and some of green mixed into
// red: each light gets its own matrix and gains.
ColorInfo castColors(float redCast, float greenIntoRed)
{
    ColorInfo info = referenceColors();
    for (int i = 0; i < ColorInfo::kPatchCount; ++i)
        info.r[i] = (info.r[i] + greenIntoRed * info.g[i]) * redCast;
    return info;
}

// Flat lens-shading tables for the lights at the raw options' size, as an IQ file of
// that size gives them.
void useFlatTables(CalibrationToolZV62x &w, const QStringList &lights)
{
    for (const QString &light : lights)
        w.lscTables.insert(light, flatTables(1024));
    w.lscTablesWidth = kWidth;
    w.lscTablesHeight = kHeight;
    lscSectorSizes(kWidth, kHeight, w.lscSectX, w.lscSectY);
}

// One ISO-50 dark of the raw options' size, 10-bit samples 40, 41, 42, 43: the levels
// 160/164/168/172 on the 12-bit scale.
void writeDarks(const QString &folder)
{
    const double levels[4] = {40, 41, 42, 43};
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/50")));
    QVERIFY(SyntheticRaws::writeRaw(folder + QStringLiteral("/50/dark.raw"),
                                    SyntheticRaws::darkFrame(kWidth, kHeight, 0, levels, 0.0, 1)));
}

} // namespace

Q_DECLARE_METATYPE(RecordAction)
Q_DECLARE_METATYPE(ActionTime)

void TestCcmPage::saveAfterChangeWritesOnlyTheRunsRecord_data()
{
    QTest::addColumn<RecordAction>("action");
    QTest::addColumn<ActionTime>("time");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("endsRecord");
    for (const RecordActionCase &a : kRecordActions)
        for (const auto &t : kActionTimes)
            if (a.times & int(t.first))
                QTest::addRow("%s, %s", a.name, t.second)
                    << a.action << t.first << QString::fromLatin1(a.refusal) << a.endsRecord;
}

// Find Chart -> Calibrate -> action -> Save through the selection. An action that
// changes what the run measured ends its record, or changes what its charts were
// measured through (the black levels in use, the LSC tables): Save refuses with its line,
// writes no file and asks for none; an ended record leaves no preview to save either. A
// saturation typed after Calibrate, or the same black levels typed again, changes
// nothing of the run: every written row holds the run's matrix and gains under the run's
// names. A run whose Save is refused fits one light, a written one two.
void TestCcmPage::saveAfterChangeWritesOnlyTheRunsRecord()
{
    QFETCH(RecordAction, action);
    QFETCH(ActionTime, time);
    QFETCH(QString, refusal);
    QFETCH(bool, endsRecord);
    const bool refused = !refusal.isEmpty();
    // A selection left open by an earlier row would answer for this one.
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file Save would write: a copy of the loaded IQ file.
    const QString iq = dir.filePath(QStringLiteral("saved.json"));
    QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
    const QByteArray iqBefore = fileBytes(iq);
    QVERIFY(!iqBefore.isEmpty());
    const double flat[4] = {1, 1, 1, 1};
    QStringList raws;
    for (const char *name : {"A_chart.raw", "D65_chart.raw", "TL84_other.raw"}) {
        raws << dir.filePath(QLatin1String(name));
        QVERIFY(SyntheticRaws::writeRaw(raws.last(), SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, flat)));
    }
    const QStringList lights = refused ? QStringList{QStringLiteral("A")}
                                       : QStringList{QStringLiteral("A"), QStringLiteral("D65")};
    const QString darks = dir.filePath(QStringLiteral("darks"));
    writeDarks(darks);

    ScriptedDialogs dialogs;
    // The options the dialog answers: another width, other bits or another pattern.
    RawOptions answer{2 * kWidth, kHeight, 10, 0};
    if (action == RecordAction::OptionsOfOtherBits)
        answer = RawOptions{kWidth, kHeight, 12, 0};
    if (action == RecordAction::OptionsOfAnotherPattern)
        answer = RawOptions{kWidth, kHeight, 10, 1};
    dialogs.onDialog = [answer](QDialog *d) {
        if (auto *scenes = qobject_cast<SceneSelectionDialog *>(d)) {
            scenes->form->listWidget->setCurrentRow(0);
            scenes->ok_on_clicked();
            return int(QDialog::Accepted);
        }
        if (auto *options = dynamic_cast<dialogOptions *>(d)) {
            options->form()->editWidth->setText(QString::number(answer.width));
            options->form()->editHeight->setText(QString::number(answer.height));
            options->form()->comboBits->setCurrentIndex(answer.bitDepth == 12 ? 2 : 1);
            options->form()->comboBayer->setCurrentIndex(answer.bayerPattern);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    auto w = window(true);
    QVERIFY(w->isIqLoaded());
    auto *ui = w->form();
    setOptions(ui);
    useFlatTables(*w, lights);
    // The darks of the BLC page, measured before the charts for a row that removes them.
    if (action == RecordAction::BlcCalibrate || action == RecordAction::BlcRowRemoved) {
        dialogs.fileNames.enqueue(darks);
        ui->btnLoadBLCRawFiles->click();
        QCOMPARE(ui->tableBLCData->rowCount(), 1);
    }
    if (action == RecordAction::BlcRowRemoved) {
        ui->btnBLCCalirate->click();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));
    }
    // The lights loaded through the page (a row each), their charts found through the
    // black levels and LSC tables in use, and the finder's colours.
    dialogs.fileLists.enqueue(raws.mid(0, lights.size()));
    ui->btnLoadCCMRawFiles->click();
    QCOMPARE(ui->tableCCMData->rowCount(), lights.size());
    ui->btnCCMFindChart->click();
    QCOMPARE(w->findChildren<FindChart *>().size(), 1);
    QCOMPARE(w->findChild<FindChart *>()->lightImages.keys(), lights);
    QMap<QString, ColorInfo> colours;
    colours.insert(QStringLiteral("A"), castColors(1.4f, 0.2f));
    if (lights.size() > 1)
        colours.insert(QStringLiteral("D65"), castColors(0.8f, 0.0f));
    w->slotReceiveCcmColorInfo(colours);
    QCOMPARE(w->ccmChartImages.keys(), lights); // the images of the search answered
    for (FindChart *finder : w->findChildren<FindChart *>())
        finder->close();

    const auto typeLevels = [ui](const QString &level) {
        for (QLineEdit *e : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB}) {
            e->selectAll();
            QTest::keyClicks(e, level);
        }
    };
    const auto act = [&] {
        switch (action) {
        case RecordAction::RemoveRow:
            qobject_cast<QPushButton *>(ui->tableCCMData->cellWidget(ui->tableCCMData->rowCount() - 1, 0))->click();
            break;
        case RecordAction::LoadOtherRaws:
            dialogs.fileLists.enqueue({raws.at(2)});
            ui->btnLoadCCMRawFiles->click();
            break;
        case RecordAction::OptionsOfAnotherSize:
        case RecordAction::OptionsOfOtherBits:
        case RecordAction::OptionsOfAnotherPattern:
            ui->pushButton->click();
            QCOMPARE(w->rawOptions.bitDepth, answer.bitDepth);
            QCOMPARE(w->rawOptions.bayerPattern, answer.bayerPattern);
            break;
        case RecordAction::LoadIqFile:
            dialogs.fileNames.enqueue(repo(QStringLiteral("config/defaultIQ.json")));
            ui->actionLoad_IQ_File->trigger();
            break;
        case RecordAction::SaturationEdited:
            ui->editSaturation->setText(QStringLiteral("90"));
            break;
        case RecordAction::BlackLevelsTyped:
            typeLevels(QStringLiteral("200"));
            break;
        case RecordAction::SameBlackLevelsTyped:
            typeLevels(QStringLiteral("64"));
            break;
        case RecordAction::BlcCalibrate:
            ui->btnBLCCalirate->click();
            QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));
            break;
        case RecordAction::BlcRowRemoved:
            qobject_cast<QPushButton *>(ui->tableBLCData->cellWidget(0, 0))->click();
            break;
        case RecordAction::NewLscResult: {
            // The LSC page calibrates a raw of its own: tables the charts did not go through.
            dialogs.fileLists.enqueue({raws.at(1)});
            ui->btnLoadLSCRawFiles->click();
            ui->btnLSCCalibrate->click();
            QTRY_VERIFY_WITH_TIMEOUT(!w->workers().isRunning(int(CalibrationToolZV62x::LscCalibWorker)), 120000);
            QVERIFY(w->lscRecord);
            break;
        }
        }
    };

    ui->btnCCMCalibrate->click();
    QVERIFY(logLines(*w).contains(QStringLiteral("->INFO(CCM): Start Calibrate.")));
    if (time == ActionTime::DuringRun)
        act(); // nothing of the run has landed yet: no event was processed since it started
    // The worker's finished signal comes after everything it sent.
    QTRY_VERIFY_WITH_TIMEOUT(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)), 300000);
    QCOMPARE(bool(w->ccmRecord), !(time == ActionTime::DuringRun && endsRecord));
    // What the run made, before anything after it could change it.
    const std::shared_ptr<const CcmRunRecord> made = w->ccmRecord.shared();
    if (made) {
        QCOMPARE(made->lights, lights);
        QCOMPARE(made->saturation, 100);
        if (lights.size() > 1)
            QVERIFY(cv::norm(made->matrices.value(QStringLiteral("A")), made->matrices.value(QStringLiteral("D65")),
                             cv::NORM_INF) > 1e-3);
    }
    if (time == ActionTime::AfterRun)
        act();
    dialogs.fileNames.clear();

    int mark = logLines(*w).size();
    ui->btnSaveCCMResult->click();
    ZVSelectResultTool *tool = openSelection();
    if (time == ActionTime::SelectionOpen) {
        QVERIFY(tool);
        act();
        mark = logLines(*w).size();
    }
    if (refused && time != ActionTime::SelectionOpen) {
        QVERIFY(!tool);
    } else {
        QVERIFY(tool);
        // Only the new results: none of the stored matrices is kept.
        for (int r = 0; r < tool->form()->tableXml->rowCount(); ++r)
            tool->form()->tableXml->item(r, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(tool->form()->tableCalib->rowCount(), lights.size());
        for (int r = 0; r < lights.size(); ++r) {
            QCOMPARE(tool->form()->tableCalib->item(r, 1)->text(), made->resultName(r));
            tool->form()->tableCalib->item(r, 0)->setCheckState(Qt::Checked);
        }
        dialogs.fileNames.enqueue(iq);
        tool->form()->btnSave->click();
    }
    if (refused) {
        QCOMPARE(logLines(*w).mid(mark), QStringList{refusal});
        QCOMPARE(dialogs.fileNames.size(), time == ActionTime::SelectionOpen ? 1 : 0); // no file name asked
        QCOMPARE(fileBytes(iq), iqBefore);
        if (!endsRecord)
            return; // the record and its previews stay on the page
        QCOMPARE(ui->comboCCMResultList->count(), 0);
        // No preview either: no folder is asked for, nothing is written.
        dialogs.fileNames.enqueue(dir.path());
        w->slotCcmResultSaveAllPreview();
        w->slotCcmResultErrorSaveAllPreview();
        QCOMPARE(dialogs.fileNames.size(), time == ActionTime::SelectionOpen ? 2 : 1);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files), QStringList());
        return;
    }
    QCOMPARE(withoutRemovalLines(logLines(*w).mid(mark)),
             (QStringList{QStringLiteral("->INFO: Save parameter to ") + iq,
                          QStringLiteral("->INFO(CCM): Result saved successfully.")}));
    QVERIFY(dialogs.fileNames.isEmpty());
    QVERIFY(fileBytes(iq) != iqBefore);

    // The written file, read back as a new window reads it.
    auto reloaded = window(false);
    dialogs.fileNames.enqueue(iq);
    reloaded->form()->actionLoad_IQ_File->trigger();
    QVERIFY(reloaded->isIqLoaded());
    IQModel *model = reloaded->model();
    QCOMPARE(model->getGroupArray(QStringLiteral("/ccm_calib/TuningPara/matrixAll"))->entityCount(), 2);
    QCOMPARE(model->getGroupArray(QStringLiteral("/ccm_calib/TuningPara/aCcmCof"))->entityCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString light = made->lights.at(i);
        CcmMatrixRecord m{};
        model->ReadCcmMatrixFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/%1").arg(i), &m);
        QCOMPARE(fieldText(m.name), light + QStringLiteral("_100"));
        QCOMPARE(fieldText(m.illumination), light);
        QCOMPARE(m.saturation, 100.0f);
        const cv::Mat fitted = made->matrices.value(light);
        for (int k = 0; k < 9; ++k)
            QCOMPARE(m.ccMatrix[k], fitted.at<float>(k / 3, k % 3));
        CcmIlluminantRecord l{};
        model->ReadCcmIlluminantFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/aCcmCof/%1").arg(i), &l);
        QCOMPARE(fieldText(l.name), light);
        const cv::Mat gains = made->wbGains.value(light);
        QCOMPARE(l.awbGain[0], gains.at<float>(0, 0) / gains.at<float>(0, 1));
        QCOMPARE(l.awbGain[1], gains.at<float>(0, 2) / gains.at<float>(0, 1));
        QCOMPARE(l.matrixUsedCount, 1);
        QCOMPARE(fieldText(l.matrixUsed[0]), light + QStringLiteral("_100"));
    }

    // The previews are named after the run's lights and saturation too.
    dialogs.fileNames.enqueue(dir.path());
    w->slotCcmResultSaveAllPreview();
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files),
             (QStringList{QStringLiteral("A_100_ccm_result.png"), QStringLiteral("D65_100_ccm_result.png")}));
}

void TestCcmPage::typedSettingSavedAsShown_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QString>("keys");    // typed key by key over the emptied text
    QTest::addColumn<QString>("shown");   // the text afterwards
    QTest::addColumn<double>("value");    // the value the run takes from it
    QTest::addColumn<QString>("refusal"); // else: Calibrate refuses with this line
    QTest::newRow("saturation emptied") << Setting::Saturation << QString() << QString() << 0.0
                                        << "->ERROR(CCM): Saturation(%) \"\" is not a whole number from 0 to 400.";
    QTest::newRow("saturation above 400") << Setting::Saturation << "500" << "50" << 50.0 << QString();
    QTest::newRow("saturation with a group separator") << Setting::Saturation << "1,00" << "100" << 100.0 << QString();
    QTest::newRow("digital gain of a point") << Setting::DigitalGain << "." << "." << 0.0
                                             << "->ERROR(CCM): The digital gain \".\" is not a number from 0 to 4.99.";
    QTest::newRow("whole digital gain") << Setting::DigitalGain << "2" << "2" << 2.0 << QString();
    QTest::newRow("R gain of a point") << Setting::WbRGain << "." << "." << 0.0
                                       << "->ERROR(CCM): R Gain \".\" is not a number from 0 to 4.9.";
    QTest::newRow("B gain emptied") << Setting::WbBGain << QString() << QString() << 0.0
                                    << "->ERROR(CCM): B Gain \"\" is not a number from 0 to 4.9.";
    QTest::newRow("patch weight of letters") << Setting::PatchWeight << "abc" << "1.0" << 1.0 << QString();
    QTest::newRow("patch weight emptied") << Setting::PatchWeight << QString() << "1.0" << 1.0 << QString();
    QTest::newRow("negative patch weight") << Setting::PatchWeight << "-2" << "2" << 2.0 << QString();
    QTest::newRow("patch weight typed") << Setting::PatchWeight << "0.25" << "0.25" << 0.25 << QString();
    // The matrix table shows the record's matrix, which Save writes: it takes no edit.
    QTest::newRow("matrix cell typed") << Setting::MatrixCell << "9" << "1.500" << 1.5 << QString();
}

// Each typed setting holds only what it shows: a key that would make another value is not
// taken, and a text that is no value of the setting (empty, a point) refuses Calibrate
// with one line naming it, so no run takes a value the page does not show.
void TestCcmPage::typedSettingSavedAsShown()
{
    QFETCH(Setting, setting);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(double, value);
    QFETCH(QString, refusal);
    auto w = window(true);
    auto *ui = w->form();
    w->ccmColorInfo.insert(QStringLiteral("D65"), referenceColors());
    addChart(*w, QStringLiteral("D65"), cv::Mat(kHeight, kWidth, CV_16UC1, cv::Scalar(20000)));
    ui->checkCcmAutoGain->setChecked(setting != Setting::DigitalGain);
    ui->checkCcmAutoWbGain->setChecked(setting != Setting::WbRGain && setting != Setting::WbBGain);
    const auto typeOver = [&keys](QLineEdit *edit) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, keys);
    };
    // A cell typed through its editor, as a double click opens it, and Return (whose
    // commit is queued).
    const auto typeIntoCell = [&](QTableWidget *table, int row, int col) {
        table->editItem(table->item(row, col));
        const QList<QLineEdit *> editors = table->viewport()->findChildren<QLineEdit *>();
        if (editors.isEmpty())
            return false; // the cell takes no edit
        typeOver(editors.first());
        QTest::keyClick(editors.first(), Qt::Key_Return);
        QCoreApplication::processEvents();
        return true;
    };
    QLineEdit *edit = nullptr;
    float taken = 0.0f;
    switch (setting) {
    case Setting::Saturation:
        edit = ui->editSaturation;
        break;
    case Setting::DigitalGain:
        edit = ui->editCcmAutoGain;
        break;
    case Setting::WbRGain:
        edit = ui->editCCMWBRGain;
        break;
    case Setting::WbBGain:
        edit = ui->editCCMWBBGain;
        break;
    case Setting::PatchWeight:
        QVERIFY(typeIntoCell(ui->tableCCMPatchWeight, 1, 2));
        QCOMPARE(ui->tableCCMPatchWeight->item(1, 2)->text(), shown);
        QCOMPARE(w->ccmPatchWeights.at<float>(1, 2), float(value));
        return;
    case Setting::MatrixCell: {
        CcmRunRecord run;
        run.add(QStringLiteral("D65"), cv::Mat::eye(3, 3, CV_32F) * 1.5, cv::Mat(), cv::Mat(), cv::Mat(), {});
        setRecord(*w, run);
        w->ccm_combo_result_list_changed(0);
        typeIntoCell(ui->tableDoubleCCM, 0, 0);
        QCOMPARE(ui->tableDoubleCCM->item(0, 0)->text(), shown);
        QCOMPARE(w->ccmRecord->matrices.value(QStringLiteral("D65")).at<float>(0, 0), float(value));
        return;
    }
    }
    QVERIFY(edit->isEnabled());
    typeOver(edit);
    QCOMPARE(edit->text(), shown);
    if (refusal.isEmpty()) {
        const float members[] = {float(w->ccmSaturation), w->ccmDigitalGain, w->ccmRGain, w->ccmBGain};
        taken = members[int(setting)];
        QCOMPARE(taken, float(value));
        QVERIFY(edit->hasAcceptableInput()); // Calibrate takes it
        return;
    }
    const int before = logLines(*w).size();
    ui->btnCCMCalibrate->click();
    QCOMPARE(logLines(*w).mid(before), QStringList{refusal});
    QVERIFY(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)));
}

// A result selection answered after a new Calibrate has ended is out of date: it was
// offered over the lights of the run before, and nothing is written.
void TestCcmPage::selectionOpenedBeforeNewCalibrateIsOutOfDate()
{
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iq = dir.filePath(QStringLiteral("saved.json"));
    QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
    const QByteArray iqBefore = fileBytes(iq);
    ScriptedDialogs dialogs;
    auto w = window(true);
    auto *ui = w->form();
    w->ccmColorInfo.insert(QStringLiteral("D65"), referenceColors());
    addChart(*w, QStringLiteral("D65"), cv::Mat(kHeight, kWidth, CV_16UC1, cv::Scalar(20000)));
    ui->btnCCMCalibrate->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)), 120000);
    QVERIFY(w->ccmRecord);
    ui->btnSaveCCMResult->click();
    ZVSelectResultTool *tool = openSelection();
    QVERIFY(tool);

    ui->btnCCMCalibrate->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)), 120000);
    QVERIFY(w->ccmRecord);
    QCOMPARE(openSelection(), tool);
    tool->form()->tableCalib->item(0, 0)->setCheckState(Qt::Checked);
    dialogs.fileNames.enqueue(iq);
    const int mark = logLines(*w).size();
    tool->form()->btnSave->click();
    QCOMPARE(logLines(*w).mid(mark),
             QStringList{QStringLiteral("->ERROR(CCM): The result selection is out of date, please save again.")});
    QCOMPARE(dialogs.fileNames.size(), 1); // no file name asked
    QCOMPARE(fileBytes(iq), iqBefore);
}

// A record that lists a light without its matrix: the merge refuses with one line naming
// the light instead of writing a matrix of zeros, and the IQ file stays as it was.
void TestCcmPage::lightWithoutMatrixNotWrittenAsZeros()
{
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iq = dir.filePath(QStringLiteral("saved.json"));
    QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
    const QByteArray iqBefore = fileBytes(iq);
    ScriptedDialogs dialogs;
    auto w = window(true);
    CcmRunRecord run;
    run.add(QStringLiteral("D65"), cv::Mat::eye(3, 3, CV_32F), (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.5f), cv::Mat(),
            cv::Mat(), {});
    run.add(QStringLiteral("A"), cv::Mat::eye(3, 3, CV_32F), (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.5f), cv::Mat(),
            cv::Mat(), {});
    run.matrices.remove(QStringLiteral("A"));
    setRecord(*w, run);
    w->form()->btnSaveCCMResult->click();
    ZVSelectResultTool *tool = openSelection();
    QVERIFY(tool);
    for (int r = 0; r < tool->form()->tableXml->rowCount(); ++r)
        tool->form()->tableXml->item(r, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(tool->form()->tableCalib->rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        tool->form()->tableCalib->item(r, 0)->setCheckState(Qt::Checked);
    dialogs.fileNames.enqueue(iq);
    const int mark = logLines(*w).size();
    tool->form()->btnSave->click();
    QCOMPARE(logLines(*w).mid(mark),
             QStringList{QStringLiteral("->ERROR(CCM): The calibration result has no matrix of A.")});
    QCOMPARE(dialogs.fileNames.size(), 1);
    QCOMPARE(fileBytes(iq), iqBefore);
}

void TestCcmPage::storedLightMixedUnderTheMatrixCut_data()
{
    QTest::addColumn<QString>("light");  // the run's
    QTest::addColumn<int>("saturation"); // the run's
    QTest::addColumn<bool>("saved");
    const QString stored = QStringLiteral("Fluorescent_TL84_shop_A_day");
    // Of 22 characters, the matrix field's cut of the stored light's name.
    QTest::newRow("a run's light of the stored light's 22 characters") << stored.left(22) << 5 << false;
    QTest::newRow("another light at saturation 90") << QStringLiteral("D65") << 90 << true;
}

// The IQ file's light "Fluorescent_TL84_shop_A_day" (27 characters) with its matrix
// "SHOP_A_90". A run's light of its first 22 characters was saved beside it with both
// lights naming both matrices; a run at saturation 90 of any light was refused by a box
// "The name … is too long." (the stored light's matrix names were built as
// "<illumination>_90", 25 characters), logged nowhere. The first is refused in one line
// naming both lights and the field's limit, the file untouched; the second is saved, the
// stored light keeping the matrix name the file holds.
void TestCcmPage::storedLightMixedUnderTheMatrixCut()
{
    QFETCH(QString, light);
    QFETCH(int, saturation);
    QFETCH(bool, saved);
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iq = dir.filePath(QStringLiteral("saved.json"));
    QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
    QVERIFY(QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray iqBefore = fileBytes(iq);
    ScriptedDialogs dialogs;
    auto w = window(true);
    const QString stored = QStringLiteral("Fluorescent_TL84_shop_A_day");
    IQModel *model = w->model();
    QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/ccm_calib/TuningPara/aCcmCof/0/name"), stored));
    QVERIFY(model->WriteStringListToJsonIQ(QStringLiteral("/ccm_calib/TuningPara/aCcmCof/0/matrixUsed"),
                                           QStringList{QStringLiteral("SHOP_A_90")}, 1));
    QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/0/name"),
                                            QStringLiteral("SHOP_A_90")));
    QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/0/illumination"), stored));
    QVERIFY(model->WriteFloatValueToJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/0/saturation"), 90.0f));
    setOneLightRecord(*w, light, saturation);
    w->form()->btnSaveCCMResult->click();
    ZVSelectResultTool *tool = openSelection();
    QVERIFY(tool);
    QCOMPARE(tool->form()->tableXml->rowCount(), 1);
    tool->form()->tableXml->item(0, 0)->setCheckState(Qt::Checked);
    tool->form()->tableCalib->item(0, 0)->setCheckState(Qt::Checked);
    dialogs.fileNames.enqueue(iq);
    const int mark = logLines(*w).size();
    tool->form()->btnSave->click();
    if (!saved) {
        QCOMPARE(logLines(*w).mid(mark),
                 QStringList{QStringLiteral("->ERROR(CCM): The lights %1 and %2 agree in their first 22 characters, all "
                                            "that a matrix's illumination holds: the IQ file cannot tell their "
                                            "matrices apart. Untick the results and matrices of all but one of them.")
                                 .arg(light, stored)});
        QCOMPARE(dialogs.fileNames.size(), 1); // not asked
        QCOMPARE(fileBytes(iq), iqBefore);
        return;
    }
    QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(CCM): Result saved successfully."));
    const QJsonObject tuning = savedCcmTuning(fileBytes(iq));
    QCOMPARE(savedCcmLights(tuning), (QStringList{QStringLiteral("D65=D65_90"), stored + QStringLiteral("=SHOP_A_90")}));
    QCOMPARE(savedCcmMatrixNames(tuning), (QStringList{QStringLiteral("D65_90"), QStringLiteral("SHOP_A_90")}));
}

void TestCcmPage::namesOfTwoSavedAsOne_data()
{
    QTest::addColumn<QStringList>("matrices"); // "<name>@<illumination>@<saturation>" as the file holds them
    QTest::addColumn<QStringList>("lights");   // "<light>=<matrixUsed>" as the file holds them
    QTest::addColumn<QString>("line");
    const QString full = QStringLiteral("Fluorescent_TL84_A1_xy"); // 22 characters
    const QString warm = full + QStringLiteral("_warm");
    QTest::newRow("a light of 22 characters beside a longer one")
        << QStringList{"A1_70@" + full + "@70", "A1_WARM_100@" + full + "@100"}
        << QStringList{full + "=A1_70", warm + "=A1_WARM_100"}
        << QStringLiteral("->ERROR(CCM): The lights %1 and %2 agree in their first 22 characters, all that a matrix's "
                          "illumination holds: the IQ file cannot tell their matrices apart. The matrices A1_70 and "
                          "A1_WARM_100 may be any of theirs: untick them, and the results and matrices of all but one "
                          "of the lights.")
               .arg(full, warm);
    const QString one = QStringLiteral("D65_saturation_variant_one_100");
    const QString two = QStringLiteral("D65_saturation_variant_one_50");
    // Unticking all but one would write that one cut: the line names both and what gets past.
    QTest::newRow("matrix names that agree in their first 24 characters")
        << QStringList{one + "@A@100", two + "@CWF@50"} << QStringList{"A=" + one, "CWF=" + two}
        << QStringLiteral("->ERROR(CCM): The Save would rename the stored matrices %1 (30 characters, a matrix's name "
                          "holds 24) and %2 (29 characters, a matrix's name holds 24): untick them or rename them in "
                          "the IQ file.")
               .arg(one, two);
}

// Names the Save would write into one field's text. A light of 22 characters beside a
// longer light whose first 22 characters it is, both matrices' illumination the 22: the
// long light was dropped and its matrix kept with no light naming it. Two matrices whose
// names agree in their first 24 characters were written under one name, both lights
// naming it. Each is refused in one line naming them all and what gets past it; the file
// is not asked for.
void TestCcmPage::namesOfTwoSavedAsOne()
{
    QFETCH(QStringList, matrices);
    QFETCH(QStringList, lights);
    QFETCH(QString, line);
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    ScriptedDialogs dialogs;
    auto w = window(true);
    QVERIFY(writeCcmLists(*w->model(), matrices, lights));
    setOneLightRecord(*w, QStringLiteral("D65"), 100);
    w->form()->btnSaveCCMResult->click();
    ZVSelectResultTool *tool = openSelection();
    QVERIFY(tool);
    QCOMPARE(tool->form()->tableXml->rowCount(), matrices.size());
    for (int r = 0; r < tool->form()->tableXml->rowCount(); ++r)
        tool->form()->tableXml->item(r, 0)->setCheckState(Qt::Checked);
    tool->form()->tableCalib->item(0, 0)->setCheckState(Qt::Checked);
    dialogs.fileNames.enqueue(QStringLiteral("never-asked.json"));
    const int mark = logLines(*w).size();
    tool->form()->btnSave->click();
    QCOMPARE(logLines(*w).mid(mark), QStringList{line});
    QCOMPARE(dialogs.fileNames.size(), 1); // not asked
}

void TestCcmPage::referencesComparedByTheirCut_data()
{
    QTest::addColumn<QStringList>("matrices"); // "<name>@<illumination>" as the file holds them, saturation 100
    QTest::addColumn<QStringList>("lights");   // "<light>=<matrixUsed>" as the file holds them
    QTest::addColumn<QString>("ticks");        // the selection's XML rows, "1" ticked
    QTest::addColumn<QStringList>("lines");    // the log after Save
    QTest::addColumn<QStringList>("written");  // "<light>=<matrixUsed>" read back; empty: refused, file untouched
    QTest::addColumn<QStringList>("writtenMatrices");
    const QString a1 = QStringLiteral("Fluorescent_shop_matrix_A1"); // 26 characters
    const QString a2 = QStringLiteral("Fluorescent_shop_matrix_A2");
    const QString cut = a1.left(24);
    const QString saved = QStringLiteral("->INFO(CCM): Result saved successfully.");
    QTest::newRow("a kept name of 26 characters, its twin unticked")
        << QStringList{a1 + "@A", a2 + "@CWF", "CWF_100@CWF"} << QStringList{"A=" + a1, "CWF=" + a2 + ",CWF_100"}
        << "101"
        << QStringList{QStringLiteral("->ERROR(CCM): The Save would rename the stored matrix %1 (26 characters, a "
                                      "matrix's name holds 24): untick it or rename it in the IQ file.")
                           .arg(a1)}
        << QStringList() << QStringList();
    QTest::newRow("both names of 26 characters kept")
        << QStringList{a1 + "@A", a2 + "@CWF", "CWF_100@CWF"} << QStringList{"A=" + a1, "CWF=" + a2 + ",CWF_100"}
        << "111"
        << QStringList{QStringLiteral("->ERROR(CCM): The Save would rename the stored matrices %1 (26 characters, a "
                                      "matrix's name holds 24) and %2 (26 characters, a matrix's name holds 24): "
                                      "untick them or rename them in the IQ file.")
                           .arg(a1, a2)}
        << QStringList() << QStringList();
    // A's matrix is named with the 24 characters CWF's reference is cut to.
    QTest::newRow("a name of 24 characters, the reference of 26 whose cut it is unticked")
        << QStringList{cut + "@A", a2 + "@CWF", "CWF_100@CWF"} << QStringList{"A=" + cut, "CWF=" + a2 + ",CWF_100"}
        << "101" << QStringList{"->WARNING(CCM): The unticked matrices were removed: " + a2 + ".", saved}
        << QStringList{"D65=D65_100", "A=" + cut, "CWF=CWF_100"} << QStringList{"D65_100", cut, "CWF_100"};
    QTest::newRow("both names of 26 characters unticked")
        << QStringList{a1 + "@A", a2 + "@CWF", "CWF_100@CWF"} << QStringList{"A=" + a1, "CWF=" + a2 + ",CWF_100"}
        << "001"
        << QStringList{"->WARNING(CCM): The lights were removed from the light list: A.",
                       "->WARNING(CCM): The unticked matrices were removed: " + a1 + ", " + a2 + ".", saved}
        << QStringList{"D65=D65_100", "CWF=CWF_100"} << QStringList{"D65_100", "CWF_100"};
}

// Matrices "Fluorescent_shop_matrix_A1" (light A) and "…_A2" (light CWF, beside CWF_100):
// with "…_A2" unticked, the Save wrote A's matrix as "Fluorescent_shop_matrix_", and CWF
// kept that reference and so used A's matrix; the selection and the line after the Save
// showed both as "Fluorescent_shop_matrix_". A name the Save would cut is refused before
// the file is asked for, and a reference names the matrix of its whole name only.
void TestCcmPage::referencesComparedByTheirCut()
{
    QFETCH(QStringList, matrices);
    QFETCH(QStringList, lights);
    QFETCH(QString, ticks);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, written);
    QFETCH(QStringList, writtenMatrices);
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iq = dir.filePath(QStringLiteral("saved.json"));
    QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
    QVERIFY(QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray iqBefore = fileBytes(iq);
    ScriptedDialogs dialogs;
    auto w = window(true);
    QVERIFY(writeCcmLists(*w->model(), matrices, lights));
    setOneLightRecord(*w, QStringLiteral("D65"), 100);
    w->form()->btnSaveCCMResult->click();
    ZVSelectResultTool *tool = openSelection();
    QVERIFY(tool);
    QStringList shown;
    for (int r = 0; r < tool->form()->tableXml->rowCount(); ++r) {
        shown << tool->form()->tableXml->item(r, 1)->text();
        tool->form()->tableXml->item(r, 0)->setCheckState(ticks.at(r) == QLatin1Char('1') ? Qt::Checked : Qt::Unchecked);
    }
    QStringList names;
    for (const QString &m : matrices)
        names << m.section(QLatin1Char('@'), 0, 0);
    QCOMPARE(shown, names); // as the file holds them
    tool->form()->tableCalib->item(0, 0)->setCheckState(Qt::Checked);
    dialogs.fileNames.enqueue(iq);
    const int mark = logLines(*w).size();
    tool->form()->btnSave->click();
    if (!written.isEmpty())
        lines.prepend(QStringLiteral("->INFO: Save parameter to ") + iq);
    QCOMPARE(logLines(*w).mid(mark), lines);
    if (written.isEmpty()) {
        QCOMPARE(dialogs.fileNames.size(), 1); // not asked
        QCOMPARE(fileBytes(iq), iqBefore);
        return;
    }
    QCOMPARE(dialogs.fileNames.size(), 0);
    const QJsonObject tuning = savedCcmTuning(fileBytes(iq));
    QCOMPARE(savedCcmLights(tuning), written);
    QCOMPARE(savedCcmMatrixNames(tuning), writtenMatrices);
}

void TestCcmPage::refusedSaveNamedNoLightNorLimit_data()
{
    QTest::addColumn<QStringList>("lights"); // of the run, at saturation 90
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("line");
    QStringList eight;
    for (int i = 0; i < 8; ++i)
        eight << QStringLiteral("L%1").arg(i);
    QTest::newRow("eight lights and the stored one")
        << eight << QStringLiteral("The current number of light sources exceeds the maximum number of light sources(7)!")
        << QStringLiteral("->ERROR(CCM): The Save would write 9 lights (L0, L1, L2, L3, L4, L5, L6, L7, D65): the "
                          "light list holds at most 7.");
    const QString longName = QStringLiteral("DAYLIGHT_FLUORESCENT_65"); // 23 characters
    QTest::newRow("a light of 23 characters")
        << QStringList{longName} << QStringLiteral("The name %1_90 is too long.").arg(longName)
        << QStringLiteral("->ERROR(CCM): The matrix name %1_90 of the light %1 is longer than the 24 characters a "
                          "matrix name holds.")
               .arg(longName);
}

// A CCM Save refused by a box named no limit (and for too many lights no light), and
// logged nothing. Each refusal now logs one line naming the light(s) and the limit beside
// its box; no file is asked for.
void TestCcmPage::refusedSaveNamedNoLightNorLimit()
{
    QFETCH(QStringList, lights);
    QFETCH(QString, box);
    QFETCH(QString, line);
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    ScriptedDialogs dialogs;
    auto w = window(true);
    CcmRunRecord run;
    run.saturation = 90;
    for (const QString &light : lights)
        run.add(light, cv::Mat::eye(3, 3, CV_32F), (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.5f), cv::Mat(), cv::Mat(), {});
    setRecord(*w, run);
    w->form()->btnSaveCCMResult->click();
    ZVSelectResultTool *tool = openSelection();
    QVERIFY(tool);
    QCOMPARE(tool->form()->tableXml->rowCount(), 1);
    tool->form()->tableXml->item(0, 0)->setCheckState(Qt::Checked);
    for (int r = 0; r < tool->form()->tableCalib->rowCount(); ++r)
        tool->form()->tableCalib->item(r, 0)->setCheckState(Qt::Checked);
    dialogs.fileNames.enqueue(QStringLiteral("never-asked.json"));
    const int mark = logLines(*w).size();
    tool->form()->btnSave->click();
    QCOMPARE(logLines(*w).mid(mark), QStringList{line});
    QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("RIDUV Udovozuzade Zovo: ") + box});
    QCOMPARE(dialogs.fileNames.size(), 1);
}

namespace {

// Saves through the result selection, every new result chosen and no stored one: the
// lines the Save logs (a refused Save opens no selection).
QStringList saveEveryNewResult(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &iq)
{
    const int mark = logLines(w).size();
    w.form()->btnSaveCCMResult->click();
    if (ZVSelectResultTool *tool = openSelection()) {
        for (int r = 0; r < tool->form()->tableXml->rowCount(); ++r)
            tool->form()->tableXml->item(r, 0)->setCheckState(Qt::Unchecked);
        for (int r = 0; r < tool->form()->tableCalib->rowCount(); ++r)
            tool->form()->tableCalib->item(r, 0)->setCheckState(Qt::Checked);
        dialogs.fileNames.enqueue(iq);
        tool->form()->btnSave->click();
    }
    return withoutRemovalLines(logLines(w).mid(mark));
}

// The finder a click on Find Chart opened (none when it opened none).
FindChart *openFinder(CalibrationToolZV62x &w)
{
    const QList<FindChart *> before = w.findChildren<FindChart *>();
    w.form()->btnCCMFindChart->click();
    for (FindChart *finder : w.findChildren<FindChart *>())
        if (!before.contains(finder))
            return finder;
    return nullptr;
}

// The page with the default IQ file, options of the raw size, flat IQ tables of that size
// for the lights, and the raws loaded on the CCM page.
std::unique_ptr<CalibrationToolZV62x> pageWithRaws(ScriptedDialogs &dialogs, const QStringList &lights,
                                                   const QStringList &raws)
{
    auto w = window(true);
    setOptions(w->form());
    useFlatTables(*w, lights);
    dialogs.fileLists.enqueue(raws);
    w->form()->btnLoadCCMRawFiles->click();
    return w;
}

QMap<QString, ColorInfo> chartOfA(float redCast)
{
    QMap<QString, ColorInfo> colours;
    colours.insert(QStringLiteral("A"), castColors(redCast, 0.2f));
    return colours;
}

enum class TwoSearches {
    SecondUnanswered,          // first answered at the IQ file's levels; second closed unanswered
    FirstLateSecondOpen,       // an earlier answer; first open, second open, first answers
    FirstLateSecondAnswered,   // first open; second answered; first answers
    SecondAnswered,            // first answered; second answered
    AnsweredAfterBlc,          // one finder, answering after the BLC Calibrate
    FirstAnswersAfterNoSecond, // first open; a second Find Chart opens none; first answers
};

} // namespace

Q_DECLARE_METATYPE(TwoSearches)

void TestCcmPage::chartsPairedWithAnotherSearchsLevels_data()
{
    QTest::addColumn<TwoSearches>("searches");
    QTest::addColumn<QString>("calibrate"); // Calibrate's refusal; empty: it runs and Save writes
    const QString stale = QStringLiteral("->ERROR(CCM): The black levels changed since the chart of A was found: "
                                         "64/64/64/64, now 160/164/168/172: please find the charts again.");
    QTest::newRow("second finder closed unanswered") << TwoSearches::SecondUnanswered << stale;
    QTest::newRow("first finder answering late, second still open") << TwoSearches::FirstLateSecondOpen << stale;
    QTest::newRow("first finder answering after the second") << TwoSearches::FirstLateSecondAnswered << QString();
    QTest::newRow("second finder answering") << TwoSearches::SecondAnswered << QString();
    // Measured at 64, answered at 160: the colours go with 64, and are refused at 160.
    QTest::newRow("one finder answering after a BLC Calibrate") << TwoSearches::AnsweredAfterBlc << stale;
    // A Find Chart that opens no finder replaces no search (the earlier finder's answer
    // was refused as replaced).
    QTest::newRow("first finder answering after a Find Chart that opened none")
        << TwoSearches::FirstAnswersAfterNoSecond << QString();
}

// Find Chart at the IQ file's levels (64), a BLC Calibrate (160/164/168/172), Find Chart
// again. The colours of a finder are taken with the charts it measured and what they were
// measured through, and only while its search is the latest that opened a finder: a second
// finder closed unanswered, or a first one answering after the second opened, changes
// nothing; a finder answering after the BLC Calibrate brings the levels of its search, and
// a Find Chart that opened no finder leaves the first finder's answer to be taken. The
// colours measured at 64 used to be paired with the second search's charts and levels and
// saved with "Result saved successfully.".
void TestCcmPage::chartsPairedWithAnotherSearchsLevels()
{
    QFETCH(TwoSearches, searches);
    QFETCH(QString, calibrate);
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iq = dir.filePath(QStringLiteral("saved.json"));
    QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
    const QByteArray iqBefore = fileBytes(iq);
    const QString raw = dir.filePath(QStringLiteral("A_chart.raw"));
    const double flat[4] = {1, 1, 1, 1};
    QVERIFY(SyntheticRaws::writeRaw(raw, SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, flat)));
    const QString darks = dir.filePath(QStringLiteral("darks"));
    writeDarks(darks);

    ScriptedDialogs dialogs;
    auto w = pageWithRaws(dialogs, {QStringLiteral("A")}, {raw});
    auto *ui = w->form();
    dialogs.fileNames.enqueue(darks);
    ui->btnLoadBLCRawFiles->click();
    const auto blcCalibrate = [&] {
        ui->btnBLCCalirate->click();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));
        QCOMPARE(w->measuredThroughNow(false).blackLevels.text(), QStringLiteral("160/164/168/172"));
    };
    const QMap<QString, ColorInfo> atIqLevels = chartOfA(1.4f); // what a finder at 64 answers
    const QMap<QString, ColorInfo> atRunLevels = chartOfA(0.8f); // what a finder at 160 answers
    const QString notTaken = QStringLiteral(
        "->WARNING(CCM): The colours of an earlier Find Chart are not taken: a later one has replaced its charts.");

    QMap<QString, ColorInfo> taken; // the colours Calibrate is to take
    switch (searches) {
    case TwoSearches::SecondUnanswered: {
        FindChart *first = openFinder(*w);
        QVERIFY(first);
        emit first->signalSendColorInfo(atIqLevels);
        blcCalibrate();
        FindChart *second = openFinder(*w);
        QVERIFY(second);
        second->close();
        taken = atIqLevels;
        break;
    }
    case TwoSearches::FirstLateSecondOpen: {
        FindChart *earlier = openFinder(*w);
        QVERIFY(earlier);
        emit earlier->signalSendColorInfo(atIqLevels);
        FindChart *first = openFinder(*w);
        QVERIFY(first);
        blcCalibrate();
        QVERIFY(openFinder(*w));
        emit first->signalSendColorInfo(chartOfA(1.1f));
        QCOMPARE(logLines(*w).last(), notTaken);
        taken = atIqLevels;
        break;
    }
    case TwoSearches::FirstLateSecondAnswered: {
        FindChart *first = openFinder(*w);
        QVERIFY(first);
        blcCalibrate();
        FindChart *second = openFinder(*w);
        QVERIFY(second);
        emit second->signalSendColorInfo(atRunLevels);
        emit first->signalSendColorInfo(atIqLevels);
        QCOMPARE(logLines(*w).last(), notTaken);
        taken = atRunLevels;
        break;
    }
    case TwoSearches::SecondAnswered: {
        FindChart *first = openFinder(*w);
        QVERIFY(first);
        emit first->signalSendColorInfo(atIqLevels);
        blcCalibrate();
        FindChart *second = openFinder(*w);
        QVERIFY(second);
        emit second->signalSendColorInfo(atRunLevels);
        taken = atRunLevels;
        break;
    }
    case TwoSearches::AnsweredAfterBlc: {
        FindChart *finder = openFinder(*w);
        QVERIFY(finder);
        blcCalibrate();
        emit finder->signalSendColorInfo(atIqLevels);
        QCOMPARE(w->ccmChartThrough.value(QStringLiteral("A")).blackLevels.text(), QStringLiteral("64/64/64/64"));
        taken = atIqLevels;
        break;
    }
    case TwoSearches::FirstAnswersAfterNoSecond: {
        blcCalibrate();
        FindChart *first = openFinder(*w);
        QVERIFY(first);
        QVERIFY(QFile::remove(raw)); // the second search reads no chart
        QVERIFY(!openFinder(*w));
        emit first->signalSendColorInfo(atRunLevels);
        QCOMPARE(logLines(*w).last(), QStringLiteral("->Info(CCM): Find chart completed."));
        taken = atRunLevels;
        break;
    }
    }
    QCOMPARE(w->ccmColorInfo.keys(), QStringList{QStringLiteral("A")});
    QCOMPARE(w->ccmColorInfo.value(QStringLiteral("A")).r[3], taken.value(QStringLiteral("A")).r[3]);

    int mark = logLines(*w).size();
    ui->btnCCMCalibrate->click();
    if (!calibrate.isEmpty()) {
        QCOMPARE(logLines(*w).mid(mark), QStringList{calibrate});
        QVERIFY(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)));
        QCOMPARE(saveEveryNewResult(*w, dialogs, iq),
                 QStringList{QStringLiteral("->INFO(CCM): Please calibrate the CCM parameter at first!")});
        QCOMPARE(fileBytes(iq), iqBefore);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)), 120000);
    QVERIFY2(w->ccmRecord, qPrintable(w->logText()));
    QCOMPARE(w->ccmRecord->through.blackLevels.text(), QStringLiteral("160/164/168/172"));
    // The BLC result is not saved: the Save goes on and says so.
    QCOMPARE(saveEveryNewResult(*w, dialogs, iq),
             (QStringList{QStringLiteral("->INFO: Save parameter to ") + iq,
                          QStringLiteral("->INFO(CCM): Result saved successfully."),
                          QStringLiteral("->WARNING(CCM): The result was measured through the black levels "
                                         "160/164/168/172, the saved IQ file holds %1: please save the BLC result "
                                         "as well.")
                              .arg(w->iqBlackLevels().text())}));
    QVERIFY(fileBytes(iq) != iqBefore);
}

namespace {

// What changes the LSC tables in use, or seems to, alone.
enum class TablesChange {
    LscKept,             // an LSC run keeps its result; none was held
    LscDroppedKeptNone,  // a new LSC Calibrate drops the held result; its run keeps none
    LscRecordEnded,      // an LSC row's remove button ends the held result
    IqLoadedBeforeCalibrate, // Load IQ File between Find Chart and Calibrate
    LscLoadWithoutResult,    // LSC raws loaded; no LSC result held
    LscRowRemovedWithoutResult, // an LSC row's remove button; no LSC result held
};

} // namespace

Q_DECLARE_METATYPE(TablesChange)

void TestCcmPage::shadingTablesChangedAlone_data()
{
    QTest::addColumn<TablesChange>("change");
    QTest::addColumn<bool>("lscResultFirst"); // the charts are found through an LSC result's tables
    QTest::addColumn<QString>("refusal");     // Calibrate's or Save's line; empty: Save writes
    const QString atSave = QStringLiteral(
        "->ERROR(CCM): The LSC tables changed since the calibration: please find the charts and calibrate again.");
    QTest::newRow("an LSC result kept, none held") << TablesChange::LscKept << false << atSave;
    QTest::newRow("a new LSC Calibrate drops the held result, keeps none")
        << TablesChange::LscDroppedKeptNone << true << atSave;
    QTest::newRow("an LSC row's remove button ends the result") << TablesChange::LscRecordEnded << true << atSave;
    QTest::newRow("Load IQ File between Find Chart and Calibrate")
        << TablesChange::IqLoadedBeforeCalibrate << false
        << QStringLiteral(
               "->ERROR(CCM): The LSC tables changed since the chart of A was found: please find the charts again.");
    QTest::newRow("LSC raws loaded without an LSC result") << TablesChange::LscLoadWithoutResult << false << QString();
    QTest::newRow("an LSC row's remove button without an LSC result")
        << TablesChange::LscRowRemovedWithoutResult << false << QString();
}

// Charts found through the LSC tables in use, Calibrate, one change, Save. Each change of
// the tables in use refuses by itself (each used to come with a second change that hid a
// missing one); a load or remove of LSC raws without an LSC result changes no table, and
// used to make Save refuse all the same.
void TestCcmPage::shadingTablesChangedAlone()
{
    QFETCH(TablesChange, change);
    QFETCH(bool, lscResultFirst);
    QFETCH(QString, refusal);
    while (ZVSelectResultTool *stale = openSelection())
        stale->close();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iq = dir.filePath(QStringLiteral("saved.json"));
    QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
    const QByteArray iqBefore = fileBytes(iq);
    const double flat[4] = {1, 1, 1, 1};
    const QString chart = dir.filePath(QStringLiteral("A_chart.raw"));
    const QString flatField = dir.filePath(QStringLiteral("A_flat.raw"));
    for (const QString &raw : {chart, flatField})
        QVERIFY(SyntheticRaws::writeRaw(raw, SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, flat)));

    ScriptedDialogs dialogs;
    dialogs.onDialog = [](QDialog *d) {
        auto *scenes = qobject_cast<SceneSelectionDialog *>(d);
        if (!scenes)
            return int(QDialog::Rejected);
        scenes->form->listWidget->setCurrentRow(0);
        scenes->ok_on_clicked();
        return int(QDialog::Accepted);
    };
    auto w = window(true);
    auto *ui = w->form();
    setOptions(ui);
    useFlatTables(*w, {QStringLiteral("A")}); // the IQ file's tables of the raw size
    const auto lscCalibrate = [&] {
        ui->btnLSCCalibrate->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->workers().isRunning(int(CalibrationToolZV62x::LscCalibWorker)), 120000);
    };
    // The flat field on the LSC page, before the charts (a load without a result).
    dialogs.fileLists.enqueue({flatField});
    ui->btnLoadLSCRawFiles->click();
    QCOMPARE(ui->tableLSCData->rowCount(), 1);
    if (lscResultFirst) {
        lscCalibrate();
        QVERIFY(w->lscRecord);
    }
    dialogs.fileLists.enqueue({chart});
    ui->btnLoadCCMRawFiles->click();
    FindChart *finder = openFinder(*w);
    QVERIFY(finder);
    emit finder->signalSendColorInfo(chartOfA(1.4f));
    QVERIFY(w->ccmChartThrough.value(QStringLiteral("A")).usesShading);

    if (change == TablesChange::IqLoadedBeforeCalibrate) {
        dialogs.fileNames.enqueue(repo(QStringLiteral("config/defaultIQ.json")));
        ui->actionLoad_IQ_File->trigger();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: IQ xml load successfully."));
        const int mark = logLines(*w).size();
        ui->btnCCMCalibrate->click();
        QCOMPARE(logLines(*w).mid(mark), QStringList{refusal});
        QVERIFY(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)));
        QVERIFY(!w->ccmRecord);
        return;
    }
    ui->btnCCMCalibrate->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)), 120000);
    QVERIFY2(w->ccmRecord, qPrintable(w->logText()));

    switch (change) {
    case TablesChange::LscKept:
        lscCalibrate();
        QVERIFY(w->lscRecord);
        break;
    case TablesChange::LscDroppedKeptNone:
        QVERIFY(QFile::remove(flatField)); // the run reads nothing: it keeps no tables
        lscCalibrate();
        QVERIFY(!w->lscRecord);
        break;
    case TablesChange::LscRecordEnded:
    case TablesChange::LscRowRemovedWithoutResult:
        qobject_cast<QPushButton *>(ui->tableLSCData->cellWidget(0, 0))->click();
        QCOMPARE(ui->tableLSCData->rowCount(), 0);
        QVERIFY(!w->lscRecord);
        break;
    case TablesChange::LscLoadWithoutResult:
        dialogs.fileLists.enqueue({chart});
        ui->btnLoadLSCRawFiles->click();
        QCOMPARE(ui->tableLSCData->rowCount(), 2);
        break;
    case TablesChange::IqLoadedBeforeCalibrate:
        break;
    }
    if (!refusal.isEmpty()) {
        QCOMPARE(saveEveryNewResult(*w, dialogs, iq), QStringList{refusal});
        QCOMPARE(fileBytes(iq), iqBefore);
        return;
    }
    QCOMPARE(saveEveryNewResult(*w, dialogs, iq),
             (QStringList{QStringLiteral("->INFO: Save parameter to ") + iq,
                          QStringLiteral("->INFO(CCM): Result saved successfully.")}));
    QVERIFY(fileBytes(iq) != iqBefore);
}

void TestCcmPage::settingBoundaries_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QString>("keys");  // typed key by key over the emptied text
    QTest::addColumn<QString>("shown"); // the text afterwards: a key past the range is not taken
    QTest::newRow("saturation 400") << Setting::Saturation << "400" << "400";
    QTest::newRow("saturation 401") << Setting::Saturation << "401" << "40";
    QTest::newRow("digital gain 4.99") << Setting::DigitalGain << "4.99" << "4.99";
    QTest::newRow("digital gain 5.00") << Setting::DigitalGain << "5.00" << ".00";
    QTest::newRow("digital gain 4.999") << Setting::DigitalGain << "4.999" << "4.99";
    QTest::newRow("R gain 4.9") << Setting::WbRGain << "4.9" << "4.9";
    QTest::newRow("R gain 5.0") << Setting::WbRGain << "5.0" << ".0";
    QTest::newRow("B gain 4.99") << Setting::WbBGain << "4.99" << "4.9";
    QTest::newRow("B gain 5.0") << Setting::WbBGain << "5.0" << ".0";
    QTest::newRow("patch weight 99.99") << Setting::PatchWeight << "99.99" << "99.99";
    QTest::newRow("patch weight 100") << Setting::PatchWeight << "100" << "10";
    QTest::newRow("patch weight 99.999") << Setting::PatchWeight << "99.999" << "99.99";
}

// The last value each typed setting holds is taken, the next one is not: the key that
// would pass the range is refused, and the text is what the other keys make of it.
void TestCcmPage::settingBoundaries()
{
    QFETCH(Setting, setting);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    auto w = window(false);
    auto *ui = w->form();
    ui->checkCcmAutoGain->setChecked(false);
    ui->checkCcmAutoWbGain->setChecked(false);
    const auto typeOver = [&keys](QLineEdit *edit) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, keys);
    };
    if (setting == Setting::PatchWeight) {
        QTableWidget *table = ui->tableCCMPatchWeight;
        table->editItem(table->item(2, 4));
        const QList<QLineEdit *> editors = table->viewport()->findChildren<QLineEdit *>();
        QCOMPARE(editors.size(), 1);
        typeOver(editors.first());
        QCOMPARE(editors.first()->text(), shown);
        QTest::keyClick(editors.first(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(table->item(2, 4)->text(), shown);
        QCOMPARE(w->ccmPatchWeights.at<float>(2, 4), shown.toFloat());
        return;
    }
    QLineEdit *const edits[] = {ui->editSaturation, ui->editCcmAutoGain, ui->editCCMWBRGain, ui->editCCMWBBGain};
    QLineEdit *edit = edits[int(setting)];
    QVERIFY(edit->isEnabled());
    typeOver(edit);
    QCOMPARE(edit->text(), shown);
    const float members[] = {float(w->ccmSaturation), w->ccmDigitalGain, w->ccmRGain, w->ccmBGain};
    QCOMPARE(members[int(setting)], shown.toFloat());
    // What is shown is what Calibrate takes, or it refuses naming the setting.
    QCOMPARE(edit->hasAcceptableInput(), !shown.isEmpty());
}

// A light the run handed over before the window was closed, whose name arrives after the
// close, is neither listed nor shown: the closing window spends no time on its pictures.
void TestCcmPage::lightArrivingWhileTheWindowClosesIsNotShown()
{
    auto w = window(true);
    prepareRun(*w);
    addChart(*w, QStringLiteral("A"), cv::Mat(kHeight, kWidth, CV_16UC1, cv::Scalar(20000)));
    // Told on the worker's thread when the first light is done; its name waits in the
    // window's queue until this thread turns its event loop again.
    QSemaphore firstLight;
    QObject receiver;
    connect(w.get(), &CalibrationToolZV62x::signalSetCcmComboResultList, &receiver,
            [&firstLight](const QString &) { firstLight.release(); }, Qt::DirectConnection);
    QSignalSpy ended(&w->workers(), &WorkerThreads::finished);
    w->show();
    w->ccm_calibrate_on_clicked();
    QVERIFY(w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)));
    QVERIFY(firstLight.tryAcquire(1, 120000));
    w->close();
    QVERIFY(!w->isVisible());
    QVERIFY(ended.wait(120000));
    QCoreApplication::processEvents();
    QCOMPARE(w->form()->comboCCMResultList->count(), 0);
    QVERIFY(w->form()->showCCMResultImage->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(w->form()->showCCMResultError->pixmap(Qt::ReturnByValue).isNull());
}

// A record measured through the IQ file's levels, then B alone changed on the BLC page (the
// three others typed as shown): Save refuses naming both, asks for no file and writes
// nothing (a comparison of R alone lets it through).
void TestCcmPage::blackLevelOfOneChannelChanged()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iq = dir.filePath(QStringLiteral("saved.json"));
    QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
    const QByteArray iqBefore = fileBytes(iq);
    ScriptedDialogs dialogs;
    auto w = window(true);
    auto *ui = w->form();
    CcmRunRecord run;
    run.add(QStringLiteral("D65"), cv::Mat::eye(3, 3, CV_32F), (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.5f), cv::Mat(),
            cv::Mat(), {});
    setRecord(*w, run);
    QCOMPARE(w->ccmRecord->through.blackLevels.text(), QStringLiteral("64/64/64/64"));
    for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb})
        QTest::keyClicks(edit, edit->placeholderText());
    QTest::keyClicks(ui->editAverageB, QStringLiteral("200"));
    QCOMPARE(w->blackLevelsInUse().text(), QStringLiteral("64/64/64/200"));
    dialogs.fileNames.enqueue(iq);
    const int mark = logLines(*w).size();
    ui->btnSaveCCMResult->click();
    QCOMPARE(logLines(*w).mid(mark),
             QStringList{"->ERROR(CCM): The black levels changed since the calibration: 64/64/64/64, now 64/64/64/200."});
    QVERIFY(!openSelection());
    QCOMPARE(dialogs.fileNames.size(), 1);
    QCOMPARE(fileBytes(iq), iqBefore);
}

void TestCcmPage::lightNameSavedAsQuestionMarks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("light");
    QTest::newRow("CJK") << QString::fromUtf8("日光_chart.raw") << QString::fromUtf8("日光");
    QTest::newRow("outside the BMP") << QString::fromUtf8("D65😀_chart.raw") << QString::fromUtf8("D65😀");
}

// A light whose name has a character outside Latin-1 was found, calibrated and saved as
// "?" with "Result saved successfully.". Find Chart now refuses it in one line of the log
// naming the light and its raw, as LSC Calibrate does, before it reads any raw: no finder
// opens, no box is shown and no chart is kept. A run's record holding such a light all the
// same meets Save's own check, which logs it as LSC Save does and writes nothing.
void TestCcmPage::lightNameSavedAsQuestionMarks()
{
    QFETCH(QString, file);
    QFETCH(QString, light);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const double flat[4] = {1, 1, 1, 1};
    const QStringList raws{dir.filePath(QStringLiteral("A_chart.raw")), dir.filePath(file)};
    for (const QString &raw : raws)
        QVERIFY(SyntheticRaws::writeRaw(raw, SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, flat)));
    ScriptedDialogs dialogs;
    auto w = pageWithRaws(dialogs, {QStringLiteral("A"), light}, raws);
    QCOMPARE(w->ccmLightNames, (QStringList{QStringLiteral("A"), light}));
    int mark = logLines(*w).size();
    QVERIFY(!openFinder(*w));
    QCOMPARE(logLines(*w).mid(mark),
             QStringList{QStringLiteral("->ERROR(CCM): The light name ") + light + QStringLiteral(" of the raw ") + file
                         + QStringLiteral(" has characters the IQ file cannot hold (Latin-1 only).")});
    QCOMPARE(dialogs.messageTexts(), QStringList());
    QVERIFY(w->ccmColorInfo.isEmpty() && w->ccmChartImages.isEmpty());

    CcmRunRecord run;
    run.add(light, cv::Mat::eye(3, 3, CV_32F), (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.5f), cv::Mat(), cv::Mat(), {});
    setRecord(*w, run);
    w->ccm_save_result_on_clicked();
    QVERIFY(openSelection());
    while (ZVSelectResultTool *tool = openSelection())
        tool->close();
    const QString refused = dir.filePath(QStringLiteral("refused.json"));
    dialogs.fileNames.enqueue(refused);
    mark = logLines(*w).size();
    w->slotReceiveCcmSelectedResult(QVector<bool>(w->ccmIqMatrices.size(), false), QVector<bool>{true});
    QCOMPARE(logLines(*w).mid(mark),
             QStringList{QStringLiteral("->ERROR(CCM): The light name ") + light
                         + QStringLiteral(" has characters the IQ file cannot hold (Latin-1 only).")});
    QCOMPARE(dialogs.messageTexts(), QStringList());
    QCOMPARE(dialogs.fileNames.size(), 1); // no file asked for
    QVERIFY(!QFileInfo::exists(refused));
}

QTEST_MAIN(TestCcmPage)
#include "tst_ccmpage.moc"
