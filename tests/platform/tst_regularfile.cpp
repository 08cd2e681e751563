// Reading a file at a name the user gave only when it is a regular file: what stands at
// the name otherwise is refused at once, in words, by the opener and by the reads built on
// it (the whole file, its digest).
#include "FileIdentity.h"
#include "NonRegularFiles.h"
#include "RegularFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QByteArray kContent("{\"a\": 1}\n");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void whatStandsAtTheNameIsReadOrNamed_data();
    void whatStandsAtTheNameIsReadOrNamed();
};

void TestRegularFile::whatStandsAtTheNameIsReadOrNamed_data()
{
    QTest::addColumn<QString>("kind");    // what stands at the name
    QTest::addColumn<QString>("refusal"); // what the opener says; empty: it reads the file
    QTest::newRow("regular file") << "regular file" << "";
    QTest::newRow("link to a regular file") << "link to a regular file" << "";
    QTest::newRow("named pipe with no writer") << QString(NonRegularFiles::kNamedPipe) << "it is a named pipe";
    QTest::newRow("link to /dev/zero") << QString(NonRegularFiles::kLinkToDevice) << "it is a device";
    QTest::newRow("socket") << QString(NonRegularFiles::kSocket) << "it is a socket";
    QTest::newRow("folder") << QString(NonRegularFiles::kFolder) << "it is a folder";
    QTest::newRow("link to no file") << QString(NonRegularFiles::kLinkToNoFile) << "it is a symbolic link to no file";
    QTest::newRow("missing") << QString(NonRegularFiles::kMissing) << "no such file";
}

// A regular file, or a link to one, is read whole and digested; anything else at the name
// is refused at once, without waiting for a pipe's writer or reading a device without end,
// and the refusal says what stands there. The names that hold something other than a
// regular file are the ones described as such.
void TestRegularFile::whatStandsAtTheNameIsReadOrNamed()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("picked.json"));
    std::unique_ptr<NonRegularFiles::Obstacle> obstacle;
    if (kind == QLatin1String("regular file")) {
        QVERIFY(writeFile(name, kContent));
    } else if (kind == QLatin1String("link to a regular file")) {
        QVERIFY(writeFile(dir.filePath(QStringLiteral("real.json")), kContent));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real.json")), name));
    } else {
        obstacle = std::make_unique<NonRegularFiles::Obstacle>(kind, name);
        QVERIFY(obstacle->made());
    }
    const bool regular = refusal.isEmpty();
    QByteArray bytes;
    QString why;
    QByteArray digest;
    QString digestWhy;
    {
        const NonRegularFiles::ReadWatchdog watch(name);
        RegularFile opened(name);
        QCOMPARE(opened.file() != nullptr, regular);
        QCOMPARE(opened.descriptor() >= 0, regular);
        QCOMPARE(opened.refusal(), refusal);
        if (regular)
            QCOMPARE(opened.file()->readAll(), kContent);
        bytes = readRegularFile(name, &why);
        digest = fileContentDigest(name, &digestWhy);
        QVERIFY2(!watch.fired(), "a read waited at the name");
    }
    QCOMPARE(bytes, regular ? kContent : QByteArray());
    QCOMPARE(why, refusal);
    QCOMPARE(digest, regular ? contentDigest(kContent) : QByteArray());
    QCOMPARE(digestWhy, refusal);
    // what is there without being a regular file, in the same words
    QCOMPARE(describeNonRegularFile(name), kind == QLatin1String(NonRegularFiles::kMissing) ? QString() : refusal);
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
