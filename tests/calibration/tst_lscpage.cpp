// The lens-shading tab of the calibration window, headless with scripted dialogs:
// loading flat fields of three lights, calibrating, the previews and the PNG saves.
#include "AwbRunRecord.h"
#include "CalibrationToolZV62x.h"
#include "AwbSimulation.h"
#include "FileSizeLimit.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "LayoutChecks.h"
#include "LscGrid.h"
#include "LscRawCalibration.h"
#include "LscRunRecord.h"
#include "PreviewLabel.h"
#include "RawInput.h"
#include "SceneSelectionDialog.h"
#include "RawLayoutAnswer.h"
#include "ScriptedDialogs.h"
#include "SyntheticRaws.h"
#include "WorkerThreads.h"
#include "ZVSelectResultTool.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"
#include "ui_ZVSelectResultTool.h"
#include "ui_dialogOptions.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Light
{
    const char *file;
    double gains[4]; // R, Gr, Gb, B
};
const Light kLights[3] = {{"D65_a.raw", {0.5, 1.0, 1.0, 0.8}},
                          {"derad_x_TL84_b.raw", {0.7, 1.0, 1.0, 0.6}},
                          {"A_c.raw", {0.9, 1.0, 1.0, 0.4}}};

QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

struct WorkingDir
{
    QString previous = QDir::currentPath();
    explicit WorkingDir(const QString &path) { QDir::setCurrent(path); }
    ~WorkingDir() { QDir::setCurrent(previous); }
};

QStringList logLines(const CalibrationToolZV62x &w)
{
    const QString text = w.logText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Calibrate as the button does; returns once the run it started (if any) has ended and
// handed everything to the page.
bool calibrate(CalibrationToolZV62x &w)
{
    w.lsc_calibrate_on_clicked();
    return QTest::qWaitFor([&w] { return !w.workers().isRunning(CalibrationToolZV62x::LscCalibWorker); }, 120000);
}

// Waits till the preview files of "Save All" are written and their lines logged.
bool previewSaveEnded(CalibrationToolZV62x &w)
{
    return QTest::qWaitFor([&w] { return !w.workers().isRunning(CalibrationToolZV62x::LscPreviewSaveWorker); }, 120000);
}

// The lights of the page's run record; none without one.
QStringList recordLights(const CalibrationToolZV62x &w)
{
    return w.lscRecord ? w.lscRecord->shading.tables.keys() : QStringList();
}

QStringList tableTags(const QTableWidget *table)
{
    QStringList tags;
    for (int r = 0; r < table->rowCount(); ++r)
        tags << table->item(r, 1)->text();
    return tags;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The "lsc_v2" object of a saved IQ file.
QJsonObject savedLsc(const QString &path)
{
    return QJsonDocument::fromJson(fileBytes(path))
        .object()[QStringLiteral("main_scene")].toArray()[0].toObject()[QStringLiteral("sub_scene")].toArray()[0]
        .toObject()[QStringLiteral("scene_isp21")].toObject()[QStringLiteral("lsc_v2")].toObject();
}

void closeResultSelections()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *tool = qobject_cast<ZVSelectResultTool *>(top))
            tool->close();
}

bool resultSelectionShown()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<ZVSelectResultTool *>(top) && top->isVisible())
            return true;
    return false;
}

// The scene dialog of an IQ load: the first scene chosen.
int chooseFirstScene(QDialog *d)
{
    auto *scenes = qobject_cast<SceneSelectionDialog *>(d);
    if (!scenes)
        return int(QDialog::Rejected);
    scenes->form->listWidget->setCurrentRow(0);
    scenes->ok_on_clicked();
    return int(QDialog::Accepted);
}

// "Edit Options" answered with another raw size (bits and pattern kept).
void editRawSize(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, int width, int height)
{
    dialogs.onDialog = [width, height](QDialog *d) {
        auto *options = dynamic_cast<dialogOptions *>(d);
        if (!options)
            return int(QDialog::Rejected);
        options->form()->editWidth->setText(QString::number(width));
        options->form()->editHeight->setText(QString::number(height));
        return int(QDialog::Accepted);
    };
    w.slotEditOptions();
    dialogs.onDialog = nullptr;
}

// "Edit Options" answered with another bit depth or Bayer pattern (indices of the dialog's
// combos), the size kept.
void editRawLayout(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, int bitsIndex, int bayerIndex)
{
    dialogs.onDialog = rawLayoutAnswer(bitsIndex, bayerIndex);
    w.slotEditOptions();
    dialogs.onDialog = nullptr;
}

// The same text typed key by key into each of the BLC page's four level edits (at the
// ISO the page's combo shows).
void typeBlcLevels(CalibrationToolZV62x &w, const QString &text)
{
    auto *ui = w.form();
    for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB}) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
}

// What is done between Calibrate and Save.
enum Action { RowRemoved, RawsLoaded, LoadCancelled, OptionsOfAnotherSize, OptionsOfTheSameSize, IqFileLoaded,
              FallOffEdited, FilterEdited, GainLimitEdited, OptionsOfOtherBits, OptionsOfAnotherPattern,
              LevelsTypedAtIso50, BlcCalibrated, BlcRowRemoved, SameLevelsTyped, LevelsTypedWhileSelectionOpen,
              BlcLevelOfBTyped };

// What happens around an LSC run and its Save to the black levels in use (levelsInUseDuringTheRun).
enum LevelsRow { ComboAtIsoWithoutLevels, DarksWithoutIso50, NoisyDarksTypedAgain, BlcSaveCancelled, OtherTabShown };

// The default IQ file's two lights renamed to two that agree in their first 19
// characters (by default shop_B and shop_A), each with a table of the raws' size of its
// own (the second's: red gains from 1100, fall-off 100; the first's: from 1500, fall-off
// 70); the tables' illumination holds the whole names, or only the 19 characters the
// record keeps. Returns the two names in list order.
QStringList shareTheTableCut(IQModel *model, bool wholeInTable,
                             const QStringList &names = {QStringLiteral("Fluorescent_TL84_shop_B"),
                                                         QStringLiteral("Fluorescent_TL84_shop_A")})
{
    const QString tables = QStringLiteral("/lsc_v2/tbl/tableAll/");
    bool ok = model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/name"),
                                              QStringLiteral("640x480"));
    for (int k = 0; k < 2; ++k) {
        // Table 0 is A's, table 1 B's.
        const QString table = tables + QString::number(k);
        const QString light = names.at(1 - k);
        ok &= model->WriteStringValueToJsonIQ(table + QStringLiteral("/resolution"), QStringLiteral("640x480"));
        ok &= model->WriteStringValueToJsonIQ(table + QStringLiteral("/illumination"),
                                              wholeInTable ? light : light.left(19));
        ok &= model->WriteFloatValueToJsonIQ(table + QStringLiteral("/vignetting"), k == 0 ? 100.0f : 70.0f);
        std::vector<uint16_t> samples(289);
        for (int i = 0; i < 289; ++i)
            samples[size_t(i)] = uint16_t((k == 0 ? 1100 : 1500) + i);
        ok &= model->WriteUIntArrayToJsonIQ(table + QStringLiteral("/lsc_samples_red/uCoeff"), samples.data(), 289);
        ok &= model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/alscCoef/illAll/%1/name").arg(k), names.at(k));
    }
    return ok ? names : QStringList();
}

// value with the member at path (names and indices) set to to.
QJsonValue withMember(const QJsonValue &value, QStringList path, const QJsonValue &to)
{
    if (path.isEmpty())
        return to;
    const QString key = path.takeFirst();
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        const int i = key.toInt();
        array[i] = withMember(array[i], path, to);
        return array;
    }
    QJsonObject object = value.toObject();
    object[key] = withMember(object[key], path, to);
    return object;
}

// A copy of the default IQ file at path whose two tables (A's at fall-off 100, GRAY's at
// 0) are of the raws' size and named names, each with a member the description does not
// describe, "madeBy", holding its name.
bool writeIqWithTables(const QString &path, const QStringList &names)
{
    QFile in(repo(QStringLiteral("config/defaultIQ.json")));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString lsc = QStringLiteral("main_scene/0/sub_scene/0/scene_isp21/lsc_v2/");
    QJsonValue iq = QJsonDocument::fromJson(in.readAll()).object();
    iq = withMember(iq, (lsc + QStringLiteral("common/resolutionAll/0/name")).split('/'), QStringLiteral("640x480"));
    for (int k = 0; k < names.size(); ++k) {
        const QString table = lsc + QStringLiteral("tbl/tableAll/%1/").arg(k);
        iq = withMember(iq, (table + QStringLiteral("resolution")).split('/'), QStringLiteral("640x480"));
        iq = withMember(iq, (table + QStringLiteral("name")).split('/'), names.at(k));
        iq = withMember(iq, (table + QStringLiteral("madeBy")).split('/'), names.at(k));
    }
    QFile out(path);
    const QByteArray bytes = QJsonDocument(iq.toObject()).toJson();
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace

class TestLscPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    std::unique_ptr<WorkingDir> mCwd;
    QStringList mRaws;
    QString mDarks; // a folder of ISO 50 darks, 640 x 480

    // Raw options 640 x 480, 10 bits, BGGR; the IQ file (by default the default IQ) with
    // black levels of 64 in 10 bits (256 in the file's 12 bits) at ISO 50.
    std::unique_ptr<CalibrationToolZV62x> window(const QString &iq = repo(QStringLiteral("config/defaultIQ.json")))
    {
        CalibrationToolParam p;
        p.uiFilePath = repo(QStringLiteral("config/ui/ui_isp21.json"));
        auto w = std::make_unique<CalibrationToolZV62x>(p);
        auto *ui = w->form();
        ui->OptionsWidth->setText(QString::number(kWidth));
        ui->OptionsHeight->setText(QString::number(kHeight));
        ui->OptionsBits->setText(QStringLiteral("10"));
        ui->OptionsBayer->setText(QStringLiteral("BGGR"));
        w->rawOptions = RawOptions{kWidth, kHeight, 10, 0};
        // The IQ file through the window's menu, its first scene chosen.
        ScriptedDialogs dialogs;
        dialogs.onDialog = chooseFirstScene;
        dialogs.fileNames.enqueue(iq);
        ui->actionLoad_IQ_File->trigger();
        float levels[13];
        std::fill(levels, levels + 13, 256.0f);
        for (const char *c : {"R", "Gr", "Gb", "B"})
            w->model()->WriteFloatArrayToJsonIQ(
                QStringLiteral("/ablc_calib/BlcTuningPara/BLC_Data/%1_Channel").arg(QLatin1String(c)), levels, 13);
        return w;
    }

private slots:
    void initTestCase()
    {
        // OpenCV's parallel loops run on the calling thread (see tst_ccmpage): the thread
        // sanitizer then sees every hand-over between the window's threads.
        cv::setNumThreads(0);
        QVERIFY(mDir.isValid());
        mCwd = std::make_unique<WorkingDir>(mDir.path());
        for (const Light &light : kLights) {
            const cv::Mat field = SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, light.gains);
            mRaws << mDir.filePath(QLatin1String(light.file));
            QVERIFY(SyntheticRaws::writeRaw(mRaws.last(), field));
        }
        // Darks of ISO 50 at 40 (10 bits) in every channel: 160 on the BLC page's scale.
        mDarks = mDir.filePath(QStringLiteral("darks"));
        QVERIFY(QDir().mkpath(mDarks + QStringLiteral("/50")));
        const double darkLevels[4] = {40, 40, 40, 40};
        QVERIFY(SyntheticRaws::writeRaw(mDarks + QStringLiteral("/50/dark.raw"),
                                        SyntheticRaws::darkFrame(kWidth, kHeight, 0, darkLevels, 0.0, 1)));
    }

    // The BLC page's Calibrate over mDarks.
    void calibrateBlc(CalibrationToolZV62x &w, ScriptedDialogs &dialogs)
    {
        dialogs.fileNames.enqueue(mDarks);
        w.blc_load_raw_files_on_clicked();
        w.blc_calibrate_on_clicked();
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO: Calibration is successful."));
        QCOMPARE(w.blackLevelsInUse().levels[0], 40 << 6);
    }

    // A run over the first light's raw, then the LSC Save's selection opened (and closed:
    // the tests answer it by its slot) offering the IQ file's tables of the raws' size.
    void calibrateAndOfferTheTables(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, int tables)
    {
        dialogs.fileLists.enqueue({mRaws[0]});
        w.lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(w));
        w.lsc_save_result_on_clicked();
        QVERIFY(resultSelectionShown());
        closeResultSelections();
        QCOMPARE(w.lscXmlTables.size(), tables);
    }

    void cleanupTestCase() { mCwd.reset(); }

    // A selection window a failed row left open is not the next row's.
    void cleanup() { closeResultSelections(); }

    // Without a BLC calibration the IQ's ISO-50 levels are subtracted.
    void threeLights()
    {
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QCOMPARE(w->lscLightNames, (QStringList{QStringLiteral("D65"), QStringLiteral("TL84"), QStringLiteral("A")}));
        QCOMPARE(w->lscRawNames.at(1), QStringLiteral("derad_x_TL84_b"));
        QCOMPARE(w->lastRawFolder, mDir.path());
        QCOMPARE(ui->tableLSCData->rowCount(), 3);
        QCOMPARE(ui->tableLSCData->item(2, 1)->text(), QStringLiteral("A_c"));
        QCOMPARE(ui->comboInputList->count(), 3);
        QVERIFY(!ui->showInputImage->pixmap(Qt::ReturnByValue).isNull());

        QVERIFY(!w->isBlcCalibrated());
        const int mark = logLines(*w).size();
        w->lsc_calibrate_on_clicked();
        // The run goes on the worker: the click returns before any light is done.
        QVERIFY(w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
        QCOMPARE(logLines(*w).mid(mark), QStringList{QStringLiteral("->INFO(LSC): Start calibration.")});
        QCOMPARE(ui->comboOutputList->count(), 0);
        QVERIFY(QTest::qWaitFor([&w] { return !w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker); }, 120000));
        for (int c = 0; c < 4; ++c)
            QCOMPARE(w->blackLevelsInUse().levels[c], 4096);
        // A line per light as it is done, in list order, then the run's own.
        QCOMPARE(logLines(*w).mid(mark), (QStringList{QStringLiteral("->INFO(LSC): Start calibration."),
                                                      QStringLiteral("->INFO(LSC) D65 light source calibration completed."),
                                                      QStringLiteral("->INFO(LSC) TL84 light source calibration completed."),
                                                      QStringLiteral("->INFO(LSC) A light source calibration completed."),
                                                      QStringLiteral("->INFO(LSC): Calibration is successful.")}));
        QCOMPARE(recordLights(*w), (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
        for (const Light &light : kLights) {
            const QString name = QString::fromLatin1(light.file).contains(QStringLiteral("TL84"))
                                     ? QStringLiteral("TL84")
                                     : QString::fromLatin1(light.file).section(QLatin1Char('_'), 0, 0);
            const cv::Mat g = w->lscRecord->wbGains.value(name);
            QCOMPARE(g.type(), CV_32FC1);
            QVERIFY2(std::abs(g.at<float>(0, 0) / (light.gains[1] / light.gains[0]) - 1.0) < 0.01, qPrintable(name));
            QVERIFY2(std::abs(g.at<float>(0, 1) / (light.gains[1] / light.gains[3]) - 1.0) < 0.01, qPrintable(name));
            // The subtracted black level makes the shading 2x at the corners.
            const int corner = w->lscRecord->shading.tables.value(name).tables[0].at<uint16_t>(0, 0);
            // (Without it the corners would stay near 1900.)
            QVERIFY2(corner >= 1980 && corner <= 2048, qPrintable(QString::number(corner)));
        }
        QCOMPARE(w->lscRecord->shading.sectX[0], kWidth / 16);
        QCOMPARE(ui->comboOutputList->count(), 3);
        QVERIFY(!ui->showOutputImage->pixmap(Qt::ReturnByValue).isNull());

        // The tables are those of the routine on the same raws and settings, and Save
        // writes them into the IQ file.
        LscRawParams params;
        std::fill(params.blackLevels, params.blackLevels + 4, 4096);
        params.width = kWidth;
        params.height = kHeight;
        params.bayerPattern = 0;
        params.bitDepth = 10;
        QMap<QString, LscChannelTables> expected;
        for (int i = 0; i < mRaws.size(); ++i) {
            cv::Mat raw(kHeight, kWidth, CV_16UC1);
            QVERIFY(readRawFile(mRaws[i], raw.ptr<uint16_t>(0), kWidth, kHeight, 10));
            LscRawResult result;
            QVERIFY(calibrateLscRaw(raw, params, &result, nullptr));
            expected.insert(w->lscLightNames.at(i), result.tables);
        }
        for (const QString &light : expected.keys())
            for (int c = 0; c < 4; ++c)
                QVERIFY2(cv::norm(w->lscRecord->shading.tables.value(light).tables[c], expected.value(light).tables[c], cv::NORM_INF) == 0,
                         qPrintable(light));
        w->lsc_save_result_on_clicked();
        QCOMPARE(w->lscCalibLights, (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
        closeResultSelections();
        const QString saved = mDir.filePath(QStringLiteral("threeLights.json"));
        dialogs.fileNames.enqueue(saved);
        w->slotReceiveLscSelectedResult(QVector<bool>(w->lscXmlTables.size(), false), QVector<bool>(3, true));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Result saved successfully."));
        const QJsonArray tables = QJsonDocument::fromJson(fileBytes(saved))
                                      .object()[QStringLiteral("main_scene")].toArray()[0].toObject()
                                      [QStringLiteral("sub_scene")].toArray()[0].toObject()
                                      [QStringLiteral("scene_isp21")].toObject()[QStringLiteral("lsc_v2")].toObject()
                                      [QStringLiteral("tbl")].toObject()[QStringLiteral("tableAll")].toArray();
        const char *const channels[4] = {"lsc_samples_red", "lsc_samples_greenR", "lsc_samples_greenB", "lsc_samples_blue"};
        QStringList written;
        for (const QJsonValue &entry : tables) {
            const QJsonObject table = entry.toObject();
            if (table[QStringLiteral("resolution")].toString() != QStringLiteral("640x480"))
                continue;
            const QString light = table[QStringLiteral("illumination")].toString();
            written << light;
            QVERIFY2(expected.contains(light), qPrintable(light));
            for (int c = 0; c < 4; ++c) {
                const QJsonArray samples =
                    table[QLatin1String(channels[c])].toObject()[QStringLiteral("uCoeff")].toArray();
                QCOMPARE(samples.size(), 289);
                const cv::Mat &t = expected.value(light).tables[c];
                for (int k = 0; k < 289; ++k)
                    QCOMPARE(samples[k].toInt(), int(t.at<uint16_t>(k / 17, k % 17)));
            }
        }
        written.sort();
        QCOMPARE(written, (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
    }

    // The middle raw cannot be read (cut short after it was loaded): the other two keep
    // their own lights in the previews, the output gains and the PNG names.
    void unreadableRawKeepsTheLights()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList raws = mRaws;
        raws[1] = dir.filePath(QStringLiteral("derad_x_TL84_b.raw"));
        QVERIFY(QFile::copy(mRaws[1], raws[1]));

        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        dialogs.fileLists.enqueue(raws);
        w->lsc_load_raw_files_on_clicked();
        QCOMPARE(w->lscRawPaths, raws);
        QFile f(raws[1]);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("short");
        f.close();
        ui->editVignetting->setText(QStringLiteral("70"));
        QCOMPARE(w->lscVignetting, 70);
        QVERIFY(calibrate(*w));
        QVERIFY(logLines(*w).contains(
            QStringLiteral("->ERROR(LSC): derad_x_TL84_b.raw: 5 bytes, expected 614400 bytes for the raw options.")));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(LSC): Calibration failed for TL84."));
        QCOMPARE(ui->comboOutputList->count(), 2);
        QCOMPARE(ui->comboOutputList->itemText(1), QStringLiteral("A_c"));
        ui->comboOutputList->setCurrentIndex(1);
        const QImage shown = ui->showOutputImage->pixmap(Qt::ReturnByValue).toImage();
        QVERIFY(!shown.isNull());
        // A's gains balance A's image: grey in the centre.
        const QColor centre = shown.pixelColor(kWidth / 2, kHeight / 2);
        QVERIFY2(std::abs(centre.red() - centre.green()) <= 2 && std::abs(centre.blue() - centre.green()) <= 2,
                 qPrintable(centre.name()));

        const QString out = dir.filePath(QStringLiteral("png"));
        QVERIFY(QDir().mkpath(out));
        dialogs.fileNames.enqueue(out);
        w->slotLscResultSaveAllPreview();
        QVERIFY(previewSaveEnded(*w));
        for (const QString &name : {QStringLiteral("D65_70_lsc_result.png"), QStringLiteral("A_70_lsc_result.png")}) {
            QVERIFY(logLines(*w).contains(QStringLiteral("->INFO(LSC): ") + name + QStringLiteral(" saved successfully.")));
            const cv::Mat png = cv::imread(QFile::encodeName(out + QLatin1Char('/') + name).toStdString(), cv::IMREAD_UNCHANGED);
            QCOMPARE(png.type(), CV_16UC3);
            QCOMPARE(png.cols, kWidth);
        }
        QVERIFY(!QFile::exists(out + QStringLiteral("/TL84_70_lsc_result.png")));

        // savedPngOnAFullDisk: the failure line, no success line, the earlier picture whole.
        QFile earlier(out + QStringLiteral("/A_70_lsc_result.png"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray earlierBytes = earlier.readAll();
        earlier.close();
        const int linesBefore = logLines(*w).size();
        {
            FileSizeLimit full(100);
            QVERIFY(full.isSet());
            dialogs.fileNames.enqueue(out);
            w->slotLscResultSaveCurrentPreview();
            QVERIFY(previewSaveEnded(*w));
        }
        QCOMPARE(logLines(*w).mid(linesBefore), QStringList{QStringLiteral("->ERROR(LSC): A_70_lsc_result.png save failure!")});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), earlierBytes);
        earlier.close();

        // "Save Currect" writes the preview the combo shows.
        const QString current = dir.filePath(QStringLiteral("current"));
        QVERIFY(QDir().mkpath(current));
        dialogs.fileNames.enqueue(current);
        w->slotLscResultSaveCurrentPreview();
        QVERIFY(previewSaveEnded(*w));
        QCOMPARE(QDir(current).entryList(QDir::Files), QStringList{QStringLiteral("A_70_lsc_result.png")});

        // The preview's context menu offers both saves; "Save All" asks for the folder.
        const QString viaMenu = dir.filePath(QStringLiteral("menu"));
        QVERIFY(QDir().mkpath(viaMenu));
        dialogs.fileNames.enqueue(viaMenu);
        QStringList offered;
        QTimer::singleShot(0, [&offered] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *a : menu->actions())
                offered << a->text();
            menu->actions().last()->trigger();
            menu->close();
        });
        emit ui->showOutputImage->signalReleaseMouseRightButton(QPoint(10, 10));
        QCOMPARE(offered, (QStringList{QStringLiteral("Save Currect"), QStringLiteral("Save All")}));
        QVERIFY(previewSaveEnded(*w));
        QCOMPARE(QDir(viaMenu).entryList(QDir::Files).size(), 2);

        // No folder, and a folder that cannot be written.
        w->slotLscResultSaveAllPreview();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(LSC): Save path does not exist!!!"));
        dialogs.fileNames.enqueue(dir.filePath(QStringLiteral("missing/folder")));
        w->slotLscResultSaveCurrentPreview();
        QVERIFY(previewSaveEnded(*w));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(LSC): A_70_lsc_result.png save failure!"));
    }

    // A raw that does not fit the raw options is refused (one line with both sizes). At
    // load it is not listed; one that changed after it was loaded fails its light in the
    // run, which says which lights failed; a run that calibrated nothing leaves no table of
    // an earlier run to save. A raw already listed is not listed again, and the load's
    // success line comes only when it listed a raw.
    void rawOfAnotherSizeIsRefused_data()
    {
        QTest::addColumn<QVector<int>>("earlier");  // indices into kLights, loaded by a click before
        QTest::addColumn<QVector<int>>("lights");   // indices into kLights, one raw each
        QTest::addColumn<QVector<qint64>>("sizes"); // the size of each raw
        QTest::addColumn<bool>("atLoad");           // the raws have these sizes when loaded (else after)
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<QStringList>("loadLines"); // the lines of the load
        QTest::addColumn<QStringList>("listed");    // the table's tags after it
        QTest::addColumn<QStringList>("lines");     // the lines of the run before the last
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QStringList>("calibrated");
        const qint64 good = kWidth * kHeight * 2;
        const QString fail = QStringLiteral("->ERROR(LSC): Calibration failed for %1.");
        const QString loaded = QStringLiteral("->INFO(LSC): Raw Image loaded successfully.");
        const QString success = QStringLiteral("->INFO(LSC): Calibration is successful.");
        const QString d65 = QStringLiteral("->INFO(LSC) D65 light source calibration completed.");
        const QString tl84 = QStringLiteral("->INFO(LSC) TL84 light source calibration completed.");
        const QString d65Big = QStringLiteral("->ERROR(LSC): D65_a.raw: 4147200 bytes, expected 614400 bytes for the raw options.");
        const QString tl84Half =
            QStringLiteral("->ERROR(LSC): derad_x_TL84_b.raw: 307200 bytes, expected 614400 bytes for the raw options.");
        const QString tl84Again = QStringLiteral("->INFO(LSC): derad_x_TL84_b.raw is already in the list.");
        QTest::newRow("1920 x 1080 raw") << QVector<int>{} << QVector<int>{0} << QVector<qint64>{1920 * 1080 * 2} << false
                                         << 10 << QStringList{loaded} << QStringList{QStringLiteral("D65_a")}
                                         << QStringList{d65Big} << fail.arg(QStringLiteral("D65")) << QStringList();
        QTest::newRow("truncated to half")
            << QVector<int>{} << QVector<int>{0} << QVector<qint64>{good / 2} << false << 10 << QStringList{loaded}
            << QStringList{QStringLiteral("D65_a")}
            << QStringList{QStringLiteral("->ERROR(LSC): D65_a.raw: 307200 bytes, expected 614400 bytes for the raw options.")}
            << fail.arg(QStringLiteral("D65")) << QStringList();
        QTest::newRow("one byte more")
            << QVector<int>{} << QVector<int>{2} << QVector<qint64>{good + 1} << false << 10 << QStringList{loaded}
            << QStringList{QStringLiteral("A_c")}
            << QStringList{QStringLiteral("->ERROR(LSC): A_c.raw: 614401 bytes, expected 614400 bytes for the raw options.")}
            << fail.arg(QStringLiteral("A")) << QStringList();
        QTest::newRow("read failure") << QVector<int>{} << QVector<int>{0} << QVector<qint64>{good} << false << 14
                                      << QStringList{loaded} << QStringList{QStringLiteral("D65_a")}
                                      << QStringList{QStringLiteral("->ERROR(LSC): D65_a read failure.")}
                                      << fail.arg(QStringLiteral("D65")) << QStringList();
        QTest::newRow("one of two refused")
            << QVector<int>{} << QVector<int>{0, 1} << QVector<qint64>{good, good / 2} << false << 10 << QStringList{loaded}
            << QStringList{QStringLiteral("D65_a"), QStringLiteral("derad_x_TL84_b")} << QStringList{d65, tl84Half}
            << fail.arg(QStringLiteral("TL84")) << QStringList{QStringLiteral("D65")};
        // Refused when loaded: not listed, and no success line when nothing was listed. The
        // earlier run's record went with its rows.
        QTest::newRow("1920 x 1080 raw at load")
            << QVector<int>{} << QVector<int>{0} << QVector<qint64>{1920 * 1080 * 2} << true << 10 << QStringList{d65Big}
            << QStringList() << QStringList() << QStringLiteral("->INFO(LSC): Please import the raw files at first!")
            << QStringList();
        QTest::newRow("one of two refused at load")
            << QVector<int>{} << QVector<int>{0, 1} << QVector<qint64>{good, good / 2} << true << 10
            << QStringList{tl84Half, loaded} << QStringList{QStringLiteral("D65_a")} << QStringList{d65} << success
            << QStringList{QStringLiteral("D65")};
        // Listed already by an earlier click.
        QTest::newRow("TL84 loaded again with D65")
            << QVector<int>{1} << QVector<int>{1, 0} << QVector<qint64>{good, good} << true << 10
            << QStringList{tl84Again, loaded} << QStringList{QStringLiteral("derad_x_TL84_b"), QStringLiteral("D65_a")}
            << QStringList{tl84, d65} << success << QStringList{QStringLiteral("D65"), QStringLiteral("TL84")};
        QTest::newRow("TL84 loaded again alone")
            << QVector<int>{1} << QVector<int>{1} << QVector<qint64>{good} << true << 10 << QStringList{tl84Again}
            << QStringList{QStringLiteral("derad_x_TL84_b")} << QStringList{tl84} << success
            << QStringList{QStringLiteral("TL84")};
    }

    void rawOfAnotherSizeIsRefused()
    {
        QFETCH(QVector<int>, earlier);
        QFETCH(QVector<int>, lights);
        QFETCH(QVector<qint64>, sizes);
        QFETCH(bool, atLoad);
        QFETCH(int, bitDepth);
        QFETCH(QStringList, loadLines);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, lines);
        QFETCH(QString, lastLine);
        QFETCH(QStringList, calibrated);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList earlierRaws;
        for (int light : earlier) {
            earlierRaws << dir.filePath(QLatin1String(kLights[light].file));
            if (!QFile::exists(earlierRaws.last()))
                QVERIFY(QFile::copy(mRaws[light], earlierRaws.last()));
        }
        QStringList raws;
        for (int k = 0; k < lights.size(); ++k) {
            raws << dir.filePath(QLatin1String(kLights[lights[k]].file));
            if (!QFile::exists(raws.last()))
                QVERIFY(QFile::copy(mRaws[lights[k]], raws.last()));
            if (atLoad) {
                QFile f(raws.last());
                QVERIFY(f.resize(sizes[k]));
            }
        }
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        // An earlier run over other raws calibrated three lights.
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        QCOMPARE(recordLights(*w).size(), 3);
        while (ui->tableLSCData->rowCount() > 0)
            qobject_cast<QPushButton *>(ui->tableLSCData->cellWidget(0, 0))->click();

        if (!earlier.isEmpty()) {
            dialogs.fileLists.enqueue(earlierRaws);
            w->lsc_load_raw_files_on_clicked();
        }
        const int loadMark = logLines(*w).size();
        dialogs.fileLists.enqueue(raws);
        w->lsc_load_raw_files_on_clicked();
        QCOMPARE(logLines(*w).mid(loadMark), loadLines);
        QCOMPARE(tableTags(ui->tableLSCData), listed);
        QCOMPARE(w->lscRawNames, listed);
        QCOMPARE(ui->comboInputList->count(), listed.size());
        if (!atLoad)
            for (int k = 0; k < lights.size(); ++k) {
                QFile f(raws[k]);
                QVERIFY(f.resize(sizes[k]));
            }
        w->rawOptions.bitDepth = bitDepth;
        const int mark = logLines(*w).size();
        QVERIFY(calibrate(*w));
        const QStringList run = logLines(*w).mid(mark);
        QVERIFY2(run.size() >= lines.size() + 1, qPrintable(run.join(QLatin1Char('\n'))));
        QCOMPARE(run.mid(run.size() - lines.size() - 1, lines.size()), lines);
        QCOMPARE(run.last(), lastLine);
        if (lastLine != QStringLiteral("->INFO(LSC): Calibration is successful."))
            QVERIFY(!run.contains(QStringLiteral("->INFO(LSC): Calibration is successful.")));
        QCOMPARE(recordLights(*w), calibrated);
        QCOMPARE((w->lscRecord ? w->lscRecord->wbGains.keys() : QStringList()), calibrated);
        if (!calibrated.isEmpty())
            return;

        // Save refuses and the IQ file stays as it was.
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        QFile before(iq);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        dialogs.fileNames.enqueue(iq);
        const int saveMark = logLines(*w).size();
        w->lsc_save_result_on_clicked();
        QCOMPARE(logLines(*w).mid(saveMark), QStringList{QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!")});
        QFile after(iq);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    // A second Calibrate and a Save while the run goes on: the click is refused, Save
    // refuses (also once lights are done: their tables are not the run's result yet), and
    // the run ends as if they had not been clicked.
    void secondCalibrateAndSaveWhileRunning()
    {
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        const QString iq = mDir.filePath(QStringLiteral("whileRunning.json"));
        dialogs.fileNames.enqueue(iq); // the answer a save would get
        QStringList duringRun;
        bool saveEnabledDuringRun = true;
        int handedOver = 0;
        QObject receiver;
        connect(w.get(), &CalibrationToolZV62x::signalSetLscComboOutputList, &receiver, [&](const QString &) {
            // The first light's result has reached the page (the window's own slot came
            // first); the run is still going.
            if (handedOver++ != 0)
                return;
            QVERIFY(w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
            QCOMPARE(w->lscPreviews.size(), 1); // shown, not yet a record
            QVERIFY(!w->lscRecord);
            saveEnabledDuringRun = ui->btnSaveLSCResult->isEnabled();
            const int at = logLines(*w).size();
            w->lsc_calibrate_on_clicked();
            w->lsc_save_result_on_clicked();
            duringRun = logLines(*w).mid(at);
        });
        const int mark = logLines(*w).size();
        ui->btnLSCCalibrate->click();
        QVERIFY(w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
        QVERIFY(!ui->btnSaveLSCResult->isEnabled());
        ui->btnLSCCalibrate->click();
        w->lsc_save_result_on_clicked();
        const QStringList refused{QStringLiteral("->INFO(LSC): The previous run is still in progress."),
                                  QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!")};
        QCOMPARE(logLines(*w).mid(mark + 1), refused);
        QVERIFY(QTest::qWaitFor([&w] { return !w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker); }, 120000));
        QCOMPARE(handedOver, 3);
        QCOMPARE(duringRun, refused);
        QVERIFY(!saveEnabledDuringRun);
        const QStringList expected = QStringList{QStringLiteral("->INFO(LSC): Start calibration.")} + refused
                                     + QStringList{QStringLiteral("->INFO(LSC) D65 light source calibration completed.")}
                                     + refused
                                     + QStringList{QStringLiteral("->INFO(LSC) TL84 light source calibration completed."),
                                                   QStringLiteral("->INFO(LSC) A light source calibration completed."),
                                                   QStringLiteral("->INFO(LSC): Calibration is successful.")};
        QCOMPARE(logLines(*w).mid(mark), expected);
        QVERIFY(!resultSelectionShown());
        QCOMPARE(dialogs.fileNames.size(), 1);
        QVERIFY(!QFile::exists(iq));
        QCOMPARE(recordLights(*w).size(), 3);
        QCOMPARE(ui->comboOutputList->count(), 3);

        // After the run, Save offers its lights.
        QVERIFY(ui->btnSaveLSCResult->isEnabled());
        ui->btnSaveLSCResult->click();
        QVERIFY(resultSelectionShown());
        QCOMPARE(w->lscCalibLights, (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
        closeResultSelections();
    }

    // A run stopped, or its window closed, while it goes on: the worker ends, and the run
    // keeps none of its lights (no success line; a light the page took before the stop
    // goes too); the window that was asked to close goes once the worker has ended. Asked
    // while the worker hands over its first light, the stop ends the worker there: it
    // calibrates no further light.
    void stoppingTheRun_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::addColumn<bool>("atFirstHandOver"); // else right after the click
        QTest::addColumn<QStringList>("expectedLines");
        const QString start = QStringLiteral("->INFO(LSC): Start calibration.");
        const QString d65 = QStringLiteral("->INFO(LSC) D65 light source calibration completed.");
        QTest::newRow("run stopped") << false << false << QStringList{start};
        QTest::newRow("window closed") << true << false << QStringList{start};
        QTest::newRow("run stopped at the first hand-over") << false << true << QStringList{start, d65};
        QTest::newRow("window closed at the first hand-over") << true << true << QStringList{start, d65};
    }

    void stoppingTheRun()
    {
        QFETCH(bool, closeWindow);
        QFETCH(bool, atFirstHandOver);
        QFETCH(QStringList, expectedLines);
        // Touched by the worker: they outlive the window, which waits for it.
        std::atomic<int> handOvers{0};
        std::atomic<bool> waiting{false};
        QSemaphore stopAsked;
        ScriptedDialogs dialogs;
        auto owned = window();
        QPointer<CalibrationToolZV62x> w(owned.get());
        const auto letGo = qScopeGuard([&stopAsked] { stopAsked.release(); }); // also when a check fails
        auto *ui = w->form();
        QStringList lines; // every line the window logs from here on, also after it is gone
        QObject receiver;
        connect(w.data(), &CalibrationToolZV62x::signalSendDebugInfo, &receiver,
                [&lines](const QString &line) { lines << line; });
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w)); // an earlier run: its tables go with the next run
        QCOMPARE(recordLights(*w).size(), 3);

        bool closeRefused = false;
        auto askStop = [&] {
            if (closeWindow) // refused for now: the window hides and waits for the worker
                closeRefused = !w->close();
            else
                w->workers().requestStop(CalibrationToolZV62x::LscCalibWorker);
        };
        if (atFirstHandOver)
            connect(
                w.data(), &CalibrationToolZV62x::signalSetLscComboOutputList, &receiver,
                [&](const QString &) {
                    // On the worker, as it hands a light over: it waits here till the GUI
                    // thread has asked for the stop.
                    if (QThread::currentThread() == qApp->thread() || handOvers.fetch_add(1) != 0)
                        return;
                    waiting = true;
                    stopAsked.tryAcquire(1, 120000);
                },
                Qt::DirectConnection);
        if (closeWindow) {
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
            owned.release(); // the window deletes itself once it has closed
        }

        lines.clear();
        QSignalSpy ended(&w->workers(), &WorkerThreads::finished);
        ui->btnLSCCalibrate->click();
        QVERIFY(w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
        if (atFirstHandOver) {
            QVERIFY(QTest::qWaitFor([&waiting] { return waiting.load(); }, 120000));
            QCoreApplication::processEvents(); // the page takes the light first
        }
        askStop();
        stopAsked.release();
        if (closeWindow) {
            QVERIFY(w);
            QVERIFY(w->isHidden());
            QVERIFY(closeRefused);
            QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 120000);
            QCOMPARE(lines, expectedLines);
            if (atFirstHandOver)
                QCOMPARE(handOvers.load(), 1);
            return;
        }
        QVERIFY(!ended.isEmpty() || ended.wait(120000));
        QCOMPARE(lines, expectedLines);
        if (atFirstHandOver)
            QCOMPARE(handOvers.load(), 1);
        QVERIFY(!w->lscRecord);
        QVERIFY(w->lscWbGains.isEmpty());
        QVERIFY(w->lscPreviews.isEmpty());
        QCOMPARE(ui->comboOutputList->count(), 0);
        QVERIFY(ui->btnSaveLSCResult->isEnabled());

        // Save refuses and the IQ file keeps its bytes.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        const QByteArray bytes = fileBytes(iq);
        dialogs.fileNames.enqueue(iq);
        lines.clear();
        ui->btnSaveLSCResult->click();
        QCOMPARE(lines, QStringList{QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!")});
        QVERIFY(!resultSelectionShown());
        QCOMPARE(fileBytes(iq), bytes);
    }

    // The AWB and CCM chart searches and the AWB simulation take the LSC tables, and an
    // IQ load reads the file's; while a run fills them they refuse (the IQ file's tables
    // would otherwise go into the map the run fills, and stay as if the run had calibrated
    // them). The IQ load asks for no file then.
    void otherPagesWaitForTheRun_data()
    {
        QTest::addColumn<int>("page"); // 0 AWB chart search, 1 CCM chart search, 2 AWB simulation, 3 IQ load
        QTest::addColumn<QString>("refusal");
        const QString line = QStringLiteral("->INFO(%1): The LSC calibration is still in progress.");
        QTest::newRow("AWB find chart") << 0 << line.arg(QStringLiteral("AWB"));
        QTest::newRow("CCM find chart") << 1 << line.arg(QStringLiteral("CCM"));
        QTest::newRow("AWB simulation") << 2 << line.arg(QStringLiteral("AWB"));
        QTest::newRow("IQ file loaded") << 3 << QStringLiteral("->INFO: The LSC calibration is still in progress.");
    }

    void otherPagesWaitForTheRun()
    {
        QFETCH(int, page);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A chart raw the searches refuse by its size: they read the tables and stop there.
        const QString chart = dir.filePath(QStringLiteral("D65_chart.raw"));
        QFile f(chart);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("short");
        f.close();

        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        // The IQ file has tables for the raw options' size: a search reads its lights
        // (GRAY and A) when the page has none.
        QVERIFY(w->model()->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/name"),
                                                     QStringLiteral("%1x%2").arg(kWidth).arg(kHeight)));
        // The same as a file, for the IQ load.
        const QString iq = dir.filePath(QStringLiteral("iq640x480.json"));
        QVERIFY(w->model()->saveIQFile(iq));
        const QString iqBefore = w->iqFilePath;
        w->awbRawPaths = QStringList{chart};
        w->awbLightNames = QStringList{QStringLiteral("D65")};
        w->ccmRawPaths = QStringList{chart};
        w->ccmLightNames = QStringList{QStringLiteral("D65")};
        w->awbRecord.set(std::make_shared<const AwbRunRecord>());
        auto trigger = [&w, &dialogs, &iq, page] {
            if (page == 0) {
                w->awb_find_chart_on_clicked();
            } else if (page == 1) {
                w->ccm_find_chart_on_clicked();
            } else if (page == 2) {
                w->awb_run_simulation_on_clicked();
            } else {
                dialogs.fileNames.enqueue(iq);
                dialogs.onDialog = chooseFirstScene;
                w->form()->actionLoad_IQ_File->trigger();
            }
        };
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();

        ui->btnLSCCalibrate->click();
        QVERIFY(w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
        QVERIFY(!w->lscRecord);
        int mark = logLines(*w).size();
        trigger();
        QCOMPARE(logLines(*w).mid(mark), QStringList{refusal});
        QVERIFY(!w->awbSimulation);
        if (page == 3) {
            // Nothing asked, nothing loaded.
            QCOMPARE(dialogs.fileNames.size(), 1);
            dialogs.fileNames.clear();
            QCOMPARE(w->iqFilePath, iqBefore);
        }
        QVERIFY(QTest::qWaitFor([&w] { return !w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker); }, 120000));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Calibration is successful."));
        // Only the run's lights, with the run's tables.
        QCOMPARE(recordLights(*w), (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
        QCOMPARE(w->lscRecord->wbGains.keys(), recordLights(*w));
        w->lsc_save_result_on_clicked();
        QCOMPARE(w->lscCalibLights, (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
        closeResultSelections();

        // Once the run has ended the page goes on with the run's tables.
        mark = logLines(*w).size();
        trigger();
        QVERIFY(!logLines(*w).mid(mark).contains(refusal));
        if (page == 3) {
            // Once the run has ended the file loads: its tables are read, and the run's
            // record (measured against the file before) ends.
            QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: IQ xml load successfully."));
            QCOMPARE(w->iqFilePath, iq);
            QCOMPARE(w->lscTables.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("GRAY")}));
            QVERIFY(!w->lscRecord);
            return;
        }
        if (page == 2) {
            QPointer<AwbSimulation> sim = w->awbSimulation;
            QVERIFY(sim);
            QVERIFY(sim->close());
            QTRY_VERIFY(!sim);
        } else {
            const QString tag = QLatin1String(page == 0 ? "AWB" : "CCM");
            QCOMPARE(logLines(*w).mid(mark),
                     (QStringList{QStringLiteral("->INFO(%1): Start find color chart.").arg(tag),
                                  QStringLiteral("->ERROR(%1): D65_chart.raw: 5 bytes, expected 614400 bytes for the raw options.")
                                      .arg(tag)}));
        }
        QCOMPARE(recordLights(*w), (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
    }

    // The working raw options differ from the size the run measured (set without Edit
    // Options, which would end the record): Save refuses with one line naming both sizes,
    // before the selection or when its answer comes, and writes nothing; back at the
    // run's size it writes the run's tables. A size that differs in one side only is
    // refused as well. The IQ file's tables are no result: Save refuses them.
    void tablesSavedUnderAnotherSize_data()
    {
        QTest::addColumn<bool>("fromRun");            // the tables of a run, else only the IQ file's
        QTest::addColumn<int>("width");               // the raw options Save meets
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("whileSelectionOpen"); // the options changed after Save opened the selection
        QTest::newRow("run, options changed before Save") << true << 1920 << 1080 << false;
        QTest::newRow("run, options changed while the selection is open") << true << 1920 << 1080 << true;
        QTest::newRow("run, only the height changed before Save") << true << kWidth << 240 << false;
        QTest::newRow("run, only the height changed while the selection is open") << true << kWidth << 240 << true;
        QTest::newRow("run, only the width changed before Save") << true << 320 << kHeight << false;
        QTest::newRow("IQ file's tables only") << false << kWidth << kHeight << false;
    }

    void tablesSavedUnderAnotherSize()
    {
        QFETCH(bool, fromRun);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, whileSelectionOpen);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        const QByteArray bytes = fileBytes(iq);
        dialogs.fileNames.enqueue(iq);
        if (!fromRun) {
            // The IQ file's tables for 640x480 (as a chart search reads them).
            QVERIFY(w->model()->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/name"),
                                                         QStringLiteral("640x480")));
            QVERIFY(w->readLscFromIq());
            QCOMPARE(w->lscTables.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("GRAY")}));
            const int mark = logLines(*w).size();
            ui->btnSaveLSCResult->click();
            QCOMPARE(logLines(*w).mid(mark), QStringList{QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!")});
            QVERIFY(!resultSelectionShown());
            QCOMPARE(dialogs.fileNames.size(), 1); // no file asked for
            QCOMPARE(fileBytes(iq), bytes);
            return;
        }
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        const QStringList lights{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")};
        QCOMPARE(recordLights(*w), lights);
        const QMap<QString, LscChannelTables> tables = w->lscRecord->shading.tables;

        if (!whileSelectionOpen) {
            w->rawOptions.width = width;
            w->rawOptions.height = height;
        }
        int mark = logLines(*w).size();
        ui->btnSaveLSCResult->click();
        if (whileSelectionOpen) {
            QVERIFY(resultSelectionShown());
            QCOMPARE(w->lscCalibLights, lights);
            w->rawOptions.width = width;
            w->rawOptions.height = height;
            mark = logLines(*w).size();
            w->slotReceiveLscSelectedResult(QVector<bool>(w->lscXmlTables.size(), false),
                                            QVector<bool>(lights.size(), true));
        } else {
            QVERIFY(!resultSelectionShown());
        }
        closeResultSelections();
        QCOMPARE(logLines(*w).mid(mark),
                 QStringList{QStringLiteral("->ERROR(LSC): The LSC tables are for 640x480 raws, the raw options are %1x%2.")
                                 .arg(width)
                                 .arg(height)});
        QCOMPARE(dialogs.fileNames.size(), 1); // no file asked for
        QCOMPARE(fileBytes(iq), bytes);
        QCOMPARE(recordLights(*w), lights);

        // Back at the run's size.
        w->rawOptions.width = kWidth;
        w->rawOptions.height = kHeight;
        ui->btnSaveLSCResult->click();
        QVERIFY(resultSelectionShown());
        closeResultSelections();
        w->slotReceiveLscSelectedResult(QVector<bool>(w->lscXmlTables.size(), false), QVector<bool>(lights.size(), true));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Result saved successfully."));
        const QJsonObject lsc = savedLsc(iq);
        const QJsonArray resolutions = lsc[QStringLiteral("common")].toObject()[QStringLiteral("resolutionAll")].toArray();
        QCOMPARE(resolutions.size(), 1);
        QCOMPARE(resolutions[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("640x480"));
        QStringList written;
        for (const QJsonValue &entry : lsc[QStringLiteral("tbl")].toObject()[QStringLiteral("tableAll")].toArray()) {
            const QJsonObject table = entry.toObject();
            const QString light = table[QStringLiteral("illumination")].toString();
            written << light;
            QCOMPARE(table[QStringLiteral("resolution")].toString(), QStringLiteral("640x480"));
            const QJsonArray red =
                table[QStringLiteral("lsc_samples_red")].toObject()[QStringLiteral("uCoeff")].toArray();
            QCOMPARE(red.size(), 289);
            for (int k = 0; k < 289; ++k)
                QCOMPARE(red[k].toInt(), int(tables.value(light).tables[0].at<uint16_t>(k / 17, k % 17)));
        }
        written.sort();
        QCOMPARE(written, lights);
    }

    // Calibrate -> an action -> Save, one row per action of the list below. What changes
    // what the run measured (its raws, the frame layout, the IQ file) ends the run's
    // record: Save refuses with the page's line, nothing is asked and the IQ file keeps
    // its bytes. A setting edited after the run, or an action that changes nothing, keeps
    // it: Save writes exactly the run's tables and gains under the run's names, and the
    // preview files carry the run's fall-off. (The fall-off used to be read at Save: the
    // tables measured at 100 were written as "640x480_D65_70" with vignetting 70.) Black
    // levels in use other than those the run subtracted (typed at ISO 50, a BLC Calibrate,
    // a BLC row's x putting the IQ file's back) make Save, and the selection's answer,
    // refuse with one line naming both; the same levels typed again change nothing. (The
    // tables measured at 256 were saved under levels of 200.)
    void saveAfterAnAction_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("ends");       // the action ends the record
        QTest::addColumn<QString>("refusal"); // else: Save refuses with this line, the record kept
        const struct
        {
            const char *name;
            Action action;
            bool ends;
            const char *refusal = nullptr;
        } actions[] = {{"row removed", RowRemoved, true},
                       {"raws loaded", RawsLoaded, true},
                       {"load with no file chosen", LoadCancelled, false},
                       {"Edit Options, another size", OptionsOfAnotherSize, true},
                       {"Edit Options, the same layout", OptionsOfTheSameSize, false},
                       {"IQ file loaded", IqFileLoaded, true},
                       {"fall-off edited", FallOffEdited, false},
                       {"filter edited", FilterEdited, false},
                       {"gain limit edited", GainLimitEdited, false},
                       {"Edit Options, only the bits", OptionsOfOtherBits, true},
                       {"Edit Options, only the Bayer pattern", OptionsOfAnotherPattern, true},
                       {"black levels typed at ISO 50", LevelsTypedAtIso50, false,
                        "->ERROR(LSC): The black levels changed since the calibration: 256/256/256/256, now 200/200/200/200."},
                       {"BLC Calibrate of darks at another level", BlcCalibrated, false,
                        "->ERROR(LSC): The black levels changed since the calibration: 256/256/256/256, now 160/160/160/160."},
                       {"a BLC row's x", BlcRowRemoved, false,
                        "->ERROR(LSC): The black levels changed since the calibration: 160/160/160/160, now 256/256/256/256."},
                       {"the same black levels typed again", SameLevelsTyped, false},
                       {"black levels typed while the selection is open", LevelsTypedWhileSelectionOpen, false,
                        "->ERROR(LSC): The black levels changed since the calibration: 256/256/256/256, now 200/200/200/200."},
                       // One channel only: a comparison of R alone lets it through.
                       {"the BLC run's B typed anew", BlcLevelOfBTyped, false,
                        "->ERROR(LSC): The black levels changed since the calibration: 160/160/160/160, now 160/160/160/200."}};
        for (const auto &a : actions)
            QTest::newRow(a.name) << int(a.action) << a.ends << QString::fromLatin1(a.refusal);
    }

    void saveAfterAnAction()
    {
        QFETCH(int, action);
        QFETCH(bool, ends);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        if (action == BlcRowRemoved || action == BlcLevelOfBTyped) // the run subtracts the BLC run's levels
            calibrateBlc(*w, dialogs);
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Calibration is successful."));

        // The run's values: the routine on the same raws with the run's settings (fall-off
        // 100, median filter, gain limit 8x, the IQ's black levels).
        LscRawParams params;
        std::fill(params.blackLevels, params.blackLevels + 4, 4096);
        params.width = kWidth;
        params.height = kHeight;
        QMap<QString, LscRawResult> run;
        for (int i = 0; i < mRaws.size(); ++i) {
            cv::Mat raw(kHeight, kWidth, CV_16UC1);
            QVERIFY(readRawFile(mRaws[i], raw.ptr<uint16_t>(0), kWidth, kHeight, 10));
            LscRawResult result;
            QVERIFY(calibrateLscRaw(raw, params, &result, nullptr));
            run.insert(w->lscLightNames.at(i), result);
        }

        switch (Action(action)) {
        case RowRemoved:
            qobject_cast<QPushButton *>(ui->tableLSCData->cellWidget(0, 0))->click();
            QCOMPARE(w->lscRawNames.size(), 2);
            break;
        case RawsLoaded: {
            const QString more = dir.filePath(QStringLiteral("CWF_d.raw"));
            QVERIFY(QFile::copy(mRaws[0], more));
            dialogs.fileLists.enqueue({more});
            w->lsc_load_raw_files_on_clicked();
            QCOMPARE(w->lscRawNames.size(), 4);
            break;
        }
        case LoadCancelled:
            dialogs.fileLists.enqueue({});
            w->lsc_load_raw_files_on_clicked();
            QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): No raw images loaded."));
            break;
        case OptionsOfAnotherSize:
            editRawSize(*w, dialogs, 1920, 1080);
            QCOMPARE(w->rawOptions.width, 1920);
            break;
        case OptionsOfTheSameSize:
            editRawSize(*w, dialogs, kWidth, kHeight);
            QCOMPARE(w->rawOptions.width, kWidth);
            break;
        case IqFileLoaded:
            dialogs.fileNames.enqueue(repo(QStringLiteral("config/defaultIQ.json")));
            dialogs.onDialog = chooseFirstScene;
            ui->actionLoad_IQ_File->trigger();
            dialogs.onDialog = nullptr;
            QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: IQ xml load successfully."));
            break;
        case FallOffEdited:
            ui->editVignetting->setText(QStringLiteral("70"));
            QCOMPARE(w->lscVignetting, 70);
            break;
        case FilterEdited:
            ui->rBtnGaussian->click();
            QCOMPARE(w->lscImageFilter, 0);
            break;
        case GainLimitEdited:
            ui->comboLSCMaxGain->setCurrentIndex(0);
            QCOMPARE(w->lscGainLimit, 4095);
            break;
        case OptionsOfOtherBits:
            editRawLayout(*w, dialogs, 2, 0);
            QCOMPARE(w->rawOptions.bitDepth, 12);
            QCOMPARE(w->rawOptions.width, kWidth);
            break;
        case OptionsOfAnotherPattern:
            editRawLayout(*w, dialogs, 1, 1);
            QCOMPARE(w->rawOptions.bayerPattern, 1);
            QCOMPARE(w->rawOptions.bitDepth, 10);
            break;
        case LevelsTypedAtIso50:
            typeBlcLevels(*w, QStringLiteral("200"));
            QCOMPARE(w->blackLevelsInUse().levels[3], 200 * 16);
            break;
        case BlcCalibrated:
            calibrateBlc(*w, dialogs);
            break;
        case BlcRowRemoved:
            qobject_cast<QPushButton *>(ui->tableBLCData->cellWidget(0, 0))->click();
            QCOMPARE(w->blackLevelsInUse().levels[0], 4096);
            break;
        case SameLevelsTyped:
            typeBlcLevels(*w, QStringLiteral("256"));
            QCOMPARE(w->blackLevelsInUse().levels[3], 4096);
            break;
        case LevelsTypedWhileSelectionOpen: // below, once Save has opened the selection
            break;
        case BlcLevelOfBTyped:
            QCOMPARE(ui->comboBLCISO->currentIndex(), 0);
            ui->editAverageB->selectAll();
            QTest::keyClicks(ui->editAverageB, QStringLiteral("200"));
            QCOMPARE(w->blackLevelsInUse().text(), QStringLiteral("160/160/160/200"));
            break;
        }

        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        const QByteArray bytes = fileBytes(iq);
        dialogs.fileNames.enqueue(iq);
        const QString png = dir.filePath(QStringLiteral("png"));
        QVERIFY(QDir().mkpath(png));
        const int mark = logLines(*w).size();
        ui->btnSaveLSCResult->click();
        if (ends) {
            QCOMPARE(logLines(*w).mid(mark), QStringList{QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!")});
            QVERIFY(!resultSelectionShown());
            QCOMPARE(dialogs.fileNames.size(), 1); // no file asked for
            QCOMPARE(fileBytes(iq), bytes);
            // No preview of the ended run is left to save, and none is shown.
            QCOMPARE(ui->comboOutputList->count(), 0);
            w->slotLscResultSaveAllPreview();
            QCOMPARE(dialogs.fileNames.size(), 1);
            QCOMPARE(logLines(*w).size(), mark + 1);
            return;
        }
        if (action == LevelsTypedWhileSelectionOpen) {
            QVERIFY(resultSelectionShown());
            closeResultSelections();
            typeBlcLevels(*w, QStringLiteral("200"));
            const int answered = logLines(*w).size();
            w->slotReceiveLscSelectedResult(QVector<bool>(w->lscXmlTables.size(), false), QVector<bool>(3, true));
            QCOMPARE(logLines(*w).mid(answered), QStringList{refusal});
            QCOMPARE(dialogs.fileNames.size(), 1); // no file asked for
            QCOMPARE(fileBytes(iq), bytes);
            return;
        }
        if (!refusal.isEmpty()) {
            // The record stays (its previews too), but Save writes nothing measured at
            // other levels.
            QCOMPARE(logLines(*w).mid(mark), QStringList{refusal});
            QVERIFY(!resultSelectionShown());
            QCOMPARE(dialogs.fileNames.size(), 1);
            QCOMPARE(fileBytes(iq), bytes);
            QCOMPARE(recordLights(*w).size(), 3);
            return;
        }

        // The selection lists the run's lights under the run's fall-off.
        QVERIFY(resultSelectionShown());
        QCOMPARE(w->lscCalibLights, (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *tool = qobject_cast<ZVSelectResultTool *>(top)) {
                QTableWidget *calib = tool->findChild<QTableWidget *>(QStringLiteral("tableCalib"));
                QVERIFY(calib);
                QStringList names;
                for (int r = 0; r < calib->rowCount(); ++r)
                    names << calib->item(r, 1)->text();
                QCOMPARE(names, (QStringList{QStringLiteral("A_100"), QStringLiteral("D65_100"), QStringLiteral("TL84_100")}));
            }
        closeResultSelections();
        w->slotReceiveLscSelectedResult(QVector<bool>(w->lscXmlTables.size(), false), QVector<bool>(3, true));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Result saved successfully."));

        const QJsonObject lsc = savedLsc(iq);
        const QJsonArray resolutions = lsc[QStringLiteral("common")].toObject()[QStringLiteral("resolutionAll")].toArray();
        QCOMPARE(resolutions.size(), 1);
        QCOMPARE(resolutions[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("640x480"));
        const char *const channels[4] = {"lsc_samples_red", "lsc_samples_greenR", "lsc_samples_greenB", "lsc_samples_blue"};
        QStringList written;
        for (const QJsonValue &entry : lsc[QStringLiteral("tbl")].toObject()[QStringLiteral("tableAll")].toArray()) {
            const QJsonObject table = entry.toObject();
            const QString light = table[QStringLiteral("illumination")].toString();
            written << light;
            QVERIFY2(run.contains(light), qPrintable(light));
            QCOMPARE(table[QStringLiteral("name")].toString(), QStringLiteral("640x480_%1_100").arg(light));
            QCOMPARE(table[QStringLiteral("resolution")].toString(), QStringLiteral("640x480"));
            QCOMPARE(table[QStringLiteral("vignetting")].toDouble(), 100.0);
            for (int c = 0; c < 4; ++c) {
                const QJsonArray samples = table[QLatin1String(channels[c])].toObject()[QStringLiteral("uCoeff")].toArray();
                QCOMPARE(samples.size(), 289);
                const cv::Mat &t = run.value(light).tables.tables[c];
                for (int k = 0; k < 289; ++k)
                    QCOMPARE(samples[k].toInt(), int(t.at<uint16_t>(k / 17, k % 17)));
            }
        }
        QCOMPARE(written, (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));
        QStringList lights;
        for (const QJsonValue &entry : lsc[QStringLiteral("alscCoef")].toObject()[QStringLiteral("illAll")].toArray()) {
            const QJsonObject light = entry.toObject();
            const QString name = light[QStringLiteral("name")].toString();
            lights << name;
            const QJsonArray used = light[QStringLiteral("tableUsed")].toArray();
            QCOMPARE(used.size(), 1);
            QCOMPARE(used[0].toObject()[QStringLiteral("name")].toString(), name + QStringLiteral("_100"));
            const QJsonArray gains = light[QStringLiteral("wbGain")].toArray();
            QCOMPARE(gains.size(), 2);
            for (int g = 0; g < 2; ++g)
                QCOMPARE(float(gains[g].toDouble()), run.value(name).wbGains.at<float>(0, g));
        }
        QCOMPARE(lights, (QStringList{QStringLiteral("A"), QStringLiteral("D65"), QStringLiteral("TL84")}));

        // The preview files carry the run's fall-off.
        dialogs.fileNames.enqueue(png);
        w->slotLscResultSaveAllPreview();
        QVERIFY(previewSaveEnded(*w));
        QCOMPARE(QDir(png).entryList(QDir::Files),
                 (QStringList{QStringLiteral("A_100_lsc_result.png"), QStringLiteral("D65_100_lsc_result.png"),
                              QStringLiteral("TL84_100_lsc_result.png")}));
    }

    // The levels an LSC run subtracts are the levels in use, whatever the BLC page shows
    // meanwhile, and Save writes its tables beside the levels the run subtracted:
    // - the BLC combo at an ISO without levels during the run: the run subtracted the IQ
    //   file's 256 while BLC Save then wrote the BLC run's 160 beside its tables;
    // - darks only in 100/: the run subtracted the IQ file's 256 while BLC Save wrote the
    //   BLC run's 160 at ISO 50;
    // - noisy darks (levels in sixteenths): the edits showed them cut, and the shown levels
    //   typed again made LSC Save refuse;
    // - a BLC Save cancelled: LSC Save wrote the BLC run's levels into the file all the same.
    void levelsInUseDuringTheRun_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("the BLC combo at an ISO without levels") << int(ComboAtIsoWithoutLevels);
        QTest::newRow("darks without ISO 50") << int(DarksWithoutIso50);
        QTest::newRow("noisy darks, the shown levels typed again") << int(NoisyDarksTypedAgain);
        QTest::newRow("BLC Save cancelled") << int(BlcSaveCancelled);
        QTest::newRow("another tab shown") << int(OtherTabShown);
    }

    void levelsInUseDuringTheRun()
    {
        QFETCH(int, row);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString darks = mDarks; // ISO 50 at 160
        if (row == DarksWithoutIso50 || row == NoisyDarksTypedAgain) {
            darks = dir.filePath(QStringLiteral("darks"));
            const QString sub = darks + (row == DarksWithoutIso50 ? QStringLiteral("/100") : QStringLiteral("/50"));
            QVERIFY(QDir().mkpath(sub));
            const double clean[4] = {40, 40, 40, 40};
            const double noisy[4] = {40.1, 40.1, 40.1, 40.1};
            QVERIFY(SyntheticRaws::writeRaw(sub + QStringLiteral("/dark.raw"),
                                            SyntheticRaws::darkFrame(kWidth, kHeight, 0,
                                                                     row == NoisyDarksTypedAgain ? noisy : clean,
                                                                     row == NoisyDarksTypedAgain ? 2.0 : 0.0, 7)));
        }
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        dialogs.fileNames.enqueue(darks);
        w->blc_load_raw_files_on_clicked();
        w->blc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));
        // The BLC run's levels, which its Save writes at ISO 50.
        const int measured = row == DarksWithoutIso50 ? 1 : 0;
        int levels[4];
        for (int c = 0; c < 4; ++c) {
            levels[c] = w->blcLevel(c, measured);
            QVERIFY(levels[c] > 0 && levels[c] != 4096); // not the IQ file's 256
            QCOMPARE(levels[c] % 16 != 0, row == NoisyDarksTypedAgain); // sixteenths from the noisy darks only
        }

        if (row == ComboAtIsoWithoutLevels) {
            ui->comboBLCISO->setCurrentIndex(1);
            QCOMPARE(ui->editAverageR->text(), QString());
        }
        if (row == OtherTabShown)
            ui->tab->setCurrentWidget(ui->tabLSC);
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Calibration is successful."));
        if (row == ComboAtIsoWithoutLevels)
            ui->comboBLCISO->setCurrentIndex(0);
        if (row == OtherTabShown)
            ui->tab->setCurrentWidget(ui->tabBLC);
        if (row == NoisyDarksTypedAgain)
            for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB}) {
                const QString shown = edit->text();
                edit->selectAll();
                QTest::keyClicks(edit, shown);
                QCOMPARE(edit->text(), shown);
            }

        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        int mark = logLines(*w).size();
        if (row != BlcSaveCancelled)
            dialogs.fileNames.enqueue(iq);
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).mid(mark).contains(QStringLiteral("->INFO(BLC): Result saved successfully.")),
                 row != BlcSaveCancelled);
        // What the BLC edits show at ISO 50 (greyed where the run has no level there) is
        // what BLC Save wrote.
        QStringList shown;
        for (QLineEdit *edit : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB})
            shown << (edit->text().isEmpty() ? edit->placeholderText() : edit->text());

        ui->btnSaveLSCResult->click();
        QVERIFY(resultSelectionShown());
        closeResultSelections();
        dialogs.fileNames.enqueue(iq);
        mark = logLines(*w).size();
        w->slotReceiveLscSelectedResult(QVector<bool>(w->lscXmlTables.size(), false), QVector<bool>(3, true));
        QStringList saveLines{QStringLiteral("->INFO: Save parameter to ") + iq,
                              QStringLiteral("->INFO(LSC): Result saved successfully.")};
        // Beside the window's own levels (256) after a cancelled BLC Save: the Save says so.
        if (row == BlcSaveCancelled)
            saveLines << QStringLiteral("->WARNING(LSC): The result was measured through the black levels %1, the saved "
                                        "IQ file holds 256/256/256/256: please save the BLC result as well.")
                             .arg(w->lscRecord->through.blackLevels.text());
        // (The tables of the file's other resolutions, its lights and its unticked tables
        // go with the Save: lines of their own.)
        QStringList said = logLines(*w).mid(mark);
        said.erase(std::remove_if(said.begin(), said.end(),
                                  [](const QString &line) {
                                      return line.startsWith("->WARNING(LSC): The ") && line.contains(" were removed");
                                  }),
                   said.end());
        QCOMPARE(said, saveLines);

        // The file: the BLC block the run's levels, or after a cancelled BLC Save the
        // window's own (256); the tables measured through the BLC run's levels.
        const QJsonObject blc = QJsonDocument::fromJson(fileBytes(iq))
                                    .object()[QStringLiteral("main_scene")].toArray()[0].toObject()[QStringLiteral("sub_scene")]
                                    .toArray()[0].toObject()[QStringLiteral("scene_isp21")].toObject()
                                    [QStringLiteral("ablc_calib")].toObject()[QStringLiteral("BlcTuningPara")].toObject()
                                    [QStringLiteral("BLC_Data")].toObject();
        const char *const channels[4] = {"R_Channel", "Gr_Channel", "Gb_Channel", "B_Channel"};
        for (int c = 0; c < 4; ++c) {
            const double saved = blc[QLatin1String(channels[c])].toArray()[0].toDouble();
            QCOMPARE(saved, row == BlcSaveCancelled ? 256.0 : levels[c] / 16.0);
            if (row != BlcSaveCancelled)
                QCOMPARE(shown[c].toDouble(), saved);
        }
        LscRawParams params;
        std::copy(levels, levels + 4, params.blackLevels);
        params.width = kWidth;
        params.height = kHeight;
        const char *const samples[4] = {"lsc_samples_red", "lsc_samples_greenR", "lsc_samples_greenB", "lsc_samples_blue"};
        int tables = 0;
        for (const QJsonValue &entry : savedLsc(iq)[QStringLiteral("tbl")].toObject()[QStringLiteral("tableAll")].toArray()) {
            const QJsonObject table = entry.toObject();
            const int i = w->lscLightNames.indexOf(table[QStringLiteral("illumination")].toString());
            QVERIFY(i >= 0);
            cv::Mat raw(kHeight, kWidth, CV_16UC1);
            QVERIFY(readRawFile(mRaws[i], raw.ptr<uint16_t>(0), kWidth, kHeight, 10));
            LscRawResult expected;
            QVERIFY(calibrateLscRaw(raw, params, &expected, nullptr));
            for (int c = 0; c < 4; ++c) {
                const QJsonArray values = table[QLatin1String(samples[c])].toObject()[QStringLiteral("uCoeff")].toArray();
                QCOMPARE(values.size(), 289);
                for (int k = 0; k < 289; ++k)
                    QCOMPARE(values[k].toInt(), int(expected.tables.tables[c].at<uint16_t>(k / 17, k % 17)));
            }
            ++tables;
        }
        QCOMPARE(tables, 3);
    }

    // A result selection opened before a new Calibrate answers for the run before: its
    // answer is refused as out of date and the IQ file keeps its bytes.
    void selectionOpenedBeforeANewCalibrate()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        dialogs.fileLists.enqueue({mRaws[0]});
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        const QByteArray bytes = fileBytes(iq);
        dialogs.fileNames.enqueue(iq);
        w->form()->btnSaveLSCResult->click();
        QVERIFY(resultSelectionShown());
        const int xmlCount = w->lscXmlTables.size();
        closeResultSelections();
        QVERIFY(calibrate(*w));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Calibration is successful."));
        const int mark = logLines(*w).size();
        w->slotReceiveLscSelectedResult(QVector<bool>(xmlCount, false), QVector<bool>(1, true));
        QCOMPARE(logLines(*w).mid(mark),
                 QStringList{QStringLiteral("->ERROR(LSC): The result selection is out of date, please save again.")});
        QCOMPARE(dialogs.fileNames.size(), 1);
        QCOMPARE(fileBytes(iq), bytes);
    }

    // "Light Fall off" takes 0 .. 100 only, key by key; emptied, it gives the next run no
    // fall-off and Calibrate refuses (it ran with 0 while the field showed nothing).
    void fallOffTakesOnlyWhatItHolds_data()
    {
        QTest::addColumn<QString>("typed"); // over the whole text, key by key; empty: erased
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("kept");      // -1: none
        QTest::newRow("150") << QStringLiteral("150") << QStringLiteral("15") << 15;
        QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("100") << 100;
        QTest::newRow("-5") << QStringLiteral("-5") << QStringLiteral("5") << 5;
        QTest::newRow("erased") << QString() << QString() << -1;
    }

    void fallOffTakesOnlyWhatItHolds()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, kept);
        ScriptedDialogs dialogs;
        auto w = window();
        QLineEdit *edit = w->form()->editVignetting;
        edit->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(w->lscVignetting, kept);
        if (kept >= 0)
            return;
        dialogs.fileLists.enqueue({mRaws[0]});
        w->lsc_load_raw_files_on_clicked();
        const int mark = logLines(*w).size();
        w->lsc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).mid(mark),
                 QStringList{QStringLiteral("->INFO(LSC): Please enter the light fall off (0 - 100 %)!")});
        QVERIFY(!w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
    }

    // An IQ file loaded after the raw options changed: its tables of the new size are
    // read for the chart searches, and the run's record is gone with the change (Save
    // wrote the file's tables as new results, under the run's old size or the new one).
    void iqLoadAfterTheOptionsChangedMixedTheSizes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        QCOMPARE(recordLights(*w).size(), 3);

        editRawSize(*w, dialogs, 1920, 1080);
        dialogs.fileNames.enqueue(repo(QStringLiteral("config/defaultIQ.json")));
        dialogs.onDialog = chooseFirstScene;
        w->form()->actionLoad_IQ_File->trigger();
        dialogs.onDialog = nullptr;
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: IQ xml load successfully."));
        QCOMPARE(w->lscTables.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("GRAY")}));
        QCOMPARE(w->lscTablesWidth, 1920);
        QCOMPARE(w->lscSectX[0], 1920 / 16);
        QVERIFY(!w->lscRecord);
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        const QByteArray bytes = fileBytes(iq);
        dialogs.fileNames.enqueue(iq);
        w->form()->btnSaveLSCResult->click();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!"));
        QVERIFY(!resultSelectionShown());
        QCOMPARE(dialogs.fileNames.size(), 1);
        QCOMPARE(fileBytes(iq), bytes);
    }

    // "Save All" and "Save Currect" wrote the camera-sized previews on the GUI thread,
    // holding the window for seconds. They write them on the window's worker, a line per
    // file as it is written (or fails to be); a second save meanwhile is refused without
    // asking for a folder, and closing the window stops the save after the file it is
    // writing.
    void saveAllHeldTheWindow_data()
    {
        QTest::addColumn<bool>("closeAfterFirst");
        QTest::addColumn<bool>("missingFolder"); // the chosen folder is not there
        QTest::addColumn<int>("current");        // "Save Currect" with this item chosen; -1 "Save All"
        QTest::newRow("all written") << false << false << -1;
        QTest::newRow("folder missing") << false << true << -1;
        QTest::newRow("window closed after the first file") << true << false << -1;
        QTest::newRow("current written") << false << false << 1;
        QTest::newRow("current, folder missing") << false << true << 2;
    }

    void saveAllHeldTheWindow()
    {
        QFETCH(bool, closeAfterFirst);
        QFETCH(bool, missingFolder);
        QFETCH(int, current);
        // Touched by the worker: they outlive the window, which waits for it.
        std::atomic<int> savedOnWorker{0};
        std::atomic<bool> waiting{false};
        QSemaphore closeAsked;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto owned = window();
        QPointer<CalibrationToolZV62x> w(owned.get());
        const auto letGo = qScopeGuard([&closeAsked] { closeAsked.release(); }); // also when a check fails
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        const QVector<cv::Mat> previews = w->lscPreviews;
        QCOMPARE(previews.size(), 3);

        QStringList lines;
        QObject receiver;
        connect(w.data(), &CalibrationToolZV62x::signalSendDebugInfo, &receiver,
                [&lines](const QString &line) { lines << line; });
        if (closeAfterFirst) {
            connect(
                w.data(), &CalibrationToolZV62x::signalSendDebugInfo, &receiver,
                [&](const QString &) {
                    // On the worker, once the first file is written: it waits here till the
                    // window was asked to close.
                    if (QThread::currentThread() == qApp->thread() || savedOnWorker.fetch_add(1) != 0)
                        return;
                    waiting = true;
                    closeAsked.tryAcquire(1, 120000);
                },
                Qt::DirectConnection);
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
            owned.release(); // the window deletes itself once it has closed
        }
        const QString out = dir.filePath(QStringLiteral("png"));
        if (!missingFolder)
            QVERIFY(QDir().mkpath(out));
        const QStringList allNames{QStringLiteral("D65_100_lsc_result.png"), QStringLiteral("TL84_100_lsc_result.png"),
                                   QStringLiteral("A_100_lsc_result.png")};
        QVector<int> indices{0, 1, 2};
        auto save = [&w, current] {
            if (current < 0)
                w->slotLscResultSaveAllPreview();
            else
                w->slotLscResultSaveCurrentPreview();
        };
        if (current >= 0) {
            w->form()->comboOutputList->setCurrentIndex(current);
            indices = QVector<int>{current};
        }
        QStringList names;
        for (int i : indices)
            names << allNames[i];
        dialogs.fileNames.enqueue(out);
        save();
        // The slot returns with the files still to be written.
        QVERIFY(w->workers().isRunning(CalibrationToolZV62x::LscPreviewSaveWorker));
        if (closeAfterFirst) {
            QVERIFY(QTest::qWaitFor([&waiting] { return waiting.load(); }, 120000));
            QVERIFY(!w->close()); // the window hides and waits for the worker
            closeAsked.release();
            QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 120000);
            QCOMPARE(lines, QStringList{QStringLiteral("->INFO(LSC): D65_100_lsc_result.png saved successfully.")});
            QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{names[0]});
            return;
        }
        dialogs.fileNames.enqueue(dir.filePath(QStringLiteral("second")));
        save();
        QCOMPARE(dialogs.fileNames.size(), 1);
        QVERIFY(previewSaveEnded(*w));
        QStringList expected{QStringLiteral("->INFO(LSC): The previous run is still in progress.")};
        for (const QString &name : names)
            expected << (missingFolder ? QStringLiteral("->ERROR(LSC): ") + name + QStringLiteral(" save failure!")
                                       : QStringLiteral("->INFO(LSC): ") + name + QStringLiteral(" saved successfully."));
        QCOMPARE(lines, expected);
        if (missingFolder) {
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), names.size());
        for (int k = 0; k < names.size(); ++k) {
            const cv::Mat png = cv::imread(QFile::encodeName(out + QLatin1Char('/') + names[k]).toStdString(),
                                           cv::IMREAD_UNCHANGED);
            QCOMPARE(png.type(), CV_16UC3);
            QVERIFY2(cv::norm(png, previews[indices[k]], cv::NORM_INF) == 0, qPrintable(names[k]));
        }
    }

    // Something the run measures changes while it goes on (a row's x, a load, another
    // raw size): the run is stopped and keeps nothing, no light of it is shown, and Save
    // refuses. The run used to go on and its result was saved as if nothing had changed.
    void recordEndedWhileTheRunGoesOn_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("row removed") << int(RowRemoved);
        QTest::newRow("raws loaded") << int(RawsLoaded);
        QTest::newRow("Edit Options, another size") << int(OptionsOfAnotherSize);
    }

    void recordEndedWhileTheRunGoesOn()
    {
        QFETCH(int, action);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QSignalSpy ended(&w->workers(), &WorkerThreads::finished);
        const int mark = logLines(*w).size();
        ui->btnLSCCalibrate->click();
        QVERIFY(w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
        if (action == RowRemoved) {
            qobject_cast<QPushButton *>(ui->tableLSCData->cellWidget(2, 0))->click();
        } else if (action == RawsLoaded) {
            const QString more = dir.filePath(QStringLiteral("CWF_d.raw"));
            QVERIFY(QFile::copy(mRaws[0], more));
            dialogs.fileLists.enqueue({more});
            w->lsc_load_raw_files_on_clicked();
        } else {
            editRawSize(*w, dialogs, 1920, 1080);
        }
        const QString stopped = QStringLiteral("->INFO(LSC): The calibration is stopped: its raws or options changed.");
        QVERIFY(logLines(*w).mid(mark).contains(stopped));
        QVERIFY(ended.wait(120000));
        QCoreApplication::processEvents();
        const QStringList lines = logLines(*w).mid(mark);
        QVERIFY2(!lines.contains(QStringLiteral("->INFO(LSC): Calibration is successful.")), qPrintable(lines.join('\n')));
        for (const QString &line : lines)
            QVERIFY2(!line.endsWith(QLatin1String("light source calibration completed.")), qPrintable(line));
        QVERIFY(!w->lscRecord);
        QVERIFY(w->lscPreviews.isEmpty());
        QCOMPARE(ui->comboOutputList->count(), 0);
        QVERIFY(ui->btnSaveLSCResult->isEnabled());
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        const QByteArray bytes = fileBytes(iq);
        dialogs.fileNames.enqueue(iq);
        ui->btnSaveLSCResult->click();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!"));
        QCOMPARE(fileBytes(iq), bytes);
    }

    // The worker ends by an exception after its first light: the run says so and keeps
    // nothing, as a stopped run.
    void exceptionInTheRun()
    {
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        dialogs.fileLists.enqueue(mRaws);
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w)); // an earlier run: its tables go with the next run
        QCOMPARE(recordLights(*w).size(), 3);

        QObject receiver;
        // Called on the worker's thread as it hands over a light: the throw ends the worker.
        connect(
            w.get(), &CalibrationToolZV62x::signalSetLscComboOutputList, &receiver,
            [](const QString &) {
                if (QThread::currentThread() != qApp->thread())
                    throw std::runtime_error("out of memory");
            },
            Qt::DirectConnection);
        QSignalSpy ended(&w->workers(), &WorkerThreads::finished);
        const int mark = logLines(*w).size();
        ui->btnLSCCalibrate->click();
        QVERIFY(ended.wait(120000));
        // The light handed over before the throw reaches the page, then goes with the run.
        QCOMPARE(logLines(*w).mid(mark), (QStringList{QStringLiteral("->INFO(LSC): Start calibration."),
                                                      QStringLiteral("->INFO(LSC) D65 light source calibration completed."),
                                                      QStringLiteral("->ERROR(LSC): The calibration ended unexpectedly.")}));
        QVERIFY(!w->lscRecord);
        QVERIFY(w->lscWbGains.isEmpty());
        QVERIFY(w->lscPreviews.isEmpty());
        QCOMPARE(ui->comboOutputList->count(), 0);
        QVERIFY(ui->btnSaveLSCResult->isEnabled());
    }

    // A run that kept no table but made a preview (the light's other raw failed): the next
    // run's output list and previews are its own, item 0 shows its own raw.
    void failedRunLeavesNoPreviews()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString second = dir.filePath(QStringLiteral("D65_z.raw"));
        QVERIFY(QFile::copy(mRaws[0], second));
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        dialogs.fileLists.enqueue({mRaws[0], second});
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Calibration is successful."));
        QCOMPARE(w->lscPreviews.size(), 2);

        // The second raw is cut short: D65 fails, its first raw's preview was made.
        {
            QFile f(second);
            QVERIFY(f.resize(100));
        }
        QVERIFY(calibrate(*w));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(LSC): Calibration failed for D65."));
        QVERIFY(!w->lscRecord);

        // The next run over the second raw alone, now of a bluer light.
        const double bluer[4] = {0.4, 1.0, 1.0, 0.9};
        const cv::Mat field = SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, bluer);
        QVERIFY(SyntheticRaws::writeRaw(second, field));
        qobject_cast<QPushButton *>(ui->tableLSCData->cellWidget(0, 0))->click();
        QCOMPARE(w->lscRawPaths, QStringList{second});
        QVERIFY(calibrate(*w));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Calibration is successful."));
        QCOMPARE(ui->comboOutputList->count(), 1);
        QCOMPARE(ui->comboOutputList->itemText(0), QStringLiteral("D65_z"));
        QCOMPARE(w->lscPreviewLights, QStringList{QStringLiteral("D65")});
        QCOMPARE(w->lscPreviews.size(), 1);
        QCOMPARE(w->lscPreviewImages.size(), 1);

        LscRawParams params;
        std::fill(params.blackLevels, params.blackLevels + 4, 4096);
        params.width = kWidth;
        params.height = kHeight;
        params.bitDepth = 10;
        cv::Mat raw(kHeight, kWidth, CV_16UC1);
        QVERIFY(readRawFile(second, raw.ptr<uint16_t>(0), kWidth, kHeight, 10));
        LscRawResult result;
        QVERIFY(calibrateLscRaw(raw, params, &result, nullptr));
        QVERIFY(cv::norm(w->lscPreviews.at(0), result.preview, cv::NORM_INF) == 0);
        ui->comboOutputList->setCurrentIndex(0);
        const QImage shown = ui->showOutputImage->pixmap(Qt::ReturnByValue).toImage();
        QVERIFY(shown.convertToFormat(QImage::Format_RGB32) == lscBalancedDisplayImage(result.preview, result.wbGains));
    }

    // Two raws of one light: the later one's gains are the light's, and the earlier raw's
    // preview is shown balanced with them.
    void sameLightTwiceShowsTheLaterGains()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const double bluer[4] = {0.4, 1.0, 1.0, 0.9};
        const QString second = dir.filePath(QStringLiteral("D65_z.raw"));
        QVERIFY(SyntheticRaws::writeRaw(second, SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, bluer)));
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        dialogs.fileLists.enqueue({mRaws[0], second});
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Calibration is successful."));
        QCOMPARE(recordLights(*w), QStringList{QStringLiteral("D65")});
        QCOMPARE(w->lscPreviews.size(), 2);
        QCOMPARE(ui->comboOutputList->count(), 2);
        const cv::Mat gains = w->lscRecord->wbGains.value(QStringLiteral("D65"));
        QVERIFY(std::abs(gains.at<float>(0, 0) / (1.0 / 0.4) - 1.0) < 0.01);
        for (int idx : {1, 0}) {
            ui->comboOutputList->setCurrentIndex(idx);
            const QImage shown = ui->showOutputImage->pixmap(Qt::ReturnByValue).toImage();
            const QImage expected = lscBalancedDisplayImage(w->lscPreviews.at(idx), gains);
            QVERIFY(!expected.isNull());
            QVERIFY2(shown.convertToFormat(QImage::Format_RGB32) == expected, qPrintable(QString::number(idx)));
        }
    }

    // A raw of another size is refused at load with the size line and never shown.
    void previewRefusesARawOfAnotherSize()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString raw = dir.filePath(QStringLiteral("D65_a.raw"));
        QVERIFY(QFile::copy(mRaws[0], raw));
        QFile f(raw);
        QVERIFY(f.resize(kWidth * kHeight * 2 + 2));
        ScriptedDialogs dialogs;
        auto w = window();
        dialogs.fileLists.enqueue({raw});
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(logLines(*w).contains(
            QStringLiteral("->ERROR(LSC): D65_a.raw: 614402 bytes, expected 614400 bytes for the raw options.")));
        QVERIFY(w->form()->showInputImage->pixmap(Qt::ReturnByValue).isNull());
    }

    void refusals()
    {
        ScriptedDialogs dialogs;
        auto w = window();
        w->lsc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Please import the raw files at first!"));
        w->lsc_load_raw_files_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): No raw images loaded."));
        dialogs.fileLists.enqueue({mRaws[0], mDir.filePath(QStringLiteral("_x.raw"))});
        w->lsc_load_raw_files_on_clicked();
        QCOMPARE(w->lscLightNames, QStringList{QStringLiteral("D65")});
        w->lsc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(LSC): Light source information anomaly!"));
        QVERIFY(!w->lscRecord);

        // Removing the row without a light brings the lists level again.
        auto *ui = w->form();
        qobject_cast<QPushButton *>(ui->tableLSCData->cellWidget(1, 0))->click();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Remove _x"));
        QCOMPARE(w->lscRawPaths.size(), 1);
        QCOMPARE(ui->comboInputList->count(), 1);

        // Raw options below 32 pixels.
        w->rawOptions.width = 30;
        w->lsc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(LSC): The raw size is too small for lens shading!"));
    }

    // A light whose table name does not fit the IQ file's field was saved cut
    // ("640x480_DAYLIGHTFLUORESC", illumination "DAYLIGHTFLUORESCENT") beside an "illAll"
    // entry of the whole name. Calibrate refuses such a light now
    // (longLightNameRefusedOnlyAtSave); a record that holds one all the same meets Save's
    // own check, which names the light and the limit and writes nothing: no file is asked
    // for and the document keeps its lists.
    void longLightNameSavedCut()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString longLight = QStringLiteral("DAYLIGHTFLUORESCENT6500K");
        ScriptedDialogs dialogs;
        auto w = window();
        dialogs.fileLists.enqueue({mRaws[0]});
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        auto record = std::make_shared<LscRunRecord>(*w->lscRecord);
        record->shading.tables.insert(longLight, record->shading.tables.value(QStringLiteral("D65")));
        record->wbGains.insert(longLight, record->wbGains.value(QStringLiteral("D65")));
        w->lscRecord.set(record);
        QCOMPARE(recordLights(*w), (QStringList{QStringLiteral("D65"), longLight}));
        const QString before = dir.filePath(QStringLiteral("before.json"));
        dialogs.fileNames.enqueue(before);
        QVERIFY(w->saveIqFileFromMenu());

        w->lsc_save_result_on_clicked();
        closeResultSelections();
        const QString refused = dir.filePath(QStringLiteral("refused.json"));
        dialogs.fileNames.enqueue(refused);
        const int mark = logLines(*w).size();
        w->slotReceiveLscSelectedResult(QVector<bool>(w->lscXmlTables.size(), false), QVector<bool>(2, true));
        QCOMPARE(logLines(*w).mid(mark),
                 QStringList{QStringLiteral("->ERROR(LSC): The light name DAYLIGHTFLUORESCENT6500K is too long: the "
                                            "tables of 640x480 at light fall off 100 take light names of at most 12 "
                                            "characters.")});
        QCOMPARE(dialogs.fileNames.size(), 1); // no file asked for
        QVERIFY(!QFileInfo::exists(refused));
        dialogs.fileNames.clear();
        const QString after = dir.filePath(QStringLiteral("after.json"));
        dialogs.fileNames.enqueue(after);
        QVERIFY(w->saveIqFileFromMenu());
        QVERIFY(!savedLsc(before).isEmpty());
        QCOMPARE(savedLsc(after), savedLsc(before));
    }

    void longLightNameRefusedOnlyAtSave_data()
    {
        QTest::addColumn<int>("length"); // of the light name
        QTest::addColumn<int>("fallOff");
        QTest::addColumn<bool>("runs");
        QTest::newRow("10 characters, fall-off 100") << 10 << 100 << true;
        QTest::newRow("11 characters, fall-off 100") << 11 << 100 << false;
        QTest::newRow("11 characters, fall-off 70") << 11 << 70 << true;
        QTest::newRow("12 characters, fall-off 70") << 12 << 70 << false;
    }

    // A light whose new table name "<width>x<height>_<light>_<fall-off>" would not fit the
    // IQ file's 24 characters was calibrated in full and refused only by Save. Calibrate
    // now refuses it before any run, in one line naming the light, its raw and the limit
    // (10 characters at 1920x1080 and fall-off 100, one more at a fall-off of two digits).
    void longLightNameRefusedOnlyAtSave()
    {
        QFETCH(int, length);
        QFETCH(int, fallOff);
        QFETCH(bool, runs);
        constexpr int width = 1920, height = 1080;
        const QString light = QStringLiteral("DAYLIGHTFLUORESCENT").left(length);
        const QString file = light + QStringLiteral("_a.raw");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString raw = dir.filePath(file);
        QVERIFY(SyntheticRaws::writeRaw(raw, SyntheticRaws::flatField(width, height, 0, 64, 800, kLights[0].gains)));
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        ui->OptionsWidth->setText(QString::number(width));
        ui->OptionsHeight->setText(QString::number(height));
        w->rawOptions = RawOptions{width, height, 10, 0};
        QLineEdit *edit = ui->editVignetting;
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(fallOff));
        QCOMPARE(w->lscVignetting, fallOff);
        dialogs.fileLists.enqueue({raw});
        w->lsc_load_raw_files_on_clicked();
        QCOMPARE(w->lscLightNames, QStringList{light});

        const int mark = logLines(*w).size();
        w->lsc_calibrate_on_clicked();
        if (!runs) {
            QCOMPARE(logLines(*w).mid(mark),
                     QStringList{QStringLiteral("->ERROR(LSC): The light name %1 of the raw %2 is too long: the tables "
                                                "of 1920x1080 at light fall off %3 take light names of at most %4 "
                                                "characters.")
                                     .arg(light, file)
                                     .arg(fallOff)
                                     .arg(length - 1)});
            QVERIFY(!w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
            QVERIFY(!w->lscRecord);
            return;
        }
        QVERIFY(w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker));
        QVERIFY(QTest::qWaitFor([&w] { return !w->workers().isRunning(CalibrationToolZV62x::LscCalibWorker); }, 120000));
        QCOMPARE(logLines(*w).mid(mark).first(), QStringLiteral("->INFO(LSC): Start calibration."));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Calibration is successful."));
        QCOMPARE(recordLights(*w), QStringList{light});
    }

    void lightsMixedUnderTheTableCutAtLoad_data()
    {
        QTest::addColumn<bool>("wholeInTable");
        QTest::addColumn<QStringList>("names");
        const QStringList shop{QStringLiteral("Fluorescent_TL84_shop_B"), QStringLiteral("Fluorescent_TL84_shop_A")};
        QTest::newRow("illumination of the whole names") << true << shop;
        QTest::newRow("illumination cut to its field") << false << shop;
        // The short light's whole name is the long one's cut: the short light took the
        // long one's table (of the higher fall-off), the long one "were not found".
        QTest::newRow("a light of 19 characters beside a longer one")
            << false << QStringList{QStringLiteral("Fluorescent_TL84_A1"), QStringLiteral("Fluorescent_TL84_A1_warm")};
    }

    // Two lights that agree in the 19 characters a table's illumination holds: the IQ
    // file's tables read for the AWB, CCM and chart pages gave B the table of A (the one of
    // the higher fall-off under the cut). Each light now takes the tables of its whole name;
    // where the file holds only cut ones, one line names both lights and each takes unit
    // gains, neither the other's table.
    void lightsMixedUnderTheTableCutAtLoad()
    {
        QFETCH(bool, wholeInTable);
        QFETCH(QStringList, names);
        auto w = window();
        QCOMPARE(shareTheTableCut(w->model(), wholeInTable, names), names);
        const int mark = logLines(*w).size();
        QVERIFY(w->readLscFromIq());
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(w->lscTables.keys(), sorted);
        const QStringList said = logLines(*w).mid(mark);
        const cv::Mat a = w->lscTables.value(names[1]).tables[0];
        const cv::Mat b = w->lscTables.value(names[0]).tables[0];
        if (wholeInTable) {
            QCOMPARE(said, QStringList());
            QCOMPARE(int(a.at<uint16_t>(0, 0)), 1100);
            QCOMPARE(int(a.at<uint16_t>(16, 16)), 1100 + 288);
            QCOMPARE(int(b.at<uint16_t>(0, 0)), 1500);
            QCOMPARE(int(b.at<uint16_t>(16, 16)), 1500 + 288);
            return;
        }
        QCOMPARE(said, QStringList{QStringLiteral("->WARNING: The lights %1, %2 agree in their first 19 characters, all "
                                                  "that an LSC table's illumination holds: their tables of 640x480 "
                                                  "cannot be told apart, and those without tables of their own take "
                                                  "unit gains.")
                                       .arg(names[0], names[1])});
        for (const QString &light : names)
            for (const cv::Mat &t : w->lscTables.value(light).tables)
                QCOMPARE(cv::countNonZero(t != 1024), 0);
    }

    // The same two lights with tables of their whole names: an LSC Save with every result
    // ticked wrote both lights naming both tables, both tables' illumination as the same 19
    // characters, and "Result saved successfully.". It is refused now, before the file is
    // asked for, in one line naming both lights and the field's limit; the file keeps its
    // bytes.
    void lightsMixedUnderTheTableCutBySave()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        dialogs.fileNames.enqueue(iq);
        QVERIFY(w->saveIqFileFromMenu());
        const QByteArray before = fileBytes(iq);
        const QStringList names = shareTheTableCut(w->model(), true);
        QCOMPARE(names.size(), 2);
        calibrateAndOfferTheTables(*w, dialogs, 2);
        if (QTest::currentTestFailed())
            return;
        dialogs.fileNames.enqueue(iq);
        const int mark = logLines(*w).size();
        w->slotReceiveLscSelectedResult(QVector<bool>(2, true), QVector<bool>(1, true));
        QCOMPARE(logLines(*w).mid(mark),
                 QStringList{QStringLiteral("->ERROR(LSC): The lights %1 and %2 agree in their first 19 characters, all "
                                            "that a table's illumination holds: the IQ file cannot tell their tables "
                                            "apart. Untick the results and tables of all but one of them.")
                                 .arg(names[0], names[1])});
        QCOMPARE(dialogs.fileNames.size(), 1); // not asked
        QCOMPARE(fileBytes(iq), before);
        // Either table alone goes with its own light.
        dialogs.fileNames.clear();
        dialogs.fileNames.enqueue(iq);
        const int saved = logLines(*w).size();
        w->slotReceiveLscSelectedResult(QVector<bool>{false, true}, QVector<bool>(1, true));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Result saved successfully."));
        // The table left out is named as the file held it, not by the characters the two share.
        QVERIFY2(logLines(*w).mid(saved).contains(QStringLiteral("->WARNING(LSC): The unticked tables were removed: %1_100.")
                                                       .arg(names[1])),
                 qPrintable(logLines(*w).mid(saved).join('\n')));
        QStringList lights;
        for (const QJsonValue &entry : savedLsc(iq)[QStringLiteral("alscCoef")].toObject()[QStringLiteral("illAll")].toArray())
            lights << entry.toObject()[QStringLiteral("name")].toString() + QLatin1Char('=')
                          + entry.toObject()[QStringLiteral("tableUsed")].toArray()[0].toObject()[QStringLiteral("name")].toString();
        QCOMPARE(lights, (QStringList{QStringLiteral("D65=D65_100"), names[0] + QLatin1Char('=') + names[0].left(19)
                                                                         + QStringLiteral("_70")}));
    }

    void longerLightsTablesTakenByAFullName_data()
    {
        QTest::addColumn<QString>("choose"); // of the two stored tables: the long light's, the short one's
        QTest::addColumn<QString>("untold"); // empty: saved
        QTest::newRow("every result ticked") << "1,1" << "tables Fluorescent_TL84_A1_100 and Fluorescent_TL84_A1_70";
        // Unticking one light's table leaves the other, which may be either's.
        QTest::newRow("the short light's table alone") << "0,1" << "table Fluorescent_TL84_A1_70";
        QTest::newRow("neither table") << "0,0" << QString();
    }

    // The IQ file's lights "Fluorescent_TL84_A1" (19 characters, its table at fall-off 70)
    // and "Fluorescent_TL84_A1_warm" (its table at fall-off 100), both tables' illumination
    // the 19 characters: an LSC Save with every result ticked wrote the short light naming
    // both tables, the long one named as removed, under "Result saved successfully.". It
    // is refused now, naming both lights and the tables that may be either's, and the
    // line says what lets the Save through; leaving out both tables does, and the line
    // after the Save names both lights as removed.
    void longerLightsTablesTakenByAFullName()
    {
        QFETCH(QString, choose);
        QFETCH(QString, untold);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        dialogs.fileNames.enqueue(iq);
        QVERIFY(w->saveIqFileFromMenu());
        const QByteArray before = fileBytes(iq);
        const QStringList names{QStringLiteral("Fluorescent_TL84_A1"), QStringLiteral("Fluorescent_TL84_A1_warm")};
        QCOMPARE(shareTheTableCut(w->model(), false, names), names);
        calibrateAndOfferTheTables(*w, dialogs, 2);
        if (QTest::currentTestFailed())
            return;
        dialogs.fileNames.enqueue(iq);
        const int mark = logLines(*w).size();
        QVector<bool> ticks;
        for (const QString &t : choose.split(QLatin1Char(',')))
            ticks << (t == QLatin1String("1"));
        w->slotReceiveLscSelectedResult(ticks, QVector<bool>(1, true));
        if (!untold.isEmpty()) {
            QCOMPARE(logLines(*w).mid(mark),
                     QStringList{QStringLiteral("->ERROR(LSC): The lights %1 and %2 agree in their first 19 characters, "
                                                "all that a table's illumination holds: the IQ file cannot tell their "
                                                "tables apart. The %3 may be any of theirs: untick %4, and the results "
                                                "and tables of all but one of the lights.")
                                     .arg(names[0], names[1], untold,
                                          untold.startsWith(QLatin1String("tables")) ? QStringLiteral("them")
                                                                                     : QStringLiteral("it"))});
            QCOMPARE(dialogs.fileNames.size(), 1); // not asked
            QCOMPARE(fileBytes(iq), before);
            return;
        }
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Result saved successfully."));
        QVERIFY2(logLines(*w).mid(mark).contains(
                     QStringLiteral("->WARNING(LSC): The lights were removed from the light list: %1.")
                         .arg(names.join(QStringLiteral(", ")))),
                 qPrintable(logLines(*w).mid(mark).join('\n')));
    }

    void tableNamesLongerThanTheirRecordSavedCut_data()
    {
        QTest::addColumn<QStringList>("names"); // A's table and GRAY's, as the file names them
        QTest::addColumn<QString>("line");      // the refusal; empty: saved
        const QString shop = QStringLiteral("640x480_A_100_from_shop_"); // 24 characters
        const QString one = shop + QStringLiteral("lamp_1");
        const QString two = shop + QStringLiteral("lamp_2");
        QTest::newRow("two names that agree in their first 24 characters")
            << QStringList{one, two}
            << QStringLiteral("->ERROR(LSC): The Save would rename the stored tables %1 (30 characters, a table's "
                              "name holds 24) and %2 (30 characters, a table's name holds 24): untick them or rename "
                              "them in the IQ file.")
                   .arg(one, two);
        QTest::newRow("one name of 27 characters")
            << QStringList{shop + QStringLiteral("one"), QStringLiteral("640x480_GRAY_0")}
            << QStringLiteral("->ERROR(LSC): The Save would rename the stored table %1 (27 characters, a table's name "
                              "holds 24): untick it or rename it in the IQ file.")
                   .arg(shop + QStringLiteral("one"));
        QTest::newRow("names of 24 characters and fewer") << QStringList{shop, QStringLiteral("640x480_GRAY_0")}
                                                          << QString();
    }

    // The IQ file's tables named beyond the 24 characters a table's record holds: an LSC
    // Save keeping them wrote each under its first 24 characters, two such tables under one
    // name, each rebuilt without the members the description does not describe, under
    // "Result saved successfully.". It is refused now, before the file is asked for, in one
    // line naming each such table as the file does and what gets past it; the model and
    // the file stay as they were. Names the record holds are written as they were, each
    // table with its own members.
    void tableNamesLongerThanTheirRecordSavedCut()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, line);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(writeIqWithTables(iq, names));
        const QByteArray before = fileBytes(iq);
        ScriptedDialogs dialogs;
        auto w = window(iq);
        QVERIFY(w->isIqLoaded());
        calibrateAndOfferTheTables(*w, dialogs, 2);
        if (QTest::currentTestFailed())
            return;
        dialogs.fileNames.enqueue(iq);
        const int mark = logLines(*w).size();
        w->slotReceiveLscSelectedResult(QVector<bool>(2, true), QVector<bool>(1, true));
        const QString tables = QStringLiteral("/lsc_v2/tbl/tableAll");
        if (!line.isEmpty()) {
            QCOMPARE(logLines(*w).mid(mark), QStringList{line});
            QCOMPARE(dialogs.fileNames.size(), 1); // not asked
            QCOMPARE(fileBytes(iq), before);
            QCOMPARE(w->model()->getGroupArray(tables)->entityCount(), 2);
            for (int k = 0; k < 2; ++k) {
                QString name;
                QVERIFY(w->model()->ReadStringValueFromJsonIQ(tables + QStringLiteral("/%1/name").arg(k), name));
                QCOMPARE(name, names.at(k));
            }
            return;
        }
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Result saved successfully."));
        QStringList written; // "<name>=<madeBy>"
        for (const QJsonValue &entry : savedLsc(iq)[QStringLiteral("tbl")].toObject()[QStringLiteral("tableAll")].toArray())
            written << entry.toObject()[QStringLiteral("name")].toString() + QLatin1Char('=')
                           + entry.toObject()[QStringLiteral("madeBy")].toString();
        QCOMPARE(written, (QStringList{QStringLiteral("640x480_D65_100="), names[0] + QLatin1Char('=') + names[0],
                                       names[1] + QLatin1Char('=') + names[1]}));
    }

    void tableOfFallOffZeroNotFound_data()
    {
        QTest::addColumn<int>("base");       // GRAY's red table of 1920x1080 made base + i; 0: the file's
        QTest::addColumn<float>("other");    // the fall-off of a second GRAY table of base + 100 + i; 0: none
        QTest::addColumn<int>("expected");   // GRAY's red gain at (0, 0)
        QTest::newRow("the sample file") << 0 << 0.0f << 1024;
        QTest::newRow("a table of fall-off 0 with gains of its own") << 1100 << 0.0f << 1100;
        QTest::newRow("beside a table of fall-off 70") << 1100 << 70.0f << 1200;
    }

    // The sample IQ file's light GRAY has its table "1920x1080_GRAY_0" (fall-off 0, named in
    // its "tableUsed"), yet every load said "Warning: lsc parameter under light source GRAY
    // were not found!!!" and gave it unit gains: a table counted only from fall-off 1. The
    // light's table of the highest fall-off is taken, 0 as well.
    void tableOfFallOffZeroNotFound()
    {
        QFETCH(int, base);
        QFETCH(float, other);
        QFETCH(int, expected);
        CalibrationToolParam p;
        p.uiFilePath = repo(QStringLiteral("config/ui/ui_isp21.json"));
        CalibrationToolZV62x w(p);
        w.form()->OptionsWidth->setText(QStringLiteral("1920"));
        w.form()->OptionsHeight->setText(QStringLiteral("1080"));
        w.form()->OptionsBits->setText(QStringLiteral("10"));
        w.form()->OptionsBayer->setText(QStringLiteral("BGGR"));
        w.rawOptions = RawOptions{1920, 1080, 10, 0};
        ScriptedDialogs dialogs;
        dialogs.onDialog = chooseFirstScene;
        dialogs.fileNames.enqueue(repo(QStringLiteral("config/iq/zs2210_isp21.json")));
        w.form()->actionLoad_IQ_File->trigger();
        QCOMPARE(logLines(w), (QStringList{QStringLiteral("Info: Load JsonIQ normal: day"),
                                           QStringLiteral("->INFO: IQ xml load successfully.")}));
        QVERIFY(w.lscTables.contains(QStringLiteral("GRAY")));
        for (const cv::Mat &t : w.lscTables.value(QStringLiteral("GRAY")).tables)
            QCOMPARE(cv::countNonZero(t != 1024), 0); // the file's table: 1024 throughout
        if (base == 0)
            return;
        // GRAY's table of 1920x1080 is the sample file's 19th.
        IQModel *model = w.model();
        const QString tables = QStringLiteral("/lsc_v2/tbl/tableAll/");
        QString name;
        QVERIFY(model->ReadStringValueFromJsonIQ(tables + QStringLiteral("18/name"), name));
        QCOMPARE(name, QStringLiteral("1920x1080_GRAY_0"));
        std::vector<uint16_t> samples(289);
        for (int i = 0; i < 289; ++i)
            samples[size_t(i)] = uint16_t(base + i);
        QVERIFY(model->WriteUIntArrayToJsonIQ(tables + QStringLiteral("18/lsc_samples_red/uCoeff"), samples.data(), 289));
        if (other > 0.0f) {
            // A's first table of 1920x1080 made GRAY's at fall-off `other`.
            for (int i = 0; i < 289; ++i)
                samples[size_t(i)] = uint16_t(base + 100 + i);
            QVERIFY(model->WriteUIntArrayToJsonIQ(tables + QStringLiteral("0/lsc_samples_red/uCoeff"), samples.data(), 289));
            QVERIFY(model->WriteStringValueToJsonIQ(tables + QStringLiteral("0/illumination"), QStringLiteral("GRAY")));
            QVERIFY(model->WriteFloatValueToJsonIQ(tables + QStringLiteral("0/vignetting"), other));
        }
        const int mark = logLines(w).size();
        QVERIFY(w.readLscFromIq());
        const cv::Mat red = w.lscTables.value(QStringLiteral("GRAY")).tables[0];
        QCOMPARE(int(red.at<uint16_t>(0, 0)), expected);
        QCOMPARE(int(red.at<uint16_t>(16, 16)), expected + 288);
        QCOMPARE(logLines(w).mid(mark), QStringList()); // A keeps its tables of 70 and 50
    }

    // A table of fall-off 87.25 was offered in the result selection, and named as removed
    // when unticked, as "…_87": the name of no table. Both now name it as "tableUsed" does.
    void fallOffShownRounded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        IQModel *model = w->model();
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/name"),
                                                QStringLiteral("640x480")));
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/0/resolution"),
                                                QStringLiteral("640x480")));
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/0/illumination"),
                                                QStringLiteral("D50")));
        QVERIFY(model->WriteFloatValueToJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/0/vignetting"), 87.25f));
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/alscCoef/illAll/1/name"), QStringLiteral("D50")));
        dialogs.fileLists.enqueue({mRaws[0]});
        w->lsc_load_raw_files_on_clicked();
        QVERIFY(calibrate(*w));
        w->lsc_save_result_on_clicked();
        ZVSelectResultTool *tool = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<ZVSelectResultTool *>(top); t && t->isVisible())
                tool = t;
        QVERIFY(tool);
        QCOMPARE(tool->form()->tableXml->rowCount(), 1);
        QCOMPARE(tool->form()->tableXml->item(0, 1)->text(), QStringLiteral("D50_87.25"));
        closeResultSelections();
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        dialogs.fileNames.enqueue(iq);
        const int mark = logLines(*w).size();
        w->slotReceiveLscSelectedResult(QVector<bool>{false}, QVector<bool>(1, true));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Result saved successfully."));
        QVERIFY2(logLines(*w).mid(mark).contains(QStringLiteral("->WARNING(LSC): The unticked tables were removed: D50_87.25.")),
                 qPrintable(logLines(*w).mid(mark).join('\n')));
    }

    void refusedSaveNamedNoLightNorLimit_data()
    {
        QTest::addColumn<int>("lights");       // of the hand-made result, "L0" …
        QTest::addColumn<float>("vignetting"); // of the IQ file's table of the light "DAYLIGHTFLUORESCENT"
        QTest::addColumn<int>("tables");       // of that light, at fall-offs vignetting, vignetting - 10, …
        QTest::addColumn<QString>("box");      // empty: none
        QTest::addColumn<QString>("line");
        QTest::newRow("eight lights")
            << 8 << 100.0f << 1
            << QStringLiteral("The current number of light sources exceeds the maximum number of light sources(7)!")
            << QStringLiteral("->ERROR(LSC): The Save would write 9 lights (L0, L1, L2, L3, L4, L5, L6, L7, "
                              "DAYLIGHTFLUORESCENT): the light list holds at most 7.");
        QTest::newRow("six tables of one light")
            << 1 << 100.0f << 6 << QStringLiteral("The tableUsed number out of the range.")
            << QStringLiteral("->ERROR(LSC): The light DAYLIGHTFLUORESCENT would use more than the 5 tables a light's "
                              "tableUsed holds.");
        QTest::newRow("a table of fall-off 87.25")
            << 1 << 87.25f << 1 << QString()
            << QStringLiteral("->ERROR(LSC): The light DAYLIGHTFLUORESCENT would name its table DAYLIGHTFLUORESCENT_87.25, "
                              "longer than the 24 characters a tableUsed name holds.");
    }

    // A Save refused by a box named no light and no limit, and logged nothing; a stored
    // table of fall-off 87.25 under a light of 19 characters was named "…_87.2" (no table)
    // under "Result saved successfully.". Each refusal now logs one line naming the
    // light(s) and the limit; nothing is written.
    void refusedSaveNamedNoLightNorLimit()
    {
        QFETCH(int, lights);
        QFETCH(float, vignetting);
        QFETCH(int, tables);
        QFETCH(QString, box);
        QFETCH(QString, line);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        IQModel *model = w->model();
        const QString light = QStringLiteral("DAYLIGHTFLUORESCENT");
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/name"),
                                                QStringLiteral("640x480")));
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/0/resolution"),
                                                QStringLiteral("640x480")));
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/0/illumination"), light));
        QVERIFY(model->WriteFloatValueToJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/0/vignetting"), vignetting));
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/alscCoef/illAll/1/name"), light));
        if (tables > 1) {
            LscTableRecord table{};
            model->ReadLscTableFromJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/0"), &table);
            QVector<LscTableRecord> list;
            for (int k = 0; k < tables; ++k) {
                list.append(table);
                list.last().vignetting = vignetting - float(10 * k);
            }
            QVERIFY(model->WriteLscTablesToJsonIQ(list));
        }
        auto run = std::make_shared<LscRunRecord>();
        run->shading.width = kWidth;
        run->shading.height = kHeight;
        lscSectorSizes(kWidth, kHeight, run->shading.sectX, run->shading.sectY);
        for (int i = 0; i < lights; ++i) {
            LscChannelTables t;
            for (cv::Mat &m : t.tables)
                m = cv::Mat(17, 17, CV_16UC1, cv::Scalar(1200));
            run->shading.tables.insert(QStringLiteral("L%1").arg(i), t);
            run->wbGains.insert(QStringLiteral("L%1").arg(i), (cv::Mat_<float>(1, 2) << 1.5f, 1.75f));
        }
        run->vignetting = 100;
        run->through = w->measuredThroughNow(false);
        w->lscRecord.set(run);
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        dialogs.fileNames.enqueue(iq);
        QVERIFY(w->saveIqFileFromMenu());
        const QByteArray before = fileBytes(iq);
        w->lsc_save_result_on_clicked();
        QVERIFY(resultSelectionShown());
        closeResultSelections();
        QCOMPARE(w->lscXmlTables.size(), tables);
        dialogs.fileNames.enqueue(iq);
        const int mark = logLines(*w).size();
        w->slotReceiveLscSelectedResult(QVector<bool>(tables, true), QVector<bool>(lights, true));
        QCOMPARE(logLines(*w).mid(mark), QStringList{line});
        QCOMPARE(dialogs.messageTexts(),
                 box.isEmpty() ? QStringList() : QStringList{QStringLiteral("RIDUV Udovozuzade Zovo: ") + box});
        QCOMPARE(dialogs.fileNames.size(), 1); // not asked
        QCOMPARE(fileBytes(iq), before);
    }

    void storedLongLightDroppedBySave_data()
    {
        QTest::addColumn<bool>("wholeInTable"); // the table's illumination holds the whole name, else its 19 characters
        QTest::newRow("illumination of the whole name") << true;
        QTest::newRow("illumination cut to its field") << false;
    }

    // An IQ file's light of 20 to 27 characters ("illAll"; a table's illumination holds 19)
    // was left out of "illAll" by an LSC Save with every result ticked, its table kept
    // naming no light, and "Result saved successfully." logged. The saved file now holds the
    // light with its gains and "tableUsed" and its table as it was; read back, the light
    // has its own table (not unit gains).
    void storedLongLightDroppedBySave()
    {
        QFETCH(bool, wholeInTable);
        const QString light = QStringLiteral("DAYLIGHTFLUORESCENT6500K");
        const QString field = light.left(19);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScriptedDialogs dialogs;
        auto w = window();
        IQModel *model = w->model();
        // The IQ file's lights GRAY and A, A renamed, with their tables at the raws' size.
        const QString tables = QStringLiteral("/lsc_v2/tbl/tableAll/");
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/name"),
                                                QStringLiteral("640x480")));
        for (const char *k : {"0", "1"})
            QVERIFY(model->WriteStringValueToJsonIQ(tables + QLatin1String(k) + QStringLiteral("/resolution"),
                                                    QStringLiteral("640x480")));
        QVERIFY(model->WriteStringValueToJsonIQ(tables + QStringLiteral("0/illumination"), wholeInTable ? light : field));
        QVERIFY(model->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/alscCoef/illAll/1/name"), light));
        std::vector<uint16_t> samples(289);
        for (int k = 0; k < 289; ++k)
            samples[size_t(k)] = uint16_t(1100 + k);
        QVERIFY(model->WriteUIntArrayToJsonIQ(tables + QStringLiteral("0/lsc_samples_red/uCoeff"), samples.data(), 289));
        LscTableRecord stored{};
        model->ReadLscTableFromJsonIQ(tables + QStringLiteral("0"), &stored);
        LscIlluminantRecord storedLight{};
        model->ReadLscIlluminantFromJsonIQ(QStringLiteral("/lsc_v2/alscCoef/illAll/1"), &storedLight);

        calibrateAndOfferTheTables(*w, dialogs, 2);
        if (QTest::currentTestFailed())
            return;
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        dialogs.fileNames.enqueue(iq);
        w->slotReceiveLscSelectedResult(QVector<bool>(2, true), QVector<bool>(1, true));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(LSC): Result saved successfully."));

        const QJsonObject lsc = savedLsc(iq);
        QStringList lights;
        QJsonObject kept;
        for (const QJsonValue &entry : lsc[QStringLiteral("alscCoef")].toObject()[QStringLiteral("illAll")].toArray()) {
            lights << entry.toObject()[QStringLiteral("name")].toString();
            if (lights.last() == light)
                kept = entry.toObject();
        }
        QCOMPARE(lights, (QStringList{QStringLiteral("D65"), light, QStringLiteral("GRAY")}));
        QCOMPARE(kept[QStringLiteral("tableUsed")].toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("name"), field + QStringLiteral("_100")}}}));
        const QJsonArray wbGain = kept[QStringLiteral("wbGain")].toArray();
        QCOMPARE(wbGain.size(), 2);
        QCOMPARE(float(wbGain[0].toDouble()), storedLight.wbGain[0]);
        QCOMPARE(float(wbGain[1].toDouble()), storedLight.wbGain[1]);
        QStringList illuminations;
        QJsonArray red;
        for (const QJsonValue &entry : lsc[QStringLiteral("tbl")].toObject()[QStringLiteral("tableAll")].toArray()) {
            const QJsonObject table = entry.toObject();
            illuminations << table[QStringLiteral("illumination")].toString();
            if (illuminations.last() == field) {
                QCOMPARE(table[QStringLiteral("name")].toString(), QString::fromLatin1(stored.name));
                red = table[QStringLiteral("lsc_samples_red")].toObject()[QStringLiteral("uCoeff")].toArray();
            }
        }
        QCOMPARE(illuminations, (QStringList{QStringLiteral("D65"), field, QStringLiteral("GRAY")}));
        QCOMPARE(red.size(), 289);
        for (int k = 0; k < 289; ++k)
            QCOMPARE(red[k].toInt(), int(stored.samples[0][k]));

        // Read back as the chart searches read the IQ file's tables.
        QVERIFY(w->readLscFromIq());
        QCOMPARE(w->lscTables.keys(), (QStringList{QStringLiteral("D65"), light, QStringLiteral("GRAY")}));
        cv::Mat expected[4];
        lscTableToMats(expected, stored);
        for (int c = 0; c < 4; ++c)
            QVERIFY(cv::norm(w->lscTables.value(light).tables[c], expected[c], cv::NORM_INF) == 0);
        QCOMPARE(int(w->lscTables.value(light).tables[0].at<uint16_t>(16, 16)), 1100 + 288); // not unit gains
    }

    void lightNameSavedAsQuestionMarks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("light");
        QTest::newRow("CJK") << QString::fromUtf8("日光_a.raw") << QString::fromUtf8("日光");
        QTest::newRow("outside the BMP") << QString::fromUtf8("D65😀_a.raw") << QString::fromUtf8("D65😀");
    }

    // A raw named "日光_a.raw" was calibrated and saved with "Result saved successfully.":
    // "tableAll" held "640x480_??_100" and "illAll" a light "??" whose "tableUsed" named a
    // table no longer in the file. Calibrate now refuses the light in one line naming it
    // and its raw, and starts no run; Save has nothing to write, and the document keeps its
    // lists.
    void lightNameSavedAsQuestionMarks()
    {
        QFETCH(QString, file);
        QFETCH(QString, light);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString raw = dir.filePath(file);
        QVERIFY(SyntheticRaws::writeRaw(raw, SyntheticRaws::flatField(kWidth, kHeight, 0, 64, 800, kLights[0].gains)));
        ScriptedDialogs dialogs;
        auto w = window();
        const QString before = dir.filePath(QStringLiteral("before.json"));
        dialogs.fileNames.enqueue(before);
        QVERIFY(w->saveIqFileFromMenu());
        dialogs.fileLists.enqueue({mRaws[0], raw});
        w->lsc_load_raw_files_on_clicked();
        QCOMPARE(w->lscLightNames, (QStringList{QStringLiteral("D65"), light}));

        int mark = logLines(*w).size();
        QVERIFY(calibrate(*w));
        QCOMPARE(logLines(*w).mid(mark), QStringList{QStringLiteral("->ERROR(LSC): The light name ") + light
                                                     + QStringLiteral(" of the raw ") + file
                                                     + QStringLiteral(" has characters the IQ file cannot hold "
                                                                      "(Latin-1 only).")});
        QVERIFY(!w->lscRecord);

        const QString refused = dir.filePath(QStringLiteral("refused.json"));
        dialogs.fileNames.enqueue(refused);
        mark = logLines(*w).size();
        w->lsc_save_result_on_clicked();
        QCOMPARE(logLines(*w).mid(mark),
                 QStringList{QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!")});
        QVERIFY(!resultSelectionShown());
        QCOMPARE(dialogs.fileNames.size(), 1); // no file asked for
        QVERIFY(!QFileInfo::exists(refused));
        dialogs.fileNames.clear();
        const QString after = dir.filePath(QStringLiteral("after.json"));
        dialogs.fileNames.enqueue(after);
        QVERIFY(w->saveIqFileFromMenu());
        QVERIFY(!savedLsc(before).isEmpty());
        QCOMPARE(savedLsc(after), savedLsc(before));
    }

    // A camera-sized raw used to widen the LSC page to its preview's size, squeezing the
    // options-and-log column and cutting the tag column; now the preview is scaled into
    // the label and the window keeps its layout.
    void largeRawPreviewChangedTheLayout()
    {
        constexpr int bigWidth = 4000, bigHeight = 3000;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString raw = dir.filePath(QStringLiteral("CWF_chart_0.raw"));
        QVERIFY(SyntheticRaws::writeRaw(raw, SyntheticRaws::flatField(bigWidth, bigHeight, 0, 64, 800, kLights[0].gains)));

        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        ui->OptionsWidth->setText(QString::number(bigWidth));
        ui->OptionsHeight->setText(QString::number(bigHeight));
        w->rawOptions = RawOptions{bigWidth, bigHeight, 10, 0};
        w->resize(1325, 732);
        w->show();
        ui->tab->setCurrentWidget(ui->tabLSC);
        layoutchecks::settle();
        const auto before = layoutchecks::layoutOf(w.get());
        const int logWidth = ui->DebugInfo->width();

        dialogs.fileLists.enqueue({raw});
        w->lsc_load_raw_files_on_clicked();
        layoutchecks::settle();
        QCOMPARE(ui->showInputImage->pixmap(Qt::ReturnByValue).size(), QSize(bigWidth, bigHeight));
        QCOMPARE(ui->DebugInfo->width(), logWidth);
        QCOMPARE(layoutchecks::moved(before, layoutchecks::layoutOf(w.get())), QStringList());
        // The whole tag shows in its column.
        const QString tag = ui->tableLSCData->item(0, 1)->text();
        QVERIFY2(QFontMetrics(ui->tableLSCData->font()).horizontalAdvance(tag) < ui->tableLSCData->columnWidth(1),
                 qPrintable(QString::number(ui->tableLSCData->columnWidth(1))));
        QVERIFY(layoutchecks::newestLineVisible(ui->DebugInfo));
    }

    void settings()
    {
        auto w = window();
        auto *ui = w->form();
        QCOMPARE(w->lscGainLimit, 8191);
        ui->comboLSCMaxGain->setCurrentIndex(0);
        QCOMPARE(w->lscGainLimit, 4095);
        QCOMPARE(w->lscImageFilter, 1);
        ui->rBtnGaussian->click();
        QCOMPARE(w->lscImageFilter, 0);
        ui->rBtnMedian->click();
        QCOMPARE(w->lscImageFilter, 1);
    }
};

QTEST_MAIN(TestLscPage)
#include "tst_lscpage.moc"
