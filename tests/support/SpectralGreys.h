#pragma once

// Grey colour charts rendered from the CIE illuminant spectra of the test data
// (CGATS text: SPECTRAL_START_NM, SPECTRAL_END_NM, SPECTRAL_BANDS, then the
// values between BEGIN_DATA and END_DATA) through three Gaussian channel
// sensitivities. Header-only; QtTest fails the test when a file is missing.

#include "ColorInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>
#include <cmath>
#include <vector>

namespace SpectralGreys {

// Peak and width (nm) of the R, G and B sensitivities.
constexpr double kPeak[3] = {600, 535, 460};
constexpr double kWidth[3] = {32, 38, 28};
// Reflectance of the neutral patches 18..23, lightest first.
constexpr double kGreyReflectance[6] = {0.90, 0.59, 0.36, 0.19, 0.09, 0.031};
// Level of the lightest grey's strongest channel on the 16-bit scale.
constexpr double kWhiteLevel = 52000;

struct Spectrum
{
    double start = 0, step = 0;
    std::vector<double> values;
    bool valid() const { return values.size() >= 2 && step > 0; }
    double at(double nm) const
    {
        const double pos = (nm - start) / step;
        if (pos < 0 || pos > double(values.size() - 1))
            return 0;
        const size_t i = std::min(size_t(pos), values.size() - 2);
        const double f = pos - double(i);
        return values[i] * (1 - f) + values[i + 1] * f;
    }
};

// The file under $TONVIX_DATA/colord/illuminant, e.g. "CIE-D65".
inline Spectrum readIlluminant(const QString &path)
{
    Spectrum s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return s;
    const QString text = QString::fromLatin1(file.readAll());
    auto number = [&](const char *key) {
        const QRegularExpression re(QStringLiteral("%1\\s+([0-9.]+)").arg(QLatin1String(key)));
        return re.match(text).captured(1).toDouble();
    };
    const double first = number("SPECTRAL_START_NM"), last = number("SPECTRAL_END_NM");
    const int bands = int(number("SPECTRAL_BANDS"));
    const int begin = text.indexOf(QLatin1String("BEGIN_DATA\n")), end = text.indexOf(QLatin1String("END_DATA\n"), begin + 1);
    if (bands < 2 || begin < 0 || end < 0)
        return s;
    const QStringList fields =
        text.mid(begin + 11, end - begin - 11).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (fields.size() != bands)
        return s;
    for (const QString &f : fields)
        s.values.push_back(f.toDouble());
    s.start = first;
    s.step = (last - first) / double(bands - 1);
    return s;
}

// Camera response (R, G, B) of a perfect white under the illuminant, 380..780 nm.
inline std::array<double, 3> whiteResponse(const Spectrum &s)
{
    std::array<double, 3> rgb{0, 0, 0};
    for (int nm = 380; nm <= 780; ++nm) {
        const double power = s.at(nm);
        for (int c = 0; c < 3; ++c) {
            const double z = (nm - kPeak[c]) / kWidth[c];
            rgb[size_t(c)] += power * std::exp(-0.5 * z * z);
        }
    }
    return rgb;
}

// A chart whose every patch is grey: patches 18..23 the grey row, the others
// the middle grey. exposure scales the whole chart.
inline ColorInfo greyChart(const Spectrum &s, double exposure = 1.0)
{
    const std::array<double, 3> white = whiteResponse(s);
    const double peak = std::max({white[0], white[1], white[2]});
    ColorInfo info;
    for (int p = 0; p < ColorInfo::kPatchCount; ++p) {
        const double reflectance = p >= 18 ? kGreyReflectance[p - 18] : 0.36;
        const double k = kWhiteLevel * exposure * reflectance / peak;
        info.r[p] = float(white[0] * k);
        info.g[p] = float(white[1] * k);
        info.b[p] = float(white[2] * k);
    }
    return info;
}

} // namespace SpectralGreys
