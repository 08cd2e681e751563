// The capture packet byte for byte, and how the tool reads every reply.
#include "AiqPacket.h"
#include "CaptureProtocol.h"
#include "CaptureTimeouts.h"

#include <QTest>

#include <cmath>
#include <cstring>

using namespace AiqPacket;
using namespace CaptureProtocol;

namespace {

// Pads the golden packets: an empty 8-byte version field, or the unused tail of the 48-byte dat.
QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// Adjacent string literals are joined at compile time, so a field's bytes can be written in
// readable groups such as "02" "c8000000".
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A reply packet as the board would send it, with a correct checksum unless asked.
AIQ_Command_Packet_t reply(const char *id, quint16 type, quint16 cmd, const QByteArray &dat)
{
    return makePacket(id, type, cmd, nullptr, dat);
}

// Each int is cut to its low byte, so status codes such as 0x81 or 255 go into dat as single
// bytes.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray out;
    for (int b : v)
        out.append(char(quint8(b)));
    return out;
}

// Adding one to a sealed checksum always makes it disagree with the dat sum, because quint16
// arithmetic wraps 0xFFFF to 0 and never lands back on the same value.
AIQ_Command_Packet_t broken(AIQ_Command_Packet_t p)
{
    p.checksum = quint16(p.checksum + 1);
    return p;
}

// The reader checks dat[0] for the REQ_SENSOR_PARAM step, so the block is written from offset 1;
// sensorParam() expects timing 1, 2, 3 and needsSampleFix 1 back on every successful row.
QByteArray sensorDat(quint8 status, quint32 bitDepth)
{
    QByteArray dat(19, '\0');
    dat[0] = char(REQ_SENSOR_PARAM);
    AIQ_Sensor_Param_t s;
    s.status = status;
    s.timing1 = 1;
    s.timing2 = 2;
    s.timing3 = 3;
    s.bitDepth = bitDepth;
    s.needsSampleFix = 1;
    writeSensorParam(s, reinterpret_cast<quint8 *>(dat.data()), 1);
    return dat;
}

// Same layout rule as sensorDat: the step byte in dat[0], the YUV block from offset 1.
QByteArray yuvDat(quint16 w, quint16 h, quint8 format)
{
    QByteArray dat(6, '\0');
    dat[0] = char(REQ_SENSOR_PARAM);
    AIQ_Yuv_Param_t y;
    y.width = w;
    y.height = h;
    y.format = format;
    writeYuvParam(y, reinterpret_cast<quint8 *>(dat.data()), 1);
    return dat;
}

} // namespace

// Needed so the packet struct can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(AIQ_Command_Packet_t)

class TestCaptureProtocol : public QObject
{
    Q_OBJECT

private slots:
    void goldenRequests_data();
    void goldenRequests();
    void decodeIsTheInverse();
    void checksum_data();
    void checksum();
    void streamSum_data();
    void streamSum();
    void blocksRoundTrip();

    void stepReplies_data();
    void stepReplies();
    void sensorParam_data();
    void sensorParam();
    void yuvParam_data();
    void yuvParam();
    void timeoutText_data();
    void timeoutText();

    void commandReplies_data();
    void commandReplies();
};

// Multi-byte fields are little-endian ("0200" is 2), and the checksum is the 16-bit sum of the
// first datLen dat bytes. For raw CHECK_DEVICE the dat is 00 80, so the sum is 0x80 and is written
// as "8000".
void TestCaptureProtocol::goldenRequests_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    // id | cmdType | cmdId | version | datLen | dat (48) | checksum
    QTest::newRow("raw CHECK_DEVICE")
        << encode(rawCheckDeviceRequest())
        << hex("4953505f4f464600") + hex("0200") + hex("0200") + zeros(8) + hex("0200") + hex("0080") + zeros(46)
               + hex("8000");
    // datLen 0x30 counts all 48 bytes, but only dat[0] is non-zero, so the checksum is still 0x80.
    QTest::newRow("device status, datLen 48")
        << encode(deviceStatusRequest())
        << hex("49474e4f52450000") + hex("0200") + hex("0100") + zeros(8) + hex("3000") + hex("80") + zeros(47)
               + hex("8000");
    // On the wire this block is step 02, gainReg c8000000 (200), exposureReg e8030000 (1000), the
    // three single bytes 02, 0a and 03 with 01 for multiFrame, timing3 a0860100 (100000), then vcm
    // 00020000 (512). That gives datLen 1+4+4+1+1+1+1+4+4 = 21 (0x15). The checksum sums
    // 2+200+232+3+2+10+3+1+160+134+1+2 = 750 = 0x2EE, written as "ee02".
    AIQ_Capture_Param_t block;
    block.gainReg = 200;
    block.exposureReg = 1000;
    block.conversionGainMode = 2;
    block.bitDepth = 10;
    block.frameCount = 3;
    block.multiFrame = 1;
    block.timing3 = 100000;
    block.vcmPosition = 512;
    QTest::newRow("raw SET_PARAM")
        << encode(rawSetParamRequest(block))
        << hex("4953505f4f464600") + hex("0200") + hex("0200") + zeros(8) + hex("1500")
               + hex("02" "c8000000" "e8030000" "02" "0a" "03" "01" "a0860100" "00020000") + zeros(27) + hex("ee02");
    // The argument 5 lands in dat[10] after the step byte and nine zeros; datLen 11, and the
    // checksum is 2+5 = 7.
    QTest::newRow("YUV SET_PARAM, datLen 11")
        << encode(yuvSetParamRequest(5))
        << hex("4953505f4f4e0000") + hex("0200") + hex("0600") + hex("5632000000000000") + hex("0b00")
               + hex("02000000000000000000" "05") + zeros(37) + hex("0700");
    // cmdType 0xFF and cmdId 0xFFFF; dat is a 32-bit 2, so the checksum is 2. The calibration and
    // tuning rows differ only in the id field.
    QTest::newRow("switch to calibration")
        << encode(switchModeRequest(true))
        << hex("4953505f4f464600") + hex("ff00") + hex("ffff") + hex("5632000000000000") + hex("0400")
               + hex("02000000") + zeros(44) + hex("0200");
    QTest::newRow("switch to tuning")
        << encode(switchModeRequest(false))
        << hex("4953505f4f4e0000") + hex("ff00") + hex("ffff") + hex("5632000000000000") + hex("0400")
               + hex("02000000") + zeros(44) + hex("0200");
    // cmdId 0x0105 goes out as "0501"; 0x1234 is written as a 32-bit value "34120000". The
    // checksum is 0x34 + 0x12 = 0x46.
    QTest::newRow("get-data acknowledgement")
        << encode(getDataAck(0x0105, 0x1234))
        << hex("4149512d52455100") + hex("0100") + hex("0501") + hex("5632000000000000") + hex("0400")
               + hex("34120000") + zeros(44) + hex("4600");
    // cmdType 0x80, cmdId 0x101. The dat is a 32-bit 0x80, so the checksum is 0x80.
    QTest::newRow("tool-server mode query")
        << encode(toolServerRequest(kCmdToolServerMode))
        << hex("49474e4f52450000") + hex("8000") + hex("0101") + hex("5632000000000000") + hex("0400")
               + hex("80000000") + zeros(44) + hex("8000");
    // One dat byte, 0x81, so datLen 1 and checksum 0x81.
    QTest::newRow("video app on")
        << encode(videoAppRequest(true))
        << hex("49474e4f52450000") + hex("0200") + hex("0400") + zeros(8) + hex("0100") + hex("81") + zeros(47)
               + hex("8100");
    // The dat is step 01, then width 1920 ("8007") and height 1080 ("3804") as 16-bit values. The
    // checksum is 1+0x80+7+0x38+4 = 196 = 0xC4.
    QTest::newRow("raw REQ_SENSOR_PARAM 1920 x 1080")
        << encode(rawSensorParamRequest(1920, 1080))
        << hex("4953505f4f464600") + hex("0200") + hex("0200") + zeros(8) + hex("0500") + hex("01800738" "04")
               + zeros(43) + hex("c400");
    // The stream sum 0xBEEF follows step 04 as a 16-bit "efbe", so datLen is 3. The checksum is
    // 4+0xEF+0xBE = 433 = 0x1B1, written as "b101".
    QTest::newRow("raw CHECK_SUM")
        << encode(rawCheckSumRequest(0xBEEF))
        << hex("4953505f4f464600") + hex("0200") + hex("0200") + zeros(8) + hex("0300") + hex("04efbe") + zeros(45)
               + hex("b101");
}

// The size check guards the hand-built expectation itself. Hex strings are compared so that a
// mismatch prints readable bytes.
void TestCaptureProtocol::goldenRequests()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(expected.size(), kPacketSize);
    QCOMPARE(actual.toHex(), expected.toHex());
}

// A packet is 8+2+2+8+2+48+2 = 72 bytes. One byte short must fail to decode, while bytes past the
// packet are ignored.
void TestCaptureProtocol::decodeIsTheInverse()
{
    const QByteArray wire = encode(getDataAck(0x0105, 0x1234));
    AIQ_Command_Packet_t p;
    QVERIFY(!decode(wire.left(71), &p));
    QVERIFY(decode(wire + "trailing", &p));
    QCOMPARE(fieldText(p.id), QByteArray("AIQ-REQ"));
    QCOMPARE(fieldText(p.version), QByteArray("V2"));
    QCOMPARE(p.cmdType, quint16(1));
    QCOMPARE(p.cmdId, quint16(0x0105));
    QCOMPARE(p.datLen, quint16(4));
    QCOMPARE(p.checksum, quint16(0x46));
    // Encoding the decoded packet must reproduce the exact wire bytes, so no field is lost or
    // reordered.
    QCOMPARE(encode(p), wire);
    QVERIFY(verifyChecksum(p));
}

// datLen chooses how many dat bytes the sum covers. A datLen above 48 is rejected even when the
// checksum matches all 48 bytes.
void TestCaptureProtocol::checksum_data()
{
    QTest::addColumn<int>("datLen");
    QTest::addColumn<int>("checksum");
    QTest::addColumn<bool>("valid");
    // dat is 48 bytes of 0xFF: the sum of n bytes is 255 n.
    QTest::newRow("none") << 0 << 0 << true;
    QTest::newRow("one byte") << 1 << 255 << true;
    QTest::newRow("all 48") << 48 << 48 * 255 << true;
    QTest::newRow("wrong sum") << 48 << 48 * 255 - 1 << false;
    QTest::newRow("datLen 49 is a failure") << 49 << 48 * 255 << false;
    QTest::newRow("datLen 65535") << 65535 << 48 * 255 << false;
}

void TestCaptureProtocol::checksum()
{
    QFETCH(int, datLen);
    QFETCH(int, checksum);
    QFETCH(bool, valid);
    AIQ_Command_Packet_t p;
    // With every dat byte 0xFF, the expected sum depends only on datLen: 255 per byte.
    std::memset(p.dat, 0xFF, sizeof p.dat);
    p.datLen = quint16(datLen);
    p.checksum = quint16(checksum);
    QCOMPARE(verifyChecksum(p), valid);
    // The sum wraps at 16 bits.
    QCOMPARE(byteSum(QByteArray(300, char(0xFF))), quint16((300 * 255) & 0xFFFF));
}

// These rows pass a start value and compare against arithmetic done independently of byteSum.
void TestCaptureProtocol::streamSum_data()
{
    QTest::addColumn<int>("count"); // bytes of the stream
    QTest::addColumn<int>("value"); // every byte
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("sum");
    // board-sim and the tool share byteSum, so only known values catch a wrong batch:
    // 16-bit lanes hold 128 words of 0xFF bytes, and 256 words would carry across them.
    QTest::newRow("4096 x 0xFF") << 4096 << 0xFF << 0 << ((4096 * 255) & 0xFFFF);
    QTest::newRow("1027 x 0xFF: one batch and a tail") << 1027 << 0xFF << 0 << ((1027 * 255) & 0xFFFF);
    // The start value is carried into the sum: 0xFFFF plus the stream's bytes, wrapped to 16 bits.
    QTest::newRow("4096 x 0xFF after 0xFFFF") << 4096 << 0xFF << 0xFFFF << ((0xFFFF + 4096 * 255) & 0xFFFF);
    // 5000 * 128 = 640000, which wraps to 640000 - 9 * 65536 = 50176.
    QTest::newRow("5000 x 0x80") << 5000 << 0x80 << 0 << ((5000 * 0x80) & 0xFFFF);
}

void TestCaptureProtocol::streamSum()
{
    QFETCH(int, count);
    QFETCH(int, value);
    QFETCH(int, start);
    QFETCH(int, sum);
    const QByteArray bytes(count, char(value));
    // This overload takes a pointer, a length and the running sum to continue from.
    QCOMPARE(int(byteSum(bytes.constData(), bytes.size(), quint16(start))), sum);
}

// With no offset given, the writers still start at dat[1], as the byte checks below show. gainReg
// -5 is stored as two's complement "fbffffff", and vcmPosition 65536 survives the round trip, so
// it is not cut to 16 bits.
void TestCaptureProtocol::blocksRoundTrip()
{
    quint8 dat[48] = {};
    AIQ_Capture_Param_t c;
    c.gainReg = -5;
    c.exposureReg = 0x7FFFFFFF;
    c.conversionGainMode = 1;
    c.bitDepth = 12;
    c.frameCount = 44;
    c.multiFrame = 1;
    c.timing3 = 0xDEADBEEF;
    c.vcmPosition = 65536;
    writeCaptureParam(c, dat);
    const AIQ_Capture_Param_t back = readCaptureParam(dat);
    QCOMPARE(back.gainReg, -5);
    QCOMPARE(back.exposureReg, 0x7FFFFFFF);
    QCOMPARE(back.timing3, 0xDEADBEEFu);
    QCOMPARE(back.vcmPosition, 65536u);
    QCOMPARE(int(back.frameCount), 44);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(dat) + 1, 4).toHex(), QByteArray("fbffffff"));

    AIQ_Sensor_Param_t s;
    s.status = 1;
    s.timing1 = 0x01020304;
    s.bitDepth = 12;
    s.needsSampleFix = 1;
    writeSensorParam(s, dat);
    // status 01 first, then timing1 0x01020304 in little-endian order, 04 03 02 01.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(dat) + 1, 6).toHex(), QByteArray("010403020100"));
    const AIQ_Sensor_Param_t sb = readSensorParam(dat);
    QCOMPARE(sb.timing1, 0x01020304u);
    QCOMPARE(sb.bitDepth, 12u);
    QCOMPARE(int(sb.needsSampleFix), 1);
}

// Notable rows: a status reply with cmdId 2 is dropped with no lines. Raw SET succeeds on 0x81
// while YUV SET succeeds on 1. A video reply passes even with a bad checksum. A datLen of 49 is
// reported as a checksum failure.
void TestCaptureProtocol::stepReplies_data()
{
    QTest::addColumn<int>("which"); // 0 device status, 1 check device, 2 raw set, 3 yuv set, 4 raw sum, 5 yuv sum, 6 video on
    QTest::addColumn<AIQ_Command_Packet_t>("packet");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("lines");

    const AIQ_Command_Packet_t ready = reply(kIdIgnore, 2, 1, bytes({0x81}));
    QTest::newRow("device ready") << 0 << ready << true << QStringList{"Device is ready!"};
    QTest::newRow("device busy") << 0 << reply(kIdIgnore, 2, 1, bytes({0x82})) << true << QStringList{"Device is busy!"};
    QTest::newRow("device unknown") << 0 << reply(kIdIgnore, 2, 1, bytes({7})) << false
                                    << QStringList{"Unknow device status code: 7"};
    QTest::newRow("device reply of cmdId 2 is dropped") << 0 << reply(kIdIgnore, 2, 2, bytes({0x81})) << false
                                                        << QStringList();
    QTest::newRow("device bad checksum") << 0 << broken(ready) << false
                                         << QStringList{"Command ID:1", "Check sum failed!"};

    QTest::newRow("CHECK_DEVICE 00 82 silently") << 1 << reply(kIdIspOff, 2, 2, bytes({0, 0x82})) << true
                                                 << QStringList();
    QTest::newRow("CHECK_DEVICE 00 81") << 1 << reply(kIdIspOff, 2, 2, bytes({0, 0x81})) << true
                                        << QStringList{"The device is ready."};
    QTest::newRow("CHECK_DEVICE wrong step") << 1 << reply(kIdIspOff, 2, 2, bytes({1, 0x81})) << false
                                             << QStringList{"ProcessID is not CHECK_DEVICE!"};
    // Only datLen is changed after sealing, so the dat and the checksum still agree and the length
    // alone must cause the failure.
    AIQ_Command_Packet_t long49 = reply(kIdIspOff, 2, 2, bytes({0, 0x81}));
    long49.datLen = 49;
    QTest::newRow("CHECK_DEVICE datLen 49") << 1 << long49 << false << QStringList{"Command ID:2", "Check sum failed!"};

    const QString mayNot = QStringLiteral("The capture parameter may not be supported, please check it again.");
    QTest::newRow("raw SET 0x81") << 2 << reply(kIdIspOff, 2, 2, bytes({2, 0x81})) << true
                                  << QStringList{"The device is ready to capture."};
    QTest::newRow("raw SET 1 fails") << 2 << reply(kIdIspOff, 2, 2, bytes({2, 1})) << false << QStringList{mayNot};
    QTest::newRow("raw SET wrong step") << 2 << reply(kIdIspOff, 2, 2, bytes({3, 0x81})) << false
                                        << QStringList{"ProcessID is not SET_PARAM!"};
    QTest::newRow("YUV SET 1") << 3 << reply(kIdIspOn, 2, 6, bytes({2, 1})) << true
                               << QStringList{"The device is ready to capture."};
    QTest::newRow("YUV SET 0x81 fails") << 3 << reply(kIdIspOn, 2, 6, bytes({2, 0x81})) << false << QStringList{mayNot};
    QTest::newRow("YUV SET bad checksum") << 3 << broken(reply(kIdIspOn, 2, 6, bytes({2, 1}))) << false
                                          << QStringList{"Command ID:6", "Check sum failed!"};

    QTest::newRow("raw sum ok") << 4 << reply(kIdIspOff, 2, 2, bytes({4, 1})) << true
                                << QStringList{"Raw data check sum success!"};
    QTest::newRow("raw sum failed") << 4 << reply(kIdIspOff, 2, 2, bytes({4, 0})) << false
                                    << QStringList{"Raw data check sum failed!"};
    QTest::newRow("raw sum wrong step") << 4 << reply(kIdIspOff, 2, 2, bytes({3, 1})) << false
                                        << QStringList{"ProcessID is not CHECK_SUM!"};
    QTest::newRow("yuv sum ok") << 5 << reply(kIdIspOn, 2, 6, bytes({4, 1})) << true
                                << QStringList{"Yuv data check sum success!"};
    QTest::newRow("yuv sum failed") << 5 << reply(kIdIspOn, 2, 6, bytes({4, 2})) << false
                                    << QStringList{"Yuv data check sum failed!"};

    // readVideoApp does not reject a bad checksum: status 1 still succeeds.
    QTest::newRow("video with bad checksum and 1 succeeds") << 6 << broken(reply(kIdIgnore, 2, 4, bytes({1}))) << true
                                                            << QStringList{"Set video app on."};
    QTest::newRow("video 0 fails") << 6 << reply(kIdIgnore, 2, 4, bytes({0})) << false
                                   << QStringList{"Set video app on failed!!"};
}

// Case 1 passes the packet's own cmdId, so for CHECK_DEVICE only the step byte, the status and the
// checksum decide the result.
void TestCaptureProtocol::stepReplies()
{
    QFETCH(int, which);
    QFETCH(AIQ_Command_Packet_t, packet);
    QFETCH(bool, ok);
    QFETCH(QStringList, lines);
    StepResult r;
    switch (which) {
    case 0:
        r = readDeviceStatus(packet, 1);
        break;
    case 1:
        r = readCheckDevice(packet, packet.cmdId);
        break;
    case 2:
        r = readSetParam(packet, 2, false);
        break;
    case 3:
        r = readSetParam(packet, 6, true);
        break;
    case 4:
        r = readCheckSum(packet, 2, false);
        break;
    case 5:
        r = readCheckSum(packet, 6, true);
        break;
    case 6:
        r = readVideoApp(packet, true);
        break;
    }
    QCOMPARE(r.lines, lines);
    QCOMPARE(r.ok, ok);
}

// Only 10 and 16 bits are shown kept. 8, 17 and 266 are replaced by 16 with an error line, yet the
// read still succeeds. The row for 266, whose low byte is 10, shows the whole value is checked,
// not just its low byte.
void TestCaptureProtocol::sensorParam_data()
{
    QTest::addColumn<AIQ_Command_Packet_t>("packet");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("10 bits") << reply(kIdIspOff, 2, 2, sensorDat(1, 10)) << true << 10
                             << QStringList{"Get sensor param success."};
    QTest::newRow("16 bits") << reply(kIdIspOff, 2, 2, sensorDat(1, 16)) << true << 16
                             << QStringList{"Get sensor param success."};
    QTest::newRow("8 bits becomes 16") << reply(kIdIspOff, 2, 2, sensorDat(1, 8)) << true << 16
                                       << QStringList{"Get sensor param success.", "Sensor bpp is error!"};
    QTest::newRow("17 bits becomes 16") << reply(kIdIspOff, 2, 2, sensorDat(1, 17)) << true << 16
                                        << QStringList{"Get sensor param success.", "Sensor bpp is error!"};
    QTest::newRow("266 bits (low byte 10) becomes 16")
        << reply(kIdIspOff, 2, 2, sensorDat(1, 266)) << true << 16
        << QStringList{"Get sensor param success.", "Sensor bpp is error!"};
    QTest::newRow("status 0") << reply(kIdIspOff, 2, 2, sensorDat(0, 10)) << false << 0
                              << QStringList{"Get sensor param failed!"};
    // The step byte is set to 2, so the reader must refuse the reply before looking at the block.
    QByteArray wrongStep = sensorDat(1, 10);
    wrongStep[0] = 2;
    QTest::newRow("wrong step") << reply(kIdIspOff, 2, 2, wrongStep) << false << 0
                                << QStringList{"ProcessID is not REQ_SENSOR_PARAM!"};
    QTest::newRow("bad checksum") << broken(reply(kIdIspOff, 2, 2, sensorDat(1, 10))) << false << 0
                                  << QStringList{"Command ID:2", "Check sum failed!"};
}

void TestCaptureProtocol::sensorParam()
{
    QFETCH(AIQ_Command_Packet_t, packet);
    QFETCH(bool, ok);
    QFETCH(int, bits);
    QFETCH(QStringList, lines);
    const SensorParamResult r = readRawSensorParam(packet, 2);
    QCOMPARE(r.lines, lines);
    QCOMPARE(r.ok, ok);
    // The sensor block is only meaningful on success, so it is checked only then.
    if (ok) {
        QCOMPARE(int(r.sensorBits), bits);
        QCOMPARE(int(r.sensor.bitDepth), bits);
        QCOMPARE(r.sensor.timing1, 1u);
        QCOMPARE(r.sensor.timing2, 2u);
        QCOMPARE(r.sensor.timing3, 3u);
        QCOMPARE(int(r.sensor.needsSampleFix), 1);
    }
}

// NV12 gives 1.5 bytes per pixel and NV16 gives 2.0. An unknown format still succeeds, with 0
// bytes per pixel and the "Unknow type!" text. A zero width fails with the reader's joined "ResW =
// 0ResH = 1080" line.
void TestCaptureProtocol::yuvParam_data()
{
    QTest::addColumn<AIQ_Command_Packet_t>("packet");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<float>("bytesPerPixel");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("NV12") << reply(kIdIspOn, 2, 6, yuvDat(1920, 1080, 0)) << true << 1.5f << "NV12"
                          << QStringList{"Get yuv param success."};
    QTest::newRow("NV16") << reply(kIdIspOn, 2, 6, yuvDat(640, 480, 1)) << true << 2.0f << "NV16"
                          << QStringList{"Get yuv param success."};
    QTest::newRow("unknown format passes") << reply(kIdIspOn, 2, 6, yuvDat(640, 480, 9)) << true << 0.0f
                                           << "Unknow type!" << QStringList{"Get yuv param success."};
    QTest::newRow("width 0") << reply(kIdIspOn, 2, 6, yuvDat(0, 1080, 0)) << false << 0.0f << QString()
                             << QStringList{"Get yuv param failed!", "ResW = 0ResH = 1080"};
    QByteArray wrongStep = yuvDat(640, 480, 0);
    // Step 0 instead of REQ_SENSOR_PARAM is refused before the size is read.
    wrongStep[0] = 0;
    QTest::newRow("wrong step") << reply(kIdIspOn, 2, 6, wrongStep) << false << 0.0f << QString()
                                << QStringList{"ProcessID is not REQ_SENSOR_PARAM!"};
}

void TestCaptureProtocol::yuvParam()
{
    QFETCH(AIQ_Command_Packet_t, packet);
    QFETCH(bool, ok);
    QFETCH(float, bytesPerPixel);
    QFETCH(QString, format);
    QFETCH(QStringList, lines);
    const YuvParamResult r = readYuvParam(packet, 6);
    QCOMPARE(r.lines, lines);
    QCOMPARE(r.ok, ok);
    // An exact float comparison holds here because 1.5, 2.0 and 0.0 are all exactly representable.
    QCOMPARE(r.bytesPerPixel, bytesPerPixel);
    QCOMPARE(r.formatText, format);
}

// The message keeps the protocol's full seconds even when the scale shrinks the actual wait.
void TestCaptureProtocol::timeoutText_data()
{
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");
    QTest::newRow("3 s") << CaptureTimeouts::kReplyMs << 1.0 << "Waiting for a response timeout!! > 3s";
    QTest::newRow("6 s") << CaptureTimeouts::kLongReplyMs << 1.0 << "Waiting for a response timeout!! > 6s";
    QTest::newRow("3 s at any scale") << CaptureTimeouts::kReplyMs << 0.01 << "Waiting for a response timeout!! > 3s";
}

void TestCaptureProtocol::timeoutText()
{
    QFETCH(int, waitMs);
    QFETCH(double, scale);
    QFETCH(QString, text);
    // The scale is shared by every test in the process. It is set back to 1.0 below so later tests
    // wait the full protocol times.
    CaptureTimeouts::setScale(scale);
    QCOMPARE(timeoutLines(2, waitMs), (QStringList{"Command ID:2", text}));
    // scaled() rounds up and never goes below 1 ms, so a tiny scale cannot turn a wait into zero.
    QCOMPARE(CaptureTimeouts::scaled(waitMs), qMax(1, int(std::ceil(waitMs * scale))));
    CaptureTimeouts::setScale(1.0);
}

// Notable rows: "mode 2" replies with cmdId 0x102 and still succeeds, and an unknown mode is still
// ok with its own info line. A bad checksum is named as "Cmd(257)", which is 0x101 in decimal.
void TestCaptureProtocol::commandReplies_data()
{
    QTest::addColumn<int>("which"); // 0 mode, 1 set-data reply (sum 0x41), 2 get-data ack reply, 3 device status query
    QTest::addColumn<AIQ_Command_Packet_t>("packet");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("debug");

    const QString none;
    QTest::newRow("mode 0") << 0 << reply(kIdIgnore, 0x80, 0x101, bytes({0})) << true << "Tool Server Mode: Tuning"
                            << none << QStringList();
    QTest::newRow("mode 1") << 0 << reply(kIdIgnore, 0x80, 0x101, bytes({1})) << true
                            << "Tool Server Mode: Capturing" << none << QStringList();
    QTest::newRow("mode 2") << 0 << reply(kIdIgnore, 0x80, 0x102, bytes({2})) << true
                            << "Tool Server Mode: Streaming" << none << QStringList();
    QTest::newRow("mode 255") << 0 << reply(kIdIgnore, 0x80, 0x101, bytes({255})) << true
                              << "Tool Server Mode: Stand By" << none << QStringList();
    QTest::newRow("mode 7") << 0 << reply(kIdIgnore, 0x80, 0x101, bytes({7})) << true << "Unknown Toolserver mode: 7"
                            << none << QStringList();
    QTest::newRow("mode bad checksum") << 0 << broken(reply(kIdIgnore, 0x80, 0x101, bytes({0}))) << false << none
                                       << "Cmd(257): Check sum failed!" << QStringList();

    // dat[0] is the status and dat[1..2] the echoed sum, little-endian. 0x0042 differs from the
    // expected 0x0041, so the data checksum failure is reported.
    QTest::newRow("switch 0x0041") << 1 << reply(kIdIspOff, 0xFF, 0xFFFF, bytes({1, 0x41, 0})) << true << none << none
                                   << QStringList();
    QTest::newRow("switch 0x0042") << 1 << reply(kIdIspOff, 0xFF, 0xFFFF, bytes({1, 0x42, 0})) << false << none
                                   << "Send data checksum failed!" << QStringList();
    QTest::newRow("switch status 0") << 1 << reply(kIdIspOff, 0xFF, 0xFFFF, bytes({0, 0x41, 0})) << false << none
                                     << "Set uAPI command failed!" << QStringList();
    // A bad packet checksum puts the command id in debug and reuses the send-data checksum message
    // as the error.
    QTest::newRow("switch bad checksum") << 1 << broken(reply(kIdIspOff, 0xFF, 0xFFFF, bytes({1, 0x41, 0}))) << false
                                         << none << "Send data checksum failed!" << QStringList{"Command ID:65535"};

    // dat[0] 1 means the board accepted the data's sum; 0 is reported as a receive-side checksum
    // failure.
    QTest::newRow("ack 1") << 2 << reply(kIdAiqReq, 1, 5, bytes({1})) << true << none << none << QStringList();
    QTest::newRow("ack 0") << 2 << reply(kIdAiqReq, 1, 5, bytes({0})) << false << none
                           << "Receive data check sum failed!" << QStringList();
    QTest::newRow("ack bad checksum") << 2 << broken(reply(kIdAiqReq, 1, 5, bytes({1}))) << false << none
                                      << "Send data checksum failed!" << QStringList{"Command ID:5"};

    // Unlike readDeviceStatus, where busy counts as ok, this query treats busy as a failure and
    // reports it as an error, not info.
    QTest::newRow("status ready") << 3 << reply(kIdIgnore, 2, 1, bytes({0x81})) << true << "Device is ready!" << none
                                  << QStringList();
    QTest::newRow("status busy") << 3 << reply(kIdIgnore, 2, 1, bytes({0x82})) << false << none << "Device is busy!"
                                 << QStringList();
    QTest::newRow("status 3") << 3 << reply(kIdIgnore, 2, 1, bytes({3})) << false << none << "Unknown status code: 3"
                              << QStringList();
}

// 0x0041 is the sum the set-data reply must echo back.
void TestCaptureProtocol::commandReplies()
{
    QFETCH(int, which);
    QFETCH(AIQ_Command_Packet_t, packet);
    QFETCH(bool, ok);
    QFETCH(QString, info);
    QFETCH(QString, error);
    QFETCH(QStringList, debug);
    CommandResult r;
    switch (which) {
    case 0:
        r = readToolServerMode(packet, 0x101);
        break;
    case 1:
        r = readSetDataReply(packet, 0xFFFF, 0x0041);
        break;
    case 2:
        r = readGetDataAckReply(packet, 5);
        break;
    case 3:
        r = readDeviceStatusQuery(packet, 1);
        break;
    }
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.info, info);
    QCOMPARE(r.error, error);
    QCOMPARE(r.debug, debug);
}



// The test runs without a GUI; the moc include is needed because the QObject class is declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestCaptureProtocol)
#include "tst_captureprotocol.moc"
