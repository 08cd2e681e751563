#pragma once

// A JPEG's markers walked as its decoder walks them: the first frame header gives the
// picture's size, and every scan after it up to the end of the picture is a pass of the
// decoder over the whole picture. Nothing is decoded here.

#include <cstdint>

class DeviceBytes;

namespace JpegHeader {

struct Frame
{
    int64_t width = 0;  // pixels
    int64_t height = 0; // pixels
    // The scans after the frame header, up to the end of the picture or the first marker
    // the decoder stops at; the count stops once it is past PictureBounds::kMaxJpegScans.
    int64_t scans = 0;
    // True when the bytes ended before the picture did (no end marker, no marker the
    // decoder stops at, and the scans not past the limit): what follows is not counted.
    bool cut = false;
};

// Reads the JPEG from the start marker at in's position: the segments before the frame
// header are skipped by their lengths, the first frame header read, and then every
// segment and scan walked to the end marker, each scan's coded data stepped over to the
// next marker. False when the bytes do not start a JPEG or end, or hold a scan or the end,
// before any frame header.
bool read(DeviceBytes &in, Frame *frame);

} // namespace JpegHeader
