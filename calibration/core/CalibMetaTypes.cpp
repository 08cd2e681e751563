/*
 * Registers the argument types of the calibration tool's signals with Qt's meta-type system, so
 * queued connections between threads can carry them.
 */
#include "CalibMetaTypes.h"

void registerCalibMetaTypes()
{
    // Each type is registered under every spelling a signal signature may use, because a queued
    // argument is looked up by its spelled name.
    qRegisterMetaType<cv::Mat>("Mat");
    qRegisterMetaType<cv::Mat>("cv::Mat");
    qRegisterMetaType<QMap<QString, cv::Mat>>("QMap<QString,Mat>");
    qRegisterMetaType<QMap<QString, cv::Mat>>("QMap<QString,cv::Mat>");
    qRegisterMetaType<QMap<int, cv::Mat>>("QMap<int,cv::Mat>");
    qRegisterMetaType<QMap<int, cv::Mat>>("QMap<int,Mat>");
    qRegisterMetaType<ColorInfo>("ColorInfo");
    qRegisterMetaType<QMap<QString, ColorInfo>>("QMap<QString,ColorInfo>");
    qRegisterMetaType<QVector<bool>>("QVector<bool>");
    qRegisterMetaType<uint8_t>("uint8_t");
}
