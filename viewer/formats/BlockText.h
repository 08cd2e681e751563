#pragma once

#include "RawParse.h"

#include <QStringList>

// The texts the viewer's information pages show for a container's blocks. Each
// function works on the block bytes alone; a missing block is all zeros.
namespace BlockText {

// High byte, a dot, low byte, both decimal: 0x0102 gives "1.2".
QString versionText(u16 version);
// A NUL-padded text of at most `size` bytes (no NUL needed).
QString fixedText(const char *text, int size);

// The 20 rows of the frame-information page.
QStringList frameInfoRows(const FrameInfo &info);
// The 13 rows of the raw-format page; the four name rows come from the object's name
// lookups, or are empty when `names` is null (an image that is not a container).
QStringList rawFormatRows(const RawHeader &header, const RawParse *names);
// chipModel, ispVersion, aiqVersion.
QStringList platformRows(const PlatformInfo &info);

// Register dump lines: words (32-bit little-endian, the last partial word's missing
// bytes zero) from `bytes`, four a line, each line starting with its address in
// lower-case hex and ": ". The register page writes "%08X " per word; the ISPP page
// "%08X" then " %08X" on full lines; the last 1 to 4 words are always "%08X ".
QStringList registerLines(const QByteArray &bytes, uint32_t firstAddress, bool ispp);

// What a register page shows for an image: its register dump (the ISPP dump when `ispp`).
enum class DumpState {
    None,       // not a container, or a container without that dump: the page empties
    Unreadable, // the dump could not be read whole: the page stays as it was
    Listed      // *lines holds the dump's lines
};
DumpState registerDump(imageObject *image, bool ispp, QStringList *lines);

} // namespace BlockText
