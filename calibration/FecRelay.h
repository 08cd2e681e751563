#pragma once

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

    struct Calibration
    {
        double model[6] = {0, 0, 0, 0, 0, 0};
        int maxLevel = 0;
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
