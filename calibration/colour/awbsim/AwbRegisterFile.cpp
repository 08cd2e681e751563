// The register file and its summary: a text print of the statistics block's
// registers as C assignments, and a short digest for a reader.

#include "AwbStatsModel.h"

#include "SafeSave.h"

#include <QByteArray>
#include <QFileInfo>

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// printf into the end of out.
__attribute__((format(printf, 2, 3))) void appendf(QByteArray &out, const char *format, ...)
{
    // Most lines fit this 256-byte stack buffer; a longer one is formatted a second time, directly
    // into out.
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf consumes args, so a copy is kept for the second pass; each va_start and
    // va_copy is matched by a va_end on every path.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // A negative count means formatting failed, so nothing is appended.
    if (n < 0) {
        va_end(again);
        return;
    }
    // The count excludes the terminator, so a result of exactly 255 characters still fits the
    // buffer.
    if (size_t(n) < sizeof small) {
        out.append(small, n);
    } else {
        // For a 300-character line, n is 300; out grows by 301 so vsnprintf has room for its
        // terminator, then is cut back by one so the NUL does not stay in out.
        const int at = out.size();
        out.resize(at + n + 1);
        std::vsnprintf(out.data() + at, size_t(n) + 1, format, again);
        out.resize(at + n);
    }
    va_end(again);
}

// Sets how a register's value is narrowed when printed; Zero prints 0 whatever the row's value
// function returns.
enum class Printed { U8, U16, S16, S32, Zero };

using RegisterValue = int64_t (*)(const AwbStatsRegisters &, int n, int i);

// One row of the format table: a name template ("{N}" is the group's outer
// index, "{i}" the row's own index), the blanks before and after "=", the
// comment, how the value is printed and where it comes from.
struct RegisterRow
{
    // Template expanded by expandName; only the first {N} and the first {i} are replaced.
    const char *name;
    // A count of 1 gives one line per N; larger counts need {i} in the name to tell the lines
    // apart.
    int count; // names generated for i = 0 .. count - 1
    // Widths for the %*s padding on either side of "="; a width of 0 gives no blank.
    int blanksBefore;
    int blanksAfter;
    // Appended directly after the ";", which is why the non-empty comments start with // or a
    // blank and then //.
    const char *comment;
    Printed printed;
    // Called with the register set, N and i; the REG lambdas supply these.
    RegisterValue value;
};

struct RegisterGroup
{
    // Each of the group's rows is printed for N 0, then all of them again for N 1, so one register
    // set, such as a UV region, stays together in the output.
    int repeat; // N = 0 .. repeat - 1
    std::vector<RegisterRow> rows;
};

// The lambda captures nothing, so it converts to the RegisterValue function pointer; the (void)
// casts keep the unused n and i from warning.
#define REG(expr) [](const AwbStatsRegisters &r, int n, int i) -> int64_t { (void)n; (void)i; return (expr); }

const char *const kUvComment = "//uv detect  enable for all  light";
const char *const kXyComment = "//xy detect  enable for each light";

const std::vector<RegisterGroup> &registerTable()
{
    // This static local is built on the first call and reused. The group order here is the line
    // order of the written file, and each row gives count lines per N, e.g. wp_blk_wei_w[0] to
    // wp_blk_wei_w[224].
    static const std::vector<RegisterGroup> table = {
        {1, {{"en", 1, 13, 4, "//rawawb enable", Printed::U8, REG(r.en)}}},
        {1, {{"xy_en0", 1, 10, 4, kXyComment, Printed::U8, REG(r.xy_en0)}}},
        {1, {{"uv_en0", 1, 10, 4, kUvComment, Printed::U8, REG(r.uv_en0)},
             {"3dyuv_en0", 1, 10, 4, kUvComment, Printed::U8, REG(r.yuv3d_en0)}}},
        {1, {{"xy_en1", 1, 10, 4, kXyComment, Printed::U8, REG(r.xy_en1)}}},
        {1, {{"uv_en1", 1, 10, 4, kUvComment, Printed::U8, REG(r.uv_en1)},
             {"3dyuv_en1", 1, 10, 4, kUvComment, Printed::U8, REG(r.yuv3d_en1)}}},
        {1, {{"wp_blk_wei_en0", 1, 4, 4, "", Printed::U8, REG(r.wp_blk_wei_en0)},
             {"wp_blk_wei_en1", 1, 4, 4, "", Printed::U8, REG(r.wp_blk_wei_en1)},
             {"blk_measure_enable", 1, 4, 4, "", Printed::U8, REG(r.blk_measure_enable)}}},
        {1, {{"blk_measure_mode", 1, 5, 4, "", Printed::S32, REG(r.blk_measure_mode)},
             {"blk_measure_xytype", 1, 5, 4, "", Printed::S32, REG(r.blk_measure_xytype)},
             {"blk_measure_illu_idx", 1, 5, 4, "", Printed::S32, REG(r.blk_measure_illu_idx)}}},
        {1, {{"blk_with_luma_wei_en", 1, 2, 4, "", Printed::U8, REG(r.blk_with_luma_wei_en)}}},
        {1, {{"wp_luma_wei_en0", 1, 3, 4, "", Printed::U8, REG(r.wp_luma_wei_en0)},
             {"wp_luma_wei_en1", 1, 3, 4, "", Printed::U8, REG(r.wp_luma_wei_en1)}}},
        {1, {{"wp_hist_xytype", 1, 4, 4, "", Printed::S32, REG(r.wp_hist_xytype)}}},
        {1, {{"3dyuv_ls_idx{i}", 4, 7, 4, "", Printed::U16, REG(r.yuv3d_ls_idx[i])}}},
        {1, {{"meas_flag", 1, 6, 4, "//rawawb measurament flag", Printed::Zero, REG(0)}}},
        {1, {{"light_num", 1, 6, 4, " //measurment light num ,0~7", Printed::U8, REG(r.light_num)}}},
        {1, {{"rd_ram_en", 1, 6, 4, "//read ram enable in case rawawb stuck", Printed::Zero, REG(0)}}},
        {1, {{"ram_offs", 1, 7, 4, " //read ram offset addr in any case", Printed::Zero, REG(0)}}},
        {1, {{"h_offs", 1, 9, 4, "//crop h_offs mod 2 == 0", Printed::U16, REG(r.h_offs)},
             {"v_offs", 1, 9, 4, "//crop v_offs mod 2 == 0", Printed::U16, REG(r.v_offs)}}},
        {1, {{"h_size", 1, 9, 4, "//crop h_size,8x8:mod 8==0,4x4:mod 4==0", Printed::U16, REG(r.h_size)},
             {"v_size", 1, 9, 4, "//crop v_size,8x8:mod 8==0,4x4:mod 4==0", Printed::U16, REG(r.v_size)}}},
        {1, {{"wind_size", 1, 6, 4, "//downscale,1:8x8,0:4x4", Printed::S32, REG(r.wind_size != 0 ? 1 : 0)}}},
        {1, {{"r_max", 1, 10, 4, "", Printed::U16, REG(r.r_max)},
             {"g_max", 1, 10, 4, "", Printed::U16, REG(r.g_max)},
             {"b_max", 1, 10, 4, "", Printed::U16, REG(r.b_max)},
             {"y_max", 1, 10, 4, "", Printed::U16, REG(r.y_max)},
             {"r_min", 1, 10, 4, "", Printed::U16, REG(r.r_min)},
             {"g_min", 1, 10, 4, "", Printed::U16, REG(r.g_min)},
             {"b_min", 1, 10, 4, "", Printed::U16, REG(r.b_min)},
             {"y_min", 1, 10, 4, "", Printed::U16, REG(r.y_min)}}},
        {7, {{"vertex0_u_{N}", 1, 4, 4, "", Printed::U16, REG(r.uvRegion[n].vertex_u[0])},
             {"vertex0_v_{N}", 1, 4, 4, "", Printed::U16, REG(r.uvRegion[n].vertex_v[0])},
             {"vertex1_u_{N}", 1, 4, 4, "", Printed::U16, REG(r.uvRegion[n].vertex_u[1])},
             {"vertex1_v_{N}", 1, 4, 4, "", Printed::U16, REG(r.uvRegion[n].vertex_v[1])},
             {"vertex2_u_{N}", 1, 4, 4, "", Printed::U16, REG(r.uvRegion[n].vertex_u[2])},
             {"vertex2_v_{N}", 1, 4, 4, "", Printed::U16, REG(r.uvRegion[n].vertex_v[2])},
             {"vertex3_u_{N}", 1, 4, 4, "", Printed::U16, REG(r.uvRegion[n].vertex_u[3])},
             {"vertex3_v_{N}", 1, 4, 4, "", Printed::U16, REG(r.uvRegion[n].vertex_v[3])},
             {"islope01_{N}", 1, 6, 4, "", Printed::S32, REG(r.uvRegion[n].islope[0])},
             {"islope12_{N}", 1, 6, 4, "", Printed::S32, REG(r.uvRegion[n].islope[1])},
             {"islope23_{N}", 1, 6, 4, "", Printed::S32, REG(r.uvRegion[n].islope[2])},
             {"islope30_{N}", 1, 6, 4, "", Printed::S32, REG(r.uvRegion[n].islope[3])}}},
        {1, {{"rgb2ryuvmat0_u", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat0_u)},
             {"rgb2ryuvmat1_u", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat1_u)},
             {"rgb2ryuvmat2_u", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat2_u)},
             {"rgb2ryuvofs_u", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvofs_u)},
             {"rgb2ryuvmat0_v", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat0_v)},
             {"rgb2ryuvmat1_v", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat1_v)},
             {"rgb2ryuvmat2_v", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat2_v)},
             {"rgb2ryuvofs_v", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvofs_v)},
             {"rgb2ryuvmat0_y", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat0_y)},
             {"rgb2ryuvmat1_y", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat1_y)},
             {"rgb2ryuvmat2_y", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvmat2_y)},
             {"rgb2ryuvofs_y", 1, 1, 8, "", Printed::S16, REG(r.rgb2ryuvofs_y)}}},
        {4, {{"rotu{i}_ls{N}", 6, 1, 8, "", Printed::U8, REG(r.yuvRange[n].rotu[i])},
             {"th{i}_ls{N}", 6, 1, 8, "", Printed::U16, REG(r.yuvRange[n].th[i])},
             {"coor_x1_ls{N}_u", 1, 1, 4, "", Printed::U16, REG(r.yuvRange[n].coor_x1_u)},
             {"coor_x1_ls{N}_v", 1, 1, 4, "", Printed::U16, REG(r.yuvRange[n].coor_x1_v)},
             {"coor_x1_ls{N}_y", 1, 1, 4, "", Printed::U16, REG(r.yuvRange[n].coor_x1_y)},
             {"vec_x21_ls{N}_u", 1, 1, 4, "", Printed::S16, REG(r.yuvRange[n].vec_x21_u)},
             {"vec_x21_ls{N}_v", 1, 1, 4, "", Printed::S16, REG(r.yuvRange[n].vec_x21_v)},
             {"vec_x21_ls{N}_y", 1, 1, 4, "", Printed::S16, REG(r.yuvRange[n].vec_x21_y)},
             {"dis_x1x2_ls{N}", 1, 1, 4, "", Printed::U8, REG(r.yuvRange[n].dis_x1x2)}}},
        {1, {{"wt0", 1, 12, 4, "", Printed::U16, REG(r.wt0)},
             {"wt1", 1, 12, 4, "", Printed::U16, REG(r.wt1)},
             {"wt2", 1, 12, 4, "", Printed::U16, REG(r.wt2)}}},
        {1, {{"mat0_x", 1, 9, 4, "", Printed::S16, REG(r.mat0_x)},
             {"mat1_x", 1, 9, 4, "", Printed::S16, REG(r.mat1_x)},
             {"mat2_x", 1, 9, 4, "", Printed::S16, REG(r.mat2_x)},
             {"mat0_y", 1, 9, 4, "", Printed::S16, REG(r.mat0_y)},
             {"mat1_y", 1, 9, 4, "", Printed::S16, REG(r.mat1_y)},
             {"mat2_y", 1, 9, 4, "", Printed::S16, REG(r.mat2_y)}}},
        {7, {{"nor_x0_{N}", 1, 7, 4, "", Printed::S32, REG(r.xyWindow[n].nor[0])},
             {"nor_x1_{N}", 1, 7, 4, "", Printed::S32, REG(r.xyWindow[n].nor[1])},
             {"nor_y0_{N}", 1, 7, 4, "", Printed::S32, REG(r.xyWindow[n].nor[2])},
             {"nor_y1_{N}", 1, 7, 4, "", Printed::S32, REG(r.xyWindow[n].nor[3])},
             {"big_x0_{N}", 1, 7, 4, "", Printed::S32, REG(r.xyWindow[n].big[0])},
             {"big_x1_{N}", 1, 7, 4, "", Printed::S32, REG(r.xyWindow[n].big[1])},
             {"big_y0_{N}", 1, 7, 4, "", Printed::S32, REG(r.xyWindow[n].big[2])},
             {"big_y1_{N}", 1, 7, 4, "", Printed::S32, REG(r.xyWindow[n].big[3])}}},
        {1, {{"pre_wbgain_inv_r", 1, 7, 4, "", Printed::U16, REG(r.pre_wbgain_inv_r)},
             {"pre_wbgain_inv_g", 1, 7, 4, "", Printed::U16, REG(r.pre_wbgain_inv_g)},
             {"pre_wbgain_inv_b", 1, 7, 4, "", Printed::U16, REG(r.pre_wbgain_inv_b)}}},
        {1, {{"multiwindow_en", 1, 15, 4, "", Printed::U8, REG(r.multiwindow_en)}}},
        {4, {{"multiwindow{N}_h_offs", 1, 10, 4, "", Printed::U16, REG(r.multiwindow[n][0])},
             {"multiwindow{N}_v_offs", 1, 10, 4, "", Printed::U16, REG(r.multiwindow[n][1])},
             {"multiwindow{N}_h_size", 1, 10, 4, "", Printed::U16, REG(r.multiwindow[n][2])},
             {"multiwindow{N}_v_size", 1, 10, 4, "", Printed::U16, REG(r.multiwindow[n][3])}}},
        {7, {{"exc_wp_region{N}_excen0", 1, 5, 4, "", Printed::U8, REG(r.excRegion[n].excen0)},
             {"exc_wp_region{N}_excen1", 1, 5, 4, "", Printed::U8, REG(r.excRegion[n].excen1)},
             {"exc_wp_region{N}_measen", 1, 3, 4, "", Printed::U8, REG(r.excRegion[n].measen)},
             {"exc_wp_region{N}_domain", 1, 8, 4, "", Printed::S32, REG(r.excRegion[n].domain)},
             {"exc_wp_region{N}_xu0", 1, 10, 4, "", Printed::S32, REG(r.excRegion[n].xu0)},
             {"exc_wp_region{N}_xu1", 1, 10, 4, "", Printed::S32, REG(r.excRegion[n].xu1)},
             {"exc_wp_region{N}_yv0", 1, 10, 4, "", Printed::S32, REG(r.excRegion[n].yv0)},
             {"exc_wp_region{N}_yv1", 1, 10, 4, "", Printed::S32, REG(r.excRegion[n].yv1)}}},
        {1, {{"wp_luma_weicurve_y{i}", 9, 5, 0, "", Printed::U8, REG(r.wp_luma_weicurve_y[i])}}},
        {1, {{"wp_luma_weicurve_w{i}", 9, 5, 0, "", Printed::U8, REG(r.wp_luma_weicurve_w[i])}}},
        {1, {{"wp_blk_wei_w[{i}]", 225, 10, 0, "", Printed::U8, REG(r.wp_blk_wei_w[i])}}},
        {1, {{"blk_rtdw_measure_en", 1, 10, 4, "", Printed::U8, REG(r.blk_rtdw_measure_en)}}},
    };
    return table;
}

#undef REG

// Only the very first vertex line carries the region comment.
const char *const kVertexComment = "//uv detect white point region vertex and inverse slope";

std::string expandName(const char *pattern, int n, int i)
{
    std::string name = pattern;
    // Each key is replaced once, at its first occurrence, and is three characters long.
    // rotu{i}_ls{N} with N 2 and i 3 becomes rotu3_ls2; a name without a key is returned
    // unchanged.
    for (auto [key, value] : {std::pair<const char *, int>{"{N}", n}, {"{i}", i}}) {
        const size_t at = name.find(key);
        if (at != std::string::npos)
            name.replace(at, 3, std::to_string(value));
    }
    return name;
}

long long printedValue(Printed printed, int64_t v)
{
    // Casts to the register's width and sign: 300 as U8 gives 44, -1 as U16 gives 65535, and 40000
    // as S16 gives -25536.
    switch (printed) {
    case Printed::U8: return static_cast<uint8_t>(v);
    case Printed::U16: return static_cast<uint16_t>(v);
    case Printed::S16: return static_cast<int16_t>(v);
    case Printed::S32: return static_cast<int32_t>(v);
    case Printed::Zero: return 0;
    }
    // Reached only for a value outside the listed enumerators.
    return 0;
}

void writeRegisterLines(QByteArray &f, const AwbStatsRegisters &r)
{
    // The loops nest group, N, row and i, so a row with a count above 1 prints all its i values
    // before the next row.
    for (const RegisterGroup &group : registerTable()) {
        for (int n = 0; n < group.repeat; ++n) {
            for (const RegisterRow &row : group.rows) {
                for (int i = 0; i < row.count; ++i) {
                    const std::string name = expandName(row.name, n, i);
                    const char *comment = row.comment;
                    // Only N 0's first vertex line carries the region comment; the table's own
                    // comment there is empty.
                    if (name == "vertex0_u_0")
                        comment = kVertexComment;
                    // %*s with an empty string prints the given number of blanks. For example, en
                    // prints "g_awb_para.sw_rawawb_en", 13 blanks, "=", 4 blanks and then
                    // "1;//rawawb enable" when r.en is 1.
                    appendf(f, "g_awb_para.sw_rawawb_%s%*s=%*s%lld;%s\n", name.c_str(),
                                 row.blanksBefore, "", row.blanksAfter, "",
                                 printedValue(row.printed, row.value(r, n, i)), comment);
                }
            }
        }
    }
}

void writeSummary(QByteArray &f, const AwbStatsRegisters &r)
{
    // light_num is printed as stored, but the per-light loops stop at AwbStats::kLights.
    const int lights = std::min<int>(r.light_num, AwbStats::kLights);
    // The header lines print raw register values with %d, one group of fields per line.
    appendf(f, "lightNum:%d\n", r.light_num);
    appendf(f, "dsMode rate:%d\n", r.wind_size);
    appendf(f,
                 "uvDetectionEnable(%d,%d),xyDetectionEnable(%d,%d),threeDyuvEnable(%d,%d),"
                 "the light source slecetion to 3dyuv is :[%d,%d,%d,%d]\n",
                 r.uv_en0, r.uv_en1, r.xy_en0, r.xy_en1, r.yuv3d_en0, r.yuv3d_en1,
                 r.yuv3d_ls_idx[0], r.yuv3d_ls_idx[1], r.yuv3d_ls_idx[2], r.yuv3d_ls_idx[3]);
    appendf(f, "windowSet:%d,%d,%d,%d\n", r.h_offs, r.v_offs, r.h_size, r.v_size);
    // Maxima, then minima, each in R, G, B, Y order.
    appendf(f, "limit: %d,%d,%d,%d,  %d,%d,%d,%d  \n", r.r_max, r.g_max, r.b_max, r.y_max,
                 r.r_min, r.g_min, r.b_min, r.y_min);
    appendf(f, "yuvRange_param:\n");
    // Covers only the four 3D-YUV slots; a slot whose light index is AwbStats::kNoLight prints
    // nothing.
    for (int L = 0; L < 4; ++L) {
        if (r.yuv3d_ls_idx[L] == AwbStats::kNoLight)
            continue;
        const AwbYuvRangeRegisters &y = r.yuvRange[L];
        appendf(f, "lineP1:");
        for (int v : {int(y.coor_x1_u), int(y.coor_x1_v), int(y.coor_x1_y)})
            appendf(f, "%d,", v);
        appendf(f, "vP1P2:");
        for (int v : {int(y.vec_x21_u), int(y.vec_x21_v), int(y.vec_x21_y)})
            appendf(f, "%d,", v);
        appendf(f, "disP1P2:%d\n", y.dis_x1x2);
        appendf(f, "thcurve_u:");
        // Five entries of each threshold curve are printed, each followed by a comma.
        for (int k = 0; k < 5; ++k)
            appendf(f, "%d,", y.rotu[k]);
        appendf(f, "\nthcure_th:");
        for (int k = 0; k < 5; ++k)
            appendf(f, "%d,", y.th[k]);
        appendf(f, "\n");
    }
    appendf(f, "\nrgb2xy pseudoLuminanceWeight: ");
    appendf(f, "%d,%d,%d\n  ", r.wt0, r.wt1, r.wt2);
    appendf(f, "\nrgb2xy pseudoLuminanceWeight: ");
    // The nine matrix values are printed in x, y, z order, three per row, each followed by a
    // comma.
    for (int v : {r.mat0_x, r.mat1_x, r.mat2_x, r.mat0_y, r.mat1_y, r.mat2_y, r.mat0_z, r.mat1_z,
                  r.mat2_z})
        appendf(f, "%d,", v);
    appendf(f, "\nxyRange_param:\n");
    // For each light, the normal, big and small XY windows, four values each.
    for (int j = 0; j < lights; ++j) {
        const AwbXyWindowRegisters &w = r.xyWindow[j];
        appendf(f, "%d: norRange speRange smalRange", j);
        appendf(f, "[");
        appendf(f, "%d,%d,", w.nor[0], w.nor[1]);
        appendf(f, "] [");
        appendf(f, "%d],%d],", w.nor[2], w.nor[3]);
        appendf(f, "] [");
        appendf(f, "[%d,[%d,", w.big[0], w.big[1]);
        appendf(f, "] [");
        appendf(f, "%d],%d],", w.big[2], w.big[3]);
        appendf(f, "] [");
        appendf(f, "[%d,[%d,", w.sma[0], w.sma[1]);
        appendf(f, "] [");
        appendf(f, "%d],%d],", w.sma[2], w.sma[3]);
        appendf(f, "]\n ");
    }
    appendf(f, "\n");
    // For each light, the five UV vertices, then the four inverse slopes, with no leading light
    // number.
    for (int k = 0; k < lights; ++k) {
        const AwbUvRegionRegisters &g = r.uvRegion[k];
        for (int i = 0; i < 5; ++i)
            appendf(f, "%d,", g.vertex_u[i]);
        appendf(f, "]  v:[");
        for (int i = 0; i < 5; ++i)
            appendf(f, "%d,", g.vertex_v[i]);
        appendf(f, "]\n u-v line k:");
        for (int i = 0; i < 4; ++i)
            appendf(f, "%d,", g.islope[i]);
        appendf(f, "\n");
    }
}

} // namespace

// regs is taken by value and only read. Both files are tried even when the first fails. The method
// returns false if either write failed, adding each failure's message to errors when a list is
// given.
bool AwbStatsModel::writeRegisterFile(AwbStatsRegisters regs, QStringList *errors) const
{
    // The folder is the user's switch: without it nothing is written, and nothing said.
    if (!QFileInfo(QStringLiteral("./tmp")).isDir())
        return true;
    bool written = true;
    auto save = [&](const char *path, const QByteArray &text) {
        QString error;
        if (SafeSave::write(QString::fromLatin1(path), text, false, &error))
            return;
        written = false;
        if (errors)
            errors->append(error);
    };
    QByteArray lines;
    // The register lines and the summary are each built fully in memory before their write; both
    // paths are relative to the working directory, as the ./tmp check is.
    writeRegisterLines(lines, regs);
    save("./tmp/config_derad_demo_s.txt", lines);
    QByteArray summary;
    writeSummary(summary, regs);
    save("./tmp/out_conf2_s.c", summary);
    return written;
}
