#pragma once

#include "SensorInfo.h"

#include <QString>

// The copy of the capture window's settings that a job takes on the GUI thread when it
// starts; the job reads nothing else of the window.
struct CaptureJobSettings
{
    // Connection.
    QString ip;
    QString port; // decimal text, as in TXT_PORT

    // Folders and names.
    QString savePath = QStringLiteral("./raw_capture/");
    QString moduleName;
    QString sensorName;
    QString lightName;
    QString tryFolder = QStringLiteral("./try_exp/");
    QString yuvFolder = QStringLiteral("./yuv/");

    // Raw frame size as entered (RES_W_TXT, RES_H_TXT) and as sent (low 16 bits).
    QString resWText;
    QString resHText;
    quint16 captureWidth = 0;
    quint16 captureHeight = 0;

    // Manual sweep.
    double gainBegin = 1;
    double gainStep = 1;
    double gainEnd = 1;
    double expBegin = 0.01; // seconds
    double expStep = 0.01;
    double expEnd = 0.01;
    bool manualStep = false;

    // Conversion gain check boxes, exposure mode, frame counts, multi-frame, lens.
    bool normalMode = true;
    bool lcgMode = false;
    bool hcgMode = false;
    int exposureMode = 0; // 0 manual, 1 automatic
    int frameNumManual = 1;
    int frameNumAuto = 1;
    bool multiFrame = false;
    quint32 vcmPosition = 0;
    int gainModeIndex = 2;  // 0 lcg, 1 hcg, 2 normal
    int lightModeIndex = 2; // 0 lowL, 1 highL, 2 normL

    SensorInfo sensor;

    // Automatic exposure search.
    double gainRangeBegin = 1;
    double gainRangeEnd = 16;
    double expRangeBegin = 0.001;
    double expRangeEnd = 0.033;
    bool searchByMaxLuma = true;
    int targetMaxLuma = 200;
    int targetMaxLumaTol = 10; // percent
    bool antiFlicker50Hz = false;
    int blackLevels[4] = {0, 0, 0, 0}; // R, Gr, Gb, B on the 16-bit scale
    int bayerOrder = 0;

    // YUV capture.
    int yuvFrameNum = 1;

    // Every wait of the job is multiplied by this (tests make it small).
    double waitScale = 1.0;
};
