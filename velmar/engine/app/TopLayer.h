#pragma once

#include <cstdint>

#include "velmar/engine/scene/Layer2D.h"

class Window;

// The root layer drawn above the 2D and 3D layers: messages, alerts and the
// pinned window.
class TopLayer : public Layer2D {
public:
    TopLayer();
    ~TopLayer() override;

    // Fades out every message after the delay; -1 when a screen change starts.
    virtual void clearMessages(float delay);
    // The window kept above all others: the old one is taken off the layer,
    // the new one (none allowed) is added last and opened.
    virtual void setPinnedWindow(Window* window);
    Window* getPinnedWindow() const { return pinnedWindow; }

private:
    Window* pinnedWindow = nullptr;  // cleared when the window dies
};
