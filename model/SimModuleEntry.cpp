/*
 * Fills fixed-size module rows and builds the module list for YUV generation from a static table
 * of names, enable flags and YUV-dump flags. setSimModuleEntry checks that both texts fit, then
 * zeroes the row and copies them, so every stored text is NUL-terminated.
 */
#include "SimModuleEntry.h"

#include <cstring>

bool setSimModuleEntry(SimModuleEntry *list, int index, const char *name, uint8_t enable, const char *version,
                       uint8_t dbgpng, uint8_t dbgyuv)
{
    // Only a negative index is refused; the caller must keep index within the list.
    if (!list || index < 0 || !name || !version)
        return false;
    SimModuleEntry &row = list[index];
    // Each text may hold at most 15 characters; a longer one returns false before the row is
    // touched.
    if (std::strlen(name) >= sizeof row.name || std::strlen(version) >= sizeof row.version)
        return false;
    // Zeroing first leaves the terminator and all unused bytes at 0.
    std::memset(&row, 0, sizeof row);
    std::memcpy(row.name, name, std::strlen(name));
    std::memcpy(row.version, version, std::strlen(version));
    row.enable = enable;
    row.dbgpng = dbgpng;
    row.dbgyuv = dbgyuv;
    return true;
}

std::array<SimModuleEntry, kSimModuleCount> makeYuvWorkerModuleList()
{
    struct Row
    {
        const char *name;
        uint8_t enable;
        uint8_t dbgyuv;
    };
    static const Row rows[kSimModuleCount] = {
        {"BLC", 1, 0},       {"DPC", 1, 0},         {"AWBG", 1, 0},     {"HDR_MERGE", 0, 0}, {"BAYER_NR", 0, 0},
        {"LSC", 0, 0},       {"LSC2", 0, 0},        {"HDR_TMO", 0, 0},  {"ADRC", 0, 0},      {"GIC", 0, 0},
        {"ZVDM", 1, 0},      {"CTK", 1, 0},         {"ZVGAMMA", 1, 0},  {"WDR", 0, 0},       {"ZVDEHAZE", 0, 0},
        {"CSM", 1, 0},       {"CONV422", 1, 1},     {"ZVCNR", 0, 0},    {"MFNR", 0, 0},      {"ZVUVNR", 0, 0},
        {"Y_NR", 0, 0},      {"ZVSHARPEN", 0, 0},   {"ZVEDGEFILTER", 0, 0}, {"SCALING", 0, 0}, {"CGC", 0, 1},
        {"FISH", 0, 0},
    };
    std::array<SimModuleEntry, kSimModuleCount> list{};
    // The result is not checked, since no name in the table exceeds 12 characters. Every row gets
    // version "V1" and PNG dumps off.
    for (int i = 0; i < kSimModuleCount; ++i)
        setSimModuleEntry(list.data(), i, rows[i].name, rows[i].enable, "V1", 0, rows[i].dbgyuv);
    return list;
}
