/*
 * Checks AwbStatsModel::writeRegisterFile, which writes two files into ./tmp of the current
 * directory. One is a register listing, config_derad_demo_s.txt, holding one
 * "g_awb_para.sw_rawawb_<name> = <value>;<comment>" line per field; the other is a summary,
 * out_conf2_s.c. The listing is compared line by line with expectedLines, using a record filled
 * with 0xFF so that each field's width and signedness shows in its printed value. Other tests
 * check chosen values, the exact summary text, the effect of light_num, a missing tmp folder, and
 * writes that fail for lack of space. WorkingDirectory moves each test into its own temporary
 * directory.
 */
#include "AwbStatsModel.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// One expected line: name without the common prefix, the blanks around "=",
// the comment and the value printed when every byte of the record is 0xFF.
struct Expected
{
    QByteArray name;
    int before;
    int after;
    QByteArray comment;
    QByteArray value;
};

// Printed values of an all-0xFF record: unsigned fields as their maximum,
// signed ones as -1, the fixed fields as 0.
const QByteArray u8 = "255", u16 = "65535", s16 = "-1", s32 = "-1", zero = "0";

// Builds the 595 entries in listing order. Counted by group, these come to 38 before the UV
// vertices, 84 for the seven UV regions, 12 for the YUV matrix, 76 for the four light blocks, and
// further groups up to the 225 block weights and the final line.
QList<Expected> expectedLines()
{
    QList<Expected> e;
    auto add = [&e](const QByteArray &name, int before, int after, const QByteArray &value,
                    const QByteArray &comment = QByteArray()) {
        // The lambda takes the value before the comment, but the struct stores the comment first,
        // so the arguments are reordered here.
        e.append({name, before, after, comment, value});
    };
    const QByteArray uv = "//uv detect  enable for all  light";
    const QByteArray xy = "//xy detect  enable for each light";
    // Names omit the "sw_rawawb_" prefix, which the comparison adds.
    add("en", 13, 4, u8, "//rawawb enable");
    add("xy_en0", 10, 4, u8, xy);
    add("uv_en0", 10, 4, u8, uv);
    add("3dyuv_en0", 10, 4, u8, uv);
    add("xy_en1", 10, 4, u8, xy);
    add("uv_en1", 10, 4, u8, uv);
    add("3dyuv_en1", 10, 4, u8, uv);
    for (const char *n : {"wp_blk_wei_en0", "wp_blk_wei_en1", "blk_measure_enable"})
        add(n, 4, 4, u8);
    for (const char *n : {"blk_measure_mode", "blk_measure_xytype", "blk_measure_illu_idx"})
        add(n, 5, 4, s32);
    add("blk_with_luma_wei_en", 2, 4, u8);
    add("wp_luma_wei_en0", 3, 4, u8);
    add("wp_luma_wei_en1", 3, 4, u8);
    add("wp_hist_xytype", 4, 4, s32);
    for (int i = 0; i < 4; ++i)
        add("3dyuv_ls_idx" + QByteArray::number(i), 7, 4, u16);
    add("meas_flag", 6, 4, zero, "//rawawb measurament flag");
    add("light_num", 6, 4, u8, " //measurment light num ,0~7");
    add("rd_ram_en", 6, 4, zero, "//read ram enable in case rawawb stuck");
    add("ram_offs", 7, 4, zero, " //read ram offset addr in any case");
    add("h_offs", 9, 4, u16, "//crop h_offs mod 2 == 0");
    add("v_offs", 9, 4, u16, "//crop v_offs mod 2 == 0");
    add("h_size", 9, 4, u16, "//crop h_size,8x8:mod 8==0,4x4:mod 4==0");
    add("v_size", 9, 4, u16, "//crop v_size,8x8:mod 8==0,4x4:mod 4==0");
    add("wind_size", 6, 4, "1", "//downscale,1:8x8,0:4x4");
    for (const char *n : {"r_max", "g_max", "b_max", "y_max", "r_min", "g_min", "b_min", "y_min"})
        add(n, 10, 4, u16);
    // Each of the seven regions has four vertices with u and v, then four inverse slopes. Only the
    // very first vertex line carries a comment.
    for (int N = 0; N < 7; ++N) {
        for (int k = 0; k < 4; ++k)
            for (const char *c : {"u", "v"})
                add(QByteArray("vertex") + QByteArray::number(k) + "_" + c + "_"
                        + QByteArray::number(N),
                    4, 4, u16,
                    N == 0 && k == 0 && c[0] == 'u'
                        ? "//uv detect white point region vertex and inverse slope"
                        : "");
        for (const char *s : {"01", "12", "23", "30"})
            add(QByteArray("islope") + s + "_" + QByteArray::number(N), 6, 4, s32);
    }
    for (const char *c : {"u", "v", "y"}) {
        for (int k = 0; k < 3; ++k)
            add("rgb2ryuvmat" + QByteArray::number(k) + "_" + c, 1, 8, s16);
        add(QByteArray("rgb2ryuvofs_") + c, 1, 8, s16);
    }
    // Four light blocks, ls0 to ls3, each with 19 lines.
    for (int L = 0; L < 4; ++L) {
        const QByteArray ls = "_ls" + QByteArray::number(L);
        for (int k = 0; k < 6; ++k)
            add("rotu" + QByteArray::number(k) + ls, 1, 8, u8);
        for (int k = 0; k < 6; ++k)
            add("th" + QByteArray::number(k) + ls, 1, 8, u16);
        for (const char *c : {"_u", "_v", "_y"})
            add("coor_x1" + ls + c, 1, 4, u16);
        for (const char *c : {"_u", "_v", "_y"})
            add("vec_x21" + ls + c, 1, 4, s16);
        add("dis_x1x2" + ls, 1, 4, u8);
    }
    for (const char *n : {"wt0", "wt1", "wt2"})
        add(n, 12, 4, u16);
    for (const char *n : {"mat0_x", "mat1_x", "mat2_x", "mat0_y", "mat1_y", "mat2_y"})
        add(n, 9, 4, s16);
    // Windows 0 to 6, each with a nor set and a big set of x0, x1, y0, y1.
    for (int N = 0; N < 7; ++N)
        for (const char *w : {"nor", "big"})
            for (const char *c : {"_x0_", "_x1_", "_y0_", "_y1_"})
                add(QByteArray(w) + c + QByteArray::number(N), 7, 4, s32);
    for (const char *c : {"r", "g", "b"})
        add(QByteArray("pre_wbgain_inv_") + c, 7, 4, u16);
    add("multiwindow_en", 15, 4, u8);
    for (int M = 0; M < 4; ++M)
        for (const char *c : {"_h_offs", "_v_offs", "_h_size", "_v_size"})
            add("multiwindow" + QByteArray::number(M) + c, 10, 4, u16);
    for (int R = 0; R < 7; ++R) {
        const QByteArray p = "exc_wp_region" + QByteArray::number(R);
        add(p + "_excen0", 5, 4, u8);
        add(p + "_excen1", 5, 4, u8);
        add(p + "_measen", 3, 4, u8);
        add(p + "_domain", 8, 4, s32);
        for (const char *c : {"_xu0", "_xu1", "_yv0", "_yv1"})
            add(p + c, 10, 4, s32);
    }
    // The curve lines have no blank after "=".
    for (int k = 0; k < 9; ++k)
        add("wp_luma_weicurve_y" + QByteArray::number(k), 5, 0, u8);
    for (int k = 0; k < 9; ++k)
        add("wp_luma_weicurve_w" + QByteArray::number(k), 5, 0, u8);
    // Block weights are printed with a bracketed index, 0 to 224.
    for (int k = 0; k < 225; ++k)
        add("wp_blk_wei_w[" + QByteArray::number(k) + "]", 10, 0, u8);
    add("blk_rtdw_measure_en", 10, 4, u8);
    return e;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing file fails the comparisons instead
    // of aborting the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs every test in a fresh working directory that has a ./tmp folder.
class WorkingDirectory
{
public:
    // Pass false to leave out ./tmp, as the test of a missing folder needs. The previous directory
    // is saved before switching.
    explicit WorkingDirectory(bool withTmp)
        : m_previous(QDir::currentPath())
    {
        if (withTmp)
            QDir(m_dir.path()).mkdir("tmp");
        QDir::setCurrent(m_dir.path());
    }
    // The destructor body runs before m_dir is destroyed, so the process has left the temporary
    // directory by the time it is removed.
    ~WorkingDirectory() { QDir::setCurrent(m_previous); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// A zeroed record with a few distinct values, each placed so it can be found in the listing or in
// the summary.
AwbStatsRegisters sampleRegisters()
{
    AwbStatsRegisters r;
    // Clears every byte, padding included, before the chosen fields are set.
    std::memset(&r, 0, sizeof r);
    r.light_num = 2;
    r.wind_size = 1;
    r.uv_en0 = 1;
    r.yuv3d_ls_idx[0] = 1;
    r.yuv3d_ls_idx[1] = 7;
    r.yuv3d_ls_idx[2] = 7;
    r.yuv3d_ls_idx[3] = 0;
    r.h_size = 1920;
    r.v_size = 1080;
    r.r_max = 230;
    r.yuvRange[0].coor_x1_u = 160;
    r.yuvRange[0].vec_x21_u = -40;
    r.yuvRange[0].dis_x1x2 = 9;
    r.yuvRange[0].rotu[4] = 200;
    r.yuvRange[0].th[0] = 3;
    r.yuvRange[1].coor_x1_u = 999; // slot 1 is empty: not in the summary
    r.wt0 = 1024;
    r.mat0_x = -12;
    r.mat2_z = 7;
    r.xyWindow[1].nor[3] = -300;
    r.xyWindow[1].sma[0] = 55;
    r.uvRegion[1].vertex_u[4] = 17;
    r.uvRegion[1].islope[2] = -2048;
    return r;
}

} // namespace

class TestAwbRegisterFile : public QObject
{
    Q_OBJECT

private slots:
    void registerLinesFollowTable();
    void registerValuesAndSigns();
    void summaryText();
    void summaryWithoutLights();
    void missingTmpWritesNothing();
    void fullDiskKeepsTheOldFiles();
};

// With every byte 0xFF, unsigned fields print their maximum and signed ones -1, so a field read
// with the wrong width or sign changes its line.
void TestAwbRegisterFile::registerLinesFollowTable()
{
    WorkingDirectory wd(true);
    AwbStatsRegisters r;
    std::memset(&r, 0xFF, sizeof r);
    AwbStatsModel model;
    model.writeRegisterFile(r);
    const QByteArray text = readFile(wd.path() + "/tmp/config_derad_demo_s.txt");
    QVERIFY(text.endsWith('\n'));
    QVERIFY(!text.contains('\r'));
    // The final newline is dropped before splitting, so no empty last element is produced.
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    const QList<Expected> expected = expectedLines();
    QCOMPARE(expected.size(), 595);
    QCOMPARE(lines.size(), 595);
    // The first two lines are pinned as literal text, so a fault in the table itself cannot go
    // unnoticed.
    QCOMPARE(lines[0] + '\n',
             QByteArray("g_awb_para.sw_rawawb_en             =    255;//rawawb enable\n"));
    QCOMPARE(lines[1] + '\n',
             QByteArray("g_awb_para.sw_rawawb_xy_en0          =    255;//xy detect  enable for "
                        "each light\n"));
    for (int i = 0; i < 595; ++i) {
        const Expected &e = expected[i];
        const QByteArray want = "g_awb_para.sw_rawawb_" + e.name + QByteArray(e.before, ' ') + "="
                                + QByteArray(e.after, ' ') + e.value + ";" + e.comment;
        // The report gives a one-based line number together with both texts.
        if (lines[i] != want)
            QFAIL(qPrintable(QString("line %1: %2 instead of %3")
                                 .arg(i + 1)
                                 .arg(QString(lines[i]), QString(want))));
    }
}

void TestAwbRegisterFile::registerValuesAndSigns()
{
    WorkingDirectory wd(true);
    AwbStatsModel model;
    model.writeRegisterFile(sampleRegisters());
    const QByteArray text = readFile(wd.path() + "/tmp/config_derad_demo_s.txt");
    QCOMPARE(text.count('\n'), 595);
    // uvRegion[1].islope[2] is the third slope, "23", of region 1.
    QVERIFY(text.contains("g_awb_para.sw_rawawb_islope23_1      =    -2048;\n"));
    // xyWindow[1].nor[3] is the fourth of x0, x1, y0, y1, so the name is nor_y1_1.
    QVERIFY(text.contains("g_awb_para.sw_rawawb_nor_y1_1       =    -300;\n"));
    QVERIFY(text.contains("g_awb_para.sw_rawawb_vec_x21_ls0_u =    -40;\n"));
    // The listing prints slot 1 even though the summary leaves it out.
    QVERIFY(text.contains("g_awb_para.sw_rawawb_coor_x1_ls1_u =    999;\n"));
    QVERIFY(text.contains("g_awb_para.sw_rawawb_rotu4_ls0 =        200;\n"));
    QVERIFY(text.contains("g_awb_para.sw_rawawb_h_size         =    1920;//crop h_size"));
    QVERIFY(text.contains("g_awb_para.sw_rawawb_mat0_x         =    -12;\n"));
}

void TestAwbRegisterFile::summaryText()
{
    WorkingDirectory wd(true);
    AwbStatsModel model;
    model.writeRegisterFile(sampleRegisters());
    // light_num is 2, so two yuvRange blocks, two xyRange lines and two UV lines are expected.
    // mat0_x (-12) comes first and mat2_z (7) comes ninth in the second weight line. sma[0] of
    // window 1 shows as 55, and vertex_u[4] of region 1 shows as 17.
    const QByteArray expected =
        "lightNum:2\n"
        "dsMode rate:1\n"
        "uvDetectionEnable(1,0),xyDetectionEnable(0,0),threeDyuvEnable(0,0),the light source "
        "slecetion to 3dyuv is :[1,7,7,0]\n"
        "windowSet:0,0,1920,1080\n"
        "limit: 230,0,0,0,  0,0,0,0  \n"
        "yuvRange_param:\n"
        "lineP1:160,0,0,vP1P2:-40,0,0,disP1P2:9\n"
        "thcurve_u:0,0,0,0,200,\nthcure_th:3,0,0,0,0,\n"
        "lineP1:0,0,0,vP1P2:0,0,0,disP1P2:0\n"
        "thcurve_u:0,0,0,0,0,\nthcure_th:0,0,0,0,0,\n"
        "\nrgb2xy pseudoLuminanceWeight: 1024,0,0\n  "
        "\nrgb2xy pseudoLuminanceWeight: -12,0,0,0,0,0,0,0,7,"
        "\nxyRange_param:\n"
        "0: norRange speRange smalRange[0,0,] [0],0],] [[0,[0,] [0],0],] [[0,[0,] [0],0],]\n "
        "1: norRange speRange smalRange[0,0,] [0],-300],] [[0,[0,] [0],0],] [[55,[0,] [0],0],]\n "
        "\n"
        "0,0,0,0,0,]  v:[0,0,0,0,0,]\n u-v line k:0,0,0,0,\n"
        "0,0,0,0,17,]  v:[0,0,0,0,0,]\n u-v line k:0,0,-2048,0,\n";
    QCOMPARE(readFile(wd.path() + "/tmp/out_conf2_s.c"), expected);
}

void TestAwbRegisterFile::summaryWithoutLights()
{
    WorkingDirectory wd(true);
    AwbStatsRegisters r = sampleRegisters();
    // With light_num 0, the listing keeps all 595 lines, but the summary must end right after the
    // xyRange_param heading.
    r.light_num = 0;
    AwbStatsModel model;
    model.writeRegisterFile(r);
    QCOMPARE(readFile(wd.path() + "/tmp/config_derad_demo_s.txt").count('\n'), 595);
    const QByteArray summary = readFile(wd.path() + "/tmp/out_conf2_s.c");
    QVERIFY(summary.endsWith("0,0,7,\nxyRange_param:\n\n"));
    QVERIFY(!summary.contains("norRange"));
    QVERIFY(!summary.contains("u-v line"));
}

void TestAwbRegisterFile::missingTmpWritesNothing()
{
    WorkingDirectory wd(false);
    AwbStatsModel model;
    model.writeRegisterFile(sampleRegisters());
    // Without ./tmp, nothing at all may be created, not even the folder.
    QVERIFY(QDir(wd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Neither file fits: both failures are reported, in order, and both older files stay
// whole, with no temporary file left beside them.
void TestAwbRegisterFile::fullDiskKeepsTheOldFiles()
{
    WorkingDirectory wd(true);
    const QString registers = wd.path() + "/tmp/config_derad_demo_s.txt";
    const QString summary = wd.path() + "/tmp/out_conf2_s.c";
    // Seeds both files with 14 bytes, so any overwrite or truncation is visible.
    for (const QString &path : {registers, summary}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("an older file\n") == 14);
    }
    AwbStatsModel model;
    QStringList errors;
    bool written = true;
    {
        // The limit is scoped to this block, so the second write runs without it. isSet guards
        // against a test that passes only because no limit was applied.
        FileSizeLimit full(0);
        QVERIFY(full.isSet());
        written = model.writeRegisterFile(sampleRegisters(), &errors);
    }
    QVERIFY(!written);
    // The paths are reported as relative to the working directory, in the order the files are
    // written.
    QCOMPARE(errors, (QStringList{"Can not write file: ./tmp/config_derad_demo_s.txt (File too large)",
                                  "Can not write file: ./tmp/out_conf2_s.c (File too large)"}));
    QCOMPARE(readFile(registers), QByteArray("an older file\n"));
    QCOMPARE(readFile(summary), QByteArray("an older file\n"));
    QCOMPARE(QDir(wd.path() + "/tmp").entryList(QDir::Files),
             (QStringList{"config_derad_demo_s.txt", "out_conf2_s.c"}));
    // With room both are written, and nothing is said.
    errors.clear();
    // The limit has been lifted here, so the write must succeed and report nothing.
    QVERIFY(model.writeRegisterFile(sampleRegisters(), &errors));
    QVERIFY(errors.isEmpty());
    QCOMPARE(readFile(registers).count('\n'), 595);
}

// Runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestAwbRegisterFile)
#include "tst_awbregisterfile.moc"
