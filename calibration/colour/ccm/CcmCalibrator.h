#pragma once

#include "ColorInfo.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The working object of one colour-correction calibration run.
//
// It is built once per run from the ISP gamma curve and the gain settings;
// then, for every light, prepare() takes the chart measurement and the fit
// settings, fit() finds the 3 x 3 matrix by a greedy random search judged after
// the gamma curve, measures the colour errors, limits the saturation and draws
// the a*b* report into colorErrorImage, and applyToImage() renders the
// corrected preview of the light's capture.
//
// Patch tables are 24 x 3 (rows = patches in chart order, columns R, G, B);
// a matrix acts on column vectors (R, G, B): rows are output channels.
class CcmCalibrator
{
public:
    static constexpr int kPatchCount = 24;
    static constexpr int kMaxGammaPoints = 45;
    static constexpr int kGammaLutSize = 4097;
    // Background and report size (columns x rows) of the a*b* plot.
    static constexpr int kPlotWidth = 1801;
    static constexpr int kPlotHeight = 2001;

    // The run's random numbers come from a generator seeded 0xFFFFFFFF that
    // the object owns.
    CcmCalibrator(const float *gammaCurve, int count, bool autoGain, float digitalGain);
    // The run's random numbers come from rng, which must outlive the object.
    CcmCalibrator(const float *gammaCurve, int count, bool autoGain, float digitalGain,
                  cv::RNG &rng);
    ~CcmCalibrator();
    CcmCalibrator(const CcmCalibrator &) = delete;
    CcmCalibrator &operator=(const CcmCalibrator &) = delete;

    // Readies the object for one light. targetColors is 24 x 3 R, G, B
    // (0..255); weights holds 24 single-channel values, patches 0..23 in
    // row-major order; wbMode 1 takes the gains as given, any other value
    // computes them from the grey patches.
    void prepare(const ColorInfo &info, cv::Mat targetColors, cv::Mat weights, int wbMode,
                 float gainR, float gainG, float gainB, int saturation);
    // The whole fit of the prepared light.
    void fit();
    // Renders the corrected preview: in is a 16-bit B, G, R image, matrix 3 x 3
    // float. Returns false (and leaves out empty) for any other input.
    bool applyToImage(cv::Mat &out, const cv::Mat &in, const cv::Mat &matrix) const;

    // --- stages, public for the page and for tests ---

    void buildGammaGrid();
    int interpolateGamma(int x) const;
    // Gains R, G, B (1 x 3 float) that make the grey patches 19..21 neutral.
    cv::Mat autoWbGains();
    // The a*b* plane (float BGR, kPlotHeight x kPlotWidth) with b* upwards.
    static cv::Mat &makeAbBackground(cv::Mat &out);

    float computeAutoGain(const cv::Mat &camera);
    cv::Mat searchMatrix(const cv::Mat &camera, const cv::Mat &target);
    double colorCost(const cv::Mat &reference, const cv::Mat &candidate) const;
    static cv::Mat lumaMatrix(const cv::Mat &colors);
    cv::Mat randomPerturbation();
    static cv::Mat nextCandidate(const cv::Mat &best, const cv::Mat &perturbation);
    // The search's mapping of a candidate colour through the gamma table.
    double gammaMapped(double value) const;

    cv::Mat &applyCcmAndGamma(cv::Mat &out, const cv::Mat &camera, const cv::Mat &matrix) const;
    static void rgbToLab(const cv::Mat &rgb, cv::Mat &L, cv::Mat &a, cv::Mat &b);
    void computeColorErrors(const cv::Mat &camera, const cv::Mat &reference,
                            const cv::Mat &matrix);
    // The statistics of the six L*a*b* vectors as they stand.
    void measureLabErrors();
    static cv::Mat &scaleSaturation(cv::Mat &out, cv::Mat &matrix, float factor);
    // The factor that brings a measured saturation to the bound it crossed,
    // 0 when it lies inside [lower, upper].
    static float saturationBoundFactor(float measured, float lower, float upper);
    // Steps after the search: measure the matrix, rescale it once towards the
    // saturation band when it lies outside, apply saturationPercent; matrix is
    // replaced by the final one. Returns the number of measurements.
    int limitSaturation(const cv::Mat &camera, const cv::Mat &reference, cv::Mat &matrix);

    void writeColorErrorReport();
    // The four statistics lines of the report, as drawn.
    std::array<std::string, 4> colorErrorReportLines() const;
    // Plot index (0 = -80) of an a* (maxValue 99) or b* (maxValue 119) value
    // truncated toward zero, -1 outside the plot.
    static int plotIndex(float value, int maxValue);

    // --- members, in this order ---

    cv::Mat ccm;
    cv::Mat wbGains;
    cv::Mat colorErrorImage;
    float digitalGain = 1.0f;
    float measuredSaturation = 0.0f;
    float chromaErrorMean = 0.0f;
    float chromaErrorMax = 0.0f;
    float colorErrorMean = 0.0f;
    float colorErrorMax = 0.0f;
    float chromaErrorCorrMean = 0.0f;
    float chromaErrorCorrMax = 0.0f;
    float saturationUpper = 0.0f;
    float saturationLower = 0.0f;
    cv::Mat cameraRgb;
    cv::Mat patchWeights;
    cv::Mat targetRgb;
    cv::Mat idealRgb;
    cv::Mat referenceL;
    cv::Mat referenceA;
    cv::Mat referenceB;
    cv::Mat correctedL;
    cv::Mat correctedA;
    cv::Mat correctedB;
    int saturationPercent = 100;
    int gammaCount = 0;
    int gammaX[kMaxGammaPoints] = {};
    int gammaY[kMaxGammaPoints] = {};
    std::unique_ptr<uint16_t[]> gammaLut;
    bool autoGainEnabled = false;

    // --- what the last operations report ---

    // The texts of the last report as a reader reads them (a triangle drawn before an
    // error's name stands as a capital delta), each with the start of its baseline in
    // colorErrorImage; the four statistics lines are marked as such. A view that shows
    // the report smaller than its size writes them again in a readable font.
    struct ReportText
    {
        std::string text;
        cv::Point origin;
        bool statistics = false;
    };
    std::vector<ReportText> colorErrorTexts;

    // Iterations of the last search (115,129 with the fixed constants).
    int lastSearchIterations = 0;
    // Colour-error measurements of the last fit: 1, 2 or 3.
    int lastEvaluationCount = 0;
    // Grey patches (of 19..21) that the last automatic white-balance gains and
    // the last automatic digital gain could use; fewer than 3 means patches
    // with a dark channel were left out, 0 that neutral values were used.
    int wbGreyPatchesUsed = 3;
    int gainGreyPatchesUsed = 3;

private:
    void init(const float *gammaCurve, int count, bool autoGain, float gain);

    cv::RNG ownRng_;
    cv::RNG &rng_;
};
