// Every Save of the calibration window: the file is asked for first and the result goes
// into the window's IQ model only with the file, a file changed on disk is not overwritten
// unasked, and a result saved beside black levels it was not measured through says so.
// Each page's result is a record set by hand: what is under test is the Save path.
#include "AwbRegions.h"
#include "AwbRunRecord.h"
#include "BayerNrRunRecord.h"
#include "CJsonHelpers.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "CcmRunRecord.h"
#include "FecLdchRun.h"
#include "IQModel.h"
#include "IQObject.h"
#include "JsonPointer.h"
#include "LscRunRecord.h"
#include "ScriptedDialogs.h"
#include "YnrRunRecord.h"
#include "ZVSelectResultTool.h"
#include "dialogOptions.h"
#include "ui_ZVSelectResultTool.h"
#include "ui_dialogOptions.h"

#include "cJSON.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using namespace calibpages;

const QString kSceneNode = QStringLiteral("/main_scene/0/sub_scene/0/scene_isp21");
const char *const kBlcChannels[4] = {"R_Channel", "Gr_Channel", "Gb_Channel", "B_Channel"};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A block of the scene of an IQ file as compact JSON; empty when the file or the block is missing.
QByteArray fileBlock(const QString &path, const QString &block)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(path).constData()));
    const cJSON *node = doc ? JsonPointer::resolve(doc.get(), kSceneNode + block) : nullptr;
    return node ? CJsonHelpers::print(node, false) : QByteArray();
}

QByteArray modelBlock(const CalibrationToolZV62x &w, const QString &block)
{
    const IQObject *object = w.model()->getObject(block);
    return object && object->node() ? CJsonHelpers::print(object->node(), false) : QByteArray();
}

// The ISO-50 black levels of a saved IQ file as the BLC fields show them.
QString fileLevels(const QString &path)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(path).constData()));
    QStringList out;
    for (const char *channel : kBlcChannels) {
        const cJSON *first = doc ? JsonPointer::resolve(doc.get(), kSceneNode + "/ablc_calib/BlcTuningPara/BLC_Data/"
                                                                       + QLatin1String(channel) + "/0")
                                 : nullptr;
        out << (first ? BlackLevels::levelText(qRound(first->valuedouble * 16)) : QStringLiteral("none"));
    }
    return out.join('/');
}

ZVSelectResultTool *openTool()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *tool = qobject_cast<ZVSelectResultTool *>(w))
            if (!tool->isHidden())
                return tool;
    return nullptr;
}

// The pages with a Save, the IQ block each writes.
enum class Page { BayerNr, Luma, Fec, Lsc, Ccm, Awb };

QString blockOf(Page page)
{
    switch (page) {
    case Page::BayerNr: return QStringLiteral("/bayernr_v2");
    case Page::Luma: return QStringLiteral("/ynr_v2");
    case Page::Fec: return QStringLiteral("/aldch");
    case Page::Lsc: return QStringLiteral("/lsc_v2");
    case Page::Ccm: return QStringLiteral("/ccm_calib");
    case Page::Awb: return QStringLiteral("/wb_v21");
    }
    return QString();
}

struct Script
{
    ScriptedDialogs dialogs;
    Script()
    {
        dialogs.onDialog = [](QDialog *d) {
            if (chooseDayScene(d))
                return int(QDialog::Accepted);
            if (auto *o = dynamic_cast<dialogOptions *>(d)) {
                o->form()->editWidth->setText(QStringLiteral("1920"));
                o->form()->editHeight->setText(QStringLiteral("1080"));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
    }
    // Raw options 1920x1080, then the IQ file.
    void open(CalibrationToolZV62x &w, const QString &iq)
    {
        w.form()->pushButton->click();
        dialogs.fileNames.enqueue(iq);
        w.form()->actionLoad_IQ_File->trigger();
    }
};

// The four BLC fields at ISO 50 typed with level.
void typeLevels(CalibrationToolZV62x &w, const QString &level)
{
    auto *ui = w.form();
    for (QLineEdit *e : {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB})
        e->setText(level);
}

// A result of page that differs from the sample IQ file's block, measured through the
// levels in use now, set as the page's record.
void setResult(CalibrationToolZV62x &w, Page page)
{
    switch (page) {
    case Page::BayerNr: {
        auto run = std::make_shared<BayerNrRunRecord>();
        run->isoList = {50, 100};
        for (int j = 0; j < BayerNr::kLumaPoints; ++j) {
            run->lumaPoints[j] = 512 + 896 * j;
            run->sigma[0][j] = 166 - 3 * j;
            run->sigma[1][j] = 200 - 2 * j;
        }
        run->sigmaLevels = 2;
        run->through = w.measuredThroughNow(false);
        w.bnrRecord.set(run);
        break;
    }
    case Page::Luma: {
        auto run = std::make_shared<YnrRunRecord>();
        run->isoList = {50, 100};
        for (int i = 0; i < 2; ++i) {
            const double curve[5] = {1e-9, -2e-6, 1e-3, 0.05, 3.5 + i};
            std::copy(curve, curve + 5, run->sigmaCurves[i]);
            run->ci[i][0] = 0.25;
            run->ci[i][1] = 0.75;
        }
        w.ynrRecord.set(run);
        break;
    }
    case Page::Fec: {
        auto run = std::make_shared<FecLdchRecord>();
        run->meshSuffix = QStringLiteral("board");
        run->level = 200;
        run->maxLevel = 255;
        run->width = 1920;
        run->height = 1080;
        const double model[6] = {951.5, 547.25, -1.5, 2.5e-4, -3.5e-7, 1.25e-10};
        std::copy(model, model + 6, run->model);
        w.fecRecord.set(run);
        break;
    }
    case Page::Lsc: {
        auto run = std::make_shared<LscRunRecord>();
        run->shading.width = 1920;
        run->shading.height = 1080;
        std::copy(w.lscSectX, w.lscSectX + 16, run->shading.sectX);
        std::copy(w.lscSectY, w.lscSectY + 16, run->shading.sectY);
        for (const QString &light : {QStringLiteral("A"), QStringLiteral("D65")}) {
            LscChannelTables t;
            for (int c = 0; c < 4; ++c)
                t.tables[c] = cv::Mat(17, 17, CV_16UC1, cv::Scalar(1100 + 100 * c));
            run->shading.tables.insert(light, t);
            run->wbGains.insert(light, (cv::Mat_<float>(1, 2) << 1.5f, 1.75f));
        }
        run->vignetting = 80;
        run->through = w.measuredThroughNow(false);
        w.lscRecord.set(run);
        break;
    }
    case Page::Ccm: {
        CcmRunRecord run;
        run.saturation = 90;
        for (const char *light : {"D65", "HZ"})
            run.add(QLatin1String(light), cv::Mat::eye(3, 3, CV_32F) * 1.5,
                    (cv::Mat_<float>(1, 3) << 2.0f, 1.0f, 1.25f), cv::Mat(), cv::Mat(), {});
        run.through = w.measuredThroughNow(false);
        w.ccmRecord.set(std::make_shared<const CcmRunRecord>(run));
        break;
    }
    case Page::Awb: {
        // The IQ file's own lights, four of its seven kept.
        w.form()->btnAWBDrawWpcFromIQ->click();
        AwbRunRecord run = *w.awbRecord;
        const int n = 4;
        run.lightNames = run.lightNames.mid(0, n);
        run.rtYuvRegions.resize(n);
        run.standardGains.resize(n);
        run.dayGainLow.resize(n);
        run.dayGainHigh.resize(n);
        run.uvRegions.resize(n);
        run.xyBig.resize(n);
        run.xyNormal.resize(n);
        run.xySmall.resize(n);
        run.through = w.measuredThroughNow(true);
        w.awbRecord.set(std::make_shared<const AwbRunRecord>(run));
        break;
    }
    }
}

// The page's Save, answered with file (empty: the dialog is cancelled).
void save(CalibrationToolZV62x &w, Script &s, Page page, const QString &file)
{
    s.dialogs.fileNames.clear();
    if (!file.isEmpty())
        s.dialogs.fileNames.enqueue(file);
    switch (page) {
    case Page::BayerNr: w.bnr_save_result_on_clicked(); return;
    case Page::Luma: w.ynr_save_result_on_clicked(); return;
    case Page::Fec: w.fec_save_on_clicked(); return;
    case Page::Awb: w.awb_save_result_on_clicked(); return;
    case Page::Lsc:
    case Page::Ccm: break;
    }
    // The result selection: the new results only.
    if (page == Page::Lsc)
        w.lsc_save_result_on_clicked();
    else
        w.ccm_save_result_on_clicked();
    std::unique_ptr<ZVSelectResultTool> tool(openTool());
    QVERIFY(tool);
    QTableWidget *stored = tool->form()->tableXml;
    for (int r = 0; r < stored->rowCount(); ++r)
        stored->item(r, 0)->setCheckState(Qt::Unchecked);
    QTableWidget *fresh = tool->form()->tableCalib;
    for (int r = 0; r < fresh->rowCount(); ++r)
        fresh->item(r, 0)->setCheckState(Qt::Checked);
    tool->form()->btnSave->click();
}

} // namespace

Q_DECLARE_METATYPE(Page)

class TestCalibrationSaves : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void declinedSaveWasWrittenByTheNextSave_data();
    void declinedSaveWasWrittenByTheNextSave();
    void typedLevelsWereInUseButNotSaved();
    void resultSavedBesideOtherLevelsSaysSo_data();
    void resultSavedBesideOtherLevelsSaysSo();
    void fileChangedOnDiskWasOverwritten_data();
    void fileChangedOnDiskWasOverwritten();

private:
    QTemporaryDir mDir;
    QString mIq; // a fresh copy of the sample IQ file for each test
};

void TestCalibrationSaves::initTestCase()
{
    QVERIFY(mDir.isValid());
    qRegisterMetaType<Page>();
}

void TestCalibrationSaves::init()
{
    mIq = mDir.filePath(QStringLiteral("iq.json"));
    QFile::remove(mIq);
    QVERIFY(QFile::copy(repo("config/iq/zs2210_isp21.json"), mIq));
    QVERIFY(QFile::setPermissions(mIq, QFile::ReadOwner | QFile::WriteOwner));
}

void TestCalibrationSaves::declinedSaveWasWrittenByTheNextSave_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("cancelled"); // else the write fails (no such folder)
    const QPair<const char *, Page> pages[] = {{"Bayer NR", Page::BayerNr}, {"luma", Page::Luma},
                                               {"FEC", Page::Fec},          {"LSC", Page::Lsc},
                                               {"CCM", Page::Ccm},          {"AWB", Page::Awb}};
    for (const auto &[name, page] : pages) {
        QTest::addRow("%s cancelled", name) << page << true;
        QTest::addRow("%s failed", name) << page << false;
    }
}

// A page's Save wrote its result into the model before the file was asked for: a cancelled
// (or failed) Save was then written by the next Save of any page, here BLC's, under its
// success line.
void TestCalibrationSaves::declinedSaveWasWrittenByTheNextSave()
{
    QFETCH(Page, page);
    QFETCH(bool, cancelled);
    const QString block = blockOf(page);
    const QByteArray stored = fileBlock(mIq, block);
    QVERIFY(!stored.isEmpty());

    // The record really changes the block when saved.
    {
        CalibrationToolZV62x w(params());
        Script s;
        s.open(w, mIq);
        setResult(w, page);
        const QString saved = mDir.filePath(QStringLiteral("answered.json"));
        save(w, s, page, saved);
        QVERIFY2(logLines(w).filter("->INFO: Save parameter to " + saved).size() == 1, qPrintable(w.logText()));
        QVERIFY(fileBlock(saved, block) != stored);
    }

    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, page);
    const QByteArray modelBefore = modelBlock(w, block);
    save(w, s, page, cancelled ? QString() : mDir.filePath(QStringLiteral("no/such/folder/x.json")));
    QVERIFY(logLines(w).filter("Save parameter to").isEmpty());
    QCOMPARE(modelBlock(w, block), modelBefore);

    // BLC levels typed and saved: the file holds them, and the declined block as it was.
    typeLevels(w, QStringLiteral("160"));
    const QString next = mDir.filePath(QStringLiteral("next.json"));
    s.dialogs.fileNames.enqueue(next);
    w.form()->btnSaveBLCResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
    QCOMPARE(fileLevels(next), QStringLiteral("160/160/160/160"));
    QCOMPARE(fileBlock(next, block), stored);
}

// Four levels typed without a BLC run were the levels every page measured through, but the
// BLC Save refused them ("Please calibrate the BLC parameter!"): the Bayer NR rows were saved
// beside the file's old levels.
void TestCalibrationSaves::typedLevelsWereInUseButNotSaved()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    typeLevels(w, QStringLiteral("160.375"));
    QCOMPARE(w.blackLevelsInUse().text(), QStringLiteral("160.375/160.375/160.375/160.375"));
    setResult(w, Page::BayerNr);
    QCOMPARE(w.bnrRecord->through.blackLevels.text(), QStringLiteral("160.375/160.375/160.375/160.375"));
    const QString out = mDir.filePath(QStringLiteral("typed.json"));
    save(w, s, Page::BayerNr, out);
    QVERIFY(logLines(w).contains(QStringLiteral("->INFO(GIC & Bayer NR): Result saved successfully.")));

    s.dialogs.fileNames.enqueue(out);
    w.form()->btnSaveBLCResult->click();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(BLC): Result saved successfully."));
    QCOMPARE(fileLevels(out), w.bnrRecord->through.blackLevels.text());
    QVERIFY(fileBlock(out, "/bayernr_v2") != fileBlock(mIq, "/bayernr_v2"));
}

void TestCalibrationSaves::resultSavedBesideOtherLevelsSaysSo_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("tag");
    QTest::newRow("LSC") << Page::Lsc << "LSC";
    QTest::newRow("Bayer NR") << Page::BayerNr << "GIC & Bayer NR";
    QTest::newRow("CCM") << Page::Ccm << "CCM";
    QTest::newRow("AWB") << Page::Awb << "AWB";
}

// A result measured through BLC levels not saved yet went into a file holding other levels
// without a word.
void TestCalibrationSaves::resultSavedBesideOtherLevelsSaysSo()
{
    QFETCH(Page, page);
    QFETCH(QString, tag);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    const QString fileLevelsText = w.iqBlackLevels().text();
    QCOMPARE(fileLevelsText, QStringLiteral("64.1875/64/64.125/64.375"));
    typeLevels(w, QStringLiteral("160"));
    setResult(w, page);
    const QString out = mDir.filePath(QStringLiteral("beside.json"));
    const int mark = logLines(w).size();
    save(w, s, page, out);
    const QStringList warnings = logLines(w).mid(mark).filter(QStringLiteral("->WARNING(%1): The result").arg(tag));
    QCOMPARE(warnings, QStringList{QStringLiteral("->WARNING(%1): The result was measured through the black levels "
                                                  "160/160/160/160, the saved IQ file holds %2: please save the BLC "
                                                  "result as well.")
                                       .arg(tag, fileLevelsText)});
    QVERIFY(fileBlock(out, blockOf(page)) != fileBlock(mIq, blockOf(page))); // the Save went on

    // With the BLC result saved into the file, the same Save says nothing more.
    s.dialogs.fileNames.enqueue(out);
    w.form()->btnSaveBLCResult->click();
    const int again = logLines(w).size();
    save(w, s, page, out);
    QVERIFY(logLines(w).mid(again).filter(QStringLiteral("The result was measured")).isEmpty());
    QVERIFY(logLines(w).mid(again).contains(QStringLiteral("->INFO: Save parameter to ") + out));
}

void TestCalibrationSaves::fileChangedOnDiskWasOverwritten_data()
{
    QTest::addColumn<bool>("menu");      // the menu's Save, else Bayer NR's
    QTest::addColumn<bool>("sameFile");  // the Save goes onto the loaded file
    QTest::addColumn<bool>("overwrite"); // the answer to the question, if asked
    QTest::newRow("page, no") << false << true << false;
    QTest::newRow("page, yes") << false << true << true;
    QTest::newRow("page, another file") << false << false << false;
    QTest::newRow("menu, no") << true << true << false;
    QTest::newRow("menu, yes") << true << true << true;
}

// The window writes its own copy of the file it loaded: a value another program changed in
// the file since was put back by the next Save, with "Result saved successfully.".
void TestCalibrationSaves::fileChangedOnDiskWasOverwritten()
{
    QFETCH(bool, menu);
    QFETCH(bool, sameFile);
    QFETCH(bool, overwrite);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, Page::BayerNr);

    // Another program sets a luma-noise value to 999.
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(mIq).constData()));
    cJSON *value = JsonPointer::resolve(doc.get(), kSceneNode + "/ynr_v2/CalibPara/Setting/0/Calib_ISO/0/ynr_ci_l");
    QVERIFY(value);
    cJSON_SetNumberValue(value, 999);
    QVERIFY(writeAll(mIq, CJsonHelpers::print(doc.get(), true)));
    // The same size and a second later, whatever the file system's time resolution.
    const QDateTime later = QFileInfo(mIq).lastModified().addSecs(1);
    QFile changed(mIq);
    QVERIFY(changed.open(QIODevice::ReadWrite));
    QVERIFY(changed.setFileTime(later, QFileDevice::FileModificationTime));
    changed.close();
    const QByteArray onDisk = readAll(mIq);

    const QString target = sameFile ? mIq : mDir.filePath(QStringLiteral("elsewhere.json"));
    s.dialogs.fileNames.enqueue(target);
    s.dialogs.answers.enqueue(overwrite);
    const QByteArray modelBefore = modelBlock(w, "/bayernr_v2");
    const int mark = logLines(w).size();
    if (menu)
        w.form()->actionSave_IQ_File->trigger();
    else
        w.bnr_save_result_on_clicked();
    const QStringList lines = logLines(w).mid(mark);

    if (!sameFile) {
        QVERIFY(s.dialogs.questions.isEmpty());
        QVERIFY(lines.contains(QStringLiteral("->INFO: Save parameter to ") + target));
        QCOMPARE(readAll(mIq), onDisk);
        return;
    }
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(s.dialogs.questions.first().contains(mIq));
    if (!overwrite) {
        const QString tag = menu ? QString() : QStringLiteral("(GIC & Bayer NR)");
        QCOMPARE(lines, QStringList{QStringLiteral("->INFO%1: Not saved: %2 has been changed by another program.")
                                        .arg(tag, target)});
        QCOMPARE(readAll(mIq), onDisk);
        QCOMPARE(modelBlock(w, "/bayernr_v2"), modelBefore);
        return;
    }
    QVERIFY(lines.contains(QStringLiteral("->INFO: Save parameter to ") + target));
    QVERIFY(readAll(mIq) != onDisk);
    // Saved by the window now: the next Save onto it asks nothing.
    s.dialogs.fileNames.enqueue(target);
    w.bnr_save_result_on_clicked();
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(logLines(w).last().contains(QStringLiteral("Result saved successfully.")));
}

QTEST_MAIN(TestCalibrationSaves)
#include "tst_calibrationsaves.moc"
