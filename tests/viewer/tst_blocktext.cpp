// The texts of the viewer's information pages, from container blocks written by the
// test writer, without widgets.
#include "BlockText.h"
#include "RawFiles.h"
#include "RawParse.h"

#include <QTest>

using namespace RawFiles;

// Every case writes a container with the RawFiles writer, parses it with RawParse and compares the
// string rows BlockText makes from the parsed blocks.
class TestBlockText : public QObject
{
    Q_OBJECT

private slots:
    void frameInfoRows();
    void rawFormatRows();
    void fullLengthNames();
    void zerosForOtherImages();
    void registerLines_data();
    void registerLines();
    void registerDumpFromContainer();
};

namespace {

// Gives null when RawParse refuses the bytes, so each caller checks the pointer before use.
std::unique_ptr<RawParse> parse(const QByteArray &bytes)
{
    auto raw = std::make_unique<RawParse>(QStringLiteral("x"));
    if (!raw->loadFromMemory(reinterpret_cast<const u8 *>(bytes.constData()), bytes.size()))
        return nullptr;
    return raw;
}

} // namespace

void TestBlockText::frameInfoRows()
{
    // The block is written field by field: a 16-bit value, a 32-bit count, two floats, two 16-bit
    // registers, three groups of two floats and two registers, then two floats, 2 + 4 + 8 + 4 + 36
    // + 8 = 62 bytes.
    QByteArray info;
    put16(info, 0x0102);
    put32(info, 4000000000u);
    putFloat(info, 33.25f);
    putFloat(info, 1.5f);
    put16(info, 0x1A2);
    put16(info, 0xFFFF);
    for (int i = 0; i < 3; ++i) {
        putFloat(info, 10.0f + i);
        putFloat(info, 2.0f + i);
        put16(info, 0x100 + i);
        put16(info, 0x200 + i);
    }
    putFloat(info, 1.234567f);
    putFloat(info, 0.5f);
    QCOMPARE(info.size(), 62);
    Container c;
    c.start().record(0xFF06, info).end();
    auto raw = parse(c.bytes);
    QVERIFY(raw);
    FrameInfo block;
    raw->getFrameInfo(&block);
    const QStringList rows = BlockText::frameInfoRows(block);
    QCOMPARE(rows.size(), 20);
    // 0x0102 reads as 1.2, its high byte before the dot and its low byte after it.
    QCOMPARE(rows[0], QStringLiteral("1.2"));
    QCOMPARE(rows[1], QStringLiteral("4000000000"));
    QCOMPARE(rows[2], QStringLiteral("33.25"));
    QCOMPARE(rows[3], QStringLiteral("1.5"));
    // 16-bit registers print as eight upper-case hex digits, so 0x1A2 becomes 000001A2.
    QCOMPARE(rows[4], QStringLiteral("000001A2"));
    QCOMPARE(rows[5], QStringLiteral("0000FFFF"));
    // Each group fills four rows from row 6 on (float, float, register, register): rows 6–9 hold
    // the first group written, 10–13 the second and 14–17 the third, so row 16 is the third
    // group's first register, 0x100 + 2.
    QCOMPARE(rows[6], QStringLiteral("10")); // long
    QCOMPARE(rows[9], QStringLiteral("00000200"));
    QCOMPARE(rows[10], QStringLiteral("11")); // mid
    QCOMPARE(rows[16], QStringLiteral("00000102")); // short exposure register
    // Floats print with six significant digits, so 1.234567 becomes 1.23457.
    QCOMPARE(rows[18], QStringLiteral("1.23457"));
    QCOMPARE(rows[19], QStringLiteral("0.5"));
}

void TestBlockText::rawFormatRows()
{
    Header h;
    h.version = 0x0203;
    h.sensor = "imx415";
    h.scene = "TL84";
    h.frameNumber = 12;
    h.width = 3840;
    h.height = 2160;
    h.bitDepth = 200; // shown as a signed byte
    h.bayer = 3;
    h.hdrMode = 2;
    h.storage = 1;
    h.lineLength = 4800;
    h.validBytes = 4800;
    h.endian = 0;
    Container c;
    c.start().record(0xFF01, headerBlock(h)).end();
    auto raw = parse(c.bytes);
    QVERIFY(raw);
    RawHeader header;
    raw->getRawHeader(&header);
    // bitDepth 200 read as a signed byte is 200 − 256 = −56; bayer 3 is named RGGB, hdrMode 2
    // long/short, storage 1 unpacked and endian 0 big endian.
    QCOMPARE(BlockText::rawFormatRows(header, raw.get()),
             (QStringList{"2.3", "imx415", "TL84", "12", "3840", "2160", "-56", "RGGB", "long/short", "unpacked",
                          "4800", "4800", "big endian"}));
    header.bayer = 9;
    header.hdrMode = 7;
    Container d;
    // Out-of-range bayer 9 and hdrMode 7 give empty rows, while storage 0 reads packed and endian
    // 1 little endian.
    h.bayer = 9;
    h.hdrMode = 7;
    h.endian = 1;
    h.storage = 0;
    d.start().record(0xFF01, headerBlock(h)).end();
    raw = parse(d.bytes);
    raw->getRawHeader(&header);
    const QStringList rows = BlockText::rawFormatRows(header, raw.get());
    QCOMPARE(rows[7], QString());
    QCOMPARE(rows[8], QString());
    QCOMPARE(rows[9], QStringLiteral("packed"));
    QCOMPARE(rows[12], QStringLiteral("little endian"));
}

void TestBlockText::fullLengthNames()
{
    Header h;
    // A sensor name filling all 32 bytes has no terminating zero; its row must still hold all 32
    // characters and nothing past them.
    h.sensor = QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    QCOMPARE(h.sensor.size(), 32);
    Container c;
    // Three 32-byte fields: a name with no zero in it, a short name padded with zeros, and a field
    // of zeros only, which gives an empty row.
    QByteArray platform = QByteArray("chip-model-0123456789-abcdefghij") + QByteArray("isp") + QByteArray(29, '\0')
                          + QByteArray(32, '\0');
    c.start().record(0xFF01, headerBlock(h)).record(0xFF0B, platform).end();
    auto raw = parse(c.bytes);
    RawHeader header;
    raw->getRawHeader(&header);
    QCOMPARE(BlockText::rawFormatRows(header, raw.get())[1], QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
    PlatformInfo info;
    raw->getPlatformInfo(&info);
    QCOMPARE(BlockText::platformRows(info), (QStringList{"chip-model-0123456789-abcdefghij", "isp", ""}));
}

void TestBlockText::zerosForOtherImages()
{
    const FrameInfo info{};
    QCOMPARE(BlockText::frameInfoRows(info),
             (QStringList{"0.0", "0", "0", "0", "00000000", "00000000", "0", "0", "00000000", "00000000", "0", "0",
                          "00000000", "00000000", "0", "0", "00000000", "00000000", "0", "0"}));
    const RawHeader header{};
    // With no parser passed, the storage row and the endian row are empty even for value 0, which
    // with a parser read packed and big endian; the numeric rows still print 0.
    QCOMPARE(BlockText::rawFormatRows(header, nullptr),
             (QStringList{"0.0", "", "", "0", "0", "0", "0", "", "", "", "0", "0", ""}));
    const PlatformInfo platform{};
    QCOMPARE(BlockText::platformRows(platform), (QStringList{"", "", ""}));
}

void TestBlockText::registerLines_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("ispp");
    QTest::addColumn<QStringList>("lines");
    // Words 0x11111111, 0x22222222, … at address 0x100.
    QTest::newRow("5 words") << 20 << false
                             << QStringList{"100: 11111111 22222222 33333333 44444444 ", "110: 55555555 "};
    // In ISPP mode a full line that is not the last drops its trailing space; the last line keeps
    // it in either mode.
    QTest::newRow("5 words ISPP") << 20 << true
                                  << QStringList{"100: 11111111 22222222 33333333 44444444", "110: 55555555 "};
    QTest::newRow("4 bytes") << 4 << false << QStringList{"100: 11111111 "};
    // No bytes give no lines at all, not a line holding just the address.
    QTest::newRow("0 bytes") << 0 << false << QStringList{};
    QTest::newRow("4 words: the last-line form") << 16 << true
                                                  << QStringList{"100: 11111111 22222222 33333333 44444444 "};
    // Each line holds four 4-byte words, so the address steps by 0x10 from line to line.
    QTest::newRow("8 words") << 32 << true
                             << QStringList{"100: 11111111 22222222 33333333 44444444",
                                            "110: 55555555 66666666 77777777 88888888 "};
    // The last two bytes, 33 33, form a partial word read little-endian with its missing high
    // bytes zero, which gives 00003333.
    QTest::newRow("10 bytes: partial word") << 10 << false << QStringList{"100: 11111111 22222222 00003333 "};
}

void TestBlockText::registerLines()
{
    QFETCH(int, bytes);
    QFETCH(bool, ispp);
    QFETCH(QStringList, lines);
    QByteArray dump;
    // Eight words 0x11111111 × 1 … × 8; each row cuts the dump to its byte count with left().
    for (int i = 0; i < 8; ++i)
        put32(dump, 0x11111111u * uint32_t(i + 1));
    QCOMPARE(BlockText::registerLines(dump.left(bytes), 0x100, ispp), lines);
}

void TestBlockText::registerDumpFromContainer()
{
    // The head's bytes 6 and 7, 00 10, read little-endian give the first address 0x1000.
    QByteArray head(18, '\0');
    head[6] = char(0x00);
    head[7] = char(0x10);
    QByteArray words;
    put32(words, 0xDEADBEEF);
    Container c;
    c.start().record(0xFF09, head).record(0xFF0A, words).end();
    auto raw = parse(c.bytes);
    RegisterHead rh;
    raw->getIsppRegisterHead(&rh);
    QCOMPARE(rh.firstAddress, 0x1000u);
    // Called with a null buffer, getBlock returns the block's size; the second call fills a buffer
    // of that size.
    QByteArray block(raw->getBlock(0xFF0A, nullptr, 0), '\0');
    raw->getBlock(0xFF0A, block.data(), block.size());
    QCOMPARE(BlockText::registerLines(block, rh.firstAddress, true), QStringList{"1000: DEADBEEF "});
}

// No widgets are made, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestBlockText)
#include "tst_blocktext.moc"
