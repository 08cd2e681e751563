#pragma once

#include "ConfigDat.h"

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>

// The processing of our ISP simulator, headless: a raw frame and the configuration in,
// an 8-bit YUV 4:2:2 semi-planar frame (and an 8-bit BGR picture) out. The program
// around it (programs/simulator_main.cpp) only handles files and arguments.

// What a normalised raw name tells: the last ten "_" fields of
// "<tag>_W_H_bits_bayer_iso_exposureMs_Rx1024_Bx1024_1024_1024.raw".
struct SimRawName
{
    int width = 0;
    int height = 0;
    int bits = 0;
    int bayer = 0;        // 0 BGGR, 1 GBRG, 2 GRBG, 3 RGGB
    int iso = 0;
    int exposureMs = 0;
    int redGain1024 = 1024;
    int blueGain1024 = 1024;
};

// False when the name does not follow that pattern (a captured name that was never
// normalised, for one) or a field is out of range.
bool parseSimRawName(const QString &fileName, SimRawName *out);

// The pipeline's settings, taken from the configuration.
struct IspSettings
{
    // Modules switched on in the PipeLine table.
    bool blc = false, dpc = false, awbGain = false, demosaic = false, ctk = false, gamma = false, csm = false,
         conv422 = false;
    // Black levels R, Gr, Gb, B in the 12-bit scale.
    std::array<double, 4> blackLevel12{{0, 0, 0, 0}};
    // Colour matrix applied to linear R, G, B (row-major) and offsets in the 12-bit scale.
    std::array<double, 9> ccm{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    std::array<double, 3> ccmOffset12{{0, 0, 0}};
    QString ccmRow; // name of the chosen regCoeff row, empty for the identity
    // Gamma knots: 45 inputs and outputs in the 12-bit scale.
    std::array<double, 45> gammaX{};
    std::array<double, 45> gammaY{};
    bool gammaValid = false;
};

// Reads the settings that the raw needs (the colour matrix is chosen by the raw's
// gains). False with a reason when the configuration lacks the pipeline table or a
// table that an enabled module needs is malformed.
bool ispSettingsFromConfig(const ConfigDat &config, const SimRawName &raw, IspSettings *out, QString *error);

struct IspOutput
{
    QByteArray nv16;  // W*H luma, then W*H interleaved U, V (one pair per two pixels)
    cv::Mat bgr8;     // the picture after gamma, CV_8UC3
};

// Runs the enabled modules on a raw of W x H samples at the name's bit depth (CV_16UC1).
IspOutput runIspPipeline(const cv::Mat &raw16, const SimRawName &raw, const IspSettings &settings);

// The stages, exposed for tests. All work on normalised floats (1.0 = full scale).
// Levels in the 12-bit scale, moved to the raw's depth (times 2^(bits - 12)).
void ispBlackLevel(cv::Mat &bayer, int bayerPattern, const std::array<double, 4> &levels12, int bits);
void ispDefectPixels(cv::Mat &bayer);
void ispWhiteBalance(cv::Mat &bayer, int bayerPattern, double redGain, double blueGain);
cv::Mat ispDemosaic(const cv::Mat &bayer, int bayerPattern, bool openCv); // CV_32FC3, B G R
void ispColourMatrix(cv::Mat &bgr, const IspSettings &settings);
cv::Mat ispGamma8(const cv::Mat &bgr, const IspSettings &settings);   // CV_8UC3
QByteArray ispToNv16(const cv::Mat &bgr8, bool csm, bool conv422);

// The Bayer channel (0 R, 1 Gr, 2 Gb, 3 B) of pixel (row, col) for a pattern.
int ispBayerChannel(int bayerPattern, int row, int col);
