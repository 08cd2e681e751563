// A large photograph of a chessboard as the FEC benchmarks use it: a board of square x
// square pixel fields over the whole side x side picture, some light falling off across
// it and a little sensor noise, written as a JPEG of quality 95 (about 10 MB at 8192).
#pragma once

#include <QString>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

inline bool writeChessboardPhotograph(const QString &path, int side, int square)
{
    cv::Mat picture(side, side, CV_8UC3);
    for (int y = 0; y < side; ++y) {
        auto *row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < side; ++x) {
            const bool white = ((x / square) + (y / square)) % 2 == 0;
            const int shade = 40 + (x + y) * 60 / (2 * side); // light falling off across the board
            const uchar v = cv::saturate_cast<uchar>(white ? 230 - shade : 20 + shade / 4);
            row[x] = cv::Vec3b(v, uchar(v * 15 / 16), uchar(v * 14 / 16));
        }
    }
    cv::Mat noise(picture.size(), CV_8SC3);
    cv::randn(noise, 0, 3);
    cv::add(picture, noise, picture, cv::noArray(), CV_8UC3);
    return cv::imwrite(path.toStdString(), picture, {cv::IMWRITE_JPEG_QUALITY, 95});
}
