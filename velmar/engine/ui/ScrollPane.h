#pragma once

#include <cstdint>

#include "velmar/engine/input/ScrollingFocusManager.h"
#include "velmar/engine/ui/UIComponent.h"

class Event;
class Fill;

// Shows one content object through a rectangle of its own size. The
// content scrolls under a dragging finger, keeps a decaying momentum after
// the release, scrolls by the wheel and by calls (at once or tweened), and
// stays within its bounds. Scroll positions count from the content's
// top-left corner; y grows upward on screen, so content y follows as
// scrollY - maxScrollY.
class ScrollPane : public UIComponent {
public:
    static constexpr int32_t kDragStartedEvent = 1;
    static constexpr int32_t kDragEndedEvent = 2;
    static constexpr int32_t kPartOverlay = 1002;
    static constexpr int32_t kPartHorizontalScrollBar = 1004;
    static constexpr int32_t kPartVerticalScrollBar = 1005;

    ScrollPane(float paneWidth, float paneHeight);
    ~ScrollPane() override;

    virtual bool isDragging() const;
    // The old content is detached, not released: the caller gets it back.
    virtual DisplayObject* setContent(DisplayObject* object);
    virtual DisplayObject* getContent() const;
    virtual float getMaxScrollX() const;
    virtual float getMaxScrollY() const;
    virtual float getScrollX() const;
    virtual float getScrollY() const;
    // What is shown now, which lags the target while a tween runs.
    virtual float getVisibleScrollX() const;
    virtual float getVisibleScrollY() const;
    // A duration above 0 tweens the content and clears that axis's momentum.
    virtual void scrollToX(float toX, float duration);
    virtual void scrollToY(float toY, float duration);
    virtual void scrollTo(float toX, float toY, float duration);
    // Alignment 6 centres the object; any other brings its position point to the top-left.
    virtual void scrollToObject(DisplayObject* object, int32_t alignment, float duration, float offsetX,
                                float offsetY);
    virtual void scrollBy(float dx, float dy, float duration);
    virtual void stopMomentum();
    virtual void onDragEnded();
    virtual void scrollInFromPageY(float duration, float pages);
    virtual void scrollInFromPageX(float duration, float pages);
    virtual void scrollInToEndY(float duration, float pages);
    virtual void scrollInToEndX(float duration, float pages);
    virtual bool canScroll() const;
    virtual void updateScrollBars();
    virtual void updateClipRect();
    virtual void tick(Event* event);
    virtual void onFocusMoved(Event* event);

    int32_t handleTouch(InputEvent* input) override;
    void setFocused(bool on) override;
    void setParent(DisplayObject* newParent) override;
    void updateLayout() override;
    void setSize(float newWidth, float newHeight) override;

    Sprite* getBackground() const { return background; }
    Sprite* getOverlay() const { return overlay; }
    Fill* getHorizontalScrollBar() const { return horizontalScrollBar; }
    Fill* getVerticalScrollBar() const { return verticalScrollBar; }
    ScrollingFocusManager& getFocusManager() { return focusManager; }

    float pressX = 0.0f;
    float pressY = 0.0f;
    float dragStartScrollX = 0.0f;
    float dragStartScrollY = 0.0f;
    float scrollY = 0.0f;
    float scrollX = 0.0f;
    float maxScrollY = 0.0f;
    float maxScrollX = 0.0f;
    float momentumX = 0.0f;  // pixels per frame
    float momentumY = 0.0f;
    bool dragging = false;
    int32_t dragTouchId = -1;
    bool lockX = false;
    bool lockY = false;
    bool dragScrollsX = true;
    bool dragScrollsY = true;
    bool showScrollBars = true;
    float scrollBarMargin = 4.0f;
    float friction = 0.1f;  // share of the momentum lost per frame
    bool updateClipEveryFrame = true;
    bool clipContent = true;
    float clipPaddingX = 0.0f;
    float clipPaddingY = 0.0f;
    float scrollBarOffsetX = 0.0f;
    float scrollBarOffsetY = 0.0f;
    int32_t scrollEasing = 2;

protected:
    // The scroll-bar fades of a press and of a release.
    void showScrollBarsForDrag();
    void hideScrollBarsAfterDrag();
    // The scroll change a move caused, after clamping, becomes the momentum.
    void scrollFromDragStart(float dx, float dy);
    bool hitsPane(float px, float py);

    DisplayObject* content = nullptr;
    Sprite* overlay = nullptr;
    Sprite* background = nullptr;
    Fill* horizontalScrollBar = nullptr;
    Fill* verticalScrollBar = nullptr;
    ScrollingFocusManager focusManager;
};
