#pragma once

#include "RunRecord.h"

#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include <opencv2/core.hpp>

// A text of a colour-error report, written again over the shown report.
struct CcmReportText
{
    QString text;
    QPoint origin;           // start of its baseline in the report
    bool statistics = false; // one of the statistics lines
};

// One light as the run fitted it: its matrix, gains, corrected chart and report.
struct CcmFittedLight
{
    QString light;
    cv::Mat matrix;     // 3 x 3 CV_32F
    cv::Mat gains;      // 1 x 3 CV_32F (R, G, B)
    cv::Mat corrected;  // the corrected chart, 8-bit B, G, R
    cv::Mat errorImage; // the colour-error report
    QVector<CcmReportText> errorTexts;
};

// What one CCM run made, and the names it is saved under: everything the CCM Save, its
// result selection and the preview saves write. Filled light by light as the run hands
// its lights over; kept whole once the run has ended well. Settings edited after the run
// (the saturation among them) do not change it, and it is saved only while the black
// levels and LSC tables its charts were measured through are still the ones in use.
struct CcmRunRecord
{
    QStringList lights;                     // the run's lights, in result order
    QMap<QString, cv::Mat> matrices;        // per light the fitted 3 x 3 CV_32F matrix
    QMap<QString, cv::Mat> wbGains;         // per light the white-balance gains, 1 x 3 CV_32F (R, G, B)
    int saturation = 100;                   // the saturation the run fitted at, in percent
    QVector<cv::Mat> correctedImages;       // per light in result order: the corrected chart, 8-bit B, G, R
    QVector<cv::Mat> errorImages;           // per light in result order: the colour-error report
    QVector<QVector<CcmReportText>> errorTexts; // per light in result order: the report's texts
    MeasuredThrough through;                // what every light's chart was measured through

    bool isEmpty() const { return lights.isEmpty(); }

    // Appends one fitted light (its results at position lights.size()).
    void add(const CcmFittedLight &fitted)
    {
        add(fitted.light, fitted.matrix, fitted.gains, fitted.corrected, fitted.errorImage, fitted.errorTexts);
    }
    void add(const QString &light, const cv::Mat &matrix, const cv::Mat &gains, const cv::Mat &corrected,
             const cv::Mat &errorImage, const QVector<CcmReportText> &texts)
    {
        lights.append(light);
        matrices.insert(light, matrix);
        wbGains.insert(light, gains);
        correctedImages.append(corrected);
        errorImages.append(errorImage);
        errorTexts.append(texts);
    }

    // The result name of light i: light + "_" + the run's saturation (e.g. "D65_100").
    QString resultName(int i) const
    {
        return lights.value(i) + QLatin1Char('_') + QString::number(saturation);
    }

    // The file name of preview i: light + the suffix format (one "%d") filled with the
    // run's saturation, e.g. "D65" + "_%d_ccm_result.png" -> "D65_100_ccm_result.png".
    QString previewName(int i, const char *suffix) const
    {
        return lights.value(i) + QString::asprintf(suffix, saturation);
    }
};
