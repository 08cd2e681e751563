// Black-level calibration: folder layouts, levels from dark raws, the arrays saved.
#include "BlcCalibration.h"
#include "CalibFrame.h"
#include "SyntheticRaws.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

const double kDarkLevels[4] = {64, 66, 65, 63}; // R, Gr, Gb, B in 10 bits

void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("xx");
}

} // namespace

class TestBlcCalibration : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDarks;
    cv::Mat mDark[2];

    void writeDark(const QString &path, int which) { QVERIFY(SyntheticRaws::writeRaw(path, mDark[which])); }
    // The 10-bit sample of the darks of a gain: 100 at 1x, 10 more for each doubling.
    static int darkSampleOfGain(double gain) { return 100 + int(std::lround(10 * std::log2(gain))); }
    // A 4 x 2 dark whose every sample is level (10 bits).
    void writeDarkOfLevel(const QString &path, int level)
    {
        QVERIFY(SyntheticRaws::writeRaw(path, cv::Mat(2, 4, CV_16UC1, cv::Scalar(level))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDarks.isValid());
        for (int k = 0; k < 2; ++k)
            mDark[k] = SyntheticRaws::darkFrame(1920, 1080, 0, kDarkLevels, 2.0, uint64_t(k + 1));
        // Two darks each at ISO 50, 100 and 400, in captured names.
        for (const char *gain : {"1.0", "2.0", "8.0"})
            for (int k = 0; k < 2; ++k)
                writeDark(mDarks.filePath(QStringLiteral("derad_s_dark_1920_1080_10bpp_%1x_0.01s_lcg_normL_single_%2.raw")
                                              .arg(QLatin1String(gain))
                                              .arg(k)),
                          k);
    }

    void levelsFromDarks()
    {
        const BlcLoadResult load = BlcCalibration::loadFolder(mDarks.path());
        QVERIFY(load.ok);
        QCOMPARE(load.isoList, (QVector<int>{50, 100, 400}));
        QCOMPARE(load.isoFiles.value(400).size(), 2);
        QCOMPARE(load.rows.size(), 6);
        QCOMPARE(load.rows[0].first, QStringLiteral("50"));
        QCOMPARE(load.rows[0].second, QStringLiteral("derad_s_dark_1920_1080_10bpp_1.0x_0.01s_lcg_normL_single_0"));

        int table[4][13];
        std::fill(&table[0][0], &table[0][0] + 52, -1);
        QStringList messages;
        BlcCalibration::computeLevels(load.isoList, load.isoFiles, RawOptions(), table, &messages);
        QVERIFY(messages.isEmpty());
        const int expected[4] = {4096, 4224, 4160, 4032};
        for (int c = 0; c < 4; ++c) {
            for (int i : {0, 1, 3})
                QCOMPARE(table[c][i], expected[c]);
            for (int i : {2, 4, 12})
                QCOMPARE(table[c][i], -1);
        }

        // The saved arrays: a missing ISO takes the level below it.
        float out[4][13];
        const int current[4] = {1, 2, 3, 4};
        BlcCalibration::fillSaveArrays(table, current, out);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(out[0][i], 256.0f);
        for (int i = 3; i < 13; ++i)
            QCOMPARE(out[0][i], float(table[0][3] * 0.0625));
        QCOMPARE(out[3][12], 252.0f);
    }

    // Small darks with known samples: every sample counts, the last column of an odd
    // width included (there it belongs to the channels of the even columns).
    void levelsOfASmallDark_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QVector<int>>("samples"); // 10-bit, row by row
        QTest::addColumn<QVector<int>>("levels");  // R, Gr, Gb, B in the 16-bit scale
        // Rows alternate 100 200 100 200 1000 and 300 400 300 400 900: the last column
        // raises the two channels of the even columns well above the rest of their samples.
        const QVector<int> oddWidth{100, 200, 100, 200, 1000, 300, 400, 300, 400, 900,
                                    100, 200, 100, 200, 1000, 300, 400, 300, 400, 900};
        // Each level is the mean of its channel's own samples (six of the even columns,
        // four of the odd ones) times 64. BGGR: B and Gb on even rows, Gr and R on odd rows;
        // B (100 100 1000) / 3 = 400, Gb 200, Gr (300 300 900) / 3 = 500, R 400.
        QTest::newRow("5 x 4, BGGR") << 5 << 4 << 0 << oddWidth << QVector<int>{25600, 32000, 12800, 25600};
        // GRBG: Gr and R on even rows, B and Gb on odd rows; R 200, Gr 400, Gb 400, B 500.
        QTest::newRow("5 x 4, GRBG") << 5 << 4 << 2 << oddWidth << QVector<int>{12800, 25600, 25600, 32000};
        // A uniform dark (every sample 16 of 10 bits, 64 in 12-bit terms) gives one level to
        // all four channels, whatever its size.
        const QVector<int> uniform{1024, 1024, 1024, 1024};
        QTest::newRow("uniform dark of odd size, 5 x 4") << 5 << 4 << 0 << QVector<int>(20, 16) << uniform;
        QTest::newRow("uniform dark of odd size, 5 x 5") << 5 << 5 << 3 << QVector<int>(25, 16) << uniform;
        // GBRG, one column: only Gb and R have samples; the two others get 0.
        QTest::newRow("uniform dark of odd size, 1 x 3") << 1 << 3 << 1 << QVector<int>(3, 16)
                                                          << QVector<int>{1024, 0, 1024, 0};
        QTest::newRow("4 x 4, RGGB") << 4 << 4 << 3
                                     << QVector<int>{64, 66, 64, 66, 65, 63, 65, 63, 64, 66, 64, 66, 65, 63, 65, 63}
                                     << QVector<int>{4096, 4224, 4160, 4032};
    }

    void levelsOfASmallDark()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, pattern);
        QFETCH(QVector<int>, samples);
        QFETCH(QVector<int>, levels);
        QCOMPARE(samples.size(), width * height);
        cv::Mat dark(height, width, CV_16UC1);
        for (int i = 0; i < samples.size(); ++i)
            dark.at<uint16_t>(i / width, i % width) = uint16_t(samples[i]);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("dark.raw"));
        QVERIFY(SyntheticRaws::writeRaw(path, dark));
        QMap<int, QStringList> files;
        files[50] = QStringList{path};
        int table[4][13];
        std::fill(&table[0][0], &table[0][0] + 52, -1);
        QStringList messages;
        QVector<int> failed;
        BlcCalibration::computeLevels({50}, files, RawOptions{width, height, 10, pattern}, table, &messages, &failed);
        QCOMPARE(messages, QStringList());
        QCOMPARE(failed, QVector<int>());
        QCOMPARE((QVector<int>{table[0][0], table[1][0], table[2][0], table[3][0]}), levels);
    }

    // A file of another size than the raw options is refused: its ISO gets no level.
    void fileOfAnotherSizeFailsItsIso()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("100")));
        writeDark(dir.filePath(QStringLiteral("100/a.raw")), 0);
        touch(dir.filePath(QStringLiteral("100/b.raw"))); // too short
        const BlcLoadResult load = BlcCalibration::loadFolder(dir.path());
        QVERIFY(load.ok);
        int table[4][13];
        std::fill(&table[0][0], &table[0][0] + 52, -1);
        QStringList messages;
        QVector<int> failed;
        BlcCalibration::computeLevels(load.isoList, load.isoFiles, RawOptions(), table, &messages, &failed);
        QCOMPARE(messages,
                 QStringList{QStringLiteral("->ERROR(BLC): b.raw: 2 bytes, expected 4147200 bytes for the raw options.")});
        QCOMPARE(failed, QVector<int>{100});
        QCOMPARE(table[0][1], -1);
        QCOMPARE(table[3][1], -1);
    }

    void allFilesFailKeepsMissing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("50")));
        touch(dir.filePath(QStringLiteral("50/a.raw")));
        const BlcLoadResult load = BlcCalibration::loadFolder(dir.path());
        int table[4][13];
        std::fill(&table[0][0], &table[0][0] + 52, 777);
        QStringList messages;
        BlcCalibration::computeLevels(load.isoList, load.isoFiles, RawOptions(), table, &messages);
        QCOMPARE(messages.size(), 1);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(table[c][0], -1);
            QCOMPARE(table[c][1], 777);
        }
    }

    void isoOutsideTheListIsReported()
    {
        int table[4][13];
        std::fill(&table[0][0], &table[0][0] + 52, -1);
        QStringList messages;
        QMap<int, QStringList> files;
        files[300] = QStringList{QStringLiteral("/nonexistent.raw")};
        BlcCalibration::computeLevels({300}, files, RawOptions(), table, &messages);
        QCOMPARE(messages, QStringList{QStringLiteral("->ERROR: iso(300) does not exist.")});
    }

    void folderMode()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QDir root(dir.path());
        for (const char *name : {"100", "50", "abc"})
            QVERIFY(root.mkdir(QLatin1String(name)));
        touch(dir.filePath(QStringLiteral("100/B.raw")));
        touch(dir.filePath(QStringLiteral("100/a.raw")));
        touch(dir.filePath(QStringLiteral("50/x.raw")));
        touch(dir.filePath(QStringLiteral("50/notes.txt")));
        touch(dir.filePath(QStringLiteral("abc/y.raw")));
        const BlcLoadResult load = BlcCalibration::loadFolder(dir.path());
        QVERIFY(load.ok);
        QCOMPARE(load.isoList, (QVector<int>{50, 100}));
        QCOMPARE(load.messages,
                 (QStringList{QStringLiteral("->INFO(BLC): The sub-folder abc names no ISO of the list (50 ... 204800): left out."),
                              QStringLiteral("->INFO(BLC): Raw Image loaded successfully.")}));
        QCOMPARE(load.isoFiles.value(100), (QStringList{QFileInfo(dir.filePath(QStringLiteral("100/a.raw"))).absoluteFilePath(),
                                                         QFileInfo(dir.filePath(QStringLiteral("100/B.raw"))).absoluteFilePath()}));
        QCOMPARE(load.rows.size(), 3);
        QCOMPARE(load.rows[1], qMakePair(QStringLiteral("100"), QStringLiteral("a")));
    }

    // A sub-folder is read by its number, whatever zeros lead it.
    void subFolderReadByItsNumber_data()
    {
        QTest::addColumn<QStringList>("files");     // made in the folder, "<sub-folder>/<raw>"
        QTest::addColumn<QVector<int>>("isos");     // loaded, in order
        QTest::addColumn<QStringList>("isoFiles");  // each loaded ISO's one file, in the same order
        QTest::addColumn<QStringList>("messages");
        const QString loaded = QStringLiteral("->INFO(BLC): Raw Image loaded successfully.");
        QTest::newRow("050 is ISO 50") << QStringList{"050/a.raw", "100/b.raw"} << QVector<int>{50, 100}
                                       << QStringList{"050/a.raw", "100/b.raw"} << QStringList{loaded};
        QTest::newRow("0100 after 200 in name order")
            << QStringList{"200/a.raw", "0100/b.raw"} << QVector<int>{100, 200} << QStringList{"0100/b.raw", "200/a.raw"}
            << QStringList{loaded};
        // A sub-folder whose name is no ISO of the list is left out, named (it was counted as
        // an empty folder of ISO 0, or listed as ISO 0).
        const auto leftOut = [](const QString &name) {
            return QStringLiteral("->INFO(BLC): The sub-folder %1 names no ISO of the list (50 ... 204800): left out.")
                .arg(name);
        };
        const QStringList noIso{QStringLiteral("x50"), QStringLiteral("50a"), QStringLiteral("+50"), QStringLiteral("0"),
                                QStringLiteral("999999999"), QStringLiteral("12345678901234567890"),
                                QString::fromUtf8("\u0665\u0660")};
        for (const QString &name : noIso)
            QTest::newRow(qPrintable(QStringLiteral("sub-folder %1 beside 050").arg(name)))
                << QStringList{QStringLiteral("050/a.raw"), name + QStringLiteral("/b.raw")} << QVector<int>{50}
                << QStringList{"050/a.raw"} << QStringList{leftOut(name), loaded};
        QTest::newRow("sub-folders 0 and 200000 beside 100")
            << QStringList{"0/a.raw", "100/b.raw", "200000/c.raw"} << QVector<int>{100} << QStringList{"100/b.raw"}
            << QStringList{leftOut(QStringLiteral("0")), leftOut(QStringLiteral("200000")), loaded};
    }

    void subFolderReadByItsNumber()
    {
        QFETCH(QStringList, files);
        QFETCH(QVector<int>, isos);
        QFETCH(QStringList, isoFiles);
        QFETCH(QStringList, messages);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &file : files) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path()));
            touch(dir.filePath(file));
        }
        const BlcLoadResult load = BlcCalibration::loadFolder(dir.path());
        QVERIFY(load.ok);
        QCOMPARE(load.messages, messages);
        QCOMPARE(load.isoList, isos);
        QCOMPARE(load.isoFiles.size(), isos.size());
        for (int k = 0; k < isos.size(); ++k) {
            QCOMPARE(load.isoFiles.value(isos[k]),
                     QStringList{QFileInfo(dir.filePath(isoFiles[k])).absoluteFilePath()});
            QCOMPARE(load.rows[k],
                     qMakePair(QString::number(isos[k]), QFileInfo(isoFiles[k]).completeBaseName()));
        }
    }

    // Each captured dark goes to the ISO of the gain in its own name, read from the
    // name's end: a sensor name that looks like a gain field decides nothing. The frames of
    // each gain are uniform darks of a level of their own (darkSampleOfGain).
    void fileModeGainTexts_data()
    {
        QTest::addColumn<QString>("sensor");
        QTest::addColumn<QStringList>("gains"); // the gain text of each frame, in name order
        QTest::addColumn<QVector<int>>("isos"); // loaded, in order
        QTest::newRow("gains of the list and beside it")
            << "s" << QStringList{"2.0", "3.0", "4096.0"} << QVector<int>{100, 204800};
        QTest::newRow("a sensor named ab_2.0x")
            << "ab_2.0x" << QStringList{"1.0", "1.0", "2.0", "2.0"} << QVector<int>{50, 100};
        QTest::newRow("a sensor named ab_4.0x") << "ab_4.0x" << QStringList{"1.0", "2.0"} << QVector<int>{50, 100};
    }

    void fileModeGainTexts()
    {
        QFETCH(QString, sensor);
        QFETCH(QStringList, gains);
        QFETCH(QVector<int>, isos);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QMap<int, QStringList> expectedFiles;
        QMap<int, QStringList> expectedTags;
        for (int i = 0; i < gains.size(); ++i) {
            const QString tag =
                QStringLiteral("derad_%1_d_4_2_10bpp_%2x_0.01s_lcg_normL_single_%3").arg(sensor, gains[i]).arg(i);
            const double gain = gains[i].toDouble();
            writeDarkOfLevel(dir.filePath(tag + QStringLiteral(".raw")), darkSampleOfGain(gain));
            const int iso = int(gain * 50);
            if (isos.contains(iso)) {
                expectedFiles[iso] << dir.path() + QLatin1Char('/') + tag + QStringLiteral(".raw");
                expectedTags[iso] << tag;
            }
        }
        QVector<QPair<QString, QString>> expectedRows;
        for (int iso : isos)
            for (const QString &tag : expectedTags.value(iso))
                expectedRows.append({QString::number(iso), tag});
        const BlcLoadResult load = BlcCalibration::loadFolder(dir.path());
        QVERIFY(load.ok);
        QCOMPARE(load.messages, QStringList{QStringLiteral("->INFO(BLC): Raw Image loaded successfully.")});
        QCOMPARE(load.isoList, isos);
        QCOMPARE(load.isoFiles, expectedFiles);
        QCOMPARE(load.rows, expectedRows);

        // each ISO's levels are those of its own frames only
        int table[4][13];
        std::fill(&table[0][0], &table[0][0] + 52, -1);
        QStringList messages;
        BlcCalibration::computeLevels(load.isoList, load.isoFiles, RawOptions{4, 2, 10, 0}, table, &messages);
        QCOMPARE(messages, QStringList());
        for (int iso : isos)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(table[c][isoIndexOf(iso)], darkSampleOfGain(iso / 50.0) << 6);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("files"); // made in the folder; a name ending in "/" is a sub-folder
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("nothing") << QStringList{} << QStringList{QStringLiteral("->ERROR(BLC): File path is abnormal!")};
        QTest::newRow("raws without captured names")
            << QStringList{"plain_1.0x_.raw"} << QStringList{QStringLiteral("->ERROR(BLC): File path is abnormaly!")};
        // Nothing was listed: no success line, one line that says what was looked for.
        const QString noCapturedIso = QStringLiteral(
            "->ERROR(BLC): No ISO was loaded: no raw file of a captured name (derad_..._<gain>x_...) has the gain of "
            "an ISO of the list, ISO / 50 (1.0x for ISO 50 up to 4096.0x for ISO 204800).");
        QStringList renamed;
        for (int f = 1; f <= 4; ++f)
            renamed << QStringLiteral("1xnormLsinglelcg_f%1_1920_1080_10_0_50_10_1024_1024_1024_1024.raw").arg(f);
        QTest::newRow("darks renamed by a noise load")
            << (QStringList(renamed) << "derad_s_d_1920_1080_10bpp_3.0x_0.01s_lcg_normL_single_1.raw")
            << QStringList{noCapturedIso};
        QTest::newRow("gains of no ISO of the list")
            << QStringList{"derad_s_d_1920_1080_10bpp_3.0x_0.01s_lcg_normL_single_1.raw",
                           "derad_s_d_1920_1080_10bpp_0.5x_0.01s_lcg_normL_single_2.raw"}
            << QStringList{noCapturedIso};
        // Two sub-folders of one ISO: which one holds that ISO's darks is not for the
        // loader to guess.
        const auto twice = [](const char *names, int iso) {
            return QStringLiteral("->ERROR(BLC): The sub-folders %1 name one ISO, %2: keep one of them.")
                .arg(QLatin1String(names))
                .arg(iso);
        };
        QTest::newRow("50 and 050") << QStringList{"50/a.raw", "050/b.raw", "100/c.raw"}
                                    << QStringList{twice("050 and 50", 50)};
        QTest::newRow("an empty 0100 beside 100") << QStringList{"100/a.raw", "0100/"}
                                                  << QStringList{twice("0100 and 100", 100)};
        QTest::newRow("ISO 50 three times, ISO 200 twice")
            << QStringList{"50/a.raw", "050/b.raw", "0050/c.raw", "200/d.raw", "0200/e.raw"}
            << QStringList{twice("0050, 050 and 50", 50), twice("0200 and 200", 200)};
        QTest::newRow("ISO sub-folders without raws")
            << QStringList{"50/", "100/notes.txt"}
            << QStringList{QStringLiteral("->INFO(BLC): The 50 folder empty!"),
                           QStringLiteral("->INFO(BLC): The 100 folder empty!"),
                           QStringLiteral("->ERROR(BLC): No ISO was loaded: no ISO sub-folder holds a raw file (*.raw).")};
    }
    void refusals()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, messages);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &file : files) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path()));
            if (!file.endsWith(QLatin1Char('/')))
                touch(dir.filePath(file));
        }
        const auto contents = [&dir] {
            QMap<QString, QByteArray> bytes;
            QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                bytes.insert(it.filePath(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(folder)"));
            }
            return bytes;
        };
        const QMap<QString, QByteArray> before = contents();
        const BlcLoadResult load = BlcCalibration::loadFolder(dir.path());
        QVERIFY(!load.ok);
        QVERIFY(load.isoList.isEmpty());
        QVERIFY(load.isoFiles.isEmpty());
        QVERIFY(load.rows.isEmpty());
        QCOMPARE(load.messages, messages);
        QCOMPARE(contents(), before); // every file as it was
    }

    // Save's arrays come from the run's levels only; a run with a channel of no level
    // left (every one cleared by hand) has nothing to save.
    void runSaveArrays_data()
    {
        QTest::addColumn<QVector<int>>("levels"); // (channel, ISO index, level) triples; the rest -1
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QVector<float>>("r");    // the R array written
        QTest::newRow("ISO 100 only: ISO 50 takes it too")
            << QVector<int>{0, 1, 2048, 1, 1, 2048, 2, 1, 2048, 3, 1, 2048} << true << QVector<float>(13, 128.0f);
        QVector<float> r(13, 96.0f); // ISO 100 takes ISO 50's level, the level below it
        r[0] = r[1] = 64.0f;
        QTest::newRow("ISO 50 and 200")
            << QVector<int>{0, 0, 1024, 0, 2, 1536, 1, 0, 1024, 2, 0, 1024, 3, 0, 1024} << true << r;
        QTest::newRow("Gb without a level") << QVector<int>{0, 0, 1024, 1, 0, 1024, 3, 0, 1024} << false
                                            << QVector<float>(13, -7.0f);
        QTest::newRow("no level") << QVector<int>{} << false << QVector<float>(13, -7.0f);
    }

    void runSaveArrays()
    {
        QFETCH(QVector<int>, levels);
        QFETCH(bool, saved);
        QFETCH(QVector<float>, r);
        BlcRunRecord record = BlcRunRecord::empty();
        for (int k = 0; k + 2 < levels.size(); k += 3)
            record.levels[levels[k]][levels[k + 1]] = levels[k + 2];
        float out[4][13];
        std::fill(&out[0][0], &out[0][0] + 52, -7.0f); // untouched unless saved
        QCOMPARE(BlcCalibration::runSaveArrays(record, out), saved);
        QCOMPARE(QVector<float>(std::begin(out[0]), std::end(out[0])), r);
    }

    // Missing levels never borrow from another channel.
    void saveFillStaysInItsChannel()
    {
        int table[4][13];
        std::fill(&table[0][0], &table[0][0] + 52, -1);
        table[0][4] = 1600;  // R only at ISO 800
        table[1][0] = 1024;  // Gr at ISO 50 and 12 800
        table[1][8] = 2048;
        // Gb: none
        table[3][12] = 4000; // B only at the last ISO
        const int current[4] = {100, 200, 1040, 400};
        float out[4][13];
        BlcCalibration::fillSaveArrays(table, current, out);
        for (int i = 0; i < 13; ++i) {
            QCOMPARE(out[0][i], 100.0f);
            QCOMPARE(out[1][i], i < 8 ? 64.0f : 128.0f);
            QCOMPARE(out[2][i], 65.0f);
            QCOMPARE(out[3][i], 250.0f);
        }
    }
};

QTEST_GUILESS_MAIN(TestBlcCalibration)
#include "tst_blccalibration.moc"
