#pragma once

#include <QString>

// What the main window hands to the capture window.
struct CaptureToolParam
{
    QString uiFilePath;     // the UI description the main window has loaded
    QString sensorListPath; // "./config/SensorList.json"
    QString deviceIp;       // the board's address from the main window's settings
    QString devicePort;
};
