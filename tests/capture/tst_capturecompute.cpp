// The capture jobs' plain computing: the SET_PARAM block, names and lists, and the
// exposure search.
#include "CaptureNames.h"
#include "CaptureParamBlock.h"
#include "ExposureSearch.h"

#include "CaptureFixtures.h"

#include <QTest>

#include <cmath>
#include <limits>

using CaptureFixtures::sampleSensor;

namespace {

// Builds a board reply with status 1 and the given timings and bit depth. With these defaults the
// rows below expect 0.01 s to give exposure register 1000.
AIQ_Sensor_Param_t board(quint32 t1 = 1, quint32 t2 = 1, quint32 t3 = 100000, quint32 bits = 10)
{
    AIQ_Sensor_Param_t b;
    b.status = 1;
    b.timing1 = t1;
    b.timing2 = t2;
    b.timing3 = t3;
    b.bitDepth = bits;
    return b;
}

// A frame of 2 x 2 samples, all at value, as little-endian bytes.
QByteArray flatFrame(int value, int w = 2, int h = 2)
{
    // Each sample goes out as two bytes, low byte first, and only bits 8 to 15 reach the high
    // byte. Example: 185 * 256 + 64 = 47424 gives the bytes 0x40 then 0xB9, and a 2 x 2 frame is 8
    // bytes.
    QByteArray out;
    for (int i = 0; i < w * h; ++i) {
        out.append(char(value & 0xFF));
        out.append(char(value >> 8));
    }
    return out;
}

} // namespace

// Lets QTest data columns and QFETCH carry the board block by value; addColumn<AIQ_Sensor_Param_t>
// needs the type registered.
Q_DECLARE_METATYPE(AIQ_Sensor_Param_t)

class TestCaptureCompute : public QObject
{
    Q_OBJECT

private slots:
    void paramBlock_data();
    void paramBlock();
    void paramBlockFields();
    void names();
    void stepLists_data();
    void stepLists();
    void sensorNames_data();
    void sensorNames();

    void evaluate_data();
    void evaluate();
    void nextSetting_data();
    void nextSetting();
    void exposureCandidates_data();
    void exposureCandidates();
    void bayerChannelIndex_data();
    void bayerChannelIndex();
    void subtractBlackLevel();
    void clearTryFolder();
};

// Each row drives one buildCaptureParam call. gainReg and exposureReg are compared only when ok is
// true, so the 0 or 64 in the failing rows is never checked.
void TestCaptureCompute::paramBlock_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("mode"); // 0 LCG, 1 HCG, 2 normal ticked
    QTest::addColumn<int>("rows"); // -1: the sample's
    QTest::addColumn<AIQ_Sensor_Param_t>("boardBlock");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("gainReg");
    QTest::addColumn<qint64>("exposureReg");
    QTest::addColumn<QString>("line");

    const AIQ_Sensor_Param_t b = board();
    // HCG with a ratio of 4 refuses gain 3 because it is below the ratio, and the line carries the
    // ratio in parentheses.
    QTest::newRow("HCG ratio 4, gain 3") << 3.0 << 0.01 << 1 << -1 << b << false << 0 << qint64(0)
                                         << "Target gain less than dcg ratio(4)!";
    // Gain 8 over the ratio 4 is 2, and the register 128 matches the normal-mode gain 2 row below.
    QTest::newRow("HCG ratio 4, gain 8 uses 2") << 8.0 << 0.01 << 1 << -1 << b << true << 128 << qint64(1000) << "";
    QTest::newRow("gain 1") << 1.0 << 0.01 << 2 << -1 << b << true << 64 << qint64(1000) << "";
    // Gain 2 sits at the upper edge of the first row; the register 128 is the one the next row
    // gives.
    QTest::newRow("upper of row 0 uses row 1") << 2.0 << 0.01 << 2 << -1 << b << true << 128 << qint64(1000) << "";
    // Gain 32 at the upper edge of the last row is still accepted with register 448, while 32.5 in
    // the next row is not.
    QTest::newRow("upper of the last row") << 32.0 << 0.01 << 2 << -1 << b << true << 448 << qint64(1000) << "";
    QTest::newRow("above the last row") << 32.5 << 0.01 << 2 << -1 << b << false << 0 << qint64(0)
                                        << "The target gain is out of range!";
    QTest::newRow("below the first row") << 0.5 << 0.01 << 2 << -1 << b << false << 0 << qint64(0)
                                         << "The target gain is out of range!";
    // rows 0 leaves the sensor with no gain rows, so even gain 1, accepted two rows up, is out of
    // range.
    QTest::newRow("fewer than 7 values") << 1.0 << 0.01 << 2 << 0 << b << false << 0 << qint64(0)
                                         << "The target gain is out of range!";
    // 65536 * 65537 * 1 wraps to 65536: L = 65536 * 1 / 65537, register (L + 0.5) truncated.
    QTest::newRow("timing product wraps") << 1.0 << 1.0 << 2 << -1 << board(65536, 65537, 1) << true << 64
                                          << qint64(1) << "";
    // A timing2 of 0 is refused. So are an infinite time and a time whose line count cannot fit 64
    // bits (1e300 s at timing3 100000).
    QTest::newRow("timing2 0") << 1.0 << 0.01 << 2 << -1 << board(1, 0, 1) << false << 64 << qint64(0)
                               << "Sensor timing is invalid!";
    QTest::newRow("infinite time") << 1.0 << std::numeric_limits<double>::infinity() << 2 << -1 << b << false << 64
                                   << qint64(0) << "Sensor timing is invalid!";
    QTest::newRow("time beyond 64 bits") << 1.0 << 1e300 << 2 << -1 << b << false << 64 << qint64(0)
                                         << "Sensor timing is invalid!";
    // 2^32 + 5 lines keep their low 32 bits.
    QTest::newRow("register low 32 bits") << 1.0 << (4294967296.0 + 5) / 100000 << 2 << -1 << b << true << 64
                                          << qint64(5) << "";
}

void TestCaptureCompute::paramBlock()
{
    QFETCH(double, gain);
    QFETCH(double, time);
    QFETCH(int, mode);
    QFETCH(int, rows);
    QFETCH(AIQ_Sensor_Param_t, boardBlock);
    QFETCH(bool, ok);
    QFETCH(int, gainReg);
    QFETCH(qint64, exposureReg);
    QFETCH(QString, line);
    // The fixture sensor is used as it is unless the row gives rows 0 or more, which overrides
    // gainRangeRows.
    SensorInfo sensor = sampleSensor();
    if (rows >= 0)
        sensor.gainRangeRows = rows;
    CaptureJobSettings s;
    // The three flags are set one-hot from the mode column; mode 2 ticks only normalMode.
    s.normalMode = mode == 2;
    s.lcgMode = mode == 0;
    s.hcgMode = mode == 1;
    // The last argument is a gain mode index passed in. paramBlockFields shows gain 3, between the
    // thresholds, returning index 1 when 1 is passed.
    const CaptureParamResult r = buildCaptureParam(gain, time, sensor, s, boardBlock, 2);
    QCOMPARE(r.ok, ok);
    // A row with an empty line expects no lines at all; otherwise it expects exactly that one
    // message.
    QCOMPARE(r.lines, line.isEmpty() ? QStringList() : QStringList{line});
    if (ok) {
        QCOMPARE(r.block.gainReg, gainReg);
        // The cast through quint32 compares only the low 32 bits of the register, whatever its
        // width. The 2^32 + 5 row relies on this to expect 5.
        QCOMPARE(qint64(quint32(r.block.exposureReg)), exposureReg);
        // The mode sent equals the column: 0 for LCG, 1 for HCG, 2 for normal.
        QCOMPARE(int(r.block.conversionGainMode), mode);
    }
}

void TestCaptureCompute::paramBlockFields()
{
    SensorInfo sensor = sampleSensor();
    CaptureJobSettings s;
    // 256 frames kept to 8 bits gives 0, checked below. multiFrame goes out as 1, and vcmPosition
    // 65536 is kept whole, so that field is wider than 16 bits.
    s.frameNumManual = 256;
    s.frameNumAuto = 300;
    s.multiFrame = true;
    s.vcmPosition = 65536;
    // Frame counts keep their low 8 bits.
    CaptureParamResult r = buildCaptureParam(1.0, 0.01, sensor, s, board(1, 1, 7, 12), 2);
    QCOMPARE(int(r.block.frameCount), 0);
    QCOMPARE(int(r.block.multiFrame), 1);
    QCOMPARE(r.block.timing3, 7u);
    QCOMPARE(r.block.vcmPosition, 65536u);
    QCOMPARE(int(r.block.bitDepth), 12);
    // exposureMode 1 takes the count from frameNumAuto: 300 keeps its low 8 bits, 300 - 256 = 44.
    // Mode 5 gives one frame.
    s.exposureMode = 1;
    r = buildCaptureParam(1.0, 0.01, sensor, s, board(), 2);
    QCOMPARE(int(r.block.frameCount), 44);
    s.exposureMode = 5;
    r = buildCaptureParam(1.0, 0.01, sensor, s, board(), 2);
    QCOMPARE(int(r.block.frameCount), 1);

    // Normal mode above the LCG-to-HCG threshold names "hcg" and still sends mode 2.
    sensor.linearLcg2HcgGainTh = 4;
    sensor.linearHcg2LcgGainTh = 2;
    r = buildCaptureParam(5.0, 0.01, sensor, CaptureJobSettings(), board(), 2);
    QCOMPARE(r.gainModeIndex, 1);
    QCOMPARE(int(r.block.conversionGainMode), 2);
    // Gain 1, below the HCG-to-LCG threshold of 2, drops to index 0 even though 2 is passed in.
    r = buildCaptureParam(1.0, 0.01, sensor, CaptureJobSettings(), board(), 2);
    QCOMPARE(r.gainModeIndex, 0);
    r = buildCaptureParam(3.0, 0.01, sensor, CaptureJobSettings(), board(), 1);
    QCOMPARE(r.gainModeIndex, 1); // between the thresholds the mode stays

    // Halves to even: 1.5 * 3 = 4.5 gives 4, 2.5 * 3 = 7.5 gives 8.
    SensorInfo halves;
    // A default SensorInfo with just this one seven-value row, so none of the fixture sensor's
    // rows play a part.
    const float row[] = {1, 4, 3, 0, 1, 0, 0};
    std::copy(std::begin(row), std::end(row), halves.gainRange);
    halves.gainRangeRows = 1;
    halves.timeCoeff[2] = 1;
    // std::round would give 5 for 4.5. The expected 4 shows that ties go to the even value, while
    // 7.5 goes up to 8.
    QCOMPARE(buildCaptureParam(1.5, 0.01, halves, CaptureJobSettings(), board(), 2).block.gainReg, 4);
    QCOMPARE(buildCaptureParam(2.5, 0.01, halves, CaptureJobSettings(), board(), 2).block.gainReg, 8);
}

void TestCaptureCompute::names()
{
    // Hours, minutes and seconds are padded to two digits but milliseconds are not. 5 ms adds "5",
    // not "005", so names can differ in length.
    QCOMPARE(CaptureNames::timeText(QTime(9, 30, 15, 123)), QStringLiteral("093015123"));
    QCOMPARE(CaptureNames::timeText(QTime(9, 30, 15, 5)), QStringLiteral("0930155"));
    CaptureJobSettings s;
    s.sensorName = QStringLiteral("SENSOR");
    s.lightName = QStringLiteral("D65");
    s.resWText = QStringLiteral("1920");
    s.resHText = QStringLiteral("1080");
    s.lightModeIndex = 2;
    // The prefix writes the gain with one decimal (4.0x) and the time with three (0.010s). Its
    // parts are joined by underscores, and it ends in one.
    const QString prefix = CaptureNames::rawPrefix(QStringLiteral("dir"), s, 10, 4.0, 0.01, 2);
    QCOMPARE(prefix, QStringLiteral("dir/derad_SENSOR_D65_1920_1080_10bpp_4.0x_0.010s_normal_normL_"));
    QCOMPARE(CaptureNames::rawFileName(prefix, false, QTime(9, 30, 15, 123)),
             QStringLiteral("dir/derad_SENSOR_D65_1920_1080_10bpp_4.0x_0.010s_normal_normL_single_093015123.raw"));
    // The prefix is used as it is: "p_" plus "multiple_" and the time. false gives "single_".
    QCOMPARE(CaptureNames::rawFileName(QStringLiteral("p_"), true, QTime(1, 2, 3, 40)),
             QStringLiteral("p_multiple_01020340.raw"));
    QCOMPARE(CaptureNames::yuvFileName(CaptureNames::yuvPrefix(QStringLiteral("d"), 1920, 1080), QTime(9, 30, 15, 1)),
             QStringLiteral("d/yuv_frame_1920_1080__0930151.yuv"));
    // manualDirectory joins with "/" even after a trailing one, giving "//". cleanDirectory
    // collapses that and turns backslashes into "/".
    QCOMPARE(CaptureNames::manualDirectory(QStringLiteral("./raw_capture/"), QStringLiteral("M1")),
             QStringLiteral("./raw_capture//M1"));
    QCOMPARE(CaptureNames::cleanDirectory(QStringLiteral("./raw_capture/"), QStringLiteral("M1")),
             QStringLiteral("./raw_capture/M1"));
    QCOMPARE(CaptureNames::cleanDirectory(QStringLiteral("C:\\cap\\"), QStringLiteral("M1")), QStringLiteral("C:/cap/M1"));
}

void TestCaptureCompute::stepLists_data()
{
    QTest::addColumn<double>("begin");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("stepping");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVector<double>>("values");
    // The end is included when the steps land on it: 1, 1.5 and 2.
    QTest::newRow("gains 1..2 / 0.5") << 1.0 << 0.5 << 2.0 << true << true << QVector<double>{1, 1.5, 2};
    QTest::newRow("times 0.01..0.02 / 0.01") << 0.01 << 0.01 << 0.02 << true << true << QVector<double>{0.01, 0.02};
    // Without stepping only the begin value is listed, and ok is still true.
    QTest::newRow("not stepping") << 1.0 << 0.5 << 2.0 << false << true << QVector<double>{1};
    // 0 to 1023 by 1 is 1024 values, the most accepted. 0 to 1024 gives 1025 and is refused, as is
    // a step of 0.
    QTest::newRow("1024 values") << 0.0 << 1.0 << 1023.0 << true << true << QVector<double>();
    QTest::newRow("1025 values") << 0.0 << 1.0 << 1024.0 << true << false << QVector<double>();
    QTest::newRow("step 0") << 1.0 << 0.0 << 2.0 << true << false << QVector<double>();
}

void TestCaptureCompute::stepLists()
{
    QFETCH(double, begin);
    QFETCH(double, step);
    QFETCH(double, end);
    QFETCH(bool, stepping);
    QFETCH(bool, ok);
    QFETCH(QVector<double>, values);
    QVector<double> out;
    QCOMPARE(CaptureNames::stepList(begin, step, end, stepping, &out), ok);
    // An empty values column means only the count is checked, which is for the 1024-value row.
    if (ok && !values.isEmpty())
        QCOMPARE(out, values);
    if (ok && values.isEmpty())
        QCOMPARE(out.size(), 1024);
}

void TestCaptureCompute::sensorNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // A slash, a backslash or a control character makes a name invalid; a single dot, as in v1.2,
    // does not.
    QTest::newRow("plain") << "zs2210" << true;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("dots") << "../x" << false;
    QTest::newRow("control") << QString("a") + QChar(0x07) << false;
    QTest::newRow("one dot") << "v1.2" << true;
}

void TestCaptureCompute::sensorNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(CaptureNames::validSensorName(name), valid);
}

void TestCaptureCompute::evaluate_data()
{
    // The sample puts an 8-bit maximum in the high byte, on top of the black level: (185 * 256 +
    // 64 - 64) / 256 = 185. A 10 % tolerance on 200 admits 180 to 220, so 185 and 220 are met and
    // 175 is not. The aim drops with the level: 64 leaves 200, and 256 makes it 199.
    QTest::addColumn<int>("sample"); // 16-bit sample, 16 bits per sample
    QTest::addColumn<int>("level");  // all four black levels
    QTest::addColumn<bool>("met");
    QTest::addColumn<QString>("maxLine");
    QTest::newRow("185 accepted") << 185 * 256 + 64 << 64 << true << "maxValue = 185 targetValue=200";
    QTest::newRow("175 not") << 175 * 256 + 64 << 64 << false << "maxValue = 175 targetValue=200";
    QTest::newRow("220 accepted") << 220 * 256 << 0 << true << "maxValue = 220 targetValue=200";
    QTest::newRow("levels 256 aim 199") << 199 * 256 + 256 << 256 << true << "maxValue = 199 targetValue=199";
}

void TestCaptureCompute::evaluate()
{
    QFETCH(int, sample);
    QFETCH(int, level);
    QFETCH(bool, met);
    QFETCH(QString, maxLine);
    // A 2 x 2 frame at 16 bits per sample is 8 bytes, which is what flatFrame gives.
    ExposureSearch::Params p;
    p.width = 2;
    p.height = 2;
    p.sensorBits = 16;
    p.target = 200;
    p.tolerancePercent = 10;
    std::fill(std::begin(p.blackLevels), std::end(p.blackLevels), level);
    const ExposureSearch::Evaluation e = ExposureSearch::evaluateTryExposure(p, 2.0, 0.01, flatFrame(sample));
    QCOMPARE(e.met, met);
    // The first line repeats the gain and time passed in, and the second gives the maximum and the
    // aim.
    QCOMPARE(e.lines.value(0), QStringLiteral("curGain = 2 curTime=0.01"));
    QCOMPARE(e.lines.value(1), maxLine);
    // A met evaluation gives three lines and returns the gain and time tried. An unmet one ends
    // with the nearest exposure it proposes.
    if (met) {
        QCOMPARE(e.lines.size(), 3);
        QCOMPARE(e.gain, 2.0);
        QCOMPARE(e.time, 0.01);
    } else {
        QVERIFY(e.lines.last().startsWith("Nearest exposure is: gain="));
    }
    // A trial file of the wrong size.
    const ExposureSearch::Evaluation bad = ExposureSearch::evaluateTryExposure(p, 2.0, 0.01, flatFrame(sample).left(6));
    QCOMPARE(bad.lines, QStringList{"Cannot open file try_exp.raw"});
    QCOMPARE(bad.gain, 0.0);
}

void TestCaptureCompute::nextSetting_data()
{
    QTest::addColumn<int>("max8");   // the trial maximum on the 8-bit scale
    QTest::addColumn<double>("gain"); // next gain
    QTest::addColumn<double>("time"); // next time
    // gain 1, 20 ms: wanted product 20 ms x gain.
    // The longest exposure within the tolerance wins: 11 ms x 1 is 10 % off 10.
    QTest::newRow("saturated halves: 10") << 255 << 1.0 << 0.011;
    // Both 1 and 100 of 200 want 40 ms at gain 1. 33 ms is the longest time allowed, and 33 ms x
    // 1.2 = 39.6 is 1 % short of 40.
    QTest::newRow("black doubles: 40 at 33 ms, the smaller error") << 1 << 1.2 << 0.033;
    QTest::newRow("100 of 200 doubles too") << 100 << 1.2 << 0.033;
    // 20 ms x 200 / 150 is about 26.7 ms. 29 ms is about 8.7 % above that and 30 ms would be 12.5
    // %, so 29 ms at gain 1 is the longest within 10 %.
    QTest::newRow("150 of 200: 26.7") << 150 << 1.0 << 0.029;
}

void TestCaptureCompute::nextSetting()
{
    QFETCH(int, max8);
    QFETCH(double, gain);
    QFETCH(double, time);
    ExposureSearch::Params p;
    p.width = 2;
    p.height = 2;
    p.sensorBits = 16;
    p.gainBegin = 1;
    p.gainEnd = 4;
    p.expBegin = 0.001;
    p.expEnd = 0.033;
    // max8 * 256 puts the 8-bit maximum in each sample's high byte; the black levels stay as
    // Params sets them.
    const ExposureSearch::Evaluation e = ExposureSearch::evaluateTryExposure(p, 1.0, 0.02, flatFrame(max8 * 256));
    QVERIFY(!e.met);
    QVERIFY2(qAbs(e.gain - gain) < 1e-9, qPrintable(QString::number(e.gain)));
    QVERIFY2(qAbs(e.time - time) < 1e-12, qPrintable(QString::number(e.time)));
    // The expected line uses QString::arg's default number format, so 0.011 and 1 print as they do
    // in the columns.
    QCOMPARE(e.lines.last(), QStringLiteral("Nearest exposure is: gain=%1 exp=%2").arg(gain).arg(time));

    // No candidate at all: gain 9999, time 0.
    p.antiFlicker50Hz = true;
    // At 50 Hz with 155 to 200 ms no time is a candidate (see exposureCandidates), and the
    // evaluation returns gain 9999 and time 0.
    p.expBegin = 0.155;
    p.expEnd = 0.2;
    const ExposureSearch::Evaluation none = ExposureSearch::evaluateTryExposure(p, 1.0, 0.02, flatFrame(max8 * 256));
    QCOMPARE(none.gain, 9999.0);
    QCOMPARE(none.time, 0.0);
}

void TestCaptureCompute::exposureCandidates_data()
{
    QTest::addColumn<double>("begin");
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("flicker");
    QTest::addColumn<QVector<int>>("expected");
    QVector<int> oneTo33;
    for (int i = 1; i <= 33; ++i)
        oneTo33 << i;
    // Times are whole ms. At 50 Hz only multiples of 10 in the range are kept; without it, every
    // ms from begin to end is kept.
    QTest::newRow("1..33 ms, 50 Hz") << 0.001 << 0.033 << true << QVector<int>{10, 20};
    QTest::newRow("1..33 ms") << 0.001 << 0.033 << false << oneTo33;
    // The 50 Hz list does not follow the range end alone. An end of 0.2 s stops at 150 ms and 0.16
    // s keeps 160, while 0.155 s stops at 140.
    QTest::newRow("above 160 gives 150") << 0.140 << 0.2 << true << QVector<int>{140, 150};
    QTest::newRow("160 stays") << 0.150 << 0.160 << true << QVector<int>{150, 160};
    QTest::newRow("155 gives 140") << 0.130 << 0.155 << true << QVector<int>{130, 140};
    QTest::newRow("15 gives 10") << 0.001 << 0.015 << true << QVector<int>{10};
    QTest::newRow("30 stays") << 0.021 << 0.030 << true << QVector<int>{30};
    QTest::newRow("155 .. 200: none") << 0.155 << 0.2 << true << QVector<int>();
    // 1.5 ms and 2.5 ms round away from zero, to 2 and 3.
    QTest::newRow("halves away from zero") << 0.0015 << 0.0025 << false << QVector<int>{2, 3};
}

void TestCaptureCompute::exposureCandidates()
{
    QFETCH(double, begin);
    QFETCH(double, end);
    QFETCH(bool, flicker);
    QFETCH(QVector<int>, expected);
    QCOMPARE(ExposureSearch::exposureCandidates(begin, end, flicker), expected);
}

void TestCaptureCompute::bayerChannelIndex_data()
{
    QTest::addColumn<int>("pattern");
    // Channels are 0 R, 1 Gr, 2 Gb and 3 B, as subtractBlackLevel's Gr comment and levels show;
    // RGGB lists them in order.
    QTest::addColumn<QVector<int>>("channels"); // even/even, even/odd, odd/even, odd/odd
    QTest::newRow("BGGR") << 0 << QVector<int>{3, 2, 1, 0};
    QTest::newRow("GBRG") << 1 << QVector<int>{2, 3, 0, 1};
    QTest::newRow("GRBG") << 2 << QVector<int>{1, 0, 3, 2};
    QTest::newRow("RGGB") << 3 << QVector<int>{0, 1, 2, 3};
    // Pattern 5 is outside 0 to 3, and every position gets channel 0.
    QTest::newRow("index 5") << 5 << QVector<int>{0, 0, 0, 0};
}

void TestCaptureCompute::bayerChannelIndex()
{
    QFETCH(int, pattern);
    QFETCH(QVector<int>, channels);
    QVector<int> got;
    // Rows 2, 3 and columns 4, 5 show that only the parity of row and column picks the channel.
    for (int row : {0, 1})
        for (int col : {0, 1})
            got << ExposureSearch::bayerChannelIndex(pattern, row + 2, col + 4);
    QCOMPARE(got, channels);
}

void TestCaptureCompute::subtractBlackLevel()
{
    // RGGB: even row odd column is Gr.
    quint16 samples[8] = {100, 100, 100, 100, 5, 100, 100, 100};
    // Levels are indexed by channel. The expected values treat the eight samples as 2 rows of 4,
    // with R, Gr repeating along row 0.
    const int levels[4] = {10, 20, 30, 40};
    // The 5 at row 1, column 0 (Gb, level 30) comes out as 0 rather than wrapping around in 16
    // bits.
    ExposureSearch::subtractBlackLevel(samples, 2, 4, levels, 3);
    const quint16 expected[8] = {90, 80, 90, 80, 0, 60, 70, 60};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(samples[i], expected[i]);
}

void TestCaptureCompute::clearTryFolder()
{
    // One plain file, one hidden file, and one file in a subfolder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    for (const char *name : {"a.raw", ".hidden", "sub/kept.raw"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The plain and hidden files go but the subfolder's file stays, so only the folder's own files
    // are removed. A folder that does not exist returns false.
    QVERIFY(ExposureSearch::clearTryFolder(dir.path()));
    QVERIFY(!QFile::exists(dir.filePath("a.raw")));
    QVERIFY(!QFile::exists(dir.filePath(".hidden")));
    QVERIFY(QFile::exists(dir.filePath("sub/kept.raw")));
    QVERIFY(!ExposureSearch::clearTryFolder(dir.filePath("missing")));
}

QTEST_GUILESS_MAIN(TestCaptureCompute)
#include "tst_capturecompute.moc"
