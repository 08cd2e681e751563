// The two readers of the noise calibrations' per-ISO input.
#include "NoiseInput.h"
#include "NonRegularFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file of count samples whose sample i is base + i, in 1 or 2 bytes each.
QString writeSamples(const QTemporaryDir &dir, const QString &name, int count, int base, int bytes)
{
    // With bytes == 2, each sample is written low byte first, so base 1000 starts with 0xE8 then
    // 0x03. With bytes == 1, only the low 8 bits are kept.
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        const int v = base + i;
        data.append(char(v & 0xFF));
        if (bytes == 2)
            data.append(char((v >> 8) & 0xFF));
    }
    const QString path = dir.filePath(name);
    QFile f(path);
    // Returns an empty path when the file cannot be opened or is not written in full.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return QString();
    return path;
}

// Fills every plane with w * h copies of -7, so a test can tell the samples a reader wrote from
// those it left.
NoiseCalibInput input(int w, int h, int rawBits)
{
    NoiseCalibInput in;
    in.width = w;
    in.height = h;
    in.rawBitDepth = rawBits;
    for (auto &p : in.planes)
        p.assign(size_t(w * h), -7);
    return in;
}

} // namespace

// Tests the two per-ISO readers, readBayerNrRawFiles and readYnrYuvFiles: their frame order,
// sample width, short files and the inputs they refuse.
class TestNoiseInput : public QObject
{
    Q_OBJECT

private slots:
    void bayerNrReadsInReverseOrder();
    void ynrReadsInOrderOneBytePerSample();
    void eightBitRaws();
    void shortFileLeavesZeros();
    void unopenableFile();
    void pipeAtAFramesNameWaitedForAWriter();
    void refusals_data();
    void refusals();
};

void TestNoiseInput::bayerNrReadsInReverseOrder()
{
    QTemporaryDir dir;
    QStringList paths;
    // Frame f + 1 holds 12 two-byte samples of value 1000 * (f + 1) + i.
    for (int f = 0; f < 4; ++f)
        paths << writeSamples(dir, QStringLiteral("f%1.raw").arg(f + 1), 12, 1000 * (f + 1), 2);
    NoiseCalibInput in = input(4, 3, 10);
    // The Bayer reader is expected to fill plane 0 from the last path and plane 3 from the first.
    // Values beyond 10 bits, such as 4000, are stored as they are, without a shift.
    QVERIFY(readBayerNrRawFiles(paths, &in));
    QCOMPARE(in.frameCount, 4);
    QCOMPARE(in.planes[0][0], 4000); // f4, unshifted
    QCOMPARE(in.planes[0][11], 4011);
    QCOMPARE(in.planes[3][0], 1000); // f1
}

void TestNoiseInput::ynrReadsInOrderOneBytePerSample()
{
    QTemporaryDir dir;
    QStringList paths;
    // Each file holds 18 one-byte samples: 12 for the 4 x 3 Y plane, then 6 more that the reader
    // does not take.
    for (int f = 0; f < 3; ++f)
        paths << writeSamples(dir, QStringLiteral("y%1.yuv").arg(f), 12 * 3 / 2, 10 * (f + 1), 1); // Y then UV
    NoiseCalibInput in = input(4, 3, 12);
    // The YUV reader fills planes in path order and takes only the Y bytes.
    QVERIFY(readYnrYuvFiles(paths, &in));
    QCOMPARE(in.frameCount, 3);
    QCOMPARE(in.planes[0][0], 10);
    QCOMPARE(in.planes[0][11], 21);
    // Plane 2 comes from the third file, whose base is 30, so sample 5 is 35.
    QCOMPARE(in.planes[2][5], 35);
    QCOMPARE(in.planes[3][0], -7); // not a plane of this ISO
}

void TestNoiseInput::eightBitRaws()
{
    QTemporaryDir dir;
    // At a raw depth of 8, the Bayer reader takes one byte per sample.
    const QString p = writeSamples(dir, "e.raw", 12, 200, 1);
    NoiseCalibInput in = input(4, 3, 8);
    QVERIFY(readBayerNrRawFiles({p}, &in));
    QCOMPARE(in.planes[0][0], 200);
    // 211 still fits in a byte, so the expected value stays 211.
    QCOMPARE(in.planes[0][11], 211 & 0xFF);
}

void TestNoiseInput::shortFileLeavesZeros()
{
    QTemporaryDir dir;
    // The file holds only 5 of the 12 samples.
    const QString p = writeSamples(dir, "s.raw", 5, 300, 2);
    NoiseCalibInput in = input(4, 3, 10);
    // A short file is not a failure. The samples it lacks come back as 0, not as the -7 the plane
    // held.
    QVERIFY(readBayerNrRawFiles({p}, &in));
    QCOMPARE(in.planes[0][4], 304);
    QCOMPARE(in.planes[0][5], 0);
    QCOMPARE(in.planes[0][11], 0);
}

void TestNoiseInput::unopenableFile()
{
    QTemporaryDir dir;
    const QString good = writeSamples(dir, "g.raw", 12, 1, 2);
    const QString missing = dir.filePath("missing.raw");
    NoiseCalibInput in = input(4, 3, 10);
    // frameCount is preset to 9 so the test can see that a failed Bayer read leaves it as it was.
    in.frameCount = 9;
    QVERIFY(!readBayerNrRawFiles({missing, good}, &in)); // good is read first, into plane 0
    QCOMPARE(in.planes[0][0], 1);
    QCOMPARE(in.frameCount, 9);
    NoiseCalibInput y = input(4, 3, 10);
    QVERIFY(!readYnrYuvFiles({good, missing}, &y));
    QCOMPARE(y.frameCount, 0);
}

// A pipe at the name of a frame of the noise folder held the read till a writer came.
// Both readers refuse it at once.
void TestNoiseInput::pipeAtAFramesNameWaitedForAWriter()
{
    QTemporaryDir dir;
    const QString good = writeSamples(dir, "g.raw", 12, 1, 2);
    const QString pipe = dir.filePath("p.raw");
    // An obstacle of the named-pipe kind is put at p.raw; the test stops if it could not be made.
    const NonRegularFiles::Obstacle obstacle(QString(NonRegularFiles::kNamedPipe), pipe);
    QVERIFY(obstacle.made());
    NoiseCalibInput in = input(4, 3, 10);
    NoiseCalibInput y = input(4, 3, 10);
    {
        // Both reads run inside the watchdog's scope, so its fired() covers each of them.
        const NonRegularFiles::ReadWatchdog watch(pipe);
        // The pipe comes first for the Bayer reader, which works from the last path back, and
        // second for the YUV reader. So each reader reaches the good file before the pipe.
        QVERIFY(!readBayerNrRawFiles({pipe, good}, &in));
        QVERIFY(!readYnrYuvFiles({good, pipe}, &y));
        QVERIFY2(!watch.fired(), "a read waited at the name");
    }
    QCOMPARE(in.frameCount, 0);
    QCOMPARE(y.frameCount, 0);
}

void TestNoiseInput::refusals_data()
{
    QTest::addColumn<int>("paths");
    QTest::addColumn<int>("planeSize");
    QTest::addColumn<int>("width");
    // Five paths are refused; the 12-sample plane is one short of 4 x 3 in the second row; width 0
    // is refused in the third.
    QTest::newRow("five paths") << 5 << 12 << 4;
    QTest::newRow("plane too small") << 2 << 11 << 4;
    QTest::newRow("width 0") << 1 << 12 << 0;
}

void TestNoiseInput::refusals()
{
    QFETCH(int, paths);
    QFETCH(int, planeSize);
    QFETCH(int, width);
    QTemporaryDir dir;
    QStringList list;
    for (int i = 0; i < paths; ++i)
        list << writeSamples(dir, QStringLiteral("r%1").arg(i), 12, 5, 2);
    // Each row is run through both readers on a fresh input.
    for (bool luma : {false, true}) {
        NoiseCalibInput in = input(4, 3, 10);
        in.width = width;
        for (auto &p : in.planes)
            p.assign(size_t(planeSize), -7);
        QVERIFY(!(luma ? readYnrYuvFiles(list, &in) : readBayerNrRawFiles(list, &in)));
        // Every sample must still be -7, so each refusal has to happen before any plane is
        // written.
        for (const auto &p : in.planes)
            for (int32_t v : p)
                QCOMPARE(v, -7); // nothing read
        QCOMPARE(in.frameCount, 0);
    }
}

// QTEST_APPLESS_MAIN runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestNoiseInput)
#include "tst_noiseinput.moc"
