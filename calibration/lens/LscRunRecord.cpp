/*
 * Builds the names under which an LSC run's results are listed and its preview files are saved.
 */
#include "LscRunRecord.h"

QString lscResultName(const QString &light, int vignetting)
{
    return light + QLatin1Char('_') + QString::number(vignetting);
}

QString lscPreviewFileName(const LscRunRecord &record, int i)
{
    if (i < 0 || i >= record.previewLights.size())
        return QString();
    return lscResultName(record.previewLights.at(i), record.vignetting) + QStringLiteral("_lsc_result.png");
}
