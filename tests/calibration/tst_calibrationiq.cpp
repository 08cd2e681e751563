// Loading an IQ file into the calibration window, the inputs taken from it, and the saves.
#include "CJsonHelpers.h"
#include "CalibrationToolZV62x.h"
#include "IQModel.h"
#include "JsonPointer.h"
#include "SceneSelectionDialog.h"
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
#include <QtTest>

#include <functional>

namespace {

const QString kSceneNode = QStringLiteral("/main_scene/0/sub_scene/0/scene_isp21");

QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

QStringList logLines(const CalibrationToolZV62x &w)
{
    const QString text = w.logText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of the sample IQ file changed by edit.
QString variant(const QTemporaryDir &dir, const QString &name, const std::function<void(cJSON *)> &edit)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(repo("config/iq/zs2210_isp21.json")).constData()));
    if (!doc)
        return QString();
    edit(doc.get());
    const QString path = dir.filePath(name);
    QFile f(path);
    const QByteArray bytes = CJsonHelpers::print(doc.get(), false);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// Scripts the options dialog and the scene dialog.
struct Script
{
    ScriptedDialogs dialogs;
    RawOptions options{1920, 1080, 10, 0};
    QString scene = QStringLiteral("normal: day"); // empty: the scene dialog is cancelled

    Script()
    {
        dialogs.onDialog = [this](QDialog *d) {
            if (auto *o = qobject_cast<SceneSelectionDialog *>(d)) {
                if (scene.isEmpty()) {
                    o->cancel_on_clicked();
                    return int(QDialog::Rejected);
                }
                const auto items = o->form->listWidget->findItems(scene, Qt::MatchExactly);
                if (!items.isEmpty())
                    o->form->listWidget->setCurrentItem(items.first());
                o->ok_on_clicked();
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
    void setOptions(CalibrationToolZV62x &w) { w.form()->pushButton->click(); }
    void load(CalibrationToolZV62x &w, const QString &file)
    {
        dialogs.fileNames.enqueue(file);
        w.form()->actionLoad_IQ_File->trigger();
    }
};

CalibrationToolParam params()
{
    CalibrationToolParam p;
    p.uiFilePath = repo("config/ui/ui_isp21.json");
    return p;
}

} // namespace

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
    void missingBlackLevelIsUnset();
    void lscWithoutRawOptions();
    void saves();
    void failedSaveKeepsFileAndPath();

private:
    QTemporaryDir mDir;
    QString mPrevious;
};

void TestCalibrationIq::initTestCase()
{
    QVERIFY(mDir.isValid());
    mPrevious = QDir::currentPath();
    QDir::setCurrent(mDir.path());
}

void TestCalibrationIq::loadEndToEnd()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    const int before = w.iqGeneration();
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    QCOMPARE(logLines(w), (QStringList{"Info: Load JsonIQ normal: day",
                                       "Warning: lsc parameter under light source GRAY were not found!!!",
                                       "->INFO: IQ xml load successfully."}));
    QCOMPARE(w.iqGeneration(), before + 1);
    for (int level : w.currentBlackLevels)
        QCOMPARE(level, 1024);
    QCOMPARE(w.ccmGammaPointCount, 45);
    QCOMPARE(w.ccmActiveGamma.size(), 45);
    QCOMPARE(w.ccmActiveGamma[1], 93.0f);
    QCOMPARE(w.lscTables.keys(), (QStringList{"A", "CWF", "D50", "D65", "D75", "GRAY", "TL84"}));
    QCOMPARE(w.lscTables["A"].tables[0].at<uint16_t>(0, 0), uint16_t(3167));
    QCOMPARE(w.lscTables["GRAY"].tables[3].at<uint16_t>(16, 16), uint16_t(1024));
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(w.lscSectX[i], 120);
        QCOMPARE(w.lscSectY[i], i % 2 ? 68 : 67);
    }
    QCOMPARE(int(w.awbCalibPara.lightNum), 7);
    QCOMPARE(int(w.awbCalibPara.window[2]), 1920);
    QCOMPARE(w.iqFilePath, repo("config/iq/zs2210_isp21.json"));
    QCOMPARE(w.iqFolder, repo("config/iq"));
    QVERIFY(!w.bnrCalibrated && !w.ynrCalibrated && !w.awbCalibrated);
}

void TestCalibrationIq::gammaPointCount()
{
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
    s.options = {2688, 1520, 10, 0};
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    QCOMPARE(logLines(w), (QStringList{"Info: Load JsonIQ normal: day", "->ERROR: Unknow LSC resolution 2688x1520",
                                       "->ERROR: Failed to load the LSC parameter!", "->INFO: IQ xml load successfully."}));
    QCOMPARE(w.currentBlackLevels[0], 1024);
    QCOMPARE(int(w.awbCalibPara.lightNum), 7);
    QCOMPARE(w.ccmGammaPointCount, 45);
    QVERIFY(w.lscTables.isEmpty());
}

void TestCalibrationIq::cancelledFileDialog()
{
    CalibrationToolZV62x w(params());
    Script s;
    w.form()->actionLoad_IQ_File->trigger(); // no file queued: cancelled
    QCOMPARE(logLines(w), QStringList{"->INFO: No load iq xml."});
    QVERIFY(!w.isIqLoaded());
}

void TestCalibrationIq::cancelledScene()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.scene.clear();
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    QCOMPARE(s.dialogs.messageTexts(), QStringList{"Error: Scene name is empty!"});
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
        cJSON_ReplaceItemInObject(scene, "ablc_calib", cJSON_CreateString("oops"));
    });
    s.load(w, broken);
    const QStringList after = logLines(w).mid(before.size());
    QCOMPARE(after.size(), 1);
    QVERIFY2(after.first().startsWith("->ERROR: "), qPrintable(after.first()));
    QCOMPARE(w.iqGeneration(), generation);
    QCOMPARE(w.iqFilePath, repo("config/iq/zs2210_isp21.json"));
    QVERIFY(w.isIqLoaded());
    QCOMPARE(w.currentBlackLevels[0], 1024);
}

void TestCalibrationIq::missingBlackLevelIsUnset()
{
    const QString file = variant(mDir, "noblc.json", [](cJSON *d) {
        cJSON *data = JsonPointer::resolve(d, kSceneNode + "/ablc_calib/BlcTuningPara/BLC_Data");
        cJSON_ReplaceItemInObject(data, "Gb_Channel", cJSON_CreateArray());
    });
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, file);
    QVERIFY(logLines(w).contains("->ERROR: Failed to load the BLC parameter!"));
    QCOMPARE(w.currentBlackLevels[0], 1024);
    QCOMPARE(w.currentBlackLevels[2], -1);
}

void TestCalibrationIq::lscWithoutRawOptions()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    QVERIFY(logLines(w).contains("->INFO: Please set raw files options!"));
    QVERIFY(logLines(w).contains("->ERROR: Failed to load the LSC parameter!"));
    QVERIFY(!logLines(w).join('\n').contains("Unknow LSC resolution"));
}

void TestCalibrationIq::saves()
{
    CalibrationToolZV62x w(params());
    Script s;
    QVERIFY(!w.saveIqFile());
    QCOMPARE(logLines(w), QStringList{"->INFO: Please load IQ file at first."});
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    const QString moduleSave = mDir.filePath("module.json");
    s.dialogs.fileNames.enqueue(moduleSave);
    QVERIFY(w.saveIqFile());
    QCOMPARE(logLines(w).last(), "->INFO: Save parameter to " + moduleSave);
    QCOMPARE(w.iqFilePath, moduleSave);
    CJsonHelpers::Ptr saved(cJSON_Parse(readAll(moduleSave).constData()));
    QVERIFY(saved);
    const cJSON *algo = JsonPointer::resolve(saved.get(), "/sys_static_cfg/algoSwitch/enable");
    QVERIFY(algo);
    QVERIFY(cJSON_IsFalse(algo) || (cJSON_IsNumber(algo) && algo->valuedouble == 0));
    const QString menuSave = mDir.filePath("menu.json");
    s.dialogs.fileNames.enqueue(menuSave);
    w.form()->actionSave_IQ_File->trigger();
    QVERIFY(QFile::exists(menuSave));
    QCOMPARE(w.iqFilePath, moduleSave); // the menu save does not move the start path
    QVERIFY(!w.saveIqFile()); // cancelled: nothing queued
}

void TestCalibrationIq::failedSaveKeepsFileAndPath()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.setOptions(w);
    s.load(w, repo("config/iq/zs2210_isp21.json"));
    const QString path = w.iqFilePath;
    s.dialogs.fileNames.enqueue(mDir.filePath("no/such/folder/x.json"));
    QVERIFY(!w.saveIqFile());
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO: Failed to save IQ file."));
    QCOMPARE(w.iqFilePath, path);
    s.dialogs.fileNames.enqueue(mDir.filePath("no/such/folder/x.json"));
    QVERIFY(!w.saveIqFileFromMenu());
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO: Failed to save IQ xml."));
}

QTEST_MAIN(TestCalibrationIq)
#include "tst_calibrationiq.moc"
