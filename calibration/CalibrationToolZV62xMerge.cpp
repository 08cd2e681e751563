// Saving CCM and LSC results: the result selection and the merges into the IQ lists.
#include "CalibrationToolZV62x.h"

#include "CalibMerge.h"
#include "DialogProvider.h"
#include "IQModel.h"
#include "LscGrid.h"
#include "LscRunRecord.h"
#include "ZVSelectResultTool.h"

#include <QSet>

using CalibMerge::Status;

namespace {

// Paths into the IQ model's lists: entry() adds "/index" and a member, so entry(kCcmMatrices, 2,
// "/name") reads "/ccm_calib/TuningPara/matrixAll/2/name". Only kLscResolutions is passed as a
// path to a write; the other three are read through entry() and entryCount().
const QString kCcmMatrices = QStringLiteral("/ccm_calib/TuningPara/matrixAll");
const QString kCcmLights = QStringLiteral("/ccm_calib/TuningPara/aCcmCof");
const QString kLscResolutions = QStringLiteral("/lsc_v2/common/resolutionAll");
const QString kLscLights = QStringLiteral("/lsc_v2/alscCoef/illAll");
const QString kLscTables = QStringLiteral("/lsc_v2/tbl/tableAll");
const char *const kBoxTitle = "RIDUV Udovozuzade Zovo";

// With the default empty member the path names the whole entry: "/lsc_v2/tbl/tableAll/0". The
// Read*Record calls take that form, and the string reads add a member such as "/name".
QString entry(const QString &list, int i, const char *member = "")
{
    return list + QLatin1Char('/') + QString::number(i) + QLatin1String(member);
}

// A list the model does not have counts as 0. The loops over it then run zero times, and the merge
// guards below treat it as "no lists to write".
int entryCount(const IQModel &model, const QString &list)
{
    IQGroupArray *array = model.getGroupArray(list);
    return array ? array->entityCount() : 0;
}

// "A, B and C".
QString listText(const QStringList &names)
{
    // With no names the empty join gives an empty string; with one it gives that name alone. With
    // {"A","B","C"}, mid(0, 2) joins to "A, B", and " and C" is added.
    if (names.size() < 2)
        return names.join(QString());
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + names.last();
}

// What gets a Save refused for lights that share an illumination text through: one of
// them may be written. Where the file holds only the shared text, a kept entry is any of
// theirs and keeps them all, so those entries go as well.
QString wayPastSharing(const QStringList &untold, const QString &entries, const QString &entry)
{
    // untold holds names of stored entries whose illumination only the shared text identifies.
    // With untold {"X"}, entries "matrices" and entry "matrix", the line reads "The matrix X may
    // be any of theirs: untick it, and the results and matrices of all but one of the lights."
    if (untold.isEmpty())
        return QStringLiteral("Untick the results and %1 of all but one of them.").arg(entries);
    const bool one = untold.size() == 1;
    return QStringLiteral("The %1 %2 may be any of theirs: untick %3, and the results and %4 of all but one of the "
                          "lights.")
        .arg(one ? entry : entries, listText(untold), one ? QStringLiteral("it") : QStringLiteral("them"), entries);
}

// The line that refuses a Save keeping stored entries (one, many: "matrix", "matrices")
// under names in the file that their name field of fieldChars characters can't hold.
QString namesNotHeldLine(const char *page, const QStringList &names, int fieldChars, const char *one,
                         const char *many, const char *field)
{
    // The count of names chooses both the noun (one or many) and "it" or "them".
    // CalibMerge::namesNotHeldText builds the list of names and the field limit in the middle of
    // the line.
    const bool single = names.size() == 1;
    return QStringLiteral("->ERROR(%1): The Save would rename the stored %2 %3: untick %4 or rename %4 in the IQ file.")
        .arg(QLatin1String(page), QLatin1String(single ? one : many),
             CalibMerge::namesNotHeldText(names, fieldChars, field),
             single ? QStringLiteral("it") : QStringLiteral("them"));
}

} // namespace

// Each name appears once, in file order. An entry whose name cannot be read is skipped, so the
// result may be shorter than the list. It is used for the before-and-after comparison of a Save,
// not for index lookups.
QStringList CalibrationToolZV62x::iqLightNames(const QString &list) const
{
    QStringList names;
    const int n = entryCount(*mModel, list);
    for (int i = 0; i < n; ++i) {
        QString name;
        if (mModel->ReadStringValueFromJsonIQ(entry(list, i, "/name"), name) && !names.contains(name))
            names.append(name);
    }
    return names;
}

// The read's result is not checked, and every entry appends one item. Index i of the result
// therefore stays lined up with entry i of the list, as the merge's storedLightNames needs.
QStringList CalibrationToolZV62x::storedLightNames(const QString &list) const
{
    QStringList names;
    const int n = entryCount(*mModel, list);
    for (int i = 0; i < n; ++i) {
        QString name;
        mModel->ReadStringValueFromJsonIQ(entry(list, i, "/name"), name);
        names.append(name);
    }
    return names;
}

void CalibrationToolZV62x::noteStoredLightsNotHeld(const char *page, const QStringList &lights, int fieldChars,
                                                   const char *entries)
{
    // entries may be null; then no "untick" advice is offered and only renaming in the file is
    // suggested. With one light and entries "tables", the advice reads "untick its tables or
    // rename it in the IQ file."
    const bool one = lights.size() == 1;
    const QString untick = entries ? QStringLiteral("untick %1 %2 or ")
                                         .arg(one ? QStringLiteral("its") : QStringLiteral("their"),
                                              QLatin1String(entries))
                                   : QString();
    showDebugInfo(QStringLiteral("->ERROR(%1): The Save would rename the stored %2 %3: %4rename %5 in the IQ file.")
                      .arg(QLatin1String(page), one ? QStringLiteral("light") : QStringLiteral("lights"),
                           CalibMerge::namesNotHeldText(lights, fieldChars), untick,
                           one ? QStringLiteral("it") : QStringLiteral("them")));
}

void CalibrationToolZV62x::noteRemovedBySave(const char *page, const QStringList &lightsBefore,
                                             const QStringList &lightsAfter, const QStringList &unticked,
                                             const char *entries)
{
    // A light counts as removed if it was in the file before the Save and is not there after.
    // Empty names are ignored, and each light is named once even if several entries had it.
    QStringList removed;
    for (const QString &light : lightsBefore)
        if (!light.isEmpty() && !lightsAfter.contains(light) && !removed.contains(light))
            removed.append(light);
    if (!removed.isEmpty())
        showDebugInfo(QStringLiteral("->WARNING(%1): The lights were removed from the light list: %2.")
                          .arg(QLatin1String(page), removed.join(QStringLiteral(", "))));
    if (!unticked.isEmpty())
        showDebugInfo(QStringLiteral("->WARNING(%1): The unticked %2 were removed: %3.")
                          .arg(QLatin1String(page), QLatin1String(entries), unticked.join(QStringLiteral(", "))));
}

// ---- result selection ----------------------------------------------------------------

void CalibrationToolZV62x::openResultSelection(const QStringList &stored, const QStringList &lights, int value,
                                               int *generation, SelectionSlot onChosen)
{
    // The run's results are offered as light_value: light "D65" at value 100 becomes "D65_100".
    // *generation takes the IQ document's generation now, so the slot can tell when the file was
    // reloaded while the dialog was open.
    QStringList fresh;
    for (const QString &light : lights)
        fresh.append(light + QLatin1Char('_') + QString::number(value));
    *generation = mIqGeneration;
    auto *tool = new ZVSelectResultTool(stored, fresh, nullptr);
    // The choice returns through onChosen as two tick vectors. The first has one entry per stored
    // item, the second one per fresh result, in the orders given here.
    connect(tool, &ZVSelectResultTool::signalSendSelectedResult, this, onChosen);
    tool->show();
}

bool CalibrationToolZV62x::selectionStillApplies(int generation, const QVector<bool> &xmlChoose, int xmlCount,
                                                 const QVector<bool> &calibChoose, int calibCount, const char *module)
{
    // A selection with nothing in either vector is dropped without a message. Any other mismatch
    // means the lists read at open no longer match: another IQ generation, or a vector of the
    // wrong length.
    if (xmlChoose.isEmpty() && calibChoose.isEmpty())
        return false;
    if (generation != mIqGeneration || xmlChoose.size() != xmlCount || calibChoose.size() != calibCount) {
        showDebugInfo(QStringLiteral("->ERROR(%1): The result selection is out of date, please save again.")
                          .arg(QLatin1String(module)));
        return false;
    }
    return true;
}

// ---- colour correction -------------------------------------------------------------

void CalibrationToolZV62x::ccm_save_result_on_clicked()
{
    if (!needIq("->INFO(CCM): Please load IQ file at first."))
        return;
    // Only a run's record is saved: none while a run goes, none after a change to what it measured.
    if (!ccmRecord) {
        showDebugInfo(QStringLiteral("->INFO(CCM): Please calibrate the CCM parameter at first!"));
        return;
    }
    if (!stillMeasuredThrough(ccmRecord->through, "CCM"))
        return;
    // The three lists are rebuilt on each Save, in file order. The selection's stored ticks and
    // the merge refer to them by index, so they must not change until the slot runs.
    ccmIqMatrices.clear();
    ccmIqMatrixLights.clear();
    ccmIqMatrixNames.clear();
    QStringList stored;
    const int n = entryCount(*mModel, kCcmMatrices);
    for (int i = 0; i < n; ++i) {
        // Zeroed first so that fields the read leaves untouched hold zeros rather than garbage.
        CcmMatrixRecord r{};
        mModel->ReadCcmMatrixFromJsonIQ(entry(kCcmMatrices, i), &r);
        // The record keeps 22 characters of the illumination: lights that agree in those
        // are told apart by the file's whole text.
        QString light;
        // The file's full text is preferred. The record's fixed-size field is the fallback only
        // when the string cannot be read.
        if (!mModel->ReadStringValueFromJsonIQ(entry(kCcmMatrices, i, "/illumination"), light))
            light = fieldText(r.illumination);
        // The same for the 24 characters of the name: two names that agree in those are
        // two matrices.
        QString name;
        if (!mModel->ReadStringValueFromJsonIQ(entry(kCcmMatrices, i, "/name"), name))
            name = fieldText(r.name);
        ccmIqMatrices.append(r);
        ccmIqMatrixLights.append(light);
        ccmIqMatrixNames.append(name);
        stored.append(name);
    }
    // The lights and saturation of the run that made the matrices, whatever the page shows now.
    ccmSaveLights = ccmRecord->lights;
    // The run's saturation is the value added to each fresh name, so the results are offered as
    // light_saturation.
    openResultSelection(stored, ccmSaveLights, ccmRecord->saturation, &mCcmSelectionGeneration,
                        &CalibrationToolZV62x::slotReceiveCcmSelectedResult);
}

void CalibrationToolZV62x::slotReceiveCcmSelectedResult(QVector<bool> vecXmlChoose, QVector<bool> vecCalibChoose)
{
    // Checked before the record, so an empty selection stays silent even if the record ended.
    if (vecXmlChoose.isEmpty() && vecCalibChoose.isEmpty())
        return;
    // The record the selection was opened over ended while it was open.
    if (!ccmRecord) {
        showDebugInfo(QStringLiteral("->INFO(CCM): Please calibrate the CCM parameter at first!"));
        return;
    }
    if (!stillMeasuredThrough(ccmRecord->through, "CCM"))
        return;
    // The tick counts must equal the lists cached when the selection opened: ccmIqMatrices for the
    // stored ticks and ccmSaveLights for the fresh ones.
    if (!selectionStillApplies(mCcmSelectionGeneration, vecXmlChoose, ccmIqMatrices.size(), vecCalibChoose,
                               ccmSaveLights.size(), "CCM"))
        return;
    // The merge is refused or made before the file is asked for; it goes into the model
    // only with the file.
    CalibMerge::CcmOutput merged;
    // A refused merge has already logged its reason. The model is untouched because nothing has
    // been written yet.
    if (!mergeCcmSelectedResult(vecXmlChoose, vecCalibChoose, &merged))
        return;
    const BlackLevels through = ccmRecord->through.blackLevels;
    // What the Save takes out of the file, named once it went through.
    const QStringList lightsBefore = iqLightNames(kCcmLights);
    QStringList unticked;
    // Tick k belongs to the stored matrix k read at open, so its full name comes from
    // ccmIqMatrixNames.
    for (int k = 0; k < ccmIqMatrices.size(); ++k)
        if (!vecXmlChoose.at(k))
            unticked.append(ccmIqMatrixNames.value(k));
    // saveIqTransaction runs the writes and reports failure. The && stops at the first failed
    // write, so the illuminants are not written over a failed matrix write.
    const bool saved = saveIqTransaction("CCM", [this, &merged] {
        if (mModel->WriteCcmMatricesToJsonIQ(merged.matrices) && mModel->WriteCcmIlluminantsToJsonIQ(merged.lights))
            return true;
        showDebugInfo(QStringLiteral("->ERROR(CCM): Failed to write the CCM parameter into the IQ file."));
        return false;
    });
    if (!saved)
        return;
    noteRemovedBySave("CCM", lightsBefore, iqLightNames(kCcmLights), unticked, "matrices");
    showDebugInfo(QStringLiteral("->INFO(CCM): Result saved successfully."));
    // Given the record's black levels, taken before the Save, so they stay valid even if the
    // record ends during it.
    noteLevelsNotInFile(through, "CCM");
}

bool CalibrationToolZV62x::mergeCcmSelectedResult(const QVector<bool> &xmlChoose, const QVector<bool> &calibChoose,
                                                  CalibMerge::CcmOutput *merged)
{
    if (!ccmRecord) {
        showDebugInfo(QStringLiteral("->INFO(CCM): Please calibrate the CCM parameter at first!"));
        return false;
    }
    const CcmRunRecord &record = *ccmRecord;
    // Both lists must have at least one entry. A file without them has nothing for the merge to
    // write into.
    if (entryCount(*mModel, kCcmMatrices) < 1 || entryCount(*mModel, kCcmLights) < 1) {
        showDebugInfo(QStringLiteral("->ERROR(CCM): The IQ file has no CCM lists to write."));
        return false;
    }
    CalibMerge::CcmInput in;
    in.storedMatrices = ccmIqMatrices;
    in.storedMatrixLights = ccmIqMatrixLights;
    in.storedMatrixNames = ccmIqMatrixNames;
    // For each stored illuminant: the record, plus the file's full matrixUsed list, cleared if it
    // cannot be read. Either way one item is appended per illuminant, so storedMatrixUsed[j]
    // matches storedLights[j].
    const int stored = entryCount(*mModel, kCcmLights);
    for (int j = 0; j < stored; ++j) {
        CcmIlluminantRecord r{};
        mModel->ReadCcmIlluminantFromJsonIQ(entry(kCcmLights, j), &r);
        in.storedLights.append(r);
        // The record keeps 24 characters of each reference: the merge compares the file's.
        QStringList used;
        if (!mModel->ReadStringListFromJsonIQ(entry(kCcmLights, j, "/matrixUsed"), used, CcmLimits::kMatrixNames))
            used.clear();
        in.storedMatrixUsed.append(used);
    }
    in.storedLightNames = storedLightNames(kCcmLights);
    // Everything new comes from the run's record, under the run's names.
    in.resultLights = ccmSaveLights;
    in.resultMatrices = record.matrices;
    in.wbVectors = record.wbGains;
    in.saturation = record.saturation;
    in.xmlChoose = xmlChoose;
    in.calibChoose = calibChoose;
    CalibMerge::CcmOutput &out = *merged;
    // mergeCcm decides everything. Each status but Ok logs its reason, and some also open a
    // dialog. All of them return false, so nothing is written.
    out = CalibMerge::mergeCcm(in);
    DialogProvider *dialogs = DialogProvider::instance();
    switch (out.status) {
    case Status::Ok:
        break;
    case Status::NothingSelected:
        showDebugInfo(QStringLiteral("->INFO(CCM): No result selected."));
        return false;
    case Status::TooManyLights:
        showDebugInfo(QStringLiteral("->ERROR(CCM): The Save would write %1 lights (%2): the light list holds at most %3.")
                          .arg(out.about.size())
                          .arg(out.about.join(QStringLiteral(", ")))
                          .arg(CalibMerge::kMaxLights));
        dialogs->critical(this, QLatin1String(kBoxTitle),
                          QStringLiteral("The current number of light sources exceeds the maximum number of light sources(7)!"));
        return false;
    case Status::TooManyNames:
        showDebugInfo(QStringLiteral("->ERROR(CCM): The light %1 would use more than the %2 matrices a light's "
                                     "matrixUsed holds.")
                          .arg(out.detail)
                          .arg(CalibMerge::kMaxNamesPerLight));
        dialogs->critical(this, QLatin1String(kBoxTitle), QStringLiteral("The matrixUsed number out of the range."));
        return false;
    case Status::NameTooLong:
        showDebugInfo(QStringLiteral("->ERROR(CCM): The matrix name %1 of the light %2 is longer than the %3 characters "
                                     "a matrix name holds.")
                          .arg(out.tooLong, out.about.value(0))
                          .arg(CcmLimits::kNameSize - 1));
        dialogs->critical(this, QLatin1String(kBoxTitle), QStringLiteral("The name %1 is too long.").arg(out.detail));
        return false;
    case Status::LightsShareField: {
        QStringList untold;
        // out.untold holds indexes into the stored matrices read at open. Their names here come
        // from the record's fixed-size name field.
        for (int k : qAsConst(out.untold))
            untold.append(fieldText(ccmIqMatrices.at(k).name));
        showDebugInfo(QStringLiteral("->ERROR(CCM): The lights %1 agree in their first %2 characters, all that a "
                                     "matrix's illumination holds: the IQ file cannot tell their matrices apart. %3")
                          .arg(listText(out.about))
                          .arg(CcmLimits::kIlluminationSize - 1)
                          .arg(wayPastSharing(untold, QStringLiteral("matrices"), QStringLiteral("matrix"))));
        return false;
    }
    case Status::NamesShareField:
        showDebugInfo(QStringLiteral("->ERROR(CCM): The matrices %1 agree in their first %2 characters, all that a "
                                     "matrix's name holds: the IQ file cannot tell them apart. Untick all but one of "
                                     "them.")
                          .arg(listText(out.about))
                          .arg(CcmLimits::kNameSize - 1));
        return false;
    // ReferenceTooLong and TableNameNotHeld are LSC statuses. They are handled only so the switch
    // covers the whole enum.
    case Status::ReferenceTooLong: // (the LSC merge's)
        return false;
    case Status::MissingLight:
        showDebugInfo(QStringLiteral("->ERROR(CCM): The calibration result has no matrix of %1.").arg(out.detail));
        return false;
    case Status::NameNotLatin1:
        showDebugInfo(QStringLiteral("->ERROR(CCM): The light name %1 has characters the IQ file cannot hold "
                                     "(Latin-1 only).")
                          .arg(out.detail));
        return false;
    case Status::StoredNameNotHeld:
        noteStoredLightsNotHeld("CCM", out.about, CcmLimits::kLightNameSize - 1, "matrices");
        return false;
    case Status::MatrixNameNotHeld:
        showDebugInfo(namesNotHeldLine("CCM", out.about, CcmLimits::kNameSize - 1, "matrix", "matrices",
                                       "a matrix's name"));
        return false;
    case Status::TableNameNotHeld: // (the LSC merge's)
        return false;
    }
    return true;
}

// ---- lens shading --------------------------------------------------------------------

bool CalibrationToolZV62x::lscTableResolutions(QStringList *resolutions, QStringList *illuminations)
{
    // Index i of both outputs matches table entry i. One entry missing its resolution,
    // illumination or vignetting fails the whole read after logging, and the outputs may then be
    // partly filled.
    resolutions->clear();
    if (illuminations)
        illuminations->clear();
    const int n = entryCount(*mModel, kLscTables);
    for (int i = 0; i < n; ++i) {
        QString resolution, light;
        float vignetting = 0.0f;
        if (!mModel->ReadStringValueFromJsonIQ(entry(kLscTables, i, "/resolution"), resolution)
            || !mModel->ReadStringValueFromJsonIQ(entry(kLscTables, i, "/illumination"), light)
            || !mModel->ReadFloatValueFromJsonIQ(entry(kLscTables, i, "/vignetting"), vignetting)) {
            showDebugInfo(QStringLiteral("->ERROR(LSC): LSC table %1 of the IQ file is incomplete.").arg(i));
            return false;
        }
        resolutions->append(resolution);
        if (illuminations)
            illuminations->append(light);
    }
    return true;
}

void CalibrationToolZV62x::lsc_save_result_on_clicked()
{
    if (!needIq("->INFO(LSC): Please load IQ file at first."))
        return;
    // Only a run's record is saved: none while a run goes on, none once what it was
    // measured on changed.
    if (!lscRecord || mWorkers.isRunning(LscCalibWorker)) {
        showDebugInfo(QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!"));
        return;
    }
    // A shared reference keeps the record alive for this method even if lscRecord ends meanwhile.
    const std::shared_ptr<const LscRunRecord> record = lscRecord.shared();
    if (!stillMeasuredThrough(record->through, "LSC"))
        return;
    const int width = record->shading.width;
    const int height = record->shading.height;
    // The tables are only written under the current raw options. With 4000x3000 tables and
    // 1920x1080 options, the Save stops with a message.
    if (!lscTablesFitRawOptions(width, height))
        return;
    const QString resolution = QStringLiteral("%1x%2").arg(width).arg(height);
    QStringList resolutions;
    QStringList illuminations;
    if (!lscTableResolutions(&resolutions, &illuminations))
        return;
    QVector<LscTableRecord> tables;
    QStringList tableLights;
    QStringList tableNames;
    QStringList xmlNames;
    // Only entries of the record's resolution are offered and merged. Tables of other resolutions
    // are left out of the selection, and the slot reports them as removed by the Save.
    for (int i = 0; i < resolutions.size(); ++i) {
        if (resolutions.at(i) != resolution)
            continue;
        LscTableRecord r{};
        mModel->ReadLscTableFromJsonIQ(entry(kLscTables, i), &r);
        // Each stored table gets its grad tables recomputed for the record's width and height
        // before it joins the merge input.
        calcLscGradTables(&r, width, height);
        tables.append(r);
        // The record keeps 19 characters of the illumination: lights that agree in those
        // are told apart by the file's whole text.
        tableLights.append(illuminations.at(i));
        // And 24 of the name: a kept table is written under the name the file holds.
        QString name;
        if (!mModel->ReadStringValueFromJsonIQ(entry(kLscTables, i, "/name"), name))
            name = fieldText(r.name);
        tableNames.append(name);
        // The selection shows stored tables under CalibMerge::lscXmlName of the record and the
        // file's full illumination. The slot uses the same label for unticked tables.
        xmlNames.append(CalibMerge::lscXmlName(r, illuminations.at(i)));
    }
    lscXmlTables = tables;
    lscXmlTableLights = tableLights;
    lscXmlTableNames = tableNames;
    lscCalibLights = record->shading.tables.keys();
    // The fresh results are offered as light_vignetting, one for each light the record holds
    // tables for.
    openResultSelection(xmlNames, lscCalibLights, record->vignetting, &mLscSelectionGeneration,
                        &CalibrationToolZV62x::slotReceiveLscSelectedResult);
}

void CalibrationToolZV62x::slotReceiveLscSelectedResult(QVector<bool> vecXmlChoose, QVector<bool> vecCalibChoose)
{
    // Here the staleness check comes first, before the record checks. An empty selection therefore
    // returns silently even when the record has ended.
    if (!selectionStillApplies(mLscSelectionGeneration, vecXmlChoose, lscXmlTables.size(), vecCalibChoose,
                               lscCalibLights.size(), "LSC"))
        return;
    // The record may have ended, or the raw options changed, while the selection was open.
    if (!lscRecord) {
        showDebugInfo(QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!"));
        return;
    }
    if (!lscTablesFitRawOptions(lscRecord->shading.width, lscRecord->shading.height)
        || !stillMeasuredThrough(lscRecord->through, "LSC"))
        return;
    CalibMerge::LscOutput merged;
    if (!mergeLscSelectedResult(vecXmlChoose, vecCalibChoose, &merged))
        return;
    const int width = lscRecord->shading.width;
    const int height = lscRecord->shading.height;
    const BlackLevels through = lscRecord->through.blackLevels;
    // The tables of other resolutions go with this Save: named once it went through.
    QStringList others;
    // Every resolution in the file except this one, each once. If the file holds 1920x1080 twice
    // and 4000x3000, saving 4000x3000 leaves {"1920x1080"}.
    if (!lscTableResolutions(&others))
        return;
    others.removeAll(QStringLiteral("%1x%2").arg(width).arg(height));
    others.removeDuplicates();
    const QStringList lightsBefore = iqLightNames(kLscLights);
    QStringList unticked;
    for (int k = 0; k < lscXmlTables.size(); ++k)
        if (!vecXmlChoose.at(k))
            unticked.append(CalibMerge::lscXmlName(lscXmlTables.at(k), lscXmlTableLights.value(k)));
    // Tables, illuminants and then the resolution list are written in that order. A failure stops
    // the rest and makes the transaction report failure.
    const bool saved = saveIqTransaction("LSC", [this, &merged, width, height] {
        if (mModel->WriteLscTablesToJsonIQ(merged.tables) && mModel->WriteLscIlluminantsToJsonIQ(merged.lights)
            && mModel->WriteLscResolutionsToJsonIQ(kLscResolutions, width, height))
            return true;
        showDebugInfo(QStringLiteral("->ERROR(LSC): Failed to write the LSC parameter into the IQ file."));
        return false;
    });
    if (!saved)
        return;
    if (!others.isEmpty())
        showDebugInfo(QStringLiteral("->WARNING(LSC): The tables of other resolutions were removed: %1.")
                          .arg(others.join(QStringLiteral(", "))));
    noteRemovedBySave("LSC", lightsBefore, iqLightNames(kLscLights), unticked, "tables");
    // The IQ file's tables read before are not the document's any more: read again when needed.
    lscTables.clear();
    lscTablesWidth = 0;
    lscTablesHeight = 0;
    showDebugInfo(QStringLiteral("->INFO(LSC): Result saved successfully."));
    noteLevelsNotInFile(through, "LSC");
}

bool CalibrationToolZV62x::mergeLscSelectedResult(const QVector<bool> &xmlChoose, const QVector<bool> &calibChoose,
                                                  CalibMerge::LscOutput *merged)
{
    if (!lscRecord) {
        showDebugInfo(QStringLiteral("->INFO(LSC): Please calibrate the LSC parameter!"));
        return false;
    }
    const LscRunRecord &record = *lscRecord;
    // The LSC Save needs all three lists (tables, illuminants and resolutions), because it writes
    // all three.
    if (entryCount(*mModel, kLscTables) < 1 || entryCount(*mModel, kLscLights) < 1
        || entryCount(*mModel, kLscResolutions) < 1) {
        showDebugInfo(QStringLiteral("->ERROR(LSC): The IQ file has no LSC lists to write."));
        return false;
    }
    CalibMerge::LscInput in;
    in.xmlTables = lscXmlTables;
    in.xmlTableLights = lscXmlTableLights;
    in.xmlTableNames = lscXmlTableNames;
    const int stored = entryCount(*mModel, kLscLights);
    for (int i = 0; i < stored; ++i) {
        LscIlluminantRecord r{};
        mModel->ReadLscIlluminantFromJsonIQ(entry(kLscLights, i), &r);
        in.storedLights.append(r);
    }
    in.storedLightNames = storedLightNames(kLscLights);
    // The run's values under the run's names.
    in.calibLights = lscCalibLights;
    in.tables = record.shading.tables;
    in.wbGains = record.wbGains;
    in.vignetting = record.vignetting;
    in.width = record.shading.width;
    in.height = record.shading.height;
    // The record's sector sizes are copied whole, 16 in each direction, into the merge input.
    std::copy(record.shading.sectX, record.shading.sectX + 16, in.sectX);
    std::copy(record.shading.sectY, record.shading.sectY + 16, in.sectY);
    in.xmlChoose = xmlChoose;
    in.calibChoose = calibChoose;
    CalibMerge::LscOutput &out = *merged;
    // Each status but Ok logs its reason and returns false, and some also open a dialog.
    // NamesShareField and MatrixNameNotHeld are CCM statuses and are returned without a message.
    out = CalibMerge::mergeLsc(in);
    DialogProvider *dialogs = DialogProvider::instance();
    switch (out.status) {
    case Status::Ok:
        break;
    case Status::NothingSelected:
        showDebugInfo(QStringLiteral("->INFO(LSC): No result selected."));
        return false;
    case Status::TooManyLights:
        showDebugInfo(QStringLiteral("->ERROR(LSC): The Save would write %1 lights (%2): the light list holds at most %3.")
                          .arg(out.about.size())
                          .arg(out.about.join(QStringLiteral(", ")))
                          .arg(CalibMerge::kMaxLights));
        dialogs->critical(this, QLatin1String(kBoxTitle),
                          QStringLiteral("The current number of light sources exceeds the maximum number of light sources(7)!"));
        return false;
    case Status::TooManyNames:
        showDebugInfo(QStringLiteral("->ERROR(LSC): The light %1 would use more than the %2 tables a light's tableUsed "
                                     "holds.")
                          .arg(out.detail)
                          .arg(CalibMerge::kMaxNamesPerLight));
        dialogs->critical(this, QLatin1String(kBoxTitle), QStringLiteral("The tableUsed number out of the range."));
        return false;
    case Status::LightsShareField: {
        QStringList untold;
        // out.untold indexes the stored tables read at open. Each is named as in the selection, by
        // lscXmlName and the file's illumination.
        for (int k : qAsConst(out.untold))
            untold.append(CalibMerge::lscXmlName(lscXmlTables.at(k), lscXmlTableLights.value(k)));
        showDebugInfo(QStringLiteral("->ERROR(LSC): The lights %1 agree in their first %2 characters, all that a "
                                     "table's illumination holds: the IQ file cannot tell their tables apart. %3")
                          .arg(listText(out.about))
                          .arg(LscLimits::kIlluminationSize - 1)
                          .arg(wayPastSharing(untold, QStringLiteral("tables"), QStringLiteral("table"))));
        return false;
    }
    case Status::NamesShareField: // (the CCM merge's)
    case Status::MatrixNameNotHeld:
        return false;
    case Status::ReferenceTooLong:
        showDebugInfo(QStringLiteral("->ERROR(LSC): The light %1 would name its table %2, longer than the %3 characters "
                                     "a tableUsed name holds.")
                          .arg(out.detail, out.tooLong)
                          .arg(LscLimits::kNameSize - 1));
        return false;
    case Status::NameTooLong:
        showDebugInfo(QStringLiteral("->ERROR(LSC): The light name %1 is too long: the tables of %2x%3 at light fall off "
                                     "%4 take light names of at most %5 characters.")
                          .arg(out.detail)
                          .arg(in.width)
                          .arg(in.height)
                          .arg(in.vignetting)
                          .arg(out.nameLimit));
        return false;
    case Status::MissingLight:
        showDebugInfo(QStringLiteral("->ERROR(LSC): The calibration result has no tables of the light %1.").arg(out.detail));
        return false;
    case Status::NameNotLatin1:
        showDebugInfo(QStringLiteral("->ERROR(LSC): The light name %1 has characters the IQ file cannot hold "
                                     "(Latin-1 only).")
                          .arg(out.detail));
        return false;
    case Status::StoredNameNotHeld:
        noteStoredLightsNotHeld("LSC", out.about, LscLimits::kLightNameSize - 1, "tables");
        return false;
    case Status::TableNameNotHeld:
        showDebugInfo(namesNotHeldLine("LSC", out.about, LscLimits::kNameSize - 1, "table", "tables",
                                       "a table's name"));
        return false;
    }
    return true;
}
