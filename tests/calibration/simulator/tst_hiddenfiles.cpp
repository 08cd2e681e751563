// Moving a finished output onto its name: across file systems the copy waits in a part
// file with a short hidden name beside the target, so a target name of 255 bytes, the
// file system's limit, is reached too, and an earlier file there is replaced only by the
// whole copy.
#include "HiddenFiles.h"
#include "RawFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using RawFiles::writeFile;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

dev_t deviceOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestHiddenFiles : public QObject
{
    Q_OBJECT

private slots:
    void shortHiddenNames();
    void moveAcrossFileSystemsReachesA255ByteName_data();
    void moveAcrossFileSystemsReachesA255ByteName();
};

void TestHiddenFiles::shortHiddenNames()
{
    QTemporaryDir dir;
    QFile a, b;
    QVERIFY(openNewHiddenFile(a, dir.path(), ".part"));
    QVERIFY(openNewHiddenFile(b, dir.path(), ".part"));
    QVERIFY(a.fileName() != b.fileName());
    for (const QFile *f : {&a, &b}) {
        const QString name = QFileInfo(f->fileName()).fileName();
        QVERIFY2(QRegularExpression("^\\.[A-Za-z0-9]{8}\\.part$").match(name).hasMatch(), qPrintable(name));
        QCOMPARE(QFileInfo(f->fileName()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }
    QFile c;
    QVERIFY(!openNewHiddenFile(c, dir.filePath("missing"), ".part"));
}

void TestHiddenFiles::moveAcrossFileSystemsReachesA255ByteName_data()
{
    QTest::addColumn<QString>("name");      // the target's name
    QTest::addColumn<QByteArray>("earlier"); // a file at the target before, if any
    QTest::addColumn<bool>("folderThere");  // else the target's folder is missing
    const QString longName = QString(251, QLatin1Char('y')) + ".yuv";
    QTest::newRow("255-byte name over an earlier file") << longName << QByteArray("earlier yuv") << true;
    QTest::newRow("255-byte name, nothing there") << longName << QByteArray() << true;
    QTest::newRow("short name over an earlier file") << QString("a.yuv") << QByteArray("earlier yuv") << true;
    QTest::newRow("into a missing folder") << QString("a.yuv") << QByteArray() << false;
}

// The made file lies in shared memory, the target on the disk: the move copies. It ends
// with the made file's bytes under the target's name, the made file gone and nothing
// else in the target's folder; a move that cannot be made keeps the made file.
void TestHiddenFiles::moveAcrossFileSystemsReachesA255ByteName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, earlier);
    QFETCH(bool, folderThere);
    QTemporaryDir disk;
    QTemporaryDir memory(QStringLiteral("/dev/shm/hiddenfiles-XXXXXX"));
    if (!memory.isValid() || deviceOf(memory.path()) == deviceOf(disk.path()))
        QSKIP("no second file system at /dev/shm");
    const QString made = memory.filePath("made.yuv");
    const QByteArray bytes = QByteArray("new yuv ").repeated(300);
    QVERIFY(writeFile(made, bytes));
    const QString folder = folderThere ? disk.path() : disk.filePath("missing");
    const QString target = folder + "/" + name;
    if (!earlier.isEmpty())
        QVERIFY(writeFile(target, earlier));

    const bool moved = moveReplacing(made, target);
    QCOMPARE(moved, folderThere);
    if (moved) {
        QCOMPARE(readFile(target), bytes);
        QVERIFY(!QFile::exists(made));
        QCOMPARE(entriesOf(folder), QStringList{name});
    } else {
        QCOMPARE(readFile(made), bytes);
        QCOMPARE(entriesOf(disk.path()), QStringList());
    }
}

QTEST_GUILESS_MAIN(TestHiddenFiles)
#include "tst_hiddenfiles.moc"
