/*
 * Turns lens-shading records into OpenCV tables, and turns QStrings into heap C strings that
 * freeCString releases.
 */
#include "CalibTypes.h"

#include <cstring>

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
    // toLatin1 turns characters outside Latin-1 into '?'. The extra byte holds the terminator.
    char *out = new char[size_t(bytes.size()) + 1];
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = '\0';
    return out;
}

void freeCString(char *text)
{
    delete[] text;
}
