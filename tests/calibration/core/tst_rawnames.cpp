// Names derived from raw file names, and the rename of captured raws.
#include "CalibTypes.h"
#include "RawNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {

// Creates or truncates the file and writes the bytes. It is true only if the open succeeded and
// every byte was written; a failed open skips the write.
bool touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A captured base name without its ".raw" suffix. The rename tests expect it to become
// "2xnormLsinglenormal_1920_1080_10_0_100_33_1024_1024_1024_1024.raw" when the pattern is 0 and
// all gains are 1.
const QString kCaptured = QStringLiteral("derad_s1_D65_1920_1080_10bpp_2.0x_0.033s_normal_normL_single_1");

// A captured frame of the given sensor and conversion-gain mode.
QString capturedOf(const QString &sensor, const QString &mode, int time = 1)
{
    // The sensor comes second and the mode third from last, before normL, single and the time. The
    // mode is read from that end position, so a sensor name holding lcg or hcg does not change the
    // result.
    return QStringLiteral("derad_%1_D65_48_32_10bpp_2.0x_0.010s_%2_normL_single_%3.raw").arg(sensor, mode).arg(time);
}

// A frame of the given mode under its normalised name.
QString normalisedOf(const QString &mode)
{
    // This has the same shape as a makeNormalizedRawName result, with the mode placed right after
    // "2xnormLsingle".
    return QStringLiteral("2xnormLsingle%1_48_32_10_0_100_10_1994_1487_1024_1024.raw").arg(mode);
}

} // namespace

// QtTest runs each private slot. A slot with a matching _data slot runs once per newRow, and
// QFETCH reads that row's columns.
class TestRawNames : public QObject
{
    Q_OBJECT

private slots:
    void lightNames_data();
    void lightNames();
    void secondRawOfALight_data();
    void secondRawOfALight();
    void baseNames_data();
    void baseNames();
    void sensorModes_data();
    void sensorModes();
    void normalizedNames_data();
    void normalizedNames();
    void renameOntoAnExistingFileIsRefused();
    void renameMovesTheFile();
    void indexedNames();
    void renamePlans_data();
    void renamePlans();
    void renamePlanWithoutNoReplaceRename_data();
    void renamePlanWithoutNoReplaceRename();
    void smallHelpers();
};

void TestRawNames::lightNames_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("light");
    // The light comes back upper-cased. In a short derad name it is the third field; in a plain
    // name it is the first field.
    QTest::newRow("derad upper case") << "DERAD_s_tl84_1920" << "TL84";
    QTest::newRow("derad") << "derad_s1_d65_1920" << "D65";
    QTest::newRow("plain") << "cwf_01" << "CWF";
    QTest::newRow("no underscore") << "a" << "A";
    QTest::newRow("derad without light") << "derad_s1" << "";
    // In a full captured name the light is the tenth field from the end, with nine fields after
    // D65. Underscores inside the sensor name therefore do not move it.
    QTest::newRow("captured, sensor with three underscores")
        << "derad_ab_c_d_e_D65_48_32_10bpp_1.0x_0.010s_lcg_normL_single_102030" << "D65";
    // The A inside the sensor name is not taken. Only the field at the fixed position from the end
    // counts, which gives TL84.
    QTest::newRow("captured, sensor with a light-like field")
        << "derad_zs_A_1_tl84_48_32_10bpp_1.0x_0.010s_lcg_normL_single_102030" << "TL84";
}

void TestRawNames::lightNames()
{
    QFETCH(QString, base);
    QFETCH(QString, light);
    QCOMPARE(lightNameFromFileName(base), light);
}

void TestRawNames::secondRawOfALight_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("twice");
    // Lights are held against both the page's raws and the other raws of the load. Distinct lights
    // give no message.
    QTest::newRow("new lights") << QStringList{"a_1"} << QStringList{"d65_1", "cwf_1"} << QStringList();
    // Loading a raw the page already holds still counts as a second raw of its light. The message
    // names the same base twice.
    QTest::newRow("the same raw again") << QStringList{"a_1", "d65_1"} << QStringList{"d65_1"}
                                        << QStringList{"d65_1 and d65_1 both give the light D65"};
    // Lights match after upper-casing, so A_1 and a_2 clash. The earlier raw comes first in the
    // message.
    QTest::newRow("two raws of a light in one load")
        << QStringList() << QStringList{"A_1", "cwf_1", "a_2"} << QStringList{"A_1 and a_2 both give the light A"};
    QTest::newRow("a captured and a plain name of one light")
        << QStringList{"derad_s1_d65_1920_1080_10bpp_1.0x_0.010s_lcg_normL_single_1"} << QStringList{"D65_x"}
        << QStringList{"derad_s1_d65_1920_1080_10bpp_1.0x_0.010s_lcg_normL_single_1 and D65_x both give the light "
                       "D65"};
    // Names that give no light, such as a derad name with no third field, are never reported as
    // clashing.
    QTest::newRow("names that give no light") << QStringList{"derad_s1"} << QStringList{"derad_s2"} << QStringList();
}

// A light takes one raw on the chart pages: a load whose raw gives a light the page has,
// or another raw of the load has, is named with both raws.
void TestRawNames::secondRawOfALight()
{
    QFETCH(QStringList, held);
    QFETCH(QStringList, added);
    QFETCH(QStringList, twice);
    QCOMPARE(secondRawsOfALight(held, added), twice);
}

void TestRawNames::baseNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    // Only the text after the last '/' is kept, and only the last suffix is dropped. "frame.x.raw"
    // keeps ".x", and the dot in the folder "b.c" plays no part.
    QTest::newRow("folder and suffix") << "/a/b.c/frame.x.raw" << "frame.x";
    QTest::newRow("no folder") << "frame.raw" << "frame";
    QTest::newRow("no suffix") << "/a/frame" << "frame";
    // The backslash stays in the name, so a Windows-style path is one long base name.
    QTest::newRow("backslash is not a separator") << "c:\\x\\f.raw" << "c:\\x\\f";
}

void TestRawNames::baseNames()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QCOMPARE(fileBaseName(path), base);
}

void TestRawNames::sensorModes_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("mode");
    // The result is 1 only when every raw frame states hcg. The normalised frame's upper-case HCG
    // still counts, so the mode is matched without regard to case.
    QTest::newRow("only hcg") << QStringList{capturedOf("s", "hcg"), normalisedOf("HCG")} << 1;
    // Frames in all three modes give -1. A mix of only normal and hcg gives 0.
    QTest::newRow("all three") << QStringList{capturedOf("s", "normal"), capturedOf("s", "lcg"), normalisedOf("hcg")}
                               << -1;
    QTest::newRow("normal and hcg") << QStringList{normalisedOf("normal"), capturedOf("s", "hcg")} << 0;
    QTest::newRow("empty folder") << QStringList{} << 0;
    QTest::newRow("only lcg") << QStringList{capturedOf("s", "lcg")} << 0;
    // The mode is its own field of the name, never a part of the sensor's name.
    QTest::newRow("hcg frames of a sensor named lcg_cam") << QStringList{capturedOf("lcg_cam", "hcg")} << 1;
    QTest::newRow("hcg frames of a sensor named lcg_cam, some renamed")
        << QStringList{capturedOf("lcg_cam", "hcg", 1), capturedOf("lcg_cam", "hcg", 2), normalisedOf("hcg")} << 1;
    QTest::newRow("lcg frames of a sensor named hcg_normal_cam") << QStringList{capturedOf("hcg_normal_cam", "lcg")}
                                                                << 0;
    // Both names are too short to reach the mode field from the end. They state no mode and so
    // keep the folder from being hcg.
    QTest::newRow("a captured name that cannot be read from its end states no mode")
        << QStringList{"derad_hcg_1.raw", "derad_s_hcg_normL.raw"} << 0;
    // Only raw files are frames: notes and scripts beside them do not count.
    QTest::newRow("hcg frames beside lcg_notes.txt")
        << QStringList{capturedOf("s", "hcg"), normalisedOf("hcg"), "lcg_notes.txt"} << 1;
    // Files without the .raw suffix are skipped even when their names start with lcg or normal.
    QTest::newRow("hcg frames beside files named lcg and normal")
        << QStringList{capturedOf("s", "hcg"), "lcg_notes.txt", "normal_run.sh"} << 1;
    // hcg only when every frame says so
    QTest::newRow("hcg frames beside a raw that states no mode") << QStringList{capturedOf("s", "hcg"), "dark_0.raw"}
                                                                << 0;
}

void TestRawNames::sensorModes()
{
    QFETCH(QStringList, files);
    QFETCH(int, mode);
    // Each row gets a fresh temporary folder, removed when dir goes out of scope. Files from one
    // row never reach the next.
    QTemporaryDir dir;
    for (const QString &f : files)
        QVERIFY(touch(dir.filePath(f)));
    // The folder name looks like an lcg frame. The "only hcg" row still expects 1, which shows
    // folders are not read.
    QVERIFY(QDir(dir.path()).mkdir(normalisedOf("lcg"))); // folders do not count
    QCOMPARE(detectSensorMode(QDir(dir.path())), mode);
}

void TestRawNames::normalizedNames_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<float>("rGain");
    QTest::addColumn<float>("bGain");
    QTest::addColumn<QString>("name");
    // Gain 2.0x gives the leading "2x" and the field 100, and 0.033s gives 33. Each gain of 1.0
    // gives 1024.
    QTest::newRow("example") << kCaptured << 0 << 1.0f << 1.0f
                             << "2xnormLsinglenormal_1920_1080_10_0_100_33_1024_1024_1024_1024.raw";
    // 1.00048828125 times 1024 is 1024.5, which becomes 1025, and a B gain of 2.0 gives 2048. The
    // pattern 3 appears after the bit depth.
    QTest::newRow("halfway R gain rounds up") << kCaptured << 3 << 1.00048828125f << 2.0f
                                              << "2xnormLsinglenormal_1920_1080_10_3_100_33_1025_2048_1024_1024.raw";
    // Gain 2.5x gives "3x" and 125, and 0.0105s gives 11. The halves round up here as well.
    QTest::newRow("halfway gain") << "derad_s_A_640_480_12bpp_2.5x_0.0105s_hcg_lowL_multiple_9" << 1 << 1.0f << 1.0f
                                  << "3xlowLmultiplehcg_640_480_12_1_125_11_1024_1024_1024_1024.raw";
    // Without the single field and the time the name has ten sections, and an empty string means
    // no name can be made.
    QTest::newRow("ten sections") << "derad_s1_D65_1920_1080_10bpp_2.0x_0.033s_normal_normL" << 0 << 1.0f << 1.0f
                                  << "";
    // 1.947 times 1024 is about 1993.7, giving 1994, and 1.452 gives 1487. Gain 1.0x gives 50
    // here, so the gain field is 50 per unit of gain.
    QTest::newRow("sensor with three underscores")
        << "derad_ab_c_d_e_D65_48_32_10bpp_1.0x_0.010s_lcg_normL_single_102030" << 0 << 1.947f << 1.452f
        << "1xnormLsinglelcg_48_32_10_0_50_10_1994_1487_1024_1024.raw";
    QTest::newRow("sensor with three underscores, last two fields missing")
        << "derad_ab_c_d_e_D65_48_32_10bpp_1.0x_0.010s_lcg_normL" << 0 << 1.0f << 1.0f << "";
    // Only names starting with derad are read. Any other prefix gives an empty name, and so do the
    // unreadable gain and exposure rows.
    QTest::newRow("not a captured name") << "dark_s1_D65_1920_1080_10bpp_2.0x_0.033s_normal_normL_single_1" << 0 << 1.0f
                                         << 1.0f << "";
    QTest::newRow("unreadable gain") << "derad_s1_D65_1920_1080_10bpp_twox_0.033s_normal_normL_single_1" << 0 << 1.0f
                                     << 1.0f << "";
    QTest::newRow("unreadable exposure") << "derad_s1_D65_1920_1080_10bpp_2x_s_normal_normL_single_1" << 0 << 1.0f
                                         << 1.0f << "";
}

void TestRawNames::normalizedNames()
{
    QFETCH(QString, base);
    QFETCH(int, pattern);
    QFETCH(float, rGain);
    QFETCH(float, bGain);
    QFETCH(QString, name);
    // The R gain goes first and the B gain last, with the middle two held at 1. In the name the R
    // value comes before the B value.
    const float gains[4] = {rGain, 1.0f, 1.0f, bGain};
    QCOMPARE(makeNormalizedRawName(base, pattern, gains), name);
}

void TestRawNames::renameOntoAnExistingFileIsRefused()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(kCaptured + ".raw");
    const QString target = dir.filePath("2xnormLsinglenormal_1920_1080_10_0_100_33_1024_1024_1024_1024.raw");
    QVERIFY(touch(source, "source"));
    QVERIFY(touch(target, "target"));
    const float gains[4] = {1, 1, 1, 1};
    QString newPath, error;
    // The target is the normalised name of the source, and it already exists. The call fails
    // instead of replacing it.
    QVERIFY(!renameToNormalizedName(source, 0, gains, &newPath, &error));
    QVERIFY(error.contains("exists"));
    QFile s(source), t(target);
    QVERIFY(s.open(QIODevice::ReadOnly) && t.open(QIODevice::ReadOnly));
    // Both files keep their bytes, so the refused rename neither overwrote the target nor lost the
    // source.
    QCOMPARE(s.readAll(), QByteArray("source"));
    QCOMPARE(t.readAll(), QByteArray("target"));
}

void TestRawNames::renameMovesTheFile()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(kCaptured + ".raw");
    QVERIFY(touch(source, "frame"));
    const float gains[4] = {1, 1, 1, 1};
    QString newPath, error;
    QVERIFY2(renameToNormalizedName(source, 0, gains, &newPath, &error), qPrintable(error));
    // The new name stays in the source's folder. Only the base name is replaced.
    QCOMPARE(newPath, dir.filePath("2xnormLsinglenormal_1920_1080_10_0_100_33_1024_1024_1024_1024.raw"));
    QVERIFY(!QFile::exists(source));
    QVERIFY(QFile::exists(newPath));
    // plain.raw neither exists nor has a captured name. The call reports failure.
    QVERIFY(!renameToNormalizedName(dir.filePath("plain.raw"), 0, gains, &newPath, &error)); // no such file
}

void TestRawNames::indexedNames()
{
    // "_f" and the index go in at the first underscore, right after the mode.
    QCOMPARE(indexedRawName("2xnormLsinglenormal_1920_1080_10_0_100_33_1024_1024_1024_1024.raw", 3),
             QStringLiteral("2xnormLsinglenormal_f3_1920_1080_10_0_100_33_1024_1024_1024_1024.raw"));
    // An empty name, or one with no underscore, gives an empty string and not a guess.
    QCOMPARE(indexedRawName(QString(), 1), QString());
    QCOMPARE(indexedRawName("nounderscore.raw", 1), QString());
}

void TestRawNames::renamePlans_data()
{
    // a plan of three renames a -> A, b -> B, c -> C; the row spoils one of them
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("line"); // empty: every file renamed
    QTest::addColumn<bool>("checked"); // the plan passes its check (a rename fails later)
    QTest::newRow("all can be done") << "" << "" << true;
    // Each failing line is what applyRenamePlan returns. When the check fails, checkRenamePlan
    // returns the same line without " No file was renamed.".
    QTest::newRow("existing target") << "existing"
                                     << "Can not rename c.raw to C.raw: that file exists already. No file was renamed."
                                     << false;
    QTest::newRow("two sources to one target") << "two to one"
                                               << "Can not rename a.raw and c.raw to the one name A.raw. No file was renamed."
                                               << false;
    QTest::newRow("missing source") << "missing" << "Can not rename c.raw: no such file. No file was renamed." << false;
    // A link whose target does not exist still occupies the name. It is refused like a file.
    QTest::newRow("target is a dangling link")
        << "dangling link" << "Can not rename c.raw to C.raw: that file exists already. No file was renamed." << false;
    // the renames done before the failing one are undone, last first
    QTest::newRow("last rename fails: the first two are renamed back")
        << "last folder gone" << "Can not rename c.raw to C.raw! No file was renamed." << true;
    QTest::newRow("middle rename fails: the first is renamed back")
        << "middle folder gone" << "Can not rename b.raw to B.raw! No file was renamed." << true;
    // Something appears at a name after the plan was checked: it stays as it is.
    QTest::newRow("someone's file made at a target after the check")
        << "file after check" << "Can not rename c.raw to C.raw: that file exists already. No file was renamed."
        << true;
    QTest::newRow("link planted at a target after the check")
        << "link after check" << "Can not rename c.raw to C.raw: that file exists already. No file was renamed."
        << true;
    // Here c fails and B.raw cannot go back to b.raw, because b.raw was taken meanwhile. The line
    // names the file left under its new name.
    QTest::newRow("someone's file made at a source's name before it is renamed back")
        << "file before rename back"
        << "Can not rename c.raw to C.raw! These files could not get their names back: B.raw." << true;
}

void TestRawNames::renamePlans()
{
    QFETCH(QString, spoil);
    QFETCH(QString, line);
    QFETCH(bool, checked);
    QTemporaryDir dir;
    // A second folder, so that a planted link points outside dir. A later check proves nothing was
    // written through such a link.
    QTemporaryDir outside;
    const QString linkTarget = outside.filePath("through-the-link.raw");
    const QByteArray someones("someone's file");
    QVector<RenameStep> plan;
    // Each file holds its own lower-case letter, so the checks can tell by content which file sits
    // under which name.
    for (const char *n : {"a", "b", "c"}) {
        const QString from = dir.filePath(QStringLiteral("%1.raw").arg(QLatin1String(n)));
        QVERIFY(touch(from, n));
        plan.append({from, dir.filePath(QStringLiteral("%1.raw").arg(QString(QLatin1String(n)).toUpper()))});
    }
    // Each spoil breaks the plan in one way. The "gone" subfolder does not exist, so that rename
    // passes the check and fails only when applied.
    if (spoil == "existing")
        QVERIFY(touch(dir.filePath("C.raw"), "taken"));
    else if (spoil == "two to one")
        plan[2].to = plan[0].to;
    else if (spoil == "missing")
        QVERIFY(QFile::remove(plan[2].from));
    else if (spoil == "dangling link")
        QVERIFY(QFile::link(linkTarget, plan[2].to));
    else if (spoil == "last folder gone" || spoil == "file before rename back")
        plan[2].to = dir.filePath("gone/C.raw");
    else if (spoil == "middle folder gone")
        plan[1].to = dir.filePath("gone/B.raw");
    // The system's own calls, but someone makes a thing at a name just before a call
    // would give that name: C.raw after the check, or b.raw before B.raw is renamed back.
    QString plantAt;
    if (spoil == "file after check" || spoil == "link after check")
        plantAt = plan[2].to;
    else if (spoil == "file before rename back")
        plantAt = plan[1].from;
    bool planted = false;
    // It acts once, on the first wrapped call whose destination equals plantAt, just before the
    // real call runs. decodeName turns the native bytes back into a path to compare.
    const auto plant = [&](const char *to) {
        if (planted || QFile::decodeName(to) != plantAt)
            return;
        planted = true;
        if (spoil == "link after check")
            QVERIFY(QFile::link(linkTarget, plantAt));
        else
            QVERIFY(touch(plantAt, someones));
    };
    NoReplaceCalls calls = systemNoReplaceCalls();
    // The real calls are copied before the wrappers replace them, so each wrapper can reach the
    // system call and not itself.
    const NoReplaceCalls system = calls;
    calls.renameNoReplace = [&](const char *from, const char *to) {
        plant(to);
        return system.renameNoReplace(from, to);
    };
    calls.link = [&](const char *from, const char *to) {
        plant(to);
        return system.link(from, to);
    };
    calls.rename = [&](const char *from, const char *to) {
        plant(to);
        return system.rename(from, to);
    };
    // QDir::System also lists broken symlinks. A dangling link left behind would therefore show up
    // in the comparisons below.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                                          QDir::Name);
    // The check runs before the apply with the wrapped calls. A plan spoiled only at apply time
    // must pass the check with an empty string.
    QCOMPARE(checkRenamePlan(plan),
             checked ? QString() : line.chopped(QStringLiteral(" No file was renamed.").size()));
    QCOMPARE(applyRenamePlan(plan, calls), line);
    // Something was planted exactly when the row set a name. This shows the wrapped calls really
    // reached that name.
    QCOMPARE(planted, !plantAt.isEmpty());
    QVERIFY(!QFileInfo::exists(linkTarget)); // nothing was written through a link
    if (spoil == "file before rename back") {
        // b keeps its new name; what was made at its old one keeps its bytes
        QFile a(plan[0].from), b(dir.filePath("B.raw")), c(plan[2].from), made(plantAt);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly)
                && made.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("a"));
        QCOMPARE(b.readAll(), QByteArray("b"));
        QCOMPARE(c.readAll(), QByteArray("c"));
        QCOMPARE(made.readAll(), someones);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({"B.raw", "a.raw", "b.raw", "c.raw"}));
        return;
    }
    // On any failure every source name holds its own letter again. The only new entry allowed is
    // the planted one.
    if (!line.isEmpty()) {
        // every name is as it was, with its bytes, and nothing was written elsewhere
        QStringList after = before;
        if (planted)
            after << QFileInfo(plantAt).fileName();
        after.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                 after);
        for (const RenameStep &step : qAsConst(plan)) {
            QFile f(step.from);
            // In the "missing" row c.raw was removed before the plan, so there is nothing to read
            // back.
            if (spoil != "missing" || step.from != plan[2].from) {
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), QFileInfo(step.from).baseName().toLatin1());
            }
        }
        // C.raw is a symlink only in the two link rows. The plan left those links alone instead of
        // replacing them.
        QCOMPARE(QFileInfo(dir.filePath("C.raw")).isSymLink(), spoil == "dangling link" || spoil == "link after check");
        if (spoil == "file after check") {
            QFile c(plantAt);
            QVERIFY(c.open(QIODevice::ReadOnly));
            QCOMPARE(c.readAll(), someones);
        }
        return;
    }
    // On success only the new names remain. B.raw holds b's bytes, so files were moved and not
    // copied over one another.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), QStringList({"A.raw", "B.raw", "C.raw"}));
    QFile b(dir.filePath("B.raw"));
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), QByteArray("b"));
}

void TestRawNames::renamePlanWithoutNoReplaceRename_data()
{
    QTest::addColumn<bool>("hardLinks");   // link() works, else it fails like on a file system without them
    QTest::addColumn<bool>("unlinkFails"); // c.raw can not be removed once C.raw links to it
    QTest::addColumn<QString>("line");
    QTest::newRow("links instead") << true << false << "";
    QTest::newRow("no hard links either: renames onto free names") << false << false << "";
    QTest::newRow("the old name of a linked file can not be removed")
        << true << true << "Can not rename c.raw to C.raw! No file was renamed.";
}

// A file system without the no-replace rename: a second link and the removal of the
// first, or without hard links a plain rename onto a free name. A file is never left
// under two names.
void TestRawNames::renamePlanWithoutNoReplaceRename()
{
    QFETCH(bool, hardLinks);
    QFETCH(bool, unlinkFails);
    QFETCH(QString, line);
    QTemporaryDir dir;
    QVector<RenameStep> plan;
    for (const char *n : {"a", "b", "c"}) {
        const QString from = dir.filePath(QStringLiteral("%1.raw").arg(QLatin1String(n)));
        QVERIFY(touch(from, n));
        plan.append({from, dir.filePath(QStringLiteral("%1.raw").arg(QString(QLatin1String(n)).toUpper()))});
    }
    NoReplaceCalls calls = systemNoReplaceCalls();
    const NoReplaceCalls system = calls;
    // The no-replace rename always fails with ENOSYS. This sends applyRenamePlan to its fallbacks:
    // a hard link then an unlink, or a plain rename onto a free name.
    calls.renameNoReplace = [](const char *, const char *) {
        errno = ENOSYS;
        return -1;
    };
    if (!hardLinks)
        calls.link = [](const char *, const char *) {
            // EPERM makes link fail as on a file system without hard links.
            errno = EPERM;
            return -1;
        };
    const QByteArray c = QFile::encodeName(plan[2].from);
    // Only the removal of c.raw fails. At that point C.raw already links to it, and the whole plan
    // must be undone.
    calls.unlink = [&](const char *path) {
        if (unlinkFails && c == path) {
            errno = EBUSY;
            return -1;
        }
        return system.unlink(path);
    };
    QCOMPARE(applyRenamePlan(plan, calls), line);
    // On failure all three old names are back, and no upper-case name is left beside them.
    const QStringList names = line.isEmpty() ? QStringList({"A.raw", "B.raw", "C.raw"})
                                             : QStringList({"a.raw", "b.raw", "c.raw"});
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name), names);
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each file's content is its name's first letter, lower-cased. No file ended up holding
        // another's bytes.
        QCOMPARE(f.readAll(), name.left(1).toLower().toLatin1());
    }
}

void TestRawNames::smallHelpers()
{
    // An empty start folder becomes ".", and any other folder comes back unchanged.
    QCOMPARE(dialogStartDir(QString()), QStringLiteral("."));
    QCOMPARE(dialogStartDir("/tmp"), QStringLiteral("/tmp"));
    QTemporaryDir dir;
    QVERIFY(dirExists(dir.path()));
    QVERIFY(!dirExists(dir.filePath("none")));
    QVERIFY(stringListContains("D65", {"A", "D65"}));
    // The lookup is case-sensitive, so d65 is not found among D65.
    QVERIFY(!stringListContains("d65", {"A", "D65"}));
    char *c = qStringToCString(QStringLiteral("caf\u00e9"));
    // é becomes the single byte 0xE9, one byte per character. freeCString also accepts a null
    // pointer.
    QCOMPARE(QByteArray(c), QByteArray("caf\xe9"));
    freeCString(c);
    freeCString(nullptr);
    char *abc = qStringToCString2(QStringLiteral("abc"));
    // Comparing four bytes includes the terminating zero of "abc".
    QCOMPARE(std::memcmp(abc, "abc", 4), 0);
    freeCString(abc);
    QMap<QString, int> m{{"b", 1}, {"a", 2}};
    // The keys come back in QMap's sorted order, not in the order they were inserted.
    QCOMPARE(mapKeys(m), (QStringList{"a", "b"}));
    char field[5];
    // With field[5] and six bytes to copy, the call reports false. It still stores the first four
    // bytes and a terminating zero.
    QVERIFY(!copyToField(field, QByteArray("abcdef")));
    QCOMPARE(QByteArray(field), QByteArray("abcd"));
    SimModuleEntry rows[2];
    // The index picks the row that is written. Only rows[1] is filled here.
    QVERIFY(setSimModuleEntry(rows, 1, "CONV422", 1, "V1", 0, 1));
    QCOMPARE(QByteArray(rows[1].name), QByteArray("CONV422"));
    QCOMPARE(int(rows[1].dbgyuv), 1);
    // The name "SIXTEEN_CHARS_XX" has sixteen characters, and setSimModuleEntry refuses it.
    QVERIFY(!setSimModuleEntry(rows, 0, "SIXTEEN_CHARS_XX", 1, "V1", 0, 0));
}

// There is no QApplication, since these tests need no event loop. The .moc include supplies the
// code for the Q_OBJECT class declared in this file.
QTEST_APPLESS_MAIN(TestRawNames)
#include "tst_rawnames.moc"
