#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

// The measured colour chart of one light source: the mean red, green and blue
// of each of the 24 patches, on the 16-bit scale of the corrected raw image
// (0..65535). Patches are numbered row-major over the 6 x 4 grid from the
// chart's first patch, so 18..23 are the neutral row, lightest first.
struct ColorInfo
{
    static constexpr int kPatchCount = 24;

    float r[kPatchCount] = {};
    float g[kPatchCount] = {};
    float b[kPatchCount] = {};
};

// QMap<QString, ColorInfo> is a meta type through this declaration as well.
Q_DECLARE_METATYPE(ColorInfo)
