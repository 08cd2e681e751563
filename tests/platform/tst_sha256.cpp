// The SHA-256 of byte streams: the published examples, and whatever the lengths and the
// pieces they are added in, the same digest as QCryptographicHash, also where the crypto
// library offers no SHA-256.
#include "Sha256.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class TestSha256 : public QObject
{
    Q_OBJECT

private slots:
    void knownDigests_data();
    void knownDigests();
    void anyLengthInAnyPieces_data();
    void anyLengthInAnyPieces();
    void cryptoLibraryWithoutItsDefaultProviderAbortedTheProgram();
};

void TestSha256::knownDigests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("nothing") << QByteArray()
                             << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("two blocks of padding")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                 << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void TestSha256::knownDigests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, digest);
    QCOMPARE(Sha256::hash(bytes).toHex(), digest);
}

void TestSha256::anyLengthInAnyPieces_data()
{
    QTest::addColumn<int>("piece"); // bytes added at a time; 0: all at once
    QTest::newRow("all at once") << 0;
    QTest::newRow("a byte at a time") << 1;
    QTest::newRow("seven at a time") << 7;
    QTest::newRow("a block at a time") << 64;
    QTest::newRow("a block and a byte at a time") << 65;
}

// Every length from nothing to beyond three blocks, each ending at every place in its
// last block, and a long one.
void TestSha256::anyLengthInAnyPieces()
{
    QFETCH(int, piece);
    QRandomGenerator random(20240101);
    QVector<int> lengths;
    for (int n = 0; n <= 200; ++n)
        lengths << n;
    lengths << (1 << 20) << (1 << 20) + 13;
    for (const int length : qAsConst(lengths)) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        Sha256 sha;
        if (piece == 0) {
            sha.addData(bytes);
        } else {
            for (int at = 0; at < length; at += piece)
                sha.addData(bytes.constData() + at, qMin(piece, length - at));
        }
        QCOMPARE(sha.result().toHex(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
}

// A configuration of the crypto library that loads only its base provider, which has no
// digests, left it without SHA-256, and the program aborted at the first digest. The
// digests above are those again in a run of this program under that configuration (read
// as the library starts, so set for a program of its own).
void TestSha256::cryptoLibraryWithoutItsDefaultProviderAbortedTheProgram()
{
    QTemporaryDir dir;
    const QString config = dir.filePath("base-only.cnf");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("openssl_conf = openssl_init\n"
               "[openssl_init]\n"
               "providers = provider_sect\n"
               "[provider_sect]\n"
               "base = base_sect\n"
               "[base_sect]\n"
               "activate = 1\n");
    file.close();
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OPENSSL_CONF", config);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {"knownDigests", "anyLengthInAnyPieces"});
    QVERIFY(run.waitForFinished(-1));
    const QByteArray output = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestSha256::knownDigests(a million a)")
                 && output.contains("PASS   : TestSha256::anyLengthInAnyPieces(a block and a byte at a time)"),
             output.constData());
}

QTEST_GUILESS_MAIN(TestSha256)
#include "tst_sha256.moc"
