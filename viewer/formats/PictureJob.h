#pragma once

#include "imageObject.h"

#include <QImage>

// A frame rendered for display with its histogram: what the viewer's worker hands to
// the window. A null image means the frame could not be rendered.
struct RenderedPicture
{
    QImage image;
    int frame = 0;
    int type = 0;
    int histogramMode = 2; // 2: R, G, B channels; 3: one gray channel
    QVector<HistogramChannel> channels;
    QVector<int> lows;
    QVector<int> highs;
};

// The frame and type an image starts in: the first of its supported frames and types.
void pickTypeAndFrame(const imageObject *image, int *frame, int *type);

// Renders the frame in the type and builds its histogram. Thread-safe for objects that
// no one changes meanwhile.
RenderedPicture renderPicture(imageObject *image, int frame, int type);
