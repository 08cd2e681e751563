/*
 * Each setter stores its value under mMutex and emits only after the lock is released.
 * takeCornerImages empties the list by swapping, so each path reaches the window once, and
 * calibration returns a copy of the last result.
 */
#include "FecRelay.h"

void FecRelay::addCornerImage(const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCornerImages.append(path);
    }
    emit cornerImagesWritten();
}

void FecRelay::setCalibration(const Calibration &result)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalibration = result;
    }
    emit calibrated();
}

QStringList FecRelay::takeCornerImages()
{
    std::lock_guard<std::mutex> lock(mMutex);
    QStringList taken;
    taken.swap(mCornerImages);
    return taken;
}

FecRelay::Calibration FecRelay::calibration() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalibration;
}
