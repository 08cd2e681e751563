// Replacing a file through a temporary one: the mode a file gets, new or replaced.
#include "FileIdentity.h"
#include "FileSizeLimit.h"
#include "SafeSave.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSafeSave : public QObject
{
    Q_OBJECT

private slots:
    void savedFileGetsTheUmaskModeOrKeepsItsOwn_data();
    void savedFileGetsTheUmaskModeOrKeepsItsOwn();
    void eachSaveIsANewFileWhoseIdentityIsGiven();
};

void TestSafeSave::savedFileGetsTheUmaskModeOrKeepsItsOwn_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("existingMode"); // -1: no file before
    QTest::addColumn<int>("expected");
    QTest::newRow("new, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new, umask 027") << 027 << -1 << 0640;
    QTest::newRow("replaces 0600, umask 022") << 022 << 0600 << 0600;
    QTest::newRow("replaces 0664, umask 077") << 077 << 0664 << 0664;
}

void TestSafeSave::savedFileGetsTheUmaskModeOrKeepsItsOwn()
{
    QFETCH(int, mask);
    QFETCH(int, existingMode);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("iq.json");
    const QByteArray local = QFile::encodeName(path);
    if (existingMode >= 0) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVERIFY(::chmod(local.constData(), mode_t(existingMode)) == 0);
    }
    QString error;
    {
        ScopedUmask scoped{mode_t(mask)};
        QVERIFY2(SafeSave::write(path, "{}\n", true, &error), qPrintable(error));
    }
    QCOMPARE(QString::number(fileMode(local.constData()), 8), QString::number(expected, 8));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("{}\n"));
}

// The identity a save gives is that of the file it put at the name, and a save of the same
// bytes again puts another file there: a writer that recorded the first one can tell.
void TestSafeSave::eachSaveIsANewFileWhoseIdentityIsGiven()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("corner.bmp");
    QString error;
    WrittenFile first, second;
    QVERIFY2(SafeSave::write(path, "bytes", false, &error, &first), qPrintable(error));
    QVERIFY(first.valid());
    QVERIFY(fileIdentity(path) == first.identity);
    QCOMPARE(first.identity.size, qint64(5));
    QVERIFY2(SafeSave::write(path, "bytes", false, &error, &second), qPrintable(error));
    QVERIFY(fileIdentity(path) == second.identity);
    QVERIFY(second.identity.inode != first.identity.inode || second.identity.device != first.identity.device);
    // The digest is that of the bytes written: the same bytes, the same digest.
    QCOMPARE(first.digest.toHex(), QByteArray("277089d91c0bdf4f2e6862ba7e4a07605119431f5d13f726dd352b06f1b206a9"));
    QCOMPARE(second.digest, first.digest);
}

QTEST_GUILESS_MAIN(TestSafeSave)
#include "tst_safesave.moc"
