// Colour correction, Bayer and luma noise and LDCH members of the scene.
#include "CalibMapping.h"
#include "CalibRecords.h"
#include "IQModel.h"

#include <algorithm>

using namespace CalibMapping;

namespace {

// Moves colour correction, Bayer noise, luma noise and LDCH settings between the scene's JSON
// paths and fixed-size records. Each reader fills one record from one list entry and adds text to
// the optional notes when a name or list is cut. The list writers first rewrite the whole list
// from the records' names, then write each record's members by index. The two noise writers find
// their ISO rows through isoListOf, which also resizes that list in the scene. Each public method
// holds the pathMap lock while it works on the scene.
const QString kCcmLights = QStringLiteral("/ccm_calib/TuningPara/aCcmCof");
const QString kCcmMatrices = QStringLiteral("/ccm_calib/TuningPara/matrixAll");
const QString kBayerNrSettings = QStringLiteral("/bayernr_v2/CalibPara/Setting");
const QString kYnrSettings = QStringLiteral("/ynr_v2/CalibPara/Setting");
constexpr int kMatrixUsedRead = 8; // strings taken from "matrixUsed" before the cut
constexpr float kMinDist = 0.05f;

// The "Calib_ISO" list of the first setting whose "Sensor_Mode" is sensorMode, brought to
// 13 entries; empty when no setting carries the mode.
QString isoListOf(IQModel &model, const QString &settings, const QString &sensorMode)
{
    const int n = entryCount(model, settings);
    for (int i = 0; i < n; ++i) {
        QString mode;
        // A setting whose mode cannot be read is skipped, the same as one whose mode does not
        // match.
        if (!model.ReadStringValueFromJsonIQ(entry(settings, i, "/Sensor_Mode"), mode) || mode != sensorMode)
            continue;
        const QString list = entry(settings, i, "/Calib_ISO");
        IQGroupArray *array = model.getGroupArray(list);
        // Only the first matching setting counts: if its ISO list is missing or empty, the search
        // ends with an empty result and later settings are not tried.
        if (!array || array->entityCount() < 1)
            return QString();
        // Extra rows are removed one at a time at index 1, so the first row is kept; e.g. 15 rows
        // with a target of 13 lose the original second and third rows. Short lists grow with
        // copies of row 0. The scene is reshaped here, before any value is written.
        while (array->entityCount() > kNoiseIsoCount)
            array->removeEntity(1);
        while (array->entityCount() < kNoiseIsoCount)
            array->appendEntityCopy(0);
        return list;
    }
    return QString();
}

} // namespace

void IQModel::ReadCcmIlluminantFromJsonIQ(const QString &entryPath, CcmIlluminantRecord *out, QStringList *notes)
{
    if (!out)
        return;
    IQLocker lock(&pathMap);
    readName(*this, entryPath + QLatin1String("/name"), out->name, notes);
    ReadFloatArrayFromJsonIQ(entryPath + QLatin1String("/gain_sat_curve/gains"), out->gains, 4);
    ReadFloatArrayFromJsonIQ(entryPath + QLatin1String("/gain_sat_curve/sat"), out->sat, 4);
    ReadFloatArrayFromJsonIQ(entryPath + QLatin1String("/awbGain"), out->awbGain, 2);
    QStringList names;
    const QString used = entryPath + QLatin1String("/matrixUsed");
    // At most kMatrixUsedRead strings are read, and cutCount then limits the count to the record's
    // kMatrixNames slots, passing notes along.
    ReadStringListFromJsonIQ(used, names, kMatrixUsedRead);
    out->matrixUsedCount = cutCount(used, names.size(), CcmLimits::kMatrixNames, notes);
    // When copyToField reports that a name did not fit, a note gives the path, the index, the full
    // name and the kNameSize - 1 character limit.
    for (int j = 0; j < out->matrixUsedCount; ++j)
        if (!copyToField(out->matrixUsed[j], names.at(j).toLatin1()) && notes)
            notes->append(QStringLiteral("%1/%2: \"%3\" is cut to %4 characters")
                              .arg(used).arg(j).arg(names.at(j)).arg(CcmLimits::kNameSize - 1));
}

void IQModel::ReadCcmMatrixFromJsonIQ(const QString &entryPath, CcmMatrixRecord *out, QStringList *notes)
{
    if (!out)
        return;
    IQLocker lock(&pathMap);
    readName(*this, entryPath + QLatin1String("/name"), out->name, notes);
    readName(*this, entryPath + QLatin1String("/illumination"), out->illumination, notes);
    ReadFloatValueFromJsonIQ(entryPath + QLatin1String("/saturation"), out->saturation);
    ReadFloatArrayFromJsonIQ(entryPath + QLatin1String("/ccMatrix"), out->ccMatrix, 9);
    ReadFloatArrayFromJsonIQ(entryPath + QLatin1String("/ccOffsets"), out->ccOffsets, 3);
}

bool IQModel::WriteCcmIlluminantsToJsonIQ(const QVector<CcmIlluminantRecord> &records)
{
    IQLocker lock(&pathMap);
    // An empty vector returns false and leaves the list alone; otherwise the list is rewritten
    // from the records' names before any member is written.
    if (records.isEmpty() || !rewriteList(*this, kCcmLights, namesOf(records.constData(), records.size())))
        return false;
    // Results are AND-ed, so a failed write does not stop the later ones and the return value is
    // true only if all of them succeeded.
    bool ok = true;
    for (int i = 0; i < records.size(); ++i) {
        const CcmIlluminantRecord &r = records.at(i);
        ok &= WriteStringValueToJsonIQ(entry(kCcmLights, i, "/name"), fieldText(r.name));
        ok &= WriteFloatArrayToJsonIQ(entry(kCcmLights, i, "/awbGain"), r.awbGain, 2);
        ok &= WriteFloatArrayToJsonIQ(entry(kCcmLights, i, "/gain_sat_curve/gains"), r.gains, 4);
        ok &= WriteFloatArrayToJsonIQ(entry(kCcmLights, i, "/gain_sat_curve/sat"), r.sat, 4);
        // minDist is not part of the record; every entry gets the fixed 0.05.
        ok &= WriteFloatValueToJsonIQ(entry(kCcmLights, i, "/minDist"), kMinDist);
        // The clamp keeps the count in 0..kMatrixNames, so a negative count writes an empty list
        // and an oversized count stops at kMatrixNames.
        const int count = std::min(std::max(r.matrixUsedCount, 0), CcmLimits::kMatrixNames);
        QStringList names;
        for (int j = 0; j < count; ++j)
            names.append(fieldText(r.matrixUsed[j]));
        ok &= WriteStringListToJsonIQ(entry(kCcmLights, i, "/matrixUsed"), names, count);
    }
    return ok;
}

bool IQModel::WriteCcmMatricesToJsonIQ(const QVector<CcmMatrixRecord> &records)
{
    IQLocker lock(&pathMap);
    // Same steps as the illuminant writer; each entry gets nine matrix values and three offsets,
    // the same counts that ReadCcmMatrixFromJsonIQ reads.
    if (records.isEmpty() || !rewriteList(*this, kCcmMatrices, namesOf(records.constData(), records.size())))
        return false;
    bool ok = true;
    for (int i = 0; i < records.size(); ++i) {
        const CcmMatrixRecord &r = records.at(i);
        ok &= WriteStringValueToJsonIQ(entry(kCcmMatrices, i, "/name"), fieldText(r.name));
        ok &= WriteStringValueToJsonIQ(entry(kCcmMatrices, i, "/illumination"), fieldText(r.illumination));
        ok &= WriteFloatValueToJsonIQ(entry(kCcmMatrices, i, "/saturation"), r.saturation);
        ok &= WriteFloatArrayToJsonIQ(entry(kCcmMatrices, i, "/ccMatrix"), r.ccMatrix, 9);
        ok &= WriteFloatArrayToJsonIQ(entry(kCcmMatrices, i, "/ccOffsets"), r.ccOffsets, 3);
    }
    return ok;
}

bool IQModel::WriteBayerNrToJsonIQ(const BayerNrIqRecord *record, const QString &sensorMode)
{
    IQLocker lock(&pathMap);
    // A null record skips the search, so the empty path returns false before the record is
    // dereferenced.
    const QString list = record ? isoListOf(*this, kBayerNrSettings, sensorMode) : QString();
    if (list.isEmpty())
        return false;
    bool ok = true;
    // All kNoiseIsoCount rows are written. Each row gets its own iso and 16 sigma values, while
    // the same 16 lumapoint values go into every row.
    for (int j = 0; j < kNoiseIsoCount; ++j) {
        ok &= WriteFloatValueToJsonIQ(entry(list, j, "/iso"), record->iso[j]);
        ok &= WriteIntArrayToJsonIQ(entry(list, j, "/sigma"), record->sigma[j], 16);
        ok &= WriteIntArrayToJsonIQ(entry(list, j, "/lumapoint"), record->lumapoint, 16);
    }
    return ok;
}

bool IQModel::WriteYnrToJsonIQ(const YnrIqRecord *record, const QString &sensorMode, quint32 rows)
{
    IQLocker lock(&pathMap);
    const QString list = record ? isoListOf(*this, kYnrSettings, sensorMode) : QString();
    if (list.isEmpty())
        return false;
    bool ok = true;
    for (int j = 0; j < kNoiseIsoCount; ++j) {
        // Bit j of rows selects row j; e.g. rows = 0x5 writes only rows 0 and 2. With rows = 0
        // nothing is written and true is returned, but isoListOf has already resized the list.
        if (!(rows & (1u << j)))
            continue;
        ok &= WriteFloatValueToJsonIQ(entry(list, j, "/iso"), record->iso[j]);
        ok &= WriteFloatArrayToJsonIQ(entry(list, j, "/sigma_curve"), record->sigmaCurve[j], 5);
        ok &= WriteFloatValueToJsonIQ(entry(list, j, "/ynr_ci_l"), record->ciLow[j]);
        ok &= WriteFloatValueToJsonIQ(entry(list, j, "/ynr_ci_h"), record->ciHigh[j]);
    }
    return ok;
}

bool IQModel::WriteLdchToJsonIQ(const LdchCalibRecord *record)
{
    // The null check comes before the lock, so a null record returns false without taking the
    // lock.
    if (!record)
        return false;
    IQLocker lock(&pathMap);
    bool ok = WriteStringValueToJsonIQ(QStringLiteral("/aldch/param/meshfile"), fieldText(record->meshfile));
    ok &= WriteUIntValueToJsonIQ(QStringLiteral("/aldch/param/correct_level"), uint32_t(record->correct_level));
    ok &= WriteUIntValueToJsonIQ(QStringLiteral("/aldch/param/correct_level_max"), uint32_t(record->correct_level_max));
    ok &= WriteDoubleArrayToJsonIQ(QStringLiteral("/aldch/param/light_center"), record->light_center, 2);
    ok &= WriteDoubleArrayToJsonIQ(QStringLiteral("/aldch/param/coefficient"), record->coefficient, 4);
    return ok;
}
