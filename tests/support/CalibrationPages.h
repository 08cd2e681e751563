#pragma once

// What the calibration window's page tests share: paths in the source tree, the
// window's parameters, its log as lines, the scene answer of the IQ load and a
// colour chart rendered under a chosen light.

#include "CalibrationToolZV62x.h"
#include "ColorInfo.h"
#include "SceneSelectionDialog.h"
#include "ui_SceneSelectionDialog.h"

#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QStringList>

#include <cmath>

namespace calibpages {

inline QString repo(const QString &relative)
{
    return QDir(QStringLiteral(TONVIX_SOURCE_DIR)).filePath(relative);
}

inline CalibrationToolParam params()
{
    CalibrationToolParam p;
    p.uiFilePath = repo("config/ui/ui_isp21.json");
    return p;
}

inline QStringList logLines(const CalibrationToolZV62x &w)
{
    const QString text = w.logText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Picks "normal: day" in the scene dialog of an IQ load and accepts it. Answers
// true if d was that dialog.
inline bool chooseDayScene(QDialog *d)
{
    auto *o = qobject_cast<SceneSelectionDialog *>(d);
    if (!o)
        return false;
    const auto items = o->form->listWidget->findItems(QStringLiteral("normal: day"), Qt::MatchExactly);
    if (!items.isEmpty())
        o->form->listWidget->setCurrentItem(items.first());
    o->ok_on_clicked();
    return true;
}

// A chart whose grey row 18..23 lies at (log2 R/Y', log2 B/Y') = (u, v) for the
// weights 0.3, 0.42, 0.28, with coloured patches that depend on the light.
inline ColorInfo renderedChart(double u, double v)
{
    static const double greys[6] = {52000, 36000, 24000, 15000, 8500, 4000};
    ColorInfo info;
    for (int p = 0; p < 18; ++p) {
        info.r[p] = float(9000 + 1400 * (p % 6) + 3000 * u);
        info.g[p] = float(12000 + 900 * (p % 4) + 500 * (p / 6));
        info.b[p] = float(7000 + 1100 * (p % 5) + 3000 * v);
    }
    for (int k = 0; k < 6; ++k) {
        const double y = greys[k], r = std::exp2(u) * y, b = std::exp2(v) * y;
        info.r[18 + k] = float(r);
        info.b[18 + k] = float(b);
        info.g[18 + k] = float((y - 0.30 * r - 0.28 * b) / 0.42);
    }
    return info;
}

} // namespace calibpages
