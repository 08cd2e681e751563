#pragma once

#include "imageObject.h"

#include <array>

// Blocks of the board's tagged raw container, byte for byte as stored (little-endian).
#pragma pack(push, 1)
struct RawHeader
{
    u16 version;          // high byte . low byte
    char sensorName[32];  // NUL-padded
    char sceneName[32];   // scene or light source, NUL-padded
    uint32_t frameNumber;
    u16 width;
    u16 height;
    u8 bitDepth;          // frames unpack at 10 and 12
    u8 bayer;             // 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB
    u8 hdrMode;           // 0 invalid, 1 linear, 2 long/short, 3 long/mid/short
    u8 storage;           // 0 packed, else unpacked (shown only)
    u16 lineLength;       // bytes from one stored line to the next
    u16 validBytes;       // bytes of a line that hold samples
    u8 endian;            // 0 big endian, else little endian (shown only)
};

struct HdrExposure
{
    float exposure;
    float gain;
    u16 exposureReg;
    u16 gainReg;
};

struct FrameInfo
{
    u16 version;
    uint32_t frameNumber;
    float normalExposure;
    float normalGain;
    u16 normalExposureReg;
    u16 normalGainReg;
    HdrExposure hdr[3]; // long, mid, short
    float awbRGain;
    float awbBGain;
};

struct RegisterHead
{
    u8 reserved0[6];
    uint32_t firstAddress; // address of the dump's first register
    u8 reserved1[8];
};

struct PlatformInfo
{
    char chipModel[32];
    char ispVersion[32];
    char aiqVersion[32];
};
#pragma pack(pop)

static_assert(sizeof(RawHeader) == 83, "header block is 83 bytes");
static_assert(sizeof(FrameInfo) == 62, "frame information block is 62 bytes");
static_assert(sizeof(RegisterHead) == 18, "register head is 18 bytes");
static_assert(sizeof(PlatformInfo) == 96, "platform information block is 96 bytes");

// Record tags. A 16-bit value is a tag when it lies in kTagStart … kTagPlatform or is kTagEnd.
enum RawTag : int {
    kTagStart = 0xFF00,
    kTagHeader = 0xFF01,
    kTagNormal = 0xFF02,
    kTagHdrShort = 0xFF03,
    kTagHdrMid = 0xFF04,
    kTagHdrLong = 0xFF05,
    kTagFrameInfo = 0xFF06,
    kTagRegisterHead = 0xFF07,
    kTagRegisterData = 0xFF08,
    kTagIsppRegisterHead = 0xFF09,
    kTagIsppRegisterData = 0xFF0A,
    kTagPlatform = 0xFF0B,
    kTagEnd = 0x00FF,
    kTagAbsent = 0xFFFF,
};

// One record of the container: where its payload lies in the object's buffer.
struct RawRecord
{
    uint32_t tag = kTagAbsent;
    uint32_t length = 0;
    uint32_t offset = 0;
    const u8 *payload = nullptr;
};

// The board's tagged raw container: a start tag, records of a 16-bit tag, a 32-bit
// length and a payload, in any order with junk between, and an end tag.
class RawParse : public imageObject
{
public:
    explicit RawParse(const QString &path);

    bool loadFromMemory(const u8 *data, int size) override;
    bool loadFromFile() override;
    int getHistogram(int frameMask, QVector<HistogramChannel> &channels, QVector<int> &lows, QVector<int> &highs,
                     int type) override;
    QVector<double> getRawHistogram(int frameMask, int binCount, int *maxCount) override;
    int convertTo(u8 *dst, int dstLen, int type, int frameMask) override;
    QVector<int> supportedFrames() const override;
    int renderInto(u8 *dst, int64_t dstStride, int type, int frameMask) override;
    bool renderable(int type, int frameMask) const override;
    // The common histogram steps without refusing type 1, which builds nothing.
    virtual int getTypedHistogram(int frameMask, QVector<HistogramChannel> &channels, QVector<int> &lows,
                                  QVector<int> &highs, int type);

    // True when the data begins with the start tag (bytes 00 FF).
    static bool isRawContainer(const u8 *data, int size);
    // Scans from *cursor for the next tag (any, or the wanted one) and moves the
    // cursor past it: past the two tag bytes for start and end, past length and
    // payload for the others. Absent record (tag 0xFFFF) when none is found.
    static RawRecord scanRecord(const u8 *data, int64_t size, int64_t *cursor, int wantedTag = -1);
    // Reads the buffer into the record table; false without start or end tag, or when
    // a payload runs past the end of the data.
    bool parseRecords();
    // Fills the header flag, the block copies, width and height from the table.
    bool copyBlocks();

    // A block's payload: its length with dst null, else copied whole (−1 when dstLen is
    // short). −1 for tags outside 0xFF01 … 0xFF0B and absent records.
    int getBlock(int tag, void *dst, int dstLen) const;
    // The chosen frame as width × height right-aligned 16-bit samples; −1 when no
    // frame is chosen, no header, no record, dst short or the frame does not unpack.
    int getRawFrame(int frameMask, u16 *dst, int dstLen) const;
    bool unpackFrame16(u16 *dst, int pixelCount, const u8 *payload, int payloadLen) const;
    bool unpackFrame8(u8 *dst, int pixelCount, const u8 *payload, int payloadLen) const;

    bool getRawHeader(RawHeader *out) const;
    bool getFrameInfo(FrameInfo *out) const;
    bool getPlatformInfo(PlatformInfo *out) const;
    bool getRegisterHead(RegisterHead *out) const;
    bool getIsppRegisterHead(RegisterHead *out) const;
    bool hasHeader() const { return mHasHeader; }

    QString bayerName() const;
    QString hdrModeName() const;
    QString packingName() const;
    QString endianName() const;

    // Bins raw samples: sample v goes into bin (v & (2^bitDepth − 1)) / (2^bitDepth / binCount).
    static QVector<double> binRawHistogram(const u16 *samples, int width, int height, int bitDepth, int binCount,
                                           int *maxCount);

    // The record a frame mask chooses: its lowest set bit, bits 0 … 3 for 0xFF02 … 0xFF05.
    static int frameTag(int frameMask);
    const RawRecord &record(int tag) const;

protected:
    bool parseBuffer() override;

private:
    static constexpr int kRecordCount = 12; // tags 0xFF00 … 0xFF0B, by their low byte
    // The frame's record, or null when the mask chooses none or it is absent.
    const RawRecord *frameRecord(int frameMask) const;
    // Checks the header's line geometry against a payload.
    bool frameLines(const u8 *payload, int payloadLen, struct PackedLines *lines) const;
    void clearTable();

    std::array<RawRecord, kRecordCount> mRecords;
    bool mHasHeader = false;
    RawHeader mHeader;
    FrameInfo mFrameInfo;
    PlatformInfo mPlatformInfo;
    RegisterHead mRegisterHead;
    RegisterHead mIsppRegisterHead;
};
