// The lens-shading lists "/lsc_v2/..." of the scene and their records.
#include "CalibMapping.h"
#include "CalibRecords.h"
#include "IQModel.h"
#include "LscGrid.h"

#include <algorithm>

using namespace CalibMapping;

namespace {

// Moves lens-shading tables, illuminants and sector sizes between the scene's "/lsc_v2" lists and
// fixed-size records. Each reader fills one record from one list entry and adds notes when a name
// or count is cut. The writers rewrite a whole list from the records' names, then write each
// entry, AND-ing the results so that one failure does not stop later writes. The resolution
// methods handle 8 sector sizes per axis. Each method holds the pathMap lock while it works on the
// scene.
const QString kTables = QStringLiteral("/lsc_v2/tbl/tableAll");
const QString kIlluminants = QStringLiteral("/lsc_v2/alscCoef/illAll");
// The index is the channel: samples[0] is red, [1] greenR, [2] greenB and [3] blue, in both the
// reader and the writer.
const char *const kSampleMembers[4] = {"/lsc_samples_red/uCoeff", "/lsc_samples_greenR/uCoeff",
                                       "/lsc_samples_greenB/uCoeff", "/lsc_samples_blue/uCoeff"};

} // namespace

void IQModel::ReadLscTableFromJsonIQ(const QString &entryPath, LscTableRecord *out, QStringList *notes)
{
    if (!out)
        return;
    IQLocker lock(&pathMap);
    readName(*this, entryPath + QLatin1String("/name"), out->name, notes);
    readName(*this, entryPath + QLatin1String("/resolution"), out->resolution, notes);
    readName(*this, entryPath + QLatin1String("/illumination"), out->illumination, notes);
    ReadFloatValueFromJsonIQ(entryPath + QLatin1String("/vignetting"), out->vignetting);
    for (int c = 0; c < 4; ++c)
        ReadUIntArrayFromJsonIQ(entryPath + QLatin1String(kSampleMembers[c]), out->samples[c], LscLimits::kSamples);
}

void IQModel::ReadLscResolutionFromJsonIQ(const QString &entryPath, LscTableRecord *out)
{
    if (!out)
        return;
    IQLocker lock(&pathMap);
    // Only 8 sector sizes per axis are read.
    ReadUIntArrayFromJsonIQ(entryPath + QLatin1String("/lsc_sect_size_x"), out->LscXSizeTbl, 8);
    ReadUIntArrayFromJsonIQ(entryPath + QLatin1String("/lsc_sect_size_y"), out->LscYSizeTbl, 8);
    // Runs after both size tables are filled, so it works from the sizes just read.
    lscFillGradients(out);
}

void IQModel::ReadLscIlluminantFromJsonIQ(const QString &entryPath, LscIlluminantRecord *out, QStringList *notes)
{
    if (!out)
        return;
    IQLocker lock(&pathMap);
    readName(*this, entryPath + QLatin1String("/name"), out->name, notes);
    ReadFloatArrayFromJsonIQ(entryPath + QLatin1String("/wbGain"), out->wbGain, 2);
    ReadFloatArrayFromJsonIQ(entryPath + QLatin1String("/gains"), out->gains, 4);
    ReadFloatArrayFromJsonIQ(entryPath + QLatin1String("/vig"), out->vig, 4);
    const QString used = entryPath + QLatin1String("/tableUsed");
    // Unlike the CCM matrixUsed string list, tableUsed is a list of entries; its entry count is
    // cut to kTableNames, and each name comes from that entry's "/name" member.
    out->tableUsedCount = cutCount(used, entryCount(*this, used), LscLimits::kTableNames, notes);
    for (int j = 0; j < out->tableUsedCount; ++j)
        readName(*this, entry(used, j, "/name"), out->tableUsed[j], notes);
}

bool IQModel::WriteLscTablesToJsonIQ(const QVector<LscTableRecord> &records)
{
    IQLocker lock(&pathMap);
    if (records.isEmpty() || !rewriteList(*this, kTables, namesOf(records.constData(), records.size())))
        return false;
    bool ok = true;
    for (int i = 0; i < records.size(); ++i) {
        const LscTableRecord &r = records.at(i);
        ok &= WriteStringValueToJsonIQ(entry(kTables, i, "/name"), fieldText(r.name));
        ok &= WriteStringValueToJsonIQ(entry(kTables, i, "/resolution"), fieldText(r.resolution));
        ok &= WriteStringValueToJsonIQ(entry(kTables, i, "/illumination"), fieldText(r.illumination));
        ok &= WriteFloatValueToJsonIQ(entry(kTables, i, "/vignetting"), r.vignetting);
        for (int c = 0; c < 4; ++c)
            ok &= WriteUIntArrayToJsonIQ(entry(kTables, i, kSampleMembers[c]), r.samples[c], LscLimits::kSamples);
    }
    return ok;
}

bool IQModel::WriteLscIlluminantsToJsonIQ(const QVector<LscIlluminantRecord> &records)
{
    IQLocker lock(&pathMap);
    if (records.isEmpty() || !rewriteList(*this, kIlluminants, namesOf(records.constData(), records.size())))
        return false;
    bool ok = true;
    for (int i = 0; i < records.size(); ++i) {
        const LscIlluminantRecord &r = records.at(i);
        const QString name = fieldText(r.name);
        ok &= WriteStringValueToJsonIQ(entry(kIlluminants, i, "/name"), name);
        // usedForCase is not stored in the record: it is 2 for an illuminant named exactly "GRAY"
        // and 0 for any other name.
        ok &= WriteUIntValueToJsonIQ(entry(kIlluminants, i, "/usedForCase"), name == QLatin1String("GRAY") ? 2u : 0u);
        ok &= WriteFloatArrayToJsonIQ(entry(kIlluminants, i, "/wbGain"), r.wbGain, 2);
        ok &= WriteFloatArrayToJsonIQ(entry(kIlluminants, i, "/gains"), r.gains, 4);
        ok &= WriteFloatArrayToJsonIQ(entry(kIlluminants, i, "/vig"), r.vig, 4);
        // Clamped to 0..kTableNames, as in the CCM illuminant writer.
        const int used = std::min(std::max(r.tableUsedCount, 0), LscLimits::kTableNames);
        const QString usedList = entry(kIlluminants, i, "/tableUsed");
        // The tableUsed list is resized to used entries first; a failed resize is recorded, but
        // the name writes still run.
        ok &= rewriteList(*this, usedList, used);
        for (int j = 0; j < used; ++j) {
            // Each name is set directly on its element, and a missing element counts as a failed
            // write.
            IQElement *element = getElement(entry(usedList, j, "/name"));
            if (element)
                element->setStringValue(fieldText(r.tableUsed[j]));
            ok &= element != nullptr;
        }
    }
    return ok;
}

bool IQModel::WriteLscResolutionsToJsonIQ(const QString &resolutionPath, int width, int height)
{
    IQLocker lock(&pathMap);
    // Both sides must be in 1..65535, so the uint16_t casts below lose nothing; the list is then
    // cut to a single entry.
    if (width < 1 || width > 65535 || height < 1 || height > 65535 || !rewriteList(*this, resolutionPath, 1))
        return false;
    uint16_t x[16];
    uint16_t y[16];
    // x and y hold 16 values each, but only the first 8 per axis are written, matching the 8 that
    // ReadLscResolutionFromJsonIQ reads.
    lscSectorSizesU16(uint16_t(width), uint16_t(height), x, y);
    // The entry is named width x height; e.g. 1920 and 1080 give "1920x1080".
    bool ok = WriteStringValueToJsonIQ(resolutionPath + QLatin1String("/0/name"),
                                       QStringLiteral("%1x%2").arg(width).arg(height));
    ok &= WriteUIntArrayToJsonIQ(resolutionPath + QLatin1String("/0/lsc_sect_size_x"), x, 8);
    ok &= WriteUIntArrayToJsonIQ(resolutionPath + QLatin1String("/0/lsc_sect_size_y"), y, 8);
    return ok;
}
