#pragma once

#include <QString>

// What the main window hands to the calibration window.
struct CalibrationToolParam
{
    QString uiFilePath;
    QString savedIQPath;
    QString scenePath;
    QString reserved1;
    QString reserved2;
};
