// The shading tables the AWB and CCM chart searches and the AWB simulation take: those
// of the LSC run when they fit the raw options, else the IQ file's tables of that size,
// else a refusal naming both sizes. Tables that cannot be applied stop the search.
// (Tables of another size used to be handed on, the correction failed unnoticed and the
// chart went to the finder without shading correction: "Find chart completed.")
#include "AwbSimulation.h"
#include "CalibrationPages.h"
#include "AwbRunRecord.h"
#include "CalibrationToolZV62x.h"
#include "DialogLscSelection.h"
#include "FindChart.h"
#include "IQModel.h"
#include "LscGainMap.h"
#include "LscRunRecord.h"
#include "RawInput.h"
#include "ScriptedDialogs.h"
#include "SyntheticRaws.h"
#include "dialogOptions.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_AwbSimulation.h"
#include "ui_DialogLscSelection.h"
#include "ui_dialogOptions.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace calibpages;

constexpr int kWidth = 64;  // the raw options the IQ file's tables are for
constexpr int kHeight = 48;

enum Page { AwbFindChart, CcmFindChart, AwbSimulationWindow };
enum Applied { RunTables, IqTables, Refused, StoppedByCorrection };

// Four 17 x 17 tables with gains rising across the table (every sample changes), offset
// by base so that two sets differ.
LscChannelTables risingTables(int base, bool broken = false)
{
    LscChannelTables t;
    for (int c = 0; c < 4; ++c) {
        t.tables[c] = cv::Mat(17, broken ? 16 : 17, CV_16UC1);
        for (int r = 0; r < t.tables[c].rows; ++r)
            for (int x = 0; x < t.tables[c].cols; ++x)
                t.tables[c].at<uint16_t>(r, x) = uint16_t(base + 30 * x + 10 * r + c);
    }
    return t;
}

// The LSC run's tables as the page keeps them.
void giveRunTables(CalibrationToolZV62x &w, const LscShadingTables &shading)
{
    auto record = std::make_shared<LscRunRecord>();
    record->shading = shading;
    w.lscRecord.set(record);
}

// "Edit Options" answered with another raw size (bits and pattern kept).
void editRawSize(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, QSize size)
{
    dialogs.onDialog = [size](QDialog *d) {
        auto *options = dynamic_cast<dialogOptions *>(d);
        if (!options)
            return int(QDialog::Rejected);
        options->form()->editWidth->setText(QString::number(size.width()));
        options->form()->editHeight->setText(QString::number(size.height()));
        return int(QDialog::Accepted);
    };
    w.slotEditOptions();
    dialogs.onDialog = nullptr;
}

} // namespace

class TestChartShading : public QObject
{
    Q_OBJECT

private slots:
    void chartSearchAtAnotherSize_data();
    void chartSearchAtAnotherSize();
};

void TestChartShading::chartSearchAtAnotherSize_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("runSize");   // the run's tables are for this size; none when empty
    QTest::addColumn<bool>("brokenRun");  // the run's tables cannot be applied
    QTest::addColumn<QSize>("options");   // the raw options of the search (the IQ file has tables for 64x48)
    QTest::addColumn<int>("applied");
    QTest::addColumn<QString>("line");    // the refusal, for Refused and StoppedByCorrection

    const QSize iqSize(kWidth, kHeight);
    const QSize other(128, 96);
    const QString sizes = QStringLiteral("->ERROR(LSC): The LSC tables are for %1 raws, the raw options are 128x96.");
    const struct
    {
        const char *name;
        QSize runSize;
        bool brokenRun;
        QSize options;
        Applied applied;
        QString line;
    } cases[] = {
        {"the run's tables fit", iqSize, false, iqSize, RunTables, QString()},
        {"no run: the IQ file's tables of the size", QSize(), false, iqSize, IqTables, QString()},
        {"the run's of another size: the IQ file's of the size", other, false, iqSize, IqTables, QString()},
        {"only the IQ file's tables of another size", QSize(), false, other, Refused, sizes.arg(QStringLiteral("64x48"))},
        {"only the run's tables of another size", iqSize, false, other, Refused, sizes.arg(QStringLiteral("64x48"))},
        {"the run's tables cannot be applied", iqSize, true, iqSize, StoppedByCorrection,
         QStringLiteral("->ERROR(%1): The LSC tables could not be applied to A; the chart search stops.")},
    };
    const struct
    {
        const char *name;
        Page page;
    } pages[] = {{"AWB", AwbFindChart}, {"CCM", CcmFindChart}, {"AWB simulation", AwbSimulationWindow}};
    for (const auto &p : pages)
        for (const auto &c : cases) {
            // The simulation corrects when a raw is loaded into it: its own line (tst_awbsimulation).
            if (p.page == AwbSimulationWindow && c.applied == StoppedByCorrection)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(p.name), QLatin1String(c.name))))
                << int(p.page) << c.runSize << c.brokenRun << c.options << int(c.applied) << c.line;
        }
}

void TestChartShading::chartSearchAtAnotherSize()
{
    QFETCH(int, page);
    QFETCH(QSize, runSize);
    QFETCH(bool, brokenRun);
    QFETCH(QSize, options);
    QFETCH(int, applied);
    QFETCH(QString, line);
    const QString tag = QLatin1String(page == CcmFindChart ? "CCM" : "AWB");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedDialogs dialogs;
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    ui->OptionsWidth->setText(QString::number(kWidth));
    ui->OptionsHeight->setText(QString::number(kHeight));
    ui->OptionsBits->setText(QStringLiteral("10"));
    ui->OptionsBayer->setText(QStringLiteral("BGGR"));
    w.rawOptions = RawOptions{kWidth, kHeight, 10, 0};
    w.dialogRawOptions = w.rawOptions;
    dialogs.onDialog = [](QDialog *d) { return int(chooseDayScene(d) ? QDialog::Accepted : QDialog::Rejected); };
    dialogs.fileNames.enqueue(repo(QStringLiteral("config/defaultIQ.json")));
    ui->actionLoad_IQ_File->trigger();
    dialogs.onDialog = nullptr;
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO: IQ xml load successfully."));
    // The IQ file's tables (lights A and GRAY) are for 64x48, read as a load reads them.
    QVERIFY(w.model()->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/common/resolutionAll/0/name"),
                                                QStringLiteral("64x48")));
    // A's table (entry 0) for that size, with rising gains: a correction with it shows.
    QVERIFY(w.model()->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/tbl/tableAll/0/resolution"),
                                                QStringLiteral("64x48")));
    const char *const channels[4] = {"lsc_samples_red", "lsc_samples_greenR", "lsc_samples_greenB", "lsc_samples_blue"};
    const LscChannelTables iqRising = risingTables(1300);
    for (int c = 0; c < 4; ++c)
        QVERIFY(w.model()->WriteUIntArrayToJsonIQ(
            QStringLiteral("/lsc_v2/tbl/tableAll/0/%1/uCoeff").arg(QLatin1String(channels[c])),
            iqRising.tables[c].ptr<uint16_t>(0), 289));
    QVERIFY(w.readLscFromIq());
    QCOMPARE(w.lscTables.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("GRAY")}));
    const LscChannelTables iqA = w.lscTables.value(QStringLiteral("A"));
    for (int c = 0; c < 4; ++c)
        QVERIFY2(cv::norm(iqA.tables[c], iqRising.tables[c], cv::NORM_INF) == 0, qPrintable(QString::number(c)));
    if (options != QSize(kWidth, kHeight))
        editRawSize(w, dialogs, options);
    QCOMPARE(w.rawOptions.width, options.width());

    LscShadingTables run;
    if (runSize.isValid()) {
        run.width = runSize.width();
        run.height = runSize.height();
        lscSectorSizes(run.width, run.height, run.sectX, run.sectY);
        run.tables.insert(QStringLiteral("A"), risingTables(1100, brokenRun));
        run.tables.insert(QStringLiteral("TL84"), risingTables(1500));
        giveRunTables(w, run);
    }

    // A vignetted flat field of light A (D65 for the simulation, which then asks which
    // light's tables to take and so shows the ones it holds).
    const double gains[4] = {0.5, 1.0, 1.0, 0.8};
    const QString chart = dir.filePath(QLatin1String(page == AwbSimulationWindow ? "D65_chart.raw" : "A_chart.raw"));
    QVERIFY(SyntheticRaws::writeRaw(chart, SyntheticRaws::flatField(options.width(), options.height(), 0, 64, 800, gains)));
    QMap<QString, cv::Mat> received;
    connect(&w, &CalibrationToolZV62x::signalSendToFindChart,
            [&received](QMap<QString, cv::Mat> images, int) { received = images; });

    const int mark = logLines(w).size();
    if (page == AwbSimulationWindow) {
        w.awbRecord.set(std::make_shared<const AwbRunRecord>());
        w.awb_run_simulation_on_clicked();
        if (applied == Refused) {
            QCOMPARE(logLines(w).mid(mark), QStringList{line});
            QVERIFY(!w.awbSimulation);
            return;
        }
        QPointer<AwbSimulation> sim = w.awbSimulation;
        QVERIFY(sim);
        QCOMPARE(logLines(w).mid(mark), QStringList());
        // The light has no tables of its own: the simulation offers the lights it holds.
        QStringList offered;
        dialogs.onDialog = [&offered](QDialog *d) {
            auto *lsc = qobject_cast<DialogLscSelection *>(d);
            if (!lsc)
                return int(QDialog::Rejected);
            for (int i = 0; i < lsc->form()->comboBox->count(); ++i)
                offered << lsc->form()->comboBox->itemText(i);
            return int(QDialog::Rejected);
        };
        dialogs.fileNames.enqueue(chart);
        sim->form()->LOAD_IMAGE->click();
        QCOMPARE(offered, applied == RunTables ? (QStringList{QStringLiteral("A"), QStringLiteral("TL84")})
                                               : (QStringList{QStringLiteral("A"), QStringLiteral("GRAY")}));
        sim->close();
        QTRY_VERIFY(!sim);
        return;
    }

    if (page == AwbFindChart) {
        w.awbRawPaths = QStringList{chart};
        w.awbRawFileNames = QStringList{QStringLiteral("A_chart")};
        w.awbLightNames = QStringList{QStringLiteral("A")};
        w.awbLightCount = 1;
        ui->btnAWBFindChart->click();
    } else {
        w.ccmRawPaths = QStringList{chart};
        w.ccmRawTags = QStringList{QStringLiteral("A_chart")};
        w.ccmLightNames = QStringList{QStringLiteral("A")};
        ui->btnCCMFindChart->click();
    }
    if (applied == Refused || applied == StoppedByCorrection) {
        const QStringList expected = applied == Refused
                                         ? QStringList{line}
                                         : QStringList{QStringLiteral("->INFO(%1): Start find color chart.").arg(tag),
                                                       line.arg(tag)};
        QCOMPARE(logLines(w).mid(mark), expected);
        QVERIFY(received.isEmpty());
        QVERIFY(!w.findChild<FindChart *>());
        return;
    }
    QCOMPARE(logLines(w).mid(mark), QStringList{QStringLiteral("->INFO(%1): Start find color chart.").arg(tag)});
    QCOMPARE(received.keys(), QStringList{QStringLiteral("A")});
    QVERIFY(w.findChild<FindChart *>());

    // The chart as the page prepares it, corrected with the expected tables.
    const int width = options.width(), height = options.height();
    cv::Mat expected(height, width, CV_16UC1);
    QVERIFY(readRawFile(chart, expected.ptr<uint16_t>(0), width, height, 10));
    if (page == AwbFindChart)
        QVERIFY(subtractBlackLevel(expected, expected, w.blackLevelsInUse().levels.data(), width, height, 0));
    else
        QVERIFY(subtractBlackLevelStretch(expected, expected, w.blackLevelsInUse().levels.data(), width, height, 0));
    const cv::Mat plain = expected.clone();
    int sectX[16], sectY[16];
    lscSectorSizes(width, height, sectX, sectY);
    const LscChannelTables &tables = applied == RunTables ? run.tables.value(QStringLiteral("A")) : iqA;
    QVERIFY(applyLscToRaw(expected, &expected, tables.tables, sectX, sectY, width, height, 0, 10));
    QVERIFY(cv::norm(plain, expected, cv::NORM_INF) > 0);
    QCOMPARE(cv::norm(received.value(QStringLiteral("A")), expected, cv::NORM_INF), 0.0);
}

QTEST_MAIN(TestChartShading)
#include "tst_chartshading.moc"
