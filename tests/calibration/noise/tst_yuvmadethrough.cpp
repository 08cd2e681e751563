// What the luma page's YUVs were made through of the IQ file, and the text of a change:
// every value that changed is named then and now, so that two different values never
// read the same; the simulator's configuration read in its parts, and the first part
// that differs named.
#include "YuvMadeThrough.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// Keys of the configuration map, beside "config.dat". The gain file's lightname-path line names
// the same path as kTableFile, and the expected part order puts the table file before the gain
// file.
const char *const kGainFile = "lsc2_param_table/ref_lsc2_gain.dat";
const char *const kTableFile = "lsc2_param_table/160x120_D65_70_BasicTune.txt";

QString repo(const QString &relative)
{
    // Fixtures are read from the source tree through TONVIX_SOURCE_DIR, so the tests do not depend
    // on the working directory.
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, not as a failure. A missing config.dat
    // fixture first shows up as the startsWith check failing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A configuration as the writer renders it: the sample IQ file's config.dat and the
// lens-shading files of one table.
QMap<QString, QByteArray> configFiles()
{
    // The map is built afresh on each call, so edits made to one copy never reach another. A test
    // keeps "then" and "now" apart by calling this twice.
    return {{"config.dat", readFile(repo("tests/fixtures/simulator/config_zs2210_1920x1080.dat"))},
            {kGainFile, "//light_num\r\n1\r\n\r\n//rgain-bgain\r\n    1.9470    1.4520\r\n\r\n//lightname-path\r\n"
                        "D65_70     lsc2_param_table/160x120_D65_70_BasicTune.txt\r\n"},
            {kTableFile, "LSC_Compensation_Percentage = 70;\r\n"}};
}

// Replaces the first `from` after the title line of config.dat's block `title`.
bool editBlock(QMap<QString, QByteArray> &files, const QByteArray &title, const QByteArray &from, const QByteArray &to)
{
    // text is a reference, so a replacement edits the map in place. The block is found by its
    // `title "…"` line, and the search for `from` starts there. The next title is searched from
    // block + 1 so the block's own title is skipped.
    QByteArray &text = files["config.dat"];
    const int block = text.indexOf("title \"" + title + "\"");
    const int at = block < 0 ? -1 : text.indexOf(from, block);
    const int next = block < 0 ? -1 : text.indexOf("title \"", block + 1);
    // The edit is refused when `from` is found only past the next block's title. In the last
    // block, next is -1 and any later match is accepted. A missing title returns false before any
    // edit is made.
    if (at < 0 || (next >= 0 && at > next))
        return false;
    text.replace(at, from.size(), to);
    return true;
}

QStringList namesOf(const QVector<YuvMadeThrough::ConfigPart> &parts)
{
    // Names are kept in part order, so comparing these lists checks the order of the parts as well
    // as their names.
    QStringList names;
    for (const YuvMadeThrough::ConfigPart &part : parts)
        names << part.name;
    return names;
}

// The sample IQ file's ISO-50 levels and CCM lights.
YuvMadeThrough sample()
{
    // Gains are (name, red, blue) in the order A, CWF, D65. The tests rely on this: awbGains[2] is
    // D65, and blackLevels[0] and [3] are the first and last levels printed.
    YuvMadeThrough values;
    values.blackLevels = {{64.2f, 64.0f, 64.1f, 64.4f}};
    values.awbGains = {{"A", 1.152f, 2.468f}, {"CWF", 1.553f, 2.046f}, {"D65", 1.947f, 1.452f}};
    return values;
}

} // namespace

// Lets YuvMadeThrough be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(YuvMadeThrough)

class TestYuvMadeThrough : public QObject
{
    Q_OBJECT

private slots:
    void changeNamesWhatDiffers_data();
    void changeNamesWhatDiffers();
    void configurationIsReadInItsParts();
    void changeNamesTheFirstPartOfTheConfigurationThatDiffers_data();
    void changeNamesTheFirstPartOfTheConfigurationThatDiffers();
};

void TestYuvMadeThrough::changeNamesWhatDiffers_data()
{
    // Each expected text reads "<what> <values then>, now <values now>". Values are joined by '/',
    // and numbers are printed only as long as needed, so 64.0 reads as 64.
    QTest::addColumn<YuvMadeThrough>("now");
    QTest::addColumn<QString>("change"); // empty: nothing changed
    const YuvMadeThrough then = sample();
    QTest::newRow("the same values") << then << QString();
    YuvMadeThrough b = then;
    b.blackLevels[3] = 70.5f;
    QTest::newRow("B level only") << b << "black levels 64.2/64/64.1/64.4, now 64.2/64/64.1/70.5";
    YuvMadeThrough close = then;
    // This is the smallest float above 64.2f. The expected "64.200005" shows that the text prints
    // enough digits to tell values one float step apart.
    close.blackLevels[0] = std::nextafter(64.2f, 100.0f);
    QTest::newRow("R level one float step above") << close << "black levels 64.2/64/64.1/64.4, now 64.200005/64/64.1/64.4";
    YuvMadeThrough gain = then;
    gain.awbGains[2].red = 2.0f;
    QTest::newRow("one light's R gain") << gain << "AWB gains D65 1.947/1.452, now D65 2/1.452";
    YuvMadeThrough gone = then;
    gone.awbGains.removeLast();
    // A light that exists on one side only reads as "none" on the other side.
    QTest::newRow("a light gone") << gone << "AWB gains D65 1.947/1.452, now none";
    YuvMadeThrough added = then;
    added.awbGains.append({"TL84", 1.497f, 1.951f});
    QTest::newRow("a light added") << added << "AWB gains none, now TL84 1.497/1.951";
    YuvMadeThrough renamed = then;
    renamed.awbGains[0].name = "HZ";
    QTest::newRow("a light renamed") << renamed << "AWB gains A 1.152/2.468, now HZ 1.152/2.468";
    YuvMadeThrough order = then;
    std::swap(order.awbGains[0], order.awbGains[1]);
    // With the same lights in another order, every light is listed then and now, not only those
    // whose values differ.
    QTest::newRow("the lights in another order")
        << order << "AWB gains A 1.152/2.468, CWF 1.553/2.046, D65 1.947/1.452, now CWF 1.553/2.046, A 1.152/2.468, D65 1.947/1.452";
    YuvMadeThrough both = then;
    both.blackLevels = {{160.0f, 160.0f, 160.0f, 160.0f}};
    both.awbGains[1].blue = 2.0f;
    QTest::newRow("levels and gains")
        << both << "black levels 64.2/64/64.1/64.4, now 160/160/160/160; AWB gains CWF 1.553/2.046, now CWF 1.553/2";
}

void TestYuvMadeThrough::changeNamesWhatDiffers()
{
    QFETCH(YuvMadeThrough, now);
    QFETCH(QString, change);
    const YuvMadeThrough then = sample();
    QCOMPARE(yuvMadeThroughChange(then, now), change);
    // Equality must agree with the text: the values are equal exactly when the change text is
    // empty.
    QCOMPARE(then == now, change.isEmpty());
}

// config.dat's blocks in file order, the lens-shading files after its LSC block; a part's
// digest follows its bytes and nothing else.
void TestYuvMadeThrough::configurationIsReadInItsParts()
{
    QMap<QString, QByteArray> files = configFiles();
    QVERIFY(files.value("config.dat").startsWith("title \"PipeLine\"\r\n"));
    const QVector<YuvMadeThrough::ConfigPart> parts = simulatorConfigParts(files);
    QStringList expected;
    // The expected order lists config.dat's blocks in file order. The lens-shading table and then
    // the gain file are inserted right after the LSC block.
    for (const char *title : {"PipeLine", "BLC", "DPCC", "BAYERNR", "LSC"})
        expected << simulatorConfigBlockName(title);
    expected << "the lens-shading file " + QString(kTableFile) << "the lens-shading file " + QString(kGainFile);
    for (const char *title : {"3A", "MERGE", "HDRTMO", "ZVDM", "CCM", "ZVUVNR", "ZVGAMMA", "YNR", "GIC", "MFNR", "SHARP",
                              "EDGEFILTER", "ZVDEHAZE"})
        expected << simulatorConfigBlockName(title);
    QCOMPARE(namesOf(parts), expected);
    QCOMPARE(simulatorConfigBlockName("CCM"), QStringLiteral("the CCM block of config.dat"));

    // the same bytes give the same digests; another level in the BLC block changes its digest alone
    QCOMPARE(simulatorConfigParts(files), parts);
    // This changes one level's bytes in the BLC block, which is the second part after PipeLine.
    QVERIFY(editBlock(files, "BLC", "B_BLACK_LEVEL 64", "B_BLACK_LEVEL 65"));
    const QVector<YuvMadeThrough::ConfigPart> again = simulatorConfigParts(files);
    QCOMPARE(namesOf(again), expected);
    for (int i = 0; i < parts.size(); ++i)
        QCOMPARE(again.at(i).digest != parts.at(i).digest, i == 1);
}

void TestYuvMadeThrough::changeNamesTheFirstPartOfTheConfigurationThatDiffers_data()
{
    // edit: what changes in the configuration (and in the levels or gains beside it)
    // between then and now
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("change"); // empty: nothing changed
    const QString table = "the lens-shading file " + QString(kTableFile);
    // An empty edit splits into no steps because of SkipEmptyParts, so "then" and "now" get
    // identical parts.
    QTest::newRow("the same configuration") << "" << QString();
    QTest::newRow("the gamma curve") << "gamma" << "the ZVGAMMA block of config.dat";
    QTest::newRow("the last block") << "dehaze" << "the ZVDEHAZE block of config.dat";
    // Both blocks differ, and DPCC comes before GIC in part order, so only DPCC is named.
    QTest::newRow("the DPCC and the GIC blocks: the first named") << "dpcc, gic" << "the DPCC block of config.dat";
    QTest::newRow("a colour matrix, the same gains") << "matrix" << "the CCM block of config.dat";
    // When the CCM block changes along with the gains, the text names the gains then and now
    // instead of the block.
    QTest::newRow("the CCM block with the gains") << "gains" << "AWB gains D65 1.947/1.452, now D65 2/1.452";
    QTest::newRow("the BLC block with the levels") << "levels" << "black levels 64.2/64/64.1/64.4, now 160/64/64.1/64.4";
    QTest::newRow("the BLC block, the same levels") << "blc block" << "the BLC block of config.dat";
    QTest::newRow("a lens-shading table") << "table" << table;
    QTest::newRow("a lens-shading table and the gamma curve: the table named") << "table, gamma" << table;
    QTest::newRow("a lens-shading table added")
        << "table added" << "the lens-shading file lsc2_param_table/160x120_A_70_BasicTune.txt";
    QTest::newRow("a lens-shading table gone") << "table gone" << table;
    // The configuration stays as it is and only a black level changes, so the levels are named.
    QTest::newRow("the same configuration, levels the BLC block rounds alike")
        << "levels rounded alike" << "black levels 64.2/64/64.1/64.4, now 64.2/64/64.1/64.3";
}

// The refusal names the first part of the configuration that differs; for the BLC and CCM
// blocks the levels or gains then and now, where those differ.
void TestYuvMadeThrough::changeNamesTheFirstPartOfTheConfigurationThatDiffers()
{
    QFETCH(QString, edit);
    QFETCH(QString, change);
    YuvMadeThrough then = sample();
    // The size is set before the copy, so "then" and "now" share it and only the edited parts
    // differ.
    then.configWidth = 160;
    then.configHeight = 120;
    then.configParts = simulatorConfigParts(configFiles());
    YuvMadeThrough now = then;
    QMap<QString, QByteArray> files = configFiles();
    const QStringList edits = edit.split(", ", Qt::SkipEmptyParts);
    for (const QString &step : edits) {
        if (step == "gamma") {
            // Each edit changes bytes inside one block only. Even whitespace counts, as in the
            // dehaze and gic edits.
            QVERIFY(editBlock(files, "ZVGAMMA", "\r\n0 ", "\r\n1 "));
        } else if (step == "dehaze") {
            QVERIFY(editBlock(files, "ZVDEHAZE", "\r\n", " \r\n"));
        } else if (step == "dpcc") {
            QVERIFY(editBlock(files, "DPCC", "mode_zv_0_img_1 1", "mode_zv_0_img_1 0"));
        } else if (step == "gic") {
            QVERIFY(editBlock(files, "GIC", "\"sw_gb_thre\"", "\"sw_gb_thre\" "));
        } else if (step == "matrix" || step == "blc block") {
            // Adding a space after "int" changes the block's bytes but leaves the levels and gains
            // alone, so the change text names the block.
            QVERIFY(editBlock(files, step == "matrix" ? "CCM" : "BLC", " \"int\"", " \"int\" "));
        } else if (step == "gains") {
            // The config edit and now.awbGains go together, so both the CCM bytes and the recorded
            // gain differ.
            QVERIFY(editBlock(files, "CCM", "D65 1994", "D65 2048"));
            now.awbGains[2].red = 2.0f;
        } else if (step == "levels") {
            QVERIFY(editBlock(files, "BLC", "R_BLACK_LEVEL 64", "R_BLACK_LEVEL 160"));
            // The BLC edit and the recorded level change together, mirroring the gains case.
            now.blackLevels[0] = 160.0f;
        } else if (step == "levels rounded alike") {
            now.blackLevels[3] = 64.3f;
        } else if (step == "table") {
            files[kTableFile] = "LSC_Compensation_Percentage = 60;\r\n";
        } else if (step == "table added") {
            // A table that "then" lacks is named by its own path.
            files["lsc2_param_table/160x120_A_70_BasicTune.txt"] = "A\r\n";
        } else if (step == "table gone") {
            // remove returns the number of entries removed, and 1 confirms the table was present
            // to take away.
            QCOMPARE(files.remove(kTableFile), 1);
        } else {
            // An unknown step in the data fails the row, so a misspelt edit cannot pass as
            // "nothing changed".
            QFAIL(qPrintable("no such edit: " + step));
        }
    }
    // "now" gets its parts from the edited files, while "then" keeps the parts of the unedited
    // files.
    now.configParts = simulatorConfigParts(files);
    QCOMPARE(yuvMadeThroughChange(then, now), change);
    QCOMPARE(then == now, change.isEmpty());
}

// No application object is created, since none of these tests uses one.
QTEST_APPLESS_MAIN(TestYuvMadeThrough)
#include "tst_yuvmadethrough.moc"
