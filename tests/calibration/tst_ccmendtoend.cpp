// The CCM page from raw files to the saved IQ file, headless with scripted dialogs: two
// rendered chart captures whose patches a known matrix per light maps through the IQ's
// gamma onto the built-in reference, the chart finder driven through Find and Save, the
// run, the result list, table and previews, the PNG saves from the context menu, and
// the save into a copy of the sample IQ file (a refused merge first, then a kept one).
#include "CJsonHelpers.h"
#include "CalibRecords.h"
#include "CalibText.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "ChartRenderer.h"
#include "DialogLscSelection.h"
#include "FindChart.h"
#include "IQModel.h"
#include "JsonPointer.h"
#include "PatchGrid.h"
#include "PreviewLabel.h"
#include "ScriptedDialogs.h"
#include "ZVSelectResultTool.h"
#include "dialogOptions.h"

#include "cJSON.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_DialogLscSelection.h"
#include "ui_FindChart.h"
#include "ui_ZVSelectResultTool.h"
#include "ui_dialogOptions.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <array>
#include <memory>

namespace {

using calibpages::logLines;
using calibpages::repo;

// The captures: a resolution the IQ file has lens-shading tables for, 12-bit GRBG.
constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kBits = 12;
constexpr int kBitsIndex = 2;  // "12 bits" in the options dialog
constexpr int kBayer = 2;      // GRBG
constexpr int kBlackLevel = 1024; // the IQ's black level (64) on the 16-bit scale
constexpr int kFinderPatch = 40; // the finder's starting patch size
// Allowed distance of a fitted matrix entry from the matrix the captures were made with.
constexpr double kFitTolerance = 0.05;

const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0/scene_isp21");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

cJSON *sceneNode(cJSON *doc, const QString &pointer)
{
    return JsonPointer::resolve(doc, kScene + pointer);
}

// The sample IQ file with unity lens-shading tables, no table of its own for "A" (the
// page asks which one to use), and four more stored D65 matrices, so that keeping every
// stored matrix besides a new D65 one exceeds the five names a light may list.
QString writeIqCopy(const QString &path)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(repo(QStringLiteral("config/iq/zs2210_isp21.json"))).constData()));
    if (!doc)
        return QString();
    cJSON *tables = sceneNode(doc.get(), QStringLiteral("/lsc_v2/tbl/tableAll"));
    cJSON *table = nullptr;
    cJSON_ArrayForEach(table, tables)
    {
        for (const char *channel : {"lsc_samples_red", "lsc_samples_greenR", "lsc_samples_greenB", "lsc_samples_blue"}) {
            cJSON *coeffs = cJSON_GetObjectItem(cJSON_GetObjectItem(table, channel), "uCoeff");
            cJSON *c = nullptr;
            cJSON_ArrayForEach(c, coeffs)
                cJSON_SetNumberValue(c, 1024);
        }
    }
    cJSON *lights = sceneNode(doc.get(), QStringLiteral("/lsc_v2/alscCoef/illAll"));
    for (int i = cJSON_GetArraySize(lights) - 1; i >= 0; --i)
        if (CJsonHelpers::text(cJSON_GetObjectItem(cJSON_GetArrayItem(lights, i), "name")) == QLatin1String("A"))
            cJSON_DeleteItemFromArray(lights, i);
    cJSON *matrices = sceneNode(doc.get(), QStringLiteral("/ccm_calib/TuningPara/matrixAll"));
    const cJSON *d65 = sceneNode(doc.get(), QStringLiteral("/ccm_calib/TuningPara/matrixAll/7"));
    if (CJsonHelpers::text(cJSON_GetObjectItem(d65, "name")) != QLatin1String("D65_74"))
        return QString();
    for (int saturation : {90, 80, 60, 50}) {
        cJSON *m = cJSON_Duplicate(d65, true);
        cJSON_ReplaceItemInObject(m, "name", cJSON_CreateString(QByteArray("D65_" + QByteArray::number(saturation)).constData()));
        cJSON_ReplaceItemInObject(m, "saturation", cJSON_CreateNumber(saturation));
        cJSON_AddItemToArray(matrices, m);
    }
    const QByteArray bytes = CJsonHelpers::print(doc.get(), true);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// The IQ's 45-point logarithmic gamma curve: x on the 12-bit input scale, y its output.
struct Gamma
{
    std::array<double, 45> x{}, y{};

    // Linear value (0..255) that the curve takes to v (0..255).
    double inverse(double v) const
    {
        const double out = v * 16.0;
        for (int k = 0; k + 1 < 45; ++k)
            if (out <= y[size_t(k + 1)])
                return (x[size_t(k)] + (out - y[size_t(k)]) * (x[size_t(k + 1)] - x[size_t(k)])
                                           / (y[size_t(k + 1)] - y[size_t(k)]))
                       / 16.0;
        return x.back() / 16.0;
    }
};

bool readGamma(const QString &iq, Gamma &g)
{
    CJsonHelpers::Ptr doc(cJSON_Parse(readAll(iq).constData()));
    const cJSON *kind = sceneNode(doc.get(), QStringLiteral("/agamma_calib/GammaTuningPara/Gamma_out_segnum"));
    const cJSON *curve = sceneNode(doc.get(), QStringLiteral("/agamma_calib/GammaTuningPara/Gamma_curve"));
    if (CJsonHelpers::text(kind) != QLatin1String("GAMMATYPE_LOG") || cJSON_GetArraySize(curve) != 45)
        return false;
    int n = 0;
    for (int i = 0; i < 8; ++i)
        g.x[size_t(n++)] = i;
    for (int p = 3; p <= 11; ++p)
        for (int k = 0; k < 4; ++k)
            g.x[size_t(n++)] = (1 << p) + k * (1 << (p - 2));
    g.x[size_t(n)] = 4096;
    for (int i = 0; i < 45; ++i)
        g.y[size_t(i)] = cJSON_GetArrayItem(curve, i)->valuedouble;
    return true;
}

// One light of the test: the matrix its captures are made for and the colour cast of
// its raw channels (the largest 1, so the automatic white balance undoes it exactly on
// neutral patches).
struct Light
{
    QString name;
    cv::Matx33d matrix;
    cv::Vec3d cast;
};

const Light kD65{QStringLiteral("D65"),
                 cv::Matx33d(1.62, -0.45, -0.17, -0.28, 1.52, -0.24, -0.05, -0.58, 1.63),
                 cv::Vec3d(0.52, 1.0, 0.70)};
const Light kA{QStringLiteral("A"),
               cv::Matx33d(1.55, -0.35, -0.20, -0.30, 1.55, -0.25, -0.10, -0.70, 1.80),
               cv::Vec3d(1.0, 0.62, 0.33)};

// Linear patch values (16-bit scale, black level not included) that the light's matrix
// maps through the gamma onto the built-in reference.
std::array<cv::Vec3d, 24> patchValues(const Light &light, const Gamma &gamma)
{
    const cv::Mat ref = CalibrationToolZV62x::builtInCcmReference();
    const cv::Matx33d inverse = light.matrix.inv();
    std::array<cv::Vec3d, 24> out;
    for (int i = 0; i < 24; ++i) {
        const cv::Vec3d linear(gamma.inverse(ref.at<float>(i, 0)), gamma.inverse(ref.at<float>(i, 1)),
                               gamma.inverse(ref.at<float>(i, 2)));
        const cv::Vec3d camera = inverse * linear;
        for (int c = 0; c < 3; ++c)
            out[size_t(i)][c] = camera[c] * light.cast[c] * 65535.0 / 255.0;
    }
    return out;
}

// The chart under the finder's starting grid: each patch covers its measuring
// rectangle with a margin of eight pixels on every side.
ChartRenderer::Chart chartFor(const std::array<cv::Vec3d, 24> &patches)
{
    ChartRenderer::Chart chart;
    chart.width = kWidth;
    chart.height = kHeight;
    chart.bayerPattern = kBayer;
    chart.bitDepth = kBits;
    chart.blackLevel = kBlackLevel;
    chart.stretched = true;
    chart.background = cv::Vec3d(3000, 3000, 3000);
    const QVector<QPointF> grid = PatchGrid::initialCentres(kWidth, kHeight);
    for (int k = 0; k < PatchGrid::kCorners; ++k) {
        const cv::Rect r = PatchGrid::measuringRect(grid.at(PatchGrid::kCornerPatch[k]), kFinderPatch, kFinderPatch);
        chart.corners[size_t(k)] = QPointF(r.x + r.width / 2, r.y + r.height / 2);
    }
    chart.halfSize = (kFinderPatch + PatchGrid::kRectExtra) / 2 + 8;
    chart.patches = patches;
    return chart;
}

// Runs the context menu that a right click on a preview opens and triggers its action
// named text once the menu shows.
void triggerPreviewMenu(PreviewLabel *label, const QString &text)
{
    bool triggered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || triggered)
            return;
        triggered = true;
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("Save Currect"), QStringLiteral("Save All")}));
        for (QAction *a : menu->actions())
            if (a->text() == text)
                a->trigger();
        menu->close();
    });
    poll.start(1);
    emit label->signalReleaseMouseRightButton(QPoint(20, 20));
    QVERIFY(triggered);
}

ZVSelectResultTool *selectionTool()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *tool = qobject_cast<ZVSelectResultTool *>(top))
            if (tool->isVisible())
                return tool;
    return nullptr;
}

QStringList matrixNames(IQModel *model)
{
    QStringList names;
    for (int i = 0;; ++i) {
        const QString path = QStringLiteral("/ccm_calib/TuningPara/matrixAll/%1").arg(i);
        if (!model->getGroupArray(QStringLiteral("/ccm_calib/TuningPara/matrixAll"))
            || i >= model->getGroupArray(QStringLiteral("/ccm_calib/TuningPara/matrixAll"))->entityCount())
            break;
        CcmMatrixRecord r{};
        model->ReadCcmMatrixFromJsonIQ(path, &r);
        names << fieldText(r.name);
    }
    return names;
}

} // namespace

class TestCcmEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // OpenCV's parallel loops run on the calling thread (see tst_ccmpage).
    void initTestCase() { cv::setNumThreads(0); }
    void chartsToSavedIq();
};

void TestCcmEndToEnd::chartsToSavedIq()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iq = writeIqCopy(dir.filePath(QStringLiteral("iq.json")));
    QVERIFY(!iq.isEmpty());
    Gamma gamma;
    QVERIFY(readGamma(iq, gamma));

    // Captures, named after their lights, loaded D65 first.
    QStringList raws;
    for (const Light *light : {&kD65, &kA}) {
        raws << dir.filePath(light->name + QStringLiteral("_chart.raw"));
        QVERIFY(ChartRenderer::writeRaw(ChartRenderer::render(chartFor(patchValues(*light, gamma))), kBits, raws.last()));
    }

    ScriptedDialogs dialogs;
    QStringList lscAsked;
    dialogs.onDialog = [&lscAsked](QDialog *d) {
        if (calibpages::chooseDayScene(d))
            return int(QDialog::Accepted);
        if (auto *o = dynamic_cast<dialogOptions *>(d)) {
            o->form()->editWidth->setText(QString::number(kWidth));
            o->form()->editHeight->setText(QString::number(kHeight));
            o->form()->comboBits->setCurrentIndex(kBitsIndex);
            o->form()->comboBayer->setCurrentIndex(kBayer);
            return int(QDialog::Accepted);
        }
        if (auto *lsc = qobject_cast<DialogLscSelection *>(d)) {
            lscAsked << lsc->form()->editCurrentLightName->text();
            lsc->form()->comboBox->setCurrentText(QStringLiteral("D65"));
            lsc->form()->btnOK->click();
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };

    auto w = std::make_unique<CalibrationToolZV62x>(calibpages::params());
    auto *ui = w->form();
    ui->pushButton->click(); // raw options
    QCOMPARE(w->rawOptions.bitDepth, kBits);
    QCOMPARE(w->rawOptions.bayerPattern, kBayer);
    dialogs.fileNames.enqueue(iq);
    ui->actionLoad_IQ_File->trigger();
    QVERIFY2(logLines(*w).contains(QStringLiteral("->INFO: IQ xml load successfully.")), qPrintable(w->logText()));
    QCOMPARE(w->ccmGammaPointCount, 45);

    dialogs.fileLists.enqueue(raws);
    ui->btnLoadCCMRawFiles->click();
    QCOMPARE(w->ccmLightNames, (QStringList{QStringLiteral("D65"), QStringLiteral("A")}));

    // Find Chart: A has no lens-shading table of its own and takes D65's.
    ui->btnCCMFindChart->click();
    QCOMPARE(lscAsked, QStringList{QStringLiteral("A")});
    QStringList lines = logLines(*w);
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("->INFO(CCM): Start find color chart."),
                                                       QStringLiteral("->WARNING(CCM): A use D65 LSC parameter.")}));
    const QList<FindChart *> finders = w->findChildren<FindChart *>();
    QCOMPARE(finders.size(), 1);
    QPointer<FindChart> finder(finders.first());
    QVERIFY(finder->isVisible());
    QCOMPARE(finder->lightNames, (QStringList{QStringLiteral("A"), QStringLiteral("D65")}));
    QCOMPARE(finder->patchSizeX, kFinderPatch);
    QCOMPARE(finder->patchSizeY, kFinderPatch);
    finder->ui->btnFindChart->click();
    QTRY_VERIFY_WITH_TIMEOUT(finder->colorInfoMap.size() == 2 && !finder->isMeasuring()
                                 && finder->ui->btnSaveResult->isEnabled(),
                             60000);
    finder->ui->btnSaveResult->click();
    QTRY_VERIFY(finder.isNull()); // closed and released
    QCOMPARE(logLines(*w).last(), QStringLiteral("->Info(CCM): Find chart completed."));
    QCOMPARE(w->ccmColorInfo.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("D65")}));
    // The finder measured the rendered values, black level stretched back; the render and
    // the lens shading each cut a value down to its 12-bit step.
    const double twoSteps = 2.0 * 16.0 * 65535.0 / (65535.0 - kBlackLevel);
    const std::array<cv::Vec3d, 24> d65Patches = patchValues(kD65, gamma);
    for (int i = 0; i < 24; ++i) {
        const ColorInfo &info = w->ccmColorInfo[QStringLiteral("D65")];
        const float got[3] = {info.r[i], info.g[i], info.b[i]};
        for (int c = 0; c < 3; ++c)
            QVERIFY2(qAbs(got[c] - d65Patches[size_t(i)][c]) <= twoSteps,
                     qPrintable(QStringLiteral("patch %1 channel %2: %3").arg(i).arg(c).arg(got[c])));
    }

    // Calibrate, then wait until the run has enabled the save button again.
    QList<bool> saveEnable;
    QObject receiver;
    connect(w.get(), &CalibrationToolZV62x::signalSetCcmSaveEnable, &receiver,
            [&saveEnable](bool on) { saveEnable << on; }, Qt::QueuedConnection);
    ui->btnCCMCalibrate->click();
    QTRY_COMPARE_WITH_TIMEOUT(saveEnable, (QList<bool>{false, true}), 120000);
    QTRY_VERIFY(!w->workers().isRunning(int(CalibrationToolZV62x::CcmCalibWorker)));
    QVERIFY(ui->btnSaveCCMResult->isEnabled());

    QCOMPARE(ui->comboCCMResultList->count(), 2);
    QCOMPARE(ui->comboCCMResultList->itemText(0), QStringLiteral("A"));
    QCOMPARE(ui->comboCCMResultList->itemText(1), QStringLiteral("D65"));
    const QString log = w->logText();
    int previous = -1;
    for (const Light *light : {&kA, &kD65}) {
        const QRegularExpression entry(
            QStringLiteral("->INFO\\(CCM\\):") + light->name
            + QStringLiteral("\\n C\\*ab uncorr: mean =\\d+\\.\\d\\d; max = \\d+\\.\\d\\d\\n E\\*ab: mean = "
                             "\\d+\\.\\d\\d; max = \\d+\\.\\d\\d\\n saturation = \\d+\\.\\d\\d%\\n"
                             "->INFO\\(CCM\\): Auto Gain: \\d+\\.\\d\\d\\n->INFO\\(CCM\\): ")
            + light->name + QStringLiteral(" light source calibration completed\\."));
        const QRegularExpressionMatch m = entry.match(log);
        QVERIFY2(m.hasMatch(), qPrintable(log));
        QVERIFY(m.capturedStart() > previous); // A before D65
        previous = m.capturedStart();
    }
    QCOMPARE(logLines(*w).last(), QStringLiteral("->Info(CCM): Calibration is successful."));

    // Each light's fit is its own matrix, shown with three decimals.
    for (int idx = 0; idx < 2; ++idx) {
        const Light &light = idx == 0 ? kA : kD65;
        ui->comboCCMResultList->setCurrentIndex(idx);
        QVERIFY(w->ccmRecord);
        const cv::Mat m = w->ccmRecord->matrices.value(light.name);
        QCOMPARE(m.type(), CV_32FC1);
        QCOMPARE(m.size(), cv::Size(3, 3));
        cv::Mat m64;
        m.convertTo(m64, CV_64F);
        const double error = cv::norm(m64, cv::Mat(light.matrix), cv::NORM_INF);
        QVERIFY2(error < kFitTolerance, qPrintable(light.name + QStringLiteral(": ") + QString::number(error)));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(ui->tableDoubleCCM->item(r, c)->text(), QString::asprintf("%0.3f", double(m.at<float>(r, c))));
    }

    // "Save All" of both previews writes the run's images under the run's names.
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images));
    dialogs.fileNames.enqueue(images);
    triggerPreviewMenu(ui->showCCMResultImage, QStringLiteral("Save All"));
    if (QTest::currentTestFailed())
        return;
    dialogs.fileNames.enqueue(images);
    triggerPreviewMenu(ui->showCCMResultError, QStringLiteral("Save All"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(w->ccmRecord->correctedImages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString light = i == 0 ? QStringLiteral("A") : QStringLiteral("D65");
        const cv::Mat corrected =
            cv::imread(QDir(images).filePath(light + QStringLiteral("_100_ccm_result.png")).toStdString(), cv::IMREAD_UNCHANGED);
        QCOMPARE(corrected.size(), cv::Size(kWidth, kHeight));
        QCOMPARE(corrected.type(), CV_8UC3);
        QCOMPARE(cv::norm(corrected, w->ccmRecord->correctedImages.at(i), cv::NORM_INF), 0.0);
        const cv::Mat error = cv::imread(
            QDir(images).filePath(light + QStringLiteral("_100_ccm_color_error.png")).toStdString(), cv::IMREAD_UNCHANGED);
        QCOMPARE(error.cols, 1801);
        QCOMPARE(error.rows, 2001);
    }
    lines = logLines(*w);
    QCOMPARE(lines.mid(lines.size() - 4),
             (QStringList{QStringLiteral("->INFO(CCM): A_100_ccm_result.png saved successfully."),
                          QStringLiteral("->INFO(CCM): D65_100_ccm_result.png saved successfully."),
                          QStringLiteral("->INFO(CCM): A_100_ccm_color_error.png saved successfully."),
                          QStringLiteral("->INFO(CCM): D65_100_ccm_color_error.png saved successfully.")}));

    // A saturation typed after the run renames nothing the run made.
    ui->editSaturation->setText(QStringLiteral("90"));
    QCOMPARE(w->ccmSaturation, 90);
    const QString later = dir.filePath(QStringLiteral("later"));
    QVERIFY(QDir().mkpath(later));
    dialogs.fileNames.enqueue(later);
    triggerPreviewMenu(ui->showCCMResultImage, QStringLiteral("Save All"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QDir(later).entryList(QDir::Files),
             (QStringList{QStringLiteral("A_100_ccm_result.png"), QStringLiteral("D65_100_ccm_result.png")}));

    // Save with the selection's defaults: every stored matrix not replaced is kept, so
    // D65 would list six matrices. The merge refuses: no file, no success line; the box
    // and one line name the light and the limit.
    const QString saved = dir.filePath(QStringLiteral("saved.json"));
    ui->btnSaveCCMResult->click();
    ZVSelectResultTool *tool = selectionTool();
    QVERIFY(tool);
    QCOMPARE(tool->form()->tableCalib->rowCount(), 2);
    QCOMPARE(tool->form()->tableCalib->item(0, 1)->text(), QStringLiteral("A_100"));
    QCOMPARE(tool->form()->tableCalib->item(1, 1)->text(), QStringLiteral("D65_100"));
    QCOMPARE(tool->form()->tableXml->rowCount(), 14);
    dialogs.fileNames.enqueue(saved);
    const QString before = w->logText();
    tool->form()->btnSave->click();
    QCOMPARE(dialogs.messageTexts().last(),
             QStringLiteral("RIDUV Udovozuzade Zovo: The matrixUsed number out of the range."));
    QCOMPARE(w->logText(), before + QStringLiteral("\n->ERROR(CCM): The light D65 would use more than the 5 matrices "
                                                   "a light's matrixUsed holds."));
    QCOMPARE(dialogs.fileNames.size(), 1); // no file name was asked for
    QVERIFY(!QFileInfo::exists(saved));
    dialogs.fileNames.clear();

    // Save again, keeping fewer of the stored D65 matrices.
    QTRY_VERIFY(!selectionTool());
    ui->btnSaveCCMResult->click();
    tool = selectionTool();
    QVERIFY(tool);
    QTableWidget *xml = tool->form()->tableXml;
    QStringList kept;
    for (int r = 0; r < xml->rowCount(); ++r) {
        const QString name = xml->item(r, 1)->text();
        if (name == QLatin1String("D65_60") || name == QLatin1String("D65_50"))
            xml->item(r, 0)->setCheckState(Qt::Unchecked);
        if (xml->item(r, 0)->checkState() == Qt::Checked)
            kept << name;
    }
    QCOMPARE(kept, (QStringList{"A_74", "CWF_100", "CWF_74", "D50_100", "D50_74", "D65_74", "TL84_100", "TL84_74",
                                "D65_90", "D65_80"}));
    dialogs.fileNames.enqueue(saved);
    tool->form()->btnSave->click();
    QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(CCM): Result saved successfully."));
    QVERIFY(QFileInfo::exists(saved));

    // Reload the written file in a new window.
    auto reloaded = std::make_unique<CalibrationToolZV62x>(calibpages::params());
    reloaded->form()->pushButton->click();
    dialogs.fileNames.enqueue(saved);
    reloaded->form()->actionLoad_IQ_File->trigger();
    QVERIFY(reloaded->isIqLoaded());
    IQModel *model = reloaded->model();
    QCOMPARE(matrixNames(model), (QStringList{"A_74", "A_100", "D65_74", "D65_90", "D65_80", "D65_100", "CWF_100",
                                              "CWF_74", "D50_100", "D50_74", "TL84_100", "TL84_74"}));
    CcmMatrixRecord rec{};
    model->ReadCcmMatrixFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/5"), &rec);
    QCOMPARE(fieldText(rec.name), QStringLiteral("D65_100"));
    QCOMPARE(fieldText(rec.illumination), QStringLiteral("D65"));
    QCOMPARE(rec.saturation, 100.0f);
    const cv::Mat d65 = w->ccmRecord->matrices.value(QStringLiteral("D65"));
    for (int k = 0; k < 9; ++k) {
        QVERIFY(qAbs(rec.ccMatrix[k] - d65.at<float>(k / 3, k % 3)) < 1e-4f);
        QVERIFY(qAbs(double(rec.ccMatrix[k]) - kD65.matrix(k / 3, k % 3)) < kFitTolerance);
    }
    for (float offset : rec.ccOffsets)
        QCOMPARE(offset, 0.0f);
    // A kept stored entry keeps its values.
    model->ReadCcmMatrixFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/matrixAll/6"), &rec);
    QCOMPARE(fieldText(rec.name), QStringLiteral("CWF_100"));
    QCOMPARE(rec.ccMatrix[0], 1.7318f);

    // Removing a raw ends the run's record: the result list empties, and Save refuses
    // without asking for a file, leaving the written one as it is.
    const QByteArray written = readAll(saved);
    qobject_cast<QPushButton *>(ui->tableCCMData->cellWidget(1, 0))->click();
    QVERIFY(!w->ccmRecord);
    QCOMPARE(ui->comboCCMResultList->count(), 0);
    dialogs.fileNames.enqueue(saved);
    ui->btnSaveCCMResult->click();
    QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(CCM): Please calibrate the CCM parameter at first!"));
    QVERIFY(!selectionTool());
    QCOMPARE(dialogs.fileNames.size(), 1);
    QCOMPARE(readAll(saved), written);
}

QTEST_MAIN(TestCcmEndToEnd)
#include "tst_ccmendtoend.moc"
