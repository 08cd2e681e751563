#pragma once

// The action table both noise pages share: a run over a flat folder of frames, an action
// between it and Save (one that ends the run's record, or one that changes what a run
// subtracts), now and then a run over newly loaded frames, and the Save. The page's test
// gives its widgets, its frames and what a good Save wrote; the rows, the actions and the
// refused Save are here.

#include "NoisePageFixture.h"
#include "ScriptedDialogs.h"
#include "SyntheticRaws.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_dialogOptions.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace NoiseActionTable {

// What Save does after the action.
enum Outcome {
    Ended,         // the record ended: Save refuses, the page asks for a calibration
    LevelsChanged, // the record stays, but the black levels it subtracted are no longer in use: Save refuses
    FirstRun,      // Save writes the first run's record
    SecondRun      // Save writes the record of the run over the newly loaded frames
};

// A page under test.
struct Page
{
    QString tag;        // "GIC & Bayer NR"
    int width = 0;      // of the raw options
    int height = 0;
    QPushButton *load = nullptr;
    QPushButton *calibrate = nullptr;
    QPushButton *save = nullptr;
    QTableWidget *table = nullptr;
    QString uncalibrated;      // Save's line without a record
    bool measuresThroughBlackLevels = false; // a run subtracts the levels in use
};

// The page of w named by tag ("GIC & Bayer NR" or "YNR & MFNR").
inline Page pageOf(CalibrationToolZV62x &w, const QString &tag, int width, int height)
{
    Page page;
    page.tag = tag;
    page.width = width;
    page.height = height;
    auto *ui = w.form();
    if (tag == QLatin1String("GIC & Bayer NR")) {
        page.load = ui->btnLoadBNRRawFiles;
        page.calibrate = ui->btnBNRCalibrate;
        page.save = ui->btnSaveBNRResult;
        page.table = ui->tableBayerNRData;
        page.uncalibrated = QStringLiteral("->ERROR(GIC & Bayer NR): Please calibrate the GIC and BNR parameter at first!");
        page.measuresThroughBlackLevels = true;
    } else {
        page.load = ui->btnLoadYNRRawFiles;
        page.calibrate = ui->btnYNRCalibrate;
        page.save = ui->btnSaveYNRResult;
        page.table = ui->tableYNRData;
        page.uncalibrated = QStringLiteral("->INFO(YNR & MFNR): Please calibrate the YNR and MFNR parameter!");
    }
    return page;
}

// The actions between the first run and Save.
const char *const kRemoveRow = "row's remove button";
const char *const kFlatLoad = "flat-folder load";
const char *const kIsoFolderLoad = "ISO-folder load";
const char *const kOtherSize = "Edit Options with another size";
const char *const kOtherBits = "Edit Options with other bits only";
const char *const kOtherPattern = "Edit Options with another Bayer pattern only";
const char *const kLoadIq = "Load IQ File";
const char *const kTypedLevels = "black levels typed at ISO 50";
const char *const kSameLevelsTyped = "the same black levels typed again at ISO 50";
const char *const kBlcCalibrate = "BLC Calibrate of darks at another level";
const char *const kBlcRemoveRow = "BLC row's remove button";

inline bool isLoad(const QString &action)
{
    return action == QLatin1String(kFlatLoad) || action == QLatin1String(kIsoFolderLoad);
}

inline bool changesBlackLevels(const QString &action)
{
    return action == QLatin1String(kTypedLevels) || action == QLatin1String(kBlcCalibrate)
           || action == QLatin1String(kBlcRemoveRow);
}

// The black levels every run subtracts: the sample IQ file's (64.2, 64, 64.1 and 64.4, to
// the sixteenth), and the darks' of the BLC rows (a 10-bit sample of 40, 160 on the 12-bit
// scale).
const char *const kIqLevels = "64.1875/64/64.125/64.375";
const char *const kDarkLevels = "160/160/160/160";
const char *const kTypedLevelsText = "200/200/200/200";

// The rows: each first run's mode ("lcg", "hcg") with each action, the loads also
// followed by a run over their frames. Columns mode, action, calibrate, outcome.
inline void addRows(bool measuresThroughBlackLevels)
{
    QTest::addColumn<QString>("mode");   // of the first run's frames (a flat folder of frames only)
    QTest::addColumn<QString>("action"); // between the first run and the save
    QTest::addColumn<bool>("calibrate"); // the loaded folder is calibrated before the save
    QTest::addColumn<int>("outcome");    // Outcome
    // A load needs an empty table, so it comes after a row's remove button, and its
    // frames are of the other mode.
    const QStringList actions{kRemoveRow, kFlatLoad, kIsoFolderLoad, kOtherSize, kOtherBits, kOtherPattern, kLoadIq,
                              kTypedLevels, kSameLevelsTyped, kBlcCalibrate, kBlcRemoveRow};
    for (const QString &mode : {QStringLiteral("lcg"), QStringLiteral("hcg")})
        for (const QString &action : actions)
            for (const bool calibrate : {false, true}) {
                if (calibrate && !isLoad(action))
                    continue;
                // the black-level rows once, in the first mode: what they change is not the frames
                const bool levels = changesBlackLevels(action) || action == QLatin1String(kSameLevelsTyped);
                if (levels && mode == QLatin1String("hcg"))
                    continue;
                Outcome outcome = Ended;
                if (calibrate)
                    outcome = SecondRun;
                else if (action == QLatin1String(kSameLevelsTyped))
                    outcome = FirstRun;
                else if (changesBlackLevels(action))
                    outcome = measuresThroughBlackLevels ? LevelsChanged : FirstRun;
                QTest::newRow(qPrintable(QStringLiteral("%1 run, %2%3").arg(mode, action, calibrate ? ", calibrated" : "")))
                    << mode << action << calibrate << int(outcome);
            }
}

// A noise folder of four frames per ISO in one sensor mode ("lcg" or "hcg") under the
// names the loader gives captured frames: flat ("flat") or one sub-folder per ISO ("ISO
// folders"). writeFrames(folder, i, iso, name) writes the i-th ISO's four frames, {f} in
// name standing for the frame's number. With note, beside the frames lies a note named
// after the other mode, in the folder and in the first ISO's sub-folder: it is no frame.
inline bool writeModeFolder(const QString &folder, const QString &layout, const QString &mode, const QVector<int> &isos,
                            int width, int height, bool note,
                            const std::function<bool(const QString &, int, int, const QString &)> &writeFrames)
{
    const QString other = mode == "hcg" ? QStringLiteral("lcg") : QStringLiteral("hcg");
    for (int i = 0; i < isos.size(); ++i) {
        const int iso = isos[i];
        const QString name = QStringLiteral("%1xnormLsingle%2_f{f}_%3_%4_10_0_%5_10_1994_1487_1024_1024.raw")
                                 .arg(iso / 50)
                                 .arg(mode)
                                 .arg(width)
                                 .arg(height)
                                 .arg(iso);
        const QString isoFolder = layout == "flat" ? folder : QDir(folder).filePath(QString::number(iso));
        if (!QDir().mkpath(isoFolder) || !writeFrames(isoFolder, i, iso, name))
            return false;
        if (note && (i == 0 || layout == "flat")) {
            QFile file(QDir(isoFolder).filePath(other + QStringLiteral("_notes.txt")));
            if (!file.open(QIODevice::WriteOnly) || file.write("a note, not a frame\n") <= 0)
                return false;
        }
    }
    return true;
}

// Answers the scene dialog with "normal: day" and the raw-options dialog with the size,
// the bit depth (an index of its list: 8, 10, 12, 16 bits) and the Bayer pattern index.
inline std::function<int(QDialog *)> rawOptionsAnswer(int width, int height, int bitsIndex, int pattern)
{
    const std::function<int(QDialog *)> size = sceneAndRawSize(width, height);
    return [size, bitsIndex, pattern](QDialog *d) {
        if (auto *o = dynamic_cast<dialogOptions *>(d)) {
            o->form()->comboBits->setCurrentIndex(bitsIndex);
            o->form()->comboBayer->setCurrentIndex(pattern);
        }
        return size(d);
    };
}

// One dark raw of the page's size at ISO 50, every sample 40 (10 bits), in folder/50.
inline bool writeDarks(const QString &folder, int width, int height)
{
    const double level[4] = {40, 40, 40, 40};
    const QString sub = QDir(folder).filePath(QStringLiteral("50"));
    return QDir().mkpath(sub)
           && SyntheticRaws::writeRaw(sub + QStringLiteral("/dark.raw"), SyntheticRaws::darkFrame(width, height, 0, level, 0.0, 1));
}

// The BLC page's load and Calibrate over the darks of darkFolder.
inline void calibrateBlc(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &darkFolder)
{
    dialogs.fileNames.enqueue(darkFolder);
    w.form()->btnLoadBLCRawFiles->click();
    w.form()->btnBLCCalirate->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO: Calibration is successful."));
}

// Types level into the BLC page's four edits at ISO 50, key by key.
inline void typeBlackLevels(CalibrationToolZV62x &w, const QString &level)
{
    w.form()->comboBLCISO->setCurrentIndex(0);
    for (QLineEdit *edit : {w.form()->editAverageR, w.form()->editAverageGr, w.form()->editAverageGb,
                            w.form()->editAverageB}) {
        edit->clear();
        QTest::keyClicks(edit, level);
        QCOMPARE(edit->text(), level);
    }
}

// What comes before the first run: the BLC rows' darks are calibrated (and then a row's
// remove button takes the run's levels back to the IQ file's).
inline void beforeFirstRun(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &action,
                           const QString &darkFolder)
{
    if (action == QLatin1String(kBlcRemoveRow))
        calibrateBlc(w, dialogs, darkFolder);
}

// The action between the first run and Save (a load: of secondFolder, after a row's
// remove button). The page's raw size is kept by the options' answers.
inline void act(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const Page &page, const QString &action,
                const QString &secondFolder, const QString &iq, const QString &darkFolder)
{
    if (action == QLatin1String(kRemoveRow) || isLoad(action))
        qobject_cast<QPushButton *>(page.table->cellWidget(1, 0))->click();
    if (isLoad(action)) {
        dialogs.fileNames.enqueue(secondFolder);
        page.load->click();
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(%1): Raw Image loaded successfully.").arg(page.tag));
    } else if (action == QLatin1String(kOtherSize)) {
        dialogs.onDialog = sceneAndRawSize(page.width * 2, page.height);
        w.form()->pushButton->click();
        QCOMPARE(w.rawOptions.width, page.width * 2);
    } else if (action == QLatin1String(kOtherBits)) {
        dialogs.onDialog = rawOptionsAnswer(page.width, page.height, 2, w.rawOptions.bayerPattern);
        w.form()->pushButton->click();
        QCOMPARE(w.rawOptions.bitDepth, 12);
        QCOMPARE(w.rawOptions.width, page.width);
    } else if (action == QLatin1String(kOtherPattern)) {
        dialogs.onDialog = rawOptionsAnswer(page.width, page.height, 1, 2);
        w.form()->pushButton->click();
        QCOMPARE(w.rawOptions.bayerPattern, 2);
        QCOMPARE(w.rawOptions.bitDepth, 10);
    } else if (action == QLatin1String(kLoadIq)) {
        dialogs.fileNames.enqueue(iq);
        w.form()->actionLoad_IQ_File->trigger();
    } else if (action == QLatin1String(kTypedLevels)) {
        typeBlackLevels(w, QStringLiteral("200"));
    } else if (action == QLatin1String(kSameLevelsTyped)) {
        // Each edit's greyed level, the one in use, typed into it.
        w.form()->comboBLCISO->setCurrentIndex(0);
        for (QLineEdit *edit : {w.form()->editAverageR, w.form()->editAverageGr, w.form()->editAverageGb,
                                w.form()->editAverageB}) {
            const QString level = edit->placeholderText();
            QVERIFY(!level.isEmpty());
            edit->clear();
            QTest::keyClicks(edit, level);
            QCOMPARE(edit->text(), level);
        }
    } else if (action == QLatin1String(kBlcCalibrate)) {
        calibrateBlc(w, dialogs, darkFolder);
    } else if (action == QLatin1String(kBlcRemoveRow)) {
        qobject_cast<QPushButton *>(w.form()->tableBLCData->cellWidget(0, 0))->click();
    }
}

// The line of a Save refused after action; none when Save writes.
inline QString refusal(const Page &page, const QString &action, Outcome outcome)
{
    if (outcome == Ended)
        return page.uncalibrated;
    if (outcome != LevelsChanged)
        return QString();
    const bool fromDarks = action == QLatin1String(kBlcRemoveRow);
    const QString now = action == QLatin1String(kTypedLevels) ? QLatin1String(kTypedLevelsText)
                        : fromDarks                           ? QLatin1String(kIqLevels)
                                                              : QLatin1String(kDarkLevels);
    return QStringLiteral("->ERROR(%1): The black levels changed since the calibration: %2, now %3.")
        .arg(page.tag, QLatin1String(fromDarks ? kDarkLevels : kIqLevels), now);
}

// Save into iq: a refused one logs its one line and leaves the file byte for byte; a
// good one logs the save and the page's success line.
inline void save(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const Page &page, const QString &iq,
                 const QString &refused)
{
    const QByteArray before = readAll(iq);
    const int start = logLines(w).size();
    dialogs.fileNames.enqueue(iq);
    page.save->click();
    if (!refused.isEmpty()) {
        QCOMPARE(logLines(w).mid(start), QStringList{refused});
        QCOMPARE(readAll(iq), before);
        return;
    }
    QCOMPARE(logLines(w).mid(start), (QStringList{QStringLiteral("->INFO: Save parameter to ") + iq,
                                                  QStringLiteral("->INFO(%1): Result saved successfully.").arg(page.tag)}));
}

} // namespace NoiseActionTable
