// The Simulator tab's work apart from its widgets: the simulator job with its log lines,
// and the folder conversions with theirs. A job stops where its configuration folder is
// no longer the one it holds.
#include "SimulatorConfigLock.h"
#include "SimulatorRuns.h"
#include "StopToken.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <utility>

#include <sys/wait.h>

namespace {

QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A small 10-bit raw with a normalised name.
QString smallRaw(const QString &folder, int index)
{
    const QString path = QDir(folder).filePath(QString("1xnormLsinglehcg%1_64_48_10_0_100_33_1800_1500_1024_1024.raw").arg(index));
    QByteArray bytes(64 * 48 * 2, '\0');
    for (int i = 0; i < 64 * 48; ++i)
        qToLittleEndian<quint16>(quint16(64 + (i * 7 + index * 50) % 900), bytes.data() + 2 * i);
    return writeFile(path, bytes) ? path : QString();
}

// Stand-ins of the simulator and the report converter in folder, taken by the runs: the
// simulator notes each run in runs, and the first also moves the configuration folder
// away and makes a new one at its name, as another user may.
bool useFolderMovingSimulator(const QString &folder, const QString &runs)
{
    const QByteArray simulator = "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(runs)
                                 + "'\nif [ ! -d \"$2.old\" ]; then mv \"$2\" \"$2.old\" && mkdir \"$2\"; fi\n";
    for (const auto &[name, script] : {std::pair<QString, QByteArray>{"zorvik_isp_simulator.exe", simulator},
                                       std::pair<QString, QByteArray>{"html_parser_proj.exe", "#!/bin/sh\n"}}) {
        const QString path = QDir(folder).filePath(name);
        if (!writeFile(path, script) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    qputenv("TONVIX_SIMULATOR_DIR", QFile::encodeName(folder));
    return true;
}

// Whether every program this test started has ended and been reaped (the converter runs
// detached, and a thread of the run's own reaps it).
bool everyProgramStartedHasEnded()
{
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

} // namespace

class TestSimulatorRuns : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void jobRunsEveryRawWithItsStartAndDoneLines();
    void failedRunIsLoggedAndTheNextFollows();
    void folderReplacedDuringAJobEndsIt();
    void lumaJobMakesEveryRawsYuvWithItsProgressLines();
    void lumaYuvRunWentOnAfterItsFolderWasReplaced();
    void lumaYuvRunStartedTheConverterInAFolderReplacedBeforeIt();
    void packageFolder();
    void pgmFolder();

private:
    QTemporaryDir *mDir = nullptr;
    QString mOldCurrent;
    QStringList mLog;
    SimulatorRuns::Log log()
    {
        return [this](const QString &line) { mLog << line; };
    }
};

void TestSimulatorRuns::init()
{
    mDir = new QTemporaryDir;
    mOldCurrent = QDir::currentPath();
    QDir::setCurrent(mDir->path());
    mLog.clear();
    const QString config = SimulatorRuns::configFolder(mDir->path());
    QVERIFY(QDir().mkpath(config));
    // the configuration the writer made from the sample IQ file
    QVERIFY(QFile::copy(repo("tests/fixtures/simulator/config_zs2210_1920x1080.dat"), config + "/config.dat"));
}

void TestSimulatorRuns::cleanup()
{
    QDir::setCurrent(mOldCurrent);
    qunsetenv("TONVIX_SIMULATOR_DIR");
    delete mDir;
}

void TestSimulatorRuns::jobRunsEveryRawWithItsStartAndDoneLines()
{
    QStringList raws;
    for (int i = 0; i < 3; ++i)
        raws << smallRaw(mDir->path(), i);
    QCOMPARE(SimulatorRuns::runSimulatorJob(raws, mDir->path(), StopToken(), log()), 3);
    QCOMPARE(mLog, (QStringList{"->INFO(Simulator): start the simulation.", "->INFO(Simulator): The simulation done."}));
    for (const QString &raw : raws) {
        const QString name = QFileInfo(raw).fileName();
        QCOMPARE(readFile(mDir->filePath("result/" + name + "_conv422_422SP_8b.yuv_d2070.yuv")).size(), 64 * 48 * 2);
        QVERIFY(QFile::exists(mDir->filePath("result/" + name + ".png")));
    }
    // the report the converter was started on
    QTRY_VERIFY_WITH_TIMEOUT(readFile(mDir->filePath("simulator/config/config.html")).contains("</html>"), 20000);
}

void TestSimulatorRuns::failedRunIsLoggedAndTheNextFollows()
{
    const QString captured = mDir->filePath("derad_s_D65_64_48_10bpp_1.0x_0.033s_hcg_normL_single_1.raw");
    QVERIFY(writeFile(captured, QByteArray(64 * 48 * 2, '\0')));
    const QStringList raws{captured, smallRaw(mDir->path(), 1)};
    QCOMPARE(SimulatorRuns::runSimulatorJob(raws, mDir->path(), StopToken(), log()), 1);
    QCOMPARE(mLog.size(), 3);
    QCOMPARE(mLog.at(1), QStringLiteral("->ERROR(Simulator): derad_s_D65_64_48_10bpp_1.0x_0.033s_hcg_normL_single_1.raw: "
                                        "zorvik_isp_simulator.exe ended with code 2"));
    QCOMPARE(mLog.at(2), QStringLiteral("->INFO(Simulator): The simulation done."));
}

// The configuration folder moved away and made anew during a job was used on: the next
// raws ran on what another program may hold at the name now. The job stops before the
// next raw, saying why.
void TestSimulatorRuns::folderReplacedDuringAJobEndsIt()
{
    QTemporaryDir programs;
    const QString runs = mDir->filePath("runs");
    QVERIFY(useFolderMovingSimulator(programs.path(), runs));
    const QString config = SimulatorRuns::configFolder(mDir->path());
    SimulatorConfigLock hold(config, SimulatorConfigLock::Holder::SimulatorRun);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
    const QStringList raws{smallRaw(mDir->path(), 0), smallRaw(mDir->path(), 1)};
    QCOMPARE(SimulatorRuns::runSimulatorJob(raws, mDir->path(), StopToken(), log(), &hold), 1);
    QCOMPARE(mLog, (QStringList{"->INFO(Simulator): start the simulation.",
                                "->ERROR(Simulator): The folder " + config
                                    + " was moved or deleted while this run held it; the simulation stops."}));
    QCOMPARE(readFile(runs), raws.at(0).toLocal8Bit() + "\n");
}

namespace {

// The luma page's job for raws of 64 x 48, each YUV beside its raw.
SimulatorRuns::LumaYuvJob lumaJob(const QString &workingDirectory, const QStringList &raws)
{
    SimulatorRuns::LumaYuvJob job;
    job.raws = raws;
    for (const QString &raw : raws)
        job.yuvs << raw + "_conv422_422SP_8b.yuv_d2070.yuv";
    job.simulatorNames = QStringList(QVector<QString>(raws.size()).toList());
    job.configFolder = SimulatorRuns::configFolder(workingDirectory);
    job.resultFolder = QDir(workingDirectory).filePath("result");
    job.rawBytes = 64 * 48 * 2;
    job.yuvBytes = 64 * 48 * 2;
    return job;
}

} // namespace

// The luma page's run: every raw of the options' size gets its YUV from our simulator,
// each with its progress line; a raw of another size is named and gets none.
void TestSimulatorRuns::lumaJobMakesEveryRawsYuvWithItsProgressLines()
{
    QVERIFY(QDir().mkpath(mDir->filePath("result")));
    const QString small = mDir->filePath("1xnormLsinglehcg9_64_48_10_0_100_33_1800_1500_1024_1024.raw");
    QVERIFY(writeFile(small, QByteArray(100, '\0')));
    const QStringList raws{smallRaw(mDir->path(), 0), small, smallRaw(mDir->path(), 1)};
    const SimulatorRuns::LumaYuvJob job = lumaJob(mDir->path(), raws);
    SimulatorConfigLock hold(job.configFolder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
    const QStringList made = SimulatorRuns::runLumaYuvJob(job, StopToken(), log(), &hold);
    QCOMPARE(made, (QStringList{job.yuvs.at(0), job.yuvs.at(2)}));
    QCOMPARE(mLog.size(), 3);
    QCOMPARE(mLog.at(0), QStringLiteral("->INFO(YNR & MFNR): Calculating 33.33%"));
    QCOMPARE(mLog.at(1), QStringLiteral("->ERROR(YNR & MFNR): 1xnormLsinglehcg9_64_48_10_0_100_33_1800_1500_1024_1024.raw: "
                                        "100 bytes, expected 6144 bytes for the raw options."));
    QCOMPARE(mLog.at(2), QStringLiteral("->INFO(YNR & MFNR): Calculating 100.00%"));
    for (const QString &yuv : made)
        QCOMPARE(readFile(yuv).size(), 64 * 48 * 2);
    QVERIFY(!QFile::exists(job.yuvs.at(1)));
}

// The luma page's YUV run went on after its configuration folder was moved away and made
// anew: the next raws ran on what another program may hold at the name now. It stops
// before the next raw, saying why.
void TestSimulatorRuns::lumaYuvRunWentOnAfterItsFolderWasReplaced()
{
    QTemporaryDir programs;
    const QString runs = mDir->filePath("runs");
    QVERIFY(useFolderMovingSimulator(programs.path(), runs));
    QVERIFY(QDir().mkpath(mDir->filePath("result")));
    const QStringList raws{smallRaw(mDir->path(), 0), smallRaw(mDir->path(), 1)};
    const SimulatorRuns::LumaYuvJob job = lumaJob(mDir->path(), raws);
    SimulatorConfigLock hold(job.configFolder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
    QCOMPARE(SimulatorRuns::runLumaYuvJob(job, StopToken(), log(), &hold), QStringList());
    QCOMPARE(readFile(runs), raws.at(0).toLocal8Bit() + "\n");
    QVERIFY(!mLog.isEmpty());
    QCOMPARE(mLog.last(), "->ERROR(YNR & MFNR): The folder " + job.configFolder
                              + " was moved or deleted while this run held it; the calculation stops.");
    QCOMPARE(mLog.filter("was moved or deleted").size(), 1);
}

// The luma page's YUV run started the report converter before it checked its hold: a
// configuration folder moved away and made anew between the hold and the run got a
// config.html from the converter, in what another program may hold at the name now. The
// run starts nothing there and stops, saying why.
void TestSimulatorRuns::lumaYuvRunStartedTheConverterInAFolderReplacedBeforeIt()
{
    QVERIFY(QDir().mkpath(mDir->filePath("result")));
    const SimulatorRuns::LumaYuvJob job = lumaJob(mDir->path(), {smallRaw(mDir->path(), 0)});
    SimulatorConfigLock hold(job.configFolder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(hold.status(), SimulatorConfigLock::Status::Held);
    // another program's folder at the name, with a configuration the converter would take
    QVERIFY(QDir().rename(job.configFolder, job.configFolder + ".old"));
    QVERIFY(QDir().mkpath(job.configFolder));
    QVERIFY(QFile::copy(repo("tests/fixtures/simulator/config_zs2210_1920x1080.dat"), job.configFolder + "/config.dat"));
    QCOMPARE(SimulatorRuns::runLumaYuvJob(job, StopToken(), log(), &hold), QStringList());
    QCOMPARE(mLog, QStringList{"->ERROR(YNR & MFNR): The folder " + job.configFolder
                               + " was moved or deleted while this run held it; the calculation stops."});
    // A converter the run started has written its report once it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(everyProgramStartedHasEnded(), 60000);
    QVERIFY(!QFile::exists(job.configFolder + "/config.html"));
    QVERIFY(!QFile::exists(job.configFolder + ".old/config.html"));
}

void TestSimulatorRuns::packageFolder()
{
    const QString folder = mDir->filePath("packed");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/a.raw", QByteArray::fromHex("0102030405ffffffffff")));  // 8 x 1 headerless
    QVERIFY(writeFile(folder + "/b.raw", QByteArray::fromHex("01020304")));            // one byte short
    QVERIFY(writeFile(folder + "/c.txt", QByteArray("not a raw")));
    QCOMPARE(SimulatorRuns::convertPackagesInFolder(folder, 8, 1, 10, StopToken(), log()), 1);
    QCOMPARE(mLog, (QStringList{"->INFO(Simulator): Conversion a.raw from packge to unpackage raw10",
                                "->INFO(Simulator): Conversion b.raw from packge to unpackage raw10",
                                "->ERROR(Simulator): Conversion failed! Please check if the raw header is correct!"}));
    const QByteArray out = readFile(folder + "/result/a.raw");
    QCOMPARE(out.size(), 16);
    QCOMPARE(qFromLittleEndian<quint16>(out.constData() + 2), quint16(0x0C0));
    QVERIFY(!QFile::exists(folder + "/result/b.raw"));
}

void TestSimulatorRuns::pgmFolder()
{
    const QString folder = mDir->filePath("pgm");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(cv::imwrite((folder + "/a.pgm").toStdString(), cv::Mat(2, 2, CV_16UC1, cv::Scalar(4096))));
    QVERIFY(cv::imwrite((folder + "/b.pgm").toStdString(), cv::Mat(2, 2, CV_8UC1, cv::Scalar(16))));
    QVERIFY(cv::imwrite((folder + "/c.pgm").toStdString(), cv::Mat(2, 2, CV_16UC1, cv::Scalar(64))));
    QVERIFY(writeFile(folder + "/c.raw", "keep"));
    QCOMPARE(SimulatorRuns::convertPgmsInFolder(folder, 10, StopToken(), log()), 1);
    QCOMPARE(mLog, (QStringList{"->INFO(Simulator): Conversion a.pgm from pgm to raw10",
                                "->INFO(Simulator): Conversion b.pgm from pgm to raw10",
                                "->ERROR(Simulator): b.pgm is not a 16-bit PGM!",
                                "->INFO(Simulator): Conversion c.pgm from pgm to raw10",
                                "->ERROR(Simulator): " + folder + "/c.raw already exists!"}));
    QCOMPARE(qFromLittleEndian<quint16>(readFile(folder + "/a.raw").constData()), quint16(64));
    QCOMPARE(readFile(folder + "/c.raw"), QByteArray("keep"));
}

QTEST_GUILESS_MAIN(TestSimulatorRuns)
#include "tst_simulatorruns.moc"
