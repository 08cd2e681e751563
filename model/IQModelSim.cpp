// Readers of the blocks the simulator configuration takes from the scene.
#include "CalibMapping.h"
#include "CalibRecords.h"
#include "IQModel.h"

#include <QMap>
#include <QVector>

#include <algorithm>

using namespace CalibMapping;

namespace {

// Lists read entry by entry through entry(); tables find their resolution by the "resolution"
// text, not by place.
const QString kResolutions = QStringLiteral("/lsc_v2/common/resolutionAll");
const QString kIlluminants = QStringLiteral("/lsc_v2/alscCoef/illAll");
const QString kTables = QStringLiteral("/lsc_v2/tbl/tableAll");
const QString kCcmLights = QStringLiteral("/ccm_calib/TuningPara/aCcmCof");
const QString kCcmMatrices = QStringLiteral("/ccm_calib/TuningPara/matrixAll");
constexpr int kSectorSizes = 8; // sector sizes a table record holds per axis

// The x and y sector sizes of one resolution, kept by resolution name so each table can take the
// sizes of the resolution it names.
struct SectorSizes
{
    QVector<uint32_t> x;
    QVector<uint32_t> y;
};

// The values of an unsigned array, at most kSectorSizes of them (a note for more).
QVector<uint32_t> sizeArray(IQModel &model, const QString &path, QStringList *notes)
{
    IQElement *element = model.getElement(path);
    if (!element)
        return {};
    // The described size rows × cols, limited by cutCount against kSectorSizes, so the buffer and
    // the read use one length.
    const int length = cutCount(path, element->attr.rows * element->attr.cols, kSectorSizes, notes);
    QVector<uint32_t> values(length);
    const int n = model.ReadUIntArrayFromJsonIQ(path, values.data(), length);
    // Dropping the slots past what the reader returned leaves only read values, so a table copies
    // no zero padding; a negative return gives an empty array.
    values.resize(std::max(n, 0));
    return values;
}

} // namespace

// The four channels take 13 values each; the notes argument is not used.
void IQModel::ReadBlcFromJsonIQ(SimBlcRecord *out, QStringList *)
{
    if (!out)
        return;
    // One lock over all four reads keeps an edit on another thread from landing between them.
    IQLocker lock(&pathMap);
    const QString data = QStringLiteral("/ablc_calib/BlcTuningPara/BLC_Data/");
    ReadFloatArrayFromJsonIQ(data + QLatin1String("R_Channel"), out->R_Channel, 13);
    ReadFloatArrayFromJsonIQ(data + QLatin1String("Gr_Channel"), out->Gr_Channel, 13);
    ReadFloatArrayFromJsonIQ(data + QLatin1String("Gb_Channel"), out->Gb_Channel, 13);
    ReadFloatArrayFromJsonIQ(data + QLatin1String("B_Channel"), out->B_Channel, 13);
}

void IQModel::ReadDpccFromJsonIQ(SimDpccRecord *out, QStringList *)
{
    if (!out)
        return;
    // Read as unsigned integers into a zeroed buffer, then converted to float; only the first n
    // values are copied, so later ISO slots keep what out held.
    uint32_t iso[13] = {};
    const int n = ReadUIntArrayFromJsonIQ(QStringLiteral("/adpcc_calib/DpccTuningPara/Expert_Mode/SetEnable/ISO"), iso, 13);
    for (int i = 0; i < n; ++i)
        out->ISO[i] = float(iso[i]);
}

void IQModel::ReadLscFromJsonIQ(SimLscRecord *out, QStringList *notes)
{
    if (!out)
        return;
    IQLocker lock(&pathMap);
    // 1. Flags.
    out->enable = 1;
    out->damp_enable = 1;

    // 2. Resolutions: names of the first four, sector sizes of all of them by name.
    const int resolutions = entryCount(*this, kResolutions);
    out->resolutionCount = cutCount(kResolutions, resolutions, SimLimits::kResolutions, notes);
    QMap<QString, SectorSizes> sizes;
    // Every resolution is scanned, not only the first resolutionCount, so a table can still take
    // the sizes of a resolution whose name was cut from resolutionName.
    for (int i = 0; i < resolutions; ++i) {
        QString name;
        ReadStringValueFromJsonIQ(entry(kResolutions, i, "/name"), name);
        if (i < out->resolutionCount)
            readName(*this, entry(kResolutions, i, "/name"), out->resolutionName[i], notes);
        // When a name occurs twice, its first entry's sizes are kept.
        if (!sizes.contains(name))
            sizes.insert(name, {sizeArray(*this, entry(kResolutions, i, "/lsc_sect_size_x"), notes),
                                sizeArray(*this, entry(kResolutions, i, "/lsc_sect_size_y"), notes)});
    }

    // 3. Light sources, grouped by "usedForCase".
    const int lights = entryCount(*this, kIlluminants);
    // Each light goes to lights[usedForCase][slot], slot being that case's count in lightCount;
    // with counts at 0, cases 0, 1, 0 fill lights[0][0], lights[1][0], lights[0][1] and leave
    // lightCount[0] at 2.
    for (int i = 0; i < lights; ++i) {
        uint32_t useCase = 0;
        ReadUIntValueFromJsonIQ(entry(kIlluminants, i, "/usedForCase"), useCase);
        // A case past the last one is skipped with a note rather than written outside the case
        // arrays.
        if (useCase >= uint32_t(SimLimits::kCases)) {
            if (notes)
                notes->append(QStringLiteral("%1: usedForCase %2 is outside 0..%3, the light is skipped")
                                  .arg(entry(kIlluminants, i)).arg(useCase).arg(SimLimits::kCases - 1));
            continue;
        }
        int &slot = out->lightCount[useCase];
        // A case already holding kLightsPerCase lights takes no more; the extra light is reported
        // and dropped.
        if (slot >= SimLimits::kLightsPerCase) {
            if (notes)
                notes->append(QStringLiteral("%1: case %2 holds %3 lights already, the light is skipped")
                                  .arg(entry(kIlluminants, i)).arg(useCase).arg(SimLimits::kLightsPerCase));
            continue;
        }
        ReadLscIlluminantFromJsonIQ(entry(kIlluminants, i), &out->lights[useCase][slot], notes);
        // Counted only after the light is read, so skipped lights leave no gap.
        ++slot;
    }

    // 4. Tables, with the sector sizes of their resolution.
    out->tableCount = cutCount(kTables, entryCount(*this, kTables), SimLimits::kTables, notes);
    for (int k = 0; k < out->tableCount; ++k) {
        LscTableRecord &t = out->tables[k];
        QString resolution;
        ReadStringValueFromJsonIQ(entry(kTables, k, "/resolution"), resolution);
        // A resolution name absent from the map yields an empty SectorSizes, and the size tables
        // of that record are left as they were.
        const SectorSizes s = sizes.value(resolution);
        for (int i = 0; i < s.x.size(); ++i)
            t.LscXSizeTbl[i] = uint16_t(s.x.at(i));
        for (int i = 0; i < s.y.size(); ++i)
            t.LscYSizeTbl[i] = uint16_t(s.y.at(i));
        // Fixed values written into every table before the table reader runs, whatever the file
        // holds.
        t.headerValue1 = 16;
        t.headerValue2 = 10;
        t.xGradShift = 15;
        t.yGradShift = 15;
        ReadLscTableFromJsonIQ(entry(kTables, k), &t, notes);
    }
}

void IQModel::ReadDebayerFromJsonIQ(SimDebayerRecord *out, QStringList *)
{
    if (!out)
        return;
    IQLocker lock(&pathMap);
    // Builds each member's path under /debayer/param/; the three per-ISO arrays take 9 values.
    const auto p = [](const char *member) { return QStringLiteral("/debayer/param/") + QLatin1String(member); };
    ReadBoolValueFromJsonIQ(p("debayer_en"), out->debayer_en);
    ReadUIntValueFromJsonIQ(p("debayer_clip_en"), out->debayer_clip_en);
    ReadUIntValueFromJsonIQ(p("debayer_filter_g_en"), out->debayer_filter_g_en);
    ReadUIntValueFromJsonIQ(p("debayer_filter_c_en"), out->debayer_filter_c_en);
    ReadIntArrayFromJsonIQ(p("debayer_filter1"), out->debayer_filter1, 5);
    ReadIntArrayFromJsonIQ(p("debayer_filter2"), out->debayer_filter2, 5);
    ReadUIntValueFromJsonIQ(p("debayer_gain_offset"), out->debayer_gain_offset);
    ReadUIntValueFromJsonIQ(p("debayer_offset"), out->debayer_offset);
    ReadUIntValueFromJsonIQ(p("debayer_thed0"), out->debayer_thed0);
    ReadUIntValueFromJsonIQ(p("debayer_thed1"), out->debayer_thed1);
    ReadUIntValueFromJsonIQ(p("debayer_dist_scale"), out->debayer_dist_scale);
    ReadUIntValueFromJsonIQ(p("debayer_cnr_strength"), out->debayer_cnr_strength);
    ReadUIntValueFromJsonIQ(p("debayer_shift_num"), out->debayer_shift_num);
    ReadUIntArrayFromJsonIQ(p("array/ISO"), out->ISO, 9);
    ReadUIntArrayFromJsonIQ(p("array/sharp_strength"), out->sharp_strength, 9);
    ReadUIntArrayFromJsonIQ(p("array/debayer_hf_offset"), out->debayer_hf_offset, 9);
}

// Returns -1 when out is null, else the number of scale values read; valid is always set to 1.
int IQModel::ReadCcmFromJsonIQ(SimCcmRecord *out, QStringList *notes)
{
    if (!out)
        return -1;
    IQLocker lock(&pathMap);
    out->valid = 1;
    ReadBoolValueFromJsonIQ(QStringLiteral("/ccm_calib/control/enable"), out->enable);
    ReadBoolValueFromJsonIQ(QStringLiteral("/ccm_calib/TuningPara/damp_enable"), out->damp_enable);
    // Light and matrix counts are limited to what the record holds, and only that many entries are
    // read.
    out->lightCount = cutCount(kCcmLights, entryCount(*this, kCcmLights), SimLimits::kCcmLights, notes);
    for (int i = 0; i < out->lightCount; ++i)
        ReadCcmIlluminantFromJsonIQ(entry(kCcmLights, i), &out->lights[i], notes);
    out->matrixCount = cutCount(kCcmMatrices, entryCount(*this, kCcmMatrices), SimLimits::kCcmMatrices, notes);
    for (int i = 0; i < out->matrixCount; ++i)
        ReadCcmMatrixFromJsonIQ(entry(kCcmMatrices, i), &out->matrices[i], notes);
    const QString luma = QStringLiteral("/ccm_calib/lumaCCM/");
    ReadFloatArrayFromJsonIQ(luma + QLatin1String("rgb2y_para"), out->rgb2y_para, 3);
    ReadFloatValueFromJsonIQ(luma + QLatin1String("low_bound_pos_bit"), out->low_bound_pos_bit);
    ReadFloatArrayFromJsonIQ(luma + QLatin1String("y_alpha_curve"), out->y_alpha_curve, 17);
    ReadFloatArrayFromJsonIQ(luma + QLatin1String("gain_alphaScale_curve/gain"), out->gain, 9);
    // Only the scale read's count is kept; the gain read's count is not checked against it.
    out->gainScaleCount = ReadFloatArrayFromJsonIQ(luma + QLatin1String("gain_alphaScale_curve/scale"), out->scale, 9);
    return out->gainScaleCount;
}

void IQModel::ReadGammaFromJsonIQ(SimGammaRecord *out, QStringList *)
{
    if (!out)
        return;
    // Read as 16-bit integers into a zeroed buffer of 45, then converted to float; slots past n
    // keep out's values.
    uint16_t curve[45] = {};
    const int n = ReadUIntArrayFromJsonIQ(QStringLiteral("/agamma_calib/GammaTuningPara/Gamma_curve"), curve, 45);
    for (int i = 0; i < n; ++i)
        out->Gamma_curve[i] = float(curve[i]);
}

void IQModel::ReadGicFromJsonIQ(SimGicRecord *out, QStringList *)
{
    if (!out)
        return;
    IQLocker lock(&pathMap);
    const QString base = QStringLiteral("/agic_calib_v21/GicTuningPara/");
    ReadBoolValueFromJsonIQ(base + QLatin1String("enable"), out->enable);
    ReadUIntValueFromJsonIQ(base + QLatin1String("gr_ration"), out->gr_ration);
    // Pairs each member name under GicData/ with the float buffer of out that receives it.
    struct Array
    {
        const char *name;
        float *values;
    };
    const Array arrays[] = {
        {"ISO", out->ISO}, {"min_busy_thre", out->min_busy_thre}, {"min_grad_thr1", out->min_grad_thr1},
        {"min_grad_thr2", out->min_grad_thr2}, {"k_grad1", out->k_grad1}, {"k_grad2", out->k_grad2},
        {"gb_thre", out->gb_thre}, {"maxCorV", out->maxCorV}, {"maxCorVboth", out->maxCorVboth},
        {"dark_thre", out->dark_thre}, {"dark_threHi", out->dark_threHi}, {"k_grad1_dark", out->k_grad1_dark},
        {"k_grad2_dark", out->k_grad2_dark}, {"min_grad_thr_dark1", out->min_grad_thr_dark1},
        {"min_grad_thr_dark2", out->min_grad_thr_dark2}, {"NoiseScale", out->NoiseScale},
        {"NoiseBase", out->NoiseBase}, {"globalStrength", out->globalStrength}, {"diff_clip", out->diff_clip}};
    // Every listed array is read as 9 floats.
    for (const Array &a : arrays)
        ReadFloatArrayFromJsonIQ(base + QLatin1String("GicData/") + QLatin1String(a.name), a.values, 9);
}
