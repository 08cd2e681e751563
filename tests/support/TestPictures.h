#pragma once

#include <opencv2/imgcodecs.hpp>

#include <QString>
#include <QtGlobal>

// A public sample picture of the set-up step; a missing picture fails the test.
inline cv::Mat readTestPicture(const QString &name, int flags = cv::IMREAD_GRAYSCALE)
{
    const QString path = QStringLiteral(TONVIX_DATA "/opencv/") + name;
    cv::Mat image = cv::imread(path.toStdString(), flags);
    if (image.empty())
        qFatal("missing test picture %s (run scripts/setup.sh)", qPrintable(path));
    return image;
}
