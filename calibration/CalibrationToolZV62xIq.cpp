// Loading an IQ file into the calibration window, the calibration inputs taken from it,
// and the saves.
#include "CalibrationToolZV62x.h"

#include "CalibBlocks.h"
#include "CalibFrame.h"
#include "CalibMerge.h"
#include "DialogProvider.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "LscGrid.h"
#include "RawNames.h"
#include "SceneSelectionDialog.h"
#include "Sha256.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstring>

namespace {

const QString kResolutions = QStringLiteral("/lsc_v2/common/resolutionAll");
const QString kIlluminants = QStringLiteral("/lsc_v2/alscCoef/illAll");
const QString kTables = QStringLiteral("/lsc_v2/tbl/tableAll");
const QString kGammaSegments = QStringLiteral("/agamma_calib/GammaTuningPara/Gamma_out_segnum");
const QString kGammaCurve = QStringLiteral("/agamma_calib/GammaTuningPara/Gamma_curve");
const QString kAlgoSwitch = QStringLiteral("/sys_static_cfg/algoSwitch/enable");
constexpr int kLogGammaPoints = 45;
constexpr int kEquGammaPoints = 33;
constexpr uint16_t kUnityGain = 1024;
constexpr int kMaxBlackLevel12 = 4095; // largest black level of the IQ file (12-bit scale)

QString entryPath(const QString &list, int i, const char *member = "")
{
    return list + QLatin1Char('/') + QString::number(i) + QLatin1String(member);
}

int entryCount(const IQModel &model, const QString &list)
{
    IQGroupArray *array = model.getGroupArray(list);
    return array ? array->entityCount() : -1;
}

// What the loaded IQ file's scene and the UI description hold of the blocks the pages use.
struct HeldBlocks
{
    CalibBlocks::Held file, description;
};

HeldBlocks heldBlocks(const IQModel &model)
{
    IQLocker lock(&model.pathMap);
    return {CalibBlocks::heldBy(model.loadedIQ, model.scenePath),
            CalibBlocks::heldBy(model.document, QLatin1String(CalibBlocks::kDescriptionScene))};
}

} // namespace

void CalibrationToolZV62x::menu_load_iq_file_on_clicked()
{
    // The load reads the file's LSC tables into the map an LSC run is filling.
    if (!lscTablesSettled(nullptr))
        return;
    DialogProvider *dialogs = DialogProvider::instance();
    const QString file = dialogs->openFileName(this, QStringLiteral("Pick an IQ File"), dialogStartDir(iqFolder),
                                               QStringLiteral("json(*.json)"));
    if (file.isEmpty()) {
        showDebugInfo(QStringLiteral("->INFO: No load iq xml."));
        return;
    }
    if (!mModel || !mModel->document) {
        dialogs->warning(this, QStringLiteral("Warning"), QStringLiteral("Please load Json UI and open calibration tool again."));
        return;
    }
    // The digest of the bytes before they are parsed: a change in between is taken as a
    // change, never missed. The file is parsed once: the scene list and the load use the
    // same tree. A name that is no regular file (a pipe, a device) is refused here at once.
    QString why;
    const QByteArray digest = fileDigest(file, &why);
    if (digest.isEmpty()) {
        showDebugInfo(QStringLiteral("->ERROR: Can not load %1: %2.").arg(file, why));
        return;
    }
    CJsonHelpers::Ptr document = JsonParser::parseFile(file, &why);
    if (!document) {
        showDebugInfo(QStringLiteral("->ERROR: Can not parse the IQ file: ") + why);
        return;
    }
    auto *scenes = new SceneSelectionDialog(JsonParser::listScenes(document.get()), nullptr);
    QString scenePath;
    QString sceneText;
    if (dialogs->execDialog(scenes) == QDialog::Accepted) {
        scenePath = scenes->getSceneName();
        sceneText = scenes->getSelectedItemText();
    }
    delete scenes;
    if (scenePath.isEmpty()) {
        dialogs->warning(this, QStringLiteral("Error"), QStringLiteral("Scene name is empty!"));
        return;
    }
    if (!mParser->NewIQ(std::move(document), file, scenePath)) {
        showDebugInfo(QStringLiteral("->ERROR: ") + mParser->lastError());
        return;
    }
    ++mIqGeneration;
    // Every page's result was measured against the file before: none is saved into this one.
    endRunRecords();
    showDebugInfo(QStringLiteral("Info: Load JsonIQ ") + sceneText);
    // (The BLC page already shows the file's levels: endRunRecords ended its record.)
    if (!readBlcFromIq())
        showDebugInfo(QStringLiteral("->ERROR: Failed to load the BLC parameter!"));
    if (!readLscFromIq())
        showDebugInfo(QStringLiteral("->ERROR: Failed to load the LSC parameter!"));
    std::memset(&awbCalibPara, 0, sizeof awbCalibPara);
    QStringList notes;
    mModel->ReadAwbFromJsonIQ(&awbCalibPara, rawOptions.width, rawOptions.height, &notes);
    for (const QString &note : qAsConst(notes))
        showDebugInfo(QStringLiteral("->WARNING: ") + note);
    if (!readGammaFromIq())
        showDebugInfo(QStringLiteral("->ERROR: Failed to load the Gamma parameter!"));
    ccmActiveGamma = ccmIspGammaCurves.value(QStringLiteral("NORMAL")).mid(0, ccmGammaPointCount);
    iqFolder = QFileInfo(file).absolutePath();
    iqFilePath = file;
    guardIqFile(file, digest, true);
    // A file of the other chip generation holds some blocks under other names: the pages
    // would read the description's values in their place, so the load says which.
    const QString missing = missingBlocksLine();
    if (!missing.isEmpty())
        showDebugInfo(missing);
    showDebugInfo(QStringLiteral("->INFO: IQ xml load successfully."));
}

bool CalibrationToolZV62x::readBlcFromIq()
{
    if (!isIqLoaded())
        return false;
    QStringList errors;
    const BlackLevels levels = iqBlackLevels(&errors);
    for (const QString &line : qAsConst(errors))
        showDebugInfo(line);
    return levels.complete();
}

BlackLevels CalibrationToolZV62x::iqBlackLevels(QStringList *errors) const
{
    BlackLevels out;
    if (!isIqLoaded())
        return out;
    const char *const channels[4] = {"R_Channel", "Gr_Channel", "Gb_Channel", "B_Channel"};
    for (int c = 0; c < 4; ++c) {
        float value = 0.0f;
        const QString path = QStringLiteral("/ablc_calib/BlcTuningPara/BLC_Data/") + QLatin1String(channels[c]);
        if (mModel->ReadFloatArrayFromJsonIQ(path, &value, 1) < 1)
            continue;
        // The IQ file holds 12-bit levels; anything else (NaN included) is unreadable.
        if (!(value >= 0.0f && value <= float(kMaxBlackLevel12))) {
            if (errors)
                *errors << QStringLiteral("->ERROR: BLC %1 level %2 is outside 0..%3.")
                               .arg(QLatin1String(channels[c]))
                               .arg(double(value))
                               .arg(kMaxBlackLevel12);
            continue;
        }
        // To the nearest sixteenth, the finest step the pages and the BLC edits hold
        // (64.2 is 64.1875; every level a Save writes comes back exactly).
        out.levels[c] = qRound(double(value) * 16.0);
    }
    return out;
}

bool CalibrationToolZV62x::readGammaFromIq()
{
    if (!isIqLoaded())
        return false;
    QString segments;
    mModel->ReadStringValueFromJsonIQ(kGammaSegments, segments);
    const int points = segments == QLatin1String("GAMMATYPE_LOG") ? kLogGammaPoints : kEquGammaPoints;
    uint16_t curve[kLogGammaPoints] = {};
    if (mModel->ReadUIntArrayFromJsonIQ(kGammaCurve, curve, points) < points)
        return false; // a missing or short curve leaves the stored curves as they were
    ccmGammaPointCount = points;
    for (auto it = ccmIspGammaCurves.begin(); it != ccmIspGammaCurves.end(); ++it) {
        it.value().resize(kLogGammaPoints);
        for (int i = 0; i < points; ++i)
            it.value()[i] = float(curve[i]);
    }
    return true;
}

bool CalibrationToolZV62x::iqListsLscResolution(int width, int height) const
{
    if (!isIqLoaded())
        return false;
    const QString resolution = QStringLiteral("%1x%2").arg(width).arg(height);
    const int resolutions = entryCount(*mModel, kResolutions);
    for (int i = 0; i < resolutions; ++i) {
        const IQElement *name = mModel->getElement(entryPath(kResolutions, i, "/name"));
        if (name && name->stringValue() == resolution)
            return true;
    }
    return false;
}

bool CalibrationToolZV62x::readLscFromIq()
{
    if (!isIqLoaded())
        return false;
    // The map holds the file's tables of one raw size, read anew each time: tables of an
    // earlier file or size are not this file's (an LSC run's tables are its record's).
    lscTables.clear();
    lscTablesWidth = 0;
    lscTablesHeight = 0;
    if (!isRawOptionsSet() || rawOptions.width <= 0 || rawOptions.height <= 0) {
        showDebugInfo(QStringLiteral("->INFO: Please set raw files options!"));
        return false;
    }
    const QString resolution = QStringLiteral("%1x%2").arg(rawOptions.width).arg(rawOptions.height);
    const int resolutions = entryCount(*mModel, kResolutions);
    int resolutionIndex = -1;
    for (int i = 0; i < resolutions && resolutionIndex < 0; ++i) {
        QString name;
        if (!mModel->ReadStringValueFromJsonIQ(entryPath(kResolutions, i, "/name"), name))
            break;
        if (name == resolution)
            resolutionIndex = i;
    }
    if (resolutionIndex < 0) {
        showDebugInfo(QStringLiteral("->ERROR: Unknow LSC resolution ") + resolution);
        return false;
    }
    const int lightCount = entryCount(*mModel, kIlluminants);
    const int tableCount = entryCount(*mModel, kTables);
    if (lightCount < 0 || tableCount < 0) {
        showDebugInfo(QStringLiteral("->ERROR: The IQ file has no %1.").arg(lightCount < 0 ? kIlluminants : kTables));
        return false;
    }
    QStringList lights;
    for (int i = 0; i < lightCount; ++i) {
        QString name;
        if (!mModel->ReadStringValueFromJsonIQ(entryPath(kIlluminants, i, "/name"), name)) {
            showDebugInfo(QStringLiteral("->ERROR: Can not read ") + entryPath(kIlluminants, i, "/name"));
            return false;
        }
        lights.append(name);
    }
    // Resolution and illumination (as the file holds it) of every table, read once.
    QStringList tableResolutions;
    QStringList tableLights;
    for (int k = 0; k < tableCount; ++k) {
        QString res, light;
        if (!mModel->ReadStringValueFromJsonIQ(entryPath(kTables, k, "/resolution"), res)
            || !mModel->ReadStringValueFromJsonIQ(entryPath(kTables, k, "/illumination"), light)) {
            showDebugInfo(QStringLiteral("->ERROR: Can not read ") + entryPath(kTables, k));
            return false;
        }
        tableResolutions.append(res);
        tableLights.append(light);
    }
    // Whose each table of this size is: one light's, several lights' that the file cannot
    // tell apart, or nobody's.
    QVector<QStringList> owners(tableCount);
    for (int k = 0; k < tableCount; ++k)
        if (tableResolutions.at(k) == resolution)
            owners[k] = CalibMerge::illuminationOwners(tableLights.at(k), lights, CalibMerge::lscTableLight);
    QSet<QString> toldApart; // groups of lights named in a line already
    for (const QString &light : qAsConst(lights)) {
        QVector<int> own;
        QStringList sharing; // the lights of a table that may be this light's
        for (int k = 0; k < tableCount; ++k) {
            if (owners.at(k) == QStringList{light})
                own.append(k);
            else if (owners.at(k).contains(light) && sharing.isEmpty())
                sharing = owners.at(k);
        }
        const bool ambiguous = own.isEmpty() && !sharing.isEmpty();
        // The light's table of the highest fall-off, whatever it is: a table of fall-off 0
        // (GRAY's, which corrects no shading) is the light's table as much as any.
        LscTableRecord best{};
        bool found = false;
        for (int k : qAsConst(own)) {
            LscTableRecord record{};
            mModel->ReadLscTableFromJsonIQ(entryPath(kTables, k), &record);
            mModel->ReadLscResolutionFromJsonIQ(entryPath(kResolutions, resolutionIndex), &record);
            if (!found || record.vignetting > best.vignetting) {
                best = record;
                found = true;
            }
        }
        LscChannelTables tables;
        if (found) {
            lscTableToMats(tables.tables, best);
        } else {
            for (cv::Mat &t : tables.tables)
                t = cv::Mat(17, 17, CV_16UC1, cv::Scalar(kUnityGain));
            if (!ambiguous) {
                showDebugInfo(QStringLiteral("Warning: lsc parameter under light source ") + light
                              + QStringLiteral(" were not found!!!"));
            } else if (!toldApart.contains(sharing.join(QLatin1Char('\n')))) {
                toldApart.insert(sharing.join(QLatin1Char('\n')));
                showDebugInfo(QStringLiteral("->WARNING: The lights %1 agree in their first %2 characters, all that an "
                                             "LSC table's illumination holds: their tables of %3 cannot be told "
                                             "apart, and those without tables of their own take unit gains.")
                                  .arg(sharing.join(QStringLiteral(", ")))
                                  .arg(LscLimits::kIlluminationSize - 1)
                                  .arg(resolution));
            }
        }
        lscTables.insert(light, tables);
    }
    lscSectorSizes(rawOptions.width, rawOptions.height, lscSectX, lscSectY);
    lscTablesWidth = rawOptions.width;
    lscTablesHeight = rawOptions.height;
    return true;
}

bool CalibrationToolZV62x::writeIqFile(const QString &path, QByteArray *written)
{
    mModel->WriteBoolValueToJsonIQ(kAlgoSwitch, false);
    return mModel->saveIQFile(path, written);
}

QString CalibrationToolZV62x::missingBlocksLine() const
{
    if (!isIqLoaded())
        return QString();
    const HeldBlocks held = heldBlocks(*mModel);
    return CalibBlocks::missingLine(held.file, held.description);
}

QString CalibrationToolZV62x::pageBlockMissing(const char *page) const
{
    if (!isIqLoaded())
        return QString();
    const HeldBlocks held = heldBlocks(*mModel);
    return CalibBlocks::saveRefusal(QLatin1String(page), held.file, held.description);
}

bool CalibrationToolZV62x::saveRefusedForMissingBlock(const char *page)
{
    const QString why = pageBlockMissing(page);
    if (why.isEmpty())
        return false;
    showDebugInfo(QStringLiteral("->ERROR(%1): %2: the result can not be saved into this IQ file.")
                      .arg(QLatin1String(page), why));
    return true;
}

QByteArray CalibrationToolZV62x::fileDigest(const QString &path, QString *why)
{
    return fileContentDigest(path, why);
}

void CalibrationToolZV62x::guardIqFile(const QString &path, const QByteArray &digest, bool loaded)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || digest.isEmpty())
        return;
    mGuardedIqFiles.insert(canonical, digest);
    if (loaded)
        mLoadedIqFiles.insert(canonical);
}

bool CalibrationToolZV62x::changedSinceLoaded(const QString &path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false; // no file there: nothing to lose
    const auto known = mGuardedIqFiles.constFind(canonical);
    return known != mGuardedIqFiles.constEnd() && fileDigest(canonical) != *known;
}

bool CalibrationToolZV62x::saveIqFile()
{
    return saveIqTransaction(nullptr, [] { return true; });
}

bool CalibrationToolZV62x::saveIqTransaction(const char *page, const std::function<bool()> &write, SaveKind kind)
{
    const QString tag = page ? QStringLiteral("(%1)").arg(QLatin1String(page)) : QString();
    DialogProvider *dialogs = DialogProvider::instance();
    if (kind == SaveKind::Result && !isIqLoaded()) {
        showDebugInfo(QStringLiteral("->INFO%1: Please load IQ file at first.").arg(tag));
        return false;
    }
    // A page's result goes only into the block it belongs in, never a new one.
    if (kind == SaveKind::Result && page && saveRefusedForMissingBlock(page))
        return false;
    // The file first: a cancelled dialog leaves everything as it was.
    const QString path = dialogs->saveFileName(this, QStringLiteral("Save IQ File"), iqFilePath,
                                               QStringLiteral("Json(*.json)"));
    if (path.isEmpty())
        return false;
    // The window writes its own copy of the file it loaded: a change another program made
    // since would be lost.
    const QString since = mLoadedIqFiles.contains(QFileInfo(path).canonicalFilePath())
                              ? QStringLiteral("since it was loaded here")
                              : QStringLiteral("since this window saved it");
    if (changedSinceLoaded(path)
        && !dialogs->question(this, QStringLiteral("Save IQ File"),
                              QStringLiteral("%1 has been changed by another program %2.\n"
                                             "Overwrite it?")
                                  .arg(QDir::toNativeSeparators(path), since))) {
        showDebugInfo(QStringLiteral("->INFO%1: Not saved: %2 has been changed by another program.").arg(tag, path));
        return false;
    }
    // The result goes into the model only now, and out again when it cannot be saved.
    const JsonParser::ValuesSnapshot before = mParser->snapshotValues();
    if (!write()) {
        mParser->restoreValues(before);
        return false;
    }
    QByteArray written;
    if (!writeIqFile(path, &written)) {
        mParser->restoreValues(before);
        showDebugInfo(QStringLiteral("->ERROR%1: Failed to save IQ %2. %3")
                          .arg(tag, kind == SaveKind::Result ? QStringLiteral("file") : QStringLiteral("xml"),
                               mModel->lastError()));
        return false;
    }
    guardIqFile(path, Sha256::hash(written), false);
    // The module saves move the window's file to the one saved; the menu's does not.
    if (kind == SaveKind::Result)
        iqFilePath = path;
    showDebugInfo(QStringLiteral("->INFO: Save parameter to ") + path);
    return true;
}

void CalibrationToolZV62x::noteLevelsNotInFile(const BlackLevels &through, const char *page)
{
    const BlackLevels inFile = iqBlackLevels();
    if (through == inFile)
        return;
    showDebugInfo(QStringLiteral("->WARNING(%1): The result was measured through the black levels %2, the saved IQ "
                                 "file holds %3: please save the BLC result as well.")
                      .arg(QLatin1String(page), through.text(), inFile.text()));
}

bool CalibrationToolZV62x::saveIqFileFromMenu()
{
    return saveIqTransaction(nullptr, [] { return true; }, SaveKind::Menu);
}

void CalibrationToolZV62x::menu_save_iq_file_on_clicked()
{
    saveIqFileFromMenu();
}
