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
#include "Chart.h"
#include "FileSizeLimit.h"
#include "RegionSeries.h"
#include "FecLdchRun.h"
#include "IQModel.h"
#include "IQObject.h"
#include "JsonPointer.h"
#include "PermissionsBind.h"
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
#include <QFileInfo>
#include <QScopeGuard>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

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

// The names of a light list of the scene of an IQ file, in order.
QStringList fileLightNames(const QString &path, const QString &list)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(path).constData()));
    const cJSON *node = doc ? JsonPointer::resolve(doc.get(), kSceneNode + list) : nullptr;
    QStringList names;
    const cJSON *entry = nullptr;
    cJSON_ArrayForEach(entry, node)
    {
        const cJSON *name = cJSON_GetObjectItemCaseSensitive(entry, "name");
        names << (cJSON_IsString(name) ? QString::fromUtf8(name->valuestring) : QString());
    }
    return names;
}

const QString kOmegaA = QStringLiteral("Lumi\u00e8re_\u03a9mega_A");
const QString kLongTl84 = QStringLiteral("Fluorescent_TL84_shop_extra_30");

// The IQ file with the light A renamed kOmegaA (not Latin-1) and TL84 kLongTl84 (30
// characters) everywhere: the lights' names, the illuminations and names of their tables
// and matrices, and the names that refer to those.
void renameLights(const QString &path)
{
    QString text = QString::fromUtf8(readAll(path));
    const QPair<QString, QString> renames[] = {{QStringLiteral("A"), kOmegaA}, {QStringLiteral("TL84"), kLongTl84}};
    for (const auto &r : renames)
        text.replace(QRegularExpression(QStringLiteral("\"((?:\\d+x\\d+_)?)%1((?:_\\d+)?)\"").arg(r.first)),
                     QStringLiteral("\"\\1%1\\2\"").arg(r.second));
    QVERIFY(text.contains(QStringLiteral("\"1920x1080_") + kOmegaA + QStringLiteral("_100\"")));
    QVERIFY(writeAll(path, text.toUtf8()));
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

// The pages with a Save, the IQ block each writes; the menu's Save writes the model as it is.
enum class Page { BayerNr, Luma, Fec, Lsc, Ccm, Awb, Blc, Menu };

QString blockOf(Page page)
{
    switch (page) {
    case Page::Blc: return QStringLiteral("/ablc_calib");
    case Page::Menu: return QStringLiteral("/sys_static_cfg");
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

// The BLC fields at ISO 50 (R, Gr, Gb, B) typed with levels, one each; fewer leave the rest.
void typeLevels(CalibrationToolZV62x &w, const QStringList &levels)
{
    auto *ui = w.form();
    QLineEdit *const edits[4] = {ui->editAverageR, ui->editAverageGr, ui->editAverageGb, ui->editAverageB};
    for (int c = 0; c < 4 && c < levels.size(); ++c)
        edits[c]->setText(levels[c]);
}

void typeLevels(CalibrationToolZV62x &w, const QString &level)
{
    typeLevels(w, QStringList{level, level, level, level});
}

// The whole IQ model: the working values and the file they were loaded from, byte for byte.
QByteArray modelDump(const CalibrationToolZV62x &w)
{
    return CJsonHelpers::print(w.model()->document, false) + '\n' + CJsonHelpers::print(w.model()->loadedIQ, false);
}

// Another program edits the file: one digit of a number changed in place, so the size
// stays; with keepTime the modification time is put back as well (cp -p, rsync -t).
void editInPlace(const QString &path, bool keepTime)
{
    const QDateTime before = QFileInfo(path).lastModified();
    QByteArray bytes = readAll(path);
    const int at = bytes.indexOf("\"ynr_ci_l\"");
    QVERIFY(at >= 0);
    int digit = at;
    while (digit < bytes.size() && !(bytes[digit] >= '1' && bytes[digit] <= '8'))
        ++digit;
    QVERIFY(digit < bytes.size());
    bytes[digit] = char(bytes[digit] + 1);
    QVERIFY(writeAll(path, bytes));
    if (keepTime) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(before, QFileDevice::FileModificationTime));
    }
}

// Another program appends a line break: the size changes, the modification time is put back.
void growKeepingTime(const QString &path)
{
    const QDateTime before = QFileInfo(path).lastModified();
    QVERIFY(writeAll(path, readAll(path) + '\n'));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(before, QFileDevice::FileModificationTime));
}

// An LSC result of lights, measured through the levels in use now, set as the page's record.
void setLscResult(CalibrationToolZV62x &w, const QStringList &lights)
{
    auto run = std::make_shared<LscRunRecord>();
    run->shading.width = 1920;
    run->shading.height = 1080;
    std::copy(w.lscSectX, w.lscSectX + 16, run->shading.sectX);
    std::copy(w.lscSectY, w.lscSectY + 16, run->shading.sectY);
    for (const QString &light : lights) {
        LscChannelTables t;
        for (int c = 0; c < 4; ++c)
            t.tables[c] = cv::Mat(17, 17, CV_16UC1, cv::Scalar(1100 + 100 * c));
        run->shading.tables.insert(light, t);
        run->wbGains.insert(light, (cv::Mat_<float>(1, 2) << 1.5f, 1.75f));
    }
    run->vignetting = 80;
    run->through = w.measuredThroughNow(false);
    w.lscRecord.set(run);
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
    case Page::Lsc:
        setLscResult(w, {QStringLiteral("A"), QStringLiteral("D65")});
        break;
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
    case Page::Blc:
        typeLevels(w, QStringLiteral("160"));
        break;
    case Page::Menu:
        break;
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

// Every stored entry of the result selection, for save()'s storedKept.
const QStringList kAllStored{QStringLiteral("*every stored entry*")};

// The page's Save, answered with file (empty: the dialog is cancelled); on LSC and CCM the
// new results are ticked and of the stored entries those of storedKept (kAllStored: all).
void save(CalibrationToolZV62x &w, Script &s, Page page, const QString &file, const QStringList &storedKept = {})
{
    s.dialogs.fileNames.clear();
    if (!file.isEmpty())
        s.dialogs.fileNames.enqueue(file);
    switch (page) {
    case Page::BayerNr: w.bnr_save_result_on_clicked(); return;
    case Page::Luma: w.ynr_save_result_on_clicked(); return;
    case Page::Fec: w.fec_save_on_clicked(); return;
    case Page::Awb: w.awb_save_result_on_clicked(); return;
    case Page::Blc: w.form()->btnSaveBLCResult->click(); return;
    case Page::Menu: w.form()->actionSave_IQ_File->trigger(); return;
    case Page::Lsc:
    case Page::Ccm: break;
    }
    // The result selection: the new results, and the stored entries kept.
    if (page == Page::Lsc)
        w.lsc_save_result_on_clicked();
    else
        w.ccm_save_result_on_clicked();
    std::unique_ptr<ZVSelectResultTool> tool(openTool());
    QVERIFY(tool);
    QTableWidget *stored = tool->form()->tableXml;
    for (int r = 0; r < stored->rowCount(); ++r)
        stored->item(r, 0)->setCheckState(storedKept == kAllStored || storedKept.contains(stored->item(r, 1)->text())
                                              ? Qt::Checked : Qt::Unchecked);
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
    void anotherFileIsNotAsked_data();
    void anotherFileIsNotAsked();
    void loadedFileWasOverwrittenAfterASaveElsewhere_data();
    void loadedFileWasOverwrittenAfterASaveElsewhere();
    void fileOnlySavedHereWasCalledLoaded_data();
    void fileOnlySavedHereWasCalledLoaded();
    void lengthCompanionsLeftStale_data();
    void lengthCompanionsLeftStale();
    void refusedWriteLeftTheModelChanged_data();
    void refusedWriteLeftTheModelChanged();
    void failedWriteSaidNotWhyNorWhere_data();
    void failedWriteSaidNotWhyNorWhere();
    void declinedAwbSaveKeptTheMovedRegion_data();
    void declinedAwbSaveKeptTheMovedRegion();
    void otherResolutionsLineWithoutASave_data();
    void otherResolutionsLineWithoutASave();
    void removedLightsUnnamedBySave_data();
    void removedLightsUnnamedBySave();
    void selectionWindowStayedAboveTheSaveDialog_data();
    void selectionWindowStayedAboveTheSaveDialog();
    void storedLightsSavedRenamed_data();
    void storedLightsSavedRenamed();
    void threeTypedFieldsAreNoLevelsInUse();
    void editWhileTheLoadParsedWasNoChange();
    void otherChipsFileTookNoBlock_data();
    void otherChipsFileTookNoBlock();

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
    QTest::addColumn<QStringList>("typed"); // R, Gr, Gb, B at ISO 50
    const QStringList all{"160", "160", "160", "160"};
    QTest::newRow("LSC") << Page::Lsc << "LSC" << all;
    QTest::newRow("Bayer NR") << Page::BayerNr << "GIC & Bayer NR" << all;
    QTest::newRow("CCM") << Page::Ccm << "CCM" << all;
    QTest::newRow("AWB") << Page::Awb << "AWB" << all;
    // The file's levels but for B.
    QTest::newRow("LSC, only B differs") << Page::Lsc << "LSC" << QStringList{"64.1875", "64", "64.125", "160"};
}

// A result measured through BLC levels not saved yet went into a file holding other levels
// without a word.
void TestCalibrationSaves::resultSavedBesideOtherLevelsSaysSo()
{
    QFETCH(Page, page);
    QFETCH(QString, tag);
    QFETCH(QStringList, typed);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    const QString fileLevelsText = w.iqBlackLevels().text();
    QCOMPARE(fileLevelsText, QStringLiteral("64.1875/64/64.125/64.375"));
    typeLevels(w, typed);
    setResult(w, page);
    const QString out = mDir.filePath(QStringLiteral("beside.json"));
    const int mark = logLines(w).size();
    save(w, s, page, out);
    const QStringList warnings = logLines(w).mid(mark).filter(QStringLiteral("->WARNING(%1): The result").arg(tag));
    QCOMPARE(warnings, QStringList{QStringLiteral("->WARNING(%1): The result was measured through the black levels "
                                                  "%2, the saved IQ file holds %3: please save the BLC "
                                                  "result as well.")
                                       .arg(tag, typed.join('/'), fileLevelsText)});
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
    QTest::addColumn<Page>("page");
    QTest::addColumn<int>("change");     // 0: a digit, the time put back; 1: a line more, the time put back; 2: a digit, a later time
    QTest::addColumn<bool>("overwrite"); // the answer to the question
    const QPair<const char *, Page> pages[] = {{"BLC", Page::Blc},  {"LSC", Page::Lsc},
                                               {"CCM", Page::Ccm},  {"AWB", Page::Awb},
                                               {"Bayer NR", Page::BayerNr}, {"luma", Page::Luma},
                                               {"FEC", Page::Fec},  {"menu", Page::Menu}};
    for (const auto &[name, page] : pages)
        QTest::addRow("%s, a digit at the same size and time, no", name) << page << 0 << false;
    QTest::newRow("Bayer NR, the size changed at the same time, no") << Page::BayerNr << 1 << false;
    QTest::newRow("Bayer NR, a digit a second later, no") << Page::BayerNr << 2 << false;
    QTest::newRow("Bayer NR, yes") << Page::BayerNr << 0 << true;
    QTest::newRow("menu, yes") << Page::Menu << 0 << true;
}

// The window writes its own copy of the file it loaded: a value another program changed in
// the file since was put back by the next Save under its success line. Only a change of the
// time and size was seen, so an edit at the same size whose time was put back, or a Save
// through the menu or another page, overwrote it unasked.
void TestCalibrationSaves::fileChangedOnDiskWasOverwritten()
{
    QFETCH(Page, page);
    QFETCH(int, change);
    QFETCH(bool, overwrite);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, page);

    if (change == 1) {
        growKeepingTime(mIq);
    } else {
        editInPlace(mIq, change == 0);
        if (change == 2) {
            QFile f(mIq);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QFileInfo(mIq).lastModified().addSecs(1), QFileDevice::FileModificationTime));
        }
    }
    const QByteArray onDisk = readAll(mIq);
    const QByteArray modelBefore = modelDump(w);

    s.dialogs.answers.enqueue(overwrite);
    const int mark = logLines(w).size();
    save(w, s, page, mIq);
    const QStringList lines = logLines(w).mid(mark);
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(s.dialogs.questions.first().contains(mIq));
    if (!overwrite) {
        QCOMPARE(lines.filter(QStringLiteral("Not saved: ")).size(), 1);
        QVERIFY2(lines.last().endsWith(QStringLiteral("Not saved: %1 has been changed by another program.").arg(mIq)),
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.filter(QStringLiteral("Save parameter to")).isEmpty());
        QCOMPARE(readAll(mIq), onDisk);
        QCOMPARE(modelDump(w), modelBefore);
        return;
    }
    QVERIFY(lines.contains(QStringLiteral("->INFO: Save parameter to ") + mIq));
    QVERIFY(readAll(mIq) != onDisk);
    // Saved by the window now: the next Save onto it asks nothing.
    const int again = logLines(w).size();
    save(w, s, page, mIq);
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(logLines(w).mid(again).contains(QStringLiteral("->INFO: Save parameter to ") + mIq));
}

void TestCalibrationSaves::anotherFileIsNotAsked_data()
{
    QTest::addColumn<Page>("page");
    QTest::newRow("page") << Page::BayerNr;
    QTest::newRow("menu") << Page::Menu;
}

// A Save onto a file that exists but was neither loaded nor saved here asks nothing: it
// holds nothing of the window's, and the user chose it.
void TestCalibrationSaves::anotherFileIsNotAsked()
{
    QFETCH(Page, page);
    const QString other = mDir.filePath(QStringLiteral("other.json"));
    QVERIFY(writeAll(other, readAll(mIq) + '\n'));
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, page);
    editInPlace(mIq, true); // the loaded file changed: the Save elsewhere has nothing to do with it
    save(w, s, page, other);
    QVERIFY(s.dialogs.questions.isEmpty());
    QCOMPARE(logLines(w).filter(QStringLiteral("->INFO: Save parameter to ") + other).size(), 1);
    QCOMPARE(fileBlock(other, "/ablc_calib"), fileBlock(mIq, "/ablc_calib"));
}

void TestCalibrationSaves::loadedFileWasOverwrittenAfterASaveElsewhere_data()
{
    QTest::addColumn<bool>("throughLink"); // the Save reaches the loaded file through a linked folder
    QTest::newRow("the loaded file") << false;
    QTest::newRow("through a linked folder") << true;
}

// Only the file of the last page Save was guarded: after a Save to B.json, another program's
// edit of the loaded A.json was overwritten by a Save onto A.json under the success line.
void TestCalibrationSaves::loadedFileWasOverwrittenAfterASaveElsewhere()
{
    QFETCH(bool, throughLink);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, Page::BayerNr);
    const QString b = mDir.filePath(QStringLiteral("b.json"));
    save(w, s, Page::BayerNr, b);
    QVERIFY(logLines(w).contains(QStringLiteral("->INFO: Save parameter to ") + b));

    editInPlace(mIq, true);
    const QByteArray onDisk = readAll(mIq);
    QString target = mIq;
    if (throughLink) {
        const QString link = mDir.filePath(QStringLiteral("linked"));
        QFile::remove(link);
        QVERIFY(QFile::link(mDir.path(), link));
        target = link + QStringLiteral("/iq.json");
    }
    s.dialogs.answers.enqueue(false);
    save(w, s, Page::BayerNr, target);
    QCOMPARE(s.dialogs.questions.size(), 1);
    QCOMPARE(logLines(w).last(),
             QStringLiteral("->INFO(GIC & Bayer NR): Not saved: %1 has been changed by another program.").arg(target));
    QCOMPARE(readAll(mIq), onDisk);

    // B.json stays guarded too.
    editInPlace(b, true);
    s.dialogs.answers.enqueue(false);
    save(w, s, Page::Menu, b);
    QCOMPARE(s.dialogs.questions.size(), 2);
}

void TestCalibrationSaves::fileOnlySavedHereWasCalledLoaded_data()
{
    QTest::addColumn<bool>("loaded"); // the file changed by another program was loaded here, else only saved
    QTest::addColumn<QString>("since");
    QTest::newRow("loaded here") << true << "since it was loaded here";
    QTest::newRow("only saved here") << false << "since this window saved it";
}

// The question before overwriting a file another program changed said "since it was loaded
// here" also for a file this window had only saved.
void TestCalibrationSaves::fileOnlySavedHereWasCalledLoaded()
{
    QFETCH(bool, loaded);
    QFETCH(QString, since);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, Page::BayerNr);
    QString target = mIq;
    if (!loaded) {
        target = mDir.filePath(QStringLiteral("saved.json"));
        QFile::remove(target);
        save(w, s, Page::BayerNr, target);
        QVERIFY(logLines(w).contains(QStringLiteral("->INFO: Save parameter to ") + target));
    }
    editInPlace(target, true);
    s.dialogs.answers.enqueue(false);
    save(w, s, Page::BayerNr, target);
    QCOMPARE(s.dialogs.questions,
             QStringList{QStringLiteral("Save IQ File: %1 has been changed by another program %2.\nOverwrite it?")
                             .arg(QDir::toNativeSeparators(target), since)});
}

void TestCalibrationSaves::lengthCompanionsLeftStale_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QStringList>("storedKept"); // CCM: the stored matrices left ticked
    QTest::addColumn<QStringList>("expected");   // per list: "<light or list> <companion> <length>"
    QTest::newRow("AWB, 4 of 6 lights") << Page::Awb << QStringList() << QStringList{"lsUsedForYuvDet 4 4"};
    const QStringList noA74{"A_100", "CWF_100", "CWF_74", "D50_100", "D50_74", "D65_100", "D65_74", "TL84_100", "TL84_74"};
    // The new lights go first: every stored light changes places.
    QTest::newRow("CCM, A_74 unticked, lights change places")
        << Page::Ccm << noA74 << QStringList{"D65 3 3", "HZ 1 1", "A 1 1", "CWF 2 2", "D50 2 2", "TL84 2 2"};
}

// The IQ file keeps "lsUsedForYuvDet_len" and each light's "matrixUsed_len" beside the
// lists. An AWB Save of 4 lights left a length of 6 beside 4 names, a CCM Save with A_74
// unticked a length of 2 beside one name, and a light that moved took the length of the
// light that stood there before.
void TestCalibrationSaves::lengthCompanionsLeftStale()
{
    QFETCH(Page, page);
    QFETCH(QStringList, storedKept);
    QFETCH(QStringList, expected);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, page);
    const QString out = mDir.filePath(QStringLiteral("companions.json"));
    QFile::remove(out);
    save(w, s, page, out, storedKept);
    QVERIFY2(logLines(w).contains(QStringLiteral("->INFO: Save parameter to ") + out), qPrintable(logLines(w).join('\n')));
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(out).constData()));
    QStringList got;
    auto add = [&](const QString &what, const cJSON *object, const char *list) {
        const cJSON *companion = cJSON_GetObjectItemCaseSensitive(object, (QByteArray(list) + "_len").constData());
        got << what + ' ' + (companion ? QString::number(companion->valuedouble) : QStringLiteral("absent")) + ' '
                   + QString::number(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(object, list)));
    };
    if (page == Page::Awb) {
        add("lsUsedForYuvDet", JsonPointer::resolve(doc.get(), kSceneNode + "/wb_v21/autoPara"), "lsUsedForYuvDet");
    } else {
        const cJSON *lights = JsonPointer::resolve(doc.get(), kSceneNode + "/ccm_calib/TuningPara/aCcmCof");
        QVERIFY(lights);
        for (const cJSON *light = lights->child; light; light = light->next)
            add(QString::fromUtf8(cJSON_GetObjectItemCaseSensitive(light, "name")->valuestring), light, "matrixUsed");
    }
    QCOMPARE(got, expected);
}

// The one Save helper: a write that changed the model and then refused, or a file that could
// not be written, left the model as it was, byte for byte.
void TestCalibrationSaves::refusedWriteLeftTheModelChanged_data()
{
    QTest::addColumn<bool>("writeRefuses"); // else the file write fails
    QTest::newRow("the write refuses") << true;
    QTest::newRow("the file write fails") << false;
}

void TestCalibrationSaves::refusedWriteLeftTheModelChanged()
{
    QFETCH(bool, writeRefuses);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    const QByteArray before = modelDump(w);
    s.dialogs.fileNames.enqueue(writeRefuses ? mDir.filePath(QStringLiteral("refused.json"))
                                             : mDir.filePath(QStringLiteral("no/such/folder/x.json")));
    const bool saved = w.saveIqTransaction("LSC", [&w, writeRefuses] {
        float level[1] = {999.0f};
        w.model()->WriteFloatArrayToJsonIQ(QStringLiteral("/ablc_calib/BlcTuningPara/BLC_Data/R_Channel"), level, 1);
        w.model()->WriteStringValueToJsonIQ(QStringLiteral("/lsc_v2/alscCoef/illAll/0/name"), QStringLiteral("X"));
        return !writeRefuses;
    });
    QVERIFY(!saved);
    QVERIFY(w.model()->document);
    QCOMPARE(modelDump(w), before);
    QVERIFY(!QFileInfo::exists(mDir.filePath(QStringLiteral("refused.json"))));
}

void TestCalibrationSaves::failedWriteSaidNotWhyNorWhere_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("name");    // under the test folder
    QTest::addColumn<bool>("fullDisk");   // no file can grow meanwhile
    QTest::addColumn<QString>("reason");
    QTest::newRow("LSC, no such folder") << Page::Lsc << "gone/x.json" << false << "No such file or directory";
    QTest::newRow("AWB, a folder at the name") << Page::Awb << "afolder" << false << "Filename refers to a directory";
    QTest::newRow("BLC, full disk") << Page::Blc << "full.json" << true << "File too large";
    QTest::newRow("menu, no such folder") << Page::Menu << "gone/x.json" << false << "No such file or directory";
    // The file may be changed but no file made beside it: the reason names the folder.
    QTest::newRow("CCM, a folder that takes no new files")
        << Page::Ccm << "locked/x.json" << false << "Can not create a file in the folder %1: Permission denied";
}

// A failed write said "->INFO: Failed to save IQ file." with no page, path or reason; the
// LSC line on tables of other resolutions and the AWB light count line came before it as if
// the Save had happened.
void TestCalibrationSaves::failedWriteSaidNotWhyNorWhere()
{
    QFETCH(Page, page);
    QFETCH(QString, name);
    QFETCH(bool, fullDisk);
    QFETCH(QString, reason);
    QVERIFY(QDir(mDir.path()).mkpath(QStringLiteral("afolder")));
    const QString path = mDir.filePath(name);
    const QString folder = QFileInfo(path).absolutePath();
    const bool locked = name.startsWith(QLatin1String("locked/"));
    if (locked) {
        QVERIFY(QDir(mDir.path()).mkpath(QStringLiteral("locked")));
        QFile::remove(path);
        QVERIFY(QFile::copy(mIq, path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        reason = reason.arg(folder);
    }
    auto unlock = qScopeGuard([&] {
        if (locked)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const QByteArray before = locked ? readAll(path) : QByteArray();
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, page);
    const int mark = logLines(w).size();
    {
        std::unique_ptr<FileSizeLimit> limit(fullDisk ? new FileSizeLimit(4096) : nullptr);
        QVERIFY(!limit || limit->isSet());
        // Permission bits do not stop root: the Save runs with that power dropped.
        std::unique_ptr<PermissionsBind> bound(locked ? new PermissionsBind : nullptr);
        QVERIFY(!bound || bound->ok);
        save(w, s, page, path);
    }
    if (locked)
        QCOMPARE(readAll(path), before);
    const QStringList lines = logLines(w).mid(mark);
    const QString tag = page == Page::Menu ? QString() : QStringLiteral("(%1)").arg(QString::fromLatin1(QTest::currentDataTag()).section(',', 0, 0));
    const QString verb = page == Page::Menu ? QStringLiteral("xml") : QStringLiteral("file");
    const QString open = fullDisk ? QStringLiteral("write") : QStringLiteral("open");
    QCOMPARE(lines, QStringList{QStringLiteral("->ERROR%1: Failed to save IQ %2. Can not %3 file: %4 (%5)")
                                    .arg(tag, verb, open, path, reason)});
}

void TestCalibrationSaves::declinedAwbSaveKeptTheMovedRegion_data()
{
    QTest::addColumn<bool>("cancelled"); // else the write fails
    QTest::newRow("cancelled") << true;
    QTest::newRow("failed") << false;
}

// A region moved on the chart and a declined AWB Save: the window's AWB block and the
// page's region lists are what the next Save and the simulation take, so they stay as
// they were, and the chart keeps the moved region for the next Save.
void TestCalibrationSaves::declinedAwbSaveKeptTheMovedRegion()
{
    QFETCH(bool, cancelled);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, Page::Awb);
    QVERIFY(w.uvChart && w.uvChart->region(0));
    ChartGeometry::Corners corners = RegionSeries::cornersOf(w.uvChart->region(0)->main);
    for (QPointF &p : corners)
        p += QPointF(0.01, 0.005);
    RegionSeries::setCorners(w.uvChart->region(0)->main, corners);

    const QByteArray block(reinterpret_cast<const char *>(&w.awbCalibPara), sizeof w.awbCalibPara);
    const QVector<QPointF> uv = w.uvRegionPoints[0];
    const int mark = logLines(w).size();
    save(w, s, Page::Awb, cancelled ? QString() : mDir.filePath(QStringLiteral("no/such/folder/x.json")));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&w.awbCalibPara), sizeof w.awbCalibPara), block);
    QCOMPARE(w.uvRegionPoints[0], uv);
    QVERIFY(logLines(w).mid(mark).filter(QStringLiteral("Change AWB light number")).isEmpty());

    // The Save that goes through takes the moved region, and says the light count it wrote.
    const QString out = mDir.filePath(QStringLiteral("awb.json"));
    save(w, s, Page::Awb, out);
    QVector<QPointF> now(4);
    QVERIFY(w.uvChart->getRegionPoints(0, &now));
    QCOMPARE(w.uvRegionPoints[0], now);
    QVERIFY(w.uvRegionPoints[0] != uv);
    const QStringList lines = logLines(w).mid(mark);
    const int saved = lines.indexOf(QStringLiteral("->INFO: Save parameter to ") + out);
    QVERIFY(saved >= 0);
    QCOMPARE(lines.at(saved + 1), QStringLiteral("->Info(AWB): Change AWB light number to 4"));
}

void TestCalibrationSaves::otherResolutionsLineWithoutASave_data()
{
    QTest::addColumn<QString>("answer"); // empty: cancelled
    QTest::addColumn<bool>("saved");
    QTest::newRow("cancelled") << QString() << false;
    QTest::newRow("failed") << "no/such/folder/x.json" << false;
    QTest::newRow("saved") << "lsc.json" << true;
}

// "The tables of other resolutions will be removed" showed for a cancelled or failed Save,
// which removed nothing.
void TestCalibrationSaves::otherResolutionsLineWithoutASave()
{
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    // The sample file holds tables of 1280x720, 960x540 and 640x360 beside those of 1920x1080.
    QVERIFY(readAll(mIq).contains("\"1280x720\""));
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, Page::Lsc);
    const int mark = logLines(w).size();
    save(w, s, Page::Lsc, answer.isEmpty() ? QString() : mDir.filePath(answer));
    const QStringList lines = logLines(w).mid(mark).filter(QStringLiteral("other resolutions"));
    if (!saved) {
        QCOMPARE(lines, QStringList());
        return;
    }
    QCOMPARE(lines, QStringList{QStringLiteral(
                        "->WARNING(LSC): The tables of other resolutions were removed: 1280x720, 960x540, 640x360.")});
    QVERIFY(!fileBlock(mDir.filePath(answer), "/lsc_v2").contains("1280x720"));
}

void TestCalibrationSaves::selectionWindowStayedAboveTheSaveDialog_data()
{
    QTest::addColumn<Page>("page");
    QTest::newRow("LSC") << Page::Lsc;
    QTest::newRow("CCM") << Page::Ccm;
}

// The result selection window stays on top, and it sent the choice (whose slot asks for
// the file) before it closed: the Save IQ File dialog opened under it, and the program
// looked hung. Now it is hidden before the file is asked for.
void TestCalibrationSaves::selectionWindowStayedAboveTheSaveDialog()
{
    QFETCH(Page, page);
    // Answers the Save IQ File dialog, noting whether a selection window was still shown.
    struct Watching : ScriptedDialogs
    {
        QList<bool> selectionShown; // one per file asked for
        QString saveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override
        {
            selectionShown << (openTool() != nullptr);
            return ScriptedDialogs::saveFileName(parent, title, dir, filter);
        }
    };
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, page);
    Watching watching; // answers in place of the script's dialogs while it lives
    const QString saved = mDir.filePath(QStringLiteral("saved.json"));
    watching.fileNames.enqueue(saved);
    if (page == Page::Lsc)
        w.lsc_save_result_on_clicked();
    else
        w.ccm_save_result_on_clicked();
    QPointer<ZVSelectResultTool> tool(openTool());
    QVERIFY(tool);
    const auto closeTool = qScopeGuard([&tool] { delete tool.data(); }); // when a check fails first
    QVERIFY(tool->testAttribute(Qt::WA_DeleteOnClose));
    tool->form()->btnSave->click();
    QCOMPARE(watching.selectionShown, QList<bool>{false});
    QVERIFY2(logLines(w).filter("->INFO: Save parameter to " + saved).size() == 1, qPrintable(w.logText()));
    QTRY_VERIFY(tool.isNull()); // closed and gone
}

void TestCalibrationSaves::removedLightsUnnamedBySave_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("answer"); // empty: cancelled
    QTest::addColumn<bool>("saved");
    for (Page page : {Page::Lsc, Page::Ccm, Page::Awb}) {
        const char *name = page == Page::Lsc ? "LSC" : page == Page::Ccm ? "CCM" : "AWB";
        QTest::addRow("%s, cancelled", name) << page << QString() << false;
        QTest::addRow("%s, failed", name) << page << "no/such/folder/x.json" << false;
        QTest::addRow("%s, saved", name) << page << "removed.json" << true;
    }
}

// A Save of new results only took the other stored lights out of the light list ("illAll"
// from 7 lights to 2, "aCcmCof" from 5 to 2) and the unticked tables or matrices out of the
// file, and said nothing of them; an AWB Save of 4 of the file's 7 lights took D75, HZ and
// TL84 out with only "Change AWB light number to 4". Once a Save went through (never
// before), a line names the lights it removed and one the unticked entries.
void TestCalibrationSaves::removedLightsUnnamedBySave()
{
    QFETCH(Page, page);
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    setResult(w, page);
    const int mark = logLines(w).size();
    save(w, s, page, answer.isEmpty() ? QString() : mDir.filePath(answer));
    QStringList lines;
    for (const QString &line : logLines(w).mid(mark))
        if (line.contains(QLatin1String(": The lights were removed")) || line.contains(QLatin1String(": The unticked")))
            lines << line;
    if (!saved) {
        QCOMPARE(lines, QStringList());
        return;
    }
    if (page == Page::Awb) {
        QCOMPARE(lines, QStringList{"->WARNING(AWB): The lights were removed from the light list: D75, HZ, TL84."});
        QCOMPARE(fileLightNames(mDir.filePath(answer), "/wb_v21/autoPara/lightSources"),
                 (QStringList{"A", "CWF", "D50", "D65"}));
        return;
    }
    // The sample file's tables (matrices) of 1920x1080, all unticked.
    const QStringList values = page == Page::Lsc ? QStringList{"100", "70", "50"} : QStringList{"100", "74"};
    const QStringList stored = page == Page::Lsc ? QStringList{"A", "CWF", "D50", "D65", "D75", "TL84"}
                                                 : QStringList{"A", "CWF", "D50", "D65", "TL84"};
    QStringList entries;
    for (const QString &light : stored)
        for (const QString &value : values)
            entries << light + "_" + value;
    if (page == Page::Lsc) {
        entries << QStringLiteral("GRAY_0");
        QCOMPARE(lines, (QStringList{"->WARNING(LSC): The lights were removed from the light list: GRAY, CWF, D50, "
                                     "D75, TL84.",
                                     "->WARNING(LSC): The unticked tables were removed: " + entries.join(", ") + "."}));
    } else {
        QCOMPARE(lines, (QStringList{"->WARNING(CCM): The lights were removed from the light list: A, CWF, D50, TL84.",
                                     "->WARNING(CCM): The unticked matrices were removed: " + entries.join(", ") + "."}));
    }
    // The lines name exactly what the file lost: the saved lists hold the new lights only.
    const QByteArray block = fileBlock(mDir.filePath(answer), blockOf(page));
    QVERIFY(!block.isEmpty());
    for (const char *gone : {"\"CWF\"", "\"D50\"", "\"TL84\"", "\"A_100\"", "\"D65_100\""})
        QVERIFY2(!block.contains(gone), gone);
}

void TestCalibrationSaves::storedLightsSavedRenamed_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("line");
    QTest::newRow("LSC") << Page::Lsc
                         << "->ERROR(LSC): The Save would rename the stored lights " + kOmegaA + " (not Latin-1) and "
                                + kLongTl84 + " (30 characters, a light's name holds 27): untick their tables or "
                                              "rename them in the IQ file.";
    QTest::newRow("CCM") << Page::Ccm
                         << "->ERROR(CCM): The Save would rename the stored lights " + kOmegaA + " (not Latin-1) and "
                                + kLongTl84 + " (30 characters, a light's name holds 27): untick their matrices or "
                                              "rename them in the IQ file.";
    // The AWB result keeps the first four of the file's lights, the light A among them.
    QTest::newRow("AWB") << Page::Awb
                         << "->ERROR(AWB): The Save would rename the stored light " + kOmegaA
                                + " (not Latin-1): rename it in the IQ file.";
}

// Stored lights whose names their records can't hold, kept by a Save with every stored
// entry ticked, were written renamed (the character beyond Latin-1 as "?", the long name
// cut to 27 characters; on the AWB page the first as "?"), logged as lights removed, then
// "Result saved successfully.". The Save is now refused before the file is asked for, with
// one line naming them as the file does and why.
void TestCalibrationSaves::storedLightsSavedRenamed()
{
    QFETCH(Page, page);
    QFETCH(QString, line);
    renameLights(mIq);
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    // One new LSC light, so that the light list can take every stored light beside it.
    if (page == Page::Lsc)
        setLscResult(w, {QStringLiteral("D65")});
    else
        setResult(w, page);
    const QByteArray before = modelDump(w);
    const int mark = logLines(w).size();
    const QString out = mDir.filePath(QStringLiteral("renamed.json"));
    save(w, s, page, out, kAllStored);
    const QStringList lines = logLines(w).mid(mark);
    QVERIFY2(lines.filter(QStringLiteral("->ERROR(")) == QStringList{line}, qPrintable(lines.join('\n')));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(s.dialogs.fileNames.size(), 1); // never asked
    QVERIFY(modelDump(w) == before);
}

// Three typed BLC fields are no levels in use: the page measures through the IQ file's, and
// the BLC Save, whose predicate is the same, has nothing to write.
void TestCalibrationSaves::threeTypedFieldsAreNoLevelsInUse()
{
    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    typeLevels(w, QStringList{"160", "160", "160"});
    QVERIFY(!w.isBlcCalibrated());
    QCOMPARE(w.blackLevelsInUse().text(), w.iqBlackLevels().text());
    const QString out = mDir.filePath(QStringLiteral("three.json"));
    save(w, s, Page::Blc, out);
    QVERIFY(!QFileInfo::exists(out));
    typeLevels(w, QStringList{"160", "160", "160", "160"});
    QVERIFY(w.isBlcCalibrated());
    QCOMPARE(w.blackLevelsInUse().text(), QStringLiteral("160/160/160/160"));
}

void TestCalibrationSaves::otherChipsFileTookNoBlock_data()
{
    QTest::addColumn<Page>("page");
    const QPair<const char *, Page> pages[] = {{"BLC", Page::Blc}, {"LSC", Page::Lsc},     {"CCM", Page::Ccm},
                                               {"Bayer NR", Page::BayerNr}, {"luma", Page::Luma}, {"FEC", Page::Fec}};
    for (const auto &[name, page] : pages)
        QTest::addRow("%s", name) << page;
}

namespace {

// Per scene of an IQ file ("main/sub: member, member, ..."), the members of its scene
// object; and the scene object's block as compact JSON.
QStringList sceneMembers(const QString &path)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(path).constData()));
    QStringList out;
    const cJSON *mains = doc ? cJSON_GetObjectItemCaseSensitive(doc.get(), "main_scene") : nullptr;
    int m = 0;
    for (const cJSON *main = mains ? mains->child : nullptr; main; main = main->next, ++m) {
        int k = 0;
        for (const cJSON *sub = cJSON_GetObjectItemCaseSensitive(main, "sub_scene")->child; sub; sub = sub->next, ++k) {
            QStringList members;
            for (const cJSON *scene = sub->child; scene; scene = scene->next)
                for (const cJSON *member = cJSON_IsObject(scene) ? scene->child : nullptr; member; member = member->next)
                    members << QString::fromUtf8(scene->string) + '/' + QString::fromUtf8(member->string);
            out << QStringLiteral("%1/%2: ").arg(m).arg(k) + members.join(QStringLiteral(", "));
        }
    }
    return out;
}

} // namespace

// Every page but AWB writes a block that both chip generations hold alike: on the other
// generation's sample file its Save writes that block and adds none (the description's
// blocks of this generation, wb_v21 and agic_calib_v21, stay out).
void TestCalibrationSaves::otherChipsFileTookNoBlock()
{
    QFETCH(Page, page);
    QFile::remove(mIq);
    QVERIFY(QFile::copy(repo("config/iq/zs5120_isp20.json"), mIq));
    QVERIFY(QFile::setPermissions(mIq, QFile::ReadOwner | QFile::WriteOwner));
    const QStringList members = sceneMembers(mIq);
    QCOMPARE(members.size(), 3);
    QVERIFY(members[0].contains("scene_isp20/wb_v20") && !members[0].contains("wb_v21"));
    const QString blockPath = "/main_scene/0/sub_scene/0/scene_isp20" + blockOf(page);
    const auto block = [&blockPath](const QString &path) {
        CJsonHelpers::Ptr doc(cJSON_Parse(readAll(path).constData()));
        const cJSON *node = doc ? JsonPointer::resolve(doc.get(), blockPath) : nullptr;
        return node ? CJsonHelpers::print(node, false) : QByteArray();
    };
    const QByteArray before = block(mIq);
    QVERIFY(!before.isEmpty());

    CalibrationToolZV62x w(params());
    Script s;
    s.open(w, mIq);
    QVERIFY(w.isIqLoaded());
    setResult(w, page);
    const QString saved = mDir.filePath(QStringLiteral("isp20saved.json"));
    QFile::remove(saved);
    save(w, s, page, saved);
    QVERIFY2(logLines(w).contains("->INFO: Save parameter to " + saved), qPrintable(w.logText()));
    QCOMPARE(sceneMembers(saved), members);
    QVERIFY(block(saved) != before);
}

QTEST_MAIN(TestCalibrationSaves)
namespace {
// Another program's edit, made while the window parses the file it loads: the parse logs
// each group it fills, and the first of those lines is where the edit lands.
QString gEditWhileParsing;
bool gEdited = false;
QtMessageHandler gPreviousHandler = nullptr;

void editOnFirstParseLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!gEditWhileParsing.isEmpty() && !gEdited && type == QtDebugMsg && message.startsWith(QLatin1Char('/'))) {
        gEdited = true;
        editInPlace(gEditWhileParsing, true);
    }
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}
} // namespace

// The digest of a loaded file was taken after the parse: an edit that landed while the
// window parsed was in the digest but not in the model, and the next Save overwrote it
// without asking.
void TestCalibrationSaves::editWhileTheLoadParsedWasNoChange()
{
    CalibrationToolZV62x w(params());
    Script s;
    const QByteArray loaded = readAll(mIq);
    gEditWhileParsing = mIq;
    gEdited = false;
    gPreviousHandler = qInstallMessageHandler(editOnFirstParseLine);
    s.open(w, mIq);
    qInstallMessageHandler(gPreviousHandler);
    gEditWhileParsing.clear();
    QVERIFY2(gEdited, "the load logged no group: the edit never landed");
    QVERIFY(logLines(w).contains(QStringLiteral("->INFO: IQ xml load successfully.")));
    const QByteArray edited = readAll(mIq);
    QVERIFY(edited != loaded);

    s.dialogs.answers.enqueue(false);
    const int mark = logLines(w).size();
    save(w, s, Page::Menu, mIq);
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(logLines(w).mid(mark).filter(QStringLiteral("Not saved: ")).size() == 1);
    QCOMPARE(readAll(mIq), edited);
}

#include "tst_calibrationsaves.moc"
