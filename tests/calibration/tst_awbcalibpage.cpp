// "Calibrate" and "Save" of the AWB page, offscreen with scripted dialogs: a run
// over rendered charts of three lights and the AWB block in a saved IQ copy, and the
// white-point charts that a run of five or seven lights draws in the shown window.
#include "AwbLabelChecks.h"
#include "AwbRegions.h"
#include "AwbRunRecord.h"
#include "AwbSimulation.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "Chart.h"
#include "ChartChecks.h"
#include "ChartView.h"
#include "FindChart.h"
#include "LayoutChecks.h"
#include "LscGainMap.h"
#include "LscGrid.h"
#include "SceneSelectionDialog.h"
#include "ScriptedDialogs.h"
#include "SyntheticRaws.h"
#include "WorkerThreads.h"
#include "WorkingDir.h"
#include "dialogOptions.h"

#include "CJsonHelpers.h"
#include "JsonPointer.h"
#include "cJSON.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_AwbSimulation.h"
#include "ui_SceneSelectionDialog.h"
#include "ui_dialogOptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtCharts/QScatterSeries>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

using namespace calibpages;

// The window's shading tables for the lights: unity gains at width x height, in even sectors.
void useFlatTables(CalibrationToolZV62x &w, const QStringList &lights, int width, int height)
{
    LscChannelTables flat;
    for (auto &m : flat.tables)
        m = cv::Mat(17, 17, CV_16UC1, cv::Scalar(1024));
    w.lscTables.clear();
    for (const QString &light : lights)
        w.lscTables.insert(light, flat);
    w.lscTablesWidth = width;
    w.lscTablesHeight = height;
    for (int i = 0; i < 16; ++i) {
        w.lscSectX[i] = width / 16;
        w.lscSectY[i] = height / 16;
    }
}

struct Script
{
    ScriptedDialogs dialogs;
    Script()
    {
        dialogs.onDialog = [](QDialog *d) {
            if (chooseDayScene(d))
                return int(QDialog::Accepted);
            return int(QDialog::Rejected);
        };
    }
    void loadIq(CalibrationToolZV62x &w, const QString &path)
    {
        dialogs.fileNames.enqueue(path);
        w.form()->actionLoad_IQ_File->trigger();
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Charts of the named lights, each at its own place in the chromaticity plane.
QMap<QString, ColorInfo> renderedCharts(const QStringList &names)
{
    const QMap<QString, QPointF> places{{"A", {0.5, -0.375}},   {"CWF", {0.2, -0.1}},  {"D50", {-0.1, 0.12}},
                                        {"D65", {-0.3, 0.305}}, {"D75", {-0.4, 0.4}},  {"HZ", {0.7, -0.5}},
                                        {"TL84", {0.1, -0.035}}, {"U30", {0.3, -0.2}},  {"U35", {0.35, -0.25}}};
    QMap<QString, ColorInfo> charts;
    for (const QString &name : names) {
        const QPointF place = places.value(name);
        charts.insert(name, renderedChart(place.x(), place.y()));
    }
    return charts;
}

// The page's light roles among the named lights.
void setRoles(CalibrationToolZV62x &w, const QStringList &names)
{
    const struct
    {
        QComboBox *combo;
        const char *name;
    } roles[] = {{w.form()->comboAWBXyRefLight, "D65"},          {w.form()->comboAWBXyIgnoreLight, "CWF"},
                 {w.form()->comboAWBTempDefaultLight, "TL84"},   {w.form()->comboAWBSpatialLight1, "A"},
                 {w.form()->comboAWBSpatialLight2, "D65"},       {w.form()->comboAWBSingleColorEstLight1, "A"},
                 {w.form()->comboAWBSingleColorEstLight2, "TL84"}, {w.form()->comboAWBSingleColorEstLight3, "D65"}};
    QStringList offered = names;
    if (!offered.contains("CWF"))
        offered << "CWF";
    for (const auto &role : roles) {
        role.combo->clear();
        role.combo->addItems(offered);
        role.combo->setCurrentText(QString::fromLatin1(role.name));
    }
}

// Charts of the named lights on the page, and its light roles among them.
void setLights(CalibrationToolZV62x &w, const QStringList &names)
{
    const QMap<QString, ColorInfo> charts = renderedCharts(names);
    for (auto it = charts.begin(); it != charts.end(); ++it)
        w.awbColorInfo.insert(it.key(), it.value());
    w.awbLightNames = names;
    w.awbLightCount = names.size();
    setRoles(w, names);
}

void setThreeLights(CalibrationToolZV62x &w)
{
    setLights(w, {"A", "TL84", "D65"});
}

// What a chart shows: its size and plot area, its texts and its legend entries.
QString chartState(Chart *chart)
{
    QStringList texts = layoutchecks::sceneTexts(chart->scene());
    texts.sort();
    QString state;
    QDebug(&state) << chart->size() << chart->plotArea() << texts << chartchecks::shownLegendEntries(chart)
                   << chart->titleFont().pixelSize() << chart->legend()->font().pixelSize();
    return state;
}

// What a user may do between Calibrate and Save.
enum class AfterRun { Nothing, DeleteMiddleRow, LoadOtherRaws, OptionsOtherSize, OptionsSameLayout, LoadIqFile,
                      RoleChanged, ThresholdEdited, OptionsOtherBits, OptionsOtherPattern, LevelTypedAtIso50,
                      BlcCalibrated, BlcRowDeleted, NewLscResult };

struct AfterRunCase
{
    const char *name;
    AfterRun action;
    bool refused;     // Save refuses: what the run measured on, or through, changed
    const char *line; // the refusal when the result stays; none: the result ended
    bool blcFirst;    // the BLC page calibrated before the charts were found
};

// The darks of the BLC page: 10-bit samples R, Gr, Gb, B (80/84/88/92 on the 12-bit scale).
const double kDarkSamples[4] = {20, 21, 22, 23};

const AfterRunCase kAfterRun[] = {
    {"nothing", AfterRun::Nothing, false, nullptr, false},
    {"x of a middle light", AfterRun::DeleteMiddleRow, true, nullptr, false},
    {"load of another raw", AfterRun::LoadOtherRaws, true, nullptr, false},
    {"Edit Options, another size", AfterRun::OptionsOtherSize, true, nullptr, false},
    {"Edit Options, the same layout", AfterRun::OptionsSameLayout, false, nullptr, false},
    {"Load IQ File", AfterRun::LoadIqFile, true, nullptr, false},
    {"a light role changed", AfterRun::RoleChanged, false, nullptr, false},
    {"a threshold edited", AfterRun::ThresholdEdited, false, nullptr, false},
    // Only one of the options changed: still frames of another layout.
    {"Edit Options, only the bits", AfterRun::OptionsOtherBits, true, nullptr, false},
    {"Edit Options, only the Bayer pattern", AfterRun::OptionsOtherPattern, true, nullptr, false},
    // The charts were measured through other black levels or shading tables than those in
    // use at Save: the result used to be saved with the success line.
    {"black levels typed at ISO 50", AfterRun::LevelTypedAtIso50, true,
     "->ERROR(AWB): The black levels changed since the calibration: 80/84/88/92, now 200/84/88/92.", true},
    {"a BLC Calibrate", AfterRun::BlcCalibrated, true,
     "->ERROR(AWB): The black levels changed since the calibration: 64.1875/64/64.125/64.375, now 80/84/88/92.", false},
    {"a BLC row's x", AfterRun::BlcRowDeleted, true,
     "->ERROR(AWB): The black levels changed since the calibration: 80/84/88/92, now 64.1875/64/64.125/64.375.", true},
    {"a new LSC result", AfterRun::NewLscResult, true,
     "->ERROR(AWB): The LSC tables changed since the calibration: please find the charts and calibrate again.", false},
};

// Whether the page shows anything of an AWB result: patch points or regions on the
// charts, light names on the display switches, rows in the threshold tables.
QStringList resultShown(CalibrationToolZV62x &w)
{
    auto *ui = w.form();
    QStringList shown;
    for (Chart *chart : {w.uvChart, w.xyChart})
        for (QAbstractSeries *series : chart->series())
            if (series->type() != QAbstractSeries::SeriesTypeScatter
                || static_cast<QScatterSeries *>(series)->count() > 1) // the tracking point stays
                shown << chart->title() + QStringLiteral(": ") + series->name();
    const QList<QCheckBox *> switches = ui->groupBox_10->findChildren<QCheckBox *>(QRegularExpression("^ckbAWBDisplayLight"));
    for (QCheckBox *box : switches)
        if (!box->text().startsWith(QLatin1String("Light")))
            shown << box->objectName() + QStringLiteral(": ") + box->text();
    for (QTableWidget *table : {ui->tableAWBYUV_Dis, ui->tableAWBYUV_Thd})
        if (table->rowCount() > 0)
            shown << table->objectName() + QStringLiteral(" rows");
    return shown;
}

constexpr int kPageWidth = 64;  // raw options of calibrateOverFlatTables
constexpr int kPageHeight = 48;

// The page with the IQ file iq loaded, 64 x 48 raw options, flat IQ tables of that size for
// the lights, their charts found through those and the IQ file's levels, and calibrated:
// the page holds the run's record.
void calibrateOverFlatTables(CalibrationToolZV62x &w, Script &s, const QTemporaryDir &dir, const QString &iq,
                             const QStringList &lights, bool roles = false,
                             const std::function<void()> &beforeCalibrate = {})
{
    auto *ui = w.form();
    s.loadIq(w, iq);
    w.rawOptions = w.dialogRawOptions = RawOptions{kPageWidth, kPageHeight, 10, 0};
    emit w.signalShowCurrentOptions();
    QStringList raws;
    const double gains[4] = {0.6, 1.0, 1.0, 0.7};
    for (const QString &light : lights) {
        raws << dir.filePath(light + "_5.raw");
        QVERIFY(SyntheticRaws::writeRaw(raws.last(),
                                        SyntheticRaws::flatField(kPageWidth, kPageHeight, 0, 64, 800, gains)));
    }
    s.dialogs.fileLists.enqueue(raws);
    ui->btnLoadAWBRawFiles->click();
    if (roles)
        setRoles(w, lights);
    useFlatTables(w, lights, kPageWidth, kPageHeight);
    ui->btnAWBFindChart->click();
    FindChart *finder = w.findChild<FindChart *>();
    QVERIFY2(finder, qPrintable(w.logText()));
    emit finder->signalSendColorInfo(renderedCharts(lights));
    if (beforeCalibrate)
        beforeCalibrate();
    QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
    ui->btnAWBCalibrate->click();
    QVERIFY(ended.wait(120000));
    QVERIFY2(w.awbRecord && w.awbRecord->through, qPrintable(w.logText()));
}

// The IQ file's tables of the raw options' size, as the page holds them.
LscShadingTables iqTables(const CalibrationToolZV62x &w)
{
    LscShadingTables shading;
    shading.width = w.lscTablesWidth;
    shading.height = w.lscTablesHeight;
    std::copy(std::begin(w.lscSectX), std::end(w.lscSectX), shading.sectX);
    std::copy(std::begin(w.lscSectY), std::end(w.lscSectY), shading.sectY);
    shading.tables = w.lscTables;
    return shading;
}

// Per light of a run, what Save is to write under its name.
struct SavedLight
{
    std::array<float, 4> gains, dayLow, dayHigh;
    float thcurveU0 = 0, thcureTh5 = 0;
    QVector<QPointF> uvCorners, xyNormal;
};

// The AWB blocks of an IQ file (one per scene), as the file holds them.
void collectAwbBlocks(const QJsonValue &value, QList<QJsonObject> *blocks)
{
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectAwbBlocks(item, blocks);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("wb_v21") && it.value().isObject())
            blocks->append(it.value().toObject());
        else
            collectAwbBlocks(it.value(), blocks);
    }
}

QStringList awbLightsOf(const QJsonObject &block)
{
    QStringList names;
    for (const QJsonValue &light : block.value("autoPara").toObject().value("lightSources").toArray())
        names << light.toObject().value("name").toString();
    return names;
}

// The file's AWB block whose lights are `names` in that order (empty when none is).
QJsonObject awbBlockWithLights(const QString &path, const QStringList &names)
{
    QList<QJsonObject> blocks;
    collectAwbBlocks(QJsonDocument::fromJson(fileBytes(path)).object(), &blocks);
    for (const QJsonObject &block : blocks)
        if (awbLightsOf(block) == names)
            return block;
    return {};
}

QJsonObject awbLightEntry(const QJsonObject &block, const QString &name)
{
    for (const QJsonValue &light : block.value("autoPara").toObject().value("lightSources").toArray())
        if (light.toObject().value("name").toString() == name)
            return light.toObject();
    return {};
}

} // namespace

class TestAwbCalibPage : public QObject
{
    Q_OBJECT
private slots:
    void calibrateThenSave();
    void failedRunKeptTheEarlierResult_data();
    void failedRunKeptTheEarlierResult();
    void saveAfterAnAction_data();
    void saveAfterAnAction();
    void chartsFoundThroughOtherLevelsCalibrated();
    void blackLevelOfOneChannelChanged();
    void simulationKeptTheLevelsAndTablesOfItsOpening();
    void shadingTablesChangedAlone_data();
    void shadingTablesChangedAlone();
    void thresholdCellNotANumberSaved_data();
    void thresholdCellNotANumberSaved();
    void chartsComeToRest_data();
    void chartsComeToRest();
    void savedLightsTookOtherLightsEntries_data();
    void savedLightsTookOtherLightsEntries();
    void rawLoadAfterDrawingKeptTheFileLights();
    void otherChipsFileGainedAnAwbBlock_data();
    void otherChipsFileGainedAnAwbBlock();
    void estimationLightSavedTwice_data();
    void estimationLightSavedTwice();
    void eighthLightSourceSavedAsNew();
};

void TestAwbCalibPage::calibrateThenSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path())); // the run writes colorChartYUV.bin here
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    AwbV21CalibPara originalBlock{};

    {
        CalibrationToolZV62x w(params());
        Script s;
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        originalBlock = w.awbCalibPara;

        setThreeLights(w);
        QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
        const int before = logLines(w).size();
        w.form()->btnAWBCalibrate->click();
        QVERIFY(ended.wait(120000));
        const QStringList runLog = logLines(w).mid(before);
        QVERIFY2(runLog.contains("->INFO(AWB): init uv/xy wpc ok."), qPrintable(runLog.join('\n')));
        QVERIFY(runLog.contains("->INFO(AWB): process rgb2yuv ok."));
        QVERIFY(bool(w.awbRecord));
        QVERIFY(w.form()->btnSaveAWBResult->isEnabled());
        QCOMPARE(w.form()->tableAWBYUV_Dis->rowCount(), 3);
        QCOMPARE(w.form()->tableAWBYUV_Thd->item(2, 0)->text(), QString("D65"));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(w.uvPatchPoints[i].size(), 24);
            QCOMPARE(w.uvRegionPoints[i].size(), 4);
            QCOMPARE(w.xyRegionBigPoints[i].size(), 4);
            QCOMPARE(w.awbWork->awbStandardGains[1][i], 1.0f);
        }
        QVERIFY(w.uvPatchSeries[0] && w.xyPatchSeries[2]);
        // A (reddish) gets an R gain below 1; the role lights lend their gains to every light.
        const float aGainR = w.awbWork->awbStandardGains[0][0];
        QVERIFY(aGainR > 0 && aGainR < 1);
        QCOMPARE(w.awbWork->awbDayGainLow[2][0], aGainR);
        QCOMPARE(w.awbWork->awbNightGain[3], w.awbWork->awbStandardGains[3][1]);
        QVERIFY(QFile::exists(dir.filePath("colorChartYUV.bin")));

        // A cancelled file dialog: no success line and the file stays as it was.
        const QByteArray original = fileBytes(iq);
        int mark = logLines(w).size();
        w.form()->btnSaveAWBResult->click();
        QVERIFY(!logLines(w).mid(mark).contains("->INFO(AWB): Save calibration parameter success!"));
        QCOMPARE(fileBytes(iq), original);

        // Saved: the success line follows the file's own line.
        s.dialogs.fileNames.enqueue(iq);
        mark = logLines(w).size();
        w.form()->btnSaveAWBResult->click();
        const QStringList saveLog = logLines(w).mid(mark);
        QVERIFY2(saveLog.size() >= 2, qPrintable(saveLog.join('\n')));
        // The light count the block took and the file's lights it took out, once the file
        // holds them, then the success line.
        // The file's first-frame light D50 is among them: it names a kept light now.
        QVERIFY2(saveLog.size() >= 5, qPrintable(saveLog.join('\n')));
        QCOMPARE(saveLog.mid(saveLog.size() - 5, 3),
                 (QStringList{"->INFO: Save parameter to " + iq, "->Info(AWB): Change AWB light number to 3",
                              "->WARNING(AWB): The lights were removed from the light list: CWF, D50, D75, HZ."}));
        QVERIFY2(QRegularExpression("^->WARNING\\(AWB\\): lightSourceForFirstFrame named the removed light D50: "
                                    "it names (A|TL84|D65) now\\.$")
                     .match(saveLog.value(saveLog.size() - 2))
                     .hasMatch(),
                 qPrintable(saveLog.join('\n')));
        QCOMPARE(saveLog.last(), QString("->INFO(AWB): Save calibration parameter success!"));
        QVERIFY(fileBytes(iq) != original);
    }

    // The saved copy holds the page's lights and gains.
    CalibrationToolZV62x back(params());
    Script s;
    s.loadIq(back, iq);
    QVERIFY(back.isIqLoaded());
    QCOMPARE(awbBlockLightNames(back.awbCalibPara), (QStringList{"A", "TL84", "D65"}));
    const AwbLightSource &a = back.awbCalibPara.lightSources[0];
    QVERIFY(a.standardGainValue[0] > 0 && a.standardGainValue[0] < 1);
    QCOMPARE(a.standardGainValue[1], 1.0f);
    QVERIFY(back.awbCalibPara.yuvDetectionEnable);
    // No raw options were set: the resolution list is the original's.
    const auto &was = originalBlock.resolutionList, &now = back.awbCalibPara.resolutionList;
    QVERIFY(was.count > 0);
    QCOMPARE(QByteArray(now.name[0], int(qstrnlen(now.name[0], 20))), QByteArray(was.name[0], int(qstrnlen(was.name[0], 20))));
    QVERIFY(QDir::setCurrent(previous));
}

void TestAwbCalibPage::failedRunKeptTheEarlierResult_data()
{
    QTest::addColumn<QString>("fault"); // what makes the second run fail
    QTest::addColumn<QString>("line");  // the run's last AWB line
    QTest::newRow("a grey patch without red") << "zero channel"
                                              << "->ERROR(AWB): TL84 has a zero channel in its grey patches.";
    QTest::newRow("a light loaded during the run")
        << "lights changed"
        << "->ERROR(AWB): The lights, the raw options or the IQ file changed during the calibration.";
    // The lights and the IQ file stay: the run used to hand its result over anyway.
    QTest::newRow("another raw size during the run")
        << "options changed"
        << "->ERROR(AWB): The lights, the raw options or the IQ file changed during the calibration.";
}

// A run that succeeded, then one that failed: Save refuses rather than write the
// first run's result, and the IQ file keeps its bytes.
void TestAwbCalibPage::failedRunKeptTheEarlierResult()
{
    QFETCH(QString, fault);
    QFETCH(QString, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    {
        CalibrationToolZV62x w(params());
        Script s;
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        setThreeLights(w);
        QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
        w.form()->btnAWBCalibrate->click();
        QVERIFY(ended.wait(120000));
        QVERIFY2(logLines(w).contains("->INFO(AWB): init uv/xy wpc ok."), qPrintable(w.logText()));
        QVERIFY(bool(w.awbRecord));

        if (fault == "zero channel") {
            ColorInfo noRed = renderedChart(0.1, -0.035);
            for (int p = 18; p < 24; ++p)
                noRed.r[p] = 0;
            w.awbColorInfo.insert("TL84", noRed);
        }
        const int before = logLines(w).size();
        w.form()->btnAWBCalibrate->click();
        if (fault == "options changed") {
            s.dialogs.onDialog = [](QDialog *d) {
                auto *options = dynamic_cast<dialogOptions *>(d);
                if (!options)
                    return int(QDialog::Rejected);
                options->form()->editWidth->setText("128");
                options->form()->editHeight->setText("96");
                return int(QDialog::Accepted);
            };
            w.slotEditOptions();
            QCOMPARE(w.rawOptions.width, 128);
        }
        if (fault == "lights changed") {
            // Loaded while the run goes: its result arrives after this, for other lights.
            w.form()->OptionsWidth->setText("64");
            w.form()->OptionsHeight->setText("48");
            w.form()->OptionsBits->setText("10");
            w.form()->OptionsBayer->setText("BGGR");
            s.dialogs.fileLists.enqueue(QStringList{dir.filePath("CWF.raw")});
            w.form()->btnLoadAWBRawFiles->click();
            // The page's lights are the raws' now (its three lights had no raws).
            QCOMPARE(w.awbLightNames, QStringList{"CWF"});
        }
        QVERIFY(ended.wait(120000));
        QCoreApplication::processEvents(); // the run's result, if it gives one
        QStringList awbLines;
        for (const QString &l : logLines(w).mid(before))
            if (l.contains("(AWB)") && !l.contains("Raw Image loaded"))
                awbLines << l;
        QVERIFY2(!awbLines.isEmpty() && awbLines.last() == line, qPrintable(awbLines.join('\n')));
        QVERIFY(!w.awbRecord);

        const QByteArray original = fileBytes(iq);
        s.dialogs.fileNames.enqueue(iq); // the answer a save would get
        const int mark = logLines(w).size();
        w.form()->btnSaveAWBResult->click();
        QCOMPARE(logLines(w).mid(mark), QStringList{"->ERROR(AWB): Please calibrate the AWB parameter at first!"});
        QCOMPARE(s.dialogs.fileNames.size(), 1);
        QCOMPARE(fileBytes(iq), original);
    }
    QVERIFY(QDir::setCurrent(previous));
}

void TestAwbCalibPage::saveAfterAnAction_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("blcFirst");
    for (const AfterRunCase &c : kAfterRun)
        QTest::newRow(c.name) << int(c.action) << c.refused
                              << (c.line ? QString::fromLatin1(c.line)
                                         : QStringLiteral("->ERROR(AWB): Please calibrate the AWB parameter at first!"))
                              << c.blcFirst;
}

// Calibrate, one action, Save. Removing a row of a middle light used to save every
// later light's gains and regions under the next light's name, with the success line.
// An action that changes what the run measured on ends its result: Save refuses with
// the page's line and the IQ file keeps its bytes, and the page shows nothing of the
// result any more (the charts kept the ended run's points and regions, the display
// switches its lights). An action that changes what the charts were measured through
// (black levels, shading tables) makes Save refuse naming it. Any other: every light is
// written with exactly the run's values under the run's names, at the run's raw size.
//
// The charts are found as the page finds them: the raws black-level corrected and
// shading-corrected with the tables of an LSC run, the finder answering.
void TestAwbCalibPage::saveAfterAnAction()
{
    QFETCH(int, action);
    QFETCH(bool, refused);
    QFETCH(QString, line);
    QFETCH(bool, blcFirst);
    const AfterRun act = AfterRun(action);
    const bool ended = refused && line == QLatin1String("->ERROR(AWB): Please calibrate the AWB parameter at first!");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    const QStringList lights{"A", "TL84", "D50", "D65"};
    QMap<QString, SavedLight> expected;
    {
        CalibrationToolZV62x w(params());
        auto *ui = w.form();
        Script s;
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        w.rawOptions = w.dialogRawOptions = RawOptions{64, 48, 10, 0};
        emit w.signalShowCurrentOptions();
        QVERIFY(w.isRawOptionsSet());
        QStringList raws;
        const double gains[4] = {0.6, 1.0, 1.0, 0.7};
        for (const QString &light : lights) {
            raws << dir.filePath(light + ".raw");
            QVERIFY(SyntheticRaws::writeRaw(raws.last(), SyntheticRaws::flatField(64, 48, 0, 64, 800, gains)));
        }
        // Darks of one ISO for the BLC page, of other levels than the IQ file's (64).
        const QString darks = dir.filePath("darks");
        QVERIFY(QDir().mkpath(darks + "/50"));
        QVERIFY(SyntheticRaws::writeRaw(darks + "/50/dark.raw", SyntheticRaws::darkFrame(64, 48, 0, kDarkSamples, 0, 1)));
        const auto blcCalibrate = [&] {
            s.dialogs.fileNames.enqueue(darks);
            w.blc_load_raw_files_on_clicked();
            w.blc_calibrate_on_clicked();
        };
        const auto lscCalibrate = [&] {
            w.lsc_calibrate_on_clicked();
            return QTest::qWaitFor([&w] { return !w.workers().isRunning(CalibrationToolZV62x::LscCalibWorker); },
                                   120000);
        };
        if (blcFirst) {
            blcCalibrate();
            QCOMPARE(w.blackLevelsInUse().levels[3], 92 * 16);
        }
        s.dialogs.fileLists.enqueue(raws);
        w.lsc_load_raw_files_on_clicked();
        QVERIFY(lscCalibrate());
        QVERIFY2(w.lscRecord, qPrintable(w.logText()));

        s.dialogs.fileLists.enqueue(raws);
        ui->btnLoadAWBRawFiles->click();
        QCOMPARE(w.awbLightNames, lights);
        const int findMark = logLines(w).size();
        ui->btnAWBFindChart->click();
        QCOMPARE(logLines(w).mid(findMark), QStringList{"->INFO(AWB): Start find color chart."});
        FindChart *finder = w.findChild<FindChart *>();
        QVERIFY(finder);
        emit finder->signalSendColorInfo(renderedCharts(lights));
        QCOMPARE(w.awbColorInfo.keys(), (QStringList{"A", "D50", "D65", "TL84"}));
        delete finder;
        setRoles(w, lights);

        QSignalSpy workerEnded(&w.workers(), &WorkerThreads::finished);
        ui->btnAWBCalibrate->click();
        QVERIFY(workerEnded.wait(120000));
        QTRY_VERIFY2(bool(w.awbRecord), qPrintable(w.logText()));
        for (int i = 0; i < lights.size(); ++i) {
            SavedLight l;
            for (int c = 0; c < 4; ++c) {
                l.gains[c] = w.awbWork->awbStandardGains[c][i];
                l.dayLow[c] = w.awbWork->awbDayGainLow[i][c];
                l.dayHigh[c] = w.awbWork->awbDayGainHigh[i][c];
            }
            l.thcurveU0 = ui->tableAWBYUV_Dis->item(i, 1)->text().toFloat();
            l.thcureTh5 = ui->tableAWBYUV_Thd->item(i, 6)->text().toFloat();
            l.uvCorners = w.uvRegionPoints[i];
            l.xyNormal = w.xyRegionNormalPoints[i];
            QCOMPARE(ui->tableAWBYUV_Dis->item(i, 0)->text(), lights[i]);
            expected.insert(lights[i], l);
        }
        // The lights differ: a gain saved under another light's name shows.
        QVERIFY(expected["D50"].gains != expected["D65"].gains);

        const auto onDialog = s.dialogs.onDialog;
        const auto editOptions = [&](int width, int bitsIndex = -1, int patternIndex = -1) {
            s.dialogs.onDialog = [width, bitsIndex, patternIndex](QDialog *d) {
                auto *options = dynamic_cast<dialogOptions *>(d);
                if (!options)
                    return int(QDialog::Rejected);
                options->form()->editWidth->setText(QString::number(width));
                if (bitsIndex >= 0)
                    options->form()->comboBits->setCurrentIndex(bitsIndex);
                if (patternIndex >= 0)
                    options->form()->comboBayer->setCurrentIndex(patternIndex);
                return int(QDialog::Accepted);
            };
            w.slotEditOptions();
            s.dialogs.onDialog = onDialog;
        };
        switch (act) {
        case AfterRun::Nothing:
            break;
        case AfterRun::DeleteMiddleRow: {
            auto *x = qobject_cast<QPushButton *>(ui->tableAWBData->cellWidget(2, 0));
            QVERIFY(x);
            x->click();
            QCOMPARE(w.awbLightNames, (QStringList{"A", "TL84", "D65"}));
            break;
        }
        case AfterRun::LoadOtherRaws:
            s.dialogs.fileLists.enqueue(QStringList{dir.filePath("CWF.raw")});
            ui->btnLoadAWBRawFiles->click();
            QCOMPARE(w.awbLightNames.size(), 5);
            break;
        case AfterRun::OptionsOtherSize:
            editOptions(128);
            QCOMPARE(w.rawOptions.width, 128);
            break;
        case AfterRun::OptionsSameLayout:
            editOptions(64);
            QCOMPARE(w.rawOptions.width, 64);
            break;
        case AfterRun::LoadIqFile:
            s.loadIq(w, iq);
            QVERIFY(w.isIqLoaded());
            break;
        case AfterRun::RoleChanged:
            ui->comboAWBTempDefaultLight->setCurrentText("D50");
            ui->comboAWBSpatialLight1->setCurrentText("D50");
            break;
        case AfterRun::ThresholdEdited:
            ui->tableAWBYUV_Dis->item(1, 1)->setText("42.5");
            expected["TL84"].thcurveU0 = 42.5f;
            break;
        case AfterRun::OptionsOtherBits: {
            const int bits = w.rawOptions.bitDepth;
            editOptions(64, 2);
            QCOMPARE(w.rawOptions.width, 64);
            QVERIFY(w.rawOptions.bitDepth != bits);
            QCOMPARE(w.rawOptions.bayerPattern, 0);
            break;
        }
        case AfterRun::OptionsOtherPattern:
            editOptions(64, -1, 2);
            QCOMPARE(w.rawOptions.width, 64);
            QCOMPARE(w.rawOptions.bitDepth, 10);
            QCOMPARE(w.rawOptions.bayerPattern, 2);
            break;
        case AfterRun::LevelTypedAtIso50:
            QCOMPARE(ui->comboBLCISO->currentIndex(), 0);
            ui->editAverageR->selectAll();
            QTest::keyClicks(ui->editAverageR, "200");
            QCOMPARE(ui->editAverageR->text(), QString("200"));
            break;
        case AfterRun::BlcCalibrated:
            blcCalibrate();
            break;
        case AfterRun::BlcRowDeleted: {
            auto *x = qobject_cast<QPushButton *>(ui->tableBLCData->cellWidget(0, 0));
            QVERIFY(x);
            x->click();
            break;
        }
        case AfterRun::NewLscResult:
            QVERIFY(lscCalibrate());
            QVERIFY(w.lscRecord);
            break;
        }
        // An ended result leaves nothing of it on the page; one that stays is still shown.
        const QStringList shown = resultShown(w);
        if (ended)
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
        else
            QVERIFY(shown.size() > 4);

        const QByteArray before = fileBytes(iq);
        s.dialogs.fileNames.enqueue(iq); // the answer a save would get
        const int mark = logLines(w).size();
        ui->btnSaveAWBResult->click();
        const QStringList saveLog = logLines(w).mid(mark);
        if (refused) {
            QCOMPARE(saveLog, QStringList{line});
            QCOMPARE(s.dialogs.fileNames.size(), 1); // no file was asked for
            QCOMPARE(fileBytes(iq), before);
        } else {
            QVERIFY2(!saveLog.isEmpty() && saveLog.last() == "->INFO(AWB): Save calibration parameter success!",
                     qPrintable(saveLog.join('\n')));
            // The block saved: its resolution entry is the run's raw size.
            const AwbResolutionList &list = w.awbCalibPara.resolutionList;
            QCOMPARE(QByteArray(list.name[0], int(qstrnlen(list.name[0], 20))), QByteArray("64x48"));
            QCOMPARE((QVector<int>{list.window[0][0], list.window[0][1], list.window[0][2], list.window[0][3]}),
                     (QVector<int>{0, 0, 64, 48}));
        }
    }

    if (!refused) {
        // Every light of the saved block: the run's values under the run's names.
        CalibrationToolZV62x back(params());
        Script s;
        s.loadIq(back, iq);
        QVERIFY(back.isIqLoaded());
        const AwbV21CalibPara &block = back.awbCalibPara;
        QCOMPARE(awbBlockLightNames(block), lights);
        for (int i = 0; i < lights.size(); ++i) {
            const AwbLightSource &light = block.lightSources[i];
            const SavedLight &l = expected[lights[i]];
            for (int c = 0; c < 4; ++c) {
                QCOMPARE(light.standardGainValue[c], l.gains[c]);
                QCOMPARE(light.defaultDayGainLow[c], l.dayLow[c]);
                QCOMPARE(light.defaultDayGainHigh[c], l.dayHigh[c]);
            }
            QCOMPARE(light.rtYuvRegion.thcurve_u[0], l.thcurveU0);
            QCOMPARE(light.rtYuvRegion.thcure_th[5], l.thcureTh5);
            const int order[4] = {0, 1, 3, 2};
            for (int k = 0; k < 4; ++k) {
                QCOMPARE(light.uvRegion.u[k], float(l.uvCorners[order[k]].x()));
                QCOMPARE(light.uvRegion.v[k], float(l.uvCorners[order[k]].y()));
            }
            QCOMPARE(light.xyRegion.normal[0], float(l.xyNormal[0].x()));
            QCOMPARE(light.xyRegion.normal[1], float(l.xyNormal[1].x()));
        }
    }
}

// A finder's answer keeps the black levels its images were corrected with: charts found
// before the levels changed are not calibrated (they used to be, and the result saved),
// a finder opened afterwards gives charts that are, and a late answer of the earlier
// finder brings its own levels back with it.
void TestAwbCalibPage::chartsFoundThroughOtherLevelsCalibrated()
{
    constexpr int kW = 64, kH = 48;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    Script s;
    s.loadIq(w, repo("config/iq/zs2210_isp21.json"));
    w.rawOptions = w.dialogRawOptions = RawOptions{kW, kH, 10, 0};
    emit w.signalShowCurrentOptions();
    const QStringList lights{"A", "TL84", "D65"};
    QStringList raws;
    const double gains[4] = {0.6, 1.0, 1.0, 0.7};
    for (const QString &light : lights) {
        raws << dir.filePath(light + "_5.raw");
        QVERIFY(SyntheticRaws::writeRaw(raws.last(), SyntheticRaws::flatField(kW, kH, 0, 64, 800, gains)));
    }
    s.dialogs.fileLists.enqueue(raws);
    ui->btnLoadAWBRawFiles->click();
    QCOMPARE(w.awbLightNames, lights);
    useFlatTables(w, lights, kW, kH);
    const QMap<QString, ColorInfo> charts = renderedCharts(lights);
    const auto findChart = [&] {
        const QList<FindChart *> before = w.findChildren<FindChart *>();
        ui->btnAWBFindChart->click();
        for (FindChart *finder : w.findChildren<FindChart *>())
            if (!before.contains(finder))
                return finder;
        return static_cast<FindChart *>(nullptr);
    };
    const auto calibrate = [&] {
        const int mark = logLines(w).size();
        ui->btnAWBCalibrate->click();
        return logLines(w).mid(mark);
    };

    FindChart *atIqLevels = findChart();
    QVERIFY2(atIqLevels, qPrintable(w.logText()));
    QCOMPARE(w.blackLevelsInUse().text(), QString("64.1875/64/64.125/64.375"));
    // Levels typed at ISO 50 are the ones every page uses from now on.
    for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB})
        QTest::keyClicks(edit, "80");
    QCOMPARE(w.blackLevelsInUse().levels[3], 80 * 16);
    emit atIqLevels->signalSendColorInfo(charts);
    const QString refusal = "->ERROR(AWB): The black levels changed since the charts of A, TL84, D65 were found: "
                            "64.1875/64/64.125/64.375, now 80/80/80/80: please find the charts again.";
    QCOMPARE(calibrate(), QStringList{refusal});
    QVERIFY(!w.workers().isRunning(CalibrationToolZV62x::AwbCalibWorker));
    QVERIFY(!w.awbRecord);

    FindChart *atTypedLevels = findChart();
    QVERIFY(atTypedLevels);
    emit atTypedLevels->signalSendColorInfo(charts);
    QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
    calibrate();
    QVERIFY(ended.wait(120000));
    QVERIFY2(w.awbRecord && w.awbRecord->through, qPrintable(w.logText()));
    QCOMPARE(w.awbRecord->through->blackLevels.text(), QString("80/80/80/80"));
    QVERIFY(w.awbRecord->through->usesShading);

    emit atIqLevels->signalSendColorInfo(charts);
    QCOMPARE(calibrate(), QStringList{refusal});
}

namespace {

// What changes the LSC tables in use, or seems to, alone.
enum class TablesChange {
    LscKept,                    // an LSC run keeps its result; none was held
    LscDroppedKeptNone,         // a new LSC Calibrate drops the held result; its run keeps none
    LscRecordEnded,             // an LSC row's remove button ends the held result
    IqLoadedBeforeCalibrate,    // Load IQ File between Find Chart and Calibrate
    LscLoadWithoutResult,       // LSC raws loaded; no LSC result held
    LscRowRemovedWithoutResult, // an LSC row's remove button; no LSC result held
};

} // namespace

void TestAwbCalibPage::shadingTablesChangedAlone_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("lscResultFirst"); // the charts are found through an LSC result's tables
    QTest::addColumn<QString>("refusal");     // Calibrate's or Save's line; empty: Save writes
    const QString atSave = "->ERROR(AWB): The LSC tables changed since the calibration: please find the charts and "
                           "calibrate again.";
    QTest::newRow("an LSC result kept, none held") << int(TablesChange::LscKept) << false << atSave;
    QTest::newRow("a new LSC Calibrate drops the held result, keeps none")
        << int(TablesChange::LscDroppedKeptNone) << true << atSave;
    QTest::newRow("an LSC row's x ends the result") << int(TablesChange::LscRecordEnded) << true << atSave;
    QTest::newRow("Load IQ File between Find Chart and Calibrate")
        << int(TablesChange::IqLoadedBeforeCalibrate) << false
        << QString("->ERROR(AWB): The LSC tables changed since the charts of A, TL84, D50, D65 were found: please "
                   "find the charts again.");
    QTest::newRow("LSC raws loaded without an LSC result") << int(TablesChange::LscLoadWithoutResult) << false
                                                           << QString();
    QTest::newRow("an LSC row's x without an LSC result") << int(TablesChange::LscRowRemovedWithoutResult) << false
                                                          << QString();
}

// Charts found through the LSC tables in use, Calibrate, one change, Save. Each change of
// the tables in use refuses by itself (each used to come with a second change that hid a
// missing one); a load or remove of LSC raws without an LSC result changes no table, and
// used to make Save refuse all the same.
void TestAwbCalibPage::shadingTablesChangedAlone()
{
    QFETCH(int, change);
    QFETCH(bool, lscResultFirst);
    QFETCH(QString, refusal);
    const TablesChange act = TablesChange(change);
    constexpr int kW = 64, kH = 48;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    const QStringList lights{"A", "TL84", "D50", "D65"};
    const double gains[4] = {0.6, 1.0, 1.0, 0.7};
    QStringList charts, flatFields;
    QVERIFY(QDir().mkpath(dir.filePath("lsc")));
    for (const QString &light : lights) {
        charts << dir.filePath(light + ".raw");
        flatFields << dir.filePath("lsc/" + light + ".raw");
        for (const QString &raw : {charts.last(), flatFields.last()})
            QVERIFY(SyntheticRaws::writeRaw(raw, SyntheticRaws::flatField(kW, kH, 0, 64, 800, gains)));
    }

    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    Script s;
    s.loadIq(w, iq);
    QVERIFY(w.isIqLoaded());
    w.rawOptions = w.dialogRawOptions = RawOptions{kW, kH, 10, 0};
    emit w.signalShowCurrentOptions();
    // The IQ file's tables of the raw size.
    LscChannelTables flat;
    for (auto &m : flat.tables)
        m = cv::Mat(17, 17, CV_16UC1, cv::Scalar(1024));
    for (const QString &light : lights)
        w.lscTables.insert(light, flat);
    w.lscTablesWidth = kW;
    w.lscTablesHeight = kH;
    lscSectorSizes(kW, kH, w.lscSectX, w.lscSectY);
    const auto lscCalibrate = [&] {
        w.lsc_calibrate_on_clicked();
        return QTest::qWaitFor([&w] { return !w.workers().isRunning(CalibrationToolZV62x::LscCalibWorker); },
                               120000);
    };
    // The flat fields on the LSC page, before the charts (a load without a result).
    s.dialogs.fileLists.enqueue(flatFields);
    w.lsc_load_raw_files_on_clicked();
    QCOMPARE(ui->tableLSCData->rowCount(), lights.size());
    if (lscResultFirst) {
        QVERIFY(lscCalibrate());
        QVERIFY2(w.lscRecord, qPrintable(w.logText()));
    }
    s.dialogs.fileLists.enqueue(charts);
    ui->btnLoadAWBRawFiles->click();
    QCOMPARE(w.awbLightNames, lights);
    ui->btnAWBFindChart->click();
    FindChart *finder = w.findChild<FindChart *>();
    QVERIFY(finder);
    emit finder->signalSendColorInfo(renderedCharts(lights));
    delete finder;
    QVERIFY(w.awbChartThrough.value("D65").usesShading);
    setRoles(w, lights);

    if (act == TablesChange::IqLoadedBeforeCalibrate) {
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        const int mark = logLines(w).size();
        ui->btnAWBCalibrate->click();
        QCOMPARE(logLines(w).mid(mark), QStringList{refusal});
        QVERIFY(!w.workers().isRunning(CalibrationToolZV62x::AwbCalibWorker));
        QVERIFY(!w.awbRecord);
        return;
    }
    QSignalSpy workerEnded(&w.workers(), &WorkerThreads::finished);
    ui->btnAWBCalibrate->click();
    QVERIFY(workerEnded.wait(120000));
    QTRY_VERIFY2(bool(w.awbRecord), qPrintable(w.logText()));

    switch (act) {
    case TablesChange::LscKept:
        QVERIFY(lscCalibrate());
        QVERIFY(w.lscRecord);
        break;
    case TablesChange::LscDroppedKeptNone:
        for (const QString &raw : qAsConst(flatFields))
            QVERIFY(QFile::remove(raw)); // the run reads nothing: it keeps no tables
        QVERIFY(lscCalibrate());
        QVERIFY(!w.lscRecord);
        break;
    case TablesChange::LscRecordEnded:
    case TablesChange::LscRowRemovedWithoutResult: {
        auto *x = qobject_cast<QPushButton *>(ui->tableLSCData->cellWidget(0, 0));
        QVERIFY(x);
        x->click();
        QCOMPARE(ui->tableLSCData->rowCount(), lights.size() - 1);
        QVERIFY(!w.lscRecord);
        break;
    }
    case TablesChange::LscLoadWithoutResult:
        s.dialogs.fileLists.enqueue(QStringList{charts.first()});
        w.lsc_load_raw_files_on_clicked();
        QCOMPARE(ui->tableLSCData->rowCount(), lights.size() + 1);
        break;
    case TablesChange::IqLoadedBeforeCalibrate:
        break;
    }
    const QByteArray before = fileBytes(iq);
    s.dialogs.fileNames.enqueue(iq);
    const int mark = logLines(w).size();
    ui->btnSaveAWBResult->click();
    const QStringList saveLog = logLines(w).mid(mark);
    if (!refusal.isEmpty()) {
        QCOMPARE(saveLog, QStringList{refusal});
        QCOMPARE(fileBytes(iq), before);
        return;
    }
    QVERIFY2(!saveLog.isEmpty() && saveLog.last() == "->INFO(AWB): Save calibration parameter success!",
             qPrintable(saveLog.join('\n')));
    QVERIFY(fileBytes(iq) != before);
}

// Charts found and calibrated through the IQ file's levels, then B alone changed on the
// BLC page (the three others typed as shown): Save and a Calibrate of those charts refuse,
// naming both (a comparison of R alone lets them through).
void TestAwbCalibPage::blackLevelOfOneChannelChanged()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    Script s;
    calibrateOverFlatTables(w, s, dir, iq, {"A", "TL84", "D65"});
    if (QTest::currentTestFailed())
        return;
    const QString iqLevels = "64.1875/64/64.125/64.375";
    QCOMPARE(w.awbRecord->through->blackLevels.text(), iqLevels);

    for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb})
        QTest::keyClicks(edit, edit->placeholderText());
    QCOMPARE(w.blackLevelsInUse().text(), iqLevels);
    QTest::keyClicks(ui->editAverageB, "200");
    QCOMPARE(w.blackLevelsInUse().text(), QString("64.1875/64/64.125/200"));

    const QByteArray before = fileBytes(iq);
    s.dialogs.fileNames.enqueue(iq);
    int mark = logLines(w).size();
    ui->btnSaveAWBResult->click();
    QCOMPARE(logLines(w).mid(mark), QStringList{"->ERROR(AWB): The black levels changed since the calibration: " + iqLevels
                                                + ", now 64.1875/64/64.125/200."});
    QCOMPARE(fileBytes(iq), before);
    mark = logLines(w).size();
    ui->btnAWBCalibrate->click();
    QCOMPARE(logLines(w).mid(mark),
             QStringList{"->ERROR(AWB): The black levels changed since the charts of A, TL84, D65 were found: " + iqLevels
                         + ", now 64.1875/64/64.125/200: please find the charts again."});
    QVERIFY(!w.workers().isRunning(CalibrationToolZV62x::AwbCalibWorker));
}

// The simulation window opened over a calibrated page runs after a BLC change with the
// new levels, and after an LSC run with its tables: each run computes what a window given
// exactly those computes from the same capture (its runs used the levels and tables of
// when it opened).
void TestAwbCalibPage::simulationKeptTheLevelsAndTablesOfItsOpening()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the runs write colorChartYUV.bin and ./tmp here
    QVERIFY(here.entered());
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    Script s;
    calibrateOverFlatTables(w, s, dir, iq, {"A", "TL84", "D65"});
    if (QTest::currentTestFailed())
        return;
    ui->btnAWBRunSimulation->click();
    QPointer<AwbSimulation> sim = w.awbSimulation;
    QVERIFY(sim);
    const auto closeSim = qScopeGuard([&sim] { delete sim.data(); }); // a window without a parent

    // A capture of D65 with the sensor's noise on it.
    const QString raw = dir.filePath("D65_sim.raw");
    {
        const double gains[4] = {0.6, 1.0, 1.0, 0.7};
        cv::Mat capture;
        SyntheticRaws::flatField(kPageWidth, kPageHeight, 0, 64, 700, gains).convertTo(capture, CV_32F);
        cv::Mat noise(capture.size(), CV_32F);
        cv::RNG(7).fill(noise, cv::RNG::NORMAL, 0.0, 6.0);
        capture += noise;
        capture.convertTo(capture, CV_16U);
        QVERIFY(SyntheticRaws::writeRaw(raw, capture));
    }
    // The block statistics of the capture in a window whose every run gets correction.
    const auto computed = [&](const AwbSimCorrection &correction) {
        AwbSimulation reference;
        reference.setAwbCalibPara(sim->calibPara());
        reference.setRawOptions(kPageWidth, kPageHeight, 10, 0);
        reference.setCorrectionSource([correction](AwbSimCorrection *now) {
            *now = correction;
            return true;
        });
        s.dialogs.fileNames.enqueue(raw);
        reference.form()->LOAD_IMAGE->click();
        return reference.model().blockYuv;
    };
    const auto run = [&sim] {
        sim->form()->RUN_SIMULATOR->click();
        return sim->model().blockYuv;
    };

    AwbSimCorrection inUse;
    inUse.blackLevels = w.blackLevelsInUse();
    inUse.shading = iqTables(w);
    s.dialogs.fileNames.enqueue(raw);
    sim->form()->LOAD_IMAGE->click();
    const std::vector<uint16_t> atOpening = sim->model().blockYuv;
    QVERIFY2(!atOpening.empty(), qPrintable(w.logText()));
    QVERIFY(atOpening == computed(inUse));

    for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB})
        QTest::keyClicks(edit, "200");
    QCOMPARE(w.blackLevelsInUse().text(), QString("200/200/200/200"));
    inUse.blackLevels = w.blackLevelsInUse();
    const std::vector<uint16_t> afterBlc = run();
    QVERIFY(afterBlc != atOpening);
    QVERIFY(afterBlc == computed(inUse));

    // An LSC run over a flat field of D65 (its vignetting gives tables far from flat).
    const QString flatField = dir.filePath("D65_flat.raw");
    const double flatGains[4] = {0.6, 1.0, 1.0, 0.7};
    QVERIFY(SyntheticRaws::writeRaw(flatField,
                                    SyntheticRaws::flatField(kPageWidth, kPageHeight, 0, 64, 800, flatGains)));
    s.dialogs.fileLists.enqueue({flatField});
    w.lsc_load_raw_files_on_clicked();
    w.lsc_calibrate_on_clicked();
    QVERIFY(QTest::qWaitFor([&w] { return !w.workers().isRunning(CalibrationToolZV62x::LscCalibWorker); }, 120000));
    QVERIFY2(w.lscRecord, qPrintable(w.logText()));
    inUse.shading = w.lscRecord->shading;
    const std::vector<uint16_t> afterLsc = run();
    QVERIFY(afterLsc != afterBlc);
    QVERIFY(afterLsc == computed(inUse));
}

void TestAwbCalibPage::thresholdCellNotANumberSaved_data()
{
    QTest::addColumn<int>("table"); // 0 the U table, 1 the Th table
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    const QString line = QStringLiteral("->ERROR(AWB): The %1 table holds \"%2\" in row %3 (%4), column %5: "
                                        "a number from 0 to 255 is needed.");
    QTest::newRow("nan") << 0 << 1 << 1 << "nan" << line.arg("U", "nan", "2", "TL84", "U0");
    QTest::newRow("inf") << 1 << 2 << 6 << "inf" << line.arg("Th", "inf", "3", "D65", "Th5");
    QTest::newRow("abc") << 1 << 0 << 3 << "abc" << line.arg("Th", "abc", "1", "A", "Th2");
    QTest::newRow("-1e30") << 0 << 2 << 4 << "-1e30" << line.arg("U", "-1e30", "3", "D65", "U3");
    QTest::newRow("1e39") << 0 << 0 << 6 << "1e39" << line.arg("U", "1e39", "1", "A", "U5");
}

// A threshold cell holding anything but a number the block's fields hold refuses Save
// with one line naming the cell, and the IQ file keeps its bytes. (Such cells used to be
// saved as 0, or -1e30 as it was, with the success line.)
void TestAwbCalibPage::thresholdCellNotANumberSaved()
{
    QFETCH(int, table);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    Script s;
    s.loadIq(w, iq);
    QVERIFY(w.isIqLoaded());
    setThreeLights(w);
    QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
    ui->btnAWBCalibrate->click();
    QVERIFY(ended.wait(120000));
    QVERIFY2(w.awbRecord, qPrintable(w.logText()));

    QTableWidget *cells = table == 0 ? ui->tableAWBYUV_Dis : ui->tableAWBYUV_Thd;
    // The editor does not take such text from the keyboard; Save checks whatever is there.
    QVERIFY(cells->itemDelegate());
    QWidget *made = cells->itemDelegate()->createEditor(cells->viewport(), QStyleOptionViewItem(),
                                                         cells->model()->index(row, column));
    auto *lineEditor = qobject_cast<QLineEdit *>(made);
    QVERIFY(lineEditor);
    QTest::keyClicks(lineEditor, text);
    QVERIFY2(lineEditor->text() != text || !lineEditor->hasAcceptableInput(), qPrintable(lineEditor->text()));
    delete made;
    cells->item(row, column)->setText(text);

    const QByteArray before = fileBytes(iq);
    s.dialogs.fileNames.enqueue(iq); // the answer a save would get
    const int mark = logLines(w).size();
    ui->btnSaveAWBResult->click();
    QCOMPARE(logLines(w).mid(mark), QStringList{line});
    QCOMPARE(s.dialogs.fileNames.size(), 1); // no file was asked for
    QCOMPARE(fileBytes(iq), before);

    // The cell put right: saved.
    cells->item(row, column)->setText("12.5");
    ui->btnSaveAWBResult->click();
    QCOMPARE(logLines(w).last(), QString("->INFO(AWB): Save calibration parameter success!"));
    const AwbRtYuvRegion &saved = w.awbCalibPara.lightSources[row].rtYuvRegion;
    QCOMPARE(table == 0 ? saved.thcurve_u[column - 1] : saved.thcure_th[column - 1], 12.5f);
}

void TestAwbCalibPage::chartsComeToRest_data()
{
    QTest::addColumn<QStringList>("lights");
    QTest::newRow("five lights") << QStringList{"A", "CWF", "D50", "D65", "TL84"};
    QTest::newRow("seven lights") << QStringList{"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"};
}

// At the window's default size the charts of a five-light run switched between two
// layouts for ever (each fitting of their texts moved the plot area and asked for the
// next), and a four-light run showed an elided legend. After a run the charts come to
// rest and stay there; the same size gives the same texts; the legend lists the leading
// lights whole, and nothing is drawn outside a chart. The patch labels stayed at their
// pixels when the window was resized after a run: they follow their points.
void TestAwbCalibPage::chartsComeToRest()
{
    QFETCH(QStringList, lights);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path())); // the run writes colorChartYUV.bin here
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    {
        CalibrationToolZV62x w(params());
        auto *ui = w.form();
        Script s;
        s.loadIq(w, iq);
        QVERIFY(w.isIqLoaded());
        w.resize(1325, 732);
        ui->tab->setCurrentWidget(ui->tabAWB);
        ui->tabWidget_3->setCurrentWidget(ui->tab_2);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setLights(w, lights);

        // The run's result rebuilds both charts and draws them: watch the new ones from there.
        chartchecks::RestWatch uv, xy;
        connect(&w, &CalibrationToolZV62x::signalInitAwbValue, &uv, [&] {
            uv.watch(w.uvChart, w.uvChartView->viewport());
            xy.watch(w.xyChart, w.xyChartView->viewport());
        });
        QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
        ui->btnAWBCalibrate->click();
        QVERIFY(ended.wait(120000));
        QVERIFY2(bool(w.awbRecord), qPrintable(w.logText()));
        QTRY_VERIFY_WITH_TIMEOUT(!w.uvLabelTimer->isActive() && !w.xyLabelTimer->isActive(), 30000);
        const bool settled = chartchecks::drainToRest({&uv, &xy});
        QVERIFY2(!uv.pinned && !xy.pinned && settled,
                 qPrintable(QStringLiteral("the charts changed their plot areas %1 (UV) and %2 (XY) times")
                                .arg(uv.changes)
                                .arg(xy.changes)));

        // At rest: a further drain of the events changes and paints nothing.
        const int uvChanges = uv.changes, xyChanges = xy.changes, paints = uv.paints + xy.paints;
        QVERIFY(chartchecks::drainToRest({&uv, &xy}));
        QCOMPARE(uv.changes, uvChanges);
        QCOMPARE(xy.changes, xyChanges);
        QCOMPARE(uv.paints + xy.paints, paints);

        const QString uvState = chartState(w.uvChart), xyState = chartState(w.xyChart);
        for (Chart *chart : {w.uvChart, w.xyChart}) {
            const QStringList problems = chartchecks::textProblems(chart, lights);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; ")) + QLatin1Char('\n')
                                                    + chartState(chart)));
        }

        // Another size and back: the charts come to rest as they were, and at each size the
        // patch labels sit at their points inside the plot areas.
        const auto labelsAtTheirPoints = [&w] {
            const QStringList problems =
                awblabelchecks::labelProblems(w, true) + awblabelchecks::labelProblems(w, false);
            return problems.join(QLatin1Char('\n'));
        };
        QCOMPARE(labelsAtTheirPoints(), QString());
        QVERIFY(chartchecks::comeToRest({&uv, &xy}, [&] { w.resize(1600, 900); }));
        QCOMPARE(labelsAtTheirPoints(), QString());
        QVERIFY(chartchecks::comeToRest({&uv, &xy}, [&] { w.resize(1325, 732); }));
        QCOMPARE(labelsAtTheirPoints(), QString());
        QVERIFY(!uv.pinned && !xy.pinned);
        QCOMPARE(chartState(w.uvChart), uvState);
        QCOMPARE(chartState(w.xyChart), xyState);
    }
    QVERIFY(QDir::setCurrent(previous));
}

void TestAwbCalibPage::savedLightsTookOtherLightsEntries_data()
{
    QTest::addColumn<QStringList>("lights");
    QTest::newRow("A, CWF, D65, TL84") << QStringList{"A", "CWF", "D65", "TL84"};
    QTest::newRow("TL84, D65, A") << QStringList{"TL84", "D65", "A"};
    QTest::newRow("D50, D65, A") << QStringList{"D50", "D65", "A"};
    QTest::newRow("HZ, D65 and a light the file lacks") << QStringList{"HZ", "D65", "U30"};
}

// A Save gave page light i the door type (and every value the run does not measure) of
// the file's light i, and left lightSourceForFirstFrame naming a light it took out. Each
// saved light is the file's entry of its own name with the run's values of that light.
void TestAwbCalibPage::savedLightsTookOtherLightsEntries()
{
    QFETCH(QStringList, lights);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path())); // the run writes colorChartYUV.bin here
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    const QStringList fileLights{"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"};
    const QJsonObject original = awbBlockWithLights(iq, fileLights);
    QVERIFY(!original.isEmpty());
    QCOMPARE(original.value("autoExtPara").toObject().value("lightSourceForFirstFrame").toString(), QString("D50"));

    CalibrationToolZV62x w(params());
    Script s;
    calibrateOverFlatTables(w, s, dir, iq, lights, true);
    if (QTest::currentTestFailed())
        return;
    const std::shared_ptr<const AwbRunRecord> record = w.awbRecord.shared();
    QCOMPARE(record->lightNames, lights);
    s.dialogs.fileNames.enqueue(iq);
    const int mark = logLines(w).size();
    w.form()->btnSaveAWBResult->click();
    const QStringList saveLog = logLines(w).mid(mark);
    QVERIFY2(saveLog.contains("->INFO(AWB): Save calibration parameter success!"), qPrintable(saveLog.join('\n')));

    const QJsonObject saved = awbBlockWithLights(iq, lights);
    QVERIFY2(!saved.isEmpty(), qPrintable(saveLog.join('\n')));
    // The run measures these; every other member of a light's entry is the file's own.
    const QStringList measured{"name", "standardGainValue", "uvRegion", "xyRegion", "rtYuvRegion",
                               "defaultDayGainLow", "defaultDayGainHigh"};
    for (int j = 0; j < lights.size(); ++j) {
        const QString &light = lights[j];
        const QJsonObject now = awbLightEntry(saved, light);
        const QJsonObject was = awbLightEntry(original, light);
        if (was.isEmpty()) {
            QCOMPARE(now.value("doorType").toString(), QString("CALIB_AWB_DOOR_TYPE_AMBIGUITY"));
            QVERIFY(saveLog.contains("->WARNING(AWB): The IQ file holds no light source " + light
                                     + ": it is saved with the door type CALIB_AWB_DOOR_TYPE_AMBIGUITY."));
        } else {
            for (auto it = was.begin(); it != was.end(); ++it)
                if (!measured.contains(it.key()))
                    QVERIFY2(now.value(it.key()) == it.value(), qPrintable(light + ": " + it.key()));
            QVERIFY(now.keys() == was.keys());
        }
        // The run's gains of that light, not of the light at its place.
        const QJsonArray gains = now.value("standardGainValue").toArray();
        QCOMPARE(gains.size(), 4);
        for (int c = 0; c < 4; ++c)
            QVERIFY2(qAbs(gains[c].toDouble() - double(record->standardGains[j][c])) < 1e-5,
                     qPrintable(light + QStringLiteral(" gain %1").arg(c)));
    }
    // The door types the set used to lose.
    if (lights.contains("D65"))
        QCOMPARE(awbLightEntry(saved, "D65").value("doorType").toString(), QString("CALIB_AWB_DOOR_TYPE_OUTDOOR"));
    if (lights.contains("TL84"))
        QCOMPARE(awbLightEntry(saved, "TL84").value("doorType").toString(), QString("CALIB_AWB_DOOR_TYPE_INDOOR"));

    // No member names a light the Save took out.
    const QString firstFrame = saved.value("autoExtPara").toObject().value("lightSourceForFirstFrame").toString();
    QVERIFY2(lights.contains(firstFrame), qPrintable(firstFrame));
    const QString firstFrameLine = "->WARNING(AWB): lightSourceForFirstFrame named the removed light D50: it names "
                                   + firstFrame + " now.";
    QCOMPARE(saveLog.contains(firstFrameLine), !lights.contains("D50"));
    for (const QJsonValue &yuv : saved.value("autoPara").toObject().value("lsUsedForYuvDet").toArray())
        QVERIFY2(lights.contains(yuv.toString()), qPrintable(yuv.toString()));
    for (const QJsonValue &e : saved.value("autoExtPara").toObject().value("singleColorProces").toObject()
                                   .value("lsUsedForEstimation").toArray())
        QVERIFY2(lights.contains(e.toObject().value("name").toString()), qPrintable(e.toObject().value("name").toString()));

    // The window reads its saved lights back with their door types.
    CalibrationToolZV62x back(params());
    Script b;
    b.loadIq(back, iq);
    QCOMPARE(awbBlockLightNames(back.awbCalibPara), lights);
}

// "Draw WPC From IQ Param", then a load of four charts: the page's lights were the file's
// seven with the raws' appended, Find Chart named raw i by the file's light i, Calibrate
// said only that the charts did not match, and a second drawing saved the file's first
// lights without TL84. The load makes the page's lights the raws'.
void TestAwbCalibPage::rawLoadAfterDrawingKeptTheFileLights()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);

    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    Script s;
    s.loadIq(w, iq);
    QVERIFY(w.isIqLoaded());
    w.rawOptions = w.dialogRawOptions = RawOptions{kPageWidth, kPageHeight, 10, 0};
    emit w.signalShowCurrentOptions();
    ui->btnAWBDrawWpcFromIQ->click();
    QCOMPARE(w.awbLightNames, (QStringList{"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"}));

    // Four charts, each raw at its own level so that its image tells which it is.
    const QStringList lights{"A", "CWF", "D65", "TL84"};
    QStringList raws;
    QMap<QString, double> peaks;
    for (int i = 0; i < lights.size(); ++i) {
        const double gains[4] = {1, 1, 1, 1};
        peaks.insert(lights[i], 200.0 + 150.0 * i);
        raws << dir.filePath(lights[i].toLower() + "_chart.raw");
        QVERIFY(SyntheticRaws::writeRaw(
            raws.last(), SyntheticRaws::flatField(kPageWidth, kPageHeight, 0, 64, peaks[lights[i]], gains)));
    }
    s.dialogs.fileLists.enqueue(raws);
    ui->btnLoadAWBRawFiles->click();
    QCOMPARE(w.awbLightNames, lights);
    QCOMPARE(w.awbLightCount, 4);
    QCOMPARE(ui->comboAWBXyRefLight->currentText(), QString("D65"));

    useFlatTables(w, lights, kPageWidth, kPageHeight);
    QMap<QString, cv::Mat> images;
    connect(&w, &CalibrationToolZV62x::signalSendToFindChart,
            [&](QMap<QString, cv::Mat> m, int) { images = m; });
    ui->btnAWBFindChart->click();
    QCOMPARE(images.keys(), (QStringList{"A", "CWF", "D65", "TL84"}));
    // Raw i under its own light: the brighter the raw, the later it was written.
    for (int i = 1; i < lights.size(); ++i)
        QVERIFY2(cv::mean(images[lights[i]])[0] > cv::mean(images[lights[i - 1]])[0], qPrintable(lights[i]));
    FindChart *finder = w.findChild<FindChart *>();
    QVERIFY(finder);
    emit finder->signalSendColorInfo(renderedCharts(lights));

    QSignalSpy ended(&w.workers(), &WorkerThreads::finished);
    int mark = logLines(w).size();
    ui->btnAWBCalibrate->click();
    QVERIFY2(ended.wait(120000), qPrintable(logLines(w).mid(mark).join('\n')));
    QVERIFY2(w.awbRecord, qPrintable(logLines(w).mid(mark).join('\n')));
    QCOMPARE(w.awbRecord->lightNames, lights);

    // A second drawing takes the charts' lights; Save writes all four.
    ui->btnAWBDrawWpcFromIQ->click();
    QVERIFY(w.awbRecord);
    QCOMPARE(w.awbRecord->lightNames, lights);
    s.dialogs.fileNames.enqueue(iq);
    mark = logLines(w).size();
    ui->btnSaveAWBResult->click();
    const QStringList saveLog = logLines(w).mid(mark);
    QVERIFY2(saveLog.contains("->INFO(AWB): Save calibration parameter success!"), qPrintable(saveLog.join('\n')));
    const QJsonObject saved = awbBlockWithLights(iq, lights);
    QVERIFY2(!saved.isEmpty(), qPrintable(saveLog.join('\n')));
    QCOMPARE(awbLightEntry(saved, "TL84").value("doorType").toString(), QString("CALIB_AWB_DOOR_TYPE_INDOOR"));
    QCOMPARE(awbLightEntry(saved, "D65").value("doorType").toString(), QString("CALIB_AWB_DOOR_TYPE_OUTDOOR"));
}

void TestAwbCalibPage::otherChipsFileGainedAnAwbBlock_data()
{
    QTest::addColumn<QString>("description"); // the UI description of the window
    QTest::addColumn<QString>("file");        // the sample IQ file
    QTest::addColumn<QString>("loadLine");
    QTest::addColumn<QString>("reason"); // why the result can not be saved
    QTest::newRow("ISP20 file, ISP21 description")
        << "config/ui/ui_isp21.json" << "config/iq/zs5120_isp20.json"
        << "->WARNING: Blocks the calibration pages use are missing from the IQ file: wb_v21 (it holds wb_v20), "
           "agic_calib_v21 (it holds agic_calib_v20)."
        << "The IQ file holds no wb_v21 (it holds wb_v20)";
    QTest::newRow("ISP20 file, ISP20 description")
        << "config/ui/ui_isp20.json" << "config/iq/zs5120_isp20.json"
        << "->WARNING: Blocks the calibration pages use are missing from the IQ file: wb_v21 (it holds wb_v20), "
           "agic_calib_v21 (it holds agic_calib_v20); from the UI description: wb_v21, agic_calib_v21."
        << "The IQ file holds no wb_v21 (it holds wb_v20) and the UI description describes none";
    QTest::newRow("ISP21 file, ISP20 description")
        << "config/ui/ui_isp20.json" << "config/iq/zs2210_isp21.json"
        << "->WARNING: Blocks the calibration pages use are missing from the UI description: wb_v21, agic_calib_v21."
        << "The UI description describes no wb_v21";
}

// The other chip generation's sample file holds its white balance in wb_v20: the load
// said nothing, and a Save added a whole wb_v21 block that the file's chip never reads,
// with the success line (or, with that generation's description, which describes no
// wb_v21, failed only after the file was asked for). The load names the block,
// Calibrate says first that its result can not be saved, and Save refuses before any
// dialog, leaving the file as it was.
void TestAwbCalibPage::otherChipsFileGainedAnAwbBlock()
{
    QFETCH(QString, description);
    QFETCH(QString, file);
    QFETCH(QString, loadLine);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo(file), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray original = fileBytes(iq);

    CalibrationToolParam p;
    p.uiFilePath = repo(description);
    CalibrationToolZV62x w(p);
    Script s;
    calibrateOverFlatTables(w, s, dir, iq, {"A", "D65"});
    if (QTest::currentTestFailed())
        return;
    const QStringList log = logLines(w);
    QCOMPARE(log.filter("->WARNING: Blocks").size(), 1);
    const int loaded = log.indexOf("->INFO: IQ xml load successfully.");
    QCOMPARE(log.value(loaded - 1), loadLine);
    // Calibrate ran, and said first that its result can not be saved.
    const QString notSaved = "->WARNING(AWB): " + reason + ": the result can not be saved into this IQ file.";
    const int warned = log.indexOf(notSaved);
    QVERIFY2(warned > loaded && warned < log.indexOf("->INFO(AWB): process rgb2yuv ok."), qPrintable(log.join('\n')));

    s.dialogs.fileNames.enqueue(iq); // the answer a save would get
    const int mark = logLines(w).size();
    w.form()->btnSaveAWBResult->click();
    QCOMPARE(logLines(w).mid(mark),
             QStringList{"->ERROR(AWB): " + reason + ": the result can not be saved into this IQ file."});
    QCOMPARE(s.dialogs.fileNames.size(), 1); // no file was asked for
    QCOMPARE(fileBytes(iq), original);
    QVERIFY(w.awbRecord); // the result stays for another IQ file
}

void TestAwbCalibPage::estimationLightSavedTwice_data()
{
    QTest::addColumn<QStringList>("lights");
    QTest::addColumn<QString>("third");       // the third estimation light chosen; empty: as the load set it
    QTest::addColumn<QStringList>("combos");  // the three estimation lights Calibrate reads
    QTest::addColumn<QStringList>("saved");   // lsUsedForEstimation after the Save
    QTest::addColumn<QString>("line");        // the run's line for a light named again
    QTest::newRow("the README's four lights")
        << QStringList{"A", "CWF", "D65", "TL84"} << QString() << QStringList{"A", "TL84", "CWF"}
        << QStringList{"A", "TL84", "CWF"} << QString();
    QTest::newRow("two lights") << QStringList{"A", "D65"} << QString() << QStringList{"A", "D65", ""}
                                << QStringList{"A", "D65"} << QString();
    QTest::newRow("the third naming the first's light")
        << QStringList{"A", "CWF", "D65", "TL84"} << "A" << QStringList{"A", "TL84", "A"} << QStringList{"A", "TL84"}
        << "->WARNING(AWB): Single Color Estimation Light 3 names A, as light 1 does: it is left out.";
}

// The single colour estimation lights that a raw load set fell back onto the first light
// for a default the page lacks (D50): the run used A twice (three times with two lights)
// and the Save wrote lsUsedForEstimation A, TL84, A. No default lands on a light another
// estimation light names, a light named again is left out with a line, and the saved
// list names each light once.
void TestAwbCalibPage::estimationLightSavedTwice()
{
    QFETCH(QStringList, lights);
    QFETCH(QString, third);
    QFETCH(QStringList, combos);
    QFETCH(QStringList, saved);
    QFETCH(QString, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    const QString iq = dir.filePath("iq.json");
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), iq));
    QFile::setPermissions(iq, QFile::ReadOwner | QFile::WriteOwner);

    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    Script s;
    QStringList chosen;
    int mark = 0;
    calibrateOverFlatTables(w, s, dir, iq, lights, false, [&] {
        if (!third.isEmpty())
            ui->comboAWBSingleColorEstLight3->setCurrentText(third);
        chosen = QStringList{ui->comboAWBSingleColorEstLight1->currentText(),
                             ui->comboAWBSingleColorEstLight2->currentText(),
                             ui->comboAWBSingleColorEstLight3->currentText()};
        mark = logLines(w).size();
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(chosen, combos);
    const QStringList runLog = logLines(w).mid(mark);
    for (const QString &light : lights)
        QVERIFY2(runLog.filter("Light use for single color estimation (" + light + ")").size() == saved.count(light),
                 qPrintable(runLog.join('\n')));
    QCOMPARE(runLog.filter("Single Color Estimation Light"), line.isEmpty() ? QStringList() : QStringList{line});
    QVERIFY2(runLog.filter("Can not find light").isEmpty(), qPrintable(runLog.join('\n')));

    s.dialogs.fileNames.enqueue(iq);
    mark = logLines(w).size();
    ui->btnSaveAWBResult->click();
    const QStringList saveLog = logLines(w).mid(mark);
    QVERIFY2(saveLog.contains("->INFO(AWB): Save calibration parameter success!"), qPrintable(saveLog.join('\n')));
    const QJsonObject block = awbBlockWithLights(iq, lights);
    QVERIFY(!block.isEmpty());
    QStringList estimation;
    for (const QJsonValue &e : block.value("autoExtPara").toObject().value("singleColorProces").toObject()
                                   .value("lsUsedForEstimation").toArray())
        estimation << e.toObject().value("name").toString();
    QCOMPARE(estimation, saved);
}

namespace {

// The sample file with an eighth light source, U35 (outdoor), and a member of its entry that
// the UI description does not describe; its UV region is its own.
QString withEighthLight(const QTemporaryDir &dir)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(fileBytes(repo("config/iq/zs2210_isp21.json")).constData()));
    if (!doc)
        return QString();
    int added = 0;
    for (int m = 0; m < 2; ++m)
        for (int sub = 0; sub < 2; ++sub) {
            cJSON *lights = JsonPointer::resolve(
                doc.get(), QStringLiteral("/main_scene/%1/sub_scene/%2/scene_isp21/wb_v21/autoPara/lightSources")
                               .arg(m)
                               .arg(sub));
            if (!cJSON_IsArray(lights))
                continue;
            cJSON *u35 = cJSON_Duplicate(cJSON_GetArrayItem(lights, 1), true); // CWF's, an indoor light
            cJSON_ReplaceItemInObjectCaseSensitive(u35, "name", cJSON_CreateString("U35"));
            cJSON_ReplaceItemInObjectCaseSensitive(u35, "doorType", cJSON_CreateString("CALIB_AWB_DOOR_TYPE_OUTDOOR"));
            const double u[4] = {92, 110, 113, 95}, v[4] = {150, 152, 161, 159};
            cJSON *uv = cJSON_GetObjectItemCaseSensitive(u35, "uvRegion");
            cJSON_ReplaceItemInObjectCaseSensitive(uv, "u", cJSON_CreateDoubleArray(u, 4));
            cJSON_ReplaceItemInObjectCaseSensitive(uv, "v", cJSON_CreateDoubleArray(v, 4));
            cJSON_AddStringToObject(u35, "fixtureNote", "the eighth light's own member");
            cJSON_AddItemToArray(lights, u35);
            ++added;
        }
    const QString path = dir.filePath("eight.json");
    QFile f(path);
    const QByteArray bytes = CJsonHelpers::print(doc.get(), false);
    return added == 3 && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

} // namespace

// The block a load reads holds seven lights: a Save of page lights A and U35 into a file
// whose eighth light source is U35 paired only with the first seven, said "The IQ file
// holds no light source U35" and saved it with the ambiguity door type and its UV region
// drawn anew. U35 takes the file's entry of its name.
void TestAwbCalibPage::eighthLightSourceSavedAsNew()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDir here(dir.path()); // the run writes colorChartYUV.bin here
    QVERIFY(here.entered());
    const QString iq = withEighthLight(dir);
    QVERIFY(!iq.isEmpty());
    const QJsonObject original = awbBlockWithLights(iq, {"A", "CWF", "D50", "D65", "D75", "HZ", "TL84", "U35"});
    QVERIFY(!original.isEmpty());

    CalibrationToolZV62x w(params());
    Script s;
    const QStringList lights{"A", "U35"};
    calibrateOverFlatTables(w, s, dir, iq, lights, true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(logLines(w).contains("->WARNING: /wb_v21/autoPara/lightSources: 8 entries, the first 7 are used"),
             qPrintable(w.logText()));
    s.dialogs.fileNames.enqueue(iq);
    const int mark = logLines(w).size();
    w.form()->btnSaveAWBResult->click();
    const QStringList saveLog = logLines(w).mid(mark);
    QVERIFY2(saveLog.contains("->INFO(AWB): Save calibration parameter success!"), qPrintable(saveLog.join('\n')));
    QVERIFY2(saveLog.filter("holds no light source").isEmpty(), qPrintable(saveLog.join('\n')));

    const QJsonObject saved = awbBlockWithLights(iq, lights);
    QVERIFY(!saved.isEmpty());
    const QJsonObject was = awbLightEntry(original, "U35");
    const QJsonObject now = awbLightEntry(saved, "U35");
    QCOMPARE(now.value("doorType").toString(), QString("CALIB_AWB_DOOR_TYPE_OUTDOOR"));
    QCOMPARE(now.value("fixtureNote"), was.value("fixtureNote"));
    QCOMPARE(now.keys(), was.keys());
    // The UV region the run started from is the file's; nobody moved it.
    QCOMPARE(now.value("uvRegion"), was.value("uvRegion"));
}

QTEST_MAIN(TestAwbCalibPage)
#include "tst_awbcalibpage.moc"
