#pragma once

#include "FecLdchRun.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

// Carries the FEC worker's results to the calibration window's thread. The worker
// puts them here under the relay's lock and emits; the window's handlers take them on
// its own thread.
class FecRelay : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A good run's record, with the number the window gave the run when it started.
    struct Calibration
    {
        quint64 run = 0;
        FecLdchRecord record;
    };

    // Worker side.
    void addCornerImage(const QString &path);
    void setCalibration(const Calibration &result);

    // Window side.
    QStringList takeCornerImages();
    Calibration calibration() const;

signals:
    void cornerImagesWritten();
    void calibrated();

private:
    mutable std::mutex mMutex;
    QStringList mCornerImages;
    Calibration mCalibration;
};
