/*
 * Measures the chart patches of one or all lights from a snapshot taken before the run.
 * makeChartRunSnapshot picks the lights, chartRunFits checks every grid against its image, and
 * runChartMeasure measures the lights in order, handing each result to a callback and checking the
 * stop token between lights. The remaining functions build previews, phrase the question about
 * lights not yet measured, and measure an already demosaiced three-channel picture into 24 rows.
 */
#include "ChartMeasureRun.h"

#include "PatchGrid.h"
#include "RawInput.h"

#include <opencv2/imgproc.hpp>

// With findMode 1 only currentLight is taken; any other value takes every light. A light is
// skipped silently when its index has no name or centres, or when its image is missing or empty.
// The snapshot's cv::Mat headers share pixel data with lightImages.
ChartRunSnapshot makeChartRunSnapshot(int findMode, int currentLight, const QStringList &lightNames,
                                      const QMap<QString, cv::Mat> &lightImages,
                                      const QVector<QVector<QPointF>> &lightCentres, int patchWidth,
                                      int patchHeight, int bayerPattern)
{
    ChartRunSnapshot snapshot;
    snapshot.patchWidth = patchWidth;
    snapshot.patchHeight = patchHeight;
    snapshot.bayerPattern = bayerPattern;
    auto add = [&](int index) {
        if (index < 0 || index >= lightNames.size() || index >= lightCentres.size())
            return;
        const QString &name = lightNames.at(index);
        const auto image = lightImages.constFind(name);
        if (image == lightImages.constEnd() || image->empty())
            return;
        snapshot.lights.append({index, name, *image, lightCentres.at(index)});
    };
    if (findMode == 1) {
        add(currentLight);
    } else {
        for (int i = 0; i < lightNames.size(); ++i)
            add(i);
    }
    return snapshot;
}

// An empty snapshot counts as not fitting. One light whose grid does not fit its image rejects the
// whole run.
bool chartRunFits(const ChartRunSnapshot &snapshot)
{
    if (snapshot.lights.isEmpty())
        return false;
    for (const ChartRunSnapshot::Light &light : snapshot.lights)
        if (!PatchGrid::gridFits(light.centres, snapshot.patchWidth, snapshot.patchHeight, light.image.cols,
                                 light.image.rows))
            return false;
    return true;
}

// The stop token is checked only before each light, so a light that has started is always finished
// and reported. progress is an integer percent; with three lights it reads 33, 66, then 100. When
// there are no lights the loop never runs, so count is never a divisor. The return value is the
// number of lights reported.
int runChartMeasure(const ChartRunSnapshot &snapshot, const StopToken &stop,
                    const std::function<void(const ChartLightResult &)> &onLight)
{
    const int count = snapshot.lights.size();
    // work is reused by every measureLight call of the run.
    cv::Mat work; // one 16-bit B, G, R buffer for every light of the run
    int done = 0;
    for (const ChartRunSnapshot::Light &light : snapshot.lights) {
        if (stop.stopRequested())
            break;
        ChartLightResult result;
        result.index = light.index;
        result.name = light.name;
        result.measured = PatchGrid::measureLight(light.image, snapshot.bayerPattern, light.centres,
                                                  snapshot.patchWidth, snapshot.patchHeight, work, result.info,
                                                  &result.marked);
        ++done;
        result.progress = done * 100 / count;
        if (onLight)
            onLight(result);
    }
    return done;
}

// Returns an empty string when every light has been measured. Each missing name is followed by a
// space, which also separates the last one from the question text.
QString unsavedLightsQuestion(const QStringList &lightNames, const QStringList &measuredNames)
{
    QString missing;
    for (const QString &name : lightNames)
        if (!measuredNames.contains(name, Qt::CaseSensitive))
            missing += name + QLatin1Char(' ');
    if (missing.isEmpty())
        return QString();
    return missing + QStringLiteral("has not completed the patch information search,")
           + QStringLiteral(" whether to save it?");
}

cv::Mat chartLightPreview(const cv::Mat &raw, int bayerPattern)
{
    cv::Mat rgb, preview;
    demosaicToRgb(raw, rgb, bayerPattern);
    // Scaling by 1/256 maps the 16-bit range onto 8 bits: 32768 becomes 128, and 65535 gives
    // 255.996, which saturates to 255.
    rgb.convertTo(preview, CV_8U, 1.0 / 256.0);
    return preview;
}

cv::Mat chartResultPreview(const cv::Mat &markedBgr)
{
    cv::Mat rgb;
    // An empty input gives an empty result.
    if (!markedBgr.empty())
        cv::cvtColor(markedBgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

bool measurePicture(const cv::Mat &picture, const QVector<QPointF> &centres, int w, int h, cv::Mat &rows)
{
    // The picture must have three channels and exactly kPatches centres. A centre passes when its
    // measuring rectangle overlaps the image at all, so a rectangle that lies partly outside is
    // still accepted here.
    if (picture.empty() || picture.channels() != 3 || centres.size() != PatchGrid::kPatches)
        return false;
    const cv::Rect image(0, 0, picture.cols, picture.rows);
    for (const QPointF &c : centres)
        if ((PatchGrid::measuringRect(c, w, h) & image).empty())
            return false;
    ColorInfo info;
    if (!PatchGrid::measureChart(picture, centres, w, h, info))
        return false;
    // rows is written only after measureChart succeeds, holding one R, G, B row per patch.
    cv::Mat out(PatchGrid::kPatches, 1, CV_32FC3);
    for (int i = 0; i < PatchGrid::kPatches; ++i)
        out.at<cv::Vec3f>(i, 0) = cv::Vec3f(info.r[i], info.g[i], info.b[i]);
    rows = out;
    return true;
}
