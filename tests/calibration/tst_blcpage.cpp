// The black-level tab of the calibration window, headless with scripted dialogs:
// loading, calibrating, the edits, the ISO combo, the curve and the save.
#include "CalibrationToolZV62x.h"
#include "ChartChecks.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "LayoutChecks.h"
#include "SceneSelectionDialog.h"
#include "RawLayoutAnswer.h"
#include "ScriptedDialogs.h"
#include "SyntheticRaws.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
QT_CHARTS_USE_NAMESPACE
#include "WorkingDir.h"
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"
#include "ui_dialogOptions.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>
#include <memory>

namespace {

const double kDarkLevels[4] = {64, 66, 65, 63}; // R, Gr, Gb, B in 10 bits

QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

QStringList logLines(const CalibrationToolZV62x &w)
{
    const QString text = w.logText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("xx");
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The four black-level arrays of a saved IQ file (its first scene), R, Gr, Gb, B.
QVector<QVector<double>> savedBlcArrays(const QString &path)
{
    const QJsonObject scene = QJsonDocument::fromJson(JsonParser::readFile(path))
                                  .object()[QStringLiteral("main_scene")].toArray()[0].toObject()
                                  [QStringLiteral("sub_scene")].toArray()[0].toObject()
                                  [QStringLiteral("scene_isp21")].toObject();
    const QJsonObject data = scene[QStringLiteral("ablc_calib")].toObject()[QStringLiteral("BlcTuningPara")]
                                 .toObject()[QStringLiteral("BLC_Data")].toObject();
    QVector<QVector<double>> arrays;
    for (const char *name : {"R_Channel", "Gr_Channel", "Gb_Channel", "B_Channel"}) {
        QVector<double> values;
        for (const QJsonValue &v : data[QLatin1String(name)].toArray())
            values << v.toDouble();
        arrays << values;
    }
    return arrays;
}

// The small darks of the save tests: 16 x 8, 10 bits, BGGR, without noise.
const RawOptions kSmall{16, 8, 10, 0};

// A dark set: ISO -> the 10-bit sample of each channel (R, Gr, Gb, B). A channel's level
// in the IQ file's 12-bit scale is that sample times 4.
using DarkSet = QMap<int, std::array<int, 4>>;

// The first folder: ISO 50, 100 and 200, each of its own levels.
const DarkSet kFirstDarks{{50, {32, 33, 34, 35}}, {100, {48, 49, 50, 51}}, {200, {56, 57, 58, 59}}};
// The second folder: ISO 50 only, of other levels.
const DarkSet kSecondDarks{{50, {40, 41, 42, 43}}};

// What Save writes for a run over darks: each ISO index takes the level of the nearest
// ISO of the run at or below it, the lowest ISO of the run where none is below.
QVector<QVector<double>> expectedArrays(const DarkSet &darks)
{
    const QVector<int> isos{50, 100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 51200, 102400, 204800};
    QVector<QVector<double>> arrays(4);
    for (int c = 0; c < 4; ++c)
        for (int iso : isos) {
            auto below = darks.upperBound(iso);
            const int sample = below == darks.begin() ? darks.first()[c] : std::prev(below).value()[c];
            arrays[c] << double(sample * 4);
        }
    return arrays;
}

void writeDarkSet(const QString &folder, const DarkSet &darks)
{
    for (auto it = darks.begin(); it != darks.end(); ++it) {
        const double levels[4] = {double(it.value()[0]), double(it.value()[1]), double(it.value()[2]),
                                  double(it.value()[3])};
        const QString sub = folder + QLatin1Char('/') + QString::number(it.key());
        QVERIFY(QDir().mkpath(sub));
        QVERIFY(SyntheticRaws::writeRaw(sub + QStringLiteral("/dark.raw"),
                                        SyntheticRaws::darkFrame(kSmall.width, kSmall.height, kSmall.bayerPattern,
                                                                 levels, 0.0, 1)));
    }
}

// What Save does after an action between the run and it.
struct SaveAfterAction
{
    const char *name;
    // Done between Calibrate over the first folder and Save.
    std::function<void(CalibrationToolZV62x &, ScriptedDialogs &, const QString &first, const QString &second)> act;
    bool refused;                         // Save refuses and writes nothing
    const DarkSet *saved;                 // else: the darks of the run whose levels are written
    std::function<void(QVector<QVector<double>> &)> edited; // typed levels on top of those
};

} // namespace

class TestBlcPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QString mDarks;
    std::unique_ptr<WorkingDir> mCwd;

    // A window with raw options (1920 x 1080, 10 bits, BGGR unless given) and the
    // default IQ file.
    std::unique_ptr<CalibrationToolZV62x> window(const RawOptions &options = RawOptions{1920, 1080, 10, 0})
    {
        CalibrationToolParam p;
        p.uiFilePath = repo(QStringLiteral("config/ui/ui_isp21.json"));
        auto w = std::make_unique<CalibrationToolZV62x>(p);
        auto *ui = w->form();
        ui->OptionsWidth->setText(QString::number(options.width));
        ui->OptionsHeight->setText(QString::number(options.height));
        ui->OptionsBits->setText(QString::number(options.bitDepth));
        ui->OptionsBayer->setText(QStringLiteral("BGGR"));
        w->rawOptions = options;
        w->dialogRawOptions = options;
        // The default IQ file through the window's menu, its first scene chosen.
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
        ui->actionLoad_IQ_File->trigger();
        return w;
    }

    static QStringList edits(CalibrationToolZV62x &w)
    {
        auto *ui = w.form();
        return {ui->editAverageR->text(), ui->editAverageGr->text(), ui->editAverageGb->text(),
                ui->editAverageB->text()};
    }

    static QStringList placeholders(CalibrationToolZV62x &w)
    {
        auto *ui = w.form();
        return {ui->editAverageR->placeholderText(), ui->editAverageGr->placeholderText(),
                ui->editAverageGb->placeholderText(), ui->editAverageB->placeholderText()};
    }

    static void load(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &folder)
    {
        dialogs.fileNames.enqueue(folder);
        w.blc_load_raw_files_on_clicked();
    }

    // Answers the scene dialog of an IQ load with its first scene, and the options dialog
    // with options.
    static void answerDialogs(ScriptedDialogs &dialogs, const RawOptions &options)
    {
        dialogs.onDialog = [options](QDialog *d) {
            if (auto *scenes = qobject_cast<SceneSelectionDialog *>(d)) {
                scenes->form->listWidget->setCurrentRow(0);
                scenes->ok_on_clicked();
                return int(QDialog::Accepted);
            }
            if (auto *o = dynamic_cast<dialogOptions *>(d)) {
                o->form()->editWidth->setText(QString::number(options.width));
                o->form()->editHeight->setText(QString::number(options.height));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
    }

    static void loadIq(CalibrationToolZV62x &w, ScriptedDialogs &dialogs)
    {
        answerDialogs(dialogs, w.rawOptions);
        dialogs.fileNames.enqueue(repo(QStringLiteral("config/defaultIQ.json")));
        w.form()->actionLoad_IQ_File->trigger();
    }

    static void editOptions(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const RawOptions &options)
    {
        answerDialogs(dialogs, options);
        w.form()->pushButton->click();
    }

    // "Edit Options" answered with another bit depth or Bayer pattern (indices of the
    // dialog's combos), the size kept.
    static void editLayout(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, int bitsIndex, int bayerIndex)
    {
        dialogs.onDialog = rawLayoutAnswer(bitsIndex, bayerIndex);
        w.form()->pushButton->click();
    }

    // Typed key by key over the whole text of "editAverageR" (ISO 50 shown); the edit then
    // shows `shown`.
    static void typeOverR(CalibrationToolZV62x &w, const char *typed, const char *shown)
    {
        QLineEdit *edit = w.form()->editAverageR;
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(typed));
        QCOMPARE(edit->text(), QLatin1String(shown));
    }

    static void deleteFirstRow(CalibrationToolZV62x &w)
    {
        auto *button = qobject_cast<QPushButton *>(w.form()->tableBLCData->cellWidget(0, 0));
        QVERIFY(button);
        button->click();
    }

    // Each action that may come between a run and its Save, and what Save then does.
    static const QVector<SaveAfterAction> &saveActions()
    {
        static const QVector<SaveAfterAction> actions{
            {"nothing between", [](CalibrationToolZV62x &, ScriptedDialogs &, const QString &, const QString &) {},
             false, &kFirstDarks, nullptr},
            {"a row's x",
             [](CalibrationToolZV62x &w, ScriptedDialogs &, const QString &, const QString &) { deleteFirstRow(w); },
             true, nullptr, nullptr},
            {"a second folder of fewer ISOs",
             [](CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &, const QString &second) {
                 deleteFirstRow(w);
                 load(w, dialogs, second);
             },
             true, nullptr, nullptr},
            {"a second folder of fewer ISOs, calibrated",
             [](CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &, const QString &second) {
                 deleteFirstRow(w);
                 load(w, dialogs, second);
                 w.blc_calibrate_on_clicked();
             },
             false, &kSecondDarks, nullptr},
            {"Edit Options, another size",
             [](CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &, const QString &) {
                 editOptions(w, dialogs, RawOptions{32, 8, 10, 0});
             },
             true, nullptr, nullptr},
            {"Edit Options, the same size",
             [](CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &, const QString &) {
                 editOptions(w, dialogs, kSmall);
             },
             false, &kFirstDarks, nullptr},
            {"Load IQ File",
             [](CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &, const QString &) {
                 loadIq(w, dialogs);
             },
             true, nullptr, nullptr},
            {"Load IQ File, calibrated again",
             [](CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &, const QString &) {
                 loadIq(w, dialogs);
                 w.blc_calibrate_on_clicked();
             },
             false, &kFirstDarks, nullptr},
            {"ISO 400, of no level, shown in the combo",
             [](CalibrationToolZV62x &w, ScriptedDialogs &, const QString &, const QString &) {
                 w.form()->comboBLCISO->setCurrentIndex(3);
             },
             false, &kFirstDarks, nullptr},
            {"Gr typed at ISO 100",
             [](CalibrationToolZV62x &w, ScriptedDialogs &, const QString &, const QString &) {
                 w.form()->comboBLCISO->setCurrentIndex(1);
                 w.form()->editAverageGr->setText(QStringLiteral("300"));
             },
             false, &kFirstDarks, [](QVector<QVector<double>> &arrays) { arrays[1][1] = 300.0; }},
            {"Edit Options, only the bits",
             [](CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &, const QString &) {
                 editLayout(w, dialogs, 2, 0);
             },
             true, nullptr, nullptr},
            {"Edit Options, only the Bayer pattern",
             [](CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &, const QString &) {
                 editLayout(w, dialogs, 1, 1);
             },
             true, nullptr, nullptr},
            // The edits take whole numbers 0 .. 4095 key by key: what they show is saved
            // (200000000 was saved as -68435456, abc as 0, 4096 and -5 as typed).
            {"R typed 200000000",
             [](CalibrationToolZV62x &w, ScriptedDialogs &, const QString &, const QString &) {
                 typeOverR(w, "200000000", "2000");
             },
             false, &kFirstDarks, [](QVector<QVector<double>> &arrays) { arrays[0][0] = 2000.0; }},
            {"R typed abc",
             [](CalibrationToolZV62x &w, ScriptedDialogs &, const QString &, const QString &) {
                 typeOverR(w, "abc", "128");
             },
             false, &kFirstDarks, nullptr},
            {"R typed 4096",
             [](CalibrationToolZV62x &w, ScriptedDialogs &, const QString &, const QString &) {
                 typeOverR(w, "4096", "409");
             },
             false, &kFirstDarks, [](QVector<QVector<double>> &arrays) { arrays[0][0] = 409.0; }},
            {"R typed -5",
             [](CalibrationToolZV62x &w, ScriptedDialogs &, const QString &, const QString &) {
                 typeOverR(w, "-5", "5");
             },
             false, &kFirstDarks, [](QVector<QVector<double>> &arrays) { arrays[0][0] = 5.0; }},
        };
        return actions;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mCwd = std::make_unique<WorkingDir>(mDir.path());
        mDarks = mDir.filePath(QStringLiteral("darks"));
        QVERIFY(QDir().mkpath(mDarks));
        for (int k = 0; k < 2; ++k) {
            const cv::Mat dark = SyntheticRaws::darkFrame(1920, 1080, 0, kDarkLevels, 2.0, uint64_t(k + 1));
            for (const char *gain : {"1.0", "2.0", "8.0"})
                QVERIFY(SyntheticRaws::writeRaw(
                    mDarks + QStringLiteral("/derad_s_dark_1920_1080_10bpp_%1x_0.01s_lcg_normL_single_%2.raw")
                                 .arg(QLatin1String(gain))
                                 .arg(k),
                    dark));
        }
    }

    void cleanupTestCase() { mCwd.reset(); }

    // Calibrating while the combo shows ISO 400 leaves that ISO's row as computed and
    // shows ISO 50's levels under ISO 50.
    void calibrateShowsIso50AndKeepsTheRows()
    {
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        QVERIFY(w->model()->iqLoaded);
        load(*w, dialogs, mDarks);
        QCOMPARE(ui->tableBLCData->rowCount(), 6);
        QCOMPARE(ui->tableBLCData->item(0, 1)->text(), QStringLiteral("50"));
        QCOMPARE(ui->tableBLCData->item(5, 1)->text(), QStringLiteral("400"));
        QVERIFY(ui->tableBLCData->item(5, 2)->text().endsWith(QStringLiteral("single_1")));
        QCOMPARE(ui->tableBLCData->item(5, 2)->toolTip(), ui->tableBLCData->item(5, 2)->text());
        QVERIFY(!(ui->tableBLCData->item(0, 1)->flags() & Qt::ItemIsEditable));
        QVERIFY(qobject_cast<QPushButton *>(ui->tableBLCData->cellWidget(0, 0)));
        QVERIFY(logLines(*w).contains(QStringLiteral("->INFO(BLC): Raw Image loaded successfully.")));

        ui->comboBLCISO->setCurrentIndex(3);
        w->blc_calibrate_on_clicked();
        const int expected[4] = {4096, 4224, 4160, 4032};
        for (int c = 0; c < 4; ++c) {
            for (int i : {0, 1, 3})
                QCOMPARE(w->blcLevel(c, i), expected[c]);
            QCOMPARE(w->blcLevel(c, 2), -1);
            QCOMPARE(w->blackLevelsInUse().levels[c], expected[c]);
        }
        QCOMPARE(ui->comboBLCISO->currentIndex(), 0);
        QCOMPARE(ui->editAverageR->text(), QStringLiteral("256"));
        QCOMPARE(ui->editAverageGr->text(), QStringLiteral("264"));
        QCOMPARE(ui->editAverageGb->text(), QStringLiteral("260"));
        QCOMPARE(ui->editAverageB->text(), QStringLiteral("252"));
        QVERIFY(w->isBlcCalibrated());
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));

        // The combo shows each ISO's own row.
        ui->comboBLCISO->setCurrentIndex(2);
        QCOMPARE(ui->editAverageR->text(), QString());
        ui->comboBLCISO->setCurrentIndex(3);
        QCOMPARE(ui->editAverageB->text(), QStringLiteral("252"));
        QCOMPARE(w->blcLevel(3, 2), -1);

        // The curve: a spline and a scatter per channel, one point per ISO.
        const QList<QAbstractSeries *> series = ui->chartGainCurve->chart()->series();
        QCOMPARE(series.size(), 8);
        auto *spline = qobject_cast<QSplineSeries *>(series.at(0));
        QVERIFY(spline);
        QCOMPARE(spline->name(), QStringLiteral("R"));
        QCOMPARE(spline->pen().color(), QColor(0xB22222));
        QCOMPARE(spline->points(), (QList<QPointF>{{50, 256}, {100, 256}, {400, 256}}));
        auto *scatter = qobject_cast<QScatterSeries *>(series.at(7));
        QVERIFY(scatter);
        QCOMPARE(scatter->name(), QStringLiteral("B"));
        QCOMPARE(scatter->markerSize(), 8.0);
        QCOMPARE(scatter->points().last(), QPointF(400, 252));

        // At the window's default size the legend names each channel once, whole (it
        // listed every channel twice, for its curve and for its points).
        w->resize(1325, 732);
        ui->tab->setCurrentWidget(ui->tabBLC);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        layoutchecks::settle();
        QChart *chart = ui->chartGainCurve->chart();
        QCOMPARE(chartchecks::shownLegendEntries(chart), (QStringList{"R", "Gr", "Gb", "B"}));
        const QStringList texts = layoutchecks::sceneTexts(chart->scene());
        for (const char *name : {"R", "Gr", "Gb", "B"})
            QCOMPARE(texts.count(QLatin1String(name)), 1);
        for (const QString &text : texts)
            QVERIFY2(!text.contains(QLatin1String("...")), qPrintable(text));
    }

    void saveWritesTheFilledArrays()
    {
        ScriptedDialogs dialogs;
        auto w = window();
        load(*w, dialogs, mDarks);
        w->blc_calibrate_on_clicked();
        const QString out = mDir.filePath(QStringLiteral("saved.json"));
        dialogs.fileNames.enqueue(out);
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
        IQModel *m = w->model();
        float r[13], b[13];
        QCOMPARE(m->ReadFloatArrayFromJsonIQ(QStringLiteral("/ablc_calib/BlcTuningPara/BLC_Data/R_Channel"), r, 13), 13);
        QCOMPARE(m->ReadFloatArrayFromJsonIQ(QStringLiteral("/ablc_calib/BlcTuningPara/BLC_Data/B_Channel"), b, 13), 13);
        for (int i = 0; i < 13; ++i) {
            QCOMPARE(r[i], i < 3 ? 256.0f : float(w->blcLevel(0, 3) * 0.0625));
            QCOMPARE(b[i], 252.0f);
        }
        // The file holds the same arrays.
        const QJsonObject scene = QJsonDocument::fromJson(JsonParser::readFile(out))
                                      .object()[QStringLiteral("main_scene")].toArray()[0].toObject()
                                      [QStringLiteral("sub_scene")].toArray()[0].toObject()
                                      [QStringLiteral("scene_isp21")].toObject();
        const QJsonObject data = scene[QStringLiteral("ablc_calib")].toObject()[QStringLiteral("BlcTuningPara")]
                                     .toObject()[QStringLiteral("BLC_Data")].toObject();
        const QJsonArray savedR = data[QStringLiteral("R_Channel")].toArray();
        const QJsonArray savedGr = data[QStringLiteral("Gr_Channel")].toArray();
        QCOMPARE(savedR.size(), 13);
        for (int i = 0; i < 13; ++i) {
            QCOMPARE(savedR[i].toDouble(), double(r[i]));
            QCOMPARE(savedGr[i].toDouble(), 264.0);
        }

        // A cancelled save dialog is no success.
        const int lines = logLines(*w).size();
        w->blc_save_result_on_clicked();
        QVERIFY(!logLines(*w).mid(lines).contains(QStringLiteral("->INFO(BLC): Result saved successfully.")));
    }

    // A raw that does not fit the raw options is refused: its ISO gets no level, the run
    // names it, and a run that measured nothing leaves no level of an earlier run to save.
    void rawOfAnotherSizeIsRefused_data()
    {
        QTest::addColumn<QVector<int>>("isos");      // one raw "<iso>.raw" in the sub-folder of each
        QTest::addColumn<QVector<qint64>>("sizes");  // the size of each raw
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<bool>("calibrated");
        const qint64 good = 1920 * 1080 * 2;
        QTest::newRow("one byte more") << QVector<int>{100} << QVector<qint64>{good + 1}
                                       << QStringLiteral("->ERROR(BLC): Calibration failed for ISO 100.") << false;
        QTest::newRow("half") << QVector<int>{100} << QVector<qint64>{good / 2}
                              << QStringLiteral("->ERROR(BLC): Calibration failed for ISO 100.") << false;
        QTest::newRow("two bytes") << QVector<int>{400} << QVector<qint64>{2}
                                   << QStringLiteral("->ERROR(BLC): Calibration failed for ISO 400.") << false;
        QTest::newRow("640 x 480") << QVector<int>{100, 400} << QVector<qint64>{640 * 480 * 2, 640 * 480 * 2}
                                   << QStringLiteral("->ERROR(BLC): Calibration failed for ISO 100, ISO 400.") << false;
        QTest::newRow("ISO 50 fits, ISO 100 one byte short")
            << QVector<int>{50, 100} << QVector<qint64>{good, good - 1}
            << QStringLiteral("->ERROR(BLC): Calibration failed for ISO 100.") << true;
    }

    void rawOfAnotherSizeIsRefused()
    {
        QFETCH(QVector<int>, isos);
        QFETCH(QVector<qint64>, sizes);
        QFETCH(QString, lastLine);
        QFETCH(bool, calibrated);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList refusals;
        for (int k = 0; k < isos.size(); ++k) {
            const QString name = QString::number(isos[k]);
            QVERIFY(QDir(dir.path()).mkdir(name));
            const QString raw = dir.filePath(name + QLatin1Char('/') + name + QStringLiteral(".raw"));
            QVERIFY(QFile::copy(mDarks + QStringLiteral("/derad_s_dark_1920_1080_10bpp_1.0x_0.01s_lcg_normL_single_0.raw"),
                                raw));
            QFile f(raw);
            QVERIFY(f.resize(sizes[k]));
            if (sizes[k] != 1920 * 1080 * 2)
                refusals << QStringLiteral("->ERROR(BLC): %1.raw: %2 bytes, expected 4147200 bytes for the raw options.")
                                .arg(name)
                                .arg(sizes[k]);
        }
        ScriptedDialogs dialogs;
        auto w = window();
        // An earlier run over other raws calibrated the page.
        load(*w, dialogs, mDarks);
        w->blc_calibrate_on_clicked();
        QVERIFY(w->isBlcCalibrated());
        w->slotDeleteBlcRawFile();

        load(*w, dialogs, dir.path());
        const int mark = logLines(*w).size();
        w->blc_calibrate_on_clicked();
        const QStringList run = logLines(*w).mid(mark);
        QCOMPARE(run.mid(0, refusals.size()), refusals);
        QCOMPARE(run.last(), lastLine);
        QVERIFY(!run.contains(QStringLiteral("->INFO: Calibration is successful.")));
        for (int iso : isos)
            if (iso != 50)
                QCOMPARE(w->blcLevel(0, w->isoToIndex(iso)), -1);
        QCOMPARE(w->isBlcCalibrated(), calibrated);
        if (calibrated)
            return;
        // No run's level is in use: the IQ file's are, greyed in the empty edits.
        for (int c = 0; c < 4; ++c)
            QCOMPARE(w->blackLevelsInUse().levels[c], 1024);
        QCOMPARE(edits(*w), (QStringList{"", "", "", ""}));
        QCOMPARE(placeholders(*w), (QStringList{"64", "64", "64", "64"}));

        // Save refuses and the IQ file stays as it was.
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        QFile before(iq);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        dialogs.fileNames.enqueue(iq);
        const int saveMark = logLines(*w).size();
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).mid(saveMark), QStringList{QStringLiteral("->INFO(BLC): Please calibrate the BLC parameter!")});
        QFile after(iq);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    // A raw of another size among two gives its ISO no level.
    void rawOfAnotherSizeAmongTwoFailsItsIso()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("50")));
        QVERIFY(QFile::copy(mDarks + QStringLiteral("/derad_s_dark_1920_1080_10bpp_1.0x_0.01s_lcg_normL_single_0.raw"),
                            dir.filePath(QStringLiteral("50/a.raw"))));
        touch(dir.filePath(QStringLiteral("50/b.raw")));
        ScriptedDialogs dialogs;
        auto w = window();
        load(*w, dialogs, dir.path());
        w->blc_calibrate_on_clicked();
        QVERIFY(logLines(*w).contains(
            QStringLiteral("->ERROR(BLC): b.raw: 2 bytes, expected 4147200 bytes for the raw options.")));
        QCOMPARE(logLines(*w).last(), QStringLiteral("->ERROR(BLC): Calibration failed for ISO 50."));
        QCOMPARE(w->blcLevel(0, 0), -1);
        QCOMPARE(w->form()->editAverageR->text(), QString());
    }

    void typedLevelsAreStoredAtTheComboIso()
    {
        auto w = window();
        auto *ui = w->form();
        // Without a run the edits are empty and show, greyed, the IQ file's levels that
        // every page uses meanwhile.
        QCOMPARE(edits(*w), (QStringList{"", "", "", ""}));
        QCOMPARE(placeholders(*w), (QStringList{"64", "64", "64", "64"}));
        QVERIFY(!w->isBlcCalibrated());
        ui->editAverageR->setText(QStringLiteral("65"));
        QCOMPARE(w->blcLevel(0, 0), 1040);
        // The page's levels are used once each channel has one: the IQ file's meanwhile.
        QCOMPARE(w->blackLevelsInUse().text(), QStringLiteral("64/64/64/64"));
        ui->comboBLCISO->setCurrentIndex(4);
        QCOMPARE(ui->editAverageR->text(), QString()); // ISO 800 has no level
        ui->editAverageGb->setText(QStringLiteral("70"));
        QCOMPARE(w->blcLevel(2, 4), 1120);
        QCOMPARE(w->blackLevelsInUse().text(), QStringLiteral("64/64/64/64"));
        QCOMPARE(w->blcLevel(0, 0), 1040);
        ui->comboBLCISO->setCurrentIndex(0);
        // Each edit shows its own level at the ISO, the others the IQ file's greyed.
        QCOMPARE(edits(*w), (QStringList{"65", "", "", ""}));
        QCOMPARE(placeholders(*w), (QStringList{"64", "64", "64", "64"}));
        QCOMPARE(w->blcLevel(0, 0), 1040); // showing wrote nothing back

        // Typed levels are in use exactly as Save writes them: Save writes them, by the fill
        // rule of a run (ISO 800's Gb is the typed 70, every other ISO the typed 65).
        for (QLineEdit *e : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB})
            e->setText(QStringLiteral("65"));
        QVERIFY(w->isBlcCalibrated());
        ScriptedDialogs dialogs;
        const QString iq = mDir.filePath(QStringLiteral("typed.json"));
        dialogs.fileNames.enqueue(iq);
        const int mark = logLines(*w).size();
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).mid(mark),
                 (QStringList{QStringLiteral("->INFO: Save parameter to ") + iq,
                              QStringLiteral("->INFO(BLC): Result saved successfully.")}));
        const QVector<QVector<double>> saved = savedBlcArrays(iq);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(saved[c].size(), 13);
            for (int i = 0; i < 13; ++i)
                QCOMPARE(saved[c][i], c == 2 && i >= 4 ? 70.0 : 65.0);
        }

        QCOMPARE(w->blackLevelsInUse().text(), QStringLiteral("65/65/65/65"));
        ui->editAverageR->clear();
        QCOMPARE(w->blcLevel(0, 0), -1);
        // R has no level of the page left: the IQ file's four are in use again, those
        // saved above.
        QCOMPARE(w->blackLevelsInUse().text(), QStringLiteral("65/65/65/65"));
        QCOMPARE(w->iqBlackLevels().text(), QStringLiteral("65/65/65/65"));
    }

    // A level cleared and typed again after a run, while another page's Calibrate took the
    // IQ file's levels in between (the page's four were no longer whole): the level typed
    // back joined the IQ file's other three (2048/1024/1024/1024 in use, the page showing
    // and saving the run's), so the pages subtracted levels shown nowhere.
    void levelTypedAgainJoinedTheIqFilesOtherLevels()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString first = dir.filePath(QStringLiteral("first"));
        writeDarkSet(first, kFirstDarks);
        ScriptedDialogs dialogs;
        auto w = window(kSmall);
        load(*w, dialogs, first);
        w->blc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));
        const BlackLevels inUse = w->blackLevelsInUse();
        int run[4];
        std::copy(inUse.levels.begin(), inUse.levels.end(), run);
        for (int c = 0; c < 4; ++c)
            QVERIFY(run[c] != 1024); // not the IQ file's 64

        auto *ui = w->form();
        const QString r = ui->editAverageR->text();
        ui->editAverageR->clear();
        w->bnr_calibrate_on_clicked(); // no raws: it only asks for the levels in use
        ui->editAverageR->setText(r);
        QVERIFY(w->isBlcCalibrated());
        for (int c = 0; c < 4; ++c)
            QCOMPARE(w->blackLevelsInUse().levels[c], run[c]);
    }

    // Noisy darks measure levels of no whole number (a 10-bit mean near 40.1 is about 2566 on
    // the 16-bit scale, 160.375): the edits showed them cut ("160") while Save wrote 160.375,
    // and the shown levels typed again were other levels than those in use. Each edit shows
    // its level exactly, Save writes exactly what the edits show, the levels in use are
    // those, and typing them again changes nothing.
    void noisyDarksWereShownCut()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const double means[4] = {40.1, 41.3, 39.7, 40.6};
        for (int iso : {50, 100}) {
            const QString sub = dir.filePath(QString::number(iso));
            QVERIFY(QDir().mkpath(sub));
            QVERIFY(SyntheticRaws::writeRaw(sub + QStringLiteral("/dark.raw"),
                                            SyntheticRaws::darkFrame(kSmall.width, kSmall.height, kSmall.bayerPattern,
                                                                     means, 2.0, uint64_t(iso))));
        }
        ScriptedDialogs dialogs;
        auto w = window(kSmall);
        auto *ui = w->form();
        load(*w, dialogs, dir.path());
        w->blc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));
        // Each level as a decimal of the 12-bit scale: sixteenths have at most four decimals.
        const auto shownAt = [&w](int isoIndex) {
            QStringList shown;
            for (int c = 0; c < 4; ++c)
                shown << QString::number(w->blcLevel(c, isoIndex) / 16.0, 'f', 4).remove(QRegularExpression("\\.?0+$"));
            return shown;
        };
        const QStringList iso50 = shownAt(0);
        bool fraction = false;
        for (int c = 0; c < 4; ++c)
            fraction = fraction || w->blcLevel(c, 0) % 16 != 0;
        QVERIFY2(fraction, qPrintable(iso50.join('/'))); // the fixture's darks are noisy
        QCOMPARE(edits(*w), iso50);
        QCOMPARE(w->blackLevelsInUse().text(), iso50.join('/'));

        // The shown levels typed again, key by key, are the same levels.
        const BlackLevels inUse = w->blackLevelsInUse();
        QLineEdit *const fields[4] = {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB};
        for (int c = 0; c < 4; ++c) {
            fields[c]->selectAll();
            QTest::keyClicks(fields[c], iso50[c]);
            QCOMPARE(fields[c]->text(), iso50[c]);
        }
        QCOMPARE(w->blackLevelsInUse(), inUse);

        // Save writes what the edits show, at every ISO.
        ui->comboBLCISO->setCurrentIndex(1);
        const QStringList iso100 = shownAt(1);
        QCOMPARE(edits(*w), iso100);
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        dialogs.fileNames.enqueue(iq);
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
        const QVector<QVector<double>> saved = savedBlcArrays(iq);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(saved[c][0], iso50[c].toDouble());
            for (int i = 1; i < 13; ++i)
                QCOMPARE(saved[c][i], iso100[c].toDouble());
        }
        // The levels in use are the ones the file holds now.
        QCOMPARE(w->blackLevelsInUse(), inUse);
    }

    // The R edit typed over key by key: it takes levels in sixteenths of 0 .. 4095 only; a
    // text on its way to one changes nothing until it is one, and the edit left shows the
    // level it holds. (The edits took whole numbers only: "160.375" became "1603".)
    void levelsTypedInSixteenths_data()
    {
        QTest::addColumn<QString>("typed"); // over the run's 128 at ISO 50
        QTest::addColumn<QString>("shown"); // the edit then
        QTest::addColumn<int>("level");     // the page's R level at ISO 50 then, 16-bit scale
        QTest::addColumn<QString>("left");  // the edit once left
        QTest::newRow("a sixteenth") << "160.375" << "160.375" << 2566 << "160.375";
        QTest::newRow("four decimals") << "12.0625" << "12.0625" << 193 << "12.0625";
        QTest::newRow("trailing zero") << "160.3750" << "160.3750" << 2566 << "160.375";
        // ("160" on the way is a level: the page holds it till the text is a level again.)
        QTest::newRow("on its way to a sixteenth") << "160.3" << "160.3" << 2560 << "160";
        QTest::newRow("no sixteenth") << "160.33" << "160.3" << 2560 << "160";
        QTest::newRow("a leading zero") << "0160" << "0160" << 2560 << "160";
        QTest::newRow("a point last") << "160." << "160." << 2560 << "160";
        QTest::newRow("the largest") << "4095" << "4095" << 65520 << "4095";
        QTest::newRow("above the largest") << "4095.5" << "4095." << 65520 << "4095";
        QTest::newRow("4096") << "4096" << "409" << 6544 << "409";
        QTest::newRow("two points") << "1.2.3" << "1.2" << 16 << "1";
        QTest::newRow("a point first") << ".5" << "5" << 80 << "5";
        QTest::newRow("a letter") << "12a" << "12" << 192 << "12";
        QTest::newRow("a sign") << "-5" << "5" << 80 << "5";
    }

    void levelsTypedInSixteenths()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, level);
        QFETCH(QString, left);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeDarkSet(dir.path(), kFirstDarks);
        ScriptedDialogs dialogs;
        auto w = window(kSmall);
        load(*w, dialogs, dir.path());
        w->blc_calibrate_on_clicked();
        QCOMPARE(w->form()->editAverageR->text(), QStringLiteral("128"));
        QLineEdit *edit = w->form()->editAverageR;
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(w->blcLevel(0, 0), level);
        QCOMPARE(w->blackLevelsInUse().levels[0], level);
        QCOMPARE(w->blackLevelsInUse().levels[3], 140 * 16);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
        QCOMPARE(edit->text(), left);
        QCOMPARE(w->blcLevel(0, 0), level);
    }

    // An ISO the run did not measure showed empty edits over the IQ file's levels greyed
    // (darks at 80 at ISO 50 only: ISO 100 showed 64 while Save wrote 80 there; darks only
    // at ISO 100: ISO 50 showed 64, which the other pages used, while Save wrote ISO 100's
    // levels there). It shows, greyed, the level Save writes at it, and at ISO 50 these are
    // the levels every page uses.
    void unmeasuredIsoShowedTheIqFilesLevels_data()
    {
        QTest::addColumn<int>("darks");       // 0: ISO 50 at 80; 1: the first folder; 2: ISO 100 only
        QTest::addColumn<int>("isoIndex");    // shown in the combo
        QTest::addColumn<QStringList>("greyed");
        QTest::newRow("ISO 100 after ISO 50 only") << 0 << 1 << QStringList{"80", "80", "80", "80"};
        QTest::newRow("ISO 400 after ISO 200") << 1 << 3 << QStringList{"224", "228", "232", "236"};
        QTest::newRow("ISO 50 before ISO 100 only") << 2 << 0 << QStringList{"192", "196", "200", "204"};
    }

    void unmeasuredIsoShowedTheIqFilesLevels()
    {
        QFETCH(int, darks);
        QFETCH(int, isoIndex);
        QFETCH(QStringList, greyed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const DarkSet sets[3] = {DarkSet{{50, {20, 20, 20, 20}}}, kFirstDarks, DarkSet{{100, {48, 49, 50, 51}}}};
        writeDarkSet(dir.path(), sets[darks]);
        ScriptedDialogs dialogs;
        auto w = window(kSmall);
        load(*w, dialogs, dir.path());
        w->blc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));
        w->form()->comboBLCISO->setCurrentIndex(isoIndex);
        QCOMPARE(edits(*w), (QStringList{"", "", "", ""}));
        QCOMPARE(placeholders(*w), greyed);

        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        dialogs.fileNames.enqueue(iq);
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
        const QVector<QVector<double>> saved = savedBlcArrays(iq);
        for (int c = 0; c < 4; ++c)
            QCOMPARE(saved[c][isoIndex], greyed[c].toDouble());
        // Every page uses what Save writes at ISO 50.
        QStringList iso50;
        for (int c = 0; c < 4; ++c) {
            iso50 << QString::number(saved[c][0]);
            QCOMPARE(w->blackLevelsInUse().levels[c], int(saved[c][0] * 16));
        }
        QCOMPARE(w->measuredThroughNow(false).blackLevels.text(), iso50.join('/'));
    }

    // A BLC Save cancelled, or one whose file could not be written, had written the run's
    // levels into the window's IQ file all the same: the next Save of any page wrote them.
    // The window's file stays as it was.
    void unsavedLevelsWereWrittenByTheNextSave_data()
    {
        QTest::addColumn<bool>("cancelled"); // else the file cannot be written
        QTest::newRow("cancelled") << true;
        QTest::newRow("the file cannot be written") << false;
    }

    void unsavedLevelsWereWrittenByTheNextSave()
    {
        QFETCH(bool, cancelled);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeDarkSet(dir.path(), kFirstDarks);
        ScriptedDialogs dialogs;
        auto w = window(kSmall);
        load(*w, dialogs, dir.path());
        w->blc_calibrate_on_clicked();
        const BlackLevels inUse = w->blackLevelsInUse();
        QCOMPARE(inUse.text(), QStringLiteral("128/132/136/140"));

        if (!cancelled)
            dialogs.fileNames.enqueue(dir.filePath(QStringLiteral("no folder/iq.json")));
        const int mark = logLines(*w).size();
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).mid(mark),
                 cancelled ? QStringList()
                           : QStringList{QStringLiteral("->ERROR(BLC): Failed to save IQ file. Can not open file: %1 "
                                                        "(No such file or directory)")
                                             .arg(dir.filePath(QStringLiteral("no folder/iq.json")))});
        QCOMPARE(w->blackLevelsInUse(), inUse);
        QCOMPARE(placeholders(*w), (QStringList{"128", "132", "136", "140"}));

        // The next save writes the window's IQ file: its levels are the loaded file's.
        const QString next = dir.filePath(QStringLiteral("next.json"));
        dialogs.fileNames.enqueue(next);
        w->menu_save_iq_file_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Save parameter to ") + next);
        QCOMPARE(savedBlcArrays(next), QVector<QVector<double>>(4, QVector<double>(13, 64.0)));
        // A good Save then writes the run's.
        const QString good = dir.filePath(QStringLiteral("good.json"));
        dialogs.fileNames.enqueue(good);
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
        QCOMPARE(savedBlcArrays(good), expectedArrays(kFirstDarks));
    }

    // Calibrate over the first folder, an action, Save: Save writes the run's own levels,
    // or refuses once the action changed what the run measured and leaves the file as it
    // was.
    void saveAfterAnAction_data()
    {
        QTest::addColumn<int>("action");
        for (int k = 0; k < saveActions().size(); ++k)
            QTest::newRow(saveActions()[k].name) << k;
    }

    void saveAfterAnAction()
    {
        QFETCH(int, action);
        const SaveAfterAction &step = saveActions()[action];
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString first = dir.filePath(QStringLiteral("first"));
        const QString second = dir.filePath(QStringLiteral("second"));
        writeDarkSet(first, kFirstDarks);
        writeDarkSet(second, kSecondDarks);
        const QString iq = dir.filePath(QStringLiteral("iq.json"));
        QVERIFY(QFile::copy(repo(QStringLiteral("config/defaultIQ.json")), iq));
        const QByteArray before = fileBytes(iq);

        ScriptedDialogs dialogs;
        auto w = window(kSmall);
        load(*w, dialogs, first);
        w->blc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: Calibration is successful."));
        step.act(*w, dialogs, first, second);

        dialogs.fileNames.clear();
        dialogs.fileNames.enqueue(iq);
        const int mark = logLines(*w).size();
        w->blc_save_result_on_clicked();
        const QStringList lines = logLines(*w).mid(mark);
        if (step.refused) {
            QCOMPARE(lines, QStringList{QStringLiteral("->INFO(BLC): Please calibrate the BLC parameter!")});
            QCOMPARE(fileBytes(iq), before);
            // The ended run's levels are neither shown nor used: the IQ file's are.
            QCOMPARE(edits(*w), (QStringList{"", "", "", ""}));
            QCOMPARE(placeholders(*w), (QStringList{"64", "64", "64", "64"}));
            for (int c = 0; c < 4; ++c)
                QCOMPARE(w->blackLevelsInUse().levels[c], 1024);
            QVERIFY(w->form()->chartGainCurve->chart()->series().isEmpty());
            return;
        }
        QCOMPARE(lines, (QStringList{QStringLiteral("->INFO: Save parameter to ") + iq,
                                     QStringLiteral("->INFO(BLC): Result saved successfully.")}));
        QVector<QVector<double>> expected = expectedArrays(*step.saved);
        if (step.edited)
            step.edited(expected);
        QCOMPARE(savedBlcArrays(iq), expected);
    }

    // After another IQ file the page shows that file's levels, the ones the other pages
    // now subtract, and nothing of the run before it.
    void iqReloadShowsTheFilesLevels()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeDarkSet(dir.path(), kFirstDarks);
        ScriptedDialogs dialogs;
        auto w = window(kSmall);
        auto *ui = w->form();
        load(*w, dialogs, dir.path());
        w->blc_calibrate_on_clicked();
        QCOMPARE(ui->editAverageR->text(), QStringLiteral("128"));
        ui->comboBLCISO->setCurrentIndex(2);
        QCOMPARE(ui->editAverageR->text(), QStringLiteral("224"));
        QCOMPARE(ui->chartGainCurve->chart()->series().size(), 8);
        QVERIFY(w->isBlcCalibrated());

        loadIq(*w, dialogs);
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO: IQ xml load successfully."));
        QCOMPARE(edits(*w), (QStringList{"", "", "", ""}));
        QCOMPARE(placeholders(*w), (QStringList{"64", "64", "64", "64"}));
        QCOMPARE(ui->comboBLCISO->currentIndex(), 0);
        for (int c = 0; c < 4; ++c)
            QCOMPARE(w->blackLevelsInUse().levels[c], 1024);
        // The other pages' pre-check takes the file's levels, as the page shows.
        QVERIFY(!w->isBlcCalibrated());
        QVERIFY(ui->chartGainCurve->chart()->series().isEmpty());
        // No ISO shows the run's levels any more.
        for (int i = 0; i < 13; ++i) {
            ui->comboBLCISO->setCurrentIndex(i);
            QCOMPARE(edits(*w), (QStringList{"", "", "", ""}));
        }

        // A new run over the rows still listed shows its own levels again; its Save shows
        // the file's new ones greyed.
        w->blc_calibrate_on_clicked();
        QCOMPARE(edits(*w), (QStringList{"128", "132", "136", "140"}));
        const QString iq = dir.filePath(QStringLiteral("saved.json"));
        dialogs.fileNames.enqueue(iq);
        w->blc_save_result_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
        QCOMPARE(placeholders(*w), (QStringList{"128", "132", "136", "140"}));
    }

    // A sub-folder whose name is no ISO of the list beside ISO 50's: left out at load with
    // one line naming it, and Calibrate measures every ISO it lists. ("0/" was listed and
    // Calibrate logged "iso(0) does not exist." before "Calibration is successful."; the
    // others were logged as "The 0 folder empty!".)
    void subFolderOfNoIsoWasCountedAsIso0_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << QStringLiteral("0");
        QTest::newRow("50a") << QStringLiteral("50a");
        QTest::newRow("999999999") << QStringLiteral("999999999");
    }

    void subFolderOfNoIsoWasCountedAsIso0()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeDarkSet(dir.path(), DarkSet{{50, {32, 33, 34, 35}}});
        QVERIFY(QDir(dir.path()).mkdir(name));
        QVERIFY(QFile::copy(dir.filePath(QStringLiteral("50/dark.raw")), dir.filePath(name + QStringLiteral("/dark.raw"))));
        ScriptedDialogs dialogs;
        auto w = window(kSmall);
        int mark = logLines(*w).size();
        load(*w, dialogs, dir.path());
        QCOMPARE(logLines(*w).mid(mark),
                 (QStringList{QStringLiteral("->INFO(BLC): The sub-folder %1 names no ISO of the list (50 ... 204800): left out.")
                                  .arg(name),
                              QStringLiteral("->INFO(BLC): Raw Image loaded successfully.")}));
        QCOMPARE(w->blcIsoList, QVector<int>{50});
        QCOMPARE(w->form()->tableBLCData->rowCount(), 1);
        mark = logLines(*w).size();
        w->blc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).mid(mark), QStringList{QStringLiteral("->INFO: Calibration is successful.")});
        QCOMPARE(edits(*w), (QStringList{"128", "132", "136", "140"}));
    }

    // A folder whose darks a noise load renamed (one captured frame of no ISO left) logged
    // "Raw Image loaded successfully." beside an empty table.
    void successLoggedBesideAnEmptyTable()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (int f = 1; f <= 4; ++f)
            QVERIFY(QFile::copy(mDarks + QStringLiteral("/derad_s_dark_1920_1080_10bpp_1.0x_0.01s_lcg_normL_single_0.raw"),
                                dir.filePath(QStringLiteral("1xnormLsinglelcg_f%1_1920_1080_10_0_50_10_1024_1024_1024_1024.raw")
                                                 .arg(f))));
        touch(dir.filePath(QStringLiteral("derad_s_dark_1920_1080_10bpp_3.0x_0.01s_lcg_normL_single_0.raw")));
        ScriptedDialogs dialogs;
        auto w = window();
        const int mark = logLines(*w).size();
        load(*w, dialogs, dir.path());
        QCOMPARE(logLines(*w).mid(mark),
                 QStringList{QStringLiteral(
                     "->ERROR(BLC): No ISO was loaded: no raw file of a captured name (derad_..._<gain>x_...) has the gain "
                     "of an ISO of the list, ISO / 50 (1.0x for ISO 50 up to 4096.0x for ISO 204800).")});
        QCOMPARE(w->form()->tableBLCData->rowCount(), 0);
        QVERIFY(w->blcIsoList.isEmpty());
        QVERIFY(w->blcIsoFiles.isEmpty());
        // nothing to calibrate, and another folder can be loaded without a delete first
        w->blc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("INFO(BLC): Please import the raw files at first!"));
        load(*w, dialogs, mDarks);
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(BLC): Raw Image loaded successfully."));
        QCOMPARE(w->form()->tableBLCData->rowCount(), 6);
    }

    void loadingRefusalsAndDelete()
    {
        ScriptedDialogs dialogs;
        auto w = window();
        auto *ui = w->form();
        w->blc_load_raw_files_on_clicked(); // cancelled
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(BLC): Unselected folder!"));
        w->blc_calibrate_on_clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("INFO(BLC): Please import the raw files at first!"));
        load(*w, dialogs, mDarks);
        QCOMPARE(w->lastRawFolder, mDarks);
        load(*w, dialogs, mDarks);
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(BLC): Please remove the raw files form the table at first!"));
        QCOMPARE(ui->tableBLCData->rowCount(), 6);
        qobject_cast<QPushButton *>(ui->tableBLCData->cellWidget(4, 0))->click();
        QCOMPARE(ui->tableBLCData->rowCount(), 0);
        QVERIFY(w->blcIsoList.isEmpty());
        QVERIFY(w->blcIsoFiles.isEmpty());
    }
};

QTEST_MAIN(TestBlcPage)
#include "tst_blcpage.moc"
