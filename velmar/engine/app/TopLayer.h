#pragma once

#include <cstdint>

#include "velmar/engine/scene/DisplayObject.h"

class Window;

// The root layer drawn above the 2D and 3D layers: messages, alerts and the
// pinned window. It carries the layer operations the application drives
// each frame and at every screen change.
class TopLayer : public DisplayObject {
public:
    // Dispatched on the layer when its in- or out-transition has finished.
    static constexpr int32_t kTransitionFinishedEvent = 0;

    TopLayer();
    ~TopLayer() override;

    // Screens build their content here; nothing in the base.
    virtual void buildContent();
    // Non-zero while the started transition runs; the base has none.
    virtual int32_t transitionIn();
    virtual int32_t transitionOut();
    virtual void dispatchTransitionFinished();
    // Per update step and per draw preparation; nothing in the base.
    virtual void update();
    virtual void prepareDraw();

    // Fades out every message after the delay; -1 when a screen change starts.
    virtual void clearMessages(float delay);
    // The window kept above all others: the old one is taken off the layer,
    // the new one (none allowed) is added last and opened.
    virtual void setPinnedWindow(Window* window);
    Window* getPinnedWindow() const { return pinnedWindow; }

    // Non-zero while the layer's in- or out-transition plays.
    int32_t transitionFlag = 0;

private:
    Window* pinnedWindow = nullptr;  // cleared when the window dies
};
