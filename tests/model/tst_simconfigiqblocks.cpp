// The blocks of the simulator's configuration that carry IQ values, and the lens-shading
// files beside it, from hand-made records.
#include "ConfigDat.h"
#include "SimConfigBlocks.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

// Gives "<missing>" instead of an empty array, so an absent file fails comparisons and is never
// mistaken for an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Clears the whole fixed-size field and copies at most N - 1 bytes, so the last byte always stays
// zero and the field stays terminated; longer text is cut, and an empty text leaves the field all
// zero.
template <std::size_t N> void setText(char (&field)[N], const char *text)
{
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// Writes what `write` puts into a sink and gives the bytes.
template <class F> QByteArray written(F write)
{
    // The sink writes inside a temporary folder that is removed on return, so the bytes are read
    // back first; a failed commit gives "<not written>", which no expected text contains.
    QTemporaryDir dir;
    TextSink out(dir.filePath("block.dat"), TextSink::Text);
    write(out);
    if (!out.commit())
        return "<not written>";
    return readFile(dir.filePath("block.dat"));
}

std::unique_ptr<LscIqBlock> lscBlock()
{
    auto block = std::make_unique<LscIqBlock>();
    // The record is zeroed byte by byte, so every field not set below, including lights and tables
    // past the counts, reads as zero.
    std::memset(block.get(), 0, sizeof(LscIqBlock));
    block->enable = block->damp_enable = 1;
    // Case 0 gets two lights, A and D65; case 2 gets one, GRAY, which lensShadingFiles shows is
    // not counted in the gain file.
    block->lightCount[0] = 2;
    setText(block->lights[0][0].name, "A");
    block->lights[0][0].wbGain[0] = 1.25f;
    block->lights[0][0].wbGain[1] = 2.5f;
    const float gains[4] = {1, 4, 8, 16}, vig[4] = {100, 100, 90, 70};
    std::memcpy(block->lights[0][0].gains, gains, sizeof gains);
    std::memcpy(block->lights[0][0].vig, vig, sizeof vig);
    setText(block->lights[0][1].name, "D65");
    block->lights[0][1].wbGain[0] = 1.875f;
    block->lights[0][1].wbGain[1] = 1.5f;
    block->lightCount[2] = 1;
    setText(block->lights[2][0].name, "GRAY");
    block->lights[2][0].wbGain[0] = 9.0f;
    // Three tables: two at 1920x1080 and one at 2688x1520, so a 1920x1080 write yields two
    // BasicTune files.
    block->tableCount = 3;
    const char *names[3] = {"1920x1080_A_100", "2688x1520_A_100", "1920x1080_D65_70"};
    const char *res[3] = {"1920x1080", "2688x1520", "1920x1080"};
    const char *ill[3] = {"A", "A", "D65"};
    const float vigs[3] = {100, 100, 70};
    for (int k = 0; k < 3; ++k) {
        LscTableRecord &t = block->tables[k];
        setText(t.name, names[k]);
        setText(t.resolution, res[k]);
        setText(t.illumination, ill[k]);
        t.vignetting = vigs[k];
        for (int i = 0; i < 8; ++i) {
            t.LscXSizeTbl[i] = 120;
            // Odd indices get 68 and even ones 67, so the Y sizes read 67 68 67 68 67 68 67 68.
            t.LscYSizeTbl[i] = uint16_t(i % 2 ? 68 : 67);
        }
        // Each of the four channels holds 289 samples valued 1024 + 1000 × channel + index: red
        // runs 1024 to 1312, and the later channels start at 2024, 3024 and 4024.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 289; ++i)
                t.samples[c][i] = uint16_t(1024 + c * 1000 + i);
    }
    return block;
}

} // namespace

class TestSimConfigIqBlocks : public QObject
{
    Q_OBJECT

private slots:
    void pipelineOfTheYuvWorker();
    void ccmWithoutLightsOrMatrices();
    void ccmValues_data();
    void ccmValues();
    void blcDpccDemosaicGammaGic();
    void lensShadingFiles();
    void tableNameLeavingTheFolderWritesNothingOutside_data();
    void tableNameLeavingTheFolderWritesNothingOutside();
};

void TestSimConfigIqBlocks::pipelineOfTheYuvWorker()
{
    const auto modules = makeYuvWorkerModuleList();
    const QByteArray text = written([&](TextSink &out) { writeSimPipelineBlock(out, modules.data(), int(modules.size())); });
    // The pipeline table declares 27 rows of 5 columns: a header row and 26 modules.
    QVERIFY(text.startsWith("title \"PipeLine\"\r\n\r\ntable \"pipeline\" \"string\" 27 5 0 0\r\n"
                            "module pipeline_en version dbgpng dbgyuv \r\nBLC enable V1 close close\r\n"));
    QVERIFY(text.endsWith("FISH disable V1 close close\r\n\r\n\r\n\r\n"));
    ConfigDat config;
    QString error;
    QVERIFY2(parseConfigDat(text, &config, &error), qPrintable(error));
    const ConfigTable *table = config.table("PipeLine", "pipeline");
    QCOMPARE(table->cells.size(), 27);
    QStringList open, enabled;
    // Starts at 1 to skip the header row; column 4 holds open or close and column 1 enable or
    // disable.
    for (int i = 1; i < table->cells.size(); ++i) {
        QCOMPARE(table->cells.at(i).size(), 5);
        if (table->cells.at(i).at(4) == "open")
            open << table->cells.at(i).at(0);
        if (table->cells.at(i).at(1) == "enable")
            enabled << table->cells.at(i).at(0);
    }
    QCOMPARE(open, (QStringList{"CONV422", "CGC"}));
    QCOMPARE(enabled, (QStringList{"BLC", "DPC", "AWBG", "ZVDM", "CTK", "ZVGAMMA", "CSM", "CONV422"}));
}

void TestSimConfigIqBlocks::ccmWithoutLightsOrMatrices()
{
    auto ccm = std::make_unique<SimCcmRecord>();
    // All counts stay zero: no lights and no matrices.
    std::memset(ccm.get(), 0, sizeof(SimCcmRecord));
    const QByteArray text = written([&](TextSink &out) { writeSimCcmBlock(out, *ccm); });
    // With no lights, LIGHT_NUM is 0 and awb_parameter declares 0 rows and is directly followed by
    // regCoeff, which still declares one row.
    QVERIFY(text.contains("table \"LIGHT_NUM\" \"int\" 1 1 0 0\r\n0\r\n\r\n"
                          "table \"awb_parameter\" \"int\" 0 5 0 1\r\n"
                          "table \"regCoeff\" \"int\" 1 13 1 1\r\n"));
    // The header is expected exactly as listed, "is3" included, beside "iso0" to "iso2".
    QVERIFY(text.contains("table \"iso-sat\" \"int\" 1 8 1 0\r\n"
                          "\"iso0\" \"iso1\" \"iso2\" \"is3\" \"sat0\" \"sat1\" \"sat2\" \"sat3\"\r\n\r\n\r\n"));
    ConfigDat config;
    QString error;
    QVERIFY2(parseConfigDat(text, &config, &error), qPrintable(error));
    // ccm_curve_data keeps 18 rows even with no lights or matrices.
    QCOMPARE(config.table("CCM", "ccm_curve_data")->cells.size(), 18);
}

void TestSimConfigIqBlocks::ccmValues_data()
{
    QTest::addColumn<QVector<float>>("matrix");
    QTest::addColumn<float>("redGain");
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QByteArray>("awb");
    // The expected rows fit each coefficient less the identity's, times 128: 1.5 gives 64, -0.25
    // gives -32, 0.0078125 gives 1, and the identity gives all zeros; the offsets 3, -2, 1 close
    // each row.
    QTest::newRow("identity") << QVector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1} << 1.0f
                              << QByteArray("A_100 0 0 0 0 0 0 0 0 0 3 -2 1\r\n") << QByteArray("A 1024 1024 1024 2048\r\n");
    // A red gain of 0.50048828125 × 1024 = 512.5 is expected as 513; a gain of 1.0 gives 1024, and
    // the second gain of 2.0 gives 2048 in every row.
    QTest::newRow("diagonal 1.5") << QVector<float>{1.5f, 0, 0, 0, 1.5f, 0, 0, 0, 1.5f} << 0.50048828125f
                                  << QByteArray("A_100 64 0 0 0 64 0 0 0 64 3 -2 1\r\n")
                                  << QByteArray("A 513 1024 1024 2048\r\n");
    QTest::newRow("off-diagonal") << QVector<float>{1.25f, -0.25f, 0.0078125f, 0, 1, 0, 0, 0, 1} << 1.0f
                                  << QByteArray("A_100 32 -32 1 0 0 0 0 0 0 3 -2 1\r\n")
                                  << QByteArray("A 1024 1024 1024 2048\r\n");
}

void TestSimConfigIqBlocks::ccmValues()
{
    QFETCH(QVector<float>, matrix);
    QFETCH(float, redGain);
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, awb);
    auto ccm = std::make_unique<SimCcmRecord>();
    std::memset(ccm.get(), 0, sizeof(SimCcmRecord));
    ccm->lightCount = 1;
    setText(ccm->lights[0].name, "A");
    ccm->lights[0].awbGain[0] = redGain;
    ccm->lights[0].awbGain[1] = 2.0f;
    const float gains[4] = {1, 2, 4, 8}, sat[4] = {100, 100, 90, 50};
    std::memcpy(ccm->lights[0].gains, gains, sizeof gains);
    std::memcpy(ccm->lights[0].sat, sat, sizeof sat);
    ccm->matrixCount = 1;
    setText(ccm->matrices[0].name, "A_100");
    // The nine coefficients go in row by row.
    std::copy(matrix.begin(), matrix.end(), ccm->matrices[0].ccMatrix);
    ccm->matrices[0].ccOffsets[0] = 3;
    ccm->matrices[0].ccOffsets[1] = -2;
    ccm->matrices[0].ccOffsets[2] = 1;
    // gain doubles from 1 to 256 and scale falls by 0.05 from 1.0 to 0.6 over nine steps; the
    // ccm_alpha_scale line shows scale with one decimal.
    for (int i = 0; i < 9; ++i) {
        ccm->gain[i] = float(1 << i);
        ccm->scale[i] = 1.0f - 0.05f * i;
    }
    ccm->damp_enable = true;
    const QByteArray text = written([&](TextSink &out) { writeSimCcmBlock(out, *ccm); });
    QVERIFY2(text.contains("\"regOffsetB\"\r\n" + row + "\r\n"), text.constData());
    // With one light and one matrix, awb_parameter declares 1 row and regCoeff 2 rows.
    QVERIFY(text.contains("table \"awb_parameter\" \"int\" 1 5 0 1\r\n" + awb + "table \"regCoeff\" \"int\" 2 13 1 1\r\n"));
    QVERIFY(text.contains("\"ISO\" \"50\" \"100\" \"200\" \"400\" \"800\" \"1600\" \"3200\" \"6400\" \"12800\" \r\n"
                          "ccm_alpha_scale 1.0 0.9 0.9 0.9 0.8 0.8 0.7 0.6 0.6 \r\n\r\n"));
    // The light's four gains with two decimals, then its four saturations as integers.
    QVERIFY(text.contains("1.00 2.00 4.00 8.00 100 100 90 50 \r\n\r\n\r\n"));
    QVERIFY(text.contains("table \"ccm_damp_enable\" \"int\" 1 1 0 0\r\n1\r\n\r\n\r\n\r\n"));
    ConfigDat config;
    QString error;
    QVERIFY2(parseConfigDat(text, &config, &error), qPrintable(error));
}

void TestSimConfigIqBlocks::blcDpccDemosaicGammaGic()
{
    SimBlcRecord blc{};
    // 256.5 is expected as 257 in R_BLACK_LEVEL; the other channels are whole numbers and appear
    // as set.
    blc.R_Channel[0] = 256.5f;
    blc.Gr_Channel[0] = 257;
    blc.Gb_Channel[0] = 258;
    blc.B_Channel[0] = 259;
    SimDpccRecord dpcc{};
    // 50 << i runs 50, 100, ..., 50 × 4096 = 204800 over thirteen ISO steps; the last one is the
    // cell just before the mode_zv row.
    for (int i = 0; i < 13; ++i)
        dpcc.ISO[i] = float(50 << i);
    SimDebayerRecord debayer{};
    const int8_t f1[5] = {-2, 2, 0, 2, -2};
    std::memcpy(debayer.debayer_filter1, f1, 5);
    // Nine ISO steps from 50 to 12800, with sharp_strength running 4 to 12 beside them.
    for (int i = 0; i < 9; ++i) {
        debayer.ISO[i] = uint32_t(50 << i);
        debayer.sharp_strength[i] = uint8_t(4 + i);
        debayer.debayer_hf_offset[i] = uint16_t(1000 + i);
    }
    debayer.debayer_shift_num = 2;
    SimGammaRecord gamma{};
    // 45 values 0, 91, 182, ... make the second row of gamma_table, whose first row holds the
    // positions.
    for (int i = 0; i < 45; ++i)
        gamma.Gamma_curve[i] = float(i * 91);
    SimGicRecord gic{};
    for (int i = 0; i < 9; ++i) {
        // globalStrength runs 0, 0.25, ... 2.0 and is expected with one decimal.
        gic.ISO[i] = float(50 << i);
        gic.globalStrength[i] = 0.25f * i;
        gic.diff_clip[i] = 32767;
    }
    gic.gr_ration = 1;
    const QByteArray text = written([&](TextSink &out) {
        // The order of these calls is the order of the blocks in the text; the LSC and 3A blocks
        // take no record.
        writeSimBlcBlock(out, blc);
        writeSimDpccBlock(out, dpcc);
        writeSimLscBlock(out);
        writeSim3aBlock(out);
        writeSimDemosaicBlock(out, debayer);
        writeSimGammaBlock(out, gamma);
        writeSimGicBlock(out, gic);
    });
    QVERIFY(text.contains("R_BLACK_LEVEL 257\r\nGR_BLACK_LEVEL 257\r\nGB_BLACK_LEVEL 258\r\nB_BLACK_LEVEL 259\r\n\r\n\r\n\r\n\r\n"));
    QVERIFY(text.contains("\"ISO\" \"50\" \"100\" \"200\""));
    QVERIFY(text.contains("\"204800\"\r\nmode_zv_0_img_1 1 1 1 1 1 1 1 1 1 1 1 1 1\r\n"));
    // The LSC block refers to the gain file by a backslash path.
    QVERIFY(text.contains("LSC2 lsc2_param_table\\ref_lsc2_gain.dat\r\n"));
    QVERIFY(text.contains("table \"sw_debayer_filter1\" \"char\" 1 5 0 0\r\n-2 2 0 2 -2 \r\n\r\n"));
    QVERIFY(text.contains("\"ISO\" \"50\" \"100\" \"200\" \"400\" \"800\" \"1600\" \"3200\" \"6400\" \"12800\" \r\n"
                          "sharp_strength 4 5 6 7 8 9 10 11 12\r\n\r\n"));
    QVERIFY(text.contains("register \"sw_debayer_shift_num\" \"int\"\r\n2\r\n\r\n\r\n\r\n"));
    QVERIFY(text.contains("table \"gamma_table\" \"int\" 2 45 0 0\r\n0 1 2 3 4 5 6 7 8 10 12 14 16 20 "));
    QVERIFY(text.contains("2048 2560 3072 3584 4096 \r\n0 91 182 "));
    QVERIFY(text.contains("globalStrength 0.0 0.3 0.5 0.8 1.0 1.3 1.5 1.8 2.0 \r\n"));
    QVERIFY(text.contains("noiseCurve_1 1.2188 1.9900 3.1014 2.7964 6.0921 17.1859 38.1249 71.7295 121.3289 \r\n"));
    QVERIFY(text.contains("table \"sw_gr_ration\" \"int\" 1 1 0 0\r\n1\r\n\r\n"));
    ConfigDat config;
    QString error;
    QVERIFY2(parseConfigDat(text, &config, &error), qPrintable(error));
    // Unlike the fixed blocks, every row of these tables, header included, has exactly the
    // declared column count.
    for (const ConfigSection &section : config.sections)
        for (const ConfigTable &table : section.tables)
            for (const QStringList &row : table.cells)
                QVERIFY2(row.size() == table.columns,
                         qPrintable(QString("%1/%2: %3 cells").arg(section.title, table.name).arg(row.size())));
    // 16 + 3 gives 19 GIC tables; the 45 gamma positions match gamma_table's 45 columns.
    QCOMPARE(config.section("GIC")->tables.size(), 16 + 3);
    QCOMPARE(int(simGammaPositions().size()), 45);
}

void TestSimConfigIqBlocks::lensShadingFiles()
{
    QTemporaryDir dir;
    const auto block = lscBlock();
    QStringList notes;
    // Only tables at 1920x1080 are written; notes stay empty when every table name is usable.
    QVERIFY(writeLsc2GainFile(block.get(), dir.path().toLatin1().constData(), "ref_lsc2_gain.dat", "1920x1080", &notes));
    QVERIFY(notes.isEmpty());
    const QByteArray gain = readFile(dir.filePath("lsc2_param_table/ref_lsc2_gain.dat"));
    // light_num is 2, the two lights of case 0; gains take four decimals in fields ten wide; the
    // 2688x1520 table is not listed; the second gain-vig row is zeros since the D65 light's gains
    // and vig were never set.
    QCOMPARE(gain, QByteArray("//light_num\r\n2\r\n\r\n"
                              "//rgain-bgain\r\n    1.2500    2.5000\r\n    1.8750    1.5000\r\n"
                              "\r\n//lightname-path\r\n"
                              "A_100     lsc2_param_table/1920x1080_A_100_BasicTune.txt\r\n"
                              "D65_70     lsc2_param_table/1920x1080_D65_70_BasicTune.txt\r\n"
                              "\r\n//gain-vig\r\n1 4 8 16 100 100 90 70 \r\n0 0 0 0 0 0 0 0 \r\n"
                              "//lsc2-damp-enable\r\n1\r\n"));
    // Only the two 1920x1080 tables get BasicTune files, beside the gain file itself.
    QStringList files = QDir(dir.filePath("lsc2_param_table")).entryList(QDir::Files);
    QCOMPARE(files, (QStringList{"1920x1080_A_100_BasicTune.txt", "1920x1080_D65_70_BasicTune.txt", "ref_lsc2_gain.dat"}));
    const QList<QByteArray> lines = readFile(dir.filePath("lsc2_param_table/1920x1080_D65_70_BasicTune.txt")).split('\n');
    // The D65 table's vignetting of 70 becomes the compensation percentage.
    QCOMPARE(lines.at(0), QByteArray("LSC_Compensation_Percentage = 70;\r"));
    QCOMPARE(lines.at(1), QByteArray("LSC_SECT_SIZE_X = [120 120 120 120 120 120 120 120];\r"));
    QCOMPARE(lines.at(2), QByteArray("LSC_SECT_SIZE_Y = [67 68 67 68 67 68 67 68];\r"));
    QCOMPARE(lines.at(3), QByteArray("LSC_SAMPLES_red = [\t 1024  1025  1026  1027  1028  1029  1030  1031  1032  "
                                     "1033  1034  1035  1036  1037  1038  1039  1040  \r"));
    QCOMPARE(lines.at(19), QByteArray("\t 1296  1297  1298  1299  1300  1301  1302  1303  1304  1305  1306  1307  "
                                      "1308  1309  1310  1311  1312  ];\r"));
    QCOMPARE(lines.at(20), QByteArray("\r"));
    QVERIFY(lines.at(21).startsWith("LSC_SAMPLES_greenAtRedLine = [\t 2024  "));
    QVERIFY(lines.at(39).startsWith("LSC_SAMPLES_greenAtBlueLine = [\t 3024  "));
    QVERIFY(lines.at(57).startsWith("LSC_SAMPLES_blue = [\t 4024  "));
    // 3 header lines, 4 channels × (17 sample lines + 1 empty) = 72, plus the empty piece split
    // leaves after the final LF: 76.
    QCOMPARE(lines.size(), 4 * 18 + 3 + 1);
}

void TestSimConfigIqBlocks::tableNameLeavingTheFolderWritesNothingOutside_data()
{
    QTest::addColumn<QByteArray>("name");
    // Each name would lead out of lsc2_param_table, into a subfolder, or to no usable file name.
    QTest::newRow("parent") << QByteArray("../x");
    QTest::newRow("backslash parent") << QByteArray("..\\x");
    QTest::newRow("slash") << QByteArray("sub/x");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("control character") << QByteArray("a\nb");
}

void TestSimConfigIqBlocks::tableNameLeavingTheFolderWritesNothingOutside()
{
    QFETCH(QByteArray, name);
    QTemporaryDir root;
    const QString configDir = root.filePath("simulator/config");
    // The config folder sits two levels below the root, so a name climbing out of it would still
    // land under the root and be found below.
    QVERIFY(QDir().mkpath(configDir));
    auto block = lscBlock();
    // Only table 0, the A table, gets the bad name; the D65 table keeps its own.
    setText(block->tables[0].name, name.constData());
    QStringList notes;
    // The write still succeeds: the bad table is skipped with exactly one note containing "no file
    // name".
    QVERIFY(writeLsc2GainFile(block.get(), configDir.toLatin1().constData(), "ref_lsc2_gain.dat", "1920x1080", &notes));
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes.at(0).contains("no file name"));
    const QByteArray gain = readFile(configDir + "/lsc2_param_table/ref_lsc2_gain.dat");
    QVERIFY(!gain.contains("A_100"));
    QVERIFY(gain.contains("D65_70     lsc2_param_table/1920x1080_D65_70_BasicTune.txt"));
    // Walks the whole root, so a file written anywhere above or beside the config folder would
    // show up in the list.
    QStringList all;
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(root.path()).relativeFilePath(it.next());
    all.sort();
    QCOMPARE(all, (QStringList{"simulator/config/lsc2_param_table/1920x1080_D65_70_BasicTune.txt",
                               "simulator/config/lsc2_param_table/ref_lsc2_gain.dat"}));
    // Called on its own, the BasicTune writer refuses the same name.
    QVERIFY(!writeLscBasicTuneFile(block.get(), 0, name.constData(), "1920x1080", configDir.toLatin1().constData()));
}

QTEST_GUILESS_MAIN(TestSimConfigIqBlocks)
#include "tst_simconfigiqblocks.moc"
