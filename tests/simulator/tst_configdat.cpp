// The configuration reader of our simulator and report converter.
#include "ConfigDat.h"

#include <QTest>

// Qt Test cases for splitConfigLine, parseConfigDat and configRelativePath. Each *_data slot fills
// the table that the test slot of the same name then reads row by row through QFETCH.
class TestConfigDat : public QObject
{
    Q_OBJECT

private slots:
    void splitsCells_data();
    void splitsCells();
    void readsBlocksTablesRegisters_data();
    void readsBlocksTablesRegisters();
    void refusals_data();
    void refusals();
    void relativePaths_data();
    void relativePaths();
};

void TestConfigDat::splitsCells_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    // The rows cover trailing blanks, quoted cells, tabs, and an unclosed quote, which still
    // yields its text as one cell.
    QTest::newRow("plain") << "R_BLACK_LEVEL 64" << QStringList{"R_BLACK_LEVEL", "64"};
    QTest::newRow("final space") << "1 2 3 " << QStringList{"1", "2", "3"};
    QTest::newRow("quoted") << "\"ISO\" \"50\" \"100\"" << QStringList{"ISO", "50", "100"};
    // Quoted cells written with no space between them still split into separate cells; a doubled
    // quote is not read as an escaped quote.
    QTest::newRow("joined cells") << "\"iso\" \"iso0\"\"iso0\"\"iso0\"" << QStringList{"iso", "iso0", "iso0", "iso0"};
    QTest::newRow("tab") << "\t 1024  1000" << QStringList{"1024", "1000"};
    QTest::newRow("unclosed quote") << "\"abc" << QStringList{"abc"};
}

void TestConfigDat::splitsCells()
{
    QFETCH(QString, line);
    QFETCH(QStringList, cells);
    QCOMPARE(splitConfigLine(line), cells);
}

void TestConfigDat::readsBlocksTablesRegisters_data()
{
    // The same text is parsed once with CR LF endings and once with LF endings, and both must give
    // identical sections, tables and registers.
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
}

void TestConfigDat::readsBlocksTablesRegisters()
{
    QFETCH(QByteArray, lineEnd);
    // A table header holds a name, a type and four numbers, the first being the row count. A
    // quoted header line counts among the declared rows: table "t" declares 2 rows, and its cells
    // are the ISO line and the "row" line. awb_parameter declares 0 rows, so the regCoeff header
    // right after it starts a new table.
    QByteArray text = "title \"CCM\"\n\n"
                      "table \"LIGHT_NUM\" \"int\" 1 1 0 0\n0\n\n"
                      "table \"awb_parameter\" \"int\" 0 5 0 1\n"
                      "table \"regCoeff\" \"int\" 1 13 1 1\n"
                      "\"light_type\" \"regCoeff0\"\n\n"
                      "title \"EDGEFILTER\"\n"
                      "table \"t\" \"float\" 2 3 1 1\n\"ISO\" \"0\" \"0\"\nrow 0.00 0.00 \n\n"
                      "register \"sw_debayer_offset\" \"int\"\n7\n\n\n";
    text.replace("\n", lineEnd);
    ConfigDat config;
    QString error;
    QVERIFY2(parseConfigDat(text, &config, &error), qPrintable(error));
    // The two title lines give two sections.
    QCOMPARE(config.sections.size(), 2);
    const ConfigSection *ccm = config.section("CCM");
    QVERIFY(ccm);
    QCOMPARE(ccm->tables.size(), 3);
    QCOMPARE(ccm->tables.at(1).name, QStringLiteral("awb_parameter"));
    // A table declared with 0 rows reads no cell lines at all.
    QCOMPARE(ccm->tables.at(1).cells.size(), 0);
    QCOMPARE(ccm->tables.at(2).rows, 1);
    QCOMPARE(ccm->tables.at(2).headerFlag, 1);
    QCOMPARE(ccm->tables.at(2).cells.at(0), (QStringList{"light_type", "regCoeff0"}));
    const ConfigTable *t = config.table("EDGEFILTER", "t");
    QVERIFY(t);
    // The trailing space after the last cell does not produce an empty cell.
    QCOMPARE(t->cells.at(1), (QStringList{"row", "0.00", "0.00"}));
    // A register's value is the whole line that follows its header.
    const ConfigRegister *reg = config.section("EDGEFILTER")->reg("sw_debayer_offset");
    QVERIFY(reg);
    QCOMPARE(reg->value, QStringLiteral("7"));
    QCOMPARE(reg->type, QStringLiteral("int"));
}

void TestConfigDat::refusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    // Each message starts with the line number the parser blames.
    QTest::newRow("text before a title") << QByteArray("hello\n") << "line 1: text before the first title";
    QTest::newRow("too few rows before the next item")
        << QByteArray("title \"A\"\ntable \"t\" \"int\" 3 1 0 0\n1\n2\ntable \"u\" \"int\" 1 1 0 0\n1\n")
        << "line 5: table \"t\" declares 3 rows, found 2";
    QTest::newRow("too few rows at the end") << QByteArray("title \"A\"\ntable \"t\" \"int\" 2 1 0 0\n1\n")
                                             << "line 2: table \"t\" declares 2 rows, the file ends after 1";
    QTest::newRow("bad size") << QByteArray("title \"A\"\ntable \"t\" \"int\" x 1 0 0\n")
                              << "line 2: table \"t\": bad size";
    QTest::newRow("negative size") << QByteArray("title \"A\"\ntable \"t\" \"int\" -1 1 0 0\n")
                                   << "line 2: table \"t\": bad size";
    // Only two of the four numbers are present.
    QTest::newRow("short header") << QByteArray("title \"A\"\ntable \"t\" \"int\" 1 1\n")
                                  << "line 2: a table header needs a name, a type and four numbers";
    // The line after the register header is blank, so there is no value.
    QTest::newRow("register without value") << QByteArray("title \"A\"\nregister \"r\" \"int\"\n\n")
                                            << "line 2: register \"r\" has no value";
    QTest::newRow("stray text") << QByteArray("title \"A\"\nnothing here\n")
                                << "line 2: text outside any table or register";
}

void TestConfigDat::refusals()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    ConfigDat config;
    // The output is pre-filled with one section, so the check after a refused parse shows that a
    // failure leaves the output as it was.
    config.sections.resize(1);
    QString error;
    QVERIFY(!parseConfigDat(text, &config, &error));
    QCOMPARE(error, message);
    QCOMPARE(config.sections.size(), 1); // untouched
}

void TestConfigDat::relativePaths_data()
{
    // Backslashes become slashes and the result is joined under the base folder. A path that
    // climbs out with "..", an absolute path, a drive letter or an empty path all give an empty
    // string.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslash") << "lsc2_param_table\\ref_lsc2_gain.dat" << "/cfg/lsc2_param_table/ref_lsc2_gain.dat";
    QTest::newRow("slash") << "3a_param_table/stat3a_awb_params.dat" << "/cfg/3a_param_table/stat3a_awb_params.dat";
    QTest::newRow("parent") << "..\\x.dat" << "";
    // The path starts with a normal folder, but its second ".." still climbs one level above the
    // base.
    QTest::newRow("inner parent") << "a/../../x.dat" << "";
    QTest::newRow("absolute") << "/etc/passwd" << "";
    QTest::newRow("drive") << "C:\\x.dat" << "";
    QTest::newRow("empty") << "" << "";
}

void TestConfigDat::relativePaths()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(configRelativePath("/cfg", text), expected);
}

QTEST_GUILESS_MAIN(TestConfigDat)
#include "tst_configdat.moc"
