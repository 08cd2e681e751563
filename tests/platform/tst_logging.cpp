/*
 * Tests the logging library's pattern formatting, property-file configuration and file appender,
 * checking what actually lands in log files on disk. Each test configures the shared repository
 * from text or a file, logs through named loggers and reads the file back, calling flushFiles
 * first wherever debug lines may still be buffered. The cleanup slot resets the configuration
 * after every test so appenders and levels never carry over. main doubles as a child process: when
 * LOGGING_CHILD_FILE is set it only logs and exits, which lets noLineLostAtExit observe what
 * survives process end.
 */
#include "log4qt/Logger.h"
#include "log4qt/LoggerRepository.h"
#include "log4qt/PatternFormatter.h"
#include "log4qt/PropertyConfigurator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <fcntl.h>

using namespace Log4Qt;

// Number of debug lines the child writes; the parent expects exactly this many lines back, and it
// is large enough that they are still buffered when the child ends.
static constexpr int kChildLines = 2000;

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function and every data row, so each test starts from an
    // unconfigured repository.
    void cleanup() { PropertyConfigurator::resetConfiguration(); }

    void pattern_data();
    void pattern();
    void fileAppenderFromTwoThreads();
    void levelsAndAdditivity();
    void missingConfigIsSilent();
    void appendFlag();
    void warningsAreWrittenAtOnce();
    void bufferedLineReachesFileWithoutAnotherLine();
    void noLineLostAtExit_data();
    void noLineLostAtExit();
    void logFileIsClosedOnExec_data();
    void logFileIsClosedOnExec();
};

void TestLogging::pattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // Each row formats one fixed event from pattern(): level WARN, logger "File", message "hello",
    // thread "worker".
    QTest::newRow("plain") << "%p %c - %m%n" << "WARN File - hello\n";
    // "WARN" has four characters, so a minimum width of five pads one space on the right.
    QTest::newRow("left aligned level") << "[%-5p]" << "[WARN ]";
    // The width of six pads two spaces on the left, giving "  WARN".
    QTest::newRow("right aligned level") << "[%6p]" << "[  WARN]";
    // A maximum width of three drops characters from the front, so "File" becomes "ile" rather
    // than "Fil".
    QTest::newRow("max width keeps the end") << "%.3c" << "ile";
    QTest::newRow("percent and literal") << "100%% %m" << "100% hello";
    QTest::newRow("date") << "%d{yyyy-MM-dd}" << "2026-01-02";
    QTest::newRow("date and time") << "%d{yyyy-MM-dd HH:mm:ss.zzz}" << "2026-01-02 03:04:05.067";
    // A bare %d is expected to match the explicit yyyy-MM-dd HH:mm:ss.zzz row above.
    QTest::newRow("ISO8601") << "%d" << "2026-01-02 03:04:05.067";
    QTest::newRow("absolute time") << "%d{ABSOLUTE}" << "03:04:05.067";
    // Single-letter fields carry no leading zeros, so 03:04:05 prints as 3:4:5.
    QTest::newRow("time, another format") << "%d{H:m:s}" << "3:4:5";
    QTest::newRow("thread") << "<%t>" << "<worker>";
    // An unknown conversion character is copied through unchanged instead of being dropped.
    QTest::newRow("unknown conversion kept") << "%q" << "%q";
}

void TestLogging::pattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    LoggingEvent event;
    event.level = Level::WARN_INT;
    event.loggerName = QStringLiteral("File");
    event.message = QStringLiteral("hello");
    event.threadName = QStringLiteral("worker");
    // The 67 ms are printed as "067" by the zzz field in the rows above.
    event.timeStamp = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 67));
    QCOMPARE(PatternFormatter(pattern).format(event), expected);
}

void TestLogging::fileAppenderFromTwoThreads()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The "sub" directory does not exist yet, so the appender has to create it before the file can
    // open.
    const QString logFile = dir.filePath(QStringLiteral("sub/test.log"));
    const QString confFile = dir.filePath(QStringLiteral("log.conf"));
    QFile conf(confFile);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral(
                   "log4j.logger.File=DEBUG, f\n"
                   "log4j.appender.f=org.apache.log4j.FileAppender\n"
                   "log4j.appender.f.File=%1\n"
                   "log4j.appender.f.AppendFile=false\n"
                   "log4j.appender.f.layout=org.apache.log4j.PatternLayout\n"
                   "log4j.appender.f.layout.ConversionPattern=%d{yyyy-MM-dd HH:mm:ss} [%t] %-5p %c - %m%n\n")
                   .arg(logFile)
                   .toUtf8());
    conf.close();
    QVERIFY(PropertyConfigurator::configure(confFile));

    const int perThread = 500;
    // perThread is a const int with a constant initializer, so the lambda can read it without
    // capturing it.
    auto work = [](const QString &tag) {
        for (int i = 0; i < perThread; ++i)
            Logger::logger("File")->debug(QStringLiteral("%1 line %2").arg(tag).arg(i));
    };
    QThread *a = QThread::create(work, QStringLiteral("alpha"));
    QThread *b = QThread::create(work, QStringLiteral("beta"));
    // Names are set before start() because %t is expected to print the thread's object name, and
    // logging begins as soon as the thread runs.
    a->setObjectName(QStringLiteral("A"));
    b->setObjectName(QStringLiteral("B"));
    a->start();
    b->start();
    QVERIFY(a->wait(30000));
    QVERIFY(b->wait(30000));
    delete a;
    delete b;

    // The debug lines may still be buffered, and the file is read directly below.
    LoggerRepository::instance().flushFiles(); // debug lines wait in the buffer for a moment
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the final newline, so the count is exactly 2 ×
    // 500 = 1000 lines.
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2 * perThread);
    // A match proves that no two lines were interleaved inside one line: every line has the
    // complete layout.
    const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[(A|B)\\] DEBUG File - (alpha|beta) line \\d+$"));
    int alpha = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = shape.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        // Thread A logs only "alpha" and thread B only "beta", so the thread name and the tag must
        // agree on every line.
        QCOMPARE(m.captured(1) == QLatin1String("A"), m.captured(2) == QLatin1String("alpha"));
        alpha += m.captured(2) == QLatin1String("alpha");
    }
    QCOMPARE(alpha, perThread);
}

void TestLogging::levelsAndAdditivity()
{
    QTemporaryDir dir;
    const QString rootFile = dir.filePath(QStringLiteral("root.log"));
    const QString fileFile = dir.filePath(QStringLiteral("file.log"));
    // File and Quiet both write to f. Quiet turns additivity off, so only File's events also reach
    // root's appender r.
    QVERIFY(PropertyConfigurator::configureFromText(QStringLiteral(
        "log4j.rootLogger=WARN, r\n"
        "log4j.logger.File=INFO, f\n"
        "log4j.logger.Quiet=INFO, f\n"
        "log4j.additivity.Quiet=false\n"
        "log4j.appender.r=org.apache.log4j.FileAppender\n"
        "log4j.appender.r.File=%1\n"
        "log4j.appender.r.layout.ConversionPattern=%c:%m%n\n"
        "log4j.appender.f=org.apache.log4j.FileAppender\n"
        "log4j.appender.f.File=%2\n"
        "log4j.appender.f.layout.ConversionPattern=%c:%m%n\n").arg(rootFile, fileFile).toUtf8()));

    Logger *file = Logger::logger("File");
    QVERIFY(!file->isDebugEnabled());
    QVERIFY(file->isInfoEnabled());
    // DEBUG is below File's INFO level, so this line must appear in neither file.
    file->debug("dropped");
    file->info("kept");
    Logger::logger("Quiet")->info("own only");
    // Other.child has no level of its own and inherits root's WARN, so info is dropped and error
    // passes.
    Logger::logger("Other.child")->info("below warn");
    Logger::logger("Other.child")->error("inherited");

    auto read = [](const QString &path) {
        LoggerRepository::instance().flushFiles();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QCOMPARE(read(fileFile), QStringLiteral("File:kept\nQuiet:own only\n"));
    // "File:kept" reaches root.log even though root is set to WARN: the event is filtered by
    // File's level, and root's level does not filter it again.
    QCOMPARE(read(rootFile), QStringLiteral("File:kept\nOther.child:inherited\n"));
}

void TestLogging::missingConfigIsSilent()
{
    // configure returns false for a missing file and leaves no appender in place.
    QVERIFY(!PropertyConfigurator::configure(QStringLiteral("/nonexistent/dir/log.conf")));
    Logger *file = Logger::logger("File");
    QVERIFY(!file->isDebugEnabled());
    // With no appender attached, even a fatal event must go nowhere without failing.
    file->fatal("nowhere to go"); // must not crash or print
}

void TestLogging::appendFlag()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.log"));
    const QString conf = QStringLiteral("log4j.logger.File=DEBUG, f\n"
                                           "log4j.appender.f=org.apache.log4j.FileAppender\n"
                                           "log4j.appender.f.File=%1\n"
                                           "log4j.appender.f.AppendFile=%2\n"
                                           "log4j.appender.f.layout.ConversionPattern=%m%n\n");
    // The same configuration is applied twice with append on, so reopening the appender must keep
    // "one" when "two" is written.
    QVERIFY(PropertyConfigurator::configureFromText(conf.arg(path, "true").toUtf8()));
    Logger::logger("File")->info("one");
    QVERIFY(PropertyConfigurator::configureFromText(conf.arg(path, "true").toUtf8()));
    Logger::logger("File")->info("two");
    LoggerRepository::instance().flushFiles();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("one\ntwo\n"));
    f.close();
    // Reconfiguring with append off truncates the file, so only "three" remains.
    QVERIFY(PropertyConfigurator::configureFromText(conf.arg(path, "false").toUtf8()));
    Logger::logger("File")->info("three");
    LoggerRepository::instance().flushFiles();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("three\n"));
}

void TestLogging::logFileIsClosedOnExec_data()
{
    QTest::addColumn<QString>("append");
    QTest::newRow("appended to") << "true";
    QTest::newRow("written anew") << "false";
}

// The log file was open without close-on-exec: every simulator run and report converter
// started kept it open, for as long as they and what they started ran.
void TestLogging::logFileIsClosedOnExec()
{
    QFETCH(QString, append);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exec.log"));
    QVERIFY(PropertyConfigurator::configureFromText(QStringLiteral("log4j.logger.File=DEBUG, f\n"
                                                                   "log4j.appender.f=org.apache.log4j.FileAppender\n"
                                                                   "log4j.appender.f.File=%1\n"
                                                                   "log4j.appender.f.AppendFile=%2\n")
                                                        .arg(path, append)
                                                        .toUtf8()));
    Logger::logger("File")->info("open");
    // canonicalFilePath is empty for a file that does not exist, so this also checks that the
    // first log line created the file. The /proc/self/fd links point at resolved paths, so the
    // comparison uses the canonical form.
    const QString target = QFileInfo(path).canonicalFilePath();
    QVERIFY(!target.isEmpty());
    int found = 0;
    // Each entry in /proc/self/fd is a link named by a descriptor number. The number is passed to
    // fcntl below to read the FD_CLOEXEC flag.
    for (const QFileInfo &entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (entry.symLinkTarget() != target)
            continue;
        ++found;
        const int flags = ::fcntl(entry.fileName().toInt(), F_GETFD);
        QVERIFY2(flags >= 0 && (flags & FD_CLOEXEC), qPrintable(QStringLiteral("descriptor %1").arg(entry.fileName())));
    }
    // Exactly one descriptor may point at the log file, so the appender must not hold a second
    // open handle.
    QCOMPARE(found, 1);
}

void TestLogging::warningsAreWrittenAtOnce()
{
    // A debug line may wait in the file's buffer for a moment; a warning takes it and
    // itself to the file at once, so nothing is lost when a fatal message ends the run.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.log"));
    QVERIFY(PropertyConfigurator::configureFromText(QStringLiteral("log4j.logger.File=DEBUG, f\n"
                                                                   "log4j.appender.f=org.apache.log4j.FileAppender\n"
                                                                   "log4j.appender.f.File=%1\n"
                                                                   "log4j.appender.f.layout.ConversionPattern=%p %m%n\n")
                                                        .arg(path)
                                                        .toUtf8()));
    Logger::logger("File")->debug("first");
    Logger::logger("File")->warn("second");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // No flushFiles call precedes this read, so the warning alone must push the buffered debug
    // line to the file, in order.
    QCOMPARE(f.readAll(), QByteArray("DEBUG first\nWARN second\n"));
    PropertyConfigurator::resetConfiguration();
}

void TestLogging::bufferedLineReachesFileWithoutAnotherLine()
{
    // A debug line waits in the file's buffer for a moment only: when nothing else is
    // logged after it, it still reaches the file on its own.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quiet.log"));
    QVERIFY(PropertyConfigurator::configureFromText(QStringLiteral("log4j.logger.Quiet=DEBUG, q\n"
                                                                   "log4j.appender.q=org.apache.log4j.FileAppender\n"
                                                                   "log4j.appender.q.File=%1\n"
                                                                   "log4j.appender.q.layout.ConversionPattern=%p %m%n\n")
                                                        .arg(path)
                                                        .toUtf8()));
    Logger::logger("Quiet")->debug("first");
    Logger::logger("Quiet")->debug("second");
    auto read = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // QTRY_COMPARE retries the read while processing events until its timeout expires, which gives
    // a timed flush the chance to run with no further logging.
    QTRY_COMPARE(read(), QByteArray("DEBUG first\nDEBUG second\n"));
    PropertyConfigurator::resetConfiguration();
}

void TestLogging::noLineLostAtExit_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("return from main") << QStringLiteral("return");
    QTest::newRow("exit()") << QStringLiteral("exit");
}

void TestLogging::noLineLostAtExit()
{
    // A program that logs a burst of debug lines and ends at once, before any flush
    // interval passed, still leaves every line in the file.
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exit.log"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOGGING_CHILD_FILE"), path);
    env.insert(QStringLiteral("LOGGING_CHILD_END"), how);
    child.setProcessEnvironment(env);
    // The child is this same test binary. The environment variables send it into runLoggingChild
    // instead of the test run.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // A child that fails to configure logging returns 3 here, so a configuration failure shows up
    // as a wrong exit code rather than a missing file.
    QCOMPARE(child.exitCode(), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The final newline leaves an empty last piece after the split, so 2000 lines give 2001
    // pieces.
    QCOMPARE(lines.size(), kChildLines + 1); // the last line ends with a break
    for (int i = 0; i < kChildLines; ++i)
        QCOMPARE(lines[i], QByteArray("DEBUG line ") + QByteArray::number(i));
}

// The child run of noLineLostAtExit: logs kChildLines debug lines to the file named in
// the environment and ends the way it names.
static int runLoggingChild(const QByteArray &path, const QByteArray &how)
{
    const QString conf = QStringLiteral("log4j.logger.Exit=DEBUG, e\n"
                                        "log4j.appender.e=org.apache.log4j.FileAppender\n"
                                        "log4j.appender.e.File=%1\n"
                                        "log4j.appender.e.layout.ConversionPattern=%p %m%n\n")
                             .arg(QString::fromLocal8Bit(path));
    // The nonzero code tells the parent that configuration failed, as opposed to lines being lost.
    if (!PropertyConfigurator::configureFromText(conf.toUtf8()))
        return 3;
    Logger *log = Logger::logger("Exit");
    for (int i = 0; i < kChildLines; ++i)
        log->debug(QStringLiteral("line %1").arg(i));
    // std::exit ends the process without returning through main, which is the second exit path the
    // parent checks.
    if (how == "exit")
        std::exit(0);
    return 0;
}

int main(int argc, char **argv)
{
    const QByteArray childFile = qgetenv("LOGGING_CHILD_FILE");
    // The environment check comes before any QCoreApplication is created, so no event loop runs in
    // the child. The parent checks the child's lines as they stand at process end.
    if (!childFile.isEmpty())
        return runLoggingChild(childFile, qgetenv("LOGGING_CHILD_END"));
    QCoreApplication app(argc, argv);
    TestLogging test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logging.moc"
