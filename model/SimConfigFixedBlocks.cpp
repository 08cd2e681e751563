/*
 * Writes the config.dat blocks whose text is fixed because their parameters are all zero: BAYERNR,
 * MERGE, HDRTMO, ZVUVNR, YNR, MFNR, SHARP, EDGEFILTER and ZVDEHAZE. Each writer sends its block
 * into the sink through the simconfig text helpers in file order: a title, then tables that each
 * open with tableHeader, carrying a type and row and column counts, followed by their rows and
 * blank lines. The row and column counts given to tableHeader have to agree with the rows written
 * after it. HDRTMO is the only block that takes an input, the raw width and height. simMergeCurve
 * and simHdrTmoHistHigh compute the two derived values, and MERGE and HDRTMO print them.
 */
#include "SimConfigBlocks.h"

#include "SimConfigText.h"

#include <cmath>
#include <initializer_list>
#include <string>

using namespace simconfig;

namespace {

// The ISO steps of the 13-column tables and of the 9-column tables.
constexpr int kIsoSteps = 13;
// The nine-step tables are used by the sigma-adj and threshold-adj tables of ZVUVNR and by every
// ISO table of ZVDEHAZE.
constexpr int kIsoSteps9 = 9;

// Zero as each conversion prints it.
std::string zero(const char *conversion)
{
    // Zero is printed through the column's own conversion, so every cell of a float column matches
    // the precision of its format.
    return cformat(conversion, 0.0);
}

// The integer zero is used for int columns and for every zero label such as "iso". It is a
// namespace object, so the references that LabelledRow and the MFNR selection keep to it stay
// valid.
const std::string kInt0 = "0";

std::string indexed(const char *prefix, int i)
{
    // For example, prefix "luRatio" with i = 3 gives the label "luRatio3".
    return cformat("%s%d", prefix, i);
}

// Rows label0 ... label(n-1) or label1 ... labeln, each `count` times the value.
void indexedRows(TextSink &out, const char *prefix, int first, int n, int count, const std::string &value,
                 bool finalSpace = true)
{
    // first = 0 with n = 8 writes luRatio0 to luRatio7. first = 1 with n = 4 writes level1 to
    // level4. finalSpace is handed unchanged to every row.
    for (int i = first; i < first + n; ++i)
        repeatedRow(out, indexed(prefix, i), count, value, finalSpace);
}

// A float table of labelled rows, each `count` zeros of its format wide, then a blank line.
struct LabelledRow
{
    const char *label;
    // A reference and not a copy: the string has to outlive the labelledTable call, and the local
    // zero strings of each writer and kInt0 all do.
    const std::string &value;
};

void labelledTable(TextSink &out, const char *name, int count, std::initializer_list<LabelledRow> rows)
{
    // The header counts one row per labelled row and count + 1 columns, the label plus the values.
    // For step0-uvgrad that gives 3 rows and 14 columns.
    tableHeader(out, name, "float", int(rows.size()), count + 1, 0, 1);
    for (const LabelledRow &row : rows)
        repeatedRow(out, row.label, count, row.value);
    emptyLines(out, 1);
}

} // namespace

std::vector<int> simMergeCurve()
{
    std::vector<int> curve;
    // k runs from 0 to 16 to give the 17 points.
    for (int k = 0; k <= 16; ++k) {
        const float x = 16.0f * float(k) / 1023.0f;
        // For k = 0: x = 0, exp(0) = 1, and 1024 / 2 gives 512. For k = 1: x ≈ 0.01564,
        // exp(-1.2512) ≈ 0.2862, and 1024 / 1.2862 ≈ 796.2, which rounds to 796.
        const float y = std::round(1024.0f / (1.0f + std::exp(-80.0f * x)));
        // The curve approaches 1024. From about k = 7 the rounded value reaches 1024, and the
        // clamp holds it at 1023.
        curve.push_back(std::min(1023, int(y)));
    }
    return curve;
}

int simHdrTmoHistHigh(int width, int height)
{
    // The product is taken in double, so large sizes cannot overflow int. For 100 × 100: 10000 ×
    // 0.01 × 0.0625 = 6.25, which truncates to 6. For 1920 × 1080 the result is 1296.
    return int(std::trunc(double(width) * double(height) * 0.01 * 0.0625));
}

void writeSimBayerNrBlock(TextSink &out)
{
    const std::string f1 = zero("%.1f");
    title(out, "BAYERNR");
    // The header gives 2 rows of 14 columns: the ISO row and one filtPar row, each a label
    // followed by 13 cells.
    tableHeader(out, "sw_rawnr_filtpar", "float", 2, 14, 1, 1);
    isoRow13(out, false);
    repeatedRow(out, "filtPar", kIsoSteps, f1, false);
    emptyLines(out, 1);
    // The header cells name the eight levels, and a single unlabelled row of eight zeros follows,
    // so there is no label column and the header gives 8 columns.
    tableHeader(out, "sw_rawnr_lulevel0-7", "int", 2, 8, 1, 0);
    headerCells(out, {"lulevel0", "lulevel1", "lulevel2", "lulevel3", "lulevel4", "lulevel5", "lulevel6", "lulevel7"},
                false);
    repeatedRow(out, "", 8, kInt0);
    emptyLines(out, 1);
    // 9 rows: the ISO row and luRatio0 to luRatio7.
    tableHeader(out, "sw_rawnr_luratio0-7", "float", 9, 14, 1, 1);
    isoRow13(out, false);
    indexedRows(out, "luRatio", 0, 8, kIsoSteps, f1, false);
    emptyLines(out, 1);
    registerValue(out, "sw_rawnr_lamda", "int", kInt0);
    registerValue(out, "sw_rawnr_gauss_en", "int", kInt0);
    // 5 rows: the ISO row and the four fixw rows.
    tableHeader(out, "sw_rawnr_fixw0-3", "float", 5, 14, 1, 1);
    isoRow13(out, false);
    indexedRows(out, "sw_rawnr_fixw", 0, 4, kIsoSteps, f1, false);
    emptyLines(out, 1);
    // Four rows of two columns, a label and one zero each, with no ISO row.
    tableHeader(out, "rbgain_offs_and_filp", "int", 4, 2, 0, 1);
    for (const char *label : {"Sw_rawnr_rgain_offs", "Sw_rawnr_rgain_filp", "Sw_rawnr_bgain_offs", "Sw_rawnr_bgain_filp"})
        repeatedRow(out, label, 1, kInt0, false);
    emptyLines(out, 1);
    registerValue(out, "sw_rawnr_edgesoftness", "float", f1);
    registerValue(out, "sw_rawnr_gauss_weight0", "float", zero("%.2f"));
    registerValue(out, "sw_rawnr_gauss_weight1", "float", zero("%.2f"));
    registerValue(out, "sw_rawnr_bil_edge_filter", "int", kInt0);
    // The same layout as sw_rawnr_filtpar, with a row that again carries the label filtPar.
    tableHeader(out, "sw_rawnr_bil_fltstreng", "float", 2, 14, 1, 1);
    isoRow13(out, false);
    repeatedRow(out, "filtPar", kIsoSteps, f1, false);
    emptyLines(out, 1);
    registerValue(out, "sw_rawnr_bil_edgesofts", "float", f1);
    registerValue(out, "sw_rawnr_bil_softhld_ratio", "float", f1);
    registerValue(out, "sw_rawnr_bil_reg_wgt", "float", f1, 5);
}

void writeSimMergeBlock(TextSink &out)
{
    title(out, "MERGE");
    // These two differences are fixed nonzero integers that do not depend on the zero parameters.
    registerValue(out, "sw_hdrmge_ms_dif_0p8", "int", cformat("%d", 205));
    registerValue(out, "sw_hdrmge_lm_dif_0p9", "int", cformat("%d", 230));
    registerValue(out, "sw_hdrmge_ms_dif_0p15", "int", kInt0);
    registerValue(out, "sw_hdrmge_lm_dif_0p15", "int", kInt0);
    // The curve is computed once and written into both the l0 and the l1 table.
    const std::vector<int> curve = simMergeCurve();
    for (const char *name : {"sw_hdrmge_l0_y", "sw_hdrmge_l1_y"}) {
        tableHeader(out, name, "int", 1, 17, 0, 0);
        for (int y : curve)
            out.print("%d ", y);
        out.write("\n");
        emptyLines(out, 1);
    }
    tableHeader(out, "sw_hdrmge_e_y", "int", 1, 17, 0, 0);
    // exp(0) = 1, so e = round(1024 / 2) = 512, and it fills all 17 cells.
    const int e = int(std::round(1024.0f / (1.0f + std::exp(0.0f))));
    repeatedRow(out, "", 17, cformat("%d", e));
    // Three blank lines close the block.
    emptyLines(out, 3);
}

void writeSimHdrTmoBlock(TextSink &out, int width, int height)
{
    title(out, "HDRTMO");
    // Every integer register of the block is printed with "%d" through this helper.
    const auto reg = [&out](const char *name, int value) { registerValue(out, name, "int", cformat("%d", value)); };
    reg("sw_hdrtmo_lgmax", 32768);
    reg("sw_hdrtmo_lgscl", 4096);
    reg("sw_hdrtmo_lgscl_inv", 4096);
    reg("sw_hdrtmo_clipratio0", 64);
    reg("sw_hdrtmo_clipratio1", 166);
    reg("sw_hdrtmo_clipgap0", 12);
    reg("sw_hdrtmo_clipgap1", 12);
    reg("sw_hdrtmo_ratiol", 32);
    reg("sw_hdrtmo_hist_min", 0);
    reg("sw_hdrtmo_hist_low", 0);
    // This is the only value in the fixed blocks that depends on the input, the raw size.
    reg("sw_hdrtmo_hist_high", simHdrTmoHistHigh(width, height));
    reg("sw_hdrtmo_hist_0p3", 0);
    reg("sw_hdrtmo_hist_shift", 3);
    reg("sw_hdrtmo_palpha_0p18", 0);
    reg("sw_hdrtmo_palpha_lw0p5", 0);
    reg("sw_hdrtmo_palpha_lwscl", 0);
    // 30.5 in single precision; the tie rounds away from zero.
    registerValue(out, "sw_hdrtmo_maxpalpha", "int", cformat("%.0f", 30.5f));
    reg("sw_hdrtmo_maxgain", 0);
    reg("sw_hdrtmo_cfg_alpha", 255);
    reg("sw_hdrtmo_set_gainoff", 0);
    reg("sw_hdrtmo_set_lgmin", 0);
    reg("sw_hdrtmo_set_lgmax", 32768);
    reg("sw_hdrtmo_set_lgmean", 30105);
    reg("sw_hdrtmo_set_weightkey", 0);
    reg("sw_hdrtmo_set_lgrange0", 23398);
    reg("sw_hdrtmo_set_lgrange1", 29234);
    reg("sw_hdrtmo_set_lgavgmax", 29234);
    reg("sw_hdrtmo_set_palpha", 307);
    reg("sw_hdrtmo_gain_ld_off1", 10);
    reg("sw_hdrtmo_gain_ld_off2", 5);
}

void writeSimUvnrBlock(TextSink &out)
{
    const std::string f1 = zero("%.1f"), f2 = zero("%.2f"), f4 = zero("%.4f");
    title(out, "ZVUVNR");
    // Unlike labelledTable, this writes only the header. The caller writes the rows and the blank
    // lines.
    const auto table = [&out](const char *name, int rows, int columns, int f1flag, int f2flag) {
        tableHeader(out, name, "float", rows, columns, f1flag, f2flag);
    };
    // Each labelledTable writes its header, its rows and one blank line. Entries whose label is
    // iso or a flag take the integer zero, and the ratios take their own float precision.
    labelledTable(out, "step0-uvgrad", kIsoSteps, {{"iso", kInt0}, {"ratio", f1}, {"offset", f1}});
    labelledTable(out, "step1-non_left_right_up_down", 4, {{"nonMed1", kInt0}, {"nonBf1", kInt0}});
    labelledTable(out, "step1-downSample", kIsoSteps,
                  {{"iso", kInt0}, {"wStep1", kInt0}, {"hStep1", kInt0}, {"meansize1", kInt0}});
    labelledTable(out, "step1-median", kIsoSteps,
                  {{"iso", kInt0}, {"medRatio1", f1}, {"medSize1", kInt0}, {"isMedIIR1", kInt0}});
    labelledTable(out, "step1-bf", kIsoSteps,
                  {{"iso", kInt0}, {"sigmaR1", kInt0}, {"uvgain1", f1}, {"bfRatio1", f2}, {"bfSize1", kInt0},
                   {"sigmaD1", kInt0}, {"isRowIIR1", kInt0}, {"isYcopy1", kInt0}});
    labelledTable(out, "step2-non_ext", 4, {{"block2-ext", kInt0}, {"nonMed2", kInt0}, {"nonBf2", kInt0}});
    labelledTable(out, "step2-downSample", kIsoSteps,
                  {{"iso", kInt0}, {"wStep2", kInt0}, {"hStep2", kInt0}, {"meanSize2", kInt0}});
    labelledTable(out, "step2-median", kIsoSteps,
                  {{"iso", kInt0}, {"medRatio2", f1}, {"medSize2", kInt0}, {"isMedIIR2", kInt0}});
    labelledTable(out, "step2-bf", kIsoSteps,
                  {{"iso", kInt0}, {"sigmaR2", kInt0}, {"uvgain2", f1}, {"bfSize2", kInt0}, {"sigmaD2", kInt0},
                   {"bfRatio2", f2}, {"isRowIIR2", kInt0}, {"isYcopy2", kInt0}});
    labelledTable(out, "step3-non_left_right_up_down", 4, {{"nonBf3", kInt0}});
    labelledTable(out, "step3-bf", kIsoSteps,
                  {{"iso", kInt0}, {"sigmaR3", kInt0}, {"uvgain3", f1}, {"bfRatio3", f2}, {"bfSize3", kInt0},
                   {"sigmaD3", kInt0}, {"isRowIIR3", kInt0}, {"isYcopy3", kInt0}});
    // The kernel tables have one unlabelled row. The 3x3 row passes false for the final space,
    // while the 5x5 and 9x9 rows leave that choice to repeatedRow.
    table("kernel_3x3", 1, 3, 0, 0);
    repeatedRow(out, "", 3, f4, false);
    emptyLines(out, 1);
    table("kernel_5x5", 1, 5, 0, 0);
    repeatedRow(out, "", 5, f4);
    emptyLines(out, 1);
    table("kernel_9x9", 1, 9, 0, 0);
    repeatedRow(out, "", 9, f4);
    emptyLines(out, 1);
    // A single integer cell in a 1 × 1 table.
    table("kernel_9x9_num", 1, 1, 0, 0);
    repeatedRow(out, "", 1, kInt0, false);
    emptyLines(out, 1);
    // This table runs over the 9 ISO steps, so labelledTable gives it 10 columns.
    labelledTable(out, "sigma-adj", kIsoSteps9, {{"luma", kInt0}, {"ratio", f1}});
    // Written by hand: 2 rows, luma and thre, each a label followed by 9 zeros.
    table("threshold-adj", 2, 10, 0, 1);
    repeatedRow(out, "luma", kIsoSteps9, kInt0);
    repeatedRow(out, "thre", kIsoSteps9, kInt0);
    // Two blank lines end the block.
    emptyLines(out, 2);
}

void writeSimYnrBlock(TextSink &out)
{
    const std::string f1 = zero("%.1f"), f2 = zero("%.2f"), f4 = zero("%.4f"), e15 = zero("%.15e");
    const double iso = 0.0; // the ISO of each set, zero for the zero parameters
    title(out, "YNR");
    // Each of the 13 sets writes a sigma curve table and a ci table. Because iso is zero, every
    // set's table names end in "iso0" and all 13 sets are identical text.
    for (int set = 0; set < kIsoSteps; ++set) {
        // The std::string returned by cformat lives until the end of the full expression, so
        // c_str() stays valid for the whole tableHeader call.
        tableHeader(out, cformat("ynr_sigma_curve_iso%.0f", iso).c_str(), "float", 1, 5, 0, 0);
        repeatedRow(out, "", 5, e15);
        emptyLines(out, 1);
        tableHeader(out, cformat("sw_ynr_ci_iso%.0f", iso).c_str(), "float", 5, 5, 1, 1);
        headerCells(out, {"level", "sw_ynr_lci", "sw_ynr_lhci", "sw_ynr_hlci", "sw_ynr_hhci"}, false);
        // 5 rows of 5 columns: the header cells, then level1 to level4, each a label and four
        // cells.
        indexedRows(out, "level", 1, 4, 4, f4, false);
        emptyLines(out, 1);
    }
    // 7 rows: a header of 26 cells that alternates first and second 13 times, then 6 rows that
    // alternate a and b in the same way. There is no label column.
    const auto pairTable = [&out](const char *name, const char *first, const char *second, const std::string &a,
                                  const std::string &b) {
        tableHeader(out, name, "float", 7, 26, 1, 0);
        std::vector<std::string> cells;
        for (int i = 0; i < kIsoSteps; ++i) {
            cells.push_back(first);
            cells.push_back(second);
        }
        headerCells(out, cells, true);
        std::vector<std::string> values;
        for (int i = 0; i < kIsoSteps; ++i) {
            values.push_back(a);
            values.push_back(b);
        }
        for (int row = 0; row < 6; ++row)
            line(out, values, true);
        emptyLines(out, 1);
    };
    // 5 rows: the ISO row with its own label, through joinedIsoRow, then level1 to level4. empty
    // sets the number of blank lines after the table.
    const auto levelTable = [&out](const char *name, const char *label, const std::string &value, int empty) {
        tableHeader(out, name, "float", 5, 14, 1, 1);
        joinedIsoRow(out, label);
        indexedRows(out, "level", 1, 4, kIsoSteps, value);
        emptyLines(out, empty);
    };
    // 2 rows: the ISO row labelled "iso" and one labelled row of 13 cells.
    const auto oneRowTable = [&out](const char *name, const char *row, const std::string &value) {
        tableHeader(out, name, "float", 2, 14, 1, 1);
        joinedIsoRow(out, "iso");
        repeatedRow(out, row, kIsoSteps, value);
        emptyLines(out, 1);
    };
    pairTable("loFreqLumaNrCurve", "iso0_lumaPoint", "iso0_ratio", kInt0, f1);
    oneRowTable("sw_ynr_lgain_dire_max", "Lo_DirectionStrength", f1);
    levelTable("sw_ynr_lgain_dire_min", "iso_Lo_BfScale", f1, 1);
    // Written by hand because it has two value rows under the ISO row, which gives 3 rows.
    tableHeader(out, "sw_ynr_lmerge", "float", 3, 14, 1, 1);
    joinedIsoRow(out, "iso_Lo_DenoiseStrength");
    repeatedRow(out, "sw_ynr_lmerge_ratio", kIsoSteps, f2);
    repeatedRow(out, "sw_ynr_lmerge_bound", kIsoSteps, f2);
    emptyLines(out, 1);
    levelTable("sw_ynr_lweit_flt", "iso_Lo_DenoiseWeight", f2, 1);
    pairTable("hiFreqLumaNrCurve", "iso0_luma", "iso0_ratio", f1, f2);
    levelTable("sw_ynr_hgain_sgm", "iso_Hi_BfScale", f2, 1);
    levelTable("sw_ynr_hwith_d", "iso", f2, 2);
    oneRowTable("sw_ynr_hstrength", "Hi_DenoiseStrength", f1);
    oneRowTable("sw_ynr_hmax_adjust", "Hi_detailMinAdjDnW", f1);
    levelTable("sw_ynr_hweit", "iso_Hi_DenoiseWeight", f2, 2);
    levelTable("sw_ynr_hst_scale", "iso_Hi_SoftThresholdScale", f2, 2);
    for (int set = 0; set < kIsoSteps; ++set) {
        // 5 rows of 7 columns: a luma_point row and level1 to level4, each a label and 6 cells.
        tableHeader(out, cformat("sw_ynr_hgrad_y_iso%.0f", iso).c_str(), "float", 5, 7, 0, 1);
        repeatedRow(out, "luma_point", 6, kInt0);
        indexedRows(out, "level", 1, 4, 6, f2);
        // The last of the 13 sets is followed by 4 blank lines, which end the block.
        emptyLines(out, set + 1 < kIsoSteps ? 1 : 4);
    }
}

void writeSimMfnrBlock(TextSink &out)
{
    // rows counts the data rows only. The header adds one for the ISO row.
    struct Table
    {
        const char *name;
        const char *type;
        const char *prefix;
        int rows;
    };
    // The array order is the order of the tables in the file. count is derived from it, so adding
    // an entry needs no other change.
    static const Table tables[] = {
        {"sw_mfnr_weight_limit_y", "uint32", "weight_limit_y", 4},
        {"sw_mfnr_weight_limit_uv", "uint32", "weight_limit_uv", 3},
        {"sw_mfnr_ratio_frq", "float", "ratio_frq", 4},
        {"sw_mfnr_luma_w_in_chroma", "float", "luma_w_in_chroma", 3},
        {"sw_mfnr_noise_curve", "exp", "noise_curve", 5},
        {"sw_mfnr_noise_curve_x0", "exp", "sw_mfnr_noise_curve_x0", 1},
        {"sw_mfnr_y_lo_noiseprofile", "float", "y_lo_noiseprofile", 4},
        {"sw_mfnr_y_hi_noiseprofile", "float", "y_hi_noiseprofile", 4},
        {"sw_mfnr_y_lo_bfscale", "float", "y_lo_bfscale", 4},
        {"sw_mfnr_y_hi_bfscale", "float", "y_hi_bfscale", 4},
        {"sw_mfnr_y_lumanrpoint", "float", "y_lumanrpoint", 6},
        {"sw_mfnr_y_lumanrcurve", "float", "y_lumanrcurve", 6},
        {"sw_mfnr_y_denoisestrength", "float", "y_denoisestrength", 1},
        {"sw_mfnr_y_lo_lvl0_gfdelta", "float", "y_lo_lvl0_gfdelta", 6},
        {"sw_mfnr_y_hi_lvl0_gfdelta", "float", "y_hi_lvl0_gfdelta", 6},
        {"sw_mfnr_y_lo_lvl1_gfdelta", "float", "y_lo_lvl1_gfdelta", 3},
        {"sw_mfnr_y_hi_lvl1_gfdelta", "float", "y_hi_lvl1_gfdelta", 3},
        {"sw_mfnr_y_lo_lvl2_gfdelta", "float", "y_lo_lvl2_gfdelta", 3},
        {"sw_mfnr_y_hi_lvl2_gfdelta", "float", "y_hi_lvl2_gfdelta", 3},
        {"sw_mfnr_y_lo_lvl3_gfdelta", "float", "y_lo_lvl3_gfdelta", 3},
        {"sw_mfnr_y_hi_lvl3_gfdelta", "float", "y_hi_lvl3_gfdelta", 3},
        {"sw_mfnr_uv_lo_noiseprofile", "float", "uv_lo_noiseprofile", 3},
        {"sw_mfnr_uv_hi_noiseprofile", "float", "uv_hi_noiseprofile", 3},
        {"sw_mfnr_uv_lo_bfscale", "float", "uv_lo_bfscale", 3},
        {"sw_mfnr_uv_hi_bfscale", "float", "uv_hi_bfscale", 3},
        {"sw_mfnr_uv_lumanrpoint", "float", "uv_lumanrpoint", 6},
        {"sw_mfnr_uv_lumanrcurve", "float", "uv_lumanrcurve", 6},
        {"sw_mfnr_uv_denoisestrength", "float", "uv_denoisestrength", 1},
        {"sw_mfnr_uv_lo_lvl0_gfdelta", "float", "uv_lo_lvl0_gfdelta", 6},
        {"sw_mfnr_uv_hi_lvl0_gfdelta", "float", "uv_hi_lvl0_gfdelta", 6},
        {"sw_mfnr_uv_lo_lvl1_gfdelta", "float", "uv_lo_lvl1_gfdelta", 3},
        {"sw_mfnr_uv_hi_lvl1_gfdelta", "float", "uv_hi_lvl1_gfdelta", 3},
        {"sw_mfnr_uv_lo_lvl2_gfdelta", "float", "uv_lo_lvl2_gfdelta", 3},
        {"sw_mfnr_uv_hi_lvl2_gfdelta", "float", "uv_hi_lvl2_gfdelta", 3},
        {"sw_mfnr_lvl0_gfsigma", "float", "lvl0_gfsigma", 6},
        {"sw_mfnr_lvl1_gfsigma", "float", "lvl1_gfsigma", 3},
        {"sw_mfnr_lvl2_gfsigma", "float", "lvl2_gfsigma", 3},
        {"sw_mfnr_lvl3_gfsigma", "float", "lvl3_gfsigma", 3},
    };
    title(out, "MFNR");
    registerValue(out, "sw_mfnr_max_lvl", "uint32", kInt0);
    registerValue(out, "sw_mfnr_max_lvl_uv", "uint32", kInt0);
    registerValue(out, "sw_mfnr_back_ref_num", "uint32", kInt0);
    const std::string f5 = zero("%.5f"), e = zero("%e");
    const int count = int(sizeof tables / sizeof tables[0]);
    for (int t = 0; t < count; ++t) {
        const Table &table = tables[t];
        const std::string type = table.type;
        // The type picks the zero cell: "uint32" takes the integer zero, "exp" takes zero in "%e"
        // form, and every other type takes "%.5f". The reference binds to strings that live
        // through the whole loop.
        const std::string &value = type == "uint32" ? kInt0 : (type == "exp" ? e : f5);
        // The type string goes into the header as it stands.
        tableHeader(out, table.name, table.type, table.rows + 1, 14, 1, 1);
        isoRow13(out, false);
        indexedRows(out, table.prefix, 0, table.rows, kIsoSteps, value);
        // Tables are separated by 2 blank lines, and the last is followed by 5, which end the
        // block.
        emptyLines(out, t + 1 < count ? 2 : 5);
    }
}

void writeSimSharpBlock(TextSink &out)
{
    const std::string f1 = zero("%.1f"), f2 = zero("%.2f");
    // Writes the header, always 14 columns, and the ISO row through isoRow13 with true. The caller
    // adds the rows.
    const auto table = [&out](const char *name, const char *type, int rows) {
        tableHeader(out, name, type, rows, 14, 1, 1);
        isoRow13(out, true);
    };
    title(out, "SHARP");
    // The first table writes its ISO row with isoRowStandard, not isoRow13.
    tableHeader(out, "sw_sharp_lhRatio", "float", 3, 14, 1, 1);
    isoRowStandard(out);
    repeatedRow(out, "lratio", kIsoSteps, f2);
    repeatedRow(out, "hratio", kIsoSteps, f2);
    emptyLines(out, 1);
    table("sw_sharp_sharp_ratio", "float", 3);
    repeatedRow(out, "mf_sharp_ratio", kIsoSteps, f1);
    repeatedRow(out, "hf_sharp_ratio", kIsoSteps, f1);
    emptyLines(out, 1);
    tableHeader(out, "sw_sharp_luma_point", "int", 2, 8, 1, 0);
    headerCells(out, {"luma_point0", "luma_point1", "luma_point2", "luma_point3", "luma_point4", "luma_point5",
                      "luma_point6", "luma_point7", "luma_point8"},
                true);
    repeatedRow(out, "", 8, kInt0);
    emptyLines(out, 1);
    // 9 rows: the ISO row and luma_sigma0 to luma_sigma7.
    table("sw_sharp_luma_sigma", "float", 9);
    indexedRows(out, "luma_sigma", 0, 8, kIsoSteps, f1);
    emptyLines(out, 2);
    table("sw_sharp_pbf_strength", "float", 3);
    repeatedRow(out, "pbf_gain", kIsoSteps, f1);
    repeatedRow(out, "pbf_ratio", kIsoSteps, f1);
    emptyLines(out, 1);
    table("sw_sharp_pbf_add", "float", 2);
    repeatedRow(out, "pbf_add", kIsoSteps, f1);
    emptyLines(out, 1);
    table("sw_sharp_mf_clip_pos", "int", 9);
    indexedRows(out, "mf_clip_pos", 0, 8, kIsoSteps, kInt0);
    emptyLines(out, 2);
    table("sw_sharp_mf_clip_neg", "float", 9);
    indexedRows(out, "mf_clip_neg", 0, 8, kIsoSteps, f2);
    emptyLines(out, 2);
    table("sw_sharp_hf_clip", "int", 9);
    indexedRows(out, "hf_clip", 0, 8, kIsoSteps, kInt0);
    emptyLines(out, 2);
    // 4 rows: the ISO row and the three gain and ratio rows.
    table("sw_sharp_bf_strength", "float", 4);
    for (const char *label : {"mbf_gain", "hbf_gain", "hbf_ratio"})
        repeatedRow(out, label, kIsoSteps, f2);
    emptyLines(out, 1);
    table("sw_sharp_mbf_add", "float", 2);
    repeatedRow(out, "mbf_add", kIsoSteps, f1);
    emptyLines(out, 1);
    table("sw_sharp_hbf_add", "float", 2);
    repeatedRow(out, "hbf_add", kIsoSteps, f1);
    emptyLines(out, 1);
    table("sw_sharp_local_sharp_strength", "float", 2);
    repeatedRow(out, "local_sharp_strength", kIsoSteps, kInt0);
    // Three blank lines end the block.
    emptyLines(out, 3);
}

void writeSimEdgeFilterBlock(TextSink &out)
{
    const std::string f2 = zero("%.2f"), f4 = zero("%.4f");
    const auto table = [&out](const char *name, const char *type, int rows) {
        tableHeader(out, name, type, rows, 14, 1, 1);
        isoRow13(out, true);
    };
    // The title call passes false, as the ZVDEHAZE title also does.
    title(out, "EDGEFILTER", false);
    // As in SHARP, the first table uses isoRowStandard, and the later tables use the table helper.
    tableHeader(out, "sw_edgefilter_edge_thed", "int", 2, 14, 1, 1);
    isoRowStandard(out);
    repeatedRow(out, "edge_thed", kIsoSteps, kInt0);
    emptyLines(out, 1);
    table("sw_edgefilter_src_wgt", "float", 2);
    repeatedRow(out, "src_wgt", kIsoSteps, f2);
    emptyLines(out, 1);
    table("sw_edgefilter_alpha_adp_en", "int", 2);
    repeatedRow(out, "alpha_adp_en", kIsoSteps, kInt0);
    emptyLines(out, 1);
    table("sw_edgefilter_denoise_strength", "float", 3);
    repeatedRow(out, "local_alpha", kIsoSteps, f2);
    repeatedRow(out, "global_alpha", kIsoSteps, f2);
    emptyLines(out, 1);
    tableHeader(out, "sw_edgefilter_luma_point", "int", 2, 8, 1, 0);
    headerCells(out, {"luma_point0", "luma_point1", "luma_point2", "luma_point3", "luma_point4", "luma_point5",
                      "luma_point6", "luma_point7", "luma_point8"},
                true);
    repeatedRow(out, "", 8, kInt0);
    emptyLines(out, 1);
    table("sw_edgefilter_noise_clip", "int", 9);
    indexedRows(out, "noise_clip", 0, 8, kIsoSteps, kInt0);
    emptyLines(out, 2);
    table("sw_edgefilter_dog_clip_pos", "int", 9);
    indexedRows(out, "dog_clip_pos", 0, 8, kIsoSteps, kInt0);
    emptyLines(out, 2);
    table("sw_edgefilter_dog_clip_neg", "int", 9);
    indexedRows(out, "dog_clip_neg", 0, 8, kIsoSteps, kInt0);
    emptyLines(out, 2);
    table("sw_edgefilter_dog_alpha", "float", 9);
    indexedRows(out, "dog_alpha", 0, 8, kIsoSteps, f2);
    emptyLines(out, 2);
    // As in YNR, every set is named with ISO 0, so all 13 sets repeat the same name and the same
    // text.
    const double iso = 0.0;
    const std::vector<std::string> cells = {"row", "col0", "col1", "col2", "col3", "col4"};
    for (int set = 0; set < kIsoSteps; ++set) {
        // 2 rows of 6 columns: the row/col header cells, then one row labelled "0" with 5 cells.
        tableHeader(out, cformat("sw_edgefilter_direct_filter_coeff_ISO%.0f", iso).c_str(), "float", 2, 6, 1, 1);
        headerCells(out, cells, false);
        repeatedRow(out, "0", 5, f2);
        emptyLines(out, 1);
    }
    for (int set = 0; set < kIsoSteps; ++set) {
        // 6 rows: the header cells, then rows labelled 0 to 4, each with 5 cells in "%.4f".
        tableHeader(out, cformat("sw_edgefilter_dog_kernel_ISO%.0f", iso).c_str(), "float", 6, 6, 1, 1);
        headerCells(out, cells, false);
        for (int row = 0; row < 5; ++row)
            repeatedRow(out, cformat("%d", row), 5, f4);
        // The last set is followed by 4 blank lines instead of 2, which ends the block.
        emptyLines(out, set + 1 < kIsoSteps ? 2 : 4);
    }
}

void writeSimDehazeBlock(TextSink &out)
{
    const std::string f1 = zero("%.1f"), f2 = zero("%.2f"), f3 = zero("%.3f"), f6 = zero("%.6f");
    // Every ISO table of this block has 10 columns, the label plus the 9 ISO steps.
    const auto table = [&out](const char *name, int rows) {
        tableHeader(out, name, "float", rows, 10, 1, 1);
        isoRow9(out);
    };
    title(out, "ZVDEHAZE", false);
    // A single unlabelled row of nine integer zeros.
    tableHeader(out, "iso_idx", "int", 1, 9, 0, 0);
    repeatedRow(out, "", kIsoSteps9, kInt0);
    emptyLines(out, 1);
    // 6 rows: the ISO row and five flags.
    tableHeader(out, "dehaze_en", "int", 6, 10, 1, 1);
    isoRow9(out);
    repeatedRow(out, "dehaze_en", kIsoSteps9, kInt0);
    // dc_en and gain_en are set to "1". They are the only nonzero cells among this block's ISO
    // tables.
    repeatedRow(out, "dc_en", kIsoSteps9, "1");
    repeatedRow(out, "hist_en", kIsoSteps9, kInt0);
    repeatedRow(out, "hist_channel", kIsoSteps9, kInt0);
    repeatedRow(out, "gain_en", kIsoSteps9, "1");
    emptyLines(out, 1);
    // 8 rows: the ISO row and seven thresholds. yblk_th is the only one printed with three
    // decimals.
    table("adp0-7", 8);
    for (const char *label : {"dc_min_th", "dc_max_th", "yhist_th"})
        repeatedRow(out, label, kIsoSteps9, f1);
    repeatedRow(out, "yblk_th", kIsoSteps9, f3);
    for (const char *label : {"dark_th", "bright_min", "bright_max"})
        repeatedRow(out, label, kIsoSteps9, f1);
    emptyLines(out, 1);
    // 7 rows: the ISO row and six range rows.
    table("range_adj0-7", 7);
    for (const char *label : {"wt_max", "air_min", "air_max", "tmax_base", "tmax_off", "tmax_max"})
        repeatedRow(out, label, kIsoSteps9, f1);
    emptyLines(out, 1);
    // 5 rows: the ISO row, three rows in "%.1f" and hist_min in "%.6f".
    table("hist_para0-4", 5);
    for (const char *label : {"hist_gratio", "hist_th_off", "hist_k"})
        repeatedRow(out, label, kIsoSteps9, f1);
    repeatedRow(out, "hist_min", kIsoSteps9, f6);
    emptyLines(out, 1);
    table("enhance0-4", 5);
    for (const char *label : {"enhance_en", "enhance_value", "hist_para_en", "hist_scale"})
        repeatedRow(out, label, kIsoSteps9, f1);
    emptyLines(out, 1);
    // 6 rows: the ISO row, three rows in "%.1f" and two sigma rows in "%.2f".
    table("iir_control0-5", 6);
    for (const char *label : {"stab_fnum", "sigma", "wt_sigma"})
        repeatedRow(out, label, kIsoSteps9, f1);
    repeatedRow(out, "air_sigma", kIsoSteps9, f2);
    repeatedRow(out, "tmax_sigma", kIsoSteps9, f2);
    emptyLines(out, 1);
    table("user_config0-5", 6);
    for (const char *label : {"cfg_alpha", "cfg_wt", "cfg_air", "cfg_tmax", "cfg_gratio"})
        repeatedRow(out, label, kIsoSteps9, f1);
    emptyLines(out, 1);
    // 5 rows: the ISO row, three rows in "%.1f" and air_weitcur in "%.2f".
    table("bi_para", 5);
    for (const char *label : {"dc_thed", "dc_weitcur", "air_thed"})
        repeatedRow(out, label, kIsoSteps9, f1);
    repeatedRow(out, "air_weitcur", kIsoSteps9, f2);
    emptyLines(out, 1);
    // Fixed filter kernels, each value with "%.4f", rows without a final space.
    const auto kernel = [&out](const char *name, int rows, int columns, const std::vector<double> &values) {
        tableHeader(out, name, "int", rows, columns, 0, 0);
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> tokens;
            for (int c = 0; c < columns; ++c)
                tokens.push_back(cformat("%.4f", values[std::size_t(r * columns + c)]));
            line(out, tokens, false);
        }
        emptyLines(out, 3);
    };
    // The header type is "int", but each whole-number coefficient prints with four decimals, so 12
    // is written as 12.0000.
    kernel("dc_bf_h_5x5", 5, 5, {12, 17, 19, 17, 12, 17, 25, 28, 25, 17, 19, 28, 32, 28, 19, 17, 25, 28, 25, 17, 12, 17, 19, 17, 12});
    kernel("air_bf_h_3x3", 3, 3, {25, 28, 25, 28, 32, 28, 25, 28, 25});
    kernel("gaus_h_3x3", 3, 3, {2, 4, 2, 4, 8, 4, 2, 4, 2});
    // The hist_conv tables have 2 rows of 3 columns, and negative coefficients print with their
    // sign.
    kernel("hist_conv_t0", 2, 3, {1, 2, 1, -1, -2, -1});
    kernel("hist_conv_t1", 2, 3, {1, 0, -1, 2, 0, -2});
    kernel("hist_conv_t2", 2, 3, {1, -2, 1, 2, -4, 2});
}
