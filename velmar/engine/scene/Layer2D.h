#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/scene/Layer.h"

class Button;
class Event;
class LayoutManager;
class Window;

// A 2D screen layer: a camera for which one unit is one point, ordered
// queues for ordinary and on-top items and a depth-sorted holding queue, and
// a screen flash.
class Layer2D : public Layer {
public:
    static constexpr const char* kQueue = "l2d";
    static constexpr const char* kTopQueue = "l2dTop";
    static constexpr const char* kTempAlphaQueue = "l2dTempAlpha";
    static constexpr int32_t kWindowOpenedEvent = 21213;
    static constexpr int32_t kWindowClosedEvent = 21214;
    // Modal types: 5502 no backdrop, 5503 dark, 5504 dark and a tap on it
    // hides the top window, 5505 invisible but taking touches, 5506 the same
    // and a tap hides the top window.
    static constexpr int32_t kModalNone = 5502;
    static constexpr int32_t kModalDark = 5503;
    static constexpr int32_t kModalDarkTapCloses = 5504;
    static constexpr int32_t kModalInvisible = 5505;
    static constexpr int32_t kModalInvisibleTapCloses = 5506;

    Layer2D();
    ~Layer2D() override;

    // The queue that items with these flags go to.
    static const char* queueNameFor(uint32_t queueFlags);

    void prepareDraw() override;
    void setSize(float newWidth, float newHeight) override;
    // New children stay under the backdrop and the top open window.
    DisplayObject* addChild(DisplayObject* child) override;
    // A tap on the backdrop hides the top window of the types that ask for it.
    void handleEvent(Event* event) override;
    void attachQueuesToPasses() override;
    RenderQueue* getRenderQueueFor(DisplayObject* node, uint32_t queueFlags) override;
    // The depth-sorting holding queue, which no pass draws.
    RenderQueue* getTempAlphaQueue() const { return tempAlphaQueue; }

    // A fill of the layer's size, faded out and released.
    virtual void flashScreen(int32_t rgb, float flashAlpha, float duration, float delay);
    virtual void suspendWindowClosing(float seconds);
    virtual void allowWindowClosing();
    bool isWindowClosingAllowed() const { return windowClosingAllowed; }
    virtual void addWindow(Window* window);
    virtual void removeWindow(Window* window);
    virtual void removeAndReleaseWindow(Window* window);
    virtual void removeAllWindows();
    virtual void releaseAllWindows();
    virtual Window* getTopOpenWindow() const;
    virtual bool hasOpenWindow(bool alsoPending) const;
    virtual void bringWindowToFront(Window* window);
    virtual bool isBackdropEnabled() const;
    virtual Button* getBackdrop() const;
    virtual Window* findWindowByName(const std::string& text) const;
    virtual Window* getWindowBelow(Window* window) const;
    // A negative modal type takes the window's own.
    virtual void openWindow(Window* window, int32_t modalType, bool animate);
    virtual void closeWindow(Window* window, bool animate);
    virtual void closeAllWindows();
    virtual void updateBackdrop();
    const std::vector<Window*>& getWindows() const { return windows; }
    // Places the layer's registered components; saves nothing until it is given a name.
    LayoutManager* getLayoutManager() const { return layoutManager; }

private:
    RenderQueue* tempAlphaQueue = nullptr;
    bool isRegistered(const Window* window) const;
    void eraseWindow(Window* window);
    void detachAllWindows(bool releaseThem);
    void showBackdrop(int32_t modalType);
    void hideBackdrop();

    std::vector<Window*> windows;
    // Full-layer modal backdrop under the top modal window.
    Button* backdrop = nullptr;
    bool windowClosingAllowed = true;
    LayoutManager* layoutManager = nullptr;  // owned
};
