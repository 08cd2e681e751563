#pragma once

#include <QByteArray>
#include <QString>

#include <deque>

// Collects what the board's tool server sends on the socket, chunk by chunk as the
// reader gets it, into whole items: ToolServerPacket frames and file-transfer status
// texts.
//
// Stream rules:
//  - Between items, a byte string beginning with "##StatusMessage##" is a status text.
//    It ends with the third "##" after that prefix, so that split on "##" it gives the
//    six parts "", "StatusMessage", kind, result, text, "". Anything else must start a
//    frame with the magic.
//  - The magic is checked byte by byte as the bytes come, before any length is used.
//    The frame length (payload size at offset 16, plus 28) is computed in 64 bits and
//    refused above kMaxFrame; the header is read only once its 24 bytes are there.
//    Nothing is reserved ahead on the strength of a length field.
//  - A chunk that begins with "##StatusMessage##" while a frame is half collected is a
//    status text that the board put between two writes of the frame: it is delivered as
//    a status, and the frame goes on with the bytes after it.
//  - Bytes after a complete item stay for the next item.
//  - A wrong magic, a length over the cap, a payload length larger than the payload size
//    or a status text that does not close within kMaxStatus bytes is an Error item; the
//    collector then skips to the next frame magic or status text, in this chunk or a
//    later one, and goes on from there. One Error stands for a whole run of bad bytes:
//    the next comes only after a good item.
//
// Time limits belong to the caller: inFrame() says whether a frame has been started and
// not finished, which is what an overall deadline watches.
class ReplyCollector
{
public:
    static constexpr qint64 kMaxFrame = qint64(256) * 1024 * 1024;
    static constexpr qint64 kMaxStatus = 4096;
    static const char kStatusPrefix[]; // "##StatusMessage##"
    static constexpr int kStatusPrefixSize = 17;

    struct Item
    {
        enum Kind { None, Frame, Status, Error };
        Kind kind = None;
        QByteArray bytes; // the frame or the status text
        QString error;    // for Error
    };

    void feed(const QByteArray &chunk);
    void feed(const char *data, qint64 size);

    bool hasItem() const { return !mItems.empty(); }
    // The oldest collected item; kind None when there is none.
    Item takeItem();

    // A frame has been started and not yet completed (its header may be incomplete).
    bool inFrame() const;
    // Bytes of the unfinished item held so far (frame or status).
    qint64 pendingBytes() const { return mBuffer.size() + mSideStatus.size(); }
    // The length of the frame being collected, -1 while its header is incomplete or no
    // frame is being collected.
    qint64 expectedFrameLength() const { return mExpected; }

    // Forgets everything, collected items included.
    void reset();
    // Gives up the frame being collected (its deadline passed). When its rest comes
    // late it is skipped without an error: the announced length when the header was
    // complete (a new frame's magic ends the skipping), else up to the next magic or
    // status text.
    void dropPartialFrame();

private:
    void appendFrameBytes(const char *data, qint64 size);
    bool parseBuffer(); // false after an error
    void feedSideStatus(const char *data, qint64 size);
    void fail(const QString &message);
    // Index just past the closing "##" of a status text starting at from, or -1.
    static qint64 statusEnd(const QByteArray &bytes, qint64 from);
    // Index of the next frame magic or status prefix at or after from, or -1; keep is
    // then the length of the tail that may begin one.
    static qint64 syncPoint(const QByteArray &bytes, qint64 from, qint64 *keep);

    QByteArray mBuffer;       // bytes of the item being collected (and any after it)
    qint64 mExpected = -1;
    bool mInSideStatus = false;
    QByteArray mSideStatus;   // a status text that interrupted a frame
    bool mResync = false;     // after an error: looking for the next magic or status text
    bool mQuiet = false;      // an error was reported and no good item came since
    qint64 mSkip = 0;         // bytes of a dropped frame still to be skipped
    std::deque<Item> mItems;
};
