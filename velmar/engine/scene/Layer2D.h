#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/scene/Layer.h"

// A 2D screen layer: a camera for which one unit is one point, ordered
// queues for ordinary and on-top items and a depth-sorted holding queue, and
// a screen flash.
class Layer2D : public Layer {
public:
    static constexpr const char* kQueue = "l2d";
    static constexpr const char* kTopQueue = "l2dTop";
    static constexpr const char* kTempAlphaQueue = "l2dTempAlpha";

    Layer2D();
    ~Layer2D() override;

    // The queue that items with these flags go to.
    static const char* queueNameFor(uint32_t queueFlags);

    void prepareDraw() override;
    void attachQueuesToPasses() override;
    RenderQueue* getRenderQueueFor(DisplayObject* node, uint32_t queueFlags) override;
    // The depth-sorting holding queue, which no pass draws.
    RenderQueue* getTempAlphaQueue() const { return tempAlphaQueue; }

    // A fill of the layer's size, faded out and released.
    virtual void flashScreen(int32_t rgb, float flashAlpha, float duration, float delay);
    virtual void suspendWindowClosing(float seconds);
    virtual void allowWindowClosing();
    bool isWindowClosingAllowed() const { return windowClosingAllowed; }

private:
    RenderQueue* tempAlphaQueue = nullptr;
    bool windowClosingAllowed = true;
};
