#include "CalibTypes.h"

#include <cstring>

bool setSimModuleEntry(SimModuleEntry *list, int index, const char *name, uint8_t enable, const char *version,
                       uint8_t dbgpng, uint8_t dbgyuv)
{
    if (!list || index < 0 || !name || !version)
        return false;
    SimModuleEntry &row = list[index];
    if (std::strlen(name) >= sizeof row.name || std::strlen(version) >= sizeof row.version)
        return false;
    std::memset(&row, 0, sizeof row);
    std::memcpy(row.name, name, std::strlen(name));
    std::memcpy(row.version, version, std::strlen(version));
    row.enable = enable;
    row.dbgpng = dbgpng;
    row.dbgyuv = dbgyuv;
    return true;
}

void lscTableToMats(cv::Mat out[4], const LscTableRecord &record)
{
    for (int c = 0; c < 4; ++c) {
        out[c].create(17, 17, CV_16UC1);
        std::memcpy(out[c].ptr<uint16_t>(0), record.samples[c], sizeof record.samples[c]);
    }
}

char *qStringToCString(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    char *out = new char[size_t(bytes.size()) + 1];
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = '\0';
    return out;
}

void freeCString(char *text)
{
    delete[] text;
}
