// The gain map and the fused correction against the five-plane correction written out
// here step by step: four gain planes, their merge, then one multiply per sample.
#include "LscCalibrator.h"
#include "LscGainMap.h"
#include "RawInput.h"

#include <QTest>

#include <random>
#include <vector>

namespace {

// ---- the plain correction, one plane per table -----------------------------------

uint32_t plainGradient(uint16_t size)
{
    // Adding 0.5 before truncation rounds 32768 / size to the nearest integer, and the cap at 8191
    // catches small sizes. For example, 120 gives 273.57, which becomes 273. Size 5 gives 6554.1,
    // which becomes 6554. Size 4 gives 8192.5, which is held at 8191, so sizes 0 through 4 all
    // give 8191.
    const double g = 32768.0 / double(size) + 0.5; // size 0 gives infinity
    return g > 8191.0 ? 8191u : uint32_t(g);
}

// Expands a 17 x 17 table into a full-size plane. Sector (i, k) covers ySect[i] rows and xSect[k]
// columns, starting at the running offsets Y and X, and is filled by fixed-point bilinear
// interpolation of its four corner entries, scaled by 4. out must hold width times the sum of ys
// rows. Empty sectors write nothing.
void plainGainPlane(const cv::Mat &T, std::vector<uint16_t> &out, int width, const int xs[16], const int ys[16])
{
    uint16_t xSect[16], ySect[16];
    uint32_t xGrad[16], yGrad[16];
    for (int k = 0; k < 16; ++k) {
        xSect[k] = uint16_t(xs[k]);
        ySect[k] = uint16_t(ys[k]);
        xGrad[k] = plainGradient(xSect[k]);
        yGrad[k] = plainGradient(ySect[k]);
    }
    // Y and X are 16-bit, so the offsets wrap at 65536, the same width as the uint16_t sector
    // sizes they add up.
    uint16_t Y = 0;
    for (int i = 0; i < 16; ++i) {
        uint16_t X = 0;
        for (int k = 0; k < 16; ++k) {
            const uint32_t TL = T.at<uint16_t>(i, k), TR = T.at<uint16_t>(i, k + 1);
            const uint32_t BL = T.at<uint16_t>(i + 1, k), BR = T.at<uint16_t>(i + 1, k + 1);
            // The per-row step down the left edge is scaled so that r * dL >> 10 is about 4 * |TL
            // - BL| * r / size. For example, a difference of 1024 over 128 rows gives yGrad 256
            // and dL 32768. At r = 64 that yields (64 * 32768 + 512) >> 10 = 2048, half of 4 *
            // 1024.
            const uint32_t dL = ((TL > BL ? TL - BL : BL - TL) * yGrad[i] + 4) >> 3;
            const uint32_t dR = ((TR > BR ? TR - BR : BR - TR) * yGrad[i] + 4) >> 3;
            for (uint16_t r = 0; r < ySect[i]; ++r) {
                // The offset is kept to 15 bits and added or subtracted in unsigned arithmetic, so
                // tables with any 16-bit entries wrap instead of going negative.
                const uint32_t eL = ((r * dL + 512) >> 10) & 0x7FFF;
                const uint32_t vL = TL > BL ? 4 * TL - eL : 4 * TL + eL;
                const uint32_t eR = ((r * dR + 512) >> 10) & 0x7FFF;
                const uint32_t vR = TR > BR ? 4 * TR - eR : 4 * TR + eR;
                // The step along the row is |vR - vL| times the column gradient, in Q10. C starts
                // at vL in Q10 plus a half so that C >> 10 rounds, then moves toward vR by one
                // step per column.
                const uint32_t step = ((vR > vL ? vR - vL : vL - vR) * xGrad[k] + 16) >> 5;
                uint32_t C = vL * 1024 + 512;
                for (uint16_t c = 0; c < xSect[k]; ++c) {
                    const uint32_t v = C >> 10;
                    // The gain is held at 32767 before it is stored at row Y + r, column X + c.
                    out[size_t(Y + r) * size_t(width) + size_t(X + c)] = uint16_t(v <= 32767 ? v : 32767);
                    C = vL > vR ? C - step : C + step;
                }
            }
            X = uint16_t(X + xSect[k]);
        }
        Y = uint16_t(Y + ySect[i]);
    }
}

// For every pixel, takes the sample from the plane that bayerChannelIndex picks for the pattern at
// (y, x). This turns four full-size channel planes into the single plane the correction reads.
std::vector<uint16_t> plainMergedPlane(const std::vector<uint16_t> planes[4], int width, int height, int pattern)
{
    std::vector<uint16_t> merged(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            merged[i] = planes[bayerChannelIndex(pattern, y, x)][i];
        }
    return merged;
}

// Reads raw and writes out through flat pointers, indexed by gain.size(), so raw must be
// continuous and hold at least that many samples.
cv::Mat plainCorrection(const cv::Mat &raw, const std::vector<uint16_t> &gain, int depth)
{
    cv::Mat out = cv::Mat::zeros(raw.size(), CV_16UC1);
    const uint16_t *s = raw.ptr<uint16_t>(0);
    uint16_t *d = out.ptr<uint16_t>(0);
    const uint32_t maxValue = (1u << depth) - 1;
    for (size_t i = 0; i < gain.size(); ++i) {
        // Keeps the top depth bits, multiplies by the gain (4096 is unity, four times a table
        // entry of 1024), rounds with +2048 >> 12, clips at 2^depth - 1 and shifts back up. At
        // depth 10, sample 0xFFC0 becomes 1023, and gain 4096 keeps it at 1023, which is 0xFFC0
        // again.
        uint32_t v = ((uint32_t(s[i]) >> (16 - depth)) * gain[i] + 2048) >> 12;
        v = std::min(v, maxValue);
        d[i] = uint16_t(v << (16 - depth));
    }
    return out;
}

// ---- inputs ------------------------------------------------------------------------

// Calibrated-looking tables (1024..8191) or any 16-bit entries (wrapping arithmetic).
void randomTables(cv::Mat tables[4], std::mt19937 &rng, bool wild)
{
    // wild false draws from 1024 to 8191; wild true draws from 0 to 65535.
    std::uniform_int_distribution<int> entry(wild ? 0 : 1024, wild ? 65535 : 8191);
    for (int c = 0; c < 4; ++c) {
        tables[c].create(17, 17, CV_16UC1);
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 17; ++j)
                tables[c].at<uint16_t>(i, j) = uint16_t(entry(rng));
    }
}

// Sixteen sizes adding up to length, some of them 0 or odd.
void randomSectors(int length, int out[16], std::mt19937 &rng)
{
    // Fifteen random cuts in [0, length] plus the two ends are sorted, and neighbouring
    // differences give 16 sizes that always sum to length. Equal cuts produce empty sectors.
    std::vector<int> cuts = {0, length};
    std::uniform_int_distribution<int> at(0, length);
    for (int k = 0; k < 15; ++k)
        cuts.push_back(at(rng));
    std::sort(cuts.begin(), cuts.end());
    for (int k = 0; k < 16; ++k)
        out[k] = cuts[size_t(k) + 1] - cuts[size_t(k)];
}

} // namespace

// Checks the library's gain plane, merge, gain map, correction and in-place call against the plain
// routines above, bit for bit.
class TestLscBitExact : public QObject
{
    Q_OBJECT

private slots:
    // The first two rows use the library's own sectors at camera sizes. The third row uses wild
    // entries. The last two use random sectors at odd sizes.
    void gainMapAndCorrection_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("wild");
        QTest::addColumn<bool>("randomGrid");
        QTest::newRow("1920x1080") << 1920 << 1080 << false << false;
        QTest::newRow("4000x3000") << 4000 << 3000 << false << false;
        QTest::newRow("any 16-bit entries") << 640 << 480 << true << false;
        QTest::newRow("odd and empty sectors") << 1001 << 557 << false << true;
        QTest::newRow("odd sectors, any entries") << 333 << 211 << true << true;
    }
    // Every Bayer pattern and bit depth on each size; the plain planes are made once.
    void gainMapAndCorrection()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, wild);
        QFETCH(bool, randomGrid);
        // The seed comes from the size, so each row's tables, sectors and raw frame repeat from
        // run to run.
        std::mt19937 rng(uint32_t(width * 31 + height * 7));
        cv::Mat tables[4];
        randomTables(tables, rng, wild);
        int xs[16], ys[16];
        if (randomGrid) {
            randomSectors(width, xs, rng);
            randomSectors(height, ys, rng);
        } else {
            lscSectorSizes(width, height, xs, ys);
        }

        std::vector<uint16_t> planes[4];
        for (int c = 0; c < 4; ++c) {
            // Planes start at 0xABCD and lib at 0x1234, so any pixel a plane routine leaves
            // unwritten shows up as a mismatch.
            planes[c].assign(size_t(width) * size_t(height), 0xABCD);
            plainGainPlane(tables[c], planes[c], width, xs, ys);
        }
        // The library's plane routine is the same arithmetic.
        std::vector<uint16_t> lib(planes[0].size(), 0x1234);
        // Only table 0 goes through the library plane routine; all four plain planes then feed the
        // merge.
        QVERIFY(lscTableToGainPlane(tables[0], lib.data(), width, height, xs, ys));
        QVERIFY(lib == planes[0]);

        cv::Mat raw(height, width, CV_16UC1);
        // The upper bound is exclusive, so the samples cover 0 to 65535.
        cv::randu(raw, 0, 65536);
        for (int pattern = 0; pattern < 4; ++pattern) {
            const std::vector<uint16_t> merged = plainMergedPlane(planes, width, height, pattern);
            if (pattern == 0) {
                // The merge is checked only for pattern 0. It reuses lib as its output buffer.
                mergeBayerGainPlanes(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                                     lib.data(), width, height, pattern);
                QVERIFY(lib == merged);
            }
            LscGainMap map;
            // A fresh map is built for each pattern. Its plane must be continuous because
            // std::equal walks it as one flat array.
            QVERIFY(map.build(tables, xs, ys, width, height, pattern));
            QVERIFY(map.plane().isContinuous());
            QVERIFY2(std::equal(merged.begin(), merged.end(), map.plane().ptr<uint16_t>(0)),
                     qPrintable(QStringLiteral("pattern %1").arg(pattern)));
            // The correction pass reads the merged plane only: on the full-size frame
            // one pattern takes every depth.
            const bool everyDepth = pattern == 0 || width * height <= 4000000;
            for (int depth : {8, 10, 12, 16}) {
                if (!everyDepth && depth != 16)
                    continue;
                const cv::Mat expected = plainCorrection(raw, merged, depth);
                cv::Mat out;
                QVERIFY(map.apply(raw, &out, depth));
                QVERIFY2(cv::countNonZero(out != expected) == 0,
                         qPrintable(QStringLiteral("pattern %1 depth %2").arg(pattern).arg(depth)));
            }
            // One call that builds its own map, in place: the same result in the same pixels.
            cv::Mat inPlace = raw.clone();
            const uchar *pixels = inPlace.data;
            // The same matrix is passed as input and output.
            QVERIFY(applyLscToRaw(inPlace, &inPlace, tables, xs, ys, width, height, pattern, 10));
            // The same data pointer shows that the result was written without reallocating.
            QCOMPARE(inPlace.data, pixels);
            QCOMPARE(cv::countNonZero(inPlace != plainCorrection(raw, merged, 10)), 0);
        }
    }

    // A correction into a matrix that shares another's pixels leaves that one alone.
    void outputSharingNothingGetsNewPixels()
    {
        cv::Mat tables[4];
        std::mt19937 rng(5);
        randomTables(tables, rng, false);
        int xs[16], ys[16];
        lscSectorSizes(64, 64, xs, ys);
        cv::Mat raw(64, 64, CV_16UC1, cv::Scalar(4096));
        cv::Mat keep(64, 64, CV_16UC1, cv::Scalar(1));
        cv::Mat out = keep; // shares keep's pixels
        QVERIFY(applyLscToRaw(raw, &out, tables, xs, ys, 64, 64, 0, 10));
        QVERIFY(out.data != keep.data);
        QCOMPARE(cv::countNonZero(keep != 1), 0);
    }
};

QTEST_APPLESS_MAIN(TestLscBitExact)
#include "tst_lscbitexact.moc"
