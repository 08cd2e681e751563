#include "JpegHeader.h"

#include "DeviceBytes.h"
#include "PictureBounds.h"

namespace JpegHeader {

namespace {

constexpr int kMarkerLead = 0xFF;
constexpr int kStart = 0xD8; // SOI
constexpr int kEnd = 0xD9;   // EOI
constexpr int kScan = 0xDA;  // SOS

uint32_t be16(const uchar *b)
{
    return uint32_t(b[0]) << 8 | b[1];
}

// Markers without a length: a stuffed zero, a restart marker, TEM.
bool standsAlone(int marker)
{
    return marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// SOF0 to SOF15, but not DHT, JPG and DAC, which share their range.
bool isFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The next marker, found as the decoder finds it: bytes before its FF are stepped over,
// as are FF fill bytes. -1 at the end.
int nextMarker(DeviceBytes &in)
{
    if (!in.skipPast(uchar(kMarkerLead)))
        return -1;
    int c = in.next();
    while (c == kMarkerLead)
        c = in.next();
    return c;
}

// A scan's coded data, stepped over to the marker after it: an FF there is followed by a
// stuffed zero or a restart marker, which belong to the data, or by the next marker,
// which is given. -1 at the end.
int markerAfterScan(DeviceBytes &in)
{
    for (;;) {
        const int c = nextMarker(in);
        if (c < 0 || !standsAlone(c))
            return c;
    }
}

} // namespace

bool read(DeviceBytes &in, Frame *frame)
{
    *frame = Frame();
    uchar soi[2];
    if (!in.take(2, soi) || soi[0] != kMarkerLead || soi[1] != kStart)
        return false;
    bool framed = false;
    int marker = nextMarker(in);
    for (;;) {
        if (marker < 0) {
            frame->cut = framed;
            return framed;
        }
        if (standsAlone(marker)) {
            marker = nextMarker(in);
            continue;
        }
        // A second start or the end; before the frame header, a scan too: the decoder
        // stops there.
        if (marker == kStart || marker == kEnd || (marker == kScan && !framed))
            return framed;
        uchar length[2];
        if (!in.take(2, length)) {
            frame->cut = framed;
            return framed;
        }
        if (be16(length) < 2)
            return framed;
        const int64_t rest = int64_t(be16(length)) - 2;
        if (isFrame(marker)) {
            // The decoder takes one frame header; it stops at a second.
            if (framed)
                return true;
            uchar sof[6]; // precision, height, width, components
            if (rest < int64_t(sizeof sof) || !in.take(int(sizeof sof), sof))
                return false;
            frame->height = be16(sof + 1);
            frame->width = be16(sof + 3);
            framed = true;
            in.skip(rest - int64_t(sizeof sof));
            marker = nextMarker(in);
            continue;
        }
        in.skip(rest);
        if (marker != kScan) {
            marker = nextMarker(in);
            continue;
        }
        if (++frame->scans > PictureBounds::kMaxJpegScans)
            return true;
        marker = markerAfterScan(in);
    }
}

} // namespace JpegHeader
