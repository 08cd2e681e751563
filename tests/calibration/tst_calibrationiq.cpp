// Loading an IQ file into the calibration window, the inputs taken from it, and the saves.
#include "CJsonHelpers.h"
#include "CalibrationToolZV62x.h"
#include "IQModel.h"
#include "JsonPointer.h"
#include "LscRunRecord.h"
#include "NonRegularFiles.h"
#include "SceneSelectionDialog.h"
#include "ZVSelectResultTool.h"
#include "ui_ZVSelectResultTool.h"
#include "ScriptedDialogs.h"
#include "dialogOptions.h"

#include "cJSON.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"
#include "ui_dialogOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>

namespace {

// JSON pointer to the first sub-scene of the first main scene of the sample IQ file. The tests
// append block paths to it, both to edit variants and to read saved files, so all of them address
// the same scene.
const QString kSceneNode = QStringLiteral("/main_scene/0/sub_scene/0/scene_isp21");

// Resolves a path against the source tree given at build time, so samples and UI descriptions are
// found whatever the current directory is. initTestCase changes that directory to the temporary
// one.
QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

// Splits the window's log into lines. An empty log gives an empty list rather than one empty
// string, which lets tests compare it with QStringList() when nothing was logged.
QStringList logLines(const CalibrationToolZV62x &w)
{
    const QString text = w.logText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Returns an empty array when the file cannot be opened, so a missing sample makes the later parse
// fail instead of throwing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of the sample IQ file changed by edit.
QString variant(const QTemporaryDir &dir, const QString &name, const std::function<void(cJSON *)> &edit)
{
    // Each call parses a fresh copy of the sample, so one test's edit never leaks into another
    // variant. When the sample cannot be read or parsed, an empty path is returned and callers
    // such as otherChipsFileLoadedWithoutAWord check for it.
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(repo("config/iq/zs2210_isp21.json")).constData()));
    if (!doc)
        return QString();
    // The edit works in place on the parsed tree. It resolves its own pointers and may replace,
    // delete or add nodes before the tree is printed.
    edit(doc.get());
    const QString path = dir.filePath(name);
    QFile f(path);
    const QByteArray bytes = CJsonHelpers::print(doc.get(), false);
    // The path is returned only when the file opened and every printed byte was written. A short
    // write yields an empty path, so a half-written variant is never loaded.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// Scripts the options dialog and the scene dialog.
struct Script
{
    // Supplies queued file names, queued yes/no answers and a record of message texts and
    // questions to the window's dialogs. A load or save with no file name queued is taken as a
    // cancelled file dialog.
    ScriptedDialogs dialogs;
    // Only width and height are typed into the options form by onDialog; the other two values are
    // not used by this script.
    RawOptions options{1920, 1080, 10, 0};
    // The exact list entry chosen in the scene dialog. The window's first log line echoes it, as
    // in "Info: Load JsonIQ normal: day".
    QString scene = QStringLiteral("normal: day"); // empty: the scene dialog is cancelled
    // Counts scene dialogs, so tests can prove that a refused load never reached scene selection
    // by comparing the count before and after.
    int scenesAsked = 0;

    Script()
    {
        // One handler serves every modal dialog the window opens. The scene dialog is accepted or
        // cancelled through its own slots, the options dialog gets its fields filled and is
        // accepted, and any other dialog is rejected.
        dialogs.onDialog = [this](QDialog *d) {
            // qobject_cast is used here, while the options dialog below needs dynamic_cast. Either
            // way a dialog of another type falls through to the next check.
            if (auto *o = qobject_cast<SceneSelectionDialog *>(d)) {
                ++scenesAsked;
                // Cancelling through the dialog's own slot runs the same path a user's Cancel
                // would, so the window sees an empty scene name (see cancelledScene).
                if (scene.isEmpty()) {
                    o->cancel_on_clicked();
                    return int(QDialog::Rejected);
                }
                // An exact match is required. When the name is not listed, OK is still pressed
                // with whatever item is current.
                const auto items = o->form->listWidget->findItems(scene, Qt::MatchExactly);
                if (!items.isEmpty())
                    o->form->listWidget->setCurrentItem(items.first());
                o->ok_on_clicked();
                return int(QDialog::Accepted);
            }
            if (auto *o = dynamic_cast<dialogOptions *>(d)) {
                // Width and height decide which LSC resolution the load looks for. For example,
                // 2688x1520 in otherResolution has no table in the sample, while 1920x1080 does.
                o->form()->editWidth->setText(QString::number(options.width));
                o->form()->editHeight->setText(QString::number(options.height));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
    }
    // Clicking this button brings up the options dialog that onDialog fills. Tests that skip it
    // load with no raw options set, as lscWithoutRawOptions checks.
    void setOptions(CalibrationToolZV62x &w) { w.form()->pushButton->click(); }
    void load(CalibrationToolZV62x &w, const QString &file)
    {
        // The name must be queued before the action is triggered, because the file dialog takes it
        // from the queue during the trigger.
        dialogs.fileNames.enqueue(file);
        w.form()->actionLoad_IQ_File->trigger();
    }
};

// Parameters that point the window at the ISP21 UI description. Without a description the load is
// refused, as withoutUiDescription shows.
CalibrationToolParam params()
{
    CalibrationToolParam p;
    p.uiFilePath = repo("config/ui/ui_isp21.json");
    return p;
}

} // namespace

// Drives the calibration window through its real actions and buttons, with every dialog scripted.
// Each test builds its own window and script, so no IQ state carries over between tests.
class TestCalibrationIq : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadEndToEnd();
    void gammaPointCount();
    void otherResolution();
    void cancelledFileDialog();
    void cancelledScene();
    void corruptFileKeepsThePreviousIq();
    void unparsableFileAskedForAScene();
    void loadAtANameThatIsNoRegularFileFroze_data();
    void loadAtANameThatIsNoRegularFileFroze();
    void pipeAtTheLoadedNameFrozeTheSave();
    void missingBlackLevelIsUnset();
    void lscWithoutRawOptions();
    void saves();
    void failedSaveKeepsFileAndPath();
    void withoutUiDescription();
    void awbCutsAreWarned();
    void otherChipsFileLoadedWithoutAWord_data();
    void otherChipsFileLoadedWithoutAWord();
    void ccmMergeThroughTheSelection();
    void lscMergeThroughTheSelection();
    void staleAndEmptyAnswers();

private:
    // Holds the variants and save targets, and is the current directory while the tests run.
    QTemporaryDir mDir;
    // The directory that was current before initTestCase switched to the temporary one.
    QString mPrevious;
};

void TestCalibrationIq::initTestCase()
{
    QVERIFY(mDir.isValid());
    mPrevious = QDir::currentPath();
    // Any file a dialog or the window writes by relative name lands in the temporary directory and
    // not in the source tree.
    QDir::setCurrent(mDir.path());
}

void TestCalibrationIq::loadEndToEnd()
{
    // A fresh window has no IQ loaded; its generation counter is read after the options are set so
    // that only the load's change is measured.
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    const int before = w.iqGeneration();
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    // A clean load writes exactly these two lines: the scene chosen, then success. Any warning or
    // error would add a line and fail this comparison.
    QCOMPARE(logLines(w), (QStringList{"Info: Load JsonIQ normal: day", "->INFO: IQ xml load successfully."}));
    // Each successful load raises the generation by one. Refused loads leave it unchanged, which
    // later tests use to show that nothing was replaced.
    QCOMPARE(w.iqGeneration(), before + 1);
    // The file's ISO-50 levels 64.2, 64, 64.1 and 64.4, each to its nearest sixteenth
    // (they were cut to 64).
    QCOMPARE(w.blackLevelsInUse().levels, (std::array<int, 4>{{1027, 1024, 1026, 1030}}));
    // The text form divides each level by 16 again: 1027/16 = 64.1875, 1026/16 = 64.125 and
    // 1030/16 = 64.375.
    QCOMPARE(w.blackLevelsInUse().text(), QStringLiteral("64.1875/64/64.125/64.375"));
    // The sample's gamma type gives 45 points; gammaPointCount shows that the equal-segment type
    // gives 33 instead.
    QCOMPARE(w.ccmGammaPointCount, 45);
    QCOMPARE(w.ccmActiveGamma.size(), 45);
    QCOMPARE(w.ccmActiveGamma[1], 93.0f);
    // Only the 1920x1080 tables of the loaded file are kept, keyed by light name.
    // lscMergeThroughTheSelection shows that the file also holds other resolutions.
    QCOMPARE(w.lscTables.keys(), (QStringList{"A", "CWF", "D50", "D65", "D75", "GRAY", "TL84"}));
    QCOMPARE(w.lscTables["A"].tables[0].at<uint16_t>(0, 0), uint16_t(3167));
    QCOMPARE(w.lscTables["GRAY"].tables[3].at<uint16_t>(16, 16), uint16_t(1024));
    // The sector sizes split the 1920x1080 frame into 16 parts each way. 1920/16 = 120 exactly;
    // 1080/16 = 67.5, so sizes alternate 67 and 68, and 8×67 + 8×68 = 1080.
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(w.lscSectX[i], 120);
        QCOMPARE(w.lscSectY[i], i % 2 ? 68 : 67);
    }
    QCOMPARE(int(w.awbCalibPara.lightNum), 7);
    // The AWB window's third value follows the width set in the options, 1920 here.
    QCOMPARE(int(w.awbCalibPara.window[2]), 1920);
    QCOMPARE(w.iqFilePath, repo("config/iq/zs2210_isp21.json"));
    QCOMPARE(w.iqFolder, repo("config/iq"));
    // A load clears no run into being: the result records for BNR, YNR and AWB stay empty until a
    // calibration run sets them.
    QVERIFY(!w.bnrRecord && !w.ynrRecord && !w.awbRecord);
}

void TestCalibrationIq::gammaPointCount()
{
    // Only the gamma segment type is changed; every other block stays as in the sample, so the
    // point count is the only expected difference.
    const QString file = variant(mDir, "equ.json", [](cJSON *d) {
        cJSON *n = JsonPointer::resolve(d, kSceneNode + "/agamma_calib/GammaTuningPara/Gamma_out_segnum");
        cJSON_SetValuestring(n, "GAMMATYPE_EQU");
    });
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, file);
    QCOMPARE(w.ccmGammaPointCount, 33);
    QCOMPARE(w.ccmActiveGamma.size(), 33);
}

void TestCalibrationIq::otherResolution()
{
    CalibrationToolZV62x w(params());
    Script s;
    // A resolution the sample has no LSC table for. The LSC step fails on its own while the other
    // blocks still load and the load still reports success.
    s.options = {2688, 1520, 10, 0};
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    QCOMPARE(logLines(w), (QStringList{"Info: Load JsonIQ normal: day", "->ERROR: Unknow LSC resolution 2688x1520",
                                       "->ERROR: Failed to load the LSC parameter!", "->INFO: IQ xml load successfully."}));
    QCOMPARE(w.blackLevelsInUse().levels[0], 1027);
    QCOMPARE(int(w.awbCalibPara.lightNum), 7);
    QCOMPARE(w.ccmGammaPointCount, 45);
    // A failed LSC step leaves no tables behind, rather than tables of another resolution.
    QVERIFY(w.lscTables.isEmpty());
}

void TestCalibrationIq::cancelledFileDialog()
{
    CalibrationToolZV62x w(params());
    Script s;
    // No Script.load here, so the queue is empty and the file dialog returns no name.
    w.form()->actionLoad_IQ_File->trigger(); // no file queued: cancelled
    QCOMPARE(logLines(w), QStringList{"->INFO: No load iq xml."});
    QVERIFY(!w.isIqLoaded());
}

void TestCalibrationIq::cancelledScene()
{
    CalibrationToolZV62x w(params());
    Script s;
    // An empty scene makes onDialog press Cancel in the scene dialog.
    s.scene.clear();
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    QCOMPARE(s.dialogs.messageTexts(), QStringList{"Error: Scene name is empty!"});
    // The refusal goes to a message box only; the log stays empty and no IQ is marked loaded.
    QCOMPARE(logLines(w), QStringList());
    QVERIFY(!w.isIqLoaded());
}

void TestCalibrationIq::corruptFileKeepsThePreviousIq()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    const QStringList before = logLines(w);
    const int generation = w.iqGeneration();
    // Scenes list, but the document is not an IQ file of this description.
    const QString broken = variant(mDir, "broken.json", [](cJSON *d) {
        cJSON *scene = JsonPointer::resolve(d, kSceneNode);
        // The scene list stays intact, so scene selection passes and the failure comes from
        // reading the BLC block, which is now a string instead of an object.
        cJSON_ReplaceItemInObject(scene, "ablc_calib", cJSON_CreateString("oops"));
    });
    s.load(w, broken);
    // Only the lines after those of the first load are examined, so exactly one new error line is
    // required.
    const QStringList after = logLines(w).mid(before.size());
    QCOMPARE(after.size(), 1);
    QVERIFY2(after.first().startsWith("->ERROR: "), qPrintable(after.first()));
    // The generation, path and black levels of the first load are all still in place, so a failed
    // load replaced nothing.
    QCOMPARE(w.iqGeneration(), generation);
    QCOMPARE(w.iqFilePath, repo("config/iq/zs2210_isp21.json"));
    QVERIFY(w.isIqLoaded());
    QCOMPARE(w.blackLevelsInUse().levels[0], 1027);
}

// A file that is no JSON is named in one line; no scene is asked for and the IQ file
// loaded before stays.
void TestCalibrationIq::unparsableFileAskedForAScene()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    const QStringList before = logLines(w);
    const int generation = w.iqGeneration();
    const int asked = s.scenesAsked;
    const int told = s.dialogs.messageTexts().size();
    const QString broken = QDir(mDir.path()).filePath(QStringLiteral("truncated.json"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // JSON cut off inside an object. Parsing fails before any scene list can be read, so the scene
    // dialog must not open.
    QVERIFY(file.write("{\"main_scene\": [{\"name\": \"normal\"") > 0);
    file.close();
    s.load(w, broken);
    const QStringList after = logLines(w).mid(before.size());
    QCOMPARE(after.size(), 1);
    QVERIFY2(after.first().startsWith("->ERROR: Can not parse the IQ file: "), qPrintable(after.first()));
    QCOMPARE(s.scenesAsked, asked);
    // Comparing the message count shows that the parse failure is reported in the log only, with
    // no message box.
    QCOMPARE(s.dialogs.messageTexts().size(), told);
    QCOMPARE(w.iqGeneration(), generation);
    QCOMPARE(w.iqFilePath, repo("config/iq/zs2210_isp21.json"));
    QVERIFY(w.isIqLoaded());
}

void TestCalibrationIq::loadAtANameThatIsNoRegularFileFroze_data()
{
    // Row values name the kind of object NonRegularFiles puts at the path. The second column is
    // the wording expected at the end of the error line.
    QTest::addColumn<QString>("kind"); // what stands at the name
    QTest::addColumn<QString>("what"); // as the line says it
    QTest::newRow("named pipe with no writer") << QString(NonRegularFiles::kNamedPipe) << "it is a named pipe";
    QTest::newRow("link to /dev/zero") << QString(NonRegularFiles::kLinkToDevice) << "it is a device";
}

// "Load IQ File" at a named pipe waited for a writer, and at a link to /dev/zero read
// without end, in the digest and then in the parse: the window froze for good. Either is
// refused at once with one line saying what stands at the name; no scene is asked for and
// the IQ file loaded before stays as it was.
void TestCalibrationIq::loadAtANameThatIsNoRegularFileFroze()
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    const QStringList before = logLines(w);
    const int generation = w.iqGeneration();
    const int asked = s.scenesAsked;
    // The model's document is printed before the attempt, so the check after it can prove that the
    // document is unchanged byte for byte.
    const QByteArray document = CJsonHelpers::print(w.model()->document, false);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("iq.json"));
    // Puts the pipe or link at the name for the lifetime of this object, inside a temporary
    // directory of this test alone.
    const NonRegularFiles::Obstacle obstacle(kind, name);
    QVERIFY(obstacle.made());
    {
        // The watchdog's scope ends before the checks, so it stops watching once the load returns.
        // fired() reports that the load blocked at the name.
        const NonRegularFiles::ReadWatchdog watch(name);
        s.load(w, name);
        QVERIFY2(!watch.fired(), "the load waited at the name");
    }
    // Exactly one new line is expected, naming the path and what stands there. Any scene or
    // success line after it would fail the comparison.
    QCOMPARE(logLines(w).mid(before.size()), QStringList{QStringLiteral("->ERROR: Can not load %1: %2.").arg(name, what)});
    QCOMPARE(s.scenesAsked, asked);
    QCOMPARE(w.iqGeneration(), generation);
    QCOMPARE(w.iqFilePath, repo("config/iq/zs2210_isp21.json"));
    QVERIFY(w.isIqLoaded());
    QCOMPARE(CJsonHelpers::print(w.model()->document, false), document);
}

// A Save onto the file the window loaded first compares the file's bytes with those
// loaded: a named pipe put at its name since held the Save's digest till a writer came.
// It is taken as a change at once, and the Save asks before it writes anything.
void TestCalibrationIq::pipeAtTheLoadedNameFrozeTheSave()
{
    const QString loaded = mDir.filePath(QStringLiteral("guarded.json"));
    // A copy left by an earlier run is removed first; otherwise QFile::copy would refuse to
    // overwrite it.
    QFile::remove(loaded);
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), loaded));
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, loaded);
    QCOMPARE(w.iqFilePath, loaded);
    // The loaded file is replaced by a pipe of the same name, so the save's check of the file
    // against the loaded bytes meets a pipe.
    QVERIFY(QFile::remove(loaded));
    const NonRegularFiles::Obstacle pipe(QString(NonRegularFiles::kNamedPipe), loaded);
    QVERIFY(pipe.made());
    const int mark = logLines(w).size();
    // The save dialog is given the loaded name, and the question about the changed file is
    // answered no.
    s.dialogs.fileNames.enqueue(loaded);
    s.dialogs.answers.enqueue(false);
    {
        const NonRegularFiles::ReadWatchdog watch(loaded);
        // The save must return false without blocking. Declining the question keeps it from
        // writing.
        QVERIFY(!w.saveIqFile());
        QVERIFY2(!watch.fired(), "the Save waited at the name");
    }
    // One question is asked and it names the path, so the user is told which file changed.
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(s.dialogs.questions.first().contains(loaded));
    QCOMPARE(logLines(w).mid(mark),
             QStringList{QStringLiteral("->INFO: Not saved: %1 has been changed by another program.").arg(loaded)});
    // nothing was written: the pipe is still at the name
    QVERIFY(QFileInfo::exists(loaded) && !QFileInfo(loaded).isFile());
}

void TestCalibrationIq::missingBlackLevelIsUnset()
{
    // Emptying one channel's array makes the BLC step fail while the load goes on.
    const QString file = variant(mDir, "noblc.json", [](cJSON *d) {
        cJSON *data = JsonPointer::resolve(d, kSceneNode + "/ablc_calib/BlcTuningPara/BLC_Data");
        cJSON_ReplaceItemInObject(data, "Gb_Channel", cJSON_CreateArray());
    });
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, file);
    QVERIFY(logLines(w).contains("->ERROR: Failed to load the BLC parameter!"));
    // The first slot keeps the file's value, 1027 as in loadEndToEnd, while the emptied channel's
    // slot reads -1, marking it unset rather than zero.
    QCOMPARE(w.blackLevelsInUse().levels[0], 1027);
    QCOMPARE(w.blackLevelsInUse().levels[2], -1);
}

void TestCalibrationIq::lscWithoutRawOptions()
{
    CalibrationToolZV62x w(params());
    Script s;
    // No options are set first, so the LSC step has no resolution to look up.
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    QVERIFY(logLines(w).contains("->INFO: Please set raw files options!"));
    QVERIFY(logLines(w).contains("->ERROR: Failed to load the LSC parameter!"));
    // Without raw options the load asks for them instead of reporting an unknown resolution.
    QVERIFY(!logLines(w).join('\n').contains("Unknow LSC resolution"));
}

void TestCalibrationIq::saves()
{
    CalibrationToolZV62x w(params());
    Script s;
    // Saving before any load is refused with a single hint line and writes nothing.
    QVERIFY(!w.saveIqFile());
    QCOMPARE(logLines(w), QStringList{"->INFO: Please load IQ file at first."});
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    const QString moduleSave = mDir.filePath("module.json");
    s.dialogs.fileNames.enqueue(moduleSave);
    // saveIqFile writes the chosen file and makes it the window's IQ path, as the next comparisons
    // check.
    QVERIFY(w.saveIqFile());
    QCOMPARE(logLines(w).last(), "->INFO: Save parameter to " + moduleSave);
    QCOMPARE(w.iqFilePath, moduleSave);
    CJsonHelpers::Ptr saved(cJSON_Parse(readAll(moduleSave).constData()));
    QVERIFY(saved);
    const cJSON *algo = JsonPointer::resolve(saved.get(), "/sys_static_cfg/algoSwitch/enable");
    QVERIFY(algo);
    // The saved file switches the algorithms off, written either as JSON false or as the number 0;
    // both forms are accepted.
    QVERIFY(cJSON_IsFalse(algo) || (cJSON_IsNumber(algo) && algo->valuedouble == 0));
    const QString menuSave = mDir.filePath("menu.json");
    s.dialogs.fileNames.enqueue(menuSave);
    // The menu action saves through its own path, which writes the file but leaves iqFilePath as
    // it was.
    w.form()->actionSave_IQ_File->trigger();
    QVERIFY(QFile::exists(menuSave));
    QCOMPARE(w.iqFilePath, moduleSave); // the menu save does not move the start path
    // Nothing is queued, so the save dialog is taken as cancelled and saveIqFile returns false.
    QVERIFY(!w.saveIqFile()); // cancelled: nothing queued
}

void TestCalibrationIq::failedSaveKeepsFileAndPath()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    const QString path = w.iqFilePath;
    // A path under folders that do not exist, so opening the file for writing fails with the
    // system's error text.
    s.dialogs.fileNames.enqueue(mDir.filePath("no/such/folder/x.json"));
    QVERIFY(!w.saveIqFile());
    QCOMPARE(logLines(w).last(), QStringLiteral("->ERROR: Failed to save IQ file. Can not open file: %1 (No such file or directory)")
                                     .arg(mDir.filePath("no/such/folder/x.json")));
    // A failed save keeps the previous IQ path instead of moving it to the failed target.
    QCOMPARE(w.iqFilePath, path);
    s.dialogs.fileNames.enqueue(mDir.filePath("no/such/folder/x.json"));
    // The menu path reports the same failure with its own wording, "IQ xml" in place of "IQ file".
    QVERIFY(!w.saveIqFileFromMenu());
    QCOMPARE(logLines(w).last(), QStringLiteral("->ERROR: Failed to save IQ xml. Can not open file: %1 (No such file or directory)")
                                     .arg(mDir.filePath("no/such/folder/x.json")));
}

void TestCalibrationIq::withoutUiDescription()
{
    // Default parameters carry no UI description path.
    CalibrationToolParam p;
    CalibrationToolZV62x w(p);
    Script s;
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    // The load stops before any file is read, with a message box asking for the UI description.
    QCOMPARE(s.dialogs.messageTexts(), QStringList{"Warning: Please load Json UI and open calibration tool again."});
    QVERIFY(!w.isIqLoaded());
}

void TestCalibrationIq::awbCutsAreWarned()
{
    const QString file = variant(mDir, "nine.json", [](cJSON *d) {
        cJSON *lights = JsonPointer::resolve(d, kSceneNode + "/wb_v21/autoPara/lightSources");
        // The first light source is duplicated until the array holds 9 entries, whatever its
        // starting size.
        while (cJSON_GetArraySize(lights) < 9)
            cJSON_AddItemToArray(lights, cJSON_Duplicate(cJSON_GetArrayItem(lights, 0), true));
    });
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, file);
    // Exactly one warning names the 9 entries, and the light count still reads 7, as with the
    // unedited sample.
    QVERIFY(logLines(w).filter(QRegularExpression("^->WARNING: .*lightSources: 9 entries")).size() == 1);
    QCOMPARE(int(w.awbCalibPara.lightNum), 7);
    // The warning does not fail the load: success is still the last line.
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO: IQ xml load successfully."));
}

void TestCalibrationIq::otherChipsFileLoadedWithoutAWord_data()
{
    QTest::addColumn<QString>("description"); // the window's UI description
    // A file value of "/lsc_v2" or "sys_static_cfg" is not a path; the test matches it exactly and
    // builds a variant of the ISP21 sample without that block.
    QTest::addColumn<QString>("file");        // the IQ file, or a variant of the ISP21 sample without a block
    QTest::addColumn<QString>("line");        // empty: the load names no block
    // The expected lines start with this head and then name the missing blocks from the file, the
    // description, or both, joined by "; ".
    const QString head = QStringLiteral("->WARNING: Blocks the calibration pages use are missing from ");
    const QString isp20 = QStringLiteral("config/ui/ui_isp20.json"), isp21 = QStringLiteral("config/ui/ui_isp21.json");
    QTest::newRow("ISP20 file, ISP21 description")
        << isp21 << "config/iq/zs5120_isp20.json"
        << head + "the IQ file: wb_v21 (it holds wb_v20), agic_calib_v21 (it holds agic_calib_v20).";
    QTest::newRow("ISP20 file, ISP20 description")
        << isp20 << "config/iq/zs5120_isp20.json"
        << head + "the IQ file: wb_v21 (it holds wb_v20), agic_calib_v21 (it holds agic_calib_v20); from the UI "
                  "description: wb_v21, agic_calib_v21.";
    QTest::newRow("ISP21 file, ISP20 description")
        << isp20 << "config/iq/zs2210_isp21.json" << head + "the UI description: wb_v21, agic_calib_v21.";
    QTest::newRow("ISP21 file without lsc_v2") << isp21 << "/lsc_v2" << head + "the IQ file: lsc_v2.";
    QTest::newRow("ISP21 file without sys_static_cfg") << isp21 << "sys_static_cfg"
                                                       << head + "the IQ file: sys_static_cfg.";
    // A file that matches its description must produce no such warning.
    QTest::newRow("ISP21 file and description") << isp21 << "config/iq/zs2210_isp21.json" << QString();
}

// A file of the other chip generation (or one without a block) loaded with only the
// success line, though a page would read the UI description's values in place of a block
// it lacks and its Save add the block. The load names every such block in one line.
void TestCalibrationIq::otherChipsFileLoadedWithoutAWord()
{
    QFETCH(QString, description);
    QFETCH(QString, file);
    QFETCH(QString, line);
    QString path = repo(file);
    // The LSC block is deleted from the scene node, while sys_static_cfg below is deleted from the
    // document root.
    if (file == "/lsc_v2")
        path = variant(mDir, "nolsc.json", [](cJSON *d) {
            cJSON_DeleteItemFromObjectCaseSensitive(JsonPointer::resolve(d, kSceneNode), "lsc_v2");
        });
    else if (file == "sys_static_cfg")
        path = variant(mDir, "nosys.json", [](cJSON *d) { cJSON_DeleteItemFromObjectCaseSensitive(d, "sys_static_cfg"); });
    QVERIFY(!path.isEmpty());
    CalibrationToolParam p;
    p.uiFilePath = repo(description);
    CalibrationToolZV62x w(p);
    Script s;
    s.setOptions(w);
    s.load(w, path);
    QVERIFY(w.isIqLoaded());
    const QStringList log = logLines(w);
    QCOMPARE(log.last(), QStringLiteral("->INFO: IQ xml load successfully."));
    // At most one line starting "->WARNING: Blocks" may appear, and only when a line is expected.
    QCOMPARE(log.filter(QRegularExpression("^->WARNING: Blocks")), line.isEmpty() ? QStringList() : QStringList{line});
    // When expected, the warning is the line just before success, so it closes the load's report.
    if (!line.isEmpty())
        QCOMPARE(log.value(log.size() - 2), line);
}

namespace {
// Finds the result selection window opened by a save-result slot. A hidden one is skipped, so a
// tool left from an earlier selection is not picked up.
ZVSelectResultTool *openTool()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *tool = qobject_cast<ZVSelectResultTool *>(w))
            if (!tool->isHidden())
                return tool;
    return nullptr;
}

// Reads a path below the scene node of a saved document; it returns null when any step is missing.
cJSON *node(const CJsonHelpers::Ptr &doc, const QString &pointer)
{
    return JsonPointer::resolve(doc.get(), kSceneNode + pointer);
}
} // namespace

void TestCalibrationIq::ccmMergeThroughTheSelection()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    // A run at saturation 90 that fitted D65 and HZ.
    CcmRunRecord run;
    // The run's saturation names its results, as in D65_90 and HZ_90; changing ccmSaturation
    // afterwards must not rename them.
    run.saturation = 90;
    for (const char *light : {"D65", "HZ"})
        run.add(QLatin1String(light), cv::Mat::eye(3, 3, CV_32F) * 1.5, (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.25f),
                cv::Mat(), cv::Mat(), {});
    // The record is tied to the state the window measured at this point; a later noteNewResults
    // makes the selection stale (see staleAndEmptyAnswers).
    run.through = w.measuredThroughNow(false);
    w.ccmRecord.set(std::make_shared<const CcmRunRecord>(run));
    // The edit after the run changes no name.
    w.ccmSaturation = 70;
    w.ccm_save_result_on_clicked();
    ZVSelectResultTool *tool = openTool();
    QVERIFY(tool);
    auto *ui = tool->form();
    // The stored matrices of the loaded file fill tableXml with 10 rows, and the run's two lights
    // fill tableCalib.
    QCOMPARE(ui->tableXml->rowCount(), 10);
    QCOMPARE(ui->tableCalib->rowCount(), 2);
    // Keep only D65_100 (row 6 of the sample's matrices) among the stored ones.
    for (int r = 0; r < ui->tableXml->rowCount(); ++r)
        ui->tableXml->item(r, 0)->setCheckState(ui->tableXml->item(r, 1)->text() == "D65_100" ? Qt::Checked : Qt::Unchecked);
    const QString out = mDir.filePath("ccm.json");
    s.dialogs.fileNames.enqueue(out);
    // The save dialog takes the queued name, and the merged document is written there.
    ui->btnSave->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(CCM): Result saved successfully."));
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(out).constData()));
    QVERIFY(doc);
    cJSON *matrices = node(doc, "/ccm_calib/TuningPara/matrixAll");
    // One kept stored matrix plus the two new ones gives three, with the stored one first.
    QCOMPARE(cJSON_GetArraySize(matrices), 3);
    QCOMPARE(CJsonHelpers::text(node(doc, "/ccm_calib/TuningPara/matrixAll/0/name")), QStringLiteral("D65_100"));
    QCOMPARE(CJsonHelpers::text(node(doc, "/ccm_calib/TuningPara/matrixAll/1/name")), QStringLiteral("D65_90"));
    QCOMPARE(CJsonHelpers::text(node(doc, "/ccm_calib/TuningPara/matrixAll/2/name")), QStringLiteral("HZ_90"));
    cJSON *lights = node(doc, "/ccm_calib/TuningPara/aCcmCof");
    // The light list holds D65 and HZ, and D65's entry uses two matrices, D65_100 and D65_90.
    QCOMPARE(cJSON_GetArraySize(lights), 2);
    QCOMPARE(cJSON_GetArraySize(node(doc, "/ccm_calib/TuningPara/aCcmCof/0/matrixUsed")), 2);
    QCOMPARE(node(doc, "/ccm_calib/TuningPara/aCcmCof/1/awbGain/1")->valuedouble, 1.25);
    for (int i = 0; i < 2; ++i)
        QVERIFY(qAbs(node(doc, QStringLiteral("/ccm_calib/TuningPara/aCcmCof/%1/minDist").arg(i))->valuedouble - 0.05) < 1e-6);
}

void TestCalibrationIq::lscMergeThroughTheSelection()
{
    // A table of another resolution is announced and dropped.
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    // A run's record at 80 % fall-off, its tables those of the load.
    auto record = std::make_shared<LscRunRecord>();
    // The record is built by hand for the 1920x1080 layout, with the loaded sector sizes and
    // tables, so the saved tables can be checked against the load.
    record->shading.width = 1920;
    record->shading.height = 1080;
    std::copy(w.lscSectX, w.lscSectX + 16, record->shading.sectX);
    std::copy(w.lscSectY, w.lscSectY + 16, record->shading.sectY);
    record->shading.tables = w.lscTables;
    // The fall-off value names the new results, as in A_80 and D65_80.
    record->vignetting = 80;
    record->through = w.measuredThroughNow(false);
    w.lscRecord.set(record);
    w.lsc_save_result_on_clicked();
    ZVSelectResultTool *tool = openTool();
    QVERIFY(tool);
    auto *ui = tool->form();
    // One row per light loaded, each named with the record's value of 80.
    QCOMPARE(ui->tableCalib->rowCount(), 7); // the seven lights of the load
    // New results for A and D65 only; keep the IQ's CWF_100.
    for (int r = 0; r < ui->tableCalib->rowCount(); ++r) {
        const QString name = ui->tableCalib->item(r, 1)->text();
        ui->tableCalib->item(r, 0)->setCheckState(name == "A_80" || name == "D65_80" ? Qt::Checked : Qt::Unchecked);
    }
    // Only CWF_100 stays ticked among the file's tables; all the others are removed by the save.
    for (int r = 0; r < ui->tableXml->rowCount(); ++r)
        ui->tableXml->item(r, 0)->setCheckState(ui->tableXml->item(r, 1)->text() == "CWF_100" ? Qt::Checked : Qt::Unchecked);
    const QString out = mDir.filePath("lsc.json");
    s.dialogs.fileNames.enqueue(out);
    ui->btnSave->click();
    // What the Save took out of the file is named after it: the tables of the other
    // resolutions, the lights without a table, the unticked tables.
    QStringList unticked;
    // Builds the expected list of removed tables: every light/value pair except CWF_100, with
    // GRAY's single table GRAY_0 added at the end.
    for (const char *light : {"A", "CWF", "D50", "D65", "D75", "TL84"})
        for (const char *value : {"100", "70", "50"})
            if (QByteArray(light) != "CWF" || QByteArray(value) != "100")
                unticked << QStringLiteral("%1_%2").arg(QLatin1String(light), QLatin1String(value));
    unticked << "GRAY_0";
    // The save's last five lines: the path, the removed resolutions, the removed lights, the
    // removed tables, then success.
    QCOMPARE(logLines(w).mid(logLines(w).size() - 5),
             (QStringList{"->INFO: Save parameter to " + out,
                          "->WARNING(LSC): The tables of other resolutions were removed: 1280x720, 960x540, 640x360.",
                          "->WARNING(LSC): The lights were removed from the light list: GRAY, D50, D75, TL84.",
                          "->WARNING(LSC): The unticked tables were removed: " + unticked.join(", ") + ".",
                          "->INFO(LSC): Result saved successfully."}));
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(out).constData()));
    QVERIFY(doc);
    // Only the resolution of the record is left in the saved file.
    QCOMPARE(cJSON_GetArraySize(node(doc, "/lsc_v2/common/resolutionAll")), 1);
    QCOMPARE(CJsonHelpers::text(node(doc, "/lsc_v2/common/resolutionAll/0/name")), QStringLiteral("1920x1080"));
    QStringList tables;
    cJSON *list = node(doc, "/lsc_v2/tbl/tableAll");
    for (int i = 0; i < cJSON_GetArraySize(list); ++i)
        tables << CJsonHelpers::text(node(doc, QStringLiteral("/lsc_v2/tbl/tableAll/%1/name").arg(i)));
    // New tables come first in tick order, then the kept stored table.
    QCOMPARE(tables, (QStringList{"1920x1080_A_80", "1920x1080_D65_80", "1920x1080_CWF_100"}));
    QStringList lights;
    cJSON *ill = node(doc, "/lsc_v2/alscCoef/illAll");
    for (int i = 0; i < cJSON_GetArraySize(ill); ++i)
        lights << CJsonHelpers::text(node(doc, QStringLiteral("/lsc_v2/alscCoef/illAll/%1/name").arg(i)));
    // Lights with no table left are dropped, so three remain, and CWF keeps its stored table.
    QCOMPARE(lights, (QStringList{"A", "D65", "CWF"}));
    QCOMPARE(CJsonHelpers::text(node(doc, "/lsc_v2/alscCoef/illAll/2/tableUsed/0/name")), QStringLiteral("CWF_100"));
    // The new table carries the window's tables (A's red corner from the load).
    const cJSON *corner = node(doc, "/lsc_v2/tbl/tableAll/0/lsc_samples_red/uCoeff/0");
    QVERIFY(corner);
    // The new A table's first red coefficient is 3167, the same value loadEndToEnd reads from the
    // loaded A table.
    QCOMPARE(corner->valueint, 3167);
}

void TestCalibrationIq::staleAndEmptyAnswers()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    CcmRunRecord run;
    // A run with a single light, so the tool offers one new result.
    run.add(QStringLiteral("A"), cv::Mat::eye(3, 3, CV_32F), cv::Mat(), cv::Mat(), cv::Mat(), {});
    run.through = w.measuredThroughNow(false);
    w.ccmRecord.set(std::make_shared<const CcmRunRecord>(run));
    w.ccm_save_result_on_clicked();
    ZVSelectResultTool *tool = openTool();
    QVERIFY(tool);
    // Wrong sizes.
    w.slotReceiveCcmSelectedResult({true}, {true});
    QCOMPARE(logLines(w).last(), QStringLiteral("->ERROR(CCM): The result selection is out of date, please save again."));
    // Nothing ticked.
    QVector<bool> none(w.ccmIqMatrices.size(), false);
    w.slotReceiveCcmSelectedResult(none, {false});
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(CCM): No result selected."));
    // An answer after new results.
    w.noteNewResults();
    tool->form()->btnSave->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->ERROR(CCM): The result selection is out of date, please save again."));
    QVERIFY(s.dialogs.fileNames.isEmpty()); // no save dialog was asked for
    // With no LSC tables the LSC save asks for a calibration instead of opening the tool.
    w.lscTables.clear();
    w.lsc_save_result_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!"));
}

// Creates the application the widgets need and runs every private slot above in order.
QTEST_MAIN(TestCalibrationIq)
#include "tst_calibrationiq.moc"
