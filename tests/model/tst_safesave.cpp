// Replacing a file through a temporary one: the mode a file gets, new or replaced.
#include "FileSizeLimit.h"
#include "SafeSave.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSafeSave : public QObject
{
    Q_OBJECT

private slots:
    void savedFileGetsTheUmaskModeOrKeepsItsOwn_data();
    void savedFileGetsTheUmaskModeOrKeepsItsOwn();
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

QTEST_GUILESS_MAIN(TestSafeSave)
#include "tst_safesave.moc"
