#pragma once

#include "ZVGraphicsItem.h"

#include <memory>

class imageObject;

// The image item: one image object, drawn in a chosen frame and output type.
class imageViewer : public ZVGraphicsItem
{
public:
    // Takes ownership of `image` (may be null) and centres the item on the scene origin.
    explicit imageViewer(imageObject *image);
    // Shares the object with whoever else holds it (a worker rendering it).
    explicit imageViewer(std::shared_ptr<imageObject> image);
    ~imageViewer() override;

    int currentFrame() const override { return mFrame; }
    int currentType() const override { return mType; }
    // 0 keeps the current frame or type; an unchanged pair returns true without rendering.
    bool switchTo(int frame, int type) override;
    // Renders the frame in the type (2 RGB, 4 gray). On failure the item keeps its
    // picture, frame and type.
    bool render(int frame, int type) override;
    // Takes a picture rendered elsewhere (on a worker) for frame and type.
    void adoptImage(const QImage &picture, int frame, int type);

    int imageWidth() const;
    int imageHeight() const;
    imageObject *object() const { return mObject.get(); }
    std::shared_ptr<imageObject> sharedObject() const { return mObject; }
    // Renders attempted so far (for tests).
    int renderCount() const { return mRenderCount; }

private:
    std::shared_ptr<imageObject> mObject;
    int mFrame = 0;
    int mType = 0;
    int mRenderCount = 0;
};
