#pragma once

#include <array>
#include <cstdint>

// One row of a simulator module list: a module of the simulator's pipeline, whether it
// runs and whether the simulator dumps a picture after it.
struct SimModuleEntry
{
    char name[16];    // NUL-terminated
    uint8_t enable;   // non-zero: the module is in the pipeline
    char version[16]; // NUL-terminated
    uint8_t dbgpng;   // non-zero: PNG dump after the module
    uint8_t dbgyuv;   // non-zero: YUV dump after the module
};

constexpr int kSimModuleCount = 26;

// Fills list[index]; false, with the row untouched, when a name or version does not
// fit its 16 bytes with the terminator.
bool setSimModuleEntry(SimModuleEntry *list, int index, const char *name, uint8_t enable, const char *version,
                       uint8_t dbgpng, uint8_t dbgyuv);

// The module list with which the luma-noise YUV generation runs the simulator: the
// modules from black level to the 4:2:2 conversion that make a YUV frame, every version
// "V1", YUV dumps after CONV422 and CGC.
std::array<SimModuleEntry, kSimModuleCount> makeYuvWorkerModuleList();
