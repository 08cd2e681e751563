#pragma once

#include "jpgParse.h"

#include <QImage>
#include <QSize>

class QIODevice;

// The format the viewer reads a file as, chosen from a look at its header and first
// bytes. The compare's claims and the factory both choose through chooseFileFormat.
struct FileFormat
{
    int kind = -1;          // ImageKind; -1 when the file is refused
    int undecodedKind = -1; // the kind its first bytes give as no picture: a raw container, a
                            // packed raw or a headerless file; what a picture that fails to
                            // decode becomes
    int64_t fileBytes = 0;  // the file's size, 1 to kMaxFileBytes unless refused
    // A picture (kKindDecoded): what its header claims.
    QSize pictureSize;
    QImage::Format pictureFormat = QImage::Format_Invalid;
    int64_t decodedBytes = 0;
};

// Looks at the file open for reading in `file` from its start: a picture an image
// plug-in reads by its content (never its name) and whose header claims a size within
// the limits is kKindDecoded; any other file is what its first 21 bytes make it. A file
// that is empty or above kMaxFileBytes, one that can not be read, and a picture whose
// header claims more than the limits (a JPEG: or more scans) are refused. Decodes nothing.
FileFormat chooseFileFormat(QIODevice &file);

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

// The format chooseFileFormat finds for the file at path, with its cost: a picture is
// costed by jpgParse::loadCost and claimed as a decoded picture, shown from its own
// pixels; any other file as the raw, packed raw or headerless file its first bytes make
// it, costed by rawLoadCost. What chooseFileFormat refuses is refused. A picture that then fails to decode
// becomes another kind of object in the factory: the claim no longer holds for it.
FileClaim claimFile(const QString &path);
