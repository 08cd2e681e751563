/*
 * Picks the frame and type an image starts in and renders one frame with its histogram:
 * pickTypeAndFrame supplies the inputs and renderPicture packs the result into a RenderedPicture.
 */
#include "PictureJob.h"

#include "renderImage.h"

void pickTypeAndFrame(const imageObject *image, int *frame, int *type)
{
    *frame = 0;
    *type = 0;
    if (!image)
        return;
    // Type and frame were just reset to 0, so each always becomes the first supported value, or 0
    // when that list is empty.
    if (*type == 0 || !image->supportsType(*type))
        *type = image->supportedTypes().value(0, 0);
    if (*frame == 0 || !image->supportsFrame(*frame))
        *frame = image->supportedFrames().value(0, 0);
}

RenderedPicture renderPicture(imageObject *image, int frame, int type)
{
    RenderedPicture out;
    out.frame = frame;
    out.type = type;
    out.histogramMode = type == kTypeGray || type == kTypeRaw16 ? 3 : 2;
    out.image = renderImage(image, frame, type);
    if (!out.image.isNull())
        histogramOfImage(out.image, out.channels, out.lows, out.highs);
    return out;
}
