#pragma once

// What the luma page's YUV files were made through of the IQ file: the simulator's
// configuration a YUV run wrote from it, kept as its parts (each block of config.dat and
// each lens-shading file beside it), and the values the refusal names then and now. The
// BLC block holds the ISO-50 black levels, the CCM block each CCM light's white-balance
// gains; the simulator subtracts the first and picks its colour matrix by the second. A
// YUV is measured only while the IQ file still gives the configuration it was made
// through.

#include <QByteArray>
#include <QMap>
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

    // One part of the simulator's configuration as the refusal names it ("the CCM block of
    // config.dat"), with a digest of its bytes.
    struct ConfigPart
    {
        QString name;
        QByteArray digest;

        bool operator==(const ConfigPart &other) const { return name == other.name && digest == other.digest; }
        bool operator!=(const ConfigPart &other) const { return !(*this == other); }
    };

    // ISO-50 R, Gr, Gb, B on the 12-bit scale, as the IQ file holds them (0 for one it lacks).
    std::array<float, 4> blackLevels{{0.0f, 0.0f, 0.0f, 0.0f}};
    // The CCM lights in the IQ file's order.
    QVector<LightGains> awbGains;
    // The raw size the configuration was written for: it takes the lens-shading tables of
    // that size, and a register of the HDR block depends on it.
    int configWidth = 0;
    int configHeight = 0;
    // The configuration's parts: config.dat's blocks in file order, the lens-shading
    // files (by path, in name order) after its LSC block. Empty when none was kept.
    QVector<ConfigPart> configParts;

    bool operator==(const YuvMadeThrough &other) const
    {
        return blackLevels == other.blackLevels && awbGains == other.awbGains && configWidth == other.configWidth
               && configHeight == other.configHeight && configParts == other.configParts;
    }
    bool operator!=(const YuvMadeThrough &other) const { return !(*this == other); }
};

// "64.2/64/64/64.1": the levels, each in the fewest digits that give it back exactly.
QString blackLevelsText(const YuvMadeThrough &values);
// "D65 1.947/1.452, A 1.152/2.468": the lights of lights, in order; "none" for no light.
QString lightGainsText(const QVector<YuvMadeThrough::LightGains> &lights);
// The parts of a configuration, given as the texts of its files by their paths relative
// to its folder ("config.dat", "lsc2_param_table/ref_lsc2_gain.dat", ...).
QVector<YuvMadeThrough::ConfigPart> simulatorConfigParts(const QMap<QString, QByteArray> &files);
// The name of config.dat's block of the title ("the CCM block of config.dat").
QString simulatorConfigBlockName(const QString &title);

// What changed from then to now, as the refusal names it: the first part of the
// configuration that differs ("the ZVGAMMA block of config.dat"), but for the BLC block
// the levels then and now ("black levels 64/64/64/64, now 160/160/160/160") and for the
// CCM block the gains, when those differ; for the gains only the lights that differ on
// either side are named. Where no part differs, the levels and the gains that do.
// Empty when nothing changed.
QString yuvMadeThroughChange(const YuvMadeThrough &then, const YuvMadeThrough &now);
