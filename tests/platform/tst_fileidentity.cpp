// Which file a name stands for, and removing a file only while it is the one written:
// a file another writer put at the name, before or during the removal, stays.
#include "FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another writer's way: a new file under a temporary name, renamed onto path.
bool replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    return writeFile(temporary, bytes) && ::rename(QFile::encodeName(temporary).constData(),
                                                   QFile::encodeName(path).constData()) == 0;
}

using Step = std::function<bool(const QString &path)>;

} // namespace

Q_DECLARE_METATYPE(Step)

class TestFileIdentity : public QObject
{
    Q_OBJECT

private slots:
    void identityOfAFile();
    void removedOnlyWhileItIsTheFileWritten_data();
    void removedOnlyWhileItIsTheFileWritten();
};

// The same file by name and by descriptor; a new file at the name, a rewrite in place and
// a folder or nothing at the name are told apart.
void TestFileIdentity::identityOfAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.bmp");
    QVERIFY(!fileIdentity(path).valid);
    QVERIFY(writeFile(path, "first"));
    const FileIdentity first = fileIdentity(path);
    QVERIFY(first.valid);
    QCOMPARE(first.size, qint64(5));
    QFile open(path);
    QVERIFY(open.open(QIODevice::ReadOnly));
    QVERIFY(fileIdentity(open.handle()) == first);
    QVERIFY(replaceByRename(path, "first"));
    const FileIdentity replaced = fileIdentity(path);
    QVERIFY(replaced.valid);
    QVERIFY(replaced != first); // same bytes, another file
    QVERIFY(writeFile(path, "rewritten in place"));
    QVERIFY(fileIdentity(path) != replaced);
    QVERIFY(!fileIdentity(dir.path()).valid);
    QVERIFY(!fileIdentity(-1).valid);
}

void TestFileIdentity::removedOnlyWhileItIsTheFileWritten_data()
{
    QTest::addColumn<Step>("before");     // done to the file after it was recorded
    QTest::addColumn<Step>("beforeMove"); // done by another writer after the first look
    QTest::addColumn<Step>("afterMove");  // done by another writer once the file is aside
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("left"); // at the name afterwards; empty: nothing
    const Step none;
    const auto replace = [](const QByteArray &bytes) {
        return Step([bytes](const QString &path) { return replaceByRename(path, bytes); });
    };
    QTest::newRow("unchanged") << none << none << none << int(RemovalResult::Removed) << QByteArray();
    QTest::newRow("replaced by a new file") << replace("theirs") << none << none << int(RemovalResult::Kept)
                                            << QByteArray("theirs");
    QTest::newRow("replaced by a new file of the same bytes")
        << replace("mine") << none << none << int(RemovalResult::Kept) << QByteArray("mine");
    QTest::newRow("rewritten in place")
        << Step([](const QString &path) { return writeFile(path, "rewritten"); }) << none << none
        << int(RemovalResult::Kept) << QByteArray("rewritten");
    QTest::newRow("removed") << Step([](const QString &path) { return QFile::remove(path); }) << none << none
                             << int(RemovalResult::Kept) << QByteArray();
    QTest::newRow("replaced between the look and the move")
        << none << replace("theirs") << none << int(RemovalResult::Kept) << QByteArray("theirs");
    QTest::newRow("replaced before the move and again while it is aside")
        << none << replace("theirs") << replace("newer") << int(RemovalResult::Kept) << QByteArray("newer");
    QTest::newRow("a new file while the file written is aside")
        << none << none << replace("theirs") << int(RemovalResult::Removed) << QByteArray("theirs");
}

void TestFileIdentity::removedOnlyWhileItIsTheFileWritten()
{
    QFETCH(Step, before);
    QFETCH(Step, beforeMove);
    QFETCH(Step, afterMove);
    QFETCH(int, result);
    QFETCH(QByteArray, left);
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    QVERIFY(writeFile(path, "mine"));
    const WrittenFile written{fileIdentity(path), contentDigest("mine")};
    QVERIFY(writeFile(dir.filePath("other.bmp"), "another file"));
    if (before)
        QVERIFY(before(path));
    bool stepsDone = true;
    RemovalSteps steps;
    if (beforeMove)
        steps.beforeMove = [&] { stepsDone = beforeMove(path) && stepsDone; };
    if (afterMove)
        steps.afterMove = [&] { stepsDone = afterMove(path) && stepsDone; };
    QCOMPARE(int(removeIfUnchanged(path, written, steps)), result);
    QVERIFY(stepsDone);
    QCOMPARE(QFile::exists(path), !left.isEmpty());
    if (!left.isEmpty())
        QCOMPARE(fileBytes(path), left);
    // Nothing else is touched and nothing is left aside.
    const QStringList expected = left.isEmpty() ? QStringList{"other.bmp"} : QStringList{"corner.bmp", "other.bmp"};
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
    QCOMPARE(fileBytes(dir.filePath("other.bmp")), QByteArray("another file"));
}

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
