// The whole simulator configuration written from the sample IQ file: byte for byte
// against the reviewed copy, shaped as our simulator reads it, with its lens-shading files.
#include "ConfigDat.h"
#include "IQModel.h"
#include "JsonParser.h"
#include "SimModuleEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Scene path handed to NewIQ when the IQ file is loaded.
const QString kScene = QStringLiteral("/main_scene/0/sub_scene/0");

QString repo(const QString &relative)
{
    // TONVIX_SOURCE_DIR is a compile-time macro, so fixture paths do not depend on the working
    // folder, which renderedInMemoryAsWrittenToTheFolder changes.
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// model is declared before parser, so it is built first and parser gets its address; keeping both
// behind a unique_ptr keeps that address fixed.
struct Loaded
{
    IQModel model;
    JsonParser parser{&model};
};

std::unique_ptr<Loaded> load(const QString &iq)
{
    auto l = std::make_unique<Loaded>();
    // The UI description must load before the IQ file; either failure gives nullptr, which
    // initTestCase checks.
    if (!l->parser.loadUIFile(repo("config/ui/ui_isp21.json")) || !l->parser.NewIQ(iq, kScene))
        return nullptr;
    return l;
}

// Set TONVIX_UPDATE_GOLDEN=1 to rewrite the reviewed copies from a run (then review them).
void compareWithGolden(const QByteArray &actual, const QString &golden)
{
    // In update mode the golden file is overwritten and the comparison passes; a golden file that
    // cannot be opened fails the test.
    if (qEnvironmentVariableIsSet("TONVIX_UPDATE_GOLDEN")) {
        QFile f(golden);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(actual);
        return;
    }
    const QByteArray expected = readFile(golden);
    if (actual != expected) {
        int at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
            ++at;
        const int line = actual.left(at).count('\n') + 1;
        // Shows up to 40 bytes of each from that point, HTML-escaped.
        QFAIL(qPrintable(QString("%1 differs at byte %2 (line %3): \"%4\" instead of \"%5\"")
                             .arg(golden)
                             .arg(at)
                             .arg(line)
                             .arg(QString::fromLatin1(actual.mid(at, 40)).toHtmlEscaped(),
                                  QString::fromLatin1(expected.mid(at, 40)).toHtmlEscaped())));
    }
}

} // namespace

class TestSimulatorConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sampleIqAt1920x1080();
    void renderedInMemoryAsWrittenToTheFolder_data();
    void renderedInMemoryAsWrittenToTheFolder();
    void refusals();

private:
    std::unique_ptr<Loaded> mLoaded;
};

void TestSimulatorConfig::initTestCase()
{
    mLoaded = load(repo("config/iq/zs2210_isp21.json"));
    QVERIFY(mLoaded);
}

void TestSimulatorConfig::sampleIqAt1920x1080()
{
    QTemporaryDir dir;
    const QString config = dir.filePath("simulator/config");
    const auto modules = makeYuvWorkerModuleList();
    QStringList notes;
    // Writes config.dat and the lsc2_param_table folder into the config folder at 1920x1080.
    QVERIFY(mLoaded->model.writeSimulatorConfig(config.toLatin1().constData(), "config.dat", modules.data(), 1920,
                                                1080, 0, 1, false, &notes));
    const QByteArray text = readFile(config + "/config.dat");
    compareWithGolden(text, repo("tests/fixtures/simulator/config_zs2210_1920x1080.dat"));
    compareWithGolden(readFile(config + "/lsc2_param_table/ref_lsc2_gain.dat"),
                      repo("tests/fixtures/simulator/ref_lsc2_gain_zs2210_1920x1080.dat"));

    for (int i = 0; i < text.size(); ++i)
        if (text.at(i) == '\n')
            QVERIFY2(i > 0 && text.at(i - 1) == '\r', "a lone LF");
    // The file ends with an empty line after its last row.
    QVERIFY(text.endsWith("\r\n\r\n"));

    ConfigDat parsed;
    QString error;
    QVERIFY2(parseConfigDat(text, &parsed, &error), qPrintable(error));
    QStringList titles;
    for (const auto &s : parsed.sections)
        titles << s.title;
    QCOMPARE(titles, (QStringList{"PipeLine", "BLC", "DPCC", "BAYERNR", "LSC", "3A", "MERGE", "HDRTMO", "ZVDM", "CCM",
                                  "ZVUVNR", "ZVGAMMA", "YNR", "GIC", "MFNR", "SHARP", "EDGEFILTER", "ZVDEHAZE"}));
    for (const ConfigSection &section : parsed.sections)
        for (const ConfigTable &table : section.tables) {
            QCOMPARE(table.cells.size(), table.rows);
            for (int r = 0; r < table.cells.size(); ++r) {
                // Row 0 of a luma-point table holds 9 cells; every other row holds the declared
                // column count.
                const int expected = table.name.endsWith("_luma_point") && r == 0 ? 9 : table.columns;
                QVERIFY2(table.cells.at(r).size() == expected,
                         qPrintable(QString("%1/%2 row %3").arg(section.title, table.name).arg(r)));
            }
        }

    // Every BasicTune file listed in the gain file exists, and nothing else was written.
    const QByteArray gain = readFile(config + "/lsc2_param_table/ref_lsc2_gain.dat");
    QStringList listed;
    for (const QByteArray &line : gain.split('\n'))
        if (line.contains("_BasicTune.txt"))
            listed << QString::fromLatin1(line.mid(line.indexOf("lsc2_param_table/") + 17).trimmed());
    QVERIFY(!listed.isEmpty());
    // The gain file is the only other file allowed in the folder.
    listed << "ref_lsc2_gain.dat";
    listed.sort();
    QStringList files = QDir(config + "/lsc2_param_table").entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, listed);
    // the grey light (case 2) has a table but is no light of the gain lists
    QVERIFY(gain.startsWith("//light_num\r\n6\r\n\r\n//rgain-bgain\r\n    1.1520    2.4680\r\n"));
    QVERIFY(gain.contains("GRAY_0     lsc2_param_table/1920x1080_GRAY_0_BasicTune.txt\r\n"));
}

void TestSimulatorConfig::renderedInMemoryAsWrittenToTheFolder_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1920 x 1080, of the IQ file's tables") << 1920 << 1080;
    QTest::newRow("160 x 120, without tables") << 160 << 120;
}

// The configuration rendered in memory is the folder's, file for file and byte for byte,
// and nothing is written for it.
void TestSimulatorConfig::renderedInMemoryAsWrittenToTheFolder()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const auto modules = makeYuvWorkerModuleList();
    QTemporaryDir dir;
    const QString config = dir.filePath("config");
    QVERIFY(mLoaded->model.writeSimulatorConfig(config.toLatin1().constData(), "config.dat", modules.data(), width,
                                                height, 0, 0, false));
    QMap<QString, QByteArray> written;
    // Hidden and system files are walked too, so no stray file escapes the comparison.
    QDirIterator it(config, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        written.insert(QDir(config).relativeFilePath(path), readFile(path));
    }
    QVERIFY(written.contains("config.dat"));
    QVERIFY(written.contains("lsc2_param_table/ref_lsc2_gain.dat"));

    // The working folder is switched to the temporary one, so any file the render wrote by
    // relative path would land there and fail the entryList check; it is restored before ok is
    // checked, so a failure does not leave it changed.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The pre-filled entry must be gone afterwards, since the keys must equal the folder's.
    QMap<QString, QByteArray> rendered = {{"left from before", "x"}};
    QStringList notes;
    const bool ok = mLoaded->model.renderSimulatorConfig(modules.data(), width, height, &rendered, &notes);
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(ok);
    QCOMPARE(rendered.keys(), written.keys());
    for (auto file = written.constBegin(); file != written.constEnd(); ++file)
        QVERIFY2(rendered.value(file.key()) == file.value(), qPrintable(file.key()));
    // Only the folder from the earlier write remains, so rendering wrote nothing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"config"});
}

void TestSimulatorConfig::refusals()
{
    const auto modules = makeYuvWorkerModuleList();
    QTemporaryDir dir;
    // a path longer than 511 characters
    const QByteArray longDir = dir.filePath(QString(500, 'd')).toLatin1();
    QVERIFY(!mLoaded->model.writeSimulatorConfig(longDir.constData(), "config.dat", modules.data(), 1920, 1080, 0, 0, false));
    // a folder that cannot be made: a file is in the way; nothing is written
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "file" is a regular file, so "file/config" cannot be made as a folder.
    const QByteArray blocked = dir.filePath("file/config").toLatin1();
    QVERIFY(!mLoaded->model.writeSimulatorConfig(blocked.constData(), "config.dat", modules.data(), 1920, 1080, 0, 0, false));
    // an existing configuration stays as it was when the new one cannot be written
    const QString config = dir.filePath("cfg");
    // A folder named config.dat takes the configuration file's name, so the write fails and the
    // folder must still be there afterwards.
    QVERIFY(QDir().mkpath(config + "/config.dat"));
    QVERIFY(!mLoaded->model.writeSimulatorConfig(config.toLatin1().constData(), "config.dat", modules.data(), 1920, 1080, 0, 0, false));
    QVERIFY(QFileInfo(config + "/config.dat").isDir());
}

QTEST_GUILESS_MAIN(TestSimulatorConfig)
#include "tst_simulatorconfig.moc"
