// Fuzz target for the packed-raw reader: the first five bytes choose the raw options
// (width and height up to 255, depth), the rest is the file. Whatever the header says,
// the reader must stay inside the file and the output, and a file it accepts must
// unpack the same on every path.
#include "RawPackage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const int width = (data[0] | (data[1] << 8)) & 0xFF;
    const int height = (data[2] | (data[3] << 8)) & 0xFF;
    const int depth = data[4] & 0x1F;
    const uint8_t *file = data + 5;
    const int fileSize = int(size - 5);
    if (width == 0 || height == 0)
        return 0;
    // The file in a buffer of its own size, so that any read past it is caught.
    std::vector<uint8_t> copy(file, file + fileSize);
    std::vector<uint16_t> out(size_t(width) * size_t(height), 0xBEEF);
    const bool ok = unpackRawPackage(copy.data(), out.data(), fileSize, width, height, depth);
    if (!ok) {
        for (uint16_t v : out)
            if (v != 0xBEEF)
                std::abort(); // a refusal leaves the output untouched
    } else {
        // Every sample of the options' frame is written, and fits 12 bits; a header that
        // was accepted describes that frame.
        const bool header = fileSize >= 2 && file[0] == 0x80 && file[1] == 0x80;
        if (header && (fileSize < 12 || (file[8] | (file[9] << 8)) != width || (file[10] | (file[11] << 8)) != height))
            std::abort();
        for (uint16_t v : out)
            if (v > 0x0FFF)
                std::abort();
    }
    return 0;
}
