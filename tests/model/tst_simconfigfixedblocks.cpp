// The fixed blocks of the simulator's configuration file: their values, their shape as
// the simulator reads it, and their line ends.
#include "ConfigDat.h"
#include "SimConfigBlocks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives an empty array when the file cannot be opened, so a failed write shows up as the emptiness
// check in shapesAndLineEnds failing rather than as a parse of nothing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// All nine blocks, as the configuration writer puts them into the file.
QByteArray writeAll(int width, int height)
{
    // The temporary folder is removed when this function returns, so the file must be read back
    // before leaving; the order of the writer calls below is the order of the sections in the
    // file.
    QTemporaryDir dir;
    const QString path = dir.filePath("blocks.dat");
    TextSink out(path, TextSink::Text);
    writeSimBayerNrBlock(out);
    writeSimMergeBlock(out);
    writeSimHdrTmoBlock(out, width, height);
    writeSimUvnrBlock(out);
    writeSimYnrBlock(out);
    writeSimMfnrBlock(out);
    writeSimSharpBlock(out);
    writeSimEdgeFilterBlock(out);
    writeSimDehazeBlock(out);
    // A sink that fails to commit gives an empty array, and no partial file is read.
    if (!out.commit())
        return {};
    return readFile(path);
}

} // namespace

// Every table of a configuration: its rows hold as many cells as it declares columns,
// apart from the luma-point tables, whose header row names nine points over eight values.
void checkTableShapes(const ConfigDat &config)
{
    for (const ConfigSection &section : config.sections)
        for (const ConfigTable &table : section.tables) {
            // The row count a table declares must equal the number of rows parsed for it.
            QCOMPARE(table.cells.size(), table.rows);
            for (int r = 0; r < table.cells.size(); ++r) {
                int expected = table.columns;
                // Only row 0 of a luma-point table is held to 9 cells; its later rows, like every
                // row of other tables, must match the declared column count.
                if (table.name.endsWith("_luma_point") && r == 0)
                    expected = 9;
                QVERIFY2(table.cells.at(r).size() == expected,
                         qPrintable(QString("%1/%2 row %3: %4 cells, %5 expected")
                                        .arg(section.title, table.name)
                                        .arg(r)
                                        .arg(table.cells.at(r).size())
                                        .arg(expected)));
            }
        }
}

class TestSimConfigFixedBlocks : public QObject
{
    Q_OBJECT

private slots:
    void shapesAndLineEnds();
    void mergeCurve();
    void histHigh_data();
    void histHigh();
    void values();
};

void TestSimConfigFixedBlocks::shapesAndLineEnds()
{
    const QByteArray text = writeAll(1920, 1080);
    QVERIFY(!text.isEmpty());
    // Each LF must have a CR right before it; an LF at index 0 has none and fails as well.
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i) == '\n')
            QVERIFY2(i > 0 && text.at(i - 1) == '\r', "a lone LF");
    ConfigDat config;
    QString error;
    QVERIFY2(parseConfigDat(text, &config, &error), qPrintable(error));
    QStringList titles;
    for (const auto &s : config.sections)
        titles << s.title;
    // These titles follow the order of the writer calls in writeAll.
    QCOMPARE(titles, (QStringList{"BAYERNR", "MERGE", "HDRTMO", "ZVUVNR", "YNR", "MFNR", "SHARP", "EDGEFILTER", "ZVDEHAZE"}));
    checkTableShapes(config);
    QCOMPARE(config.section("MFNR")->tables.size(), 38);
    // 13 * 2 + 12 + 13 gives 51 tables here, and 9 + 26 gives 35 for EDGEFILTER below.
    QCOMPARE(config.section("YNR")->tables.size(), 13 * 2 + 12 + 13);
    QCOMPARE(config.section("EDGEFILTER")->tables.size(), 9 + 26);
    // Titles followed directly by a table, and the others by one empty line.
    QVERIFY(text.contains("title \"EDGEFILTER\"\r\ntable \"sw_edgefilter_edge_thed\""));
    QVERIFY(text.contains("title \"ZVDEHAZE\"\r\ntable \"iso_idx\""));
    QVERIFY(text.contains("title \"SHARP\"\r\n\r\ntable"));
    // The joined ISO rows, and the quirky labels, as the simulator knows them.
    QVERIFY(text.contains("\"iso_Lo_BfScale\" \"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\"iso0\"\r\n"));
    QVERIFY(text.contains("\r\nsw_mfnr_noise_curve_x00 0.000000e+000 "));
}

void TestSimConfigFixedBlocks::mergeCurve()
{
    // Seventeen values, rising from 512 and holding at 1023 from the seventh on; the same list
    // must appear in the written file.
    const std::vector<int> expected = {512, 796, 946, 1001, 1017, 1022, 1023, 1023, 1023,
                                       1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023};
    QCOMPARE(simMergeCurve(), expected);
    const QByteArray text = writeAll(1920, 1080);
    // The curve is the single row of a 1-by-17 table, each value followed by a space, the row
    // ended by CRLF and then one empty line.
    QVERIFY(text.contains("table \"sw_hdrmge_l0_y\" \"int\" 1 17 0 0\r\n"
                          "512 796 946 1001 1017 1022 1023 1023 1023 1023 1023 1023 1023 1023 1023 1023 1023 \r\n\r\n"));
    // The flat table is the last of the MERGE block: after its row's CRLF come three empty lines
    // and then the next title.
    QVERIFY(text.contains("table \"sw_hdrmge_e_y\" \"int\" 1 17 0 0\r\n"
                          "512 512 512 512 512 512 512 512 512 512 512 512 512 512 512 512 512 \r\n\r\n\r\n\r\ntitle"));
}

void TestSimConfigFixedBlocks::histHigh_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("expected");
    QTest::newRow("1920x1080") << 1920 << 1080 << 1296;
    QTest::newRow("2688x1520") << 2688 << 1520 << 2553;
    QTest::newRow("4000x3000") << 4000 << 3000 << 7500;
}

void TestSimConfigFixedBlocks::histHigh()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, expected);
    // The helper's result and the register written into the HDRTMO block must agree for each size.
    QCOMPARE(simHdrTmoHistHigh(width, height), expected);
    ConfigDat config;
    QVERIFY(parseConfigDat(writeAll(width, height), &config, nullptr));
    QCOMPARE(config.section("HDRTMO")->reg("sw_hdrtmo_hist_high")->value, QString::number(expected));
}

void TestSimConfigFixedBlocks::values()
{
    ConfigDat config;
    QVERIFY(parseConfigDat(writeAll(1920, 1080), &config, nullptr));
    const ConfigSection *tmo = config.section("HDRTMO");
    // HDRTMO holds 30 registers beside its tables.
    QCOMPARE(tmo->registers.size(), 30);
    QCOMPARE(tmo->reg("sw_hdrtmo_maxpalpha")->value, QStringLiteral("31"));
    QCOMPARE(tmo->reg("sw_hdrtmo_set_lgmean")->value, QStringLiteral("30105"));
    const ConfigTable *noise = config.table("MFNR", "sw_mfnr_noise_curve");
    QVERIFY(noise);
    QCOMPARE(noise->rows, 6);
    // Row 1 of the noise curve is its label followed by thirteen zero cells, 14 cells in all.
    QCOMPARE(noise->cells.at(1), (QStringList() << "noise_curve0" << QVector<QString>(13, "0.000000e+000").toList()));
    const ConfigTable *ratio = config.table("MFNR", "sw_mfnr_ratio_frq");
    QCOMPARE(ratio->cells.at(4).at(13), QStringLiteral("0.00000"));
    const ConfigTable *sigma = config.table("YNR", "ynr_sigma_curve_iso0");
    QCOMPARE(sigma->cells.at(0).at(0), QStringLiteral("0.000000000000000e+000"));
    const ConfigTable *kernel = config.table("ZVDEHAZE", "hist_conv_t2");
    // Row 1 of the three-by-three kernel, with four decimals.
    QCOMPARE(kernel->cells.at(1), (QStringList{"2.0000", "-4.0000", "2.0000"}));
    const ConfigTable *dehaze = config.table("ZVDEHAZE", "dehaze_en");
    // Row 2, column 9 of dehaze_en is the only cell checked there.
    QCOMPARE(dehaze->cells.at(2).at(9), QStringLiteral("1"));
    QCOMPARE(config.section("BAYERNR")->reg("sw_rawnr_gauss_weight0")->value, QStringLiteral("0.00"));
    const ConfigTable *sharp = config.table("SHARP", "sw_sharp_lhRatio");
    QCOMPARE(sharp->cells.at(0).at(13), QStringLiteral("204800"));
}

QTEST_GUILESS_MAIN(TestSimConfigFixedBlocks)
#include "tst_simconfigfixedblocks.moc"
