/*
 * Writes the IQ-derived sections of the simulator configuration text: the module pipeline, black
 * level, defect correction, lens-shading and 3A paths, demosaic, colour matrix, gamma and GIC.
 * Each block writer takes a TextSink and a record the readers filled, and emits a title followed
 * by table and register sections through the shared text helpers; the caller decides the order of
 * the blocks. The lens-shading gain file and its per-table BasicTune files go through
 * SimConfigTarget, which writes either into a folder on disk or into an in-memory map keyed by
 * relative path. writeLsc2GainFile makes the lsc2_param_table folder first, then writes one
 * BasicTune file for each table whose resolution matches, and commits the gain file last.
 */
#include "SimConfigBlocks.h"

#include "SimConfigText.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <string>

using namespace simconfig;

namespace {

// The lens-shading folder beside the configuration, and its longest path.
const char *const kLscFolder = "lsc2_param_table";
// Compared in makeFolder against the whole joined path, not only the folder name.
constexpr int kMaxLscFolderLength = 255;
// Each colour channel holds 17 by 17 samples, read as samples[c][row * 17 + col].
constexpr int kLscGrid = 17;

// A fixed-size text field as a string, never past its end.
template <std::size_t N> std::string field(const char (&text)[N])
{
    // strnlen stops at the first NUL or at N, so a field filled to its full size without a
    // terminator still gives at most N characters.
    return std::string(text, strnlen(text, N));
}

// The nine-cell ISO row: "ISO", then each value with the conversion, quoted, each
// followed by a space.
template <class T> void isoRow9Values(TextSink &out, const T *values, const char *conversion)
{
    // Reads exactly nine values, so the caller must supply at least nine. For example, values 50,
    // 100, … with "%.0f" give "ISO" "50" "100" … with a space after every cell, including the last
    // one.
    std::string text = quoted("ISO") + ' ';
    for (int i = 0; i < 9; ++i)
        text += '"' + cformat(conversion, values[i]) + "\" ";
    text += '\n';
    out.write(text);
}

// A label and nine values, each followed by a space.
void nineValues(TextSink &out, const char *label, const float *values, const char *conversion = "%.0f ")
{
    out.write(label);
    // The default conversion carries its own trailing space, so a value of 16 prints as "16 ".
    for (int i = 0; i < 9; ++i)
        out.print(conversion, values[i]);
    out.write("\n");
}

} // namespace

// The positions 0 to 8 come first. Then, for each step 2, 4, …, 512, four points are added, each
// step apart, so each group ends at 8 × step: 16, 32, …, 4096. That gives 9 + 36 = 45 positions,
// the 45 columns of the gamma table.
std::vector<int> simGammaPositions()
{
    std::vector<int> x;
    for (int v = 0; v <= 8; ++v)
        x.push_back(v);
    for (int step = 2; step <= 512; step *= 2)
        for (int i = 1; i <= 4; ++i)
            x.push_back(x.back() + step);
    return x;
}

void writeSimPipelineBlock(TextSink &out, const SimModuleEntry *modules, int count)
{
    title(out, "PipeLine");
    // The header always says 27 rows; it is not derived from count.
    tableHeader(out, "pipeline", "string", 27, 5, 0, 0);
    out.write("module pipeline_en version dbgpng dbgyuv \n");
    // One row per module, in list order: name, enable or disable, version, then open or close for
    // the PNG dump and for the YUV dump.
    for (int i = 0; i < count; ++i) {
        const SimModuleEntry &m = modules[i];
        out.print("%s %s %s %s %s\n", field(m.name), m.enable ? "enable" : "disable", field(m.version),
                  m.dbgpng ? "open" : "close", m.dbgyuv ? "open" : "close");
    }
    emptyLines(out, 3);
}

void writeSimBlcBlock(TextSink &out, const SimBlcRecord &blc)
{
    title(out, "BLC");
    tableHeader(out, "black_level", "int", 4, 2, 0, 1);
    // Only the first element of each channel array is written.
    out.print("R_BLACK_LEVEL %.0f\n", blc.R_Channel[0]);
    out.print("GR_BLACK_LEVEL %.0f\n", blc.Gr_Channel[0]);
    out.print("GB_BLACK_LEVEL %.0f\n", blc.Gb_Channel[0]);
    out.print("B_BLACK_LEVEL %.0f\n", blc.B_Channel[0]);
    emptyLines(out, 4);
}

void writeSimDpccBlock(TextSink &out, const SimDpccRecord &dpcc)
{
    title(out, "DPCC");
    tableHeader(out, "sw_dpcc_mode", "string", 2, 14, 1, 1);
    // The ISO row has one quoted cell per element of dpcc.ISO; "%0.f" means zero width and zero
    // precision, so it prints like "%.0f".
    out.write(quoted("ISO"));
    for (float iso : dpcc.ISO)
        out.print(" \"%0.f\"", iso);
    out.write("\n");
    // The mode row is constant, a label and thirteen 1s, whatever the record holds.
    out.write("mode_zv_0_img_1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
    emptyLines(out, 4);
}

// Fixed text: the record is not consulted. The LSC2 path names the gain file that
// writeLsc2GainFile puts into lsc2_param_table.
void writeSimLscBlock(TextSink &out)
{
    title(out, "LSC");
    tableHeader(out, "LSC_param_path", "string", 1, 2, 0, 0);
    out.write("LSC lsc_param_table\\ref_lsc_gain.dat\n");
    emptyLines(out, 1);
    tableHeader(out, "LSC2_param_path", "string", 1, 2, 0, 0);
    out.write("LSC2 lsc2_param_table\\ref_lsc2_gain.dat\n");
    emptyLines(out, 3);
}

void writeSim3aBlock(TextSink &out)
{
    title(out, "3A");
    tableHeader(out, "3a_param_path", "string", 1, 2, 0, 0);
    out.write("3A 3a_param_table/stat3a_awb_params.dat\n");
    emptyLines(out, 1);
}

void writeSimDemosaicBlock(TextSink &out, const SimDebayerRecord &d)
{
    title(out, "ZVDM");
    tableHeader(out, "sw_debayer_filter1", "char", 1, 5, 0, 0);
    // Each filter tap is printed as a signed decimal followed by a space.
    for (int8_t v : d.debayer_filter1)
        out.print("%d ", int(v));
    out.write("\n\n");
    tableHeader(out, "sw_debayer_filter2", "char", 1, 5, 0, 0);
    for (int8_t v : d.debayer_filter2)
        out.print("%d ", int(v));
    out.write("\n\n");
    registerValue(out, "sw_debayer_gain_offset", "int", cformat("%d", int(d.debayer_gain_offset)));
    // Both ISO tables repeat the same ISO row, taken from d.ISO. Their value rows put a space
    // before each value, so unlike the other rows they have no trailing space.
    const auto isoTable = [&](const char *name, const char *label, const auto &values) {
        tableHeader(out, name, "int", 2, 10, 1, 1);
        std::string iso = quoted("ISO") + ' ';
        for (uint32_t v : d.ISO)
            iso += '"' + cformat("%d", v) + "\" ";
        out.write(iso + '\n');
        out.write(label);
        for (auto v : values)
            out.print(" %d", int(v));
        out.write("\n\n");
    };
    isoTable("sw_debayer_sharp_strength", "sharp_strength", d.sharp_strength);
    registerValue(out, "sw_debayer_offset", "int", cformat("%d", int(d.debayer_offset)));
    isoTable("sw_debayer_hf_offset", "hf_offset", d.debayer_hf_offset);
    // The eight single registers are written in this order, each as a decimal int with one empty
    // line after it.
    const struct
    {
        const char *name;
        uint8_t value;
    } registers[] = {
        {"sw_debayer_clip_en", d.debayer_clip_en},         {"sw_debayer_filter_g_en", d.debayer_filter_g_en},
        {"sw_debayer_filter_c_en", d.debayer_filter_c_en}, {"sw_debayer_thed0", d.debayer_thed0},
        {"sw_debayer_thed1", d.debayer_thed1},             {"sw_debayer_dist_scale", d.debayer_dist_scale},
        {"sw_debayer_cnr_strength", d.debayer_cnr_strength}, {"sw_debayer_shift_num", d.debayer_shift_num},
    };
    for (const auto &r : registers)
        registerValue(out, r.name, "int", cformat("%d", int(r.value)));
    emptyLines(out, 2);
}

void writeSimCcmBlock(TextSink &out, const SimCcmRecord &ccm)
{
    // Counts beyond the record were cut by the reader; never trust them past it.
    const int n = std::max(0, std::min<int>(ccm.lightCount, SimLimits::kCcmLights));
    // The matrix count is clamped the same way: a negative count gives 0, and a count above the
    // limit gives the limit.
    const int m = std::max(0, std::min<int>(ccm.matrixCount, SimLimits::kCcmMatrices));
    title(out, "CCM");
    tableHeader(out, "LIGHT_NUM", "int", 1, 1, 0, 0);
    out.print("%d\n\n", n);
    // Writes n rows, one per light: its name, the R gain × 1024, two fixed 1024 values, then the B
    // gain × 1024. For example, gains 1.5 and 2.0 give "name 1536 1024 1024 2048".
    tableHeader(out, "awb_parameter", "int", n, 5, 0, 1);
    for (int i = 0; i < n; ++i) {
        const CcmIlluminantRecord &light = ccm.lights[i];
        out.print("%s %.0f 1024 1024 %.0f\n", field(light.name), 1024.0f * light.awbGain[0], 1024.0f * light.awbGain[1]);
    }
    // The m + 1 rows are the quoted header-cell row plus one row per matrix.
    tableHeader(out, "regCoeff", "int", m + 1, 13, 1, 1);
    headerCells(out, {"light_type", "regCoeff0", "regCoeff1", "regCoeff2", "regCoeff3", "regCoeff4", "regCoeff5",
                      "regCoeff6", "regCoeff7", "regCoeff8", "regOffsetR", "regOffsetG", "regOffsetB"},
                false);
    for (int i = 0; i < m; ++i) {
        const CcmMatrixRecord &matrix = ccm.matrices[i];
        std::string row = field(matrix.name);
        for (int k = 0; k < 9; ++k) {
            // k % 4 == 0 selects indices 0, 4 and 8, the diagonal of a row-major 3×3 matrix. A
            // diagonal value is written as (c − 1) × 128 and any other as c × 128. For example,
            // diagonal 1.25 gives 32, and off-diagonal −0.1 gives −12.8, printed as −13.
            const bool diagonal = k % 4 == 0;
            row += cformat(" %.0f", 128.0f * (diagonal ? matrix.ccMatrix[k] - 1.0f : matrix.ccMatrix[k]));
        }
        for (float offset : matrix.ccOffsets)
            row += cformat(" %.0f", offset);
        out.write(row + '\n');
    }
    emptyLines(out, 1);
    tableHeader(out, "CCM_RGB2YUV_param", "int", 2, 3, 1, 0);
    headerCells(out, {"coeff0_r2y", "coeff1_g2y", "coeff2_b2y"}, false);
    for (float v : ccm.rgb2y_para)
        out.print("%.0f ", v);
    out.write("\n");
    tableHeader(out, "ccm_bound_bit", "int", 2, 2, 1, 0);
    headerCells(out, {"ccm_low_bound_pos_bit", "ccm_hig_bound_pos_bit"}, false);
    // The low bound comes from the record; the high bound is always 0.
    out.print("%.0f 0\n", ccm.low_bound_pos_bit);
    tableHeader(out, "ccm_alpha_scale", "float", 2, 10, 1, 1);
    // The ISO cells are the gains scaled by 50; for example, gain 2 gives "100".
    float isoGains[9];
    for (int i = 0; i < 9; ++i)
        isoGains[i] = 50.0f * ccm.gain[i];
    isoRow9Values(out, isoGains, "%.0f");
    nineValues(out, "ccm_alpha_scale ", ccm.scale, "%.1f ");
    emptyLines(out, 1);
    // Each curve value goes on its own line, under the single quoted header cell.
    tableHeader(out, "ccm_curve_data", "int", 18, 1, 1, 0);
    headerCells(out, {"ccm_alpha_curve_data"}, false);
    for (float v : ccm.y_alpha_curve)
        out.print("%.0f\n", v);
    // Each of the n light rows holds that light's gains with two decimals, then its saturation
    // values as integers.
    tableHeader(out, "iso-sat", "int", n + 1, 8, 1, 0);
    headerCells(out, {"iso0", "iso1", "iso2", "is3", "sat0", "sat1", "sat2", "sat3"}, false);
    for (int i = 0; i < n; ++i) {
        for (float g : ccm.lights[i].gains)
            out.print("%.2f ", g);
        for (float s : ccm.lights[i].sat)
            out.print("%.0f ", s);
        out.write("\n");
    }
    emptyLines(out, 2);
    tableHeader(out, "ccm_damp_enable", "int", 1, 1, 0, 0);
    // The value line is followed by an empty line and then two more.
    out.print("%d\n\n", int(ccm.damp_enable));
    emptyLines(out, 2);
}

void writeSimGammaBlock(TextSink &out, const SimGammaRecord &gamma)
{
    title(out, "ZVGAMMA");
    tableHeader(out, "gamma_table", "int", 2, 45, 0, 0);
    // The first row holds the 45 input positions; the second holds the record's curve values.
    for (int x : simGammaPositions())
        out.print("%.0f ", double(x));
    out.write("\n");
    for (float y : gamma.Gamma_curve)
        out.print("%.0f ", y);
    out.write("\n");
    emptyLines(out, 2);
}

void writeSimGicBlock(TextSink &out, const SimGicRecord &g)
{
    // These fixed tables supply rows that are not taken from the record.
    static const float zeros[9] = {};
    static const float maxCut[9] = {80, 80, 80, 80, 160, 160, 240, 240, 240};
    static const float noise0[9] = {0.4712f, 0.6682f, 0.9707f, 1.4513f, 1.9543f, 2.3809f, 2.8672f, 3.3716f, 3.8742f};
    static const float noise1[9] = {1.2188f, 1.9900f, 3.1014f, 2.7964f, 6.0921f, 17.1859f, 38.1249f, 71.7295f, 121.3289f};
    struct Row
    {
        const char *label;
        const float *values;
        const char *conversion;
    };
    // Every GIC table has the ISO row from g.ISO plus the given rows, so its rows are the row
    // count + 1. Its ten columns are a label and nine values, which matches both isoRow9Values and
    // nineValues.
    const auto table = [&](const char *name, const char *type, std::initializer_list<Row> rows) {
        tableHeader(out, name, type, int(rows.size()) + 1, 10, 1, 1);
        isoRow9Values(out, g.ISO, "%.0f");
        for (const Row &row : rows)
            nineValues(out, row.label, row.values, row.conversion);
        emptyLines(out, 1);
    };
    // The shared integer conversion, with its trailing space.
    const char *i0 = "%.0f ";
    title(out, "GIC");
    table("sw_min_busy_thre", "int", {{"min_busy_thre ", g.min_busy_thre, i0}});
    table("sw_min_grad_thr", "int", {{"min_grad_thr1 ", g.min_grad_thr1, i0}, {"min_grad_thr2 ", g.min_grad_thr2, i0}});
    table("sw_k_grad", "int", {{"k_grad1 ", g.k_grad1, i0}, {"k_grad2 ", g.k_grad2, i0}});
    // The smoothness rows are constant: 16 for the normal row and 128 for the weak one.
    static const float sixteen[9] = {16, 16, 16, 16, 16, 16, 16, 16, 16};
    static const float weak[9] = {128, 128, 128, 128, 128, 128, 128, 128, 128};
    table("sw_smoothness_gb", "int", {{"smoothness_gb ", sixteen, i0}, {"smoothness_gb_weak ", weak, i0}});
    table("sw_gb_thre", "int", {{"gb_thre ", g.gb_thre, i0}});
    table("sw_maxCor", "int", {{"maxCorV ", g.maxCorV, i0}, {"maxCorVboth ", g.maxCorVboth, i0}});
    table("sw_maxCutV", "int", {{"maxCutV ", maxCut, i0}});
    table("sw_dark_thre", "int", {{"dark_thre ", g.dark_thre, i0}, {"dark_threHi ", g.dark_threHi, i0}});
    table("sw_k_grad_dark", "int", {{"k_grad1_dark ", g.k_grad1_dark, i0}, {"k_grad2_dark ", g.k_grad2_dark, i0}});
    table("sw_min_grad_thr_dark", "int",
          {{"min_grad_thr_dark1 ", g.min_grad_thr_dark1, i0}, {"min_grad_thr_dark2 ", g.min_grad_thr_dark2, i0}});
    table("sw_GValueLimit", "int", {{"GValueLimitLo ", zeros, i0}, {"GValueLimitHi ", zeros, i0}});
    table("sw_textureStrength", "float", {{"textureStrength ", zeros, "%.2f "}});
    table("sw_Scale", "float", {{"ScaleLo ", zeros, "%.1f "}, {"ScaleHi ", zeros, "%.1f "}});
    table("noiseCurve", "float", {{"noiseCurve_0 ", noise0, "%.4f "}, {"noiseCurve_1 ", noise1, "%.4f "}});
    table("sw_globalStrength", "float", {{"globalStrength ", g.globalStrength, "%.1f "}});
    table("noiseCut", "int", {{"sw_noise_coea ", zeros, i0}, {"sw_noise_coeb ", zeros, i0}, {"sw_diff_clip ", g.diff_clip, i0}});
    // sw_edge_en and sw_noise_cut_en are always written as 0; only gr_ration comes from the
    // record.
    tableHeader(out, "sw_edge_en", "int", 1, 1, 0, 0);
    out.write("0\n\n");
    tableHeader(out, "sw_gr_ration", "int", 1, 1, 0, 0);
    out.print("%d\n\n", int(g.gr_ration));
    tableHeader(out, "sw_noise_cut_en", "int", 1, 1, 0, 0);
    out.write("0\n\n");
}

// Accepts a name only when it is non-null and non-empty, contains no "..", no control character or
// DEL, and no '/', '\\' or ':'. For example, "A_1080" passes, while "a..b" and "c:x" fail. The
// name becomes part of "<name>_BasicTune.txt".
bool isSafeLscTableName(const char *name)
{
    if (!name || !*name)
        return false;
    const std::string text(name);
    if (text.find("..") != std::string::npos)
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}

QString SimConfigTarget::path(const QString &relative) const
{
    // With a memory map, the relative path is the key unchanged; otherwise it is joined to folder.
    return memory ? relative : QDir(folder).filePath(relative);
}

bool SimConfigTarget::makeFolder(const QString &relative, int maxPathLength, QStringList *notes) const
{
    // In memory there is nothing to create.
    if (memory)
        return true;
    const QString made = path(relative);
    // The joined path's length is checked before mkpath; either failure adds a note and returns
    // false.
    if (made.size() > maxPathLength || !QDir().mkpath(made)) {
        if (notes)
            *notes << QStringLiteral("cannot make the lens-shading folder %1").arg(made);
        return false;
    }
    return true;
}

std::unique_ptr<TextSink> SimConfigTarget::sink(const QString &relative) const
{
    // QMap's operator[] creates an empty entry when the key is missing, and the sink writes into
    // that entry.
    if (memory)
        return std::make_unique<TextSink>(&(*memory)[relative], TextSink::Text);
    return std::make_unique<TextSink>(path(relative), TextSink::Text);
}

bool writeLscBasicTuneFile(const LscIqBlock *block, int table, const char *tableName, const char *resolution,
                           const char *dir)
{
    // The resolution is ignored; dir becomes a folder target.
    Q_UNUSED(resolution)
    return writeLscBasicTuneFile(block, table, tableName, SimConfigTarget{QString::fromLatin1(dir)});
}

bool writeLscBasicTuneFile(const LscIqBlock *block, int table, const char *tableName, const SimConfigTarget &target)
{
    // Rejects a null block, a table index outside 0 to min(tableCount, kTables) − 1, or a name
    // that fails isSafeLscTableName. The result is that of commit().
    if (!block || table < 0 || table >= std::min<int>(block->tableCount, SimLimits::kTables) ||
        !isSafeLscTableName(tableName))
        return false;
    const LscTableRecord &t = block->tables[table];
    const QString name = QString::fromLatin1(tableName) + QStringLiteral("_BasicTune.txt");
    // The file goes into the same lsc2_param_table folder that the gain file lists.
    const std::unique_ptr<TextSink> sink = target.sink(QLatin1String(kLscFolder) + QLatin1Char('/') + name);
    TextSink &out = *sink;
    out.print("LSC_Compensation_Percentage = %.0f;\n", t.vignetting);
    const auto sizes = [&out](const char *label, const uint16_t *v) {
        // Prints exactly eight sector sizes, so v must hold at least eight.
        out.print("%s = [%d %d %d %d %d %d %d %d];\n", label, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    };
    sizes("LSC_SECT_SIZE_X", t.LscXSizeTbl);
    sizes("LSC_SECT_SIZE_Y", t.LscYSizeTbl);
    static const char *labels[4] = {"LSC_SAMPLES_red = [", "LSC_SAMPLES_greenAtRedLine = [",
                                    "LSC_SAMPLES_greenAtBlueLine = [", "LSC_SAMPLES_blue = ["};
    // For each of the four channels, writes 17 lines of 17 values, each left-aligned in six
    // columns. Each line starts with a tab and a space, and the last one closes with "];" and an
    // empty line. For example, 1024 prints as "1024  ".
    for (int c = 0; c < 4; ++c) {
        out.write(labels[c]);
        for (int row = 0; row < kLscGrid; ++row) {
            std::string text = "\t ";
            for (int col = 0; col < kLscGrid; ++col)
                text += cformat("%-6d", t.samples[c][row * kLscGrid + col]);
            text += row + 1 < kLscGrid ? "\n" : "];\n\n";
            out.write(text);
        }
    }
    return out.commit();
}

bool writeLsc2GainFile(const LscIqBlock *block, const char *dir, const char *fileName, const char *resolution,
                       QStringList *notes)
{
    // A null dir is refused before any target is built.
    if (!dir)
        return false;
    return writeLsc2GainFile(block, SimConfigTarget{QString::fromLatin1(dir)}, fileName, resolution, notes);
}

bool writeLsc2GainFile(const LscIqBlock *block, const SimConfigTarget &target, const char *fileName,
                       const char *resolution, QStringList *notes)
{
    // resolution is compared with each table's own resolution text, for example "1920x1080" as
    // built by writeConfig.
    if (!block || !fileName || !resolution)
        return false;
    // The folder must exist before the gain file and the BasicTune files inside it can open.
    if (!target.makeFolder(QLatin1String(kLscFolder), kMaxLscFolderLength, notes))
        return false;
    const std::unique_ptr<TextSink> sink =
        target.sink(QLatin1String(kLscFolder) + QLatin1Char('/') + QString::fromLatin1(fileName));
    TextSink &out = *sink;
    if (!out.isOpen()) {
        if (notes)
            *notes << out.errorString();
        return false;
    }
    // Only the lights of case 0 are written, their count clamped to 0 to kLightsPerCase.
    const int lights = std::max(0, std::min<int>(block->lightCount[0], SimLimits::kLightsPerCase));
    out.print("//light_num\n%d\n\n", lights);
    out.write("//rgain-bgain\n");
    for (int i = 0; i < lights; ++i)
        out.print("    %.4f    %.4f\n", block->lights[0][i].wbGain[0], block->lights[0][i].wbGain[1]);
    out.write("\n//lightname-path\n");
    const int tables = std::max(0, std::min<int>(block->tableCount, SimLimits::kTables));
    for (int k = 0; k < tables; ++k) {
        const LscTableRecord &t = block->tables[k];
        // A table of any other resolution is neither listed nor written.
        if (field(t.resolution) != resolution)
            continue;
        const std::string name = field(t.name);
        if (!isSafeLscTableName(name.c_str())) {
            if (notes)
                *notes << QStringLiteral("lens-shading table \"%1\" has a name that is no file name; it is left out")
                              .arg(QString::fromLatin1(name.c_str()));
            continue;
        }
        // Illumination "D65" with vignetting 70 gives "D65_70
        // lsc2_param_table/<name>_BasicTune.txt". The line is written before its file, so a failed
        // BasicTune write only adds a note and leaves the line in place.
        out.print("%s_%.0f     lsc2_param_table/%s_BasicTune.txt\n", field(t.illumination), t.vignetting, name);
        if (!writeLscBasicTuneFile(block, k, name.c_str(), target) && notes)
            *notes << QStringLiteral("cannot write %1_BasicTune.txt").arg(QString::fromLatin1(name.c_str()));
    }
    out.write("\n//gain-vig\n");
    for (int i = 0; i < lights; ++i) {
        const LscIlluminantRecord &light = block->lights[0][i];
        for (float v : light.gains)
            out.print("%.0f ", v);
        for (float v : light.vig)
            out.print("%.0f ", v);
        out.write("\n");
    }
    // The gain file is committed only after every BasicTune file has been attempted.
    out.print("//lsc2-damp-enable\n%d\n", int(block->damp_enable));
    if (!out.commit()) {
        if (notes)
            *notes << out.errorString();
        return false;
    }
    return true;
}
