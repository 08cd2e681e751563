#pragma once

// What the luma page's YUV files were made through of the IQ file: the values the
// simulator's configuration took from it when a YUV run wrote it. The BLC block holds the
// ISO-50 black levels, the CCM block each CCM light's white-balance gains; the simulator
// subtracts the first and picks its colour matrix by the second. A YUV is measured only
// while the IQ file still holds what it was made through.

#include <QString>
#include <QVector>

#include <array>

struct YuvMadeThrough
{
    // One light of the CCM block: its name and its R and B gains, as the IQ file holds them.
    struct LightGains
    {
        QString name;
        float red = 0.0f;
        float blue = 0.0f;

        bool operator==(const LightGains &other) const
        {
            return name == other.name && red == other.red && blue == other.blue;
        }
        bool operator!=(const LightGains &other) const { return !(*this == other); }
    };

    // ISO-50 R, Gr, Gb, B on the 12-bit scale, as the IQ file holds them (0 for one it lacks).
    std::array<float, 4> blackLevels{{0.0f, 0.0f, 0.0f, 0.0f}};
    // The CCM lights in the IQ file's order.
    QVector<LightGains> awbGains;

    bool operator==(const YuvMadeThrough &other) const
    {
        return blackLevels == other.blackLevels && awbGains == other.awbGains;
    }
    bool operator!=(const YuvMadeThrough &other) const { return !(*this == other); }
};

// "64.2/64/64/64.1": the levels, each in the fewest digits that give it back exactly.
QString blackLevelsText(const YuvMadeThrough &values);
// "D65 1.947/1.452, A 1.152/2.468": the lights of lights, in order; "none" for no light.
QString lightGainsText(const QVector<YuvMadeThrough::LightGains> &lights);
// What changed from then to now, as the refusal names it ("black levels 64/64/64/64, now
// 160/160/160/160"); for the gains only the lights that differ on either side are named.
// Empty when nothing changed.
QString yuvMadeThroughChange(const YuvMadeThrough &then, const YuvMadeThrough &now);
