#pragma once

#include <QString>

// What the main window hands to the capture window.
struct CaptureToolParam
{
    QString uiFilePath;
    QString sensorListPath;
    QString ip;
    QString port;
};
