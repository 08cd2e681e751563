// The AWB page of the calibration window, offscreen with scripted dialogs: raw
// loading with the light roles, deleting, "Find Chart" and the finder's answer.
#include "AwbRegions.h"
#include "CalibrationPages.h"
#include "CalibrationToolZV62x.h"
#include "DialogLscSelection.h"
#include "FindChart.h"
#include "LscGainMap.h"
#include "RawInput.h"
#include "SceneSelectionDialog.h"
#include "ScriptedDialogs.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"
#include "ui_SceneSelectionDialog.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every raw here is kW × kH samples of two bytes, so each file is 64 × 32 × 2 = 4096 bytes.
// setOptions gives the window the same size.
constexpr int kW = 64;
constexpr int kH = 32;

using namespace calibpages;

// A 10-bit ramp raw, little-endian 16-bit samples.
QString writeRaw(const QTemporaryDir &dir, const QString &name, int seed)
{
    QByteArray bytes;
    // Sample i holds (i * 7 + seed * 13) % 1024, which stays within 10 bits. With seed 1, sample 0
    // is 13 and sample 200 is (1400 + 13) % 1024 = 389. The low byte goes first.
    for (int i = 0; i < kW * kH; ++i) {
        const int v = (i * 7 + seed * 13) % 1024;
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    }
    const QString path = dir.filePath(name + ".raw");
    QFile f(path);
    // A failed open or a short write returns an empty string instead of the path of a partial
    // file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Answers each dialog the window opens through onDialog. The scene question is accepted when
// chooseDayScene takes it, the LSC table question is answered by lscChoice, and anything else is
// rejected. Tests queue file names and lists on dialogs before each click that opens a picker.
struct Script
{
    ScriptedDialogs dialogs;
    int lscChoice = -1; // what the table selection answers; -2 cancels
    QStringList lscLights;
    Script()
    {
        dialogs.onDialog = [this](QDialog *d) {
            if (chooseDayScene(d))
                return int(QDialog::Accepted);
            if (auto *o = qobject_cast<DialogLscSelection *>(d)) {
                // Each LSC question's window title is recorded in the order the questions appear,
                // including those that are cancelled.
                lscLights.append(o->windowTitle());
                if (lscChoice == -2)
                    return int(QDialog::Rejected);
                auto *combo = o->findChild<QComboBox *>();
                if (lscChoice >= 0 && combo)
                    combo->setCurrentIndex(lscChoice);
                // A choice below 0 other than -2 presses "Use Bypass Matrix". A choice of 0 or
                // more first sets the combo's index and then presses "OK".
                const QString button = lscChoice >= 0 ? QStringLiteral("OK") : QStringLiteral("Use Bypass Matrix");
                for (QPushButton *b : o->findChildren<QPushButton *>())
                    if (b->text() == button) {
                        b->click();
                        break;
                    }
                // The result is read after the click, so it reflects the pressed button. When no
                // button carries the text, the result is returned as it stood.
                return o->result();
            }
            return int(QDialog::Rejected);
        };
    }
    void loadIq(CalibrationToolZV62x &w)
    {
        // The path is queued before the action is triggered, because the picker the action opens
        // takes the next queued name.
        dialogs.fileNames.enqueue(repo("config/iq/zs2210_isp21.json"));
        w.form()->actionLoad_IQ_File->trigger();
    }
};

void setOptions(CalibrationToolZV62x &w)
{
    // The RawOptions and the four option fields are set to the same 64 × 32, 10-bit values, so
    // whichever of the two the window reads, they agree.
    w.rawOptions = RawOptions{kW, kH, 10, 0};
    w.form()->OptionsWidth->setText(QString::number(kW));
    w.form()->OptionsHeight->setText(QString::number(kH));
    w.form()->OptionsBits->setText("10");
    w.form()->OptionsBayer->setText("BGGR");
}

} // namespace

// The slots run in declaration order and all write into mDir, so a raw name written again
// overwrites the earlier file.
class TestAwbPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loadFillsRowsAndRoles();
    void loadRefusesEightLightsAndBadNames();
    void secondRawOfALightGaveThePageTheLightTwice_data();
    void secondRawOfALightGaveThePageTheLightTwice();
    void deleteKeepsListsParallel();
    void findChartChecksInOrder();
    void findChartHandsCorrectedImages();
    void unreadableRawsOpenNoFinder();
    void finderAnswer();
    void shippedIconsLoad();

private:
    QTemporaryDir mDir;
};

void TestAwbPage::initTestCase()
{
    // A failed initTestCase skips every other test, and all of them write into mDir.
    QVERIFY(mDir.isValid());
}

// Two loads append four raws and then three, giving seven rows in load order. Each light is named
// by the part of its file name before the underscore.
void TestAwbPage::loadFillsRowsAndRoles()
{
    CalibrationToolZV62x w(params());
    Script s;
    setOptions(w);
    QVERIFY(w.isRawOptionsSet());
    QStringList first, second;
    for (const char *n : {"A_1", "D50_1", "D65_1", "TL84_1"})
        first << writeRaw(mDir, n, 1);
    for (const char *n : {"CWF_1", "HZ_1", "U30_1"})
        second << writeRaw(mDir, n, 2);
    s.dialogs.fileLists.enqueue(first);
    w.form()->btnLoadAWBRawFiles->click();
    s.dialogs.fileLists.enqueue(second);
    w.form()->btnLoadAWBRawFiles->click();
    const QStringList names{"A", "D50", "D65", "TL84", "CWF", "HZ", "U30"};
    QCOMPARE(w.awbLightNames, names);
    QCOMPARE(w.awbLightCount, 7);
    QCOMPARE(w.awbRawPaths, first + second);
    // File names are kept without folder or ".raw", in load order.
    QCOMPARE(w.awbRawFileNames.last(), QString("U30_1"));
    QCOMPARE(w.form()->tableAWBData->rowCount(), 7);
    // Row 4 holds the first raw of the second load. Column 1 shows its file name, and column 0
    // holds the push button that deleteKeepsListsParallel clicks to delete a row.
    QCOMPARE(w.form()->tableAWBData->item(4, 1)->text(), QString("CWF_1"));
    QVERIFY(qobject_cast<QPushButton *>(w.form()->tableAWBData->cellWidget(6, 0)));
    QCOMPARE(w.lastRawFolder, mDir.path());
    // Each role combo lists all seven lights and starts on the light given here.
    const struct
    {
        QComboBox *combo;
        const char *text;
    } roles[] = {{w.form()->comboAWBXyRefLight, "D65"},          {w.form()->comboAWBXyIgnoreLight, "CWF"},
                 {w.form()->comboAWBTempDefaultLight, "D50"},    {w.form()->comboAWBSpatialLight1, "D50"},
                 {w.form()->comboAWBSpatialLight2, "D65"},       {w.form()->comboAWBSingleColorEstLight1, "A"},
                 {w.form()->comboAWBSingleColorEstLight2, "TL84"}, {w.form()->comboAWBSingleColorEstLight3, "D50"}};
    for (const auto &r : roles) {
        QCOMPARE(r.combo->count(), 7);
        QCOMPARE(r.combo->currentText(), QString(r.text));
    }
    // Each load logs one success line, so the two loads give exactly two.
    QCOMPARE(logLines(w).count("->INFO(AWB): Raw Image loaded successfully."), 2);

    // Without "CWF" the ignore light falls back to the first.
    CalibrationToolZV62x w2(params());
    Script s2;
    setOptions(w2);
    // The first three raws are A, D50 and D65. With no CWF among them, the ignore light is the
    // first, A.
    s2.dialogs.fileLists.enqueue(first.mid(0, 3));
    w2.form()->btnLoadAWBRawFiles->click();
    QCOMPARE(w2.form()->comboAWBXyIgnoreLight->currentText(), QString("A"));
}

void TestAwbPage::loadRefusesEightLightsAndBadNames()
{
    CalibrationToolZV62x w(params());
    Script s;
    w.form()->btnLoadAWBRawFiles->click();
    // Comparing against the whole log shows that the click wrote only the request for raw options.
    QCOMPARE(logLines(w), QStringList{"->INFO(AWB): Please set raw files options!"});
    setOptions(w);
    // An empty list stands for a cancelled picker.
    s.dialogs.fileLists.enqueue(QStringList());
    w.form()->btnLoadAWBRawFiles->click();
    QCOMPARE(logLines(w).last(), QString("->ERROR: No load raw image."));

    QStringList seven;
    for (int i = 0; i < 7; ++i)
        seven << writeRaw(mDir, QString("L%1_x").arg(i), i);
    s.dialogs.fileLists.enqueue(seven);
    w.form()->btnLoadAWBRawFiles->click();
    QCOMPARE(w.awbLightCount, 7);
    // An eighth light is refused as a whole, and both the count and the rows stay at seven.
    s.dialogs.fileLists.enqueue(QStringList{writeRaw(mDir, "L8_x", 8)});
    w.form()->btnLoadAWBRawFiles->click();
    QCOMPARE(logLines(w).last(), QString("->ERROR(AWB): At most 7 light sources can be calibrated."));
    QCOMPARE(w.awbLightCount, 7);
    QCOMPARE(w.form()->tableAWBData->rowCount(), 7);

    CalibrationToolZV62x w2(params());
    Script s2;
    setOptions(w2);
    // A base name of twenty X's is expected to give no light name. Because the load is refused as
    // a whole, the valid A_2 in the same pick is not added either.
    const QString longName = writeRaw(mDir, QString(20, 'X') + "_1", 3);
    s2.dialogs.fileLists.enqueue(QStringList{writeRaw(mDir, "A_2", 1), longName});
    w2.form()->btnLoadAWBRawFiles->click();
    QCOMPARE(logLines(w2).last(), "->ERROR(AWB): " + QString(20, 'X') + "_1 gives no usable light name.");
    QCOMPARE(w2.awbLightCount, 0);
    QCOMPARE(w2.form()->tableAWBData->rowCount(), 0);
}

void TestAwbPage::secondRawOfALightGaveThePageTheLightTwice_data()
{
    // Each row gives the raws already on the page, the raws picked next, and the one line that the
    // refused load must log last.
    QTest::addColumn<QStringList>("loaded"); // raws on the page before
    QTest::addColumn<QStringList>("load");
    QTest::addColumn<QString>("line");
    // When raws already held are reloaded, one line names each repeated light, joined by "; ".
    QTest::newRow("the same raws loaded again")
        << QStringList{"A_1", "D65_1"} << QStringList{"A_1", "D65_1"}
        << "->ERROR(AWB): A_1 and A_1 both give the light A; D65_1 and D65_1 both give the light D65: a light takes "
           "one raw.";
    QTest::newRow("two raws of one light in one load")
        << QStringList() << QStringList{"A_1", "CWF_1", "A_2"}
        << "->ERROR(AWB): A_1 and A_2 both give the light A: a light takes one raw.";
    QTest::newRow("a new light beside a second raw of a light")
        << QStringList{"D65_1"} << QStringList{"CWF_1", "D65_2"}
        << "->ERROR(AWB): D65_1 and D65_2 both give the light D65: a light takes one raw.";
}

// A raw of a light the page already had was appended: the page held the light twice, its
// estimation combos fell back onto the repeated light, and "Calibrate" could only say
// that the charts did not match the lights. A load that would give a light a second raw
// is refused whole, naming the raws and the light; the page keeps what it held.
void TestAwbPage::secondRawOfALightGaveThePageTheLightTwice()
{
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, load);
    QFETCH(QString, line);
    CalibrationToolZV62x w(params());
    Script s;
    setOptions(w);
    // Every raw is written with seed 1, so a name loaded twice resolves to the same path and the
    // same file.
    auto raws = [this](const QStringList &names) {
        QStringList paths;
        for (const QString &name : names)
            paths << writeRaw(mDir, name, 1);
        return paths;
    };
    // An empty "loaded" skips the first load, so the counts checked below expect zero.
    if (!loaded.isEmpty()) {
        s.dialogs.fileLists.enqueue(raws(loaded));
        w.form()->btnLoadAWBRawFiles->click();
        QCOMPARE(logLines(w).last(), QString("->INFO(AWB): Raw Image loaded successfully."));
    }
    // These snapshots let the test show that the refused load leaves names and paths untouched.
    const QStringList lightsBefore = w.awbLightNames;
    const QStringList pathsBefore = w.awbRawPaths;
    s.dialogs.fileLists.enqueue(raws(load));
    w.form()->btnLoadAWBRawFiles->click();
    QCOMPARE(logLines(w).last(), line);
    QCOMPARE(w.awbLightNames, lightsBefore);
    QCOMPARE(w.awbRawPaths, pathsBefore);
    QCOMPARE(w.awbLightCount, int(loaded.size()));
    QCOMPARE(w.form()->tableAWBData->rowCount(), int(loaded.size()));
}

void TestAwbPage::deleteKeepsListsParallel()
{
    CalibrationToolZV62x w(params());
    Script s;
    setOptions(w);
    s.dialogs.fileLists.enqueue(
        QStringList{writeRaw(mDir, "A_3", 1), writeRaw(mDir, "D50_3", 2), writeRaw(mDir, "D65_3", 3)});
    w.form()->btnLoadAWBRawFiles->click();
    // ColorInfo is seeded for A and D50, so deleting D50's row can show that its entry goes with
    // the row while A's entry stays.
    w.awbColorInfo.insert("A", ColorInfo());
    w.awbColorInfo.insert("D50", ColorInfo());
    // The column-0 widget of row 1 is D50's delete button.
    qobject_cast<QPushButton *>(w.form()->tableAWBData->cellWidget(1, 0))->click();
    QCOMPARE(w.awbLightNames, (QStringList{"A", "D65"}));
    QCOMPARE(w.awbRawFileNames, (QStringList{"A_3", "D65_3"}));
    QCOMPARE(w.awbRawPaths.size(), 2);
    QCOMPARE(w.awbLightCount, 2);
    QCOMPARE(w.form()->tableAWBData->rowCount(), 2);
    // After the deletion, D65 moves up into row 1.
    QCOMPARE(w.form()->tableAWBData->item(1, 1)->text(), QString("D65_3"));
    QCOMPARE(w.awbColorInfo.keys(), QStringList{"A"});
    // The role combos keep their lists.
    QCOMPARE(w.form()->comboAWBXyRefLight->count(), 3);
}

void TestAwbPage::findChartChecksInOrder()
{
    CalibrationToolZV62x w(params());
    Script s;
    setOptions(w);
    // With no IQ loaded, the BLC check reports first. Once the IQ is loaded, the next check, for a
    // loaded raw, reports instead.
    w.form()->btnAWBFindChart->click();
    QCOMPARE(logLines(w).last(), QString("->INFO(AWB): Please calibrate the BLC parameter!"));
    s.loadIq(w);
    w.form()->btnAWBFindChart->click();
    QCOMPARE(logLines(w).last(), QString("->INFO(AWB):Please import a raw file at first!"));
}

void TestAwbPage::findChartHandsCorrectedImages()
{
    CalibrationToolZV62x w(params());
    Script s;
    setOptions(w);
    s.loadIq(w);
    s.dialogs.fileLists.enqueue(QStringList{writeRaw(mDir, "A_4", 1), writeRaw(mDir, "D65_4", 2),
                                            writeRaw(mDir, "TL84_4", 3)});
    w.form()->btnLoadAWBRawFiles->click();
    // Gains rising across the table, so that the shading changes every sample.
    LscChannelTables a, d65;
    // Table A varies across its 17 × 17 nodes. For example, channel 0 holds 1024 at node (0, 0)
    // and 1024 + 40·16 + 20·16 = 1984 at node (16, 16). D65's tables are flat at 2048.
    for (int c = 0; c < 4; ++c) {
        a.tables[c] = cv::Mat(17, 17, CV_16UC1);
        for (int r = 0; r < 17; ++r)
            for (int x = 0; x < 17; ++x)
                a.tables[c].at<uint16_t>(r, x) = uint16_t(1024 + 40 * x + 20 * r + c);
        d65.tables[c] = cv::Mat(17, 17, CV_16UC1, cv::Scalar(2048));
    }
    // Clearing leaves exactly these two lights' tables. TL84 has none, so its LSC question
    // appears.
    w.lscTables.clear();
    w.lscTables.insert("A", a);
    w.lscTables.insert("D65", d65);
    w.lscTablesWidth = kW;
    w.lscTablesHeight = kH;
    // Sixteen sectors in each direction give 16 × 4 = 64 columns and 16 × 2 = 32 rows, which
    // covers the raw exactly.
    for (int i = 0; i < 16; ++i) {
        w.lscSectX[i] = kW / 16;
        w.lscSectY[i] = kH / 16;
    }
    QMap<QString, cv::Mat> received;
    int bayer = -1;
    // The lambda stores the last images and Bayer code sent to the finder in locals captured by
    // reference.
    connect(&w, &CalibrationToolZV62x::signalSendToFindChart, [&](QMap<QString, cv::Mat> m, int b) {
        received = m;
        bayer = b;
    });
    s.lscChoice = 1; // "TL84" has no tables: take "D65"'s
    // Log lines are counted first, so that only the lines from this click are compared.
    const int before = logLines(w).size();
    w.form()->btnAWBFindChart->click();
    QCOMPARE(logLines(w).mid(before),
             (QStringList{"->INFO(AWB): Start find color chart.", "->WARNING(AWB): TL84 use D65 LSC parameter."}));
    // QMap keeps its keys sorted, so this is the alphabetical order of the lights.
    QCOMPARE(received.keys(), (QStringList{"A", "D65", "TL84"}));
    QCOMPARE(bayer, 0);
    // Each expected image repeats the window's steps: read the raw, subtract the black levels in
    // use, then apply A's tables for A and D65's tables for D65 and TL84.
    for (const QString &light : received.keys()) {
        cv::Mat expected(kH, kW, CV_16UC1);
        QVERIFY(readRawFile(w.awbRawPaths[w.awbLightNames.indexOf(light)], expected.ptr<uint16_t>(0), kW, kH, 10));
        // Without a calibrated BLC page the IQ's black levels are taken.
        QVERIFY(subtractBlackLevel(expected, expected, w.blackLevelsInUse().levels.data(), kW, kH, 0));
        const cv::Mat plain = expected.clone();
        const LscChannelTables &t = light == "A" ? a : d65;
        QVERIFY(applyLscToRaw(expected, &expected, t.tables, w.lscSectX, w.lscSectY, kW, kH, 0, 10));
        // The tables must change the image, otherwise the equality below would also hold for an
        // uncorrected image.
        QVERIFY(cv::norm(plain, expected, cv::NORM_INF) > 0);
        QCOMPARE(cv::norm(received[light], expected, cv::NORM_INF), 0.0);
    }
    auto *finder = w.findChild<FindChart *>();
    QVERIFY(finder);
    QVERIFY(finder->isVisible());

    // Bypass: the image keeps no shading.
    s.lscChoice = -1;
    received.clear();
    w.form()->btnAWBFindChart->click();
    QVERIFY(logLines(w).contains("->WARNING(AWB): TL84 LSC bypass."));
    cv::Mat plain(kH, kW, CV_16UC1);
    // Index 2 is TL84's raw, the third one loaded.
    QVERIFY(readRawFile(w.awbRawPaths[2], plain.ptr<uint16_t>(0), kW, kH, 10));
    QVERIFY(subtractBlackLevel(plain, plain, w.blackLevelsInUse().levels.data(), kW, kH, 0));
    QCOMPARE(cv::norm(received["TL84"], plain, cv::NORM_INF), 0.0);
    // Only the new finder received the images.
    QCOMPARE(w.findChildren<FindChart *>().size(), 2);
}

void TestAwbPage::unreadableRawsOpenNoFinder()
{
    CalibrationToolZV62x w(params());
    Script s;
    setOptions(w);
    s.loadIq(w);
    // The lists are filled directly with paths of files that do not exist, without going through a
    // load.
    w.awbRawPaths = QStringList{mDir.filePath("missing_a.raw"), mDir.filePath("missing_b.raw")};
    w.awbRawFileNames = QStringList{"missing_a", "missing_b"};
    w.awbLightNames = QStringList{"A", "D65"};
    w.awbLightCount = 2;
    // The BLC page's levels of 0 are the ones in use.
    for (QLineEdit *e : {w.form()->editAverageR, w.form()->editAverageGr, w.form()->editAverageGb, w.form()->editAverageB})
        e->setText(QStringLiteral("0"));
    LscChannelTables t;
    for (auto &m : t.tables)
        m = cv::Mat(17, 17, CV_16UC1, cv::Scalar(1024));
    w.lscTables.insert("A", t);
    w.lscTablesWidth = kW;
    w.lscTablesHeight = kH;
    const int before = logLines(w).size();
    w.form()->btnAWBFindChart->click();
    // The expected lines hold no LSC line for D65, which has no tables. Each raw's read failure is
    // logged, nothing follows, and no finder is created.
    QCOMPARE(logLines(w).mid(before),
             (QStringList{"->INFO(AWB): Start find color chart.",
                          "->ERROR(AWB): " + mDir.filePath("missing_a.raw") + " read failure.",
                          "->ERROR(AWB): " + mDir.filePath("missing_b.raw") + " read failure."}));
    QVERIFY(!w.findChild<FindChart *>());
}

void TestAwbPage::finderAnswer()
{
    CalibrationToolZV62x w(params());
    QMap<QString, ColorInfo> info;
    info.insert("A", ColorInfo());
    // The slot is called directly with the finder's answer. An empty map logs a failure line
    // before the completion line and empties awbColorInfo.
    w.slotReceiveAwbColorInfo(info);
    QCOMPARE(logLines(w), QStringList{"->Info(AWB): Find chart completed."});
    QCOMPARE(w.awbColorInfo.keys(), QStringList{"A"});
    w.slotReceiveAwbColorInfo({});
    // mid(1) skips the completion line from the first call.
    QCOMPARE(logLines(w).mid(1), (QStringList{"->Info(AWB): Find chart failure.", "->Info(AWB): Find chart completed."}));
    QVERIFY(w.awbColorInfo.isEmpty());
}

void TestAwbPage::shippedIconsLoad()
{
    // The run script starts the program in the source folder, where the icons lie.
    for (const char *name : {"delete.ico", "arrow_return.ico"}) {
        // Each icon must decode and be 16 × 16, opaque at (7, 9) and transparent at the corner (0,
        // 0).
        const QImage image(repo(QString::fromLatin1(name)));
        QVERIFY2(!image.isNull(), name);
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY(image.pixelColor(7, 9).alpha() > 0 && image.pixelColor(0, 0).alpha() == 0);
    }
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestAwbPage)
#include "tst_awbpage.moc"
