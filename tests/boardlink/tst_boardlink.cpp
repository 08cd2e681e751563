// The wire codec shared by the program and the board stand-in: tool-server frames, the
// reply collector, file packets, MurmurHash2 and the file-transfer status text.
#include "FileTransferPacket.h"
#include "ReplyCollector.h"
#include "ToolServerPacket.h"

#include "cJSON.h"

#include <QtEndian>
#include <QTest>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// From AddressSanitizer's runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Item = ReplyCollector::Item;

// Reads the 32-bit little-endian word at byte offset at, which is how the frame header stores its
// fields.
quint32 wordAt(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// A frame whose header says what the test wants, whatever the bytes that follow.
QByteArray header(quint32 payloadSize, quint32 payloadLength, quint32 magic = ToolServerPacket::kMagic)
{
    // Builds only the 24-byte header: magic, then the command and the next two words, all set to
    // 1, then payloadSize and payloadLength, all little-endian. No payload or trailer follows.
    QByteArray h(ToolServerPacket::kHeaderSize, '\0');
    qToLittleEndian<quint32>(magic, h.data());
    qToLittleEndian<quint32>(1, h.data() + 4);
    qToLittleEndian<quint32>(1, h.data() + 8);
    qToLittleEndian<quint32>(1, h.data() + 12);
    qToLittleEndian<quint32>(payloadSize, h.data() + 16);
    qToLittleEndian<quint32>(payloadLength, h.data() + 20);
    return h;
}

// JSON-ish text of n bytes with no '#' in it, so no chunk of it can look like a status.
QByteArray textPayload(int n, int seed = 0)
{
    QByteArray out(n, ' ');
    // A shift-and-xor generator, so the same n and seed give the same text each time; x % 25 picks
    // from a 25-character set.
    quint32 x = 2463534242u + quint32(seed);
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = "0123456789,[]{}\"abcdefgh:"[x % 25];
    }
    return out;
}

QByteArray randomBytes(int n, quint32 seed)
{
    QByteArray out(n, '\0');
    // OR-ing with 1 keeps the state odd, so seed 0 does not start from zero. Each step is a linear
    // congruential update, and its top byte becomes the output.
    quint32 x = seed | 1u;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = char(x >> 24);
    }
    return out;
}

void feedInChunks(ReplyCollector &c, const QByteArray &bytes, int chunk)
{
    // Feeds the bytes in pieces of chunk size; mid clips the last piece, which may be shorter.
    for (int at = 0; at < bytes.size(); at += chunk)
        c.feed(bytes.mid(at, chunk));
}

QList<Item> drain(ReplyCollector &c)
{
    // Takes every item the collector holds, in the order it produced them.
    QList<Item> out;
    while (c.hasItem())
        out.append(c.takeItem());
    return out;
}

// Bytes the heap holds now; under AddressSanitizer its allocator keeps the count.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // uordblks counts bytes in use in the malloc arenas and hblkhd counts bytes in mmap-ed blocks,
    // so a large buffer obtained through mmap also shows up.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
#endif
}

// MurmurHash2 written out the plain way, byte by byte, to check the library's one.
quint32 referenceMurmur(const QByteArray &bytes, quint32 seed)
{
    const quint32 m = 0x5bd1e995u;
    const int len = bytes.size();
    // Hashes four-byte blocks read little-endian whatever the host byte order, then the 1 to 3
    // tail bytes, then the final mix; the inner loop from i = 3 down to 0 builds k from bytes 4b+3
    // down to 4b.
    quint32 h = seed ^ quint32(len);
    const int blocks = len / 4;
    for (int b = 0; b < blocks; ++b) {
        quint32 k = 0;
        for (int i = 3; i >= 0; --i)
            k = (k << 8) | quint8(bytes[4 * b + i]);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
    }
    const int tail = len % 4;
    if (tail > 0) {
        // For a tail of 3, bytes 2, 1 and 0 are XORed in at shifts 16, 8 and 0, followed by a
        // single multiply by m.
        for (int i = tail - 1; i >= 0; --i)
            h ^= quint32(quint8(bytes[4 * blocks + i])) << (8 * i);
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

} // namespace

class TestBoardLink : public QObject
{
    Q_OBJECT

private slots:
    // Tool-server frames.
    void frameLayout_data();
    void frameLayout();
    void getRequestText_data();
    void getRequestText();
    void headerNeedsAllBytes();
    void payloadOfFrame_data();
    void payloadOfFrame();

    // Reply collection.
    void chunkedFrame_data();
    void chunkedFrame();
    void framesBackToBack();
    void wrongMagic_data();
    void wrongMagic();
    void frameLengthRefused_data();
    void frameLengthRefused();
    void lengthIsNotAllocated();
    void largestFrameAccepted();
    void statusBetweenFrames_data();
    void statusBetweenFrames();
    void statusWithinFrame_data();
    void statusWithinFrame();
    void statusWithoutClosing();
    void shortFirstChunk();
    void freshStartAfterError();
    void streamResynchronises_data();
    void streamResynchronises();
    void garbageBurstIsOneError();

    // MurmurHash2.
    void murmurHandDerived();
    void murmurAgainstReference();

    // File packets and status texts.
    void filePacketLayout_data();
    void filePacketLayout();
    void targetDirLimit_data();
    void targetDirLimit();
    void fileNameLimit_data();
    void fileNameLimit();
    void filePacketRoundTrip();
    void filePacketRefused_data();
    void filePacketRefused();
    void peekPacketSize();
    void targetPath_data();
    void targetPath();
    void statusText_data();
    void statusText();
    void parseStatus_data();
    void parseStatus();
};

// ---- frames ---------------------------------------------------------------------

void TestBoardLink::frameLayout_data()
{
    // Each row gives a command, a payload and its expected byte count; a get request for a
    // 16-character path is 16 + 24 = 40 bytes.
    QTest::addColumn<quint32>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("payloadSize");

    QTest::newRow("get of a 16-character tag")
        << ToolServerPacket::kCommandGet << ToolServerPacket::getRequest(QStringLiteral("/ae_calib/Gain16")) << 40;
    QTest::newRow("empty payload") << ToolServerPacket::kCommandSet << QByteArray() << 0;
    QTest::newRow("patch") << ToolServerPacket::kCommandSet
                           << QByteArray(R"([{"op":"replace","path":"/ae/Gain","value":3}])") << 46;
}

void TestBoardLink::frameLayout()
{
    QFETCH(quint32, command);
    QFETCH(QByteArray, payload);
    QFETCH(int, payloadSize);
    QCOMPARE(payload.size(), payloadSize);

    const QByteArray f = ToolServerPacket::frame(command, payload);
    // 24 header bytes plus a 4-byte zero trailer: a 40-byte payload gives a 68-byte frame.
    QCOMPARE(f.size(), payloadSize + 28);
    QCOMPARE(f.left(4), QByteArray("\x5A\xAA\xFF\x56", 4));
    QCOMPARE(wordAt(f, 4), command);
    // The words at 8 and 12 are 1, and both payloadSize and payloadLength equal the payload's
    // size.
    QCOMPARE(wordAt(f, 8), 1u);
    QCOMPARE(wordAt(f, 12), 1u);
    QCOMPARE(wordAt(f, 16), quint32(payloadSize));
    QCOMPARE(wordAt(f, 20), quint32(payloadSize));
    QCOMPARE(f.mid(24, payloadSize), payload);
    QCOMPARE(f.right(4), QByteArray(4, '\0'));
}

void TestBoardLink::getRequestText_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << QStringLiteral("/ae_calib/Gain16");
    QTest::newRow("quote and backslash") << QStringLiteral("/a\"b\\c");
    QTest::newRow("control characters") << QStringLiteral("/a\tb\nc\x01");
    QTest::newRow("non-ASCII") << QStringLiteral("/m\u00e9/\u4e2d");
    QTest::newRow("escaped pointer tokens") << QStringLiteral("/a~1b/c~0d/0");
    QTest::newRow("empty") << QString();
}

void TestBoardLink::getRequestText()
{
    QFETCH(QString, path);
    // The text cJSON prints for the same object, unformatted, inside "[%s]".
    cJSON *object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "op", "get");
    cJSON_AddStringToObject(object, "path", path.toUtf8().constData());
    char *printed = cJSON_PrintUnformatted(object);
    const QByteArray expected = QByteArray("[") + QByteArray(printed) + QByteArray("]");
    cJSON_free(printed);
    cJSON_Delete(object);

    const QByteArray request = ToolServerPacket::getRequest(path);
    QCOMPARE(request, expected);
    if (QByteArray(QTest::currentDataTag()) == "plain") {
        QCOMPARE(request, QByteArray(R"([{"op":"get","path":"/ae_calib/Gain16"}])"));
        // The fixed text around the path, [{"op":"get","path":""}], is 24 bytes, so a 16-character
        // path gives 40.
        QCOMPARE(request.size(), path.size() + 24);
    }
}

void TestBoardLink::headerNeedsAllBytes()
{
    const QByteArray f = ToolServerPacket::frame(ToolServerPacket::kCommandGet, "abc");
    ToolServerPacket::Header h;
    // A marker value that a failed read must leave in place.
    h.payloadSize = 77;
    // 23 bytes is one short of the 24-byte header, so the read fails and h is untouched; 24 bytes
    // are enough, and frameLength is 24 + 3 + 4 = 31.
    QVERIFY(!ToolServerPacket::readHeader(f.constData(), 23, &h));
    QCOMPARE(h.payloadSize, 77u); // untouched
    QVERIFY(ToolServerPacket::readHeader(f.constData(), 24, &h));
    QCOMPARE(h.magic, ToolServerPacket::kMagic);
    QCOMPARE(h.commandID, ToolServerPacket::kCommandGet);
    QCOMPARE(h.payloadSize, 3u);
    QCOMPARE(h.payloadLength, 3u);
    QCOMPARE(h.frameLength(), qint64(31));

    ToolServerPacket::Header big;
    QVERIFY(ToolServerPacket::readHeader(header(0xFFFFFFFFu, 0), &big));
    // frameLength is qint64, so 0xFFFFFFFF + 28 stays 4294967323 rather than wrapping to 27.
    QCOMPARE(big.frameLength(), qint64(0xFFFFFFFFu) + 28); // no 32-bit wrap
}

void TestBoardLink::payloadOfFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("payload");

    const QByteArray good = ToolServerPacket::frame(1, "[1,2]");
    QTest::newRow("complete") << good << true << QByteArray("[1,2]");
    QByteArray badMagic = good;
    badMagic[2] = 'x';
    QTest::newRow("wrong magic") << badMagic << false << QByteArray();
    QTest::newRow("shorter than the header") << good.left(23) << false << QByteArray();
    // The header announces 100 payload bytes but only abc follows: the frame is refused, yet got
    // still receives the bytes that are present.
    QTest::newRow("payload length past the bytes") << header(100, 100) + "abc" << false << QByteArray("abc");
    // A payloadLength of 2 with payloadSize 5 selects the first two bytes, so [] is returned and
    // xyz dropped.
    QTest::newRow("payload length shorter than size") << header(5, 2) + "[]xyz" + QByteArray(4, '\0') << true
                                                      << QByteArray("[]");
}

void TestBoardLink::payloadOfFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, ok);
    QFETCH(QByteArray, payload);
    QByteArray got;
    QString error;
    QCOMPARE(ToolServerPacket::extractPayload(frame, &got, &error), ok);
    QCOMPARE(got, payload);
    // An error text is set exactly when extraction fails.
    QCOMPARE(error.isEmpty(), ok);
}

// ---- collector ------------------------------------------------------------------

void TestBoardLink::chunkedFrame_data()
{
    // Chunk sizes around the 24-byte header and past the frame; the 2 MiB "whole" is larger than
    // the 1048604-byte frame, so everything comes in one feed.
    QTest::addColumn<int>("chunk");
    QTest::newRow("1 byte") << 1;
    QTest::newRow("3 bytes") << 3;
    QTest::newRow("23 bytes") << 23;
    QTest::newRow("24 bytes") << 24;
    QTest::newRow("1460 bytes") << 1460;
    QTest::newRow("65537 bytes") << 65537;
    QTest::newRow("whole") << 2 * 1024 * 1024;
}

void TestBoardLink::chunkedFrame()
{
    QFETCH(int, chunk);
    const QByteArray frame = ToolServerPacket::frame(1, textPayload(1024 * 1024));
    ReplyCollector c;
    int at = 0;
    // Feeds all chunks but the last; no item may appear before the final byte is in.
    for (; at + chunk < frame.size(); at += chunk) {
        c.feed(frame.constData() + at, chunk);
        if (c.hasItem())
            QFAIL(qPrintable(QStringLiteral("item before the frame was complete, at byte %1").arg(at + chunk)));
        QVERIFY(c.inFrame());
        // The length is known only once 24 bytes are in. With 23-byte chunks the first check sees
        // -1, and the second, at 46 bytes, sees the full frame length.
        QCOMPARE(c.expectedFrameLength(), at + chunk >= 24 ? qint64(frame.size()) : qint64(-1));
    }
    // The last piece holds between 1 and chunk bytes and completes the frame.
    c.feed(frame.constData() + at, frame.size() - at);
    const QList<Item> items = drain(c);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].kind, Item::Frame);
    QVERIFY(items[0].bytes == frame);
    QVERIFY(!c.inFrame());
    QCOMPARE(c.pendingBytes(), qint64(0));
}

void TestBoardLink::framesBackToBack()
{
    // Every split of two frames into two chunks, also those inside a header, gives both
    // frames whole: the bytes after the first frame are kept for the second.
    const QByteArray a = ToolServerPacket::frame(1, R"([{"path":"/a","value":1}])");
    const QByteArray b = ToolServerPacket::frame(1, textPayload(300, 7));
    const QByteArray stream = a + b;
    // split runs from 0 to the full size, so one of the two feeds may be empty.
    for (int split = 0; split <= stream.size(); ++split) {
        ReplyCollector c;
        c.feed(stream.left(split));
        c.feed(stream.mid(split));
        const QList<Item> items = drain(c);
        QVERIFY2(items.size() == 2, qPrintable(QStringLiteral("split at %1").arg(split)));
        QCOMPARE(items[0].kind, Item::Frame);
        QCOMPARE(items[1].kind, Item::Frame);
        QCOMPARE(items[0].bytes, a);
        QCOMPARE(items[1].bytes, b);
        QCOMPARE(c.pendingBytes(), qint64(0));
    }
}

void TestBoardLink::wrongMagic_data()
{
    QTest::addColumn<int>("byte");
    for (int i = 0; i < 4; ++i)
        QTest::addRow("byte %d", i) << i;
}

void TestBoardLink::wrongMagic()
{
    QFETCH(int, byte);
    QByteArray frame = ToolServerPacket::frame(1, "[]");
    // Flipping the lowest bit changes this one magic byte and nothing else.
    frame[byte] = char(frame[byte] ^ 0x01);

    // Fed byte by byte, the error comes with the differing byte, before any length.
    ReplyCollector c;
    for (int i = 0; i < byte; ++i) {
        c.feed(frame.mid(i, 1));
        QVERIFY(!c.hasItem());
    }
    c.feed(frame.mid(byte, 1));
    QVERIFY(c.hasItem());
    const Item item = c.takeItem();
    QCOMPARE(item.kind, Item::Error);
    QVERIFY(item.error.contains(QLatin1String("magic")));
    // The bytes taken so far are dropped together with the error.
    QCOMPARE(c.pendingBytes(), qint64(0));

    // All at once: an error and no frame.
    ReplyCollector whole;
    whole.feed(frame);
    const QList<Item> items = drain(whole);
    QCOMPARE(items.size(), 1);
    // The bytes after the changed one hold no full magic, so only the error comes out.
    QCOMPARE(items[0].kind, Item::Error);
}

void TestBoardLink::frameLengthRefused_data()
{
    QTest::addColumn<quint32>("payloadSize");
    QTest::addColumn<quint32>("payloadLength");
    // Largest payload the cap allows: kMaxFrame minus the 28 header and trailer bytes.
    const quint32 largest = quint32(ReplyCollector::kMaxFrame - 28);
    QTest::newRow("0xFFFFFFFF") << 0xFFFFFFFFu << 0xFFFFFFFFu;
    QTest::newRow("one over the cap") << largest + 1 << 16u;
    // 0xFFFFFFE4 + 28 = 0x100000000, which wraps to 0 in 32 bits and would look like an empty
    // frame.
    QTest::newRow("0xFFFFFFE4 (32-bit sum would wrap to 0)") << 0xFFFFFFE4u << 0u;
    // A payloadLength above payloadSize is refused as well.
    QTest::newRow("length larger than size") << 10u << 11u;
}

void TestBoardLink::frameLengthRefused()
{
    QFETCH(quint32, payloadSize);
    QFETCH(quint32, payloadLength);
    ReplyCollector c;
    c.feed(header(payloadSize, payloadLength));
    // Refused on the header alone: no waiting for the bytes it announces.
    QVERIFY(c.hasItem());
    const Item item = c.takeItem();
    QCOMPARE(item.kind, Item::Error);
    QVERIFY(!item.error.isEmpty());
    QVERIFY(!c.inFrame());
    // The refused header is not kept.
    QCOMPARE(c.pendingBytes(), qint64(0));
}

void TestBoardLink::lengthIsNotAllocated()
{
    // A header that claims a frame just under the cap is accepted, but nothing is set
    // aside for it before the bytes come.
    ReplyCollector c;
    const qint64 before = heapInUse();
    // Sends the 24-byte header plus two payload bytes; accepting it must grow the heap by less
    // than 1 MiB, although the announced frame is kMaxFrame bytes.
    c.feed(header(quint32(ReplyCollector::kMaxFrame - 28), quint32(ReplyCollector::kMaxFrame - 28)) + "[{");
    const qint64 grown = heapInUse() - before;
    QVERIFY(!c.hasItem());
    QVERIFY(c.inFrame());
    QCOMPARE(c.expectedFrameLength(), ReplyCollector::kMaxFrame);
    QVERIFY2(grown < 1024 * 1024, qPrintable(QStringLiteral("heap grew by %1 bytes").arg(grown)));
}

void TestBoardLink::largestFrameAccepted()
{
    ReplyCollector c;
    // Exactly at the cap, the header is accepted and waits for more bytes; a payloadLength of 0 is
    // allowed.
    c.feed(header(quint32(ReplyCollector::kMaxFrame - 28), 0));
    QVERIFY(!c.hasItem());
    QCOMPARE(c.expectedFrameLength(), ReplyCollector::kMaxFrame);
}

void TestBoardLink::statusBetweenFrames_data()
{
    QTest::addColumn<int>("chunk");
    // A chunk of 100000 delivers the whole stream at once; chunks of 1, 5 and 17 split the status
    // texts and frame headers at many points.
    QTest::newRow("one chunk") << 100000;
    QTest::newRow("1 byte") << 1;
    QTest::newRow("5 bytes") << 5;
    QTest::newRow("17 bytes") << 17;
}

void TestBoardLink::statusBetweenFrames()
{
    QFETCH(int, chunk);
    const QByteArray a = ToolServerPacket::frame(1, textPayload(90, 1));
    const QByteArray ok = FileTransferPacket::statusText(true, QStringLiteral("a.bin"));
    const QByteArray failed = FileTransferPacket::statusText(false, QStringLiteral("disk full"));
    const QByteArray b = ToolServerPacket::frame(1, textPayload(70, 2));
    ReplyCollector c;
    // The order is: ok status, frame a, failed status, ok status, frame b; the two statuses in a
    // row must also come out separately.
    feedInChunks(c, ok + a + failed + ok + b, chunk);
    const QList<Item> items = drain(c);
    QCOMPARE(items.size(), 5);
    const QList<QByteArray> expected = {ok, a, failed, ok, b};
    const QList<Item::Kind> kinds = {Item::Status, Item::Frame, Item::Status, Item::Status, Item::Frame};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(items[i].kind, kinds[i]);
        QCOMPARE(items[i].bytes, expected[i]);
    }
    QCOMPARE(c.pendingBytes(), qint64(0));
}

void TestBoardLink::statusWithinFrame_data()
{
    // How the bytes after the first half of the frame come: the status text as a chunk
    // of its own (or split in two), possibly with more of the frame behind it.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("frame");

    // A 428-byte frame, cut after 150 bytes, well past its header.
    const QByteArray frame = ToolServerPacket::frame(1, textPayload(400, 3));
    const QByteArray head = frame.left(150);
    const QByteArray rest = frame.mid(150);
    const QByteArray status = FileTransferPacket::statusText(true, QStringLiteral("lsc.bin"));
    QTest::newRow("status alone") << QList<QByteArray>{head, status, rest} << frame;
    QTest::newRow("status then frame bytes") << QList<QByteArray>{head, status + rest.left(30), rest.mid(30)} << frame;
    QTest::newRow("status in two chunks") << QList<QByteArray>{head, status.left(20), status.mid(20) + rest} << frame;
    // Here the cut is at 10 bytes, inside the 24-byte header.
    QTest::newRow("status before the header is complete")
        << QList<QByteArray>{frame.left(10), status, frame.mid(10)} << frame;
}

void TestBoardLink::statusWithinFrame()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, frame);
    ReplyCollector c;
    for (const QByteArray &chunk : chunks)
        c.feed(chunk);
    const QList<Item> items = drain(c);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].kind, Item::Status);
    QCOMPARE(items[0].bytes, FileTransferPacket::statusText(true, QStringLiteral("lsc.bin")));
    // The partial reply survived the interruption.
    QCOMPARE(items[1].kind, Item::Frame);
    QCOMPARE(items[1].bytes, frame);
}

void TestBoardLink::statusWithoutClosing()
{
    // Five parts so far: the text is not complete, and waits for its closing "##".
    ReplyCollector c;
    // Split on ## this gives five parts; parseStatus_data shows that a complete text has six.
    c.feed("##StatusMessage##FileTransfer##Success##a.bin");
    QVERIFY(!c.hasItem());
    QVERIFY(!c.inFrame());
    c.feed("##");
    QCOMPARE(c.takeItem().bytes, QByteArray("##StatusMessage##FileTransfer##Success##a.bin##"));

    // A text that never closes is given up at the cap.
    ReplyCollector endless;
    endless.feed("##StatusMessage##FileTransfer##Failed##");
    // kMaxStatus bytes with no closing ## reach the cap: an error, and the buffered bytes are
    // dropped.
    endless.feed(QByteArray(int(ReplyCollector::kMaxStatus), 'x'));
    QVERIFY(endless.hasItem());
    QCOMPARE(endless.takeItem().kind, Item::Error);
    QCOMPARE(endless.pendingBytes(), qint64(0));

    // Something that begins like a status and is none.
    ReplyCollector other;
    // ##Status could still begin a status, so the collector waits; the X breaks that prefix and
    // gives an error.
    other.feed("##Status");
    QVERIFY(!other.hasItem());
    other.feed("X");
    QCOMPARE(other.takeItem().kind, Item::Error);
}

void TestBoardLink::shortFirstChunk()
{
    const QByteArray frame = ToolServerPacket::frame(1, R"([{"path":"/x","value":2}])");
    // The first chunk ends inside the magic (1), inside the word at 8 (10), inside payloadSize
    // (17), right after payloadSize (20), and one byte short of the header (23).
    for (const int first : {1, 10, 17, 20, 23}) {
        ReplyCollector c;
        c.feed(frame.left(first));
        QVERIFY(!c.hasItem());
        QVERIFY(c.inFrame());
        QCOMPARE(c.expectedFrameLength(), qint64(-1)); // no length read from a partial header
        c.feed(frame.mid(first));
        const Item item = c.takeItem();
        QCOMPARE(item.kind, Item::Frame);
        QCOMPARE(item.bytes, frame);
    }
}

void TestBoardLink::freshStartAfterError()
{
    const QByteArray frame = ToolServerPacket::frame(1, "[]");
    ReplyCollector c;
    c.feed(QByteArray("HTTP/1.1 200 OK\r\n") + frame); // the stream goes on at the next magic
    c.feed(frame);
    const QList<Item> items = drain(c);
    // The leading text gives one error; then come the frame that follows it in the same feed and
    // the frame fed next.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].kind, Item::Error);
    QCOMPARE(items[1].kind, Item::Frame);
    QCOMPARE(items[1].bytes, frame);
    QCOMPARE(items[2].kind, Item::Frame);
}

void TestBoardLink::streamResynchronises_data()
{
    // The first 30 bytes of late, its 24-byte header and 6 payload bytes, are dropped in the rows
    // below, so what arrives starts in the middle of its payload.
    const QByteArray late = ToolServerPacket::frame(1, R"([{"path":"/a","value":1}])");
    const QByteArray next = ToolServerPacket::frame(1, R"([{"path":"/b","value":2}])");
    const QByteArray status("##StatusMessage##FileTransfer##Success##a.bin##");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("items"); // frames and status texts after the one error
    // The tail of a frame whose head was dropped arrives together with the next reply.
    QTest::newRow("late rest, then a reply") << QList<QByteArray>{late.mid(30) + next} << QList<QByteArray>{next};
    QTest::newRow("late rest, reply in pieces")
        << QList<QByteArray>{late.mid(30) + next.left(2), next.mid(2, 10), next.mid(12)} << QList<QByteArray>{next};
    // The garbage's single # next to the status's ## makes three # in a row; the status must still
    // come out whole, starting at its own ##.
    QTest::newRow("garbage, then a status") << QList<QByteArray>{"garbage#" + status} << QList<QByteArray>{status};
    // A header with the right magic but a length the collector refuses, followed at once by a good
    // frame.
    QTest::newRow("bad length, then a reply")
        << QList<QByteArray>{QByteArray::fromHex("5aaaff56010000000100000001000000ffffffffffffffff") + next}
        << QList<QByteArray>{next};
    // Three junk bytes, then only the first three magic bytes in this chunk; the fourth arrives in
    // the next one.
    QTest::newRow("magic split over chunks") << QList<QByteArray>{"xyz" + next.left(3), next.mid(3)} << QList<QByteArray>{next};
}

void TestBoardLink::streamResynchronises()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, items);
    ReplyCollector c;
    for (const QByteArray &chunk : chunks)
        c.feed(chunk);
    const QList<Item> got = drain(c);
    // Exactly one error however the junk was fed, then the listed items with the same bytes.
    QCOMPARE(got.size(), items.size() + 1);
    QCOMPARE(got[0].kind, Item::Error);
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(got[i + 1].bytes, items[i]);
    QVERIFY(!c.inFrame());
}

void TestBoardLink::garbageBurstIsOneError()
{
    // 10 MB of garbage in 64 KB reads: one error; then a good reply; then a new burst
    // gives a new error.
    ReplyCollector c;
    QByteArray garbage(64 * 1024, 'g');
    // 160 × 64 KiB = 10 MiB, fed in 160 pieces.
    for (int i = 0; i < 160; ++i)
        c.feed(garbage);
    QList<Item> got = drain(c);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].kind, Item::Error);
    // Fewer than 64 bytes are kept after the burst, so the garbage is not buffered.
    QVERIFY(c.pendingBytes() < 64);
    const QByteArray frame = ToolServerPacket::frame(1, "[]");
    c.feed(frame);
    // The frame ends the error state, so the garbage after it gives a second error instead of
    // adding to the first.
    c.feed(garbage);
    got = drain(c);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].kind, Item::Frame);
    QCOMPARE(got[1].kind, Item::Error);
}

// ---- MurmurHash2 ----------------------------------------------------------------

void TestBoardLink::murmurHandDerived()
{
    const quint32 m = 0x5bd1e995u;
    // No bytes: h = seed ^ 0, then only the final mix.
    quint32 h = 0x61u;
    h ^= h >> 13; // 0x61 >> 13 is 0
    h *= m;
    h ^= h >> 15;
    QCOMPARE(FileTransferPacket::murmurHash2("", 0, 0x61), h);
    // A null pointer with length 0 must give the same hash, so no byte is read.
    QCOMPARE(FileTransferPacket::murmurHash2(nullptr, 0, 0x61), h);

    // One byte 0xF0 (taken unsigned): h = seed ^ 1, h ^= 0xF0, h *= m, final mix.
    h = 0x61u ^ 1u;
    h ^= 0xF0u;
    h *= m;
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    QCOMPARE(FileTransferPacket::murmurHash2("\xF0", 1, 0x61), h);

    // One block "\x01\x02\x03\x04", read little-endian as 0x04030201.
    quint32 k = 0x04030201u;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h = 0x61u ^ 4u;
    h *= m;
    h ^= k;
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    QCOMPARE(FileTransferPacket::murmurHash2("\x01\x02\x03\x04", 4, 0x61), h);
}

void TestBoardLink::murmurAgainstReference()
{
    const QByteArray bytes = randomBytes(300, 99); // plenty of bytes >= 0x80
    // Three seeds, including 0 and all ones. Lengths 0 to 70 cover every tail length from 0 to 3,
    // with up to 17 whole blocks.
    for (const quint32 seed : {0u, 0x61u, 0xFFFFFFFFu}) {
        for (int len = 0; len <= 70; ++len) {
            const QByteArray part = bytes.left(len);
            QCOMPARE(FileTransferPacket::murmurHash2(part.constData(), len, seed), referenceMurmur(part, seed));
        }
    }
    // The seed and every byte count.
    QVERIFY(FileTransferPacket::murmurHash2("abc", 3, 0x61) != FileTransferPacket::murmurHash2("abc", 3, 0x62));
    QVERIFY(FileTransferPacket::murmurHash2("abc", 3, 0x61) != FileTransferPacket::murmurHash2("abd", 3, 0x61));
}

// ---- file packets ---------------------------------------------------------------

void TestBoardLink::filePacketLayout_data()
{
    // Empty, 10 bytes, and 4099 bytes, whose odd length leaves the hash at an unaligned offset.
    QTest::addColumn<int>("fileSize");
    QTest::newRow("10 bytes") << 10;
    QTest::newRow("empty") << 0;
    QTest::newRow("4099 bytes") << 4099;
}

void TestBoardLink::filePacketLayout()
{
    QFETCH(int, fileSize);
    const QByteArray data = randomBytes(fileSize, 5);
    QByteArray p;
    QString error;
    QVERIFY(FileTransferPacket::build(QStringLiteral("/data/iq"), QStringLiteral("lsc.bin"), data, &p, &error));
    QVERIFY(error.isEmpty());

    // Offsets: tag 0–7, packet size 8–15, two -1 words 16–23, dir field length at 24, dir field
    // 28–283, name field length at 284, name field 288–415, file size 416–423, data from 424, then
    // the 4-byte hash. That is 428 bytes besides the data, or 438 for a 10-byte file.
    QCOMPARE(p.size(), fileSize + 428);
    QCOMPARE(p.left(8), QByteArray("SendFile"));
    QCOMPARE(qFromLittleEndian<quint64>(p.constData() + 8), quint64(fileSize + 428));
    QCOMPARE(qFromLittleEndian<qint32>(p.constData() + 16), -1);
    QCOMPARE(qFromLittleEndian<qint32>(p.constData() + 20), -1);
    QCOMPARE(qFromLittleEndian<qint32>(p.constData() + 24), 256);
    QCOMPARE(p.mid(28, 256), QByteArray("/data/iq") + QByteArray(248, '\0'));
    QCOMPARE(qFromLittleEndian<qint32>(p.constData() + 284), 128);
    QCOMPARE(p.mid(288, 128), QByteArray("lsc.bin") + QByteArray(121, '\0'));
    QCOMPARE(qFromLittleEndian<quint64>(p.constData() + 416), quint64(fileSize));
    QVERIFY(p.mid(424, fileSize) == data);
    // The hash covers only the data, with seed 0x61.
    QCOMPARE(qFromLittleEndian<quint32>(p.constData() + 424 + fileSize), referenceMurmur(data, 0x61));
}

void TestBoardLink::targetDirLimit_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("accepted");
    // The limit is on UTF-8 bytes: 128 × é at two bytes each is exactly 256, and 129 is 258.
    QTest::newRow("256 ASCII") << QString(256, QLatin1Char('d')) << true;
    QTest::newRow("257 ASCII") << QString(257, QLatin1Char('d')) << false;
    QTest::newRow("128 two-byte characters") << QString(128, QChar(0xE9)) << true;
    QTest::newRow("129 two-byte characters (258 bytes)") << QString(129, QChar(0xE9)) << false;
}

void TestBoardLink::targetDirLimit()
{
    QFETCH(QString, dir);
    QFETCH(bool, accepted);
    // A refused build must leave the output buffer as it was.
    QByteArray p("untouched");
    QString error;
    QCOMPARE(FileTransferPacket::build(dir, QStringLiteral("f.bin"), "xyz", &p, &error), accepted);
    if (!accepted) {
        QCOMPARE(error, QStringLiteral("Target dir path too long. (>256)"));
        QCOMPARE(p, QByteArray("untouched"));
        return;
    }
    // The field is full, with no NUL, and the name field after it is intact.
    QCOMPARE(p.mid(28, 256), dir.toUtf8());
    QCOMPARE(qFromLittleEndian<qint32>(p.constData() + 284), 128);
    QCOMPARE(p.mid(288, 5), QByteArray("f.bin"));
    FileTransferPacket::Parsed parsed;
    QVERIFY(FileTransferPacket::parse(p, &parsed));
    // parse recovers the directory even though the full field has no terminating NUL.
    QCOMPARE(parsed.targetDir, dir);
}

void TestBoardLink::fileNameLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // The same rule applies to the name, at 128 bytes; an empty name is refused.
    QTest::newRow("128 ASCII") << QString(128, QLatin1Char('n')) << true;
    QTest::newRow("129 ASCII") << QString(129, QLatin1Char('n')) << false;
    QTest::newRow("64 two-byte characters") << QString(64, QChar(0xE9)) << true;
    QTest::newRow("65 two-byte characters (130 bytes)") << QString(65, QChar(0xE9)) << false;
    QTest::newRow("empty") << QString() << false;
}

void TestBoardLink::fileNameLimit()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QByteArray p;
    QString error;
    QCOMPARE(FileTransferPacket::build(QStringLiteral("/tmp"), name, "xyz", &p, &error), accepted);
    QCOMPARE(error.isEmpty(), accepted);
    if (accepted) {
        // 431 = 428 + 3 data bytes whatever the name's length, because the name field is fixed at
        // 128 bytes.
        QCOMPARE(p.size(), 431);
        QCOMPARE(qFromLittleEndian<quint64>(p.constData() + 416), quint64(3)); // right after the name field
        FileTransferPacket::Parsed parsed;
        QVERIFY(FileTransferPacket::parse(p, &parsed));
        QCOMPARE(parsed.fileName, name);
    }
}

void TestBoardLink::filePacketRoundTrip()
{
    const QByteArray data = randomBytes(1001, 11);
    QByteArray p;
    QVERIFY(FileTransferPacket::build(QStringLiteral("/oem/\u00e9t\u00e9"), QStringLiteral("a b.json"), data, &p));
    FileTransferPacket::Parsed parsed;
    QString error;
    QVERIFY2(FileTransferPacket::parse(p, &parsed, &error), qPrintable(error));
    QCOMPARE(parsed.targetDir, QStringLiteral("/oem/\u00e9t\u00e9"));
    QCOMPARE(parsed.fileName, QStringLiteral("a b.json"));
    QVERIFY(parsed.data == data);
}

void TestBoardLink::filePacketRefused_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<qint64>("maxFileSize");

    QByteArray good;
    QVERIFY(FileTransferPacket::build(QStringLiteral("d"), QStringLiteral("f"), "0123456789", &good));
    const qint64 cap = FileTransferPacket::kMaxFileSize;
    // changed overwrites bytes at the given offset in a copy of the good 438-byte packet; u64 and
    // i32 give little-endian words.
    auto changed = [&](int at, const QByteArray &bytes) {
        QByteArray p = good;
        p.replace(at, bytes.size(), bytes);
        return p;
    };
    auto u64 = [](quint64 v) {
        QByteArray b(8, '\0');
        qToLittleEndian<quint64>(v, b.data());
        return b;
    };
    auto i32 = [](qint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian<qint32>(v, b.data());
        return b;
    };

    QTest::newRow("wrong tag") << changed(0, "SendFilf") << cap;
    // 439 is one more than the real 438.
    QTest::newRow("packet size one more") << changed(8, u64(439)) << cap;
    QTest::newRow("packet size huge") << changed(8, u64(~quint64(0))) << cap;
    // The word at 16 must be -1.
    QTest::newRow("reserved word not -1") << changed(16, i32(0)) << cap;
    // The dir field length must be 256.
    QTest::newRow("dir field length 255") << changed(24, i32(255)) << cap;
    QTest::newRow("name field length 129") << changed(284, i32(129)) << cap;
    // 11 claims one byte more than the 10 present.
    QTest::newRow("file size one more") << changed(416, u64(11)) << cap;
    // Adding the 428 other bytes to 2^64 − 18 wraps to 410 in 64-bit arithmetic; the packet must
    // still be refused.
    QTest::newRow("file size huge") << changed(416, u64(~quint64(0) - 17)) << cap;
    // The good packet, checked with a 9-byte cap against its 10 bytes of data.
    QTest::newRow("file size over the cap") << good << qint64(9);
    // 434 = 424 + 10, the first hash byte; XOR with 0x20 flips one bit of it.
    QTest::newRow("hash changed") << changed(434, QByteArray(1, char(good[434] ^ 0x20))) << cap;
    // The first data byte is replaced, so the hash no longer matches.
    QTest::newRow("data byte changed") << changed(424, "X") << cap;
    // 437 bytes is one short of the packet.
    QTest::newRow("last byte missing") << good.left(437) << cap;
    // 300 bytes is below the 424 bytes that come before the data.
    QTest::newRow("shorter than a header") << good.left(300) << cap;
    QTest::newRow("empty") << QByteArray() << cap;
}

void TestBoardLink::filePacketRefused()
{
    QFETCH(QByteArray, packet);
    QFETCH(qint64, maxFileSize);
    FileTransferPacket::Parsed parsed;
    QString error;
    QVERIFY(!FileTransferPacket::parse(packet, &parsed, &error, maxFileSize));
    QVERIFY(!error.isEmpty());
    // A refused packet leaves no data in parsed.
    QVERIFY(parsed.data.isEmpty());
}

void TestBoardLink::peekPacketSize()
{
    QByteArray p;
    QVERIFY(FileTransferPacket::build(QStringLiteral("d"), QStringLiteral("f"), "0123456789", &p));
    quint64 size = 0;
    // Needs the 8-byte tag and the 8-byte size: 15 bytes are not enough, and 16 give 438.
    QVERIFY(!FileTransferPacket::peekPacketSize(p.constData(), 15, &size));
    QVERIFY(FileTransferPacket::peekPacketSize(p.constData(), 16, &size));
    QCOMPARE(size, quint64(438));
    // A wrong last letter in the tag is refused even though the size bytes follow.
    QVERIFY(!FileTransferPacket::peekPacketSize("SendFilX\xB6\x01\0\0\0\0\0\0", 16, &size));
}

void TestBoardLink::targetPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path"); // empty: refused

    // The target is placed under root: a leading / is dropped, and empty and . components are
    // skipped.
    QTest::newRow("absolute dir kept under the root") << "/data/iq" << "a.bin" << "root/data/iq/a.bin";
    QTest::newRow("relative dir") << "data" << "a.bin" << "root/data/a.bin";
    QTest::newRow("empty dir") << "" << "a.bin" << "root/a.bin";
    QTest::newRow("slashes and dots skipped") << "//x/./y//" << "a.bin" << "root/x/y/a.bin";
    // Any .. component in the dir is refused, even x/.. that would stay under root; dots inside a
    // component, as in v1..2, are allowed.
    QTest::newRow("dir with ..") << "/data/../../etc" << "a.bin" << "";
    QTest::newRow("dir ..") << ".." << "a.bin" << "";
    QTest::newRow("dir with .. at the end") << "x/.." << "a.bin" << "";
    QTest::newRow("dir component with dots inside") << "/v1..2" << "a.bin" << "root/v1..2/a.bin";
    // Names are checked more strictly: any .., any /, a lone . or an empty name is refused.
    QTest::newRow("name ..") << "/data" << ".." << "";
    QTest::newRow("name with ..") << "/data" << "a..b" << "";
    QTest::newRow("name with /") << "/data" << "x/a.bin" << "";
    QTest::newRow("name .") << "/data" << "." << "";
    QTest::newRow("empty name") << "/data" << "" << "";
}

void TestBoardLink::targetPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QString got;
    QString error;
    const bool ok = FileTransferPacket::targetPath(QStringLiteral("root"), dir, name, &got, &error);
    QCOMPARE(ok, !path.isEmpty());
    // An error text is set exactly when the path is refused.
    QCOMPARE(error.isEmpty(), ok);
    if (ok)
        QCOMPARE(got, path);
}

void TestBoardLink::statusText_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("success") << true << "a.bin" << QByteArray("##StatusMessage##FileTransfer##Success##a.bin##");
    QTest::newRow("failed") << false << "disk full" << QByteArray("##StatusMessage##FileTransfer##Failed##disk full##");
    // A single # inside the text is kept; ## becomes __ and a trailing # becomes _, since either
    // would change where the text splits into parts.
    QTest::newRow("single # kept") << true << "#1.bin" << QByteArray("##StatusMessage##FileTransfer##Success###1.bin##");
    QTest::newRow("## would add a part") << false << "a##b" << QByteArray("##StatusMessage##FileTransfer##Failed##a__b##");
    QTest::newRow("trailing # would shift the closing") << true << "a#" << QByteArray("##StatusMessage##FileTransfer##Success##a_##");
}

void TestBoardLink::statusText()
{
    QFETCH(bool, success);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const QByteArray status = FileTransferPacket::statusText(success, text);
    QCOMPARE(status, expected);
    FileTransferPacket::Status parsed;
    QVERIFY(FileTransferPacket::parseStatus(status, &parsed));
    QCOMPARE(parsed.success(), success);
    // The text survives the round trip exactly when fitsStatusText reports that no replacement was
    // needed.
    QCOMPARE(parsed.text == text, FileTransferPacket::fitsStatusText(text));
}

void TestBoardLink::parseStatus_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("text");

    // A well-formed status splits on ## into six parts: empty, StatusMessage, kind, result, text,
    // empty.
    QTest::newRow("success") << QByteArray("##StatusMessage##FileTransfer##Success##a.bin##") << true << "Success" << "a.bin";
    QTest::newRow("failed") << QByteArray("##StatusMessage##FileTransfer##Failed##disk full##") << true << "Failed"
                            << "disk full";
    // Any result word parses, but only Success counts as success.
    QTest::newRow("other result word") << QByteArray("##StatusMessage##FileTransfer##Busy##x##") << true << "Busy" << "x";
    QTest::newRow("UTF-8 name") << QByteArray("##StatusMessage##FileTransfer##Success##\xc3\xa9.bin##") << true << "Success"
                                << QStringLiteral("\u00e9.bin");
    // Five parts lack the closing ##, seven carry an extra field, and bytes after the closing ##
    // are refused.
    QTest::newRow("five parts: no closing ##") << QByteArray("##StatusMessage##FileTransfer##Success##a.bin") << false
                                               << "" << "";
    QTest::newRow("seven parts") << QByteArray("##StatusMessage##FileTransfer##Success##a##b##") << false << "" << "";
    QTest::newRow("something after the closing ##") << QByteArray("##StatusMessage##FileTransfer##Success##a.bin##x")
                                                    << false << "" << "";
    QTest::newRow("not StatusMessage") << QByteArray("##StatusMessagE##FileTransfer##Success##a.bin##") << false << ""
                                       << "";
    QTest::newRow("empty") << QByteArray() << false << "" << "";
}

void TestBoardLink::parseStatus()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    QFETCH(QString, text);
    FileTransferPacket::Status status;
    QString error;
    QCOMPARE(FileTransferPacket::parseStatus(message, &status, &error), ok);
    if (!ok) {
        // Each refusal gives the same error text.
        QCOMPARE(error, QStringLiteral("Message format error."));
        return;
    }
    QCOMPARE(status.kind, QStringLiteral("FileTransfer"));
    QCOMPARE(status.result, result);
    QCOMPARE(status.text, text);
    QCOMPARE(status.success(), result == QLatin1String("Success"));
}

QTEST_GUILESS_MAIN(TestBoardLink)
#include "tst_boardlink.moc"
