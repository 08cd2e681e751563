// The Simulator tab of the calibration window: its module table, raw list, start with
// the worker running our simulator, the folder conversions and the report action.
#include "CalibrationToolZV62x.h"
#include "HostilePictures.h"
#include "JsonParser.h"
#include "PermissionsBind.h"
#include "RawFiles.h"
#include "ScriptedDialogs.h"
#include "SimulatorConfigLock.h"

#include <QtCharts/QChartView>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

CalibrationToolParam params()
{
    CalibrationToolParam p;
    p.uiFilePath = repo("config/ui/ui_isp21.json");
    return p;
}

QStringList logLines(const CalibrationToolZV62x &w)
{
    const QString text = w.logText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The process's peak resident memory in KiB (VmHWM), and its reset to what is resident
// now; -1 and false where the system does not offer them.
qint64 peakResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

void setOptions(CalibrationToolZV62x &w, int width, int height, int bits, int bayer)
{
    w.form()->OptionsWidth->setText(QString::number(width));
    w.form()->OptionsHeight->setText(QString::number(height));
    w.form()->OptionsBits->setText(QString::number(bits));
    w.form()->OptionsBayer->setText(QString::number(bayer));
    w.rawOptions = {width, height, bits, bayer};
}

// Sees every line the window logs, on the thread that logs it, and keeps those its
// workers log. A worker that logs the line `holdAt` waits there until release(): the
// test then acts while the worker is known to be at that point.
class LineWatch
{
public:
    explicit LineWatch(CalibrationToolZV62x &w, const QString &holdAt = QString()) : mHoldAt(holdAt)
    {
        QObject::connect(&w, &CalibrationToolZV62x::signalSendDebugInfo, &mContext,
                         [this](const QString &line) { seen(line); }, Qt::DirectConnection);
    }
    ~LineWatch() { release(); }

    // True once a worker holds at the line, false when none did within ms.
    bool waitHeld(int ms)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mHeld; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mWake.notify_all();
    }
    QStringList workerLines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mWorkerLines;
    }

private:
    void seen(const QString &line)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const bool worker = QThread::currentThread() != QCoreApplication::instance()->thread();
        if (worker)
            mWorkerLines << line;
        if (worker && !mHeld && !mHoldAt.isEmpty() && line == mHoldAt) {
            mHeld = true;
            mWake.notify_all();
            mWake.wait(lock, [this] { return mReleased; });
        }
    }

    const QString mHoldAt;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    bool mHeld = false;
    bool mReleased = false;
    QStringList mWorkerLines;
    QObject mContext; // last: the first to go, and the connection with it
};

// Waits until the window's conversion run has ended and its lines are in the log.
bool conversionEnded(CalibrationToolZV62x &w)
{
    return QTest::qWaitFor([&w] { return !w.workers().isRunning(CalibrationToolZV62x::SimConversionWorker); }, 60000);
}

// What a run of this tab says while the luma page's YUV calculation holds the configuration.
const QString kConfigBusy = QStringLiteral("->INFO(Simulator): The luma page's YUV calculation is using the simulator's "
                                           "configuration, please wait till it ends.");

// A window with the IQ file and 64 x 48 options, whose Simulator tab lists one raw.
void prepareRuns(CalibrationToolZV62x &w, JsonParser &parser, const QString &folder)
{
    QVERIFY(parser.NewIQ(repo("config/iq/zs2210_isp21.json"), "/main_scene/0/sub_scene/0"));
    setOptions(w, 64, 48, 10, 0);
    const QString raw = QDir(folder).filePath("1xnormLsinglelcg_64_48_10_0_100_33_1800_1500_1024_1024.raw");
    QByteArray bytes(64 * 48 * 2, '\0');
    for (int k = 0; k < 64 * 48; ++k)
        qToLittleEndian<quint16>(quint16(64 + (k * 13) % 900), bytes.data() + 2 * k);
    QVERIFY(writeFile(raw, bytes));
    w.simRawPaths = QStringList{raw};
}

// Starts a run that reads the simulator's configuration: the Simulator tab's simulator
// run, its "Save Html File" (both questions answered), or the luma page's Calculate YUV.
void startConfigRun(CalibrationToolZV62x &w, ScriptedDialogs &dialogs, const QString &run)
{
    if (run == "simulator run") {
        w.simulator_start_on_clicked();
    } else if (run == "html report") {
        dialogs.texts.enqueue("Normal");
        dialogs.texts.enqueue("Lcg");
        emit w.form()->actionSave_Html_File->triggered();
    } else {
        w.ynrIsoList = {100};
        w.ynrRawFiles.insert(100, w.simRawPaths);
        w.ynr_calculate_yuv_on_clicked();
    }
}

} // namespace

class TestSimulatorTab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void moduleTableCopiesTheCheckBoxes_data();
    void moduleTableCopiesTheCheckBoxes();
    void loadingRaws();
    void startChecks();
    void workerRunsEveryRawThroughTheSimulator();
    void closingStopsARunningSimulator();
    void packageAndPgmConversions();
    void closingStopsARunningConversion_data();
    void closingStopsARunningConversion();
    void packageOfAnotherSizeIsRefusedUnread_data();
    void packageOfAnotherSizeIsRefusedUnread();
    void htmlReport_data();
    void htmlReport();
    void runWaitsWhileAnotherHoldsTheConfiguration_data();
    void runWaitsWhileAnotherHoldsTheConfiguration();
    void busyLineNamesTheKindOfRunThatHasTheConfiguration_data();
    void busyLineNamesTheKindOfRunThatHasTheConfiguration();
    void holdThatCannotBeTakenSaysWhy_data();
    void holdThatCannotBeTakenSaysWhy();

private:
    std::unique_ptr<QTemporaryDir> mDir;
    QString mPrevious;
    std::unique_ptr<ScriptedDialogs> mDialogs;
};

void TestSimulatorTab::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    mPrevious = QDir::currentPath();
    QDir::setCurrent(mDir->path());
    mDialogs = std::make_unique<ScriptedDialogs>();
    qunsetenv("TONVIX_SIMULATOR_DIR");
    QVERIFY(writeFile(mDir->filePath("simulator/config/config.dat"),
                      readFile(repo("tests/fixtures/simulator/config_zs2210_1920x1080.dat"))));
}

void TestSimulatorTab::cleanup()
{
    mDialogs.reset();
    QDir::setCurrent(mPrevious);
    mDir.reset();
    qunsetenv("TONVIX_SIMULATOR_DIR");
}

void TestSimulatorTab::moduleTableCopiesTheCheckBoxes_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("enable") << 1;
    QTest::newRow("debugpng") << 2;
    QTest::newRow("debugyuv") << 3;
}

void TestSimulatorTab::moduleTableCopiesTheCheckBoxes()
{
    QFETCH(int, column);
    CalibrationToolZV62x w(params());
    QTableWidget *table = w.form()->tablePipelineControl;
    QCOMPARE(table->rowCount(), 26);
    const auto flag = [&w, column](int row) {
        const SimModuleEntry &e = w.simModuleList[row];
        return column == 1 ? e.enable : column == 2 ? e.dbgpng : e.dbgyuv;
    };
    table->item(5, column)->setCheckState(Qt::Checked);
    emit table->cellClicked(5, column);
    QCOMPARE(int(flag(5)), 1);
    QCOMPARE(int(flag(4)), 0);
    table->item(5, column)->setCheckState(Qt::Unchecked);
    emit table->cellClicked(5, column);
    QCOMPARE(int(flag(5)), 0);
    // the name column and rows outside the table change nothing
    table->item(6, column)->setCheckState(Qt::Checked);
    emit table->cellClicked(6, 0);
    QCOMPARE(int(flag(6)), 0);
    w.simulator_pipeline_control_changed(26, column);
    w.simulator_pipeline_control_changed(-1, column);
}

void TestSimulatorTab::loadingRaws()
{
    CalibrationToolZV62x w(params());
    w.simulator_load_raw_file_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): Please set raw files options!"));
    setOptions(w, 64, 48, 10, 0);
    mDialogs->fileLists.enqueue({"/a/x.raw", "/a/y.raw"});
    w.simulator_load_raw_file_on_clicked();
    QCOMPARE(w.simRawPaths, (QStringList{"/a/x.raw", "/a/y.raw"}));
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): Raw file loaded successfully."));
    // choosing nothing empties the list
    w.simulator_load_raw_file_on_clicked();
    QVERIFY(w.simRawPaths.isEmpty());
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): No load raw image."));
}

void TestSimulatorTab::startChecks()
{
    CalibrationToolZV62x w(params());
    w.simulator_start_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): Please load IQ xml at first."));
    JsonParser parser(w.model());
    QVERIFY(parser.NewIQ(repo("config/iq/zs2210_isp21.json"), "/main_scene/0/sub_scene/0"));
    w.simulator_start_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): Please set raw files options!"));
    setOptions(w, 64, 48, 10, 0);
    w.simulator_start_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): No load raw image."));
    QVERIFY(!w.workers().anyRunning());
}

void TestSimulatorTab::workerRunsEveryRawThroughTheSimulator()
{
    CalibrationToolZV62x w(params());
    JsonParser parser(w.model());
    QVERIFY(parser.NewIQ(repo("config/iq/zs2210_isp21.json"), "/main_scene/0/sub_scene/0"));
    setOptions(w, 64, 48, 10, 0);
    QStringList raws;
    for (int i = 0; i < 3; ++i) {
        const QString path = mDir->filePath(QString("2xnormLsinglehcg%1_64_48_10_0_200_33_1900_1600_1024_1024.raw").arg(i));
        QByteArray bytes(64 * 48 * 2, '\0');
        for (int k = 0; k < 64 * 48; ++k)
            qToLittleEndian<quint16>(quint16(64 + (k * 13 + i * 100) % 900), bytes.data() + 2 * k);
        QVERIFY(writeFile(path, bytes));
        raws << path;
    }
    mDialogs->fileLists.enqueue(raws);
    w.simulator_load_raw_file_on_clicked();
    QSignalSpy finished(&w.workers(), &WorkerThreads::finished);
    emit w.form()->btnSimulator->clicked();
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.at(0).at(0).toInt(), int(CalibrationToolZV62x::SimulatorWorker));
    const QStringList lines = logLines(w);
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{"->INFO(Simulator): start the simulation.", "->INFO(Simulator): The simulation done."}));
    for (const QString &raw : raws)
        QCOMPARE(readFile(mDir->filePath("result/" + QFileInfo(raw).fileName() + "_conv422_422SP_8b.yuv_d2070.yuv")).size(),
                 64 * 48 * 2);
}

void TestSimulatorTab::closingStopsARunningSimulator()
{
    // A simulator that never finishes on its own, and a converter that does nothing.
    QTemporaryDir programs;
    const QByteArray scripts[2] = {"#!/bin/sh\nexec sleep 600\n", "#!/bin/sh\nexit 0\n"};
    const char *names[2] = {"zorvik_isp_simulator.exe", "html_parser_proj.exe"};
    for (int i = 0; i < 2; ++i) {
        const QString path = programs.filePath(names[i]);
        QVERIFY(writeFile(path, scripts[i]));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("TONVIX_SIMULATOR_DIR", programs.path().toLocal8Bit());
    auto *w = new CalibrationToolZV62x(params());
    QPointer<CalibrationToolZV62x> window(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    JsonParser parser(w->model());
    QVERIFY(parser.NewIQ(repo("config/iq/zs2210_isp21.json"), "/main_scene/0/sub_scene/0"));
    setOptions(*w, 64, 48, 10, 0);
    w->simRawPaths = QStringList{mDir->filePath("x_64_48_10_0_100_33_1024_1024_1024_1024.raw")};
    w->show();
    w->simulator_start_on_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(*w).contains("->INFO(Simulator): start the simulation."), 20000);
    w->close();
    // The run is stopped, its program killed, and the window goes: within the test's
    // time-out rather than the 300 s deadline.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
    // The run's hold on the configuration went with it.
    QCOMPARE(SimulatorConfigLock(mDir->filePath("simulator/config"), SimulatorConfigLock::Holder::LumaYuv).status(),
             SimulatorConfigLock::Status::Held);
}

void TestSimulatorTab::packageAndPgmConversions()
{
    CalibrationToolZV62x w(params());
    LineWatch watch(w);
    const QString packed = mDir->filePath("packed");
    QVERIFY(writeFile(packed + "/a.raw", QByteArray::fromHex("0102030405ffffffffff")));
    w.simulator_conversion_package_to_raw_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): Please set raw files options!"));
    setOptions(w, 8, 1, 10, 0);
    mDialogs->fileNames.enqueue(packed);
    emit w.form()->btnPackageToRaw->clicked();
    QVERIFY(conversionEnded(w));
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): Conversion a.raw from packge to unpackage raw10"));
    QCOMPARE(readFile(packed + "/result/a.raw"),
             QByteArray::fromHex("0102c00040001400ff03ff03ff03ff03"));
    // a cancelled folder question does nothing
    const int before = logLines(w).size();
    w.simulator_conversion_package_to_raw_on_clicked();
    QVERIFY(conversionEnded(w));
    QCOMPARE(logLines(w).size(), before);

    const QString pgm = mDir->filePath("pgm");
    QDir().mkpath(pgm);
    QVERIFY(cv::imwrite((pgm + "/p.pgm").toStdString(), cv::Mat(2, 2, CV_16UC1, cv::Scalar(4096))));
    // a PGM header the decoder throws on: its failure line, and the next file is converted
    QVERIFY(writeFile(pgm + "/huge.pgm", HostilePictures::hugePgm()));
    mDialogs->fileNames.enqueue(pgm);
    emit w.form()->btnPgmToRaw->clicked();
    QVERIFY(conversionEnded(w));
    const QStringList pgmLines{"->INFO(Simulator): Conversion huge.pgm from pgm to raw10",
                               "->ERROR(Simulator): Can not open file " + pgm + "/huge.pgm",
                               "->INFO(Simulator): Conversion p.pgm from pgm to raw10"};
    QCOMPARE(logLines(w).mid(logLines(w).size() - 3), pgmLines);
    QCOMPARE(readFile(pgm + "/p.raw"), QByteArray::fromHex("4000400040004000"));
    QVERIFY(!QFile::exists(pgm + "/huge.raw"));
    // Both conversions ran on the window's worker, the GUI thread only started them.
    QCOMPARE(watch.workerLines(),
             QStringList{"->INFO(Simulator): Conversion a.raw from packge to unpackage raw10"} + pgmLines);
}

void TestSimulatorTab::closingStopsARunningConversion_data()
{
    QTest::addColumn<bool>("package");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("outputs"); // in the folder, the first file's first
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::newRow("package") << true << "->INFO(Simulator): Conversion f0.raw from packge to unpackage raw10"
                             << QStringList{"result/f0.raw", "result/f1.raw", "result/f2.raw"}
                             << QByteArray::fromHex("0102c00040001400ff03ff03ff03ff03");
    QTest::newRow("pgm") << false << "->INFO(Simulator): Conversion f0.pgm from pgm to raw10"
                         << QStringList{"f0.raw", "f1.raw", "f2.raw"} << QByteArray::fromHex("4000400040004000");
}

// The window is closed while its worker converts the first of three files: the run ends
// after that file, the others are not touched, and the window goes. A second click of
// either conversion meanwhile is refused without asking for a folder.
void TestSimulatorTab::closingStopsARunningConversion()
{
    QFETCH(bool, package);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, outputs);
    QFETCH(QByteArray, firstBytes);
    const QString folder = mDir->filePath("in");
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 3; ++i) {
        if (package)
            QVERIFY(writeFile(folder + QStringLiteral("/f%1.raw").arg(i), QByteArray::fromHex("0102030405ffffffffff")));
        else
            QVERIFY(cv::imwrite((folder + QStringLiteral("/f%1.pgm").arg(i)).toStdString(),
                                cv::Mat(2, 2, CV_16UC1, cv::Scalar(4096))));
    }
    auto *w = new CalibrationToolZV62x(params());
    QPointer<CalibrationToolZV62x> window(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    setOptions(*w, 8, 1, 10, 0);
    LineWatch watch(*w, firstLine);
    w->show();
    mDialogs->fileNames.enqueue(folder);
    emit (package ? w->form()->btnPackageToRaw : w->form()->btnPgmToRaw)->clicked();
    QVERIFY2(watch.waitHeld(20000), "no worker logged the first file");
    for (QPushButton *again : {w->form()->btnPackageToRaw, w->form()->btnPgmToRaw}) {
        mDialogs->fileNames.enqueue(folder);
        emit again->clicked();
        QCOMPARE(logLines(*w).last(), QStringLiteral("->INFO(Simulator): The previous run is still in progress."));
        QCOMPARE(mDialogs->fileNames.size(), 1);
        mDialogs->fileNames.clear();
    }
    w->close();
    watch.release();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
    QCOMPARE(watch.workerLines(), QStringList{firstLine});
    QCOMPARE(readFile(QDir(folder).filePath(outputs.at(0))), firstBytes);
    for (const QString &output : outputs.mid(1))
        QVERIFY2(!QFile::exists(QDir(folder).filePath(output)), qPrintable(output));
}

void TestSimulatorTab::packageOfAnotherSizeIsRefusedUnread_data()
{
    QTest::addColumn<QByteArray>("bytes"); // each file of the folder
    QTest::addColumn<int>("files");
    // 4000 x 3000, 10 bits, data at 128, lines of 5000 bytes all packed: no lines follow
    const QByteArray header = RawFiles::packedRaw(4000, 3000, 10, 128, 5000, 5000, QByteArray());
    QTest::newRow("three-byte files") << QByteArray("\x01\x02\x03", 3) << 6;
    QTest::newRow("a header without its lines") << header << 2;
    // 131 bytes: a 12-bit 2 x 1 frame, whole by its own header
    QTest::newRow("a header claiming 2 x 1") << RawFiles::packedRaw(2, 1, 12, 128, 3, 3, QByteArray("\x12\x34\x56", 3))
                                              << 2;
}

// Raw options of 10000 x 10000 and files that can not hold such a frame: each is refused
// by its size alone, before the 200 MB of samples it would need are allocated.
void TestSimulatorTab::packageOfAnotherSizeIsRefusedUnread()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, files);
    CalibrationToolZV62x w(params());
    setOptions(w, 10000, 10000, 10, 0);
    const QString folder = mDir->filePath("packed");
    QStringList expected;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("f%1.raw").arg(i);
        QVERIFY(writeFile(folder + "/" + name, bytes));
        expected << "->INFO(Simulator): Conversion " + name + " from packge to unpackage raw10"
                 << "->ERROR(Simulator): Conversion failed! Please check if the raw header is correct!";
    }
    const int before = logLines(w).size();
    QVERIFY2(resetPeakResident(), "the peak resident memory can not be reset");
    const qint64 resident = peakResidentKib();
    QVERIFY(resident > 0);
    mDialogs->fileNames.enqueue(folder);
    emit w.form()->btnPackageToRaw->clicked();
    QVERIFY(conversionEnded(w));
    const qint64 grown = peakResidentKib() - resident;
    QCOMPARE(logLines(w).mid(before), expected);
    QVERIFY(!QFileInfo::exists(folder + "/result"));
    // One frame's samples alone would be 195 312 KiB.
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("the peak grew by %1 KiB").arg(grown)));
}

void TestSimulatorTab::htmlReport_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("programs");
    QTest::addColumn<QString>("line");
    QTest::newRow("started") << QStringList{"HDR", "Hcg"} << true << "->INFO: Html saved successfully.";
    QTest::newRow("converter missing") << QStringList{"Normal", "Lcg"} << false << "->ERROR: Html save failure!";
    QTest::newRow("scene question cancelled") << QStringList{} << true << "";
    QTest::newRow("sensor question cancelled") << QStringList{"Gray"} << true << "";
}

void TestSimulatorTab::htmlReport()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, programs);
    QFETCH(QString, line);
    QTemporaryDir empty;
    if (!programs)
        qputenv("TONVIX_SIMULATOR_DIR", empty.path().toLocal8Bit());
    CalibrationToolZV62x w(params());
    w.menu_save_html_file_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO: Please load IQ xml at first."));
    JsonParser parser(w.model());
    QVERIFY(parser.NewIQ(repo("config/iq/zs2210_isp21.json"), "/main_scene/0/sub_scene/0"));
    w.menu_save_html_file_on_clicked();
    QCOMPARE(logLines(w).last(), QStringLiteral("->INFO: Please set raw files options!"));
    setOptions(w, 64, 48, 10, 0);
    for (const QString &a : answers)
        mDialogs->texts.enqueue(a);
    const int before = logLines(w).size();
    emit w.form()->actionSave_Html_File->triggered();
    if (line.isEmpty()) {
        QCOMPARE(logLines(w).size(), before);
        return;
    }
    QCOMPARE(logLines(w).last(), line);
    if (programs)
        QTRY_VERIFY_WITH_TIMEOUT(readFile(mDir->filePath("simulator/config/config.html")).contains("</html>"), 20000);
}

void TestSimulatorTab::runWaitsWhileAnotherHoldsTheConfiguration_data()
{
    QTest::addColumn<QString>("run");
    QTest::newRow("simulator run") << "simulator run";
    QTest::newRow("html report") << "html report";
}

// The Simulator tab's runs read simulator/config/config.dat without holding it, so a luma
// Calculate YUV could rewrite it under them. While another hold has the folder (a luma
// run's, here one of the test's own) a run says so in one line and starts nothing; once
// the folder is free it starts, holds the folder while it reads it, and lets it go.
void TestSimulatorTab::runWaitsWhileAnotherHoldsTheConfiguration()
{
    QFETCH(QString, run);
    CalibrationToolZV62x w(params());
    JsonParser parser(w.model());
    prepareRuns(w, parser, mDir->path());
    const QString folder = mDir->filePath("simulator/config");
    auto other = std::make_unique<SimulatorConfigLock>(folder, SimulatorConfigLock::Holder::LumaYuv);
    QCOMPARE(other->status(), SimulatorConfigLock::Status::Held);
    int before = logLines(w).size();
    startConfigRun(w, *mDialogs, run);
    QCOMPARE(logLines(w).mid(before), QStringList{kConfigBusy});
    QVERIFY(!w.workers().anyRunning());
    QVERIFY(!QFile::exists(folder + "/config.html"));

    other.reset();
    before = logLines(w).size();
    if (run == "simulator run") {
        LineWatch watch(w, QStringLiteral("->INFO(Simulator): start the simulation."));
        QSignalSpy finished(&w.workers(), &WorkerThreads::finished);
        startConfigRun(w, *mDialogs, run);
        QVERIFY(watch.waitHeld(60000));
        QCOMPARE(SimulatorConfigLock(folder, SimulatorConfigLock::Holder::LumaYuv).status(), SimulatorConfigLock::Status::Busy);
        watch.release();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCOMPARE(logLines(w).last(), QStringLiteral("->INFO(Simulator): The simulation done."));
        QCOMPARE(SimulatorConfigLock(folder, SimulatorConfigLock::Holder::LumaYuv).status(), SimulatorConfigLock::Status::Held);
    } else {
        startConfigRun(w, *mDialogs, run);
        QCOMPARE(logLines(w).mid(before), QStringList{"->INFO: Html saved successfully."});
        QCOMPARE(SimulatorConfigLock(folder, SimulatorConfigLock::Holder::LumaYuv).status(), SimulatorConfigLock::Status::Busy);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(folder + "/config.html").contains("</html>"), 20000);
        // let go after the converter's head start
        QTRY_COMPARE_WITH_TIMEOUT(SimulatorConfigLock(folder, SimulatorConfigLock::Holder::LumaYuv).status(), SimulatorConfigLock::Status::Held, 20000);
    }
}

void TestSimulatorTab::busyLineNamesTheKindOfRunThatHasTheConfiguration_data()
{
    using Holder = SimulatorConfigLock::Holder;
    QTest::addColumn<QString>("run");
    QTest::addColumn<int>("holder");
    QTest::addColumn<QString>("line");
    const QString luma = QStringLiteral("->INFO(YNR & MFNR): ");
    const QString tab = QStringLiteral("->INFO(Simulator): ");
    const QString rest = QStringLiteral(" is using the simulator's configuration, please wait till it ends.");
    QTest::newRow("luma page, the Simulator tab's run holds")
        << "luma page" << int(Holder::SimulatorRun) << luma + "The Simulator tab's run" + rest;
    QTest::newRow("luma page, Save Html File holds")
        << "luma page" << int(Holder::HtmlReport) << luma + "The \"IQ File\" menu's \"Save Html File\"" + rest;
    QTest::newRow("luma page, another YUV calculation holds")
        << "luma page" << int(Holder::LumaYuv) << luma + "Another YUV calculation" + rest;
    QTest::newRow("luma page, a hold of no known kind") << "luma page" << int(Holder::Unknown) << luma + "Another run" + rest;
    QTest::newRow("simulator run, the luma page's YUV calculation holds")
        << "simulator run" << int(Holder::LumaYuv) << tab + "The luma page's YUV calculation" + rest;
    QTest::newRow("simulator run, Save Html File holds")
        << "simulator run" << int(Holder::HtmlReport) << tab + "The \"IQ File\" menu's \"Save Html File\"" + rest;
    QTest::newRow("simulator run, another simulator run holds")
        << "simulator run" << int(Holder::SimulatorRun) << tab + "Another run" + rest;
    QTest::newRow("html report, the Simulator tab's run holds")
        << "html report" << int(Holder::SimulatorRun) << tab + "The Simulator tab's run" + rest;
}

// The luma page's busy line said "Another YUV calculation" while a Simulator tab run held
// the configuration, and the tab's said "Another run" while a luma run did: each names
// the kind of run that holds it, in the words of old where it is a run of the same kind.
// "Save Html File" was called the Simulator tab's: it is named where the user finds it, in
// the "IQ File" menu.
// A refused run starts nothing and writes nothing.
void TestSimulatorTab::busyLineNamesTheKindOfRunThatHasTheConfiguration()
{
    QFETCH(QString, run);
    QFETCH(int, holder);
    QFETCH(QString, line);
    CalibrationToolZV62x w(params());
    JsonParser parser(w.model());
    prepareRuns(w, parser, mDir->path());
    const QString folder = mDir->filePath("simulator/config");
    const QByteArray config = readFile(folder + "/config.dat");
    SimulatorConfigLock other(folder, SimulatorConfigLock::Holder(holder));
    QCOMPARE(other.status(), SimulatorConfigLock::Status::Held);
    const int before = logLines(w).size();
    startConfigRun(w, *mDialogs, run);
    QCOMPARE(logLines(w).mid(before), QStringList{line});
    QVERIFY(!w.workers().anyRunning());
    QCOMPARE(readFile(folder + "/config.dat"), config);
    QVERIFY(!QFile::exists(folder + "/config.html"));
}

void TestSimulatorTab::holdThatCannotBeTakenSaysWhy_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("tag");
    QTest::newRow("simulator run, a folder at the lock's name") << "simulator run" << "folder" << "->ERROR(Simulator): ";
    QTest::newRow("html report, a folder at the lock's name") << "html report" << "folder" << "->ERROR(Simulator): ";
    QTest::newRow("luma page, a folder at the lock's name") << "luma page" << "folder" << "->ERROR(YNR & MFNR): ";
    QTest::newRow("simulator run, a read-only folder") << "simulator run" << "read-only" << "->ERROR(Simulator): ";
    QTest::newRow("luma page, a read-only folder") << "luma page" << "read-only" << "->ERROR(YNR & MFNR): ";
    QTest::newRow("simulator run, a link to a user's file at the lock's name")
        << "simulator run" << "link" << "->ERROR(Simulator): ";
    QTest::newRow("html report, a link to a user's file at the lock's name")
        << "html report" << "link" << "->ERROR(Simulator): ";
    QTest::newRow("luma page, a link to a user's file at the lock's name")
        << "luma page" << "link" << "->ERROR(YNR & MFNR): ";
}

// A hold that cannot be taken was reported as a bare "Can not write the simulator
// config!": the line names the lock file and the system's reason, and nothing starts.
// A link at the lock file's name was written through, emptying the user's file: it is
// refused, and the file it leads to stays as it was.
void TestSimulatorTab::holdThatCannotBeTakenSaysWhy()
{
    QFETCH(QString, run);
    QFETCH(QString, obstacle);
    QFETCH(QString, tag);
    CalibrationToolZV62x w(params());
    JsonParser parser(w.model());
    prepareRuns(w, parser, mDir->path());
    const QString folder = mDir->filePath("simulator/config");
    const QString lock = QDir(QFileInfo(folder).canonicalFilePath()).filePath(SimulatorConfigLock::kLockFile);
    const QByteArray config = readFile(folder + "/config.dat");
    const QFile::Permissions writable = QFile::permissions(folder);
    auto restore = qScopeGuard([&] { QFile::setPermissions(folder, writable); });
    std::unique_ptr<PermissionsBind> bound;
    const QString user = mDir->filePath("notes.txt");
    const QByteArray notes("the user's own notes\n");
    QString reason;
    if (obstacle == "read-only") {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        bound = std::make_unique<PermissionsBind>(); // root too is refused
        QVERIFY(bound->ok);
        reason = "Can not open " + lock + ": " + QString::fromLocal8Bit(std::strerror(EACCES));
    } else if (obstacle == "folder") {
        QVERIFY(QDir().mkpath(lock));
        reason = "Can not open " + lock + ": " + QString::fromLocal8Bit(std::strerror(EISDIR));
    } else {
        QVERIFY(writeFile(user, notes));
        QVERIFY(QFile::link(user, lock));
        reason = "Can not use " + lock + " as the lock file: it is a symbolic link";
    }
    const int before = logLines(w).size();
    startConfigRun(w, *mDialogs, run);
    bound.reset();
    QCOMPARE(logLines(w).mid(before), QStringList{tag + "Can not hold the simulator's configuration: " + reason});
    QVERIFY(!w.workers().anyRunning());
    QCOMPARE(readFile(folder + "/config.dat"), config);
    QVERIFY(!QFile::exists(folder + "/config.html"));
    if (obstacle == "link")
        QCOMPARE(readFile(user), notes);
}

QTEST_MAIN(TestSimulatorTab)
#include "tst_simulatortab.moc"
