// The luma page's hand-over folders: how a run makes and removes its own, and which
// folders of a result folder the next run takes for ones a killed run left; where the
// file system refuses the marker's lock, and where a folder cannot be removed whole.
#include "HandOverFolder.h"
#include "PermissionsBind.h"
#include "RefusedFileLocks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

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

// A small raw the folders' links point at.
QString smallRaw(const QString &folder)
{
    const QString path = QDir(folder).filePath("frame.raw");
    return writeFile(path, QByteArray(64 * 48 * 2, 'r')) ? path : QString();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestHandOverFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void folderIsMarkedLockedAndGoesWithItsObject();
    void onlyFoldersKilledRunsLeftAreRemoved_data();
    void onlyFoldersKilledRunsLeftAreRemoved();
    void lockRefusedFolderServesUnmarked();
    void folderThatCannotBeRemovedWholeKeepsItsMarker_data();
    void folderThatCannotBeRemovedWholeKeepsItsMarker();

private:
    QTemporaryDir *mDir = nullptr;
};

void TestHandOverFolder::init()
{
    mDir = new QTemporaryDir;
    QVERIFY(mDir->isValid());
}

void TestHandOverFolder::cleanup()
{
    delete mDir;
}

// A hand-over folder is named and marked as the removal recognises, and goes with
// everything in it, the raw's link included (not the raw), when its object goes.
void TestHandOverFolder::folderIsMarkedLockedAndGoesWithItsObject()
{
    const QString result = mDir->filePath("result");
    QVERIFY(QDir().mkpath(result));
    const QString raw = smallRaw(mDir->path());
    const QByteArray rawBytes = readFile(raw);
    QString path;
    {
        HandOverFolder folder(result);
        QVERIFY(folder.isValid());
        path = folder.path();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(result).absoluteFilePath());
        QVERIFY2(QRegularExpression("^\\.yuv-[A-Za-z]{6}$").match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
        QCOMPARE(readFile(folder.filePath(HandOverFolder::kMarker)), QByteArray(HandOverFolder::kMarkerText));
        QVERIFY(QFile::link(raw, folder.filePath("handed.raw")));
        QVERIFY(QDir().mkpath(folder.filePath("result")));
        QVERIFY(writeFile(folder.filePath("result/out.yuv"), "yuv"));
        // live: its lock keeps it
        QCOMPARE(HandOverFolder::removeLeft(result), 0);
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(result).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(path).fileName()});
    }
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(readFile(raw), rawBytes);
}

void TestHandOverFolder::onlyFoldersKilledRunsLeftAreRemoved_data()
{
    // What stands in ./result under the name (a folder, unless said otherwise) and holds.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    const QString ours = ".yuv-AbcDef";
    QTest::newRow("left by a killed run") << ours << "marker" << true;
    QTest::newRow("left by a killed run, no raw or output in it") << ours << "marker only" << true;
    QTest::newRow("the name, no marker") << ours << "no marker" << false;
    QTest::newRow("a marker of other text") << ours << "other text" << false;
    QTest::newRow("a marker of the text and more") << ours << "longer text" << false;
    QTest::newRow("a marker that is a link to a marker") << ours << "marker link" << false;
    QTest::newRow("a marker that is a folder") << ours << "marker folder" << false;
    QTest::newRow("a name one letter short") << ".yuv-AbcDe" << "marker" << false;
    QTest::newRow("a name one letter long") << ".yuv-AbcDefg" << "marker" << false;
    QTest::newRow("a name without the dot") << "yuv-AbcDef" << "marker" << false;
    QTest::newRow("a file of the name") << ours << "file" << false;
    QTest::newRow("a link of the name to a folder a killed run left") << ours << "folder link" << false;
}

// A run removes the folders that runs killed with the program left in ./result, and
// nothing else: a user's folder of a like name, or one that is not wholly marked, stays
// with all it holds, and a link is not followed.
void TestHandOverFolder::onlyFoldersKilledRunsLeftAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    const QString result = mDir->filePath("result");
    const QString elsewhere = mDir->filePath("elsewhere");
    QVERIFY(QDir().mkpath(result));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString raw = smallRaw(mDir->path());
    const QByteArray rawBytes = readFile(raw);
    const QByteArray text = HandOverFolder::kMarkerText;
    // what a run killed with the program leaves: the marker, the raw's link, the output
    const auto leftFolder = [&](const QString &folder, bool contents) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(QDir(folder).filePath(HandOverFolder::kMarker), text));
        if (!contents)
            return;
        QVERIFY(QFile::link(raw, QDir(folder).filePath("1xnormLsinglelcg_64_48_10_0_100_33_1800_1500_1024_1024.raw")));
        QVERIFY(QDir().mkpath(QDir(folder).filePath("result")));
        QVERIFY(writeFile(QDir(folder).filePath("result/out.yuv"), QByteArray(64, 'y')));
    };
    const QString path = QDir(result).filePath(name);
    const QString marker = QDir(path).filePath(HandOverFolder::kMarker);
    if (kind == "marker" || kind == "marker only") {
        leftFolder(path, kind == "marker");
    } else if (kind == "file") {
        QVERIFY(writeFile(path, text));
    } else if (kind == "folder link") {
        leftFolder(QDir(elsewhere).filePath(name), true);
        QVERIFY(QFile::link(QDir(elsewhere).filePath(name), path));
    } else {
        leftFolder(path, true);
        QVERIFY(QFile::remove(marker));
        if (kind == "other text") {
            QVERIFY(writeFile(marker, "my notes\n"));
        } else if (kind == "longer text") {
            QVERIFY(writeFile(marker, text + "and more\n"));
        } else if (kind == "marker link") {
            QVERIFY(writeFile(QDir(elsewhere).filePath("marker"), text));
            QVERIFY(QFile::link(QDir(elsewhere).filePath("marker"), marker));
        } else if (kind == "marker folder") {
            QVERIFY(QDir().mkpath(marker));
        }
    }
    // everything below ./result and the other folder, links as links
    const auto tree = [&] {
        QStringList entries;
        for (const QString &top : {result, elsewhere}) {
            QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                entries << it.next();
        }
        entries.sort();
        return entries;
    };
    const QStringList before = tree();
    QVERIFY(before.contains(path));

    QCOMPARE(HandOverFolder::removeLeft(result), removed ? 1 : 0);
    QStringList expected = before;
    if (removed)
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [&path](const QString &entry) { return entry == path || entry.startsWith(path + '/'); }),
                       expected.end());
    QCOMPARE(tree(), expected);
    // the raw a link pointed at is untouched
    QCOMPARE(readFile(raw), rawBytes);
}

// Where the file system refuses the marker's lock, the folder serves all the same: the
// raw is handed over in it, it holds no marker (nor its unnamed part), so that no run
// takes it for one a killed run left, and it goes with its object.
void TestHandOverFolder::lockRefusedFolderServesUnmarked()
{
    const QString result = mDir->filePath("result");
    QVERIFY(QDir().mkpath(result));
    const QString raw = smallRaw(mDir->path());
    const QByteArray rawBytes = readFile(raw);
    QString path;
    {
        RefusedFileLocks::Refuse refuse(HandOverFolder::kMarker);
        HandOverFolder folder(result);
        QVERIFY(folder.isValid());
        path = folder.path();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(result).absoluteFilePath());
        QVERIFY(QFile::link(raw, folder.filePath("handed.raw")));
        QCOMPARE(readFile(folder.filePath("handed.raw")), rawBytes);
        QCOMPARE(entriesOf(path), QStringList{"handed.raw"});
        QCOMPARE(HandOverFolder::removeLeft(result), 0);
        QCOMPARE(entriesOf(path), QStringList{"handed.raw"});
    }
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(entriesOf(result), QStringList());
    QCOMPARE(readFile(raw), rawBytes);
}

void TestHandOverFolder::folderThatCannotBeRemovedWholeKeepsItsMarker_data()
{
    QTest::addColumn<bool>("killed"); // left by a killed run; else the run's own folder as its object goes
    QTest::newRow("left by a killed run") << true;
    QTest::newRow("the run's own, at its end") << false;
}

// A folder holding a read-only sub-folder cannot be removed whole: what cannot go stays
// with the marker, unlocked, so the folder is still known for one a run left, and the
// next run removes it once it can.
void TestHandOverFolder::folderThatCannotBeRemovedWholeKeepsItsMarker()
{
    QFETCH(bool, killed);
    const QString result = mDir->filePath("result");
    QVERIFY(QDir().mkpath(result));
    const QString raw = smallRaw(mDir->path());
    std::unique_ptr<HandOverFolder> own;
    QString path = QDir(result).filePath(".yuv-AbcDef");
    if (killed) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(writeFile(QDir(path).filePath(HandOverFolder::kMarker), HandOverFolder::kMarkerText));
    } else {
        own = std::make_unique<HandOverFolder>(result);
        QVERIFY(own->isValid());
        path = own->path();
    }
    // what the run put in: the raw's link, its output, and a folder it cannot write into
    QVERIFY(QFile::link(raw, QDir(path).filePath("1xnormLsinglelcg_64_48_10_0_100_33_1800_1500_1024_1024.raw")));
    QVERIFY(QDir().mkpath(QDir(path).filePath("result")));
    QVERIFY(writeFile(QDir(path).filePath("result/out.yuv"), QByteArray(64, 'y')));
    const QString locked = QDir(path).filePath("locked");
    QVERIFY(QDir().mkpath(locked));
    QVERIFY(writeFile(QDir(locked).filePath("kept.txt"), "kept\n"));
    const QFile::Permissions writable = QFile::permissions(locked);
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    auto restore = qScopeGuard([&] { QFile::setPermissions(locked, writable); });
    {
        PermissionsBind bound;
        QVERIFY(bound.ok);
        if (killed)
            QCOMPARE(HandOverFolder::removeLeft(result), 0);
        else
            own.reset();
    }
    QCOMPARE(readFile(QDir(path).filePath(HandOverFolder::kMarker)), QByteArray(HandOverFolder::kMarkerText));
    QCOMPARE(readFile(QDir(locked).filePath("kept.txt")), QByteArray("kept\n"));
    QCOMPARE(entriesOf(path), (QStringList{HandOverFolder::kMarker, "locked"}));

    QVERIFY(QFile::setPermissions(locked, writable));
    QCOMPARE(HandOverFolder::removeLeft(result), 1);
    QCOMPARE(entriesOf(result), QStringList());
}

QTEST_GUILESS_MAIN(TestHandOverFolder)
#include "tst_handoverfolder.moc"
