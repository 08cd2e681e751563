#pragma once

#include "jpgParse.h"

// What a look at a file's header finds before it is loaded: the kind of object the
// factory makes of it and what loading it and rendering its first frame hold.
struct FileClaim
{
    int kind = -1;        // ImageKind; -1 when the factory refuses the file
    PictureLoadCost cost; // zero when refused
};

// The fewest bits one pixel of a raw or YUV file takes in the file: 10-bit packed
// samples (12-bit packed, 4:2:0 YUV and 2-byte samples take more).
constexpr int kFewestFileBitsPerPixel = 10;

// What a raw or YUV file of fileBytes holds at once while it is loaded and its first
// frame rendered (peak), and while it is shown (held): its bytes, kept by the object,
// beside the largest picture the file can give (at most one pixel per 10 bits of the
// file, at most 4 bytes a pixel in R, G, B rows rounded up to 4 bytes), and during the
// render one more buffer of at most the file's size (the 8-bit Bayer mosaic that is
// demosaiced, or the 4:2:2 samples rearranged for the colour conversion). A header or a
// layout can only make the picture smaller. Zero for a size the factory refuses.
PictureLoadCost rawLoadCost(int64_t fileBytes);

// Reads the header of the file at path (no more than a picture decoder's look and the
// first bytes): a picture its header says fits is costed by jpgParse::loadCost and
// claimed as a decoded picture, shown from its own pixels; any other readable file as
// the raw, packed raw or headerless file its first bytes make it, costed by rawLoadCost.
// A file that is empty, too large for the factory or unreadable, and a picture whose
// header claims more than the limits, are refused. A picture that then fails to decode
// becomes another kind of object in the factory: the claim no longer holds for it.
FileClaim claimFile(const QString &path);
